#pragma once

#include "desktop/core/rounds_model.h"

#include <QPointF>
#include <QSize>
#include <QString>

class QPainter;

namespace qvd {

// The rounds model drawn as a timeline: time across, one row per checkpoint,
// a mark per touch, double touches and reader events marked apart, gaps
// shaded, with a legend. The same drawing goes to the screen, to PNG and to
// PDF; any QPaintDevice takes it. Texts go through the program's translation.
// Drawing needs a QGuiApplication (fonts).
class RoundsPicture {
public:
    static constexpr double kHourWidth = 120;  // pixels per hour unless zoomed

    explicit RoundsPicture(const RoundsModel& model, double hourWidth = kHourWidth);

    // The size the picture takes at its hour width.
    QSize size() const { return size_; }
    // Draws the picture with its top left corner at the painter's origin.
    void paint(QPainter& painter) const;

    // The mark under pos (index into the model's marks), or -1.
    int markAt(QPointF pos) const;
    // A mark's tooltip: its time, identifier and event type name.
    QString tip(int mark) const;

    // Where a time lies across, the time at a place across, and a row's middle.
    double x(double days) const;
    double timeAt(double x) const;
    double y(int row) const;

private:
    void paintHeader(QPainter& painter) const;
    void paintAxis(QPainter& painter) const;
    void paintRows(QPainter& painter) const;
    void paintMarks(QPainter& painter) const;
    void paintLegend(QPainter& painter) const;

    const RoundsModel& model_;
    double hourWidth_;
    double start_ = 0;  // the times at the plot's left and right edges
    double end_ = 0;
    double labelWidth_ = 0;
    double plotLeft_ = 0;
    double plotWidth_ = 0;
    double plotTop_ = 0;
    QSize size_;
};

// Writes the picture of the model into path, as PDF when the name ends with
// ".pdf" and as PNG otherwise; whyNot gets the reason of a failure. Nothing
// is left at path when it fails.
bool writeRoundsPicture(const RoundsModel& model, const QString& path, QString& whyNot);

}  // namespace qvd
