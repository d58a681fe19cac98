// The G3 exports on the library state of this process, as far as they go
// without an adapter: the reader state copied out in its 53 outputs, and
// the limits refused before anything reaches the link.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "foundation/library_state.h"
#include "zorvik.h"

namespace zorvik {
namespace {

class G3Exports : public ::testing::Test {
protected:
    void SetUp() override {
        // libraryState() is shared by the whole process, so the chip is saved here and put back in
        // TearDown; the log is cleared so each log check sees only this test.
        saved = libraryState().chip;
        logClear();
    }
    void TearDown() override { libraryState().chip = saved; }

    rChip saved{};
};

TEST_F(G3Exports, ReturnDataCopiesTheReaderStateInOrder) {
    rSensor& s = libraryState().chip.SensorInfo;
    // Every field gets its own value, so an output filled from the wrong field or in the wrong
    // order fails.
    s.Serial = 0x1122334455LL;
    s.Hardware = 3;
    s.Firmware = 7;
    const char text[] = "North gate reader               ";
    // The description is length-prefixed: byte 0 holds 32, and the characters follow.
    s.Description[0] = 32;
    std::memcpy(s.Description + 1, text, 32);
    s.TransferChip = 11;
    s.TransferKWD = 12;
    s.Touch = 13;
    s.WakeUps = 14;
    s.Quorvan = 15;
    s.Battery = 16;
    s.EEPROM1024 = 1;
    for (int k = 0; k < 8; ++k) {
        s.AntiVandal[k] = static_cast<uint8_t>(20 + k);
        s.AntiVandalCount[k] = static_cast<uint16_t>(300 + k);
    }
    s.AntiVandalAddress = 0xE000;
    s.AntiVandalPoints = 41;
    s.AntiVandalMaxPoints = 42;
    s.AntiVandalQuarantieLost = 1;
    s.LowCapacityAddress = 0x01E000;
    s.MaxAddress = 0x020000;
    s.LowCapacityCount = 45;
    s.MaxCapacity = 46;
    s.LowTemparatureSTOP = 47;
    s.HighTemperatureSTOP = 48;
    s.Lock = 49;
    s.Seconds = 1;
    s.UseBitsID = 0x0E;
    s.DataChip = 1;
    s.Volume = 52;
    s.KeypadDigits = 53;
    s.LowTemperatureWarning = 54;
    s.HighTemperatureWarning = 55;

    int64_t serial = 0;
    uint8_t hardware = 0, firmware = 0, battery = 0;
    std::array<uint8_t, 256> description{};
    uint16_t transferChip = 0, transferKwd = 0, kbit = 0, lowCount = 0, maxCapacity = 0;
    uint32_t touch = 0, wakeUps = 0, quorvan = 0, avAddress = 0, avPoints = 0, avMax = 0, lowAddress = 0, maxAddress = 0;
    std::array<uint8_t, 8> av{};
    std::array<uint16_t, 8> avCount{};
    std::array<uint32_t, 8> untouched;
    // These eight outputs are filled with 0xDEADBEEF, and the call must leave them unchanged.
    untouched.fill(0xDEADBEEF);
    zvBool lost = 0, seconds = 0, dataChip = 0;
    uint8_t lowStop = 0, highStop = 0, lock = 0, bits = 0, volume = 0, digits = 0, lowWarn = 0, highWarn = 0;
    G3_SetupReturnData(&serial, &hardware, &firmware, description.data(), &transferChip, &transferKwd, &touch, &wakeUps,
                       &quorvan, &battery, &kbit, &av[0], &av[1], &av[2], &av[3], &av[4], &av[5], &av[6], &av[7],
                       &avCount[0], &avCount[1], &avCount[2], &avCount[3], &avCount[4], &avCount[5], &avCount[6],
                       &avCount[7], &untouched[0], &untouched[1], &untouched[2], &untouched[3], &untouched[4],
                       &untouched[5], &untouched[6], &untouched[7], &avAddress, &avPoints, &avMax, &lost, &lowAddress,
                       &maxAddress, &lowCount, &maxCapacity, &lowStop, &highStop, &lock, &seconds, &bits, &dataChip,
                       &volume, &digits, &lowWarn, &highWarn);
    EXPECT_EQ(serial, 0x1122334455LL);
    EXPECT_EQ(hardware, 3);
    EXPECT_EQ(firmware, 7);
    EXPECT_EQ(std::string(description.begin() + 1, description.begin() + 1 + description[0]), std::string(text, 32));
    EXPECT_EQ(std::tuple(transferChip, transferKwd, touch, wakeUps, quorvan, battery), std::tuple(11, 12, 13u, 14u, 15u, 16));
    // EEPROM1024 set gives 1024 here; cleared, it gives 512, as the .NET call below shows.
    EXPECT_EQ(kbit, 1024);
    EXPECT_EQ(av, (std::array<uint8_t, 8>{20, 21, 22, 23, 24, 25, 26, 27}));
    EXPECT_EQ(avCount, (std::array<uint16_t, 8>{300, 301, 302, 303, 304, 305, 306, 307}));
    for (uint32_t value : untouched) EXPECT_EQ(value, 0xDEADBEEF);
    EXPECT_EQ(std::tuple(avAddress, avPoints, avMax, lost), std::tuple(0xE000u, 41u, 42u, 1));
    EXPECT_EQ(std::tuple(lowAddress, maxAddress, lowCount, maxCapacity), std::tuple(0x01E000u, 0x020000u, 45, 46));
    EXPECT_EQ(std::tuple(lowStop, highStop, lock, seconds, bits, dataChip, volume, digits, lowWarn, highWarn),
              std::tuple(47, 48, 49, 1, 0x0E, 1, 52, 53, 54, 55));

    // The .NET form: the characters and a zero into the caller's buffer.
    std::array<char, 40> text2{};
    text2.fill('#');
    // The .NET form takes the address of a pointer to the caller's buffer, not the buffer itself.
    uint8_t* buffer = reinterpret_cast<uint8_t*>(text2.data());
    s.EEPROM1024 = 0;
    // It returns 32, the number of characters copied, and accepts null for the eight outputs it
    // does not fill.
    EXPECT_EQ(G3_SetupReturnDataDotNet(&serial, &hardware, &firmware, &buffer, &transferChip, &transferKwd, &touch,
                                       &wakeUps, &quorvan, &battery, &kbit, &av[0], &av[1], &av[2], &av[3], &av[4],
                                       &av[5], &av[6], &av[7], &avCount[0], &avCount[1], &avCount[2], &avCount[3],
                                       &avCount[4], &avCount[5], &avCount[6], &avCount[7], nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, &avAddress, &avPoints, &avMax, &lost,
                                       &lowAddress, &maxAddress, &lowCount, &maxCapacity, &lowStop, &highStop, &lock,
                                       &seconds, &bits, &dataChip, &volume, &digits, &lowWarn, &highWarn),
              32);
    // A zero follows the 32 characters: std::string stops there, before the remaining '#' fill.
    EXPECT_EQ(std::string(text2.data()), std::string(text, 32));
    EXPECT_EQ(kbit, 512);
}

TEST_F(G3Exports, LimitsAreRefusedWith232) {
    const uint8_t data[3] = {1, 2, 3};
    // Three argument combinations are each refused before the link is used; the log check below
    // expects the buffer-size message among them.
    EXPECT_EQ(G3_WriteInternalEEPROM(0x10, 0, data, 2), ZV_STATUS_PRECONDITION);
    EXPECT_EQ(G3_WriteInternalEEPROM(0x10, 9, data, 8), ZV_STATUS_PRECONDITION);
    EXPECT_EQ(G3_WriteInternalEEPROM(0x10, 3, data, 1), ZV_STATUS_PRECONDITION);
    EXPECT_NE(std::string(logGetFull()).find("KWU.G3_WriteInternalEEPROM Buffer too small."), std::string::npos);
    // A null output pointer is refused rather than written through.
    EXPECT_EQ(G3_FirmwareVersion(nullptr), ZV_STATUS_PRECONDITION);
    uint8_t shortText[] = {5, 'G', 'a', 't', 'e', 's'};
    uint8_t password[] = {8, '1', '2', '3', '4', '5', '6', '7', '8'};
    // The texts are length-prefixed; a five-character description is refused even with an
    // eight-character password, while the setup test above uses 32 characters.
    EXPECT_EQ(G3_SetupFixed(1, shortText, password, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
              ZV_STATUS_PRECONDITION);
}

}  // namespace
}  // namespace zorvik
