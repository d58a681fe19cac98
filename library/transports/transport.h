// What the communication life cycle needs of an adapter transport: opening
// and closing the adapter. Each adapter kind implements it; the dispatcher
// picks one by the adapter model code.
#pragma once

#include <cstdint>

namespace zorvik {

class Transport {
public:
    virtual ~Transport() = default;

    // Opens and powers the adapter; 0 or the transport's status code.
    virtual uint8_t open() = 0;
    // Powers down and closes it; 0 or the transport's status code.
    virtual uint8_t close() = 0;
    // Whether a failed open is followed by a close, so that a half-opened
    // port or device is released again.
    virtual bool closeAfterFailedOpen() const = 0;
};

// The transports by the adapter kind they serve. A slot stays empty until
// the transport for that kind is built into the library.
struct TransportSet {
    Transport* serial = nullptr;   // models 1 and 5
    Transport* oneWire = nullptr;  // model 3
    Transport* usb = nullptr;      // model 7

    // The transport that opens and closes the adapter of a model code, or
    // none for a code the library does not know.
    Transport* forModel(uint8_t model) const;
};

}  // namespace zorvik
