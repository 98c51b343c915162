#include "varn/adp/content/OperatorMemory.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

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

// The head of a block; objects follow it.
struct BlockHead {
    std::size_t live = 0;  // objects handed out and not released
    std::size_t used = 0;  // bytes handed out from the block's start
};
constexpr std::size_t kFirst = (sizeof(BlockHead) + kAlign - 1) / kAlign * kAlign;

struct OperatorMemoryState {
    std::mutex lock;
    BlockHead* current = nullptr;  // objects are cut from this block
};

OperatorMemoryState& State()
{
    static OperatorMemoryState* state = new OperatorMemoryState;  // never destroyed: objects may outlive statics
    return *state;
}

BlockHead* NewBlock()
{
    void* memory = std::aligned_alloc(kBlockSize, kBlockSize);
    if (memory == nullptr) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(memory, kBlockSize, MADV_HUGEPAGE);  // a hint; without huge pages nothing changes
#endif
    auto* block = new (memory) BlockHead;
    block->used = kFirst;
    return block;
}

BlockHead* BlockOf(void* p) noexcept
{
    return reinterpret_cast<BlockHead*>(reinterpret_cast<std::uintptr_t>(p) & ~(kBlockSize - 1));
}

}  // namespace

void* Allocate(std::size_t size)
{
    if (size == 0) size = 1;
    if (size > kMaxSmall) return ::operator new(size);
    const std::size_t step = (size + kAlign - 1) / kAlign * kAlign;
    OperatorMemoryState& state = State();
    const std::lock_guard<std::mutex> guard(state.lock);
    BlockHead* block = state.current;
    if (block == nullptr || kBlockSize - block->used < step) {
        BlockHead* fresh = NewBlock();
        // The block given up goes as soon as it holds nothing.
        if (block != nullptr && block->live == 0) std::free(block);
        state.current = block = fresh;
    }
    void* p = reinterpret_cast<char*>(block) + block->used;
    block->used += step;
    ++block->live;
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
    OperatorMemoryState& state = State();
    const std::lock_guard<std::mutex> guard(state.lock);
    BlockHead* block = BlockOf(p);
    if (--block->live != 0) return;
    if (block == state.current) {
        block->used = kFirst;  // empty again: cut from its start
        return;
    }
    std::free(block);
}

#endif

}  // namespace Corvane::Varn::ADP::Content::OperatorMemory
