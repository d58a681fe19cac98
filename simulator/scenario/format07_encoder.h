// The bytes a G3 reader writes in data format 07, from what it recorded.
//
// Marker layout (firmware up to 128): date markers keep a running date
// (F7 year month, F6 day, F0-F5 hour bits 2-4); F8, F9 and FE announce an
// alarm, keypad or clock-change record; every record opens with a time byte
// (minute << 2 | hour bits 0-1) and, when seconds are recorded, a BCD
// seconds byte. A touch carries the identifier bytes the identifier mask
// selects, in the order they travel on the 1-Wire bus. FB opens a reader's
// data: its hardware generation and its 128-byte block.
// 16-byte layout (firmware 129): fixed records, each with the full clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

namespace kwsim {

enum class Format07Layout : uint8_t { Marker, SixteenByte };

// A checkpoint touched. `id` is the identifier in stored order (family,
// serial most significant byte first, CRC); the marker layout writes the
// bytes the mask selects, the 16-byte layout all eight (the family must not
// be 0 there, which would read as a record of another kind).
struct Format07Touch {
    double time;
    std::array<uint8_t, 8> id;
};

// An alarm of kind 0..7 (tamper-lite, small, medium and big crash, short
// circuit, overvoltage, temperature, microwave). The marker layout carries
// info up to 0xFFF; the 16-byte layout carries info up to 0xFF and the
// detail byte, the marker layout no detail.
struct Format07Alarm {
    double time;
    uint8_t kind;
    uint16_t info;
    uint8_t detail = 0;
};

// Keys pressed at one time. The marker layout writes one record per key
// (keys 0..15); the 16-byte layout one record of one to six keys (any key
// but 0xFF, which ends the list).
struct Format07Keypad {
    double time;
    std::vector<uint8_t> keys;
};

// A data chip seen by the reader (16-byte layout only). `id` in stored order
// must have family 0x0C and a zero byte 1.
struct Format07DataChip {
    double time;
    std::array<uint8_t, 8> id;
};

// The reader's clock set from oldTime to newClock.
struct Format07ClockChange {
    double oldTime;
    double newClock;
};

// A reader's data begins (marker layout only). The block is the reader's
// settings memory as it copies it into chip data: the encoder writes the
// transfer time into bytes 1-7 and, into bytes 8-9 (low byte first), the
// number of bytes that follow the block up to the end of the output, so that
// the data after the header reaches past any later header. Byte 0 (the
// firmware version) selects the layout of the records that follow, 0x6D
// whether they carry seconds and 0x6E the identifier mask: the block is read
// as chip data, with no reader attached.
struct Format07ReaderHeader {
    uint8_t hardware;
    double time;
    std::array<uint8_t, 128> block;
};

using Format07Entry = std::variant<Format07Touch, Format07Alarm, Format07Keypad, Format07DataChip,
                                   Format07ClockChange, Format07ReaderHeader>;

// What the decoding run is started with.
struct Format07Start {
    uint8_t idMask = 0x0E;
    bool secondsPresent = true;
    Format07Layout layout = Format07Layout::Marker;
};

// The bytes of the entries, in order.
//
// Date markers are written only when the date they set differs from the one
// the decoder holds: all of them before the first record and after every
// reader header (a decoder may start a new run there), none after a clock
// change has set the date. Without seconds the times' seconds are dropped.
//
// Throws std::invalid_argument for a time that is not a date-time of the
// years 2000..2099 (the clock's century), for a value a layout cannot carry
// and for records after a header whose firmware selects no layout, and
// std::length_error when more than 65535 bytes follow a header's block.
std::vector<uint8_t> encodeFormat07(const std::vector<Format07Entry>& entries, const Format07Start& start = {});

}  // namespace kwsim
