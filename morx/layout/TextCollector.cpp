// The text collector: characters of one drawing pass in drawing order, put
// into reading order, rasterised for the column gutters and fed to the
// tokenizer.

#include "morx/layout/TextCollector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif
#include <limits>
#include <map>
#include <numeric>


#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/Font.h"

namespace Corvane::Morx {

namespace {

// v truncated toward zero, when it is finite and fits 32 bits.
bool TruncCollected(double v, int& out)
{
    // False for NaN and the infinities too.
    if (!(v > -2147483648.0 && v < 2147483648.0)) return false;
    out = int(v);
    return true;
}

// v within [a, b] or [b, a], bounds included.
bool InSpanCollected(double v, double a, double b)
{
    return std::fmin(a, b) <= v && v <= std::fmax(a, b);
}

bool IsUprightCollected(const CollectedGlyph& g) { return TextCollector::ReverseAngle(g.rotation) == 0; }

double TopOf(const CollectedGlyph& g) { return g.box.y - g.box.height; }
double InnerTopOf(const CollectedGlyph& g) { return TopOf(g) + 0.13 * g.box.height; }
double InnerBottomOf(const CollectedGlyph& g) { return g.box.y - 0.13 * g.box.height; }

// Whether cur overlaps its would-be neighbour s enough to stay where it is.
bool OverlapsNeighbour(const CollectedBox& cur, const CollectedBox& s)
{
    return InSpanCollected(cur.x, s.x, s.x + 0.9 * s.width) ||
           InSpanCollected(cur.x + cur.width, s.x + 0.1 * s.width, s.x + s.width) ||
           InSpanCollected(s.x, cur.x, cur.x + 0.9 * cur.width);
}

// std::memchr over a few cells, without the call for the short stretches
// of a line's rows.
const void* FindCell(const std::uint8_t* cells, std::uint8_t value, std::size_t count)
{
    if (count > 16) return std::memchr(cells, value, count);
    for (std::size_t k = 0; k < count; ++k)
        if (cells[k] == value) return cells + k;
    return nullptr;
}

// The walks of the line repair may take this many steps per record before
// the page falls back to sorting its lines.
constexpr std::uint64_t kStepsPerGlyph = 50;

}  // namespace

// --- the list

namespace {

// The size of this thread's last collector, as the next one's first guess.
thread_local std::size_t lastCollectedCount = 0;

// The emptied record arrays of this thread's last collector, kept for the next one (a page's
// records, about half a megabyte, would otherwise be mapped and faulted in afresh for every page).
struct SpareRecords {
    std::vector<CollectedGlyph> glyphs;
    std::vector<std::uint32_t> nextOf;
    std::vector<std::uint32_t> prevOf;
};

thread_local SpareRecords spareRecords;

// Arrays above this many records are not kept.
constexpr std::size_t kMaxSpareRecords = 1u << 16;

}  // namespace

TextCollector::TextCollector()
{
    SpareRecords& spare = spareRecords;
    glyphs.swap(spare.glyphs);
    nextOf.swap(spare.nextOf);
    prevOf.swap(spare.prevOf);
    glyphs.reserve(lastCollectedCount);
    nextOf.reserve(lastCollectedCount);
    prevOf.reserve(lastCollectedCount);
}

TextCollector::~TextCollector()
{
    lastCollectedCount = std::min<std::size_t>(glyphs.size(), 1u << 20);
    SpareRecords& spare = spareRecords;
    if (glyphs.capacity() > kMaxSpareRecords || glyphs.capacity() <= spare.glyphs.capacity()) return;
    glyphs.clear();
    nextOf.clear();
    prevOf.clear();
    spare.glyphs.swap(glyphs);
    spare.nextOf.swap(nextOf);
    spare.prevOf.swap(prevOf);
}

std::size_t TextCollector::AddGlyph(wchar_t character, const CollectedBox& box, int rotation,
                                    const GlyphGeometry& corners, int drawValue, std::uint32_t colour,
                                    const std::shared_ptr<Font>& font, float stretch)
{
    // The inline form, out of line: the text-showing operator adds its
    // characters here, one call among the many steps of each, while the
    // loops that do little besides adding (a glyph table's replay) take
    // the inline form into their own code. Every form (this one, the
    // record filled in by the caller, the record filled in where it goes)
    // adds at the end of the list, after the last record, through the one
    // step LinkLast, so that records added either way keep one order of
    // records and links, as the walks over the list expect.
    return AddGlyphInPlace(character, box, rotation, corners, drawValue, colour, font, stretch);
}

const std::shared_ptr<Font>* TextCollector::FontSlot(const std::shared_ptr<Font>& font)
{
    if (!font) return lastFontSlot = &CollectedGlyph::noFont;
    const auto [it, added] = fontSlots.try_emplace(font.get(), nullptr);
    if (added) it->second = &fonts.emplace_back(font);
    return lastFontSlot = it->second;
}

void TextCollector::Unlink(std::uint32_t i)
{
    const std::uint32_t p = prevOf[i], n = nextOf[i];
    (p != none ? nextOf[p] : head) = n;
    (n != none ? prevOf[n] : tail) = p;
    prevOf[i] = nextOf[i] = none;
}

void TextCollector::InsertBefore(std::uint32_t i, std::uint32_t before)
{
    const std::uint32_t p = before != none ? prevOf[before] : tail;
    prevOf[i] = p;
    nextOf[i] = before;
    (p != none ? nextOf[p] : head) = i;
    (before != none ? prevOf[before] : tail) = i;
}

void TextCollector::MoveRangeBefore(std::uint32_t first, std::uint32_t last, std::uint32_t before)
{
    // Cut [first, last] out, then splice it in before `before` (not inside
    // the range).
    const std::uint32_t p = prevOf[first], n = nextOf[last];
    (p != none ? nextOf[p] : head) = n;
    (n != none ? prevOf[n] : tail) = p;
    const std::uint32_t bp = before != none ? prevOf[before] : tail;
    prevOf[first] = bp;
    nextOf[last] = before;
    (bp != none ? nextOf[bp] : head) = first;
    (before != none ? prevOf[before] : tail) = last;
}

std::vector<std::uint32_t> TextCollector::ListOrder() const
{
    std::vector<std::uint32_t> order;
    order.reserve(glyphs.size());
    for (std::uint32_t i = head; i != none; i = nextOf[i]) order.push_back(i);
    return order;
}

void TextCollector::Relink(const std::vector<std::uint32_t>& order)
{
    head = tail = none;
    for (const std::uint32_t i : order) InsertBefore(i, none);
}

std::vector<const CollectedGlyph*> TextCollector::Ordered() const
{
    std::vector<const CollectedGlyph*> out;
    out.reserve(glyphs.size());
    for (std::uint32_t i = head; i != none; i = nextOf[i]) out.push_back(&glyphs[i]);
    return out;
}

// --- reading order

void TextCollector::OrderGlyphs()
{
    fallbackOrder = false;
    if (orderScans) RepairScannedOrder();
    else {
        FixInLineOrder();
        FixLineOrder();
    }
    ReorderPreBaseVowels();
}

void TextCollector::MarkGlyphUnits(std::size_t from, std::size_t to, bool turnRightToLeft)
{
    to = std::min(to, glyphs.size());
    if (from + 1 >= to) return;
    MarkRecords(from, to, glyphUnit);
    if (!turnRightToLeft) return;
    // A text that begins with a right-to-left letter.
    if (!IsStrongRightToLeft(glyphs[from].character)) return;
    for (std::size_t i = from, j = to - 1; i < j; ++i, --j) std::swap(glyphs[i].character, glyphs[j].character);
}

void TextCollector::ShowSpanRightToLeft(std::size_t from, std::size_t to)
{
    to = std::min(to, glyphs.size());
    if (from + 1 >= to) return;
    bool rightToLeft = false;
    const CollectedGlyph& head = glyphs[from];
    for (std::size_t i = from; i < to; ++i) {
        const CollectedGlyph& g = glyphs[i];
        if (g.character < 0 || g.character > 0x10FFFF) return;
        const int strong = StrongDirection(g.character);
        if (strong == 1) return;
        rightToLeft = rightToLeft || strong == 2;
        // Upright on the span's line.
        if (ReverseAngle(g.rotation) != 0 || std::fabs(g.box.y - head.box.y) > 0.5 * std::max(head.box.height, 1.0))
            return;
    }
    if (!rightToLeft) return;
    // The text's first character goes to the rightmost record, and so on
    // leftwards (of records at one place, the later one first), whichever
    // way the glyphs were drawn.
    std::vector<std::size_t> order(to - from);
    std::iota(order.begin(), order.end(), from);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return glyphs[a].box.x < glyphs[b].box.x; });
    std::wstring text;
    text.reserve(order.size());
    for (std::size_t i = from; i < to; ++i) text += glyphs[i].character;
    for (std::size_t k = 0; k < order.size(); ++k) glyphs[order[order.size() - 1 - k]].character = text[k];
}

void TextCollector::MarkRecords(std::size_t from, std::size_t to, RecordMark mark)
{
    to = std::min(to, glyphs.size());
    if (from >= to) return;
    if (recordMarks.size() < glyphs.size()) recordMarks.resize(glyphs.size(), unmarked);
    for (std::size_t i = from; i < to; ++i) recordMarks[i] = std::max(recordMarks[i], std::uint8_t(mark));
}

