// qvdownload-cli station as a service manager runs it: chips come to the
// probe and leave it on the scenario's timetable, the station is stopped
// with SIGTERM.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

#include "tests/desktop/cli/cli_fixture.h"

namespace qvd {
namespace {

using namespace cli_test;

const QString kStationChips = kScenarios + QStringLiteral("/cli/station_scenario.json");
const QString kSlowChip = kScenarios + QStringLiteral("/cli/slow_chip_scenario.json");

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
    } cases[] = {
        {"waiting", kNoChip, QStringLiteral("ready\n"), 0, QStringLiteral("ready\nstopped\n")},
        {"downloading", kSlowChip, QStringLiteral("downloading 0C-"), 4,
         QStringLiteral("failed: the download was stopped (status 255); the chip keeps its data\nstopped\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(downloads()).removeRecursively();
        QProcess process;
        startStation(process, c.scenario, downloads(), {QStringLiteral("--clear")});
        const Outcome stopped = stop(process, readUntil(process, {}, c.stopAfter));
        EXPECT_EQ(stopped.exit, c.exit) << stopped.err.toStdString();
        EXPECT_TRUE(stopped.err.endsWith(c.lastLines)) << stopped.err.toStdString();
        EXPECT_FALSE(stopped.err.contains(QStringLiteral("cleared"))) << stopped.err.toStdString();
        EXPECT_TRUE(downloadedFiles().isEmpty()) << downloadedFiles().join(u' ').toStdString();
    }
}

}  // namespace
}  // namespace qvd
