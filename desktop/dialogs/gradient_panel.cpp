/*
 * Paints a widget with a top-to-bottom two-colour gradient; each setter repaints at once.
 */
#include "desktop/dialogs/gradient_panel.h"

#include <QLinearGradient>
#include <QPainter>

namespace qvd {

GradientPanel::GradientPanel(QWidget* parent)
    : QWidget(parent), startColor_(palette().color(QPalette::Window)), endColor_(startColor_) {}

void GradientPanel::setStartColor(const QColor& color) {
    startColor_ = color;
    update();
}

void GradientPanel::setEndColor(const QColor& color) {
    endColor_ = color;
    update();
}

void GradientPanel::paintEvent(QPaintEvent*) {
    // The gradient spans the full current height, so it scales with every resize.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, startColor_);
    gradient.setColorAt(1, endColor_);
    QPainter(this).fillRect(rect(), gradient);
}

}  // namespace qvd
