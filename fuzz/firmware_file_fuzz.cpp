// Firmware files. The input is read twice: as record text, which the walk
// and the listing must agree on, and (from 16 bytes on) as a whole file,
// which must decrypt to a text that encrypts back to the same file.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "devices/firmware_file.h"
#include "foundation/secrets.h"
#include "zorvik.h"

namespace {

void checkText(std::span<const uint8_t> text) {
    std::vector<zorvik::FirmwareRecord> records;
    const uint8_t walked = zorvik::parseFirmwareRecords(text, records);
    std::string listing;
    const uint8_t listed = zorvik::firmwareListing(text, listing);
    if (walked != listed) __builtin_trap();
    if (walked != ZV_OK) {
        if (walked != ZV_STATUS_BAD_RECORD || !listing.empty()) __builtin_trap();
        if (records.size() >= zorvik::firmwareRecordCount(text)) __builtin_trap();
        return;
    }
    if (records.size() != zorvik::firmwareRecordCount(text)) __builtin_trap();

    std::set<uint8_t> models;
    for (const zorvik::FirmwareRecord& record : records) {
        models.insert(record.model);
        const std::string line = zorvik::formatFirmwareRecord(record);
        zorvik::FirmwareRecord back;
        if (!zorvik::parseFirmwareRecord(std::vector<uint8_t>(line.begin(), line.end()), 0, back)) __builtin_trap();
        if (!(back == record)) __builtin_trap();
    }
    // One line a model, each ended by CR LF.
    size_t lines = 0;
    for (size_t at = listing.find("\r\n"); at != std::string::npos; at = listing.find("\r\n", at + 2)) ++lines;
    if (lines != models.size() || (!listing.empty() && !listing.ends_with("\r\n"))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    const std::span<const uint8_t> data(input, size);
    checkText(data);
    if (size < zorvik::kFirmwareHeaderSize) return 0;

    const std::string& keyText = zorvik::firmwareKeyText();
    std::vector<uint8_t> text;
    zorvik::decryptFirmware(data, text, keyText);
    if (text.size() != size - zorvik::kFirmwareHeaderSize) __builtin_trap();
    zorvik::FirmwareSalt salt{};
    std::array<uint8_t, 8> iv{};
    std::copy_n(input, salt.size(), salt.begin());
    std::copy_n(input + salt.size(), iv.size(), iv.begin());
    const std::vector<uint8_t> file = zorvik::encryptFirmware(text, salt, iv, keyText);
    if (!std::equal(file.begin(), file.end(), data.begin(), data.end())) __builtin_trap();
    checkText(text);
    return 0;
}
