// The conversion's content interpreter over content it has never seen: the
// input's first byte picks the drawing switches (pass, rotated and
// invisible text, clipping, automatic rotation, form fields), the rest is
// the content stream of a one-page document whose resources hold a simple,
// a vertical and a Type 3 font, graphics states (one with a font), a form
// that draws itself, an image and a widget. The page is drawn, drawn again
// and given its second pass; every failure of the page as a whole is
// allowed, a crash, a hang or a leak is not.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bast/Strings.h"
#include "fuzz/PageFile.h"
#include "morx/Init.h"
#include "morx/Options.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/Draw.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/pdf/Page.h"
#include "varn/dal/Document.h"
#include "varn/io/Buffers.h"

namespace {

namespace Morx = Corvane::Morx;

std::string Stream(const std::string& dict, const std::string& data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string PageFile(const std::string& content)
{
    return Tavro::Fuzz::AssembleFile({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [12 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [12 0 R 13 0 R] /Resources "
        "<< /Font << /F1 5 0 R /F2 6 0 R /F3 9 0 R >> /ExtGState << /G0 << /ca 0.3 /CA 0.5 >> /G1 << /Font [5 0 R "
        "7] >> /G2 << /Font [5 0 R] >> >> /XObject << /Fm 10 0 R /Im 11 0 R >> /ColorSpace << /CS0 [/Indexed "
        "/DeviceRGB 1 <ff0000>] >> >> >>",
        Stream("", content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 90 /Widths [250 0 0 0 0 0 0 0 "
        "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 600 700 800] >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /Vert /Encoding /Identity-V /DescendantFonts [7 0 R] /ToUnicode 8 "
        "0 R >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Vert /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> /DW 1000 /W2 [1 [-1000 500 880]] >>",
        Stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> <FFFF> "
                   "endcodespacerange 2 beginbfchar <0001> <0041> <0002> <00660069> endbfchar endcmap end end"),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << "
        "/a 14 0 R >> /Encoding << /Differences [65 /a] >> /FirstChar 65 /LastChar 65 /Widths [1000] /Resources << "
        "/Font << /F3 9 0 R >> >> >>",
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [0 1 -1 0 100 0] /Resources << /XObject << "
               "/Fm 10 0 R >> /Font << /F1 5 0 R >> >>",
               "BT /F1 9 Tf 10 10 Td (AB) Tj ET /Fm Do"),
        Stream("/Type /XObject /Subtype /Image /Width 12 /Height 12 /ColorSpace /DeviceGray /BitsPerComponent 8",
               std::string(144, '\x80')),
        "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 49152 /Rect [10 10 30 30] /AS /On /Parent 12 0 R /MK << /R "
        "45 /CA (x) >> /AP << /N << /On 10 0 R >> >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /QuadPoints [0 0 10 0 10 10 0 10] /A << /S /URI /URI "
        "(https://example.org) >> >>",
        Stream("", "1000 0 d0 BT /F3 10 Tf (A) Tj ET"),
    });
}

// The conversion library over the fuzz programs' private folder.
void Start()
{
    const std::wstring folder = Corvane::Bast::StrToWStr(Tavro::Fuzz::StartLibraries());
    if (!Morx::Initialize({folder}, folder, nullptr).empty()) {
        std::fprintf(stderr, "cannot start the conversion library\n");
        std::abort();
    }
    std::atexit([] { Morx::UnInitialize(); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Start();
    return 0;
}

// Loading fontconfig's configuration (the font catalogue, for text that
// names no usable font) leaves a few blocks of its own that nothing frees,
// once per process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const unsigned switches = data[0];
    std::string bytes = PageFile(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    Morx::Options options;
    options.ConvertRotatedText = (switches & 1) != 0;
    options.ConvertInvisibleText = (switches & 2) != 0;
    options.ApplyTextClip = (switches & 4) != 0;
    options.AutoRotationPercent = (switches & 8) != 0 ? 50 : 0;
    options.BoundingBoxMode = (switches >> 4) % 3;
    try {
        auto pdf = std::make_shared<Corvane::Varn::DAL::Document>(
            std::make_shared<Corvane::Varn::IO::StringBuffer>(bytes), nullptr, nullptr, nullptr);
        auto lock = pdf->Lock();
        Morx::PDF::Document doc(options, pdf, nullptr);
        auto drawer = doc.GetPDFPage(1)->CreateDrawer();
        Morx::DrawSettings settings(options);
        settings.keepChainOrder = (switches & 0x40) != 0;
        settings.formFieldMode = (switches & 0x80) != 0 ? 1 : 2;
        auto fonts = std::make_shared<Morx::FontTrackers>();
        drawer->DrawPage(options, fonts, settings, nullptr);
        drawer->DrawPage(options, fonts, settings, nullptr);
        drawer->Draw2ndPass(settings, 0, 0, 0, 0, nullptr);
    } catch (const Corvane::Bast::Errors&) {
    }
    return 0;
}
