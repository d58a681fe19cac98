// qvdownload-cli run as a script runs it, on simulated installations on
// virtual time: the DS1996 transfer chip on the serial adapter and the G3
// reader on the USB adapter of binding_scenario.json, an empty transfer chip,
// no chip, and a chip that is not a data chip.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/desktop/cli/cli_fixture.h"
#include "tests/library/support/unopenable_port.h"

namespace qvd {
namespace {

using namespace cli_test;

// The download event carries the time its decoding ran, which differs
// between the download and a later decode of its file.
QStringList withoutDownloadTime(QStringList report) {
    for (QString& line : report)
        if (line.startsWith(QStringLiteral("DOWNLOAD INTO PC: "))) line = QStringLiteral("DOWNLOAD INTO PC: <time>");
    return report;
}

TEST_F(QvdownloadCli, DownloadsTheTransferChipAndItsFileDecodesToTheSameEvents) {
    const Outcome chip = download(kChipAndReader);
    ASSERT_EQ(chip.exit, 0) << chip.err.toStdString();
    const QStringList report = reportOf(chip.out);
    ASSERT_GT(report.size(), 2) << chip.out.join(u'\n').toStdString();
    EXPECT_TRUE(report[1].startsWith(QStringLiteral("DOWNLOAD INTO PC: "))) << report[1].toStdString();

    // Both files in the folder, under the name the report gives; the chip cleared.
    const QStringList files = downloadedFiles();
    ASSERT_EQ(files.size(), 2) << files.join(u' ').toStdString();
    const QString base = QDir(downloads()).filePath(QFileInfo(files[0]).completeBaseName());
    EXPECT_EQ(files, (QStringList{QFileInfo(base).fileName() + ".csv", QFileInfo(base).fileName() + ".qvd"}));
    EXPECT_EQ(chip.out.mid(report.size()),
              (QStringList{QStringLiteral("Data saved into :") + base, QStringLiteral("Data in chip deleted.")}));

    // The CSV file: its header line after the table definition, one line per event.
    const QStringList csv = csvLines(base + ".csv");
    const qsizetype header = csv.indexOf(QStringLiteral("\"@@TABLEDEF END@@\"")) + 1;
    ASSERT_GT(header, 0);
    EXPECT_EQ(csv.value(header), kCsvHeader);
    EXPECT_EQ(csv.size() - header - 2, report.size() - 1);  // less the count line; the file ends with CR LF

    // The saved raw file decodes to the same events, and its CSV file is the
    // download's but for the time of the download event (its second line).
    const QString decodedCsv = home.filePath(QStringLiteral("decoded.csv"));
    const Outcome decoded = run({QStringLiteral("decode"), base + ".qvd", QStringLiteral("--csv"), decodedCsv});
    ASSERT_EQ(decoded.exit, 0) << decoded.err.toStdString();
    EXPECT_EQ(withoutDownloadTime(decoded.out), withoutDownloadTime(report));
    QStringList again = csvLines(decodedCsv);
    ASSERT_EQ(again.size(), csv.size());
    QStringList expected = csv;
    expected.removeAt(header + 1);
    again.removeAt(header + 1);
    EXPECT_EQ(again, expected);
}

TEST_F(QvdownloadCli, AChipWithoutDataIsEmpty) {
    const Outcome empty = download(kEmptyChip, {QStringLiteral("--model"), QStringLiteral("7")});
    EXPECT_EQ(empty.exit, 3) << empty.err.toStdString();
    EXPECT_EQ(empty.out, QStringList{QStringLiteral("Chip is empty")});
    EXPECT_TRUE(downloadedFiles().isEmpty()) << downloadedFiles().join(u' ').toStdString();
}

// --model replaces the settings' serial adapter with the USB adapter, where
// the reader is plugged in; a reader keeps its data.
TEST_F(QvdownloadCli, AReaderDownloadNamesTheSensor) {
    const Outcome reader = download(kChipAndReader, {QStringLiteral("--model"), QStringLiteral("7")});
    ASSERT_EQ(reader.exit, 0) << reader.err.toStdString();
    EXPECT_EQ(reader.out.value(0), QStringLiteral("Sensor number: 20260412"));
    EXPECT_FALSE(reportOf(reader.out.mid(1)).isEmpty()) << reader.out.join(u'\n').toStdString();
    EXPECT_FALSE(reader.out.contains(QStringLiteral("Data in chip deleted.")));
    EXPECT_EQ(downloadedFiles().size(), 2);
}

// A reader with events beyond its first 64 KiB: the first part is reported
// and saved, the run fails, and the message says the reader keeps its data.
TEST_F(QvdownloadCli, AReaderHoldingMoreThanOneDownloadSaysItsDataStay) {
    const Outcome reader = download(kFullReader, {QStringLiteral("--model"), QStringLiteral("7")});
    EXPECT_EQ(reader.exit, 1) << reader.err.toStdString();
    EXPECT_FALSE(reportOf(reader.out.mid(1)).isEmpty()) << reader.out.join(u'\n').toStdString();
    EXPECT_EQ(reader.out.value(reader.out.size() - 1),
              QStringLiteral("The reader holds more data than one download takes: the first 64 KiB are saved, and "
                             "all its data stay in the reader."))
        << reader.out.join(u'\n').toStdString();
    EXPECT_EQ(downloadedFiles().size(), 2);
}

// A chip that keeps its data after the download is cleared once more only
// when the deletion policy says so; ASK is answered No when standard input is
// not a terminal, and says so.
TEST_F(QvdownloadCli, TheDeletionPolicyDecidesAboutAChipThatKeepsItsData) {
    const QString question = QStringLiteral("Do you want to delete data from chip? No\n");
    const QString failure = QStringLiteral("Unable to delete data from chip!\n");
    const struct {
        const char* policy;
        bool asked;
        bool triedAgain;
    } cases[] = {{"ASK", true, false}, {"YES", false, true}, {"NO", false, false}};
    for (const auto& c : cases) {
        QFile settings(settingsFile());
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(QByteArray("[DATA]\r\nDelete=") + c.policy + "\r\n");
        settings.close();
        const Outcome kept = download(kUnclearableChip);
        EXPECT_EQ(kept.exit, 0) << c.policy << kept.err.toStdString();
        EXPECT_EQ(kept.out.value(kept.out.size() - 1),
                  QStringLiteral("Data stay in chip (you can delete data by setting chip to transfer)."))
            << c.policy;
        EXPECT_EQ(kept.err.count(question), c.asked ? 1 : 0) << c.policy << kept.err.toStdString();
        EXPECT_EQ(kept.err.count(failure), c.triedAgain ? 1 : 0) << c.policy << kept.err.toStdString();
    }
}

// The files stay where they are when the mail cannot go out; the run fails.
TEST_F(QvdownloadCli, AMailThatCannotBeSentFailsTheRun) {
    QFile settings(settingsFile());
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(
        "[Adapter]\r\nPort=COM1\r\nTyp=1\r\n"
        "[DOWNLOADER_EMAIL]\r\nSendEmail=1\r\nRecipients=office@example.com\r\nSMTP=127.0.0.1\r\nPort=1\r\n");
    settings.close();
    const Outcome unsent = download(kChipAndReader);
    EXPECT_EQ(unsent.exit, 1) << unsent.err.toStdString();
    EXPECT_EQ(unsent.out.mid(unsent.out.size() - 2),
              (QStringList{QStringLiteral("Sending email to:"), QStringLiteral("office@example.com")}));
    EXPECT_FALSE(unsent.out.contains(QStringLiteral("File was sent")));
    EXPECT_TRUE(unsent.err.contains(QStringLiteral("Cannot connect to the SMTP server"))) << unsent.err.toStdString();
    // The server is what failed, not the loading of the mail module.
    EXPECT_FALSE(unsent.err.contains(QStringLiteral("module"))) << unsent.err.toStdString();
    EXPECT_EQ(downloadedFiles().size(), 2);
}

TEST_F(QvdownloadCli, NamesTheAdapter) {
    const Outcome adapter =
        run({QStringLiteral("--simulator"), kChipAndReader, QStringLiteral("--settings"), settingsFile(),
             QStringLiteral("--model"), QStringLiteral("7"), QStringLiteral("adapter-number")});
    EXPECT_EQ(adapter.exit, 0) << adapter.err.toStdString();
    EXPECT_EQ(adapter.out, (QStringList{QStringLiteral("Adapter number: 81-00000000C1D2*EF"),
                                        QStringLiteral("Firmware version: 4")}));
}

// The settings with a line more in [Adapter].
void addAdapterSetting(const QString& settingsFile, const QByteArray& line) {
    QFile settings(settingsFile);
    ASSERT_TRUE(settings.open(QIODevice::Append));
    settings.write(line + "\r\n");
}

// The simulated installation: what it has and what each adapter answers.
// Its USB bridge carries an id of its own, found once the settings name it.
TEST_F(QvdownloadCli, ListsTheSimulatedAdaptersWithWhatEachAnswers) {
    const QStringList arguments{QStringLiteral("--simulator"), kAdapters, QStringLiteral("--settings"), settingsFile(),
                                QStringLiteral("adapters")};
    const QStringList serialBlocks{
        QStringLiteral("Serial port /dev/ttyQVD7"),
        QStringLiteral(
            "  Models 1 and 5: Adapter KWE (model 5), adapter number 00-00000012A4F1*56, firmware version 6"),
        QStringLiteral("  Model 3: no adapter answers (status 141)"),
        QString(),
        QStringLiteral("Serial port COM4"),
        QStringLiteral("  Models 1 and 5: no adapter answers (status 164)"),
        QStringLiteral("  Model 3: Adapter KWC (model 3), adapter number 01-0000004B5743*A1"),
        QString(),
        QStringLiteral("USB adapter 1234:abcd"),
        QStringLiteral("  Description: VARNO adapter KWD+"),
        QStringLiteral("  Serial number: FT1234AB"),
        QStringLiteral("  Port name: usb:FT1234AB"),
    };
    const QStringList head{QStringLiteral("Simulated installation: ") + kAdapters, QString()};

    const Outcome unknownId = run(arguments);
    EXPECT_EQ(unknownId.exit, 0) << unknownId.err.toStdString();
    EXPECT_EQ(unknownId.out,
              head + serialBlocks + QStringList{QStringLiteral("  Model 7: no adapter answers (status 1)")})
        << unknownId.out.join(u'\n').toStdString();

    addAdapterSetting(settingsFile(), "UsbIds=0403:6001,1234:abcd");
    const Outcome knownId = run(arguments);
    EXPECT_EQ(knownId.exit, 0) << knownId.err.toStdString();
    EXPECT_EQ(knownId.out,
              head + serialBlocks +
                  QStringList{QStringLiteral(
                      "  Model 7: Adapter KWD (model 7), adapter number 81-00000000C1D2*EF, firmware version 4")})
        << knownId.out.join(u'\n').toStdString();
}

// A serial 1-Wire master answers on the device path its installation names,
// and the listing asks there.
TEST_F(QvdownloadCli, ListsASerialMasterOnItsNamedPort) {
    const Outcome listed =
        run({QStringLiteral("--simulator"), kScenarios + QStringLiteral("/cli/serial_master_scenario.json"),
             QStringLiteral("--settings"), settingsFile(), QStringLiteral("adapters")});
    EXPECT_EQ(listed.exit, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("Serial port /dev/ttyQVD3")))
        << listed.out.join(u'\n').toStdString();
    EXPECT_TRUE(
        listed.out.contains(QStringLiteral("  Model 3: Adapter KWC (model 3), adapter number 01-0000004B5743*A1")))
        << listed.out.join(u'\n').toStdString();
}

// Without a simulated installation the machine's own ports and bridges are
// listed, whatever they are: each block in its form, or that there is none.
TEST_F(QvdownloadCli, ListsTheMachinesAdaptersInTheirForm) {
    const Outcome listing = run({QStringLiteral("--settings"), settingsFile(), QStringLiteral("adapters")});
    EXPECT_EQ(listing.exit, 0) << listing.err.toStdString();
    ASSERT_FALSE(listing.out.isEmpty());
    static const QRegularExpression form(QStringLiteral(
        "^(Serial port /dev/\\S+|  Stable name: /dev/serial/by-id/\\S+|USB adapter [0-9a-f]{4}:[0-9a-f]{4}|"
        "  (Description|Serial number|Port name|Its strings could not be read): .*|"
        "  (Models 1 and 5|Model 3|Model 7): (no adapter answers \\(status \\d+\\)|Adapter .*, adapter number .*)|"
        "USB could not be searched: .*|No adapters found\\.|)$"));
    for (const QString& line : listing.out) EXPECT_TRUE(form.match(line).hasMatch()) << line.toStdString();
    const bool none = listing.out.contains(QStringLiteral("No adapters found."));
    const bool some = !listing.out.filter(QRegularExpression(QStringLiteral("^(Serial port|USB adapter) "))).isEmpty();
    EXPECT_NE(none, some) << listing.out.join(u'\n').toStdString();
}

// A second adapter alike is chosen by its serial number as the port name;
// one that is not attached is not found.
TEST_F(QvdownloadCli, ChoosesTheUsbAdapterBySerialNumber) {
    addAdapterSetting(settingsFile(), "UsbIds=1234:abcd");
    const auto number = [this](const QString& port) {
        return run({QStringLiteral("--simulator"), kAdapters, QStringLiteral("--settings"), settingsFile(),
                    QStringLiteral("--model"), QStringLiteral("7"), QStringLiteral("--port"), port,
                    QStringLiteral("adapter-number")});
    };
    const Outcome chosen = number(QStringLiteral("usb:FT1234AB"));
    EXPECT_EQ(chosen.exit, 0) << chosen.err.toStdString();
    EXPECT_EQ(chosen.out.value(0), QStringLiteral("Adapter number: 81-00000000C1D2*EF"));
    const Outcome missing = number(QStringLiteral("usb:FT9999ZZ"));
    EXPECT_EQ(missing.exit, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("Unable to initialize communication! (2)")))
        << missing.err.toStdString();
}

