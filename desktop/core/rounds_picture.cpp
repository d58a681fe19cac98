#include "desktop/core/rounds_picture.h"

#include "desktop/core/date_time_value.h"
#include "desktop/core/event_json.h"
#include "desktop/core/translation_table.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <functional>

namespace qvd {
namespace {

constexpr double kMargin = 12;
constexpr double kRowHeight = 20;
constexpr double kTitleHeight = 22;
constexpr double kLineHeight = 17;
constexpr double kAxisHeight = 20;
constexpr double kLegendHeight = 28;
constexpr double kMarkRadius = 4.5;
constexpr double kMinutesPerDay = 1440;
constexpr double kShortestPlot = 240;
constexpr double kLeastTickSpacing = 56;
constexpr int kFontPixels = 12;
constexpr int kTitlePixels = 15;
constexpr QSize kEmptySize(640, 180);

const QColor kTouchColour(25, 70, 160);
const QColor kDoubleColour(230, 130, 0);
const QColor kSpecialColour(190, 20, 40);
const QColor kGapColour(230, 40, 40, 60);
const QColor kStripeColour(240, 243, 248);
const QColor kGridColour(215, 215, 220);

QFont pictureFont(int pixels, bool bold = false) {
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QString timeText(double days, const char* format) {
    return dateTimeFromDays(days).toString(QLatin1String(format));
}

// The tick step across: the shortest of these that leaves room for a label.
double tickMinutes(double hourWidth) {
    for (const double step : {5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 180.0, 360.0, 720.0})
        if (step / 60 * hourWidth >= kLeastTickSpacing) return step;
    return kMinutesPerDay;
}

// A mark's shape, centred on its point: a dot for a touch, a diamond for a
// double touch, a triangle for a reader event.
void paintMark(QPainter& painter, RoundsMarkKind kind, QPointF at) {
    const double r = kMarkRadius;
    painter.setPen(QPen(Qt::white, 0.8));
    switch (kind) {
        case RoundsMarkKind::Touch:
            painter.setBrush(kTouchColour);
            painter.drawEllipse(at, r, r);
            break;
        case RoundsMarkKind::DoubleTouch: {
            const double d = r + 1.5;
            painter.setBrush(kDoubleColour);
            painter.drawPolygon(QPolygonF{{at.x(), at.y() - d}, {at.x() + d, at.y()}, {at.x(), at.y() + d}, {at.x() - d, at.y()}});
            break;
        }
        case RoundsMarkKind::Special: {
            const double d = r + 1.5;
            painter.setBrush(kSpecialColour);
            painter.drawPolygon(QPolygonF{{at.x(), at.y() - d}, {at.x() + d, at.y() + d * 0.8}, {at.x() - d, at.y() + d * 0.8}});
            break;
        }
    }
}

QString rowLabel(const RoundsModel& model, int row) {
    return model.hasReaderRow && row == 0 ? translateText(QStringLiteral("Reader events")) : model.rows.value(row);
}

}  // namespace

RoundsPicture::RoundsPicture(const RoundsModel& model, double hourWidth) : model_(model), hourWidth_(hourWidth) {
    if (model_.empty()) {
        size_ = kEmptySize;
        return;
    }
    const double span = model_.last - model_.first;
    const double pad = span > 0 ? std::max(5 / kMinutesPerDay, span * 0.02) : 30 / kMinutesPerDay;
    start_ = model_.first - pad;
    end_ = model_.last + pad;
    const QFontMetricsF metrics(pictureFont(kFontPixels));
    for (int row = 0; row < model_.rows.size(); ++row)
        labelWidth_ = std::max(labelWidth_, metrics.horizontalAdvance(rowLabel(model_, row)));
    plotLeft_ = kMargin + labelWidth_ + kMargin;
    plotWidth_ = std::max(kShortestPlot, (end_ - start_) * 24 * hourWidth_);
    plotTop_ = kMargin + kTitleHeight + kLineHeight + kAxisHeight;
    const double height = plotTop_ + model_.rows.size() * kRowHeight + kLegendHeight +
                          (model_.undated > 0 ? kLineHeight : 0) + kMargin;
    size_ = QSize(int(std::ceil(plotLeft_ + plotWidth_ + kMargin)), int(std::ceil(height)));
}

double RoundsPicture::x(double days) const { return plotLeft_ + (days - start_) / (end_ - start_) * plotWidth_; }

double RoundsPicture::timeAt(double across) const {
    return start_ + (across - plotLeft_) / plotWidth_ * (end_ - start_);
}

double RoundsPicture::y(int row) const { return plotTop_ + (row + 0.5) * kRowHeight; }

void RoundsPicture::paint(QPainter& painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size_)), Qt::white);
    paintHeader(painter);
    if (model_.empty()) {
        painter.setFont(pictureFont(kFontPixels));
        painter.setPen(Qt::darkGray);
        painter.drawText(QRectF(0, kMargin + kTitleHeight, size_.width(), size_.height() - kMargin - kTitleHeight),
                         Qt::AlignCenter, translateText(QStringLiteral("No events to draw.")));
    } else {
        paintRows(painter);
        paintAxis(painter);
        paintMarks(painter);
        paintLegend(painter);
    }
    painter.restore();
}

