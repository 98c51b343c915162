// PresentationML: the runs of a token, the head of a text box and a
// paragraph's tab list on the slide stream, the box of one item or of a
// block of flowing lines, and the
// presentation package around the slides (one slide per page, one master,
// layout and theme, the slide size of the first page).

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "morx/Options.h"
#include "morx/layout/LayoutPasses.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/TextUtil.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/writers/Automation.h"
#include "morx/writers/DocumentConversion.h"
#include "morx/writers/ImageConversion.h"

namespace Corvane::Morx {

namespace {

// A point is 1/72 inch and an inch is 914400 EMU, which gives 12700 EMU to the point.
constexpr double kEmuPerPoint = 12700.0;
// The ranges the package's readers accept: font sizes in hundredths of a
// point, line spacing in hundredths of a point, slide sides in EMU.
constexpr int kMinFontSize = 100, kMaxFontSize = 400000;
// Equal to 1584 points, since the attribute counts hundredths of a point.
constexpr int kMaxSpacingPoints = 158400;
// One inch and 56 inches. WritePresentationParts clamps the slide sides to this range.
constexpr long long kMinSlideSide = 914400, kMaxSlideSide = 51206400;

// The string starts with a space because it is appended directly to an element name, as in
// "<p:sld" followed by kNamespaces.
const char* const kNamespaces =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* const kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
// Ends in a slash so that Relationship can append the last segment of the type, such as "image" or
// "slide".
const char* const kOfficeRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// The root group that a shape tree must open with, shared by the slides, the master and the
// layout. It takes shape id 1, so shapes placed after it in the same tree need other ids.
const char* const kGroupHead =
    "    <p:nvGrpSpPr>\n      <p:cNvPr id=\"1\" name=\"\"/>\n      <p:cNvGrpSpPr/>\n      <p:nvPr/>\n"
    "    </p:nvGrpSpPr>\n    <p:grpSpPr>\n      <a:xfrm>\n        <a:off x=\"0\" y=\"0\"/>\n"
    "        <a:ext cx=\"0\" cy=\"0\"/>\n        <a:chOff x=\"0\" y=\"0\"/>\n        <a:chExt cx=\"0\" cy=\"0\"/>\n"
    "      </a:xfrm>\n    </p:grpSpPr>\n";

// A token's y1 and y2 may come in either order. On the slide y grows downwards, so the smaller one
// is the top.
double SlideTopOf(const Token* t) { return std::min(t->y1, t->y2); }
double SlideBottomOf(const Token* t) { return std::max(t->y1, t->y2); }

// Converts points to whole EMU, dropping the fraction: 10 points become 127000. A value that is
// not finite becomes 0, and the clamp comes before the cast because converting an out-of-range
// double to an integer is undefined.
long long Emu(double points)
{
    const double v = points * kEmuPerPoint;
    if (!std::isfinite(v)) return 0;
    return static_cast<long long>(std::clamp(std::trunc(v), -2.0e13, 2.0e13));
}

// The mask keeps 24 bits, so the result has exactly six digits and fits the buffer with its
// terminator. 0xFF3366CC gives "3366CC".
std::string Hex6(std::uint32_t colour)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06X", unsigned(colour & 0xFFFFFFu));
    return buf;
}

// Builds one entry of a relationship part. Nothing is escaped here, so the id, type and target
// must already be plain attribute text, as the names built in this file are.
std::string Relationship(const std::string& id, const std::string& type, const std::string& target)
{
    return "  <Relationship Id=\"" + id + "\" Type=\"" + kOfficeRel + type + "\" Target=\"" + target + "\"/>\n";
}

// Wraps finished entries in a complete part. The entries need to end in a newline themselves, as
// those from Relationship do.
std::string Relationships(const std::string& entries)
{
    return std::string(kXmlHead) + "<Relationships xmlns=\"" + kRelsNs + "\">\n" + entries + "</Relationships>\n";
}

// Holds no XML declaration, which is put in front when the part is written. The format scheme
// lists three fills, three lines, three effects and three background fills because the schema
// demands at least three of each. The colours "phClr" stand for the colour of whatever refers to
// the style.
const char* const kTheme =
    "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Tavro\">\n"
    " <a:themeElements>\n"
    "  <a:clrScheme name=\"Tavro\">\n"
    "   <a:dk1><a:srgbClr val=\"000000\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1>\n"
    "   <a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2><a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2>\n"
    "   <a:accent1><a:srgbClr val=\"4F81BD\"/></a:accent1><a:accent2><a:srgbClr val=\"C0504D\"/></a:accent2>\n"
    "   <a:accent3><a:srgbClr val=\"9BBB59\"/></a:accent3><a:accent4><a:srgbClr val=\"8064A2\"/></a:accent4>\n"
    "   <a:accent5><a:srgbClr val=\"4BACC6\"/></a:accent5><a:accent6><a:srgbClr val=\"F79646\"/></a:accent6>\n"
    "   <a:hlink><a:srgbClr val=\"0000FF\"/></a:hlink><a:folHlink><a:srgbClr val=\"800080\"/></a:folHlink>\n"
    "  </a:clrScheme>\n"
    "  <a:fontScheme name=\"Tavro\">\n"
    "   <a:majorFont><a:latin typeface=\"Times New Roman\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:majorFont>\n"
    "   <a:minorFont><a:latin typeface=\"Times New Roman\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:minorFont>\n"
    "  </a:fontScheme>\n"
    "  <a:fmtScheme name=\"Tavro\">\n"
    "   <a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "</a:fillStyleLst>\n"
    "   <a:lnStyleLst><a:ln w=\"9525\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>"
    "<a:ln w=\"25400\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>"
    "<a:ln w=\"38100\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln></a:lnStyleLst>\n"
    "   <a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle>"
    "<a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst>\n"
    "   <a:bgFillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "</a:bgFillStyleLst>\n"
    "  </a:fmtScheme>\n"
    " </a:themeElements>\n"
    " <a:objectDefaults/>\n"
    " <a:extraClrSchemeLst/>\n"
    "</a:theme>\n";

}  // namespace

