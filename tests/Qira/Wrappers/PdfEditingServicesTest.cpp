// The document services for editing: font handles, images, new annotations,
// the annotation and field lookups, groups, attachments and certificates.
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <future>
#include <regex>
#include <tuple>
#include <limits>

#include "Annotations/AnnotationTestUtil.h"
#include "Qira/AcroForms/acroformfield.h"
#include "Qira/Annotations/annotation.h"
#include "Qira/Annotations/typedannotations.h"
#include "Qira/Wrappers/PdfFont.h"
#include "varn/dal/Document.h"
#include "varn/dal/Page.h"
#include "varn/dal/WatermarkAnnotation.h"
#include "varn/dal/Action.h"
#include "varn/dal/Destination.h"
#include "varn/dal/LinkAnnotation.h"
#include "varn/io/Buffers.h"
#include "Qira/Wrappers/ActionExecuter.h"

using namespace Corvane::Qira;
namespace Bast = Corvane::Bast;

namespace Tavro::Test {
namespace {

// The first record's code name and first data string of a caught list.
struct Raised {
    // An empty code means that nothing was raised, and the code "empty" that a list without
    // records was. A test can therefore tell a call that passed from one that failed without a
    // reason.
    std::string code, data;
};
// Runs f at once and reads what it raises. Only Bast::Errors is caught, so an exception of another
// type passes through and fails the test by itself. The first record is reported, not the last,
// which matters when a list gathers several records on its way up.
template <class F>
Raised RaisedBy(F&& f)
{
    try {
        f();
    } catch (const Bast::Errors& e) {
        // An empty list has no front record to read, so it gets its own marker before front() is
        // touched.
        if (e.empty()) return {"empty", ""};
        return {e.front().GetCode(), Bast::U16ToU8(e.front().Data1)};
    }
    return {};
}

class EditingServicesTest : public AnnotationFixture {
protected:
    // The libraries as the document tests start them, with the program's
    // own data folder too: new annotations take their icons from it.
    void SetUp() override
    {
        App();
        // A failed ASSERT in SetUp leaves SetUp at once, and the test framework then does not run
        // the test body, so no test works on libraries that did not start.
        ASSERT_TRUE(Bast::Initialize().empty());
        InitFileSystem();
        const Bast::Errors e = Corvane::Varn::DAL::Initialize(
            {Bast::StrToWStr(TAVRO_TEST_DATA), Bast::StrToWStr(TAVRO_TEST_DATA "/../../data")}, L"", nullptr, 1, 3, 6,
            true);
        ASSERT_TRUE(e.empty()) << Bast::U16ToU8(e.ToString(true));
        // Set only once both libraries have started. An assertion that fails above returns before
        // this line and leaves the flag as it was.
        started = true;
        // Several tests build their target paths from Files() themselves, without writing a file
        // there first, so the folder has to exist before the body runs.
        fs::create_directories(Files());
    }
    // A one-page document of 200 x 100 points whose page carries annots.
    std::unique_ptr<PdfDocument> OnePage(const std::vector<std::string>& annots = {},
                                         const std::string& entries = "/MediaBox [0 0 200 100]")
    {
        return Open({AnnotatedPage{entries, annots}});
    }
    // The annotation's normal appearance over white, w x h pixels for its
    // rectangle.
    static QImage Rendered(const AnnotationPtr& a, int w, int h)
    {
        // Three bytes a pixel, which has to agree with the 3 handed to Render below.
        QImage image(w, h, QImage::Format_RGB888);
        // A new QImage holds undefined pixels. The white also stands for the paper wherever the
        // appearance draws nothing.
        image.fill(Qt::white);
        // The annotation's own rectangle is the area drawn, so it fills the whole image: a 40 x 20
        // rectangle in 40 x 20 pixels gives one pixel a point. The row length comes from the image
        // because QImage pads rows to four bytes; 5 pixels take 15 bytes but a row of 16.
        const RectXUS r = a->GetBoundingRect();
        a->Render(0, image.bits(), w, h, 3, {}, false, -image.bytesPerLine(), RectAltXUS(r.x0, r.y0, r.x1, r.y1), 0);
        return image;
    }
};

TEST_F(EditingServicesTest, StandardFontsFillTheMapByNameAndHaveNoLibraryFont)
{
    QMap<QString, PdfFont::Ptr> fonts;
    // A system font already sits under one of the standard names. The call has to replace it: the
    // map then holds 14 entries, and the kind read under this key is the standard one.
    fonts.insert(QStringLiteral("Helvetica"), std::make_shared<PdfSysFont>("Helvetica", L"/x.ttf"));
    PdfStdFont::GetStandardFonts(fonts);
    ASSERT_EQ(fonts.size(), 14);
    // QMap keeps its keys sorted, so the first and last key are the alphabetical ends, whatever
    // order the fonts were inserted in.
    EXPECT_EQ(fonts.firstKey(), QStringLiteral("Courier"));
    EXPECT_EQ(fonts.lastKey(), QStringLiteral("ZapfDingbats"));
    EXPECT_EQ(fonts.value(QStringLiteral("Helvetica"))->GetKind(), PdfFont::StandardFont);
    for (auto it = fonts.constBegin(); it != fonts.constEnd(); ++it) {
        EXPECT_EQ((*it)->GetName(), it.key());
        EXPECT_EQ((*it)->GetNativeFont(), nullptr);
    }
    // The constructor counts from zero, so 13 is the last of the 14 fonts.
    EXPECT_EQ(PdfStdFont(13).GetName(), QStringLiteral("ZapfDingbats"));

    // The text watermark needs a library font.
    auto doc = OnePage();
    const auto page = doc->GetPdfPage(1);
    const auto standard = std::make_shared<PdfStdFont>(4);
    const Raised r = RaisedBy([&] {
        page->AddTextWatermarkAnnotation(RectXUS(10, 10, 100, 50), QStringLiteral("x"), standard, 12, Qt::black,
                                         Qt::AlignLeft, 1, 0, QStringLiteral("w"));
    });
    EXPECT_EQ(r.code, "Qira::ERR_WRONG_PARAM");
}

TEST_F(EditingServicesTest, AddImageRefusesNullAndOversizedImages)
{
    auto doc = OnePage();
    // AddImage both raises its error and writes it to the list the caller passed, so the list
    // holds one record although the call never returned.
    Bast::Errors errors;
    // A null image is refused under another code than one that is too large, so a caller can tell
    // the two apart.
    const Raised null = RaisedBy([&] { doc->AddImage(QImage(), &errors); });
    EXPECT_EQ(null.code, "Qira::ERR_UNKNOWN");
    EXPECT_EQ(null.data, "0");
    EXPECT_EQ(errors.size(), 1u);
    // One pixel past the side limit and a single row high: the side alone has to be enough for the
    // refusal, as the image holds very few pixels.
    EXPECT_EQ(RaisedBy([&] { doc->AddImage(QImage(PdfDocument::kMaxImageSide + 1, 1, QImage::Format_Grayscale8)); }).code,
              "Qira::ERR_WRONG_PARAM");
    // This is 120 million pixels, but at one bit each a row takes 2,500 bytes and the whole image
    // 15 MB, so the test stays small while the picture counts as oversized.
    EXPECT_EQ(RaisedBy([&] { doc->AddImage(QImage(20000, 6000, QImage::Format_Mono)); }).code,
              "Qira::ERR_WRONG_PARAM");
}

// Every format ends up as the picture it shows: the left half black, the
// right half white, rendered through an image watermark over the page.
TEST_F(EditingServicesTest, ImageWatermarksShowTheirImageInEveryFormat)
{
    struct Case {
        const char* name;
        QImage::Format format;
        bool whiteFirst;  // Mono: colour 0 is white
    };
    const Case cases[] = {{"mono, colour 0 white", QImage::Format_Mono, true},
                          {"mono, colour 0 black", QImage::Format_Mono, false},
                          {"grey", QImage::Format_Grayscale8, false},
                          {"rgb32", QImage::Format_RGB32, false},
                          {"argb32", QImage::Format_ARGB32, false},
                          {"premultiplied", QImage::Format_ARGB32_Premultiplied, false},
                          {"indexed", QImage::Format_Indexed8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference picture: columns 0 to 19 are black and 20 to 39 white. Each case is made
        // from it, so all of them have to look the same once rendered.
        QImage source(40, 20, QImage::Format_RGB32);
        source.fill(Qt::white);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) source.setPixel(x, y, qRgb(0, 0, 0));
        QImage image;
        // The two-colour images are built by hand so that the test decides which index is white. A
        // plain conversion would choose the colour table itself, and the two cases could not be
        // told apart.
        if (c.format == QImage::Format_Mono) {
            image = QImage(40, 20, QImage::Format_Mono);
            image.setColorCount(2);
            const QRgb first = c.whiteFirst ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            const QRgb second = c.whiteFirst ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            image.setColor(0, first);
            image.setColor(1, second);
            // Each pixel stores the index of its colour, not the colour. Column 5 is black: with
            // white first it gets index 1, with black first index 0, and both tables turn that
            // back into black. The comparison holds because qRgb and pixel() both carry full
            // alpha.
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 40; ++x) image.setPixel(x, y, (source.pixel(x, y) == first) ? 0 : 1);
        } else {
            image = source.convertToFormat(c.format);
        }
        // The page, the watermark's rectangle and its size are all 40 x 20, so no scaling blurs
        // the edge between the halves.
        auto doc = OnePage({}, "/MediaBox [0 0 40 20]");
        const auto pdfImage = doc->AddImage(image);
        ASSERT_TRUE(pdfImage);
        const auto added = doc->GetPdfPage(1)->AddImageWatermarkAnnotation(RectXUS(0, 0, 40, 20), pdfImage,
                                                                           SizeXUS(40, 20), 0, QStringLiteral("wm"));
        ASSERT_TRUE(added);
        const QImage shown = Rendered(added, 40, 20);
        // The samples lie 15 pixels to either side of the edge at column 20, and the limits leave
        // room for smoothing. A swapped colour table would give white at 5 and black at 35 and
        // fail both checks.
        EXPECT_LT(qGray(shown.pixel(5, 10)), 64);
        EXPECT_GT(qGray(shown.pixel(35, 10)), 192);
    }
    // A grey image stays grey.
    QImage grey(8, 8, QImage::Format_Grayscale8);
    // For an 8-bit image fill() takes the low byte of the number as the pixel. The low byte of
    // qRgb(128, 128, 128) is 128, the grey that is wanted.
    grey.fill(qRgb(128, 128, 128));
    auto doc = OnePage({}, "/MediaBox [0 0 8 8]");
    const auto added = doc->GetPdfPage(1)->AddImageWatermarkAnnotation(RectXUS(0, 0, 8, 8), doc->AddImage(grey),
                                                                       SizeXUS(8, 8), 0, QStringLiteral("g"));
    const QRgb px = Rendered(added, 8, 8).pixel(4, 4);
    // A tolerance of 8 allows for rounding on the way through the document and the renderer. Red
    // and blue must still agree exactly, or the grey would have taken on a tint.
    EXPECT_NEAR(qRed(px), 128, 8);
    EXPECT_EQ(qRed(px), qBlue(px));
}

TEST_F(EditingServicesTest, WatermarkAnglesComeIntoOneTurn)
{
    // The angle is negated and then brought into the range from 0 up to but not including 360. So
    // 90 becomes -90 and then 270, 400 becomes -400 and then 320, and -30 becomes 30.
    const std::pair<double, double> cases[] = {{0, 0}, {90, 270}, {-30, 30}, {400, 320}, {360, 0}, {-720, 0}};
    for (const auto& [in, out] : cases) EXPECT_DOUBLE_EQ(PdfPage::WatermarkPageAngle(in), out) << in;
    // At 1e17 neighbouring doubles lie 16 apart, and at 1e300 taking away 360 changes nothing, so
    // a loop of single turns would never end. The exact angle means little at such sizes; only the
    // range is checked, with 360 itself outside it.
    for (double huge : {1e300, -1e300, 1e17}) {
        const double a = PdfPage::WatermarkPageAngle(huge);
        EXPECT_TRUE(a >= 0 && a < 360) << huge;
    }
    // Neither value has a remainder after whole turns, so they are refused instead of being stored
    // as an angle.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(RaisedBy([&] { PdfPage::WatermarkPageAngle(bad); }).code, "Qira::ERR_WRONG_PARAM");

    // The stored angle is the one the page gets.
    auto doc = OnePage();
    QImage image(4, 4, QImage::Format_RGB888);
    image.fill(Qt::red);
    const auto added = doc->GetPdfPage(1)->AddImageWatermarkAnnotation(RectXUS(10, 10, 50, 50), doc->AddImage(image),
                                                                       SizeXUS(40, 40), -30, QStringLiteral("a"));
    // The native object is read under the document's lock. The lock is declared after the
    // document, so it is released before the document is destroyed.
    auto lock = doc->Lock();
    const auto wm = std::dynamic_pointer_cast<Corvane::Varn::DAL::Watermark>(added->GetNative());
    ASSERT_TRUE(wm);
    // The call was given -30, and the stored rotation is the converted 30, the same value the
    // table above expects.
    EXPECT_NEAR(wm->GetRotation().Get(), 30, 1e-9);
}

TEST_F(EditingServicesTest, BadStampAlignmentAndToolNumbersAreRefused)
{
    auto doc = OnePage();
    const auto page = doc->GetPdfPage(1);
    const RectXUS rect(10, 10, 60, 40);
    // 31 is the first number past the last stamp, 30, and -1 the first below the range. The
    // refused number travels as the error's data, so a message can name it.
    for (int stamp : {31, -1, 1000}) {
        const Raised r = RaisedBy([&] { page->AddStampAnnotation(rect, stamp); });
        EXPECT_EQ(r.code, "Qira::ERR_WRONG_PARAM") << stamp;
        EXPECT_EQ(r.data, std::to_string(stamp));
    }
    const auto stamp = page->AddStampAnnotation(rect, 30);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->GetType(), AnnotationType::Stamp);
    EXPECT_EQ(PdfPage::StampName(30), std::string("SHWitness"));

