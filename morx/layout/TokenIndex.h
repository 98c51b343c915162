#pragma once
// Look-up structures of the text-run builder, so that a glyph's look-back
// over the page costs about the tokens near it rather than the whole chain:
// an index of the page's text tokens in bands of whole points of their lower
// edge, each band sorted by left edge, and a grid of boxes (non-text tokens,
// filled areas) for point queries.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "morx/layout/TextToken.h"

namespace Corvane::Morx {

namespace IndexStorage {

// Fixed-size blocks handed out from chunks the pool keeps until it goes:
// a block given back is the next one handed out. The index places and
// unplaces a token's table and band entries one by one, and every page
// starts a new index; from the heap each would cost a call, and the
// entries would lie scattered.
class BlockPool {
public:
    BlockPool() = default;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    ~BlockPool();
    // The pool serves the first block size asked of it; others (none, for
    // a map's nodes) go to the heap.
    bool Serves(std::size_t size)
    {
        if (blockSize == 0) blockSize = Rounded(size);
        return Rounded(size) == blockSize;
    }
    void* Get()
    {
        if (freeBlock) {
            void* p = freeBlock;
            std::memcpy(&freeBlock, p, sizeof(void*));
            return p;
        }
        if (cursor == end) NewChunk();
        void* p = cursor;
        cursor += blockSize;
        return p;
    }
    void Put(void* p)
    {
        std::memcpy(p, &freeBlock, sizeof(void*));
        freeBlock = p;
    }
    // Every block is free again; the chunks stay for the next ones.
    void Reset()
    {
        freeBlock = nullptr;
        cursor = end = nullptr;
        nextChunk = 0;
    }

private:
    static constexpr std::size_t kAlign = alignof(std::max_align_t);
    static std::size_t Rounded(std::size_t size)
    {
        return (std::max(size, sizeof(void*)) + kAlign - 1) / kAlign * kAlign;
    }
    void NewChunk();
    std::size_t blockSize{0};
    // The chunks with their sizes in blocks, the next one to take after a
    // reset first.
    std::vector<std::pair<char*, std::size_t>> chunks;
    std::size_t nextChunk{0};
    void* freeBlock{nullptr};
    char* cursor{nullptr};
    char* end{nullptr};
};

// The allocator of a node-based container whose nodes come from a pool
// (its other allocations, such as a hash table's buckets, from the heap).
template <class T>
class PoolAllocator {
public:
    using value_type = T;
    explicit PoolAllocator(BlockPool* p) noexcept : pool(p) {}
    template <class U>
    PoolAllocator(const PoolAllocator<U>& other) noexcept : pool(other.pool)
    {
    }
    T* allocate(std::size_t n)
    {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        if (n == 1 && pool->Serves(sizeof(T))) return static_cast<T*>(pool->Get());
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n == 1 && pool->Serves(sizeof(T))) pool->Put(p);
        else std::allocator<T>().deallocate(p, n);
    }
    bool operator==(const PoolAllocator& other) const noexcept { return pool == other.pool; }
    BlockPool* pool;
};

// Pointers to values by pointer keys, in one open-addressed array (linear
// probing, at most half full), whose removals shift the following keys of
// their run back instead of leaving marks behind.
template <class Key, class Value>
class PointerTable {
public:
    std::size_t Size() const { return count; }
    Value* Find(const Key* key) const
    {
        if (count == 0) return nullptr;
        for (std::size_t i = Home(key);; i = (i + 1) & mask) {
            if (cells[i].key == key) return cells[i].value;
            if (!cells[i].key) return nullptr;
        }
    }
    // The key is not in the table.
    void Add(const Key* key, Value* value)
    {
        if ((count + 1) * 2 > cells.size()) Grow();
        std::size_t i = Home(key);
        while (cells[i].key) i = (i + 1) & mask;
        cells[i] = {key, value};
        ++count;
    }
    void Erase(const Key* key)
    {
        if (count == 0) return;
        std::size_t i = Home(key);
        while (cells[i].key != key) {
            if (!cells[i].key) return;
            i = (i + 1) & mask;
        }
        // Each key after the hole that may not lie before its home moves
        // into it, until the run ends.
        for (std::size_t j = (i + 1) & mask; cells[j].key; j = (j + 1) & mask) {
            const std::size_t home = Home(cells[j].key);
            const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (stays) continue;
            cells[i] = cells[j];
            i = j;
        }
        cells[i] = {};
        --count;
    }
    void Clear()
    {
        if (count == 0) return;
        std::fill(cells.begin(), cells.end(), Cell{});
        count = 0;
    }

private:
    struct Cell {
        const Key* key{nullptr};
        Value* value{nullptr};
    };
    std::size_t Home(const Key* key) const
    {
        // The keys are addresses of blocks on common boundaries: the
        // multiplication spreads their high bits into the places used.
        return std::size_t((std::uint64_t(reinterpret_cast<std::uintptr_t>(key)) * 0x9E3779B97F4A7C15ull) >>
                           shift);
    }
    void Grow()
    {
        std::vector<Cell> old(std::max<std::size_t>(64, cells.size() * 2));
        old.swap(cells);
        mask = cells.size() - 1;
        shift = unsigned(64 - std::countr_zero(cells.size()));
        count = 0;
        for (const Cell& c : old)
            if (c.key) Add(c.key, c.value);
    }
    std::vector<Cell> cells;
    std::size_t mask{0};
    unsigned shift{63};
    std::size_t count{0};
};

template <class K, class V, class Less = std::less<K>>
using PoolMap = std::map<K, V, Less, PoolAllocator<std::pair<const K, V>>>;

// A vector of trivially copyable entries holding its first N in place: most
// bands hold a token or a few, and their short lists cost no allocation.
// Once past N it takes `spill` places at once.
template <class T, std::size_t N, std::size_t spill>
class InlineVector {
    static_assert(std::is_trivially_copyable_v<T> && spill > N);

public:
    InlineVector() noexcept {}
    InlineVector(const InlineVector&) = delete;
    InlineVector& operator=(const InlineVector&) = delete;
    ~InlineVector()
    {
        if (data_ != Local()) std::allocator<T>().deallocate(data_, capacity);
    }
    T* begin() { return data_; }
    T* end() { return data_ + count; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + count; }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    T& operator[](std::size_t k) { return data_[k]; }
    const T& operator[](std::size_t k) const { return data_[k]; }
    T& back() { return data_[count - 1]; }
    void pop_back() { --count; }
    void clear() { count = 0; }
    void push_back(const T& value)
    {
        if (count == capacity) [[unlikely]]
            Grow();
        data_[count++] = value;
    }

private:
    T* Local() { return reinterpret_cast<T*>(local); }
    void Grow()
    {
        const std::size_t wanted = std::max(spill, capacity * 2);
        T* moved = std::allocator<T>().allocate(wanted);
        std::memcpy(static_cast<void*>(moved), data_, count * sizeof(T));
        if (data_ != Local()) std::allocator<T>().deallocate(data_, capacity);
        data_ = moved;
        capacity = wanted;
    }
    T* data_{Local()};
    std::size_t count{0};
    std::size_t capacity{N};
    alignas(T) unsigned char local[N * sizeof(T)];
};

}  // namespace IndexStorage

