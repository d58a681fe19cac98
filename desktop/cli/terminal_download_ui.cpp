#include "desktop/cli/terminal_download_ui.h"

#include "desktop/cli/terminal.h"
#include "desktop/core/translation_table.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace qvd {
namespace {

bool sameId(const ID8& a, const ID8& b) { return std::equal(std::begin(a.bytes), std::end(a.bytes), b.bytes); }

// One line from standard input without its line end; nothing at its end or
// when Ctrl-C came meanwhile.
std::optional<QByteArray> readAnswer() {
    QByteArray line;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1) {
            if (c == '\n') return line;
            line += c;
            continue;
        }
        if (n < 0) return std::nullopt;  // Ctrl-C (EINTR) or a read error
        return line.isEmpty() ? std::nullopt : std::optional<QByteArray>(line);
    }
}

}  // namespace

// The prompt's wait: a touch, then one every 10 ms until a data chip or a
// reader answers, the user gives up or the time is up. A wrong chip is named once, not at
// every touch, until it leaves the adapter.
bool TerminalDownloadUi::TouchData(QString& ID) {
    ID.clear();
    timedOut_ = false;
    const QDeadlineTimer deadline = timeout_ ? QDeadlineTimer(*timeout_) : QDeadlineTimer(QDeadlineTimer::Forever);
    const FamilySet accept = dataChipFamilies();
    bool prompted = false;
    std::optional<ID8> refused;
    for (;;) {
        if (stop_()) return false;
        const std::uint8_t status = chips_.Touch();
        if (stop_()) return false;
        if (touchFoundChip(status)) {
            const ID8 id = chips_.ID();
            const TouchedChip touched = judgeTouchedChip(chips_, id, accept);
            sensorSerial_ = touched.sensorSerial;
            if (touched.accepted) {
                ID = touched.ID;
                return true;
            }
            if (!refused || !sameId(*refused, id)) error(notDataChipText());
            refused = id;
        } else {
            refused.reset();
            if (!prompted)
                printNote(builtInText(QStringLiteral("Attach chip to the adapter")) +
                         QStringLiteral(" (Ctrl-C gives up)"));
            prompted = true;
        }
        if (deadline.hasExpired()) {
            timedOut_ = true;
            return false;
        }
        QThread::msleep(kTouchPollInterval);
    }
}

void TerminalDownloadUi::showWait(const QString& mainCaption) { progress_.start(mainCaption); }

void TerminalDownloadUi::hideWait() { progress_.finish(); }

void TerminalDownloadUi::error(const QString& text) { printErr(text); }

// Enter answers Yes, as the box's focused Yes button does. A quiet run asks
// nothing: its answer is No.
bool TerminalDownloadUi::confirm(const QString& question) {
    if (!askUser_ || quietRun() || stop_()) {
        printNote(question + QStringLiteral(" No"));
        return false;
    }
    progress_.breakLine();
    std::fprintf(stderr, "%s [Y/n] ", question.toLocal8Bit().constData());
    std::fflush(stderr);
    const std::optional<QByteArray> answer = readAnswer();
    if (!answer) {
        std::fputc('\n', stderr);
        return false;
    }
    const QByteArray word = answer->trimmed().toLower();
    return word.isEmpty() || word == "y" || word == "yes";
}

void TerminalDownloadUi::processMessages() { QCoreApplication::processEvents(); }

void TerminalReport::add(const QString& line) { printReport(line); }

}  // namespace qvd
