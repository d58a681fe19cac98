#pragma once

#include "desktop/core/chip_download.h"
#include "desktop/core/download_ui.h"

#include <QString>

namespace qvd {

class MTCommunication;
struct Settings;
class TfMainDW;
class TfReadChipEx;
class TfWait;

// The chip download's windows: the read-chip prompt, the wait window and the
// program's message boxes.
class ProgramDownloadUi final : public DownloadUi {
public:
    ProgramDownloadUi(TfReadChipEx& prompt, TfWait& wait) : prompt_(prompt), wait_(wait) {}

    bool TouchData(QString& ID) override;
    QString SensorSerial() const override;
    void showWait(const QString& mainCaption) override;
    void hideWait() override;
    void error(const QString& text) override;
    bool confirm(const QString& question) override;
    void processMessages() override;

private:
    TfReadChipEx& prompt_;
    TfWait& wait_;
};

// The main window's message list as the download's report.
class MessageListSink final : public ReportSink {
public:
    explicit MessageListSink(TfMainDW& window) : window_(window) {}
    void clear() override;
    void add(const QString& line) override;

private:
    TfMainDW& window_;
};

// A plain box: the text and an OK button, no picture.
void showPlainMessage(const QString& text);

// Gives the main window's command "Chip download" its work: a download on
// the settings as they stand when the command starts, with its files in
// programFolder, its report in the message list and the mail's outcome in a
// box. Everything passed by reference must outlive the window's hooks.
void connectChipDownload(TfMainDW& window, MTCommunication& communication, ProgramDownloadUi& ui,
                         MessageListSink& report, EventTable& table, const Settings& settings,
                         const QString& programFolder);

}  // namespace qvd
