// Text that cannot flow as a paragraph: rotated text as a text-effect
// shape, text kept at its place as a text box, and the page loop's stage
// that sends the page's rotated items to them (exact RTF).

#include <algorithm>
#include <cmath>

#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/layout/LayoutPasses.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/TextUtil.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/writers/DocumentConversion.h"
#include "morx/writers/ImageConversion.h"
#include "morx/writers/WordML.h"

namespace Corvane::Morx {

namespace {

constexpr int kShapeMaxTwips = 31680;

// One UTF-16 unit as "\\uN?" with N signed.
void PutShapeUnit(TextOut& out, std::uint32_t unit)
{
    out << "\\u" << int(std::int16_t(std::uint16_t(unit))) << '?';
}

// The text of a shape property: braces and backslashes escaped, codes
// above 254 as "\\uN?", controls dropped.
void PutShapeText(TextOut& out, const std::wstring& text)
{
    static const char hex[] = "0123456789abcdef";
    for (wchar_t w : text) {
        std::uint32_t c = std::uint32_t(w);
        if (c < 0x20 || c == 0x7F) continue;
        if (c == '{' || c == '}' || c == '\\') {
            out << '\\' << char(c);
        } else if (c < 0x7F) {
            out << char(c);
        } else if (c <= 254) {
            out << "\\'" << hex[c >> 4] << hex[c & 15];
        } else {
            if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
            if (c > 0xFFFF) {
                c -= 0x10000;
                PutShapeUnit(out, 0xD800 + (c >> 10));
                PutShapeUnit(out, 0xDC00 + (c & 0x3FF));
            } else {
                PutShapeUnit(out, c);
            }
        }
    }
}

long long ClampLong(double v, double limit)
{
    return (long long)(std::clamp(std::isfinite(v) ? v : 0.0, -limit, limit));
}

int ShapeTwips(double points) { return std::min(PointsToTwips(std::isfinite(points) ? points : 0.0), kShapeMaxTwips); }

int NormalDegrees(int rotation) { return ((rotation % 360) + 360) % 360; }

// A turned token's baseline on the page, from its glyphs: the first glyph's
// origin to the last glyph's end, and the unit vector from the baseline up
// the glyphs. The token's own edges do not give it: they are measured along
// the run for some angles and on the page for others. False without glyph
// geometry.
bool TurnedBaseline(const Token* t, LayoutPoint& from, LayoutPoint& to, LayoutPoint& up)
{
    const TextToken& text = t->AsText();
    if (!text.hasGlyphGeometry || text.GetGlyphGeometries().empty()) return false;
    const auto& g = text.GetGlyphGeometries();
    from = g.front().origin;
    to = g.back().along;
    const double ux = g.front().up.x - from.x, uy = g.front().up.y - from.y;
    const double height = std::hypot(ux, uy), length = std::hypot(to.x - from.x, to.y - from.y);
    if (!std::isfinite(height) || !std::isfinite(length) || !(height > 0) || !(length > 0)) return false;
    up = {ux / height, uy / height};
    return true;
}

}  // namespace

void HexadecimalEncoding(const ByteBuffer& buffer, TextOut& out)
{
    if (!buffer.Data()) CORVANE_THROW(wrongFormat, "Corvane::Morx::`anonymous-namespace'::HexadecimalEncoding");
    static const char hex[] = "0123456789abcdef";
    const unsigned char* data = buffer.Data();
    std::string text(buffer.Length() * 2, '0');
    for (std::size_t i = 0; i < buffer.Length(); ++i) {
        text[2 * i] = hex[data[i] >> 4];
        text[2 * i + 1] = hex[data[i] & 15];
    }
    out << text;
}

void PDF2Document::WriteRotatedTextShape(int left, int top, int right, int bottom, int shapeId, Token* token,
                                         bool vml)
{
    if (GetTokenTextSize(token) == 0) return;
    const TextToken& text = token->AsText();
    std::uint32_t colour = 0;
    const std::vector<int>& ids = text.GetFontIDs();
    if (fontTrackers && !ids.empty())
        if (const auto font = fontTrackers->Get(ids.front())) colour = font->GetColour();
    const unsigned red = (colour >> 16) & 0xFF, green = (colour >> 8) & 0xFF, blue = colour & 0xFF;
    if (vml) {
        // A text path shape in the run of drawings that waits for the next
        // paragraph; lengths in points from the box's twips.
        const double size = std::isfinite(text.fontSize) ? double(text.fontSize) : 0.0;
        TextOut& out = wmlPendingDrawings;
        out << kShapeRunHead << "       <v:shape type=\"#_x0000_t136\" style=\"position:absolute;margin-left:"
            << Fixed(left * 0.05, 1) << "pt;margin-top:" << Fixed(top * 0.05, 1) << "pt;width:"
            << Fixed(std::fabs(double(right) - double(left)) * 0.05, 1) << "pt;height:"
            << Fixed(std::fabs(double(bottom) - double(top)) * 0.05, 1) << "pt;" << " rotation:" << token->rotation
            << ";z-index:-" << std::max(1, 100000 - token->drawOrder) << ";"
            << " mso-position-horizontal-relative:page;mso-position-vertical-relative:page\" o:allowincell=\"f\""
            << " fillcolor=\"" << VMLColourOfARGB(colour) << "\" stroked=\"f\">\n"
            << "        <v:textpath style=\"font-family:&quot;Arial&quot;;font-size:" << Fixed(size, 1)
            << "pt;v-text-kern:t\" string=\"" << EscapeXML(XMLCharacters(text.GetText())) << "\" />\n"
            << "        <w10:wrap anchorx=\"page\" anchory=\"page\" />\n"
            << "       </v:shape>\n" << kShapeRunEnd;
        return;
    }
    TextOut& out = GetRTFBodyStream();
    out << "\n\n{\\shp {\\*\\shpinst" << "\\shpleft" << left << "\\shptop" << top << "\\shpright" << right
        << "\\shpbottom" << bottom << "\\shpfhdr0\\shpbxpage\\shpbypage\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz"
        << token->drawOrder << "\\shplid" << shapeId << "\n{\\sp{\\sn shapeType}{\\sv 136}}"
        << "{\\sp{\\sn fFlipH}{\\sv 0}}" << "{\\sp{\\sn fFlipV}{\\sv 0}}" << "{\\sp{\\sn fBehindDocument}{\\sv 1}}"
        << "{\\sp{\\sn fillColor}{\\sv " << unsigned(red + green * 256 + blue * 65536) << "}}"
        << "{\\sp{\\sn rotation}{\\sv " << (long long)(token->rotation) * 65536 << "}}"
        << "{\\sp{\\sn gtextUNICODE}{\\sv ";
    PutShapeText(out, text.GetText());
    out << "}}" << "{\\sp{\\sn gtextSize}{\\sv " << ClampLong(std::trunc(text.fontSize * 65536), 1e15) << "}}"
        << "{\\sp{\\sn gtextFont}{\\sv Arial}}" << "{\\sp{\\sn fLine}{\\sv 0}}" << "{\\sp{\\sn fFilled}{\\sv 1}}"
        << "{\\sp{\\sn fGtext}{\\sv 1}}" << "{\\sp{\\sn gtextFKern}{\\sv 1}}" << "{\\sp{\\sn gtextFStretch}{\\sv 1}}"
        << "{\\sp{\\sn fHitTestFill}{\\sv 1}}}}";
}

void PDF2Document::WriteRTFTextBoxShape(int left, int top, int right, int bottom, int shapeId, int lineSpacing,
                                        Token* token, double scale, bool behindText)
{
    if (!token || token->type != textToken || GetTokenTextSize(token) == 0) return;
    TextToken& text = token->AsText();
    TextOut& out = GetRTFBodyStream();
    out << "\n\n{\\shp {\\*\\shpinst" << "\\shpleft" << left << "\\shptop" << top << "\\shpright" << right
        << "\\shpbottom" << bottom << "\\shpfhdr0\\shpbxpage\\shpbypage\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz"
        << shapeId << "\\shplid" << shapeId << "\n{\\sp{\\sn shapeType}{\\sv 202}}" << "{\\sp{\\sn fFlipH}{\\sv 0}}"
        << "{\\sp{\\sn fFlipV}{\\sv 0}}";
    const int n = NormalDegrees(360 - NormalDegrees(token->rotation));
    if (n == 90) out << "{\\sp{\\sn txflTextFlow}{\\sv 2}}";
    else if (n == 270) out << "{\\sp{\\sn txflTextFlow}{\\sv 3}}";
    out << "{\\sp{\\sn fRecolorFillAsPicture}{\\sv 0}}" << "{\\sp{\\sn fUseShapeAnchor}{\\sv 0}}"
        << "{\\sp{\\sn fLine}{\\sv 0}}" << "{\\sp{\\sn fFilled}{\\sv 0}}" << "{\\sp{\\sn fLayoutInCell}{\\sv 1}}"
        << (behindText ? "{\\sp{\\sn fBehindDocument}{\\sv 1}}" : "{\\sp{\\sn fBehindDocument}{\\sv 0}}");
    if (n != 0)
        out << "{\\sp{\\sn dxTextLeft}{\\sv 0}}{\\sp{\\sn dxTextRight}{\\sv 0}}{\\sp{\\sn dyTextTop}{\\sv 0}}"
               "{\\sp{\\sn dyTextBottom}{\\sv 0}}";
    out << "{\\shptxt\\pard\\plain \\qj\\sl" << lineSpacing << " \\li0\\ri0 ";
    const bool isNumber = ClassifyNumber(text.GetText(), false, 0, options.GetDecimalComma()) == 1;
    const double width = double(token->x2) - double(token->x1);
    const int halfPoints = int(ClampLong(2 * text.fontSize, 1e6));
    const int count = int(GetTokenTextSize(token));
    const int maxScale = options.GetMaxCharScale();
    out << "\\expndtw" << int(ClampLong(std::trunc(GetRTFCharExpansion(scale, halfPoints, count, maxScale, width, 0.39)), 1e8))
        << "\\charscalex" << GetRTFCharScale(scale, halfPoints, count, isNumber, maxScale, width, 0.39);
    WriteTokenText(token, false, true, 0, false);
    out << "{\\par}}}}\n";
    currentFontId = 0;
}

void PDF2Document::WriteTurnedTextFrame(Token* t, double scale)
{
    const double left = t->x1, right = t->x2;
    const double top = std::min(t->y1, t->y2), bottom = std::max(t->y1, t->y2);
    const double fs = std::clamp(std::isfinite(t->AsText().fontSize) ? double(t->AsText().fontSize) : 0.0, 0.0, 1638.0);
    // The angle the text turns counter-clockwise.
    const int r = NormalDegrees(360 - NormalDegrees(t->rotation));
    const bool quarter = r == 90 || r == 270;
    // The unturned box: as long as the text, as high as a line, centred on
    // the item's place.
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double w = std::fabs(right - left), h = bottom - top;
    const double length = std::max(w, h) * std::max(scale, 100.0) / 100 + 2 * fs;
    const double across = std::max(std::min(w, h), fs * 1.3);
    auto clampPt = [](double v) { return std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1584.0); };
    if (pptOutput) {
        // The box turns about its centre, clockwise in the slide.
        const int n = shapeCounter++;
        TextOut& out = pptSlideBody;
        out << "    <p:sp>\n      <p:nvSpPr>\n        <p:cNvPr id=\"" << n << "\" name=\"TextBox " << n << "\"/>\n"
            << "        <p:cNvSpPr txBox=\"1\" />\n        <p:nvPr />\n      </p:nvSpPr>\n"
            << "      <p:spPr>\n        <a:xfrm rot=\"" << NormalDegrees(360 - r) * 60000 << "\">\n"
            << "          <a:off x=\"" << PointsToEMU(clampPt(cx - length / 2)) << "\" y=\""
            << PointsToEMU(clampPt(cy - across / 2)) << "\"/>\n"
            << "          <a:ext cx=\"" << PointsToEMU(clampPt(length)) << "\" cy=\""
            << PointsToEMU(clampPt(across)) << "\"/>\n        </a:xfrm>\n"
            << "        <a:prstGeom prst=\"rect\">\n          <a:avLst/>\n        </a:prstGeom>\n        <a:noFill/>\n"
            << "      </p:spPr>\n      <p:txBody>\n        <a:bodyPr wrap=\"none\" lIns=\"0\" tIns=\"0\" rIns=\"0\" "
               "bIns=\"0\" rtlCol=\"0\"/>\n        <a:lstStyle/>\n        <a:p>\n";
        WritePPTTokenRuns(t, false, 100);
        out << "        </a:p>\n      </p:txBody>\n    </p:sp>\n";
        return;
    }
    // ODF: a frame over the item's place; turned a quarter, its characters
    // turn with it (other angles stay upright).
    const double bw = quarter ? across : length, bh = quarter ? length : across;
    ++odfFrameCount;
    const std::string style = "TR" + std::to_string(pageNumber) + "_" + std::to_string(odfFrameCount);
    odfStyleBuffer << " <style:style style:name=\"" << style << "\" style:family=\"text\">\n"
                   << "  <style:text-properties fo:font-size=\"" << Fixed(std::max(1.0, fs), 1) << "pt\""
                   << (quarter ? " style:text-rotation-angle=\"" + std::to_string(r) + "\"" : std::string())
                   << " /> </style:style>\n";
    odfPictureFrames += "<draw:frame draw:style-name=\"fr1\" draw:name=\"Frame" + std::to_string(odfFrameCount) +
                        "\" text:anchor-type=\"paragraph\" svg:x=\"" + Fixed(clampPt(cx - bw / 2), 2) +
                        "pt\" svg:y=\"" + Fixed(clampPt(cy - bh / 2), 2) + "pt\" svg:width=\"" +
                        Fixed(std::max(1.0, clampPt(bw)), 2) + "pt\" draw:z-index=\"" + std::to_string(odfFrameCount) +
                        "\"><draw:text-box fo:min-height=\"" + Fixed(std::max(1.0, clampPt(bh)), 2) +
                        "pt\"><text:p text:style-name=\"Standard\"><text:span text:style-name=\"" + style + "\">" +
                        EscapeXML(XMLCharacters(t->AsText().GetText())) + "</text:span></text:p></draw:text-box>"
                        "</draw:frame>";
}

