// The serial adapter on its port: the port as the host sees it (open by
// name, line settings, RTS and DTR, queues, modem status) with the adapter's
// firmware on the far end. The adapter reads bytes only at 57 600 baud 8N1;
// it is powered by RTS and DTR and boots before it takes a byte. Modem
// status: DSR and CTS while it runs, DSR alone in program mode, nothing
// while it is off.
#pragma once

#include <cstdint>
#include <string>

#include "adapters/adapter_wire.h"
#include "adapters/command_language.h"
#include "platform/serial_port.h"

namespace kwsim {

struct KwaConfig {
    std::string portName = "COM1";  // the only name open() accepts
    uint32_t bootMs = 100;
    FirmwareConfig firmware;
};

class KwaAdapter final : public zorvik::SerialPort {
public:
    static constexpr uint32_t kBaud = 57600;
    // What any call on the port costs, so that a host polling the port
    // moves time on.
    static constexpr uint64_t kCallMicros = 20;

    KwaAdapter(SimTime& time, Bus& bus, KwaConfig config);

    bool open(const std::string& name) override;
    bool getSettings(zorvik::SerialLineSettings& settings) override;
    bool setSettings(const zorvik::SerialLineSettings& settings) override;
    bool setModemLine(zorvik::ModemLine line) override;
    bool clearError(zorvik::SerialStatus& status) override;
    bool purge(bool receive, bool transmit) override;
    bool write(const uint8_t* data, uint32_t count, uint32_t& written) override;
    bool read(uint8_t* data, uint32_t count, uint32_t& got) override;
    bool modemStatus(uint32_t& lines) override;
    bool close() override;
    bool isOpen() const override { return open_; }

    bool powered() const { return wire_.powered(); }
    AdapterFirmware& firmware() { return firmware_; }
    const zorvik::SerialLineSettings& settings() const { return settings_; }

private:
    // Every call: its cost, then whether the port is open.
    bool call();
    void applyLines();
    void applySettings(const zorvik::SerialLineSettings& settings);

    KwaConfig config_;
    AdapterFirmware firmware_;
    AdapterWire wire_;
    bool open_ = false;
    bool rts_ = false;
    bool dtr_ = false;
    zorvik::SerialLineSettings settings_;
};

}  // namespace kwsim
