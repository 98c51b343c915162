// Smooth shadings: the sh operator paints a shading over the clip, and a
// shading pattern over the painted area. Axial and radial shadings look
// their colours up in a table sampled once over the Domain; function-based
// shadings evaluate their functions at every pixel's centre (a span's
// points in one batch), so that no detail between samples is lost.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include <agg_ellipse.h>
#include <agg_span_allocator.h>

#include "varn/adp/Pattern.h"
#include "varn/adp/Shading.h"
#include "varn/dal/helpers/Functions.h"
#include "varn/dal/render/ContentRunner.h"
#include "varn/dal/render/RasterObjects.h"
#include "varn/dal/render/Shadings.h"

namespace Corvane::Varn::DAL::Rendering {

namespace {

constexpr const char* kShadingFn = "Corvane::Varn::DAL::Rendering::Renderer::DrawShading";
constexpr const char* kShFn = "Corvane::Varn::DAL::Rendering::Renderer::ProcessOperator_sh";

bool Finite(double v) noexcept { return std::isfinite(v); }

// The inverse of m; false when m is singular or not finite.
bool Inverse(const agg::trans_affine& m, agg::trans_affine& out)
{
    const double det = m.determinant();
    if (!Finite(m.sx) || !Finite(m.shy) || !Finite(m.shx) || !Finite(m.sy) || !Finite(m.tx) || !Finite(m.ty) ||
        !Finite(det) || det == 0 || !Finite(1 / det))
        return false;
    out = m;
    out.invert();
    return Finite(out.sx) && Finite(out.shy) && Finite(out.shx) && Finite(out.sy) && Finite(out.tx) &&
           Finite(out.ty);
}

// What one painting of a shading needs besides the target.
struct ShadingPaint {
    int type = 0;
    agg::trans_affine inverse;  // device to shading space
    const AxialAxis* axial = nullptr;
    RadialCircles* radial = nullptr;
    bool radialCovers = false;  // the circles reach every point: no edges
    bool extend[2] = {false, false};
    std::vector<double> table;  // kShadingTableSize colours of m components
    unsigned m = 0;             // components of the target's model
    double alpha = 1;
    // Function-based shadings.
    double domain[4] = {0, 1, 0, 1};
    const Core* core = nullptr;
    CSKind kind = 0;
    ColorSpacePtr space;
    unsigned n = 0;  // components of the space
    FunctionPtr function;
    std::vector<FunctionPtr> functions;  // one per component, when no single one
    // DeviceCMYK into a gray or RGB target: colours of byte components,
    // each converted once.
    bool cachedCMYK = false;
    // The drawing's progress monitor, asked at every span of a
    // function-based shading whether the drawing is cancelled: one such
    // shading may evaluate its function millions of times.
    Bast::ProgressMonitor* progress = nullptr;
};

// The shading's function at count points (u, v pairs in in), n values each
// into out, clamped to the space's ranges.
void EvaluateFunction(const ShadingPaint& p, const double* in, std::size_t count, double* out,
                      std::vector<double>& block)
{
    if (count == 0) return;
    const Functions& functions = p.core->GetFunctions();
    if (p.function) {
        functions.Execute(p.function, in, std::uint32_t(count * 2), out, std::uint32_t(count * p.n));
    } else {
        block.assign(count, 0.0);
        for (unsigned j = 0; j < p.n; ++j) {
            functions.Execute(p.functions[j], in, std::uint32_t(count * 2), block.data(), std::uint32_t(count));
            for (std::size_t k = 0; k < count; ++k) out[k * p.n + j] = block[k];
        }
    }
    for (std::size_t k = 0; k < count; ++k) ContentRunner::Clamp(p.space, out + k * p.n, p.n);
}

// A colour of the target's type from m components and an alpha.
template<class Color>
Color ColorFrom(const double* v, unsigned m, double alpha)
{
    double w[5] = {0, 0, 0, 0, 0};
    std::copy_n(v, std::min(m, 4u), w);
    if constexpr (std::is_same_v<Color, AGG::gray8>) {
        return Color(w[0], alpha);
    } else {
        w[std::is_same_v<Color, AGG::rgba8> ? 3 : 4] = alpha;
        return Color(w);
    }
}

// The span generator of axial and radial shadings, per colour type of the
// target: each pixel's centre taken into shading space, its parameter along
// the axis or across the circles, and the table's entry there. Unlike AGG's
// span_gradient it works in doubles and anti-aliases the edges of the
// circles' reach.
template<class Color>
class GradientSpanGenerator {
public:
    explicit GradientSpanGenerator(const ShadingPaint& p) : p(p) {}

    // The table's colours are made when first used: a small shading reads
    // a few of its entries.
    void prepare()
    {
        if (!colours.empty()) return;
        colours.resize(kShadingTableSize);
        made.assign(kShadingTableSize, 0);
    }

    void generate(Color* span, int x, int y, unsigned len)
    {
        const Color none = MakeColor<Color>({}, 0.0);
        for (unsigned i = 0; i < len; ++i) {
            double u = x + i + 0.5, v = y + 0.5;
            p.inverse.transform(&u, &v);
            if (p.axial) {
                const int k = GradientIndex(p.axial->Parameter(u, v), p.extend[0], p.extend[1]);
                span[i] = k < 0 ? none : Entry(k);
                continue;
            }
            // The edges of the circles' reach are anti-aliased: the
            // samples inside the pixel give its share (2 x 2, then 4 x 4
            // where they disagree); the colour is that of the first sample
            // reached.
            int k = -1;
            unsigned reached = 0, samples = 2;
            auto sample = [&](unsigned n) {
                k = -1, reached = 0, samples = n;
                for (unsigned q = 0; q < n * n; ++q) {
                    double qu = x + i + (q % n + 0.5) / n, qv = y + (q / n + 0.5) / n, s = 0;
                    p.inverse.transform(&qu, &qv);
                    if (!p.radial->Parameter(qu, qv, s)) continue;
                    const int at = GradientIndex(s, p.extend[0], p.extend[1]);
                    if (at < 0) continue;
                    ++reached;
                    if (k < 0) k = at;
                }
            };
            if (p.radialCovers) {
                double s = 0;
                const bool in = p.radial->Parameter(u, v, s);
                k = in ? GradientIndex(s, true, true) : -1;
                span[i] = k < 0 ? none : Entry(k);
                continue;
            }
            sample(2);
            if (reached > 0 && reached < 4) sample(4);
            double s = 0;
            const unsigned all = samples * samples;
            if (reached == all && p.radial->Parameter(u, v, s))
                k = std::max(0, GradientIndex(s, p.extend[0], p.extend[1]));
            span[i] = k < 0 ? none : Entry(k);
            if (reached < all) span[i].a = typename Color::value_type(span[i].a * reached / all);
        }
    }

private:
    const Color& Entry(int k)
    {
        const std::size_t i = std::size_t(k);
        if (!made[i]) {
            colours[i] = ColorFrom<Color>(p.table.data() + std::ptrdiff_t(i) * p.m, p.m, p.alpha);
            made[i] = 1;
        }
        return colours[i];
    }

    const ShadingPaint& p;
    std::vector<Color> colours;
    std::vector<std::uint8_t> made;
};

// The span generator of function-based shadings, per colour type of the
// target: the function at the centre of each of the span's pixels,
// evaluated and converted into the target's kind in one batch per span.
template<class Color>
class FunctionSpanGenerator {
public:
    explicit FunctionSpanGenerator(const ShadingPaint& p) : p(p), targetKind(p.kind) {}

    void prepare() {}

