#pragma once

#include "zorvik.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QString>

#include <span>

namespace qvd {

class MTCommunication;

// A field of a memory table as its CSV file defines it.
struct TableField {
    const char* name;
    const char* type;  // "Integer", "SmallInt", "DateTime" or "String"
    int size;          // characters of a text field, else 0
    int displayWidth;
};

// One row of the event table; a date-time left invalid has no value.
struct EventRow {
    qint32 NUV_ID = 0;
    QDateTime DateTime;
    QDateTime DateTime2;
    qint16 EventType = 0;
    qint16 lengthID = 0;
    QString ID;  // the identifier's plain text form, 16 hexadecimal digits
    qint32 Info = 0;
    qint32 idSyn = 0;
};

// The events of the last successful download, one row per event in download
// order (the memory table kbmNuvEvent). Its columns are the fields, in order;
// a field without a value gives a null QVariant.
class EventTable : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    static std::span<const TableField> fields();
    // The row of an event as the download fills it: DateTime2 stays empty.
    static EventRow rowOf(const rEvent& event, MTCommunication& comm);

    void clear();
    void append(const EventRow& row);
    // Many rows at once: one insertion for the views, one allocation.
    void append(QList<EventRow> rows);
    const QList<EventRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<EventRow> rows_;
};

}  // namespace qvd