void RoundsPicture::paintHeader(QPainter& painter) const {
    painter.setPen(Qt::black);
    painter.setFont(pictureFont(kTitlePixels, true));
    QString title = translateText(QStringLiteral("Rounds"));
    if (!model_.empty())
        title += QStringLiteral("   ") + timeText(model_.first, "yyyy-MM-dd HH:mm") + QStringLiteral(" – ") +
                 timeText(model_.last, "yyyy-MM-dd HH:mm");
    painter.drawText(QPointF(kMargin, kMargin + kTitlePixels), title);
    if (model_.empty()) return;
    painter.setFont(pictureFont(kFontPixels));
    painter.setPen(Qt::darkGray);
    const int checkpoints = int(model_.rows.size()) - (model_.hasReaderRow ? 1 : 0);
    QString line = translateText(QStringLiteral("Checkpoints: %1")).arg(checkpoints);
    if (model_.downloaded > 0)
        line += QStringLiteral("   ") + translateText(QStringLiteral("Downloaded: %1"))
                                           .arg(timeText(model_.downloaded, "yyyy-MM-dd HH:mm"));
    painter.drawText(QPointF(kMargin, kMargin + kTitleHeight + kFontPixels), line);
}

void RoundsPicture::paintAxis(QPainter& painter) const {
    const double step = tickMinutes(hourWidth_);
    const double bottom = plotTop_ + model_.rows.size() * kRowHeight;
    painter.setFont(pictureFont(kFontPixels));
    const QFontMetricsF metrics(painter.font());
    for (double minute = std::ceil(start_ * kMinutesPerDay / step) * step; minute <= end_ * kMinutesPerDay;
         minute += step) {
        const double days = minute / kMinutesPerDay;
        const double at = x(days);
        painter.setPen(QPen(kGridColour, 1));
        painter.drawLine(QPointF(at, plotTop_), QPointF(at, bottom));
        // Midnight names the day it opens.
        const QTime time = dateTimeFromDays(days).time();
        const QString label = time == QTime(0, 0) ? timeText(days, "yyyy-MM-dd") : time.toString(QStringLiteral("HH:mm"));
        painter.setPen(Qt::black);
        painter.drawText(QPointF(at - metrics.horizontalAdvance(label) / 2, plotTop_ - 6), label);
    }
    painter.setPen(QPen(Qt::gray, 1));
    painter.drawRect(QRectF(plotLeft_, plotTop_, plotWidth_, bottom - plotTop_));
}