    void generate(Color* span, int x, int y, unsigned len)
    {
        const Color none = MakeColor<Color>({}, 0.0);
        if (p.progress && p.progress->IsAborted()) CORVANE_THROW(Bast::aborted, kShadingFn);
        inputs.clear();
        inside.assign(len, false);
        for (unsigned i = 0; i < len; ++i) {
            double u = x + i + 0.5, v = y + 0.5;
            p.inverse.transform(&u, &v);
            // The Domain is the clip's part; pixels its edges only touch
            // take the nearest point inside.
            if (!std::isfinite(u) || !std::isfinite(v)) {
                span[i] = none;
                continue;
            }
            u = std::clamp(u, p.domain[0], p.domain[1]);
            v = std::clamp(v, p.domain[2], p.domain[3]);
            inside[i] = true;
            inputs.push_back(u);
            inputs.push_back(v);
        }
        const std::size_t count = inputs.size() / 2;
        if (count == 0) return;
        values.assign(count * p.n, 0.0);
        EvaluateFunction(p, inputs.data(), count, values.data(), block);
        if (p.cachedCMYK) return FromCache(span, len, count);
        converted.assign(count * p.m, 0.0);
        if (!p.core->GetColors().ConvertColor(p.space, values.data(), std::uint32_t(values.size()), targetKind,
                                              converted.data(), std::uint32_t(converted.size())))
            CORVANE_THROW(ERR_INCONSISTENCY, kShadingFn,
                          Bast::StrToWStr(ADP::ColorSpace::FamilyName(p.space->family)));
        std::size_t k = 0;
        for (unsigned i = 0; i < len; ++i)
            if (inside[i]) span[i] = ColorFrom<Color>(converted.data() + k++ * p.m, p.m, p.alpha);
    }

private:
    // DeviceCMYK values taken to bytes, as CMYK images are, each byte
    // colour converted once (a smooth shading repeats its colours across
    // many pixels; the float transform per pixel is most of its cost).
    void FromCache(Color* span, unsigned len, std::size_t count)
    {
        keys.resize(count);
        misses.clear();
        for (std::size_t k = 0; k < count; ++k) {
            std::uint32_t key = 0;
            for (unsigned c = 0; c < 4; ++c)
                key = key << 8 | std::uint32_t(std::lround(std::clamp(values[k * 4 + c], 0.0, 1.0) * 255.0));
            keys[k] = key;
            if (!cache.count(key)) misses.push_back(key);
        }
        std::sort(misses.begin(), misses.end());
        misses.erase(std::unique(misses.begin(), misses.end()), misses.end());
        if (!misses.empty()) {
            // A shading of more colours than kept starts again.
            if (cache.size() + misses.size() > kMaxCachedColours) cache.clear();
            missed.resize(misses.size() * 4);
            for (std::size_t j = 0; j < misses.size(); ++j)
                for (unsigned c = 0; c < 4; ++c) missed[j * 4 + c] = double(misses[j] >> (24 - 8 * c) & 0xFF) / 255.0;
            converted.assign(misses.size() * p.m, 0.0);
            if (!p.core->GetColors().ConvertColor(p.space, missed.data(), std::uint32_t(missed.size()), targetKind,
                                                  converted.data(), std::uint32_t(converted.size())))
                CORVANE_THROW(ERR_INCONSISTENCY, kShadingFn,
                              Bast::StrToWStr(ADP::ColorSpace::FamilyName(p.space->family)));
            std::vector<double> colour(p.m);
            for (std::size_t j = 0; j < misses.size(); ++j) {
                std::copy_n(converted.begin() + std::ptrdiff_t(j * p.m), p.m, colour.begin());
                cache[misses[j]] = MakeColor<Color>(colour, p.alpha);
            }
        }
        std::size_t k = 0;
        for (unsigned i = 0; i < len; ++i)
            if (inside[i]) span[i] = cache.find(keys[k++])->second;
    }

    static constexpr std::size_t kMaxCachedColours = std::size_t(1) << 18;

    const ShadingPaint& p;
    const CSKind targetKind;
    std::vector<double> inputs, values, block, converted;
    std::vector<std::uint32_t> keys, misses;
    std::vector<double> missed;
    std::unordered_map<std::uint32_t, Color> cache;
    std::vector<bool> inside;
};


// The area's coverage over its device box, one byte per pixel.
struct AreaMask {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // box, x1 and y1 excluded
    std::vector<std::uint8_t> cover;
    std::uint8_t At(int x, int y) const noexcept
    {
        if (x < x0 || x >= x1 || y < y0 || y >= y1) return 0;
        return cover[std::size_t(y - y0) * std::size_t(x1 - x0) + std::size_t(x - x0)];
    }
};

// A mesh vertex in device space with its colour in the target's model.
struct MeshVertex {
    double x = 0, y = 0;
    double c[4] = {0, 0, 0, 0};
};

// The Gouraud span generator: colours over one triangle from its corners'
// colours, one template for the gray, RGB and CMYK colour types. Where
// AGG's generators step along the edges in fixed point, this one gives each
// pixel centre its barycentric weights in doubles.
template<class Color>
class span_gouraud {
public:
    span_gouraud(const MeshVertex* v, double inverseArea, const AreaMask& mask, double alpha, unsigned m)
        : v(v), inverseArea(inverseArea), mask(mask), alpha(alpha), m(m)
    {
    }
    void prepare() {}
    void generate(Color* span, int x, int y, unsigned len)
    {
        const MeshVertex &a = v[0], &b = v[1], &c = v[2];
        const double py = y + 0.5;
        for (unsigned i = 0; i < len; ++i) {
            const double px = x + i + 0.5;
            // Barycentric weights, held inside the triangle for the pixels
            // its edges only touch.
            double w0 = ((b.y - c.y) * (px - c.x) + (c.x - b.x) * (py - c.y)) * inverseArea;
            double w1 = ((c.y - a.y) * (px - c.x) + (a.x - c.x) * (py - c.y)) * inverseArea;
            w0 = std::clamp(w0, 0.0, 1.0), w1 = std::clamp(w1, 0.0, 1.0);
            double w2 = 1 - w0 - w1;
            if (w2 < 0) {
                const double sum = w0 + w1;
                w0 /= sum, w1 /= sum, w2 = 0;
            }
            double colour[4];
            for (unsigned k = 0; k < m; ++k) colour[k] = w0 * a.c[k] + w1 * b.c[k] + w2 * c.c[k];
            span[i] = ColorFrom<Color>(colour, m, alpha);
        }
    }

private:
    const MeshVertex* v;
    double inverseArea;
    const AreaMask& mask;
    double alpha;
    unsigned m;
};

// The generators of the targets' colour types.
using span_gouraud_gray = span_gouraud<AGG::gray8>;
using span_gouraud_rgba = span_gouraud<AGG::rgba8>;

}  // namespace
}  // namespace Corvane::Varn::DAL::Rendering

namespace Corvane::Varn::AGG {
using span_gouraud_cmyka = DAL::Rendering::span_gouraud<cmyka8>;
}  // namespace Corvane::Varn::AGG

namespace Corvane::Varn::DAL::Rendering {
namespace {

// Grid position (row, column) of a patch's control points in stream order.
constexpr int kPatchRow[16] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 2, 1, 1, 1, 2, 2};
constexpr int kPatchColumn[16] = {0, 1, 2, 3, 3, 3, 3, 2, 1, 0, 0, 0, 1, 2, 2, 1};

// Mesh triangles at most this many device pixels across, pieces of a
// patch side at most.
constexpr int kMaxPatchPieces = 64;
constexpr double kPatchPiecePixels = 3.0;
// A mesh paints each pixel of its area at most this many times on average.
constexpr unsigned kMeshPaintsPerPixel = 64;
// Type 5 rows longer than this are not painted.
constexpr std::uint64_t kMaxRowVertices = std::uint64_t(1) << 20;
// Vertices of type 4 converted in one batch.
constexpr std::size_t kVertexBatch = 256;
// A patch piece is split again while the colours inside it stray from
// those its corners give by more than this (2 in 8 bits), it spans more
// than a pixel, and it has been split fewer times than this; and a mesh
// splits at most so many pieces, however many patches it has.
constexpr double kPieceTolerance = 2.0 / 255;
constexpr int kMaxPieceSplits = 8;
constexpr std::size_t kMaxSplitPieces = std::size_t(1) << 15;

double Bernstein(int i, double t) noexcept
{
    const double u = 1 - t;
    switch (i) {
    case 0: return u * u * u;
    case 1: return 3 * t * u * u;
    case 2: return 3 * t * t * u;
    default: return t * t * t;
    }
}


// Mesh shadings: records read with bounds-checked bits, colours converted
// in batches, triangles painted with Gouraud colours through the area.
class MeshPainter {
public:
    MeshPainter(const ShadingPaint& p, const ADP::Shading& shading, RasterObjects& raster, int model, bool alpha,
                const AreaMask& mask, const agg::trans_affine& ctm)
        : p(p), raster(raster), model(model), targetAlpha(alpha), mask(mask), ctm(ctm),
          data(reinterpret_cast<const unsigned char*>(shading.GetData().data())), size(shading.GetData().size()),
          bc(unsigned(shading.bitsPerCoordinate)), bk(unsigned(shading.bitsPerComponent)),
          bf(shading.shadingType == 5 ? 0u : unsigned(shading.bitsPerFlag)),
          k(p.function || !p.functions.empty() ? 1u : p.n), decode(shading.decode)
    {
        // x, y and a range per colour value.
        if (decode.size() < 4 + 2 * std::size_t(k)) CORVANE_THROW(ERR_PDF_SYNTAX, kShadingFn, L"Decode");
    }

