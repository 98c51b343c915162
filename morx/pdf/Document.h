#pragma once
// The conversion document over a PDF document opened through the document
// access layer. Its pages are the core's page list (the one tolerant walk
// of the page tree, so page numbers agree with the access layer and the
// renderer), each answered by a PDF::Page. It also answers the information
// getters from the Info dictionary and maps the conversion colour formats
// (0 and 1 gray, 2 to 4 RGB) to the library's colour kinds and to ARGB.
//
// Reads of the PDF document run under its recursive lock (LockPDF).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "morx/Document.h"
#include "varn/adp/Memory.h"
#include "varn/dal/Document.h"

namespace Corvane::Varn::ADP {
class Dictionary_Font;
class Dictionary_Resource;
}

namespace Corvane::Morx {
class ProgressMonitor;
}

namespace Corvane::Morx::PDF {

class Font;
class Page;

// The PDF document's lock, held through the scoped guard LockPDF returns.
using DocumentLock = Varn::DAL::DocumentLock;

class Document : public Morx::Document {
public:
    // wrongParam without a document. The monitor is told the pages made
    // (stage 5) and may cancel.
    Document(const Options& options, std::shared_ptr<Varn::DAL::Document> document, ProgressMonitor* monitor);
    ~Document() override;

    std::wstring GetTitle() const override;
    std::wstring GetAuthor() const override;
    std::wstring GetSubject() const override;
    std::wstring GetKeywords() const override;
    std::wstring GetCreator() const override;
    std::wstring GetProducer() const override;
    bool GetCreationDate(DocumentDate& date) const override;
    bool GetModificationDate(DocumentDate& date) const override;

    // The page as a PDF page; null for a page of another kind. outOfRange
    // for 0 or past the last page.
    std::shared_ptr<Page> GetPDFPage(std::uint32_t number) const;
    // The interactive form's default resources (empty when it has none);
    // inconsistency without an interactive form.
    Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_Resource> GetAcroFormResources() const;

    // The library colour kind of a conversion colour format: 0..4 give 1..5;
    // inconsistency (the format as data) for any other.
    static int GetColorSpaceVarn(int format);
    // 0xAARRGGBB of component values (0..1, clamped; NaN counts as 0) of a
    // format: gray formats read one value, RGB formats three (missing ones
    // count as 0). inconsistency for a format outside 0..4.
    static std::uint32_t ColorValuesToColor(int format, const std::vector<double>& values);

    const std::shared_ptr<Varn::DAL::Core>& GetCore() const noexcept { return core; }
    const std::shared_ptr<Varn::DAL::Document>& GetPDFDocument() const noexcept { return document; }
    [[nodiscard]] DocumentLock LockPDF() const { return document->Lock(); }
    // A page's drawing takes the PDF document's lock.
    bool CanDrawOnWorker() const override { return !document->HoldsLock(); }

    // The conversion font of a font dictionary (under the PDF document's
    // lock): made once and handed to the pages after, as long as the access
    // layer's font cache answers the same helper for the dictionary, so the
    // installed-font match and the codes' widths and texts are read once
    // per document rather than per page. The kKeptFonts used last are kept
    // (their helpers with them). The helper's and the font's errors
    // propagate, and nothing is kept for them.
    static constexpr std::size_t kKeptFonts = 16;
    std::shared_ptr<Font> FontOfDictionary(const Options& options,
                                           const Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_Font>& dict);

protected:
    // A plain page, made from the sizes the constructor read for it.
    std::shared_ptr<Morx::Page> MakePage(std::uint32_t number) const override;

private:
    template <class Read>
    auto ReadInfo(Read read) const;

    std::shared_ptr<Varn::DAL::Document> document;
    std::shared_ptr<Varn::DAL::Core> core;
    // What MakePage makes a page of, by page number - 1: the handles of the
    // core's list as it was at the open, and the plain sizes read then
    // (empty for the pages made at once).
    Varn::DAL::PageList unmadePages;
    std::vector<std::optional<Varn::DAL::PagePlainSizes>> unmadeSizes;
    struct KeptFont {
        Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_Font> dictionary;  // held: its record stays its own
        std::shared_ptr<Font> font;
        std::uint64_t lastUse = 0;
    };
    std::vector<KeptFont> keptFonts;
    std::uint64_t fontUses = 0;
};

// A colour value in 0..1 as a byte: clamped first (NaN gives 0), then
// times 255 truncated, so 0.5 gives 127 and 1 gives 255.
std::uint8_t ColorByte(double value) noexcept;

}  // namespace Corvane::Morx::PDF
