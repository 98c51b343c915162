/*
 * Interprets one input as a list of calls on a single renderer that draws into a local pixel
 * buffer. Opcodes and operands come from one cursor, so an operation that reads more or fewer
 * bytes changes the meaning of everything after it. Path, clip, graphics state and options carry
 * over from one operation to the next. A library error ends only the operation that raised it,
 * while one raised during set-up ends the run. Limits on operations and path sizes keep one input
 * quick.
 */
#pragma once
// The raster back end under a byte script: the first byte chooses the pixel
// format of a 64 x 64 target (gray, RGB, CMYK, each with and without
// alpha); then each byte is an operation (path vertices, matrices, line
// styles, dashes, clips, fills, strokes, glyph bitmaps, render areas) that
// takes its values from the following bytes. Values come from a table of
// hostile numbers (0, NaN, infinities, 1e12, 1e300, denormals) or from
// small integers around the target. Library errors are fine; crashes,
// hangs, sanitizer reports and foreign exceptions are findings.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "bast/Error.h"
#include "bast/Strings.h"
#include "varn/dal/helpers/FreeType.h"
#include "varn/dal/render/GlyphEngine.h"
#include "varn/dal/render/Renderer.h"

namespace Corvane::Fuzz {

namespace {

// Borrows the bytes, which must outlive it. Reads past the end give 0 and don't move the cursor,
// so an operation begun on the last byte still gets all its operands.
class Script {
public:
    Script(const std::uint8_t* d, std::size_t n) : data(d), size(n) {}
    bool More() const { return pos < size; }
    unsigned Byte() { return pos < size ? data[pos++] : 0; }
    double Number()
    {
        // Indexed directly by bytes 0 to 15, so its length must match the test below. Reordering
        // it changes what stored inputs do.
        static const double special[16] = {0.0,
                                           1.0,
                                           -1.0,
                                           0.5,
                                           64.0,
                                           1e12,
                                           -1e12,
                                           std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(),
                                           -std::numeric_limits<double>::infinity(),
                                           1e-9,
                                           1e300,
                                           -1e300,
                                           4.9e-324,
                                           32.25,
                                           1e6};
        const unsigned b = Byte();
        if (b < 16) return special[b];
        // Steps of 0.6 around zero: 16 gives -72, 136 gives 0 and 255 gives 71.4, a little past
        // the 64-pixel side in both directions.
        return (double(b) - 136.0) * 0.6;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};

// One installed face for the glyph operations (none when it is missing).
inline std::shared_ptr<Varn::FreeType::Face> RasterFuzzFace()
{
    // Loaded on the first call and kept for the process; a failed load is kept as null too and
    // isn't tried again.
    static std::shared_ptr<Varn::FreeType::Face> face = []() -> std::shared_ptr<Varn::FreeType::Face> {
        try {
            auto lib = std::make_shared<Varn::FreeType::Library>();
            return std::make_shared<Varn::FreeType::Face>(
                lib, Bast::StrToWStr("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
        } catch (const Bast::Errors&) {
            return nullptr;
        }
    }();
    return face;
}

}  // namespace

// Empty input does nothing, and a single byte builds the renderer but runs no operation.
inline void Raster(const std::uint8_t* data, std::size_t size)
{
    namespace R = Varn::DAL::Rendering;
    if (size < 1) return;
    Script s(data, size);
    // The half picks the inks and the remainder the alpha: 3 gives model 30, kind 3 and three inks
    // with alpha; 4 gives model 40, kind 6 and four inks without.
    const unsigned format = s.Byte() % 6;
    const int model = format / 2 == 0 ? 20 : format / 2 == 1 ? 30 : 40;
    const bool alpha = format % 2 == 1;
    const int kind = model == 20 ? 1 : model == 30 ? 3 : 6;
    const unsigned inks = model == 20 ? 1 : model == 30 ? 3 : 4;
    constexpr unsigned side = 64;
    // Declared before the renderer that draws into it, so it is destroyed after it. The extra byte
    // per pixel is there with or without alpha.
    std::vector<unsigned char> target(side * side * (inks + 1));
    const double area[4] = {0, 0, 612, 792};
    try {
        R::Renderer r(target.data(), side, side, kind, {}, alpha, 0, area);
        R::Renderer::RenderOptions options;
        auto& gs = r.State();
        gs.fillColor.assign(inks, 0.3);
        gs.strokeColor.assign(inks, 0.7);
        std::vector<unsigned char> glyph;
        unsigned vertices = 0;
        for (unsigned ops = 0; s.More() && ops < 256; ++ops) {
            try {
                switch (s.Byte() % 18) {
                case 0:
                    // Past the limit the coordinates aren't read either, so their bytes become the
                    // next opcodes.
                    if (++vertices < 512) r.CurrentPath().move_to(s.Number(), s.Number());
                    break;
                case 1:
                    if (++vertices < 512) r.CurrentPath().line_to(s.Number(), s.Number());
                    break;
                case 2:
                    r.CurrentPath().close_polygon();
                    break;
                case 3: {
                    const double a = s.Number(), b = s.Number(), c = s.Number(), d = s.Number();
                    // Replaces the matrix rather than multiplying it, so hostile values last only
                    // until the next such operation.
                    gs.ctm = agg::trans_affine(a, b, c, d, s.Number(), s.Number());
                    break;
                }
                case 4: {
                    gs.dashArray.clear();
                    // From 0 to 39 entries, so empty and odd-length arrays both occur.
                    const unsigned n = s.Byte() % 40;
                    for (unsigned i = 0; i < n; ++i) gs.dashArray.push_back(s.Number());
                    gs.dashPhase = s.Number();
                    break;
                }
                case 5:
                    gs.lineWidth = s.Number();
                    // The value 3 is one past the cap and join styles that PDF defines, 0 to 2.
                    gs.lineCap = int(s.Byte() % 4);
                    gs.lineJoin = int(s.Byte() % 4);
                    gs.miterLimit = s.Number();
                    break;
                case 6:
                    r.FillPath(options, s.Byte() % 2 == 0);
                    break;
                case 7:
                    // Stays set in the shared options for later fills and strokes.
                    options.minimumLineWidth = s.Byte() % 2 == 0;
                    r.StrokePath(options);
                    break;
                case 8:
                    r.StrokeAndFillPath(options, s.Byte() % 2 == 0);
                    break;
                case 9:
                    r.IntersectClip(r.CurrentPath(), s.Byte() % 2 == 0);
                    break;
                case 10: {
                    // Either side may be 0, which gives an empty bitmap; the largest, 8 x 8 with
                    // four inks, takes 320 bytes.
                    const int w = int(s.Byte() % 9), h = int(s.Byte() % 9);
                    glyph.assign(std::size_t(w) * h * (inks + 1), 0);
                    for (auto& b : glyph) b = static_cast<unsigned char>(s.Byte());
                    const int left = int(s.Byte()) - 128, top = int(s.Byte()) - 128;
                    double m[6];
                    for (double& v : m) v = s.Number();
                    r.DrawGlyph(glyph.data(), w, h, left, top, m);
                    break;
                }
                case 11:
                    r.CurrentPath().remove_all();
                    // The count restarts with the emptied path, or no more vertices could be added
                    // once the limit was reached.
                    vertices = 0;
                    break;
                case 12:
                    gs.fillAlpha = s.Number();
                    gs.strokeAlpha = s.Number();
                    // Overwrites the values in place, so the number of components still matches
                    // the pixel format.
                    for (double& c : gs.fillColor) c = s.Number();
                    break;
                case 13:
                    r.ResetRaster();
                    break;
                case 14: {
                    const double x1 = s.Number(), y1 = s.Number(), x2 = s.Number();
                    r.SetRenderArea(x1, y1, x2, s.Number());
                    break;
                }
                case 16: {
                    // A glyph of the installed face at a size and under a
                    // transform from the script, appended to the path.
                    auto face = RasterFuzzFace();
                    // Leaves before reading operands, so the same input runs differently where the
                    // font is missing.
                    if (!face) break;
                    auto& engine = r.GlyphEngine();
                    engine.face(face);
                    engine.char_size(s.Number(), s.Number());
                    double m[6];
                    for (double& v : m) v = s.Number();
                    engine.transform(agg::trans_affine(m[0], m[1], m[2], m[3], m[4], m[5]));
                    engine.hinting(s.Byte() % 2 == 0);
                    engine.flip_y(s.Byte() % 2 == 0);
                    engine.update_char_size();
                    // Spreads one byte over codes 0 to 1785 in steps of 7.
                    const unsigned code = s.Byte() * 7u;
                    // Reuses the array for a second matrix, applied to the outline; the engine
                    // already has the first.
                    for (double& v : m) v = s.Number();
                    const double x = s.Number(), y = s.Number(), scale = s.Number(), approximation = s.Number();
                    if (++vertices < 512)
                        r.AppendGlyphOutline(r.Glyph(code), x, y, scale,
                                             agg::trans_affine(m[0], m[1], m[2], m[3], m[4], m[5]), approximation,
                                             s.Number());
                    // A glyph counts as one towards the 512 but can add many vertices, so the
                    // path's real size is limited here as well.
                    if (r.CurrentPath().total_vertices() > 20000) r.CurrentPath().remove_all();
                    break;
                }
                case 17:
                    r.ResetGlyphCache();
                    break;
                // Only 15 arrives here, for example from byte 33, since the other remainders have
                // their own cases.
                default:
                    r.AppendPathToTextClip();
                    // Checked after each append, so repeated operations can't grow the text clip
                    // without end.
                    if (r.TextClipPath().total_vertices() > 4096) r.TextClipPath().remove_all();
                    break;
                }
            } catch (const Bast::Errors&) {
            }
        }
    } catch (const Bast::Errors&) {
    }
}

}  // namespace Corvane::Fuzz

