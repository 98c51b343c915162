#include <algorithm>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "varn/Errors.h"
#include "varn/adp/Font.h"
#include "varn/adp/Values.h"
#include "varn/cos/Services.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/FreeType.h"
#include "varn/dal/helpers/StandardMetrics.h"

namespace Corvane::Varn::DAL::Helpers {

namespace {

// The embedded program of a font: FontFile (Type 1) or FontFile2 (TrueType,
// Type 0), else FontFile3, else the other key: FreeType tells the program's
// kind from its bytes (a bare CFF under FontFile, a TrueType under
// FontFile3).
ADP::Memory::SwapablePtr<ADP::Stream_FontFile> FontBaseProgramOf(const ADP::Dictionary_FontDescriptor& d, ADP::FontSubtype subtype)
{
    using ADP::FontSubtype;
    if (subtype == FontSubtype::Type3) return {};
    if (subtype == FontSubtype::Type1 || subtype == FontSubtype::MMType1)
        return d.FontFile ? d.FontFile : d.FontFile3 ? d.FontFile3 : d.FontFile2;
    return d.FontFile2 ? d.FontFile2 : d.FontFile3 ? d.FontFile3 : d.FontFile;
}

// The charmap of an installed face drawing a font that is not embedded: the
// full-range Unicode one, another Unicode one, else the first one FreeType
// takes.
void ChooseSubstituteCharmap(FreeType::Face& face)
{
    if (face.SetCharmapIds(3, 10) || face.SetCharmapKind(FreeType::charmapUnicode)) return;
    for (int i = 0; i < face.NumCharmaps(); ++i)
        if (face.SetCharmapNo(i)) break;
}

// The face's box with each pair of sides in order (a program whose head
// table gives xMin right of xMax still spans the same width); false for a
// box of no size, which leaves the box untouched.
bool FontBaseFaceBox(const FreeType::Face& face, FontBox& box)
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    face.GetProgramBoundingBox(x0, y0, x1, y1);
    const double left = std::min(x0, x1), right = std::max(x0, x1), bottom = std::min(y0, y1),
                 top = std::max(y0, y1);
    if (!(left < right) || !(bottom < top)) return false;
    box.left = left, box.bottom = bottom, box.right = right, box.top = top;
    return true;
}

}  // namespace

