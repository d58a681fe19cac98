#pragma once

#include "zorvik.h"

#include <QByteArray>
#include <QString>

namespace qvd {

// Standard output and standard error of the program. Texts of the desktop
// core break their lines with CR LF or CR; here every line ends with LF.
void printOut(const QString& text);
void printErr(const QString& text);
// Bytes for standard output as they stand (a CSV table, JSON lines).
void writeOut(const QByteArray& bytes);

// Where the run's messages go. The report lines and the notes on how the
// download ended go to standard output unless the events go there in
// another form; then they go to standard error as notes. Quiet keeps the
// notes, the prompts and the progress to itself: only errors reach
// standard error.
void setMessageRouting(bool reportToStdout, bool quiet);
bool quietRun();
// A prompt or a note on how things went, on standard error.
void printNote(const QString& text);
// A report line or a note on how the download ended.
void printReport(const QString& text);
// Report lines gathered by appendLines, in one write: a download's report
// has thousands of them.
void printReportLines(const QByteArray& lines);
// The text as printOut writes it: in the local encoding, every line ending
// with LF.
void appendLines(QByteArray& out, const QString& text);
// Whether a text for standard output could not be written (a closed pipe,
// a full disk).
bool outputLost();

bool stdinIsTerminal();
bool stderrIsTerminal();

// The library's progress during a download, on standard error: a bar redrawn
// in place on a terminal, a line at every tenth otherwise. Only between
// start and finish.
class TerminalProgress {
public:
    explicit TerminalProgress(bool terminal) : terminal_(terminal) {}
    void start(const QString& caption);
    void show(double percent);
    void finish();
    // Ends a bar line in place, so that another text starts on a line of its own.
    void breakLine();

private:
    bool terminal_;
    bool active_ = false;
    bool lineOpen_ = false;
    QString caption_;
    int shown_ = -1;
};

// The program's progress display, called by the library (SetDataShow).
void setProgramProgress(TerminalProgress* progress);
void ZORVIK_CALL showProgramProgress(double percent);

}  // namespace qvd
