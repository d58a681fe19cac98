// qvdownload-cli run as a script runs it: the simulated installations of
// the tests, and a home of its own for every test.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qvd::cli_test {

const QString kProgram = QStringLiteral(QVD_CLI);
const QString kScenarios = QStringLiteral(QVD_TEST_DATA);
const QString kChipAndReader = kScenarios + QStringLiteral("/core/binding_scenario.json");
const QString kEmptyChip = kScenarios + QStringLiteral("/cli/empty_chip_scenario.json");
const QString kNoChip = kScenarios + QStringLiteral("/cli/no_chip_scenario.json");
const QString kWrongChip = kScenarios + QStringLiteral("/cli/wrong_chip_scenario.json");
const QString kUnclearableChip = kScenarios + QStringLiteral("/cli/unclearable_chip_scenario.json");
const QString kFullReader = kScenarios + QStringLiteral("/cli/full_reader_scenario.json");
const QString kAdapters = kScenarios + QStringLiteral("/cli/adapters_scenario.json");

const QString kCsvHeader =
    QStringLiteral(R"("NUV_ID","DateTime","DateTime2","EventType","lengthID","ID","Info","idSyn",)");
// Guards against a program that never ends; no result depends on it.
constexpr int kHang = 60000;

struct Outcome {
    int exit = -1;
    QStringList out;  // standard output, line by line
    QByteArray rawOut;
    QString err;
};

inline QStringList lines(const QByteArray& text) {
    QStringList result = QString::fromUtf8(text).split(u'\n');
    if (!result.isEmpty() && result.last().isEmpty()) result.removeLast();
    return result;
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QStringList csvLines(const QString& path) { return QString::fromUtf8(fileBytes(path)).split(QStringLiteral("\r\n")); }

class QvdownloadCli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // The settings name the serial adapter on COM1, where the transfer chip lies.
        QFile settings(settingsFile());
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[Adapter]\r\nPort=COM1\r\nTyp=1\r\n");
    }

    QString settingsFile() const { return home.filePath(QStringLiteral("qvdownload.ini")); }
    QString downloads() const { return home.filePath(QStringLiteral("downloads")); }

    // Starts the program in a clean environment: no simulator chosen outside
    // the options, a fixed locale, a home of its own.
    void start(QProcess& process, const QStringList& arguments, const QStringList& environment = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("ZORVIK_SIMULATOR"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        for (const QString& entry : environment) env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home.path());
        process.start(kProgram, arguments);
    }

    Outcome finish(QProcess& process) const {
        Outcome run;
        EXPECT_TRUE(process.waitForFinished(kHang)) << process.errorString().toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        run.exit = process.exitCode();
        run.rawOut = process.readAllStandardOutput();
        run.out = lines(run.rawOut);
        run.err += QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    Outcome run(const QStringList& arguments, const QStringList& environment = {}) const {
        QProcess process;
        start(process, arguments, environment);
        return finish(process);
    }

    Outcome download(const QString& scenario, const QStringList& more = {}) const {
        return run(QStringList{QStringLiteral("--simulator"), scenario, QStringLiteral("--settings"), settingsFile(),
                               QStringLiteral("--dir"), downloads()} +
                   more + QStringList{QStringLiteral("download")});
    }

    QStringList downloadedFiles() const { return QDir(downloads()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir home;
};

// The report lines of a download: the count, then one line per event.
inline QStringList reportOf(const QStringList& out) {
    static const QRegularExpression count(QStringLiteral("^Total NUV Events=(\\d+)$"));
    const QRegularExpressionMatch match = count.match(out.value(0));
    if (!match.hasMatch()) return {};
    return out.mid(0, match.captured(1).toInt() + 1);
}

}  // namespace qvd::cli_test
