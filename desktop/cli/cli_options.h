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
    kExitCancelled = 4,  // Ctrl-C (or SIGTERM) before the data were safe
    kExitTimeout = 5,    // download --timeout: no chip or reader came in time
};

enum class CliCommand { Help, Version, Download, Decode, AdapterNumber, Adapters, Station };

// How the events of download and decode reach standard output.
enum class EventFormat {
    Text,  // the report lines
    Csv,   // the CSV table the CSV file holds
    Json,  // JSON lines: one object per event
};

// The command line of qvdownload-cli.
struct CliOptions {
    CliCommand command = CliCommand::Help;
    QString simulator;         // --simulator: a scenario file or a built-in one
    QString dir;               // --dir: where downloads go instead of the program's download folder
    QString settingsFile;      // --settings: instead of the program's settings file
    std::optional<int> model;  // --model: the adapter model instead of the settings' one
    QString port;              // --port: the adapter's port instead of the settings' one
    QString rawFile;           // decode: the raw download file
    QString csvFile;           // decode --csv: a file; empty for none (or with --csv -)
    QString pictureFile;       // decode --picture: the rounds picture, .png or .pdf; empty for none
    EventFormat format = EventFormat::Text;  // --format; --csv - gives Csv
    bool quiet = false;        // -q, --quiet: only errors on standard error
    std::optional<double> timeout;  // download --timeout: seconds to wait for a chip
    bool verbose = false;      // -v, --verbose: the library's whole log after a failure
    bool clear = false;        // station --clear: clears a data chip after its complete save
    QString hook;              // station --hook: a program run with the raw file's and the CSV file's paths
    QString error;             // why the command line was refused
};

CliOptions parseCliOptions(const QStringList& arguments);

// The one line a wrong command line gives: the program, what is wrong, and
// "try --help".
QString usageLine(const QString& error);

// The --help text: commands, options, the deletion question, exit statuses.
QString cliHelp();

}  // namespace qvd
