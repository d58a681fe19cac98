#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qvd {

// The exit statuses of qvdownload-cli.
enum CliExit : int {
    kExitOk = 0,
    kExitFailure = 1,    // the adapter, the download, a file or the mail failed
    kExitUsage = 2,      // an unknown command or option, a missing or wrong value
    kExitEmpty = 3,      // the chip, reader or file holds no events
    kExitCancelled = 4,  // Ctrl-C before the data were safe
};

enum class CliCommand { Help, Version, Download, Decode, AdapterNumber, Adapters };

// The command line of qvdownload-cli.
struct CliOptions {
    CliCommand command = CliCommand::Help;
    QString simulator;         // --simulator: a scenario file, demo or demo-g3
    QString dir;               // --dir: where downloads go instead of the program's download folder
    QString settingsFile;      // --settings: instead of the program's settings file
    std::optional<int> model;  // --model: the adapter model instead of the settings' one
    QString port;              // --port: the adapter's port instead of the settings' one
    QString rawFile;           // decode: the raw download file
    QString csvFile;           // decode --csv
    bool verbose = false;      // -v, --verbose: the library's whole log after a failure
    QString error;             // why the command line was refused
};

CliOptions parseCliOptions(const QStringList& arguments);

// The --help text: commands, options, the deletion question, exit statuses.
QString cliHelp();

}  // namespace qvd
