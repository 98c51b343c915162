#pragma once
// The fonts of a document as the layer hands them out. A DAL::Font is one
// font dictionary of the document (an indirect object) or one of the
// fourteen standard fonts by identifier, not taken into the document; its
// name and box come from the document's font cache, so the font program is
// loaded once however often they are asked for.
//
// Also here: the walk that lists the fonts a document's pages and forms use
// (CollectResourceFonts, under Document::GetDocumentFonts), and the record
// of an installed font (Document::GetSystemFonts).
//
// Use and release fonts under the document lock.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "bast/Error.h"
#include "bast/Geometry.h"
#include "varn/adp/Font.h"

namespace Corvane::Varn::DAL {

class Core;

using FontHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_Font>;
using FontBox = Bast::Rect<UnscaledTextSpace>;

class Font {
public:
    // A font of the document. ERR_WRONG_PARAM without core, without font or
    // for a direct font dictionary.
    Font(std::shared_ptr<Core> core, FontHandle font);
    // A standard font (0 to 13) by identifier; ERR_WRONG_PARAM without core.
    Font(std::shared_ptr<Core> core, std::int32_t standardId);
    virtual ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The font helper's name for a document font (BaseFont, else the
    // descriptor's FontName); a standard font's base font name (empty for an
    // unknown identifier). The font helper's errors pass on.
    std::string GetName() const;
    // The font's box in text space for a font size of 1; true when it comes
    // from the font program. A standard font asks a temporary dictionary of
    // its own (ERR_WRONG_PARAM for an unknown identifier).
    bool GetBoundingBox(FontBox& box) const;

    // Empty for a standard font.
    const FontHandle& GetFont() const noexcept { return font; }
    std::int32_t GetStandardId() const noexcept { return standardId; }
    bool IsStandard() const noexcept { return !font; }
    const std::shared_ptr<Core>& GetCore() const noexcept { return core; }

private:
    std::shared_ptr<Core> core;
    FontHandle font;
    std::int32_t standardId = 0;
    // A standard font's temporary dictionary, made on first use.
    mutable FontHandle temporary;
};

// An installed font as the document's font helper lists it.
struct SystemFont {
    std::string name;
    std::wstring path;
};

// What one listing of fonts has gathered: the fonts in the order met, each
// object once, and the objects walked (forms, resource dictionaries, font
// maps), so that none is entered twice.
struct ResourceFonts {
    // Forms drawing forms are followed this deep; deeper ones are left out
    // (a structure problem).
    static constexpr std::size_t kMaxFormDepth = 256;

    std::vector<FontHandle> fonts;
    std::unordered_set<const ADP::Memory::ObjRep*> listed;
    std::unordered_set<const ADP::Memory::ObjRep*> visited;
    // The records visited, held so that none is freed (a form swapped out
    // with its direct resources) and its address taken by another during
    // the listing.
    std::vector<ADP::Memory::RefPtr> held;
    // What could not be read (the listing goes on without it); null: not kept.
    Bast::Errors* problems = nullptr;

    // Appends font unless it is empty, direct or listed already.
    void Add(const FontHandle& font);
};

// Appends the indirect fonts of the resources' Font map (direct font
// dictionaries are left out) and, depth first in map order, of the
// resources of the form XObjects it names, each form once in the whole
// listing. An empty handle adds nothing; a part that cannot be read is left
// out (recorded in the problems).
void CollectResourceFonts(const ADP::Memory::SwapablePtr<ADP::Dictionary_Resource>& resources, ResourceFonts& fonts);

}  // namespace Corvane::Varn::DAL
