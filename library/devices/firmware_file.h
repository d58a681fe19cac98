// Firmware files: the images a reader's firmware is programmed from.
//
// A file holds an 8-byte salt, an 8-byte initialisation vector, then the
// record text encrypted with Blowfish in CBC mode (see blowfish_cbc.h). The
// Blowfish key is the whole 32-byte HAVAL-256/5 digest of the salt followed
// by the 26-character key text (secrets.h).
//
// The text is a run of records of 18 characters: 16 hexadecimal digits (upper
// or lower case) and a line end of two characters, each CR or LF (the files
// are written with CR LF). The last record may come without its line end.
// The digits give eight bytes: the hardware model, the firmware version, an
// unused byte, the word address and the data word (high byte first each),
// then the CRC8 over bytes 0, 6, 5, 4, 3, 2, 1 in that order, which is the
// 1-Wire identifier CRC of the eight bytes read as an ID8.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

struct FirmwareRecord {
    uint8_t model = 0;
    uint8_t version = 0;
    uint8_t unused = 0;
    uint16_t address = 0;
    uint16_t data = 0;
    uint8_t crc = 0;

    bool operator==(const FirmwareRecord&) const = default;
};

inline constexpr size_t kFirmwareSaltSize = 8;
inline constexpr size_t kFirmwareHeaderSize = 16;  // salt and initialisation vector
inline constexpr size_t kFirmwareRecordSize = 18;
inline constexpr size_t kFirmwareRecordDigits = 16;
// The largest file read: the addresses span 65536 words, so one model's full
// image is 65536 records or 1.2 MB of text; 16 MiB holds a dozen of them.
inline constexpr size_t kLargestFirmwareFile = size_t{16} << 20;

using FirmwareSalt = std::array<uint8_t, kFirmwareSaltSize>;

// The CRC8 the record should carry, and whether it carries it.
uint8_t firmwareRecordCrc(const FirmwareRecord& record);
bool firmwareRecordCrcRight(const FirmwareRecord& record);

// Reads the whole file and decrypts it with firmwareKeyText(). 231 when the
// file cannot be opened or read, is shorter than kFirmwareHeaderSize or
// larger than kLargestFirmwareFile, or no memory is left for it; text is
// then empty.
uint8_t readFirmwareFile(const std::string& path, std::vector<uint8_t>& text);

// The text of a file of at least kFirmwareHeaderSize bytes (a shorter one
// breaks the caller's limit), as keyText decrypts it.
void decryptFirmware(std::span<const uint8_t> file, std::vector<uint8_t>& text, std::string_view keyText);

// The file that holds text: salt, initialisation vector, encrypted text.
std::vector<uint8_t> encryptFirmware(std::span<const uint8_t> text, const FirmwareSalt& salt,
                                     const std::array<uint8_t, 8>& iv, std::string_view keyText);

// The number of records in text, counting a last fragment that is not a
// whole record (parsing it fails unless it is a record without line end).
size_t firmwareRecordCount(std::span<const uint8_t> text);

// Reads record `index` (below firmwareRecordCount). False when it is
// malformed: not 16 hexadecimal digits, or followed by anything but a line
// end.
bool parseFirmwareRecord(std::span<const uint8_t> text, size_t index, FirmwareRecord& record);

// Reads every record in order. 238 at the first malformed one; records then
// holds those before it.
uint8_t parseFirmwareRecords(std::span<const uint8_t> text, std::vector<FirmwareRecord>& records);

// 16 upper-case hexadecimal digits and CR LF.
std::string formatFirmwareRecord(const FirmwareRecord& record);

// Which models and versions the text holds: one line for every hardware
// model that occurs, in ascending order, listing its versions ascending, each
// as the model's two upper-case hex digits, ":" and the version's two, the
// newest with "!" in place of ":", separated by one blank and ended by CR LF
// ("03!05\r\nA3:01 A3!02\r\n"). CRCs are not checked. 238 for a malformed
// record, with listing empty.
uint8_t firmwareListing(std::span<const uint8_t> text, std::string& listing);

}  // namespace zorvik
