#pragma once

#include <QString>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace qvd {

class GradientPanel;

// Names a component, which is how the translation and the colour theme find it.
template <typename Component>
Component* named(Component* component, const char* name) {
    component->setObjectName(QString::fromLatin1(name));
    return component;
}

// A dialog's flat button with its English caption.
QPushButton* flatButton(QWidget* parent, const char* name, const char* caption);

// The buttons "OK" (the default) and "Cancel" at the right of a row, named
// hbOK and hbCancel.
struct OkCancelRow {
    QPushButton* ok;
    QPushButton* cancel;
    QHBoxLayout* row;
};
OkCancelRow okCancelRow(QWidget* parent);

// The gradient panel that fills a dialog from edge to edge; the dialog's
// controls lie on it.
GradientPanel* fillWithGradientPanel(QWidget* dialog, const char* name);

}  // namespace qvd
