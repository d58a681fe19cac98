/*
 * Builds the dialog parts: named flat buttons, an OK/Cancel row handed back with both its buttons
 * in one struct, and a gradient panel that fills a dialog through a margin-free outer layout.
 */
#include "desktop/dialogs/form_parts.h"

#include "desktop/dialogs/gradient_panel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvd {

QPushButton* flatButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = named(new QPushButton(QString::fromLatin1(caption), parent), name);
    button->setFlat(true);
    return button;
}

OkCancelRow okCancelRow(QWidget* parent) {
    // The row layout is made without a parent; it becomes owned once the caller adds it to a
    // layout.
    OkCancelRow buttons{flatButton(parent, "hbOK", "OK"), flatButton(parent, "hbCancel", "Cancel"), new QHBoxLayout};
    buttons.ok->setDefault(true);
    buttons.row->addStretch();
    buttons.row->addWidget(buttons.ok);
    buttons.row->addWidget(buttons.cancel);
    return buttons;
}

GradientPanel* fillWithGradientPanel(QWidget* dialog, const char* name) {
    auto* panel = named(new GradientPanel(dialog), name);
    auto* outer = new QVBoxLayout(dialog);
    // Zero margins let the panel and its gradient reach the dialog's edges.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
    return panel;
}

}  // namespace qvd