// Cuts the token's text into stretches of one font and writes each as a run with its own size,
// style, colour and typeface. The caller must have a paragraph open on pptSlideBody. tabFirst puts
// a tab before the first run, and charScale is the token's real width as a percentage of its
// estimated one, with 100 meaning no squeeze.
void PDF2Document::WritePPTTokenRuns(Token* token, bool tabFirst, double charScale)
{
    const int n = int(GetTokenTextSize(token));
    // Only text tokens carry characters.
    if (n == 0 || token->type != textToken) return;
    TextToken& t = token->AsText();
    // (Each character keeps its font on the way.)
    if (options.ReorderRightToLeft) ReorderTokenText(t, n);
    // The references to the text and its font ids are taken after both adjusting calls, so the
    // loop sees their result. The count n dates from before them, so the loop relies on the text
    // keeping its length.
    KeepMarksWithLetters(t, n);
    const std::wstring& text = t.GetText();
    const std::vector<int>& ids = t.GetFontIDs();
    // The font list may be shorter than the text. Characters beyond its end take the token's own
    // font id.
    auto fontAt = [&](int i) { return std::size_t(i) < ids.size() ? ids[std::size_t(i)] : t.fontId; };
    // A token that never had its scale set counts as unscaled.
    const double scale = std::isfinite(t.fontScale) && t.fontScale > 0 ? t.fontScale : 1.0;
    TextOut& out = pptSlideBody;
    // Font ids 5, 5, 7 give two runs, characters 0 to 1 and character 2. Each run has at least one
    // character, so start moves forward on every pass.
    for (int start = 0; start < n;) {
        int end = start;
        while (end + 1 < n && fontAt(end + 1) == fontAt(start)) ++end;
        // These values stand when no font is found for the id: Times New Roman, the token's own
        // size, regular and black.
        std::string name = "Times New Roman";
        double size = t.fontSize;
        bool bold = false, italic = false;
        std::uint32_t colour = 0;
        // The style is looked for in the document's full font name as well as in the style bits,
        // even when the typeface written is the matched family. A family name alone may not say
        // "Bold".
        if (const auto font = fontTrackers ? fontTrackers->Get(fontAt(start)) : nullptr) {
            const std::string full = XMLCharacters(font->GetName());
            // The typeface is the installed face the font was matched to,
            // which readers can find; the document's own name otherwise.
            name = font->GetFamilyName().empty() ? full : XMLCharacters(font->GetFamilyName());
            bold = FontNameHasStyles(full, "Bold") || (font->GetStyle() & FontTracker::bold);
            italic = font->GetStyle() & FontTracker::italic;
            size = font->GetSize() * scale;
            colour = font->GetColour() & 0xFFFFFFu;
        }
        // Sizes are written in hundredths of a point, and bold text gets a tenth of a point more:
        // bold 12 gives 1210, regular 10.5 gives 1050. The clamp also keeps the cast to int in
        // range, so a 0.5 point font is written as 100.
        const double hundredths = std::trunc((size + (bold ? 0.1 : 0.0)) * 100);
        const int sz = std::isfinite(hundredths) ? int(std::clamp(hundredths, double(kMinFontSize), double(kMaxFontSize)))
                                                 : kMinFontSize;
        out << "          <a:r>\n";
        // Both endings close the sz value and leave a space, so that the optional italic and
        // spacing attributes can follow within the same tag.
        out << "            <a:rPr lang=\"en-CA\" sz=\"" << sz << (bold ? "\" b=\"1\" " : "\" ");
        if (italic) out << "  i=\"1\" ";
        // Tightens the letters when the font is scaled down and the text is also narrower than
        // estimated. With scale 0.95, a charScale of 85 leaves a difference of 10 and gives -30,
        // which is 0.3 points less between letters; 90 gives -20 and 93 gives -10. A charScale of
        // 100 or more leaves the spacing alone.
        if (scale < 1.0 && charScale < 100) {
            const double x = scale * 100 - charScale;
            out << (x > 8 ? "spc=\"-30\" smtClean=\"0\">\n" : x > 4 ? "spc=\"-20\" smtClean=\"0\">\n"
                                                                     : "spc=\"-10\" smtClean=\"0\">\n");
        } else {
            out << "smtClean=\"0\">\n";
        }
        // The fill has to come before the typefaces, because the schema fixes the order of the
        // children of a:rPr.
        out << "              <a:solidFill>\n                <a:srgbClr val=\"" << Hex6(colour)
            << "\"/>\n              </a:solidFill>\n";
        // The name is escaped here once for the three typeface attributes. Escaping it earlier as
        // well would turn an ampersand into a doubled entity.
        const std::string face = EscapeXML(name);
        // The East Asian face too, or Chinese, Japanese and Korean text
        // takes the application's default one.
        out << "              <a:latin typeface=\"" << face << "\"/>\n              <a:ea typeface=\"" << face
            << "\"/>\n              <a:cs typeface=\"" << face << "\"/>\n            </a:rPr>\n";
        // The tab goes into the first run alone, even when the token splits into several. It lands
        // where intended only if the paragraph has a matching tab stop, which WritePPTFlowingBlock
        // adds through InsertPPTTabList.
        out << "            <a:t>" << (tabFirst && start == 0 ? "\t" : "")
            << EscapeXML(XMLCharacters(text.substr(std::size_t(start), std::size_t(end - start + 1)))) << "</a:t>\n";
        out << "          </a:r>\n";
        start = end + 1;
    }
}

