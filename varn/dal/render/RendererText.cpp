// The renderer's text operators: the font from Tf and gs, showing strings
// as glyph bitmaps, as outlines painted and clipped by the rendering mode,
// or, for Type 3 fonts, by running each glyph's procedure.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Font.h"
#include "varn/dal/helpers/FreeType.h"
#include "varn/dal/render/ContentRunner.h"
#include "varn/dal/render/GroupCompositing.h"

namespace Corvane::Varn::DAL::Rendering {

namespace {

constexpr const char* kTextFn = "Corvane::Varn::DAL::Rendering::Renderer::ProcessOperator_TJ";

// Glyph outlines are loaded at this many units per em and scaled to the
// text size by the glyph matrix.
constexpr double kGlyphUnits = 256.0;
// Glyphs smaller than this many device pixels per em are drawn as bitmaps.
constexpr double kMaxBitmapSize = 38.0;
// Page sizes rounded to whole pixels scale the axes a little apart; a
// glyph stays upright and square enough for a bitmap within this ratio.
constexpr double kBitmapAspectTolerance = 1.0 / 512.0;
// A glyph whose outline box is wider or taller than this many pixels is
// not rendered as a bitmap.
constexpr long kMaxBitmapSide = 1024;

double LargestLinear(const agg::trans_affine& m)
{
    return std::max({std::fabs(m.sx), std::fabs(m.shy), std::fabs(m.shx), std::fabs(m.sy)});
}

bool Finite(const agg::trans_affine& m)
{
    double v[6];
    m.store_to(v);
    return std::all_of(v, v + 6, [](double x) { return std::isfinite(x); });
}

bool IsError(const Bast::Errors& e, ErrorCode code)
{
    return !e.empty() && e.back().code == GetErrorCodeName(code);
}

}  // namespace

std::size_t Renderer::GlyphBitmapCount() const noexcept { return content ? content->glyphBitmaps.size() : 0; }
std::uint64_t Renderer::GlyphBitmapRenders() const noexcept { return content ? content->glyphRenders : 0; }

// ---- the text operators' handlers (the loop applies their guards)

void Renderer::ProcessOperator_Tf(const ADP::Content::Operator& op)
{
    ContentRunner{*this, *content}.SetFont(As<ADP::Content::Operator_Tf>(op));
}

void Renderer::ProcessOperator_Td(const ADP::Content::Operator& op)
{
    const auto& v = As<ADP::Content::Operator_Td>(op).Values();
    ContentRunner{*this, *content}.MoveLine(v[0], v[1]);
}

void Renderer::ProcessOperator_Tm(const ADP::Content::Operator& op)
{
    const auto& v = As<ADP::Content::Operator_Tm>(op).Values();
    content->lineMatrix = agg::trans_affine(v[0], v[1], v[2], v[3], v[4], v[5]);
    content->textMatrix = content->lineMatrix;
}

void Renderer::ProcessOperator_T_star() { ContentRunner{*this, *content}.MoveLine(0, -content->x.leading); }

void Renderer::ProcessOperator_TJ(const ADP::Content::Operator& op, bool paint)
{
    ContentRunner{*this, *content}.ShowText(As<ADP::Content::Operator_TJ>(op), paint);
}

// ---- the font

void ContentRunner::SetFont(const ADP::Content::Operator_Tf& tf)
{
    c.x.fontSize = tf.GetSize();
    // A name the resources lack keeps the previous font; the strings shown
    // without a font then add no warning of their own.
    try {
        c.x.font = MapFontNameToFont(Resources(), tf.font);
    } catch (const Bast::Errors& e) {
        if (IsFatal(e)) throw;
        if (!c.x.font && c.options->standardFontFallback) {
            auto known = c.fallbackFonts.find(tf.font);
            if (known == c.fallbackFonts.end()) {
                SwapablePtr<ADP::Dictionary_Font> made;
                try {
                    made = c.core->CreateStdFontADP(tf.font);
                } catch (const Bast::Errors& e2) {
                    if (IsFatal(e2)) throw;
                }
                known = c.fallbackFonts.emplace(tf.font, made).first;
            }
            if (known->second) {
                c.x.font = known->second;
                return;
            }
        }
        c.warnedNoFont = true;
        throw;
    }
}

void ContentRunner::SetFontOfState(const COS::ObjectPtr& entry)
{
    if (!entry || !entry->IsArray() || entry->GetArray().Count() != 2) CORVANE_THROW(ERR_PDF_SYNTAX, kGsFn, L"Font");
    const COS::ObjectPtr ref = entry->GetArray().Get(0), size = entry->GetArray().Get(1);
    if (!ref || !ref->IsReference() || !size || !size->IsNumber()) CORVANE_THROW(ERR_PDF_SYNTAX, kGsFn, L"Font");
    const double value = size->ToDouble();
    if (!std::isfinite(value)) CORVANE_THROW(ERR_PDF_SYNTAX, kGsFn, L"Font");
    SwapablePtr<ADP::Dictionary_Font> font(c.core->GetStore().GetObjectPtr(*ref));
    // Reading the dictionary proves the reference names a font.
    if (!font) CORVANE_THROW(ERR_PDF_STRUCTURE, kGsFn, L"Font");
    (void)font->Subtype;
    c.x.font = std::move(font);
    c.x.fontSize = value;
}

// ---- glyph bitmaps

const GlyphBitmap* ContentRunner::GlyphBitmapOf(FreeType::Face& face, int size26, unsigned gid, int phase)
{
    FT_Face f = face.Handle();
    if (f == nullptr) return nullptr;
    const GlyphKey key{face.Serial(), std::int64_t(f->face_index), std::int32_t(size26), gid, phase};
    if (c.recentGlyphs.empty()) c.recentGlyphs.resize(Renderer::ContentState::kRecentGlyphs);
    // The slot by a multiplicative hash of glyph and phase: glyph indices
    // a power of two apart (common in full fonts) would share slots of a
    // plain remainder.
    static_assert((Renderer::ContentState::kRecentGlyphs & (Renderer::ContentState::kRecentGlyphs - 1)) == 0);
    const std::uint32_t mixed = (gid * 16u + std::uint32_t(phase & 15)) * 0x9E3779B1u;
    auto& recent = c.recentGlyphs[(mixed >> 16) & (Renderer::ContentState::kRecentGlyphs - 1)];
    if (recent.bitmap != nullptr && recent.key == key)
        return recent.bitmap->coverage.empty() ? nullptr : recent.bitmap;
    if (const auto it = c.glyphBitmaps.find(key); it != c.glyphBitmaps.end()) {
        recent = {key, it->second.get()};
        return it->second->coverage.empty() ? nullptr : it->second.get();
    }
    if (!c.glyphCache) c.glyphCache = c.options->glyphCache ? c.options->glyphCache.get() : &GlyphCache::Process();

    std::shared_ptr<const GlyphBitmap> entry = c.glyphCache->Find(key);
    if (!entry) {
        GlyphBitmap made;
        ++c.glyphRenders;
        FT_Error error = FT_Set_Char_Size(f, FT_F26Dot6(size26), FT_F26Dot6(size26), 72, 72);
        if (error == 0) error = FT_Load_Glyph(f, gid, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        if (error == 0 && f->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_Outline_Translate(&f->glyph->outline, FT_Pos(phase / 4 * 16), FT_Pos(phase % 4 * 16));
            FT_BBox box;
            FT_Outline_Get_CBox(&f->glyph->outline, &box);
            const long side = std::max(box.xMax - box.xMin, box.yMax - box.yMin) / 64;
            if (side < kMaxBitmapSide) error = FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL);
            if (side < kMaxBitmapSide && error == 0) {
                const FT_Bitmap& bm = f->glyph->bitmap;
                if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.buffer && bm.width > 0 && bm.rows > 0 &&
                    bm.pitch >= int(bm.width)) {
                    made.width = std::int32_t(bm.width);
                    made.rows = std::int32_t(bm.rows);
                    made.left = f->glyph->bitmap_left;
                    made.top = f->glyph->bitmap_top;
                    made.coverage.resize(std::size_t(bm.width) * bm.rows);
                    for (unsigned row = 0; row < bm.rows; ++row)
                        std::copy_n(bm.buffer + std::size_t(row) * unsigned(bm.pitch), bm.width,
                                    made.coverage.begin() + std::ptrdiff_t(std::size_t(row) * bm.width));
                }
            }
        }
        // A glyph FreeType could not make for want of memory may be made
        // later: that failure stays with this rendering, out of the cache.
        if (error == FT_Err_Out_Of_Memory) entry = std::make_shared<const GlyphBitmap>(std::move(made));
        else entry = c.glyphCache->Insert(key, std::move(made));
    }
    const std::size_t cost = GlyphCache::Cost(*entry);
    if (c.glyphBitmapBytes + cost > Renderer::ContentState::kMaxGlyphBitmapBytes) {
        c.glyphBitmaps.clear();
        std::fill(c.recentGlyphs.begin(), c.recentGlyphs.end(), Renderer::ContentState::RecentGlyph{});
        c.glyphBitmapBytes = 0;
    }
    c.glyphBitmapBytes += cost;
    const GlyphBitmap* bitmap = c.glyphBitmaps.emplace(key, std::move(entry)).first->second.get();
    recent = {key, bitmap};
    return bitmap->coverage.empty() ? nullptr : bitmap;
}