    QMap<QString, PdfFont::Ptr> installed;
    doc->GetSystemFonts(installed);
    // What follows needs a library font, and which fonts exist depends on the machine. The skip
    // comes after the stamp checks, so those run everywhere.
    if (installed.isEmpty()) GTEST_SKIP() << "no installed fonts";
    // The static cast counts on GetSystemFonts putting nothing but PdfSysFont handles into the
    // map.
    const auto sys = std::static_pointer_cast<PdfSysFont>(installed.first());
    QString name, again;
    PdfFont::Ptr font, second;
    bool isNew = false;
    doc->AddSystemFont(sys->GetFaceName(), sys->GetIdentification(), name, font, isNew);
    EXPECT_TRUE(isNew);
    ASSERT_TRUE(font && font->GetNativeFont());
    // The same face and identification again: the document reports the font as not new and gives
    // back the name it chose the first time.
    doc->AddSystemFont(sys->GetFaceName(), sys->GetIdentification(), again, second, isNew);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(again, name);
    Bast::Errors errors;
    // The font is a usable library font here, so the alignment 8 (Qt::AlignJustify) is the only
    // thing left to refuse. The data has to be checked as well, because a font without a library
    // handle is refused under the same code.
    const Raised r = RaisedBy([&] {
        page->AddTextWatermarkAnnotation(rect, QStringLiteral("x"), font, 12, Qt::black, 8, 1, 0, QStringLiteral("t"),
                                         &errors);
    });
    EXPECT_EQ(r.code, "Qira::ERR_WRONG_PARAM");
    EXPECT_EQ(r.data, "8");
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(page->AddTextWatermarkAnnotation(rect, QStringLiteral("x"), font, 12, Qt::black, Qt::AlignHCenter, 1,
                                                 0, QStringLiteral("t")));
    // No annotation for an unknown tool.
    EXPECT_EQ(page->AddAnnotation(3, rect), nullptr);
    // These are the one good stamp and the one good text watermark. The refused calls before and
    // between them left nothing on the page.
    EXPECT_EQ(page->GetAnnotations()->size(), 2);
}

