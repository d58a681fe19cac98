/*
 * Builds the parts the dialogs share: named flat buttons, a gradient panel that fills a dialog
 * edge to edge through a margin-free outer layout, and the OK/Cancel row at a dialog's foot.
 */
#include "desktop/dialogs/dialog_parts.h"

#include "desktop/dialogs/gradient_panel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvd {

QPushButton* flatButton(QWidget* panel, const char* name, const char* caption) {
    auto* button = named(new QPushButton(QString::fromLatin1(caption), panel), name);
    button->setFlat(true);
    return button;
}

GradientPanel* dialogPanel(QWidget* dialog, const char* name) {
    auto* panel = named(new GradientPanel(dialog), name);
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
    return panel;
}

QHBoxLayout* okCancelRow(QWidget* panel, QPushButton*& ok, QPushButton*& cancel) {
    ok = flatButton(panel, "hbOK", "OK");
    // As the default button, OK is pressed by Enter anywhere in the dialog.
    ok->setDefault(true);
    cancel = flatButton(panel, "hbCancel", "Cancel");
    auto* row = new QHBoxLayout;
    // The stretch comes first, so it pushes both buttons to the row's right end.
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

}  // namespace qvd
