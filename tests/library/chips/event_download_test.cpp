// The page download of transfer and copy chips on the serial and 1-Wire
// driver adapters: the pages it reads and the bytes it keeps, the fast
// checked read and its fallback, the event page test, the stop flag and the
// diagnostic size overrides.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "chips/chip_operations.h"
#include "chips/communication.h"
#include "chips/event_download.h"
#include "foundation/date_time.h"
#include "library/chips/chip_installation.h"
#include "library/chips/dispatch_test_support.h"
#include "library/support/host_callbacks.h"
#include "library/chips/night_stream.h"

namespace zorvik {
namespace {

using Bytes = std::vector<uint8_t>;
using nlohmann::json;
using test::ChipInstallation;
using test::HostCallbacks;

// ---------------------------------------------------------------- page test

struct PageTestCase {
    // Printed with a failing expectation, so the case that broke can be found.
    const char* what;
    // The bytes handed to nuvPageTest as one page; its length varies from case to case and need
    // not be 32.
    Bytes page;
    // The status nuvPageTest must return, ZV_OK for a page taken as data.
    uint8_t expected;
};

// Concatenates the parts in the order given, so a page reads left to right as it is listed.
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Runs of one to five 0xFF bytes, and ordinary bytes to put between them; with join they build the
// page-test cases.
const Bytes kFF1{0xFF};
const Bytes kFF2{0xFF, 0xFF};
const Bytes kFF3{0xFF, 0xFF, 0xFF};
const Bytes kFF4{0xFF, 0xFF, 0xFF, 0xFF};
const Bytes kFF5{0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const Bytes kOne{0x21};
const Bytes kTwo{0x21, 0x22};
const Bytes kFour{0x21, 0x22, 0x23, 0x24};

// Singles and doubles, `count` 0xFF bytes in all, each run followed by an
// ordinary byte.
Bytes scatteredErased(int count) {
    // Never puts more than two 0xFF in a row, so only the total count of erased bytes can fail the
    // test. For 21 it writes ten doubles and one single, each followed by 0x30, giving 32 bytes;
    // for 20 it writes ten doubles, giving 30 bytes.
    Bytes page;
    // Each pass takes two while at least two are left, else one.
    for (int left = count; left > 0; left -= left >= 2 ? 2 : 1) {
        page.insert(page.end(), left >= 2 ? 2 : 1, 0xFF);
        page.push_back(0x30);
    }
    return page;
}

TEST(NuvPageTest, TellsDataFromErasedMemory) {
    // The expectations mark the limits. Up to 20 scattered 0xFF bytes pass and 21 fail as erased.
    // A run of three or five fails as a run, while a run of four counts as a separator. Separators
    // four ordinary bytes apart pass, and two apart fail as a gap. A run of three at the very end
    // of the page fails nothing.
    const std::vector<PageTestCase> cases = {
        {"ordinary bytes", Bytes(32, 0x41), ZV_OK},
        {"single and double runs", join({kOne, kFF1, kOne, kFF2, kOne}), ZV_OK},
        {"20 erased bytes", scatteredErased(20), ZV_OK},
        {"21 erased bytes", scatteredErased(21), ZV_STATUS_PAGE_TEST_ERASED},
        {"a run of three", join({kOne, kFF3, kOne}), ZV_STATUS_PAGE_TEST_RUN},
        {"a run of five", join({kOne, kFF5, kOne}), ZV_STATUS_PAGE_TEST_RUN},
        {"a separator", join({kOne, kFF4, kOne}), ZV_OK},
        {"separators four bytes apart", join({kFF4, kFour, kFF4, kOne}), ZV_OK},
        {"separators two bytes apart", join({kFF4, kTwo, kFF4}), ZV_STATUS_PAGE_TEST_GAP},
        {"a run of three at the end is only counted", join({kOne, kFF3}), ZV_OK},
    };
    // Each case goes through nuvPageTest alone, so one page's result cannot depend on another.
    for (const PageTestCase& c : cases) EXPECT_EQ(nuvPageTest(c.page), c.expected) << c.what;
}

// ---------------------------------------------------------------- page download

constexpr uint32_t kPage = 32;

// The first argument comes back as the reader's NUV_ID in the decoded events, which the first
// download test checks as 4711.
Bytes readerStream(int touches) { return test::nightStream(4711, touches); }

// A DS1996 transfer chip holding `data` behind its info page.
class PageDownload : public ::testing::TestWithParam<uint8_t> {
protected:
    // Order matters. The info page naming the end address and the data are loaded before
    // chipTouch, which must set ActualSize to the data length. Only then is the pump installed and
    // the progress record emptied, so a test sees only its own download's progress.
    void install(const Bytes& data, json adapter = json::object()) {
        rig = std::make_unique<ChipInstallation>(GetParam(), json{{"type", "DS1996"}}, std::move(adapter));
        ASSERT_EQ(rig->open(), ZV_OK) << rig->log();
        // The info page sits at address 0 and fills the first 32-byte page, so data begins at
        // address 32.
        rig->chip().load(0, test::transferPage(kPage, static_cast<uint16_t>(data.size())));
        rig->chip().load(kPage, data);
        ASSERT_EQ(chipTouch(*rig->state), ZV_OK) << rig->log();
        ASSERT_EQ(rig->state->chip.ActualSize, static_cast<int32_t>(data.size()));
        rig->state->runtime.setApplicationPM(&HostCallbacks::pump);
        HostCallbacks::progress.clear();
    }
    // The first downloadedBytes of downloadData: the part a download reports as read.
    Bytes downloaded() const {
        const LibraryState& state = *rig->state;
        return Bytes(state.downloadData, state.downloadData + state.downloadedBytes);
    }

    // Made anew by each install; a test that builds its own chip sets it directly.
    std::unique_ptr<ChipInstallation> rig;
};

TEST_P(PageDownload, KeepsTheBytesUpToTheEndAddressAndDecodesThem) {
    // 10 + 8 × 11 = 98 bytes: the last of four pages holds two of them.
    const Bytes stream = readerStream(11);
    // Guards the page arithmetic the test rests on: three full pages, then two bytes of a fourth.
    ASSERT_EQ(stream.size(), 98u);
    install(stream);
    ASSERT_EQ(pageDownload(*rig->state), ZV_OK) << rig->log();
    EXPECT_EQ(downloaded(), stream);
    const rNUVData& events = rig->state->events;
    ASSERT_EQ(events.Count, 1 + 1 + 11) << "the download, the reader, the touches";
    EXPECT_EQ(events.Event[0].EventType, 2);
    EXPECT_EQ(events.Event[1].NUV_ID, 4711);
    EXPECT_EQ(events.Event[12].ID.bytes[5], 10);
    // The last progress value reported through the pump is a complete 100 percent.
    EXPECT_DOUBLE_EQ(HostCallbacks::progress.back(), 100.0);
}

TEST_P(PageDownload, StopsAtAnEndAddressOnAPageBoundary) {
    // 10 + 8 × 7 = 66 bytes, then 30 bytes of another night's leftovers
    // that the end address excludes: 96 bytes end exactly on page 3.
    Bytes memory = readerStream(7);
    // Padding with 0x44 to 96 bytes gives exactly three pages, and the end address names all 96,
    // so the download must stop without starting a fourth page.
    memory.resize(96, 0x44);
    install(memory);
    ASSERT_EQ(pageDownload(*rig->state), ZV_OK) << rig->log();
    EXPECT_EQ(downloaded(), memory) << "nothing of page 4";
}

TEST_P(PageDownload, EmptyChipHasNothingToDownload) {
    // With a length of zero in the info page, pageDownload reports nothing to download.
    install({});
    EXPECT_EQ(pageDownload(*rig->state), ZV_STATUS_NOTHING_TO_DOWNLOAD);
    EXPECT_EQ(rig->state->events.Event[0].EventType, 2) << "the download event is set all the same";
}

TEST_P(PageDownload, DiagnosticOverrideReadsTheWholeCapacity) {
    install(readerStream(3));
    // With this override the byte count becomes the chip's 8192 bytes less the 32-byte info page,
    // instead of the 3-touch stream the info page names.
    rig->state->debugDownload = {true, 0, false};
    ASSERT_EQ(pageDownload(*rig->state), ZV_OK) << rig->log();
    EXPECT_EQ(rig->state->downloadedBytes, 8192 - 32);
}

TEST_P(PageDownload, StopKeepsAndDecodesWhatWasReadButNeverPassesForComplete) {
    const Bytes stream = readerStream(20);
    install(stream);
    // The stop comes while page 2 or 3 is under way: pages read whole until
    // then are kept.
    HostCallbacks::onPump = [&] {
        if (HostCallbacks::progress.size() >= 2) rig->state->runtime.requestStop();
    };
    EXPECT_EQ(pageDownload(*rig->state), ZV_STATUS_STOPPED);
    const int32_t kept = rig->state->downloadedBytes;
    // Only whole pages are kept, so the count is a multiple of 32.
    EXPECT_TRUE(kept == 32 || kept == 64) << kept;
    EXPECT_EQ(downloaded(), Bytes(stream.begin(), stream.begin() + kept));
    // A touch counts only if all 8 of its bytes were kept. For 32 kept bytes, (32 − 10) / 8 gives
    // 2 touches, 4 events in all; for 64 it gives 6 touches, 8 events.
    EXPECT_EQ(rig->state->events.Count, 1 + 1 + (kept - 10) / 8) << "the touches within the pages kept";
}

// An info page whose CRC16 holds can still name an end address beyond the
// chip (a DS1995 keeps the DS1996's maximum): the download reads the chip,
// never pages it does not have.
TEST_P(PageDownload, EndAddressBeyondTheChipIsCappedAtItsSize) {
    // A DS1995 holds 2048 bytes. The rig is built here without install because the info page must
    // name an end address the chip cannot hold.
    rig = std::make_unique<ChipInstallation>(GetParam(), json{{"type", "DS1995"}});
    ASSERT_EQ(rig->open(), ZV_OK) << rig->log();
    Bytes stream = readerStream(250);  // 2 010 bytes, and six of leftovers fill the chip
    // 2048 − 32 = 2016 bytes fill every page after the info page. The info page names 4000, yet
    // the download must return exactly these 2016.
    stream.resize(2048 - kPage, 0x44);
    rig->chip().load(0, test::transferPage(kPage, 4000));
    rig->chip().load(kPage, stream);
    ASSERT_EQ(chipTouch(*rig->state), ZV_OK) << rig->log();
    ASSERT_EQ(pageDownload(*rig->state), ZV_OK) << rig->log();
    EXPECT_EQ(downloaded(), stream);
}

// KWD is left out: in these tests that model downloads through usbChipDownload, not pageDownload.
INSTANTIATE_TEST_SUITE_P(Models, PageDownload, ::testing::Values(ZV_MODEL_KWA, ZV_MODEL_KWE, ZV_MODEL_KWC),
                         test::modelName);

// ---------------------------------------------------------------- fast read and fallback

TEST(EventPageRead, AdapterWithTheFastReadUsesItForEveryPage) {
    ChipInstallation rig(ZV_MODEL_KWA, {{"type", "DS1996"}});
    ASSERT_EQ(rig.open(), ZV_OK);
    rig.chip().load(0, test::transferPage(kPage, 64));
    ASSERT_EQ(chipTouch(*rig.state), ZV_OK);
    // Counting starts after the touch, because forget drops the frames seen so far. The end
    // address of 64 means two data pages.
    test::AdapterTraffic traffic(rig.simulator, ZV_MODEL_KWA);
    traffic.forget();
    ASSERT_EQ(pageDownload(*rig.state), ZV_OK) << rig.log();
    EXPECT_FALSE(rig.state->nuv.NoFastPageRead);
    EXPECT_EQ(traffic.frames(), 4u) << "two agreeing checked reads per page";
}

TEST(EventPageRead, RefusedFastReadFallsBackAtOnceAndIsNotAskedAgain) {
    for (const uint8_t model : {ZV_MODEL_KWA, ZV_MODEL_KWC}) {
        // The KWA simulator is told to refuse the fast read. KWC keeps its default settings and,
        // by the expectations, refuses it all the same.
        const json adapter = model == ZV_MODEL_KWA ? json{{"fastPageRead", false}} : json::object();
        ChipInstallation rig(model, {{"type", "DS1996"}}, adapter);
        ASSERT_EQ(rig.open(), ZV_OK);
        rig.chip().load(0, test::transferPage(kPage, 64));
        ASSERT_EQ(chipTouch(*rig.state), ZV_OK);
        const double start = rig.state->runtime.clock().now();
        ASSERT_EQ(pageDownload(*rig.state), ZV_OK) << rig.log();
        EXPECT_TRUE(rig.state->nuv.NoFastPageRead) << int{model};
        // The clock counts days, so multiplying by 86400 gives seconds. 2.5 s is less than one
        // 3000 ms wait, so a refusal must be taken at once rather than waited out.
        EXPECT_LT((rig.state->runtime.clock().now() - start) * 86400.0, 2.5) << "no 3000 ms wait for a refusal";
        // A new session asks again.
        ASSERT_EQ(closeCommunication(*rig.state), ZV_OK);
        ASSERT_EQ(startCommunication(*rig.state), ZV_OK);
        // closeCommunication followed by startCommunication clears NoFastPageRead, so each session
        // tries the fast read again.
        EXPECT_FALSE(rig.state->nuv.NoFastPageRead);
    }
}

TEST(EventPageRead, PageFailingTheTestEndsTheDownloadAfterItsRetries) {
    ChipInstallation rig(ZV_MODEL_KWC, {{"type", "DS1996"}});
    ASSERT_EQ(rig.open(), ZV_OK);
    Bytes memory = readerStream(10);
    // Offset 40 in the data is chip address 72, inside page 2 (addresses 64 to 95). Three 0xFF
    // followed by 0x21 make a run of three, which the page test rejects.
    std::memcpy(memory.data() + 40, "\xFF\xFF\xFF\x21", 4);  // page 2
    rig.chip().load(0, test::transferPage(kPage, static_cast<uint16_t>(memory.size())));
    rig.chip().load(kPage, memory);
    ASSERT_EQ(chipTouch(*rig.state), ZV_OK);
    // Count is set to 77 so that any decoding after the failure would change it.
    const int32_t countBefore = rig.state->events.Count = 77;
    EXPECT_EQ(pageDownload(*rig.state), ZV_STATUS_PAGE_TEST_RUN);
    // Both the page test and the read that called it log the status.
    EXPECT_TRUE(rig.logged(ZV_STATUS_PAGE_TEST_RUN, "NUV.Chip_TestPage")) << rig.log();
    EXPECT_TRUE(rig.logged(ZV_STATUS_PAGE_TEST_RUN, "NUV_Chip_ReadTestPage")) << rig.log();
    EXPECT_EQ(rig.state->events.Count, countBefore) << "nothing decoded";
}

TEST(EventPageRead, PageTestOffReadsWhatThreeReadsAgreeOn) {
    ChipInstallation rig(ZV_MODEL_KWC, {{"type", "DS1996"}});
    ASSERT_EQ(rig.open(), ZV_OK);
    rig.chip().load(0, test::transferPage(kPage, 64));
    // Page 1 is wholly 0xFF: 32 erased bytes, more than the 20 the page test allows.
    rig.chip().load(32, Bytes(32, 0xFF));
    ASSERT_EQ(chipTouch(*rig.state), ZV_OK);
    std::array<uint8_t, 32> page{};
    rig.state->nuvSettings.TestPage = false;
    // With TestPage off, the all-0xFF page comes back as data. Turning it on makes the same read
    // fail as erased.
    EXPECT_EQ(eventPageRead(*rig.state, 1, 0, page), ZV_OK);
    rig.state->nuvSettings.TestPage = true;
    EXPECT_EQ(eventPageRead(*rig.state, 1, 0, page), ZV_STATUS_PAGE_TEST_ERASED);
}

}  // namespace
}  // namespace zorvik
