#include "foundation/secrets.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace zorvik {

namespace {

std::array<uint8_t, 8> fromText(const char* text) {
    std::array<uint8_t, 8> bytes{};
    std::memcpy(bytes.data(), text, bytes.size());
    return bytes;
}

// The environment's value when it has exactly `length` characters.
const char* overrideOfLength(const char* name, size_t length) {
    const char* text = std::getenv(name);
    return text != nullptr && std::strlen(text) == length ? text : nullptr;
}

constexpr std::string_view kFirmwareDefaultKeyText = "QVD-firmware-key-2026-0001";
static_assert(kFirmwareDefaultKeyText.size() == kFirmwareKeyTextLength);

}  // namespace

const std::array<uint8_t, 8>& ds1977DefaultPassword() {
    static const std::array<uint8_t, 8> kDefault = fromText("QVD1977K");
    return kDefault;
}

const std::array<uint8_t, 8>& ds1977Password() {
    static const std::array<uint8_t, 8> password = [] {
        const char* text = overrideOfLength("ZORVIK_DS1977_PASSWORD", 8);
        return text != nullptr ? fromText(text) : ds1977DefaultPassword();
    }();
    return password;
}

const std::string& firmwareDefaultKeyText() {
    static const std::string kDefault(kFirmwareDefaultKeyText);
    return kDefault;
}

const std::string& firmwareKeyText() {
    static const std::string keyText = [] {
        const char* text = overrideOfLength("ZORVIK_FIRMWARE_KEY", kFirmwareKeyTextLength);
        return text != nullptr ? std::string(text) : firmwareDefaultKeyText();
    }();
    return keyText;
}

const G3UpgradeGuard& g3UpgradeGuardDefault() {
    static const G3UpgradeGuard kDefault{0x5A, 0xC3};
    return kDefault;
}

const G3UpgradeGuard& g3UpgradeGuard() {
    static const G3UpgradeGuard guard = [] {
        const char* text = overrideOfLength("ZORVIK_G3_UPGRADE_GUARD", 4);
        if (text == nullptr ||
            !std::all_of(text, text + 4, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
            return g3UpgradeGuardDefault();
        const unsigned long value = std::strtoul(text, nullptr, 16);
        return G3UpgradeGuard{static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    }();
    return guard;
}

}  // namespace zorvik
