// Find-next over the pages of a conversion document: each page is drawn and
// analysed once per request, its hits cached in the page, and the document's
// cursor walks them page after page, wrapping after the last. With several
// search threads the walk's pages are read ahead on the calling thread and
// analysed on worker threads; their hits are taken back in page order.

#include "morx/Search.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cwctype>
#include <deque>
#include <functional>
#include <locale.h>
#include <mutex>
#include <new>
#include <thread>

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unorm2.h>

#include "bast/Strings.h"
#include "morx/Document.h"
#include "morx/Draw.h"
#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/Progress.h"
#include "morx/Page.h"
#include "morx/layout/TextUtil.h"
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

bool SameRequest(const SearchCache& cache, const Document::SearchRequest& r)
{
    return cache.text == r.text && cache.matchCase == r.matchCase && cache.wholeWords == r.wholeWords &&
           cache.chainOrder == r.chainOrder && cache.separators == r.separators;
}

// Whether the page's cache holds hits of the request.
bool HoldsRequest(const SearchCache& cache, const Document::SearchRequest& r)
{
    return !cache.text.empty() && SameRequest(cache, r);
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

// Whether b is the line after a in one column: below it within two line
// heights, the two overlapping across, both upright and left to right (a
// line of right-to-left text is matched in its own reading order).
bool IsNextLine(const TextToken& a, const TextToken& b)
{
    if (!a.IsUpright() || !b.IsUpright() || a.GetText().empty() || b.GetText().empty()) return false;
    if (std::any_of(a.GetText().begin(), a.GetText().end(), IsRTLChar) ||
        std::any_of(b.GetText().begin(), b.GetText().end(), IsRTLChar))
        return false;
    const float aTop = std::min(a.y1, a.y2), aBottom = std::max(a.y1, a.y2);
    const float bTop = std::min(b.y1, b.y2), bBottom = std::max(b.y1, b.y2);
    const float height = std::max(aBottom - aTop, bBottom - bTop);
    if (height <= 0 || bTop < (aTop + aBottom) / 2 || bTop - aBottom > 2 * height) return false;
    return b.x1 < a.x2 && a.x1 < b.x2;
}

// Whether the text of line a ends in a word broken with a hyphen that goes
// on at the start of line b's text. The letter before the hyphen may carry
// a mark (a vowel sign of an Indic script).
bool HyphenBreaks(const std::wstring& at, const std::wstring& bt)
{
    const auto letter = [](wchar_t c) {
        return c >= 0 && c <= 0x10FFFF && (u_isUAlphabetic(UChar32(c)) || (U_GET_GC_MASK(UChar32(c)) & U_GC_M_MASK));
    };
    return at.size() >= 2 && !bt.empty() && at.back() == L'-' && letter(at[at.size() - 2]) && letter(bt.front());
}

// The hits of s that begin on line a and go on at the start of the next
// line b, as boxes of their part on a: a word broken at a's end with a
// hyphen is matched without it, a line end between two characters of a
// script written without spaces as nothing, any other line end as a space. Only the
// ends of the two lines are read, as far as such a hit can reach.
template <typename Add>
void SearchAcrossLines(const TextToken& a, const TextToken& b, const Document::SearchRequest& r, const Add& add)
{
    const std::wstring& at = a.GetText();
    const std::wstring& bt = b.GetText();
    const std::size_t reach = r.text.size() + 2;
    const bool hyphen = HyphenBreaks(at, bt);
    // Scripts written without spaces between words (Chinese, Japanese,
    // Thai, Lao, Khmer, Myanmar) break lines anywhere: there the line end
    // joins its two characters.
    const auto unspaced = [](wchar_t c) {
        if (c < 0 || c > 0x10FFFF) return false;
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(UChar32(c), &status);
        if (U_FAILURE(status)) return false;
        switch (script) {
        case USCRIPT_HAN:
        case USCRIPT_HIRAGANA:
        case USCRIPT_KATAKANA:
        case USCRIPT_THAI:
        case USCRIPT_LAO:
        case USCRIPT_KHMER:
        case USCRIPT_MYANMAR: return true;
        default:
            // The ideographic punctuation and full-width forms these
            // scripts are set with.
            return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFF65) || c == 0x30FC;
        }
    };
    const bool tight = !hyphen && unspaced(at.back()) && unspaced(bt.front());
    const std::size_t aEnd = hyphen ? at.size() - 1 : at.size();
    const std::size_t from = aEnd > reach ? aEnd - reach : 0;
    std::wstring joined = at.substr(from, aEnd - from);
    const std::size_t boundary = joined.size();
    if (!hyphen && !tight) joined += L' ';
    const std::size_t head = joined.size();
    joined += bt.substr(0, reach);
    for (const SearchSpan& m : FindSearchSpans(joined, r.text, r.matchCase, r.wholeWords, r.separators)) {
        // A span cut off at either end of the pieces read is no hit.
        if ((m.first == 0 && from > 0) || (m.end == joined.size() && bt.size() > reach)) continue;
        if (m.first < boundary && m.end > head) add(from + m.first, at.size());
    }
}

