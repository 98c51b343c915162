// Page pictures: the statistics the drawing keeps of a page's graphics, the
// choice between vector shapes and a picture of the page, the picture cut
// to the drawn content or into regions, the regions between the paragraphs
// and the order of the chain's leading object items.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../pdf/MorxStarted.h"
#include "TestUtil.h"
#include "ZipEntries.h"
#include "morx/Draw.h"
#include "morx/Options.h"
#include "morx/PageStatistics.h"
#include "morx/layout/Tokenizer.h"
#include "morx/layout/Tokens.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/pdf/Page.h"
#include "morx/writers/DocumentConversion.h"
#include "varn/cos/DocumentTestUtil.h"
#include "varn/dal/Document.h"
#include "varn/io/Buffers.h"

namespace PagePictureTests {

using namespace Corvane;

TEST(MorxPageStatistics, AutomaticChoiceOfShapesOrPicture)
{
    struct Case {
        int images;
        bool skewed;
        std::int64_t pathElements;
        int rotatedRuns;
        bool rotatedAsPicture;
        bool inexpressible;
        bool keepsShapes;
    };
    const Case cases[] = {
        {50, false, 0, 0, false, false, true},    {51, false, 0, 0, false, false, false},
        {0, false, 9999, 0, false, false, true},  {0, false, 10000, 0, false, false, false},
        {1, true, 0, 0, false, false, false},     {0, false, 0, 3, false, false, true},
        {0, false, 0, 3, true, false, false},     {0, false, 0, 0, true, false, true},
        {0, false, 4, 0, false, true, false},
    };
    for (const Case& c : cases) {
        Morx::PageStatistics s;
        s.imagesDrawn = c.images;
        s.skewedImage = c.skewed;
        s.pathElements = c.pathElements;
        s.rotatedTextRuns = c.rotatedRuns;
        s.inexpressibleGraphics = c.inexpressible;
        EXPECT_EQ(Morx::PageKeepsVectorShapes(s, c.rotatedAsPicture), c.keepsShapes)
            << c.images << " images, " << c.pathElements << " path elements, " << c.rotatedRuns << " turned runs";
    }
}

TEST(MorxPageStatistics, DrawnBoxesJoinTheRegionsTheyMeet)
{
    Morx::PageStatistics s;
    s.AddDrawnBox(10, 10, 50, 50, 4, true);
    s.AddDrawnBox(300, 300, 320, 330, 2, false);
    // Within the join gap of the first, and a bridge between two regions.
    s.AddDrawnBox(51, 20, 90, 40, 7, true);
    s.AddDrawnBox(100, 100, 110, 110, 9, true);
    ASSERT_EQ(s.pictureRegions.size(), 3u);
    s.AddDrawnBox(85, 35, 105, 105, 1, false);
    // Boxes that show nothing are left out.
    s.AddDrawnBox(5, 5, 5, 60, 0, false);
    s.AddDrawnBox(0, 0, std::nan(""), 1, 0, false);
    ASSERT_EQ(s.pictureRegions.size(), 2u);
    const Morx::PictureRegion* joined = nullptr;
    for (const Morx::PictureRegion& r : s.pictureRegions)
        if (r.left == 10) joined = &r;
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->right, 110);
    EXPECT_EQ(joined->bottom, 110);
    // A path joined the images: the region is cut from the page's picture.
    EXPECT_EQ(joined->source, 0);
    EXPECT_EQ(joined->zOrder, 1);
    EXPECT_EQ(s.contentLeft, 10);
    EXPECT_EQ(s.contentTop, 10);
    EXPECT_EQ(s.contentRight, 320);
    EXPECT_EQ(s.contentBottom, 330);

    // Images alone; past the cap the regions become one over the content.
    Morx::PageStatistics many;
    for (int k = 0; k < 300; ++k) many.AddDrawnBox(10.0 * k, 0, 10.0 * k + 5, 5, 300 - k, true);
    ASSERT_EQ(many.pictureRegions.size(), 1u);
    EXPECT_EQ(many.pictureRegions[0].source, 1);
    EXPECT_EQ(many.pictureRegions[0].left, 0);
    EXPECT_EQ(many.pictureRegions[0].right, 2995);
    EXPECT_EQ(many.pictureRegions[0].zOrder, 1);
}

