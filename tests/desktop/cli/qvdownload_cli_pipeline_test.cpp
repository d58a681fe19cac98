// qvdownload-cli in a pipeline: the events on standard output as report
// lines, as the CSV file's table or as JSON lines, everything else on
// standard error, and a quiet run.
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/desktop/cli/cli_fixture.h"

namespace qvd {
namespace {

using namespace cli_test;

class QvdownloadCliPipeline : public QvdownloadCli {
protected:
    // A download into a folder of its own, whose files are then the only ones there.
    Outcome downloadInto(const QString& folder, const QString& scenario, const QStringList& more) const {
        return run(QStringList{QStringLiteral("--simulator"), scenario, QStringLiteral("--settings"), settingsFile(),
                               QStringLiteral("--dir"), home.filePath(folder)} +
                       more + QStringList{QStringLiteral("download")},
                   {QStringLiteral("TZ=Europe/Berlin")});
    }
    QString savedBase(const QString& folder) const {
        const QDir dir(home.filePath(folder));
        const QStringList raw = dir.entryList({QStringLiteral("*.qvd")}, QDir::Files);
        return raw.size() == 1 ? dir.filePath(raw[0].chopped(4)) : QString();
    }
};

QList<QJsonObject> jsonLines(const QStringList& out) {
    QList<QJsonObject> objects;
    for (const QString& line : out) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        EXPECT_TRUE(document.isObject()) << line.toStdString();
        objects << document.object();
    }
    return objects;
}

// The download's CSV file goes to standard output byte for byte; the report
// lines and the notes on the files and the chip go to standard error, where
// --quiet leaves out everything but errors.
TEST_F(QvdownloadCliPipeline, ADownloadInCsvFormGivesTheCsvFileOnStandardOutput) {
    const struct {
        const char* folder;
        bool quiet;
    } cases[] = {{"talking", false}, {"quiet", true}};
    for (const auto& c : cases) {
        QStringList options{QStringLiteral("--format"), QStringLiteral("csv")};
        if (c.quiet) options << QStringLiteral("--quiet");
        const Outcome csv = downloadInto(QLatin1String(c.folder), kChipAndReader, options);
        ASSERT_EQ(csv.exit, 0) << c.folder << csv.err.toStdString();
        const QString base = savedBase(QLatin1String(c.folder));
        ASSERT_FALSE(base.isEmpty()) << c.folder;
        EXPECT_EQ(csv.rawOut, fileBytes(base + QStringLiteral(".csv"))) << c.folder;
        EXPECT_EQ(csv.err.contains(QStringLiteral("Data saved into :") + base), !c.quiet) << csv.err.toStdString();
        EXPECT_EQ(csv.err.contains(QStringLiteral("\nDOWNLOAD INTO PC: ")), !c.quiet) << csv.err.toStdString();
        if (c.quiet) {
            EXPECT_EQ(csv.err, QString()) << c.folder;
        }
    }
}

// A quiet run in text form keeps its report on standard output and says
// nothing on standard error.
TEST_F(QvdownloadCliPipeline, AQuietTextDownloadPrintsOnlyTheReport) {
    const Outcome quiet = downloadInto(QStringLiteral("quiet"), kChipAndReader, {QStringLiteral("-q")});
    ASSERT_EQ(quiet.exit, 0) << quiet.err.toStdString();
    EXPECT_EQ(quiet.err, QString());
    EXPECT_GT(reportOf(quiet.out).size(), 2) << quiet.out.join(u'\n').toStdString();
    EXPECT_TRUE(quiet.out.contains(QStringLiteral("Data saved into :") + savedBase(QStringLiteral("quiet"))));
}

// One JSON object per event with the reader's serial number: the reader of
// the USB adapter sends its header first, so every event after the download
// event carries it.
TEST_F(QvdownloadCliPipeline, AReaderDownloadInJsonFormCarriesTheSerialOnEveryEvent) {
    const Outcome json = downloadInto(QStringLiteral("reader"), kChipAndReader,
                                      {QStringLiteral("--model"), QStringLiteral("7"), QStringLiteral("--format"),
                                       QStringLiteral("json")});
    ASSERT_EQ(json.exit, 0) << json.err.toStdString();
    EXPECT_TRUE(json.err.contains(QStringLiteral("Sensor number: 20260412\n"))) << json.err.toStdString();
    const QList<QJsonObject> events = jsonLines(json.out);
    ASSERT_GT(events.size(), 2);
    EXPECT_EQ(events.size(), csvLines(savedBase(QStringLiteral("reader")) + ".csv").size() - 15);
    EXPECT_EQ(events[0][QStringLiteral("type")].toInt(), 2);
    EXPECT_EQ(events[0][QStringLiteral("type_name")].toString(), QStringLiteral("download"));
    EXPECT_TRUE(events[0][QStringLiteral("serial")].isNull());
    EXPECT_EQ(events[1][QStringLiteral("type_name")].toString(), QStringLiteral("reader_header"));
    for (qsizetype i = 1; i < events.size(); ++i) {
        EXPECT_EQ(events[i][QStringLiteral("event")].toInt(), i + 1);
        EXPECT_EQ(events[i][QStringLiteral("serial")].toString(), QStringLiteral("20260412")) << i;
    }
}

// The same raw file decoded as text and as JSON: each checkpoint's object
// holds the time and the identifier its report line shows, the identifier
// also in its plain form, and the time as local time with the offset of the
// time zone.
TEST_F(QvdownloadCliPipeline, DecodedJsonHoldsWhatTheReportLinesShow) {
    ASSERT_EQ(downloadInto(QStringLiteral("chip"), kChipAndReader, {}).exit, 0);
    const QString raw = savedBase(QStringLiteral("chip")) + QStringLiteral(".qvd");
    const QStringList env{QStringLiteral("TZ=Europe/Berlin")};
    const Outcome text = run({QStringLiteral("decode"), raw}, env);
    const Outcome json = run({QStringLiteral("decode"), raw, QStringLiteral("--format"), QStringLiteral("json")}, env);
    ASSERT_EQ(json.exit, 0) << json.err.toStdString();
    const QStringList report = reportOf(text.out);
    EXPECT_EQ(lines(json.err.toUtf8()), text.out);
    const QList<QJsonObject> events = jsonLines(json.out);
    ASSERT_EQ(events.size(), report.size() - 1);
    static const QRegularExpression isoWithOffset(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\+0[12]:00$"));
    static const QRegularExpression plainId(QStringLiteral("^[0-9A-F]{16}$"));
    int checkpoints = 0;
    for (qsizetype i = 0; i < events.size(); ++i) {
        const QJsonObject& event = events[i];
        const QString time = event[QStringLiteral("time")].toString();
        EXPECT_TRUE(isoWithOffset.match(time).hasMatch()) << time.toStdString();
        if (event[QStringLiteral("type")].toInt() != 0) continue;
        ++checkpoints;
        const QString line = report[i + 1];
        EXPECT_EQ(event[QStringLiteral("type_name")].toString(), QStringLiteral("checkpoint"));
        EXPECT_TRUE(line.endsWith(QStringLiteral("   ") + event[QStringLiteral("id_wide")].toString()))
            << line.toStdString();
        EXPECT_TRUE(line.contains(u' ' + time.mid(11, 8) + QStringLiteral("   "))) << line.toStdString();
        EXPECT_TRUE(plainId.match(event[QStringLiteral("id")].toString()).hasMatch());
    }
    EXPECT_GT(checkpoints, 0);
}

// --csv - is standard output, not a file named "-"; the report lines go to
// standard error then.
TEST_F(QvdownloadCliPipeline, CsvDashIsStandardOutput) {
    ASSERT_EQ(downloadInto(QStringLiteral("chip"), kChipAndReader, {}).exit, 0);
    const QString raw = savedBase(QStringLiteral("chip")) + QStringLiteral(".qvd");
    const QString file = home.filePath(QStringLiteral("decoded.csv"));
    const Outcome toFile = run({QStringLiteral("decode"), raw, QStringLiteral("--csv"), file});
    const Outcome toStdout = run({QStringLiteral("decode"), raw, QStringLiteral("--csv"), QStringLiteral("-")});
    ASSERT_EQ(toStdout.exit, 0) << toStdout.err.toStdString();
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("-"))));
    EXPECT_TRUE(toStdout.rawOut == fileBytes(file));
    EXPECT_EQ(lines(toStdout.err.toUtf8()).join(u'\n').toStdString(), toFile.out.join(u'\n').toStdString());
}

