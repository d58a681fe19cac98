// qvdownload-cli station as a service manager runs it: chips come to the
// probe and leave it on the scenario's timetable, the station is stopped
// with SIGTERM.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

#include "tests/desktop/cli/cli_fixture.h"

namespace qvd {
namespace {

using namespace cli_test;

const QString kStationChips = kScenarios + QStringLiteral("/cli/station_scenario.json");
const QString kSlowChip = kScenarios + QStringLiteral("/cli/slow_chip_scenario.json");
const QString kChipsAndReaders = kScenarios + QStringLiteral("/cli/station_readers_scenario.json");
const QString kChipThenSlowReader = kScenarios + QStringLiteral("/cli/chip_then_slow_reader_scenario.json");

// Columns of the CSV file (kCsvHeader) and the type of a checkpoint touch.
constexpr qsizetype kNuvIdColumn = 0;
constexpr qsizetype kEventTypeColumn = 3;
constexpr qsizetype kDateTimeColumn = 1;
const QString kTouch = QStringLiteral("0");

// The event lines of a CSV file but the first, the download event, whose
// time is the download's own.
QStringList eventRows(const QString& csvFile) {
    const QStringList csv = csvLines(csvFile);
    const qsizetype header = csv.indexOf(kCsvHeader);
    if (header < 0) return {};
    QStringList rows = csv.mid(header + 2);
    if (!rows.isEmpty() && rows.last().isEmpty()) rows.removeLast();
    return rows;
}

// A column's values in the rows of one event type, without their quotes.
QStringList column(const QStringList& rows, qsizetype index, const QString& eventType) {
    QStringList values;
    for (const QString& row : rows) {
        const QStringList fields = QString(row).remove(u'"').split(u',');
        if (fields.value(kEventTypeColumn) == eventType) values << fields.value(index);
    }
    return values;
}

class Station : public QvdownloadCli {
protected:
    // A folder whose name a shell would take apart, and a hook in it that
    // writes each of its arguments on a line of its own.
    QString oddFolder() const { return home.filePath(QStringLiteral("it's a \"folder\"; touch pwned & $(id)")); }
    QString hookLog() const { return home.filePath(QStringLiteral("hook.log")); }
    QString writeHook() const {
        EXPECT_TRUE(QDir().mkpath(oddFolder()));
        const QString hook = oddFolder() + QStringLiteral("/log args.sh");
        QFile file(hook);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + hookLog().toUtf8() + "'; done\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return hook;
    }

    // On the USB adapter, where the chips come and go.
    void startStation(QProcess& process, const QString& scenario, const QString& dir, const QStringList& more) const {
        start(process,
              QStringList{QStringLiteral("--simulator"), scenario, QStringLiteral("--settings"), settingsFile(),
                          QStringLiteral("--model"), QStringLiteral("7"), QStringLiteral("--dir"), dir} +
                  more + QStringList{QStringLiteral("station")});
        process.setReadChannel(QProcess::StandardError);
    }

    // Standard error until it holds `text` `times` times (or the program ends).
    static QString readUntil(QProcess& process, QString err, const QString& text, qsizetype times = 1) {
        while (err.count(text) < times && process.waitForReadyRead(kHang))
            err += QString::fromUtf8(process.readAllStandardError());
        return err;
    }

    // What the station's lines of one kind name, in order: the first group
    // of `line` in every line of `err` it matches.
    static QStringList named(const QString& err, const QString& line) {
        QStringList names;
        const QRegularExpression pattern(line, QRegularExpression::MultilineOption);
        for (QRegularExpressionMatchIterator it = pattern.globalMatch(err); it.hasNext();) names << it.next().captured(1);
        return names;
    }
    // The raw files the station says it saved.
    static QStringList savedDownloads(const QString& err) {
        return named(err, QStringLiteral("^downloaded \\d+ events from \\S+ into (.+\\.qvd)"));
    }
    static QString csvOf(const QString& raw) { return raw.chopped(4) + QStringLiteral(".csv"); }

    // The USB adapter of a scenario file.
    static QJsonObject scenarioAdapter(const QString& scenario) {
        return QJsonDocument::fromJson(fileBytes(scenario)).object()[QStringLiteral("usbAdapter")].toObject();
    }

