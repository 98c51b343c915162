// Placed images become bitmap tokens when the drawing asks for them: their
// box, turn and flip from the matrix, the visible part under a clip, one
// image object per stream, and none for tiny images or invisible modes.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DrawnPdfPage.h"
#include "MorxStarted.h"
#include "TestUtil.h"
#include "morx/Draw.h"
#include "morx/Image.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/pdf/Page.h"
#include "varn/cos/DocumentTestUtil.h"
#include "varn/dal/Document.h"
#include "varn/io/Buffers.h"

namespace {

using namespace Corvane;

// A page drawing image Im1 (W x H gray samples) with the given content.
std::string ImagePage(const std::string& content, int w = 20, int h = 16)
{
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << "
               "/Im1 5 0 R >> >> >>");
    pdf.Add(4, Tavro::Test::StreamObject("", content));
    pdf.Add(5, Tavro::Test::StreamObject("/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                                             std::to_string(h) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                         std::string(std::size_t(w * h), '\x80')));
    return pdf.Build();
}

struct Placed {
    double x0, y0, x1, y1;
    int rotation;
    bool flip;
    Bast::Rect<Morx::UnitImageSpace> crop;
    const Morx::Image* image;
};

std::vector<Placed> Bitmaps(const std::string& bytes, bool asked = true)
{
    const Tavro::Test::DrawnPdfPage page(bytes, asked);
    std::vector<Placed> out;
    for (const Morx::Token* t = page.tokenizer->firstToken; t; t = t->next) {
        if (t->type != Morx::bitmapToken) continue;
        const Morx::BitmapToken& b = t->AsBitmap();
        out.push_back({b.x1, b.y2, b.x2, b.y1, int(b.param16), b.paramByte != 0, b.crop, b.image.get()});
    }
    return out;
}

class MorxPdfImages : public Tavro::Test::MorxStarted {};

TEST_F(MorxPdfImages, TheMatrixGivesBoxTurnAndFlip)
{
    struct Case {
        const char* cm;  // in PDF space; the page space runs down from the top
        double x0, y0, x1, y1;
        int rotation;
        bool flip;
    };
    const Case cases[] = {
        {"160 0 0 120 72 560", 72, 112, 232, 232, 0, false},
        {"160 0 0 -120 72 680", 72, 112, 232, 232, 0, true},
        {"-160 0 0 -120 232 680", 72, 112, 232, 232, 180, false},
        // Page space (0, -100, 50, 0, 10, 200): turned 270 and flipped,
        // the box moved left by its negative width.
        {"0 100 50 0 10 592", 10, 100, 60, 200, 270, true},
    };
    for (const Case& c : cases) {
        const auto placed = Bitmaps(ImagePage(std::string("q ") + c.cm + " cm /Im1 Do Q"));
        ASSERT_EQ(placed.size(), 1u) << c.cm;
        const Placed& p = placed[0];
        EXPECT_NEAR(p.x0, c.x0, 1e-3) << c.cm;
        EXPECT_NEAR(p.y0, c.y0, 1e-3) << c.cm;
        EXPECT_NEAR(p.x1, c.x1, 1e-3) << c.cm;
        EXPECT_NEAR(p.y1, c.y1, 1e-3) << c.cm;
        EXPECT_EQ(p.rotation, c.rotation) << c.cm;
        EXPECT_EQ(p.flip, c.flip) << c.cm;
        EXPECT_EQ(p.crop.x0, 0);
        EXPECT_EQ(p.crop.y1, 1);
    }
}

// A token's picture shows the image as the page shows it, in each of the
// eight ways a matrix can turn and mirror it: every pixel of an image of
// six gray blocks has the gray the rendered page has at its centre.
TEST_F(MorxPdfImages, ATokensPictureShowsTheImageAsThePageDoes)
{
    const char* const matrices[] = {
        "100 0 0 50 10 600",   "100 0 0 -50 10 650",  "-100 0 0 -50 110 650", "-100 0 0 50 110 600",
        "0 100 50 0 10 592",   "0 -100 -50 0 60 692", "0 100 -50 0 60 592",   "0 -100 50 0 10 692",
    };
    // 12 x 8 samples in blocks of 4 x 4: 10 50 90 above 130 170 210 (an
    // image of more than 10 samples a side becomes a token).
    std::string grays;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 12; ++c) grays.push_back(char(10 + 40 * (c / 4) + 120 * (r / 4)));
    // Also with the image clipped, in its own space, to its lower left
    // blocks: 130 and 170.
    for (const char* clip : {"", "0 0 0.6667 0.5 re W n "})
    for (const char* cm : matrices) {
        SCOPED_TRACE(std::string(cm) + " " + clip);
        DocumentTest::PdfBuilder pdf;
        pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << "
                   "/Im1 5 0 R >> >> >>");
        pdf.Add(4, Tavro::Test::StreamObject("", std::string("q ") + cm + " cm " + clip + "/Im1 Do Q"));
        pdf.Add(5, Tavro::Test::StreamObject("/Type /XObject /Subtype /Image /Width 12 /Height 8 /ColorSpace "
                                             "/DeviceGray /BitsPerComponent 8 /Interpolate false",
                                             grays));
        const Tavro::Test::DrawnPdfPage page(pdf.Build(), true);
        const Morx::BitmapToken* token = nullptr;
        for (const Morx::Token* t = page.tokenizer->firstToken; t; t = t->next)
            if (t->type == Morx::bitmapToken) token = &t->AsBitmap();
        ASSERT_NE(token, nullptr);
        const std::shared_ptr<Morx::ImageConverter> picture = token->GetImage(false, nullptr, 2);
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->BitsPerPixel(), 24u);
        std::uint32_t w = 0, h = 0, row = 0;
        const auto shown =
            page.doc.GetPDFPage(1)->Render(Bast::Rect<Morx::Space>(0, 0, 612, 792), 1.0, 2, w, h, row, nullptr);
        ASSERT_TRUE(shown);
        const double left = std::min(token->x1, token->x2), top = std::min(token->y1, token->y2);
        const double width = std::fabs(double(token->x2) - token->x1), height = std::fabs(double(token->y1) - token->y2);
        const std::uint32_t pw = picture->Width(), ph = picture->Height();
        ASSERT_EQ(pw * ph, *clip ? 32u : 96u);
        for (std::uint32_t y = 0; y < ph; ++y)
            for (std::uint32_t x = 0; x < pw; ++x) {
                const int px = int(left + (x + 0.5) * width / pw), py = int(top + (y + 0.5) * height / ph);
                const int onPage = shown[std::size_t(py) * row + std::size_t(px) * 3];
                const int inPicture = picture->Pixels()[(std::size_t(y) * pw + x) * 3];
                EXPECT_NEAR(inPicture, onPage, 3) << "cell " << x << ", " << y;
            }
    }
}

