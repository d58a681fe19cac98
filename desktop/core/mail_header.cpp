#include "desktop/core/mail_header.h"

#include <QStringList>

#include <algorithm>

namespace qvd {
namespace {

constexpr qsizetype kLineLimit = 78;  // characters of a line, CRLF not counted
constexpr qsizetype kWordLimit = 75;  // characters of an encoded word
const QByteArray kWordStart = QByteArrayLiteral("=?UTF-8?B?");
const QByteArray kWordEnd = QByteArrayLiteral("?=");
// Below this room a line is folded before an encoded word rather than
// given one of a few bytes.
constexpr qsizetype kLeastWordBytes = 12;

// Printable ASCII that no reader could take for an encoded word.
bool standsAsItIs(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    return !text.contains(QLatin1String("=?"));
}

// RFC 5322's atext: what a word of a display name may hold unquoted.
bool isAtext(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           QStringLiteral("!#$%&'*+-/=?^_`{|}~").contains(c);
}

// Words of atext, each parted from the next by one blank.
bool isAtoms(const QString& name) {
    const QStringList words = name.split(u' ');
    return std::all_of(words.begin(), words.end(), [](const QString& word) {
        return !word.isEmpty() && std::all_of(word.begin(), word.end(), isAtext);
    });
}

QByteArray quoted(const QString& name) {
    QByteArray text = "\"";
    for (const QChar c : name) {
        if (c == u'"' || c == u'\\') text += '\\';
        text += char(c.unicode());
    }
    return text + '"';
}

// The end of the longest run of whole UTF-8 characters from start that
// takes at most `bytes` bytes.
qsizetype wholeCharacters(const QByteArray& utf8, qsizetype start, qsizetype bytes) {
    qsizetype end = std::min(start + bytes, utf8.size());
    while (end > start && end < utf8.size() && (quint8(utf8[end]) & 0xC0) == 0x80) --end;
    return end;
}

// A field being written: tokens parted by a blank, or by a fold where the
// line would grow too long.
class Field {
public:
    explicit Field(const char* name) : text_(QByteArray(name) + ':') {}

    // A token after a blank; an empty one adds just the blank.
    void add(const QByteArray& token) {
        if (!token.isEmpty() && token.size() > room() && lineHasToken_) fold();
        text_ += ' ' + token;
        lineHasToken_ = lineHasToken_ || !token.isEmpty();
    }

    // Text of any kind, as encoded words; a blank between two of them is
    // no part of the text.
    void addEncoded(const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        for (qsizetype start = 0; start < utf8.size();) {
            if (wordBytes() < kLeastWordBytes && lineHasToken_) fold();
            const qsizetype end = wholeCharacters(utf8, start, std::max(wordBytes(), kLeastWordBytes));
            text_ += ' ' + kWordStart + utf8.mid(start, end - start).toBase64() + kWordEnd;
            lineHasToken_ = true;
            start = end;
        }
    }

    QByteArray text() const { return text_; }

private:
    // What a token may take on this line after its blank.
    qsizetype room() const { return kLineLimit - (text_.size() - lineStart_) - 1; }

    // The bytes an encoded word after a blank may carry on this line: its
    // Base64 text in whole groups of four characters for three bytes.
    qsizetype wordBytes() const {
        const qsizetype base64 = std::min(room(), kWordLimit) - kWordStart.size() - kWordEnd.size();
        return std::max<qsizetype>(base64, 0) / 4 * 3;
    }

    // The next token's blank starts the new line.
    void fold() {
        text_ += "\r\n";
        lineStart_ = text_.size();
        lineHasToken_ = false;
    }

    QByteArray text_;
    qsizetype lineStart_ = 0;
    bool lineHasToken_ = false;
};

}  // namespace

QByteArray unstructuredField(const char* name, const QString& text) {
    Field field(name);
    if (!standsAsItIs(text)) {
        field.addEncoded(text);
        return field.text();
    }
    for (const QString& word : text.split(u' ')) field.add(word.toLatin1());
    return field.text();
}

QByteArray addressField(const char* name, const std::vector<Mailbox>& mailboxes) {
    Field field(name);
    for (std::size_t i = 0; i < mailboxes.size(); ++i) {
        const Mailbox& mailbox = mailboxes[i];
        const QByteArray separator = i + 1 < mailboxes.size() ? "," : "";
        if (mailbox.name.isEmpty()) {
            field.add(mailbox.address.toUtf8() + separator);
            continue;
        }
        if (!standsAsItIs(mailbox.name))
            field.addEncoded(mailbox.name);
        else if (isAtoms(mailbox.name))
            for (const QString& word : mailbox.name.split(u' ')) field.add(word.toLatin1());
        else
            field.add(quoted(mailbox.name));
        field.add('<' + mailbox.address.toUtf8() + '>' + separator);
    }
    return field.text();
}

}  // namespace qvd
