// WordprocessingML: text runs with their character properties and links,
// the small paragraph fragments (spacers, tab runs, tab stops), section
// properties, text boxes and pictures, and the parts of the package
// around the body.

#include "morx/writers/WordML.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cwctype>
#include <iterator>

#include "bast/Strings.h"
#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/layout/LayoutRecords.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/writers/DocumentConversion.h"
#include "morx/writers/ImageConversion.h"

namespace Corvane::Morx {

namespace {

// A relationship's Type tells the reader what its target is, so links, images and headers each
// need their own URI. This one goes only into entries with TargetMode "External", because a link's
// target is an address and not a part of the package.
constexpr const char* kHyperlinkType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
constexpr const char* kImageType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
constexpr const char* kRelationshipsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";
// The last word of the type is appended by the caller: with "header" or "styles" behind it this
// gives the full type of that part.
constexpr const char* kRelationshipBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Twenty twips make a point, so this is 1584 points or 22 inches. Indents, line heights, tab
// positions and column widths are clamped to it before they are written.
constexpr int kWMLMaxTwips = 31680;
// AppendToWMLParagraph recognises a finished paragraph by these exact bytes at the end of the
// body. A writer that closes a body paragraph with other spacing would make the next appended run
// open a new paragraph instead of joining that one.
constexpr std::string_view kParagraphEnd = "   </w:p>\n";

// The wide string goes through XMLCharacters first and EscapeXML last, so the escaping sees the
// final characters. Use it for text that comes from the input and goes into an attribute or
// element, such as font names, link targets and document properties.
std::string Text(const std::wstring& s) { return EscapeXML(XMLCharacters(s)); }

bool HasPrefixNoCase(const std::wstring& text, std::wstring_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (wchar_t(std::towlower(wint_t(text[i]))) != prefix[i]) return false;
    return true;
}

// The namespaces of the main document, header and footer parts.
constexpr const char* kPartNamespaces =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:v=\"urn:schemas-microsoft-com:vml\""
    " xmlns:o=\"urn:schemas-microsoft-com:office:office\""
    " xmlns:w10=\"urn:schemas-microsoft-com:office:word\"";

constexpr const char* kWordXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Gives the W3CDTF form, for example 2009-03-07T08:05:00Z, or an empty string when the date is
// absent, which the caller takes as a sign to leave the element out. Each field is clamped on its
// own, so a month of 0 becomes 01 and an hour of 30 becomes 23. The year limit keeps the field at
// four digits.
std::string IsoDate(const DocumentDate& d)
{
    if (!d.present) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02uZ", unsigned(std::min<unsigned>(d.year, 9999)),
                  unsigned(std::clamp<unsigned>(d.month, 1, 12)), unsigned(std::clamp<unsigned>(d.day, 1, 31)),
                  unsigned(std::min<unsigned>(d.hour, 23)), unsigned(std::min<unsigned>(d.minute, 59)),
                  unsigned(std::min<unsigned>(d.second, 59)));
    return buf;
}

}  // namespace

// Gives six upper-case hex digits, filled from the last one backwards while the value is shifted
// right by four bits. The high byte is masked off first, so 0xFF1F497D and 0x1F497D both give
// "1F497D". Leading zeros stay: 0x0000FF gives "0000FF".
std::string WordMLColour(std::uint32_t rgb)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s(6, '0');
    rgb &= 0xFFFFFFu;
    for (int k = 5; k >= 0; --k, rgb >>= 4) s[std::size_t(k)] = digits[rgb & 0xF];
    return s;
}

// VML wants a leading "#", unlike the w:color values. The alpha byte is dropped, so 0x80FF8000
// becomes "#ff8000" and a translucent colour is written as an opaque one.
std::string VMLColourOfARGB(std::uint32_t argb)
{
    std::string c = WordMLColour(argb & 0xFFFFFFu);
    for (char& ch : c) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return "#" + c;
}

// Decides which links become w:hyperlink elements. The match is on the scheme alone and ignores
// case; the rest of the address is not examined. WriteMSWordTokenRuns asks this before it opens a
// link, so an address of another scheme gets neither an element nor a relationship.
bool IsWordMLLinkTarget(const std::wstring& uri)
{
    return HasPrefixNoCase(uri, L"http://") || HasPrefixNoCase(uri, L"https://") ||
           HasPrefixNoCase(uri, L"mailto:");
}

// --- runs

