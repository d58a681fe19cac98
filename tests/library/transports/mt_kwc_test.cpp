#include "transports/mt_kwc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "adapters/kwc_driver.h"
#include "foundation/id8.h"
#include "library/support/host_callbacks.h"
#include "onewire/chips.h"
#include "onewire/ds1982.h"
#include "onewire/ds1990a.h"
#include "onewire/nvram_chip.h"

namespace zorvik {
namespace {

using kwsim::BusEvent;
using kwsim::NvramChip;
using kwsim::Rom;
using test::HostCallbacks;

constexpr int16_t kAdapterPort = 3;

// A ROM in the library's stored order, written out by hand.
ID8 stored(const Rom& rom) { return ID8{{rom[0], rom[6], rom[5], rom[4], rom[3], rom[2], rom[1], rom[7]}}; }

bool sameId(const ID8& a, const ID8& b) { return std::equal(a.bytes, a.bytes + 8, b.bytes); }

class MTKWCTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostCallbacks::reset();
        runtime.setApplicationPM(&HostCallbacks::pump);
        HostCallbacks::pumpCalls = 0;
        downloader.port = "COM3";
    }
    void TearDown() override { HostCallbacks::reset(); }

    // Opens the session, identifies the adapter and finds the device, the
    // only one on the probe; the wire record starts after that.
    void touch(kwsim::OneWireDevice& device, uint8_t pageLength = 32) {
        probe.attach(device);
        ASSERT_EQ(kwc.open(), ZV_OK);
        ASSERT_EQ(kwc.identifyAdapter(), ZV_OK);
        ASSERT_EQ(kwc.findChip(), ZV_OK);
        ASSERT_TRUE(sameId(chip.ID, stored(device.rom())));
        chip.TechInfo.PageLength = pageLength;
        probe.events().clear();
    }

    // Whether a failure "label: code" was logged.
    bool logged(const std::string& failure) {
        return runtime.log().full().find(failure + " ") != std::string::npos;
    }

    uint64_t elapsedMs() const { return clock.elapsedMs(); }

    VirtualClock clock;
    kwsim::SimTime time{clock};
    kwsim::Bus probe{time};
    const Rom adapterRom = kwsim::romFor(0x01, 0xA1B2C3D4E5F6);
    kwsim::KwcDriver driver{time, kAdapterPort, adapterRom, probe};
    Runtime runtime{clock};
    MTDownloader downloader;
    rChip chip{};
    MTKWC kwc{runtime, driver, downloader, chip};
    NvramChip ds1996{NvramChip::kDs1996, 0x12A4F1};
};

TEST_F(MTKWCTest, OpenTakesComAndOneOrTwoDigits) {
    struct Case {
        const char* name;
        int16_t adapterPort;
        uint8_t expected;
    };
    const Case cases[] = {
        {"com3", 3, ZV_OK},       {"COM12", 12, ZV_OK},   {"Com07", 7, ZV_OK},
        {"COM12", 3, 141},        {"COMX", 3, 140},       {"LPT1", 1, 140},
        {"COM", 3, 140},          {"COM1X", 1, 140},      {"COM123", 12, 140},
        {"COM-1", 1, 140},        {" COM3", 3, 140},      {"", 3, 140},
        // A device path goes to the driver, which here knows its port only
        // by number.
        {"/dev/ttyS2", 3, 141},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kwsim::KwcDriver portDriver{time, c.adapterPort, adapterRom, probe};
        MTKWC transport{runtime, portDriver, downloader, chip};
        downloader.port = c.name;
        EXPECT_EQ(transport.open(), c.expected);
        EXPECT_EQ(portDriver.sessionOpen(), c.expected == ZV_OK);
        if (c.expected != ZV_OK) {
            EXPECT_NE(runtime.log().latest().find(std::to_string(c.expected)), std::string::npos);
            continue;
        }
        EXPECT_EQ(transport.close(), ZV_OK);
        EXPECT_FALSE(portDriver.sessionOpen());
        EXPECT_EQ(transport.close(), 145) << "no session to end";
    }
}

TEST_F(MTKWCTest, FailedSetupEndsTheSessionSoThatTheNextOpenCanStart) {
    kwsim::KwcFaults faults;
    faults.refuseSetup = true;
    driver.setFaults(faults);
    EXPECT_EQ(kwc.open(), 142);
    EXPECT_TRUE(logged("KWC.Setup: 142")) << runtime.log().full();
    EXPECT_FALSE(driver.sessionOpen());

    driver.setFaults({});
    EXPECT_EQ(kwc.open(), ZV_OK);
    EXPECT_EQ(kwc.open(), 141) << "the driver runs one session at a time";
}

