#include "onewire/ds1977.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "simulator/onewire/bus_master.h"

namespace kwsim {
namespace {

using Bytes = std::vector<uint8_t>;
using Password = Ds1977::Password;
using test::concat;
using test::crc16Serial;
using test::kCrc16Residue;
using test::readBytes;
using test::transfer;

constexpr Password kReadPassword = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr Password kFullPassword = {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8};
constexpr Password kWrongPassword = {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0x00};
constexpr uint32_t kNoPullup = 0;

uint8_t lo(uint16_t address) { return static_cast<uint8_t>(address); }
uint8_t hi(uint16_t address) { return static_cast<uint8_t>(address >> 8); }

// A DS1977 that checks its passwords, alone on a bus on virtual time.
struct Rig {
    Rig() { wire.bus.attach(chip); }

    void command(std::initializer_list<uint8_t> bytes) {
        test::skipRom(wire.bus);
        transfer(wire.bus, bytes);
    }
    // Sends the password, then holds the pull-up for ms (none for 0).
    void passwordAndPullup(const Password& password, uint32_t ms) {
        transfer(wire.bus, password);
        if (ms != kNoPullup) wire.bus.strongPullup(ms);
    }
    // Every byte read after the data would go in as data too, unless the
    // data reached offset 3Fh; then the chip answers a CRC instead.
    void writeScratchpad(uint16_t ta, const Bytes& data) {
        command({0x0F, lo(ta), hi(ta)});
        transfer(wire.bus, data);
    }
    Bytes copy(uint16_t ta, uint8_t es, const Password& password, uint32_t ms = 10) {
        command({0x99, lo(ta), hi(ta), es});
        passwordAndPullup(password, ms);
        return readBytes(wire.bus, 2);
    }
    Bytes verify(uint16_t address, const Password& password, uint32_t ms = 5) {
        command({0xC3, lo(address), hi(address)});
        passwordAndPullup(password, ms);
        return readBytes(wire.bus, 2);
    }
    Bytes readMemory(uint16_t address, const Password& password, uint32_t ms, size_t count) {
        command({0x69, lo(address), hi(address)});
        passwordAndPullup(password, ms);
        return readBytes(wire.bus, count);
    }