// One page of a search: its content read by its drawer (the calling
// thread, under the drawer's document lock), then the pass closed, the
// layout run and the text matched without that lock (any thread), then the
// hits stored on the calling thread.
struct PageAnalysis {
    explicit PageAnalysis(std::shared_ptr<Page> p) : page(std::move(p)) {}
    ~PageAnalysis()
    {
        // The tokens share the fonts the drawer made: the drawer goes last,
        // releasing them under its document's lock.
        tokenizer.reset();
        drawer.reset();
    }
    PageAnalysis(const PageAnalysis&) = delete;
    PageAnalysis& operator=(const PageAnalysis&) = delete;

    std::shared_ptr<Page> page;
    std::shared_ptr<Draw> drawer;
    std::shared_ptr<Tokenizer> tokenizer;
    Bast::Rect<UnrotatedSpace> whole;
    Bast::SimpleMatrix<Space, UnrotatedSpace> toUnrotated;
    std::vector<Bast::Rect<UnrotatedSpace>> hits;
    // Set by the analysing thread, read once done (under the pass's mutex).
    Bast::Errors errors;
    bool failed = false;
    bool done = false;
};

constexpr const char* kLoadFn = "Corvane::Morx::Document::LoadPagePOIs";

// The search follows the defaults, not the document's options, and finds
// invisible text too.
Options SearchOptions()
{
    Options fresh;
    fresh.ConvertInvisibleText = true;
    return fresh;
}

DrawSettings SearchDrawSettings(const Options& fresh)
{
    DrawSettings settings(fresh);
    settings.imagesToRaster = false;
    settings.convertVectors = false;
    settings.drawingMode = 0;
    // Text alone: no pictures of form-field widgets (their values are text).
    settings.formFieldMode = 0;
    return settings;
}

// Reads the page's content into its drawer's collector; the closing step
// waits for Analyse.
// keepCollector: the collector comes back with the drawer (see
// Draw::KeepHeldCollector), so that the reading thread learns the size of a
// page's collector.
void ReadPage(PageAnalysis& a, const Options& fresh, const DrawSettings& settings, ProgressMonitor* monitor,
              bool keepCollector = false)
{
    const std::uint32_t pageNo = std::uint32_t(a.page->GetPageNo());
    a.drawer = a.page->CreateDrawer();
    if (!a.drawer) CORVANE_THROW(inconsistency, kLoadFn, Bast::ToWStr(pageNo));
    a.drawer->HoldTokenizationCompletion(true);
    a.drawer->KeepHeldCollector(keepCollector);
    a.tokenizer = a.drawer->DrawPage(fresh, std::make_shared<FontTrackers>(), settings, monitor);
    if (!a.tokenizer) CORVANE_THROW(inconsistency, kLoadFn, Bast::ToWStr(pageNo));
    a.whole = a.page->GetUnrotatedPageRect();
    a.toUnrotated = a.page->GetSpaceToUnrotatedMatrix();
    // The layout asks for the page's content summary: made here, where the
    // document may be read, the analysis finds it stored. Without one the
    // layout goes on without it.
    try {
        (void)a.page->GetContentInfo();
    } catch (const Bast::Errors&) {
    }
}

