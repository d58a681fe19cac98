// The G3 reader's exports: its settings memory, firmware version and
// deletion. None takes the busy lock; each assumes an open session on the
// USB adapter with a G3 reader attached.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "devices/g3_protocol.h"
#include "devices/g3_setup.h"
#include "exports/guard.h"
#include "foundation/library_state.h"
#include "foundation/precondition.h"
#include "foundation/short_string.h"
#include "zorvik.h"

namespace {

using zorvik::guarded;
using zorvik::libraryState;

constexpr uint16_t kKbit512 = 512;
constexpr uint16_t kKbit1024 = 1024;

zorvik::G3Protocol g3() { return zorvik::G3Protocol(libraryState().runtime, libraryState().kwu); }

template <class T, class V>
void put(T* out, V value) {
    if (out != nullptr) *out = static_cast<T>(value);
}

// Every output of G3_SetupReturnData but the description, in order.
void returnData(int64_t* Serial, uint8_t* Hardware, uint8_t* Firmware, uint16_t* TransferChip, uint16_t* TransferKWD,
                uint32_t* Touch, uint32_t* WakeUps, uint32_t* Quorvan, uint8_t* Battery, uint16_t* MemoryKbit,
                uint8_t* const (&av)[8], uint16_t* const (&avCount)[8], uint32_t* AntiVandalAddress,
                uint32_t* AntiVandalPoints, uint32_t* AntiVandalMaxPoints, zvBool* AntiVandalQuarantieLost,
                uint32_t* LowCapacityAddress, uint32_t* MaxAddress, uint16_t* LowCapacityCount, uint16_t* MaxCapacity,
                uint8_t* LowTemparatureSTOP, uint8_t* HighTemperatureSTOP, uint8_t* Lock, zvBool* Seconds,
                uint8_t* UseBitsID, zvBool* DataChip, uint8_t* Volume, uint8_t* KeypadDigits,
                uint8_t* LowTemperatureWarning, uint8_t* HighTemperatureWarning) {
    const rSensor& s = libraryState().chip.SensorInfo;
    put(Serial, s.Serial);
    put(Hardware, s.Hardware);
    put(Firmware, s.Firmware);
    put(TransferChip, s.TransferChip);
    put(TransferKWD, s.TransferKWD);
    put(Touch, s.Touch);
    put(WakeUps, s.WakeUps);
    put(Quorvan, s.Quorvan);
    put(Battery, s.Battery);
    put(MemoryKbit, s.EEPROM1024 ? kKbit1024 : kKbit512);
    for (size_t k = 0; k < 8; ++k) {
        put(av[k], s.AntiVandal[k]);
        put(avCount[k], s.AntiVandalCount[k]);
    }
    put(AntiVandalAddress, s.AntiVandalAddress);
    put(AntiVandalPoints, s.AntiVandalPoints);
    put(AntiVandalMaxPoints, s.AntiVandalMaxPoints);
    put(AntiVandalQuarantieLost, s.AntiVandalQuarantieLost);
    put(LowCapacityAddress, s.LowCapacityAddress);
    put(MaxAddress, s.MaxAddress);
    put(LowCapacityCount, s.LowCapacityCount);
    put(MaxCapacity, s.MaxCapacity);
    put(LowTemparatureSTOP, s.LowTemparatureSTOP);
    put(HighTemperatureSTOP, s.HighTemperatureSTOP);
    put(Lock, s.Lock);
    put(Seconds, s.Seconds);
    put(UseBitsID, s.UseBitsID);
    put(DataChip, s.DataChip);
    put(Volume, s.Volume);
    put(KeypadDigits, s.KeypadDigits);
    put(LowTemperatureWarning, s.LowTemperatureWarning);
    put(HighTemperatureWarning, s.HighTemperatureWarning);
}

std::string_view description() {
    const uint8_t* d = libraryState().chip.SensorInfo.Description;
    return std::string_view(reinterpret_cast<const char*>(d + 1),
                            std::min<size_t>(d[0], sizeof libraryState().chip.SensorInfo.Description - 1));
}

}  // namespace

