#include "adapters/kwu_adapter.h"

#include <gtest/gtest.h>

#include "onewire/nvram_chip.h"
#include "simulator/adapters/adapter_test_support.h"

namespace kwsim {
namespace {

using testing::Bytes;
using testing::concat;
using testing::usbExchange;
using testing::usbRead;
using testing::usbSend;
using zorvik::FtHandle;
using zorvik::FtOpenBy;
using zorvik::kFtOk;

constexpr uint32_t kReadTimeoutMs = 600;

class KwuAdapterTest : public ::testing::Test {
protected:
    static KwuConfig config(std::vector<FaultRule> faults = {}) {
        KwuConfig config;
        config.description = "KWD test";
        config.serialNumber = "AB123456";
        config.firmware.id8 = {0x81, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x9C};
        config.firmware.info = {0x12, 0x34};
        config.firmware.shared.identity = {0xA1, 0xB2, 0xC3, 0xD4};
        config.firmware.shared.faults = std::move(faults);
        return config;
    }

    KwuAdapterTest() {
        for (uint32_t address = 0; address < 0x2000; ++address) {
            chip.memory()[address] = static_cast<uint8_t>(address * 13 + (address >> 8));
        }
        rig.bus.attach(chip);
    }

    // Opened, set to the adapter's line, powered and booted, like a host's open.
    void bringUp() {
        ASSERT_EQ(usb.openEx("KWD test", FtOpenBy::Description, handle), kFtOk);
        ASSERT_EQ(usb.setDivisor(handle, KwuAdapter::kDivisor), kFtOk);
        ASSERT_EQ(usb.setDataCharacteristics(handle, 8, 0, 0), kFtOk);
        ASSERT_EQ(usb.setRts(handle), kFtOk);
        ASSERT_EQ(usb.setDtr(handle), kFtOk);
        rig.clock.sleep(1);
        ASSERT_EQ(usb.purge(handle, zorvik::kFtPurgeRx | zorvik::kFtPurgeTx), kFtOk);
        ASSERT_EQ(usb.setTimeouts(handle, kReadTimeoutMs, 1400), kFtOk);
    }
    void send(const Bytes& frame) { usbSend(usb, handle, frame); }
    Bytes read(uint32_t count) { return usbRead(usb, handle, count); }
    Bytes exchange(const Bytes& frame, uint32_t length) { return usbExchange(usb, handle, frame, length); }
    Bytes memory(uint32_t address, uint32_t length) {
        return Bytes(chip.memory().begin() + address, chip.memory().begin() + address + length);
    }
    // A page-pair answer as it should come for the pair at address.
    Bytes pairAnswer(uint16_t address) {
        const Bytes data = memory(address, 64);
        uint16_t sum = 0;
        for (uint8_t byte : data) sum = static_cast<uint16_t>(sum + byte);
        return concat({{0x00, static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8),
                        static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)},
                       data, {0x00}});
    }

    testing::Rig rig;
    NvramChip chip{NvramChip::kDs1996, 0x0000012A4F1ull};
    KwuAdapter usb{rig.time, rig.bus, config()};
    FtHandle handle = 0;
};

// A bridge with a product id of its own is found only once the host
// searches for that id as well.
TEST_F(KwuAdapterTest, ABridgeWithAnIdOfItsOwnIsFoundOnlyWhenItsIdIsSearched) {
    KwuConfig own = config();
    own.usbId = {0x1234, 0xABCD};
    KwuAdapter adapter(rig.time, rig.bus, own);
    uint32_t count = 7;
    EXPECT_EQ(adapter.deviceCount(count), kFtOk);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(adapter.openEx("AB123456", FtOpenBy::SerialNumber, handle), zorvik::kFtDeviceNotFound);

    const std::vector<zorvik::UsbId> other{{0x1234, 0xABCE}};
    adapter.searchAlso(other);
    EXPECT_EQ(adapter.deviceCount(count), kFtOk);
    EXPECT_EQ(count, 0u);

    const std::vector<zorvik::UsbId> its{{0x1234, 0xABCE}, {0x1234, 0xABCD}};
    adapter.searchAlso(its);
    EXPECT_EQ(adapter.deviceCount(count), kFtOk);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(adapter.openEx("AB123456", FtOpenBy::SerialNumber, handle), kFtOk);
}

