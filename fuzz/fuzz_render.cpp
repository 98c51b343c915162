// The renderer over content it has never seen: the input's first byte picks
// the resolution (20 to 36 dpi) and the target's colour model, the rest is
// the content stream of a one-page document with a font, a graphics state
// and a colour space among its resources. Drawing must end without a crash,
// a hang or a leak; errors of the page as a whole are allowed.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/PageFile.h"
#include "varn/dal/Document.h"
#include "varn/dal/Page.h"
#include "varn/dal/render/Renderer.h"
#include "varn/io/Buffers.h"

namespace {

namespace DAL = Corvane::Varn::DAL;

// A one-page file with a correct cross-reference table around content.
std::string PageFile(const std::string& content)
{
    return Tavro::Fuzz::AssembleFile({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
        ">> /ExtGState << /G0 << /Type /ExtGState /LW 3 /CA 0.5 /D [[2 1] 0] >> /G1 << /SMask << /S /Luminosity "
        "/G 10 0 R /BC [0.5] >> /BM /Multiply /ca 0.5 >> /G2 << /SMask << /S /Alpha /G 8 0 R >> /BM [/Bad /Screen] "
        ">> /G3 << /SMask /None /BM /Difference >> >> /ColorSpace << /CS0 [/CalRGB "
        "<< /WhitePoint [0.9505 1 1.089] >>] /P0 /Pattern /P1 [/Pattern /DeviceRGB] >> /XObject << /Im 6 0 R "
        "/St 7 0 R /Fm 8 0 R /Ck 9 0 R /Gr 10 0 R >> /Pattern << /T0 11 0 R /T1 12 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        // An RGB image with a soft mask of another size, a stencil, a form
        // drawing both and itself, an Indexed image with colour-key ranges.
        "<< /Type /XObject /Subtype /Image /Width 3 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 7 0 R "
        "/Filter /ASCIIHexDecode /Length 37 >>\nstream\nff000000ff000000ff808080000000ffffff>\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 9 /Height 3 /ImageMask true /Filter /ASCIIHexDecode /Length 14 >>"
        "\nstream\naa8055 00ff80>\nendstream",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Im 6 0 R /St 7 0 R "
        "/Fm 8 0 R >> >> /Length 60 >>\nstream\nq 50 0 0 50 0 0 cm /Im Do /St Do Q 0.5 0 0 0.5 0 0 cm /Fm Do\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 4 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <ff000000ff00>] "
        "/BitsPerComponent 2 /Mask [1 1] /Filter /ASCIIHexDecode /Length 3 >>\nstream\n1b>\nendstream",
        // A transparency group with a soft mask and blend mode of its own, a
        // coloured pattern drawing another, an uncoloured pattern.
        "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceRGB >> "
        "/Resources << /ExtGState << /G1 << /ca 0.5 /BM /Screen >> >> /XObject << /Fm 8 0 R /Gr 10 0 R >> >> "
        "/Length 44 >>\nstream\n/G1 gs 0 0 1 rg 0 0 80 80 re f /Fm Do /T0 Do\nendstream",
        "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] /XStep 10 /YStep -10 "
        "/Matrix [0.8 0.6 -0.6 0.8 3 4] /Resources << /Pattern << /T1 12 0 R >> >> /Length 54 >>\nstream\n"
        "1 0 0 rg 0 0 5 5 re f /Pattern cs /T1 scn 2 2 6 6 re f\nendstream",
        "<< /Type /Pattern /PatternType 1 /PaintType 2 /TilingType 2 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
        "/Resources << >> /Length 25 >>\nstream\n0 0 5 5 re f 5 5 5 5 re f\nendstream",
    });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Tavro::Fuzz::StartLibraries();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const double dpi = 20 + data[0] % 17;
    const int kind = (data[0] / 17) % 3 == 0 ? 3 : (data[0] / 17) % 3 == 1 ? 1 : 6;
    const unsigned channels = kind == 1 ? 1 : kind == 3 ? 3 : 4;
    std::string bytes = PageFile(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    try {
        DAL::Document doc(std::make_shared<Corvane::Varn::IO::StringBuffer>(bytes), nullptr, nullptr, nullptr);
        auto lock = doc.Lock();
        auto page = doc.GetPage(1);
        const DAL::PageRect box = page->GetCropBox();
        const auto w = unsigned(std::ceil((box.x1 - box.x0) * dpi / 72));
        const auto h = unsigned(std::ceil((box.y1 - box.y0) * dpi / 72));
        std::vector<unsigned char> pixels(std::size_t(w) * h * channels);
        DAL::Rendering::Renderer::RenderOptions options;
        page->Render(pixels.data(), w, h, kind, {}, false, -std::int64_t(w) * channels, box, box,
                     page->GetRotation(), 2, &options, 0, nullptr);
    } catch (const Corvane::Bast::Errors&) {
    }
    return 0;
}
