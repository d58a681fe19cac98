#include "chips/event_output.h"

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include <pugixml.hpp>

#include "foundation/date_time.h"
#include "foundation/id8.h"

namespace zorvik {

namespace {

constexpr const char* kPortableSeparator = "/";
constexpr const char* kPortableShortDate = "%d/%m/%Y";
constexpr const char* kPortableLongTime = "%H:%M:%S";

constexpr const char* kCsvHeader = "EventNumber;EventType;DateTime;LengthID;ID;NUV_ID;Info;DateTime2";
constexpr const char* kCsvLineEnd = "\r\n";

// ---------------------------------------------------------------- regional

// The name the empty locale name stands for in LC_TIME, as POSIX resolves it.
std::string_view timeLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

bool isPortableLocale(std::string_view name) {
    return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.");
}

// Where the strftime conversion starting at format[at] ('%') ends:
// glibc flags, a field width and an E or O modifier may stand between the
// '%' and the conversion character.
size_t conversionEnd(std::string_view format, size_t at) {
    size_t i = at + 1;
    while (i < format.size() && std::string_view("_-0^#").find(format[i]) != std::string_view::npos) ++i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    if (i < format.size() && (format[i] == 'E' || format[i] == 'O')) ++i;
    return std::min(i + 1, format.size());
}

std::string dateSeparatorOf(std::string_view dateFormat) {
    const size_t first = dateFormat.find('%');
    if (first == std::string_view::npos) return kPortableSeparator;
    const size_t after = conversionEnd(dateFormat, first);
    if (after >= dateFormat.size()) return kPortableSeparator;
    const unsigned char next = static_cast<unsigned char>(dateFormat[after]);
    // Only ASCII punctuation counts: the bytes of a UTF-8 character or a
    // space are no date separator a CSV reader would expect.
    if (next < 0x80 && std::ispunct(next) != 0 && next != '%') return std::string(1, static_cast<char>(next));
    return kPortableSeparator;
}

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale != locale_t{} ? locale : LC_GLOBAL_LOCALE;
}

int dayOfYear(const CivilDateTime& when) {
    static constexpr std::array<int, 12> kDaysBeforeMonth = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = when.year % 4 == 0 && (when.year % 100 != 0 || when.year % 400 == 0);
    return kDaysBeforeMonth[static_cast<size_t>(when.month - 1)] + when.day - 1 + (leap && when.month > 2 ? 1 : 0);
}

std::tm brokenDownTime(const CivilDateTime& when) {
    std::tm tm{};
    tm.tm_year = when.year - 1900;
    tm.tm_mon = when.month - 1;
    tm.tm_mday = when.day;
    tm.tm_hour = when.hour;
    tm.tm_min = when.minute;
    tm.tm_sec = when.second;
    tm.tm_wday = when.dayOfWeek;
    tm.tm_yday = dayOfYear(when);
    return tm;
}

std::string formatTime(const std::string& format, const std::tm& tm, locale_t names) {
    std::array<char, 256> text{};
    const size_t length = strftime_l(text.data(), text.size(), format.c_str(), &tm, names);
    return std::string(text.data(), length);
}

// ------------------------------------------------------------------- CSV

// A value of 0 … 9999 with leading zeros up to width digits.
void appendDigits(std::string& text, int value, size_t width) {
    const std::string digits = std::to_string(value);
    if (digits.size() < width) text.append(width - digits.size(), '0');
    text += digits;
}

template <class Number>
void appendNumberField(std::string& line, Number value) {
    std::array<char, 16> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    line.append(digits.data(), result.ptr);
    line += ';';
}

void appendTextField(std::string& line, std::string_view text) {
    line += text;
    line += ';';
}

[[noreturn]] void throwFileError(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// A file created beside its target and renamed onto it once it is complete;
// until then the destructor closes and removes it, so a failure never leaves
// a half-written file under either name.
class ReplacementFile {
public:
    explicit ReplacementFile(const std::string& target) : target_(target) {
        if (target.empty()) {
            errno = ENOENT;
            throwFileError("no file name");
        }
        // Beside the target, so that the rename stays on one file system.
        const std::filesystem::path folder = std::filesystem::path(target).parent_path();
        static unsigned serial = 0;
        for (int attempt = 0; attempt < kAttempts && fd_ < 0; ++attempt) {
            const std::string name = ".zorvik-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".tmp";
            path_ = (folder / name).string();
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST) break;
        }
        if (fd_ < 0) throwFileError("cannot create a file beside " + target);
    }

    ~ReplacementFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(path_.c_str());
    }

    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                throwFileError("cannot write " + path_);
            }
            bytes.remove_prefix(static_cast<size_t>(written));
        }
    }

    // The data reach the disk before the name does, so that a crash never
    // leaves an empty file under the target's name.
    void commit() {
        if (::fsync(fd_) != 0) throwFileError("cannot flush " + path_);
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) throwFileError("cannot close " + path_);
        if (::rename(path_.c_str(), target_.c_str()) != 0) throwFileError("cannot replace " + target_);
        committed_ = true;
    }

