#pragma once
// Font helpers: the one interface through which the renderer, text
// extraction and text editing use a font of a document. A helper turns the
// bytes of a shown string into character codes, Unicode text, glyph ids and
// advances, and Unicode back into codes, backed by the embedded font program
// or by the system font the collector chose. A standard font without a usable
// program is drawn by its URW design where installed (else by the collector's
// choice) and measured by its compiled-in metrics either way.
//
// Helpers are made by the document's font cache only, shared by shared
// pointers and immutable after construction except for their use stamp. The
// face a helper hands out owns its bytes, so any holder (a glyph engine, a
// glyph cache) keeps it valid after the helper is gone. Metrics are in text
// space for a font size of 1; codes are byte strings, Unicode is UTF-16.
//
// What a helper needs of the document's character maps comes through the
// small interfaces below; FontMaps gives them over the document's CMap
// factory. A helper without a ToUnicode map falls back on glyph names (simple
// fonts) or on the collection's CID-to-Unicode map (Type 0 fonts).

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "varn/adp/Memory.h"
#include "varn/dal/helpers/FontCollector.h"

namespace Corvane::Varn::ADP {
class Dictionary_Font;
class Dictionary_CID_Font;
class Dictionary_FontDescriptor;
namespace Content {
class Operators;
}
}  // namespace Corvane::Varn::ADP
namespace Corvane::Varn::FreeType {
class Face;
class Library;
}  // namespace Corvane::Varn::FreeType
namespace Corvane::Varn::DAL::Helpers {
class StandardFontMetrics;
}

namespace Corvane::Varn::DAL::Helpers {

// A font's ToUnicode map as the helpers use it.
class FontUnicodeMap {
public:
    virtual ~FontUnicodeMap() = default;
    // The text of the code at the front of code and the bytes it took; 0
    // when the map has no entry (ERR_CANNOT_MAP_CHARACTER is not raised).
    virtual std::size_t CharCode2Unicode(std::string_view code, std::u16string& text) const = 0;
    // The code whose text starts text, and the UTF-16 units it covers;
    // ERR_CANNOT_MAP_CHARACTER when none.
    virtual std::size_t Unicode2CharCode(std::u16string_view text, std::string& code) const = 0;
    // Whether the map has no entry at all (nor a parent with one).
    virtual bool MapsNothing() const noexcept { return false; }
};

// A Type 0 font's encoding CMap.
class FontEncodingMap {
public:
    virtual ~FontEncodingMap() = default;
    // The length of the first code of bytes (at least 1 for non-empty bytes;
    // ERR_WRONG_PARAM for none).
    virtual std::size_t GetCharCodeSize(std::string_view bytes) const = 0;
    // The CID of the first code and its length; an unmapped code gives CID 0
    // with the GetCharCodeSize length. ERR_WRONG_PARAM for empty bytes.
    virtual std::size_t CharCode2CID(std::string_view bytes, std::uint32_t& cid) const = 0;
    // The code of a CID; ERR_CANNOT_MAP_CHARACTER when none, ERR_WRONG_PARAM for 0.
    virtual std::string CID2CharCode(std::uint32_t cid) const = 0;
    virtual bool IsHorizontal() const = 0;
};

// A CID-to-Unicode map of a CJK collection.
class FontCIDUnicodeMap {
public:
    virtual ~FontCIDUnicodeMap() = default;
    // False (text empty) when the map has no text for the CID.
    virtual bool CID2Unicode(std::uint32_t cid, std::u16string& text) const = 0;
    // The CID whose text starts text and the units it covers; 0 units when none.
    virtual std::size_t Unicode2CID(std::u16string_view text, std::uint32_t& cid) const = 0;
    // Whether a map is there at all; one read at its first use is read now.
    virtual bool Available() const { return true; }
};

using FontPtr = ADP::Memory::SwapablePtr<ADP::Dictionary_Font>;

class CMaps;

// Where the helpers get the maps of a font: the document's CMap factory,
// which parses each ToUnicode stream, embedded CMap and predefined name once
// and keeps them for the life of these maps (one per font cache).
class FontMaps {
public:
    FontMaps();
    virtual ~FontMaps();
    FontMaps(const FontMaps&) = delete;
    FontMaps& operator=(const FontMaps&) = delete;