    Outcome stop(QProcess& process, const QString& errSoFar) const {
        EXPECT_EQ(::kill(pid_t(process.processId()), SIGTERM), 0);
        Outcome stopped = finish(process);
        stopped.err.prepend(errSoFar);
        return stopped;
    }
};

// Three chips, one after another: each is downloaded once, however long it
// lies on the probe after its download, and the hook gets both files of each
// as two arguments, paths with quotes, spaces and shell characters as they
// are. The chips keep their data (no --clear).
TEST_F(Station, DownloadsEachChipOnceAndHandsItsFilesToTheHook) {
    const QString hook = writeHook();
    const QString dir = oddFolder() + QStringLiteral("/downloads");
    QProcess process;
    startStation(process, kStationChips, dir, {QStringLiteral("--hook"), hook});
    const QString err = readUntil(process, {}, QStringLiteral("\ndownloaded "), 3);
    const Outcome run = stop(process, readUntil(process, err, QStringLiteral("ready\n"), 4));
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.join(u'\n').toStdString();

    const QStringList files = QDir(dir).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 6) << files.join(u' ').toStdString() << "\n" << run.err.toStdString();
    QStringList expectedLog;
    for (qsizetype i = 0; i < files.size(); i += 2) {
        const QString base = QDir(dir).filePath(QFileInfo(files[i]).completeBaseName());
        expectedLog << base + ".qvd" << base + ".csv";
        EXPECT_EQ(files[i + 1], QFileInfo(base).fileName() + ".qvd");
    }
    EXPECT_EQ(lines(fileBytes(hookLog())), expectedLog) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFile::exists(QDir(oddFolder()).filePath(QStringLiteral("pwned"))));

    // One line per chip, each chip once, in the order they came; no terminal codes.
    EXPECT_EQ(run.err.count(QStringLiteral("\ndownloaded ")), 3) << run.err.toStdString();
    for (const char* serial : {"A00001", "A00002", "A00003"}) {
        EXPECT_EQ(run.err.count(QStringLiteral("downloading 0C-000000") + serial), 1)
            << serial << run.err.toStdString();
    }
    EXPECT_LT(run.err.indexOf(QStringLiteral("A00001")), run.err.indexOf(QStringLiteral("A00002")));
    EXPECT_LT(run.err.indexOf(QStringLiteral("A00002")), run.err.indexOf(QStringLiteral("A00003")));
    EXPECT_EQ(run.err.count(QStringLiteral("; the chip keeps its data\n")), 3) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(u'\x1b')) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(u'\r')) << run.err.toStdString();
    EXPECT_TRUE(run.err.endsWith(QStringLiteral("ready\nstopped\n"))) << run.err.toStdString();
}

// Chips and readers in turn, each left in place a while after its download:
// each is downloaded once, in the order they came, and its files hold what
// it held: the G2 reader's touches, each G3 reader's touches under its
// serial number.
TEST_F(Station, DownloadsChipsAndReadersInTurnEachOnce) {
    QProcess process;
    startStation(process, kChipsAndReaders, downloads(), {});
    const QString err = readUntil(process, {}, QStringLiteral("\ndownloaded "), 5);
    const Outcome run = stop(process, readUntil(process, err, QStringLiteral("ready\n"), 6));
    EXPECT_EQ(run.exit, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.endsWith(QStringLiteral("ready\nstopped\n"))) << run.err.toStdString();

    // A G2 reader tells its serial number only in its data: until then it is reader 0.
    EXPECT_EQ(named(run.err, QStringLiteral("^downloading (.+)$")), (QStringList{QStringLiteral("0C-000000A00001*9B"), QStringLiteral("0"),
                                  QStringLiteral("0C-000000A00002*C2"), QStringLiteral("20261201"),
                                  QStringLiteral("20261202")}))
        << run.err.toStdString();
    const QStringList saved = savedDownloads(run.err);
    ASSERT_EQ(saved.size(), 5) << run.err.toStdString();
    EXPECT_EQ(downloadedFiles().size(), 10) << downloadedFiles().join(u' ').toStdString();
    const QJsonObject adapter = scenarioAdapter(kChipsAndReaders);

    // Every download's CSV file holds the events its line counts, less the download event.
    const QStringList counts = named(run.err, QStringLiteral("^downloaded (\\d+) events"));
    for (qsizetype i = 0; i < saved.size(); ++i)
        EXPECT_EQ(eventRows(csvOf(saved[i])).size() + 1, counts.value(i).toInt()) << saved[i].toStdString();
    QStringList g2Touches;
    for (const QJsonValue touch : adapter[QStringLiteral("g2Reader")][0][QStringLiteral("touches")].toArray()) {
        const QDateTime time = QDateTime::fromString(touch[QStringLiteral("time")].toString(), Qt::ISODate);
        g2Touches << QLocale::c().toString(time, QStringLiteral("dd MMM yyyy hh:mm:ss"));
    }
    EXPECT_EQ(column(eventRows(csvOf(saved[1])), kDateTimeColumn, kTouch), g2Touches);
    // Each chip's events are those a download of that chip alone gives.
    for (const qsizetype chip : {0, 1}) {
        SCOPED_TRACE(chip);
        QJsonObject alone = adapter;
        QJsonObject onProbe = adapter[QStringLiteral("chips")][chip].toObject();
        onProbe.remove(QStringLiteral("arrivesAfterMs"));
        onProbe.remove(QStringLiteral("leavesAfterMs"));
        alone[QStringLiteral("chips")] = QJsonArray{onProbe};
        alone.remove(QStringLiteral("g2Reader"));
        alone.remove(QStringLiteral("reader"));
        const QString scenario = home.filePath(QStringLiteral("alone.json"));
        QFile file(scenario);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("name"), QStringLiteral("one chip")},
                                             {QStringLiteral("time"), QStringLiteral("virtual")},
                                             {QStringLiteral("usbAdapter"), alone}})
                       .toJson());
        file.close();
        const QString dir = home.filePath(QStringLiteral("alone%1").arg(chip));
        const Outcome lone = QvdownloadCli::run({QStringLiteral("--simulator"), scenario, QStringLiteral("--settings"), settingsFile(),
                                  QStringLiteral("--model"), QStringLiteral("7"), QStringLiteral("--dir"), dir,
                                  QStringLiteral("download")});
        ASSERT_EQ(lone.exit, 0) << lone.err.toStdString();
        const QStringList loneFiles = QDir(dir).entryList({QStringLiteral("*.csv")}, QDir::Files);
        ASSERT_EQ(loneFiles.size(), 1);
        const QStringList rows = eventRows(csvOf(saved[2 * chip]));
        EXPECT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows, eventRows(QDir(dir).filePath(loneFiles[0])));
    }
    for (const qsizetype g3 : {0, 1}) {
        SCOPED_TRACE(g3);
        const QJsonObject reader = adapter[QStringLiteral("reader")][g3].toObject();
        const QStringList touches = column(eventRows(csvOf(saved[3 + g3])), kNuvIdColumn, kTouch);
        EXPECT_EQ(touches.size(), reader[QStringLiteral("events")][QStringLiteral("touches")].toInt());
        EXPECT_EQ(touches.count(QString::number(reader[QStringLiteral("serial")].toInt())), touches.size());
    }
}