// Puts the tab list into text that has already been written, at a position noted earlier with
// Position(). Nothing may be inserted or removed before that position in between, or the list
// would land inside another element.
void PDF2Document::InsertPPTTabList(long long mark, const std::vector<int>& positions)
{
    TextOut list;
    list << "<a:tabLst>\n";
    // Positions are in hundreds of EMU and the two zeros are appended as text: 1270 is written as
    // 127000, which is 10 points.
    for (const int p : positions) list << "  <a:tab pos=\"" << p << "00\" algn=\"l\" />\n";
    list << "</a:tabLst>\n";
    // The mark is held within the body, so a stale one cannot insert outside it.
    pptSlideBody.InsertAt(std::clamp(mark, 0LL, pptSlideBody.Position()), list.text);
}

// Opens a text box and leaves p:sp and p:txBody open. The caller writes at least one paragraph and
// then closes both, as WriteItemBox and WritePPTFlowingBlock do. Position and size come in points.
void PDF2Document::WritePPTTextBoxStart(int x, int y, int width, int height)
{
    TextOut& out = pptSlideBody;
    // Text boxes and pictures draw from the same counter, which keeps their ids distinct within a
    // slide. WritePPTSlide does not reset it, so the numbers go on rising from slide to slide.
    const int n = shapeCounter;
    out << "    <p:sp>\n      <p:nvSpPr>\n";
    out << "        <p:cNvPr id=\"" << n << "\" name=\"TextBox " << n << "\"/>\n";
    out << "        <p:cNvSpPr txBox=\"1\" />\n        <p:nvPr />\n      </p:nvSpPr>\n";
    // Sides cannot be negative in the package.
    out << "      <p:spPr>\n        <a:xfrm>\n          <a:off x=\"" << Emu(x) << "\" y=\"" << Emu(y) << "\"/>\n"
        << "          <a:ext cx=\"" << std::max(0LL, Emu(width)) << "\" cy=\"" << std::max(0LL, Emu(height))
        << "\"/>\n        </a:xfrm>\n";
    out << "        <a:prstGeom prst=\"rect\">\n          <a:avLst/>\n        </a:prstGeom>\n        <a:noFill/>\n"
           "      </p:spPr>\n";
    // With zero insets the text starts right at the box's corner, and with wrap set to none the
    // lines break only where a break is written.
    out << "      <p:txBody>\n        <a:bodyPr vert=\"horz\" wrap=\"none\" lIns=\"0\" tIns=\"0\" rIns=\"0\" bIns=\"0\" "
           "rtlCol=\"0\">\n          <a:spAutoFit/>\n        </a:bodyPr>\n        <a:lstStyle/>\n";
    ++shapeCounter;
}

// Opens, fills and closes the entry in one go, so it must not be called while another entry is
// still open. The length is given separately, so the data may hold zero bytes.
void PDF2Document::WriteZipEntry(const std::string& name, const void* bytes, unsigned length)
{
    package.OpenFile(name);
    package.WriteToFile(bytes, length);
    package.CloseFile();
}

void PDF2Document::WriteZipEntry(const std::string& name, const std::string& text)
{
    package.OpenFile(name);
    package.WriteToFile(text);
    package.CloseFile();
}

