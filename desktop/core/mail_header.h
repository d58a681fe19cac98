#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace qvd {

// Header fields of a mail as they travel (RFC 5322, RFC 2047): printable
// ASCII stands as it is; any other text goes as UTF-8 in Base64 encoded
// words of at most 75 characters. The field is folded (CRLF and a blank)
// so that no line is longer than 78 characters where its tokens allow it;
// an address longer than a line keeps a line of its own. The result carries
// no CRLF at its end.

// An unstructured field: "Subject: text". Its blanks survive unfolding.
QByteArray unstructuredField(const char* name, const QString& text);

// A mailbox of an address field: a display name (empty for none) and the
// address, which is never encoded.
struct Mailbox {
    QString name;
    QString address;
};

// An address field: "To: name <address>, address, ...". A name of atoms
// stands as it is, one with other ASCII characters is quoted, any other is
// encoded.
QByteArray addressField(const char* name, const std::vector<Mailbox>& mailboxes);

}  // namespace qvd