namespace {

// The Brahmic blocks whose vowel signs may stand left of their consonant:
// the block's first code point, its consonants and its signs.
struct PreBaseScript {
    wchar_t block;
    wchar_t firstConsonant, lastConsonant;
    wchar_t firstExtra, lastExtra;  // further consonants (with nukta forms), 0 for none
    wchar_t nukta, virama;          // 0 for none
    wchar_t signs[3];               // the pre-base signs, 0 where there are fewer
};
constexpr PreBaseScript kPreBaseScripts[] = {
    {0x0900, 0x0915, 0x0939, 0x0958, 0x095F, 0x093C, 0x094D, {0x093F, 0x094E, 0}},  // Devanagari
    {0x0980, 0x0995, 0x09B9, 0x09DC, 0x09DF, 0x09BC, 0x09CD, {0x09BF, 0x09C7, 0x09C8}},  // Bengali
    {0x0A00, 0x0A15, 0x0A39, 0x0A59, 0x0A5E, 0x0A3C, 0x0A4D, {0x0A3F, 0, 0}},  // Gurmukhi
    {0x0A80, 0x0A95, 0x0AB9, 0, 0, 0x0ABC, 0x0ACD, {0x0ABF, 0, 0}},  // Gujarati
    {0x0B00, 0x0B15, 0x0B39, 0x0B5C, 0x0B5F, 0x0B3C, 0x0B4D, {0x0B47, 0x0B48, 0}},  // Oriya
    {0x0B80, 0x0B95, 0x0BB9, 0, 0, 0, 0x0BCD, {0x0BC6, 0x0BC7, 0x0BC8}},  // Tamil
    {0x0D00, 0x0D15, 0x0D3A, 0, 0, 0, 0x0D4D, {0x0D46, 0x0D47, 0x0D48}},  // Malayalam
    {0x0D80, 0x0D9A, 0x0DC6, 0, 0, 0, 0x0DCA, {0x0DD9, 0x0DDB, 0}},  // Sinhala
};

const PreBaseScript* PreBaseScriptOf(wchar_t c)
{
    if (c < 0x0900 || c > 0x0DFF) return nullptr;
    for (const PreBaseScript& k : kPreBaseScripts)
        if (c >= k.block && c < k.block + 0x80) return &k;
    return nullptr;
}

bool IsPreBaseSign(wchar_t c)
{
    const PreBaseScript* s = PreBaseScriptOf(c);
    return s && (c == s->signs[0] || c == s->signs[1] || c == s->signs[2]);
}

bool IsConsonantOf(const PreBaseScript& s, wchar_t c)
{
    return (c >= s.firstConsonant && c <= s.lastConsonant) || (s.firstExtra && c >= s.firstExtra && c <= s.lastExtra);
}

void ShiftGlyph(CollectedGlyph& g, double dx)
{
    g.box.x += dx;
    g.corners.origin.x += dx;
    g.corners.along.x += dx;
    g.corners.up.x += dx;
}

}  // namespace

void TextCollector::ReorderPreBaseVowels()
{
    if (std::none_of(glyphs.begin(), glyphs.end(), [](const CollectedGlyph& g) { return IsPreBaseSign(g.character); }))
        return;
    std::vector<std::uint32_t> order = ListOrder();
    auto markOf = [this](std::uint32_t i) { return i < recordMarks.size() ? recordMarks[i] : std::uint8_t(unmarked); };
    auto replaced = [&](std::uint32_t i) { return markOf(i) == replacement; };
    // A sign of its own glyph: one that is a unit of a glyph's text stands
    // where the glyph's text puts it.
    auto ownSign = [&](std::size_t p) {
        return IsPreBaseSign(glyphs[order[p]].character) && markOf(order[p]) == unmarked &&
               ReverseAngle(glyphs[order[p]].rotation) == 0;
    };
    auto upright = [](const CollectedGlyph& g) { return ReverseAngle(g.rotation) == 0; };
    // The record at q when it is on the sign's line and may join its
    // cluster, else null.
    auto onLine = [&](const CollectedGlyph& sign, std::size_t q) -> const CollectedGlyph* {
        if (q >= order.size() || replaced(order[q])) return nullptr;
        const CollectedGlyph& g = glyphs[order[q]];
        if (!upright(g) || std::fabs(g.box.y - sign.box.y) > 0.5 * std::max(sign.box.height, 1.0)) return nullptr;
        return &g;
    };
    // Which order the page's signs were drawn in. Drawn as read (by a
    // maker that does not shape the text) a sign follows its consonant and
    // may end a word; drawn as shown it precedes its cluster and may begin
    // a word. Only a page that shows the second and never the first is
    // reordered.
    bool shown = false, read = false;
    for (std::size_t p = 0; p < order.size() && !read; ++p) {
        if (!ownSign(p)) continue;
        const CollectedGlyph& sign = glyphs[order[p]];
        const PreBaseScript& script = *PreBaseScriptOf(sign.character);
        const CollectedGlyph* next = onLine(sign, p + 1);
        if (!next || !IsConsonantOf(script, next->character) || next->box.x < sign.box.x) {
            read = true;
            break;
        }
        const CollectedGlyph* before = p > 0 ? onLine(sign, p - 1) : nullptr;
        if (!before || PreBaseScriptOf(before->character) != &script) shown = true;
    }
    if (!shown || read) return;
    bool moved = false;
    for (std::size_t p = 0; p + 1 < order.size(); ++p) {
        if (!ownSign(p)) continue;
        CollectedGlyph& sign = glyphs[order[p]];
        const PreBaseScript& script = *PreBaseScriptOf(sign.character);
        // The cluster after the sign on its line: a consonant (with its
        // nukta), then virama and consonant again, a joiner allowed after
        // a virama.
        auto member = [&](std::size_t q) { return onLine(sign, q); };
        std::size_t end = p + 1;  // one past the cluster
        const CollectedGlyph* first = member(end);
        if (!first || !IsConsonantOf(script, first->character) || first->box.x < sign.box.x) continue;
        ++end;
        for (;;) {
            if (script.nukta) {
                const CollectedGlyph* n = member(end);
                if (n && n->character == script.nukta) ++end;
            }
            const CollectedGlyph* v = member(end);
            if (!v || v->character != script.virama) break;
            std::size_t after = end + 1;
            const CollectedGlyph* j = member(after);
            if (j && (j->character == 0x200C || j->character == 0x200D)) j = member(++after);
            if (!j || !IsConsonantOf(script, j->character)) break;
            end = after + 1;
        }
        // The cluster takes the sign's place; the sign ends where the
        // cluster ended.
        const CollectedGlyph& last = glyphs[order[end - 1]];
        const double clusterEnd = last.box.x + last.box.width;
        const double dx = sign.box.x - first->box.x;
        for (std::size_t q = p + 1; q < end; ++q) ShiftGlyph(glyphs[order[q]], dx);
        ShiftGlyph(sign, clusterEnd - sign.box.width - sign.box.x);
        std::rotate(order.begin() + std::ptrdiff_t(p), order.begin() + std::ptrdiff_t(p) + 1,
                    order.begin() + std::ptrdiff_t(end));
        moved = true;
        p = end - 1;
    }
    if (moved) Relink(order);
}

namespace {

// The records of a line whose x is larger than that of every record before
// them in the list, by x (each x once): a sorted vector while the records
// come about in order, a map once a line needs an insertion far from the
// vector's end.
class RisingRecords {
public:
    void Clear() { list.clear(), tree.clear(), inTree = false; }
    bool Empty() const { return inTree ? tree.empty() : list.empty(); }
    double LastX() const { return inTree ? std::prev(tree.end())->first : list.back().first; }
    // A record right of all the others.
    void Append(double x, std::uint32_t record)
    {
        if (inTree) tree.emplace_hint(tree.end(), x, record);
        else list.emplace_back(x, record);
    }
    // The first record with x above v, and whether the one before it (if
    // any) lies left of `left`; false when there is none.
    bool FindRightOf(double v, double left, std::uint32_t& record, bool& leads)
    {
        if (inTree) {
            found = tree.upper_bound(v);
            if (found == tree.end()) return false;
            record = found->second;
            leads = found == tree.begin() || std::prev(found)->first < left;
            return true;
        }
        const auto it = std::upper_bound(list.begin(), list.end(), v,
                                         [](double a, const std::pair<double, std::uint32_t>& e) { return a < e.first; });
        if (it == list.end()) return false;
        foundAt = std::size_t(it - list.begin());
        record = it->second;
        leads = foundAt == 0 || list[foundAt - 1].first < left;
        return true;
    }
    // A record just before the one FindRightOf found, its x between that
    // one's and the one before it.
    void InsertBeforeFound(double x, std::uint32_t record)
    {
        if (!inTree && list.size() - foundAt > kMaxShift) {
            tree.insert(list.begin(), list.end());
            found = tree.find(list[foundAt].first);
            list.clear();
            inTree = true;
        }
        if (inTree) tree.emplace_hint(found, x, record);
        else list.insert(list.begin() + std::ptrdiff_t(foundAt), {x, record});
    }

    // The record just before the one FindRightOf found becomes `record`
    // (at the same x) where it is `was`; false (and nothing changed) where
    // it is not.
    bool ReplaceBeforeFound(std::uint32_t was, std::uint32_t record)
    {
        if (inTree) {
            if (found == tree.begin() || std::prev(found)->second != was) return false;
            std::prev(found)->second = record;
            return true;
        }
        if (foundAt == 0 || list[foundAt - 1].second != was) return false;
        list[foundAt - 1].second = record;
        return true;
    }

private:
    static constexpr std::size_t kMaxShift = 64;
    std::vector<std::pair<double, std::uint32_t>> list;
    std::map<double, std::uint32_t> tree;
    bool inTree{false};
    std::size_t foundAt{0};
    std::map<double, std::uint32_t>::iterator found;
};

}  // namespace

