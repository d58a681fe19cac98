#include "desktop/dialogs/main_window.h"

#include "desktop/core/date_time_format.h"
#include "desktop/core/ini_file.h"
#include "desktop/core/start_options.h"
#include "desktop/dialogs/colorize.h"
#include "desktop/dialogs/screen_centre.h"
#include "desktop/dialogs/widest_line_delegate.h"
#include "desktop/translation/flag_pictures.h"
#include "desktop/translation/form_translation.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDate>
#include <QDateTime>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStringListModel>
#include <QTime>
#include <QTimer>
#include <QToolBar>

namespace qvd {
namespace {

const QString kMenuSection = QStringLiteral("MENU");
const QString kStateKey = QStringLiteral("State");
const QString kLabelsKey = QStringLiteral("ShowLabels");
const QString kApplicationPanelKey = QStringLiteral("ApplicationPanel");
constexpr int kStateVersion = 1;
constexpr int kOneSecond = 1000;

// A menu of the menu bar; the name lets the form's translation reach it.
QMenu* addMenu(QMenuBar* bar, const char* name, const char* caption) {
    QMenu* menu = bar->addMenu(QString::fromLatin1(caption));
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

// The menu bar's style puts the menus after a separator at the bar's right
// end, as the styles that draw menu-bar separators do.
class RightAlignedMenusStyle : public QProxyStyle {
public:
    RightAlignedMenusStyle() : QProxyStyle(QApplication::style()->name()) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_DrawMenuBarSeparator) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The toolbar pictures, drawn at the toolbar's size.
QIcon drawnIcon(const std::function<void(QPainter&)>& draw) {
    QPixmap picture(TfMainDW::kToolIconSize, TfMainDW::kToolIconSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return QIcon(picture);
}

// A button chip seen from above: a steel can with its rim.
void drawChip(QPainter& p, const QRectF& r) {
    QRadialGradient steel(r.center() - QPointF(r.width() / 5, r.height() / 5), r.width() * 0.7);
    steel.setColorAt(0, QColor(245, 245, 245));
    steel.setColorAt(1, QColor(120, 125, 135));
    p.setPen(QPen(QColor(60, 60, 70), 1.2));
    p.setBrush(steel);
    p.drawEllipse(r);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.adjusted(r.width() / 5, r.height() / 5, -r.width() / 5, -r.height() / 5));
}

QIcon timeChipIcon() {
    return drawnIcon([](QPainter& p) {
        const QRectF face(2, 2, 21, 21);
        p.setPen(QPen(QColor(30, 60, 140), 1.5));
        p.setBrush(QColor(255, 250, 220));
        p.drawEllipse(face);
        p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(face.center(), face.center() + QPointF(0, -7));
        p.drawLine(face.center(), face.center() + QPointF(5, 2));
    });
}

QIcon chipSetupIcon() {
    return drawnIcon([](QPainter& p) {
        drawChip(p, QRectF(1, 5, 17, 17));
        // A pencil: the chip is written.
        p.setPen(QPen(QColor(200, 120, 0), 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(13, 14), QPointF(22, 3));
        p.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 15.5), QPointF(13.5, 13.5));
    });
}

QIcon chipDownloadIcon() {
    return drawnIcon([](QPainter& p) {
        drawChip(p, QRectF(1, 1, 15, 15));
        QPainterPath arrow;
        arrow.moveTo(17, 9);
        arrow.lineTo(21, 9);
        arrow.lineTo(21, 16);
        arrow.lineTo(24, 16);
        arrow.lineTo(19, 23);
        arrow.lineTo(14, 16);
        arrow.lineTo(17, 16);
        arrow.closeSubpath();
        p.setPen(QPen(QColor(0, 80, 0), 1));
        p.setBrush(QColor(40, 170, 40));
        p.drawPath(arrow);
    });
}

QIcon exitIcon() {
    return drawnIcon([](QPainter& p) {
        p.setPen(QPen(QColor(90, 50, 20), 1.2));
        p.setBrush(QColor(160, 100, 50));
        p.drawRect(QRectF(5, 2, 13, 21));
        p.setPen(QPen(QColor(200, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 12.5), QPointF(23, 12.5));
        p.drawLine(QPointF(20, 9), QPointF(23, 12.5));
        p.drawLine(QPointF(20, 16), QPointF(23, 12.5));
    });
}

}  // namespace

TfMainDW::TfMainDW(const MTTranslate& translation, QString& languageCode, Hooks hooks, QString layoutFile)
    : hooks_(std::move(hooks)),
      layoutFile_(std::move(layoutFile)),
      languages_(std::make_unique<LanguageMenu>(translation, languageCode, hooks_.language)),
      ammMenu_(new QMenuBar),
      lines_(new QStringListModel(this)),
      lbMain_(new QListView(this)),
      tmTime_(new QTimer(this)) {
    setObjectName(QStringLiteral("TfMainDW"));
    setWindowTitle(programTitle(QString()));
    setMinimumSize(220, 100);
    resize(kClientWidth, kClientHeight);

    ammMenu_->setObjectName(QStringLiteral("ammMenu"));
    ammMenu_->setNativeMenuBar(false);
    QMenu* amiData = addMenu(ammMenu_, "amiData", "Data");
    command(amiData, "amiRounds", "Rounds", &Hooks::rounds);
    QAction* amiExit = command(amiData, "amiExit", "Exit", nullptr);
    connect(amiExit, &QAction::triggered, this, &TfMainDW::exitProgram);

    amiChip_ = addMenu(ammMenu_, "amiChip", "Chip");
    command(amiChip_, "amiChipDownloads", "Chip download", &Hooks::chipDownload);
    command(amiChip_, "amiChipSetups", "Chip setup", &Hooks::chipSetup);
    command(amiChip_, "amiChipFirmwareUpgrade", "Sensor firmware upgrade", &Hooks::sensorUpgrade);
    command(amiChip_, "amiChipCheck", "Check data chip", &Hooks::checkDataChip);
    command(amiChip_, "amiDownloaderUpgrade", "Downloader firmware upgrade", &Hooks::downloaderUpgrade);

    QMenu* amiSettings = addMenu(ammMenu_, "amiSettings", "Settings");
    command(amiSettings, "amiAdapter", "Adapter", &Hooks::adapterSetup);
    amiLanguage_ = amiSettings->addMenu(QStringLiteral("Language"));
    amiLanguage_->setObjectName(QStringLiteral("amiLanguage"));
    command(amiSettings, "amiEmailSettings", "Email settings", &Hooks::emailSettings);

    // The last menu of the bar, right-aligned: after the separator.
    auto* rightAligned = new RightAlignedMenusStyle;
    rightAligned->setParent(ammMenu_);
    ammMenu_->setStyle(rightAligned);
    ammMenu_->addSeparator();
    QMenu* amiInformation = addMenu(ammMenu_, "amiInformation", "Information");
    command(amiInformation, "amiDownloaderNumber", "Adapter number", &Hooks::adapterNumber);
    amiApplicationUpdate_ = command(amiInformation, "amiApplicationUpdate", "Search for application update", nullptr);

    buildToolbars();
    buildPopupMenu();

    lbMain_->setObjectName(QStringLiteral("lbMain"));
    lbMain_->setModel(lines_);
    lbMain_->setUniformItemSizes(true);  // long logs stay quick to lay out
    // Every line is as wide as the widest, which scrolls sideways whole.
    lbMain_->setItemDelegate(new WidestLineDelegate(lines_, lbMain_));
    lbMain_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    lbMain_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setCentralWidget(lbMain_);

    buildStatusBar();
    tmTime_->setObjectName(QStringLiteral("tmTime"));
    tmTime_->setInterval(kOneSecond);
    connect(tmTime_, &QTimer::timeout, this, &TfMainDW::showTime);

    colorizeForm(this);
    translateComponent(translation, this);
    // The entries carry their own translated names.
    languages_->CreateLanguageSubmenu(amiLanguage_, flagPictures());
    // A command's hint in status panel 0 is its translated caption.
    for (QAction* action : findChildren<QAction*>())
        if (!action->objectName().isEmpty() && action->statusTip().isEmpty()) action->setStatusTip(action->toolTip());
    amiApplicationUpdate_->setEnabled(false);
    amiApplicationUpdate_->setToolTip(
        translation.Translate(QStringLiteral("The application update is not available yet.")));
    amiApplicationUpdate_->setStatusTip(amiApplicationUpdate_->toolTip());

    panels_[1]->setText(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    holdText(panels_[1], panels_[1]->fontMetrics().horizontalAdvance(panels_[1]->text()));
    showTime();
    restoreLayout();
    centreOnScreen(this);
}

TfMainDW::~TfMainDW() = default;

QAction* TfMainDW::command(QMenu* menu, const char* name, const char* caption, HookMember hook) {
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(name));
    connectHook(action, hook);
    return action;
}

// The hook is looked up when the command runs, so that hooks set after the
// window was made take effect.
void TfMainDW::connectHook(QAction* action, HookMember hook) {
    if (!hook) return;
    connect(action, &QAction::triggered, this, [this, hook] {
        const Command& run = hooks_.*hook;
        if (!run || commandRunning_) return;
        commandRunning_ = true;
        const auto done = qScopeGuard([this] { commandRunning_ = false; });
        run();
    });
}

void TfMainDW::buildToolbars() {
    atbMenu_ = new QToolBar(QStringLiteral("Menu"), this);
    atbMenu_->setObjectName(QStringLiteral("atbMenu"));
    atbMenu_->setMovable(false);  // the menu keeps its row, full width
    atbMenu_->addWidget(ammMenu_);
    ammMenu_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addToolBar(Qt::TopToolBarArea, atbMenu_);
    addToolBarBreak(Qt::TopToolBarArea);

    atbChip_ = new QToolBar(QStringLiteral("Chip"), this);
    atbChip_->setObjectName(QStringLiteral("atbChip"));
    atbChip_->setIconSize(QSize(kToolIconSize, kToolIconSize));
    const auto button = [this](const char* name, const char* caption, const QIcon& icon, HookMember hook) {
        QAction* action = atbChip_->addAction(icon, QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        connectHook(action, hook);
        return action;
    };
    chipButtons_ = {
        button("markTime", "Time chip", timeChipIcon(), &Hooks::timeChip),
        button("atBbChipSetup", "Chip setup", chipSetupIcon(), &Hooks::chipSetup),
        button("atbbChipDownload", "Chip download", chipDownloadIcon(), &Hooks::chipDownload),
    };
    QAction* atbbExit = button("atbbExit", "Exit", exitIcon(), nullptr);
    connect(atbbExit, &QAction::triggered, this, &TfMainDW::exitProgram);
    addToolBar(Qt::TopToolBarArea, atbChip_);
    showLabels(false);
}

void TfMainDW::buildPopupMenu() {
    const auto entry = [this](const char* name, const char* caption) {
        auto* action = new QAction(QString::fromLatin1(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        action->setChecked(true);
        return action;
    };
    amiShowLabels_ = entry("amiShowLabels", "Show labels");
    amiShowLabels_->setChecked(false);
    amiChipPanel_ = entry("amiChipPanel", "Chip panel");
    amiApplicationPanel_ = entry("amiApplicationPanel", "Application panel");
    connect(amiShowLabels_, &QAction::toggled, this, &TfMainDW::showLabels);
    // The chip panel shows or hides the chip toolbar and follows it when the
    // toolbar is hidden otherwise. The application panel is the status bar
    // with the application's hints, date and time: the menu's toolbar is
    // never hidden, so that the menu bar always stays.
    connect(amiChipPanel_, &QAction::toggled, atbChip_, &QToolBar::setVisible);
    connect(atbChip_, &QToolBar::visibilityChanged, amiChipPanel_, [this] {
        const QSignalBlocker quiet(amiChipPanel_);
        amiChipPanel_->setChecked(!atbChip_->isHidden());
    });
    connect(amiApplicationPanel_, &QAction::toggled, statusBar(), &QStatusBar::setVisible);
}

QMenu* TfMainDW::createPopupMenu() {
    auto* menu = new QMenu(this);
    menu->addAction(amiShowLabels_);
    menu->addSeparator();
    menu->addAction(amiChipPanel_);
    menu->addAction(amiApplicationPanel_);
    return menu;
}

void TfMainDW::showLabels(bool shown) {
    atbChip_->setToolButtonStyle(shown ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    if (amiShowLabels_ && amiShowLabels_->isChecked() != shown) amiShowLabels_->setChecked(shown);
}

void TfMainDW::buildStatusBar() {
    QStatusBar* sbMain = statusBar();
    sbMain->setObjectName(QStringLiteral("sbMain"));
    sbMain->setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(sbMain);
        panels_[i]->setObjectName(QStringLiteral("sbMainPanel%1").arg(i));
        panels_[i]->setFrameShape(QFrame::StyledPanel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
    }
    // The hint panel never widens the window: it is as wide as the window
    // leaves it, at most the window's width minus the two clock panels' share.
    panels_[0]->setMinimumWidth(0);
    panels_[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    panels_[0]->setMaximumWidth(qMax(0, width() - kHintPanelMargin));
    sbMain->addWidget(panels_[0], 1);
    for (int i = 1; i < 3; ++i) {
        panels_[i]->setAlignment(Qt::AlignCenter);
        panels_[i]->setFixedWidth(kClockPanelWidth);
        sbMain->addPermanentWidget(panels_[i]);
    }
}

// A date or time panel keeps its width when the window is resized: the
// usual one, or more when its text needs it, with a little air either side.
void TfMainDW::holdText(QLabel* panel, int textWidth) {
    constexpr int kAir = 8;
    const int frame = 2 * panel->frameWidth() + 2 * panel->margin();
    panel->setFixedWidth(qMax(kClockPanelWidth, frame + textWidth + kAir));
}

QLabel* TfMainDW::statusPanel(int index) const { return index >= 0 && index < 3 ? panels_[index] : nullptr; }

void TfMainDW::setClockFormat(const QString& format, const QLocale& names) {
    clockFormat_ = format;
    clockNames_ = names;
    // The widest text of a day's hours, each at another date, so that names
    // of days and months a format may hold are measured too.
    const QFontMetrics metrics = panels_[2]->fontMetrics();
    int widest = 0;
    for (int hour = 0; hour < 24; ++hour) {
        const QDateTime sample(QDate(2024, 1 + hour % 12, 1 + hour), QTime(hour, 59 - hour, 58 - hour));
        widest = qMax(widest, metrics.horizontalAdvance(formatDateTimeText(format, sample, names)));
    }
    holdText(panels_[2], widest);
    showTime();
}

void TfMainDW::showTime() {
    panels_[2]->setText(formatDateTimeText(clockFormat_, QDateTime::currentDateTime(), clockNames_));
}

void TfMainDW::InitPrg(bool sessionReady) {
    // The menu widget itself is disabled: a disabled widget stays so when its
    // window is enabled again, and its menu action follows it.
    amiChip_->setEnabled(sessionReady);
    amiChip_->menuAction()->setEnabled(sessionReady);
    for (QAction* button : chipButtons_) button->setEnabled(sessionReady);
    tmTime_->start();
}

void TfMainDW::exitProgram() {
    if (hooks_.stop) hooks_.stop();
    close();
}

void TfMainDW::raiseToFront() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void TfMainDW::addMessage(const QString& line) {
    const int row = lines_->rowCount();
    lines_->insertRows(row, 1);
    lines_->setData(lines_->index(row), line);
}

void TfMainDW::clearMessages() { lines_->setStringList({}); }

bool TfMainDW::saveLayout() const {
    if (layoutFile_.isEmpty()) return false;
    IniFile ini;
    if (!ini.load(layoutFile_)) return false;
    ini.writeString(kMenuSection, kStateKey, QString::fromLatin1(saveState(kStateVersion).toBase64()));
    ini.writeBool(kMenuSection, kLabelsKey, amiShowLabels_->isChecked());
    ini.writeBool(kMenuSection, kApplicationPanelKey, amiApplicationPanel_->isChecked());
    return ini.save(layoutFile_);
}

bool TfMainDW::restoreLayout() {
    if (layoutFile_.isEmpty()) return false;
    IniFile ini;
    if (!ini.load(layoutFile_)) return false;
    showLabels(ini.readBool(kMenuSection, kLabelsKey, false));
    const QString state = ini.readString(kMenuSection, kStateKey, QString());
    const bool restored = !state.isEmpty() && restoreState(QByteArray::fromBase64(state.toLatin1()), kStateVersion);
    // A layout kept when the menu's toolbar could be hidden shows it again.
    atbMenu_->setVisible(true);
    // A toolbar restored hidden before the window shows tells nobody.
    amiChipPanel_->setChecked(!atbChip_->isHidden());
    amiApplicationPanel_->setChecked(ini.readBool(kMenuSection, kApplicationPanelKey, true));
    return restored;
}

bool TfMainDW::event(QEvent* event) {
    // Hints of the control under the mouse go to status panel 0.
    if (event->type() == QEvent::StatusTip) {
        panels_[0]->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TfMainDW::contextMenuEvent(QContextMenuEvent* event) {
    // A right-click anywhere on the window offers the panel entries, so that
    // whatever they hid can be shown again.
    QMenu* menu = createPopupMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void TfMainDW::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    panels_[0]->setMaximumWidth(qMax(0, width() - kHintPanelMargin));
}

void TfMainDW::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the program, also while a command runs
    // the library (then its wait window is still up): the library is told
    // to stop and the program's loop ends once the command has returned.
    if (commandRunning_ && hooks_.stop) hooks_.stop();
    saveLayout();
    QMainWindow::closeEvent(event);
    QCoreApplication::quit();
}

}  // namespace qvd