// --- pages drawn

// A one-page PDF with image Im1 (20 x 16 grey samples) and font F1.
std::string PdfPage(const std::string& content)
{
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << "
               "/Im1 5 0 R >> /Font << /F1 6 0 R >> >> >>");
    pdf.Add(4, Tavro::Test::StreamObject("", content));
    pdf.Add(5, Tavro::Test::StreamObject("/Type /XObject /Subtype /Image /Width 20 /Height 16 /ColorSpace /DeviceGray "
                                         "/BitsPerComponent 8",
                                         std::string(320, '\x40')));
    pdf.Add(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    return pdf.Build();
}

// Images in a row, each 12 points wide and touching the next.
std::string ImageRow(int count)
{
    std::string s;
    for (int k = 0; k < count; ++k)
        s += "q 12 0 0 12 " + std::to_string(20 + (k % 40) * 12) + " " + std::to_string(600 - (k / 40) * 12) +
             " cm /Im1 Do Q\n";
    return s;
}

// One stroked path of the given number of vertices.
std::string Polyline(int vertices)
{
    std::string s = "100 100 m\n";
    for (int k = 1; k < vertices; ++k) s += std::to_string(100 + (k % 200)) + " " + std::to_string(100 + k / 200) + " l\n";
    return s + "S\n";
}

const std::string kText = "BT /F1 12 Tf 72 700 Td (Words on the page.) Tj ET\n";

struct OpenPdf {
    explicit OpenPdf(const std::string& bytes, const Morx::Options& options = Morx::Options()) : data(bytes)
    {
        pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(data), nullptr, nullptr,
                                                    nullptr);
        Morx::Options o = options;
        o.AutoRotationPercent = 0;
        doc = std::make_unique<Morx::PDF::Document>(o, pdf, nullptr);
    }
    Morx::PageStatistics Statistics()
    {
        auto lock = pdf->Lock();
        Morx::DrawSettings settings(doc->GetOptions());
        const auto drawer = doc->GetPDFPage(1)->CreateDrawer();
        const auto tokenizer = drawer->DrawPage(doc->GetOptions(), std::make_shared<Morx::FontTrackers>(), settings,
                                                nullptr);
        tokenizer->ReleaseTokens();
        return drawer->Statistics();
    }
    std::string Rtf(std::vector<Morx::ConversionWarning>* warnings = nullptr)
    {
        std::string out;
        std::vector<std::wstring> temp;
        const auto page = doc->GetPage(1);
        Morx::PDF2Document(Morx::DocumentInformation(), {{page, {page->GetUnrotatedPageRect()}}}, doc->GetOptions(),
                           std::wstring(), out, temp, nullptr, Morx::DocumentOutputKind::exactRtf, false, warnings);
        return out;
    }
    // The package's main document part.
    std::string DocxBody(const std::filesystem::path& path)
    {
        std::string out;
        std::vector<std::wstring> temp;
        const auto page = doc->GetPage(1);
        Morx::PDF2Document(Morx::DocumentInformation(), {{page, {page->GetUnrotatedPageRect()}}}, doc->GetOptions(),
                           path.wstring(), out, temp, nullptr, Morx::DocumentOutputKind::wordprocessingML);
        for (const auto& e : Tavro::Test::ReadZipEntries(path))
            if (e.name == "word/document.xml") return e.data;
        return {};
    }
    std::string data;
    std::shared_ptr<Varn::DAL::Document> pdf;
    std::unique_ptr<Morx::PDF::Document> doc;
};

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The sides of the RTF's JPEG pictures (from their frame headers).
std::vector<std::pair<int, int>> PictureSizes(const std::string& rtf)
{
    std::vector<std::pair<int, int>> sizes;
    const std::string mark = "\\jpegblip\n";
    for (std::size_t at = rtf.find(mark); at != std::string::npos; at = rtf.find(mark, at + 1)) {
        const std::size_t from = at + mark.size();
        std::string bytes;
        for (std::size_t i = from; i + 1 < rtf.size() && std::isxdigit(static_cast<unsigned char>(rtf[i])); i += 2)
            bytes.push_back(char(std::stoi(rtf.substr(i, 2), nullptr, 16)));
        for (std::size_t i = 2; i + 8 < bytes.size(); ++i)
            if (std::uint8_t(bytes[i]) == 0xFF && std::uint8_t(bytes[i + 1]) == 0xC0) {
                auto u16 = [&](std::size_t k) { return std::uint8_t(bytes[k]) * 256 + std::uint8_t(bytes[k + 1]); };
                sizes.emplace_back(u16(i + 7), u16(i + 5));
                break;
            }
    }
    return sizes;
}

