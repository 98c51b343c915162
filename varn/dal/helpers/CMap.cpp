/*
 * Translates between character codes, CIDs and UTF-16 text for CMaps, in both directions. The
 * entry classes check and hold single codes and code ranges. BuildIndex turns the entry lists into
 * indexes that store list positions, so it has to run after the lists change and before the next
 * lookup. A lookup tries the map's own entries, kind by kind, and within one kind the entry listed
 * first wins; what the map does not answer goes on to its parent. Maps with many entries also get
 * a table of 65536 cells that answers from two bytes at once, and without that table the indexes
 * give the result.
 */
#include "varn/dal/helpers/CMap.h"

#include <algorithm>
#include <atomic>
#include <numeric>

#include "varn/Errors.h"

namespace Corvane::Varn::DAL::Helpers {

namespace {

// Reads the first n bytes as a big-endian number, so 81 40 gives 0x8140. The caller guarantees
// that n is not above bytes.size(); beyond eight bytes the leading ones are shifted out.
std::uint64_t CMapCodeValue(std::string_view bytes, std::size_t n) noexcept
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<std::uint8_t>(bytes[i]);
    return v;
}

// Pairs of bytes become UTF-16 units, high byte first. An odd byte at the end becomes a unit of
// its own: 00 41 42 gives U+0041 and U+0042.
std::u16string CMapDestinationText(std::string_view bytes)
{
    std::u16string out;
    out.reserve((bytes.size() + 1) / 2);
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<char16_t>((static_cast<std::uint8_t>(bytes[i]) << 8) |
                                            static_cast<std::uint8_t>(bytes[i + 1])));
    if (i < bytes.size()) out.push_back(static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i])));
    return out;
}

// Parents are linked so that no loop closes; the cap is a second guard.
constexpr int kCMapParentWalk = 64;

// The offset a bfrange adds to the last unit of its text for a code it covers.
std::uint32_t CMapRangeOffset(const BFRange& range, std::string_view code) noexcept
{
    // Each byte's distance from the low code is one digit in base 256: for low 81 40 the code 82
    // 41 gives 1 * 256 + 1 = 257. Bytes of the code beyond the range's length are ignored, so
    // callers may pass the rest of a string. The mask keeps 16 bits, as the result is added to one
    // UTF-16 unit.
    const std::string& low = range.Low();
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < low.size() && i < code.size(); ++i)
        offset = ((offset << 8) + (static_cast<std::uint8_t>(code[i]) - static_cast<std::uint8_t>(low[i]))) & 0xFFFFu;
    return offset;
}

// The text of a code a bfrange covers, written into out.
void CMapRangeText(const BFRange& range, std::string_view code, std::u16string& out)
{
    // back() needs at least one unit, which the BFRange constructor ensures by refusing an empty
    // destination. Only the last unit changes; the units before it are the same for each code of
    // the range.
    out.assign(range.Unicode());
    out.back() = static_cast<char16_t>((out.back() + CMapRangeOffset(range, code)) & 0xFFFFu);
}

// The cells of CIDToUnicodeCMap::cidTable: a kind in the top three bits, then
// a UTF-16 unit or an entry index. Kind 0 passes the CID to the parent.
constexpr std::uint32_t kCMapCIDParent = 0, kCMapCIDUnit = 1, kCMapCIDChar = 2, kCMapCIDRange = 3, kCMapCIDStop = 4;
// Three bits of kind leave 29 bits for the payload. A map with more entries than that mask can
// number gets no table.
constexpr unsigned kCMapCIDKindShift = 29;
constexpr std::uint32_t kCMapCIDIndexMask = (1u << kCMapCIDKindShift) - 1;

// The kinds of EncodingCMap::codeKinds; the low three bits hold the code
// length. A general cell takes the indexes (a longer code may start there).
constexpr std::uint8_t kCMapCodeGeneral = 0x00, kCMapCodeParent = 0x10, kCMapCodeMapped = 0x20,
                       kCMapCodeNotdef = 0x30;
// A mapped or notdef cell joins kind and length in one byte: 0x22 is a mapped code of two bytes.
// The general and parent kinds carry no length and are compared as whole bytes.
constexpr std::uint8_t kCMapCodeKindMask = 0xF0, kCMapCodeLengthMask = 0x07;

// The cells of a two-byte table under the first two bytes of a range of
// codes: its rectangle of prefixes.
template <class F>
bool CMapForEachPrefixCell(std::string_view low, std::string_view high, std::size_t& budget, F&& f)
{
    // A one-byte range covers each possible second byte, hence 00 to FF when there is no second
    // one. Bytes after the second play no part.
    const unsigned l0 = static_cast<std::uint8_t>(low[0]), h0 = static_cast<std::uint8_t>(high[0]);
    const unsigned l1 = low.size() > 1 ? static_cast<std::uint8_t>(low[1]) : 0u;
    const unsigned h1 = high.size() > 1 ? static_cast<std::uint8_t>(high[1]) : 0xFFu;
    // The size is charged to the budget before a cell is visited, so a list of wide, overlapping
    // ranges cannot make table building run long. 81 40 to 9F FC costs 31 * 189 = 5859 cells. On
    // false no cell of this range was visited, and the callers give up the table.
    const std::size_t cells = std::size_t(h0 - l0 + 1) * (h1 - l1 + 1);
    if (h0 < l0 || h1 < l1 || cells > budget) return false;
    budget -= cells;
    for (unsigned b0 = l0; b0 <= h0; ++b0)
        for (unsigned b1 = l1; b1 <= h1; ++b1) f((b0 << 8) | b1);
    return true;
}

// One switch for the whole process, off until SetCMapResourceRequests turns it on. It is atomic
// because maps may be used from several threads.
std::atomic<bool> cmapResourceRequests{false};

}  // namespace

// ---- entries ---------------------------------------------------------------

