#include "foundation/secrets.h"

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

}  // namespace zorvik
