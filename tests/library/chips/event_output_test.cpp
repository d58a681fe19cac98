// The event output: regional date-times, single events and the count, the
// table copies, the CSV file and the chunked XML text.
#include "chips/event_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "foundation/date_time.h"
#include "foundation/library_state.h"
#include "zorvik.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;

// Builds a date-time value from calendar fields, with 0 for the last field. value() is taken
// without a check, so the fields must form a valid date.
double at(int year, int month, int day, int hour, int minute, int second) {
    return encodeDateTime(year, month, day, hour, minute, second, 0).value();
}

// Fixed formats keep the expected texts independent of the machine's locale: "/" as date
// separator, day/month/year order and a 24-hour time. The last field is left nullptr.
RegionalFormats fixedFormats() { return {"/", "%d/%m/%Y", "%H:%M:%S", nullptr}; }

// Carries the rEvent fields the output reads. fillTable copies them one to one.
struct EventRow {
    uint8_t type;
    int32_t nuvId;
    double dateTime;
    double dateTime2;
    uint8_t lengthId;
    ID8 id;
    int32_t info;
};

// One download as the decoders leave it: the download event, a reader
// header, touches with 3-, 6- and 8-byte identifiers, a keypad entry, an
// alarm, a clock change, a 0xBB record and a touch whose time was no date.
const std::vector<EventRow>& fixedRows() {
    // Row order is event order, with the download event (type 2) first. The reader header has a
    // negative NUV_ID, so signed output is covered. The type 8 row is the only one with a second
    // date-time.
    static const std::vector<EventRow> rows = {
        {2, 0, at(2024, 3, 15, 14, 30, 5), 0.0, 0, {}, 0},
        {1, -123456, at(2024, 3, 15, 8, 0, 0), 0.0, 0, {}, 0},
        {0, 0, at(2024, 3, 15, 8, 15, 30), 0.0, 3, {{0x00, 0x00, 0x00, 0x00, 0x56, 0x34, 0x12, 0x00}}, 0},
        {0, 0, at(2024, 3, 15, 8, 42, 7), 0.0, 6, {{0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x00}}, 0},
        {0, 0, at(2024, 3, 15, 9, 3, 59), 0.0, 8, {{0x0C, 0x00, 0x00, 0x00, 0x12, 0xA4, 0xF1, 0x3B}}, 0},
        {7, 0, at(2024, 3, 15, 9, 10, 0), 0.0, 0, {}, 4711},
        {100, 0, at(2024, 3, 15, 11, 59, 1), 0.0, 0, {}, 3},
        {8, 0, at(2024, 3, 15, 12, 0, 0), at(2024, 2, 29, 23, 58, 12), 0, {}, 0},
        {99, 0, 0.0, 0.0, 0, {}, 0},
        {254, 0, 0.0, 0.0, 3, {{0x00, 0x00, 0x00, 0x00, 0x03, 0x02, 0x01, 0x00}}, 0},
    };
    return rows;
}

// Fills events 1 … count with the fixed rows, repeated as often as needed.
void fillTable(rNUVData& table, int32_t count) {
    // Row i % 10 fills slot i, so a 300-event table repeats the ten rows thirty times. Each slot
    // is reset to rEvent{} first, so fields outside EventRow are zero.
    const std::vector<EventRow>& rows = fixedRows();
    for (int32_t i = 0; i < count; ++i) {
        const EventRow& row = rows[static_cast<size_t>(i) % rows.size()];
        rEvent& event = table.Event[i];
        event = rEvent{};
        event.EventType = row.type;
        event.NUV_ID = row.nuvId;
        event.DateTime = row.dateTime;
        event.DateTime2 = row.dateTime2;
        event.lengthID = row.lengthId;
        event.ID = row.id;
        event.Info = row.info;
    }
    // Count is the number of events; slot i holds event number i + 1.
    table.Count = count;
}

std::unique_ptr<rNUVData> tableOf(int32_t count) {
    // The table has 65536 event slots, so it lives on the heap rather than on the stack.
    auto table = std::make_unique<rNUVData>();
    fillTable(*table, count);
    return table;
}

std::string readFile(const fs::path& path) {
    // Binary mode keeps the CRLF line ends, which the golden comparisons and lineCount depend on.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string golden(const char* name) {
    // Golden files are found through ZORVIK_SOURCE_DIR, so the result does not depend on the
    // working folder.
    return readFile(fs::path(ZORVIK_SOURCE_DIR) / "tests/library/chips/golden" / name);
}

