#pragma once

#include "desktop/core/mtini.h"

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace qvd {

// The step of sending a mail that failed.
enum class MailStep : quint8 {
    Address,       // an address of the settings cannot go into a message
    Attachment,    // a file to attach cannot be read
    Connect,       // the server cannot be reached or does not greet
    StartTls,      // the server offered an encrypted connection that could not be made
    Authenticate,  // the server refused the user name or password
    Sender,        // the server refused the sender address
    Recipient,     // the server refused a recipient
    Send,          // the message itself was refused or the connection broke
};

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
