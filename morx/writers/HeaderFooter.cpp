// Running headers and footers: a few sample pages of the selection (never
// page 1) give the band at the top and at the bottom whose lines recur page
// after page; the bands' heights and texts then take those lines out of
// every page's body into the RTF header and footer groups or the ODF master
// pages.

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "morx/Draw.h"
#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/layout/LayoutPasses.h"
#include "morx/layout/TextToken.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"
#include "morx/writers/DocumentConversion.h"

namespace Corvane::Morx {

namespace {

bool IsBandText(const Token* t) { return t->type == textToken && GetTokenTextSize(t) > 0; }
// y1 and y2 may come in either order, so the smaller one is taken as the top; y grows downwards,
// and the footer code measures from the page bottom by subtracting from the height.
float BandTop(const Token* t) { return std::min(t->y1, t->y2); }
float BandBottom(const Token* t) { return std::max(t->y1, t->y2); }

// Page height cut to whole points, from the sample's page when it has one, otherwise from its
// recorded page size. Each sample uses its own height, so footers line up even when page sizes
// differ.
double SampleHeight(const Tokenizer& content)
{
    return std::trunc(content.page ? content.page->GetHeight() : double(content.pageSize.height));
}

// The text with runs of digits folded into one mark and spaces trimmed.
std::wstring WithoutNumbers(const std::wstring& text)
{
    // "Page 12 of 30" becomes "Page # of #": a run gives one mark however many digits it has, so
    // pages 9 and 10 still compare equal.
    std::wstring out;
    bool inNumber = false;
    for (wchar_t c : text) {
        if (std::iswdigit(wint_t(c))) {
            if (!inNumber) out.push_back(L'#');
            inNumber = true;
            continue;
        }
        inNumber = false;
        out.push_back(c);
    }
    // Only the space character is trimmed; a text of nothing but spaces, or an empty one, gives an
    // empty string.
    const std::size_t a = out.find_first_not_of(L' '), b = out.find_last_not_of(L' ');
    return a == std::wstring::npos ? std::wstring() : out.substr(a, b - a + 1);
}

// Throws on an empty list or a null entry, so the callers can dereference every sample without
// further tests.
void CheckSamples(const std::vector<std::shared_ptr<Tokenizer>>& contents, const char* function)
{
    if (contents.empty()) CORVANE_THROW(wrongParam, function);
    for (const auto& c : contents)
        if (!c) CORVANE_THROW(wrongParam, function);
}

}  // namespace

// Returns 0 for identical texts, 1 for texts that agree once numbers are folded and outer spaces
// trimmed, and 2 for different ones. "Page 3" against "Page 4" gives 1. Two different all-blank
// texts give 2, because the folded form must not be empty.
int CompareHeaderFooterText(const std::wstring& a, const std::wstring& b)
{
    if (a == b) return 0;
    const std::wstring x = WithoutNumbers(a), y = WithoutNumbers(b);
    if (!x.empty() && x == y) return 1;
    return 2;
}

// Looks for the line nearest the page edge that lies beyond start, over all samples, and sets pos
// to the distance from that edge to the line's far side: its bottom for a header, the page height
// minus its top for a footer. On a 792 pt page a footer line from 740 to 752 gives 52. pos stays
// -1 when no text qualifies, and aux then keeps the caller's value.
void PDF2Document::FindHeadFootTokMinPosY(bool isHeader, int start, int& pos, int& aux,
                                          const std::vector<std::shared_ptr<Tokenizer>>& contents) const
{
    CheckSamples(contents, "Corvane::Morx::PDF2Document::FindHeadFootTokMinPosY");
    pos = -1;
    for (const auto& content : contents) {
        const float H = float(SampleHeight(*content));
        for (const Token* t = content->firstToken; t; t = t->next) {
            if (t->type != textToken) continue;
            // A line may reach over start by up to 13% of its own height and still count as beyond
            // it. With start 50, a header line from 48 to 68 has g = 2.6, so 50.6 truncates to 50
            // and it qualifies.
            const float g = float(0.13 * (double(BandBottom(t)) - BandTop(t)));
            bool candidate;
            if (isHeader)
                candidate = (pos == -1 || int(std::trunc(BandBottom(t))) < pos) && int(std::trunc(BandTop(t) + g)) >= start;
            else
                candidate = (pos == -1 || int(std::trunc(H - BandTop(t))) < pos) &&
                            int(std::trunc(H - (BandBottom(t) - g))) >= start;
            if (!candidate) continue;
            pos = int(std::trunc(isHeader ? BandBottom(t) : H - BandTop(t)));
            // The tolerance for later overlap tests is 30% of the chosen line's font size in whole
            // points, so 12 pt text gives 3.
            aux = int(std::trunc(t->AsText().fontSize * 0.3));
        }
        // pos carries over from sample to sample, so a later sample can still pull it nearer to
        // the edge; the widening below is then run again.
        if (pos <= 0) continue;
        // Widened over lines of any sample that the boundary would cut.
        const float a = float(aux);
        for (const auto& other : contents) {
            const float h = float(SampleHeight(*other));
            for (const Token* u = other->firstToken; u; u = u->next) {
                if (u->type != textToken) continue;
                if (isHeader) {
                    // A line counts as cut only if it reaches past the boundary by about aux on
                    // both sides. With pos 50 and aux 3, a line from 44 to 56 moves pos to 56,
                    // while one from 48 to 60 leaves it, since 50 is not above 51.
                    if (BandBottom(u) - a + 1 > float(pos) && float(pos) > BandTop(u) + a)
                        pos = int(std::trunc(BandBottom(u)));
                } else if (BandBottom(u) - a > h - float(pos) && h - float(pos) > BandTop(u) + a - 1) {
                    pos = int(std::trunc(h - BandTop(u)));
                }
            }
        }
    }
}

// Tests whether the lines between start and pos recur across the samples. On success it sets
// headerSize or footerSize and adds the lines' texts to the matching list; on failure it sets pos
// to -1 and leaves the size as it was. Expects pos and aux from FindHeadFootTokMinPosY with the
// same start.
void PDF2Document::CalcHeaderOrFooter(bool isHeader, int start, int& pos, int aux,
                                      const std::vector<std::shared_ptr<Tokenizer>>& contents)
{
    CheckSamples(contents, "Corvane::Morx::PDF2Document::CalcHeaderOrFooter");
    if (pos <= 0) return;
    // A band as tall as the allowed maximum or taller is taken for body text and refused before
    // any comparison.
    if (pos >= (isHeader ? options.MaxHeaderSize : options.MaxFooterSize)) {
        pos = -1;
        return;
    }
    const float b = float(aux);
    auto bandLines = [&](const Tokenizer& content) {
        std::vector<const Token*> lines;
        const float H = float(SampleHeight(content));
        for (const Token* t = content.firstToken; t; t = t->next) {
            if (!IsBandText(t)) continue;
            // The aux shift keeps a line from being counted in two successive bands. With aux 3, a
            // header line ending at 50 is tested as 46: inside the band from 0 to 50, but outside
            // the next one, which starts at 50.
            const bool in = isHeader ? (float(pos) > BandBottom(t) - b - 1 && BandBottom(t) - b - 1 >= float(start))
                                     : (BandTop(t) + b > H - float(pos) && H - float(start) >= BandTop(t) + b);
            if (in) lines.push_back(t);
        }
        return lines;
    };
    std::vector<std::vector<const Token*>> bands;
    for (const auto& content : contents) bands.push_back(bandLines(*content));
    std::vector<std::wstring>& texts = isHeader ? headerTexts : footerTexts;
    bool found = false, alternatePages = false, rejected = false;
    // The first sample with lines in the band decides the outcome: either all its lines recur in
    // later samples and the search ends, or one does not and the band is rejected. Samples with an
    // empty band are passed over.
    for (std::size_t i = 0; i + 1 < bands.size() && !rejected; ++i) {
        std::size_t firstMatchPage = 0;  // 0: none
        std::size_t emptyPages = 0;
        const Token* partialLine = nullptr;
        for (const Token* n : bands[i]) {
            const std::wstring& text = n->AsText().GetText();
            bool matched = false;
            for (std::size_t r = i + 1; r < bands.size() && !matched; ++r) {
                // Until a first match is found, the search goes no further than two samples ahead,
                // not counting empty bands already passed. If the next sample is empty, the third
                // one ahead is still tried, but the fourth is not.
                if (firstMatchPage == 0 && r - i - emptyPages > 2) break;
                // Once the bands are known to alternate, samples at an odd distance belong to the
                // other side and are not compared.
                if (firstMatchPage != 0 && alternatePages && (r - i) % 2 == 1) continue;
                int exact = 0, partial = 0;
                for (const Token* x : bands[r]) {
                    const int c = CompareHeaderFooterText(text, x->AsText().GetText());
                    if (c == 0) ++exact;
                    else if (c == 1) ++partial;
                }
                // Only one line of the deciding sample may match by its folded form, and only if
                // exactly one line of the other band does. This admits a page number but stops
                // several numbered lines, such as list items, from passing as a header.
                if (exact == 0 && partial == 1 && (!partialLine || partialLine == n)) {
                    partialLine = n;
                    matched = true;
                } else if (exact > 0) {
                    matched = true;
                }
                if (matched) {
                    found = true;
                    if (firstMatchPage == 0) {
                        firstMatchPage = r;
                        // A first match two samples ahead with a non-empty, different band between
                        // them means left and right pages carry different headers or footers.
                        if (r == i + 2 && emptyPages == 0) alternatePages = true;
                    }
                }
                if (bands[r].empty()) ++emptyPages;
            }
            // A single line without a counterpart is enough to reject the whole band, even if
            // earlier lines matched.
            if (!matched) {
                found = false;
                rejected = true;
                break;
            }
            // The text is stored once, as it stands in this sample with its digits.
            if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
        }
        if (found) break;
    }
    // The size is the boundary less one line spacing plus the tolerance: pos 50, spacing 12 and
    // aux 3 give 41. The header's lower limit is 2 pt looser than the footer's.
    const double spacing = options.HeaderLineSpacing;
    if (isHeader && found && !rejected && spacing - 2 < pos && pos < options.MaxHeaderSize)
        headerSize = pos - spacing + aux;
    else if (!isHeader && found && !rejected && spacing < pos && pos < options.MaxFooterSize)
        footerSize = pos - spacing + aux;
    else
        pos = -1;
}

// Works only for bands that are both written and sized automatically, and not at all for flowing
// RTF. It draws the samples once, then runs the find and compare steps on them for the header and
// for the footer.
void PDF2Document::DetectHeaderFooter(const std::vector<PageSelection>& pages, ProgressMonitor* monitor,
                                      const SampleDrawer& drawSample)
{
    const bool wantHeader = options.WriteHeader && options.AutoHeaderSize;
    const bool wantFooter = options.WriteFooter && options.AutoFooterSize;
    if (!(wantHeader || wantFooter) || flowingRtf) return;
    auto fonts = std::make_shared<FontTrackers>();
    Options sampleOptions = options;
    // The samples are drawn with the sizes currently in force, not those in the options.
    sampleOptions.HeaderSize = headerSize;
    sampleOptions.FooterSize = footerSize;
    DrawSettings settings(sampleOptions);
    settings.imagesToRaster = false;
    settings.convertVectors = false;
    settings.drawingMode = 0;
    std::vector<std::shared_ptr<Tokenizer>> contents;
    const int most = std::max(0, options.HeaderFooterSamplePages);
    // The limit counts samples actually drawn, so skipped or failed pages do not use it up.
    for (std::size_t k = 0; k < pages.size() && int(contents.size()) < most; ++k) {
        const std::shared_ptr<Page>& page = pages[k].page;
        if (!page || page->GetPageNo() == 1) continue;
        // A sample that cannot be drawn is left out; the next page is taken.
        try {
            std::shared_ptr<Tokenizer> content =
                drawSample ? drawSample(page) : page->CreateDrawer()->DrawPage(sampleOptions, fonts, settings, monitor);
            if (content) contents.push_back(std::move(content));
        } catch (const Bast::Errors& e) {
            const std::string code = e.LastCode();
            // An abort or a lack of memory must end the conversion, so these are passed on; other
            // errors of this type only cost the sample.
            if (code == "Bast::aborted" || code == "Morx::aborted" || code == "Bast::notEnoughMemory" ||
                code == "Morx::notEnoughMemory")
                throw;
            // pageNumber holds the sample's place in the selection, counted from 1, while the
            // warning is issued, and is then put back.
            const int saved = pageNumber;
            pageNumber = int(k + 1);
            Warn(L"the page could not be drawn as a header and footer sample; it is left out");
            pageNumber = saved;
        }
    }
    // Recurrence needs at least two samples; with fewer, the sizes and texts stay untouched.
    if (contents.size() < 2) return;
    headerTexts.clear();
    footerTexts.clear();
    for (const bool header : {true, false}) {
        if (header ? !wantHeader : !wantFooter) continue;
        int pos = -1, aux = 1;
        FindHeadFootTokMinPosY(header, 0, pos, aux, contents);
        CalcHeaderOrFooter(header, 0, pos, aux, contents);
        if (pos < 0) {
            (header ? headerSize : footerSize) = 0;
        } else if (pos > 0) {
            // A second pass tries to add one more line beyond the first boundary. If the first
            // ended at 50 and a recurring line ends at 66 with aux 3 and spacing 12, the header
            // size grows from 41 to 57. If the second pass fails, the first result stands, because
            // its pos is not looked at again.
            const int first = pos;
            FindHeadFootTokMinPosY(header, first, pos, aux, contents);
            CalcHeaderOrFooter(header, first, pos, aux, contents);
        }
    }
}

// Writes one text item as a positioned frame to the stream and registers the styles it needs in
// odfBandStyles, each only once. Coordinates and font size are in points.
void PDF2Document::WriteODFBandTextFrame(Token* t, double left, double top, double right, double bottom, double fs,
                                         TextOut& stream)
{
    if (GetTokenTextSize(t) == 0) return;
    // The frame's padding is that of a VML text box, so the box's text
    // stands where the other formats put it.
    if (odfBandStyles.empty())
        odfBandStyles =
            " <style:style style:name=\"MFr1\" style:family=\"graphic\">\n"
            "  <style:graphic-properties style:wrap=\"run-through\" style:run-through=\"foreground\" "
            "style:number-wrapped-paragraphs=\"no-limit\" style:vertical-pos=\"from-top\" style:vertical-rel=\"page\" "
            "style:horizontal-pos=\"from-left\" style:horizontal-rel=\"page\" fo:background-color=\"transparent\" "
            "style:background-transparency=\"100%\" fo:border=\"none\" fo:padding-left=\"7.2pt\" "
            "fo:padding-right=\"7.2pt\" fo:padding-top=\"3.6pt\" fo:padding-bottom=\"3.6pt\" "
            "style:writing-mode=\"lr-tb\">\n   <style:background-image />\n  </style:graphic-properties>\n"
            " </style:style>\n";
    // The item's font by name and size, bold and italic.
    std::string family;
    // Without a tracked font the family stays empty and the attribute is left out, so the style
    // carries only the size.
    if (const auto font = fontTrackers ? fontTrackers->Get(t->AsText().fontId) : nullptr)
        family = XMLCharacters(font->GetFamilyName().empty() ? font->GetName() : font->GetFamilyName());
    // Bold and italic are read from words in the font name and then removed from it, so that the
    // name and the style attributes do not both state them.
    const bool italic = FontNameHasStyles(family, "Italic"), bold = FontNameHasStyles(family, "Bold");
    if (italic || bold) family = GetFontNameWithoutStyles(family, "Bold Italic");
    std::string properties;
    if (!family.empty()) properties += " fo:font-family=\"&apos;" + EscapeXML(family) + "&apos;\"";
    if (italic) properties += " fo:font-style=\"italic\"";
    if (bold) properties += " fo:font-weight=\"bold\"";
    // The size is cut to half points with a little slack for rounding error: 11.97 becomes 12.0,
    // 11.9 becomes 11.5, and the least is 1.0.
    properties += " fo:font-size=\"" + Fixed(std::max(1.0, std::trunc(fs * 2 + 0.1) / 2), 1) + "pt\"";
    // The property string is the key, so items with the same font and size share one style.
    std::string& style = odfBandTextStyles[properties];
    if (style.empty()) {
        // The lookup has already inserted the new entry, so size() includes it and the first name
        // is MT1.
        style = "MT" + std::to_string(odfBandTextStyles.size());
        odfBandStyles += " <style:style style:name=\"" + style + "\" style:family=\"text\">\n  <style:text-properties" +
                         properties + " />\n </style:style>\n";
    }
    // Non-finite values become 0. The upper limit of 1584 pt equals the 31680 twips to which the
    // caller caps its values.
    auto clampPt = [](double v) { return std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1584.0); };
    // Width and height are measured from the clamped corner, so a box from -2 to 100 starts at 0
    // and is 100 wide.
    const double x = clampPt(left), y = clampPt(top);
    // One counter gives both a distinct frame name and the stacking order, with later items on
    // top.
    ++odfBandTextCount;
    stream << "<draw:frame draw:style-name=\"MFr1\" draw:name=\"BandText" << odfBandTextCount
           << "\" text:anchor-type=\"paragraph\" svg:x=\"" << Fixed(x, 2) << "pt\" svg:y=\"" << Fixed(y, 2)
           << "pt\" svg:width=\"" << Fixed(std::max(1.0, clampPt(right) - x), 2) << "pt\" draw:z-index=\""
           << odfBandTextCount << "\"><draw:text-box fo:min-height=\"" << Fixed(std::max(1.0, clampPt(bottom) - y), 2)
           << "pt\"><text:p text:style-name=\"Standard\"><text:span text:style-name=\"" << style << "\">"
           << EscapeXML(XMLCharacters(t->AsText().GetText())) << "</text:span></text:p></draw:text-box></draw:frame>";
}

