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

}  // namespace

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
            col.spaceTw = c + 1 < stored.size() ? std::max(0, stored[c + 1].pos - stored[c].pos - stored[c].width) : 0;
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
                      << "   <style:columns fo:column-count=\"" << n << "\" fo:column-gap=\""
                      << Fixed(columns[0].spaceTw * 0.05, 2) << "pt\" />\n"
                      << "  </style:section-properties>\n </style:style>\n";
            odfBody << "<text:section text:style-name=\"Sect" << odfSectionCount << "\" text:name=\"Section"
                    << odfSectionCount << "\">\n";
        } else {
            rtf << (skipNextPar ? "\\pard" : "\\par\\pard") << "\\sect\\sectd\\sbknone";
            if (exactLayout)
                rtf << "\\marglsxn" << PointsToTwips(marginLeft) << "\\margrsxn" << PointsToTwips(marginRight);
            rtf << "\\cols" << n << "\\colsx" << columns[0].spaceTw;
            for (int c = 0; c < n; ++c) {
                rtf << "\\colno" << (c + 1) << "\\colw" << columns[std::size_t(c)].widthTw;
                if (c + 1 < n) rtf << "\\colsr" << columns[std::size_t(c)].spaceTw;
            }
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
