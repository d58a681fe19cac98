#pragma once

#include "desktop/core/chip_download.h"
#include "desktop/core/chip_touch.h"
#include "desktop/core/download_ui.h"
#include "desktop/dialogs/read_chip_prompt.h"
#include "desktop/dialogs/wait_window.h"

#include <QString>

namespace qvd {

class MTCommunication;
struct Settings;
class TfMainDW;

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

// The chip download as the program has it: the given wait window and the
// read-chip prompt on the library's chips, both the program's own while this
// lives; the
// event table of the last download; the main window's command "Chip
// download" on them, with the settings as they stand when the command starts,
// its files in programFolder, its report in the message list and the mail's
// outcome in a box. The window, the wait window, the communication and the
// settings must outlive it.
class ProgramChipDownload {
public:
    ProgramChipDownload(TfMainDW& window, TfWait& waitWindow, MTCommunication& communication,
                        const Settings& settings, const QString& programFolder);
    ~ProgramChipDownload();
    ProgramChipDownload(const ProgramChipDownload&) = delete;
    ProgramChipDownload& operator=(const ProgramChipDownload&) = delete;

    LibraryChipTouch chipTouch;
    TfReadChipEx readChip;
    EventTable kbmNuvEvent;
    // The events of the last download that decoded them, for the rounds picture.
    QList<rEvent> lastEvents;
    ProgramDownloadUi windows;
    MessageListSink report;

private:
    TfMainDW& window_;
};

}  // namespace qvd