class TextTokenIndex {
public:
    TextTokenIndex() = default;
    // It keeps a place in its own bands.
    TextTokenIndex(const TextTokenIndex&) = delete;
    TextTokenIndex& operator=(const TextTokenIndex&) = delete;
    void Clear();
    bool Contains(const Token* token) { return Find(token) != nullptr; }
    std::size_t Size() const { return slotTable.Size(); }

    // Adds a token as the newest one of the look-back order.
    void Append(Token* token);
    // Adds a token right after the anchor in the look-back order (as newer
    // than the anchor, older than anything newer than it); at the end when
    // the anchor is not indexed.
    void InsertAfter(Token* token, const Token* anchor);
    // Takes the token's current edges; nothing when it is not indexed.
    void Update(Token* token);
    // Update of a text token whose arrays the caller has checked in the
    // same step (TextToken::XPosesInStep).
    void UpdateInStep(TextToken& token);
    // UpdateInStep for the token being built while it grows along its line
    // (the builder's streak), taken in later: most such updates only move
    // its right edges and last character position, and what they add to
    // the reaches is the least and greatest of those values, kept here
    // until anything else reads or changes the index. Every other entry
    // point takes the pending growth in first, and it never moves the
    // height, the sizes or the revisions: no answer differs from that of
    // the update made at once. An update it cannot defer so (the start,
    // lower edge, height, rotation, left edge or first position moved, a
    // NaN right edge, the slot not the hot one) is made at once.
    [[gnu::always_inline]] void GrowInStreak(TextToken& token)
    {
        // Inline: the streak's letters come here one by one.
        if (&token == pendingToken && KeepsPendingPlace(token)) [[likely]] {
            TakePendingGrowth(token);
            return;
        }
        GrowInStreakAnew(token);
    }
    // An update in the same place folds in the edges that moved alone (on),
    // or all of them (off; for checks).
    bool foldMovedEdgesOnly{true};
    void Remove(const Token* token);
    // Takes in the growth GrowInStreak put off (done by every entry point
    // that reads or changes the entries, the reaches or the slots).
    void Flush()
    {
        if (pendingSlot) [[unlikely]]
            FlushPending();
    }

