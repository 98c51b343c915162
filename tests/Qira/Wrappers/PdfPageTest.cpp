// Pages of a PDF document: identity, the application's page space for every
// rotation and user unit, broken boxes and units, what rendering accepts,
// and the page content drawn into the image, whole or by areas.
#include "Wrappers/DocumentTestUtil.h"
#include "Conversion/TextDocumentFixture.h"

#include <QImage>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

#include "Qira/Main/Renderer.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "morx/Document.h"
#include "morx/Page.h"

namespace {

using namespace Corvane::Qira;
using Tavro::Test::TestPage;

class PdfPageTest : public Tavro::Test::DocumentFixture {
protected:
    std::unique_ptr<PdfDocument> Open(const std::vector<TestPage>& pages)
    {
        return std::make_unique<PdfDocument>(Put("pages.pdf", Tavro::Test::MakePdf(pages)), QString(), nullptr);
    }
};

struct GeometryCase {
    const char* entries;
    quint32 rotation;
    double width, height;
    // A PDF point and where it lands in the page space.
    double px, py, qx, qy;
};

TEST_F(PdfPageTest, SizeBoxAndMatrixFollowCropBoxRotationAndUserUnit)
{
    const GeometryCase cases[] = {
        {"/MediaBox [0 0 612 792]", 0, 612, 792, 0, 792, 0, 0},
        {"/MediaBox [0 0 612 792] /Rotate 90", 90, 792, 612, 612, 0, 0, 612},
        {"/MediaBox [0 0 612 792] /Rotate 90", 90, 792, 612, 0, 0, 0, 0},
        {"/MediaBox [0 0 100 200] /UserUnit 2", 0, 200, 400, 0, 200, 0, 0},
        {"/MediaBox [0 0 100 200] /Rotate 180", 180, 100, 200, 100, 0, 0, 0},
        {"/MediaBox [0 0 100 200] /Rotate 270", 270, 200, 100, 100, 200, 0, 0},
        {"/MediaBox [0 0 612 792] /CropBox [10 20 110 220]", 0, 100, 200, 10, 220, 0, 0},
        {"/MediaBox [0 0 612 792] /CropBox [110 220 10 20] /Rotate -90", 270, 200, 100, 10, 20, 200, 100},
        // A unit that would make the matrix singular or meaningless counts as 1.
        {"/MediaBox [0 0 100 200] /UserUnit 0", 0, 100, 200, 0, 200, 0, 0},
        {"/MediaBox [0 0 100 200] /UserUnit -2", 0, 100, 200, 0, 200, 0, 0},
        // A crop box without area shows the media box, as MuPDF draws such
        // a page (a warning says so).
        {"/MediaBox [0 0 612 792] /CropBox [50 0 50 100]", 0, 612, 792, 50, 100, 50, 692},
    };
    std::vector<TestPage> pages;
    for (const auto& c : cases) pages.push_back({c.entries});
    auto doc = Open(pages);
    ASSERT_EQ(doc->GetPageCount(), std::size(cases));
    for (quint32 i = 0; i < std::size(cases); ++i) {
        const GeometryCase& c = cases[i];
        SCOPED_TRACE(c.entries);
        auto page = doc->GetPdfPage(i + 1);
        EXPECT_EQ(page->GetPageNo(), i + 1);
        EXPECT_EQ(page->GetRotation(), c.rotation);
        const SizeXUS size = page->GetSize();
        EXPECT_NEAR(size.width, c.width, 1e-9);
        EXPECT_NEAR(size.height, c.height, 1e-9);
        const RectXUS box = page->GetBox();
        EXPECT_NEAR(box.x0, 0, 1e-9);
        EXPECT_NEAR(box.y0, 0, 1e-9);
        EXPECT_NEAR(box.Width(), c.width, 1e-9);
        EXPECT_NEAR(box.Height(), c.height, 1e-9);
        const auto q = page->GetUserSpaceToQiraMatrix().Transform({c.px, c.py});
        EXPECT_NEAR(q.x, c.qx, 1e-9);
        EXPECT_NEAR(q.y, c.qy, 1e-9);
    }
}

// The sizes of all pages read at once are each page's own size, bit for
// bit, however geometries repeat or change from one page to the next (a
// change in rotation, unit or crop box alone; boxes and units that come to
// the same size; a zero of either sign).
TEST_F(PdfPageTest, SizesOfAllPagesAreEachPagesOwnSize)
{
    const char* const geometries[] = {
        "/MediaBox [0 0 612 792]",
        "/MediaBox [0 0 612 792] /Rotate 90",
        "/MediaBox [0 0 612 792] /Rotate 450",
        "/MediaBox [0 0 612 792] /UserUnit 2",
        "/MediaBox [0 0 612 792] /UserUnit 0",
        "/MediaBox [0 0 612 792] /UserUnit 1",
        "/MediaBox [0 0 612 792] /CropBox [10 20 110 220]",
        "/MediaBox [0 0 612 792] /CropBox [10 20 110 221]",
        "/MediaBox [0 0 612 792] /CropBox [-0 0 100 200]",
        "/MediaBox [0 0 612 792] /CropBox [0 0 100 200]",
        "/MediaBox [0 0 612 792] /CropBox [50 0 50 100]",
        "/MediaBox [612 792 0 0]",
        "/MediaBox [0 0 792 612]",
    };
    // Every geometry once, then every other one twice in a row.
    std::vector<TestPage> pages;
    for (const char* a : geometries) {
        for (const char* b : geometries) {
            pages.push_back({a});
            pages.push_back({b});
            pages.push_back({b});
        }
    }
    auto doc = Open(pages);
    std::vector<Corvane::Bast::Errors> errors;
    const std::vector<SizeXUS> sizes = doc->GetPageSizes(errors);
    ASSERT_EQ(sizes.size(), pages.size());
    ASSERT_EQ(errors.size(), pages.size());
    const auto bits = [](double d) { return std::bit_cast<std::uint64_t>(d); };
    for (quint32 i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(pages[i].entries + (i > 0 ? " after " + pages[i - 1].entries : std::string()));
        EXPECT_TRUE(errors[i].empty());
        const SizeXUS one = doc->GetPageSize(i + 1);
        EXPECT_EQ(bits(sizes[i].width), bits(one.width));
        EXPECT_EQ(bits(sizes[i].height), bits(one.height));
    }
}

// The conversion page starts at the page's own rotation; a turn it takes
// on top (automatic rotation of its text) is what the answer gives, the
// page's own rotation taken off, in 0..270.
class PdfPageConversionTest : public Tavro::Test::TextDocumentFixture {};

TEST_F(PdfPageConversionTest, ConversionTurnBeyondThePagesOwnRotation)
{
    struct Case {
        const char* entries;
        int turn;
        quint32 expected;
    };
    const Case cases[] = {{"/MediaBox [0 0 612 792]", 0, 0},
                          {"/MediaBox [0 0 612 792] /Rotate 90", 0, 0},
                          {"/MediaBox [0 0 612 792] /Rotate 90", 90, 90},
                          {"/MediaBox [0 0 612 792] /Rotate 270", 180, 180},
                          {"/MediaBox [0 0 612 792]", 270, 270}};
    std::vector<TestPage> pages;
    for (const Case& c : cases) pages.push_back({c.entries});
    auto doc = std::make_unique<PdfDocument>(Put("turns.pdf", Tavro::Test::MakePdf(pages)), QString(), nullptr);
    for (quint32 i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        auto page = doc->GetPdfPage(i + 1);
        const std::shared_ptr<Corvane::Morx::Page> morx = page->GetMorxPage();
        if (!morx) GTEST_SKIP() << "no conversion page";
        if (c.turn != 0) {
            auto lock = doc->LockMorx();
            morx->Rotate(Corvane::Morx::Rotation(c.turn, true));
        }
        Corvane::Bast::Errors errors;
        EXPECT_EQ(page->GetNative2MorxRotation(&errors), c.expected);
        EXPECT_TRUE(errors.empty());
    }
}

// The conversion page's space reaches the page space by the turn that
// the conversion page carries beyond the page's own rotation, and its
// unrotated space by the page's own rotation; neither scales.
TEST_F(PdfPageConversionTest, ConversionSpacesMapByTheirTurns)
{
    struct Case {
        const char* entries;
        int turn;  // taken by the conversion page on top of its own
        int morxTurn;    // the turn of the conversion space
        int ownRotation;  // the turn of the unrotated space
    };
    const Case cases[] = {{"/MediaBox [0 0 300 500]", 0, 0, 0},
                          {"/MediaBox [0 0 300 500] /Rotate 90", 0, 0, 90},
                          {"/MediaBox [0 0 300 500] /Rotate 270", 180, 180, 270},
                          {"/MediaBox [0 0 300 500]", 90, 270, 0},
                          {"/MediaBox [0 0 300 500] /Rotate 180", 270, 90, 180}};
    std::vector<TestPage> pages;
    for (const Case& c : cases) pages.push_back({c.entries});
    auto doc = std::make_unique<PdfDocument>(Put("spaces.pdf", Tavro::Test::MakePdf(pages)), QString(), nullptr);
    // The turns of the table: (a, b, c, d, e, f) for a space of W by H.
    const auto turned = [](int t, double W, double H) -> std::array<double, 6> {
        switch (t) {
        case 90: return {0, 1, -1, 0, H, 0};
        case 180: return {-1, 0, 0, -1, W, H};
        case 270: return {0, -1, 1, 0, 0, W};
        default: return {1, 0, 0, 1, 0, 0};
        }
    };
    const auto near = [](const auto& m, const std::array<double, 6>& x) {
        const double got[] = {m.a, m.b, m.c, m.d, m.e, m.f};
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], x[std::size_t(k)], 1e-9) << k;
    };
    for (quint32 i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        auto page = doc->GetPdfPage(i + 1);
        const std::shared_ptr<Corvane::Morx::Page> morx = page->GetMorxPage();
        if (!morx) GTEST_SKIP() << "no conversion page";
        if (c.turn != 0) {
            auto lock = doc->LockMorx();
            morx->Rotate(Corvane::Morx::Rotation(c.turn, true));
        }
        Corvane::Bast::Size<Corvane::Morx::Space> size;
        Corvane::Bast::Size<Corvane::Morx::UnrotatedSpace> unrotated;
        {
            auto lock = doc->LockMorx();
            size = morx->GetSize();
            unrotated = morx->GetUnrotatedSize();
        }
        near(page->GetMorx2UserMatrix(), turned(c.morxTurn, size.width, size.height));
        near(page->GetUnrotated2UserMatrix(), turned(c.ownRotation, unrotated.width, unrotated.height));
    }
}

