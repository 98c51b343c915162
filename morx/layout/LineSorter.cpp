// The line sorter: lines kept in value order with a flat ordered index from
// value to line, clustering, and the row grouping of the layout passes.

#include "morx/layout/LineSorter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "morx/Errors.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/TextUtil.h"

namespace Corvane::Morx {

namespace {

// Works in 64-bit integers and then divides as double, so a wide span does not overflow. A start
// equal to end yields infinity, or NaN for length 0, instead of an integer trap.
double Density(std::int32_t length, std::int32_t start, std::int32_t end)
{
    return double(length) / double(std::int64_t(end) - std::int64_t(start));
}

// Widened before subtracting, because two 32-bit positions of opposite sign can differ by more
// than an int32 holds.
std::int64_t Gap(std::int32_t a, std::int32_t b) { return std::int64_t(a) - std::int64_t(b); }

// The first position in a[0, n) whose value is not below (FirstNotBelow) or
// above (FirstAbove) value. The halving steps select by a conditional move
// instead of a branch, so a look-up does not pay a mispredicted jump per
// step.
std::size_t FirstNotBelow(const std::int32_t* a, std::size_t n, std::int32_t value)
{
    if (n == 0) return 0;
    const std::int32_t* base = a;
    // The answer stays between base and base + n. For {10, 20, 30, 40, 50} and 30: base[2] is not
    // below 30, n becomes 3; base[1] = 20 is, base moves to index 1; base[1] = 30 is not, n is 1.
    while (n > 1) {
        const std::size_t half = n / 2;
        base = base[half] < value ? base + half : base;
        n -= half;
    }
    // The one element left has to be compared too: in the trace above 20 < 30 adds 1 and gives
    // index 2. It also lets the result reach n when all values are below.
    return std::size_t(base - a) + (*base < value);
}

std::size_t FirstAbove(const std::int32_t* a, std::size_t n, std::int32_t value)
{
    if (n == 0) return 0;
    const std::int32_t* base = a;
    while (n > 1) {
        const std::size_t half = n / 2;
        // Only the <= differs from FirstNotBelow, so equal values are stepped over: looking for 30
        // in {10, 20, 30, 40, 50} gives 3 here and 2 there.
        base = base[half] <= value ? base + half : base;
        n -= half;
    }
    return std::size_t(base - a) + (*base <= value);
}

// How many lines ahead of a walk are asked for: enough to cover the time
// a line takes to come from memory.
constexpr std::size_t kAhead = 8;

void Prefetch(const void* p) { __builtin_prefetch(p); }

LineList::iterator NextNonEmpty(LineList::iterator it, LineList::iterator end)
{
    // Guards the increment below, since stepping past end() is undefined.
    if (it == end) return end;
    for (++it; it != end && it->count == 0; ++it) {
    }
    return it;
}

}  // namespace

std::size_t LineSorter::ValueIndex::RunOf(std::int32_t value) const
{
    const std::size_t k = FirstAbove(firstValues.data(), firstValues.size(), value);
    // FirstAbove gives the first run starting above value, so the run before it is the one that
    // can hold value. A value below every run falls to run 0, where an insert then goes to the
    // front.
    return k == 0 ? 0 : k - 1;
}

inline std::size_t LineSorter::ValueIndex::SlotOf(std::int32_t value) const
{
    // The mask replaces a modulo and needs a power-of-two table, which HashReserve keeps by
    // doubling from 64. The table must not be empty here, as size() - 1 would then mask nothing.
    return std::size_t((std::uint32_t(value) * 0x9E3779B1u) >> 7) & (slotTable.size() - 1);
}

void LineSorter::ValueIndex::HashReserve(std::size_t count)
{
    // Three quarters is the limit: 64 slots serve 48 values, and the 49th (196 > 192) doubles the
    // table. The free quarter is also what ends every probe loop.
    if (4 * count <= 3 * slotTable.size()) return;
    std::size_t size = 64;
    while (4 * count > 3 * size) size *= 2;
    std::vector<Slot> old(size);
    old.swap(slotTable);
    // A value's slot depends on the table size, so entries are placed afresh rather than copied
    // across by position.
    for (const Slot& s : old)
        if (s.taken) {
            std::size_t k = SlotOf(s.value);
            while (slotTable[k].taken) k = (k + 1) & (slotTable.size() - 1);
            slotTable[k] = s;
        }
}

// The table holds `used` values, counting value when it is new.
void LineSorter::ValueIndex::HashInsert(std::int32_t value, Node node)
{
    // Insert raises `used` before it comes here, so the new value is already counted. During
    // HashAll `used` is the full count, so the first call sizes the table for all of them.
    HashReserve(used);
    std::size_t k = SlotOf(value);
    while (slotTable[k].taken) {
        if (slotTable[k].value == value) {
            slotTable[k].node = node;
            return;
        }
        k = (k + 1) & (slotTable.size() - 1);
    }
    slotTable[k] = {node, value, true};
}

void LineSorter::ValueIndex::HashAll()
{
    // Clears the slots but keeps the size reached earlier; HashInsert grows it if that is too
    // small.
    slotTable.assign(slotTable.size(), Slot());
    hashed = true;
    for (const Run& r : runs)
        for (std::size_t i = 0; i < r.values.size(); ++i) HashInsert(r.values[i], r.nodes[i]);
}

void LineSorter::ValueIndex::HashErase(std::int32_t value)
{
    if (slotTable.empty()) return;
    const std::size_t mask = slotTable.size() - 1;
    std::size_t k = SlotOf(value);
    while (slotTable[k].taken && slotTable[k].value != value) k = (k + 1) & mask;
    // The probe reached a free slot, so value is not in the table and nothing changes.
    if (!slotTable[k].taken) return;
    // Moves later entries of the probe sequence back into the gap.
    for (std::size_t j = (k + 1) & mask; slotTable[j].taken; j = (j + 1) & mask) {
        const std::size_t home = SlotOf(slotTable[j].value);
        // An entry may move into the gap k only if its home slot does not lie after k, or look-ups
        // from its home would miss it. With the gap at 10, an entry at 12 with home 10 moves (2 >=
        // 2), one with home 11 stays (1 < 2). The mask makes the distances hold across the table's
        // end.
        if (((j - home) & mask) >= ((j - k) & mask)) {
            slotTable[k] = slotTable[j];
            // The moved entry leaves a new gap, which the rest of the probe sequence may have to
            // fill in turn.
            k = j;
        }
    }
    // Frees the last gap only after the moves; freeing the first slot at once would cut the probe
    // sequence for entries behind it.
    slotTable[k] = Slot();
}

// Not const, as it counts look-ups and may build the table. When value is present, `above` is left
// as `none`, because Add needs a place to insert only for a new value.
LineSorter::ValueIndex::Place LineSorter::ValueIndex::Locate(std::int32_t value, Node none)
{
    if (runs.empty()) return {none, none};
    // With 320 values the limit is 36, so the 37th look-up through the runs builds the table. The
    // 16 added keeps a small index from building it at once.
    if (!hashed && ++runLookups > used / 16 + 16) HashAll();
    if (hashed) {
        for (std::size_t k = SlotOf(value); slotTable[k].taken; k = (k + 1) & (slotTable.size() - 1))
            if (slotTable[k].value == value) return {slotTable[k].node, none};
        // The table has no order, so a miss still needs the runs to find the neighbour above.
        return {none, Above(value, none)};
    }
    // One search of the runs finds both: the value before the first above
    // it is value itself when value is in the index.
    const std::size_t k = RunOf(value);
    const Run& r = runs[k];
    const std::size_t at = FirstAbove(r.values.data(), r.values.size(), value);
    if (at > 0 && r.values[at - 1] == value) return {r.nodes[at - 1], none};
    if (at != r.values.size()) return {none, r.nodes[at]};
    // Every value of this run is at or below value, so the next one up is the first of the
    // following run, if there is one.
    return {none, k + 1 < runs.size() ? runs[k + 1].nodes.front() : none};
}

LineSorter::ValueIndex::Node LineSorter::ValueIndex::Above(std::int32_t value, Node none) const
{
    if (runs.empty()) return none;
    const std::size_t k = RunOf(value);
    const Run& r = runs[k];
    const std::size_t at = FirstAbove(r.values.data(), r.values.size(), value);
    if (at != r.values.size()) return r.nodes[at];
    return k + 1 < runs.size() ? runs[k + 1].nodes.front() : none;
}

std::shared_ptr<const LineSorter::ValueIndex::Flat> LineSorter::ValueIndex::Flatten() const
{
    // The copy is reused until Changed drops it. That gives up only the index's own handle, so a
    // snapshot sharing the copy keeps it alive.
    if (flat) return flat;
    auto f = std::make_shared<Flat>();
    f->values.values.reserve(used);
    f->nodes.reserve(used);
    for (const Run& r : runs) {
        f->values.values.insert(f->values.values.end(), r.values.begin(), r.values.end());
        f->nodes.insert(f->nodes.end(), r.nodes.begin(), r.nodes.end());
    }
    // The bucket directory is built from the complete values, so it has to follow the loop.
    f->values.Seal();
    flat = std::move(f);
    return flat;
}

LineSorter::ValueIndex::Ahead::Ahead(const ValueIndex& index, std::size_t at, bool use)
{
    if (!use) return;
    // Turns a position in the whole index into a run and an offset: 130 over runs of 128 and 128
    // becomes run 1, offset 2.
    for (run = 0; run < index.runs.size() && at >= index.runs[run].nodes.size(); ++run)
        at -= index.runs[run].nodes.size();
    if (run < index.runs.size()) {
        // Set only when the position exists; otherwise `runs` stays null and Next does nothing.
        // The pointer refers to the index's own vector, so the index must not change during the
        // walk.
        runs = &index.runs;
        this->at = at;
    }
}

void LineSorter::ValueIndex::Ahead::Next()
{
    if (!runs) return;
    const Run& r = (*runs)[run];
    Prefetch(&*r.nodes[at]);
    if (++at < r.nodes.size()) return;
    at = 0;
    // Past the last run the pointer is dropped, which makes further calls harmless near the end of
    // the walk.
    if (++run == runs->size()) runs = nullptr;
}

LineSorter::ValueIndex::Node LineSorter::ValueIndex::Nearest(std::int32_t value) const
{
    // The flat copy pays for itself after about one look-up per sixteen
    // values; fewer go through the runs.
    if (!flat && ++lookups > used / 16 + 16) Flatten();
    if (flat) {
        const std::vector<std::int32_t>& v = flat->values.values;
        const std::size_t at = flat->values.LowerBound(value, v.size(), flat->nodes.data(), sizeof(Node));
        if (at == v.size()) return flat->nodes.back();
        // An exact hit needs no comparison, and at 0 there is no entry before it to compare with.
        if (v[at] == value || at == 0) return flat->nodes[at];
        // The strict < gives a tie to the smaller value: for 15 between 10 and 20 both gaps are 5,
        // so 10 is taken.
        return std::llabs(Gap(v[at], value)) < std::llabs(Gap(v[at - 1], value)) ? flat->nodes[at]
                                                                                   : flat->nodes[at - 1];
    }
    std::size_t k = RunOf(value);
    const Run* r = &runs[k];
    std::size_t at = FirstNotBelow(r->values.data(), r->values.size(), value);
    // value lies above this whole run but below the next run's first value, so the candidate above
    // it is that first value and the one below is this run's last.
    if (at == r->values.size()) {
        if (k + 1 == runs.size()) return r->nodes.back();
        r = &runs[++k];
        at = 0;
    }
    if (r->values[at] == value || (k == 0 && at == 0)) return r->nodes[at];
    // With at == 0 the lower neighbour is the last value of the run before. It exists, since k ==
    // 0 with at == 0 has returned already, and no run is kept empty.
    const Run& b = at > 0 ? *r : runs[k - 1];
    const std::size_t before = at > 0 ? at - 1 : b.values.size() - 1;
    return std::llabs(Gap(r->values[at], value)) < std::llabs(Gap(b.values[before], value)) ? r->nodes[at]
                                                                                             : b.nodes[before];
}

void LineSorter::ValueIndex::Insert(std::int32_t value, Node node)
{
    // Must come before HashInsert, which sizes the table by `used`.
    ++used;
    if (hashed) HashInsert(value, node);
    Changed();
    if (runs.empty()) {
        runs.push_back({{value}, {node}});
        firstValues.push_back(value);
        return;
    }
    // Values that come in ascending order go to the end of the last run.
    const bool last = runs.back().values.back() < value;
    const std::size_t k = last ? runs.size() - 1 : RunOf(value);
    Run& r = runs[k];
    // Since value is not in the index, the first position above it is its sorted place. In run 0
    // this is 0 for a value below all others.
    const std::size_t at = last ? r.values.size() : FirstAbove(r.values.data(), r.values.size(), value);
    r.values.insert(r.values.begin() + std::ptrdiff_t(at), value);
    r.nodes.insert(r.nodes.begin() + std::ptrdiff_t(at), node);
    // firstValues mirrors the first value of each run; RunOf would pick the wrong run if it went
    // stale.
    if (at == 0) firstValues[k] = value;
    // A run that reaches 256 values is split into two of 128, which bounds how many entries a
    // single insert has to shift.
    if (r.values.size() < 2 * kRun) return;
    Run upper{{r.values.begin() + kRun, r.values.end()}, {r.nodes.begin() + kRun, r.nodes.end()}};
    r.values.resize(kRun);
    r.nodes.resize(kRun);
    firstValues.insert(firstValues.begin() + std::ptrdiff_t(k + 1), upper.values.front());
    // Inserting into `runs` may move its elements, so the reference r must not be used after this.
    runs.insert(runs.begin() + std::ptrdiff_t(k + 1), std::move(upper));
}

void LineSorter::ValueIndex::Erase(std::int32_t value)
{
    if (runs.empty()) return;
    const std::size_t k = RunOf(value);
    Run& r = runs[k];
    const auto it = std::lower_bound(r.values.begin(), r.values.end(), value);
    // A value that is not indexed leaves the index, the table and the flat copy as they are.
    if (it == r.values.end() || *it != value) return;
    --used;
    if (hashed) HashErase(value);
    Changed();
    const std::ptrdiff_t at = it - r.values.begin();
    r.values.erase(it);
    r.nodes.erase(r.nodes.begin() + at);
    // Empty runs are removed at once, because the look-ups read front() and back() of a run
    // without checking.
    if (r.values.empty()) {
        runs.erase(runs.begin() + std::ptrdiff_t(k));
        firstValues.erase(firstValues.begin() + std::ptrdiff_t(k));
    } else if (at == 0) {
        firstValues[k] = r.values.front();
    }
}

void LineSorter::ValueIndex::Rebuild(LineList& lines)
{
    Changed();
    runs.clear();
    firstValues.clear();
    // The table is filled again once exact look-ups call for it.
    hashed = false;
    runLookups = 0;
    used = 0;
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        // Keeps the indexed values strictly ascending, which the searches rely on. A skipped line
        // makes Size() smaller than the list, and that is how Add, Cluster and TakeSnapshot notice
        // that list order and index order may differ.
        if (!runs.empty() && it->value <= runs.back().values.back()) continue;
        ++used;
        // Runs are filled to 128, half the size at which Insert splits, so each has room for later
        // inserts.
        if (runs.empty() || runs.back().values.size() == kRun) {
            runs.emplace_back();
            runs.back().values.reserve(kRun);
            runs.back().nodes.reserve(kRun);
            firstValues.push_back(it->value);
        }
        runs.back().values.push_back(it->value);
        runs.back().nodes.push_back(it);
    }
}