    // Every indexed token whose lower edge may lie in [y1Low, y1High] and
    // whose horizontal extent may reach [xLow, xHigh] (with startsOnly, whose
    // left edge may lie in it), newest first. The answer is a superset: the
    // caller tests its own conditions on each. Without startsOnly it holds
    // only tokens whose left edge and right edges, as last placed or
    // updated, come within a point (and a little more far off) of the
    // window on both sides.
    void Query(double y1Low, double y1High, double xLow, double xHigh, bool startsOnly, std::vector<Token*>& out);
    // Whether every token a Query over [y1Low, y1High] could answer with is
    // `token` itself: no other indexed token has its lower edge in the bands
    // such a query reads. Cheaper than the query for the usual character,
    // whose line holds only the token being built.
    bool OnlyTokenInBands(double y1Low, double y1High, const Token* token)
    {
        Flush();
        // The bounds of a kept answer again (the builder asks with the same
        // ones for every character of a line), answered here.
        for (const OnlyAnswer& a : onlyAnswers)
            if (a.revision == entriesRevision && a.token == token && a.low == y1Low && a.high == y1High) return a.answer;
        return OnlyTokenInBandsKept(y1Low, y1High, token);
    }
    // Every indexed token of one of the rotations whose characters may be
    // drawn within `tolerance` of (x, y) along the direction of `angle`
    // degrees (counter-clockwise, y down): the token's start point lies on
    // the line through (x, y) in its own direction, no farther than the
    // token's reach. Newest first; a superset, as above.
    void QueryAlong(const std::vector<int>& rotations, double angle, double x, double y, double tolerance,
                    std::vector<Token*>& out);
    // The largest height (y1 - y2) any indexed token had (a pending growth
    // never moves it: GrowInStreak defers none that changes the height).
    double MaxHeight() const { return maxHeight; }
    // Changes whenever a token is placed or unplaced: the answers of
    // OnlyTokenInBands hold while it stays the same.
    std::uint64_t EntriesRevision() const { return entriesRevision; }
    // Entries looked at by the queries so far.
    std::uint64_t Steps() const { return steps; }

private:
    // One band's entries in (key, order) order, as flat arrays: a sorted
    // part, where removed entries stay as holes until they outnumber the
    // rest, and a short unsorted tail of the latest additions, merged in
    // when it fills up. A scan reads the sorted part from a binary search
    // and the tail in full.
    // Additions a band holds unsorted before they are merged into its
    // sorted part, and how many of them it keeps in place.
    static constexpr std::size_t kTailEntries = 32;
    static constexpr std::size_t kLocalTail = 4;
    template <class Key>
    class EntryList {
    public:
        struct Entry {
            Key key;
            std::uint64_t order;
            Token* token;
        };
        void Insert(Key key, std::uint64_t order, Token* token);
        void Erase(Key key, std::uint64_t order);
        bool Empty() const { return live == 0; }
        std::size_t Live() const { return live; }
        // Calls f(entry) for every entry with (key, order) >= (from, 0)
        // and key <= to, the sorted part first.
        template <class F>
        void Scan(Key from, double to, F&& f) const;

