// qvdownload: the desktop program. Start-up and shutdown in their order; the
// windows and dialogs live in desktop/dialogs.
#include "desktop/core/app_paths.h"
#include "desktop/core/downloader_adapter_control.h"
#include "desktop/core/mt_communication.h"
#include "desktop/core/session_start.h"
#include "desktop/core/settings.h"
#include "desktop/core/translation_table.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMainWindow>

namespace qvd {
namespace {

Q_LOGGING_CATEGORY(lcStartup, "qvd.startup")

const QString kProgramTitle = QStringLiteral("QVDownload XIII");

// The library runs its long operations on this thread and calls back here
// meanwhile, so that the window repaints and the exit command can be chosen.
void ZORVIK_CALL pumpMessages() { QCoreApplication::processEvents(); }

// The session-ready flag: the library session opened and the adapter
// answered.
bool openSession(MTCommunication& communication) {
    const std::uint8_t status = startSession(communication);
    if (status != 0)
        qCWarning(lcStartup).noquote() << QStringLiteral("Unable to initialize communication! (%1)").arg(status);
    return status == 0;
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

    // 4. The main window.
    QMainWindow mainWindow;
    mainWindow.setObjectName(QStringLiteral("TfMainDW"));
    mainWindow.setWindowTitle(kProgramTitle);
    mainWindow.resize(539, 507);

    // 6. The library's callbacks.
    communication.SetApplicationPM(&pumpMessages);

    // 7. The session with the adapter.
    [[maybe_unused]] const bool sessionReady = openSession(communication);  // gates the chip commands

    // 10. Shown; the message loop runs until the main window closes.
    mainWindow.show();
    const int result = QApplication::exec();

    // Shutdown: the settings written, the session closed.
    if (!SaveSettings(context, settings)) qCWarning(lcStartup) << "The settings could not be written:" << context.path;
    communication.CloseCommunication();
    return result;
}