LineSorter::LineSorter(bool wideSpacing) : wideSpacing(wideSpacing), lines(std::make_shared<LineList>()) {}

LineSorter::~LineSorter()
{
    // The list goes with the sorter unless someone else holds it. Its own
    // destruction would wait for each line in turn; taken apart here, the
    // lines ahead are on their way meanwhile.
    if (lines.use_count() != 1 || byValue.Size() != lines->size()) return;
    // Starts kAhead lines in: each round asks for a line eight further on than the one it frees,
    // so no freed line is touched.
    ValueIndex::Ahead ahead(byValue, kAhead, true);
    while (!lines->empty()) {
        ahead.Next();
        lines->pop_front();
    }
}

void LineSorter::EraseNode(LineList::iterator node)
{
    // The iterator would dangle after the erase, and the next Add reads through lastAdded.
    if (lastAdded && *lastAdded == node) lastAdded.reset();
    // The value is read from the node, so the index entry has to go before the node does.
    byValue.Erase(node->value);
    lines->erase(node);
    --lineCount;
}

// Either folds the item into the line with exactly this value or makes a new line in order.
// Tolerance plays no part here; lines at 100 and 101 stay apart until Cluster.
void LineSorter::Add(std::int32_t value, std::int32_t count, std::int32_t length, std::int32_t start,
                     std::int32_t end, bool flagged, std::int32_t fontId, double fontSize)
{
    // A page's words come line by line, so most adds go to the line of the
    // add before, and most new lines lie next to it. While every line is in
    // the index, the values ascend strictly along the list, so the line's
    // neighbours tell whether value is new and where it goes.
    const auto none = lines->end();
    ValueIndex::Place place{none, none};
    bool placed = false;
    if (lastAdded) {
        const LineList::iterator at = *lastAdded;
        if (at->value == value) {
            place.same = at;
            placed = true;
        } else if (neighboursNear && byValue.Size() == lines->size()) {
            if (at->value < value) {
                const auto n = std::next(at);
                placed = n == none || n->value > value;
                place.above = n;
            } else {
                placed = at == lines->begin() || std::prev(at)->value < value;
                place.above = at;
            }
        }
    }
    if (!placed) {
        // Replaces whatever the neighbour test left in `place`, including an `above` that did not
        // hold.
        place = byValue.Locate(value, none);
        neighboursNear = false;
    }
    if (const LineList::iterator same = place.same; same != none) {
        lastAdded = same;
        Line& l = *same;
        l.count += count;
        l.length += length;
        l.start = std::min(l.start, start);
        l.end = std::max(l.end, end);
        l.flagged = l.flagged || flagged;
        // Each item weighs as much as all before it: sizes 10, 10 and 14 give 12, not the mean of
        // about 11.3. The result therefore depends on the order of adds.
        l.fontSize = (l.fontSize + fontSize) * 0.5;
        // 0 stands for mixed fonts and sticks, since later items no longer restore an id.
        if (l.fontId != fontId) l.fontId = 0;
        // Has to follow the updates of length, start and end that it is computed from.
        l.density = Density(l.length, l.start, l.end);
        return;
    }
    Line line;
    line.value = value;
    line.count = count;
    line.length = length;
    line.start = start;
    line.end = end;
    line.flagged = flagged;
    line.fontId = fontId;
    line.fontSize = fontSize;
    line.density = Density(length, start, end);
    const auto before = place.above;
    // The bounds move only when a new line lands at an end of the list. Cluster and Delete leave
    // them alone, so they describe values as added, not the present lines.
    if (lines->empty()) addedMin = addedMax = value;
    else if (before == lines->begin()) addedMin = value;
    else if (before == lines->end()) addedMax = value;
    // Linking the node touched both neighbours.
    lastAdded = lines->insert(before, line);
    neighboursNear = true;
    // No line with this value was found above, which meets Insert's condition that the value be
    // new.
    byValue.Insert(value, *lastAdded);
    ++lineCount;
}

