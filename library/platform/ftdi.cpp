#include "platform/ftdi.h"

namespace zorvik {

const char* ftStatusText(FtStatus status) {
    switch (status) {
        case kFtDeviceNotFound: return " - Device not found...";
        case kFtDeviceNotOpened: return " - Device not opened...";
        case kFtIoError: return " - General IO error...";
        case kFtInsufficientResources: return " - Insufficient resources...";
        case kFtInvalidParameter: return " - Invalid parameter...";
        case kFtInvalidBaudRate: return " - Invalid baud rate...";
        case kFtDeviceNotOpenedForErase: return " Device not opened for erase...";
        case kFtDeviceNotOpenedForWrite: return " Device not opened for write...";
        case kFtFailedToWriteDevice: return " - Failed to write...";
        case kFtEepromReadFailed: return " - EEPROM read failed...";
        case kFtEepromWriteFailed: return " - EEPROM write failed...";
        case kFtEepromEraseFailed: return " - EEPROM erase failed...";
        case kFtEepromNotPresent: return " - EEPROM not present...";
        case kFtEepromNotProgrammed: return " - EEPROM not programmed...";
        case kFtInvalidArgs: return " - Invalid arguments...";
        case kFtOtherError: return " - Other error ...";
        default: return " - Invalid handle...";  // 1 and anything above 17
    }
}

}  // namespace zorvik
