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

}  // namespace

void appendLines(QByteArray& out, const QString& text) {
    QByteArray bytes = text.toLocal8Bit();
    bytes.replace("\r\n", "\n").replace('\r', '\n');
    out += bytes;
    out += '\n';
}

namespace {

// Whether the whole text reached the stream.
bool write(std::FILE* stream, const QByteArray& bytes) {
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
    return std::fflush(stream) == 0 && written;
}

bool print(std::FILE* stream, const QString& text) {
    QByteArray bytes;
    appendLines(bytes, text);
    return write(stream, bytes);
}

}  // namespace

void printOut(const QString& text) {
    if (gProgress) gProgress->breakLine();
    if (!print(stdout, text)) gOutputLost = true;
}

void writeOut(const QByteArray& bytes) {
    if (gProgress) gProgress->breakLine();
    if (!write(stdout, bytes)) gOutputLost = true;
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

void printReportLines(const QByteArray& lines) {
    if (gReportToStdout)
        writeOut(lines);
    else
        printNote(QString::fromLocal8Bit(lines.chopped(lines.endsWith('\n') ? 1 : 0)));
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