TEST_F(MorxPdfImages, AClipShowsPartOfTheImage)
{
    // The left half of a 100 x 100 placement, its upper quarter cut by the
    // page's top edge.
    const auto placed = Bitmaps(ImagePage("q 100 700 50 200 re W n 100 0 0 100 100 717 cm /Im1 Do Q"));
    ASSERT_EQ(placed.size(), 1u);
    const Placed& p = placed[0];
    EXPECT_NEAR(p.x0, 100, 1e-3);
    EXPECT_NEAR(p.x1, 150, 1e-3);
    EXPECT_NEAR(p.y0, 0, 1e-3);
    EXPECT_NEAR(p.y1, 75, 1e-3);
    EXPECT_NEAR(p.crop.x0, 0, 1e-6);
    EXPECT_NEAR(p.crop.x1, 0.5, 1e-6);
    EXPECT_NEAR(p.crop.y0, 0.25, 1e-6);
    EXPECT_NEAR(p.crop.y1, 1, 1e-6);
}

TEST_F(MorxPdfImages, OneImagePerStreamAndNoneForTinyOrInvisibleOnes)
{
    const auto twice = Bitmaps(ImagePage("q 50 0 0 50 72 600 cm /Im1 Do Q q 50 0 0 50 200 600 cm /Im1 Do Q"));
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_EQ(twice[0].image, twice[1].image);
    EXPECT_TRUE(twice[0].image);
    EXPECT_TRUE(Bitmaps(ImagePage("q 50 0 0 50 72 600 cm /Im1 Do Q", 8, 8)).empty());
    EXPECT_TRUE(Bitmaps(ImagePage("7 Tr q 50 0 0 50 72 600 cm /Im1 Do Q")).empty());
    // Only a drawing that asks for picture items gets them.
    EXPECT_TRUE(Bitmaps(ImagePage("q 50 0 0 50 72 600 cm /Im1 Do Q"), false).empty());
}

