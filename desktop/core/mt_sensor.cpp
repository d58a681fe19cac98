#include "desktop/core/mt_sensor.h"

#include "desktop/core/binding_widths.h"
#include "desktop/core/short_string.h"

#include "zorvik.h"

namespace qvd {

// Defined here, with every member: a program that creates the binding links
// all of them and so imports every export they name.
MTSensor::MTSensor() = default;

void MTSensor::Load() {
    ShortString description{};
    zvBool quarantineLost = 0;
    zvBool seconds = 0;
    zvBool dataChip = 0;
    auto& av = AntiVandal;
    auto& count = AntiVandalCount;
    // The eight outputs after the anti-vandal counters are never written.
    ::G3_SetupReturnData(&Serial, &Hardware, &Firmware, description.data(), &TransferChip, &TransferKWD, &Touch,
                         &WakeUps, &Quorvan, &Battery, &MemoryKbit, &av[0], &av[1], &av[2], &av[3], &av[4], &av[5],
                         &av[6], &av[7], &count[0], &count[1], &count[2], &count[3], &count[4], &count[5], &count[6],
                         &count[7], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &AntiVandalAddress, &AntiVandalPoints, &AntiVandalMaxPoints, &quarantineLost,
                         &LowCapacityAddress, &MaxAddress, &LowCapacityCount, &MaxCapacity, &LowTemparatureSTOP,
                         &HighTemperatureSTOP, &Lock, &seconds, &UseBitsID, &dataChip, &Volume, &KeypadDigits,
                         &LowTemperatureWarning, &HighTemperatureWarning);
    Description = fromShortString(description);
    AntiVandalQuarantieLost = quarantineLost != 0;
    Seconds = seconds != 0;
    DataChip = dataChip != 0;
    DateTime = ::Chip_GetDateTime();
    ActualSize = ::Chip_GetActualSize();
}

std::uint8_t MTSensor::SetLock(int lock) { return ::G3_SetupVariable_Lock(asByte(lock)); }

std::uint8_t MTSensor::SetSeconds(int seconds) { return ::G3_SetupVariable_DataFormatTime(asByte(seconds)); }

std::uint8_t MTSensor::SetUsedBits(int Bit0, int Bit1, int Bit2, int Bit3, int Bit4, int Bit5, int Bit6, int Bit7) {
    return ::G3_SetupVariable_DataFormatID(asByte(Bit0), asByte(Bit1), asByte(Bit2), asByte(Bit3), asByte(Bit4),
                                           asByte(Bit5), asByte(Bit6), asByte(Bit7));
}

std::uint8_t MTSensor::SetDataChip(int dataChip) { return ::G3_SetupVariable_DataChip(asByte(dataChip)); }

std::uint8_t MTSensor::SetVolume(int volume) { return ::G3_SetupVariable_SoundVolume(asByte(volume)); }

std::uint8_t MTSensor::SetTemperatureWarning(int Low, int High) {
    return ::G3_SetupVariable_TemperatureWarning(asByte(Low), asByte(High));
}

std::uint8_t MTSensor::DeleteData() { return ::G3_DeleteAllData(); }

}  // namespace qvd