TEST_F(QvdownloadCli, AMalformedUsbIdsSettingIsRefusedWithItsEntry) {
    addAdapterSetting(settingsFile(), "UsbIds=1234:abcd,12345:1");
    const Outcome adapter = run({QStringLiteral("--simulator"), kAdapters, QStringLiteral("--settings"), settingsFile(),
                                 QStringLiteral("--model"), QStringLiteral("7"), QStringLiteral("adapter-number")});
    EXPECT_TRUE(adapter.err.contains(QStringLiteral("UsbIds")) &&
                adapter.err.contains(QStringLiteral("\"12345:1\" is not a USB id")))
        << adapter.err.toStdString();
    // None of the list is searched: the bridge with its own id stays unfound.
    EXPECT_EQ(adapter.exit, 1);
}

// A wrong command line is one line on standard error that says what is
// wrong and points to --help.
TEST_F(QvdownloadCli, AWrongCommandLineGivesOneLineAndPointsToHelp) {
    const QString missingSettings = home.filePath(QStringLiteral("nowhere.ini"));
    const struct {
        QStringList arguments;
        QString says;
    } cases[] = {
        {{}, QStringLiteral("no command given")},
        {{QStringLiteral("--bogus"), QStringLiteral("download")}, QStringLiteral("unknown option --bogus")},
        {{QStringLiteral("-x"), QStringLiteral("download")}, QStringLiteral("unknown option -x")},
        {{QStringLiteral("upload")}, QStringLiteral("upload")},
        {{QStringLiteral("decode")}, QStringLiteral("decode")},
        {{QStringLiteral("download"), QStringLiteral("extra")}, QStringLiteral("download")},
        {{QStringLiteral("--model"), QStringLiteral("2"), QStringLiteral("download")}, QStringLiteral("\"2\"")},
        {{QStringLiteral("--csv"), QStringLiteral("x.csv"), QStringLiteral("download")}, QStringLiteral("--csv")},
        {{QStringLiteral("--dir")}, QStringLiteral("--dir")},
        {{QStringLiteral("--format"), QStringLiteral("xml"), QStringLiteral("decode"), QStringLiteral("x.qvd")},
         QStringLiteral("\"xml\"")},
        {{QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("adapters")}, QStringLiteral("--format")},
        {{QStringLiteral("--csv"), QStringLiteral("-"), QStringLiteral("--format"), QStringLiteral("json"),
          QStringLiteral("decode"), QStringLiteral("x.qvd")},
         QStringLiteral("standard output")},
        {{QStringLiteral("--timeout"), QStringLiteral("1"), QStringLiteral("decode"), QStringLiteral("x.qvd")},
         QStringLiteral("--timeout")},
        {{QStringLiteral("--timeout"), QStringLiteral("0"), QStringLiteral("download")}, QStringLiteral("\"0\"")},
        {{QStringLiteral("--timeout"), QStringLiteral("soon"), QStringLiteral("download")}, QStringLiteral("\"soon\"")},
        {{QStringLiteral("--settings"), missingSettings, QStringLiteral("decode"), QStringLiteral("x.qvd")},
         missingSettings},
        {{QStringLiteral("--clear"), QStringLiteral("download")}, QStringLiteral("station")},
        {{QStringLiteral("--hook"), QStringLiteral("/bin/true"), QStringLiteral("download")},
         QStringLiteral("station")},
        {{QStringLiteral("--hook="), QStringLiteral("station")}, QStringLiteral("--hook")},
        {{QStringLiteral("--timeout"), QStringLiteral("1"), QStringLiteral("station")}, QStringLiteral("--timeout")},
        {{QStringLiteral("station"), QStringLiteral("extra")}, QStringLiteral("station")},
        {{QStringLiteral("--picture"), QStringLiteral("x.png"), QStringLiteral("download")},
         QStringLiteral("--picture")},
        {{QStringLiteral("--picture"), QStringLiteral("x.jpg"), QStringLiteral("decode"), QStringLiteral("x.qvd")},
         QStringLiteral("\"x.jpg\"")},
    };
    static const QRegularExpression oneLine(QStringLiteral("^qvdownload-cli: [^\n]+; try --help\n$"));
    for (const auto& c : cases) {
        const Outcome wrong = run(c.arguments);
        EXPECT_EQ(wrong.exit, 2) << c.arguments.join(u' ').toStdString();
        EXPECT_TRUE(oneLine.match(wrong.err).hasMatch()) << wrong.err.toStdString();
        EXPECT_TRUE(wrong.err.contains(c.says)) << wrong.err.toStdString();
        EXPECT_TRUE(wrong.out.isEmpty());
    }
    EXPECT_EQ(run({QStringLiteral("--bogus"), QStringLiteral("download")}).err,
              QStringLiteral("qvdownload-cli: unknown option --bogus; try --help\n"));
    const Outcome help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.exit, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("Exit status:")));
    const QString text = help.out.join(u'\n');
    for (const char* mentioned : {"--format <format>", "--timeout <seconds>", "-q, --quiet", "  5  download --timeout",
                                  "[FORMAT] Datum and Cas", "json  JSON lines", "--picture <file>"})
        EXPECT_TRUE(text.contains(QLatin1String(mentioned))) << mentioned;
}

