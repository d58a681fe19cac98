#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace qvd {

// The settings and counters of the G3 reader on the USB adapter. Load copies
// what the library read from the reader into these fields; the setters write
// one setting to the reader each.
class MTSensor {
public:
    MTSensor();

    void Load();
    std::uint8_t SetLock(int lock);
    std::uint8_t SetSeconds(int seconds);
    std::uint8_t SetUsedBits(int Bit0, int Bit1, int Bit2, int Bit3, int Bit4, int Bit5, int Bit6, int Bit7);
    std::uint8_t SetDataChip(int dataChip);
    std::uint8_t SetVolume(int volume);
    std::uint8_t SetTemperatureWarning(int Low, int High);
    std::uint8_t DeleteData();

    std::int64_t Serial = 0;
    std::uint8_t Hardware = 0;
    std::uint8_t Firmware = 0;
    QString Description;
    std::uint16_t TransferChip = 0;
    std::uint16_t TransferKWD = 0;
    std::uint32_t Touch = 0;
    std::uint32_t WakeUps = 0;
    std::uint32_t Quorvan = 0;
    std::uint8_t Battery = 0;
    std::uint16_t MemoryKbit = 0;
    std::array<std::uint8_t, 8> AntiVandal{};
    std::array<std::uint16_t, 8> AntiVandalCount{};
    std::uint32_t AntiVandalAddress = 0;
    std::uint32_t AntiVandalPoints = 0;
    std::uint32_t AntiVandalMaxPoints = 0;
    bool AntiVandalQuarantieLost = false;
    std::uint32_t LowCapacityAddress = 0;
    std::uint32_t MaxAddress = 0;
    std::uint16_t LowCapacityCount = 0;
    std::uint16_t MaxCapacity = 0;
    std::uint8_t LowTemparatureSTOP = 0;
    std::uint8_t HighTemperatureSTOP = 0;
    std::uint8_t Lock = 0;
    bool Seconds = false;
    std::uint8_t UseBitsID = 0;
    bool DataChip = false;
    std::uint8_t Volume = 0;
    std::uint8_t KeypadDigits = 0;
    std::uint8_t LowTemperatureWarning = 0;
    std::uint8_t HighTemperatureWarning = 0;
    double DateTime = 0;  // the reader's clock, days since 1899-12-30
    std::int32_t ActualSize = 0;
};

}  // namespace qvd
