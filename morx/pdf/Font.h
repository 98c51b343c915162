#pragma once
// The conversion engine's font: a PDF font's name, its descriptor traits
// and the installed fonts the writers use for it (one matched by name or
// traits, one for text that needs a Unicode font). PDF::Font reads them
// from a font dictionary and answers code lengths, widths, Unicode text and
// the bounding box through the PDF library's font helper; failures of the
// helper never leave those answers (a code of 0 bytes, width 1, no text,
// an empty box).

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "morx/Options.h"
#include "morx/layout/UnicodeText.h"
#include "varn/adp/Memory.h"

namespace Corvane::Varn::DAL {
class Core;
}
namespace Corvane::Varn::DAL::Helpers {
class BasicFont;
}
namespace Corvane::Varn::ADP {
class Dictionary_Font;
}

namespace Corvane::Morx {

class Font {
public:
    virtual ~Font() = default;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    std::wstring name = L"Times New Roman";
    bool fixedPitch = false;
    bool serif = false;
    bool symbolic = false;
    bool script = false;
    bool simulatedBold = false;
    bool italic = false;
    bool underline = false;
    // The installed fonts for this one and simulatedBold: filled by
    // MatchInstalled, which a reader of them calls first.
    std::wstring matchedFullName, matchedFaceName;
    std::wstring unicodeFullName, unicodeFaceName;
    bool sized = true;

    // Fills the installed-font fields where they are found late (a font
    // read from a file looks them up only here, so that users that never
    // write text in installed fonts never load their list).
    virtual void MatchInstalled() {}

protected:
    Font() = default;
};

namespace PDF {

// Whether the installed font chosen for a PDF font must be drawn bold by
// hand: the PDF name says "Bold" (or "Semibold") and the installed full name
// does not, or it says "Black" and the installed one does not.
bool NeedsSimulatedBold(const std::wstring& pdfName, const std::wstring& matchedFullName);

class Font : public Morx::Font {
public:
    using FontHandle = Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_Font>;
    using Box = std::array<double, 4>;

    // wrongParam without a font dictionary or library font.
    Font(const Options& options, std::shared_ptr<Varn::DAL::Core> core, FontHandle font,
         std::shared_ptr<Varn::DAL::Helpers::BasicFont> libraryFont);
    ~Font() override;

    // Matches the installed fonts through the catalogue on the first call
    // (without a catalogue the font keeps its own name); from any thread.
    void MatchInstalled() override;

    // wrongParam for empty bytes.
    std::uint32_t GetCharCodeSize(std::string_view bytes);
    double GetCharWidth_(std::string_view code);
    std::wstring GetUnicodeValue(std::string_view code);
    // Mode 1 keeps only a box from the font program, mode 2 any the helper
    // gives; wrongParam for mode 0.
    Box GetBoundingBox(int mode);
    Box GetBoundingBox() { return GetBoundingBox(2); }

    const FontHandle& GetDictionary() const noexcept { return dictionary; }
    const std::shared_ptr<Varn::DAL::Helpers::BasicFont>& GetLibraryFont() const noexcept { return libraryFont; }

    // How the texts of its one-byte codes are cleaned (the options it was
    // made with).
    const GlyphTextSettings& GetTextSettings() const noexcept { return textSettings; }

    // How many times the helper was asked for the box (for the cache's users).
    int BoxRequests() const noexcept { return boxRequests; }

    // A code of a simple font (one byte each) as the text-showing operator
    // takes it: GetCharWidth_ and GetUnicodeValue of the code, the text
    // sanitized as shown characters are, read through the helper once.
    struct OneByteCode {
        double width = 0;
        std::wstring text;
    };
    // Null for a font whose codes may be longer than one byte. A code read
    // before is answered inline.
    const OneByteCode* GetOneByteCode(unsigned char code)
    {
        if (!oneByteCodes) return nullptr;
        if (const OneByteCode* read = codesRead[code]) return read;
        return ReadOneByteCode(code);
    }

private:
    const OneByteCode* ReadOneByteCode(unsigned char code);

    std::once_flag matchOnce;

    std::shared_ptr<Varn::DAL::Core> core;
    FontHandle dictionary;
    std::shared_ptr<Varn::DAL::Helpers::BasicFont> libraryFont;
    GlyphTextSettings textSettings;
    Box box{0, 0, 0, 0};
    int boxMode = 0;
    int boxRequests = 0;
    bool type1 = false;
    bool oneByteCodes = false;
    std::vector<OneByteCode> codes;  // 256 once asked for
    std::array<const OneByteCode*, 256> codesRead{};  // codes' entries once read
};

}  // namespace PDF
}  // namespace Corvane::Morx
