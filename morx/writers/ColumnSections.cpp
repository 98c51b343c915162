// Multi-column regions as column sections: an RTF continuous section with
// its column widths and spaces, or an ODF section with its columns; each
// column's paragraphs get their heads from the flowing-paragraph writer,
// and in RTF their lines token by token here, the columns apart by column
// breaks.

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <map>

#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/writers/DocumentConversion.h"

namespace Corvane::Morx {

namespace {

struct SectionColumn {
    double left{0}, right{0};  // points
    int widthTw{0}, columnSpace{0};
};

double ColumnBottomOf(const Token* t) { return std::max(t->y1, t->y2); }
double ColumnMiddleOf(const Token* t) { return (double(t->y1) + double(t->y2)) * 0.5; }
double ColumnSizeOf(const Token* t) { return t->type == textToken ? t->AsText().fontSize : 0; }
int ColumnTwips(double points) { return std::clamp(PointsToTwips(std::isfinite(points) ? points : 0.0), -31680, 31680); }

const std::wstring& ColumnTextOf(const Token* t)
{
    static const std::wstring empty;
    return t && t->type == textToken ? t->AsText().GetText() : empty;
}

bool EndsWithAny(const std::wstring& s, wchar_t a, wchar_t b) { return !s.empty() && (s.back() == a || s.back() == b); }

// Whether a "\line" control word occurs in the stream's last 7 characters,
// and where (index within them), -1 when not. A backslash escaped by an odd
// run of backslashes before it is text (a path ending in "\line", say).
int LineBreakInTail(const TextOut& out)
{
    const std::size_t n = out.text.size();
    const std::size_t from = n > 7 ? n - 7 : 0;
    const std::size_t at = out.text.find("\\line", from);
    if (at == std::string::npos) return -1;
    std::size_t k = at;
    while (k > 0 && out.text[k - 1] == '\\') --k;
    return (at - k) % 2 ? -1 : int(at - from);
}

}  // namespace

void PDF2Document::WriteRTFSectionMargins()
{
    // The page's own margins, as its head gives them, unless the margins
    // are the document's.
    if (options.MarginsMode != 0 || !exactLayout) return;
    GetRTFBodyStream() << "\\marglsxn" << PointsToTwips(marginLeft) << "\\margrsxn" << PointsToTwips(marginRight)
                       << "\\margtsxn-" << PointsToTwips(std::fabs(marginTop)) << "\\margbsxn-"
                       << PointsToTwips(std::fabs(marginBottom));
}

bool PDF2Document::PatchODFColumnMargin(int spaceBefore, int spaceAfter)
{
    if (odfMarginPatchPos <= 0) return false;
    std::string& styles = odfAutomaticStyles.text;
    const std::size_t at = std::size_t(odfMarginPatchPos);
    const std::string head = "fo:margin-top=\"";
    if (at >= styles.size() || styles.compare(at, head.size(), head) != 0) return false;
    // The old margins and the room after them, rewritten in place.
    const std::string bottom = "fo:margin-bottom=\"";
    const std::size_t below = styles.find(bottom, at);
    if (below == std::string::npos || below > at + 40) return false;
    const std::size_t end = styles.find('"', below + bottom.size());
    if (end == std::string::npos) return false;
    std::size_t room = end + 1;
    while (room < styles.size() && styles[room] == ' ') ++room;
    const std::string margins = "fo:margin-top=\"" + Fixed(spaceBefore * 0.05, 2) + "pt\" fo:margin-bottom=\"" +
                                Fixed(spaceAfter * 0.05, 2) + "pt\"";
    if (margins.size() + 1 > room - at) return false;
    styles.replace(at, room - at, margins + std::string(room - at - margins.size(), ' '));
    return true;
}

int PDF2Document::CalcColumnSpace(int column, int region) const
{
    if (!pageContent) CORVANE_THROW(wrongParam, "Corvane::Morx::PDF2Document::CalcColumnSpace");
    const Tokenizer& content = *pageContent;
    const int n = content.GetColParColNum(region);
    const int right = column < n - 1 ? content.GetColParColPos(region, column + 1)
                                     : PointsToTwips(pageWidth) - PointsToTwips(marginRight);
    const long long gap = (long long)right - content.GetColParColPos(region, column) -
                          content.GetColParColWidth(region, column);
    if (gap <= 30) return 20;
    if (gap <= 100) return 40;
    if (gap <= 150) return 60;
    if (gap <= 200) return 110;
    return 160;
}

void PDF2Document::CalcColumnWidthAndSpace(int column, int region, int& width, int& space) const
{
    space = CalcColumnSpace(column, region);
    const Tokenizer& content = *pageContent;
    const int n = content.GetColParColNum(region);
    const long long pos = content.GetColParColPos(region, column);
    long long w = 0;
    // The first column runs from the left margin to the second one, so a
    // region of a single column has no width here (the query of column 1
    // fails); the last one runs to the right margin.
    if (column == 0) w = (long long)content.GetColParColPos(region, 1) - PointsToTwips(marginLeft) - space;
    else if (column < n - 1) w = (long long)content.GetColParColPos(region, column + 1) - space - pos;
    if (column == n - 1) {
        w = std::max<long long>(
            (long long)PointsToTwips(pageWidth) - PointsToTwips(marginRight) - space - pos, 0);
        if (w < 101) w = 100;
    }
    width = int(std::clamp<long long>(w, -31680, 31680));
}

bool PDF2Document::SectionRightToLeft(int region) const
{
    return pageContent && pageContent->IsColParRegionRightToLeft(region) && pageContent->GetColParColNum(region) >= 2;
}

std::vector<PDF2Document::SectionColumnMeasure> PDF2Document::SectionColumnMeasures(int region) const
{
    std::vector<SectionColumnMeasure> columns;
    if (!pageContent || region <= 0 || std::size_t(region) >= pageContent->colParRegions.size()) return columns;
    const int n = pageContent->GetColParColNum(region);
    if (n < 2) return columns;
    for (int c = 0; c < n; ++c) {
        SectionColumnMeasure m;
        m.column = c;
        CalcColumnWidthAndSpace(c, region, m.width, m.space);
        columns.push_back(m);
    }
    if (SectionRightToLeft(region)) {
        // Each gap goes to the column on its right, the one read before it;
        // the space by the right margin goes to the last column read.
        const int marginSpace = columns.back().space;
        for (int c = n - 1; c > 0; --c) columns[std::size_t(c)].space = columns[std::size_t(c - 1)].space;
        columns.front().space = marginSpace;
        std::reverse(columns.begin(), columns.end());
    }
    return columns;
}

double PDF2Document::FindNearestRuleRight(double x, const Token* a, const Token* b) const
{
    if (!pageContent || !a || !b) return -1.0;
    const double top = ColumnMiddleOf(b), bottom = ColumnMiddleOf(a);
    double best = -1.0;
    for (const RuleSegment& r : pageContent->verticalRules)
        if (std::max(r.from, r.to) > top && std::min(r.from, r.to) < bottom && r.position > x &&
            (best < 0 || r.position - x < best))
            best = r.position - x;
    return best;
}

void PDF2Document::MarkColumnParagraphEnds(Token* first, int column, int region)
{
    // The run of lines in progress.
    int lines = 0, indent = 0, lineTokens = 0;
    bool leftSet = false, leader = false;
    double left = 0, maxGap = 0;
    float width = 0, prevWidth = 0;
    double bottom = 0, prevBottom = 0;
    Token* lineFirst = nullptr;  // the first token of the current line
    Token* candidate = nullptr;  // the last token of the line before it
    Token* p = nullptr;          // the column's previous token
    const auto restart = [&] {
        lines = 0;
        leftSet = false;
        indent = 0;
    };
    // Counts an indent of the line that just ended (p its last token).
    const auto countIndent = [&] {
        if (lineTokens > 1 && maxGap > ColumnSizeOf(p)) ++indent;
        else if (lineFirst && lineFirst->x1 - left > ColumnSizeOf(lineFirst) / 5) ++indent;
    };
    // Every token of the page is looked at about twice at most: a break
    // before a line goes back to that line only.
    for (Token* t = first; t;) {
        if (t->colParColumn != column || t->colParRegion != region) {
            t = t->next;
            continue;
        }
        if (p && t->row <= p->row) {
            width += t->x2 - p->x2;
            maxGap = std::max(maxGap, double(t->x1) - p->x2);
        } else {
            if (lines == 0) {
                leftSet = false;
                width = prevWidth = 0;
            } else {
                countIndent();
                const bool indented = lineFirst && lineFirst->x1 - left > ColumnSizeOf(lineFirst) / 5;
                const double below = ColumnBottomOf(t) - bottom, above = bottom - prevBottom;
                const bool before = candidate &&
                                    (indent > 1 || (lines > 2 && indented) ||
                                     (lines >= 2 && (0.75 * width > prevWidth || above > 1.44 * below)));
                if (before) {
                    // The line that just ended starts a paragraph: it is
                    // read again as the first line of a new run.
                    candidate->handled = true;
                    restart();
                    p = candidate;
                    t = candidate->next;
                    candidate = nullptr;
                    continue;
                }
                bool after = lines >= 2 && (below > 1.44 * above || width < 0.75 * prevWidth);
                after = after || std::abs(ColumnSizeOf(p) - ColumnSizeOf(t)) > 1.5;
                if (p->type == textToken && t->type == textToken) {
                    const int a = p->AsText().fontId, b = t->AsText().fontId;
                    after = after || (a != 0 && b != 0 && a != b);
                }
                after = after || leader;
                if (after) {
                    p->handled = true;
                    restart();
                }
            }
            ++lines;
            lineTokens = 0;
            maxGap = 0;
            lineFirst = t;
            candidate = p;
            prevWidth = width;
            width = t->x2 - t->x1;
            prevBottom = bottom;
            bottom = ColumnBottomOf(t);
        }
        if (!leftSet || t->x1 < left) left = t->x1;
        leftSet = true;
        if (ExtendedRight(t) > t->x2) leader = true;
        ++lineTokens;
        p = t;
        t = t->next;
    }
    if (lines > 0 && p) {
        countIndent();
        const bool indented = lineFirst && lineFirst->x1 - left > ColumnSizeOf(lineFirst) / 5;
        if (candidate && (indent > 1 || (lines > 2 && indented))) candidate->handled = true;
    }
}

int PDF2Document::ColumnRightEdge(int column, int region) const
{
    const int pageRight = PointsToTwips(pageWidth) - PointsToTwips(marginRight);
    if (!pageContent || region <= 0 || std::size_t(region) >= pageContent->colParRegions.size()) return pageRight - 10;
    const int n = pageContent->GetColParColNum(region);
    if (n <= 0 || column < 1 || column > n) return pageRight - 10;
    const int space = CalcColumnSpace(column - 1, region);
    return (column < n ? pageContent->GetColParColPos(region, column) : pageRight) - space;
}

int PDF2Document::ColumnRightIndent(int rightEdge, int blockWidth, int blockLeftTw, int avgHalfPoints)
{
    long long indent = (long long)rightEdge - blockWidth - blockLeftTw;
    const long long m = std::max(avgHalfPoints, 20);
    if (indent > 5 * m) indent -= 5 * m;
    else if (indent > 3 * m) indent -= 3 * m;
    return int(std::clamp<long long>(indent, -31680, 31680));
}

Token* PDF2Document::WriteColumnLines(Token* first, Token* last, const FlowBlock& block, int rightIndent,
                                      long long parPropsPos, bool skipPageLayout)
{
    TextOut& rtf = GetRTFBodyStream();
    const int avgHalf = block.avgHalfPoints;
    const int region = first->colParRegion;
    const double blockLeft = block.blockLeft;
    const int blockWidth = std::abs(ColumnTwips(block.blockRight - block.blockLeft));
    const int tokenCount = std::max(block.tokenCount, 1);
    const int lastTokenHeight = std::max(1, ColumnTwips(ColumnBottomOf(last) - std::min(last->y1, last->y2)));
    const int rightEdge = ColumnRightEdge(first->colParColumn, region);
    const int avail = rightEdge - rightIndent;
    const bool breaks = options.LineBreakDetection;
    const double shiftLimit = 2 * options.ScriptShiftFactor;
    const int a4 = std::max(avgHalf / 4, 4), a6 = std::max(avgHalf / 6, 4);
    // Per line: its left in twips when all its tokens start there (a line
    // of one run, never raised or lowered as a whole), else -1.
    std::map<int, int> lineLeft;
    for (const Token* q = first; q; q = q->next) {
        const int left = ColumnTwips(q->x1 + 0.5);
        const auto [at, added] = lineLeft.emplace(q->row, left);
        if (!added && at->second != left) at->second = -1;
        if (q == last) break;
    }
    const auto oneRun = [&](const Token* t) {
        const auto at = lineLeft.find(t->row);
        return at != lineLeft.end() && at->second >= 0;
    };
    const auto scriptOffset = [](const Token* t) {
        return SaturatedInt((double(t->rowValue >= 0 ? t->rowValue : ColumnBottomOf(t)) - ColumnBottomOf(t)) * 2);
    };
    const auto lineBreak = [&](bool space) {
        if (LineBreakInTail(rtf) < 0) rtf << (space ? "\\line " : "\\line");
    };
    // A run of line starts indented beyond a few percent of the group's
    // width: the first one opens a paragraph of its own where its line
    // break was kept (unless the paragraph is a list item); the next line
    // start after the run gets a space.
    const bool plainFirst = first->type != textToken || IsPlainTextClass(first->AsText().textClass);
    const double rightRoom = std::trunc(groupRight - blockLeft);
    const double continuationLeft = blockLeft + 0.037 * rightRoom;
    bool continuation = false;
    long long lineStartPos = -1;
    int maxLine = -1;
    bool breakAtLineEnd = false, corrected = false;
    int correctedRow = -1;
    Token* prev = nullptr;
    Token* written = nullptr;
    for (Token* t = first; t; t = t->next) {
        if (corrected && t->row > correctedRow) break;
        if (t->type != textToken || !t->use) {
            if (t == last) break;
            continue;
        }
        const std::wstring& text = ColumnTextOf(t);
        double baseLeft = marginLeft;
        if (skipPageLayout) {
            baseLeft = blockLeft;
        } else if (region > 0 && t->colParColumn > 1 && pageContent &&
                   std::size_t(region) < pageContent->colParRegions.size() &&
                   t->colParColumn - 1 < pageContent->GetColParColNum(region)) {
            baseLeft = pageContent->GetColParColPos(region, t->colParColumn - 1) / 20.0 - 1.0;
        }
        const int tabPos = ColumnTwips(t->x1 - baseLeft);
        const int d = avail - ColumnTwips(t->x2) + 10;
        const int lineEndKind = d < 3 * avgHalf ? 1 : d < 5 * avgHalf ? 2 : 0;
        if (t->row > maxLine && maxLine > 0) lineStartPos = rtf.Position();
        maxLine = std::max(maxLine, t->row);
        const Token* chainPrev = t->previous;
        // --- the separator before t
        if (prev) {
            const double prevRight = std::max(double(prev->x2), ExtendedRight(prev));
            const double gap = t->x1 - prevRight;
            bool tab = false;
            if (t->row == first->row && chainPrev && chainPrev->row == first->row) {
                const bool wide = gap > std::max(avgHalf / 2, 7) ||
                                  (block.lineCount == 1 && gap > std::max((prevRight - prev->x1) / 3, double(avgHalf / 4)));
                const auto numeric = [&](const std::wstring& s) {
                    return !s.empty() && (IsCurrency(s[0]) || IsNumber(s, false, 0, options.DecimalComma));
                };
                if (wide) {
                    tab = true;
                } else if (gap > a4 && numeric(ColumnTextOf(prev)) && numeric(text)) {
                    WriteTab(parPropsPos, tabPos - (lineEndKind == 0 ? 5 : 20), t->afterLeader, &lineStartPos);
                } else if (gap > a4) {
                    rtf << (rtf.EndsWith(" ") ? " " : "  ");
                } else if (gap > a6) {
                    if (!rtf.EndsWith(" ")) rtf << " ";
                } else if (gap <= 0.05 * avgHalf && rtf.EndsWith(" ")) {
                    rtf.SeekBack(1);
                }
            } else if (t->row > first->row && chainPrev && chainPrev->row < t->row) {
                if (t->x1 - blockLeft > 0.1 * avgHalf) {
                    // An indented line keeps its break and its indent.
                    breakAtLineEnd = true;
                    lineBreak(false);
                    WriteTab(parPropsPos, tabPos, false, &lineStartPos);
                } else if (breakAtLineEnd && breaks) {
                    lineBreak(false);
                } else if (ExtendedRight(t) > t->x2) {
                    lineBreak(false);
                }
            } else if (t->row == prev->row && t->row > first->row && gap > 0.5 * avgHalf) {
                if (lineStartPos > 0 && breaks) InsertRTFLineBreak(lineStartPos);
                WriteTab(parPropsPos, tabPos - avgHalf / 2, t->afterLeader, &lineStartPos);
            }
            if (tab) {
                if (lineEndKind != 0) {
                    WriteTab(parPropsPos, tabPos - (lineEndKind == 2 ? 20 : 50), t->afterLeader, &lineStartPos);
                } else {
                    const std::wstring& before = ColumnTextOf(prev);
                    const std::size_t n = rtf.text.size();
                    if (n >= 2 && rtf.text[n - 1] == ' ' && !before.empty() && wchar_t(rtf.text[n - 2]) == before.back())
                        rtf.SeekBack(1);
                    WriteTab(parPropsPos, tabPos - 5, t->afterLeader, &lineStartPos);
                }
            }
            // --- a line that ends short of the block keeps its break
            if (chainPrev && chainPrev->row < t->row) {
                const int h = lastTokenHeight / tokenCount;
                const double r = chainPrev->x2 - blockLeft;
                const bool full = blockWidth - r * 20 + 30 <= h && 0.8 * blockWidth <= ColumnTwips(r) && h >= 250 &&
                                  (blockWidth - lastTokenHeight) / tokenCount >= 100;
                if (!full && !breakAtLineEnd && breaks) lineBreak(true);
            }
        }
        // --- continued lines
        if (!skipPageLayout) {
            if (t->lineStartMarker == 1 && t->x1 > continuationLeft) {
                if (!continuation && t != first && plainFirst) {
                    const int at = LineBreakInTail(rtf);
                    if (at >= 0 && rtf.EndsWith("\\line ") && std::size_t(at) + 6 == std::min<std::size_t>(rtf.text.size(), 7)) {
                        rtf.SeekBack(6);
                        rtf << "\\par\\sb0\t";
                    }
                }
                continuation = true;
            } else {
                // (Not a second space after the line's own.)
                if (continuation && t->lineStartMarker == 1 && plainFirst &&
                    (LineBreakInTail(rtf) >= 0 || !rtf.EndsWith(" ")))
                    rtf << " ";
                continuation = false;
            }
        }
        // --- raised and lowered tokens
        const int o = scriptOffset(t);
        if (std::abs(o) < shiftLimit || std::abs(o) >= 5) {
            rtf << (o == 0 && text.find(L'_') != std::wstring::npos ? "\\up1 " : "\\up0 ");
        } else if (t->row >= 300 || !oneRun(t)) {
            rtf << (o > 0 ? "\\up" : "\\dn") << std::abs(o) << " ";
            if (o <= -4 && !corrected && chainPrev && chainPrev->type == textToken &&
                std::abs(scriptOffset(chainPrev) - o) > 3) {
                InsertRTFSpaceAfter(parPropsPos, lineStartPos, -10 * o);
                corrected = true;
                correctedRow = t->row;
            }
        }
        // --- the character scale that fills the token's width
        const double width = double(t->x2) - t->x1;
        const double estimate = EstimateTokenWidth(t);
        double charScale = estimate > 0.5 * t->AsText().fontSize ? width * 100 / estimate : 100;
        if (lineEndKind != 0) {
            if (avail - ColumnTwips(t->x2) < avgHalf)
                charScale = charScale > 102 ? std::max(charScale * 0.9, 100.0) : charScale * 0.96;
            else
                charScale *= 0.98;
        }
        Token* next = t == last ? nullptr : t->next;
        if (avgHalf > 2 && next && next->row == first->row && !text.empty() && !EndsWithAny(text, L' ', L'-')) {
            const double g = next->x1 - t->x2, sixth = avgHalf / 6.0;
            if (g >= 0.05 * avgHalf && g <= sixth) {
                const double f = (1 - g / sixth) * 0.75;
                const double n = double(text.size());
                charScale = n * charScale / (n + f);
            }
        }
        const int count = int(GetTokenTextSize(t));
        double factor = 0.39;
        if (count == 1) {
            factor = 0;
        } else if (count > 2) {
            const TextToken& tt = t->AsText();
            const int fontId = tt.GetFontIDs().empty() ? 0 : tt.GetFontIDs().front();
            const auto font = fontId != 0 && fontTrackers ? fontTrackers->Get(fontId) : nullptr;
            if (font && font->GetName().find(L"Times") != std::wstring::npos) factor = 0.44;
        }
        const Token* sameLine = t->next && t->next->row == t->row ? t->next : nullptr;
        const double room = sameLine ? sameLine->x1 - t->x2 : pageWidth - t->x2;
        int e = SaturatedInt(GetRTFCharExpansion(charScale, avgHalf, count, options.MaxCharScale, width, factor));
        if (e < -7 && room > 10) ++e;
        const bool number = IsNumber(text, false, 0, options.DecimalComma);
        rtf << "\\expndtw" << e << "\\charscalex"
            << GetRTFCharScale(charScale, avgHalf, count, number, options.MaxCharScale, width,
                               factor > 0.43 && room > 10 ? 0.51 : factor);
        if (charScale > 125 || avgHalf > 40) breakAtLineEnd = true;
        // --- the token and what follows it
        if (!rtf.EndsWith(" ")) rtf << " ";
        WriteTokenText(t, false, true, 0, false);
        if (ExtendedRight(t) > t->x2)
            WriteTab(parPropsPos, ColumnTwips(ExtendedRight(t) - baseLeft), true, &lineStartPos);
        if (!EndsWithAny(text, L' ', L'-') && !rtf.EndsWith(" ")) rtf << " ";
        if (!text.empty() && text.back() == L'-' && next && next->row > t->row) breakAtLineEnd = true;
        if (breakAtLineEnd && next && next->row > t->row && breaks) {
            breakAtLineEnd = false;
            rtf << "\\line ";
        }
        prev = written = t;
        if (t == last) break;
    }
    // A paragraph never ends with a line break.
    const int at = LineBreakInTail(rtf);
    if (at >= 0) rtf.SeekBack(std::size_t(7 - at));
    if (written && written != last) written->handled = true;
    return written ? written : last;
}

PDF2Document::FlowBlock PDF2Document::MeasureColumnBlock(Token* first, bool modesZero)
{
    // The tokens a column block may hold: text that takes part, of the
    // column being written, outside ruled tables; a later column or region
    // start begins a block of its own.
    auto member = [&](const Token* t) {
        if (!t || !t->use || t->type != textToken || t->ruledTableIndex >= 0) return false;
        if (t != first && (t->colParMarker == 1 || t->colParMarker == 2 || t->colParMarker == 6)) return false;
        return t->colParRegion == regionWriting && t->colParColumn == columnWriting;
    };
    auto effRightOf = [&](const Token* t) { return modesZero ? std::max(double(t->x2), ExtendedRight(t)) : double(t->x2); };
    auto halfOf = [](const Token* t) { return std::trunc(2 * ColumnSizeOf(t) + 0.4); };
    auto startsLine = [](const Token* t) { return !t->previous || t->previous->row < t->row; };
    FlowBlock b;
    double prevPassLeft = -1;
    int prevPassAvg = 0;
    for (int pass = 1; pass <= 2; ++pass) {
        b.blockLeft = -1, b.blockRight = -1, b.maxBottom = 0, b.maxBaseline = 0;
        double maxEffRight = -1, minLineRight = -1, lineWidth = 0, maxLineWidth = 0;
        double linePitch = 0, prevLineBottom = 0, firstMaxHalf = 0;
        b.sumHalfPoints = 0, b.tokenCount = 0, b.lineCount = 0;
        int lastLine = 0;
        bool rightEven = true, ended = false;
        b.aligned = true;
        b.bigGap = false;
        Token* prev = first;
        b.last = first;
        b.nextToken = nullptr;
        const auto average = [&] { return b.sumHalfPoints / std::max(b.tokenCount, 1); };
        Token* t = first;
        for (; t; t = t->next) {
            if (!member(t) || ended) break;
            ended = t->handled;
            // A token beyond the page's right edge comes back to a tenth of
            // a point past it (the flowing writer's comes a tenth inside),
            // unless it would overlap its predecessor.
            if (t->x2 > pageWidth) {
                const float s = float(double(t->x2) - pageWidth - double(0.1f));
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
            // A list item starts a block; a number right after a line that
            // ran to the block's right edge is wrapped text, no marker.
            bool end = false;
            if (t != first && (startsLine(t) || first->x1 + 1.0 > t->x1) && IsListMarkerToken(t) &&
                prev->x2 < b.blockRight - ColumnSizeOf(prev))
                end = true;
            const double effRight = effRightOf(t);
            const double bottom = ColumnBottomOf(t);
            if (!end && (b.lineCount == 0 || t->row > lastLine)) {
                // A new line: the block ends at a jump in the pitch or the
                // type, at a line out of the left edge, after a number or
                // a short word alone, after a short line, and at an
                // indent or an uneven right edge.
                bool pitch = true;
                if (linePitch > 0) {
                    if (prevLineBottom <= 0) pitch = false;
                    else if (bottom - prevLineBottom > 1.5 * linePitch) end = true;
                }
                if (pitch && prevLineBottom > 0 &&
                    bottom - prevLineBottom > 2.5 * std::max(ColumnSizeOf(prev), ColumnSizeOf(t)))
                    end = true;
                if (b.lineCount > 2 && !b.aligned) end = true;
                if (b.lineCount == 1 && b.tokenCount == 1) {
                    if (IsNumber(ColumnTextOf(prev), false, 0, options.DecimalComma)) end = true;
                    if (ColumnTextOf(prev).size() < 10 && ColumnTextOf(t).size() < 10) end = true;
                } else if (b.lineCount >= 2 && 0.75 * maxLineWidth > lineWidth) {
                    end = true;
                }
                if (t->row > first->row && t->row > prev->row) {
                    if (b.bigGap) {
                        if (t->x1 - b.blockLeft > 0.5 * average()) end = true;
                    } else if (pass == 2 && t != prev && t->x1 - prevPassLeft > 0.1 * prevPassAvg) {
                        end = true;
                    }
                }
                const double prevEnd = modesZero ? std::max(double(prev->x2), ExtendedRight(t)) : double(prev->x2);
                if (b.lineCount > 1 && b.aligned && rightEven &&
                    std::max(maxEffRight, effRight) - std::min(minLineRight, prevEnd) > 0.7 * average())
                    end = true;
                if (!end) {
                    if (minLineRight < 0 || minLineRight > prevEnd) minLineRight = prevEnd;
                    if (prevLineBottom > 0) linePitch = bottom - prevLineBottom;
                    prevLineBottom = bottom;
                    if (b.lineCount > 2 && std::fabs(t->x1 - b.blockLeft) > 10) b.aligned = false;
                    ++b.lineCount;
                    lastLine = t->row;
                    maxLineWidth = std::max(maxLineWidth, lineWidth);
                    lineWidth = std::trunc(double(t->x2) - t->x1);
                }
            } else if (!end && t != first) {
                lineWidth += std::trunc(double(t->x2) - prev->x2);
            }
            if (end) {
                // The token before t ends the block's paragraph.
                if (prev && prev != t) prev->handled = true;
                break;
            }
            if (b.blockLeft < 0 || b.blockLeft > t->x1) b.blockLeft = std::max(double(t->x1), 0.0);
            b.blockRight = std::max(b.blockRight, effRight);
            b.maxBottom = std::max(b.maxBottom, bottom);
            b.maxBaseline = std::max(b.maxBaseline, double(t->rowValue >= 0 ? t->rowValue : bottom));
            ++b.tokenCount;
            if (t != prev && prev->row == t->row && t->x1 - prev->x2 > 0.05 * std::trunc(3 * ColumnSizeOf(t)))
                b.bigGap = true;
            if (pass == 2 && t != prev && t->row > first->row && t->row > prev->row && t->x1 - prevPassLeft > 0.1 * prevPassAvg)
                b.bigGap = true;
            b.sumHalfPoints += halfOf(t);
            if (t == first && fontTrackers)
                for (const int id : t->AsText().GetFontIDs())
                    if (const auto font = fontTrackers->Get(id)) firstMaxHalf = std::max(firstMaxHalf, 2 * font->GetSize());
            maxEffRight = std::max(maxEffRight, effRight);
            if (b.lineCount == 1) minLineRight = maxEffRight;
            if (minLineRight > 0 && maxEffRight - minLineRight > 0.7 * average()) rightEven = false;
            b.last = prev = t;
            if (t->colParRegion > 0 && t->colParMarker >= 3) {
                t = t->next;
                break;
            }
        }
        b.nextToken = t;
        b.avgHalfPoints = SaturatedInt(std::trunc(b.sumHalfPoints / std::max(b.tokenCount, 1) + 0.5));
        firstMaxHalf = std::max(firstMaxHalf, double(b.avgHalfPoints - 1));
        // The line size of the column's paragraph, in half-points.
        const int lineHalf = SaturatedInt(std::trunc(firstMaxHalf + 0.5));
        b.maxHalfPoints = lineHalf;
        b.lineCount = std::max(b.lineCount, 1);
        b.justify = b.lineCount > 1 && rightEven;
        if (b.lineCount > 1) {
            // The spread of the right ends inside the block's range.
            double spread = 0;
            for (const Token* q = first; q && q != b.nextToken; q = q->next)
                if (q->x2 >= minLineRight && q->x2 <= maxEffRight)
                    spread += std::max(maxEffRight - q->x2, q->x2 - minLineRight);
            if (spread / b.lineCount > 0.4 * b.avgHalfPoints) b.justify = false;
        }
        prevPassLeft = b.blockLeft;
        prevPassAvg = b.avgHalfPoints;
        if (b.lineCount < 2) break;
    }
    b.blockLeft = std::max(b.blockLeft, 0.0);
    b.ruleGap = FindNearestRuleRight(b.blockRight, first, b.last);
    b.frameWidth = b.flowWidth = std::abs(ColumnTwips(b.blockRight - b.blockLeft));
    b.blockWidthPt = SaturatedInt(std::trunc(b.blockRight - b.blockLeft));
    return b;
}

bool PDF2Document::ColumnBlockInBottomZone(Token* first, const FlowBlock& block)
{
    const double limit = pageHeight - options.WriterValueB;
    const double bottom = ColumnBottomOf(first);
    if (!((frameRun && bottom > limit - 30) || bottom > limit)) return false;
    if (!frameRun) frameRunStart = nullptr;
    // A token just before it on its line that was written in the flow keeps
    // the block in the flow with it.
    const Token* p = first->previous;
    const int avg = block.avgHalfPoints;
    for (const Token* u = p; u && u->row == p->row; u = u->previous) {
        const bool near = bottom - ColumnBottomOf(u) <= 0.5 * avg && u->x1 <= first->x2 + avg && first->x1 <= u->x2 + avg;
        if (!near) continue;
        bool found = false;
        for (const Token* r = frameRunStart; r && !found; r = r->next) {
            if (r->row < first->row || r->colParColumn != frameRunStart->colParColumn || r->row > frameRunStart->row)
                break;
            found = r == u;
        }
        if (!found) return false;
    }
    return true;
}

Token* PDF2Document::WriteColumnFrame(Token* first, const FlowBlock& block, bool wml)
{
    const double top = std::min(first->y1, first->y2);
    const int firstTopRel = std::max(1, ColumnTwips(top - sectionTop));
    const int firstTop = std::max(1, ColumnTwips(top));
    const int blockWidth = std::abs(ColumnTwips(block.blockRight - block.blockLeft));
    const int x = std::min(ColumnTwips(block.blockLeft), 31680);
    const int avgHalf = block.avgHalfPoints;
    const double width = double(first->x2) - first->x1;
    const double estimate = EstimateTokenWidth(first);
    const double scale = estimate > 5 ? width * 100 / estimate : 100;
    if (odfOutput) {
        WriteODFTokenFrame(first, block.blockLeft, firstTopRel, blockWidth, avgHalf);
    } else if (wml) {
        TextOut& w = GetWMLBodyStream();
        w << "   <w:p>\n    <w:pPr>\n     <w:framePr w:w=\"" << blockWidth + 100
          << "\" w:wrap=\"auto\" w:vAnchor=\"page\" w:hAnchor=\"page\" w:x=\"" << x << "\" w:y=\""
          << std::min(firstTop, 31680) << "\" />\n      <w:spacing w:after=\"0\" w:line=\""
          << std::clamp(SaturatedInt(std::trunc((ColumnBottomOf(first) - top) * 20)), 1, 31680)
          << "\" w:lineRule=\"atLeast\" />\n    </w:pPr>\n";
        wmlParagraphMark = w.Position();
        // The runs go before the paragraph's end.
        w << "   </w:p>\n";
        FlushWMLDrawingRuns(first, 0, 0, scale, false, false);
    } else {
        TextOut& rtf = GetRTFBodyStream();
        rtf << "\\par\\pard\\qj\\pvpg\\phpg\\posx" << x << "\\posy" << std::min(firstTop, 31680) << "\\absw"
            << blockWidth + 100;
        // A frame that would reach below the page is cut at its bottom.
        if (pageHeight < top + block.maxHalfPoints * 0.575)
            rtf << "\\absh-" << std::max(0, PointsToTwips(pageHeight) - firstTopRel);
        rtf << " ";
        skipNextPar = false;
        const int count = int(GetTokenTextSize(first));
        const bool number = IsNumber(ColumnTextOf(first), false, 0, options.DecimalComma);
        rtf << "\\expndtw"
            << SaturatedInt(std::trunc(GetRTFCharExpansion(scale, avgHalf, count, options.MaxCharScale, width, 0.39)))
            << "\\charscalex" << GetRTFCharScale(scale, avgHalf, count, number, options.MaxCharScale, width, 0.39);
    }
    if (!wml && !odfOutput) {
        WriteTokenText(first, false, true, 0, false);
        // The paragraph before the frame gives up 60 twips of its space
        // before, its digits kept.
        TextOut& rtf = GetRTFBodyStream();
        if (spaceBeforePos > 0 && spaceBeforePos < rtf.Position() &&
            rtf.text.compare(std::size_t(spaceBeforePos), 3, "\\sb") == 0) {
            const std::size_t from = std::size_t(spaceBeforePos) + 3;
            std::size_t to = from;
            while (to < rtf.text.size() && to - from < 10 && std::isdigit(static_cast<unsigned char>(rtf.text[to]))) ++to;
            if (to > from) {
                const long long value = std::stoll(rtf.text.substr(from, to - from));
                std::string digits = std::to_string(std::max(value - 60, 0LL));
                if (digits.size() < to - from) digits.insert(0, to - from - digits.size(), '0');
                rtf.text.replace(from, to - from, digits);
            }
        }
    }
    spaceBeforePos = -1;
    if (odfOutput && first->colParMarker == 1) {
        // A region that starts with a frame: its later columns start at
        // its top.
        odfMarginPatchPos = -1;
        columnBreakOffset = 0;
    }
    pendingLead = 0;
    frameRun = true;
    if (!frameRunStart) frameRunStart = first;
    return first;
}

Token* PDF2Document::WriteColumnInitialLetter(Token* first, const FlowBlock& block, bool wml, bool skipPageLayout)
{
    if (odfOutput || block.tokenCount != 1 || first->type != textToken || GetTokenTextSize(first) != 1 ||
        !(first->AsText().fontSize > 30))
        return nullptr;
    const double bottom = ColumnBottomOf(first);
    const Token* after = first->next;
    while (after && (after->colParRegion != first->colParRegion || after->colParColumn != first->colParColumn ||
                     !after->use || after->type != textToken))
        after = after->next;
    // A large letter with the column's text beside it; text that starts
    // well below it makes it a heading of its own.
    if (after && std::min(after->y1, after->y2) > bottom + block.maxHalfPoints * 9.0 / 20 * 4 / 23 + 5) return nullptr;
    const double top = std::min(first->y1, first->y2);
    const int firstTopRel = std::max(1, ColumnTwips(top - sectionTop));
    const int blockWidth = std::abs(ColumnTwips(block.blockRight - block.blockLeft));
    TextOut& rtf = GetRTFBodyStream();
    if (!wml && !skipPageLayout) {
        // Blank lines down to the letter's top, to anchor it on its page
        // place.
        if (rtf.EndsWith(" ")) rtf.SeekBack(1);
        rtf << (skipNextPar ? "\\pard" : "\\par\\pard");
        skipNextPar = false;
        int left = ColumnTwips(groupLeft - marginLeft);
        if (regionWriting > 0 && columnWriting > 1 && pageContent &&
            std::size_t(regionWriting) < pageContent->colParRegions.size() &&
            columnWriting <= pageContent->GetColParColNum(regionWriting))
            left = ColumnTwips(block.blockLeft) - pageContent->GetColParColPos(regionWriting, columnWriting - 1);
        left = std::clamp(left, 0, 31680);
        const bool justified = block.justify && block.aligned && !options.WriterFlagB && !options.NoJustification;
        for (int line = 0; line < 500 && firstTopRel - currentY + 50 > 108; ++line) {
            if (line > 0) rtf << "\\par\\pard";
            rtf << "\\li" << left << "\\sb0\\sl-108\\slmult0" << (justified ? "\\qj " : "\\ql ");
            previousY = currentY;
            currentY += 108;
        }
    }
    // The scale of the text beside it.
    Token* next = block.nextToken;
    double scale = 100;
    if (next && next->type == textToken) {
        const double estimate = EstimateTokenWidth(next);
        if (estimate > 5) scale = (double(next->x2) - next->x1) * 100 / estimate;
    }
    if (wml) {
        const double left = std::min(block.blockLeft, 1584.0);
        const double boxTop = std::min(std::max(top + 5.0, 1.0), 1584.0);
        WriteMSWordTextBox(wmlPendingDrawings, float(left), float(boxTop), float(blockWidth * 0.05 + left + 15.0),
                           float(boxTop + first->AsText().fontSize + 5.0),
                           next && next->type == textToken ? PointsToTwips(ColumnSizeOf(next)) : 0, first, 0, scale);
    } else {
        const int left = std::min(ColumnTwips(block.blockLeft) - 100, 31680);
        const int boxTop = std::min(std::max(1, ColumnTwips(top)), 31680);
        WriteRTFTextBoxShape(left, boxTop, left + blockWidth + 300,
                             SaturatedInt(std::trunc(first->AsText().fontSize * 20 + boxTop + 100)), 10001,
                             SaturatedInt(std::trunc(block.maxHalfPoints * 11.5)), first, scale, false);
    }
    previousY = currentY;
    return first;
}

void PDF2Document::WriteTableInColumn(Token* item, bool wml, bool asTable)
{
    const int index = item->ruledTableIndex;
    const bool fits = TableFitsRows(index);
    if (asTable && fits && MSWordTable(item, wml ? 1 : 0) == item) {
        // Its items, wherever the chain holds them, are written now.
        for (Token* t = pageContent->firstOrderedToken; t; t = t->next)
            if (t->ruledTableIndex == index && t->type == textToken) t->use = false;
        return;
    }
    if (asTable && !fits)
        Warn(L"a table of " +
             Bast::ToWStr(int(pageContent->ruledTables[std::size_t(index)].verticalLinePositions.size()) - 1) +
             L" columns is wider than a row can hold; its text is written as it lies");
    // A table that cannot be written as a table gives its items back to
    // the column's paragraphs.
    for (Token* t = pageContent ? pageContent->firstOrderedToken : item; t; t = t->next)
        if (t->ruledTableIndex == index) t->ruledTableIndex = -1;
    item->ruledTableIndex = -1;
}

Token* PDF2Document::WriteColumnRegionBlock(Token* first, int skipPageLayout, int publicationMode, int presentationMode,
                                            int format)
{
    if (skipPageLayout != 0 || publicationMode != 0 || (presentationMode != 0 && presentationMode != 1))
        CORVANE_THROW(operationNotAvailable, "Corvane::Morx::PDF2Document::WriteColumnRegionBlock",
                      Bast::ToWStr(pageNumber));
    const bool wml = WMLFormat(format, "Corvane::Morx::PDF2Document::WriteColumnRegionBlock");
    if (!first) return nullptr;
    const int region = first->colParRegion;
    // The region's items follow each other in the chain, column by column.
    Token* last = first;
    double top = 1e9, bottom = -1e9;
    int maxColumn = 1, minColumn = INT_MAX;
    for (Token* t = first; t && t->colParRegion == region; t = t->next) {
        last = t;
        if (!t->use || t->type != textToken) continue;
        top = std::min(top, double(std::min(t->y1, t->y2)));
        bottom = std::max(bottom, double(std::max(t->y1, t->y2)));
        maxColumn = std::max(maxColumn, t->colParColumn);
        minColumn = std::min(minColumn, t->colParColumn);
    }
    std::vector<SectionColumn> columns;
    if (pageContent && region > 0 && std::size_t(region) < pageContent->colParRegions.size()) {
        const auto& stored = pageContent->colParRegions[std::size_t(region)];
        for (std::size_t c = 0; c < stored.size(); ++c) {
            SectionColumn col;
            col.left = (stored[c].pos + 10) / 20.0;
            col.right = col.left + stored[c].width / 20.0;
            col.widthTw = std::max(1, stored[c].width);
            if (stored.size() >= 2) {
                CalcColumnWidthAndSpace(int(c), region, col.widthTw, col.columnSpace);
                col.widthTw = std::max(1, col.widthTw);
            }
            columns.push_back(col);
        }
    }
    const int n = int(columns.size());
    // The section lists its columns in reading order; a right-to-left one
    // says so and is read (and written) from its right column.
    const std::vector<SectionColumnMeasure> listed = SectionColumnMeasures(region);
    const bool rightToLeft = n >= 2 && SectionRightToLeft(region);
    const double savedLeft = flowLeft, savedRight = flowRight, savedContentLeft = contentLeft,
                 savedContentRight = contentRight;
    const int regionTopY = currentY;
    TextOut& rtf = GetRTFBodyStream();
    const bool section = n >= 2;
    if (section) {
        if (wml) {
            // The text before the region is a section of its own.
            if (wmlBody.Position() != wordSectionPos) WriteMSWordSectionBreak(-1, true);
        } else if (odfOutput) {
            if (odfParaStyleCount == 0) {
                // The page's first paragraph carries the master page.
                WriteODFParagraphStyle("");
                WriteODFParagraph("");
            }
            ++odfSectionCount;
            odfStyles << " <style:style style:name=\"Sect" << odfSectionCount << "\" style:family=\"section\">\n"
                      << "  <style:section-properties text:dont-balance-text-columns=\"true\" style:editable=\"false\""
                      << (rightToLeft ? " style:writing-mode=\"rl-tb\"" : "") << ">\n"
                      << "   <style:columns fo:column-count=\"" << n << "\">\n";
            for (const SectionColumnMeasure& col : listed)
                odfStyles << "    <style:column style:rel-width=\"" << (col.space + std::max(1, col.width))
                          << "*\" fo:start-indent=\"0pt\" fo:end-indent=\"" << Fixed(col.space * 0.05 + 0.5, 1)
                          << "pt\" />\n";
            odfStyles << "   </style:columns>\n"
                      << "  </style:section-properties>\n </style:style>\n";
            odfBody << "<text:section text:style-name=\"Sect" << odfSectionCount << "\" text:name=\"Section"
                    << odfSectionCount << "\">\n";
            odfSectionOpen = true;
        } else {
            rtf << (skipNextPar ? "\\pard" : "\\par\\pard") << "\\sect\\sectd\\sbknone" << (rightToLeft ? "\\rtlsect" : "")
                << "\\cols" << n;
            WriteRTFSectionMargins();
            for (std::size_t c = 0; c < listed.size(); ++c)
                rtf << "\\colno" << int(c + 1) << "\\colw" << std::max(1, listed[c].width) << "\\colsr" << listed[c].space;
            rtf << " ";
            skipNextPar = true;
        }
    }
    const int written = section ? std::min(n, maxColumn) : 1;
    // Every column starts at the region's top with the space owed before
    // the region; the region ends below its longest column.
    const double regionLead = pendingLead;
    int regionBottomY = currentY;
    double regionMaxLead = pendingLead;
    // The columns in the order they are read: a right-to-left region's
    // from the right one on to its leftmost with text.
    std::vector<int> readingOrder;
    if (rightToLeft)
        for (int c = n; c >= std::max(1, std::min(minColumn, n)); --c) readingOrder.push_back(c);
    else
        for (int c = 1; c <= std::max(written, 1); ++c) readingOrder.push_back(c);
    for (std::size_t k = 0; k < readingOrder.size(); ++k) {
        const int c = readingOrder[k];
        regionWriting = region;
        // Without its columns the region is one column of flowing text.
        columnWriting = c;
        if (section) {
            // The first column begins at the page's left margin (its width
            // is measured from there), a later one at its own position; a
            // paragraph's indent is taken from that edge.
            flowLeft = contentLeft = c == 1 ? marginLeft : columns[std::size_t(c - 1)].left;
            flowRight = contentRight = columns[std::size_t(c - 1)].right;
            previousY = currentY;
            currentY = regionTopY;
            yOffset = pendingLead;
            pendingLead = regionLead;
        }
        if (k > 0) {
            if (wml) pendingColumnBreak = true;
            else if (odfOutput) pendingOdfParagraphProperties = "fo:break-before=\"column\"";
            else {
                // The break goes after the column's last paragraph mark:
                // inside that paragraph a reader moves the whole
                // paragraph to the next column.
                rtf << (skipNextPar ? "\\pard" : "\\par\\pard") << "\\column ";
                skipNextPar = true;
            }
        }
        Token* t = first;
        while (t && t->colParRegion == region && (t->colParColumn != c || !t->use || t->type != textToken)) t = t->next;
        if (!section) {
            // Every column's items, one after the other.
            columnWriting = 0;
        }
        while (t && t->colParRegion == region) {
            if (!t->use || t->type != textToken) {
                t = t->next;
                continue;
            }
            if (section && t->colParColumn != c) break;
            if (!section) columnWriting = t->colParColumn;
            if (t->ruledTableIndex >= 0) {
                // A ruled table met inside the column is written in its
                // place; the flowing writer would pass over its items.
                WriteTableInColumn(t, wml, presentationMode == 0);
                continue;
            }
            Token* done = WriteFlowingParagraph(t, false, false, 0, presentationMode, format);
            if (!done || done == t->previous) {
                t = t->next;
                continue;
            }
            t = done->next;
        }
        if (currentY + pendingLead > regionBottomY + regionMaxLead) {
            regionBottomY = currentY;
            regionMaxLead = pendingLead;
        }
    }
    currentY = std::max(currentY, regionBottomY);
    pendingLead = std::max(pendingLead, regionMaxLead);
    if (section && wml) {
        // The region's columns end with it; a column break nobody took
        // is dropped.
        pendingColumnBreak = false;
        WriteMSWordSectionBreak(region, true);
    } else if (section && odfOutput) {
        // (An RTF region stays open here: the next block's continuous
        // section break brings the page's one column and margins back, and
        // a page break ends it as well.)
        pendingOdfParagraphProperties.clear();
        odfBody << "</text:section>\n";
        odfSectionOpen = false;
    }
    regionWriting = columnWriting = 0;
    flowLeft = savedLeft;
    flowRight = savedRight;
    contentLeft = savedContentLeft;
    contentRight = savedContentRight;
    if (bottom > top) currentY = std::max(currentY, PointsToTwips(bottom - sectionTop));
    return last;
}

}  // namespace Corvane::Morx
