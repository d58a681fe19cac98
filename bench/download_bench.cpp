// download-bench: the event download of a full DS1996 transfer chip through
// each adapter model, in simulated time, beside the least time the same
// protocol can take on the wire: the bytes that must cross the host link at
// its line rate, the 1-Wire bus time the adapter must spend, and the waits
// the protocol asks for. A ratio close to 1 means that neither the library
// nor the simulated hardware adds time of its own; the aim is 1.05 or less.
//
// The minimum is worked out below from the protocols themselves; of the
// simulator only the 1-Wire timing constants are taken, so that both sides
// count a reset and a time slot alike.
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "chips/chip_operations.h"
#include "chips/event_download.h"
#include "chips/communication.h"
#include "devices/g3_download.h"
#include "devices/usb_chip_download.h"
#include "foundation/date_time.h"
#include "onewire/bus.h"
#include "scenario/info_page.h"
#include "scenario/patrol_encoder.h"
#include "sim_rig.h"
#include "transports/mt_kwa.h"
#include "transports/mt_kwu.h"

namespace {

using bench::Figures;
using bench::Rig;
using zorvik::LibraryState;

constexpr double kTargetRatio = 1.05;

// --- The wire minimum ---------------------------------------------------

// 1-Wire standard-speed timing as the simulator models it
// (simulator/onewire/bus.h): a reset with its presence pulse, and one time
// slot; a byte on the bus is eight slots whichever way it goes.
constexpr double kResetSeconds = static_cast<double>(kwsim::Bus::kResetMicros) / 1e6;
constexpr double kSlotSeconds = static_cast<double>(kwsim::Bus::kSlotMicros) / 1e6;
constexpr double kSlotsPerByte = 8;

// A byte on an 8N1 line: start bit, eight data bits, stop bit.
constexpr double kBitsPerLineByte = 10;
constexpr double kSerialBaud = zorvik::MTKWA::kBaud;
// The USB bridge's 3 MHz base over the divisor the library sets.
constexpr double kUsbBaud = 3'000'000.0 / zorvik::MTKWU::kDivisor;

// What the adapter sends on the bus to read memory.
constexpr double kRomCommand = 1;      // Skip ROM (CCh) or Match ROM (55h)
constexpr double kRomBytes = 8;        // the ROM that follows Match ROM
constexpr double kReadMemoryHead = 3;  // Read Memory (F0h), TA1, TA2
constexpr double kPage = 32;

// The least a download can take: link bytes at the line rate, then the bus
// time, then the waits. The three are added, not overlapped: none of these
// adapters reads the bus while it talks to the host.
struct Minimum {
    double linkBytes = 0;  // both directions
    double lineBaud = 0;   // 0: the library speaks no line protocol of its own
    double resets = 0;
    double busBytes = 0;
    double waitSeconds = 0;
    // What the protocol must exchange: frames the adapter answers, answers
    // of a stream, or 1-Wire conversations (resets).
    size_t exchanges = 0;

