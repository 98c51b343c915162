#pragma once
// A sorted list of lines: integer positions at which layout items line up,
// each with aggregates of the items that fell on it, clustered by a
// tolerance. The row sorter's lines also carry the page's row grouping
// (running-text lines and tabular rows, group ends and group indices).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <list>
#include <new>
#include <optional>
#include <type_traits>
#include <map>
#include <memory>
#include <vector>

#include "morx/layout/Iterator.h"
#include "morx/layout/LayoutPasses.h"

namespace Corvane::Morx {

class Token;
class TextToken;

// The members are ordered so that a line fills 48 bytes: with the list's
// two links its node is one 64-byte cache line.
struct Line {
    std::int32_t value{0};
    std::int32_t count{1};
    std::int32_t start{-1};
    std::int32_t end{-1};
    std::int32_t groupIndex{-1};
    std::int32_t length{0};
    std::int32_t fontId{0};
    bool paragraph{false};
    std::uint8_t demotedInPass{0};
    bool groupEnd{false};
    bool flagged{false};
    double density{0.0};
    double fontSize{0.0};
};
static_assert(sizeof(Line) <= 48, "a line and its list links fit one cache line");

// Blocks of one size, fixed by the first request it serves (the list's
// nodes; anything else goes to the heap).
class LinePool {
public:
    LinePool() = default;
    LinePool(const LinePool&) = delete;
    LinePool& operator=(const LinePool&) = delete;
    ~LinePool()
    {
        for (void* c : chunks) ::operator delete(c, std::align_val_t(kAlign));
    }
    bool Serves(std::size_t size, std::size_t align) noexcept
    {
        if (block == 0 && align <= kAlign) {
            block = size <= kAlign ? kAlign : (size + kAlign - 1) / kAlign * kAlign;
            served = size;
        }
        return size == served;
    }
    void* Take()
    {
        if (freed) {
            FreeBlock* b = freed;
            freed = b->next;
            return b;
        }
        if (left == 0) {
            // Chunks double from 64 blocks up to 4096.
            const std::size_t count = std::size_t(64) << std::min<std::size_t>(chunks.size(), 6);
            chunks.reserve(chunks.size() + 1);
            next = static_cast<std::byte*>(::operator new(count * block, std::align_val_t(kAlign)));
            chunks.push_back(next);
            left = count;
        }
        void* p = next;
        next += block;
        --left;
        return p;
    }
    void Give(void* p) noexcept { freed = ::new (p) FreeBlock{freed}; }

private:
    static constexpr std::size_t kAlign = 64;
    struct FreeBlock {
        FreeBlock* next;
    };
    std::vector<void*> chunks;
    FreeBlock* freed{nullptr};
    std::byte* next{nullptr};
    std::size_t left{0};
    std::size_t block{0};
    std::size_t served{0};
};

// Hands out a list's nodes from chunks of its own, in allocation order and
// aligned to a cache line when a node fills one, and keeps freed nodes for
// reuse: lines added one after another lie side by side instead of wherever
// the heap has room, and a walk or a look-up touches one cache line per
// line. Every list has its pool (a copied list gets a new one); the pool
// lives while any allocator of it does, so it outlives the list's nodes.
template <class T>
class LinePoolAllocator {
public:
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    LinePoolAllocator() : pool(std::make_shared<LinePool>()) {}
    // Declared so that a move copies the pool's handle: a moved-from list
    // still allocates from a pool.
    LinePoolAllocator(const LinePoolAllocator&) noexcept = default;
    LinePoolAllocator& operator=(const LinePoolAllocator&) noexcept = default;
    template <class U>
    LinePoolAllocator(const LinePoolAllocator<U>& other) noexcept : pool(other.pool)
    {
    }
    LinePoolAllocator select_on_container_copy_construction() const { return LinePoolAllocator(); }

    T* allocate(std::size_t n)
    {
        if (n == 1 && pool->Serves(sizeof(T), alignof(T))) return static_cast<T*>(pool->Take());
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n == 1 && pool->Serves(sizeof(T), alignof(T))) pool->Give(p);
        else std::allocator<T>().deallocate(p, n);
    }

    template <class U>
    friend bool operator==(const LinePoolAllocator& a, const LinePoolAllocator<U>& b) noexcept
    {
        return a.pool == b.pool;
    }

private:
    template <class U>
    friend class LinePoolAllocator;