// Walks neighbouring pairs and folds n into c while they are closer than the tolerance. After a
// merge c stays put, so its new mean is compared with the following line and several lines can
// join one after another.
void LineSorter::Cluster(std::int32_t tolerance)
{
    // A merge can change the remembered line's value or erase its node, so the next Add has to
    // search again.
    lastAdded.reset();
    bool merged = false;
    // Each round looks at the next line of the list as it was.
    ValueIndex::Ahead ahead(byValue, 1 + kAhead, byValue.Size() == lines->size());
    auto c = lines->begin();
    while (c != lines->end()) {
        const auto n = std::next(c);
        if (n == lines->end()) break;
        ahead.Next();
        std::int32_t t = tolerance;
        // Font sizes of 0.5 or less are taken as unusable, and the pair keeps the caller's
        // tolerance.
        if (c->fontSize > 0.5 && n->fontSize > 0.5) {
            const double s = std::min(c->fontSize, n->fontSize);
            if (sizeTolerances) {
                // The tests run from large to small and the last that holds wins: size 8 gives 4,
                // size 6 gives 3, size 4.5 gives 2 and size 1.5 gives 1. From 9 up the caller's
                // tolerance applies.
                t = s < 9.0 ? 4 : tolerance;
                if (s < 7.2) t = 3;
                if (s < 5.0) t = 2;
                if (s < 2.0) t = 1;
            }
            if (wideSpacing && s < 5.0) t = 2;
            if (wideSpacing && s < 2.0) t = 1;
        }
        // The limit itself separates: with t = 4, lines at 100 and 103 merge, 100 and 104 do not.
        if (std::llabs(Gap(c->value, n->value)) >= t) {
            c = n;
            continue;
        }
        // The merged value is the mean weighted by count, truncated: three items at 100 and one at
        // 103 give 403 / 4 = 100. An n without items does not pull the value.
        if (n->count != 0) {
            const std::int64_t total = std::int64_t(c->count) + n->count;
            if (total != 0)
                c->value = std::int32_t((std::int64_t(c->count) * c->value + std::int64_t(n->count) * n->value) / total);
        }
        // The counts are added only after the weighted mean, which needs c's old count.
        c->count += n->count;
        c->start = std::min(c->start, n->start);
        c->end = std::max(c->end, n->end);
        c->flagged = c->flagged || n->flagged;
        c->length += n->length;
        c->fontSize = (n->fontSize + c->fontSize) * 0.5;
        c->density = Density(c->length, c->start, c->end);
        if (c->fontId != n->fontId) c->fontId = 0;
        lines->erase(n);
        --lineCount;
        merged = true;
    }
    // Until here the index still holds old values and erased nodes, so nothing may look a line up
    // during the loop. Without a merge no value changed and the index is still right.
    if (merged) byValue.Rebuild(*lines);
}

