// The font helpers over arbitrary font programs and glyph procedures: the
// first byte chooses how the rest is embedded (FontFile2 of a TrueType font,
// FontFile3 of a Type 1 font, FontFile2 of an Identity-H CID font, or a Type
// 3 glyph procedure); then every code is asked for its text, glyph, width
// and name. Only crashes, hangs and leaks count: refusals are fine.
#include <fstream>
#include <memory>

#include "fuzz/Harness.h"
#include "varn/adp/Document.h"
#include "varn/adp/Font.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/FontCollector.h"
#include "varn/dal/helpers/Fonts.h"
#include "varn/io/Buffers.h"

namespace {

namespace ADP = Corvane::Varn::ADP;
namespace Helpers = Corvane::Varn::DAL::Helpers;

// A collector without any system font: only embedded programs count.
std::shared_ptr<Helpers::Fonts::FontCollector> FontsFuzzCollector()
{
    // Built on the first call and shared by all later inputs, so the configuration is written and
    // read once per process.
    static std::shared_ptr<Helpers::Fonts::FontCollector> collector = [] {
        const std::string conf = Corvane::Fuzz::DataFolder() + "/fonts.conf";
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the collector is given its path.
        std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" << Corvane::Fuzz::DataFolder()
                            << "/fc</cachedir></fontconfig>\n";
        return std::make_shared<Helpers::Fonts::FontCollector>(conf);
    }();
    return collector;
}

// Builds a file of five objects: 1 is the font, 3 the fuzzed bytes and 5 the catalog in every
// kind, while 2 and 4 depend on the kind.
std::string FontsFuzzPdf(unsigned kind, const std::string& data)
{
    std::string objects[4];
    const std::string stream = "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    switch (kind % 4) {
    case 0:
        objects[0] = "<< /Type /Font /Subtype /TrueType /BaseFont /F /FirstChar 0 /LastChar 3 /Widths [1 2 3 4] /FontDescriptor 2 0 R >>";
        objects[1] = "<< /Type /FontDescriptor /FontName /F /Flags 4 /FontFile2 3 0 R >>";
        break;
    case 1:
        // Differences counts up from 65, so code 65 is /A, 66 is /C0065 and 67 is /uni0041: three
        // styles of glyph name for the text look-up.
        objects[0] = "<< /Type /Font /Subtype /Type1 /BaseFont /F /Encoding << /Differences [65 /A /C0065 /uni0041] >> /FontDescriptor 2 0 R >>";
        objects[1] = "<< /Type /FontDescriptor /FontName /F /Flags 32 /FontFile3 3 0 R >>";
        break;
    case 2:
        objects[0] = "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [2 0 R] >>";
        // W gives CID 0 the width 500, CID 1 the width -1 and CIDs 3 to 9 the width 700; CID 2 is
        // left to the default. Object 3 serves as both the glyph map here and the font program in
        // the descriptor, so the same bytes reach two parsers.
        objects[1] = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F /CIDSystemInfo << /Registry (A) /Ordering (B) "
                     "/Supplement 0 >> /W [0 [500 -1] 3 9 700] /FontDescriptor 4 0 R /CIDToGIDMap 3 0 R >>";
        objects[3] = "<< /Type /FontDescriptor /FontName /F /Flags 4 /FontFile2 3 0 R >>";
        break;
    default:
        // Codes 0 and 1 both run the fuzzed procedure. Widths holds two entries, one negative,
        // although LastChar claims 255, so most codes have no width of their own.
        objects[0] = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 0 "
                     "/LastChar 255 /Widths [600 -600] /CharProcs << /a 3 0 R /b 3 0 R >> /Encoding << /Differences [0 /a /b] >> >>";
        objects[1] = "<< >>";
        break;
    }
    objects[2] = stream;
    std::string out = "%PDF-1.7\n";
    std::string xref = "xref\n0 6\n0000000000 65535 f\r\n";
    // The offset is taken before the body is appended, and entries carry no object number, so
    // objects must be added in the order 1 to 5. Each entry is exactly 20 bytes, as the
    // cross-reference table requires.
    auto add = [&](int n, const std::string& body) {
        char offset[32];
        std::snprintf(offset, sizeof offset, "%010zu 00000 n\r\n", out.size());
        xref += offset;
        out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    // Slots a kind left empty, such as object 4 for TrueType, become empty dictionaries, so each
    // of the table's entries points at a real object.
    for (int i = 0; i < 4; ++i) add(i + 1, objects[i].empty() ? "<< >>" : objects[i]);
    add(5, "<< /Type /Catalog >>");
    // Must be read before the table is appended, as startxref has to give the offset where the
    // table begins.
    const std::size_t at = out.size();
    out += xref + "trailer\n<< /Size 6 /Root 5 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    return out;
}

void FontsFuzz(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return;
    const std::string bytes = FontsFuzzPdf(data[0], std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    try {
        ADP::Document doc(std::make_shared<Corvane::Varn::IO::ConstStringBuffer>(bytes), nullptr, 0, nullptr);
        Helpers::Fonts cache(FontsFuzzCollector());
        const auto font = ADP::GetSwapablePtr<ADP::Dictionary_Font>(doc, Corvane::Varn::COS::NewObject(Corvane::Varn::COS::ObjID(1, 0)));
        std::shared_ptr<Helpers::BasicFont> f;
        try {
            f = cache.CacheFont(font);
        } catch (const Corvane::Bast::Errors&) {
            return;
        }
        for (unsigned c = 0; c < 256; ++c) {
            // Identity-H takes two bytes per code, so the CID font gets c / 2 and c: 3 becomes 01
            // 03, which is CID 259, and 0 and 1 reach the first two W entries.
            const std::string code = data[0] % 4 == 2 ? std::string{char(c >> 1), char(c)} : std::string(1, char(c));
            // Each query catches its own errors, so one refusal does not keep the remaining
            // queries or codes from running.
            auto query = [&](auto&& call) {
                try {
                    call();
                } catch (const Corvane::Bast::Errors&) {
                }
            };
            std::u16string text;
            query([&] { f->GetU16Code(code, text); });
            query([&] { (void)f->GetGID(code); });
            query([&] { (void)f->GetWidth(code); });
            query([&] { (void)f->GetCharName(code); });
            query([&] { (void)f->GetCharProc(code); });
            query([&] { (void)f->GetCharCodeSize(code); });
            // Sends the text just found back through the encoder; without text there is nothing to
            // encode.
            if (!text.empty()) query([&] { (void)f->EncodeString(text); });
        }
        Helpers::FontBox box;
        try {
            f->GetBoundingBox(box);
        } catch (const Corvane::Bast::Errors&) {
        }
    } catch (const Corvane::Bast::Errors&) {
    }
}

}  // namespace

// libFuzzer calls this once before the first input, so the start-up is not repeated for each run.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Corvane::Fuzz::StartLibraries();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FontsFuzz(data, size);
    return 0;
}
