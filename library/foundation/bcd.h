// Binary-coded decimal bytes: the tens in the high nibble, the units in the
// low nibble. Inline: the event decoders call them for every time byte.
#pragma once

#include <cstdint>

namespace zorvik {

// (v mod 10) + (v div 10) * 16, kept to 8 bits (meant for 0..99).
inline uint8_t bcdEncode(uint8_t v) { return static_cast<uint8_t>(v % 10 + (v / 10) * 16); }

// (b & 0x0F) + (b >> 4) * 10. The nibbles are not checked for being decimal
// digits: 0x5A decodes to 60.
inline uint8_t bcdDecode(uint8_t b) { return static_cast<uint8_t>((b & 0x0F) + (b >> 4) * 10); }

}  // namespace zorvik
