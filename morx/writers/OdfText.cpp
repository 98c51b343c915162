// The ODF text package: paragraph and text styles, paragraphs and their
// characters while the pages are written, and the package's parts at the
// end. Everything from the document goes through XMLCharacters and
// EscapeXML.

#include <cmath>
#include <set>

#include "morx/Errors.h"
#include "morx/layout/TextUtil.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/writers/DocumentConversion.h"

namespace Corvane::Morx {

namespace {

// The closings below tell the methods what state the written styles are in: a method compares the
// end of the text with one, steps back over it and writes it again after the addition. They must
// therefore match the written markup byte for byte, spaces and newlines included. This one begins
// with the ">" of the opening tag, so new attributes can go in front of it.
constexpr std::string_view kPropertiesClosing = ">\n  </style:paragraph-properties>\n </style:style>\n";
// The closings above and below both end in this text, so a match here does not tell a style with
// tab stops from one without. The longer tab closing has to be tested first.
constexpr std::string_view kPlainClosing = "  </style:paragraph-properties>\n </style:style>\n";
constexpr std::string_view kTabsClosing = "   </style:tab-stops>\n  </style:paragraph-properties>\n </style:style>\n";
constexpr std::string_view kParagraphEnd = "</text:p>\n";
// This end and the two below all finish with kParagraphEnd. A paragraph ending in a span thus also
// passes a test for kParagraphEnd, and text added that way lands behind the span, not inside it.
constexpr std::string_view kSpanEnd = "</text:span></text:p>\n";
constexpr std::string_view kLinkEnd = "</text:a></text:p>\n";
constexpr std::string_view kLinkSpanEnd = "</text:span></text:a></text:p>\n";

// The graphic style of the pictures: placed from the page's top left
// corner, behind the text.
constexpr std::string_view kPictureStyle =
    " <style:style style:name=\"gr1\" style:family=\"graphic\" style:parent-style-name=\"standard\">\n"
    "  <style:graphic-properties style:run-through=\"background\" style:wrap=\"run-through\"\n"
    "   style:number-wrapped-paragraphs=\"no-limit\" style:vertical-pos=\"from-top\"\n"
    "   style:vertical-rel=\"page\" style:horizontal-pos=\"from-left\" style:horizontal-rel=\"page\"\n"
    "   fo:background-color=\"transparent\" style:background-transparency=\"100%\"\n"
    "   draw:color-mode=\"standard\" draw:luminance=\"0%\" draw:contrast=\"0%\" draw:gamma=\"100%\"\n"
    "   draw:red=\"0%\" draw:green=\"0%\" draw:blue=\"0%\" fo:clip=\"rect(0pt, 0pt, 0pt, 0pt)\"\n"
    "   draw:image-opacity=\"100%\" draw:color-inversion=\"false\" style:mirror=\"none\">\n"
    "   <style:background-image />\n  </style:graphic-properties>\n </style:style>";

// Prefix and name of the namespaces both parts declare, written in this order. NamespaceLines also
// looks for the row "number" by its prefix, so renaming or dropping that row would take the
// presentation namespace out of the styles part.
const char* const kOdfNamespaces[][2] = {
    {"office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
    {"style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
    {"text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
    {"table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"},
    {"draw", "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"},
    {"fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
    {"xlink", "http://www.w3.org/1999/xlink"},
    {"dc", "http://purl.org/dc/elements/1.1/"},
    {"meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
    {"number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"},
    {"svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"},
    {"chart", "urn:oasis:names:tc:opendocument:xmlns:chart:1.0"},
    {"dr3d", "urn:oasis:names:tc:opendocument:xmlns:dr3d:1.0"},
    {"math", "http://www.w3.org/1998/Math/MathML"},
    {"form", "urn:oasis:names:tc:opendocument:xmlns:form:1.0"},
    {"script", "urn:oasis:names:tc:opendocument:xmlns:script:1.0"},
    {"ooo", "http://openoffice.org/2004/office"},
    {"ooow", "http://openoffice.org/2004/writer"},
    {"oooc", "http://openoffice.org/2004/calc"},
    {"dom", "http://www.w3.org/2001/xml-events"},
};

// Returns the rest of the root element's start tag. The caller has written the element name
// without ">", and the text returned here ends the tag, so child elements can follow directly.
std::string NamespaceLines(bool content)
{
    std::string out;
    bool firstLine = true;
    for (const auto& ns : kOdfNamespaces) {
        // The first declaration needs the space, since it follows the element name directly.
        out += firstLine ? " " : "\n";
        out += "xmlns:" + std::string(ns[0]) + "=\"" + ns[1] + "\"";
        firstLine = false;
        // The styles part declares the presentation namespace right after
        // the data styles.
        if (!content && std::string_view(ns[0]) == "number")
            out += "\nxmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\"";
    }
    if (content) {
        out += "\nxmlns:xforms=\"http://www.w3.org/2002/xforms\"";
        out += "\nxmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"";
        out += "\nxmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
    } else {
        out += "\nxmlns:smil=\"urn:oasis:names:tc:opendocument:xmlns:smil-compatible:1.0\"";
        out += "\nxmlns:anim=\"urn:oasis:names:tc:opendocument:xmlns:animation:1.0\"";
    }
    return out + "\noffice:version=\"1.1\"> \n";
}

// Gives the lowest byte as two lower-case digits. Higher bits are masked off, so a shifted colour
// can be passed as it is: Hex2(0x1A2B) gives "2b".
std::string Hex2(unsigned v)
{
    static const char digits[] = "0123456789abcdef";
    return {digits[(v >> 4) & 15], digits[v & 15]};
}

// The face name a text style and its declaration use.
std::string FaceNameOf(const std::wstring& name, const char* styles)
{
    return GetFontNameWithoutStyles(XMLCharacters(name), styles);
}

}  // namespace

// Appends an automatic paragraph style named after the page and a running number, such as P3_1. It
// leaves the text ending in kPropertiesClosing, which the two insert methods below rely on to
// extend this last style.
void PDF2Document::WriteODFParagraphStyle(const std::string& attributes)
{
    std::string styleAttributes = "style:parent-style-name=\"Standard\"";
    // While the count is 0 the style also names the page's master page. In ODF a paragraph with
    // such a style starts a new page with that master, which is how page 3 gets the layout, header
    // and footer of master3. The names must agree with those in WriteODFStylesXML.
    if (odfParaStyleCount == 0) styleAttributes += " style:master-page-name=\"master" + std::to_string(pageNumber) + "\"";
    // Counted before the name is written, so numbers start at 1 and the count is the number of the
    // latest style, which WriteODFParagraph uses.
    ++odfParaStyleCount;
    odfAutomaticStyles << " <style:style style:name=\"P" << pageNumber << "_" << odfParaStyleCount
                       << "\" style:family=\"paragraph\" " << styleAttributes << ">\n"
                       << "  <style:paragraph-properties " << attributes << " " << kPropertiesClosing;
}

// Adds attributes to the opening tag of the last paragraph style. This has to happen before its
// first tab stop is added; afterwards the call throws wrongFormat.
void PDF2Document::InsertOOStyleProperties(const std::string& attributes, bool mark)
{
    // After a tab stop the style ends with the tab list, whose last tag also
    // ends in ">": attributes there would land inside the list.
    if (!odfAutomaticStyles.EndsWith(kPropertiesClosing) || odfAutomaticStyles.EndsWith(kTabsClosing))
        CORVANE_THROW(wrongFormat, "Corvane::Morx::PDF2Document::InsertOOStyleProperties");
    odfAutomaticStyles.SeekBack(kPropertiesClosing.size());
    // The position is taken after stepping back and before writing, so it is where these
    // attributes begin.
    if (mark) odfMarginPatchPos = odfAutomaticStyles.Position();
    odfAutomaticStyles << attributes << " " << kPropertiesClosing;
}

// Adds a tab stop to the last paragraph style, after those it already has; stops are not sorted
// here. A position of 72 is written as "72.00pt", given two decimals from Fixed.
void PDF2Document::InsertOOStyleProperties_Tab(double position, bool dotted)
{
    if (odfAutomaticStyles.text.size() < kTabsClosing.size())
        CORVANE_THROW(wrongFormat, "Corvane::Morx::PDF2Document::InsertOOStyleProperties_Tab");
    const std::string stop = "      <style:tab-stop style:position=\"" + Fixed(position, 2) + "pt\"" +
                             (dotted ? " style:leader-style=\"dotted\" style:leader-text=\".\"" : "") + " />\n";
    // The list is already open: the new stop goes in front of the closing tags. This test has to
    // precede the one for kPlainClosing, which would match here too and start a second list.
    if (odfAutomaticStyles.EndsWith(kTabsClosing)) {
        odfAutomaticStyles.SeekBack(kTabsClosing.size());
        odfAutomaticStyles << stop << kTabsClosing;
    } else if (odfAutomaticStyles.EndsWith(kPlainClosing)) {
        odfAutomaticStyles.SeekBack(kPlainClosing.size());
        // The first stop opens the list. Only the end tags were cut off, so the ">" of the opening
        // tag stays in the text, and the result ends in kTabsClosing for the next stop.
        odfAutomaticStyles << "   <style:tab-stops>\n" << stop << kTabsClosing;
    } else {
        CORVANE_THROW(wrongFormat, "Corvane::Morx::PDF2Document::InsertOOStyleProperties_Tab");
    }
}

// Writes the state of defaultFont as the next text style, T<page>_<number>. The spans name the
// style by the same two numbers, so the counter must not move between writing a style and writing
// the span that uses it.
void PDF2Document::WriteODFTextStyle()
{
    ++odfStyleCounter;
    odfStyleBuffer << " <style:style style:name=\"T" << pageNumber << "_" << odfStyleCounter
                   << "\" style:family=\"text\">\n";
    const std::string name = XMLCharacters(defaultFont.name);
    // Slant and weight may come from the font's name, its alternative name or its flags; one of
    // them is enough.
    bool italic = FontNameHasStyles(name, "Italic") || defaultFont.italic;
    bool bold = FontNameHasStyles(name, "Bold") || defaultFont.bold;
    std::string alt = XMLCharacters(defaultFont.altName);
    italic = italic || FontNameHasStyles(alt, "Italic");
    bold = bold || FontNameHasStyles(alt, "Bold");
    // The styles are written as attributes of their own, so their words are taken out of the face
    // name. A plain font keeps its name untouched.
    if (italic || bold) alt = GetFontNameWithoutStyles(alt, "Bold Italic");
    // Remembered unescaped, so that WriteODFContentXML can declare the face. The style refers to a
    // declared face by exactly this name.
    usedFaceNames.insert(alt);
    const std::uint32_t c = defaultFont.colour;
    odfStyleBuffer << "  <style:text-properties style:font-name=\"" << EscapeXML(alt) << "\"";
    if (italic) odfStyleBuffer << " fo:font-style=\"italic\"";
    if (bold) odfStyleBuffer << " fo:font-weight=\"bold\"";
    if (defaultFont.decorations & FontTracker::underline)
        odfStyleBuffer << " style:text-underline-style=\"solid\" style:text-underline-width=\"auto\""
                          " style:text-underline-color=\"font-color\"";
    if (options.WriteStrikeout && (defaultFont.decorations & FontTracker::strikeThrough))
        odfStyleBuffer << " style:text-line-through-style=\"solid\"";
    // Cuts the size to half points, with a little slack for sizes just below a step. 11.96 gives
    // 23.92 + 0.1 = 24.02, cut to 24, so 12.0pt; 11.9 gives 23.9, cut to 23, so 11.5pt.
    const double size = std::trunc(defaultFont.size * 2 + 0.1) / 2;
    // The colour is read as 0xRRGGBB, so 0x1A2B3C becomes #1a2b3c. Letter spacing is counted in
    // twentieths of a point and loses its fraction first: 7.8 becomes 7, written as 0.35pt.
    odfStyleBuffer << " fo:font-size=\"" << Fixed(size, 1) << "pt\" fo:color=\"#" << Hex2(c >> 16) << Hex2(c >> 8)
                   << Hex2(c) << "\" style:text-scale=\"" << defaultFont.charScale << "%\" fo:letter-spacing=\""
                   << Fixed(std::trunc(defaultFont.letterSpacing) * 0.05, 2) << "pt\"";
    // Office applications take the face, size, weight and slant of Chinese,
    // Japanese and Korean text from the Asian attributes, and those of
    // Arabic, Hebrew and Indic text from the complex ones; without them such
    // runs fall back to the application's default face and size.
    odfStyleBuffer << " style:font-name-asian=\"" << EscapeXML(alt) << "\" style:font-name-complex=\"" << EscapeXML(alt)
                   << "\" style:font-size-asian=\"" << Fixed(size, 1) << "pt\" style:font-size-complex=\""
                   << Fixed(size, 1) << "pt\"";
    if (italic) odfStyleBuffer << " style:font-style-asian=\"italic\" style:font-style-complex=\"italic\"";
    if (bold) odfStyleBuffer << " style:font-weight-asian=\"bold\" style:font-weight-complex=\"bold\"";
    odfStyleBuffer << " /> </style:style>\n";
    // The style now matches defaultFont again.
    odfStyleChanged = false;
}

// Starts a paragraph in the latest paragraph style. The text is taken as finished markup and is
// not escaped here, so characters from the document must have been escaped before.
void PDF2Document::WriteODFParagraph(const std::string& text)
{
    odfBody << "  <text:p text:style-name=\"P" << pageNumber << "_" << odfParaStyleCount << "\">" << odfFrame << text
            << kParagraphEnd;
    // The waiting frame markup went in front of the text; clearing it keeps the next paragraph
    // from showing it again.
    odfFrame.clear();
}

// Puts finished markup at the end of the last paragraph, and moves the closing tags behind it.
// With a link open the addition stays inside the link element.
void PDF2Document::AppendToODFParagraph(const std::string& text)
{
    // Inside an open link the text goes into the link.
    const std::string_view end = odfLinkOpen ? kLinkEnd : kParagraphEnd;
    // The body must end in the expected tags, or stepping back would cut into other content.
    if (!odfBody.EndsWith(end)) CORVANE_THROW(wrongFormat, "Corvane::Morx::PDF2Document::AppendToODFParagraph");
    odfBody.SeekBack(end.size());
    odfBody << text << end;
}

// Adds an empty link element to the last paragraph. Until a span is started inside it,
// InsertOOCharTextSpan does not find its closing tags and throws.
void PDF2Document::OpenODFLink(const std::wstring& uri)
{
    // ODF does not allow a link inside a link, so an open one is ended first.
    if (odfLinkOpen) CloseODFLink();
    // (The caller starts the link's first span.)
    AppendToODFParagraph("<text:a xlink:type=\"simple\" xlink:href=\"" + EscapeXML(XMLCharacters(uri)) +
                         "\"></text:a>");
    // Set after the append: with the flag already set, AppendToODFParagraph would look for the end
    // of a link that is not there yet.
    odfLinkOpen = true;
}

void PDF2Document::CloseODFLink()
{
    if (!odfLinkOpen) return;
    // Cleared before the append, so that the new span goes behind "</text:a>" instead of into the
    // link. The paragraph then ends in kSpanEnd, which is what InsertOOCharTextSpan expects
    // outside a link.
    odfLinkOpen = false;
    // The characters after the link go on in a span of the same style.
    AppendToODFParagraph("<text:span text:style-name=\"T" + std::to_string(pageNumber) + "_" +
                         std::to_string(odfStyleCounter) + "\"></text:span>");
}

void PDF2Document::InsertOOCharText(const std::string&)
{
    if (!odfBody.EndsWith(kParagraphEnd)) CORVANE_THROW(wrongFormat, "Corvane::Morx::PDF2Document::InsertOOCharText");
    odfBody.SeekBack(kParagraphEnd.size());
    odfBody << " " << kParagraphEnd;
}

// Adds one character to the span that ends the last paragraph. The character comes unescaped and
// is escaped here.
void PDF2Document::InsertOOCharTextSpan(const std::string& character)
{
    const std::string_view end = odfLinkOpen ? kLinkSpanEnd : kSpanEnd;
    if (!odfBody.EndsWith(end)) CORVANE_THROW(unknown, "Corvane::Morx::PDF2Document::InsertOOCharTextSpan");
    odfBody.SeekBack(end.size());
    // ODF readers fold a run of white space into one space, so each space after the first is
    // written as an element: "a" and three spaces give "a <text:s/><text:s/>". The test follows
    // the step back because before it the body ends in closing tags. A raw tab would be folded in
    // the same way, hence the tab element below.
    if (character == " ")
        odfBody << (odfBody.EndsWith(" ") || odfBody.EndsWith("<text:s/>") ? "<text:s/>" : " ");
    else if (character == "\t")
        odfBody << "<text:tab/>";
    else
        odfBody << EscapeXML(character);
    odfBody << end;
}

void PDF2Document::WriteODFMimetype()
{
    package.OpenFile("mimetype", ArchiveZip::stored);
    package.WriteToFile(std::string("application/vnd.oasis.opendocument.text"));
    package.CloseFile();
}

// Lists the parts named in packageEntries. It has to run after the parts are written, since the
// styles and content writers add their names themselves when they finish.
void PDF2Document::WriteODFManifest()
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">\n"
                      "\t\t<manifest:file-entry manifest:media-type=\"application/vnd.oasis.opendocument.text\" "
                      "manifest:full-path=\"/\"/>\n";
    for (const std::string& name : packageEntries) {
        std::string type = "application/octet-stream";
        // The length is tested first because compare throws for a start past the end, and size() -
        // 4 would wrap for shorter names. The match is case-sensitive: "a.PNG" stays
        // application/octet-stream.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) type = "text/xml";
        else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) type = "image/png";
        else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0) type = "image/jpeg";
        out += "\t\t<manifest:file-entry manifest:media-type=\"" + type + "\" manifest:full-path=\"" +
               EscapeXML(name) + "\"/>\n";
    }
    out += "</manifest:manifest>\n";
    package.OpenFile("META-INF/manifest.xml");
    package.WriteToFile(out);
    package.CloseFile();
}

void PDF2Document::WriteODFGraphicStyle(TextOut& automaticStyles) const { automaticStyles << kPictureStyle; }

// Writes styles.xml: page layouts, the styles used by headers and footers, and one master page for
// each page. The page layouts and bands must be complete by then.
void PDF2Document::WriteODFStylesXML()
{
    TextOut out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?> \n<office:document-styles" << NamespaceLines(false);
    out << "<office:automatic-styles> \n" << odfPageLayouts.text;
    // Automatic styles are local to their part in ODF, so headers and footers cannot use the
    // picture style in content.xml. Both parts get their own copy when there are pictures.
    if (odfPictureCount > 0) {
        WriteODFGraphicStyle(out);
        out << "\n";
    }
    out << odfBandStyles << "</office:automatic-styles>";
    out << "<office:master-styles> \n";
    // Page numbers count from 1, while the header and footer lists count from 0.
    for (std::size_t i = 1; i <= pageCount; ++i) {
        out << "<style:master-page style:name=\"master" << unsigned(i) << "\"\nstyle:page-layout-name=\"pm"
            << unsigned(i) << "\"";
        // The lists may be shorter than the page count; a page past their end has no header or
        // footer.
        const std::string header = i <= odfHeaders.size() ? odfHeaders[i - 1] : std::string();
        const std::string footer = i <= odfFooters.size() ? odfFooters[i - 1] : std::string();
        // With neither band the element is closed at once and has no content.
        if (header.empty() && footer.empty()) {
            out << " /> \n";
            continue;
        }
        out << ">\n";
        if (!header.empty()) out << "<style:header>" << header << "</style:header>\n";
        if (!footer.empty()) out << "<style:footer>" << footer << "</style:footer>\n";
        out << "</style:master-page>\n";
    }
    out << "</office:master-styles> \n</office:document-styles>";
    package.OpenFile("styles.xml");
    package.WriteToFile(out.text);
    package.CloseFile();
    // Added once the part is closed, so a part that failed to be written is not listed in the
    // manifest.
    packageEntries.push_back("styles.xml");
}

// Writes content.xml from the text gathered while the pages were written: font faces first, then
// the automatic styles, then the body. It belongs after the last page, as later additions to those
// buffers would not reach the package.
void PDF2Document::WriteODFContentXML()
{
    TextOut out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?> \n<office:document-content" << NamespaceLines(true);
    out << "<office:scripts /> \n<office:font-face-decls> \n";
    std::set<std::string> declared;
    const char* const fixedFaces[][2] = {{"Times New Roman", "roman"}, {"Arial", "swiss"}, {"Tahoma", "system"}};
    for (const auto& face : fixedFaces) {
        out << " <style:font-face style:name=\"" << face[0] << "\" svg:font-family=\"&apos;" << face[0]
            << "&apos;\" style:font-family-generic=\"" << face[1] << "\" style:font-pitch=\"variable\" /> \n";
        declared.insert(face[0]);
    }
    // Declares a face once: empty names and names already in the set are passed over. The set
    // holds unescaped names, so equal names are recognised before escaping.
    auto declare = [&](const std::string& name) {
        if (name.empty() || !declared.insert(name).second) return;
        const std::string escaped = EscapeXML(name);
        out << " <style:font-face style:name=\"" << escaped << "\" svg:font-family=\"&apos;" << escaped
            << "&apos;\" /> \n";
    };
    // Stops at the first number without a font; without trackers the loop does not run at all.
    for (int k = 2; fontTrackers; ++k) {
        const auto font = fontTrackers->Get(k);
        if (!font) break;
        // The family name is preferred and the font's own name is used when there is none.
        declare(FaceNameOf(font->GetFamilyName().empty() ? font->GetName() : font->GetFamilyName(), "Bold"));
    }
    // The faces named by the text styles come last, and the set drops those declared above. This
    // keeps a style from naming an undeclared face when its name differs from the tracker's.
    for (const std::string& name : usedFaceNames) declare(name);
    out << "</office:font-face-decls> \n<office:automatic-styles>\n"
        << " <style:style style:name=\"fr1\" style:family=\"graphic\" style:parent-style-name=\"Frame\">\n"
        << "  <style:graphic-properties style:wrap=\"run-through\" style:number-wrapped-paragraphs=\"no-limit\" "
           "style:vertical-pos=\"from-top\" style:vertical-rel=\"page\" style:horizontal-pos=\"from-left\" "
           "style:horizontal-rel=\"page\" fo:background-color=\"#ffffff\" style:background-transparency=\"100%\" "
           "fo:border=\"none\" style:writing-mode=\"lr-tb\" draw:wrap-influence-on-position=\"once-successive\">\n"
        << "   <style:background-image />\n  </style:graphic-properties>\n </style:style>";
    if (odfPictureCount > 0) {
        out << "\n";
        WriteODFGraphicStyle(out);
    }
    // The P styles are in odfAutomaticStyles and the T styles in odfStyleBuffer; both must stand
    // inside this element for the body to refer to them.
    out << odfAutomaticStyles.text << odfStyleBuffer.text << odfStyles.text << "</office:automatic-styles>\n";
    package.OpenFile("content.xml");
    package.WriteToFile(out.text);
    // This much is already in the package. The body is passed on from its own buffer below instead
    // of being copied into out as well.
    out.text.clear();
    package.WriteToFile(std::string("<office:body>\n<office:text>\n"));
    package.WriteToFile(odfBody.text);
    package.WriteToFile(std::string("</office:text>\n</office:body>\n</office:document-content>\n"));
    package.CloseFile();
    packageEntries.push_back("content.xml");
}

}  // namespace Corvane::Morx