// Writes a box for each text item marked for the band (1 header, 2 footer) in whichever format is
// being produced. Returns whether the band had a text item, which the RTF footer uses to choose
// its ending; a band that is switched off gives false. The RTF branch does not use the stream.
bool PDF2Document::WriteBandTextBoxes(bool header, Token* firstToken, bool wordML, TextOut& stream)
{
    const int band = header ? 1 : 2;
    if (!(header ? options.WriteHeader : options.WriteFooter)) return false;
    bool found = false;
    for (Token* t = firstToken; t; t = t->next) {
        if (t->headerFooter != band || t->type != textToken) continue;
        found = true;
        const double left = t->x1, right = t->x2;
        const double top = BandTop(t), bottom = BandBottom(t);
        const double w = EstimateTokenWidth(t);
        // Horizontal scale in percent that fits the estimated width to the real one: 100 pt on the
        // page against an estimate of 80 gives 125. Estimates of 5 or less are too small to divide
        // by usefully and keep 100.
        const double scale = w > 5.0 ? (right - left) * 100 / w : 100.0;
        const double h = std::max(10.0, (bottom - top) * 0.1);
        const double fs = std::clamp(std::isfinite(t->AsText().fontSize) ? double(t->AsText().fontSize) : 0.0, 0.0, 1638.0);
        // Twips, at most 31680 (and, against overflow, at least -31680).
        auto cap = [](long long v) { return int(std::clamp(v, -31680LL, 31680LL)); };
        // The box starts 7 pt left of the text to make up for its inner padding, which is 7.2 pt
        // in the ODF frame style.
        const int X1 = cap((long long)PointsToTwips(left) - 140);
        const int Y1 = cap(PointsToTwips(top - 0.2 * h));
        // Five font sizes of extra width keep the line from wrapping if the reader's font runs
        // wider. Left 72, right 172, scale 125 and size 12 give 197 pt plus 60 pt, or 5140 twips.
        const int X2 = cap((long long)PointsToTwips(left + (right - left) * scale / 100) + 5LL * PointsToTwips(fs));
        const int Y2 = cap(std::max(1, PointsToTwips(bottom + 0.8 * h)));
        const int lineSpacing = int(std::trunc(fs * 20));
        if (odfOutput)
            WriteODFBandTextFrame(t, X1 * 0.05, Y1 * 0.05, X2 * 0.05, Y2 * 0.05, fs, stream);
        else if (wordML)
            WriteMSWordTextBox(stream, float(X1 * 0.05), float(Y1 * 0.05), float(X2 * 0.05), float(Y2 * 0.05),
                               lineSpacing, t, band, scale, true);
        else
            WriteRTFTextBoxShape(X1, Y1, X2, Y2, 10002, lineSpacing, t, scale, true);
    }
    return found;
}