TEST_F(KwuAdapterTest, OpensByExactDescriptionOrSerialNumber) {
    uint32_t count = 0;
    EXPECT_EQ(usb.deviceCount(count), kFtOk);
    EXPECT_EQ(count, 1u);
    const std::pair<const char*, FtOpenBy> misses[] = {
        {"KWD tes", FtOpenBy::Description},        {"KWD test ", FtOpenBy::Description},
        {"AB123456", FtOpenBy::Description},       {"KWD test", FtOpenBy::SerialNumber},
        {"ab123456", FtOpenBy::SerialNumber},
    };
    for (const auto& [name, by] : misses) {
        SCOPED_TRACE(name);
        handle = 99;
        EXPECT_EQ(usb.openEx(name, by, handle), zorvik::kFtDeviceNotFound);
        EXPECT_EQ(handle, 0u);
    }
    EXPECT_EQ(usb.openEx("AB123456", FtOpenBy::SerialNumber, handle), kFtOk);
    FtHandle second = 0;
    EXPECT_EQ(usb.openEx("KWD test", FtOpenBy::Description, second), zorvik::kFtDeviceNotOpened);
    EXPECT_EQ(usb.close(handle), kFtOk);
    EXPECT_EQ(usb.openEx("KWD test", FtOpenBy::Description, second), kFtOk);

    KwuConfig none = config();
    none.attached = false;
    KwuAdapter absent(rig.time, rig.bus, none);
    EXPECT_EQ(absent.deviceCount(count), kFtOk);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(absent.openEx("KWD test", FtOpenBy::Description, handle), zorvik::kFtDeviceNotFound);
}

TEST_F(KwuAdapterTest, ForeignOrStaleHandlesAreInvalid) {
    bringUp();
    const FtHandle stale = handle;
    ASSERT_EQ(usb.close(handle), kFtOk);
    ASSERT_EQ(usb.openEx("KWD test", FtOpenBy::Description, handle), kFtOk);
    EXPECT_NE(handle, stale);
    uint8_t byte = 0;
    uint32_t done = 0;
    for (const FtHandle bad : {FtHandle{0}, stale, handle + 1}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(usb.setDivisor(bad, 6), zorvik::kFtInvalidHandle);
        EXPECT_EQ(usb.setDataCharacteristics(bad, 8, 0, 0), zorvik::kFtInvalidHandle);
        EXPECT_EQ(usb.setTimeouts(bad, 600, 1400), zorvik::kFtInvalidHandle);
        EXPECT_EQ(usb.setRts(bad), zorvik::kFtInvalidHandle);
        EXPECT_EQ(usb.clrDtr(bad), zorvik::kFtInvalidHandle);
        EXPECT_EQ(usb.purge(bad, 3), zorvik::kFtInvalidHandle);
        EXPECT_EQ(usb.write(bad, &byte, 1, done), zorvik::kFtInvalidHandle);
        EXPECT_EQ(usb.read(bad, &byte, 1, done), zorvik::kFtInvalidHandle);
        EXPECT_EQ(usb.close(bad), zorvik::kFtInvalidHandle);
    }
    EXPECT_EQ(usb.close(handle), kFtOk);
}

