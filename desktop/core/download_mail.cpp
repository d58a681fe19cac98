#include "desktop/core/download_mail.h"

#include "desktop/core/mail_header.h"
#include "desktop/core/translation_table.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <vector>

namespace qvd {
namespace {

// The step's text as the error box shows it.
QString stepText(MailStep step) {
    switch (step) {
        case MailStep::Address:
            return translateText(QStringLiteral("Invalid mail address"));
        case MailStep::Attachment:
            return translateText(QStringLiteral("Cannot read the file to attach"));
        case MailStep::Connect:
            return translateText(QStringLiteral("Cannot connect to the SMTP server"));
        case MailStep::StartTls:
            return translateText(QStringLiteral("Cannot encrypt the connection to the SMTP server"));
        case MailStep::Authenticate:
            return translateText(QStringLiteral("The SMTP server refused the login"));
        case MailStep::Sender:
            return translateText(QStringLiteral("The SMTP server refused the sender"));
        case MailStep::Recipient:
            return translateText(QStringLiteral("The SMTP server refused the recipient"));
        case MailStep::Send:
            return translateText(QStringLiteral("Sending the mail failed"));
    }
    return {};
}

[[noreturn]] void fail(MailStep step, const QString& detail) { throw MailError(step, stepText(step) + ": " + detail); }

// A line break or other control character in a header would end the header
// and let the rest of the text make headers of its own.
bool hasControlCharacter(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
    return false;
}

// A display name as the user typed it, its quotes taken off.
QString unquoted(const QString& name) {
    if (name.size() < 2 || !name.startsWith(u'"') || !name.endsWith(u'"')) return name;
    QString text;
    for (qsizetype i = 1; i + 1 < name.size(); ++i) {
        if (name[i] == u'\\' && i + 2 < name.size()) ++i;
        text += name[i];
    }
    return text;
}

// A recipient as the message's header names it ("Name <address>" or a bare
// address) and as the envelope gives it to the server.
struct Recipient {
    Mailbox header;
    QByteArray envelope;
};

std::vector<Recipient> recipientsOf(const QStringList& entries) {
    std::vector<Recipient> recipients;
    for (const QString& entry : entries) {
        const QString header = entry.trimmed();
        if (header.isEmpty()) continue;  // the list's own separators
        QString name;
        QString address = header;
        const qsizetype open = header.lastIndexOf(u'<');
        if (open >= 0 && header.endsWith(u'>')) {
            name = unquoted(header.left(open).trimmed());
            address = header.mid(open + 1, header.size() - open - 2).trimmed();
        }
        if (hasControlCharacter(header) || address.isEmpty() || address.contains(u'<') || address.contains(u'>') ||
            address.contains(u' '))
            fail(MailStep::Address, QStringLiteral("\"%1\"").arg(entry.simplified()));
        recipients.push_back({{name, address}, address.toUtf8()});
    }
    if (recipients.empty())
        throw MailError(MailStep::Address, translateText(QStringLiteral("The mail has no recipient.")));
    return recipients;
}

std::vector<SmtpAttachment> attachmentsOf(const QString& baseName) {
    std::vector<SmtpAttachment> attachments;
    if (baseName.isEmpty()) return attachments;
    const std::pair<const char*, const char*> kinds[] = {{".csv", "text/csv"}, {".qvd", "application/octet-stream"}};
    for (const auto& [suffix, type] : kinds) {
        QFile file(baseName + QLatin1String(suffix));
        if (!file.open(QIODevice::ReadOnly)) fail(MailStep::Attachment, file.fileName() + ": " + file.errorString());
        attachments.push_back({QFileInfo(file.fileName()).fileName().toUtf8(), type, file.readAll()});
    }
    return attachments;
}

// The server's host name as it may stand in the URL and in the sender.
QString checkedHost(const QString& host) {
    if (host.isEmpty() || hasControlCharacter(host) || host.contains(QRegularExpression(QStringLiteral("[\\s/@?#]"))))
        fail(MailStep::Connect, QStringLiteral("\"%1\"").arg(host));
    return host;
}

// One conversation with the server: connect, (STARTTLS,) (log in,) send,
// quit. Throws MailError naming the step that failed; false when a login
// was asked for but the server does not offer it.
bool transfer(const SmtpMessage& message) {
    const SmtpOutcome outcome = smtpTransfer(message);
    switch (outcome.result) {
        case SmtpOutcome::Result::Sent:
            return true;
        case SmtpOutcome::Result::LoginNotOffered:
            return false;
        case SmtpOutcome::Result::Failed:
            break;
    }
    QString detail = QString::fromUtf8(outcome.detail);
    if (!outcome.address.isEmpty()) detail = QString::fromUtf8(outcome.address) + " (" + detail + ")";
    fail(outcome.step, detail);
}

}  // namespace

MailError::MailError(MailStep step, const QString& text) : std::runtime_error(text.toStdString()), step_(step) {}

QString mailSenderAddress(const QString& smtpHost) {
    const qsizetype dot = smtpHost.indexOf(u'.');
    return QStringLiteral("qvdownloader@") + (dot < 0 ? smtpHost : smtpHost.mid(dot + 1));
}

void SendDownloadMail(const rDownloaderEmail& settings, const QString& sensorNumber, const QString& baseName) {
    const QString host = checkedHost(settings.SMTP);
    const quint16 port = quint16(settings.Port);
    SmtpMessage message;
    message.url =
        "smtp://" + (host.contains(u':') ? "[" + host.toUtf8() + "]" : host.toUtf8()) + ":" + QByteArray::number(port);
    message.sender = mailSenderAddress(host).toUtf8();
    const std::vector<Recipient> recipients = recipientsOf(settings.Recipients);
    message.attachments = attachmentsOf(baseName);

    std::vector<Mailbox> to;
    for (const Recipient& recipient : recipients) {
        to.push_back(recipient.header);
        message.recipients.push_back(recipient.envelope);
    }
    message.headers = {
        "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1(),
        addressField("From", {{QString(), QString::fromUtf8(message.sender)}}),
        addressField("To", to),
        unstructuredField("Subject", settings.Subject + u' ' + sensorNumber),
        "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@" + host.toUtf8() + ">",
    };
    message.body = (settings.Body + u' ' + sensorNumber).toUtf8();

    // A name of blanks is the settings' empty name: no login is tried with it.
    if (!settings.SMTPLogin || settings.UserName.trimmed().isEmpty()) {
        transfer(message);
        return;
    }
    QByteArray user = settings.UserName.toUtf8();
    QByteArray password = QString::fromLocal8Bit(settings.Password).toUtf8();
    const auto forget = [&] { password.fill('\0'); };
    try {
        SmtpMessage withLogin = message;
        withLogin.user = &user;
        withLogin.password = &password;
        // A server that does not offer AUTH LOGIN gets the mail without a login.
        if (!transfer(withLogin)) transfer(message);
    } catch (...) {
        forget();
        throw;
    }
    forget();
}

}  // namespace qvd
