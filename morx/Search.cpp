// Find-next over the pages of a conversion document: each page is drawn and
// analysed once per request, its hits cached in the page, and the document's
// cursor walks them page after page, wrapping after the last.

#include "morx/Search.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include "bast/Strings.h"
#include "morx/Document.h"
#include "morx/Draw.h"
#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/Progress.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/FontTrackers.h"

namespace Corvane::Morx {

namespace {

// The locale case folding uses, made once; null when the system has none.
locale_t SearchFoldLocale()
{
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return locale;
}

bool SameRequest(const SearchCache& cache, const std::wstring& text, bool matchCase, bool wholeWords,
                 bool chainOrder, const std::wstring& separators)
{
    return cache.text == text && cache.matchCase == matchCase && cache.wholeWords == wholeWords &&
           cache.chainOrder == chainOrder && cache.separators == separators;
}

// The union of the glyph boxes of characters [first, end) of a token; the
// token's own extent (by the characters' x positions) without glyph boxes.
TokenBox HitBox(const TextToken& t, std::size_t first, std::size_t end)
{
    const auto& geometry = t.GetGlyphGeometries();
    if (geometry.size() == t.GetText().size() && end <= geometry.size())
        return GetGlyphsBoundingRect(geometry.begin() + long(first), geometry.begin() + long(end));
    const auto& xs = t.GetXPoses();
    TokenBox box(t.x1, std::min(t.y1, t.y2), t.x2, std::max(t.y1, t.y2));
    if (xs.size() == t.GetText().size()) {
        box.x0 = xs[first];
        if (end < xs.size()) box.x1 = xs[end];
    }
    return box;
}

}  // namespace

wchar_t FoldSearchCase(wchar_t c)
{
    const locale_t locale = SearchFoldLocale();
    if (locale == locale_t(0)) return c < 0x80 ? wchar_t(std::towupper(wint_t(c))) : c;
    return wchar_t(towupper_l(wint_t(c), locale));
}

std::vector<std::size_t> FindSearchMatches(const std::wstring& t, const std::wstring& s, bool matchCase,
                                           bool wholeWords, const std::wstring& separators)
{
    std::vector<std::size_t> out;
    if (s.empty() || s.size() > t.size()) return out;
    std::wstring folded, pattern;
    const std::wstring* text = &t;
    const std::wstring* what = &s;
    if (!matchCase) {
        folded.reserve(t.size());
        for (wchar_t c : t) folded += FoldSearchCase(c);
        for (wchar_t c : s) pattern += FoldSearchCase(c);
        text = &folded;
        what = &pattern;
    }
    auto isSeparator = [&](wchar_t c) { return separators.find(c) != std::wstring::npos; };
    for (std::size_t i = text->find(*what); i != std::wstring::npos; i = text->find(*what, i + 1)) {
        const std::size_t end = i + what->size();
        if (wholeWords && !((i == 0 || isSeparator(t[i - 1])) && (end == t.size() || isSeparator(t[end])))) continue;
        out.push_back(i);
    }
    return out;
}

void Document::ResetSearch()
{
    searchStartPage = 1;
    searchHitCursor = 0;
    for (const auto& p : pages) p->ResetSearchCache();
}

void Document::LoadPagePOIs(std::uint32_t pageNo, const std::wstring& text, bool matchCase, bool wholeWords,
                            bool chainOrder, const std::wstring& separators, ProgressMonitor* monitor)
{
    static constexpr const char* fn = "Corvane::Morx::Document::LoadPagePOIs";
    if (pageNo < 1 || pageNo > GetPageCount()) CORVANE_THROW(wrongParam, fn, Bast::ToWStr(pageNo));
    if (text.empty()) CORVANE_THROW(wrongParam, fn);
    const std::shared_ptr<Page> page = GetPage(pageNo);
    SearchCache& cache = page->GetSearchCache();
    if (!cache.text.empty()) return;

    // The search follows the defaults, not the document's options, and
    // finds invisible text too.
    Options fresh;
    fresh.ConvertInvisibleText = true;
    ProgressReporter reporter(monitor, 3, 0);
    auto fontTrackers = std::make_shared<FontTrackers>();
    DrawSettings settings(fresh);
    settings.imagesToRaster = false;
    settings.convertVectors = false;
    settings.drawingMode = 0;
    const std::shared_ptr<Draw> drawer = page->CreateDrawer();
    if (!drawer) CORVANE_THROW(inconsistency, fn, Bast::ToWStr(pageNo));
    const std::shared_ptr<Tokenizer> tokenizer = drawer->DrawPage(fresh, fontTrackers, settings, monitor);
    if (!tokenizer) CORVANE_THROW(inconsistency, fn, Bast::ToWStr(pageNo));
    reporter.SetProgress(1);
    const auto whole = page->GetUnrotatedPageRect();
    tokenizer->SelectTokensInAreas({{whole.x0, whole.y0, whole.x1, whole.y1}});
    tokenizer->RunLayoutPasses(0, 0, 0);
    const Token* first = chainOrder ? tokenizer->firstToken : tokenizer->BuildCellGrid(page, 0, 0);
    reporter.SetProgress(2);
    const auto toUnrotated = page->GetSpaceToUnrotatedMatrix();
    auto search = [&](const TextToken& token) {
        for (std::size_t i : FindSearchMatches(token.GetText(), text, matchCase, wholeWords, separators))
            cache.hits.push_back(toUnrotated.TransformBoundingRect(HitBox(token, i, i + text.size())));
    };
    for (const Token* t = first; t; t = t->next) {
        // Overprinted copies the analysis excluded would give every hit twice.
        if (t->type != textToken || t->excluded) continue;
        search(t->AsText());
    }
    // Turned text stays out of the page's flow; its lines are searched
    // after it, token by token.
    for (const TurnedLine& line : tokenizer->TurnedTextLines())
        for (const Token* t : line.tokens) search(t->AsText());
    reporter.SetProgress(3);
    tokenizer->ReleaseTokens();
    cache.text = text;
    cache.matchCase = matchCase;
    cache.wholeWords = wholeWords;
    cache.chainOrder = chainOrder;
    cache.separators = separators;
}

Bast::Rect<Space> Document::Search(std::uint32_t& pageNo, const std::wstring& text, bool matchCase,
                                   bool wholeWords, bool chainOrder, const std::wstring& separators,
                                   ProgressMonitor* monitor)
{
    static constexpr const char* fn = "Corvane::Morx::Document::Search";
    const std::uint32_t count = GetPageCount();
    if (pageNo < 1 || pageNo > count) CORVANE_THROW(wrongParam, fn, Bast::ToWStr(pageNo));
    if (text.empty()) CORVANE_THROW(wrongParam, fn);
    if (searchStartPage < 1 || searchStartPage > count) searchStartPage = 1;
    auto cyclic = [&](std::uint32_t p) {
        return std::int64_t(p >= searchStartPage ? p - searchStartPage : p + count - searchStartPage) + 1;
    };
    ProgressReporter reporter(count > 1 ? monitor : nullptr, count, 8);
    reporter.SetProgress(cyclic(pageNo));
    bool firstPage = true;
    for (;;) {
        const std::shared_ptr<Page> page = GetPage(pageNo);
        SearchCache& cache = page->GetSearchCache();
        if (!SameRequest(cache, text, matchCase, wholeWords, chainOrder, separators)) page->ResetSearchCache();
        if (cache.text.empty()) {
            searchHitCursor = 0;
            if (firstPage) searchStartPage = pageNo;
            LoadPagePOIs(pageNo, text, matchCase, wholeWords, chainOrder, separators, monitor);
        }
        firstPage = false;
        if (searchHitCursor < cache.hits.size()) {
            const auto hit = page->GetUnrotatedToSpaceMatrix().TransformBoundingRect(cache.hits[searchHitCursor]);
            ++searchHitCursor;
            return hit;
        }
        pageNo = pageNo >= count ? 1 : pageNo + 1;
        searchHitCursor = 0;
        reporter.SetProgress(cyclic(pageNo));
        if (count < 2 || pageNo == searchStartPage) {
            if (count < 2) pageNo = 1;
            return {0, 0, 0, 0};
        }
    }
}

}  // namespace Corvane::Morx