void PDF2Document::WriteMSWordTokenRuns(TextOut& out, Token* token, const std::string& pendingDrawings, int vOffset,
                                        int spaceMode, bool columnBreak, int, bool skipLinkDetection,
                                        double charScale, bool dropTrailingHyphen)
{
    if (!token || token->type != textToken) return;
    TextToken& t = token->AsText();
    const std::wstring& text = t.GetText();
    int n = int(text.size());
    // The hyphen is dropped by shortening n; the text itself keeps it. A token that is nothing but
    // a hyphen is left whole, as n must stay above 1 for the test to pass.
    if (dropTrailingHyphen && n > 1 && text[std::size_t(n - 1)] == L'-') --n;
    if (n == 0) return;
    // Right-to-left text as drawn, left to right, into reading order; the
    // links are then found in the text as it is read.
    if (options.ReorderRightToLeft) ReorderTokenText(t, n);
    // This call and the reordering above may change the text, and the positions of links are
    // counted in characters of that text. Detection therefore has to come after both.
    KeepMarksWithLetters(t, n);
    if (options.ConvertHyperlinks && !skipLinkDetection) t.DetectHyperlinks();
    // The modes are 0 for no space, -1 for one before the text, 1 for one after it and 2 for both.
    // Any other value counts as 1.
    if (spaceMode != 0 && spaceMode != -1 && spaceMode != 2) spaceMode = 1;
    const std::vector<int>& ids = t.GetFontIDs();
    // The list of font ids can be shorter than the text; characters past its end take the token's
    // own font.
    auto fontOf = [&](int i) { return std::size_t(i) < ids.size() ? ids[std::size_t(i)] : t.fontId; };
    // Links of the first two addresses; others and those of other schemes
    // stay plain text.
    std::vector<const HyperlinkRun*> links;
    if (options.ConvertHyperlinks && !t.hyperlinks.empty()) {
        links.push_back(&t.hyperlinks[0]);
        if (t.hyperlinks.size() == 2) links.push_back(&t.hyperlinks[1]);
    }
    // Link positions count from 1 and include the last character, while i counts from 0. A link
    // with first 5 and last 8 covers the indices 4 to 7, so it starts where first - 1 equals i and
    // ends at last - 1. A link whose last lies before its first never starts.
    auto linkStartingAt = [&](int i) -> const HyperlinkRun* {
        for (const HyperlinkRun* l : links)
            if (l->first - 1 == i && l->last >= l->first && IsWordMLLinkTarget(l->uri)) return l;
        return nullptr;
    };
    // Script ranges count from 0 and include their last character, unlike the links. A range from
    // 3 to 4 therefore has its edges at 3 and 5, and a run is cut before each of them.
    const bool scripts = options.WriterFlagD && !t.scriptRanges.empty();
    auto rangeEdge = [&](int i) {
        for (const ScriptRange& r : t.scriptRanges)
            if (r.first == i || r.last + 1 == i) return true;
        return false;
    };
    // The character spacing factor of the token.
    double factor = 0.39;
    if (n > 2 && t.fontId != 0 && fontTrackers && !ids.empty())
        if (const auto f = fontTrackers->Get(ids.front()); f && f->GetName().find(L"Times") != std::wstring::npos)
            factor = 0.44;
    if (n == 1) factor = 0.0;
    // The gap is the free room to the right of the token: the distance to the next token if that
    // stands in the same row, otherwise the distance to the page's right edge. The corrections
    // further down apply only when it is above 10.
    const Token* successor = token->next;
    const double gap = successor && successor->row == token->row ? double(successor->x1) - token->x2
                                                                 : pageWidth - token->x2;
    const double width = double(token->x2) - token->x1;
    const HyperlinkRun* current = nullptr;
    bool drawingsWritten = false;
    int start = 0;
    // Each pass writes one run, from start to e inclusive, and goes on at e + 1. Since e is never
    // below start, the loop moves forward by at least one character each time.
    while (start < n) {
        // The run's font is kept in a member, and the scan below compares the following characters
        // with it, so it must be set before the scan starts.
        currentFontId = fontOf(start);
        // A link can span several runs, for instance when its font changes halfway. It is opened
        // once here and stays in current until its last character is written, so one w:hyperlink
        // element holds all its runs.
        if (!current) {
            if (const HyperlinkRun* l = linkStartingAt(start)) {
                current = l;
                // The count is raised first, so it is the id of the entry just written, and the
                // r:id below must use the same value. WriteWMLPackage gives rId1 to rId8 to the
                // fixed parts, so the ids handed out here have to begin above 8.
                ++wmlRelationshipCount;
                wmlRelationships << " <Relationship Id=\"rId" << wmlRelationshipCount << "\" Type=\"" << kHyperlinkType
                                 << "\" Target=\"" << Text(l->uri) << "\" TargetMode=\"External\" />\n";
                out << "         <w:hyperlink r:id=\"rId" << wmlRelationshipCount << "\" w:history=\"1\">\n";
            }
        }
        int e = start;
        // In a right-to-left paragraph a run holds the strong characters of
        // one direction (and the neutral ones after them), so that it can
        // say which.
        const bool directed = paragraphDirection == TextDirection::rightToLeft;
        // The direction is 0 while the run has seen only neutral characters. The first strong
        // character then sets it, so leading spaces or digits that count as neutral join the run
        // that follows them.
        int runDirection = directed ? StrongDirection(text[std::size_t(start)]) : 0;
        // Looks for the last character of the run. The end of the text is tested first, because
        // the later tests index the text or the fonts at i. Position i is the first character that
        // might not belong, so each cut ends the run at i - 1.
        for (int i = start + 1;; ++i) {
            if (i >= n) {
                e = n - 1;
                break;
            }
            // Both sides are indices from 0: i - 1 is the character just passed, last - 1 the
            // link's final one. Without this cut, plain text after the link would fall inside the
            // w:hyperlink element.
            if (current && i - 1 == current->last - 1) {
                e = i - 1;
                break;
            }
            // Ends plain text just before a link, so that the next pass starts exactly on the
            // link's first character. A link is opened only at the start of a pass and would
            // otherwise be missed.
            if (!current && linkStartingAt(i)) {
                e = i - 1;
                break;
            }
            if (fontOf(i) != currentFontId || (scripts && rangeEdge(i))) {
                e = i - 1;
                break;
            }
            if (directed) {
                const int d = StrongDirection(text[std::size_t(i)]);
                // Neutral characters have direction 0 and do not cut a run. Only a strong
                // character opposed to the run's direction does, so a space between two words
                // stays with the word before it.
                if (d != 0 && runDirection != 0 && d != runDirection) {
                    e = i - 1;
                    break;
                }
                if (runDirection == 0) runDirection = d;
            }
        }
        const std::wstring runText = text.substr(std::size_t(start), std::size_t(e - start + 1));
        // These values stand when there is no tracker for the font: Times New Roman at the token's
        // size, black, with no styles.
        std::string name = "Times New Roman";
        double size = t.fontSize;
        bool italic = false, bold = false, strike = false, underline = false;
        std::uint32_t colour = 0;
        if (const auto font = fontTrackers ? fontTrackers->Get(currentFontId) : nullptr) {
            const FontFace& face = FaceOf(font->GetName());
            name = Text(face.family);
            if (name.empty()) name = "Times New Roman";
            size = font->GetSize();
            // In this mode small text is raised to 9 points, so a size of 7.5 becomes 9 and one of
            // 11 stays as it is.
            if (flowingRtf) size = std::max(size, 9.0);
            colour = font->GetColour();
            const std::uint8_t style = font->GetStyle();
            // A face counts as italic or bold if either the tracker's style bits or the face
            // derived from the font name says so. Strike and underline come from the style bits
            // alone.
            italic = (style & FontTracker::italic) || face.italic;
            bold = (style & FontTracker::bold) || face.bold;
            strike = style & FontTracker::strikeThrough;
            underline = style & FontTracker::underline;
        }
        // A size that is not finite or is negative becomes 10 points, and the upper limit of 1638
        // is the largest font size Word takes. Both steps must come before the conversion to int,
        // which is undefined for values out of its range.
        if (!std::isfinite(size) || size < 0) size = 10.0;
        size = std::min(size, 1638.0);
        // Runs are cut at the edges of the script ranges, so a run lies either wholly inside a
        // range or wholly outside it, and the test for first and last is enough.
        int vertical = 0;
        if (scripts)
            for (const ScriptRange& r : t.scriptRanges)
                if (r.first <= start && r.last >= e) vertical = r.kind ? 1 : -1;
        // Sizes are written in half-points. Word draws raised and lowered text smaller, so such a
        // run is given one and a half times its size: 10 points become trunc(30.49) = 30
        // half-points, which is 15 points. Other text has the bias added first; with a bias of
        // 0.25 a size of 10.3 gives trunc(21.1) = 21. The result is at least 2, that is one point.
        const int halfPoints = std::max(2, vertical != 0 ? int(std::trunc(3 * size + 0.49))
                                                         : int(std::trunc((options.FontSizeRoundingBias + size) * 2)));
        // Waiting drawings go in front of the first run only. The flag is set even when there are
        // none, so later passes do not ask again.
        if (!pendingDrawings.empty() && !drawingsWritten) out << pendingDrawings;
        drawingsWritten = true;
        // The East Asian slot too: without it Chinese, Japanese and Korean
        // text takes the application's default face.
        out << "          <w:r>\n            <w:rPr>\n            <w:rFonts w:ascii=\"" << name << "\" w:hAnsi=\""
            << name << "\" w:eastAsia=\"" << name << "\" w:cs=\"" << name << "\" />\n";
        if (bold) out << "            <w:b />\n";
        if (italic) out << "            <w:i />\n";
        if (strike) out << "            <w:strike />\n";
        out << "            <w:color w:val=\"" << WordMLColour(colour) << "\" /> \n";
        // The spacing is in twips and comes from the width the token has on the page and its
        // character count n, so it spreads over the whole token, even when that is split into
        // several runs. The clamp precedes the cast, which keeps an extreme ratio from overflowing
        // the int.
        int spacing = int(std::clamp(
            std::trunc(GetRTFCharExpansion(charScale, halfPoints, n, options.MaxCharScale, width, factor)), -1584.0,
            1584.0));
        // Strongly condensed text is loosened by one twip when there is room after it: -9 becomes
        // -8, while -7 stays.
        if (gap > 10.0 && spacing < -7) spacing += 1;
        out << "            <w:spacing w:val=\"" << spacing << "\" /> \n";
        // Only the factor 0.44 passes the first test. With room to the right it is raised by 3 /
        // n, so the effect is large for short text and fades for long text: six characters give
        // 0.94, thirty give 0.54.
        const double f2 = factor > 0.43 && gap > 10.0 ? factor + 3.0 / n : factor;
        // The scale is a percentage, with 100 as the normal width. Word accepts values up to 600,
        // and the lower limit keeps the text from losing its width altogether.
        const int scale = std::clamp(GetRTFCharScale(charScale, halfPoints, n, false, options.MaxCharScale, width, f2), 1, 600);
        out << "            <w:w w:val=\"" << scale << "\" /> \n";
        // The shift is in half-points. Shifts below twice MinRunShift are left out, and so are
        // those of 5 or more, so this element appears only for small displacements of the
        // baseline.
        if (std::abs(vOffset) >= 2 * options.MinRunShift && std::abs(vOffset) < 5)
            out << "            <w:position w:val=\"" << vOffset << "\" /> \n";
        // The properties stand in the order the schema gives them (bold
        // before italic, the width scale before the position, the underline
        // after both sizes): Word refuses a document whose run properties
        // are out of order.
        out << "            <w:sz w:val=\"" << halfPoints << "\" /> \n";
        out << "            <w:szCs w:val=\"" << halfPoints << "\" /> \n";
        if (underline) out << "            <w:u w:val=\"single\" /> \n";
        if (vertical == 1) out << "            <w:vertAlign w:val=\"superscript\" /> \n";
        if (vertical == -1) out << "            <w:vertAlign w:val=\"subscript\" /> \n";
        // Strong left-to-right text is 1 here. A run of neutral characters alone has direction 0
        // and is marked too, so it takes the direction of its paragraph.
        if (directed && runDirection != 1) out << "            <w:rtl /> \n";
        out << "            </w:rPr>\n";
        // The break goes into the first run, ahead of its text. Clearing the parameter keeps the
        // later runs of the token from breaking the column again.
        if (columnBreak) {
            out << "            <w:br w:type=\"column\" />\n";
            columnBreak = false;
        }
        out << "            <w:t xml:space=\"preserve\">";
        // The added spaces belong to the token and not to the run: the leading one is written only
        // in the run that starts at 0, the trailing one only in the run that ends at n - 1. The
        // w:t element asks for spaces to be preserved, since they would otherwise be trimmed at
        // its ends.
        if (start == 0 && (spaceMode == -1 || spaceMode == 2)) out << " ";
        // A tab inside the text is a tab element of its own.
        std::string piece;
        // A w:t element holds characters only, so at a tab the text so far is written, the element
        // is closed, w:tab follows and a new w:t begins. For "a", tab, "b" the run holds w:t,
        // w:tab and w:t. What is left in piece after the loop must still be written.
        for (wchar_t c : runText) {
            if (c == L'\t') {
                out << EscapeXML(piece) << "</w:t>\n            <w:tab />\n            <w:t xml:space=\"preserve\">";
                piece.clear();
            } else {
                piece += XMLCharacters(std::wstring(1, c));
            }
        }
        out << EscapeXML(piece);
        if (e == n - 1 && (spaceMode == 1 || spaceMode == 2)) out << " ";
        out << "</w:t>\n          </w:r>\n";
        // The second condition closes a link whose last character lies beyond n, as happens when
        // its trailing hyphen was dropped. Without it the element would stay open and the XML
        // would not be well-formed.
        if (current && (e == current->last - 1 || e == n - 1)) {
            out << "         </w:hyperlink>\n";
            current = nullptr;
        }
        start = e + 1;
    }
}