TEST_F(QvdownloadCli, AFileThatCannotBeReadFails) {
    const Outcome missing = run({QStringLiteral("decode"), home.filePath(QStringLiteral("none.qvd"))});
    EXPECT_EQ(missing.exit, 1);
    EXPECT_TRUE(missing.out.isEmpty());
}

// Ctrl-C while the program waits for a data chip: once it has said what it
// waits for, the interrupt ends the wait; nothing is written.
TEST_F(QvdownloadCli, CtrlCGivesUpTheWait) {
    const struct {
        QString scenario;
        QString waitsWith;  // the last line the program writes before it waits
        int signal;         // Ctrl-C, or a service manager's stop
    } cases[] = {
        {kNoChip, QStringLiteral("Attach chip to the adapter (Ctrl-C gives up)\n"), SIGINT},
        {kWrongChip, QStringLiteral("Chip is not data chip.\nAttach data chip, please.\n"), SIGINT},
        {kNoChip, QStringLiteral("Attach chip to the adapter (Ctrl-C gives up)\n"), SIGTERM},
    };
    for (const auto& c : cases) {
        QProcess process;
        start(process, {QStringLiteral("--simulator"), c.scenario, QStringLiteral("--settings"), settingsFile(),
                        QStringLiteral("--model"), QStringLiteral("7"), QStringLiteral("--dir"), downloads(),
                        QStringLiteral("download")});
        process.setReadChannel(QProcess::StandardError);
        QString err;
        while (!err.contains(c.waitsWith) && process.waitForReadyRead(kHang))
            err += QString::fromUtf8(process.readAllStandardError());
        ASSERT_TRUE(err.contains(c.waitsWith)) << err.toStdString();
        ASSERT_EQ(::kill(pid_t(process.processId()), c.signal), 0);
        Outcome cancelled = finish(process);
        cancelled.err.prepend(err);
        EXPECT_EQ(cancelled.exit, 4) << cancelled.err.toStdString();
        EXPECT_EQ(cancelled.out, QStringList{QStringLiteral("Download cancelled.")});
        // A wrong chip is named once, however often it is touched.
        EXPECT_EQ(cancelled.err.count(c.waitsWith), 1) << cancelled.err.toStdString();
        EXPECT_TRUE(downloadedFiles().isEmpty());
    }
}

