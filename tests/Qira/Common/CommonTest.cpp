// The program's folders, the temporary folder's life, and the text and
// image helpers.

#include <QColor>
#include <QImage>

#include "Qira/Common/Common.h"
#include "QiraTestUtil.h"
#include "bast/Init.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// Every test here starts with the common library initialised and leaves neither it nor the
// temporary folder behind. TearDown calls UnInitFileSystem even after a test that has already
// called it or never called InitFileSystem, so that call has to be harmless when there is nothing
// to undo.
class FoldersTest : public QiraTest {
protected:
    // An empty result means success. When this assertion fails, GoogleTest skips the test body but
    // still runs TearDown.
    void SetUp() override { ASSERT_TRUE(Corvane::Bast::Initialize().empty()); }
    void TearDown() override
    {
        UnInitFileSystem();
        Corvane::Bast::UnInitialize();
        QiraTest::TearDown();
    }
};

TEST_F(FoldersTest, TemporaryFolderLivesBetweenInitAndUnInit)
{
    // Wraps CodeOf so that each call below yields the name of the error it ends with, ready to
    // compare as text.
    auto code = [](auto f) { return CodeOf(f); };
    EXPECT_EQ(code([] { GetTempFilePath(QStringLiteral("tmp"), QStringLiteral("pdf")); }), "Qira::ERR_NOT_INITIALIZED");
    EXPECT_EQ(code([] { GetTempDirPath(); }), "Qira::ERR_NOT_INITIALIZED");
    InitFileSystem();
    const QString dir = GetTempDirPath();
    EXPECT_TRUE(dir.startsWith(Q(env.Root() / "tmp"))) << dir.toStdString();
    const QString a = GetTempFilePath(QStringLiteral("tmp"), QStringLiteral("pdf"));
    const QString b = GetTempFilePath(QStringLiteral("tmp"), QStringLiteral("pdf"));
    // The same two arguments must give a new path each time; otherwise two users of the temporary
    // folder would overwrite each other's file.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(dir) && a.endsWith(QStringLiteral(".pdf"))) << a.toStdString();
    // A second InitFileSystem without an UnInitFileSystem between is an error, and it must fail
    // before it replaces the folder, which the next check reads again.
    EXPECT_EQ(code([] { InitFileSystem(); }), "Qira::ERR_INCONSISTENCY");
    EXPECT_EQ(GetTempDirPath(), dir);  // the first handle stays
    EXPECT_TRUE(fs::is_directory(env.UserData()));
    UnInitFileSystem();
    EXPECT_FALSE(fs::exists(dir.toStdString()));
    EXPECT_EQ(code([] { GetTempFilePath(QStringLiteral("tmp"), QStringLiteral("pdf")); }), "Qira::ERR_NOT_INITIALIZED");
}

TEST_F(FoldersTest, UserFolderAloneMakesOnlyItsLastLevel)
{
    const QString path = GetAppDataDirPath(true);
    // The argument true asks for the closing slash. The path is returned even though the folder
    // could not be made.
    EXPECT_EQ(path, Q(env.UserData()) + QLatin1Char('/'));
    EXPECT_FALSE(fs::exists(env.UserData()));  // its parents are missing
    // Only the parents are made here, so the last level can come from nothing but the next call,
    // whose returned path is not needed.
    fs::create_directories(env.UserData().parent_path());
    GetAppDataDirPath(false);
    EXPECT_TRUE(fs::is_directory(env.UserData()));
}

TEST_F(FoldersTest, ProgramFolderNeedsTheApplication)
{
    // This has to run before App(): until the application exists the program's folder cannot be
    // told, and the call fails with this code.
    EXPECT_EQ(CodeOf([] { GetDataDirPath(true); }), "Qira::ERR_NOT_INITIALIZED");
    App();
    const QString dir = GetDataDirPath(true);
    EXPECT_TRUE(dir.endsWith(QLatin1Char('/')));
    EXPECT_FALSE(GetDataDirPath(false).endsWith(QLatin1Char('/')));
}