// UnlockMorx gives back the one level of the conversion lock its guard
// holds; the outer level stays until its own guard is given back.
TEST_F(PdfPageConversionTest, UnlockMorxGivesBackTheGuardsLevel)
{
    auto doc = std::make_unique<PdfDocument>(Put("one.pdf", Tavro::Test::MakePdf({TestPage{}})), QString(), nullptr);
    const std::shared_ptr<Corvane::Morx::Document> morx = doc->GetMorxDocument();
    ASSERT_TRUE(morx);
    {
        auto outer = doc->LockMorx();
        {
            auto inner = doc->LockMorx();
            doc->UnlockMorx(inner);
            EXPECT_TRUE(morx->IsLockedByCurrentThread());
            doc->UnlockMorx(inner);
            EXPECT_TRUE(morx->IsLockedByCurrentThread());
        }
        EXPECT_TRUE(morx->IsLockedByCurrentThread());
        doc->UnlockMorx(outer);
        EXPECT_FALSE(morx->IsLockedByCurrentThread());
    }
    EXPECT_FALSE(morx->IsLockedByCurrentThread());
}

TEST_F(PdfPageTest, TwoRequestsForOnePageGiveDistinctObjectsThatCompareEqual)
{
    auto doc = Open({TestPage{}, TestPage{}});
    auto a = doc->GetPdfPage(1), b = doc->GetPdfPage(1), c = doc->GetPdfPage(2);
    EXPECT_NE(a.get(), b.get());
    EXPECT_TRUE(*a == *b);
    EXPECT_FALSE(*a != *b);
    EXPECT_FALSE(*a == *c);
    EXPECT_TRUE(*a != *c);
    // Another document's first page is another page.
    auto other = std::make_unique<PdfDocument>(Put("other.pdf", Tavro::Test::MakePdf({TestPage{}})), QString(), nullptr);
    auto d = other->GetPdfPage(1);
    EXPECT_FALSE(*a == *d);
    d.reset();
    EXPECT_THROW(doc->GetPdfPage(3), Corvane::Bast::Errors);
    EXPECT_THROW(doc->GetPdfPage(0), Corvane::Bast::Errors);
}

