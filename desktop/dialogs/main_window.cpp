#include "desktop/dialogs/main_window.h"

#include "desktop/dialogs/colorize.h"
#include "desktop/dialogs/screen_centre.h"
#include "desktop/translation/flag_pictures.h"
#include "desktop/translation/form_translation.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace qvd {
namespace {

const QString kProgramTitle = QStringLiteral("QVDownload XIII");

// A menu of the menu bar; the name lets the form's translation reach it.
QMenu* addMenu(QMenuBar* bar, const char* name, const char* caption) {
    QMenu* menu = bar->addMenu(QString::fromLatin1(caption));
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

}  // namespace

TfMainDW::TfMainDW(const MTTranslate& translation, QString& languageCode, Hooks hooks)
    : hooks_(std::move(hooks)), languages_(std::make_unique<LanguageMenu>(translation, languageCode, hooks_.language)) {
    setObjectName(QStringLiteral("TfMainDW"));
    setWindowTitle(kProgramTitle);
    setMinimumSize(220, 100);
    resize(kClientWidth, kClientHeight);

    menuBar()->setObjectName(QStringLiteral("ammMenu"));
    QMenu* amiData = addMenu(menuBar(), "amiData", "Data");
    QAction* amiExit = amiData->addAction(QStringLiteral("Exit"));
    amiExit->setObjectName(QStringLiteral("amiExit"));
    connect(amiExit, &QAction::triggered, this, &TfMainDW::exitProgram);

    QMenu* amiSettings = addMenu(menuBar(), "amiSettings", "Settings");
    amiLanguage_ = amiSettings->addMenu(QStringLiteral("Language"));
    amiLanguage_->setObjectName(QStringLiteral("amiLanguage"));

    colorizeForm(this);
    translateComponent(translation, this);
    // The entries carry their own translated names.
    languages_->CreateLanguageSubmenu(amiLanguage_, flagPictures());
    centreOnScreen(this);
}

TfMainDW::~TfMainDW() = default;

void TfMainDW::exitProgram() {
    if (hooks_.stop) hooks_.stop();
    close();
}

}  // namespace qvd
