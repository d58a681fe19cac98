#include "desktop/core/event_json.h"

#include "desktop/core/date_time_value.h"
#include "desktop/core/event_report.h"
#include "desktop/core/mt_communication.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <utility>

namespace qvd {
namespace {

bool carriesId(std::uint8_t type) { return type == kEventCheckpoint || type == kEventDataChip || type == kEventCheckpointNoDate; }

bool carriesInfo(std::uint8_t type) {
    return type == kEventKeypad || type == kEventTemperatureInfo || (type >= 100 && type <= 107);
}

}  // namespace

QString eventTypeName(std::uint8_t type) {
    static constexpr std::pair<std::uint8_t, const char*> kNames[] = {
        {kEventCheckpoint, "checkpoint"},
        {kEventReaderHeader, "reader_header"},
        {kEventDownload, "download"},
        {kEventKeypad, "keypad"},
        {kEventClockChange, "clock_change"},
        {kEventTemperatureInfo, "temperature_info"},
        {kEventDataChip, "data_chip"},
        {kEventOneByteRecord, "one_byte_record"},
        {100, "tamperlite"},
        {101, "crash_small"},
        {102, "crash_medium"},
        {103, "crash_big"},
        {104, "short_circuit"},
        {105, "overvoltage"},
        {106, "temperature"},
        {107, "microwave"},
        {kEventCheckpointNoDate, "checkpoint_invalid_time"},
    };
    for (const auto& [code, name] : kNames)
        if (code == type) return QLatin1String(name);
    return QStringLiteral("unknown");
}

// The library's times are wall-clock times; the offset is the one the
// system's time zone has at that moment.
QString isoLocalTime(double days) {
    const QDateTime wall = dateTimeFromDays(days);
    return QDateTime(wall.date(), wall.time(), QTimeZone::systemTimeZone()).toString(Qt::ISODate);
}

QByteArray eventJsonLines(const QList<rEvent>& events, MTCommunication& comm) {
    QByteArray lines;
    QJsonValue serial = QJsonValue::Null;
    int number = 0;
    for (const rEvent& event : events) {
        if (event.EventType == kEventReaderHeader) serial = QString::number(event.NUV_ID);
        QJsonObject object{
            {QStringLiteral("event"), ++number},
            {QStringLiteral("type"), event.EventType},
            {QStringLiteral("type_name"), eventTypeName(event.EventType)},
            {QStringLiteral("time"), isoLocalTime(event.DateTime)},
            {QStringLiteral("time2"), QJsonValue::Null},
            {QStringLiteral("id"), QJsonValue::Null},
            {QStringLiteral("id_wide"), QJsonValue::Null},
            {QStringLiteral("info"), QJsonValue::Null},
            {QStringLiteral("serial"), serial},
        };
        if (event.EventType == kEventClockChange) object[QStringLiteral("time2")] = isoLocalTime(event.DateTime2);
        if (carriesId(event.EventType)) {
            object[QStringLiteral("id")] = comm.ID8ToStr(event.ID);
            object[QStringLiteral("id_wide")] = comm.ID8ToStrWide(event.ID);
        }
        if (carriesInfo(event.EventType)) object[QStringLiteral("info")] = event.Info;
        lines += QJsonDocument(object).toJson(QJsonDocument::Compact);
        lines += '\n';
    }
    return lines;
}

}  // namespace qvd