class MorxPagePictures : public Tavro::Test::MorxStarted {};

TEST_F(MorxPagePictures, TheDrawingCountsWhatItDraws)
{
    struct Case {
        const char* name;
        std::string content;
        int images;
        bool skewed;
        std::int64_t pathElements;
        int rotatedRuns;
        bool inexpressible;
    };
    const Case cases[] = {
        {"text", kText, 0, false, 0, 0, false},
        {"51 images", kText + ImageRow(51), 51, false, 0, 0, false},
        {"skewed image", "q 20 10 -5 20 100 100 cm /Im1 Do Q", 1, true, 0, 0, false},
        {"turned image", "q 0 20 -20 0 100 100 cm /Im1 Do Q", 1, false, 0, 0, false},
        {"10000 path elements", Polyline(10000), 0, false, 10000, 0, false},
        {"clip only", "10 10 100 100 re W n", 0, false, 0, 0, false},
        {"turned text", "BT /F1 12 Tf 0 1 -1 0 300 300 Tm (Up) Tj ET\n" + kText, 0, false, 0, 1, false},
        {"shading", "/Sh1 sh", 0, false, 0, 0, true},
    };
    for (const Case& c : cases) {
        OpenPdf pdf(PdfPage(c.content));
        const Morx::PageStatistics s = pdf.Statistics();
        EXPECT_EQ(s.imagesDrawn, c.images) << c.name;
        EXPECT_EQ(s.skewedImage, c.skewed) << c.name;
        EXPECT_EQ(s.pathElements, c.pathElements) << c.name;
        EXPECT_EQ(s.rotatedTextRuns, c.rotatedRuns) << c.name;
        EXPECT_EQ(s.inexpressibleGraphics, c.inexpressible) << c.name;
    }
    // The drawn-content box: the image row's extent in page points.
    OpenPdf row(PdfPage(ImageRow(3)));
    const Morx::PageStatistics s = row.Statistics();
    EXPECT_NEAR(s.contentLeft, 20, 0.01);
    EXPECT_NEAR(s.contentRight, 56, 0.01);
    EXPECT_NEAR(s.contentTop, 792 - 612, 0.01);
    EXPECT_NEAR(s.contentBottom, 792 - 600, 0.01);
    ASSERT_EQ(s.pictureRegions.size(), 1u);
    EXPECT_EQ(s.pictureRegions[0].source, 1);
    EXPECT_FALSE(s.wholePagePicture);
    OpenPdf scan(PdfPage("q 612 0 0 792 0 0 cm /Im1 Do Q"));
    EXPECT_TRUE(scan.Statistics().wholePagePicture);
}

