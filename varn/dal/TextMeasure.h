#pragma once
// What the text classes share to follow text through a run of operators:
// the text state (font helper, size, spacing, scaling, leading, rise), the
// glyph boxes and the advance of every code a TJ shows.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include "bast/Error.h"
#include "bast/Geometry.h"
#include "varn/adp/Font.h"
#include "varn/adp/content/Operator.h"
#include "varn/dal/Content.h"
#include "varn/dal/helpers/Font.h"

namespace Corvane::Varn::DAL {
class Core;
}

namespace Corvane::Varn::DAL::TextDetail {

using FontHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_Font>;
using TextRect = Bast::Rect<UnscaledTextSpace>;

// The Font entry of the ExtGState named name: false when the resources are
// empty, the name is no entry or it has no Font entry; a Font entry of the
// wrong form raises ERR_PDF_SYNTAX under function.
bool FontOfGState(Core& core, const Content::ResourcesHandle& resources, const std::string& name, FontHandle& font,
                  double& size, const char* function);

struct TextCursor {
    explicit TextCursor(Core& c) : core(c) {}

    Core& core;
    Content::ResourcesHandle resources;
    FontHandle font;
    double size = 0;
    std::shared_ptr<Helpers::BasicFont> helper;
    bool horizontal = true;
    double tc = 0, tw = 0, th = 1, tl = 0, ts = 0;
    // The font box scaled by the size (mirrored for a negative size).
    double yLow = 0, yHigh = 0;

    // The font in force (empty: none) and the size.
    void SetFont(const FontHandle& f, double s);
    // Follows gs, Tf, Tc, Tw, Tz, TL and Ts; true when op was one of them.
    // A gs needs resources (else ERR_INCONSISTENCY under function).
    bool ApplyState(const ADP::Content::Operator& op, const char* function);

    // Walks the items of tj from (px, py): glyph(code, width, px, py) for
    // every code before its advance. No font raises ERR_PDF_SYNTAX.
    template <class Glyph>
    void Show(const ADP::Content::Operator_TJ& tj, double& px, double& py, Glyph&& glyph, const char* function)
    {
        if (!helper) CORVANE_THROW(ERR_PDF_SYNTAX, function);
        for (const auto& item : tj.Items()) {
            if (item.IsAdjustment()) {
                const double v = item.AsAdjTS();
                if (horizontal) px += v * size * th;
                else py += v * size;
                continue;
            }
            std::string_view rest = item.AsStr();
            while (!rest.empty()) {
                // A code size below 1 counts as 1: a bad font never stalls the walk.
                std::size_t n = std::max<std::size_t>(1, helper->GetCharCodeSize(rest));
                n = std::min(n, rest.size());
                const std::string_view code = rest.substr(0, n);
                rest.remove_prefix(n);
                const double w = helper->GetWidth(code) * size;
                glyph(code, w, px, py);
                const double s = (code.size() == 1 && code[0] == ' ') ? tw : 0;
                if (horizontal) px += (w + tc + s) * th;
                else py += w + tc + s;
            }
        }
    }

    // The box of a glyph of advance w at (px, py).
    TextRect GlyphRect(double w, double px, double py) const
    {
        const double xa = px + th * std::min(0.0, w), xb = px + th * std::max(0.0, w);
        return TextRect(std::min(xa, xb), py + ts + yLow, std::max(xa, xb), py + ts + yHigh);
    }
    // The box of a line without glyphs at (px, py).
    TextRect EmptyLineRect(double px, double py) const
    {
        const double xa = px, xb = px + th * 0.001;
        return TextRect(std::min(xa, xb), py + ts + yLow, std::max(xa, xb), py + ts + yHigh);
    }
};

}  // namespace Corvane::Varn::DAL::TextDetail
