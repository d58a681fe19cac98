#pragma once

#include "desktop/translation/language_menu.h"

#include <QLocale>
#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QListView;
class QMenu;
class QMenuBar;
class QStringListModel;
class QTimer;
class QToolBar;

namespace qvd {

// The main window: the menu bar carried by the toolbar atbMenu, the chip
// toolbar atbChip, the message list lbMain and the status bar with the hint,
// the date and the time. It is created translated and coloured, as every form
// of the program.
class TfMainDW : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kClientWidth = 539;
    static constexpr int kClientHeight = 507;
    // Status panels 1 and 2 (date, time), at least; panel 0 takes the rest
    // but kHintPanelMargin.
    static constexpr int kClockPanelWidth = 80;
    static constexpr int kHintPanelMargin = 160;
    static constexpr int kToolIconSize = 25;

    using Command = std::function<void()>;

    // What the commands do; a command whose hook is empty does nothing.
    struct Hooks {
        // The exit command sets the library's stop flag before the window
        // closes, so that an operation in progress ends at its next check.
        Command stop;
        // What a language entry does besides storing the code (a message and
        // the program's end); LanguageMenu's own when empty.
        LanguageMenu::Hooks language;
        Command chipDownload;       // menu Chip and atbbChipDownload
        Command chipSetup;          // CreateChip: menu Chip and atBbChipSetup
        Command timeChip;           // markTimeClick: the quick time chip
        Command sensorUpgrade;      // CreateUpgradeChip
        Command checkDataChip;      // the "Check data chip" dialog
        Command downloaderUpgrade;  // CheckDownloaderFirmware, interactive
        Command adapterSetup;       // the "Adapter setup" dialog
        Command emailSettings;      // the "Email settings" dialog
        Command adapterNumber;      // the adapter-number information
        Command rounds;             // Data › Rounds: the rounds picture's window
    };

    // languageCode: the settings' value, which a language entry changes.
    // layoutFile: where the toolbars' layout is kept (section MENU); empty
    // keeps it nowhere.
    TfMainDW(const MTTranslate& translation, QString& languageCode, Hooks hooks, QString layoutFile = {});
    ~TfMainDW() override;

    // The hooks, to set those whose objects come after the window; a
    // command looks its hook up when it runs. The language hooks are taken
    // when the window is made.
    Hooks& hooks() { return hooks_; }

    // The chip commands follow the session-ready flag; the clock starts.
    void InitPrg(bool sessionReady);

    // The clock panel shows the time by the settings' time format
    // (FORMAT/Cas, names in the given locale's language) and is wide enough
    // for every time of day it gives, never narrower than kClockPanelWidth.
    void setClockFormat(const QString& format, const QLocale& names);

    // The exit command: the library stops, then the window closes.
    void exitProgram();

    // Brings the window to the front for another start of the program.
    void raiseToFront();

    // The running log of the chip download.
    void addMessage(const QString& line);
    void clearMessages();
    QStringListModel* messages() const { return lines_; }
    QListView* lbMain() const { return lbMain_; }

    QMenu* languageMenu() const { return amiLanguage_; }
    QMenuBar* ammMenu() const { return ammMenu_; }
    QToolBar* atbMenu() const { return atbMenu_; }
    QToolBar* atbChip() const { return atbChip_; }
    // 0: hint, 1: date, 2: time.
    QLabel* statusPanel(int index) const;
    QTimer* tmTime() const { return tmTime_; }

    // The toolbars' layout and the labels setting, to and from layoutFile.
    bool saveLayout() const;
    bool restoreLayout();

    // The context menu: "Show labels", "Chip panel" (the chip toolbar) and
    // "Application panel" (the status bar). The menu bar is never hidden.
    QMenu* createPopupMenu() override;

protected:
    bool event(QEvent* event) override;
    // Offers the context menu wherever the window is right-clicked.
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    using HookMember = Command Hooks::*;
    QAction* command(QMenu* menu, const char* name, const char* caption, HookMember hook);
    void connectHook(QAction* action, HookMember hook);
    void buildToolbars();
    void buildStatusBar();
    void buildPopupMenu();
    void showLabels(bool shown);
    void showTime();
    static void holdText(QLabel* panel, int textWidth);

    Hooks hooks_;
    // A command's hook is running (the library pumps messages meanwhile, so
    // clicks arrive); no other command starts until it returns.
    bool commandRunning_ = false;
    QString layoutFile_;
    std::unique_ptr<LanguageMenu> languages_;
    QMenuBar* ammMenu_;
    QMenu* amiLanguage_ = nullptr;
    QMenu* amiChip_ = nullptr;
    QAction* amiApplicationUpdate_ = nullptr;
    QToolBar* atbMenu_ = nullptr;
    QToolBar* atbChip_ = nullptr;
    QList<QAction*> chipButtons_;
    QMenu* popup_ = nullptr;
    QAction* amiShowLabels_ = nullptr;
    QAction* amiChipPanel_ = nullptr;
    QAction* amiApplicationPanel_ = nullptr;
    QStringListModel* lines_;
    QListView* lbMain_;
    QLabel* panels_[3] = {};
    // The settings' default time format until the program gives its own.
    QString clockFormat_ = QStringLiteral("hh:nn:ss");
    QLocale clockNames_;
    QTimer* tmTime_;
};

}  // namespace qvd
