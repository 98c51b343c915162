// The tokenizer's state, its token chain and append operations, the space
// repair of finished runs, hyperlink marking and the multi-column region
// queries.

#include "morx/layout/Tokenizer.h"

#include <algorithm>
#include <cmath>

#include "morx/Errors.h"
#include "morx/pdf/FontTrackers.h"

namespace Corvane::Morx {

namespace {

// The geometry of a space put into the gap after glyph g: g moved along its
// baseline by `advance` and `width` long.
GlyphGeometry GapGeometry(const GlyphGeometry& g, double advance, double width)
{
    // A glyph from (0, 0) to (10, 0) with advance 8 and width 4 gives a space from (8, 0) to (12,
    // 0). The upright corner keeps its offset from the origin, so slant and height carry over.
    const double dx = g.along.x - g.origin.x, dy = g.along.y - g.origin.y;
    const double length = std::hypot(dx, dy);
    // Without a usable baseline direction there is nothing to divide by, so the glyph's own
    // geometry is returned.
    if (!(length > 0) || !std::isfinite(length)) return g;
    const double ux = dx / length, uy = dy / length;
    const LayoutPoint origin{g.origin.x + ux * advance, g.origin.y + uy * advance};
    return {origin,
            {origin.x + ux * width, origin.y + uy * width},
            {origin.x + g.up.x - g.origin.x, origin.y + g.up.y - g.origin.y}};
}

// The page's own word separators: a space, a no-break space and the fixed
// spaces of general punctuation.
bool IsSpaceLike(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == 0xA0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F;
}

// Null and non-text tokens count as 0 characters, so callers need no test of their own.
int CharCount(const Token* t)
{
    return t && t->type == textToken ? int(t->AsText().GetText().size()) : 0;
}

}  // namespace

// Members are built in the order of their declaration, so shapes, imageOutlines and
// scratchCapacity must stay declared ahead of the iterators and vectors that are made from them
// here.
Tokenizer::Tokenizer(std::shared_ptr<Page> page_, const Options& options_, std::shared_ptr<FontTrackers> trackers,
                     const DrawSettings& settings)
    : page(std::move(page_)), options(options_), fontTrackers(std::move(trackers)), drawSettingsIn(settings),
      drawSettings(settings), shapes(std::make_shared<ShapeList>()), currentShape(shapes, shapes->end()),
      charX(scratchCapacity), charAdvance(scratchCapacity), columnTextWidths(scratchCapacity),
      columnLeftEdges(scratchCapacity), columnRightEdges(scratchCapacity), columnUpperEdges(scratchCapacity),
      imageOutlines(std::make_shared<ImageOutlineList>()),
      currentImageOutline(imageOutlines, imageOutlines->end())
{
    // A throw here does not run the destructor, which is no loss because no token exists yet.
    if (!page) CORVANE_THROW(wrongParam, "Corvane::Morx::Tokenizer::Tokenizer");
    // The switches the passes keep of their own, from the options.
    textRunSettings.handleOverstrike = options.HandleOverstrike;
    textRunSettings.keepOverstruckSpaces = options.KeepOverstruckSpaces;
    textRunSettings.excludeOverdrawnText = options.ExcludeOverdrawnText;
    textRunSettings.markUnprintableCharacters = options.MarkUnprintableCharacters;
    textRunSettings.noSpacesInScriptRanges = options.NoSpacesInScriptRanges;
    textRunSettings.ignoreFirstGap = options.IgnoreFirstGap;
    textRunSettings.removeHiddenText = options.RemoveHiddenText;
    spreadsheetNoFloating = options.SpreadsheetNoFloating;
    allRowsRunningText = options.AllRowsRunningText;
    freeAlignmentSorters = options.FreeAlignmentSorters;
    dollarColumnMinCount = options.DollarColumnMinCount;
    numberGapSpaces = options.NumberGapSpaces;
}

Tokenizer::~Tokenizer()
{
    alignmentSorters.clear();
    // The raw chain and the kept-back chain may be the same one; skipping it here leaves a single
    // deletion to the call for pendingFirstToken below.
    if (firstToken != pendingFirstToken) DeleteChain(firstToken);
    firstToken = lastToken = linkToken = pendingJoinToken = nullptr;
    DeleteChain(firstOrderedToken);
    firstOrderedToken = nullptr;
    DeleteChain(pendingFirstToken);
    pendingFirstToken = nullptr;
}

void Tokenizer::DeleteChain(Token* first)
{
    while (first) {
        // The successor has to be read before its token is deleted. Only `next` is followed, so
        // the chain must be properly ended and share no token with another chain.
        Token* const next = first->next;
        delete first;
        first = next;
    }
}

void Tokenizer::SetPageSize(const Bast::Size<Space>& size)
{
    // The negated comparisons catch NaN along with negative values; a zero size is accepted.
    if (!(size.width >= 0) || !(size.height >= 0) || !std::isfinite(size.width) || !std::isfinite(size.height))
        CORVANE_THROW(Bast::wrongParam, "Corvane::Bast::Size<Corvane::Morx::Space>::Size");
    pageSize = size;
}

void Tokenizer::AddControlToken(std::unique_ptr<ControlToken> token)
{
    if (!token) CORVANE_THROW(wrongParam, "Corvane::Morx::Tokenizer::AddControlToken");
    token->rightEdge = token->x2;
    // Ownership passes to the chain with release(), and Append links the token in before it
    // finishes the one before it.
    Append(token.release(), false, false);
}

void Tokenizer::AddVGPictureToken(std::unique_ptr<VGPictureToken> token)
{
    if (!token) CORVANE_THROW(wrongParam, "Corvane::Morx::Tokenizer::AddVGPictureToken");
    token->rightEdge = token->x2;
    Append(token.release(), false, false);
}

void Tokenizer::AddBitmapToken(std::unique_ptr<BitmapToken> token)
{
    if (!token) CORVANE_THROW(wrongParam, "Corvane::Morx::Tokenizer::AddBitmapToken");
    // Floating detection for the text before a bitmap is switched off only when both the option
    // and spreadsheet mode ask for it.
    Append(token.release(), !(spreadsheetNoFloating && drawSettings.spreadsheetMode), true);
}

// Adding a token is what ends the text token before it: that one gets its Finish and then its
// space repair. The two flags therefore concern the previous token, not the new one.
void Tokenizer::Append(Token* token, bool detectFloating, bool bitmap)
{
    Token* const prev = lastToken;
    if (prev) {
        // For a token other than a bitmap the gaps are forgotten before the previous text is
        // finished. Its RepairSpaces call then sees -1 and, for a positive font size, returns at
        // its gap test, so in effect only a bitmap triggers the repair from here.
        if (!bitmap || CharCount(prev) == 0) runGapMax = runGapMin = -1.0f;
        if (bitmap) underscoreRepeat = false;
        if (CharCount(prev) < 2) {
            firstGap = -1.0;
            firstGapSet = false;
        }
    }
    if (linkToken) token->link = linkToken;
    lastToken = token;
    // The first token of a chain has nothing before it to finish.
    if (!prev) {
        firstToken = token;
        return;
    }
    // Linked first, so the chain owns the token whatever finishing does.
    prev->next = token;
    token->previous = prev;
    if (prev->type == textToken) {
        TextToken& text = prev->AsText();
        // A leader run of fewer than 6 is dropped, keeping only starRun; from 6 on it is marked
        // active for Finish.
        if (leaderRun.count < 6) leaderRun = LeaderState{0, 0, 0, false, leaderRun.starRun};
        else leaderRun.active = true;
        text.Finish(&leaderRun, options, drawSettings.dropLeaders, detectFloating, fontTrackers.get());
        RepairSpaces(text);
    }
    // The gaps belonged to the finished token, so they are cleared only after RepairSpaces has
    // read them.
    runGapMax = runGapMin = -1.0f;
}

void Tokenizer::RepairSpaces(TextToken& token)
{
    const std::size_t n = token.GetText().size();
    if (n < 2 || n > 998) return;
    const double size = token.fontSize;
    // The repair needs both a wide gap and an almost closed one in the run. At size 10 the largest
    // must exceed 2 and the smallest be below 0.1, so evenly spaced-out text is left alone.
    if (!(runGapMax > 0.2 * size) || !(runGapMin < 0.1)) return;
    // The token and the scratch arrays grow together; insertion stops where
    // the arrays would have no entry left for the next character.
    const std::size_t capacity = std::min({std::size_t(scratchCapacity), charX.size(), charAdvance.size()});
    if (capacity < 2) return;
    const std::size_t maxChars = capacity - 1;
    for (std::size_t i = 0; i + 1 < token.GetText().size() && i + 1 < capacity; ++i) {
        const std::vector<float>& xs = token.GetXPoses();
        // The scratch arrays are filled separately from the token, so a pair is used only where
        // both recorded positions agree with the token's to within 0.01. The reference xs is taken
        // anew on each turn because AddChar changes the positions.
        if (!(std::fabs(charX[i] - xs[i]) <= 0.01f) || !(std::fabs(charX[i + 1] - xs[i + 1]) <= 0.01f)) continue;
        // A space of the page's own already parts the words either side; the
        // room a justified line adds to it is no second space.
        if (IsSpaceLike(token.GetText()[i]) || IsSpaceLike(token.GetText()[i + 1])) continue;
        // At size 10, a character at 100 with advance 5 and a next one at 108 leave a gap of 3.
        // That lies within 2 to 5, so a space goes in at 105 with an advance of 3.
        const double gap = double(xs[i + 1]) - double(xs[i]) - double(charAdvance[i]);
        if (!(gap >= 0.2 * size && gap <= 0.5 * size)) continue;
        const std::size_t count = token.GetText().size();
        if (count + 1 > maxChars) continue;
        // Opens a slot at i + 1 in both arrays. Source and destination overlap, so the copy has to
        // run from the back.
        std::copy_backward(charX.begin() + std::ptrdiff_t(i + 1), charX.begin() + std::ptrdiff_t(count),
                           charX.begin() + std::ptrdiff_t(count + 1));
        std::copy_backward(charAdvance.begin() + std::ptrdiff_t(i + 1), charAdvance.begin() + std::ptrdiff_t(count),
                           charAdvance.begin() + std::ptrdiff_t(count + 1));
        const float x = charX[i] + charAdvance[i];
        charX[i + 1] = x;
        // After the move, entry i + 2 is the former next character, so the space fills exactly
        // what is left up to it.
        charAdvance[i + 1] = charX[i + 2] - x;
        const GlyphGeometry geometry =
            token.hasGlyphGeometry ? GapGeometry(token.GetGlyphGeometries()[i], charAdvance[i], charAdvance[i + 1])
                                   : GlyphGeometry{};
        // Keeps the token in step with the scratch arrays. The next turn starts on this new space
        // and is passed over by the IsSpaceLike test, so a gap never gets two spaces.
        token.AddChar(int(i + 1), L' ', token.GetFontIDs()[i], x, geometry);
    }
}

void Tokenizer::AddHyperLink(double x, double y)
{
    static constexpr const char* fn = "Corvane::Morx::Tokenizer::AddHyperLink";
    if (!lastToken) CORVANE_THROW(wrongParam, fn);
    if (lastToken->type != textToken) CORVANE_THROW(operationNotAvailable, fn, Bast::ToWStr(lastToken->type));
    TextToken& token = lastToken->AsText();
    // The corners of an area may come in either order. Its left and right edges count as inside,
    // its upper and lower ones do not, and the first match in list order wins.
    const auto area = std::find_if(linkAreas.begin(), linkAreas.end(), [&](const LinkArea& a) {
        return std::min(a.x1, a.x2) <= x && x <= std::max(a.x1, a.x2) && std::min(a.y1, a.y2) < y &&
               y < std::max(a.y1, a.y2);
    });
    if (area == linkAreas.end()) {
        // Leaving the area closes the current range, so a later hit opens a new one.
        token.inLink = false;
        return;
    }
    // Ranges are kept as token lengths: a link opened at length 4 is stored as 4 to 4, and a
    // further call at length 6 moves its end to 6.
    const int count = int(token.GetText().size());
    if (token.inLink) {
        if (!token.hyperlinks.empty()) token.hyperlinks.back().last = count;
        return;
    }
    // A token holds at most two link ranges; a third one is ignored and inLink stays false.
    if (token.hyperlinks.size() >= 2) return;
    token.inLink = true;
    token.hyperlinks.push_back({count, count, area->uri});
}

int Tokenizer::GetColParColNum(int region) const
{
    // The negative test comes first, since a negative index cast to size_t would become a huge
    // one.
    if (region < 0 || std::size_t(region) >= colParRegions.size())
        CORVANE_THROW(wrongParam, "Corvane::Morx::Tokenizer::GetColParColNum", Bast::ToWStr(region));
    return int(colParRegions[std::size_t(region)].size());
}

namespace {

// Shared by the position and width queries, which pass their own name so that the error names the
// method called. The reference points into `regions` and holds only until that list changes.
const ColParColumn& RegionColumn(const std::vector<std::vector<ColParColumn>>& regions, int region, int column,
                                 const char* function)
{
    if (region < 0 || std::size_t(region) >= regions.size()) CORVANE_THROW(wrongParam, function, Bast::ToWStr(region));
    const auto& columns = regions[std::size_t(region)];
    if (column < 0 || std::size_t(column) >= columns.size()) CORVANE_THROW(wrongParam, function, Bast::ToWStr(column));
    return columns[std::size_t(column)];
}

}  // namespace

int Tokenizer::GetColParColPos(int region, int column) const
{
    return RegionColumn(colParRegions, region, column, "Corvane::Morx::Tokenizer::GetColParColPos").pos;
}

int Tokenizer::GetColParColWidth(int region, int column) const
{
    return RegionColumn(colParRegions, region, column, "Corvane::Morx::Tokenizer::GetColParColWidth").width;
}

bool Tokenizer::IsColParRegionRightToLeft(int region) const
{
    // Unlike the queries above, this answers false instead of throwing. Region 0 is never right to
    // left, and the flag list may be shorter than the region list, so its length is tested
    // separately.
    return region > 0 && std::size_t(region) < colParRegions.size() && std::size_t(region) < colParRightToLeft.size() &&
           colParRightToLeft[std::size_t(region)];
}

void Tokenizer::ClearShapes()
{
    if (shapes) shapes->clear();
    // Clearing the list invalidates the iterators into it, so this one is replaced and must be set
    // again before use.
    currentShape = ShapeIterator();
}

void Tokenizer::ClearSecondList() { clipPoints.Clear(); }

void Tokenizer::ReleaseTokens()
{
    // A chain kept back for the next page that is the raw chain already is
    // not deleted: it becomes the raw chain, which the next release frees.
    if (firstToken != pendingFirstToken) DeleteChain(firstToken);
    firstToken = pendingFirstToken;
    pendingFirstToken = nullptr;
    // The size moves on together with the chain, so that the promoted tokens are measured against
    // their own page.
    pageSize = nextPageSize;
    // Nothing may point into the deleted chain: the tail is the promoted
    // chain's, and the builder's link targets start afresh.
    lastToken = firstToken;
    while (lastToken && lastToken->next) lastToken = lastToken->next;
    linkToken = pendingJoinToken = nullptr;
    // The look-up structures may still hold pointers to the tokens just deleted, so they must be
    // emptied before the next character is added.
    ResetBuilderIndex();
}

}  // namespace Corvane::Morx
