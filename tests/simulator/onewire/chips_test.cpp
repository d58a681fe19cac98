#include "onewire/chips.h"

#include <gtest/gtest.h>

#include <string_view>

#include "simulator/onewire/bus_master.h"

namespace kwsim {
namespace {

using test::crc16Serial;
using test::crc8Serial;

TEST(RomFor, SerialTravelsLeastSignificantByteFirstWithItsCrc) {
    EXPECT_EQ(romFor(0x02, 0x01B81C), (Rom{0x02, 0x1C, 0xB8, 0x01, 0x00, 0x00, 0x00, 0xA2}));
    // Only 48 bits of serial fit.
    const Rom rom = romFor(0x37, 0xABCD'0000'0000'0001ull);
    EXPECT_EQ(rom[1], 0x01);
    EXPECT_EQ(rom[6], 0x00);
    EXPECT_EQ(crc8Serial(rom), 0);
}

// The test master's own CRC registers, anchored to the published check
// values, so that they can judge what the chips send.
TEST(RomFor, TestMasterCrcRegistersMatchCheckValues) {
    constexpr std::string_view kCheck = "123456789";
    const std::span<const uint8_t> check(reinterpret_cast<const uint8_t*>(kCheck.data()), kCheck.size());
    EXPECT_EQ(crc8Serial(check), 0xA1);
    EXPECT_EQ(crc16Serial(check), 0xBB3D);
    const uint8_t sent[] = {0xC2, 0x44};  // ~BB3Dh, low byte first
    EXPECT_EQ(crc16Serial(test::concat({check, sent})), test::kCrc16Residue);
}

}  // namespace
}  // namespace kwsim
