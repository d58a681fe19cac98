/*
 * Translates a form's visible captions by walking its object tree from the given component down.
 * Each object is matched against the widget classes in turn, and its caption is looked up in the
 * translation under its object name. The result is written back only when it differs. For most
 * kinds, the tool tip is then set to the translated text.
 */
#include "desktop/translation/form_translation.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>

namespace qvd {
namespace {

class FormTranslator {
public:
    explicit FormTranslator(const MTTranslate& translation) : translation_(translation) {}

    void walk(QObject* component) {
        // An unnamed object stops the walk, so none of its children are translated, even named
        // ones.
        if (component->objectName().isEmpty()) return;
        translate(component);
        for (QObject* owned : component->children()) walk(owned);
    }

private:
    // Starts from the original text, so that text is the result whenever Translate leaves output
    // as it is.
    QString lookup(const QString& text, const QString& senderName) const {
        QString output = text;
        translation_.Translate(text, senderName, output);
        return output;
    }

    template <typename Setter>
    QString caption(QObject* component, const QString& text, Setter set) const {
        const QString translated = lookup(text, component->objectName());
        if (translated != text) set(translated);  // a label's pixmap survives
        return translated;
    }

    void translate(QObject* component) const {
        // The order of the casts matters: buttons, group boxes and menus are matched before the
        // final case, so a pop-up menu, which is itself a window, never has its window title
        // translated.
        if (auto* label = qobject_cast<QLabel*>(component)) {
            const QString text = caption(label, label->text(), [&](const QString& t) { label->setText(t); });
            if (auto* edit = qobject_cast<QLineEdit*>(label->buddy())) edit->setToolTip(text);
        } else if (auto* check = qobject_cast<QCheckBox*>(component)) {
            if (check->text() == QLatin1String("THTMLCheckBox")) return;
            check->setToolTip(caption(check, check->text(), [&](const QString& t) { check->setText(t); }));
        } else if (auto* push = qobject_cast<QPushButton*>(component)) {
            push->setToolTip(caption(push, push->text(), [&](const QString& t) { push->setText(t); }));
        } else if (auto* tool = qobject_cast<QToolButton*>(component)) {
            if (tool->defaultAction() || tool->text().isEmpty()) return;
            tool->setToolTip(caption(tool, tool->text(), [&](const QString& t) { tool->setText(t); }));
        } else if (auto* group = qobject_cast<QGroupBox*>(component)) {
            group->setToolTip(caption(group, group->title(), [&](const QString& t) { group->setTitle(t); }));
            // Radio buttons are looked up with an empty sender name and get no tool tip.
            for (QRadioButton* item : group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
                item->setText(lookup(item->text(), QString()));
        } else if (auto* menu = qobject_cast<QMenu*>(component)) {
            if (menu->title().isEmpty()) return;
            menu->menuAction()->setToolTip(caption(menu, menu->title(), [&](const QString& t) { menu->setTitle(t); }));
        } else if (auto* action = qobject_cast<QAction*>(component)) {
            // A submenu's action is skipped here because its QMenu translates it.
            if (action->menu<QMenu*>()) return;
            action->setToolTip(caption(action, action->text(), [&](const QString& t) { action->setText(t); }));
        } else if (qobject_cast<QToolBar*>(component) || qobject_cast<QMenuBar*>(component)) {
            return;
        } else if (auto* widget = qobject_cast<QWidget*>(component); widget && widget->isWindow()) {
            caption(widget, widget->windowTitle(), [&](const QString& t) { widget->setWindowTitle(t); });
        }
    }

    const MTTranslate& translation_;
};

}  // namespace

void translateComponent(const MTTranslate& translation, QObject* component) {
    if (component) FormTranslator(translation).walk(component);
}

void translateForm(QObject* form) {
    if (const MTTranslate* translation = globalTranslation()) translateComponent(*translation, form);
}

}  // namespace qvd