TEST_F(FoldersTest, LastFileDialogFolder)
{
    App();
    fs::create_directories(env.Root() / "docs");
    ASSERT_TRUE(WriteFile(env.Root() / "docs" / "a.pdf", "x"));
    // Given a file, the setter remembers the folder that holds it.
    SetLastFileOpenDir(Q(env.Root() / "docs" / "a.pdf"));
    EXPECT_EQ(GetLastFileOpenDir(), Q(env.Root() / "docs"));
    // A path that does not exist is ignored, and the folder remembered before stays.
    SetLastFileOpenDir(Q(env.Root() / "missing"));
    EXPECT_EQ(GetLastFileOpenDir(), Q(env.Root() / "docs"));
    // The remembered folder can vanish after it was set, so the getter has to look again when it
    // is read. The test leaves open which folder it gives instead.
    fs::remove_all(env.Root() / "docs");
    EXPECT_NE(GetLastFileOpenDir(), Q(env.Root() / "docs"));
}

TEST(TextHelpers, ConversionsKeepEveryCharacter)
{
    // U+00E9 takes two bytes in UTF-8 but one UTF-16 unit. Reading the bytes as Latin-1 would give
    // two characters and fail the size check.
    const std::string eAcute = "\xC3\xA9";
    EXPECT_EQ(U8ToQString(eAcute).size(), 1);
    EXPECT_EQ(QStringToU8(U8ToQString(eAcute)), eAcute);
    const std::string clef = "\xF0\x9D\x84\x9E";  // outside the basic plane
    EXPECT_EQ(QStringToU8(U8ToQString(clef)), clef);
    // U+1D11E is a surrogate pair in the QString but a single element in the wide string, so the
    // conversion has to join and split the pair.
    EXPECT_EQ(QStringToWString(WStringToQString(L"a\U0001D11Eb")), L"a\U0001D11Eb");
    // Text of other scripts: the Qt string has the UTF-16 units, the wide
    // string one code point each.
    const struct {
        const char* utf8;
        int utf16Units;
        // Code points, not visible letters, are counted: the Hindi word has 6 with its combining
        // signs. In the last row U+20000 needs two UTF-16 units and "z" one, hence 3 units but 2
        // code points.
        std::size_t codePoints;
    } scripts[] = {{"Привет", 6, 6},     {"Ελληνικά", 8, 8}, {"مرحبا", 5, 5}, {"שלום", 4, 4},
                   {"日本語", 3, 3},     {"नमस्ते", 6, 6},   {"\xF0\xA0\x80\x80z", 3, 2}};
    for (const auto& c : scripts) {
        const QString text = U8ToQString(c.utf8);
        EXPECT_EQ(text.size(), c.utf16Units) << c.utf8;
        EXPECT_EQ(text, QString::fromUtf8(c.utf8)) << c.utf8;
        EXPECT_EQ(QStringToU8(text), c.utf8);
        EXPECT_EQ(QStringToWString(text).size(), c.codePoints) << c.utf8;
        EXPECT_EQ(WStringToQString(QStringToWString(text)), text) << c.utf8;
    }
    EXPECT_EQ(IntToQString(-12), QStringLiteral("-12"));
    // The value is above the largest 32-bit signed number, 2147483647, so a detour through int
    // would print a negative number.
    EXPECT_EQ(UIntToQString(4000000000u), QStringLiteral("4000000000"));
}

