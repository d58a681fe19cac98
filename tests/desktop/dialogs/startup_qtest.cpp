// The start of the program on the library's simulated installation (the
// binding's scenario: a serial adapter on COM1, a USB adapter with a reader).
#include "desktop/core/mt_communication.h"
#include "desktop/core/session_start.h"
#include "desktop/core/start_failure.h"
#include "desktop/core/start_options.h"
#include "desktop/dialogs/main_window.h"
#include "desktop/dialogs/program_start.h"
#include "desktop/dialogs/single_instance.h"
#include "tests/desktop/dialogs/message_answer.h"
#include "tests/desktop/workbook_fixture.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <QUuid>
#include <QtTest>

namespace qvd {

class StartupTest : public QObject {
    Q_OBJECT

private:
    CzechWorkbook workbook_;

    static QString uniqueName() { return "qvd-test-" + QUuid::createUuid().toString(QUuid::Id128); }

    // The commands a session gates, and some it does not.
    static QMap<QString, bool> commandStates(const TfMainDW& window) {
        QMap<QString, bool> states;
        for (const char* name : {"markTime", "atBbChipSetup", "atbbChipDownload", "atbbExit", "amiExit", "amiAdapter",
                                 "amiEmailSettings", "amiDownloaderNumber", "amiApplicationUpdate"})
            states[name] = window.findChild<QAction*>(name)->isEnabled();
        states["amiChip"] = window.findChild<QMenu*>("amiChip")->menuAction()->isEnabled();
        return states;
    }

private slots:
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("ZORVIK_SIMULATOR"), "ctest names the binding's scenario");
        QVERIFY2(workbook_.write({{"simulated", "simulace"}}), qPrintable(workbook_.error));
    }

    // With the adapter the session is ready and every chip command is
    // usable; on a port with no adapter the warning names the library's
    // status and the chip commands stay disabled, the settings commands not.
    // The application update is never offered yet.
    void theSessionGatesTheChipCommands_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("ready");
        QTest::newRow("adapter") << "COM1" << true;
        QTest::newRow("no adapter") << "COM7" << false;
    }
    void theSessionGatesTheChipCommands() {
        QFETCH(QString, port);
        QFETCH(bool, ready);
        MTCommunication communication;
        communication.Downloader().Setup(ZV_MODEL_KWA, port);
        MessageAnswer answers;
        QCOMPARE(openProgramSession(communication), ready);
        if (ready) {
            QCOMPARE(answers.texts, QStringList());
        } else {
            QCOMPARE(answers.texts.size(), 1);
            const QRegularExpression warning(
                "^0: Unable to initialize communication! \\((\\d+)\\)\nMake sure that adapter is conected and "
                "set-up\\.\n(.+)$",
                QRegularExpression::DotMatchesEverythingOption);
            const QRegularExpressionMatch match = warning.match(answers.texts.first());
            QVERIFY2(match.hasMatch(), qPrintable(answers.texts.first()));
            QVERIFY(match.captured(1).toInt() != 0);
            // Then what the library's log says of the failure.
            QCOMPARE(match.captured(2), startFailureExplanation(communication.lastFailure()).join(u'\n'));
        }

        QString code = "ENG";
        TfMainDW window(*workbook_.translation, code, {});
        window.InitPrg(ready);
        const QMap<QString, bool> expected{
            {"markTime", ready},         {"atBbChipSetup", ready},
            {"atbbChipDownload", ready}, {"amiChip", ready},
            {"atbbExit", true},          {"amiExit", true},
            {"amiAdapter", true},        {"amiEmailSettings", true},
            {"amiDownloaderNumber", true},  {"amiApplicationUpdate", false},
        };
        QCOMPARE(commandStates(window), expected);
        // The window is disabled while start-up runs and enabled after it;
        // the session's gate outlives that.
        window.setEnabled(false);
        window.setEnabled(true);
        QCOMPARE(commandStates(window), expected);
        QVERIFY(window.tmTime()->isActive());
        QCOMPARE(window.tmTime()->interval(), 1000);
        if (ready) QCOMPARE(int(communication.CloseCommunication()), 0);
    }

    // A second start finds the first: it shows the message and asks the
    // first to come to the front, which it hears.
    void aSecondStartRaisesTheFirst() {
        const QString name = uniqueName();
        SingleInstance first(name);
        QVERIFY(!refuseSecondStart(first, false, [](const QString&) { QFAIL("the first start shows nothing"); }));
        QVERIFY(first.listening());
        QSignalSpy raised(&first, &SingleInstance::raiseRequested);

        SingleInstance second(name);
        QStringList said;
        QVERIFY(refuseSecondStart(second, false, [&](const QString& text) {
            said << text;
            QCOMPARE(raised.count(), 0);  // the message comes first
        }));
        QCOMPARE(said, QStringList{"Program can be launched only once.\rProgram QVDownload is already running."});
        QVERIFY(!second.listening());
        QTRY_COMPARE(raised.count(), 1);
    }

    // Allowed to run twice, the second start goes on quietly and leaves the
    // first one's socket alone.
    void runningTwiceAllowedStartsAgain() {
        const QString name = uniqueName();
        SingleInstance first(name);
        QVERIFY(!refuseSecondStart(first, true, {}));
        QSignalSpy raised(&first, &SingleInstance::raiseRequested);
        SingleInstance second(name);
        int messages = 0;
        QVERIFY(!refuseSecondStart(second, true, [&](const QString&) { ++messages; }));
        QCOMPARE(messages, 0);
        QVERIFY(!second.listening());
        QVERIFY(SingleInstance(name).otherRunning());
        QTest::qWait(20);
        QCOMPARE(raised.count(), 0);
    }

    // A start after the first one ended, or closed its name to start itself
    // again, takes the name over.
    void theNameIsFreeAgainAfterTheFirstEnds() {
        const QString name = uniqueName();
        {
            SingleInstance first(name);
            QVERIFY(first.listen());
        }
        SingleInstance next(name);
        QVERIFY(!next.otherRunning());
        QVERIFY(!refuseSecondStart(next, false, [](const QString&) { QFAIL("nothing runs"); }));
        QVERIFY(next.listening());

        next.close();
        QVERIFY(!next.listening());
        SingleInstance restarted(name);
        QVERIFY(!refuseSecondStart(restarted, false, [](const QString&) { QFAIL("the first one closed"); }));
        QVERIFY(restarted.listening());
    }

    // --simulator picks the installation and shows in the caption.
    void theSimulatorOption_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("simulator");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("valid");
        QTest::newRow("none") << QStringList{"qvdownload"} << ""
                              << "QVDownload XIII" << true;
        QTest::newRow("demo") << QStringList{"qvdownload", "--simulator", "demo"} << "demo"
                              << "QVDownload XIII \u2014 simulated (demo)" << true;
        QTest::newRow("file") << QStringList{"qvdownload", "--simulator=/tmp/night.json"} << "/tmp/night.json"
                              << "QVDownload XIII \u2014 simulated (night.json)" << true;
        QTest::newRow("no value") << QStringList{"qvdownload", "--simulator"} << ""
                                  << "QVDownload XIII" << false;
        QTest::newRow("unknown") << QStringList{"qvdownload", "--fast"} << ""
                                 << "QVDownload XIII" << false;
    }
    void theSimulatorOption() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, simulator);
        QFETCH(QString, title);
        QFETCH(bool, valid);
        const StartOptions options = parseStartOptions(arguments);
        QCOMPARE(options.simulator, simulator);
        QCOMPARE(options.error.isEmpty(), valid);
        QCOMPARE(programTitle(options.simulator), title);
    }

    void theSimulatedCaptionIsTranslated() {
        setGlobalTranslation(workbook_.translation.get());
        QCOMPARE(programTitle("demo-g3"), QString("QVDownload XIII \u2014 simulace (demo-g3)"));
        setGlobalTranslation(nullptr);
    }

    // The choice reaches the environment the library reads.
    void theSimulatorChoiceIsPutInTheEnvironment() {
        const QByteArray before = qgetenv("ZORVIK_SIMULATOR");
        applySimulator(parseStartOptions({"qvdownload"}));
        QCOMPARE(qgetenv("ZORVIK_SIMULATOR"), before);
        applySimulator(parseStartOptions({"qvdownload", "--simulator", "demo-g3"}));
        QCOMPARE(qgetenv("ZORVIK_SIMULATOR"), QByteArray("demo-g3"));
        qputenv("ZORVIK_SIMULATOR", before);
    }
};

}  // namespace qvd

QTEST_MAIN(qvd::StartupTest)
#include "startup_qtest.moc"