TEST_F(EditingServicesTest, NewAnnotationsSitAtTheInverseOfThePageMatrix)
{
    struct Case {
        const char* entries;
    };
    // The plain page has the simplest matrix; the other two turn it by 90 degrees and scale it by
    // two. The rectangle goes in and is read back in page space, so it has to return unchanged
    // from all three.
    for (const char* entries : {"/MediaBox [0 0 200 100]", "/MediaBox [0 0 200 100] /Rotate 90",
                                "/MediaBox [0 0 200 100] /UserUnit 2"}) {
        SCOPED_TRACE(entries);
        auto doc = OnePage({}, entries);
        const auto page = doc->GetPdfPage(1);
        // The rectangle is 30 wide and 40 high. With unequal sides, a conversion that swaps width
        // and height on the turned page shows up in the corners.
        const RectXUS rect(10, 20, 40, 60);
        const auto added = page->AddAnnotation(0, rect);
        ASSERT_TRUE(added);
        const RectXUS back = added->GetBoundingRect();
        EXPECT_NEAR(back.x0, rect.x0, 0.01);
        EXPECT_NEAR(back.y0, rect.y0, 0.01);
        EXPECT_NEAR(back.x1, rect.x1, 0.01);
        EXPECT_NEAR(back.y1, rect.y1, 0.01);
        // Two at one place never clash: their names are generated.
        EXPECT_TRUE(page->AddAnnotation(0, rect));
    }
}

TEST_F(EditingServicesTest, LookupsDeliverTheirOwnSetsOfAnnotations)
{
    auto doc = Open({AnnotatedPage{"/MediaBox [0 0 200 100]",
                                   {"/Subtype /Popup /Rect [0 0 10 10]", "/Subtype /Text /Rect [20 20 30 30]"}},
                     AnnotatedPage{"/MediaBox [0 0 200 100]", {"/Subtype /Watermark /Rect [0 0 50 50]"}},
                     AnnotatedPage{},
                     AnnotatedPage{"/MediaBox [0 0 200 100]",
                                   {"/Subtype /FreeText /Rect [10 10 110 60] /RD [5 10 15 20] /DA (/Helv 9 Tf 0 g)"}}});
    const auto first = doc->GetPdfPage(1);
    // A pop-up is passed over with a null pointer and no error, but it keeps its place: the note
    // after it stays at index 1. An index therefore refers to the page's own list, not to the
    // shorter one that GetAnnotations returns.
    EXPECT_EQ(first->GetAnnotation(0), nullptr);
    ASSERT_TRUE(first->GetAnnotation(1));
    EXPECT_EQ(first->GetAnnotation(1)->GetType(), AnnotationType::StickyNote);
    EXPECT_EQ(first->GetAnnotations()->size(), 1);
    QVector<AnnotationPtr> roots;
    // The root look-up includes the pop-up that the other two leave out, and it appends to the
    // caller's vector. A second call takes it from 2 entries to 4, so a caller who wants a fresh
    // list has to clear it first.
    EXPECT_TRUE(first->GetRootAnnotations(roots));
    ASSERT_EQ(roots.size(), 2);
    EXPECT_EQ(roots[0]->GetType(), AnnotationType::PopUp);
    EXPECT_TRUE(first->GetRootAnnotations(roots));
    EXPECT_EQ(roots.size(), 4);

    // The log may already hold such lines from earlier work, so the test compares the count before
    // and after instead of expecting exactly one.
    const int before = LogLines(QStringLiteral("Some unknown exception is caught"));
    Bast::Errors errors;
    // Index 2 is past the end. The result is null as for a pop-up, but here the list receives an
    // error and the log a line; only those tell the two cases apart.
    EXPECT_EQ(first->GetAnnotation(2, &errors), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().GetCode(), "Qira::ERR_UNKNOWN");
    EXPECT_EQ(LogLines(QStringLiteral("Some unknown exception is caught")), before + 1);

    const auto second = doc->GetPdfPage(2);
    // A watermark behaves differently in the two look-ups: asked for by index it gives null, while
    // the list of all annotations contains it.
    EXPECT_EQ(second->GetAnnotation(0), nullptr);
    ASSERT_EQ(second->GetAnnotations()->size(), 1);
    EXPECT_EQ(second->GetAnnotations()->front()->GetType(), AnnotationType::Watermark);

    const auto empty = doc->GetPdfPage(3);
    const auto none = empty->GetAnnotations();
    // A page without annotations gives an empty list, not a null pointer.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
    // One entry from another page goes in, and an empty page must neither add to it nor clear it.
    QVector<AnnotationPtr> kept{roots.front()};
    EXPECT_TRUE(empty->GetRootAnnotations(kept));
    EXPECT_EQ(kept.size(), 1);

    // The list of all annotations hands out free texts with their text area
    // kept; a single look-up leaves it to its caller.
    const auto fourth = doc->GetPdfPage(4);
    const auto listed = fourth->GetAnnotations();
    ASSERT_EQ(listed->size(), 1);
    // A plain pointer into the list, valid only while listed keeps the annotation alive.
    const auto* freeText = dynamic_cast<const FreeTextAnnotation*>(listed->front().get());
    ASSERT_NE(freeText, nullptr);
    // The rectangle is 100 x 50 points; /RD takes 5 and 15 off its width and 10 and 20 off its
    // height, which leaves 80 x 20 for the text. The stored copy has to be the same area, given as
    // corner and size instead of two corners.
    const RectXUS box = freeText->GetInnerRect();
    EXPECT_GT(box.x1 - box.x0, 0);
    EXPECT_EQ(freeText->GetStoredInnerRect(), QRectF(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0));
    const auto single = std::dynamic_pointer_cast<FreeTextAnnotation>(fourth->GetAnnotation(0));
    ASSERT_TRUE(single);
    EXPECT_TRUE(single->GetStoredInnerRect().isNull());
}