void TextCollector::FixInLineOrder()
{
    // The first record of the current line right of a point is the first
    // rising record right of it: listed when the line first asks, none moved.
    RisingRecords rising;
    std::uint32_t lineStart = none, prev = none;
    bool listed = false;
    const auto indexable = [](const CollectedBox& b) { return std::isfinite(b.x) && std::isfinite(b.x + 0.5 * b.width); };
    const auto listLine = [&](std::uint32_t to) {
        rising.Clear();
        for (std::uint32_t r = lineStart; r != to; r = nextOf[r])
            if (const CollectedBox& b = glyphs[r].box; ReverseAngle(glyphs[r].rotation) != 180 && indexable(b))
                if (rising.Empty() || rising.LastX() < b.x) rising.Append(b.x, r);
        return listed = true;
    };
    for (std::uint32_t cur = head; cur != none;) {
        const std::uint32_t following = nextOf[cur];
        const CollectedGlyph& g = glyphs[cur];
        if (ReverseAngle(g.rotation) == 180) {
            cur = following;
            continue;
        }
        if (lineStart == none || std::fabs(glyphs[lineStart].box.y - g.box.y) > 1.0) lineStart = cur, listed = false;
        const double centre = g.box.x + 0.5 * g.box.width;
        bool moved = false, leads = false;
        std::uint32_t n = none;
        if (prev != none && centre < glyphs[prev].box.x && lineStart != cur && indexable(g.box) &&
            std::fabs(glyphs[lineStart].box.y - g.box.y) < 1.0 && (listed || listLine(cur)) &&
            rising.FindRightOf(centre, g.box.x, n, leads)) {
            const std::uint32_t s = n == lineStart ? none : prevOf[n];
            // A box of negative width may reach past n; it stays.
            // A mark of no advance is no overlap with the record before
            // the place: drawn on it, it is that record's combining mark (a
            // vowel sign shown after a space that was drawn first), and a
            // letter drawn where the mark stands follows it.
            const bool markAtS = s != none && (g.box.width == 0 || glyphs[s].box.width == 0) &&
                                 !IsBlank(g.character) && !IsBlank(glyphs[s].character);
            const bool overlaps = !(g.box.x < glyphs[n].box.x) ||
                                  (s != none && !markAtS && OverlapsNeighbour(g.box, glyphs[s].box)) ||
                                  OverlapsNeighbour(g.box, glyphs[n].box);
            // A mark of no advance at the left edge of the right-to-left
            // letter before the place is that letter's: it goes left of it
            // (read after it), not right of it onto the letter that
            // precedes it when read.
            const bool onLeftEdge = s != none && g.box.width == 0 && IsCombiningMark(g.character) &&
                                    IsStrongRightToLeft(glyphs[s].character) &&
                                    std::fabs(g.box.x - glyphs[s].box.x) <= 0.02 * std::max(glyphs[s].box.height, 1.0);
            if (!overlaps && onLeftEdge && rising.ReplaceBeforeFound(s, cur)) {
                // The mark takes s's place in the rising records: what is
                // put before s later goes before its mark too.
                Unlink(cur);
                InsertBefore(cur, s);
                if (s == lineStart) lineStart = cur;
                moved = true;
            } else if (!overlaps) {
                // `leads`: cur now follows the largest x before n.
                Unlink(cur);
                InsertBefore(cur, n);
                if (n == lineStart) lineStart = cur;
                if (leads) rising.InsertBeforeFound(g.box.x, cur);
                moved = true;
            }
        }
        if (!moved) {
            prev = cur;
            if (listed && indexable(g.box) && (rising.Empty() || rising.LastX() < g.box.x)) rising.Append(g.box.x, cur);
        }
        cur = following;
    }
}

void TextCollector::FixLineOrder()
{
    if (head == none) return;
    for (const CollectedGlyph& g : glyphs)
        if (!IsUprightCollected(g)) return;
    std::uint64_t budget = kStepsPerGlyph * glyphs.size() + 1000;
    const auto step = [&budget] { return budget == 0 ? false : (--budget, true); };

    const std::uint32_t f = head;
    const CollectedGlyph& first = glyphs[f];
    std::uint32_t firstLineEnd = f;
    for (std::uint32_t r = nextOf[f]; r != none; r = nextOf[r]) {
        const CollectedBox& b = glyphs[r].box;
        if (!(b.y < first.box.y + 0.2 * first.box.height && b.y - b.height > first.box.y - 1.2 * first.box.height))
            break;
        firstLineEnd = r;
    }
    if (nextOf[f] == none || (orderScans && !AnyLineOutOfOrder(firstLineEnd))) return;

    double lowest = 0.0, lowestInnerTop = 0.0;
    std::uint32_t cur = nextOf[firstLineEnd];
    while (cur != none) {
        if (!step()) break;
        const std::uint32_t next = nextOf[cur];
        const CollectedGlyph& c = glyphs[cur];
        if (c.box.y > lowest) {
            lowest = c.box.y;
            lowestInnerTop = InnerTopOf(c);
        }
        // A line above cur's drawn after it.
        if (next != none) {
            std::uint32_t p = next;
            double runBottom = 0.0;
            bool walked = false;
            while (p != none && InnerBottomOf(glyphs[p]) < InnerTopOf(c) && step()) {
                runBottom = std::max(runBottom, glyphs[p].box.y);
                walked = true;
                p = nextOf[p];
            }
            if (budget == 0) break;
            if (walked && (p == none || TopOf(glyphs[p]) > runBottom)) {
                std::uint32_t q = prevOf[cur];
                while (q != firstLineEnd && InnerTopOf(glyphs[q]) < InnerBottomOf(c) &&
                       InnerBottomOf(glyphs[q]) > InnerTopOf(c) && step())
                    q = prevOf[q];
                if (budget == 0) break;
                MoveRangeBefore(nextOf[q], cur, p);
                cur = next;
                continue;
            }
        }
        // A character of an earlier line.
        if (InnerBottomOf(c) < lowestInnerTop) {
            const std::uint32_t start = nextOf[firstLineEnd];
            std::uint32_t p3 = start;
            while (p3 != none && p3 != cur && InnerTopOf(glyphs[p3]) < InnerBottomOf(c) &&
                   (InnerTopOf(glyphs[p3]) < InnerTopOf(c) || glyphs[p3].box.x < c.box.x) && step())
                p3 = nextOf[p3];
            if (budget == 0) break;
            bool accept = p3 != none && p3 != cur &&
                          (p3 == start || InnerBottomOf(glyphs[prevOf[p3]]) < InnerTopOf(c)) &&
                          (InnerTopOf(glyphs[p3]) >= InnerBottomOf(c) ||
                           (InnerTopOf(glyphs[p3]) >= InnerTopOf(c) && c.box.x <= glyphs[p3].box.x));
            std::uint32_t p4 = next;
            while (accept && p4 != none && c.box.y > TopOf(glyphs[p4]) && step()) {
                const CollectedGlyph& g4 = glyphs[p4];
                const CollectedGlyph& g3 = glyphs[p3];
                if ((InnerTopOf(g3) < InnerBottomOf(g4) && (InnerTopOf(g3) < InnerTopOf(g4) || g3.box.x < g4.box.x)) ||
                    (p3 != start && TopOf(g4) + 0.13 * c.box.height < InnerBottomOf(glyphs[prevOf[p3]])))
                    accept = false;
                p4 = nextOf[p4];
            }
            if (budget == 0) break;
            if (accept) {
                MoveRangeBefore(cur, p4 != none ? prevOf[p4] : tail, p3);
                cur = p4;
                continue;
            }
        }
        cur = next;
    }
    if (budget == 0) SortByLines();
}

void TextCollector::SortByLines()
{
    fallbackOrder = true;
    std::vector<std::uint32_t> order = ListOrder();
    // Lines: records by baseline, a new line where the baseline moves by
    // more than a third of the line's first height (at least a point).
    std::vector<std::uint32_t> byY = order;
    const auto key = [this](std::uint32_t i) {
        const double y = glyphs[i].box.y;
        return std::isfinite(y) ? y : std::numeric_limits<double>::max();
    };
    std::stable_sort(byY.begin(), byY.end(), [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    std::vector<double> lineTop(glyphs.size(), 0.0);
    std::vector<std::uint32_t> lineOf(glyphs.size(), 0);
    std::uint32_t line = 0;
    for (std::size_t lineFirst = 0; lineFirst < byY.size(); ++line) {
        const double firstY = key(byY[lineFirst]);
        const double tolerance = std::max(1.0, std::fabs(glyphs[byY[lineFirst]].box.height) / 3);
        std::size_t k = lineFirst;
        double top = std::numeric_limits<double>::max();
        for (; k < byY.size() && (k == lineFirst || key(byY[k]) - firstY <= tolerance); ++k) {
            const double t = TopOf(glyphs[byY[k]]);
            top = std::min(top, std::isfinite(t) ? t : key(byY[k]));
        }
        for (std::size_t m = lineFirst; m < k; ++m) {
            lineTop[byY[m]] = top;
            lineOf[byY[m]] = line;
        }
        lineFirst = k;
    }
    std::vector<double> xKey(glyphs.size(), std::numeric_limits<double>::max());
    for (const std::uint32_t i : order)
        if (std::isfinite(glyphs[i].box.x)) xKey[i] = glyphs[i].box.x;
    // A combining mark drawn on the glyph drawn just before it (a vowel sign
    // after its consonant, a point after its letter) keeps to that glyph,
    // after it, however the pen moved in between: the glyphs that follow
    // may be moved back a little past the mark, and must not come between
    // it and its letter.
    std::vector<std::uint32_t> baseOf(glyphs.size(), none);
    for (std::size_t k = 1; k < order.size(); ++k) {
        const std::uint32_t i = order[k], p = order[k - 1];
        const CollectedGlyph& g = glyphs[i];
        const std::uint32_t b = baseOf[p] != none ? baseOf[p] : p;
        const CollectedGlyph& base = glyphs[b];
        if (!IsCombiningMark(g.character) || IsBlank(base.character) || IsCombiningMark(base.character) ||
            lineOf[i] != lineOf[b] || !std::isfinite(base.box.x))
            continue;
        const double size = std::max(base.box.height, 1.0);
        if (!(g.box.x >= base.box.x - 0.5 * size && g.box.x <= base.box.x + base.box.width + 0.3 * size)) continue;
        baseOf[i] = b;
        xKey[i] = xKey[b];
    }
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (lineTop[a] != lineTop[b]) return lineTop[a] < lineTop[b];
        if (lineOf[a] != lineOf[b]) return lineOf[a] < lineOf[b];
        return xKey[a] < xKey[b];
    });
    Relink(order);
}

// --- column gutters

namespace {

// The cells of the last grid of this thread, kept for the next page so that
// each page does not map and fault in fresh memory. Every cell is empty but
// those of the rectangle the grid that left them touched (in its layout),
// which the next grid clears alone.
struct SpareGutterCells {
    std::vector<std::uint8_t> cells;
    std::size_t stride{0};
    int minCol{0};
    int maxCol{-1};
    int minRow{0};
    int maxRow{-1};
};

thread_local SpareGutterCells spareGutterCells;

}  // namespace

GutterGrid::~GutterGrid()
{
    SpareGutterCells& spare = spareGutterCells;
    if (cells.capacity() <= spare.cells.capacity()) return;
    spare.cells.swap(cells);
    // Every write of the grid stays inside its touched rectangle.
    spare.stride = std::size_t(stride);
    spare.minCol = minCol;
    spare.maxCol = IsTouched() ? maxCol : -1;
    spare.minRow = minRow;
    spare.maxRow = IsTouched() ? maxRow : -1;
}

