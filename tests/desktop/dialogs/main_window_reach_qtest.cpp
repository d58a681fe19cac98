// What the user can always reach in the main window: the menu bar (never
// hidden, "Information" at its right end), the panel entries (offered by a
// right-click anywhere) and the whole of every line of the message list.
#include "desktop/dialogs/main_window.h"

#include "desktop/core/ini_file.h"
#include "desktop/dialogs/colorize.h"
#include "tests/desktop/workbook_fixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <functional>

namespace qvd {

class MainWindowReachTest : public QObject {
    Q_OBJECT

private:
    CzechWorkbook workbook_;

    static QStringList entryNames(const QMenu* menu) {
        QStringList names;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator()) names << action->objectName();
        return names;
    }

    static void closePopups() {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }

    static QAction* menuAction(const TfMainDW& window, const char* name) {
        return window.findChild<QMenu*>(name)->menuAction();
    }

private slots:
    void initTestCase() {
        // Coloured as the program colours it: the toolbars' style sheets.
        createGlobalColorize(0);
        QVERIFY2(workbook_.write({{"Information", "Informace"}}), qPrintable(workbook_.error));
    }

    void cleanup() { closePopups(); }

    // Every panel entry switched off leaves the menu bar where it was.
    void thePanelEntriesNeverHideTheMenuBar() {
        QString code = "ENG";
        TfMainDW window(*workbook_.translation, code, {});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const std::unique_ptr<QMenu> popup(window.createPopupMenu());
        QCOMPARE(entryNames(popup.get()), (QStringList{"amiShowLabels", "amiChipPanel", "amiApplicationPanel"}));
        for (QAction* entry : popup->actions())
            if (entry->isChecked()) entry->trigger();
        for (QAction* entry : popup->actions()) QVERIFY2(!entry->isChecked(), qPrintable(entry->objectName()));
        QVERIFY(window.atbChip()->isHidden());
        QVERIFY(window.ammMenu()->isVisible());
        QVERIFY(window.atbMenu()->isVisible());
        // Each entry still acts: the chip toolbar and what the application
        // panel holds come back.
        for (QAction* entry : popup->actions()) entry->trigger();
        QVERIFY(window.atbChip()->isVisible());
        QVERIFY(window.statusBar()->isVisible());
        QCOMPARE(window.atbChip()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }

    // With every panel off, a right-click on any part of the window offers
    // the entries, and the chip panel comes back from there.
    void aRightClickAnywhereOffersThePanels_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("message list") << "lbMain";
        QTest::newRow("menu bar") << "ammMenu";
        QTest::newRow("menu toolbar") << "atbMenu";
    }
    void aRightClickAnywhereOffersThePanels() {
        QFETCH(QString, where);
        QString code = "ENG";
        TfMainDW window(*workbook_.translation, code, {});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.findChild<QAction*>("amiChipPanel")->trigger();
        window.findChild<QAction*>("amiApplicationPanel")->trigger();
        QVERIFY(window.atbChip()->isHidden());

        QWidget* target = window.findChild<QWidget*>(where);
        QVERIFY(target);
        if (auto* list = qobject_cast<QAbstractScrollArea*>(target)) target = list->viewport();
        const QPoint spot(target->width() - 3, target->height() / 2);
        QContextMenuEvent click(QContextMenuEvent::Mouse, spot, target->mapToGlobal(spot));
        QApplication::sendEvent(target, &click);
        auto* offered = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(offered);
        QCOMPARE(entryNames(offered), (QStringList{"amiShowLabels", "amiChipPanel", "amiApplicationPanel"}));
        for (QAction* entry : offered->actions())
            if (entry->objectName() == "amiChipPanel") entry->trigger();
        QVERIFY(window.atbChip()->isVisible());
    }

