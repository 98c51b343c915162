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

}  // namespace Corvane::Morx