TEST_F(EditingServicesTest, WatermarksOfOneNameFormOneGroupInPageOrder)
{
    // Indices count from 0 and page numbers from 1, so pages[1] is page 2 and pages[4] is page 5.
    // The note named "w" on page 2 checks that a shared name alone does not bring an annotation
    // into a group of watermarks.
    std::vector<AnnotatedPage> pages(6, AnnotatedPage{"/MediaBox [0 0 200 100]", {}});
    pages[4].annots = {"/Subtype /Watermark /Rect [0 0 50 50] /NM (w)"};
    pages[1].annots = {"/Subtype /Watermark /Rect [0 0 50 50] /NM (w)", "/Subtype /Text /Rect [0 0 5 5] /NM (w)"};
    pages[2].annots = {"/Subtype /Watermark /Rect [0 0 50 50] /NM (v)"};
    auto doc = Open(pages);
    // The result matches the six pages. The document has only three watermarks under two names, so
    // it is no count of groups or members.
    EXPECT_EQ(doc->BuildAnnotationGroups(), 6u);
    const auto group = doc->GetAnnotationGroup(QStringLiteral("w"));
    ASSERT_EQ(group.size(), 2);
    EXPECT_EQ(group[0]->GetPageNo(), 2);
    EXPECT_EQ(group[1]->GetPageNo(), 5);
    EXPECT_EQ(doc->BuildAnnotationGroups(), 6u);
    EXPECT_EQ(doc->GetAnnotationGroup(QStringLiteral("w")).size(), 2) << "a second build lists no member twice";
    EXPECT_EQ(doc->GetAnnotationGroup(QStringLiteral("v")).size(), 1);
    // The names come back sorted: "w" is met first, on page 2, yet "v" from page 3 is listed
    // before it.
    EXPECT_EQ(doc->GetAnnotationGroupNames(), (QStringList{QStringLiteral("v"), QStringLiteral("w")}));
    // Asking for an unknown name must not create an empty group under it, which the next line
    // checks by counting the names again.
    EXPECT_TRUE(doc->GetAnnotationGroup(QStringLiteral("nothing")).isEmpty());
    EXPECT_EQ(doc->GetAnnotationGroupNames().size(), 2);
    doc->RemoveAnnotationGroup(QStringLiteral("v"));
    EXPECT_EQ(doc->GetAnnotationGroupNames(), QStringList{QStringLiteral("w")});

    // A page is noted once, in the order of its first change: 3, 1, 3 gives 3, 1.
    for (int p : {3, 1, 3}) doc->AddChangedPage(p);
    EXPECT_EQ(doc->GetChangedPages(), (QVector<int>{3, 1}));
}

// A document with an embedded file "a.txt", and on pages 2 and 5 file
// attachments, two of them named "a.txt" too and one "../../x".
std::string AttachmentsPdf()
{
    using DalTest::StreamObject;
    std::map<std::uint64_t, std::string> objects;
    std::string kids;
    const std::map<int, std::string> annots = {{1, "(a.txt)"}, {4, "(../../x)"}};
    for (int i = 0; i < 6; ++i) {
        // Page i takes object 10 + 2i and its content stream the number after it, so the six pages
        // fill 10 to 21. The attachments start at 60 + 3i, clear of both the pages and the
        // embedded file at 50 and 51.
        const std::uint64_t n = 10 + 2 * i;
        kids += std::to_string(n) + " 0 R ";
        std::string a;
        if (i == 1 || i == 4) {
            // Three objects in a row hold one attachment: the annotation, its file specification
            // and the bytes. For page 2 these are 63, 64 and 65, for page 5 they are 72, 73 and
            // 74.
            const std::uint64_t fa = 60 + 3 * i;
            const std::string file = i == 1 ? "(a.txt)" : "(../../x)";
            objects[fa] = "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 20 20] /P " + std::to_string(n) +
                          " 0 R /M (not a date) /FS " + std::to_string(fa + 1) + " 0 R >>";
            objects[fa + 1] = "<< /Type /Filespec /F " + file + " /UF " + file + " /Desc (page " +
                              std::to_string(i + 1) + ") /EF << /F " + std::to_string(fa + 2) + " 0 R >> >>";
            objects[fa + 2] = StreamObject(i == 1 ? "page two bytes" : "escaped", " /Type /EmbeddedFile");
            a = " /Annots [" + std::to_string(fa) + " 0 R]";
        }
        objects[n] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100]" + a + " /Contents " +
                     std::to_string(n + 1) + " 0 R >>";
        objects[n + 1] = StreamObject("");
    }
    // The key in the name tree is "a" while the file specification says "a.txt". The listing is
    // expected to show the latter, so the key cannot be what it takes the name from.
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(a) 50 0 R] >> >> >>";
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count 6 >>";
    objects[50] = "<< /Type /Filespec /F (a.txt) /UF (a.txt) /Desc (tree) /EF << /F 51 0 R >> >>";
    objects[51] = StreamObject("tree bytes", " /Type /EmbeddedFile /Params << /ModDate (D:20240102030405Z) >>");
    return DalTest::BuildPdf(objects);
}

