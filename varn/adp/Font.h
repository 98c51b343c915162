#pragma once
// Font dictionaries: the simple fonts (Type1, MMType1, TrueType, Type3) and
// the composite Type0 font in one class, and the CID font a Type0 font
// descends to.
//
// Reading a font binds its descriptor, encoding, ToUnicode and descendant
// without decoding any font program, CMap or ToUnicode stream. Damage that
// leaves the rest usable is kept, not refused: widths are checked on request
// (CheckWidths), one bad element of a CID font's W or W2 loses that element
// only, and what was read as it stands is written back as it stands.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bast/Error.h"
#include "varn/adp/Bases.h"
#include "varn/adp/Containers.h"
#include "varn/adp/FontDescriptor.h"
#include "varn/adp/FontStreams.h"
#include "varn/adp/GraphicsBase.h"
#include "varn/adp/Rect.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

// A Type 3 font's resources; the resource dictionary holds fonts in turn.
class Dictionary_Resource;

enum class CIDFontSubtype : std::int32_t { CIDFontType0 = 0, CIDFontType2 = 1 };
inline constexpr NameChoice cidFontSubtypes[] = {{"CIDFontType0", 0}, {"CIDFontType2", 1}};

// One entry of W: the CIDs First to Last (a single CID when equal).
struct CIDWidthRange {
    std::uint32_t First = 0, Last = 0;
    double Width = 0;
    friend bool operator==(const CIDWidthRange&, const CIDWidthRange&) = default;
};
// One entry of W2: the vertical displacement and the position vector.
struct CIDVerticalMetricsRange {
    std::uint32_t First = 0, Last = 0;
    double W1y = 0, Vx = 0, Vy = 0;
    friend bool operator==(const CIDVerticalMetricsRange&, const CIDVerticalMetricsRange&) = default;
};

class Dictionary_CID_Font final : public TypedDictionary<Dictionary_CID_Font> {
public:
    Dictionary_CID_Font() { SetKeyDefaults(); }
    // Type absent is tolerated (ValidateKeys reports it); not Font:
    // ERR_PDF_SYNTAX; Subtype or BaseFont absent or of no use: ERR_PDF_SYNTAX.
    Dictionary_CID_Font(Document& doc, const COS::ObjectPtr& object);

    std::string Type;
    CIDFontSubtype Subtype;
    std::string BaseFont;
    Memory::SwapablePtr<Dictionary_CID_SystemInfo> CIDSystemInfo;
    Memory::SwapablePtr<Dictionary_FontDescriptor> FontDescriptor;
    double DW;
    std::vector<double> DW2;  // Vy, W1y; empty: 880 -1000
    // The widths and vertical metrics by CID, sorted by First. Both forms of
    // the arrays are read (c [w ...] and c_first c_last w); a changed list is
    // written with runs of consecutive single CIDs in the first form.
    std::vector<CIDWidthRange> W;
    std::vector<CIDVerticalMetricsRange> W2;
    // CIDToGIDMap as a stream or a name (Identity); the name stands when both are set.
    Memory::SwapablePtr<Stream> CIDToGIDMap;
    std::string CIDToGIDMapName;

    // Elements of W and W2 of no use (skipped while reading).
    std::size_t SkippedMetrics() const noexcept { return skipped; }
    // The CIDToGIDMap stream's data (decoded now) against what the map must
    // hold: two bytes per CID, for every CID up to the highest one W and W2
    // name, and no more CIDs than there can be (65536). One
    // ERR_PDF_OBJECT_DAMAGED record per fault; the decoder's errors raise.
    Bast::Errors CheckCIDToGIDMap() const;

    static constexpr KeyDef keys[] = {
        NameKey<&Dictionary_CID_Font::Type>("Type", required, "Font"),
        ChoiceKey<&Dictionary_CID_Font::Subtype, cidFontSubtypes>("Subtype", required),
        NameKey<&Dictionary_CID_Font::BaseFont>("BaseFont", required),
        Key<&Dictionary_CID_Font::CIDSystemInfo>("CIDSystemInfo"),
        Key<&Dictionary_CID_Font::FontDescriptor>("FontDescriptor"),
        Key<&Dictionary_CID_Font::DW>("DW", optional, 1000),
        Key<&Dictionary_CID_Font::DW2>("DW2"),
    };
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::NeverChecked;
    // A direct dictionary with Type Font or none; any dictionary behind a
    // reference.
    static bool Accepts(const COS::Object& o, bool direct) noexcept;
    void Walk(TypedWalk& walk) const;

protected:
    void SaveRules(COS::Dictionary& dict) const override;

private:
    std::vector<CIDWidthRange> readW;
    std::vector<CIDVerticalMetricsRange> readW2;
    std::string readMapName;
    std::size_t skipped = 0;
};