void LineSorter::Delete(const LineIterator& it)
{
    static constexpr const char* fn = "Corvane::Morx::LineSorter::Delete";
    if (it.IsEnd()) CORVANE_THROW(wrongParam, fn);
    // A node of another list must not reach EraseNode, which would unlink it here and lower the
    // wrong count.
    if (it.GetContainer() != lines) CORVANE_THROW(wrongParam, fn);
    EraseNode(it.GetNode());
}

void LineSorter::Merge(const LineSorter* other)
{
    if (!other) CORVANE_THROW(wrongParam, "Corvane::Morx::LineSorter::Merge");
    if (other == this) {
        // Adding a list to itself doubles every line in place.
        for (Line& l : *lines) {
            l.count *= 2;
            l.length *= 2;
            l.density = Density(l.length, l.start, l.end);
        }
        // Values, nodes, bounds and font sizes stay the same, so neither the index nor lineCount
        // needs an update.
        return;
    }
    for (const Line& l : *other->lines) Add(l.value, l.count, l.length, l.start, l.end, l.flagged, l.fontId, l.fontSize);
}

LineList::iterator LineSorter::Nearest(std::int32_t value) const
{
    // On an empty list begin() is end(), so callers rule that out before they read the line.
    return byValue.Empty() ? lines->begin() : byValue.Nearest(value);
}

