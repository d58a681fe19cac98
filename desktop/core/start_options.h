#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qvd {

// The program's command line.
struct StartOptions {
    // --simulator <scenario file|demo|demo-g3>: the library's simulated
    // installation instead of the adapters; empty for the real ones.
    QString simulator;
    QString error;  // an unknown option or a missing value
};

StartOptions parseStartOptions(const QStringList& arguments);

// --help and --version are answered before the program starts: without a
// display, settings, library session or window.
enum class StartInfo { None, Help, Version };
StartInfo startInfoRequest(int argc, char* argv[]);
// The --help text; needs the application object (for the program's name).
QString startHelp();

// Puts the simulator's choice where the library looks when it opens a
// session; nothing when none was chosen.
void applySimulator(const StartOptions& options);

// The library picks its installation when it is loaded, before main runs. A
// choice the environment does not hold yet is put there and the program
// starts itself again in its own place with the same arguments. Returns when
// nothing had to change (true) or when the new start failed (false).
bool startOnChosenInstallation(const StartOptions& options, char* argv[]);

// For programs that bring their own simulated installation (the benchmark,
// the screenshots): unless ZORVIK_SIMULATOR names one already, the scenario
// is written into a new temporary file and the program starts itself again
// on it, which removes the file when it ends. ok() is false when the file
// could not be written or the new start failed.
class OwnScenario {
public:
    OwnScenario(const QByteArray& scenario, char* argv[]);
    ~OwnScenario();
    OwnScenario(const OwnScenario&) = delete;
    OwnScenario& operator=(const OwnScenario&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = true;
};

// The main window's caption: "QVDownload XIII", and on a simulated
// installation "QVDownload XIII — simulated (demo)" with "simulated" translated
// and a scenario file named without its folder.
QString programTitle(const QString& simulator);

}  // namespace qvd
