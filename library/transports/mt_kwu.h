// The USB adapter (model 7): a USB bridge at 500 000 baud 8N1 with the
// adapter's firmware behind it, powered from RTS and DTR. Frames of the
// shared command language plus the adapter's own commands: its identity,
// what is attached (a chip or a reader), and DS1996 pages streamed in pairs.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "devices/mt_downloader.h"
#include "foundation/runtime.h"
#include "platform/ftdi.h"
#include "transports/adapter_link.h"
#include "transports/transport.h"
#include "zorvik.h"

namespace zorvik {

class MTKWU final : public Transport, public AdapterLink {
public:
    static constexpr uint16_t kDivisor = 6;  // 3 MHz / 6 = 500 000 baud
    static constexpr uint32_t kReadTimeoutMs = 600;
    static constexpr uint32_t kWriteTimeoutMs = 1400;
    static constexpr uint32_t kPowerOffMs = 100;
    static constexpr size_t kPagePairAnswer = 70;
    static constexpr size_t kDevelopResponseSize = 81;
    // After an answer that did not come in time: the line counts as quiet
    // when nothing arrived for this long; the wait never takes longer than
    // the bound.
    static constexpr uint32_t kQuietMs = 100;
    static constexpr uint32_t kSettleBoundMs = 2000;

    // Device descriptions tried in order, then the serial numbers of the
    // individual adapters that were shipped without a description.
    static const std::array<const char*, 5> kDescriptions;
    static const std::array<const char*, 3> kSerialNumbers;

    MTKWU(Runtime& runtime, FtdiDriver& driver, MTDownloader& downloader, rChip& chip)
        : runtime_(runtime), driver_(driver), downloader_(downloader), chip_(chip) {}

    uint8_t open() override;
    uint8_t close() override;
    bool closeAfterFailedOpen() const override { return true; }
    bool hasDevice() const { return handle_ != 0; }

    uint8_t powerOff();
    uint8_t powerOn();
    void purge();
    uint8_t write(std::span<const uint8_t> bytes);
    uint8_t read(size_t count, std::span<uint8_t> destination);

    uint8_t exchange(std::span<const uint8_t> request, std::span<uint8_t> response,
                     size_t responseLength) override;
    uint8_t command(std::span<const uint8_t> request) override;
    uint8_t codeCommand(std::span<const uint8_t, 8> frame) override;
    uint8_t clearRts() override;
    void settle() override;
    // A question (count byte 1) whose one-byte answer is itself the news:
    // what is attached, a reader's generation. It is asked as any exchange
    // is, but a nonzero answer is no refusal and is not logged. 0 with the
    // answer, or the status of a write or read that failed.
    uint8_t askByte(uint8_t question, uint8_t& answer);

    // Reads the adapter's identity into the downloader identifier.
    uint8_t identifyAdapter();
    // Finds what is attached: a chip (its ID8 into the chip record) or a
    // reader (purpose 10, Sensor, its generation in Hardware); a G3 reader's
    // status block fills the rest of the record.
    uint8_t findChip();
    // Streams DS1996 pages two at a time from page `position`; a first call
    // starts the stream for `pairs` pairs, later calls take the next pair.
    uint8_t readPagePair(uint16_t position, bool firstCall, uint8_t pairs, std::span<uint8_t, 32> first,
                         std::span<uint8_t, 32> second);
    // A raw exchange for talking to the adapter directly: with
    // requestLastIndex >= 0 sends request[0..requestLastIndex] and reads
    // responseLength bytes; with a negative index only reads.
    uint8_t develop(std::span<const uint8_t> request, int32_t requestLastIndex, uint8_t responseLength,
                    std::span<uint8_t> response);

    // Number of attached bridge devices, or the driver's status.
    uint8_t deviceCount(uint32_t& count);

private:
    uint8_t log(uint8_t code, std::string_view label) { return runtime_.log().log(code, label); }
    // A failed driver call, logged with the driver's reason for it.
    uint8_t driverStatus(FtStatus status, std::string_view label);
    uint8_t driverStatus(FtStatus status, std::string_view label, std::string_view reason);
    uint8_t openDevice();
    // Write, read and status check of an exchange, for any request.
    // Bytes that arrived before the request is written belong to no answer
    // of it and are dropped first. A short answer lets the line go quiet
    // (settle) unless the request starts a stream, whose caller drains it.
    // `statusFirst` says the answer's first byte is the adapter's status.
    uint8_t transfer(std::span<const uint8_t> request, std::span<uint8_t> response, size_t responseLength,
                     bool settleWhenShort = true, bool statusFirst = true);

    Runtime& runtime_;
    FtdiDriver& driver_;
    MTDownloader& downloader_;
    rChip& chip_;
    FtHandle handle_ = 0;
};

}  // namespace zorvik