LineIterator LineSorter::GetLineWithValue(std::int32_t value) const
{
    if (lines->empty()) CORVANE_THROW(inconsistency, "Corvane::Morx::LineSorter::GetLineWithValue");
    const LineList::iterator node = Nearest(value);
    // The caller is about to read the line.
    Prefetch(&*node);
    return LineIterator(lines, node);
}

void LineSorter::BucketedValues::Seal()
{
    buckets.clear();
    if (values.empty()) return;
    // Example for the directory: 10, 12, 20, 40 have span 30, and shift 3 is the first to bring it
    // below 4. The five buckets start at 10, 18, 26, 34, 42 and hold positions 0, 2, 3, 3, 4.
    base = values.front();
    const std::int64_t span = std::int64_t(values.back()) - base;
    // At most about one bucket per value.
    shift = 0;
    while ((span >> shift) >= std::int64_t(values.size())) ++shift;
    // One entry more than the values occupy: its start lies above the last value, so it holds
    // values.size(), and LowerBound can read b + 1 for the highest bucket too.
    const std::size_t count = std::size_t(span >> shift) + 2;
    buckets.resize(count);
    // Runs forward once across all buckets, as their starts ascend with the values.
    std::size_t at = 0;
    for (std::size_t b = 0; b < count; ++b) {
        const std::int64_t start = base + (std::int64_t(b) << shift);
        while (at < values.size() && values[at] < start) ++at;
        buckets[b] = std::uint32_t(at);
    }
}

std::size_t LineSorter::BucketedValues::LowerBound(std::int32_t value, std::size_t size, const void* alongside,
                                                   std::size_t entrySize) const
{
    if (values.empty() || value <= values.front()) return 0;
    // Also keeps b + 1 inside the directory, which covers only the range of the values.
    if (value > values.back()) return size;
    // The answer lies between the first positions of value's bucket and of
    // the next one.
    const std::size_t b = std::size_t((std::int64_t(value) - base) >> shift);
    const std::size_t lo = buckets[b], hi = buckets[b + 1];
    if (alongside) Prefetch(static_cast<const std::byte*>(alongside) + lo * entrySize);
    // In the Seal example, 25 falls in bucket 1, positions 2 to 3; 20 is below it, so the answer
    // is 3. The cap applies when the caller counts only a leading part of the values.
    return std::min(size, lo + FirstNotBelow(values.data() + lo, hi - lo, value));
}