BasicFont::BasicFont(FontMaps& maps, const FontMapping& mapping, std::shared_ptr<UseCounter> useCounter, FontPtr fontDict,
                     std::shared_ptr<FreeType::Library> lib, FontCollectorSource collector)
    : font(std::move(fontDict)), counter(std::move(useCounter)), library(std::move(lib)), mappedName(mapping.name),
      mappedPath(mapping.path), collectorSource(std::move(collector)), mappingKnown(!mapping.path.empty())
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Helpers::BasicFont::BasicFont";
    if (!counter || !font || !library) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    Touch();
    ADP::Memory::AutoLockPtr pin(font);
    const ADP::Dictionary_Font& dict = *font;
    if (dict.Subtype == ADP::FontSubtype::Type0) {
        const auto descendant = dict.DescendantFont();
        if (!descendant) CORVANE_THROW(ERR_PDF_RESOURCE_DAMAGED, fn, L"DescendantFonts");
        descriptor = descendant->FontDescriptor;
    } else {
        descriptor = dict.FontDescriptor;
    }

    // The embedded program; bytes FreeType refuses (or too many) leave the
    // font to its system substitute.
    if (descriptor) {
        const auto program = FontBaseProgramOf(*descriptor, dict.Subtype);
        if (program) {
            hasEmbedded = true;
            try {
                ADP::Memory::AutoLockPtr pinProgram(program);
                const std::string& data = program->GetData();
                if (!data.empty() && data.size() <= maxProgramBytes) {
                    face = std::make_shared<FreeType::Face>(std::make_shared<const std::string>(data), library);
                    faceEmbedded = true;
                }
            } catch (const Bast::Errors&) {
                face.reset();
            }
        }
    }

    // A standard font drawn by an installed face is measured by its own
    // metrics, and drawn by the URW design where installed: its files are
    // known, so the list of installed fonts is not needed for it.
    const bool simple = dict.Subtype == ADP::FontSubtype::Type1 || dict.Subtype == ADP::FontSubtype::MMType1 ||
                        dict.Subtype == ADP::FontSubtype::TrueType;
    if (simple && !face) standardMetrics = StandardFontMetrics::Of(GetBaseFontName(dict));
    if (standardMetrics != nullptr && !mappingKnown) {
        std::vector<std::wstring> files;
        if (standardMetrics->Name() == "ZapfDingbats") {
            try {
                files.push_back(COS::GetResourceFullPath(L"Fonts/ZAPFDING.TTF", false));
            } catch (const Bast::Errors&) {
            }
        }
        for (std::wstring& f : standardMetrics->DesignFiles()) files.push_back(std::move(f));
        for (const std::wstring& path : files) {
            try {
                face = std::make_shared<FreeType::Face>(library, path, 0);
                mappingKnown = true;
                const bool ownDingbats = path.find(L"ZAPFDING") != std::wstring::npos;
                mappedName = ownDingbats ? "ZapfDingbats" : standardMetrics->DesignName();
                mappedPath = path;
                break;
            } catch (const Bast::Errors&) {
                face.reset();
            }
        }
        if (face) ChooseSubstituteCharmap(*face);
    }

    // A mapping given with its file draws without the list when the file reads.
    if (dict.Subtype != ADP::FontSubtype::Type3 && !face && mappingKnown) {
        try {
            face = std::make_shared<FreeType::Face>(library, mapping.path, mapping.faceIndex);
            ChooseSubstituteCharmap(*face);
        } catch (const Bast::Errors&) {
            face.reset();
        }
    }

    // The system substitute, then the style substitute, then the first record.
    if (dict.Subtype != ADP::FontSubtype::Type3 && !face) {
        // A font that cannot be mapped, or without a list of installed
        // fonts, may still be read from the files tried below.
        std::shared_ptr<const Fonts::FontCollector> collector;
        FontMapping chosen = mapping;
        if (collectorSource) {
            try {
                collector = collectorSource();
                if (collector && !mappingKnown) chosen = collector->MapFont(dict);
            } catch (const Bast::Errors&) {
            }
            mappingKnown = true;
            mappedName = chosen.name;
            mappedPath = chosen.path;
        }
        std::vector<FontMapping> tries{chosen};
        if (collector) {
            FontRequest request;
            try {
                request = Fonts::FontCollector::RequestOf(dict);
            } catch (const Bast::Errors&) {
                request.baseFont = dict.BaseFont;  // a descriptor that cannot be read gives no flags
            }
            tries.push_back(collector->StyleFallback(request));
            if (!collector->Records().empty()) {
                const InstalledFont& first = collector->Records().front();
                FontMapping m;
                m.name = first.name;
                m.path = first.filePath;
                m.faceIndex = first.faceIndex;
                tries.push_back(m);
            }
        }
        Bast::Errors last;
        for (const FontMapping& m : tries) {
            if (m.path.empty()) continue;
            try {
                face = std::make_shared<FreeType::Face>(library, m.path, m.faceIndex);
                mappedName = m.name;
                mappedPath = m.path;
                break;
            } catch (const Bast::Errors& e) {
                last = e;
            }
        }
        if (!face) {
            if (last.empty()) CORVANE_THROW(ERR_MISSING_RESOURCE, fn, Bast::ToWStr(GetBaseFontName(dict)));
            last.emplace_back(ToErrorInfo(ERR_MISSING_RESOURCE), fn, __LINE__, Bast::ToWStr(GetBaseFontName(dict)));
            throw last;
        }
        ChooseSubstituteCharmap(*face);
    }

    baseFont = GetBaseFontName(dict);
    if (baseFont.empty() && face && faceEmbedded) baseFont = face->GetPostscriptName();
    if (baseFont.empty()) baseFont = "Times-Roman";
    toUnicode = maps.ToUnicodeOf(font);
}

BasicFont::~BasicFont() = default;

const ADP::Dictionary_Font& BasicFont::Dict() const { return *font; }