CSChar::CSChar(std::string c) : code(std::move(c))
{
    // An empty code would match any input with length 0, and a reader stepping through a string by
    // code length would not advance.
    if (code.empty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::CSChar::CSChar");
}

// A prefix test: the bytes may go on after the code.
bool CSChar::Matches(std::string_view bytes) const noexcept
{
    return bytes.size() >= code.size() && bytes.compare(0, code.size(), code) == 0;
}

// Both ends need the same length, and no byte of high may lie below its counterpart in low. Byte
// differences such as high[i] - low[i] are taken without a further check later on. The syntax
// error carries the index of the first byte that breaks the rule.
CSRange::CSRange(std::string l, std::string h) : low(std::move(l)), high(std::move(h))
{
    if (low.empty() || high.size() != low.size())
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::CSRange::CSRange");
    for (std::size_t i = 0; i < low.size(); ++i)
        if (static_cast<std::uint8_t>(high[i]) < static_cast<std::uint8_t>(low[i]))
            CORVANE_THROW(ERR_PDF_SYNTAX, "Corvane::Varn::DAL::Helpers::CSRange::CSRange", Bast::ToWStr(i));
}

// Each byte is held against its own bounds, so a range is a rectangle and not a numeric interval.
// 81 40 to 9F FC holds 81 FC but not 82 00, although 0x8200 lies between the two ends as a number.
bool CSRange::Matches(std::string_view bytes) const noexcept
{
    if (bytes.size() < low.size()) return false;
    for (std::size_t i = 0; i < low.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < static_cast<std::uint8_t>(low[i]) || b > static_cast<std::uint8_t>(high[i])) return false;
    }
    return true;
}

