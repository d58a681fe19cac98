#include "desktop/cli/cli_options.h"

#include "desktop/core/picture_module.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace qvd {
namespace {

// A day is long enough for any wait, and keeps the milliseconds in range.
constexpr double kLongestTimeout = 86400;

struct Parser {
    QCommandLineParser parser;
    QCommandLineOption simulator{QStringLiteral("simulator"),
                                 QStringLiteral("Runs on a simulated installation: a scenario file or a built-in one (demo, demo-g3, demo-ds2480b, demo-passive)."),
                                 QStringLiteral("scenario")};
    QCommandLineOption dir{QStringLiteral("dir"),
                           QStringLiteral("Writes the downloaded files into <folder> instead of the program's "
                                          "download folder."),
                           QStringLiteral("folder")};
    QCommandLineOption settings{QStringLiteral("settings"),
                                QStringLiteral("Reads the settings from <file> instead of qvdownload.ini."),
                                QStringLiteral("file")};
    QCommandLineOption model{QStringLiteral("model"),
                             QStringLiteral("Uses adapter model <n> (1, 3, 5 or 7) instead of the settings' one."),
                             QStringLiteral("n")};
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("Uses the adapter on <port> (COM1 ... or a device path) instead of the "
                                           "settings' one."),
                            QStringLiteral("port")};
    QCommandLineOption csv{QStringLiteral("csv"),
                           QStringLiteral("decode: writes the events' CSV file to <file>; - is standard output."),
                           QStringLiteral("file")};
    QCommandLineOption picture{QStringLiteral("picture"),
                               QStringLiteral("decode: draws the night's rounds into <file> (.png or .pdf)."),
                               QStringLiteral("file")};
    QCommandLineOption format{QStringLiteral("format"),
                              QStringLiteral("download, decode: the events on standard output as text (the report "
                                             "lines, the default), csv (the CSV file's table) or json (JSON lines)."),
                              QStringLiteral("format")};
    QCommandLineOption timeout{QStringLiteral("timeout"),
                               QStringLiteral("download: gives up when no chip or reader has come after <seconds> "
                                              "(exit status 5)."),
                               QStringLiteral("seconds")};
    QCommandLineOption clear{QStringLiteral("clear"),
                             QStringLiteral("station: clears each data chip once its data are saved (default: the "
                                            "chip keeps them).")};
    QCommandLineOption hook{QStringLiteral("hook"),
                            QStringLiteral("station: runs <program> after each saved download, with the raw file's "
                                           "and the CSV file's paths as its two arguments (no shell)."),
                            QStringLiteral("program")};
    QCommandLineOption quiet{{QStringLiteral("q"), QStringLiteral("quiet")},
                             QStringLiteral("Only errors on standard error: no progress, prompts or notes; "
                                            "questions are answered No.")};
    QCommandLineOption verbose{{QStringLiteral("v"), QStringLiteral("verbose")},
                               QStringLiteral("After a failure, prints the library's whole log to standard error.")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help.")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Shows the program's version.")};

    Parser() {
        parser.setApplicationDescription(QStringLiteral(
            "Downloads patrol data chips and readers through the desktop adapter, decodes saved raw files\n"
            "and names the adapter, with the settings of qvdownload."));
        parser.addPositionalArgument(
            QStringLiteral("command"),
            QStringLiteral("download | station | decode FILE.qvd | adapter-number | adapters"));
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions(
            {simulator, dir, settings, model, port, csv, picture, format, timeout, clear, hook, quiet, verbose, help, version});
    }
};