// SIGTERM while the station waits ends it at once with status 0; during a
// download it stops the download, saves nothing half, clears nothing (even
// with --clear) and ends with the cancelled status.
TEST_F(Station, SigtermEndsTheWaitAtOnceAndADownloadWithoutLoss) {
    const struct {
        const char* what;
        QString scenario;
        QString stopAfter;
        int exit;
        QString lastLines;
        qsizetype savedBefore;  // downloads complete before the stop
    } cases[] = {
        {"waiting", kNoChip, QStringLiteral("ready\n"), 0, QStringLiteral("ready\nstopped\n"), 0},
        {"downloading", kSlowChip, QStringLiteral("downloading 0C-"), 4,
         QStringLiteral("failed: the download was stopped (status 255); the chip keeps its data\nstopped\n"), 0},
        // A chip, then a reader whose event memory is still streaming.
        {"downloading a reader", kChipThenSlowReader, QStringLiteral("downloading 20261203"), 4,
         QStringLiteral("failed: the download was stopped (status 255); the reader keeps its data\nstopped\n"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(downloads()).removeRecursively();
        QProcess process;
        startStation(process, c.scenario, downloads(), {QStringLiteral("--clear")});
        const Outcome stopped = stop(process, readUntil(process, {}, c.stopAfter));
        EXPECT_EQ(stopped.exit, c.exit) << stopped.err.toStdString();
        EXPECT_TRUE(stopped.err.endsWith(c.lastLines)) << stopped.err.toStdString();
        // Only what was downloaded whole before the stop is saved, each with
        // both its files, and at most that is cleared (--clear; a reader
        // plugged in over the chip meanwhile keeps it from being cleared).
        const QStringList saved = savedDownloads(stopped.err);
        EXPECT_EQ(saved.size(), c.savedBefore) << stopped.err.toStdString();
        EXPECT_LE(stopped.err.count(QStringLiteral("; the chip was cleared\n")), c.savedBefore)
            << stopped.err.toStdString();
        EXPECT_EQ(downloadedFiles().size(), 2 * saved.size()) << downloadedFiles().join(u' ').toStdString();
        for (const QString& raw : saved) {
            EXPECT_TRUE(QFile::exists(raw)) << raw.toStdString();
            EXPECT_TRUE(QFile::exists(csvOf(raw))) << raw.toStdString();
        }
    }
}

}  // namespace
}  // namespace qvd
