#include <array>
#include <vector>

#include "foundation/bcd_time.h"
#include "foundation/retry.h"
#include "foundation/status.h"
#include "transports/mt_kwau.h"

namespace zorvik {

namespace {
constexpr uint8_t kZrbSend = 0x02;
constexpr uint8_t kZrbRelay = 0x20;
constexpr uint8_t kZrbClock = 0xC0;
}  // namespace

uint8_t MTKWAU_ZRB::sendOrder(int32_t order) {
    switch (order) {
        case 1: return setClock();
        case 2: return setRelay();
        case 3:
        case 4: return kOk;
        default: return log(ZV_STATUS_BAD_ORDER, "Send_Order");
    }
}

uint8_t MTKWAU_ZRB::setRelay() {
    const std::array<uint8_t, 4> frame{0x03, kZrbSend, kZrbRelay, chip().Relee};
    return talk(frame);
}

uint8_t MTKWAU_ZRB::setClock() {
    std::array<uint8_t, 8> frame{0x07, kZrbSend, kZrbClock};
    encodeBcdTime5(chip().DateTime, frame.data() + 3);
    return talk(frame);
}

uint8_t MTKWAU_ZRB::talk(std::span<const uint8_t> frame) {
    // Without a link there is nothing to repeat (and no time would pass).
    if (const uint8_t s = linkStatus()) return s;
    RetryRules rules;
    rules.budgetMs = kWriteBudgetMs;
    rules.label = "KWAU_ZRB";
    return retry(runtime(), rules, [&] { return talkAttempt(frame); });
}

uint8_t MTKWAU_ZRB::talkAttempt(std::span<const uint8_t> frame) {
    const std::array<uint8_t, 2> reset{0x01, 0x00};
    if (const uint8_t s = command(reset)) return log(s, "KWAU_ZRB.Reset");

    // Connect by identity bytes 3 to 6; the device answers with them.
    const ID8& id = chip().ZRB_ID;
    const std::array<uint8_t, 7> connect{0x06, 0x03, 0x01, id.bytes[3], id.bytes[4], id.bytes[5], id.bytes[6]};
    std::array<uint8_t, 6> answer{};
    if (const uint8_t s = exchange(connect, answer, answer.size())) return log(s, "KWAU_ZRB.ConnectDevice");
    if (!std::equal(answer.begin() + 2, answer.end(), id.bytes + 3))
        return log(ZV_STATUS_ZRB_NO_ANSWER, "KWAU_ZRB.ConnectDevice");

    if (const uint8_t s = command(frame)) return log(s, "KWAU.SWR");
    const std::array<uint8_t, 3> end{0x02, kZrbSend, 0xFF};
    if (const uint8_t s = command(end)) return log(s, "KWAU_ZRB.Ende");
    return kOk;
}

}  // namespace zorvik
