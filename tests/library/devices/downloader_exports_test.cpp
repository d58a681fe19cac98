// The downloader exports on the library state of this process, as far as
// they go without an adapter.
#include <gtest/gtest.h>

#include <string>

#include "foundation/library_state.h"
#include "library/devices/firmware_fixture.h"
#include "zorvik.h"

namespace zorvik {
namespace {

std::string shortString(const uint8_t* s) { return std::string(reinterpret_cast<const char*>(s) + 1, s[0]); }

std::array<uint8_t, 256> shortStringOf(const std::string& text) {
    std::array<uint8_t, 256> s{};
    s[0] = static_cast<uint8_t>(text.size());
    std::copy(text.begin(), text.end(), s.begin() + 1);
    return s;
}

TEST(DownloaderExports, VauInfoIsCutToTheCallersMaximum) {
    test::FirmwareFiles files;
    auto records = test::firmwareWords(0xA3, 1, 1, 2);
    for (const auto& r : test::firmwareWords(0xA3, 2, 1, 2)) records.push_back(r);
    for (const auto& r : test::firmwareWords(0x03, 5, 0, 2)) records.push_back(r);
    const auto path = shortStringOf(files.write("info.vau", records));

    struct Case {
        int32_t maxLength;
        const char* text;
    };
    for (const Case& c : {Case{1000, "03!05\r\nA3:01 A3!02\r\n"}, Case{9, "03!05\r\nA3"}, Case{0, ""}, Case{-5, ""}}) {
        std::array<uint8_t, 256> text{};
        text[0] = 0xEE;
        ASSERT_EQ(Downloader_VAUInfo(path.data(), text.data(), c.maxLength), ZV_OK) << c.maxLength;
        EXPECT_EQ(shortString(text.data()), c.text) << c.maxLength;
    }

    std::array<uint8_t, 256> untouched{};
    untouched[0] = 3;
    const auto missing = shortStringOf("/nonexistent/downloader.vau");
    EXPECT_EQ(Downloader_VAUInfo(missing.data(), untouched.data(), 100), ZV_STATUS_FILE);
    EXPECT_EQ(untouched[0], 3);
}

TEST(DownloaderExports, IdentityAndVersionAccessors) {
    LibraryState& state = libraryState();
    const MTDownloader saved = state.downloader;
    state.downloader.id = ID8{{1, 2, 3, 4, 5, 6, 7, 8}};
    ID8 id{};
    Downloader_GetID(&id);
    EXPECT_EQ(id.bytes[7], 8);
    EXPECT_EQ(net_Downloader_GetID(), &state.downloader.id);
    Downloader_SetvFW(42);
    EXPECT_EQ(Downloader_GetvFW(), 42);
    Downloader_GetID(nullptr);  // left alone
    state.downloader = saved;
}

}  // namespace
}  // namespace zorvik
