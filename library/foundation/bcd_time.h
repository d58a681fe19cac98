// The BCD date-time layouts that readers and chips store.
//
// Five bytes: BCD second, BCD minute, BCD hour, then the day of the month in
// bits 5-0 of byte 3 with the year modulo 4 in its bits 7-6, and the month in
// bits 4-0 of byte 4 with the day of the week (0 = Sunday) in its bits 7-5.
//
// Seven bytes (time chips): BCD second, minute, hour, day of month; the day
// of the week as a plain number 0..6 (0 = Sunday); BCD month; BCD year
// modulo 100.
#pragma once

#include <cstdint>
#include <optional>

namespace zorvik {

// Writes the five-byte form of a date-time value (milliseconds dropped). A
// value that is not a date-time (NaN, infinite, outside the years 1..9999)
// writes five zero bytes, which never decode as a valid time.
void encodeBcdTime5(double value, uint8_t out[5]);

// Writes the seven-byte form; a value that is not a date-time writes seven
// zero bytes.
void encodeBcdTime7(double value, uint8_t out[7]);

// The date-time value of a five-byte time. The bytes only carry the year
// modulo 4; the year is taken near currentYear: with d = (year mod 4 in the
// bytes) - (currentYear mod 4), a d of 3 means the previous year and any
// other d (-3..2) is added to currentYear as it is. Nullopt when the fields
// do not form a valid date and time (24:00:00 counts as valid).
std::optional<double> decodeBcdTime5(const uint8_t in[5], int currentYear);

}  // namespace zorvik