// --- fragments

void PDF2Document::AppendToWMLParagraph(const std::string& text)
{
    if (wmlBody.EndsWith(kParagraphEnd)) {
        wmlBody.SeekBack(kParagraphEnd.size());
    } else {
        wmlBody << "   <w:p>\n";
    }
    wmlBody << text << kParagraphEnd;
}

// Writes the token's runs into the current body paragraph, along with the drawings and the column
// break that were waiting for a run to carry them.
void PDF2Document::FlushWMLDrawingRuns(Token* token, int vOffset, int spaceMode, double charScale,
                                       bool dropTrailingHyphen, bool lineBreak)
{
    // With no text there is no run to carry them, so the drawings and the column break stay
    // pending for a later token. They are cleared only further down, after they have been written.
    if (GetTokenTextSize(token) == 0) return;
    TextOut runs;
    // The line break is a run of its own ahead of the text, so the token starts on a new line of
    // the same paragraph.
    if (lineBreak) runs << "          <w:r>\n            <w:br />\n          </w:r>\n";
    WriteMSWordTokenRuns(runs, token, wmlPendingDrawings.text, vOffset, spaceMode, pendingColumnBreak, 0, false,
                         charScale, dropTrailingHyphen);
    wmlPendingDrawings.text.clear();
    pendingColumnBreak = false;
    AppendToWMLParagraph(runs.text);
}

// Checks the caller's format, 0 for RTF and 1 for WordprocessingML, against the document being
// written. It returns whether the format is WordprocessingML and throws on a mismatch or another
// number, so a caller that gets a value back can branch on it without further tests. The page
// number goes into the exception.
bool PDF2Document::WMLFormat(int format, const char* function) const
{
    if (format == 0 && !wordML) return false;
    if (format == 1 && wordML) return true;
    CORVANE_THROW(operationNotAvailable, function, Bast::ToWStr(pageNumber));
}

// Writes an empty paragraph that takes up an exact height. The line rule is "exact", so the
// 12-point mark in it does not make the line any higher than lineHeight. The height is at least 1
// twip, and the indent may be negative, which reaches into the left margin.
void PDF2Document::WriteMSWordSpacerParagraph(int leftIndent, int lineHeight, bool columnBreak)
{
    TextOut& out = GetWMLBodyStream();
    out << "   <w:p>\n    <w:pPr>\n      <w:spacing w:before=\"0\" w:after=\"0\" w:line=\""
        << std::clamp(lineHeight, 1, kWMLMaxTwips) << "\" w:lineRule=\"exact\" />\n      <w:ind w:left=\""
        << std::clamp(leftIndent, -kWMLMaxTwips, kWMLMaxTwips) << "\" />\n"
        << "      <w:rPr>\n        <w:sz w:val=\"24\" />\n        <w:szCs w:val=\"24\" />\n      </w:rPr>\n"
        << "    </w:pPr>\n";
    // The drawings are runs and must follow w:pPr, which the schema wants as the first child of
    // the paragraph.
    if (!wmlPendingDrawings.Empty()) {
        out << wmlPendingDrawings.text;
        wmlPendingDrawings.text.clear();
    }
    // Notes a position inside the still open paragraph. InsertMSWordTabStop moves it along when it
    // puts text in front of it, and other code that inserts into the body before this point has to
    // do the same.
    wmlParagraphMark = out.Position();
    if (columnBreak)
        out << "    <w:r>\n      <w:rPr>\n        <w:sz w:val=\"24\" />\n        <w:szCs w:val=\"24\" />\n"
               "      </w:rPr>\n      <w:br w:type=\"column\" />\n    </w:r>\n";
    out << kParagraphEnd;
}

// Appends a tab in the font, size and colour of the token's first character, so that the tab does
// not change the height of the line. Without a token, text or tracker it falls back to Times New
// Roman in black.
void PDF2Document::WriteMSWordTabRun(Token* token)
{
    std::string name = "Times New Roman";
    // A token without text but of the text type still gives its size here. Anything else gives 0,
    // which the minimum below turns into one point.
    double size = token && token->type == textToken ? token->AsText().fontSize : 0.0;
    std::uint32_t colour = 0;
    if (GetTokenTextSize(token) > 0 && fontTrackers) {
        const TextToken& t = token->AsText();
        const int id = t.GetFontIDs().empty() ? t.fontId : t.GetFontIDs().front();
        if (const auto font = fontTrackers->Get(id)) {
            name = Text(FaceOf(font->GetName()).family);
            if (name.empty()) name = "Times New Roman";
            size = font->GetSize();
            colour = font->GetColour();
        }
    }
    if (!std::isfinite(size) || size < 0) size = 0;
    // The added 0.2 lifts sizes that fall just short of a half-point: 9.96 gives trunc(20.12) =
    // 20, where plain truncation would give 19.
    const int halfPoints = std::max(2, int(std::trunc(2 * std::min(size, 1638.0) + 0.2)));
    TextOut run;
    run << "     <w:r>\n       <w:rPr>\n         <w:rFonts w:ascii=\"" << name << "\" w:hAnsi=\"" << name
        << "\" w:eastAsia=\"" << name << "\" w:cs=\"" << name << "\" />\n         <w:color w:val=\"" << WordMLColour(colour)
        << "\" /> \n         <w:sz w:val=\"" << halfPoints << "\" /> \n         <w:szCs w:val=\"" << halfPoints
        << "\" /> \n       </w:rPr>\n       <w:tab />\n     </w:r>\n";
    AppendToWMLParagraph(run.text);
}

// Adds a tab stop to a paragraph whose properties are already written, then appends the tab
// itself. The mark is the place in the body where a w:tabs list may stand, inside the paragraph's
// w:pPr. With a mark out of range no stop is inserted, but the tab is still written.
void PDF2Document::InsertMSWordTabStop(Token* token, long long mark, int tabPosition, bool leader)
{
    TextOut& out = GetWMLBodyStream();
    if (mark >= 0 && mark <= out.Position()) {
        const std::string saved = out.text.substr(std::size_t(mark));
        // The search depends on the exact indentation used when the list is written a few lines
        // below. Both strings must be changed together, or a second stop would open a second
        // w:tabs list.
        const std::size_t c = saved.find("    </w:tabs>");
        // Only a tab list of this paragraph's head counts.
        const std::size_t headEnd = saved.find("</w:pPr>");
        const bool found = c != std::string::npos && (headEnd == std::string::npos || c < headEnd);
        const std::string stop = std::string(leader ? "      <w:tab w:val=\"left\" w:leader=\"dot\" w:pos=\""
                                                    : "      <w:tab w:val=\"left\" w:pos=\"") +
                                 std::to_string(std::clamp(tabPosition, 0, kWMLMaxTwips)) + "\" />\n";
        // The first stop brings the list with it. Later ones are put just before its closing tag,
        // so the stops stand in the order of the calls.
        const std::string insert = found ? stop : "    <w:tabs>\n" + stop + "    </w:tabs>\n";
        const long long at = found ? mark + static_cast<long long>(c) : mark;
        out.InsertAt(at, insert);
        // The insertion shifts everything after it, so a paragraph mark behind that place moves by
        // the same number of bytes. One at or before it stays where it is.
        if (at < wmlParagraphMark) wmlParagraphMark += static_cast<long long>(insert.size());
    }
    WriteMSWordTabRun(token);
}

// --- sections

