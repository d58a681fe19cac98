// The two checksums of the 1-Wire world: CRC8 over identifiers and CRC16
// over memory pages.
#pragma once

#include <cstdint>
#include <span>

#include "zorvik.h"

namespace zorvik {

// CRC8 of the 1-Wire bus (polynomial x^8 + x^5 + x^4 + 1, reflected, initial
// value 0, no final complement), one byte at a time from the standard
// 256-entry table.
uint8_t crc8Update(uint8_t crc, uint8_t byte);

// CRC8 of bytes in the order they travel on the bus.
uint8_t crc8(std::span<const uint8_t> busOrderBytes);

// CRC8 of an identifier's family code and serial number. The serial number
// is stored most significant byte first but travels least significant byte
// first, so bytes 6 down to 1 enter after byte 0. A chip's identifier is
// genuine when the result equals its byte 7.
uint8_t crc8OfId(const ID8& id);

// The memory-page CRC16 (CRC-16/MAXIM: polynomial 0xA001 reflected, initial
// value 0, result complemented), computed bit by bit. Its check value over
// "123456789" is 0x44C2.
uint16_t crc16(std::span<const uint8_t> bytes);

// The highest page position calcCrc16 covers.
inline constexpr uint8_t kCrc16LastPosition = 80;

// CRC16 of page[0..whereto]. A page never holds more than 81 checked bytes,
// so whereto above 80 counts as 80 and no more than 81 bytes are read. A null
// page reads nothing and gives 0.
uint16_t calcCrc16(const uint8_t* page, uint8_t whereto);

}  // namespace zorvik