    test::VirtualBus wire;
    Ds1977 chip{0x000000001977, kReadPassword, kFullPassword};
};

TEST(Ds1977Scratchpad, WriteSetsEndingOffsetAndAnswersCrcOnlyWhenFull) {
    Rig rig;
    EXPECT_EQ(rig.chip.endingStatus() & 0x40, 0x40);  // power came up: PF

    rig.writeScratchpad(0x00A0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(rig.chip.endingStatus(), 0x29);
    // No CRC yet: a read slot is one more data byte of FFh.
    EXPECT_EQ(rig.wire.bus.readByte(), 0xFF);
    EXPECT_EQ(rig.chip.endingStatus(), 0x2A);

    // From 0130h, 16 bytes reach offset 3Fh: ~CRC16 of command, TA and data.
    Bytes sixteen(16);
    std::iota(sixteen.begin(), sixteen.end(), uint8_t{0x40});
    rig.writeScratchpad(0x0130, sixteen);
    const Bytes answer = readBytes(rig.wire.bus, 3);
    const uint8_t head[] = {0x0F, 0x30, 0x01};
    EXPECT_EQ(crc16Serial(concat({head, sixteen, Bytes(answer.begin(), answer.begin() + 2)})), kCrc16Residue);
    EXPECT_EQ(answer[2], 0xFF);
    EXPECT_EQ(rig.chip.endingStatus(), 0x3F);
}

TEST(Ds1977Scratchpad, ReadSendsRegistersDataToTheEndAndCrc) {
    Rig rig;
    rig.writeScratchpad(0x0038, {0xA0, 0xA1, 0xA2});
    rig.command({0xAA});
    const Bytes answer = readBytes(rig.wire.bus, 3 + 8 + 2 + 1);
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 6), (Bytes{0x38, 0x00, 0x3A, 0xA0, 0xA1, 0xA2}));
    const uint8_t command[] = {0xAA};
    EXPECT_EQ(crc16Serial(concat({command, Bytes(answer.begin(), answer.end() - 1)})), kCrc16Residue);
    EXPECT_EQ(answer.back(), 0xFF);
}

TEST(Ds1977Copy, NeedsMatchingRegistersTheFullPasswordAndPullup) {
    struct Case {
        const char* what;
        uint8_t es;
        Password password;
        uint32_t pullupMs;
        bool checking;
        bool copies;
    };
    for (const Case& c : {Case{"full password", 0x29, kFullPassword, 10, true, true},
                          Case{"read password", 0x29, kReadPassword, 10, true, false},
                          Case{"wrong password", 0x29, kWrongPassword, 10, true, false},
                          Case{"wrong password, checking off", 0x29, kWrongPassword, 10, false, true},
                          Case{"wrong E/S", 0x28, kFullPassword, 10, true, false},
                          Case{"no pull-up", 0x29, kFullPassword, kNoPullup, true, false},
                          Case{"short pull-up", 0x29, kFullPassword, 4, true, false}}) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.chip.setPasswordChecking(c.checking);
        Bytes data(10);
        std::iota(data.begin(), data.end(), uint8_t{0x10});
        rig.writeScratchpad(0x00A0, data);
        const uint8_t expectedAnswer = c.copies ? 0xAA : 0xFF;
        EXPECT_EQ(rig.copy(0x00A0, c.es, c.password, c.pullupMs), (Bytes{expectedAnswer, expectedAnswer}));
        EXPECT_EQ(rig.chip.endingStatus(), c.copies ? 0xA9 : 0x29);
        const auto memory = rig.chip.memory();
        EXPECT_EQ(Bytes(memory.begin() + 0xA0, memory.begin() + 0xAA), c.copies ? data : Bytes(10, 0xFF));
        EXPECT_EQ(memory[0x9F], 0xFF);
        EXPECT_EQ(memory[0xAA], 0xFF);
    }
}

TEST(Ds1977Copy, ToThePasswordPageLoadsPasswordsAndEpwButNothingBeyond) {
    Rig rig;
    const Password newRead = {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28};
    const Password newFull = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38};
    const uint8_t control[] = {0xAA, 0x00};  // EPW stays on; 7FD1h cannot be written
    rig.writeScratchpad(0x7FC0, concat({newRead, newFull, control}));
    ASSERT_EQ(rig.copy(0x7FC0, 0x11, kFullPassword)[0], 0xAA);

    EXPECT_EQ(rig.chip.memory()[0x7FD1], 0xFF);
    EXPECT_EQ(rig.verify(Ds1977::kFullPasswordAddress, newFull), (Bytes{0xAA, 0xAA}));
    EXPECT_EQ(rig.verify(Ds1977::kReadPasswordAddress, newRead), (Bytes{0xAA, 0xAA}));
    EXPECT_EQ(rig.verify(Ds1977::kFullPasswordAddress, kFullPassword), (Bytes{0xFF, 0xFF}));
}

TEST(Ds1977Verify, ChecksThePasswordAtTheAddressGivenEvenWithCheckingOff) {
    struct Case {
        uint16_t address;
        Password password;
        uint32_t pullupMs;
        uint8_t answer;
    };
    for (bool checking : {true, false}) {
        for (const Case& c : {Case{0x7FC0, kReadPassword, 5, 0xAA}, Case{0x7FC8, kFullPassword, 5, 0xAA},
                              Case{0x7FC0, kFullPassword, 5, 0xFF}, Case{0x7FC8, kReadPassword, 5, 0xFF},
                              Case{0x7FD0, kReadPassword, 5, 0xFF}, Case{0x7FC8, kFullPassword, kNoPullup, 0xFF}}) {
            SCOPED_TRACE(testing::Message() << std::hex << c.address << " pull-up " << std::dec << c.pullupMs
                                            << " checking " << checking);
            Rig rig;
            rig.chip.setPasswordChecking(checking);
            EXPECT_EQ(rig.verify(c.address, c.password, c.pullupMs), (Bytes{c.answer, c.answer}));
        }
    }
}

