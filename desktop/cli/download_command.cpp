#include "desktop/cli/download_command.h"

#include "desktop/cli/cli_options.h"
#include "desktop/cli/terminal.h"
#include "desktop/core/app_paths.h"
#include "desktop/core/mt_communication.h"
#include "desktop/core/program_settings.h"
#include "desktop/core/session_start.h"

#include <QDir>

namespace qvd {

bool openSession(MTCommunication& communication) {
    const std::uint8_t status = startSession(communication);
    if (status == 0) return true;
    printErr(sessionStartWarning(status, communication.lastFailure()));
    const QString problem = installationProblem(communication);
    if (!problem.isEmpty()) printErr(problem);
    return false;
}

// A folder as the download takes it: absolute, ending with '/'.
std::optional<QString> downloadFolder(const CliOptions& options, const AppPaths& paths) {
    if (options.dir.isEmpty()) return paths.dataFolder;
    QString folder = QDir(options.dir).absolutePath();
    if (!folder.endsWith(u'/')) folder += u'/';
    if (QDir().mkpath(folder)) return folder;
    printErr(QStringLiteral("The folder %1 cannot be created.").arg(folder));
    return std::nullopt;
}

ChipDownloadOptions cliDownloadOptions(const Settings& settings, const QString& folder,
                                       std::function<void()> mailFailed) {
    MailNotices notices;
    notices.failed = [mailFailed = std::move(mailFailed)](const QString& failure) {
        if (mailFailed) mailFailed();
        printErr(failure);
    };
    notices.sent = [] { printReport(QStringLiteral("File was sent")); };
    ChipDownloadOptions options = chipDownloadOptions(settings, folder, notices);
    // Scripts run in whatever locale they are given: the report follows the settings.
    options.reportTime = settingsReportTime(settings);
    return options;
}

}  // namespace qvd