bool GutterGrid::Create(double pageWidth, double pageHeight)
{
    cells.clear();
    gutterColumnsBefore.clear();
    markedGutters = false;
    int w = 0, h = 0;
    if (!TruncCollected(pageWidth, w) || !TruncCollected(pageHeight, h) || w < 0 || h < 0) return false;
    const std::uint64_t count = (std::uint64_t(h) + 5) * (std::uint64_t(w) + 5);
    if (count > maxCells) return false;
    width = w;
    height = h;
    stride = h + 5;
    minCol = w;
    maxCol = 0;
    minRow = h;
    maxRow = 0;
    SpareGutterCells& spare = spareGutterCells;
    if (cells.capacity() < count && spare.cells.capacity() >= count) {
        cells.swap(spare.cells);
        // Only the spare's touched rectangle holds anything but empty cells.
        const std::size_t size = cells.size();
        if (spare.maxCol >= spare.minCol && spare.maxRow >= spare.minRow)
            for (int x = spare.minCol; x <= spare.maxCol; ++x) {
                const std::size_t from = std::size_t(x) * spare.stride + std::size_t(spare.minRow);
                if (from >= size) break;
                const std::size_t length = std::min(std::size_t(spare.maxRow - spare.minRow + 1), size - from);
                std::memset(cells.data() + from, empty, length);
            }
        spare.maxCol = spare.maxRow = -1;
        cells.resize(count, empty);
    } else {
        cells.assign(count, empty);
    }
    return true;
}

namespace {
// The ink marks of the rows, written once below and compiled for the
// baseline vector unit and for the wider one (as the blank-row marking).
void MarkInkedRowsBase(std::uint8_t* out, const std::uint8_t* first, std::size_t step, int columns, std::size_t rows);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
bool HasWideVectors();
[[gnu::target("avx2")]] void MarkInkedRowsWide(std::uint8_t*, const std::uint8_t*, std::size_t, int, std::size_t);
#endif
}  // namespace

std::vector<std::uint8_t> GutterGrid::InkedRows() const
{
    const std::size_t rows = std::size_t(maxRow - minRow + 1);
    std::vector<std::uint8_t> inked(rows, 0);
    const std::size_t step = std::size_t(stride);
    const std::uint8_t* const first = cells.data() + std::size_t(minCol) * step + std::size_t(minRow);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (HasWideVectors()) {
        MarkInkedRowsWide(inked.data(), first, step, maxCol - minCol + 1, rows);
        return inked;
    }
#endif
    MarkInkedRowsBase(inked.data(), first, step, maxCol - minCol + 1, rows);
    return inked;
}

void GutterGrid::WhitenRuns(std::uint8_t* column, std::size_t r, const std::vector<std::size_t>& bandStarts,
                            int threshold, int minRun)
{
    const std::size_t rows = std::size_t(maxRow - minRow + 1);
    // A run opens at a space and closes at the next ink (or at the last
    // row); it is whitened when it is long and crosses enough bands that
    // follow rows of ink rather than empty rows. The walk starts at the
    // first space, once SettleColumn has marked the column's blank rows.
    while (r < rows) {
        const void* open = std::memchr(column + r, space, rows - r);
        if (!open) break;
        const std::size_t start = std::size_t(static_cast<const std::uint8_t*>(open) - column);
        const void* ends = start + 1 < rows ? std::memchr(column + start + 1, ink, rows - start - 1) : nullptr;
        const std::size_t end = ends ? std::size_t(static_cast<const std::uint8_t*>(ends) - column) : rows - 1;
        // The bands are counted for the long runs alone.
        bool whiten = int(end - start) > minRun;
        if (whiten) {
            int bands = 0, bandsAfterEmpty = 0;
            for (auto b = std::upper_bound(bandStarts.begin(), bandStarts.end(), start);
                 b != bandStarts.end() && *b <= end; ++b) {
                ++bands;
                if (column[*b - 1] == empty) ++bandsAfterEmpty;
            }
            whiten = bands > threshold && bands - bandsAfterEmpty > 2;
        }
        // The spaces of a run that is not whitened become ink; every cell of
        // the run is stored (most as it is), so that the loops vectorize.
        if (whiten) {
            for (std::size_t k = start; k <= end; ++k) {
                const std::uint8_t c = column[k];
                column[k] = c == blankRow || c == ink ? c : std::uint8_t(empty);
            }
        } else {
            for (std::size_t k = start; k <= end; ++k) {
                const std::uint8_t c = column[k];
                column[k] = c == space ? std::uint8_t(ink) : c;
            }
        }
        r = end + 1;
    }
}

// The gutter runs, column by column from the left: a run opens at an empty
// cell and ends at the next ink; it becomes a gutter when it is long and
// crosses enough bands of blank rows that do not lie far right of the ink
// of the rows above them.
class GutterGrid::RunMarker {
public:
    RunMarker(GutterGrid& grid, const std::vector<std::uint8_t>& inked, int threshold, int minRun)
        : g(grid), threshold(threshold), minRun(minRun), rows(inked.size()), bandLimit(grid.height / 25)
    {
        // The blank rows run across every column, and nothing in them is
        // ink: each run of them is taken in one step below.
        for (int y = g.minRow; y <= g.maxRow; ++y) {
            const bool blank = !inked[std::size_t(y - g.minRow)];
            if (!stretches.empty() && stretches.back().blank == blank) stretches.back().to = y;
            else stretches.push_back({y, y, blank, -1});
        }
        passedColumn.assign(std::size_t(g.maxCol - g.minCol + 1), 0);
        gutterColumns.assign(std::size_t(g.maxCol - g.minCol + 1), 0);
        // A run that reaches a band of more than bandLimit + 1 blank rows
        // closes in it, bandLimit + 1 rows down, and every run open at the
        // last row closes there: such rows end runs in every column, as ink
        // does.
        block = std::size_t(std::max(minRun, 0) / 2);
        if (block > 0) {
            closedIn.assign((rows + block - 1) / block, 0);
            for (const Stretch& s : stretches)
                if (s.blank && s.from + bandLimit + 1 <= s.to)
                    closedIn[std::size_t(s.from + bandLimit + 1 - g.minRow) / block] = 1;
            closedIn.back() = 1;
        }
    }

    // Column x, once the columns left of it are done and its own spaces are
    // settled; full: it is known to hold no empty cell.
    void Column(int x, bool full);

    bool marked{false};
    std::vector<std::uint8_t> gutterColumns;  // by x - minCol: whether a gutter run was marked
    // Columns whose ink leaves no run long enough are passed (on), or
    // walked like the others (off; for checks).
    bool passShortRuns{true};
    // The columns passed so.
    int passed{0};

private:
    struct Stretch {
        int from, to;
        bool blank;
        // Of a stretch with ink: the last column walked so far with ink in
        // its last row, the only row whose last ink is read (the columns
        // without an empty cell are counted by fullThrough instead, the
        // passed ones read by FarFromInk).
        int lastInk;
        // The passed columns through this one have been read for it.
        int readThrough{-1};
    };
    GutterGrid& g;
    const int threshold;
    const int minRun;
    const std::size_t rows;
    const int bandLimit;
    std::vector<Stretch> stretches;
    // Blocks of minRun / 2 rows (none when that is 0), and per block
    // whether a band of blank rows closes every run in it.
    std::size_t block{0};
    std::vector<std::uint8_t> closedIn;
    // The last column without an empty cell: all of its rows outside the
    // blank ones are ink, so it is the last ink of every stretch so far.
    int fullThrough{-1};

    // Columns passed by OnlyShortRuns, by x - minCol: their ink is read
    // from their cells when asked for (nothing changes them later).
    std::vector<std::uint8_t> passedColumn;

    int LastInk(const Stretch& s) const { return std::max(s.lastInk, fullThrough); }
    // Whether the last ink of the stretch's last row lies more than 30
    // columns left of x, the passed columns up to x read on the way (each
    // once per stretch, and none that lies farther left).
    bool FarFromInk(Stretch& s, int x)
    {
        if (x - LastInk(s) <= 30) return false;
        for (int c = std::max({g.minCol, x - 30, s.readThrough + 1}); c < x; ++c)
            if (passedColumn[std::size_t(c - g.minCol)] && g.At(c, s.to) == ink) s.lastInk = c;
        s.readThrough = std::max(s.readThrough, x - 1);
        return x - LastInk(s) > 30;
    }
    // Whether no run of the column can pass minRun rows: a run opens after
    // an ink cell (or at the first row) and closes at the next one, at the
    // closing row of a long blank band or at the last row, so with one of
    // those in every block of minRun / 2 rows no run is longer than minRun.
    bool OnlyShortRuns(const std::uint8_t* column) const
    {
        if (block == 0) return false;
        for (std::size_t r = 0; r < rows; r += block)
            if (!closedIn[r / block] && !std::memchr(column + r, ink, std::min(block, rows - r))) return false;
        return true;
    }
};

void GutterGrid::RunMarker::Column(int x, bool full)
{
    const int minRow = g.minRow, maxRow = g.maxRow;
    // Runs open at empty cells only: without one, the column just records
    // its ink.
    const std::uint8_t* column = &g.cells[std::size_t(x) * std::size_t(g.stride) + std::size_t(minRow)];
    if (full || std::memchr(column, empty, rows) == nullptr) {
        fullThrough = x;
        return;
    }
    // No run of it becomes a gutter, and its cells stay as they are.
    if (passShortRuns && OnlyShortRuns(column)) {
        passedColumn[std::size_t(x - g.minCol)] = 1;
        ++passed;
        return;
    }
    bool open = false, far = false, inBand = false;
    int start = 0, bands = 0, farBands = 0, bandLength = 0;
    auto close = [&](int y) {
        if (y - start > minRun && bands > threshold && bands - farBands > 2) {
            for (int r = start; r <= y; ++r) g.Set(x, r, gutter);
            marked = true;
            gutterColumns[std::size_t(x - g.minCol)] = 1;
        }
        open = false;
        bands = 0;
    };
    for (Stretch& s : stretches) {
        if (s.blank) {
            // First row of the band (the row above it is not blank).
            if (inBand) {
                ++bandLength;
            } else if (open) {
                ++bands;
                bandLength = 0;
                if (far) ++farBands;
            }
            if (!open) {
                bandLength += s.to - s.from;
                inBand = true;
                continue;
            }
            // Blank rows have no ink in any column.
            far = x + 1 > 30;
            if (bandLength > bandLimit || s.from == maxRow) {
                close(s.from);
                bandLength += s.to - s.from;
            } else if (s.from + (bandLimit + 1 - bandLength) <= s.to) {
                const int y = s.from + (bandLimit + 1 - bandLength);
                bandLength = bandLimit + 1 + (s.to - y);
                close(y);
            } else {
                bandLength += s.to - s.from;
                if (s.to == maxRow) close(s.to);
            }
            inBand = true;
            continue;
        }
        // Rows with ink: a run opens at the next empty cell and ends at the
        // next ink.
        inBand = false;
        if (column[s.to - minRow] == ink) s.lastInk = x;
        int y = s.from;
        while (y <= s.to) {
            const std::size_t left = std::size_t(s.to - y + 1);
            if (!open) {
                const void* p = FindCell(column + (y - minRow), empty, left);
                if (!p) break;
                y = minRow + int(static_cast<const std::uint8_t*>(p) - column);
                open = true;
                start = y;
                bands = farBands = 0;
                if (y == maxRow) {
                    close(y);
                    break;
                }
                ++y;
                if (y > s.to) far = FarFromInk(s, x);
                continue;
            }
            const void* p = FindCell(column + (y - minRow), ink, left);
            if (!p) {
                far = FarFromInk(s, x);
                if (s.to == maxRow) close(s.to);
                break;
            }
            y = minRow + int(static_cast<const std::uint8_t*>(p) - column);
            close(y);
            ++y;
        }
    }
}

