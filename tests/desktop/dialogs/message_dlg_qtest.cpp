/*
 * Checks the message box TfMB: which picture each kind shows, how text and buttons are sized and
 * laid out, where text wraps, which buttons are made and in what order, which one gets the focus,
 * their captions, the results they return and what Escape or the close box returns. Most cases
 * call prepare(), which sets the box up without showing it, so its geometry can be read straight
 * away. The others go through run() or MyMessageDlg, where a zero-delay timer acts as the user
 * once the modal loop is running. The Czech workbook written at start is used only while the
 * captions are made.
 */
#include "desktop/dialogs/message_dlg.h"

#include "tests/desktop/workbook_fixture.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace qvd {

using enum MessageButton;

class MessageDlgTest : public QObject {
    Q_OBJECT

private:
    // Lists the button texts in the order buttons() holds them, so whole orders can be compared at
    // once.
    static QStringList captions(const TfMB& box) {
        QStringList list;
        for (const QPushButton* button : box.buttons()) list << button->text();
        return list;
    }

    // Returns the first button with this text, or null if there is none; callers use the result
    // directly, so the caption must be one the box has.
    static QPushButton* button(const TfMB& box, const QString& caption) {
        for (QPushButton* button : box.buttons())
            if (button->text() == caption) return button;
        return nullptr;
    }

    // Shows the box modally and, once it runs, does what a user does.
    static quint16 run(TfMB& box, MessageButtons set, const std::function<void()>& user,
                       QList<QPointer<QPushButton>>* made = nullptr) {
        // A zero-delay single shot fires only once execute() is running its event loop, so the
        // user's actions reach a box that is shown. Capturing by reference is sound because
        // execute() blocks until the box closes. The buttons are collected before the user acts,
        // so the caller can later see whether they were destroyed.
        QTimer::singleShot(0, &box, [&] {
            if (made)
                for (QPushButton* b : box.buttons()) made->append(b);
            user();
        });
        // The default button is always Yes and the help context 0; the value returned is the
        // result code of whatever closed the box.
        return box.execute("Delete the data?", "Question", MessageKind::Confirmation, set, Yes, 0);
    }

    // The wrap width is the pixel advance of this line in the message label's font.
    static QString hyphenLine() { return QString(153, u'-'); }

    CzechWorkbook workbook_;

private slots:
    // Only Yes, No and Cancel get Czech texts; OK has no entry, so it keeps its built-in caption.
    void initTestCase() {
        QVERIFY2(workbook_.write({{"Yes", "Ano"}, {"No", "Ne"}, {"Cancel", "Storno"}}), qPrintable(workbook_.error));
    }