// A closed standard output (the reader of a pipe gone) is a failure that
// loses nothing: the files are written and the run says why it failed.
TEST_F(QvdownloadCli, AClosedOutputFailsTheRunAndLosesNothing) {
    QProcess process;
    process.setChildProcessModifier([] {
        int ends[2];
        if (::pipe(ends) != 0) return;
        ::close(ends[0]);
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[1]);
        ::signal(SIGPIPE, SIG_DFL);
    });
    start(process, {QStringLiteral("--simulator"), kChipAndReader, QStringLiteral("--settings"), settingsFile(),
                    QStringLiteral("--dir"), downloads(), QStringLiteral("download")});
    const Outcome closed = finish(process);
    EXPECT_EQ(closed.exit, 1) << closed.err.toStdString();
    EXPECT_TRUE(closed.err.contains(QStringLiteral("standard output"))) << closed.err.toStdString();
    EXPECT_EQ(downloadedFiles().size(), 2) << downloadedFiles().join(u' ').toStdString();
}

// A folder the files cannot be written to is named before any chip is asked
// for; nothing is read from the adapter.
TEST_F(QvdownloadCli, AnUnwritableFolderIsNamedBeforeTheChipIsRead) {
    // No one, root included, creates files in /proc.
    const Outcome refused = run({QStringLiteral("--simulator"), kNoChip, QStringLiteral("--settings"), settingsFile(),
                                 QStringLiteral("--model"), QStringLiteral("7"), QStringLiteral("--dir"),
                                 QStringLiteral("/proc"), QStringLiteral("download")});
    EXPECT_EQ(refused.exit, 1) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("/proc/"))) << refused.err.toStdString();
    EXPECT_FALSE(refused.err.contains(QStringLiteral("Attach chip"))) << refused.err.toStdString();
}

