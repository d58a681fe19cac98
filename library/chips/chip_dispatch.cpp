// The dispatcher's own work on the chip that lies on the adapter: it tells
// what the chip is, reads and writes its pages through the transport the
// adapter model selects (verifying what it reads and writes), moves whole
// chips between the chip and the upload and download buffers, and passes
// orders to ZRB units.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "chips/chip_operations.h"
#include "foundation/busy_lock.h"
#include "foundation/crc.h"
#include "foundation/library_state.h"
#include "foundation/precondition.h"
#include "foundation/retry.h"
#include "foundation/status.h"

namespace zorvik {

namespace {

constexpr uint8_t kFamilyDs1990 = 0x01;
constexpr uint8_t kFamilyDs1995 = 0x0A;
constexpr uint8_t kFamilyDs1996 = 0x0C;
constexpr uint8_t kFamilyDs1977 = 0x37;

constexpr rChipTechInfo kDs1995Geometry{32, 0, 2048, 63};
constexpr rChipTechInfo kDs1996Geometry{32, 0, 8192, 255};
constexpr rChipTechInfo kDs1977Geometry{64, 0, 32768, 511};

// The longest page of any family (DS1977); every scratch page is this long.
constexpr size_t kMaxPageLength = 64;
using PageBuffer = std::array<uint8_t, kMaxPageLength>;

// How long a page that reads inconsistently is read again. The loop stays
// short enough not to pump the host's messages.
constexpr uint32_t kVerifyBudgetMs = 3000;

// Raw transfers use the first 64 KiB of the buffers.
constexpr int64_t kRawBufferBytes = ZV_BUFFER_SIZE - 1;

constexpr uint8_t kNoPurpose = 0;

// Which transport moves the pages of the current chip.
enum class PageRoute { OneWireDriver, ProtocolDs1996, ProtocolDs1977 };

bool isProtocolModel(uint8_t model) {
    return model == ZV_MODEL_KWA || model == ZV_MODEL_KWE || model == ZV_MODEL_KWD;
}

bool isDataFamily(uint8_t family) {
    return family == kFamilyDs1995 || family == kFamilyDs1996 || family == kFamilyDs1977;
}

// The page geometry of a family; every family without its own is taken for
// a DS1996.
const rChipTechInfo& geometryOf(uint8_t family) {
    switch (family) {
        case kFamilyDs1995: return kDs1995Geometry;
        case kFamilyDs1977: return kDs1977Geometry;
        default: return kDs1996Geometry;
    }
}

// The route for the current family and adapter model, or the refusal: 240
// for a family without pages (or a record whose page length is not its
// family's), 217 for DS1977 pages on the 1-Wire driver adapter, 210 for an
// unknown model. Nothing is logged here.
uint8_t pageRoute(const LibraryState& state, PageRoute& route) {
    const rChip& chip = state.chip;
    const uint8_t model = state.downloader.model;
    if (!isDataFamily(chip.Family)) return ZV_STATUS_NO_PAGE_ACCESS;
    // The host can write the record through net_Chip_GetID. Everything that
    // copies or compares pages relies on the family's page length.
    if (chip.TechInfo.PageLength != geometryOf(chip.Family).PageLength) return ZV_STATUS_NO_PAGE_ACCESS;
    if (chip.Family == kFamilyDs1977) {
        if (model == ZV_MODEL_KWC) return ZV_STATUS_NOT_ON_ADAPTER;
        if (!isProtocolModel(model)) return ZV_STATUS_UNKNOWN_MODEL;
        route = PageRoute::ProtocolDs1977;
        return kOk;
    }
    if (model == ZV_MODEL_KWC) {
        route = PageRoute::OneWireDriver;
        return kOk;
    }
    if (!isProtocolModel(model)) return ZV_STATUS_UNKNOWN_MODEL;
    route = PageRoute::ProtocolDs1996;
    return kOk;
}

uint8_t readOnRoute(LibraryState& state, PageRoute route, uint16_t page, std::span<uint8_t> buffer) {
    switch (route) {
        case PageRoute::OneWireDriver: return state.kwc.readPage(page, buffer.data());
        case PageRoute::ProtocolDs1996: return state.kwau.readPage(page, buffer);
        case PageRoute::ProtocolDs1977: return state.kwau.readPage1977(page, buffer.first<kMaxPageLength>());
    }
    return ZV_STATUS_NO_PAGE_ACCESS;
}

uint8_t writeOnRoute(LibraryState& state, PageRoute route, uint16_t page, std::span<const uint8_t> buffer) {
    switch (route) {
        case PageRoute::OneWireDriver: return state.kwc.writePage(page, buffer.data());
        case PageRoute::ProtocolDs1996: return state.kwau.writePage(page, buffer);
        case PageRoute::ProtocolDs1977: return state.kwau.writePage1977(page, buffer.first<kMaxPageLength>());
    }
    return ZV_STATUS_NO_PAGE_ACCESS;
}

// The route of a page operation, checked before anything moves; a refusal
// comes back logged under the label.
uint8_t routeFor(LibraryState& state, PageRoute& route, std::string_view label) {
    if (const uint8_t refused = pageRoute(state, route)) return state.runtime.log().log(refused, label);
    return kOk;
}

// One attempt of the verified read: three reads of the page, the first into
// buffer, which must agree over the page length.
uint8_t readThreeEqual(LibraryState& state, uint16_t page, std::span<uint8_t> buffer) {
    PageBuffer second{};
    PageBuffer third{};
    if (const uint8_t s = chipReadPage(state, page, buffer)) return s;
    if (const uint8_t s = chipReadPage(state, page, second)) return s;
    if (const uint8_t s = chipReadPage(state, page, third)) return s;
    const size_t length = state.chip.TechInfo.PageLength;
    if (!std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length), second.begin()) ||
        !std::equal(second.begin(), second.begin() + static_cast<std::ptrdiff_t>(length), third.begin()))
        return ZV_STATUS_PAGES_DIFFER;
    return kOk;
}