    // Kinds 0 to 3 each have a picture; kind 4 has none, so the picture label's pixmap stays null.
    void showsThePictureOfItsKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("pictured");
        QTest::newRow("warning") << 0 << true;
        QTest::newRow("error") << 1 << true;
        QTest::newRow("information") << 2 << true;
        QTest::newRow("confirmation") << 3 << true;
        QTest::newRow("custom") << 4 << false;
    }
    void showsThePictureOfItsKind() {
        QFETCH(int, kind);
        QFETCH(bool, pictured);
        TfMB box;
        box.prepare("Text", "", MessageKind(kind), buttonSet({OK}), OK, 0);
        const QPixmap shown = box.findChild<QLabel*>("imBMP")->pixmap();
        QCOMPARE(!shown.isNull(), pictured);
        // A pictured kind shows the pixmap at its own index in ilBMP.
        if (pictured) QCOMPARE(shown.toImage(), box.ilBMP().at(kind).toImage());
    }

    // MessageAnswer tells kinds apart by comparing the shown image with ilBMP, which works only
    // while the four pictures differ.
    void theFourPicturesAreDistinct34By34() {
        TfMB box;
        const QList<QPixmap>& pictures = box.ilBMP();
        QCOMPARE(pictures.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(pictures[i].size(), QSize(34, 34));
            // Comparing each picture only with the earlier ones checks every pair once.
            for (int j = 0; j < i; ++j) QVERIFY(pictures[i].toImage() != pictures[j].toImage());
        }
    }

    void aOneLineMessageIsThirtyFourHighWithItsButtonsCentred_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("buttons");
        // The box is as wide as the text needs...
        QTest::newRow("wide text") << QString("Make sure that adapter is conected and set-up, then try again.")
                                   << int(buttonSet({OK}));
        // ...or as the buttons need.
        QTest::newRow("wide buttons") << QString("Sure?") << int(buttonSet({Yes, No, Cancel}));
    }
    void aOneLineMessageIsThirtyFourHighWithItsButtonsCentred() {
        QFETCH(QString, text);
        QFETCH(int, buttons);
        TfMB box;
        box.prepare(text, "", MessageKind::Warning, MessageButtons(buttons), OK, 0);
        const int textWidth = box.findChild<QLabel*>("lMsg")->fontMetrics().horizontalAdvance(text);
        // The text width follows the label font's advance, allowing one pixel for rounding.
        QVERIFY(qAbs(box.textSize().width() - textWidth) <= 1);
        QCOMPARE(box.textSize().height(), 34);
        // A single line is 34 high, the height of a picture; the box adds 20 to that and the
        // 33-pixel button panel.
        QCOMPARE(box.height(), 34 + 20 + 33);

        // Each button takes 97 plus 5 pixels. For three buttons: 10 + 3 × 102 + 5 = 321, so the
        // box is at least 331 wide, and "Sure?" is too short to need more.
        const int total = 10 + int(box.buttons().size()) * (97 + 5) + 5;
        QCOMPARE(box.width(), qMax(34 + box.textSize().width() + 50, total + 10));
        const int left = box.buttons().front()->x();
        const int right = box.width() - (box.buttons().back()->x() + 97);
        // Equal space on both sides of the row, within a pixel, means the buttons are centred
        // whichever width won.
        QVERIFY2(qAbs(left - right) <= 1, qPrintable(QString("%1 left, %2 right").arg(left).arg(right)));

        const QRect screen = box.screen()->geometry();
        // The box is placed at the centre of its screen's geometry.
        QCOMPARE(box.pos(), QPoint((screen.width() - box.width()) / 2, (screen.height() - box.height()) / 2));
    }

    void wrapsAtTheWidthOfTheHyphenLine() {
        TfMB box;
        const QFontMetrics metrics = box.findChild<QLabel*>("lMsg")->fontMetrics();
        const int wrapWidth = metrics.horizontalAdvance(hyphenLine());

        box.prepare(QString("Attach chip to the adapter. ").repeated(30), "", MessageKind::Error, buttonSet({OK}), OK,
                    0);
        // Thirty sentences cannot fit one line, so the text wraps: no wider than the hyphen line,
        // yet above three quarters of it, which shows the lines are filled, and taller than two
        // lines.
        QVERIFY(box.textSize().width() <= wrapWidth);
        QVERIFY(box.textSize().width() > wrapWidth * 3 / 4);
        QVERIFY(box.textSize().height() > 2 * metrics.height());
        // The wrapped label still starts at (57, 8).
        QCOMPARE(box.findChild<QLabel*>("lMsg")->geometry().topLeft(), QPoint(57, 8));

        // A single word wider than the wrap width widens the text.
        box.prepare(QString(200, u'x'), "", MessageKind::Error, buttonSet({OK}), OK, 0);
        // A word with no break point cannot wrap, so it sets the width alone and stays one line,
        // 34 high.
        QCOMPARE(box.textSize().width(), metrics.horizontalAdvance(QString(200, u'x')));
        QCOMPARE(box.textSize().height(), 34);
    }

    // A lone CR and CR LF each give exactly one break; the text is then as wide as its longer
    // line.
    void aCarriageReturnBreaksTheLine_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("CR") << QString("Unable to initialize communication! (141)\rMake sure that adapter is set-up.");
        QTest::newRow("CR LF") << QString(
            "Unable to initialize communication! (141)\r\nMake sure that adapter is set-up.");
    }
    void aCarriageReturnBreaksTheLine() {
        QFETCH(QString, text);
        TfMB box;
        box.prepare(text, "", MessageKind::Warning, buttonSet({OK}), OK, 0);
        const QFontMetrics metrics = box.findChild<QLabel*>("lMsg")->fontMetrics();
        const int longer = qMax(metrics.horizontalAdvance("Unable to initialize communication! (141)"),
                                metrics.horizontalAdvance("Make sure that adapter is set-up."));
        QVERIFY(qAbs(box.textSize().width() - longer) <= 1);
        QVERIFY(box.findChild<QLabel*>("lMsg")->height() > metrics.height());  // two lines
    }

    // Whatever order the set is written in, buttons come in the fixed order OK, Yes, No, Abort,
    // Retry, Ignore, All, Cancel. The default gets the focus; a default that is not shown leaves
    // it on the first button, and with no button nothing has it.
    void makesTheButtonsInItsOrderAndFocusesTheDefault_data() {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("focused");
        QTest::newRow("OK, Cancel") << int(buttonSet({Cancel, OK})) << int(Cancel) << QStringList{"OK", "Cancel"}
                                    << "Cancel";
        QTest::newRow("Yes, No, Cancel") << int(buttonSet({Cancel, No, Yes})) << int(Yes)
                                         << QStringList{"Yes", "No", "Cancel"} << "Yes";
        // 0xff sets all eight low bits, one per button.
        QTest::newRow("all eight") << 0xff << int(All)
                                   << QStringList{"OK", "Yes", "No", "Abort", "Retry", "Ignore", "All", "Cancel"}
                                   << "All";
        QTest::newRow("default not shown")
            << int(buttonSet({Retry, Ignore})) << int(OK) << QStringList{"Retry", "Ignore"} << "Retry";
        // Only the low eight bits pick buttons, so 0xff00 on its own makes none.
        QTest::newRow("bits above 7 ignored")
            << 0xff00 + int(buttonSet({Abort})) << int(Abort) << QStringList{"Abort"} << "Abort";
        QTest::newRow("no button") << 0xff00 << int(OK) << QStringList{} << "";
    }
    void makesTheButtonsInItsOrderAndFocusesTheDefault() {
        QFETCH(int, set);
        QFETCH(int, defaultButton);
        QFETCH(QStringList, order);
        QFETCH(QString, focused);
        TfMB box;
        box.prepare("Text", "", MessageKind::Confirmation, MessageButtons(set), MessageButton(defaultButton), 0);
        QCOMPARE(captions(box), order);
        auto* focus = qobject_cast<QPushButton*>(box.focusWidget());
        QCOMPARE(focus ? focus->text() : QString(), focused);

        const QWidget* panel = box.findChild<QWidget*>("pnButtons");
        QCOMPARE(panel->height(), 33);
        // bottom() is y + height − 1, so this puts the panel flush with the box's lower edge.
        QCOMPARE(panel->geometry().bottom(), box.height() - 1);
        for (int i = 0; i < box.buttons().size(); ++i) {
            const QPushButton* b = box.buttons()[i];
            QCOMPARE(b->parentWidget(), panel);
            QVERIFY(b->isFlat());
            QCOMPARE(b->width(), 97);
            QCOMPARE(b->y(), 0);
            // Buttons sit 97 wide with a 5-pixel gap, so each starts 102 after the one before.
            if (i > 0) QCOMPARE(b->x() - box.buttons()[i - 1]->x(), 102);
        }
    }

    void captionsAreTheTranslatedBuiltInTexts() {
        // The translation is taken when prepare() makes the buttons; clearing it afterwards leaves
        // their captions as made.
        setGlobalTranslation(workbook_.translation.get());
        TfMB box;
        box.prepare("Text", "", MessageKind::Confirmation, buttonSet({Yes, No, OK}), Yes, 0);
        setGlobalTranslation(nullptr);
        QCOMPARE(captions(box), (QStringList{"OK", "Ano", "Ne"}));
    }

    void theWindowCaptionIsTheApplicationTitleWhenEmpty() {
        TfMB box;
        // An empty caption gives the application's title, and the help context is kept as passed.
        box.prepare("Text", "", MessageKind::Information, buttonSet({OK}), OK, 7);
        QCOMPARE(box.windowTitle(), QString("QVDownload XIII"));
        QCOMPARE(box.helpContext(), 7);
        box.prepare("Text", "Email settings", MessageKind::Information, buttonSet({OK}), OK, 0);
        QCOMPARE(box.windowTitle(), QString("Email settings"));
    }

    // Each button returns its own fixed code; All is 12, not the next number after No.
    void aButtonReturnsItsResultAndTheButtonsAreDestroyed_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << "OK" << 1;
        QTest::newRow("Cancel") << "Cancel" << 2;
        QTest::newRow("Abort") << "Abort" << 3;
        QTest::newRow("Retry") << "Retry" << 4;
        QTest::newRow("Ignore") << "Ignore" << 5;
        QTest::newRow("Yes") << "Yes" << 6;
        QTest::newRow("No") << "No" << 7;
        QTest::newRow("All") << "All" << 12;
    }
    void aButtonReturnsItsResultAndTheButtonsAreDestroyed() {
        QFETCH(QString, caption);
        QFETCH(int, result);
        TfMB box;
        QList<QPointer<QPushButton>> made;
        const quint16 pressed = run(
            box, 0xffff, [&] { QTest::mouseClick(button(box, caption), Qt::LeftButton); }, &made);
        QCOMPARE(int(pressed), result);
        QCOMPARE(made.size(), 8);
        // Every QPointer having gone null proves each of the eight buttons was deleted once the
        // box closed, not only dropped from buttons().
        for (const QPointer<QPushButton>& b : made) QVERIFY(b.isNull());
        QVERIFY(box.buttons().isEmpty());
        QVERIFY(!box.isVisible());
    }

    // Escape returns 2, the Cancel code, even with no Cancel button or no button at all; the close
    // box returns the same.
    void escapeOrTheCloseBoxGivesCancel_data() {
        QTest::addColumn<int>("set");
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("ESC, only OK") << int(buttonSet({OK})) << false;
        QTest::newRow("ESC, Yes and No") << int(buttonSet({Yes, No})) << false;
        QTest::newRow("ESC, no button") << 0xff00 << false;
        QTest::newRow("close box, Yes and No") << int(buttonSet({Yes, No})) << true;
    }
    void escapeOrTheCloseBoxGivesCancel() {
        QFETCH(int, set);
        QFETCH(bool, closeBox);
        TfMB box;
        const quint16 result = run(box, MessageButtons(set), [&] {
            // void(...) lets the lambda end here while still closing the box.
            if (closeBox) return void(box.close());
            // The key goes to the focused button, or to the box without one.
            QWidget* target = box.focusWidget() ? box.focusWidget() : &box;
            QTest::keyClick(target, Qt::Key_Escape);
        });
        QCOMPARE(int(result), 2);
    }

    void theShortFormShowsOneOKButtonInTheProgramsBox() {
        TfMB box;
        // MyMessageDlg shows its message in the registered box; it is registered only for this one
        // call, while the box is alive.
        setProgramMessageBox(&box);
        QStringList shown;
        QString focused;
        QTimer::singleShot(0, &box, [&] {
            shown = captions(box);
            focused = box.focusWidget() ? qobject_cast<QPushButton*>(box.focusWidget())->text() : QString();
            // Return on the focused OK closes the box, and MyMessageDlg returns 1, the OK code.
            QTest::keyClick(box.focusWidget(), Qt::Key_Return);
        });
        const quint16 result = MyMessageDlg("Unable to initialize communication!", "", MessageKind::Warning);
        setProgramMessageBox(nullptr);
        QCOMPARE(shown, QStringList{"OK"});
        QCOMPARE(focused, QString("OK"));
        QCOMPARE(int(result), 1);
    }
};

}  // namespace qvd

// QTEST_MAIN creates the application and runs each private slot in turn; the .moc include is
// needed because this Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(qvd::MessageDlgTest)
#include "message_dlg_qtest.moc"