void ContentRunner::DrawGlyphBitmap(const GlyphBitmap& bitmap, const agg::trans_affine& glyphMatrix)
{
    const std::vector<double>& fill = gs().fillColor;
    const std::size_t n = fill.size();
    if (n != 1 && n != 3 && n != 4) CORVANE_THROW(ERR_NOT_IMPLEMENTED, kTextFn, Bast::ToWStr(n));
    unsigned char ink[4];
    for (std::size_t i = 0; i < n; ++i) ink[i] = static_cast<unsigned char>(std::clamp(fill[i], 0.0, 1.0) * 255.0);
    double m[6];
    glyphMatrix.store_to(m);
    // Upright on whole pixels: the coverage goes straight into the rows.
    if (r.DrawGlyphCoverage(bitmap.coverage.data(), bitmap.width, bitmap.rows, bitmap.left, bitmap.top, m, ink,
                            unsigned(n)))
        return;
    const std::size_t pixels = bitmap.coverage.size();
    std::vector<unsigned char>& block = c.glyphBlock;
    block.resize(pixels * (n + 1));
    unsigned char* out = block.data();
    for (std::size_t p = 0; p < pixels; ++p) {
        out = std::copy_n(ink, n, out);
        *out++ = bitmap.coverage[p];
    }
    r.DrawGlyph(block.data(), bitmap.width, bitmap.rows, bitmap.left, bitmap.top, m);
}