constexpr char kCommands[] = R"(
Commands:
  download         Waits for a data chip (DS1996) or a reader on the adapter,
                   downloads it, prints the report lines on standard output
                   (a reader's start with "Sensor number: N"), writes the raw
                   file (.qvd) and the CSV file (.csv), clears the data chip
                   and mails the files when the settings say so. Ctrl-C gives
                   up. When clearing the chip fails and the settings' deletion
                   policy is ASK, the question is asked on the terminal when
                   standard input is one; otherwise it is answered No and the
                   data stay in the chip.
  station          An unattended download point: opens the adapter once, then
                   says "ready" on standard error, waits for a data chip or a
                   reader, downloads it as download does (raw file and CSV
                   file into the download folder or --dir, mail when the
                   settings say so), runs the --hook program, and starts
                   over until it is stopped. A chip or reader left on the
                   probe is not downloaded again: the station waits until it
                   has left (another is taken at once). Data chips keep their
                   data unless --clear is given; with --clear a chip is
                   cleared only after its complete save, and a failed
                   clearing is retried only when the deletion policy is YES
                   (ASK is answered No). Standard error gets one line per
                   chip, without progress or terminal codes:
                     downloading <id>
                     downloaded <n> events from <id> into <file.qvd>
                     empty: <id> holds no events
                     failed: <reason> (status <n>); the chip keeps its data
                   (a reader's line says "the reader keeps its data").
                   SIGTERM or Ctrl-C between downloads ends it at once (exit
                   status 0); during a download it stops the download, the
                   chip or reader keeps its data, and the exit status is 4. The unit
                   qvdownload-station@.service runs it under systemd, one
                   instance per settings file /etc/qvdownload/<instance>.ini.
  decode FILE.qvd  Decodes a saved raw download file and prints its report
                   lines; --csv OUT writes its CSV file as a download does.
                   --picture OUT.png (or OUT.pdf) draws its rounds: time
                   across, one row per checkpoint, a dot per touch, a
                   diamond per double touch, a triangle per reader event,
                   and shaded where a checkpoint went untouched for over
                   75 minutes; the desktop program's Data > Rounds draws
                   the same. It needs no display.
  adapter-number   Opens the adapter of the settings and prints its number and
                   firmware version.
  adapters         Lists the serial ports (with their stable names under
                   /dev/serial/by-id) and the USB adapters (vendor:product,
                   description, serial number, and the port name that chooses
                   it, "usb:" and the serial number), asks each what adapter
                   answers there (models 1 and 5, and 3, on a serial port; 7 on
                   USB) and prints its model, number and firmware version, or
                   "no adapter answers". Nothing is written to an adapter or a
                   chip. With --simulator, the simulated installation's
                   adapters. Prints "No adapters found." when there is none.

The dates of the report lines follow the settings' date and time formats
([FORMAT] Datum and Cas) with the day and month names of the settings'
language ([GENERAL] Language), whatever locale the environment (LANG,
LC_ALL) has; set Language when the environment's locale should not choose it.

Events on standard output (--format, decode --csv -):
  text  the report lines (the default)
  csv   the table the CSV file holds, byte for byte (CR LF line ends)
  json  JSON lines: one object per event, in download order, with
        event (its number from 1), type and type_name, time (ISO 8601
        local time with the UTC offset, e.g. 2026-12-14T03:12:09+01:00),
        time2 (the new time of a clock change), id and id_wide (the
        identifier's 16-hexadecimal-digit and wide forms), info, and serial
        (the reader's serial number from the last reader header, as text);
        a field an event does not carry is null.
With csv or json, the report lines and every other message go to standard
error. A decoded raw file named as downloads are (YYYYMMDDhhmmss.qvd) keeps
that time as the time of its "DOWNLOAD INTO PC" event.

Progress, prompts and notes go to standard error: progress as a bar on a
terminal, a line every 10 % otherwise. With -q, only errors do.

When the adapter cannot be opened, standard error names the cause and what
to do about it (no right to the port or the USB adapter, a device held by
another program, no such device) and the system's own reason. With -v, a
failed run also prints the library's whole log there, oldest line first
(see docs/troubleshooting.md).

Exit status:
  0  success
  1  failure (adapter, download, file or mail)
  2  usage error
  3  the chip, reader or file holds no events ("Chip is empty")
  4  cancelled with Ctrl-C or SIGTERM (station: during a download)
  5  download --timeout: no chip or reader came in time
)";

}  // namespace

CliOptions parseCliOptions(const QStringList& arguments) {
    Parser p;
    CliOptions options;
    if (!p.parser.parse(arguments)) {
        const QStringList unknown = p.parser.unknownOptionNames();
        options.error = unknown.isEmpty()
                            ? p.parser.errorText()
                            : QStringLiteral("unknown option ") + QLatin1String(unknown[0].size() == 1 ? "-" : "--") + unknown[0];
        return options;
    }
    if (p.parser.isSet(p.help)) return options;
    if (p.parser.isSet(p.version)) {
        options.command = CliCommand::Version;
        return options;
    }
    options.simulator = p.parser.value(p.simulator);
    options.dir = p.parser.value(p.dir);
    options.settingsFile = p.parser.value(p.settings);
    options.port = p.parser.value(p.port);
    options.verbose = p.parser.isSet(p.verbose);
    if (p.parser.isSet(p.model)) {
        bool number = false;
        const int model = p.parser.value(p.model).toInt(&number);
        if (!number || (model != 1 && model != 3 && model != 5 && model != 7)) {
            options.error =
                QStringLiteral("The adapter model is 1, 3, 5 or 7, not \"%1\".").arg(p.parser.value(p.model));
            return options;
        }
        options.model = model;
    }

    const QStringList words = p.parser.positionalArguments();
    const QString command = words.value(0);
    const auto expectWords = [&](qsizetype count) {
        if (words.size() != count) options.error = QStringLiteral("Wrong number of arguments for %1.").arg(command);
    };
    if (command == u"download") {
        options.command = CliCommand::Download;
        expectWords(1);
    } else if (command == u"station") {
        options.command = CliCommand::Station;
        expectWords(1);
    } else if (command == u"decode") {
        options.command = CliCommand::Decode;
        expectWords(2);
        options.rawFile = words.value(1);
    } else if (command == u"adapter-number") {
        options.command = CliCommand::AdapterNumber;
        expectWords(1);
    } else if (command == u"adapters") {
        options.command = CliCommand::Adapters;
        expectWords(1);
    } else {
        options.error = command.isEmpty() ? QStringLiteral("no command given")
                                          : QStringLiteral("Unknown command: %1").arg(command);
    }
    const bool events = options.command == CliCommand::Download || options.command == CliCommand::Decode;
    if (p.parser.isSet(p.format)) {
        const QString format = p.parser.value(p.format);
        if (!events)
            options.error = QStringLiteral("--format belongs to download and decode.");
        else if (format == u"csv")
            options.format = EventFormat::Csv;
        else if (format == u"json")
            options.format = EventFormat::Json;
        else if (format != u"text")
            options.error = QStringLiteral("The format is text, csv or json, not \"%1\".").arg(format);
    }
    if (p.parser.isSet(p.csv)) {
        if (options.command != CliCommand::Decode) {
            options.error = QStringLiteral("--csv belongs to decode.");
        } else if (p.parser.value(p.csv) != u"-") {
            options.csvFile = p.parser.value(p.csv);
        } else if (options.format == EventFormat::Json) {
            options.error = QStringLiteral("--csv - and --format json both want standard output.");
        } else {
            options.format = EventFormat::Csv;
        }
    }
    if (p.parser.isSet(p.picture)) {
        if (options.command != CliCommand::Decode)
            options.error = QStringLiteral("--picture belongs to decode.");
        else if (!isRoundsPictureName(p.parser.value(p.picture)))
            options.error = QStringLiteral("The picture is a .png or .pdf file, not \"%1\".").arg(p.parser.value(p.picture));
        else
            options.pictureFile = p.parser.value(p.picture);
    }
    if (p.parser.isSet(p.timeout)) {
        bool number = false;
        const double seconds = p.parser.value(p.timeout).toDouble(&number);
        if (options.command != CliCommand::Download)
            options.error = QStringLiteral("--timeout belongs to download.");
        else if (!number || !(seconds > 0) || seconds > kLongestTimeout)
            options.error = QStringLiteral("The timeout is a number of seconds above 0, not \"%1\".")
                                .arg(p.parser.value(p.timeout));
        else
            options.timeout = seconds;
    }
    options.clear = p.parser.isSet(p.clear);
    options.hook = p.parser.value(p.hook);
    if (options.command != CliCommand::Station && (options.clear || p.parser.isSet(p.hook)))
        options.error = QStringLiteral("--clear and --hook belong to station.");
    else if (p.parser.isSet(p.hook) && options.hook.isEmpty())
        options.error = QStringLiteral("--hook names a program.");
    options.quiet = p.parser.isSet(p.quiet);
    // Settings that are not there would give the defaults: another adapter,
    // another deletion policy, no mail.
    if (options.error.isEmpty() && !options.settingsFile.isEmpty() && !QFileInfo(options.settingsFile).isFile())
        options.error = QStringLiteral("there is no settings file %1").arg(options.settingsFile);
    return options;
}

QString usageLine(const QString& error) {
    QString what = error;
    if (what.endsWith(u'.')) what.chop(1);
    return QStringLiteral("qvdownload-cli: %1; try --help").arg(what);
}

QString cliHelp() { return Parser().parser.helpText() + QLatin1String(kCommands); }

}  // namespace qvd