// With the automatic choice, 51 images make the page one picture of its
// graphics in place of the picture items, 50 keep the items; 10000 path
// elements make the picture, fewer give shapes. A page of text alone is
// written as it was.
TEST_F(MorxPagePictures, TheAutomaticChoiceAtItsEdges)
{
    struct Case {
        const char* name;
        std::string content;
        std::size_t pictures;
        bool shapes;
    };
    const Case cases[] = {
        {"50 images", kText + ImageRow(50), 50, false},
        {"51 images", kText + ImageRow(51), 1, false},
        {"9999 path elements", kText + Polyline(9999), 0, true},
        {"10000 path elements", kText + Polyline(10000), 1, false},
        {"text alone", kText, 0, false},
    };
    for (const Case& c : cases) {
        OpenPdf pdf(PdfPage(c.content));
        const std::string rtf = pdf.Rtf();
        EXPECT_EQ(Count(rtf, "\\jpegblip"), c.pictures) << c.name;
        EXPECT_EQ(Count(rtf, "{\\sp{\\sn shapeType}{\\sv 75}}"), c.pictures) << c.name;
        EXPECT_EQ(rtf.find("{\\sp{\\sn shapeType}{\\sv 75}}") == std::string::npos &&
                      rtf.find("\\shp") != std::string::npos,
                  c.shapes)
            << c.name;
        EXPECT_NE(rtf.find("Words on the page."), std::string::npos) << c.name;
    }
    // The page of text alone is what the conversion wrote before there were
    // page pictures.
    Morx::Options off;
    off.AutoPagePicture = false;
    off.PagePictureDefault = false;
    EXPECT_EQ(OpenPdf(PdfPage(kText)).Rtf(), OpenPdf(PdfPage(kText), off).Rtf());
}

// With running headers and footers written and their zones assumed, the
// page's one picture (no separate regions) waits for the header group and
// stands inside it, not on the page; without HeaderFooterPictures it stands
// on the page.
TEST_F(MorxPagePictures, PagePictureWaitsForTheHeader)
{
    for (const bool inHeader : {true, false}) {
        Morx::Options options;
        options.WriteHeader = true;
        options.AlwaysUseHeaderFooterBands = true;
        options.HeaderFooterOnSinglePage = true;
        options.SeparatePictures = false;
        options.HeaderFooterPictures = inHeader;
        const std::string rtf = OpenPdf(PdfPage(kText + ImageRow(51)), options).Rtf();
        // The footer is not detected: no footer group.
        const std::size_t header = rtf.find("\n{\\header\\pard\\sl-240");
        const std::size_t picture = rtf.find("\\jpegblip");
        ASSERT_NE(header, std::string::npos) << inHeader;
        EXPECT_EQ(rtf.find("{\\footer"), std::string::npos) << inHeader;
        ASSERT_NE(picture, std::string::npos) << inHeader;
        const std::size_t end = rtf.find("\\par}", header);
        EXPECT_EQ(Count(rtf, "\\jpegblip"), 1u) << inHeader;
        EXPECT_EQ(header < picture && picture < end, inHeader) << rtf.substr(0, 600);
    }
}

// The waiting page picture goes into the group that is written: the header
// when its band has a height, else the footer; with neither band it stands
// on the page.
TEST_F(MorxPagePictures, PagePictureGoesIntoTheWrittenGroup)
{
    enum Place { header, footer, page };
    struct Case {
        const char* name;
        bool writeHeader, writeFooter;
        double headerSize;
        Place place;
    };
    const Case cases[] = {
        {"header and footer", true, true, 36, header},
        {"footer alone", false, true, 36, footer},
        {"header of no height and footer", true, true, 0, footer},
        {"header of no height alone", true, false, 0, page},
        {"neither", false, false, 36, page},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Morx::Options options;
        options.WriteHeader = c.writeHeader;
        options.WriteFooter = c.writeFooter;
        options.HeaderSize = c.headerSize;
        options.AlwaysUseHeaderFooterBands = true;
        options.HeaderFooterOnSinglePage = true;
        options.SeparatePictures = false;
        const std::string rtf = OpenPdf(PdfPage(kText + ImageRow(51)), options).Rtf();
        ASSERT_EQ(Count(rtf, "\\jpegblip"), 1u);
        const std::size_t picture = rtf.find("\\jpegblip");
        const std::size_t h = rtf.find("\n{\\header\\pard\\sl-240"), f = rtf.find("\n{\\footer ");
        EXPECT_EQ(h != std::string::npos, c.writeHeader && c.headerSize > 0);
        EXPECT_EQ(f != std::string::npos, c.writeFooter);
        // The end of the group that opens at open, by its braces.
        auto groupEnd = [&](std::size_t open) {
            int depth = 0;
            for (std::size_t i = open; i < rtf.size(); ++i) {
                if (rtf[i] == '\\') ++i;
                else if (rtf[i] == '{') ++depth;
                else if (rtf[i] == '}' && --depth == 0) return i;
            }
            return std::string::npos;
        };
        auto inGroup = [&](std::size_t at) { return at != std::string::npos && at < picture && picture < groupEnd(at + 1); };
        const bool inHeader = inGroup(h), inFooter = inGroup(f);
        EXPECT_EQ(inHeader, c.place == header);
        EXPECT_EQ(inFooter, c.place == footer);
    }
}

