// The RTF head, the character level shared by every paragraph and table
// writer (text runs, character formatting, tabs, width estimates) and the
// character fitting.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cwctype>

#include "bast/Strings.h"
#include "morx/Errors.h"
#include "morx/FontEnum.h"
#include "morx/Options.h"
#include "morx/layout/LayoutPasses.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/UnicodeText.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/writers/DocumentConversion.h"

namespace Corvane::Morx {

namespace {

constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

bool IsSurrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// "\\uN?" for one UTF-16 unit, N signed.
void PutRTFUnit(TextOut& out, std::uint32_t unit)
{
    out << "\\u" << int(static_cast<std::int16_t>(static_cast<std::uint16_t>(unit))) << '?';
}

// A code point beyond ASCII as RTF Unicode escapes: a pair for characters
// beyond the BMP, U+FFFD for a lone surrogate or an invalid value.
void PutRTFUnicode(TextOut& out, std::uint32_t c)
{
    if (IsSurrogate(c) || c > 0x10FFFF) c = kReplacementCharacter;
    if (c > 0xFFFF) {
        c -= 0x10000;
        PutRTFUnit(out, 0xD800 + (c >> 10));
        PutRTFUnit(out, 0xDC00 + (c & 0x3FF));
        return;
    }
    PutRTFUnit(out, c);
}

// A name inside an RTF destination: "\\", "{" and "}" get a backslash,
// controls and `dropped` are left out, other characters beyond ASCII become
// "\\uN?".
std::string EscapeRTFName(const std::wstring& name, char dropped)
{
    TextOut out;
    for (const wchar_t w : name) {
        const std::uint32_t c = std::uint32_t(w);
        if (c < 0x20 || c == 0x7F || c == std::uint32_t(dropped)) continue;
        if (c == '\\' || c == '{' || c == '}') out << '\\' << char(c);
        else if (c < 0x7F) out << char(c);
        else PutRTFUnicode(out, c);
    }
    return out.text;
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    const std::size_t n = std::wcslen(prefix);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (wchar_t(std::towlower(wint_t(text[i]))) != prefix[i]) return false;
    return true;
}

// The field instruction's target, or empty when the link is not written:
// only web and mail addresses become fields.
std::string HyperlinkTarget(const std::wstring& uri)
{
    if (!StartsWithNoCase(uri, L"http://") && !StartsWithNoCase(uri, L"https://") &&
        !StartsWithNoCase(uri, L"mailto:"))
        return {};
    return EscapeRTFName(uri, '"');
}

void AppendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) out.push_back(char(c));
    else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// One code point as XML may hold it, UTF-8; empty when it may not.
std::string XMLCharacter(std::uint32_t c)
{
    std::string out;
    if (IsSurrogate(c) || c > 0x10FFFF) c = kReplacementCharacter;
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) return out;
    AppendUtf8(out, c);
    return out;
}

}  // namespace

// --- text output

TextOut& TextOut::operator<<(int v) { return *this << static_cast<long long>(v); }
TextOut& TextOut::operator<<(unsigned v) { return *this << static_cast<long long>(v); }

TextOut& TextOut::operator<<(long long v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    text.append(buf, r.ptr);
    return *this;
}

TextOut& TextOut::operator<<(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    text.append(buf, r.ptr);
    return *this;
}

void TextOut::InsertAt(long long position, std::string_view s)
{
    const std::size_t at = position < 0 ? 0 : std::min(std::size_t(position), text.size());
    text.insert(at, s);
}

std::string Fixed(double value, int decimals)
{
    if (!std::isfinite(value)) value = 0;
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return "0";
    return std::string(buf, r.ptr);
}

std::string XMLCharacters(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (const wchar_t w : text) out += XMLCharacter(std::uint32_t(w));
    return out;
}

std::string EscapeRTFFontName(const std::wstring& name) { return EscapeRTFName(name, ';'); }

double ExtendedRight(const Token* t)
{
    return std::max({double(t->x2), double(t->rightEdge), double(t->leaderEndX)});
}