TEST_F(KwuAdapterTest, AdapterUnderstandsOnlyDivisor6And8N1) {
    struct Line {
        uint16_t divisor;
        uint8_t bits, stop, parity;
    };
    for (const Line& line : {Line{13, 8, 0, 0}, Line{5, 8, 0, 0}, Line{6, 7, 0, 0}, Line{6, 8, 2, 0}, Line{6, 8, 0, 2}}) {
        SCOPED_TRACE(line.divisor);
        bringUp();
        ASSERT_EQ(usb.setDivisor(handle, line.divisor), kFtOk);
        ASSERT_EQ(usb.setDataCharacteristics(handle, line.bits, line.stop, line.parity), kFtOk);
        EXPECT_EQ(exchange({0x01, 0xF0}, 5), Bytes{});
        ASSERT_EQ(usb.close(handle), kFtOk);
    }
    EXPECT_TRUE(usb.firmware().frameLog().entries().empty());
    handle = 0;
    bringUp();
    EXPECT_EQ(exchange({0x01, 0xF0}, 5), (Bytes{0x00, 0xA1, 0xB2, 0xC3, 0xD4}));
}

TEST_F(KwuAdapterTest, ReadWaitsForTheBytesOrTheTimeout) {
    bringUp();
    send({0x01, 0xF0});
    uint64_t start = rig.time.elapsedMicros();
    // The fifth 20 µs byte is in 100 µs after the write; the read's own
    // call cost is part of that wait, not added to it.
    EXPECT_EQ(read(5).size(), 5u);
    EXPECT_EQ(rig.time.elapsedMicros() - start, 5 * 20u);

    send({0x01, 0xF0});
    start = rig.time.elapsedMicros();
    EXPECT_EQ(read(9), (Bytes{0x00, 0xA1, 0xB2, 0xC3, 0xD4}));
    EXPECT_EQ(rig.time.elapsedMicros() - start, KwuAdapter::kCallMicros + kReadTimeoutMs * 1000);
}

TEST_F(KwuAdapterTest, FrameSentWhileBootingIsLost) {
    ASSERT_EQ(usb.openEx("KWD test", FtOpenBy::Description, handle), kFtOk);
    ASSERT_EQ(usb.setDivisor(handle, 6), kFtOk);
    ASSERT_EQ(usb.setRts(handle), kFtOk);
    ASSERT_EQ(usb.setDtr(handle), kFtOk);
    EXPECT_TRUE(usb.powered());
    ASSERT_EQ(usb.setTimeouts(handle, 5, 5), kFtOk);
    EXPECT_EQ(exchange({0x01, 0xF0}, 5), Bytes{});
    EXPECT_EQ(exchange({0x01, 0xF0}, 5).size(), 5u);
}

struct G3Reader final : AttachedReader {
    uint8_t generation() const override { return 3; }
};

TEST_F(KwuAdapterTest, UsbCommandsAnswerIdentityAndWhatIsAttached) {
    bringUp();
    const Rom& rom = chip.rom();
    EXPECT_EQ(exchange({0x01, 0xF8}, 9), (Bytes{0x00, 0x81, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x9C}));
    EXPECT_EQ(exchange({0x01, 0xF1}, 3), (Bytes{0x00, 0x12, 0x34}));
    EXPECT_EQ(exchange({0x01, 0xC0}, 1), Bytes{0x00});
    EXPECT_EQ(exchange({0x01, 0xDC}, 9), concat({{0x00}, Bytes(rom.begin(), rom.end())}));

    rig.bus.detach(chip);
    EXPECT_EQ(exchange({0x01, 0xC0}, 1), Bytes{0x02});
    EXPECT_EQ(exchange({0x01, 0xDC}, 9)[0], kAdapterNoPresence);

    G3Reader reader;
    usb.firmware().plugReader(reader);
    EXPECT_EQ(exchange({0x01, 0xC0}, 1), Bytes{0x01});
    EXPECT_EQ(exchange({0x01, 0xD0}, 1), Bytes{0x03});
}

