// qvd-screenshots: pictures of the program's windows for the README, taken
// on the offscreen platform against a simulated installation, so that they
// show the windows as the code of the day draws them.
//
//   qvd-screenshots <folder>
//
// writes one PNG per window into <folder> and ends with status 0, or names
// the window it could not take and ends with status 1.
#include "desktop/core/application_title.h"
#include "desktop/core/mt_communication.h"
#include "desktop/core/session_start.h"
#include "desktop/core/settings.h"
#include "desktop/core/start_options.h"
#include "desktop/core/translation_table.h"
#include "desktop/dialogs/adapter_setup.h"
#include "desktop/dialogs/colorize.h"
#include "desktop/dialogs/create_chip.h"
#include "desktop/dialogs/email_settings.h"
#include "desktop/dialogs/main_window.h"
#include "desktop/dialogs/message_dlg.h"
#include "desktop/dialogs/program_download_ui.h"
#include "desktop/dialogs/program_start.h"
#include "desktop/dialogs/read_chip_prompt.h"
#include "desktop/dialogs/test_data_chip.h"
#include "desktop/dialogs/wait_window.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLoggingCategory>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace qvd {
namespace {

// Virtual time: the transfer chip of last night's rounds on the serial
// adapter, downloaded in an instant.
constexpr const char* kScenario = R"({
  "name": "screenshots",
  "time": "virtual",
  "serialAdapter": {
    "port": "COM1",
    "chips": [ { "name": "transfer", "type": "DS1996", "serial": "0x000000C0FFEE", "transfer": { "seed": 1 } } ]
  }
})";

class Camera {
public:
    explicit Camera(QString folder) : folder_(std::move(folder)) {}

    bool save(const QString& name, QWidget& window) {
        QApplication::processEvents();
        return store(name, window.grab().toImage());
    }

    // Runs `open`, which shows a modal window and waits for it; the window
    // is taken once it is up, then closed.
    bool saveModal(const QString& name, const std::function<void()>& open) {
        QImage shot;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&shot, &poll] {
            QWidget* window = QApplication::activeModalWidget();
            if (window == nullptr || !window->isVisible()) return;
            poll.stop();
            shot = window->grab().toImage();
            if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->reject();
            else
                window->close();
        });
        poll.start();
        open();
        return store(name, shot);
    }

private:
    bool store(const QString& name, const QImage& shot) {
        const QString file = QDir(folder_).filePath(name + QStringLiteral(".png"));
        if (shot.isNull() || !shot.save(file)) {
            std::fprintf(stderr, "The window \"%s\" could not be taken into %s.\n", qPrintable(name),
                         qPrintable(file));
            return false;
        }
        std::printf("%s\n", qPrintable(file));
        return true;
    }

    QString folder_;
};

int takeAll(const QString& folder) {
    QLoggingCategory::setFilterRules(QStringLiteral("qvd.translation.warning=false"));
    QTemporaryDir work;
    QString language = QStringLiteral("ENG");
    const MTTranslate translation(work.filePath(QStringLiteral("Quorvan.translate.xls")), language);
    createGlobalColorize(0);
    Camera camera(folder);
    bool taken = true;

    MTCommunication communication;
    communication.Downloader().Setup(ZV_MODEL_KWA, QStringLiteral("COM1"));
    TfMainDW window(translation, language, {});
    window.setWindowTitle(programTitle(QString()));
    window.resize(900, 560);
    TfMB messageBox;
    setProgramMessageBox(&messageBox);
    communication.SetDataShow(&WaitProgress);
    const bool ready = openProgramSession(communication);
    if (!ready) {
        std::fprintf(stderr, "The simulated adapter did not answer.\n");
        return 1;
    }

    // The main window after last night's transfer chip was downloaded.
    Settings settings;
    TfWait wait;
    ProgramChipDownload download(window, wait, communication, settings, work.path() + u'/');
    window.show();
    window.InitPrg(ready);
    window.findChild<QAction*>(QStringLiteral("amiChipDownloads"))->trigger();
    // The picture is of a download that listed its events, or of nothing.
    if (download.kbmNuvEvent.rowCount() == 0 || window.messages()->rowCount() <= download.kbmNuvEvent.rowCount()) {
        std::fprintf(stderr, "The simulated download listed no events.\n");
        return 1;
    }
    taken &= camera.save(QStringLiteral("main-window"), window);

    // The wait window as a download shows it.
    wait.Show(QStringLiteral("Downloading data to PC"), 100, QString(), 100);
    WaitProgress(40);
    taken &= camera.save(QStringLiteral("wait-window"), wait);
    wait.hide();

    // The read-chip prompt waiting for a chip.
    NoChipTouch noChip;
    TfReadChipEx prompt(noChip, &window);
    taken &= camera.saveModal(QStringLiteral("read-chip"), [&prompt] {
        QString id;
        prompt.TouchData(id);
    });

    // The warning of a start without the adapter.
    taken &= camera.saveModal(QStringLiteral("message-box"), [] {
        MyMessageDlg(sessionStartWarning(2), QString(), MessageKind::Warning);
    });

    rDownloaderEmail mail;
    mail.SendEmail = true;
    mail.From = QStringLiteral("patrol@example.org");
    mail.Recipients = {QStringLiteral("night.office@example.org"), QStringLiteral("security@example.org")};
    mail.Subject = QStringLiteral("Patrol data");
    mail.Body = QStringLiteral("The patrol data of the night are attached.");
    mail.SMTP = QStringLiteral("mail.example.org");
    mail.Port = 587;
    TfEmailSettings emailSettings(mail, {}, &window);
    taken &= camera.saveModal(QStringLiteral("email-settings"), [&emailSettings] { emailSettings.exec(); });

    TfCreateChipEx createChip(communication.Chip(), settings, &window);
    taken &= camera.saveModal(QStringLiteral("create-chip"), [&createChip] { createChip.CreateChip(); });

    TfAdapterSetupEx adapterSetup(communication.Downloader(), [] {}, &window);
    taken &= camera.saveModal(QStringLiteral("adapter-setup"), [&adapterSetup] { adapterSetup.exec(); });

    TfTestDataChipEx testDataChip(communication.Chip(), wait, &window);
    taken &= camera.saveModal(QStringLiteral("check-data-chip"), [&testDataChip] { testDataChip.exec(); });

    setProgramMessageBox(nullptr);
    closeSession(communication);
    return taken ? 0 : 1;
}

}  // namespace
}  // namespace qvd

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: qvd-screenshots <folder>\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The library picks its installation when it is loaded: the program
    // starts itself again on the screenshots' own.
    const qvd::OwnScenario installation(qvd::kScenario, argv);
    if (!installation.ok()) return 1;
    QApplication app(argc, argv);
    qvd::setApplicationTitle(qvd::programTitle(QString()));
    if (!QDir().mkpath(QString::fromLocal8Bit(argv[1]))) return 1;
    return qvd::takeAll(QString::fromLocal8Bit(argv[1]));
}
