#include "devices/g2_reader.h"

#include <algorithm>
#include <span>
#include <vector>

#include "chips/chip_operations.h"
#include "chips/event_decoding.h"
#include "foundation/crc.h"
#include "foundation/id8.h"
#include "foundation/library_state.h"
#include "foundation/retry.h"
#include "foundation/status.h"

namespace zorvik {

namespace {

// The adapter's emulation commands.
constexpr uint8_t kLoadIdentity = 0xD9;
constexpr uint8_t kLoadPage = 0xDA;
constexpr uint8_t kEmulateTouch = 0xD4;
constexpr uint8_t kEmulateDataChip = 0xD5;

constexpr size_t kPageSize = 32;
constexpr uint16_t kFirstDataAddress = 32;
constexpr double kProgressSpan = 8192.0;
// The adapter sends the next block once the last one is read; at 500 000
// baud a block is on the wire for less than a millisecond.
constexpr uint32_t kBlockInFlightMs = 2;

// A download block: status, address (low byte first), n, n + 1 page bytes,
// a zero; the header page fills it.
constexpr size_t kBlockSize = 37;
constexpr size_t kBlockAddress = 1;
constexpr size_t kBlockLength = 3;
constexpr size_t kBlockData = 4;
constexpr size_t kHeaderEndAddress = kBlockData + 3;
constexpr size_t kHeaderCrcCovers = 30;
// What the header's end address counts beyond the data.
constexpr int32_t kEndAddressBeyondData = 33;

constexpr uint8_t kPurposeTransfer = 1;
constexpr uint8_t kPurposeCopy = 2;
constexpr uint8_t kPurposeTime = 3;

constexpr const char* kSwrLabel = "KWU.SWR";
constexpr const char* kReadLabel = "KWU.Read";
constexpr const char* kDownloadLabel = "KWU.DownloadSensor_G2";
constexpr const char* kTimeChipLabel = "G2_WriteChipPage";
constexpr const char* kHandOverLabel = "KWU.HandOverSensor_G2";

// Identities KWU_FillSensor lets the reader touch in turn (wire order).
constexpr std::array<std::array<uint8_t, 8>, 3> kFillIdentities{{
    {0x01, 0x80, 0x3F, 0xD6, 0x02, 0x00, 0x00, 0x7B},
    {0x01, 0x89, 0xDE, 0x39, 0x09, 0x00, 0x00, 0xE8},
    {0x01, 0xD9, 0x0D, 0xD6, 0x02, 0x00, 0x00, 0xC4},
}};

// A request frame: the count byte, the command, its arguments.
std::vector<uint8_t> frame(uint8_t command, std::span<const uint8_t> arguments = {}) {
    std::vector<uint8_t> bytes(arguments.size() + 2);
    bytes[0] = static_cast<uint8_t>(arguments.size() + 1);
    bytes[1] = command;
    std::copy(arguments.begin(), arguments.end(), bytes.begin() + 2);
    return bytes;
}

uint8_t loadIdentity(MTKWU& kwu, std::span<const uint8_t, 8> rom) { return kwu.command(frame(kLoadIdentity, rom)); }

uint8_t emulate(MTKWU& kwu, uint8_t command) { return kwu.command(frame(command)); }

// The info page of the emulated DS1996 for the purpose, from the chip
// encoder. The current-chip record describes the reader and stays as it
// is; only the time of a time chip is taken from it.
uint8_t encodeEmulatedPage(LibraryState& state, uint8_t purpose, std::array<uint8_t, kPageSize>& page) {
    const rChip reader = state.chip;
    chipDecodeId(state.chip, id8FromBusOrder(kG2DataChipRom.data()));
    state.chip.Purpose = purpose;
    int32_t start = 0;
    int32_t length = 0;
    const uint8_t status = chipEncodeCreate(state, start, length, page);
    state.chip = reader;
    return status;
}

// Identity, page, then the command that makes the reader act on them.
uint8_t emulateChip(LibraryState& state, uint8_t purpose, uint8_t command, const char* label) {
    std::array<uint8_t, kPageSize> page{};
    if (const uint8_t s = encodeEmulatedPage(state, purpose, page)) return s;
    MTlog& log = state.runtime.log();
    if (const uint8_t s = loadIdentity(state.kwu, kG2DataChipRom)) return log.log(s, label);
    if (const uint8_t s = state.kwu.command(frame(kLoadPage, page))) return log.log(s, label);
    if (const uint8_t s = emulate(state.kwu, command)) return log.log(s, label);
    return kOk;
}

uint16_t le16(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

bool headerIsSound(std::span<const uint8_t, kBlockSize> block) {
    const auto header = block.subspan(kBlockData, kPageSize);
    return block[kBlockSize - 1] == 0 && header[0] == 'K' && header[1] == 'W' && header[2] == 'C' &&
           crc16(header.first(kHeaderCrcCovers)) == le16(header, kHeaderCrcCovers);
}

// The reader's data in the download buffer and the event table.
void keep(LibraryState& state, int32_t length) {
    state.downloadedBytes = length;
    decodeStream(state, std::span<const uint8_t>(state.downloadData, static_cast<size_t>(length)));
}

// The reader's dump into the emulated data chip of the purpose, read into
// `into` (whose head the collected bytes fill) up to its header page.
// `length` is the data length the header names, or what arrived before a
// stop when the dump may be stopped (`stoppable`). A dump that may not be
// stopped is read to its end whatever the host asks: the reader has
// forgotten its data by then.
uint8_t readDump(LibraryState& state, uint8_t purpose, std::span<uint8_t> into, bool stoppable, int32_t& length) {
    Runtime& runtime = state.runtime;
    MTlog& log = runtime.log();
    length = 0;
    if (const uint8_t s = emulateChip(state, purpose, kEmulateDataChip, kSwrLabel)) return s;

    // Whatever ends the transfer early, the adapter may still be sending:
    // the block on its way is let arrive, then the queues are cleared, so
    // that the next request starts clean.
    auto end = [&](uint8_t code, const char* label) {
        pumpFor(runtime, kBlockInFlightMs);
        state.kwu.purge();
        return log.log(code, label);
    };
    int32_t collected = 0;
    uint16_t expected = kFirstDataAddress;
    std::array<uint8_t, kBlockSize> block{};
    for (;;) {
        runtime.pumpMessages();
        if (stoppable && runtime.stopRequested()) {
            length = collected;
            return end(ZV_STATUS_STOPPED, kDownloadLabel);
        }
        if (const uint8_t s = state.kwu.read(block.size(), block)) return end(s, kReadLabel);
        const uint16_t address = le16(block, kBlockAddress);
        if (address != 0 && address != expected) {
            // A reader with nothing to dump leaves the emulation's buffer
            // untouched.
            if (block[7] == 0xFF && block[8] == 0xFF) return end(ZV_STATUS_NOTHING_TO_DOWNLOAD, kDownloadLabel);
            return end(ZV_STATUS_G2_BLOCK, kReadLabel);
        }
        if (address == 0) break;
        const size_t pageLength = size_t{block[kBlockLength]} + 1;
        // The length byte comes from the device: the page bytes and the zero
        // behind them must lie within the block, and the bytes within the
        // destination.
        if (kBlockData + pageLength >= kBlockSize || static_cast<size_t>(collected) + pageLength > into.size())
            return end(ZV_STATUS_G2_BLOCK, kReadLabel);
        if (block[kBlockData + pageLength] == 0) {
            std::copy_n(block.begin() + kBlockData, pageLength, into.begin() + collected);
            collected += static_cast<int32_t>(pageLength);
            expected = static_cast<uint16_t>(expected + kPageSize);
        }
        runtime.showProgress(expected / kProgressSpan * 100.0);
    }

    if (!headerIsSound(block)) return log.log(ZV_STATUS_G2_BLOCK, kDownloadLabel);
    runtime.showProgress(100.0);
    const int32_t named = le16(block, kHeaderEndAddress) - kEndAddressBeyondData;
    // An end address the blocks do not reach is as corrupt as a bad CRC.
    if (named < 0 || named > collected) return log.log(ZV_STATUS_G2_BLOCK, kDownloadLabel);
    if (named == 0) return log.log(ZV_STATUS_NOTHING_TO_DOWNLOAD, kDownloadLabel);
    length = named;
    return kOk;
}

// A dump of the purpose into the download buffer and the event table; a
// stop keeps and decodes what arrived.
uint8_t collectAs(LibraryState& state, uint8_t purpose) {
    state.events.Count = 0;
    state.downloadedBytes = 0;
    int32_t length = 0;
    const uint8_t status =
        readDump(state, purpose, std::span<uint8_t>(state.downloadData, sizeof state.downloadData), true, length);
    if (status == kOk || status == ZV_STATUS_STOPPED) keep(state, length);
    return status;
}

}  // namespace

uint8_t g2Download(LibraryState& state) {
    return collectAs(state, state.chip.Purpose == kPurposeCopy ? kPurposeCopy : kPurposeTransfer);
}

namespace {

// Whether two dumps' events agree apart from the clocks a dump reads anew:
// the download's own time and the reader's clock in its header.
bool sameApartFromClocks(std::span<const rEvent> first, std::span<const rEvent> second) {
    if (first.size() != second.size()) return false;
    const auto same = [](const rEvent& a, const rEvent& b) {
        if (a.EventType != b.EventType || a.NUV_ID != b.NUV_ID || a.lengthID != b.lengthID || a.Info != b.Info ||
            !std::equal(std::begin(a.ID.bytes), std::end(a.ID.bytes), std::begin(b.ID.bytes)))
            return false;
        if (a.EventType == kDownloadEvent || a.EventType == kReaderHeaderEvent) return true;
        return a.DateTime == b.DateTime && a.DateTime2 == b.DateTime2;
    };
    return std::equal(first.begin(), first.end(), second.begin(), same);
}

}  // namespace

uint8_t g2Collect(LibraryState& state) {
    // A G2 block carries no checksum: a byte hurt on its way shows only as
    // a difference between two dumps. Dumps into copy chips leave the data
    // in the reader, so they are repeated until two in a row agree.
    constexpr int kMostDumps = 4;
    std::vector<rEvent> previous;
    for (int dump = 0; dump < kMostDumps; ++dump) {
        const uint8_t status = collectAs(state, kPurposeCopy);
        if (status != kOk) return status;
        const std::span<const rEvent> events(state.events.Event, static_cast<size_t>(state.events.Count));
        if (dump > 0 && sameApartFromClocks(previous, events)) return kOk;
        previous.assign(events.begin(), events.end());
    }
    return state.runtime.log().log(ZV_STATUS_G2_BLOCK, kDownloadLabel);
}

uint8_t g2HandOver(LibraryState& state) {
    // The reader forgets its data as it dumps them into a transfer chip, so
    // this dump is read to its end; it holds what the copy held, only the
    // clock at the dump differs.
    std::vector<uint8_t> dump(sizeof state.downloadData);
    int32_t length = 0;
    if (const uint8_t s = readDump(state, kPurposeTransfer, dump, false, length))
        return state.runtime.log().log(s, kHandOverLabel);
    if (length != state.downloadedBytes) return state.runtime.log().log(ZV_STATUS_G2_BLOCK, kHandOverLabel);
    return kOk;
}

uint8_t g2CreateTimeChip(LibraryState& state) {
    return emulateChip(state, kPurposeTime, kEmulateTouch, kTimeChipLabel);
}

void g2FillSensor(LibraryState& state, int32_t count, uint32_t pauseMs) {
    Runtime& runtime = state.runtime;
    MTKWU& kwu = state.kwu;
    loadIdentity(kwu, kFillIdentities[0]);
    for (int64_t touch = 0; count == 0 || touch <= count; ++touch) {
        loadIdentity(kwu, kFillIdentities[static_cast<size_t>(touch % 3)]);
        emulate(kwu, kEmulateTouch);
        pumpFor(runtime, pauseMs);
        if (runtime.stopRequested()) {
            // The fill holds no busy lock, whose release would clear the
            // flag; left set, it would stop the host's next operation.
            if (state.comm.lock().counter() == 0) runtime.clearStop();
            return;
        }
    }
}

}  // namespace zorvik
