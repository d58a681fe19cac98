#include "foundation/short_string.h"

#include <cstring>

#include "zorvik.h"

namespace zorvik {

std::string readShortString(const uint8_t* s) {
    if (s == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

std::string_view cutAtCharacterBoundary(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) so that the cut falls in
    // front of the character they belong to.
    while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

void writeShortString(uint8_t* out, std::string_view text) {
    if (out == nullptr) return;
    const std::string_view fitted = cutAtCharacterBoundary(text, ZV_SHORT_STRING_MAX);
    out[0] = static_cast<uint8_t>(fitted.size());
    std::memcpy(out + 1, fitted.data(), fitted.size());
}

}  // namespace zorvik