// For ODF it rebuilds the header and footer content of the master page; for RTF it writes the two
// groups straight into the body. The other formats return after the pictures are marked.
void PDF2Document::WriteHeaderFooterGroups(Token* firstItem)
{
    MarkBandPictures(firstItem);
    if (odfOutput) {
        for (const int band : {1, 2}) {
            const std::vector<BandPicture> pictures = BandPictures(firstItem, band);
            std::string& part = band == 1 ? odfPageHeader : odfPageFooter;
            // Each call replaces the parts, and a band with neither pictures nor text leaves its
            // part empty.
            part.clear();
            // The band's pictures stand in its first paragraph.
            const std::string pageFrames = std::move(odfPictureFrames);
            // The picture writer collects its frames in this member, so the page's own waiting
            // frames are set aside, the member is emptied for the band, and they are put back
            // afterwards. The clear is needed because a moved-from string has no defined content.
            odfPictureFrames.clear();
            for (const BandPicture& p : pictures) WriteODFPictureFrame(p.jpeg, p.left, p.top, p.right, p.bottom, p.z);
            std::string frames = std::move(odfPictureFrames);
            odfPictureFrames = pageFrames;
            // Then the band's text in frames where it stands on the page.
            TextOut boxes;
            WriteBandTextBoxes(band == 1, firstItem, false, boxes);
            frames += boxes.text;
            if (!frames.empty()) part += "<text:p text:style-name=\"Standard\">" + frames + "</text:p>";
        }
        return;
    }
    // The RTF groups; the word-processing and presentation packages have
    // header and footer parts of their own.
    if (wordML || pptOutput) return;
    // Without pictures the zones' shapes still stand in the groups.
    const bool withPictures = !options.TextOnly && !PicturesLeftOut();
    // A band's pictures and shapes: the page's waiting picture or the
    // picture regions of its zone, then its picture items and shapes in
    // drawing order, walking the items: the shapes drawn before each, then
    // its picture. The page's own walk stays where it stands.
    auto bandPictures = [&](int band, int zone) {
        const std::vector<BandPicture> pictures = withPictures ? BandPictures(firstItem, band) : std::vector<BandPicture>();
        TextOut noPart;
        int noRelationships = 0;
        auto writePictures = [&](std::span<const BandPicture> some) {
            WriteBandPictures(some, false, noPart, noPart, noRelationships);
        };
        if (withPictures) writePictures(TakeBandPagePictures(band));
        std::size_t next = 0;
        const bool walkShapes = shapesInFlow && !shapes.IsEnd();
        ShapeIterator walk = shapes;
        TextOut unused;
        // The walk ends once the last picture is placed; pictures whose item was not met among the
        // used items, and the remaining shapes, are written after the loop.
        for (const Token* t = firstItem; t && next < pictures.size(); t = t->next) {
            if (!t->use) continue;
            if (walkShapes) WriteShapes(walk, t->drawOrder, -1, false, unused, false, zone);
            if (pictures[next].item == t) writePictures(std::span(pictures).subspan(next++, 1));
        }
        writePictures(std::span(pictures).subspan(next));
        if (walkShapes) WriteShapes(walk, -1, -1, false, unused, false, zone);
    };
    // The band's text where it stands on the page, as text boxes (into the
    // RTF body: the stream is not used).
    auto bandText = [&](bool header) {
        TextOut unusedStream;
        return WriteBandTextBoxes(header, firstItem, false, unusedStream);
    };
    const bool header = options.WriteHeader && headerSize > 0;
    if (header) {
        // A negative \sl value makes the line spacing exact in RTF, so taller content does not
        // stretch the header's line.
        rtfBody << "\n{\\header\\pard\\sl-" << PointsToTwips(options.HeaderLineSpacing);
        bandPictures(1, 1);
    }
    bandText(true);
    if (header) rtfBody << "\\par}";
    if (options.WriteFooter) {
        rtfBody << "\n{\\footer ";
        // Shapes that start in the header's zone were the header's.
        bandPictures(2, header ? 3 : 2);
        // bandText writes its boxes into the body while this operand is evaluated, so they land
        // before the closing brace. Both endings close the group; \par is added only when the band
        // had text.
        rtfBody << (bandText(false) ? "\\par}\n" : " }");
    }
}

}  // namespace Corvane::Morx
