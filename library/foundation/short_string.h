// Length-prefixed 8-bit strings as they cross the library boundary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvik {

// The characters of a length-prefixed string (never more than 255 bytes are
// read after the length byte). A null pointer reads as the empty text.
std::string readShortString(const uint8_t* s);

// Writes text into a 256-byte output buffer: the length byte, then the
// characters. A text longer than 255 bytes is cut at the last UTF-8
// character boundary that fits. A null buffer is left alone.
void writeShortString(uint8_t* out, std::string_view text);

// The longest prefix of text that fits in maxBytes without splitting a
// UTF-8 character.
std::string_view cutAtCharacterBoundary(std::string_view text, size_t maxBytes);

}  // namespace zorvik
