#pragma once

#include "zorvik.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace qvd {

class MTCommunication;

// The name an event type has in the JSON lines: "checkpoint",
// "reader_header", "download", ... and "unknown" for a type without one.
QString eventTypeName(std::uint8_t type);

// A library date-time as ISO 8601 local time with its UTC offset, for
// example "2026-12-14T03:12:09+01:00".
QString isoLocalTime(double days);

// The events as JSON lines, one object per event in download order (the
// checkpoint identifiers completed, as completeCheckpointId leaves them):
//
//   event      its number, from 1
//   type       EventType, and type_name its name
//   time       DateTime (isoLocalTime); time2 the new time of a clock change
//   id, id_wide  the identifier's plain (16 hexadecimal digits) and wide text
//              forms, for the events that carry one (types 0, 10 and 254)
//   info       Info, for the events that carry it (keypad, alarms)
//   serial     the serial number of the reader whose data the event belongs
//              to (the last reader header at or before it), as text; null
//              before any reader header
//
// Fields an event does not carry are null.
QByteArray eventJsonLines(const QList<rEvent>& events, MTCommunication& comm);

}  // namespace qvd
