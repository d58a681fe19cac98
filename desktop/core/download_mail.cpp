#include "desktop/core/download_mail.h"

#include "desktop/core/mail_header.h"
#include "desktop/core/translation_table.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace qvd {
namespace {

constexpr long kConnectSeconds = 30;
constexpr long kReplySeconds = 60;

struct CurlCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MimeCleanup {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using Curl = std::unique_ptr<CURL, CurlCleanup>;
using List = std::unique_ptr<curl_slist, ListCleanup>;
using Mime = std::unique_ptr<curl_mime, MimeCleanup>;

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

void append(List& list, const QByteArray& line) {
    curl_slist* longer = curl_slist_append(list.get(), line.constData());
    if (!longer) throw std::bad_alloc();
    (void)list.release();
    list.reset(longer);
}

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

struct Attachment {
    QByteArray fileName;
    QByteArray type;
    QByteArray data;
};

std::vector<Attachment> attachmentsOf(const QString& baseName) {
    std::vector<Attachment> attachments;
    if (baseName.isEmpty()) return attachments;
    const std::pair<const char*, const char*> kinds[] = {{".csv", "text/csv"}, {".qvd", "application/octet-stream"}};
    for (const auto& [suffix, type] : kinds) {
        QFile file(baseName + QLatin1String(suffix));
        if (!file.open(QIODevice::ReadOnly)) fail(MailStep::Attachment, file.fileName() + ": " + file.errorString());
        attachments.push_back({QFileInfo(file.fileName()).fileName().toUtf8(), type, file.readAll()});
    }
    return attachments;
}

// What the conversation with the server showed: the last command curl sent
// and the server's last reply. Only the command word is kept (and the
// address of MAIL and RCPT): the lines after AUTH carry the credentials.
struct Conversation {
    QByteArray command;
    QByteArray address;
    QByteArray reply;
    bool quitting = false;
};

int watch(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* conversation = static_cast<Conversation*>(user);
    if (conversation->quitting) return 0;  // the farewell after a failure tells nothing
    const QByteArray line = QByteArray(data, qsizetype(size)).trimmed();
    if (type == CURLINFO_HEADER_IN) {
        conversation->reply = line;
    } else if (type == CURLINFO_HEADER_OUT) {
        const QByteArray word = line.split(' ').value(0).toUpper();
        static const QByteArray kCommands[] = {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"};
        if (std::find(std::begin(kCommands), std::end(kCommands), word) == std::end(kCommands)) return 0;
        if (word == "QUIT") {
            conversation->quitting = true;
            return 0;
        }
        conversation->command = word;
        const qsizetype open = line.indexOf('<');
        conversation->address =
            (word == "MAIL" || word == "RCPT") && open >= 0 ? line.mid(open + 1, line.indexOf('>') - open - 1) : "";
        conversation->reply.clear();
    }
    return 0;
}

MailStep failedStep(CURLcode code, const Conversation& conversation) {
    switch (code) {
        case CURLE_LOGIN_DENIED:
            return MailStep::Authenticate;
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            return MailStep::StartTls;
        default:
            break;
    }
    const QByteArray& command = conversation.command;
    if (command.isEmpty() || command == "EHLO" || command == "HELO") return MailStep::Connect;
    if (command == "STARTTLS") return MailStep::StartTls;
    if (command == "AUTH") return MailStep::Authenticate;
    if (command == "MAIL") return MailStep::Sender;
    if (command == "RCPT") return MailStep::Recipient;
    return MailStep::Send;
}

void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The server's host name as it may stand in the URL and in the sender.
QString checkedHost(const QString& host) {
    if (host.isEmpty() || hasControlCharacter(host) || host.contains(QRegularExpression(QStringLiteral("[\\s/@?#]"))))
        fail(MailStep::Connect, QStringLiteral("\"%1\"").arg(host));
    return host;
}

struct Message {
    QByteArray url;
    QByteArray sender;
    std::vector<Recipient> recipients;
    List headers;
    QByteArray body;
    std::vector<Attachment> attachments;
};

// One conversation with the server: connect, (STARTTLS,) (log in,) send,
// quit. Throws MailError naming the step that failed.
void transfer(const Message& message, const QByteArray* user, const QByteArray* password, bool& loginOffered) {
    initialiseCurl();
    Curl curl(curl_easy_init());
    if (!curl) throw std::bad_alloc();
    CURL* handle = curl.get();
    char reason[CURL_ERROR_SIZE] = {};
    Conversation conversation;

    List recipients;
    for (const Recipient& recipient : message.recipients) append(recipients, "<" + recipient.envelope + ">");

    Mime mime(curl_mime_init(handle));
    curl_mimepart* text = curl_mime_addpart(mime.get());
    curl_mime_data(text, message.body.constData(), size_t(message.body.size()));
    curl_mime_type(text, "text/plain; charset=UTF-8");
    curl_mime_encoder(text, "quoted-printable");
    for (const Attachment& attachment : message.attachments) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_data(part, attachment.data.constData(), size_t(attachment.data.size()));
        curl_mime_filename(part, attachment.fileName.constData());
        curl_mime_type(part, attachment.type.constData());
        curl_mime_encoder(part, "base64");
    }

    curl_easy_setopt(handle, CURLOPT_URL, message.url.constData());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, reason);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, kReplySeconds);
    // The password must not cross the network readable: encrypt whenever the
    // server can, and carry on in the clear with a server that cannot.
    curl_easy_setopt(handle, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    if (user) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, user->constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password->constData());
        curl_easy_setopt(handle, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, ("<" + message.sender + ">").constData());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, message.headers.get());
    curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.get());
    // Watches the commands and replies only; nothing of it is logged.
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &watch);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &conversation);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);

    const CURLcode code = curl_easy_perform(handle);
    if (code == CURLE_OK) return;
    // Logging in was asked for, but the server offers other mechanisms only:
    // curl refuses before it sends AUTH.
    if (code == CURLE_LOGIN_DENIED && user && conversation.command != "AUTH") {
        loginOffered = false;
        return;
    }
    const MailStep step = failedStep(code, conversation);
    QString detail = QString::fromUtf8(conversation.reply);
    if (detail.isEmpty() || detail.startsWith(u'2') || detail.startsWith(u'3'))
        detail = QString::fromUtf8(reason[0] ? reason : curl_easy_strerror(code));
    if ((step == MailStep::Recipient || step == MailStep::Sender) && !conversation.address.isEmpty())
        detail = QString::fromUtf8(conversation.address) + " (" + detail + ")";
    fail(step, detail);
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
    Message message;
    message.url =
        "smtp://" + (host.contains(u':') ? "[" + host.toUtf8() + "]" : host.toUtf8()) + ":" + QByteArray::number(port);
    message.sender = mailSenderAddress(host).toUtf8();
    message.recipients = recipientsOf(settings.Recipients);
    message.attachments = attachmentsOf(baseName);

    std::vector<Mailbox> to;
    for (const Recipient& recipient : message.recipients) to.push_back(recipient.header);
    append(message.headers, "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    append(message.headers, addressField("From", {{QString(), QString::fromUtf8(message.sender)}}));
    append(message.headers, addressField("To", to));
    append(message.headers, unstructuredField("Subject", settings.Subject + u' ' + sensorNumber));
    append(message.headers,
           "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@" + host.toUtf8() + ">");
    message.body = (settings.Body + u' ' + sensorNumber).toUtf8();

    // A name of blanks is the settings' empty name: no login is tried with it.
    if (!settings.SMTPLogin || settings.UserName.trimmed().isEmpty()) {
        bool unused = true;
        transfer(message, nullptr, nullptr, unused);
        return;
    }
    QByteArray user = settings.UserName.toUtf8();
    QByteArray password = QString::fromLocal8Bit(settings.Password).toUtf8();
    bool loginOffered = true;
    const auto forget = [&] { password.fill('\0'); };
    try {
        transfer(message, &user, &password, loginOffered);
        // A server that does not offer AUTH LOGIN gets the mail without a login.
        if (!loginOffered) transfer(message, nullptr, nullptr, loginOffered);
    } catch (...) {
        forget();
        throw;
    }
    forget();
}

}  // namespace qvd