TEST_F(EditingServicesTest, AttachmentsAreListedAndExportedOverAChosenFile)
{
    auto doc = std::make_unique<PdfDocument>(Put("files.pdf", AttachmentsPdf()), QString(), nullptr);
    Bast::Errors errors;
    const auto list = doc->GetAttachments(&errors);
    EXPECT_TRUE(errors.empty()) << Bast::U16ToU8(errors.ToString(true));
    // The order is the embedded file of the name tree first, then the annotations by page. The
    // look-up by name below relies on the same order.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0]->name, QStringLiteral("a.txt"));
    EXPECT_EQ(list[0]->description, QStringLiteral("tree"));
    EXPECT_EQ(list[0]->size, 10);
    EXPECT_EQ(list[0]->modified, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::LocalTime));
    EXPECT_EQ(list[0]->annotation, nullptr);
    EXPECT_EQ(list[1]->description, QStringLiteral("page 2"));
    EXPECT_EQ(list[1]->compressedSize, 14u);
    // The text "not a date" gives an invalid time but no error: the list of errors above stayed
    // empty, and the attachment is still listed.
    EXPECT_FALSE(list[1]->modified.isValid());
    EXPECT_TRUE(list[1]->annotation);
    // The listing keeps the name exactly as the file holds it, path parts included. They are
    // dropped only when a copy is written, further down.
    EXPECT_EQ(list[2]->name, QStringLiteral("../../x"));
    EXPECT_EQ(list[1]->GetData(4), QVariant(quint32(14)));
    EXPECT_EQ(list[1]->GetData(7), QVariant(0));

    // The tree's file goes first; an existing target is replaced.
    const QString target = Put("out.txt", "old contents");
    EXPECT_TRUE(doc->ExportAttachment(QStringLiteral("a.txt"), target, false));
    EXPECT_EQ(Bytes(target), "tree bytes");
    const QString missing = Q(Files() / "none.txt");
    // An unknown name must be found out before the target is opened, or an empty file would be
    // left behind.
    EXPECT_FALSE(doc->ExportAttachment(QStringLiteral("b.txt"), missing, false));
    EXPECT_FALSE(QFileInfo::exists(missing));

    // An open copy gets a bare name in the private folder, mode 0600, and
    // goes with the document.
    const QString copy = doc->ExportAttachmentCopy(QStringLiteral("../../x"));
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("x"));
    // Both sides go through Qt's absolute path, so a trailing slash on the temporary folder makes
    // no difference.
    EXPECT_EQ(QFileInfo(copy).absolutePath(), QDir(GetTempDirPath()).absolutePath());
    EXPECT_EQ(Bytes(copy), "escaped");
    struct stat st {};
    ASSERT_EQ(::stat(copy.toUtf8().constData(), &st), 0);
    // The mask removes the file-type bits that stat returns together with the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The first copy still exists at this point, so the second one gets a numbered name of its own
    // beside it.
    const QString clash = doc->ExportAttachmentCopy(QStringLiteral("../../x"));
    EXPECT_EQ(QFileInfo(clash).fileName(), QStringLiteral("x (2)"));
    // Destroying the document is what removes its open copies. The two paths are plain strings and
    // stay usable for the checks that follow.
    doc.reset();
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(clash));
}

// Two file-attachment annotations of one name, on pages 2 and 5: a name
// picks the first in page order; a date that is no PDF date is read as Qt
// writes dates; a name of no attachment writes nothing and is only logged;
// a registered export goes with the document, however often it was made.
TEST_F(EditingServicesTest, AttachmentsOfOneNameExportTheFirstInPageOrder)
{
    using DalTest::StreamObject;
    std::map<std::uint64_t, std::string> objects;
    std::string kids;
    // Keyed by the page index from 0: 1 is page 2 and 4 is page 5. Each entry holds the
    // annotation's date and the bytes of its file; the different bytes show which of the two an
    // export picked.
    const std::map<int, std::pair<std::string, std::string>> annotated = {
        {1, {"(Tue Jan 2 03:04:05 2024)", "second page"}}, {4, {"(D:20240304050607)", "fifth page"}}};
    for (int i = 0; i < 6; ++i) {
        const std::uint64_t n = 10 + 2 * i;
        kids += std::to_string(n) + " 0 R ";
        std::string a;
        if (const auto it = annotated.find(i); it != annotated.end()) {
            const std::uint64_t fa = 60 + 3 * i;
            objects[fa] = "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 20 20] /P " + std::to_string(n) +
                          " 0 R /M " + it->second.first + " /FS " + std::to_string(fa + 1) + " 0 R >>";
            objects[fa + 1] = "<< /Type /Filespec /F (dup.txt) /UF (dup.txt) /EF << /F " + std::to_string(fa + 2) +
                              " 0 R >> >>";
            objects[fa + 2] = StreamObject(it->second.second, " /Type /EmbeddedFile");
            a = " /Annots [" + std::to_string(fa) + " 0 R]";
        }
        objects[n] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100]" + a + " /Contents " +
                     std::to_string(n + 1) + " 0 R >>";
        objects[n + 1] = StreamObject("");
    }
    // There is no name tree here, so every attachment comes from an annotation and page order
    // alone decides which one a name picks.
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count 6 >>";
    auto doc = std::make_unique<PdfDocument>(Put("dup.pdf", DalTest::BuildPdf(objects)), QString(), nullptr);

    const auto list = doc->GetAttachments();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]->name, QStringLiteral("dup.txt"));
    EXPECT_EQ(list[0]->modified, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::LocalTime));
    EXPECT_EQ(list[1]->modified, QDateTime(QDate(2024, 3, 4), QTime(5, 6, 7), Qt::LocalTime));

    const QString target = Q(Files() / "dup-out.txt");
    Bast::Errors errors;
    // The third argument, true, registers the export with the document; the exports in the test
    // before passed false. Doing it twice to one path must neither fail the second time nor
    // disturb the removal at the end.
    EXPECT_TRUE(doc->ExportAttachment(QStringLiteral("dup.txt"), target, true, &errors));
    EXPECT_TRUE(doc->ExportAttachment(QStringLiteral("dup.txt"), target, true, &errors));
    EXPECT_TRUE(errors.empty()) << Bast::U16ToU8(errors.ToString(true));
    EXPECT_EQ(Bytes(target), "second page");

    const QString none = Q(Files() / "none-out.txt");
    const QString logged = QStringLiteral("Attachment: nothing.txt not found!");
    const int before = LogLines(logged);
    // The list was passed in and stays empty: a name that matches nothing counts as a plain false
    // result, not as an error.
    EXPECT_FALSE(doc->ExportAttachment(QStringLiteral("nothing.txt"), none, true, &errors));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(LogLines(logged), before + 1);
    EXPECT_FALSE(QFileInfo::exists(none));

    doc.reset();
    EXPECT_FALSE(QFileInfo::exists(target)) << "a registered export goes with the document";
}

