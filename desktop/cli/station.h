#pragma once

#include <QString>

namespace qvd {

class MTCommunication;
struct Settings;
struct CliOptions;

// qvdownload-cli station: an unattended download point. The session opens
// once; then, until SIGTERM or Ctrl-C, it says "ready", downloads whatever
// data chip or reader comes (the download command's ChipDownload: saved
// before cleared, nothing cleared on a failure, a chip cleared only with
// --clear), runs the hook, and waits until that chip or reader has left the
// probe before it takes it again. One line per chip on standard error.
// The exit status is 0 when stopped between downloads, kExitCancelled when
// stopped during one, kExitFailure when the adapter or the folder fails.
int runStation(MTCommunication& communication, Settings& settings, const QString& folder, const CliOptions& options);

}  // namespace qvd