    private:
        static bool Before(const Entry& e, Key key, std::uint64_t order)
        {
            return e.key < key || (!(key < e.key) && e.order < order);
        }
        void Merge();
        std::vector<Entry> sorted;
        IndexStorage::InlineVector<Entry, kLocalTail, kTailEntries> tail;
        std::size_t live{0};
        std::size_t holes{0};
    };
    struct Slot;
    // A text band's entries, laid out as EntryList's, each with the least
    // and greatest of its token's edges as last placed or updated (the
    // start and the three right edges, as keys) and its token's slot,
    // which keeps the entry's place; and for every kBlock entries of the
    // sorted part bounds of those edges: a scan for the tokens reaching a
    // window passes over the blocks whose bounds keep clear of it.
    class BandEntries {
    public:
        struct Entry {
            float key;
            float low, high;
            std::uint64_t order;
            Token* token;
            Slot* slot;
        };
        // A place in the tail, not in the sorted part.
        static constexpr std::uint32_t kTailBit = std::uint32_t(1) << 31;
        static constexpr std::size_t kBlock = 16;
        void Insert(const Entry& entry);
        void Erase(float key, std::uint64_t order);
        bool Empty() const { return live == 0; }
        std::size_t Live() const { return live; }
        // The edges of the slot's entry are now [low, high].
        void SetEdges(Slot& slot, float low, float high);
        // Calls f(entry) for every entry with (key, order) >= (from, 0)
        // and key <= to, the sorted part first.
        template <class F>
        void Scan(float from, double to, F&& f) const;
        // Scan for the entries, besides, whose edges reach [low, high]:
        // the greatest is at least low, the least at most high.
        // The entry of `skip` is passed over.
        template <class F>
        void ScanReaching(float from, double to, float low, double high, const Slot* skip, F&& f);

    private:
        struct Bounds {
            float low, high;
        };
        static bool Before(const Entry& e, float key, std::uint64_t order)
        {
            return e.key < key || (!(key < e.key) && e.order < order);
        }
        void Merge();
        void Compact();
        // The bounds after the sorted part changed, which leaves the places
        // kept in the slots behind.
        void Rebuild();
        // The slot's place found again.
        void Locate(Slot& slot);
        std::vector<Entry> sorted;
        IndexStorage::InlineVector<Entry, kLocalTail, kTailEntries> tail;
        // Each bound covers the edges its block's entries had since it was
        // set: set when the sorted part is built and when a scan has read
        // the whole block, widened by each change of an entry's edges.
        std::vector<Bounds> blocks;
        std::size_t live{0};
        std::size_t holes{0};
        // Live entries of the sorted part with an edge left of their start:
        // without them a scan ends at the window's right end.
        std::size_t leftReaching{0};
        // Counts the changes of the sorted part: a place kept in a slot
        // holds while it stays the same.
        std::uint32_t generation{0};
    };
    struct DirectedBand {
        EntryList<double> entries;
        // How far any entry's characters reached from its start.
        double reach{0};
    };
    struct Band {
        BandEntries entries;
        // How far right of its left edge, and how far left of it, any
        // entry's edges reached.
        float reachRight{0};
        float reachLeft{0};
    };
    struct Slot {
        int band{0};
        float x1{0};
        std::uint64_t order{0};
        // The token's place in the frame of its own direction.
        int rotation{0};
        int across{0};
        double along{0};
        // The token's bands and the widest reach of its rotation, while it
        // is placed (map nodes stay where they are, in their pools).
        Band* inBand{nullptr};
        DirectedBand* inDirected{nullptr};
        double* widest{nullptr};
        // The token's edges when it was last placed or updated: an update
        // that finds them unchanged has nothing to do.
        struct Edges {
            float x1, y1, y2, x2, rightEdge, finalRightEdge, firstX, lastX;
            int rotation;
            bool operator==(const Edges&) const = default;
        };
        Edges edges{};
        // The token, and the slots before and after in the look-back order.
        Token* token{nullptr};
        Slot* older{nullptr};
        Slot* newer{nullptr};
        // The place of the token's entry in its band, as of the band's
        // generation posGeneration.
        std::uint32_t pos{0};
        std::uint32_t posGeneration{0};
        // The least and greatest of the edges as keys: the start and the
        // three right edges.
        void Extent(float& least, float& greatest) const;
    };