// A PDF text string of the UTF-8 text as UTF-16BE with its byte-order
// mark, in hexadecimal (code points past the first plane as surrogates).
std::string Utf16Hex(const std::string& utf8)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out = "<FEFF";
    // Writes one 16-bit unit as four digits, highest first. The shifts 12, 8, 4 and 0 keep the
    // leading zeros, so 0x41 becomes 0041; without them a reader could not tell where one unit
    // ends.
    const auto unit = [&](unsigned u) {
        for (int shift = 12; shift >= 0; shift -= 4) out += digits[(u >> shift) & 0xF];
    };
    for (const wchar_t c : Bast::U8ToU16(utf8)) {
        const auto cp = static_cast<unsigned>(c);
        if (cp > 0xFFFF) {
            // A code point above 0xFFFF is split into two units of ten bits each. For U+2000B,
            // 0x2000B - 0x10000 is 0x1000B; its upper bits 0x40 give D840 and its lower bits 0x00B
            // give DC0B.
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out + ">";
}

// Names and descriptions in other scripts (a CJK character past the first
// plane among them) are listed as the file holds them, and a name picks its
// file for an export into a folder named in another script and for an open
// copy under that very name.
TEST_F(EditingServicesTest, AttachmentsNamedInOtherScriptsAreListedAndExported)
{
    using DalTest::StreamObject;
    // The escaped bytes are the UTF-8 form of U+2000B, the character that sends Utf16Hex through
    // its surrogate branch. The rest of the name stays within single units.
    const std::string treeName = "Отчёт 報告 \xF0\xA0\x80\x8B.txt", treeDesc = "Περιγραφή";
    const std::string pageName = "مرحبا שלום.txt", pageDesc = "विवरण";
    std::map<std::uint64_t, std::string> objects;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(k) 50 0 R] >> >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [60 0 R] /Contents 11 0 R >>";
    objects[11] = StreamObject("");
    // /F holds a plain name and /UF the real one. Since the two differ, the listing can only match
    // if it prefers /UF.
    objects[50] = "<< /Type /Filespec /F (report.txt) /UF " + Utf16Hex(treeName) + " /Desc " + Utf16Hex(treeDesc) +
                  " /EF << /F 51 0 R >> >>";
    objects[51] = StreamObject("tree bytes", " /Type /EmbeddedFile");
    objects[60] = "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 20 20] /P 10 0 R /FS 61 0 R >>";
    objects[61] = "<< /Type /Filespec /F (hello.txt) /UF " + Utf16Hex(pageName) + " /Desc " + Utf16Hex(pageDesc) +
                  " /EF << /F 62 0 R >> >>";
    objects[62] = StreamObject("page bytes", " /Type /EmbeddedFile");
    auto doc = std::make_unique<PdfDocument>(Put("scripts.pdf", DalTest::BuildPdf(objects)), QString(), nullptr);

    Bast::Errors errors;
    const auto list = doc->GetAttachments(&errors);
    EXPECT_TRUE(errors.empty()) << Bast::U16ToU8(errors.ToString(true));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]->name, QString::fromStdString(treeName));
    EXPECT_EQ(list[0]->description, QString::fromStdString(treeDesc));
    EXPECT_EQ(list[1]->name, QString::fromStdString(pageName));
    EXPECT_EQ(list[1]->description, QString::fromStdString(pageDesc));

    fs::create_directories(Files() / "नई फ़ाइलें");
    const QString target = Q(Files() / "नई फ़ाइलें" / "出力.txt");
    EXPECT_TRUE(doc->ExportAttachment(QString::fromStdString(pageName), target, false, &errors));
    EXPECT_EQ(Bytes(target), "page bytes");
    // Goes to the same path as the export before it. Both files are 10 bytes long, so the
    // comparison of the bytes, not of the length, shows that the second replaced the first.
    EXPECT_TRUE(doc->ExportAttachment(QString::fromStdString(treeName), target, false, &errors));
    EXPECT_EQ(Bytes(target), "tree bytes");
    const QString copy = doc->ExportAttachmentCopy(QString::fromStdString(treeName), &errors);
    EXPECT_EQ(QFileInfo(copy).fileName(), QString::fromStdString(treeName));
    EXPECT_EQ(Bytes(copy), "tree bytes");
    EXPECT_TRUE(errors.empty()) << Bast::U16ToU8(errors.ToString(true));
}

// A page with an unsigned signature field of zero width, a signed one and
// a text field, through the form's Fields.
std::string FieldsPdf(bool withSigned, bool visibleText)
{
    using DalTest::StreamObject;
    std::map<std::uint64_t, std::string> objects;
    // The page lists widgets and the form lists fields. For the first two these are one and the
    // same object, so both strings start equal; the signed field adds its widget to one and its
    // parent to the other.
    std::string annots = "30 0 R 32 0 R", fields = "30 0 R 32 0 R";
    objects[30] = "<< /Type /Annot /Subtype /Widget /FT /Sig /T (empty) /Rect [10 10 10 40] /P 10 0 R >>";
    // The text field is 40 points wide or, with both edges at 50, has no width at all. Nothing
    // else in the document can be visible, so this alone decides the answer of the visible-field
    // query.
    objects[32] = std::string("<< /Type /Annot /Subtype /Widget /FT /Tx /T (text) /Rect [50 10 ") +
                  (visibleText ? "90" : "50") + " 40] /P 10 0 R >>";
    if (withSigned) {
        // Name, type and value sit on the parent and only the rectangle on the widget. Reading the
        // widget's name or signature therefore has to go up to the parent.
        objects[34] = "<< /FT /Sig /T (parent) /V 36 0 R /Kids [35 0 R] >>";
        objects[35] = "<< /Type /Annot /Subtype /Widget /Parent 34 0 R /Rect [0 0 0 0] /P 10 0 R >>";
        // The value has no real signature bytes. The test still expects the field to count as
        // signed, so IsSigned tells that a value is there, not that the signature holds.
        objects[36] = "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <00> /ByteRange [0 0 0 0] >>";
        annots += " 35 0 R";
        fields += " 34 0 R";
    }
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [" + annots + "] /Contents 11 0 R >>";
    objects[11] = StreamObject("");
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    return DalTest::BuildPdf(objects);
}

TEST_F(EditingServicesTest, FieldQueriesSeeKindsSignaturesAndVisibleRectangles)
{
    auto doc = std::make_unique<PdfDocument>(Put("fields.pdf", FieldsPdf(true, false)), QString(), nullptr);
    const auto page = doc->GetPdfPage(1);
    ASSERT_EQ(page->GetNumberOfFormFields(), 3u);
    const auto sig = page->GetFormField(0);
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->GetType(), AcroFormField::Signature);
    ASSERT_TRUE(std::dynamic_pointer_cast<SignatureAcroForm>(sig));
    EXPECT_FALSE(std::dynamic_pointer_cast<SignatureAcroForm>(sig)->IsSigned());
    EXPECT_EQ(page->GetFormField(1)->GetType(), AcroFormField::Text);
    EXPECT_EQ(page->GetFormField(2)->GetName(), QStringLiteral("parent"));
    // One past the last index gives null without raising anything.
    EXPECT_EQ(page->GetFormField(3), nullptr);
    const auto all = page->GetFormFields();
    ASSERT_EQ(all.size(), 3);
    // The list of all fields must be in the order of the single look-up, as an index taken from
    // one may be used with the other.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(all[i]->GetName(), page->GetFormField(quint32(i))->GetName()) << i;
    const RectXUS r = page->GetFormField(1)->GetPageRect();
    EXPECT_NEAR(r.y0, 60, 1e-9);  // top-left origin: 100 - 40

    // Five null entries go in and one signed field comes out, so the call clears what the caller
    // passes instead of adding to it.
    QVector<SignatureAcroFormPtr> signatures(5);
    EXPECT_EQ(doc->GetSignatureFields(signatures), 1u);
    ASSERT_EQ(signatures.size(), 1);
    EXPECT_TRUE(signatures[0]->IsSigned());
    // All three rectangles lack an area: the empty signature and the text field have no width, the
    // signed one neither width nor height.
    EXPECT_FALSE(doc->HasVisibleFormFields());

    auto unsignedDoc = std::make_unique<PdfDocument>(Put("fields2.pdf", FieldsPdf(false, true)), QString(), nullptr);
    // The result is 1 although the list ends up empty, so it is not the number of signed fields;
    // the vector's size has to be used for that. The entry left from the first document is cleared
    // as well.
    EXPECT_EQ(unsignedDoc->GetSignatureFields(signatures), 1u);
    EXPECT_TRUE(signatures.isEmpty());
    EXPECT_TRUE(unsignedDoc->HasVisibleFormFields());
}

