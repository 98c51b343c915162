#include "varn/adp/content/OperatorMemory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CONTENT_MEMORY_GLOBAL 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CONTENT_MEMORY_GLOBAL 1
#endif
#endif

namespace Corvane::Varn::ADP::Content::OperatorMemory {

#if defined(CONTENT_MEMORY_GLOBAL)

// Sanitizer builds keep every object apart, so that they see each one.
void* Allocate(std::size_t size) { return ::operator new(size); }
void Release(void* p, std::size_t) noexcept { ::operator delete(p); }

#else

namespace {

constexpr std::size_t kBlockSize = std::size_t(2) << 20;  // one huge page
constexpr std::size_t kAlign = alignof(std::max_align_t);

// The head of a block; objects follow it. A thread cuts objects from a
// block of its own, without a lock: live counts the objects handed out and
// not released, plus one while the block is a thread's current one, so
// that whoever brings it to zero frees the block.
struct BlockHead {
    std::atomic<std::size_t> live{1};
    std::size_t used = 0;  // bytes handed out from the block's start (its thread's only)
};
constexpr std::size_t kFirst = (sizeof(BlockHead) + kAlign - 1) / kAlign * kAlign;

// A thread's first block stays in small pages, touched as objects fill it:
// a huge page is cleared whole when first touched, which costs a small
// page's contents more than reading them. Blocks after it are hinted.
BlockHead* NewBlock(bool hugePages)
{
    void* memory = std::aligned_alloc(kBlockSize, kBlockSize);
    if (memory == nullptr) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (hugePages) madvise(memory, kBlockSize, MADV_HUGEPAGE);  // a hint; without huge pages nothing changes
#else
    (void)hugePages;
#endif
    auto* block = new (memory) BlockHead;
    block->used = kFirst;
    return block;
}

BlockHead* BlockOf(void* p) noexcept
{
    return reinterpret_cast<BlockHead*>(reinterpret_cast<std::uintptr_t>(p) & ~(kBlockSize - 1));
}

// One count of the block less; the last one frees it.
void Drop(BlockHead* block) noexcept
{
    if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block->~BlockHead();
        std::free(block);
    }
}

// The block this thread cuts objects from, given up when the thread ends
// (it goes as soon as it holds nothing).
struct CurrentBlock {
    BlockHead* block = nullptr;
    ~CurrentBlock()
    {
        if (block != nullptr) Drop(block);
        block = nullptr;  // an allocation after this starts a block afresh
    }
};
thread_local CurrentBlock current;

}  // namespace

void* Allocate(std::size_t size)
{
    if (size == 0) size = 1;
    if (size > kMaxSmall) return ::operator new(size);
    const std::size_t step = (size + kAlign - 1) / kAlign * kAlign;
    BlockHead* block = current.block;
    // Only this thread hands out from its block: a count of one (its own)
    // means every object cut from it was released, and it starts again.
    if (block != nullptr && block->live.load(std::memory_order_acquire) == 1) block->used = kFirst;
    if (block == nullptr || kBlockSize - block->used < step) {
        BlockHead* fresh = NewBlock(block != nullptr);
        // The block given up goes as soon as it holds nothing.
        if (block != nullptr) Drop(block);
        current.block = block = fresh;
    }
    void* p = reinterpret_cast<char*>(block) + block->used;
    block->used += step;
    block->live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void Release(void* p, std::size_t size) noexcept
{
    if (p == nullptr) return;
    if (size == 0) size = 1;
    if (size > kMaxSmall) {
        ::operator delete(p);
        return;
    }
    Drop(BlockOf(p));
}

#endif

}  // namespace Corvane::Varn::ADP::Content::OperatorMemory
