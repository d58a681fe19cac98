#include "desktop/core/table_csv.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

namespace qvd {
namespace {

QString quoted(const QString& text) {
    QString doubled = text;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

// The locale's long time format without its time-zone field: the file
// carries wall-clock times.
QString longTimeFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    format.replace(zone, QStringLiteral(" "));
    return format.trimmed();
}

QString csvValue(const QVariant& value, const QLocale& locale) {
    if (value.isNull()) return {};
    switch (value.typeId()) {
        case QMetaType::QDateTime:
            return quoted(csvDateTime(value.toDateTime(), locale));
        case QMetaType::QString:
            return quoted(csvEscape(value.toString()));
        default:
            return quoted(QString::number(value.toLongLong()));
    }
}

}  // namespace

QString csvDateTime(const QDateTime& value, const QLocale& locale) {
    const QString date = locale.toString(value.date(), QLocale::ShortFormat);
    if (value.time() == QTime(0, 0)) return date;
    return date + u' ' + locale.toString(value.time(), longTimeFormat(locale));
}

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
    for (int row = 0; row < model.rowCount(); ++row) {
        QString line;
        for (int column = 0; column < int(fields.size()); ++column)
            line += csvValue(model.data(model.index(row, column)), locale) + u',';
        lines << line;
    }
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

bool writeTableCsv(const QString& path, std::span<const TableField> fields, const QAbstractItemModel& model,
                   const QLocale& locale) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = tableCsv(fields, model, locale);
    return file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace qvd
