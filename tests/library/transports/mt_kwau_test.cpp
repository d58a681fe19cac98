#include "transports/mt_kwau.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <vector>

#include "foundation/secrets.h"
#include "library/transports/transport_rig.h"
#include "onewire/ds1977.h"
#include "onewire/nvram_chip.h"

namespace zorvik {
namespace {

using kwsim::FaultKind;
using kwsim::FaultRule;
using kwsim::ProgramWord;
using kwsim::testing::concat;
using kwsim::testing::referenceCrc8;
using test::Bytes;
using Frames = std::vector<Bytes>;

constexpr uint8_t kHardwareModel = 0x42;
const Bytes kReset{0x01, 0x80};

// Page 9 of a DS1996 (0x0120) and page 5 of a DS1977 (0x0140) put a nonzero
// byte into TA2.
constexpr uint16_t kPage1996 = 9;
constexpr uint16_t kPage1977 = 5;

Bytes pattern(size_t length, uint8_t seed) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 37);
    return bytes;
}

Bytes password() { return Bytes(ds1977Password().begin(), ds1977Password().end()); }

// Whether any frame sent was a 1-Wire copy command (the command byte after
// the adapter command and Skip ROM).
bool copyIssued(const Frames& frames, uint8_t copyCommand) {
    for (const Bytes& frame : frames) {
        if (frame.size() > 3 && frame[2] == 0xCC && frame[3] == copyCommand) return true;
    }
    return false;
}

test::RigOptions adapterOf(uint8_t model) {
    test::RigOptions options;
    options.model = model;
    options.firmware.model = kHardwareModel;
    return options;
}

std::string linkName(const ::testing::TestParamInfo<uint8_t>& info) {
    return info.param == ZV_MODEL_KWD ? "KWU" : "KWA";
}

// The command language on the serial (model 1) and the USB (model 7)
// adapter alike.
class MTKWAULinkTest : public ::testing::TestWithParam<uint8_t> {
protected:
    MTKWAULinkTest() : rig(adapterOf(GetParam())) {
        ds1996.load(0, pattern(0x2000, 0x11));
        ds1977.load(0, pattern(0x1000, 0x22));
    }

    // The chip alone on the bus, the adapter open, the frame log empty.
    void touch(kwsim::OneWireDevice& device, uint8_t pageLength) {
        rig.bus.attach(device);
        ASSERT_EQ(rig.open(), ZV_OK);
        rig.chip.TechInfo.PageLength = pageLength;
        rig.firmware().frameLog().clear();
    }
    void addFault(const FaultRule& rule) { rig.firmware().faults().add(rule); }
    Bytes memory(kwsim::MemoryChip& chip, uint32_t address, uint32_t length) {
        return Bytes(chip.memory().begin() + address, chip.memory().begin() + address + length);
    }

    test::TransportRig rig;
    kwsim::NvramChip ds1996{kwsim::NvramChip::kDs1996, 0x00000012A4F1ull};
    kwsim::Ds1977 ds1977{0x000000C0FFEEull, ds1977Password(), ds1977Password()};
};

INSTANTIATE_TEST_SUITE_P(MTKWAU, MTKWAULinkTest, ::testing::Values(ZV_MODEL_KWA, ZV_MODEL_KWD), linkName);

TEST_P(MTKWAULinkTest, FindChipStoresTheRomInLibraryOrderAndChecksItsCrc) {
    touch(ds1996, 32);
    ASSERT_EQ(rig.kwau.findChip(), ZV_OK);
    EXPECT_EQ(test::bytesOf(rig.chip.ID), test::bytesOf(test::storedOrder(ds1996.rom())));
    EXPECT_EQ(rig.requests(), Frames{(Bytes{0x01, 0xC1})});

    addFault(FaultRule::of(FaultKind::FlipBit, 2 * 8 + 4).onCommand(0xC1));
    EXPECT_EQ(rig.kwau.findChip(), 148);
}

TEST_P(MTKWAULinkTest, ReadPageResetsTwiceThenTouchesTheReadMemoryFrame) {
    touch(ds1996, 32);
    std::array<uint8_t, 32> page{};
    ASSERT_EQ(rig.kwau.readPage(kPage1996, page), ZV_OK);
    EXPECT_EQ(Bytes(page.begin(), page.end()), memory(ds1996, 0x120, 32));
    const Frames expected{kReset, kReset, concat({{0x25, 0x83, 0xCC, 0xF0, 0x20, 0x01}, Bytes(32, 0xFF)})};
    EXPECT_EQ(rig.requests(), expected);
}