TEST_F(KwuAdapterTest, PagePairsStreamOneAnswerPerRead) {
    bringUp();
    const Bytes first = pairAnswer(0x40);
    send({0x04, 0xC3, 0x40, 0x00, 0x02});
    EXPECT_EQ(read(35), Bytes(first.begin(), first.begin() + 35));
    EXPECT_EQ(usb.firmware().frameLog().responses().size(), 1u);  // next one waits for this one
    EXPECT_EQ(read(35), Bytes(first.begin() + 35, first.end()));
    EXPECT_EQ(read(70), pairAnswer(0x80));
    EXPECT_EQ(read(70), Bytes{});  // two pairs asked for, two sent
    EXPECT_EQ(usb.firmware().frameLog().responses().size(), 2u);

    EXPECT_EQ(exchange({0x04, 0xC3, 0x00, 0x00, 0x00}, 70), concat({{kAdapterRefused}, Bytes(69, 0x00)}));
}

TEST_F(KwuAdapterTest, PairsAreCappedAt128AndCoverTheWholeChip) {
    bringUp();
    send({0x04, 0xC3, 0x00, 0x00, 200});
    uint32_t answers = 0;
    Bytes last;
    for (Bytes answer = read(70); !answer.empty(); answer = read(70)) {
        ++answers;
        last = answer;
    }
    EXPECT_EQ(answers, 128u);
    EXPECT_EQ(last, pairAnswer(0x1FC0));
}

TEST_F(KwuAdapterTest, PagePairFaults) {
    struct Case {
        const char* name;
        FaultRule rule;
        std::vector<Bytes> answers;  // to a stream of two pairs from 0040h
    };
    const auto notReady = concat({{0x00}, Bytes(68, 0xFF), {0x03}});
    auto shifted = [&](Bytes answer, size_t at, uint16_t delta) {
        const auto value = static_cast<uint16_t>(answer[at] + (answer[at + 1] << 8) + delta);
        answer[at] = static_cast<uint8_t>(value);
        answer[at + 1] = static_cast<uint8_t>(value >> 8);
        return answer;
    };
    const Case cases[] = {
        {"not ready twice", FaultRule::of(FaultKind::NotReady, 2).atPair(0),
         {notReady, notReady, pairAnswer(0x40), pairAnswer(0x80)}},
        {"address one page off", FaultRule::of(FaultKind::WrongAddress, 32).atPair(1),
         {pairAnswer(0x40), shifted(pairAnswer(0x80), 3, 32)}},
        {"sum off by one", FaultRule::of(FaultKind::WrongSum, 1).onCommand(0xC3),
         {shifted(pairAnswer(0x40), 1, 1), pairAnswer(0x80)}},
        {"chip taken away", FaultRule::of(FaultKind::RemoveChip).atPair(1),
         {pairAnswer(0x40), concat({{kAdapterNoPresence}, Bytes(69, 0x00)})}},
        {"second pair refused", FaultRule::of(FaultKind::Status, 9).atPair(1),
         {pairAnswer(0x40), concat({{0x09}, Bytes(69, 0x00)})}},
    };
    rig.bus.detach(chip);  // each case puts it on a bus of its own
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::Rig faulty;
        faulty.bus.attach(chip);
        KwuAdapter adapter(faulty.time, faulty.bus, config({c.rule}));
        FtHandle h = 0;
        ASSERT_EQ(adapter.openEx("KWD test", FtOpenBy::Description, h), kFtOk);
        adapter.setDivisor(h, 6);
        adapter.setRts(h);
        adapter.setDtr(h);
        faulty.clock.sleep(1);
        adapter.setTimeouts(h, kReadTimeoutMs, 1400);
        const Bytes request{0x04, 0xC3, 0x40, 0x00, 0x02};
        uint32_t done = 0;
        adapter.write(h, request.data(), 5, done);
        for (const Bytes& expected : c.answers) {
            Bytes answer(70);
            adapter.read(h, answer.data(), 70, done);
            answer.resize(done);
            EXPECT_EQ(answer, expected);
        }
        Bytes none(70);
        adapter.read(h, none.data(), 70, done);
        EXPECT_EQ(done, 0u) << "the stream is over";
    }
}

}  // namespace
}  // namespace kwsim
