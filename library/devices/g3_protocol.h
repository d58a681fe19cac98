// The G3 reader's command protocol, relayed by the USB adapter: 15-byte
// request frames in a 101-byte buffer, 16-byte answers with a 16-bit sum and
// the adapter's link flag, the reconnect handshake, and the EEPROM stream of
// 69-byte blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "foundation/retry.h"
#include "foundation/runtime.h"

namespace zorvik {

class MTKWU;

inline constexpr size_t kG3RequestBuffer = 101;
inline constexpr size_t kG3ArgumentCount = 11;
inline constexpr size_t kG3AnswerSize = 16;
inline constexpr size_t kG3BlockSize = 69;
inline constexpr size_t kG3PageSize = 64;
inline constexpr size_t kG3BankSize = 65536;
inline constexpr size_t kG3MostDataBytes = 8;
inline constexpr uint32_t kG3BudgetMs = 600;

using G3Request = std::array<uint8_t, kG3RequestBuffer>;
using G3Arguments = std::array<uint8_t, kG3ArgumentCount>;
using G3Answer = std::array<uint8_t, kG3AnswerSize>;

// The count check of the adapter's frames: for byte 0 = L, byte L becomes
// the two's complement of the 8-bit sum of bytes 2 to L - 1.
void countCheck(std::span<uint8_t> frame);
// Copies `pattern` into the frame from `at`, then applies the count check.
void fillCheck(std::span<uint8_t> frame, size_t at, std::span<const uint8_t> pattern);

// A request: 0Eh, 30h, the command, bytes 3 to 13, the checksum; the rest
// of the buffer zero.
G3Request g3Request(uint8_t command, const G3Arguments& args);

// Where the stream's progress stands in the caller's whole job: bytes done
// before this request and the job's total.
struct G3StreamProgress {
    uint32_t before = 0;
    uint32_t total = 0;
};

class G3Protocol {
public:
    G3Protocol(Runtime& runtime, MTKWU& link) : runtime_(runtime), link_(link) {}

    // One command within the 600 ms budget; write-type commands must be
    // echoed. Failures end with the label "KWU.G3_SWR".
    uint8_t exchange(const G3Request& request, G3Answer& answer, bool writeType);
    // The reader handshake: C0h must answer 1, D0h 3; else 189, which is
    // not logged: a touch asks whatever is attached, and only a reader that
    // was lost and does not come back is a failure (its caller logs it).
    uint8_t reconnect();

    uint8_t firmwareVersion(uint8_t& version);
    // The close command: written and its answer read, nothing checked.
    uint8_t closeSession();
    // Count (1 to 8) = data.size() bytes of the settings memory.
    uint8_t writeInternalEeprom(uint8_t address, std::span<const uint8_t> data);
    uint8_t readInternalEeprom(uint8_t address, std::span<uint8_t> data);
    // The clock: a value that is no valid date-time reads as 0.
    uint8_t setClock(double dateTime);
    uint8_t readClock(double& dateTime);
    // A delete whose answer fails counts as done when the event count then
    // reads empty (twice, after any late answer has come and gone);
    // otherwise the exchange's failure is returned.
    uint8_t deleteAllData();
    uint8_t eventCount(uint16_t& value, uint8_t& bank);
    // Up to eight bytes (four words, each high byte first) of bank 0.
    uint8_t writeEeprom(uint16_t address, std::span<const uint8_t> bytes);

    // Streams `pages` pages (0 = 256) of the bank from `start` into
    // destination[bank * 65536 + address]. `reached` is the address up to
    // which pages arrived, also when the read ends early; the stop flag ends
    // it with 255, and a page that fails five passes in a row with the last
    // pass's failure.
    uint8_t readEeprom(uint8_t bank, uint16_t start, uint8_t pages, std::span<uint8_t> destination,
                       const std::optional<G3StreamProgress>& progress, uint32_t& reached);

private:
    uint8_t log(uint8_t code, std::string_view label) { return runtime_.log().log(code, label); }
    uint8_t attempt(const G3Request& request, G3Answer& answer, bool writeType, bool& linkLost, RetryControl& control);
    uint8_t giveUpWithoutDevice(uint8_t status, RetryControl& control);
    // One handshake question's answer byte; 0 when none came.
    uint8_t handshakeAnswer(uint8_t question);
    // Whether the event count reads as an empty reader.
    bool readsEmpty();
    // The reconnect after a lost link, its failure logged.
    uint8_t lostReaderBack(RetryControl& control);
    uint8_t requestStream(uint8_t bank, uint32_t address, uint32_t pagesLeft, bool& linkLost);
    uint8_t readBlock(uint8_t bank, uint32_t address, std::span<uint8_t, kG3PageSize> page, bool& linkLost);

    Runtime& runtime_;
    MTKWU& link_;
};

}  // namespace zorvik