FontFace FontFaceOf(const std::wstring& name)
{
    FontFace face{name};
    try {
        const std::string narrow = Bast::U16ToU8(name);
        face.bold = FontNameHasStyles(narrow, "Bold");
        face.italic = FontNameHasStyles(narrow, "Italic");
        if (face.bold || face.italic) {
            const std::wstring family = Bast::U8ToU16(GetFontNameWithoutStyles(narrow, "Bold Italic"));
            // A name made of style words alone stays the family.
            if (family.find_first_not_of(L' ') != std::wstring::npos) face.family = family;
        }
    } catch (...) {
        face = FontFace{name};
    }
    return face;
}

const FontFace& PDF2Document::FaceOf(const std::wstring& name)
{
    const auto known = fontFaces.find(name);
    if (known != fontFaces.end()) return known->second;
    return fontFaces.emplace(name, FontFaceOf(name)).first->second;
}

// --- the head

void WriteRTFHeader(std::ostream& out, bool whiteToBlack, std::shared_ptr<FontTrackers> fonts)
{
    out << "{\\rtf1{\\fonttbl";
    for (int k = 2; fonts; ++k) {
        const auto font = fonts->Get(k);
        if (!font) break;
        out << "\n{\\f" << k << " " << EscapeRTFFontName(FontFaceOf(font->GetName()).family) << ";}";
    }
    out << "\n{\\f1000000 Times New Roman;}\n}{\\colortbl;";
    for (int k = 2; fonts; ++k) {
        const auto font = fonts->Get(k);
        if (!font) break;
        const std::uint32_t colour = font->GetColour();
        unsigned r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
        if (whiteToBlack && r == 255 && g == 255 && b == 255) r = g = b = 0;
        out << "\n\\red" << r << "\\green" << g << "\\blue" << b << ";";
    }
    out << "\n}";
}

bool PDF2Document::WriteRTFSectionBreak(const Token* item)
{
    const Token* t = item ? item->previous : nullptr;
    while (t && t->type != textToken) t = t->previous;
    if (!t || !(t->colParRegion > 0 && t->colParMarker >= 3)) return false;
    TextOut& out = GetRTFBodyStream();
    out << "\\sect\\sectd\\sbknone ";
    if (options.MarginsMode == 0 && exactLayout)
        out << "\\marglsxn" << PointsToTwips(marginLeft) << "\\margrsxn" << PointsToTwips(marginRight)
            << "\\margtsxn" << PointsToTwips(marginTop) << "\\margbsxn" << PointsToTwips(marginBottom);
    return true;
}

// --- character formatting

