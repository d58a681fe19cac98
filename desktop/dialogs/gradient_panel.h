#pragma once

#include <QColor>
#include <QWidget>

namespace qvd {

// The colour-gradient panel the dialogs lie on: a linear gradient from the
// start colour at the top to the end colour at the bottom. Until the colour
// theme sets them both are the palette's window colour.
class GradientPanel : public QWidget {
    Q_OBJECT

public:
    explicit GradientPanel(QWidget* parent = nullptr);

    QColor startColor() const { return startColor_; }
    QColor endColor() const { return endColor_; }
    void setStartColor(const QColor& color);
    void setEndColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor startColor_;
    QColor endColor_;
};

}  // namespace qvd
