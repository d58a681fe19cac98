#include "desktop/dialogs/main_window.h"

#include "tests/desktop/workbook_fixture.h"

#include "desktop/core/ini_file.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

namespace qvd {

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    CzechWorkbook workbook_;

    static QStringList menuTitles(const QMenuBar* bar) {
        QStringList titles;
        for (const QAction* item : bar->actions())
            if (!item->isSeparator()) titles << item->text();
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
                     {"Show labels", "Zobrazit popisky"},
                     {"Time chip", "Časový čip"},
                 }),
                 qPrintable(workbook_.error));
    }

    // The window is translated as it is made, the language submenu included,
    // and every entry shows a drawn flag.
    void isMadeInTheChosenLanguageWithFlags() {
        QString code = "CSY";
        TfMainDW window(*workbook_.translation, code, {});
        // The "Information" menu comes last, at the bar's right end.
        QCOMPARE(menuTitles(window.ammMenu()), (QStringList{"Data", "Chip", "Nastavení", "Information"}));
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

    // A command never starts inside another: a second click on Chip download
    // (or any command) while the first runs the library is ignored.
    void aCommandNeverStartsInsideAnother() {
        QString code = "ENG";
        TfMainDW* window = nullptr;
        QStringList ran;
        TfMainDW::Hooks hooks;
        hooks.chipDownload = [&] {
            ran << "download";
            // The library pumps messages while it reads the chip.
            window->findChild<QAction*>("atbbChipDownload")->trigger();
            window->findChild<QAction*>("amiChipSetups")->trigger();
        };
        hooks.chipSetup = [&] { ran << "setup"; };
        TfMainDW shown(*workbook_.translation, code, hooks);
        window = &shown;
        shown.InitPrg(true);
        shown.findChild<QAction*>("atbbChipDownload")->trigger();
        QCOMPARE(ran, QStringList{"download"});
        shown.findChild<QAction*>("amiChipSetups")->trigger();
        QCOMPARE(ran, (QStringList{"download", "setup"}));
    }

    // Exit while a command runs the library, with another window up (the
    // wait window): the library is stopped and the program's loop ends.
    void exitDuringACommandEndsTheProgram() {
        QString code = "ENG";
        TfMainDW* window = nullptr;
        bool stopped = false;
        QWidget waitWindow;
        TfMainDW::Hooks hooks;
        hooks.stop = [&] { stopped = true; };
        hooks.chipDownload = [&] {
            waitWindow.show();
            QTimer::singleShot(10, window, [&] { window->findChild<QAction*>("amiExit")->trigger(); });
            QDeadlineTimer guard(5000);
            while (!stopped && !guard.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            waitWindow.hide();
        };
        TfMainDW shown(*workbook_.translation, code, hooks);
        window = &shown;
        shown.InitPrg(true);
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        QTimer::singleShot(0, &shown, [&] { shown.findChild<QAction*>("atbbChipDownload")->trigger(); });
        QTimer hang;  // guards against a loop that never ends
        hang.setSingleShot(true);
        connect(&hang, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        hang.start(5000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(stopped);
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

    // The menu rides on the toolbar atbMenu; the chip toolbar carries its
    // four buttons in order, with their 25 x 25 pictures; the context menu's
    // entries are translated as the window is.
    void theToolbarsCarryTheMenuAndTheChipButtons() {
        QString code = "CSY";
        TfMainDW window(*workbook_.translation, code, {});
        QCOMPARE(window.ammMenu()->parentWidget(), window.atbMenu());
        QCOMPARE(window.atbChip()->windowTitle(), QString("Chip"));
        QStringList buttons;
        for (const QAction* action : window.atbChip()->actions()) {
            buttons << action->objectName();
            QVERIFY(!action->icon().isNull());
            QCOMPARE(action->icon().availableSizes().value(0), QSize(25, 25));
        }
        QCOMPARE(buttons, (QStringList{"markTime", "atBbChipSetup", "atbbChipDownload", "atbbExit"}));
        QCOMPARE(window.findChild<QAction*>("markTime")->text(), QString("Časový čip"));

        std::unique_ptr<QMenu> popup(window.createPopupMenu());
        QStringList entries;
        for (const QAction* action : popup->actions())
            entries << (action->isSeparator() ? "-" : action->text() + (action->isChecked() ? " [x]" : " [ ]"));
        QCOMPARE(entries, (QStringList{"Zobrazit popisky [ ]", "-", "Chip panel [x]", "Application panel [x]"}));
    }

    // Each command runs its hook; a command whose hook is not set does
    // nothing. The exit button exits.
    void everyCommandRunsItsHook() {
        QString code = "ENG";
        QStringList ran;
        const auto note = [&ran](const char* what) { return [&ran, what] { ran << what; }; };
        TfMainDW::Hooks hooks;
        hooks.chipDownload = note("download");
        hooks.chipSetup = note("setup");
        hooks.timeChip = note("time");
        hooks.sensorUpgrade = note("sensor upgrade");
        hooks.checkDataChip = note("check");
        hooks.downloaderUpgrade = note("downloader upgrade");
        hooks.adapterSetup = note("adapter");
        hooks.emailSettings = note("email");
        hooks.adapterNumber = note("number");
        hooks.stop = note("stop");
        TfMainDW window(*workbook_.translation, code, hooks);
        window.InitPrg(true);
        const std::pair<const char*, QStringList> cases[] = {
            {"amiChipDownloads", {"download"}},
            {"atbbChipDownload", {"download"}},
            {"amiChipSetups", {"setup"}},
            {"atBbChipSetup", {"setup"}},
            {"markTime", {"time"}},
            {"amiChipFirmwareUpgrade", {"sensor upgrade"}},
            {"amiChipCheck", {"check"}},
            {"amiDownloaderUpgrade", {"downloader upgrade"}},
            {"amiAdapter", {"adapter"}},
            {"amiEmailSettings", {"email"}},
            {"amiDownloaderNumber", {"number"}},
            {"atbbExit", {"stop"}},
        };
        for (const auto& [name, expected] : cases) {
            ran.clear();
            window.findChild<QAction*>(name)->trigger();
            QCOMPARE(ran, expected);
        }

        // A hook set after the window was made is the one that runs.
        window.hooks().chipDownload = note("later download");
        ran.clear();
        window.findChild<QAction*>("atbbChipDownload")->trigger();
        QCOMPARE(ran, QStringList{"later download"});

        TfMainDW bare(*workbook_.translation, code, {});
        bare.InitPrg(true);
        for (const auto& [name, expected] : cases) bare.findChild<QAction*>(name)->trigger();
        const QAction* update = bare.findChild<QAction*>("amiApplicationUpdate");
        QVERIFY(!update->isEnabled());
        QCOMPARE(update->toolTip(), QString("The application update is not available yet."));
    }

    // Panel 0 is the window's width less 160 pixels at every size; the date
    // and time panels keep their width, 80 or what their text needs; the
    // status bar never widens the window.
    void theStatusPanelsFollowTheWidth() {
        QString code = "ENG";
        TfMainDW window(*workbook_.translation, code, {});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int dateWidth = qMax(80, window.statusPanel(1)->fontMetrics().horizontalAdvance(
                                           QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)));
        for (const int width : {700, 539, 300, 1200}) {
            window.resize(width, 400);
            QTRY_COMPARE(window.width(), width);
            QCOMPARE(window.statusPanel(0)->maximumWidth(), width - 160);
            QTRY_VERIFY(window.statusPanel(1)->width() >= dateWidth);
            QCOMPARE(window.statusPanel(1)->width(), window.statusPanel(1)->minimumWidth());
            QCOMPARE(window.statusPanel(2)->width(), 80);
            QVERIFY(window.statusPanel(0)->geometry().right() < window.statusPanel(1)->geometry().left());
        }
        QCOMPARE(window.statusPanel(1)->alignment(), Qt::AlignCenter);
        QCOMPARE(window.statusPanel(1)->text(), QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
        QVERIFY(!window.statusPanel(2)->text().isEmpty());

        // A command's hint goes to panel 0.
        QStatusTipEvent hint("Chip download");
        QApplication::sendEvent(&window, &hint);
        QCOMPARE(window.statusPanel(0)->text(), QString("Chip download"));
    }

    // The clock shows the time as the settings' time format gives it (no
    // zone, no locale's long format), and a format that gives a longer text
    // widens its panel to hold every time of day.
    void theClockFollowsTheSettingsTimeFormat() {
        QString code = "ENG";
        TfMainDW window(*workbook_.translation, code, {});
        window.setClockFormat(QStringLiteral("hh\":\"mm\":\"ss"), QLocale(QLocale::English));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                     .match(window.statusPanel(2)->text())
                     .hasMatch(),
                 qPrintable(window.statusPanel(2)->text()));
        QCOMPARE(window.statusPanel(2)->width(), 80);

        const QLocale greek(QLocale::Greek);
        window.setClockFormat(QStringLiteral("hh:nn:ss dddd"), greek);
        QVERIFY(window.statusPanel(2)->text().endsWith(greek.dayName(QDate::currentDate().dayOfWeek())));
        for (int day = 1; day <= 7; ++day) {
            const QString text = QStringLiteral("00:00:00 ") + greek.dayName(day);
            QVERIFY2(window.statusPanel(2)->contentsRect().width() >=
                         window.statusPanel(2)->fontMetrics().horizontalAdvance(text),
                     qPrintable(text));
        }
    }

    // The toolbars' layout and the labels setting are kept in the file's
    // MENU section when the window closes and come back with the next one;
    // the file's other sections stay.
    void theToolbarLayoutIsKept() {
        QTemporaryDir dir;
        const QString file = dir.filePath("Quorvan.ini");
        IniFile other;
        other.writeString("Other", "Key", "kept");
        QVERIFY(other.save(file));
        QString code = "ENG";
        {
            TfMainDW window(*workbook_.translation, code, {}, file);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.addToolBar(Qt::BottomToolBarArea, window.atbChip());
            window.findChild<QAction*>("amiShowLabels")->setChecked(true);
            QCOMPARE(window.atbChip()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
            window.close();
        }
        IniFile saved;
        QVERIFY(saved.load(file));
        QVERIFY(!saved.readString("MENU", "State", "").isEmpty());
        QCOMPARE(saved.readString("Other", "Key", ""), QString("kept"));

        TfMainDW again(*workbook_.translation, code, {}, file);
        QCOMPARE(again.toolBarArea(again.atbChip()), Qt::BottomToolBarArea);
        QCOMPARE(again.toolBarArea(again.atbMenu()), Qt::TopToolBarArea);
        QVERIFY(again.findChild<QAction*>("amiShowLabels")->isChecked());
        QCOMPARE(again.atbChip()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);

        // Without a file the window starts with its own layout.
        TfMainDW fresh(*workbook_.translation, code, {});
        QCOMPARE(fresh.toolBarArea(fresh.atbChip()), Qt::TopToolBarArea);
        QCOMPARE(fresh.atbChip()->toolButtonStyle(), Qt::ToolButtonIconOnly);
    }

    // The chip panel entry shows and hides its toolbar and follows it, the
    // application panel entry the status bar; what is hidden stays hidden in
    // the next window.
    void thePanelEntriesToggleTheToolbars() {
        QTemporaryDir dir;
        const QString file = dir.filePath("Quorvan.ini");
        QString code = "ENG";
        {
            TfMainDW window(*workbook_.translation, code, {}, file);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QAction* chipPanel = window.findChild<QAction*>("amiChipPanel");
            chipPanel->setChecked(false);
            QVERIFY(window.atbChip()->isHidden());
            window.atbChip()->show();
            QVERIFY(chipPanel->isChecked());
            window.atbChip()->hide();
            QVERIFY(!chipPanel->isChecked());
            window.findChild<QAction*>("amiApplicationPanel")->setChecked(false);
            QVERIFY(window.statusBar()->isHidden());
            window.close();
        }
        TfMainDW again(*workbook_.translation, code, {}, file);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QVERIFY(again.atbChip()->isHidden());
        QVERIFY(!again.findChild<QAction*>("amiChipPanel")->isChecked());
        QVERIFY(again.statusBar()->isHidden());
        QVERIFY(!again.findChild<QAction*>("amiApplicationPanel")->isChecked());
        QVERIFY(!again.atbMenu()->isHidden());
    }

    // The message list takes a whole 64 KiB of lines, in order.
    void theMessageListTakes65536Lines() {
        QString code = "ENG";
        TfMainDW window(*workbook_.translation, code, {});
        window.show();
        for (int i = 0; i < 65536; ++i) window.addMessage(QString::number(i));
        QCOMPARE(window.lbMain()->model()->rowCount(), 65536);
        QCOMPARE(window.messages()->stringList().last(), QString("65535"));
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.lbMain()->scrollToBottom();
        const QRect last = window.lbMain()->visualRect(window.messages()->index(65535));
        QVERIFY(window.lbMain()->viewport()->rect().intersects(last));
        window.clearMessages();
        QCOMPARE(window.lbMain()->model()->rowCount(), 0);
    }
};

}  // namespace qvd

QTEST_MAIN(qvd::MainWindowTest)
#include "main_window_qtest.moc"