size_t lineCount(const std::string& text) {
    size_t lines = 0;
    // Counts CRLF pairs only, so a bare LF is no line; each search resumes after the pair just
    // found. The CSV header line is counted too.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
    return lines;
}

// ------------------------------------------------------------ regional

TEST(EventOutputFormats, DateSeparatorComesFromTheDateFormat) {
    struct Case {
        const char* dateFormat;
        const char* separator;
    };
    // By these expectations, the separator is the punctuation between fields. "%-d.%-m.%Y" and
    // "%Od-%Om-%Y" give "." and "-", because the '-' flag and the O modifier belong to their
    // conversion. Spaces, letters and non-ASCII text are not taken, so "%e %B %Y" and the CJK
    // format fall back to "/", as does a format with a single field.
    const Case cases[] = {
        {"%d.%m.%Y", "."},   {"%m/%d/%Y", "/"},          {"%Y-%m-%d", "-"},   {"%-d.%-m.%Y", "."},
        {"%Y. %m. %d.", "."}, {"%Y年%m月%d日", "/"}, {"%e %B %Y", "/"},   {"%Od-%Om-%Y", "-"},
        {"%d", "/"},
    };
    for (const Case& c : cases) {
        const RegionalFormats formats = regionalFormatsFrom(c.dateFormat, "%T");
        EXPECT_EQ(formats.dateSeparator, c.separator) << c.dateFormat;
        // The date and time formats pass through unchanged; only empty ones are replaced, as the
        // empty case shows.
        EXPECT_EQ(formats.shortDate, c.dateFormat);
        EXPECT_EQ(formats.longTime, "%T");
    }
    const RegionalFormats empty = regionalFormatsFrom("", "");
    EXPECT_EQ(empty.shortDate, "%d/%m/%Y");
    EXPECT_EQ(empty.longTime, "%H:%M:%S");
}

