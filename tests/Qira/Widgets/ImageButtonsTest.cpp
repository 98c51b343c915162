// Picture buttons: the first-match choice of the state picture driven by
// the mouse, the check state, the focus and setEnabled; the file names of
// each naming scheme; a hovered dash-suffix PushButton painting its -Hover
// picture; size hints with and without a caption; the theme walk.

#include <QPainter>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>

#include "Qira/Widgets/ImageButtons.h"
#include "Qira/Widgets/ProgressWidgets.h"
#include "WidgetTestUtil.h"

#include <QTemporaryDir>

#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// Builds picture buttons from bundled resources and from files in a temporary directory, then
// checks them at two levels. Path checks read CurrentPicture and GetPictures to see which file a
// state, naming scheme or theme selects; pixel checks grab the widget to see what is painted. The
// tests that depend on scale or theme set it before they build their buttons, because sizes and
// paths are worked out from it. WriteHugePng and MaxRssKilobytes serve the memory test, which
// compares the process's peak memory before and after painting.
class ImageButtonsTest : public WidgetTest {};

// A PNG whose header names a huge grey-and-alpha picture of zero pixels: a
// few kilobytes on disk that decode to side x side x 4 bytes.
void WriteHugePng(const std::string& path, std::uint32_t side)
{
    std::ofstream out(path, std::ios::binary);
    // PNG stores its integers with the most significant byte first: 9000, which is 0x2328, is
    // written as 00 00 23 28.
    const auto be32 = [](std::string& s, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) s += char((v >> shift) & 0xFF);
    };
    // A chunk is length, type, data and checksum. The length counts the data alone, while the CRC
    // covers type and data together, which is why the two are joined in body first.
    const auto chunk = [&](const char* type, const std::string& data) {
        std::string head;
        be32(head, std::uint32_t(data.size()));
        std::string body = std::string(type, 4) + data;
        std::string tail;
        be32(tail, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
        out << head << body << tail;
    };
    out << std::string("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    be32(ihdr, side);
    be32(ihdr, side);
    // The explicit length of 5 keeps the zero bytes; built from the bare literal, the string would
    // end after the first two.
    ihdr += std::string("\x08\x04\x00\x00\x00", 5);  // 8 bits, grey and alpha
    chunk("IHDR", ihdr);
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    // One scanline: a filter byte, then two bytes per pixel for grey and alpha. For a side of 9000
    // that is 18001 bytes, and the same zeroed row is fed in for the whole picture.
    const std::string row(1 + std::size_t(side) * 2, '\0');
    std::string idat;
    std::vector<unsigned char> buffer(1 << 16);
    // Runs side + 1 times: once per row, then a last pass without input that finishes the stream.
    // Feeding row by row keeps the uncompressed picture out of memory, which would otherwise raise
    // the peak that the test measures.
    for (std::uint32_t y = 0; y <= side; ++y) {
        const bool last = y == side;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = last ? 0 : uInt(row.size());
        // A completely filled buffer means that deflate may have more output waiting, so it is
        // called again until some room is left over.
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            idat.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk("IDAT", idat);
    chunk("IEND", std::string());
}

// The peak resident size of the process so far, in kilobytes on Linux. It never falls, so a
// difference of two calls shows how far the peak rose in between, even if the memory has been
// freed since.
long MaxRssKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A picture file whose header names a giant picture (a downloaded panel
// picture is not trusted) is not decoded: the button shows nothing and the
// memory stays small. A picture of ordinary size still shows.
TEST_F(ImageButtonsTest, GiantPictureFileIsNotDecoded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    WriteHugePng(huge.toStdString(), 9000);  // 324 MB once decoded
    const QString small = dir.filePath(QStringLiteral("small.png"));
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(QColor(200, 0, 0));
    ASSERT_TRUE(red.save(small));

    // Taken after both files are written, so the memory used to make them is not charged to the
    // button.
    const long before = MaxRssKilobytes();
    ImageButton giant(huge);
    giant.resize(32, 32);
    // Painting comes before the second measurement, so a decode put off until the first paint is
    // counted too.
    const QImage shown = Grab(giant);
    // The limit is 64 MB; decoding the picture would need 324,000,000 bytes, about 316,000
    // kilobytes.
    EXPECT_LT(MaxRssKilobytes() - before, 64L * 1024) << "kilobytes";
    // Drawn as a button whose picture is missing.
    ImageButton missing(dir.filePath(QStringLiteral("missing.png")));
    missing.resize(32, 32);
    // Image equality includes the size, so both buttons have to be 32 x 32.
    EXPECT_EQ(shown, Grab(missing));

    ImageButton plain(small);
    plain.resize(32, 32);
    // Shows that a picture loaded from disk is painted at all, so the blank result above comes
    // from the size of the huge one and not from its location.
    EXPECT_EQ(Grab(plain).pixelColor(16, 16), QColor(200, 0, 0));
}

TEST_F(ImageButtonsTest, StatePictureFirstMatchWins)
{
    enum Picture { Normal, Pressed, Hover, Disabled, Focus };
    // Together the rows fix the priority: disabled beats checked and hover, a held press beats
    // hover and focus, and hover beats checked. A checked button therefore shows Pressed when idle
    // but Hover under the mouse.
    const struct {
        const char* name;
        bool enabled;
        bool checked;
        bool hover;
        bool press;
        bool focus;
        Picture expected;
    } cases[] = {
        {"idle", true, false, false, false, false, Normal},
        {"hovered", true, false, true, false, false, Hover},
        {"hovered and pressed", true, false, true, true, false, Pressed},
        {"checked", true, true, false, false, false, Pressed},
        {"checked and hovered", true, true, true, false, false, Hover},
        {"focused", true, false, false, false, true, Focus},
        {"pressed and focused", true, false, true, true, true, Pressed},
        {"disabled and checked", false, true, false, false, false, Disabled},
        {"disabled and hovered", false, false, true, false, false, Disabled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(100, 60);
        auto* other = new QPushButton(QStringLiteral("x"), &window);
        other->move(60, 30);
        auto* button = new PushButton(QStringLiteral(":/Images/PreviewPanel/ExportButton.svg"), true, QString(), 11, &window);
        button->setGeometry(5, 5, 24, 24);
        // Has to come before setChecked, which does nothing on a button that is not checkable.
        button->setCheckable(true);
        button->setChecked(c.checked);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Parks the focus on the second button, so the tested one has it only in the rows that ask
        // for it.
        other->setFocus();
        if (c.focus) button->setFocus();
        button->setEnabled(c.enabled);
        // Starts from an empty corner, outside both buttons, so a pointer position left by the
        // previous row does not count as hovering.
        QTest::mouseMove(&window, QPoint(95, 5));
        if (c.hover) QTest::mouseMove(button, QPoint(12, 12));
        if (c.press) QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(12, 12));
        const PictureButton::Pictures& p = button->GetPictures();
        // Must stay in the order of the Picture enum, whose value is used as the index.
        const QString* pictures[] = {&p.normalImage, &p.pressedImage, &p.hoverImage, &p.disabledImage, &p.focusImage};
        EXPECT_EQ(button->CurrentPicture(), *pictures[c.expected]);
        // Released only after the picture was read, since the Pressed rows need the button still
        // held; it also leaves no mouse button down for the next row.
        if (c.press) QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(12, 12));
    }
}

TEST_F(ImageButtonsTest, NamingSchemes)
{
    // The dash scheme adds capitalised marks, the other one lower-case marks after an underscore,
    // where the pressed picture is called "down". The suffix keeps its spelling, as .SVG shows.
    const struct {
        const char* path;
        bool dash;
        const char* normal;
        const char* pressed;
        const char* hover;
        const char* disabled;
        const char* focus;
    } cases[] = {
        {":/Images/PreviewPanel/ExportButton.svg", true, ":/Images/PreviewPanel/ExportButton-Normal.svg",
         ":/Images/PreviewPanel/ExportButton-Pressed.svg", ":/Images/PreviewPanel/ExportButton-Hover.svg",
         ":/Images/PreviewPanel/ExportButton-Disabled.svg", ":/Images/PreviewPanel/ExportButton-Focus.svg"},
        {":/Images/Annotations/PopUp/accept.png", false, ":/Images/Annotations/PopUp/accept_normal.png",
         ":/Images/Annotations/PopUp/accept_down.png", ":/Images/Annotations/PopUp/accept_hover.png",
         ":/Images/Annotations/PopUp/accept_disabled.png", ":/Images/Annotations/PopUp/accept_focus.png"},
        // The complete base name: only the last suffix is split off.
        {"/a/b.c/file.v2.SVG", true, "/a/b.c/file.v2-Normal.SVG", "/a/b.c/file.v2-Pressed.SVG",
         "/a/b.c/file.v2-Hover.SVG", "/a/b.c/file.v2-Disabled.SVG", "/a/b.c/file.v2-Focus.SVG"},
    };
    for (const auto& c : cases) {
        const PictureButton::Pictures p = MarkedPictures(QLatin1String(c.path), c.dash);
        EXPECT_EQ(p.normalImage, QLatin1String(c.normal));
        EXPECT_EQ(p.pressedImage, QLatin1String(c.pressed));
        EXPECT_EQ(p.hoverImage, QLatin1String(c.hover));
        EXPECT_EQ(p.disabledImage, QLatin1String(c.disabled));
        EXPECT_EQ(p.focusImage, QLatin1String(c.focus));
    }
    PushButton upper(QStringLiteral("/a/b.c/file.v2.SVG"), true, QString(), 11);
    // The suffix is compared without regard to case.
    EXPECT_TRUE(upper.IsSvg());
    PixmapButton pixmap(QStringLiteral(":/Images/Annotations/PopUp/accept.png"), 16, 16, QStringLiteral("Accept"));
    EXPECT_FALSE(pixmap.IsSvg());
    EXPECT_EQ(pixmap.GetPictures().pressedImage, QStringLiteral(":/Images/Annotations/PopUp/accept_down.png"));
}

TEST_F(ImageButtonsTest, HoveredPushButtonPaintsItsHoverPicture)
{
    for (double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        SetScale(scale);
        const int side = UIScaled(24);
        QWidget window;
        // The rule is tied to the object name, so the grey goes to the window alone and is not
        // inherited by the button as a style of its own.
        window.setStyleSheet(QStringLiteral("QWidget#w{background: rgb(66, 66, 66);}"));
        window.setObjectName(QStringLiteral("w"));
        window.resize(side + 40, side + 40);
        auto* button = new PushButton(QStringLiteral(":/Images/PreviewPanel/ExportButton.%1").arg(GetUIImageSuffix()),
                                      true, QString(), UIScaled(11), &window);
        button->setGeometry(10, 10, side, side);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::mouseMove(&window, QPoint(side + 35, side + 35));
        QTest::mouseMove(button, QPoint(side / 2, side / 2));
        const QString hover = QStringLiteral(":/Images/PreviewPanel/ExportButton-Hover.%1").arg(GetUIImageSuffix());
        // Stops here if another picture was chosen, because the pixel comparison below would then
        // say nothing about painting.
        ASSERT_EQ(button->CurrentPicture(), hover);
        // Cut out of the window's picture rather than grabbed from the button, so transparent
        // parts show the window's grey, as they do in the expected image.
        const QImage shown = Grab(window).copy(10, 10, side, side);
        // The same picture drawn on the same background.
        QImage expected(side, side, QImage::Format_ARGB32);
        expected.fill(QColor(66, 66, 66));
        {
            // The inner block ends the painter before the image is read.
            QPainter painter(&expected);
            if (GetUIImageSuffix() == QLatin1String("svg"))
                QSvgRenderer(hover).render(&painter, QRectF(0, 0, side, side));
            else
                painter.drawImage(QRectF(0, 0, side, side), QImage(hover));
        }
        // The largest difference of any colour channel over the whole square, so a single wrong
        // pixel is enough to fail.
        int worst = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const QColor a = shown.pixelColor(x, y), b = expected.pixelColor(x, y);
                worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                  std::abs(a.blue() - b.blue())});
            }
        EXPECT_LE(worst, 1);  // rounding of the two compositing orders
        // It is the hover picture, not the normal one.
        EXPECT_EQ(shown.pixelColor(3, side / 2), QColor(48, 191, 191));
    }
}

