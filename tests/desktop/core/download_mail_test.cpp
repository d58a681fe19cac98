/*
 * Exercises SendDownloadMail against smtp_sink.py, a test SMTP server started as a child process,
 * which saves each accepted message as a numbered JSON file in its own temporary folder. The
 * fixture writes a .csv and a .qvd file under one base name for the mail to attach, and
 * settingsFor points two recipients at the sink. sendError turns a thrown MailError into a value
 * whose step and text a case can check. The tests cover the sender address, recipients, header
 * encoding, login negotiation and failures that stop a mail.
 */
#include "desktop/core/download_mail.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace qvd {
namespace {

// A port on 127.0.0.1 that nothing listens on.
quint16 closedPort() {
    // Port zero in the address lets the system pick a free port, which getsockname reads back; the
    // socket never listens and is closed before returning.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    close(s);
    return ntohs(address.sin_port);
}

bool accepts(quint16 port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return connected;
}

// The test SMTP server (smtp_sink.py) in its own process, with the messages
// it accepted.
class SmtpSink {
public:
    // Starts the sink with the folder for its JSON files followed by the test's options, then
    // waits up to 30 seconds per read for its first full output line. Only a line starting with
    // PORT sets port_; otherwise it stays 0, which each test asserts against before sending.
    explicit SmtpSink(const QStringList& options) {
        process_.setProgram(QStringLiteral(QVD_PYTHON));
        process_.setArguments(QStringList{QStringLiteral(QVD_SMTP_SINK), folder_.path()} + options);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        QByteArray line;
        while (!line.endsWith('\n') && process_.waitForReadyRead(30000)) line += process_.readLine();
        if (line.startsWith("PORT ")) port_ = quint16(line.mid(5).trimmed().toUInt());
        // It listens before it tells its port; the check costs nothing.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (port_ && !accepts(port_) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Closes the sink's input and allows ten seconds for it to finish. After that it kills the
    // sink and waits again, so the process is gone before the members are destroyed.
    ~SmtpSink() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000)) process_.kill();
        process_.waitForFinished();
    }

    quint16 port() const { return port_; }

    // The messages in the order they arrived.
    std::vector<QJsonObject> mails() const {
        std::vector<QJsonObject> mails;
        // Reads 1.json, 2.json and so on until the first number without a file; a file that holds
        // no JSON object gives an empty object.
        for (int n = 1;; ++n) {
            QFile file(folder_.filePath(QStringLiteral("%1.json").arg(n)));
            if (!file.open(QIODevice::ReadOnly)) return mails;
            mails.push_back(QJsonDocument::fromJson(file.readAll()).object());
        }
    }

private:
    // Declared before process_, so it is destroyed after it and the folder outlives the sink.
    QTemporaryDir folder_;
    QProcess process_;
    quint16 port_ = 0;
};

// Login stays off and no files are named here; each test sets those itself. The second recipient
// carries a display name so that names and addresses can be checked apart.
rDownloaderEmail settingsFor(quint16 port) {
    rDownloaderEmail settings;
    settings.SendEmail = true;
    settings.Recipients = {QStringLiteral("anna@example.org"), QStringLiteral("Ben Guard <ben@example.org>")};
    settings.Subject = QStringLiteral("Downloaded data");
    settings.Body = QStringLiteral("Downloaded data are in attachement.");
    settings.SMTP = QStringLiteral("127.0.0.1");
    settings.Port = port;
    return settings;
}

// The error a send ends with, if any.
std::optional<MailError> sendError(const rDownloaderEmail& settings, const QString& sensor = {},
                                   const QString& baseName = {}) {
    try {
        SendDownloadMail(settings, sensor, baseName);
    } catch (const MailError& error) {
        return error;
    }
    return std::nullopt;
}

// A value that is no array, such as a null login, gives an empty list, which is how the cases
// compare against QStringList{}.
QStringList strings(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& item : value.toArray()) list << item.toString();
    return list;
}

class DownloadMailTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(files_.isValid());
        // The base name has no suffix; the attachments arrive as .csv and .qvd, and its ending
        // 0042 matches the sensor the first test sends.
        base_ = files_.filePath(QStringLiteral("20261213_1830_0042"));
        // CR LF line ends and non-ASCII letters check that the attachment arrives byte for byte.
        csv_ = QByteArray("Date;Time;Point\r\n13.12.2026;18:30;Brána č. 1\r\n");
        // 7 and 256 share no factor, so i*7%256 runs through all 256 byte values, each of them
        // twice over the 512 bytes.
        for (int i = 0; i < 512; ++i) qvd_.append(char(i * 7 % 256));
        write(".csv", csv_);
        write(".qvd", qvd_);
    }

    void write(const char* suffix, const QByteArray& bytes) {
        QFile file(base_ + QLatin1String(suffix));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir files_;
    QString base_;
    QByteArray csv_;
    QByteArray qvd_;
};

