#include "desktop/core/mt_downloader.h"

#include "desktop/core/binding_widths.h"
#include "desktop/core/short_string.h"

namespace qvd {

// Defined here, with every member: a program that creates the binding links
// all of them and so imports every export they name.
MTDownloader::MTDownloader() = default;

std::int32_t MTDownloader::model() const { return ::Downloader_GetModel(); }

void MTDownloader::setModel(int model) { ::Downloader_SetModel(asByte(model)); }

QString MTDownloader::com() const {
    ShortString port{};
    ::Downloader_GetCom(port.data());
    return fromShortString(port);
}

void MTDownloader::setCom(const QString& com) {
    const ShortString port = toShortString(com);
    ::Downloader_SetCom(port.data());
}

ID8 MTDownloader::ID() const {
    ID8 id{};
    ::Downloader_GetID(&id);
    return id;
}

std::uint8_t MTDownloader::vFW() const { return ::Downloader_GetvFW(); }

void MTDownloader::setVFW(int version) { ::Downloader_SetvFW(asByte(version)); }

std::uint8_t MTDownloader::GetNumber() { return ::Downloader_GetNumber(); }

std::uint8_t MTDownloader::VAUInfo(const QString& vauFile, QString& info, std::int32_t size) {
    const auto file = pathToShortString(vauFile);
    if (!file) return ZV_STATUS_FILE;
    // The library writes the text into the caller's variable or leaves it.
    ShortString text = toShortString(info);
    const std::uint8_t status = ::Downloader_VAUInfo(file->data(), text.data(), size);
    info = fromShortString(text);
    return status;
}

void MTDownloader::Setup(int imodel, const QString& icom) {
    if (!icom.isEmpty()) setCom(icom);
    setModel(imodel);
}

std::uint8_t MTDownloader::EnterProgramMode() { return ::Downloader_EnterProgramMode(); }

std::uint8_t MTDownloader::SendCode(int order, int addr, int data, int useRandom) {
    return ::Downloader_SendCode(asByte(order), asWord(addr), asWord(data), asByte(useRandom));
}

std::uint8_t MTDownloader::WriteEEPROM(int addr, int data) {
    return ::Downloader_WriteEEPROM(asByte(addr), asByte(data));
}

std::uint8_t MTDownloader::ReadEEPROM(int addr, std::uint8_t& data) {
    return ::Downloader_ReadEEPROM(asByte(addr), &data);
}

std::uint8_t MTDownloader::GetHWModel(std::uint8_t& HWModel) { return ::Downloader_GetHWModel(&HWModel); }

std::uint8_t MTDownloader::SetNumber(int order, int which, const ID8& ID) {
    const ID8 id = ID;
    return ::Downloader_SetNumber(asByte(order), asByte(which), &id);
}

std::uint8_t MTDownloader::VAU(const QString& vauFile, int HW, int FW) {
    const auto file = pathToShortString(vauFile);
    if (!file) return ZV_STATUS_FILE;
    return ::Downloader_VAU(file->data(), asByte(HW), asByte(FW));
}

void MTDownloader::FillSensor(std::int32_t count, int delay) { ::KWU_FillSensor(count, asWord(delay)); }

}  // namespace qvd
