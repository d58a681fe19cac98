#include "devices/firmware_file.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <new>
#include <set>

#include "foundation/blowfish_cbc.h"
#include "foundation/crc.h"
#include "foundation/haval.h"
#include "foundation/id8.h"
#include "foundation/precondition.h"
#include "foundation/secrets.h"
#include "zorvik.h"

namespace zorvik {

namespace {

// The file is read in pieces of this size, so that a file larger than the
// bound is found out without reading all of it.
constexpr size_t kReadPiece = 64 * 1024;

ID8 asId(const FirmwareRecord& record) {
    return ID8{{record.model, record.version, record.unused, static_cast<uint8_t>(record.address >> 8),
                static_cast<uint8_t>(record.address & 0xFF), static_cast<uint8_t>(record.data >> 8),
                static_cast<uint8_t>(record.data & 0xFF), record.crc}};
}

FirmwareRecord fromId(const ID8& id) {
    const uint8_t* b = id.bytes;
    return FirmwareRecord{b[0], b[1], b[2], static_cast<uint16_t>(b[3] << 8 | b[4]),
                          static_cast<uint16_t>(b[5] << 8 | b[6]), b[7]};
}

std::array<uint8_t, kHavalDigestSize> fileKey(std::span<const uint8_t> salt, std::string_view keyText) {
    std::vector<uint8_t> input(salt.begin(), salt.end());
    input.insert(input.end(), keyText.begin(), keyText.end());
    return haval256Pass5(input);
}

bool isLineEnd(uint8_t character) { return character == '\r' || character == '\n'; }

// Reads the whole file; false when it cannot be read or is larger than
// kLargestFirmwareFile.
bool readWhole(const std::string& path, std::vector<uint8_t>& content) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    while (content.size() <= kLargestFirmwareFile) {
        const size_t before = content.size();
        content.resize(before + kReadPiece);
        file.read(reinterpret_cast<char*>(content.data() + before), kReadPiece);
        content.resize(before + static_cast<size_t>(file.gcount()));
        if (file.bad()) return false;
        if (file.eof()) return content.size() <= kLargestFirmwareFile;
    }
    return false;
}

}  // namespace

uint8_t firmwareRecordCrc(const FirmwareRecord& record) { return crc8OfId(asId(record)); }

bool firmwareRecordCrcRight(const FirmwareRecord& record) { return firmwareRecordCrc(record) == record.crc; }

uint8_t readFirmwareFile(const std::string& path, std::vector<uint8_t>& text) {
    text.clear();
    try {
        std::vector<uint8_t> file;
        if (!readWhole(path, file) || file.size() < kFirmwareHeaderSize) return ZV_STATUS_FILE;
        decryptFirmware(file, text, firmwareKeyText());
    } catch (const std::bad_alloc&) {
        text.clear();
        return ZV_STATUS_FILE;
    }
    return ZV_OK;
}

void decryptFirmware(std::span<const uint8_t> file, std::vector<uint8_t>& text, std::string_view keyText) {
    require(file.size() >= kFirmwareHeaderSize, "decryptFirmware: a file holds salt and vector");
    BlowfishBlock iv{};
    std::copy_n(file.begin() + kFirmwareSaltSize, iv.size(), iv.begin());
    const auto key = fileKey(file.first(kFirmwareSaltSize), keyText);
    text = blowfishCbcDecrypt(key, iv, file.subspan(kFirmwareHeaderSize));
}

std::vector<uint8_t> encryptFirmware(std::span<const uint8_t> text, const FirmwareSalt& salt,
                                     const std::array<uint8_t, 8>& iv, std::string_view keyText) {
    std::vector<uint8_t> file(salt.begin(), salt.end());
    file.insert(file.end(), iv.begin(), iv.end());
    const std::vector<uint8_t> cipher = blowfishCbcEncrypt(fileKey(salt, keyText), iv, text);
    file.insert(file.end(), cipher.begin(), cipher.end());
    return file;
}

size_t firmwareRecordCount(std::span<const uint8_t> text) {
    return (text.size() + kFirmwareRecordSize - 1) / kFirmwareRecordSize;
}

bool parseFirmwareRecord(std::span<const uint8_t> text, size_t index, FirmwareRecord& record) {
    require(index < firmwareRecordCount(text), "parseFirmwareRecord: index past the last record");
    const std::span<const uint8_t> rest = text.subspan(index * kFirmwareRecordSize);
    if (rest.size() < kFirmwareRecordDigits) return false;
    const std::string_view digits(reinterpret_cast<const char*>(rest.data()), kFirmwareRecordDigits);
    ID8 id{};
    for (size_t i = 0; i < sizeof id.bytes; ++i) {
        if (!hexToByte(digits.substr(2 * i), id.bytes[i])) return false;
    }
    const bool lineEnded = rest.size() >= kFirmwareRecordSize && isLineEnd(rest[16]) && isLineEnd(rest[17]);
    if (!lineEnded && rest.size() != kFirmwareRecordDigits) return false;
    record = fromId(id);
    return true;
}

uint8_t parseFirmwareRecords(std::span<const uint8_t> text, std::vector<FirmwareRecord>& records) {
    records.clear();
    const size_t count = firmwareRecordCount(text);
    records.reserve(count);
    for (size_t index = 0; index < count; ++index) {
        FirmwareRecord record;
        if (!parseFirmwareRecord(text, index, record)) return ZV_STATUS_BAD_RECORD;
        records.push_back(record);
    }
    return ZV_OK;
}

std::string formatFirmwareRecord(const FirmwareRecord& record) { return id8ToStr(asId(record)) + "\r\n"; }

uint8_t firmwareListing(std::span<const uint8_t> text, std::string& listing) {
    listing.clear();
    std::map<uint8_t, std::set<uint8_t>> versions;
    const size_t count = firmwareRecordCount(text);
    for (size_t index = 0; index < count; ++index) {
        FirmwareRecord record;
        if (!parseFirmwareRecord(text, index, record)) return ZV_STATUS_BAD_RECORD;
        versions[record.model].insert(record.version);
    }
    for (const auto& [model, modelVersions] : versions) {
        for (const uint8_t version : modelVersions) {
            const bool newest = version == *modelVersions.rbegin();
            appendHex(listing, model);
            listing += newest ? '!' : ':';
            appendHex(listing, version);
            listing += newest ? "\r\n" : " ";
        }
    }
    return ZV_OK;
}

}  // namespace zorvik
