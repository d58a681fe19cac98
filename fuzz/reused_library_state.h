// For fuzz targets that build a new simulated installation for every input.
// Each installation makes a library state of some 8 MB; mapping and zeroing
// fresh pages for it cost far more than the input's whole run, so the
// state's allocation takes one block kept for the life of the process.
// Every other allocation goes to the sanitizer's malloc and free.
//
// It replaces the global operator new and delete: include it in the one
// source file of a fuzz target, and nowhere else.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#include "foundation/library_state.h"

namespace zorvik::fuzz {

struct ReusedStateBlock {
    alignas(std::max_align_t) static inline unsigned char bytes[sizeof(LibraryState)];
    static inline bool inUse = false;
};

}  // namespace zorvik::fuzz

void* operator new(std::size_t size) {
    using Block = zorvik::fuzz::ReusedStateBlock;
    if (size == sizeof(zorvik::LibraryState) && !Block::inUse) {
        Block::inUse = true;
        return Block::bytes;
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    using Block = zorvik::fuzz::ReusedStateBlock;
    if (memory == Block::bytes) {
        Block::inUse = false;
        return;
    }
    std::free(memory);
}

// The other forms (aligned ones aside) follow the two above, so that every
// block is freed the way it was allocated.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory, std::size_t) noexcept { operator delete(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { operator delete(memory); }
void operator delete[](void* memory) noexcept { operator delete(memory); }
void operator delete[](void* memory, std::size_t) noexcept { operator delete(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { operator delete(memory); }