// A page of another kind is never equal to a PDF page: the failed cast is
// logged and == answers false, != true.
class OtherKindPage final : public ConversionPage {
public:
    explicit OtherKindPage(ConversionDocument* document) : ConversionPage(document, nullptr) {}
    bool operator==(const ConversionPage& other) const override { return &other == this; }
    bool operator!=(const ConversionPage& other) const override { return &other != this; }
    unsigned GetKind() const override { return 1; }
    quint32 GetPageNo() const override { return 1; }
    quint32 GetRotation() const override { return 0; }
    quint32 GetNative2MorxRotation(Corvane::Bast::Errors*) const override { return 0; }
    SizeXUS GetSize() const override { return SizeXUS(); }
    RectXUS GetBox() const override { return RectXUS(); }
    Corvane::Bast::SimpleMatrix<Corvane::Morx::Space, QiraUserSpace> GetMorx2UserMatrix() const override { return {}; }
};

TEST_F(PdfPageTest, APageOfAnotherKindIsNeverEqual)
{
    auto doc = Open({TestPage{}});
    auto page = doc->GetPdfPage(1);
    const OtherKindPage other(doc.get());
    const QString badCast = QStringLiteral("Bad cast exception raised");
    const int before = LogLines(badCast);
    EXPECT_FALSE(*page == static_cast<const ConversionPage&>(other));
    EXPECT_TRUE(*page != static_cast<const ConversionPage&>(other));
    EXPECT_EQ(LogLines(badCast), before + 2);
}

