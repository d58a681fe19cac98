// What the dispatcher does with the chip or reader on the adapter: identify
// it, read and write its pages through the transport of the selected model
// (verifying every page), move whole chips to and from the upload and
// download buffers, decode and write the info page, create, test and
// upgrade chips, and pass orders to ZRB devices.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "zorvik.h"

namespace zorvik {

class LibraryState;

// The bytes a raw transfer may reach: the chip's capacity, except on a
// DS1977, whose last page holds its write-only passwords and their control
// byte — writing it would lock the chip for good.
uint32_t chipMemoryBytes(const rChip& chip);

// Identification and page access.
void chipDecodeId(rChip& chip, const ID8& id);
bool chipIsDataChip(const ID8& id);
uint8_t chipTouch(LibraryState& state);
// The bare search of the selected adapter for what is on its probe, without
// the lock and without reading a chip's info page: the chip's identifier
// goes to state.chip.ID; a reader fills its record.
uint8_t findChipOnAdapter(LibraryState& state);
uint8_t chipReadPage(LibraryState& state, uint16_t page, std::span<uint8_t> buffer);
uint8_t chipWritePage(LibraryState& state, uint16_t page, std::span<const uint8_t> buffer);
uint8_t chipReadVerifiedPage(LibraryState& state, uint16_t page, uint32_t testLength, std::span<uint8_t> buffer);
// A test of a page's content: 0 when it passes, else the status to report.
using PageTest = std::function<uint8_t(std::span<const uint8_t> page)>;
// Reads a page into buffer until three reads agree and `test` passes, for up
// to 3000 ms; the stop flag ends the loop with the last result. Pages that
// keep differing give 224 (logged); read failures come back as the read
// logged them, a failed test with its status, not logged.
uint8_t chipReadTestedPage(LibraryState& state, uint16_t page, std::span<uint8_t> buffer, const PageTest& test);

// Whole-chip transfers between the chip and the library's buffers.
uint8_t chipRawUpload(LibraryState& state, int32_t count);
uint8_t chipRawDownload(LibraryState& state, int32_t whereTo, int32_t& count);
uint8_t sendOrder(LibraryState& state, int32_t order);

// The info page and chip creation.
uint8_t chipDecodeInfo(LibraryState& state, const uint8_t* page);
// Whether an info page carries one of the signatures of written info pages
// (which always end with their CRC16), also with a bit or two of it misread;
// an unwritten chip's page has none.
bool chipInfoLooksSigned(std::span<const uint8_t> page);
uint8_t chipEncodeCreate(LibraryState& state, int32_t& start, int32_t& length, std::span<uint8_t> page);
uint8_t chipCreate(LibraryState& state);
uint8_t chipTestDataChip(LibraryState& state);
uint8_t chipUpgradeChip(LibraryState& state, const std::string& filename);

}  // namespace zorvik
