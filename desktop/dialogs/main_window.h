#pragma once

#include "desktop/translation/language_menu.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QMenu;

namespace qvd {

// The main window: the menu bar with the commands and the language submenu.
// It is created translated and coloured, as every form of the program.
class TfMainDW : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kClientWidth = 539;
    static constexpr int kClientHeight = 507;

    struct Hooks {
        // The exit command sets the library's stop flag before the window
        // closes, so that an operation in progress ends at its next check.
        std::function<void()> stop;
        // What a language entry does besides storing the code (a message and
        // the program's end); LanguageMenu's own when empty.
        LanguageMenu::Hooks language;
    };

    // languageCode: the settings' value, which a language entry changes.
    TfMainDW(const MTTranslate& translation, QString& languageCode, Hooks hooks);
    ~TfMainDW() override;

    // The exit command: the library stops, then the window closes.
    void exitProgram();

    QMenu* languageMenu() const { return amiLanguage_; }

private:
    Hooks hooks_;
    std::unique_ptr<LanguageMenu> languages_;
    QMenu* amiLanguage_;
};

}  // namespace qvd
