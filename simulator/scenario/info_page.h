// Info pages of data chips and whole transfer-chip memories, as the
// simulator's chips hold them.
//
// Every byte the layouts leave unwritten is 0x00: the page is built from a
// zeroed buffer, as the library does when it creates a chip.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kwsim {

// Purposes of the standard info page.
inline constexpr uint8_t kPurposeTransfer = 1;
inline constexpr uint8_t kPurposeCopy = 2;
inline constexpr uint8_t kPurposeTime = 3;

// The standard page ("KWC") of pageLength bytes (32 or 64):
//   0  "KWC"               14 "VARNO"
//   3  end address, LE     19 00 00 01
//   5  maximum address, LE 22 seven-byte BCD time (time chips)
//   7  purpose key byte    29 0x54
//   9  five-byte BCD time (time chips)
//   L-2 CRC16 of bytes 0..L-3, low byte first
// The key byte is 0x00 for a transfer chip, 0xAA for a copy chip and 0x5A for
// a time chip. A time chip needs the time and other chips take none.
// Throws std::invalid_argument for another page length or purpose, a time
// given to the wrong purpose or one that is not a date-time, and an end
// address outside pageLength..maxAddress.
std::vector<uint8_t> standardInfoPage(uint8_t pageLength, uint8_t purpose, uint16_t endAddress,
                                      uint16_t maxAddress, std::optional<double> time);

// The ZRB page of pageLength bytes (32 or 64): "VARNO ZRBS1 " (the last
// character a space), the type code at 12, ZRB_ID bytes 3..6 at 13..16, the
// type data from 17 (zeros after it), CRC16 of bytes 0..L-3 at L-2, low byte
// first. Type data: 0xCA the five-byte BCD time, 0x2A the relay value, 0xAA
// the chip count, 0xBC the used size (LE); 0xBB none. The type code is
// written as given, so pages the library must ignore can be made as well.
// Throws std::invalid_argument for another page length and for type data
// that would run into the CRC or past byte 31.
std::vector<uint8_t> zrbInfoPage(uint8_t pageLength, uint8_t typeCode,
                                 const std::array<uint8_t, 4>& zrbId,
                                 std::span<const uint8_t> typeData = {});

// Chip families that readers copy their data into.
inline constexpr uint8_t kFamilyDs1995 = 0x0A;  // 2048 bytes
inline constexpr uint8_t kFamilyDs1996 = 0x0C;  // 8192 bytes

// The whole memory of a transfer (or copy) chip holding a reader stream: a
// 32-byte standard info page with end address 32 + stream size and maximum
// address 0x2000 (also on the smaller DS1995, as readers write it), the
// stream from address 32, and 0xFF after it: what readers write into
// unused space (the empty compact half), neither a marker nor a valid time.
// Throws std::invalid_argument for another family or a purpose other than
// transfer or copy, std::length_error for a stream that does not fit.
std::vector<uint8_t> transferChipImage(uint8_t family, const std::vector<uint8_t>& stream,
                                       uint8_t purpose = kPurposeTransfer);

}  // namespace kwsim
