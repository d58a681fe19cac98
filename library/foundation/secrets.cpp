#include "foundation/secrets.h"

#include <cstdlib>
#include <cstring>

namespace zorvik {

namespace {

std::array<uint8_t, 8> fromText(const char* text) {
    std::array<uint8_t, 8> bytes{};
    std::memcpy(bytes.data(), text, bytes.size());
    return bytes;
}

}  // namespace

const std::array<uint8_t, 8>& ds1977DefaultPassword() {
    static const std::array<uint8_t, 8> kDefault = fromText("QVD1977K");
    return kDefault;
}

const std::array<uint8_t, 8>& ds1977Password() {
    static const std::array<uint8_t, 8> password = [] {
        const char* text = std::getenv("ZORVIK_DS1977_PASSWORD");
        if (text != nullptr && std::strlen(text) == 8) return fromText(text);
        return ds1977DefaultPassword();
    }();
    return password;
}

}  // namespace zorvik
