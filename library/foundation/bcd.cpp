#include "foundation/bcd.h"

namespace zorvik {

uint8_t bcdEncode(uint8_t v) { return static_cast<uint8_t>(v % 10 + (v / 10) * 16); }

uint8_t bcdDecode(uint8_t b) { return static_cast<uint8_t>((b & 0x0F) + (b >> 4) * 10); }

}  // namespace zorvik