void RoundsPicture::paintRows(QPainter& painter) const {
    painter.setFont(pictureFont(kFontPixels));
    for (int row = 0; row < model_.rows.size(); ++row) {
        const QRectF band(plotLeft_, plotTop_ + row * kRowHeight, plotWidth_, kRowHeight);
        if (row % 2 == 1) painter.fillRect(band, kStripeColour);
        painter.setPen(model_.hasReaderRow && row == 0 ? kSpecialColour : Qt::black);
        painter.drawText(QRectF(kMargin, band.top(), labelWidth_, kRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                         rowLabel(model_, row));
    }
    for (const RoundsGap& gap : model_.gaps)
        painter.fillRect(QRectF(QPointF(x(gap.from), plotTop_ + gap.row * kRowHeight + 2),
                                QPointF(x(gap.to), plotTop_ + (gap.row + 1) * kRowHeight - 2)),
                         kGapColour);
}

void RoundsPicture::paintMarks(QPainter& painter) const {
    // Double touches and reader events over the plain touches they sit on.
    for (const RoundsMarkKind kind : {RoundsMarkKind::Touch, RoundsMarkKind::DoubleTouch, RoundsMarkKind::Special})
        for (const RoundsMark& mark : model_.marks)
            if (mark.kind == kind) paintMark(painter, kind, QPointF(x(mark.time), y(mark.row)));
}

void RoundsPicture::paintLegend(QPainter& painter) const {
    painter.setFont(pictureFont(kFontPixels));
    const QFontMetricsF metrics(painter.font());
    double at = plotLeft_;
    const double middle = plotTop_ + model_.rows.size() * kRowHeight + kLegendHeight / 2 + 2;
    const auto entry = [&](const QString& text, const std::function<void(QPointF)>& symbol) {
        symbol(QPointF(at + kMarkRadius + 2, middle));
        painter.setPen(Qt::black);
        painter.drawText(QPointF(at + 2 * kMarkRadius + 8, middle + kFontPixels / 2.0 - 2), text);
        at += 2 * kMarkRadius + 8 + metrics.horizontalAdvance(text) + 24;
    };
    const auto markEntry = [&](const char* text, RoundsMarkKind kind) {
        entry(translateText(QLatin1String(text)), [&](QPointF p) { paintMark(painter, kind, p); });
    };
    markEntry("Touch", RoundsMarkKind::Touch);
    markEntry("Double touch", RoundsMarkKind::DoubleTouch);
    markEntry("Reader event", RoundsMarkKind::Special);
    entry(translateText(QStringLiteral("No touch for over %1 min")).arg(model_.gapMinutes), [&](QPointF p) {
        painter.fillRect(QRectF(p.x() - 7, p.y() - 7, 14, 14), kGapColour);
    });
    if (model_.undated > 0) {
        painter.setPen(Qt::darkGray);
        painter.drawText(QPointF(plotLeft_, middle + kLegendHeight / 2 + kFontPixels),
                         translateText(QStringLiteral("Touches without a valid time (not drawn): %1")).arg(model_.undated));
    }
}

int RoundsPicture::markAt(QPointF pos) const {
    int found = -1;
    double nearest = (kMarkRadius + 2) * (kMarkRadius + 2);
    for (int i = 0; i < model_.marks.size(); ++i) {
        const RoundsMark& mark = model_.marks[i];
        const double dx = x(mark.time) - pos.x();
        const double dy = y(mark.row) - pos.y();
        if (dx * dx + dy * dy <= nearest) {
            nearest = dx * dx + dy * dy;
            found = i;
        }
    }
    return found;
}

QString RoundsPicture::tip(int mark) const {
    const RoundsMark& m = model_.marks.at(mark);
    QStringList parts{timeText(m.time, "yyyy-MM-dd HH:mm:ss")};
    if (!m.id.isEmpty()) parts << m.id;
    parts << eventTypeName(m.type).replace(u'_', u' ');
    if (m.kind == RoundsMarkKind::DoubleTouch) parts << translateText(QStringLiteral("Double touch"));
    return parts.join(QStringLiteral("\n"));
}

bool writeRoundsPicture(const RoundsModel& model, const QString& path, QString& whyNot) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        whyNot = file.errorString();
        return false;
    }
    const RoundsPicture picture(model);
    if (QFileInfo(path).suffix().compare(u"pdf", Qt::CaseInsensitive) == 0) {
        // One landscape page, the picture scaled to fit it.
        QPdfWriter pdf(&file);
        pdf.setTitle(translateText(QStringLiteral("Rounds")));
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                      QPageLayout::Millimeter));
        pdf.setResolution(96);
        QPainter painter;
        if (!painter.begin(&pdf)) {
            whyNot = QStringLiteral("the PDF could not be started");
            return false;
        }
        const double scale = std::min(pdf.width() / double(picture.size().width()),
                                      pdf.height() / double(picture.size().height()));
        painter.scale(scale, scale);
        picture.paint(painter);
        painter.end();
    } else {
        QImage image(picture.size(), QImage::Format_RGB32);
        QPainter painter(&image);
        picture.paint(painter);
        painter.end();
        if (!image.save(&file, "PNG")) {
            whyNot = QStringLiteral("the PNG could not be encoded");
            file.cancelWriting();
            return false;
        }
    }
    if (!file.commit()) {
        whyNot = file.errorString();
        return false;
    }
    return true;
}

}  // namespace qvd