TEST_F(PdfPageTest, RenderingRefusesImagesItCannotDrawInto)
{
    auto doc = Open({TestPage{}});
    auto page = doc->GetPdfPage(1);
    auto lock = doc->Lock();
    static uchar pixel[4];
    struct Case {
        const char* what;
        std::function<QImage()> make;
    };
    const Case cases[] = {
        {"null image", [] { return QImage(); }},
        {"32-bit image", [] { return QImage(4, 4, QImage::Format_ARGB32); }},
        {"side too long", [] { return QImage(pixel, PdfPage::kMaxSide + 1, 1, 3 * (PdfPage::kMaxSide + 1), QImage::Format_RGB888); }},
        {"too many pixels", [] { return QImage(pixel, 8000, 8000, 3 * 8000, QImage::Format_RGB888); }},
    };
    for (const Case& c : cases) {
        QImage image = c.make();
        EXPECT_EQ(Tavro::Test::CodeOf([&] { page->Render(image, nullptr, {}, false); }), "Qira::ERR_WRONG_PARAM") << c.what;
    }
}

TEST_F(PdfPageTest, RenderingFillsTheBackgroundOncePerJobAndStopsWhenCancelled)
{
    auto doc = Open({TestPage{}});
    auto page = doc->GetPdfPage(1);
    auto lock = doc->Lock();
    EXPECT_TRUE(PdfPage::IsPageRendererAvailable());
    QImage image(61, 79, QImage::Format_RGB888);
    image.fill(Qt::red);
    EXPECT_TRUE(page->Render(image, nullptr, {RectAltXUS(0, 0, 10, 10), RectAltXUS(20, 20, 30, 40)}, false));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(60, 78), QColor(Qt::white));
    // A later area of the same job does not wipe what an earlier one drew.
    image.setPixelColor(5, 5, Qt::blue);
    page->RenderOneRenderBox(image, nullptr, RectAltXUS(20, 20, 30, 40), false, false);
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::blue));

    auto abort = std::make_shared<RenderingAbortEvent>();
    abort->Set();
    image.fill(Qt::red);
    EXPECT_EQ(Tavro::Test::CodeOf([&] { page->Render(image, abort, {}, false); }), "Bast::aborted");
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(PdfPageTest, RenderingDrawsThePageContentIntoItsAreas)
{
    // The test pages' content: unit squares from the origin up the diagonal,
    // on a page of 4 x 4 shown at 10 pixels per unit.
    auto doc = Open({TestPage{"/MediaBox [0 0 4 4]"}, TestPage{"/MediaBox [0 0 4 4] /Rotate 90"}});
    auto lock = doc->Lock();
    const QColor black(Qt::black), white(Qt::white), blue(Qt::blue);
    QImage image(40, 40, QImage::Format_RGB888);
    ASSERT_TRUE(doc->GetPdfPage(1)->Render(image, nullptr, {}, false));
    EXPECT_EQ(image.pixelColor(5, 35), black);
    EXPECT_EQ(image.pixelColor(35, 35), white);
    EXPECT_EQ(image.pixelColor(35, 5), black);
    // Turned a quarter clockwise, the square at the origin is at the top left.
    ASSERT_TRUE(doc->GetPdfPage(2)->Render(image, nullptr, {}, false));
    EXPECT_EQ(image.pixelColor(5, 5), black);
    EXPECT_EQ(image.pixelColor(5, 35), white);
    // An area draws its own pixels only: units 0 to 2 across and 3 to 4
    // down are pixels 0 to 20 and 30 to 40.
    image.fill(blue);
    doc->GetPdfPage(1)->RenderOneRenderBox(image, nullptr, RectAltXUS(0, 3, 2, 4), false, false);
    EXPECT_EQ(image.pixelColor(5, 35), black);
    EXPECT_EQ(image.pixelColor(15, 35), white);
    EXPECT_EQ(image.pixelColor(25, 35), blue);
    EXPECT_EQ(image.pixelColor(5, 25), blue);
    // The same area by its other corners draws the same pixels.
    image.fill(blue);
    doc->GetPdfPage(1)->RenderOneRenderBox(image, nullptr, RectAltXUS(2, 4, 0, 3), false, false);
    EXPECT_EQ(image.pixelColor(5, 35), black);
    EXPECT_EQ(image.pixelColor(25, 35), blue);
    // An area without width or height is the whole page, as no area is.
    for (const RectAltXUS& whole : {RectAltXUS(1, 1, 1, 3), RectAltXUS(0, 2, 4, 2), RectAltXUS()}) {
        image.fill(blue);
        doc->GetPdfPage(1)->RenderOneRenderBox(image, nullptr, whole, false, false);
        EXPECT_EQ(image.pixelColor(5, 35), black) << whole.x0 << " " << whole.y0 << " " << whole.x1 << " " << whole.y1;
        EXPECT_EQ(image.pixelColor(35, 5), black);
        EXPECT_EQ(image.pixelColor(35, 35), white);
    }
}

