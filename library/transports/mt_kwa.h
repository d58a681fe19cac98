// The serial adapters (models 1 and 5): a serial port at 57 600 baud 8N1,
// the adapter powered from the RTS and DTR lines, request/response frames of
// the shared command language.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "devices/mt_downloader.h"
#include "foundation/runtime.h"
#include "platform/serial_port.h"
#include "transports/adapter_link.h"
#include "transports/transport.h"

namespace zorvik {

class MTKWA final : public Transport, public AdapterLink {
public:
    static constexpr uint32_t kBaud = 57600;
    static constexpr uint32_t kPowerWaitMs = 2000;
    static constexpr uint32_t kSettleMs = 200;
    static constexpr uint32_t kPortBudgetMs = 3000;
    static constexpr uint32_t kAnswerBudgetMs = 1000;
    // After an answer that did not come in time or did not belong to its
    // request: the line counts as quiet when nothing arrived for this long,
    // and the wait for it never takes longer than the bound.
    static constexpr uint32_t kQuietMs = 100;
    static constexpr uint32_t kSettleBoundMs = 2000;

    MTKWA(Runtime& runtime, SerialPort& port, MTDownloader& downloader)
        : runtime_(runtime), port_(port), downloader_(downloader) {}

    uint8_t open() override;
    uint8_t close() override;
    bool closeAfterFailedOpen() const override { return true; }

    uint8_t powerOff();
    uint8_t powerOn();
    uint8_t purge();
    uint8_t write(std::span<const uint8_t> bytes);
    // Waits until count bytes are queued: 171 when they do not come.
    uint8_t wait(uint32_t count);
    // Takes every queued byte (at most response.size() of them).
    uint8_t read(std::span<uint8_t> response);
    // The same, telling how many bytes were queued and taken in all.
    uint8_t read(std::span<uint8_t> response, uint32_t& taken);

    uint8_t exchange(std::span<const uint8_t> request, std::span<uint8_t> response,
                     size_t responseLength) override;
    uint8_t command(std::span<const uint8_t> request) override;
    uint8_t codeCommand(std::span<const uint8_t, 8> frame) override;
    uint8_t clearRts() override;
    void settle() override;
    // True in dsrOnly when DSR is the only active modem line.
    uint8_t readDsr(bool& dsrOnly);

    // Reads the adapter's identity into the downloader identifier.
    uint8_t identifyAdapter();

private:
    uint8_t log(uint8_t code, std::string_view label) { return runtime_.log().log(code, label); }
    // A failed port call, logged with the port's reason for it.
    uint8_t portFailure(uint8_t code, std::string_view label) {
        return log(code, labelWithReason(label, port_.lastError()));
    }
    uint8_t waitForTransmit();
    // Reads what has arrived, without waiting: the first bytes into
    // response; how many arrived in all goes to `got`.
    bool takeArrived(std::span<uint8_t> response, uint32_t& got);

    Runtime& runtime_;
    SerialPort& port_;
    MTDownloader& downloader_;
    SerialStatus status_;
};

}  // namespace zorvik
