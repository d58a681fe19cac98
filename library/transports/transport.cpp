#include "transports/transport.h"

#include "zorvik.h"

namespace zorvik {

Transport* TransportSet::forModel(uint8_t model) const {
    switch (model) {
        case ZV_MODEL_KWA:
        case ZV_MODEL_KWE: return serial;
        case ZV_MODEL_KWC: return oneWire;
        case ZV_MODEL_KWD: return usb;
        default: return nullptr;
    }
}

}  // namespace zorvik
