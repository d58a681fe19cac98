#include "desktop/core/date_time_format.h"

namespace qvd {
namespace {

// The value in decimal, zero-padded to at least `digits`; a formatted date
// asks for several of these, so they are made without QString::arg.
QString number(int value, int digits) {
    char text[16];
    int length = 0;
    unsigned rest = static_cast<unsigned>(value < 0 ? -value : value);
    do {
        text[length++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    while (length < digits && length < 12) text[length++] = '0';
    if (value < 0) text[length++] = '-';
    QString out(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i) out[i] = QLatin1Char(text[length - 1 - i]);
    return out;
}

class Formatter {
public:
    Formatter(const QString& format, const QDateTime& value, const QLocale& locale)
        : format_(format), date_(value.date()), time_(value.time()), locale_(locale) {}

    QString run() {
        while (pos_ < format_.size()) {
            const QChar c = format_[pos_];
            if (c == u'"' || c == u'\'') {
                const qsizetype close = format_.indexOf(c, pos_ + 1);
                const qsizetype end = close < 0 ? format_.size() : close;
                out_ += format_.mid(pos_ + 1, end - pos_ - 1);
                pos_ = end + 1;
                continue;
            }
            const int count = repeat(c);
            pos_ += count;
            letter(c.toLower(), count);
        }
        return out_;
    }

private:
    int repeat(QChar c) const {
        int count = 1;
        while (pos_ + count < format_.size() && format_[pos_ + count].toLower() == c.toLower()) ++count;
        return count;
    }

    // Characters that are no letter of the format leave "right after an
    // hour" as it was, so that the m of "hh:mm" gives minutes.
    void letter(QChar c, int count) {
        const bool afterHour = lastWasHour_;
        if (QStringLiteral("dmyhnszc").contains(c)) lastWasHour_ = false;
        switch (c.unicode()) {
            case u'd':
                day(count);
                return;
            case u'm':
                if (afterHour && count <= 2)
                    out_ += number(time_.minute(), count);
                else
                    month(count);
                return;
            case u'y':
                out_ += count <= 2 ? number(date_.year() % 100, 2) : number(date_.year(), 4);
                return;
            case u'h':
                out_ += number(time_.hour(), std::min(count, 2));
                lastWasHour_ = true;
                return;
            case u'n':
                out_ += number(time_.minute(), std::min(count, 2));
                return;
            case u's':
                out_ += number(time_.second(), std::min(count, 2));
                return;
            case u'z':
                out_ += number(time_.msec(), count >= 3 ? 3 : 1);
                return;
            case u'c':
                out_ +=
                    locale_.toString(date_, QLocale::ShortFormat) + u' ' + time_.toString(QStringLiteral("HH:mm:ss"));
                return;
            default:
                out_ += format_.mid(pos_ - count, count);
                return;
        }
    }

    void day(int count) {
        switch (count) {
            case 1:
            case 2:
                out_ += number(date_.day(), count);
                return;
            case 3:
                out_ += locale_.dayName(date_.dayOfWeek(), QLocale::ShortFormat);
                return;
            case 4:
                out_ += locale_.dayName(date_.dayOfWeek(), QLocale::LongFormat);
                return;
            case 5:
                out_ += locale_.toString(date_, QLocale::ShortFormat);
                return;
            default:
                out_ += locale_.toString(date_, QLocale::LongFormat);
                return;
        }
    }

    void month(int count) {
        if (count <= 2)
            out_ += number(date_.month(), count);
        else
            out_ += locale_.monthName(date_.month(), count == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
    }

    const QString& format_;
    const QDate date_;
    const QTime time_;
    const QLocale& locale_;
    qsizetype pos_ = 0;
    bool lastWasHour_ = false;
    QString out_;
};

}  // namespace

QString formatDateTimeText(const QString& format, const QDateTime& value, const QLocale& locale) {
    return Formatter(format, value, locale).run();
}

bool formatUsesTimeOfDay(const QString& format) {
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (QStringLiteral("hnszc").contains(c.toLower())) {
            return true;
        }
    }
    return false;
}

}  // namespace qvd