enum class FontSubtype : std::int32_t { Type1 = 0, MMType1 = 1, TrueType = 2, Type3 = 3, Type0 = 4 };
// An empty Subtype name reads as TrueType.
inline constexpr NameChoice fontSubtypes[] = {{"Type1", 0},   {"MMType1", 1}, {"TrueType", 2},
                                              {"Type3", 3},   {"Type0", 4},   {"", 2}};

class Dictionary_Font final : public TypedDictionary<Dictionary_Font> {
public:
    Dictionary_Font() { SetKeyDefaults(); }
    // Nothing refuses a font: a Subtype that is absent, not a name or an
    // unknown name reads as Type0 when the font has DescendantFonts, else as
    // Type1, and is written back as the source held it while unchanged.
    Dictionary_Font(Document& doc, const COS::ObjectPtr& object);

    std::string Type;
    FontSubtype Subtype;
    std::string BaseFont;
    // Encoding as a name (a base encoding, or a predefined CMap of a Type0
    // font), an encoding dictionary or an embedded CMap; of those set, the
    // CMap stands, then the dictionary.
    std::string Encoding;
    Memory::SwapablePtr<Dictionary_Encoding> EncodingDictionary;
    Memory::SwapablePtr<Stream_CMap> EncodingCMapStream;
    Memory::SwapablePtr<Stream_Font_ToUnicode> ToUnicode;
    std::string Name;
    // Character codes in full width: a file's 300 stays 300 (CheckWidths).
    std::int64_t FirstChar, LastChar;
    std::vector<double> Widths;  // an element of no use reads as 0
    Memory::SwapablePtr<Dictionary_FontDescriptor> FontDescriptor;
    Memory::SwapablePtr<Array<Memory::SwapablePtr<Dictionary_CID_Font>>> DescendantFonts;
    // Type 3 fonts: glyph space, glyph procedures and their resources.
    Memory::SwapablePtr<Rectangle> FontBBox;
    std::vector<double> FontMatrix;
    Memory::SwapablePtr<Dictionary<Memory::SwapablePtr<Stream>>> CharProcs;
    Memory::SwapablePtr<Dictionary_Resource> Resources;

    // The descendant of a Type0 font: empty unless DescendantFonts holds
    // exactly one. Loads the array when it is indirect; a reference to no
    // array, or to an object that cannot be read, gives none.
    Memory::SwapablePtr<Dictionary_CID_Font> DescendantFont() const;
    // Whether the font carries its glyphs: a Type 3 font always, any other
    // when its descriptor (a Type0 font's: its descendant's) has a program.
    // Loads what it looks at; load errors raise.
    bool IsEmbedded() const;
    // FirstChar, LastChar and Widths against each other, in full width:
    // codes within 0..255, FirstChar not above LastChar, one width per code.
    // One ERR_PDF_OBJECT_DAMAGED record per fault (the key as data).
    Bast::Errors CheckWidths() const;
    // The width Widths gives code, if it gives one.
    std::optional<double> WidthOf(std::int64_t code) const;

    using F = Dictionary_Font;
    static constexpr KeyDef keys[] = {
        NameKey<&F::Type>("Type", required, "Font"),
        ChoiceKey<&F::Subtype, fontSubtypes>("Subtype", required),
        NameKey<&F::BaseFont>("BaseFont"),
        Key<&F::ToUnicode>("ToUnicode"),
        NameKey<&F::Name>("Name"),
        Key<&F::FirstChar>("FirstChar"),
        Key<&F::LastChar>("LastChar", optional, 255),
        LenientNumbersKey<&F::Widths>("Widths"),
        Key<&F::FontDescriptor>("FontDescriptor"),
        Key<&F::DescendantFonts>("DescendantFonts"),
        Key<&F::FontBBox>("FontBBox"),
        Key<&F::FontMatrix>("FontMatrix"),
        Key<&F::CharProcs>("CharProcs"),
        Key<&F::Resources>("Resources"),
    };
    // With Type Font only, direct or (checked) behind a reference.
    static bool Accepts(const COS::Object& o, bool direct) noexcept;
    void Walk(TypedWalk& walk) const;

protected:
    void SaveRules(COS::Dictionary& dict) const override;

private:
    std::string readEncoding;
    std::optional<FontSubtype> inferredSubtype;  // the Subtype read without a usable key
};

}  // namespace Corvane::Varn::ADP

// The resource dictionary completes the Type 3 font (the two refer to each other).
#include "varn/adp/Resource.h"

namespace Corvane::Varn::ADP {

// The containers the classes above hold: instantiated once, in
// ContainerInstances.cpp.
extern template class Array<Memory::SwapablePtr<Dictionary_CID_Font>>;
extern template class Dictionary<Memory::SwapablePtr<Stream>>;

}  // namespace Corvane::Varn::ADP
