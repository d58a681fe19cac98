// The event table's CSV file byte for byte: its definitions and header, the
// rows of a table that holds every kind of cell in many languages, and the
// file written anew. Other programs read the file back, so its bytes may not
// change with the way it is made.
#include "desktop/core/csv_date_time.h"
#include "desktop/core/date_time_value.h"
#include "desktop/core/event_table.h"
#include "desktop/core/table_csv.h"
#include "desktop/core/time_field_texts.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

namespace qvd {
namespace {

const QByteArray kDefinitionsAndHeader =
    "\"@@FILE VERSION@@\",\"251\"\r\n"
    "\"@@TABLEDEF START@@\"\r\n"
    "\"NUV_ID=Integer,0,\"\"NUV_ID\"\",\"\"\"\",10,Data,\"\"\"\"\"\r\n"
    "\"DateTime=DateTime,0,\"\"DateTime\"\",\"\"\"\",18,Data,\"\"\"\"\"\r\n"
    "\"DateTime2=DateTime,0,\"\"DateTime2\"\",\"\"\"\",18,Data,\"\"\"\"\"\r\n"
    "\"EventType=SmallInt,0,\"\"EventType\"\",\"\"\"\",10,Data,\"\"\"\"\"\r\n"
    "\"lengthID=SmallInt,0,\"\"lengthID\"\",\"\"\"\",10,Data,\"\"\"\"\"\r\n"
    "\"ID=String,20,\"\"ID\"\",\"\"\"\",20,Data,\"\"\"\"\"\r\n"
    "\"Info=Integer,0,\"\"Info\"\",\"\"\"\",10,Data,\"\"\"\"\"\r\n"
    "\"idSyn=Integer,0,\"\"idSyn\"\",\"\"\"\",10,Data,\"\"\"\"\"\r\n"
    "\"@@INDEXDEF START@@\"\r\n"
    "\"@@INDEXDEF END@@\"\r\n"
    "\"@@TABLEDEF END@@\"\r\n"
    "\"NUV_ID\",\"DateTime\",\"DateTime2\",\"EventType\",\"lengthID\",\"ID\",\"Info\",\"idSyn\",\r\n";

const QLocale kEnglishUs(QLocale::English, QLocale::UnitedStates);

QDateTime wallClock(int year, int month, int day, int hour, int minute, int second) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// Midnight, the hours around noon and midnight, one-digit and two-digit
// fields, a date before 1899-12-30, a second date-time, and texts that need
// quoting and escaping.
void addEveryKindOfCell(EventTable& table) {
    const auto add = [&table](qint32 nuvId, QDateTime first, QDateTime second, qint16 type, QString id) {
        EventRow row;
        row.NUV_ID = nuvId;
        row.DateTime = std::move(first);
        row.DateTime2 = std::move(second);
        row.EventType = type;
        row.lengthID = 3;
        row.ID = std::move(id);
        // Negated modulo 2^32: the lowest value stays itself.
        row.Info = static_cast<qint32>(0u - static_cast<quint32>(nuvId));
        row.idSyn = type;
        table.append(row);
    };
    add(0, wallClock(2026, 12, 13, 7, 5, 9), {}, 2, QStringLiteral("0000000000000000"));
    add(100231, wallClock(2026, 1, 2, 0, 0, 0), {}, 1, QStringLiteral("00000000005A0021"));
    add(7, wallClock(2026, 12, 13, 0, 0, 1), wallClock(1999, 2, 28, 23, 59, 59), 8, {});
    add(-1, wallClock(2000, 2, 29, 12, 0, 0), wallClock(2099, 10, 31, 12, 59, 0), 0, QStringLiteral("a,b;\"c\"%"));
    add(std::numeric_limits<qint32>::max(), dateTimeFromDays(-1.25), {}, std::numeric_limits<qint16>::min(),
        QString::fromUtf8("é€\nü\r") + QChar(0));
    add(std::numeric_limits<qint32>::min(), wallClock(2031, 6, 9, 18, 30, 45), {}, 254, QStringLiteral("x"));
}

TEST(TableCsv, RowsByteForByteInEachLanguage) {
    EventTable table;
    addEveryKindOfCell(table);
    const struct {
        QLocale locale;
        const char* rows;
    } cases[] = {
        {QLocale::c(),
         "\"0\",\"13 Dec 2026 07:05:09\",,\"2\",\"3\",\"0000000000000000\",\"0\",\"2\",\r\n"
         "\"100231\",\"2 Jan 2026\",,\"1\",\"3\",\"00000000005A0021\",\"-100231\",\"1\",\r\n"
         "\"7\",\"13 Dec 2026 00:00:01\",\"28 Feb 1999 23:59:59\",\"8\",\"3\",\"\",\"-7\",\"8\",\r\n"
         "\"-1\",\"29 Feb 2000 12:00:00\",\"31 Oct 2099 12:59:00\",\"0\",\"3\",\"a,b;\"\"c\"\"%%\",\"1\",\"0\",\r\n"
         "\"2147483647\",\"29 Dec 1899 06:00:00\",,\"-32768\",\"3\",\"é€%nü%c%0\",\"-2147483647\",\"-32768\",\r\n"
         "\"-2147483648\",\"9 Jun 2031 18:30:45\",,\"254\",\"3\",\"x\",\"-2147483648\",\"254\",\r\n"},
        {QLocale(QLocale::English, QLocale::UnitedStates),
         "\"0\",\"12/13/26 7:05:09 AM\",,\"2\",\"3\",\"0000000000000000\",\"0\",\"2\",\r\n"
         "\"100231\",\"1/2/26\",,\"1\",\"3\",\"00000000005A0021\",\"-100231\",\"1\",\r\n"
         "\"7\",\"12/13/26 12:00:01 AM\",\"2/28/99 11:59:59 PM\",\"8\",\"3\",\"\",\"-7\",\"8\",\r\n"
         "\"-1\",\"2/29/00 12:00:00 PM\",\"10/31/99 12:59:00 PM\",\"0\",\"3\",\"a,b;\"\"c\"\"%%\",\"1\",\"0\",\r\n"
         "\"2147483647\",\"12/29/99 6:00:00 AM\",,\"-32768\",\"3\",\"é€%nü%c%0\",\"-2147483647\",\"-32768\",\r\n"
         "\"-2147483648\",\"6/9/31 6:30:45 PM\",,\"254\",\"3\",\"x\",\"-2147483648\",\"254\",\r\n"},
        {QLocale(QLocale::German, QLocale::Germany),
         "\"0\",\"13.12.26 07:05:09\",,\"2\",\"3\",\"0000000000000000\",\"0\",\"2\",\r\n"
         "\"100231\",\"02.01.26\",,\"1\",\"3\",\"00000000005A0021\",\"-100231\",\"1\",\r\n"
         "\"7\",\"13.12.26 00:00:01\",\"28.02.99 23:59:59\",\"8\",\"3\",\"\",\"-7\",\"8\",\r\n"
         "\"-1\",\"29.02.00 12:00:00\",\"31.10.99 12:59:00\",\"0\",\"3\",\"a,b;\"\"c\"\"%%\",\"1\",\"0\",\r\n"
         "\"2147483647\",\"29.12.99 06:00:00\",,\"-32768\",\"3\",\"é€%nü%c%0\",\"-2147483647\",\"-32768\",\r\n"
         "\"-2147483648\",\"09.06.31 18:30:45\",,\"254\",\"3\",\"x\",\"-2147483648\",\"254\",\r\n"},
        {QLocale(QLocale::French, QLocale::France),
         "\"0\",\"13/12/2026 07:05:09\",,\"2\",\"3\",\"0000000000000000\",\"0\",\"2\",\r\n"
         "\"100231\",\"02/01/2026\",,\"1\",\"3\",\"00000000005A0021\",\"-100231\",\"1\",\r\n"
         "\"7\",\"13/12/2026 00:00:01\",\"28/02/1999 23:59:59\",\"8\",\"3\",\"\",\"-7\",\"8\",\r\n"
         "\"-1\",\"29/02/2000 12:00:00\",\"31/10/2099 12:59:00\",\"0\",\"3\",\"a,b;\"\"c\"\"%%\",\"1\",\"0\",\r\n"
         "\"2147483647\",\"29/12/1899 06:00:00\",,\"-32768\",\"3\",\"é€%nü%c%0\",\"-2147483647\",\"-32768\",\r\n"
         "\"-2147483648\",\"09/06/2031 18:30:45\",,\"254\",\"3\",\"x\",\"-2147483648\",\"254\",\r\n"},
        {QLocale(QLocale::Finnish, QLocale::Finland),
         "\"0\",\"13.12.2026 7.05.09\",,\"2\",\"3\",\"0000000000000000\",\"0\",\"2\",\r\n"
         "\"100231\",\"2.1.2026\",,\"1\",\"3\",\"00000000005A0021\",\"-100231\",\"1\",\r\n"
         "\"7\",\"13.12.2026 0.00.01\",\"28.2.1999 23.59.59\",\"8\",\"3\",\"\",\"-7\",\"8\",\r\n"
         "\"-1\",\"29.2.2000 12.00.00\",\"31.10.2099 12.59.00\",\"0\",\"3\",\"a,b;\"\"c\"\"%%\",\"1\",\"0\",\r\n"
         "\"2147483647\",\"29.12.1899 6.00.00\",,\"-32768\",\"3\",\"é€%nü%c%0\",\"-2147483647\",\"-32768\",\r\n"
         "\"-2147483648\",\"9.6.2031 18.30.45\",,\"254\",\"3\",\"x\",\"-2147483648\",\"254\",\r\n"},
        {QLocale(QLocale::Korean, QLocale::SouthKorea),
         "\"0\",\"26. 12. 13. 오전 7시 5분 9초\",,\"2\",\"3\",\"0000000000000000\",\"0\",\"2\",\r\n"
         "\"100231\",\"26. 1. 2.\",,\"1\",\"3\",\"00000000005A0021\",\"-100231\",\"1\",\r\n"
         "\"7\",\"26. 12. 13. 오전 12시 0분 1초\",\"99. 2. 28. 오후 11시 59분 59초\",\"8\",\"3\",\"\",\"-7\",\"8\",\r\n"
         "\"-1\",\"00. 2. 29. 오후 12시 0분 0초\",\"99. 10. 31. 오후 12시 59분 0초\",\"0\",\"3\",\"a,b;\"\"c\"\"%%\",\"1\",\"0\",\r\n"
         "\"2147483647\",\"99. 12. 29. 오전 6시 0분 0초\",,\"-32768\",\"3\",\"é€%nü%c%0\",\"-2147483647\",\"-32768\",\r\n"
         "\"-2147483648\",\"31. 6. 9. 오후 6시 30분 45초\",,\"254\",\"3\",\"x\",\"-2147483648\",\"254\",\r\n"},
        {QLocale(QLocale::Arabic, QLocale::Egypt),
         "\"0\",\"١٣\u200F/١٢\u200F/٢٠٢٦ ٧:٠٥:٠٩ ص\",,\"2\",\"3\",\"0000000000000000\",\"0\",\"2\",\r\n"
         "\"100231\",\"٢\u200F/١\u200F/٢٠٢٦\",,\"1\",\"3\",\"00000000005A0021\",\"-100231\",\"1\",\r\n"
         "\"7\",\"١٣\u200F/١٢\u200F/٢٠٢٦ ١٢:٠٠:٠١ ص\",\"٢٨\u200F/٢\u200F/١٩٩٩ ١١:٥٩:٥٩ م\",\"8\",\"3\",\"\",\"-7\",\"8\",\r\n"
         "\"-1\",\"٢٩\u200F/٢\u200F/٢٠٠٠ ١٢:٠٠:٠٠ م\",\"٣١\u200F/١٠\u200F/٢٠٩٩ ١٢:٥٩:٠٠ م\",\"0\",\"3\",\"a,b;\"\"c\"\"%%\",\"1\",\"0\",\r\n"
         "\"2147483647\",\"٢٩\u200F/١٢\u200F/١٨٩٩ ٦:٠٠:٠٠ ص\",,\"-32768\",\"3\",\"é€%nü%c%0\",\"-2147483647\",\"-32768\",\r\n"
         "\"-2147483648\",\"٩\u200F/٦\u200F/٢٠٣١ ٦:٣٠:٤٥ م\",,\"254\",\"3\",\"x\",\"-2147483648\",\"254\",\r\n"},
        {QLocale(QLocale::Chinese, QLocale::China),
         "\"0\",\"2026/12/13 07:05:09\",,\"2\",\"3\",\"0000000000000000\",\"0\",\"2\",\r\n"
         "\"100231\",\"2026/1/2\",,\"1\",\"3\",\"00000000005A0021\",\"-100231\",\"1\",\r\n"
         "\"7\",\"2026/12/13 00:00:01\",\"1999/2/28 23:59:59\",\"8\",\"3\",\"\",\"-7\",\"8\",\r\n"
         "\"-1\",\"2000/2/29 12:00:00\",\"2099/10/31 12:59:00\",\"0\",\"3\",\"a,b;\"\"c\"\"%%\",\"1\",\"0\",\r\n"
         "\"2147483647\",\"1899/12/29 06:00:00\",,\"-32768\",\"3\",\"é€%nü%c%0\",\"-2147483647\",\"-32768\",\r\n"
         "\"-2147483648\",\"2031/6/9 18:30:45\",,\"254\",\"3\",\"x\",\"-2147483648\",\"254\",\r\n"},
        {QLocale(QLocale::Slovenian, QLocale::Slovenia),
         "\"0\",\"13. 12. 26 07:05:09\",,\"2\",\"3\",\"0000000000000000\",\"0\",\"2\",\r\n"
         "\"100231\",\"2. 01. 26\",,\"1\",\"3\",\"00000000005A0021\",\"-100231\",\"1\",\r\n"
         "\"7\",\"13. 12. 26 00:00:01\",\"28. 02. 99 23:59:59\",\"8\",\"3\",\"\",\"-7\",\"8\",\r\n"
         "\"-1\",\"29. 02. 00 12:00:00\",\"31. 10. 99 12:59:00\",\"0\",\"3\",\"a,b;\"\"c\"\"%%\",\"1\",\"0\",\r\n"
         "\"2147483647\",\"29. 12. 99 06:00:00\",,\"-32768\",\"3\",\"é€%nü%c%0\",\"-2147483647\",\"-32768\",\r\n"
         "\"-2147483648\",\"9. 06. 31 18:30:45\",,\"254\",\"3\",\"x\",\"-2147483648\",\"254\",\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tableCsv(EventTable::fields(), table, c.locale), kDefinitionsAndHeader + c.rows)
            << c.locale.name().toStdString();
    }
}

// The cells of a table, made from the fields of the time format, read as the
// locale writes each date-time on its own: every minute of a day, its seconds
// varying, in languages with 12- and 24-hour clocks, other digits and words
// around the time.
TEST(TableCsv, DateTimeCellsAreTheLocalesTextAtEveryMinuteOfADay) {
    const QLocale locales[] = {
        QLocale::c(),
        kEnglishUs,
        QLocale(QLocale::Finnish, QLocale::Finland),
        QLocale(QLocale::Korean, QLocale::SouthKorea),
        QLocale(QLocale::Arabic, QLocale::Egypt),
        QLocale(QLocale::Chinese, QLocale::Taiwan),
        QLocale(QLocale::Persian, QLocale::Iran),
    };
    for (const QLocale& locale : locales) {
        CsvDateTimes cells(locale);
        for (int minute = 0; minute < 24 * 60; ++minute) {
            const QDateTime value = wallClock(2026, 12, 13, minute / 60, minute % 60, (minute * 7) % 60);
            QByteArray cell;
            cells.appendUtf8(cell, value);
            ASSERT_EQ(cell, csvDateTime(value, locale).toUtf8()) << locale.name().toStdString() << ' ' << minute;
        }
    }
}

// Formats cut into fields give the locale's own text; those with fields the
// cells never carry are left whole.
TEST(TableCsv, TimeFormatsCutIntoTheirFields) {
    const struct {
        QLocale locale;
        const char* format;
        bool cut;
    } cases[] = {
        {kEnglishUs, "h:mm:ss AP", true},
        {kEnglishUs, "hh 'o''clock' m 'min' ss ap", true},
        {kEnglishUs, "HH:mm:ss", true},
        {kEnglishUs, "hhh:mmm:sss A", true},
        {QLocale(QLocale::Korean, QLocale::SouthKorea), "AP h\uC2DC m\uBD84 s\uCD08", true},
        {QLocale(QLocale::Arabic, QLocale::Egypt), "h:mm:ss AP", true},
        {kEnglishUs, "HH:mm:ss.zzz", false},
        {kEnglishUs, "HH:mm:ss t", false},
    };
    for (const auto& c : cases) {
        const QString format = QString::fromUtf8(c.format);
        const TimeFieldTexts fields(c.locale, format);
        EXPECT_EQ(fields.ok(), c.cut) << c.format;
        if (!fields.ok()) continue;
        for (int second = 0; second < 24 * 3600; second += 97) {
            const QTime time = QTime(0, 0).addSecs(second);
            QByteArray text;
            fields.appendUtf8(text, time);
            ASSERT_EQ(text, c.locale.toString(time, format).toUtf8()) << c.format << ' ' << second;
        }
    }
}

TEST(TableCsv, AnEmptyTableHasTheDefinitionsAndTheHeader) {
    EXPECT_EQ(tableCsv(EventTable::fields(), EventTable(), QLocale::c()), kDefinitionsAndHeader);
}

TEST(TableCsv, WritesTheDefinitionsTheHeaderAndTheRowsByteForByte) {
    EventTable table;
    EventRow download;
    download.DateTime = wallClock(2026, 12, 13, 7, 5, 9);
    download.EventType = 2;
    download.ID = QStringLiteral("0000000000000000");
    EventRow touch;
    touch.NUV_ID = 74565;
    touch.DateTime = wallClock(2026, 12, 13, 0, 0, 0);  // midnight: the date alone
    touch.EventType = 0;
    touch.lengthID = 3;
    touch.ID = QStringLiteral("A%B\nC\rD") + QChar(0) + QStringLiteral("\"q");
    touch.Info = -5;
    touch.idSyn = 7;
    EventRow evening;
    evening.DateTime = wallClock(2026, 12, 12, 22, 30, 0);
    evening.EventType = 99;
    table.append(download);
    table.append(touch);
    table.append(evening);

    const QByteArray expected =
        kDefinitionsAndHeader +
        "\"0\",\"12/13/26 7:05:09 AM\",,\"2\",\"0\",\"0000000000000000\",\"0\",\"0\",\r\n"
        "\"74565\",\"12/13/26\",,\"0\",\"3\",\"A%%B%nC%cD%0\"\"q\",\"-5\",\"7\",\r\n"
        "\"0\",\"12/12/26 10:30:00 PM\",,\"99\",\"0\",\"\",\"0\",\"0\",\r\n";

    // The file is written anew over a longer one.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("table.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    ASSERT_TRUE(writeTableCsv(path, EventTable::fields(), table, kEnglishUs));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);

    EXPECT_FALSE(writeTableCsv(dir.filePath(QStringLiteral("no folder/table.csv")), EventTable::fields(), table, kEnglishUs));
}

TEST(TableCsv, DateTimesFollowTheLocale) {
    const QDateTime evening = wallClock(2026, 12, 13, 22, 30, 5);
    const struct {
        QLocale locale;
        const char* expected;
    } cases[] = {
        {QLocale::c(), "13 Dec 2026 22:30:05"},
        {QLocale(QLocale::German, QLocale::Germany), "13.12.26 22:30:05"},
    };
    for (const auto& c : cases) EXPECT_EQ(csvDateTime(evening, c.locale), QLatin1String(c.expected));
}

// A download's rows go in as one insertion after what the table holds.
TEST(EventTableRows, ManyRowsAreOneInsertionAfterTheRowsThere) {
    EventTable table;
    EventRow first;
    first.NUV_ID = 1;
    table.append(first);
    std::vector<std::pair<int, int>> inserted;
    QObject::connect(&table, &QAbstractItemModel::rowsInserted,
                     [&inserted](const QModelIndex&, int from, int to) { inserted.emplace_back(from, to); });
    QList<EventRow> rows(3);
    for (int i = 0; i < 3; ++i) rows[i].NUV_ID = 2 + i;
    table.append(rows);
    table.append(QList<EventRow>{});
    ASSERT_EQ(inserted, (std::vector<std::pair<int, int>>{{1, 3}}));
    ASSERT_EQ(table.rowCount({}), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(table.rows()[i].NUV_ID, i + 1);
}

}  // namespace
}  // namespace qvd
