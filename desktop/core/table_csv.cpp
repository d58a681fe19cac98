#include "desktop/core/table_csv.h"

#include "desktop/core/csv_date_time.h"

#include <QSaveFile>
#include <QStringList>

#include <charconv>
#include <string_view>

namespace qvd {
namespace {

QString quoted(const QString& text) {
    QString doubled = text;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

// The lines ahead of the rows: the file version, the table definition and
// the header.
QString definitionsAndHeader(std::span<const TableField> fields) {
    QStringList lines{quoted(QStringLiteral("@@FILE VERSION@@")) + u',' + quoted(QStringLiteral("251")),
                      quoted(QStringLiteral("@@TABLEDEF START@@"))};
    for (const TableField& field : fields) {
        lines << quoted(QStringLiteral("%1=%2,%3,%4,%5,%6,Data,%7")
                            .arg(QLatin1String(field.name), QLatin1String(field.type), QString::number(field.size),
                                 quoted(QLatin1String(field.name)), quoted({}), QString::number(field.displayWidth),
                                 quoted({})));
    }
    lines << quoted(QStringLiteral("@@INDEXDEF START@@")) << quoted(QStringLiteral("@@INDEXDEF END@@"))
          << quoted(QStringLiteral("@@TABLEDEF END@@"));
    QString header;
    for (const TableField& field : fields) header += quoted(QLatin1String(field.name)) + u',';
    lines << header;
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// The rows, written straight into the file's bytes: UTF-8 leaves every
// character the quoting and the escapes concern as the one byte it is in
// ASCII, so both work on the encoded text.
class RowWriter {
public:
    RowWriter(QByteArray& out, const QLocale& locale) : out_(out), dateTimes_(locale) {}

    void cell(const QVariant& value) {
        if (!value.isNull()) {
            out_ += '"';
            switch (value.typeId()) {
                case QMetaType::QDateTime:
                    quotedPart(value.toDateTime());
                    break;
                case QMetaType::QString:
                    escapedPart(value.toString());
                    break;
                default:
                    number(value.toLongLong());
            }
            out_ += '"';
        }
        out_ += ',';
    }

    void endLine() { out_ += "\r\n"; }

private:
    void quotedPart(const QDateTime& value) {
        text_.clear();
        dateTimes_.appendUtf8(text_, value);
        appendReplaced(text_, "\"", [](char) { return "\"\""; });
    }

    // csvEscape and the quoting's doubled quotes.
    void escapedPart(const QString& value) {
        text_ = value.toUtf8();
        appendReplaced(text_, std::string_view("%\n\r\0\"", 5), [](char c) {
            switch (c) {
                case '%':
                    return "%%";
                case '\n':
                    return "%n";
                case '\r':
                    return "%c";
                case '\0':
                    return "%0";
                default:
                    return "\"\"";
            }
        });
    }

    // The text with each of the special characters replaced, the runs
    // between them appended whole: most cells have none.
    template <typename Replacement>
    void appendReplaced(const QByteArray& text, std::string_view special, Replacement replacement) {
        const std::string_view view(text.constData(), size_t(text.size()));
        size_t from = 0;
        for (size_t at = view.find_first_of(special); at != std::string_view::npos;
             at = view.find_first_of(special, from)) {
            out_.append(text.constData() + from, qsizetype(at - from));
            out_ += replacement(view[at]);
            from = at + 1;
        }
        out_.append(text.constData() + from, qsizetype(view.size() - from));
    }

    void number(qlonglong value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out_.append(digits, end - digits);
    }

    QByteArray& out_;
    CsvDateTimes dateTimes_;
    QByteArray text_;
};

// About what a row of the event table takes, so that the bytes grow once
// or twice.
constexpr qsizetype kRowBytes = 80;

}  // namespace

QString csvDateTime(const QDateTime& value, const QLocale& locale) { return CsvDateTimes(locale).text(value); }

QString csvEscape(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
            case u'%':
                escaped += QStringLiteral("%%");
                break;
            case u'\n':
                escaped += QStringLiteral("%n");
                break;
            case u'\r':
                escaped += QStringLiteral("%c");
                break;
            case 0:
                escaped += QStringLiteral("%0");
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

QByteArray tableCsv(std::span<const TableField> fields, const QAbstractItemModel& model, const QLocale& locale) {
    QByteArray out = definitionsAndHeader(fields).toUtf8();
    const int rows = model.rowCount();
    out.reserve(out.size() + qsizetype(rows) * kRowBytes);
    RowWriter writer(out, locale);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < int(fields.size()); ++column) writer.cell(model.data(model.index(row, column)));
        writer.endLine();
    }
    return out;
}

bool writeTableCsv(const QString& path, std::span<const TableField> fields, const QAbstractItemModel& model,
                   const QLocale& locale) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = tableCsv(fields, model, locale);
    return file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace qvd
