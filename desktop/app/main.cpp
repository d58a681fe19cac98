// qvdownload: the desktop program. Start-up and shutdown in their order; the
// windows and dialogs live in desktop/dialogs.
#include "desktop/core/app_paths.h"
#include "desktop/core/downloader_adapter_control.h"
#include "desktop/core/mt_communication.h"
#include "desktop/core/session_start.h"
#include "desktop/core/settings.h"
#include "desktop/core/translation_table.h"
#include "desktop/dialogs/colorize.h"
#include "desktop/dialogs/main_window.h"
#include "desktop/dialogs/message_dlg.h"
#include "desktop/dialogs/wait_window.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QProcess>

namespace qvd {
namespace {

Q_LOGGING_CATEGORY(lcStartup, "qvd.startup")

const QString kProgramTitle = QStringLiteral("QVDownload XIII");

// The library runs its long operations on this thread and calls back here
// meanwhile, so that the window repaints and the exit command can be chosen.
void ZORVIK_CALL pumpMessages() { QCoreApplication::processEvents(); }

// The session-ready flag: the library session opened and the adapter
// answered. Otherwise a warning with the library's status.
bool openSession(MTCommunication& communication) {
    const std::uint8_t status = startSession(communication);
    if (status == 0) return true;
    qCWarning(lcStartup).noquote() << "The session did not start, status" << status;
    MyMessageDlg(sessionStartWarning(status), QString(), MessageKind::Warning);
    return false;
}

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
    QApplication app(argc, argv);

    // 1. The binding, before anything else; it lives as long as the process.
    MTCommunication communication;
    QApplication::setApplicationDisplayName(kProgramTitle);

    // 2. The settings; reading them creates the translation in their language
    // and gives the library the adapter's port and model.
    const AppPaths paths = resolveAppPaths(currentPathEnvironment());
    ProgramTranslation translation(paths.shippedFile(QString::fromLatin1(kTranslationWorkbook)));
    DownloaderAdapterControl adapter(communication.Downloader());
    SettingsContext context;
    context.path = paths.settingsFile;
    context.programFolder = paths.dataFolder;
    context.translate = [&translation](const QString& code, const QString& english) {
        return translation(code, english);
    };
    context.adapter = &adapter;
    Settings settings = LoadSettings(context);

    // 4. The main window, coloured and translated as it is made.
    createGlobalColorize(settings.colorScheme);
    bool restart = false;
    TfMainDW::Hooks hooks;
    hooks.stop = [&communication] { communication.STOP(); };
    hooks.language.terminate = [&restart] {
        restart = true;
        QCoreApplication::quit();
    };
    TfMainDW mainWindow(translation.forLanguage(settings.language), settings.language, hooks);

    // 5. The message box.
    TfMB messageBox;
    setProgramMessageBox(&messageBox);

    // 6. The library's callbacks: the message pump and the wait window's bar.
    communication.SetApplicationPM(&pumpMessages);
    communication.SetDataShow(&WaitProgress);

    // 7. The session with the adapter.
    [[maybe_unused]] const bool sessionReady = openSession(communication);  // gates the chip commands

    // 8. No input until start-up is over.
    mainWindow.setWindowTitle(kProgramTitle);
    mainWindow.setEnabled(false);

    // 9. The other forms.
    TfWait waitWindow;
    setProgramWaitWindow(&waitWindow);

    // 10. Shown; 13. the message loop runs until the main window closes.
    mainWindow.show();
    mainWindow.setEnabled(true);
    const int result = QApplication::exec();

    // Shutdown: the settings written, the session closed.
    setProgramWaitWindow(nullptr);
    setProgramMessageBox(nullptr);
    if (!SaveSettings(context, settings)) qCWarning(lcStartup) << "The settings could not be written:" << context.path;
    communication.CloseCommunication();
    if (restart) startAgain();
    return result;
}
