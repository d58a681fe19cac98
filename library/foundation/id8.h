// The 8-byte 1-Wire identifier: bus order, stored order, text forms.
//
// A chip sends its family code, then its serial number least significant
// byte first, then the CRC8. The library stores the serial number the other
// way round: ID[0] family, ID[1..6] serial most significant byte first,
// ID[7] CRC8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zorvik.h"

namespace zorvik {

// Stored identifier from the eight bytes as read from the bus.
ID8 id8FromBusOrder(const uint8_t raw[8]);

// The eight bytes of a stored identifier in the order they travel on the bus.
void id8ToBusOrder(const ID8& id, uint8_t out[8]);

bool equalId(const ID8& a, const ID8& b);

// True when byte 7 is the CRC8 of the family code and serial number.
bool id8CrcValid(const ID8& id);

// Appends the byte's two upper-case hex digits.
void appendHex(std::string& out, uint8_t byte);

// Plain form: 16 upper-case hex digits, bytes 0 to 7 ("0C00000012A4F13B").
std::string id8ToStr(const ID8& id);

// Wide form: byte 0, "-", bytes 1 to 6, "*", byte 7 ("0C-00000012A4F1*3B").
std::string id8ToStrWide(const ID8& id);

// Reads the byte written by the first two characters of text (0-9, A-F,
// a-f); anything after them is ignored and a character missing from a short
// text counts as not hexadecimal. When the first character is not a digit,
// output is left alone; when only the second is not, output already holds
// the first digit times 16. Both cases return false.
bool hexToByte(std::string_view text, uint8_t& output);

// Parses the plain form: characters 1-2 into ID[0], ..., 15-16 into ID[7].
// Stops at the first pair that fails and returns false; the bytes before it
// stay written and the failing pair writes what hexToByte writes. Characters
// after the 16th are ignored.
bool strToId8(std::string_view text, ID8& id);

// Parses the wide form: characters 1-2 into ID[0], 4-5 ... 14-15 into
// ID[1..6], 17-18 into ID[7]; characters 3 and 16 are not looked at. Every
// pair is converted even after one fails; true only when all eight succeed.
bool strWideToId8(std::string_view text, ID8& id);

// Lo + MidLo * 2^8 + MidHi * 2^16 + Hi * 2^24; never negative.
int64_t vc4bToInt64(uint8_t lo, uint8_t midLo, uint8_t midHi, uint8_t hi);

}  // namespace zorvik
