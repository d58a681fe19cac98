// Data › Rounds: the rounds window opened from the main window with the last
// chip download, on the simulated installation of binding_scenario.json (a
// DS1996 transfer chip on the serial adapter), and the picture it draws.
// The cases run in order: the first before any download.
#include "desktop/core/mt_communication.h"
#include "desktop/core/rounds_picture.h"
#include "desktop/core/settings.h"
#include "desktop/dialogs/main_window.h"
#include "desktop/dialogs/message_dlg.h"
#include "desktop/dialogs/program_download_ui.h"
#include "desktop/dialogs/program_start.h"
#include "desktop/dialogs/rounds_window.h"
#include "desktop/dialogs/wait_window.h"
#include "tests/desktop/dialogs/message_answer.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace qvd {

class RoundsWindowTest : public QObject {
    Q_OBJECT

private slots:
    // One program for all the cases: the simulated chip is cleared by its
    // download, which the first case that needs it makes.
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("ZORVIK_SIMULATOR"), "ctest names the simulated installation");
        QVERIFY(folder_.isValid());
        communication_ = std::make_unique<MTCommunication>();
        communication_->Downloader().Setup(ZV_MODEL_KWA, QStringLiteral("COM1"));
        language_ = QStringLiteral("ENG");
        // No workbook in the folder: every text stays English.
        translation_ = std::make_unique<MTTranslate>(folder_.filePath(QStringLiteral("Quorvan.translate.xls")), language_);
        window_ = std::make_unique<TfMainDW>(*translation_, language_, TfMainDW::Hooks{});
        messageBox_ = std::make_unique<TfMB>();
        setProgramMessageBox(messageBox_.get());
        communication_->SetDataShow(&WaitProgress);
        QVERIFY(openProgramSession(*communication_));
        waitWindow_ = std::make_unique<TfWait>();
        chipDownload_ = std::make_unique<ProgramChipDownload>(*window_, *waitWindow_, *communication_, settings_,
                                                              folder_.path() + u'/');
        rounds_ = std::make_unique<ProgramRounds>(*window_, *chipDownload_, *communication_);
        window_->show();
        window_->InitPrg(true);
    }

    void cleanupTestCase() {
        rounds_.reset();
        chipDownload_.reset();
        waitWindow_.reset();
        setProgramMessageBox(nullptr);
        messageBox_.reset();
        window_.reset();
        communication_->CloseCommunication();
        communication_.reset();
    }

    // Before any download the window opens on an empty picture that says so.
    void opensEmptyBeforeAnyDownload() {
        TfRounds& rounds = openRounds();
        QVERIFY(rounds.model().empty());
        QVERIFY(rounds.findChild<QLabel*>(QStringLiteral("lbSource"))->text().contains(QStringLiteral(".qvd")));
        QVERIFY(!paintedIsBlank(rounds.canvas()->grab().toImage()));
    }

    void showsTheLastDownloadWithAMarkPerEvent() {
        const QList<rEvent>& events = download();
        TfRounds& rounds = openRounds();
        QCOMPARE(rounds.windowTitle(), QStringLiteral("Rounds"));
        QCOMPARE(rounds.findChild<QLabel*>(QStringLiteral("lbSource"))->text(), QStringLiteral("Last download"));
        const auto touches = std::count_if(events.begin(), events.end(),
                                           [](const rEvent& e) { return e.EventType == 0; });
        const RoundsModel& model = rounds.model();
        QVERIFY(touches > 0);
        QCOMPARE(std::count_if(model.marks.begin(), model.marks.end(),
                               [](const RoundsMark& m) { return m.kind != RoundsMarkKind::Special; }),
                 touches);
        QVERIFY(model.hasReaderRow);  // the reader's header
        // Each row is named by the identifier as the event list writes it.
        QVERIFY(model.rows.size() > 2);
        QCOMPARE(model.rows[1].size(), 18);
        QCOMPARE(model.rows[1][2], QChar(u'-'));
        QCOMPARE(model.rows[1][15], QChar(u'*'));
    }

    void namesEachMarkInItsTooltip() {
        download();
        TfRounds& rounds = openRounds();
        const RoundsModel& model = rounds.model();
        const auto touch = std::find_if(model.marks.begin(), model.marks.end(),
                                        [](const RoundsMark& m) { return m.kind == RoundsMarkKind::Touch; });
        QVERIFY(touch != model.marks.end());
        const RoundsPicture picture(model, rounds.hourWidth());
        const int index = int(touch - model.marks.begin());
        QCOMPARE(picture.markAt(QPointF(picture.x(touch->time) + 1, picture.y(touch->row) - 1)), index);
        QCOMPARE(picture.markAt(QPointF(picture.x(touch->time), picture.y(touch->row) + 10)), -1);
        const QString tip = picture.tip(index);
        QVERIFY2(tip.contains(touch->id), qPrintable(tip));
        QVERIFY2(tip.contains(QStringLiteral("checkpoint")), qPrintable(tip));
        QVERIFY2(tip.contains(dateTimeText(touch->time)), qPrintable(tip));
    }

    void zoomsAcrossByButtonsAndWheel() {
        download();
        TfRounds& rounds = openRounds();
        RoundsCanvas* canvas = rounds.canvas();
        const double hour = rounds.hourWidth();
        const int width = canvas->width();
        const int height = canvas->height();
        rounds.findChild<QPushButton*>(QStringLiteral("hbZoomIn"))->click();
        QVERIFY(rounds.hourWidth() > hour);
        QVERIFY(canvas->width() > width);
        QCOMPARE(canvas->height(), height);  // rows keep their height
        rounds.findChild<QPushButton*>(QStringLiteral("hbZoomOut"))->click();
        QCOMPARE(rounds.hourWidth(), hour);
        QWheelEvent out(QPointF(50, 50), canvas->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &out);
        QVERIFY(rounds.hourWidth() < hour);
        QVERIFY(canvas->width() < width);
    }

    void theIntervalChoosesTheGaps() {
        download();
        TfRounds& rounds = openRounds();
        QSpinBox* minutes = rounds.gapMinutes();
        QCOMPARE(minutes->value(), kDefaultGapMinutes);
        minutes->setValue(1);
        const auto many = rounds.model().gaps.size();
        QVERIFY(many > 0);
        QCOMPARE(rounds.model().gapMinutes, 1);
        minutes->setValue(minutes->maximum());
        QVERIFY(rounds.model().gaps.size() < many);
    }

    void savesPngAndPdfAndNamesAFileItCannotWrite() {
        download();
        TfRounds& rounds = openRounds();
        const QString png = folder_.filePath(QStringLiteral("rounds.png"));
        const QString pdf = folder_.filePath(QStringLiteral("rounds.pdf"));
        QVERIFY(rounds.savePicture(png));
        QVERIFY(rounds.savePicture(pdf));
        const QImage image(png);
        QCOMPARE(image.size(), RoundsPicture(rounds.model()).size());
        QVERIFY(!paintedIsBlank(image));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");

        MessageAnswer answers;
        const QString nowhere = folder_.filePath(QStringLiteral("no/such/folder/rounds.png"));
        QVERIFY(!rounds.savePicture(nowhere));
        QCOMPARE(answers.texts.size(), 1);
        QVERIFY2(answers.texts[0].startsWith(QStringLiteral("1: Unable to write file")), qPrintable(answers.texts[0]));
        QVERIFY2(answers.texts[0].contains(nowhere), qPrintable(answers.texts[0]));
    }

    // A raw file opened in the window draws as the download it came from.
    void opensARawFile() {
        download();
        TfRounds& rounds = openRounds();
        const RoundsModel downloaded = rounds.model();
        const QStringList raw = QDir(folder_.path()).entryList({QStringLiteral("*.qvd")});
        QCOMPARE(raw.size(), 1);
        rounds.showEvents({}, QString());
        QVERIFY(rounds.model().empty());
        QVERIFY(rounds.openFile(folder_.filePath(raw[0])));
        QCOMPARE(rounds.model().rows, downloaded.rows);
        QCOMPARE(rounds.model().marks.size(), downloaded.marks.size());

        MessageAnswer answers;
        QVERIFY(!rounds.openFile(folder_.filePath(QStringLiteral("none.qvd"))));
        QCOMPARE(answers.texts.size(), 1);
        QVERIFY2(answers.texts[0].contains(QStringLiteral("none.qvd")), qPrintable(answers.texts[0]));
    }