private:
    static constexpr int kAttempts = 100;
    std::string target_;
    std::string path_;
    int fd_ = -1;
    bool committed_ = false;
};

// ------------------------------------------------------------------- XML

// Events about a reader as a whole carry its serial number; the others
// carry a checkpoint or chip identifier.
bool showsReaderSerial(uint8_t eventType) {
    switch (eventType) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 6:
        case 99:
            return true;
        default:
            return false;
    }
}

class StringWriter final : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

}  // namespace

// ---------------------------------------------------------------- regional

RegionalFormats portableRegionalFormats() {
    return {kPortableSeparator, kPortableShortDate, kPortableLongTime, nullptr};
}

RegionalFormats regionalFormatsFrom(std::string_view dateFormat, std::string_view timeFormat) {
    return {dateSeparatorOf(dateFormat), std::string(dateFormat.empty() ? kPortableShortDate : dateFormat),
            std::string(timeFormat.empty() ? kPortableLongTime : timeFormat), nullptr};
}

RegionalFormats userRegionalFormats() {
    if (isPortableLocale(timeLocaleName())) return portableRegionalFormats();
    const locale_t locale = newlocale(LC_TIME_MASK, "", locale_t{});
    if (locale == locale_t{}) return portableRegionalFormats();
    std::shared_ptr<std::remove_pointer_t<locale_t>> names(locale, freelocale);
    RegionalFormats formats = regionalFormatsFrom(nl_langinfo_l(D_FMT, locale), nl_langinfo_l(T_FMT, locale));
    formats.names = std::move(names);
    return formats;
}

std::string csvDateTime(double value, const RegionalFormats& formats) {
    const std::optional<CivilDateTime> when = decodeDateTime(value);
    if (!when) return {};
    std::string text;
    appendDigits(text, when->day, 2);
    text += formats.dateSeparator;
    appendDigits(text, when->month, 2);
    text += formats.dateSeparator;
    appendDigits(text, when->year, 4);
    text += ' ';
    appendDigits(text, when->hour, 2);
    text += '.';
    appendDigits(text, when->minute, 2);
    text += '.';
    appendDigits(text, when->second, 2);
    return text;
}

std::string regionalDateTime(double value, const RegionalFormats& formats) {
    const std::optional<CivilDateTime> when = decodeDateTime(value);
    if (!when) return {};
    const std::tm tm = brokenDownTime(*when);
    const locale_t names = formats.names ? formats.names.get() : cLocale();
    return formatTime(formats.shortDate, tm, names) + " " + formatTime(formats.longTime, tm, names);
}

// ------------------------------------------------------------ event table

int32_t usableEventCount(const rNUVData& events) noexcept {
    return std::clamp<int32_t>(events.Count, 0, ZV_MAX_EVENTS);
}

uint16_t eventCount16(const rNUVData& events) noexcept {
    return static_cast<uint16_t>(static_cast<uint32_t>(events.Count) & 0xFFFFu);
}

void copyEvent(const rNUVData& events, uint16_t index, rEvent* out) noexcept {
    if (out == nullptr || index == 0 || index > usableEventCount(events)) return;
    *out = events.Event[index - 1];
}