std::string PDF2Document::WMLSectionProperties(int region)
{
    TextOut out;
    out << "     <w:sectPr>\n";
    // A negative id means that the page has no header or footer, and the reference is left out.
    // Word then lets the section take over the one of the section before it.
    if (headerRelId >= 0) out << "      <w:headerReference w:type=\"default\" r:id=\"rId" << headerRelId << "\" />\n";
    if (footerRelId >= 0) out << "      <w:footerReference w:type=\"default\" r:id=\"rId" << footerRelId << "\" />\n";
    // The page's first section starts a new page; the others run on.
    if (wmlPageSections > 0) out << "      <w:type w:val=\"continuous\" /> \n";
    else out << "      <w:type w:val=\"nextPage\" /> \n";
    // The size is cut to whole points and then turned into twips: 595.28 points give 595 * 20 =
    // 11900. The limit of 1584 points is the 22 inches a Word page can have at most.
    const unsigned W = unsigned(std::clamp(std::trunc(pageWidth), 1.0, 1584.0)) * 20;
    const unsigned H = unsigned(std::clamp(std::trunc(pageHeight), 1.0, 1584.0)) * 20;
    out << "      <w:pgSz w:w=\"" << W << "\" w:h=\"" << H << "\"";
    if (W > H) out << " w:orient=\"landscape\"";
    out << " />\n";
    // Word processors keep the margins inside the page.
    auto margin = [](double points) { return int(std::trunc(std::clamp(std::fabs(points), 0.0, 720.0) * 20)); };
    // The signs of the page's margins are ignored and each is limited to 720 points, so -36 gives
    // 720 twips.
    int top = margin(marginTop), bottom = margin(marginBottom);
    // The distances of header and footer count only when there is such a part; otherwise they are
    // 0.
    const int header = headerRelId >= 0 ? int(std::trunc(std::clamp(headerSize, 0.0, 720.0) * 20)) : 0;
    const int footer = footerRelId >= 0 ? int(std::trunc(std::clamp(footerSize, 0.0, 720.0) * 20)) : 0;
    // The top and bottom margins are written negative, which tells Word to keep the body at that
    // distance even if the header or footer is taller. Zero cannot carry a sign, so in this mode
    // it is replaced by 20 twips and written as -20.
    if (top == 0 && options.MarginsMode == 1) top = 20;
    out << "      <w:pgMar w:top=\"" << -top << "\" w:right=\"" << margin(marginRight) << "\" w:bottom=\"" << -bottom
        << "\" w:left=\"" << margin(marginLeft) << "\"       w:header=\"" << header << "\" w:footer=\"" << footer
        << "\" w:gutter=\"0\" />\n";
    // The columns in reading order; a right-to-left section (bidi, after
    // the columns in the schema's order) fills them from the right.
    const std::vector<SectionColumnMeasure> columns = SectionColumnMeasures(region);
    // Without measures for the region neither w:cols nor w:bidi is written, and the section has
    // the default single column.
    if (!columns.empty()) {
        out << "      <w:cols w:num=\"" << unsigned(columns.size()) << "\" w:space=\"720\" w:equalWidth=\"0\">\n";
        for (const SectionColumnMeasure& c : columns)
            out << "        <w:col w:w=\"" << std::clamp(c.width, 1, kWMLMaxTwips) << "\" w:space=\""
                << std::clamp(c.space, 0, kWMLMaxTwips) << "\" w:equalWidth=\"0\" />\n";
        out << "      </w:cols>\n";
        if (SectionRightToLeft(region)) out << "      <w:bidi />\n";
    }
    out << "     </w:sectPr>\n";
    return out.text;
}

// Writes a section's properties into the body. With last set it makes a small paragraph of its own
// for them, closes it and records the position behind it. Otherwise it writes only the w:sectPr
// element, so the caller must have a paragraph's w:pPr open at that point and must close it.
void PDF2Document::WriteMSWordSectionBreak(int region, bool last)
{
    TextOut& out = GetWMLBodyStream();
    if (last)
        out << "   <w:p>\n    <w:pPr>\n     <w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\" />\n"
               "     <w:rPr>\n      <w:sz w:val=\"12\" />\n      <w:szCs w:val=\"12\" />\n     </w:rPr>\n";
    out << WMLSectionProperties(region);
    // Raised after the properties are made, because they read the count to tell the first section
    // of the page from the others. Raising it earlier would turn the page's first section into a
    // continuous one.
    ++wmlPageSections;
    if (last) {
        out << "    </w:pPr>\n";
        // Drawings that found no run before the section ends are anchored in this paragraph, after
        // w:pPr is closed, so they stay in the section they belong to.
        if (!wmlPendingDrawings.Empty()) {
            out << wmlPendingDrawings.text;
            wmlPendingDrawings.text.clear();
        }
        out << kParagraphEnd;
        wordSectionPos = out.Position();
    }
}

// --- text boxes and pictures

void PDF2Document::WriteMSWordTextBox(TextOut& out, float left, float top, float right, float bottom, int lineSpacing,
                                      Token* token, int runMode, double scale, bool withoutLinks)
{
    if (GetTokenTextSize(token) == 0) return;
    out << "    <w:r>\n      <w:rPr>\n        <w:noProof />\n      </w:rPr>\n      <w:pict>\n"
        << "       <v:shape type=\"#_x0000_t202\" style=\"position:absolute;margin-left:" << Fixed(left, 1)
        << "pt;margin-top:" << Fixed(top, 1) << "pt;width:" << Fixed(double(right) - left, 1) << "pt;height:"
        << Fixed(std::fabs(double(bottom) - top), 1) << "pt;"
        << " z-index:-" << std::max(1, 10000 - token->drawOrder) << ";"
        << " mso-position-horizontal-relative:page;mso-position-vertical-relative:page\" filled=\"f\" stroked=\"f\">\n";
    // Turns the token's rotation into its opposite within 0 to 359. A rotation of 270 gives 90 and
    // text that runs upwards; 90 gives 270 and text that runs downwards. The second line handles
    // angles outside one turn: 800 gives -440, whose remainder is -80, and adding 360 makes 280.
    // Angles other than these two quarters are laid out horizontally.
    int r = 360 - token->rotation;
    r = ((r % 360) + 360) % 360;
    if (r == 90)
        out << "        <v:textbox style=\"layout-flow:vertical;mso-layout-flow-alt:bottom-to-top\" inset=\"0,0,0,0\">\n";
    else if (r == 270)
        // Turned a quarter the other way the text runs top to bottom: laid
        // across, it would break at every letter in a box that narrow.
        out << "        <v:textbox style=\"layout-flow:vertical\" inset=\"0,0,0,0\">\n";
    else
        out << "        <v:textbox style=\"layout-flow:horizontal;mso-layout-flow-alt:left-to-right\">\n";
    out << "         <w:txbxContent>\n          <w:p>\n           <w:pPr>\n            <w:spacing w:after=\"0\" w:line=\""
        << std::clamp(lineSpacing, 1, kWMLMaxTwips) << "\" w:lineRule=\"atLeast\" />\n           </w:pPr>\n";
    currentFontId = 0;
    // Turning off link detection is not enough, because links already stored in the token would
    // still be written and would add entries to the main document's relationships. They are
    // therefore swapped for an empty list during the call and put back afterwards.
    if (withoutLinks) {
        // Links found earlier stay with the item for the other writers.
        std::vector<HyperlinkRun> links;
        std::swap(links, token->AsText().hyperlinks);
        WriteMSWordTokenRuns(out, token, std::string(), 0, runMode, false, 0, true, scale);
        std::swap(links, token->AsText().hyperlinks);
    } else {
        WriteMSWordTokenRuns(out, token, std::string(), 0, runMode, false, 0, false, scale);
    }
    // WriteMSWordTokenRuns leaves the font of its last run in currentFontId. It is cleared so that
    // the box's font is not taken for the font of the text around it.
    currentFontId = 0;
    out << "          </w:p>\n         </w:txbxContent>\n        </v:textbox>\n"
           "        <w10:wrap anchorx=\"page\" anchory=\"page\" />\n       </v:shape>\n      </w:pict>\n    </w:r>\n";
}

// Stores the picture under the next number, starting the name from the raised count: a count of 2
// gives image3.jpeg. The entry is stored without deflating, as JPEG data is already compressed.
// The relationship writers below read mediaImageCount for their target, so the relationship must
// be written before the next picture is stored.
int PDF2Document::WriteMediaImage(const ByteBuffer& jpeg)
{
    ++mediaImageCount;
    package.OpenFile("word/media/image" + std::to_string(mediaImageCount) + ".jpeg", ArchiveZip::stored);
    package.WriteToFile(jpeg.Data(), unsigned(jpeg.Length()));
    package.CloseFile();
    return mediaImageCount;
}

// Relates the picture stored last, not one passed in, so it has to follow its WriteMediaImage. The
// id comes from the counter given, which must belong to the same stream: ids are unique only
// within one relationships part.
int PDF2Document::WriteImageRelationship(TextOut& stream, int& counter)
{
    ++counter;
    stream << " <Relationship Id=\"rId" << counter << "\" Type=\"" << kImageType << "\" Target=\"media/image"
           << mediaImageCount << ".jpeg\" />\n";
    return counter;
}

// For a part that has a relationships file of its own, such as a header. The first entry brings
// the XML head and the opening tag, recognised by a counter of 0, and the caller has to add the
// closing tag after the last entry.
int PDF2Document::AddImageRelationship(TextOut& stream, int& counter)
{
    if (counter == 0) stream << kWordXmlHead << "<Relationships xmlns=\"" << kRelationshipsNamespace << "\">\n";
    return WriteImageRelationship(stream, counter);
}