    void Paint(int type, std::uint64_t verticesPerRow)
    {
        switch (type) {
        case 4: return FreeForm();
        case 5: return Lattice(verticesPerRow);
        default: return Patches(type == 6);
        }
    }

private:
    double Decoded(std::uint64_t at, unsigned bits, std::size_t pair) const
    {
        std::uint32_t v = 0;
        GetBits(data, size, at, at + bits, v);
        const double lo = decode[2 * pair], hi = decode[2 * pair + 1];
        return lo + double(v) * (hi - lo) / (std::ldexp(1.0, int(bits)) - 1);
    }

    // A point at bit at: x and y decoded, then into device space.
    void Point(std::uint64_t at, double& x, double& y) const
    {
        x = Decoded(at, bc, 0), y = Decoded(at + bc, bc, 1);
        ctm.transform(&x, &y);
    }

    // The k values of a colour at bit at.
    void Values(std::uint64_t at, double* out) const
    {
        for (unsigned j = 0; j < k; ++j) out[j] = Decoded(at + std::uint64_t(j) * bk, bk, 2 + j);
    }

    // count colours of k values each into the target's m components.
    void Convert(const double* raw, std::size_t count, std::vector<double>& out)
    {
        values.assign(count * p.n, 0.0);
        if (count == 0) return out.clear();
        const Functions& functions = p.core->GetFunctions();
        if (p.function) {
            functions.Execute(p.function, raw, std::uint32_t(count), values.data(), std::uint32_t(values.size()));
        } else if (!p.functions.empty()) {
            block.assign(count, 0.0);
            for (unsigned j = 0; j < p.n; ++j) {
                functions.Execute(p.functions[j], raw, std::uint32_t(count), block.data(), std::uint32_t(count));
                for (std::size_t i = 0; i < count; ++i) values[i * p.n + j] = block[i];
            }
        } else {
            std::copy_n(raw, count * p.n, values.begin());
        }
        for (std::size_t i = 0; i < count; ++i) ContentRunner::Clamp(p.space, values.data() + i * p.n, p.n);
        out.assign(count * p.m, 0.0);
        if (!p.core->GetColors().ConvertColor(p.space, values.data(), std::uint32_t(values.size()), p.kind, out.data(),
                                              std::uint32_t(out.size())))
            CORVANE_THROW(ERR_INCONSISTENCY, kShadingFn, Bast::StrToWStr(ADP::ColorSpace::FamilyName(p.space->family)));
    }

    void Triangle(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c)
    {
        const double area = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
        const double inverse = 1 / area;
        if (!Finite(area) || area == 0 || !Finite(inverse)) return;
        const double xs[3] = {a.x, b.x, c.x}, ys[3] = {a.y, b.y, c.y};
        if (std::max({xs[0], xs[1], xs[2]}) < mask.x0 || std::min({xs[0], xs[1], xs[2]}) > mask.x1 ||
            std::max({ys[0], ys[1], ys[2]}) < mask.y0 || std::min({ys[0], ys[1], ys[2]}) > mask.y1)
            return;
        // The pixels whose centres lie inside, half-open on the right and
        // at the bottom, so that pieces sharing an edge cover each of its
        // pixels exactly once and leave no seam.
        const MeshVertex* sorted[3] = {&a, &b, &c};
        std::sort(sorted, sorted + 3, [](const MeshVertex* l, const MeshVertex* r) {
            return l->y < r->y || (l->y == r->y && l->x < r->x);
        });
        const MeshVertex corners[3] = {a, b, c};
        const int yFirst = std::max(mask.y0, int(std::ceil(std::max(sorted[0]->y - 0.5, -1e9))));
        const int yLast = std::min(mask.y1 - 1, int(std::ceil(std::min(sorted[2]->y - 0.5, 1e9))) - 1);
        if (yFirst > yLast) return;
        // x where the edge from p to q (p below q) crosses the row centre yc.
        auto cross = [](const MeshVertex* p, const MeshVertex* q, double yc) {
            return p->x + (q->x - p->x) * (yc - p->y) / (q->y - p->y);
        };
        raster.WithStack(model, targetAlpha, [&](auto& stack) {
            using Color = typename std::remove_reference_t<decltype(stack)>::color_type;
            span_gouraud<Color> gen(corners, inverse, mask, p.alpha, p.m);
            std::vector<Color> colours;
            std::vector<std::uint8_t> covers;
            for (int y = yFirst; y <= yLast; ++y) {
                const double yc = y + 0.5;
                const double xl0 = cross(sorted[0], sorted[2], yc);
                const double xl1 = yc < sorted[1]->y ? cross(sorted[0], sorted[1], yc) : cross(sorted[1], sorted[2], yc);
                const double lo = std::min(xl0, xl1), hi = std::max(xl0, xl1);
                const int x0 = std::max(mask.x0, int(std::ceil(std::max(lo - 0.5, -1e9))));
                const int x1 = std::min(mask.x1, int(std::ceil(std::min(hi - 0.5, 1e9))));
                if (x0 >= x1) continue;
                const unsigned len = unsigned(x1 - x0);
                colours.resize(len), covers.resize(len);
                // Pieces that overlap without end cannot hold the page
                // for long.
                painted += len;
                if (painted > budget)
                    CORVANE_THROW(ERR_NOT_ENOUGH_RESOURCES, kShadingFn, L"mesh pixels", Bast::ToWStr(painted));
                gen.generate(colours.data(), x0, y, len);
                for (unsigned i = 0; i < len; ++i) covers[i] = mask.At(x0 + int(i), y);
                stack.base.blend_color_hspan(x0, y, len, colours.data(), covers.data(), agg::cover_full);
            }
        });
    }

    std::uint64_t VertexBytes(unsigned flagBits) const { return (flagBits + 2 * bc + std::uint64_t(k) * bk + 7) / 8; }