BFChar::BFChar(std::string c, std::string_view destination) : CSChar(std::move(c))
{
    if (destination.empty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::BFChar::BFChar");
    unicode = CMapDestinationText(destination);
}

// The destination is the text of the low code; the other codes count up from it in the last unit.
// That is why it may not be empty.
BFRange::BFRange(std::string l, std::string h, std::string_view destination) : CSRange(std::move(l), std::move(h))
{
    if (destination.empty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::BFRange::BFRange");
    unicode = CMapDestinationText(destination);
}

// Does not test whether the code lies in the range; the caller has to have matched it first.
std::u16string BFRange::CharCode2Unicode(std::string_view code) const
{
    std::u16string out;
    CMapRangeText(*this, code, out);
    return out;
}

bool BFRange::ProducesText(std::u16string_view t) const noexcept
{
    // The text may be longer than the range's own; only its first m units are looked at. All units
    // but the last must be equal, and the last must share its high byte and lie within the span of
    // the final code byte. For 20 to 7E starting at U+0020, the text U+0041 has d = 0x21 against a
    // span of 0x5E and is accepted.
    const std::size_t m = unicode.size();
    if (t.size() < m) return false;
    if (t.compare(0, m - 1, std::u16string_view(unicode).substr(0, m - 1)) != 0) return false;
    if ((t[m - 1] & 0xFF00) != (unicode[m - 1] & 0xFF00)) return false;
    const unsigned d = ((t[m - 1] & 0xFF) - (unicode[m - 1] & 0xFF)) & 0xFFu;
    const unsigned span = static_cast<std::uint8_t>(high.back()) - static_cast<std::uint8_t>(low.back());
    return d <= span;
}

std::string BFRange::Unicode2CharCode(std::u16string_view t) const
{
    // After this test low's last byte plus d is at most high's last byte, so the addition below
    // cannot carry into the byte before. With the range 20 to 7E from U+0020, U+0041 gives 0x20 +
    // 0x21 = code 41.
    if (!ProducesText(t)) CORVANE_THROW(ERR_OUT_OF_RANGE, "Corvane::Varn::DAL::Helpers::BFRange::Unicode2CharCode");
    const std::size_t m = unicode.size();
    const unsigned d = ((t[m - 1] & 0xFF) - (unicode[m - 1] & 0xFF)) & 0xFFu;
    return AdjustCharCode(low, d);
}

CIDChar::CIDChar(std::string c, std::uint32_t id) : CSChar(std::move(c)), cid(id)
{
    // CID 0 is .notdef, which the lookups report for a code without a mapping, so a mapping onto
    // it would not be told apart.
    if (cid == 0) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::CIDChar::CIDChar");
}

CIDRange::CIDRange(std::string l, std::string h, std::uint32_t firstCID) : CSRange(std::move(l), std::move(h)), first(firstCID)
{
    // The span is counted in base 256 over the byte differences, as CharCode2CID counts. 81 40 to
    // 82 FC has 1 * 256 + 188 = 444, so a first CID of 100 gives a last one of 544. The sum can
    // wrap past 32 bits; last is then below first, and the searches by CID pass over such a range.
    std::uint32_t span = 0;
    for (std::size_t i = 0; i < low.size(); ++i)
        span = (span << 8) + (static_cast<std::uint8_t>(high[i]) - static_cast<std::uint8_t>(low[i]));
    last = first + span;
}

std::uint32_t CIDRange::CharCode2CID(std::string_view code) const noexcept
{
    // Expects a code that already matched the range. Only low.size() bytes are read, which lets
    // BuildCodeTable pass two bytes for a one-byte range.
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < low.size() && i < code.size(); ++i)
        offset = (offset << 8) + (static_cast<std::uint8_t>(code[i]) - static_cast<std::uint8_t>(low[i]));
    return first + offset;
}

// The offset of the CID is added to the low code as a plain number, which can land between two
// rows of the rectangle. With 81 40 to 82 FC, offset 192 gives 82 00, whose second byte is below
// 40, so Matches rejects it: no code of the range has that CID. On false out is left as it was.
bool CIDRange::CID2CharCode(std::uint32_t cid, std::string& out) const
{
    if (cid < first || cid > last || last < first) return false;
    std::string code = AdjustCharCode(low, cid - first);
    if (!Matches(code)) return false;
    out = std::move(code);
    return true;
}

// Adds to the code as a big-endian number and keeps its length: 00 FF plus 1 is 01 00. A carry out
// of the first byte is dropped. The sum is held in 64 bits, hence the limit of eight bytes.
std::string AdjustCharCode(std::string_view code, std::uint32_t amount)
{
    if (code.size() > 8) CORVANE_THROW(ERR_NOT_IMPLEMENTED, "Corvane::Varn::DAL::Helpers::Adjust", Bast::ToWStr(code.size()));
    std::uint64_t v = CMapCodeValue(code, code.size()) + amount;
    std::string out(code.size(), '\0');
    for (std::size_t i = code.size(); i-- > 0;) {
        out[i] = static_cast<char>(v & 0xFF);
        v >>= 8;
    }
    return out;
}

// ---- indexes ---------------------------------------------------------------

void IntervalIndex::Build(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& intervals, unsigned byShift)
{
    // After Build, segment j runs from starts[j] up to the next start, and entries[j] is the list
    // position of the interval that owns it, or npos for a gap. The old content has to go first,
    // since both ways of building append.
    starts.clear();
    entries.clear();
    buckets.clear();
    shift = byShift;
    // Intervals in increasing order and apart (a sorted list of single
    // codes, as the predefined maps are written): the segments are the
    // intervals and the gaps between them, as the painting would give.
    bool ordered = true;
    {
        bool any = false;
        std::uint64_t previousHigh = 0;
        for (const auto& [lo, hi] : intervals) {
            // A pair with lo above hi is an empty place holder. Callers use it to keep list
            // positions aligned with their entry lists, so it is skipped but still counted.
            if (lo > hi) continue;
            if (any && (previousHigh == UINT64_MAX || lo <= previousHigh)) {
                ordered = false;
                break;
            }
            any = true;
            previousHigh = hi;
        }
    }
    if (ordered) {
        starts.reserve(intervals.size() * 2);
        entries.reserve(intervals.size() * 2);
        // For 5..7, 8..8 and 20..29 the starts become 5, 8, 9, 20, 30 and the entries 0, 1, npos,
        // 2, npos. The gap at 9 and the one at 30 are what makes 9 or 31 come out as not found.
        std::uint64_t gap = 0;  // where the gap after the last interval starts
        bool open = false;
        for (std::uint32_t k = 0; k < intervals.size(); ++k) {
            const auto [lo, hi] = intervals[k];
            if (lo > hi) continue;
            if (open && gap < lo) {
                starts.push_back(gap);
                entries.push_back(npos);
            }
            starts.push_back(lo);
            entries.push_back(k);
            // An interval that reaches the largest value has no gap after it. hi + 1 wraps to 0
            // there, and open keeps that value from being used.
            open = hi != UINT64_MAX;
            gap = hi + 1;
        }
        if (open) {
            starts.push_back(gap);
            entries.push_back(npos);
        }
    } else {
        Paint(intervals);
    }
    if (starts.empty()) return;
    // buckets[b] is the first segment starting in bucket b or a later one, with a 257th cell as
    // the end of the last bucket. Values whose shifted part is above 255 share bucket 255. Walking
    // backwards leaves the lowest segment number in each bucket.
    buckets.assign(257, static_cast<std::uint32_t>(starts.size()));
    for (std::size_t j = starts.size(); j-- > 0;) {
        const std::uint64_t b = std::min<std::uint64_t>(starts[j] >> shift, 255);
        buckets[b] = static_cast<std::uint32_t>(j);
    }
    // Empty buckets take over the number of the next filled one. Without this they would point at
    // the end, and Find would start from the wrong segment.
    for (std::size_t b = 256; b-- > 0;) buckets[b] = std::min(buckets[b], buckets[b + 1]);
}

void IntervalIndex::Paint(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& intervals)
{
    // Elementary segments between the end points; each takes the first
    // interval (in list order) covering it. "Next unpainted segment" links
    // with path halving keep the painting near linear.
    std::vector<std::uint64_t> points;
    points.reserve(intervals.size() * 2);
    for (const auto& [lo, hi] : intervals) {
        if (lo > hi) continue;
        points.push_back(lo);
        // An interval up to the largest value has no end point, as hi + 1 would wrap to 0; the
        // loop below takes m as its end instead.
        if (hi != UINT64_MAX) points.push_back(hi + 1);
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    const std::size_t m = points.size();
    if (m == 0) return;
    std::vector<std::uint32_t> paint(m, npos);
    std::vector<std::uint32_t> next(m + 1);
    std::iota(next.begin(), next.end(), 0u);
    // Follows the links to the first unpainted segment at or after j. The extra element next[m]
    // links to itself, so the walk ends there when all segments to the right are painted.
    auto find = [&](std::uint32_t j) {
        while (next[j] != j) {
            next[j] = next[next[j]];
            j = next[j];
        }
        return j;
    };
    for (std::uint32_t k = 0; k < intervals.size(); ++k) {
        const auto [lo, hi] = intervals[k];
        if (lo > hi) continue;
        // lo and hi + 1 were both put into points, so the searches hit them exactly. For 0..9 and
        // 5..20 the points are 0, 5, 10, 21. The first interval paints segments 0 and 1, and the
        // second gets only segment 2, from 10 to 20.
        const auto a = static_cast<std::uint32_t>(std::lower_bound(points.begin(), points.end(), lo) - points.begin());
        const auto b = hi == UINT64_MAX ? static_cast<std::uint32_t>(m)
                                        : static_cast<std::uint32_t>(std::lower_bound(points.begin(), points.end(), hi + 1) -
                                                                     points.begin());
        for (std::uint32_t j = find(a); j < b; j = find(j)) {
            paint[j] = k;
            next[j] = j + 1;
        }
    }
    // Neighbouring segments of one interval merge.
    for (std::size_t j = 0; j < m; ++j) {
        // Gaps merge as well, since npos is compared like a list position. In the example above
        // the start at 5 disappears and 0, 10, 21 remain.
        if (!entries.empty() && entries.back() == paint[j]) continue;
        starts.push_back(points[j]);
        entries.push_back(paint[j]);
    }
}

std::uint32_t IntervalIndex::Find(std::uint64_t value) const
{
    // An empty index has no buckets either, so this test has to come before they are read.
    if (starts.empty()) return npos;
    const std::uint64_t b = std::min<std::uint64_t>(value >> shift, 255);
    // The segment holding value starts in its bucket or is the one before.
    const auto first = starts.begin() + buckets[b];
    const auto last = starts.begin() + buckets[b + 1];
    // Gives the first start above value, so the segment before it holds value. When the range
    // between the buckets is empty, the result is its end and the step back still reaches the
    // right segment. A value below the first start has no segment at all.
    auto it = std::upper_bound(first, last, value);
    if (it == starts.begin()) return npos;
    return entries[static_cast<std::size_t>(it - starts.begin()) - 1];
}

void IntervalIndex::LowerTo(std::vector<std::uint32_t>& table, unsigned repeat) const
{
    // repeat is 8 for one-byte codes and 0 for two-byte ones. A one-byte code 41 then fills the
    // cells 0x4100 to 0x41FF, one for each byte that may follow it. The minimum keeps an entry
    // listed earlier, and relies on unset cells holding npos as the largest number.
    const std::uint64_t limit = table.size() >> repeat;
    for (std::size_t j = 0; j < starts.size() && starts[j] < limit; ++j) {
        if (entries[j] == npos) continue;
        const std::uint64_t end = std::min<std::uint64_t>(j + 1 < starts.size() ? starts[j + 1] : limit, limit);
        for (std::uint64_t i = starts[j] << repeat; i < (end << repeat); ++i) table[i] = std::min(table[i], entries[j]);
    }
}

void CodeIndex::Build(const std::vector<std::string_view>& lows, const std::vector<std::string_view>& highs)
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> intervals[4];
    for (auto& l : lengths) l.rectangles.clear();
    // Each length gets a list as long as the entries, filled with empty pairs, so that the
    // position found in any of them is the entry's own number.
    for (auto& v : intervals) v.assign(lows.size(), {1, 0});
    for (std::uint32_t k = 0; k < lows.size(); ++k) {
        const std::size_t n = lows[k].size();
        // Codes longer than four bytes are left out, so a Find does not return them.
        if (n == 0 || n > 4 || highs[k].size() != n) continue;
        // When only the last byte differs, the codes are consecutive numbers and one interval
        // holds them, as for 81 40 to 81 FC. Otherwise the numeric interval would take in codes
        // outside the byte bounds, so the range is kept as a rectangle. Its bounds are copied,
        // because the views need only last for this call.
        if (lows[k].compare(0, n - 1, highs[k].substr(0, n - 1)) == 0)
            intervals[n - 1][k] = {CMapCodeValue(lows[k], n), CMapCodeValue(highs[k], n)};
        else
            lengths[n - 1].rectangles.push_back({k, std::string(lows[k]), std::string(highs[k])});
    }
    // The shift leaves the first byte of the code as the bucket number, for example 8 bits for
    // two-byte codes.
    for (std::size_t n = 0; n < 4; ++n) lengths[n].intervals.Build(intervals[n], static_cast<unsigned>(8 * n));
}

std::uint32_t CodeIndex::Find(std::string_view bytes, std::size_t onlyLength) const
{
    // The lowest list position wins over all code lengths, so a short entry listed early beats a
    // longer one listed later. onlyLength 0 admits each length up to four; empty input gives npos.
    std::uint32_t best = npos;
    const std::size_t maxN = std::min<std::size_t>(4, bytes.size());
    for (std::size_t n = 1; n <= maxN; ++n) {
        if (onlyLength != 0 && n != onlyLength) continue;
        const Length& l = lengths[n - 1];
        if (!l.intervals.Empty()) best = std::min(best, l.intervals.Find(CMapCodeValue(bytes, n)));
        for (const Rectangle& r : l.rectangles) {
            // Rectangles are stored in list order, so from here on none can beat what was found
            // already.
            if (r.entry >= best) break;
            bool ok = true;
            for (std::size_t i = 0; i < n && ok; ++i) {
                const auto b = static_cast<std::uint8_t>(bytes[i]);
                ok = b >= static_cast<std::uint8_t>(r.low[i]) && b <= static_cast<std::uint8_t>(r.high[i]);
            }
            if (ok) {
                best = r.entry;
                break;
            }
        }
    }
    return best;
}

bool CodeIndex::FindAllTwoByte(std::vector<std::uint32_t>& table, std::size_t onlyLength, std::size_t& budget) const
{
    // Each cell ends up with what Find would give for those two bytes from the entries of one and
    // two bytes. Longer codes are not looked at; BuildCodeTable marks their cells separately. The
    // budget is shared by the calls of one build, and after false the table is only partly filled
    // and must be dropped.
    table.assign(65536, npos);
    for (std::size_t n = 1; n <= 2; ++n) {
        if (onlyLength != 0 && n != onlyLength) continue;
        const Length& l = lengths[n - 1];
        l.intervals.LowerTo(table, n == 1 ? 8 : 0);
        for (const Rectangle& r : l.rectangles) {
            const bool ok = CMapForEachPrefixCell(r.low, r.high, budget,
                                                  [&](unsigned c) { table[c] = std::min(table[c], r.entry); });
            if (!ok) return false;
        }
    }
    return true;
}

// ---- maps ------------------------------------------------------------------

void BasicCMap::ClearEntries()
{
    // The index still holds positions in the old list afterwards, so BuildIndex has to follow
    // before the next lookup.
    codeSpace.clear();
    skipped = 0;
}

void BasicCMap::BuildIndex()
{
    std::vector<std::string_view> lows, highs;
    for (const CSRange& r : codeSpace) {
        lows.emplace_back(r.Low());
        highs.emplace_back(r.High());
    }
    codeSpaceIndex.Build(lows, highs);
}

void BFCMap::ClearEntries()
{
    BasicCMap::ClearEntries();
    bfChars.clear();
    bfRanges.clear();
}

void BFCMap::BuildIndex()
{
    BasicCMap::BuildIndex();
    std::vector<std::string_view> lows, highs;
    for (const BFChar& c : bfChars) {
        lows.emplace_back(c.Code());
        highs.emplace_back(c.Code());
    }
    bfCharIndex.Build(lows, highs);
    lows.clear();
    highs.clear();
    for (const BFRange& r : bfRanges) {
        lows.emplace_back(r.Low());
        highs.emplace_back(r.High());
    }
    bfRangeIndex.Build(lows, highs);

    // A std::once_flag cannot be reset, so a new object is needed for the reverse index to be made
    // again from the changed entries. It costs nothing more until the first search by text.
    textIndex = std::make_unique<TextIndex>();
}

const BFCMap::TextIndex& BFCMap::Reverse() const
{
    // The index is built at the first search by text, and call_once makes concurrent first callers
    // wait for one build. BuildIndex must have run, as it creates the object.
    TextIndex& t = *textIndex;
    std::call_once(t.made, [&] {
        std::set<std::size_t> lengthSet;
        t.chars.reserve(bfChars.size());
        for (std::uint32_t k = 0; k < bfChars.size(); ++k) {
            if (bfChars[k].Unicode().empty()) continue;  // no text: nothing to find it by
            t.chars.emplace(bfChars[k].Unicode(), k);    // keeps the first
            lengthSet.insert(bfChars[k].Unicode().size());
        }
        t.charLengths.assign(lengthSet.begin(), lengthSet.end());
        lengthSet.clear();
        for (std::uint32_t k = 0; k < bfRanges.size(); ++k) {
            const std::u16string& u = bfRanges[k].Unicode();
            std::u16string key = u;
            // A range is filed under its text with the low byte of the last unit cleared, the part
            // ProducesText wants to be equal. A range from U+0430 has the key U+0400, and a search
            // for U+0434 arrives at the same key.
            key.back() = static_cast<char16_t>(key.back() & 0xFF00);
            t.ranges[key].push_back(k);
            lengthSet.insert(u.size());
        }
        t.rangeLengths.assign(lengthSet.begin(), lengthSet.end());
    });
    return t;
}

// Finds the code for the start of the text and sets count to the UTF-16 units it uses up. The
// single characters are asked first, and only if none fits the ranges. The entry listed first
// wins, not the longest: with "f" listed before "fi", the text "fi" gives the code of "f" and a
// count of 1.
bool BFCMap::ReverseOwn(std::u16string_view text, std::string& code, std::uint32_t& count) const
{
    const TextIndex& index = Reverse();
    std::uint32_t best = CodeIndex::npos;
    for (std::size_t m : index.charLengths) {
        // The lengths come out of a set in increasing order, so no later one can fit either.
        if (m > text.size()) break;
        auto it = index.chars.find(std::u16string(text.substr(0, m)));
        if (it != index.chars.end()) best = std::min(best, it->second);
    }
    if (best != CodeIndex::npos) {
        code = bfChars[best].Code();
        count = static_cast<std::uint32_t>(bfChars[best].Unicode().size());
        return true;
    }
    for (std::size_t m : index.rangeLengths) {
        if (m > text.size()) break;
        std::u16string key(text.substr(0, m));
        key.back() = static_cast<char16_t>(key.back() & 0xFF00);
        auto it = index.ranges.find(key);
        if (it == index.ranges.end()) continue;
        for (std::uint32_t k : it->second) {
            // Positions under one key increase, so once past the best one the rest of the list
            // cannot improve it.
            if (k >= best) break;
            if (bfRanges[k].ProducesText(text)) {
                best = k;
                break;
            }
        }
    }
    if (best == CodeIndex::npos) return false;
    code = bfRanges[best].Unicode2CharCode(text);
    count = static_cast<std::uint32_t>(bfRanges[best].Unicode().size());
    return true;
}

void ToUnicodeCMap::CharCode2Unicode(std::string_view code, std::uint32_t& length, std::u16string& text) const
{
    text.clear();
    if (code.empty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::ToUnicodeCMap::CharCode2Unicode");
    // length goes in as a wish and comes out as the result. A value other than 0 limits the single
    // characters to codes of that length, while the ranges are searched in all lengths.
    const std::uint32_t requested = length;
    // A code inside a map's code space that the map has no entry for is
    // asked of the parent (usecmap) all the same; unmapped in the whole
    // chain, its length is the first code space's that covered it.
    std::uint32_t spaceLength = 0;
    int walk = 0;
    for (const ToUnicodeCMap* m = this; m != nullptr && walk < kCMapParentWalk; m = m->Parent().get(), ++walk) {
        std::uint32_t k = m->bfCharIndex.Find(code, requested);
        if (k != CodeIndex::npos) {
            length = static_cast<std::uint32_t>(m->bfChars[k].Code().size());
            text = m->bfChars[k].Unicode();
            return;
        }
        k = m->bfRangeIndex.Find(code);
        if (k != CodeIndex::npos) {
            length = static_cast<std::uint32_t>(m->bfRanges[k].Length());
            CMapRangeText(m->bfRanges[k], code, text);
            return;
        }
        k = m->codeSpaceIndex.Find(code);
        if (k != CodeIndex::npos && spaceLength == 0) spaceLength = static_cast<std::uint32_t>(m->codeSpace[k].Length());
    }
    // Set just before the error is thrown, so that a caller that catches it can still step over
    // the unmapped code.
    if (spaceLength != 0) length = spaceLength;
    CORVANE_THROW(ERR_CANNOT_MAP_CHARACTER, "Corvane::Varn::DAL::Helpers::ToUnicodeCMap::CharCode2Unicode");
}

void ToUnicodeCMap::Unicode2CharCode(std::u16string_view text, std::uint32_t& count, std::string& code) const
{
    code.clear();
    count = 0;
    if (text.empty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::ToUnicodeCMap::Unicode2CharCode");
    int walk = 0;
    // The nearest map that knows the text wins, even if a parent has an entry for a longer piece
    // of it.
    for (const ToUnicodeCMap* m = this; m != nullptr && walk < kCMapParentWalk; m = m->Parent().get(), ++walk)
        if (m->ReverseOwn(text, code, count)) return;
    CORVANE_THROW(ERR_CANNOT_MAP_CHARACTER, "Corvane::Varn::DAL::Helpers::ToUnicodeCMap::Unicode2CharCode");
}

void CIDToUnicodeCMap::BuildIndex()
{
    BFCMap::BuildIndex();
    // The swap frees the memory and leaves the table empty. Each early return below then leaves
    // OwnCID2Unicode to the indexes, and no table of the previous entries survives.
    std::vector<std::uint32_t>().swap(cidTable);
    if (EntryCount() + codeSpace.size() < kMinCMapTableEntries || EntryCount() > kCMapCIDIndexMask) return;
    std::size_t budget = kMaxCMapTableWork;
    // The length limits are those of the index search in OwnCID2Unicode: single characters only as
    // two-byte codes, ranges in any length. They have to stay the same in both places, or a map
    // would answer differently once it is large enough for a table.
    std::vector<std::uint32_t> chars, ranges, spaces;
    if (!bfCharIndex.FindAllTwoByte(chars, 2, budget) || !bfRangeIndex.FindAllTwoByte(ranges, 0, budget) ||
        !codeSpaceIndex.FindAllTwoByte(spaces, 0, budget))
        return;
    std::vector<std::uint32_t> table(65536, kCMapCIDParent << kCMapCIDKindShift);
    std::u16string text;
    for (std::uint32_t c = 0; c < 65536; ++c) {
        if (const std::uint32_t k = chars[c]; k != CodeIndex::npos) {
            const std::u16string& u = bfChars[k].Unicode();
            // A text of one unit is stored in the cell itself, which spares the way through the
            // entry. Longer texts do not fit and are reached by their list position.
            table[c] = u.size() == 1 ? (kCMapCIDUnit << kCMapCIDKindShift) | u[0] : (kCMapCIDChar << kCMapCIDKindShift) | k;
        } else if (const std::uint32_t r = ranges[c]; r != CodeIndex::npos) {
            if (bfRanges[r].Unicode().size() == 1) {
                const char code[2] = {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
                CMapRangeText(bfRanges[r], std::string_view(code, 2), text);
                table[c] = (kCMapCIDUnit << kCMapCIDKindShift) | text[0];
            } else {
                table[c] = (kCMapCIDRange << kCMapCIDKindShift) | r;
            }
        } else if (spaces[c] != CodeIndex::npos) {
            // The code space covers the code but no entry maps it. The search ends here and the
            // parent is not asked.
            table[c] = kCMapCIDStop << kCMapCIDKindShift;
        }
    }
    cidTable = std::move(table);
}

bool CIDToUnicodeCMap::OwnCID2Unicode(std::uint32_t cid, std::u16string& text, bool& found) const
{
    // Returning true means that this map settles the question, with found telling whether there is
    // a text. False hands the CID to the parent. The CID is looked up as a two-byte code, high
    // byte first: 0x1234 is 12 34.
    found = true;
    const char c[2] = {static_cast<char>((cid >> 8) & 0xFF), static_cast<char>(cid & 0xFF)};
    const std::string_view code(c, 2);
    if (!cidTable.empty()) {
        const std::uint32_t cell = cidTable[cid & 0xFFFF];
        switch (cell >> kCMapCIDKindShift) {
        case kCMapCIDUnit:
            text.assign(1, static_cast<char16_t>(cell & 0xFFFF));
            return true;
        case kCMapCIDChar:
            text = bfChars[cell & kCMapCIDIndexMask].Unicode();
            return true;
        case kCMapCIDRange:
            CMapRangeText(bfRanges[cell & kCMapCIDIndexMask], code, text);
            return true;
        case kCMapCIDStop:
            found = false;
            return true;
        default:
            return false;
        }
    }
    std::uint32_t k = bfCharIndex.Find(code, 2);
    if (k != CodeIndex::npos) {
        text = bfChars[k].Unicode();
        return true;
    }
    k = bfRangeIndex.Find(code);
    if (k != CodeIndex::npos) {
        CMapRangeText(bfRanges[k], code, text);
        return true;
    }
    // Same outcome as the stop cell of the table: a code in the code space without an entry is
    // settled as not found.
    found = false;
    return codeSpaceIndex.Find(code) != CodeIndex::npos;
}

void CIDToUnicodeCMap::CID2Unicode(std::uint32_t cid, std::u16string& text) const
{
    text.clear();
    int walk = 0;
    for (const CIDToUnicodeCMap* m = this; m != nullptr && walk < kCMapParentWalk; m = m->parent.get(), ++walk) {
        bool found = false;
        if (m->OwnCID2Unicode(cid, text, found)) {
            if (found) return;
            // The map claims the code without having a text for it, so the walk ends and the error
            // below is thrown, with the CID as its data.
            break;
        }
    }
    CORVANE_THROW(ERR_CANNOT_MAP_CHARACTER, "Corvane::Varn::DAL::Helpers::CIDToUnicodeCMap::CID2Unicode", Bast::ToWStr(cid));
}

void CIDToUnicodeCMap::Unicode2CID(std::u16string_view text, std::uint32_t& count, std::uint32_t& cid) const
{
    count = 0;
    cid = 0;
    if (text.empty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::CIDToUnicodeCMap::Unicode2CID");
    std::string code;
    int walk = 0;
    for (const CIDToUnicodeCMap* m = this; m != nullptr && walk < kCMapParentWalk; m = m->parent.get(), ++walk) {
        if (m->ReverseOwn(text, code, count)) {
            // The inverse of the way a CID is written as a code: 12 34 becomes 0x1234. A one-byte
            // code counts as the high byte, as it does in the table. code[0] exists because
            // entries refuse an empty code.
            const auto b0 = static_cast<std::uint8_t>(code[0]);
            const std::uint8_t b1 = code.size() > 1 ? static_cast<std::uint8_t>(code[1]) : 0;
            cid = (static_cast<std::uint32_t>(b0) << 8) | b1;
            return;
        }
    }
    CORVANE_THROW(ERR_CANNOT_MAP_CHARACTER, "Corvane::Varn::DAL::Helpers::CIDToUnicodeCMap::Unicode2CID");
}

void EncodingCMap::ClearEntries()
{
    BasicCMap::ClearEntries();
    cidChars.clear();
    cidRanges.clear();
    notdefRanges.clear();
}

void EncodingCMap::BuildIndex()
{
    BasicCMap::BuildIndex();
    std::vector<std::string_view> lows, highs;
    for (const CIDChar& c : cidChars) {
        lows.emplace_back(c.Code());
        highs.emplace_back(c.Code());
    }
    cidCharIndex.Build(lows, highs);
    auto buildRanges = [&](const std::vector<CIDRange>& ranges, CodeIndex& index) {
        lows.clear();
        highs.clear();
        for (const CIDRange& r : ranges) {
            lows.emplace_back(r.Low());
            highs.emplace_back(r.High());
        }
        index.Build(lows, highs);
    };
    buildRanges(cidRanges, cidRangeIndex);
    buildRanges(notdefRanges, notdefIndex);

    // emplace keeps the first code listed for a CID, so when several codes share one, the reverse
    // search gives the first of them.
    cidCharByCID.clear();
    cidCharByCID.reserve(cidChars.size());
    for (std::uint32_t k = 0; k < cidChars.size(); ++k) cidCharByCID.emplace(cidChars[k].CID(), k);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> intervals(cidRanges.size(), {1, 0});
    rectangleRanges.clear();
    for (std::uint32_t k = 0; k < cidRanges.size(); ++k) {
        const CIDRange& r = cidRanges[k];
        const std::size_t n = r.Length();
        // Ranges that differ only in the last byte have a code for each CID between first and
        // last, so the interval alone decides. Ranges whose CIDs wrapped keep the empty pair and
        // are not found by CID.
        if (r.Low().compare(0, n - 1, r.High(), 0, n - 1) == 0) {
            if (r.FirstCID() <= r.LastCID()) intervals[k] = {r.FirstCID(), r.LastCID()};
        } else {
            // A rectangle has CIDs between its rows that belong to no code, so an interval would
            // claim too much. CID2CharCode tries these ranges one at a time.
            rectangleRanges.push_back(k);
        }
    }
    cidRangeByCID.Build(intervals);
    notdefByCID.clear();
    // All codes of a notdef range map onto its first CID, so that one is the whole key.
    for (std::uint32_t k = 0; k < notdefRanges.size(); ++k) notdefByCID.emplace(notdefRanges[k].FirstCID(), k);
    // Has to come last, since the table is filled from the four indexes built above.
    BuildCodeTable();
}

void EncodingCMap::BuildCodeTable()
{
    // Both tables are emptied first. A return before the end leaves them empty, and an empty
    // codeKinds sends CharCode2CID to the indexes.
    std::vector<std::uint32_t>().swap(codeCIDs);
    std::vector<std::uint8_t>().swap(codeKinds);
    if (EntryCount() + codeSpace.size() < kMinCMapTableEntries) return;
    std::size_t budget = kMaxCMapTableWork;
    std::vector<std::uint32_t> chars, ranges, notdefs, spaces;
    if (!cidCharIndex.FindAllTwoByte(chars, 0, budget) || !cidRangeIndex.FindAllTwoByte(ranges, 0, budget) ||
        !notdefIndex.FindAllTwoByte(notdefs, 0, budget) || !codeSpaceIndex.FindAllTwoByte(spaces, 0, budget))
        return;
    std::vector<std::uint32_t> cids(65536, 0);
    std::vector<std::uint8_t> kinds(65536, kCMapCodeParent);
    for (std::uint32_t c = 0; c < 65536; ++c) {
        const char code[2] = {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
        // The order of the tests is that of OwnCharCode2CID: single codes, ranges, notdef ranges,
        // code space. A change in one has to be made in the other, or large maps would answer
        // differently from small ones.
        if (const std::uint32_t k = chars[c]; k != CodeIndex::npos) {
            kinds[c] = kCMapCodeMapped | static_cast<std::uint8_t>(cidChars[k].Code().size());
            cids[c] = cidChars[k].CID();
        } else if (const std::uint32_t r = ranges[c]; r != CodeIndex::npos) {
            kinds[c] = kCMapCodeMapped | static_cast<std::uint8_t>(cidRanges[r].Length());
            cids[c] = cidRanges[r].CharCode2CID(std::string_view(code, 2));
        } else if (const std::uint32_t d = notdefs[c]; d != CodeIndex::npos) {
            kinds[c] = kCMapCodeMapped | static_cast<std::uint8_t>(notdefRanges[d].Length());
            cids[c] = notdefRanges[d].FirstCID();
        } else if (const std::uint32_t s = spaces[c]; s != CodeIndex::npos) {
            kinds[c] = kCMapCodeNotdef | static_cast<std::uint8_t>(codeSpace[s].Length());
        }
    }
    // Where a code of three or four bytes may start, the indexes decide.
    auto general = [&](const CSRange& r) {
        // A code of three bytes, say 8E A1 A1, marks cell 0x8EA1. Two bytes cannot tell whether
        // the longer entry fits or is listed earlier, so what was written to the cell above is
        // given up.
        return r.Length() <= 2 || CMapForEachPrefixCell(r.Low(), r.High(), budget, [&](unsigned c) { kinds[c] = kCMapCodeGeneral; });
    };
    for (const CIDChar& e : cidChars)
        if (e.Code().size() > 2 && !CMapForEachPrefixCell(e.Code(), e.Code(), budget, [&](unsigned c) { kinds[c] = kCMapCodeGeneral; }))
            return;
    for (const auto* list : {&cidRanges, &notdefRanges})
        for (const CIDRange& r : *list)
            if (!general(r)) return;
    for (const CSRange& r : codeSpace)
        if (!general(r)) return;
    // The two tables are moved in together at the very end, so a codeKinds with content implies
    // that codeCIDs is filled too.
    codeCIDs = std::move(cids);
    codeKinds = std::move(kinds);
}

bool EncodingCMap::OwnCharCode2CID(std::string_view bytes, std::uint32_t& length, std::uint32_t& cid,
                                   bool& inCodeSpace) const
{
    // On true, length and cid are both set. On false, length is set only if the code space covers
    // the bytes, which inCodeSpace reports; cid is then left alone.
    std::uint32_t k = cidCharIndex.Find(bytes);
    if (k != CodeIndex::npos) {
        length = static_cast<std::uint32_t>(cidChars[k].Code().size());
        cid = cidChars[k].CID();
        return true;
    }
    k = cidRangeIndex.Find(bytes);
    if (k != CodeIndex::npos) {
        length = static_cast<std::uint32_t>(cidRanges[k].Length());
        cid = cidRanges[k].CharCode2CID(bytes);
        return true;
    }
    k = notdefIndex.Find(bytes);
    if (k != CodeIndex::npos) {
        length = static_cast<std::uint32_t>(notdefRanges[k].Length());
        // Unlike in a CID range, the code's place in a notdef range does not count: each code gets
        // the first CID.
        cid = notdefRanges[k].FirstCID();
        return true;
    }
    k = codeSpaceIndex.Find(bytes);
    if (k != CodeIndex::npos) {
        length = static_cast<std::uint32_t>(codeSpace[k].Length());
        inCodeSpace = true;
    }
    return false;
}

std::uint32_t EncodingCMap::GetCharCodeSize(std::string_view bytes) const
{
    std::uint32_t length = 0, cid = 0;
    return CharCode2CID(bytes, length, cid);
}

std::uint32_t EncodingCMap::CharCode2CID(std::string_view bytes, std::uint32_t& length, std::uint32_t& cid) const
{
    bool mapped = false;
    return CharCode2CID(bytes, length, cid, mapped);
}

std::uint32_t EncodingCMap::CharCode2CID(std::string_view bytes, std::uint32_t& length, std::uint32_t& cid,
                                         bool& mapped) const
{
    // mapped stays false for a CID 0 that comes from the code space or from the fallback at the
    // end. That lets a caller tell an unmapped code from one an entry maps.
    mapped = false;
    if (bytes.empty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::EncodingCMap::CharCode2CID");
    cid = 0;
    // The table is addressed by two bytes. With a single byte left the cell is not used, and the
    // indexes decide what that byte alone can match.
    const std::size_t cell =
        bytes.size() >= 2 ? (std::size_t(static_cast<std::uint8_t>(bytes[0])) << 8) | static_cast<std::uint8_t>(bytes[1]) : 0;
    // A code inside a map's code space that none of its entries maps is the
    // parent's when a parent maps it (usecmap takes over the parent's
    // mappings, whatever code space the map declares itself); else notdef,
    // with the length of the first such code space.
    std::uint32_t notdefLength = 0;
    int walk = 0;
    for (const EncodingCMap* m = this; m != nullptr && walk < kCMapParentWalk; m = m->parent.get(), ++walk) {
        if (bytes.size() >= 2 && !m->codeKinds.empty()) {
            const std::uint8_t kind = m->codeKinds[cell];
            if (kind == kCMapCodeParent) continue;
            if (kind != kCMapCodeGeneral) {
                if ((kind & kCMapCodeKindMask) != kCMapCodeMapped) {
                    // Only the first such map sets the length; the walk goes on, because a parent
                    // may still have a mapping for the code.
                    if (notdefLength == 0) notdefLength = kind & kCMapCodeLengthMask;
                    continue;
                }
                length = kind & kCMapCodeLengthMask;
                cid = m->codeCIDs[cell];
                mapped = true;
                return length;
            }
        }
        bool inCodeSpace = false;
        // The length goes into a local first, so the caller's value is not changed by a map that
        // only covers the code with its code space.
        std::uint32_t own = 0;
        if (m->OwnCharCode2CID(bytes, own, cid, inCodeSpace)) {
            length = own;
            mapped = true;
            return length;
        }
        if (inCodeSpace && notdefLength == 0) notdefLength = own;
    }
    if (notdefLength != 0) {
        length = notdefLength;
        cid = 0;
        return length;
    }
    // Nothing covers the code: the first code-space range whose first byte
    // bounds hold the byte gives the length, else the shortest code-space
    // range, else one byte.
    const auto b = static_cast<std::uint8_t>(bytes[0]);
    // With the ranges 00 to 80 and 81 40 to 9F FC, the byte 90 selects the second and gives 2,
    // even if the byte after it is out of bounds. The byte A0 fits neither and gives the shortest
    // length, 1.
    std::size_t shortest = 0;
    std::size_t found = 0;
    walk = 0;
    for (const EncodingCMap* m = this; m != nullptr && walk < kCMapParentWalk && found == 0; m = m->parent.get(), ++walk) {
        for (const CSRange& r : m->codeSpace) {
            if (b >= static_cast<std::uint8_t>(r.Low()[0]) && b <= static_cast<std::uint8_t>(r.High()[0])) {
                found = r.Length();
                break;
            }
            if (shortest == 0 || r.Length() < shortest) shortest = r.Length();
        }
    }
    std::size_t n = found != 0 ? found : (shortest != 0 ? shortest : 1);
    // A string that ends in the middle of a code gives only the bytes that are there. The result
    // is at least 1, so a loop over the string moves on.
    length = static_cast<std::uint32_t>(std::min(n, bytes.size()));
    cid = 0;
    return length;
}

void EncodingCMap::CID2CharCode(std::uint32_t cid, std::string& code) const
{
    // CID 0 stands for codes without a mapping, so there is no particular code to return for it.
    if (cid == 0) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::EncodingCMap::CID2CharCode");
    int walk = 0;
    for (const EncodingCMap* m = this; m != nullptr && walk < kCMapParentWalk; m = m->parent.get(), ++walk) {
        if (auto it = m->cidCharByCID.find(cid); it != m->cidCharByCID.end()) {
            code = m->cidChars[it->second].Code();
            return;
        }
        std::uint32_t best = m->cidRangeByCID.Find(cid);
        // The interval search gave the first fitting range of consecutive CIDs. A rectangle takes
        // its place only if it is listed earlier, and the list is in increasing order, so the loop
        // can stop at the first position that is not. npos works here as a number above any
        // position.
        for (std::uint32_t k : m->rectangleRanges) {
            if (k >= best) break;
            std::string c;
            if (m->cidRanges[k].CID2CharCode(cid, c)) {
                best = k;
                break;
            }
        }
        if (best != CodeIndex::npos && m->cidRanges[best].CID2CharCode(cid, code)) return;
        if (auto it = m->notdefByCID.find(cid); it != m->notdefByCID.end()) {
            // Each code of the notdef range would do; the lowest one is returned.
            code = m->notdefRanges[it->second].Low();
            return;
        }
    }
    CORVANE_THROW(ERR_CANNOT_MAP_CHARACTER, "Corvane::Varn::DAL::Helpers::EncodingCMap::CID2CharCode", Bast::ToWStr(cid));
}

bool IsUsableCMapName(std::string_view name) noexcept
{
    // Accepts 1 to 127 bytes of visible ASCII, 0x21 to 0x7E, so spaces, control bytes and anything
    // above ASCII are out. Without slashes, backslashes and the two dot names, the name stays a
    // single component when used as part of a path.
    if (name.empty() || name.size() > 127 || name == "." || name == "..") return false;
    for (char ch : name) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b < 0x21 || b >= 0x7F || ch == '/' || ch == '\\') return false;
    }
    return true;
}

void SetCMapResourceRequests(bool allowed) noexcept
{
    // Affects all maps of the process from the next read on; the flag is not tied to a map or a
    // document.
    cmapResourceRequests = allowed;
}

bool GetCMapResourceRequests() noexcept
{
    return cmapResourceRequests;
}

std::string CMapTextToUtf8(std::u16string_view text)
{
    std::string out;
    // Takes one code point and writes one to four bytes, six bits in each byte after the first.
    // U+00E9 falls in the second case and becomes C3 A9.
    auto put = [&](char32_t c) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // A high surrogate counts only together with a low one right after it; the length test
        // keeps text[i + 1] inside the text.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The index then moves past
            // the low half, which would otherwise be written again as a lone surrogate.
            put(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            // A surrogate without its partner has no UTF-8 form. The replacement character takes
            // its place, so the output stays valid UTF-8.
            put(0xFFFD);
        } else {
            put(u);
        }
    }
    return out;
}

}  // namespace Corvane::Varn::DAL::Helpers
