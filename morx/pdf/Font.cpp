/*
 * Reads a PDF font dictionary into plain name and style fields and leaves the costlier work until
 * it is asked for. MatchInstalled looks for substitutes among the installed fonts, working only
 * from the name and traits the constructor stored. Widths, texts and the box come from the library
 * helper, whose errors become fixed fallback answers, while wrong arguments still throw. One-byte
 * codes and the last box are kept for reuse.
 */
#include "morx/pdf/Font.h"

#include <mutex>

#include "bast/Strings.h"
#include "morx/Errors.h"
#include "morx/FontEnum.h"
#include "morx/layout/UnicodeText.h"
#include "varn/adp/Font.h"
#include "varn/adp/FontDescriptor.h"
#include "varn/dal/Core.h"
#include "varn/dal/helpers/Font.h"

namespace Corvane::Morx::PDF {

namespace {

// The search is case-sensitive, which is why NeedsSimulatedBold tests for Semibold separately:
// "Semibold" does not contain "Bold".
bool Contains(const std::wstring& text, const wchar_t* word) { return text.find(word) != std::wstring::npos; }

}  // namespace

bool NeedsSimulatedBold(const std::wstring& pdfName, const std::wstring& matchedFullName)
{
    // Each weight word the installed face does not carry asks for it: a
    // "Bold" face found for a "BoldBlack" name is still not a black one.
    return (Contains(pdfName, L"Bold") && !Contains(matchedFullName, L"Bold")) ||
           (Contains(pdfName, L"Semibold") && !Contains(matchedFullName, L"Bold")) ||
           (Contains(pdfName, L"Black") && !Contains(matchedFullName, L"Black"));
}

Font::Font(const Options& options, std::shared_ptr<Varn::DAL::Core> c, FontHandle font,
           std::shared_ptr<Varn::DAL::Helpers::BasicFont> library)
    : core(std::move(c)), dictionary(std::move(font)), libraryFont(std::move(library)),
      textSettings(GlyphTextSettingsOf(options))
{
    if (!dictionary || !libraryFont) CORVANE_THROW(wrongParam, "Corvane::Morx::PDF::Font::Font");
    oneByteCodes = dynamic_cast<Varn::DAL::Helpers::SimpleFont*>(libraryFont.get()) != nullptr;
    Varn::ADP::Memory::AutoLockPtr pin(dictionary);
    const Varn::ADP::Dictionary_Font& dict = *dictionary;
    Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_FontDescriptor> descriptor = dict.FontDescriptor;
    // A Type0 font has its descriptor on the descendant font; without a descendant the font's own
    // descriptor, if there is one, is kept.
    if (dict.Subtype == Varn::ADP::FontSubtype::Type0)
        if (const auto descendant = dict.DescendantFont()) descriptor = descendant->FontDescriptor;
    // Type3 glyphs are drawn in a glyph space of their own, and FontTrackers::Add replaces the
    // size of such a font with 8.
    sized = dict.Subtype != Varn::ADP::FontSubtype::Type3;
    type1 = dict.Subtype == Varn::ADP::FontSubtype::Type1 || dict.Subtype == Varn::ADP::FontSubtype::MMType1;

    std::string base = dict.BaseFont;
    if (dict.Subtype == Varn::ADP::FontSubtype::Type0) {
        try {
            base = Varn::DAL::Helpers::BasicFont::GetBaseFontName(dict);
        } catch (const Bast::Errors&) {
        }
    }
    name = Bast::StrToWStr(base, L'?');
    if (name.empty()) name = L"Times New Roman";

    if (descriptor) {
        // These are the PDF descriptor flag bits. The value 32 means nonsymbolic, so symbolic is
        // its inverse: flags of 34 (2 + 32) give a serif, non-symbolic font, and flags of 4 a
        // symbolic one.
        const std::int32_t flags = descriptor->Flags;
        fixedPitch = (flags & 1) != 0;
        serif = (flags & 2) != 0;
        script = (flags & 8) != 0;
        symbolic = (flags & 32) == 0;
        italic = (flags & 64) != 0;
    }
    if (Contains(name, L"ZapfDingbats")) symbolic = true;
}

void Font::MatchInstalled()
{
    // An exception other than Bast::Errors leaves the flag unset, so the next call tries again; a
    // handled one counts as done.
    std::call_once(matchOnce, [this] {
        FontTraits traits;
        traits.name = name;
        traits.fixedPitch = fixedPitch;
        traits.serif = serif;
        traits.script = script;
        traits.italic = italic;
        try {
            bool matched = false, wideFont = false;
            {
                std::lock_guard<std::mutex> lock(FontEnum_Lock());
                matched = FontEnum_MatchByName(name, matchedFullName, matchedFaceName);
                wideFont = FontEnum_HasUnicodeFont();
            }
            if (!matched) FontEnum_GetBestMatch(&traits, false, matchedFullName, matchedFaceName);
            // Without a font made to cover all scripts, the characters of
            // other scripts stay in the font matched for their own: a font
            // found by its name has the characters it drew, where the
            // common sans font has no Chinese, Devanagari or Thai.
            if (wideFont) {
                FontEnum_GetBestMatch(&traits, true, unicodeFullName, unicodeFaceName);
            } else {
                unicodeFullName = matchedFullName;
                unicodeFaceName = matchedFaceName;
            }
        } catch (const Bast::Errors&) {
            // Without a list of installed fonts (none installed, or fontconfig
            // cannot start) the font keeps its own name: its codes, widths and
            // texts come from the file.
            matchedFullName = matchedFaceName = unicodeFullName = unicodeFaceName = name;
        }
        simulatedBold = NeedsSimulatedBold(name, matchedFullName);
    });
}

Font::~Font()
{
    // The helper is released before the dictionary, and core, left to the member destructors,
    // after both. Each step drops only this font's reference.
    libraryFont.reset();
    dictionary.Reset();
}

std::uint32_t Font::GetCharCodeSize(std::string_view bytes)
{
    if (bytes.empty()) CORVANE_THROW(wrongParam, "Corvane::Morx::PDF::Font::GetCharCodeSize");
    try {
        return libraryFont->GetCharCodeSize(bytes);
    } catch (const Bast::Errors&) {
        // A caller that steps through a string by this result must treat 0 as no progress.
        return 0;
    }
}

double Font::GetCharWidth_(std::string_view code)
{
    if (code.empty()) CORVANE_THROW(wrongParam, "Corvane::Morx::PDF::Font::GetCharWidth_");
    try {
        return libraryFont->GetWidth(code);
    } catch (const Bast::Errors&) {
        return 1.0;
    }
}

std::wstring Font::GetUnicodeValue(std::string_view code)
{
    if (code.empty()) CORVANE_THROW(wrongParam, "Corvane::Morx::PDF::Font::GetUnicodeValue");
    try {
        std::u16string text;
        libraryFont->GetU16Code(code, text);
        if (type1) {
            // Two glyph names override the helper's text. If GetCharName fails, the text already
            // read is dropped too and the answer is empty.
            const std::string glyph = libraryFont->GetCharName(code);
            if (name == L"DENBOP+Calibri" && glyph == "g882") return L"-";
            if (Contains(name, L"MathematicalPi-One") && glyph == "H11004") return L"\u00F7";
        }
        return Bast::Utf16ToWStr(text);
    } catch (const Bast::Errors&) {
        return {};
    }
}

const Font::OneByteCode* Font::ReadOneByteCode(unsigned char code)
{
    // The vector is sized once and not again, because codesRead and the callers hold pointers to
    // its elements.
    if (codes.empty()) {
        codes.resize(256);
        codesRead.fill(nullptr);
    }
    OneByteCode& entry = codes[code];
    if (!codesRead[code]) {
        const char byte = char(code);
        const std::string_view bytes(&byte, 1);
        entry.width = GetCharWidth_(bytes);
        entry.text = GetUnicodeValue(bytes);
        SanitizeGlyphText(entry.text, textSettings);
        // The pointer is set last, so a code whose reading was cut short by an exception is read
        // again.
        codesRead[code] = &entry;
    }
    return &entry;
}

Font::Box Font::GetBoundingBox(int mode)
{
    if (mode == 0) CORVANE_THROW(wrongParam, "Corvane::Morx::PDF::Font::GetBoundingBox");
    // boxMode starts at 0, so an accepted mode 0 would return the initial empty box as if it had
    // been read. Only the last mode is kept: asking for 1, 2 and 1 reads three times.
    if (mode == boxMode) return box;
    // The mode is recorded before the helper is asked, so a failure is remembered as an empty box
    // and not retried.
    boxMode = mode;
    ++boxRequests;
    try {
        Varn::DAL::Helpers::FontBox b;
        const bool fromProgram = libraryFont->GetBoundingBox(b);
        box = {b.left, b.bottom, b.right, b.top};
        if (!fromProgram && mode == 1) box = {0, 0, 0, 0};
    } catch (...) {
        box = {0, 0, 0, 0};
    }
    return box;
}

}  // namespace Corvane::Morx::PDF
