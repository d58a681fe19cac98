// "Chip setup" and the quick time chip on the simulated installation of
// binding_scenario.json: a DS1996 on the serial adapter, whose info page is
// read back after each command.
#include "desktop/dialogs/create_chip.h"

#include "desktop/core/chip_touch.h"
#include "desktop/core/date_time_value.h"
#include "desktop/core/mt_communication.h"
#include "desktop/core/settings.h"
#include "desktop/dialogs/message_dlg.h"
#include "desktop/dialogs/program_start.h"
#include "desktop/dialogs/read_chip_prompt.h"
#include "tests/desktop/dialogs/message_answer.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>

#include <ctime>
#include <memory>
#include <vector>

// Registers the byte vector with Qt's type system so the data-driven time test can hold it as a
// column and read it with QFETCH.
Q_DECLARE_METATYPE(std::vector<std::uint8_t>)

namespace qvd {
namespace {

// 15 July 2010, a Thursday in summer time.
const QDateTime kNow(QDate(2010, 7, 15), QTime(14, 30, 27, 500));

// Does what the user does in the dialog once it shows.
void whenShown(QDialog& dialog, std::function<void()> act) {
    // Polls every millisecond because CreateChip shows the dialog and waits on it, so the user's
    // actions can only run from this timer inside that wait, once the dialog is visible; parented
    // to the dialog, it is deleted with it even if never shown.
    auto* timer = new QTimer(&dialog);
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [timer, &dialog, act] {
        if (!dialog.isVisible()) return;
        // Stopped and released before acting, so the actions run exactly once even though the
        // clicks spin the event loop again.
        timer->stop();
        timer->deleteLater();
        act();
    });
    timer->start();
}

// Narrows each int to one byte so the rows below can list chip bytes as hex literals.
std::vector<std::uint8_t> bytes(std::initializer_list<int> values) { return {values.begin(), values.end()}; }

}  // namespace

class CreateChipTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("ZORVIK_SIMULATOR"), "ctest names the simulated installation");
        // British English gives the English weekday and month names that the expected messages
        // contain.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        // A zone whose clocks jump in spring, so that a typed time the
        // computer's clock skips still reaches the chip as typed.
        qputenv("TZ", "Europe/Prague");
        // tzset makes the C runtime reread TZ, which the line above changed only in the
        // environment.
        tzset();
        // The message box and the read-chip prompt are registered program-wide before any dialog
        // runs; the chip session is opened once here and shared by every case, so each case reads
        // the info page back instead of assuming the chip's state.
        setProgramMessageBox(&messageBox_);
        communication_.Downloader().Setup(ZV_MODEL_KWA, QStringLiteral("COM1"));
        QVERIFY(openProgramSession(communication_));
        chipTouch_ = std::make_unique<LibraryChipTouch>(communication_);
        prompt_ = std::make_unique<TfReadChipEx>(*chipTouch_);
        setProgramReadChipPrompt(prompt_.get());
        // Daylight saving is on with the default table, which decides the hour subtracted in the
        // time rows; the date and time formats give a weekday name, day with a dot, month name,
        // four-digit year and hh:mm:ss.
        settings_.daylightUse = 1;
        settings_.daylight = defaultDaylightTable();
        settings_.dateFormat = QStringLiteral("dddd dd. mmmmm yyyy");
        settings_.timeFormat = QStringLiteral("hh\":\"mm\":\"ss");
    }

    void cleanupTestCase() {
        // The global pointers are cleared before the members they point to are destroyed.
        setProgramReadChipPrompt(nullptr);
        setProgramMessageBox(nullptr);
        QCOMPARE(communication_.CloseCommunication(), std::uint8_t(ZV_OK));
    }

    void theListOffersCopyOnlyWhenTheSettingsAllowIt() {
        for (const bool copy : {false, true}) {
            settings_.copyChip = copy;
            // The clock function fixes now at kNow, so the time field shows 14:30 whatever the
            // real time is.
            TfCreateChipEx dialog(communication_.Chip(), settings_, nullptr, {[] { return kNow; }});
            dialog.show();
            QStringList entries;
            QString checked;
            for (const QRadioButton* entry : dialog.findChildren<QRadioButton*>()) {
                entries << entry->text();
                if (entry->isChecked()) checked = entry->text();
            }
            QCOMPARE(entries,
                     copy ? QStringList({"&Transfer", "T&ime", "&Copy"}) : QStringList({"&Transfer", "T&ime"}));
            // The preselected entry is Copy when it is offered and Time otherwise, yet the time
            // field starts disabled.
            QCOMPARE(checked, copy ? QStringLiteral("&Copy") : QStringLiteral("T&ime"));
            QVERIFY(!timeField(dialog)->isEnabled());
            QCOMPARE(timeField(dialog)->text(), QStringLiteral("14:30"));
            QCOMPARE(dialog.findChild<QDateEdit*>(QStringLiteral("dtpDate"))->date(), kNow.date());

            // Clicking Transfer keeps the time field disabled; clicking Time enables both the time
            // and the date fields.
            entry(dialog, 0)->click();
            QVERIFY(!timeField(dialog)->isEnabled());
            entry(dialog, 1)->click();
            QVERIFY(timeField(dialog)->isEnabled());
            QVERIFY(dialog.findChild<QDateEdit*>(QStringLiteral("dtpDate"))->isEnabled());
            dialog.hide();
            dialog.show();  // each showing starts over
            QVERIFY(!timeField(dialog)->isEnabled());
        }
        settings_.copyChip = false;
    }

    void transferAndCopyChipsAreWritten() {
        settings_.copyChip = true;
        // Each row names the list entry to pick, the byte expected at offset 7 of the info page,
        // the purpose the chip then reports and the single message shown; entry 2 exists only
        // because copyChip was set above.
        const struct {
            int entry;
            std::uint8_t key;
            std::uint8_t purpose;
            const char* message;
        } cases[] = {{0, 0x00, 1, "2: Transfer chip was succesfully created."},
                     {2, 0xAA, 2, "2: Copy chip was succesfully created."}};
        for (const auto& c : cases) {
            TfCreateChipEx dialog(communication_.Chip(), settings_, nullptr, {[] { return kNow; }});
            MessageAnswer answers;
            whenShown(dialog, [&] {
                entry(dialog, c.entry)->click();
                dialog.findChild<QPushButton*>(QStringLiteral("hbOK"))->click();
            });
            // CreateChip returns only after the dialog closes, so the message and the chip can be
            // checked right after it.
            dialog.CreateChip();
            QCOMPARE(answers.texts, QStringList{QString::fromLatin1(c.message)});
            const std::vector<std::uint8_t> page = infoPage();
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(page.data()), 3), QByteArray("KWC"));
            QCOMPARE(page[7], c.key);
            // Touch is called before Purpose and ActualSize are read; a newly made chip reports no
            // data stored.
            QCOMPARE(communication_.Chip().Touch(), std::uint8_t(ZV_OK));
            QCOMPARE(communication_.Chip().Purpose(), c.purpose);
            QCOMPARE(communication_.Chip().ActualSize(), 0);
        }
        settings_.copyChip = false;
    }

    // The typed time goes to the chip in standard time with 0 seconds; the
    // message shows it as typed.
    void timeChipsCarryStandardTime_data() {
        // Each row traces the typed time through the daylight table: in the summer row 14:30
        // becomes 13:30 standard time, written as BCD 0x00 seconds, 0x30 minutes, 0x13 hours, then
        // day, weekday counted from Sunday as 0, month and two-digit year.
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::vector<std::uint8_t>>("written");  // seconds ... year, BCD
        QTest::addColumn<QString>("shown");
        QTest::newRow("summer") << QDate(2010, 7, 15) << "14:30" << bytes({0x00, 0x30, 0x13, 0x15, 0x04, 0x07, 0x10})
                                << "Thursday 15. July 2010 14:30:00";
        // On the table's start day typed 03:00 is written as hour 0x02, one hour back.
        QTest::newRow("start day 03:00") << QDate(2010, 3, 29) << "03:00"
                                         << bytes({0x00, 0x00, 0x02, 0x29, 0x01, 0x03, 0x10})
                                         << "Monday 29. March 2010 03:00:00";
        // Written unchanged; shown in summer time, which began at 02:00 standard time.
        QTest::newRow("start day 02:59") << QDate(2010, 3, 29) << "02:59"
                                         << bytes({0x00, 0x59, 0x02, 0x29, 0x01, 0x03, 0x10})
                                         << "Monday 29. March 2010 03:59:00";
        // On the day the computer's clock skips from 02:00 to 03:00 the table has not yet
        // switched, so 02:30 is written and shown unchanged.
        QTest::newRow("the hour the clock skips")
            << QDate(2010, 3, 28) << "02:30" << bytes({0x00, 0x30, 0x02, 0x28, 0x00, 0x03, 0x10})
            << "Sunday 28. March 2010 02:30:00";
        // Outside the years the table covers, no hour is subtracted, so 12:00 is written as hour
        // 0x12.
        QTest::newRow("after the table") << QDate(2016, 7, 1) << "12:00"
                                         << bytes({0x00, 0x00, 0x12, 0x01, 0x05, 0x07, 0x16})
                                         << "Friday 01. July 2016 12:00:00";
        QTest::newRow("before the table")
            << QDate(2000, 7, 1) << "12:00" << bytes({0x00, 0x00, 0x12, 0x01, 0x06, 0x07, 0x00})
            << "Saturday 01. July 2000 12:00:00";
        // The picker's day and the clock's minute: still the typed minute.
        QTest::newRow("now's minute") << kNow.date() << "14:30" << bytes({0x00, 0x30, 0x13, 0x15, 0x04, 0x07, 0x10})
                                      << "Thursday 15. July 2010 14:30:00";
    }

    void timeChipsCarryStandardTime() {
        QFETCH(QDate, date);
        QFETCH(QString, typed);
        QFETCH(std::vector<std::uint8_t>, written);
        QFETCH(QString, shown);
        TfCreateChipEx dialog(communication_.Chip(), settings_, nullptr, {[] { return kNow; }});
        MessageAnswer answers;
        // The Time entry is clicked first so that the date and time fields are enabled before they
        // are set.
        whenShown(dialog, [&] {
            entry(dialog, 1)->click();
            dialog.findChild<QDateEdit*>(QStringLiteral("dtpDate"))->setDate(date);
            timeField(dialog)->setText(typed);
            dialog.findChild<QPushButton*>(QStringLiteral("hbOK"))->click();
        });
        dialog.CreateChip();
        // The message may break across lines, so line breaks are turned into spaces before
        // comparing.
        QCOMPARE(answers.texts.join(u'\n').replace(u'\n', u' '),
                 QStringLiteral("2: Time chip was succesfully created. (%1)").arg(shown));
        const std::vector<std::uint8_t> page = infoPage();
        // Every time chip is expected to carry 0x5A at offset 7, and offsets 22 to 28 hold the
        // seven BCD values.
        QCOMPARE(page[7], std::uint8_t(0x5A));
        QCOMPARE(std::vector<std::uint8_t>(page.begin() + 22, page.begin() + 29), written);
    }

    void theQuickTimeChipWritesTheMomentWithSeconds() {
        TfCreateChipEx dialog(communication_.Chip(), settings_, nullptr, {[] { return kNow; }});
        MessageAnswer answers;
        // markTimeClick writes the clock's moment at once with no dialog to answer, so kNow's
        // seconds reach the chip and its milliseconds are dropped: 14:30:27 becomes 0x27, 0x30,
        // 0x13.
        dialog.markTimeClick();
        QCOMPARE(answers.texts.join(u'\n').replace(u'\n', u' '),
                 QStringLiteral("2: Time chip was succesfully created. (Thursday 15. July 2010 14:30:27)"));
        const std::vector<std::uint8_t> page = infoPage();
        QCOMPARE(page[7], std::uint8_t(0x5A));
        QCOMPARE(std::vector<std::uint8_t>(page.begin() + 22, page.begin() + 29),
                 bytes({0x27, 0x30, 0x13, 0x15, 0x04, 0x07, 0x10}));
        QCOMPARE(communication_.Chip().Touch(), std::uint8_t(ZV_OK));
        QCOMPARE(communication_.Chip().Purpose(), std::uint8_t(3));
        // The five-byte time keeps the year only modulo 4; the library places it.
        const QDateTime read = dateTimeFromDays(communication_.Chip().DateTime());
        // Read back through the five-byte chip time, the hour is standard time, 13.
        QCOMPARE(read.time(), QTime(13, 30, 27));
        QCOMPARE(read.date().day(), 15);
        QCOMPARE(read.date().month(), 7);
    }

    // A time that is no time of day keeps the dialog open with a message;
    // cancelled then, nothing is written.
    void anInvalidTimeIsRefusedWithAMessage() {
        // Taken before the dialog, so the last comparison proves the cancelled dialog wrote
        // nothing.
        const std::vector<std::uint8_t> before = infoPage();
        TfCreateChipEx dialog(communication_.Chip(), settings_, nullptr, {[] { return kNow; }});
        MessageAnswer answers;
        QStringList stillOpen;
        whenShown(dialog, [&] {
            entry(dialog, 1)->click();
            // All five attempts run inside one showing; each OK click must leave the dialog
            // visible and add one message.
            for (const char* typed : {"24:00", "12:60", "99:99", "__:30", "12:__"}) {
                timeField(dialog)->setText(QString::fromLatin1(typed));
                dialog.findChild<QPushButton*>(QStringLiteral("hbOK"))->click();
                if (dialog.isVisible()) stillOpen << QString::fromLatin1(typed);
            }
            dialog.findChild<QPushButton*>(QStringLiteral("hbCancel"))->click();
        });
        dialog.CreateChip();
        QCOMPARE(stillOpen, QStringList({"24:00", "12:60", "99:99", "__:30", "12:__"}));
        QCOMPARE(answers.texts.size(), 5);
        for (const QString& text : answers.texts)
            QCOMPARE(QString(text).replace(u'\n', u' '),
                     QStringLiteral("1: The time is not valid: the hour runs from 0 to 23, the minute from 0 to 59."));
        QCOMPARE(infoPage(), before);
    }

