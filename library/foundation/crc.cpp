#include "foundation/crc.h"

#include <algorithm>
#include <array>

namespace zorvik {

namespace {

constexpr uint8_t kCrc8Polynomial = 0x8C;  // x^8 + x^5 + x^4 + 1, reflected
constexpr uint16_t kCrc16Polynomial = 0xA001;

constexpr std::array<uint8_t, 256> makeCrc8Table() {
    std::array<uint8_t, 256> table{};
    for (unsigned i = 0; i < table.size(); ++i) {
        uint8_t crc = static_cast<uint8_t>(i);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? static_cast<uint8_t>((crc >> 1) ^ kCrc8Polynomial)
                            : static_cast<uint8_t>(crc >> 1);
        }
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint8_t, 256> kCrc8Table = makeCrc8Table();

// Two well-known entries of the 1-Wire table guard the generator.
static_assert(kCrc8Table[0x01] == 0x5E && kCrc8Table[0xFF] == 0x35);

}  // namespace

uint8_t crc8Update(uint8_t crc, uint8_t byte) {
    return kCrc8Table[static_cast<uint8_t>(crc ^ byte)];
}

uint8_t crc8(std::span<const uint8_t> busOrderBytes) {
    uint8_t crc = 0;
    for (uint8_t byte : busOrderBytes) crc = crc8Update(crc, byte);
    return crc;
}

uint8_t crc8OfId(const ID8& id) {
    uint8_t crc = crc8Update(0, id.bytes[0]);
    for (int i = 6; i >= 1; --i) crc = crc8Update(crc, id.bytes[i]);
    return crc;
}

uint16_t crc16(std::span<const uint8_t> bytes) {
    uint16_t crc = 0;
    for (uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool carry = ((byte ^ crc) & 1) != 0;
            crc = static_cast<uint16_t>(crc >> 1);
            byte = static_cast<uint8_t>(byte >> 1);
            if (carry) crc ^= kCrc16Polynomial;
        }
    }
    return static_cast<uint16_t>(0xFFFF - crc);
}

uint16_t calcCrc16(const uint8_t* page, uint8_t whereto) {
    if (page == nullptr) return 0;
    const size_t count = size_t{std::min(whereto, kCrc16LastPosition)} + 1;
    return crc16(std::span<const uint8_t>(page, count));
}

}  // namespace zorvik
