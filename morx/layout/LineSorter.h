#pragma once
// A sorted list of lines: integer positions at which layout items line up,
// each with aggregates of the items that fell on it, clustered by a
// tolerance. The row sorter's lines also carry the page's row grouping
// (running-text lines and tabular rows, group ends and group indices).

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "morx/layout/Iterator.h"

namespace Corvane::Morx {

class Token;
class TextToken;

struct Line {
    std::int32_t value{0};
    std::int32_t count{1};
    std::int32_t start{-1};
    std::int32_t end{-1};
    bool paragraph{false};
    std::uint8_t demotedInPass{0};
    bool groupEnd{false};
    std::int32_t groupIndex{-1};
    std::int32_t length{0};
    double density{0.0};
    double fontSize{0.0};
    std::int32_t fontId{0};
    bool flagged{false};
};

using LineList = std::list<Line>;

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
    std::int32_t GetValueAt(std::int32_t n) const;
    std::int32_t GetMaxCountInGroup(std::int32_t group) const;
    std::int32_t NumberGroups();
    void MarkGroupEnds();
    std::int32_t AssignGroupIndices();
    void DemoteEnclosedParagraphLines(std::uint8_t pass, const Token* first);
    void PromoteDenseLines();
    void PromoteParagraphStarts(const Token* first);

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
        std::size_t LowerBound(std::int32_t value, std::size_t size) const;
        std::vector<std::int32_t> values;
        std::vector<std::uint32_t> buckets;
        std::int64_t base{0};
        unsigned shift{0};
    };

    // Every line by its value, ordered, for the look-ups of Add, Merge and
    // GetLineWithValue: sorted runs of at most 2 * kRun values with their
    // nodes, found through the first value of each run, and a table for
    // exact look-ups. After enough nearest-line look-ups without a change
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
        // The node of value, or `none`.
        Node Find(std::int32_t value, Node none) const;
        // The node of the smallest value above value, or `none`.
        Node Above(std::int32_t value, Node none) const;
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

    private:
        static constexpr std::size_t kRun = 128;
        struct Run {
            std::vector<std::int32_t> values;
            std::vector<Node> nodes;
        };
        // The run whose first value is the greatest not above value (the
        // first run when value lies below all).
        std::size_t RunOf(std::int32_t value) const;
        void Changed()
        {
            flat.reset();
            lookups = 0;
        }

        // Exact look-ups by open addressing (linear probing, at most three
        // quarters full); a slot without node is free.
        struct Slot {
            std::int32_t value{0};
            Node node{};
            bool taken = false;  // (a list iterator compares only with iterators of its list)
        };
        std::size_t SlotOf(std::int32_t value) const;
        void HashInsert(std::int32_t value, Node node);
        void HashErase(std::int32_t value);
        void HashReserve(std::size_t count);

        std::vector<std::int32_t> firstValues;
        std::vector<Run> runs;
        std::vector<Slot> slotTable;
        std::size_t used{0};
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

    LineList::iterator Find(std::int32_t value) const;
    LineList::iterator Nearest(std::int32_t value) const;
    TokenMap MapFirstTokens(const Token* first) const;
    static bool TokensInside(const LineTokens& t, std::int32_t start, std::int32_t end);
    void EraseNode(LineList::iterator node);
    void TakeSnapshot();

    std::shared_ptr<LineList> lines;
    ValueIndex byValue;
    // The snapshot of GetClosestLineIndex: the values of the lines, the
    // positions of the flagged ones and their values.
    std::shared_ptr<const BucketedValues> snapshotValues;
    std::vector<std::int32_t> flaggedPositions;
    BucketedValues flaggedValues;
};

}  // namespace Corvane::Morx