// ---- showing strings

void ContentRunner::ShowString(Helpers::BasicFont& font, const std::string& bytes, bool paint)
{
    if (std::string_view(font.Kind()) == "Type3") return ShowType3String(font, bytes, paint);
    const double fs = c.x.fontSize, th = c.x.horizontalScaling;
    const bool horizontal = font.IsHorizontal();
    const std::int32_t mode = c.x.textMode;
    const bool fill = mode == 0 || mode == 2 || mode == 4 || mode == 6;
    const bool stroke = mode == 1 || mode == 2 || mode == 5 || mode == 6;
    const bool clip = mode >= 4 && mode <= 7;
    const bool draw = paint && (fill || stroke || clip);
    // Vertical writing places each glyph by its position vector.
    auto* vertical = !horizontal && std::string_view(font.Kind()) == "Type0" ? static_cast<Helpers::FontType0*>(&font)
                                                                              : nullptr;
    std::shared_ptr<FreeType::Face> face = draw ? font.GetFace() : nullptr;

    // Glyph space (one unit per em) to user space, and on to the device.
    const agg::trans_affine size(fs * th, 0, 0, fs, 0, c.x.rise);
    agg::trans_affine device = size;
    device.multiply(c.textMatrix);
    device.multiply(gs().ctm);
    const double d = LargestLinear(device);
    const bool square = device.shx == 0 && device.shy == 0 &&
                        std::fabs(std::fabs(device.sx) - std::fabs(device.sy)) <= kBitmapAspectTolerance * d;
    // Glyphs under a pattern or a blend mode, or in a knockout group, are
    // painted as outlines, one path a string, like any other path.
    const bool bitmaps = face && c.options->glyphBitmaps && mode == 0 && !c.x.fillPattern &&
                         c.x.blendMode == AGG::comp_op_src && !(c.knockout && c.knockoutStart) && square && d > 0 &&
                         d < kMaxBitmapSize && Finite(device);
    const std::int32_t size26 = bitmaps ? std::int32_t(d * 64.0) : 0;
    // Bitmap glyphs are culled before they are made or looked up: a glyph
    // whose origin lies farther than its reach from the box painting is
    // limited to shows nothing. The reach is the font's box or one em,
    // whichever is larger (four ems where the font states no box), and two
    // pixels besides, so that a glyph outside its font's stated box still
    // keeps what it paints.
    double visible[4] = {0, 0, 0, 0};
    double reach = 0;
    bool anyVisible = false;
    if (bitmaps) {
        std::memcpy(visible, r.deviceClip, sizeof visible);
        anyVisible = r.uncoloredGlyph ? visible[0] < visible[2] && visible[1] < visible[3] : r.ScissorBox(visible);
        const FT_Face f = face->Handle();
        double em = 1.0;
        if (f != nullptr && (f->bbox.xMin >= f->bbox.xMax || f->bbox.yMin >= f->bbox.yMax)) {
            // A font program that states no box (many subsets): four ems.
            em = 4.0;
        } else if (f != nullptr && f->units_per_EM > 0) {
            const double extents[4] = {double(f->bbox.xMin), double(f->bbox.yMin), double(f->bbox.xMax),
                                       double(f->bbox.yMax)};
            for (const double v : extents) em = std::max(em, std::fabs(v) / f->units_per_EM);
        }
        reach = d * em + 2.0;
    }
    // Glyph origins are placed in steps of the device grid, as other readers
    // place them: across in quarters of a pixel, halves from 24 pixels an em
    // and whole pixels from 48; down in quarters, halves from 4 pixels an em
    // and whole rows from 8. Device y runs up the page, and a half step goes
    // down it. Upright filled glyphs up to 256 pixels take the steps, drawn
    // as bitmaps or as outlines.
    const double stepsX = d >= 48 ? 1 : d >= 24 ? 2 : 4;
    const double stepsY = d >= 8 ? 1 : d >= 4 ? 2 : 4;
    const bool snapOutlines = !bitmaps && face && mode == 0 && square && d > 0 && d < 256 &&
                              Finite(device);
    // Device to user space, for the glyph origins put on whole pixels.
    agg::trans_affine back = gs().ctm;
    if (bitmaps || snapOutlines) back.invert();
    const bool backFinite = (bitmaps || snapOutlines) && Finite(back);
    AGG::font_engine_freetype_int32& engine = r.GlyphEngine();
    if (face && !bitmaps) {
        engine.face(face);
        engine.char_size(0, kGlyphUnits);
        engine.update_char_size();
    }
    const double approx = std::clamp(d / kGlyphUnits * c.options->curveScale, 1e-3, 1e3);

    r.path.remove_all();
    bool any = false;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::string_view rest(bytes.data() + pos, bytes.size() - pos);
        std::size_t n = font.GetCharCodeSize(rest);
        if (n < 1) n = 1;  // a code size below 1 still moves on by one byte
        n = std::min(n, rest.size());
        const std::string_view code = rest.substr(0, n);
        pos += n;
        if (face && mode != 3) {
            if (const std::uint32_t gid = font.GetGID(code); gid != 0 || font.DrawsGlyphZero(code)) {
                double vx = 0, vy = 0;
                if (vertical) vertical->GetPositionVector(code, vx, vy);
                agg::trans_affine g(size.sx, 0, 0, size.sy, -vx * size.sx, c.x.rise - vy * fs);
                g.multiply(c.textMatrix);
                if (bitmaps) {
                    agg::trans_affine normal = g;
                    normal.sx /= d, normal.shy /= d, normal.shx /= d, normal.sy /= d;
                    // The origin goes down to whole pixels and the rest, in
                    // quarters, into the bitmap, so that its pixels fall on
                    // the target's and the glyph keeps its place.
                    int phase = 0;
                    double ox = g.tx, oy = g.ty;
                    gs().ctm.transform(&ox, &oy);
                    const bool shown = anyVisible && !(ox + reach < visible[0] || ox - reach > visible[2] ||
                                                       oy + reach < visible[1] || oy - reach > visible[3]);
                    if (std::isfinite(ox) && std::isfinite(oy) && std::fabs(ox) < 1e9 && std::fabs(oy) < 1e9 &&
                        backFinite) {
                        const double qx = std::floor((ox - std::floor(ox)) * stepsX + 0.5) * (4 / stepsX);
                        const double qy = std::ceil((oy - std::floor(oy)) * stepsY - 0.5) * (4 / stepsY);
                        double bx = std::floor(ox) + (qx >= 4 ? 1 : 0), by = std::floor(oy) + (qy >= 4 ? 1 : 0);
                        // Quarters along the bitmap's axes: device x and y
                        // run with or against them.
                        const int px = int(qx) % 4, py = int(qy) % 4;
                        const int ax = device.sx < 0 ? (4 - px) % 4 : px, ay = device.sy < 0 ? (4 - py) % 4 : py;
                        if (device.sx < 0 && px != 0) bx += 1;
                        if (device.sy < 0 && py != 0) by += 1;
                        phase = ax * 4 + ay;
                        back.transform(&bx, &by);
                        normal.tx = bx, normal.ty = by;
                    }
                    if (const auto* bitmap = shown ? GlyphBitmapOf(*face, size26, gid, phase) : nullptr)
                        DrawGlyphBitmap(*bitmap, normal);
                } else {
                    if (snapOutlines && backFinite) {
                        double ox = g.tx, oy = g.ty;
                        gs().ctm.transform(&ox, &oy);
                        if (std::isfinite(ox) && std::isfinite(oy) && std::fabs(ox) < 1e9 && std::fabs(oy) < 1e9) {
                            ox = std::floor(ox * stepsX + 0.5) / stepsX;
                            oy = std::ceil(oy * stepsY - 0.5) / stepsY;
                            back.transform(&ox, &oy);
                            g.tx = ox, g.ty = oy;
                        }
                    }
                    const agg::trans_affine m = agg::trans_affine_scaling(1.0 / kGlyphUnits) * g;
                    const agg::glyph_cache* glyph = r.Glyph(gid);
                    if (glyph && r.AppendGlyphOutline(glyph, 0, 0, 1.0, m, approx, 0)) any = true;
                }
            }
        }
        const double w0 = font.GetWidth(code);  // text space units per unit of size
        const double space = n == 1 && code[0] == ' ' ? c.x.wordSpacing : 0.0;
        if (horizontal)
            c.textMatrix.premultiply(agg::trans_affine_translation((w0 * fs + c.x.charSpacing + space) * th, 0));
        else
            c.textMatrix.premultiply(agg::trans_affine_translation(0, w0 * fs + c.x.charSpacing + space));
    }
    if (any && paint) {
        if (fill || stroke) PaintCurrentPath(fill && stroke ? Code::B : fill ? Code::f : Code::S);
        if (clip && c.options->applyClipping) r.AppendPathToTextClip();
    }
    // A string that shows no glyph (an empty one) adds nothing to the clip,
    // as other readers take it: the text object then does not clip at all.
    if (clip && paint && !bytes.empty()) c.textClipUsed = true;
    r.path.remove_all();
}