void PDF2Document::WriteRotatedText(const std::vector<Token*>& items)
{
    for (Token* t : items) {
        if (!t || t->type != textToken || t->IsUpright() || GetTokenTextSize(t) == 0) continue;
        const double left = t->x1, right = t->x2;
        const double top = std::min(t->y1, t->y2), bottom = std::max(t->y1, t->y2);
        const double h = bottom - top;
        const double fs = std::clamp(std::isfinite(t->AsText().fontSize) ? double(t->AsText().fontSize) : 0.0, 0.0, 1638.0);
        const double w = EstimateTokenWidth(t);
        const double scale = w > 5.0 ? (right - left) * 100 / w : 100;
        const int a = NormalDegrees(t->rotation);
        if (odfOutput || pptOutput) {
            WriteTurnedTextFrame(t, scale);
            continue;
        }
        if (wordML) {
            // A text box over the item's place on the page; turned a
            // quarter, its text runs vertically.
            const double cx = (left + right) / 2, cy = (top + bottom) / 2;
            const double length = std::max(std::fabs(right - left), h) * std::max(scale, 100.0) / 100 + 2 * fs;
            const double across = std::max(std::min(std::fabs(right - left), h), fs * 1.3);
            const bool quarter = a == 90 || a == 270;
            const double bw = quarter ? across : length, bh = quarter ? length : across;
            auto clampPt = [](double v) { return float(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1584.0)); };
            WriteMSWordTextBox(wmlPendingDrawings, clampPt(cx - bw / 2), clampPt(cy - bh / 2), clampPt(cx + bw / 2),
                               clampPt(cy + bh / 2), PointsToTwips(std::max(fs, 1.0)), t, 0, 100);
            continue;
        }
        LayoutPoint from, to, up;
        const bool baseline = TurnedBaseline(t, from, to, up);
        if (a == 90) {
            if (baseline) {
                // The run reads down the page: a box over its glyphs, with
                // room below its end so that its text does not wrap.
                const double length = std::hypot(to.x - from.x, to.y - from.y);
                const double fitted = w > 5.0 ? length * 100 / w : 100;
                const double across = std::max(fs, 1.0) * 1.2;
                const double x0 = std::min({from.x, to.x, from.x + up.x * across, to.x + up.x * across});
                const double x1 = std::max({from.x, to.x, from.x + up.x * across, to.x + up.x * across});
                const double y0 = std::min({from.y, to.y, from.y + up.y * across, to.y + up.y * across});
                const double y1 = std::max({from.y, to.y, from.y + up.y * across, to.y + up.y * across});
                WriteRTFTextBoxShape(ShapeTwips(x0 - 0.1 * fs), ShapeTwips(y0), ShapeTwips(x1 + 0.1 * fs),
                                     ShapeTwips(y1 + fs), 10001, PointsToTwips(fs), t, fitted, true);
                continue;
            }
            const int L = ShapeTwips(left - h), T = ShapeTwips(bottom - (right - left) * scale / 100 - 5 * fs);
            const int R = ShapeTwips(left + std::max(10.0, 0.1 * h)), B = ShapeTwips(bottom);
            WriteRTFTextBoxShape(L, T, R, B, 10001, PointsToTwips(fs), t, scale, true);
            continue;
        }
        // The shape's frame before its turn, about the run's centre.
        const double rad = a * 3.14159265358979323846 / 180;
        double hw = std::fabs(right - left) / 2, hh = std::fabs(bottom - top) / 2;
        double cx = left + hw * std::cos(rad) - (hh / 2) * std::sin(rad);
        double cy = bottom - hw * std::sin(rad) - (hh / 2) * std::cos(rad);
        int turn = a;
        if (baseline) {
            // From the glyphs: the centre lies halfway along the run, a
            // quarter of the font size up from the baseline, and the frame
            // is as long as the run and as high as the font (the text effect
            // stretches its text to the frame; the token's box on the page
            // is as high as a steep run is long).
            hw = std::hypot(to.x - from.x, to.y - from.y) / 2;
            hh = std::max(fs, 1.0) / 2;
            cx = (from.x + to.x) / 2 + up.x * hh / 2;
            cy = (from.y + to.y) / 2 + up.y * hh / 2;
            // The rotation counts clockwise on the page.
            turn = NormalDegrees(360 - a);
        }
        const bool swap = (turn > 45 && turn <= 135) || (turn > 225 && turn <= 315);
        const double ex = swap ? hh : hw, ey = swap ? hw : hh;
        WriteRotatedTextShape(ShapeTwips(cx - ex), ShapeTwips(cy - ey), ShapeTwips(cx + ex), ShapeTwips(cy + ey),
                              10001, t, false);
    }
}

}  // namespace Corvane::Morx