void copyEventTable(const rNUVData& events, rNUVData* out) noexcept {
    if (out != nullptr) std::memcpy(out, &events, sizeof events);
}

void copyReaderCounters(const arNUVInfo& counters, rNUVInfo* out) noexcept {
    if (out != nullptr) std::memcpy(out, counters, sizeof counters);
}

// ------------------------------------------------------------------- CSV

std::string eventsCsv(const rNUVData& events, const RegionalFormats& formats) {
    std::string text = std::string(kCsvHeader) + kCsvLineEnd;
    const int32_t count = usableEventCount(events);
    for (int32_t i = 0; i < count; ++i) {
        const rEvent& event = events.Event[i];
        appendNumberField(text, i + 1);
        appendNumberField(text, unsigned{event.EventType});
        appendTextField(text, csvDateTime(event.DateTime, formats));
        appendNumberField(text, unsigned{event.lengthID});
        appendTextField(text, id8ToStrWide(event.ID));
        appendNumberField(text, event.NUV_ID);
        appendNumberField(text, event.Info);
        appendTextField(text, csvDateTime(event.DateTime2, formats));
        text += kCsvLineEnd;
    }
    return text;
}

void saveEventsCsv(const rNUVData& events, const std::string& path, const RegionalFormats& formats) {
    // The whole text exists before the file is touched.
    const std::string text = eventsCsv(events, formats);
    ReplacementFile file(path);
    file.write(text);
    file.commit();
}

// ------------------------------------------------------------------- XML

std::string eventsXml(const rNUVData& events, const RegionalFormats& formats) {
    pugi::xml_document document;
    pugi::xml_node data = document.append_child("Data");
    const int32_t count = usableEventCount(events);
    data.append_attribute("Count").set_value(count);
    for (int32_t i = 0; i < count; ++i) {
        const rEvent& event = events.Event[i];
        pugi::xml_node node = data.append_child("Event");
        node.append_attribute("TimeStamp").set_value(regionalDateTime(event.DateTime, formats).c_str());
        node.append_attribute("EventType").set_value(unsigned{event.EventType});
        node.append_attribute("lengthID").set_value(unsigned{event.lengthID});
        node.append_attribute("Info").set_value(event.Info);
        node.append_attribute("SecondTimeStamp").set_value(regionalDateTime(event.DateTime2, formats).c_str());
        if (showsReaderSerial(event.EventType)) {
            node.text().set(event.NUV_ID);
        } else {
            node.text().set(id8ToStrWide(event.ID).c_str());
        }
    }
    StringWriter writer;
    document.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(writer.text);
}

int32_t XmlChunks::parts() const noexcept {
    return static_cast<int32_t>(std::min<size_t>(text_.size() / kXmlChunkSize, std::numeric_limits<int32_t>::max()));
}

void XmlChunks::copyChunk(int32_t part, std::span<uint8_t, kXmlChunkSize> out) const noexcept {
    std::fill(out.begin(), out.end(), uint8_t{0});
    if (part < 0) return;
    const uint64_t start = uint64_t{static_cast<uint32_t>(part)} * kXmlChunkSize;
    if (start >= text_.size()) return;
    const size_t length = std::min(kXmlChunkSize, text_.size() - static_cast<size_t>(start));
    std::memcpy(out.data(), text_.data() + start, length);
}

XmlChunks& eventXmlChunks() {
    static XmlChunks chunks;
    return chunks;
}

void handOutEventsXml(const rNUVData& events, const int32_t* part, int32_t* parts, uint8_t* const* buffer) {
    if (part == nullptr) return;
    XmlChunks& kept = eventXmlChunks();
    if (*part == 0) kept.keep(eventsXml(events, userRegionalFormats()));
    if (buffer != nullptr && *buffer != nullptr) {
        kept.copyChunk(*part, std::span<uint8_t, kXmlChunkSize>(*buffer, kXmlChunkSize));
    }
    if (parts != nullptr) *parts = kept.parts();
}

}  // namespace zorvik
