// qvd-firmware: looks into firmware files and writes them.
//
//   qvd-firmware list FILE
//   qvd-firmware dump FILE
//   qvd-firmware pack [--salt HEX16] [--iv HEX16] [--key TEXT26] IN OUT
//
// list and dump decrypt with the library's key text (ZORVIK_FIRMWARE_KEY
// overrides it). Exit status 1 when a step fails, 2 for a wrong command line.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devices/firmware_file.h"
#include "foundation/id8.h"
#include "foundation/secrets.h"
#include "zorvik.h"

namespace {

using zorvik::FirmwareRecord;
using Bytes = std::vector<uint8_t>;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kHelp =
    "usage: qvd-firmware list FILE\n"
    "       qvd-firmware dump FILE\n"
    "       qvd-firmware pack [--salt HEX16] [--iv HEX16] [--key TEXT26] IN OUT\n"
    "\n"
    "list  the models and versions FILE holds, and the records of each\n"
    "dump  every record of FILE, with its CRC checked\n"
    "pack  writes OUT from IN, a record a line: MODEL VERSION ADDRESS DATA in\n"
    "      hex (\"A3 02 0010 1234\"), the CRC added, or \"raw\" and 16 hex digits\n"
    "      taken as they are; blank lines and lines starting with # are skipped.\n"
    "      Salt and initialisation vector are random unless given; the key text\n"
    "      is the built-in one unless given.\n"
    "\n"
    "ZORVIK_FIRMWARE_KEY, 26 characters, replaces the built-in key text.\n";

int usage(const char* problem) {
    std::fprintf(stderr, "qvd-firmware: %s\n%s", problem, kHelp);
    return kUsage;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "qvd-firmware: %s\n", message.c_str());
    return kFailed;
}

std::string hex(uint8_t byte) {
    std::string text;
    zorvik::appendHex(text, byte);
    return text;
}

// The decrypted text of a file and its records; false (with the message
// printed) when the file cannot be read. A malformed record ends the
// records and sets `malformed`.
bool readRecords(const std::string& path, Bytes& text, std::vector<FirmwareRecord>& records, bool& malformed) {
    if (zorvik::readFirmwareFile(path, text) != ZV_OK) {
        fail("read " + path + ": cannot be read, or shorter than 16 bytes, or larger than 16 MiB");
        return false;
    }
    malformed = zorvik::parseFirmwareRecords(text, records) != ZV_OK;
    return true;
}

int malformedAt(const std::string& path, size_t index) {
    return fail("decode " + path + ": record " + std::to_string(index + 1) +
                " is malformed (a damaged file, or another key text)");
}

int list(const std::string& path) {
    Bytes text;
    std::vector<FirmwareRecord> records;
    bool malformed = false;
    if (!readRecords(path, text, records, malformed)) return kFailed;
    std::string listing;
    if (malformed || zorvik::firmwareListing(text, listing) != ZV_OK) return malformedAt(path, records.size());

    std::erase(listing, '\r');
    std::fputs(listing.c_str(), stdout);
    std::map<std::pair<uint8_t, uint8_t>, size_t> counts;
    for (const FirmwareRecord& record : records) ++counts[{record.model, record.version}];
    for (const auto& [modelVersion, count] : counts) {
        std::printf("model %s version %s: %zu record%s\n", hex(modelVersion.first).c_str(),
                    hex(modelVersion.second).c_str(), count, count == 1 ? "" : "s");
    }
    return 0;
}

int dump(const std::string& path) {
    Bytes text;
    std::vector<FirmwareRecord> records;
    bool malformed = false;
    if (!readRecords(path, text, records, malformed)) return kFailed;
    for (const FirmwareRecord& record : records) {
        std::string line = zorvik::formatFirmwareRecord(record);
        line.resize(zorvik::kFirmwareRecordDigits);
        std::printf("%s  crc %s\n", line.c_str(), zorvik::firmwareRecordCrcRight(record) ? "ok" : "WRONG");
    }
    return malformed ? malformedAt(path, records.size()) : 0;
}

