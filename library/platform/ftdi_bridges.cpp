#include "platform/ftdi_bridges.h"

#include <ftdi.h>

#include <array>
#include <memory>

namespace zorvik {

BridgeList::~BridgeList() { release(); }

void BridgeList::release() {
    for (ftdi_device_list*& head : heads_) ftdi_list_free(&head);
    heads_.clear();
    devices_.clear();
}

int BridgeList::find(ftdi_context* context, std::span<const UsbId> ids) {
    release();
    for (const UsbId& id : ids) {
        ftdi_device_list* head = nullptr;
        // Vendor and product 0 would select libftdi's own stock list; every
        // id is asked for by name instead, so that the list is ours.
        const int found = ftdi_usb_find_all(context, &head, id.vendor, id.product);
        if (found < 0) {
            ftdi_list_free(&head);
            release();
            return found;
        }
        heads_.push_back(head);
        for (ftdi_device_list* device = head; device != nullptr; device = device->next)
            devices_.emplace_back(device->dev, id);
    }
    return static_cast<int>(devices_.size());
}

BridgeSurvey surveyBridges(std::span<const UsbId> ids) {
    BridgeSurvey survey;
    const std::unique_ptr<ftdi_context, void (*)(ftdi_context*)> context(ftdi_new(), &ftdi_free);
    if (!context) {
        survey.error = "ftdi_new: USB could not be initialised";
        return survey;
    }
    BridgeList list;
    if (list.find(context.get(), ids) < 0) {
        survey.error = std::string("ftdi_usb_find_all: ") + ftdi_get_error_string(context.get());
        return survey;
    }
    for (const auto& [device, id] : list.devices()) {
        // USB string descriptors hold at most 126 characters.
        std::array<char, 256> manufacturer{}, description{}, serial{};
        BridgeInfo info;
        info.id = id;
        if (ftdi_usb_get_strings(context.get(), device, manufacturer.data(), int(manufacturer.size()),
                                 description.data(), int(description.size()), serial.data(),
                                 int(serial.size())) < 0) {
            info.unreadable = std::string("ftdi_usb_get_strings: ") + ftdi_get_error_string(context.get());
        } else {
            info.manufacturer = manufacturer.data();
            info.description = description.data();
            info.serialNumber = serial.data();
        }
        survey.bridges.push_back(std::move(info));
    }
    return survey;
}

}  // namespace zorvik