// Writes a run with a floating picture. The edges are in twips and the style wants points, hence
// the factor 0.05: 1440 becomes 72.0pt. With paragraphAnchored the vertical position is left
// relative to the paragraph, otherwise both directions count from the page. The id must exist in
// the relationships of the part that out ends up in.
void PDF2Document::WriteMSWordPictureRun(TextOut& out, int left, int top, int right, int bottom, int id, int z,
                                         bool paragraphAnchored)
{
    out << "    <w:r>\n      <w:rPr>\n        <w:noProof />\n      </w:rPr>\n      <w:pict>\n"
        << "       <v:shape type=\"#_x0000_t75\" style=\"position:absolute;margin-left:" << Fixed(left * 0.05, 1)
        << "pt;margin-top:" << Fixed(top * 0.05, 1) << "pt;width:" << Fixed((right - left) * 0.05, 1)
        << "pt;height:" << Fixed(std::abs(bottom - top) * 0.05, 1) << "pt;"
        << " z-index:-" << std::max(1, 100000 - z) << ";"
        // Not stroked: without the shape type's own definition in the
        // document a reader would draw a frame round the picture.
        << (paragraphAnchored ? " mso-position-horizontal-relative:page\" o:allowincell=\"f\" stroked=\"f\">\n"
                              : " mso-position-horizontal-relative:page;mso-position-vertical-relative:page\" "
                                "o:allowincell=\"f\" stroked=\"f\">\n")
        << "         <v:imagedata r:id=\"rId" << id << "\" o:title=\"\" />\n"
        << (paragraphAnchored ? "         <w10:wrap anchorx=\"page\" />\n"
                              : "         <w10:wrap anchorx=\"page\" anchory=\"page\" />\n")
        << "       </v:shape>\n      </w:pict>\n    </w:r>\n";
}

// Relates the last stored picture to the main document and puts its run among the pending
// drawings. It reaches the body only when a paragraph, a section break or WriteWMLPackage takes up
// those drawings, so calling it does not move the body's position.
void PDF2Document::WriteMSWordPicture(int left, int top, int right, int bottom, int z, bool paragraphAnchored)
{
    const int id = WriteImageRelationship(wmlRelationships, wmlRelationshipCount);
    WriteMSWordPictureRun(wmlPendingDrawings, left, top, right, bottom, id, z, paragraphAnchored);
}


// --- vector shapes

namespace {

// Equals 31680 twips, the same limit as kWMLMaxTwips, so shapes and page sizes share one range.
constexpr double kShapeMaxPoints = 1584.0;

// Tells whether the points can be turned into integers at all. NaN, infinite and very large
// coordinates make it false, and so does an empty list. Callers count such shapes as dropped and
// write nothing for them.
bool FinitePoints(const std::vector<TrivialDrawerReceiver::Point>& points)
{
    for (const auto& [x, y] : points)
        if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e7 || std::fabs(y) > 1e7) return false;
    return !points.empty();
}

// Points off the range are moved to its edge, so a shape that runs far beyond the page is bent in
// rather than dropped.
double ShapePoints(double v) { return std::clamp(v, -kShapeMaxPoints, kShapeMaxPoints); }

}  // namespace

// Remembers the rules and cells of a table that is written as a real table, so that OnBorder and
// Covers can recognise the drawing of the same lines and they are not written twice. A table needs
// two lines in each direction to have a cell; others are ignored.
void TableRuleGrid::Add(const RuledTable& table)
{
    if (!table.valid || table.horizontalLinePositions.size() < 2 || table.verticalLinePositions.size() < 2) return;
    // Segments may come in either direction. They are turned so that from is not above to,
    // matching the min and max that OnBorder passes for the drawn line.
    auto ordered = [](RuleSegment r) {
        if (r.to < r.from) std::swap(r.from, r.to);
        return r;
    };
    for (const RuleSegment& r : table.horizontalSegments) horizontal.push_back(ordered(r));
    for (const RuleSegment& r : table.verticalSegments) vertical.push_back(ordered(r));
    Grid grid;
    for (int x : table.verticalLinePositions) grid.xs.push_back(x);
    for (int y : table.horizontalLinePositions) grid.ys.push_back(y);
    // The line positions are sorted so that neighbours in the list are the two sides of a row or
    // column.
    std::sort(grid.xs.begin(), grid.xs.end());
    std::sort(grid.ys.begin(), grid.ys.end());
    grids.push_back(std::move(grid));
}

// True if the line lies on a known border. A line counts as horizontal or vertical when its ends
// differ by less than 0.5 across it, and it is then compared at the middle: from (10, 100.2) to
// (200, 100.4) it is tested at 100.3. Slanting lines are never on a border. A stroke shorter than
// 0.5 in both directions is tested as horizontal only.
bool TableRuleGrid::OnBorder(double x1, double y1, double x2, double y2) const
{
    auto lies = [](const std::vector<RuleSegment>& borders, double a, double b, double across) {
        for (const RuleSegment& border : borders)
            if (RuleLiesOnBorder(border, a, b, across)) return true;
        return false;
    };
    if (std::fabs(y1 - y2) < 0.5) return lies(horizontal, std::min(x1, x2), std::max(x1, x2), (y1 + y2) / 2);
    if (std::fabs(x1 - x2) < 0.5) return lies(vertical, std::min(y1, y2), std::max(y1, y2), (x1 + x2) / 2);
    return false;
}

// True if a filled polygon merely repeats a table's rule or its cell shading. Four points are a
// rectangle, five one whose first point is repeated at the end; other counts are refused at once.
bool TableRuleGrid::Covers(const std::vector<Point>& polygon) const
{
    if (polygon.size() < 4 || polygon.size() > 5) return false;
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (const auto& [x, y] : polygon) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    // Only a rectangle along the axes: every corner on its box.
    for (const auto& [x, y] : polygon)
        if ((std::fabs(x - left) > 0.01 && std::fabs(x - right) > 0.01) ||
            (std::fabs(y - top) > 0.01 && std::fabs(y - bottom) > 0.01))
            return false;
    // A rule drawn as a thin filled rectangle.
    if (bottom - top <= 3) return OnBorder(left, (top + bottom) / 2, right, (top + bottom) / 2);
    // A box up to 3 units thick is reduced to its middle line and tested like a stroke. The height
    // is tested first, so a box that is thin both ways is compared with the horizontal rules
    // alone.
    if (right - left <= 3) return OnBorder((left + right) / 2, top, (left + right) / 2, bottom);
    // Shading of whole cells.
    if (!cellShading) return false;
    // Larger boxes count only when cellShading is on, and a match with a single table is enough.
    for (const Grid& g : grids)
        if (BoxSpansCells(g.xs, g.ys, left, top, right, bottom)) return true;
    return false;
}

// Asked before each shape is written. At the limit it refuses and counts the refusal in leftOut,
// so a page with a huge drawing gives a document of bounded size and the loss can still be told.
bool WordMLShapes::Room()
{
    if (shapes < kMaxShapes) return true;
    ++leftOut;
    return false;
}

// Writes each polygon as a filled shape without an outline, as RTF or VML depending on form. The
// tests come in a fixed order: malformed polygons are sorted out before the table rules are
// compared, and those rules before Room, so that lines belonging to a table do not use up the
// limit.
void WordMLShapes::OnFilledPolygons(const std::vector<std::vector<Point>>& polygons, std::uint32_t color)
{
    for (const std::vector<Point>& polygon : polygons) {
        if (polygon.size() < 3) continue;
        if (!FinitePoints(polygon)) {
            ++dropped;
            continue;
        }
        if (rules && rules->Covers(polygon)) {
            ++tableRules;
            continue;
        }
        // Once the limit is reached the rest of the list is given up, since none of the following
        // polygons would find room either.
        if (!Room()) return;
        if (form == Form::rtf) {
            RTFPolygon(polygon, color, 0, true);
            continue;
        }
        double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
        for (const auto& [x, y] : polygon) {
            left = std::min(left, ShapePoints(x));
            right = std::max(right, ShapePoints(x));
            top = std::min(top, ShapePoints(y));
            bottom = std::max(bottom, ShapePoints(y));
        }
        // The box is rounded to twips first, and the path below is measured from these rounded
        // edges, so box and path agree. A shape without width or height gets 1 twip, because a
        // coordinate space of size 0 could not be scaled.
        const int l = PointsToTwips(left), t = PointsToTwips(top);
        const int w = std::max(1, PointsToTwips(right) - l), h = std::max(1, PointsToTwips(bottom) - t);
        TextOut out;
        out << kShapeRunHead << "       <v:shape style=\"position:absolute;margin-left:" << Fixed(l * 0.05, 1)
            << "pt;margin-top:" << Fixed(t * 0.05, 1) << "pt;width:" << Fixed(w * 0.05, 1) << "pt;height:"
            << Fixed(h * 0.05, 1) << "pt;z-index:-" << std::max<long long>(1, 100000 - Z())
            << "; mso-position-horizontal-relative:page;mso-position-vertical-relative:page\" coordsize=\"" << w << ","
            << h << "\" o:allowincell=\"f\" path=\"";
        // Since coordsize equals the box in twips, one path unit is one twip. With the left edge
        // at 10 points, l is 200, and a corner at 15 points gets x = 300 - 200 = 100. The first
        // point follows "m", the second "l", and the others continue that line after a comma, as
        // in m0,0l100,0,100,50; the "x" at the end closes the outline.
        for (std::size_t k = 0; k < polygon.size(); ++k) {
            const int x = PointsToTwips(ShapePoints(polygon[k].first)) - l;
            const int y = PointsToTwips(ShapePoints(polygon[k].second)) - t;
            out << (k == 0 ? "m" : k == 1 ? "l" : ",") << x << "," << y;
        }
        out << "xe\" fillcolor=\"" << VMLColourOfARGB(color) << "\" stroked=\"f\">\n"
            << "         <v:path arrowok=\"t\" /> \n         <w10:wrap anchorx=\"page\" anchory=\"page\" /> \n"
            << "       </v:shape>\n" << kShapeRunEnd;
        text += out.text;
        ++shapes;
    }
}