// A field whose rectangle cannot be read is not shown, and the query goes
// on to the fields after it rather than failing.
TEST_F(EditingServicesTest, AnUnreadableFieldRectangleDoesNotStopTheVisibleFieldQuery)
{
    using DalTest::StreamObject;
    struct Case {
        const char* name;
        const char* rect;
        bool withGoodField;
        bool visible;
    };
    // The bad rectangles hold a string in place of a number, point to object 99, which the
    // document does not define, or have three numbers instead of four. The bad field comes first
    // each time, so the good one is found only if the query goes on.
    const Case cases[] = {
        {"string-then-good.pdf", "[10 10 (wide) 40]", true, true},
        {"reference-then-good.pdf", "99 0 R", true, true},
        {"reference-only.pdf", "99 0 R", false, false},
        {"three-then-good.pdf", "[10 10 40]", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::uint64_t, std::string> objects;
        // Here every widget is also its own field, so one string serves both the page's
        // annotations and the form's fields.
        std::string annots = "30 0 R";
        objects[30] = std::string("<< /Type /Annot /Subtype /Widget /FT /Tx /T (bad) /Rect ") + c.rect + " /P 10 0 R >>";
        if (c.withGoodField) {
            objects[32] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (good) /Rect [50 10 90 40] /P 10 0 R >>";
            annots += " 32 0 R";
        }
        objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [" + annots +
                      "] /Contents 11 0 R >>";
        objects[11] = StreamObject("");
        objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + annots + "] >> >>";
        objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
        auto doc = std::make_unique<PdfDocument>(Put(c.name, DalTest::BuildPdf(objects)), QString(), nullptr);
        // The bad field still counts as a field of the page; only its visibility is denied.
        ASSERT_EQ(doc->GetPdfPage(1)->GetNumberOfFormFields(), c.withGoodField ? 2u : 1u);
        // Starts as the opposite of what is expected. If the call raised and assigned nothing, the
        // comparison below would fail too, not pass by chance.
        bool visible = !c.visible;
        EXPECT_NO_THROW(visible = doc->HasVisibleFormFields());
        EXPECT_EQ(visible, c.visible);
    }
}

TEST_F(EditingServicesTest, ACertificateThatCannotSignIsShownWithTheLockFree)
{
    auto doc = OnePage();
    int shown = 0;
    bool lockFree = false;
    PdfDocument* raw = doc.get();
    // The presenter belongs to the class, not to one document, and this one refers to local
    // variables. The previous one is kept and put back at the end, since a later call would
    // otherwise reach variables that are gone.
    const auto before = PdfDocument::SetCheckCertificateErrorPresenter([&](const Bast::Errors&) {
        ++shown;
        // The lock is tried from another thread because the calling thread might get it even while
        // holding it. The presenter may wait for a user, and during that time other threads must
        // be able to reach the document.
        auto other = std::async(std::launch::async, [raw] { auto lock = raw->LockNative(); });
        lockFree = other.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    });
    // No thumbprint and no file: the store cannot open it.
    EXPECT_FALSE(doc->CheckCertificate(CertificateInfo{}));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(lockFree);
    // A thumbprint the store does not hold is simply false.
    CertificateInfo gone;
    gone.id = std::string(20, '\x01');
    EXPECT_FALSE(doc->CheckCertificate(gone));
    PdfDocument::SetCheckCertificateErrorPresenter(before);
}

// Both link front-ends give the link an action (a go-to page link no bare
// destination), and a link needs one.
TEST_F(EditingServicesTest, NewLinksCarryTheirActions)
{
    auto doc = OnePage();
    const auto page = doc->GetPdfPage(1);
    const RectXUS rect(10, 10, 60, 40);
    const auto goTo = page->AddGoToPageLinkAnnotation(rect, 1, 1, RectXUS(), 0);
    const auto uri = page->AddGoToUriLinkAnnotation(rect, QStringLiteral("https://example.org/\u00e9"), true);
    ASSERT_TRUE(goTo && uri);
    {
        // The lock covers only the reading of the native objects and the save. The block ends it
        // before the page is asked for more links.
        auto lock = doc->Lock();
        const auto link = std::dynamic_pointer_cast<Corvane::Varn::DAL::Link>(goTo->GetNative());
        ASSERT_TRUE(link);
        EXPECT_FALSE(link->GetDestination());
        const auto action = std::dynamic_pointer_cast<Corvane::Varn::DAL::GoToAction>(link->GetAction());
        ASSERT_TRUE(action && action->GetDestination());
        const auto uriLink = std::dynamic_pointer_cast<Corvane::Varn::DAL::Link>(uri->GetNative());
        ASSERT_TRUE(uriLink);
        EXPECT_FALSE(uriLink->GetDestination());
        EXPECT_TRUE(std::dynamic_pointer_cast<Corvane::Varn::DAL::URIAction>(uriLink->GetAction()));
        std::string bytes;
        // The links are also checked in the bytes that a save writes. A bare destination would
        // appear under the key /Dest, which may be followed by a space or directly by its array,
        // so both spellings are searched for.
        doc->GetNativeDocument()->SaveCopyTo(std::make_shared<Corvane::Varn::IO::StringBuffer>(bytes), nullptr);
        EXPECT_NE(bytes.find("/GoTo"), std::string::npos);
        EXPECT_EQ(bytes.find("/Dest "), std::string::npos);
        EXPECT_EQ(bytes.find("/Dest["), std::string::npos);
    }
    // A fit type the document does not know gives no destination, which the
    // go-to action refuses; the list the caller passed holds that error.
    Bast::Errors errors;
    // The 8 is the fit type. The code comes from the lower library and not from the wrapper, and
    // it reaches the caller as it is.
    const Raised bad = RaisedBy([&] { page->AddGoToPageLinkAnnotation(rect, 1, 8, RectXUS(), 0, &errors); });
    EXPECT_EQ(bad.code, "Varn::ERR_WRONG_PARAM");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front().GetCode(), "Varn::ERR_WRONG_PARAM");
    // Only the fact that something is raised matters here: with no error the code would be empty.
    EXPECT_NE(RaisedBy([&] { page->AddLinkAnnotation(rect, nullptr); }).code, "");
    auto action = std::make_shared<PDFURIAction>(
        std::make_shared<Corvane::Varn::DAL::URIAction>(std::string("https://example.org"), false), doc.get(), nullptr);
    const auto direct = page->AddLinkAnnotation(rect, action);
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->GetType(), AnnotationType::Link);

    // A link takes only the addresses the reader follows (web and mail),
    // stored as given; any other is refused with the address as its data,
    // and the list the caller passed holds the error.
    const struct {
        const char* uri;
        bool made;
    } addresses[] = {
        {"HTTPS://example.org/a?b=1", true},
        {"mailto:someone@example.org", true},
        {"ftp://example.org/file.txt", false},
        {"chapter2.html#intro", false},
        {"javascript:alert(1)", false},
        {"file:///tmp/notes.txt", false},
        {"", false},
    };
    for (const auto& a : addresses) {
        Bast::Errors seen;
        AnnotationPtr made;
        const Raised r = RaisedBy([&] {
            // The assignment happens only if the call returns. For a refused address the pointer
            // stays null, which is why the loop moves on before it looks at the link.
            made = page->AddGoToUriLinkAnnotation(rect, QString::fromUtf8(a.uri), false, &seen);
        });
        if (!a.made) {
            // For the empty address the data is empty too, just as when nothing was raised, so the
            // code has to be checked as well.
            EXPECT_EQ(r.code, "Qira::ERR_WRONG_PARAM") << a.uri;
            EXPECT_EQ(r.data, a.uri);
            EXPECT_FALSE(seen.empty()) << a.uri;
            continue;
        }
        EXPECT_EQ(r.code, "") << a.uri;
        ASSERT_TRUE(made) << a.uri;
        // Held for the rest of this pass and released at its end, before the next address is
        // added.
        auto lock = doc->Lock();
        const auto link = std::dynamic_pointer_cast<Corvane::Varn::DAL::Link>(made->GetNative());
        ASSERT_TRUE(link);
        const auto uriAction = std::dynamic_pointer_cast<Corvane::Varn::DAL::URIAction>(link->GetAction());
        ASSERT_TRUE(uriAction) << a.uri;
        EXPECT_EQ(uriAction->GetURI(), a.uri);
    }
}

