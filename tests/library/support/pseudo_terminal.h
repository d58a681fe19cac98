// A pseudo-terminal pair stands in for a serial line in the tests of the real
// serial back end. A machine whose /dev/pts is not mounted (a bare chroot)
// has none: those tests are skipped there with the reason, except under CI,
// whose machines always have them and where a missing one is a failure.
#pragma once

#include <gtest/gtest.h>
#include <pty.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zorvik::test {

inline bool ciRun() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0' && std::strcmp(ci, "false") != 0;
}

inline std::string noPseudoTerminal(int error) {
    return std::string("this machine has no pseudo-terminals (is /dev/pts mounted?): ") + std::strerror(error);
}

}  // namespace zorvik::test

// Opens the pair into master and slave (name receives the slave's path when
// not null), or ends the test: skipped without pseudo-terminals, failed
// under CI.
#define OPEN_PSEUDO_TERMINAL_OR_SKIP(master, slave, name)                          \
    do {                                                                           \
        if (::openpty(&(master), &(slave), (name), nullptr, nullptr) != 0) {       \
            const std::string why = ::zorvik::test::noPseudoTerminal(errno);       \
            if (::zorvik::test::ciRun()) FAIL() << why;                            \
            GTEST_SKIP() << why;                                                   \
        }                                                                          \
    } while (false)