    std::shared_ptr<LinePool> pool;
};

using LineList = std::list<Line, LinePoolAllocator<Line>>;

template <>
struct IteratorNames<LineList> {
    static constexpr const char* validate =
        "Corvane::Morx::Iterator<class std::list<class Corvane::Morx::Line,class std::allocator<class "
        "Corvane::Morx::Line> > >::Validate";
    static constexpr const char* getContainer =
        "Corvane::Morx::Iterator<class std::list<class Corvane::Morx::Line,class std::allocator<class "
        "Corvane::Morx::Line> > >::GetContainer";
};

using LineIterator = Iterator<LineList>;

class LineSorter {
public:
    explicit LineSorter(bool wideSpacing);
    LineSorter(const LineSorter&) = delete;
    ~LineSorter();
    LineSorter& operator=(const LineSorter&) = delete;

    void Add(std::int32_t value, std::int32_t count, std::int32_t length, std::int32_t start, std::int32_t end,
             bool flagged, std::int32_t fontId, double fontSize);
    void Cluster(std::int32_t tolerance);
    void Delete(const LineIterator& it);
    void Merge(const LineSorter* other);
    // The line nearest to value; a tie goes to the smaller value.
    LineIterator GetLineWithValue(std::int32_t value) const;
    // The position in the snapshot of the lines (taken at the first call) of
    // the entry nearest to value, a tie to the earlier one; -1 without lines.
    std::int32_t GetClosestLineIndex(std::int32_t value, bool flaggedOnly);
    // The value of the snapshot's entry at a position GetClosestLineIndex
    // gave; -1 for any other position.
    std::int32_t GetSnapshotValue(std::int32_t position) const;
    std::int32_t GetValueAt(std::int32_t n) const;
    std::int32_t GetMaxCountInGroup(std::int32_t group) const;
    std::int32_t NumberGroups();
    void MarkGroupEnds();
    std::int32_t AssignGroupIndices();
    void DemoteEnclosedParagraphLines(std::uint8_t pass, const Token* first);
    // The same with the selected text tokens of the chain from `first`
    // given by the layout passes' records, their lines found already.
    void DemoteEnclosedParagraphLines(std::uint8_t pass, const std::vector<LayoutPassRecord>& records);
    void PromoteDenseLines();
    void PromoteParagraphStarts(const Token* first);
    void PromoteParagraphStarts(const std::vector<LayoutPassRecord>& records);

    LineIterator Begin() const { return LineIterator(lines, lines->begin()); }
    const std::shared_ptr<LineList>& GetLines() const { return lines; }

    bool wideSpacing;
    bool sizeTolerances{false};
    std::int32_t lineCount{0};
    std::int32_t addedMin{0};
    std::int32_t addedMax{0};

private:
    // Ascending values with a directory of buckets of equal width (a power
    // of two) over their range: each bucket holds the position of the first
    // value not below its start, so a look-up searches only the values of
    // one bucket.
    struct BucketedValues {
        void Push(std::int32_t value) { values.push_back(value); }
        // Builds the directory; after the last Push.
        void Seal();
        // The first of the first `size` values that is not below value.
        // `alongside`, when given, is an array in step with the values (of
        // entries of `entrySize` bytes): its entries near the answer are
        // asked for while the values are searched.
        std::size_t LowerBound(std::int32_t value, std::size_t size, const void* alongside = nullptr,
                               std::size_t entrySize = 0) const;
        std::vector<std::int32_t> values;
        std::vector<std::uint32_t> buckets;
        std::int64_t base{0};
        unsigned shift{0};
    };

