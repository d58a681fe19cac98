#include "desktop/dialogs/program_download_ui.h"

#include "desktop/dialogs/main_window.h"
#include "desktop/dialogs/message_dlg.h"
#include "desktop/dialogs/read_chip_prompt.h"
#include "desktop/dialogs/wait_window.h"

#include <QCoreApplication>

namespace qvd {

bool ProgramDownloadUi::TouchData(QString& ID) { return prompt_.TouchData(ID); }

QString ProgramDownloadUi::SensorSerial() const { return prompt_.SensorSerial(); }

void ProgramDownloadUi::showWait(const QString& mainCaption) { wait_.Show(mainCaption, 100, QString(), 100); }

void ProgramDownloadUi::hideWait() { wait_.hide(); }

void ProgramDownloadUi::error(const QString& text) { MyMessageDlg(text, QString(), MessageKind::Error); }

bool ProgramDownloadUi::confirm(const QString& question) {
    return MyMessageDlg(question, QString(), MessageKind::Confirmation,
                        buttonSet({MessageButton::Yes, MessageButton::No}), MessageButton::Yes, 0) == kModalYes;
}

void ProgramDownloadUi::processMessages() { QCoreApplication::processEvents(); }

void MessageListSink::clear() { window_.clearMessages(); }

void MessageListSink::add(const QString& line) { window_.addMessage(line); }

}  // namespace qvd
