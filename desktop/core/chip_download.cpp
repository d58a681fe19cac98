#include "desktop/core/chip_download.h"

#include "desktop/core/date_time_value.h"
#include "desktop/core/event_report.h"
#include "desktop/core/mt_communication.h"
#include "desktop/core/short_string.h"
#include "desktop/core/table_csv.h"
#include "desktop/core/translation_table.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace qvd {
namespace {

constexpr std::uint8_t kTransferPurpose = 1;
const QString kBaseNameTime = QStringLiteral("yyyyMMddHHmmss");

// The wide text forms of DS1996, DS1995 and DS1977 identifiers.
bool isDataChipText(const QString& id) {
    for (const char* family : {"0C-", "0A-", "37-"})
        if (id.startsWith(QLatin1String(family), Qt::CaseInsensitive)) return true;
    return false;
}

// Whether a file can be created in folder: tried with a file of its own,
// removed again, so that permissions, a read-only mount or a full disk show
// up before any chip is read. whyNot gets the system's reason.
bool folderTakesFiles(const QString& folder, QString& whyNot) {
    QTemporaryFile probe(folder + QStringLiteral(".qvd-write-test-XXXXXX"));
    if (probe.open()) return true;
    whyNot = probe.errorString();
    return false;
}

QString notAttachedText() { return translateText(QStringLiteral("Chip was not attached (or chip is damaged)!")); }

}  // namespace

QString downloadWaitCaption(const QString& sensorNumber) {
    return translateText(QStringLiteral("Downloading data to PC")) + QStringLiteral(" for sensor ") + sensorNumber;
}

QList<rEvent> decodedEvents(MTCommunication& comm) {
    const int count = comm.Chip().GetNuvCount();
    QList<rEvent> events;
    events.reserve(count);
    for (int idx = 1; idx <= count; ++idx) {
        rEvent event{};
        comm.Chip().GetNuvEvent(idx, event);
        completeCheckpointId(event, comm);
        events.append(event);
    }
    return events;
}

void reportEvents(const QList<rEvent>& events, EventTable& table, const ReportTime& time, MTCommunication& comm,
                  const std::function<void(const QString&)>& line) {
    if (!events.isEmpty()) line(QStringLiteral("Total NUV Events=") + QString::number(events.size()));
    QList<EventRow> rows;
    rows.reserve(events.size());
    for (const rEvent& event : events) {
        line(reportLine(event, time, comm));
        rows.append(EventTable::rowOf(event, comm));
    }
    table.clear();
    table.append(std::move(rows));
}

QStringList reportEvents(const QList<rEvent>& events, EventTable& table, const ReportTime& time,
                         MTCommunication& comm) {
    QStringList report;
    report.reserve(events.size() + 1);
    reportEvents(events, table, time, comm, [&report](const QString& line) { report << line; });
    return report;
}

void keepDownloadTime(QList<rEvent>& events, const QString& rawFile) {
    static const QRegularExpression kDownloadName(QStringLiteral("^(\\d{14})(-\\d+)?$"));
    const QRegularExpressionMatch match = kDownloadName.match(QFileInfo(rawFile).completeBaseName());
    if (!match.hasMatch() || events.isEmpty() || events[0].EventType != kEventDownload) return;
    const QDateTime start = QDateTime::fromString(match.captured(1), kBaseNameTime);
    if (start.isValid()) events[0].DateTime = daysFromDateTime(start.date(), start.time());
}

ChipDownload::ChipDownload(MTCommunication& comm, DownloadUi& ui, ReportSink& list, EventTable& table,
                           ChipDownloadOptions options)
    : comm_(comm), ui_(ui), list_(list), table_(table), options_(std::move(options)) {}

QString ChipDownload::baseNameFor(const QString& programFolder, const QDateTime& start) {
    const QString plain = programFolder + start.toString(kBaseNameTime);
    QString name = plain;
    for (int suffix = 2; QFile::exists(name + kRawExtension) || QFile::exists(name + kCsvExtension); ++suffix)
        name = plain + u'-' + QString::number(suffix);
    return name;
}

DownloadResult ChipDownload::DownloadChip() {
    DownloadResult result;
    result.baseName = baseNameFor(options_.programFolder, options_.now());
    const QString rawFile = result.baseName + kRawExtension;
    // The library writes the raw file; a path it cannot take whole is refused
    // before the user is asked for a chip.
    if (!pathFitsLibrary(rawFile)) {
        ui_.error(translateText(QStringLiteral("The path of the download file is too long (at most 255 bytes):")) +
                  QStringLiteral("\r\n") + rawFile);
        result.outcome = DownloadOutcome::PathTooLong;
        return result;
    }
    // Nor is a chip read whose files could not be saved.
    QString whyNot;
    if (!folderTakesFiles(options_.programFolder, whyNot)) {
        ui_.error(translateText(QStringLiteral("The download folder cannot be written to:")) + QStringLiteral("\r\n") +
                  options_.programFolder + QStringLiteral("\r\n") + whyNot);
        result.outcome = DownloadOutcome::FolderUnwritable;
        return result;
    }

    QString downloadedId;
    if (!ui_.TouchData(downloadedId)) {
        result.outcome = DownloadOutcome::Cancelled;
        return result;
    }
    result.chipId = downloadedId;
    ui_.showWait(downloadWaitCaption(result.sensorNumber));
    comm_.Chip().setPurpose(kTransferPurpose);
    result.status = comm_.Chip().DownloadAndSave(rawFile);
    // A reader that holds more than one download takes hands over its
    // first 64 KiB, saved like any download, and keeps all its data.
    const bool incomplete = result.status == ZV_STATUS_TOO_LARGE && comm_.Chip().Sensor();
    if (result.status != ZV_OK && !incomplete) {
        ui_.hideWait();
        result.outcome =
            result.status == ZV_STATUS_NOTHING_TO_DOWNLOAD ? DownloadOutcome::Empty : DownloadOutcome::Failed;
        return result;
    }
    result.outcome = incomplete ? DownloadOutcome::Incomplete : DownloadOutcome::Downloaded;

    const bool fromReader = comm_.Chip().Sensor();
    if (fromReader) result.sensorNumber = ui_.SensorSerial();
    result.events = decodedEvents(comm_);
    const ReportTime time = options_.reportTime ? options_.reportTime : localeReportTime(options_.locale);
    result.report = reportEvents(result.events, table_, time, comm_);
    ui_.hideWait();

    // A reader keeps its data; a chip is cleared only once its data are safe
    // in the raw file.
    if (!fromReader && QFile::exists(rawFile))
        result.clearing = options_.clearAfterSave ? clearDataChip(downloadedId) : ChipClearing::Kept;
    return result;
}

