#pragma once

#include "desktop/core/mt_chip.h"
#include "desktop/core/mt_downloader.h"
#include "desktop/core/mt_sensor.h"
#include "zorvik.h"

#include <QString>

#include <cstdint>

namespace qvd {

// The program's one way into the chip library. It owns the downloader, the
// chip and the reader settings; every member is one call of the library,
// which keeps all state. Statuses come back as the library gives them.
class MTCommunication {
public:
    MTCommunication();
    MTCommunication(const MTCommunication&) = delete;
    MTCommunication& operator=(const MTCommunication&) = delete;

    MTDownloader& Downloader() { return downloader_; }
    MTChip& Chip() { return chip_; }
    MTSensor& Sensor() { return sensor_; }

    std::uint8_t StartCommunication();
    std::uint8_t CloseCommunication();
    // The library calls the message pump during long operations, and once
    // as soon as it is registered.
    void SetApplicationPM(fceAppPM iapp);
    void SetDataShow(fceDataShow dsp);
    // Asks the operation in progress to end with the stop status.
    void STOP();

    std::uint8_t CalcCRC8(const ID8& input);
    QString ID8ToStr(const ID8& input);
    QString ID8ToStrWide(const ID8& input);
    std::uint8_t Send_Order(std::int32_t order);
    // All the lines the library's log keeps, oldest first.
    QString log() const;
    // The cause of the latest operation that failed: its first failure line.
    QString lastFailure() const;
    void logClear();
    bool running() const;
    bool setuped() const;
    void SetNUVIgnoreDoubleTouch(fceNUVIgnoreDoubleTouch idtp);
    std::uint16_t CalcCRC16(const std::uint8_t* page, int whereto);
    bool StrToID8(const QString& input, ID8& ID);
    bool StrWideToID8(const QString& input, ID8& ID);
    bool EqualID(const ID8& a, const ID8& b);
    bool HexToByte(const QString& input, std::uint8_t* output);
    std::int64_t VC4BToInt64(int Lo, int MidLo, int MidHi, int Hi);
    void DEBUG_Set(int debug, std::int32_t downloadTo, int DoNotProcess);
    std::uint8_t Encode_Create(std::int32_t& start, std::int32_t& length, std::uint8_t* Page);
    std::uint8_t Decode_Info(const std::uint8_t* page);
    void Decode_Download(const std::uint8_t* Chip, std::int32_t iDownloadData);
    void Decode_ID(const ID8& ID);
    bool IsDataChip(const ID8& ID);

private:
    MTDownloader downloader_;
    MTChip chip_;
    MTSensor sensor_;
};

}  // namespace qvd