    double seconds() const {
        const double link = lineBaud > 0 ? linkBytes * kBitsPerLineByte / lineBaud : 0;
        const double bus = resets * kResetSeconds + busBytes * kSlotsPerByte * kSlotSeconds;
        return link + bus + waitSeconds;
    }
};

// Models 1 and 5: one fast checked page read (C2h) per event page.
// Host link: the request 03 C2 TA1 TA2 and the 37-byte answer (status, the
// address echoed, 32 data bytes, the CRC16 of the data). On the bus the
// adapter selects the chip with a reset and Skip ROM and reads the page
// with Read Memory; the CRC16 is computed by the adapter and costs no slot.
// Nothing asks for a pause between pages.
Minimum serialFastPageReads(size_t pages) {
    constexpr double kRequest = 4;
    constexpr double kAnswer = 3 + kPage + 2;
    const auto n = static_cast<double>(pages);
    Minimum m;
    m.lineBaud = kSerialBaud;
    m.linkBytes = n * (kRequest + kAnswer);
    m.resets = n;
    m.busBytes = n * (kRomCommand + kReadMemoryHead + kPage);
    m.exchanges = pages;
    return m;
}

// Model 3: the 1-Wire driver adapter offers no fast read, so every event
// page is read three times and the reads compared. Each read is its own
// conversation: a reset, Match ROM with the touched chip's ROM, Read Memory
// from the page's address and the page's 32 bytes. The library reaches this
// adapter through the driver's calls, not through a line protocol of its
// own, so there are no link bytes to count; what a driver call costs on the
// host is no part of the wire.
Minimum driverTripleReads(size_t pages) {
    constexpr double kReadsPerPage = 3;
    const double reads = static_cast<double>(pages) * kReadsPerPage;
    Minimum m;
    m.resets = reads;
    m.busBytes = reads * (kRomCommand + kRomBytes + kReadMemoryHead + kPage);
    m.exchanges = pages * 3;
    return m;
}

// Model 3 on a serial 1-Wire master through the library's own driver: the
// same conversations, but the driver's calls come one bus byte at a time,
// so every byte is a round trip on the serial line. A DS2480B at 9600
// baud: a reset is its command (0xE3 back to command mode first) and the
// answer; each bus byte goes out (0xE1 into data mode ahead of the first)
// and its answer comes back after the bus work.
Minimum ds2480bTripleReads(size_t pages) {
    constexpr double kLineBaud = 9600;
    constexpr double kBusBytes = kRomCommand + kRomBytes + kReadMemoryHead + kPage;
    const double reads = static_cast<double>(pages) * 3;
    Minimum m;
    m.lineBaud = kLineBaud;
    m.linkBytes = reads * ((2 + 1) + (1 + kBusBytes) + kBusBytes);
    m.resets = reads;
    m.busBytes = reads * kBusBytes;
    m.exchanges = pages * 3;
    return m;
}

// A passive master: a reset is one byte at 9600 baud and each bus byte
// eight slot bytes at 115 200 baud; the frames are the bus time and the
// echoes come back as they go, so the frames alone are the floor.
Minimum passiveTripleReads(size_t pages) {
    constexpr double kResetFrame = 10 / 9600.0;
    constexpr double kSlotFrame = 10 / 115200.0;
    constexpr double kBusBytes = kRomCommand + kRomBytes + kReadMemoryHead + kPage;
    const double reads = static_cast<double>(pages) * 3;
    Minimum m;
    m.waitSeconds = reads * (kResetFrame + kBusBytes * kSlotsPerByte * kSlotFrame);
    m.exchanges = pages * 3;
    return m;
}

// Model 7: the page-pair stream (C3h). The stream starts at page 0 (the
// header page rides in the first pair and is dropped) and runs in pairs up
// to the pair that holds the last page. One request 04 C3 TA1 TA2 n opens
// it, since a DS1996 has no more pairs than one stream carries (128); each
// pair comes as a 70-byte answer (status, the sum of the data, the address,
// two pages, the ready flag), and the host's read of one answer releases the
// next. Every answer carries its own address and the host may take the
// stream up again at any pair, so the adapter addresses each pair on the bus
// afresh: a reset, Skip ROM, Read Memory and the pair's 64 bytes.
Minimum usbPagePairs(size_t lastPage) {
    constexpr double kRequest = 5;
    const double pairs = static_cast<double>(lastPage / 2 + 1);
    Minimum m;
    m.lineBaud = kUsbBaud;
    m.linkBytes = kRequest + pairs * static_cast<double>(zorvik::MTKWU::kPagePairAnswer);
    m.resets = pairs;
    m.busBytes = pairs * (kRomCommand + kReadMemoryHead + 2 * kPage);
    m.exchanges = lastPage / 2 + 1;
    return m;
}

// A G3 reader on the USB adapter: bank 0 of its event memory through the
// EEPROM stream. Every request the host writes is a 101-byte buffer; the
// event count is one relayed frame with a 16-byte answer. Bank 0 goes in
// requests of up to 256 pages at 0000h, 4000h, 8000h and C000h, each answered
// by one 69-byte block per page (address, 64 bytes, sum, link flag). The
// protocol asks for waits: 100 ms before each stream read, 8 ms before each
// page, 100 ms after each request. A block is sent while the host waits out
// the pause before it, so only the first block of a request adds its line
// time; the reader's own time to fetch a page from its memory hides in the
// same pause.
Minimum g3Stream(size_t pages) {
    constexpr double kBuffer = 101;
    constexpr double kAnswer = 16;
    constexpr double kBlock = 69;
    constexpr size_t kPagesPerRequest = 256;
    const size_t requests = (pages + kPagesPerRequest - 1) / kPagesPerRequest;
    const auto n = static_cast<double>(requests);
    Minimum m;
    m.lineBaud = kUsbBaud;
    m.linkBytes = (kBuffer + kAnswer) + n * (kBuffer + kBlock);
    m.waitSeconds = n * (0.100 + 0.100) + static_cast<double>(pages) * 0.008;
    m.exchanges = pages;
    return m;
}

// A DS1977 transfer chip on models 1 and 5: every 64-byte event page with
// the chip's own read (C4h), whose CRC16 the chip forms over what it sends,
// so one read whose CRC holds is verified. Host link: the library's bus
// reset frame (01 80 and its acknowledge), then the request 0B C4 TA1 TA2
// and the 8-byte password, and the 67-byte answer (status, 64 data bytes,
// the CRC16). On the bus: the reset, then the adapter's reset, Skip ROM,
// 69h, TA1 TA2, the password, the 10 ms strong pull-up the adapter gives,
// the 64 data bytes and the CRC16.
Minimum serialDs1977Reads(size_t pages) {
    constexpr double kResetFrame = 2 + 1;
    constexpr double kRequest = 12;
    constexpr double kAnswer = 1 + 64 + 2;
    constexpr double kPullupSeconds = 0.010;
    const auto n = static_cast<double>(pages);
    Minimum m;
    m.lineBaud = kSerialBaud;
    m.linkBytes = n * (kResetFrame + kRequest + kAnswer);
    m.resets = 2 * n;
    m.busBytes = n * (kRomCommand + 1 + 2 + 8 + 64 + 2);
    m.waitSeconds = n * kPullupSeconds;
    m.exchanges = pages * 2;
    return m;
}

// The verified downloads: the serial adapters' CRC and the USB adapter's
// sum are formed by the adapter over what it read, so they cover the host
// link, not the 1-Wire bus. A bit misread on the bus is caught only by
// reading again: every page is read until two consecutive reads agree, the
// USB stream is read in two passes compared page by page. Without faults
// that is each read twice; the floor for it is the single-read floor
// twice over.
Minimum twice(Minimum m) {
    m.linkBytes *= 2;
    m.resets *= 2;
    m.busBytes *= 2;
    m.waitSeconds *= 2;
    m.exchanges *= 2;
    return m;
}

// --- The chip ------------------------------------------------------------

constexpr size_t kChipBytes = 8192;
constexpr size_t kHeaderPage = 32;
constexpr size_t kEventBytes = kChipBytes - kHeaderPage;
constexpr size_t kEventPages = kEventBytes / 32;
constexpr size_t kLastPage = kChipBytes / 32 - 1;
// A full-form touch: its five-byte BCD time and three identifier bytes.
constexpr size_t kFullTouchBytes = 8;

// A reader stream of exactly `length` bytes: one reader's full-form round, a
// touch a minute through the night, closed with one-byte records up to the
// last byte. Full-form records are BCD times and identifiers, never 0xFF,
// so every page passes the event page test.
std::vector<uint8_t> fullNight(size_t length) {
    const double evening = *zorvik::encodeDateTime(2026, 12, 12, 22, 0, 0, 0);
    kwsim::ReaderRound round;
    round.readerSerial = 100232;
    round.transferTime = evening + 1.0;
    round.form = kwsim::RecordForm::Full;
    const size_t header = kwsim::encodeStream({round}).size();
    const size_t touches = (length - header) / kFullTouchBytes;
    for (size_t i = 0; i < touches; ++i) {
        const auto checkpoint = static_cast<uint8_t>(1 + i % 40);
        round.entries.emplace_back(kwsim::Touch{evening + static_cast<double>(i) / 1440.0, {0x80, checkpoint, 0x3F}});
    }
    for (size_t i = header + touches * kFullTouchBytes; i < length; ++i) round.entries.emplace_back(kwsim::OneByteRecord{});
    std::vector<uint8_t> stream = kwsim::encodeStream({round});
    if (stream.size() != length) throw std::logic_error("the night does not fill the chip exactly");
    return stream;
}

// A DS1977 transfer chip holding about what the DS1996 holds: 127 event
// pages of 64 bytes behind its 64-byte info page (a reader stream decodes
// up to 9 800 bytes, so it never fills the DS1977).
constexpr size_t kDs1977Memory = 0x7FC0;
constexpr size_t kDs1977Page = 64;
constexpr size_t kDs1977EventPages = 127;
constexpr size_t kDs1977EventBytes = kDs1977EventPages * kDs1977Page;

// --- Measuring -------------------------------------------------------------

struct Row {
    uint8_t model;
    const char* adapter;
    const char* operation;
    Minimum minimum;
};

// `judged`: whether the ratio is held to the target (a row that only sets
// the measured time beside another floor is not).
void printRow(const Row& row, const Figures& f, bool judged = true) {
    const double minimum = row.minimum.seconds();
    const double ratio = f.seconds / minimum;
    std::printf("%-5u %-16s %-30s %10.3f %10.3f %7.3f %7zu/%-6zu%s\n", row.model, row.adapter, row.operation, f.seconds,
                minimum, ratio, f.answers, row.minimum.exchanges,
                !f.ok                            ? "  FAILED"
                : judged && ratio > kTargetRatio ? "  above target"
                                                 : "");
}

// Touches the chip and downloads its events as a host does; the result
// must be the whole stream, byte for byte.
Figures download(uint8_t model, const std::vector<uint8_t>& image, const std::vector<uint8_t>& stream,
                 const char* master = nullptr) {
    Rig rig(model, "DS1996", master);
    Figures failed;
    failed.ok = false;
    if (!rig.opened() || !rig.loadChip(0, image) || zorvik::chipTouch(rig.state()) != 0) return failed;
    if (rig.state().chip.ActualSize != static_cast<int32_t>(stream.size())) return failed;
    Figures figures = rig.measureOnce([model](LibraryState& s) {
        return model == ZV_MODEL_KWD ? zorvik::usbChipDownload(s) : zorvik::pageDownload(s);
    });
    const LibraryState& s = rig.state();
    const bool whole = s.downloadedBytes == static_cast<int32_t>(stream.size()) &&
                       std::equal(stream.begin(), stream.end(), s.downloadData);
    figures.ok = figures.ok && whole;
    return figures;
}

// The same for a DS1977 transfer chip on a serial adapter.
Figures downloadDs1977(uint8_t model, const std::vector<uint8_t>& stream) {
    Rig rig(model, "DS1977");
    Figures failed;
    failed.ok = false;
    const std::vector<uint8_t> info = kwsim::standardInfoPage(kDs1977Page, kwsim::kPurposeTransfer,
                                                              static_cast<uint16_t>(kDs1977Page + stream.size()),
                                                              static_cast<uint16_t>(kDs1977Memory), std::nullopt);
    if (!rig.opened() || !rig.loadChip(0, info) || !rig.loadChip(kDs1977Page, stream) ||
        zorvik::chipTouch(rig.state()) != 0)
        return failed;
    if (rig.state().chip.ActualSize != static_cast<int32_t>(stream.size())) return failed;
    Figures figures = rig.measureOnce([](LibraryState& s) { return zorvik::pageDownload(s); });
    const LibraryState& s = rig.state();
    figures.ok = figures.ok && s.downloadedBytes == static_cast<int32_t>(stream.size()) &&
                 std::equal(stream.begin(), stream.end(), s.downloadData);
    return figures;
}

// A G3 reader whose bank 0 is full: 65 534 event bytes, the most whose
// count (used bytes + 1, the bank in bit 16) still names bank 0, collected
// as a host's download does before it deletes anything.
constexpr size_t kG3EventBytes = 65534;
constexpr size_t kG3Pages = (kG3EventBytes + 63) / 64;

Figures downloadG3Reader() {
    std::vector<uint8_t> memory(kG3EventBytes);
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i * 7 % 0xF0);
    std::string hex;
    hex.reserve(memory.size() * 2);
    static const char* digits = "0123456789ABCDEF";
    for (const uint8_t b : memory) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    zorvik::VirtualClock clock;
    kwsim::Simulator simulator(nlohmann::json{{"usbAdapter", {{"reader", {{"firmware", 2}, {"eventMemory", hex}}}}}},
                               clock);
    LibraryState state(simulator.platform());
    state.downloader.model = ZV_MODEL_KWD;
    state.downloader.port = "COM1";
    Figures failed;
    failed.ok = false;
    if (zorvik::startCommunication(state) != 0 || zorvik::chipTouch(state) != 0) return failed;
    const size_t answersBefore = simulator.usbAdapter()->firmware().frameLog().requests().size();
    const uint64_t start = clock.elapsedMicros();
    bool beyond = false;
    Figures figures;
    figures.ok = zorvik::g3Collect(state, beyond, nullptr) == 0 && !beyond &&
                 state.downloadedBytes == static_cast<int32_t>(memory.size()) &&
                 std::equal(memory.begin(), memory.end(), state.downloadData);
    figures.seconds = static_cast<double>(clock.elapsedMicros() - start) / 1e6;
    figures.answers = kG3Pages;
    figures.exchanges = simulator.usbAdapter()->firmware().frameLog().requests().size() - answersBefore;
    return figures;
}

}  // namespace

