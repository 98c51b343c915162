#pragma once
// A page of a test document drawn onto an RGB target through Page::Render,
// with the pixels addressed in device coordinates (x right, y up).

#include <cstdint>
#include <vector>

#include "varn/dal/Document.h"
#include "varn/dal/Page.h"
#include "varn/dal/render/Renderer.h"

namespace Corvane::Varn::DAL::Rendering::Test {

struct DrawnPage {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> pixels;  // rows top down
    DAL::Page::RenderWarnings warnings;
    std::vector<int> At(unsigned x, unsigned y) const
    {
        const std::size_t i = (std::size_t(height - 1 - y) * width + x) * 3;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
};

// Page 1 drawn at width x height pixels over its crop box, with the
// default options or those given.
inline DrawnPage DrawPage(DAL::Document& doc, unsigned width = 100, unsigned height = 100,
                          const Renderer::RenderOptions* given = nullptr)
{
    DrawnPage d;
    d.width = width, d.height = height;
    d.pixels.assign(std::size_t(width) * height * 3, 0);
    auto page = doc.GetPage(1);
    const DAL::PageRect box = page->GetCropBox();
    const Renderer::RenderOptions defaults;
    page->Render(d.pixels.data(), width, height, 3, {}, false, -std::int64_t(width) * 3, box, box,
                 DAL::PageRotation(0, true), 2, given ? given : &defaults, 0, nullptr, &d.warnings);
    return d;
}

}  // namespace Corvane::Varn::DAL::Rendering::Test
