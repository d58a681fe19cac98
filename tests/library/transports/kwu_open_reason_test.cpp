// Why the USB adapter could not be opened, as its log line tells it: the
// open tries several descriptions and serial numbers, and of their failures
// the one that says most is kept.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "foundation/runtime.h"
#include "platform/clock.h"
#include "transports/mt_kwu.h"

namespace zorvik {
namespace {

// A bridge driver that sees one device and fails every open: with the
// status and reason given for a name, with "not found" for the others.
class RefusingDriver final : public FtdiDriver {
public:
    struct Refusal {
        FtStatus status;
        std::string reason;
    };
    explicit RefusingDriver(std::map<std::string, Refusal> refusals) : refusals_(std::move(refusals)) {}

    FtStatus deviceCount(uint32_t& count) override {
        count = 1;
        return kFtOk;
    }
    FtStatus openEx(const std::string& name, FtOpenBy, FtHandle& handle) override {
        handle = 0;
        const auto refusal = refusals_.find(name);
        if (refusal == refusals_.end()) return fail(kFtDeviceNotFound, "openEx: no device named \"" + name + "\"");
        return fail(refusal->second.status, refusal->second.reason);
    }
    FtStatus setDivisor(FtHandle, uint16_t) override { return kFtInvalidHandle; }
    FtStatus setDataCharacteristics(FtHandle, uint8_t, uint8_t, uint8_t) override { return kFtInvalidHandle; }
    FtStatus setTimeouts(FtHandle, uint32_t, uint32_t) override { return kFtInvalidHandle; }
    FtStatus setRts(FtHandle) override { return kFtInvalidHandle; }
    FtStatus clrRts(FtHandle) override { return kFtInvalidHandle; }
    FtStatus setDtr(FtHandle) override { return kFtInvalidHandle; }
    FtStatus clrDtr(FtHandle) override { return kFtInvalidHandle; }
    FtStatus purge(FtHandle, uint32_t) override { return kFtInvalidHandle; }
    FtStatus write(FtHandle, const uint8_t*, uint32_t, uint32_t&) override { return kFtInvalidHandle; }
    FtStatus read(FtHandle, uint8_t*, uint32_t, uint32_t&) override { return kFtInvalidHandle; }
    FtStatus close(FtHandle) override { return kFtInvalidHandle; }
    std::string lastError() const override { return lastError_; }

private:
    FtStatus fail(FtStatus status, std::string reason) {
        lastError_ = std::move(reason);
        return status;
    }
    std::map<std::string, Refusal> refusals_;
    std::string lastError_;
};

TEST(KwuOpenReasonTest, ADeviceThatIsThereButCannotBeOpenedOutweighsNamesNobodyCarries) {
    const std::string claim =
        "ftdi_usb_open_dev: unable to claim usb device. Make sure the default FTDI driver is not in use";
    const struct {
        const char* what;
        std::map<std::string, RefusingDriver::Refusal> refusals;
        std::string logged;
    } cases[] = {
        // The adapter's description matches, its interface is held by
        // another driver; the serial numbers tried after it are not found.
        {"busy", {{"VARNO adapter KWD+", {kFtDeviceNotOpened, claim}}}, "FT_OpenEx (" + claim + "): 2 "},
        {"no device of these names", {}, "FT_OpenEx (openEx: no device named \"KWD00003\"): 2 "},
        // Found by its serial number only, and refused there.
        {"refused last",
         {{"KWD00003", {kFtDeviceNotOpened, "ftdi_usb_open_dev: inappropriate permissions on device!"}}},
         "FT_OpenEx (ftdi_usb_open_dev: inappropriate permissions on device!): 3 "},
    };
    for (const auto& c : cases) {
        VirtualClock clock;
        Runtime runtime(clock);
        RefusingDriver driver(c.refusals);
        MTDownloader downloader;
        rChip chip{};
        MTKWU kwu(runtime, driver, downloader, chip);
        // The status stays the last attempt's; the reason is the telling one.
        EXPECT_NE(kwu.open(), ZV_OK) << c.what;
        EXPECT_EQ(runtime.log().latest().rfind(c.logged, 0), 0u) << c.what << ": " << runtime.log().full();
        EXPECT_FALSE(kwu.hasDevice()) << c.what;
    }
}

}  // namespace
}  // namespace zorvik
