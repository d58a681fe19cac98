// A serial line its user has no right to open, as a user outside the group
// of the serial ports meets it. The line is a pseudo-terminal. Run as root,
// whom no file mode stops, its slave belongs to root with mode 0600 and the
// opener is the unprivileged user kNobody; run as any other user, the slave
// gets mode 0000 and the opener is the test's own user.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zorvik::test {

inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNoGroup = 65534;

class UnopenablePort {
public:
    UnopenablePort() {
        std::array<char, 128> name{};
        if (::openpty(&master_, &slave_, name.data(), nullptr, nullptr) != 0) {
            why_ = std::string("no pseudo-terminal (is /dev/pts mounted?): ") + std::strerror(errno);
            return;
        }
        asRoot_ = ::geteuid() == 0;
        const bool arranged = asRoot_ ? ::chown(name.data(), 0, 0) == 0 && ::chmod(name.data(), 0600) == 0
                                      : ::chmod(name.data(), 0000) == 0;
        if (!arranged) {
            why_ = std::string("the pseudo-terminal's mode cannot be changed: ") + std::strerror(errno);
            return;
        }
        path_ = name.data();
    }
    ~UnopenablePort() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    UnopenablePort(const UnopenablePort&) = delete;
    UnopenablePort& operator=(const UnopenablePort&) = delete;

    // Empty when the line could not be arranged; why() says why.
    const std::string& path() const { return path_; }
    const std::string& why() const { return why_; }
    // Whether the opener has to be kNobody: the test runs as root.
    bool openerIsNobody() const { return asRoot_; }

private:
    int master_ = -1;
    int slave_ = -1;
    bool asRoot_ = false;
    std::string path_;
    std::string why_;
};

// While it lives, a process that runs as root acts as kNobody: only the
// effective ids change, so that root comes back when it ends. acting() is
// false when the change was refused.
class ActingAsNobody {
public:
    ActingAsNobody() : acting_(::setegid(kNoGroup) == 0 && ::seteuid(kNobody) == 0) {}
    ~ActingAsNobody() {
        if (::seteuid(0) != 0 || ::setegid(0) != 0) std::abort();
    }
    ActingAsNobody(const ActingAsNobody&) = delete;
    ActingAsNobody& operator=(const ActingAsNobody&) = delete;

    bool acting() const { return acting_; }

private:
    bool acting_;
};

}  // namespace zorvik::test
