// qvdownload: the desktop program. Start-up and shutdown in their order; the
// windows and dialogs live in desktop/dialogs.
#include "desktop/core/app_paths.h"
#include "desktop/core/application_title.h"
#include "desktop/core/mt_communication.h"
#include "desktop/core/program_settings.h"
#include "desktop/core/session_start.h"
#include "desktop/core/start_options.h"
#include "desktop/dialogs/adapter_setup.h"
#include "desktop/dialogs/colorize.h"
#include "desktop/dialogs/create_chip.h"
#include "desktop/dialogs/email_settings.h"
#include "desktop/dialogs/firmware_upgrade.h"
#include "desktop/dialogs/main_window.h"
#include "desktop/dialogs/message_dlg.h"
#include "desktop/dialogs/program_download_ui.h"
#include "desktop/dialogs/program_start.h"
#include "desktop/dialogs/rounds_window.h"
#include "desktop/dialogs/single_instance.h"
#include "desktop/dialogs/test_data_chip.h"
#include "desktop/dialogs/wait_window.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QProcess>

#include <cstdio>

namespace qvd {
namespace {

Q_LOGGING_CATEGORY(lcStartup, "qvd.startup")

const QString kSecondStartTitle = QStringLiteral("QVDownload 2007");
const QString kLayoutFile = QStringLiteral("Quorvan.ini");

// The library runs its long operations on this thread and calls back here
// meanwhile, so that the window repaints and the exit command can be chosen.
void ZORVIK_CALL pumpMessages() { QCoreApplication::processEvents(); }

// A new language applies from the next start, so the program starts itself
// again once this run has written its settings and closed its session.
void startAgain() {
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1)))
        qCWarning(lcStartup) << "The program could not start again; start it once more for the new language.";
}

}  // namespace
}  // namespace qvd

int main(int argc, char* argv[]) {
    using namespace qvd;
    if (const StartInfo info = startInfoRequest(argc, argv); info != StartInfo::None) {
        const QCoreApplication core(argc, argv);
        const QString text = info == StartInfo::Help ? startHelp() : QStringLiteral("qvdownload " QVD_VERSION "\n");
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    QApplication app(argc, argv);
    const StartOptions options = parseStartOptions(QCoreApplication::arguments());
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(options.error));
        return 2;
    }
    // The library chose its installation when it was loaded.
    if (!startOnChosenInstallation(options, argv)) {
        std::fprintf(stderr, "The simulated installation could not be started.\n");
        return 1;
    }

    // 1. The binding, before anything else; it lives as long as the process.
    MTCommunication communication;
    setApplicationTitle(programTitle(QString()));

    // 2. The settings; reading them creates the translation in their language
    // and gives the library the adapter's port and model.
    const AppPaths paths = resolveAppPaths(currentPathEnvironment());
    ProgramSettings program(communication, paths, paths.settingsFile);
    Settings& settings = program.settings();

    // 3. One start per user unless the settings allow more: a second start
    // says so, brings the first one's window to the front and ends without
    // writing the settings or opening a session.
    SingleInstance instance;
    if (refuseSecondStart(instance, settings.runTwiceAllowed, [](const QString& text) {
            setApplicationTitle(kSecondStartTitle);
            showPlainMessage(text);
        }))
        return 0;

    // 4. The main window, coloured and translated as it is made; its toolbars
    // keep their layout in the program folder.
    createGlobalColorize(settings.colorScheme);
    bool restart = false;
    TfMainDW::Hooks hooks;
    hooks.stop = [&communication] { communication.STOP(); };
    hooks.language.terminate = [&restart] {
        restart = true;
        QCoreApplication::quit();
    };
    TfMainDW mainWindow(program.translation().forLanguage(settings.language), settings.language, hooks,
                        paths.dataFolder + kLayoutFile);
    QObject::connect(&instance, &SingleInstance::raiseRequested, &mainWindow, &TfMainDW::raiseToFront);
    mainWindow.setClockFormat(settings.timeFormat, localeForLanguage(settings.language));

    // 5. The message box.
    TfMB messageBox;
    setProgramMessageBox(&messageBox);
    if (!program.usbIdsProblem().isEmpty()) MyMessageDlg(program.usbIdsProblem(), QString(), MessageKind::Warning);

    // 6. The library's callbacks: the message pump and the wait window's bar.
    communication.SetApplicationPM(&pumpMessages);
    communication.SetDataShow(&WaitProgress);

    // 7. The session with the adapter; it gates the chip commands.
    const bool sessionReady = openProgramSession(communication);

    // 8. No input until start-up is over.
    mainWindow.setWindowTitle(programTitle(options.simulator));
    mainWindow.setEnabled(false);

    // 9. The other forms, each with its commands: the wait window, the e-mail
    // settings, the create-chip dialog, the adapter setup, the data-chip
    // check, then the chip download's read-chip prompt (its event table lives
    // as long as the program) and the firmware commands.
    TfWait waitWindow;
    TfEmailSettings emailSettings(settings.ini.DownloaderEmail, {}, &mainWindow);
    mainWindow.hooks().emailSettings = [&emailSettings] { emailSettings.exec(); };
    TfCreateChipEx createChip(communication.Chip(), settings, &mainWindow);
    mainWindow.hooks().chipSetup = [&createChip] { createChip.CreateChip(); };
    mainWindow.hooks().timeChip = [&createChip] { createChip.markTimeClick(); };
    TfAdapterSetupEx adapterSetup(communication.Downloader(), {}, &mainWindow);
    mainWindow.hooks().adapterSetup = [&adapterSetup] { adapterSetup.exec(); };
    mainWindow.hooks().adapterNumber = [&communication] { amiDownloaderNumberClick(communication); };
    TfTestDataChipEx testDataChip(communication.Chip(), waitWindow, &mainWindow);
    mainWindow.hooks().checkDataChip = [&testDataChip] { testDataChip.exec(); };
    ProgramChipDownload chipDownload(mainWindow, waitWindow, communication, settings, paths.dataFolder);
    // The firmware commands share the chip download's prompt and wait window.
    ProgramFirmwareUpgrade firmware(mainWindow, chipDownload.windows, communication, sessionReady, paths);
    // Data › Rounds draws the last download.
    ProgramRounds rounds(mainWindow, chipDownload, communication);

    // 10. Shown; 11. the commands follow the session, the clock runs.
    mainWindow.show();
    mainWindow.InitPrg(sessionReady);

    // 12. The adapter's firmware, checked without a word.
    firmware.CheckDownloaderFirmware(true);

    // 13. The message loop runs until the main window closes.
    mainWindow.setEnabled(true);
    const int result = QApplication::exec();

    // Shutdown: the settings written, the session closed.
    setProgramMessageBox(nullptr);
    if (!program.save()) qCWarning(lcStartup) << "The settings could not be written:" << program.path();
    closeSession(communication);
    if (restart) {
        instance.close();
        startAgain();
    }
    return result;
}
