// For readers that take a path: the input written to a file of this process,
// replaced for every input.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

namespace zorvik::fuzz {

class InputFile {
public:
    explicit InputFile(const std::string& name)
        : path_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {}
    ~InputFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The file holds these bytes, then `zeros` zero bytes.
    const std::filesystem::path& write(std::span<const uint8_t> bytes, size_t zeros = 0) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        static constexpr char kZeros[4096] = {};
        for (size_t left = zeros; left > 0;) {
            const size_t chunk = left < sizeof kZeros ? left : sizeof kZeros;
            out.write(kZeros, static_cast<std::streamsize>(chunk));
            left -= chunk;
        }
        out.close();
        if (!out) __builtin_trap();
        return path_;
    }

private:
    std::filesystem::path path_;
};

}  // namespace zorvik::fuzz