TEST_F(MTKWCTest, IdentifyAdapterStoresTheAdaptersOwnChip) {
    EXPECT_EQ(kwc.identifyAdapter(), 144) << "no session";
    ASSERT_EQ(kwc.open(), ZV_OK);
    probe.attach(ds1996);
    ASSERT_EQ(kwc.identifyAdapter(), ZV_OK);
    const ID8 expected{{0x01, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, adapterRom[7]}};
    EXPECT_TRUE(sameId(downloader.id, expected)) << id8ToStr(downloader.id);
}

TEST_F(MTKWCTest, FindChipWalksTheProbeAndSkipsTheAdapterChip) {
    NvramChip ds1995{NvramChip::kDs1995, 0x12A4F1};
    probe.attach(ds1995);
    probe.attach(ds1996);
    ASSERT_EQ(kwc.open(), ZV_OK);
    ASSERT_EQ(kwc.identifyAdapter(), ZV_OK);

    ASSERT_EQ(kwc.findChip(), ZV_OK);
    EXPECT_TRUE(sameId(chip.ID, stored(ds1996.rom())));
    ASSERT_EQ(kwc.findChip(), ZV_OK);
    EXPECT_TRUE(sameId(chip.ID, stored(ds1995.rom())));

    // Past the end the search starts over, meets the adapter chip and goes
    // on to the first chip of the probe.
    runtime.log().clear();
    ASSERT_EQ(kwc.findChip(), ZV_OK);
    EXPECT_TRUE(sameId(chip.ID, stored(ds1996.rom())));
    EXPECT_EQ(runtime.log().full(),
              "TMNext: 146 no chip found\n"
              "EqualID: 147 the chip found is the adapter's own identification chip\n");
}

TEST_F(MTKWCTest, FindChipWithOnlyTheAdapterChipFailsOnceTheBudgetIsSpent) {
    ASSERT_EQ(kwc.open(), ZV_OK);
    ASSERT_EQ(kwc.identifyAdapter(), ZV_OK);
    const uint64_t start = elapsedMs();
    const uint8_t status = kwc.findChip();
    EXPECT_TRUE(status == 146 || status == 147) << int{status};
    EXPECT_GE(elapsedMs() - start, 1000u);
    EXPECT_LT(elapsedMs() - start, 1100u);
    EXPECT_GT(HostCallbacks::pumpCalls, 0);
    EXPECT_TRUE(logged("TMNext: 146"));
    EXPECT_TRUE(logged("EqualID: 147"));
}

TEST_F(MTKWCTest, IdWithBadCrcIsRetried) {
    Rom broken = kwsim::romFor(0x0C, 0x77);
    broken[7] ^= 0x5A;
    kwsim::Ds1990a bad{broken};
    NvramChip ds1995{NvramChip::kDs1995, 0x12A4F1};
    probe.attach(bad);  // met before the DS1995
    probe.attach(ds1995);
    ASSERT_EQ(kwc.open(), ZV_OK);
    ASSERT_EQ(kwc.identifyAdapter(), ZV_OK);
    EXPECT_EQ(kwc.findChip(), ZV_OK);
    EXPECT_TRUE(sameId(chip.ID, stored(ds1995.rom())));
    EXPECT_TRUE(logged("KWC.CRC8: 148"));
}

TEST_F(MTKWCTest, StopFromThePumpEndsAPageRead) {
    touch(ds1996);
    probe.detach(ds1996);  // taken away: resets find no presence
    HostCallbacks::onPump = [this] { runtime.requestStop(); };
    const uint64_t start = elapsedMs();
    uint8_t page[32] = {};
    EXPECT_EQ(kwc.readPage(0, page), ZV_STATUS_STOPPED);
    EXPECT_LT(elapsedMs() - start, 100u);
    EXPECT_EQ(HostCallbacks::pumpCalls, 1);
    EXPECT_EQ(runtime.log().latest(), "KWC.ReadPage: 255 stopped by the user");
}

// The bus record reduced to what a test compares: kind, byte written, line.
using WireStep = std::tuple<BusEvent::Kind, uint8_t, uint8_t>;

std::vector<WireStep> wire(const std::vector<BusEvent>& events) {
    std::vector<WireStep> steps;
    for (const BusEvent& e : events) steps.emplace_back(e.kind, e.written, e.line);
    return steps;
}

