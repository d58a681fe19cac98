// The DS2480B serial 1-Wire line driver (in DS9097U-style adapters). It
// listens at 9600 baud after a power-up or a break and takes the first
// byte, a reset command, only to calibrate its timing. In command mode bytes
// with bit 7 set are bus commands (reset, single bit, search accelerator,
// pulse) and bytes with bit 7 clear read or write its configuration; 0xE1
// switches to data mode, where every byte is touched on the bus and answered
// with the byte the line carried. 0xE3 switches back, so a data byte 0xE3
// goes twice. The bus runs at standard speed; the line stays at 9600 baud.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/serial_exchange.h"
#include "platform/serial_onewire_master.h"

namespace zorvik {

class Ds2480bMaster final : public SerialOneWireMaster {
public:
    static constexpr uint32_t kBaud = 9600;
    // How long an answer may take: the line's bytes, the bus and a USB
    // bridge's latency.
    static constexpr uint32_t kAnswerMs = 50;

    explicit Ds2480bMaster(SerialExchange& line) : line_(line) {}

    // Master reset by a break, calibration, then two commands whose answers
    // only a DS2480B gives; true when they came.
    bool detect();
    // Whether the last reset answer reported the 12 V programming supply.
    bool offersProgrammingVoltage() const { return vpp_; }

    std::string_view kind() const override { return "DS2480B"; }
    int16_t reset() override;
    int16_t touchByte(uint8_t byte) override;
    bool programPulse() override;
    SearchPass searchPass(const OneWireRom& path) override;

private:
    using Packet = std::vector<uint8_t>;

    void toCommandMode(Packet& packet);
    void toDataMode(Packet& packet);
    // A data byte, with 0xE3 doubled.
    static void appendData(Packet& packet, uint8_t byte);
    // Sends the packet and takes answer.size() bytes. A master that does
    // not answer in time is out of step: the next call detects it again.
    bool exchange(const Packet& packet, std::span<uint8_t> answer);
    // Brings a master that fell out of step back by detecting it again.
    bool inStep();
    int16_t resetAnswer(uint8_t answer);

    SerialExchange& line_;
    bool dataMode_ = false;
    bool vpp_ = false;
    bool lost_ = false;
};

}  // namespace zorvik