bool PDF2Document::SetRTFCharFormat(int fontId, int verticalPosition)
{
    if (fontId == currentFontId && verticalPosition != 1) return false;
    const auto font = fontTrackers ? fontTrackers->Get(fontId) : nullptr;
    double s = font ? font->GetSize() : 10.0;
    if (!std::isfinite(s) || s < 0) s = 10.0;
    s = std::min(s, 1638.0);
    if (flowingRtf) s = std::max(s, 9.0);
    const std::uint8_t style = font ? font->GetStyle() : 0;
    if (odfOutput) {
        const std::wstring name = font ? font->GetName() : L"Times New Roman";
        const std::uint32_t colour = font ? font->GetColour() : 0;
        const std::uint8_t decorations = style & (FontTracker::underline | FontTracker::strikeThrough);
        if (std::fabs(s - defaultFont.size) > 0.2 || name != defaultFont.name || colour != defaultFont.colour ||
            decorations != defaultFont.decorations) {
            defaultFont.size = s;
            defaultFont.name = name;
            defaultFont.italic = (style & FontTracker::italic) != 0;
            defaultFont.bold = (style & FontTracker::bold) != 0;
            defaultFont.altName = font ? font->GetFamilyName().empty() ? name : font->GetFamilyName() : name;
            defaultFont.colour = colour;
            defaultFont.decorations = decorations;
            odfStyleChanged = true;
        }
        currentFontId = fontId;
        return false;
    }
    TextOut& out = GetRTFBodyStream();
    if (!(style & FontTracker::strikeThrough) && strikeOpen) {
        out << "}";
        strikeOpen = false;
    }
    // A font the registry does not know is written in the table's closing
    // Times New Roman entry.
    const int colourIndex = font ? fontId - 1 : 0;
    const int fontNumber = font ? fontId : 1000000;
    if (verticalPosition == 1) {
        double a = 0.49;
        const auto current = fontTrackers ? fontTrackers->Get(currentFontId) : nullptr;
        if (current && current->GetSize() * 2 / 3 > s + 0.5) a = 1.0;
        out << "\\ul0\\super\\cf" << colourIndex << "\\f" << fontNumber << "\\fs" << int(std::trunc(3.0 * s + a));
    } else if (verticalPosition == -1) {
        out << "\\ul0\\sub\\cf" << colourIndex << "\\f" << fontNumber << "\\fs" << int(std::trunc(3.0 * s + 0.49));
    } else {
        out << "\\ul0\\nosupersub\\cf" << colourIndex << "\\f" << fontNumber << "\\fs"
            << int(std::trunc(2 * s + 2 * options.FontSizeRoundingBias));
    }
    // The font table names the family; styles that only the name carried
    // are written as formatting.
    const FontFace& face = FaceOf(font ? font->GetName() : std::wstring());
    if (options.WriteBold) out << ((style & FontTracker::bold) || face.bold ? "\\b" : "\\b0");
    out << ((style & FontTracker::italic) || face.italic ? "\\i" : "\\i0");
    bool underline = false;
    if (style & FontTracker::underline) {
        out << "\\ul";
        underline = true;
    }
    if (options.WriteStrikeout && (style & FontTracker::strikeThrough) && !strikeOpen) {
        out << "{\\strike";
        strikeOpen = true;
    }
    out << " ";
    currentFontId = fontId;
    return underline;
}

// --- token text

void PDF2Document::WriteRTFCharacter(std::uint32_t c)
{
    TextOut& out = GetRTFBodyStream();
    if (c == '\t') out << "\\tab ";
    else if (c < 0x20 || c == 0x7F) return;
    else if (c == '{' || c == '}' || c == '\\') out << '\\' << char(c);
    else if (c < 0x7F) out << char(c);
    else PutRTFUnicode(out, c);
}

void PDF2Document::ReorderTokenText(TextToken& t, int n)
{
    const std::wstring& text = t.GetText();
    if (n <= 0 || std::size_t(n) > text.size()) return;
    if (std::none_of(text.begin(), text.begin() + n, IsStrongRightToLeft)) return;
    std::wstring part = text.substr(0, std::size_t(n));
    std::vector<std::size_t> from;
    VisualToLogical(part, &from, paragraphDirection);
    if (part.size() != std::size_t(n) || from.size() != std::size_t(n)) return;
    // Where each character of the drawn order stands now.
    std::vector<int> to(std::size_t(n), -1);
    for (int i = 0; i < n; ++i) {
        if (from[std::size_t(i)] >= std::size_t(n) || to[from[std::size_t(i)]] >= 0) return;
        to[from[std::size_t(i)]] = i;
    }
    for (int i = 0; i < n; ++i)
        if (part[std::size_t(i)] != text[std::size_t(i)]) t.SetCharCode(i, part[std::size_t(i)]);
    const std::vector<int> ids = t.GetFontIDs();
    if (ids.size() >= std::size_t(n))
        for (int i = 0; i < n; ++i)
            if (ids[from[std::size_t(i)]] != ids[std::size_t(i)]) t.SetFontID(i, ids[from[std::size_t(i)]]);
    // Raised and lowered ranges: each character keeps its kind; the ranges
    // are then the runs of one kind in the new order (a range past the
    // reordered part stays as it is).
    if (!t.scriptRanges.empty()) {
        std::vector<int> kind(std::size_t(n), -1);
        std::vector<ScriptRange> ranges;
        for (const ScriptRange& r : t.scriptRanges) {
            for (int p = std::max(0, r.first); p <= r.last && p < n; ++p) kind[std::size_t(to[std::size_t(p)])] = r.kind;
            if (r.last >= n) ranges.push_back({std::max(r.first, n), r.last, r.kind});
        }
        std::vector<ScriptRange> reordered;
        for (int i = 0; i < n;) {
            int j = i + 1;
            while (j < n && kind[std::size_t(j)] == kind[std::size_t(i)]) ++j;
            if (kind[std::size_t(i)] >= 0) reordered.push_back({i, j - 1, std::uint8_t(kind[std::size_t(i)])});
            i = j;
        }
        reordered.insert(reordered.end(), ranges.begin(), ranges.end());
        t.scriptRanges = std::move(reordered);
    }
    // A link (characters first..last from 1) covers the places its
    // characters went to.
    for (HyperlinkRun& link : t.hyperlinks) {
        if (link.first < 1 || link.last > n || link.last < link.first) continue;
        int low = n, high = -1;
        for (int p = link.first - 1; p < link.last; ++p) {
            low = std::min(low, to[std::size_t(p)]);
            high = std::max(high, to[std::size_t(p)]);
        }
        link.first = low + 1;
        link.last = high + 1;
    }
}

