#include "desktop/cli/station.h"

#include "desktop/cli/cli_options.h"
#include "desktop/cli/download_command.h"
#include "desktop/cli/interrupt.h"
#include "desktop/cli/terminal.h"
#include "desktop/cli/terminal_download_ui.h"
#include "desktop/core/chip_download.h"
#include "desktop/core/chip_touch.h"
#include "desktop/core/event_table.h"
#include "desktop/core/mt_communication.h"

#include <QProcess>
#include <QThread>

namespace qvd {
namespace {

// The terminal's download prompt, telling which chip it takes before the
// download starts; the download's boxes as lines on standard error.
class StationUi final : public DownloadUi {
public:
    StationUi(TerminalDownloadUi& terminal, ChipTouch& chips) : terminal_(terminal), chips_(chips) {}

    bool TouchData(QString& ID) override {
        const bool touched = terminal_.TouchData(ID);
        if (touched) {
            touched_ = ID;
            reader_ = chips_.Sensor();
        }
        return touched;
    }
    // What the last download took: "reader" or "chip".
    QString touchedKind() const { return reader_ ? QStringLiteral("reader") : QStringLiteral("chip"); }
    QString SensorSerial() const override { return terminal_.SensorSerial(); }
    void showWait(const QString&) override { printErr(QStringLiteral("downloading ") + touched_); }
    void hideWait() override {}
    void error(const QString& text) override { terminal_.error(text); }
    bool confirm(const QString& question) override { return terminal_.confirm(question); }
    void processMessages() override { terminal_.processMessages(); }

private:
    TerminalDownloadUi& terminal_;
    ChipTouch& chips_;
    QString touched_;
    bool reader_ = false;
};

// The report lines stay out of the station's output; its own line sums them up.
class NoReport final : public ReportSink {
public:
    void clear() override {}
    void add(const QString&) override {}
};

// The station's line on how a download ended; `kind` says whether a chip or
// a reader keeps its data.
QString outcomeLine(const DownloadResult& result, const QString& kind) {
    const qsizetype events = result.report.isEmpty() ? 0 : result.report.size() - 1;
    const QString saved = QStringLiteral("downloaded %1 events from %2 into %3")
                              .arg(events)
                              .arg(result.chipId, result.baseName + kRawExtension);
    switch (result.outcome) {
        case DownloadOutcome::Downloaded:
            if (result.clearing == ChipClearing::Deleted) return saved + QStringLiteral("; the chip was cleared");
            if (result.clearing == ChipClearing::Kept) return saved + QStringLiteral("; the chip keeps its data");
            return saved;
        case DownloadOutcome::Incomplete:
            return saved + QStringLiteral(" (the first 64 KiB); the reader keeps all its data");
        case DownloadOutcome::Empty:
            return QStringLiteral("empty: %1 holds no events").arg(result.chipId);
        case DownloadOutcome::Failed: {
            const QString reason = result.status == ZV_STATUS_STOPPED ? QStringLiteral("the download was stopped")
                                                                      : QStringLiteral("the download failed");
            return QStringLiteral("failed: %1 (status %2); the %3 keeps its data").arg(reason).arg(result.status).arg(kind);
        }
        case DownloadOutcome::PathTooLong:
            return QStringLiteral("failed: the file names in %1 are too long").arg(result.baseName);
        case DownloadOutcome::FolderUnwritable:
            return QStringLiteral("failed: the download folder cannot be written to");
        case DownloadOutcome::Cancelled:
            break;
    }
    return QStringLiteral("stopped");
}

// The hook runs directly, never through a shell: its path and the files'
// paths reach it as they are, whatever characters they hold.
void runHook(const QString& program, const QString& baseName) {
    const int status = QProcess::execute(program, {baseName + kRawExtension, baseName + kCsvExtension});
    if (status == -2)
        printErr(QStringLiteral("failed: the hook %1 could not be started").arg(program));
    else if (status != 0)
        printErr(QStringLiteral("failed: the hook %1 ended with status %2").arg(program).arg(status));
}

// Touches until the chip or reader `id` is off the probe (or another one lies
// there); false when the station was stopped meanwhile.
bool waitUntilGone(ChipTouch& chips, const QString& id) {
    const FamilySet accept = dataChipFamilies();
    for (;;) {
        if (interrupted()) return false;
        if (!touchFoundChip(chips.Touch())) return true;
        if (interrupted()) return false;
        const TouchedChip touched = judgeTouchedChip(chips, chips.ID(), accept);
        if (touched.ID.compare(id, Qt::CaseInsensitive) != 0) return true;
        QThread::msleep(kTouchPollInterval);
    }
}

}  // namespace

int runStation(MTCommunication& communication, Settings& settings, const QString& folder, const CliOptions& options) {
    if (!openSession(communication)) return kExitFailure;
    LibraryChipTouch chips(communication);
    TerminalProgress progress(false);
    TerminalDownloadUi terminal(chips, progress, &interrupted, false);
    StationUi ui(terminal, chips);
    NoReport report;
    EventTable events;
    ChipDownloadOptions downloadOptions = cliDownloadOptions(settings, folder, {});
    downloadOptions.clearAfterSave = options.clear;
    ChipDownload command(communication, ui, report, events, downloadOptions);
    printErr(QStringLiteral("ready"));
    for (;;) {
        DownloadResult result = command.DownloadChip();
        if (result.outcome == DownloadOutcome::Cancelled) {
            printErr(QStringLiteral("stopped"));
            return kExitOk;
        }
        command.reportDownload(result);  // the CSV file and the mail
        printErr(outcomeLine(result, ui.touchedKind()));
        const bool saved =
            result.outcome == DownloadOutcome::Downloaded || result.outcome == DownloadOutcome::Incomplete;
        if (result.outcome == DownloadOutcome::PathTooLong || result.outcome == DownloadOutcome::FolderUnwritable)
            return kExitFailure;
        if (saved && result.csvWritten && !options.hook.isEmpty()) runHook(options.hook, result.baseName);
        if (interrupted()) {
            printErr(QStringLiteral("stopped"));
            return saved ? kExitOk : kExitCancelled;
        }
        // Ready for the next chip; the one just downloaded is not taken again
        // until it has left the probe.
        printErr(QStringLiteral("ready"));
        if (!waitUntilGone(chips, result.chipId)) {
            printErr(QStringLiteral("stopped"));
            return kExitOk;
        }
    }
}

}  // namespace qvd