TEST_F(ImageButtonsTest, CaptionSizeHint)
{
    for (double scale : {1.0, 2.0}) {
        SetScale(scale);
        ImageCaptionButton bare(QStringLiteral(":/Images/MainTabWidget/close.svg"), 14, 14);
        EXPECT_TRUE(bare.text().isNull());
        // The picture size is taken as given and not scaled again: it stays 14 x 14 at scale 2.
        EXPECT_EQ(bare.sizeHint(), QSize(14, 14));
        EXPECT_EQ(bare.focusPolicy(), Qt::NoFocus);
        PixmapButton captioned(QStringLiteral(":/Images/Annotations/PopUp/accept.png"), 16, 16, QStringLiteral("Accept"));
        const int textWidth = captioned.fontMetrics().horizontalAdvance(QStringLiteral("Accept"));
        // Only the gap between picture and caption is scaled, 5 at scale 1 and 10 at scale 2. The
        // text is measured with the button's own font, and the height stays that of the picture.
        EXPECT_EQ(captioned.sizeHint(), QSize(16 + textWidth + UIScaled(5), 16));
    }
}

TEST_F(ImageButtonsTest, ThemeChangeReachesImageButtonsOnly)
{
    SetScale(1.5);
    SetTheme(UITheme::Dark);
    QWidget parent;
    // Arrows have a copy per theme; resolved again by the walk...
    auto* image = new ImageButton(QStringLiteral(":/Images/ScrollBar/Up.svg"), &parent);
    // ...or once, when the image is set.
    auto* caption = new ImageCaptionButton(QStringLiteral(":/Images/ScrollBar/Up.svg"), 16, 16, &parent);
    EXPECT_EQ(image->GetPictures().hoverImage, QStringLiteral(":/Images/D/ScrollBar/Up-Hover.svg"));
    SetTheme(UITheme::Light);
    ApplyUIThemeToDescendants(&parent, UITheme::Light);
    EXPECT_EQ(image->GetPictures().hoverImage, QStringLiteral(":/Images/L/ScrollBar/Up-Hover.svg"));
    // The caption button still names the dark copy after the walk: its path was resolved when the
    // image was set, and a theme change does not touch it.
    EXPECT_EQ(caption->GetPictures().hoverImage, QStringLiteral(":/Images/D/ScrollBar/Up-Hover.svg"));
    // An empty path keeps an ImageButton's pictures; it empties a caption
    // button's.
    image->SetImage(QString());
    EXPECT_EQ(image->GetPictures().hoverImage, QStringLiteral(":/Images/L/ScrollBar/Up-Hover.svg"));
    caption->SetImage(QString());
    EXPECT_TRUE(caption->GetPictures().hoverImage.isEmpty());
}

TEST_F(ImageButtonsTest, ClicksAreThePlainPushButtons)
{
    QWidget window;
    auto* button = new ImageButton(QStringLiteral(":/Images/MainTabWidget/close.svg"), &window);
    button->setGeometry(0, 0, 14, 14);
    window.show();
    QSignalSpy spy(button, &QPushButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(7, 7));
    EXPECT_EQ(spy.count(), 1);
}

}  // namespace
}  // namespace Tavro::Test
