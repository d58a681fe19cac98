#!/usr/bin/env bash
# Installs the build into a staging folder as `DESTDIR=… cmake --install`
# does, then uses it as its users do: a host program in C built with
# pkg-config and one built with find_package(zorvik) both download the
# simulated transfer chip through the installed library, and the installed
# qvdownload-cli downloads it into the user's XDG data folder, finds its
# shipped data beside its binary and writes nothing into its bin folder.
#
#   install_check.sh BUILD SOURCE WORK PREFIX LIBDIR SCENARIO DESKTOP(ON|OFF)
set -euo pipefail
build=$1 source=$2 work=$3 prefix=$4 libdir=$5 scenario=$6 desktop=$7

fail() { echo "install_check: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
stage=$work/stage
root=$stage$prefix
DESTDIR=$stage cmake --install "$build" >"$work/install.log" || fail "cmake --install failed: $(cat "$work/install.log")"

# What the library installs on its own.
for file in include/zorvik.h "$libdir/libzorvik.so" "$libdir/libzorvik.so.0" "$libdir/pkgconfig/zorvik.pc" \
    "$libdir/cmake/zorvik/zorvikConfig.cmake" "$libdir/cmake/zorvik/zorvikConfigVersion.cmake"; do
  [ -e "$root/$file" ] || fail "$file is not installed"
done
soname=$(objdump -p "$root/$libdir/libzorvik.so.0" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libzorvik.so.0 ] || fail "the library's SONAME is '$soname', not libzorvik.so.0"

# A host program built with pkg-config, run on the simulated installation.
host_run() {
  local program=$1 out
  out=$(LD_LIBRARY_PATH="$root/$libdir" ZORVIK_SIMULATOR="$scenario" "$program" --model 1 --port COM1) ||
    fail "$program failed: $out"
  grep -Eq '^[1-9][0-9]* events \(purpose 1\)$' <<<"$out" || fail "$program downloaded no events: $out"
}
export PKG_CONFIG_PATH=$root/$libdir/pkgconfig PKG_CONFIG_SYSROOT_DIR=$stage
# shellcheck disable=SC2046  # pkg-config's flags are separate words
cc -Wall -Werror "$source/examples/host.c" $(pkg-config --cflags --libs zorvik) -o "$work/host-pkg-config" ||
  fail "the host does not build with pkg-config"
host_run "$work/host-pkg-config"
unset PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR

# The same host built by a CMake project with find_package(zorvik).
cmake -S "$source/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$root" \
  -DHOST_SOURCE="$source/examples/host.c" >"$work/consumer.log" 2>&1 || fail "find_package(zorvik) failed: $(cat "$work/consumer.log")"
cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 || fail "the CMake host does not build: $(cat "$work/consumer.log")"
host_run "$work/consumer/host"

[ "$desktop" = ON ] || exit 0

for file in bin/qvdownload bin/qvdownload-cli share/applications/qvdownload.desktop \
    share/icons/hicolor/scalable/apps/qvdownload.svg share/man/man1/qvdownload.1 share/man/man1/qvdownload-cli.1 \
    share/qvdownload/Quorvan.translate.xls lib/udev/rules.d/70-qvdownload.rules \
    "lib/systemd/system/qvdownload-station@.service" "$libdir/qvdownload/qvdownload-smtp.so" \
    "$libdir/qvdownload/qvdownload-picture.so"; do
  [ -e "$root/$file" ] || fail "$file is not installed"
done
[ ! -e "$root/bin/portable" ] || fail "the installed program is marked portable"

# The installed CLI, in a writable bin folder (as a root job sees
# /usr/bin), run by a user with a home of their own.
home=$work/home
mkdir -p "$home"
before=$(ls -A "$root/bin")
err=$work/cli.err
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u ZORVIK_SIMULATOR -u LD_LIBRARY_PATH HOME="$home" LC_ALL=C.UTF-8 \
  "$root/bin/qvdownload-cli" --simulator "$scenario" --model 1 --port COM1 download >"$work/cli.out" 2>"$err" ||
  fail "the installed qvdownload-cli failed: $(cat "$err")"
[ "$(ls -A "$root/bin")" = "$before" ] || fail "qvdownload-cli wrote into its bin folder: $(ls -A "$root/bin")"
ls "$home/.local/share/qvdownload/"*.qvd >/dev/null 2>&1 || fail "no raw download in the user's data folder"
ls "$home/.local/share/qvdownload/"*.csv >/dev/null 2>&1 || fail "no CSV table in the user's data folder"
! grep -q "translation workbook" "$err" || fail "the installed workbook was not found: $(cat "$err")"

# And its picture module.
raw=$(ls "$home/.local/share/qvdownload/"*.qvd | head -n 1)
env -u ZORVIK_SIMULATOR -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$home" LC_ALL=C.UTF-8 \
  "$root/bin/qvdownload-cli" decode "$raw" --picture "$work/rounds.png" >/dev/null 2>"$err" ||
  fail "the installed qvdownload-cli drew no picture: $(cat "$err")"
[ "$(head -c 4 "$work/rounds.png" | tail -c 3)" = PNG ] || fail "the installed qvdownload-cli wrote no PNG"

# The installed CLI finds its mail module: the mail fails at the server
# (nothing listens on port 1), not at loading the module.
settings=$work/mail.ini
printf '[Adapter]\r\nPort=COM1\r\nTyp=1\r\n[DOWNLOADER_EMAIL]\r\nSendEmail=1\r\nRecipients=office@example.com\r\nSMTP=127.0.0.1\r\nPort=1\r\n' >"$settings"
if env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u ZORVIK_SIMULATOR -u LD_LIBRARY_PATH HOME="$home" LC_ALL=C.UTF-8 \
  "$root/bin/qvdownload-cli" --simulator "$scenario" --settings "$settings" download >"$work/mail.out" 2>"$err"; then
  fail "the installed qvdownload-cli says a mail to a closed port was sent"
fi
grep -q "Cannot connect to the SMTP server" "$err" || fail "the installed mail did not reach the server: $(cat "$err")"
! grep -q "module" "$err" || fail "the installed mail module was not loaded: $(cat "$err")"
echo "install_check: the staged installation works"