// Without the automatic choice and the shapes, a page's paths become a
// picture: one of the drawn content without separate pictures, else one
// per region, on the page or, with InlinePictures, by the paragraph.
TEST_F(MorxPagePictures, ContentBoxRegionsAndInlinePictures)
{
    const std::string content = kText +
                                "0 0 1 rg 100 400 100 50 re f\n"
                                "0 1 0 rg 400 200 50 100 re f\n"
                                "BT /F1 12 Tf 72 100 Td (Last words.) Tj ET\n";
    struct Case {
        bool separate;
        bool inlinePictures;
        std::vector<std::pair<int, int>> sizes;
        const char* anchor;
    };
    // 150 pixels per inch (within a pixel of rounding): the box of both
    // fills (350 x 250 points), or each fill's own, top to bottom.
    const Case cases[] = {
        {false, false, {{729, 521}}, "\\shpbypage"},
        {true, false, {{208, 104}, {104, 208}}, "\\shpbypage"},
        {true, true, {{208, 104}, {104, 208}}, "\\shpbypara"},
    };
    for (const Case& c : cases) {
        Morx::Options options;
        options.AutoPagePicture = false;
        options.PagePictureDefault = false;
        options.WriteVectorGraphics = false;
        options.SeparatePictures = c.separate;
        options.InlinePictures = c.inlinePictures;
        OpenPdf pdf(PdfPage(content), options);
        const std::string rtf = pdf.Rtf();
        const std::vector<std::pair<int, int>> sizes = PictureSizes(rtf);
        ASSERT_EQ(sizes.size(), c.sizes.size()) << c.separate << c.inlinePictures;
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            EXPECT_NEAR(sizes[k].first, c.sizes[k].first, 1) << k;
            EXPECT_NEAR(sizes[k].second, c.sizes[k].second, 1) << k;
        }
        EXPECT_EQ(Count(rtf, c.anchor), c.sizes.size()) << rtf.substr(0, 2000);
        if (c.inlinePictures) {
            // Each region before the first paragraph below it.
            const std::size_t first = rtf.find("\\shpbypara"), second = rtf.find("\\shpbypara", first + 1);
            const std::size_t words = rtf.find("Words on the page."), last = rtf.find("Last words.");
            EXPECT_LT(words, first);
            EXPECT_LT(second, last);
        }
    }
    // In the word-processing package the regions by the paragraph are runs
    // of the paragraph written before them.
    Tavro::Test::TempDir dir("morx-page-pictures");
    Morx::Options options;
    options.AutoPagePicture = false;
    options.PagePictureDefault = false;
    options.InlinePictures = true;
    OpenPdf pdf(PdfPage(content), options);
    const std::string body = pdf.DocxBody(dir / "inline.docx");
    const std::string byParagraph = "mso-position-horizontal-relative:page\" o:allowincell";
    EXPECT_EQ(Count(body, "<v:imagedata "), 2u) << body;
    EXPECT_EQ(Count(body, byParagraph), 2u) << body;
    const std::size_t last = body.find(">Last words.<");
    const std::size_t paragraph = body.rfind("<w:p>", last);
    EXPECT_LT(body.find("Words on the page."), body.find(byParagraph));
    EXPECT_LT(body.rfind(byParagraph), paragraph);
}