TEST(Ds1977Read, SendsPagesWithCrcsOverCommandAddressAndDataThenDataOnly) {
    Rig rig;
    std::iota(rig.chip.memory().begin(), rig.chip.memory().begin() + 0x80, uint8_t{0});

    // From 0030h: 16 data bytes to the page's end, then the CRC.
    const Bytes first = rig.readMemory(0x0030, kReadPassword, 5, 16 + 2);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 16), Bytes(rig.chip.memory().begin() + 0x30, rig.chip.memory().begin() + 0x40));
    const uint8_t head[] = {0x69, 0x30, 0x00};
    EXPECT_EQ(crc16Serial(concat({head, first})), kCrc16Residue);
    // The next page waits for the pull-up again.
    EXPECT_EQ(readBytes(rig.wire.bus, 2), (Bytes{0xFF, 0xFF}));

    rig.readMemory(0x0030, kFullPassword, 5, 16 + 2);  // the full-access password reads too
    rig.wire.bus.strongPullup(5);
    const Bytes second = readBytes(rig.wire.bus, 64 + 2);
    EXPECT_EQ(second[0], 0x40);
    EXPECT_EQ(second[63], 0x7F);
    EXPECT_EQ(crc16Serial(second), kCrc16Residue);
}

TEST(Ds1977Read, RefusedPasswordOrMissingPullupGivesFfFromThenOn) {
    struct Case {
        const char* what;
        Password password;
        uint32_t pullupMs;
    };
    for (const Case& c : {Case{"wrong password", kWrongPassword, 5}, Case{"no pull-up", kReadPassword, kNoPullup},
                          Case{"short pull-up", kReadPassword, 4}}) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.chip.load(0, Bytes(64, 0x00));
        EXPECT_EQ(rig.readMemory(0x0000, c.password, c.pullupMs, 66), Bytes(66, 0xFF));
    }

    Rig open;
    open.chip.setPasswordChecking(false);
    open.chip.load(0, {0x5A});
    EXPECT_EQ(open.readMemory(0x0000, kWrongPassword, 5, 1)[0], 0x5A);
}

TEST(Ds1977Read, PasswordPageHidesThePasswordsAndEndsTheMemory) {
    Rig rig;
    const Bytes page = rig.readMemory(0x7FC0, kFullPassword, 5, 64 + 2);
    Bytes expected(64, 0xFF);
    expected[0x10] = Ds1977::kPasswordsOn;  // EPW reads back
    EXPECT_EQ(Bytes(page.begin(), page.begin() + 64), expected);
    const uint8_t head[] = {0x69, 0xC0, 0x7F};
    EXPECT_EQ(crc16Serial(concat({head, page})), kCrc16Residue);
    rig.wire.bus.strongPullup(5);
    EXPECT_EQ(readBytes(rig.wire.bus, 2), (Bytes{0xFF, 0xFF}));
}

TEST(Ds1977Version, AnswersTwiceAfterTwoZeroBytes) {
    Rig rig;
    rig.chip.setVersion(5);
    rig.command({0xCC, 0x00, 0x00});
    EXPECT_EQ(readBytes(rig.wire.bus, 3), (Bytes{0xA0, 0xA0, 0xFF}));
    rig.command({0xCC, 0x00, 0x01});
    EXPECT_EQ(readBytes(rig.wire.bus, 2), (Bytes{0xFF, 0xFF}));
}

}  // namespace
}  // namespace kwsim