// A scenario that does not load says why: the loader's message names the
// value that is wrong.
TEST_F(QvdownloadCli, AScenarioThatDoesNotLoadSaysWhy) {
    const QString scenario = home.filePath(QStringLiteral("bad.json"));
    QFile file(scenario);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"name": "bad", "time": "virtual", "usbAdapter": {"description": 5}})");
    file.close();
    const Outcome bad = download(scenario, {QStringLiteral("--model"), QStringLiteral("7")});
    EXPECT_EQ(bad.exit, 1);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("usbAdapter.description"))) << bad.err.toStdString();
}

// Paths are bytes on Linux: a name that is not UTF-8 text is refused with a
// clear message, never turned into another name.
TEST_F(QvdownloadCli, NamesThatAreNotUtf8AreRefusedNotRenamed) {
    const QByteArray latin1Name = home.path().toUtf8() + "/lat\xe9n";
    const struct {
        const char* what;
        QList<QByteArray> arguments;
    } cases[] = {
        {"decode", {"decode", latin1Name + ".qvd"}},
        {"--dir",
         {"--simulator", kChipAndReader.toUtf8(), "--settings", settingsFile().toUtf8(), "--dir", latin1Name,
          "download"}},
    };
    for (const auto& c : cases) {
        // The arguments reach the program as bytes, untouched by any codec.
        QList<QByteArray> words{QFile::encodeName(kProgram)};
        words += c.arguments;
        QList<QByteArray> environment{"LC_ALL=C.UTF-8", "HOME=" + home.path().toUtf8(),
                                      "XDG_DATA_HOME=" + home.filePath(QStringLiteral("data")).toUtf8()};
        std::vector<char*> argv;
        for (QByteArray& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (QByteArray& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        QProcess process;
        process.setChildProcessModifier([&] { ::execve(argv[0], argv.data(), envp.data()); });
        process.start(kProgram, {});
        const Outcome refused = finish(process);
        EXPECT_EQ(refused.exit, 2) << c.what << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(QStringLiteral("UTF-8"))) << c.what << refused.err.toStdString();
        const QStringList made = QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        EXPECT_FALSE(made.join(u' ').contains(QStringLiteral("lat"))) << c.what << made.join(u' ').toStdString();
    }
}

// A serial port the user may not open: the run fails, and standard error
// says so with the group that gives the right to serial ports, after the
// warning's sentences. Run as root, the program runs as an unprivileged user.
TEST_F(QvdownloadCli, APortTheUserMayNotOpenShowsPermissionDeniedAndTheDialoutHint) {
    using zorvik::test::kNobody;
    using zorvik::test::kNoGroup;
    const zorvik::test::UnopenablePort port;
    if (port.path().empty()) GTEST_SKIP() << port.why();
    QProcess process;
    if (port.openerIsNobody()) {
        // The unprivileged user keeps its settings and caches in the home.
        ASSERT_EQ(::chmod(home.path().toLocal8Bit().constData(), 0777), 0);
        process.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0) ::_exit(125);
        });
    }
    const QString path = QString::fromStdString(port.path());
    start(process, {QStringLiteral("--settings"), settingsFile(), QStringLiteral("--model"), QStringLiteral("1"),
                    QStringLiteral("--port"), path, QStringLiteral("adapter-number")});
    if (!process.waitForStarted()) GTEST_SKIP() << "the unprivileged user cannot run the program from this tree";
    const Outcome refused = finish(process);
    if (refused.exit == 125) GTEST_SKIP() << "root cannot become the unprivileged user here";
    EXPECT_EQ(refused.exit, 1) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("Unable to initialize communication! (164)\n"
                                                    "Make sure that adapter is conected and set-up.\n"
                                                    "Permission denied — add the user to the group dialout\n"
                                                    "open %1: Permission denied\n")
                                         .arg(path)))
        << refused.err.toStdString();
}

