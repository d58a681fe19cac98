// The firmware commands of the menu Chip with the program's own windows, on
// the simulated installation of binding_scenario.json: a USB adapter whose
// EEPROM holds firmware version 04, and a DS1996 transfer chip on the serial
// adapter COM1. Firmware files are packed with the firmware tool.
#include "desktop/core/downloader_firmware.h"
#include "desktop/core/mt_communication.h"
#include "desktop/core/session_start.h"
#include "desktop/core/settings.h"
#include "desktop/dialogs/firmware_upgrade.h"
#include "desktop/dialogs/main_window.h"
#include "desktop/dialogs/message_dlg.h"
#include "desktop/dialogs/program_download_ui.h"
#include "desktop/dialogs/wait_window.h"
#include "tests/desktop/dialogs/message_answer.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace qvd {
namespace {

// Checking never writes to the adapter, so after each check both the EEPROM byte read directly and
// vFW() must still equal this.
constexpr std::uint8_t kInstalledVersion = 0x04;  // the scenario's adapter EEPROM byte 0
// chipBytes reads this many bytes to snapshot the whole chip, and the test files are sized against
// it: the chosen file must fit within it and the large one must exceed it.
constexpr int kDS1996Capacity = 8192;

// Packs "MODEL VERSION ADDRESS DATA" record lines into a firmware file.
void packFirmware(const QString& records, const QString& file) {
    // The records go to a sibling text file with a .txt suffix, and the tool writes the packed
    // file at the requested path; the text file stays in the temporary folder.
    const QString input = file + QStringLiteral(".txt");
    QFile text(input);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write(records.toLatin1());
    text.close();
    // A failing QVERIFY here only returns from this helper, so the caller carries on; the callers
    // that depend on the file's size check it after packing.
    QProcess tool;
    // The tool's path comes from the QVD_FIRMWARE_TOOL macro, and it runs as "pack <input>
    // <output>".
    tool.start(QStringLiteral(QVD_FIRMWARE_TOOL), {QStringLiteral("pack"), input, file});
    // This uses Qt's default timeout of 30 seconds, so a tool that hangs or cannot start fails
    // here rather than at the exit code.
    QVERIFY(tool.waitForFinished());
    // On a nonzero exit, the tool's standard error text becomes the failure message.
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
}

// `count` consecutive words of one model and version.
QString firmwareWords(const char* model, const char* version, int count) {
    // Addresses run from 1 to count, each as four lowercase hex digits, with data equal to the
    // address XOR 0x5A5A; firmwareWords("03","05",2) gives "03 05 0001 5a5b" and "03 05 0002
    // 5a58".
    QString records;
    for (int address = 1; address <= count; ++address)
        records += QStringLiteral("%1 %2 %3 %4\n")
                       .arg(QLatin1String(model), QLatin1String(version))
                       .arg(address, 4, 16, QLatin1Char('0'))
                       .arg(address ^ 0x5A5A, 4, 16, QLatin1Char('0'));
    return records;
}

// An unreadable or missing file gives an empty array, so it shows as size 0 in the size checks.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// QtTest runs init() before each test and cleanup() after it; init() makes the folders,
// translation, communication and message box, and start() then opens a session and builds the
// windows on top of them.
class FirmwareUpgradeTest : public QObject {
    Q_OBJECT

private:
    // This is new for each test; its data/ and shared/ subfolders are the data folder and the
    // installed-data folder given to the program.
    std::unique_ptr<QTemporaryDir> folder_;
    AppPaths paths_;
    QString language_ = QStringLiteral("ENG");
    std::unique_ptr<MTTranslate> translation_;
    std::unique_ptr<MTCommunication> communication_;
    Settings settings_;
    std::unique_ptr<TfMainDW> window_;
    std::unique_ptr<TfMB> messageBox_;
    std::unique_ptr<TfWait> waitWindow_;
    // The firmware object is given this object's windows, so it is made after it and reset before
    // it.
    std::unique_ptr<ProgramChipDownload> chipDownload_;
    std::unique_ptr<ProgramFirmwareUpgrade> firmware_;

