// The themed-widget contract: a theme walk reaches every themed descendant
// (through the meta-object cast too) and only them, two switches give back
// every style sheet and grab, a widget made after a switch starts in the new
// theme, every picture the kit names exists in both themes, the frame helper
// and the picture cache.

#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <map>
#include <typeinfo>
#include <cstdlib>

#include "Qira/Widgets/BasicControls.h"
#include "Qira/Widgets/ImageButtons.h"
#include "Qira/Widgets/LinkLabels.h"
#include "Qira/Widgets/MainWindow.h"
#include "Qira/Widgets/ProgressWidgets.h"
#include "Qira/Widgets/ScrollBar.h"
#include "Qira/Widgets/WidgetGallery.h"
#include "Qira/Main/RecentFiles.h"
#include "Qira/Options/MainUIOptions.h"
#include "WidgetTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// The tests work with two separate steps: SetTheme changes the stored theme, which new widgets
// start in, and a theme walk restyles widgets that already exist. Style sheets and grabbed images
// taken before and after these steps are compared, as are the picture paths that a theme, a state
// and a scale lead to. Building a main window brings in the options and the recent files, which
// are process-wide, so the fixture releases both before the base class tears down.
class UIThemedWidgetTest : public WidgetTest {
protected:
    void TearDown() override
    {
        MainUIOptions::ReleaseInstance();
        RecentFiles::DestroyInstance();
        WidgetTest::TearDown();
    }
};

// Every themed descendant's class and style sheet.
std::map<QWidget*, std::string> StyleSheets(QWidget& root)
{
    // Keys are widget addresses, so two snapshots can be compared only while the same widgets are
    // alive. The root itself is not part of the result.
    std::map<QWidget*, std::string> out;
    // The mix-in is not a QObject class, so findChildren cannot search for it. All descendants are
    // listed and the themed ones picked by dynamic_cast.
    for (QWidget* w : root.findChildren<QWidget*>())
        if (dynamic_cast<UIThemedWidget*>(w) != nullptr)
            out[w] = w->metaObject()->className() + (' ' + w->styleSheet().toStdString());
    return out;
}

TEST_F(UIThemedWidgetTest, MetaObjectCastAnswersToTheMixIn)
{
    StandardButton button(QStringLiteral("OK"));
    QObject* object = &button;
    // The mix-in is a second base, so its address can differ from that of the QObject part.
    // Comparing with static_cast shows that the cast returns the adjusted pointer, not merely one
    // that is not null.
    EXPECT_EQ(qobject_cast<UIThemedWidget*>(object), static_cast<UIThemedWidget*>(&button));
    // The mix-in answers to an id without the outer namespace, while the classes below answer to
    // their full names. Changing either string breaks casts that rely on it.
    EXPECT_NE(object->qt_metacast("Qira::UIThemedWidget"), nullptr);
    EXPECT_NE(object->qt_metacast("Corvane::Qira::StandardButton"), nullptr);
    EXPECT_NE(object->qt_metacast("Corvane::Qira::Button"), nullptr);
    EXPECT_NE(object->qt_metacast("QPushButton"), nullptr);
    LinkLabel link(QStringLiteral("x"));
    EXPECT_EQ(qobject_cast<UIThemedWidget*>(&link), nullptr);  // not themed by the mix-in
    Progress::CloseButton close;
    EXPECT_NE(qobject_cast<UIThemedWidget*>(&close), nullptr);
}

TEST_F(UIThemedWidgetTest, EveryThemedWidgetOfTheWindowAnswersTheMetaObjectCast)
{
    // Panels and their parts included: each themed widget has a meta-object
    // of its own class that hands out its mix-in part.
    MainWindow window;
    int themed = 0;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        // dynamic_cast needs no meta-object, so it serves as the reference that qobject_cast has
        // to agree with.
        auto* mixIn = dynamic_cast<UIThemedWidget*>(w);
        if (mixIn == nullptr) continue;
        ++themed;
        SCOPED_TRACE(testing::Message() << w->metaObject()->className() << " " << typeid(*w).name());
        EXPECT_EQ(qobject_cast<UIThemedWidget*>(w), mixIn);
        // A class without a meta-object of its own reports the name of its nearest base that has
        // one. For a direct child of a Qt class that would be a name such as "QFrame", which lacks
        // this namespace.
        EXPECT_NE(QString::fromLatin1(w->metaObject()->className()).indexOf(QLatin1String("Corvane::Qira::")), -1);
    }
    // Without this count, a window in which no themed widget was found would pass the loop
    // unchecked.
    EXPECT_GT(themed, 0);
}

