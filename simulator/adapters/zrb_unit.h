// A ZRB unit: a relay and clock unit that the adapter reaches over its own
// link. The adapter connects to one unit at a time by four bytes of the
// unit's identity, then passes orders to it:
//   20h value        set the relay
//   C0h + 5 bytes    set the clock (five-byte BCD time)
//   FFh              end of connection
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kwsim {

class ZrbUnit {
public:
    using Id8 = std::array<uint8_t, 8>;  // in the library's stored order
    using ClockBytes = std::array<uint8_t, 5>;

    static constexpr uint8_t kOrderRelay = 0x20;
    static constexpr uint8_t kOrderClock = 0xC0;
    static constexpr uint8_t kOrderEnd = 0xFF;

    explicit ZrbUnit(const Id8& id8) : id8_(id8) {}

    const Id8& id8() const { return id8_; }
    // The four identity bytes a connect names: bytes 3 to 6 of the ID8.
    std::array<uint8_t, 4> connectBytes() const { return {id8_[3], id8_[4], id8_[5], id8_[6]}; }
    bool answersTo(std::span<const uint8_t> identity) const;

    uint8_t relay() const { return relay_; }
    const ClockBytes& clock() const { return clock_; }
    bool connected() const { return connected_; }

    void connect() { connected_ = true; }
    void disconnect() { connected_ = false; }
    // Orders sent while connected. A frame that is not a whole, known order
    // (or several) changes nothing and is refused (false).
    bool receive(std::span<const uint8_t> orders);

private:
    Id8 id8_;
    uint8_t relay_ = 0;
    ClockBytes clock_{};
    bool connected_ = false;
};

}  // namespace kwsim
