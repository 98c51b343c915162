#pragma once
// Text search over a page's text tokens: the matching rules the conversion
// document's find-next uses, kept apart so they can be tried on any text.

#include <cstddef>
#include <string>
#include <vector>

namespace Corvane::Morx {

// The upper case of a code point in the "C.UTF-8" locale, whatever locale
// the process runs in; the code point itself where that locale has none.
wchar_t FoldSearchCase(wchar_t c);

// The search threads a document of this process gets: the processors the
// process may run on (the calling thread and a worker for each further
// one), at most Document::kMaxSearchThreads.
unsigned SearchThreadsOfMachine();

// Every start position of s in t, overlapping ones included, in increasing
// order. Without matchCase both sides are upper-cased first; with wholeWords
// a match must begin t or follow a separator and end t or precede one.
std::vector<std::size_t> FindSearchMatches(const std::wstring& t, const std::wstring& s, bool matchCase,
                                           bool wholeWords, const std::wstring& separators);

// One match of a search in a text: its characters [first, end).
struct SearchSpan {
    std::size_t first{0};
    std::size_t end{0};
    bool operator==(const SearchSpan& o) const { return first == o.first && end == o.end; }
};
// Every match of s in t as FindSearchMatches finds them, with both sides
// folded first: the Arabic and Hebrew presentation forms become their
// letters (their compatibility decomposition, NFKC), and without matchCase
// the vowel marks of Arabic (harakat) and Hebrew (points) are left out
// too, as case is. A match may therefore cover more or fewer characters
// of t than s has.
std::vector<SearchSpan> FindSearchSpans(const std::wstring& t, const std::wstring& s, bool matchCase, bool wholeWords,
                                        const std::wstring& separators);
// FindSearchSpans over a token's text in reading order: the text as drawn,
// left to right, is first put into logical order (VisualToLogical), and the
// spans are given back in the drawn text's indices (each from the first to
// past the last character it covers there).
std::vector<SearchSpan> FindDrawnTextSpans(const std::wstring& drawn, const std::wstring& s, bool matchCase,
                                           bool wholeWords, const std::wstring& separators);

}  // namespace Corvane::Morx
