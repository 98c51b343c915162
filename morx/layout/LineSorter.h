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
    struct IndexEntry {
        std::int32_t value;
        std::int32_t count;
        bool flagged;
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

    std::shared_ptr<LineList> lines;
    // Every line by its value, for the look-ups of Add, Merge and
    // GetLineWithValue.
    std::map<std::int32_t, LineList::iterator> byValue;
    std::vector<IndexEntry> index;
    std::vector<std::int32_t> flaggedPositions;
};

}  // namespace Corvane::Morx