void GutterGrid::CountGutterColumns(const std::vector<std::uint8_t>& gutterColumns)
{
    const std::size_t rows = std::size_t(maxRow - minRow + 1);
    gutterColumnsBefore.assign(std::size_t(maxCol - minCol + 2), 0);
    for (int x = minCol; x <= maxCol; ++x) {
        const std::uint8_t* column = &cells[std::size_t(x) * std::size_t(stride) + std::size_t(minRow)];
        const std::size_t k = std::size_t(x - minCol);
        const bool holds = gutterColumns[k] && std::memchr(column, gutter, rows) != nullptr;
        gutterColumnsBefore[k + 1] = gutterColumnsBefore[k] + (holds ? 1 : 0);
    }
}

void GutterGrid::PruneUnconfirmed(const std::vector<std::uint8_t>& gutterColumns)
{
    // The confirmations read up to 240 rows per candidate; past this many
    // cell reads the remaining gutters stay as found.
    std::uint64_t budget = 64 * std::uint64_t(cells.size());
    const std::size_t rows = std::size_t(maxRow - minRow + 1);
    // A candidate is a gutter cell right of ink, or the cell just after the
    // ink that ended the last candidate of its row. The first kind is taken
    // from the columns (row, then column, in one key) and checked again when
    // its turn comes. Pruning only turns gutter cells into ink, and none
    // appears later: in the rows below its own a candidate changes cells x
    // to j, and cell j + 1 of those rows is ink whenever cell j was not (the
    // run of ink right of j goes on down to its last row).
    const auto key = [this](int x, int y) {
        return (std::uint64_t(std::uint32_t(y - minRow)) << 32) | std::uint32_t(x - minCol);
    };
    std::vector<std::uint64_t> starts;
    for (int x = minCol + 1; x <= maxCol; ++x) {
        const std::uint8_t* column = &cells[std::size_t(x) * std::size_t(stride) + std::size_t(minRow)];
        if (!gutterColumns[std::size_t(x - minCol)] || !std::memchr(column, gutter, rows)) continue;
        const std::uint8_t* left = column - stride;
        // Blocks of rows without one are passed in vector steps.
        constexpr std::size_t kBlock = 32;
        for (std::size_t r0 = 0; r0 < rows; r0 += kBlock) {
            const std::size_t r1 = std::min(rows, r0 + kBlock);
            if (r1 - r0 == kBlock) {
                std::uint8_t any = 0;
                for (std::size_t k = 0; k < kBlock; ++k)
                    any |= std::uint8_t((column[r0 + k] == gutter) & (left[r0 + k] == ink));
                if (!any) continue;
            }
            for (std::size_t r = r0; r < r1; ++r)
                if (column[r] == gutter && left[r] == ink) starts.push_back(key(x, minRow + int(r)));
        }
    }
    if (starts.empty()) return;
    std::sort(starts.begin(), starts.end());
    // The cells through local copies of the grid's place and stride, which
    // the scans below then keep at hand.
    std::uint8_t* const base = cells.data();
    const std::size_t columnSize = std::size_t(stride);
    const auto At = [base, columnSize](int x, int y) { return Cell(base[std::size_t(x) * columnSize + std::size_t(y)]); };
    const auto Set = [base, columnSize](int x, int y, Cell c) { base[std::size_t(x) * columnSize + std::size_t(y)] = c; };
    // Whether row y has a gutter cell in [from, to] and, after the first of
    // them, an ink cell in [inkFrom, inkTo].
    const auto ConfirmsGutter = [&At](int y, int from, int to, int inkFrom, int inkTo) {
        int k = from;
        while (k <= to && At(k, y) != gutter) ++k;
        if (k > to) return false;
        for (int m = std::max(k + 1, inkFrom); m <= inkTo; ++m)
            if (At(m, y) == ink) return true;
        return false;
    };
    std::vector<int> rowStarts;
    std::size_t nextStart = 0;
    while (nextStart < starts.size()) {
        const int y = minRow + int(starts[nextStart] >> 32);
        if (budget == 0) break;
        rowStarts.clear();
        for (; nextStart < starts.size() && int(starts[nextStart] >> 32) == y - minRow; ++nextStart)
            rowStarts.push_back(minCol + int(std::uint32_t(starts[nextStart])));
        // The walk goes on at `from`; after a candidate, at `resume`, whose
        // left neighbour is then taken as ink.
        int resume = minCol, from = minCol;
        bool atResume = false;
        std::size_t e = 0;
        for (;;) {
            int x = -1;
            if (atResume) {
                atResume = false;
                if (resume <= maxCol && At(resume, y) == gutter) x = resume;
            }
            if (x < 0) {
                while (e < rowStarts.size() &&
                       (rowStarts[e] < from || At(rowStarts[e], y) != gutter || At(rowStarts[e] - 1, y) != ink))
                    ++e;
                if (e == rowStarts.size()) break;
                x = rowStarts[e++];
            }
            from = x + 1;
            int j = x + 1;
            while (j <= maxCol && At(j, y) != ink) ++j;
            int end = j;
            while (end + 1 <= maxCol && At(end + 1, y) == ink) ++end;
            if (j > maxCol || j < 1 || end >= maxCol || end == j) continue;
            const std::uint64_t width = std::uint64_t(end - x + 1);
            budget -= std::min(budget, width * 241);
            int last = y;
            for (int r = y + 1; r <= maxRow; ++r) {
                budget -= std::min(budget, width);
                bool stop = false;
                for (int k = j + 1; k < end && !stop; ++k) stop = At(k, r) != ink;
                if (end == j + 1 && At(j, r) != ink && At(end, r) != ink) stop = true;
                if (stop) break;
                last = r;
            }
            bool stays = last - y <= 1;
            if (!stays) {
                bool columnHolds = true;
                for (int r = y + 1; r <= last && columnHolds; ++r) {
                    bool found = false;
                    for (int k = x; k <= j - 1 && !found; ++k) found = At(k, r) == gutter;
                    columnHolds = found;
                }
                if (columnHolds) {
                    int confirmed = 0;
                    for (int r = y - 1; r >= std::max(minRow, y - 120) && confirmed < 2; --r)
                        if (ConfirmsGutter(r, x, j, j, end)) ++confirmed;
                    if (confirmed < 2) {
                        confirmed = 0;
                        for (int r = last + 1; r < std::min(maxRow, y + 120) && confirmed < 2; ++r)
                            if (ConfirmsGutter(r, x, j, j, end)) ++confirmed;
                    }
                    stays = confirmed >= 2;
                }
            }
            if (!stays)
                for (int r = y; r <= last; ++r)
                    for (int k = x; k <= j; ++k)
                        if (At(k, r) == gutter) Set(k, r, ink);
            resume = from = end + 1;
            atResume = true;
        }
    }
}

void GutterGrid::FindGutters(int threshold, bool reduced)
{
    if (!IsValid() || !IsTouched()) return;
    const std::vector<std::uint8_t> inked = RowsWithInk();
    const bool anyBlank = std::find(inked.begin(), inked.end(), std::uint8_t(0)) != inked.end();
    int minRun = reduced ? height / 4 : height / 2;
    if (maxRow - minRow < (2 * height) / 3) minRun = reduced ? (maxRow - minRow) / 4 : (maxRow - minRow) / 2;
    // The blank rows are the same in every column: a band starts at a blank
    // row below a row that is not blank.
    std::vector<std::size_t> bandStarts;
    for (std::size_t r = 1; r < inked.size(); ++r)
        if (!inked[r] && inked[r - 1]) bandStarts.push_back(r);
    // Each column in turn takes its blank rows, its whitened spaces and its
    // gutter runs, all of which read that column alone (and the earlier
    // columns' ink the run marker keeps), while it is at hand.
    RunMarker marker(*this, inked, threshold, minRun);
    marker.passShortRuns = passShortRuns;
    std::vector<std::uint8_t> keep(inked.size());
    for (std::size_t r = 0; r < inked.size(); ++r) keep[r] = inked[r] ? 0xff : 0;
    for (int x = minCol; x <= maxCol; ++x) {
        const bool full = SettleColumn(x, keep, anyBlank, bandStarts, threshold, minRun);
        marker.Column(x, full);
    }
    markedGutters = marker.marked;
    passedColumns = marker.passed;
    if (markedGutters) {
        PruneUnconfirmed(marker.gutterColumns);
        CountGutterColumns(marker.gutterColumns);
    }
}

namespace {

// Columns from..to of the rows y..y + 3 of the grid's cells, all to be set
// to one value.
struct RasterSpan {
    std::uint8_t* cells;
    std::size_t stride;
    bool open{false};
    int y{0};
    GutterGrid::Cell value{GutterGrid::empty};
    std::int64_t from{0};
    std::int64_t to{-1};

    void Open(int row, GutterGrid::Cell v, std::int64_t first, std::int64_t last)
    {
        open = true;
        y = row;
        value = v;
        from = first;
        to = last;
    }
    void Paint() const
    {
        if (!open) return;
        // Rows y..y + 3 of each column lie together. Local copies, which the
        // byte stores cannot change.
        std::uint8_t* const top = cells + std::size_t(y);
        const std::size_t step = stride;
        const std::uint8_t v = value;
        const std::int64_t first = from, last = to;
        // Four columns a step, by a moving pointer (none for an empty span).
        std::uint8_t* p = top + std::size_t(first) * step;
        std::size_t n = first <= last ? std::size_t(last - first + 1) : 0;
        for (; n >= 4; n -= 4, p += 4 * step) {
            std::memset(p, v, 4);
            std::memset(p + step, v, 4);
            std::memset(p + 2 * step, v, 4);
            std::memset(p + 3 * step, v, 4);
        }
        for (; n > 0; --n, p += step) std::memset(p, v, 4);
    }
};

}  // namespace

