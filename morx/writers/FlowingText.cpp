// Flowing paragraphs: the lines the layout marked as running text become
// real paragraphs with their alignment, indents, first-line indent, space
// before and line height; the words of a paragraph flow, hyphens at line
// ends go, and a line that ends short of the block keeps its break. RTF and
// ODF text.

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/layout/LayoutPasses.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"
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

    // --- measurement
    int tokenCount = 0, lineCount = 0;
    double sumHalf = 0, maxHalf = 0;
    double blockLeft = -1, blockRight = 0, maxBaseline = 0;
    double prevLineBottom = currentY / 20.0 + sectionTop, linePitch = 0;
    bool aligned = true;
    std::vector<double> lineRights;
    const Token* lineStart = first;
    Token* last = first;
    Token* p = nullptr;
    for (Token* t = first; belongs(t); t = t->next) {
        if (p && p->handled) break;
        // Right-edge correction of text beyond the page.
        if (t->x2 > pageWidth) {
            const float s = float(t->x2 - pageWidth - 0.1);
            if (!t->previous || t->x1 - s > t->previous->x2) {
                t->x1 -= s;
                t->x2 -= s;
                t->rightEdge -= s;
                TextToken& text = t->AsText();
                for (std::size_t i = 0; i < text.GetXPoses().size(); ++i) text.SetXPos(int(i), text.GetXPoses()[i] - s);
            }
        }
        const bool newLine = !p || t->row > p->row;
        // A list item starts a block, unless the line before ran full: then
        // the text wrapped before a number that only looks like a marker.
        if (t != first && newLine && IsListMarkerToken(t) && p->x2 < blockRight - FlowSizeOf(p)) break;
        const double avg = tokenCount > 0 ? sumHalf / tokenCount : 0;
        if (newLine && p) {
            const double drop = FlowBottomOf(t) - prevLineBottom;
            if (linePitch > 0 && drop > 1.15 * linePitch) break;
            if (drop > 1.5 * avg) break;
            if (lineCount == 1 && first == bookmarkItem && FlowTopOf(first) < marginTop + 2.0 &&
                FlowTopOf(t) - FlowBottomOf(first) > 0.5 * (FlowBottomOf(t) - FlowTopOf(t)))
                break;
            if (lineStart->x1 - t->x1 > 7 * FlowSizeOf(lineStart)) break;
            if (GetTokenTextSize(t) > 1 && FlowTextOf(t)[0] == 0x2022) break;
            // After a line flush with the block's left edge, an indented
            // line starts another paragraph.
            if (lineCount > 1 && std::fabs(lineStart->x1 - blockLeft) < 1 &&
                t->x1 - blockLeft > std::max(0.8 * FlowSizeOf(t), 3.0))
                break;
            if (lineCount > 1 && aligned && std::fabs(lineStart->x1 - t->x1) > 2 * FlowSizeOf(t) &&
                std::fabs(lineStart->x1 - first->x1) < 1)
                break;
        }
        if (newLine) {
            if (lineCount > 0) linePitch = FlowBottomOf(t) - prevLineBottom;
            prevLineBottom = FlowBottomOf(t);
            lineStart = t;
            ++lineCount;
            lineRights.push_back(0);
            if (lineCount > 2 && std::fabs(t->x1 - blockLeft) > 10.0) aligned = false;
        }
        const double effRight = std::max(double(t->x2), double(t->rightEdge));
        blockLeft = blockLeft < 0 ? std::max(0.0, double(t->x1)) : std::min(blockLeft, double(t->x1));
        blockRight = std::max(blockRight, effRight);
        lineRights.back() = std::max(lineRights.back(), effRight);
        maxBaseline = std::max(maxBaseline, FlowBaselineOf(t));
        sumHalf += std::trunc(2 * FlowSizeOf(t) + 0.4);
        maxHalf = std::max(maxHalf, std::trunc(2 * FlowSizeOf(t) + 0.4));
        ++tokenCount;
        p = last = t;
    }
    last->handled = true;
    lineCount = std::max(lineCount, 1);
    const int avgHalf = int(std::trunc(sumHalf / std::max(tokenCount, 1) + 0.5));
    const int maxHalfPoints = std::max(int(maxHalf), avgHalf);
    bool justify = lineCount > 2 || (lineCount == 2 && !(avgHalf > 39 && aligned));
    for (std::size_t i = 0; i + 1 < lineRights.size(); ++i)
        if (blockRight - lineRights[i] > 10.0) justify = false;
    if (lineCount == 1) justify = false;

    // --- alignment: the layout's for a block of lines, the page's text
    // extent for a single line.
    FlowAlign align = FlowAlign::left;
    const int layoutAlign = first->AsText().paragraphAlignment;
    if (lineCount > 1 && layoutAlign == 2) align = FlowAlign::centre;
    else if (lineCount > 1 && layoutAlign == 3) align = FlowAlign::right;
    else if (justify && aligned && !options.WriterFlagB) align = FlowAlign::justified;
    else if (lineCount == 1 && contentRight > contentLeft) {
        const double width = contentRight - contentLeft;
        const double centre = (blockLeft + blockRight) / 2;
        if (blockLeft > contentLeft + 10 && std::fabs(centre - (contentLeft + contentRight) / 2) <= 4 &&
            blockRight - blockLeft < 0.9 * width)
            align = FlowAlign::centre;
        else if (std::fabs(blockRight - contentRight) <= 4 && blockLeft > contentLeft + 0.3 * width)
            align = FlowAlign::right;
    }

    // --- paragraph head
    TextOut& rtf = GetRTFBodyStream();
    const int firstIndentTw = std::max(0, FlowTwips(first->x1 - blockLeft));
    int lineSpacing = FlowClampInt(std::trunc(maxHalfPoints * 11.5));
    const int minSpacing = std::max(20, 9 * maxHalfPoints);
    if (lineCount > 1) lineSpacing = FlowTwips((maxBaseline - FlowBaselineOf(first)) / (lineCount - 1));
    lineSpacing = std::max(lineSpacing, minSpacing);
    const double indentPt = (align == FlowAlign::centre || align == FlowAlign::right) && lineCount == 1
                                ? 0.0
                                : std::max(0.0, (lineCount == 1 ? first->x1 : blockLeft) - flowLeft);
    int rightIndent = 0;
    if (lineCount > 1 && align != FlowAlign::centre && align != FlowAlign::right) {
        rightIndent = std::max(0, FlowTwips(flowRight - blockRight) - 8 * avgHalf);
        if (options.WriterFlagB) rightIndent = 0;
    }
    int spaceBefore = std::max(1, FlowTwips(FlowBaselineOf(first) - sectionTop));
    if (presentationMode == 1) {
        WritePPTFlowingBlock(first, last, blockLeft, lineCount, lineSpacing, spaceBefore);
        previousY = currentY;
        currentY = lineCount == 1 ? spaceBefore : std::max(spaceBefore, FlowTwips(maxBaseline - sectionTop));
        blockY = lastFlowBlockY = currentY;
        lastWriterKind = 1;
        return last;
    }
    if (first == bookmarkItem && !odfOutput && !wml) pendingLead = 41.0;
    if (first == bookmarkItem && spaceBefore < currentY) currentY = 0;
    if (odfOutput) {
        int sb = 0;
        if (!flowingRtf && !skipPageLayout)
            sb = std::max(0, spaceBefore - FlowClampInt(std::trunc(lineSpacing * FlowkLeadFactor + pendingLead)) - currentY);
        WriteODFParagraphStyle(FlowOdfAlign(align));
        std::string properties = "fo:margin-left=\"" + Fixed(std::min(indentPt, 1584.0), 2) +
                                 "pt\" fo:margin-right=\"" + Fixed(rightIndent * 0.05, 2) + "pt\" fo:margin-top=\"" +
                                 Fixed(sb * 0.05, 2) + "pt\" fo:margin-bottom=\"0.00pt\" fo:line-height=\"" +
                                 Fixed(lineSpacing * 0.05, 2) + "pt\"";
        if (lineCount > 1) properties += " fo:text-indent=\"" + Fixed(firstIndentTw * 0.05, 2) + "pt\"";
        if (!pendingOdfParagraphProperties.empty()) properties += " " + pendingOdfParagraphProperties;
        pendingOdfParagraphProperties.clear();
        InsertOOStyleProperties(properties, false);
        WriteODFParagraph("");
    } else if (wml) {
        int sb = 0;
        if (!flowingRtf && !skipPageLayout)
            sb = std::max(0, spaceBefore - FlowClampInt(std::trunc(lineSpacing * FlowkLeadFactor + pendingLead)) - currentY);
        TextOut& w = GetWMLBodyStream();
        w << "   <w:p>\n    <w:pPr>\n";
        wmlTabMark = w.Position();
        w << "      <w:spacing w:before=\"" << std::min(sb, FlowkMaxTwips) << "\" w:after=\"0\" w:line=\""
          << std::clamp(lineSpacing, 1, FlowkMaxTwips) << "\" w:lineRule=\"exact\" />\n      <w:ind w:left=\""
          << std::min(FlowTwips(indentPt), FlowkMaxTwips) << "\" w:right=\"" << std::min(rightIndent, FlowkMaxTwips)
          << "\"";
        if (lineCount > 1 && firstIndentTw > 0) w << " w:firstLine=\"" << std::min(firstIndentTw, FlowkMaxTwips) << "\"";
        w << " />\n      <w:jc w:val=\"" << FlowWmlAlign(align) << "\" />\n    </w:pPr>\n";
        wmlParagraphMark = w.Position();
        w << "   </w:p>\n";
    } else {
        rtf << (skipNextPar ? "\\pard" : "\\par\\pard");
        skipNextPar = false;
        WriteRTFSectionBreak(first);
        rtf << FlowRtfAlign(align) << " ";
        if (flowingRtf) {
            if (lineCount > 1 && firstIndentTw > 0) rtf << "\\fi" << firstIndentTw << " ";
        } else {
            const int liTw = std::min(FlowTwips(indentPt), FlowkMaxTwips);
            if (!skipPageLayout) {
                for (int filler = 0; filler < FlowkMaxFillerLines &&
                                     spaceBefore - FlowClampInt(std::trunc(lineSpacing * FlowkLeadFactor + pendingLead)) - currentY >
                                         lineSpacing;
                     ++filler) {
                    rtf << "\\li" << liTw << "\\sb0\\sl-" << lineSpacing << "\\slmult0 \\par\\pard" << FlowRtfAlign(align);
                    previousY = currentY;
                    currentY += lineSpacing;
                }
            }
            int sb = spaceBefore - FlowClampInt(std::trunc(lineSpacing * FlowkLeadFactor + pendingLead)) - currentY;
            if (sb < 0) spaceBefore -= sb;
            sb = std::max(sb, 0);
            rtf << "\\li" << liTw;
            if (lineCount > 1) rtf << "\\ri" << rightIndent;
            rtf << "\\sb" << sb << "\\sl-" << lineSpacing << "\\slmult0";
            if (lineCount > 1 && firstIndentTw > 0) rtf << "\\fi" << firstIndentTw;
            rtf << " ";
        }
    }
    yOffset = pendingLead;
    pendingLead = lineSpacing * 4 / 23.0;
    previousY = currentY;
    currentY = lineCount == 1 ? spaceBefore : std::max(spaceBefore, FlowTwips(maxBaseline - sectionTop));
    blockY = currentY;
    lastFlowBlockY = blockY;
    lastWriterKind = 1;
    long long tabMark = odfOutput ? -1 : rtf.Position() - 1;

    // --- lines and runs
    const bool keepHyphens = options.KeepLineEndHyphens;
    Token* prev = nullptr;
    bool dropHyphen = false;
    for (Token* t = first;; t = t->next) {
        if (GetTokenTextSize(t) > 0) {
            // WordprocessingML: the separator before the token's runs.
            bool wmlSpace = false, wmlBreak = false;
            if (prev) {
                const bool lineEnd = t->row > prev->row;
                if (lineEnd) {
                    const bool shortLine = prev->x2 + avgHalf < blockRight && align != FlowAlign::justified;
                    const bool keepBreak = options.KeepLineBreaks && (avgHalf > 40 || shortLine);
                    if (keepBreak && wml) {
                        wmlBreak = true;
                    } else if (wml) {
                        wmlSpace = !dropHyphen;
                    } else if (keepBreak) {
                        if (odfOutput) {
                            if (odfBody.EndsWith(FlowkSpanEnd)) {
                                odfBody.SeekBack(FlowkSpanEnd.size());
                                odfBody << FlowkLineBreak << FlowkSpanEnd;
                            }
                        } else {
                            rtf << "\\line ";
                        }
                    } else if (!dropHyphen) {
                        if (odfOutput) InsertOOCharTextSpan(" ");
                        else if (!rtf.EndsWith(" ")) rtf << " ";
                    }
                } else if (t->x1 - prev->x2 > 2 * std::max(FlowSizeOf(t), 1.0) && prev->row == first->row) {
                    // A wide gap on a line: a tab to the item's place.
                    if (wml) InsertMSWordTabStop(t, wmlTabMark, std::max(0, FlowTwips(t->x1 - marginLeft)), false);
                    else if (odfOutput) InsertOOCharTextSpan("\t");
                    else WriteTab(tabMark, std::max(0, FlowTwips(t->x1 - marginLeft)), false, nullptr);
                } else if (t->x1 - prev->x2 > 0.1 * std::min(FlowSizeOf(t), FlowSizeOf(prev)) &&
                           FlowTextOf(prev).back() != L' ' && FlowTextOf(t).front() != L' ') {
                    if (wml) wmlSpace = true;
                    else if (odfOutput) InsertOOCharTextSpan(" ");
                    else rtf << " ";
                }
            }
            // A hyphen at the end of a line inside a word goes when the next
            // line follows.
            const Token* next = t == last ? nullptr : t->next;
            dropHyphen = !keepHyphens && next && next->row > t->row && FlowJoinsHyphen(FlowTextOf(t));
            if (wml) {
                const double est = EstimateTokenWidth(t);
                const double scale = est > 5 ? (std::min(pageWidth, double(t->x2)) - t->x1) * 100 / est : 100;
                FlushWMLDrawingRuns(t, 0, wmlSpace ? -1 : 0, scale, dropHyphen, wmlBreak);
                if (t->rightEdge > t->x2 + 1)
                    InsertMSWordTabStop(t, wmlTabMark, std::max(0, FlowTwips(t->rightEdge - marginLeft)), true);
                prev = t;
                if (t == last) break;
                continue;
            }
            if (!odfOutput) {
                const double w = double(t->x2) - t->x1;
                const double est = EstimateTokenWidth(t);
                const double scale = est > 5 ? (std::min(pageWidth, double(t->x2)) - t->x1) * 100 / est : 100;
                const int count = int(GetTokenTextSize(t));
                const bool number = IsNumber(FlowTextOf(t), false, 0, options.DecimalComma);
                const double factor = count == 1 ? 0.0 : 0.39;
                rtf << "\\expndtw"
                    << int(std::trunc(GetRTFCharExpansion(scale, avgHalf, count, options.MaxCharScale, w, factor)))
                    << "\\charscalex" << GetRTFCharScale(scale, avgHalf, count, number, options.MaxCharScale, w, factor);
                if (!rtf.EndsWith(" ")) rtf << " ";
            }
            WriteTokenText(t, false, !dropHyphen, 0, false);
            if (t->rightEdge > t->x2 + 1) {
                if (odfOutput) InsertOOCharTextSpan("\t");
                else WriteTab(tabMark, std::max(0, FlowTwips(t->rightEdge - marginLeft)), true, nullptr);
            }
            prev = t;
        }
        if (t == last) break;
    }
    // A paragraph never ends with a line break.
    if (odfOutput) {
        const std::string tail = std::string(FlowkLineBreak) + std::string(FlowkSpanEnd);
        if (odfBody.EndsWith(tail)) {
            odfBody.SeekBack(tail.size());
            odfBody << FlowkSpanEnd;
        }
    } else if (rtf.EndsWith("\\line ")) {
        rtf.SeekBack(6);
    }
    return last;
}

}  // namespace Corvane::Morx
