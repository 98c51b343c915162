/*
 * Resolves which font and size apply as text operators are followed, and keeps the vertical extent
 * that the glyph boxes are built from. ApplyState takes one operator at a time and changes the
 * cursor; a font change, by Tf or through a graphics state's Font entry, goes through SetFont, so
 * helper, writing direction and box stay in step with font and size. Show relies on that order:
 * the font must have been applied before any text is walked.
 */
#include "varn/dal/TextMeasure.h"

#include "varn/adp/GraphicsState.h"
#include "varn/dal/Core.h"
#include "varn/dal/helpers/Fonts.h"
#include "varn/dal/helpers/Resources.h"

namespace Corvane::Varn::DAL::TextDetail {

namespace AC = ADP::Content;

bool FontOfGState(Core& core, const Content::ResourcesHandle& resources, const std::string& name, FontHandle& font,
                  double& size, const char* function)
{
    if (!resources || !resources->extGState) return false;
    const auto& entries = resources->extGState->entries;
    const auto it = entries.find(name);
    if (it == entries.end() || !it->second) return false;
    const ADP::Dictionary_GraphicsStateParameter& p = *it->second;
    const COS::ObjectPtr& src = p.GetSource();
    if (!src || !src->IsDictionary()) return false;
    const COS::ObjectPtr entry = src->GetDictionary().Get("Font");
    if (!entry) return false;
    if (!entry->IsArray() || entry->GetArray().Count() != 2) CORVANE_THROW(ERR_PDF_SYNTAX, function, L"Font");
    const COS::ObjectPtr ref = entry->GetArray().Get(0), number = entry->GetArray().Get(1);
    if (!ref || !ref->IsReference() || !number || !number->IsNumber()) CORVANE_THROW(ERR_PDF_SYNTAX, function, L"Font");
    const double value = number->ToDouble();
    if (!std::isfinite(value)) CORVANE_THROW(ERR_PDF_SYNTAX, function, L"Font");
    // font and size are written only once the handle is known to be good, so a false return or a
    // throw leaves the caller's values as they were.
    FontHandle made(core.GetStore().GetObjectPtr(*ref));
    if (!made) CORVANE_THROW(ERR_PDF_STRUCTURE, function, L"Font");
    font = std::move(made);
    size = value;
    return true;
}

void TextCursor::SetFont(const FontHandle& f, double s)
{
    font = f;
    size = s;
    // Everything derived from the old font is dropped first, so an empty f leaves no helper and
    // Show then refuses to run.
    helper.reset();
    horizontal = true;
    yLow = yHigh = 0;
    if (!font) return;
    helper = core.GetFonts().CacheFont(font);
    horizontal = helper->IsHorizontal();
    Helpers::FontBox box;
    helper->GetBoundingBox(box);
    // A negative size mirrors the glyphs: the box is measured with the
    // absolute size and turned over.
    const double a = box.bottom * s, b = box.top * s;
    // With bottom -0.2, top 0.9 and size -10 the products are 2 and -9, so yLow is -9 and yHigh 2.
    // If either product is not finite, both become 0 and the box has no height.
    yLow = std::isfinite(a) && std::isfinite(b) ? std::min(a, b) : 0;
    yHigh = std::isfinite(a) && std::isfinite(b) ? std::max(a, b) : 0;
}

bool TextCursor::ApplyState(const AC::Operator& op, const char* function)
{
    switch (op.GetType()) {
    case AC::Code::gs: {
        if (!resources) CORVANE_THROW(ERR_INCONSISTENCY, function);
        FontHandle f;
        double s = 0;
        if (FontOfGState(core, resources, static_cast<const AC::Operator_gs&>(op).name, f, s, function)) SetFont(f, s);
        // True even when the graphics state sets no font: the operator has been dealt with and the
        // caller need not look at it again.
        return true;
    }
    case AC::Code::Tf: {
        const auto& tf = static_cast<const AC::Operator_Tf&>(op);
        if (!resources || !resources->font) return true;
        const auto& entries = resources->font->entries;
        const auto it = entries.find(tf.font);
        // A name the resources lack leaves the font as it was.
        if (it != entries.end() && it->second) SetFont(it->second, tf.GetSize());
        return true;
    }
    case AC::Code::Tc: tc = static_cast<const AC::Operator_Tc&>(op).Get(0); return true;
    case AC::Code::Tw: tw = static_cast<const AC::Operator_Tw&>(op).Get(0); return true;
    case AC::Code::Tz: th = static_cast<const AC::Operator_Tz&>(op).Get(0); return true;
    case AC::Code::TL: tl = static_cast<const AC::Operator_TL&>(op).Get(0); return true;
    case AC::Code::Ts: ts = static_cast<const AC::Operator_Ts&>(op).Get(0); return true;
    default: return false;
    }
}

}  // namespace Corvane::Varn::DAL::TextDetail