    // A layout kept when the menu's toolbar could still be hidden brings
    // the menu bar back all the same.
    void aKeptLayoutThatHidTheMenuStillShowsIt() {
        QTemporaryDir dir;
        const QString file = dir.filePath("Quorvan.ini");
        QString code = "ENG";
        {
            TfMainDW old(*workbook_.translation, code, {});
            old.show();
            QVERIFY(QTest::qWaitForWindowExposed(&old));
            old.atbMenu()->hide();
            old.atbChip()->hide();
            IniFile ini;
            ini.writeString("MENU", "State", QString::fromLatin1(old.saveState(1).toBase64()));
            QVERIFY(ini.save(file));
        }
        TfMainDW again(*workbook_.translation, code, {}, file);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QVERIFY(again.ammMenu()->isVisible());
        QVERIFY(again.atbChip()->isHidden());
        QVERIFY(!again.findChild<QAction*>("amiChipPanel")->isChecked());
    }

    // "Information" sits at the right end of the menu bar at every width,
    // the other menus at its left end.
    void informationIsAtTheRightEnd() {
        QString code = "CSY";
        TfMainDW window(*workbook_.translation, code, {});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QMenuBar* bar = window.ammMenu();
        for (const int width : {539, 900, 320}) {
            window.resize(width, 400);
            QTRY_COMPARE(window.width(), width);
            QTRY_VERIFY(bar->width() > width - 40);
            const QRect information = bar->actionGeometry(menuAction(window, "amiInformation"));
            const QRect settings = bar->actionGeometry(menuAction(window, "amiSettings"));
            QCOMPARE(menuAction(window, "amiInformation")->text(), QString("Informace"));
            QVERIFY2(bar->width() - information.right() <= 12,
                     qPrintable(QString("bar %1, Information ends at %2").arg(bar->width()).arg(information.right())));
            QVERIFY(bar->actionGeometry(menuAction(window, "amiData")).left() <= 12);
            QVERIFY(settings.right() < information.left());
        }
    }

    // The keyboard reaches "Information" from the menu before it, and its
    // entries run their commands.
    void informationIsReachedByKeyboard() {
        QString code = "ENG";
        int numbers = 0;
        TfMainDW::Hooks hooks;
        hooks.adapterNumber = [&numbers] { ++numbers; };
        TfMainDW window(*workbook_.translation, code, hooks);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QMenuBar* bar = window.ammMenu();
        auto* settings = window.findChild<QMenu*>("amiSettings");
        auto* information = window.findChild<QMenu*>("amiInformation");
        bar->setActiveAction(settings->menuAction());
        QTRY_COMPARE(QApplication::activePopupWidget(), settings);
        QTest::keyClick(settings, Qt::Key_Right);
        QTRY_COMPARE(QApplication::activePopupWidget(), information);
        QCOMPARE(information->activeAction(), window.findChild<QAction*>("amiDownloaderNumber"));
        QTest::keyClick(information, Qt::Key_Return);
        QCOMPARE(numbers, 1);
    }

    // A line wider than the list is shown whole: the list scrolls sideways
    // to its end, however many shorter lines follow it.
    void aLongLineScrollsSideways() {
        QString code = "ENG";
        TfMainDW window(*workbook_.translation, code, {});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QListView* list = window.lbMain();
        const QString header = "G3 reader " + QString("0123456789 ").repeated(30) + "end";
        window.addMessage("Download");
        window.addMessage(header);
        for (int i = 0; i < 40; ++i) window.addMessage(QString::number(i));
        const QModelIndex headerRow = window.messages()->index(1);
        const int textWidth = list->fontMetrics().horizontalAdvance(header);
        QVERIFY(textWidth > list->viewport()->width());
        QTRY_VERIFY(list->visualRect(headerRow).width() >= textWidth);
        QScrollBar* sideways = list->horizontalScrollBar();
        QVERIFY(sideways->maximum() > 0);
        sideways->setValue(sideways->maximum());
        QVERIFY(list->visualRect(headerRow).right() <= list->viewport()->width());

        // Cleared, the list is as wide as its new lines again.
        window.clearMessages();
        window.addMessage("short");
        QTRY_COMPARE(list->horizontalScrollBar()->maximum(), 0);
    }
};

}  // namespace qvd

QTEST_MAIN(qvd::MainWindowReachTest)
#include "main_window_reach_qtest.moc"
