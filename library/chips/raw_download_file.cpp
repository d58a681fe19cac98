#include "chips/raw_download_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "chips/event_decoding.h"
#include "devices/g3_clock.h"
#include "foundation/busy_lock.h"
#include "foundation/library_state.h"
#include "foundation/precondition.h"

namespace zorvik {

namespace {

// The download buffer's head that a load clears before the file goes in.
constexpr size_t kClearedHead = 1025;
// What opens the file of a G3 reader: the format-07 block marker and the
// reader's hardware generation.
constexpr uint8_t kG3FileHead[] = {0xFB, 0x03};

[[noreturn]] void throwFileError(const char* what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes now, so that a failing close (the last write-back) is seen.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Reads up to `out.size()` bytes; the count read, or nullopt on an error
// (a folder, for instance, cannot be read).
std::optional<size_t> readUpTo(int fd, std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::read(fd, out.data() + done, out.size() - done);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        done += static_cast<size_t>(got);
    }
    return done;
}

bool writeAll(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

// A new file beside the target, removed again unless it was renamed into
// place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target) : fd_(-1) {
        const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
        const std::string stem = "." + target.filename().string() + ".part-" + std::to_string(::getpid()) + "-";
        // Another process may be saving beside us; O_EXCL never takes over a
        // file that exists.
        static unsigned serial = 0;
        for (int attempt = 0; attempt < 100 && !fd_.valid(); ++attempt) {
            path_ = folder / (stem + std::to_string(serial++));
            fd_.reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (!fd_.valid() && errno != EEXIST) break;
        }
        if (!fd_.valid()) throwFileError("cannot create a file beside", target, errno);
    }
    ~TemporaryFile() {
        if (!committed_) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_.get(); }

    // Flushes the bytes to the disk and renames the file over the target.
    void commit(const std::filesystem::path& target) {
        if (::fsync(fd_.get()) != 0 || !fd_.close()) throwFileError("cannot write", target, errno);
        std::filesystem::rename(path_, target);
        committed_ = true;
    }

private:
    std::filesystem::path path_;
    FileDescriptor fd_;
    bool committed_ = false;
};

// A file the library could have written whole: at most the largest
// download, or a G3 reader's head and at most a whole bank behind it, with
// every byte its block counts (a count of 65535 stands for a whole bank).
bool wholeRawFile(std::span<const uint8_t> file) {
    constexpr size_t kCountAt = 2 + 8;
    if (file.empty() || file[0] != kG3FileHead[0]) return file.size() <= kLargestRawDownload;
    if (file.size() < kReaderFileHead || file.size() > kLargestRawFile) return false;
    const size_t counted = file[kCountAt] | size_t{file[kCountAt + 1]} << 8;
    return counted <= file.size() - kReaderFileHead;
}

}  // namespace

void chipDecodeDownload(LibraryState& state, const uint8_t* bytes, int32_t count) {
    if (count < 0) return;
    require(bytes != nullptr, "Chip_Decode_Download: null buffer");
    // Larger counts would run past the download buffer.
    const size_t length = std::min(static_cast<size_t>(count), kLargestRawDownload);
    std::memmove(state.downloadData, bytes, length + 1);
    decodeStream(state, std::span<const uint8_t>(state.downloadData, length));
}

uint8_t chipLoadAndProcess(LibraryState& state, const std::filesystem::path& path) {
    constexpr const char* kLabel = "Chip_LoadAndProcess";
    RunScope run(state.nuv.lock());
    if (!run.held()) return run.status();
    MTlog& log = state.runtime.log();

    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return log.log(ZV_STATUS_FILE, kLabel);
    // One byte more than the largest file tells a file that is too long,
    // before the download buffer is touched.
    std::vector<uint8_t> content(kLargestRawFile + 1);
    const std::optional<size_t> length = readUpTo(file.get(), content);
    if (!length || !wholeRawFile(std::span<const uint8_t>(content.data(), *length)))
        return log.log(ZV_STATUS_FILE, kLabel);

    // The download buffer holds what fits of a G3 reader's file; the
    // decoder takes the whole file.
    std::fill_n(state.downloadData, kClearedHead, uint8_t{0});
    std::copy_n(content.begin(), std::min(*length, sizeof state.downloadData), state.downloadData);
    decodeStream(state, std::span<const uint8_t>(content.data(), *length));
    return ZV_OK;
}

std::array<uint8_t, kReaderBlockSize> readerFileBlock(uint8_t firmware, double clock, uint32_t downloadedBytes,
                                                      std::span<const uint8_t, kReaderBlockSize> settings) {
    constexpr size_t kFromSettings = 12;
    std::array<uint8_t, kReaderBlockSize> block{};
    block[0] = firmware;
    encodeG3Clock(clock, std::span<uint8_t, kG3ClockSize>(block.data() + 1, kG3ClockSize));
    // Two bytes hold the count: a whole 64 KiB bank counts as 65535.
    const uint32_t count = std::min<uint32_t>(downloadedBytes, 0xFFFF);
    block[8] = static_cast<uint8_t>(count & 0xFF);
    block[9] = static_cast<uint8_t>(count >> 8);
    std::copy(settings.begin() + kFromSettings, settings.end(), block.begin() + kFromSettings);
    return block;
}

void writeRawDownloadFile(const std::filesystem::path& path, std::span<const uint8_t> readerBlock,
                          std::span<const uint8_t> data) {
    require(readerBlock.empty() || readerBlock.size() == kReaderBlockSize,
            "writeRawDownloadFile: the reader block is 128 bytes");
    TemporaryFile file(path);
    const bool headWritten =
        readerBlock.empty() || (writeAll(file.fd(), kG3FileHead) && writeAll(file.fd(), readerBlock));
    const bool written = headWritten && writeAll(file.fd(), data);
    if (!written) throwFileError("cannot write", path, errno);
    file.commit(path);
}

}  // namespace zorvik