// A clip that is not a rectangle gives the picture a set of the
// tokenizer's clip-point list: per polygon a record with the box's size in
// twips and the vertices from the box's top-left corner; each further
// clipped picture takes the next set.
TEST_F(MorxPdfImages, ClipPolygonsGoToTheClipPointList)
{
    struct Case {
        const char* name;
        const char* content;
        std::vector<int> sets;                    // the pictures' clip sets
        std::vector<std::vector<int>> records;    // per record: x, y, set, polygon, count
    } cases[] = {
        {"a rectangle clip crops alone", "q 100 600 50 100 re W n 100 0 0 100 100 600 cm /Im1 Do Q", {-1}, {}},
        {"a triangle over the left half",
         "q 100 600 m 300 600 l 200 700 l h W n 100 0 0 100 100 600 cm /Im1 Do Q",
         {0},
         {{2000, 2000, 0, 0, 3}, {2000, 2000, 0, 0, 3}, {0, 2000, 0, 0, 3}, {2000, 0, 0, 0, 3}}},
        {"two clipped pictures, two sets",
         "q 100 600 m 200 600 l 100 700 l h W n 100 0 0 100 100 600 cm /Im1 Do Q "
         "q 300 600 m 400 600 l 400 700 l h W n 100 0 0 100 300 600 cm /Im1 Do Q",
         {0, 1},
         {}},
    };
    for (const Case& c : cases) {
        const Tavro::Test::DrawnPdfPage page(ImagePage(c.content), true);
        const auto& tokenizer = page.tokenizer;
        std::vector<int> sets;
        for (const Morx::Token* t = tokenizer->firstToken; t; t = t->next)
            if (t->type == Morx::bitmapToken) {
                const Morx::BitmapToken& b = t->AsBitmap();
                sets.push_back(b.clipSet);
                // The token carries whether an outline was recorded, and its set.
                EXPECT_EQ(b.extraFlag, b.clipSet >= 0 ? 1 : 0) << c.name;
                EXPECT_EQ(b.extra, b.clipSet) << c.name;
            }
        // An outlined picture marks the page as more than rectangles.
        EXPECT_EQ(tokenizer->translucentOrShaded, c.sets.front() >= 0) << c.name;
        std::vector<std::vector<int>> records;
        for (Morx::ClipPointIterator it = tokenizer->clipPoints.First(); !it.IsEnd(); it.MovePrev()) {
            const Morx::ClipPoint& p = it.Validate();
            records.push_back({p.x, p.y, p.clipSet, p.polygon, p.pointCount});
        }
        tokenizer->ReleaseTokens();
        EXPECT_EQ(sets, c.sets) << c.name;
        if (!c.records.empty() || sets == std::vector<int>{-1}) {
            // The corners in the order the clip gives them, from any start.
            ASSERT_EQ(records.size(), c.records.size()) << c.name;
            if (records.empty()) continue;
            EXPECT_EQ(records[0], c.records[0]) << c.name;
            std::vector<std::vector<int>> got(records.begin() + 1, records.end()), want(c.records.begin() + 1, c.records.end());
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want) << c.name;
        } else {
            // Each set holds one triangle: a size record and three corners.
            ASSERT_EQ(records.size(), 8u) << c.name;
            EXPECT_EQ(records[0][2], 0) << c.name;
            EXPECT_EQ(records[4][2], 1) << c.name;
            EXPECT_EQ(records[4][4], 3) << c.name;
        }
    }
}

