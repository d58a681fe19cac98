#pragma once

#include "desktop/core/chip_download.h"
#include "desktop/core/settings.h"

#include <QString>

#include <functional>
#include <optional>

namespace qvd {

class MTCommunication;
struct AppPaths;
struct CliOptions;

// Opens the session with the adapter the settings (or the options) name;
// on failure, standard error says why and what to do about it.
bool openSession(MTCommunication& communication);

// The folder the downloads go to: --dir (made absolute and created), or the
// program's download folder. Nothing, after saying why, when it cannot be
// created.
std::optional<QString> downloadFolder(const CliOptions& options, const AppPaths& paths);

// What a download from the command line takes from the settings: the
// folder, the deletion policy, the mail (a failed mail on standard error and
// to `mailFailed`) and the settings' report time whatever the locale.
ChipDownloadOptions cliDownloadOptions(const Settings& settings, const QString& folder,
                                       std::function<void()> mailFailed);

}  // namespace qvd