std::string BasicFont::GetBaseFontName(const ADP::Dictionary_Font& dict)
{
    if (dict.Subtype == ADP::FontSubtype::Type0) {
        const auto descendant = dict.DescendantFont();
        if (!descendant) CORVANE_THROW(ERR_PDF_RESOURCE_DAMAGED, "Corvane::Varn::DAL::Helpers::BasicFont::GetBaseFontName");
        std::string name = descendant->BaseFont;
        if (name.empty() && descendant->FontDescriptor) name = descendant->FontDescriptor->FontName;
        if (name.empty()) name = dict.BaseFont;
        return name;
    }
    std::string name = dict.BaseFont;
    if (name.empty() && dict.FontDescriptor) name = dict.FontDescriptor->FontName;
    return name;
}

const std::string& BasicFont::BaseFontName()
{
    Touch();
    return baseFont;
}

bool BasicFont::GetBoundingBox(FontBox& box)
{
    if (standardMetrics != nullptr) {
        const std::int16_t* b = standardMetrics->Box();
        box.left = b[0] / 1000.0;
        box.bottom = b[1] / 1000.0;
        box.right = b[2] / 1000.0;
        box.top = b[3] / 1000.0;
        return true;
    }
    if (face && FontBaseFaceBox(*face, box)) return true;
    static constexpr const char* fn = "Corvane::Varn::DAL::Helpers::BasicFont::GetBoundingBox";
    if (!descriptor || !descriptor->FontBBox) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    const auto& r = *descriptor->FontBBox;
    const double x0 = r.llx.GetValue() / 1000, y0 = r.lly.GetValue() / 1000, x1 = r.urx.GetValue() / 1000,
                 y1 = r.ury.GetValue() / 1000;
    box.left = std::min(x0, x1);
    box.right = std::max(x0, x1);
    box.bottom = std::min(y0, y1);
    box.top = std::max(y0, y1);
    if (box.left < box.right && box.bottom < box.top) return false;
    CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
}

bool BasicFont::GetDrawnBoundingBox(FontBox& box)
{
    if (standardMetrics != nullptr && face && FontBaseFaceBox(*face, box)) return true;
    return GetBoundingBox(box);
}

void BasicFont::GetFontName(std::string& name, std::wstring& path)
{
    Touch();
    std::call_once(mappingMade, [this] {
        if (mappingKnown || !collectorSource) return;
        try {
            const std::shared_ptr<const Fonts::FontCollector> collector = collectorSource();
            ADP::Memory::AutoLockPtr pin(font);
            if (collector) {
                const FontMapping m = collector->MapFont(*font);
                mappedName = m.name;
                mappedPath = m.path;
            }
        } catch (const Bast::Errors&) {
            // No mapping: the name and path stay empty.
        }
        mappingKnown = true;
    });
    name = mappedName;
    path = mappedPath;
}

bool BasicFont::DrawsGlyphZero(std::string_view)
{
    return false;
}

std::string BasicFont::GetCharName(std::string_view)
{
    CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, "Corvane::Varn::DAL::Helpers::BasicFont::GetCharName");
}

std::shared_ptr<const ADP::Content::Operators> BasicFont::GetCharProc(std::string_view)
{
    CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, "Corvane::Varn::DAL::Helpers::BasicFont::GetCharProc");
}

bool BasicFont::UnicodeMultipleToSingle(std::u16string_view text, char16_t& single)
{
    if (text.empty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::BasicFont::UnicodeMultipleToSingle");
    single = 0;
    static const std::pair<std::u16string_view, char16_t> table[] = {
        {u"ff", 0xFB00}, {u"fi", 0xFB01}, {u"fl", 0xFB02}, {u"ffi", 0xFB03}, {u"ffl", 0xFB04}, {u"st", 0xFB06},
    };
    for (const auto& [seq, c] : table)
        if (seq == text) {
            single = c;
            return true;
        }
    return false;
}

std::string BasicFont::EncodeString(std::u16string_view text)
{
    std::string result;
    while (!text.empty()) {
        std::string code;
        const std::size_t used = GetCharCode(text, code);
        result += code;
        text.remove_prefix(std::max<std::size_t>(1, std::min(used, text.size())));
    }
    return result;
}

}  // namespace Corvane::Varn::DAL::Helpers