TEST_F(MTKWCTest, PageWriteGoesThroughTheScratchpadAndReadsBack) {
    touch(ds1996);
    std::array<uint8_t, 32> data{};
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xC0 + i * 3);
    constexpr uint16_t kPage = 201;  // address 0x1920
    ASSERT_EQ(kwc.writePage(kPage, data.data()), ZV_OK);

    std::vector<WireStep> expected;
    auto reset = [&] { expected.emplace_back(BusEvent::Kind::Reset, 0, 1); };
    auto write = [&](std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) expected.emplace_back(BusEvent::Kind::Byte, b, b);
    };
    auto read = [&](std::initializer_list<uint8_t> lines) {
        for (uint8_t line : lines) expected.emplace_back(BusEvent::Kind::Byte, 0xFF, line);
    };
    const Rom& r = ds1996.rom();
    auto select = [&] {
        reset();
        write({0x55, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]});
    };
    select();
    write({0x0F, 0x20, 0x19});
    for (uint8_t b : data) write({b});
    select();
    write({0xAA});
    read({0x20, 0x19, 0x1F});
    for (uint8_t b : data) read({b});
    select();
    write({0x55, 0x20, 0x19, 0x1F});
    reset();
    EXPECT_EQ(wire(probe.events()), expected);

    const auto memory = ds1996.memory().subspan(0x1920, 32);
    EXPECT_TRUE(std::equal(memory.begin(), memory.end(), data.begin()));
    std::array<uint8_t, 32> back{};
    ASSERT_EQ(kwc.readPage(kPage, back.data()), ZV_OK);
    EXPECT_EQ(back, data);
}

TEST_F(MTKWCTest, PartialScratchpadIsNeverCopied) {
    touch(ds1996);
    const std::array<uint8_t, 32> before = [] {
        std::array<uint8_t, 32> page{};
        page.fill(0x11);
        return page;
    }();
    ds1996.load(3 * 32, before);
    // Contact breaks halfway through the last data byte of every attempt:
    // attempt = match (9) + 0F TA1 TA2 (3) + data (32), then match (9),
    // AA and three register reads; 57 bytes until the check ends it.
    kwsim::KwcFaults faults;
    faults.contactBreaks = {.at = 44, .period = 57};
    driver.setFaults(faults);
    std::array<uint8_t, 32> data{};
    data.fill(0x5A);
    const uint64_t start = elapsedMs();
    EXPECT_EQ(kwc.writePage(3, data.data()), 152);
    EXPECT_GE(elapsedMs() - start, 1000u);
    EXPECT_TRUE(logged("KWC.ScratchpadAddress: 152"));

    // Every E/S read had the partial-byte flag set, and memory kept its bytes.
    std::vector<uint8_t> endingStatuses;
    const auto& events = probe.events();
    for (size_t i = 0; i + 3 < events.size(); ++i)
        if (events[i].written == 0xAA && events[i + 1].written == 0xFF)
            endingStatuses.push_back(events[i + 3].line);
    ASSERT_FALSE(endingStatuses.empty());
    for (uint8_t es : endingStatuses) EXPECT_EQ(es, 0x3F);
    const auto memory = ds1996.memory().subspan(3 * 32, 32);
    EXPECT_TRUE(std::equal(memory.begin(), memory.end(), before.begin()));
}

TEST_F(MTKWCTest, PageLengthOutsideOneTo64IsRefusedBeforeTheBus) {
    touch(ds1996);
    uint8_t page[80];
    for (uint8_t length : {uint8_t{0}, uint8_t{65}, uint8_t{255}}) {
        SCOPED_TRACE(int{length});
        chip.TechInfo.PageLength = length;
        std::fill(std::begin(page), std::end(page), 0xEE);
        EXPECT_EQ(kwc.readPage(0, page), ZV_STATUS_NO_PAGE_ACCESS);
        EXPECT_EQ(kwc.writePage(0, page), ZV_STATUS_NO_PAGE_ACCESS);
        EXPECT_TRUE(probe.events().empty());
        EXPECT_TRUE(std::all_of(std::begin(page), std::end(page), [](uint8_t b) { return b == 0xEE; }));
    }
    chip.TechInfo.PageLength = 64;
    EXPECT_EQ(kwc.readPage(0, nullptr), ZV_STATUS_PRECONDITION);
    EXPECT_EQ(kwc.writePage(0, nullptr), ZV_STATUS_PRECONDITION);
    EXPECT_TRUE(probe.events().empty());
    EXPECT_EQ(kwc.readPage(0, page), ZV_OK);
    EXPECT_EQ(page[64], 0xEE) << "reads page-length bytes, no more";
}

