/*
 * Tests form translation with a Czech workbook. The program names each component with a prefix,
 * and that prefix sets its role. A dialog is built with one component of each role, including some
 * that must not change. It is translated once in the data function, and each row captures the
 * resulting text and tooltip as values for the test function to compare. A second test clears the
 * dialog's own name and checks that translateForm, which uses the global translation, then changes
 * nothing.
 */
#include "desktop/translation/form_translation.h"

#include "tests/desktop/workbook_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace qvd {

class FormTranslationTest : public QObject {
    Q_OBJECT

private:
    // Returns the same pointer it names, so a component can be created, named and used in one
    // expression.
    template <typename T>
    static T* named(const char* name, T* object) {
        object->setObjectName(QString::fromLatin1(name));
        return object;
    }

    // A dialog with one component of each role, named as the program names
    // its components.
    static std::unique_ptr<QDialog> form() {
        auto dialog = std::make_unique<QDialog>();
        QDialog* d = dialog.get();
        d->setObjectName("TfEmailSettings");
        d->setWindowTitle("Email settings");
        auto* edit = named("aeSMTP", new QLineEdit(d));
        // The edit gets the label as its buddy, so the edit's tooltip can take the label's
        // translated text.
        named("lbSMTP", new QLabel("SMTP server", d))->setBuddy(edit);
        named("lbPort", new QLabel("Port", d));
        auto* ok = named("hbOK", new QPushButton("OK", d));
        ok->setFlat(true);
        named("bbCancel", new QPushButton("Cancel", d));
        named("hcbSendEmail", new QCheckBox("Send email after data download", d));
        // The workbook has an entry for this text, yet the rows expect it to stay as it is and to
        // get no tooltip.
        named("hcbPlaceholder", new QCheckBox("THTMLCheckBox", d));
        auto* group = named("rgTyp", new QGroupBox("Chip type", d));
        new QRadioButton("Transfer", group);
        new QRadioButton("Time", group);
        named("tbHelp", new QToolButton(d))->setText("Exit");
        // A tool button without text must stay empty, with no tooltip.
        named("tbEmpty", new QToolButton(d));
        auto* bar = named("mmMain", new QMenuBar(d));
        QMenu* settings = named("amiSettings", bar->addMenu("Settings"));
        named("amiLanguage", settings->addAction("Language"));
        named("pmList", new QMenu(d));
        // The workbook translates "Chip", yet the rows expect the toolbar's title to keep it.
        auto* toolbar = named("tbMain", new QToolBar("Chip", d));
        named("tbaDownload", toolbar->addAction("Chip download"));
        // A panel without a name: neither it nor what it owns is translated.
        auto* panel = new QWidget(d);
        named("lbInside", new QLabel("Port", panel));
        // Parented to the dialog but left without a name, so its text must stay "Exit".
        new QAction("Exit", d);  // an action without a name
        return dialog;
    }

    template <typename T>
    static T* find(QObject* form, const char* name) {
        T* object = form->findChild<T*>(QString::fromLatin1(name));
        // qFatal ends the whole run, so a component that was renamed fails loudly instead of being
        // dereferenced as null.
        if (!object) qFatal("no component %s", name);
        return object;
    }

    CzechWorkbook workbook_;

private slots:
    void initTestCase() {
        QVERIFY2(workbook_.write({
                     {"Email settings", "Nastavení e-mailu"},
                     {"SMTP server", "Server SMTP"},
                     {"Port", "Port CZ"},
                     {"OK", "OK CZ"},
                     {"Cancel", "Zrušit"},
                     {"Send email after data download", "Odeslat e-mail"},
                     {"THTMLCheckBox", "Zaškrtávací pole"},
                     {"Chip type", "Typ čipu"},
                     {"Transfer", "Přenosový"},
                     {"Time", "Časový"},
                     {"Exit", "Konec"},
                     {"Settings", "Nastavení"},
                     {"Language", "Jazyk"},
                     {"Chip", "Čip"},
                     {"Chip download", "Stažení čipu"},
                 }),
                 qPrintable(workbook_.error));
    }