// Joins segments that follow one another into polylines, so that corners are joined and fewer
// shapes are used. The segments (0,0)-(10,0), (10,0)-(10,5) and (20,0)-(30,0) give one line of
// three points and one of two.
void WordMLShapes::OnStrokedSegments(const std::vector<StrokeSegment>& segments, std::uint32_t color, double width)
{
    std::vector<Point> points;
    for (const StrokeSegment& s : segments) {
        const std::vector<Point> ends{{s.x1, s.y1}, {s.x2, s.y2}};
        if (!FinitePoints(ends)) {
            ++dropped;
            continue;
        }
        // Segments on a table's border are skipped without ending the chain. The next segment
        // joins it only if it begins at the chain's last point, so no line is drawn across the
        // gap.
        if (rules && rules->OnBorder(s.x1, s.y1, s.x2, s.y2)) {
            ++tableRules;
            continue;
        }
        // Ends count as the same point within 0.000001. A chain that has reached
        // kMaxPolylinePoints is not extended even if the segment fits; it is written and a new one
        // begins.
        const bool continues = !points.empty() && std::fabs(points.back().first - s.x1) < 1e-6 &&
                               std::fabs(points.back().second - s.y1) < 1e-6 && points.size() < kMaxPolylinePoints;
        if (!continues) {
            if (points.size() >= 2) Polyline(points, color, width);
            // A chain at its longest goes on from its last point.
            if (!points.empty() && points.size() >= kMaxPolylinePoints &&
                std::fabs(points.back().first - s.x1) < 1e-6 && std::fabs(points.back().second - s.y1) < 1e-6)
                points = {points.back()};
            else
                points = {ends[0]};
        }
        points.push_back(ends[1]);
    }
    // The last chain has no segment after it to trigger the writing, so it is written here.
    if (points.size() >= 2) Polyline(points, color, width);
}

// Writes one RTF shape for both polygons and open lines; filled chooses between a fill without a
// line and a line without a fill, and width is used only for the line. The corners are given in
// twips relative to the shape's own box. The alpha byte is dropped and red and blue change places,
// so 0x1F497D becomes 0x7D491F.
void WordMLShapes::RTFPolygon(const std::vector<Point>& points, std::uint32_t color, double width, bool filled)
{
    int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    std::vector<std::pair<int, int>> twips;
    for (const auto& [x, y] : points) {
        twips.emplace_back(PointsToTwips(ShapePoints(x)), PointsToTwips(ShapePoints(y)));
        left = std::min(left, twips.back().first);
        right = std::max(right, twips.back().first);
        top = std::min(top, twips.back().second);
        bottom = std::max(bottom, twips.back().second);
    }
    // RTF colours hold red in the low byte.
    const std::uint32_t bgr = ((color >> 16) & 0xFF) | (color & 0xFF00) | ((color & 0xFF) << 16);
    const long long n = static_cast<long long>(twips.size());
    TextOut out;
    out << "\n{\\shp {\\*\\shpinst\\shpleft" << left << "\\shptop" << top << "\\shpright" << right
        << "\\shpbottom" << bottom << "\\shpfhdr0\\shpbxpage\\shpbypage\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz"
        << Z() << "\\shplid" << static_cast<long long>(shapes) << "\n{\\sp{\\sn shapeType}{\\sv 0}}{\\sp{\\sn fFlipH}{\\sv 0}}"
        << "{\\sp{\\sn fFlipV}{\\sv 0}}{\\sp{\\sn geoRight}{\\sv " << std::max(1, right - left)
        << "}}{\\sp{\\sn geoBottom}{\\sv " << std::max(1, bottom - top) << "}}";
    if (!filled) out << "{\\sp{\\sn shapePath}{\\sv 4}}";
    out << "\n{\\sp{\\sn pVerticies}{\\sv 8;" << n << ";";
    for (std::size_t k = 0; k < twips.size(); ++k)
        out << (k ? ";(" : "(") << twips[k].first - left << "," << twips[k].second - top << ")";
    // The number announced must equal the entries that follow it: two at the start, two for each
    // of the n - 1 passes of the loop and one at the end, which makes 2n + 1. For four points that
    // is 9. A change to the list has to change this count as well, or the array is misread.
    out << "}}\n{\\sp{\\sn pSegmentInfo}{\\sv 2;" << 2 * n + 1 << ";16384;45824;";
    for (long long k = 1; k < n; ++k) out << "1;45824;";
    out << "32768}}\n{\\sp{\\sn fFillOK}{\\sv 1}}";
    if (filled) {
        out << "{\\sp{\\sn fFilled}{\\sv 1}}{\\sp{\\sn fillColor}{\\sv " << bgr
            << "}}{\\sp{\\sn fLine}{\\sv 0}}{\\sp{\\sn lineType}{\\sv 0}}{\\sp{\\sn fBehindDocument}{\\sv 1}}"
               "{\\sp{\\sn lineColor}{\\sv 0}}\n}}";
    } else {
        // A width of 0, which PDF uses for the thinnest line a device can draw, becomes a quarter
        // point and so stays visible. One that is not finite becomes 1 point.
        const double w = std::isfinite(width) ? std::clamp(width, 0.25, 72.0) : 1.0;
        out << "{\\sp{\\sn fFilled}{\\sv 0}}{\\sp{\\sn lineWidth}{\\sv " << PointsToEMU(w)
            << "}}{\\sp{\\sn lineType}{\\sv 0}}{\\sp{\\sn fBehindDocument}{\\sv 1}}{\\sp{\\sn lineColor}{\\sv "
            << bgr << "}}\n}}";
    }
    text += out.text;
    ++shapes;
}

// Writes an open line in the document's form. Room is asked here for both forms, since RTFPolygon
// does not ask; OnFilledPolygons does it before its own call.
void WordMLShapes::Polyline(const std::vector<Point>& points, std::uint32_t color, double width)
{
    if (!Room()) return;
    if (form == Form::rtf) {
        RTFPolygon(points, color, width, false);
        return;
    }
    TextOut out;
    out << kShapeRunHead << "       <v:polyline style=\"position:absolute;z-index:-"
        << std::max<long long>(1, 100000 - Z())
        << ";mso-position-horizontal:absolute;mso-position-horizontal-relative:page;"
           "mso-position-vertical:absolute;mso-position-vertical-relative:page\" points=\"";
    // Unlike the filled shape this one has no coordinate space of its own: the points are places
    // on the page in points with two decimals, so no box has to be worked out.
    for (std::size_t k = 0; k < points.size(); ++k)
        out << (k ? "," : "") << Fixed(ShapePoints(points[k].first), 2) << "pt," << Fixed(ShapePoints(points[k].second), 2)
            << "pt";
    const double w = std::isfinite(width) ? std::clamp(width, 0.25, 72.0) : 1.0;
    out << "\" o:allowincell=\"f\" filled=\"f\" strokecolor=\"" << VMLColourOfARGB(color) << "\" strokeweight=\""
        << Fixed(w, 2) << "pt\">\n         <v:stroke joinstyle=\"bevel\" /> \n"
        << "         <w10:wrap anchorx=\"page\" anchory=\"page\" /> \n         <v:path arrowok=\"t\" /> \n"
        << "       </v:polyline>\n" << kShapeRunEnd;
    text += out.text;
    ++shapes;
}

// --- headers and footers

void PDF2Document::WriteBandPictures(std::span<const BandPicture> pictures, bool asWordML, TextOut& wmlStream,
                                     TextOut& bandRelationships, int& bandRelationshipCount)
{
    for (const BandPicture& p : pictures) {
        if (!asWordML) {
            WriteRTFPictureShape(p.jpeg, PointsToTwips(p.left), PointsToTwips(p.top), PointsToTwips(p.right),
                                 PointsToTwips(p.bottom), p.z, false);
            continue;
        }
        // The picture has to be stored first, because the relationship takes its target from the
        // number of the picture stored last.
        WriteMediaImage(p.jpeg);
        const int id = AddImageRelationship(bandRelationships, bandRelationshipCount);
        // Edges outside the page are brought back to 0 or to the limit before the run is written,
        // and the top is at least 1 twip.
        auto twips = [](double v) { return std::clamp(PointsToTwips(v), 0, kWMLMaxTwips); };
        WriteMSWordPictureRun(wmlStream, twips(p.left), std::max(1, twips(p.top)), twips(p.right), twips(p.bottom),
                              id, p.z, false);
    }
}