// A picture drawn over earlier text hides the text under it; one clipped to
// a shape that is no rectangle hides none: what lies beside the shape in
// the picture's box stays readable on the page.
TEST_F(MorxPdfImages, OnlyAnUnoutlinedPictureHidesTheTextUnderIt)
{
    auto page = [](const std::string& clip) {
        DocumentTest::PdfBuilder pdf;
        pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << "
                   "/Im1 5 0 R >> /Font << /F1 6 0 R >> >> >>");
        // "Corner" lies in the box's upper left corner, beside the triangle.
        pdf.Add(4, Tavro::Test::StreamObject("", "BT /F1 8 Tf 104 684 Td (Corner) Tj ET q " + clip +
                                                     " 100 0 0 100 100 600 cm /Im1 Do Q BT /F1 12 Tf 72 300 Td "
                                                     "(Below) Tj ET"));
        pdf.Add(5, Tavro::Test::StreamObject("/Type /XObject /Subtype /Image /Width 20 /Height 16 /ColorSpace "
                                             "/DeviceGray /BitsPerComponent 8",
                                             std::string(320, '\x80')));
        pdf.Add(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        return pdf.Build();
    };
    struct Case {
        const char* clip;
        std::string text;
    } cases[] = {
        {"", "Below"},
        {"100 600 m 300 600 l 200 700 l h W n", "CornerBelow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        const Tavro::Test::DrawnPdfPage drawn(page(c.clip), true);
        std::wstring text;
        for (const Morx::Token* t = drawn.tokenizer->firstToken; t; t = t->next)
            if (t->type == Morx::textToken) text += t->AsText().GetText();
        EXPECT_EQ(text, std::wstring(c.text.begin(), c.text.end()));
    }
}

// A picture that is a mask, or drawn with a see-through fill, marks the
// page as translucent, also in a drawing for text alone.
TEST_F(MorxPdfImages, MasksAndSeeThroughFillsMarkThePageTranslucent)
{
    const std::string mask =
        "q 100 0 0 100 100 600 cm BI /W 16 /H 16 /IM true /BPC 1 ID " + std::string(32, '\xAA') + " EI Q";
    const struct {
        std::string content;
        bool translucent;
    } cases[] = {
        {"q 100 0 0 100 100 600 cm /Im1 Do Q", false},
        {mask, true},
    };
    for (const auto& c : cases)
        for (const bool tokens : {false, true}) {
            const Tavro::Test::DrawnPdfPage drawn(ImagePage(c.content), tokens);
            EXPECT_EQ(drawn.tokenizer->translucentOrShaded, c.translucent) << c.content << " " << tokens;
        }
}

// The drawn extent of the page holds the part of a picture the clip lets
// through (page points, y down; the bottom one point lower).
TEST_F(MorxPdfImages, TheDrawnExtentIsThePartTheClipLetsThrough)
{
    const struct {
        const char* content;
        std::array<int, 4> extent;  // minX, minY, maxX, maxY
    } cases[] = {
        {"q 100 0 0 100 100 600 cm /Im1 Do Q", {100, 92, 200, 193}},
        {"q 100 600 50 50 re W n 100 0 0 100 100 600 cm /Im1 Do Q", {100, 142, 150, 193}},
    };
    for (const auto& c : cases) {
        const Tavro::Test::DrawnPdfPage drawn(ImagePage(c.content), true);
        const Morx::Tokenizer& t = *drawn.tokenizer;
        EXPECT_EQ((std::array<int, 4>{t.drawnMinX, t.drawnMinY, t.drawnMaxX, t.drawnMaxY}), c.extent) << c.content;
    }
}

// A page drawing forms Fm1 (which places Im1 as its content says, with the
// extra dictionary entries given) and Fm2 (content of its own).
std::string FormPage(const std::string& content, const std::string& fm1Entries, const std::string& fm1Content,
                     const std::string& fm2Content = "")
{
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << "
               "/Im1 5 0 R /Fm1 6 0 R /Fm2 7 0 R >> >> >>");
    pdf.Add(4, Tavro::Test::StreamObject("", content));
    pdf.Add(5, Tavro::Test::StreamObject("/Type /XObject /Subtype /Image /Width 20 /Height 16 /ColorSpace /DeviceGray "
                                         "/BitsPerComponent 8",
                                         std::string(320, '\x80')));
    pdf.Add(6, Tavro::Test::StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << "
                                         "/Im1 5 0 R >> >> " + fm1Entries,
                                         fm1Content));
    pdf.Add(7, Tavro::Test::StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", fm2Content));
    pdf.Add(8, Tavro::Test::StreamObject("/Type /Metadata /Subtype /XML", "<x/>"));
    return pdf.Build();
}

