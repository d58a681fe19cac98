#pragma once

#include <QString>

namespace qvd {

// The [Adapter] UsbIds setting: vendor:product ids ("0403:6001,1234:abcd")
// of USB adapters whose bridge carries an id of its own. A valid list is
// handed to the library (ZORVIK_USB_IDS), which searches for those ids
// besides FTDI's stock ones whenever it looks for the USB adapter; an empty
// one leaves the environment as it is. Returns why a malformed list was
// refused (nothing is handed on then), empty when it was not.
QString applyUsbIdsSetting(const QString& value);

}  // namespace qvd
