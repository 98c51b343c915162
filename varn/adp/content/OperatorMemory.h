#pragma once
// Memory for content operators and the nodes of their lists: millions of
// small objects that are made together when a content is read and released
// together when it goes. They are cut in turn from blocks of 2 MiB (asked
// for as huge pages where the system has them), each thread from a block of
// its own, without a lock; a block goes back to the
// system when the last object in it is released. Memory of a released
// object is not handed out again before its whole block is free. Objects
// above kMaxSmall bytes, and everything in sanitizer builds, come from the
// global allocator. Safe from any thread.

#include <cstddef>
#include <new>

namespace Corvane::Varn::ADP::Content::OperatorMemory {

// Large enough for every operator class (TJ, with its two CTM caches, is the
// largest), so that none of them goes to the global allocator.
inline constexpr std::size_t kMaxSmall = 320;

// Memory for one object of size bytes, aligned for any object without
// over-alignment; std::bad_alloc when none can be had.
void* Allocate(std::size_t size);
// Releases what Allocate gave for the same size.
void Release(void* p, std::size_t size) noexcept;

// An allocator over Allocate for one object at a time (list nodes); longer
// runs go to the global allocator.
template <class T>
struct Allocator {
    using value_type = T;
    Allocator() noexcept = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n == 1) return static_cast<T*>(Allocate(sizeof(T)));
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n == 1)
            Release(p, sizeof(T));
        else
            ::operator delete(p);
    }
    template <class U>
    bool operator==(const Allocator<U>&) const noexcept
    {
        return true;
    }
};

}  // namespace Corvane::Varn::ADP::Content::OperatorMemory
