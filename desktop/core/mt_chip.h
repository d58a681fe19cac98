#pragma once

#include "zorvik.h"

#include <QString>

#include <array>
#include <cstdint>

namespace qvd {

// The library's upload and download buffers, and a DS1977 page.
using RawBuffer = std::array<std::uint8_t, ZV_BUFFER_SIZE>;
using DS1977Page = std::array<std::uint8_t, 64>;

// The chip or reader last touched and the events downloaded from it. Every
// member is one call of the library, which keeps the chip record and the
// event table; nothing is held here.
class MTChip {
public:
    MTChip();

    std::uint8_t Touch();
    // Writes a chip of the current Purpose.
    std::uint8_t Make();
    std::uint8_t Purpose() const;
    void setPurpose(int purpose);
    double DateTime() const;  // days since 1899-12-30
    void setDateTime(double value);
    std::uint8_t DownloadAndSave(const QString& filename);
    std::uint16_t GetNuvCount() const;
    // idx runs from 1 to GetNuvCount; the library leaves `event` alone for
    // any other.
    void GetNuvEvent(int idx, rEvent& event) const;
    // Whether the last download came from a reader rather than a chip.
    bool Sensor() const;
    std::int64_t SensorSerial() const;
    ID8 ID() const;
    std::uint8_t TestDataChip();
    std::uint8_t UpgradeChip(const QString& filename);
    std::uint8_t Download();
    std::uint8_t LoadAndProcess(const QString& filename);
    std::uint8_t GetCSVData(const QString& FileName);

    std::uint8_t Family() const;
    std::int32_t ActualSize() const;
    std::int32_t MaxSize() const;
    std::int32_t ChipCount() const;
    double Percentage() const;
    std::uint8_t Relee() const;
    void setRelee(int relay);
    ID8 ZRB_ID() const;
    void setZRB_ID(const ID8& id);
    rChipTechInfo TechInfo() const;
    void NUVData(rNUVData& data) const;
    void NUVInfo(arNUVInfo& info) const;
    void RawDownloadData(RawBuffer& data) const;
    void RawUploadData(RawBuffer& data) const;
    void setRawUploadData(const RawBuffer& data);
    std::uint8_t RawUpload(std::int32_t iUploadData);
    std::uint8_t RawDownload(std::int32_t WhereTo, std::int32_t& iDownloadData);
    std::uint8_t DS1982Write(int position, int data);
    std::uint8_t DS1982Read(int position, std::uint8_t& data);
    std::uint8_t DS1977WritePage(int position, const DS1977Page& page);
    std::uint8_t DS1977ReadPage(int position, DS1977Page& page);

    // G3 readers on the USB adapter. The description and the password are
    // texts of at least 32 and 8 characters.
    std::uint8_t G3_SetupFixed(std::int64_t Serial, const QString& Description, const QString& Password,
                               std::uint32_t MaxAddress, std::uint32_t MaxCapacity, std::uint32_t Quorvan, int EEPROM,
                               int LowTemperatureSTOP, int HighTemperatureSTOP, int MaxAntiVandal, int AV0, int AV1,
                               int AV2, int AV3, int AV4, int AV5, int AV6, int AV7);
    std::uint8_t G3_SetupResetCounters();
    std::uint8_t G3_SetupVariable_Lock(int Lock);
    std::uint8_t G3_SetupVariable_DataFormatTime(int Seconds);
    std::uint8_t G3_SetupVariable_DataFormatID(int Flag1, int Flag2, int Flag3, int Flag4, int Flag5, int Flag6,
                                               int Flag7, int Flag8);
    std::uint8_t G3_SetupVariable_DataChip(int DataChipAllowed);
    std::uint8_t G3_SetupVariable_LowCapacityWarning(std::int32_t LowWarningAddress, std::int32_t LowWarningCount);
    std::uint8_t G3_SetupVariable_SoundVolume(int Volume);
    std::uint8_t G3_SetupVariable_KeypadDigits(int Digits);
    std::uint8_t G3_SetupVariable_TemperatureWarning(int LowTemperatureWarning, int HighTemperatureWarning);
    std::uint8_t G3_WriteInternalEEPROM(int Addr, int Count, const std::uint8_t* Buffer, std::int32_t lastIndex);
    std::uint8_t G3_FirmwareVersion(std::uint8_t& Firmware);
};

}  // namespace qvd