TEST_F(UIThemedWidgetTest, TwoSwitchesRestoreEveryStyleSheetAndTheGrab)
{
    for (double scale : {1.0, 1.5}) {
        for (UITheme first : kThemes) {
            SCOPED_TRACE(testing::Message() << ThemeName(first) << " at " << scale);
            // Scale and theme are set before the window is built, because widgets take both into
            // account from their construction on.
            SetScale(scale);
            SetTheme(first);
            MainWindow window;
            // The gallery hangs below the window's central widget, so the window's theme walk
            // reaches it and the window deletes it.
            auto* gallery = new WidgetGallery(window.centralWidget());
            gallery->resize(gallery->sizeHint());
            window.resize(gallery->size());
            const auto before = StyleSheets(window);
            const QImage grabBefore = Grab(*gallery);
            const UITheme other = first == UITheme::Dark ? UITheme::Light : UITheme::Dark;
            // A switch needs both calls: this one for the stored theme, the next for the widgets
            // already there.
            SetTheme(other);
            window.ApplyUITheme(other);
            const auto between = StyleSheets(window);
            const QImage grabBetween = Grab(*gallery);
            SetTheme(first);
            window.ApplyUITheme(first);
            const auto after = StyleSheets(window);
            // A fatal check, because at() below throws if a widget has gone. As the keys are
            // addresses, widgets rebuilt during a switch would be noticed too.
            ASSERT_EQ(after.size(), before.size());
            for (const auto& [w, sheet] : before) EXPECT_EQ(after.at(w), sheet);
            EXPECT_TRUE(Grab(*gallery) == grabBefore);
            // The switch did change what is shown.
            EXPECT_NE(between, before);
            EXPECT_FALSE(grabBetween == grabBefore);
        }
    }
}

TEST_F(UIThemedWidgetTest, WalkReachesOnlyDescendants)
{
    SetTheme(UITheme::Dark);
    QWidget root;
    auto* holder = new QWidget(&root);
    auto* nested = new Label(QStringLiteral("nested"), holder);  // below a plain widget
    Label outside(QStringLiteral("outside"));
    const QString darkNested = nested->styleSheet();
    const QString darkOutside = outside.styleSheet();
    // The stored theme is still dark here, so the nested label has to take its new sheet from the
    // argument of the walk.
    ApplyUIThemeToDescendants(&root, UITheme::Light);
    EXPECT_NE(nested->styleSheet(), darkNested);
    // This label has no parent and so is not below the root. It keeps its dark sheet.
    EXPECT_EQ(outside.styleSheet(), darkOutside);
    // A label made after the switch starts in the stored theme.
    SetTheme(UITheme::Light);
    Label later(QStringLiteral("later"));
    // Both labels are light now, one through the walk and one from its construction, and the two
    // ways have to give the same sheet.
    EXPECT_EQ(later.styleSheet(), nested->styleSheet());
}