// Every page object the document makes says so in the log, with its page
// number; a page without form fields renders none and logs nothing of it.
TEST_F(PdfPageTest, EachPageObjectLogsItsMakingAndAPageWithoutFieldsNoFieldRendering)
{
    auto doc = Open({TestPage{}, TestPage{}});
    const QString made = QStringLiteral("Start creating page no 2");
    const QString rendered = QStringLiteral("Render form fields");
    const int madeBefore = LogLines(made), renderedBefore = LogLines(rendered);
    auto lock = doc->Lock();
    auto first = doc->GetPdfPage(2);
    auto second = doc->GetPdfPage(2);
    EXPECT_EQ(LogLines(made), madeBefore + 2);
    QVector<QVector<QImage>> pictures(2);
    first->RenderFormFields(1, 1, 1, 1, QSize(), pictures, QColor());
    EXPECT_TRUE(pictures.isEmpty());
    EXPECT_EQ(LogLines(rendered), renderedBefore);
}

// One entry of three pictures per form field, in field order; a field of
// no area keeps three null pictures.
TEST_F(PdfPageTest, FormFieldPicturesComeThreeAFieldInFieldOrder)
{
    std::map<std::uint64_t, std::string> objects;
    objects[100] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /V (one) /Rect [10 10 110 30] /P 10 0 R >>";
    objects[101] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /Rect [10 40 110 40] /P 10 0 R >>";
    objects[102] = "<< /Type /Annot /Subtype /Widget /FT /Btn /T (c) /V /Off /AS /Off /Rect [10 50 30 70] /P 10 0 R >>";
    auto doc = std::make_unique<PdfDocument>(
        Put("fields.pdf",
            Tavro::Test::MakePdf({TestPage{"/MediaBox [0 0 200 200] /Annots [100 0 R 101 0 R 102 0 R]"}},
                                 "/AcroForm << /Fields [100 0 R 101 0 R 102 0 R] /DA (/Helv 10 Tf 0 g) >>", "",
                                 objects)),
        QString(), nullptr);
    auto lock = doc->Lock();
    const auto page = doc->GetPdfPage(1);
    ASSERT_EQ(page->GetNumberOfFormFields(), 3u);
    QVector<QVector<QImage>> pictures(7);
    page->RenderFormFields(1, 1, 2, 2, QSize(), pictures, QColor());
    ASSERT_EQ(pictures.size(), 3);
    for (const auto& entry : pictures) EXPECT_EQ(entry.size(), 3);
    EXPECT_FALSE(pictures[0][0].isNull());
    EXPECT_EQ(pictures[0][0].size(), QSize(200, 40));  // 100 x 20 points at 2 pixels a point
    for (const QImage& image : pictures[1]) EXPECT_TRUE(image.isNull());
    EXPECT_FALSE(pictures[2][0].isNull());
}

