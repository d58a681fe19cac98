#include "foundation/status.h"

#include "zorvik.h"

namespace zorvik {

const char* statusText(uint8_t code) {
    switch (code) {
        case ZV_OK: return "success";
        case ZV_STATUS_KWC_BAD_PORT: return "the port name is not COM and a number";
        case ZV_STATUS_KWC_NO_DRIVER: return "the 1-Wire driver session cannot start";
        case ZV_STATUS_KWC_SETUP: return "the 1-Wire driver setup failed";
        case ZV_STATUS_KWC_NO_ADAPTER_CHIP: return "no adapter identification chip found";
        case ZV_STATUS_KWC_END_SESSION: return "the 1-Wire driver session could not be ended";
        case ZV_STATUS_KWC_NO_CHIP: return "no chip found";
        case ZV_STATUS_KWC_ADAPTER_CHIP: return "the chip found is the adapter's own identification chip";
        case ZV_STATUS_KWC_ID_CRC: return "identifier CRC8 does not match, or a byte was not programmed";
        case ZV_STATUS_KWC_NO_ECHO: return "a byte written to the bus was not echoed";
        case ZV_STATUS_KWC_NO_READ: return "a byte could not be read from the bus";
        case ZV_STATUS_KWC_NO_PULSE: return "no presence pulse, or the programming pulse failed";
        case ZV_STATUS_KWC_SCRATCHPAD: return "the scratchpad read back differs";
        case ZV_STATUS_KWA_SET_STATE: return "the port settings could not be applied";
        case ZV_STATUS_KWA_CLEAR_RTS: return "RTS could not be cleared";
        case ZV_STATUS_KWA_CLEAR_DTR: return "DTR could not be cleared";
        case ZV_STATUS_KWA_GET_STATE: return "the port settings could not be read";
        case ZV_STATUS_KWA_OPEN: return "the port could not be opened";
        case ZV_STATUS_KWA_SET_RTS: return "RTS could not be set";
        case ZV_STATUS_KWA_SET_DTR: return "DTR could not be set";
        case ZV_STATUS_KWA_SHORT_WRITE: return "fewer bytes written than given";
        case ZV_STATUS_KWA_PORT_STATUS: return "the port status could not be read";
        case ZV_STATUS_KWA_WRITE: return "the write call failed";
        case ZV_STATUS_KWA_INCOMPLETE: return "the answer was incomplete after 1000 ms";
        case ZV_STATUS_KWA_READ: return "the read call failed";
        case ZV_STATUS_KWA_SHORT_READ: return "fewer bytes read than queued";
        case ZV_STATUS_ADAPTER_REFUSED: return "the adapter answered with a nonzero status";
        case ZV_STATUS_KWA_NOTHING: return "nothing to read";
        case ZV_STATUS_KWA_CLOSE: return "the port could not be closed";
        case ZV_STATUS_SCRATCHPAD_VERIFY: return "the scratchpad verification failed";
        case ZV_STATUS_KWA_PURGE: return "the port queues could not be purged";
        case ZV_STATUS_KWA_MODEM_STATUS: return "the modem status could not be read";
        case ZV_STATUS_KWU_SHORT_WRITE: return "fewer bytes written to the USB adapter than given";
        case ZV_STATUS_KWU_SHORT_READ: return "fewer bytes read from the USB adapter than asked";
        case ZV_STATUS_KWU_CLOSE: return "the USB adapter could not be closed";
        case ZV_STATUS_G2_BLOCK: return "a G2 reader's block came out of order or its header is bad";
        case ZV_STATUS_G3_ECHO: return "the reader's echo, address or bank differs from the request";
        case ZV_STATUS_G3_SUM: return "the reader's answer does not match its sum";
        case ZV_STATUS_G3_LOST: return "the adapter lost the reader";
        case ZV_STATUS_KWU_HANDSHAKE: return "the reader handshake failed";
        case ZV_STATUS_UNKNOWN_READER: return "the reader is neither G2 nor G3, or the hardware cannot be upgraded";
        case ZV_STATUS_UNKNOWN_MODEL: return "unknown adapter model";
        case ZV_STATUS_BUSY: return "busy: another operation is running";
        case ZV_STATUS_ALREADY_STARTED: return "communication is already open";
        case ZV_STATUS_INVALID_TIME: return "not a valid date and time";
        case ZV_STATUS_WRONG_CHIP: return "the chip is not of the kind needed";
        case ZV_STATUS_NO_PURPOSE_ENCODING: return "the chip purpose has no encoding";
        case ZV_STATUS_VERIFY_FAILED: return "read-back differs from what was written";
        case ZV_STATUS_NOT_ON_ADAPTER: return "not available on this adapter";
        case ZV_STATUS_ZRB_NO_ANSWER: return "the ZRB device did not answer with its identity";
        case ZV_STATUS_BAD_ORDER: return "unknown order";
        case ZV_STATUS_CHECKSUM: return "checksum mismatch";
        case ZV_STATUS_PAGES_DIFFER: return "three reads of a page differ";
        case ZV_STATUS_NOTHING_TO_DOWNLOAD: return "nothing to download";
        case ZV_STATUS_PAGE_TEST_GAP: return "event page test: separators too close";
        case ZV_STATUS_PAGE_TEST_RUN: return "event page test: broken run of erased bytes";
        case ZV_STATUS_PAGE_TEST_ERASED: return "event page test: too many erased bytes";
        case ZV_STATUS_TOO_LARGE: return "data larger than the chip, or than one download holds";
        case ZV_STATUS_FILE: return "file cannot be read or written";
        case ZV_STATUS_PRECONDITION: return "a documented limit was broken";
        case ZV_STATUS_BLANK_PAGE: return "page looks blank";
        case ZV_STATUS_DSR_OFF: return "DSR off after entering program mode";
        case ZV_STATUS_RECORD_CRC: return "firmware record CRC8 wrong";
        case ZV_STATUS_NO_FAST_READ: return "the adapter does not offer the fast page read";
        case ZV_STATUS_WRONG_ADDRESS: return "page answered from a wrong address";
        case ZV_STATUS_BAD_RECORD: return "malformed firmware record or image";
        case ZV_STATUS_NO_PAGE_ACCESS: return "the chip family has no page access";
        case ZV_STATUS_IMAGE_DIFFERS: return "the reader image read back differs";
        case ZV_STATUS_STOPPED: return "stopped by the user";
        default: break;
    }
    if (code >= ZV_STATUS_KWC_FIRST && code <= ZV_STATUS_KWC_LAST) return "1-Wire driver adapter failure";
    if (code >= ZV_STATUS_KWA_FIRST && code <= ZV_STATUS_KWA_LAST) return "serial adapter failure";
    if (code >= ZV_STATUS_KWU_FIRST && code <= ZV_STATUS_KWU_LAST) return "USB adapter failure";
    if (code >= 1 && code <= 17) return "USB driver failure";
    return "failure";
}

}  // namespace zorvik