    static Slot::Edges EdgesOf(const Token& token);
    // Update past the look-up and the reading of the first and last
    // character positions.
    void UpdateSlot(Slot& slot, Token* token, float firstX, float lastX);
    // Places the token with the order, right after `older` in the
    // look-back order (first with null).
    void Place(Token* token, std::uint64_t order, Slot* older);
    // Update past its test of the edges, which it has copied into the
    // slot: in the same place the reaches and the height grown, ...
    void Grow(Slot& slot, Token& token);
    // Grow for the edges that differ from the slot's, which it takes.
    void GrowMoved(Slot& slot, Token& token, float firstX, float lastX);
    // ... else the place found again and the token moved when it differs.
    void Relocate(Token* token, Slot& slot);
    void Unplace(const Token* token, const Slot& slot);
    void Renumber();
    // The token's slot, or null; the last one looked up is kept (and
    // answered here, without the look-up).
    Slot* Find(const Token* token)
    {
        if (token == foundToken && foundToken) return foundSlot;
        return FindInTable(token);
    }
    Slot* FindInTable(const Token* token);
    void Forget(const Token* token);
    // Every slot forgotten.
    void ForgetAll();
    // The entries gathered by a query, newest first, into out.
    void Answer(std::vector<Token*>& out);
    // The bands a query over [y1Low, y1High] reads (both finite or NaN-free).
    const std::vector<Band*>& BandsOf(double y1Low, double y1High);
    // OnlyTokenInBands past the kept answers of the same bounds.
    bool OnlyTokenInBandsKept(double y1Low, double y1High, const Token* token);
    // OnlyTokenInBands without its kept answers.
    bool OnlyTokenInBandsOf(double y1Low, double y1High, const Token* token);

