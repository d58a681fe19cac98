// The 1-Wire driver adapter on the serial 1-Wire driver, over both kinds of
// serial master as the simulator models them byte by byte on the line: a
// DS2480B (with and without the 12 V programming supply) and a passive
// UART-timed master. One bus carries the adapter's identification chip and
// the probe's chips alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "adapters/ds2480b.h"
#include "adapters/passive_line.h"
#include "adapters/serial_master_port.h"
#include "foundation/id8.h"
#include "library/support/host_callbacks.h"
#include "onewire/chips.h"
#include "onewire/ds1982.h"
#include "onewire/ds1990a.h"
#include "onewire/nvram_chip.h"
#include "platform/serial_onewire_driver.h"
#include "transports/mt_kwc.h"

namespace zorvik {
namespace {

using kwsim::NvramChip;
using kwsim::Rom;
using test::HostCallbacks;

struct MasterCase {
    const char* name;
    const char* kind;  // what the session finds
    bool ds2480b;
    bool vpp;
};

const MasterCase kMasters[] = {
    {"DS2480B", "DS2480B", true, false},
    {"DS2480B_12V", "DS2480B", true, true},
    {"Passive", "passive", false, false},
};

ID8 stored(const Rom& rom) { return id8FromBusOrder(rom.data()); }

// ROM order of the standard search: at a bit where devices differ the 0
// goes first, so ROMs compare from bit 0 up.
bool searchedBefore(const Rom& a, const Rom& b) {
    for (int bit = 0; bit < 64; ++bit) {
        const int x = (a[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1;
        const int y = (b[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1;
        if (x != y) return x < y;
    }
    return false;
}

class SerialMasterKwc : public ::testing::TestWithParam<MasterCase> {
protected:
    void SetUp() override {
        HostCallbacks::reset();
        runtime.setApplicationPM(&HostCallbacks::pump);
        downloader.port = "COM1";
        probe.attach(adapterChip);
    }
    void TearDown() override { HostCallbacks::reset(); }

    static std::unique_ptr<kwsim::SerialMaster> make(const MasterCase& c, kwsim::Bus& bus) {
        if (c.ds2480b) return std::make_unique<kwsim::Ds2480b>(bus, kwsim::Ds2480bConfig{c.vpp});
        return std::make_unique<kwsim::PassiveLine>(bus);
    }

    // Opens, identifies the adapter with nothing on the probe, then puts the
    // chip on the probe and finds it.
    void touch(kwsim::OneWireDevice& device, uint8_t pageLength = 32) {
        ASSERT_EQ(kwc.open(), ZV_OK) << runtime.log().full();
        ASSERT_EQ(kwc.identifyAdapter(), ZV_OK) << runtime.log().full();
        probe.attach(device);
        ASSERT_EQ(kwc.findChip(), ZV_OK) << runtime.log().full();
        ASSERT_TRUE(equalId(chip.ID, stored(device.rom()))) << id8ToStr(chip.ID);
        chip.TechInfo.PageLength = pageLength;
    }

    bool logged(const std::string& failure) {
        return runtime.log().full().find(failure + " ") != std::string::npos;
    }

    VirtualClock clock;
    kwsim::SimTime time{clock};
    kwsim::Bus probe{time};
    kwsim::Ds1990a adapterChip{kwsim::romFor(kwsim::Ds1990a::kFamily, 0x0000004B5743ull)};
    std::unique_ptr<kwsim::SerialMaster> master = make(GetParam(), probe);
    kwsim::SerialMasterPortConfig portConfig{"COM1", false};
    kwsim::SerialMasterPort port{time, *master, portConfig};
    SerialOneWireDriver driver{port, clock};
    Runtime runtime{clock};
    MTDownloader downloader;
    rChip chip{};
    MTKWC kwc{runtime, driver, downloader, chip};
    NvramChip ds1996{NvramChip::kDs1996, 0x12A4F1};
};

TEST_P(SerialMasterKwc, OpenFindsTheMasterOnTheNamedPort) {
    struct Case {
        const char* name;
        uint8_t expected;
    };
    for (const Case& c : {Case{"COM1", ZV_OK}, Case{"com1", ZV_OK}, Case{"/dev/ttyS0", ZV_OK}, Case{"COMX", 140},
                          Case{"COM123", 140}, Case{"LPT1", 140}}) {
        SCOPED_TRACE(c.name);
        downloader.port = c.name;
        EXPECT_EQ(kwc.open(), c.expected) << runtime.log().full();
        if (c.expected != ZV_OK) continue;
        EXPECT_EQ(driver.masterKind(), GetParam().kind);
        EXPECT_EQ(kwc.open(), 141) << "one session at a time";
        EXPECT_EQ(kwc.close(), ZV_OK);
        EXPECT_FALSE(port.isOpen()) << "the session's end releases the port";
    }
}

TEST_P(SerialMasterKwc, IdentifyMeetsTheAdapterChipAndFindChipPassesIt) {
    touch(ds1996);
    EXPECT_TRUE(equalId(downloader.id, stored(adapterChip.rom()))) << id8ToStr(downloader.id);
    // The chip sorts before the adapter's DS1990A in ROM order, so the
    // search went to the end, started over and took the chip first.
    EXPECT_TRUE(logged("TMNext: 146")) << runtime.log().full();

    // The next touch meets the adapter's chip and goes on past it.
    runtime.log().clear();
    ASSERT_EQ(kwc.findChip(), ZV_OK) << runtime.log().full();
    EXPECT_TRUE(equalId(chip.ID, stored(ds1996.rom())));
    EXPECT_TRUE(logged("EqualID: 147")) << runtime.log().full();

    // Taken away: the search finds only the adapter, then the end, until
    // the budget is spent.
    probe.detach(ds1996);
    const uint64_t start = clock.elapsedMs();
    const uint8_t status = kwc.findChip();
    EXPECT_TRUE(status == 146 || status == 147) << int{status};
    EXPECT_GE(clock.elapsedMs() - start, 1000u);
    EXPECT_LT(clock.elapsedMs() - start, 1500u);
}

TEST_P(SerialMasterKwc, FindChipWalksSeveralChipsInRomOrder) {
    ASSERT_EQ(kwc.open(), ZV_OK) << runtime.log().full();
    ASSERT_EQ(kwc.identifyAdapter(), ZV_OK) << runtime.log().full();
    NvramChip a{NvramChip::kDs1996, 0x000000000102ull};
    NvramChip b{NvramChip::kDs1995, 0x0000800000FFull};
    kwsim::Ds1982 c{0x00000000ABCDull};
    NvramChip d{NvramChip::kDs1996, 0x000000000103ull};
    std::vector<const kwsim::OneWireDevice*> expected;
    for (kwsim::OneWireDevice* device : std::initializer_list<kwsim::OneWireDevice*>{&a, &b, &c, &d}) {
        probe.attach(*device);
        expected.push_back(device);
    }
    std::sort(expected.begin(), expected.end(),
              [](const auto* x, const auto* y) { return searchedBefore(x->rom(), y->rom()); });

    // Each round of touches: every chip once, the adapter's passed over.
    for (int round = 0; round < 2; ++round) {
        std::vector<const kwsim::OneWireDevice*> found;
        while (found.size() < expected.size()) {
            ASSERT_EQ(kwc.findChip(), ZV_OK) << runtime.log().full();
            for (const auto* device : expected)
                if (equalId(chip.ID, stored(device->rom()))) found.push_back(device);
        }
        EXPECT_EQ(found, expected) << "round " << round;
    }
}

// A ROM that fails its CRC8 (a misread) is never handed out: that search
// step answers "none", and the next one goes on past it.
TEST_P(SerialMasterKwc, FindChipPassesARomWhoseCrcFails) {
    ASSERT_EQ(kwc.open(), ZV_OK) << runtime.log().full();
    ASSERT_EQ(kwc.identifyAdapter(), ZV_OK) << runtime.log().full();
    Rom broken = kwsim::romFor(0x0C, 0x10);
    broken[7] ^= 0x5A;
    kwsim::Ds1990a bad{broken};
    probe.attach(bad);
    probe.attach(ds1996);
    ASSERT_TRUE(searchedBefore(bad.rom(), ds1996.rom()));
    ASSERT_EQ(kwc.findChip(), ZV_OK) << runtime.log().full();
    EXPECT_TRUE(equalId(chip.ID, stored(ds1996.rom())));
    EXPECT_FALSE(logged("KWC.CRC8: 148")) << runtime.log().full();
}

// The driver's own answers where MTKWC's conversations cannot show them:
// with the adapter's chip on the one bus, a reset always meets presence.
TEST_P(SerialMasterKwc, OnAnEmptyBusResetsMeetNoPresenceAndTheSearchFindsNothing) {
    probe.detach(adapterChip);
    const int32_t session = driver.startSession(1, SerialOneWireDriver::kSerialPortType);
    ASSERT_GT(session, 0) << driver.lastError();
    EXPECT_EQ(driver.touchReset(session), 0);
    std::vector<uint8_t> state(kOneWireSearchStateSize);
    EXPECT_EQ(driver.first(session, state), 0);
    probe.attach(adapterChip);
    EXPECT_EQ(driver.touchReset(session), 1);
    EXPECT_EQ(driver.next(session, state), 1);
    EXPECT_EQ(driver.endSession(session), 1);
}

TEST_P(SerialMasterKwc, PagesWriteAndReadExactlyWithEveryByteValue) {
    touch(ds1996);
    // 0xE3 switches a DS2480B out of data mode, 0xE1 into it, 0xF0/0x00 are
    // a passive master's reset and zero slot: on the bus they are data.
    const std::array<std::array<uint8_t, 32>, 3> pages = [] {
        std::array<std::array<uint8_t, 32>, 3> p{};
        p[0].fill(0xE3);
        for (size_t i = 0; i < 32; ++i) p[1][i] = static_cast<uint8_t>(i % 2 == 0 ? 0xE3 : 0xE1);
        for (size_t i = 0; i < 32; ++i) p[2][i] = static_cast<uint8_t>(0xE0 + i * 7);
        return p;
    }();
    for (uint16_t page = 0; page < pages.size(); ++page) {
        SCOPED_TRACE(page);
        const uint16_t at = static_cast<uint16_t>(100 + page);
        ASSERT_EQ(kwc.writePage(at, pages[page].data()), ZV_OK) << runtime.log().full();
        const auto memory = ds1996.memory().subspan(at * 32u, 32);
        EXPECT_TRUE(std::equal(memory.begin(), memory.end(), pages[page].begin()));
        std::array<uint8_t, 32> back{};
        ASSERT_EQ(kwc.readPage(at, back.data()), ZV_OK) << runtime.log().full();
        EXPECT_EQ(back, pages[page]);
    }
}

TEST_P(SerialMasterKwc, Ds1982ReadsEverywhereAndIsWrittenOnlyWithTwelveVolts) {
    kwsim::Ds1982 eprom{0x5544};
    eprom.load(0x10, {0xF5});
    touch(eprom);
    uint8_t value = 0;
    ASSERT_EQ(kwc.ds1982Read(0x10, value), ZV_OK) << runtime.log().full();
    EXPECT_EQ(value, 0xF5);

    const bool programs = GetParam().vpp;
    EXPECT_EQ(kwc.ds1982Write(0x10, 0x35), programs ? ZV_OK : 151) << runtime.log().full();
    EXPECT_EQ(eprom.memory()[0x10], programs ? 0x35 : 0xF5);
    if (!programs) {
        EXPECT_TRUE(logged("KWC.ProgrammingPulse: 151")) << runtime.log().full();
    }
}

INSTANTIATE_TEST_SUITE_P(Masters, SerialMasterKwc, ::testing::ValuesIn(kMasters),
                         [](const ::testing::TestParamInfo<MasterCase>& info) { return std::string(info.param.name); });

// A port where nothing answers, and one that does not open: no session,
// and the log says why.
TEST(SerialMasterKwcStart, NoMasterOrNoPortGives141WithTheReason) {
    VirtualClock clock;
    kwsim::SimTime time{clock};
    kwsim::Bus probe{time};
    kwsim::PassiveLine line{probe};
    kwsim::SerialMasterPort silent{time, line, {"/dev/ttyUSB0", true}};
    SerialOneWireDriver driver{silent, clock};
    Runtime runtime{clock};
    MTDownloader downloader;
    rChip chip{};
    MTKWC kwc{runtime, driver, downloader, chip};

    downloader.port = "/dev/ttyUSB0";
    EXPECT_EQ(kwc.open(), 141);
    EXPECT_EQ(runtime.log().latest(),
              "KWC.StartSession (no 1-Wire master answers on /dev/ttyUSB0): 141 the 1-Wire driver session cannot "
              "start");
    EXPECT_FALSE(silent.isOpen()) << "a port without a master is let go";

    downloader.port = "COM2";
    EXPECT_EQ(kwc.open(), 141);
    EXPECT_NE(runtime.log().latest().find("KWC.StartSession (COM2 (/dev/ttyS1) could not be opened): 141"),
              std::string::npos)
        << runtime.log().latest();
}

}  // namespace
}  // namespace zorvik
