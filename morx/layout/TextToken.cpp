// Text tokens: the per-character arrays, their edits, the glyph boxes, the
// finishing of a run and its web addresses.

#include "morx/layout/TextToken.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <mutex>

#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/layout/TextUtil.h"
#include "morx/pdf/FontTrackers.h"

namespace Corvane::Morx {

namespace {

// One value for every parked coordinate, far from any ordinary page position, so a parked token
// has no width or height and meets no neighbour in a position test.
constexpr float kParkedPosition = -100000.0f;
// The room a new token's character arrays start with: most words fit, and
// longer runs double it as they grow. A larger first room costs more than it
// saves: a page drawn right to left makes a token for nearly every glyph, and
// at 50 characters (2.4 KB of glyph geometry alone) 200,000 glyphs took
// 650 MB and ran out of the processor's cache.
constexpr std::size_t kReservedChars = 8;

// Assumes the box already holds a real point. CornerBox seeds it with the first corner for that
// reason, since a zero box would wrongly pull in the page origin.
void Expand(TokenBox& box, const LayoutPoint& p)
{
    box.x0 = std::min(box.x0, p.x);
    box.y0 = std::min(box.y0, p.y);
    box.x1 = std::max(box.x1, p.x);
    box.y1 = std::max(box.y1, p.y);
}

// The list must not be empty, because its first point is read before the loop.
TokenBox CornerBox(std::initializer_list<LayoutPoint> points)
{
    TokenBox box(points.begin()->x, points.begin()->y, points.begin()->x, points.begin()->y);
    for (const LayoutPoint& p : points) Expand(box, p);
    return box;
}

LayoutPoint Mid(const LayoutPoint& a, const LayoutPoint& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// The fourth corner completes the parallelogram, along + up - origin. With origin (0,0), along
// (4,0) and up (0,10) it is (4,10). Taking all four corners keeps the box right for slanted glyphs
// too.
TokenBox GlyphBox(const GlyphGeometry& g)
{
    const LayoutPoint c{g.along.x + g.up.x - g.origin.x, g.along.y + g.up.y - g.origin.y};
    return CornerBox({g.origin, g.along, g.up, c});
}

// Boxes the midpoints of the four sides instead of the corners. An upright glyph gets the same box
// as from GlyphBox, but a slanted one gets a tighter box: origin (0,0), along (1,1), up (-1,1)
// gives 1 by 1 here and 2 by 2 there.
TokenBox GlyphMidBox(const GlyphGeometry& g)
{
    const LayoutPoint c{g.along.x + g.up.x - g.origin.x, g.along.y + g.up.y - g.origin.y};
    return CornerBox({Mid(g.origin, g.up), Mid(g.origin, g.along), Mid(g.up, c), Mid(g.along, c)});
}

template <class BoxOf>
TokenBox UniteGlyphs(std::vector<GlyphGeometry>::const_iterator first, std::vector<GlyphGeometry>::const_iterator end,
                     BoxOf boxOf)
{
    TokenBox out;
    for (auto it = first; it != end; ++it) out.Unite(boxOf(*it));
    return out;
}

// The no-break space and the NUL character count as blanks too, so Finish trims them from the end
// of a run like ordinary spaces.
bool IsTrailingBlank(wchar_t c)
{
    return c == 0xA0 || c == L' ' || c == L'\r' || c == L'\f' || c == L'\n' || c == L'\t' || c == 0;
}

// The C-locale test of step 3 of the finishing: characters that make a run
// ordinary text rather than a repeated-character run.
bool EndsUniformScan(wchar_t ch)
{
    // A letter or digit of another script is a word too (a run of one
    // repeated ideograph, Hangul jamo or Cyrillic letter is no filler).
    if (ch >= 256) return IsUnicodeLetterOrDigit(ch);
    if (ch == 0x80) return true;
    // The Latin-1 letters; 0xD7 and 0xF7 are the multiplication and division signs inside that
    // range, so a run of them can still be a filler.
    if (ch >= 0xC0 && ch <= 0xFF && ch != 0xD7 && ch != 0xF7) return true;
    return (ch >= L'0' && ch <= L'9') || (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z');
}

// Moves the right edge along with the coordinates, because Finish copies it into finalRightEdge
// afterwards.
void Park(Token& t)
{
    t.x1 = t.x2 = t.rightEdge = t.y1 = t.y2 = kParkedPosition;
}

// The emptied character arrays of deleted tokens, for the next tokens: a
// page makes and drops thousands of tokens, and each new one would otherwise
// ask the allocator for room for kReservedChars characters four times (from
// the drawing thread, while another thread may release the last page's
// tokens). Arrays that grew with a long run are kept too, up to
// kMaxSpareChars characters: the joins of a line's words grow their tokens
// again and again, and a kept array spares the next token those steps. Only
// so many are kept.
struct SpareArrays {
    SpareArrays();
    // One lock guards all four pools; TakeSpare and GiveSpare don't lock, so their callers must
    // hold it.
    std::mutex lock;
    std::vector<std::wstring> texts;
    std::vector<std::vector<int>> fontIds;
    std::vector<std::vector<float>> xPositions;
    std::vector<std::vector<GlyphGeometry>> geometries;
};
// Applies to each pool separately, so up to 512 texts and as many arrays of each other kind can
// wait at once.
constexpr std::size_t kMaxSpareArrays = 512;
constexpr std::size_t kMaxSpareChars = 128;

// Room for every array kept, so that keeping one never allocates (a token's
// destructor does it).
SpareArrays::SpareArrays()
{
    texts.reserve(kMaxSpareArrays);
    fontIds.reserve(kMaxSpareArrays);
    xPositions.reserve(kMaxSpareArrays);
    geometries.reserve(kMaxSpareArrays);
}

// Judges by capacity, not length. The lower bound turns away arrays that would have to grow again
// at once, such as the geometry array of a token made without glyph boxes; the upper bound limits
// the memory held.
template <class Array>
bool Keepable(const Array& array)
{
    return array.capacity() >= kReservedChars && array.capacity() <= kMaxSpareChars;
}

// Never destroyed: tokens may go after every static object did.
SpareArrays& Spares()
{
    // The initialization of a function-local static is thread-safe, so the first tokens may be
    // made on several threads at once.
    static SpareArrays* const spares = new SpareArrays;
    return *spares;
}

// The array taken is empty but has its room, since GiveSpare cleared it. With no spare left the
// target stays as it was and the caller's reserve or assign allocates.
template <class Array>
void TakeSpare(Array& array, std::vector<Array>& spares)
{
    if (spares.empty()) return;
    array = std::move(spares.back());
    spares.pop_back();
}

template <class Array>
void GiveSpare(Array& array, std::vector<Array>& spares)
{
    if (!Keepable(array) || spares.size() >= kMaxSpareArrays) return;
    // Clearing keeps the capacity, which is the whole point of the pool. The size test above keeps
    // the push within the room reserved by SpareArrays, so no allocation can throw inside a
    // destructor.
    array.clear();
    spares.push_back(std::move(array));
}

}  // namespace

TokenBox GetGlyphsBoundingRect(std::vector<GlyphGeometry>::const_iterator first,
                               std::vector<GlyphGeometry>::const_iterator end)
{
    return UniteGlyphs(first, end, GlyphBox);
}

TextToken::TextToken(float x1, float x2, float y1, float y2, bool hasGlyphGeometry)
    : Token(textToken, TokenBox(), x1, x2, y1, y2), hasGlyphGeometry(hasGlyphGeometry)
{
    // Room for kReservedChars characters at least, from a deleted token
    // when there is one.
    {
        // The inner block ends the lock before the reserves below, so an allocation doesn't hold
        // up other threads.
        SpareArrays& spares = Spares();
        const std::lock_guard<std::mutex> hold(spares.lock);
        TakeSpare(text, spares.texts);
        TakeSpare(fontIds, spares.fontIds);
        TakeSpare(xPositions, spares.xPositions);
        if (hasGlyphGeometry) TakeSpare(glyphGeometries, spares.geometries);
    }
    // Does nothing for an array from the pool, whose capacity is at least kReservedChars by the
    // test in Keepable.
    text.reserve(kReservedChars);
    fontIds.reserve(kReservedChars);
    xPositions.reserve(kReservedChars);
    if (hasGlyphGeometry) glyphGeometries.reserve(kReservedChars);
}

TextToken::~TextToken()
{
    // Tested before locking, so a token with nothing worth keeping never waits for the pool.
    if (!Keepable(text) && !Keepable(fontIds) && !Keepable(xPositions) && !Keepable(glyphGeometries)) return;
    SpareArrays& spares = Spares();
    const std::lock_guard<std::mutex> hold(spares.lock);
    GiveSpare(text, spares.texts);
    GiveSpare(fontIds, spares.fontIds);
    GiveSpare(xPositions, spares.xPositions);
    GiveSpare(glyphGeometries, spares.geometries);
}

// The character arrays are left out of the initializer list on purpose: copying them there would
// allocate fresh storage before a spare could be taken.
TextToken::TextToken(const TextToken& other)
    : Token(other), hasGlyphGeometry(other.hasGlyphGeometry), isNumber(other.isNumber), fontId(other.fontId),
      columnAlignment(other.columnAlignment), fontSize(other.fontSize), dateValue(other.dateValue),
      fontScale(other.fontScale), avgCharWidth(other.avgCharWidth), runFontSize(other.runFontSize),
      inLink(other.inLink), hyperlinks(other.hyperlinks), scriptRanges(other.scriptRanges),
      paragraphAlignment(other.paragraphAlignment), textClass(other.textClass), numberedMarker(other.numberedMarker)
{
    // Into the arrays of a deleted token when there are some (as a new
    // token takes them): the cell grid copies every token of a page.
    {
        SpareArrays& spares = Spares();
        const std::lock_guard<std::mutex> hold(spares.lock);
        TakeSpare(text, spares.texts);
        TakeSpare(fontIds, spares.fontIds);
        TakeSpare(xPositions, spares.xPositions);
        if (!other.glyphGeometries.empty()) TakeSpare(glyphGeometries, spares.geometries);
    }
    // Assigning copies into the storage the array already has and allocates only when the text is
    // longer than that room.
    text.assign(other.text);
    fontIds.assign(other.fontIds.begin(), other.fontIds.end());
    xPositions.assign(other.xPositions.begin(), other.xPositions.end());
    glyphGeometries.assign(other.glyphGeometries.begin(), other.glyphGeometries.end());
}

// Makes the token ready for another run without giving up its memory: the character arrays are
// cleared, not replaced, so they keep their capacity. The token starts unlinked and excluded, and
// -1 in the table and date fields stands for none.
void TextToken::Reset(float nx1, float nx2, float ny1, float ny2, int nDrawOrder, int nRotation)
{
    next = previous = link = overlapToken = nullptr;
    excluded = true;
    floating = false;
    ruleChars = 0;
    x1 = nx1;
    y1 = ny1;
    y2 = ny2;
    drawOrder = nDrawOrder;
    rotation = nRotation;
    if (!IsUpright()) x2 = nx2;
    dateValue = -1;
    fontId = 0;
    fontSize = 0;
    avgCharWidth = runFontSize = 0;
    colParRegion = colParMarker = 0;
    tableIndex = row = rowValue = column = ruledTableIndex = -1;
    colParColumn = 1;
    leaderEndX = -1.0f;
    reserved = 0;
    hasOverlap = false;
    headerFooter = 0;
    endsAtRule = false;
    columnAlignment = paragraphAlignment = 0;
    textClass = plainText;
    numberedMarker = false;
    lineStartMarker = 0;
    text.clear();
    fontIds.clear();
    xPositions.clear();
    glyphGeometries.clear();
    ClearBoxes();
}

// Kept out of line so that the inlined CheckArrays adds only a test and a rarely taken call to
// each place that reads the arrays.
void TextToken::ArraysOutOfStep(const char* function) { CORVANE_THROW(inconsistency, function); }

const std::vector<GlyphGeometry>& TextToken::GetGlyphGeometries() const
{
    static constexpr const char* fn = "Corvane::Morx::TextToken::GetGlyphGeometries";
    CheckArrays(fn);
    // A token made without glyph boxes has an empty array here that is in step by definition, so
    // asking for it is refused instead of answered with nothing.
    if (!hasGlyphGeometry) CORVANE_THROW(operationNotAvailable, fn);
    return glyphGeometries;
}

// Ranges at or after p move one place right; a range that p falls strictly
// inside grows by one.
void TextToken::RangesInserted(int p)
{
    // For a range 3..5, an insertion at 3 gives 4..6, one at 4 gives 3..6 and one at 6 leaves it
    // alone.
    for (ScriptRange& r : scriptRanges) {
        if (r.first >= p) {
            ++r.first;
            ++r.last;
        } else if (r.last >= p) {
            ++r.last;
        }
    }
}

// A range holding p loses one character (and goes when it was its only
// one); ranges after p move one place left.
void TextToken::RangesRemoved(int p)
{
    // For a range 3..5, removing 4 gives 3..4 and removing 1 gives 2..4. The iterator moves on by
    // hand because erase already returns the next range.
    for (auto it = scriptRanges.begin(); it != scriptRanges.end();) {
        if (it->first <= p && p <= it->last) {
            if (it->first == it->last) {
                it = scriptRanges.erase(it);
                continue;
            }
            --it->last;
        } else if (it->first > p) {
            --it->first;
            --it->last;
        }
        ++it;
    }
}

// Changes all the arrays together but not the script ranges, which AddChar shifts afterwards. The
// position must already be checked. The cached boxes are dropped because they no longer cover the
// same glyphs.
void TextToken::InsertAt(int position, wchar_t c, int id, float x, const GlyphGeometry& geometry,
                         const char* function)
{
    text.insert(text.begin() + position, c);
    fontIds.insert(fontIds.begin() + position, id);
    xPositions.insert(xPositions.begin() + position, x);
    if (hasGlyphGeometry) {
        glyphGeometries.insert(glyphGeometries.begin() + position, geometry);
        ClearBoxes();
    }
    (void)function;
}

// Unlike InsertAt it also adjusts the script ranges, so every removal keeps them right. Address
// runs are not touched; RemoveFirstChar moves those itself before calling here.
void TextToken::EraseAt(int index, const char* function)
{
    (void)function;
    text.erase(text.begin() + index);
    fontIds.erase(fontIds.begin() + index);
    xPositions.erase(xPositions.begin() + index);
    if (hasGlyphGeometry) {
        glyphGeometries.erase(glyphGeometries.begin() + index);
        ClearBoxes();
    }
    RangesRemoved(index);
}

void TextToken::AddChar(int position, wchar_t c, int id, float x, const GlyphGeometry& geometry)
{
    static constexpr const char* fn = "Corvane::Morx::TextToken::AddChar";
    CheckArrays(fn);
    // A position equal to the length is valid and appends.
    if (position < 0 || std::size_t(position) > text.size())
        CORVANE_THROW(operationNotAvailable, fn, Bast::ToWStr(position));
    InsertAt(position, c, id, x, geometry, fn);
    RangesInserted(position);
}

void TextToken::RemoveChar(int index)
{
    static constexpr const char* fn = "Corvane::Morx::TextToken::RemoveChar";
    CheckArrays(fn);
    if (index < 0 || std::size_t(index) >= text.size()) CORVANE_THROW(operationNotAvailable, fn, Bast::ToWStr(index));
    EraseAt(index, fn);
}

void TextToken::RemoveCharFront()
{
    static constexpr const char* fn = "Corvane::Morx::TextToken::RemoveCharFront";
    CheckArrays(fn);
    if (text.empty()) CORVANE_THROW(operationNotAvailable, fn);
    EraseAt(0, fn);
}

void TextToken::RemoveCharBack()
{
    static constexpr const char* fn = "Corvane::Morx::TextToken::RemoveCharBack";
    CheckArrays(fn);
    if (text.empty()) CORVANE_THROW(operationNotAvailable, fn);
    // The run now ends where the removed character started. This must be read before the erase,
    // while that character's x is still the last entry.
    x2 = rightEdge = finalRightEdge = xPositions.back();
    EraseAt(int(text.size()) - 1, fn);
}

// Replaces the character code only; its font, position and glyph box stay, so the arrays remain in
// step and the cached boxes stay valid.
wchar_t TextToken::SetCharCode(int index, wchar_t c)
{
    static constexpr const char* fn = "Corvane::Morx::TextToken::SetCharCode";
    CheckArrays(fn);
    if (index < 0 || std::size_t(index) >= text.size())
        CORVANE_THROW(wrongParam, fn, text, Bast::ToWStr(int(text.size())), Bast::ToWStr(index));
    text[std::size_t(index)] = c;
    return c;
}

void TextToken::SetCharCodeFront(wchar_t c)
{
    static constexpr const char* fn = "Corvane::Morx::TextToken::SetCharCodeFront";
    CheckArrays(fn);
    if (text.empty()) CORVANE_THROW(operationNotAvailable, fn);
    text.front() = c;
}

void TextToken::SetFontID(int index, int id)
{
    static constexpr const char* fn = "Corvane::Morx::TextToken::SetFontID";
    CheckArrays(fn);
    if (index < 0 || std::size_t(index) >= fontIds.size())
        CORVANE_THROW(wrongParam, fn, Bast::ToWStr(int(fontIds.size())), Bast::ToWStr(index));
    fontIds[std::size_t(index)] = id;
}

void TextToken::SetFontIDFront(int id)
{
    static constexpr const char* fn = "Corvane::Morx::TextToken::SetFontIDFront";
    CheckArrays(fn);
    if (fontIds.empty()) CORVANE_THROW(operationNotAvailable, fn);
    fontIds.front() = id;
}

// Changes the character's own start only. The token's x1 and x2 don't follow.
void TextToken::SetXPos(int index, float x)
{
    static constexpr const char* fn = "Corvane::Morx::TextToken::SetXPos";
    CheckArrays(fn);
    if (index < 0 || std::size_t(index) >= xPositions.size())
        CORVANE_THROW(wrongParam, fn, Bast::ToWStr(int(xPositions.size())), Bast::ToWStr(index));
    xPositions[std::size_t(index)] = x;
}

void TextToken::SetXPosFront(float x)
{
    static constexpr const char* fn = "Corvane::Morx::TextToken::SetXPosFront";
    CheckArrays(fn);
    if (xPositions.empty()) CORVANE_THROW(operationNotAvailable, fn);
    xPositions.front() = x;
}

void TextToken::CopyFrom(const Token& other)
{
    // Copying a token onto itself must do nothing.
    if (&other == this) return;
    CopyCommon(other);
    const TextToken& o = other.AsText();
    dateValue = o.dateValue;
    fontId = o.fontId;
    fontSize = o.fontSize;
    fontScale = o.fontScale;
    isNumber = o.isNumber;
    avgCharWidth = o.avgCharWidth;
    runFontSize = o.runFontSize;
    inLink = o.inLink;
    hyperlinks = o.hyperlinks;
    scriptRanges = o.scriptRanges;
    columnAlignment = o.columnAlignment;
    paragraphAlignment = o.paragraphAlignment;
    textClass = o.textClass;
    numberedMarker = o.numberedMarker;
    hasGlyphGeometry = o.hasGlyphGeometry;
    text = o.text;
    fontIds = o.fontIds;
    xPositions = o.xPositions;
    // Goes by the flag just taken over from the other token, so an old geometry array can't stay
    // behind and put the arrays out of step.
    if (hasGlyphGeometry) glyphGeometries = o.glyphGeometries;
    else glyphGeometries.clear();
    coreRect = TokenBox();
}

// With glyph boxes the union is worked out on the first call and kept until an edit clears it.
// Without them the position rectangle is taken anew on each call, as no cache is cleared when the
// coordinates change.
TokenBox TextToken::GetBoundingRect() const
{
    if (!hasGlyphGeometry) boundingRect = GetPositionRect();
    else if (boundingRect.IsEmpty()) boundingRect = GetGlyphsBoundingRect(glyphGeometries.begin(), glyphGeometries.end());
    return boundingRect;
}

TokenBox TextToken::GetCoreRect() const
{
    if (!hasGlyphGeometry) coreRect = GetPositionRect();
    else if (coreRect.IsEmpty()) coreRect = UniteGlyphs(glyphGeometries.begin(), glyphGeometries.end(), GlyphMidBox);
    return coreRect;
}

// An empty run consists of nothing, so the answer is false. Spaces count as other characters: \"-
// - -\" does not consist of '-'.
bool TextToken::ConsistsOf(wchar_t c) const
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [c](wchar_t t) { return t == c; });
}

// Returns false and changes nothing for an empty or excluded token, or when the first character is
// raised or lowered. Callers that loop, as Finish does, rely on this to stop.
bool TextToken::RemoveFirstChar()
{
    if (text.empty() || excluded) return false;
    for (const ScriptRange& r : scriptRanges)
        if (r.first == 0) return false;
    CheckArrays("Corvane::Morx::TextToken::RemoveFirstChar");
    // Address runs count characters from 1; they follow the removal and a run
    // left without characters goes.
    for (auto it = hyperlinks.begin(); it != hyperlinks.end();) {
        // A run 3..7 becomes 2..6, and a run 1..5 becomes 1..4 because it lost its own first
        // character. A run 1..1 becomes 1..0 and is erased.
        if (it->first > 1) --it->first;
        if (it->last > 0) --it->last;
        if (it->last < it->first) it = hyperlinks.erase(it);
        else ++it;
    }
    EraseAt(0, "Corvane::Morx::TextToken::RemoveFirstChar");
    // The token now starts at its new first character; when none is left, x1 keeps its value.
    if (!xPositions.empty()) x1 = xPositions.front();
    return true;
}

// Turns \"abc\" into \"cab\". Refused when address runs or script ranges exist, since their
// indexes would then point at other characters. A fontId of 0 means mixed fonts or an unfinished
// run; otherwise the non-space characters share one font, so the font ids are left in place.
bool TextToken::RotateLastCharToFront()
{
    if (!hyperlinks.empty() || !scriptRanges.empty() || text.empty() || fontId == 0) return false;
    std::rotate(text.rbegin(), text.rbegin() + 1, text.rend());
    if (hasGlyphGeometry && glyphGeometries.size() == text.size()) {
        std::rotate(glyphGeometries.rbegin(), glyphGeometries.rbegin() + 1, glyphGeometries.rend());
        ClearBoxes();
    }
    return true;
}

// Returns an index, so 0 is a hit on the first character and -1 means there is none.
int TextToken::FindFirstCurrency() const
{
    for (std::size_t k = 0; k < text.size(); ++k) {
        const int c = CurrencyClass(text[k]);
        if (c >= 1 && c <= 4) return int(k);
    }
    return -1;
}

void TextToken::DetectHyperlinks()
{
    if (hyperlinks.size() >= 2) return;
    bool bracketed = false;
    const bool toEnd = FindHyperlinks(text, hyperlinks, &bracketed);
    if (!toEnd || hyperlinks.empty() || !next || next->type != textToken) return;
    // An address at the end of the run may go on in the next one, on a later
    // row in the same font.
    const TextToken& n = next->AsText();
    // A different font at the seam means the next run is not a continuation, so the last character
    // here is compared with the first one there.
    if (n.row <= row || n.text.empty() || fontIds.empty() || n.fontIds.front() != fontIds.back()) return;
    const std::wstring& f = n.text;
    auto find = [&f](wchar_t c) {
        const auto at = f.find(c);
        return at == std::wstring::npos ? -1 : int(at);
    };
    // Each is -1 when absent and 0 at the very front. The tests below ask for more than 0, so a
    // mark at the front doesn't end the address before it has any characters.
    const int c = find(L','), gt = find(L'>'), p = find(L')'), b = find(L']'), sp = find(L' ');
    int count = -1;
    // A bracketed address goes on up to the closing '>' whatever stands before it, so it needs no
    // file ending as proof.
    if (bracketed && gt > 0) count = gt;
    else {
        int e;
        if (c <= 0 && p <= 0 && b <= 0 && gt <= 0) e = sp > 0 ? sp : int(f.size());
        else {
            e = int(f.size());
            // The nearest mark ends the candidate: in \"docs/a.html, see\" the comma at 11 comes
            // before the space at 12, so e is 11 and the head is \"docs/a.html\".
            for (int v : {sp, gt, p, b, c})
                if (v > 0) e = std::min(e, v);
        }
        if (e >= 2 && f.size() >= 5) {
            const std::wstring head = ToLowerCopy(f.substr(0, std::size_t(e)));
            auto endsWith = [&head](const wchar_t* s) {
                const std::wstring t(s);
                return head.size() >= t.size() && head.compare(head.size() - t.size(), t.size(), t) == 0;
            };
            // Without brackets only a page file ending shows that the next row continues the
            // address; ordinary words there leave count at -1 and the address as it was.
            if (endsWith(L"htm") || endsWith(L"html")) count = e;
            else if (endsWith(L"htm)") || endsWith(L"html)")) count = e - 1;
        }
    }
    if (count <= 0) return;
    HyperlinkRun& last = hyperlinks.back();
    // The '/' given to a bare host no longer applies; one written in the
    // text stays between the host and the rest of the address.
    const bool slashWritten = last.last >= 1 && std::size_t(last.last) <= text.size() && text[std::size_t(last.last - 1)] == L'/';
    // True only when the first slash after the scheme is also the last character, that is, when
    // the address is a bare host with a closing slash. A slash that ends a longer path stays.
    if (!slashWritten && !last.uri.empty() && last.uri.back() == L'/' &&
        last.uri.find(L'/', last.uri.find(L"://") + 3) == last.uri.size() - 1)
        last.uri.pop_back();
    // Only the target address grows. The run's first and last still count characters of this
    // token, and the next token keeps its text.
    last.uri += f.substr(0, std::size_t(count));
}

// The steps depend on their order. The character scan decides about fillers, trimming settles the
// right edge, and parking or excluding comes before the width test. The font size must be known
// before that test, the leader check and the floating check use it.
void TextToken::Finish(LeaderState* leaders, const Options& options, bool dropLeaders, bool detectFloating,
                       const FontTrackers* fonts)
{
    CheckArrays("Corvane::Morx::TextToken::Finish");
    const bool detectLeaders = options.DetectFillerRuns;
    const bool convertTypedRules = options.KeepSeparatorRuns;
    const bool extendTextOverLeaders = options.RecordLeaders;

    x2 = rightEdge;
    // A soft hyphen at the start of a longer run is turned into a visible hyphen; one standing
    // alone is left.
    if (text.size() > 1 && text.front() == 0xAD) text.front() = L'-';

    // dots counts full stops while nothing but full stops and spaces was seen, and is -1 after
    // anything else. count is the number of copies of ch, the first non-space character. \". . .
    // .\" gives 4 for both and stays uniform; \"--x\" stops at the x with count 2.
    int dots = 0, count = 0;
    wchar_t ch = 0;
    bool uniform = true;
    for (wchar_t c : text) {
        if (c == L'.') {
            if (dots >= 0) ++dots;
        } else if (c != L' ')
            dots = -1;
        if (ch == 0 && c != L' ') {
            ch = c;
            if (EndsUniformScan(ch)) {
                uniform = false;
                break;
            }
        }
        if (ch != 0 && c == ch) ++count;
        else if (c != L' ') {
            uniform = false;
            break;
        }
    }
    const bool bigLeader = detectLeaders && count > 5 && ch != L'*';
    // Three stars are enough on their own, and fewer will do right after a token of three stars.
    const bool starLeader = detectLeaders && ch == L'*' && (count > 2 || (leaders && leaders->starRun));

    if (leaders) {
        // After a run of three stars, a token that holds more than stars loses its leading ones:
        // \"*Note\" has count 1 and length 5 and becomes \"Note\".
        if (ch == L'*' && leaders->starRun && std::size_t(count) < text.size())
            while (!text.empty() && text.front() == L'*' && RemoveFirstChar()) {
            }
        if (!(ch == L'*' && count >= 3)) leaders->starRun = false;
    }
    // Each removal pulls x2 and the right edge back, so the width no longer includes trailing
    // blanks. One character is always left.
    if (IsUpright())
        while (text.size() > 1 && IsTrailingBlank(text.back())) RemoveCharBack();
    // Done after the trimming, when the range can be compared with the final length. A range over
    // the whole run has no normal text beside it to be raised or lowered against.
    if (scriptRanges.size() == 1 && scriptRanges[0].first == 0 && scriptRanges[0].last == int(text.size()) - 1)
        scriptRanges.clear();

    if (uniform && (ch == L'.' || starLeader || bigLeader)) {
        if (ch == L'*' && leaders && std::size_t(count) == text.size() && count == 3) leaders->starRun = true;
        if (ch != L'.' && convertTypedRules) {
            if (!text.empty()) {
                // Only unbroken runs of these three characters get 1. \"- - - - - -\" contains
                // spaces, so it gets 2, or is excluded when leaders are dropped.
                if (ConsistsOf(L'=') || ConsistsOf(L'-') || ConsistsOf(L'_')) ruleChars = 1;
                else if (!dropLeaders) ruleChars = 2;
                else {
                    excluded = true;
                    use = false;
                    Park(*this);
                }
            }
        } else {
            if (extendTextOverLeaders && dots > 3) {
                Token* q = link;
                // The guard bounds the walk should the links ever form a ring.
                for (int guard = 0; q && q->excluded && guard < 100000; ++guard) q = q->link;
                if (q && q->type != textToken) q = nullptr;
                if (q) {
                    // A height a quarter of the way from y1 to y2: 90 for y1 = 100 and y2 = 60. It
                    // must lie within the other token's height for both to count as one line.
                    const double t = y1 - (y1 - y2) * 0.25;
                    const double e = q->AsText().avgCharWidth;
                    const double r = std::max(q->leaderEndX, q->rightEdge);
                    // The leader must start after the text but within three average characters of
                    // it: with r = 200 and e = 5, between 200 and 215. As r includes an earlier
                    // leaderEndX, a leader drawn in several pieces extends it step by step.
                    if (r < x1 && x1 < r + 3 * e && q->y2 < t && t < q->y1) q->leaderEndX = rightEdge;
                }
            }
            excluded = true;
            use = false;
            if (IsUpright() && !text.empty() && text.front() == L'_') {
                // Follows the links over underscore tokens that end where the last one started,
                // within 1 unit, and excludes them too, so a line drawn in pieces goes as a whole.
                double c = x1;
                Token* p = link;
                for (int guard = 0; p && p->type == textToken && guard < 100000; ++guard) {
                    TextToken& pt = p->AsText();
                    if (std::fabs(pt.y2 - y2) > 1.0 || std::fabs(pt.y1 - y1) > 1.0 || std::fabs(pt.x2 - c) > 1.0 ||
                        pt.text.empty() || pt.text.front() != L'_' || !pt.ConsistsOf(text.front()))
                        break;
                    c = pt.x1;
                    pt.excluded = true;
                    pt.use = false;
                    p = pt.link;
                }
            }
            if (!hasOverlap) Park(*this);
        }
    }

    dateValue = DateValue(int(text.size()), text.c_str(), options.DateOrder);
    fontScale = 1.0;
    // Through locals, which the stores into the token's own fields could
    // otherwise change as far as the compiler knows: the first font, the
    // first script range and the sum, added in the same order.
    const int firstFont = fontIds.empty() ? 0 : fontIds.front();
    int commonFont = firstFont;
    const bool anyScript = !scriptRanges.empty();
    const int scriptFirst = anyScript ? scriptRanges[0].first : 0, scriptLast = anyScript ? scriptRanges[0].last : 0;
    const wchar_t* const chars = text.data();
    const int* const ids = fontIds.data();
    const std::size_t length = text.size();
    double sizes = 0;
    int counted = 0;
    // The size of the last font looked up: a run's characters mostly share
    // one font, and each look-up locks the registry.
    int sizedId = 0;
    bool sized = false, sizeKnown = false;
    double size = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // Spaces may have another font without making the run mixed; any other character that
        // differs sets the common font to 0.
        if (chars[i] != L' ' && ids[i] != firstFont) commonFont = 0;
        const bool outsideScript = !anyScript || int(i) < scriptFirst || int(i) > scriptLast;
        // Raised or lowered characters are left out of the average size. In \"x2\" with sizes 12
        // and 8 and a range 1..1 the size is 12, not 10. The first character always counts, so the
        // divisor is not 0 for a run with text.
        if (i == 0 || outsideScript) {
            if (fonts) {
                if (!sized || ids[i] != sizedId) {
                    const auto tracker = fonts->Get(ids[i]);
                    sizeKnown = tracker != nullptr;
                    size = sizeKnown ? tracker->GetSize() : 0.0;
                    sizedId = ids[i];
                    sized = true;
                }
                if (sizeKnown) sizes += size;
            }
            ++counted;
        }
    }
    fontId = commonFont;
    fontSize = sizes;
    if (counted > 0) fontSize /= counted;
    else if (!text.empty()) fontSize /= double(text.size());

