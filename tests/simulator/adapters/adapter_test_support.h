// What the adapter tests share: a simulated bus on virtual time, and
// checksums written out bit by bit here, apart from the library's tables,
// so that a wrong CRC in the firmware cannot hide behind the same mistake.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "adapters/kwu_adapter.h"
#include "onewire/bus.h"
#include "platform/clock.h"
#include "sim_time.h"

namespace kwsim::testing {

struct Rig {
    zorvik::VirtualClock clock;
    SimTime time{clock};
    Bus bus{time};
};

// The 1-Wire CRC16 as it travels: reflected 0xA001 from 0, complemented.
inline uint16_t referenceCrc16(std::span<const uint8_t> bytes) {
    uint16_t crc = 0;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return static_cast<uint16_t>(~crc);
}

// The 1-Wire CRC8: reflected 0x8C from 0.
inline uint8_t referenceCrc8(std::span<const uint8_t> bytes) {
    uint8_t crc = 0;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint8_t>((crc >> 1) ^ 0x8C) : crc >> 1;
    }
    return crc;
}

using Bytes = std::vector<uint8_t>;

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The host's side of the USB adapter's line, as the adapter tests drive it:
// a frame written whole, and what the adapter has sent within the timeout.
inline void usbSend(KwuAdapter& usb, zorvik::FtHandle handle, const Bytes& frame) {
    uint32_t written = 0;
    ASSERT_EQ(usb.write(handle, frame.data(), static_cast<uint32_t>(frame.size()), written), zorvik::kFtOk);
    ASSERT_EQ(written, frame.size());
}

inline Bytes usbRead(KwuAdapter& usb, zorvik::FtHandle handle, uint32_t count) {
    Bytes out(count);
    uint32_t got = 0;
    EXPECT_EQ(usb.read(handle, out.data(), count, got), zorvik::kFtOk);
    out.resize(got);
    return out;
}

inline Bytes usbExchange(KwuAdapter& usb, zorvik::FtHandle handle, const Bytes& frame, uint32_t length) {
    usbSend(usb, handle, frame);
    return usbRead(usb, handle, length);
}

}  // namespace kwsim::testing
