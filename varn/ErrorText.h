#pragma once
// What a user reads when something fails: one sentence in plain words for an
// error list, naming the file it is about. The records themselves are for
// the log and for a verbose run; a program never shows them as the only text.
//
//   cannot open nosuch.pdf: no such file
//   empty.pdf is empty, not a PDF
//   notpdf.pdf is not a PDF (no %PDF- header)
//   enc.pdf: the password is not correct
//   page 99 does not exist; the document has 14 pages
//
// Records a program raises itself for a missing page read alike when they
// carry the code ERR_OUT_OF_RANGE with the data texts "page", the page number
// and the page count (PageMissing builds one).

#include <cstdint>
#include <string>

#include "bast/Error.h"

namespace Corvane::Varn {

// The sentence for errors (no final full stop). fileName is the name the
// user knows the file by (as typed, or the bare name in a window); empty
// when the failure concerns no file, and "the file" stands in its place
// where a sentence needs one.
std::wstring ErrorSentence(const Bast::Errors& errors, const std::wstring& fileName);

// The words for one problem met on the way that did not stop the work (a
// damaged part left out, a feature skipped), for a warning line: no final
// full stop, the code and its data texts in parentheses.
//
//   a damaged part was left out (Varn::ERR_PDF_STRUCTURE: page root, 3)
std::wstring WarningSentence(const Bast::Error& problem);

// A record saying that page number does not exist in a document of count pages.
Bast::Errors PageMissing(const char* function, std::uint64_t page, std::uint64_t count);

// "the document has 1 page", "the document has 14 pages".
std::wstring PageCountText(std::uint64_t count);

}  // namespace Corvane::Varn