TEST_P(MTKWAULinkTest, ReadPageWithCrcChecksAddressAndCrc) {
    touch(ds1996, 32);
    std::array<uint8_t, 32> page{};
    ASSERT_EQ(rig.kwau.readPageWithCrc(kPage1996, page), ZV_OK);
    EXPECT_EQ(Bytes(page.begin(), page.end()), memory(ds1996, 0x120, 32));
    EXPECT_EQ(rig.requests(), Frames{(Bytes{0x03, 0xC2, 0x20, 0x01})});

    struct Case {
        const char* name;
        uint32_t bit;
        uint8_t expected;
    };
    const Case cases[] = {
        {"address echo", 1 * 8 + 0, ZV_STATUS_WRONG_ADDRESS},
        {"data byte", 10 * 8 + 3, ZV_STATUS_CHECKSUM},
        {"crc byte", 36 * 8 + 7, ZV_STATUS_CHECKSUM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addFault(FaultRule::of(FaultKind::FlipBit, c.bit).onCommand(0xC2));
        EXPECT_EQ(rig.kwau.readPageWithCrc(kPage1996, page), c.expected);
    }
}

TEST_P(MTKWAULinkTest, ReadPageWithCrcOnAnAdapterWithoutItGives236) {
    test::RigOptions options = adapterOf(GetParam());
    options.firmware.offersPageCrc = false;
    test::TransportRig plain(options);
    plain.bus.attach(ds1996);
    ASSERT_EQ(plain.open(), ZV_OK);
    std::array<uint8_t, 32> page{};
    EXPECT_EQ(plain.kwau.readPageWithCrc(kPage1996, page), ZV_STATUS_NO_FAST_READ);
}

TEST_P(MTKWAULinkTest, Ds1996PageWriteGoesThroughTheScratchpad) {
    touch(ds1996, 32);
    const Bytes data = pattern(32, 0x90);
    ASSERT_EQ(rig.kwau.writePage(kPage1996, data), ZV_OK);

    // Write scratchpad at TA 0x0120; read it back (TA, E/S 0x1F after 32
    // bytes from offset 0, the data) with one more byte outside the frame;
    // copy with the same TA and E/S.
    const Frames expected{
        kReset,
        concat({{0x25, 0x82, 0xCC, 0x0F, 0x20, 0x01}, data}),
        kReset,
        concat({{0x26, 0x83, 0xCC, 0xAA}, Bytes(35, 0xFF)}),
        {0x00},
        kReset,
        {0x06, 0x82, 0xCC, 0x55, 0x20, 0x01, 0x1F},
        kReset,
    };
    EXPECT_EQ(rig.requests(), expected);
    EXPECT_EQ(memory(ds1996, 0x120, 32), data);

    std::array<uint8_t, 32> page{};
    ASSERT_EQ(rig.kwau.readPage(kPage1996, page), ZV_OK);
    EXPECT_EQ(Bytes(page.begin(), page.end()), data);
}

TEST_P(MTKWAULinkTest, Ds1977PageWriteCopiesWithThePasswordAndReadsBack) {
    touch(ds1977, 64);
    const Bytes data = pattern(64, 0x5C);
    std::array<uint8_t, 64> written{};
    std::copy(data.begin(), data.end(), written.begin());
    ASSERT_EQ(rig.kwau.writePage1977(kPage1977, written), ZV_OK);

    // E/S 0x3F after 64 bytes from offset 0; the copy holds the bus powered
    // for 30 ms (0x1E) and the chip's answer is then read.
    const Frames expected{
        kReset,
        concat({{0x45, 0x82, 0xCC, 0x0F, 0x40, 0x01}, data}),
        kReset,
        concat({{0x46, 0x83, 0xCC, 0xAA}, Bytes(67, 0xFF)}),
        {0x00},
        kReset,
        concat({{0x0F, 0x86, 0xCC, 0x99, 0x40, 0x01, 0x3F}, password(), {0x1E}}),
        {0x02, 0x83, 0xFF},
        kReset,
    };
    EXPECT_EQ(rig.requests(), expected);
    EXPECT_EQ(memory(ds1977, 0x140, 64), data);

    rig.firmware().frameLog().clear();
    std::array<uint8_t, 64> page{};
    ASSERT_EQ(rig.kwau.readPage1977(kPage1977, page), ZV_OK);
    EXPECT_EQ(Bytes(page.begin(), page.end()), data);
    EXPECT_EQ(rig.requests(), (Frames{kReset, concat({{0x0B, 0xC4, 0x40, 0x01}, password()})}));

    addFault(FaultRule::of(FaultKind::FlipBit, 30 * 8 + 1).onCommand(0xC4));
    EXPECT_EQ(rig.kwau.readPage1977(kPage1977, page), ZV_STATUS_CHECKSUM);
}

TEST_P(MTKWAULinkTest, ScratchpadThatDoesNotVerifyGives177AndNoCopy) {
    struct Case {
        const char* name;
        kwsim::MemoryChip& chip;
        uint8_t pageLength;
        uint32_t flippedBit;  // in the read-scratchpad answer
        uint8_t copyCommand;
        std::function<uint8_t()> write;
    };
    const Bytes data = pattern(64, 0x33);
    std::array<uint8_t, 64> page1977{};
    std::copy(data.begin(), data.end(), page1977.begin());
    const Case cases[] = {
        // Bit 5 of E/S turns 0x1F into 0x3F.
        {"DS1996 E/S 0x3F", ds1996, 32, 5 * 8 + 5, 0x55,
         [&] { return rig.kwau.writePage(kPage1996, Bytes(data.begin(), data.begin() + 32)); }},
        {"DS1977 data byte 10", ds1977, 64, (6 + 10) * 8, 0x99,
         [&] { return rig.kwau.writePage1977(kPage1977, page1977); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t pageAddress = c.pageLength == 32 ? 0x120 : 0x140;
        const Bytes before = memory(c.chip, pageAddress, c.pageLength);
        touch(c.chip, c.pageLength);
        // Every read-back is hurt, so the repeated attempts fail too.
        addFault(FaultRule::of(FaultKind::FlipBit, c.flippedBit).onCommand(0x83).striking(0));
        const uint64_t start = rig.elapsedMs();
        EXPECT_EQ(c.write(), 177);
        EXPECT_GE(rig.elapsedMs() - start, MTKWAU::kWriteBudgetMs);
        EXPECT_FALSE(copyIssued(rig.requests(), c.copyCommand));
        EXPECT_EQ(memory(c.chip, pageAddress, c.pageLength), before);

        rig.firmware().faults().rules().clear();
        rig.bus.detach(c.chip);
        ASSERT_EQ(rig.close(), ZV_OK);
    }
}

TEST_P(MTKWAULinkTest, EepromAndHardwareModel) {
    ASSERT_EQ(rig.open(), ZV_OK);
    ASSERT_EQ(rig.kwau.writeEeprom(0x10, 0x5A), ZV_OK);
    EXPECT_EQ(rig.firmware().eeprom()[0x10], 0x5A);
    uint8_t value = 0;
    ASSERT_EQ(rig.kwau.readEeprom(0x10, value), ZV_OK);
    EXPECT_EQ(value, 0x5A);
    ASSERT_EQ(rig.kwau.readEeprom(0x11, value), ZV_OK);
    EXPECT_EQ(value, 0xFF) << "erased";

    uint8_t model = 0;
    ASSERT_EQ(rig.kwau.readHardwareModel(model), ZV_OK);
    EXPECT_EQ(model, kHardwareModel);
    const Frames expected{{0x03, 0x60, 0x10, 0x5A}, {0x02, 0x61, 0x10}, {0x02, 0x61, 0x11}, {0x01, 0xFF}};
    EXPECT_EQ(rig.requests(), expected);
}

TEST_P(MTKWAULinkTest, ProgramModeDropsRtsAndLogsNothing) {
    ASSERT_EQ(rig.open(), ZV_OK);
    const uint64_t start = rig.elapsedMs();
    EXPECT_EQ(rig.kwau.enterProgramMode(), ZV_OK);
    EXPECT_TRUE(rig.firmware().programMode());
    EXPECT_GE(rig.elapsedMs() - start, MTKWAU::kProgramModeWaitMs);
    EXPECT_EQ(rig.requests(), Frames{(Bytes{0x01, 0xFA})});
    EXPECT_EQ(rig.runtime.log().lineCount(), 0u);
    if (!rig.onUsb()) {
        uint32_t lines = 0;
        ASSERT_TRUE(rig.serial.modemStatus(lines));
        EXPECT_EQ(lines, kModemDsr);
    }
}

TEST_P(MTKWAULinkTest, ProgramModeNotEnteredIsLoggedOnlyOnTheSerialAdapter) {
    ASSERT_EQ(rig.open(), ZV_OK);
    // The adapter refuses the request but its acknowledge arrives as 0 (a
    // bit lost on the line): once RTS drops it is off, not in program mode.
    addFault(FaultRule::of(FaultKind::Status, 1).onCommand(0xFA));
    addFault(FaultRule::of(FaultKind::FlipBit, 0).onCommand(0xFA));
    EXPECT_EQ(rig.kwau.enterProgramMode(), ZV_OK);
    EXPECT_FALSE(rig.firmware().programMode());
    EXPECT_EQ(rig.logged(ZV_STATUS_DSR_OFF, "KWAU.EnterProgramMode"), !rig.onUsb());
    EXPECT_EQ(rig.runtime.log().lineCount(), rig.onUsb() ? 0u : 1u);
}

TEST_P(MTKWAULinkTest, SendCodeFrameAndTheWordTheBootLoaderStores) {
    ASSERT_EQ(rig.open(), ZV_OK);
    ASSERT_EQ(rig.kwau.enterProgramMode(), ZV_OK);
    ASSERT_EQ(rig.kwau.sendCode(0x01, 0x07F3, 0x3412, false), ZV_OK);

    // 0xFF - 0xF3; 0x07 with its nibbles swapped; 0xF3 + 0x07 + 0x12 + 0x34
    // = 0x140; 0x34 swapped; 0xFF - 0x12; the filler without randomness.
    const Bytes head{0x01, 0x0C, 0x70, 0x40, 0x43, 0xED, 0xF0};
    EXPECT_EQ(rig.requests().back(), concat({head, {referenceCrc8(head)}}));
    EXPECT_EQ(rig.firmware().programWords().at(0x07F3), (ProgramWord{0x01, 0x3412}));
}

TEST_P(MTKWAULinkTest, SetNumberWritesIdentityBytesAsProgramWords) {
    ASSERT_EQ(rig.open(), ZV_OK);
    ASSERT_EQ(rig.kwau.enterProgramMode(), ZV_OK);
    const ID8 id{{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}};
    for (uint8_t which : {0, 4, 8}) EXPECT_EQ(rig.kwau.setNumber(0x02, which, id), ZV_OK) << int{which};

    std::map<uint16_t, ProgramWord> expected;
    for (uint16_t i = 0; i < 4; ++i) {
        const auto word = static_cast<uint16_t>(0x3400 + id.bytes[3 + i]);
        expected[static_cast<uint16_t>(0x07F0 + i)] = {0x02, word};
        expected[static_cast<uint16_t>(0x07F4 + i)] = {0x02, word};
    }
    for (uint16_t i = 0; i < 8; ++i) {
        expected[static_cast<uint16_t>(0x07F8 + i)] = {0x02, static_cast<uint16_t>(0x3400 + id.bytes[i])};
    }
    EXPECT_EQ(rig.firmware().programWords(), expected);

    const size_t sent = rig.requests().size();
    EXPECT_EQ(rig.kwau.setNumber(0x02, 2, id), ZV_OK);
    EXPECT_EQ(rig.requests().size(), sent);
}

// The 1-Wire driver adapter has no command language, and an unknown model
// none at all: every page operation refuses before anything is sent.
TEST(MTKWAUModelTest, PageOperationsWithoutTheLanguageSendNothing) {
    test::TransportRig rig;
    rig.chip.TechInfo.PageLength = 32;
    std::array<uint8_t, 32> page{};
    std::array<uint8_t, 64> page1977{};
    const std::pair<const char*, std::function<uint8_t()>> operations[] = {
        {"chipReset", [&] { return rig.kwau.chipReset(); }},
        {"findChip", [&] { return rig.kwau.findChip(); }},
        {"readPage", [&] { return rig.kwau.readPage(1, page); }},
        {"readPageWithCrc", [&] { return rig.kwau.readPageWithCrc(1, page); }},
        {"writePage", [&] { return rig.kwau.writePage(1, page); }},
        {"readPage1977", [&] { return rig.kwau.readPage1977(1, page1977); }},
        {"writePage1977", [&] { return rig.kwau.writePage1977(1, page1977); }},
    };
    for (const auto& [model, expected] : {std::pair<uint8_t, uint8_t>{ZV_MODEL_KWC, ZV_STATUS_NOT_ON_ADAPTER},
                                          std::pair<uint8_t, uint8_t>{9, ZV_STATUS_UNKNOWN_MODEL}}) {
        rig.downloader.model = model;
        for (const auto& [name, operation] : operations) {
            SCOPED_TRACE(name);
            EXPECT_EQ(operation(), expected) << "model " << int{model};
        }
    }
    EXPECT_EQ(rig.framesOnEitherAdapter(), 0u);
}

}  // namespace
}  // namespace zorvik
