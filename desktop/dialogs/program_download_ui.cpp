/*
 * Connects the chip download to the program's windows. ProgramDownloadUi passes prompts to the
 * read-chip prompt, the wait window and MyMessageDlg. MessageListSink passes report lines to the
 * main window's list. ProgramChipDownload installs the wait window and the prompt as program-wide,
 * sets the main window's chipDownload hook, and undoes all three in its destructor.
 */
#include "desktop/dialogs/program_download_ui.h"

#include "desktop/core/application_title.h"
#include "desktop/core/program_settings.h"
#include "desktop/dialogs/main_window.h"
#include "desktop/dialogs/message_dlg.h"
#include "desktop/dialogs/read_chip_prompt.h"
#include "desktop/dialogs/wait_window.h"

#include <QApplication>
#include <QMessageBox>

namespace qvd {

bool ProgramDownloadUi::TouchData(QString& ID) { return prompt_.TouchData(ID); }

QString ProgramDownloadUi::SensorSerial() const { return prompt_.SensorSerial(); }

void ProgramDownloadUi::showWait(const QString& mainCaption) { wait_.Show(mainCaption, 100, QString(), 100); }

void ProgramDownloadUi::hideWait() { wait_.hide(); }

void ProgramDownloadUi::error(const QString& text) { MyMessageDlg(text, QString(), MessageKind::Error); }

bool ProgramDownloadUi::confirm(const QString& question) {
    // Only Yes counts as confirmed; No, ESC or the close box return false.
    return MyMessageDlg(question, QString(), MessageKind::Confirmation,
                        buttonSet({MessageButton::Yes, MessageButton::No}), MessageButton::Yes, 0) == kModalYes;
}

// Pumps events so that the windows repaint and answer while the library works.
void ProgramDownloadUi::processMessages() { QApplication::processEvents(); }

void MessageListSink::clear() { window_.clearMessages(); }

void MessageListSink::add(const QString& line) { window_.addMessage(line); }

void showPlainMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok);
    box.exec();
}

// Members are built in declaration order, so chipTouch exists before readChip, and readChip before
// windows, which hold references to them.
ProgramChipDownload::ProgramChipDownload(TfMainDW& window, TfWait& waitWindow, MTCommunication& communication,
                                         const Settings& settings, const QString& programFolder)
    : chipTouch(communication),
      readChip(chipTouch, &window),
      windows(readChip, waitWindow),
      report(window),
      window_(window) {
    setProgramWaitWindow(&waitWindow);
    setProgramReadChipPrompt(&readChip);
    // The options are built when the command runs, from the settings held by reference, so changes
    // made before the click apply; programFolder is captured by value.
    window.hooks().chipDownload = [this, &communication, &settings, programFolder] {
        MailNotices notices;
        notices.failed = [](const QString& failure) { MyMessageDlg(failure, QString(), MessageKind::Error); };
        notices.sent = [] { showPlainMessage(QStringLiteral("File was sent")); };
        ChipDownload download(communication, windows, report, kbmNuvEvent,
                              chipDownloadOptions(settings, programFolder, notices));
        const DownloadResult result = download.amiChipDownloadsClick();
        // An empty result keeps the events of the previous download.
        if (!result.events.isEmpty()) lastEvents = result.events;
    };
}

ProgramChipDownload::~ProgramChipDownload() {
    // The hook is emptied first so that the command does nothing once this object is gone; the
    // program-wide pointers are then cleared in the reverse order of setting.
    window_.hooks().chipDownload = {};
    setProgramReadChipPrompt(nullptr);
    setProgramWaitWindow(nullptr);
}

}  // namespace qvd