void PDF2Document::KeepMarksWithLetters(TextToken& t, int n)
{
    const std::wstring& text = t.GetText();
    if (std::none_of(text.begin(), text.end(), [](wchar_t c) { return IsCombiningMark(c); })) return;
    const std::vector<int> ids = t.GetFontIDs();  // a copy: the loop changes the token's own
    n = int(std::min({std::size_t(std::max(n, 0)), text.size(), ids.size()}));
    for (int i = 0; i < n; ++i) {
        const wchar_t mark = text[std::size_t(i)];
        if (!IsCombiningMark(mark)) continue;
        int letter = i - 1;
        while (letter >= 0 && IsCombiningMark(text[std::size_t(letter)])) --letter;
        if (letter < 0) {
            letter = i + 1;
            while (letter < n && IsCombiningMark(text[std::size_t(letter)])) ++letter;
            if (letter >= n) continue;
        }
        const int font = ids[std::size_t(letter)];
        if (font == ids[std::size_t(i)]) continue;
        // (A font that cannot be read is named all the same: the reader's
        // stand-in for it shows the letters and most likely their marks.)
        const auto tracker = fontTrackers ? fontTrackers->Get(font) : nullptr;
        if (!tracker || tracker->HasGlyph(std::uint32_t(mark)) == 0) continue;
        t.SetFontID(i, font);
    }
}

void PDF2Document::CloseRTFLinkField(TextOut& out)
{
    // A struck-out run opened inside the link's result is a group of its
    // own: it ends before the field does, or the field's closing braces
    // would end the wrong groups and the text after the link would land
    // inside the field, where readers do not show it. The next character
    // opens it again.
    if (strikeOpen) {
        out << "}";
        strikeOpen = false;
        currentFontId = 0;
    }
    out << "}}}";
}

