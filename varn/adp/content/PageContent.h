#pragma once
// A page's content as one list of typed operators: every content stream of
// the page (Contents, one stream or an array of them) read in order as the
// one stream they make together.
//
// Nothing is written while the list is unchanged, so an unchanged page keeps
// its content streams byte for byte. A changed page (or a forced save) is
// written as one new stream that becomes the page's Contents; the streams it
// had stay in the file for whoever else refers to them. A page whose content
// could not be read in full (a stream that does not decode) is never written
// back: that would lose what could not be read.

#include <cstdint>

#include "varn/adp/Document.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/content/Content.h"

namespace Corvane::Varn::ADP::Content {

class PageContent {
public:
    // Reads the page's content. A tolerant read (strict false) keeps going
    // past faults and counts them in GetReport; strict raises.
    PageContent(Document& doc, const Memory::SwapablePtr<Dictionary_Page>& page, bool strict = false);

    Operators& GetOperators() noexcept { return ops; }
    const Operators& GetOperators() const noexcept { return ops; }
    const ReadReport& GetReport() const noexcept { return report; }
    // Whether every content stream was decoded (else Save refuses).
    bool IsComplete() const noexcept { return complete; }
    std::int32_t GetVersion() const noexcept { return version; }

    // Marks the list as changed, so that Save writes it.
    void SetModified() noexcept { modified = true; }
    bool IsModified() const noexcept { return modified; }
    // Writes a changed list (any list with force) as the page's one content
    // stream. An incomplete read raises ERR_PDF_STREAM_CORRUPTED and changes
    // nothing.
    void Save(bool force = false);

private:
    Document& doc;
    Memory::SwapablePtr<Dictionary_Page> page;
    Operators ops;
    ReadReport report;
    std::int32_t version = 7;
    bool complete = true;
    bool modified = false;
};

}  // namespace Corvane::Varn::ADP::Content
