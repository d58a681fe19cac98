#include "desktop/dialogs/form_parts.h"

#include "desktop/dialogs/gradient_panel.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace qvd {

QPushButton* flatButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = named(new QPushButton(QString::fromLatin1(caption), parent), name);
    button->setFlat(true);
    return button;
}

GradientPanel* fillWithGradientPanel(QWidget* dialog, const char* name) {
    auto* panel = named(new GradientPanel(dialog), name);
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
    return panel;
}

}  // namespace qvd