// Places one item in a box of its own, sized so that it does not run into the line below.
// Publication mode 2 is tested first, then presentation mode 1 (the slide stream) and 2
// (automation); other modes write nothing.
void PDF2Document::WriteItemBox(Token* t, int lineSpacing, double fit, int publicationMode, int presentationMode)
{
    const int left = SaturatedInt(t->x1), top = SaturatedInt(SlideTopOf(t));
    // The height wanted is one and a half times the item's own: 12 points high gives 18.
    const int lineH = SaturatedInt(std::fabs(SlideBottomOf(t) - SlideTopOf(t)) * 1.5);
    // The top of the nearest item of the next line that overlaps this one
    // horizontally.
    const Token* p = t->next;
    while (p && p->row == t->row) p = p->next;
    int nextTop = 0;
    bool found = false;
    // The search stops at the end of the next row, so it depends on the token list being ordered
    // by row. If the row after this one has no tokens with the next number, no neighbour is found.
    for (; p && p->row == t->row + 1; p = p->next) {
        const bool overlaps = InRange(double(p->x1), double(t->x1), double(t->x2)) ||
                              InRange(double(p->x2), double(t->x1), double(t->x2)) ||
                              InRange(double(t->x1), double(p->x1), double(p->x2)) ||
                              InRange(double(t->x2), double(p->x1), double(p->x2));
        // The four tests cover a neighbour whose edge lies within this item and one that spans it
        // completely.
        if (!overlaps) continue;
        const int pt = SaturatedInt(SlideTopOf(p));
        // The flag marks the first hit, since a starting value of 0 would otherwise win every
        // minimum.
        nextTop = found ? std::min(nextTop, pt) : pt;
        found = true;
    }
    // For an item from 100 to 112, a neighbour at 115 limits the height to 15, one at 130 leaves
    // the 18, and one at 105 gives 12, so the box still covers the item itself. A neighbour top of
    // 0 or less counts as none.
    const int height = nextTop > 0 ? SaturatedInt(std::min(double(lineH), std::fabs(std::max(SlideBottomOf(t), double(nextTop)) - SlideTopOf(t))))
                                   : lineH;
    // Spare width is added in proportion to the height, but text of 20 points and more gets half
    // of it: a height of 15 adds 15 to small text, a height of 30 adds 15 to large text.
    const bool large = t->type == textToken && t->AsText().fontSize >= 20;
    const int width = SaturatedInt(double(SaturatedInt(t->x2 - t->x1)) + (large ? height / 2 : height));
    auto i4 = [](int v) { return AutomationValue::I4(v); };
    if (publicationMode == 2) {
        const OfficeAutomationWrapper shapes = pubData ? pubData->shapes : OfficeAutomationWrapper();
        const OfficeAutomationWrapper shape = shapes.Call20(i4(left), i4(top), i4(width), i4(height));
        const OfficeAutomationWrapper frame = shape.Get50();
        frame.Put15(i4(0));
        frame.Put17(i4(0));
        frame.Put14(i4(0));
        frame.Put16(i4(0));
        const OfficeAutomationWrapper range = frame.Get3();
        // The text range is passed in one of two pointer arguments, this one for a publication and
        // the next for a presentation, with the other left null.
        InsertAutomationText(options, t, fontTrackers, &range, nullptr, currentFontId, fit, false, 0, false, false,
                             false);
    } else if (presentationMode == 1) {
        WritePPTTextBoxStart(left, top, width, height);
        // Line spacing arrives in twentieths of a point and is written in hundredths: 240 is 12
        // points and gives 1200.
        const double spacing = std::clamp(lineSpacing * 0.05 * 100, 0.0, double(kMaxSpacingPoints));
        // The paragraph's opening is kept as text because it is used twice, for the item and for
        // an empty paragraph with the same spacing that ends the box.
        TextOut paragraph;
        paragraph << "        <a:p>\n          <a:pPr>\n            <a:lnSpc>\n              <a:spcPts val=\""
                  << int(spacing) << "\"/>\n            </a:lnSpc>\n          </a:pPr>\n";
        pptSlideBody << paragraph.text;
        WritePPTTokenRuns(t, false, fit);
        pptSlideBody << "        </a:p>\n" << paragraph.text << "        </a:p>\n";
        pptSlideBody << "      </p:txBody>\n    </p:sp>\n";
    } else if (presentationMode == 2) {
        const OfficeAutomationWrapper shapes = pptData ? pptData->shapes : OfficeAutomationWrapper();
        const OfficeAutomationWrapper shape = shapes.Call19(i4(left), i4(top), i4(width), i4(height));
        const OfficeAutomationWrapper frame = shape.Get121();
        const OfficeAutomationWrapper range = frame.Get2004();
        frame.Put103(0.0f);
        frame.Put100(0.0f);
        frame.Put101(0.0f);
        frame.Put102(0.0f);
        frame.Put2009Zero();
        InsertAutomationText(options, t, fontTrackers, nullptr, &range, currentFontId, fit, false, 0, false, false,
                             false);
    }
}

