// The file printer's own PDF writer, read back strictly through the library:
// one page per image in order, the paper as the media box, the image's
// pixels exactly (RGB, Qt's grey, or grey for a page without colour), its
// placement centred in the printable area; a writer left without Finish keeps its pages; a target that cannot
// be written stays as it was.
#include <QImage>
#include <QPainter>

#include "Qira/Main/PrintPdfWriter.h"
#include "Wrappers/DocumentTestUtil.h"
#include "varn/cos/Document.h"
#include "varn/io/File.h"

namespace {

using namespace Corvane;
using namespace Corvane::Qira;
using Varn::COS::ObjectPtr;
namespace fs = std::filesystem;

// A small page image: a colour field with a darker band, distinct per page,
// its width not a multiple of four (rows padded in the image).
QImage PageImage(int n, int w = 21, int h = 30)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(QColor(40 * n, 200 - 30 * n, 90));
    QPainter p(&image);
    p.fillRect(2, 3 + n, w - 4, 5, QColor(10, 20 * n, 250));
    return image;
}

// Grey levels only: a white page with grey and black bands.
QImage GreyImage()
{
    QImage image(23, 17, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(0, 2, 23, 3, QColor(128, 128, 128));
    p.fillRect(4, 8, 10, 6, Qt::black);
    return image;
}

std::string Packed(const QImage& image, bool grey)
{
    std::string out;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* p = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 3) {
            if (grey) out.push_back(char(qGray(p[0], p[1], p[2])));
            else out.append(reinterpret_cast<const char*>(p), 3);
        }
    }
    return out;
}

struct ReadPage {
    std::vector<double> mediaBox;
    std::string content;
    std::int64_t width = 0, height = 0;
    std::string colorSpace;
    std::string pixels;
};

class PrintPdfWriterTest : public Tavro::Test::DocumentFixture {
protected:
    // The pages of the file, read with a strict open (a damaged table or a
    // wrong offset fails it).
    std::vector<ReadPage> Read(const QString& path)
    {
        std::vector<ReadPage> out;
        auto file = std::make_shared<Varn::IO::File>(QStringToWString(path), false, true);
        Varn::COS::Document doc(file, true, nullptr, 0, Varn::COS::DocumentOptions{}, nullptr);
        EXPECT_FALSE(doc.WasRebuilt());
        const auto get = [&](const ObjectPtr& v) { return v && v->IsReference() ? doc.GetObject(v->GetID()) : v; };
        const ObjectPtr root = doc.GetObject(doc.GetRootID());
        const ObjectPtr pages = get(root->GetDictionary().Get("Pages"));
        const ObjectPtr kids = get(pages->GetDictionary().Get("Kids"));
        EXPECT_EQ(get(pages->GetDictionary().Get("Count"))->ToInt(), std::int64_t(kids->GetArray().Count()));
        for (const ObjectPtr& kid : kids->GetArray()) {
            const ObjectPtr page = get(kid);
            ReadPage r;
            for (const ObjectPtr& v : get(page->GetDictionary().Get("MediaBox"))->GetArray()) r.mediaBox.push_back(v->ToDouble());
            Varn::COS::Object content = *get(page->GetDictionary().Get("Contents"));
            doc.DecodeIndirectObject(content);
            r.content = content.Text();
            const ObjectPtr resources = get(page->GetDictionary().Get("Resources"));
            const ObjectPtr xobjects = get(resources->GetDictionary().Get("XObject"));
            Varn::COS::Object image = *get(xobjects->GetDictionary().Get("Im0"));
            r.width = image.GetDictionary().Get("Width")->ToInt();
            r.height = image.GetDictionary().Get("Height")->ToInt();
            r.colorSpace = image.GetDictionary().Get("ColorSpace")->Text();
            doc.DecodeIndirectObject(image);
            r.pixels = image.Text();
            out.push_back(std::move(r));
        }
        return out;
    }
};

// Letter paper with 10 pt margins at the top and left, 20 pt at the bottom
// and right (asymmetric, so that the origin shows).
const QSizeF kPaper(612, 792);
const QRectF kPrintable(10, 10, 582, 762);

TEST(PrintPdfWriterContent, ScalesIntoThePrintableAreaCentred)
{
    const struct {
        QSize image;
        const char* content;
    } cases[] = {
        // The printable area's own proportions: it fills the area.
        {QSize(582, 762), "q 582 0 0 762 10 20 cm /Im0 Do Q"},
        // Narrower: full height, centred across.
        {QSize(300, 762), "q 300 0 0 762 151 20 cm /Im0 Do Q"},
        // Wider (at a lower resolution): full width, centred down.
        {QSize(291, 200), "q 582 0 0 400 10 201 cm /Im0 Do Q"},
    };
    for (const auto& c : cases) EXPECT_EQ(PrintPdfWriter::PageContent(kPaper, kPrintable, c.image), c.content);
}

