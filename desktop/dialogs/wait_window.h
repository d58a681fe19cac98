#pragma once

#include "library/include/zorvik.h"

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;

namespace qvd {

// The wait window: a borderless window with a main progress bar and an
// optional sub bar, shown while the library works. It lets the application
// process messages at most once per 40 ms, so windows repaint and input is
// handled during long library calls.
class TfWait : public QWidget {
    Q_OBJECT

public:
    // The bars and captions are as wide as the window leaves them: the
    // longest caption (a download's, in Dutch) fits an 11-point font.
    static constexpr int kWidth = 440;
    static constexpr int kHeightWithSub = 115;
    static constexpr int kHeightMainOnly = 64;
    // Messages are processed once more than this many milliseconds have passed.
    static constexpr quint32 kMessageInterval = 40;

    struct Hooks {
        // The system's tick count in milliseconds, wrapping at 32 bits; a
        // monotonic clock when empty.
        std::function<quint32()> tickCount;
        // Processes the pending messages; QCoreApplication::processEvents when empty.
        std::function<void()> processMessages;
    };

    explicit TfWait(QWidget* parent = nullptr, Hooks hooks = {});
    ~TfWait() override;

    // Sets the captions and ranges, both bars to 0, the height for one or two
    // bars (two when SubCaption is not empty); processes messages and shows
    // the window without making it modal. Hiding is the ordinary hide.
    void Show(const QString& MainCaption, int MainRange, const QString& SubCaption, int SubRange);

    // The message rule: when more than 40 ms have passed since gtc, process
    // the pending messages and gtc := now.
    void processMessagesAtMostEvery40ms();

    // The main bar := the percentage truncated toward zero; nothing at all
    // (no message processing either) when the bar already shows it.
    void progress(double percent);

    // When messages were last processed, in ticks.
    quint32 gtc() const { return gtc_; }

private:
    void processMessages();

    Hooks hooks_;
    quint32 gtc_ = 0;
    QLabel* lCaption_;
    QProgressBar* pbWait_;
    QLabel* lSub_;
    QProgressBar* pbSub_;
};

// The program-wide wait window, created at start (not owned).
void setProgramWaitWindow(TfWait* window);
TfWait* programWaitWindow();

// The library's progress callback (fceDataShow): moves the main bar of the
// program-wide wait window; nothing while there is none.
void ZORVIK_CALL WaitProgress(double progress);

}  // namespace qvd