// Restores one environment variable when the test ends.
class EnvironmentVariable {
public:
    // A variable that was unset is remembered as absent, so the destructor unsets it rather than
    // setting it to an empty value.
    explicit EnvironmentVariable(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) saved_ = value;
    }
    ~EnvironmentVariable() {
        if (saved_) {
            setenv(name_, saved_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // The 1 passed to setenv overwrites any current value.
    void set(const char* value) { setenv(name_, value, 1); }

private:
    // Not copied: the name must outlive the object, as the string literal passed in does.
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(EventOutputFormats, PortableAndMissingLocalesUseTheFallback) {
    // LC_ALL overrides the other locale variables, so setting it alone chooses the locale
    // userRegionalFormats sees; the guard puts the old value back afterwards.
    EnvironmentVariable all("LC_ALL");
    // The portable C and POSIX locales, and a name matching no installed locale, all give the
    // fallback formats.
    for (const char* name : {"C", "POSIX", "C.UTF-8", "xx_NOWHERE.UTF-8"}) {
        all.set(name);
        const RegionalFormats formats = userRegionalFormats();
        EXPECT_EQ(formats.dateSeparator, "/") << name;
        EXPECT_EQ(formats.shortDate, "%d/%m/%Y") << name;
        EXPECT_EQ(formats.longTime, "%H:%M:%S") << name;
    }
}

TEST(EventOutputFormats, CsvDateTimes) {
    const RegionalFormats dashes{"-", "%d-%m-%Y", "%H:%M:%S", nullptr};
    struct Case {
        double value;
        const char* slashes;
        const char* dashes;
    };
    // Value 0 is 30/12/1899 at midnight. For a negative value the whole part counts days back and
    // the fraction is the time of day: -1.25 is one day back, at a quarter day, 06.00.00. The time
    // is written with dots although longTime uses colons. NaN, or a value as far out as 1e9 days,
    // gives an empty text.
    const Case cases[] = {
        {0.0, "30/12/1899 00.00.00", "30-12-1899 00.00.00"},
        {-1.25, "29/12/1899 06.00.00", "29-12-1899 06.00.00"},
        {at(2024, 2, 29, 23, 58, 12), "29/02/2024 23.58.12", "29-02-2024 23.58.12"},
        {at(1, 1, 1, 0, 0, 0), "01/01/0001 00.00.00", "01-01-0001 00.00.00"},
        {std::nan(""), "", ""},
        {1e9, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(csvDateTime(c.value, fixedFormats()), c.slashes) << c.value;
        EXPECT_EQ(csvDateTime(c.value, dashes), c.dashes) << c.value;
    }
}

TEST(EventOutputFormats, RegionalDateTimes) {
    const double leapDay = at(2024, 2, 29, 23, 58, 12);
    struct Case {
        RegionalFormats formats;
        double value;
        const char* text;
    };
    // Date and time are joined by one space. %j for 29 February is day 31 + 29 = 60, printed as
    // 060. Infinity gives an empty text.
    const Case cases[] = {
        {fixedFormats(), 0.0, "30/12/1899 00:00:00"},
        {fixedFormats(), leapDay, "29/02/2024 23:58:12"},
        {{"-", "%Y-%m-%d", "%I:%M:%S %p", nullptr}, leapDay, "2024-02-29 11:58:12 PM"},
        // Day of the week and of the year reach the formats too.
        {{"/", "%a %j", "%r", nullptr}, leapDay, "Thu 060 11:58:12 PM"},
        {fixedFormats(), std::numeric_limits<double>::infinity(), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(regionalDateTime(c.value, c.formats), c.text) << c.text;
}

// ------------------------------------------------------- CSV and XML text

TEST(EventCsv, FixedTableMatchesGolden) {
    const auto table = tableOf(static_cast<int32_t>(fixedRows().size()));
    const std::string csv = eventsCsv(*table, fixedFormats());
    EXPECT_EQ(csv, golden("events.csv"));
    // An identifier prints as its first byte, a hyphen, bytes 1 to 6 in order, an asterisk and the
    // last byte: {00,00,00,00,56,34,12,00} becomes 00-000000563412*00.
    EXPECT_NE(csv.find(";00-000000563412*00;"), std::string::npos) << "3-byte identifier in the wide form";
}

TEST(EventCsv, OnlyTheDownloadEvent) {
    // Fields are separated by ';', each data line also ends with ';', and lines end in CRLF. A
    // DateTime2 of 0.0 prints as the 30/12/1899 base date rather than staying empty.
    const auto table = tableOf(1);
    EXPECT_EQ(eventsCsv(*table, fixedFormats()),
              "EventNumber;EventType;DateTime;LengthID;ID;NUV_ID;Info;DateTime2\r\n"
              "1;2;15/03/2024 14.30.05;0;00-000000000000*00;0;0;30/12/1899 00.00.00;\r\n");
}

TEST(EventXml, FixedTableMatchesGolden) {
    const auto table = tableOf(static_cast<int32_t>(fixedRows().size()));
    EXPECT_EQ(eventsXml(*table, fixedFormats()), golden("events.xml"));
}

TEST(EventXml, ReaderLevelTypesShowTheSerialNumber) {
    struct Case {
        uint8_t type;
        const char* text;
    };
    // For types 1, 2, 3, 4, 6 and 99 the Event element's text is the NUV_ID. Every other type
    // listed gives the formatted identifier.
    const Case cases[] = {
        {1, "-7"}, {2, "-7"}, {3, "-7"}, {4, "-7"}, {6, "-7"}, {99, "-7"},
        {0, "0C-00000012A4F1*3B"}, {5, "0C-00000012A4F1*3B"}, {10, "0C-00000012A4F1*3B"},
        {100, "0C-00000012A4F1*3B"}, {254, "0C-00000012A4F1*3B"},
    };
    // One event is reused; only its type changes between cases.
    const auto table = std::make_unique<rNUVData>();
    table->Count = 1;
    table->Event[0].NUV_ID = -7;
    table->Event[0].ID = {{0x0C, 0x00, 0x00, 0x00, 0x12, 0xA4, 0xF1, 0x3B}};
    for (const Case& c : cases) {
        table->Event[0].EventType = c.type;
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(eventsXml(*table, fixedFormats()).c_str()));
        EXPECT_STREQ(document.child("Data").child("Event").text().get(), c.text) << int{c.type};
    }
}

// A Count outside 0 … 65536 is stale or corrupt; the texts never read
// beyond the table's slots.
TEST(EventCsv, CountIsClampedToTheTable) {
    struct Case {
        int32_t count;
        int32_t events;
    };
    // INT32_MIN and -3 give no events, and 70000 gives the table's 65536; the +1 in the line count
    // is the header line.
    const Case cases[] = {{std::numeric_limits<int32_t>::min(), 0}, {-3, 0}, {0, 0}, {2, 2}, {70000, 65536}};
    const auto table = std::make_unique<rNUVData>();
    for (const Case& c : cases) {
        table->Count = c.count;
        EXPECT_EQ(lineCount(eventsCsv(*table, fixedFormats())), static_cast<size_t>(c.events) + 1) << c.count;
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(eventsXml(*table, fixedFormats()).c_str()));
        const pugi::xml_node data = document.child("Data");
        EXPECT_EQ(data.attribute("Count").as_int(-1), c.events) << c.count;
        const auto children = data.children("Event");
        EXPECT_EQ(std::distance(children.begin(), children.end()), c.events) << c.count;
    }
}

TEST(EventXml, ChunksOfAKeptText) {
    struct Case {
        size_t length;
        int32_t parts;
    };
    // A text whose length is a multiple of 10000 fills its last chunk; the
    // chunk numbered Parts is then all zeros.
    const Case cases[] = {{0, 0}, {9999, 0}, {10000, 1}, {20000, 2}, {20001, 2}};
    for (const Case& c : cases) {
        std::string text(c.length, 'x');
        // Markers every 997 bytes, a step that does not divide the 10000-byte chunk, make the
        // joined text change if a chunk comes back out of place. Uniform 'x' text would hide that.
        for (size_t i = 0; i < text.size(); i += 997) text[i] = static_cast<char>('a' + i % 26);
        XmlChunks chunks;
        chunks.keep(text);
        // parts() is the length divided by the chunk size, in whole numbers: 9999 gives 0 and
        // 20001 gives 2. Parts 0 to parts() are fetched, one chunk more than the count.
        EXPECT_EQ(chunks.parts(), c.parts) << c.length;
        std::string joined;
        std::array<uint8_t, kXmlChunkSize> chunk{};
        for (int32_t part = 0; part <= c.parts; ++part) {
            chunks.copyChunk(part, chunk);
            joined.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        }
        EXPECT_EQ(joined.substr(0, c.length), text) << c.length;
        // Everything after the text, up to the end of the last chunk, is zero.
        EXPECT_EQ(joined.find_first_not_of('\0', c.length), std::string::npos) << "zero padding, " << c.length;
        for (const int32_t outside : {-1, std::numeric_limits<int32_t>::min(), c.parts + 1,
                                      std::numeric_limits<int32_t>::max()}) {
            // The chunk is filled with 0xEE first so that a chunk left untouched would show; any
            // part outside 0 to parts must come back all zeros.
            chunk.fill(0xEE);
            chunks.copyChunk(outside, chunk);
            EXPECT_TRUE(std::all_of(chunk.begin(), chunk.end(), [](uint8_t b) { return b == 0; }))
                << c.length << " part " << outside;
        }
    }
}

// ------------------------------------------------------------- exports

std::array<uint8_t, 256> shortString(const std::string& text) {
    // A length-prefixed string: byte 0 holds the length, the text follows from byte 1 and the rest
    // stays zero.
    std::array<uint8_t, 256> out{};
    out[0] = static_cast<uint8_t>(text.size());
    std::memcpy(out.data() + 1, text.data(), text.size());
    return out;
}

// The exports read the library state of this process; each test leaves it
// as it found it.
class EventOutputExports : public ::testing::Test {
protected:
    void SetUp() override {
        // The events table is copied to the heap because of its size; nuvInfo is a plain array,
        // copied byte for byte.
        savedEvents_ = std::make_unique<rNUVData>(libraryState().events);
        std::memcpy(savedInfo_, libraryState().nuvInfo, sizeof savedInfo_);
    }
    void TearDown() override {
        // TearDown runs after a failed expectation too, so one test's table never reaches the
        // next.
        libraryState().events = *savedEvents_;
        std::memcpy(libraryState().nuvInfo, savedInfo_, sizeof savedInfo_);
    }
    static rNUVData& events() { return libraryState().events; }

private:
    std::unique_ptr<rNUVData> savedEvents_;
    arNUVInfo savedInfo_{};
};

using EventOutput = EventOutputExports;
using EventCsvFile = EventOutputExports;
using EventXmlExport = EventOutputExports;

TEST_F(EventOutput, GetNuvEventCopiesOnlyEventsOfTheDownload) {
    fillTable(events(), 10);
    struct Case {
        int32_t count;
        uint16_t index;
        bool copied;
    };
    // The index is 1-based: 1 to Count copy Event[index - 1]. Index 0, any index above Count, or
    // any index with a negative Count leaves the output untouched. A Count of 65536 still lets
    // index 65535 through.
    const Case cases[] = {{10, 1, true},  {10, 10, true},  {10, 0, false},  {10, 11, false},
                          {10, 65535, false}, {-5, 1, false}, {65536, 65535, true}};
    for (const Case& c : cases) {
        events().Count = c.count;
        rEvent out;
        // 0xEE in every byte shows whether the call wrote to out at all.
        std::memset(&out, 0xEE, sizeof out);
        rEvent untouched = out;
        Chip_GetNuvEvent(&out, c.index);
        const rEvent& expected = c.copied ? events().Event[c.index - 1] : untouched;
        EXPECT_EQ(std::memcmp(&out, &expected, sizeof out), 0) << c.count << " index " << c.index;
    }
    // A null destination must be accepted without anything being written.
    Chip_GetNuvEvent(nullptr, 1);
}

TEST_F(EventOutput, NuvCountIsTheLow16Bits) {
    struct Case {
        int32_t count;
        uint16_t result;
    };
    // The result is Count cut to 16 bits: 65543 − 65536 = 7, and -1 becomes 65535.
    const Case cases[] = {{0, 0}, {1, 1}, {300, 300}, {65535, 65535}, {65536, 0}, {65543, 7}, {-1, 65535}};
    for (const Case& c : cases) {
        events().Count = c.count;
        EXPECT_EQ(Chip_GetNuvCount(), c.result) << c.count;
    }
}

TEST_F(EventOutput, TableAndCountersCopies) {
    fillTable(events(), 10);
    const auto copy = std::make_unique<rNUVData>();
    // The copy is filled with 0xEE first, so the byte comparison proves the whole of it was
    // written, slots past Count included.
    std::memset(copy.get(), 0xEE, sizeof *copy);
    GetDownloadedData_NUV(copy.get());
    EXPECT_EQ(std::memcmp(copy.get(), &events(), sizeof *copy), 0);
    EXPECT_EQ(copy->Count, 10);

    // The first and the last counter entries are set, to catch a copy that stops short.
    libraryState().nuvInfo[0].Touches = 123456;
    libraryState().nuvInfo[ZV_NUV_INFO_COUNT - 1].Batt_temp = 42;
    arNUVInfo counters;
    std::memset(counters, 0xEE, sizeof counters);
    GetDownloadedData_NUVInfo(counters);
    EXPECT_EQ(std::memcmp(counters, libraryState().nuvInfo, sizeof counters), 0);

    GetDownloadedData_NUV(nullptr);
    GetDownloadedData_NUVInfo(nullptr);
}

// A private folder under the system's temporary folder.
class TemporaryFolder {
public:
    TemporaryFolder() {
        // mkdtemp replaces the six X characters in place, which the writable data() of std::string
        // allows, and creates the folder with owner-only permissions.
        std::string pattern = (fs::temp_directory_path() / "zorvik-csv-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        // Removal errors are ignored, so the destructor never throws.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_)) names.insert(entry.path().filename().string());
        return names;
    }

private:
    fs::path path_;
};

TEST_F(EventCsvFile, SaveReplacesAnExistingFile) {
    fillTable(events(), 10);
    TemporaryFolder folder;
    const fs::path file = folder.path() / "events.csv";
    // The old content is longer than the new text may begin with; it must vanish entirely, not
    // only be overwritten at the front.
    std::ofstream(file) << "old content that is longer than nothing";
    const auto name = shortString(file.string());
    EXPECT_EQ(Chip_SaveDataCSV(name.data()), ZV_OK);
    // The export writes with the user's regional formats, so the expected text is built the same
    // way.
    EXPECT_EQ(readFile(file), eventsCsv(events(), userRegionalFormats()));
    EXPECT_EQ(folder.entries(), std::set<std::string>{"events.csv"}) << "no temporary file left";
}

TEST_F(EventCsvFile, FailuresGive231AndWriteNothing) {
    fillTable(events(), 10);
    TemporaryFolder folder;
    fs::create_directory(folder.path() / "sub");
    // Each of these paths fails: a missing parent folder, a folder standing where the file would
    // go, a path ending in a separator, and an empty name.
    const std::string cases[] = {
        (folder.path() / "missing" / "events.csv").string(),  // a folder that does not exist
        (folder.path() / "sub").string(),                      // a folder cannot be replaced by a file
        (folder.path() / "sub" / "").string(),
        "",
    };
    for (const std::string& path : cases) {
        const auto name = shortString(path);
        EXPECT_EQ(Chip_SaveDataCSV(name.data()), ZV_STATUS_FILE) << path;
        // The log entry starts with the name of the export.
        EXPECT_TRUE(std::string(logGet()).starts_with("Chip_SaveDataCSV (")) << logGet();
        // Nothing is written anywhere: the folder still holds only sub, and sub stays empty.
        EXPECT_EQ(folder.entries(), std::set<std::string>{"sub"}) << path;
        EXPECT_TRUE(fs::is_empty(folder.path() / "sub")) << path;
    }
    EXPECT_EQ(Chip_SaveDataCSV(nullptr), ZV_STATUS_FILE);
}

// What a host does: Part 0, then Part 1 … Parts, joined up to the first 0.
std::string fetchXml(int32_t& parts) {
    // The part 0 call sets parts. Each call writes a full chunk into the one array the buffer
    // points to, and the text ends at the first zero of the padding.
    std::string text;
    std::array<uint8_t, kXmlChunkSize> chunk{};
    uint8_t* buffer = chunk.data();
    int32_t part = 0;
    net_GetDownloadedData_NUV_xml(&part, &parts, &buffer);
    text.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    for (part = 1; part <= parts; ++part) {
        net_GetDownloadedData_NUV_xml(&part, &parts, &buffer);
        text.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    }
    return text.substr(0, text.find('\0'));
}

TEST_F(EventXmlExport, ChunksReassembleToTheKeptText) {
    fillTable(events(), 300);
    const std::string expected = eventsXml(events(), userRegionalFormats());
    ASSERT_GT(expected.size(), 2 * kXmlChunkSize) << "the text must span several chunks";

    std::array<uint8_t, kXmlChunkSize> chunk{};
    uint8_t* buffer = chunk.data();
    int32_t part = 0;
    int32_t parts = -1;
    net_GetDownloadedData_NUV_xml(&part, &parts, &buffer);
    // parts equals the text length divided by the chunk size, in whole numbers.
    EXPECT_EQ(parts, static_cast<int32_t>(expected.size() / kXmlChunkSize));
    std::string joined(reinterpret_cast<const char*>(chunk.data()), chunk.size());

    // A download between the calls does not change the text being fetched.
    fillTable(events(), 1);
    for (part = 1; part <= parts; ++part) {
        net_GetDownloadedData_NUV_xml(&part, &parts, &buffer);
        joined.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    }
    EXPECT_EQ(joined.substr(0, joined.find('\0')), expected);

    // Past the last part, and below zero, the chunk comes back zeroed.
    for (const int32_t outside : {parts + 1, -1}) {
        part = outside;
        chunk.fill(0xEE);
        net_GetDownloadedData_NUV_xml(&part, &parts, &buffer);
        EXPECT_TRUE(std::all_of(chunk.begin(), chunk.end(), [](uint8_t b) { return b == 0; })) << outside;
    }
}

TEST_F(EventXmlExport, TableWithOnlyTheDownloadEvent) {
    fillTable(events(), 1);
    int32_t parts = -1;
    const std::string text = fetchXml(parts);
    // A one-event text fits in part 0, so parts is 0.
    EXPECT_EQ(parts, 0);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(text.c_str()));
    const pugi::xml_node data = document.child("Data");
    EXPECT_EQ(data.attribute("Count").as_int(), 1);
    const auto children = data.children("Event");
    ASSERT_EQ(std::distance(children.begin(), children.end()), 1);
    EXPECT_EQ(data.child("Event").attribute("EventType").as_int(), 2);
}

TEST_F(EventXmlExport, NullPointersAreNotFollowed) {
    fillTable(events(), 1);
    std::array<uint8_t, kXmlChunkSize> chunk{};
    chunk.fill(0xEE);
    uint8_t* buffer = chunk.data();
    int32_t parts = -1;
    net_GetDownloadedData_NUV_xml(nullptr, &parts, &buffer);
    EXPECT_EQ(parts, -1) << "without a part nothing happens";
    EXPECT_EQ(chunk[0], 0xEE);

    int32_t part = 0;
    // Without a buffer, or with a null buffer, parts is still set: 0 here, for a one-event table.
    net_GetDownloadedData_NUV_xml(&part, &parts, nullptr);
    EXPECT_EQ(parts, 0);
    uint8_t* noBuffer = nullptr;
    parts = -1;
    net_GetDownloadedData_NUV_xml(&part, &parts, &noBuffer);
    EXPECT_EQ(parts, 0);
    // Without parts the chunk is still filled. The whole text fits in it and the zero padding ends
    // it, so it reads as one C string.
    net_GetDownloadedData_NUV_xml(&part, nullptr, &buffer);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.data())), eventsXml(events(), userRegionalFormats()));
}

}  // namespace
}  // namespace zorvik
