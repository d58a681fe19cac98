/*
 * Builds and runs the dialog that edits the mail settings held in an rDownloaderEmail record. The
 * constructor lays the components out in a three-column grid (caption, field, button) and wires
 * the clicks. Each showing copies the record into the fields through FormShow. The check boxes
 * then enable or disable the fields that depend on them. OK runs problems, then takeOver writes
 * the fields back into the same record. With mailing on, a test mail follows through the injected
 * sender. Cancel leaves the record untouched.
 */
#include "desktop/dialogs/email_settings.h"

#include "desktop/core/download_mail.h"
#include "desktop/core/translation_table.h"
#include "desktop/dialogs/colorize.h"
#include "desktop/dialogs/dialog_parts.h"
#include "desktop/dialogs/gradient_panel.h"
#include "desktop/dialogs/message_dlg.h"
#include "desktop/dialogs/screen_centre.h"
#include "desktop/translation/form_translation.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace qvd {
namespace {

// An edit with its label in the grid's next row.
QLineEdit* addEdit(QGridLayout* grid, QWidget* panel, const char* labelName, const char* label, const char* name) {
    // The caption is the edit's buddy, so its shortcut moves the focus into the edit; the caption
    // goes in column 0 and the edit in column 1.
    auto* edit = named(new QLineEdit(panel), name);
    auto* caption = named(new QLabel(QString::fromLatin1(label), panel), labelName);
    caption->setBuddy(edit);
    // rowCount is one past the last row in use, so each call appends its row below the rows
    // already there.
    const int row = grid->rowCount();
    grid->addWidget(caption, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

// The settings hold a user name stored empty as one blank; a name of
// blanks is none.
bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

QCheckBox* addCheckBox(QGridLayout* grid, QWidget* panel, const char* name, const char* caption) {
    auto* check = named(new QCheckBox(QString::fromLatin1(caption), panel), name);
    // A check box spans all three columns, so its long caption can run across the caption, field
    // and button columns.
    grid->addWidget(check, grid->rowCount(), 0, 1, 3);
    return check;
}

}  // namespace

TfEmailSettings::TfEmailSettings(rDownloaderEmail& settings, MailSender sendMail, QWidget* parent)
    : QDialog(parent), settings_(settings), sendMail_(sendMail ? std::move(sendMail) : MailSender(SendDownloadMail)) {
    setObjectName(QStringLiteral("TfEmailSettings"));
    setWindowTitle(QStringLiteral("Email settings"));
    resize(kClientWidth, kClientHeight);

    panel_ = dialogPanel(this, "sEmailSettings");
    auto* grid = new QGridLayout(panel_);

    hcbSendEmail_ = addCheckBox(grid, panel_, "hcbSendEmail", "Send email after data download");
    aeRecipient_ = addEdit(grid, panel_, "lRecipient", "Recipient", "aeRecipient");
    btAddRecipient_ = flatButton(panel_, "btAddRecipient", "+");
    // rowCount minus one is the recipient row just added, so "+" sits in column 2 beside the
    // recipient edit.
    grid->addWidget(btAddRecipient_, grid->rowCount() - 1, 2);
    lbRecipient_ = named(new QListWidget(panel_), "lbRecipient");
    btDeleteRecipient_ = flatButton(panel_, "btDeleteRecipient", "-");
    const int listRow = grid->rowCount();
    grid->addWidget(lbRecipient_, listRow, 1);
    // AlignTop keeps "-" at the top of the list's tall row, next to its first entries.
    grid->addWidget(btDeleteRecipient_, listRow, 2, Qt::AlignTop);
    aeFrom_ = addEdit(grid, panel_, "lFrom", "Sender", "aeFrom");
    aeSubject_ = addEdit(grid, panel_, "lSubject", "Subject", "aeSubject");
    aeBody_ = addEdit(grid, panel_, "lBody", "Body", "aeBody");
    hcbAskName_ = addCheckBox(grid, panel_, "hcbAskName", "Ask for attachement name");
    aeSMTP_ = addEdit(grid, panel_, "lSMTP", "SMTP server", "aeSMTP");
    aePort_ = addEdit(grid, panel_, "lPort", "Port", "aePort");
    hcbSMTPlogin_ = addCheckBox(grid, panel_, "hcbSMTPlogin", "Login to SMTP server");
    aeUserName_ = addEdit(grid, panel_, "lUserName", "User name", "aeUserName");
    aePassword_ = addEdit(grid, panel_, "lPassword", "Password", "aePassword");
    aePassword_->setEchoMode(QLineEdit::Password);
    aePassword_->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));  // '*'