// Repeats an attempt at a page for the verification budget without pumping;
// the stop flag ends the loop with the attempt's last result.
template <class Attempt>
uint8_t retryPage(LibraryState& state, Attempt&& attempt) {
    return retry(state.runtime, RetryRules::withinPageLoop(kVerifyBudgetMs), attempt);
}

// The final result of a page verification, logged under the step that
// failed. Read failures were logged by the read itself.
uint8_t verificationResult(LibraryState& state, uint8_t status) {
    switch (status) {
        case ZV_STATUS_PAGES_DIFFER: return state.runtime.log().log(status, "Chip_TestEqual3Pages");
        case ZV_STATUS_BLANK_PAGE: return state.runtime.log().log(status, "Chip_TestPage");
        default: return status;
    }
}

// A page read in raw mode looks blank when more than 60 % of the page
// length are 0xFF among the examined bytes.
bool looksBlank(std::span<const uint8_t> examined, size_t pageLength) {
    const auto erased = static_cast<size_t>(std::count(examined.begin(), examined.end(), uint8_t{0xFF}));
    return erased * 5 > pageLength * 3;
}

bool infoCrcHolds(const LibraryState& state, std::span<const uint8_t> page) {
    const uint8_t crcAt = static_cast<uint8_t>(state.chip.TechInfo.PageLength - 2);
    const uint16_t stored = static_cast<uint16_t>(page[crcAt] | (page[crcAt + 1] << 8));
    return calcCrc16(page.data(), static_cast<uint8_t>(crcAt - 1)) == stored;
}

// The info page as a touch reads it. A read whose CRC16 holds is taken at
// once. Any other page is taken only when the last three reads agree, and
// then only when it carries no signature (an unwritten chip has no info
// page and no CRC either): a written page that keeps failing its CRC16 is
// damaged (a stuck bit reads the same every time), and its end address must
// never decide how much is downloaded or whether the chip is cleared. The
// blank test of raw reads does not apply: an unwritten chip is a chip
// without a purpose, not a failure.
uint8_t readInfoPage(LibraryState& state, std::span<uint8_t> page) {
    const auto length = static_cast<std::ptrdiff_t>(state.chip.TechInfo.PageLength);
    std::array<PageBuffer, 3> reads{};
    size_t count = 0;
    const uint8_t status = retryPage(state, [&](RetryControl& control) {
        PageBuffer& read = reads[count % reads.size()];
        // A first read that fails (a chip the adapter cannot read, say) ends
        // the touch at once; later ones are tried again.
        if (const uint8_t s = chipReadPage(state, 0, read)) return count == 0 ? control.giveUp(s) : s;
        ++count;
        std::copy_n(read.begin(), length, page.begin());
        if (infoCrcHolds(state, read)) return kOk;
        const auto same = [&](const PageBuffer& other) {
            return std::equal(read.begin(), read.begin() + length, other.begin());
        };
        if (count < reads.size() || !std::all_of(reads.begin(), reads.end(), same))
            return uint8_t{ZV_STATUS_PAGES_DIFFER};
        return chipInfoLooksSigned(page) ? uint8_t{ZV_STATUS_CHECKSUM} : kOk;
    });
    if (status == ZV_STATUS_CHECKSUM) return state.runtime.log().log(status, "Chip_TestInfoPage");
    return verificationResult(state, status);
}

