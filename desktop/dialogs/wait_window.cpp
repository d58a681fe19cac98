#include "desktop/dialogs/wait_window.h"

#include "desktop/core/translation_table.h"
#include "desktop/dialogs/screen_centre.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <limits>
#include <type_traits>

namespace qvd {

static_assert(std::is_same_v<decltype(&WaitProgress), fceDataShow>, "WaitProgress is the library's fceDataShow");

namespace {

constexpr int kMargin = 16;
constexpr int kBarWidth = TfWait::kWidth - 2 * kMargin;
constexpr int kBarHeight = 18;
constexpr int kMainBarTop = 32;
constexpr int kSubBarTop = 80;
constexpr int kCaptionHeight = 18;

TfWait* gWaitWindow = nullptr;

quint32 systemTickCount() {
    using namespace std::chrono;
    return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A caption with its bar under it.
std::pair<QLabel*, QProgressBar*> captionedBar(QWidget* panel, const char* label, const char* bar, int top) {
    auto* caption = new QLabel(panel);
    caption->setObjectName(QLatin1String(label));
    caption->setTextFormat(Qt::PlainText);
    caption->setGeometry(kMargin, top - kCaptionHeight - 2, kBarWidth, kCaptionHeight);
    auto* progress = new QProgressBar(panel);
    progress->setObjectName(QLatin1String(bar));
    progress->setGeometry(kMargin, top, kBarWidth, kBarHeight);
    progress->setTextVisible(false);
    progress->setRange(0, 100);
    progress->setValue(0);
    return {caption, progress};
}

// The percentage truncated toward zero, NaN as 0 and the infinities clamped.
int truncated(double percent) {
    if (std::isnan(percent)) return 0;
    const double whole = std::trunc(percent);
    if (whole <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (whole >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return int(whole);
}

}  // namespace

TfWait::TfWait(QWidget* parent, Hooks hooks) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    hooks_ = std::move(hooks);
    if (!hooks_.tickCount) hooks_.tickCount = systemTickCount;
    if (!hooks_.processMessages) hooks_.processMessages = [] { QCoreApplication::processEvents(); };

    setObjectName(QStringLiteral("fWait"));
    setWindowTitle(translateText(QStringLiteral("Wait please")));
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    std::tie(lCaption_, pbWait_) = captionedBar(panel, "lCaption", "pbWait", kMainBarTop);
    std::tie(lSub_, pbSub_) = captionedBar(panel, "lSub", "pbSub", kSubBarTop);
    setFixedSize(kWidth, kHeightMainOnly);
}

TfWait::~TfWait() {
    if (gWaitWindow == this) gWaitWindow = nullptr;
}

void TfWait::Show(const QString& MainCaption, int MainRange, const QString& SubCaption, int SubRange) {
    lCaption_->setText(MainCaption);
    lSub_->setText(SubCaption);
    pbWait_->setRange(0, MainRange);
    pbSub_->setRange(0, SubRange);
    pbWait_->setValue(0);
    pbSub_->setValue(0);
    // Without a sub caption the window is cut below the main bar; the sub
    // widgets are hidden too, so that a bar without a range does not animate.
    const bool withSub = !SubCaption.isEmpty();
    lSub_->setVisible(withSub);
    pbSub_->setVisible(withSub);
    setFixedSize(kWidth, withSub ? kHeightWithSub : kHeightMainOnly);
    centreOnScreen(this);
    processMessages();
    gtc_ = hooks_.tickCount();
    show();
}

void TfWait::processMessagesAtMostEvery40ms() {
    const quint32 now = hooks_.tickCount();
    if (quint32(now - gtc_) <= kMessageInterval) return;
    processMessages();
    gtc_ = hooks_.tickCount();
}

void TfWait::progress(double percent) {
    // The bar keeps a value inside its range, as the position of a progress
    // bar does; a value beyond it shows the nearest end.
    const int value = truncated(percent);
    if (pbWait_->value() == value) return;
    pbWait_->setValue(qBound(pbWait_->minimum(), value, pbWait_->maximum()));
    processMessagesAtMostEvery40ms();
}

void TfWait::processMessages() { hooks_.processMessages(); }

void setProgramWaitWindow(TfWait* window) { gWaitWindow = window; }

TfWait* programWaitWindow() { return gWaitWindow; }

void ZORVIK_CALL WaitProgress(double progress) {
    if (gWaitWindow) gWaitWindow->progress(progress);
}

}  // namespace qvd
