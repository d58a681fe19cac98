// Every window of the program carries its own caption and nothing more: the
// platform appends Qt's application display name to every caption once one
// is set, so the program never sets it.
#include "desktop/core/application_title.h"
#include "desktop/core/chip_touch.h"
#include "desktop/core/mt_communication.h"
#include "desktop/core/settings.h"
#include "desktop/core/start_options.h"
#include "desktop/dialogs/adapter_setup.h"
#include "desktop/dialogs/create_chip.h"
#include "desktop/dialogs/email_settings.h"
#include "desktop/dialogs/main_window.h"
#include "desktop/dialogs/message_dlg.h"
#include "desktop/dialogs/program_download_ui.h"
#include "desktop/dialogs/read_chip_prompt.h"
#include "desktop/dialogs/test_data_chip.h"
#include "desktop/dialogs/wait_window.h"
#include "desktop/translation/language_menu.h"
#include "tests/desktop/workbook_fixture.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QtTest>

#include <functional>
#include <memory>

namespace qvd {

class WindowCaptionsTest : public QObject {
    Q_OBJECT

private:
    CzechWorkbook workbook_;

    // Whether a display name is set: only then does the display name stop
    // following the application's name.
    static bool displayNameSet() {
        const QString name = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(name + QStringLiteral("-probe"));
        const bool set = QGuiApplication::applicationDisplayName() != QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(name);
        return set;
    }

    // The caption of the plain message box that show() opens; the box is
    // closed once it is read.
    static QString plainMessageCaption(const std::function<void()>& show) {
        QString caption;
        QTimer::singleShot(0, [&caption] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            caption = box->windowTitle();
            box->accept();
        });
        show();
        return caption;
    }

private slots:
    void initTestCase() { QVERIFY2(workbook_.write({}), qPrintable(workbook_.error)); }

    // The program's start names the application as the main window does; the
    // platform is given no name to append.
    void theStartSetsNoDisplayName() {
        setApplicationTitle(programTitle(QString()));
        QVERIFY(!displayNameSet());
    }

    // Each window's caption is exactly its own.
    void everyWindowHasItsOwnCaption() {
        MTCommunication communication;
        Settings settings;
        rDownloaderEmail email;
        LibraryChipTouch chipTouch(communication);
        QString code = "ENG";
        TfMainDW mainWindow(*workbook_.translation, code, {});
        TfWait wait;
        TfMB box;
        box.prepare("Text", QString(), MessageKind::Information, buttonSet({MessageButton::OK}),
                    MessageButton::OK, 0);
        TfEmailSettings emailSettings(email);
        TfCreateChipEx createChip(communication.Chip(), settings);
        TfAdapterSetupEx adapterSetup(communication.Downloader(), [] {});
        TfTestDataChipEx testDataChip(communication.Chip(), wait);
        TfReadChipEx readChip(chipTouch);
        const std::pair<QWidget*, QString> windows[] = {
            {&mainWindow, "QVDownload XIII"},    {&wait, "Wait please"},
            {&box, "QVDownload XIII"},           {&emailSettings, "Email settings"},
            {&createChip, "Create chip"},        {&adapterSetup, "Adapter setup"},
            {&testDataChip, "Check data chip"},  {&readChip, "Chip"},
        };
        for (const auto& [window, caption] : windows) QCOMPARE(window->windowTitle(), caption);
        QVERIFY(!displayNameSet());
    }

    // The plain notices and a message box without a caption carry the
    // application's title, which a second start changes.
    void messagesWithoutCaptionCarryTheApplicationTitle_data() {
        QTest::addColumn<QString>("title");
        QTest::newRow("first start") << "QVDownload XIII";
        QTest::newRow("second start") << "QVDownload 2007";
    }
    void messagesWithoutCaptionCarryTheApplicationTitle() {
        QFETCH(QString, title);
        setApplicationTitle(title);
        TfMB box;
        box.prepare("Text", QString(), MessageKind::Information, buttonSet({MessageButton::OK}),
                    MessageButton::OK, 0);
        QCOMPARE(box.windowTitle(), title);
        QCOMPARE(plainMessageCaption([] { showPlainMessage(QStringLiteral("File was sent")); }), title);

        QString code = "ENG";
        LanguageMenu languages(*workbook_.translation, code, {{}, [] {}});
        QMenu menu;
        languages.CreateLanguageSubmenu(&menu, {});
        QAction* czech = menu.findChild<QAction*>("amiCSY");
        QVERIFY(czech);
        QCOMPARE(plainMessageCaption([czech] { czech->trigger(); }), title);
        QVERIFY(!displayNameSet());
        setApplicationTitle(programTitle(QString()));
    }
};

}  // namespace qvd

QTEST_MAIN(qvd::WindowCaptionsTest)
#include "window_captions_qtest.moc"