// InfoChip: the info page read and decoded into the record.
uint8_t infoChip(LibraryState& state) {
    PageBuffer page{};
    if (const uint8_t s = readInfoPage(state, page)) return s;
    if (const uint8_t s = chipDecodeInfo(state, page.data())) return state.runtime.log().log(s, "Chip_Decode_Info");
    return kOk;
}

// Progress of page `page` of a transfer whose last page is `last`.
void showPageProgress(LibraryState& state, uint32_t page, uint32_t last) {
    state.runtime.showProgress(static_cast<double>(page) / std::max<uint32_t>(last, 1) * 100.0);
}

}  // namespace

void chipDecodeId(rChip& chip, const ID8& id) {
    chip.ID = id;
    const uint8_t family = id.bytes[0];
    if (family == kFamilyDs1990 || isDataFamily(family)) chip.Family = family;
    chip.TechInfo = geometryOf(chip.Family);
}

bool chipIsDataChip(const ID8& id) { return isDataFamily(id.bytes[0]); }

uint32_t chipMemoryBytes(const rChip& chip) {
    // Pages 0 to 510 of a DS1977 are memory; page 511 starts with the
    // passwords at 0x7FC0.
    constexpr uint32_t kDs1977Memory = 0x7FC0;
    if (chip.Family == 0x37) return std::min<uint32_t>(chip.TechInfo.Capacity, kDs1977Memory);
    return chip.TechInfo.Capacity;
}

uint8_t findChipOnAdapter(LibraryState& state) {
    switch (state.downloader.model) {
        case ZV_MODEL_KWA:
        case ZV_MODEL_KWE: return state.kwau.findChip();
        case ZV_MODEL_KWC: return state.kwc.findChip();
        case ZV_MODEL_KWD: return state.kwu.findChip();
        default: return ZV_STATUS_UNKNOWN_MODEL;
    }
}

uint8_t chipTouch(LibraryState& state) {
    RunScope run(state.comm.lock());
    if (!run.held()) return run.status();
    rChip& chip = state.chip;
    chip.Purpose = kNoPurpose;
    chip.Sensor = 0;
    // Sizes come from this touch alone: a chip whose info page names none
    // (a time chip, an unwritten or damaged one) leaves nothing to download.
    chip.ActualSize = 0;
    chip.MaxSize = 0;
    chip.Percentage = 0.0;
    if (const uint8_t s = findChipOnAdapter(state)) return state.runtime.log().log(s, "Chip_Touch");
    // A reader answered: its record is filled by the transport.
    if (chip.Sensor) return kOk;
    chipDecodeId(chip, chip.ID);
    if (!chipIsDataChip(chip.ID)) return kOk;
    if (const uint8_t s = infoChip(state)) return state.runtime.log().log(s, "InfoChip");
    return kOk;
}

uint8_t chipReadPage(LibraryState& state, uint16_t page, std::span<uint8_t> buffer) {
    constexpr std::string_view kLabel = "Chip_ReadPage";
    PageRoute route{};
    if (const uint8_t refused = routeFor(state, route, kLabel)) return refused;
    require(buffer.size() >= state.chip.TechInfo.PageLength, "Chip_ReadPage: the buffer is shorter than a page");
    if (const uint8_t s = readOnRoute(state, route, page, buffer)) return state.runtime.log().log(s, kLabel);
    return kOk;
}

uint8_t chipWritePage(LibraryState& state, uint16_t page, std::span<const uint8_t> buffer) {
    constexpr std::string_view kLabel = "Chip_WritePage";
    PageRoute route{};
    if (const uint8_t refused = routeFor(state, route, kLabel)) return refused;
    require(buffer.size() >= state.chip.TechInfo.PageLength, "Chip_WritePage: the buffer is shorter than a page");
    if (const uint8_t s = writeOnRoute(state, route, page, buffer)) return state.runtime.log().log(s, kLabel);

    PageBuffer readBack{};
    if (const uint8_t s = chipReadPage(state, page, readBack)) return s;
    const auto length = static_cast<std::ptrdiff_t>(state.chip.TechInfo.PageLength);
    if (!std::equal(buffer.begin(), buffer.begin() + length, readBack.begin()))
        return state.runtime.log().log(ZV_STATUS_VERIFY_FAILED, kLabel);
    return kOk;
}

uint8_t chipReadTestedPage(LibraryState& state, uint16_t page, std::span<uint8_t> buffer, const PageTest& test) {
    PageRoute route{};
    // A refused route would fail every attempt at once, without the clock
    // moving on: nothing to repeat.
    if (const uint8_t refused = routeFor(state, route, "Chip_ReadPage")) return refused;
    require(buffer.size() >= state.chip.TechInfo.PageLength, "Chip_ReadVerifiedPage: the buffer is shorter than a page");
    const uint8_t status = retryPage(state, [&] {
        if (const uint8_t s = readThreeEqual(state, page, buffer)) return s;
        return test(buffer.first(state.chip.TechInfo.PageLength));
    });
    return status == ZV_STATUS_PAGES_DIFFER ? verificationResult(state, status) : status;
}

