#pragma once
// Installed fonts for the characters a text's own font cannot show, when we
// write text into content (appearance streams of fields and annotations).
//
// The fonts are found through fontconfig: the installed TrueType fonts
// sorted by closeness to the family and style of the text's own font, the
// first that has a character shows it. A run of characters in one such font
// is shaped by HarfBuzz (joining forms, conjuncts, marks), right to left
// where the caller says so, and becomes glyph codes of a Type 0 font with
// Identity-H; MakeFonts then writes each face used as that font: the program
// cut down to the glyphs used, the widths and a ToUnicode map. A CID stands
// for a glyph together with the text it shows (CIDToGIDMap gives its glyph),
// so a glyph that shows other text elsewhere, or none as the second glyph of
// a reordered cluster, has another CID: every reader draws the same glyphs
// and text extraction reads the text back as written.
//
// One object serves one appearance (every type setter that writes into it):
// its fonts hold the glyphs of all of them. Not for use on several threads
// at once; the fontconfig lists it reads are shared process-wide.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "varn/adp/Memory.h"

namespace Corvane::Varn::ADP {
class Dictionary_Font;
class Document;
}  // namespace Corvane::Varn::ADP

namespace Corvane::Varn::DAL::Helpers {

class FallbackFonts {
public:
    using FontHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_Font>;

    // Glyphs of one shaped run: two-byte codes, TJ adjustments (in
    // thousandths of the font size, each inserted before the code starting
    // at its byte offset; the last may stand at the end) and the advance per
    // unit of font size.
    struct Glyphs {
        std::string codes;
        std::vector<std::pair<std::size_t, double>> adjustments;
        double width = 0;
        // Some glyph shows no text of its own (a cluster of several glyphs):
        // the run's text is to be given as its actual text.
        bool needsActualText = false;
    };

    // The family and style are taken from a PDF font name ("Helvetica-Bold",
    // "ABCDEF+ArialMT,Italic"); resource names are prefix and a number.
    explicit FallbackFonts(const std::string& baseFontName, std::string prefix = "FbF");
    ~FallbackFonts();
    FallbackFonts(const FallbackFonts&) = delete;
    FallbackFonts& operator=(const FallbackFonts&) = delete;

    // The face that shows c, -1 when no installed font has it.
    int FaceFor(char32_t c);
    // Shapes text (characters the face has) in one direction and appends the
    // glyphs to out.
    void Shape(int face, std::u32string_view text, bool rightToLeft, Glyphs& out);
    // The resource name a face's font is given.
    std::string ResourceName(int face) const;
    // Whether any glyph was shaped.
    bool Used() const;
    // One font per face with glyphs: (resource name, direct font dictionary
    // with its streams direct, nothing in a document).
    std::vector<std::pair<std::string, FontHandle>> MakeFonts() const;
    // Gives the streams and the dictionaries of such a font numbers in the
    // store (those that have none), so that it can be saved.
    static void Register(ADP::Document& store, const FontHandle& font);

    // The families of the installed fonts such an object takes characters
    // from, in the order it tries them (at most most), for an editor that
    // is to show the same.
    static std::vector<std::string> Families(const std::string& baseFontName, std::size_t most = 24);

    // True for characters of scripts whose letters join or reorder (Arabic,
    // Hebrew, the Indic and South-East Asian scripts): shaped a word at a
    // time. Others are shaped one character at a time.
    static bool ShapedInRuns(char32_t c);
    // True for characters with right-to-left bidirectional type.
    static bool IsRightToLeft(char32_t c);
    // The bidirectional embedding levels of a paragraph's characters (its
    // direction from the first strong character), one per character; all 0
    // when the text has no right-to-left character.
    static std::vector<std::uint8_t> BidiLevels(std::u32string_view paragraph);
    // The characters of one line in the order they are drawn (indices into
    // line): right-to-left runs reversed as the bidirectional levels say.
    static std::vector<std::size_t> VisualOrder(std::u32string_view line);
    // The mirrored form of c (a bracket drawn right to left), else c.
    static char32_t Mirrored(char32_t c);

private:
    // Runs of at most this many characters are remembered once shaped, at
    // most kShapedKept of them.
    static constexpr std::size_t kShapedKeyLength = 32, kShapedKept = 4096;
    void ShapeRun(int face, std::u32string_view text, bool rightToLeft, Glyphs& out);

    struct Face;
    std::string family;
    bool bold = false, italic = false;
    std::string prefix;
    std::vector<std::unique_ptr<Face>> faces;  // by candidate, loaded when first chosen
    std::unordered_map<char32_t, int> chosen;
    std::vector<int> candidateFace;  // candidate index to face index, -2 not tried, -1 unusable
    std::unordered_map<std::u32string, Glyphs> shaped;  // by face and direction, then the run
};

}  // namespace Corvane::Varn::DAL::Helpers