    // Empty when the font has none or it cannot be read.
    virtual std::shared_ptr<const FontUnicodeMap> ToUnicodeOf(const FontPtr& font);
    // The Encoding of a Type 0 font: a predefined name or an embedded CMap
    // with its UseCMap chain. ERR_PDF_RESOURCE_DAMAGED without one; a
    // damaged embedded CMap raises its load error.
    virtual std::shared_ptr<const FontEncodingMap> EncodingOf(const FontPtr& font);
    // The collection's CID-to-Unicode map (CIDSystemInfo, then the
    // descriptor's Lang, then the encoding's collection); empty when none loads.
    virtual std::shared_ptr<const FontCIDUnicodeMap> CIDToUnicodeOf(const FontPtr& font,
                                                                    const FontEncodingMap& encoding);
    // The same map, its collection chosen from the font now and its file
    // read at the first use (an embedded program draws without it; only
    // text needs it), shared by the documents of the process. Empty when
    // the font names no collection; a map whose file cannot be read is
    // not Available().
    virtual std::shared_ptr<const FontCIDUnicodeMap> DeferredCIDToUnicodeOf(const FontPtr& font,
                                                                            const FontEncodingMap& encoding);

    CMaps& Factory() noexcept { return *factory; }

private:
    std::unique_ptr<CMaps> factory;
};

using UseCounter = std::atomic<std::uint64_t>;

struct FontBox {
    double left = 0, bottom = 0, right = 0, top = 0;
};

// The collector of installed fonts, asked for only when a helper needs it: for
// a font without a usable embedded program, or when its mapping is asked for.
// It throws what taking the collector throws.
using FontCollectorSource = std::function<std::shared_ptr<const Fonts::FontCollector>()>;

class BasicFont {
public:
    // Embedded programs above this size (decoded) are refused.
    static constexpr std::size_t maxProgramBytes = std::size_t(64) << 20;

    virtual ~BasicFont();
    BasicFont(const BasicFont&) = delete;
    BasicFont& operator=(const BasicFont&) = delete;

    virtual std::uint32_t GetCharCodeSize(std::string_view code) = 0;
    virtual std::uint32_t GetU16Code(std::string_view code, std::u16string& text) = 0;
    virtual std::size_t GetCharCode(std::u16string_view text, std::string& code) = 0;
    virtual double GetWidth(std::string_view code) = 0;
    // True when the box comes from the font program, false from the dictionaries.
    // A standard font without a usable program gives its own box.
    virtual bool GetBoundingBox(FontBox& box);
    // The box of the face that draws the glyphs (for a standard font without
    // a usable program, the installed face's), else GetBoundingBox's.
    bool GetDrawnBoundingBox(FontBox& box);
    virtual bool IsHorizontal() = 0;
    virtual void GetFontName(std::string& name, std::wstring& path);
    virtual std::shared_ptr<FreeType::Face> GetFace() = 0;
    virtual std::uint32_t GetGID(std::string_view code) = 0;
    // True when the program itself maps the code to glyph 0, which is then
    // drawn; a GetGID of 0 otherwise means no glyph.
    virtual bool DrawsGlyphZero(std::string_view code);
    virtual std::string GetCharName(std::string_view code);
    virtual std::shared_ptr<const ADP::Content::Operators> GetCharProc(std::string_view code);

    // BaseFont, else the descriptor's FontName (a Type 0 font: its descendant's
    // first). ERR_PDF_RESOURCE_DAMAGED for a Type 0 font without exactly one descendant.
    static std::string GetBaseFontName(const ADP::Dictionary_Font& font);
    // A ligature character for a sequence of UTF-16 units (ff, fi, fl, ffi, ffl, st).
    static bool UnicodeMultipleToSingle(std::u16string_view text, char16_t& single);
    std::string EncodeString(std::u16string_view text);

    const std::string& BaseFontName();
    const FontPtr& FontDictionary() const noexcept { return font; }
    std::uint64_t LastUse() const noexcept { return lastUse; }
    bool HasEmbeddedProgram() const noexcept { return hasEmbedded; }
    bool FaceFromEmbeddedProgram() const noexcept { return faceEmbedded; }
    bool HasToUnicode() const noexcept { return toUnicode != nullptr; }
    // The compiled-in metrics of a standard font the document does not embed
    // (or whose program cannot be read): its widths, where Widths gives none,
    // and its font box. Null for any other font.
    const StandardFontMetrics* StandardMetrics() const noexcept { return standardMetrics; }
    // The kind of helper: "TrueType", "Type1", "Type3", "Type0".
    virtual const char* Kind() const noexcept = 0;

protected:
    // ERR_WRONG_PARAM without counter, font or library. Without a face from
    // an embedded program the mapped file is read; an unreadable one falls
    // back on the collector's style substitute, then its first record, and
    // with none ERR_MISSING_RESOURCE.
    BasicFont(FontMaps& maps, const FontMapping& mapping, std::shared_ptr<UseCounter> counter, FontPtr font,
              std::shared_ptr<FreeType::Library> library, FontCollectorSource collector);
    void Touch() noexcept { lastUse = counter->fetch_add(1, std::memory_order_relaxed) + 1; }
    const ADP::Dictionary_Font& Dict() const;

