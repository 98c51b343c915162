#pragma once
// A small target with its Renderer for the raster tests: pixels addressed
// in device coordinates (x right, y up; rows stored bottom-up).

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "varn/dal/render/Renderer.h"

namespace Corvane::Varn::DAL::Rendering::Test {

// Colour kinds of the target: gray 1, RGB 3, CMYK 6.
inline int KindOf(int model) { return model == 20 ? 1 : model == 30 ? 3 : 6; }
inline unsigned InksOf(int model) { return model == 20 ? 1 : model == 30 ? 3 : 4; }

struct Target {
    Target(unsigned w, unsigned h, int model, bool alpha, std::vector<double> background = {})
        : width(w), height(h), pixelBytes(InksOf(model) + (alpha ? 1 : 0)),
          bytes(std::size_t(w) * h * pixelBytes, 0)
    {
        const double area[4] = {0, 0, double(w), double(h)};
        renderer = std::make_unique<Renderer>(bytes.data(), w, h, KindOf(model), background, alpha, 0, area);
    }
    // Byte i of device pixel (x, y).
    int At(unsigned x, unsigned y, unsigned i = 0) const
    {
        return bytes[(std::size_t(height - 1 - y) * width + x) * pixelBytes + i];
    }
    std::vector<int> Pixel(unsigned x, unsigned y) const
    {
        std::vector<int> out;
        for (unsigned i = 0; i < pixelBytes; ++i) out.push_back(At(x, y, i));
        return out;
    }
    Renderer& R() { return *renderer; }
    Renderer::GraphicsState& State() { return renderer->State(); }
    agg::path_storage& Path() { return renderer->CurrentPath(); }
    void Rect(double x1, double y1, double x2, double y2)
    {
        auto& p = Path();
        p.move_to(x1, y1);
        p.line_to(x2, y1);
        p.line_to(x2, y2);
        p.line_to(x1, y2);
        p.close_polygon();
    }

    unsigned width, height, pixelBytes;
    std::vector<unsigned char> bytes;
    std::unique_ptr<Renderer> renderer;
};

}  // namespace Corvane::Varn::DAL::Rendering::Test