// -v adds the library's whole log to a failed run's standard error: the
// open's cause and what the clean-up after it ran into.
TEST_F(QvdownloadCli, VerboseShowsTheLibrarysWholeLogAfterAFailure) {
    QTemporaryDir devices;
    ASSERT_TRUE(devices.isValid());
    const QString missing = devices.filePath(QStringLiteral("ttyS0"));
    const QStringList arguments{
        QStringLiteral("--settings"), settingsFile(), QStringLiteral("--model"),       QStringLiteral("1"),
        QStringLiteral("--port"),     missing,        QStringLiteral("adapter-number")};
    const QString cause = QStringLiteral("no such device\nopen %1: No such file or directory\n").arg(missing);
    const QString log =
        QStringLiteral("The library's log:\nKWA.InitCommunication (open %1: No such file or directory): 164")
            .arg(missing);

    const Outcome quiet = run(arguments);
    EXPECT_EQ(quiet.exit, 1);
    EXPECT_TRUE(quiet.err.contains(cause)) << quiet.err.toStdString();
    EXPECT_FALSE(quiet.err.contains(QStringLiteral("The library's log"))) << quiet.err.toStdString();

    for (const QString& option : {QStringLiteral("-v"), QStringLiteral("--verbose")}) {
        const Outcome verbose = run(QStringList{option} + arguments);
        EXPECT_EQ(verbose.exit, 1) << option.toStdString();
        EXPECT_TRUE(verbose.err.contains(cause)) << verbose.err.toStdString();
        const qsizetype logged = verbose.err.indexOf(log);
        EXPECT_GE(logged, 0) << verbose.err.toStdString();
        EXPECT_GT(verbose.err.indexOf(QStringLiteral("KWA.PowerOFF"), logged), logged) << verbose.err.toStdString();
    }

    const Outcome help = run({QStringLiteral("--help")});
    EXPECT_TRUE(help.out.join(u'\n').contains(QStringLiteral("-v, --verbose"))) << help.out.join(u'\n').toStdString();
}

}  // namespace
}  // namespace qvd