void TextCollector::MarkColumnGutters(const Options& options, const Bast::Rect<Space>& pageRect, bool reduced)
{
    static constexpr const char* fn = "Corvane::Morx::TextCollector::MarkColumnGutters";
    warnings.clear();
    grid.reset();
    auto g = std::make_unique<GutterGrid>();
    const double pageWidth = pageRect.x1 - pageRect.x0, pageHeight = pageRect.y1 - pageRect.y0;
    if (!g->Create(pageWidth, pageHeight)) {
        warnings.emplace_back(ToErrorInfo(notEnoughResources), fn, __LINE__, L"page too large for the gutter grid",
                              Bast::ToWStr(pageWidth), Bast::ToWStr(pageHeight));
        return;
    }
    PaintCells(*g, options.MiscIntD >= 2);
    const int threshold = std::max(0, options.MiscIntC);
    g->passShortRuns = passShortRunColumns;
    g->widestVectors = widestSettling;
    if (analyseGutters) g->FindGutters(reduced ? threshold / 3 : threshold, reduced);
    grid = std::move(g);
}

namespace {

// Whether a font's name makes it fixed-pitch. Out of the painting loop,
// which asks only when the font changes: the calls of the search would
// otherwise cost the loop its registers.
[[gnu::noinline]] bool FixedPitchByName(const Font& font)
{
    const std::wstring& name = font.name;
    return name.find(L"Monospace") != std::wstring::npos || name.find(L"Courier") != std::wstring::npos;
}

// A span of rows y..y + 3, columns from..to (from <= to), to take one value.
struct ClosedSpan {
    int y;
    GutterGrid::Cell value;
    int from;
    int to;
};

// The spans of a page in the order the walk closes them, then painted one
// band of columns at a time. The grid lies column by column, so a span
// writes one cache line per column, and painting the page's text lines one
// after another passed over all the columns for each line, long after the
// last line had left the cells of a column from the processor's cache.
// Band by band, a band's cells (a first-level cache's worth) take all their
// spans while they are at hand. Each cell still takes the values of the
// spans over it in the walk's order, so the grid ends the same.
struct BandedSpans {
    std::vector<ClosedSpan> spans;
    // Per band, where its spans start in `order` (band k's are
    // order[starts[k]..starts[k + 1]), in the walk's order).
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> fill;
    std::vector<std::uint32_t> order;
};

// Kept for the next page of the thread, as the grid's cells are.
thread_local BandedSpans bandedSpans;

// At most this many bytes of cells a band (the grid's column is a stride
// of cells): room left in the first-level cache for the rest of the walk.
constexpr std::size_t kBandBytes = std::size_t(32) << 10;

void PaintInBands(BandedSpans& b, std::uint8_t* cells, std::size_t stride, int first, int last)
{
    if (b.spans.empty()) return;
    // Bands of 2^shift columns, from column `first` (the spans' leftmost).
    int shift = 0;
    while ((std::size_t(2) << shift) * stride <= kBandBytes && shift < 16) ++shift;
    const std::size_t bands = std::size_t((last - first) >> shift) + 1;
    b.starts.assign(bands + 1, 0);
    for (const ClosedSpan& s : b.spans)
        for (int k = (s.from - first) >> shift, end = (s.to - first) >> shift; k <= end; ++k)
            ++b.starts[std::size_t(k) + 1];
    for (std::size_t k = 0; k < bands; ++k) b.starts[k + 1] += b.starts[k];
    b.fill.assign(b.starts.begin(), b.starts.end() - 1);
    b.order.resize(b.starts[bands]);
    for (std::size_t i = 0; i < b.spans.size(); ++i) {
        const ClosedSpan& s = b.spans[i];
        for (int k = (s.from - first) >> shift, end = (s.to - first) >> shift; k <= end; ++k)
            b.order[b.fill[std::size_t(k)]++] = std::uint32_t(i);
    }
    for (std::size_t k = 0; k < bands; ++k) {
        const int bandFrom = first + (int(k) << shift), bandTo = bandFrom + (1 << shift) - 1;
        for (std::uint32_t e = b.starts[k]; e < b.starts[k + 1]; ++e) {
            const ClosedSpan& s = b.spans[b.order[e]];
            RasterSpan span{cells, stride};
            span.Open(s.y, s.value, std::max(s.from, bandFrom), std::min(s.to, bandTo));
            span.Paint();
        }
    }
}

// Per row of minRow..maxRow, whether a cell of it holds ink once the spans
// are painted. Only the ink spans paint ink, and a cell of one lost its ink
// only to a later space span over it, so each row is read in the ink spans
// over it until one of their cells still holds ink: a few cells a row
// rather than every cell of the touched rectangle, and at worst the cells
// the spans painted.
void MarkInkedRowsFromSpans(const std::vector<ClosedSpan>& spans, const std::uint8_t* cells, std::size_t stride,
                            int minRow, int maxRow, std::vector<std::uint8_t>& inked)
{
    inked.assign(std::size_t(maxRow - minRow + 1), 0);
    for (const ClosedSpan& s : spans) {
        if (s.value != GutterGrid::ink) continue;
        for (int y = s.y; y <= s.y + 3; ++y) {
            std::uint8_t& mark = inked[std::size_t(y - minRow)];
            if (mark) continue;
            const std::uint8_t* p = cells + std::size_t(s.from) * stride + std::size_t(y);
            for (int x = s.from; x <= s.to && !mark; ++x, p += stride) mark = std::uint8_t(*p == GutterGrid::ink);
        }
    }
}

}  // namespace

void TextCollector::PaintCells(GutterGrid& g, bool widen) const
{
    // Out of MarkColumnGutters, with only what the walk needs at hand: the
    // characters' loop then keeps its values in registers.
    const int W = g.width, H = g.height;
    // Whether the last font seen is fixed-pitch by its name.
    const Font* lastFont = nullptr;
    bool lastFixed = false;
    // Through local copies of the lists, the grid's place and its touched
    // rectangle: the byte stores into the cells could otherwise change any
    // of them as far as the compiler knows.
    const CollectedGlyph* const records = glyphs.data();
    const std::uint32_t* const following = nextOf.data();
    std::uint8_t* const cells = g.CellData();
    const std::size_t stride = std::size_t(g.stride);
    int minCol = g.minCol, maxCol = g.maxCol, minRow = g.minRow, maxRow = g.maxRow;
    // The open span, field by field: its first row and value in one key
    // (row * 8 + value, -1 while none is open), which a character's own key
    // matches or not in one compare, and its columns, all in 0..W + 1. It
    // holds the columns and rows of the characters it took: the touched
    // rectangle takes them when it is closed, and the cells at the end.
    int spanKey = -1;
    int spanFrom = 0, spanTo = -1;
    BandedSpans& banded = bandedSpans;
    std::vector<ClosedSpan>& spans = banded.spans;
    spans.clear();
    // The spans closed without columns (widths below zero) paint nothing,
    // but the touched rectangle takes them as it takes the others: they are
    // rare, and taken here, the rest after the walk from the list of spans,
    // so that the walk keeps no rectangle of its own in its registers.
    const auto paint = [&] {
        if (spanKey < 0) return;
        const int spanY = spanKey >> 3;
        if (spanFrom <= spanTo) {
            spans.push_back({spanY, GutterGrid::Cell(spanKey & 7), spanFrom, spanTo});
            return;
        }
        minCol = std::min(minCol, spanFrom);
        maxCol = std::max(maxCol, spanTo);
        minRow = std::min(minRow, spanY);
        maxRow = std::max(maxRow, spanY + 3);
    };
    const bool inSpans = rasterInSpans;
    const double colsBelow = -1.0 - W, colsAbove = W + 1.0, rowsAbove = H - 1.0;
    for (std::uint32_t i = head; i != none; i = following[i]) {
        const CollectedGlyph& r = records[i];
        if (!IsUprightCollected(r)) continue;
        bool spaceLike = r.character == L' ';
        double extra = 0.0;
        if (widen && following[i] != none) {
            extra = 0.5;
            const Font* const font = r.font->get();
            if (font != lastFont) {
                lastFont = font;
                lastFixed = font && FixedPitchByName(*font);
            }
            if (!lastFixed) spaceLike = spaceLike && records[following[i]].character == L' ';
        }
        // The truncated x in 0..W, y in 0..H - 2 and width in -W..W, tested
        // before truncating (false for NaN too); then the right end in 0..W.
        const double bx = r.box.x, by = r.box.y, bw = r.box.width + extra;
        if (!(bx > -1.0 && bx < colsAbove && by > -1.0 && by < rowsAbove && bw > colsBelow && bw < colsAbove)) continue;
        const int x = int(bx), y = int(by), w = int(bw);
        const int right = x + w;
        if (right < 0 || right > W) continue;
        // y is below H - 1, which the grid's cell limit keeps far below
        // 2^28: its key cannot overflow.
        const int key = y * 8 + (spaceLike ? GutterGrid::space : GutterGrid::ink);
        // Columns x..right + 1 of rows y..y + 3. A character of the span's
        // rows and value whose columns meet or touch the span's widens it:
        // the writes in between would all have stored that same value.
        const int last = right + 1;
        if (key == spanKey && inSpans && x <= spanTo + 1 && last + 1 >= spanFrom) {
            spanFrom = std::min(spanFrom, x);
            spanTo = std::max(spanTo, last);
            continue;
        }
        paint();
        spanKey = key;
        spanFrom = x;
        spanTo = last;
    }
    paint();
    // The columns of the spans to paint.
    int paintedFrom = W + 1, paintedTo = 0;
    for (const ClosedSpan& s : spans) {
        paintedFrom = std::min(paintedFrom, s.from);
        paintedTo = std::max(paintedTo, s.to);
        minRow = std::min(minRow, s.y);
        maxRow = std::max(maxRow, s.y + 3);
    }
    minCol = std::min(minCol, paintedFrom);
    maxCol = std::max(maxCol, paintedTo);
    PaintInBands(banded, cells, stride, paintedFrom, paintedTo);
    g.minCol = minCol;
    g.maxCol = maxCol;
    g.minRow = minRow;
    g.maxRow = maxRow;
    g.inkedRowsKnown = inkedRowsFromSpans && g.IsTouched();
    if (g.inkedRowsKnown) MarkInkedRowsFromSpans(spans, cells, stride, minRow, maxRow, g.inkedRows);
}

