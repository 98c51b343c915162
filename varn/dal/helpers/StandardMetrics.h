#pragma once
// The metrics of the fourteen standard PDF fonts, compiled in: advance widths
// by glyph name, font box, ascender and descender (glyph space, 1000 units
// per em). A standard font the document does not embed is measured by these
// whatever installed face draws it, so that boxes, advances and line heights
// do not depend on the machine's fonts. The URW base 35 designs draw them
// where installed; their files are found here by name in the usual folders,
// without loading fontconfig's configuration.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Corvane::Varn::DAL::Helpers {

inline constexpr std::size_t kStandardFontCount = 14;

namespace StandardMetricsData {
struct Font {
    const char* name;        // the PDF name, e.g. "Helvetica-Bold"
    const char* designFile;  // the URW file's stem, e.g. "NimbusSans-Bold"
    int widthSet;            // an index into latinWidths; -1 fixed 600, -2 Symbol, -3 ZapfDingbats
    std::int16_t box[4];     // llx lly urx ury
    std::int16_t ascender, descender, capHeight, xHeight;
};
extern const Font fonts[kStandardFontCount];
}  // namespace StandardMetricsData

class StandardFontMetrics {
public:
    // The font of a standard name: one of the fourteen, or a family name with
    // a style after a comma ("Helvetica,Bold", "Times-Roman,Italic",
    // "Arial"-style names are not standard). Null for any other name.
    static const StandardFontMetrics* Of(std::string_view baseFont);
    // By number, in the order Times (4), Helvetica (4), Courier (4), Symbol,
    // ZapfDingbats; null beyond the last.
    static const StandardFontMetrics* At(std::size_t index);

    std::string_view Name() const noexcept { return data->name; }
    std::size_t Index() const noexcept { return index; }
    // The glyph-space advance of a glyph name; false when the font has no
    // glyph of that name.
    bool Width(std::string_view glyphName, double& width) const;
    // llx lly urx ury, glyph space.
    const std::int16_t* Box() const noexcept { return data->box; }
    int Ascender() const noexcept { return data->ascender; }
    int Descender() const noexcept { return data->descender; }
    int CapHeight() const noexcept { return data->capHeight; }

    // The installed files of the URW design, best first (OpenType, then
    // Type 1) from the folders where distributions put them; only files that
    // exist, and none while FONTCONFIG_FILE names a configuration (it
    // chooses the fonts). The display name is the design's full name
    // ("Nimbus Sans Bold").
    std::vector<std::wstring> DesignFiles() const;
    // The folders searched for them: OpenType ones, then Type 1 ones (each
    // ending in '/'). Tests point them elsewhere; empty lists find nothing.
    // The reset takes the usual folders again (FONTCONFIG_FILE read anew).
    static void SetDesignFolders(std::vector<std::string> openType, std::vector<std::string> type1);
    static void ResetDesignFolders();
    // The design's file name without folder and extension ("NimbusSans-Bold").
    std::string_view DesignFile() const noexcept { return data->designFile; }
    std::string DesignName() const;

private:
    const StandardMetricsData::Font* data = nullptr;
    std::size_t index = 0;
    friend struct StandardMetricsAccess;
};

}  // namespace Corvane::Varn::DAL::Helpers