TEST_F(UIThemedWidgetTest, EveryNamedPictureExists)
{
    for (double scale : {1.0, 1.25}) {  // PNG, then SVG
        SetScale(scale);
        for (UITheme theme : kThemes) {
            SCOPED_TRACE(testing::Message() << ThemeName(theme) << " " << GetUIImageSuffix().toStdString());
            QStringList paths = BasicControlImagePaths(theme);
            // Four arrows in four states add 16 paths.
            for (const char* arrow : {"Up", "Down", "Left", "Right"})
                for (UIImageState s : {UIImageStateNormal, UIImageStateHover, UIImageStatePressed, UIImageStateDisabled})
                    paths << ScrollBar::ArrowImagePath(arrow, s, theme);
            // The close button is given no theme. It chooses its pictures by the stored one, which
            // therefore has to be set first.
            SetTheme(theme);
            Progress::CloseButton close;
            const PictureButton::Pictures& p = close.GetPictures();
            paths << p.normalImage << p.pressedImage << p.hoverImage << p.disabledImage << p.focusImage;
            ImageLabel separator(QStringLiteral(":/Images/FooterToolBar/Separator.%1").arg(GetUIImageSuffix()), 2, 24);
            paths << separator.EnabledImage() << separator.DisabledImage();
            for (const auto& [path, dash] :
                 {std::pair{QStringLiteral(":/Images/PreviewPanel/ExportButton.%1"), true},
                  std::pair{QStringLiteral(":/Images/Annotations/PopUp/accept.%1"), false}}) {
                const PictureButton::Pictures m = MarkedPictures(path.arg(GetUIImageSuffix()), dash);
                paths << m.normalImage << m.pressedImage << m.hoverImage << m.disabledImage << m.focusImage;
            }
            // The code above adds 16 arrow, 5 close button, 2 separator and 10 marked paths, 33 in
            // all, so the basic controls have to supply at least 17. This catches a list that
            // shrinks unnoticed.
            ASSERT_GE(paths.size(), 50);
            for (const QString& path : paths) {
                // Resolving a picture that does not exist gives an empty path, so emptiness is
                // checked as well as existence.
                EXPECT_FALSE(path.isEmpty());
                EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
                // A PNG returned at a scale that calls for SVG would exist and still be the wrong
                // file.
                EXPECT_TRUE(path.endsWith(GetUIImageSuffix())) << path.toStdString();
            }
        }
    }
}

TEST_F(UIThemedWidgetTest, ThemedPictureResolution)
{
    // The theme adds a folder after ":/Images/" and the state a suffix before the extension: dark
    // and Hover turn "ScrollBar/Up.svg" into "D/ScrollBar/Up-Hover.svg". The result depends on
    // which files the resources hold, so adding or removing one of these pictures can change an
    // expected path. If nothing fits, the path is empty.
    const struct {
        UITheme theme;
        UIImageState state;
        const char* path;
        const char* expected;
    } cases[] = {
        // No theme copy: the shared picture's state variant.
        {UITheme::Light, UIImageStateNormal, ":/Images/RadioButton/Checked.svg", ":/Images/RadioButton/Checked-Normal.svg"},
        {UITheme::Dark, UIImageStateHover, ":/Images/ScrollBar/Up.svg", ":/Images/D/ScrollBar/Up-Hover.svg"},
        {UITheme::Light, UIImageStateDisabled, ":/Images/ScrollBar/Left.png", ":/Images/L/ScrollBar/Left-Disabled.png"},
        // Only the theme copy's plain picture.
        {UITheme::Light, UIImageStateEnabled, ":/Images/FooterToolBar/Separator.svg",
         ":/Images/L/FooterToolBar/Separator.svg"},
        {UITheme::Dark, UIImageStateDisabled, ":/Images/FooterToolBar/Separator.svg",
         ":/Images/D/FooterToolBar/Separator.svg"},
        // Focus falls back to Hover; Normal to the plain file.
        {UITheme::Dark, UIImageStateFocus, ":/Images/MainTabWidget/close.svg", ":/Images/MainTabWidget/close-Hover.svg"},
        {UITheme::Dark, UIImageStateNormal, ":/Images/MainTabWidget/close.svg", ":/Images/MainTabWidget/close.svg"},
        {UITheme::Dark, UIImageStateNormal, ":/Images/NoSuch/Picture.svg", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetThemedImagePath(c.theme, c.state, QLatin1String(c.path)), QLatin1String(c.expected)) << c.path;
    // A state variant without its fallback: the missing Focus picture gives
    // the plain one, not the Hover one.
    const QString close = QStringLiteral(":/Images/MainTabWidget/close.svg");
    EXPECT_EQ(GetStatedImagePath(UIImageStateFocus, close, true), QStringLiteral(":/Images/MainTabWidget/close-Hover.svg"));
    EXPECT_EQ(GetStatedImagePath(UIImageStateFocus, close, false), close);
    // An empty path stays empty and does not become a bare state suffix.
    EXPECT_EQ(GetStatedImagePath(UIImageStatePressed, QString(), true), QString());
}

// A minimal widget that paints nothing but the helper's frame, so that each pixel of its grab
// comes from that call.
class FrameWidget : public QWidget {
public:
    // Index 2 is the right edge, which the test below switches off.
    bool edges[4] = {true, true, true, true};

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The final 1 is the thickness before scaling. The helper scales it itself, and the test
        // expects UIScaled(1) pixels.
        PaintWidgetFrame(this, QColor(10, 20, 30), QColor(200, 100, 50), edges[0], edges[1], edges[2], edges[3], 1);
    }
};

