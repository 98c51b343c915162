// Multi-column regions as column sections: an RTF continuous section with
// its column widths and spaces, or an ODF section with its columns; each
// column's paragraphs get their heads from the flowing-paragraph writer,
// and in RTF their lines token by token here, the columns apart by column
// breaks.

#include <algorithm>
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
    int widthTw{0}, spaceTw{0};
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
    if (column == n - 1) {
        w = std::max<long long>(
            (long long)PointsToTwips(pageWidth) - PointsToTwips(marginRight) - space - pos, 0);
        if (w < 101) w = 100;
    } else if (column == 0) {
        w = (long long)content.GetColParColPos(region, 1) - PointsToTwips(marginLeft) - space;
    } else {
        w = (long long)content.GetColParColPos(region, column + 1) - space - pos;
    }
    width = int(std::clamp<long long>(w, -31680, 31680));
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

Token* PDF2Document::WriteColumnRegionBlock(Token* first, int publicationMode, int presentationMode, int format, int)
{
    if (publicationMode != 0 || (presentationMode != 0 && presentationMode != 1))
        CORVANE_THROW(operationNotAvailable, "Corvane::Morx::PDF2Document::WriteColumnRegionBlock",
                      Bast::ToWStr(pageNumber));
    const bool wml = WMLFormat(format, "Corvane::Morx::PDF2Document::WriteColumnRegionBlock");
    if (!first) return nullptr;
    const int region = first->colParRegion;
    // The region's items follow each other in the chain, column by column.
    Token* last = first;
    double top = 1e9, bottom = -1e9;
    int maxColumn = 1;
    for (Token* t = first; t && t->colParRegion == region; t = t->next) {
        last = t;
        if (!t->use || t->type != textToken) continue;
        top = std::min(top, double(std::min(t->y1, t->y2)));
        bottom = std::max(bottom, double(std::max(t->y1, t->y2)));
        maxColumn = std::max(maxColumn, t->colParColumn);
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
                CalcColumnWidthAndSpace(int(c), region, col.widthTw, col.spaceTw);
                col.widthTw = std::max(1, col.widthTw);
            }
            columns.push_back(col);
        }
    }
    const int n = int(columns.size());
    const double savedLeft = flowLeft, savedRight = flowRight, savedContentLeft = contentLeft,
                 savedContentRight = contentRight;
    const int startY = currentY;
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
                      << "  <style:section-properties text:dont-balance-text-columns=\"true\">\n"
                      << "   <style:columns fo:column-count=\"" << n << "\">\n";
            for (const SectionColumn& col : columns)
                odfStyles << "    <style:column style:rel-width=\"" << (col.spaceTw + col.widthTw)
                          << "*\" fo:start-indent=\"0pt\" fo:end-indent=\"" << Fixed(col.spaceTw * 0.05 + 0.5, 1)
                          << "pt\" />\n";
            odfStyles << "   </style:columns>\n"
                      << "  </style:section-properties>\n </style:style>\n";
            odfBody << "<text:section text:style-name=\"Sect" << odfSectionCount << "\" text:name=\"Section"
                    << odfSectionCount << "\">\n";
        } else {
            rtf << (skipNextPar ? "\\pard" : "\\par\\pard") << "\\sect\\sectd\\sbknone";
            if (exactLayout)
                rtf << "\\marglsxn" << PointsToTwips(marginLeft) << "\\margrsxn" << PointsToTwips(marginRight);
            rtf << "\\cols" << n << "\\colsx" << columns[0].spaceTw;
            for (int c = 0; c < n; ++c)
                rtf << "\\colno" << (c + 1) << "\\colw" << columns[std::size_t(c)].widthTw << "\\colsr"
                    << columns[std::size_t(c)].spaceTw;
            rtf << " ";
            skipNextPar = true;
        }
    }
    const int written = section ? std::min(n, maxColumn) : 1;
    // Every column starts at the region's top with the space owed before
    // the region; the region ends below its longest column.
    const double regionLead = pendingLead;
    int regionBottom = currentY;
    double regionMaxLead = pendingLead;
    for (int c = 1; c <= std::max(written, 1); ++c) {
        regionWriting = region;
        // Without its columns the region is one column of flowing text.
        columnWriting = c;
        if (section) {
            flowLeft = contentLeft = columns[std::size_t(c - 1)].left;
            flowRight = contentRight = columns[std::size_t(c - 1)].right;
            previousY = currentY;
            currentY = startY;
            yOffset = pendingLead;
            pendingLead = regionLead;
        }
        if (c > 1) {
            if (wml) wmlColumnBreakPending = true;
            else if (odfOutput) pendingOdfParagraphProperties = "fo:break-before=\"column\"";
            else rtf << "\\column ";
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
        if (currentY + pendingLead > regionBottom + regionMaxLead) {
            regionBottom = currentY;
            regionMaxLead = pendingLead;
        }
    }
    currentY = std::max(currentY, regionBottom);
    pendingLead = std::max(pendingLead, regionMaxLead);
    if (section && wml) {
        // The region's columns end with it; a column break nobody took
        // is dropped.
        wmlColumnBreakPending = false;
        WriteMSWordSectionBreak(region, true);
    } else if (section && !odfOutput) {
        rtf << "\\par\\pard\\sect\\sectd\\sbknone";
        if (exactLayout)
            rtf << "\\marglsxn" << PointsToTwips(marginLeft) << "\\margrsxn" << PointsToTwips(marginRight);
        rtf << " ";
        skipNextPar = true;
    } else if (section) {
        pendingOdfParagraphProperties.clear();
        odfBody << "</text:section>\n";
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