TEST_F(MTKWCTest, Ds1982ReadSkipsTheCrcAndWriteOnlyClearsBits) {
    kwsim::Ds1982 eprom{0x5544};
    eprom.load(0x10, {0xF5});
    touch(eprom);

    uint8_t value = 0;
    ASSERT_EQ(kwc.ds1982Read(0x10, value), ZV_OK);
    EXPECT_EQ(value, 0xF5);

    ASSERT_EQ(kwc.ds1982Write(0x10, 0x35), ZV_OK);
    EXPECT_EQ(eprom.memory()[0x10], 0x35);
    EXPECT_NE(runtime.log().full().find("KWC.DS1982Write: read back 53\n"), std::string::npos);

    // Bits 1 and 3 would have to go back from 0 to 1.
    const uint64_t start = elapsedMs();
    EXPECT_EQ(kwc.ds1982Write(0x10, 0x3F), 148);
    EXPECT_GE(elapsedMs() - start, 1000u);
    EXPECT_TRUE(logged("KWC.DS1982Verify: 148"));
    EXPECT_EQ(eprom.memory()[0x10], 0x35);

    // The chip holds 128 bytes; an address beyond is refused unsent.
    probe.events().clear();
    EXPECT_EQ(kwc.ds1982Read(0x80, value), ZV_STATUS_PRECONDITION);
    EXPECT_EQ(kwc.ds1982Write(0xFFFF, 0), ZV_STATUS_PRECONDITION);
    EXPECT_TRUE(probe.events().empty());
}

TEST_F(MTKWCTest, Ds1982BytesAreRefusedOnAnyOtherChip) {
    // A DS1996 answers the read command with its data at once: taken for a
    // DS1982's answer, its byte 0x11 would come back as byte 0x10.
    ds1996.load(0x10, {0xA1, 0xB2});
    touch(ds1996);

    uint8_t value = 0xEE;
    EXPECT_EQ(kwc.ds1982Read(0x10, value), ZV_STATUS_WRONG_CHIP);
    EXPECT_EQ(value, 0xEE);
    EXPECT_EQ(kwc.ds1982Write(0x10, 0x35), ZV_STATUS_WRONG_CHIP);
    EXPECT_TRUE(logged("KWC.DS1982Family: 214"));
    EXPECT_TRUE(probe.events().empty()) << "nothing goes to the chip";
    EXPECT_EQ(ds1996.memory()[0x10], 0xA1);
}

TEST_F(MTKWCTest, PrimitiveFailuresCarryTheirCodesAndContexts) {
    struct Case {
        const char* what;
        kwsim::KwcFaults faults;
        std::function<uint8_t(MTKWC&)> operation;
        uint8_t expected;
        std::vector<std::string> failures;
    };
    kwsim::KwcFaults matchWriteFails;
    matchWriteFails.touchByteFails.at = 1;  // the Match ROM command byte
    kwsim::KwcFaults firstReadFails;
    firstReadFails.touchByteFails.at = 13;  // after match (9) and F0 TA1 TA2
    kwsim::KwcFaults noPresence;
    noPresence.noPresence = true;
    kwsim::KwcFaults noPulse;
    noPulse.refuseProgramPulse = true;
    uint8_t page[32];
    const auto readPage = [&](MTKWC& t) { return t.readPage(1, page); };

    const Case cases[] = {
        {"write not echoed, then retried", matchWriteFails, readPage, ZV_OK,
         {"TMTouchByte: 149", "KWC.Write: 149", "KWC.Chip_ROMMatch: 149"}},
        {"read fails, then retried", firstReadFails, readPage, ZV_OK, {"TMTouchByte: 150", "KWC.Read: 150"}},
        {"no presence", noPresence, readPage, 151, {"TMTouchReset: 151", "KWC.Chip_Reset: 151"}},
        {"no programming pulse", noPulse, [](MTKWC& t) { return t.ds1982Write(0, 0x00); }, 151,
         {"TMProgramPulse: 151", "KWC.ProgrammingPulse: 151"}},
    };
    kwsim::Ds1982 eprom{0x5544};
    touch(eprom);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runtime.log().clear();
        driver.setFaults(c.faults);
        EXPECT_EQ(c.operation(kwc), c.expected);
        for (const std::string& failure : c.failures) EXPECT_TRUE(logged(failure)) << failure;
    }
    EXPECT_EQ(eprom.memory()[0], 0xFF) << "never programmed without a pulse";
}

}  // namespace
}  // namespace zorvik
