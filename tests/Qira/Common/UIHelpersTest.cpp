// Theme and state pictures, colours and style-sheet texts.

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QPixmap>
#include <QUrl>

#include "Qira/Common/UIHelpers.h"
#include "Qira/Main/Startup.h"
#include "QiraTestUtil.h"

namespace Tavro::Test {

// Records the addresses the desktop would open.
class MakerPageRecorder : public QObject {
    Q_OBJECT
public:
    // In the order of the calls; the test clears it before each address.
    QList<QUrl> opened;
public slots:
    // Called by its name through Qt's meta-object system, so it has to remain a slot, and renaming
    // it means changing the text given to setUrlHandler too.
    void Open(const QUrl& url) { opened << url; }
};

namespace {

using namespace Corvane::Qira;

class UIHelpersTest : public QiraTest {
protected:
    // A picture folder of empty files: root/L/A/B-Normal.svg and the like.
    QString Make(const std::vector<std::string>& files)
    {
        for (const auto& f : files) {
            // The names may contain folders, so each file's own parent is made first.
            fs::create_directories((env.Root() / "pics" / f).parent_path());
            WriteFile(env.Root() / "pics" / f, "");
        }
        // Ends in a slash so that the tests can append a picture's name directly.
        return Q(env.Root() / "pics") + QLatin1Char('/');
    }
};

TEST_F(UIHelpersTest, StateFallbacks)
{
    // Each name has a different set of variants: X the plain and the normal picture, Y only the
    // focus one, Z only the disabled one, V only the normal one. The files are empty, since only
    // their presence decides.
    const QString dir = Make({"X.svg", "X-Normal.svg", "Y-Focus.svg", "Z-Disabled.svg", "N", "N-Hover", "V-Normal.svg"});
    struct {
        UIImageState state;
        const char* path;
        const char* found;
    } cases[] = {
        {UIImageStateEnabled, "X.svg", "X-Normal.svg"},  {UIImageStatePressed, "X.svg", "X.svg"},
        {UIImageStateHover, "Y.svg", "Y-Focus.svg"},    {UIImageStateDisabled, "Y.svg", ""},
        {UIImageStateDisabled, "Z.svg", "Z-Disabled.svg"}, {UIImageStatePlain, "X.svg", "X.svg"},
        {UIImageStateNormal, "W.svg", ""},
        // Without an extension there are no state variants: the path itself.
        {UIImageStateHover, "N", "N"},  {UIImageStateDisabled, "N", "N"}, {UIImageStatePlain, "N", "N"},
        {UIImageStateEnabled, "M", ""},
        // Pressed has no fallback: only the plain picture, which is not there.
        {UIImageStatePressed, "V.svg", ""},  {UIImageStateEnabled, "V.svg", "V-Normal.svg"},
    };
    // Enabled takes X-Normal.svg although X.svg exists, while pressed finds no picture of its own
    // and falls back to X.svg. Hover finds no Y-Hover.svg and takes Y-Focus.svg. N stays N for
    // hover although N-Hover exists, since it has no extension.
    for (const auto& c : cases) {
        const QString expected = *c.found ? dir + QLatin1String(c.found) : QString();
        EXPECT_EQ(GetStateImagePath(c.state, dir + QLatin1String(c.path)), expected) << c.path << " " << c.state;
    }
    EXPECT_EQ(GetStateImagePath(UIImageStateHover, QString()), QString());
}

TEST_F(UIHelpersTest, ThemedPicturesOfTheBundleResolveInBothThemes)
{
    for (int light : {0, 1}) {
        const QString theme = light ? QStringLiteral("L") : QStringLiteral("D");
        for (const char* arrow : {"Up", "Down", "Left", "Right"})
            for (const auto& [state, suffix] : {std::pair{UIImageStateNormal, "Normal"}, std::pair{UIImageStateHover, "Hover"},
                                                std::pair{UIImageStatePressed, "Pressed"}, std::pair{UIImageStateDisabled, "Disabled"}})
                for (const char* ext : {"svg", "png"}) {
                    // The path names neither theme nor state. With light 1 and hover,
                    // ":/Images/ScrollBar/Up.svg" has to become
                    // ":/Images/L/ScrollBar/Up-Hover.svg".
                    const QString path = QStringLiteral(":/Images/ScrollBar/%1.%2").arg(QLatin1String(arrow), QLatin1String(ext));
                    EXPECT_EQ(GetThemedImagePath(light, state, path),
                              QStringLiteral(":/Images/%1/ScrollBar/%2-%3.%4")
                                  .arg(theme, QLatin1String(arrow), QLatin1String(suffix), QLatin1String(ext)));
                }
    }
    // These pictures are the same in both themes, so their paths come back unchanged.
    for (const char* p : {":/Icons/QiraP.svg", ":/Icons/QiraP.png", ":/Images/MessageBox/Error.svg",
                          ":/Images/MessageBox/Information.svg", ":/Images/MessageBox/Question.svg"})
        for (int light : {0, 1}) EXPECT_EQ(GetThemedImagePath(light, UIImageStatePlain, QLatin1String(p)), QLatin1String(p));
    // A picture found nowhere gives an empty path, not the path asked for.
    EXPECT_EQ(GetThemedImagePath(1, UIImageStateNormal, QStringLiteral(":/Images/Nothing/There.svg")), QString());
}

TEST_F(UIHelpersTest, ColoursAndStyleSheets)
{
    // A translucent colour is written as rgba with its alpha from 0 to 255, an opaque one as plain
    // rgb.
    EXPECT_EQ(ColorToStyleSheet(GetUIColor(1, 11)), QStringLiteral("rgba(255, 255, 255, 102)"));
    EXPECT_EQ(ColorToStyleSheet(GetUIColor(1, 7)), QStringLiteral("rgb(224, 224, 224)"));
    EXPECT_EQ(ColorToStyleSheet(GetUIColor(0, 12)), QStringLiteral("rgb(44, 44, 44)"));
    EXPECT_EQ(GetUIColor(0, 33), GetUIColor(0, 1));
    // Numbers without a colour, negative ones included, give an invalid QColor, so callers can
    // test for it.
    EXPECT_FALSE(GetUIColor(1, 39).isValid());
    EXPECT_FALSE(GetUIColor(1, -1).isValid());
    EXPECT_EQ(PixelsToStyleSheet(3), QStringLiteral("3px"));
    // The values are written in the order given. A style sheet reads them as top, right, bottom,
    // left, unlike QMargins, which starts at the left.
    EXPECT_EQ(MarginsToStyleSheet(1, 2, 3, 4), QStringLiteral("1px 2px 3px 4px"));
}

// The bundle's fonts are those the system's font packages have; each one it
// holds registers.
TEST_F(UIHelpersTest, BundleFontsRegister)
{
    // Qt's font database needs a running GUI application.
    App();
    int present = 0;
    for (const QString& font : BundleFontPaths()) {
        if (!QFile::exists(font)) continue;
        ++present;
        EXPECT_NE(QFontDatabase::addApplicationFont(font), -1) << font.toStdString();
    }
    // Leaves the test here, so the check below runs only when at least one font was found.
    if (present == 0) GTEST_SKIP() << "no font package of the bundle is installed";
    // Reads as "if the system has this font, the bundle has it too"; a system without it passes.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/Fonts/OpenSans-Regular.ttf")) ||
                !fs::exists("/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf"));
}

TEST_F(UIHelpersTest, IconOfTheBundleHasEverySize)
{
    App();
    // The device sizes are 16, 24, 32 and 48 times the pixel ratio.
    const struct {
        double ratio;
        QList<int> sides;
    } cases[] = {{1, {16, 24, 32, 48}}, {1.5, {24, 36, 48, 72}}, {2, {32, 48, 64, 96}}};
    for (const auto& c : cases) {
        InitScreenMetrics(ScreenValues{true, 96, c.ratio, QSize(1920, 1080)});
        auto icon = MakeIconFromImageName(QStringLiteral(":/Icons/QiraP"));
        QList<QSize> sizes = icon->availableSizes();
        // The order in which the icon lists its sizes is not relied on, so they are sorted by
        // width before the comparison.
        std::sort(sizes.begin(), sizes.end(), [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
        QList<QSize> expected;
        for (int side : c.sides) expected.append(QSize(side, side));
        EXPECT_EQ(sizes, expected) << c.ratio;
    }
    // The screen metrics outlive the test, so the plain ratio is put back for those that follow.
    InitScreenMetrics(ScreenValues{true, 96, 1, QSize(1920, 1080)});
    // A missing SVG renders as a transparent pixmap.
    auto none = RenderSvgPixmap(QStringLiteral(":/none.svg"), 4, 4);
    // Zero is a fully transparent pixel. The pixmap still exists in the size asked for, so callers
    // need not handle a null one.
    EXPECT_EQ(none->toImage().pixel(1, 1), 0u);
}

// Unscaled screens take the PNG pictures, scaled ones (by the UI scale or
// the pixel ratio) the SVG ones; an SVG pixmap is rendered at the device
// size, each side truncated, a PNG one keeps its own size.
TEST_F(UIHelpersTest, PicturesFollowTheScaleAndThePixelRatio)
{
    App();
    const struct {
        double uiScale, ratio;
        const char* suffix;
        // The size of a 15 by 15 SVG pixmap: 15 * 1.5 = 22.5 gives 22 and 15 * 1.3 = 19.5 gives
        // 19. A UI scale of 2 leaves it at 15, so callers have to scale the size they pass
        // themselves.
        QSize svg;
    } cases[] = {{1, 1, "png", QSize(15, 15)}, {1, 1.5, "svg", QSize(22, 22)}, {2, 1, "svg", QSize(15, 15)},
                 {1, 1.3, "svg", QSize(19, 19)}};
    for (const auto& c : cases) {
        SetUIScaleFactor(c.uiScale);
        InitScreenMetrics(ScreenValues{true, 96, c.ratio, QSize(1920, 1080)});
        EXPECT_EQ(GetUIImageSuffix(), QLatin1String(c.suffix)) << c.uiScale << " " << c.ratio;
        EXPECT_EQ(MakePixmap(QStringLiteral(":/Icons/QiraP.svg"), 15, 15)->size(), c.svg) << c.ratio;
        const QSize own = QPixmap(QStringLiteral(":/Icons/QiraP.png")).size();
        // Without this, a picture that fails to load would have the same empty size on both sides
        // and the next check would prove nothing.
        ASSERT_FALSE(own.isEmpty());
        EXPECT_EQ(MakePixmap(QStringLiteral(":/Icons/QiraP.png"), 15, 15)->size(), own) << c.ratio;
    }
    SetUIScaleFactor(1);
    InitScreenMetrics(ScreenValues{true, 96, 1, QSize(1920, 1080)});
}

// The maker's pages go to the browser only as https addresses with a host;
// the built-in product page is not set, so its action opens nothing.
TEST_F(UIHelpersTest, MakerPagesOpenOnlyHttpsAddresses)
{
    App();
    MakerPageRecorder recorder;
    const char* schemes[] = {"http", "https", "file", "javascript"};
    // The refused schemes get the handler as well, so an address let through by mistake is
    // recorded here and does not start a program on the desktop.
    for (const char* scheme : schemes) QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "Open");
    const struct {
        const char* url;
        bool opens;
    } cases[] = {{"https://example.org/products", true}, {"http://example.org/products", false},
                 {"file:///etc/passwd", false},          {"javascript:alert(1)", false},
                 {"https:///no-host", false},            {"", false}};
    for (const auto& c : cases) {
        recorder.opened.clear();
        // The result and the recorded call are checked apart, so a refusal that still opened the
        // page, or a success that opened nothing, would fail.
        EXPECT_EQ(OpenMakerPage(QString::fromLatin1(c.url)), c.opens) << c.url;
        EXPECT_EQ(recorder.opened.size(), c.opens ? 1 : 0) << c.url;
    }
    recorder.opened.clear();
    EXPECT_FALSE(HasProductPage());
    OpenProductPage();
    EXPECT_TRUE(recorder.opened.isEmpty());
    // The recorder is a local object, so Qt has to let go of it before the test returns. The
    // checks above are EXPECTs for that reason too: a failing ASSERT would return past this line.
    for (const char* scheme : schemes) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

}  // namespace
}  // namespace Tavro::Test

#include "UIHelpersTest.moc"
