#include "desktop/core/workbook_reader.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <freexl.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>

namespace qvd {
namespace {

// Longer than any sound workbook takes to parse.
constexpr auto kParseBudget = std::chrono::seconds(3);
constexpr int kChildFailed = 2;

struct WorkbookCloser {
    void operator()(const void* handle) const { freexl_close(handle); }
};
using Workbook = std::unique_ptr<const void, WorkbookCloser>;

// The text a spreadsheet shows for a cell.
QString cellText(const FreeXL_CellValue& cell) {
    switch (cell.type) {
        case FREEXL_CELL_INT:
            return QString::number(cell.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return QString::number(cell.value.double_value, 'g', 15);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return cell.value.text_value ? QString::fromUtf8(cell.value.text_value) : QString();
        default:
            return QString();
    }
}

void putCount(QByteArray& out, quint32 value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); }

bool takeCount(const QByteArray& in, qsizetype& at, quint32& value) {
    if (in.size() - at < qsizetype(sizeof value)) return false;
    std::memcpy(&value, in.constData() + at, sizeof value);
    at += sizeof value;
    return true;
}

// The child's work: the sheet as a row count, then per row the cells of
// the columns asked for, each as its UTF-8 length and bytes; nothing when
// the parser refuses the file.
std::optional<QByteArray> parseSheet(const QByteArray& path, const std::vector<int>& columns) {
    const void* raw = nullptr;
    if (freexl_open(path.constData(), &raw) != FREEXL_OK) {
        if (raw) freexl_close(raw);
        return std::nullopt;
    }
    const Workbook workbook(raw);
    unsigned int rows = 0;
    unsigned short present = 0;
    if (freexl_select_active_worksheet(raw, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(raw, &rows, &present) != FREEXL_OK)
        return std::nullopt;
    QByteArray out;
    putCount(out, rows);
    for (unsigned int r = 0; r < rows; ++r) {
        for (const int c : columns) {
            FreeXL_CellValue cell{};
            if (c < present && freexl_get_cell_value(raw, r, static_cast<unsigned short>(c), &cell) != FREEXL_OK)
                return std::nullopt;
            const QByteArray text = c < present ? cellText(cell).toUtf8() : QByteArray();
            putCount(out, quint32(text.size()));
            out.append(text);
        }
    }
    return out;
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// Everything the child sends until it closes its end, within the budget.
bool readAll(int fd, QByteArray& bytes) {
    const auto deadline = std::chrono::steady_clock::now() + kParseBudget;
    char chunk[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return false;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        bytes.append(chunk, n);
    }
}

std::optional<std::vector<QStringList>> decodeSheet(const QByteArray& in, int columns) {
    qsizetype at = 0;
    quint32 rows = 0;
    if (!takeCount(in, at, rows)) return std::nullopt;
    std::vector<QStringList> sheet;
    for (quint32 r = 0; r < rows; ++r) {
        QStringList record;
        record.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            quint32 length = 0;
            if (!takeCount(in, at, length) || in.size() - at < qsizetype(length)) return std::nullopt;
            record.append(QString::fromUtf8(in.constData() + at, qsizetype(length)));
            at += length;
        }
        sheet.push_back(std::move(record));
    }
    if (at != in.size()) return std::nullopt;
    return sheet;
}

// The sheet's bytes as the child writes them, parsed in a child process.
std::optional<QByteArray> sheetBytes(const QString& path, const std::vector<int>& columns) {
    const QByteArray file = QFile::encodeName(path);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(ends[0]);
        const std::optional<QByteArray> sheet = parseSheet(file, columns);
        ::_exit(sheet && writeAll(ends[1], *sheet) ? 0 : kChildFailed);
    }
    ::close(ends[1]);
    QByteArray bytes;
    const bool complete = readAll(ends[0], bytes);
    ::close(ends[0]);
    if (!complete) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return bytes;
}

// What a cached sheet must have been read from: the workbook's path, size
// and time of change, and the columns taken.
QByteArray cacheIdentity(const QString& path, const std::vector<int>& columns) {
    const QFileInfo info(path);
    QByteArray identity = "qvdownload sheet 1\n" + QFile::encodeName(info.canonicalFilePath()) + '\n' +
                          QByteArray::number(info.size()) + '\n' +
                          QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\n';
    for (const int c : columns) identity += QByteArray::number(c) + ',';
    return identity + '\n';
}

}  // namespace

std::optional<std::vector<QStringList>> readWorkbookColumns(const QString& path, const std::vector<int>& columns,
                                                            const QString& cacheFile) {
    const QByteArray identity = cacheIdentity(path, columns);
    if (!cacheFile.isEmpty()) {
        QFile cached(cacheFile);
        if (cached.open(QIODevice::ReadOnly) && cached.read(identity.size()) == identity) {
            // A cache that does not decode whole is read from the workbook again.
            if (auto sheet = decodeSheet(cached.readAll(), int(columns.size()))) return sheet;
        }
    }
    const std::optional<QByteArray> bytes = sheetBytes(path, columns);
    if (!bytes) return std::nullopt;
    std::optional<std::vector<QStringList>> sheet = decodeSheet(*bytes, int(columns.size()));
    if (sheet && !cacheFile.isEmpty() && QDir().mkpath(QFileInfo(cacheFile).absolutePath())) {
        // Only a help: a cache that cannot be written is not.
        QSaveFile cache(cacheFile);
        if (cache.open(QIODevice::WriteOnly) && cache.write(identity) == identity.size() &&
            cache.write(*bytes) == bytes->size())
            cache.commit();
    }
    return sheet;
}

std::vector<int> firstColumns(int count) {
    std::vector<int> columns(size_t(std::max(count, 0)));
    for (int c = 0; c < count; ++c) columns[size_t(c)] = c;
    return columns;
}

std::optional<std::vector<QStringList>> readWorkbookSheet(const QString& path, int columns) {
    return readWorkbookColumns(path, firstColumns(columns), {});
}

}  // namespace qvd
