#pragma once

#include "desktop/core/mtini.h"
#include "desktop/core/smtp_transfer.h"

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace qvd {

// A mail that was not sent. what() (UTF-8) names the step and carries the
// server's or the transfer's own reason; it never contains the password.
class MailError : public std::runtime_error {
public:
    MailError(MailStep step, const QString& text);
    MailStep step() const { return step_; }

private:
    MailStep step_;
};

// The sender address of every mail: "qvdownloader@" and the server's host
// name after its first dot, the whole host name when it has none.
QString mailSenderAddress(const QString& smtpHost);

// Mails the two files of a download ("<baseName>.csv", then
// "<baseName>.qvd"; none when baseName is empty) to every recipient of the
// settings through their SMTP server. Subject and body are the settings'
// texts, a blank and the sensor number. Logs in with AUTH LOGIN when the
// settings ask for it and the server offers it, and encrypts the connection
// with STARTTLS whenever the server offers that. Throws MailError; the files
// stay where they are in any case.
void SendDownloadMail(const rDownloaderEmail& settings, const QString& sensorNumber, const QString& baseName);

}  // namespace qvd
