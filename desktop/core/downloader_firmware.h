#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <optional>

namespace qvd {

class MTDownloader;

// The program's own error: its message is the text the user is shown.
class EQV : public std::exception {
public:
    explicit EQV(QString message) : message_(std::move(message)), what_(message_.toUtf8()) {}
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString message_;
    QByteArray what_;
};

// The downloader's upgrade file, looked for among the program's files.
inline constexpr char kDownloaderFirmwareFile[] = "downloader.vau";

// The hardware model of the downloader firmware an adapter model runs, as
// two hexadecimal digits: "D1" for the USB adapter, "E1" for the KWE serial
// adapter; nothing for the adapters without downloader firmware.
std::optional<QString> downloaderHardwareCode(int model);

// The upgrade file lists the newest version of each hardware model as
// model, "!", version; the key of an adapter is found in that list exactly
// when it runs the newest firmware the file holds for its hardware model.
QString firmwareVersionKey(const QString& hardwareCode, std::uint8_t version);

// The version byte as two upper-case hexadecimal digits.
QString firmwareVersionText(std::uint8_t version);

// Whether the attached adapter runs the newest firmware of vauFile: its
// version as two hexadecimal digits when it does, nothing when the file
// holds a newer one or none for its hardware model. Raises EQV, with the
// translated message the user is shown, when the file is missing, the
// adapter has no downloader firmware or the file cannot be read.
std::optional<QString> newestDownloaderFirmware(MTDownloader& downloader, const QString& vauFile);

// "You have the latest version of adapter firmware (version 1A)", translated.
QString latestFirmwareMessage(const QString& version);

}  // namespace qvd
