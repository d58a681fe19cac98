// The G3 reader behind the USB adapter, driven through the bridge driver as
// a host drives it: relayed frames, the EEPROM stream, the clock on
// simulated time and link loss with its handshake.
#include "readers/g3_reader.h"

#include <gtest/gtest.h>

#include "adapters/kwu_adapter.h"
#include "simulator/adapters/adapter_test_support.h"

namespace kwsim {
namespace {

using testing::Bytes;
using testing::concat;
using zorvik::FtHandle;
using zorvik::kFtOk;

// A request frame: count byte 0Eh, 30h, the command and its eleven argument
// bytes, and the two's complement of their 8-bit sum.
Bytes g3Frame(uint8_t command, const Bytes& args) {
    // The count byte 0Eh equals the number of bytes after it: 30h, the command, eleven arguments
    // and the check byte, fifteen bytes in all.
    Bytes frame{0x0E, 0x30, command};
    frame.insert(frame.end(), args.begin(), args.end());
    // Pads the arguments to eleven bytes with 55h (or cuts longer ones), so callers pass only the
    // bytes that matter.
    frame.resize(14, 0x55);
    uint8_t sum = 0;
    // The sum covers the command and the arguments at indexes 2..13, not the count byte or 30h.
    for (size_t i = 2; i < 14; ++i) sum = static_cast<uint8_t>(sum + frame[i]);
    // Makes bytes 2..14 add to zero modulo 256; a sum of 00h gives 100h, which the cast turns back
    // to 00h. Example: command 01h, argument 00h and ten 55h bytes sum to 353h, low byte 53h, so
    // the check byte is ADh.
    frame.push_back(static_cast<uint8_t>(0x100 - sum));
    return frame;
}

// Bytes 0..12 of an answer with their 16-bit sum and a clear link flag.
Bytes summed(Bytes head) {
    // Pads with zeros (or truncates) to thirteen bytes, so an expectation lists only its leading
    // bytes.
    head.resize(13, 0x00);
    uint16_t sum = 0;
    // The 16-bit sum wraps on overflow and covers all thirteen bytes, padding included.
    for (uint8_t byte : head) sum = static_cast<uint16_t>(sum + byte);
    // Sixteen bytes in all, low sum byte first, which is why ask reads 16.
    return concat({head, {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8), 0x00}});
}

// Drops the count byte, 30h, the command and the first argument. The eleven bytes left (arguments
// two to eleven and the check byte) fill answer bytes 2..12, after the command and 00h.
Bytes echoOf(const Bytes& frame) { return Bytes(frame.begin() + 4, frame.end()); }

class G3ReaderTest : public ::testing::Test {
protected:
    // Firmware 7 is what the version command answers. Setting i holds 80h + i, so an untouched
    // setting 05h reads 85h, and eight settings read from 08h give 88h..8Fh.
    static G3ReaderConfig config() {
        G3ReaderConfig c;
        c.firmware = 7;
        for (size_t i = 0; i < c.settings.size(); ++i) c.settings[i] = static_cast<uint8_t>(0x80 + i);
        c.clock = 46367.5;  // 2026-12-11 12:00:00
        // One full bank and 100 bytes more, so the event count reaches into bank 1 and the erase
        // has a second bank to clear.
        c.events.resize(G3Reader::kBankSize + 100);
        // i * 7 alone repeats every 256 bytes; adding i >> 8 shifts the pattern in each 256-byte
        // span, so a block taken from the wrong page or bank does not match by repetition.
        for (size_t i = 0; i < c.events.size(); ++i) c.events[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
        return c;
    }

    // Opens the adapter by the description set above and configures the line and control lines,
    // the same way for every test, before any frame is sent.
    G3ReaderTest() {
        KwuConfig kwu;
        kwu.description = "KWD test";
        adapter = std::make_unique<KwuAdapter>(rig.time, rig.bus, kwu);
        // The reader is plugged into the adapter's firmware before the handle is opened, so the
        // frames written through the handle reach it.
        adapter->firmware().plugReader(reader);
        EXPECT_EQ(adapter->openEx("KWD test", zorvik::FtOpenBy::Description, handle), kFtOk);
        EXPECT_EQ(adapter->setDivisor(handle, KwuAdapter::kDivisor), kFtOk);
        EXPECT_EQ(adapter->setDataCharacteristics(handle, 8, 0, 0), kFtOk);
        EXPECT_EQ(adapter->setRts(handle), kFtOk);
        EXPECT_EQ(adapter->setDtr(handle), kFtOk);
        // One unit of simulated time passes before the timeouts are set. The clock test shows a
        // unit is a millisecond: 61 000 of them advance the reader clock by one minute and one
        // second.
        rig.clock.sleep(1);
        // With a 600 ms read timeout, a read that finds nothing returns kFtOk with fewer bytes.
        // That is how the tests see a stream that has ended.
        EXPECT_EQ(adapter->setTimeouts(handle, 600, 1400), kFtOk);
    }

    void send(const Bytes& frame) {
        uint32_t written = 0;
        // ASSERT in a void helper ends only this helper, not the test; the test goes on and then
        // fails at the next read.
        ASSERT_EQ(adapter->write(handle, frame.data(), static_cast<uint32_t>(frame.size()), written), kFtOk);
    }
    Bytes read(uint32_t count) {
        Bytes out(count);
        uint32_t got = 0;
        EXPECT_EQ(adapter->read(handle, out.data(), count, got), kFtOk);
        // Shrinks to the bytes actually received, so a timeout shows up as a short or empty result
        // rather than as trailing zeros.
        out.resize(got);
        return out;
    }
    Bytes ask(const Bytes& frame) {
        send(frame);
        return read(16);
    }
    // A block as it should come for the page at address of bank.
    Bytes block(uint16_t address, uint8_t bank) {
        // Takes the 64 page bytes straight from the reader's bank, so the expectation follows
        // whatever the reader holds at the time of the call.
        const auto page = reader.bank(bank).subspan(address, 64);
        // Page addresses are multiples of 64, so the bank number fits in the low bits of the low
        // address byte. Address FF80h of bank 1 gives FFh 81h, the same two bytes that the stream
        // request sends.
        Bytes out{static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address | bank)};
        out.insert(out.end(), page.begin(), page.end());
        uint16_t sum = 0;
        for (uint8_t byte : out) sum = static_cast<uint16_t>(sum + byte);
        // 69 bytes: two address bytes, 64 data bytes, the 16-bit sum over those first 66 bytes,
        // and a clear link flag, matching read(69).
        return concat({out, {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8), 0x00}});
    }

