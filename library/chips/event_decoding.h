// Decoding what readers record into the event table: the reader byte stream
// of transfer chips and raw download files, and data format 07 of G3
// readers. Decoders never fail and never read outside the bytes they are
// given, whatever those bytes are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zorvik {

class LibraryState;

// Event types every decoder writes: the reader header that names the reader
// and its clock, and the download event that opens every download.
inline constexpr uint8_t kReaderHeaderEvent = 1;
inline constexpr uint8_t kDownloadEvent = 2;

// Decodes the reader byte stream into state.events: event 1 is the download
// event, then one event per record; Count is set. Stops at the first record
// boundary at or after byte 9800. An empty stream leaves the table alone.
void decodeStream(LibraryState& state, std::span<const uint8_t> data);

// One run of data format 07 from `position` (left after the last byte
// consumed) up to `end` (clamped to data.size()); events are appended after
// Count.
void decodeFormat07(LibraryState& state, std::span<const uint8_t> data, size_t& position, size_t end,
                    uint8_t idMask, bool secondsPresent);

}  // namespace zorvik
