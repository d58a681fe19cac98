// Binary-coded decimal bytes: the tens in the high nibble, the units in the
// low nibble.
#pragma once

#include <cstdint>

namespace zorvik {

// (v mod 10) + (v div 10) * 16, kept to 8 bits (meant for 0..99).
uint8_t bcdEncode(uint8_t v);

// (b & 0x0F) + (b >> 4) * 10. The nibbles are not checked for being decimal
// digits: 0x5A decodes to 60.
uint8_t bcdDecode(uint8_t b);

}  // namespace zorvik
