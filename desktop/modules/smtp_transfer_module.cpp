/*
 * Sends one message over SMTP with libcurl and reports the result in an SmtpOutcome. transfer
 * builds the recipient list, the extra headers and a MIME body (a quoted-printable text part, then
 * one base64 part per attachment), sets the connection, encryption and login options, and runs the
 * transfer. A debug callback records the last command sent and the last reply in a Conversation.
 * failedStep and the detail text use that record to say at which step a failure happened. The
 * exported entry point turns any standard exception into a failure at the Connect step.
 */
#include "desktop/core/smtp_transfer.h"

#include <QList>

#include <curl/curl.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>

// The SMTP transfer by libcurl, as a module of its own (see smtp_transfer.h).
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

void append(List& list, const QByteArray& line) {
    curl_slist* longer = curl_slist_append(list.get(), line.constData());
    // A null result means the append failed; the list is unchanged and still owned by list.
    if (!longer) throw std::bad_alloc();
    (void)list.release();
    // The old pointer is released first because appending to a non-empty list returns the same
    // head, and reset would otherwise free the list it just extended.
    list.reset(longer);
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

// Returns 0 in every case. Incoming header lines are server replies and outgoing ones are
// commands. Words outside kCommands are ignored, so message data and the credential lines after
// AUTH never replace the stored command. A new command clears reply, so a stored reply always
// answers the stored command.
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

// curl codes that name a step are mapped first. Otherwise the step comes from the last command
// sent: an empty command (nothing sent yet) or a greeting means the connection itself failed, and
// any later command such as DATA counts as Send.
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
    // call_once runs the global initialisation once, however many transfers start and from
    // whichever threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void transfer(const SmtpMessage& message, SmtpOutcome& outcome) {
    initialiseCurl();
    Curl curl(curl_easy_init());
    if (!curl) throw std::bad_alloc();
    CURL* handle = curl.get();
    // curl writes its own failure text here. The buffer is a local of this function and so
    // outlives curl_easy_perform.
    char reason[CURL_ERROR_SIZE] = {};
    Conversation conversation;

    // The lists and the MIME tree are declared after curl, so they are destroyed before the handle
    // that uses them.
    List recipients;
    for (const QByteArray& recipient : message.recipients) append(recipients, "<" + recipient + ">");
    List headers;
    for (const QByteArray& header : message.headers) append(headers, header);

    Mime mime(curl_mime_init(handle));
    curl_mimepart* text = curl_mime_addpart(mime.get());
    curl_mime_data(text, message.body.constData(), size_t(message.body.size()));
    curl_mime_type(text, "text/plain; charset=UTF-8");
    curl_mime_encoder(text, "quoted-printable");
    for (const SmtpAttachment& attachment : message.attachments) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_data(part, attachment.data.constData(), size_t(attachment.data.size()));
        curl_mime_filename(part, attachment.fileName.constData());
        curl_mime_type(part, attachment.type.constData());
        curl_mime_encoder(part, "base64");
    }

    curl_easy_setopt(handle, CURLOPT_URL, message.url.constData());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, reason);
    // Keeps curl from using signals to time out name lookups.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, kReplySeconds);
    // The password must not cross the network readable: encrypt whenever the
    // server can, and carry on in the clear with a server that cannot.
    curl_easy_setopt(handle, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    // Logging in needs both a user and a password; when either is missing, no credentials are set
    // at all.
    const bool login = message.user && message.password;
    if (login) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, message.user->constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, message.password->constData());
        curl_easy_setopt(handle, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
    const QByteArray sender = "<" + message.sender + ">";
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, sender.constData());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.get());
    // Watches the commands and replies only; nothing of it is logged.
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &watch);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &conversation);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);

    const CURLcode code = curl_easy_perform(handle);
    if (code == CURLE_OK) {
        outcome.result = SmtpOutcome::Result::Sent;
        return;
    }
    // Logging in was asked for, but the server offers other mechanisms only:
    // curl refuses before it sends AUTH.
    if (code == CURLE_LOGIN_DENIED && login && conversation.command != "AUTH") {
        outcome.result = SmtpOutcome::Result::LoginNotOffered;
        return;
    }
    outcome.result = SmtpOutcome::Result::Failed;
    outcome.step = failedStep(code, conversation);
    outcome.detail = conversation.reply;
    // A reply starting with 2 or 3 signals success or a go-ahead and says nothing about the
    // failure. In that case, and when there was no reply, curl's error buffer is used, or the text
    // for the code when the buffer is empty. Example: a TLS failure after a 250 reply to EHLO
    // reports curl's message.
    if (outcome.detail.isEmpty() || outcome.detail.startsWith('2') || outcome.detail.startsWith('3'))
        outcome.detail = reason[0] ? QByteArray(reason) : QByteArray(curl_easy_strerror(code));
    // Only sender and recipient failures carry the address they concerned.
    if (outcome.step == MailStep::Recipient || outcome.step == MailStep::Sender) outcome.address = conversation.address;
}

}  // namespace
}  // namespace qvd

// No exception leaves the module.
extern "C" __attribute__((visibility("default"))) void qvdSmtpTransfer(const qvd::SmtpMessage& message,
                                                                        qvd::SmtpOutcome& outcome) {
    // Any std::exception, such as bad_alloc from the allocations in transfer, becomes a failure at
    // Connect with its text as the detail.
    try {
        qvd::transfer(message, outcome);
    } catch (const std::exception& failure) {
        outcome.result = qvd::SmtpOutcome::Result::Failed;
        outcome.step = qvd::MailStep::Connect;
        outcome.detail = failure.what();
    }
}
