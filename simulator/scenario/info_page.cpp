/*
 * Builds the 32- or 64-byte info pages that open a data chip's memory, and the whole memory image
 * of a transfer or copy chip. Each page builder checks its arguments before writing anything,
 * fills blankPage's zeroed buffer at fixed offsets and calls seal last, so the CRC16 covers every
 * byte written. transferChipImage puts a standard page at the front of an 0xFF-filled image and
 * the stream right after it.
 */
#include "scenario/info_page.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "foundation/bcd_time.h"
#include "foundation/crc.h"
#include "foundation/date_time.h"

namespace kwsim {

namespace {

constexpr std::string_view kStandardSignature = "KWC";
constexpr std::string_view kMakerSignature = "VARNO";
constexpr std::string_view kZrbSignature = "VARNO ZRBS1 ";

constexpr std::size_t kEndAddressOffset = 3;
constexpr std::size_t kMaxAddressOffset = 5;
constexpr std::size_t kPurposeOffset = 7;
// The fields do not overlap: the five-byte time at 9 ends at 13, before the maker at 14, and the
// seven-byte time at 22 ends at 28, before the mark at 29.
constexpr std::size_t kTime5Offset = 9;
constexpr std::size_t kMakerOffset = 14;
constexpr std::size_t kVersionOffset = 19;
constexpr std::size_t kTime7Offset = 22;
constexpr std::size_t kTimeMarkOffset = 29;
constexpr uint8_t kTimeMark = 0x54;  // 'T'

constexpr std::size_t kZrbTypeOffset = 12;
constexpr std::size_t kZrbIdOffset = 13;
constexpr std::size_t kZrbDataOffset = 17;
// With the 12-character signature at 0..11, type data may fill 17..29 of a 32-byte page (13 bytes,
// before the CRC at 30) and 17..31 of a 64-byte page (15 bytes).
constexpr std::size_t kZrbDataEnd = 32;  // the type data never reaches past byte 31

constexpr uint8_t kTransferPageLength = 32;
constexpr uint16_t kTransferMaxAddress = 0x2000;
constexpr uint8_t kErased = 0xFF;

// A zeroed page of an allowed length.
std::vector<uint8_t> blankPage(uint8_t pageLength) {
    if (pageLength != 32 && pageLength != 64) {
        throw std::invalid_argument("info pages are 32 or 64 bytes long");
    }
    return std::vector<uint8_t>(pageLength, 0x00);
}

template <typename Bytes>
void put(std::vector<uint8_t>& page, std::size_t offset, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), page.begin() + static_cast<std::ptrdiff_t>(offset));
}

void putLe16(std::vector<uint8_t>& page, std::size_t offset, uint16_t value) {
    page[offset] = static_cast<uint8_t>(value);
    page[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// The CRC16 of everything before the last two bytes, into them.
void seal(std::vector<uint8_t>& page) {
    // On a 32-byte page the CRC goes into bytes 30-31 and covers bytes 0-29.
    const std::size_t crcOffset = page.size() - 2;
    putLe16(page, crcOffset, zorvik::crc16(std::span(page).first(crcOffset)));
}

uint8_t purposeKey(uint8_t purpose) {
    switch (purpose) {
        case kPurposeTransfer: return 0x00;
        case kPurposeCopy: return 0xAA;
        case kPurposeTime: return 0x5A;
        default: throw std::invalid_argument("a standard info page is for purposes 1 to 3");
    }
}

}  // namespace

std::vector<uint8_t> standardInfoPage(uint8_t pageLength, uint8_t purpose, uint16_t endAddress,
                                      uint16_t maxAddress, std::optional<double> time) {
    std::vector<uint8_t> page = blankPage(pageLength);
    // The purpose is checked first, so a bad purpose is reported even when the time is wrong as
    // well.
    const uint8_t key = purposeKey(purpose);
    // Exactly one case passes: a time chip with a time, or another purpose without one.
    if ((purpose == kPurposeTime) != time.has_value()) {
        throw std::invalid_argument("a time chip needs a time and other chips take none");
    }
    if (time && !zorvik::decodeDateTime(*time)) {
        throw std::invalid_argument("time is not a date-time value");
    }
    // The end address may not fall inside the page itself; for a transfer chip it is 32 plus the
    // stream size.
    if (endAddress < pageLength || endAddress > maxAddress) {
        throw std::invalid_argument("end address outside the page length and the maximum address");
    }

    put(page, 0, kStandardSignature);
    putLe16(page, kEndAddressOffset, endAddress);
    putLe16(page, kMaxAddressOffset, maxAddress);
    page[kPurposeOffset] = key;
    put(page, kMakerOffset, kMakerSignature);
    put(page, kVersionOffset, std::array<uint8_t, 3>{0x00, 0x00, 0x01});
    if (time) {
        zorvik::encodeBcdTime5(*time, &page[kTime5Offset]);
        zorvik::encodeBcdTime7(*time, &page[kTime7Offset]);
    }
    // The 0x54 mark goes on every standard page, time chip or not.
    page[kTimeMarkOffset] = kTimeMark;
    seal(page);
    return page;
}

std::vector<uint8_t> zrbInfoPage(uint8_t pageLength, uint8_t typeCode,
                                 const std::array<uint8_t, 4>& zrbId,
                                 std::span<const uint8_t> typeData) {
    std::vector<uint8_t> page = blankPage(pageLength);
    const std::size_t dataEnd = std::min(kZrbDataEnd, page.size() - 2);
    if (typeData.size() > dataEnd - kZrbDataOffset) {
        throw std::invalid_argument("type data runs into the CRC or past byte 31");
    }

    put(page, 0, kZrbSignature);
    page[kZrbTypeOffset] = typeCode;
    put(page, kZrbIdOffset, zrbId);
    put(page, kZrbDataOffset, typeData);
    seal(page);
    return page;
}

std::vector<uint8_t> transferChipImage(uint8_t family, const std::vector<uint8_t>& stream,
                                       uint8_t purpose) {
    std::size_t capacity = 0;
    switch (family) {
        case kFamilyDs1995: capacity = 2048; break;
        case kFamilyDs1996: capacity = 8192; break;
        default: throw std::invalid_argument("transfer chips are DS1995 or DS1996");
    }
    if (purpose != kPurposeTransfer && purpose != kPurposeCopy) {
        throw std::invalid_argument("only transfer and copy chips hold reader data");
    }
    // The largest stream is 2016 bytes on a DS1995 and 8160 on a DS1996, so the end address stays
    // within 32..8192 (0x2000), fits uint16_t and passes standardInfoPage's check.
    if (stream.size() > capacity - kTransferPageLength) {
        throw std::length_error("stream does not fit the chip");
    }

    // The info page overwrites the first 32 bytes and the stream the next ones; the rest stays
    // 0xFF.
    std::vector<uint8_t> image(capacity, kErased);
    const auto endAddress = static_cast<uint16_t>(kTransferPageLength + stream.size());
    put(image, 0, standardInfoPage(kTransferPageLength, purpose, endAddress, kTransferMaxAddress,
                                   std::nullopt));
    put(image, kTransferPageLength, stream);
    return image;
}

}  // namespace kwsim
