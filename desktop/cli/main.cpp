// qvdownload-cli: the chip download, the decoding of a saved raw file and the
// adapter number, on the desktop program's core and settings, without windows.
#include "desktop/cli/adapters_listing.h"
#include "desktop/cli/cli_options.h"
#include "desktop/cli/download_command.h"
#include "desktop/cli/event_output.h"
#include "desktop/cli/interrupt.h"
#include "desktop/cli/station.h"
#include "desktop/cli/terminal.h"
#include "desktop/cli/terminal_download_ui.h"
#include "desktop/core/app_paths.h"
#include "desktop/core/chip_download.h"
#include "desktop/core/chip_touch.h"
#include "desktop/core/event_table.h"
#include "desktop/core/mt_communication.h"
#include "desktop/core/picture_module.h"
#include "desktop/core/program_settings.h"
#include "desktop/core/session_start.h"
#include "desktop/core/start_options.h"
#include "desktop/core/table_csv.h"
#include "desktop/core/translation_table.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QStringDecoder>

#include <cstdio>
#include <memory>
#include <optional>

namespace qvd {
namespace {

MTCommunication* gCommunication = nullptr;

// The library calls this during long operations: Ctrl-C stops the operation
// from here, on the library's own thread.
void ZORVIK_CALL pumpMessages() {
    if (interrupted() && gCommunication) gCommunication->STOP();
    QCoreApplication::processEvents();
}

int download(MTCommunication& communication, Settings& settings, const QString& folder, const CliOptions& options) {
    if (!openSession(communication)) return kExitFailure;
    LibraryChipTouch chips(communication);
    TerminalProgress progress(stderrIsTerminal());
    setProgramProgress(&progress);
    communication.SetDataShow(&showProgramProgress);
    TerminalDownloadUi ui(chips, progress, &interrupted, stdinIsTerminal());
    if (options.timeout)
        ui.setTimeout(std::chrono::milliseconds(qRound64(*options.timeout * 1000)));
    TerminalReport report;
    EventTable events;

    bool mailFailed = false;
    const ChipDownloadOptions downloadOptions =
        cliDownloadOptions(settings, folder, [&mailFailed] { mailFailed = true; });
    ChipDownload command(communication, ui, report, events, downloadOptions);
    DownloadResult result = command.DownloadChip();
    if (result.outcome == DownloadOutcome::Cancelled && ui.timedOut()) {
        setProgramProgress(nullptr);
        printErr(QStringLiteral("No chip or reader came within %1 s; the download was given up.")
                     .arg(QString::number(*options.timeout)));
        return kExitTimeout;
    }
    if (!result.sensorNumber.isEmpty()) printReport(QStringLiteral("Sensor number: ") + result.sensorNumber);
    command.reportDownload(result);
    setProgramProgress(nullptr);
    if (result.outcome == DownloadOutcome::Downloaded || result.outcome == DownloadOutcome::Incomplete)
        writeEvents(options.format, result.events, events, downloadOptions.locale, communication);

    switch (result.outcome) {
        case DownloadOutcome::Cancelled:
            return kExitCancelled;
        case DownloadOutcome::Empty:
            return kExitEmpty;
        case DownloadOutcome::PathTooLong:
        case DownloadOutcome::FolderUnwritable:
            return kExitFailure;
        case DownloadOutcome::Failed:
            // A download stopped by Ctrl-C ends with the stop status.
            return result.status == ZV_STATUS_STOPPED && interrupted() ? kExitCancelled : kExitFailure;
        case DownloadOutcome::Incomplete:
            // The first part is saved (and mailed); the reader keeps the rest.
            return kExitFailure;
        case DownloadOutcome::Downloaded:
            break;
    }
    if (!result.csvWritten || mailFailed) return kExitFailure;
    return result.report.isEmpty() ? kExitEmpty : kExitOk;
}

int decode(MTCommunication& communication, const Settings& settings, const CliOptions& options) {
    const std::uint8_t status = communication.Chip().LoadAndProcess(options.rawFile);
    if (status != ZV_OK) {
        printErr(QStringLiteral("%1 could not be decoded (status %2).").arg(options.rawFile).arg(status));
        return kExitFailure;
    }
    const QLocale locale = QLocale::system();
    EventTable table;
    QList<rEvent> events = decodedEvents(communication);
    keepDownloadTime(events, options.rawFile);
    QByteArray report;
    report.reserve(events.size() * 64);
    reportEvents(events, table, settingsReportTime(settings), communication,
                 [&report](const QString& line) { appendLines(report, line); });
    if (report.isEmpty())
        printReport(QStringLiteral("Chip is empty"));
    else
        printReportLines(report);
    if (!options.csvFile.isEmpty() && !writeTableCsv(options.csvFile, EventTable::fields(), table, locale)) {
        printErr(translateText(QStringLiteral("Unable to write file")) + QStringLiteral("\r\n") + options.csvFile);
        return kExitFailure;
    }
    if (!options.pictureFile.isEmpty()) {
        const RoundsModel rounds = roundsModel(
            events, [&communication](const ID8& id) { return communication.ID8ToStrWide(id); }, kDefaultGapMinutes);
        QString whyNot;
        if (!moduleWriteRoundsPicture(rounds, options.pictureFile, whyNot)) {
            printErr(translateText(QStringLiteral("Unable to write file")) + QStringLiteral("\r\n") +
                     options.pictureFile + QStringLiteral("\r\n") + whyNot);
            return kExitFailure;
        }
    }
    writeEvents(options.format, events, table, locale, communication);
    return report.isEmpty() ? kExitEmpty : kExitOk;
}

int adapterNumber(MTCommunication& communication) {
    if (!openSession(communication)) return kExitFailure;
    printOut(adapterNumberText(communication));
    printOut(QStringLiteral("Firmware version: ") + QString::number(communication.Downloader().vFW()));
    return kExitOk;
}

int run(const CliOptions& options) {
    MTCommunication communication;
    gCommunication = &communication;
    const AppPaths paths = resolveAppPaths(currentPathEnvironment());
    ProgramSettings program(communication, paths,
                            options.settingsFile.isEmpty() ? paths.settingsFile : options.settingsFile);
    // The options name another adapter for this run only; nothing is written back.
    if (options.model) communication.Downloader().setModel(*options.model);
    if (!options.port.isEmpty()) communication.Downloader().setCom(options.port);
    if (!program.usbIdsProblem().isEmpty()) printErr(program.usbIdsProblem());
    communication.SetApplicationPM(&pumpMessages);

    int status = kExitFailure;
    switch (options.command) {
        case CliCommand::Download:
            if (const std::optional<QString> folder = downloadFolder(options, paths))
                status = download(communication, program.settings(), *folder, options);
            break;
        case CliCommand::Station:
            if (const std::optional<QString> folder = downloadFolder(options, paths))
                status = runStation(communication, program.settings(), *folder, options);
            break;
        case CliCommand::Decode:
            status = decode(communication, program.settings(), options);
            break;
        case CliCommand::AdapterNumber:
            status = adapterNumber(communication);
            break;
        case CliCommand::Adapters:
            status = listAdapters(communication);
            break;
        case CliCommand::Help:
        case CliCommand::Version:
            break;
    }
    // Before the close, whose own lines would only follow from the failure.
    if (options.verbose && status == kExitFailure)
        printErr(QStringLiteral("The library's log:\n") + communication.log().trimmed());
    closeSession(communication);
    gCommunication = nullptr;
    // What was to be saved is saved; the run still fails when its report did
    // not reach standard output.
    if (outputLost()) {
        printErr(QStringLiteral("The standard output was closed; the report was not written whole."));
        if (status == kExitOk || status == kExitEmpty) status = kExitFailure;
    }
    return status;
}

// The first argument that is not UTF-8 text, if any. Paths are bytes here:
// such a name would reach the library or the file system as another name.
std::optional<QByteArray> notUtf8(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(QByteArrayView(argv[i]));
        if (decoder.hasError()) return QByteArray(argv[i]);
    }
    return std::nullopt;
}

QtMessageHandler gQtHandler = nullptr;

// While the platform comes up: only what keeps it from coming up is said.
void platformFailuresOnly(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if ((type == QtCriticalMsg || type == QtFatalMsg) && gQtHandler) gQtHandler(type, context, text);
}

// A picture is drawn with fonts, which take a QGuiApplication; with no
// platform named it draws offscreen, so that no display is needed. The
// platform's notes on starting up (a missing XDG_RUNTIME_DIR under a service
// manager, say) would only clutter standard error. Without the picture
// module the run goes on without it; the picture then fails and says why.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char* argv[], bool drawsPicture) {
    if (drawsPicture) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        gQtHandler = qInstallMessageHandler(&platformFailuresOnly);
        QString unused;
        std::unique_ptr<QCoreApplication> app = moduleGuiApplication(argc, argv, unused);
        qInstallMessageHandler(gQtHandler);
        if (app) return app;
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

}  // namespace
}  // namespace qvd