uint8_t chipReadVerifiedPage(LibraryState& state, uint16_t page, uint32_t testLength, std::span<uint8_t> buffer) {
    const uint8_t status = chipReadTestedPage(state, page, buffer, [&](std::span<const uint8_t> read) {
        const size_t length = read.size();
        const size_t examined = testLength == 0 ? length : std::min<size_t>(testLength, length);
        if (looksBlank(read.first(examined), length)) return static_cast<uint8_t>(ZV_STATUS_BLANK_PAGE);
        return kOk;
    });
    return status == ZV_STATUS_BLANK_PAGE ? verificationResult(state, status) : status;
}

uint8_t chipRawUpload(LibraryState& state, int32_t count) {
    constexpr std::string_view kLabel = "Chip_RawUpload";
    RunScope run(state.comm.lock());
    if (!run.held()) return run.status();
    MTlog& log = state.runtime.log();
    const rChip& chip = state.chip;
    if (!isDataFamily(chip.Family)) return log.log(ZV_STATUS_WRONG_CHIP, kLabel);
    if (count > static_cast<int64_t>(chipMemoryBytes(chip))) return log.log(ZV_STATUS_TOO_LARGE, kLabel);
    if (count < 0) return log.log(ZV_STATUS_PRECONDITION, kLabel);
    // Nothing to write: page 0 (the info page) stays as it is.
    if (count == 0) return kOk;
    PageRoute route{};
    if (const uint8_t refused = routeFor(state, route, kLabel)) return refused;

    const uint32_t length = chip.TechInfo.PageLength;
    const auto total = static_cast<uint32_t>(count);
    const uint32_t last = std::min<uint32_t>((total - 1) / length, chip.TechInfo.LastPage);
    for (uint32_t page = 0; page <= last; ++page) {
        showPageProgress(state, page, last);
        // The last page is written whole: zeros follow the data.
        PageBuffer data{};
        const uint32_t from = page * length;
        std::copy_n(state.uploadData + from, std::min(length, total - from), data.begin());
        if (const uint8_t s = chipWritePage(state, static_cast<uint16_t>(page), data))
            return log.log(s, "Chip_WritePage");
    }
    state.runtime.showProgress(100.0);
    return kOk;
}

uint8_t chipRawDownload(LibraryState& state, int32_t whereTo, int32_t& count) {
    constexpr std::string_view kLabel = "Chip_RawDownload";
    constexpr int32_t kActualSize = -2;
    constexpr int32_t kCapacity = -1;
    RunScope run(state.comm.lock());
    if (!run.held()) return run.status();
    count = 0;
    const rChip& chip = state.chip;
    const int64_t size = whereTo == kActualSize ? chip.ActualSize
                         : whereTo == kCapacity ? static_cast<int64_t>(chipMemoryBytes(chip))
                                                : whereTo;
    if (size == 0) return kOk;
    // Sizes from the host or from a decoded info page: nothing is read that
    // the chip or the download buffer does not hold.
    if (size < 0 || size > static_cast<int64_t>(chipMemoryBytes(chip)) || size > kRawBufferBytes)
        return state.runtime.log().log(ZV_STATUS_PRECONDITION, kLabel);
    PageRoute route{};
    if (const uint8_t refused = routeFor(state, route, kLabel)) return refused;

    const uint32_t length = chip.TechInfo.PageLength;
    const auto total = static_cast<uint32_t>(size);
    const uint32_t last = (total - 1) / length;
    const uint32_t keep = total - last * length;
    count = static_cast<int32_t>(total);
    uint8_t status = kOk;
    for (uint32_t page = 0; page <= last; ++page) {
        showPageProgress(state, page, last);
        const bool lastPage = page == last;
        // The last page is tested over the bytes in use, less the two that
        // may hold a CRC.
        const uint32_t testLength = lastPage && keep > 2 ? keep - 2 : 0;
        PageBuffer data{};
        // A page that fails is stored as last read; the pages after it are
        // still worth having.
        status = chipReadVerifiedPage(state, static_cast<uint16_t>(page), testLength, data);
        std::copy_n(data.begin(), lastPage ? keep : length, state.downloadData + page * length);
    }
    state.runtime.showProgress(100.0);
    return status;
}

uint8_t sendOrder(LibraryState& state, int32_t order) {
    RunScope run(state.comm.lock());
    if (!run.held()) return run.status();
    return state.kwauZrb.sendOrder(order);
}

}  // namespace zorvik
