#include <gtest/gtest.h>

#include "simulator/adapters/adapter_test_support.h"
#include "adapters/command_language.h"

namespace kwsim {
namespace {

using testing::Bytes;

// A code frame built by hand: word 3412h at 07F0h, order 01h.
//   b1 = FFh - F0h = 0Fh          b2 = 07h nibbles swapped = 70h
//   b3 = (F0h + 07h + 12h + 34h) & FFh = 3Dh
//   b4 = 34h nibbles swapped = 43h b5 = FFh - 12h = EDh    b6 = F0h filler
Bytes codeFrame() {
    Bytes frame{0x01, 0x0F, 0x70, 0x3D, 0x43, 0xED, 0xF0};
    frame.push_back(testing::referenceCrc8(frame));
    return frame;
}

class BootLoaderTest : public ::testing::Test {
protected:
    Bytes ask(const Bytes& frame) {
        const auto reply = firmware.take(frame);
        return reply ? reply->bytes : Bytes{};
    }

    testing::Rig rig;
    AdapterFirmware firmware{rig.time, rig.bus, FirmwareConfig{}};
};

TEST_F(BootLoaderTest, ProgramModeTakesEightByteCodeFramesAndStoresTheWord) {
    EXPECT_EQ(ask({0x01, 0xFA}), Bytes{0x00});
    EXPECT_TRUE(firmware.programMode());
    EXPECT_EQ(firmware.frameLength(Bytes{0x01}), 8u);  // no count byte any more
    EXPECT_EQ(ask(codeFrame()), Bytes{0x00});
    EXPECT_EQ(firmware.programWords().at(0x07F0), (ProgramWord{0x01, 0x3412}));

    // The filler byte carries nothing: a random one stores the same word.
    Bytes random = codeFrame();
    random[0] = 0x02;
    random[6] = 0x9B;
    random[7] = testing::referenceCrc8(Bytes(random.begin(), random.begin() + 7));
    EXPECT_EQ(ask(random), Bytes{0x00});
    EXPECT_EQ(firmware.programWords().at(0x07F0), (ProgramWord{0x02, 0x3412}));
    EXPECT_EQ(firmware.programWords().size(), 1u);
    EXPECT_EQ(firmware.frameLog().requests().back(), random);  // logged whole, as taken
}

TEST_F(BootLoaderTest, BadCrcOrSumByteIsRefusedAndStoresNothing) {
    ask({0x01, 0xFA});
    Bytes badCrc = codeFrame();
    badCrc[7] ^= 0x01;
    Bytes badSum = codeFrame();
    badSum[3] = 0x3E;
    badSum[7] = testing::referenceCrc8(Bytes(badSum.begin(), badSum.begin() + 7));
    for (const Bytes& frame : {badCrc, badSum}) {
        SCOPED_TRACE(::testing::PrintToString(frame));
        EXPECT_EQ(ask(frame), Bytes{kAdapterRefused});
    }
    EXPECT_TRUE(firmware.programWords().empty());
}

TEST_F(BootLoaderTest, ProgramModeLastsUntilPowerIsCutAndProgramMemoryStays) {
    ask({0x01, 0xFA});
    ask(codeFrame());
    // A command frame is just eight more bytes of code now.
    EXPECT_EQ(ask({0x01, 0xFF, 0, 0, 0, 0, 0, 0}), Bytes{kAdapterRefused});
    firmware.powerCut();
    EXPECT_FALSE(firmware.programMode());
    EXPECT_EQ(ask({0x01, 0xFF}), (Bytes{0x00, 0x01}));
    EXPECT_EQ(firmware.programWords().count(0x07F0), 1u);
}

}  // namespace
}  // namespace kwsim
