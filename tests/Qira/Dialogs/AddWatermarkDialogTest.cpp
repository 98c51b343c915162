// The add watermark dialog: its preview's size and what it draws where, the
// page range and OK, templates saved and loaded through the dialog, images
// refused before they are read, and the options OK leaves for the next one.

#include <QBuffer>
#include <QFile>
#include <QTest>
#include <QTextEdit>

#include "DialogTestUtil.h"
#include "Qira/Common/Common.h"
#include "Qira/Dialogs/AddWatermarkDialog.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/FileDialogs.h"
#include "Qira/Options/WatermarkOptions.h"
#include "Qira/Widgets/PropertyChoosers.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Wrappers/DocumentTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// Makes SetScale callable from the fixture below, which derives from DocumentFixture and not from
// WidgetTest.
struct WatermarkScale : WidgetTest {
    using WidgetTest::SetScale;
};

// A PNG whose header claims w x h pixels and holds no image data.
std::string PngHeaderOnly(quint32 w, quint32 h)
{
    // A real one-pixel PNG supplies the signature and the chunk layout, so only the eight size
    // bytes have to be replaced.
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    one.save(&buffer, "PNG");
    // The IHDR data start at byte 16: width and height, big-endian.
    for (int i = 0; i < 4; ++i) {
        // Highest byte first: 40000 is 0x9C40, so bytes 16 to 19 become 00 00 9C 40; a height of
        // 10 makes bytes 20 to 23 00 00 00 0A.
        png[16 + i] = char((w >> (24 - 8 * i)) & 0xff);
        png[20 + i] = char((h >> (24 - 8 * i)) & 0xff);
    }
    // The length is passed because PNG data contain zero bytes, at which a plain C string would
    // end.
    return std::string(png.constData(), png.size());
}

// The options, the error display and the file choosers are shared by the whole process, so this
// fixture sets them to a known state before a test and puts them back after it.
class AddWatermarkDialogTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // The tests compare preview sizes and positions in pixels, so the scale is fixed.
        WatermarkScale::SetScale(1);
        WatermarkOptions::GetInstance().Reset();
        // Errors are collected instead of shown, so no message box waits for a user. The function
        // holds this, which is why TearDown replaces it before the fixture goes away.
        ErrorMessageDialog::SetDisplay([this](const QString& text, QWidget*) { messages << text; });
    }
    void TearDown() override
    {
        // The documents go first, while what DocumentFixture set up for them still stands.
        documents.clear();
        ErrorMessageDialog::SetDisplay({});
        // The choosers that tests install capture local variables by reference; one left in place
        // would refer to variables that no longer exist.
        SetOpenFileNameFunction({});
        SetSaveFileNameFunction({});
        WatermarkOptions::GetInstance().Reset();
        DocumentFixture::TearDown();
    }
    // The fixture owns the document and the caller only borrows it until TearDown. The running
    // count in the file name (doc0.pdf, doc1.pdf) keeps documents opened in one test apart.
    PdfDocument* Open(const std::vector<TestPage>& pages)
    {
        const QString path = Put("doc" + std::to_string(documents.size()) + ".pdf", MakePdf(pages));
        documents.push_back(std::make_unique<PdfDocument>(path, QString(), nullptr));
        return documents.back().get();
    }
    QString Image(const char* name, const QImage& image)
    {
        const QString path = Q(Files() / name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // The bounding box of the preview's pixels that are clearly red.
    static QRect RedPixels(const QImage& image)
    {
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Uniting with an empty QRect gives the other rectangle, so the first red pixel
                // starts the box and an image without red returns an empty one. Soft edges are
                // left out: red blended half and half with white has green and blue near 128,
                // above the limit of 60.
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60) box |= QRect(x, y, 1, 1);
            }
        return box;
    }

    std::vector<std::unique_ptr<PdfDocument>> documents;
    // The error texts in the order they came; tests that go through several cases clear it before
    // each.
    QStringList messages;
};

