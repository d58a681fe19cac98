// USB vendor and product ids of the bridges the USB adapter may be built on:
// FTDI's stock ids, and the ones a user adds for an adapter that carries its
// own product id. The extra ids reach the library as "vvvv:pppp" entries
// separated by commas in ZORVIK_USB_IDS; the desktop programs write that
// from their settings and use the same parser to refuse a malformed entry.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

inline constexpr char kUsbIdsVariable[] = "ZORVIK_USB_IDS";

struct UsbId {
    uint16_t vendor = 0;
    uint16_t product = 0;
    friend bool operator==(const UsbId&, const UsbId&) = default;
};

// What libftdi searches when asked for no particular id: FTDI's vendor id
// with the FT232 family's product ids (FT232R, FT2232, FT4232, FT232H,
// FT230X).
inline constexpr std::array<UsbId, 5> kStockFtdiIds{{
    {0x0403, 0x6001}, {0x0403, 0x6010}, {0x0403, 0x6011}, {0x0403, 0x6014}, {0x0403, 0x6015}}};

struct UsbIdList {
    std::vector<UsbId> ids;
    std::string error;  // empty when every entry was read
};

// Reads "0403:6001,1234:abcd": one to four hexadecimal digits on each side
// of the colon, entries separated by commas, blanks around them allowed; an
// empty text gives no ids. The first malformed entry makes the whole list
// refused: no ids, and an error naming the entry.
UsbIdList parseUsbIds(std::string_view text);

// "0403:6001": four lower-case hexadecimal digits each.
std::string usbIdText(UsbId id);

// The ids to search: the stock ones, then each extra id not among them.
std::vector<UsbId> searchedUsbIds(std::span<const UsbId> extra);

// searchedUsbIds with the extra ids ZORVIK_USB_IDS holds now; a malformed
// list adds none (the programs that set it refuse such a list first). Read
// at each search, so that a host may set it any time before it opens the
// adapter.
std::vector<UsbId> searchedUsbIdsFromEnvironment();

// For the USB adapter the port name may name one bridge by its serial
// number: "usb:FT1234AB" (the prefix in any case). Only that bridge is then
// opened; any other port name leaves the adapter to be found by its
// descriptions.
inline constexpr std::string_view kUsbPortPrefix = "usb:";

// The serial number a port name gives, or empty when it gives none.
std::string usbSerialOfPort(std::string_view port);

}  // namespace zorvik
