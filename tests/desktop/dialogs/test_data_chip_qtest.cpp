// The "Check data chip" dialog with the program's read-chip prompt and wait
// window, on the simulated installation beside this test: a sound DS1996 on
// the serial adapter and a DS1996 with a stuck bit on the USB adapter.
#include "desktop/dialogs/test_data_chip.h"

#include "desktop/core/chip_touch.h"
#include "desktop/core/mt_communication.h"
#include "desktop/dialogs/message_dlg.h"
#include "desktop/dialogs/read_chip_prompt.h"
#include "desktop/dialogs/wait_window.h"
#include "tests/desktop/dialogs/message_answer.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace qvd {
namespace {

const QString kFailed = QStringLiteral(
    "1: Chip check was not successfull.\nThis chip is not secure for data transfer.\nIf you use this chip, you can "
    "lose data.");
const QString kPassed = QStringLiteral("2: Chip check was successfully finished.");

}  // namespace

class TestDataChipTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("ZORVIK_SIMULATOR"), "ctest names the simulated installation");
        setProgramMessageBox(&messageBox_);
        setProgramWaitWindow(&wait_);
        setProgramReadChipPrompt(&prompt_);
        communication_.SetDataShow(&WaitProgress);
    }
    void cleanupTestCase() {
        setProgramReadChipPrompt(nullptr);
        setProgramWaitWindow(nullptr);
        setProgramMessageBox(nullptr);
    }
    void cleanup() { communication_.CloseCommunication(); }

    void isASmallDialogWithTwoButtons() {
        TfTestDataChipEx dialog(communication_.Chip(), wait_);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Check data chip"));
        QCOMPARE(dialog.size(), QSize(TfTestDataChipEx::kClientWidth, TfTestDataChipEx::kClientHeight));
        const auto* test = dialog.findChild<QPushButton*>(QStringLiteral("hbTest"));
        QCOMPARE(test->text(), QStringLiteral("Test"));
        QCOMPARE(test->size(), QSize(TfTestDataChipEx::kTestButtonWidth, TfTestDataChipEx::kTestButtonHeight));
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("hbOK"))->text(), QStringLiteral("OK"));
    }

    // "Test" asks for the chip, runs the test under the wait window and
    // tells the outcome; the dialog closes whatever it was. The test writes
    // the whole chip, so a stuck bit ends it before the bar is full.
    void testsTheChipOnTheAdapter_data() {
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("ranThrough");
        QTest::newRow("sound chip") << int(ZV_MODEL_KWA) << kPassed << true;
        QTest::newRow("stuck bit") << int(ZV_MODEL_KWD) << kFailed << false;
    }
    void testsTheChipOnTheAdapter() {
        QFETCH(int, model);
        QFETCH(QString, message);
        QFETCH(bool, ranThrough);
        communication_.Downloader().Setup(model, QStringLiteral("COM1"));
        QCOMPARE(communication_.StartCommunication(), std::uint8_t(ZV_OK));
        TfTestDataChipEx dialog(communication_.Chip(), wait_);
        dialog.show();
        MessageAnswer answers;
        dialog.findChild<QPushButton*>(QStringLiteral("hbTest"))->click();

        QCOMPARE(answers.texts, QStringList{message});
        QCOMPARE(wait_.findChild<QLabel*>(QStringLiteral("lCaption"))->text(), QStringLiteral("Check data chip"));
        QVERIFY(wait_.isHidden());
        const QProgressBar* bar = wait_.findChild<QProgressBar*>(QStringLiteral("pbWait"));
        QCOMPARE(bar->maximum(), 100);
        QVERIFY2(bar->value() > 0, "the chip was written");
        QCOMPARE(bar->value() == 100, ranThrough);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // ESC at the prompt ends the command: no test, no message, and the
    // dialog closes.
    void escAtThePromptTestsNothing() {
        // No 1-Wire driver adapter: every touch fails, the prompt waits.
        communication_.Downloader().Setup(ZV_MODEL_KWC, QStringLiteral("COM2"));
        TfTestDataChipEx dialog(communication_.Chip(), wait_);
        dialog.show();
        wait_.Show(QStringLiteral("before"), 100, QString(), 100);
        wait_.hide();
        QTimer escape;
        escape.setInterval(1);
        connect(&escape, &QTimer::timeout, this, [this] {
            if (prompt_.isVisible()) QTest::keyClick(&prompt_, Qt::Key_Escape);
        });
        escape.start();
        MessageAnswer answers;
        dialog.findChild<QPushButton*>(QStringLiteral("hbTest"))->click();

        QCOMPARE(prompt_.mres, TfReadChipEx::kGivenUp);
        QCOMPARE(answers.texts, QStringList());
        QCOMPARE(wait_.findChild<QLabel*>(QStringLiteral("lCaption"))->text(), QStringLiteral("before"));
        QVERIFY(!dialog.isVisible());
    }

private:
    MTCommunication communication_;
    TfMB messageBox_;
    TfWait wait_;
    LibraryChipTouch chips_{communication_};
    TfReadChipEx prompt_{chips_};
};

}  // namespace qvd

QTEST_MAIN(qvd::TestDataChipTest)
#include "test_data_chip_qtest.moc"
