#pragma once

#include "zorvik.h"

#include <QString>

#include <cstdint>

namespace qvd {

// The adapter or downloader device. Every member is one call of the library,
// which keeps the model, the port and the identifier; nothing is held here.
class MTDownloader {
public:
    MTDownloader();

    std::int32_t model() const;
    void setModel(int model);
    // The port name; a longer one than the library keeps is cut.
    QString com() const;
    void setCom(const QString& com);
    // The identifier of the adapter or downloader found by GetNumber.
    ID8 ID() const;
    std::uint8_t vFW() const;
    void setVFW(int version);

    std::uint8_t GetNumber();
    // The models and versions a firmware file holds, at most `size`
    // characters, written into `info` as the library writes them.
    std::uint8_t VAUInfo(const QString& vauFile, QString& info, std::int32_t size);
    // The port is set only when `icom` is not empty; then the model.
    void Setup(int imodel, const QString& icom);
    std::uint8_t EnterProgramMode();
    std::uint8_t SendCode(int order, int addr, int data, int useRandom);
    std::uint8_t WriteEEPROM(int addr, int data);
    std::uint8_t ReadEEPROM(int addr, std::uint8_t& data);
    std::uint8_t GetHWModel(std::uint8_t& HWModel);
    std::uint8_t SetNumber(int order, int which, const ID8& ID);
    std::uint8_t VAU(const QString& vauFile, int HW, int FW);
    void FillSensor(std::int32_t count, int delay);
};

}  // namespace qvd
