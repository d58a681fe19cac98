// The message box's flat buttons show which one has the focus (where Enter
// and Space go), in the colour theme the program gives every form.
#include "desktop/dialogs/colorize.h"
#include "desktop/dialogs/message_dlg.h"

#include <QPushButton>
#include <QtTest>

namespace qvd {

using enum MessageButton;

class MessageDlgFocusTest : public QObject {
    Q_OBJECT

private:
    static QPushButton* button(const TfMB& box, const QString& caption) {
        for (QPushButton* b : box.buttons())
            if (b->text() == caption) return b;
        return nullptr;
    }

    // The button as it is drawn now.
    static QImage drawn(QPushButton* b) { return b->grab().toImage(); }

private slots:
    void initTestCase() { createGlobalColorize(0); }

    // Each button looks different with the focus than without it, also when
    // the focus was given by the program rather than by the keyboard.
    void theFocusedButtonIsFramed_data() {
        QTest::addColumn<int>("scheme");
        QTest::newRow("blue") << 0;
        QTest::newRow("sand") << 3;
    }
    void theFocusedButtonIsFramed() {
        QFETCH(int, scheme);
        createGlobalColorize(scheme);
        TfMB box;
        box.prepare("Delete the data?", "Question", MessageKind::Confirmation, buttonSet({Yes, No, Cancel}), No, 0);
        box.show();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        QPushButton* yes = button(box, "Yes");
        QPushButton* no = button(box, "No");
        QTRY_VERIFY(no->hasFocus());
        const QImage noFocused = drawn(no);
        const QImage yesPlain = drawn(yes);

        yes->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(yes->hasFocus());
        QVERIFY2(drawn(no) != noFocused, "No looks the same without the focus");
        QVERIFY2(drawn(yes) != yesPlain, "Yes looks the same with the focus");
        // Space presses the framed button.
        QTest::keyClick(yes, Qt::Key_Space);
        QCOMPARE(box.result(), int(kModalYes));
        box.clearButtons();
    }
};

}  // namespace qvd

QTEST_MAIN(qvd::MessageDlgFocusTest)
#include "message_dlg_focus_qtest.moc"
