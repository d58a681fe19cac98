#include "foundation/id8.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/page_text.h"

namespace zorvik {
namespace {

// Family 0x0C, serial 00 00 00 12 A4 F1, last byte 0x3B.
constexpr ID8 kSample = {{0x0C, 0x00, 0x00, 0x00, 0x12, 0xA4, 0xF1, 0x3B}};
constexpr std::string_view kSamplePlain = "0C00000012A4F13B";
constexpr std::string_view kSampleWide = "0C-00000012A4F1*3B";

// A recognisable filler, so that untouched bytes show.
constexpr ID8 kFilled = {{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}};

ID8 makeId(std::array<uint8_t, 8> bytes) {
    ID8 id{};
    std::copy(bytes.begin(), bytes.end(), id.bytes);
    return id;
}

void expectId(const ID8& actual, const ID8& expected) {
    EXPECT_EQ(std::to_array(actual.bytes), std::to_array(expected.bytes));
}

TEST(Identifiers, BusOrderReversesOnlyTheSerialNumber) {
    const uint8_t bus[8] = {0x0C, 0xF1, 0xA4, 0x12, 0x00, 0x00, 0x00, 0x3B};
    expectId(id8FromBusOrder(bus), kSample);

    const uint8_t distinct[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const ID8 stored = id8FromBusOrder(distinct);
    expectId(stored, makeId({1, 7, 6, 5, 4, 3, 2, 8}));
    uint8_t back[8] = {};
    id8ToBusOrder(stored, back);
    EXPECT_TRUE(std::equal(std::begin(back), std::end(back), std::begin(distinct)));
}

TEST(Identifiers, CrcValidityAndEquality) {
    ID8 genuine = makeId({0x0C, 0x00, 0x00, 0x00, 0x12, 0xA4, 0xF1, 0x53});
    EXPECT_TRUE(id8CrcValid(genuine));
    EXPECT_FALSE(id8CrcValid(kSample));  // the text examples' last byte is not a CRC

    EXPECT_TRUE(equalId(genuine, genuine));
    for (int pos = 0; pos < 8; ++pos) {
        ID8 other = genuine;
        other.bytes[pos] ^= 0x01;
        EXPECT_FALSE(equalId(genuine, other)) << pos;
        EXPECT_FALSE(id8CrcValid(other)) << pos;
    }
}

TEST(Identifiers, TextFormsAndTheirRoundTrips) {
    struct Case {
        ID8 id;
        std::string_view plain;
        std::string_view wide;
    };
    const Case cases[] = {
        {kSample, kSamplePlain, kSampleWide},
        {makeId({0, 0, 0, 0, 0, 0, 0, 0}), "0000000000000000", "00-000000000000*00"},
        {makeId({0xFF, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x9A}), "FFABCDEF0123459A",
         "FF-ABCDEF012345*9A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(id8ToStr(c.id), c.plain);
        EXPECT_EQ(id8ToStrWide(c.id), c.wide);
        ID8 parsed = kFilled;
        EXPECT_TRUE(strToId8(c.plain, parsed)) << c.plain;
        expectId(parsed, c.id);
        parsed = kFilled;
        EXPECT_TRUE(strWideToId8(c.wide, parsed)) << c.wide;
        expectId(parsed, c.id);
    }
}

TEST(Identifiers, HexToByteLooksAtTwoCharactersAndWritesPartially) {
    struct Case {
        std::string_view text;
        bool ok;
        uint8_t output;  // starting from 0xEE
    };
    const Case cases[] = {
        {"7F", true, 0x7F},  {"aB", true, 0xAB},  {"7F9Z", true, 0x7F}, {"00", true, 0x00},
        {"G0", false, 0xEE}, {"", false, 0xEE},   {" 7", false, 0xEE},  {"7G", false, 0x70},
        {"7", false, 0x70},  {"f-", false, 0xF0}, {"@0", false, 0xEE},  {"9:", false, 0x90},
    };
    for (const Case& c : cases) {
        uint8_t output = 0xEE;
        EXPECT_EQ(hexToByte(c.text, output), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(output, c.output) << '"' << c.text << '"';
    }
    // Only the text's own characters count, whatever follows them in memory.
    const std::string_view cut = std::string_view("7F").substr(0, 1);
    uint8_t output = 0xEE;
    EXPECT_FALSE(hexToByte(cut, output));
    EXPECT_EQ(output, 0x70);
}

TEST(Identifiers, PlainParserStopsAtTheFirstFailingPair) {
    struct Case {
        std::string_view text;
        bool ok;
        ID8 expected;  // starting from kFilled
    };
    const Case cases[] = {
        {"0c00000012a4f13b", true, kSample},
        {"0C00000012A4F13B trailing", true, kSample},
        // Too short: the pair that reaches past the end fails.
        {"0C00000012A4F1", false, makeId({0x0C, 0, 0, 0, 0x12, 0xA4, 0xF1, 0xEE})},
        {"0C00000012A4F13", false, makeId({0x0C, 0, 0, 0, 0x12, 0xA4, 0xF1, 0x30})},
        // A bad second digit keeps its first digit; the bytes after stay as they were.
        {"0C0000001ZA4F13B", false, makeId({0x0C, 0, 0, 0, 0x10, 0xEE, 0xEE, 0xEE})},
        {"Z C00000012A4F13B", false, kFilled},
        {"", false, kFilled},
        {kSampleWide, false, makeId({0x0C, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE})},
    };
    for (const Case& c : cases) {
        ID8 id = kFilled;
        EXPECT_EQ(strToId8(c.text, id), c.ok) << '"' << c.text << '"';
        expectId(id, c.expected);
    }
}

TEST(Identifiers, WideParserSkipsSeparatorsAndConvertsEveryPair) {
    struct Case {
        std::string_view text;
        bool ok;
        ID8 expected;  // starting from kFilled
    };
    const Case cases[] = {
        {kSampleWide, true, kSample},
        {"0c-00000012a4f1*3b", true, kSample},
        // The separator places are never looked at.
        {"0CZ00000012A4F1Z3B", true, kSample},
        {"0C000000012A4F1\xFF" "3B", true, kSample},
        // A bad pair fails, but the pairs after it are still converted.
        {"0C-00G00012A4F1*3B", false, makeId({0x0C, 0x00, 0xEE, 0x00, 0x12, 0xA4, 0xF1, 0x3B})},
        {"0C-0000001XA4F1*3B", false, makeId({0x0C, 0x00, 0x00, 0x00, 0x10, 0xA4, 0xF1, 0x3B})},
        // Too short: the missing pairs fail, the present ones are converted.
        {"0C-00000012A4F1", false, makeId({0x0C, 0, 0, 0, 0x12, 0xA4, 0xF1, 0xEE})},
        {"0C-00000012A4F1*3", false, makeId({0x0C, 0, 0, 0, 0x12, 0xA4, 0xF1, 0x30})},
        {kSamplePlain, false, makeId({0x0C, 0x00, 0x00, 0x01, 0x2A, 0x4F, 0x13, 0xEE})},
    };
    for (const Case& c : cases) {
        ID8 id = kFilled;
        EXPECT_EQ(strWideToId8(c.text, id), c.ok) << '"' << c.text << '"';
        expectId(id, c.expected);
    }
}

TEST(Identifiers, FourBytesMakeANonNegativeInteger) {
    EXPECT_EQ(vc4bToInt64(0xFF, 0xFF, 0xFF, 0xFF), 4294967295);
    EXPECT_EQ(vc4bToInt64(0x01, 0x02, 0x03, 0x04), 0x04030201);
    EXPECT_EQ(vc4bToInt64(0x00, 0x00, 0x00, 0x80), 0x80000000);
    EXPECT_EQ(vc4bToInt64(0, 0, 0, 0), 0);
}

// A length-prefixed string as the host passes it.
std::array<uint8_t, 256> shortString(std::string_view text) {
    std::array<uint8_t, 256> s{};
    s.fill(0xCC);
    s[0] = static_cast<uint8_t>(text.size());
    std::copy(text.begin(), text.end(), s.begin() + 1);
    return s;
}

std::string textOf(const std::array<uint8_t, 256>& s) {
    return std::string(reinterpret_cast<const char*>(s.data() + 1), s[0]);
}

TEST(IdentifierExports, TextFormsThroughShortStrings) {
    std::array<uint8_t, 256> out{};
    ID8ToStr(out.data(), &kSample);
    EXPECT_EQ(textOf(out), kSamplePlain);
    ID8ToStrWide(out.data(), &kSample);
    EXPECT_EQ(textOf(out), kSampleWide);

    ID8 id = kFilled;
    EXPECT_EQ(StrToID8(shortString("0c00000012a4f13b").data(), &id), 1);
    expectId(id, kSample);
    id = kFilled;
    EXPECT_EQ(StrWideToID8(shortString(kSampleWide).data(), &id), 1);
    expectId(id, kSample);
    // The characters beyond the length byte do not count.
    auto cut = shortString(kSamplePlain);
    cut[0] = 14;
    id = kFilled;
    EXPECT_EQ(StrToID8(cut.data(), &id), 0);
    EXPECT_EQ(id.bytes[7], 0xEE);

    uint8_t byte = 0xEE;
    EXPECT_EQ(HexToByte(shortString("7F").data(), &byte), 1);
    EXPECT_EQ(byte, 0x7F);
    auto empty = shortString("7F");
    empty[0] = 0;
    byte = 0xEE;
    EXPECT_EQ(HexToByte(empty.data(), &byte), 0);
    EXPECT_EQ(byte, 0xEE);
    auto single = shortString("7F");
    single[0] = 1;
    EXPECT_EQ(HexToByte(single.data(), &byte), 0);
    EXPECT_EQ(byte, 0x70);

    const ID8 copy = kSample;
    EXPECT_EQ(EqualID(&kSample, &copy), 1);
    EXPECT_EQ(EqualID(&kSample, &kFilled), 0);
    EXPECT_EQ(VC4BToInt64(0xFF, 0xFF, 0xFF, 0xFF), 4294967295);
}

TEST(IdentifierExports, NullPointersAreNeverFollowed) {
    auto out = shortString("untouched");
    ID8ToStr(out.data(), nullptr);
    ID8ToStrWide(out.data(), nullptr);
    EXPECT_EQ(textOf(out), "untouched");
    ID8ToStr(nullptr, &kSample);
    ID8ToStrWide(nullptr, &kSample);

    EXPECT_EQ(StrToID8(shortString(kSamplePlain).data(), nullptr), 0);
    EXPECT_EQ(StrWideToID8(shortString(kSampleWide).data(), nullptr), 0);
    ID8 id = kFilled;
    EXPECT_EQ(StrToID8(nullptr, &id), 0);
    EXPECT_EQ(StrWideToID8(nullptr, &id), 0);
    expectId(id, kFilled);

    EXPECT_EQ(HexToByte(shortString("7F").data(), nullptr), 0);
    uint8_t byte = 0xEE;
    EXPECT_EQ(HexToByte(nullptr, &byte), 0);
    EXPECT_EQ(byte, 0xEE);

    EXPECT_EQ(EqualID(nullptr, &kSample), 0);
    EXPECT_EQ(EqualID(&kSample, nullptr), 0);
    EXPECT_EQ(EqualID(nullptr, nullptr), 0);
}

// A page of exactly eight bytes on the heap inside guard bytes, so that any
// access beyond it shows.
class PageText : public ::testing::Test {
protected:
    std::vector<uint8_t> storage = std::vector<uint8_t>(12, 0xEE);
    std::span<uint8_t> page{storage.data() + 2, 8};

    void SetUp() override { copyIntoPage(page, 0, std::string_view("ABKWDxyz")); }
    std::string storageText() const { return std::string(storage.begin(), storage.end()); }
};

TEST_F(PageText, SignatureMatchesOnlyInsideThePage) {
    struct Case {
        size_t offset;
        std::string_view signature;
        bool equal;
    };
    const Case cases[] = {
        {2, "KWD", true},     {0, "ABKWDxyz", true}, {5, "xyz", true},  {8, "", true},
        {2, "KWE", false},    {1, "KWD", false},     {5, "xyz\xEE", false},
        {6, "yz?", false},    {0, "ABKWDxyzA", false}, {9, "", false},
        {static_cast<size_t>(-1), "A", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(signatureAt(page, c.offset, c.signature), c.equal)
            << c.offset << " \"" << c.signature << '"';
    }
}

TEST_F(PageText, CopyKeepsToThePage) {
    const std::string guard(2, '\xEE');
    copyIntoPage(page, 3, std::string_view("12"));
    EXPECT_EQ(storageText(), guard + "ABK12xyz" + guard);
    copyIntoPage(page, 6, std::string_view("LONG"));
    EXPECT_EQ(storageText(), guard + "ABK12xLO" + guard);
    const std::array<uint8_t, 3> bytes = {0x01, 0x02, 0x03};
    copyIntoPage(page, 0, bytes);
    EXPECT_EQ(storageText(), guard + "\x01\x02\x03" "12xLO" + guard);
    copyIntoPage(page, 8, bytes);
    copyIntoPage(page, static_cast<size_t>(-1), bytes);
    EXPECT_EQ(storageText(), guard + "\x01\x02\x03" "12xLO" + guard);
}

}  // namespace
}  // namespace zorvik