// A picture item of the page (its image drawn, not a page picture): on
// the page, or with InlinePictures by the paragraph written before it, its
// top counted from that paragraph.
TEST_F(MorxPagePictures, PictureItemsStandByTheParagraphWithInlinePictures)
{
    const std::string content = kText + "q 100 0 0 80 100 450 cm /Im1 Do Q\n"
                                        "BT /F1 12 Tf 72 300 Td (Last words.) Tj ET\n";
    const auto top = [](const std::string& rtf) {
        const std::size_t at = rtf.find("\\shptop");
        return at == std::string::npos ? -1 : std::stoi(rtf.substr(at + 7));
    };
    Morx::Options options;
    const std::string onPage = OpenPdf(PdfPage(content), options).Rtf();
    EXPECT_EQ(Count(onPage, "\\shpbypage"), 1u) << onPage;
    EXPECT_EQ(Count(onPage, "\\shpbypara"), 0u);
    EXPECT_EQ(top(onPage), (792 - 530) * 20);
    options.InlinePictures = true;
    const std::string byParagraph = OpenPdf(PdfPage(content), options).Rtf();
    EXPECT_EQ(Count(byParagraph, "\\shpbypara"), 1u) << byParagraph;
    EXPECT_EQ(Count(byParagraph, "\\shpbypage"), 0u);
    EXPECT_LT(top(byParagraph), (792 - 530) * 20);
    EXPECT_GT(top(byParagraph), 0);
    EXPECT_LT(byParagraph.find("Words on the page."), byParagraph.find("\\shpbypara"));
    EXPECT_LT(byParagraph.find("\\shpbypara"), byParagraph.find("Last words."));

    // A picture under a clip that is not a rectangle: its freeform shape
    // too.
    const std::string clipped = kText + "q 100 450 m 200 450 l 150 530 l h W n 100 0 0 80 100 450 cm /Im1 Do Q\n"
                                        "BT /F1 12 Tf 72 300 Td (Last words.) Tj ET\n";
    const std::string freeform = OpenPdf(PdfPage(clipped), options).Rtf();
    EXPECT_EQ(Count(freeform, "fillBlip"), 1u) << freeform.substr(0, 3000);
    EXPECT_EQ(Count(freeform, "\\shpbypara"), 1u);
    EXPECT_LT(top(freeform), (792 - 530) * 20);

    // In the word-processing package: a run of the paragraph before it.
    Tavro::Test::TempDir dir("morx-picture-items");
    OpenPdf pdf(PdfPage(content), options);
    const std::string body = pdf.DocxBody(dir / "items.docx");
    const std::string inFlow = "mso-position-horizontal-relative:page\" o:allowincell";
    EXPECT_EQ(Count(body, "<v:imagedata "), 1u) << body;
    EXPECT_EQ(Count(body, inFlow), 1u) << body;
    const std::size_t words = body.find("Words on the page."), run = body.find(inFlow);
    EXPECT_LT(words, run);
    EXPECT_LT(run, body.rfind("<w:p>", body.find(">Last words.<")));
    EXPECT_LT(body.rfind("<w:p>", run), words) << "the run stands in the paragraph of the words before it";
}