    // The program's windows and commands on a session with the adapter of
    // the model, as the program makes them.
    void start(int model, bool sessionReady = true) {
        // The model and port must be set before the session starts; these tests use ZV_MODEL_KWD
        // as the USB adapter and ZV_MODEL_KWA as the serial one.
        communication_->Downloader().Setup(model, QStringLiteral("COM1"));
        // The session opens even when sessionReady is false; that flag only reaches the windows
        // and the firmware object.
        QCOMPARE(startSession(*communication_), std::uint8_t(ZV_OK));
        window_ = std::make_unique<TfMainDW>(*translation_, language_, TfMainDW::Hooks{});
        waitWindow_ = std::make_unique<TfWait>();
        chipDownload_ = std::make_unique<ProgramChipDownload>(*window_, *waitWindow_, *communication_, settings_,
                                                              paths_.dataFolder);
        firmware_ = std::make_unique<ProgramFirmwareUpgrade>(*window_, chipDownload_->windows, *communication_,
                                                             sessionReady, paths_);
        window_->show();
        // InitPrg sets the commands up for the session state, and trigger() below fails on any
        // disabled action.
        window_->InitPrg(sessionReady);
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    // The action runs synchronously, so any modal dialog it opens must already be answered by a
    // timer or a MessageAnswer made before the call.
    void trigger(const char* command) {
        auto* action = window_->findChild<QAction*>(QLatin1String(command));
        QVERIFY(action);
        QVERIFY(action->isEnabled());
        action->trigger();
    }

    // The first `count` bytes the chip holds (as far as it is in use for -2).
    // Pages that look blank give 233 but are read all the same when `blankPagesToo`.
    QByteArray chipBytes(int count, bool blankPagesToo = false) {
        // read receives how many bytes the chip actually gave, which may be fewer than count.
        std::int32_t read = 0;
        // On a failed read the returned text "unread, status N" cannot equal the expected bytes,
        // so the comparison fails and shows the status.
        const std::uint8_t status = communication_->Chip().RawDownload(count, read);
        if (status != ZV_OK && !(blankPagesToo && status == ZV_STATUS_BLANK_PAGE))
            return QByteArray("unread, status ") + QByteArray::number(status);
        auto data = std::make_unique<RawBuffer>();
        // The buffer is filled with the downloaded data, and only the first `read` bytes are
        // returned.
        communication_->Chip().RawDownloadData(*data);
        return QByteArray(reinterpret_cast<const char*>(data->data()), read);
    }

private slots:
    void initTestCase() {
        // A failure in initTestCase stops the whole run, so no test runs without the simulated
        // installation.
        QVERIFY2(qEnvironmentVariableIsSet("ZORVIK_SIMULATOR"), "ctest names the simulated installation");
    }

    void init() {
        // Files from one test never reach the next, but the simulated chip keeps its contents
        // between tests.
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        QVERIFY(QDir(folder_->path()).mkpath(QStringLiteral("data")));
        QVERIFY(QDir(folder_->path()).mkpath(QStringLiteral("shared")));
        paths_.dataFolder = folder_->filePath(QStringLiteral("data/"));
        paths_.installedData = folder_->filePath(QStringLiteral("shared/"));
        // No workbook: every text stays English.
        translation_ = std::make_unique<MTTranslate>(folder_->filePath(QStringLiteral("none.xls")), language_);
        communication_ = std::make_unique<MTCommunication>();
        messageBox_ = std::make_unique<TfMB>();
        // The message box is registered for the whole program here and unregistered in cleanup
        // before it is destroyed.
        setProgramMessageBox(messageBox_.get());
        communication_->SetDataShow(&WaitProgress);
    }

    void cleanup() {
        // Teardown order matters: the firmware object refers to the download windows, and those
        // refer to the wait and main windows; communication is closed only if init made it.
        firmware_.reset();
        chipDownload_.reset();
        waitWindow_.reset();
        window_.reset();
        setProgramMessageBox(nullptr);
        messageBox_.reset();
        if (communication_) communication_->CloseCommunication();
        communication_.reset();
        folder_.reset();
    }

    void theAdaptersFirmwareIsChecked_data() {
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("records");  // empty: no file; "garbage": not a firmware file
        QTest::addColumn<QString>("folder");   // where the upgrade file lies
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("captions");

        // In `current` the highest D1 version is 04, equal to the installed one, which gives the
        // latest-version message; `newer` reaches 05.
        const QString current = QStringLiteral("D1 01 0001 1111\nD1 04 0001 4444\n");
        const QString newer = QStringLiteral("D1 04 0001 4444\nD1 05 0001 5555\n");
        const QStringList latest{QStringLiteral("2: You have the latest version of adapter firmware (version 04)")};
        const QStringList ok{QStringLiteral("OK")};
        const QStringList error{QStringLiteral("Error")};
        const auto cannot = [](const char* reason) {
            return QStringList{QStringLiteral("1: Unable to upgrade adapter!") + QLatin1String(reason)};
        };
        // The serial model is refused on the menu with the " (KWE,KWD?))" reason.
        const int usb = ZV_MODEL_KWD;
        const int serial = ZV_MODEL_KWA;
        const QString data = QStringLiteral("data");
        const QString shared = QStringLiteral("shared");

        QTest::newRow("up to date, menu") << usb << current << data << false << latest << ok;
        // Silent rows call CheckDownloaderFirmware(true), as at program start; none of them shows
        // a message, whatever the file holds.
        QTest::newRow("up to date, start") << usb << current << data << true << QStringList() << QStringList();
        QTest::newRow("up to date, installed file") << usb << current << shared << false << latest << ok;
        QTest::newRow("newer in the file, menu") << usb << newer << data << false << QStringList() << QStringList();
        QTest::newRow("newer in the file, start") << usb << newer << data << true << QStringList() << QStringList();
        // A file holding only records of another model gives no message at all.
        QTest::newRow("another hardware model only")
            << usb << QStringLiteral("E1 04 0001 4444\n") << data << false << QStringList() << QStringList();
        QTest::newRow("no file, menu") << usb << QString() << data << false << cannot(" (downloader.vau)") << error;
        QTest::newRow("no file, start") << usb << QString() << data << true << QStringList() << QStringList();
        QTest::newRow("not a firmware file, menu")
            << usb << QStringLiteral("garbage") << data << false << cannot(" (vau info)") << error;
        QTest::newRow("not a firmware file, start")
            << usb << QStringLiteral("garbage") << data << true << QStringList() << QStringList();
        QTest::newRow("serial adapter, menu") << serial << current << data << false << cannot(" (KWE,KWD?))") << error;
        QTest::newRow("serial adapter, start") << serial << current << data << true << QStringList() << QStringList();
    }

    void theAdaptersFirmwareIsChecked() {
        QFETCH(int, model);
        QFETCH(QString, records);
        QFETCH(QString, folder);
        QFETCH(bool, silent);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, captions);

        // The file is always named downloader.vau; the folder column picks data/ or shared/, and
        // the shared row shows that the installed copy is found too.
        const QString vauFile = folder_->filePath(folder + QStringLiteral("/downloader.vau"));
        if (records == QStringLiteral("garbage")) {
            QFile file(vauFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 100 bytes of 'x' give a file that exists but is not a packed firmware file.
            file.write(QByteArray(100, 'x'));
        } else if (!records.isEmpty()) {
            packFirmware(records, vauFile);
        }
        start(model);
        // It is made before the command so that it records every message the command shows.
        MessageAnswer answers;
        if (silent)
            firmware_->CheckDownloaderFirmware(true);
        else
            trigger("amiDownloaderUpgrade");
        QCOMPARE(answers.texts, shown);
        QCOMPARE(answers.captions, captions);

        // Checking never upgrades: the adapter keeps its version.
        if (model == ZV_MODEL_KWD) {
            std::uint8_t installed = 0;
            QCOMPARE(communication_->Downloader().ReadEEPROM(0, installed), std::uint8_t(ZV_OK));
            QCOMPARE(installed, kInstalledVersion);
            QCOMPARE(communication_->Downloader().vFW(), kInstalledVersion);
        }
    }

    // Without a session nothing is checked, not even whether the file is there.
    void withoutASessionNothingIsChecked() {
        // The session opens, but the firmware object is told it is not ready.
        start(ZV_MODEL_KWD, false);
        MessageAnswer answers;
        firmware_->CheckDownloaderFirmware(false);
        QCOMPARE(answers.texts, QStringList());
    }

    // The user picks the file in the file-open dialog for reader firmware
    // files; the chip then holds the file's bytes from address 0.
    void theChosenFileBecomesAnUpgradeChip() {
        const QString vupFile = folder_->filePath(QStringLiteral("reader.vup"));
        // 300 records pack to 16 + 300 × 18 = 5416 bytes, over 4096 and within the chip's 8192.
        packFirmware(firmwareWords("03", "05", 300), vupFile);
        const QByteArray firmware = fileBytes(vupFile);
        QVERIFY(firmware.size() > 4096 && firmware.size() <= kDS1996Capacity);
        start(ZV_MODEL_KWA);

        QStringList filters;
        QString suffix;
        // The timer fires only once the modal dialog's loop runs, so it finds the dialog, records
        // its filter and suffix, and accepts the file; if no dialog is up, the comparisons below
        // fail.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            filters = dialog->nameFilters();
            suffix = dialog->defaultSuffix();
            dialog->selectFile(vupFile);
            static_cast<QDialog*>(dialog)->accept();
        });
        MessageAnswer answers;
        trigger("amiChipFirmwareUpgrade");
        QCOMPARE(filters, QStringList{QStringLiteral("Varno Upgrade N.U.V. (*.vup)")});
        QCOMPARE(suffix, QStringLiteral("vup"));
        QCOMPARE(answers.texts, QStringList{QStringLiteral("2: Upgrade chip was created successfully.")});
        // The wait window must be hidden again once the command has returned.
        QVERIFY(waitWindow_->isHidden());
        // Only the file's length is read back, starting at address 0.
        QCOMPARE(chipBytes(int(firmware.size())), firmware);
    }