    isNumber = ClassifyNumber(text, false, 0, options.DecimalComma, false) == 1;

    double w = options.MinTokenWidth;
    // Small type gets a lower limit, but never below half the option. With an option of 3, size 10
    // gives 2 and size 5 gives 1.5.
    if (w > 0.2 * fontSize) w = std::max(0.2 * fontSize, 0.5 * w);
    if (text.empty() || w > double(x2) - double(x1) || excluded) {
        excluded = true;
        use = false;
    }

    if (IsUpright() && leaders && leaders->active) {
        if (!extendTextOverLeaders) {
            // This token follows the leader when it is on the same line within 2 units, ends to
            // the right of the leader's x and starts less than six font sizes beyond it.
            if (!excluded && std::fabs(leaders->y - y1) < 2.0 && x2 - leaders->x > 0 &&
                6 * fontSize > x1 - leaders->x)
                afterLeader = true;
            else {
                Token* p = link;
                for (int guard = 0; p && guard < 100000; ++guard, p = p->link) {
                    // A token that is not text has size 0 here, so it matches only when it starts
                    // to the left of the leader's x.
                    const double size = p->type == textToken ? p->AsText().fontSize : 0.0;
                    if (!p->excluded && std::fabs(leaders->y - p->y1) < 2.0 && p->x2 - leaders->x > 0 &&
                        6 * size > p->x1 - leaders->x) {
                        p->afterLeader = true;
                        break;
                    }
                }
            }
        }
        *leaders = LeaderState{0, 0, 0, false, leaders->starRun};
    }

    // Taken last, after trimming or parking has changed the right edge.
    finalRightEdge = rightEdge;

    if (detectFloating) {
        if (!IsUpright() && !text.empty()) {
            excluded = true;
            floating = true;
        } else if (IsUpright() && text.size() == 1 && link && !link->IsUpright()) {
            const Token& j = *link;
            int d = std::abs(rotation - j.rotation);
            // Takes the shorter way round the circle: rotations 355 and 2 differ by 353, which
            // becomes 7.
            if (2 * d > 360) d = 360 - d;
            // A single upright character counts as part of slanted text when it starts within half
            // a font size of that token's end on both axes and the token itself was set aside as
            // floating.
            if (d < 10 && std::fabs(x1 - j.x2) < 0.5 * fontSize && std::fabs(y1 - j.y1) < 0.5 * fontSize &&
                j.floating && j.excluded) {
                excluded = true;
                floating = true;
            }
        }
    }
}

}  // namespace Corvane::Morx