void LineSorter::TakeSnapshot()
{
    auto flag = [this](const Line& l, std::size_t position) {
        if (!l.flagged) return;
        // Positions and values are pushed together, so an index found in flaggedValues also
        // selects from flaggedPositions.
        flaggedPositions.push_back(std::int32_t(position));
        flaggedValues.Push(l.value);
    };
    if (byValue.Size() == lines->size() && !lines->empty()) {
        // With every line in the index (values strictly ascending), the
        // index's flat copy holds the snapshot's values, and its nodes are
        // the list's in order: the walk along them asks for the lines ahead.
        const auto f = byValue.Flatten();
        // Points at the values but shares ownership of the whole flat copy, so it stays valid
        // after the index changes and drops its own handle. Its nodes may be erased by then; the
        // snapshot is read only for values.
        snapshotValues = std::shared_ptr<const BucketedValues>(f, &f->values);
        const std::vector<ValueIndex::Node>& nodes = f->nodes;
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            if (k + kAhead < nodes.size()) Prefetch(&*nodes[k + kAhead]);
            flag(*nodes[k], k);
        }
    } else {
        auto own = std::make_shared<BucketedValues>();
        own->values.reserve(lines->size());
        std::size_t position = 0;
        for (const Line& l : *lines) {
            flag(l, position++);
            own->Push(l.value);
        }
        own->Seal();
        snapshotValues = std::move(own);
    }
    flaggedValues.Seal();
}

std::int32_t LineSorter::GetClosestLineIndex(std::int32_t value, bool flaggedOnly)
{
    // An empty snapshot is taken again, so a call before the first Add does no lasting harm. It
    // added no flagged entries that a second pass would double.
    if (!snapshotValues || snapshotValues->values.empty()) TakeSnapshot();
    const BucketedValues& snapshot = *snapshotValues;
    if (snapshot.values.empty()) return -1;
    // lineCount may have fallen since the snapshot was taken; limiting the search keeps the
    // returned position below the present number of lines.
    const std::size_t n = std::min(snapshot.values.size(), std::size_t(std::max(lineCount, 0)));
    // Values ascend strictly, so the nearest entry is found by bisection; a
    // tie keeps the earlier entry.
    auto nearest = [value](const BucketedValues& s, std::size_t size, const void* alongside) -> std::size_t {
        const std::size_t lo = s.LowerBound(value, size, alongside, sizeof(std::int32_t));
        // Every counted entry is below value, so the last one is nearest. size must be above 0,
        // which the n == 0 and m == 0 checks see to.
        if (lo == size) return size - 1;
        if (lo == 0) return 0;
        return std::llabs(Gap(s.values[lo - 1], value)) <= std::llabs(Gap(s.values[lo], value)) ? lo - 1 : lo;
    };
    if (!flaggedOnly) {
        if (n == 0) return 0;
        return std::int32_t(nearest(snapshot, n, nullptr));
    }
    // Counts the flagged entries whose position is below n, so the flagged search keeps to the
    // same leading part of the snapshot.
    const std::size_t m =
        n == snapshot.values.size()
            ? flaggedPositions.size()
            : std::size_t(std::lower_bound(flaggedPositions.begin(), flaggedPositions.end(), std::int32_t(n)) -
                          flaggedPositions.begin());
    if (m == 0) CORVANE_THROW(unknown, "Corvane::Morx::LineSorter::GetClosestLineIndex");
    return flaggedPositions[nearest(flaggedValues, m, flaggedPositions.data())];
}

std::int32_t LineSorter::GetSnapshotValue(std::int32_t position) const
{
    if (!snapshotValues || position < 0 || std::size_t(position) >= snapshotValues->values.size()) return -1;
    return snapshotValues->values[std::size_t(position)];
}

std::int32_t LineSorter::GetValueAt(std::int32_t n) const
{
    if (lines->empty() || (n > 0 && std::size_t(n) >= lines->size())) return -1;
    // A negative n reads the first line. The walk starts at the head of the list, so the cost
    // grows with n.
    return std::next(lines->begin(), std::max(n, 0))->value;
}

std::int32_t LineSorter::GetMaxCountInGroup(std::int32_t group) const
{
    std::int32_t best = 0;
    // Lets the first line of the group set the result whatever its count; 0 is returned if no line
    // has this group index.
    bool any = false;
    for (const Line& l : *lines)
        if (l.groupIndex == group && (!any || l.count > best)) {
            best = l.count;
            any = true;
        }
    return best;
}

std::int32_t LineSorter::NumberGroups()
{
    // MarkGroupEnds only sets marks, some of them on the line ahead, so all must be cleared before
    // it starts rather than as it goes.
    for (Line& l : *lines) l.groupEnd = false;
    MarkGroupEnds();
    return AssignGroupIndices();
}

void LineSorter::MarkGroupEnds()
{
    // Large enough that the first gap does not count as wide against a missing gap before it.
    double prevGap = 100000;
    // Carries the size of the second line ahead. At the last pair there is no such line, and the
    // value of the round before is used.
    double afterSize = 0.0;
    const auto end = lines->end();
    for (auto it = lines->begin(); it != end; ++it) {
        Line& l = *it;
        if (l.count == 0) continue;
        const auto nIt = NextNonEmpty(it, end);
        if (nIt == end) {
            l.groupEnd = true;
            return;
        }
        Line& n = *nIt;
        const double gap = double(Gap(n.value, l.value));
        if (l.paragraph && n.paragraph) {
            // Between two paragraph lines, a size drop above 1.5, a change between two known fonts
            // or a much shorter l ends the group at l. A much shorter n ends it at n: lengths 100
            // and 70 mark n, as 70 < 75.
            if (l.fontSize - n.fontSize > 1.5) l.groupEnd = true;
            if (l.fontId != 0 && n.fontId != 0 && l.fontId != n.fontId) l.groupEnd = true;
            if (l.length < n.length * 0.75) l.groupEnd = true;
            if (n.length < l.length * 0.75) n.groupEnd = true;
        }
        const double factor = l.paragraph ? 1.44 : wideSpacing ? 3.8 : 2.2;
        if (const auto mIt = NextNonEmpty(nIt, end); mIt != end) {
            const double nextGap = double(Gap(mIt->value, n.value));
            afterSize = mIt->fontSize;
            // The gap after l must exceed the following gap by the factor, and both must exceed
            // the font sizes. With factor 2.2 and a next gap of 10, a gap of 23 ends the group and
            // one of 21 does not.
            if (n.fontSize < gap && mIt->fontSize < nextGap && nextGap * factor < gap) l.groupEnd = true;
        }
        if (n.fontSize < gap && afterSize < prevGap && prevGap * factor < gap) l.groupEnd = true;
        prevGap = gap;
    }
}

