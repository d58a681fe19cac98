// The FTDI bridges on the USB bus, found by vendor and product id through
// libftdi. The USB adapter's driver opens one of them; the desktop programs
// list them with their strings so that a user can tell the adapters apart.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/usb_ids.h"

struct ftdi_context;
struct ftdi_device_list;
struct libusb_device;

namespace zorvik {

// The bridges carrying any of the ids, held until the list is released.
class BridgeList {
public:
    BridgeList() = default;
    BridgeList(const BridgeList&) = delete;
    BridgeList& operator=(const BridgeList&) = delete;
    ~BridgeList();

    // Searches for each id in turn. Returns the number found, or libftdi's
    // negative error of the first search that failed (nothing is kept then).
    int find(ftdi_context* context, std::span<const UsbId> ids);
    // Each device with the id it was found under.
    const std::vector<std::pair<libusb_device*, UsbId>>& devices() const { return devices_; }

private:
    void release();

    std::vector<ftdi_device_list*> heads_;
    std::vector<std::pair<libusb_device*, UsbId>> devices_;
};

// One bridge as the desktop shows it. When its strings could not be read
// (typically no access rights to the device) `unreadable` says why and the
// strings are empty.
struct BridgeInfo {
    UsbId id;
    std::string manufacturer;
    std::string description;
    std::string serialNumber;
    std::string unreadable;
};

struct BridgeSurvey {
    std::vector<BridgeInfo> bridges;
    std::string error;  // the USB bus could not be searched (no USB, no libusb)
};

// The bridges with any of the ids, each opened only to read its strings.
BridgeSurvey surveyBridges(std::span<const UsbId> ids);

}  // namespace zorvik