    // Where the slots and the nodes of the maps below come from, one pool
    // each (declared first: the maps give their nodes back as they go).
    IndexStorage::BlockPool slotPool, bandPool, directedPool, reachPool;
    IndexStorage::PointerTable<Token, Slot> slotTable;
    // The ends of the look-back order, which runs through the slots.
    Slot* oldestSlot{nullptr};
    Slot* newestSlot{nullptr};
    using BandMap = IndexStorage::PoolMap<int, Band>;
    BandMap bands{BandMap::allocator_type(&bandPool)};
    // Counts the bands' insertions and removals; the first band of the last
    // query is kept while it stays the same.
    std::uint64_t bandsRevision{0};
    // The bands of the last two band ranges queried, while the bands stay
    // the same: the builder asks two kinds of question per character.
    struct BandRange {
        std::uint64_t revision{~std::uint64_t(0)};
        int first{0}, last{0};
        std::vector<Band*> bands;
    };
    BandRange queryRanges[2];
    int nextQueryRange{0};
    // Counts every placing and unplacing of a token (the only changes of a
    // band's entries and of a slot's band): the answers of OnlyTokenInBands
    // for the last two band ranges hold while it stays the same.
    std::uint64_t entriesRevision{0};
    struct OnlyAnswer {
        std::uint64_t revision{~std::uint64_t(0)};
        int first{0}, last{0};
        double low{0}, high{0};
        const Token* token{nullptr};
        bool answer{false};
    };
    OnlyAnswer onlyAnswers[2];
    int nextOnlyAnswer{0};
    using DirectedMap = IndexStorage::PoolMap<std::pair<int, int>, DirectedBand>;
    DirectedMap directedBands{DirectedMap::allocator_type(&directedPool)};
    IndexStorage::PoolMap<int, double> rotationReach{IndexStorage::PoolMap<int, double>::allocator_type(&reachPool)};
    std::uint64_t nextOrder{0};
    double maxHeight{0};
    std::uint64_t steps{0};
    const Token* foundToken{nullptr};
    Slot* foundSlot{nullptr};
    // The slot whose edges moved last (mostly the token being built): its
    // entry may still hold older edges, a query reads the slot's instead.
    Slot* hot{nullptr};
    Token* hotToken{nullptr};
    // The slot's edges moved: it becomes the hot one, the one before taking
    // its edges into its entry.
    void TakeEdges(Slot& slot, Token* token);
    std::vector<std::pair<std::uint64_t, Token*>> gathered;
    // The growth GrowInStreak put off: the token, its slot (the hot one,
    // whose kept edges are those of its last update made), and the least
    // and greatest of the right edges (rightEdge, finalRightEdge) and of
    // those and the last character positions it had since, each starting
    // from the kept ones, which the reaches already hold.
    Slot* pendingSlot{nullptr};
    TextToken* pendingToken{nullptr};
    float pendingRightLow{0}, pendingRightHigh{0};
    float pendingReachLow{0}, pendingReachHigh{0};
    // The edges of the last growth put off, which the slot takes.
    float pendingRightEdge{0}, pendingFinalRightEdge{0}, pendingLastX{0};
    // The token becomes the pending one, when its update can be put off.
    bool StartPending(TextToken& token);
    // GrowInStreak of a token that is not the pending one, or whose place
    // moved.
    void GrowInStreakAnew(TextToken& token);
    // Whether the pending token kept the edges its growth leaves alone: its
    // start, lower edge, height, rotation, left edge and first position are
    // those of the slot (none of them NaN there, StartPending saw to it),
    // and its right edges are not NaN. Bit for bit: an edge that compares
    // equal only as a number (0 and -0) is taken as moved, and the update
    // made at once.
    [[gnu::always_inline]] bool KeepsPendingPlace(const TextToken& token) const
    {
        const Slot::Edges& e = pendingSlot->edges;
        const std::vector<float>& xs = token.XPosesInStep();
        if (xs.empty()) return false;
        const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
        const std::uint32_t moved = (bits(token.x1) ^ bits(e.x1)) | (bits(token.y1) ^ bits(e.y1)) |
                                    (bits(token.y2) ^ bits(e.y2)) | (bits(token.x2) ^ bits(e.x2)) |
                                    (bits(xs.front()) ^ bits(e.firstX)) |
                                    std::uint32_t(token.rotation ^ e.rotation);
        return moved == 0 && !std::isnan(token.rightEdge) && !std::isnan(token.finalRightEdge);
    }
    [[gnu::always_inline]] void TakePendingGrowth(const TextToken& token)
    {
        const float right = token.rightEdge, finalRight = token.finalRightEdge;
        const float lastX = token.XPosesInStep().back();
        pendingRightEdge = right;
        pendingFinalRightEdge = finalRight;
        pendingLastX = lastX;
        const float low = std::min(right, finalRight), high = std::max(right, finalRight);
        pendingRightLow = std::min(pendingRightLow, low);
        pendingRightHigh = std::max(pendingRightHigh, high);
        // A NaN position counts for nothing, in the reach as here.
        pendingReachLow = std::min(std::min(pendingReachLow, low), lastX);
        pendingReachHigh = std::max(std::max(pendingReachHigh, high), lastX);
    }
    void FlushPending();
};

// Axis-aligned boxes registered under an id, found by the points they may
// contain. Small boxes go into fine cells, larger ones into coarse cells,
// the largest into one list that every query reads.
class BoxGrid {
public:
    void Clear();
    // A box with a non-finite or inverted edge is not registered.
    void Add(std::uint32_t id, double minX, double minY, double maxX, double maxY);
    // Ids of the boxes that may contain (x, y), each once, in the order
    // they were added.
    void Query(double x, double y, std::vector<std::uint32_t>& out) const;
    std::size_t Size() const { return count; }

private:
    static std::uint64_t Key(std::int64_t cx, std::int64_t cy);
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> fine;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> coarse;
    std::vector<std::uint32_t> large;
    std::size_t count{0};
};

}  // namespace Corvane::Morx