    // Declared before reader because members are initialised in declaration order, and reader is
    // built from rig.time.
    testing::Rig rig;
    G3Reader reader{rig.time, config()};
    // Created in the constructor body, once rig and reader both exist.
    std::unique_ptr<KwuAdapter> adapter;
    FtHandle handle = 0;
};

TEST_F(G3ReaderTest, CommandsAnswerAsTheirTableSays) {
    // The version answer carries firmware 7 from config().
    EXPECT_EQ(ask(g3Frame(0x01, {0x00})), summed({0x01, 0x07}));
    // Event count: 65 636 bytes used, so 65 637 = bank 1, value 0x0065.
    EXPECT_EQ(ask(g3Frame(0x41, {0x55, 0x55, 0x55, 0x00, 0x00, 0x00})), summed({0x41, 0x00, 0x00, 0x00, 0x65, 0x00, 0x01}));

    // The first argument is the byte count less one (02h, so three bytes), the third is the start
    // address 7Eh, and the data follows.
    const Bytes write = g3Frame(0x10, {0x02, 0x00, 0x7E, 0xA1, 0xA2, 0xA3});
    // A write that succeeds is answered with its command, 00h and the echoed arguments.
    EXPECT_EQ(ask(write), summed(concat({{0x10, 0x00}, echoOf(write)})));
    // Three bytes from 7Eh wrap round to 00h.
    EXPECT_EQ(reader.settings()[0x7E], 0xA1);
    EXPECT_EQ(reader.settings()[0x7F], 0xA2);
    EXPECT_EQ(reader.settings()[0x00], 0xA3);
    // Reads eight bytes (07h + 1) starting at setting 08h. The answer echoes the count and
    // address, then gives settings 08h..0Fh, still 88h..8Fh from config().
    EXPECT_EQ(ask(g3Frame(0x11, {0x07, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 0})),
              summed({0x11, 0x00, 0x07, 0x08, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F}));

    // Memory write into bank 0: a count less one of 03h gives four bytes, and the address 1240h is
    // sent high byte first.
    const Bytes memory = g3Frame(0x80, {0x03, 0x12, 0x40, 0xDE, 0xAD, 0xBE, 0xEF});
    EXPECT_EQ(ask(memory), summed(concat({{0x80, 0x00}, echoOf(memory)})));
    EXPECT_EQ(Bytes(reader.bank(0).begin() + 0x1240, reader.bank(0).begin() + 0x1244), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));

    const Bytes close = g3Frame(0x06, {0xC8, 0x43});
    EXPECT_EQ(ask(close), summed(concat({{0x06, 0x00}, echoOf(close)})));
    EXPECT_EQ(reader.sessionsClosed(), 1u);

    // First argument 01h confirms the erase; the refusal test shows that 02h is turned away.
    const Bytes erase = g3Frame(0x40, {0x01, 0x55, 0x55, 0x00, 0x00, 0x00});
    EXPECT_EQ(ask(erase), summed(concat({{0x40, 0x00}, echoOf(erase)})));
    EXPECT_EQ(reader.usedBytes(), 0u);
    // Erased bank bytes read FFh.
    EXPECT_EQ(reader.bank(1)[0], 0xFF);
    // After the erase, every field of the count answer is zero.
    EXPECT_EQ(ask(g3Frame(0x41, {0x55, 0x55, 0x55, 0x00, 0x00, 0x00})), summed({0x41}));
}

