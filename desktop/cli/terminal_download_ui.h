#pragma once

#include "desktop/core/chip_download.h"
#include "desktop/core/chip_touch.h"
#include "desktop/core/download_ui.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace qvd {

class TerminalProgress;

// The chip download on a terminal: the read-chip prompt as a loop that
// touches every 10 ms on standard error, the wait window as the progress bar,
// the boxes as lines on standard error and the confirmation as a question on
// the terminal.
class TerminalDownloadUi final : public DownloadUi {
public:
    // `stop` tells when the user gave up (Ctrl-C); `askUser` whether
    // questions can be asked (standard input is a terminal), else they are
    // answered No.
    TerminalDownloadUi(ChipTouch& chips, TerminalProgress& progress, std::function<bool()> stop, bool askUser)
        : chips_(chips), progress_(progress), stop_(std::move(stop)), askUser_(askUser) {}

    // Each wait for a chip gives up after `timeout` (none: it waits until
    // the user gives up).
    void setTimeout(std::optional<std::chrono::milliseconds> timeout) { timeout_ = timeout; }
    // Whether the last wait ended because its time was up.
    bool timedOut() const { return timedOut_; }

    bool TouchData(QString& ID) override;
    QString SensorSerial() const override { return sensorSerial_; }
    void showWait(const QString& mainCaption) override;
    void hideWait() override;
    void error(const QString& text) override;
    bool confirm(const QString& question) override;
    void processMessages() override;

private:
    ChipTouch& chips_;
    TerminalProgress& progress_;
    std::function<bool()> stop_;
    bool askUser_;
    std::optional<std::chrono::milliseconds> timeout_;
    bool timedOut_ = false;
    QString sensorSerial_;
};

// The message list as standard output.
class TerminalReport final : public ReportSink {
public:
    void clear() override {}
    void add(const QString& line) override;
};

}  // namespace qvd
