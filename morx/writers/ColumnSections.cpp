// Multi-column regions as column sections: an RTF continuous section with
// its column widths and spaces, or an ODF section with its columns; each
// column's paragraphs go through the flowing-paragraph writer, the columns
// apart by column breaks.

#include <algorithm>
#include <cmath>

#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"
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
    for (int c = 1; c <= std::max(written, 1); ++c) {
        regionWriting = region;
        // Without its columns the region is one column of flowing text.
        columnWriting = c;
        if (section) {
            flowLeft = contentLeft = columns[std::size_t(c - 1)].left;
            flowRight = contentRight = columns[std::size_t(c - 1)].right;
            currentY = startY;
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
    }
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
