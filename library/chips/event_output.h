// How the host gets the decoded events out of the library: single events and
// the count, copies of the event table and of the reader counters, the CSV
// file and the XML text handed out in fixed-size chunks. Everything here only
// reads the event table, and never past its 65536 slots, whatever Count says.
#pragma once

#include <locale.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "zorvik.h"

namespace zorvik {

// ---------------------------------------------------------------- regional

// The C runtime's locale handle: POSIX names it locale_t, the Windows
// runtime _locale_t.
#if defined(_WIN32)
using LocaleHandle = _locale_t;
#else
using LocaleHandle = locale_t;
#endif

// The user's regional date and time settings, as the event texts use them.
// The formats are strftime formats; `names` is the locale whose month, day
// and AM/PM names they print (null: the C locale). Tests build their own so
// that nothing depends on the machine's locale.
struct RegionalFormats {
    std::string dateSeparator;
    std::string shortDate;
    std::string longTime;
    std::shared_ptr<std::remove_pointer_t<LocaleHandle>> names;
};

// "/", "%d/%m/%Y", "%H:%M:%S": what the C and POSIX locales get, because
// their own date format ("%m/%d/%y") is no regional choice of the user.
RegionalFormats portableRegionalFormats();

// The formats of a locale's D_FMT and T_FMT. The date separator is the
// punctuation character right after the first conversion of the date format
// ("%d.%m.%Y" gives ".", "%Y-%m-%d" gives "-"); a date format without one
// ("%Y年%m月%d日", "%e %B %Y") keeps "/". An empty format keeps the portable
// one.
RegionalFormats regionalFormatsFrom(std::string_view dateFormat, std::string_view timeFormat);

// The formats of the user's LC_TIME locale (LC_ALL, else LC_TIME, else LANG):
// the short date format is its D_FMT, the long time format its T_FMT, both
// printed with its names. The C and POSIX locales (also "C.UTF-8"), and a
// locale that is not installed, give portableRegionalFormats().
RegionalFormats userRegionalFormats();

// "DD/MM/YYYY hh.nn.ss" with the regional separator: 0.0 is
// "30/12/1899 00.00.00". A value that is no date (NaN, outside the years
// 1..9999, stale bytes of a slot) prints as an empty field.
std::string csvDateTime(double value, const RegionalFormats& formats);

// The short date, a space and the long time; empty for a value that is no
// date.
std::string regionalDateTime(double value, const RegionalFormats& formats);

// ------------------------------------------------------------ event table

// Count limited to the slots the table has: 0 … 65536. A Count outside that
// range (stale or corrupt) never makes anything read outside the table.
int32_t usableEventCount(const rNUVData& events) noexcept;

// The low 16 bits of Count.
uint16_t eventCount16(const rNUVData& events) noexcept;

// Copies event `index` (1-based) into *out. Event 0 and events above Count
// are not events of the last download: they copy nothing and *out keeps what
// the caller put there, so that a host never mistakes a stale slot for an
// event. A null out is left alone.
void copyEvent(const rNUVData& events, uint16_t index, rEvent* out) noexcept;

// Whole-table and counters copies; a null out is left alone.
void copyEventTable(const rNUVData& events, rNUVData* out) noexcept;
void copyReaderCounters(const arNUVInfo& counters, rNUVInfo* out) noexcept;

// ------------------------------------------------------------------- CSV

// The CSV text: the header line, then one line per event 1 … Count, each
// field followed by ";"; every line ends with CR LF.
std::string eventsCsv(const rNUVData& events, const RegionalFormats& formats);

// Writes eventsCsv to path, replacing an existing file. The text goes to a
// temporary file beside path that is renamed into place once it is complete,
// so path holds either its old content or the whole new text. Throws
// std::system_error when anything fails; no temporary file is left behind.
void saveEventsCsv(const rNUVData& events, const std::string& path, const RegionalFormats& formats);

// ------------------------------------------------------------------- XML

// The XML text: root "Data" with attribute Count (limited to the table, so
// that it always equals the number of children), one "Event" per event
// 1 … Count (attributes TimeStamp, EventType, lengthID, Info,
// SecondTimeStamp; text NUV_ID for reader-level types, else the wide ID),
// serialised without declaration and without indentation.
std::string eventsXml(const rNUVData& events, const RegionalFormats& formats);

// Hosts that cannot take large records fetch the XML text in chunks.
inline constexpr size_t kXmlChunkSize = 10000;

// A kept XML text and its chunks: chunk i holds bytes i × 10000 … of the
// text, zero-padded; a chunk that starts outside the text (i negative or
// beyond it) is all zeros.
class XmlChunks {
public:
    void keep(std::string text) { text_ = std::move(text); }
    // Length div 10000: the index of the chunk that holds the first 0 byte.
    int32_t parts() const noexcept;
    void copyChunk(int32_t part, std::span<uint8_t, kXmlChunkSize> out) const noexcept;

private:
    std::string text_;
};

// The process-wide text: built by a call with Part 0, used by the calls
// with other parts until the next build.
XmlChunks& eventXmlChunks();

// One request of the chunked XML: Part 0 builds the text from the table with
// the user's regional formats; the chunk of *part goes to the host's buffer
// behind *buffer and the number of full chunks to *parts. Without a part
// nothing happens; a null parts or buffer (or a null *buffer) is not
// followed and the rest is still done.
void handOutEventsXml(const rNUVData& events, const int32_t* part, int32_t* parts, uint8_t* const* buffer);

}  // namespace zorvik