// Closes the page's pass, runs the layout and collects the hits; reads the
// tokens and the page's stored geometry only. ordered, when given, runs once
// the tokens are in the order their hits are taken (a progress step).
void Analyse(PageAnalysis& a, const Document::SearchRequest& r, const std::function<void()>& ordered = {})
{
    a.drawer->CompleteHeldTokenization();
    Tokenizer& tokenizer = *a.tokenizer;
    tokenizer.MarkSelectedTokens({{a.whole.x0, a.whole.y0, a.whole.x1, a.whole.y1}});
    tokenizer.RunLayoutPasses(0, 0, 0);
    const Token* first = tokenizer.firstToken;
    if (!r.chainOrder) {
        // Hits come in reading order: on a page set in columns, column by
        // column.
        tokenizer.BuildCellGrid(a.page, 0, 0);
        tokenizer.DetectColumnParagraphs();
        first = tokenizer.firstOrderedToken;
    }
    if (ordered) ordered();
    // joinedBefore: the token's text begins with the end of a word broken
    // with a hyphen at the end of the line before; joinedAfter: it ends in
    // the first part of such a word. A whole word is the joined one, so
    // with whole words a piece of it is no hit.
    auto search = [&](const TextToken& token, bool joinedBefore = false, bool joinedAfter = false) {
        const std::wstring& text = token.GetText();
        for (const SearchSpan& m : FindDrawnTextSpans(text, r.text, r.matchCase, r.wholeWords, r.separators)) {
            if (r.wholeWords && ((joinedBefore && m.first == 0) || (joinedAfter && m.end + 1 == text.size())))
                continue;
            a.hits.push_back(a.toUnrotated.TransformBoundingRect(HitBox(token, m.first, m.end)));
        }
    };
    // Overprinted copies the analysis excluded would give every hit twice.
    const auto searched = [](const Token* t) { return t->IsText() && !t->excluded; };
    const auto nextSearched = [&](const Token* t) {
        for (t = t->next; t && !searched(t); t = t->next) {}
        return t;
    };
    const TextToken* previous = nullptr;
    bool joinedBefore = false;
    for (const Token* t = first; t; t = t->next) {
        if (!searched(t)) continue;
        const TextToken& text = t->AsText();
        // A hit going on from the line before comes after that line's own.
        if (previous && IsNextLine(*previous, text))
            SearchAcrossLines(*previous, text, r, [&](std::size_t from, std::size_t end) {
                a.hits.push_back(a.toUnrotated.TransformBoundingRect(HitBox(*previous, from, end)));
            });
        bool joinedAfter = false;
        if (r.wholeWords) {
            const Token* n = nextSearched(t);
            joinedAfter = n && IsNextLine(text, n->AsText()) && HyphenBreaks(text.GetText(), n->AsText().GetText());
        }
        search(text, joinedBefore, joinedAfter);
        joinedBefore = joinedAfter;
        previous = &text;
    }
    // Turned text stays out of the page's flow; its lines are searched
    // after it, token by token.
    for (const TurnedLine& line : tokenizer.TurnedTextLines())
        for (const Token* t : line.tokens) search(t->AsText());
    // The tokens are freed here, on the analysing thread; the fonts they
    // share stay with the drawer until the reading thread lets it go.
    a.drawer->DropTokenizer();
    a.tokenizer.reset();
}

void Store(PageAnalysis& a, const Document::SearchRequest& r, bool ahead)
{
    SearchCache& cache = a.page->GetSearchCache();
    cache = SearchCache();
    cache.hits = std::move(a.hits);
    cache.text = r.text;
    cache.matchCase = r.matchCase;
    cache.wholeWords = r.wholeWords;
    cache.chainOrder = r.chainOrder;
    cache.separators = r.separators;
    cache.ahead = ahead;
}

bool IsCancel(const Bast::Errors& e)
{
    return LastErrorIs(e, aborted) || LastErrorIs(e, notEnoughMemory);
}

// The worker threads of one pass and the pages handed to them, in the
// order they were read; the calling thread takes them back in that order.
class AheadPass {
public:
    AheadPass(unsigned workers, const Document::SearchRequest& r) : request(r)
    {
        threads.reserve(workers);
        try {
            for (unsigned i = 0; i < workers; ++i) threads.emplace_back([this] { Work(); });
        } catch (...) {
            Stop();
            throw;
        }
    }
    ~AheadPass() { Stop(); }
    AheadPass(const AheadPass&) = delete;
    AheadPass& operator=(const AheadPass&) = delete;

