#include "platform/usb_ids.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

namespace zorvik {
namespace {

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool readHex16(std::string_view text, uint16_t& value) {
    if (text.empty() || text.size() > 4) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

UsbIdList parseUsbIds(std::string_view text) {
    UsbIdList list;
    if (trimmed(text).empty()) return list;
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view entry = trimmed(text.substr(0, comma));
        const size_t colon = entry.find(':');
        UsbId id;
        if (colon == std::string_view::npos || !readHex16(entry.substr(0, colon), id.vendor) ||
            !readHex16(entry.substr(colon + 1), id.product)) {
            list.ids.clear();
            list.error = "\"" + std::string(entry) +
                         "\" is not a USB id: expected vendor:product in hexadecimal, e.g. 0403:6001";
            return list;
        }
        list.ids.push_back(id);
        if (comma == std::string_view::npos) return list;
        text.remove_prefix(comma + 1);
    }
}

std::string usbIdText(UsbId id) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text(9, ':');
    for (int i = 0; i < 4; ++i) {
        text[size_t(3 - i)] = kDigits[(id.vendor >> (4 * i)) & 0xF];
        text[size_t(8 - i)] = kDigits[(id.product >> (4 * i)) & 0xF];
    }
    return text;
}

std::vector<UsbId> searchedUsbIds(std::span<const UsbId> extra) {
    std::vector<UsbId> ids(kStockFtdiIds.begin(), kStockFtdiIds.end());
    for (const UsbId& id : extra)
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    return ids;
}

std::vector<UsbId> searchedUsbIdsFromEnvironment() {
    const char* text = std::getenv(kUsbIdsVariable);
    return searchedUsbIds(parseUsbIds(text != nullptr ? text : "").ids);
}

std::string usbSerialOfPort(std::string_view port) {
    if (port.size() <= kUsbPortPrefix.size()) return {};
    for (size_t i = 0; i < kUsbPortPrefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(port[i])) != kUsbPortPrefix[i]) return {};
    return std::string(port.substr(kUsbPortPrefix.size()));
}

}  // namespace zorvik
