// Smooth shadings from input never seen: the first byte picks the shading
// type (1 to 7), the target's colour model and whether the shading paints
// through sh or as a pattern fill under a clip; the bytes up to the first
// zero byte are the shading dictionary's entries besides ShadingType, the
// rest is the stream data of a mesh. Drawn on a 64 x 64 target, painting
// must end without a crash, a hang or a leak; errors are allowed.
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

std::string PageFile(const std::string& content, const std::string& shading)
{
    return Tavro::Fuzz::AssembleFile({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 64 64] /Contents 4 0 R /Resources << /Shading << /Sh 5 0 R >> "
        "/Pattern << /P0 6 0 R >> /ExtGState << /G0 << /ca 0.5 /BM /Multiply >> >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        shading,
        "<< /Type /Pattern /PatternType 2 /Shading 5 0 R /Matrix [0.9 0.2 -0.2 0.9 4 2] >>",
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
    const int type = 1 + data[0] % 7;
    const int kind = (data[0] / 7) % 3 == 0 ? 3 : (data[0] / 7) % 3 == 1 ? 1 : 6;
    const bool pattern = (data[0] / 21) % 2 == 1;
    const unsigned channels = kind == 1 ? 1 : kind == 3 ? 3 : 4;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t zero = rest.find('\0');
    const std::string entries = rest.substr(0, zero);
    const std::string stream = zero == std::string::npos ? std::string() : rest.substr(zero + 1);
    std::string shading = "<< /ShadingType " + std::to_string(type) + " " + entries;
    if (type >= 4) shading += " /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream";
    else shading += " >>";
    const std::string content = pattern ? "/G0 gs 4 4 m 60 10 l 30 60 l h W n /Pattern cs /P0 scn 0 0 64 64 re f"
                                        : "q 1 0 0 1 2 3 cm 8 8 48 48 re W n /Sh sh Q";
    std::string bytes = PageFile(content, shading);
    try {
        DAL::Document doc(std::make_shared<Corvane::Varn::IO::StringBuffer>(bytes), nullptr, nullptr, nullptr);
        auto lock = doc.Lock();
        auto page = doc.GetPage(1);
        const DAL::PageRect box = page->GetCropBox();
        std::vector<unsigned char> pixels(std::size_t(64) * 64 * channels);
        DAL::Rendering::Renderer::RenderOptions options;
        page->Render(pixels.data(), 64, 64, kind, {}, false, -std::int64_t(64) * channels, box, box,
                     page->GetRotation(), 2, &options, 0, nullptr);
    } catch (const Corvane::Bast::Errors&) {
    }
    return 0;
}