// Writes the tokens from first to last as one paragraph in one box. A new row becomes a line
// break, a wide gap a tab and a narrow gap a space. Tab stops are collected on the way and put
// into the paragraph's properties afterwards. Tokens are followed through next, so last must come
// at or after first in the list.
void PDF2Document::WritePPTFlowingBlock(Token* first, Token* last, double blockLeft, int lineCount, int lineSpacing,
                                        int spaceBefore)
{
    // A token that is not text counts as size 0, so the size comparisons below need no type test
    // of their own.
    auto sizeOf = [](const Token* t) {
        return t->type == textToken ? std::clamp(t->AsText().fontSize, 0.0, 1638.0) : 0.0;
    };
    auto hundredths = [](double size) {
        const double v = std::trunc(size * 100);
        return std::isfinite(v) ? int(std::clamp(v, double(kMinFontSize), double(kMaxFontSize))) : kMinFontSize;
    };
    // Spacing in points, from twentieths. The box's top lies 19/23 of it above the first line's
    // bottom, but not above the slide: a lineSpacing of 460 is 23 points, so a bottom at 119 puts
    // the top at 100.
    const double spacingPt = lineSpacing * 0.05;
    // The box: from the first line's top to the last line's bottom.
    const int top = SaturatedInt(std::max(SlideBottomOf(first) - spacingPt * 19 / 23, 0.0));
    // The height of the last line alone, from which the extra room below large text is taken.
    const int h1 = SaturatedInt(std::fabs(SlideTopOf(last) - SlideBottomOf(last)));
    const int h = SaturatedInt(std::fabs(SlideBottomOf(last) - SlideTopOf(first)));
    int height = 0;
    // Large closing text gets up to a quarter of its own line height below it: a block 130 high
    // whose last line is 60 high becomes 145. The extra is dropped when that line's bottom is not
    // below spaceBefore, which is in twentieths of a point.
    if (last->type == textToken && sizeOf(last) >= 50.0) {
        height = h;
        if (SlideBottomOf(last) > spaceBefore * 0.05)
            height = SaturatedInt(h + std::min(SlideBottomOf(last) - spaceBefore / 20, double(h1 / 4)));
    } else {
        // Several lines get half a line spacing more, so 100 with 12 point spacing becomes 106. A
        // single line gets half its height more, so 12 becomes 18.
        height = lineCount > 1 ? SaturatedInt(h + spacingPt * 0.5) : SaturatedInt(h * 1.5);
    }
    // As wide as the block's longest line: a reader that fits a box without
    // wrapping to its text keeps the box's centre, so a box wider than its
    // text would move the text to the right.
    double right = blockLeft;
    for (const Token* t = first; t; t = t->next) {
        // Tokens without characters are left out, as they would widen the box past its text.
        if (GetTokenTextSize(t) > 0) right = std::max(right, double(t->x2));
        if (t == last) break;
    }
    const int x = SaturatedInt(blockLeft - marginLeft);
    // The width ends at the page's edge: with the block at 72, text reaching 700 on a page 612
    // wide gives 540.
    const int w = SaturatedInt(std::min(right, pageWidth) - blockLeft);
    WritePPTTextBoxStart(x, top, w, height);
    const int spcPts = int(std::clamp(spacingPt * 100, 0.0, double(kMaxSpacingPoints)));
    TextOut& out = pptSlideBody;
    out << "        <a:p>\n          <a:pPr>\n";
    out << "            <a:lnSpc>\n              <a:spcPts val=\"" << spcPts << "\"/>\n            </a:lnSpc>\n";
    // The tab stops are known only after the tokens are written, so their place is noted here. It
    // lies after a:lnSpc and inside a:pPr, where the schema wants a:tabLst. The text that follows
    // is appended, which keeps the mark valid.
    const long long tabListMark = out.Position();
    out << "          </a:pPr>\n";
    // Tab stops in hundreds of EMU from the box's left edge, for the items
    // that stand apart from their predecessor on a line.
    std::vector<int> tabs;
    // The last text token written, not simply the previous one in the list. Gaps and row changes
    // are therefore measured across empty and non-text tokens.
    const Token* prev = nullptr;
    const Token* written = nullptr;
    // The end test stands at the bottom so that last itself is written. A list that ends before
    // last stops the loop too.
    for (Token* t = first;; t = t->next) {
        const unsigned n = GetTokenTextSize(t);
        if (n > 0 && t->type == textToken) {
            const std::wstring& text = t->AsText().GetText();
            bool tab = false;
            if (!prev && t->x1 > blockLeft) {
                // An indented first line: a tab to its place. A first-line
                // indent would do on the page, but readers that fit the box
                // to its text leave the indent out of the width and wrap
                // the first line.
                tab = true;
                // A point is 127 hundreds of EMU, so an item at 108 in a block at 72.4 gets (108 -
                // 72) * 127 = 4572, written as 457200, or 36 points. The upper limit keeps the
                // written value within a 32-bit integer.
                tabs.push_back(SaturatedInt(std::clamp((t->x1 - std::trunc(blockLeft)) * 127, 0.0, 1.0e7)));
            } else if (prev && t->row > prev->row && t->row != first->row) {
                // One break is written however many row numbers lie between the two tokens. It
                // carries the size of the token it leads to, and that token gets no tab even if it
                // starts to the right of the block's edge.
                out << "          <a:br>\n            <a:rPr lang=\"en-CA\" sz=\"" << hundredths(sizeOf(t))
                    << "\" smtClean=\"0\">\n              <a:solidFill>\n                <a:srgbClr val=\"000000\"/>\n"
                       "              </a:solidFill>\n              <a:latin typeface=\"Times New Roman\"/>\n"
                       "            </a:rPr>\n          </a:br>\n";
            } else if (prev && prev->row == t->row && t->x1 - prev->x2 > 2 * std::max(sizeOf(t), 1.0)) {
                // A wide gap on a line: a tab to the item's place.
                tab = true;
                // The gap has to exceed twice the item's font size, so 12 point text needs more
                // than 24 points. The stop is measured as for an indent, from the box's edge and
                // not from the previous item.
                tabs.push_back(SaturatedInt(std::clamp((t->x1 - std::trunc(blockLeft)) * 127, 0.0, 1.0e7)));
            } else if (prev && prev->row == t->row) {
                // Words apart on the page stay apart: a space between them.
                const std::wstring& before = prev->AsText().GetText();
                // A word that already ends in a space or a hyphen needs no space after it, and one
                // after a hyphen would split a compound.
                const bool ends = !before.empty() && (before.back() == L' ' || before.back() == L'-');
                // The gap is compared with a tenth of the smaller of the two sizes: between 12 and
                // 10 point text it must exceed 1 point. The call to front() relies on the token
                // having characters, which was tested above.
                if (!ends && text.front() != L' ' && t->x1 - prev->x2 > 0.1 * std::min(sizeOf(t), sizeOf(prev)))
                    out << "          <a:r>\n            <a:rPr lang=\"en-CA\" sz=\"" << hundredths(sizeOf(prev))
                        << "\" smtClean=\"0\"/>\n            <a:t> </a:t>\n          </a:r>\n";
            }
            const double width = double(t->x2) - t->x1;
            const double estimate = EstimateTokenWidth(t);
            // The real width, cut off at the page's edge, as a percentage of the estimate: 90
            // points against 100 gives 90. A very small estimate would make the ratio meaningless,
            // so it counts as 100, as does a token without positive width in the call below.
            const double charScale = estimate > 5 ? (std::min(pageWidth, double(t->x2)) - t->x1) * 100 / estimate : 100;
            WritePPTTokenRuns(t, tab, width > 0 ? charScale : 100);
            prev = written = t;
        }
        if (t == last || !t->next) break;
    }
    if (!tabs.empty()) {
        // Items in the same column on several lines yield the same stop more than once. Sorting
        // comes first because unique removes only neighbouring duplicates.
        std::sort(tabs.begin(), tabs.end());
        tabs.erase(std::unique(tabs.begin(), tabs.end()), tabs.end());
        InsertPPTTabList(tabListMark, tabs);
    }
    // The box ends with an empty paragraph of the same line spacing, as in WriteItemBox.
    out << "        </a:p>\n        <a:p>\n          <a:pPr>\n            <a:lnSpc>\n              <a:spcPts val=\"" << spcPts
        << "\"/>\n            </a:lnSpc>\n          </a:pPr>\n";
    // The empty paragraph takes the size of the last text written. A block without text has no
    // such size and leaves the element out.
    if (written)
        out << "          <a:endParaRPr lang=\"en-CA\" sz=\"" << hundredths(sizeOf(written))
            << "\">\n              <a:solidFill>\n                <a:srgbClr val=\"000000\"/>\n"
               "              </a:solidFill>\n          </a:endParaRPr>\n";
    // Closes the body and the shape that WritePPTTextBoxStart opened.
    out << "        </a:p>\n      </p:txBody>\n    </p:sp>\n";
}