private:
    static QLineEdit* timeField(QDialog& dialog) { return dialog.findChild<QLineEdit*>(QStringLiteral("meTime")); }

    static QRadioButton* entry(QDialog& dialog, int index) {
        // Entries come in the order findChildren returns, which the list test shows as Transfer,
        // Time, Copy; an index past the end gives null.
        const QList<QRadioButton*> entries = dialog.findChildren<QRadioButton*>();
        return index < entries.size() ? entries[index] : nullptr;
    }

    // The chip's page 0 as it now stands on the chip.
    std::vector<std::uint8_t> infoPage() {
        std::int32_t count = 0;
        // Asks the chip for 32 raw bytes and gives an empty vector when the call fails or returns
        // fewer.
        if (communication_.Chip().RawDownload(32, count) != ZV_OK || count != 32) return {};
        auto data = std::make_unique<RawBuffer>();
        communication_.Chip().RawDownloadData(*data);
        return {data->begin(), data->begin() + 32};
    }

    MTCommunication communication_;
    TfMB messageBox_;
    // Declared after communication_ and before prompt_, so destruction runs prompt, chip touch,
    // then session; the prompt is built on the chip touch object and that on the session.
    std::unique_ptr<LibraryChipTouch> chipTouch_;
    std::unique_ptr<TfReadChipEx> prompt_;
    Settings settings_;
};

}  // namespace qvd

QTEST_MAIN(qvd::CreateChipTest)
#include "create_chip_qtest.moc"
