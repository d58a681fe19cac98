#pragma once

#include <QString>
#include <QStringList>

namespace qvd {

// A Windows profile file: "[Section]" lines, then "Key=Value" lines. Section
// and key names compare without regard to case; the first of duplicate
// sections or keys wins. Updating a key rewrites its line only; a new key
// goes after the last key line of its section, a new section at the end of
// the file. Nothing is ever deleted.
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(const QString& text);

    // Reads the file; a missing file reads as empty. False only when the file
    // exists but cannot be read.
    bool load(const QString& path);
    // Writes atomically (a temporary file in the same folder, then a rename),
    // readable and writable by the user only. On failure the old file stays.
    bool save(const QString& path) const;

    QString text() const;

    // The value with blanks around it trimmed and one pair of enclosing double
    // or single quotes dropped; `fallback` only when the key is missing.
    QString readString(const QString& section, const QString& key, const QString& fallback) const;
    // Decimal; "0x"/"0X" with more than two characters or "$" is hexadecimal;
    // missing or unparsable gives `fallback`.
    qint32 readInteger(const QString& section, const QString& key, qint32 fallback) const;
    // Any integer other than 0 is true.
    bool readBool(const QString& section, const QString& key, bool fallback) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, qint32 value);
    void writeBool(const QString& section, const QString& key, bool value);

private:
    struct Position {
        qsizetype header = -1;     // line of the section header, -1 when absent
        qsizetype keyLine = -1;    // line of the key, -1 when absent
        qsizetype lastEntry = -1;  // last key line (or the header) of the section
    };
    Position find(const QString& section, const QString& key) const;

    QStringList lines_;
};

// The integer rule of the profile reader on a value already read as text.
bool parseProfileInteger(const QString& text, qint32& value);

}  // namespace qvd