// Stores the image in the package at once, but holds its shape and relationship back in strings
// until WritePPTSlide writes the slide. It must therefore be called before that slide is written,
// and with no other entry open.
void PDF2Document::WritePPTPicture(const ByteBuffer& jpeg, double left, double top, double right, double bottom)
{
    // Returning before the counters move keeps the image and relationship numbers without gaps.
    if (!jpeg.Data()) return;
    // Counts images over the whole package and not by slide, so two slides cannot claim the same
    // media name.
    ++mediaImageCount;
    const std::string media = "image" + std::to_string(mediaImageCount) + ".jpeg";
    package.OpenFile("ppt/media/" + media, ArchiveZip::stored);
    package.WriteToFile(jpeg.Data(), unsigned(jpeg.Length()));
    package.CloseFile();
    // The slide's rId1 is its layout. WritePPTSlide sets the count back to 1, so the first picture
    // of the next slide becomes rId2.
    ++pptSlideRelationshipCount;
    const std::string id = "rId" + std::to_string(pptSlideRelationshipCount);
    pptSlideRelationships += Relationship(id, "image", "../media/" + media);
    const int n = shapeCounter++;
    // A picture that starts outside the slide's left or top edge is moved to the edge. The extent
    // below is measured from the moved corner and is at least 1 EMU: from -10 to 90 points gives x
    // 0 and a width of 1143000.
    const long long x = std::max(0LL, Emu(left)), y = std::max(0LL, Emu(top));
    TextOut out;
    out << "    <p:pic>\n      <p:nvPicPr>\n        <p:cNvPr id=\"" << n << "\" name=\"Picture " << n << "\"/>\n"
        << "        <p:cNvPicPr>\n          <a:picLocks noChangeAspect=\"1\"/>\n        </p:cNvPicPr>\n"
        << "        <p:nvPr/>\n      </p:nvPicPr>\n"
        << "      <p:blipFill>\n        <a:blip r:embed=\"" << id << "\"/>\n"
        << "        <a:stretch>\n          <a:fillRect/>\n        </a:stretch>\n      </p:blipFill>\n"
        << "      <p:spPr>\n        <a:xfrm>\n          <a:off x=\"" << x << "\" y=\"" << y << "\"/>\n"
        << "          <a:ext cx=\"" << std::max(1LL, Emu(right) - x) << "\" cy=\"" << std::max(1LL, Emu(bottom) - y)
        << "\"/>\n        </a:xfrm>\n        <a:prstGeom prst=\"rect\">\n          <a:avLst/>\n"
        << "        </a:prstGeom>\n      </p:spPr>\n    </p:pic>\n";
    pptSlidePictures += out.text;
}

