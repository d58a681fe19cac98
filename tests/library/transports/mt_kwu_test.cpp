#include "transports/mt_kwu.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "library/transports/transport_rig.h"
#include "onewire/nvram_chip.h"

namespace zorvik {
namespace {

using kwsim::FaultKind;
using kwsim::FaultRule;
using test::Bytes;
using Calls = std::vector<std::string>;

constexpr std::array<uint8_t, 8> kAdapterId8{0x81, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};

test::RigOptions usbAdapter() {
    test::RigOptions options;
    options.model = ZV_MODEL_KWD;
    options.firmware.identity = {0xA1, 0xB2, 0xC3, 0xD4};
    options.usb.firmware.id8 = kAdapterId8;
    return options;
}

class G2Reader final : public kwsim::AttachedReader {
public:
    uint8_t generation() const override { return 2; }
};

// The USB adapter with a DS1996 on its bus, no two pages alike.
struct UsbBench {
    explicit UsbBench(test::RigOptions options = usbAdapter()) : rig(options) {
        for (uint32_t address = 0; address < 0x2000; ++address) {
            ds1996.memory()[address] = static_cast<uint8_t>(address * 7 + (address >> 8));
        }
        rig.bus.attach(ds1996);
        rig.chip.TechInfo.PageLength = 32;
    }
    void openAdapter() { ASSERT_EQ(rig.kwu.open(), ZV_OK); }
    void addFault(const FaultRule& rule) { rig.firmware().faults().add(rule); }
    Bytes memory(uint32_t address, uint32_t length) {
        return Bytes(ds1996.memory().begin() + address, ds1996.memory().begin() + address + length);
    }