    FontPtr font;
    ADP::Memory::SwapablePtr<ADP::Dictionary_FontDescriptor> descriptor;
    std::shared_ptr<UseCounter> counter;
    std::uint64_t lastUse = 0;
    std::shared_ptr<FreeType::Library> library;
    std::string mappedName;
    std::wstring mappedPath;
    // A face from the embedded program leaves the mapping to the first
    // GetFontName, so that drawing such fonts never loads the font list.
    FontCollectorSource collectorSource;
    bool mappingKnown = false;
    std::once_flag mappingMade;
    std::shared_ptr<FreeType::Face> face;
    const StandardFontMetrics* standardMetrics = nullptr;
    bool hasEmbedded = false;
    bool faceEmbedded = false;
    std::string baseFont;
    std::shared_ptr<const FontUnicodeMap> toUnicode;
};

class SimpleFont : public BasicFont {
public:
    enum BaseEncoding : std::int32_t {
        builtIn = 0,
        standard = 1,
        macRoman = 2,
        winAnsi = 3,
        macExpert = 4,
        pdfDoc = 5,
        zapfDingbats = 6,
    };
    struct CodeEntry {
        std::uint32_t glyph = 0;
        std::u16string text;
        double width = 0;
        bool glyphZeroDrawn = false;  // the program maps the code to glyph 0
    };

    std::uint32_t GetCharCodeSize(std::string_view code) override;
    std::uint32_t GetU16Code(std::string_view code, std::u16string& text) override;
    std::size_t GetCharCode(std::u16string_view text, std::string& code) override;
    double GetWidth(std::string_view code) override;
    bool IsHorizontal() override;
    std::shared_ptr<FreeType::Face> GetFace() override;
    std::uint32_t GetGID(std::string_view code) override;
    bool DrawsGlyphZero(std::string_view code) override;
    // The glyph name finally given to the first byte's code (empty when none).
    std::string GetCharName(std::string_view code) override;

    bool IsSymbolic() const;
    BaseEncoding GetBaseEncoding() const noexcept { return encoding; }
    const CodeEntry& Entry(std::uint8_t code) const noexcept { return table[code]; }

protected:
    // ERR_PDF_SYNTAX for an Encoding or BaseEncoding name outside the known
    // ones only where nothing else can stand in: an unknown name is ignored
    // (the Differences stay).
    SimpleFont(FontMaps& maps, const FontMapping& mapping, std::shared_ptr<UseCounter> counter, FontPtr font,
               std::shared_ptr<FreeType::Library> library, FontCollectorSource collector);
    // The name Differences, then the base encoding's table give code.
    std::string GlyphNameOf(std::uint8_t code, bool standardStep) const;
    // Widths, else MissingWidth (glyph space); false when neither gives one.
    bool DictWidthOf(std::uint8_t code, double& width) const;
    // The glyph-space width of code through Widths, MissingWidth, a standard
    // font's own width of the glyph name, then the face.
    double WidthOf(std::uint8_t code, std::uint32_t glyph, const std::string& glyphName) const;
    // The Unicode rules: ToUnicode, glyph-name lists, then the code itself.
    std::u16string UnicodeOf(std::uint8_t code, const std::string& glyphName, bool type1Rule) const;
    bool HasEncodingEntry() const;
    // Fills code's entry from its glyph and name (width through Widths,
    // MissingWidth or the face; text through the Unicode rules, by textName
    // when given) and keeps the name.
    void SetEntry(std::uint8_t code, std::uint32_t glyph, std::string glyphName, bool type1Rule,
                  const std::string* textName = nullptr);
    // Selects the first of the face's first maxTriedCharmaps charmaps that
    // FreeType accepts; false when none (not fatal: lookups then go by name
    // or by glyph id).
    static bool SelectAnyCharmap(FreeType::Face& face);
    static constexpr int maxTriedCharmaps = 16;
    // The character a "uniXXXX" or "uXXXX" to "uXXXXXX" glyph name stands for;
    // 0 for other names.
    static std::uint32_t UnicodeNamed(const std::string& glyphName);

    BaseEncoding encoding = builtIn;
    std::array<CodeEntry, 256> table;
    std::vector<std::string> differences;  // 256 names, empty when Differences names none
    std::array<std::string, 256> names;     // the glyph name of each code
};

class FontTrueType final : public SimpleFont {
public:
    FontTrueType(FontMaps& maps, const FontMapping& mapping, std::shared_ptr<UseCounter> counter, FontPtr font,
                 std::shared_ptr<FreeType::Library> library, FontCollectorSource collector = nullptr);
    const char* Kind() const noexcept override { return "TrueType"; }
};

class FontType1 final : public SimpleFont {
public:
    FontType1(FontMaps& maps, const FontMapping& mapping, std::shared_ptr<UseCounter> counter, FontPtr font,
              std::shared_ptr<FreeType::Library> library, FontCollectorSource collector = nullptr);
    const char* Kind() const noexcept override { return "Type1"; }
};

class FontType3 final : public SimpleFont {
public:
    // Glyph procedures of one font are parsed within this many decoded bytes.
    // Each is parsed when its code is first drawn (GetCharProc), not when
    // the helper is made: text extraction and search, which build the
    // helper for its widths and text, never hold the parsed programs, and a
    // page draws only the glyphs it shows.
    static constexpr std::size_t maxProcedureBytes = std::size_t(64) << 20;