    // Ends the workers after the pages they are analysing; pages not begun
    // stay undone.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            stop = true;
        }
        wake.notify_all();
        for (std::thread& t : threads)
            if (t.joinable()) t.join();
        threads.clear();
    }

    void Push(std::unique_ptr<PageAnalysis> a)
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            waiting.push_back(a.get());
            pages.push_back(std::move(a));
        }
        wake.notify_one();
    }

    std::size_t Outstanding() const { return pages.size(); }

    // Analyses the oldest page no worker has begun on the calling thread;
    // false when there is none.
    bool AnalyseOneHere()
    {
        PageAnalysis* a = nullptr;
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (waiting.empty()) return false;
            a = waiting.front();
            waiting.pop_front();
        }
        Run(*a);
        return true;
    }

    // The oldest page once it is analysed, else null after waiting at most
    // wait for it.
    std::unique_ptr<PageAnalysis> TakeFront(std::chrono::milliseconds wait)
    {
        std::unique_lock<std::mutex> guard(mutex);
        if (pages.empty()) return nullptr;
        if (!pages.front()->done) analysed.wait_for(guard, wait, [&] { return pages.front()->done; });
        if (!pages.front()->done) return nullptr;
        std::unique_ptr<PageAnalysis> front = std::move(pages.front());
        pages.pop_front();
        return front;
    }

    // After Stop: the pages analysed and not taken, in order.
    template <class F>
    void ForEachLeft(F&& f)
    {
        for (const auto& a : pages)
            if (a->done && !a->failed) f(*a);
    }

private:
    void Work()
    {
        for (;;) {
            PageAnalysis* a = nullptr;
            {
                std::unique_lock<std::mutex> guard(mutex);
                wake.wait(guard, [&] { return stop || !waiting.empty(); });
                if (stop) return;
                a = waiting.front();
                waiting.pop_front();
            }
            Run(*a);
        }
    }

    // Analyses a page taken from the waiting list; its failure stays with it.
    void Run(PageAnalysis& a)
    {
        static constexpr const char* fn = "Corvane::Morx::Document::Search";
        try {
            Analyse(a, request);
        } catch (const Bast::Errors& e) {
            a.errors = e;
            a.failed = true;
        } catch (const std::bad_alloc&) {
            a.errors = Bast::Errors(ToErrorInfo(notEnoughMemory), fn, __LINE__);
            a.failed = true;
        } catch (const std::exception& e) {
            a.errors = Bast::Errors(Bast::ErrorInfo::FromStdException(e), fn, __LINE__);
            a.failed = true;
        } catch (...) {
            a.errors = Bast::Errors(ToErrorInfo(unknown), fn, __LINE__);
            a.failed = true;
        }
        {
            std::lock_guard<std::mutex> guard(mutex);
            a.done = true;
        }
        analysed.notify_all();
    }

    const Document::SearchRequest& request;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable analysed;
    bool stop = false;
    std::deque<std::unique_ptr<PageAnalysis>> pages;  // read, not taken back
    std::deque<PageAnalysis*> waiting;                // not begun
    std::vector<std::thread> threads;
};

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

namespace {

// Arabic and Hebrew presentation forms.
bool IsPresentationForm(wchar_t c) { return (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF); }

// The vowel and cantillation marks of Hebrew and the harakat (with the
// superscript alef and the Quranic annotation marks) of Arabic.
bool IsVowelMark(wchar_t c)
{
    return (c >= 0x591 && c <= 0x5BD) || c == 0x5BF || c == 0x5C1 || c == 0x5C2 || c == 0x5C4 || c == 0x5C5 ||
           c == 0x5C7 || (c >= 0x610 && c <= 0x61A) || (c >= 0x64B && c <= 0x65F) || c == 0x670 ||
           (c >= 0x6D6 && c <= 0x6DC) || (c >= 0x6DF && c <= 0x6E4) || c == 0x6E7 || c == 0x6E8 ||
           (c >= 0x6EA && c <= 0x6ED) || c == 0xFB1E;
}

// Appends the folded form of c to out, and the index of c once for each
// character appended.
void AppendFolded(wchar_t c, std::size_t index, bool matchCase, std::wstring& out, std::vector<std::size_t>& owners)
{
    wchar_t parts[8];
    std::size_t count = 0;
    if (IsPresentationForm(c)) {
        static const UNormalizer2* const nfkc = [] {
            UErrorCode status = U_ZERO_ERROR;
            const UNormalizer2* n = unorm2_getNFKCInstance(&status);
            return U_SUCCESS(status) ? n : nullptr;
        }();
        UChar in[1] = {UChar(c)}, folded[18];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = nfkc ? unorm2_normalize(nfkc, in, 1, folded, 18, &status) : 0;
        if (U_SUCCESS(status) && n > 0 && n <= 8)
            for (int32_t k = 0; k < n; ++k) parts[count++] = wchar_t(folded[k]);
    }
    if (count == 0) parts[count++] = c;
    for (std::size_t k = 0; k < count; ++k) {
        const wchar_t p = parts[k];
        if (!matchCase && IsVowelMark(p)) continue;
        out += matchCase ? p : FoldSearchCase(p);
        owners.push_back(index);
    }
}

}  // namespace

