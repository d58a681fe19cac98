/*
 * Checks how MTColorize paints a form with a two-colour theme. A GradientPanel takes the from and
 * to colours, and flat push buttons, even inside a group box, show the to colour at rest and the
 * from colour when pressed or hovered. A tool bar takes the styler's style sheet, a group box is
 * filled with the from colour, and plain buttons and labels keep their look. The other cases cover
 * the panel's own top-to-bottom gradient, the lookup of numbered colour schemes with its fallback,
 * and the message box picking up the program-wide theme.
 */
#include "desktop/dialogs/colorize.h"

#include "desktop/dialogs/gradient_panel.h"
#include "desktop/dialogs/message_dlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QtTest>

namespace qvd {

class ColorizeTest : public QObject {
    Q_OBJECT

private:
    const QColor from_{0x20, 0x80, 0x20};
    const QColor to_{0xc0, 0x40, 0x40};
    const ToolBarStyle styler_{Qt::white, Qt::gray, Qt::black, Qt::yellow, Qt::red};

    // The button's face beside its caption.
    static QColor face(QWidget* widget) {
        // Samples four pixels in from the left edge at half height, a point left of any caption,
        // so the text does not change the colour read.
        const QImage image = widget->grab().toImage();
        return image.pixelColor(4, image.height() / 2);
    }

    static QPushButton* flatButton(QWidget* parent) {
        auto* button = new QPushButton(parent);
        button->setFlat(true);
        // Sized so that the sampled point at x 4 and half height falls on the face.
        button->resize(60, 24);
        return button;
    }

private slots:
    void eachRoleGetsItsColoursDownToNestedChildren() {
        QWidget form;
        form.resize(300, 200);
        auto* panel = new GradientPanel(&form);
        panel->setGeometry(0, 0, 300, 160);
        auto* flat = flatButton(panel);
        flat->move(10, 10);
        auto* plain = new QPushButton("Test", panel);
        plain->move(10, 50);
        auto* group = new QGroupBox("Adapter", panel);
        group->setGeometry(120, 10, 150, 120);
        new QRadioButton("USB", group);
        auto* nested = flatButton(group);
        nested->move(10, 60);
        auto* toolBar = new QToolBar(&form);
        toolBar->setGeometry(0, 170, 300, 30);
        auto* label = new QLabel("Port", panel);
        label->move(10, 100);
        const QPalette labelPalette = label->palette();

        // Colorize runs once over a tree already built, so every child it must reach, including
        // the button inside the group box, exists before the call.
        MTColorize(from_, to_, styler_).Colorize(&form);
        form.show();
        // The form must be active for the mouse move below to give each button its hover state.
        QVERIFY(QTest::qWaitForWindowActive(&form));

        QCOMPARE(panel->startColor(), from_);
        QCOMPARE(panel->endColor(), to_);
        // Each flat button is checked in three states: at rest it shows the to colour, pressed and
        // hovered the from colour.
        for (QPushButton* button : {flat, nested}) {
            QCOMPARE(face(button), to_);
            button->setDown(true);
            QCOMPARE(face(button), from_);
            button->setDown(false);
            QTest::mouseMove(button);
            QVERIFY(button->underMouse());
            QCOMPARE(face(button), from_);
        }
        QCOMPARE(toolBar->styleSheet(), styler_.styleSheet());
        QCOMPARE(group->palette().color(QPalette::Window), from_);
        QVERIFY(group->autoFillBackground());
        // Other components are left as they are.
        QVERIFY(plain->styleSheet().isEmpty());
        QVERIFY(label->styleSheet().isEmpty());
        QVERIFY(!label->autoFillBackground());
        QCOMPARE(label->palette(), labelPalette);
    }

    void theGradientPanelPaintsFromTopToBottom() {
        GradientPanel panel;
        panel.resize(40, 200);
        panel.setStartColor(from_);
        panel.setEndColor(to_);
        const QImage image = panel.grab().toImage();
        QCOMPARE(image.pixelColor(20, 0), from_);
        // Only the colour value of the bottom row is compared, leaving its alpha out.
        QCOMPARE(image.pixelColor(20, 199).rgb(), to_.rgb());
        const QColor middle = image.pixelColor(20, 100);
        QVERIFY(middle != from_ && middle != to_);
    }

    void aSchemeGivesItsColoursAndTheFirstOfficeStyle() {
        const auto schemes = colorSchemes();
        QVERIFY(schemes.size() > 1);
        for (int i = 0; i < int(schemes.size()); ++i) {
            const MTColorize theme = colorizeForScheme(i);
            QCOMPARE(theme.FromColor(), schemes[i].from);
            QCOMPARE(theme.ToColor(), schemes[i].to);
            QVERIFY(theme.ToolBarStyler() == officeStyles().front());
        }
        // An index before the first scheme or past the last falls back to the first scheme.
        for (const int outside : {-1, int(schemes.size())})
            QCOMPARE(colorizeForScheme(outside).FromColor(), schemes.front().from);
    }

    void theMessageBoxIsColouredWithTheProgramsTheme() {
        // The global theme is set before the box is built and prepared, and the box's panel and
        // button colours follow scheme 1.
        createGlobalColorize(1);
        TfMB box;
        box.prepare("Text", "", MessageKind::Information, buttonSet({MessageButton::OK}), MessageButton::OK, 0);
        const auto* panel = box.findChild<GradientPanel*>();
        QCOMPARE(panel->startColor(), colorSchemes()[1].from);
        QCOMPARE(panel->endColor(), colorSchemes()[1].to);
        QCOMPARE(face(box.buttons().front()), colorSchemes()[1].to);
    }
};

}  // namespace qvd

QTEST_MAIN(qvd::ColorizeTest)
#include "colorize_qtest.moc"