    test::TransportRig rig;
    kwsim::NvramChip ds1996{kwsim::NvramChip::kDs1996, 0x00000012A4F1ull};
};

class MTKWUTest : public ::testing::Test, public UsbBench {
protected:
    explicit MTKWUTest(test::RigOptions options = usbAdapter()) : UsbBench(options) {}
};

TEST_F(MTKWUTest, OpensByDescriptionPowerCyclesAndSetsTheTimeouts) {
    openAdapter();
    EXPECT_EQ(rig.ftdi.calls.at(1), std::string("openEx description ") + test::kRigUsbDescription);
    EXPECT_TRUE(rig.usb.powered());
    EXPECT_EQ(rig.usb.readTimeoutMs(), 600u);
    EXPECT_GE(rig.elapsedMs(), 100u) << "power off for 100 ms";
    EXPECT_EQ(rig.kwu.identifyAdapter(), ZV_OK);
}

class MTKWUBySerialTest : public MTKWUTest {
protected:
    static test::RigOptions bySerial() {
        test::RigOptions options = usbAdapter();
        options.usb.description = "VARNO adapter KWX";
        options.usb.serialNumber = MTKWU::kSerialNumbers[1];
        return options;
    }
    MTKWUBySerialTest() : MTKWUTest(bySerial()) {}
};

TEST_F(MTKWUBySerialTest, OpensByAKnownSerialNumberWhenNoDescriptionMatches) {
    openAdapter();
    Calls opens;
    for (const std::string& call : rig.ftdi.calls) {
        if (call.starts_with("openEx")) opens.push_back(call);
    }
    Calls expected;
    for (const char* description : {"VARNO adapter KWD", "VARNO adapter KWD", "VARNO adapter KWD+",
                                    "VARNO adapter USB", "T"}) {
        expected.push_back(std::string("openEx description ") + description);
    }
    expected.push_back(std::string("openEx serial ") + MTKWU::kSerialNumbers[0]);
    expected.push_back(std::string("openEx serial ") + MTKWU::kSerialNumbers[1]);
    EXPECT_EQ(opens, expected);
    EXPECT_TRUE(rig.usb.powered());
    EXPECT_EQ(rig.kwu.identifyAdapter(), ZV_OK);
}

// A port name "usb:<serial>" chooses one of several identical adapters: only
// that bridge is opened, by its serial number.
TEST_F(MTKWUTest, APortNamingASerialNumberOpensOnlyThatBridge) {
    rig.downloader.port = "usb:KWU00001";
    openAdapter();
    Calls opens;
    for (const std::string& call : rig.ftdi.calls)
        if (call.starts_with("openEx")) opens.push_back(call);
    EXPECT_EQ(opens, Calls{"openEx serial KWU00001"});
    EXPECT_EQ(rig.kwu.identifyAdapter(), ZV_OK);
}

TEST_F(MTKWUTest, APortNamingAMissingSerialNumberIsNotFound) {
    rig.downloader.port = "usb:KWU00009";
    EXPECT_EQ(rig.kwu.open(), kFtDeviceNotFound);
    EXPECT_FALSE(rig.kwu.hasDevice());
    EXPECT_TRUE(rig.logged(kFtDeviceNotFound, "FT_OpenEx"));
    Calls opens;
    for (const std::string& call : rig.ftdi.calls)
        if (call.starts_with("openEx")) opens.push_back(call);
    EXPECT_EQ(opens, Calls{"openEx serial KWU00009"});
}

class MTKWUAbsentTest : public MTKWUTest {
protected:
    static test::RigOptions absent() {
        test::RigOptions options = usbAdapter();
        options.usb.attached = false;
        return options;
    }
    MTKWUAbsentTest() : MTKWUTest(absent()) {}
};

TEST_F(MTKWUAbsentTest, NoDeviceOpensNothingAndTheFirstExchangeFailsWithInvalidHandle) {
    EXPECT_EQ(rig.kwu.open(), ZV_OK);
    EXPECT_EQ(rig.ftdi.calls, Calls{"deviceCount"});
    EXPECT_FALSE(rig.kwu.hasDevice());
    EXPECT_EQ(rig.kwu.identifyAdapter(), kFtInvalidHandle);
    EXPECT_TRUE(rig.logged(kFtInvalidHandle, "KWU.Write"));
}

TEST_F(MTKWUTest, IdentityIsCopiedUnchanged) {
    openAdapter();
    ASSERT_EQ(rig.kwu.identifyAdapter(), ZV_OK);
    // Byte 7 is not the CRC of the others: nothing is recomputed.
    EXPECT_EQ(test::bytesOf(rig.downloader.id), Bytes(kAdapterId8.begin(), kAdapterId8.end()));
    EXPECT_EQ(rig.requests(), (std::vector<Bytes>{{0x01, 0xF8}, {0x01, 0xF0}}));
}

TEST_F(MTKWUTest, FindChipStoresTheRomInLibraryOrderAndChecksItsCrc) {
    openAdapter();
    ASSERT_EQ(rig.kwu.findChip(), ZV_OK);
    EXPECT_EQ(test::bytesOf(rig.chip.ID), test::bytesOf(test::storedOrder(ds1996.rom())));
    EXPECT_EQ(rig.chip.Sensor, 0);
    // The G3 handshake asks C0h first and stops at the chip's answer 0.
    EXPECT_EQ(rig.requests(), (std::vector<Bytes>{{0x01, 0xF1}, {0x01, 0xC0}, {0x01, 0xC0}, {0x01, 0xDC}}));

    // A serial number byte hurt on the way (byte 3 of the answer).
    addFault(FaultRule::of(FaultKind::FlipBit, 3 * 8 + 2).onCommand(0xDC));
    EXPECT_EQ(rig.kwu.findChip(), 148);
    EXPECT_TRUE(rig.logged(148, "KWU.SWR"));
}

TEST_F(MTKWUTest, ReaderAttachedSetsPurposeSensorAndGeneration) {
    G2Reader reader;
    rig.usb.firmware().plugReader(reader);
    openAdapter();
    EXPECT_EQ(rig.kwu.findChip(), ZV_OK);
    EXPECT_EQ(rig.chip.Purpose, 10);
    EXPECT_EQ(rig.chip.Sensor, 1);
    EXPECT_EQ(rig.chip.SensorInfo.Hardware, 2);
    // The G3 handshake fails on the generation; no G3 frame goes out. The
    // reader's answer to C0h is asked twice.
    EXPECT_EQ(rig.requests(),
              (std::vector<Bytes>{{0x01, 0xF1}, {0x01, 0xC0}, {0x01, 0xD0}, {0x01, 0xC0}, {0x01, 0xC0}, {0x01, 0xD0}}));
}

// The answer to C0h is a single byte: a refused question (status 1) reads
// as "a reader is attached". A reader is believed only when asked again and
// the generation agrees, so a chip is never taken for an empty reader.
TEST_F(MTKWUTest, RefusedAttachedQuestionIsNotTakenForAReader) {
    openAdapter();
    addFault(FaultRule::of(FaultKind::Status, 1).onCommand(0xC0).striking(2));
    ASSERT_EQ(rig.kwu.findChip(), ZV_OK);
    EXPECT_EQ(rig.chip.Sensor, 0);
    EXPECT_NE(rig.chip.Purpose, 10);
    EXPECT_EQ(test::bytesOf(rig.chip.ID), test::bytesOf(test::storedOrder(ds1996.rom())));
}

TEST_F(MTKWUTest, NothingAttachedEndsWithTheStatusOfTheQuestion) {
    rig.bus.detach(ds1996);
    openAdapter();
    EXPECT_EQ(rig.kwu.findChip(), 174);
    EXPECT_EQ(rig.chip.Purpose, 0);
    EXPECT_EQ(rig.requests(), (std::vector<Bytes>{{0x01, 0xF1}, {0x01, 0xC0}, {0x01, 0xC0}})) << "no ROM asked for";
}

TEST_F(MTKWUTest, NonzeroStatusGives174AndPurgesBothQueues) {
    openAdapter();
    addFault(FaultRule::of(FaultKind::Status, 2).onCommand(0xF8));
    std::array<uint8_t, 9> response{};
    const size_t mark = rig.ftdi.mark();
    EXPECT_EQ(rig.kwu.exchange(std::array<uint8_t, 2>{0x01, 0xF8}, response, response.size()), 174);
    EXPECT_EQ(response[0], 2);
    // What arrived before the request belongs to no answer of it: dropped first.
    EXPECT_EQ(rig.ftdi.since(mark), (Calls{"purge 1", "write", "read", "purge 3"}));
    // Nothing is left over for the next request.
    EXPECT_EQ(rig.kwu.identifyAdapter(), ZV_OK);
    EXPECT_EQ(test::bytesOf(rig.downloader.id), Bytes(kAdapterId8.begin(), kAdapterId8.end()));
}

TEST(MTKWUPagePairTest, ReadyAfterTwoWaitsAndCheckedForAddressAndSum) {
    struct Case {
        const char* name;
        FaultRule fault;
        uint8_t expected;
    };
    const Case cases[] = {
        {"not ready twice", FaultRule::of(FaultKind::NotReady, 2), ZV_OK},
        {"not ready three times", FaultRule::of(FaultKind::NotReady, 3), 174},
        {"wrong sum", FaultRule::of(FaultKind::WrongSum, 1), 220},
        {"wrong address", FaultRule::of(FaultKind::WrongAddress, 32), 237},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed pair leaves the stream running, so every case starts on
        // an adapter of its own.
        UsbBench bench;
        bench.openAdapter();
        bench.addFault(c.fault);
        std::array<uint8_t, 32> first{};
        std::array<uint8_t, 32> second{};
        EXPECT_EQ(bench.rig.kwu.readPagePair(2, true, 1, first, second), c.expected);
        EXPECT_EQ(bench.rig.requests(), (std::vector<Bytes>{{0x04, 0xC3, 0x40, 0x00, 0x01}}));
        if (c.expected != ZV_OK) continue;
        EXPECT_EQ(Bytes(first.begin(), first.end()), bench.memory(0x40, 32));
        EXPECT_EQ(Bytes(second.begin(), second.end()), bench.memory(0x60, 32));
    }
}

TEST_F(MTKWUTest, PagePairStreamGoesOnWithoutANewRequest) {
    openAdapter();
    std::array<uint8_t, 32> first{};
    std::array<uint8_t, 32> second{};
    // Page 9 (address 0x120) checks the high address byte.
    ASSERT_EQ(rig.kwu.readPagePair(9, true, 2, first, second), ZV_OK);
    ASSERT_EQ(rig.kwu.readPagePair(11, false, 2, first, second), ZV_OK);
    EXPECT_EQ(Bytes(first.begin(), first.end()), memory(0x160, 32));
    EXPECT_EQ(Bytes(second.begin(), second.end()), memory(0x180, 32));
    EXPECT_EQ(rig.requests(), (std::vector<Bytes>{{0x04, 0xC3, 0x20, 0x01, 0x02}}));
}

TEST_F(MTKWUTest, DevelopExchangesRawFramesAndRefusesLongResponses) {
    openAdapter();
    const std::array<uint8_t, 3> request{0x01, 0xF8, 0xEE};
    std::array<uint8_t, MTKWU::kDevelopResponseSize> response{};
    // Only bytes 0..1 go out; five of the nine answer bytes are read.
    ASSERT_EQ(rig.kwu.develop(request, 1, 5, response), ZV_OK);
    EXPECT_EQ(Bytes(response.begin(), response.begin() + 5), (Bytes{0x00, 0x81, 0x11, 0x22, 0x33}));
    // A negative index only reads: the rest of the same answer.
    ASSERT_EQ(rig.kwu.develop(request, -1, 4, response), ZV_OK);
    EXPECT_EQ(Bytes(response.begin(), response.begin() + 4), (Bytes{0x44, 0x55, 0x66, 0x77}));
    EXPECT_EQ(rig.requests(), (std::vector<Bytes>{{0x01, 0xF8}}));

    EXPECT_EQ(rig.kwu.develop(request, 1, MTKWU::kDevelopResponseSize + 1, response), ZV_STATUS_PRECONDITION);
    EXPECT_EQ(rig.requests().size(), 1u) << "nothing sent";
}

TEST_F(MTKWUTest, ClosePowersOffBeforeReleasingTheHandle) {
    openAdapter();
    const size_t mark = rig.ftdi.mark();
    EXPECT_EQ(rig.kwu.close(), ZV_OK);
    EXPECT_EQ(rig.ftdi.since(mark), (Calls{"clrRts", "clrDtr", "close"}));
    EXPECT_FALSE(rig.usb.powered());
    EXPECT_FALSE(rig.kwu.hasDevice());

    openAdapter();
    EXPECT_EQ(rig.kwu.identifyAdapter(), ZV_OK);
}

}  // namespace
}  // namespace zorvik