    void translatesEachRole_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<QString>("expectedToolTip");
        auto d = form();
        // The translation runs once here; every row below reads the translated dialog.
        translateComponent(*workbook_.translation, d.get());
        const auto row = [](const char* name, const QString& text, const QString& tip, const char* expectedText,
                            const char* expectedTip) {
            QTest::newRow(name) << text << tip << QString::fromUtf8(expectedText) << QString::fromUtf8(expectedTip);
        };
        QDialog* f = d.get();
        row("form", f->windowTitle(), f->toolTip(), "Nastavení e-mailu", "");
        row("label", find<QLabel>(f, "lbPort")->text(), find<QLabel>(f, "lbPort")->toolTip(), "Port CZ", "");
        // The edit's tooltip is the buddy label's translated text.
        row("edit with its label", find<QLabel>(f, "lbSMTP")->text(), find<QLineEdit>(f, "aeSMTP")->toolTip(),
            "Server SMTP", "Server SMTP");
        auto* ok = find<QPushButton>(f, "hbOK");
        // For buttons, check boxes, the group, the menus and the actions, the tooltip repeats the
        // translated text.
        row("flat button", ok->text(), ok->toolTip(), "OK CZ", "OK CZ");
        auto* cancel = find<QPushButton>(f, "bbCancel");
        row("push button", cancel->text(), cancel->toolTip(), "Zrušit", "Zrušit");
        auto* check = find<QCheckBox>(f, "hcbSendEmail");
        row("check box", check->text(), check->toolTip(), "Odeslat e-mail", "Odeslat e-mail");
        auto* placeholder = find<QCheckBox>(f, "hcbPlaceholder");
        row("check box THTMLCheckBox", placeholder->text(), placeholder->toolTip(), "THTMLCheckBox", "");
        auto* group = find<QGroupBox>(f, "rgTyp");
        const auto radios = group->findChildren<QRadioButton*>();
        row("radio group", group->title(), group->toolTip(), "Typ čipu", "Typ čipu");
        // Radio buttons get the translated text but no tooltip of their own.
        row("radio group items", radios.at(0)->text() + '|' + radios.at(1)->text(), radios.at(0)->toolTip(),
            "Přenosový|Časový", "");
        auto* tool = find<QToolButton>(f, "tbHelp");
        row("tool button", tool->text(), tool->toolTip(), "Konec", "Konec");
        row("empty tool button", find<QToolButton>(f, "tbEmpty")->text(), find<QToolButton>(f, "tbEmpty")->toolTip(),
            "", "");
        auto* settings = find<QMenu>(f, "amiSettings");
        row("submenu", settings->title(), settings->menuAction()->toolTip(), "Nastavení", "Nastavení");
        auto* language = find<QAction>(f, "amiLanguage");
        row("menu item", language->text(), language->toolTip(), "Jazyk", "Jazyk");
        row("toolbar", find<QToolBar>(f, "tbMain")->windowTitle(), "", "Chip", "");
        auto* download = find<QAction>(f, "tbaDownload");
        row("toolbar action", download->text(), download->toolTip(), "Stažení čipu", "Stažení čipu");
        row("component without a name", find<QLabel>(f, "lbInside")->text(), find<QLabel>(f, "lbInside")->toolTip(),
            "Port", "");
        // The named menu and toolbar actions belong to their menu and toolbar, so only actions the
        // dialog owns directly are searched for the one without a name.
        const auto actions = f->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
        QString unnamed;
        for (QAction* a : actions)
            if (a->objectName().isEmpty()) unnamed = a->text();
        row("action without a name", unnamed, "", "Exit", "");
    }

    void translatesEachRole() {
        QFETCH(QString, text);
        QFETCH(QString, toolTip);
        QFETCH(QString, expectedText);
        QFETCH(QString, expectedToolTip);
        QCOMPARE(text, expectedText);
        QCOMPARE(toolTip, expectedToolTip);
    }

    void anUnnamedFormIsLeftAlone() {
        auto d = form();
        // With the dialog's own name cleared, its title, its buttons and its menus must all keep
        // their English texts.
        d->setObjectName(QString());
        setGlobalTranslation(workbook_.translation.get());
        translateForm(d.get());
        setGlobalTranslation(nullptr);
        QCOMPARE(d->windowTitle(), QString("Email settings"));
        QCOMPARE(find<QPushButton>(d.get(), "hbOK")->text(), QString("OK"));
        QCOMPARE(find<QMenu>(d.get(), "amiSettings")->title(), QString("Settings"));
    }
};

}  // namespace qvd

QTEST_MAIN(qvd::FormTranslationTest)
#include "form_translation_qtest.moc"
