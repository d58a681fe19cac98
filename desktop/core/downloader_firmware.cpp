#include "desktop/core/downloader_firmware.h"

#include "desktop/core/mt_downloader.h"
#include "desktop/core/short_string.h"
#include "desktop/core/translation_table.h"
#include "zorvik.h"

#include <QFileInfo>

namespace qvd {
namespace {

[[noreturn]] void cannotUpgrade(const char* reason) {
    throw EQV(translateText(QStringLiteral("Unable to upgrade adapter!")) + QLatin1String(reason));
}

}  // namespace

std::optional<QString> downloaderHardwareCode(int model) {
    switch (model) {
        case ZV_MODEL_KWD:
            return QStringLiteral("D1");
        case ZV_MODEL_KWE:
            return QStringLiteral("E1");
        default:
            return std::nullopt;
    }
}

QString firmwareVersionText(std::uint8_t version) {
    return QStringLiteral("%1").arg(version, 2, 16, QLatin1Char('0')).toUpper();
}

QString firmwareVersionKey(const QString& hardwareCode, std::uint8_t version) {
    return hardwareCode + u'!' + firmwareVersionText(version);
}

std::optional<QString> newestDownloaderFirmware(MTDownloader& downloader, const QString& vauFile) {
    if (!QFileInfo(vauFile).isFile()) cannotUpgrade(" (downloader.vau)");
    const std::optional<QString> hardwareCode = downloaderHardwareCode(downloader.model());
    if (!hardwareCode) cannotUpgrade(" (KWE,KWD?))");
    QString info;
    if (downloader.VAUInfo(vauFile, info, kShortStringMax) != ZV_OK) cannotUpgrade(" (vau info)");
    const std::uint8_t version = downloader.vFW();
    if (!info.contains(firmwareVersionKey(*hardwareCode, version))) return std::nullopt;
    return firmwareVersionText(version);
}

QString latestFirmwareMessage(const QString& version) {
    return translateText(QStringLiteral("You have the latest version of adapter firmware")) + QStringLiteral(" (") +
           translateText(QStringLiteral("version")) + u' ' + version + u')';
}

}  // namespace qvd
