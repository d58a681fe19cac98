// The info page: the first page of a data chip, which gives the chip its
// role. Two layouts exist. The standard page ("KWC") makes a transfer, copy
// or time chip; the ZRB page ("VARNO ZRBS1 ") one of the ZRB chips. Decoding
// fills the current-chip record; encoding builds the page from it, and
// chip creation writes that page to the chip.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "chips/chip_operations.h"
#include "devices/g2_reader.h"
#include "devices/g3_protocol.h"
#include "foundation/bcd_time.h"
#include "foundation/busy_lock.h"
#include "foundation/chip_time.h"
#include "foundation/crc.h"
#include "foundation/library_state.h"
#include "foundation/page_text.h"
#include "foundation/precondition.h"
#include "foundation/retry.h"
#include "foundation/status.h"

namespace zorvik {

namespace {

// Every info page is at least this long, and every field lies within it.
constexpr size_t kShortestInfoPage = 32;
// The longest page of a data chip (DS1977).
constexpr size_t kLongestInfoPage = 64;

constexpr std::string_view kStandardSignature = "KWC";
constexpr size_t kEndAddressOffset = 3;
constexpr size_t kMaxAddressOffset = 5;
constexpr size_t kPurposeKeyOffset = 7;
constexpr size_t kTime5Offset = 9;
constexpr std::string_view kMakerSignature = "VARNO";
constexpr size_t kMakerOffset = 14;
constexpr size_t kVersionOffset = 19;
constexpr std::array<uint8_t, 3> kVersion{0x00, 0x00, 0x01};
constexpr size_t kTime7Offset = 22;
constexpr size_t kTimeMarkOffset = 29;
constexpr uint8_t kTimeMark = 0x54;  // 'T'

constexpr std::string_view kZrbSignature = "VARNO ZRBS1 ";
constexpr size_t kZrbTypeOffset = 12;
constexpr size_t kZrbIdOffset = 13;
// The page carries ZRB_ID bytes 3..6 only.
constexpr size_t kZrbIdFirst = 3;
constexpr size_t kZrbIdCount = 4;
constexpr size_t kZrbDataOffset = 17;

constexpr uint8_t kPurposeUnknown = 0;
constexpr uint8_t kPurposeTransfer = 1;
constexpr uint8_t kPurposeCopy = 2;
constexpr uint8_t kPurposeTime = 3;
constexpr uint8_t kPurposeZrbTime = 5;
constexpr uint8_t kPurposeZrbRelay = 6;
constexpr uint8_t kPurposeZrbCount = 7;
constexpr uint8_t kPurposeZrbPlain = 8;
constexpr uint8_t kPurposeZrbUsedSize = 9;

constexpr uint8_t kReaderG2 = 1;
constexpr uint8_t kReaderG3 = 3;
// A G3 reader wants a moment after the touch before its clock is set.
constexpr uint32_t kBeforeClockMs = 10;
constexpr uint8_t kFamilyDs1977 = 0x37;

// The key byte that marks each purpose in its layout.
struct PurposeKey {
    uint8_t purpose;
    uint8_t key;
};
constexpr std::array<PurposeKey, 3> kStandardKeys{{
    {kPurposeTransfer, 0x00},
    {kPurposeCopy, 0xAA},
    {kPurposeTime, 0x5A},
}};
constexpr std::array<PurposeKey, 5> kZrbKeys{{
    {kPurposeZrbTime, 0xCA},
    {kPurposeZrbRelay, 0x2A},
    {kPurposeZrbCount, 0xAA},
    {kPurposeZrbPlain, 0xBB},
    {kPurposeZrbUsedSize, 0xBC},
}};

std::optional<uint8_t> purposeOfKey(std::span<const PurposeKey> keys, uint8_t key) {
    for (const PurposeKey& k : keys)
        if (k.key == key) return k.purpose;
    return std::nullopt;
}

uint8_t keyOfPurpose(std::span<const PurposeKey> keys, uint8_t purpose) {
    for (const PurposeKey& k : keys)
        if (k.purpose == purpose) return k.key;
    return 0;
}

enum class Layout { Standard, Zrb, None };

// Which page a purpose is written as. The used-size ZRB chip (9) is only
// ever read: no page is made for it.
Layout layoutFor(uint8_t purpose) {
    if (purpose >= kPurposeTransfer && purpose <= kPurposeTime) return Layout::Standard;
    if (purpose >= kPurposeZrbTime && purpose <= kPurposeZrbPlain) return Layout::Zrb;
    return Layout::None;
}

// End address of a chip without data and highest address, as bytes 3..6 of
// a new standard page hold them. The DS1995 keeps the DS1996's maximum:
// readers take the address as written.
struct StandardBounds {
    uint16_t emptyEnd;
    uint16_t maxAddress;
};
constexpr StandardBounds kNvramBounds{0x0020, 0x2000};
constexpr StandardBounds kDs1977Bounds{0x0040, 0x7FC0};

uint16_t le16(std::span<const uint8_t> page, size_t offset) {
    return static_cast<uint16_t>(page[offset] | (page[offset + 1] << 8));
}

void putLe16(std::span<uint8_t> page, size_t offset, uint16_t value) {
    page[offset] = static_cast<uint8_t>(value);
    page[offset + 1] = static_cast<uint8_t>(value >> 8);
}

constexpr const char* kDecodeLabel = "Chip_Decode_Info";
constexpr const char* kEncodeLabel = "Chip_Encode_Create";

// A time chip's time into the record. decodeChipTime has already logged 213
// under the label when the bytes are not a date and time.
uint8_t takeChipTime(LibraryState& state, std::span<const uint8_t> page, size_t offset) {
    state.chip.DateTime = decodeChipTime(state.runtime, &page[offset], kDecodeLabel);
    return state.chip.DateTime == 0.0 ? static_cast<uint8_t>(ZV_STATUS_INVALID_TIME) : kOk;
}

uint8_t decodeStandardPage(LibraryState& state, std::span<const uint8_t> page) {
    rChip& chip = state.chip;
    chip.NewFormat = signatureAt(page, kMakerOffset, kMakerSignature);
    const std::optional<uint8_t> purpose = purposeOfKey(kStandardKeys, page[kPurposeKeyOffset]);
    if (!purpose) return kOk;
    chip.Purpose = *purpose;
    if (*purpose == kPurposeTime) return takeChipTime(state, page, kTime5Offset);

    const int32_t pageLength = chip.TechInfo.PageLength;
    const int32_t end = le16(page, kEndAddressOffset);
    const int32_t max = le16(page, kMaxAddressOffset);
    chip.MaxSize = max;
    chip.ActualSize = end - pageLength;
    // A maximum equal to the page length leaves no room for data at all:
    // such a chip is empty, not infinitely full.
    chip.Percentage = max == pageLength ? 0.0 : static_cast<double>(end - pageLength) / (max - pageLength) * 100.0;
    return kOk;
}

uint8_t decodeZrbPage(LibraryState& state, std::span<const uint8_t> page) {
    rChip& chip = state.chip;
    std::copy_n(page.begin() + kZrbIdOffset, kZrbIdCount, chip.ZRB_ID.bytes + kZrbIdFirst);
    const std::optional<uint8_t> purpose = purposeOfKey(kZrbKeys, page[kZrbTypeOffset]);
    if (!purpose) return kOk;
    chip.Purpose = *purpose;
    switch (*purpose) {
        case kPurposeZrbTime: return takeChipTime(state, page, kZrbDataOffset);
        case kPurposeZrbRelay: chip.Relee = page[kZrbDataOffset]; break;
        case kPurposeZrbCount: chip.ChipCount = page[kZrbDataOffset]; break;
        case kPurposeZrbPlain: chip.ActualSize = 0; break;
        case kPurposeZrbUsedSize: chip.ActualSize = le16(page, kZrbDataOffset); break;
        default: break;
    }
    return kOk;
}

void encodeStandardPage(const rChip& chip, std::span<uint8_t> page) {
    const StandardBounds bounds = chip.ID.bytes[0] == kFamilyDs1977 ? kDs1977Bounds : kNvramBounds;
    copyIntoPage(page, 0, kStandardSignature);
    putLe16(page, kEndAddressOffset, bounds.emptyEnd);
    putLe16(page, kMaxAddressOffset, bounds.maxAddress);
    page[kPurposeKeyOffset] = keyOfPurpose(kStandardKeys, chip.Purpose);
    copyIntoPage(page, kMakerOffset, kMakerSignature);
    copyIntoPage(page, kVersionOffset, kVersion);
    page[kTimeMarkOffset] = kTimeMark;
    if (chip.Purpose == kPurposeTime) {
        encodeBcdTime5(chip.DateTime, &page[kTime5Offset]);
        encodeBcdTime7(chip.DateTime, &page[kTime7Offset]);
    }
}

void encodeZrbPage(const rChip& chip, std::span<uint8_t> page) {
    copyIntoPage(page, 0, kZrbSignature);
    page[kZrbTypeOffset] = keyOfPurpose(kZrbKeys, chip.Purpose);
    copyIntoPage(page, kZrbIdOffset, std::span<const uint8_t>(chip.ZRB_ID.bytes + kZrbIdFirst, kZrbIdCount));
    switch (chip.Purpose) {
        case kPurposeZrbTime: encodeBcdTime5(chip.DateTime, &page[kZrbDataOffset]); break;
        case kPurposeZrbRelay: page[kZrbDataOffset] = chip.Relee; break;
        // The count chip's page holds the count as its readers decode it:
        // one byte.
        case kPurposeZrbCount: page[kZrbDataOffset] = static_cast<uint8_t>(chip.ChipCount); break;
        default: break;
    }
}

// What a reader, not a chip, on the adapter gets from chip creation: a G2
// touches an emulated time chip; a G3 reader has its clock set and its
// session closed.
uint8_t createOnReader(LibraryState& state) {
    const rChip& chip = state.chip;
    Runtime& runtime = state.runtime;
    const uint8_t hardware = chip.SensorInfo.Hardware;
    if (hardware != kReaderG2 && hardware != kReaderG3)
        return runtime.log().log(ZV_STATUS_UNKNOWN_READER, "Chip_Create");
    // Only a time chip's time means anything to a reader; any other purpose
    // would set its clock to whatever the record happens to hold.
    if (chip.Purpose != kPurposeTime) return runtime.log().log(ZV_STATUS_NO_PURPOSE_ENCODING, "Chip_Create");
    if (hardware == kReaderG2) return g2CreateTimeChip(state);
    pumpFor(runtime, kBeforeClockMs);
    G3Protocol g3(runtime, state.kwu);
    if (const uint8_t s = g3.setClock(chip.DateTime)) return runtime.log().log(s, "G3_WriteTime");
    if (const uint8_t s = g3.closeSession()) return runtime.log().log(s, "G3_WriteTime");
    return kOk;
}

}  // namespace

namespace {

// Bits in which the page's first bytes differ from a signature.
int bitsOffSignature(std::span<const uint8_t> page, std::string_view signature) {
    int bits = 0;
    for (size_t i = 0; i < signature.size(); ++i)
        bits += std::popcount(static_cast<uint8_t>(page[i] ^ static_cast<uint8_t>(signature[i])));
    return bits;
}

}  // namespace

bool chipInfoLooksSigned(std::span<const uint8_t> page) {
    // A signature with a stuck or misread bit or two is still a written page.
    constexpr int kMostBitsOff = 2;
    if (page.size() < kShortestInfoPage) return false;
    return bitsOffSignature(page, kStandardSignature) <= kMostBitsOff ||
           bitsOffSignature(page, kZrbSignature) <= kMostBitsOff;
}

uint8_t chipDecodeInfo(LibraryState& state, const uint8_t* page) {
    require(page != nullptr, "Chip_Decode_Info: no page");
    const std::span<const uint8_t> bytes(page, kShortestInfoPage);
    state.chip.Purpose = kPurposeUnknown;
    if (signatureAt(bytes, 0, kStandardSignature)) return decodeStandardPage(state, bytes);
    if (signatureAt(bytes, 0, kZrbSignature)) return decodeZrbPage(state, bytes);
    return kOk;
}

uint8_t chipEncodeCreate(LibraryState& state, int32_t& start, int32_t& length, std::span<uint8_t> page) {
    rChip& chip = state.chip;
    MTlog& log = state.runtime.log();
    if (!chipIsDataChip(chip.ID)) return log.log(ZV_STATUS_WRONG_CHIP, kEncodeLabel);
    chip.NewFormat = true;
    const Layout layout = layoutFor(chip.Purpose);
    if (layout == Layout::None) return log.log(ZV_STATUS_NO_PURPOSE_ENCODING, kEncodeLabel);

    const size_t pageLength = chip.TechInfo.PageLength;
    require(pageLength >= kShortestInfoPage && pageLength <= page.size(),
            "Chip_Encode_Create: the page buffer does not hold a page of the chip");
    // The page is built in the caller's buffer: bytes no layout names keep
    // what the caller put there (chip creation hands in a zeroed page).
    const std::span<uint8_t> info = page.first(pageLength);
    if (layout == Layout::Standard)
        encodeStandardPage(chip, info);
    else
        encodeZrbPage(chip, info);
    const size_t crcOffset = pageLength - 2;
    putLe16(info, crcOffset, crc16(info.first(crcOffset)));

    start = 0;
    length = static_cast<int32_t>(pageLength);
    return kOk;
}

uint8_t chipCreate(LibraryState& state) {
    RunScope run(state.comm.lock());
    if (!run.held()) return run.status();
    if (state.chip.Sensor) return createOnReader(state);

    std::array<uint8_t, kLongestInfoPage> page{};
    int32_t start = 0;
    int32_t length = 0;
    const uint8_t encoded = chipEncodeCreate(state, start, length, page);
    if (encoded != kOk) return encoded;
    const uint8_t written = chipWritePage(state, static_cast<uint16_t>(start),
                                          std::span<const uint8_t>(page).first(static_cast<size_t>(length)));
    if (written != kOk) return state.runtime.log().log(written, "Chip_WritePage");
    return kOk;
}

}  // namespace zorvik