    void FreeForm()
    {
        const std::uint64_t bytes = VertexBytes(bf), count = size / bytes;
        MeshVertex slot[3];
        int filled = 0;          // vertices of a triangle being started
        bool complete = false;   // the slots hold a painted triangle
        std::vector<double> raw, colours;
        std::vector<std::uint32_t> flags;
        std::vector<MeshVertex> batch;
        for (std::uint64_t first = 0; first < count; first += kVertexBatch) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(kVertexBatch, count - first));
            raw.assign(n * k, 0.0), flags.assign(n, 0), batch.assign(n, MeshVertex());
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint64_t at = (first + i) * bytes * 8;
                GetBits(data, size, at, at + bf, flags[i]);
                Point(at + bf, batch[i].x, batch[i].y);
                Values(at + bf + 2 * bc, raw.data() + i * k);
            }
            Convert(raw.data(), n, colours);
            for (std::size_t i = 0; i < n; ++i) {
                MeshVertex& v = batch[i];
                std::copy_n(colours.begin() + std::ptrdiff_t(i * p.m), p.m, v.c);
                switch (flags[i]) {
                case 0:
                    complete = false;
                    slot[filled++] = v;
                    if (filled == 3) {
                        Triangle(slot[0], slot[1], slot[2]);
                        filled = 0, complete = true;
                    }
                    break;
                case 1:
                case 2:
                    // Without a triangle before it, the vertex is skipped.
                    if (!complete) break;
                    if (flags[i] == 1) slot[0] = slot[1];
                    slot[1] = slot[2];
                    slot[2] = v;
                    Triangle(slot[0], slot[1], slot[2]);
                    break;
                default: CORVANE_THROW(ERR_PDF_SYNTAX, kShadingFn, L"flag", Bast::ToWStr(std::uint64_t(flags[i])));
                }
            }
        }
    }

    void Lattice(std::uint64_t width)
    {
        const std::uint64_t bytes = VertexBytes(0), count = size / bytes;
        if (width < 2 || count < width) return;
        if (width > kMaxRowVertices)
            CORVANE_THROW(ERR_NOT_ENOUGH_RESOURCES, kShadingFn, L"VerticesPerRow", Bast::ToWStr(width));
        const std::size_t w = std::size_t(width);
        std::vector<MeshVertex> above, row(w);
        std::vector<double> raw(w * k), colours;
        for (std::uint64_t first = 0; first + width <= count; first += width) {
            for (std::size_t i = 0; i < w; ++i) {
                const std::uint64_t at = (first + i) * bytes * 8;
                Point(at, row[i].x, row[i].y);
                Values(at + 2 * bc, raw.data() + i * k);
            }
            Convert(raw.data(), w, colours);
            for (std::size_t i = 0; i < w; ++i) std::copy_n(colours.begin() + std::ptrdiff_t(i * p.m), p.m, row[i].c);
            if (!above.empty())
                for (std::size_t c = 0; c + 1 < w; ++c) {
                    Triangle(above[c], above[c + 1], row[c]);
                    Triangle(above[c + 1], row[c], row[c + 1]);
                }
            above.swap(row);
            row.resize(w);
        }
    }

    void Patches(bool coons)
    {
        const std::uint64_t total = std::uint64_t(size) * 8;
        double px[16] = {}, py[16] = {};
        std::vector<double> corner(4 * std::size_t(k), 0.0);  // c0 to c3, k values each
        bool previous = false;
        std::vector<double> raw, colours;
        std::vector<MeshVertex> grid;
        for (std::uint64_t at = 0; at < total;) {
            std::uint32_t flag = 0;
            GetBits(data, size, at, at + bf, flag);
            const unsigned points = (flag == 0 ? 12u : 8u) + (coons ? 0u : 4u);
            const unsigned colourCount = flag == 0 ? 4u : 2u;
            const std::uint64_t bits = bf + 2 * std::uint64_t(bc) * points + std::uint64_t(k) * bk * colourCount;
            const std::uint64_t next = at + (bits + 7) / 8 * 8;
            if (at + bits > total) break;  // a last patch cut short
            if (flag > 3) {
                // The patches before it are painted, as they would be
                // without the fault.
                FillMeshPatch(colours);
                CORVANE_THROW(ERR_PDF_SYNTAX, kShadingFn, L"flag", Bast::ToWStr(std::uint64_t(flag)));
            }
            if (flag != 0 && !previous) {
                at = next;
                continue;
            }
            // The edge shared with the previous patch.
            static constexpr int kShared[4][4] = {{0, 0, 0, 0}, {3, 4, 5, 6}, {6, 7, 8, 9}, {9, 10, 11, 0}};
            if (flag != 0) {
                double sx[4], sy[4];
                for (int i = 0; i < 4; ++i) sx[i] = px[kShared[flag][i]], sy[i] = py[kShared[flag][i]];
                std::copy_n(sx, 4, px), std::copy_n(sy, 4, py);
                const unsigned from0 = flag, from1 = (flag + 1) % 4;
                std::vector<double> c0(corner.begin() + from0 * k, corner.begin() + (from0 + 1) * k);
                std::vector<double> c1(corner.begin() + from1 * k, corner.begin() + (from1 + 1) * k);
                std::copy(c0.begin(), c0.end(), corner.begin());
                std::copy(c1.begin(), c1.end(), corner.begin() + k);
            }
            std::uint64_t bit = at + bf;
            const unsigned firstPoint = flag == 0 ? 0 : 4;
            for (unsigned i = 0; i < points; ++i, bit += 2 * bc) Point(bit, px[firstPoint + i], py[firstPoint + i]);
            const unsigned firstColour = flag == 0 ? 0 : 2;
            for (unsigned i = 0; i < colourCount; ++i, bit += std::uint64_t(k) * bk)
                Values(bit, corner.data() + (firstColour + i) * k);
            if (coons) Interior(px, py);
            previous = true;
            at = next;
            Patch(px, py, corner, raw, colours, grid);
        }
        FillMeshPatch(colours);
    }

    // The inner control points of a Coons patch from its boundary.
    static void Interior(double* px, double* py)
    {
        auto one = [](double* v) {
            const double p00 = v[0], p01 = v[1], p02 = v[2], p03 = v[3], p13 = v[4], p23 = v[5], p33 = v[6],
                         p32 = v[7], p31 = v[8], p30 = v[9], p20 = v[10], p10 = v[11];
            v[12] = (-4 * p00 + 6 * (p01 + p10) - 2 * (p03 + p30) + 3 * (p31 + p13) - p33) / 9;
            v[13] = (-4 * p03 + 6 * (p02 + p13) - 2 * (p00 + p33) + 3 * (p32 + p10) - p30) / 9;
            v[15] = (-4 * p30 + 6 * (p31 + p20) - 2 * (p33 + p00) + 3 * (p01 + p23) - p03) / 9;
            v[14] = (-4 * p33 + 6 * (p32 + p23) - 2 * (p30 + p03) + 3 * (p02 + p20) - p00) / 9;
        };
        one(px), one(py);
    }

    // The record of one patch, held back until its colours are converted:
    // grid pieces a side, where its vertices start in the pending grid, its
    // points and corner values.
    struct MeshPatch {
        int pieces = 0;
        std::size_t first = 0;
        std::array<double, 32> points{};  // device x of the 4 x 4 points row by row, then y
        std::vector<double> corner;       // the k values of its four corner colours
    };

    // One patch as a grid of Gouraud triangles: pieces of about
    // kPatchPiecePixels, at most kMaxPatchPieces a side, one piece for a
    // patch under a pixel. Pieces whose inner colours their corners do not
    // predict are split further when painted (FillMeshPatch).
    void Patch(const double* px, const double* py, const std::vector<double>& corner, std::vector<double>& raw,
               std::vector<double>& colours, std::vector<MeshVertex>& grid)
    {
        MeshPatch patch;
        for (int i = 0; i < 16; ++i) {
            if (!Finite(px[i]) || !Finite(py[i])) return;
            const int at = kPatchRow[i] * 4 + kPatchColumn[i];
            patch.points[std::size_t(at)] = px[i], patch.points[std::size_t(16 + at)] = py[i];
        }
        const double* points = patch.points.data();
        const auto [x0, x1] = std::minmax_element(points, points + 16);
        const auto [y0, y1] = std::minmax_element(points + 16, points + 32);
        if (*x1 < mask.x0 || *x0 > mask.x1 || *y1 < mask.y0 || *y0 > mask.y1) return;
        MeshIndexTable boundary(points);
        const double extent = std::max(*x1 - *x0, *y1 - *y0);
        int pieces = int(std::clamp(std::ceil(extent / kPatchPiecePixels), 1.0, double(kMaxPatchPieces)));
        if (extent < 1 || GetPatchArea(boundary) < 0.25) pieces = std::min(pieces, 1 + int(extent));
        const int side = pieces + 1;
        patch.corner = corner;
        patch.pieces = pieces;
        patch.first = pendingGrid.size();
        raw.assign(std::size_t(side) * side * k, 0.0);
        grid.assign(std::size_t(side) * side, MeshVertex());
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) {
                const std::size_t at = std::size_t(r) * side + c;
                PatchPoint(patch, double(r) / pieces, double(c) / pieces, grid[at], raw.data() + at * k);
            }
        // The grid's colours are converted together with those of the
        // patches after it (one conversion for many small patches); the
        // patches are painted in their order.
        pendingPatches.push_back(std::move(patch));
        pendingGrid.insert(pendingGrid.end(), grid.begin(), grid.end());
        pendingRaw.insert(pendingRaw.end(), raw.begin(), raw.end());
        if (pendingGrid.size() >= kPatchBatchVertices) FillMeshPatch(colours);
    }

    // The point of a patch at parameters (u, v), u along its rows: its
    // device position and its k colour values before conversion (c0 at
    // (0, 0), c1 at (0, 3), c2 at (3, 3), c3 at (3, 0)).
    void PatchPoint(const MeshPatch& patch, double u, double v, MeshVertex& vertex, double* raw) const
    {
        vertex = MeshVertex();
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                const double w = Bernstein(i, u) * Bernstein(j, v);
                vertex.x += w * patch.points[std::size_t(i * 4 + j)];
                vertex.y += w * patch.points[std::size_t(16 + i * 4 + j)];
            }
        const double w[4] = {(1 - u) * (1 - v), (1 - u) * v, u * v, u * (1 - v)};
        const std::vector<double>& corner = patch.corner;
        for (unsigned j = 0; j < k; ++j)
            raw[j] = w[0] * corner[j] + w[1] * corner[k + j] + w[2] * corner[2 * k + j] + w[3] * corner[3 * k + j];
    }

    // One piece of a patch: parameters u0..u1 along its rows, v0..v1 along
    // its columns, and its corners a (u0, v0), b (u0, v1), d (u1, v0) and
    // e (u1, v1).
    struct Piece {
        std::size_t patch;
        double u0, v0, u1, v1;
        MeshVertex a, b, d, e;
    };

    // Fills the patches held back (each a MeshPatch): converts their grid
    // colours and paints them. A piece whose corners differ by more than kPieceTolerance, and whose
    // colours at its edge midpoints and centre differ from what its
    // corners give by more than that (a function's stop inside it, a bend
    // of the colour), is split into four, as long as it spans more than a
    // pixel; then the pieces are painted in the order of their
    // parameters, patch by patch.
    void FillMeshPatch(std::vector<double>& colours)
    {
        if (pendingPatches.empty()) return;
        Convert(pendingRaw.data(), pendingGrid.size(), colours);
        for (std::size_t i = 0; i < pendingGrid.size(); ++i)
            std::copy_n(colours.begin() + std::ptrdiff_t(i * p.m), p.m, pendingGrid[i].c);
        std::vector<Piece> open, done;
        for (std::size_t n = 0; n < pendingPatches.size(); ++n) {
            const MeshPatch& patch = pendingPatches[n];
            const int pieces = patch.pieces, side = pieces + 1;
            const MeshVertex* grid = pendingGrid.data() + patch.first;
            for (int r = 0; r < pieces; ++r)
                for (int c = 0; c < pieces; ++c)
                    open.push_back({n, double(r) / pieces, double(c) / pieces, double(r + 1) / pieces,
                                    double(c + 1) / pieces, grid[std::size_t(r) * side + c],
                                    grid[std::size_t(r) * side + c + 1], grid[std::size_t(r + 1) * side + c],
                                    grid[std::size_t(r + 1) * side + c + 1]});
        }
        std::vector<Piece> split, next;
        std::vector<MeshVertex> mids;
        std::vector<double> raw, converted;
        for (int level = 0; !open.empty(); ++level) {
            split.clear();
            for (const Piece& piece : open) {
                const double xs[4] = {piece.a.x, piece.b.x, piece.d.x, piece.e.x};
                const double ys[4] = {piece.a.y, piece.b.y, piece.d.y, piece.e.y};
                const auto [xl, xh] = std::minmax_element(xs, xs + 4);
                const auto [yl, yh] = std::minmax_element(ys, ys + 4);
                const bool large = std::max(*xh - *xl, *yh - *yl) > 1.0;
                // Corners that agree make the piece one colour, as
                // far as it is looked at.
                double spread = 0;
                for (unsigned j = 0; j < p.m; ++j) {
                    const double c[4] = {piece.a.c[j], piece.b.c[j], piece.d.c[j], piece.e.c[j]};
                    const auto [cl, ch] = std::minmax_element(c, c + 4);
                    spread = std::max(spread, *ch - *cl);
                }
                if (level < kMaxPieceSplits && large && spread > kPieceTolerance && splitPieces < kMaxSplitPieces) {
                    split.push_back(piece);
                    ++splitPieces;
                } else {
                    done.push_back(piece);
                }
            }
            open.clear();
            if (split.empty()) break;
            // Per piece: the midpoints of its edges a-b, a-d, b-e, d-e and
            // its centre, converted at once.
            mids.assign(split.size() * 5, MeshVertex());
            raw.assign(mids.size() * k, 0.0);
            for (std::size_t i = 0; i < split.size(); ++i) {
                const Piece& s = split[i];
                const MeshPatch& patch = pendingPatches[s.patch];
                const double um = (s.u0 + s.u1) / 2, vm = (s.v0 + s.v1) / 2;
                const double at[5][2] = {{s.u0, vm}, {um, s.v0}, {um, s.v1}, {s.u1, vm}, {um, vm}};
                // Positions stay on the piece's own edges (so that a piece
                // left whole beside it meets it without a gap); the colours
                // are those of the parameters there.
                const double xs[5] = {(s.a.x + s.b.x) / 2, (s.a.x + s.d.x) / 2, (s.b.x + s.e.x) / 2,
                                      (s.d.x + s.e.x) / 2, (s.a.x + s.b.x + s.d.x + s.e.x) / 4};
                const double ys[5] = {(s.a.y + s.b.y) / 2, (s.a.y + s.d.y) / 2, (s.b.y + s.e.y) / 2,
                                      (s.d.y + s.e.y) / 2, (s.a.y + s.b.y + s.d.y + s.e.y) / 4};
                for (std::size_t j = 0; j < 5; ++j) {
                    MeshVertex& v = mids[i * 5 + j];
                    PatchPoint(patch, at[j][0], at[j][1], v, raw.data() + (i * 5 + j) * k);
                    v.x = xs[j], v.y = ys[j];
                }
            }
            Convert(raw.data(), mids.size(), converted);
            for (std::size_t i = 0; i < mids.size(); ++i)
                std::copy_n(converted.begin() + std::ptrdiff_t(i * p.m), p.m, mids[i].c);
            next.clear();
            for (std::size_t i = 0; i < split.size(); ++i) {
                const Piece& s = split[i];
                const MeshVertex* m = mids.data() + i * 5;
                double off = 0;
                for (unsigned j = 0; j < p.m; ++j) {
                    const double predicted[5] = {(s.a.c[j] + s.b.c[j]) / 2, (s.a.c[j] + s.d.c[j]) / 2,
                                                 (s.b.c[j] + s.e.c[j]) / 2, (s.d.c[j] + s.e.c[j]) / 2,
                                                 (s.a.c[j] + s.b.c[j] + s.d.c[j] + s.e.c[j]) / 4};
                    for (int q = 0; q < 5; ++q) off = std::max(off, std::fabs(m[q].c[j] - predicted[q]));
                }
                if (!(off > kPieceTolerance)) {
                    done.push_back(s);
                    continue;
                }
                const double um = (s.u0 + s.u1) / 2, vm = (s.v0 + s.v1) / 2;
                next.push_back({s.patch, s.u0, s.v0, um, vm, s.a, m[0], m[1], m[4]});
                next.push_back({s.patch, s.u0, vm, um, s.v1, m[0], s.b, m[4], m[2]});
                next.push_back({s.patch, um, s.v0, s.u1, vm, m[1], m[4], s.d, m[3]});
                next.push_back({s.patch, um, vm, s.u1, s.v1, m[4], m[2], m[3], s.e});
            }
            open.swap(next);
        }
        std::sort(done.begin(), done.end(), [](const Piece& l, const Piece& r) {
            if (l.patch != r.patch) return l.patch < r.patch;
            if (l.u0 != r.u0) return l.u0 < r.u0;
            return l.v0 < r.v0;
        });
        for (const Piece& piece : done) {
            Triangle(piece.a, piece.b, piece.d);
            Triangle(piece.b, piece.e, piece.d);
        }
        pendingPatches.clear();
        pendingGrid.clear();
        pendingRaw.clear();
    }

    const ShadingPaint& p;
    RasterObjects& raster;
    int model;
    bool targetAlpha;
    const AreaMask& mask;
    agg::trans_affine ctm;
    const unsigned char* data;
    std::size_t size;
    unsigned bc, bk, bf, k;
    const std::vector<double>& decode;
    std::vector<double> values, block;
    // Patches whose grid colours wait for one conversion.
    std::vector<MeshPatch> pendingPatches;
    std::vector<MeshVertex> pendingGrid;
    std::vector<double> pendingRaw;
    static constexpr std::size_t kPatchBatchVertices = 4096;
    std::uint64_t painted = 0;
    // Pieces split so far, over all the mesh's patches.
    std::size_t splitPieces = 0;
    // Pixels a mesh may paint: every pixel of the area many times over.
    std::uint64_t budget = std::max<std::uint64_t>(std::uint64_t(1) << 20, std::uint64_t(kMeshPaintsPerPixel) *
                                                   std::uint64_t(mask.x1 - mask.x0) * std::uint64_t(mask.y1 - mask.y0));
};

}  // namespace

