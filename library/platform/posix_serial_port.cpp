#include "platform/posix_serial_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>

namespace zorvik {
namespace {

// The rates termios can name; anything else (14400, 56000, ...) is refused
// rather than rounded to a neighbour without telling.
constexpr std::array<std::pair<uint32_t, speed_t>, 30> kBaudRates{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

constexpr std::array<tcflag_t, 4> kDataBits{CS5, CS6, CS7, CS8};  // for 5 to 8 bits

bool speedForBaud(uint32_t baud, speed_t& speed) {
    for (const auto& [rate, code] : kBaudRates) {
        if (rate == baud) {
            speed = code;
            return true;
        }
    }
    return false;
}

bool baudForSpeed(speed_t speed, uint32_t& baud) {
    for (const auto& [rate, code] : kBaudRates) {
        if (code == speed) {
            baud = rate;
            return true;
        }
    }
    return false;
}

bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase) {
    if (text.size() != lowerCase.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != lowerCase[i]) return false;
    }
    return true;
}

// A system call retried while a signal interrupts it.
template <typename Call>
auto retryOnSignal(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR) result = call();
    return result;
}

}  // namespace

std::string serialDevicePath(const std::string& name) {
    if (!name.empty() && name.front() == '/') return name;
    const std::string_view view(name);
    if (view.size() < 4 || !equalsIgnoringCase(view.substr(0, 3), "com")) return {};
    const std::string_view digits = view.substr(3);
    uint32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || number < 1) return {};
    return "/dev/ttyS" + std::to_string(number - 1);
}

bool lineSettingsToTermios(const SerialLineSettings& settings, termios& line) {
    speed_t speed = B0;
    if (!speedForBaud(settings.baud, speed) || settings.dataBits < 5 || settings.dataBits > 8 ||
        settings.parity > 2 || (settings.stopBits != 0 && settings.stopBits != 2)) {
        return false;
    }
    termios result = line;
    result.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    result.c_cflag |= kDataBits[settings.dataBits - 5];
    if (settings.parity != 0) result.c_cflag |= PARENB | (settings.parity == 1 ? PARODD : 0);
    if (settings.stopBits == 2) result.c_cflag |= CSTOPB;
    if (::cfsetispeed(&result, speed) != 0 || ::cfsetospeed(&result, speed) != 0) return false;
    line = result;
    return true;
}

bool lineSettingsFromTermios(const termios& line, SerialLineSettings& settings) {
    SerialLineSettings result;
    if (!baudForSpeed(::cfgetospeed(&line), result.baud)) return false;
    for (size_t i = 0; i < kDataBits.size(); ++i) {
        if ((line.c_cflag & CSIZE) == kDataBits[i]) result.dataBits = static_cast<uint8_t>(5 + i);
    }
    result.parity = (line.c_cflag & PARENB) == 0 ? 0 : (line.c_cflag & PARODD) != 0 ? 1 : 2;
    result.stopBits = (line.c_cflag & CSTOPB) != 0 ? 2 : 0;
    settings = result;
    return true;
}

PosixSerialPort::~PosixSerialPort() {
    if (isOpen()) close();
}

bool PosixSerialPort::fail(std::string_view what, int error) {
    lastError_ = std::string(what) + ": " + std::error_code(error, std::generic_category()).message();
    return false;
}

bool PosixSerialPort::requireOpen(const char* what) {
    return isOpen() || fail(what, EBADF);
}

