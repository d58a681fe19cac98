#include "desktop/core/time_field_texts.h"

namespace qvd {
namespace {

bool isAmPm(QChar c) { return c == u'a' || c == u'A'; }

// The length of the field or quoted text at `at`, read as the locale's
// formatting reads it: a letter repeated at most twice (an AM/PM letter with
// the p that may follow it), a quoted text up to its closing quote, where
// two quotes stand for one.
qsizetype tokenLength(const QString& format, qsizetype at) {
    const QChar c = format[at];
    if (c == u'\'') {
        qsizetype end = at + 1;
        while (end < format.size()) {
            if (format[end] != u'\'') {
                ++end;
            } else if (end + 1 < format.size() && format[end + 1] == u'\'') {
                end += 2;
            } else {
                return end + 1 - at;
            }
        }
        return format.size() - at;
    }
    if (isAmPm(c)) return at + 1 < format.size() && (format[at + 1] == u'p' || format[at + 1] == u'P') ? 2 : 1;
    return at + 1 < format.size() && format[at + 1] == c ? 2 : 1;
}

QByteArray textOf(const QLocale& locale, const QTime& time, const QString& format) {
    return locale.toString(time, format).toUtf8();
}

}  // namespace

TimeFieldTexts::TimeFieldTexts(const QLocale& locale, const QString& format)
    : ok_(cut(locale, format) && samplesMatch(locale, format)) {}

bool TimeFieldTexts::cut(const QLocale& locale, const QString& format) {
    bool amPm = false;
    for (qsizetype at = 0; at < format.size(); at += tokenLength(format, at)) amPm = amPm || isAmPm(format[at]);
    // The hours of a 12-hour clock are told by the AM/PM word in the same
    // format; an hour field is made beside one and the word's text cut off.
    const QString amPmWord = QStringLiteral("AP");

    for (qsizetype at = 0; at < format.size();) {
        const qsizetype length = tokenLength(format, at);
        const QString token = format.mid(at, length);
        const QChar c = format[at];
        at += length;
        Piece piece{Field::Text, {}};
        switch (c.unicode()) {
            case u'h':
            case u'H':
                piece.field = Field::Hour;
                for (int hour = 0; hour < 24; ++hour) {
                    const QTime time(hour, 0);
                    if (!amPm || c == u'H') {
                        piece.texts.push_back(textOf(locale, time, token));
                        continue;
                    }
                    const QByteArray both = textOf(locale, time, token + amPmWord);
                    const QByteArray word = textOf(locale, time, amPmWord);
                    if (!both.endsWith(word)) return false;
                    piece.texts.push_back(both.chopped(word.size()));
                }
                break;
            case u'a':
            case u'A':
                piece.field = Field::Hour;
                for (int hour = 0; hour < 24; ++hour) piece.texts.push_back(textOf(locale, QTime(hour, 0), token));
                break;
            case u'm':
                piece.field = Field::Minute;
                for (int minute = 0; minute < 60; ++minute)
                    piece.texts.push_back(textOf(locale, QTime(0, minute), token));
                break;
            case u's':
                piece.field = Field::Second;
                for (int second = 0; second < 60; ++second)
                    piece.texts.push_back(textOf(locale, QTime(0, 0, second), token));
                break;
            case u'z':
            case u't':
                return false;
            default:
                piece.texts.push_back(textOf(locale, QTime(0, 0), token));
        }
        pieces_.push_back(std::move(piece));
    }
    return true;
}

bool TimeFieldTexts::samplesMatch(const QLocale& locale, const QString& format) const {
    for (int hour = 0; hour < 24; ++hour) {
        const QTime time(hour, (hour * 7 + 1) % 60, (hour * 13 + 5) % 60);
        QByteArray pieces;
        appendUtf8(pieces, time);
        if (pieces != textOf(locale, time, format)) return false;
    }
    return true;
}

void TimeFieldTexts::appendUtf8(QByteArray& out, const QTime& time) const {
    for (const Piece& piece : pieces_) {
        switch (piece.field) {
            case Field::Text:
                out += piece.texts.front();
                break;
            case Field::Hour:
                out += piece.texts[time.hour()];
                break;
            case Field::Minute:
                out += piece.texts[time.minute()];
                break;
            case Field::Second:
                out += piece.texts[time.second()];
                break;
        }
    }
}

}  // namespace qvd
