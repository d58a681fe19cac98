#include "platform/libftdi_driver.h"

#include <ftdi.h>
#include <libusb.h>

#include "platform/ftdi_bridges.h"
#include "platform/usb_ids.h"

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

namespace zorvik {
namespace {

constexpr uint32_t kBridgeBaseClock = 3'000'000;  // 48 MHz / 16
constexpr FtHandle kOpenHandle = 1;
// A freshly opened device starts with libftdi's own transfer timeout, also
// when an earlier device on the same context had other timeouts set.
constexpr uint32_t kDefaultTimeoutMs = 5000;
// Pause between polls that brought nothing. An empty poll already takes up to
// the chip's latency timer, so this only keeps a fast-answering bus from
// being hammered.
constexpr uint32_t kEmptyPollPauseMs = 1;

// libftdi's calls take int sizes and timeouts.
int toInt(uint32_t value) {
    return static_cast<int>(std::min<uint32_t>(value, INT_MAX));
}

// libftdi's error code for a device that libusb could not open.
constexpr int kUsbOpenFailed = -4;

// libftdi says only "libusb_open() failed"; libusb's own reason (no access
// rights to the device node, device gone, out of memory) is what tells the
// user what to do. The device is opened once more to ask it.
std::string usbOpenReason(libusb_device* device) {
    libusb_device_handle* handle = nullptr;
    const int result = libusb_open(device, &handle);
    if (result == 0) {
        libusb_close(handle);
        return {};
    }
    return libusb_strerror(result);
}

}  // namespace

uint32_t ftdiBaudFromDivisor(uint16_t divisor) {
    return divisor < 2 ? 0 : kBridgeBaseClock / divisor;
}

LibFtdiDriver::~LibFtdiDriver() {
    if (open_) ftdi_usb_close(context_);
    ftdi_free(context_);
}

FtStatus LibFtdiDriver::fail(FtStatus status, std::string text) {
    lastError_ = std::move(text);
    return status;
}

FtStatus LibFtdiDriver::libraryFailure(FtStatus status, std::string_view call, std::string_view usbReason) {
    const char* detail = context_ != nullptr ? ftdi_get_error_string(context_) : nullptr;
    std::string text = std::string(call) + ": " + (detail != nullptr ? detail : "failed");
    if (!usbReason.empty()) text.append(": ").append(usbReason);
    return fail(status, std::move(text));
}

// The context (and with it libusb) is set up on first use and kept, so the
// device count and an open device share it.
FtStatus LibFtdiDriver::ensureContext() {
    if (context_ != nullptr) return kFtOk;
    context_ = ftdi_new();
    // ftdi_new fails when libusb cannot start (no USB subsystem) or, far
    // less likely, on allocation; both leave the bus out of reach.
    if (context_ == nullptr) return fail(kFtIoError, "ftdi_new: USB could not be initialised");
    return kFtOk;
}

FtStatus LibFtdiDriver::checkHandle(FtHandle handle) {
    if (!open_ || handle != kOpenHandle) return fail(kFtInvalidHandle, "no open device under this handle");
    return kFtOk;
}

FtStatus LibFtdiDriver::deviceCount(uint32_t& count) {
    count = 0;
    if (const FtStatus status = ensureContext(); status != kFtOk) return status;
    BridgeList devices;
    const int found = devices.find(context_, searchedUsbIdsFromEnvironment());
    if (found < 0) return libraryFailure(kFtIoError, "ftdi_usb_find_all");
    count = static_cast<uint32_t>(found);
    return kFtOk;
}

FtStatus LibFtdiDriver::openEx(const std::string& name, FtOpenBy by, FtHandle& handle) {
    handle = 0;
    if (by != FtOpenBy::Description && by != FtOpenBy::SerialNumber) {
        return fail(kFtInvalidParameter, "openEx: open by description or serial number only");
    }
    if (open_) return fail(kFtDeviceNotOpened, "openEx: a device is open already");
    if (const FtStatus status = ensureContext(); status != kFtOk) return status;
    BridgeList devices;
    if (devices.find(context_, searchedUsbIdsFromEnvironment()) < 0) return libraryFailure(kFtIoError, "ftdi_usb_find_all");

    bool unreadable = false;
    for (const auto& found : devices.devices()) {
        libusb_device* const device = found.first;
        // USB string descriptors hold at most 126 characters.
        std::array<char, 256> text{};
        const bool byDescription = by == FtOpenBy::Description;
        // Opens and closes the device itself, just to read the one string.
        const int read = ftdi_usb_get_strings(context_, device, nullptr, 0,
                                              byDescription ? text.data() : nullptr, toInt(text.size()),
                                              byDescription ? nullptr : text.data(), toInt(text.size()));
        if (read < 0) {
            // Noted for the diagnosis; the search goes on.
            unreadable = true;
            libraryFailure(kFtDeviceNotOpened, "ftdi_usb_get_strings",
                           read == kUsbOpenFailed ? usbOpenReason(device) : std::string());
            continue;
        }
        if (name != text.data()) continue;
        if (const int opened = ftdi_usb_open_dev(context_, device); opened < 0) {
            const FtStatus status =
                libraryFailure(kFtDeviceNotOpened, "ftdi_usb_open_dev",
                               opened == kUsbOpenFailed ? usbOpenReason(device) : std::string());
            // Some of its failures leave the USB handle open on the context,
            // where the next search would use it for a different device.
            ftdi_usb_close(context_);
            return status;
        }
        open_ = true;
        context_->usb_read_timeout = context_->usb_write_timeout = toInt(kDefaultTimeoutMs);
        readTimeoutMs_ = kDefaultTimeoutMs;
        handle = kOpenHandle;
        lastError_.clear();
        return kFtOk;
    }
    // A device whose strings could not be read may be the one asked for:
    // say that it could not be opened rather than that it is absent. The
    // last error keeps libftdi's reason.
    if (unreadable) return kFtDeviceNotOpened;
    return fail(kFtDeviceNotFound, "openEx: no device named \"" + name + "\"");
}

FtStatus LibFtdiDriver::setDivisor(FtHandle handle, uint16_t divisor) {
    if (const FtStatus status = checkHandle(handle); status != kFtOk) return status;
    const uint32_t baud = ftdiBaudFromDivisor(divisor);
    if (baud == 0) return fail(kFtInvalidBaudRate, "setDivisor: divisor below 2");
    const int result = ftdi_set_baudrate(context_, toInt(baud));
    // -1 is libftdi's "no setting close enough"; the rest are transfer errors.
    if (result == -1) return libraryFailure(kFtInvalidBaudRate, "ftdi_set_baudrate");
    if (result < 0) return libraryFailure(kFtIoError, "ftdi_set_baudrate");
    return kFtOk;
}

FtStatus LibFtdiDriver::setDataCharacteristics(FtHandle handle, uint8_t wordLength, uint8_t stopBits,
                                               uint8_t parity) {
    if (const FtStatus status = checkHandle(handle); status != kFtOk) return status;
    constexpr std::array<ftdi_parity_type, 5> kParities{NONE, ODD, EVEN, MARK, SPACE};
    if ((wordLength != 7 && wordLength != 8) || (stopBits != 0 && stopBits != 2) || parity >= kParities.size()) {
        return fail(kFtInvalidParameter, "setDataCharacteristics: unsupported word length, stop bits or parity");
    }
    const int result = ftdi_set_line_property(context_, wordLength == 7 ? BITS_7 : BITS_8,
                                              stopBits == 0 ? STOP_BIT_1 : STOP_BIT_2, kParities[parity]);
    if (result < 0) return libraryFailure(kFtIoError, "ftdi_set_line_property");
    return kFtOk;
}

FtStatus LibFtdiDriver::setTimeouts(FtHandle handle, uint32_t readMs, uint32_t writeMs) {
    if (const FtStatus status = checkHandle(handle); status != kFtOk) return status;
    context_->usb_read_timeout = toInt(readMs);
    context_->usb_write_timeout = toInt(writeMs);
    readTimeoutMs_ = readMs;
    return kFtOk;
}

FtStatus LibFtdiDriver::setModemLine(FtHandle handle, int (*call)(ftdi_context*, int), int state,
                                     std::string_view name) {
    if (const FtStatus status = checkHandle(handle); status != kFtOk) return status;
    if (call(context_, state) < 0) return libraryFailure(kFtIoError, name);
    return kFtOk;
}

FtStatus LibFtdiDriver::setRts(FtHandle handle) {
    return setModemLine(handle, ftdi_setrts, 1, "ftdi_setrts");
}

FtStatus LibFtdiDriver::clrRts(FtHandle handle) {
    return setModemLine(handle, ftdi_setrts, 0, "ftdi_setrts");
}

FtStatus LibFtdiDriver::setDtr(FtHandle handle) {
    return setModemLine(handle, ftdi_setdtr, 1, "ftdi_setdtr");
}

FtStatus LibFtdiDriver::clrDtr(FtHandle handle) {
    return setModemLine(handle, ftdi_setdtr, 0, "ftdi_setdtr");
}

FtStatus LibFtdiDriver::purge(FtHandle handle, uint32_t mask) {
    if (const FtStatus status = checkHandle(handle); status != kFtOk) return status;
    // The tc*flush calls name the queues from the host's side; the older
    // purge calls had receive and transmit swapped.
    if ((mask & kFtPurgeRx) != 0 && ftdi_tciflush(context_) < 0) return libraryFailure(kFtIoError, "ftdi_tciflush");
    if ((mask & kFtPurgeTx) != 0 && ftdi_tcoflush(context_) < 0) return libraryFailure(kFtIoError, "ftdi_tcoflush");
    return kFtOk;
}

FtStatus LibFtdiDriver::write(FtHandle handle, const uint8_t* data, uint32_t count, uint32_t& written) {
    written = 0;
    if (const FtStatus status = checkHandle(handle); status != kFtOk) return status;
    if (count == 0) return kFtOk;
    const int sent = ftdi_write_data(context_, data, toInt(count));
    if (sent < 0) return libraryFailure(kFtIoError, "ftdi_write_data");
    written = static_cast<uint32_t>(sent);
    return kFtOk;
}

FtStatus LibFtdiDriver::read(FtHandle handle, uint8_t* data, uint32_t count, uint32_t& got) {
    got = 0;
    if (const FtStatus status = checkHandle(handle); status != kFtOk) return status;
    // ftdi_read_data returns what the chip has sent so far, often nothing;
    // the deadline for the whole count is ours.
    const Stopwatch watch(clock_);
    while (got < count) {
        const int received = ftdi_read_data(context_, data + got, toInt(count - got));
        if (received < 0) return libraryFailure(kFtIoError, "ftdi_read_data");
        got += static_cast<uint32_t>(received);
        if (got == count || !watch.within(readTimeoutMs_)) break;
        if (received == 0) clock_.sleep(kEmptyPollPauseMs);
    }
    return kFtOk;
}

FtStatus LibFtdiDriver::close(FtHandle handle) {
    if (const FtStatus status = checkHandle(handle); status != kFtOk) return status;
    open_ = false;
    // libftdi lets go of the device even when releasing the interface fails.
    if (ftdi_usb_close(context_) < 0) return libraryFailure(kFtIoError, "ftdi_usb_close");
    return kFtOk;
}

}  // namespace zorvik
