#include "desktop/dialogs/colorize.h"

#include "desktop/dialogs/gradient_panel.h"

#include <QGroupBox>
#include <QPushButton>
#include <QToolBar>

#include <memory>

namespace qvd {
namespace {

const ToolBarStyle kOfficeStyles[] = {
    // Blue
    {QColor(0xe3, 0xef, 0xff), QColor(0x9d, 0xbd, 0xf0), QColor(0x3b, 0x61, 0x9c), QColor(0xff, 0xee, 0xc2),
     QColor(0xfe, 0xc0, 0x6c)},
    // Silver
    {QColor(0xf9, 0xf9, 0xfb), QColor(0xc4, 0xc3, 0xd2), QColor(0x7c, 0x7c, 0x94), QColor(0xff, 0xee, 0xc2),
     QColor(0xfe, 0xc0, 0x6c)},
};

const ColorScheme kColorSchemes[] = {
    {"Blue", QColor(0xe0, 0xec, 0xfc), QColor(0x9e, 0xbe, 0xf0)},
    {"Silver", QColor(0xf4, 0xf4, 0xf8), QColor(0xc2, 0xc2, 0xd0)},
    {"Green", QColor(0xea, 0xf4, 0xe0), QColor(0xab, 0xd0, 0x92)},
    {"Sand", QColor(0xfc, 0xf5, 0xe6), QColor(0xe2, 0xcd, 0x9e)},
};

std::unique_ptr<const MTColorize> gColorize;

QString flatButtonSheet(const QColor& color, const QColor& active) {
    return QStringLiteral(
               "QPushButton { background-color: %1; border: 1px solid %2; padding: 2px 6px; }"
               " QPushButton:hover, QPushButton:pressed { background-color: %3; }"
               // The focused button, where Enter and Space go, is framed; the
               // padding keeps its caption in place.
               " QPushButton:focus { border: 2px solid %4; padding: 1px 5px; }")
        .arg(color.name(), color.darker(140).name(), active.name(), color.darker(300).name());
}

}  // namespace

QString ToolBarStyle::styleSheet() const {
    return QStringLiteral(
               "QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);"
               " border: none; border-bottom: 1px solid %3; spacing: 2px; }"
               " QToolBar QToolButton { border: 1px solid transparent; padding: 2px; }"
               " QToolBar QToolButton:hover { background: %4; border-color: %3; }"
               " QToolBar QToolButton:pressed, QToolBar QToolButton:checked { background: %5; border-color: %3; }")
        .arg(top.name(), bottom.name(), border.name(), hot.name(), down.name());
}

std::span<const ToolBarStyle> officeStyles() { return kOfficeStyles; }

std::span<const ColorScheme> colorSchemes() { return kColorSchemes; }

MTColorize::MTColorize(const QColor& FromColor, const QColor& ToColor, const ToolBarStyle& ToolBarStyler)
    : fromColor_(FromColor), toColor_(ToColor), toolBarStyler_(ToolBarStyler) {}

void MTColorize::Colorize(QObject* component) const {
    if (!component) return;
    colorizeOne(component);
    const QObjectList owned = component->children();
    for (QObject* child : owned) Colorize(child);
}

void MTColorize::colorizeOne(QObject* component) const {
    if (auto* button = qobject_cast<QPushButton*>(component); button && button->isFlat()) {
        button->setStyleSheet(flatButtonSheet(toColor_, fromColor_));
    } else if (auto* panel = qobject_cast<GradientPanel*>(component)) {
        panel->setStartColor(fromColor_);
        panel->setEndColor(toColor_);
    } else if (auto* toolBar = qobject_cast<QToolBar*>(component)) {
        toolBar->setStyleSheet(toolBarStyler_.styleSheet());
    } else if (auto* group = qobject_cast<QGroupBox*>(component)) {
        QPalette palette = group->palette();
        palette.setColor(QPalette::Window, fromColor_);
        group->setPalette(palette);
        group->setAutoFillBackground(true);
    }
}

MTColorize colorizeForScheme(int scheme) {
    const auto schemes = colorSchemes();
    const ColorScheme& chosen = schemes[scheme >= 0 && std::size_t(scheme) < schemes.size() ? std::size_t(scheme) : 0];
    return MTColorize(chosen.from, chosen.to, officeStyles().front());
}

void createGlobalColorize(int scheme) { gColorize = std::make_unique<const MTColorize>(colorizeForScheme(scheme)); }

const MTColorize* globalColorize() { return gColorize.get(); }

void colorizeForm(QObject* form) {
    if (gColorize) gColorize->Colorize(form);
}

}  // namespace qvd