void ContentRunner::ShowType3String(Helpers::BasicFont& font, const std::string& bytes, bool paint)
{
    const double fs = c.x.fontSize, th = c.x.horizontalScaling;
    const bool horizontal = font.IsHorizontal();
    const std::int32_t mode = c.x.textMode;
    // The rendering mode does not reach a Type 3 glyph, which paints as its
    // procedure says in every mode, the clipping ones too, but 3: invisible
    // text (the hidden layer of a scanned page) stays hidden. The advance
    // applies in every mode.
    bool draw = paint && mode != 3;

    agg::trans_affine fontMatrix(0.001, 0, 0, 0.001, 0, 0);
    Renderer::ResourcesHandle glyphResources = Resources();
    if (draw) {
        ADP::Memory::AutoLockPtr pin(c.x.font);
        const ADP::Dictionary_Font& dict = *c.x.font;
        const std::vector<double>& fm = dict.FontMatrix;
        if (fm.size() == 6 && std::all_of(fm.begin(), fm.end(), [](double v) { return std::isfinite(v); }))
            fontMatrix = agg::trans_affine(fm[0], fm[1], fm[2], fm[3], fm[4], fm[5]);
        if (dict.Resources) glyphResources = dict.Resources;
    }
    // One entry of the nesting chain for the whole string: a glyph showing
    // its own font again ends there with a warning.
    std::optional<Nesting> nesting;
    if (draw) {
        nesting.emplace(*this, static_cast<const void*>(c.x.font.GetRep()), "Type 3 font");
        draw = bool(*nesting);
    }
    const agg::trans_affine size(fs * th, 0, 0, fs, 0, c.x.rise);
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::string_view rest(bytes.data() + pos, bytes.size() - pos);
        std::size_t n = font.GetCharCodeSize(rest);
        if (n < 1) n = 1;
        n = std::min(n, rest.size());
        const std::string_view code = rest.substr(0, n);
        pos += n;
        if (draw) {
            agg::trans_affine g = fontMatrix;
            g.multiply(size);
            g.multiply(c.textMatrix);
            RunGlyphProcedure(font, code, g, glyphResources);
        }
        const double w0 = font.GetWidth(code);
        const double space = n == 1 && code[0] == ' ' ? c.x.wordSpacing : 0.0;
        if (horizontal)
            c.textMatrix.premultiply(agg::trans_affine_translation((w0 * fs + c.x.charSpacing + space) * th, 0));
        else
            c.textMatrix.premultiply(agg::trans_affine_translation(0, w0 * fs + c.x.charSpacing + space));
    }
}