TEST_F(G3ReaderTest, RefusedFramesChangeNothing) {
    Bytes badSum = g3Frame(0x10, {0x00, 0x00, 0x05, 0x11});
    // Flips the lowest bit of the check byte, so only the sum is wrong.
    badSum[14] ^= 0x01;
    const Bytes cases[] = {
        badSum,
        g3Frame(0x10, {0x08, 0x00, 0x05, 0x11}),  // nine bytes
        g3Frame(0x40, {0x02, 0x55, 0x55, 0x00, 0x00, 0x00}),  // not confirmed
        g3Frame(0x33, {}),
    };
    for (const Bytes& frame : cases) {
        SCOPED_TRACE(::testing::PrintToString(frame));
        // Every refusal gets the same answer: FFh in byte 0, zeros after it, and the sum.
        EXPECT_EQ(ask(frame), summed({0xFF}));
    }
    // 85h is the value config() gave setting 05h, so neither refused write to it took effect.
    EXPECT_EQ(reader.settings()[0x05], 0x85);
    // The unconfirmed erase left the events in place: one bank and 100 bytes are still in use.
    EXPECT_EQ(reader.usedBytes(), G3Reader::kBankSize + 100);
}

TEST_F(G3ReaderTest, ClockRunsOnSimulatedTimeOnlyWithAValidDate) {
    const Bytes readClock = g3Frame(0x21, {0x00, 0x55, 0x55, 0, 0, 0, 0, 0, 0, 0, 0x55});
    // 2026-12-11 is a Friday (5).
    EXPECT_EQ(ask(readClock), summed({0x21, 0, 0, 0, 0x00, 0x00, 0x12, 0x11, 0x05, 0x12, 0x26}));
    // 61 000 ms moves the clock on by one minute and one second: seconds go from 00 to 01 and
    // minutes from 00 to 01.
    rig.clock.sleep(61'000);
    EXPECT_EQ(ask(readClock), summed({0x21, 0, 0, 0, 0x01, 0x01, 0x12, 0x11, 0x05, 0x12, 0x26}));

    // Arguments 4..10 set the clock in the same field order as the read answer uses, here 23:59:58
    // on day 31 of month 12.
    const Bytes set = g3Frame(0x20, {0x55, 0x55, 0x55, 0x58, 0x59, 0x23, 0x31, 0x04, 0x12, 0x26, 0x55});
    EXPECT_EQ(ask(set), summed(concat({{0x20, 0x00}, echoOf(set)})));
    rig.clock.sleep(3'000);
    // Three seconds later every field carries over: the time reads 00:00:01, day and month become
    // 1, the year goes up by one, and the weekday moves from 4 to 5.
    EXPECT_EQ(ask(readClock), summed({0x21, 0, 0, 0, 0x01, 0x00, 0x00, 0x01, 0x05, 0x01, 0x27}));

    // 31 February stands still.
    const Bytes february = g3Frame(0x20, {0x55, 0x55, 0x55, 0x00, 0x00, 0x08, 0x31, 0x02, 0x02, 0x26, 0x55});
    // The answer to an impossible date is not checked, only its effect on the clock.
    ask(february);
    rig.clock.sleep(5'000);
    // After 5 s the clock still shows exactly what it was given, seconds included, so it neither
    // ran nor corrected the date.
    EXPECT_EQ(ask(readClock), summed({0x21, 0, 0, 0, 0x00, 0x00, 0x08, 0x31, 0x02, 0x02, 0x26}));
}

TEST_F(G3ReaderTest, StreamSendsOneBlockPerReadFromTheBankAsked) {
    // The stream frame is the count byte 04h, 31h, the address high byte, the address low byte
    // ORed with the bank, and the page count.
    send({0x04, 0x31, 0xFF, 0x81, 0x02});  // FF80h of bank 1, two pages
    rig.clock.sleep(10);
    EXPECT_EQ(adapter->firmware().frameLog().responses().size(), 1u);  // the next waits for this one
    EXPECT_EQ(read(69), block(0xFF80, 1));
    EXPECT_EQ(read(69), block(0xFFC0, 1));
    // After the two pages asked for, the read times out with no bytes.
    EXPECT_EQ(read(69), Bytes{});

    // Page count 0 asks for 256 pages; a new frame ends the stream.
    send({0x04, 0x31, 0x40, 0x00, 0x00});
    // Only the first three of the 256 pages are read here.
    for (uint16_t page = 0; page < 3; ++page) EXPECT_EQ(read(69), block(static_cast<uint16_t>(0x4000 + page * 64), 0));
    rig.clock.sleep(10);
    // Clears the block sent during the 10 ms pause, so the version answer is the next thing read.
    ASSERT_EQ(adapter->purge(handle, zorvik::kFtPurgeRx | zorvik::kFtPurgeTx), kFtOk);  // the fourth block was on its way
    EXPECT_EQ(ask(g3Frame(0x01, {0x00})), summed({0x01, 0x07}));
    // The new frame ended the stream: no further block follows the answer.
    EXPECT_EQ(read(69), Bytes{});
}

TEST_F(G3ReaderTest, BadBlocksComeAsFaultsAsk) {
    // Rules count pairs, with block 0000h as pair 0. The two not-ready blocks take pairs 1 and 2,
    // block 0040h takes pair 3, the wrong sum pair 4 and the shifted address pair 5.
    adapter->firmware().faults().add(FaultRule::of(FaultKind::NotReady, 2).atPair(1));
    adapter->firmware().faults().add(FaultRule::of(FaultKind::WrongSum, 1).atPair(4));
    adapter->firmware().faults().add(FaultRule::of(FaultKind::WrongAddress, 0x40).atPair(5));
    send({0x04, 0x31, 0x00, 0x00, 0x05});
    EXPECT_EQ(read(69), block(0x0000, 0));
    // A not-ready block is 68 bytes of FFh with a clear link flag. It takes no page's place: the
    // next good block is 0040h.
    const Bytes notReady = concat({Bytes(68, 0xFF), {0x00}});
    EXPECT_EQ(read(69), notReady);
    EXPECT_EQ(read(69), notReady);
    EXPECT_EQ(read(69), block(0x0040, 0));
    Bytes wrongSum = block(0x0080, 0);
    // The fault's value 1 is added to the 16-bit sum, low byte first, carrying into the high byte
    // when the low byte wraps to 00h.
    wrongSum[66] = static_cast<uint8_t>(wrongSum[66] + 1);
    if (wrongSum[66] == 0) ++wrongSum[67];
    EXPECT_EQ(read(69), wrongSum);
    const Bytes shifted = read(69);
    ASSERT_EQ(shifted.size(), 69u);
    // The address goes up by the fault's 40h: 00C0h + 40h = 0100h, so the high byte is 01h and the
    // low byte, with bank 0, is 00h.
    EXPECT_EQ(shifted[0], 0x01);  // 00C0h + 40h
    EXPECT_EQ(shifted[1], 0x00);
    const Bytes expected = block(0x00C0, 0);
    // Compares only the 64 data bytes, which still come from 00C0h; the sum and the flag are not
    // checked here.
    EXPECT_EQ(Bytes(shifted.begin() + 2, shifted.begin() + 66), Bytes(expected.begin() + 2, expected.begin() + 66));
}

TEST_F(G3ReaderTest, LostLinkStaysLostUntilTheHandshake) {
    // The rule fires when reader command 10h is sent, not after a count of pairs.
    adapter->firmware().faults().add(FaultRule::of(FaultKind::LinkLoss).onReaderCommand(0x10));
    const Bytes version = g3Frame(0x01, {0x00});
    // While the link is lost, every answer is fifteen zero bytes and the link flag 01h.
    const Bytes linkOnly = concat({Bytes(15, 0x00), {0x01}});
    EXPECT_EQ(ask(version), summed({0x01, 0x07}));  // the rule waits for its command
    EXPECT_EQ(ask(g3Frame(0x10, {0x00, 0x00, 0x05, 0x11})), linkOnly);
    // The write sent as the link was lost never reached the settings: 05h still holds 85h.
    EXPECT_EQ(reader.settings()[0x05], 0x85);
    EXPECT_EQ(ask(version), linkOnly);
    send({0x04, 0x31, 0x00, 0x00, 0x01});
    // A stream request while the link is lost gets one 69-byte block of zeros with the flag set.
    EXPECT_EQ(read(69), concat({Bytes(68, 0x00), {0x01}}));

    // The handshake is two one-byte frames sent in this order, answered with 01h and then 03h.
    send({0x01, 0xC0});
    EXPECT_EQ(read(1), Bytes{0x01});
    send({0x01, 0xD0});
    EXPECT_EQ(read(1), Bytes{0x03});
    // Once both handshake steps are done, the version command is answered normally again.
    EXPECT_EQ(ask(version), summed({0x01, 0x07}));

    // Lost in the middle of a stream: that block carries the flag and ends it.
    adapter->firmware().faults().add(FaultRule::of(FaultKind::LinkLoss).atPair(1));
    send({0x04, 0x31, 0x00, 0x00, 0x03});
    EXPECT_EQ(read(69), block(0x0000, 0));
    EXPECT_EQ(read(69), concat({Bytes(68, 0x00), {0x01}}));
    EXPECT_EQ(read(69), Bytes{});
    // The reader still reports the link as lost after the stream has stopped.
    EXPECT_TRUE(reader.linkLost());
}

TEST_F(G3ReaderTest, WrongEchoIsCountedIntoTheSum) {
    // The fault's value 1 is added to the first echoed byte.
    adapter->firmware().faults().add(FaultRule::of(FaultKind::WrongEcho, 1));
    const Bytes write = g3Frame(0x10, {0x00, 0x00, 0x05, 0x11});
    Bytes echo = echoOf(write);
    ++echo[0];
    // summed() recomputes the sum over the altered echo. The answer's sum is therefore consistent,
    // and only comparing the echo with the frame shows the fault.
    EXPECT_EQ(ask(write), summed(concat({{0x10, 0x00}, echo})));
}

}  // namespace
}  // namespace kwsim