// Turns the collected pictures and text into the next slide part with its relationships, then
// empties the collections for the following page. It is to be called once a page's boxes and
// pictures are complete.
void PDF2Document::WritePPTSlide()
{
    // WritePresentationParts rebuilds the slide names by counting from 1 to this number, so it
    // must match the entries written.
    ++slideCount;
    const std::string number = std::to_string(slideCount);
    // The body goes into the entry as it is, without a copy: a slide can
    // hold a great many boxes.
    package.OpenFile("ppt/slides/slide" + number + ".xml");
    package.WriteToFile(std::string(kXmlHead) + "<p:sld" + kNamespaces + ">\n  <p:cSld>\n   <p:spTree>\n" + kGroupHead);
    // The pictures lie under the slide's text.
    package.WriteToFile(pptSlidePictures);
    package.WriteToFile(pptSlideBody.text);
    package.WriteToFile(
        std::string("   </p:spTree>\n  </p:cSld>\n  <p:clrMapOvr>\n    <a:masterClrMapping/>\n  </p:clrMapOvr>\n</p:sld>\n"));
    package.CloseFile();
    pptSlideBody.text.clear();
    // Clearing alone would keep the capacity of the largest slide so far, so the memory is asked
    // to be given back.
    pptSlideBody.text.shrink_to_fit();
    // The relationship part is a separate entry and can be opened only after the slide's own has
    // been closed.
    WriteZipEntry("ppt/slides/_rels/slide" + number + ".xml.rels",
                  Relationships(Relationship("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") +
                                pptSlideRelationships));
    pptSlidePictures.clear();
    pptSlideRelationships.clear();
    // Back to 1 and not 0, because rId1 belongs to the layout.
    pptSlideRelationshipCount = 1;
}