void PDF2Document::WriteTokenText(Token* token, bool asGroup, bool keepTrailingHyphen, int, bool forceFirstSwitch)
{
    int n = int(GetTokenTextSize(token));
    if (n == 0) return;
    TextToken& t = token->AsText();
    if (!asGroup && t.GetText()[std::size_t(n - 1)] == L'-' && !keepTrailingHyphen) --n;
    if (options.ReorderRightToLeft) ReorderTokenText(t, n);
    KeepMarksWithLetters(t, n);
    const std::wstring& text = t.GetText();
    const std::vector<int>& fontIds = t.GetFontIDs();
    strikeOpen = false;
    bool underlineOpened = false;
    TextOut& out = odfOutput ? GetODFBodyStream() : GetRTFBodyStream();
    if (asGroup) {
        currentFontId = 0;
        if (!odfOutput) out << "{";
    }
    const bool links = options.ConvertHyperlinks;
    if (links) t.DetectHyperlinks();
    const bool scripts = options.WriterFlagD && !t.scriptRanges.empty();
    int link = -1;        // the link whose field is open
    int candidate = -1;   // the link that may start
    bool forceNext = false;
    bool odfLinkSpan = false;  // an ODF link was opened and needs its first span
    for (int i = 0; i < n; ++i) {
        bool force = forceNext;
        forceNext = false;
        if (links && !t.hyperlinks.empty()) {
            if (t.hyperlinks[0].first == i + 1) candidate = 0;
            else if (t.hyperlinks.size() == 2 && t.hyperlinks[1].first == i + 1) candidate = 1;
            if (candidate >= 0 && link < 0 && t.hyperlinks[std::size_t(candidate)].first == i + 1) {
                const std::wstring& uri = t.hyperlinks[std::size_t(candidate)].uri;
                const std::string target = HyperlinkTarget(uri);
                if (!target.empty() && odfOutput) {
                    OpenODFLink(uri);
                    odfLinkSpan = true;
                    link = candidate;
                } else if (!target.empty()) {
                    out << "{\\field{\\*\\fldinst {HYPERLINK \"" << target << "\" }}{\\fldrslt {";
                    force = true;
                    inHyperlink = true;
                    link = candidate;
                }
                candidate = -1;
            }
        }
        int vertical = 0;
        bool rangeStarts = false;
        if (scripts) {
            for (const ScriptRange& r : t.scriptRanges) {
                if (r.first == i) rangeStarts = true;
                if (r.last == i - 1) force = true;
                if (r.first <= i && i <= r.last) vertical = r.kind ? 1 : -1;
            }
            if (odfOutput) vertical = 0;
        }
        const int fontId = std::size_t(i) < fontIds.size() ? fontIds[std::size_t(i)] : t.fontId;
        const bool leavingLink = inHyperlink && link < 0;
        if (fontId != currentFontId || force || leavingLink || forceFirstSwitch || rangeStarts) {
            if (forceFirstSwitch || force || leavingLink) currentFontId = 0;
            if (leavingLink) inHyperlink = false;
            forceFirstSwitch = false;
            underlineOpened = SetRTFCharFormat(fontId, vertical);
        }
        const std::uint32_t c = std::uint32_t(text[std::size_t(i)]);
        if (odfOutput) {
            const bool styleSpan = i == 0 || odfStyleChanged || odfStyleCounter == 0;
            if (styleSpan || odfLinkSpan) {
                if (styleSpan && (c < 127 || odfStyleChanged || odfStyleCounter == 0)) WriteODFTextStyle();
                AppendToODFParagraph("<text:span text:style-name=\"T" + std::to_string(pageNumber) + "_" +
                                     std::to_string(odfStyleCounter) + "\"></text:span>");
                odfLinkSpan = false;
            }
            InsertOOCharTextSpan(c == '\t' ? std::string("\t") : XMLCharacter(c));
        } else {
            // In a right-to-left paragraph each strong character says which
            // way its run goes; neutral ones keep the run they are in.
            if (paragraphDirection == TextDirection::rightToLeft) {
                const int d = StrongDirection(wchar_t(c));
                if (d != 0 && d != rtfRunDirection) {
                    out << (d == 2 ? "\\rtlch " : "\\ltrch ");
                    rtfRunDirection = d;
                }
            }
            WriteRTFCharacter(c);
        }
        if (link >= 0) {
            const int last = t.hyperlinks[std::size_t(link)].last;
            if (last > 0 && last == i + 1) {
                if (odfOutput) CloseODFLink();
                else CloseRTFLinkField(out);
                link = -1;
                rtfRunDirection = -1;  // the group's direction ended with it
            }
        }
    }
    if (odfOutput) {
        CloseODFLink();
        return;
    }
    if (link >= 0) CloseRTFLinkField(out);
    if (underlineOpened) out << "\\ul0 ";
    if (strikeOpen) {
        out << "}";
        strikeOpen = false;
        currentFontId = 0;
    }
    if (asGroup) {
        out << "}";
        rtfRunDirection = -1;
    }
}

// --- width estimate