    void aBadFileLeavesTheChipAlone_data() {
        QTest::addColumn<QString>("chosen");   // relative to the folder; empty: cancelled
        QTest::addColumn<int>("recordCount");  // packed into it; 0: no file
        QTest::addColumn<QString>("shown");    // the start of the one message; empty: none
        const QString failed = QStringLiteral("1: Error during upgrade chip creating. Try again please.");
        QTest::newRow("cancelled") << QString() << 0 << QString();
        // With a record count of 0 the file is never created.
        QTest::newRow("missing file") << QStringLiteral("absent.vup") << 0 << failed;
        // 16 bytes of header and 18 per record: 9016 bytes.
        QTest::newRow("larger than the chip") << QStringLiteral("large.vup") << 500 << failed;
        // The directory of 250 'd' characters is never created; the message is matched by its
        // start only.
        QTest::newRow("path too long") << QString(250, u'd') + QStringLiteral("/reader.vup") << 0
                                       << QStringLiteral("1: The path of the firmware file is too long");
    }

    void aBadFileLeavesTheChipAlone() {
        QFETCH(QString, chosen);
        QFETCH(int, recordCount);
        QFETCH(QString, shown);
        // An empty name makes chooseFile return an empty string, as a cancelled dialog would.
        const QString file = chosen.isEmpty() ? QString() : folder_->filePath(chosen);
        if (recordCount > 0) {
            packFirmware(firmwareWords("03", "05", recordCount), file);
            // 500 records pack to 9016 bytes, more than the 8192 the chip holds.
            QVERIFY(fileBytes(file).size() > kDS1996Capacity);
        }
        start(ZV_MODEL_KWA);
        // The chip must answer before the snapshot is taken.
        QCOMPARE(communication_->Chip().Touch(), std::uint8_t(ZV_OK));
        // The whole chip, whatever an earlier test left on it.
        const QByteArray before = chipBytes(kDS1996Capacity, true);
        // If the read failed, `before` holds the "unread, status" text, which becomes the failure
        // message.
        QVERIFY2(before.size() == kDS1996Capacity, before.constData());

        int choices = 0;
        // This replaces the file dialog, and counting the calls proves that the command asks
        // exactly once, even when it then fails.
        firmware_->chooseFile = [&] {
            ++choices;
            return file;
        };
        MessageAnswer answers;
        trigger("amiChipFirmwareUpgrade");
        QCOMPARE(choices, 1);
        if (shown.isEmpty()) {
            QCOMPARE(answers.texts, QStringList());
        } else {
            QCOMPARE(answers.texts.size(), 1);
            QVERIFY2(answers.texts.first().startsWith(shown), qPrintable(answers.texts.first()));
        }
        QVERIFY(waitWindow_->isHidden());
        // The whole chip, blank pages included, must match the snapshot, so none of these choices
        // writes anything.
        QCOMPARE(chipBytes(kDS1996Capacity, true), before);
    }
};

}  // namespace qvd

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(qvd::FirmwareUpgradeTest)
#include "firmware_upgrade_qtest.moc"