// NoPictures (and PlainLayout, which sets it): the page's placed image and
// its page picture are left out and the picture stage does not choose for
// the page; its text stays, and its shapes when VectorShapes asks for them.
TEST_F(MorxPagePictures, NoPicturesKeepsTheTextAndTheShapes)
{
    const std::string content = kText + "q 100 0 0 80 100 450 cm /Im1 Do Q\n"
                                        "0 0 1 rg 100 400 100 50 re f\n"
                                        "BT /F1 12 Tf 72 300 Td (Last words.) Tj ET\n";
    struct Case {
        const char* name;
        bool noPictures, plainLayout, autoPicture, pagePicture, vectorShapes;
        bool pictures;      // JPEG pictures in the RTF
        bool shapeWritten;  // the blue fill as a shape
    };
    const Case cases[] = {
        {"few graphics: the image item and the fill's shape", false, false, true, true, false, true, true},
        {"a page picture", false, false, false, true, false, true, false},
        {"no pictures", true, false, true, true, false, false, false},
        {"no pictures, shapes asked for", true, false, true, true, true, false, true},
        {"plain layout", false, true, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Morx::Options options;
        options.NoPictures = c.noPictures;
        options.WriterFlagB = c.plainLayout;
        options.AutoPagePicture = c.autoPicture;
        options.PagePictureDefault = c.pagePicture;
        options.WriteVectorGraphics = c.vectorShapes;
        const std::string rtf = OpenPdf(PdfPage(content), options).Rtf();
        EXPECT_EQ(Count(rtf, "\\jpegblip") > 0, c.pictures) << rtf.substr(0, 3000);
        EXPECT_EQ(rtf.find("{\\sn fillColor}{\\sv 16711680}") != std::string::npos, c.shapeWritten)
            << rtf.substr(0, 3000);
        EXPECT_NE(rtf.find("Words on the page."), std::string::npos);
        EXPECT_NE(rtf.find("Last words."), std::string::npos);
    }
}

// 10^5 strokes apart from each other: one picture over the content, made
// within a CPU and memory budget.
TEST_F(MorxPagePictures, HundredThousandStrokesWithinLimits)
{
    std::string content = kText;
    content.reserve(3000000);
    for (int k = 0; k < 100000; ++k) {
        const int x = 20 + (k % 500), y = 50 + (k / 500) * 3;
        content += std::to_string(x) + " " + std::to_string(y) + " m " + std::to_string(x) + " " +
                   std::to_string(y + 1) + " l S\n";
    }
    const std::string bytes = PdfPage(content);
    Tavro::Test::Limits limits;
    limits.cpuSeconds = 20;
    limits.memoryBytes = 1ull << 30;
    const auto result = Tavro::Test::RunLimitedText([&] {
        OpenPdf pdf(bytes);
        const std::string rtf = pdf.Rtf();
        return std::to_string(Count(rtf, "\\jpegblip")) + " " +
               std::to_string(rtf.find("Words on the page.") != std::string::npos);
    }, limits);
    ASSERT_TRUE(result.WithinLimits(limits)) << result.Describe();
    EXPECT_EQ(result.output, "1 1");
}

// --- the chain's leading object items

struct Chain {
    // Items by kind ('t' text, 'i' image) and top; the chain in that order.
    Chain(const std::string& kinds, const std::vector<float>& tops)
    {
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            const int type = kinds[k] == 't' ? Morx::textToken : Morx::bitmapToken;
            const float top = tops[k];
            items.push_back(std::make_unique<Morx::Token>(type, Morx::TokenBox(0, top, 10, top + 5), 0.0f, 10.0f, top,
                                                          top + 5));
            items.back()->drawOrder = int(k);
        }
        for (std::size_t k = 0; k < items.size(); ++k) {
            items[k]->next = k + 1 < items.size() ? items[k + 1].get() : nullptr;
            items[k]->previous = k ? items[k - 1].get() : nullptr;
        }
        head = items.empty() ? nullptr : items[0].get();
    }
    // The draw orders along the next links from head.
    std::vector<int> Order(const Morx::Token* from) const
    {
        std::vector<int> out;
        for (const Morx::Token* t = from; t && out.size() <= items.size(); t = t->next) out.push_back(t->drawOrder);
        return out;
    }
    std::vector<std::unique_ptr<Morx::Token>> items;
    Morx::Token* head{nullptr};
};

TEST(MorxObjectTokenOrder, LeadingObjectsMoveToTheirPlaceAndBack)
{
    struct Case {
        const char* name;
        std::string kinds;
        std::vector<float> tops;
        std::vector<int> merged;
        bool saved;
    };
    const Case cases[] = {
        {"text first", "tit", {100, 50, 300}, {0, 1, 2}, false},
        {"images only", "ii", {100, 50}, {0, 1}, false},
        {"between", "iittt", {250, 120, 100, 200, 300}, {2, 1, 3, 0, 4}, true},
        {"below all", "itt", {900, 100, 200}, {1, 2, 0}, true},
        {"equal tops", "itt", {200, 100, 200}, {1, 2, 0}, true},
        {"in place", "it", {50, 100}, {0, 1}, false},
    };
    for (const Case& c : cases) {
        Chain chain(c.kinds, c.tops);
        const std::vector<int> before = chain.Order(chain.head);
        Morx::Options options;
        Morx::PDF2Document writer(options, std::make_shared<Morx::FontTrackers>(), Morx::DocumentOutputKind::exactRtf);
        Morx::Token* head = chain.head;
        writer.MergeLeadingObjectTokens(head);
        EXPECT_EQ(chain.Order(head), c.merged) << c.name;
        EXPECT_EQ(writer.tokenOrderSaved, c.saved) << c.name;
        writer.RestoreTokenOrder();
        EXPECT_EQ(chain.Order(chain.head), before) << c.name;
        EXPECT_FALSE(writer.tokenOrderSaved);
    }
    // The later segments of a column group are passed over.
    Chain columns("itt", {150, 100, 200});
    columns.items[2]->colParRegion = 1;
    columns.items[2]->colParMarker = 2;
    Morx::Options options;
    Morx::PDF2Document writer(options, std::make_shared<Morx::FontTrackers>(), Morx::DocumentOutputKind::exactRtf);
    Morx::Token* head = columns.head;
    writer.MergeLeadingObjectTokens(head);
    EXPECT_EQ(columns.Order(head), (std::vector<int>{1, 2, 0}));
}