double PDF2Document::EstimateTokenWidth(Token* token)
{
    if (!token || token->type != textToken) return 0;
    TextToken& t = token->AsText();
    if (t.outputWidth != 0) return t.outputWidth;
    const std::wstring& text = t.GetText();
    const std::vector<int>& ids = t.GetFontIDs();
    const std::vector<float>& xs = t.GetXPoses();
    // The wider guess for characters past Latin-1 that the face lacks
    // holds for a font made to cover all scripts; without one, the
    // character's own advance on the page is the best guess (a Chinese
    // line would otherwise be squeezed to two thirds).
    if (widerGuess == 0) {
        bool wideFont = false;
        try {
            wideFont = FontEnum_HasUnicodeFont();
        } catch (const Bast::Errors&) {
            wideFont = false;
        }
        widerGuess = wideFont ? 1.5 : 1.0;
    }
    const double wider = widerGuess;
    // Arabic letters are drawn joined: their width is that of the joined
    // forms, narrower than the lone letters the face lists first. The
    // letter read before stands to the right of a letter on the page.
    const int rightStep = xs.size() == text.size() && xs.size() > 1 && xs.back() < xs.front() ? -1 : 1;
    std::vector<wchar_t> joinedForms;
    std::vector<bool> ligatureTails;
    if (std::any_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0x0600 && c <= 0x06FF; }))
        joinedForms = ArabicJoinedForms(text, rightStep, &ligatureTails);
    double width = 0;
    for (std::size_t e = 0; e < text.size(); ++e) {
        if (e + 1 == text.size() && text[e] == L' ') break;
        const int id = e < ids.size() ? ids[e] : t.fontId;
        if (id != widthFontId || widthFontId == 0) {
            widthFont = fontTrackers ? fontTrackers->Get(id) : nullptr;
            widthFace = widthFont && fontTrackers ? fontTrackers->Find(widthFont->GetName()) : nullptr;
            widthFontId = id;
        }
        const double size = widthFont ? widthFont->GetSize() : t.fontSize;
        const double h = std::max(0.1, std::trunc(2 * (options.FontSizeRoundingBias + size)) * 0.5);
        const std::uint32_t c = std::uint32_t(text[e]);
        const double x = e < xs.size() ? xs[e] : token->x1;
        const double next = e + 1 < xs.size() ? xs[e + 1] : std::max(token->x2, token->rightEdge);
        const double fallback = (next - x) * (c > 255 ? wider : 1.0) / h;
        double w = fallback;
        const bool arabic = c >= 0x0600 && c <= 0x06FF && e < joinedForms.size();
        const wchar_t joined = arabic ? joinedForms[e] : 0;
        if (arabic && ligatureTails[e]) {
            w = 0;  // drawn as part of the lam before it
        } else if (joined != 0) {
            // The face's joined form; without one the page's own advance,
            // which is that of the joined glyph.
            const double own = (next - x) / h;
            w = widthFace ? widthFace->GetCharAdvance(own, char16_t(joined)) : own;
        } else if (widthFace && c <= 0xFFFF && !IsSurrogate(c)) {
            w = widthFace->GetCharAdvance(fallback, char16_t(c));
        }
        if (!std::isfinite(w)) w = 0;
        if (c == 0x2605 && widthFace && widthFace->GetName() == L"Arial Unicode MS") w *= 1.2;
        if (widthFont && (widthFont->GetStyle() & FontTracker::bold) &&
            widthFont->GetName().find(L"Console") == std::wstring::npos)
            w *= 1.07;
        width += w * h;
    }
    t.outputWidth = width;
    return width;
}

// --- tabs, space after, line breaks

void PDF2Document::WriteTab(long long& paragraphMark, int tabPosition, bool leader, long long* followingMark)
{
    if (odfOutput) {
        InsertOOStyleProperties_Tab(tabPosition * 0.05 - defaultFont.odfLeftIndent, leader);
        // A space ends the text before the tab, so that the words either
        // side stay apart where the tab is not kept.
        if (odfBody.EndsWith("</text:p>\n")) InsertOOCharText(" ");
        AppendToODFParagraph("<text:tab/>");
        return;
    }
    const long long v = followingMark ? *followingMark : 0;
    if (paragraphMark < 1) return;
    if (!leader && !options.WritePlainTabStops) return;
    TextOut& out = GetRTFBodyStream();
    const std::string stop = (leader ? "\\tldot\\tx" : "\\tx") + std::to_string(tabPosition);
    out.InsertAt(paragraphMark, stop);
    const long long d = static_cast<long long>(stop.size());
    if (followingMark && v > 0 && v > paragraphMark) *followingMark = v + d;
    paragraphMark += d;
    const auto font = fontTrackers ? fontTrackers->Get(currentFontId) : nullptr;
    if (font && (font->GetStyle() & FontTracker::underline)) {
        currentFontId = 0;
        out << "\\ul0";
    }
    out << (leader ? "\\expndtw0\\charscalex100\\tab " : "\\tab ");
}