ChipDownload::Attempt ChipDownload::clearOnce(const QString& downloadedId, bool retry) {
    QString id;
    if (!ui_.TouchData(id)) {
        ui_.error(notAttachedText());
        return Attempt::Failed;
    }
    if (!isDataChipText(id)) {
        ui_.error(translateText(QStringLiteral("Chip is not data chip!")));
        return Attempt::NotDataChip;
    }
    if (id.compare(downloadedId, Qt::CaseInsensitive) != 0) {
        ui_.error(translateText(QStringLiteral("This is not the chip the data came from; its data were not deleted.")));
        return Attempt::Failed;
    }
    comm_.Chip().setPurpose(kTransferPurpose);
    if (comm_.Chip().Make() == ZV_OK) return Attempt::Deleted;
    if (retry) ui_.error(translateText(QStringLiteral("Unable to delete data from chip!")));
    return Attempt::Failed;
}

bool ChipDownload::shouldRetryClearing() {
    switch (options_.deletePolicy) {
        case DataDeletePolicy::Ask:
            return ui_.confirm(translateText(QStringLiteral("Do you want to delete data from chip?")));
        case DataDeletePolicy::Yes:
            return true;
        case DataDeletePolicy::No:
            return false;
    }
    return false;
}

ChipClearing ChipDownload::clearDataChip(const QString& downloadedId) {
    const Attempt first = clearOnce(downloadedId, false);
    if (first == Attempt::Deleted) return ChipClearing::Deleted;
    if (first == Attempt::NotDataChip || !shouldRetryClearing()) return ChipClearing::Kept;
    return clearOnce(downloadedId, true) == Attempt::Deleted ? ChipClearing::Deleted : ChipClearing::Kept;
}

DownloadResult ChipDownload::amiChipDownloadsClick() {
    list_.clear();
    list_.add(QStringLiteral("-----------------"));
    DownloadResult result = DownloadChip();
    reportDownload(result);
    return result;
}

void ChipDownload::reportDownload(DownloadResult& result) {
    switch (result.outcome) {
        case DownloadOutcome::PathTooLong:
        case DownloadOutcome::FolderUnwritable:
            return;
        case DownloadOutcome::Cancelled:
            list_.add(translateText(QStringLiteral("Download cancelled.")));
            return;
        case DownloadOutcome::Empty:
            list_.add(QStringLiteral("Chip is empty"));
            return;
        case DownloadOutcome::Failed:
            list_.add(translateText(QStringLiteral("Download failed (status %1).")).arg(result.status));
            return;
        case DownloadOutcome::Downloaded:
        case DownloadOutcome::Incomplete:
            break;
    }

    const QString csvFile = result.baseName + kCsvExtension;
    result.csvWritten = writeTableCsv(csvFile, EventTable::fields(), table_, options_.locale);
    if (!result.csvWritten)
        ui_.error(translateText(QStringLiteral("Unable to write file")) + QStringLiteral("\r\n") + csvFile);
    const bool empty = result.report.isEmpty();
    if (empty) {
        list_.add(QStringLiteral("Chip is empty"));
    } else {
        for (const QString& line : result.report) list_.add(line);
        list_.add(QStringLiteral("Data saved into :%1").arg(result.baseName));
        ui_.processMessages();
    }
    if (result.clearing == ChipClearing::Deleted) list_.add(translateText(QStringLiteral("Data in chip deleted.")));
    if (result.clearing == ChipClearing::Kept)
        list_.add(
            translateText(QStringLiteral("Data stay in chip (you can delete data by setting chip to transfer).")));
    if (result.outcome == DownloadOutcome::Incomplete)
        list_.add(translateText(QStringLiteral("The reader holds more data than one download takes: the first 64 KiB "
                                               "are saved, and all its data stay in the reader.")));

    if (empty || !options_.sendEmail || !options_.mailFiles) return;
    list_.add(QStringLiteral("Sending email to:"));
    for (const QString& recipient : options_.recipients) list_.add(recipient);
    options_.mailFiles(result.sensorNumber, result.baseName);
}

}  // namespace qvd