// The page's picture carries the widgets no field item shows: every widget
// of a file without a form, and one with no field type where the form lists
// it; a field the form lists is left to its item. On screen NoView ones
// stay out, on paper all without the Print flag.
TEST_F(PdfPageTest, ThePictureShowsTheWidgetsNoFieldItemShows)
{
    const auto form = [](const char* colour) {
        return DalTest::StreamObject(std::string(colour) + " rg 0 0 10 10 re f",
                                     " /Type /XObject /Subtype /Form /BBox [0 0 10 10]");
    };
    std::map<std::uint64_t, std::string> objects;
    // Quarters of a 40 x 40 page: typeless printed (top left), text field
    // printed (top right), typeless not printed (bottom left), typeless
    // printed but NoView (bottom right).
    objects[100] = "<< /Type /Annot /Subtype /Widget /Rect [0 20 20 40] /F 4 /AP << /N 101 0 R >> >>";
    objects[101] = form("0 0 1");
    objects[102] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /Rect [20 20 40 40] /F 4 /AP << /N 103 0 R >> >>";
    objects[103] = form("0 1 0");
    objects[104] = "<< /Type /Annot /Subtype /Widget /Rect [0 0 20 20] /F 0 /AP << /N 105 0 R >> >>";
    objects[105] = form("1 0 0");
    objects[106] = "<< /Type /Annot /Subtype /Widget /Rect [20 0 40 20] /F 36 /AP << /N 107 0 R >> >>";
    objects[107] = form("1 1 0");
    const std::string page = "/MediaBox [0 0 40 40] /Annots [100 0 R 102 0 R 104 0 R 106 0 R]";
    const QColor white(Qt::white), blue(Qt::blue), green(Qt::green), red(Qt::red), yellow(Qt::yellow);
    struct Case {
        bool withForm, printing;
        QColor topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {false, false, blue, green, red, white},
        {false, true, blue, green, white, yellow},
        {true, false, blue, white, red, white},
        {true, true, blue, white, white, yellow},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.withForm) + std::to_string(c.printing));
        const std::string catalog = c.withForm ? "/AcroForm << /Fields [100 0 R 102 0 R] >>" : "";
        auto doc = std::make_unique<PdfDocument>(
            Put("widgets" + std::to_string(n++) + ".pdf", Tavro::Test::MakePdf({TestPage{page}}, catalog, "", objects)),
            QString(), nullptr);
        auto lock = doc->Lock();
        QImage image(40, 40, QImage::Format_RGB888);
        ASSERT_TRUE(doc->GetPdfPage(1)->Render(image, nullptr, {}, c.printing));
        EXPECT_EQ(image.pixelColor(10, 10), c.topLeft);
        EXPECT_EQ(image.pixelColor(30, 10), c.topRight);
        EXPECT_EQ(image.pixelColor(10, 30), c.bottomLeft);
        EXPECT_EQ(image.pixelColor(30, 30), c.bottomRight);
    }
}

}  // namespace
