#include "desktop/core/event_table.h"

#include "desktop/core/date_time_value.h"
#include "desktop/core/mt_communication.h"

namespace qvd {
namespace {

enum Column { kNuvId, kDateTime, kDateTime2, kEventType, kLengthId, kId, kInfo, kIdSyn, kColumns };

constexpr TableField kFields[kColumns] = {
    {"NUV_ID", "Integer", 0, 10},     {"DateTime", "DateTime", 0, 18}, {"DateTime2", "DateTime", 0, 18},
    {"EventType", "SmallInt", 0, 10}, {"lengthID", "SmallInt", 0, 10}, {"ID", "String", 20, 20},
    {"Info", "Integer", 0, 10},       {"idSyn", "Integer", 0, 10},
};

QVariant dateTimeValue(const QDateTime& value) { return value.isValid() ? QVariant(value) : QVariant(); }

}  // namespace

std::span<const TableField> EventTable::fields() { return kFields; }

EventRow EventTable::rowOf(const rEvent& event, MTCommunication& comm) {
    EventRow row;
    row.NUV_ID = event.NUV_ID;
    row.DateTime = dateTimeFromDays(event.DateTime);
    row.EventType = event.EventType;
    row.lengthID = event.lengthID;
    row.ID = comm.ID8ToStr(event.ID);
    row.Info = event.Info;
    row.idSyn = event.idSyn;
    return row;
}

void EventTable::clear() {
    if (rows_.isEmpty()) return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void EventTable::append(const EventRow& row) {
    const int at = int(rows_.size());
    beginInsertRows({}, at, at);
    rows_.append(row);
    endInsertRows();
}

void EventTable::append(QList<EventRow> rows) {
    if (rows.isEmpty()) return;
    const int at = int(rows_.size());
    beginInsertRows({}, at, at + int(rows.size()) - 1);
    if (rows_.isEmpty())
        rows_ = std::move(rows);
    else
        rows_.append(rows);
    endInsertRows();
}

int EventTable::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int EventTable::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant EventTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    const EventRow& row = rows_[index.row()];
    switch (index.column()) {
        case kNuvId:
            return row.NUV_ID;
        case kDateTime:
            return dateTimeValue(row.DateTime);
        case kDateTime2:
            return dateTimeValue(row.DateTime2);
        case kEventType:
            return row.EventType;
        case kLengthId:
            return row.lengthID;
        case kId:
            return row.ID;
        case kInfo:
            return row.Info;
        case kIdSyn:
            return row.idSyn;
        default:
            return {};
    }
}

QVariant EventTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns) return {};
    return QString::fromLatin1(kFields[section].name);
}

}  // namespace qvd