TEST(PrintPdfWriterColour, OnlyRowsOfEqualRedGreenAndBlueAreGrey)
{
    const struct {
        std::vector<uchar> rgb;
        bool grey;
    } cases[] = {
        {{255, 255, 255, 255, 255, 255}, true},             // one value throughout
        {{7, 7, 7}, true},                                 // a single pixel
        {{0, 0, 0, 128, 128, 128, 255, 255, 255}, true},   // grey levels
        {{0, 0, 0, 128, 128, 128, 255, 255, 254}, false},  // the last pixel's blue
        {{0, 0, 1}, false},
        {{9, 8, 9, 5, 5, 5}, false},                      // the first pixel's green
        {{5, 5, 5, 6, 6, 6, 6, 5, 5, 5, 5, 5}, false},    // a red among equal neighbours
    };
    for (const auto& c : cases) {
        const int width = int(c.rgb.size() / 3);
        std::vector<uchar> grey(std::size_t(width), 1);
        EXPECT_EQ(PrintPdfWriter::GreyRow(c.rgb.data(), width, grey.data()), c.grey) << width;
        if (!c.grey) continue;
        for (int x = 0; x < width; ++x) EXPECT_EQ(grey[std::size_t(x)], c.rgb[std::size_t(3 * x)]);
    }
}

TEST_F(PrintPdfWriterTest, PagesInOrderWithTheirPixelsInColourAndGrey)
{
    for (const bool grey : {false, true}) {
        for (const int workers : {1, 3}) {
            const QString out = Put("out.pdf", "old");
            std::vector<QImage> images;
            {
                PrintPdfWriter writer(out, kPaper, kPrintable, grey, workers);
                for (int n = 0; n < 5; ++n) {
                    // Page 4 is without colour (text on white, say).
                    images.push_back(n == 3 ? GreyImage() : PageImage(n, n == 2 ? 40 : 21));
                    writer.AddPage(images.back());
                }
                // Nothing replaces the target before the file is complete.
                EXPECT_EQ(Bytes(out), "old");
                writer.Finish();
                EXPECT_EQ(writer.GetPageCount(), 5);
            }
            const std::vector<ReadPage> pages = Read(out);
            ASSERT_EQ(pages.size(), images.size()) << grey << workers;
            for (std::size_t i = 0; i < pages.size(); ++i) {
                const ReadPage& p = pages[i];
                EXPECT_EQ(p.mediaBox, (std::vector<double>{0, 0, 612, 792}));
                EXPECT_EQ(p.content, PrintPdfWriter::PageContent(kPaper, kPrintable, images[i].size()));
                EXPECT_EQ(p.width, images[i].width());
                EXPECT_EQ(p.height, images[i].height());
                const bool asGrey = grey || i == 3;
                EXPECT_EQ(p.colorSpace, asGrey ? "DeviceGray" : "DeviceRGB");
                EXPECT_TRUE(p.pixels == Packed(images[i], asGrey)) << "page " << i << " grey " << grey;
            }
        }
    }
}

// A cancelled run drops its writer without Finish: the file still gets the
// pages added; one without any page is a file of no pages.
TEST_F(PrintPdfWriterTest, LeftWithoutFinishKeepsItsPages)
{
    for (const int count : {0, 2}) {
        const QString out = Put("cancelled.pdf", "");
        {
            PrintPdfWriter writer(out, kPaper, kPrintable, false, 2);
            for (int n = 0; n < count; ++n) writer.AddPage(PageImage(n));
        }
        EXPECT_EQ(Read(out).size(), std::size_t(count));
    }
}

TEST_F(PrintPdfWriterTest, RefusalsLeaveTheTargetAsItWas)
{
    // A folder that does not exist: nothing is made.
    const QString missing = Q(Files() / "no-such-folder" / "out.pdf");
    EXPECT_THROW((PrintPdfWriter{missing, kPaper, kPrintable, false, 1}), Bast::Errors);
    EXPECT_FALSE(fs::exists(Files() / "no-such-folder"));

    const QString out = Put("kept.pdf", "old");
    PrintPdfWriter writer(out, kPaper, kPrintable, false, 1);
    // Only RGB888 images (the page renderer's).
    EXPECT_THROW(writer.AddPage(QImage()), Bast::Errors);
    EXPECT_THROW(writer.AddPage(PageImage(1).convertToFormat(QImage::Format_RGB32)), Bast::Errors);
    writer.AddPage(PageImage(1));
    writer.Finish();
    EXPECT_EQ(Read(out).size(), 1u);
    EXPECT_THROW(writer.Finish(), Bast::Errors);
    EXPECT_THROW(writer.AddPage(PageImage(1)), Bast::Errors);
    // An empty paper or printable area.
    EXPECT_THROW((PrintPdfWriter{out, QSizeF(), kPrintable, false, 1}), Bast::Errors);
    EXPECT_THROW((PrintPdfWriter{out, kPaper, QRectF(), false, 1}), Bast::Errors);
}

}  // namespace
