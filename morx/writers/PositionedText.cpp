// Positioned text blocks: one paragraph per printed line, placed by its
// indents, exact line height and space before where it stood on the page;
// text in the page's bottom zone becomes positioned frames. RTF and ODF
// text; in the presentation and publication modes each item becomes a text
// box of its own (a slide's text box, or a frame of the automation
// objects).

#include <algorithm>
#include <cmath>

#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/layout/LayoutPasses.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/TextUtil.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/writers/Automation.h"
#include "morx/writers/DocumentConversion.h"

namespace Corvane::Morx {

namespace {

// The share of the line height that stands above a line's bottom edge. The other 4/23 is carried
// to the next paragraph in pendingLead. At 10 points the spacing is 230 twips: 190 above the edge
// and 40 left over.
constexpr double kLeadFactor = 0.8260869565217391;  // 19/23
// 31680 twips are 1584 points, the same bound the paragraph indent is held to in step 11.
constexpr int kMaxTwips = 31680;

// y1 and y2 may come in either order, so the edges are taken by min and max. Heights grow
// downwards.
double TopOf(const Token* t) { return std::min(t->y1, t->y2); }
double BottomOf(const Token* t) { return std::max(t->y1, t->y2); }
// A null token or one that is not text gives 0, so callers can pass a neighbour without testing it
// first.
double FontSizeOf(const Token* t) { return t && t->type == textToken ? t->AsText().fontSize : 0; }
// A negative rowValue counts as not set; the bottom edge cut to a whole point then stands in for
// the baseline.
int BaselineOf(const Token* t) { return t->rowValue >= 0 ? t->rowValue : int(std::trunc(BottomOf(t))); }

// A stored half-point or twips value, bounded so that the integer
// arithmetic of the writer cannot overflow on a hostile size.
int ClampInt(double v) { return int(std::clamp(std::isfinite(v) ? v : 0.0, -1e8, 1e8)); }

// The free room right of the token up to the next item of its line or the
// page's right edge.
double GapAfterToken(const Token* t, double pageWidth)
{
    // Only the direct successor is looked at. If it overlaps the token the result is negative,
    // which callers read as no room.
    const Token* n = t->next;
    if (n && n->row == t->row) return double(n->x1) - t->x2;
    return pageWidth - t->x2;
}

}  // namespace

// Two passes over the same run of items: the first gathers the block's width ratio and font
// uniformity, the second places and writes the items. Vertical places (blockY, currentY,
// prevBottom, pendingLead) are twips counted from sectionTop, while item coordinates are points.
// currentY, previousY, pendingLead, frameRun and groupLeft are members, so the block continues
// from what was written before it and leaves its state to what follows.
Token* PDF2Document::WritePositionedText(Token* first, bool framePerToken, int publicationMode, int presentationMode,
                                         bool)
{
    if (!first) return nullptr;
    // RTF or ODF; the other modes write only the boxes of step 14.
    const bool plain = publicationMode == 0 && presentationMode == 0;
    const bool boxes = publicationMode == 2 || presentationMode == 1 || presentationMode == 2;
    // Publication mode 3: the block's lines are paragraphs of the held text
    // range.
    const bool textRange = publicationMode == 3;
    // Both ranges are fetched anew at each use, because step 11 replaces pubData->textRange
    // whenever a paragraph starts; a copy taken here would go on pointing at an earlier paragraph.
    auto heldRange = [&] { return pubData ? pubData->storedRange : OfficeAutomationWrapper(); };
    auto currentRange = [&] { return pubData ? pubData->textRange : OfficeAutomationWrapper(); };
    int tabCount = 0;
    // The text-range branches below use pubData without testing it, so this check has to stay
    // ahead of them.
    if (textRange && !pubData) CORVANE_THROW(operationNotAvailable, "Corvane::Morx::PDF2Document::WritePositionedText");
    // The block ends at an item of a flowing line, a column region or a
    // table, whose own writers take it, even in the same group. The boxes
    // of the slides take tables and all as they stood.
    auto belongs = [&](const Token* t) {
        // lastPlainItemY holds the group id of the block being written and has to be set before
        // the call; the first item with another id ends the block.
        if (!t || !t->use || t->type != textToken || t->groupId != lastPlainItemY) return false;
        return boxes || (!t->paragraph && t->colParRegion <= 0 && t->ruledTableIndex < 0);
    };
    const double W = pageWidth, H = pageHeight;

    // 1. Block statistics.
    if (first == bookmarkItem) pendingLead = 41.0;
    // Measured width as a percentage of the estimated width over the block: 190 points measured
    // against 200 estimated give 95. It stays at 100 when the estimates add up to 5 points or
    // less.
    float avgRatio = 100.0f;
    bool uniform = true;
    double widthSum = 0, estimateSum = 0;
    Token* last = first;
    const std::vector<int>& firstIds = first->AsText().GetFontIDs();
    for (Token* t = first; belongs(t); t = t->next) {
        const std::vector<int>& ids = t->AsText().GetFontIDs();
        // Both the font and the size (by more than 0.9 points) must differ from the first item's.
        // A change of font at the same size leaves the block uniform, so the average ratio may
        // still be used.
        if (!ids.empty() && !firstIds.empty() && ids.front() != firstIds.front() &&
            std::fabs(FontSizeOf(t) - FontSizeOf(first)) > 0.9)
            uniform = false;
        // Very narrow items would distort the ratio, so they are left out of both sums.
        if (t->x2 - t->x1 > 5) {
            widthSum += t->x2 - t->x1;
            estimateSum += EstimateTokenWidth(t);
        }
        last = t;
    }
    if (estimateSum > 5) avgRatio = float(widthSum * 100 / estimateSum);

    // -1 means that no regular paragraph has been started in this call, which forces a new
    // paragraph in step 6. The frame branches never set it, so with framePerToken in a plain mode
    // each written item opens a frame of its own.
    int prevBottom = -1;
    // Where the current paragraph's tab stops go: the RTF body's position
    // (this call's) and the WordprocessingML body's (the conversion's mark).
    long long rtfMark = -1;
    // A reference, not a copy: the mark set for a paragraph here is still known to the conversion
    // after the call.
    long long& wmlMark = wmlTabMark;
    bool firstParagraph = true;
    Token* prevItem = nullptr;
    Token* lineStart = first;
    Token* t = first;
    for (; belongs(t); t = t->next) {
        // Skipped items still belong to the block and count for the return value. Empty texts must
        // not get further, as step 4 divides by the length of the text.
        if (t->excluded || GetTokenTextSize(t) == 0) continue;
        TextToken& text = t->AsText();
        bool wmlSpace = false;
        // 3. Right-edge correction.
        if (t->x2 > W) {
            // With a page 612 points wide and an item ending at 615, the shift is 3.1 and the item
            // ends at 611.9. It is moved only if it does not run into its predecessor.
            const float s = float(t->x2 - W - 0.1);
            if (!t->previous || t->x1 - s > t->previous->x2) {
                t->x1 -= s;
                t->x2 -= s;
                t->rightEdge -= s;
                if (t->leaderEndX >= 0) t->leaderEndX -= s;
                // The character positions and the leader's end move by the same amount, otherwise
                // they would no longer agree with the item's edges.
                for (std::size_t i = 0; i < text.GetXPoses().size(); ++i)
                    text.SetXPos(int(i), text.GetXPoses()[i] - s);
            }
        }
        // 4. Positions and sizes.
        const int leftTw = PointsToTwips(t->x1 - marginLeft);
        // Two tops are kept: the one from the section top serves the text flow, the one from the
        // page top serves frames anchored to the page. Neither falls below 1.
        const int topRel = std::max(1, PointsToTwips(TopOf(t) - sectionTop));
        const int topAbs = std::max(1, PointsToTwips(TopOf(t)));
        blockY = std::max(topRel, PointsToTwips(BottomOf(t) - sectionTop));
        double sum = 0, maxHalf = 0;
        const std::vector<int>& ids = text.GetFontIDs();
        for (std::size_t i = 0; i < text.GetText().size(); ++i) {
            // The list of font ids may be shorter than the text; the remaining characters take the
            // item's own font, and without a known font the item's size counts.
            const auto font = fontTrackers ? fontTrackers->Get(i < ids.size() ? ids[i] : text.fontId) : nullptr;
            const double half = 2 * std::clamp(font ? font->GetSize() : text.fontSize, 0.0, 1638.0);
            sum += half;
            maxHalf = std::max(maxHalf, half);
        }
        // Adding 0.49 rounds an exact half down: 20.5 becomes 20.
        const int avgHalfPoints = ClampInt(std::trunc(sum / double(text.GetText().size()) + 0.49));
        // The largest character decides the line height, while the average goes into the character
        // scale. Nine characters of 10 points and one of 20 give an average of 22 half-points but
        // a line made for 40.
        int halfPoints = ClampInt(std::trunc(std::max(double(avgHalfPoints - 1), maxHalf) + 0.49));
        const Token* successor = t->next;
        // The first item of a row also takes in the size of its direct neighbour, since the line
        // height is fixed when the paragraph opens and a larger second item would not fit it.
        if ((!prevItem || prevItem->row < t->row) && successor && successor->row == t->row && !successor->excluded) {
            const int h = ClampInt(std::trunc(2 * std::clamp(FontSizeOf(successor), 0.0, 1638.0)));
            halfPoints = std::max(halfPoints, h);
        }
        // 11.5 twips per half-point is 1.15 times the font size: 20 half-points give 230 twips.
        int lineSpacing = ClampInt(std::trunc(halfPoints * 11.5));
        const int baseSpacing = lineSpacing;
        // Half-points from the bottom edge to the baseline, negative when the baseline lies above
        // the bottom.
        int baseShift = ClampInt(std::trunc(2 * (float(BaselineOf(t)) - BottomOf(t))));
        if (blockY - ClampInt(std::trunc(lineSpacing * kLeadFactor + pendingLead)) - currentY > 4 &&
            std::abs(baseShift) > 2) {
            // Where there is room above and the baseline is more than a point off, the line is
            // placed by its baseline and made higher by the shift. With 20 half-points and a shift
            // of -6 the spacing becomes (20 - 2 + 6) * 11.5 = 276.
            blockY = std::max(topRel, PointsToTwips(BaselineOf(t) - sectionTop));
            lineSpacing = ClampInt(std::trunc((halfPoints - 2 + std::abs(baseShift)) * 11.5));
        }
        // 5. Width percentage; a vertical rule close to the right of the
        // token (under 6 points) keeps its measured width, 2 % narrower so
        // that the text stays clear of the rule.
        double fit = 100;
        const double ruleGap = FindNearestRuleRight(t->x2, t, t);
        const bool ruleClose = ruleGap >= 0 && ruleGap < 6;
        // A rule exactly 6 points off neither narrows the fit nor lets the
        // average in.
        const bool ruleFar = ruleGap < 0 || ruleGap > 6;
        const double w = t->x2 - t->x1;
        if (w > 5) {
            const double est = EstimateTokenWidth(t);
            if (est > 5) {
                // An item from 100 to 195 with an estimate of 100 points fits at 95 percent, or 93
                // beside a close rule. The right edge counts only up to 2 points before the page's
                // edge.
                fit = (std::min(double(t->x2), W - 2.0) - t->x1) * 100 / est;
                if (ruleClose) fit -= 2;
            }
        }
        // In a uniform block the items share the average ratio, so that neighbouring lines do not
        // change their character width. R is where the item would end at that ratio: starting at
        // 100, 95 wide and fitting at 95, it would end at 200 for an average of 100.
        if (options.WriterFlagA && uniform) {
            const float R = float(t->x1 + w * avgRatio / fit);
            bool ok = true;
            const Token* n = t->next;
            if (avgRatio > fit) {
                // An average that widens the item is refused if it would end closer than 5 points
                // to the next one. If the two already stand closer than that, the fit is narrowed
                // by up to 3 percent: a gap of 2 points on an item 300 wide gives a factor of
                // 0.99.
                if (n && n->row == t->row && R > n->x1 - 5) {
                    ok = false;
                    if (n->x1 - t->x2 < 5)
                        fit = fit * std::max(0.97, 1 - std::max(0.0, 5 - (double(n->x1) - t->x2)) / std::max(w, 1.0));
                }
            }
            // The last item of a line has to stay 10 points clear of the right margin, so that the
            // line does not wrap when the text runs a little wider.
            if ((!n || n->row > t->row) && R > W - marginRight - 10) ok = false;
            if (ruleFar && ok) fit = avgRatio;
        }
        // 6. Paragraph decision.
        const bool newParagraph = prevBottom == -1 || blockY > prevBottom + lineSpacing - 30 ||
                                  (t->previous && t->row > first->row && t->row > t->previous->row);
        bool frame = false;
        if (!newParagraph && textRange) {
            // A tab stop of the paragraph before an item that does not
            // touch its predecessor.
            if (leftTw > PointsToTwips(groupLeft - marginLeft)) {
                bool tab = true;
                // An item in a later column that follows within 2 points on the same row continues
                // the text before it and needs no stop.
                if (t->column > 1 && t->previous) {
                    const double prevRight = prevItem ? prevItem->x2 : t->previous->x2;
                    tab = t->x1 - prevRight >= 2.0 || t->row != t->previous->row;
                }
                if (tab) tabCount = EnsurePublicationTabStop(currentRange(), leftTw * 0.05);
            }
        } else if (!newParagraph && !plain) {
            // Nothing joins items on a line outside the plain modes.
        } else if (!newParagraph) {
            // 7. Continuing a line.
            if (leftTw > PointsToTwips(groupLeft - marginLeft)) {
                const bool leader = t->afterLeader;
                if (t->column > 1 && t->previous) {
                    const double prevRight = prevItem ? ExtendedRight(prevItem) : t->previous->x2;
                    // Three cases. A gap of 2 points or more, or another row, becomes a tab. A
                    // smaller gap above a tenth of the item's height becomes a space. Anything
                    // less joins the texts. For an item 12 points high, 1.5 points give a space
                    // and 1 point gives none.
                    const double gap = t->x1 - prevRight;
                    if (wordML && (gap >= 2.0 || t->row != t->previous->row))
                        InsertMSWordTabStop(t, wmlMark, std::max(0, leftTw), leader);
                    else if (wordML)
                        wmlSpace = gap > 0 && gap > 0.1 * (BottomOf(t) - TopOf(t));
                    else if (gap >= 2.0 || t->row != t->previous->row) WriteTab(rtfMark, leftTw, leader, nullptr);
                    else if (!odfOutput && gap > 0 && gap > 0.1 * (BottomOf(t) - TopOf(t)))
                        GetRTFBodyStream() << " ";
                    else if (odfOutput && gap > 0 && gap > 0.1 * (BottomOf(t) - TopOf(t)))
                        AppendToODFParagraph(" ");
                } else if (wordML) {
                    InsertMSWordTabStop(t, wmlMark, std::max(0, leftTw), leader);
                } else {
                    WriteTab(rtfMark, leftTw, false, nullptr);
                }
            } else if (prevItem) {
                // A line that folds back left of the group: a space keeps
                // the words apart.
                if (wordML) wmlSpace = true;
                else if (odfOutput) AppendToODFParagraph(" ");
                else GetRTFBodyStream() << " ";
            }
        } else {
            // 8. New paragraph.
            lineStart = t;
            lineSpacing = std::max(lineSpacing, 9 * halfPoints);
            // With this option the indent follows the paragraph's own first item, so the
            // first-line indent computed below comes out as 0.
            if (options.WriterFlagB) groupLeft = t->x1;
            if (!plain) frame = false;
            else if (frameRun) frame = true;
            else if (BottomOf(t) > H - options.WriterValueB) {
                frame = true;
                for (const Token* p = t->previous; p && p->use && p->type == textToken &&
                                                   (!t->previous || p->row >= t->previous->row);
                     p = p->previous)
                    if (float(BottomOf(t) - BottomOf(p)) <= float(avgHalfPoints)) {
                        frame = false;
                        break;
                    }
            }
            if (frame) {
                // 9. Bottom-zone frame.
                const int x = std::min(PointsToTwips(t->x1), kMaxTwips);
                const int xr = std::min(PointsToTwips(groupRight + 20.0), kMaxTwips);
                if (wordML) {
                    wmlBody << "   <w:p>\n    <w:pPr>\n";
                    wmlBody << "     <w:framePr w:w=\"" << std::max(0, xr - x) + 100
                            << "\" w:wrap=\"auto\" w:vAnchor=\"page\" w:hAnchor=\"page\" w:x=\"" << x << "\" w:y=\""
                            << std::min(topAbs, kMaxTwips) << "\" />\n";
                    // Tab stops for the paragraph are inserted at this mark, so it has to lie
                    // inside the paragraph properties.
                    wmlMark = wmlBody.Position();
                    wmlBody << "      <w:spacing w:after=\"0\" w:line=\""
                            << std::clamp(lineSpacing, 1, kMaxTwips) << "\" w:lineRule=\"atLeast\" />\n"
                            << "      <w:jc w:val=\"both\" />\n    </w:pPr>\n   </w:p>\n";
                    previousY = topAbs - PointsToTwips(sectionTop + 3.0);
                } else if (odfOutput) {
                    ++odfFrameCount;
                    // The frame is anchored in the paragraph written last, which is reopened by
                    // stepping back over its end tag, 10 characters with the line break. Without
                    // such a paragraph a new one is opened; step 13 closes either of them.
                    if (odfBody.EndsWith("</text:p>\n")) {
                        odfBody.SeekBack(10);
                    } else {
                        WriteODFParagraphStyle("fo:margin-top=\"0.00pt\" fo:line-height=\"10.00pt\"");
                        odfBody << "<text:p text:style-name=\"P" << pageNumber << "_" << odfParaStyleCount << "\">";
                    }
                    odfBody << "<draw:frame draw:style-name=\"fr1\" draw:name=\"Frame" << odfFrameCount
                            << "\" text:anchor-type=\"paragraph\" svg:x=\"" << Fixed(x * 0.05, 2) << "pt\" svg:y=\""
                            << Fixed(std::min(topRel, kMaxTwips) * 0.05, 2) << "pt\" svg:width=\""
                            << Fixed((xr - x) * 0.05, 2) << "pt\" draw:z-index=\"" << odfFrameCount
                            << "\"><draw:text-box fo:min-height=\"" << Fixed(avgHalfPoints * 0.5, 2) << "pt\">";
                    WriteODFParagraphStyle("fo:text-align=\"justify\"");
                    WriteODFParagraph("");
                } else {
                    GetRTFBodyStream() << "\\par\\pard\\qj\\pvpg\\phpg\\posx" << x << "\\posy"
                                       << std::min(topAbs, kMaxTwips) << "\\absw" << std::max(0, xr - x) << " ";
                    previousY = topAbs - PointsToTwips(sectionTop + 3.0);
                }
                // Framed text does not stand in the flow, so no lead is handed on to the next
                // paragraph.
                pendingLead = 0.0;
                frameRun = true;
            } else if (framePerToken && plain) {
                // 10. Frame per item.
                const int x = std::min(PointsToTwips(t->x1), kMaxTwips);
                pendingLead = 0.0;
                if (wordML) {
                    // A paragraph of its own in a frame as wide as the item,
                    // at its place on the page.
                    TextOut& wb = GetWMLBodyStream();
                    wb << "   <w:p>\n    <w:pPr>\n";
                    wmlMark = wb.Position();
                    wb << "      <w:spacing w:before=\"0\" w:after=\"0\" w:line=\"" << std::clamp(lineSpacing, 1, kMaxTwips)
                       << "\" w:lineRule=\"exact\" />\n     <w:framePr w:w=\""
                       << std::clamp(ClampInt(std::trunc((double(t->x2) - t->x1 + 5) * 20)), 0, kMaxTwips)
                       << "\" w:wrap=\"auto\" w:vAnchor=\"page\" w:hAnchor=\"page\" w:x=\"" << std::max(0, x)
                       << "\" w:y=\"" << std::min(topRel, kMaxTwips) << "\" />\n    </w:pPr>\n";
                    wmlParagraphMark = wb.Position();
                    wb << "   </w:p>\n";
                } else if (!odfOutput) {
                    GetRTFBodyStream() << "\\par\\pard\\qj\\pvpg\\phpg\\posx" << x << "\\posy"
                                       << std::min(topRel, kMaxTwips) << "\\absw0 ";
                }
            } else {
                // 11. Regular paragraph start.
                if (t == bookmarkItem && topRel < currentY && currentY < 300) {
                    currentY = 0;
                } else if (!plain) {
                    previousY = currentY;
                } else {
                    if (odfOutput || wordML) {
                        if (odfOutput) WriteODFParagraphStyle("");
                        if (odfOutput) WriteODFParagraph("");
                        // The page's text starts below its first line, as
                        // the RTF page's below its bookmark's.
                        if (wordML && t == bookmarkItem) WriteWMLPageLine();
                    } else {
                        // skipNextPar suppresses a single \par and is then cleared; \pard is still
                        // written to reset the paragraph's properties.
                        if (!skipNextPar) GetRTFBodyStream() << "\\par";
                        GetRTFBodyStream() << "\\pard";
                        skipNextPar = false;
                    }
                    previousY = currentY;
                }
                if (firstParagraph && !odfOutput && plain) WriteRTFSectionBreak(first);
                firstParagraph = false;
                // The first paragraph measures its distance from where the earlier writers
                // stopped, not from the section top.
                if (prevBottom < 0) prevBottom = currentY;
                const double indentPt = std::min(1584.0, groupLeft - marginLeft);
                // Filler lines.
                for (int fillers = 0; (plain || textRange) && lineSpacing > 0 && fillers < 2000 &&
                                      blockY - ClampInt(std::trunc(lineSpacing * kLeadFactor + pendingLead)) -
                                              prevBottom >
                                          lineSpacing;
                     ++fillers) {
                    // Blank lines are added while more than one line height is missing, at most
                    // 2000. With blockY 1000, spacing 241, lead 40 and both positions at 0, the
                    // line's top lies at 761; three fillers move prevBottom to 723, and 38 twips
                    // are left as space before.
                    if (textRange) {
                        // The paragraphs of the held range are numbered from 1, and
                        // paragraphCounter counts those already passed, hence the + 1.
                        const OfficeAutomationWrapper line = heldRange().Call26(pubData->paragraphCounter + 1);
                        SetPublicationParagraphFormat(line, ClampInt(std::trunc(indentPt)), 0, lineSpacing * 0.05);
                        ++pubData->paragraphCounter;
                    } else if (wordML) {
                        WriteMSWordSpacerParagraph(PointsToTwips(indentPt), lineSpacing, false);
                    } else if (odfOutput) {
                        // The properties go to the paragraph that is already open, which thereby
                        // becomes the filler; the new style and paragraph then open the next one.
                        // The order must stay, or the spacing lands on the wrong paragraph.
                        InsertOOStyleProperties("fo:margin-left=\"" + Fixed(indentPt, 2) +
                                                    "pt\" fo:margin-top=\"0.00pt\" fo:line-height=\"" +
                                                    Fixed(lineSpacing * 0.05, 2) + "pt\"",
                                                false);
                        defaultFont.odfLeftIndent = indentPt;
                        WriteODFParagraphStyle("");
                        WriteODFParagraph("");
                    } else {
                        GetRTFBodyStream() << "\\li" << PointsToTwips(indentPt) << "\\sb0\\sl-" << lineSpacing
                                           << "\\slmult0\\par\\pard";
                    }
                    previousY = currentY;
                    currentY += lineSpacing;
                    prevBottom = currentY;
                }
                // Space before.
                int spaceBefore = blockY - ClampInt(std::trunc(lineSpacing * kLeadFactor + pendingLead)) - prevBottom;
                // If the line does not fit, its height is reduced, but not below 9 twips per
                // half-point (0.9 of the font size). The factor 23/19 reverses kLeadFactor: 200
                // twips of distance less a lead of 40 leave 160, which allows a spacing of 193.
                if (spaceBefore < 0 && lineSpacing > 9 * halfPoints) {
                    lineSpacing = std::max(
                        std::min(ClampInt(std::trunc((blockY - prevBottom - pendingLead) * 23 / 19)), lineSpacing),
                        9 * halfPoints);
                    spaceBefore = blockY - ClampInt(std::trunc(lineSpacing * kLeadFactor + pendingLead)) - currentY;
                }
                // An overlap of less than 15 points moves blockY down by that amount, so the
                // bookkeeping follows where the line really ends up. A larger one leaves blockY
                // alone.
                if (spaceBefore >= -299 && spaceBefore <= -1) blockY -= spaceBefore;
                spaceBefore = std::max(spaceBefore, 0);
                // yOffset keeps the lead of the previous line, so it must be read before
                // pendingLead is replaced. Pictures placed by the paragraph count it into their
                // base.
                yOffset = pendingLead;
                pendingLead = 4.0 * lineSpacing / 23;
                // Right indent.
                int rightIndent = 0;
                // Items of the block's first row that reach past the right margin give a negative
                // indent, 3 points wider than needed: with the margin at 540 and an item ending at
                // 550 it is -13 points.
                for (const Token* p = first; p && p->row == first->row; p = p->next)
                    if (p->x2 > W - marginRight)
                        rightIndent = std::min(rightIndent, ClampInt(std::trunc(W - marginRight - p->x2 - 3.0)));
                const double firstIndent = std::max(double(t->x1) - groupLeft, 0.0);
                if (textRange) {
                    pubData->textRange = heldRange().Call26(pubData->paragraphCounter + 1);
                    const OfficeAutomationWrapper format = pubData->textRange.Get17();
                    format.Put9(AutomationValue::R8(spaceBefore * 0.05));
                    format.Put8(AutomationValue::R8(0.0));
                    format.Put11();
                    format.Put10(AutomationValue::R8(lineSpacing * 0.05));
                    format.Put6(AutomationValue::I4(ClampInt(std::trunc(indentPt))));
                    format.Put7(AutomationValue::I4(0));
                    format.Put5(AutomationValue::I4(t->x1 > groupLeft ? ClampInt(std::trunc(t->x1 - groupLeft)) : 0));
                    format.Get12().Call4();
                    format.Put3(0);
                    tabCount = 0;
                } else if (!plain) {
                    // The boxes carry their own position.
                } else if (wordML) {
                    TextOut& w = GetWMLBodyStream();
                    w << "   <w:p>\n    <w:pPr>\n";
                    // The mark stands ahead of w:spacing because the schema wants w:tabs before
                    // it.
                    wmlMark = w.Position();
                    w << "      <w:spacing w:before=\"" << std::min(spaceBefore, kMaxTwips)
                      << "\" w:after=\"0\" w:line=\"" << std::clamp(lineSpacing, 1, kMaxTwips)
                      << "\" w:lineRule=\"exact\" />\n      <w:ind w:left=\""
                      << std::clamp(PointsToTwips(indentPt), -kMaxTwips, kMaxTwips) << "\" w:right=\""
                      << std::clamp(PointsToTwips(rightIndent), -kMaxTwips, kMaxTwips) << "\"";
                    if (firstIndent > 0) w << " w:firstLine=\"" << std::min(PointsToTwips(firstIndent), kMaxTwips) << "\"";
                    w << " />\n    </w:pPr>\n";
                    // This mark lies between the properties and the end tag, where the paragraph's
                    // runs belong.
                    wmlParagraphMark = w.Position();
                    w << "   </w:p>\n";
                } else if (odfOutput) {
                    defaultFont.odfLeftIndent = indentPt;
                    InsertOOStyleProperties("fo:margin-left=\"" + Fixed(indentPt, 2) + "pt\" fo:margin-top=\"" +
                                                Fixed(spaceBefore * 0.05, 2) + "pt\" fo:line-height=\"" +
                                                Fixed(lineSpacing * 0.05, 2) + "pt\" fo:text-indent=\"" +
                                                Fixed(firstIndent, 2) + "pt\"",
                                            false);
                } else {
                    GetRTFBodyStream() << "\\li" << PointsToTwips(indentPt) << "\\sb" << spaceBefore << "\\sl-"
                                       << lineSpacing << "\\slmult0\\fi" << std::max(PointsToTwips(firstIndent), 0)
                                       << " \\ri" << PointsToTwips(rightIndent) << " ";
                }
                // One back from the end, in front of the space that closes the last control word,
                // so that tab stops inserted later still join the paragraph's properties.
                rtfMark = GetRTFBodyStream().Position() - 1;
                prevBottom = blockY;
            }
        }
        // 12. Vertical bookkeeping and raise.
        if (t == first || (t->row > first->row && t == lineStart)) {
            // Done once per line, at its first item; currentY never moves back up here.
            previousY = currentY;
            currentY = std::max(currentY, blockY);
        }
        lastWriterKind = 4;
        // A lowered baseline is limited to a fifth of the font size: at 20 half-points a shift of
        // -6 becomes -4.
        if (baseShift < -2 && std::abs(baseShift) > 0.2 * halfPoints) baseShift = ClampInt(std::trunc(-0.2 * halfPoints));
        TextOut& rtf = GetRTFBodyStream();
        if (boxes) {
            WriteItemBox(t, lineSpacing, fit, publicationMode, presentationMode);
            // prevItem has to be set before each continue, as the next item measures its gap from
            // it.
            prevItem = t;
            continue;
        }
        if (textRange) {
            const bool endOfLine = t == last || !t->next || t->next->row > t->row;
            const OfficeAutomationWrapper range = currentRange();
            InsertAutomationText(options, t, fontTrackers, &range, nullptr, currentFontId, fit, false,
                                 std::min(tabCount, 1), false, false, endOfLine);
            prevItem = t;
            continue;
        }
        if (wordML) {
            // Shifts of 1 half-point or above 9 are treated as noise or as layout and are not
            // written as a raise.
            const int vOffset = std::abs(baseShift) >= 2 && std::abs(baseShift) <= 9 ? baseShift : 0;
            FlushWMLDrawingRuns(t, vOffset, wmlSpace ? -1 : 0, fit, false);
            if (ExtendedRight(t) > t->x2 + 0.5)
                InsertMSWordTabStop(t, wmlMark, std::max(0, PointsToTwips(ExtendedRight(t) - marginLeft)), true);
            prevItem = t;
            continue;
        }
        if (!odfOutput && plain) {
            if (std::abs(baseShift) >= 2 && std::abs(baseShift) <= 9) {
                // A squeezed line takes up to 2 half-points off the shift. At 20 half-points a
                // spacing of 193 is below both 230 and 210, so a shift of -4 is written as \dn2.
                const int adj = (lineSpacing < baseSpacing ? 1 : 0) +
                                (lineSpacing < ClampInt(std::trunc(halfPoints * 10.5)) ? 1 : 0);
                if (baseShift > 0) rtf << "\\up" << std::abs(baseShift - adj) << " ";
                else rtf << "\\dn" << std::abs(baseShift + adj) << " ";
            } else {
                rtf << ((baseShift == 0 && text.GetText().find(L'_') != std::wstring::npos) ? "\\up1 " : "\\up0 ");
            }
        }
        // 13. The item's text.
        const bool allDigits = IsNumber(text.GetText(), false, 0, options.DecimalComma);
        const int n = int(text.GetText().size());
        const int maxScale = options.MaxCharScale;
        if (!odfOutput) {
            // The same k goes into the expansion and the scale, which together have to bring the
            // text to its width, so a change must reach both calls. A single character has no
            // inner gaps and gets 0.
            double k = 0.39;
            const auto font = fontTrackers && !ids.empty() ? fontTrackers->Get(ids.front()) : nullptr;
            if (n > 2 && text.fontId != 0 && font && font->GetName().find(L"Times") != std::wstring::npos) k = 0.44;
            const double room = GapAfterToken(t, W);
            if (n == 1) k = 0.0;
            else if (k > 0.43 && room > 10.0) k = 0.51;
            int e = ClampInt(std::trunc(GetRTFCharExpansion(fit, avgHalfPoints, n, maxScale, w, k)));
            // With more than 10 points free to the right, strong tightening is eased by one twip:
            // -9 becomes -8.
            if (room > 10.0 && e < -7) e += 1;
            rtf << "\\expndtw" << e << "\\charscalex" << GetRTFCharScale(fit, avgHalfPoints, n, allDigits, maxScale, w, k);
            if (!rtf.EndsWith(" ")) rtf << " ";
            WriteTokenText(t, false, true, 0, false);
            // A leader that extends past the text is written as a tab to the leader's end, and so
            // has to come after the text.
            if (ExtendedRight(t) > t->x2 + 0.5) WriteTab(rtfMark, PointsToTwips(ExtendedRight(t) - marginLeft), true, nullptr);
        } else {
            // In ODF, spacing and scale are part of the character style, so they must be set, and
            // the change flagged, before the text is written.
            defaultFont.letterSpacing = GetRTFCharExpansion(fit, avgHalfPoints, n, maxScale, w, 0.39);
            const int scale = GetRTFCharScale(fit, avgHalfPoints, n, allDigits, maxScale, w, 0.39);
            if (scale != defaultFont.charScale) odfStyleChanged = true;
            defaultFont.charScale = scale;
            WriteTokenText(t, false, true, 0, false);
            if (ExtendedRight(t) > t->x2 + 0.5) WriteTab(rtfMark, PointsToTwips(ExtendedRight(t) - marginLeft), true, nullptr);
            // Only the item that opened a frame closes it, so the body stays
            // well formed whatever follows on its line.
            if (frame) odfBody << "</draw:text-box></draw:frame></text:p>\n";
        }
        prevItem = t;
    }
    // The last item of the block, including skipped ones: the one before the item that ended the
    // loop, or, at the end of the list, the last one found in step 1.
    return t ? t->previous : last;
}

}  // namespace Corvane::Morx