std::int32_t LineSorter::AssignGroupIndices()
{
    // p counts paragraph groups and t the others, each from 0; -1 means that no line of that kind
    // was met.
    std::int32_t p = -1, t = -1;
    const auto end = lines->end();
    for (auto it = lines->begin(); it != end; ++it) {
        Line& l = *it;
        if (l.count == 0) continue;
        if (l.paragraph) {
            if (p == -1) p = 0;
            l.groupIndex = p;
        } else {
            if (t == -1) t = 0;
            l.groupIndex = t;
        }
        const auto n = NextNonEmpty(it, end);
        // On a change of kind the counter of the kind being entered moves on. Paragraph, row, row,
        // paragraph get 0, 0, 0, 1. A group end on l is not counted as well, since the change
        // already separates the groups.
        if (n != end && n->paragraph != l.paragraph) {
            if (l.paragraph) ++t;
            else ++p;
        } else if (l.groupEnd) {
            if (l.paragraph) ++p;
            else ++t;
        }
    }
    // 0 means there was no non-paragraph line. Otherwise at least 1, also where t is still 0
    // because a single group was followed by a paragraph line.
    return t == -1 ? 0 : std::max(t, 1);
}

void LineSorter::PromoteDenseLines()
{
    for (auto it = lines->begin(); it != lines->end(); ++it) {
        const auto n = std::next(it);
        if (n == lines->end()) break;
        // n qualifies only as a dense line that starts its group; written with !, the test also
        // turns away a NaN density. The first line of the list has no predecessor and is not
        // considered.
        if (n->paragraph || !(n->density > 0.9) || !(it->paragraph || it->groupIndex != n->groupIndex)) continue;
        const auto x = std::next(n);
        // Another non-paragraph line in the same group follows, so n is part of a larger group and
        // stays as it is.
        if (x != lines->end() && !x->paragraph && x->groupIndex == n->groupIndex) continue;
        n->paragraph = true;
    }
}

LineSorter::TokenMap LineSorter::MapFirstTokens(const Token* first) const
{
    TokenMap out;
    if (!first || lines->empty()) return out;
    for (const Token* t = first; t; t = t->next) {
        if (t->type != textToken || !t->use) continue;
        // Each token goes to the line nearest its y1, whatever the distance. Line addresses can
        // serve as keys because list nodes do not move.
        const Line* line = &*Nearest(SaturatedInt(t->y1));
        LineTokens& slot = out[line];
        if (!slot.a) slot.a = &t->AsText();
        else if (!slot.b) slot.b = &t->AsText();
    }
    return out;
}

// Both inner and outer edges of a line's first two tokens lie within
// [start + 1, end - 1] (in either order).
bool LineSorter::TokensInside(const LineTokens& t, std::int32_t start, std::int32_t end)
{
    // For tokens spanning x 100 to 140 and 160 to 200, inner is 140 and outer 160; a line from 90
    // to 210 allows 91 to 209 and holds both. Both tokens must be set, which callers check.
    const std::int32_t inner = std::min(SaturatedInt(t.a->x2), SaturatedInt(t.b->x2));
    const std::int32_t outer = std::max(SaturatedInt(t.a->x1), SaturatedInt(t.b->x1));
    const double lo = double(start) + 1, hi = double(end) - 1;
    return InRange(double(inner), lo, hi) && InRange(double(outer), lo, hi);
}

LineSorter::TokenMap LineSorter::MapFirstTokens(const std::vector<LayoutPassRecord>& records) const
{
    TokenMap out;
    if (lines->empty()) return out;
    // A line's tokens mostly come one after another: its slot is looked up
    // again only when the line changes.
    const Line* line = nullptr;
    LineTokens* slot = nullptr;
    for (const LayoutPassRecord& r : records) {
        // The test for a null slot covers the first record, whose row could equal the initial null
        // line. The pointer stays good because std::map does not move its entries when others are
        // added.
        if (r.row != line || !slot) {
            line = r.row;
            slot = &out[line];
        }
        if (!slot->a) slot->a = &r.token->AsText();
        else if (!slot->b) slot->b = &r.token->AsText();
    }
    return out;
}

void LineSorter::DemoteEnclosedParagraphLines(std::uint8_t pass, const Token* first)
{
    DemoteEnclosedParagraphLines(pass, MapFirstTokens(first), first != nullptr);
}

void LineSorter::DemoteEnclosedParagraphLines(std::uint8_t pass, const std::vector<LayoutPassRecord>& records)
{
    DemoteEnclosedParagraphLines(pass, MapFirstTokens(records), true);
}