std::vector<SearchSpan> FindSearchSpans(const std::wstring& t, const std::wstring& s, bool matchCase, bool wholeWords,
                                        const std::wstring& separators)
{
    std::vector<SearchSpan> out;
    if (s.empty() || t.empty()) return out;
    std::wstring text, what;
    std::vector<std::size_t> owners, unused;
    for (std::size_t i = 0; i < s.size(); ++i) AppendFolded(s[i], i, matchCase, what, unused);
    // Folding makes a text longer only through presentation forms.
    if (what.empty() || (what.size() > t.size() && std::none_of(t.begin(), t.end(), IsPresentationForm))) return out;
    text.reserve(t.size());
    owners.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) AppendFolded(t[i], i, matchCase, text, owners);
    if (what.size() > text.size()) return out;
    auto isSeparator = [&](wchar_t c) { return separators.find(c) != std::wstring::npos; };
    for (std::size_t k = text.find(what); k != std::wstring::npos; k = text.find(what, k + 1)) {
        const std::size_t first = owners[k];
        std::size_t end = owners[k + what.size() - 1] + 1;
        // Marks left out after the match's last letter belong to it.
        while (!matchCase && end < t.size() && IsVowelMark(t[end])) ++end;
        if (wholeWords && !((first == 0 || isSeparator(t[first - 1])) && (end == t.size() || isSeparator(t[end]))))
            continue;
        if (!out.empty() && out.back().first == first) continue;  // one character folded into several
        out.push_back({first, end});
    }
    return out;
}

std::vector<SearchSpan> FindDrawnTextSpans(const std::wstring& drawn, const std::wstring& s, bool matchCase,
                                           bool wholeWords, const std::wstring& separators)
{
    if (std::none_of(drawn.begin(), drawn.end(), IsRTLChar))
        return FindSearchSpans(drawn, s, matchCase, wholeWords, separators);
    std::wstring logical = drawn;
    std::vector<std::size_t> sources;
    VisualToLogical(logical, &sources);
    std::vector<SearchSpan> out;
    for (const SearchSpan& m : FindSearchSpans(logical, s, matchCase, wholeWords, separators)) {
        std::size_t first = drawn.size(), last = 0;
        for (std::size_t k = m.first; k < m.end && k < sources.size(); ++k) {
            first = std::min(first, sources[k]);
            last = std::max(last, sources[k]);
        }
        if (first <= last) out.push_back({first, last + 1});
    }
    return out;
}

unsigned SearchThreadsOfMachine()
{
    unsigned n = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = unsigned(CPU_COUNT(&set));
    if (n == 0) n = std::thread::hardware_concurrency();
    return std::clamp(n, 1u, Document::kMaxSearchThreads);
}

void Document::SetSearchThreads(unsigned threads) noexcept
{
    searchThreads = std::clamp(threads, 1u, kMaxSearchThreads);
}

void Document::ResetSearch()
{
    searchStartPage = 1;
    searchHitCursor = 0;
    ForMadePages([](std::size_t, Page& p) { p.ResetSearchCache(); });  // a page not made has no cache
}

void Document::LoadPagePOIs(std::uint32_t pageNo, const std::wstring& text, bool matchCase, bool wholeWords,
                            bool chainOrder, const std::wstring& separators, ProgressMonitor* monitor)
{
    if (pageNo < 1 || pageNo > GetPageCount()) CORVANE_THROW(wrongParam, kLoadFn, Bast::ToWStr(pageNo));
    if (text.empty()) CORVANE_THROW(wrongParam, kLoadFn);
    const std::shared_ptr<Page> page = GetPage(pageNo);
    if (!page->GetSearchCache().text.empty()) return;

    const SearchRequest request{text, matchCase, wholeWords, chainOrder, separators};
    const Options fresh = SearchOptions();
    const DrawSettings settings = SearchDrawSettings(fresh);
    ProgressReporter reporter(monitor, 3, 0);
    PageAnalysis analysis(page);
    ReadPage(analysis, fresh, settings, monitor);
    reporter.SetProgress(1);
    Analyse(analysis, request, [&] { reporter.SetProgress(2); });
    reporter.SetProgress(3);
    Store(analysis, request, false);
}