TEST(MailSenderAddress, IsTheHostAfterItsFirstDot) {
    const struct {
        const char* host;
        const char* sender;
    } cases[] = {
        {"smtp.example.org", "qvdownloader@example.org"},
        {"mailhost", "qvdownloader@mailhost"},
        {"a.b.c", "qvdownloader@b.c"},
        {"trailing.", "qvdownloader@"},
    };
    for (const auto& c : cases) EXPECT_EQ(mailSenderAddress(QString::fromLatin1(c.host)), QLatin1String(c.sender));
}

// The envelope gets bare addresses while To keeps the display name. The subject and body each get
// a space and the sensor appended, and no login is tried. Both files go along with their MIME
// types and stay on disk afterwards.
TEST_F(DownloadMailTest, SendsTextAndBothFilesToEveryRecipient) {
    SmtpSink sink({});
    ASSERT_NE(sink.port(), 0);
    rDownloaderEmail settings = settingsFor(sink.port());
    settings.Subject = QStringLiteral("Stažená data");  // not ASCII: encoded in the header
    // A recipient made only of blanks is dropped: it shows in neither rcpt_tos nor To.
    settings.Recipients.insert(1, QStringLiteral("  "));

    SendDownloadMail(settings, QStringLiteral("0042"), base_);

    const std::vector<QJsonObject> mails = sink.mails();
    ASSERT_EQ(mails.size(), 1u);
    const QJsonObject& mail = mails[0];
    EXPECT_EQ(mail["mail_from"].toString(), "qvdownloader@0.0.1");
    EXPECT_EQ(strings(mail["rcpt_tos"]), QStringList({"anna@example.org", "ben@example.org"}));
    EXPECT_EQ(mail["to"].toString(), "anna@example.org, Ben Guard <ben@example.org>");
    EXPECT_EQ(mail["subject"].toString(), "Stažená data 0042");
    EXPECT_EQ(mail["body"].toString(), "Downloaded data are in attachement. 0042");
    EXPECT_TRUE(mail["login"].isNull());
    const QJsonArray attachments = mail["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 2);
    EXPECT_EQ(strings(attachments[0]).mid(0, 2), QStringList({"20261213_1830_0042.csv", "text/csv"}));
    EXPECT_EQ(QByteArray::fromBase64(attachments[0][2].toString().toLatin1()), csv_);
    EXPECT_EQ(strings(attachments[1]).mid(0, 2), QStringList({"20261213_1830_0042.qvd", "application/octet-stream"}));
    EXPECT_EQ(QByteArray::fromBase64(attachments[1][2].toString().toLatin1()), qvd_);
    EXPECT_TRUE(QFile::exists(base_ + ".csv") && QFile::exists(base_ + ".qvd"));
}

// Even with an empty sensor the texts get their trailing space, as the raw header line shows; an
// empty base name attaches nothing.
TEST_F(DownloadMailTest, TheTestMailHasNoAttachmentAndTextsEndingInABlank) {
    SmtpSink sink({});
    ASSERT_NE(sink.port(), 0);

    SendDownloadMail(settingsFor(sink.port()), {}, {});

    const std::vector<QJsonObject> mails = sink.mails();
    ASSERT_EQ(mails.size(), 1u);
    const QByteArray raw = QByteArray::fromBase64(mails[0]["data"].toString().toLatin1());
    EXPECT_TRUE(raw.contains("\r\nSubject: Downloaded data \r\n")) << raw.constData();
    EXPECT_EQ(mails[0]["body"].toString(), "Downloaded data are in attachement. ");
    EXPECT_TRUE(mails[0]["attachments"].toArray().isEmpty());
}

// The CR LF inside the subject must not start a Bcc header or add eve to the envelope; only the
// two configured recipients receive the mail.
TEST_F(DownloadMailTest, ABreakInTheSubjectMakesNoHeader) {
    SmtpSink sink({});
    ASSERT_NE(sink.port(), 0);
    rDownloaderEmail settings = settingsFor(sink.port());
    settings.Subject = QStringLiteral("Data\r\nBcc: eve@example.org\r\n");

    SendDownloadMail(settings, QStringLiteral("7"), {});

    const std::vector<QJsonObject> mails = sink.mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_FALSE(strings(mails[0]["headers"]).contains("bcc"));
    EXPECT_EQ(strings(mails[0]["rcpt_tos"]), QStringList({"anna@example.org", "ben@example.org"}));
    EXPECT_TRUE(mails[0]["subject"].toString().startsWith("Data")) << mails[0]["subject"].toString().toStdString();
}

// The header section of a raw message, line by line as it travelled.
QList<QByteArray> headerLines(const QByteArray& raw) {
    QList<QByteArray> lines = raw.left(raw.indexOf("\r\n\r\n")).split('\n');
    for (QByteArray& line : lines) line.chop(line.endsWith('\r') ? 1 : 0);
    return lines;
}

// The lines of one header field of a raw message, as they were folded.
QList<QByteArray> headerField(const QList<QByteArray>& lines, const QByteArray& name) {
    QList<QByteArray> field;
    bool inside = false;
    for (const QByteArray& line : lines) {
        if (!line.startsWith(' ') && !line.startsWith('\t')) inside = line.toLower().startsWith(name.toLower() + ':');
        if (inside) field << line;
    }
    return field;
}

// Texts outside ASCII travel in the headers as RFC 2047 encoded words: the
// subject and the recipients' names, never their addresses. A word holds at
// most 75 characters and a line at most 78, so a long name takes several
// words; a reader decodes them back to the texts.
TEST_F(DownloadMailTest, NamesAndSubjectOutsideAsciiTravelAsEncodedWords) {
    SmtpSink sink({});
    ASSERT_NE(sink.port(), 0);
    rDownloaderEmail settings = settingsFor(sink.port());
    const QString longName = QStringLiteral("Ιωάννης Παπαδόπουλος-Κωνσταντινόπουλος του Αλεξάνδρου");
    settings.Recipients = {QStringLiteral("Jiří Novák <jiri@example.org>"),
                           longName + QStringLiteral(" <jan@example.org>"),
                           QStringLiteral("\"Guard, Ben\" <ben@example.org>"), QStringLiteral("anna@example.org")};
    settings.Subject = QStringLiteral("Stažená data z obchůzky číslo sedm, stanoviště Žižkov — noční směna");

    SendDownloadMail(settings, QStringLiteral("0042"), {});

    const std::vector<QJsonObject> mails = sink.mails();
    ASSERT_EQ(mails.size(), 1u);
    const QJsonObject& mail = mails[0];
    EXPECT_EQ(strings(mail["rcpt_tos"]),
              QStringList({"jiri@example.org", "jan@example.org", "ben@example.org", "anna@example.org"}));
    QStringList mailboxes;
    // to_addresses holds each decoded mailbox as a name and an address. Joining them with | shows
    // that the quotes and comma of the third name are unwrapped and that a bare address has an
    // empty name.
    for (const QJsonValue& mailbox : mail["to_addresses"].toArray()) mailboxes << strings(mailbox).join(u'|');
    EXPECT_EQ(mailboxes.join(u'\n').toStdString(),
              QStringList({"Jiří Novák|jiri@example.org", longName + "|jan@example.org", "Guard, Ben|ben@example.org",
                           "|anna@example.org"})
                  .join(u'\n')
                  .toStdString());
    EXPECT_EQ(mail["subject"].toString(), settings.Subject + " 0042");

    const QList<QByteArray> lines = headerLines(QByteArray::fromBase64(mail["data"].toString().toLatin1()));
    static const QRegularExpression encodedWord(QStringLiteral("=\\?[^?]+\\?[BbQq]\\?[^?]*\\?="));
    for (const char* name : {"To", "Subject"}) {
        const QList<QByteArray> field = headerField(lines, name);
        for (const QByteArray& line : field) {
            // Every physical line of both fields, folds included, stays within 78 characters of
            // printable ASCII.
            EXPECT_LE(line.size(), 78) << line.constData();
            EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
                << line.constData();
        }
        int words = 0;
        // The folded lines are joined without separators before matching; finding more than one
        // word per field shows that the long texts were split.
        for (auto it = encodedWord.globalMatch(QString::fromLatin1(field.join())); it.hasNext(); ++words)
            EXPECT_LE(it.next().capturedLength(), 75) << name;
        EXPECT_GT(words, 1) << field.join("\n").constData();
    }
    EXPECT_TRUE(headerField(lines, "To").join().contains("<jiri@example.org>"));
}

// Each case: the server's options, the settings' login, and either the login
// the server saw or the step that failed.
struct LoginCase {
    const char* name;
    QStringList server;
    bool login;
    const char* user;
    QByteArray password;
    std::optional<QStringList> seen;  // the login the server recorded; empty list for none
    std::optional<MailStep> failure;
};

// A login happens only when the settings ask for it, the name is not just blanks and the server
// offers a mechanism other than PLAIN; otherwise the mail goes without one. A server that requires
// a login then refuses the sender, and a wrong password stops at authentication. No failure text
// may contain the password.
TEST_F(DownloadMailTest, LogsInOnlyWhenAskedAndOffered) {
    const QByteArray password = QStringLiteral("s3cret-ü").toLocal8Bit();
    const QStringList requiresLogin = {"--user", "guard", "--password", "s3cret-ü"};
    const LoginCase cases[] = {
        {"login asked and offered", requiresLogin, true, "guard", password, QStringList{"guard", "s3cret-ü"}, {}},
        {"no login asked, none needed", {}, false, "guard", password, QStringList{}, {}},
        {"login asked, only PLAIN offered", {"--plain-only"}, true, "guard", password, QStringList{}, {}},
        {"login asked, no AUTH offered", {}, true, "guard", password, QStringList{}, {}},
        {"wrong password", requiresLogin, true, "guard", "wrong", {}, MailStep::Authenticate},
        {"login needed but not asked", requiresLogin, false, "guard", password, {}, MailStep::Sender},
        // The settings keep an empty name as a blank: no login is tried with it.
        {"login asked, the name only blanks", requiresLogin, true, " ", password, {}, MailStep::Sender},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpSink sink(c.server);
        ASSERT_NE(sink.port(), 0);
        rDownloaderEmail settings = settingsFor(sink.port());
        settings.SMTPLogin = c.login;
        settings.UserName = QString::fromUtf8(c.user);
        settings.Password = c.password;

        const std::optional<MailError> error = sendError(settings, QStringLiteral("1"), base_);

        const std::vector<QJsonObject> mails = sink.mails();
        if (c.failure) {
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->step(), *c.failure) << error->what();
            EXPECT_EQ(std::string(error->what()).find("s3cret"), std::string::npos);
            EXPECT_TRUE(mails.empty());
        } else {
            ASSERT_FALSE(error.has_value()) << error->what();
            ASSERT_EQ(mails.size(), 1u);
            EXPECT_EQ(strings(mails[0]["login"]), *c.seen);
        }
    }
}