extern "C" {

ZORVIK_API uint8_t ZORVIK_CALL G3_WriteInternalEEPROM(uint8_t Addr, uint8_t Count, const uint8_t *Buffer,
                                                      int32_t lastIndex) {
    return guarded("G3_WriteInternalEEPROM", [&]() -> uint8_t {
        zorvik::require(Count >= 1 && Count <= zorvik::kG3MostDataBytes,
                        "KWU.G3_WriteInternalEEPROM Count not in <1;8>.");
        zorvik::require(Buffer != nullptr && lastIndex >= 0 && lastIndex + 1 >= int32_t{Count},
                        "KWU.G3_WriteInternalEEPROM Buffer too small.");
        return g3().writeInternalEeprom(Addr, std::span<const uint8_t>(Buffer, Count));
    });
}

ZORVIK_API uint8_t ZORVIK_CALL G3_FirmwareVersion(uint8_t *Firmware) {
    return guarded("G3_FirmwareVersion", [&]() -> uint8_t {
        zorvik::require(Firmware != nullptr, "G3_FirmwareVersion: no output");
        return g3().firmwareVersion(*Firmware);
    });
}

ZORVIK_API uint8_t ZORVIK_CALL G3_DeleteAllData(void) {
    return guarded("G3_DeleteAllData", [&]() -> uint8_t { return g3().deleteAllData(); });
}

ZORVIK_API uint8_t ZORVIK_CALL G3_SetupFixed(int64_t Serial, const uint8_t *Description, const uint8_t *Password,
                                             uint32_t MaxAddress, uint32_t MaxCapacity, uint32_t Quorvan,
                                             uint8_t EEPROM, uint8_t LowTemperatureSTOP, uint8_t HighTemperatureSTOP,
                                             uint16_t MaxAntiVandal, uint8_t AV0, uint8_t AV1, uint8_t AV2,
                                             uint8_t AV3, uint8_t AV4, uint8_t AV5, uint8_t AV6, uint8_t AV7) {
    return guarded("G3_SetupFixed", [&]() -> uint8_t {
        const std::string description = zorvik::readShortString(Description);
        const std::string password = zorvik::readShortString(Password);
        zorvik::G3FixedSetup setup;
        setup.serial = static_cast<uint64_t>(Serial);
        setup.description = description;
        setup.password = password;
        setup.maxAddress = MaxAddress;
        setup.maxCapacity = MaxCapacity;
        setup.quorvan = Quorvan;
        setup.eeprom1024 = EEPROM != 0;
        setup.lowTemperatureStop = LowTemperatureSTOP;
        setup.highTemperatureStop = HighTemperatureSTOP;
        setup.maxAntiVandal = MaxAntiVandal;
        setup.antiVandal = {AV0, AV1, AV2, AV3, AV4, AV5, AV6, AV7};
        return zorvik::g3SetupFixed(libraryState(), setup);
    });
}

ZORVIK_API uint8_t ZORVIK_CALL G3_SetupResetCounters(void) {
    return guarded("G3_SetupResetCounters", [] { return zorvik::g3SetupResetCounters(libraryState()); });
}

ZORVIK_API uint8_t ZORVIK_CALL G3_SetupVariable_Lock(uint8_t Lock) {
    return guarded("G3_SetupVariable_Lock", [&] { return zorvik::g3SetupLock(libraryState(), Lock); });
}

ZORVIK_API uint8_t ZORVIK_CALL G3_SetupVariable_DataFormatTime(uint8_t Seconds) {
    return guarded("G3_SetupVariable_DataFormatTime",
                   [&] { return zorvik::g3SetupDataFormatTime(libraryState(), Seconds != 0); });
}

ZORVIK_API uint8_t ZORVIK_CALL G3_SetupVariable_DataFormatID(uint8_t Flag1, uint8_t Flag2, uint8_t Flag3,
                                                             uint8_t Flag4, uint8_t Flag5, uint8_t Flag6,
                                                             uint8_t Flag7, uint8_t Flag8) {
    return guarded("G3_SetupVariable_DataFormatID", [&] {
        return zorvik::g3SetupDataFormatId(libraryState(), {Flag1 != 0, Flag2 != 0, Flag3 != 0, Flag4 != 0, Flag5 != 0,
                                                            Flag6 != 0, Flag7 != 0, Flag8 != 0});
    });
}

ZORVIK_API uint8_t ZORVIK_CALL G3_SetupVariable_DataChip(uint8_t DataChipAllowed) {
    return guarded("G3_SetupVariable_DataChip",
                   [&] { return zorvik::g3SetupDataChip(libraryState(), DataChipAllowed != 0); });
}

ZORVIK_API uint8_t ZORVIK_CALL G3_SetupVariable_LowCapacityWarning(int32_t LowWarningAddress, int32_t LowWarningCount) {
    return guarded("G3_SetupVariable_LowCapacityWarning", [&] {
        return zorvik::g3SetupLowCapacityWarning(libraryState(), static_cast<uint32_t>(LowWarningAddress),
                                                 static_cast<uint32_t>(LowWarningCount));
    });
}

ZORVIK_API uint8_t ZORVIK_CALL G3_SetupVariable_SoundVolume(uint8_t Volume) {
    return guarded("G3_SetupVariable_SoundVolume", [&] { return zorvik::g3SetupSoundVolume(libraryState(), Volume); });
}

ZORVIK_API uint8_t ZORVIK_CALL G3_SetupVariable_KeypadDigits(uint8_t Digits) {
    return guarded("G3_SetupVariable_KeypadDigits", [&] { return zorvik::g3SetupKeypadDigits(libraryState(), Digits); });
}

ZORVIK_API uint8_t ZORVIK_CALL G3_SetupVariable_TemperatureWarning(uint8_t LowTemperatureWarning,
                                                                  uint8_t HighTemperatureWarning) {
    return guarded("G3_SetupVariable_TemperatureWarning", [&] {
        return zorvik::g3SetupTemperatureWarning(libraryState(), LowTemperatureWarning, HighTemperatureWarning);
    });
}

ZORVIK_API void ZORVIK_CALL G3_SetupReturnData(int64_t *Serial, uint8_t *Hardware, uint8_t *Firmware, uint8_t *Description,
    uint16_t *TransferChip, uint16_t *TransferKWD, uint32_t *Touch, uint32_t *WakeUps, uint32_t *Quorvan, uint8_t *Battery,
    uint16_t *MemoryKbit, uint8_t *AV0, uint8_t *AV1, uint8_t *AV2, uint8_t *AV3, uint8_t *AV4, uint8_t *AV5, uint8_t *AV6,
    uint8_t *AV7, uint16_t *AVCount0, uint16_t *AVCount1, uint16_t *AVCount2, uint16_t *AVCount3, uint16_t *AVCount4,
    uint16_t *AVCount5, uint16_t *AVCount6, uint16_t *AVCount7, void *NotWritten0, void *NotWritten1, void *NotWritten2,
    void *NotWritten3, void *NotWritten4, void *NotWritten5, void *NotWritten6, void *NotWritten7,
    uint32_t *AntiVandalAddress, uint32_t *AntiVandalPoints, uint32_t *AntiVandalMaxPoints,
    zvBool *AntiVandalQuarantieLost, uint32_t *LowCapacityAddress, uint32_t *MaxAddress, uint16_t *LowCapacityCount,
    uint16_t *MaxCapacity, uint8_t *LowTemparatureSTOP, uint8_t *HighTemperatureSTOP, uint8_t *Lock, zvBool *Seconds,
    uint8_t *UseBitsID, zvBool *DataChip, uint8_t *Volume, uint8_t *KeypadDigits, uint8_t *LowTemperatureWarning,
    uint8_t *HighTemperatureWarning) {
    (void)NotWritten0, (void)NotWritten1, (void)NotWritten2, (void)NotWritten3;
    (void)NotWritten4, (void)NotWritten5, (void)NotWritten6, (void)NotWritten7;
    uint8_t* const av[8] = {AV0, AV1, AV2, AV3, AV4, AV5, AV6, AV7};
    uint16_t* const avCount[8] = {AVCount0, AVCount1, AVCount2, AVCount3, AVCount4, AVCount5, AVCount6, AVCount7};
    returnData(Serial, Hardware, Firmware, TransferChip, TransferKWD, Touch, WakeUps, Quorvan, Battery, MemoryKbit, av,
               avCount, AntiVandalAddress, AntiVandalPoints, AntiVandalMaxPoints, AntiVandalQuarantieLost,
               LowCapacityAddress, MaxAddress, LowCapacityCount, MaxCapacity, LowTemparatureSTOP, HighTemperatureSTOP,
               Lock, Seconds, UseBitsID, DataChip, Volume, KeypadDigits, LowTemperatureWarning, HighTemperatureWarning);
    if (Description != nullptr) zorvik::writeShortString(Description, description());
}

ZORVIK_API int32_t ZORVIK_CALL G3_SetupReturnDataDotNet(int64_t *Serial, uint8_t *Hardware, uint8_t *Firmware, uint8_t **Description,
    uint16_t *TransferChip, uint16_t *TransferKWD, uint32_t *Touch, uint32_t *WakeUps, uint32_t *Quorvan, uint8_t *Battery,
    uint16_t *MemoryKbit, uint8_t *AV0, uint8_t *AV1, uint8_t *AV2, uint8_t *AV3, uint8_t *AV4, uint8_t *AV5, uint8_t *AV6,
    uint8_t *AV7, uint16_t *AVCount0, uint16_t *AVCount1, uint16_t *AVCount2, uint16_t *AVCount3, uint16_t *AVCount4,
    uint16_t *AVCount5, uint16_t *AVCount6, uint16_t *AVCount7, void *NotWritten0, void *NotWritten1, void *NotWritten2,
    void *NotWritten3, void *NotWritten4, void *NotWritten5, void *NotWritten6, void *NotWritten7,
    uint32_t *AntiVandalAddress, uint32_t *AntiVandalPoints, uint32_t *AntiVandalMaxPoints,
    zvBool *AntiVandalQuarantieLost, uint32_t *LowCapacityAddress, uint32_t *MaxAddress, uint16_t *LowCapacityCount,
    uint16_t *MaxCapacity, uint8_t *LowTemparatureSTOP, uint8_t *HighTemperatureSTOP, uint8_t *Lock, zvBool *Seconds,
    uint8_t *UseBitsID, zvBool *DataChip, uint8_t *Volume, uint8_t *KeypadDigits, uint8_t *LowTemperatureWarning,
    uint8_t *HighTemperatureWarning) {
    // The same outputs; only the description comes as a zero-ended string.
    G3_SetupReturnData(Serial, Hardware, Firmware, nullptr, TransferChip, TransferKWD, Touch, WakeUps, Quorvan, Battery,
                       MemoryKbit, AV0, AV1, AV2, AV3, AV4, AV5, AV6, AV7, AVCount0, AVCount1, AVCount2, AVCount3,
                       AVCount4, AVCount5, AVCount6, AVCount7, NotWritten0, NotWritten1, NotWritten2, NotWritten3,
                       NotWritten4, NotWritten5, NotWritten6, NotWritten7, AntiVandalAddress, AntiVandalPoints,
                       AntiVandalMaxPoints, AntiVandalQuarantieLost, LowCapacityAddress, MaxAddress, LowCapacityCount,
                       MaxCapacity, LowTemparatureSTOP, HighTemperatureSTOP, Lock, Seconds, UseBitsID, DataChip, Volume,
                       KeypadDigits, LowTemperatureWarning, HighTemperatureWarning);
    const std::string_view text = description();
    if (Description != nullptr && *Description != nullptr) {
        std::memcpy(*Description, text.data(), text.size());
        (*Description)[text.size()] = 0;
    }
    return static_cast<int32_t>(text.size());
}

}  // extern "C"