ShadingPatchOrder::ShadingPatchOrder() noexcept
    : table{0, 0, 0, 0,                                           // the cursor
            0, 0, agg::path_cmd_move_to,                          // (0, 0)
            0, 1, agg::path_cmd_curve4, 0, 2, agg::path_cmd_curve4, 0, 3, agg::path_cmd_curve4,
            1, 3, agg::path_cmd_curve4, 2, 3, agg::path_cmd_curve4, 3, 3, agg::path_cmd_curve4,
            3, 2, agg::path_cmd_curve4, 3, 1, agg::path_cmd_curve4, 3, 0, agg::path_cmd_curve4,
            2, 0, agg::path_cmd_curve4, 1, 0, agg::path_cmd_curve4, 0, 0, agg::path_cmd_curve4,
            0, 0, agg::path_cmd_stop}
{
}

unsigned MeshIndexTable::vertex(double* x, double* y) noexcept
{
    const unsigned last = unsigned(ShadingPatchOrder::kSteps) - 1;
    const std::uint8_t* s = order.table + ShadingPatchOrder::kFirstStep + 3 * std::min(step, last);
    if (step < last) ++step;
    *x = order.grid[s[0] * 4 + s[1]];
    *y = order.grid[16 + s[0] * 4 + s[1]];
    return s[2];
}

}  // namespace Corvane::Varn::DAL::Rendering

