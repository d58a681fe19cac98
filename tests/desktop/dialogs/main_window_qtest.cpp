#include "desktop/dialogs/main_window.h"

#include "tests/desktop/workbook_fixture.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

namespace qvd {

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    CzechWorkbook workbook_;

    static QStringList menuTitles(const QMenuBar* bar) {
        QStringList titles;
        for (const QAction* item : bar->actions()) titles << item->text();
        return titles;
    }

private slots:
    void initTestCase() {
        QVERIFY2(workbook_.write({
                     {"Data", "Data"},
                     {"Exit", "Konec"},
                     {"Settings", "Nastavení"},
                     {"Language", "Jazyk"},
                     {"Czech", "Čeština"},
                 }),
                 qPrintable(workbook_.error));
    }

    // The window is translated as it is made, the language submenu included,
    // and every entry shows a drawn flag.
    void isMadeInTheChosenLanguageWithFlags() {
        QString code = "CSY";
        TfMainDW window(*workbook_.translation, code, {});
        QCOMPARE(menuTitles(window.menuBar()), (QStringList{"Data", "Nastavení"}));
        QCOMPARE(window.findChild<QAction*>("amiExit")->text(), QString("Konec"));
        QCOMPARE(window.languageMenu()->title(), QString("Jazyk"));

        const QList<QAction*> entries = window.languageMenu()->actions();
        QCOMPARE(entries.size(), 20);
        for (const QAction* entry : entries) QVERIFY2(!entry->icon().isNull(), qPrintable(entry->objectName()));
        const QAction* czech = window.findChild<QAction*>("amiCSY");
        QCOMPARE(czech->text(), QString("Čeština"));
        QVERIFY(czech->isChecked());
    }

    // Exit stops the library's operation first, then closes the window.
    void exitStopsTheLibraryBeforeTheWindowCloses() {
        QString code = "ENG";
        QStringList steps;
        TfMainDW* window = nullptr;
        TfMainDW::Hooks hooks;
        hooks.stop = [&] { steps << (window->isVisible() ? "stop while shown" : "stop after close"); };
        TfMainDW shown(*workbook_.translation, code, hooks);
        window = &shown;
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));

        shown.findChild<QAction*>("amiExit")->trigger();
        QCOMPARE(steps, QStringList{"stop while shown"});
        QVERIFY(!shown.isVisible());
    }

    // A language entry stores its code for the next start and hands over to
    // the program's end (which starts the program again).
    void aLanguageEntryStoresTheCodeAndEndsTheProgram() {
        QString code = "CSY";
        QStringList said;
        int ended = 0;
        TfMainDW::Hooks hooks;
        hooks.language.message = [&](const QString& text) { said << text; };
        hooks.language.terminate = [&] { ++ended; };
        TfMainDW window(*workbook_.translation, code, hooks);

        window.findChild<QAction*>("amiENG_BUS")->trigger();
        QCOMPARE(code, QString("ENG_BUS"));
        QCOMPARE(said, QStringList{"Program will be now restarted."});
        QCOMPARE(ended, 1);
    }
};

}  // namespace qvd

QTEST_MAIN(qvd::MainWindowTest)
#include "main_window_qtest.moc"