// A raw file named as a download names it keeps the time the download
// started as its download event's time; a file named otherwise gets the time
// it was decoded.
TEST_F(QvdownloadCliPipeline, ADecodedDownloadKeepsTheTimeOfItsName) {
    ASSERT_EQ(downloadInto(QStringLiteral("chip"), kChipAndReader, {}).exit, 0);
    const QString raw = savedBase(QStringLiteral("chip")) + QStringLiteral(".qvd");
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const struct {
        const char* name;
        QString time;
    } cases[] = {
        {"20261214031209.qvd", QStringLiteral("2026-12-14T03:12:09+01:00")},
        {"20260705231500-3.qvd", QStringLiteral("2026-07-05T23:15:00+02:00")},
        {"night shift.qvd", today},
        {"2026121403120.qvd", today},
    };
    for (const auto& c : cases) {
        const QString copy = home.filePath(QLatin1String(c.name));
        ASSERT_TRUE(QFile::copy(raw, copy)) << c.name;
        const Outcome json = run({QStringLiteral("decode"), copy, QStringLiteral("--format"), QStringLiteral("json")},
                                 {QStringLiteral("TZ=Europe/Berlin")});
        ASSERT_EQ(json.exit, 0) << c.name << json.err.toStdString();
        const QList<QJsonObject> events = jsonLines(json.out.mid(0, 1));
        ASSERT_EQ(events.size(), 1) << c.name;
        EXPECT_EQ(events[0][QStringLiteral("type_name")].toString(), QStringLiteral("download"));
        EXPECT_TRUE(events[0][QStringLiteral("time")].toString().startsWith(c.time))
            << c.name << " " << events[0][QStringLiteral("time")].toString().toStdString();
    }
}