// Forms are walked each time they are drawn, under their own matrix, and
// what they leave unbalanced stays inside them; a form that stands for
// content kept elsewhere (Ref, Metadata and PieceInfo together) is left out.
TEST_F(MorxPdfImages, FormsAreWalkedEachTimeAndReferenceFormsNot)
{
    const std::string place = "q 50 0 0 50 72 600 cm /Fm1 Do Q q 50 0 0 50 200 600 cm /Fm1 Do Q";
    const std::string reference = "/Ref << /F (other.pdf) /Page 0 >> /Metadata 8 0 R /PieceInfo << /A << >> >>";
    const struct {
        std::string entries;
        std::size_t tokens;
    } cases[] = {
        {"", 2},
        {"/Matrix [1 0 0 1 0 0]", 2},
        {reference, 0},
        {"/Ref << /F (other.pdf) /Page 0 >> /Metadata 8 0 R", 2},
        {"/Metadata 8 0 R /PieceInfo << /A << >> >>", 2},
    };
    for (const auto& c : cases) {
        const auto placed = Bitmaps(FormPage(place, c.entries, "/Im1 Do"));
        EXPECT_EQ(placed.size(), c.tokens) << c.entries;
        if (placed.size() == 2) {
            EXPECT_NEAR(placed[0].x0, 72, 1e-3);
            EXPECT_NEAR(placed[1].x0, 200, 1e-3);
            EXPECT_EQ(placed[0].image, placed[1].image);
        }
    }
    // The form's matrix maps its content; its extra Q's undo nothing outside.
    const auto scaled = Bitmaps(FormPage("q 50 0 0 50 72 600 cm /Fm1 Do Q", "/Matrix [2 0 0 2 0 0]", "/Im1 Do"));
    ASSERT_EQ(scaled.size(), 1u);
    EXPECT_NEAR(scaled[0].x1 - scaled[0].x0, 100, 1e-3);
    const auto after = Bitmaps(FormPage("q 50 0 0 50 72 600 cm /Fm2 Do /Fm1 Do Q", "", "/Im1 Do", "Q Q Q 3 0 0 3 0 0 cm"));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NEAR(after[0].x0, 72, 1e-3);
    EXPECT_NEAR(after[0].x1, 122, 1e-3);
}

}  // namespace

