#pragma once

#include "desktop/core/translation_table.h"

#include <QIcon>
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QMenu;

namespace qvd {

// The Settings, "Language" submenu and what a click on one of its entries
// does. The chosen code goes into the settings (GENERAL/Language), which are
// written at exit; the new language applies from the next start.
class LanguageMenu {
public:
    struct Hooks {
        // Shows a plain message; a QMessageBox when empty.
        std::function<void(const QString& text)> message;
        // Ends the program; QCoreApplication::quit when empty.
        std::function<void()> terminate;
    };

    // languageCode: the settings' value, changed by LangClick.
    LanguageMenu(const MTTranslate& translation, QString& languageCode, Hooks hooks = {});

    // One checkable entry per language (a click calls LangClick on this
    // object, which therefore outlives the menu), in the menu order: named "ami" and
    // the code, the translated menu name, the flag picture (flags[index],
    // none when the list is shorter) and checked for the current code.
    void CreateLanguageSubmenu(QMenu* Menu, const QList<QIcon>& flags) const;

    // The code := the entry's name without "ami"; tells that the program
    // restarts and ends it.
    void LangClick(QAction* item) const;

private:
    const MTTranslate& translation_;
    QString& languageCode_;
    Hooks hooks_;
};

}  // namespace qvd
