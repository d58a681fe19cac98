#pragma once

#include "desktop/core/app_paths.h"
#include "desktop/core/chip_download.h"
#include "desktop/core/downloader_adapter_control.h"
#include "desktop/core/settings.h"
#include "desktop/core/translation_table.h"

#include <QString>

#include <functional>

namespace qvd {

class MTCommunication;

// The settings of one run of the program, read when it is made: reading them
// creates the translation in their language and gives the library the
// adapter's port and model, and the USB ids it searches besides the stock
// ones.
class ProgramSettings {
public:
    ProgramSettings(MTCommunication& communication, const AppPaths& paths, const QString& settingsFile);
    ProgramSettings(const ProgramSettings&) = delete;
    ProgramSettings& operator=(const ProgramSettings&) = delete;

    Settings& settings() { return settings_; }
    ProgramTranslation& translation() { return translation_; }
    const QString& path() const { return context_.path; }
    // Why the settings' UsbIds were refused, to be shown; empty when they
    // were not (applyUsbIdsSetting).
    const QString& usbIdsProblem() const { return usbIdsProblem_; }
    // Writes them with the library's current port and model; false when the
    // file could not be written.
    bool save() { return SaveSettings(context_, settings_); }

private:
    ProgramTranslation translation_;
    DownloaderAdapterControl adapter_;
    SettingsContext context_;
    Settings settings_;
    QString usbIdsProblem_;
};

// How the user learns what became of the mail of a download.
struct MailNotices {
    std::function<void(const QString& failure)> failed;  // the MailError's text
    std::function<void()> sent;
};

// A report line's date-time by the settings' date and time formats
// (FORMAT/Datum, three blanks, FORMAT/Cas), with the day and month names of
// the settings' language: the same whatever locale the program runs in.
ReportTime settingsReportTime(const Settings& settings);

// What the chip download takes from the settings as they stand when the
// command starts (the e-mail dialog may have changed them since); the files
// go to programFolder. The settings must outlive the download.
ChipDownloadOptions chipDownloadOptions(const Settings& settings, const QString& programFolder, MailNotices notices);

}  // namespace qvd
