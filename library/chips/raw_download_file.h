// How downloaded bytes reach the stream decoder from outside a download: the
// host hands them over, or a raw download file saved earlier is loaded; and
// how a download saves that file.
//
// A raw download file holds the downloaded bytes exactly. Data of a G3 reader
// is preceded by 0xFB, 0x03 and the reader's 128-byte block, which the
// format-07 decoder reads when the file is decoded. There is no other framing:
// the file's length is the data's length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "foundation/library_state.h"

namespace zorvik {

class LibraryState;

// The largest raw download file: what the download buffer holds for decoding.
inline constexpr size_t kLargestRawDownload = 65536;
inline constexpr size_t kReaderBlockSize = 128;
// The largest file a download saves: a G3 reader's head (0xFB, 0x03, its
// block) and a whole bank.
inline constexpr size_t kLargestRawFile = kReaderFileHead + kLargestRawDownload;

// Chip_Decode_Download: copies bytes 0..count (count + 1 bytes) of the host's
// buffer into the download buffer and decodes the first count. A negative
// count does nothing; a count above kLargestRawDownload is taken as that.
// A null buffer breaks the caller's limit (PreconditionError).
void chipDecodeDownload(LibraryState& state, const uint8_t* bytes, int32_t count);

// Chip_LoadAndProcess: under the event downloader's busy lock, reads the whole
// file, clears the first 1025 bytes of the download buffer, copies the file
// there (as much as fits) and decodes it. 231 when the file cannot be read,
// is longer than kLargestRawDownload (kLargestRawFile for a file that opens
// with a G3 reader's block), or holds fewer data than its reader block
// counts (a file cut short); the buffers and the event table are then
// untouched.
uint8_t chipLoadAndProcess(LibraryState& state, const std::filesystem::path& path);

// The reader block a G3 reader's raw download file opens with: the reader's
// firmware version, its clock when the file is saved (G3 clock layout), the
// number of downloaded bytes (low byte first, at most 65535), two zero bytes, then bytes
// 12-127 of the reader's settings memory. The format-07 decoder reads it as
// the block of a reader found in chip data.
std::array<uint8_t, kReaderBlockSize> readerFileBlock(uint8_t firmware, double clock, uint32_t downloadedBytes,
                                                      std::span<const uint8_t, kReaderBlockSize> settings);

// Saves a raw download file, replacing one that exists: 0xFB, 0x03 and the
// reader block when one is given (empty, or kReaderBlockSize bytes), then the
// data. The bytes go to a new file in the same folder that is renamed into
// place, so the path holds either its old content or the whole new file.
// Throws std::filesystem::filesystem_error when the file cannot be written,
// PreconditionError for a reader block of another size.
void writeRawDownloadFile(const std::filesystem::path& path, std::span<const uint8_t> readerBlock,
                          std::span<const uint8_t> data);

}  // namespace zorvik