// The report's dates follow the settings' date and time formats, with the
// names in the settings' language, whatever locale the environment has.
TEST_F(QvdownloadCliPipeline, TheReportsDatesFollowTheSettingsNotTheLocale) {
    ASSERT_EQ(downloadInto(QStringLiteral("chip"), kChipAndReader, {}).exit, 0);
    const QString raw = home.filePath(QStringLiteral("20261214031209.qvd"));
    ASSERT_TRUE(QFile::copy(savedBase(QStringLiteral("chip")) + QStringLiteral(".qvd"), raw));
    QFile settings(settingsFile());
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[GENERAL]\r\nLanguage=GER\r\n[FORMAT]\r\nDatum=\"dddd d. mmmm yyyy\"\r\nCas=hh.nn.ss\r\n");
    settings.close();
    QStringList first;
    for (const char* locale : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        const Outcome text = run({QStringLiteral("--settings"), settingsFile(), QStringLiteral("decode"), raw},
                                 {QStringLiteral("LC_ALL=") + QLatin1String(locale)});
        ASSERT_EQ(text.exit, 0) << locale << text.err.toStdString();
        EXPECT_EQ(text.out.value(1).toStdString(), "DOWNLOAD INTO PC: Montag 14. Dezember 2026   03.12.09") << locale;
        if (first.isEmpty()) first = text.out;
        EXPECT_EQ(text.out.join(u'\n').toStdString(), first.join(u'\n').toStdString()) << locale;
    }
}

// --timeout gives up the wait for a chip with a status of its own; a quiet
// run says only that.
TEST_F(QvdownloadCliPipeline, NoChipWithinTheTimeoutEndsTheWait) {
    const QString given = QStringLiteral("No chip or reader came within 1 s; the download was given up.\n");
    for (const bool quiet : {false, true}) {
        QStringList options{QStringLiteral("--model"), QStringLiteral("7"), QStringLiteral("--timeout"),
                            QStringLiteral("1")};
        if (quiet) options << QStringLiteral("--quiet");
        const Outcome waited = downloadInto(QStringLiteral("none"), kNoChip, options);
        EXPECT_EQ(waited.exit, 5) << quiet << waited.err.toStdString();
        EXPECT_TRUE(waited.out.isEmpty()) << waited.out.join(u'\n').toStdString();
        EXPECT_TRUE(waited.err.endsWith(given)) << waited.err.toStdString();
        EXPECT_EQ(waited.err.contains(QStringLiteral("Attach chip to the adapter")), !quiet) << waited.err.toStdString();
        if (quiet) {
            EXPECT_EQ(waited.err, given);
        }
        EXPECT_TRUE(QDir(home.filePath(QStringLiteral("none"))).isEmpty());
    }
}

}  // namespace
}  // namespace qvd
