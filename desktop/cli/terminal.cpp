#include "desktop/cli/terminal.h"

#include <QtGlobal>

#include <unistd.h>
#include <cmath>
#include <cstdio>

namespace qvd {
namespace {

constexpr int kBarWidth = 40;

TerminalProgress* gProgress = nullptr;
bool gOutputLost = false;
bool gReportToStdout = true;
bool gQuiet = false;

// Whether the whole text reached the stream.
bool print(std::FILE* stream, const QString& text) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const bool written = std::fputs(lines.toLocal8Bit().constData(), stream) >= 0 && std::fputc('\n', stream) != EOF;
    return std::fflush(stream) == 0 && written;
}

}  // namespace

void printOut(const QString& text) {
    if (gProgress) gProgress->breakLine();
    if (!print(stdout, text)) gOutputLost = true;
}

void writeOut(const QByteArray& bytes) {
    if (gProgress) gProgress->breakLine();
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
    if (std::fflush(stdout) != 0 || !written) gOutputLost = true;
}

bool outputLost() { return gOutputLost; }

void setMessageRouting(bool reportToStdout, bool quiet) {
    gReportToStdout = reportToStdout;
    gQuiet = quiet;
}

bool quietRun() { return gQuiet; }

void printNote(const QString& text) {
    if (!gQuiet) printErr(text);
}

void printReport(const QString& text) {
    if (gReportToStdout)
        printOut(text);
    else
        printNote(text);
}

void printErr(const QString& text) {
    if (gProgress) gProgress->breakLine();
    print(stderr, text);
}

bool stdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void TerminalProgress::start(const QString& caption) {
    if (gQuiet) return;
    caption_ = caption.trimmed();
    active_ = true;
    shown_ = -1;
    show(0);
}

void TerminalProgress::show(double percent) {
    if (!active_ || !std::isfinite(percent)) return;
    const int value = qBound(0, int(percent), 100);
    if (terminal_) {
        if (value == shown_) return;
        shown_ = value;
        const int filled = value * kBarWidth / 100;
        const QString bar = QString(filled, u'#') + QString(kBarWidth - filled, u'-');
        std::fprintf(stderr, "\r%s [%s] %3d%%", caption_.toLocal8Bit().constData(), bar.toLatin1().constData(), value);
        std::fflush(stderr);
        lineOpen_ = true;
        return;
    }
    const int tenth = value / 10 * 10;
    if (tenth <= shown_) return;
    shown_ = tenth;
    std::fprintf(stderr, "%s %d%%\n", caption_.toLocal8Bit().constData(), tenth);
    std::fflush(stderr);
}

void TerminalProgress::finish() {
    breakLine();
    active_ = false;
}

void TerminalProgress::breakLine() {
    if (!lineOpen_) return;
    std::fputc('\n', stderr);
    std::fflush(stderr);
    lineOpen_ = false;
}

void setProgramProgress(TerminalProgress* progress) { gProgress = progress; }

void ZORVIK_CALL showProgramProgress(double percent) {
    if (gProgress) gProgress->show(percent);
}

}  // namespace qvd
