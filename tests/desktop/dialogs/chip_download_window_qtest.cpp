// The command "Chip download" chosen in the main window, with the program's
// own windows and wiring, on the simulated installation of
// binding_scenario.json: a DS1996 transfer chip on the serial adapter.
#include "desktop/core/mt_communication.h"
#include "desktop/core/settings.h"
#include "desktop/dialogs/main_window.h"
#include "desktop/dialogs/message_dlg.h"
#include "desktop/dialogs/program_download_ui.h"
#include "desktop/dialogs/program_start.h"
#include "desktop/dialogs/wait_window.h"
#include "tests/desktop/dialogs/message_answer.h"

#include <QAction>
#include <QFileInfo>
#include <QListView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace qvd {

class ChipDownloadWindowTest : public QObject {
    Q_OBJECT

private slots:
    void theCommandReportsSavesAndClearsTheChip() {
        QVERIFY2(qEnvironmentVariableIsSet("ZORVIK_SIMULATOR"), "ctest names the simulated installation");
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString programFolder = folder.path() + u'/';

        // The program's windows and the session on the serial adapter, in
        // the order the program makes them.
        MTCommunication communication;
        communication.Downloader().Setup(ZV_MODEL_KWA, QStringLiteral("COM1"));
        QString language = QStringLiteral("ENG");
        // No workbook in the folder: every text stays English.
        const MTTranslate translation(folder.filePath(QStringLiteral("Quorvan.translate.xls")), language);
        TfMainDW window(translation, language, {});
        TfMB messageBox;
        setProgramMessageBox(&messageBox);
        MessageAnswer answers;
        communication.SetDataShow(&WaitProgress);
        const bool sessionReady = openProgramSession(communication);
        QVERIFY2(sessionReady, qPrintable(answers.texts.join(u'\n')));
        Settings settings;
        TfWait waitWindow;
        ProgramChipDownload chipDownload(window, waitWindow, communication, settings, programFolder);
        window.show();
        window.InitPrg(sessionReady);
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto* command = window.findChild<QAction*>(QStringLiteral("amiChipDownloads"));
        QVERIFY(command);
        QVERIFY(command->isEnabled());
        command->trigger();

        QStringList lines;
        const QAbstractItemModel* list = window.findChild<QListView*>(QStringLiteral("lbMain"))->model();
        for (int row = 0; row < list->rowCount(); ++row) lines << list->index(row, 0).data().toString();
        const QString shown = lines.join(u'\n') + QStringLiteral("\nboxes:\n") + answers.texts.join(u'\n');

        const int count = chipDownload.kbmNuvEvent.rowCount();
        QVERIFY2(count > 0, qPrintable(shown));
        QVERIFY2(lines.size() >= 4, qPrintable(shown));
        QCOMPARE(lines[0], QStringLiteral("-----------------"));
        QCOMPARE(lines[1], QStringLiteral("Total NUV Events=%1").arg(count));
        QVERIFY2(lines[2].startsWith(QStringLiteral("DOWNLOAD INTO PC: ")), qPrintable(shown));

        // The files are named after the start of the download.
        const QString savedPrefix = QStringLiteral("Data saved into :") + programFolder;
        const QStringList saved = lines.filter(QRegularExpression(
            QStringLiteral("^") + QRegularExpression::escape(savedPrefix) + QStringLiteral("\\d{14}$")));
        QVERIFY2(saved.size() == 1, qPrintable(shown));
        const QString baseName = folder.filePath(saved.first().mid(savedPrefix.size()));
        QVERIFY2(QFileInfo(baseName + QStringLiteral(".qvd")).size() > 0, qPrintable(baseName));
        QVERIFY2(QFileInfo::exists(baseName + QStringLiteral(".csv")), qPrintable(baseName));

        // The chip is cleared after its data were saved.
        const qsizetype deleted = lines.indexOf(QStringLiteral("Data in chip deleted."));
        QVERIFY2(deleted > lines.indexOf(saved.first()), qPrintable(shown));
        QVERIFY2(waitWindow.isHidden(), "the wait window closes with the download");

        setProgramMessageBox(nullptr);
        QCOMPARE(communication.CloseCommunication(), std::uint8_t(ZV_OK));
    }
};

}  // namespace qvd

QTEST_MAIN(qvd::ChipDownloadWindowTest)
#include "chip_download_window_qtest.moc"
