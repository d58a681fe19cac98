#include "platform/posix_serial_port.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "library/support/pseudo_terminal.h"

namespace zorvik {
namespace {

auto fields(const SerialLineSettings& s) {
    return std::tuple(s.baud, int{s.dataBits}, int{s.parity}, int{s.stopBits});
}

TEST(PosixSerialDevicePathTest, MapsPortNamesToDevices) {
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM3", "/dev/ttyS2"},
        {"com1", "/dev/ttyS0"},
        {"Com12", "/dev/ttyS11"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"COM0", ""},
        {"COM", ""},
        {"COM3x", ""},
        {"COM-1", ""},
        {"COM 3", ""},
        {"COM99999999999", ""},
        {"ttyS0", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(serialDevicePath(c.name), c.path) << c.name;
}

TEST(PosixSerialLineSettingsTest, MapToTermiosFlagsAndBack) {
    const struct {
        SerialLineSettings settings;
        tcflag_t flags;  // CSIZE, PARENB, PARODD and CSTOPB as expected
        speed_t speed;
    } cases[] = {
        {{57600, 8, 0, 0}, CS8, B57600},
        {{9600, 7, 2, 2}, CS7 | PARENB | CSTOPB, B9600},
        {{115200, 5, 1, 0}, CS5 | PARENB | PARODD, B115200},
        {{110, 6, 0, 2}, CS6 | CSTOPB, B110},
    };
    for (const auto& c : cases) {
        termios line{};
        ::cfmakeraw(&line);
        // Odd parity and mark/space left over from before must not survive.
        line.c_cflag |= PARODD | CMSPAR | CLOCAL;
        ASSERT_TRUE(lineSettingsToTermios(c.settings, line)) << c.settings.baud;
        EXPECT_EQ(line.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.flags) << c.settings.baud;
        EXPECT_NE(line.c_cflag & CLOCAL, 0u);
        EXPECT_EQ(::cfgetispeed(&line), c.speed);
        EXPECT_EQ(::cfgetospeed(&line), c.speed);
        SerialLineSettings back{0, 0, 9, 9};
        ASSERT_TRUE(lineSettingsFromTermios(line, back));
        EXPECT_EQ(fields(back), fields(c.settings));
    }
}

TEST(PosixSerialLineSettingsTest, RefusesWhatTermiosCannotExpressAndLeavesTheLine) {
    const SerialLineSettings refused[] = {
        {14400, 8, 0, 0},  // no termios name for this rate
        {0, 8, 0, 0},      {57600, 4, 0, 0}, {57600, 9, 0, 0},
        {57600, 8, 3, 0},  // mark parity
        {57600, 8, 0, 1},  // one and a half stop bits
    };
    for (const SerialLineSettings& settings : refused) {
        termios line{};
        ASSERT_TRUE(lineSettingsToTermios({9600, 8, 0, 0}, line));
        const termios before = line;
        EXPECT_FALSE(lineSettingsToTermios(settings, line)) << settings.baud;
        EXPECT_EQ(line.c_cflag, before.c_cflag) << settings.baud;
        EXPECT_EQ(::cfgetospeed(&line), B9600);
    }
    termios odd{};
    ::cfsetospeed(&odd, B0);
    SerialLineSettings settings;
    EXPECT_FALSE(lineSettingsFromTermios(odd, settings));
}

// The port opens the slave side of a pseudo-terminal by its path; the test
// plays the far end on the master side.
class PosixSerialPortTest : public testing::Test {
protected:
    void SetUp() override {
        OPEN_PSEUDO_TERMINAL_OR_SKIP(master_, slave_, nullptr);
        ASSERT_EQ(::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK), 0);
        std::array<char, 128> name{};
        ASSERT_EQ(::ttyname_r(slave_, name.data(), name.size()), 0);
        ASSERT_TRUE(port_.open(name.data())) << port_.lastError();
    }

    void TearDown() override {
        if (port_.isOpen()) port_.close();
        ::close(slave_);
        ::close(master_);
    }

    void writeMaster(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // The pty hands bytes across asynchronously: wait (with a generous bound)
    // until `count` arrived.
    std::vector<uint8_t> readMaster(size_t count) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 5000 && bytes.size() < count; ++i) {
            uint8_t byte = 0;
            if (::read(master_, &byte, 1) == 1) {
                bytes.push_back(byte);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return bytes;
    }

    uint32_t waitForInQueue(uint32_t count) {
        SerialStatus status;
        for (int i = 0; i < 5000; ++i) {
            EXPECT_TRUE(port_.clearError(status)) << port_.lastError();
            if (status.inQueue >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return status.inQueue;
    }

    int master_ = -1;
    int slave_ = -1;
    PosixSerialPort port_;
};

TEST_F(PosixSerialPortTest, LineSettingsReachTheLineAndBadOnesAreRefused) {
    // A pty keeps speed and stop bits but always reports 8 data bits without
    // parity, so those two are checked on termios directly (PosixSerialLineSettingsTest).
    const SerialLineSettings cases[] = {{57600, 8, 0, 0}, {9600, 8, 0, 2}, {500000, 8, 0, 0}};
    for (const SerialLineSettings& wanted : cases) {
        ASSERT_TRUE(port_.setSettings(wanted)) << port_.lastError();
        SerialLineSettings read{0, 0, 9, 9};
        ASSERT_TRUE(port_.getSettings(read)) << port_.lastError();
        EXPECT_EQ(fields(read), fields(wanted));
    }
    EXPECT_FALSE(port_.setSettings({14400, 8, 0, 0}));
    EXPECT_NE(port_.lastError().find("14400"), std::string::npos) << port_.lastError();
    SerialLineSettings read;
    ASSERT_TRUE(port_.getSettings(read));
    EXPECT_EQ(fields(read), fields(cases[2]));
}

TEST_F(PosixSerialPortTest, WrittenBytesReachTheFarEndUnchanged) {
    // Raw mode: no newline translation, no flow-control characters taken out.
    const std::vector<uint8_t> bytes{0x01, '\n', 0x11, 0x13, 0xFF, '\r'};
    uint32_t written = 99;
    ASSERT_TRUE(port_.write(bytes.data(), static_cast<uint32_t>(bytes.size()), written));
    EXPECT_EQ(written, bytes.size());
    EXPECT_EQ(readMaster(bytes.size()), bytes);
}

TEST_F(PosixSerialPortTest, ReadsTakeWhatIsQueuedAndNeverWait) {
    writeMaster({0x10, '\r', 0x03, 0x13, 0x7F});
    ASSERT_EQ(waitForInQueue(5), 5u);

    std::array<uint8_t, 8> buffer{};
    uint32_t got = 0;
    ASSERT_TRUE(port_.read(buffer.data(), 3, got));
    ASSERT_EQ(got, 3u);
    EXPECT_EQ(buffer[0], 0x10);
    EXPECT_EQ(buffer[1], '\r');
    EXPECT_EQ(buffer[2], 0x03);
    SerialStatus status;
    ASSERT_TRUE(port_.clearError(status));
    EXPECT_EQ(status.inQueue, 2u);
    EXPECT_EQ(status.errors, 0u);
    EXPECT_FALSE(status.txImmediate);

    ASSERT_TRUE(port_.read(buffer.data(), static_cast<uint32_t>(buffer.size()), got));
    ASSERT_EQ(got, 2u);
    EXPECT_EQ(buffer[0], 0x13);
    EXPECT_EQ(buffer[1], 0x7F);

    // Nothing queued: succeeds at once with nothing.
    got = 99;
    EXPECT_TRUE(port_.read(buffer.data(), static_cast<uint32_t>(buffer.size()), got));
    EXPECT_EQ(got, 0u);
}

TEST_F(PosixSerialPortTest, PurgeOfTheReceiveQueueDropsQueuedInput) {
    writeMaster({1, 2, 3, 4});
    ASSERT_EQ(waitForInQueue(4), 4u);
    ASSERT_TRUE(port_.purge(false, true)) << port_.lastError();
    SerialStatus status;
    ASSERT_TRUE(port_.clearError(status));
    EXPECT_EQ(status.inQueue, 4u);

    ASSERT_TRUE(port_.purge(true, false)) << port_.lastError();
    ASSERT_TRUE(port_.clearError(status));
    EXPECT_EQ(status.inQueue, 0u);
    std::array<uint8_t, 4> buffer{};
    uint32_t got = 99;
    EXPECT_TRUE(port_.read(buffer.data(), static_cast<uint32_t>(buffer.size()), got));
    EXPECT_EQ(got, 0u);
}

TEST_F(PosixSerialPortTest, AFullLineTakesNothingMoreWithoutFailing) {
    // Nobody reads the master side, so the pty's buffer fills up.
    const std::vector<uint8_t> chunk(4096, 0xA5);
    uint32_t written = 0;
    uint32_t total = 0;
    for (int i = 0; i < 4096; ++i) {
        ASSERT_TRUE(port_.write(chunk.data(), static_cast<uint32_t>(chunk.size()), written)) << port_.lastError();
        total += written;
        if (written == 0) break;
    }
    EXPECT_EQ(written, 0u);
    EXPECT_GT(total, 0u);
}

TEST_F(PosixSerialPortTest, ModemLinesFailOnAPseudoTerminal) {
    for (ModemLine line : {ModemLine::ClearRts, ModemLine::ClearDtr, ModemLine::SetRts, ModemLine::SetDtr}) {
        EXPECT_FALSE(port_.setModemLine(line));
        EXPECT_NE(port_.lastError().find("TIOCMB"), std::string::npos) << port_.lastError();
    }
    uint32_t lines = 0;
    EXPECT_FALSE(port_.modemStatus(lines));
    EXPECT_NE(port_.lastError().find("TIOCMGET"), std::string::npos) << port_.lastError();
}

TEST_F(PosixSerialPortTest, OpenTwiceFailsAndAClosedPortRefusesEverything) {
    EXPECT_FALSE(port_.open("/dev/null"));
    EXPECT_TRUE(port_.isOpen());
    writeMaster({0x42});
    ASSERT_EQ(waitForInQueue(1), 1u);

    ASSERT_TRUE(port_.close());
    EXPECT_FALSE(port_.isOpen());
    std::array<uint8_t, 1> byte{0x55};
    uint32_t count = 99;
    EXPECT_FALSE(port_.write(byte.data(), 1, count));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(port_.read(byte.data(), 1, count));
    EXPECT_EQ(count, 0u);
    SerialStatus status;
    EXPECT_FALSE(port_.clearError(status));
    EXPECT_FALSE(port_.purge(true, true));
    EXPECT_FALSE(port_.close());
}

TEST(PosixSerialPortOpenTest, RefusesNamesThatAreNoSerialLine) {
    for (const char* name : {"/dev/zorvik-no-such-tty", "ttyS0", "COM0", "/dev/null"}) {
        PosixSerialPort port;
        EXPECT_FALSE(port.open(name)) << name;
        EXPECT_FALSE(port.isOpen()) << name;
        EXPECT_FALSE(port.lastError().empty()) << name;
    }
}

// A failed open says why in the system's words, with the path, so that the
// user can tell a missing device from one that is no serial line.
TEST(PosixSerialPortOpenTest, AFailedOpenNamesThePathAndTheSystemsReason) {
    char folder[] = "/tmp/zorvik-port-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string missing = std::string(folder) + "/ttyS0";
    const struct {
        std::string name;
        std::string reason;
    } cases[] = {
        {missing, "open " + missing + ": No such file or directory"},
        {"/dev/null", "/dev/null"},  // no terminal: the ioctl's reason follows the path
        {"/dev/null", "Inappropriate ioctl for device"},
        {"COM0", "COM0"},
    };
    for (const auto& c : cases) {
        PosixSerialPort port;
        EXPECT_FALSE(port.open(c.name)) << c.name;
        EXPECT_NE(port.lastError().find(c.reason), std::string::npos) << port.lastError();
    }
    ::rmdir(folder);
}

// A line in use is refused as busy, also to root, whom TIOCEXCL lets
// through: the lock is taken with flock as well, which other programs that
// lock serial lines honour.
TEST(PosixSerialPortOpenTest, APortInUseIsRefusedAsBusyUntilItIsClosed) {
    int master = -1;
    int slave = -1;
    std::array<char, 128> name{};
    OPEN_PSEUDO_TERMINAL_OR_SKIP(master, slave, name.data());
    PosixSerialPort first;
    ASSERT_TRUE(first.open(name.data())) << first.lastError();
    PosixSerialPort second;
    EXPECT_FALSE(second.open(name.data()));
    EXPECT_NE(second.lastError().find("Device or resource busy"), std::string::npos) << second.lastError();
    EXPECT_NE(second.lastError().find(name.data()), std::string::npos) << second.lastError();
    ASSERT_TRUE(first.close());
    EXPECT_TRUE(second.open(name.data())) << second.lastError();
    ::close(slave);
    ::close(master);
}

}  // namespace
}  // namespace zorvik