// Leading pictures below all of very many lines: every move would walk the
// whole chain, so the moves stop at their budget with the chain whole.
TEST(MorxObjectTokenOrder, ManyLeadingObjectsOverManyLinesStayWithinBudget)
{
    constexpr int n = 100000;
    std::vector<float> tops;
    for (int k = 0; k < n; ++k) tops.push_back(float(n + k));
    for (int k = 0; k < n; ++k) tops.push_back(float(k));
    Chain chain(std::string(n, 'i') + std::string(n, 't'), tops);
    Morx::Options options;
    Morx::PDF2Document writer(options, std::make_shared<Morx::FontTrackers>(), Morx::DocumentOutputKind::exactRtf);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    Morx::Token* head = chain.head;
    writer.MergeLeadingObjectTokens(head);
    getrusage(RUSAGE_SELF, &after);
    const double cpu = double(after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                       1e-6 * double(after.ru_utime.tv_usec - before.ru_utime.tv_usec);
    EXPECT_LT(cpu, 20.0);
    std::vector<int> order = chain.Order(head);
    ASSERT_EQ(order.size(), std::size_t(2 * n));
    std::sort(order.begin(), order.end());
    for (int k = 0; k < 2 * n; ++k) ASSERT_EQ(order[std::size_t(k)], k);
    writer.RestoreTokenOrder();
    EXPECT_EQ(chain.Order(chain.head).size(), std::size_t(2 * n));
}

}  // namespace PagePictureTests

namespace PagePictureTests {

// The bands' extents in whole points, and the zones they give a page that
// has its header and footer.
TEST(MorxBandExtents, DetectedBandsReachTheirSizeAndLineSpacing)
{
    struct Case {
        bool detectHeader, detectFooter;
        double headerSize, footerSize, lineSpacing;
        int header, footer;
    };
    const Case cases[] = {
        {true, true, 20.7, 30.2, 12.0, 32, 42},
        {false, true, 20.7, 30.2, 12.0, 0, 42},
        {true, false, 20.7, 30.2, 12.0, 32, 0},
        {true, true, 0.0, -5.0, 12.0, 0, 0},
        {true, true, 10.0, 10.0, 0.5, 10, 10},
    };
    for (const Case& c : cases) {
        Morx::Options options;
        options.WriteHeader = c.detectHeader;
        options.WriteFooter = c.detectFooter;
        options.HeaderLineSpacing = c.lineSpacing;
        options.AlwaysUseHeaderFooterBands = true;
        Morx::PDF2Document writer(options, std::make_shared<Morx::FontTrackers>(), Morx::DocumentOutputKind::exactRtf);
        writer.headerSize = c.headerSize;
        writer.footerSize = c.footerSize;
        writer.pageHeight = 800;
        EXPECT_EQ(writer.GetHeaderExtent(), c.header) << c.headerSize;
        EXPECT_EQ(writer.GetFooterExtent(), c.footer) << c.footerSize;
        EXPECT_EQ(writer.IsInHeaderZone(c.header - 1), c.header > 0);
        EXPECT_FALSE(writer.IsInHeaderZone(c.header));
        EXPECT_EQ(writer.IsInFooterZone(800 - c.footer + 1), c.footer > 0);
        EXPECT_FALSE(writer.IsInFooterZone(800 - c.footer));
    }
}

}  // namespace PagePictureTests