private:
    const QList<rEvent>& download() {
        if (chipDownload_->lastEvents.isEmpty())
            window_->findChild<QAction*>(QStringLiteral("amiChipDownloads"))->trigger();
        [&] { QVERIFY2(!chipDownload_->lastEvents.isEmpty(), "the simulated chip downloads"); }();
        return chipDownload_->lastEvents;
    }

    TfRounds& openRounds() {
        QAction* command = window_->findChild<QAction*>(QStringLiteral("amiRounds"));
        [&] {
            QVERIFY(command);
            QVERIFY(command->isEnabled());
            QCOMPARE(command->text(), QStringLiteral("Rounds"));
        }();
        command->trigger();
        TfRounds& rounds = rounds_->rounds;
        [&] { QVERIFY(QTest::qWaitForWindowExposed(&rounds)); }();
        return rounds;
    }

    static bool paintedIsBlank(const QImage& image) {
        const QImage plain = image.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                if (plain.pixel(x, y) != plain.pixel(0, 0)) return false;
        return true;
    }

    static QString dateTimeText(double days) {
        return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)
            .addMSecs(qRound64(days * 86400000.0))
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

    QTemporaryDir folder_;
    std::unique_ptr<MTCommunication> communication_;
    QString language_;
    std::unique_ptr<MTTranslate> translation_;
    std::unique_ptr<TfMainDW> window_;
    std::unique_ptr<TfMB> messageBox_;
    Settings settings_;
    std::unique_ptr<TfWait> waitWindow_;
    std::unique_ptr<ProgramChipDownload> chipDownload_;
    std::unique_ptr<ProgramRounds> rounds_;
};

}  // namespace qvd

QTEST_MAIN(qvd::RoundsWindowTest)
#include "rounds_window_qtest.moc"
