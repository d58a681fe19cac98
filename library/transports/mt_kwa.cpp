#include "transports/mt_kwa.h"

#include <algorithm>
#include <array>

#include "foundation/crc.h"
#include "foundation/retry.h"
#include "foundation/status.h"

namespace zorvik {

namespace {

RetryRules rulesFor(uint32_t budgetMs, std::string_view label) {
    RetryRules rules;
    rules.budgetMs = budgetMs;
    rules.label = label;
    return rules;
}

// An internal answer of the transmit poll: the last byte is still going out.
constexpr uint8_t kStillSending = 1;
constexpr uint32_t kPollMs = 10;

// An answer that did not come in time is still owed: it is given another
// answer budget to begin arriving (the caller then lets the line go quiet).
void awaitOwedAnswer(Runtime& runtime, SerialPort& port, SerialStatus& status) {
    Clock& clock = runtime.clock();
    const Stopwatch owed(clock);
    while (owed.within(MTKWA::kAnswerBudgetMs)) {
        if (!port.clearError(status) || status.inQueue > 0) return;
        clock.sleep(kPollMs);
    }
}

}  // namespace

uint8_t MTKWA::open() {
    const char* kInit = "KWA.InitCommunication";
    if (!port_.open(downloader_.port)) return portFailure(164, kInit);
    SerialLineSettings settings;
    if (!port_.getSettings(settings)) return portFailure(163, kInit);
    settings.baud = kBaud;
    settings.dataBits = 8;
    settings.parity = 0;
    settings.stopBits = 0;
    if (!port_.setSettings(settings)) return portFailure(160, kInit);
    runtime_.clock().sleep(kSettleMs);
    if (const uint8_t off = powerOff()) return log(off, "KWA.PowerOFF");
    if (const uint8_t on = powerOn()) return log(on, "KWA.PowerON");
    return kOk;
}

uint8_t MTKWA::close() {
    // The port is released even when the adapter cannot be powered down, so
    // that it can be opened again.
    const uint8_t off = powerOff();
    const bool closed = port_.close();
    if (off != kOk) return log(off, "KWA.PowerOFF");
    if (!closed) return portFailure(176, "KWA.Close");
    return kOk;
}

uint8_t MTKWA::powerOff() {
    if (!port_.setModemLine(ModemLine::ClearRts)) return portFailure(161, "EscapeCommFunction(CLRRTS)");
    if (!port_.setModemLine(ModemLine::ClearDtr)) return portFailure(162, "EscapeCommFunction(CLRDTR)");
    pumpFor(runtime_, kPowerWaitMs);
    return kOk;
}

uint8_t MTKWA::powerOn() {
    if (!port_.setModemLine(ModemLine::SetRts)) return portFailure(165, "EscapeCommFunction(SETRTS)");
    if (!port_.setModemLine(ModemLine::SetDtr)) return portFailure(166, "EscapeCommFunction(SETDTR)");
    pumpFor(runtime_, kPowerWaitMs);
    return kOk;
}

uint8_t MTKWA::purge() {
    return retry(runtime_, rulesFor(kPortBudgetMs, "KWA.Purge"),
                 [&] { return port_.purge(true, true) ? kOk : log(178, "PurgeComm"); });
}

uint8_t MTKWA::write(std::span<const uint8_t> bytes) {
    return retry(runtime_, rulesFor(kPortBudgetMs, "KWA.Write"), [&](RetryControl& control) -> uint8_t {
        if (!port_.clearError(status_)) return log(169, "ClearCommError(Purge)");
        // Bytes left over from an earlier answer would be taken for the
        // answer to this request.
        if (status_.inQueue > 0) {
            if (const uint8_t purged = purge()) return log(purged, "KWA.Read(atFree)");
        }
        uint32_t written = 0;
        if (!port_.write(bytes.data(), static_cast<uint32_t>(bytes.size()), written))
            return control.giveUp(log(170, "WriteFile"));
        if (written < bytes.size()) return log(167, "WriteFile");
        const uint8_t sent = waitForTransmit();
        return sent == kStillSending ? kOk : sent;
    });
}

uint8_t MTKWA::waitForTransmit() {
    bool firstPoll = true;
    return retry(runtime_, rulesFor(kAnswerBudgetMs, "KWA.Write"), [&](RetryControl& control) -> uint8_t {
        const bool polled = port_.clearError(status_);
        const char* label = firstPoll ? "ClearCommError(WaitEnd)" : "ClearCommError(RepeatWaitEnd)";
        firstPoll = false;
        if (!polled) return control.giveUp(log(169, label));
        return status_.txImmediate ? kStillSending : kOk;
    });
}

uint8_t MTKWA::wait(uint32_t count) {
    return retry(runtime_, rulesFor(kAnswerBudgetMs, "KWA.Wait"), [&](RetryControl& control) -> uint8_t {
        if (!port_.clearError(status_)) return control.giveUp(log(169, "ClearCommError(Wait)"));
        return status_.inQueue >= count ? kOk : uint8_t{171};
    });
}

uint8_t MTKWA::read(std::span<uint8_t> response) {
    uint32_t taken = 0;
    return read(response, taken);
}

uint8_t MTKWA::read(std::span<uint8_t> response, uint32_t& taken) {
    taken = 0;
    return retry(runtime_, rulesFor(kPortBudgetMs, "KWA.Read"), [&](RetryControl& control) -> uint8_t {
        if (!port_.clearError(status_)) return control.giveUp(log(169, "ClearCommError(Read)"));
        if (status_.inQueue == 0) return 175;
        // Every queued byte is taken; what does not fit the response is
        // read and dropped, so that it cannot pass for the next answer.
        std::array<uint8_t, 256> chunk{};
        uint32_t done = 0;
        while (done < status_.inQueue) {
            const uint32_t want = std::min<uint32_t>(status_.inQueue - done, chunk.size());
            uint32_t got = 0;
            if (!port_.read(chunk.data(), want, got)) return control.giveUp(log(172, "ReadFile"));
            if (done < response.size())
                std::copy_n(chunk.begin(), std::min<size_t>(got, response.size() - done), response.begin() + done);
            done += got;
            taken = done;
            if (got < want) return control.giveUp(log(173, "ReadFile"));
        }
        return kOk;
    });
}

uint8_t MTKWA::exchange(std::span<const uint8_t> request, std::span<uint8_t> response, size_t responseLength) {
    if (const uint8_t written = write(request)) return log(written, "KWA.Write");
    const std::span<uint8_t> answer = response.first(std::min(responseLength, response.size()));
    const uint8_t waited = wait(static_cast<uint32_t>(responseLength));
    if (waited != kOk) {
        log(waited, "KWA.Wait");
        // A short answer is still read (an adapter that refuses a command
        // answers one byte); the wait's code is the result then. The rest
        // of a late answer may still be on its way: the line is let go
        // quiet, so that it never passes for the answer to a later request.
        uint32_t got = 0;
        if (!takeArrived(answer, got)) return log(172, "KWA.Read");
        if (got > 0 && response[0] != 0) {
            // A refusal, whole: nothing more is owed.
            settle();
            return log(174, "KWA.Status");
        }
        awaitOwedAnswer(runtime_, port_, status_);
        settle();
        return waited;
    }
    uint32_t taken = 0;
    if (const uint8_t got = read(answer, taken)) return log(got, "KWA.Read");
    // More bytes than the answer has: some came late from an earlier
    // request, and which of them belong to this one cannot be told.
    if (taken > responseLength) {
        settle();
        return log(ZV_STATUS_WRONG_ADDRESS, "KWA.Read(more than the answer)");
    }
    if (response[0] != 0) return log(174, "KWA.Status");
    return kOk;
}

uint8_t MTKWA::command(std::span<const uint8_t> request) {
    if (const uint8_t written = write(request)) return log(written, "KWA.Write");
    if (const uint8_t waited = wait(1)) {
        awaitOwedAnswer(runtime_, port_, status_);
        settle();
        return log(waited, "KWA.Wait");
    }
    std::array<uint8_t, 1> ack{0xFF};
    uint32_t taken = 0;
    if (const uint8_t got = read(ack, taken)) return log(got, "KWA.Read");
    if (taken > ack.size()) {
        settle();
        return log(ZV_STATUS_WRONG_ADDRESS, "KWA.Read(more than the answer)");
    }
    if (ack[0] != 0) return log(174, "KWA.Status");
    return kOk;
}

bool MTKWA::takeArrived(std::span<uint8_t> response, uint32_t& got) {
    got = 0;
    if (!port_.clearError(status_)) return false;
    std::array<uint8_t, 256> chunk{};
    while (got < status_.inQueue) {
        const uint32_t want = std::min<uint32_t>(status_.inQueue - got, chunk.size());
        uint32_t taken = 0;
        if (!port_.read(chunk.data(), want, taken)) return false;
        if (got < response.size())
            std::copy_n(chunk.begin(), std::min<size_t>(taken, response.size() - got), response.begin() + got);
        got += taken;
        if (taken < want) break;
    }
    return true;
}

void MTKWA::settle() {
    Clock& clock = runtime_.clock();
    const Stopwatch bound(clock);
    Stopwatch quiet(clock);
    while (bound.within(kSettleBoundMs)) {
        uint32_t got = 0;
        if (!takeArrived({}, got)) break;
        if (got > 0) {
            quiet.restart();
        } else if (!quiet.within(kQuietMs)) {
            return;
        }
        clock.sleep(kPollMs);
    }
    port_.purge(true, false);
}

uint8_t MTKWA::codeCommand(std::span<const uint8_t, 8> frame) { return command(frame); }

uint8_t MTKWA::clearRts() {
    return port_.setModemLine(ModemLine::ClearRts) ? kOk : log(161, "EscapeCommFunction(CLRRTS)");
}

uint8_t MTKWA::readDsr(bool& dsrOnly) {
    uint32_t lines = 0;
    if (!port_.modemStatus(lines)) return log(179, "GetCommModemStatus");
    dsrOnly = lines == kModemDsr;
    return kOk;
}

uint8_t MTKWA::identifyAdapter() {
    const std::array<uint8_t, 2> request{0x01, 0xF0};
    std::array<uint8_t, 5> response{};
    if (const uint8_t status = exchange(request, response, response.size())) return log(status, "KWA_SWR");
    ID8 id{{0x00, 0x00, 0x00, response[1], response[2], response[3], response[4], 0x00}};
    id.bytes[7] = crc8OfId(id);
    downloader_.id = id;
    return kOk;
}

}  // namespace zorvik