bool PosixSerialPort::open(const std::string& name) {
    if (isOpen()) return fail("open: port already open", EBUSY);
    const std::string path = serialDevicePath(name);
    if (path.empty()) return fail("open: no device for port name \"" + name + "\"", ENOENT);

    const int fd =
        retryOnSignal([&] { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0) {
        const int error = errno;
        return fail("open " + path, error);
    }

    // Exclusive use: further opens of the line fail with EBUSY, except
    // root's, which TIOCEXCL lets through; the lock keeps out every program
    // that locks the line with flock, root's too. A path that is not a
    // terminal fails at TIOCEXCL or tcgetattr.
    termios line{};
    const char* step = nullptr;
    if (::ioctl(fd, TIOCEXCL) != 0) {
        step = ": TIOCEXCL";
    } else if (retryOnSignal([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
        step = ": in use by another program (flock)";
        if (errno == EWOULDBLOCK) errno = EBUSY;
    } else if (::tcgetattr(fd, &line) != 0) {
        step = ": tcgetattr";
    } else {
        // Bytes pass unchanged, the modem status does not gate reception,
        // and a read returns what is queued without waiting.
        ::cfmakeraw(&line);
        line.c_cflag |= CLOCAL | CREAD;
        line.c_cc[VMIN] = 0;
        line.c_cc[VTIME] = 0;
        if (::tcsetattr(fd, TCSANOW, &line) != 0) step = ": tcsetattr";
    }
    if (step != nullptr) {
        const int error = errno;
        ::close(fd);
        return fail("open " + path + step, error);
    }
    fd_ = fd;
    lastError_.clear();
    return true;
}

bool PosixSerialPort::getSettings(SerialLineSettings& settings) {
    if (!requireOpen("getSettings")) return false;
    termios line{};
    if (::tcgetattr(fd_, &line) != 0) return fail("getSettings: tcgetattr", errno);
    if (!lineSettingsFromTermios(line, settings)) {
        return fail("getSettings: line speed is not a standard rate", EINVAL);
    }
    return true;
}

bool PosixSerialPort::setSettings(const SerialLineSettings& settings) {
    if (!requireOpen("setSettings")) return false;
    termios line{};
    if (::tcgetattr(fd_, &line) != 0) return fail("setSettings: tcgetattr", errno);
    if (!lineSettingsToTermios(settings, line)) {
        const std::string values = std::to_string(settings.baud) + " baud, " + std::to_string(settings.dataBits) +
                                   " data bits, parity " + std::to_string(settings.parity) + ", stop bits " +
                                   std::to_string(settings.stopBits);
        return fail("setSettings: unsupported line settings (" + values + ")", EINVAL);
    }
    if (::tcsetattr(fd_, TCSANOW, &line) != 0) return fail("setSettings: tcsetattr", errno);
    return true;
}

bool PosixSerialPort::setModemLine(ModemLine line) {
    if (!requireOpen("setModemLine")) return false;
    const bool set = line == ModemLine::SetRts || line == ModemLine::SetDtr;
    const int bits = (line == ModemLine::SetRts || line == ModemLine::ClearRts) ? TIOCM_RTS : TIOCM_DTR;
    // A pseudo-terminal has no modem lines: these fail with ENOTTY (EINVAL
    // on kernels before 5.13), which is how a port that cannot power the
    // adapter shows.
    if (::ioctl(fd_, set ? TIOCMBIS : TIOCMBIC, &bits) != 0) {
        return fail(set ? "setModemLine: TIOCMBIS" : "setModemLine: TIOCMBIC", errno);
    }
    return true;
}

bool PosixSerialPort::clearError(SerialStatus& status) {
    if (!requireOpen("clearError")) return false;
    int inQueue = 0;
    int outQueue = 0;
    if (::ioctl(fd_, FIONREAD, &inQueue) != 0) return fail("clearError: FIONREAD", errno);
    if (::ioctl(fd_, TIOCOUTQ, &outQueue) != 0) return fail("clearError: TIOCOUTQ", errno);
    status.errors = 0;
    status.txImmediate = false;
    status.inQueue = static_cast<uint32_t>(inQueue);
    status.outQueue = static_cast<uint32_t>(outQueue);
    return true;
}

bool PosixSerialPort::purge(bool receive, bool transmit) {
    if (!requireOpen("purge")) return false;
    if (!receive && !transmit) return true;
    const int queues = receive && transmit ? TCIOFLUSH : receive ? TCIFLUSH : TCOFLUSH;
    if (::tcflush(fd_, queues) != 0) return fail("purge: tcflush", errno);
    return true;
}

bool PosixSerialPort::write(const uint8_t* data, uint32_t count, uint32_t& written) {
    written = 0;
    if (!requireOpen("write")) return false;
    if (count == 0) return true;
    const ssize_t n = retryOnSignal([&] { return ::write(fd_, data, count); });
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        return fail("write", errno);
    }
    written = static_cast<uint32_t>(n);
    return true;
}

bool PosixSerialPort::read(uint8_t* data, uint32_t count, uint32_t& got) {
    got = 0;
    if (!requireOpen("read")) return false;
    if (count == 0) return true;
    const ssize_t n = retryOnSignal([&] { return ::read(fd_, data, count); });
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        return fail("read", errno);
    }
    got = static_cast<uint32_t>(n);
    return true;
}

bool PosixSerialPort::modemStatus(uint32_t& lines) {
    if (!requireOpen("modemStatus")) return false;
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) != 0) return fail("modemStatus: TIOCMGET", errno);
    lines = ((bits & TIOCM_CTS) != 0 ? kModemCts : 0) | ((bits & TIOCM_DSR) != 0 ? kModemDsr : 0) |
            ((bits & TIOCM_RNG) != 0 ? kModemRing : 0) | ((bits & TIOCM_CAR) != 0 ? kModemCarrier : 0);
    return true;
}

bool PosixSerialPort::setBreak(bool on) {
    if (!requireOpen("setBreak")) return false;
    if (::ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) != 0) return fail(on ? "setBreak: TIOCSBRK" : "setBreak: TIOCCBRK", errno);
    return true;
}

bool PosixSerialPort::close() {
    if (!requireOpen("close")) return false;
    // Give up exclusive use first, in case another descriptor keeps the line open.
    ::ioctl(fd_, TIOCNXCL);
    const int fd = std::exchange(fd_, -1);
    // The descriptor is gone even when close reports an error, so it is
    // never closed twice.
    if (::close(fd) != 0) return fail("close", errno);
    return true;
}

}  // namespace zorvik
