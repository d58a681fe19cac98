// Firmware files for the upgrade tests, packed the way the firmware tool
// packs them: records formatted, encrypted with the library's key text.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

#include "devices/firmware_file.h"
#include "foundation/secrets.h"

namespace zorvik::test {

inline FirmwareRecord firmwareRecord(uint8_t model, uint8_t version, uint16_t address, uint16_t data) {
    FirmwareRecord record{.model = model, .version = version, .address = address, .data = data};
    record.crc = firmwareRecordCrc(record);
    return record;
}

// `count` consecutive words from `first`, data = address ^ mask.
inline std::vector<FirmwareRecord> firmwareWords(uint8_t model, uint8_t version, uint16_t first, size_t count,
                                                 uint16_t mask = 0x5A5A) {
    std::vector<FirmwareRecord> records;
    for (size_t i = 0; i < count; ++i) {
        const auto address = static_cast<uint16_t>(first + i);
        records.push_back(firmwareRecord(model, version, address, static_cast<uint16_t>(address ^ mask)));
    }
    return records;
}

inline std::string firmwareText(const std::vector<FirmwareRecord>& records) {
    std::string text;
    for (const FirmwareRecord& record : records) text += formatFirmwareRecord(record);
    return text;
}

class FirmwareFiles {
public:
    FirmwareFiles() : dir_(std::filesystem::temp_directory_path() / ("zorvik-fw-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_);
    }
    ~FirmwareFiles() { std::filesystem::remove_all(dir_); }

    // Writes the records (in order) as an encrypted file and gives its path.
    std::string write(const std::string& name, const std::vector<FirmwareRecord>& records) {
        return writeText(name, firmwareText(records));
    }
    std::string writeText(const std::string& name, const std::string& text) {
        const std::vector<uint8_t> plain(text.begin(), text.end());
        const std::array<uint8_t, 8> salt{1, 2, 3, 4, 5, 6, 7, 8};
        const std::array<uint8_t, 8> iv{9, 10, 11, 12, 13, 14, 15, 16};
        const std::vector<uint8_t> file = encryptFirmware(plain, salt, iv, firmwareKeyText());
        const std::filesystem::path path = dir_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                    static_cast<std::streamsize>(file.size()));
        return path.string();
    }

private:
    std::filesystem::path dir_;
};

}  // namespace zorvik::test