TEST_F(AddWatermarkDialogTest, PreviewFollowsThePageShape)
{
    struct Case {
        const char* box;
        QSize preview;
    };
    // The longer side becomes 220 and the other follows in proportion: 220 * 612 / 792 = 170. For
    // the 1000 by 1 page that gives 0.22, and the preview must still be one pixel high.
    const Case cases[] = {{"[0 0 792 612]", {220, 170}}, {"[0 0 612 792]", {170, 220}},
                          {"[0 0 1000 1]", {220, 1}},    {"[0 0 1 1000]", {1, 220}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        PdfDocument* document = Open({TestPage{std::string("/MediaBox ") + c.box}});
        AddWatermarkDialog d(document, nullptr);
        // With two lines of text the preview has something to draw even where it is only one pixel
        // high or wide.
        d.TextField()->setPlainText(QStringLiteral("Draft\nCopy"));
        EXPECT_EQ(d.PreviewPixmap().size(), c.preview);
        EXPECT_EQ(d.PreviewLabel()->pixmap(Qt::ReturnByValue).size(), c.preview);
        // A one-page document: the range is 1 to 1 and cannot change.
        EXPECT_FALSE(d.FirstPageBox()->isEnabled());
        EXPECT_EQ(d.GetFirstPage(), 1);
        EXPECT_EQ(d.GetLastPage(), 1);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
}

TEST_F(AddWatermarkDialogTest, OkNeedsASourceAndARange)
{
    AddWatermarkDialog d(Open({TestPage{}, TestPage{}, TestPage{}}), nullptr);
    EXPECT_EQ(d.windowTitle(), "Add Watermark");
    EXPECT_TRUE(d.IsTextWatermark());
    EXPECT_EQ(d.GetLastPage(), 3);
    // The dialog starts as a text watermark with no text, and that alone keeps OK off.
    EXPECT_FALSE(d.OkButton()->isEnabled());
    d.TextField()->setPlainText(QStringLiteral("A"));
    EXPECT_TRUE(d.OkButton()->isEnabled());
    d.FirstPageBox()->setValue(3);
    // The boxes accept a reversed range, 3 to 2, and OK goes off instead of a value being
    // corrected; 3 to 3 is a valid range of one page.
    d.LastPageBox()->setValue(2);
    EXPECT_FALSE(d.OkButton()->isEnabled());
    d.LastPageBox()->setValue(3);
    EXPECT_TRUE(d.OkButton()->isEnabled());
    // The image kind without an image cannot be taken; its controls come on.
    d.ImageChoice()->setChecked(true);
    EXPECT_FALSE(d.OkButton()->isEnabled());
    EXPECT_TRUE(d.BrowseButton()->isEnabled());
    EXPECT_FALSE(d.TextField()->isEnabled());
    // The path field stays off even for the image kind: the path is set through the Browse button,
    // not typed.
    EXPECT_FALSE(d.ImagePathField()->isEnabled());
    d.TextChoice()->setChecked(true);

    d.RotationBox()->setValue(180);
    // One step past the maximum of 180 wraps round to -180.
    d.RotationBox()->stepUp();
    EXPECT_EQ(d.GetRotation(), -180);
    // Return does not take the dialog; Escape leaves it.
    bool open = false;
    const int result = WhileModal(
        [&](QDialog* shown) {
            QTest::keyClick(shown, Qt::Key_Return);
            open = shown->isVisible();
            QTest::keyClick(shown, Qt::Key_Escape);
        },
        [&] { return d.exec(); });
    EXPECT_TRUE(open);
    EXPECT_EQ(result, QDialog::Rejected);
    // The dialog held the text "A" when it was left; a rejected dialog must not write to the
    // shared options.
    EXPECT_EQ(WatermarkOptions::GetInstance().GetText(), "");
}

TEST_F(AddWatermarkDialogTest, OkStoresTheOptionsTheNextDialogStartsFrom)
{
    PdfDocument* document = Open({TestPage{}});
    {
        AddWatermarkDialog d(document, nullptr);
        d.TextField()->setPlainText(QStringLiteral("Copy"));
        d.OpacityBox()->setValue(40);
        d.AnchorBox()->setCurrentIndex(8);
        d.ColorButton()->SetColor(QColor(1, 2, 3));
        d.SizeBox()->SetFontSize(96);
        const int result = WhileModal([](QDialog* shown) {
            static_cast<AddWatermarkDialog*>(shown)->OkButton()->click();
        }, [&] { return d.exec(); });
        EXPECT_EQ(result, QDialog::Accepted);
        // The box holds whole percent and the getter returns a fraction, so 40 reads 0.4 here; the
        // stored option below stays 40.
        EXPECT_DOUBLE_EQ(d.GetOpacity(), 0.4);
        EXPECT_EQ(d.GetAnchor(), 8);
        EXPECT_DOUBLE_EQ(d.GetFontSize(), 96);
    }
    const WatermarkOptions& global = WatermarkOptions::GetInstance();
    EXPECT_EQ(global.GetText(), "Copy");
    EXPECT_EQ(global.GetOpacity(), 40);
    // Built after the first dialog was accepted, with nothing set on it, so its values can only
    // come from the shared options.
    AddWatermarkDialog next(document, nullptr);
    EXPECT_EQ(next.GetText(), "Copy");
    EXPECT_EQ(next.GetAnchor(), 8);
    EXPECT_EQ(next.GetTextColor(), QColor(1, 2, 3));
    EXPECT_DOUBLE_EQ(next.GetFontSize(), 96);

    // Values no table holds are told and fall back.
    WatermarkOptions odd;
    odd.SetAnchor(12);
    odd.SetTextAlignment(3);
    // The dialog stood at anchor 8 before this call, and the expected 4 shows that a wrong value
    // leads to a fixed default and not to the previous choice.
    next.ApplyOptions(odd);
    EXPECT_EQ(messages, (QStringList{"Wrong anchor value: 12", "Wrong alignment value: 3"}));
    EXPECT_EQ(next.GetAnchor(), 4);
    EXPECT_EQ(next.GetTextAlignment(), int(Qt::AlignHCenter));
}

TEST_F(AddWatermarkDialogTest, TemplatesRoundTripEveryControl)
{
    AddWatermarkDialog d(Open({TestPage{}, TestPage{}}), nullptr);
    const QString path = Q(Files() / "saved.wmkt");
    d.TextField()->setPlainText(QStringLiteral("Line one\nLine two"));
    d.AlignmentBox()->setCurrentIndex(2);
    d.SpacingBox()->setValue(2);
    d.SizeBox()->SetFontSize(120);
    d.ColorButton()->SetColor(QColor(200, 10, 20));
    d.OpacityBox()->setValue(70);
    d.RotationBox()->setValue(-30);
    d.MarginBox()->setValue(25);
    d.AnchorBox()->setCurrentIndex(6);
    // The font may be null, so the check after loading compares names and lets an empty name stand
    // for no font.
    const PdfFont::ConstPtr font = d.GetFont();
    int asked = 0;
    // Only the first question gets a path; an empty answer means cancel. Should the save fail and
    // ask again, the test ends with a wrong count instead of asking forever.
    SetSaveFileNameFunction([&](QWidget*, const QString&, const QString&) { return asked++ == 0 ? path : QString(); });
    d.SaveButton()->click();
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(QFile::exists(path));

    // Everything changed, then the template brings it back.
    d.TextField()->setPlainText(QStringLiteral("other"));
    // Every control set here gets a value other than the saved one, so a control that the load
    // passes over shows up in the checks below.
    d.AlignmentBox()->setCurrentIndex(0);
    d.SpacingBox()->setValue(1);
    d.SizeBox()->SetFontSize(72);
    d.ColorButton()->SetColor(Qt::black);
    d.OpacityBox()->setValue(10);
    d.RotationBox()->setValue(0);
    d.MarginBox()->setValue(0);
    d.AnchorBox()->setCurrentIndex(0);
    SetOpenFileNameFunction([&](QWidget*, const QString&, const QString&) { return path; });
    d.LoadButton()->click();
    EXPECT_EQ(d.GetText(), "Line one\nLine two");
    EXPECT_EQ(d.GetTextAlignment(), int(Qt::AlignRight));
    EXPECT_DOUBLE_EQ(d.GetLineSpacing(), 2);
    EXPECT_DOUBLE_EQ(d.GetFontSize(), 120);
    EXPECT_EQ(d.GetTextColor(), QColor(200, 10, 20));
    // Opacity and margin are entered as whole numbers and read back divided by 100: 70 gives 0.7
    // and 25 gives 0.25.
    EXPECT_DOUBLE_EQ(d.GetOpacity(), 0.7);
    EXPECT_EQ(d.GetRotation(), -30);
    EXPECT_DOUBLE_EQ(d.GetMargin(), 0.25);
    EXPECT_EQ(d.GetAnchor(), 6);
    EXPECT_EQ(d.GetFont() ? d.GetFont()->GetName() : QString(), font ? font->GetName() : QString());
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();

    // The image kind: its path and scale come back, the text controls stay.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const QString image = Image("green.png", picture);
    SetOpenFileNameFunction([&](QWidget*, const QString&, const QString&) { return image; });
    d.ImageChoice()->setChecked(true);
    d.BrowseButton()->click();
    d.ScaleBox()->setValue(250);
    const QString imagePath = Q(Files() / "image.wmkt");
    // The new chooser uses the same counter, which must be zero again or its first answer would
    // already be a cancel.
    asked = 0;
    SetSaveFileNameFunction(
        [&](QWidget*, const QString&, const QString&) { return asked++ == 0 ? imagePath : QString(); });
    d.SaveButton()->click();
    // The kind, the scale and the text are changed before loading. The first two must come back
    // from the template, while the text must survive, because an image template leaves the text
    // controls alone.
    d.TextChoice()->setChecked(true);
    d.ScaleBox()->setValue(100);
    d.TextField()->setPlainText(QStringLiteral("kept"));
    SetOpenFileNameFunction([&](QWidget*, const QString&, const QString&) { return imagePath; });
    d.LoadButton()->click();
    EXPECT_TRUE(d.IsImageWatermark());
    EXPECT_EQ(d.GetImagePath(), image);
    EXPECT_DOUBLE_EQ(d.GetImageScale(), 2.5);
    EXPECT_EQ(d.GetText(), "kept");
    // For the image kind OK needs an image, so this shows that the load brought back the picture
    // and not just its path.
    EXPECT_TRUE(d.OkButton()->isEnabled());

    // A save that cannot be written says so and asks again; the old file stays.
    const std::string before = Bytes(path);
    const QString nowhere = Q(Files() / "missing-folder" / "t.wmkt");
    asked = 0;
    // The first answer lies in a folder that does not exist, so writing fails and the dialog asks
    // again; the empty second answer ends the loop, which makes two questions and one message.
    SetSaveFileNameFunction([&](QWidget*, const QString&, const QString&) { return asked++ == 0 ? nowhere : QString(); });
    d.SaveButton()->click();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(messages, QStringList{"Cannot access file: " + nowhere});
    EXPECT_EQ(Bytes(path), before);
}

// Each save starts without a proposed name; only a pass that could not
// write its file proposes that file again.
TEST_F(AddWatermarkDialogTest, EachSaveStartsWithoutAName)
{
    AddWatermarkDialog d(Open({TestPage{}}), nullptr);
    d.TextField()->setPlainText(QStringLiteral("Draft"));
    const QString nowhere = Q(Files() / "missing-folder" / "t.wmkt");
    const QString saved = Q(Files() / "first.wmkt");
    // One answer for each expected question. QStringList::value() returns an empty string past the
    // end, so a further question would count as cancelled.
    const QStringList answers{nowhere, saved, QString()};
    QStringList starts;
    SetSaveFileNameFunction([&](QWidget*, const QString& start, const QString&) {
        starts << start;
        return answers.value(starts.size() - 1);
    });
    // Read before the first save, because a save may move this folder; the last check therefore
    // reads it afresh.
    const QString before = GetLastFileOpenDir();
    d.SaveButton()->click();
    // One click asks twice: the first answer cannot be written, so it is proposed again, and the
    // second answer is written.
    ASSERT_EQ(starts.size(), 2);
    EXPECT_EQ(starts[0], before);
    EXPECT_EQ(starts[1], nowhere);
    EXPECT_TRUE(QFile::exists(saved));
    EXPECT_EQ(messages, QStringList{"Cannot access file: " + nowhere});
    // A new click starts from the folder, neither from the failed name nor from the one just
    // saved; its answer is empty, so nothing is written.
    d.SaveButton()->click();
    ASSERT_EQ(starts.size(), 3);
    EXPECT_EQ(starts[2], GetLastFileOpenDir());
}

// A file that is no readable template says so and changes no control; a
// good template after it still loads.
TEST_F(AddWatermarkDialogTest, ADamagedTemplateIsRefusedAndChangesNothing)
{
    AddWatermarkDialog d(Open({TestPage{}}), nullptr);
    d.TextChoice()->setChecked(true);
    d.TextField()->setPlainText(QStringLiteral("mine"));
    d.OpacityBox()->setValue(70);
    d.AnchorBox()->setCurrentIndex(2);
    // Three ways to be unreadable: no XML at all, XML with another root element, and the right
    // root with a version that is not accepted.
    const struct {
        const char* name;
        const char* bytes;
    } cases[] = {
        {"not-xml.wmkt", "this is not a template"},
        {"other-root.wmkt", "<?xml version=\"1.0\"?><Other><Watermark/></Other>"},
        {"old-version.wmkt", "<?xml version=\"1.0\"?><Qira><Watermark><Version>1.0</Version></Watermark></Qira>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        const QString path = Put(c.name, c.bytes);
        SetOpenFileNameFunction([&](QWidget*, const QString&, const QString&) { return path; });
        d.LoadButton()->click();
        // Exactly one message for each file; the assertion also guards the index on the next line.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].endsWith(path)) << messages[0].toStdString();
        EXPECT_TRUE(d.IsTextWatermark());
        EXPECT_EQ(d.GetText(), "mine");
        EXPECT_DOUBLE_EQ(d.GetOpacity(), 0.7);
        EXPECT_EQ(d.GetAnchor(), 2);
    }

    // Written by the options themselves and not through the dialog, with text and opacity unlike
    // those in the controls, so a load that did nothing would be noticed.
    WatermarkOptions good;
    good.SetType(WatermarkOptions::kText);
    good.SetText(QStringLiteral("from file"));
    good.SetOpacity(30);
    const QString path = Q(Files() / "good.wmkt");
    ASSERT_TRUE(good.Save(path));
    messages.clear();
    SetOpenFileNameFunction([&](QWidget*, const QString&, const QString&) { return path; });
    d.LoadButton()->click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    EXPECT_EQ(d.GetText(), "from file");
    EXPECT_DOUBLE_EQ(d.GetOpacity(), 0.3);
}

TEST_F(AddWatermarkDialogTest, ImagesTooLargeAreRefusedBeforeReading)
{
    AddWatermarkDialog d(Open({TestPage{}}), nullptr);
    d.ImageChoice()->setChecked(true);
    const QString good = Image("small.png", [] {
        QImage i(30, 20, QImage::Format_RGB32);
        i.fill(Qt::red);
        return i;
    }());
    // The chooser holds this variable by reference, so assigning to it changes the next answer
    // without installing another function.
    QString chosen = good;
    SetOpenFileNameFunction([&](QWidget*, const QString&, const QString&) { return chosen; });
    d.BrowseButton()->click();
    EXPECT_EQ(d.GetImagePath(), good);
    EXPECT_TRUE(d.OkButton()->isEnabled());
    EXPECT_FALSE(d.PreviewPlacement().isEmpty());

    // A cancelled chooser keeps the image.
    chosen.clear();
    d.BrowseButton()->click();
    EXPECT_EQ(d.GetImagePath(), good);

    // At four bytes a pixel the first would need 6.4 GB. The second has only 400000 pixels, so a
    // limit on the pixel count alone would let it pass. The third has no image header at all.
    for (const auto& [name, bytes] : {std::pair{"huge.png", PngHeaderOnly(40000, 40000)},
                                      std::pair{"wide.png", PngHeaderOnly(40000, 10)},
                                      std::pair{"junk.png", std::string("not an image")}}) {
        SCOPED_TRACE(name);
        messages.clear();
        chosen = Put(name, bytes);
        d.BrowseButton()->click();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith("Image load failed!\nCause: ")) << messages[0].toStdString();
        // Unlike a cancelled chooser, a failed load drops the image held before, so OK goes off
        // and there is no box left to place.
        EXPECT_EQ(d.GetImagePath(), "");
        EXPECT_FALSE(d.OkButton()->isEnabled());
        EXPECT_TRUE(d.PreviewPlacement().isEmpty());
    }
}

TEST_F(AddWatermarkDialogTest, ThePlacedBoxIsWhereTheWatermarkIsDrawn)
{
    AddWatermarkDialog d(Open({TestPage{"/MediaBox [0 0 612 792]"}}), nullptr);
    QImage red(40, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    // 0 dots per metre stored: taken as 96 dpi.
    red.setDotsPerMeterX(0);
    red.setDotsPerMeterY(0);
    const QString path = Image("red.png", red);
    SetOpenFileNameFunction([&](QWidget*, const QString&, const QString&) { return path; });
    d.ImageChoice()->setChecked(true);
    d.BrowseButton()->click();
    // At full opacity the red is not mixed with the page, which RedPixels needs in order to
    // recognise it.
    d.OpacityBox()->setValue(100);
    // 40 by 16 pixels at 96 dpi are 30 by 12 points, and 90 by 36 at 300 percent. The preview
    // shows 612 points on 170 pixels, so unrotated the picture covers about 25 by 10 pixels.
    d.ScaleBox()->setValue(300);
    for (int rotation : {0, 45}) {
        for (int anchor : {0, 4, 8}) {
            SCOPED_TRACE(testing::Message() << "rotation " << rotation << " anchor " << anchor);
            d.RotationBox()->setValue(rotation);
            d.AnchorBox()->setCurrentIndex(anchor);
            // For the turned picture this is the upright box around it, so it can be compared with
            // the bounds of the red pixels at 45 degrees too.
            const QRectF placed = d.PreviewPlacement();
            const QRect drawn = RedPixels(d.PreviewPixmap().toImage());
            ASSERT_FALSE(drawn.isEmpty());
            EXPECT_NEAR(drawn.left(), placed.left(), 1.5);
            EXPECT_NEAR(drawn.top(), placed.top(), 1.5);
            // QRect::right() names the last column inside while QRectF::right() is the edge
            // itself, so one is added; the tolerance takes in the soft edge pixels that RedPixels
            // skips.
            EXPECT_NEAR(drawn.right() + 1, placed.right(), 1.5);
            EXPECT_NEAR(drawn.bottom() + 1, placed.bottom(), 1.5);
        }
    }
    // A scale that would make the picture huge is held to the preview's size.
    d.ScaleBox()->setValue(10000);
    // The picture is still turned by 45 degrees. Unlimited, it would be about 833 by 333 pixels
    // and its upright box some 825 wide, well over the 4 * 170 + 1 = 681 allowed here.
    EXPECT_LE(d.PreviewPlacement().width(), 4 * d.PreviewPixmap().width() + 1);

    // The text kind: whatever is drawn lies in the placed box.
    d.TextChoice()->setChecked(true);
    d.ColorButton()->SetColor(Qt::red);
    d.TextField()->setPlainText(QStringLiteral("HH\nHHHH"));
    for (int anchor : {0, 4, 8}) {
        SCOPED_TRACE(anchor);
        d.AnchorBox()->setCurrentIndex(anchor);
        const QRect drawn = RedPixels(d.PreviewPixmap().toImage());
        ASSERT_FALSE(drawn.isEmpty());
        // The ink of letters need not fill the box of its lines, so it only has to lie inside; one
        // pixel on each side allows for rounding.
        EXPECT_TRUE(d.PreviewPlacement().adjusted(-1, -1, 1, 1).contains(QRectF(drawn)));
    }
}

// A line that starts with a right-to-left letter runs right to left in the
// preview, as on the page: the dots typed after a Hebrew letter stand left
// of it; one that starts with a Latin letter keeps its order.
TEST_F(AddWatermarkDialogTest, PreviewLinesRunInTheirOwnDirection)
{
    AddWatermarkDialog d(Open({TestPage{"/MediaBox [0 0 612 792]"}}), nullptr);
    d.TextChoice()->setChecked(true);
    d.ColorButton()->SetColor(Qt::red);
    d.OpacityBox()->setValue(100);
    // Without rotation, left and right in the image are also left and right along the line.
    d.RotationBox()->setValue(0);
    struct Case {
        QString text;
        bool tallAtRight;  // the letter (tall ink) right of the dots
    };
    for (const Case& c : {Case{QStringLiteral(u"\u05E9........"), true}, Case{QStringLiteral("H........"), false}}) {
        SCOPED_TRACE(c.text.toStdString());
        d.TextField()->setPlainText(c.text);
        const QImage image = d.PreviewPixmap().toImage();
        const QRect all = RedPixels(image);
        ASSERT_FALSE(all.isEmpty());
        // Only the letter reaches the upper half of the ink.
        const QRect tall = RedPixels(image.copy(0, 0, image.width(), all.top() + all.height() / 3));
        ASSERT_FALSE(tall.isEmpty());
        // The line's ink is centred between its two ends, so the letter's centre lies right of it
        // when the letter stands at the right end, and left of it for the Latin line.
        EXPECT_EQ(tall.center().x() > all.center().x(), c.tallAtRight)
            << "letter " << tall.left() << ".." << tall.right() << " in " << all.left() << ".." << all.right();
    }
}

}  // namespace
}  // namespace Tavro::Test