void Document::LoadPagesAhead(std::uint32_t first, const SearchRequest& request, ProgressMonitor* monitor,
                              const std::function<void(std::uint32_t)>& taken)
{
    static constexpr const char* fn = "Corvane::Morx::Document::Search";
    const std::uint32_t count = GetPageCount();
    const Options fresh = SearchOptions();
    const DrawSettings settings = SearchDrawSettings(fresh);
    // The pages the walk comes to from first on: up to the page it started
    // on, or to one whose cache answers the request already.
    std::uint32_t reading = first;
    bool toRead = true;
    auto advance = [&] {
        reading = reading >= count ? 1 : reading + 1;
        if (reading == first || reading == searchStartPage || HoldsRequest(GetPage(reading)->GetSearchCache(), request))
            toRead = false;
    };
    const std::size_t window = 2 * std::size_t(searchThreads);
    AheadPass pass(searchThreads - 1, request);
    // However the pass ends, the pages analysed but not taken keep their
    // hits for the walk.
    struct KeepAnalysed {
        AheadPass& pass;
        const SearchRequest& request;
        ~KeepAnalysed()
        {
            pass.Stop();
            try {
                pass.ForEachLeft([&](PageAnalysis& a) { Store(a, request, true); });
            } catch (...) {
            }
        }
    } keep{pass, request};
    bool firstTaken = false;
    std::size_t readCount = 0;
    // Takes the oldest page back once it is analysed, waiting at most wait:
    // 0 when none was, 1 when one was, 2 when the pass is over (a hit, or a
    // later page that failed and fails again when the walk comes to it).
    auto takeBack = [&](std::chrono::milliseconds wait) {
        std::unique_ptr<PageAnalysis> a = pass.TakeFront(wait);
        if (!a) return 0;
        if (a->failed) {
            if (!firstTaken) throw a->errors;
            return 2;
        }
        const std::uint32_t pageNo = std::uint32_t(a->page->GetPageNo());
        const bool hit = !a->hits.empty();
        Store(*a, request, firstTaken);
        firstTaken = true;
        a.reset();
        taken(pageNo);
        return hit ? 2 : 1;
    };
    for (;;) {
        if (monitor && monitor->IsAborted()) CORVANE_THROW(Bast::aborted, fn);
        int got = 0;
        while ((got = takeBack(std::chrono::milliseconds(0))) == 1) {
        }
        if (got == 2) return;
        if (toRead && pass.Outstanding() < window) {
            auto a = std::make_unique<PageAnalysis>(GetPage(reading));
            try {
                // Now and then a page's collector comes back to this thread.
                ReadPage(*a, fresh, settings, monitor, readCount++ % 64 == 0);
            } catch (const Bast::Errors& e) {
                // A later page that cannot be read ends the pass before it:
                // the walk reads it again when it comes to it.
                if (reading == first || IsCancel(e)) throw;
                toRead = false;
                continue;
            }
            pass.Push(std::move(a));
            advance();
            continue;
        }
        if (pass.Outstanding() == 0) return;
        // Nothing to read: a page no worker has begun is analysed here, else
        // the oldest page is waited for, the monitor asked now and then.
        if (pass.AnalyseOneHere()) continue;
        if (takeBack(std::chrono::milliseconds(20)) == 2) return;
    }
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
    const SearchRequest request{text, matchCase, wholeWords, chainOrder, separators};
    auto cyclic = [&](std::uint32_t p) {
        return std::int64_t(p >= searchStartPage ? p - searchStartPage : p + count - searchStartPage) + 1;
    };
    ProgressReporter reporter(count > 1 ? monitor : nullptr, count, 8);
    reporter.SetProgress(cyclic(pageNo));
    bool firstPage = true;
    for (;;) {
        const std::shared_ptr<Page> page = GetPage(pageNo);
        SearchCache& cache = page->GetSearchCache();
        if (!SameRequest(cache, request)) page->ResetSearchCache();
        if (cache.text.empty() || cache.ahead) {
            searchHitCursor = 0;
            if (firstPage) searchStartPage = pageNo;
            if (cache.ahead) {
                cache.ahead = false;
            } else if (searchThreads > 1 && count > 1 && CanDrawOnWorker()) {
                LoadPagesAhead(pageNo, request, monitor, [&](std::uint32_t p) { reporter.SetProgress(cyclic(p)); });
            } else {
                LoadPagePOIs(pageNo, text, matchCase, wholeWords, chainOrder, separators, monitor);
            }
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