// Writes the parts that describe the package as a whole. It has to run after the last slide and
// picture, since the content types, the slide list and the slide count come from the final
// counters.
void PDF2Document::WritePresentationParts()
{
    // A side of 612 points gives 7772400 EMU, while one of 50 points would give 635000 and is
    // raised to 914400.
    const long long cx = std::clamp(Emu(slideWidth), kMinSlideSide, kMaxSlideSide);
    const long long cy = std::clamp(Emu(slideHeight), kMinSlideSide, kMaxSlideSide);
    const char* const ct = "application/vnd.openxmlformats-officedocument.presentationml.";
    std::string types = std::string(kXmlHead) +
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
                        "  <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
                        "relationships+xml\"/>\n"
                        "  <Default Extension=\"xml\" ContentType=\"application/xml\"/>\n";
    // Declared only when a picture was stored, as the package otherwise has no jpeg part.
    if (mediaImageCount > 0) types += "  <Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>\n";
    // Appends to types through the captured reference, so the calls must come before the closing
    // tag is added. Parts not named here, such as the relationship files, fall under the defaults
    // by extension.
    auto override = [&](const std::string& part, const std::string& type) {
        types += "  <Override PartName=\"/" + part + "\" ContentType=\"" + type + "\"/>\n";
    };
    override("ppt/presentation.xml", std::string(ct) + "presentation.main+xml");
    override("ppt/slideMasters/slideMaster1.xml", std::string(ct) + "slideMaster+xml");
    override("ppt/slideLayouts/slideLayout1.xml", std::string(ct) + "slideLayout+xml");
    override("ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml");
    for (std::size_t k = 1; k <= slideCount; ++k)
        override("ppt/slides/slide" + std::to_string(k) + ".xml", std::string(ct) + "slide+xml");
    override("docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
    override("docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");
    types += "</Types>\n";
    WriteZipEntry("[Content_Types].xml", types);

    // The core properties entry is written out by hand because its type lies under the package
    // namespace, while Relationship puts the office document prefix in front.
    WriteZipEntry("_rels/.rels",
                  Relationships(Relationship("rId1", "officeDocument", "ppt/presentation.xml") +
                                "  <Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/"
                                "relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>\n" +
                                Relationship("rId3", "extended-properties", "docProps/app.xml")));
    WriteZipEntry("docProps/core.xml",
                  std::string(kXmlHead) +
                      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
                      "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://"
                      "purl.org/dc/terms/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>\n");
    WriteZipEntry("docProps/app.xml",
                  std::string(kXmlHead) +
                      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
                      "\n  <Application>Tavro PDF Reader</Application>\n  <Slides>" +
                      std::to_string(slideCount) + "</Slides>\n</Properties>\n");

    // Ids of masters and layouts start at 2147483648 and share one range, so the layout listed in
    // the master takes the next number.
    std::string presentation = std::string(kXmlHead) + "<p:presentation" + kNamespaces + ">\n" +
                               "  <p:sldMasterIdLst>\n    <p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/>\n"
                               "  </p:sldMasterIdLst>\n";
    // These two entries use rId1 and rId2, which is why the slides below start at rId3.
    std::string rels = Relationship("rId1", "slideMaster", "slideMasters/slideMaster1.xml") +
                       Relationship("rId2", "theme", "theme/theme1.xml");
    // Without slides the list is left out altogether.
    if (slideCount > 0) {
        presentation += "  <p:sldIdLst>\n";
        for (std::size_t k = 1; k <= slideCount; ++k) {
            const std::string id = "rId" + std::to_string(k + 2);
            // Slide ids may not be below 256, so the first slide gets 255 + 1. The third gets id
            // 258 and rId5, and the same rId must appear in the relationship added beside it.
            presentation += "    <p:sldId id=\"" + std::to_string(255 + k) + "\" r:id=\"" + id + "\"/>\n";
            rels += Relationship(id, "slide", "slides/slide" + std::to_string(k) + ".xml");
        }
        presentation += "  </p:sldIdLst>\n";
    }
    // The notes page takes the slide's sides swapped. The schema wants both sizes after the slide
    // list.
    presentation += "  <p:sldSz cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
                    "\"/>\n  <p:notesSz cx=\"" + std::to_string(cy) + "\" cy=\"" + std::to_string(cx) +
                    "\"/>\n</p:presentation>\n";
    WriteZipEntry("ppt/presentation.xml", presentation);
    WriteZipEntry("ppt/_rels/presentation.xml.rels", Relationships(rels));

    // Background index 1001 means the first background fill of the theme. Its colour bg1 is mapped
    // to lt1, which the theme sets to FFFFFF, so the slides are white.
    WriteZipEntry("ppt/slideMasters/slideMaster1.xml",
                  std::string(kXmlHead) + "<p:sldMaster" + kNamespaces + ">\n  <p:cSld>\n    <p:bg>\n"
                      "      <p:bgRef idx=\"1001\">\n        <a:schemeClr val=\"bg1\"/>\n      </p:bgRef>\n"
                      "    </p:bg>\n   <p:spTree>\n" + kGroupHead + "   </p:spTree>\n  </p:cSld>\n"
                      "  <p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
                      "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" "
                      "accent6=\"accent6\" hlink=\"hlink\" folHlink=\"folHlink\"/>\n"
                      "  <p:sldLayoutIdLst>\n    <p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>\n"
                      "  </p:sldLayoutIdLst>\n</p:sldMaster>\n");
    // Master and layout refer to each other, so both relationship parts are needed. The rId1 here
    // is the one named in the master's layout list.
    WriteZipEntry("ppt/slideMasters/_rels/slideMaster1.xml.rels",
                  Relationships(Relationship("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") +
                                Relationship("rId2", "theme", "../theme/theme1.xml")));
    // A blank layout without placeholders, which every slide names as its rId1.
    WriteZipEntry("ppt/slideLayouts/slideLayout1.xml",
                  std::string(kXmlHead) + "<p:sldLayout" + kNamespaces +
                      " type=\"blank\" preserve=\"1\">\n  <p:cSld name=\"Blank\">\n   <p:spTree>\n" + kGroupHead +
                      "   </p:spTree>\n  </p:cSld>\n  <p:clrMapOvr>\n    <a:masterClrMapping/>\n  </p:clrMapOvr>\n"
                      "</p:sldLayout>\n");
    WriteZipEntry("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
                  Relationships(Relationship("rId1", "slideMaster", "../slideMasters/slideMaster1.xml")));
    WriteZipEntry("ppt/theme/theme1.xml", std::string(kXmlHead) + kTheme);
}

}  // namespace Corvane::Morx
