// The adapter setup dialog and the adapter number command, on the simulated
// installation of binding_scenario.json: the serial adapter on COM1 and the
// USB adapter with the identity 81 00000000C1D2 EF.
#include "desktop/dialogs/adapter_setup.h"

#include "desktop/core/app_paths.h"
#include "desktop/core/ini_file.h"
#include "desktop/core/mt_communication.h"
#include "desktop/core/program_settings.h"
#include "desktop/dialogs/message_dlg.h"
#include "tests/desktop/dialogs/message_answer.h"
#include "tests/desktop/workbook_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

namespace qvd {
namespace {

const QString kChanged = QStringLiteral("2: Adapter setup was changed.\nApplication will be closed.");

QRadioButton* entry(TfAdapterSetupEx& dialog, int index) {
    static const char* const names[] = {"rbKWC", "rbKWA", "rbKWE", "rbKWD"};
    return dialog.findChild<QRadioButton*>(QString::fromLatin1(names[index]));
}

int checkedEntry(TfAdapterSetupEx& dialog) {
    for (int index = 0; index < 4; ++index)
        if (entry(dialog, index)->isChecked()) return index;
    return -1;
}

QComboBox* ports(TfAdapterSetupEx& dialog) { return dialog.findChild<QComboBox*>(QStringLiteral("cbxPort")); }
QComboBox* usbAdapters(TfAdapterSetupEx& dialog) { return dialog.findChild<QComboBox*>(QStringLiteral("cbxUsb")); }

QStringList itemsFrom(QComboBox* box, int first) {
    QStringList items;
    for (int index = first; index < box->count(); ++index)
        items << box->itemText(index) + QStringLiteral(" -> ") + box->itemData(index).toString();
    return items;
}

// A machine with a USB serial bridge that has a stable name, an on-board
// port without one, and two USB adapters alike but for their serial numbers.
AttachedAdapters machineWithAdapters() {
    AttachedAdapters adapters;
    AdapterPlace bridge;
    bridge.port = QStringLiteral("/dev/ttyUSB0");
    bridge.stableName = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K2Q9B-if00-port0");
    AdapterPlace onBoard;
    onBoard.port = QStringLiteral("/dev/ttyS0");
    adapters.places << bridge << onBoard;
    for (const char* serial : {"FT1234AB", "FT5678CD"}) {
        AdapterPlace usb;
        usb.kind = AdapterPlace::Kind::Usb;
        usb.usbId = QStringLiteral("0403:6001");
        usb.description = QStringLiteral("VARNO adapter KWD");
        usb.serialNumber = QString::fromLatin1(serial);
        usb.port = QStringLiteral("usb:") + usb.serialNumber;
        adapters.places << usb;
    }
    return adapters;
}

// The settings of one run in a folder of their own, as the program keeps
// them: read at the start, written at the end.
struct SettingsRun {
    explicit SettingsRun(MTCommunication& communication)
        : paths{true, folder.filePath(QStringLiteral("qvdownload.ini")), folder.path() + u'/', folder.path() + u'/'},
          program(communication, paths, paths.settingsFile) {}

    IniFile written() {
        IniFile ini;
        if (!program.save() || !ini.load(paths.settingsFile)) qWarning("the settings were not written");
        return ini;
    }

    QTemporaryDir folder;
    AppPaths paths;
    ProgramSettings program;
};

}  // namespace

class AdapterSetupTest : public QObject {
    Q_OBJECT

private slots:
    void init() { setProgramMessageBox(&messageBox_); }
    void cleanup() { setProgramMessageBox(nullptr); }

    // The list: the four adapters, the serial one also named KWB; COM1 to
    // COM9 first.
    void listsTheAdaptersAndTheFirstNinePorts() {
        TfAdapterSetupEx dialog(communication_.Downloader(), [] {});
        QCOMPARE(dialog.size(), QSize(TfAdapterSetupEx::kClientWidth, TfAdapterSetupEx::kClientHeight));
        QStringList captions;
        for (int index = 0; index < 4; ++index) captions << entry(dialog, index)->text();
        QCOMPARE(captions, QStringList({"Adapter KWC", "Adapter KWA/KWB", "Adapter KWE", "Adapter KWD"}));
        for (int index = 0; index < TfAdapterSetupEx::kComEntries; ++index)
            QCOMPARE(ports(dialog)->itemText(index), QStringLiteral("COM%1").arg(index + 1));
        QCOMPARE(ports(dialog)->currentIndex(), 0);
        QCOMPARE(checkedEntry(dialog), 0);
    }

