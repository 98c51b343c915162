#pragma once
// What the document access layer makes of an installed font file: the font
// dictionary, its descriptor and, when embedding, the font program stream,
// all read from the face before anything is added to the document (the
// layer's Core::AddSysFontResADP registers them). Private to the layer.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "varn/adp/Font.h"
#include "varn/adp/FontRegistry.h"

namespace Corvane::Varn::FreeType {
class Face;
class Library;
}  // namespace Corvane::Varn::FreeType

namespace Corvane::Varn::DAL::Detail {

// How the program of each kind of file is embedded.
enum class SystemFontFormat {
    TrueType,     // one TrueType face: FontFile2, font Subtype TrueType
    OpenTypeCFF,  // OpenType with CFF outlines: FontFile3 /OpenType (PDF 1.6), Subtype Type1
    BareCFF,      // a bare CFF program: FontFile3 /Type1C, Subtype Type1
    Type1,        // a Type 1 program (PFA or PFB): FontFile with Length1-3, Subtype Type1
};

// A Type 1 program as a PDF embeds it: the clear text, the encrypted
// portion in binary and the trailer, with their lengths.
struct Type1Program {
    std::string data;
    std::size_t length1 = 0, length2 = 0, length3 = 0;
};

// The parts of a PFB file (its segments) or of a PFA file (clear text up to
// eexec and the white space after it; the encrypted portion, binary or
// hexadecimal, which is stored in binary; the trailer: the 512 zeros before
// the last cleartomark and what follows, empty when there is none). False
// when the bytes are not of either form.
bool SplitType1Program(std::string_view file, Type1Program& out);

class SystemFontProgram {
public:
    // Opens the file's first face and checks it: a collection, a bitmap
    // font or a format other than TrueType, CFF and Type 1 raises
    // ERR_OBJ_NOT_SUPPORTED_OPERATION (path, reason); a face without a
    // PostScript name or a Type 1 program that cannot be split
    // ERR_RESOURCE_DAMAGED (path). FreeType's and the file's errors pass on.
    explicit SystemFontProgram(const std::wstring& path);
    ~SystemFontProgram();
    SystemFontProgram(const SystemFontProgram&) = delete;
    SystemFontProgram& operator=(const SystemFontProgram&) = delete;

    SystemFontFormat Format() const noexcept { return format; }
    ADP::FontSubtype Subtype() const noexcept;
    const std::string& PostScriptName() const noexcept { return postscriptName; }
    // The font Make gives, as the registries check a registered font.
    ADP::FontExpectation Expectation(bool embedded) const;

    struct Made {
        ADP::Memory::SwapablePtr<ADP::Dictionary_Font> font;
        ADP::Memory::SwapablePtr<ADP::Dictionary_FontDescriptor> descriptor;
        ADP::Memory::SwapablePtr<ADP::Stream_FontFile> program;  // empty without embedding
    };
    // New direct objects, linked: Encoding WinAnsiEncoding, widths of codes
    // 0 to 255 through that encoding, the descriptor's metrics from the
    // face. A glyph FreeType cannot load raises ERR_UNKNOWN (its error code).
    Made Make(bool embed) const;

private:
    std::wstring path;
    std::shared_ptr<FreeType::Library> library;
    std::shared_ptr<FreeType::Face> face;
    SystemFontFormat format = SystemFontFormat::TrueType;
    std::string postscriptName;
    Type1Program type1;  // the split program of a Type 1 file
};

}  // namespace Corvane::Varn::DAL::Detail
