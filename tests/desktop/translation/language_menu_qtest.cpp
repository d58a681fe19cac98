/*
 * Checks the language submenu that LanguageMenu builds into a QMenu: the order and object names of
 * its actions, which one is checked, their texts as looked up in a Czech workbook, which flag
 * picture each gets, and what a click does. The workbook is written once in initTestCase and its
 * translation is shared by both tests. Each test passes the current language code by reference,
 * plus two callbacks: one that shows a message and one that ends the program.
 */
#include "desktop/translation/language_menu.h"

#include "tests/desktop/workbook_fixture.h"

#include <QAction>
#include <QMenu>
#include <QPixmap>
#include <QtTest>

namespace qvd {

class LanguageMenuTest : public QObject {
    Q_OBJECT

private:
    // The main window's flag pictures: 18 of them, each its own colour.
    static QList<QIcon> flags() {
        // Every entry is a separate QIcon, so its cacheKey identifies the list position an action
        // was given; the hue i*20 runs from 0 to 340.
        QList<QIcon> list;
        for (int i = 0; i < 18; ++i) {
            QPixmap picture(16, 11);
            picture.fill(QColor::fromHsv(i * 20, 255, 255));
            list.append(QIcon(picture));
        }
        return list;
    }

    CzechWorkbook workbook_;

private slots:
    void initTestCase() {
        QVERIFY2(workbook_.write({
                     {"English (Public transport)", "Angličtina (veřejná doprava)"},
                     {"Israel", "Hebrejština"},
                     {"Program will be now restarted.", "Program bude nyní restartován."},
                 }),
                 qPrintable(workbook_.error));
    }

    void listsEveryLanguageWithItsFlag() {
        QString code = "CSY";
        const LanguageMenu languageMenu(*workbook_.translation, code, {[](const QString&) {}, [] {}});
        QMenu menu;
        const QList<QIcon> pictures = flags();
        languageMenu.CreateLanguageSubmenu(&menu, pictures);

        QStringList names, checked;
        for (QAction* item : menu.actions()) {
            names << item->objectName();
            if (item->isChecked()) checked << item->objectName();
        }
        QCOMPARE(names.join(' '),
                 QString("amiENG amiCSY amiSKY amiPOR amiFRA amiGER amiENG_POST amiRUS amiUKR amiGRE "
                         "amiENG_BUS amiPOL amiITA amiSPA amiENG_UTIL amiDUT amiMLY amiARA amiTUR amiISR"));
        QCOMPARE(checked, QStringList{"amiCSY"});

        const auto item = [&](const char* name) { return menu.findChild<QAction*>(name); };
        QCOMPARE(item("amiENG_BUS")->text(), QString("Angličtina (veřejná doprava)"));
        QCOMPARE(item("amiISR")->text(), QString("Hebrejština"));
        QCOMPARE(item("amiDUT")->text(), QString("Nederlands"));  // not in the workbook
        // The picture index is not the menu position: amiENG_BUS is the eleventh action yet gets
        // picture 0, and amiISR, the twentieth, gets picture 17.
        QCOMPARE(item("amiENG_BUS")->icon().cacheKey(), pictures[0].cacheKey());
        QCOMPARE(item("amiGER")->icon().cacheKey(), pictures[5].cacheKey());
        QCOMPARE(item("amiARA")->icon().cacheKey(), pictures[15].cacheKey());
        QCOMPARE(item("amiISR")->icon().cacheKey(), pictures[17].cacheKey());
    }

    void aClickStoresTheCodeAndEndsTheProgram() {
        QString code = "CSY";
        QStringList messages;
        int terminated = 0;
        const LanguageMenu languageMenu(*workbook_.translation, code,
                                        {[&](const QString& text) { messages << text; }, [&] { ++terminated; }});
        QMenu menu;
        // With an empty flag list each action is left without an icon, as the check two lines
        // below shows.
        languageMenu.CreateLanguageSubmenu(&menu, {});
        QAction* item = menu.findChild<QAction*>("amiENG_BUS");
        QVERIFY(item->icon().isNull());
        item->trigger();
        // The click writes the action's code into the variable passed by reference, shows the
        // workbook's Czech restart text once and calls the terminate callback once.
        QCOMPARE(code, QString("ENG_BUS"));
        QCOMPARE(messages, QStringList{"Program bude nyní restartován."});
        QCOMPARE(terminated, 1);
    }
};

}  // namespace qvd

QTEST_MAIN(qvd::LanguageMenuTest)
#include "language_menu_qtest.moc"
