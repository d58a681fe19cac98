// What the adapter transport tests share: both simulated adapters (serial
// and USB) on one 1-Wire bus on virtual time, and the library's adapter
// objects wired to them. The model code selects which adapter the command
// language goes through; only that one is ever opened.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/kwa_adapter.h"
#include "adapters/kwu_adapter.h"
#include "devices/mt_downloader.h"
#include "foundation/runtime.h"
#include "library/support/host_callbacks.h"
#include "onewire/device.h"
#include "simulator/adapters/adapter_test_support.h"
#include "transports/mt_kwa.h"
#include "transports/mt_kwau.h"
#include "transports/mt_kwu.h"

namespace zorvik::test {

using kwsim::testing::Bytes;

inline constexpr const char* kRigPort = "COM3";
inline constexpr const char* kRigUsbDescription = "VARNO adapter KWD";

// A ROM (wire order) in the library's stored order, written out by hand:
// family, serial most significant byte first, CRC.
inline ID8 storedOrder(const kwsim::Rom& rom) {
    return ID8{{rom[0], rom[6], rom[5], rom[4], rom[3], rom[2], rom[1], rom[7]}};
}

inline Bytes bytesOf(const ID8& id) { return Bytes(id.bytes, id.bytes + 8); }

// The bridge driver as the library calls it, each call noted with its
// arguments before it goes on to the simulated adapter: the order of the
// calls is what some USB behaviour is about (power off before the handle is
// released, the queues purged after a refused answer).
class RecordingFtdi final : public FtdiDriver {
public:
    explicit RecordingFtdi(FtdiDriver& device) : device_(device) {}

    std::vector<std::string> calls;

    FtStatus deviceCount(uint32_t& count) override { return note("deviceCount", device_.deviceCount(count)); }
    FtStatus openEx(const std::string& name, FtOpenBy by, FtHandle& handle) override {
        const char* kind = by == FtOpenBy::Description ? "description " : "serial ";
        return note("openEx " + std::string(kind) + name, device_.openEx(name, by, handle));
    }
    FtStatus setDivisor(FtHandle h, uint16_t divisor) override {
        return note("setDivisor " + std::to_string(divisor), device_.setDivisor(h, divisor));
    }
    FtStatus setDataCharacteristics(FtHandle h, uint8_t bits, uint8_t stop, uint8_t parity) override {
        return note("setDataCharacteristics", device_.setDataCharacteristics(h, bits, stop, parity));
    }
    FtStatus setTimeouts(FtHandle h, uint32_t readMs, uint32_t writeMs) override {
        return note("setTimeouts", device_.setTimeouts(h, readMs, writeMs));
    }
    FtStatus setRts(FtHandle h) override { return note("setRts", device_.setRts(h)); }
    FtStatus clrRts(FtHandle h) override { return note("clrRts", device_.clrRts(h)); }
    FtStatus setDtr(FtHandle h) override { return note("setDtr", device_.setDtr(h)); }
    FtStatus clrDtr(FtHandle h) override { return note("clrDtr", device_.clrDtr(h)); }
    FtStatus purge(FtHandle h, uint32_t mask) override {
        return note("purge " + std::to_string(mask), device_.purge(h, mask));
    }
    FtStatus write(FtHandle h, const uint8_t* data, uint32_t count, uint32_t& written) override {
        return note("write", device_.write(h, data, count, written));
    }
    FtStatus read(FtHandle h, uint8_t* data, uint32_t count, uint32_t& got) override {
        return note("read", device_.read(h, data, count, got));
    }
    FtStatus close(FtHandle h) override { return note("close", device_.close(h)); }

    // The calls noted since the mark.
    size_t mark() const { return calls.size(); }
    std::vector<std::string> since(size_t mark) const {
        return std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(mark), calls.end());
    }

private:
    FtStatus note(std::string call, FtStatus status) {
        calls.push_back(std::move(call));
        return status;
    }

    FtdiDriver& device_;
};

struct RigOptions {
    uint8_t model = ZV_MODEL_KWA;
    // The shared command language, on whichever adapter the model selects.
    kwsim::FirmwareConfig firmware{};
    // The USB adapter's own settings; its shared firmware is `firmware`.
    kwsim::KwuConfig usb = usbNamed(kRigUsbDescription);

    static kwsim::KwuConfig usbNamed(const char* description) {
        kwsim::KwuConfig config;
        config.description = description;
        return config;
    }
};

class TransportRig {
public:
    explicit TransportRig(RigOptions options = {})
        : serial(time, bus, serialConfig(options)), usb(time, bus, usbConfig(options)) {
        downloader.model = options.model;
        downloader.port = kRigPort;
        HostCallbacks::reset();
        runtime.setApplicationPM(&HostCallbacks::pump);
        HostCallbacks::pumpCalls = 0;
    }
    ~TransportRig() { HostCallbacks::reset(); }
    TransportRig(const TransportRig&) = delete;
    TransportRig& operator=(const TransportRig&) = delete;

    bool onUsb() const { return downloader.model == ZV_MODEL_KWD; }
    // Opens the link of the selected adapter.
    uint8_t open() { return onUsb() ? kwu.open() : kwa.open(); }
    uint8_t close() { return onUsb() ? kwu.close() : kwa.close(); }
    // The firmware of the selected adapter.
    kwsim::AdapterFirmware& firmware() {
        return onUsb() ? static_cast<kwsim::AdapterFirmware&>(usb.firmware()) : serial.firmware();
    }
    std::vector<Bytes> requests() { return firmware().frameLog().requests(); }
    // Frames either adapter took: none when nothing reached an adapter.
    size_t framesOnEitherAdapter() {
        return serial.firmware().frameLog().entries().size() + usb.firmware().frameLog().entries().size();
    }

    // Whether a failure "label: code" was logged.
    bool logged(uint8_t code, std::string_view label) {
        const std::string line = std::string(label) + ": " + std::to_string(code) + " ";
        return runtime.log().full().find(line) != std::string::npos;
    }
    uint64_t elapsedMs() const { return clock.elapsedMs(); }

    VirtualClock clock;
    kwsim::SimTime time{clock};
    kwsim::Bus bus{time};
    kwsim::KwaAdapter serial;
    kwsim::KwuAdapter usb;
    RecordingFtdi ftdi{usb};
    Runtime runtime{clock};
    MTDownloader downloader;
    rChip chip{};
    MTKWA kwa{runtime, serial, downloader};
    MTKWU kwu{runtime, ftdi, downloader, chip};
    MTKWAU kwau{runtime, downloader, kwa, kwu, chip};
    MTKWAU_ZRB zrb{runtime, downloader, kwa, kwu, chip};

private:
    static kwsim::KwaConfig serialConfig(const RigOptions& options) {
        kwsim::KwaConfig config;
        config.portName = kRigPort;
        config.firmware = options.firmware;
        return config;
    }
    static kwsim::KwuConfig usbConfig(const RigOptions& options) {
        kwsim::KwuConfig config = options.usb;
        config.firmware.shared = options.firmware;
        return config;
    }
};

}  // namespace zorvik::test
