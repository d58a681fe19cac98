#include "desktop/core/mt_chip.h"

#include "desktop/core/binding_widths.h"
#include "desktop/core/short_string.h"

namespace qvd {

// Defined here, with every member: a program that creates the binding links
// all of them and so imports every export they name.
MTChip::MTChip() = default;

std::uint8_t MTChip::Touch() { return ::Chip_Touch(); }

std::uint8_t MTChip::Make() { return ::Chip_Create(); }

std::uint8_t MTChip::Purpose() const { return ::Chip_GetPurpose(); }

void MTChip::setPurpose(int purpose) { ::Chip_SetPurpose(asByte(purpose)); }

double MTChip::DateTime() const { return ::Chip_GetDateTime(); }

void MTChip::setDateTime(double value) { ::Chip_SetDateTime(value); }

std::uint8_t MTChip::DownloadAndSave(const QString& filename) {
    const auto file = pathToShortString(filename);
    if (!file) return ZV_STATUS_FILE;
    return ::Chip_DownloadAndSave(file->data());
}

std::uint16_t MTChip::GetNuvCount() const { return ::Chip_GetNuvCount(); }

void MTChip::GetNuvEvent(int idx, rEvent& event) const { ::Chip_GetNuvEvent(&event, asWord(idx)); }

bool MTChip::Sensor() const { return ::Chip_Sensor() != 0; }

std::int64_t MTChip::SensorSerial() const { return ::Chip_SensorSerial(); }

ID8 MTChip::ID() const {
    ID8 id{};
    ::Chip_GetID(&id);
    return id;
}

std::uint8_t MTChip::TestDataChip() { return ::Chip_TestDataChip(); }

std::uint8_t MTChip::UpgradeChip(const QString& filename) {
    const auto file = pathToShortString(filename);
    if (!file) return ZV_STATUS_FILE;
    return ::Chip_UpgradeChip(file->data());
}

std::uint8_t MTChip::Download() { return ::Chip_Download(); }

std::uint8_t MTChip::LoadAndProcess(const QString& filename) {
    const auto file = pathToShortString(filename);
    if (!file) return ZV_STATUS_FILE;
    return ::Chip_LoadAndProcess(file->data());
}

std::uint8_t MTChip::GetCSVData(const QString& FileName) {
    const auto file = pathToShortString(FileName);
    if (!file) return ZV_STATUS_FILE;
    return ::Chip_SaveDataCSV(file->data());
}

std::uint8_t MTChip::Family() const { return ::Chip_GetFamily(); }

std::int32_t MTChip::ActualSize() const { return ::Chip_GetActualSize(); }

std::int32_t MTChip::MaxSize() const { return ::Chip_GetMaxSize(); }

std::int32_t MTChip::ChipCount() const { return ::Chip_GetChipCount(); }

double MTChip::Percentage() const { return ::Chip_GetPercentage(); }

std::uint8_t MTChip::Relee() const { return ::Chip_GetRelee(); }

void MTChip::setRelee(int relay) { ::Chip_SetRelee(asByte(relay)); }

ID8 MTChip::ZRB_ID() const {
    ID8 id{};
    ::Chip_GetZRB_ID(&id);
    return id;
}

void MTChip::setZRB_ID(const ID8& id) {
    const ID8 copy = id;
    ::Chip_SetZRB_ID(&copy);
}

rChipTechInfo MTChip::TechInfo() const {
    rChipTechInfo info{};
    ::Chip_GetTechInfo(&info);
    return info;
}

void MTChip::NUVData(rNUVData& data) const { ::GetDownloadedData_NUV(&data); }

void MTChip::NUVInfo(arNUVInfo& info) const { ::GetDownloadedData_NUVInfo(info); }

void MTChip::RawDownloadData(RawBuffer& data) const { ::GetDownloadData(data.data()); }

void MTChip::RawUploadData(RawBuffer& data) const { ::GetUploadData(data.data()); }

void MTChip::setRawUploadData(const RawBuffer& data) { ::SetUploadData(data.data()); }

std::uint8_t MTChip::RawUpload(std::int32_t iUploadData) { return ::Chip_RawUpload(iUploadData); }

std::uint8_t MTChip::RawDownload(std::int32_t WhereTo, std::int32_t& iDownloadData) {
    return ::Chip_RawDownload(WhereTo, &iDownloadData);
}

std::uint8_t MTChip::DS1982Write(int position, int data) { return ::KWC_DS1982Write(asWord(position), asByte(data)); }

std::uint8_t MTChip::DS1982Read(int position, std::uint8_t& data) { return ::KWC_DS1982Read(asWord(position), &data); }

std::uint8_t MTChip::DS1977WritePage(int position, const DS1977Page& page) {
    return ::Chip_DS1977_WritePage(asWord(position), page.data());
}

std::uint8_t MTChip::DS1977ReadPage(int position, DS1977Page& page) {
    return ::Chip_DS1977_ReadPage(asWord(position), page.data());
}

std::uint8_t MTChip::G3_SetupFixed(std::int64_t Serial, const QString& Description, const QString& Password,
                                   std::uint32_t MaxAddress, std::uint32_t MaxCapacity, std::uint32_t Quorvan,
                                   int EEPROM, int LowTemperatureSTOP, int HighTemperatureSTOP, int MaxAntiVandal,
                                   int AV0, int AV1, int AV2, int AV3, int AV4, int AV5, int AV6, int AV7) {
    const ShortString description = toShortString(Description);
    const ShortString password = toShortString(Password);
    return ::G3_SetupFixed(Serial, description.data(), password.data(), MaxAddress, MaxCapacity, Quorvan,
                           asByte(EEPROM), asByte(LowTemperatureSTOP), asByte(HighTemperatureSTOP),
                           asWord(MaxAntiVandal), asByte(AV0), asByte(AV1), asByte(AV2), asByte(AV3), asByte(AV4),
                           asByte(AV5), asByte(AV6), asByte(AV7));
}

std::uint8_t MTChip::G3_SetupResetCounters() { return ::G3_SetupResetCounters(); }

std::uint8_t MTChip::G3_SetupVariable_Lock(int Lock) { return ::G3_SetupVariable_Lock(asByte(Lock)); }

std::uint8_t MTChip::G3_SetupVariable_DataFormatTime(int Seconds) {
    return ::G3_SetupVariable_DataFormatTime(asByte(Seconds));
}

std::uint8_t MTChip::G3_SetupVariable_DataFormatID(int Flag1, int Flag2, int Flag3, int Flag4, int Flag5, int Flag6,
                                                   int Flag7, int Flag8) {
    return ::G3_SetupVariable_DataFormatID(asByte(Flag1), asByte(Flag2), asByte(Flag3), asByte(Flag4), asByte(Flag5),
                                           asByte(Flag6), asByte(Flag7), asByte(Flag8));
}

std::uint8_t MTChip::G3_SetupVariable_DataChip(int DataChipAllowed) {
    return ::G3_SetupVariable_DataChip(asByte(DataChipAllowed));
}

std::uint8_t MTChip::G3_SetupVariable_LowCapacityWarning(std::int32_t LowWarningAddress, std::int32_t LowWarningCount) {
    return ::G3_SetupVariable_LowCapacityWarning(LowWarningAddress, LowWarningCount);
}

std::uint8_t MTChip::G3_SetupVariable_SoundVolume(int Volume) { return ::G3_SetupVariable_SoundVolume(asByte(Volume)); }

std::uint8_t MTChip::G3_SetupVariable_KeypadDigits(int Digits) {
    return ::G3_SetupVariable_KeypadDigits(asByte(Digits));
}

std::uint8_t MTChip::G3_SetupVariable_TemperatureWarning(int LowTemperatureWarning, int HighTemperatureWarning) {
    return ::G3_SetupVariable_TemperatureWarning(asByte(LowTemperatureWarning), asByte(HighTemperatureWarning));
}

std::uint8_t MTChip::G3_WriteInternalEEPROM(int Addr, int Count, const std::uint8_t* Buffer, std::int32_t lastIndex) {
    return ::G3_WriteInternalEEPROM(asByte(Addr), asByte(Count), Buffer, lastIndex);
}

std::uint8_t MTChip::G3_FirmwareVersion(std::uint8_t& Firmware) { return ::G3_FirmwareVersion(&Firmware); }

}  // namespace qvd