int main(int argc, char* argv[]) {
    using namespace qvd;
    if (const std::optional<QByteArray> name = notUtf8(argc, argv)) {
        std::fprintf(stderr, "This name is not UTF-8 text and is refused (rename it): %s\n", name->constData());
        return kExitUsage;
    }
    // The command line decides which application it takes.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromUtf8(argv[i]);
    const CliOptions options = parseCliOptions(arguments);
    const std::unique_ptr<QCoreApplication> app =
        makeApplication(argc, argv, options.error.isEmpty() && !options.pictureFile.isEmpty());
    QCoreApplication::setApplicationName(QStringLiteral("qvdownload-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QVD_VERSION));
    // Standard error carries the program's own messages; the core's progress
    // notes stay out of it unless QT_LOGGING_RULES asks for them.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    if (!options.error.isEmpty()) {
        printErr(usageLine(options.error));
        return kExitUsage;
    }
    if (options.command == CliCommand::Help) {
        printOut(cliHelp());
        return kExitOk;
    }
    if (options.command == CliCommand::Version) {
        printOut(QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion());
        return kExitOk;
    }
    // The library chose its installation when it was loaded.
    if (!startOnChosenInstallation(StartOptions{options.simulator, {}}, argv)) {
        printErr(QStringLiteral("The simulated installation could not be started."));
        return kExitFailure;
    }
    catchInterrupt();
    // The station says what it does in lines of its own: no prompts, notes or progress.
    setMessageRouting(options.format == EventFormat::Text, options.quiet || options.command == CliCommand::Station);
    return run(options);
}
