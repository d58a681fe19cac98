#pragma once

#include "desktop/core/mtini.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qvd {

class GradientPanel;

// The "Email settings" dialog: mailing on or off, the recipients, the
// message's texts and the SMTP server. OK checks the entries, takes them over
// into the settings and, with mailing on, sends a test mail.
class TfEmailSettings : public QDialog {
    Q_OBJECT

public:
    static constexpr int kClientWidth = 545;
    static constexpr int kClientHeight = 488;

    // Sends a mail as SendDownloadMail does (settings, sensor number, base name).
    using MailSender = std::function<void(const rDownloaderEmail&, const QString&, const QString&)>;

    // settings: the in-memory record the dialog shows and changes.
    explicit TfEmailSettings(rDownloaderEmail& settings, MailSender sendMail = {}, QWidget* parent = nullptr);

    // Each showing starts from the settings.
    void FormShow();
    void hcbSendEmailClick();
    void hcbSMTPloginClick();
    void lbRecipientClick();
    void btAddRecipientClick();
    void btDeleteRecipientClick();
    void hbOKClick();

    // What is wrong with the entries, each problem a line break and its
    // translated text; empty when mailing is off or all is well.
    QString problems() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void takeOver();

    rDownloaderEmail& settings_;
    MailSender sendMail_;
    GradientPanel* panel_;
    QCheckBox* hcbSendEmail_;
    QLineEdit* aeRecipient_;
    QPushButton* btAddRecipient_;
    QListWidget* lbRecipient_;
    QPushButton* btDeleteRecipient_;
    QLineEdit* aeFrom_;
    QLineEdit* aeSubject_;
    QLineEdit* aeBody_;
    QCheckBox* hcbAskName_;
    QLineEdit* aeSMTP_;
    QLineEdit* aePort_;
    QCheckBox* hcbSMTPlogin_;
    QLineEdit* aeUserName_;
    QLineEdit* aePassword_;
    QPushButton* hbOK_;
    QPushButton* hbCancel_;
};

}  // namespace qvd
