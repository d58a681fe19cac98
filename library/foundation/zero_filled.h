// A large block of plain data that starts as all zero bytes without being
// written: the block is mapped straight from the system, whose fresh pages
// read as zero until first used. A state holding such a block as a member
// array would write every byte of it when created, and so touch megabytes a
// short run never uses. The mapping starts on a 2 MiB boundary and asks for
// huge pages: a download's first megabyte of events then costs one page
// fault, not hundreds.
#pragma once

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <new>
#include <type_traits>

namespace zorvik {

template <class T>
class ZeroFilled {
    static_assert(std::is_trivial_v<T>, "only plain data is valid as zero bytes");
    static constexpr size_t kHugePage = size_t{2} << 20;
    static constexpr size_t kLength = (sizeof(T) + kHugePage - 1) / kHugePage * kHugePage;

public:
#ifdef _WIN32
    // Where there is no mmap (the exports' cross-build), calloc gives the
    // same zero pages.
    ZeroFilled() : block_(static_cast<T*>(std::calloc(1, sizeof(T)))) {
        if (!block_) throw std::bad_alloc();
    }
    ~ZeroFilled() { std::free(block_); }
#else
    ZeroFilled() {
        void* mapped = ::mmap(nullptr, kLength + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        // The aligned part is kept; what lies before and after it is returned.
        const auto start = reinterpret_cast<uintptr_t>(mapped);
        const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
        if (aligned > start) ::munmap(mapped, aligned - start);
        if (const size_t after = start + kHugePage - aligned) ::munmap(reinterpret_cast<void*>(aligned + kLength), after);
        block_ = reinterpret_cast<T*>(aligned);
        // Only advice: without huge pages the block works the same.
        ::madvise(block_, kLength, MADV_HUGEPAGE);
    }
    ~ZeroFilled() { ::munmap(block_, kLength); }
#endif
    ZeroFilled(const ZeroFilled&) = delete;
    ZeroFilled& operator=(const ZeroFilled&) = delete;

    T& operator*() const { return *block_; }

private:
    T* block_ = nullptr;
};

}  // namespace zorvik