void ContentRunner::RunGlyphProcedure(Helpers::BasicFont& font, std::string_view code,
                                      const agg::trans_affine& glyphMatrix, const Renderer::ResourcesHandle& resources)
{
    if (!Finite(glyphMatrix)) return;
    std::shared_ptr<const ADP::Content::Operators> procedure;
    try {
        procedure = font.GetCharProc(code);
    } catch (const Bast::Errors& e) {
        if (IsError(e, ERR_OBJECT_NOT_FOUND)) return;  // no procedure: nothing drawn
        throw;
    }
    if (!procedure || procedure->empty()) return;
    if (++c.glyphProcedures > Renderer::ContentState::kMaxGlyphProcedures) {
        if (!c.warnedGlyphBudget) {
            c.warnedGlyphBudget = true;
            Warn(Bast::Errors(ToErrorInfo(ERR_PDF_STRUCTURE), kTextFn, __LINE__, L"Type 3 glyphs"));
        }
        return;
    }

    // Everything of the showing text object comes back afterwards; the
    // procedure starts outside any path or text object, in a state of its
    // own that its Q cannot leave.
    struct Scope {
        ContentRunner& run;
        Renderer::ContentState& c;
        bool pathOpen, clipPending, inText, textClipUsed, uncolored;
        agg::trans_affine textMatrix, lineMatrix, baseMatrix;
        agg::path_storage textClip;
        std::size_t baseDepth, refusedSaves;
        const Renderer::ResourcesHandle* resources;
        // The caller's default spaces and the resources they were found in.
        ColorSpacePtr deviceSpaces[3];
        Renderer::ResourcesHandle deviceSpacesOf;

        Scope(ContentRunner& r, const Renderer::ResourcesHandle& glyphResources)
            : run(r), c(r.c), pathOpen(c.pathOpen), clipPending(c.clipPending), inText(c.inText),
              textClipUsed(c.textClipUsed), uncolored(r.r.uncoloredGlyph), textMatrix(c.textMatrix),
              lineMatrix(c.lineMatrix), baseMatrix(c.baseMatrix), textClip(r.r.textClip), baseDepth(c.baseDepth),
              refusedSaves(c.refusedSaves), resources(c.resources)
        {
            run.r.ProcessOperator_q();
            c.refusedSaves = 0;
            for (int i = 0; i < 3; ++i) deviceSpaces[i] = std::move(c.deviceSpaces[i]), c.deviceSpaces[i] = {};
            deviceSpacesOf = std::move(c.deviceSpacesOf);
            c.deviceSpacesOf = {};
            c.pathOpen = c.clipPending = c.inText = false;
            c.baseMatrix = run.gs().ctm;
            c.baseDepth = c.stack.size();
            c.resources = &glyphResources;
        }
        ~Scope()
        {
            run.r.uncoloredGlyph = uncolored;
            c.pathOpen = c.clipPending = false;
            while (c.stack.size() > c.baseDepth) c.stack.pop_back();
            c.baseDepth = baseDepth;
            c.refusedSaves = refusedSaves;
            run.r.ProcessOperator_Q();
            c.resources = resources;
            for (int i = 0; i < 3; ++i) c.deviceSpaces[i] = std::move(deviceSpaces[i]);
            c.deviceSpacesOf = std::move(deviceSpacesOf);
            c.inText = inText;
            c.pathOpen = pathOpen;
            c.clipPending = clipPending;
            c.textClipUsed = textClipUsed;
            c.textMatrix = textMatrix;
            c.lineMatrix = lineMatrix;
            c.baseMatrix = baseMatrix;
            run.r.textClip = std::move(textClip);
            run.r.path.remove_all();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    } scope(*this, resources);

    r.ProcessOperator_cm(glyphMatrix);
    const ADP::Content::Operator* first = procedure->front().get();
    if (first && first->GetType() == Code::d0) r.uncoloredGlyph = false;
    else if (first && first->GetType() == Code::d1) r.uncoloredGlyph = true;
    Process(*procedure, nullptr, nullptr);
}

void ContentRunner::ShowText(const ADP::Content::Operator_TJ& tj, bool paint)
{
    // A path being built, or one whose clip waits, is set aside while the
    // glyphs are painted and comes back for its own painting operator.
    struct KeptPath {
        ContentRunner& run;
        const bool kept;
        bool pathOpen = false, clipPending = false, clipWaiting = false;
        agg::path_storage path;
        explicit KeptPath(ContentRunner& r)
            : run(r), kept(r.c.pathOpen || r.c.clipPending || r.c.clipWaiting)
        {
            if (!kept) return;
            pathOpen = run.c.pathOpen, clipPending = run.c.clipPending, clipWaiting = run.c.clipWaiting;
            path = run.r.path;
            run.c.pathOpen = run.c.clipPending = run.c.clipWaiting = false;
        }
        ~KeptPath()
        {
            if (!kept) return;
            run.r.path = std::move(path);
            run.c.pathOpen = pathOpen, run.c.clipPending = clipPending, run.c.clipWaiting = clipWaiting;
        }
        KeptPath(const KeptPath&) = delete;
        KeptPath& operator=(const KeptPath&) = delete;
    } keptPath(*this);
    if (!c.x.font) return WarnOnce(c.warnedNoFont, "text without a font");
    std::shared_ptr<Helpers::BasicFont> font = c.core->GetFonts().CacheFont(c.x.font);
    if (!font) CORVANE_THROW(ERR_PDF_STRUCTURE, kTextFn, L"font");
    const bool horizontal = font->IsHorizontal();
    for (const auto& item : tj.Items()) {
        if (item.IsAdjustment()) {
            const double adj = item.AsAdjTS() * c.x.fontSize;
            if (horizontal)
                c.textMatrix.premultiply(agg::trans_affine_translation(adj * c.x.horizontalScaling, 0));
            else
                c.textMatrix.premultiply(agg::trans_affine_translation(0, adj));
        } else {
            ShowString(*font, item.AsStr(), paint);
        }
    }
}

void ContentRunner::EndText()
{
    if (c.textClipUsed && c.options->applyClipping) r.IntersectClip(r.textClip, false);
    c.textClipUsed = false;
    r.textClip.remove_all();
}

}  // namespace Corvane::Varn::DAL::Rendering