namespace Corvane::Varn {

double GetPatchArea(DAL::Rendering::MeshIndexTable& table) noexcept
{
    // The corners the order names, the first one again at the end.
    const DAL::Rendering::ShadingPatchOrder& order = table.Order();
    double x[5], y[5];
    for (int i = 0; i < 5; ++i) {
        const std::uint8_t* at = order.table + DAL::Rendering::ShadingPatchOrder::kCorners[i];
        x[i] = order.grid[at[0] * 4 + at[1]];
        y[i] = order.grid[16 + at[0] * 4 + at[1]];
    }
    table.rewind();
    double sum = 0;
    for (int i = 0; i < 4; ++i) sum += x[i] * y[i + 1] - x[i + 1] * y[i];
    return std::fabs(sum) / 2;
}

}  // namespace Corvane::Varn

namespace Corvane::Varn::DAL::Rendering {

AxialAxis::AxialAxis(double x0, double y0, double x1, double y1) noexcept : x0(x0), y0(y0)
{
    const double dx = x1 - x0, dy = y1 - y0, d2 = dx * dx + dy * dy;
    if (!Finite(x0) || !Finite(y0) || !Finite(d2) || !(d2 > 0)) return;
    ux = dx / d2, uy = dy / d2;
    valid = Finite(ux) && Finite(uy);
}

RadialCircles::RadialCircles(double x0, double y0, double r0, double x1, double y1, double r1) noexcept
    : x0(x0), y0(y0), r0(r0), dx(x1 - x0), dy(y1 - y0), dr(r1 - r0), a(dx * dx + dy * dy - dr * dr)
{
    valid = Finite(x0) && Finite(y0) && Finite(r0) && Finite(dx) && Finite(dy) && Finite(dr) && Finite(a) &&
            r0 >= 0 && r1 >= 0 && (r0 > 0 || r1 > 0) && (dx != 0 || dy != 0 || dr != 0);
}

bool RadialCircles::Parameter(double x, double y, double& s) const noexcept
{
    if (!valid) return false;
    // |p - c(s)| = r(s) gives a s^2 - 2 b s + c = 0.
    const double px = x - x0, py = y - y0;
    const double b = px * dx + py * dy + r0 * dr;
    const double c = px * px + py * py - r0 * r0;
    const double scale = dx * dx + dy * dy + dr * dr;
    if (std::fabs(a) <= 1e-12 * scale) {
        // The circles touch at one side: one root.
        if (b == 0) return false;
        s = c / (2 * b);
        return Accept(s);
    }
    const double disc = b * b - a * c;
    if (!(disc >= 0)) return false;
    const double root = std::sqrt(disc);
    const double s1 = (b + root) / a, s2 = (b - root) / a;
    const double hi = std::max(s1, s2), lo = std::min(s1, s2);
    if (Accept(hi)) return s = hi, true;
    if (largerRoot) return false;
    if (Accept(lo)) return s = lo, true;
    return false;
}

namespace {

// The axis or circles of an axial or radial shading; false when the
// geometry paints nothing.
bool PrepareGradient(const ADP::Shading& shading, ShadingPaint& p, std::optional<AxialAxis>& axial,
                     std::optional<RadialCircles>& radial)
{
    const std::vector<double>& k = shading.coords;
    p.extend[0] = shading.extend[0], p.extend[1] = shading.extend[1];
    if (shading.shadingType == 2) {
        axial.emplace(k[0], k[1], k[2], k[3]);
        if (!axial->Valid()) return false;
        p.axial = &*axial;
    } else {
        radial.emplace(k[0], k[1], k[2], k[3], k[4], k[5]);
        if (!radial->Valid()) return false;
        radial->SetFlag(p.extend[0], p.extend[1]);
        p.radial = &*radial;
    }
    return true;
}

}  // namespace

void Renderer::FillColorArray(const Core& core, const ColorSpacePtr& space, std::vector<double>& table,
                              const FunctionPtr& function, const std::vector<FunctionPtr>& functions, double t0,
                              double t1) const
{
    const unsigned n = Colors::GetCompNum(space), m = Colors::GetCompNum(CSKind(colorKind));
    std::vector<double> t(kShadingTableSize);
    for (int i = 0; i < kShadingTableSize; ++i)
        t[std::size_t(i)] = t0 + (t1 - t0) * i / (kShadingTableSize - 1);
    std::vector<double> values(std::size_t(kShadingTableSize) * n);
    const Functions& evaluator = core.GetFunctions();
    if (function) {
        evaluator.Execute(function, t.data(), kShadingTableSize, values.data(), std::uint32_t(values.size()));
    } else {
        std::vector<double> block(kShadingTableSize);
        for (unsigned j = 0; j < n; ++j) {
            evaluator.Execute(functions[j], t.data(), kShadingTableSize, block.data(), kShadingTableSize);
            for (int i = 0; i < kShadingTableSize; ++i) values[std::size_t(i) * n + j] = block[std::size_t(i)];
        }
    }
    for (int i = 0; i < kShadingTableSize; ++i) ContentRunner::Clamp(space, values.data() + std::size_t(i) * n, n);
    table.assign(std::size_t(kShadingTableSize) * m, 0.0);
    if (!core.GetColors().ConvertColor(space, values.data(), std::uint32_t(values.size()), CSKind(colorKind),
                                       table.data(), std::uint32_t(table.size())))
        CORVANE_THROW(ERR_INCONSISTENCY, kShadingFn, Bast::StrToWStr(ADP::ColorSpace::FamilyName(space->family)));
}

void ContentRunner::ClipGradientEnds(const ADP::Shading& shading, const agg::trans_affine& inverse, bool* extend)
{
    const std::vector<double>& k = shading.coords;
    // How far the render area reaches from the first point, in shading space.
    double reach = 0;
    for (int i = 0; i < 4; ++i) {
        double x = r.deviceClip[i & 1 ? 2 : 0], y = r.deviceClip[i & 2 ? 3 : 1];
        inverse.transform(&x, &y);
        reach = std::max(reach, std::hypot(x - k[0], y - k[1]));
    }
    agg::path_storage keep;
    if (shading.shadingType == 2) {
        const double ax = k[2] - k[0], ay = k[3] - k[1], length = std::hypot(ax, ay);
        if (extend[0] && extend[1]) return;
        const double R = reach + length + 1;
        const double ux = ax / length, uy = ay / length, nx = -uy * R, ny = ux * R;
        if (!Finite(R) || !Finite(nx) || !Finite(ny)) return;
        const double sx = extend[0] ? k[0] - ux * R : k[0], sy = extend[0] ? k[1] - uy * R : k[1];
        const double ex = extend[1] ? k[2] + ux * R : k[2], ey = extend[1] ? k[3] + uy * R : k[3];
        keep.move_to(sx + nx, sy + ny);
        keep.line_to(ex + nx, ey + ny);
        keep.line_to(ex - nx, ey - ny);
        keep.line_to(sx - nx, sy - ny);
        keep.close_polygon();
        extend[0] = extend[1] = true;
    } else {
        // Nested circles: the larger one bounds the shading when its side
        // does not extend.
        const double d = std::hypot(k[3] - k[0], k[4] - k[1]);
        const bool endLarger = k[5] >= k[2];
        const int larger = endLarger ? 1 : 0;
        if (extend[larger] || std::fabs(k[5] - k[2]) < d) return;
        const double cx = k[3 * larger], cy = k[3 * larger + 1], radius = k[3 * larger + 2];
        const int steps = int(std::clamp(radius * std::max(1.0, gs().ctm.scale()), 16.0, 4096.0));
        // A circle around the whole clip leaves it as it is: the corners of
        // the clip's box inside the polygon that stands for the circle.
        const double inner = radius * std::cos(agg::pi / steps);
        auto inside = [&](double x, double y) {
            inverse.transform(&x, &y);
            return std::hypot(x - cx, y - cy) <= inner;
        };
        bool holds = std::isfinite(inner);
        for (int i = 0; i < 4 && holds; ++i) holds = inside(gs().clipRect[i & 1 ? 2 : 0], gs().clipRect[i & 2 ? 3 : 1]);
        // Else every vertex of a clip outline that is not too long.
        const agg::path_storage& outline = gs().clipPath.Path();
        if (!holds && gs().clipActive && !gs().clipIsRect && outline.total_vertices() <= 4096) {
            holds = outline.total_vertices() > 0;
            for (unsigned i = 0; i < outline.total_vertices() && holds; ++i) {
                double x, y;
                if (agg::is_vertex(outline.vertex(i, &x, &y))) holds = inside(x, y);
            }
        }
        if (holds) {
            extend[larger] = true;
            gs().clipActive = true;
            return;
        }
        agg::ellipse circle(cx, cy, radius, radius, unsigned(steps));
        circle.rewind(0);
        double x = 0, y = 0;
        for (unsigned cmd; !agg::is_stop(cmd = circle.vertex(&x, &y));) {
            if (agg::is_move_to(cmd)) keep.move_to(x, y);
            else if (agg::is_vertex(cmd)) keep.line_to(x, y);
            else if (agg::is_end_poly(cmd)) keep.close_polygon();
        }
        extend[larger] = true;
    }
    r.IntersectClip(keep, false);
}

void ContentRunner::PaintShadingOperator(const std::string& name)
{
    if (r.uncoloredGlyph || !r.raster) return;
    const Renderer::ResourcesHandle& res = Resources();
    if (!res) CORVANE_THROW(ERR_PDF_STRUCTURE, kShFn, Bast::StrToWStr(name));
    // A name the resources do not hold (with or without a shading map) is a
    // fault of the content itself.
    const auto map = res->shading;
    if (!map) CORVANE_THROW(ERR_PDF_SYNTAX, kShFn, Bast::StrToWStr(name));
    const auto it = map->entries.find(name);
    if (it == map->entries.end() || !it->second) CORVANE_THROW(ERR_PDF_SYNTAX, kShFn, Bast::StrToWStr(name));
    const SwapablePtr<ADP::Shading> handle = it->second;
    ADP::Memory::AutoLockPtr pin(handle);
    Blended([&] { DrawShading(*handle, true, gs().fillAlpha); });
}

void ContentRunner::PaintShadingPattern(const SwapablePtr<ADP::Dictionary_Pattern_Type2>& handle, bool stroke)
{
    ADP::Memory::AutoLockPtr pin(handle);
    const ADP::Dictionary_Pattern_Type2& pattern = *handle;
    if (!pattern.shading) return;
    std::array<double, 6> m{1, 0, 0, 1, 0, 0};
    if (!pattern.GetMatrix(m)) CORVANE_THROW(ERR_PDF_SYNTAX, kShadingFn, L"Matrix");
    // Pattern space is the default space of the content the pattern is
    // used in, whatever the CTM at the time.
    agg::trans_affine ctm(m[0], m[1], m[2], m[3], m[4], m[5]);
    ctm.multiply(c.baseMatrix);
    gs().ctm = ctm;
    // The pattern's own graphics state holds while it paints (the caller
    // restores the state after): its alphas, blend mode and soft mask, the
    // mask in pattern space.
    const int blend = c.x.blendMode;
    if (pattern.extGState) {
        ADP::Memory::AutoLockPtr statePin(pattern.extGState);
        ApplyExtGState(pattern.extGState);
        gs().ctm = ctm;
    }
    ADP::Memory::AutoLockPtr shadingPin(pattern.shading);
    const auto paint = [&] { DrawShading(*pattern.shading, false, stroke ? gs().strokeAlpha : gs().fillAlpha); };
    if (c.x.blendMode == blend) return paint();
    Blended(paint);
}

void ContentRunner::DrawShading(const ADP::Shading& shading, bool useDefaultColorSpaces, double alpha)
{
    const int type = shading.shadingType;
    if (type < 1 || type > 7) return;
    if (!shading.colorSpace) CORVANE_THROW(ERR_PDF_SYNTAX, kShadingFn, L"ColorSpace");
    ColorSpacePtr space = useDefaultColorSpaces ? DefaultSpace(shading.colorSpace) : ColorSpacePtr(shading.colorSpace);
    if (space->family == ADP::ColorSpaceParams::Pattern) CORVANE_THROW(ERR_PDF_SYNTAX, kShadingFn, L"ColorSpace");

    ShadingPaint p;
    p.type = type;
    p.core = c.core.get();
    p.kind = CSKind(r.colorKind);
    p.space = space;
    p.n = Colors::GetCompNum(space);
    p.m = Colors::GetCompNum(CSKind(r.colorKind));
    p.alpha = alpha;
    p.progress = c.progress;
    if (p.n == 0 || p.m == 0) CORVANE_THROW(ERR_PDF_SYNTAX, kShadingFn, L"ColorSpace");
    p.cachedCMYK = type == 1 && space->family == ADP::ColorSpaceParams::DeviceCMYK && p.n == 4 && p.m != 4;
    // The functions: one of n outputs, or n of one output each; meshes
    // may do without.
    if (const auto single = shading.function.Get<ADP::Function>()) {
        p.function = single;
    } else if (const auto array = shading.function.Get<ADP::Shading::FunctionArray>()) {
        ADP::Memory::AutoLockPtr arrayPin(array);
        for (const auto& f : array->items) p.functions.push_back(f);
        if (p.functions.size() != p.n ||
            std::any_of(p.functions.begin(), p.functions.end(), [](const FunctionPtr& f) { return !f; }))
            CORVANE_THROW(ERR_PDF_SYNTAX, kShadingFn, L"Function");
    } else if (type < 4) {
        CORVANE_THROW(ERR_PDF_SYNTAX, kShadingFn, L"Function");
    }

    // Shading space to device; a singular one paints nothing.
    agg::trans_affine toDevice = gs().ctm;
    if (type == 1) {
        std::array<double, 6> m{1, 0, 0, 1, 0, 0};
        if (!shading.GetMatrix(m)) CORVANE_THROW(ERR_PDF_SYNTAX, kShadingFn, L"Matrix");
        toDevice.premultiply(agg::trans_affine(m[0], m[1], m[2], m[3], m[4], m[5]));
    }
    if (!Inverse(toDevice, p.inverse)) return;

    std::optional<AxialAxis> axial;
    std::optional<RadialCircles> radial;
    if (type < 4) {
        const std::vector<double> domain = shading.GetDomain();
        for (double v : domain)
            if (!Finite(v)) CORVANE_THROW(ERR_PDF_SYNTAX, kShadingFn, L"Domain");
        if (type == 1) {
            p.domain[0] = std::min(domain[0], domain[1]), p.domain[1] = std::max(domain[0], domain[1]);
            p.domain[2] = std::min(domain[2], domain[3]), p.domain[3] = std::max(domain[2], domain[3]);
        } else {
            // A table made for the same functions, space, target and Domain
            // is the same table.
            std::vector<FunctionPtr> functions = p.functions;
            if (p.function) functions.assign(1, p.function);
            auto& tables = c.gradientTables;
            const auto known = std::find_if(tables.begin(), tables.end(), [&](const auto& e) {
                return e.kind == int(p.kind) && e.t0 == domain[0] && e.t1 == domain[1] && e.space == p.space &&
                       e.functions == functions;
            });
            if (known != tables.end()) p.table = known->table;
            if (!PrepareGradient(shading, p, axial, radial)) return;
            if (p.table.empty())
                r.FillColorArray(*p.core, p.space, p.table, p.function, p.functions, domain[0], domain[1]);
            if (known == tables.end() && !p.table.empty()) {
                if (tables.size() >= Renderer::ContentState::kMaxGradientTables) tables.erase(tables.begin());
                tables.push_back({std::move(functions), p.space, int(p.kind), domain[0], domain[1], p.table});
            }
        }
    }

    // The area: the clip, cut to BBox (in shading space, under the CTM).
    r.ProcessOperator_q();
    struct Back {
        ContentRunner& run;
        ~Back() { run.r.ProcessOperator_Q(); }
    } back{*this};
    std::array<double, 4> box{};
    if (shading.GetBBox(box)) ClipToBox(box[0], box[1], box[2], box[3]);
    // Ends that paint nothing are edges of the clip, so that they are
    // anti-aliased like any other; the spans then extend up to them.
    if (type == 1) {
        const agg::trans_affine ctm = gs().ctm;
        gs().ctm = toDevice;
        ClipToBox(p.domain[0], p.domain[2], p.domain[1], p.domain[3]);
        gs().ctm = ctm;
    } else if (type <= 3) {
        ClipGradientEnds(shading, p.inverse, p.extend);
        if (p.radial) {
            p.radial->SetFlag(p.extend[0], p.extend[1]);
            const std::vector<double>& k = shading.coords;
            p.radialCovers = p.extend[0] && p.extend[1] && std::fabs(k[5] - k[2]) >= std::hypot(k[3] - k[0], k[4] - k[1]);
        }
    }
    Rasterizer area;
    area.clip_box(r.deviceClip[0], r.deviceClip[1], r.deviceClip[2], r.deviceClip[3]);
    agg::path_storage outline;
    if (gs().clipActive) {
        outline = gs().clipPath;
    } else {
        outline.move_to(r.deviceClip[0], r.deviceClip[1]);
        outline.line_to(r.deviceClip[2], r.deviceClip[1]);
        outline.line_to(r.deviceClip[2], r.deviceClip[3]);
        outline.line_to(r.deviceClip[0], r.deviceClip[3]);
        outline.close_polygon();
    }
    if (!area.add_path(outline)) return;
    r.CountPainted(area);
    if (type >= 4) {
        // The area's coverage, read by every triangle.
        if (!area.rewind_scanlines()) return;
        AreaMask mask;
        mask.x0 = area.min_x(), mask.y0 = area.min_y(), mask.x1 = area.max_x() + 1, mask.y1 = area.max_y() + 1;
        mask.cover.assign(std::size_t(mask.x1 - mask.x0) * std::size_t(mask.y1 - mask.y0), 0);
        AGG::scanline_u8 sl;
        sl.reset(area.min_x(), area.max_x());
        while (area.sweep_scanline(sl)) {
            const int y = sl.y();
            if (y < mask.y0 || y >= mask.y1) continue;
            auto span = sl.begin();
            for (unsigned n = sl.num_spans(); n > 0; --n, ++span) {
                const int len = span->len < 0 ? -span->len : span->len;
                for (int i = 0; i < len; ++i) {
                    const int x = span->x + i;
                    if (x < mask.x0 || x >= mask.x1) continue;
                    mask.cover[std::size_t(y - mask.y0) * std::size_t(mask.x1 - mask.x0) + std::size_t(x - mask.x0)] =
                        span->len < 0 ? span->covers[0] : span->covers[i];
                }
            }
        }
        MeshPainter painter(p, shading, *r.raster, r.colorModel, r.alpha, mask, gs().ctm);
        painter.Paint(type, std::uint64_t(std::max(shading.verticesPerRow, 0)));
        return;
    }
    if (type == 1 && !area.rewind_scanlines()) return;
    r.raster->WithStack(r.colorModel, r.alpha, [&](auto& stack) {
        using Color = typename std::remove_reference_t<decltype(stack)>::color_type;
        agg::span_allocator<Color> alloc;
        AGG::scanline_u8 sl;
        r.CountPainted(area);
        if (type == 1) {
            FunctionSpanGenerator<Color> gen(p);
            agg::render_scanlines_aa(area, sl, stack.base, alloc, gen);
        } else {
            GradientSpanGenerator<Color> gen(p);
            agg::render_scanlines_aa(area, sl, stack.base, alloc, gen);
        }
    });
}

}  // namespace Corvane::Varn::DAL::Rendering

namespace Corvane::Varn {

bool GetBits(const unsigned char* data, std::size_t size, std::uint64_t start, std::uint64_t end,
             std::uint32_t& out) noexcept
{
    out = 0;
    if (end < start || !data) return false;
    if (end > std::uint64_t(size) * 8) return false;
    std::uint64_t value = 0;
    for (std::uint64_t bit = start; bit < end;) {
        const std::uint64_t byte = bit / 8;
        const unsigned offset = unsigned(bit % 8);
        const unsigned take = unsigned(std::min<std::uint64_t>(8 - offset, end - bit));
        const unsigned bits = (unsigned(data[byte]) >> (8 - offset - take)) & ((1u << take) - 1);
        value = (value << take) | bits;
        bit += take;
    }
    out = std::uint32_t(value);
    return true;
}

}  // namespace Corvane::Varn
