// Flowing paragraphs: the lines the layout marked as running text become
// real paragraphs with their alignment, indents, first-line indent, space
// before and line height; the words of a paragraph flow, hyphens at line
// ends go, and a line that ends short of the block keeps its break. RTF and
// ODF text.

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <vector>

#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/layout/LayoutPasses.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/writers/DocumentConversion.h"

namespace Corvane::Morx {

namespace {

constexpr double FlowkLeadFactor = 19.0 / 23.0;
constexpr int FlowkMaxTwips = 31680;
// Filler lines that move a paragraph down to its place, at most.
constexpr int FlowkMaxFillerLines = 500;
constexpr std::string_view FlowkSpanEnd = "</text:span></text:p>\n";
constexpr std::string_view FlowkLineBreak = "<text:line-break/>";

double FlowTopOf(const Token* t) { return std::min(t->y1, t->y2); }
double FlowBottomOf(const Token* t) { return std::max(t->y1, t->y2); }
double FlowSizeOf(const Token* t) { return t->type == textToken ? std::clamp(t->AsText().fontSize, 0.0, 1638.0) : 0; }
double FlowBaselineOf(const Token* t) { return t->rowValue >= 0 ? double(t->rowValue) : FlowBottomOf(t); }
int FlowTwips(double points) { return std::clamp(PointsToTwips(points), -FlowkMaxTwips, FlowkMaxTwips); }
int FlowClampInt(double v) { return int(std::clamp(std::isfinite(v) ? v : 0.0, -1e8, 1e8)); }

const std::wstring& FlowTextOf(const Token* t)
{
    static const std::wstring empty;
    return t->type == textToken ? t->AsText().GetText() : empty;
}

// Alignment codes of a paragraph head.
enum class FlowAlign { left, centre, right, justified };

const char* FlowRtfAlign(FlowAlign a)
{
    switch (a) {
    case FlowAlign::centre: return "\\qc";
    case FlowAlign::right: return "\\qr";
    case FlowAlign::justified: return "\\qj";
    default: return "\\ql";
    }
}

const char* FlowWmlAlign(FlowAlign a)
{
    switch (a) {
    case FlowAlign::centre: return "center";
    case FlowAlign::right: return "right";
    case FlowAlign::justified: return "both";
    default: return "left";
    }
}

const char* FlowOdfAlign(FlowAlign a)
{
    switch (a) {
    case FlowAlign::centre: return "fo:text-align=\"center\"";
    case FlowAlign::right: return "fo:text-align=\"end\"";
    case FlowAlign::justified: return "fo:text-align=\"justify\"";
    default: return "fo:text-align=\"start\"";
    }
}

// The same in a right-to-left paragraph. ODF: the sides by name, since
// readers differ on where the start of a right-to-left paragraph is
// (LibreOffice takes start for left whatever the direction).
// WordprocessingML: left and right name the start and the end of a
// right-to-left paragraph, as Word and LibreOffice read them.
const char* FlowOdfAlignRightToLeft(FlowAlign a)
{
    switch (a) {
    case FlowAlign::right: return "fo:text-align=\"right\"";
    case FlowAlign::left: return "fo:text-align=\"left\"";
    default: return FlowOdfAlign(a);
    }
}

const char* FlowWmlAlignRightToLeft(FlowAlign a)
{
    switch (a) {
    case FlowAlign::right: return "left";
    case FlowAlign::left: return "right";
    default: return FlowWmlAlign(a);
    }
}

// Whether a word broken at the line end with its hyphen is to be joined:
// the part before the hyphen is letters only.
bool FlowJoinsHyphen(const std::wstring& text)
{
    if (text.size() < 3 || text.back() != L'-') return false;
    const std::size_t space = text.find_last_of(L' ', text.size() - 2);
    const std::size_t start = space == std::wstring::npos ? 0 : space + 1;
    if (text.size() - 1 - start < 2) return false;
    for (std::size_t k = start; k + 1 < text.size(); ++k)
        if (!std::iswalpha(wint_t(text[k]))) return false;
    return true;
}

// Where a line break control word starts in the last seven characters of
// an RTF body (a backslash of the text, written doubled, starts none).
std::size_t RtfLineBreakNearEnd(const std::string& text)
{
    for (std::size_t at = text.find("\\line", text.size() > 7 ? text.size() - 7 : 0); at != std::string::npos;
         at = text.find("\\line", at + 1)) {
        std::size_t slashes = 0;
        while (slashes < at && text[at - 1 - slashes] == '\\') ++slashes;
        const std::size_t end = at + 5;
        if (slashes % 2 == 0 && (end == text.size() || (end + 1 == text.size() && text[end] == ' '))) return at;
    }
    return std::string::npos;
}

}  // namespace

bool PDF2Document::IsListMarkerToken(const Token* token) const
{
    const std::wstring& s = FlowTextOf(token);
    const std::size_t n = s.size();
    auto alpha = [](wchar_t c) { return std::iswalpha(wint_t(c)) != 0; };
    auto digit = [](wchar_t c) { return std::iswdigit(wint_t(c)) != 0; };
    if (n > 1 && alpha(s[0]) && s[1] == L'.' && (n == 2 || s[2] == L' ')) return true;
    if (n > 5 && s[0] == L'!' && s[1] == L' ') return true;
    if (n > 2 && ((digit(s[0]) && (s[1] == L'.' || (s[2] == L'.' && digit(s[1])))) ||
                  (s[1] == L')' && std::iswalnum(wint_t(s[0])))))
        return true;
    if (n == 1 && digit(s[0]) && s[0] != L'0' && token->next && token->next->type == textToken &&
        token->next->rowValue == token->rowValue && 2 * FlowSizeOf(token) > token->next->x1 - token->x1) {
        const std::wstring& after = FlowTextOf(token->next);
        if (after.size() > 5 && after[0] >= L'A' && after[0] <= L'Z') return true;
    }
    if (n > 2 && s[0] == L'(' && (s[2] == L')' || (n > 3 && s[3] == L')' && digit(s[2])))) return true;
    if (n > 0 && (s[0] == 0x2794 || s[0] == 0x25A0 || s[0] == 0x2022 || s[0] == L'-' || s[0] == L'*')) return true;
    if (n > 5 && digit(s[0]) && (s[1] == L' ' || (digit(s[1]) && s[2] == L' '))) return true;
    if (n > 5 && s.compare(0, 4, L"o   ") == 0) return true;
    if (n >= 4 && s[0] == L'(' && (s[1] == L')' || s[2] == L')' || s[3] == L')')) return true;
    if (n >= 3 && s[0] == L'1' && s[1] == L'-' && digit(s[2])) return true;
    return false;
}

int PDF2Document::FlowRightIndent(int roomTwips, int flowWidth, int avgHalfPoints, double ruleGap, bool narrow)
{
    const long long m = narrow || (ruleGap >= 0 && ruleGap <= 10) ? 3 : 8;
    const long long slack = m * avgHalfPoints;
    long long indent = (long long)roomTwips - flowWidth;
    if (indent > slack) indent -= slack;
    return int(std::clamp<long long>(indent, -FlowkMaxTwips, FlowkMaxTwips));
}

PDF2Document::FlowBlock PDF2Document::MeasureFlowingBlock(Token* first, bool modesZero)
{
    // The tokens a block may hold: text that takes part, on a flowing line
    // outside regions (the column's own while a region is written) and
    // tables.
    auto member = [&](const Token* t) {
        if (!t || !t->use || t->type != textToken || t->ruledTableIndex >= 0) return false;
        if (regionWriting > 0) return t->colParRegion == regionWriting && t->colParColumn == columnWriting;
        return t->paragraph && t->colParRegion == 0;
    };
    // A token of another group belongs only as a raised initial or drop
    // fragment of the line above it.
    auto fragment = [&](const Token* t) {
        const Token* q = t->previous;
        if (!q) return false;
        const double ts = FlowSizeOf(t), qs = FlowSizeOf(q);
        return t->row == q->row + 1 && ts > t->x1 - q->x2 && qs > 0.6 * ts && qs < 0.8 * ts &&
               FlowBottomOf(q) - FlowTopOf(t) > 0.3 * qs && FlowBottomOf(t) - FlowBottomOf(q) > 0.3 * ts &&
               GetTokenTextSize(t) <= 3;
    };
    // A right-to-left paragraph's lines start at its right edge and end at
    // its left: the rules below read such a block mirrored, so that a line
    // starts at its "left" (L) and ends at its "right" (R) in either
    // direction; the results come back in page coordinates at the end.
    bool mirrored = false;
    if (first) {
        std::size_t ltr = 0, rtl = 0;
        for (const Token* t = first; member(t) && (regionWriting > 0 || t->groupId == lastColumnItemY); t = t->next)
            CountStrongWords(FlowTextOf(t), ltr, rtl);
        mirrored = ParagraphDirectionOf(ltr, rtl) == TextDirection::rightToLeft;
    }
    const double W = pageWidth;
    auto L = [&](const Token* t) { return mirrored ? W - double(t->x2) : double(t->x1); };
    auto R = [&](const Token* t) { return mirrored ? W - double(t->x1) : double(t->x2); };
    auto effRightOf = [&](const Token* t) {
        return mirrored ? R(t) : modesZero ? ExtendedRight(t) : double(t->x2);
    };
    auto half = [](double size) { return std::trunc(2 * size + 0.4); };

    // The group's left edge: the page loop's for its item, the column's
    // own tokens of the group while a region's column is written.
    double groupLeftEdge = mirrored ? W - groupRight : groupLeft;
    if (regionWriting > 0 || (mirrored && !(groupRight > groupLeft))) {
        groupLeftEdge = L(first);
        for (const Token* t = first; member(t) && t->groupId == first->groupId; t = t->next)
            groupLeftEdge = std::min(groupLeftEdge, L(t));
    }
    FlowBlock b;
    // Kept from the call's start and across passes.
    double maxHalf = 0, wideLineLimit = -1, passLeft = -1;
    int passAvg = 0;
    constexpr int kLines = 200;
    std::vector<int> lineRight(kLines, 0);
    // A restart follows a change that stops a later walk earlier (a
    // paragraph-end flag set, the wide-line limit found): a few at most.
    int restarts = 0;
    for (int pass = 1; pass <= 2; ++pass) {
    restart:
        std::fill(lineRight.begin(), lineRight.end(), 0);
        b.blockLeft = -1, b.blockRight = 0, b.urlLine = -1;
        double maxEffRight = -1, minLineRight = -1;
        double linePitch = 0, lineWidthPct = 0;
        b.minWidthPct = 0, b.sumHalfPoints = 0, b.tokenCount = 0, b.lineCount = 0, b.maxBaseline = 0;
        int lineIndent = 0, lastLine = 0;
        b.aligned = b.justify = true;
        b.bigGap = b.underscoreSeen = false;
        double prevLineBottom = currentY / 20.0 + sectionTop;
        const Token* lineStartToken = first;
        // Where the current line, the line before it and the first line
        // start ("left", mirrored for right-to-left lines: a right-to-left
        // line's chain runs left to right, from its end to its start), the
        // current line's start token's far edge, and how far the current and
        // the previous line reach ("right").
        double startL = 0, startR = 0, prevStartL = 0, firstStartL = 0, lineMaxR = -1, prevLineMaxR = -1;
        Token* prevLineEnd = nullptr;
        Token* p = nullptr;
        b.last = first;
        bool again = false;
        auto avgSize = [&] { return b.sumHalfPoints / std::max(b.tokenCount, 1); };
        auto endBlock = [&] {
            if (p) p->handled = true;
        };
        for (Token* t = first; t; t = t->next) {
            if (!member(t)) break;
            if (regionWriting <= 0 && t->groupId != lastColumnItemY && !fragment(t)) break;
            // A token beyond the page's right edge comes back onto it, a
            // tenth of a point inside, unless it would overlap its
            // predecessor.
            if (t->x2 > pageWidth) {
                const float s = float(double(t->x2) - pageWidth + 0.1);
                if (!t->previous || t->x1 - s > t->previous->x2) {
                    t->x1 -= s;
                    t->x2 -= s;
                    t->rightEdge -= s;
                    if (t->leaderEndX >= 0) t->leaderEndX -= s;
                    TextToken& text = t->AsText();
                    for (std::size_t i = 0; i < text.GetXPoses().size(); ++i)
                        text.SetXPos(int(i), text.GetXPoses()[i] - s);
                }
            }
            if (p && p->handled) break;
            const bool newLine = b.lineCount == 0 || t->row > lastLine;
            if (newLine) {
                startL = L(t), startR = R(t);
                for (const Token* q = t->next; mirrored && member(q) && q->row == t->row; q = q->next)
                    if (L(q) < startL) startL = L(q), startR = R(q);
                prevLineMaxR = lineMaxR;
            }
            // The end of the line before t's (its last token's right edge).
            const double prevEnd = p ? (mirrored ? prevLineMaxR : R(p)) : 0.0;
            // A list item starts a block; a number right after a line that
            // ran to the block's right edge is wrapped text, no marker.
            if (t != first && newLine && p && IsListMarkerToken(t) && prevEnd < b.blockRight - FlowSizeOf(p)) {
                endBlock();
                break;
            }
            const double effRight = effRightOf(t);
            const double size = FlowSizeOf(t);
            if (newLine) {
                const double bottom = FlowBottomOf(t);
                bool end = false;
                if (b.lineCount > 0 && prevLineBottom > 0) {
                    if (linePitch > 0 && bottom - prevLineBottom > 1.15 * linePitch) end = true;
                    if (bottom - prevLineBottom > 1.5 * avgSize()) end = true;
                }
                if (b.lineCount == 1 && first == bookmarkItem && FlowTopOf(first) < marginTop + 2.0 &&
                    FlowTopOf(t) - FlowBottomOf(first) > 0.5 * (FlowBottomOf(t) - FlowTopOf(t)))
                    end = true;
                if (b.lineCount >= 1) {
                    if (prevStartL - startL > 7 * FlowSizeOf(lineStartToken)) end = true;
                    if (wideLineLimit > 0) end = true;
                    if (GetTokenTextSize(t) > 1 && FlowTextOf(t)[0] == 0x2022) end = true;
                }
                if (b.lineCount == 1 && b.maxBaseline - FlowBottomOf(first) > 0.3 * FlowSizeOf(first)) end = true;
                if (b.lineCount > 2 && b.aligned && b.justify &&
                    startL - groupLeftEdge > 0.05 * std::trunc(2 * avgSize()))
                    end = true;
                if (b.lineCount > 5 && b.aligned && b.justify && p &&
                    std::max(maxEffRight, startR) - std::min(minLineRight, prevEnd) > 0.7 * avgSize())
                    end = true;
                if (p && t->row > first->row && t->row > p->row) {
                    if (b.bigGap && startL - b.blockLeft > 0.5 * avgSize()) end = true;
                    if (pass == 2 && t != p && b.bigGap && startL - passLeft > 0.05 * (2 * passAvg)) end = true;
                }
                if (b.lineCount > 1 && lineStartToken->row > first->row && t->row > lineStartToken->row &&
                    prevStartL - firstStartL > 2 * std::max(FlowSizeOf(lineStartToken), FlowSizeOf(first)) &&
                    startL - prevStartL > 2 * std::max(size, FlowSizeOf(lineStartToken)))
                    end = true;
                if (!end && p && t->row > first->row && t->row > p->row &&
                    startL - b.blockLeft > double(int(b.sumHalfPoints) / (2 * std::max(b.tokenCount, 1)))) {
                    const int d = FlowClampInt(std::trunc(startL - b.blockLeft));
                    if (lineIndent > 0 && std::abs(d - lineIndent) > 3) end = true;
                    else lineIndent = d;
                }
                if (end) {
                    endBlock();
                    break;
                }
                if (b.lineCount > 0) prevLineEnd = p;
                lineStartToken = t;
                prevStartL = startL;
                if (b.lineCount == 0) firstStartL = startL;
                lineMaxR = -1;
                b.lineTokenWidth = 0;
                ++b.lineCount;
                lastLine = t->row;
                maxEffRight = std::max(maxEffRight, effRight);
                if (p) {
                    const double e = mirrored ? prevEnd : modesZero ? std::max(double(p->x2), ExtendedRight(t)) : double(p->x2);
                    if (minLineRight < 0 || minLineRight > e) minLineRight = e;
                }
                if (b.lineCount > 1 && startL > 144.0 && startL - firstStartL > 5.0) b.aligned = false;
                if (b.lineCount > 1) linePitch = bottom - prevLineBottom;
                prevLineBottom = bottom;
                lineWidthPct = 0;
                if (b.lineCount > 2 && std::fabs(startL - b.blockLeft) > 10.0) b.aligned = false;
            }
            if (p) {
                // A wide gap inside a later line: the block ends before that
                // line.
                if (b.lineCount > 1 && t->row == p->row && t->x1 - p->x2 > 3 * std::max(FlowSizeOf(p), size) &&
                    prevLineEnd && !prevLineEnd->handled) {
                    prevLineEnd->handled = true;
                    again = true;
                    break;
                }
                if (t->row == first->row && p->row == first->row && t->x1 - p->x2 > 0.05 * std::trunc(3 * size))
                    b.bigGap = true;
                if (pass == 2 && t != p && t->row > first->row && t->row > p->row &&
                    startL - passLeft > 0.05 * (2 * passAvg))
                    b.bigGap = true;
            }
            const TextToken& text = t->AsText();
            if (options.ConvertHyperlinks && !text.hyperlinks.empty()) {
                b.urlLine = t->row;
            } else {
                std::wstring lower = text.GetText();
                for (wchar_t& c : lower) c = wchar_t(std::towlower(wint_t(c)));
                if (lower.find(L"www.") != std::wstring::npos || lower.find(L"http") != std::wstring::npos)
                    b.urlLine = t->row;
            }
            if (b.blockLeft < 0 || b.blockLeft > L(t)) b.blockLeft = std::max(L(t), 0.0);
            b.lineTokenWidth = FlowClampInt(double(b.lineTokenWidth) + std::max(1, FlowTwips(double(t->x2) - t->x1)));
            ++b.tokenCount;
            b.maxBaseline = std::max(b.maxBaseline, FlowBaselineOf(t));
            const double width = double(t->x2) - t->x1;
            if (width > 5.0) {
                const float d = float(width - EstimateTokenWidth(t));
                lineWidthPct += d > 0 ? d * 100 / width : d;
                b.minWidthPct = std::min(b.minWidthPct, lineWidthPct);
            }
            if (wideLineLimit < 0 && b.lineCount > 1 &&
                effRight > b.blockRight + double(int(b.sumHalfPoints) / std::max(b.tokenCount, 1))) {
                wideLineLimit = t->x2;
                again = true;
                break;
            }
            b.blockRight = std::max(b.blockRight, effRight);
            if (b.lineCount < kLines)
                lineRight[std::size_t(b.lineCount)] =
                    std::max(lineRight[std::size_t(b.lineCount)], FlowClampInt(std::trunc(effRight)));
            b.sumHalfPoints += half(size);
            // The block's large size: raised from the second glyph of the
            // token that is larger than it on.
            int larger = 0;
            const std::vector<int>& ids = text.GetFontIDs();
            const std::wstring& glyphs = text.GetText();
            for (std::size_t g = 0; g < ids.size(); ++g) {
                const std::shared_ptr<FontTracker> record = fontTrackers ? fontTrackers->Get(ids[g]) : nullptr;
                if (record) {
                    const double h = half(record->GetSize());
                    if (h > maxHalf) ++larger;
                    if (larger > 1) maxHalf = h;
                }
                if (g < glyphs.size() && glyphs[g] == L'_') b.underscoreSeen = true;
            }
            maxEffRight = std::max(maxEffRight, effRight);
            if (b.lineCount == 1) minLineRight = maxEffRight;
            if (minLineRight > 0 && maxEffRight - minLineRight > 0.7 * avgSize()) b.justify = false;
            lineMaxR = std::max(lineMaxR, R(t));
            p = b.last = t;
        }
        b.maxEffRight = maxEffRight;
        if (again && ++restarts <= 8) goto restart;
        b.avgHalfPoints = FlowClampInt(std::trunc(b.sumHalfPoints / std::max(b.tokenCount, 1) + 0.5));
        maxHalf = std::max(maxHalf, double(b.avgHalfPoints));
        b.lineCount = std::max(b.lineCount, 1);
        passAvg = b.avgHalfPoints;
        passLeft = b.blockLeft;
        if (b.lineCount < 2) break;
    }
    b.maxHalfPoints = FlowClampInt(maxHalf);


    // Lines end at one right edge: every line but the last within 10
    // points of the block's right, the last too when the lines do not
    // start at one left edge; never one line, nor two large-type lines
    // at one left edge.
    for (int i = 1; i < std::min(kLines, b.lineCount); ++i)
        if (b.blockRight - lineRight[std::size_t(i)] > 10.0) b.justify = false;
    if (!b.aligned && b.lineCount < kLines && b.blockRight - lineRight[std::size_t(b.lineCount)] > 10.0)
        b.justify = false;
    if (b.lineCount == 1 || (b.lineCount == 2 && b.avgHalfPoints > 39 && b.aligned)) b.justify = false;
    // How far the last line's end falls short of the block's end edge.
    const double lastShort = b.lineCount < kLines ? b.blockRight - lineRight[std::size_t(b.lineCount)] : 0.0;
    if (mirrored) {
        // Back to the page: the block from its left end to its right
        // start, the largest right its lines reach.
        const double left = std::max(0.0, W - b.blockRight), right = W - b.blockLeft;
        b.blockLeft = left;
        b.blockRight = b.maxEffRight = right;
    }

    // The nearest vertical rule right of the block beside its lines.
    if (b.last) b.ruleGap = FindNearestRuleRight(b.blockRight, first, b.last);

    // Widths as a frame and in the flow, in twips.
    b.frameWidth = std::abs(FlowTwips(b.blockRight - b.blockLeft));
    const double slack = pageWidth * 20 * 0.9 > std::max(b.blockLeft * 20 + b.frameWidth, 0.0) ? 3 : 8;
    const double excess = std::min(std::max(-b.minWidthPct, 0.0), slack);
    b.frameWidth += std::abs(FlowTwips(excess));
    if (b.minWidthPct < -1.0 && lastShort < 100.0 && (b.ruleGap > 10 || b.ruleGap < 0))
        b.frameWidth = std::abs(FlowTwips(excess + 3.0 + b.blockRight - b.blockLeft));
    double room = options.NarrowRightRoom || (b.ruleGap >= 0 && b.ruleGap <= 10) ? 3 : slack;
    if (b.ruleGap < 6.0) room = 0;
    b.room = room;
    b.flowWidth = std::abs(FlowTwips(std::min(std::max(-b.minWidthPct, 0.0), room) + b.blockRight - b.blockLeft));
    // A paragraph of more than five lines that ends left of the page's
    // middle flows, ragged, up to the right margin (unless the layout mode
    // 1 keeps blocks as they are). The page test for pages of graphics
    // alone (IsGraphicsOnlyPage, the page's IsPictureOnlyPage) never holds
    // here: the block itself is text. A region's column
    // is narrow by design and keeps its own width.
    if (regionWriting <= 0 && options.GetLayoutSettings().layoutPassMode != 1 &&
        pageWidth * 20 * 0.5 > std::max(b.blockLeft * 20 + b.frameWidth, 0.0) && std::min(kLines, b.lineCount) > 5) {
        b.flowWidth = FlowTwips(pageWidth - b.blockLeft - marginRight);
        b.justify = false;
        b.stretched = true;
    }
    b.blockWidthPt = FlowClampInt(std::trunc(b.blockRight - b.blockLeft));
    return b;
}

void PDF2Document::WriteODFTokenFrame(Token* first, double left, int topTwips, int widthTwips, int avgHalfPoints)
{
    if (odfBody.EndsWith("</text:p>\n")) {
        odfBody.SeekBack(10);
    } else {
        WriteODFParagraphStyle("fo:margin-top=\"0.00pt\" fo:line-height=\"10.00pt\"");
        odfBody << "<text:p text:style-name=\"P" << pageNumber << "_" << odfParaStyleCount << "\">";
    }
    ++odfFrameCount;
    odfBody << "   <draw:frame draw:style-name=\"fr1\" draw:name=\"Frame" << odfFrameCount
            << "\" text:anchor-type=\"paragraph\" svg:x=\"" << Fixed(std::min(left, 1584.0), 2) << "pt\" svg:y=\""
            << Fixed(std::min(topTwips, FlowkMaxTwips) * 0.05, 2) << "pt\" svg:width=\""
            << Fixed(widthTwips * 0.05 + 5.0, 2) << "pt\" draw:z-index=\"0\">\n    <draw:text-box"
            << " fo:min-height=\"" << Fixed(0.5 * avgHalfPoints, 2) << "pt\">\n";
    WriteODFParagraphStyle("fo:text-align=\"justify\"");
    WriteODFParagraph("");
    WriteTokenText(first, false, true, 0, false);
    odfBody << "    </draw:text-box>\n   </draw:frame>\n</text:p>\n";
}

Token* PDF2Document::WriteFlowingFrame(Token* first, const FlowBlock& block, double groupTop, bool wml)
{
    const int groupTopAbs = std::max(1, FlowTwips(groupTop));
    const int groupTopRel = std::max(1, FlowTwips(groupTop - sectionTop));
    const int x = std::min(FlowTwips(block.blockLeft), FlowkMaxTwips);
    const int y = std::min(groupTopAbs, FlowkMaxTwips);
    const int avgHalf = block.avgHalfPoints;
    // The token's width against its estimate, a little narrower right
    // before a vertical rule.
    const double width = double(first->x2) - first->x1;
    const double estimate = EstimateTokenWidth(first);
    double percent = 100;
    if (estimate > 5.0) {
        percent = width * 100 / estimate;
        if (block.ruleGap >= 0 && block.ruleGap < 6.0) percent -= 2;
    }
    if (odfOutput) {
        WriteODFTokenFrame(first, block.blockLeft, groupTopRel, block.frameWidth, avgHalf);
    } else if (wml) {
        TextOut& w = GetWMLBodyStream();
        w << "   <w:p>\n    <w:pPr>\n     <w:framePr w:w=\"" << block.frameWidth + 100
          << "\" w:wrap=\"auto\" w:vAnchor=\"page\" w:hAnchor=\"page\" w:x=\"" << x << "\" w:y=\"" << y
          << "\" />\n      <w:spacing w:after=\"0\" w:line=\""
          << FlowClampInt(std::trunc((FlowBottomOf(first) - FlowTopOf(first)) * 20))
          << "\" w:lineRule=\"atLeast\" />\n    </w:pPr>\n";
        wmlParagraphMark = w.Position();
        // The runs go before the paragraph's end.
        w << "   </w:p>\n";
        FlushWMLDrawingRuns(first, 0, 0, percent, false, false);
    } else {
        TextOut& rtf = GetRTFBodyStream();
        rtf << "\\par\\pard\\qj\\pvpg\\phpg\\posx" << x << "\\posy" << y << "\\absw" << block.frameWidth + 100
            << " ";
        previousY = groupTopAbs - FlowTwips(sectionTop + 3.0);
        const int count = int(GetTokenTextSize(first));
        const bool number = IsNumber(FlowTextOf(first), false, 0, options.DecimalComma);
        rtf << "\\expndtw"
            << int(std::trunc(GetRTFCharExpansion(percent, avgHalf, count, options.MaxCharScale, width, 0.39)))
            << "\\charscalex" << GetRTFCharScale(percent, avgHalf, count, number, options.MaxCharScale, width, 0.39)
            << " ";
        WriteTokenText(first, false, true, 0, false);
    }
    frameRun = true;
    pendingLead = 0;
    return first;
}

void PDF2Document::WriteWMLPageLine()
{
    TextOut& w = GetWMLBodyStream();
    // (The type of the empty line is its paragraph mark's, inside the
    // paragraph properties, where the schema has it.)
    w << "   <w:p>\n    <w:pPr>\n      <w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\" />\n"
         "    <w:rPr>\n"
         "      <w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:cs=\"Times New Roman\" />\n"
         "      <w:sz w:val=\"24\" />\n      <w:szCs w:val=\"24\" />\n    </w:rPr>\n    </w:pPr>\n";
    if (currentY == 200) currentY = 240;
    if (!wmlPendingDrawings.Empty()) {
        w << wmlPendingDrawings.text;
        wmlPendingDrawings.text.clear();
    }
    wmlParagraphMark = w.Position();
    w << "   </w:p>\n";
}

Token* PDF2Document::WriteFlowingParagraph(Token* first, bool, bool skipPageLayout, int publicationMode,
                                           int presentationMode, int format)
{
    if (publicationMode != 0 || (presentationMode != 0 && presentationMode != 1))
        CORVANE_THROW(operationNotAvailable, "Corvane::Morx::PDF2Document::WriteFlowingParagraph",
                      Bast::ToWStr(pageNumber));
    const bool wml = WMLFormat(format, "Corvane::Morx::PDF2Document::WriteFlowingParagraph");
    if (!first) return nullptr;
    // The paragraph-end mark between two calls is the item's `handled` flag,
    // which the word-processing layout clears on every text item.
    auto belongs = [&](const Token* t) {
        if (!t || !t->use || t->type != textToken || t->ruledTableIndex >= 0) return false;
        if (regionWriting > 0) return t->colParRegion == regionWriting && t->colParColumn == columnWriting;
        return t->paragraph && t->colParRegion == 0 && t->groupId == lastColumnItemY;
    };
    if (!belongs(first)) return first->previous;

    // --- the text alone (RTF, a region's column): each paragraph's words
    // one after the other in a plain indented paragraph.
    if (options.TextOnly && regionWriting > 0 && !wml && !odfOutput && !skipPageLayout) {
        TextOut& out = GetRTFBodyStream();
        if (out.EndsWith(" ")) out.SeekBack(1);
        out << (skipNextPar ? "\\pard" : "\\par\\pard");
        skipNextPar = false;
        out << "\\par\\pard\\li1400\\ri1200\\sb0\\sl-240\\slmult0 ";
        Token* written = nullptr;
        for (Token* t = first; t; t = t->next) {
            if (!belongs(t) || (t != first && (t->colParMarker == 1 || t->colParMarker == 2 || t->colParMarker == 6)))
                return written;
            if (written && written->handled) return written;
            // (Words of two tokens stay apart.)
            if (written && !FlowTextOf(written).empty() && FlowTextOf(written).back() != L' ' &&
                !FlowTextOf(t).empty() && FlowTextOf(t).front() != L' ' && !out.EndsWith(" "))
                out << " ";
            WriteTokenText(t, false, true, 0, false);
            written = t;
        }
        // (At the chain's end too: the column goes on after the last
        // token written, not after the first.)
        return written;
    }

    // --- measurement
    const bool modesZero = presentationMode == 0 && publicationMode == 0;
    // A region's column measures its blocks by its own rules.
    if (regionWriting > 0 && first->colParMarker == 2) frameRun = false;
    const FlowBlock block = regionWriting > 0 ? MeasureColumnBlock(first, modesZero) : MeasureFlowingBlock(first, modesZero);
    Token* last = block.last;
    last->handled = true;
    const int lineCount = block.lineCount;
    const int avgHalf = block.avgHalfPoints;
    // An ODF run's text style takes the token's width on the page.
    const auto FitOdfRun = [&](const Token* t, double scale) {
        const double w = double(t->x2) - t->x1;
        const int count = int(GetTokenTextSize(t));
        const bool number = IsNumber(FlowTextOf(t), false, 0, options.DecimalComma);
        runCharExpand = GetRTFCharExpansion(scale, avgHalf, count, options.MaxCharScale, w, 0.39);
        runCharScale = GetRTFCharScale(scale, avgHalf, count, number, options.MaxCharScale, w, 0.39);
        defaultFont.letterSpacing = runCharExpand;
        if (runCharScale != defaultFont.charScale) odfStyleChanged = true;
        defaultFont.charScale = runCharScale;
    };
    const int maxHalfPoints = block.maxHalfPoints;
    const double blockLeft = block.blockLeft, blockRight = block.blockRight, maxBaseline = block.maxBaseline;
    const bool aligned = block.aligned, justify = block.justify;
    // The top of the block's group (the smallest top of its tokens).
    const auto groupTopOf = [&] {
        double top = FlowTopOf(first);
        for (const Token* t = first; t; t = t->next) {
            if (t->groupId == first->groupId) top = std::min(top, FlowTopOf(t));
            if (t == last) break;
        }
        return top;
    };

    // --- frame: a lone line in the bottom zone standing apart from the
    // token before it, and every block once a frame was written on the
    // page, is a frame holding the block's first token (the following
    // tokens come in later calls).
    if (presentationMode == 0 && regionWriting <= 0) {
        bool frame = frameRun;
        const Token* q = first->previous;
        if (!frame && lineCount == 1 && q && FlowBottomOf(first) > pageHeight - options.WriterValueB) {
            const double half = double(avgHalf / 2);
            frame = FlowBottomOf(first) - FlowBottomOf(q) > avgHalf || q->x1 > first->x2 + half ||
                    first->x1 > q->x2 + half;
        }
        if (frame) return WriteFlowingFrame(first, block, groupTopOf(), wml);
    }
    // In a region's column: the bottom zone's frames and a large initial
    // letter.
    if (presentationMode == 0 && regionWriting > 0) {
        if (ColumnBlockInBottomZone(first, block)) return WriteColumnFrame(first, block, wml);
        if (Token* letter = WriteColumnInitialLetter(first, block, wml, skipPageLayout)) return letter;
    }

    // --- alignment: the layout's for a block of lines, the page's text
    // extent for a single line.
    FlowAlign align = FlowAlign::left;
    bool rightAligned = false;
    const int layoutAlign = first->AsText().paragraphAlignment;
    if (lineCount > 1 && layoutAlign == 2) align = FlowAlign::centre;
    else if (lineCount > 1 && layoutAlign == 3) align = FlowAlign::right;
    else if (justify && aligned && !options.WriterFlagB && !options.NoJustification) align = FlowAlign::justified;
    // Lines of large type that end at one edge but do not start at one (or
    // may not be justified) are set flush right.
    else if (justify && avgHalf > 40) {
        align = FlowAlign::right;
        rightAligned = true;
    } else if (lineCount == 1 && contentRight > contentLeft) {
        const double width = contentRight - contentLeft;
        const double centre = (blockLeft + blockRight) / 2;
        if (blockLeft > contentLeft + 10 && std::fabs(centre - (contentLeft + contentRight) / 2) <= 4 &&
            blockRight - blockLeft < 0.9 * width)
            align = FlowAlign::centre;
        else if (std::fabs(blockRight - contentRight) <= 4 && blockLeft > contentLeft + 0.3 * width)
            align = FlowAlign::right;
    }

    // --- reading direction: the paragraph's text goes right to left when
    // most of its words do (CountStrongWords); its tokens are put into reading
    // order for that direction, and the paragraph and its runs say so.
    std::size_t ltrCount = 0, rtlCount = 0;
    double firstLineRight = first->x2;
    for (const Token* t = first; t; t = t->next) {
        if (t->type == textToken) CountStrongWords(t->AsText().GetText(), ltrCount, rtlCount);
        if (t->row == first->row) firstLineRight = std::max(firstLineRight, double(t->x2));
        if (t == last) break;
    }
    const bool rightToLeft = ParagraphDirectionOf(ltrCount, rtlCount) == TextDirection::rightToLeft;
    paragraphDirection = rightToLeft ? TextDirection::rightToLeft : TextDirection::leftToRight;
    rtfRunDirection = -1;
    struct DirectionReset {
        PDF2Document& d;
        ~DirectionReset() { d.paragraphDirection = TextDirection::byMajority; }
    } directionReset{*this};

    // --- paragraph head
    TextOut& rtf = GetRTFBodyStream();
    // The first line's indent from the paragraph's start: its left edge, or
    // its right one when the paragraph runs right to left.
    const int firstIndentTw =
        std::max(0, FlowTwips(rightToLeft ? blockRight - firstLineRight : first->x1 - blockLeft));
    int spaceBefore = std::max(1, FlowTwips(FlowBaselineOf(first) - sectionTop));
    // The page's first paragraph in WordprocessingML is one empty line of
    // 12-point type (the RTF page starts with its bookmark line): the
    // page's 200 twips of start become that line's 240. The drawings
    // waiting for a paragraph go into it. A block above the position
    // reached writes none (below).
    bool wmlPageLine = false;
    if (wml && !skipPageLayout && first == bookmarkItem && regionWriting <= 0 && presentationMode == 0 &&
        !(std::max(1, FlowTwips(groupTopOf() - sectionTop)) < currentY)) {
        WriteWMLPageLine();
        wmlPageLine = true;
    }
    // The line height: the type's natural one (more over underscores, which
    // sit below the baseline); the lines' own pitch for several lines; for
    // one line no more than the room above it. Never below 9 half-points'
    // worth per half-point (8.5 for a number standing alone).
    int lineSpacing = FlowClampInt(std::trunc(maxHalfPoints * 11.5));
    const bool loneNumber =
        block.tokenCount == 1 && IsNumber(FlowTextOf(first), false, 0, options.DecimalComma);
    const int minSpacing =
        std::max(20, loneNumber ? FlowClampInt(std::trunc(8.5 * maxHalfPoints)) : 9 * maxHalfPoints);
    // A region's column measures its line height by its own rules (below):
    // a space before may be left out there.
    bool spaceAllowed = true;
    if (regionWriting > 0) {
        // The lines' pitch by their bottoms (from the second token's line
        // when that starts just below the first); one line no higher than
        // its distance from the line above; never below 9 average half-
        // points' worth per half-point, as 9.5 for small type and at least
        // 8 otherwise.
        const int firstBottomRel = std::max(1, FlowTwips(FlowBottomOf(first) - sectionTop));
        spaceBefore = firstBottomRel;
        if (lineCount > 1) {
            double firstBottom = FlowBottomOf(first);
            const Token* n = first->next;
            if (n && FlowBottomOf(n) > firstBottom && FlowBottomOf(n) - firstBottom < 6) firstBottom = FlowBottomOf(n);
            lineSpacing = FlowTwips((block.maxBottom - firstBottom) / (lineCount - 1));
        } else if (const Token* p = first->previous) {
            const double d = FlowBottomOf(first) - FlowBottomOf(p);
            if (d > 0 && FlowTwips(d) < lineSpacing) {
                lineSpacing = FlowTwips(d);
                if (maxHalfPoints < 14) spaceAllowed = false;
            }
        }
        if (lineSpacing < 9 * avgHalf)
            lineSpacing = avgHalf < 15 ? FlowClampInt(std::trunc(avgHalf * 9.5)) : std::max(lineSpacing, 8 * avgHalf);
    } else if (block.underscoreSeen) {
        lineSpacing = FlowClampInt(12.0 * maxHalfPoints);
    }
    if (regionWriting <= 0 && lineCount > 1) {
        lineSpacing = FlowTwips(float((maxBaseline - FlowBaselineOf(first)) / (lineCount - 1)));
        // A first token set a little high (a raised initial, say): the
        // pitch from the second one's line when that is wider.
        const Token* n = first->next;
        if (n && FlowBaselineOf(first) < FlowBaselineOf(n) && FlowBaselineOf(n) < FlowBaselineOf(first) + 6) {
            const int alt = FlowTwips(float((maxBaseline - FlowBaselineOf(n)) / (lineCount - 1)));
            if (alt > minSpacing) lineSpacing = alt;
        }
    } else if (regionWriting <= 0) {
        if (block.tokenCount > 1) {
            const int groupTopRel = std::max(1, FlowTwips(groupTopOf() - sectionTop));
            const int lastY = std::max(1, FlowTwips(FlowBaselineOf(last) - sectionTop));
            spaceBefore = std::max(spaceBefore, std::max(groupTopRel, lastY));
        }
        const double gap = ((spaceBefore - currentY) - pendingLead) * 23 / 19;
        if (lineSpacing > gap) lineSpacing = FlowClampInt(std::trunc(std::max(gap, 5.0 * maxHalfPoints)));
    }
    if (regionWriting <= 0 && lineSpacing < minSpacing) {
        // The first line keeps its place: the larger height comes out of
        // the space before.
        if (first != bookmarkItem && lineCount > 1) currentY += minSpacing - lineSpacing;
        lineSpacing = minSpacing;
    }
    // A right-to-left line of its own that is not centred keeps its right
    // edge, where its reading starts.
    if (rightToLeft && lineCount == 1 && align == FlowAlign::left) align = FlowAlign::right;
    // The indents of the paragraph's start (indentPt) and end (rightIndent)
    // sides: left and right, the other way round when it runs right to left.
    const FlowAlign endAligned = rightToLeft ? FlowAlign::left : FlowAlign::right;
    const FlowAlign startAligned = rightToLeft ? FlowAlign::right : FlowAlign::left;
    double indentPt = 0;
    if (rightToLeft && lineCount == 1 && align == startAligned)
        indentPt = std::max(0.0, flowRight - firstLineRight);
    else if (!((align == FlowAlign::centre || align == endAligned) && lineCount == 1))
        indentPt = rightToLeft ? std::max(0.0, flowRight - blockRight)
                               : std::max(0.0, (lineCount == 1 ? first->x1 : blockLeft) - flowLeft);
    // Flush right by its line ends: the left indent leaves an average type
    // size of room. So does a single line set flush right, from the
    // block's left edge (a block reaching into the margin keeps its place
    // there).
    if (lineCount == 1 && align == FlowAlign::right && !rightToLeft) {
        const double x = blockLeft - flowLeft;
        indentPt = x < 0 ? x : std::max(x - avgHalf, 0.0);
    } else if (rightAligned && !rightToLeft) {
        indentPt = std::max(0.0, indentPt - avgHalf);
    }
    // The end indent keeps the block's width in the flow: the room from
    // its start edge to the end margin less the flow width, less a few
    // average type sizes of slack (fewer beside a vertical rule).
    int rightIndent = 0;
    if (lineCount > 1 && align != FlowAlign::centre && align != endAligned) {
        // In a region's column the room runs to the next column.
        if (regionWriting > 0 && !rightToLeft)
            rightIndent = ColumnRightIndent(ColumnRightEdge(columnWriting, regionWriting),
                                            std::abs(FlowTwips(blockRight - blockLeft)), FlowTwips(blockLeft), avgHalf);
        else
            rightIndent = FlowRightIndent(FlowTwips(rightToLeft ? blockRight - flowLeft : flowRight - blockLeft),
                                          block.flowWidth, avgHalf, block.ruleGap,
                                          options.NarrowRightRoom || (modesZero && IsReflowMode()));
        if (options.WriterFlagB || options.NoRightIndent) rightIndent = 0;
    }
    // Lines set flush right end where the page shows them, not at the
    // flow's edge.
    if (lineCount > 1 && align == FlowAlign::right && !rightToLeft && regionWriting <= 0 && !options.WriterFlagB &&
        !options.NoRightIndent)
        rightIndent = std::max(0, FlowTwips(flowRight - blockRight));
    if (presentationMode == 1) {
        WritePPTFlowingBlock(first, last, blockLeft, lineCount, lineSpacing, spaceBefore);
        previousY = currentY;
        currentY = lineCount == 1 ? spaceBefore : std::max(spaceBefore, FlowTwips(maxBaseline - sectionTop));
        blockY = lastFlowBlockY = currentY;
        lastWriterKind = 1;
        return last;
    }
    // A positioned paragraph (skipPageLayout) sits in a frame at the
    // block's left edge and its group's top, as wide as the block's frame
    // width and 100 twips of room; a block of several lines whose spacing
    // exceeds its type's natural one starts that much higher.
    std::string positioned;
    // WordprocessingML: where the paragraph's tab stops go, inside its
    // properties (-1 before they are written).
    long long pPrMark = -1;
    if (skipPageLayout) {
        const double groupTop = groupTopOf();
        const int groupTopRel = std::max(1, FlowTwips(groupTop - sectionTop));
        int posY = std::min(groupTopRel, FlowkMaxTwips);
        const int natural = FlowClampInt(std::trunc(11.5 * maxHalfPoints));
        if (lineCount > 1 && lineSpacing > 1 + natural) posY = std::max(posY - lineSpacing + natural, 0);
        const int posX = std::min(FlowTwips(blockLeft), FlowkMaxTwips);
        const int width = block.frameWidth + 100;
        positioned = wml ? "     <w:framePr w:w=\"" + std::to_string(width) +
                               "\" w:wrap=\"auto\" w:vAnchor=\"page\" w:hAnchor=\"page\" w:x=\"" +
                               std::to_string(posX) + "\" w:y=\"" + std::to_string(posY) + "\" />\n"
                         : "\\pvpg\\phpg\\posx" + std::to_string(posX) + "\\posy" + std::to_string(posY) +
                               "\\absw" + std::to_string(width) + " ";
    }
    // A block at the page's bookmark that starts above the position reached
    // measures its room from the section's top, in RTF and the word-
    // processing package alike; in RTF it goes into the page's first
    // paragraph: no paragraph of its own.
    const bool aboveReached = !odfOutput && !skipPageLayout && first == bookmarkItem &&
                              std::max(1, FlowTwips(groupTopOf() - sectionTop)) < currentY;
    const bool intoFirstParagraph = aboveReached && !wml;
    if (first == bookmarkItem && !odfOutput && !wml && !intoFirstParagraph) pendingLead = 41.0;
    if (first == bookmarkItem && !wmlPageLine && (aboveReached || spaceBefore < currentY)) currentY = 0;
    // The space before: the room above the first line once its height is
    // placed, less how far the paragraph would reach into the bottom
    // margin (with 300 twips of grace); a single line without room shrinks
    // towards what there is (never below minSpacing). A paragraph that
    // cannot start higher moves down.
    const auto settleSpaceBefore = [&]() {
        if (regionWriting > 0) {
            // A column's paragraph whose line does not fit above it takes
            // a smaller line height (never below 9 half-points' worth),
            // shared among its lines; what is still missing moves it down.
            const auto gapOf = [&](int spacing) {
                return spaceBefore - FlowClampInt(std::trunc(spacing * FlowkLeadFactor + pendingLead)) - currentY;
            };
            int gap = gapOf(lineSpacing);
            const int floor = 9 * maxHalfPoints;
            if (gap < 0 && lineSpacing > floor && lineCount >= 1) {
                int spacing = lineCount == 1
                                  ? std::min(FlowClampInt(std::trunc(((spaceBefore - currentY) - pendingLead) * 23 / 19)),
                                             lineSpacing)
                                  : lineSpacing + gap / lineCount;
                spacing = std::max(spacing, floor);
                const int old = lineSpacing;
                gap = gapOf(spacing);
                if (lineCount > 1) gap += (lineCount - 1) * (old - spacing);
                lineSpacing = spacing;
            }
            if (gap < 0) spaceBefore -= gap;
            return spaceAllowed ? std::max(gap, 0) : 0;
        }
        const auto room = [&](int excess) {
            return spaceBefore - FlowClampInt(std::trunc(lineSpacing * FlowkLeadFactor + pendingLead)) - currentY -
                   excess;
        };
        const int bottomExcess = FlowClampInt(std::trunc(
            std::max(lineSpacing * 4.0 / 23 + spaceBefore - (pageHeight - marginBottom) * 20 + 300.0, 0.0)));
        int sb = room(bottomExcess);
        if (sb < 0 && lineSpacing > minSpacing && lineCount == 1) {
            const auto shrunk = [&](int excess) {
                return FlowClampInt(std::trunc(((spaceBefore - currentY - excess) - pendingLead) * 23 / 19));
            };
            lineSpacing = std::min(shrunk(bottomExcess), lineSpacing);
            lineSpacing = std::max(lineSpacing, minSpacing);
            sb = room(bottomExcess);
        }
        if (sb < 0) spaceBefore -= sb;
        return std::max(sb, 0);
    };
    // A region's column keeps the page's line breaks, as its RTF lines do:
    // before an indented line (with a tab to its start), and, with line-
    // break detection, at every line end but one that fills the block (and
    // even there after a hyphen or in large type).
    const bool keepHyphens = options.KeepLineEndHyphens;
    std::vector<char> columnBreak;
    std::vector<int> columnTab;
    if (regionWriting > 0 && !rightToLeft) {
        std::vector<const Token*> order;
        for (const Token* t = first; t; t = t->next) {
            order.push_back(t);
            if (t == last) break;
        }
        columnBreak.assign(order.size(), 0);
        columnTab.assign(order.size(), -1);
        const int widthTw = std::abs(FlowTwips(blockRight - blockLeft));
        const int tokens = std::max(block.tokenCount, 1);
        const int lastHeight = std::max(1, FlowTwips(FlowBottomOf(last) - FlowTopOf(last)));
        const int h = lastHeight / tokens;
        double baseLeft = marginLeft;
        if (columnWriting > 1 && pageContent && std::size_t(regionWriting) < pageContent->colParRegions.size() &&
            columnWriting <= pageContent->GetColParColNum(regionWriting))
            baseLeft = pageContent->GetColParColPos(regionWriting, columnWriting - 1) / 20.0 - 1.0;
        for (std::size_t k = 1; k < order.size(); ++k) {
            const Token* t = order[k];
            const Token* p = order[k - 1];
            if (t->row <= p->row) continue;
            const double r = p->x2 - blockLeft;
            const bool full = widthTw - r * 20 + 30 <= h && 0.8 * widthTw <= FlowTwips(r) && h >= 250 &&
                              (widthTw - lastHeight) / tokens >= 100;
            const std::wstring& before = FlowTextOf(p);
            // A word broken at the line's end with its hyphen is joined
            // again (unless hyphens are kept): no break inside it.
            const bool joined = !keepHyphens && FlowJoinsHyphen(before);
            const bool marked = avgHalf > 40 || (!before.empty() && before.back() == L'-');
            if (t->x1 - blockLeft > 0.1 * avgHalf) {
                columnBreak[k] = 1;
                columnTab[k] = std::max(0, FlowTwips(t->x1 - baseLeft));
            } else if (options.LineBreakDetection && !joined && (!full || marked)) {
                columnBreak[k] = 1;
            }
        }
    }
    // Lines that end in a kept break are not justified: LibreOffice (ODF)
    // and Word (WordprocessingML) would stretch each of them to the full
    // width; they end where the page's lines end.
    if ((odfOutput || wml) && align == FlowAlign::justified &&
        std::find(columnBreak.begin(), columnBreak.end(), 1) != columnBreak.end())
        align = FlowAlign::left;
    // Filler lines: empty lines of the paragraph's height move it down to
    // its place while the room above it holds more than one more line.
    const auto fillerDue = [&](int extraGap) {
        return spaceBefore - FlowClampInt(std::trunc(lineSpacing * FlowkLeadFactor + pendingLead)) - currentY -
                   extraGap >
               lineSpacing;
    };
    // ODF and WordprocessingML (the RTF ones follow the paragraph start
    // below). A region's column keeps its space before: its columns'
    // first paragraphs are levelled by it.
    if ((odfOutput || wml) && !flowingRtf && !skipPageLayout && regionWriting <= 0 && modesZero) {
        for (int filler = 0; filler < FlowkMaxFillerLines && fillerDue(0); ++filler) {
            if (odfOutput) {
                defaultFont.odfLeftIndent = std::min(indentPt, 1584.0);
                WriteODFParagraphStyle(rightToLeft ? FlowOdfAlignRightToLeft(align) : FlowOdfAlign(align));
                InsertOOStyleProperties("fo:margin-left=\"" + Fixed(defaultFont.odfLeftIndent, 2) +
                                            "pt\" fo:margin-top=\"0.00pt\" fo:line-height=\"" +
                                            Fixed(lineSpacing * 0.05, 2) + "pt\"",
                                        false);
                WriteODFParagraph("");
            } else {
                WriteMSWordSpacerParagraph(std::min(FlowTwips(indentPt), FlowkMaxTwips), lineSpacing, false);
            }
            previousY = currentY;
            currentY += lineSpacing;
            // In flow, the shapes the text has now passed go into the
            // filler line.
            if (wml) WriteShapesAbove(currentY + 100, first);
        }
    }
    if (odfOutput) {
        int sb = !flowingRtf && !skipPageLayout ? settleSpaceBefore() : 0;
        // A column's first paragraph after a column break keeps only the
        // space it has beyond the first column's first paragraph (its
        // column starts below that one's space); where it has less, the
        // first column's space before is brought down to it and the rest
        // put after that paragraph.
        const bool regionStart = regionWriting > 0 && !skipPageLayout && first->colParMarker == 1;
        if (regionStart) {
            odfMarginPatchPos = -1;
            columnBreakOffset = sb;
        } else if (regionWriting > 0 && !skipPageLayout && (first->colParMarker == 2 || first->colParMarker == 6)) {
            const int d = sb - columnBreakOffset;
            if (d < 0 && columnWriting == 2 && PatchODFColumnMargin(sb, -d)) columnBreakOffset = sb;
            sb = std::max(d, 0);
        }
        WriteODFParagraphStyle(rightToLeft ? FlowOdfAlignRightToLeft(align) : FlowOdfAlign(align));
        // The start and end indents go into the left and right margins in
        // either direction: LibreOffice reads the margins of a right-to-left
        // paragraph as its start and end ones, as it does Word's.
        const std::string margins = "fo:margin-top=\"" + Fixed(sb * 0.05, 2) + "pt\" fo:margin-bottom=\"0.00pt\"";
        // Tabs are set from the paragraph's left margin.
        defaultFont.odfLeftIndent = std::min(indentPt, 1584.0);
        // The end margin leaves LibreOffice an average type size of the
        // end indent as room for its wider line breaking (a region's column
        // four of its line sizes); it never goes negative.
        const int endSlack = regionWriting > 0 ? 4 * maxHalfPoints : avgHalf;
        std::string properties = "fo:margin-left=\"" + Fixed(std::min(indentPt, 1584.0), 2) +
                                 "pt\" fo:margin-right=\"" + Fixed(std::max(rightIndent - endSlack, 0) * 0.05, 2) + "pt\" " +
                                 (regionStart ? std::string() : margins + " ") + "fo:line-height=\"" +
                                 Fixed(lineSpacing * 0.05, 2) + "pt\"";
        if (lineCount > 1) properties += " fo:text-indent=\"" + Fixed(firstIndentTw * 0.05, 2) + "pt\"";
        if (rightToLeft) properties += " style:writing-mode=\"rl-tb\"";
        if (!pendingOdfParagraphProperties.empty()) properties += " " + pendingOdfParagraphProperties;
        pendingOdfParagraphProperties.clear();
        InsertOOStyleProperties(properties, false);
        // The region's first margins, with room for the later change.
        if (regionStart) InsertOOStyleProperties(margins + std::string(kODFMarginRoom, ' '), true);
        WriteODFParagraph("");
    } else if (wml) {
        const int sb = !flowingRtf && !skipPageLayout ? settleSpaceBefore() : 0;
        TextOut& w = GetWMLBodyStream();
        // Of a right-to-left paragraph, left and right name the start and
        // the end.
        w << "   <w:p>\n    <w:pPr>\n";
        pPrMark = wmlTabMark = w.Position();
        w << positioned;
        if (rightToLeft) w << "      <w:bidi />\n";
        w << "      <w:spacing w:before=\"" << std::min(sb, FlowkMaxTwips) << "\" w:after=\"0\" w:line=\""
          << std::clamp(lineSpacing, 1, FlowkMaxTwips) << "\" w:lineRule=\"exact\" />\n";
        const bool firstLineIndent = lineCount > 1 && firstIndentTw > 0;
        // The frame of a positioned paragraph places it: no left and right
        // indents, only the first line's.
        if (!skipPageLayout)
            w << "      <w:ind w:left=\"" << std::min(FlowTwips(indentPt), FlowkMaxTwips) << "\" w:right=\""
              << std::min(rightIndent, FlowkMaxTwips) << "\"";
        else if (firstLineIndent)
            w << "      <w:ind";
        if (firstLineIndent) w << " w:firstLine=\"" << std::min(firstIndentTw, FlowkMaxTwips) << "\"";
        if (!skipPageLayout || firstLineIndent) w << " />\n";
        w << "      <w:jc w:val=\"" << (rightToLeft ? FlowWmlAlignRightToLeft(align) : FlowWmlAlign(align))
          << "\" />\n    </w:pPr>\n";
        wmlParagraphMark = w.Position();
        w << "   </w:p>\n";
    } else {
        if (!intoFirstParagraph) rtf << (skipNextPar && !skipPageLayout ? "\\pard" : "\\par\\pard");
        skipNextPar = false;
        WriteRTFSectionBreak(first);
        rtf << FlowRtfAlign(align) << (rightToLeft ? "\\rtlpar " : " ") << positioned;
        if (flowingRtf) {
            if (lineCount > 1 && firstIndentTw > 0) rtf << "\\fi" << firstIndentTw << " ";
        } else {
            const int liTw = std::min(FlowTwips(indentPt), FlowkMaxTwips);
            if (!skipPageLayout) {
                // A later column starts below the room its column break
                // already gives.
                const int extraGap = regionWriting > 0 && first->colParMarker == 2 ? columnBreakOffset : 0;
                for (int filler = 0; filler < FlowkMaxFillerLines && fillerDue(extraGap); ++filler) {
                    rtf << "\\li" << liTw << "\\sb0\\sl-" << lineSpacing << "\\slmult0 \\par\\pard" << FlowRtfAlign(align);
                    if (rightToLeft) rtf << "\\rtlpar";
                    previousY = currentY;
                    currentY += lineSpacing;
                }
            }
            const int sb = settleSpaceBefore();
            // The frame of a positioned paragraph places it: no indents.
            if (!skipPageLayout && rightToLeft) {
                // The start and end indents, as LibreOffice reads \\li and
                // \\ri of a right-to-left paragraph, and as \\lin and \\rin
                // are meant.
                rtf << "\\li" << liTw << "\\lin" << liTw;
                if (lineCount > 1) rtf << "\\ri" << rightIndent << "\\rin" << rightIndent;
            } else if (!skipPageLayout) {
                rtf << "\\li" << liTw;
                if (lineCount > 1) rtf << "\\ri" << rightIndent;
            }
            // A frame after a column paragraph takes back some of its space
            // before.
            if (regionWriting > 0 && sb > 10) spaceBeforePos = rtf.Position();
            rtf << "\\sb" << sb << "\\sl-" << lineSpacing << "\\slmult0";
            if (lineCount > 1 && firstIndentTw > 0) rtf << "\\fi" << firstIndentTw;
            rtf << " ";
        }
    }
    yOffset = pendingLead;
    pendingLead = lineSpacing * 4 / 23.0;
    previousY = currentY;
    // (A column's lines are measured by their bottoms.)
    currentY = lineCount == 1 ? spaceBefore
                              : std::max(spaceBefore, FlowTwips((regionWriting > 0 ? block.maxBottom : maxBaseline) -
                                                                sectionTop));
    blockY = currentY;
    lastFlowBlockY = blockY;
    lastWriterKind = 1;
    long long tabDefPos = odfOutput ? -1 : rtf.Position() - 1;
    // A region's column keeps its lines as the page shows them.
    if (regionWriting > 0 && !wml && !odfOutput && !rightToLeft)
        return WriteColumnLines(first, last, block, rightIndent, tabDefPos, skipPageLayout);

    // --- lines and runs: in reading order, which in a right-to-left
    // paragraph takes each line's tokens from the right.
    std::vector<Token*> order;
    for (Token* t = first; t; t = t->next) {
        order.push_back(t);
        if (t == last) break;
    }
    if (rightToLeft) {
        for (std::size_t from = 0; from < order.size();) {
            std::size_t to = from + 1;
            while (to < order.size() && order[to]->row == order[from]->row) ++to;
            std::reverse(order.begin() + std::ptrdiff_t(from), order.begin() + std::ptrdiff_t(to));
            from = to;
        }
    }
    // The room between a token and the one read before it.
    const auto gapAfter = [&](const Token* before, const Token* t) {
        return rightToLeft ? double(before->x1) - t->x2 : double(t->x1) - before->x2;
    };
    Token* prevToken = nullptr;
    bool dropHyphen = false;
    // The width percentage of the last token of the block's second-to-last
    // line, which a token alone on the last line may take over.
    double prevLineScale = -1.0;
    const int secondLastRow = first->row + lineCount - 2, lastRow = first->row + lineCount - 1;
    // A token's width on the page against the width its text takes in the
    // output fonts (a little narrower just left of a vertical rule); the
    // flag tells that it took over the line before's.
    const auto widthPercent = [&](Token* t, bool& tookLineScale) {
        tookLineScale = false;
        const double est = EstimateTokenWidth(t);
        double scale = 100;
        if (est > 5.0) {
            scale = (std::min(pageWidth, double(t->x2)) - t->x1) * 100 / est;
            if (block.ruleGap >= 0 && block.ruleGap < 6.0) scale -= 2;
        }
        if (lineCount > 1 && t->row == secondLastRow) prevLineScale = scale;
        const bool alone = lineCount > 1 && t->row == lastRow && !(t->previous && t->previous->row == t->row) &&
                           !(t->next && t->next->row == t->row);
        if (alone && prevLineScale > 0) {
            // A last line set a little wider or narrower than the one
            // before keeps its look; a much narrower one only within the
            // room at the right edge and short of the right margin.
            const double d = prevLineScale - scale;
            const bool take = d <= 1.0 || (d <= block.room - 3 && scale > 0 &&
                                           t->x1 + (double(t->x2) - t->x1) * prevLineScale / scale <=
                                               pageWidth - marginRight - 10.0);
            if (take) {
                scale = prevLineScale;
                tookLineScale = true;
            }
        }
        return scale;
    };
    // The free room right of a token, up to the next one of its line or the
    // page's right edge.
    const auto gapAfterToken = [&](const Token* t) {
        const Token* n = t->next;
        if (n && n->row == t->row) return double(float(n->x1) - t->x2);
        return pageWidth - t->x2;
    };
    // An RTF run's head: its offset from the line, its letter spacing and
    // its width scale.
    const auto rtfRunHead = [&](Token* t, double scale, bool tookLineScale, int vOffset) {
        const double w = double(t->x2) - t->x1;
        const int count = int(GetTokenTextSize(t));
        const bool number = IsNumber(FlowTextOf(t), false, 0, options.DecimalComma);
        // Times spaces its letters a little wider; a token with room
        // after it is squeezed a little less.
        double factor = 0.39;
        const std::vector<int>& ids = t->AsText().GetFontIDs();
        if (count > 2 && t->AsText().fontId != 0 && fontTrackers && !ids.empty()) {
            const auto f = fontTrackers->Get(ids.front());
            if (f && f->GetName().find(L"Times") != std::wstring::npos) factor = 0.44;
        }
        if (count == 1) factor = 0.0;
        const double gap = gapAfterToken(t);
        int expansion =
            int(std::trunc(GetRTFCharExpansion(scale, avgHalf, count, options.MaxCharScale, w, factor)));
        if (gap > 10.0 && expansion < -7) ++expansion;
        const double second = factor > 0.43 && gap > 5.0 ? 0.51 : factor;
        // Every run says its offset, so that one raised token does
        // not raise the ones after it (10 half-points at most).
        if (std::abs(vOffset) > 1)
            rtf << (vOffset > 0 ? "\\up" : "\\dn") << std::min(std::abs(vOffset), 10) << " ";
        else
            rtf << (vOffset == 0 && FlowTextOf(t).find(L'_') != std::wstring::npos ? "\\up1 " : "\\up0 ");
        // A token that took over the line before's percentage is
        // scaled as a long run.
        const int runCount = tookLineScale ? 71 : count;
        rtf << "\\expndtw" << expansion << "\\charscalex"
            << GetRTFCharScale(scale, avgHalf, runCount, number, options.MaxCharScale, w, second);
        if (!rtf.EndsWith(" ")) rtf << " ";
    };
    // The page's own line ends, outside a region's column and in left-to-
    // right paragraphs (a region's column decides its breaks above): what
    // goes between a token and the next one when that one starts a line.
    enum class LineEnd { space, lineBreak, indented };
    const bool ownLineEnds = columnBreak.empty() && !rightToLeft;
    const bool breaksAllowed = options.LineBreakDetection && options.KeepLineBreaks;
    // A token opened an indented line and no line has kept its end as a
    // break since: a short line keeps no break of its own then.
    bool indentBreak = false;
    // A tab took a gap on the first line; WordprocessingML then keeps no
    // break for a short line.
    bool firstLineTab = false;
    LineEnd pendingEnd = LineEnd::space;
    // The right edge reached by the text written so far (leaders included).
    double lastRight = modesZero ? std::max(double(first->x2), ExtendedRight(first)) : double(first->x2);
    // Positions of tabs: inside the frame of a positioned paragraph.
    const auto tabX = [&](const Token* t) { return skipPageLayout ? t->x1 - blockLeft : double(t->x1); };
    const auto tabTwips = [&](double x) { return std::max(0, FlowTwips(x - marginLeft)); };
    // A token set apart as a raised initial (the group check let it in).
    const auto raisedInitial = [&](const Token* t) { return regionWriting <= 0 && t->groupId != lastColumnItemY; };
    // Whether a line break was written at the RTF body's end.
    const auto rtfEndsInBreak = [&] { return RtfLineBreakNearEnd(rtf.text) != std::string::npos; };
    // A line that ends in a hyphen inside a word: whether the hyphen stays
    // (and the line keeps its end as a break).
    const auto keepsHyphen = [&](const std::wstring& text) {
        if (options.KeepLineEndHyphens) return true;
        const int lines = std::max(lineCount, 1);
        if (std::min(block.flowWidth - block.lineTokenWidth, block.lineTokenWidth) / lines < 100) return true;
        // A token of one word keeps it; so does a word of digits, slashes,
        // signs or hyphens.
        if (text.size() < 4 || text.find(L' ') >= text.size() - 3) return true;
        const std::size_t space = text.find_last_of(L' ', text.size() - 2);
        for (std::size_t i = space + 1; i + 1 < text.size(); ++i) {
            const wchar_t c = text[i];
            if (std::iswdigit(wint_t(c)) || c == L'/' || c == L'\\' || c == L'-' || c == L'+') return true;
        }
        return false;
    };
    // Whether a line that ended w points from the paragraph's start edge
    // keeps its end as a break: a full line of a wide paragraph flows on;
    // any other keeps it (tighter when reflowing).
    const auto keepsShortLineEnd = [&](double w) {
        if (options.ReflowMode == 2 || options.GetLayoutSettings().layoutPassMode == 1) return false;
        const bool narrow = !skipPageLayout && modesZero && IsReflowMode();
        const long long a = narrow ? 50 : 250, b = narrow ? 50 : 500, factor = narrow ? 2 : 1;
        const long long lines = std::max(lineCount, 1), width = block.lineTokenWidth, flow = block.flowWidth;
        const bool full = flow - w * 20 * 0.97 <= double(factor * width / lines) && flow * 0.8 <= FlowTwips(w) &&
                          (flow - width) / lines >= a && width / lines >= b;
        return !full;
    };
    // The line end between t and n (n on a later line), decided before t
    // is written: whether t's end keeps its break, whether n opens an
    // indented line, and whether t's hyphen goes.
    const auto decideLineEnd = [&](const Token* t, const Token* n, bool& dehyphen) {
        dehyphen = false;
        const std::wstring& text = FlowTextOf(t);
        bool keepLineBreak = avgHalf > 40 || options.WriterFlagB || options.PlainParagraphs;
        bool lineBreak = false;
        // A word broken at the line's end is joined again where its line
        // runs on into the next; WordprocessingML keeps the line as it is.
        if (!text.empty() && text.back() == L'-') {
            if (wml) lineBreak = true;
            else if (keepsHyphen(text)) keepLineBreak = true;
            else if (!indentBreak) dehyphen = true;
        }
        if (breaksAllowed && (keepLineBreak || block.stretched || t->row <= block.urlLine ||
                              (block.maxEffRight > t->x2 + avgHalf && !IsReflowMode()))) {
            lineBreak = true;
            indentBreak = false;
        }
        LineEnd end = LineEnd::space;
        if (!raisedInitial(n)) {
            if (options.KeepLineBreaks && n->row > first->row && align != FlowAlign::right &&
                n->x1 - blockLeft > double(avgHalf / 2)) {
                indentBreak = true;
                firstLineTab = false;
                end = LineEnd::indented;
            } else if (!indentBreak && breaksAllowed && !(wml && firstLineTab)) {
                // The ended line's width, to the right edge t reaches.
                const double w = (modesZero ? std::max(double(t->x2), ExtendedRight(t)) : double(t->x2)) - blockLeft;
                if (keepsShortLineEnd(w)) lineBreak = true;
            }
        }
        if (end == LineEnd::indented || lineBreak) dehyphen = false;
        return end == LineEnd::indented ? end : lineBreak ? LineEnd::lineBreak : LineEnd::space;
    };
    // Writes the line end decided before t.
    const auto writeLineEnd = [&](Token* t, LineEnd end, bool joined, bool& wmlSpace, bool& wmlBreakPending) {
        if (end == LineEnd::indented) {
            const int tab = tabTwips(tabX(t));
            if (wml) {
                AppendToWMLParagraph("          <w:r>\n            <w:br />\n          </w:r>\n");
                InsertMSWordTabStop(t, pPrMark, tab, false);
            } else if (odfOutput) {
                const std::string broken = std::string(FlowkLineBreak) + std::string(FlowkSpanEnd);
                if (odfBody.EndsWith(FlowkSpanEnd) && !odfBody.EndsWith(broken)) {
                    odfBody.SeekBack(FlowkSpanEnd.size());
                    odfBody << FlowkLineBreak << FlowkSpanEnd;
                }
                WriteTab(tabDefPos, tab, false, nullptr);
            } else {
                if (!rtfEndsInBreak()) rtf << "\\line";
                WriteTab(tabDefPos, tab, false, nullptr);
            }
        } else if (end == LineEnd::lineBreak) {
            if (wml) {
                wmlBreakPending = true;
            } else if (odfOutput) {
                if (odfBody.EndsWith(FlowkSpanEnd)) {
                    odfBody.SeekBack(FlowkSpanEnd.size());
                    odfBody << FlowkLineBreak << FlowkSpanEnd;
                }
            } else if (!rtfEndsInBreak()) {
                rtf << "\\line ";
            }
        } else if (!joined) {
            wmlSpace = true;
        }
    };
    // An indented line start inside the paragraph (RTF): the first of a run
    // of them opens a paragraph of its own where its line break was kept;
    // the next line start that is not indented gets a space before it when
    // the run held more than one.
    const bool plainFirst = first->type != textToken || IsPlainTextClass(first->AsText().textClass);
    bool markerSeen = false, markerSpace = false;
    for (std::size_t k = 0; k < order.size() && ownLineEnds; ++k) {
        Token* t = order[k];
        if (GetTokenTextSize(t) == 0) continue;
        bool wmlSpace = false, wmlBreakPending = false, joinedBySpace = false;
        if (prevToken && t->row > prevToken->row) {
            const std::wstring& before = FlowTextOf(prevToken);
            // No space after a hyphen kept at a line's end, nor after a
            // space.
            const bool noSpace = dropHyphen || before.back() == L' ' || before.back() == L'-';
            writeLineEnd(t, pendingEnd, noSpace, wmlSpace, wmlBreakPending);
            if (wmlSpace && !wml) {
                wmlSpace = false;
                joinedBySpace = true;
                if (odfOutput) InsertOOCharTextSpan(" ");
                else if (!rtf.EndsWith(" ")) rtf << " ";
            }
        } else if (prevToken) {
            const double gap = double(t->x1) - lastRight;
            if (prevToken->row == first->row && gap > 0.05 * std::trunc(1.5 * avgHalf)) {
                // A gap on the first line: a tab to the item's place.
                const int tab = tabTwips(tabX(t));
                if (wml) InsertMSWordTabStop(t, pPrMark, tab, false);
                else WriteTab(tabDefPos, tab, false, nullptr);
                firstLineTab = true;
            } else if (double(t->x1) - prevToken->x2 > 0.1 * std::min(FlowSizeOf(t), FlowSizeOf(prevToken)) &&
                       FlowTextOf(prevToken).back() != L' ' && FlowTextOf(prevToken).back() != L'-' &&
                       FlowTextOf(t).front() != L' ') {
                // Tokens closer than a tenth of their type touch.
                if (wml) wmlSpace = true;
                else if (odfOutput) InsertOOCharTextSpan(" ");
                else rtf << " ";
            }
        }
        // A numbered item's label left alone at the very end of the page's
        // text is written like any other token: its item goes on on the
        // next page, and leaving it out would lose it from the document.
        if (!wml && !odfOutput && modesZero) {
            if (t->lineStartMarker == 1 && t->x1 > blockLeft + block.blockWidthPt * 0.037) {
                if (!markerSeen) {
                    if (plainFirst && t != first) {
                        const std::size_t at = RtfLineBreakNearEnd(rtf.text);
                        if (at != std::string::npos && at + 6 == rtf.text.size()) {
                            rtf.SeekBack(6);
                            rtf << "\\par\\sb0\t";
                        }
                    }
                    markerSpace = false;
                    markerSeen = true;
                } else {
                    markerSpace = markerSeen = true;
                }
            } else {
                if (markerSpace && t->lineStartMarker == 1 && plainFirst && !joinedBySpace) rtf << " ";
                markerSeen = markerSpace = false;
            }
        }
        // The line end after t, when the next token starts a line.
        const Token* next = k + 1 < order.size() ? order[k + 1] : nullptr;
        dropHyphen = false;
        pendingEnd = LineEnd::space;
        if (next && next->row > t->row) pendingEnd = decideLineEnd(t, next, dropHyphen);
        // Raised and lowered type (superscripts, subscripts): the token's
        // bottom against its line's baseline, in half-points; a drop goes
        // no deeper than a fifth of the block's largest type. A raised
        // initial is measured from the baseline of the text before it.
        int vOffset = int(2.0f * (float(FlowBaselineOf(t)) - float(FlowBottomOf(t))));
        if (vOffset < -2 && std::abs(vOffset) > 0.2 * maxHalfPoints) vOffset = int(std::trunc(-0.2 * maxHalfPoints));
        if (prevToken && raisedInitial(t)) vOffset = int(2.0f * (float(FlowBaselineOf(prevToken)) - float(FlowBottomOf(t))));
        bool tookLineScale = false;
        const double scale = widthPercent(t, tookLineScale);
        if (wml) {
            FlushWMLDrawingRuns(t, vOffset, wmlSpace ? -1 : 0, scale, dropHyphen, wmlBreakPending);
            if (ExtendedRight(t) > t->x2) InsertMSWordTabStop(t, pPrMark, tabTwips(ExtendedRight(t)), true);
        } else {
            if (!odfOutput) {
                rtfRunHead(t, scale, tookLineScale, vOffset);
            } else {
                FitOdfRun(t, scale);
            }
            WriteTokenText(t, false, !dropHyphen, 0, false);
            if (ExtendedRight(t) > t->x2) WriteTab(tabDefPos, tabTwips(ExtendedRight(t)), true, nullptr);
            // RTF: the block's last word is followed by a space.
            const std::wstring& text = FlowTextOf(t);
            if (!odfOutput && t == last && !text.empty() && text.back() != L' ' && text.back() != L'-') rtf << " ";
        }
        prevToken = t;
        if (modesZero) lastRight = std::max(double(t->x2), ExtendedRight(t));
    }
    // A region's column (WordprocessingML and ODF): the first line's gaps
    // as tabs from the column's left edge, numbers in columns a tab apart,
    // and each token scaled to the width it has on the page, a little less
    // close to the column's end.
    const bool columnLines = !columnBreak.empty();
    const int columnAvail = columnLines ? ColumnRightEdge(first->colParColumn, first->colParRegion) - rightIndent : 0;
    double columnLeft = marginLeft;
    if (columnLines && first->colParColumn > 1 && pageContent &&
        std::size_t(first->colParRegion) < pageContent->colParRegions.size() &&
        first->colParColumn - 1 < pageContent->GetColParColNum(first->colParRegion))
        columnLeft = pageContent->GetColParColPos(first->colParRegion, first->colParColumn - 1) / 20.0 - 1.0;
    const auto lineEndKind = [&](const Token* t) {
        const int d = columnAvail - FlowTwips(t->x2) + 10;
        return d < 3 * avgHalf ? 1 : d < 5 * avgHalf ? 2 : 0;
    };
    const auto columnScale = [&](Token* t) {
        const double estimate = EstimateTokenWidth(t);
        double scale = estimate > 0.5 * FlowSizeOf(t) ? (double(t->x2) - t->x1) * 100 / estimate : 100;
        if (lineEndKind(t) != 0) {
            if (columnAvail - FlowTwips(t->x2) < avgHalf)
                scale = scale > 102 ? std::max(scale * 0.9, 100.0) : scale * 0.96;
            else
                scale *= 0.98;
        }
        // Words a little closer than a space on the first line close up.
        const std::wstring& text = FlowTextOf(t);
        const Token* n = t == last ? nullptr : t->next;
        if (!odfOutput && avgHalf > 2 && n && n->row == first->row && !text.empty() && text.back() != L' ' &&
            text.back() != L'-') {
            const double g = double(n->x1) - t->x2, sixth = avgHalf / 6.0;
            if (g >= 0.05 * avgHalf && g <= sixth) {
                const double f = (1 - g / sixth) * 0.75;
                const double count = double(text.size());
                scale = count * scale / (count + f);
            }
        }
        return scale * 0.99;
    };
    // The tab before a token of the column's first line, in twips from the
    // column's left edge; -1 when the gap takes none.
    const auto columnFirstLineTab = [&](const Token* p, const Token* t) {
        const double prevRight = std::max(double(p->x2), ExtendedRight(p));
        const double gap = t->x1 - prevRight;
        const int tabPos = FlowTwips(t->x1 - columnLeft);
        const int kind = lineEndKind(t);
        const auto numeric = [](const std::wstring& s) {
            return !s.empty() && (IsCurrency(s[0]) || IsNumber(s, false, 0, false));
        };
        if (gap > std::max(avgHalf / 2, 7) ||
            (lineCount == 1 && gap > std::max((prevRight - p->x1) / 3, double(avgHalf / 4))))
            return std::max(0, tabPos - (kind == 2 ? 20 : kind == 1 ? 50 : 5));
        if (gap > std::max(avgHalf / 4, 4) && numeric(FlowTextOf(p)) && numeric(FlowTextOf(t)))
            return std::max(0, tabPos - (kind == 0 ? 5 : 20));
        return -1;
    };
    for (std::size_t k = 0; k < order.size() && !ownLineEnds; ++k) {
        Token* t = order[k];
        if (GetTokenTextSize(t) > 0) {
            // WordprocessingML: the separator before the token's runs.
            bool wmlSpace = false, wmlBreakPending = false;
            if (prevToken) {
                const bool lineEnd = t->row > prevToken->row;
                if (lineEnd) {
                    const bool shortLine = (rightToLeft ? prevToken->x1 - avgHalf > blockLeft : prevToken->x2 + avgHalf < blockRight) &&
                                           align != FlowAlign::justified;
                    // A right-to-left line ends at its left: it keeps its
                    // break by the rules of a left-to-right one, mirrored.
                    const bool keepBreak =
                        !columnBreak.empty()
                            ? columnBreak[k] != 0
                            : options.KeepLineBreaks &&
                                  (avgHalf > 40 || shortLine ||
                                   (rightToLeft && breaksAllowed && keepsShortLineEnd(blockRight - prevToken->x1)));
                    if (keepBreak && wml && !columnTab.empty() && columnTab[k] >= 0) {
                        // The break, then a tab to the line's start.
                        AppendToWMLParagraph("          <w:r>\n            <w:br />\n          </w:r>\n");
                        InsertMSWordTabStop(t, pPrMark, columnTab[k], false);
                    } else if (keepBreak && wml) {
                        wmlBreakPending = true;
                    } else if (wml) {
                        wmlSpace = !dropHyphen;
                    } else if (keepBreak) {
                        if (odfOutput) {
                            if (odfBody.EndsWith(FlowkSpanEnd)) {
                                odfBody.SeekBack(FlowkSpanEnd.size());
                                odfBody << FlowkLineBreak << FlowkSpanEnd;
                                if (!columnTab.empty() && columnTab[k] >= 0) InsertOOCharTextSpan("\t");
                            }
                        } else {
                            rtf << "\\line ";
                        }
                    } else if (!dropHyphen) {
                        if (odfOutput) InsertOOCharTextSpan(" ");
                        else if (!rtf.EndsWith(" ")) rtf << " ";
                    }
                } else if (columnLines && prevToken->row == first->row && columnFirstLineTab(prevToken, t) >= 0) {
                    const int pendingTab = columnFirstLineTab(prevToken, t);
                    if (wml) InsertMSWordTabStop(t, pPrMark, pendingTab, t->afterLeader);
                    else WriteTab(tabDefPos, pendingTab, t->afterLeader, nullptr);
                } else if (!columnLines && gapAfter(prevToken, t) > 2 * std::max(FlowSizeOf(t), 1.0) &&
                           prevToken->row == first->row && !rightToLeft) {
                    // A wide gap on a line: a tab to the item's place.
                    if (wml) InsertMSWordTabStop(t, pPrMark, std::max(0, FlowTwips(t->x1 - marginLeft)), false);
                    else if (odfOutput) InsertOOCharTextSpan("\t");
                    else WriteTab(tabDefPos, std::max(0, FlowTwips(t->x1 - marginLeft)), false, nullptr);
                } else if (gapAfter(prevToken, t) > 0.1 * std::min(FlowSizeOf(t), FlowSizeOf(prevToken)) &&
                           FlowTextOf(prevToken).back() != L' ' && FlowTextOf(t).front() != L' ' &&
                           !(rightToLeft && FlowTextOf(t).back() == L' ')) {
                    // (A right-to-left token not yet written holds its text
                    // in drawn order, its first character last.)
                    if (wml) wmlSpace = true;
                    else if (odfOutput) InsertOOCharTextSpan(" ");
                    else rtf << " ";
                }
            }
            // A hyphen at the end of a line inside a word goes when the next
            // line follows (words of right-to-left lines are not joined).
            const Token* next = k + 1 < order.size() ? order[k + 1] : nullptr;
            dropHyphen = !keepHyphens && !rightToLeft && next && next->row > t->row && FlowJoinsHyphen(FlowTextOf(t)) &&
                         !(k + 1 < columnBreak.size() && columnBreak[k + 1]);
            // Raised and lowered type (superscripts, subscripts): the token's
            // bottom against its line's baseline, in half-points; a drop
            // goes no deeper than a fifth of the block's largest type.
            int vOffset = int(2.0f * (float(FlowBaselineOf(t)) - float(FlowBottomOf(t))));
            if (vOffset < -2 && std::abs(vOffset) > 0.2 * maxHalfPoints)
                vOffset = int(std::trunc(-0.2 * maxHalfPoints));
            bool tookLineScale = false;
            const double scale = columnLines ? columnScale(t) : widthPercent(t, tookLineScale);
            if (odfOutput && columnLines) FitOdfRun(t, scale);
            if (wml) {
                FlushWMLDrawingRuns(t, vOffset, wmlSpace ? -1 : 0, scale, dropHyphen, wmlBreakPending);
                if (ExtendedRight(t) > t->x2 + 1 && !rightToLeft)
                    InsertMSWordTabStop(t, pPrMark, std::max(0, FlowTwips(ExtendedRight(t) - marginLeft)), true);
                prevToken = t;
                continue;
            }
            if (!odfOutput) {
                rtfRunHead(t, scale, tookLineScale, vOffset);
            }
            WriteTokenText(t, false, !dropHyphen, 0, false);
            if (ExtendedRight(t) > t->x2 + 1 && !rightToLeft) {
                if (odfOutput) InsertOOCharTextSpan("\t");
                else WriteTab(tabDefPos, std::max(0, FlowTwips(ExtendedRight(t) - marginLeft)), true, nullptr);
            }
            prevToken = t;
        }
    }
    // A paragraph never ends with a line break, nor an ODF one with a
    // space.
    if (odfOutput) {
        const std::string tail = std::string(FlowkLineBreak) + std::string(FlowkSpanEnd);
        if (odfBody.EndsWith(tail)) {
            odfBody.SeekBack(tail.size());
            odfBody << FlowkSpanEnd;
        }
        const std::string spaced = " " + std::string(FlowkSpanEnd);
        if (odfBody.EndsWith(spaced)) {
            odfBody.SeekBack(spaced.size());
            odfBody << FlowkSpanEnd;
        }
        // The writers after this one start from plain runs again.
        if (defaultFont.charScale != 100 || defaultFont.letterSpacing != 0.0) odfStyleChanged = true;
        defaultFont.charScale = 100;
        defaultFont.letterSpacing = 0.0;
        defaultFont.odfLeftIndent = 0.0;
    } else if (!wml) {
        const std::size_t at = RtfLineBreakNearEnd(rtf.text);
        if (at != std::string::npos) rtf.SeekBack(rtf.text.size() - at);
    }
    // The character direction goes back to left to right after the
    // paragraph (it is not reset by the next paragraph's mark).
    if (!odfOutput && !wml && rtfRunDirection == 2) rtf << "\\ltrch ";
    return last;
}

}  // namespace Corvane::Morx