void PDF2Document::InsertRTFSpaceAfter(long long& paragraphMark, long long& followingMark, int spaceAfter)
{
    if (paragraphMark < 1) return;
    const std::string text = "\\sa" + std::to_string(spaceAfter);
    GetRTFBodyStream().InsertAt(paragraphMark, text);
    const long long p = paragraphMark + static_cast<long long>(text.size());
    if (paragraphMark < followingMark) followingMark += p - paragraphMark;
    paragraphMark = p;
}

void PDF2Document::InsertRTFLineBreak(long long position)
{
    if (position < 1) return;
    TextOut& out = GetRTFBodyStream();
    if (position > out.Position()) return;
    const long long from = std::max(0LL, position - 7);
    const std::string around = out.text.substr(std::size_t(from), std::size_t(13 - (from - (position - 7))));
    const std::size_t at = around.find("\\line");
    if (at != std::string::npos) {
        const long long offset = static_cast<long long>(at) + (from - (position - 7));
        if (offset <= 2 || (offset >= 6 && offset <= 8)) return;
    }
    const bool space = std::size_t(position) < out.text.size() && out.text[std::size_t(position)] == ' ';
    out.InsertAt(position, space ? "\\line" : "\\line ");
}

// --- character fitting

int GetRTFCharScale(double scale, int halfPoints, int count, bool isNumber, int maxScale, double width, double k)
{
    if (!std::isfinite(scale)) return 100;
    if (scale > maxScale) return maxScale;
    const int mid = (maxScale - 100) / 2 + 100;
    if (scale > mid) scale = (scale - mid) * 0.5 + mid;
    if (halfPoints >= 2 && halfPoints <= 28 && scale > 66.6 && scale < 103.5) {
        // A run without width has nothing to fit: its target share is 0.
        // (A negative width, from damaged coordinates, is not fitted.)
        if (width == 0 && count > 0 && k > 0) return 100;
        if (count > 0 && width > 0) {
            const double t = 100 / (count * k / width + 1);
            if (scale >= t) return 100;
            scale = scale * 100 / t;
        }
    }
    if (count > 70) return std::max(50, int(std::trunc(scale - 1.5)));
    if (count == 1 && !isNumber) return std::min(120, int(std::trunc(scale - 2.5)));
    if (scale > 99 && scale < 102.5) return 100;
    return std::max(40, int(std::trunc(std::max(scale, -1e6) - 2.5)));
}

double GetRTFCharExpansion(double scale, int halfPoints, int count, int maxScale, double width, double k)
{
    if (!std::isfinite(scale) || !std::isfinite(width)) return 0;
    if (count < 1 || width < 0.1 || halfPoints < 2 || halfPoints > 28 || scale <= 66.6) return 0;
    const int mid = (maxScale - 100) / 2 + 100;
    if (scale >= 103.5 && (mid >= scale || count <= 1)) return 0;
    if (scale > maxScale && count > 1) return std::max(0.0, ((1 - maxScale / scale) * width / count - 0.1) * 20);
    if (scale > mid && count > 1) {
        const double s = (scale - mid) * 0.5 + mid;
        return std::max(0.0, ((1 - s / scale) * width / count - 0.1) * 20);
    }
    const double t = 100 / (count * k / width + 1);
    const double s = std::max(scale, t);
    const double e = (1 - 100 / s) * width * 20 / count;
    return e > 0 ? e + 0.3 : e - 0.3;
}

}  // namespace Corvane::Morx
