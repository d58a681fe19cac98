#pragma once

#include "desktop/core/chip_download.h"
#include "desktop/core/download_ui.h"

namespace qvd {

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

}  // namespace qvd
