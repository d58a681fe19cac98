/*
 * Builds the language submenu from the language table and handles a choice. Each entry's object
 * name carries the language code. LangClick writes that code back into the settings' string, shows
 * a message and then ends the program.
 */
#include "desktop/translation/language_menu.h"

#include "desktop/core/application_title.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>

namespace qvd {

LanguageMenu::LanguageMenu(const MTTranslate& translation, QString& languageCode, Hooks hooks)
    : translation_(translation), languageCode_(languageCode), hooks_(std::move(hooks)) {
    if (!hooks_.message)
        hooks_.message = [](const QString& text) { QMessageBox::information(nullptr, applicationTitle(), text); };
    if (!hooks_.terminate) hooks_.terminate = [] { QCoreApplication::quit(); };
}

void LanguageMenu::CreateLanguageSubmenu(QMenu* Menu, const QList<QIcon>& flags) const {
    for (const LanguageEntry& language : languages()) {
        const QString code = QString::fromLatin1(language.code);
        auto* item = new QAction(translation_.Translate(QString::fromLatin1(language.menuName)), Menu);
        item->setObjectName(QStringLiteral("ami") + code);
        // Only the upper bound is checked; a flag number past the end of the list leaves the entry
        // without an icon.
        if (language.flag < flags.size()) item->setIcon(flags.at(language.flag));
        item->setCheckable(true);
        item->setChecked(code == languageCode_);
        QObject::connect(item, &QAction::triggered, Menu, [this, item] { LangClick(item); });
        Menu->addAction(item);
    }
}

void LanguageMenu::LangClick(QAction* item) const {
    // Drops the three letters "ami" to recover the code that CreateLanguageSubmenu put into the
    // name.
    languageCode_ = item->objectName().mid(3);
    hooks_.message(translation_.Translate(QStringLiteral("Program will be now restarted.")));
    hooks_.terminate();
}

}  // namespace qvd
