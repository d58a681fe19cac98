#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QTime>

#include <vector>

namespace qvd {

// A time format cut into its fields (hours, minutes, seconds, the AM/PM
// word) and the text between them, with the locale's text of every value of
// each field made once, in UTF-8. A time is then the texts of its values put
// together: what the locale writes for the whole format, without asking it
// again for every time. Formats that hold other fields (milliseconds, the
// time zone), or whose pieces do not give the locale's own text for a set of
// sample times, are not cut up: ok() is false.
class TimeFieldTexts {
public:
    TimeFieldTexts(const QLocale& locale, const QString& format);

    bool ok() const { return ok_; }
    // Whole seconds; the milliseconds are not in the format.
    void appendUtf8(QByteArray& out, const QTime& time) const;

private:
    enum class Field { Text, Hour, Minute, Second };
    struct Piece {
        Field field;
        std::vector<QByteArray> texts;  // by value; one for a text
    };

    bool cut(const QLocale& locale, const QString& format);
    bool samplesMatch(const QLocale& locale, const QString& format) const;

    std::vector<Piece> pieces_;
    bool ok_ = false;
};

}  // namespace qvd