    FontType3(FontMaps& maps, const FontMapping& mapping, std::shared_ptr<UseCounter> counter, FontPtr font,
              std::shared_ptr<FreeType::Library> library, FontCollectorSource collector = nullptr);
    const char* Kind() const noexcept override { return "Type3"; }
    bool GetBoundingBox(FontBox& box) override;
    std::shared_ptr<FreeType::Face> GetFace() override;
    std::uint32_t GetGID(std::string_view code) override;
    std::shared_ptr<const ADP::Content::Operators> GetCharProc(std::string_view code) override;
    const std::array<double, 6>& FontMatrix() const noexcept { return matrix; }

private:
    // The parsed procedure of a glyph name; empty when the font has none
    // under that name or it cannot be read. Called with procsLock held.
    std::shared_ptr<const ADP::Content::Operators> ProcedureNamed(const std::string& name);

    std::array<double, 6> matrix{0.001, 0, 0, 0.001, 0, 0};
    std::mutex procsLock;
    std::array<std::shared_ptr<const ADP::Content::Operators>, 256> procs;
    std::array<bool, 256> procLooked{};  // whether procs holds the code's answer
    std::map<std::string, std::shared_ptr<const ADP::Content::Operators>> parsed;  // by glyph name
    std::size_t procBudget = maxProcedureBytes;
};

class FontType0 final : public BasicFont {
public:
    FontType0(FontMaps& maps, const FontMapping& mapping, std::shared_ptr<UseCounter> counter, FontPtr font,
              std::shared_ptr<FreeType::Library> library, FontCollectorSource collector = nullptr);
    const char* Kind() const noexcept override { return "Type0"; }
    std::uint32_t GetCharCodeSize(std::string_view code) override;
    std::uint32_t GetU16Code(std::string_view code, std::u16string& text) override;
    std::size_t GetCharCode(std::u16string_view text, std::string& code) override;
    double GetWidth(std::string_view code) override;
    bool IsHorizontal() override;
    std::shared_ptr<FreeType::Face> GetFace() override;
    std::uint32_t GetGID(std::string_view code) override;
    // An embedded CID-keyed program draws its glyph 0 for CID 0, as other
    // readers do (producers put real glyphs there).
    bool DrawsGlyphZero(std::string_view code) override;
    // The CID of the first code (0 when unmapped) and the code's length.
    std::uint32_t GetCID(std::string_view code, std::size_t& length);
    // The vertical-writing position vector of the first code, in text space
    // per unit of size: W2's, else half the horizontal width across and
    // DW2's first number (0.88 without DW2) up.
    void GetPositionVector(std::string_view code, double& vx, double& vy);

private:
    struct WidthRange {
        std::uint32_t first, last;
        double value;
    };
    // The value of the first range (in file order) holding cid.
    static bool FindRange(const std::vector<WidthRange>& byFirst, const std::vector<std::uint32_t>& maxLast,
                          std::uint32_t cid, double& value);
    static void IndexRanges(std::vector<WidthRange>& ranges, std::vector<std::uint32_t>& maxLast);

    // The collection's map when there is one (read at its first use here).
    const FontCIDUnicodeMap* CIDUnicode() const { return cidUnicode && cidUnicode->Available() ? cidUnicode.get() : nullptr; }

    std::shared_ptr<const FontEncodingMap> encodingMap;
    std::shared_ptr<const FontCIDUnicodeMap> cidUnicode;
    bool cidType2 = true;
    bool identityCollection = false;  // CIDSystemInfo's Ordering is Identity
    // ToUnicode is the name Identity-H or Identity-V: each code's bytes are
    // its text in UTF-16 (big-endian), as some writers say it.
    bool identityText = false;
    bool horizontal = true;
    double defaultWidth = 1000, defaultVertical = -1000, defaultOriginY = 880;
    // W and W2 sorted by first CID (stable), with the running maximum of their
    // last CIDs: a lookup finds the first range holding a CID in log time.
    std::vector<WidthRange> widths, verticals;
    std::vector<std::uint32_t> widthsMaxLast, verticalsMaxLast;
    // W2's position vectors, in the order of verticals.
    std::vector<WidthRange> originsX, originsY;
    std::shared_ptr<const std::string> cidToGid;  // copied once; empty: identity
    bool unicodeCharmap = false;                  // the system face's Unicode charmap is selected
};

}  // namespace Corvane::Varn::DAL::Helpers