// Looks for one to three dense paragraph lines between two non-paragraph rows and turns them into
// rows too. Group indices are not touched.
void LineSorter::DemoteEnclosedParagraphLines(std::uint8_t pass, const TokenMap& tokens, bool mapped)
{
    const auto end = lines->end();
    for (auto it = lines->begin(); it != end; ++it) {
        if (it->paragraph || it->count == 0) continue;
        int k = 0;
        bool found = false;
        auto tIt = end;
        for (auto w = NextNonEmpty(it, end); w != end; w = NextNonEmpty(w, end)) {
            if (!w->paragraph) {
                found = true;
                tIt = w;
                break;
            }
            // A loosely filled line stops the search with `found` still false, so nothing between
            // the rows is demoted.
            if (!(w->density >= 0.9)) {
                k = 0;
                break;
            }
            // More than three dense lines between two rows leave them alone.
            if (++k > 3) break;
        }
        if (!wideSpacing && found) {
            const auto after = std::next(tIt);
            // Without wide spacing, a paragraph line right after the closing row keeps the lines
            // between as they are. An empty line counts here, since this is a plain step.
            if (after != end && after->paragraph) continue;
        }
        if (!found || k < 1 || k > 3) continue;
        if (it->count == 2 && mapped) {
            const auto at = tokens.find(&*it);
            if (at != tokens.end() && at->second.a && at->second.b) {
                bool enclosed = false;
                // If both tokens of a two-item row fit within the extent of a line in between, the
                // lines are left as paragraph text.
                for (auto q = std::next(it); q != tIt && !enclosed; ++q)
                    if (q->count != 0 && TokensInside(at->second, q->start, q->end)) enclosed = true;
                if (enclosed) continue;
            }
        }
        int left = k;
        // Goes over the same k non-empty lines counted above. Later rounds start from them as
        // plain rows and find nothing more between them and the closing row.
        for (auto q = NextNonEmpty(it, end); q != end && left > 0; q = NextNonEmpty(q, end), --left) {
            q->paragraph = false;
            q->demotedInPass = pass;
        }
    }
}

void LineSorter::PromoteParagraphStarts(const Token* first) { PromoteParagraphStarts(MapFirstTokens(first)); }

void LineSorter::PromoteParagraphStarts(const std::vector<LayoutPassRecord>& records)
{
    PromoteParagraphStarts(MapFirstTokens(records));
}

void LineSorter::PromoteParagraphStarts(const TokenMap& tokens)
{
    const auto end = lines->end();
    // Group indices move up as a running offset: `shift` is owed by every
    // line from `frontier` on.
    std::int64_t shift = 0;
    auto frontier = lines->begin();
    auto settle = [&](LineList::iterator upTo) {
        while (frontier != end && frontier != std::next(upTo)) {
            frontier->groupIndex = std::int32_t(frontier->groupIndex - shift);
            ++frontier;
        }
    };
    auto p = end;
    bool firstHandled = true, promotedBefore = false;
    for (auto it = lines->begin(); it != end;) {
        const auto n = std::next(it);
        // Both l and n need their final group index before they are compared below; otherwise one
        // could still owe an earlier shift.
        settle(n == end ? it : n);
        Line& l = *it;
        bool promote = false;
        const double size = l.fontSize;
        // l has to be near n in size and distance and, unless it is the first line, more than
        // twice its size away from p. firstHandled also keeps p from being read while it is still
        // end().
        if (!l.paragraph && n != end && std::fabs(n->fontSize - size) < 1.0 && double(Gap(n->value, l.value)) < size &&
            (firstHandled || double(Gap(l.value, p->value)) > 2 * size)) {
            // Either n is a paragraph line ending at about the same place, or l has two items, n
            // has one, and l's first two tokens lie inside l's own extent.
            if (n->paragraph && double(std::llabs(Gap(n->end, l.end))) < size) promote = true;
            else if (l.count == 2 && n->count == 1) {
                const auto at = tokens.find(&l);
                promote = at != tokens.end() && at->second.a && at->second.b &&
                          TokensInside(at->second, l.start, l.end);
            }
        }
        // Continues a promotion just made: a single-item line close below p and aligned with it at
        // the start or the end is promoted as well.
        if (!promote && !l.paragraph && promotedBefore && !firstHandled && p->paragraph &&
            double(Gap(l.value, p->value)) < size && l.count == 1 &&
            (double(std::llabs(Gap(l.start, p->start))) < size || double(std::llabs(Gap(l.end, p->end))) < size))
            promote = true;
        firstHandled = false;
        promotedBefore = promote;
        if (!promote) {
            p = it;
            it = n;
            continue;
        }
        l.paragraph = true;
        if (n == end) break;
        if (n->groupIndex != l.groupIndex) {
            // n joins l's group, and the later indices close up by the same amount: with l in 1, n
            // in 2 and then 2, 3, d is 1 and they become 1, 1, 2.
            const std::int64_t d = std::int64_t(n->groupIndex) - l.groupIndex;
            n->groupIndex = std::int32_t(n->groupIndex - d);  // already settled
            shift += d;
        }
        // Each promotion takes the next line along, and the walk resumes after it with n as the
        // line before.
        n->paragraph = true;
        p = n;
        it = std::next(n);
    }
    // Lines behind the last pair, or behind a break, may still owe the shift.
    settle(lines->empty() ? end : std::prev(end));
}

}  // namespace Corvane::Morx