    // Every line by its value, ordered, for the look-ups of Add, Merge and
    // GetLineWithValue: sorted runs of at most 2 * kRun values with their
    // nodes, found through the first value of each run, and, once exact
    // look-ups through the runs outnumber about one per sixteen values, a
    // table for them. After enough nearest-line look-ups without a change
    // in between, those use one flat copy of the runs with a bucket
    // directory instead (the lines' snapshot shares its values), so a
    // look-up touches a few cache lines of compact arrays.
    class ValueIndex {
    public:
        using Node = LineList::iterator;
        // The runs side by side: values[i] is the value of nodes[i].
        struct Flat {
            BucketedValues values;
            std::vector<Node> nodes;
        };
        // Where value stands: its node (`same`), or else the node of the
        // smallest value above it (`above`); `none` for what is missing.
        struct Place {
            Node same;
            Node above;
        };
        Place Locate(std::int32_t value, Node none);
        // The node nearest to value, a tie to the smaller value; the index
        // must not be empty.
        Node Nearest(std::int32_t value) const;
        bool Empty() const { return runs.empty(); }
        // How many values the index holds.
        std::size_t Size() const { return used; }
        // value must not be in the index yet.
        void Insert(std::int32_t value, Node node);
        void Erase(std::int32_t value);
        // The lines in list order; a value not above the one before it is
        // left out (the first line of a value keeps it).
        void Rebuild(LineList& lines);
        // The flat copy of the index as it stands, made now if needed.
        std::shared_ptr<const Flat> Flatten() const;
        // Sorted values and their nodes.
        struct Run {
            std::vector<std::int32_t> values;
            std::vector<Node> nodes;
        };
        // Asks for the lines of the index from position `at` on to be
        // fetched into the cache ahead of a walk along the list, one per
        // Next, so that the walk does not wait for each line in turn. With
        // `use` false (meant for an index without every line, whose order
        // need not be the list's) it asks for nothing. A line asked for
        // must still stand.
        class Ahead {
        public:
            Ahead(const ValueIndex& index, std::size_t at, bool use);
            void Next();

        private:
            const std::vector<Run>* runs{nullptr};
            std::size_t run{0};
            std::size_t at{0};
        };

    private:
        static constexpr std::size_t kRun = 128;
        // The run whose first value is the greatest not above value (the
        // first run when value lies below all).
        std::size_t RunOf(std::int32_t value) const;
        // The node of the smallest value above value, or `none`.
        Node Above(std::int32_t value, Node none) const;
        void Changed()
        {
            flat.reset();
            lookups = 0;
        }

        // Exact look-ups by open addressing (linear probing, at most three
        // quarters full), kept while `hashed`; a slot not taken is free.
        struct Slot {
            Node node{};
            std::int32_t value{0};
            bool taken = false;  // (a list iterator compares only with iterators of its list)
        };
        std::size_t SlotOf(std::int32_t value) const;
        void HashInsert(std::int32_t value, Node node);
        void HashErase(std::int32_t value);
        void HashReserve(std::size_t count);
        // Fills the table with every value of the runs.
        void HashAll();

        std::vector<std::int32_t> firstValues;
        std::vector<Run> runs;
        std::vector<Slot> slotTable;
        std::size_t used{0};
        bool hashed{false};
        // Exact look-ups through the runs since the table was last dropped.
        std::size_t runLookups{0};
        // Made by Flatten, dropped by every change; `lookups` counts the
        // nearest-line look-ups since the last change.
        mutable std::shared_ptr<const Flat> flat;
        mutable std::size_t lookups{0};
    };

    // The first two text tokens in use of each line.
    struct LineTokens {
        const TextToken* a{nullptr};
        const TextToken* b{nullptr};
    };
    using TokenMap = std::map<const Line*, LineTokens>;

    LineList::iterator Nearest(std::int32_t value) const;
    TokenMap MapFirstTokens(const Token* first) const;
    TokenMap MapFirstTokens(const std::vector<LayoutPassRecord>& records) const;
    // `mapped`: the tokens were given (the map may still be empty).
    void DemoteEnclosedParagraphLines(std::uint8_t pass, const TokenMap& tokens, bool mapped);
    void PromoteParagraphStarts(const TokenMap& tokens);
    static bool TokensInside(const LineTokens& t, std::int32_t start, std::int32_t end);
    void EraseNode(LineList::iterator node);
    void TakeSnapshot();

    std::shared_ptr<LineList> lines;
    ValueIndex byValue;
    // The line the last Add went to, while it stands (its value unchanged).
    std::optional<LineList::iterator> lastAdded;
    // Whether that line's neighbours are likely in the cache: the line was
    // made by an add, and the adds since went to it.
    bool neighboursNear{false};
    // The snapshot of GetClosestLineIndex: the values of the lines, the
    // positions of the flagged ones and their values.
    std::shared_ptr<const BucketedValues> snapshotValues;
    std::vector<std::int32_t> flaggedPositions;
    BucketedValues flaggedValues;
};

}  // namespace Corvane::Morx
