#include "desktop/core/program_settings.h"

#include "desktop/core/date_time_format.h"
#include "desktop/core/date_time_value.h"
#include "desktop/core/download_mail.h"
#include "desktop/core/mt_communication.h"
#include "desktop/core/usb_ids_setting.h"

#include <QDir>
#include <QStringBuilder>

#include <memory>

namespace qvd {

ProgramSettings::ProgramSettings(MTCommunication& communication, const AppPaths& paths, const QString& settingsFile)
    : translation_(paths.shippedFile(QString::fromLatin1(kTranslationWorkbook))), adapter_(communication.Downloader()) {
    context_.path = settingsFile;
    context_.programFolder = paths.dataFolder;
    context_.translate = [this](const QString& code, const QString& english) { return translation_(code, english); };
    context_.adapter = &adapter_;
    settings_ = LoadSettings(context_);
    usbIdsProblem_ = applyUsbIdsSetting(settings_.usbIds);
    // Downloads and the window layout are saved there; an installed program
    // finds no such folder on its first start.
    QDir().mkpath(paths.dataFolder);
}

ReportTime settingsReportTime(const Settings& settings) {
    // The events of a download mostly share their date: its text is kept
    // while they do, unless the date's format also writes the time.
    struct DateText {
        QDate date;
        QString text;
    };
    return [dateFormat = settings.dateFormat, timeFormat = settings.timeFormat,
            names = localeForLanguage(settings.language), dateOnly = !formatUsesTimeOfDay(settings.dateFormat),
            last = std::make_shared<DateText>()](double days) -> QString {
        const QDateTime value = dateTimeFromDays(days);
        if (!dateOnly || value.date() != last->date || last->text.isNull()) {
            last->date = value.date();
            last->text = formatDateTimeText(dateFormat, value, names) % QLatin1String("   ");
        }
        return last->text % formatDateTimeText(timeFormat, value, names);
    };
}

ChipDownloadOptions chipDownloadOptions(const Settings& settings, const QString& programFolder, MailNotices notices) {
    ChipDownloadOptions options;
    options.deletePolicy = settings.deletePolicy;
    options.programFolder = programFolder;
    options.locale = QLocale::system();
    const rDownloaderEmail& mail = settings.ini.DownloaderEmail;
    options.sendEmail = mail.SendEmail;
    options.recipients = mail.Recipients;
    options.mailFiles = [&mail, notices = std::move(notices)](const QString& sensorNumber, const QString& baseName) {
        try {
            SendDownloadMail(mail, sensorNumber, baseName);
        } catch (const MailError& failure) {
            notices.failed(QString::fromUtf8(failure.what()));
            return;
        }
        notices.sent();
    };
    return options;
}

}  // namespace qvd
