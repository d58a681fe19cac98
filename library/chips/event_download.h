// The download of the events a chip holds: a transfer or copy chip read page
// by page, every page verified (serial and 1-Wire driver adapters), or what
// the USB adapter offers; and the download that also saves the raw download
// file. A download ends in the download buffer and the event table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace zorvik {

class LibraryState;

// The test of an event page's 0xFF bytes, which erased or damaged memory
// shows: 0 for a page that passes, 226 for two four-byte separators too
// close together, 227 for a run of three or of five and more, 228 for more
// than 20 0xFF bytes in all.
uint8_t nuvPageTest(std::span<const uint8_t> bytes);

// How many consecutive equal reads of a page a download takes: two while the
// bus is quiet; once two reads of a page have differed, three for the rest
// of the download.
struct ReadAgreement {
    static constexpr uint32_t kOnAQuietBus = 2;
    static constexpr uint32_t kOnANoisyBus = 3;
    uint32_t needed = kOnAQuietBus;
};

// One 32-byte event page: the adapter's fast checked read while it offers
// one, repeated until consecutive reads agree as `agreement` says (the
// adapter's CRC covers its link to the host, not its read of the chip);
// else three equal reads and, when the page test is on, the test over the
// first testLength bytes (the whole page when 0); 3000 ms of retries. The
// first form reads one page on its own.
uint8_t eventPageRead(LibraryState& state, uint16_t page, uint32_t testLength, std::span<uint8_t, 32> buffer);
uint8_t eventPageRead(LibraryState& state, uint16_t page, uint32_t testLength, std::span<uint8_t, 32> buffer,
                      ReadAgreement& agreement);

// The events of the transfer or copy chip on a serial or 1-Wire driver
// adapter, pages 1 up to the chip's end address. A DS1977's 64-byte pages
// are read with its own read, whose CRC16 the chip forms (on any adapter
// that speaks the command language, the USB adapter's too). 225: nothing to download;
// 255: stopped (the pages read until then are decoded).
uint8_t pageDownload(LibraryState& state);

// Chip_Download, under the dispatcher's busy lock.
uint8_t chipDownload(LibraryState& state);

// Chip_DownloadAndSave: the download of whatever is attached, then the raw
// download file; a reader's data are deleted only once the file is written.
uint8_t chipDownloadAndSave(LibraryState& state, const std::filesystem::path& path);

}  // namespace zorvik
