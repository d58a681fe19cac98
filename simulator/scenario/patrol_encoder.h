// What patrol readers record, and the byte stream a reader writes when it
// hands its data to a transfer chip or to the host.
//
// The stream is a run of records. A reader header opens each reader's data
// (0xA5: full form follows, 0xFE: compact form follows; then the five-byte
// BCD transfer time and the serial number, little-endian). A full-form touch
// is the five-byte BCD time and three identifier bytes. Compact touches are
// packed two to an 8-byte record, each half a compact time byte
// (minute << 2 | second / 15) and three identifier bytes; the hour, day and
// month come from the last date escape (0xF0, BCD hour, day with the year
// modulo 4 in bits 7-6, BCD month). A touch with a six-byte identifier is an
// 0xFA record (0xFA, compact time byte, six identifier bytes), which leaves
// the stream in compact form. 0xBB is a one-byte record without data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

namespace kwsim {

// The form a reader writes its touches in. Compact touches keep the second
// only to a multiple of 15 (rounded down).
enum class RecordForm : uint8_t { Full, Compact };

// A checkpoint touched by the reader.
struct Touch {
    double time;              // date-time value, days since 1899-12-30
    std::vector<uint8_t> id;  // 3 or 6 identifier bytes in stream order
};

// The reader's one-byte record (0xBB); it carries no data.
struct OneByteRecord {};

using RoundEntry = std::variant<Touch, OneByteRecord>;

// One reader's data as it hands it over: the header, then what it recorded,
// in order.
struct ReaderRound {
    uint32_t readerSerial = 0;
    double transferTime = 0.0;  // the header's time
    RecordForm form = RecordForm::Full;
    std::vector<RoundEntry> entries;
};

// Records that start at or after this offset are never decoded.
inline constexpr std::size_t kStreamDecodeLimit = 9800;

// The stream of the rounds, in order.
//
// Choices the stream leaves to the writer:
// - Every round opens without a known date: its first compact time is
//   preceded by a date escape even when the previous round left the same
//   date. A reader appending to a transfer chip cannot know what earlier data
//   left behind, and it keeps each round decodable on its own, so encoded
//   streams may be concatenated.
// - A later escape is written whenever a touch's hour, day (with year) or
//   month differs from the current one. It takes the next free half; before
//   a six-byte touch in full form, where no compact half can be written, it
//   is an 0xFA record: FA F0 hh dd mm FF FF FF.
// - A compact time byte of 0xA5 (minute 41, second 15) or 0xBB (minute 46,
//   second 45) is written as 0xFC or 0xFD only as the first byte of a
//   record, the one place where it would be read as a marker. In a second
//   half and after 0xFA it stays as it is: nothing reads it as a marker
//   there, and since 0xFC and 0xFD (minute 63) are never valid times, a
//   decoder that maps them back wherever it reads a time byte reads the raw
//   value the same way.
// - An unused second half is FF FF FF FF. A compact record is closed (padded)
//   by a six-byte touch, a one-byte record, the next header and the end.
// - A six-byte touch in a full-form round leaves the decoder in compact
//   form, so the round's later touches follow in compact form; the stream
//   cannot return to full form without a new header, which would be an event
//   of its own.
//
// Throws std::invalid_argument for an identifier that is not 3 or 6 bytes
// long and for a time that is not a date-time, and std::length_error when a
// record would start at or after kStreamDecodeLimit.
std::vector<uint8_t> encodeStream(const std::vector<ReaderRound>& rounds);

}  // namespace kwsim