// A failure of the page reaches the caller unchanged, the list the caller
// passed holds it, and nothing is added: a rectangle without area, a file
// attachment without a file, a watermark name the page already uses.
TEST_F(EditingServicesTest, RefusedNewAnnotationsRaiseTheirErrorAndAddNothing)
{
    auto doc = OnePage();
    const auto page = doc->GetPdfPage(1);
    // The first has both x edges at 10 and the second both y edges at 10, so each lacks an area in
    // one direction only. The third, 50 x 30, is good and leaves the other arguments as the only
    // reason for a refusal.
    const RectXUS flat(10, 10, 10, 40), thin(10, 10, 60, 10), rect(10, 10, 60, 40);
    QImage picture(4, 4, QImage::Format_RGB888);
    picture.fill(Qt::red);
    const auto image = doc->AddImage(picture);
    ASSERT_TRUE(image);
    ASSERT_TRUE(page->AddImageWatermarkAnnotation(rect, image, SizeXUS(40, 40), 0, QStringLiteral("\u0417\u043d\u0430\u043a")));
    // Counted once, after the good watermark and before the cases. Anything that one refused call
    // left behind would also show in every case after it.
    const int before = page->GetAnnotations()->size();
    const struct {
        const char* what;
        std::function<void(Bast::Errors*)> add;
    } cases[] = {
        {"note, no width", [&](Bast::Errors* e) { page->AddAnnotation(0, flat, e); }},
        {"free text, no height", [&](Bast::Errors* e) { page->AddAnnotation(1, thin, e); }},
        {"caret, no width", [&](Bast::Errors* e) { page->AddAnnotation(8, flat, e); }},
        {"highlight, no height", [&](Bast::Errors* e) { page->AddHighlightAnnotation(thin, e); }},
        {"stamp, no width", [&](Bast::Errors* e) { page->AddStampAnnotation(flat, 0, e); }},
        {"attachment, no file", [&](Bast::Errors* e) {
             page->AddFileAttachmentAnnotation(rect, QString(), QString(), QStringLiteral("PushPin"), e);
         }},
        {"watermark, name taken", [&](Bast::Errors* e) {
             page->AddImageWatermarkAnnotation(rect, image, SizeXUS(40, 40), 0,
                                               QStringLiteral("\u0417\u043d\u0430\u043a"), e);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bast::Errors seen;
        std::string raised;
        // RaisedBy would report the first record. Here the last one is compared, on both sides, so
        // that a record added to only one of the two lists on the way up would be noticed.
        try {
            c.add(&seen);
        } catch (const Bast::Errors& e) {
            raised = e.empty() ? "empty" : e.LastCode();
        }
        EXPECT_NE(raised, "");
        // Stops the test if the list is empty, since the next line reads its last record.
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.LastCode(), raised);
        EXPECT_EQ(page->GetAnnotations()->size(), before);
    }
}

// An image watermark's size is given in the page space; on a page of user
// unit 2 the page's own space counts it twice over.
TEST_F(EditingServicesTest, ImageWatermarkSizeFollowsTheUserUnit)
{
    // The size passed in is 100 x 50 both times. The second page counts two units to the point of
    // the first, so 200 x 100 is expected in the file.
    for (const auto& [entries, w, h] : {std::tuple{"/MediaBox [0 0 200 100]", 100, 50},
                                        std::tuple{"/MediaBox [0 0 200 100] /UserUnit 2", 200, 100}}) {
        SCOPED_TRACE(entries);
        auto doc = OnePage({}, entries);
        QImage picture(4, 4, QImage::Format_RGB888);
        picture.fill(Qt::blue);
        // The rectangle is 40 x 15 and the size 100 x 50. As the two differ in scale and in shape,
        // the matrix can only match if it was made from the size.
        ASSERT_TRUE(doc->GetPdfPage(1)->AddImageWatermarkAnnotation(RectXUS(10, 10, 50, 25), doc->AddImage(picture),
                                                                    SizeXUS(100, 50), 0, QStringLiteral("w")));
        std::string bytes;
        {
            auto lock = doc->Lock();
            doc->GetNativeDocument()->SaveCopyTo(std::make_shared<Corvane::Varn::IO::StringBuffer>(bytes), nullptr);
        }
        // The drawing's matrix stretches the unit square to the size.
        const std::regex matrix("/Matrix \\[ ?" + std::to_string(w) + " -?0 -?0 " + std::to_string(h) + " -?0 -?0 ?\\]");
        EXPECT_TRUE(std::regex_search(bytes, matrix)) << bytes.substr(0, 4000);
    }
}

}  // namespace
}  // namespace Tavro::Test
