#include "desktop/core/mail_header.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

namespace qvd {
namespace {

const QRegularExpression kEncodedWord(QStringLiteral("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?="));

// A field as a reader takes it: unfolded, then each encoded word decoded,
// the blanks between two adjacent words dropped (RFC 2047, 6.2). Every word
// must hold whole characters.
QString decoded(const QByteArray& field, bool& wholeCharacters) {
    QString text = QString::fromLatin1(QByteArray(field).replace("\r\n", ""));
    wholeCharacters = true;
    QString out;
    qsizetype last = 0;
    bool previousWasWord = false;
    for (auto it = kEncodedWord.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch word = it.next();
        const QString between = text.mid(last, word.capturedStart() - last);
        if (!(previousWasWord && between.trimmed().isEmpty())) out += between;
        const QByteArray utf8 = QByteArray::fromBase64(word.captured(1).toLatin1());
        const QString part = QString::fromUtf8(utf8);
        wholeCharacters = wholeCharacters && part.toUtf8() == utf8 && !part.contains(QChar::ReplacementCharacter);
        out += part;
        last = word.capturedEnd();
        previousWasWord = true;
    }
    return out + text.mid(last);
}

// No line longer than 78 characters, no encoded word longer than 75, and
// nothing but printable ASCII.
void expectWellFormed(const QByteArray& field) {
    for (const QByteArray& line : field.split('\n')) {
        const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
        EXPECT_LE(text.size(), 78) << field.constData();
        for (const char c : text) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << field.constData();
    }
    EXPECT_FALSE(field.contains("\r\n\r\n")) << field.constData();
    for (auto it = kEncodedWord.globalMatch(QString::fromLatin1(field)); it.hasNext();)
        EXPECT_LE(it.next().capturedLength(), 75) << field.constData();
}

int encodedWords(const QByteArray& field) {
    int count = 0;
    for (auto it = kEncodedWord.globalMatch(QString::fromLatin1(field)); it.hasNext(); it.next()) ++count;
    return count;
}

TEST(UnstructuredField, ReadsBackAsTheTextInLinesOfAtMost78) {
    const struct {
        const char* name;
        QString text;
        int leastWords;  // encoded words at least; 0: the text stands as it is
    } cases[] = {
        {"ASCII with a blank at its end", QStringLiteral("Downloaded data "), 0},
        {"long ASCII, two blanks in a row",
         QStringLiteral("Downloaded data of the night round  from the gate house to the car park and the "
                        "loading ramp, sensor 0042"),
         0},
        {"Czech", QStringLiteral("Stažená data"), 1},
        {"long Czech",
         QString(QStringLiteral("Stažená data z obchůzky, stanoviště Žižkov — noční směna. ")).repeated(3), 3},
        {"four-byte characters", QString(QStringLiteral("\U0001F512 zámek ")).repeated(12), 3},
        {"ASCII a reader could take for an encoded word", QStringLiteral("data =?UTF-8?B?QQ==?= 7"), 1},
        {"a line break", QStringLiteral("Data\r\nBcc: eve@example.org"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray field = unstructuredField("Subject", c.text);
        expectWellFormed(field);
        bool whole = false;
        EXPECT_EQ(decoded(field, whole), QStringLiteral("Subject: ") + c.text) << field.constData();
        EXPECT_TRUE(whole) << field.constData();
        if (c.leastWords == 0)
            EXPECT_EQ(encodedWords(field), 0) << field.constData();
        else
            EXPECT_GE(encodedWords(field), c.leastWords) << field.constData();
    }
}

TEST(AddressField, EncodesNamesButNeverAddresses) {
    const struct {
        const char* name;
        std::vector<Mailbox> mailboxes;
        const char* field;
    } cases[] = {
        {"bare address", {{{}, QStringLiteral("anna@example.org")}}, "To: anna@example.org"},
        {"name of atoms",
         {{QStringLiteral("Ben Guard"), QStringLiteral("ben@example.org")}},
         "To: Ben Guard <ben@example.org>"},
        {"name with a comma and a quote",
         {{QStringLiteral("Guard, \"Ben\""), QStringLiteral("ben@example.org")}},
         "To: \"Guard, \\\"Ben\\\"\" <ben@example.org>"},
        {"name outside ASCII",
         {{QStringLiteral("Jiří"), QStringLiteral("jiri@example.org")}},
         "To: =?UTF-8?B?SmnFmcOt?= <jiri@example.org>"},
        {"several",
         {{{}, QStringLiteral("anna@example.org")}, {QStringLiteral("Jiří"), QStringLiteral("jiri@example.org")}},
         "To: anna@example.org, =?UTF-8?B?SmnFmcOt?= <jiri@example.org>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(addressField("To", c.mailboxes), QByteArray(c.field));
    }
}

// Many recipients and a long name: folded between tokens, the name in
// several words, each address whole on one line.
TEST(AddressField, FoldsLongListsBetweenTokens) {
    const QString longName = QStringLiteral("Ιωάννης Παπαδόπουλος-Κωνσταντινόπουλος του Αλεξάνδρου");
    std::vector<Mailbox> mailboxes{{longName, QStringLiteral("jan@example.org")}};
    QStringList addresses{QStringLiteral("jan@example.org")};
    for (int i = 0; i < 8; ++i) {
        const QString address = QStringLiteral("guard.number.%1@night-shift.example.org").arg(i);
        mailboxes.push_back({i % 2 ? QStringLiteral("Guard %1").arg(i) : QString(), address});
        addresses << address;
    }

    const QByteArray field = addressField("To", mailboxes);

    expectWellFormed(field);
    EXPECT_GE(encodedWords(field), 3) << field.constData();
    bool whole = false;
    EXPECT_TRUE(decoded(field, whole).startsWith(QStringLiteral("To: ") + longName + QStringLiteral(" <jan@")));
    EXPECT_TRUE(whole);
    for (const QString& address : addresses)
        EXPECT_EQ(field.count(address.toLatin1()), 1) << address.toStdString() << "\n" << field.constData();
}

}  // namespace
}  // namespace qvd
