#include "devices/firmware_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/blowfish_cbc.h"
#include "foundation/haval.h"
#include "foundation/secrets.h"
#include "zorvik.h"

namespace zorvik {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr std::string_view kKeyText = "abcdefghijklmnopqrstuvwxyz";
const FirmwareSalt kSalt{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
const std::array<uint8_t, 8> kIv{0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87};

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Record text for the given records, each formatted with its right CRC.
Bytes textOf(std::initializer_list<FirmwareRecord> records) {
    std::string text;
    for (FirmwareRecord record : records) {
        record.crc = firmwareRecordCrc(record);
        text += formatFirmwareRecord(record);
    }
    return bytesOf(text);
}

TEST(FirmwareFile, EncryptedFileIsSaltVectorAndTextUnderTheHashedKey) {
    const Bytes text = textOf({{0x01, 0x02, 0, 0x0010, 0x1234}});
    const Bytes file = encryptFirmware(text, kSalt, kIv, kKeyText);
    ASSERT_EQ(file.size(), kFirmwareHeaderSize + text.size());
    EXPECT_TRUE(std::equal(kSalt.begin(), kSalt.end(), file.begin()));
    EXPECT_TRUE(std::equal(kIv.begin(), kIv.end(), file.begin() + 8));

    // The key is the digest of the salt followed by the key text.
    Bytes keyInput(kSalt.begin(), kSalt.end());
    keyInput.insert(keyInput.end(), kKeyText.begin(), kKeyText.end());
    const auto key = haval256Pass5(keyInput);
    const Bytes cipher(file.begin() + kFirmwareHeaderSize, file.end());
    EXPECT_EQ(blowfishCbcDecrypt(key, kIv, cipher), text);
}

TEST(FirmwareFile, DecryptionUndoesEncryptionOnlyWithTheSameKeyText) {
    for (size_t size : {0, 5, 8, 13, 16, 54}) {
        Bytes text(size);
        for (size_t i = 0; i < size; ++i) text[i] = static_cast<uint8_t>('0' + i % 10);
        const Bytes file = encryptFirmware(text, kSalt, kIv, kKeyText);
        Bytes back;
        decryptFirmware(file, back, kKeyText);
        EXPECT_EQ(back, text) << size;
        if (size == 0) continue;
        decryptFirmware(file, back, "abcdefghijklmnopqrstuvwxyZ");
        EXPECT_NE(back, text) << size;
    }
}

TEST(FirmwareRecord, CrcIsTheIdentifierCrcOverTheEightBytes) {
    // The bytes of a genuine 1-Wire identifier, 0C 00 00 00 12 A4 F1 53.
    FirmwareRecord record{0x0C, 0x00, 0x00, 0x0012, 0xA4F1, 0x53};
    EXPECT_EQ(firmwareRecordCrc(record), 0x53);
    EXPECT_TRUE(firmwareRecordCrcRight(record));
    record.crc = 0x54;
    EXPECT_FALSE(firmwareRecordCrcRight(record));
    record = {0x0C, 0x00, 0x00, 0x0012, 0xA4F0, 0x53};
    EXPECT_FALSE(firmwareRecordCrcRight(record));
}

TEST(FirmwareRecord, FormatAndParseRoundTrip) {
    const FirmwareRecord record{0xA3, 0x02, 0x7E, 0x10FE, 0x12CD, 0x9B};
    const std::string line = formatFirmwareRecord(record);
    EXPECT_EQ(line, "A3027E10FE12CD9B\r\n");
    FirmwareRecord back;
    ASSERT_TRUE(parseFirmwareRecord(bytesOf(line), 0, back));
    EXPECT_EQ(back, record);
}

TEST(FirmwareRecord, TextsWithWellFormedRecords) {
    const FirmwareRecord first{0xA3, 0x02, 0x7E, 0x10FE, 0x12CD, 0x9B};
    const FirmwareRecord second{0x03, 0x05, 0x00, 0x0000, 0xFFFF, 0x00};
    struct Case {
        std::string_view text;
        std::vector<FirmwareRecord> records;
    };
    const Case cases[] = {
        {"", {}},
        {"a3027e10fe12cd9b\r\n", {first}},
        {"A3027E10FE12CD9B", {first}},
        {"A3027E10FE12CD9B\r\n030500" "0000FFFF00", {first, second}},
        {"A3027E10FE12CD9B\n\n030500" "0000FFFF00\r\n", {first, second}},
    };
    for (const Case& c : cases) {
        const Bytes text = bytesOf(c.text);
        std::vector<FirmwareRecord> records;
        EXPECT_EQ(parseFirmwareRecords(text, records), ZV_OK) << c.text;
        EXPECT_EQ(records, c.records) << c.text;
    }
}

TEST(FirmwareRecord, MalformedRecordsStopTheWalk) {
    struct Case {
        std::string_view text;
        size_t goodBefore;
    };
    const Case cases[] = {
        {"A3027E10FE12CD9G\r\n", 0},                     // not a hex digit
        {" 3027E10FE12CD9B\r\n", 0},                     // blank in the digits
        {"A3027E10FE12CD9B\r\nA302", 1},                 // fragment
        {"A3027E10FE12CD9B\r\nA3027E10FE12CD9B\r", 1},   // 17 characters
        {"A3027E10FE12CD9BX\nA3027E10FE12CD9B\r\n", 0},  // no line end
        {"A3027E10FE12CD9B\r\n\r\n", 1},                 // empty line
    };
    for (const Case& c : cases) {
        const Bytes text = bytesOf(c.text);
        std::vector<FirmwareRecord> records;
        EXPECT_EQ(parseFirmwareRecords(text, records), ZV_STATUS_BAD_RECORD) << c.text;
        EXPECT_EQ(records.size(), c.goodBefore) << c.text;
        std::string listing = "old";
        EXPECT_EQ(firmwareListing(text, listing), ZV_STATUS_BAD_RECORD) << c.text;
        EXPECT_EQ(listing, "") << c.text;
    }
}

TEST(FirmwareListing, EachModelsVersionsAscendingWithTheNewestMarked) {
    const Bytes text = textOf({{0xA3, 0x02, 0, 0x0000, 0x1111},
                               {0x03, 0x05, 0, 0x0000, 0x2222},
                               {0xA3, 0x01, 0, 0x0000, 0x3333},
                               {0xA3, 0x02, 0, 0x0001, 0x4444},
                               {0xFF, 0x00, 0, 0x0000, 0x5555}});
    std::string listing;
    ASSERT_EQ(firmwareListing(text, listing), ZV_OK);
    EXPECT_EQ(listing, "03!05\r\nA3:01 A3!02\r\nFF!00\r\n");

    // CRCs are not checked, and an empty text lists nothing.
    ASSERT_EQ(firmwareListing(bytesOf("0102000000000000\r\n"), listing), ZV_OK);
    EXPECT_EQ(listing, "01!02\r\n");
    ASSERT_EQ(firmwareListing({}, listing), ZV_OK);
    EXPECT_EQ(listing, "");
}

// A file in the test's temporary folder, removed at the end.
class ScratchFile {
public:
    ScratchFile(const std::string& name, const Bytes& bytes)
        : path_(std::filesystem::path(::testing::TempDir()) / (name + "-" + std::to_string(::getpid()))) {
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~ScratchFile() { std::filesystem::remove(path_); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    std::string path() const { return path_.string(); }
    void resize(uintmax_t size) const { std::filesystem::resize_file(path_, size); }

private:
    std::filesystem::path path_;
};

TEST(ReadFirmwareFile, DecryptsWithTheBuiltInKeyText) {
    const Bytes text = textOf({{0xA3, 0x02, 0, 0x0010, 0x1234}});
    const ScratchFile file("firmware-good", encryptFirmware(text, kSalt, kIv, firmwareKeyText()));
    Bytes read;
    ASSERT_EQ(readFirmwareFile(file.path(), read), ZV_OK);
    EXPECT_EQ(read, text);

    const ScratchFile headerOnly("firmware-header", Bytes(kFirmwareHeaderSize, 0x5A));
    ASSERT_EQ(readFirmwareFile(headerOnly.path(), read), ZV_OK);
    EXPECT_TRUE(read.empty());
}

TEST(ReadFirmwareFile, UnreadableShortAndOversizedFilesFail) {
    const ScratchFile tooShort("firmware-short", Bytes(kFirmwareHeaderSize - 1, 0x5A));
    const ScratchFile tooLarge("firmware-large", {});
    tooLarge.resize(kLargestFirmwareFile + 1);
    const ScratchFile largest("firmware-largest", {});
    largest.resize(kLargestFirmwareFile);

    for (const std::string& path :
         {std::string("/nonexistent/firmware.bin"), ::testing::TempDir(), tooShort.path(), tooLarge.path()}) {
        Bytes read{1, 2, 3};
        EXPECT_EQ(readFirmwareFile(path, read), ZV_STATUS_FILE) << path;
        EXPECT_TRUE(read.empty()) << path;
    }
    Bytes read;
    EXPECT_EQ(readFirmwareFile(largest.path(), read), ZV_OK);
    EXPECT_EQ(read.size(), kLargestFirmwareFile - kFirmwareHeaderSize);
}

}  // namespace
}  // namespace zorvik