// The sink refuses ben, so the send fails at the recipient step with the server's reply quoted.
// Nothing is delivered, and the files remain on disk.
TEST_F(DownloadMailTest, ARefusedRecipientStopsTheMail) {
    SmtpSink sink({"--refuse", "ben@example.org"});
    ASSERT_NE(sink.port(), 0);

    const std::optional<MailError> error = sendError(settingsFor(sink.port()), QStringLiteral("1"), base_);

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->step(), MailStep::Recipient);
    EXPECT_EQ(std::string(error->what()),
              "The SMTP server refused the recipient: ben@example.org "
              "(550 5.1.1 <ben@example.org>: Recipient address rejected)");
    EXPECT_TRUE(sink.mails().empty());
    EXPECT_TRUE(QFile::exists(base_ + ".csv") && QFile::exists(base_ + ".qvd"));
}

// Mistakes found before or at the connection; nothing reaches a server.
TEST_F(DownloadMailTest, FailsWithTheStepThatWentWrong) {
    // Every case points at the closed port; address and attachment mistakes still report their own
    // step, so those checks come before connecting.
    const quint16 closed = closedPort();
    const struct {
        const char* name;
        std::function<void(rDownloaderEmail&, QString&)> change;
        MailStep step;
        const char* text;
    } cases[] = {
        {"closed port", [](rDownloaderEmail&, QString&) {}, MailStep::Connect, "Cannot connect to the SMTP server: "},
        {"line break in an address",
         [](rDownloaderEmail& s, QString&) { s.Recipients << QStringLiteral("eve@example.org\r\nBcc: x@y"); },
         MailStep::Address, "Invalid mail address: \"eve@example.org Bcc: x@y\""},
        {"no recipient", [](rDownloaderEmail& s, QString&) { s.Recipients = {QStringLiteral(" ")}; }, MailStep::Address,
         "The mail has no recipient."},
        {"missing file", [](rDownloaderEmail&, QString& base) { base += QStringLiteral("_gone"); },
         MailStep::Attachment, "Cannot read the file to attach: "},
        {"host with a path", [](rDownloaderEmail& s, QString&) { s.SMTP = QStringLiteral("127.0.0.1/x"); },
         MailStep::Connect, "Cannot connect to the SMTP server: \"127.0.0.1/x\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh settings and its own copy of the base name, so one change
        // never carries into the next.
        rDownloaderEmail settings = settingsFor(closed);
        QString base = base_;
        c.change(settings, base);
        const std::optional<MailError> error = sendError(settings, QStringLiteral("1"), base);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->step(), c.step);
        // Only the prefix is compared; the rest of the text, such as the cause after the colon, is
        // left free.
        EXPECT_TRUE(std::string(error->what()).starts_with(c.text)) << error->what();
    }
}

}  // namespace
}  // namespace qvd