int main() {
    const std::vector<uint8_t> stream = fullNight(kEventBytes);
    const std::vector<uint8_t> image = kwsim::transferChipImage(kwsim::kFamilyDs1996, stream);

    std::printf("Event download of a full DS1996 transfer chip (%zu event pages, %zu bytes), simulated time\n\n",
                kEventPages, kEventBytes);
    std::printf("%-5s %-16s %-30s %10s %10s %7s %14s\n", "model", "adapter", "operation", "simulated", "minimum",
                "ratio", "exchanges");
    // Each verified download is measured once and set beside two floors:
    // the floor of the verification it does (two agreeing reads of every
    // page), and the floor of one unverified read, which the download took
    // before it verified what the adapter read from the bus.
    struct Measured {
        uint8_t model;
        const char* adapter;
        const char* operation;
        Minimum verifiedFloor;
        const char* unverified;  // nullptr: no unverified floor row
        Minimum unverifiedFloor;
    };
    const Measured rows[] = {
        {ZV_MODEL_KWA, "serial adapter", "verified C2h reads (2 agree)", twice(serialFastPageReads(kEventPages)),
         "  vs one C2h read (wire floor)", serialFastPageReads(kEventPages)},
        {ZV_MODEL_KWE, "serial adapter", "verified C2h reads (2 agree)", twice(serialFastPageReads(kEventPages)),
         "  vs one C2h read (wire floor)", serialFastPageReads(kEventPages)},
        {ZV_MODEL_KWC, "1-Wire driver", "three reads per page", driverTripleReads(kEventPages), nullptr, {}},
        {ZV_MODEL_KWD, "USB adapter", "verified stream (2 passes)", twice(usbPagePairs(kLastPage)),
         "  vs one C3h pass (wire floor)", usbPagePairs(kLastPage)},
    };
    int failures = 0;
    for (const Measured& row : rows) {
        const Figures figures = download(row.model, image, stream);
        printRow({row.model, row.adapter, row.operation, row.verifiedFloor}, figures);
        if (row.unverified != nullptr)
            printRow({row.model, row.adapter, row.unverified, row.unverifiedFloor}, figures, false);
        failures += figures.ok ? 0 : 1;
    }

    // --- Model 3 on the serial 1-Wire masters ------------------------------

    for (const auto& [master, name, floor] :
         {std::tuple{"ds2480b", "DS2480B, 9600 Bd", ds2480bTripleReads(kEventPages)},
          std::tuple{"passive", "passive master", passiveTripleReads(kEventPages)}}) {
        const Figures figures = download(ZV_MODEL_KWC, image, stream, master);
        printRow({ZV_MODEL_KWC, name, "three reads per page, by byte", floor}, figures);
        failures += figures.ok ? 0 : 1;
    }

    // --- DS1977 transfer chip on the serial adapter ------------------------

    const std::vector<uint8_t> ds1977Stream = fullNight(kDs1977EventBytes);
    const Row ds1977Row{ZV_MODEL_KWA, "serial adapter", "DS1977, chip-CRC reads (C4h)",
                        serialDs1977Reads(kDs1977EventPages)};
    const Figures ds1977 = downloadDs1977(ZV_MODEL_KWA, ds1977Stream);
    printRow(ds1977Row, ds1977);
    failures += ds1977.ok ? 0 : 1;

    // --- G3 reader, full 64 KiB download -----------------------------------

    const Row g3Row{ZV_MODEL_KWD, "USB adapter", "G3 reader, 64 KiB stream", g3Stream(kG3Pages)};
    const Figures g3 = downloadG3Reader();
    printRow(g3Row, g3);
    failures += g3.ok ? 0 : 1;

    std::printf(
        "\nseconds; exchanges: measured/needed (frames answered on models 1 and 5, resets on model 3,\n"
        "page-pair answers on model 7, stream blocks of the G3 reader); target ratio %.2f\n"
        "the DS1977 row: a DS1977 transfer chip with %zu event pages of 64 bytes (%zu bytes)\n",
        kTargetRatio, kDs1977EventPages, kDs1977EventBytes);
    return failures == 0 ? 0 : 1;
}
