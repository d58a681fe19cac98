/*
 * Carries out the G3 reader's commands over the adapter link. g3Request builds a frame of byte
 * count, relay byte and command, with arguments padded with 55h and a one-byte check that
 * countCheck places. exchange sends the frame and checks the answer's link byte, its echo and its
 * 16-bit sum inside a retry budget; a lost link makes the next attempt run the attached/generation
 * handshake first. readEeprom instead asks for a stream of page blocks with requestStream and
 * checks each with readBlock, asking again from a page that fails.
 */
#include "devices/g3_protocol.h"

#include <algorithm>

#include "devices/g3_clock.h"
#include "foundation/precondition.h"
#include "foundation/retry.h"
#include "foundation/status.h"
#include "transports/mt_kwu.h"

namespace zorvik {

namespace {

// Command bytes, placed at request byte 2 by g3Request.
enum Command : uint8_t {
    kFirmwareVersion = 0x01,
    kCloseSession = 0x06,
    kWriteInternal = 0x10,
    kReadInternal = 0x11,
    kSetClock = 0x20,
    kReadClock = 0x21,
    kDeleteAll = 0x40,
    kEventCount = 0x41,
    kWriteEeprom = 0x80,
};

// Request byte 0: countCheck writes the check byte at this index (14), summing bytes 2..13, the
// command and its arguments.
constexpr uint8_t kFrameChecksumAt = 0x0E;
// Ordinary requests carry kRelay in byte 1, stream requests kStreamCount and kStream in bytes 0
// and 1; handshake questions must be answered 1 (attached) and 3 (generation).
constexpr uint8_t kRelay = 0x30;
constexpr uint8_t kStreamCount = 0x04;
constexpr uint8_t kStream = 0x31;
constexpr uint8_t kUnused = 0x55;
constexpr uint8_t kAskAttached = 0xC0;
constexpr uint8_t kAskGeneration = 0xD0;
constexpr uint8_t kAttachedReader = 1;
constexpr uint8_t kGenerationG3 = 3;

// Answer layout.
constexpr size_t kEchoAt = 2;        // answer bytes 2..12 echo request bytes 4..14
constexpr size_t kEchoFrom = 4;
constexpr size_t kEchoLength = 11;
// sum16 of answer bytes 0..12 must equal the little-endian word at 13..14; a nonzero byte 15 means
// the link to the reader was lost.
constexpr size_t kSumAt = 13;
constexpr size_t kLinkAt = 15;
constexpr size_t kDataAt = 4;

// Block layout.
constexpr size_t kBlockSumAt = 66;
// A block holds the echoed address in bytes 0..1, the page from byte 2, the sum of bytes 0..65 at
// 66..67 and the link byte at 68; up to three reads per pass.
constexpr size_t kBlockLinkAt = 68;
constexpr int kBlockReads = 3;
constexpr uint32_t kStreamStartMs = 100;
constexpr uint32_t kPagePauseMs = 8;
constexpr uint32_t kRequestBudgetMs = 1400;
constexpr uint32_t kPagesPerRequest = 256;
// How long an answer the exchange gave up on may still take to come.
constexpr uint32_t kLateAnswerMs = 1400;
// Passes at one page that may fail (each of up to three block reads)
// before the stream gives up: a page that keeps failing will not pass, and
// asking again for ever would never end the download.
constexpr int kMostFailedPasses = 5;

// Wraps modulo 65536, as the reader's sums do.
uint16_t sum16(std::span<const uint8_t> bytes) {
    uint16_t sum = 0;
    for (uint8_t byte : bytes) sum = static_cast<uint16_t>(sum + byte);
    return sum;
}

// Low byte first: bytes 34h, 12h give 1234h.
uint16_t le16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Every argument byte 55h, the filler of unused positions.
G3Arguments unused() {
    G3Arguments args;
    args.fill(kUnused);
    return args;
}

// Count - 1, then the address byte or bytes, then the data padded with 55h.
G3Arguments withData(std::initializer_list<uint8_t> head, std::span<const uint8_t> data) {
    // For three bytes at internal address 5 the head is {2, 0, 5}: arguments 0..2 hold 2, 0, 5,
    // arguments 3..5 the data, and the rest stay 55h.
    G3Arguments args = unused();
    std::copy(head.begin(), head.end(), args.begin());
    std::copy(data.begin(), data.end(), args.begin() + static_cast<std::ptrdiff_t>(head.size()));
    return args;
}

}  // namespace

// The check makes bytes 2..last sum to 0 modulo 256: bytes summing to 30h give D0h, a sum of 0
// gives 0.
void countCheck(std::span<uint8_t> frame) {
    require(!frame.empty() && frame[0] < frame.size(), "KWU.CountBufferCheck Buffer too small.");
    const size_t last = frame[0];
    uint8_t sum = 0;
    for (size_t i = 2; i < last; ++i) sum = static_cast<uint8_t>(sum + frame[i]);
    frame[last] = static_cast<uint8_t>(0x100 - sum);
}

// The check is recomputed after the copy, so it always covers the bytes just written.
void fillCheck(std::span<uint8_t> frame, size_t at, std::span<const uint8_t> pattern) {
    require(at <= frame.size() && pattern.size() <= frame.size() - at, "KWU.FillArrayCheck Buffer too small");
    std::copy(pattern.begin(), pattern.end(), frame.begin() + static_cast<std::ptrdiff_t>(at));
    countCheck(frame);
}

G3Request g3Request(uint8_t command, const G3Arguments& args) {
    G3Request request{};
    request[0] = kFrameChecksumAt;
    request[1] = kRelay;
    request[2] = command;
    fillCheck(request, 3, args);
    return request;
}

// A status with the device present goes back to the retry loop; without a device the retry is
// ended with it.
uint8_t G3Protocol::giveUpWithoutDevice(uint8_t status, RetryControl& control) {
    return link_.hasDevice() ? status : control.giveUp(status);
}

uint8_t G3Protocol::handshakeAnswer(uint8_t question) {
    // The answer is the status byte itself, so a nonzero answer is what a
    // present reader gives, not a refusal.
    uint8_t answer = 0;
    // A failed ask gives 0, which matches neither expected answer, so reconnect reports a
    // handshake failure.
    return link_.askByte(question, answer) == kOk ? answer : uint8_t{0};
}

uint8_t G3Protocol::reconnect() {
    if (handshakeAnswer(kAskAttached) != kAttachedReader) return ZV_STATUS_KWU_HANDSHAKE;
    if (handshakeAnswer(kAskGeneration) != kGenerationG3) return ZV_STATUS_KWU_HANDSHAKE;
    return kOk;
}

uint8_t G3Protocol::lostReaderBack(RetryControl& control) {
    const uint8_t s = reconnect();
    if (s == kOk) return kOk;
    // The failure is logged under both labels before the device check decides whether to retry.
    return giveUpWithoutDevice(log(log(s, "KWU.SWR"), "KWU.G3_Reconnect"), control);
}

uint8_t G3Protocol::attempt(const G3Request& request, G3Answer& answer, bool writeType, bool& linkLost,
                            RetryControl& control) {
    if (linkLost) {
        // Without a device there is nobody to find again.
        if (const uint8_t s = lostReaderBack(control)) return s;
        linkLost = false;
    }
    // Order matters: reconnect if the last answer lost the link, write, read, then link byte, echo
    // and sum, so a lost link is never mistaken for a bad sum.
    if (const uint8_t s = link_.write(request)) {
        link_.purge();
        // A refused write call is tried again within the budget; without a
        // device there is nothing to write to.
        return giveUpWithoutDevice(log(s, "KWU.Write"), control);
    }
    if (const uint8_t s = link_.read(answer.size(), answer)) {
        // Purging drops partial bytes so the next attempt's read starts at a fresh answer.
        link_.purge();
        return log(s, "KWU.Read");
    }
    if (answer[kLinkAt] != 0) {
        // The flag survives into the next attempt of this exchange, which then handshakes before
        // writing again.
        linkLost = true;
        link_.purge();
        return log(ZV_STATUS_G3_LOST, "KWU.Read");
    }
    if (writeType && !std::equal(answer.begin() + kEchoAt, answer.begin() + kEchoAt + kEchoLength,
                                 request.begin() + kEchoFrom))
        return log(ZV_STATUS_G3_ECHO, "KWU.G3_SWR");
    if (sum16(std::span(answer).first(kSumAt)) != le16(answer, kSumAt)) return log(ZV_STATUS_G3_SUM, "KWU.G3_SWR");
    return kOk;
}

uint8_t G3Protocol::exchange(const G3Request& request, G3Answer& answer, bool writeType) {
    // The check index must lie inside the request, as countCheck requires.
    require(size_t{request[0]} + 1 <= request.size(), "KWU.SWR InputBuf too small.");
    bool linkLost = false;
    const uint8_t status = retry(runtime_, RetryRules{.budgetMs = kG3BudgetMs, .label = "KWU.G3_SWR"},
                                 [&](RetryControl& control) { return attempt(request, answer, writeType, linkLost, control); });
    // A stop is passed on unlogged; other final failures get the exchange's label.
    if (status == kOk || status == ZV_STATUS_STOPPED) return status;
    return log(status, "KWU.G3_SWR");
}

uint8_t G3Protocol::firmwareVersion(uint8_t& version) {
    G3Arguments args = unused();
    args[0] = 0;
    G3Answer answer{};
    if (const uint8_t s = exchange(g3Request(kFirmwareVersion, args), answer, false)) return s;
    // The version is answer byte 1, not the data area.
    version = answer[1];
    return kOk;
}

uint8_t G3Protocol::closeSession() {
    G3Arguments args = unused();
    args[0] = 0xC8;
    args[1] = 0x43;
    // One write without retry; the read's result is ignored and a written close always returns ok.
    if (const uint8_t s = link_.write(g3Request(kCloseSession, args))) return log(s, "KWU.Write");
    G3Answer answer{};
    link_.read(answer.size(), answer);  // the reader's answer means nothing here
    return kOk;
}

uint8_t G3Protocol::writeInternalEeprom(uint8_t address, std::span<const uint8_t> data) {
    // Count minus one goes in argument 0, so one byte is sent as 0.
    require(!data.empty() && data.size() <= kG3MostDataBytes, "KWU.G3_WriteInternalEEPROM Count not in <1;8>.");
    G3Answer answer{};
    return exchange(g3Request(kWriteInternal, withData({static_cast<uint8_t>(data.size() - 1), 0, address}, data)),
                    answer, true);
}

uint8_t G3Protocol::readInternalEeprom(uint8_t address, std::span<uint8_t> data) {
    require(!data.empty() && data.size() <= kG3MostDataBytes, "KWU.G3_ReadInternalEEPROM Count not in <1;8>.");
    // Unlike other reads, unused arguments here are zero, not 55h.
    G3Arguments args{};
    args[0] = static_cast<uint8_t>(data.size() - 1);
    args[2] = address;
    G3Answer answer{};
    if (const uint8_t s = exchange(g3Request(kReadInternal, args), answer, false)) return s;
    // Answer byte 3 must repeat the address asked for.
    if (answer[3] != address) return log(ZV_STATUS_G3_ECHO, "KWU.G3_SWR");
    std::copy_n(answer.begin() + kDataAt, data.size(), data.begin());
    return kOk;
}

uint8_t G3Protocol::setClock(double dateTime) {
    std::array<uint8_t, kG3ClockSize> registers{};
    encodeG3Clock(dateTime, registers);
    G3Answer answer{};
    // The seven clock registers follow three 55h head bytes.
    return exchange(g3Request(kSetClock, withData({kUnused, kUnused, kUnused}, registers)), answer, true);
}

uint8_t G3Protocol::readClock(double& dateTime) {
    G3Arguments args{};
    args[1] = kUnused;
    args[2] = kUnused;
    args[10] = kUnused;
    G3Answer answer{};
    if (const uint8_t s = exchange(g3Request(kReadClock, args), answer, false)) return s;
    // Registers that are no valid date and time give 0.0 yet still return ok.
    dateTime = decodeG3Clock(std::span(answer).subspan(kDataAt, kG3ClockSize)).value_or(0.0);
    return kOk;
}

uint8_t G3Protocol::deleteAllData() {
    G3Arguments args = unused();
    args[0] = 0x01;
    std::fill_n(args.begin() + 3, 3, uint8_t{0});
    G3Answer answer{};
    const uint8_t status = exchange(g3Request(kDeleteAll, args), answer, true);
    if (status == kOk || status == ZV_STATUS_STOPPED) return status;
    // An answer that came late, wrong or not at all says nothing of what the
    // reader did: its count does. A late answer is let arrive and cleared
    // away first, and the count is asked twice, so that no answer of the
    // delete passes for it.
    pumpFor(runtime_, kLateAnswerMs);
    link_.purge();
    // Both reads must show an empty reader; the first failing skips the second, and the delete's
    // own status is returned.
    return readsEmpty() && readsEmpty() ? kOk : status;
}

bool G3Protocol::readsEmpty() {
    uint16_t value = 0;
    uint8_t bank = 0;
    return eventCount(value, bank) == kOk && value == 0 && bank == 0;
}

uint8_t G3Protocol::eventCount(uint16_t& value, uint8_t& bank) {
    G3Arguments args = unused();
    std::fill_n(args.begin() + 3, 3, uint8_t{0});
    G3Answer answer{};
    if (const uint8_t s = exchange(g3Request(kEventCount, args), answer, false)) return s;
    // Value from answer bytes 4..5, bank from byte 6.
    value = le16(answer, kDataAt);
    bank = answer[kDataAt + 2];
    return kOk;
}

uint8_t G3Protocol::writeEeprom(uint16_t address, std::span<const uint8_t> bytes) {
    // Writes stay within one 128-byte window: at 7Ch four bytes fit (124 + 4 = 128), five do not.
    require((address & 0x7F) + bytes.size() <= 128, "KWU.G3_WriteEEPROM Page would overflow.");
    require(!bytes.empty() && bytes.size() <= kG3MostDataBytes, "KWU.G3_WriteEEPROM Count not in <1;8>.");
    const auto high = static_cast<uint8_t>(address >> 8);
    const auto low = static_cast<uint8_t>(address);
    G3Answer answer{};
    // A failure is logged again here under "KWU.SWR" after exchange's own label.
    if (const uint8_t s = exchange(
            g3Request(kWriteEeprom, withData({static_cast<uint8_t>(bytes.size() - 1), high, low}, bytes)), answer, true))
        return log(s, "KWU.SWR");
    return kOk;
}

uint8_t G3Protocol::requestStream(uint8_t bank, uint32_t address, uint32_t pagesLeft, bool& linkLost) {
    G3Request request{};
    request[0] = kStreamCount;
    request[1] = kStream;
    request[2] = static_cast<uint8_t>(address >> 8);
    // Bit 0 of the low address byte carries the bank: address 4000h in bank 0 goes as 40h, 00h.
    request[3] = static_cast<uint8_t>((address & 0xFE) | bank);
    request[4] = static_cast<uint8_t>(pagesLeft % kPagesPerRequest);  // 256 pages go as 0
    // Only the write is retried; blocks are read by readBlock.
    return retry(runtime_, RetryRules{.budgetMs = kRequestBudgetMs, .label = "KWU.G3_ReadEEPROM"},
                 [&](RetryControl& control) -> uint8_t {
        if (linkLost) {
            if (const uint8_t s = lostReaderBack(control)) return s;
            linkLost = false;
        }
        if (const uint8_t s = link_.write(request)) return giveUpWithoutDevice(log(s, "KWU.Write"), control);
        return kOk;
    });
}

uint8_t G3Protocol::readBlock(uint8_t bank, uint32_t address, std::span<uint8_t, kG3PageSize> page, bool& linkLost) {
    std::array<uint8_t, kG3BlockSize> block{};
    int reads = 0;
    const uint8_t status = retry(runtime_, RetryRules{.budgetMs = kG3BudgetMs, .label = "KWU.Read"},
                                 [&](RetryControl& control) -> uint8_t {
        // The third failed read in one call ends the retry with that failure.
        const auto failed = [&](uint8_t code) { return ++reads < kBlockReads ? code : control.giveUp(code); };
        if (const uint8_t s = link_.read(block.size(), block)) return failed(log(s, "KWU.Read"));
        if (block[kBlockLinkAt] != 0) {
            // Set so that requestStream handshakes before asking again.
            linkLost = true;
            return failed(log(ZV_STATUS_G3_LOST, "KWU.Read"));
        }
        if (sum16(std::span(block).first(kBlockSumAt)) != le16(block, kBlockSumAt))
            return failed(log(ZV_STATUS_G3_SUM, "KWU.Read"));
        // Block bytes 0..1 echo the address with the bank in bit 0; both must match what was
        // asked.
        const uint32_t echoed = uint32_t{block[0]} << 8 | (block[1] & 0xFE);
        if (echoed != address || (block[1] & 1) != bank) return failed(log(ZV_STATUS_G3_ECHO, "KWU.Read"));
        std::copy_n(block.begin() + 2, kG3PageSize, page.begin());
        return kOk;
    });
    return status;
}

uint8_t G3Protocol::readEeprom(uint8_t bank, uint16_t start, uint8_t pages, std::span<uint8_t> destination,
                               const std::optional<G3StreamProgress>& progress, uint32_t& reached) {
    require(bank <= 1, "KWU.G3_ReadEEPROM Bank too high; <0;1> only.");
    // Pages 0 stands for 256: start 4000h with 0 pages ends at 8000h.
    const uint32_t pageCount = pages == 0 ? kPagesPerRequest : pages;
    const uint32_t end = start + pageCount * kG3PageSize;
    const size_t bankStart = bank * kG3BankSize;
    // The destination is indexed from the bank's start, so it must reach bankStart + end.
    require(destination.size() >= bankStart + end, "KWU.G3_ReadEEPROM Destination too small.");
    // reached only moves after a whole page passes, so a stop or failure reports the end of the
    // last good page.
    reached = start;
    pumpFor(runtime_, kStreamStartMs);
    bool outstanding = false;
    bool linkLost = false;
    int failedPasses = 0;
    uint32_t address = start;
    while (address < end) {
        if (runtime_.stopRequested()) return log(ZV_STATUS_STOPPED, "KWU.G3_ReadEEPROM");
        // With overall progress: before 4000h, address 6000h, start 4000h and total 10000h show
        // 100 × 6000h / 10000h = 37.5%.
        if (progress && progress->total > 0)
            runtime_.showProgress(100.0 * (progress->before + address - start) / progress->total);
        else
            runtime_.showProgress(100.0 * (address - start) / (pageCount * kG3PageSize));
        runtime_.pumpMessages();
        runtime_.clock().sleep(kPagePauseMs);
        if (!outstanding) {
            // A new stream asks for the pages left from here, e.g. 40h from address 7000h when end
            // is 8000h.
            if (const uint8_t s = requestStream(bank, address, (end - address) / kG3PageSize, linkLost)) return s;
            outstanding = true;
        }
        const auto page = destination.subspan(bankStart + address).first<kG3PageSize>();
        const uint8_t read = readBlock(bank, address, page, linkLost);
        if (read == ZV_STATUS_STOPPED) return read;
        if (read != kOk) {
            // Five failed passes in a row at one page end the read; any success resets the count.
            if (++failedPasses >= kMostFailedPasses) return log(read, "KWU.G3_ReadEEPROM");
            outstanding = false;  // the next pass asks again from here
            continue;
        }
        failedPasses = 0;
        address += kG3PageSize;
        reached = address;
    }
    return kOk;
}

}  // namespace zorvik