TEST_F(UIThemedWidgetTest, PaintWidgetFrameDrawsTheChosenEdges)
{
    const QColor fill(10, 20, 30);
    const QColor line(200, 100, 50);
    for (double scale : kScales) {
        SCOPED_TRACE(scale);
        SetScale(scale);
        const int w = UIScaled(1);
        FrameWidget frame;
        frame.edges[2] = false;  // no right edge
        // In a widget of 40 by 30, the last column is 39 and the last row 29, which the
        // coordinates below count back from.
        frame.resize(40, 30);
        const QImage image = Grab(frame);
        EXPECT_EQ(image.pixelColor(20, 15), fill);
        for (int i = 0; i < w; ++i) {
            EXPECT_EQ(image.pixelColor(i, 15), line);       // left
            EXPECT_EQ(image.pixelColor(20, i), line);       // top
            EXPECT_EQ(image.pixelColor(20, 29 - i), line);  // bottom
        }
        // The pixel just inside the left line is fill already, so the line is no thicker than w.
        EXPECT_EQ(image.pixelColor(w, 15), fill);
        EXPECT_EQ(image.pixelColor(39, 15), fill);  // the right edge was not asked for
    }
}

TEST_F(UIThemedWidgetTest, PicturesAreParsedOncePerPathAndSize)
{
    SetScale(1.5);
    // Earlier paints may have left pictures in the cache. It has to be empty for the count of 1
    // below to mean anything.
    ClearImageFileCache();
    QImage target(32, 32, QImage::Format_ARGB32_Premultiplied);
    const QString path = QStringLiteral(":/Images/MainTabWidget/close-Hover.svg");
    QImage first;
    for (int i = 0; i < 5; ++i) {
        target.fill(Qt::white);
        QPainter painter(&target);
        PaintImageFile(painter, QRectF(0, 0, 21, 21), path, true);
        // The painter has to finish before the image is copied and compared. The copy in "first"
        // shares its pixels only until the next fill, which detaches the target.
        painter.end();
        if (i == 0) first = target;
        EXPECT_TRUE(target == first);  // the same pixels at every paint
    }
    // Five paints of one path at one size leave one entry. A key that varied between paints would
    // leave more.
    EXPECT_EQ(ImageFileCacheSize(), 1);
    // A painted SVG equals the SVG rendered in place.
    QImage direct(32, 32, QImage::Format_ARGB32_Premultiplied);
    // The same white ground as above, so that half-transparent edge pixels blend with the same
    // colour in both images.
    direct.fill(Qt::white);
    {
        QPainter painter(&direct);
        QSvgRenderer renderer(path);
        renderer.render(&painter, QRectF(0, 0, 21, 21));
    }
    // The largest difference in a colour channel over all 32 by 32 pixels, so a single wrong pixel
    // is enough to fail.
    int worst = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QColor a = first.pixelColor(x, y), b = direct.pixelColor(x, y);
            worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                              std::abs(a.blue() - b.blue())});
        }
    EXPECT_LE(worst, 1);  // rounding of the two compositing orders
    // A missing file paints nothing.
    target.fill(Qt::white);
    QPainter painter(&target);
    // Both an unknown path and an empty one have to leave the target untouched.
    PaintImageFile(painter, QRectF(0, 0, 21, 21), QStringLiteral(":/Images/NoSuch.svg"), true);
    PaintImageFile(painter, QRectF(0, 0, 21, 21), QString(), false);
    painter.end();
    // This point lies inside the 21 by 21 area given to both calls, where a painted picture or
    // placeholder would show.
    EXPECT_EQ(target.pixelColor(10, 10), QColor(Qt::white));
}

}  // namespace
}  // namespace Tavro::Test