TEST(ImageHelpers, AlphaAndBoundingRectangles)
{
    struct {
        double opacity;
        // The alpha is the opacity times 255, rounded, with the opacity held to 0..1: 0.25 gives
        // 63.75 and so 64, 0.5 gives 127.5 and so 128, while -1 and 2 end at 0 and 255.
        int alpha;
    } cases[] = {{0.25, 64}, {0.5, 128}, {0.999, 255}, {-1, 0}, {2, 255}, {0, 0}};
    for (const auto& c : cases) {
        QImage image(2, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, qRgba(255, 0, 0, 255));
        image.setPixel(1, 0, qRgba(255, 255, 255, 255));
        SetImageAlpha(image, c.opacity, QColor(255, 255, 255, 255));
        EXPECT_EQ(image.pixel(0, 0), qRgba(255, 0, 0, c.alpha)) << c.opacity;
        EXPECT_EQ(image.pixel(1, 0), qRgba(255, 255, 255, 255)) << c.opacity;
    }
    QImage image(1, 1, QImage::Format_ARGB32);
    // This white differs from the excluded white only in its alpha, 254 against 255. It is changed
    // all the same, so a pixel has to match in all four channels to be left out.
    image.setPixel(0, 0, qRgba(255, 255, 255, 254));
    SetImageAlpha(image, 0.5, QColor(255, 255, 255, 255));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 128);
    // An invalid colour excludes nothing. The alpha is replaced and not multiplied: the pixel
    // stands at 128 by now and becomes 64, not 32.
    SetImageAlpha(image, 0.25, QColor());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 64);

    // A premultiplied picture (the stamp cursor's): colours are kept, the
    // alpha replaced, and a clear excluded colour leaves the clear ground.
    for (const QImage::Format format : {QImage::Format_RGBA8888_Premultiplied, QImage::Format_ARGB32_Premultiplied}) {
        QImage picture(3, 1, format);
        picture.fill(Qt::transparent);
        picture.setPixelColor(1, 0, QColor(255, 0, 0, 255));
        picture.setPixelColor(2, 0, QColor(0, 0, 255, 128));
        // The clear ground reads back as black with alpha 0, while the excluded colour is white
        // with alpha 0. They must still match, so the colour channels cannot count when both are
        // clear. For the other pixels 0.7 * 255 = 178.5 gives 179.
        SetImageAlpha(picture, 0.7, QColor(255, 255, 255, 0));
        ASSERT_EQ(picture.format(), format);
        EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << format;
        EXPECT_EQ(picture.pixelColor(1, 0), QColor(255, 0, 0, 179)) << format;
        const QColor blue = picture.pixelColor(2, 0);
        EXPECT_EQ(blue.alpha(), 179) << format;
        EXPECT_EQ(blue.red(), 0) << format;
        // Premultiplied channels are rounded to 8 bits, so going to another alpha and back may
        // cost one step.
        EXPECT_GE(blue.blue(), 254) << format;
        // Stored premultiplied: no channel above the alpha.
        const QRgb stored = format == QImage::Format_ARGB32_Premultiplied
                                ? reinterpret_cast<const QRgb*>(picture.constScanLine(0))[1]
                                : qRgba(picture.constScanLine(0)[4], picture.constScanLine(0)[5],
                                        picture.constScanLine(0)[6], picture.constScanLine(0)[7]);
        // The red pixel was stored as 255 while opaque. Changing only its alpha to 179 would leave
        // red above it, which is no valid premultiplied value.
        EXPECT_LE(qRed(stored), qAlpha(stored)) << format;
        // Without an excluded colour the clear ground takes the alpha too.
        SetImageAlpha(picture, 0.5, QColor());
        EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 128) << format;
    }

    EXPECT_TRUE(GetBoundingRect({}).isNull());
    // One point gives a rectangle of no size that still has its position. QRectF::united() skips
    // such null rectangles, so the result cannot be built by uniting one for each point.
    EXPECT_EQ(GetBoundingRect({QPointF(3, 4)}), QRectF(3, 4, 0, 0));
    // The left edge is min(3, -1) = -1 and the top min(4, 6) = 4; the size is the plain
    // difference, 4 by 2, without an extra pixel.
    EXPECT_EQ(GetBoundingRect({QPointF(3, 4), QPointF(-1, 6)}), QRectF(-1, 4, 4, 2));
}

}  // namespace
}  // namespace Tavro::Test
