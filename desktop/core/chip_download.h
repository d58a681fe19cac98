#pragma once

#include "desktop/core/download_ui.h"
#include "desktop/core/event_report.h"
#include "desktop/core/event_table.h"
#include "desktop/core/settings.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace qvd {

class MTCommunication;

// A download's two files: its base name with these extensions.
inline const QString kRawExtension = QStringLiteral(".qvd");
inline const QString kCsvExtension = QStringLiteral(".csv");

// The main window's message list lbMain, as the download fills it.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    virtual void clear() = 0;
    virtual void add(const QString& line) = 0;
};

// What the chip download takes from the settings and the program.
struct ChipDownloadOptions {
    DataDeletePolicy deletePolicy = DataDeletePolicy::Ask;
    // false: a data chip keeps its data after a complete download (an
    // unattended download point that clears only when told to).
    bool clearAfterSave = true;
    QString programFolder;  // where the files go; ends with '/'
    QLocale locale;         // day and month names, CSV date and time formats
    ReportTime reportTime;  // the report lines' date-times; empty: reportTime with the locale
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    bool sendEmail = false;
    QStringList recipients;
    // Mails the two files of a download (base name + ".qvd" and ".csv") with
    // the sensor number, and tells the user when they were sent. Nothing is
    // mailed while it is empty.
    std::function<void(const QString& sensorNumber, const QString& baseName)> mailFiles;
};

// How a download ended.
enum class DownloadOutcome {
    Downloaded,   // status 0: events decoded, raw file written
    Incomplete,   // status 230 from a reader: its first 64 KiB decoded and saved, all its data kept
    Empty,        // status 225: nothing to download
    Failed,       // any other status; nothing was cleared
    Cancelled,    // the user gave up at the prompt
    PathTooLong,  // the file names do not reach the library whole; nothing was done
    FolderUnwritable,  // no file can be created in the download folder; nothing was done
};

// What happened to the data chip after the download.
enum class ChipClearing {
    NotTried,  // a reader, or no complete download
    Deleted,
    Kept,  // not cleared: it failed, the user said No, or clearAfterSave is off
};

struct DownloadResult {
    DownloadOutcome outcome = DownloadOutcome::Cancelled;
    std::uint16_t status = 0;  // the library's status of the download
    QString baseName;          // the files without extension
    QString sensorNumber;      // a reader's serial number, in decimal; empty for a chip
    QString chipId;            // what the touch found: the chip's identifier, or the reader's serial number
    QStringList report;        // the report lines of a complete download
    QList<rEvent> events;      // its events, as decodedEvents gives them
    ChipClearing clearing = ChipClearing::NotTried;
    bool csvWritten = false;  // the event table's CSV file, written by reportDownload
};

// The wait window's caption while a chip downloads: the translated
// "Downloading data to PC", " for sensor " and the sensor number.
QString downloadWaitCaption(const QString& sensorNumber);

// The events the library decoded last, in order, with the checkpoint
// identifiers completed (completeCheckpointId).
QList<rEvent> decodedEvents(MTCommunication& comm);

// The events read into the table (emptied first), and their report lines:
// "Total NUV Events=" and the count, then one line per event; no line at all
// without events.
QStringList reportEvents(const QList<rEvent>& events, EventTable& table, const ReportTime& time,
                         MTCommunication& comm);
// The same, each report line handed to line as it is made instead of kept.
void reportEvents(const QList<rEvent>& events, EventTable& table, const ReportTime& time, MTCommunication& comm,
                  const std::function<void(const QString&)>& line);

// A saved raw file decodes with the time of its decoding as the download
// event's time. A file named as a download names its files (baseNameFor,
// with or without its "-2", "-3", … and the extension) holds the time the
// download started: the download event (the first event, type 2) takes that
// time instead. Events of a file named otherwise stay as they are.
void keepDownloadTime(QList<rEvent>& events, const QString& rawFile);

// The command "Chip download": waits for a data chip or a reader, downloads
// and decodes its events into the raw file and the event table, reports them,
// writes the table's CSV file, clears a data chip for its next use and hands
// the files to mailing.
class ChipDownload {
public:
    ChipDownload(MTCommunication& comm, DownloadUi& ui, ReportSink& list, EventTable& table,
                 ChipDownloadOptions options);

    // amiChipDownloadsClick: the message list emptied and opened with a line
    // of hyphens, the download, then its report.
    DownloadResult amiChipDownloadsClick();

    // The download itself, up to and including the clearing of a data chip.
    // The event table is emptied and refilled only by a complete download.
    DownloadResult DownloadChip();

    // What follows a download in the message list: how it ended, or its
    // report lines; for a complete download the CSV file, the clearing and
    // the mail.
    void reportDownload(DownloadResult& result);

    // The base name of a download started at `start`: the program folder and
    // the time as YYYYMMDDhhnnss, with "-2", "-3", … added when files of that
    // name exist already.
    static QString baseNameFor(const QString& programFolder, const QDateTime& start);

private:
    enum class Attempt { Deleted, Failed, NotDataChip };
    // Touches the chip again and writes it anew as an empty transfer chip,
    // provided it is the chip the data came from. With `retry`, every failure
    // is reported with an error box.
    Attempt clearOnce(const QString& downloadedId, bool retry);
    ChipClearing clearDataChip(const QString& downloadedId);
    bool shouldRetryClearing();

    MTCommunication& comm_;
    DownloadUi& ui_;
    ReportSink& list_;
    EventTable& table_;
    ChipDownloadOptions options_;
};

}  // namespace qvd
