// A large block of plain data that starts as all zero bytes without being
// written: calloc takes blocks of this size straight from the system, whose
// fresh pages read as zero until first used. A state holding such a block
// as a member array would write every byte of it when created, and so touch
// megabytes a short run never uses.
#pragma once

#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace zorvik {

template <class T>
class ZeroFilled {
    static_assert(std::is_trivial_v<T>, "only plain data is valid as zero bytes");

public:
    ZeroFilled() : block_(static_cast<T*>(std::calloc(1, sizeof(T)))) {
        if (!block_) throw std::bad_alloc();
    }

    T& operator*() const { return *block_; }

private:
    struct Free {
        void operator()(T* block) const { std::free(block); }
    };
    std::unique_ptr<T, Free> block_;
};

}  // namespace zorvik
