#pragma once

#include <QString>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace qvd {

class GradientPanel;

// A component with its name, by which the form translation and the colour
// theme find it.
template <typename Widget>
Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The dialogs' flat buttons, which the colour theme colours.
QPushButton* flatButton(QWidget* panel, const char* name, const char* caption);

// The colour-gradient panel that fills a dialog, edge to edge.
GradientPanel* dialogPanel(QWidget* dialog, const char* name);

// The row at the foot of a dialog: OK (the default button) and Cancel at
// the right.
QHBoxLayout* okCancelRow(QWidget* panel, QPushButton*& ok, QPushButton*& cancel);

}  // namespace qvd
