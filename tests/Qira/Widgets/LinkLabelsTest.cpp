// Link labels and the image label: a click reports the link and opens
// nothing, a long file path shows its middle-elided name, the image label's
// pictures follow theme and enabled state.

#include <QSignalSpy>
#include <QTest>

#include "Qira/Widgets/LinkLabels.h"
#include "WidgetTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

class LinkLabelsTest : public WidgetTest {};

// Counts presses that reach the label's own handler.
class CountingLinkLabel : public LinkLabel {
public:
    using LinkLabel::LinkLabel;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        LinkLabel::mousePressEvent(event);
        ++presses;
    }
};

TEST_F(LinkLabelsTest, ClickReportsTheLink)
{
    for (const QString& text : {QStringLiteral("https://example.org/a"), QString()}) {
        CountingLinkLabel label(text);
        label.show();
        QSignalSpy spy(&label, &LinkLabel::Clicked);
        QTest::mouseClick(&label, Qt::LeftButton);
        EXPECT_EQ(label.presses, 1);
        if (text.isEmpty()) {
            EXPECT_EQ(spy.count(), 0);  // nothing to report
        } else {
            ASSERT_EQ(spy.count(), 1);
            EXPECT_EQ(spy.at(0).at(0).toString(), text);
        }
        EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    }
}

TEST_F(LinkLabelsTest, LinkColoursAreTheAccentInBothThemes)
{
    for (UITheme theme : kThemes) {
        SetTheme(theme);
        LinkLabel label(QStringLiteral("\u2588\u2588\u2588"));
        label.resize(60, 20);
        const QImage image = Grab(label);
        int accent = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == QColor(18, 161, 161)) ++accent;
        EXPECT_GT(accent, 30) << ThemeName(theme);
    }
}

TEST_F(LinkLabelsTest, LongFilePathShowsItsElidedName)
{
    for (double scale : {1.0, 2.0}) {
        SetScale(scale);
        const QString name = QString(120, QLatin1Char('n')) + QStringLiteral("-middle-") + QString(120, QLatin1Char('e')) +
                             QStringLiteral(".pdf");
        const QString path = QStringLiteral("/home/user/") + QString(300 - 11 - name.size() - 1, QLatin1Char('d')) +
                             QLatin1Char('/') + name;
        ASSERT_EQ(path.size(), 300);
        FilePathLinkLabel label(path);
        EXPECT_EQ(label.text(), path);  // the whole path until shown
        label.setFixedWidth(UIScaled(150));
        label.show();
        QCoreApplication::processEvents();
        const QString shown = label.text();
        EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), label.width());
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("nnn"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("e.pdf"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QLatin1Char('/')));
        EXPECT_EQ(label.toolTip(), path);
        QSignalSpy spy(&label, &LinkLabel::Clicked);
        QTest::mouseClick(&label, Qt::LeftButton);
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toString(), path);
        // A short name is shown whole; an empty path clears the label.
        label.SetFilePath(QStringLiteral("/tmp/a.pdf"));
        EXPECT_EQ(label.text(), QStringLiteral("a.pdf"));
        label.SetFilePath(QString());
        EXPECT_TRUE(label.text().isEmpty());
        EXPECT_TRUE(label.toolTip().isEmpty());
        QTest::mouseClick(&label, Qt::LeftButton);
        EXPECT_EQ(spy.count(), 1);
    }
}

// A file's name is shown as it is spelled, in any script: a name that looks
// like markup is not turned into formatting (its tags would vanish and the
// rest change its look).
TEST_F(LinkLabelsTest, FileNameThatLooksLikeMarkupIsShownAsSpelled)
{
    // (No closing tags: a file name holds no "/".)
    const QString names[] = {QStringLiteral("<b>report.pdf"),
                             QStringLiteral("<i>\u041e\u0442\u0447\u0451\u0442 \u05d3\u05d5\u05d7.pdf"),
                             QStringLiteral("<h1>\u6587\u66f8 \u0939\u093f\u0928\u094d\u0926\u0940.pdf")};
    for (const QString& name : names) {
        FilePathLinkLabel label(QStringLiteral("/tmp/") + name);
        label.resize(UIScaled(600), UIScaled(20));
        label.show();
        QCoreApplication::processEvents();
        ASSERT_EQ(label.text(), name);
        // Laid out as plain text the label needs the width of every character
        // of the name, the tags' included.
        EXPECT_GE(label.sizeHint().width(), label.fontMetrics().horizontalAdvance(name)) << name.toStdString();
    }
}

TEST_F(LinkLabelsTest, ImageLabelPicturesFollowThemeAndState)
{
    SetScale(1.5);  // SVG
    const QString separator = QStringLiteral(":/Images/FooterToolBar/Separator.svg");
    SetTheme(UITheme::Light);
    QWidget parent;
    auto* label = new ImageLabel(separator, 4, 48, &parent);
    EXPECT_EQ(label->EnabledImage(), QStringLiteral(":/Images/L/FooterToolBar/Separator.svg"));
    EXPECT_EQ(label->size(), QSize(4, 48));
    ApplyUIThemeToDescendants(&parent, UITheme::Dark);
    EXPECT_EQ(label->EnabledImage(), QStringLiteral(":/Images/D/FooterToolBar/Separator.svg"));
    // No "-Disabled" variant: a disabled label paints the plain picture.
    label->setEnabled(false);
    EXPECT_EQ(label->CurrentImage(), QStringLiteral(":/Images/D/FooterToolBar/Separator.svg"));
    // A picture with a disabled variant.
    label->SetImage(QStringLiteral(":/Images/MainTabWidget/close.svg"), 28, 28);
    EXPECT_EQ(label->CurrentImage(), QStringLiteral(":/Images/MainTabWidget/close-Disabled.svg"));
    const QImage dimmed = Grab(*label);
    label->setEnabled(true);
    const QImage normal = Grab(*label);
    EXPECT_FALSE(dimmed == normal);
    EXPECT_EQ(normal.pixelColor(14, 14), QColor(128, 128, 128));  // the cross's centre
    // A missing picture paints nothing.
    label->SetImage(QStringLiteral(":/Images/NoSuch.svg"), 28, 28);
    EXPECT_TRUE(label->CurrentImage().isEmpty());
    const QImage none = Grab(*label);
    EXPECT_EQ(none.pixelColor(14, 14).alpha(), 0);
}

TEST_F(LinkLabelsTest, ImageLabelDrawsPngStretchedAndUpperCaseSvgAsSvg)
{
    SetScale(1);
    ImageLabel png(QStringLiteral(":/Images/MainTabWidget/close.png"), 42, 42);
    const QImage stretched = Grab(png);
    EXPECT_EQ(stretched.pixelColor(21, 21), QColor(128, 128, 128));
    EXPECT_EQ(stretched.pixelColor(21, 2).alpha(), 0);
    // The bundle's names are lower case: an upper-case suffix names no file
    // there, but it is still taken as SVG when it does exist.
    ImageLabel upper(QStringLiteral(":/Images/MainTabWidget/close.SVG"), 14, 14);
    EXPECT_TRUE(upper.CurrentImage().isEmpty());
    EXPECT_TRUE(IsSvgPath(QStringLiteral(":/Images/MainTabWidget/close.SVG")));
}

}  // namespace
}  // namespace Tavro::Test
