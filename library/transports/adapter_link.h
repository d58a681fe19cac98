// The request/response link to an adapter that speaks the shared command
// language: a frame out, a fixed-length answer back whose first byte is the
// adapter's status. The serial and the USB adapter each provide one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zorvik {

class AdapterLink {
public:
    virtual ~AdapterLink() = default;

    // Sends the whole request and reads responseLength bytes into response
    // (which holds at least that many). A nonzero first response byte gives
    // 174, and the response keeps what arrived.
    virtual uint8_t exchange(std::span<const uint8_t> request, std::span<uint8_t> response,
                             size_t responseLength) = 0;
    // Sends the request and reads the adapter's 1-byte acknowledge.
    virtual uint8_t command(std::span<const uint8_t> request) = 0;
    // A boot loader's code frame: eight bytes without a count byte (its
    // byte 0 is the order), acknowledged with one byte.
    virtual uint8_t codeCommand(std::span<const uint8_t, 8> frame) = 0;
    // Drops the RTS line (161 when it cannot).
    virtual uint8_t clearRts() = 0;
    // Brings the link back in step after an answer that did not belong to
    // its request (or did not come in time): reads and drops what arrives
    // until the line has been quiet for a short while (bounded), so that
    // nothing late passes for the answer to a later request.
    virtual void settle() = 0;
};

}  // namespace zorvik