namespace {

// What an image leaves in the page's records: the filled boxes painted
// before it under it are marked, its box joins the content regions, and
// the first and last painting orders of the page's images.
TEST_F(MorxPdfImages, ImagesMarkTheBoxesUnderThemAndTheirRegions)
{
    struct Case {
        const char* name;
        const char* cm;
        std::vector<int> marks;  // per filled box, in painting order
    };
    // Boxes at (100, 500) 200 x 100 and (400, 500) 100 x 100 before the
    // image, (130, 520) 50 x 50 after it; the image over the first one.
    const Case cases[] = {
        {"upright", "150 0 0 80 120 510", {-2, -1, -1}},
        {"skewed: the whole page", "100 30 -30 100 200 300", {-2, -2, -1}},
        {"clear of the boxes", "50 0 0 50 100 100", {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tavro::Test::DrawnPdfPage page(ImagePage(std::string("0.9 g 100 500 200 100 re f 400 500 100 100 re f "
                                                                   "q ") +
                                                       c.cm + " cm /Im1 Do Q 130 520 50 50 re f"));
        const Morx::Tokenizer& t = *page.tokenizer;
        ASSERT_EQ(t.filledBoxes.size(), c.marks.size());
        std::vector<const Morx::FilledBox*> boxes;
        for (const Morx::FilledBox& b : t.filledBoxes) boxes.push_back(&b);
        std::sort(boxes.begin(), boxes.end(),
                  [](const Morx::FilledBox* a, const Morx::FilledBox* b) { return a->drawOrder < b->drawOrder; });
        for (std::size_t k = 0; k < boxes.size(); ++k) EXPECT_EQ(boxes[k]->mark, c.marks[k]) << k;
        EXPECT_GT(t.minImageOrder, boxes[1]->drawOrder);
        EXPECT_EQ(t.minImageOrder, t.maxImageOrder);
        EXPECT_LT(t.maxImageOrder, boxes[2]->drawOrder);
        // The image's region holds its box (page space, y down).
        bool region = false;
        for (const Morx::ContentRegion& r : t.contentRegions) {
            if (std::string(c.name) == "upright")
                region = region || (r.x1 <= 120 && r.y1 <= 202 && r.x2 >= 270 && r.y2 >= 282);
            else if (std::string(c.name) == "clear of the boxes")
                region = region || (r.x1 <= 100 && r.y1 <= 642 && r.x2 >= 150 && r.y2 >= 692);
            else
                region = region || (r.x1 <= 0 && r.y1 <= 0 && r.x2 >= 612 && r.y2 >= 792);
        }
        EXPECT_TRUE(region);
    }
}

// The second pass's page image: the renderer paints what became no token
// (fills, strokes that are no text decoration, small images) and leaves the
// text, the large images and the decorations to the tokens.
TEST_F(MorxPdfImages, TheImagePassPaintsWhatBecameNoToken)
{
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << /Im1 5 "
               "0 R /Im2 8 0 R /Fm 7 0 R >> /Font << /F1 6 0 R >> >> >>");
    // A blue square; text; a green stroke; a large image; a red stroke that
    // is taken as a decoration below; a form holding a large image and a
    // yellow square; a small image.
    pdf.Add(4, Tavro::Test::StreamObject("", "0 0 1 rg 50 50 200 200 re f BT /F1 40 Tf 0 g 300 600 Td (HHHH) Tj ET "
                                             "0 1 0 RG 4 w 300 100 m 500 100 l S q 100 0 0 100 300 300 cm /Im1 Do Q "
                                             "1 0 0 RG 300 150 m 500 150 l S /Fm Do q 8 0 0 8 20 700 cm /Im2 Do Q"));
    pdf.Add(5, Tavro::Test::StreamObject("/Type /XObject /Subtype /Image /Width 20 /Height 16 /ColorSpace /DeviceGray "
                                         "/BitsPerComponent 8",
                                         std::string(320, '\x40')));
    pdf.Add(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.Add(7, Tavro::Test::StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << "
                                         "/Im1 5 0 R /Im2 8 0 R >> >>",
                                         "q 60 0 0 60 450 450 cm /Im1 Do Q 1 1 0 rg 50 450 60 60 re f"));
    pdf.Add(8, Tavro::Test::StreamObject("/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray "
                                         "/BitsPerComponent 8",
                                         std::string(16, '\x00')));
    std::string data = pdf.Build();
    auto doc = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(data), nullptr, nullptr,
                                                     nullptr);
    auto lock = doc->Lock();
    Morx::Options options;
    options.AutoRotationPercent = 0;
    options.ImageResolution = 72;
    Morx::PDF::Document conversion(options, doc, nullptr);
    const std::shared_ptr<Morx::Draw> drawer = conversion.GetPDFPage(1)->CreateDrawer();
    const Morx::DrawSettings first(options);
    const auto tokenizer = drawer->DrawPage(options, std::make_shared<Morx::FontTrackers>(), first, nullptr);
    ASSERT_TRUE(tokenizer);
    bool decorated = false;
    for (const Morx::RuleSegment& s : tokenizer->horizontalRuns)
        if (std::abs(s.position - 642) < 3) {
            tokenizer->usedDecorationRules.push_back({int(s.key), -1, -1});
            decorated = true;
        }
    ASSERT_TRUE(decorated);
    Morx::DrawSettings second(options);
    second.convertVectors = true;
    const std::shared_ptr<Morx::ImageConverter> image = drawer->Draw2ndPass(second, 0, 0, 0, 0, nullptr);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->Width(), 612u);
    ASSERT_EQ(image->Height(), 792u);
    ASSERT_EQ(image->BitsPerPixel(), 24u);
    auto at = [&](int x, int y) {
        const std::uint8_t* p = &image->Pixels()[(std::size_t(y) * 612 + std::size_t(x)) * 3];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    using RGB = std::array<int, 3>;
    const RGB white{255, 255, 255};
    struct Probe {
        const char* what;
        int x, y;
        RGB colour;
    };
    const Probe probes[] = {
        {"the blue square", 150, 642, {0, 0, 255}},
        {"the green stroke", 400, 692, {0, 255, 0}},
        {"the large image", 350, 442, white},
        {"the decoration", 400, 642, white},
        {"the form's large image", 480, 312, white},
        {"the form's yellow square", 80, 312, {255, 255, 0}},
        {"the small image", 24, 88, {0, 0, 0}},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(at(p.x, p.y), p.colour);
    }
    // The text is left to its tokens; the page as shown paints it there.
    std::uint32_t w = 0, h = 0, row = 0;
    const auto shown = conversion.GetPDFPage(1)->Render(Bast::Rect<Morx::Space>(0, 0, 612, 792), 1.0, 2, w, h, row,
                                                        nullptr);
    int inked = 0;
    for (int y = 792 - 640; y < 792 - 595; ++y)
        for (int x = 295; x < 430; ++x) {
            ASSERT_EQ(at(x, y), white) << x << " " << y;
            inked += shown[std::size_t(y) * row + std::size_t(x) * 3] < 128 ? 1 : 0;
        }
    EXPECT_GT(inked, 100);
}

}  // namespace
