/*
 * Tests the wait window, a frameless progress window that a registered global instance shows and
 * that the free function WaitProgress drives. Each test builds the window with an injected clock
 * and message pump, so the elapsed time and the number of message passes can be checked exactly.
 * Show sets the caption, the optional sub bar, both bar ranges, the height and the reference time.
 * WaitProgress then moves the main bar and runs the message pump only after more than 40 ms of
 * that clock.
 */
#include "desktop/dialogs/wait_window.h"

#include "tests/desktop/workbook_fixture.h"

#include <QLabel>
#include <QProgressBar>
#include <QtTest>

#include <cmath>

namespace qvd {

class WaitWindowTest : public QObject {
    Q_OBJECT

private:
    // A wait window on a clock the test sets, counting how often it lets the
    // application process messages.
    struct Fixture {
        quint32 now = 1000;
        int processed = 0;
        // The lambdas capture this, so the clock reads and the counter bumps this fixture's own
        // fields; a copied fixture would still point at the original.
        TfWait wait{nullptr, {[this] { return now; }, [this] { ++processed; }}};

        // Registering the window is what lets WaitProgress reach it; the destructor unregisters it
        // so that no later test reaches a destroyed window.
        Fixture() { setProgramWaitWindow(&wait); }
        ~Fixture() { setProgramWaitWindow(nullptr); }
        int bar() const { return wait.findChild<QProgressBar*>("pbWait")->value(); }
    };

private slots:
    void showSetsTheBarsAndTheHeight_data() {
        QTest::addColumn<QString>("sub");
        QTest::addColumn<int>("height");
        QTest::newRow("main bar only") << QString() << 64;
        QTest::newRow("with a sub bar") << QString("Page") << 115;
    }
    void showSetsTheBarsAndTheHeight() {
        QFETCH(QString, sub);
        QFETCH(int, height);
        Fixture f;
        // Both bars are moved off zero before Show, so the comparisons with 0 below prove that
        // Show resets them.
        WaitProgress(55);
        f.wait.findChild<QProgressBar*>("pbSub")->setValue(3);
        // A new clock value before Show lets the last check confirm that Show records the time at
        // which it pumped messages.
        f.now = 5000;
        const int before = f.processed;

        // An empty sub caption gives the 64-pixel window of the main bar only; "Page" adds the sub
        // bar and makes it 115 pixels high.
        f.wait.Show("Chip download", 100, sub, 16);
        QCOMPARE(f.wait.height(), height);
        QCOMPARE(f.wait.width(), TfWait::kWidth);
        QVERIFY(f.wait.isVisible());
        QVERIFY(f.wait.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(f.wait.findChild<QLabel*>("lCaption")->text(), QString("Chip download"));
        QCOMPARE(f.wait.findChild<QLabel*>("lSub")->text(), sub);
        const auto* main = f.wait.findChild<QProgressBar*>("pbWait");
        const auto* subBar = f.wait.findChild<QProgressBar*>("pbSub");
        QCOMPARE(main->value(), 0);
        QCOMPARE(main->maximum(), 100);
        QCOMPARE(subBar->value(), 0);
        QCOMPARE(subBar->maximum(), 16);
        // Show runs the message pump exactly once.
        QCOMPARE(f.processed, before + 1);
        QCOMPARE(f.wait.gtc(), quint32(5000));
    }

    // The translation is global only while the window is built and is cleared before the title is
    // read, so the Czech title proves it was set at construction.
    void theCaptionIsTranslatedAtCreation() {
        CzechWorkbook workbook;
        QVERIFY2(workbook.write({{"Wait please", "Čekejte prosím"}}), qPrintable(workbook.error));
        setGlobalTranslation(workbook.translation.get());
        const TfWait wait;
        setGlobalTranslation(nullptr);
        QCOMPARE(wait.windowTitle(), QString("Čekejte prosím"));
    }

    void theSameWholePercentChangesNothingAndProcessesNoMessages() {
        Fixture f;
        f.now += 100;
        WaitProgress(37.9);
        QCOMPARE(f.bar(), 37);
        QCOMPARE(f.processed, 1);
        // Long enough for the message rule, yet the bar already shows 37.
        f.now += 100;
        WaitProgress(37.2);
        QCOMPARE(f.bar(), 37);
        QCOMPARE(f.processed, 1);
    }

    void truncatesTowardZeroAndKeepsTheBarInItsRange_data() {
        QTest::addColumn<double>("percent");
        QTest::addColumn<int>("shown");
        QTest::newRow("a fraction below zero") << -0.7 << 0;
        QTest::newRow("just below 100") << 99.99 << 99;
        QTest::newRow("beyond the range") << 150.0 << 100;
        QTest::newRow("below the range") << -20.0 << 0;
        QTest::newRow("not a number") << std::nan("") << 0;
        QTest::newRow("infinite") << HUGE_VAL << 100;
    }
    void truncatesTowardZeroAndKeepsTheBarInItsRange() {
        QFETCH(double, percent);
        QFETCH(int, shown);
        Fixture f;
        // Starting at 50 makes every row a change, so even the rows that end at 0 exercise the
        // clamping.
        WaitProgress(50);
        // Calling through the library's callback type checks that WaitProgress has exactly that
        // signature.
        const fceDataShow callback = &WaitProgress;  // as the library holds it
        callback(percent);
        QCOMPARE(f.bar(), shown);
    }

    void processesMessagesOnlyAfterMoreThan40ms_data() {
        QTest::addColumn<quint32>("gtc");
        QTest::addColumn<quint32>("now");
        QTest::addColumn<bool>("processed");
        QTest::newRow("at once") << 1000u << 1000u << false;
        QTest::newRow("40 ms") << 1000u << 1040u << false;
        QTest::newRow("41 ms") << 1000u << 1041u << true;
        // Unsigned subtraction wraps: 0x10 - 0xfffffff0 is 0x20, 32 ms, and 0x20 gives 0x30, 48
        // ms, over the 40 ms limit.
        QTest::newRow("over the wrap, 32 ms") << 0xfffffff0u << 0x10u << false;
        QTest::newRow("over the wrap, 48 ms") << 0xfffffff0u << 0x20u << true;
    }
    void processesMessagesOnlyAfterMoreThan40ms() {
        QFETCH(quint32, gtc);
        QFETCH(quint32, now);
        QFETCH(bool, processed);
        Fixture f;
        f.now = gtc;
        f.wait.Show("Chip download", 100, "", 0);
        // Show has already pumped messages once, so the count restarts here to isolate
        // WaitProgress.
        f.processed = 0;

        f.now = now;
        WaitProgress(12);
        QCOMPARE(f.bar(), 12);
        QCOMPARE(f.processed, processed ? 1 : 0);
        // The reference time advances only when messages were processed.
        QCOMPARE(f.wait.gtc(), processed ? now : gtc);
    }

    // This window is never registered, so WaitProgress has no target and leaves both its bar and
    // its pump untouched.
    void withoutAWaitWindowTheCallbackDoesNothing() {
        int processed = 0;
        TfWait wait(nullptr, {[] { return quint32(5000); }, [&] { ++processed; }});
        WaitProgress(42);
        QCOMPARE(wait.findChild<QProgressBar*>("pbWait")->value(), 0);
        QCOMPARE(processed, 0);
    }
};

}  // namespace qvd

QTEST_MAIN(qvd::WaitWindowTest)
#include "wait_window_qtest.moc"
