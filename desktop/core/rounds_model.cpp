#include "desktop/core/rounds_model.h"

#include "desktop/core/event_report.h"

#include <QHash>
#include <QtGlobal>

#include <algorithm>
#include <map>

namespace qvd {
namespace {

constexpr double kSecondsPerDay = 86400.0;

// The decoder's special codes (first stream byte below 16, the next two zero)
// are never taken for double touches.
bool isSpecialCode(const ID8& id) { return id.bytes[4] == 0 && id.bytes[5] == 0 && id.bytes[6] < 16; }

// The decoder's double-touch rule: a checkpoint touch equal to the event
// just before it.
bool repeats(const rEvent& touch, const rEvent& before) {
    if (before.EventType != kEventCheckpoint || before.lengthID != touch.lengthID) return false;
    const int length = std::clamp<int>(touch.lengthID, 0, 7);
    for (int i = 7 - length; i < 7; ++i)
        if (touch.ID.bytes[i] != before.ID.bytes[i]) return false;
    return !isSpecialCode(touch.ID);
}

// Whole seconds, so that a gap of exactly the interval compares equal to it.
qint64 seconds(double days) { return qRound64(days * kSecondsPerDay); }

}  // namespace

RoundsModel roundsModel(const QList<rEvent>& events, const IdentifierText& idText, int gapMinutes) {
    RoundsModel model;
    const bool anySpecial = std::any_of(events.begin(), events.end(), [](const rEvent& e) {
        return e.EventType != kEventCheckpoint && e.EventType != kEventCheckpointNoDate &&
               e.EventType != kEventDownload && e.EventType != kEventOneByteRecord && e.DateTime > 0;
    });
    if (anySpecial) {
        model.hasReaderRow = true;
        model.rows << QString();
    }
    QHash<QString, int> rowOf;
    for (qsizetype i = 0; i < events.size(); ++i) {
        const rEvent& event = events[i];
        switch (event.EventType) {
            case kEventDownload:
                model.downloaded = event.DateTime;
                continue;
            case kEventOneByteRecord:
                continue;
            case kEventCheckpointNoDate:
                ++model.undated;
                continue;
            default:
                break;
        }
        if (event.DateTime <= 0) continue;
        RoundsMark mark;
        mark.time = event.DateTime;
        mark.type = event.EventType;
        if (event.EventType == kEventCheckpoint) {
            mark.id = idText(event.ID);
            auto row = rowOf.constFind(mark.id);
            if (row == rowOf.constEnd()) {
                row = rowOf.insert(mark.id, int(model.rows.size()));
                model.rows << mark.id;
            }
            mark.row = row.value();
            mark.kind = i > 0 && repeats(event, events[i - 1]) ? RoundsMarkKind::DoubleTouch : RoundsMarkKind::Touch;
        } else {
            if (event.EventType == kEventDataChip) mark.id = idText(event.ID);
            mark.row = 0;
            mark.kind = RoundsMarkKind::Special;
        }
        if (model.marks.isEmpty() || mark.time < model.first) model.first = mark.time;
        if (model.marks.isEmpty() || mark.time > model.last) model.last = mark.time;
        model.marks << mark;
    }
    findGaps(model, gapMinutes);
    return model;
}

void findGaps(RoundsModel& model, int gapMinutes) {
    model.gapMinutes = gapMinutes;
    model.gaps.clear();
    std::map<int, QList<double>> touches;
    for (const RoundsMark& mark : model.marks)
        if (mark.kind != RoundsMarkKind::Special) touches[mark.row] << mark.time;
    const qint64 longest = qint64{gapMinutes} * 60;
    for (auto& [row, times] : touches) {
        std::sort(times.begin(), times.end());
        for (qsizetype i = 1; i < times.size(); ++i)
            if (seconds(times[i]) - seconds(times[i - 1]) > longest) model.gaps << RoundsGap{row, times[i - 1], times[i]};
    }
}

}  // namespace qvd
