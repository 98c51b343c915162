/*
 * Finds where a run of TJ operators ends and splits the run into lines with a record for each
 * glyph shown. GetTokenLastOpIt scans forward from the first TJ and gives the end of the run.
 * GetLines uses that end and replays the operators from the start of the text line through a
 * cursor, which tracks the text state while GetLines itself keeps the line and pen positions.
 */
#include "varn/dal/TextBlock.h"

#include "bast/Strings.h"
#include "varn/adp/content/Operator.h"
#include "varn/dal/TextMeasure.h"

namespace Corvane::Varn::DAL {

namespace AC = ADP::Content;

TextBlock::TextBlock(std::shared_ptr<Core> c, std::shared_ptr<Content> ct, const Position& position)
    : TextObject(kTextBlock, std::move(c), std::move(ct), position)
{
}

TextBlock::~TextBlock() = default;

// Moves and spacing after the last TJ are passed over without becoming the result: for TJ Td TJ Tc
// ET it is the second TJ.
TextBlock::Position TextBlock::GetTokenLastOpIt() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextBlock::GetTokenLastOpIt";
    const Position end = GetContent()->End();
    Position last = First();
    for (Position p = First(); p != end; ++p) {
        if (!*p) CORVANE_THROW(ERR_INCONSISTENCY, fn);
        const std::int32_t t = (*p)->GetType();
        switch (t) {
        case AC::Code::Null:
        case AC::Code::Tc:
        case AC::Code::Tw:
        case AC::Code::TL:
        case AC::Code::Td:
        case AC::Code::T_star: continue;
        case AC::Code::TJ: last = p; continue;
        default:
            // Every other operator the factory makes ends the run.
            if (AC::SpecOf(t).code == t || t == AC::Code::Undocumented) return last;
            CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<long long>(t)));
        }
    }
    return last;
}

void TextBlock::SetText(const std::wstring&)
{
    CORVANE_THROW(ERR_NOT_IMPLEMENTED, "Corvane::Varn::DAL::TextBlock::SetText");
}

void TextBlock::GetLines(std::list<Line>& out) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::TextBlock::GetLines";
    // Lines are gathered in a local list, so an exception on the way leaves out empty rather than
    // half filled.
    out.clear();
    RequireLive(fn);
    const Position f0 = GetLineFirstOpIt(First());
    const Position last = GetTokenLastOpIt();
    TextDetail::TextCursor cursor(*GetCore());
    StartCursor(cursor, f0, true);
    std::list<Line> lines(1);
    // x, y is the start of the current line, from which Td and T* count; px, py is where the next
    // text is shown. Each move sets the second to the first.
    double x = 0, y = 0, px = 0, py = 0;
    bool inside = false, drawn = false;
    auto close = [&] {
        // A line without a glyph, as between two T* in a row, takes its rectangle from the pen
        // position.
        if (!drawn) lines.back().rect = cursor.EmptyLineRect(px, py);
        drawn = false;
    };
    for (Position p = f0;; ++p) {
        if (!*p) CORVANE_THROW(ERR_INCONSISTENCY, fn);
        const AC::Operator& op = **p;
        if (!cursor.ApplyState(op, fn)) {
            switch (op.GetType()) {
            case AC::Code::Td: {
                const auto& td = static_cast<const AC::Operator_Td&>(op);
                // A purely horizontal Td stays on the line: 50 0 Td adds to the same Line, 0 -12
                // Td opens the next.
                if (inside && td.Get(1) != 0) {
                    close();
                    lines.emplace_back();
                }
                x += td.Get(0), y += td.Get(1);
                px = x, py = y;
                break;
            }
            case AC::Code::T_star:
                if (inside) {
                    close();
                    lines.emplace_back();
                }
                y -= cursor.tl;
                px = x, py = y;
                break;
            case AC::Code::TJ:
                // Operators before the block's first TJ are replayed for their effect on position;
                // their glyphs are not recorded.
                if (p == First()) inside = true;
                cursor.Show(
                    static_cast<const AC::Operator_TJ&>(op), px, py,
                    [&](std::string_view code, double w, double gx, double gy) {
                        if (!inside) return;
                        const TextRect r = cursor.GlyphRect(w, gx, gy);
                        std::u16string text;
                        cursor.helper->GetU16Code(code, text);
                        Line& line = lines.back();
                        line.chars.emplace_back(Bast::Utf16ToWStr(text), std::string(code), r);
                        line.rect.Unite(r);
                        drawn = true;
                    },
                    fn);
                break;
            default: break;
            }
        }
        // Tested after the operator is handled, so the last TJ is still shown.
        if (p == last) break;
    }
    close();
    out.swap(lines);
}

}  // namespace Corvane::Varn::DAL