    // The form and its message in the program's language; the second name
    // of the serial adapter is added to the translated entry.
    void isTranslated() {
        CzechWorkbook workbook;
        QVERIFY2(workbook.write({{"Adapter setup", "Nastavení adaptéru"},
                                 {"Adapter KWA", "Adaptér KWA"},
                                 {"Adapter port", "Port adaptéru"},
                                 {"Adapter setup was changed.", "Nastavení adaptéru bylo změněno."},
                                 {"Application will be closed.", "Aplikace bude ukončena."}}),
                 qPrintable(workbook.error));
        setGlobalTranslation(workbook.translation.get());
        communication_.Downloader().Setup(1, QStringLiteral("COM1"));
        TfAdapterSetupEx dialog(communication_.Downloader(), [] {});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Nastavení adaptéru"));
        QCOMPARE(entry(dialog, 1)->text(), QStringLiteral("Adaptér KWA/KWB"));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("lPort"))->text(), QStringLiteral("Port adaptéru"));
        dialog.show();
        entry(dialog, 2)->click();
        MessageAnswer answers;
        dialog.findChild<QPushButton*>(QStringLiteral("hbOK"))->click();
        setGlobalTranslation(nullptr);
        QCOMPARE(answers.texts, QStringList{"2: Nastavení adaptéru bylo změněno.\nAplikace bude ukončena."});
    }

    // Each showing starts from the library's port and model. A port name
    // that is not COM1 to COM9 selects no entry and the rest still follows
    // the library; the port choice is off for the USB adapter.
    void opensOnTheLibrarysAdapter_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("portIndex");
        QTest::addColumn<int>("typeIndex");
        QTest::newRow("COM5, USB") << "COM5" << 7 << 4 << 3;
        QTest::newRow("COM1, serial") << "COM1" << 1 << 0 << 1;
        QTest::newRow("COM9, serial KWE") << "COM9" << 5 << 8 << 2;
        QTest::newRow("COM12, 1-Wire") << "COM12" << 3 << -1 << 0;
        QTest::newRow("COM0") << "COM0" << 1 << -1 << 1;
        QTest::newRow("absent device") << "/dev/qvd-no-such-port" << 5 << -1 << 2;
        QTest::newRow("no number") << "COMX" << 1 << -1 << 1;
        QTest::newRow("other spelling") << "com03" << 1 << 2 << 1;
        QTest::newRow("empty") << "" << 3 << -1 << 0;
    }
    void opensOnTheLibrarysAdapter() {
        QFETCH(QString, port);
        QFETCH(int, model);
        QFETCH(int, portIndex);
        QFETCH(int, typeIndex);
        TfAdapterSetupEx dialog(communication_.Downloader(), [] {});
        // Set apart from the library's, so that the showing must move both.
        ports(dialog)->setCurrentIndex(2);
        entry(dialog, typeIndex == 1 ? 2 : 1)->setChecked(true);
        communication_.Downloader().setCom(port);
        communication_.Downloader().setModel(model);
        dialog.show();
        QCOMPARE(dialog.OldPort, port);
        QCOMPARE(dialog.OldAdapterType, model);
        QCOMPARE(ports(dialog)->currentIndex(), portIndex);
        QCOMPARE(checkedEntry(dialog), typeIndex);
        QCOMPARE(ports(dialog)->isEnabled(), typeIndex != TfAdapterSetupEx::kUsbAdapterIndex);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("lPort"))->isEnabled(), ports(dialog)->isEnabled());
    }

    // A model the list does not have leaves the choice as it was.
    void anUnknownModelKeepsTheChoice() {
        TfAdapterSetupEx dialog(communication_.Downloader(), [] {});
        entry(dialog, 2)->setChecked(true);
        communication_.Downloader().Setup(4, QStringLiteral("COM2"));
        dialog.show();
        QCOMPARE(checkedEntry(dialog), 2);
        QCOMPARE(ports(dialog)->currentIndex(), 1);
    }

    // Choosing the USB adapter switches the port choice off, another kind
    // back on.
    void theUsbAdapterNeedsNoPort() {
        TfAdapterSetupEx dialog(communication_.Downloader(), [] {});
        communication_.Downloader().Setup(1, QStringLiteral("COM1"));
        dialog.show();
        entry(dialog, 3)->click();
        QVERIFY(!ports(dialog)->isEnabled());
        entry(dialog, 0)->click();
        QVERIFY(ports(dialog)->isEnabled());
    }

    // OK hands the choice to the library. A change says so and ends the
    // program, whose settings then keep the new adapter; no change ends
    // nothing and says nothing.
    void okEndsTheProgramOnAChange_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("choosePort");  // -1: as shown
        QTest::addColumn<int>("chooseType");  // -1: as shown
        QTest::addColumn<QString>("newPort");
        QTest::addColumn<int>("newModel");
        QTest::newRow("nothing changed") << "COM5" << 7 << -1 << -1 << "COM5" << 7;
        QTest::newRow("the same again") << "COM2" << 1 << 1 << 1 << "COM2" << 1;
        QTest::newRow("only the model") << "COM1" << 1 << -1 << 2 << "COM1" << 5;
        QTest::newRow("only the port") << "COM1" << 1 << 3 << -1 << "COM4" << 1;
        QTest::newRow("the serial adapter") << "COM5" << 7 << 0 << 1 << "COM1" << 1;
        QTest::newRow("the 1-Wire adapter") << "COM5" << 7 << 8 << 0 << "COM9" << 3;
        // A port the list does not show stays the library's: OK without a
        // change ends nothing, and a new model keeps the port.
        QTest::newRow("COM12 kept") << "COM12" << 3 << -1 << -1 << "COM12" << 3;
        QTest::newRow("device kept") << "/dev/qvd-no-such-port" << 1 << -1 << -1 << "/dev/qvd-no-such-port" << 1;
        QTest::newRow("device, new model") << "/dev/qvd-no-such-port" << 1 << -1 << 2 << "/dev/qvd-no-such-port" << 5;
        QTest::newRow("COM12 to a listed port") << "COM12" << 3 << 6 << -1 << "COM7" << 3;
        // The same port under another spelling is no change.
        QTest::newRow("com3 kept") << "com3" << 1 << -1 << -1 << "com3" << 1;
        QTest::newRow("com3 to COM4") << "com3" << 1 << 3 << -1 << "COM4" << 1;
    }
    void okEndsTheProgramOnAChange() {
        QFETCH(QString, port);
        QFETCH(int, model);
        QFETCH(int, choosePort);
        QFETCH(int, chooseType);
        QFETCH(QString, newPort);
        QFETCH(int, newModel);
        SettingsRun run(communication_);
        communication_.Downloader().Setup(model, port);
        int ended = 0;
        TfAdapterSetupEx dialog(communication_.Downloader(), [&ended] { ++ended; });
        dialog.show();
        if (choosePort >= 0) ports(dialog)->setCurrentIndex(choosePort);
        if (chooseType >= 0) entry(dialog, chooseType)->click();
        MessageAnswer answers;
        dialog.findChild<QPushButton*>(QStringLiteral("hbOK"))->click();

        const bool changed = newPort != port || newModel != model;
        QCOMPARE(answers.texts, changed ? QStringList{kChanged} : QStringList());
        QCOMPARE(ended, changed ? 1 : 0);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(communication_.Downloader().com(), newPort);
        QCOMPARE(communication_.Downloader().model(), newModel);
        const IniFile ini = run.written();
        QCOMPARE(ini.readString("Adapter", "Port", {}), newPort);
        QCOMPARE(ini.readInteger("Adapter", "Typ", 0), newModel);
    }

    // Cancel leaves the library as it was.
    void cancelChangesNothing() {
        communication_.Downloader().Setup(1, QStringLiteral("COM1"));
        int ended = 0;
        TfAdapterSetupEx dialog(communication_.Downloader(), [&ended] { ++ended; });
        dialog.show();
        ports(dialog)->setCurrentIndex(5);
        entry(dialog, 3)->click();
        dialog.findChild<QPushButton*>(QStringLiteral("hbCancel"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(communication_.Downloader().com(), QStringLiteral("COM1"));
        QCOMPARE(communication_.Downloader().model(), 1);
        QCOMPARE(ended, 0);
    }

    // Without a hook of its own the dialog ends the application's message
    // loop, also from the modal dialog the menu command runs.
    void aChangeEndsTheMessageLoop() {
        communication_.Downloader().Setup(1, QStringLiteral("COM1"));
        TfAdapterSetupEx dialog(communication_.Downloader());
        MessageAnswer answers;
        QTimer::singleShot(0, &dialog, [&dialog] {
            QTimer::singleShot(0, &dialog, [&dialog] {
                entry(dialog, 2)->click();
                dialog.findChild<QPushButton*>(QStringLiteral("hbOK"))->click();
            });
            dialog.exec();
        });
        // Should the loop not end, the test fails instead of waiting for ever.
        QTimer::singleShot(60000, [] { QCoreApplication::exit(1); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(answers.texts, QStringList{kChanged});
        QCOMPARE(communication_.Downloader().model(), 5);
    }

    // After COM1 to COM9 the serial ports the machine has, by their stable
    // names where they have one; the USB adapters by serial number after the
    // search for any.
    void offersTheMachinesPortsAndUsbAdapters() {
        communication_.Downloader().Setup(1, QStringLiteral("COM1"));
        TfAdapterSetupEx dialog(communication_.Downloader(), [] {}, nullptr, machineWithAdapters);
        dialog.show();
        QCOMPARE(itemsFrom(ports(dialog), TfAdapterSetupEx::kComEntries),
                 QStringList({"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K2Q9B-if00-port0 -> "
                              "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K2Q9B-if00-port0",
                              "/dev/ttyS0 -> /dev/ttyS0"}));
        QCOMPARE(itemsFrom(usbAdapters(dialog), 0),
                 QStringList({"Any USB adapter -> ", "FT1234AB (VARNO adapter KWD) -> usb:FT1234AB",
                              "FT5678CD (VARNO adapter KWD) -> usb:FT5678CD"}));
        QVERIFY(!usbAdapters(dialog)->isEnabled());
        entry(dialog, 3)->click();
        QVERIFY(usbAdapters(dialog)->isEnabled());
        for (int index = 0; index < 4; ++index) QVERIFY(entry(dialog, index)->isEnabled());
    }

    // What OK hands the library: a typed device path, a stable name, a USB
    // adapter by its serial number, or the port as it was for any USB adapter.
    void okHandsTheChosenOrTypedPort_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("typed");   // empty: nothing typed
        QTest::addColumn<int>("portEntry");   // -1: as shown
        QTest::addColumn<int>("chooseType");  // -1: as shown
        QTest::addColumn<int>("usbEntry");    // -1: as shown
        QTest::addColumn<QString>("newPort");
        QTest::addColumn<int>("newModel");
        QTest::newRow("typed path") << "COM1" << 1 << "/dev/ttyAMA0" << -1 << -1 << -1 << "/dev/ttyAMA0" << 1;
        QTest::newRow("typed COM name") << "COM1" << 1 << "COM12" << -1 << -1 << -1 << "COM12" << 1;
        QTest::newRow("stable name") << "COM1" << 5 << "" << 9 << -1 << -1
                                     << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K2Q9B-if00-port0" << 5;
        QTest::newRow("USB by serial") << "COM5" << 7 << "" << -1 << -1 << 2 << "usb:FT5678CD" << 7;
        QTest::newRow("serial to USB") << "COM1" << 1 << "" << -1 << 3 << 1 << "usb:FT1234AB" << 7;
        QTest::newRow("USB serial kept") << "usb:FT1234AB" << 7 << "" << -1 << -1 << -1 << "usb:FT1234AB" << 7;
        QTest::newRow("absent serial kept") << "usb:FT0000XX" << 7 << "" << -1 << -1 << -1 << "usb:FT0000XX" << 7;
        QTest::newRow("back to any") << "usb:FT1234AB" << 7 << "" << 4 << -1 << 0 << "COM5" << 7;
    }
    void okHandsTheChosenOrTypedPort() {
        QFETCH(QString, port);
        QFETCH(int, model);
        QFETCH(QString, typed);
        QFETCH(int, portEntry);
        QFETCH(int, chooseType);
        QFETCH(int, usbEntry);
        QFETCH(QString, newPort);
        QFETCH(int, newModel);
        communication_.Downloader().Setup(model, port);
        int ended = 0;
        TfAdapterSetupEx dialog(communication_.Downloader(), [&ended] { ++ended; }, nullptr, machineWithAdapters);
        dialog.show();
        if (!typed.isEmpty()) {
            ports(dialog)->lineEdit()->selectAll();
            QTest::keyClicks(ports(dialog)->lineEdit(), typed);
        }
        if (portEntry >= 0) ports(dialog)->setCurrentIndex(portEntry);
        if (chooseType >= 0) entry(dialog, chooseType)->click();
        if (usbEntry >= 0) usbAdapters(dialog)->setCurrentIndex(usbEntry);
        MessageAnswer answers;
        dialog.findChild<QPushButton*>(QStringLiteral("hbOK"))->click();
        QCOMPARE(communication_.Downloader().com(), newPort);
        QCOMPARE(communication_.Downloader().model(), newModel);
        const bool changed = newPort != port || newModel != model;
        QCOMPARE(answers.texts, changed ? QStringList{kChanged} : QStringList());
        QCOMPARE(ended, changed ? 1 : 0);
    }

    // A model that cannot work here is not offered, and says why.
    void modelsThatCannotWorkHereAreUnavailable() {
        communication_.Downloader().Setup(1, QStringLiteral("COM1"));
        AttachedAdapters bare;
        bare.usbProblem = QStringLiteral("ftdi_new: USB could not be initialised");
        TfAdapterSetupEx dialog(communication_.Downloader(), [] {}, nullptr, [bare] { return bare; });
        dialog.show();
        for (int index = 0; index < 3; ++index) {
            QVERIFY(!entry(dialog, index)->isEnabled());
            QCOMPARE(entry(dialog, index)->toolTip(), QStringLiteral("No serial port on this machine."));
        }
        QVERIFY(!entry(dialog, 3)->isEnabled());
        QCOMPARE(entry(dialog, 3)->toolTip(),
                 QStringLiteral("USB is not accessible: ftdi_new: USB could not be initialised"));
        // The library's choice is still shown.
        QCOMPARE(checkedEntry(dialog), 1);
    }

    // On the simulated installation the dialog offers what it has: the
    // serial adapter on COM1 and the USB adapter, by its serial number.
    void offersTheSimulatedInstallation() {
        communication_.Downloader().Setup(7, QStringLiteral("COM5"));
        TfAdapterSetupEx dialog(communication_.Downloader(), [] {});
        dialog.show();
        QCOMPARE(ports(dialog)->count(), TfAdapterSetupEx::kComEntries);
        QCOMPARE(itemsFrom(usbAdapters(dialog), 1), QStringList{"KWU00001 (VARNO adapter KWD) -> usb:KWU00001"});
        for (int index = 0; index < 4; ++index) QVERIFY(entry(dialog, index)->isEnabled());
        // The named one answers.
        communication_.Downloader().Setup(7, QStringLiteral("usb:KWU00001"));
        QCOMPARE(communication_.StartCommunication(), std::uint8_t(ZV_OK));
        QCOMPARE(communication_.Downloader().GetNumber(), std::uint8_t(ZV_OK));
        QCOMPARE(communication_.CloseCommunication(), std::uint8_t(ZV_OK));
    }

    // The adapter number: the identifier of the adapter that answers now, in
    // its wide form; an adapter that does not answer is told as such.
    void showsTheAdapterNumber() {
        communication_.Downloader().Setup(7, QString());
        QCOMPARE(communication_.StartCommunication(), std::uint8_t(ZV_OK));
        MessageAnswer answers;
        amiDownloaderNumberClick(communication_);
        QCOMPARE(answers.texts, QStringList{"2: Adapter number: 81-00000000C1D2*EF"});
        QCOMPARE(communication_.CloseCommunication(), std::uint8_t(ZV_OK));
    }
    void aSilentAdapterGivesTheSessionWarning() {
        // No 1-Wire driver adapter in this installation.
        communication_.Downloader().Setup(3, QStringLiteral("COM1"));
        MessageAnswer answers;
        amiDownloaderNumberClick(communication_);
        QCOMPARE(answers.texts.size(), 1);
        QVERIFY2(answers.texts.first().startsWith("1: Unable to initialize communication! ("),
                 qPrintable(answers.texts.first()));
        QVERIFY(!answers.texts.first().contains("Adapter number"));
    }

private:
    MTCommunication communication_;
    TfMB messageBox_;
};

}  // namespace qvd

QTEST_MAIN(qvd::AdapterSetupTest)
#include "adapter_setup_qtest.moc"
