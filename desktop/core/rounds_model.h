#pragma once

#include "zorvik.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace qvd {

// What a mark on the rounds picture stands for.
enum class RoundsMarkKind {
    Touch,        // a checkpoint touch
    DoubleTouch,  // a touch repeating the one just before it, as the decoder's double-touch rule has it
    Special,      // a reader event: its header, keypad, clock change, alarms, ...
};

struct RoundsMark {
    double time = 0;  // a library date-time, in days
    int row = 0;      // index into RoundsModel::rows
    RoundsMarkKind kind = RoundsMarkKind::Touch;
    std::uint8_t type = 0;  // the event's EventType
    QString id;             // the identifier's text form; empty for events without one
};

// A checkpoint not touched for longer than the chosen interval: the time
// between two consecutive touches of its row.
struct RoundsGap {
    int row = 0;
    double from = 0;
    double to = 0;
};

// The night's rounds as a timeline: one row per checkpoint identifier, in
// the order the checkpoints were first touched, after one row for the
// reader's own events when there are any.
struct RoundsModel {
    QStringList rows;           // the identifiers' text forms; empty for the reader's row
    bool hasReaderRow = false;  // row 0 holds the reader's events
    QList<RoundsMark> marks;    // in download order
    QList<RoundsGap> gaps;
    int gapMinutes = 0;
    double first = 0;           // the earliest and latest mark
    double last = 0;
    double downloaded = 0;      // the download event's time; 0 without one
    int undated = 0;            // touches whose time was no valid date: not drawn

    bool empty() const { return marks.isEmpty(); }
};

// A checkpoint left longer than this between two touches has a gap, unless
// the user chooses another interval: an hourly round may start some minutes
// late without showing one.
constexpr int kDefaultGapMinutes = 75;

// The text form of an identifier, as the event list writes it.
using IdentifierText = std::function<QString(const ID8&)>;

// The model of decoded events (as decodedEvents gives them), with gaps over
// gapMinutes shaded. A gap exactly gapMinutes long is not one. Events
// without a time of their own (the one-byte record) and the download event
// (the time of decoding, not of the night) get no mark.
RoundsModel roundsModel(const QList<rEvent>& events, const IdentifierText& idText, int gapMinutes);

// The gaps of a model's touches for another interval.
void findGaps(RoundsModel& model, int gapMinutes);

}  // namespace qvd