namespace {

// One column's cells settled in one pass: rows whose keep byte is 0xff
// stay, the others (0) take the blank-row mark, and the spaces of the kept
// rows become spaceTo (ink, or space for spaces left to the run walk);
// whether the settled column holds an empty cell, which spares the run
// marker its own scan for one. Written once for the baseline vector unit,
// and in explicit steps for the wider one, which is taken where the
// processor has it.
[[gnu::always_inline]] inline bool SettleCells(std::uint8_t* __restrict column, const std::uint8_t* __restrict kept,
                                               std::size_t rows, std::uint8_t spaceTo)
{
    std::uint8_t empties = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::uint8_t c = column[r];
        const std::uint8_t v = c == GutterGrid::space ? spaceTo : c;
        const std::uint8_t settled = std::uint8_t((v & kept[r]) | (GutterGrid::blankRow & ~kept[r]));
        column[r] = settled;
        empties |= std::uint8_t(settled == GutterGrid::empty);
    }
    return empties != 0;
}

// The first row of the cells that holds a space and is kept (0xff), or
// rows.
[[gnu::always_inline]] inline std::size_t FirstKeptSpace(const std::uint8_t* __restrict column,
                                                         const std::uint8_t* __restrict kept, std::size_t rows)
{
    for (std::size_t r = 0; r < rows; ++r)
        if (column[r] == GutterGrid::space && kept[r]) return r;
    return rows;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same two in vector steps of 32 rows: one compare and mask per step
// to find the space, and for the settling a blend, the bit operations and a
// compare gathered into one mask of empty cells. The last step ends at the
// last row, over rows already taken: settling a settled cell leaves it as
// it is, and the search found no space in them.
[[gnu::target("avx2")]] bool SettleCellsWide(std::uint8_t* column, const std::uint8_t* kept, std::size_t rows,
                                             std::uint8_t spaceTo)
{
    if (rows < 32) return SettleCells(column, kept, rows, spaceTo);
    const __m256i spaces = _mm256_set1_epi8(char(GutterGrid::space)), to = _mm256_set1_epi8(char(spaceTo));
    const __m256i blank = _mm256_set1_epi8(char(GutterGrid::blankRow)), zero = _mm256_setzero_si256();
    __m256i empties = zero;
    for (std::size_t r = 0;; r = std::min(r + 32, rows - 32)) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(column + r));
        const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kept + r));
        const __m256i v = _mm256_blendv_epi8(c, to, _mm256_cmpeq_epi8(c, spaces));
        const __m256i settled = _mm256_or_si256(_mm256_and_si256(v, k), _mm256_andnot_si256(k, blank));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(column + r), settled);
        empties = _mm256_or_si256(empties, _mm256_cmpeq_epi8(settled, zero));
        if (r + 32 >= rows) break;
    }
    return !_mm256_testz_si256(empties, empties);
}

[[gnu::target("avx2")]] std::size_t FirstKeptSpaceWide(const std::uint8_t* column, const std::uint8_t* kept,
                                                       std::size_t rows)
{
    if (rows < 32) return FirstKeptSpace(column, kept, rows);
    const __m256i spaces = _mm256_set1_epi8(char(GutterGrid::space));
    for (std::size_t r = 0;; r = std::min(r + 32, rows - 32)) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(column + r));
        const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kept + r));
        const auto found = unsigned(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(c, spaces), k)));
        if (found != 0) return r + std::size_t(__builtin_ctz(found));
        if (r + 32 >= rows) return rows;
    }
}

bool HasWideVectors()
{
    static const bool wide = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
    return wide;
}

// And in steps of 64 rows where the processor has the widest vectors (and
// byte compares into masks): half the steps of the column's settling and
// search, which walk every column of the touched rectangle.
bool HasWidestVectors()
{
    static const bool widest = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0 &&
                                                          __builtin_cpu_supports("avx512f") != 0 &&
                                                          __builtin_cpu_supports("avx512bw") != 0);
    return widest;
}

[[gnu::target("avx2,avx512f,avx512bw")]] bool SettleCellsWidest(std::uint8_t* column, const std::uint8_t* kept,
                                                                std::size_t rows, std::uint8_t spaceTo)
{
    if (rows < 64) return SettleCellsWide(column, kept, rows, spaceTo);
    const __m512i spaces = _mm512_set1_epi8(char(GutterGrid::space)), to = _mm512_set1_epi8(char(spaceTo));
    const __m512i blank = _mm512_set1_epi8(char(GutterGrid::blankRow));
    __mmask64 empties = 0;
    for (std::size_t r = 0;; r = std::min(r + 64, rows - 64)) {
        const __m512i c = _mm512_loadu_si512(column + r);
        const __m512i k = _mm512_loadu_si512(kept + r);
        const __m512i v = _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(c, spaces), c, to);
        // Bit by bit k ? v : blank (the keep bytes are all ones or zeros).
        const __m512i settled = _mm512_ternarylogic_epi32(k, v, blank, 0xca);
        _mm512_storeu_si512(column + r, settled);
        empties |= _mm512_testn_epi8_mask(settled, settled);
        if (r + 64 >= rows) break;
    }
    return empties != 0;
}

[[gnu::target("avx2,avx512f,avx512bw")]] std::size_t FirstKeptSpaceWidest(const std::uint8_t* column,
                                                                         const std::uint8_t* kept, std::size_t rows)
{
    if (rows < 64) return FirstKeptSpaceWide(column, kept, rows);
    const __m512i spaces = _mm512_set1_epi8(char(GutterGrid::space));
    for (std::size_t r = 0;; r = std::min(r + 64, rows - 64)) {
        const __m512i c = _mm512_loadu_si512(column + r);
        const __m512i k = _mm512_loadu_si512(kept + r);
        const __mmask64 found = _mm512_test_epi8_mask(k, k) & _mm512_cmpeq_epi8_mask(c, spaces);
        if (found != 0) return r + std::size_t(__builtin_ctzll(found));
        if (r + 64 >= rows) return rows;
    }
}
#endif

