// The USB adapter: the bridge driver's view of one simulated bridge device
// (found by its description or serial number) with the adapter's firmware
// behind it. The adapter reads bytes only at divisor 6 (500 000 baud) and
// 8N1; RTS and DTR power it and it boots for a moment before it takes a
// byte. A read waits, in simulated time, up to the read timeout for the
// bytes asked for and gives what has arrived.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "adapters/adapter_wire.h"
#include "adapters/kwu_firmware.h"
#include "platform/ftdi.h"
#include "platform/usb_ids.h"

namespace kwsim {

struct KwuConfig {
    bool attached = true;  // false: the driver finds no device at all
    std::string description = "KWU adapter";
    std::string serialNumber = "KWU00001";
    // The bridge's vendor and product id: the driver finds the device only
    // when it searches for this id (the stock FTDI ids and the host's own).
    zorvik::UsbId usbId{0x0403, 0x6001};
    uint32_t bootMicros = 500;
    KwuFirmwareConfig firmware;
};

class KwuAdapter final : public zorvik::FtdiDriver {
public:
    static constexpr uint16_t kDivisor = 6;  // 3 MHz / 6 = 500 000 baud
    static constexpr uint32_t kBaud = 500000;
    static constexpr uint64_t kCallMicros = 20;
    // Until the host sets its own, reads wait as long as the bridge
    // library's default transfer timeout.
    static constexpr uint32_t kDefaultReadTimeoutMs = 5000;

    KwuAdapter(SimTime& time, Bus& bus, KwuConfig config);

    zorvik::FtStatus deviceCount(uint32_t& count) override;
    zorvik::FtStatus openEx(const std::string& name, zorvik::FtOpenBy by, zorvik::FtHandle& handle) override;
    zorvik::FtStatus setDivisor(zorvik::FtHandle handle, uint16_t divisor) override;
    zorvik::FtStatus setDataCharacteristics(zorvik::FtHandle handle, uint8_t wordLength, uint8_t stopBits,
                                            uint8_t parity) override;
    zorvik::FtStatus setTimeouts(zorvik::FtHandle handle, uint32_t readMs, uint32_t writeMs) override;
    zorvik::FtStatus setRts(zorvik::FtHandle handle) override { return setLine(handle, rts_, true); }
    zorvik::FtStatus clrRts(zorvik::FtHandle handle) override { return setLine(handle, rts_, false); }
    zorvik::FtStatus setDtr(zorvik::FtHandle handle) override { return setLine(handle, dtr_, true); }
    zorvik::FtStatus clrDtr(zorvik::FtHandle handle) override { return setLine(handle, dtr_, false); }
    zorvik::FtStatus purge(zorvik::FtHandle handle, uint32_t mask) override;
    zorvik::FtStatus write(zorvik::FtHandle handle, const uint8_t* data, uint32_t count, uint32_t& written) override;
    zorvik::FtStatus read(zorvik::FtHandle handle, uint8_t* data, uint32_t count, uint32_t& got) override;
    zorvik::FtStatus close(zorvik::FtHandle handle) override;

    // The ids searched besides the stock ones. Until this is called, the
    // driver takes them from ZORVIK_USB_IDS at each search, as the real
    // one does.
    void searchAlso(std::span<const zorvik::UsbId> ids) { searched_ = zorvik::searchedUsbIds(ids); }
    const KwuConfig& config() const { return config_; }

    bool powered() const { return wire_.powered(); }
    KwuFirmware& firmware() { return firmware_; }
    uint32_t readTimeoutMs() const { return readTimeoutMs_; }

private:
    // Every call: its cost, then whether handle is the open device's.
    zorvik::FtStatus call(zorvik::FtHandle handle);
    zorvik::FtStatus setLine(zorvik::FtHandle handle, bool& line, bool on);
    void applyLine();
    // Attached, and carrying an id the driver searches for.
    bool found() const;

    KwuConfig config_;
    std::optional<std::vector<zorvik::UsbId>> searched_;
    KwuFirmware firmware_;
    AdapterWire wire_;
    zorvik::FtHandle handle_ = 0;      // 0: not open
    zorvik::FtHandle lastHandle_ = 0;  // each open hands out a new one
    uint16_t divisor_ = 0;
    bool divisorSet_ = false;
    uint8_t wordLength_ = 8;
    uint8_t stopBits_ = 0;
    uint8_t parity_ = 0;
    uint32_t readTimeoutMs_ = kDefaultReadTimeoutMs;
    bool rts_ = false;
    bool dtr_ = false;
    uint32_t writes_ = 0;  // write calls so far, for the fault plan
};

}  // namespace kwsim
