#pragma once

#include <QByteArray>

#include <vector>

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

// One message as it goes to the SMTP server: the envelope, the header
// lines, the text and the files, all as they are sent.
struct SmtpAttachment {
    QByteArray fileName;
    QByteArray type;
    QByteArray data;
};

struct SmtpMessage {
    QByteArray url;  // smtp://host:port
    QByteArray sender;
    std::vector<QByteArray> recipients;
    std::vector<QByteArray> headers;
    QByteArray body;
    std::vector<SmtpAttachment> attachments;
    const QByteArray* user = nullptr;  // with a password: log in with AUTH LOGIN
    const QByteArray* password = nullptr;
};

// How one conversation with the server ended.
struct SmtpOutcome {
    enum class Result : quint8 {
        Sent,
        LoginNotOffered,  // a login was asked for, but the server offers no AUTH LOGIN
        Failed,
    };
    Result result = Result::Failed;
    MailStep step = MailStep::Connect;
    QByteArray detail;   // the server's last reply, or the transfer's own reason
    QByteArray address;  // the address the server refused (MAIL, RCPT)
};

// The sending itself lives in a module of its own, loaded at the first mail,
// so that a program that sends none does not load the transfer library and
// its dependencies. The module's one export.
using SmtpTransferFunction = void(const SmtpMessage& message, SmtpOutcome& outcome);
inline constexpr const char* kSmtpModule = "qvdownload-smtp.so";
inline constexpr const char* kSmtpTransferExport = "qvdSmtpTransfer";

// Connects, (STARTTLS,) (logs in,) sends and quits, through the module.
// A module that cannot be loaded fails the Connect step and says why.
SmtpOutcome smtpTransfer(const SmtpMessage& message);

}  // namespace qvd