    // The OK/Cancel row spans all three columns in the grid's last row.
    grid->addLayout(okCancelRow(panel_, hbOK_, hbCancel_), grid->rowCount(), 0, 1, 3);

    connect(hcbSendEmail_, &QCheckBox::clicked, this, &TfEmailSettings::hcbSendEmailClick);
    connect(hcbSMTPlogin_, &QCheckBox::clicked, this, &TfEmailSettings::hcbSMTPloginClick);
    connect(lbRecipient_, &QListWidget::itemClicked, this, &TfEmailSettings::lbRecipientClick);
    connect(btAddRecipient_, &QPushButton::clicked, this, &TfEmailSettings::btAddRecipientClick);
    connect(btDeleteRecipient_, &QPushButton::clicked, this, &TfEmailSettings::btDeleteRecipientClick);
    connect(hbOK_, &QPushButton::clicked, this, &TfEmailSettings::hbOKClick);
    // Cancel only rejects and never calls takeOver, so the record keeps its values.
    connect(hbCancel_, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate
    colorizeForm(this);
    // Colouring and translation find components by the names given above, so they run only after
    // every component exists.
    translateForm(this);
    centreOnScreen(this);
}

void TfEmailSettings::showEvent(QShowEvent* event) {
    // FormShow runs before the base handler, so each showing starts from the record and drops
    // edits from an earlier cancelled showing.
    FormShow();
    QDialog::showEvent(event);
}

void TfEmailSettings::FormShow() {
    hcbSendEmail_->setChecked(settings_.SendEmail);
    lbRecipient_->clear();
    lbRecipient_->addItems(settings_.Recipients);
    const int last = settings_.LastRecipient;
    // A stored index outside the list selects nothing; with 3 entries, 3 or -1 both leave no row
    // selected.
    lbRecipient_->setCurrentRow(last >= 0 && last < lbRecipient_->count() ? last : -1);
    // The edit gets the first entry, not the selected one.
    if (lbRecipient_->count() > 0) aeRecipient_->setText(lbRecipient_->item(0)->text());
    aeFrom_->setText(settings_.From);
    aeSubject_->setText(settings_.Subject);
    aeBody_->setText(settings_.Body);
    hcbAskName_->setChecked(settings_.AskName);
    aeSMTP_->setText(settings_.SMTP);
    aePort_->setText(QString::number(settings_.Port));
    hcbSMTPlogin_->setChecked(settings_.SMTPLogin);
    // A stored name of blanks shows as an empty field.
    aeUserName_->setText(isBlank(settings_.UserName) ? QString() : settings_.UserName);
    // The password is kept as bytes in the local 8-bit encoding, and takeOver writes it back the
    // same way.
    aePassword_->setText(QString::fromLocal8Bit(settings_.Password));
    // setChecked does not emit clicked, so the enabled states for the loaded boxes have to be
    // applied here by hand.
    hcbSendEmailClick();
}

void TfEmailSettings::hcbSendEmailClick() {
    const bool on = hcbSendEmail_->isChecked();
    // The recipient edit, the list and its two buttons are not in this set, so they stay usable
    // whatever the box says.
    for (QWidget* control :
         std::initializer_list<QWidget*>{aeFrom_, aeSubject_, aeBody_, hcbAskName_, aeSMTP_, aePort_, hcbSMTPlogin_})
        control->setEnabled(on);
    if (on) {
        // With mailing on, the login fields follow the login box; with it off they are disabled
        // whatever the login box holds.
        hcbSMTPloginClick();
    } else {
        aeUserName_->setEnabled(false);
        aePassword_->setEnabled(false);
    }
}

void TfEmailSettings::hcbSMTPloginClick() {
    aeUserName_->setEnabled(hcbSMTPlogin_->isChecked());
    aePassword_->setEnabled(hcbSMTPlogin_->isChecked());
}

void TfEmailSettings::lbRecipientClick() {
    // currentItem is null when no row is selected, and then the edit is left as it is.
    if (const QListWidgetItem* selected = lbRecipient_->currentItem()) aeRecipient_->setText(selected->text());
}

void TfEmailSettings::btAddRecipientClick() {
    const QString text = aeRecipient_->text();
    // Only text with something besides blanks and with an '@' is added, untrimmed and with no
    // duplicate check: "name" is refused, while " a@b " goes in as typed.
    if (!text.trimmed().isEmpty() && text.contains(u'@')) lbRecipient_->addItem(text);
}

void TfEmailSettings::btDeleteRecipientClick() {
    const int row = lbRecipient_->currentRow();
    // takeItem gives up ownership of the item, so it is deleted here; with no current row (-1)
    // nothing is removed.
    if (row >= 0) delete lbRecipient_->takeItem(row);
    // The edit then shows the last remaining entry; when the list is empty the edit keeps its
    // text.
    if (lbRecipient_->count() > 0) aeRecipient_->setText(lbRecipient_->item(lbRecipient_->count() - 1)->text());
}

QString TfEmailSettings::problems() const {
    QString found;
    // With mailing off nothing is checked, so any entries pass.
    if (!hcbSendEmail_->isChecked()) return found;
    // Each problem starts with CRLF, so after the heading "Wrong data input:" the message lists
    // one problem per line.
    const auto problem = [&](const char* text) { found += "\r\n" + translateText(QString::fromLatin1(text)); };
    // Only the first entry is checked for being blank.
    if (lbRecipient_->count() == 0 || lbRecipient_->item(0)->text().trimmed().isEmpty())
        problem("Recipient is missing!");
    if (aeFrom_->text().isEmpty()) problem("Sender is missing!");
    if (aeSMTP_->text().isEmpty()) problem("SMTP server is missing!");
    bool number = false;
    // toInt reads base 10 and fails on an empty text, on trailing characters and on values outside
    // int: "25" passes, while "" and "25a" fail.
    aePort_->text().toInt(&number);
    if (!number) problem("Port has to be a number!");
    if (hcbSMTPlogin_->isChecked()) {
        // A user name of blanks counts as missing, but a password fails only when it is empty.
        if (isBlank(aeUserName_->text())) problem("User name is missing!");
        if (aePassword_->text().isEmpty()) problem("Password is missing!");
    }
    return found;
}

void TfEmailSettings::takeOver() {
    settings_.SendEmail = hcbSendEmail_->isChecked();
    settings_.Recipients.clear();
    for (int row = 0; row < lbRecipient_->count(); ++row) settings_.Recipients << lbRecipient_->item(row)->text();
    // The last row becomes the remembered recipient; an empty list keeps the stored index as it
    // was.
    if (lbRecipient_->count() > 0) settings_.LastRecipient = lbRecipient_->count() - 1;
    settings_.From = aeFrom_->text();
    settings_.Subject = aeSubject_->text();
    settings_.Body = aeBody_->text();
    settings_.AskName = hcbAskName_->isChecked();
    settings_.SMTP = aeSMTP_->text();
    // With mailing off the port is not checked; a text that is no number
    // leaves the stored port as it was rather than failing half way.
    bool number = false;
    const int port = aePort_->text().toInt(&number);
    if (number) settings_.Port = port;
    settings_.SMTPLogin = hcbSMTPlogin_->isChecked();
    // A field left blank keeps a blank name as the settings hold it.
    if (!isBlank(aeUserName_->text()) || !isBlank(settings_.UserName)) settings_.UserName = aeUserName_->text();
    settings_.Password = aePassword_->text().toLocal8Bit();
}

void TfEmailSettings::hbOKClick() {
    // On any problem the message lists them all and the dialog stays open with nothing taken over.
    if (const QString found = problems(); !found.isEmpty()) {
        MyMessageDlg(translateText(QStringLiteral("Wrong data input:")) + found,
                     translateText(QStringLiteral("Wrong data input")), MessageKind::Error);
        return;
    }
    takeOver();
    // The values stay taken over whatever the test mail does; the dialog
    // closes after its message.
    if (settings_.SendEmail) {
        try {
            // The test mail goes out with an empty sensor number and an empty base name.
            sendMail_(settings_, QString(), QString());
            MyMessageDlg(translateText(QStringLiteral("Test mail sent.")), QString(), MessageKind::Information);
        } catch (const std::exception& error) {
            MyMessageDlg(QString::fromUtf8(error.what()), QString(), MessageKind::Error);
        }
    }
    // The dialog accepts even when the test mail failed, because the settings were already taken
    // over.
    accept();
}

}  // namespace qvd