// A hex number of at most `digits` digits.
template <typename Number>
bool parseHex(std::string_view text, size_t digits, Number& value) {
    if (text.empty() || text.size() > digits) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc() && end == text.data() + text.size();
}

bool parseBytes8(std::string_view text, std::array<uint8_t, 8>& bytes) {
    if (text.size() != 2 * bytes.size()) return false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (!parseHex(text.substr(2 * i, 2), 2, bytes[i])) return false;
    }
    return true;
}

// One record line of a pack input, as record text; false when it is neither
// form.
bool recordLine(const std::vector<std::string>& words, std::string& text) {
    if (words.size() == 2 && words[0] == "raw") {
        const Bytes digits(words[1].begin(), words[1].end());
        FirmwareRecord record;
        if (digits.size() != zorvik::kFirmwareRecordDigits || !zorvik::parseFirmwareRecord(digits, 0, record)) {
            return false;
        }
        text += words[1] + "\r\n";
        return true;
    }
    FirmwareRecord record;
    if (words.size() != 4 || !parseHex(words[0], 2, record.model) || !parseHex(words[1], 2, record.version) ||
        !parseHex(words[2], 4, record.address) || !parseHex(words[3], 4, record.data)) {
        return false;
    }
    record.crc = zorvik::firmwareRecordCrc(record);
    text += zorvik::formatFirmwareRecord(record);
    return true;
}

int pack(const std::vector<std::string>& args) {
    std::random_device random;
    zorvik::FirmwareSalt salt{};
    std::array<uint8_t, 8> iv{};
    for (uint8_t& byte : salt) byte = static_cast<uint8_t>(random());
    for (uint8_t& byte : iv) byte = static_cast<uint8_t>(random());
    std::string keyText = zorvik::firmwareKeyText();
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool takesValue = arg == "--salt" || arg == "--iv" || arg == "--key";
        if (!takesValue) {
            if (arg.starts_with("--")) return usage(("pack: unknown option " + arg).c_str());
            files.push_back(arg);
            continue;
        }
        if (i + 1 == args.size()) return usage(("pack: " + arg + " wants a value").c_str());
        const std::string& value = args[++i];
        if (arg == "--key") {
            if (value.size() != zorvik::kFirmwareKeyTextLength) return usage("pack: --key wants 26 characters");
            keyText = value;
        } else if (!parseBytes8(value, arg == "--salt" ? salt : iv)) {
            return usage(("pack: " + arg + " wants 16 hex digits").c_str());
        }
    }
    if (files.size() != 2) return usage("pack wants IN and OUT");

    std::ifstream in(files[0]);
    if (!in) return fail("read " + files[0] + ": cannot be opened");
    std::string text;
    std::string line;
    for (size_t number = 1; std::getline(in, line); ++number) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        if (words.empty() || words[0].starts_with("#")) continue;
        if (!recordLine(words, text)) {
            return fail("read " + files[0] + " line " + std::to_string(number) +
                        ": wants MODEL VERSION ADDRESS DATA in hex, or raw and 16 hex digits");
        }
    }
    if (in.bad()) return fail("read " + files[0] + ": cannot be read");

    const Bytes file = zorvik::encryptFirmware(Bytes(text.begin(), text.end()), salt, iv, keyText);
    std::ofstream out(files[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    out.close();
    if (!out) return fail("write " + files[1] + ": cannot be written");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage("no command");
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (args[0] == "pack") return pack({args.begin() + 1, args.end()});
    if (args[0] == "list" || args[0] == "dump") {
        if (args.size() != 2) return usage((args[0] + " wants one FILE").c_str());
        return args[0] == "list" ? list(args[1]) : dump(args[1]);
    }
    return usage(("unknown command " + args[0]).c_str());
}