// Per row, whether one of `columns` columns of `step` cells from `first`
// holds ink there: four columns a step, so that each row's mark is read and
// written once for them all. Compiled for both vector units, as above.
[[gnu::always_inline]] inline void MarkInkedRows(std::uint8_t* __restrict out, const std::uint8_t* first,
                                                 std::size_t step, int columns, std::size_t rows)
{
    constexpr std::uint8_t ink = GutterGrid::ink;
    int x = 0;
    for (; x + 4 <= columns; x += 4) {
        const std::uint8_t* __restrict const a = first + std::size_t(x) * step;
        const std::uint8_t* __restrict const b = a + step;
        const std::uint8_t* __restrict const c = b + step;
        const std::uint8_t* __restrict const d = c + step;
        for (std::size_t r = 0; r < rows; ++r)
            out[r] |= std::uint8_t((a[r] == ink) | (b[r] == ink) | (c[r] == ink) | (d[r] == ink));
    }
    for (; x < columns; ++x) {
        const std::uint8_t* __restrict const column = first + std::size_t(x) * step;
        for (std::size_t r = 0; r < rows; ++r) out[r] |= std::uint8_t(column[r] == ink);
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
[[gnu::target("avx2")]] void MarkInkedRowsWide(std::uint8_t* out, const std::uint8_t* first, std::size_t step,
                                               int columns, std::size_t rows)
{
    MarkInkedRows(out, first, step, columns, rows);
}
#endif

void MarkInkedRowsBase(std::uint8_t* out, const std::uint8_t* first, std::size_t step, int columns, std::size_t rows)
{
    MarkInkedRows(out, first, step, columns, rows);
}

}  // namespace

bool GutterGrid::SettleColumn(int x, const std::vector<std::uint8_t>& keep, bool anyBlank,
                              const std::vector<std::size_t>& bandStarts, int threshold, int minRun)
{
    // The blank rows take their mark (without any, keep holds 0xff for every
    // row), then the spaces are settled from the first one left after that,
    // the one the run walk starts at: blank rows hold no ink, so the marking
    // leaves every ink cell as it was.
    std::uint8_t* const column = &cells[std::size_t(x) * std::size_t(stride) + std::size_t(minRow)];
    const std::size_t rows = keep.size();
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    const bool wide = HasWideVectors(), widest = HasWidestVectors() && widestVectors;
#endif
    std::size_t r = rows;
    if (!anyBlank) {
        const void* first = std::memchr(column, space, rows);
        r = first ? std::size_t(static_cast<const std::uint8_t*>(first) - column) : rows;
    } else {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        r = widest ? FirstKeptSpaceWidest(column, keep.data(), rows)
            : wide ? FirstKeptSpaceWide(column, keep.data(), rows)
                   : FirstKeptSpace(column, keep.data(), rows);
#else
        r = FirstKeptSpace(column, keep.data(), rows);
#endif
    }
    // A run longer than minRun rows holds more than minRun cells without
    // ink from its space on, and so a whole block of minRun / 2 of them
    // wherever the blocks start: with ink in every block from the first
    // space on, no run is long and every space becomes ink. The kept rows
    // above it hold no space, and the blank ones take their mark in any
    // case, so the whole column is settled alike.
    bool shortRuns = false;
    if (r < rows) {
        const std::size_t block = std::size_t(std::max(minRun, 0) / 2);
        shortRuns = block > 0;
        for (std::size_t b = r; b < rows && shortRuns; b += block)
            shortRuns = std::memchr(column + b, ink, std::min(block, rows - b)) != nullptr;
    }
    // Nothing to mark and spaces for the walk: the cells stay as they are.
    if (!anyBlank && !shortRuns) {
        if (r < rows) WhitenRuns(column, r, bandStarts, threshold, minRun);
        return false;
    }
    const std::uint8_t spaceTo = shortRuns ? std::uint8_t(ink) : std::uint8_t(space);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    const bool anyEmpty = widest ? SettleCellsWidest(column, keep.data(), rows, spaceTo)
                          : wide ? SettleCellsWide(column, keep.data(), rows, spaceTo)
                                 : SettleCells(column, keep.data(), rows, spaceTo);
#else
    const bool anyEmpty = SettleCells(column, keep.data(), rows, spaceTo);
#endif
    if (shortRuns || r == rows) return !anyEmpty;
    // The walk may whiten spaces into empty cells.
    WhitenRuns(column, r, bandStarts, threshold, minRun);
    return false;
}

std::vector<std::uint8_t> GutterGrid::RowsWithInk()
{
    // The painting's marks serve one analysis of the cells it painted.
    if (!inkedRowsKnown || inkedRows.size() != std::size_t(maxRow - minRow + 1)) return InkedRows();
    inkedRowsKnown = false;
    return std::move(inkedRows);
}

// --- feeding the tokenizer

const GutterGrid* TextCollector::GutterSource() const
{
    return grid && grid->IsValid() && grid->IsTouched() && grid->MayHaveGutters() ? grid.get() : nullptr;
}

[[gnu::always_inline]] inline bool TextCollector::GutterLeftOf(const GutterGrid& grid, const CollectedGlyph& g)
{
    // The truncated x in 5..width and y at most height, tested before
    // truncating (false for NaN too).
    const double bx = g.box.x, by = g.box.y;
    if (!(bx >= 5.0 && bx < grid.width + 1.0 && by > -2147483648.0 && by < grid.height + 1.0)) return false;
    const int x = int(bx), y = int(by);
    const int minCol = grid.minCol, maxCol = grid.maxCol;
    const int row = std::clamp(y + 1, grid.minRow, grid.maxRow);
    // The cells read below lie in these columns.
    if (!grid.ColumnsHaveGutter(std::clamp(x - 5, minCol, maxCol), std::clamp(x - 1, minCol, maxCol))) return false;
    for (int c = x - 1; c >= x - 5; --c) {
        const GutterGrid::Cell cell = grid.At(std::clamp(c, minCol, maxCol), row);
        if (cell == GutterGrid::gutter) return true;
        if (cell == GutterGrid::ink || cell == GutterGrid::blankRow) return false;
    }
    return false;
}

template <class Next, class Sink>
[[gnu::always_inline]] inline void TextCollector::WalkFedBy(Next&& following, Sink& sink) const
{
    // Along the list: `ahead` is the first record that is no space from
    // two records after the current one on (none when there is none), its
    // place in the list `aheadAt`; each record is passed by it once.
    const GutterGrid* const gutters = GutterSource();
    std::uint32_t ahead = none;
    std::size_t aheadAt = 0;
    bool aheadAtEnd = false;
    std::size_t k = 0;
    // The records have mostly left the nearer caches since they were
    // added (the gutter grid and the tokens came between): those some way
    // after the current one in the order they were added, which the list
    // mostly keeps, are asked for ahead. Addresses past the array's end are
    // only hinted at, never read.
    const auto records = reinterpret_cast<std::uintptr_t>(glyphs.data());
    constexpr std::uintptr_t kAhead = 8 * sizeof(CollectedGlyph);
    for (std::uint32_t cur = head; cur != none; cur = following(cur), ++k) {
        const std::uintptr_t later = records + std::uintptr_t(cur) * sizeof(CollectedGlyph) + kAhead;
        __builtin_prefetch(reinterpret_cast<const void*>(later));
        __builtin_prefetch(reinterpret_cast<const void*>(later + sizeof(CollectedGlyph) - 1));
        const std::uint32_t next = following(cur);
        if (!aheadAtEnd && (ahead == none || aheadAt < k + 2)) {
            ahead = next != none ? following(next) : none;
            aheadAt = k + 2;
            while (ahead != none && glyphs[ahead].character == L' ') {
                ahead = following(ahead);
                ++aheadAt;
            }
            aheadAtEnd = ahead == none;
        }
        FedGlyph fed;
        fed.glyph = &glyphs[cur];
        fed.nextChar = next != none ? glyphs[next].character : 0;
        fed.nextNonSpaceChar = ahead != none ? glyphs[ahead].character : 0;
        fed.gutterLeft = gutters != nullptr && GutterLeftOf(*gutters, *fed.glyph);
        sink(fed);
    }
}

template <class Walk>
decltype(auto) TextCollector::InListOrder(Walk&& walk) const
{
    // The list as it was added, the usual case, by index: no link to wait
    // for at each step.
    const auto count = std::uint32_t(glyphs.size());
    if (InAddOrder()) return walk([count](std::uint32_t cur) { return cur + 1 < count ? cur + 1 : none; });
    return walk([this](std::uint32_t cur) { return nextOf[cur]; });
}

template <class Sink>
void TextCollector::WalkFed(Sink&& sink) const
{
    InListOrder([&](auto following) { WalkFedBy(following, sink); });
}

void TextCollector::ForEachFed(const std::function<void(const FedGlyph&)>& sink) const
{
    WalkFed(sink);
}

void TextCollector::FeedTokenizer(Tokenizer& tokenizer)
{
    // Only the builder touches the tokens between these characters.
    struct Feeding {
        explicit Feeding(Tokenizer& t) : tokenizer(t)
        {
            tokenizer.feedingCharacters = true;
            tokenizer.indexedAsLeft = nullptr;
        }
        ~Feeding()
        {
            tokenizer.feedingCharacters = false;
            tokenizer.indexedAsLeft = nullptr;
        }
        Tokenizer& tokenizer;
    } feeding(tokenizer);
    // Each character is read where the collector holds it.
    WalkFed([&tokenizer](const FedGlyph& fed) {
        tokenizer.AddCollectedCharacter(*fed.glyph, fed.nextChar, fed.nextNonSpaceChar, fed.gutterLeft);
    });
}

// --- reading order, the usual case

bool TextCollector::AnyLineOutOfOrder(std::uint32_t firstLineEnd) const
{
    // FixLineOrder's walk from after the first line changes the list only
    // at a record whose next one lies above it, or which lies above the
    // lowest record before it; nothing else it does changes anything, and
    // with none such its budget, a step per record, cannot run out. Its
    // tests as it makes them (false for NaN alike), each record's inner
    // bottom taken once.
    std::uint32_t cur = nextOf[firstLineEnd];
    if (cur == none) return false;
    double lowest = 0.0, lowestInnerTop = 0.0;
    double innerBottom = InnerBottomOf(glyphs[cur]);
    for (;;) {
        const CollectedGlyph& c = glyphs[cur];
        const double innerTop = InnerTopOf(c), bottom = innerBottom;
        if (c.box.y > lowest) {
            lowest = c.box.y;
            lowestInnerTop = innerTop;
        }
        const std::uint32_t next = nextOf[cur];
        if (next == none) return bottom < lowestInnerTop;
        innerBottom = InnerBottomOf(glyphs[next]);
        if (innerBottom < innerTop || bottom < lowestInnerTop) return true;
        cur = next;
    }
}

bool TextCollector::InAddOrder() const
{
    // Every link to the record added next and the last to none: a walk of
    // the links over a few kilobytes without a branch per record.
    const std::size_t count = glyphs.size();
    if (count == 0) return true;
    if (head != 0 || nextOf[count - 1] != none) return false;
    const std::uint32_t* const links = nextOf.data();
    const auto last = std::uint32_t(count - 1);
    std::uint32_t off = 0;
    for (std::uint32_t i = 0; i < last; ++i) off |= links[i] ^ (i + 1);
    return off == 0;
}

template <class Next>
[[gnu::always_inline]] inline TextCollector::ScannedOrderResult TextCollector::ScanOrder(Next&& following) const
{
    // FixInLineOrder's test for a record to move, FixLineOrder's test of
    // the rotations and AnyLineOutOfOrder after the first line in one walk,
    // each record read once. FixInLineOrder moves a record only when it is
    // not the first of its line and its centre lies left of the start of
    // the record before it (turned-over records left out), and nothing
    // before the first such record: without one, the usual page drawn in
    // order, it would leave the list as it is, so that the other two hold
    // for the list FixLineOrder gets. The lines start by its walk's rule,
    // and the tests are its own (false for NaN alike).
    ScannedOrderResult scan;
    bool inLine = false, inFirstLine = true, afterFirstLine = false;
    double lineY = 0.0, beforeX = 0.0;
    double lowest = 0.0, lowestInnerTop = 0.0, lastInnerTop = 0.0;
    const CollectedBox* const first = head != none ? &glyphs[head].box : nullptr;
    for (std::uint32_t cur = head; cur != none; cur = following(cur)) {
        const CollectedGlyph& g = glyphs[cur];
        const CollectedBox& b = g.box;
        if (g.rotation != 0 && ReverseAngle(g.rotation) != 0) scan.upright = false;
        // FixInLineOrder's tests, in its order.
        if (g.rotation == 0 || ReverseAngle(g.rotation) != 180) {
            if (!inLine || std::fabs(lineY - b.y) > 1.0) {
                lineY = b.y;
                inLine = true;
            } else if (b.x + 0.5 * b.width < beforeX && std::fabs(lineY - b.y) < 1.0) {
                scan.behind = true;
                break;
            }
            beforeX = b.x;
        }
        // FixLineOrder's first line: the records after the first one inside
        // its bounds; AnyLineOutOfOrder's from the first one outside on,
        // the test against the next record made at that one.
        if (cur == head || scan.lineOutOfOrder) continue;
        if (inFirstLine) {
            if (b.y < first->y + 0.2 * first->height && b.y - b.height > first->y - 1.2 * first->height) continue;
            inFirstLine = false;
        }
        const double innerTop = InnerTopOf(g), innerBottom = InnerBottomOf(g);
        if (afterFirstLine && innerBottom < lastInnerTop) scan.lineOutOfOrder = true;
        if (b.y > lowest) {
            lowest = b.y;
            lowestInnerTop = innerTop;
        }
        if (innerBottom < lowestInnerTop) scan.lineOutOfOrder = true;
        lastInnerTop = innerTop;
        afterFirstLine = true;
    }
    return scan;
}

void TextCollector::RepairScannedOrder()
{
    const ScannedOrderResult scan = InListOrder([this](auto following) { return ScanOrder(following); });
    if (scan.behind) {
        FixInLineOrder();
        FixLineOrder();
        return;
    }
    // FixLineOrder stops at the same tests, made again from its own walk.
    if (head == none || !scan.upright || nextOf[head] == none || !scan.lineOutOfOrder) return;
    FixLineOrder();
}

}  // namespace Corvane::Morx