// Builds the header and footer of the current page and sets headerRelId and footerRelId, which
// WMLSectionProperties reads, so it must run before the page's section properties are made.
// Without lines both bands point to the fixed empty parts. Each part is collected in memory and
// stored at the end, because its pictures open entries of their own in the package meanwhile.
void PDF2Document::WriteWMLHeaderFooterParts(Token* firstItem, bool withLines)
{
    // The marking covers both bands and is done once, ahead of the loop that collects their text,
    // pictures and shapes.
    if (withLines) MarkBandPictures(firstItem);
    for (const int band : {1, 2}) {
        TextOut boxes;
        if (withLines) WriteBandTextBoxes(band == 1, firstItem, true, boxes);
        std::vector<BandPicture> pictures = withLines ? BandPictures(firstItem, band) : std::vector<BandPicture>();
        // The page's picture stands in the header, behind the page, with
        // the picture regions of the band's zone.
        if (withLines) {
            // The page pictures are put before the others in the list, so their runs come first in
            // the part.
            std::vector<BandPicture> page = TakeBandPagePictures(band);
            pictures.insert(pictures.begin(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
        }
        // In flow the shapes of the band's zone stand in the part.
        TextOut bandShapes;
        if (withLines) WriteBandShapes(band, true, bandShapes);
        if (boxes.Empty() && pictures.empty() && bandShapes.Empty()) {
            // The fixed empty parts.
            (band == 1 ? headerRelId : footerRelId) = band == 1 ? 7 : 8;
            continue;
        }
        // Headers and footers share one counter, and the number 1 belongs to the empty parts. With
        // the counter at 0, a page with both gets header2.xml and footer3.xml.
        ++wmlHeaderCount;
        const std::string kind = band == 1 ? "header" : "footer";
        const std::string name = kind + std::to_string(wmlHeaderCount + 1) + ".xml";
        TextOut part;
        part << kWordXmlHead << "<w:" << (band == 1 ? "hdr" : "ftr") << kPartNamespaces << ">\n";
        if (!pictures.empty()) {
            // The band's pictures, placed on the page, in a paragraph of
            // their own; the part relates to their media.
            TextOut rels;
            // The part has its own ids, so they start again from 1. The first picture makes
            // AddImageRelationship write the opening tag that is closed below; since the list is
            // not empty here, the two always come together.
            int relationships = 0;
            part << "   <w:p>\n";
            WriteBandPictures(pictures, true, part, rels, relationships);
            part << kParagraphEnd;
            rels << "</Relationships>\n";
            package.OpenFile("word/_rels/" + name + ".rels");
            package.WriteToFile(rels.text);
            package.CloseFile();
        }
        if (!bandShapes.Empty()) part << "   <w:p>\n" << bandShapes.text << kParagraphEnd;
        // The band's text in text boxes where it stands on the page, all in
        // one paragraph.
        if (!boxes.Empty())
            part << "   <w:p>\n    <w:pPr>\n      <w:spacing w:before=\"0\" w:after=\"0\" w:line=\""
                 << std::clamp(PointsToTwips(options.HeaderLineSpacing), 20, kWMLMaxTwips)
                 << "\" w:lineRule=\"atLeast\" />\n    </w:pPr>\n" << boxes.text << kParagraphEnd;
        part << "</w:" << (band == 1 ? "hdr" : "ftr") << ">\n";
        package.OpenFile("word/" + name);
        package.WriteToFile(part.text);
        package.CloseFile();
        // The part is known to the main document only through this entry, and its id is what the
        // section properties refer to.
        ++wmlRelationshipCount;
        wmlRelationships << " <Relationship Id=\"rId" << wmlRelationshipCount << "\" Type=\"" << kRelationshipBase
                         << kind << "\" Target=\"" << name << "\" />\n";
        (band == 1 ? headerRelId : footerRelId) = wmlRelationshipCount;
        // The names are kept for WriteWMLPackage, which has to declare a content type for each of
        // these parts.
        wmlHeaderParts.push_back(name);
    }
}

// --- the package

void PDF2Document::WriteWMLPackage()
{
    auto entry = [&](const std::string& name, const std::string& text) {
        package.OpenFile(name);
        package.WriteToFile(text);
        package.CloseFile();
    };
    // The main document: the body and the last page's section properties.
    {
        TextOut doc;
        doc << kWordXmlHead << "<w:document" << kPartNamespaces << ">\n  <w:body>\n" << wmlBody.text;
        if (!wmlPendingDrawings.Empty()) {
            doc << "   <w:p>\n" << wmlPendingDrawings.text << kParagraphEnd;
            wmlPendingDrawings.text.clear();
        }
        // The last section's properties stand directly in the body as its final element, not in a
        // paragraph like those of the earlier sections.
        doc << finalSectionProperties << "  </w:body>\n</w:document>\n";
        entry("word/document.xml", doc.text);
        wmlBody.text.clear();
    }
    const std::string emptyHeader = std::string(kWordXmlHead) + "<w:hdr" + kPartNamespaces + ">\n   <w:p />\n</w:hdr>\n";
    const std::string emptyFooter = std::string(kWordXmlHead) + "<w:ftr" + kPartNamespaces + ">\n   <w:p />\n</w:ftr>\n";
    // These two parts are written for every document, as the relationships rId7 and rId8 and the
    // content types below name them in any case.
    entry("word/header1.xml", emptyHeader);
    entry("word/footer1.xml", emptyFooter);
    // Styles: the defaults the runs override.
    entry("word/styles.xml",
          std::string(kWordXmlHead) +
              "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n"
              " <w:docDefaults>\n  <w:rPrDefault>\n   <w:rPr>\n"
              "    <w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:cs=\"Times New Roman\" />\n"
              "    <w:sz w:val=\"20\" />\n    <w:szCs w:val=\"20\" />\n    <w:lang w:val=\"en-US\" />\n"
              "   </w:rPr>\n  </w:rPrDefault>\n  <w:pPrDefault>\n   <w:pPr>\n"
              "    <w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\" />\n   </w:pPr>\n  </w:pPrDefault>\n"
              " </w:docDefaults>\n"
              " <w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">\n  <w:name w:val=\"Normal\" />\n"
              "  <w:qFormat />\n </w:style>\n"
              " <w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\">\n"
              "  <w:name w:val=\"Default Paragraph Font\" />\n  <w:uiPriority w:val=\"1\" />\n"
              "  <w:semiHidden />\n </w:style>\n"
              " <w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\">\n"
              "  <w:name w:val=\"Normal Table\" />\n  <w:tblPr>\n   <w:tblInd w:w=\"0\" w:type=\"dxa\" />\n"
              "   <w:tblCellMar>\n    <w:top w:w=\"0\" w:type=\"dxa\" />\n    <w:left w:w=\"0\" w:type=\"dxa\" />\n"
              "    <w:bottom w:w=\"0\" w:type=\"dxa\" />\n    <w:right w:w=\"0\" w:type=\"dxa\" />\n"
              "   </w:tblCellMar>\n  </w:tblPr>\n </w:style>\n"
              "</w:styles>\n");
    // The default tab stop is 720 twips, half an inch. It applies where a paragraph has no stops
    // of its own.
    entry("word/settings.xml",
          std::string(kWordXmlHead) +
              "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n"
              " <w:zoom w:percent=\"100\" />\n <w:defaultTabStop w:val=\"720\" />\n"
              " <w:characterSpacingControl w:val=\"doNotCompress\" />\n <w:compat>\n"
              "  <w:compatSetting w:name=\"compatibilityMode\" w:uri=\"http://schemas.microsoft.com/office/word\" "
              "w:val=\"12\" />\n </w:compat>\n</w:settings>\n");
    entry("word/webSettings.xml",
          std::string(kWordXmlHead) +
              "<w:webSettings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n"
              " <w:optimizeForBrowser />\n</w:webSettings>\n");
    entry("word/numbering.xml",
          std::string(kWordXmlHead) +
              "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" />\n");
    {
        TextOut fonts;
        fonts << kWordXmlHead
              << "<w:fonts xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n"
                 " <w:font w:name=\"Times New Roman\">\n  <w:family w:val=\"roman\" />\n  <w:pitch w:val=\"variable\" />\n"
                 " </w:font>\n";
        if (fontTrackers) {
            // Each family is listed once, however many sizes, colours and styles it was used in.
            // Times New Roman is in the set from the start because its entry is already written
            // above.
            std::set<std::string> seen{"Times New Roman"};
            // The ids asked for run from 2 to Size() + 1, so with three trackers they are 2, 3 and
            // 4. Ids without a tracker are passed over.
            for (std::size_t k = 2; k <= fontTrackers->Size() + 1; ++k) {
                const auto font = fontTrackers->Get(int(k));
                if (!font || font->GetName() == L"MSWordTableFont") continue;
                const std::string name = Text(FontFaceOf(font->GetName()).family);
                if (name.empty() || !seen.insert(name).second) continue;
                fonts << " <w:font w:name=\"" << name << "\">\n  <w:pitch w:val=\"variable\" />\n </w:font>\n";
            }
        }
        fonts << "</w:fonts>\n";
        entry("word/fontTable.xml", fonts.text);
    }
    entry("word/theme/theme1.xml", WordMLTheme());
    // The main document's relationships: the fixed parts, then the links,
    // pictures, headers and footers.
    {
        TextOut rels;
        rels << kWordXmlHead << "<Relationships xmlns=\"" << kRelationshipsNamespace << "\">\n";
        // The position in this table gives the id: the first entry is rId1, the header rId7 and
        // the footer rId8. WriteWMLHeaderFooterParts uses 7 and 8 as numbers, and the gathered
        // relationships continue above 8, so a new entry or another order needs changes there too.
        const char* fixed[][2] = {{"styles", "styles.xml"},           {"settings", "settings.xml"},
                                  {"fontTable", "fontTable.xml"},     {"webSettings", "webSettings.xml"},
                                  {"theme", "theme/theme1.xml"},      {"numbering", "numbering.xml"},
                                  {"header", "header1.xml"},          {"footer", "footer1.xml"}};
        for (int k = 0; k < 8; ++k)
            rels << " <Relationship Id=\"rId" << (k + 1) << "\" Type=\"" << kRelationshipBase << fixed[k][0]
                 << "\" Target=\"" << fixed[k][1] << "\" />\n";
        // The entries were collected without head or closing tag, so they can be placed straight
        // between the two.
        rels << wmlRelationships.text << "</Relationships>\n";
        entry("word/_rels/document.xml.rels", rels.text);
    }
    {
        TextOut core;
        core << kWordXmlHead
             << "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\""
                " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\""
                " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
        // Properties without a value are left out instead of being written as empty elements. The
        // texts come from the input and therefore pass through Text.
        if (!documentInfo.title.empty()) core << " <dc:title>" << Text(documentInfo.title) << "</dc:title>\n";
        if (!documentInfo.subject.empty()) core << " <dc:subject>" << Text(documentInfo.subject) << "</dc:subject>\n";
        if (!documentInfo.author.empty()) core << " <dc:creator>" << Text(documentInfo.author) << "</dc:creator>\n";
        if (!documentInfo.keywords.empty()) core << " <cp:keywords>" << Text(documentInfo.keywords) << "</cp:keywords>\n";
        if (const std::string d = IsoDate(documentInfo.created); !d.empty())
            core << " <dcterms:created xsi:type=\"dcterms:W3CDTF\">" << d << "</dcterms:created>\n";
        if (const std::string d = IsoDate(documentInfo.modified); !d.empty())
            core << " <dcterms:modified xsi:type=\"dcterms:W3CDTF\">" << d << "</dcterms:modified>\n";
        core << "</cp:coreProperties>\n";
        entry("docProps/core.xml", core.text);
    }
    {
        TextOut app;
        app << kWordXmlHead
            << "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\""
               " xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">\n"
               " <Application>Tavro PDF Reader</Application>\n <Pages>"
            << static_cast<long long>(pageCount) << "</Pages>\n</Properties>\n";
        entry("docProps/app.xml", app.text);
    }
    // The entry point of the package: a reader starts from this file and finds the main document
    // and the two property parts through it.
    entry("_rels/.rels",
          std::string(kWordXmlHead) + "<Relationships xmlns=\"" + kRelationshipsNamespace + "\">\n" +
              " <Relationship Id=\"rId1\" Type=\"" + kRelationshipBase + "officeDocument\" Target=\"word/document.xml\" />\n" +
              " <Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
              "core-properties\" Target=\"docProps/core.xml\" />\n" +
              " <Relationship Id=\"rId3\" Type=\"" + kRelationshipBase + "extended-properties\" Target=\"docProps/app.xml\" />\n" +
              "</Relationships>\n");
    {
        const std::string wml = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
        TextOut types;
        types << kWordXmlHead << "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
              << " <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\" />\n"
              << " <Default Extension=\"xml\" ContentType=\"application/xml\" />\n"
              << " <Default Extension=\"jpeg\" ContentType=\"image/jpeg\" />\n"
              << " <Override PartName=\"/word/document.xml\" ContentType=\"" << wml << "document.main+xml\" />\n"
              << " <Override PartName=\"/word/styles.xml\" ContentType=\"" << wml << "styles+xml\" />\n"
              << " <Override PartName=\"/word/settings.xml\" ContentType=\"" << wml << "settings+xml\" />\n"
              << " <Override PartName=\"/word/webSettings.xml\" ContentType=\"" << wml << "webSettings+xml\" />\n"
              << " <Override PartName=\"/word/fontTable.xml\" ContentType=\"" << wml << "fontTable+xml\" />\n"
              << " <Override PartName=\"/word/numbering.xml\" ContentType=\"" << wml << "numbering+xml\" />\n"
              << " <Override PartName=\"/word/theme/theme1.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\" />\n"
              << " <Override PartName=\"/word/header1.xml\" ContentType=\"" << wml << "header+xml\" />\n"
              << " <Override PartName=\"/word/footer1.xml\" ContentType=\"" << wml << "footer+xml\" />\n";
        // The prefix of the name decides the type, which works because the parts are named
        // "header" or "footer" plus a number. Without an override a part would count as plain
        // application/xml, and Word would not take it for a header or footer.
        for (const std::string& name : wmlHeaderParts)
            types << " <Override PartName=\"/word/" << name << "\" ContentType=\"" << wml
                  << (name.rfind("header", 0) == 0 ? "header+xml" : "footer+xml") << "\" />\n";
        types << " <Override PartName=\"/docProps/core.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\" />\n"
              << " <Override PartName=\"/docProps/app.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\" />\n"
              << "</Types>\n";
        entry("[Content_Types].xml", types.text);
    }
}

// Returns the complete theme part as text. It depends on no document state, so each document gets
// the same one.
std::string WordMLTheme()
{
    // A minimal theme: the colour scheme, the fonts and the formats a
    // reader expects to find.
    std::string colours;
    // The schema asks for these twelve colours in exactly this order, so entries may change their
    // value but not their place.
    const char* names[][2] = {{"dk1", "000000"},      {"lt1", "FFFFFF"},     {"dk2", "1F497D"},
                              {"lt2", "EEECE1"},      {"accent1", "4F81BD"}, {"accent2", "C0504D"},
                              {"accent3", "9BBB59"},  {"accent4", "8064A2"}, {"accent5", "4BACC6"},
                              {"accent6", "F79646"},  {"hlink", "0000FF"},   {"folHlink", "800080"}};
    for (const auto& n : names)
        colours += std::string("   <a:") + n[0] + "><a:srgbClr val=\"" + n[1] + "\" /></a:" + n[0] + ">\n";
    // The schema wants at least three entries in each of the format lists, for subtle, moderate
    // and intense. The same fill, line and effect are therefore repeated three times below.
    std::string fill = "    <a:solidFill><a:schemeClr val=\"phClr\" /></a:solidFill>\n";
    // The width is in EMU, 12700 to the point, so 9525 is three quarters of a point.
    std::string line = "    <a:ln w=\"9525\"><a:solidFill><a:schemeClr val=\"phClr\" /></a:solidFill></a:ln>\n";
    std::string effect = "    <a:effectStyle><a:effectLst /></a:effectStyle>\n";
    return std::string(kWordXmlHead) +
           "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Office Theme\">\n"
           " <a:themeElements>\n  <a:clrScheme name=\"Office\">\n" +
           colours +
           "  </a:clrScheme>\n  <a:fontScheme name=\"Office\">\n"
           "   <a:majorFont><a:latin typeface=\"Times New Roman\" /><a:ea typeface=\"\" /><a:cs typeface=\"\" /></a:majorFont>\n"
           "   <a:minorFont><a:latin typeface=\"Times New Roman\" /><a:ea typeface=\"\" /><a:cs typeface=\"\" /></a:minorFont>\n"
           "  </a:fontScheme>\n  <a:fmtScheme name=\"Office\">\n   <a:fillStyleLst>\n" +
           fill + fill + fill + "   </a:fillStyleLst>\n   <a:lnStyleLst>\n" + line + line + line +
           "   </a:lnStyleLst>\n   <a:effectStyleLst>\n" + effect + effect + effect +
           "   </a:effectStyleLst>\n   <a:bgFillStyleLst>\n" + fill + fill + fill +
           "   </a:bgFillStyleLst>\n  </a:fmtScheme>\n </a:themeElements>\n</a:theme>\n";
}

}  // namespace Corvane::Morx
