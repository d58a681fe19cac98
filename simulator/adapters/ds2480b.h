// The DS2480B serial 1-Wire line driver on the simulated bus. After power-up
// or a break it waits at 9600 baud for its timing byte (a reset command,
// 0xC1), which it takes only to calibrate and does not carry out; bytes at
// any other rate are not understood and are lost. Then it runs in command
// mode:
//
//   1fff sspp  bus commands (bit 0 set): fff = 00b single bit (bit 4 the
//              bit; answer: the command with bits 1-0 = the line twice),
//              01b search accelerator on (bit 4 = 1) or off, no answer,
//              10b reset (answer 11 v ccc ss: v = 12 V programming supply,
//              ccc = chip id 011, ss = 01 presence, 11 none), 11b pulse
//              (bit 4 = 1: 12 V programming pulse, only where the supply
//              is there; answer: the command with bits 1-0 clear)
//   0ppp vvv1  configuration: ppp = 0 reads parameter vvv (answer: its value
//              code in bits 3-1), else writes value vvv to parameter ppp
//              (answer: the command with bit 0 clear)
//   E1         data mode
//
// In data mode each byte is touched on the bus and answered with the line's
// byte; with the search accelerator on, each byte carries the preferred path
// of four ROM bits (bits 1, 3, 5, 7) and is answered with the path taken and
// the discrepancy flags (bits 0, 2, 4, 6). 0xE3 returns to command mode
// unless a second 0xE3 follows, which is one data byte 0xE3.
#pragma once

#include <array>
#include <cstdint>

#include "adapters/serial_master_port.h"
#include "onewire/bus.h"

namespace kwsim {

struct Ds2480bConfig {
    // The adapter has the 12 V programming supply (EPROM chips).
    bool programmingVoltage = false;
};

class Ds2480b final : public SerialMaster {
public:
    static constexpr uint32_t kBaud = 9600;
    static constexpr uint8_t kChipId = 0x0C;  // bits 4-2 of the reset answer

    Ds2480b(Bus& bus, Ds2480bConfig config) : bus_(bus), config_(config) {}

    void hostByte(uint8_t byte, const zorvik::SerialLineSettings& settings, HostLine& line) override;
    void hostBreak(HostLine& line) override;

    bool calibrated() const { return calibrated_; }
    bool dataMode() const { return dataMode_; }

private:
    void command(uint8_t byte, HostLine& line);
    void busCommand(uint8_t byte, HostLine& line);
    void configuration(uint8_t byte, HostLine& line);
    void data(uint8_t byte, HostLine& line);
    // Four ROM bits of a search pass.
    uint8_t searchBits(uint8_t path);
    void answer(uint8_t byte, HostLine& line) { line.send(byte, kBaud); }

    Bus& bus_;
    Ds2480bConfig config_;
    bool calibrated_ = false;
    bool dataMode_ = false;
    bool escapePending_ = false;
    bool searchAccelerator_ = false;
    // Value codes of the configuration parameters 1..7 (index 0 unused).
    std::array<uint8_t, 8> parameters_{};
};

}  // namespace kwsim
