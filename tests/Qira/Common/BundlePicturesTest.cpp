// Every picture the application names by a fixed path is in the compiled-in
// bundle and draws something, in both themes and at scales 1 (PNG) and 2
// (SVG); the annotation tool buttons show a picture in every state, the
// checked one told apart from the normal one.

#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <set>

#include "Qira/Panels/AnnotationsPanel.h"
#include "Qira/Widgets/ImageButtons.h"
#include "Qira/Widgets/LinkLabels.h"
#include "Qira/Widgets/SearchBox.h"
#include "Widgets/WidgetTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

class BundlePicturesTest : public WidgetTest {
protected:
    // Whether the file is a picture with at least one visible pixel.
    static bool Draws(const QString& path)
    {
        QImage image;
        if (IsSvgPath(path)) {
            QSvgRenderer renderer(path);
            if (!renderer.isValid() || renderer.defaultSize().isEmpty()) return false;
            image = QImage(renderer.defaultSize() * 2, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter);
        } else if (!image.load(path)) {
            return false;
        }
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0) return true;
        return false;
    }
    // The picture literals of the application's sources whose only
    // placeholder, if any, is the extension's "%1".
    static QStringList NamedPaths()
    {
        static const QRegularExpression literal(QStringLiteral(R"re("(:/(?:Images|Icons)/[^"%]*\.(?:%1|svg|png))")re"));
        std::set<QString> found;
        QDirIterator files(QStringLiteral(TAVRO_TEST_DATA "/../../Qira"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto m = literal.globalMatch(text); m.hasNext();) found.insert(m.next().captured(1));
        }
        return QStringList(found.begin(), found.end());
    }
};

TEST_F(BundlePicturesTest, EveryFixedPicturePathLoadsInBothThemesAtScalesOneAndTwo)
{
    const QStringList named = NamedPaths();
    if (named.isEmpty()) GTEST_SKIP() << "the application's sources are not beside the tests";
    // The pictures this check was written for are among them.
    for (const char* must : {":/Images/SidePanels/PDFAnnotations-AddStickyNote.%1",
                             ":/Images/SidePanels/PDFAnnotations-Delete.%1",
                             ":/Images/SidePanels/PDFAnnotations-ReplyButton.svg",
                             ":/Images/SidePanels/PDFAnnotations-DeleteReplyButton.svg",
                             ":/Images/SidePanels/PDFAnnotations-ReplyArrow.%1",
                             ":/Images/PreviewPanel/Bookmarks/bookmarks_16x16_off.%1"})
        EXPECT_TRUE(named.contains(QLatin1String(must))) << must;
    for (const double scale : {1.0, 2.0}) {
        SetScale(scale);
        for (const UITheme theme : kThemes) {
            SetTheme(theme);
            for (const QString& name : named) {
                const QString path = QString(name).replace(QLatin1String("%1"), GetUIImageSuffix());
                SCOPED_TRACE(testing::Message() << ThemeName(theme) << " " << scale << " " << path.toStdString());
                // As the controls resolve it: the theme's copy, then a state
                // variant, then the plain picture (a tool button's background
                // exists only hovered and pressed); the older families name
                // their states after an underscore.
                QStringList shown;
                for (const UIImageState state : {UIImageStateNormal, UIImageStateHover, UIImageStatePressed})
                    if (const QString p = GetThemedImagePath(theme, state, path); !p.isEmpty()) shown << p;
                if (shown.isEmpty() && QFile::exists(MarkedPictures(path, false).normalImage))
                    shown << MarkedPictures(path, false).normalImage;
                EXPECT_FALSE(shown.isEmpty());
                for (const QString& p : shown) EXPECT_TRUE(Draws(p)) << p.toStdString();
            }
        }
    }
}

TEST_F(BundlePicturesTest, AnnotationToolButtonsShowAPictureInEveryState)
{
    for (const double scale : {1.0, 2.0}) {
        SetScale(scale);
        for (const UITheme theme : kThemes) {
            SCOPED_TRACE(testing::Message() << ThemeName(theme) << " " << scale);
            SetTheme(theme);
            PDFAnnotationsPanel panel(nullptr);
            for (int t = 0; t < PDFAnnotationsPanel::ToolCount; ++t) {
                RightSidePanel::ToolButton* button = panel.GetToolButton(t);
                ASSERT_NE(button, nullptr);
                SCOPED_TRACE(button->toolTip().toStdString());
                const ImageLabel* picture = button->GetImageLabel();
                ASSERT_NE(picture, nullptr);
                for (const QString* state : {&picture->EnabledImage(), &picture->DisabledImage()}) {
                    EXPECT_TRUE(state->endsWith(GetUIImageSuffix())) << state->toStdString();
                    EXPECT_TRUE(Draws(*state)) << state->toStdString();
                }
                EXPECT_NE(picture->EnabledImage(), picture->DisabledImage());
                // An active tool looks active: its frame shows.
                if (!button->isCheckable()) continue;
                button->resize(button->sizeHint());
                button->setChecked(false);
                const QImage normal = button->grab().toImage();
                button->setChecked(true);
                EXPECT_NE(button->grab().toImage(), normal);
                button->setChecked(false);
            }
        }
    }
}

}  // namespace
}  // namespace Tavro::Test

namespace Tavro::Test {
namespace {

// The search box's Next, whole-words and case-sensitive buttons show their
// pictures (no stand-in caption), the checked look told apart.
TEST_F(BundlePicturesTest, SearchBoxButtonsShowTheirPictures)
{
    for (const double scale : {1.0, 2.0}) {
        SetScale(scale);
        for (const UITheme theme : kThemes) {
            SCOPED_TRACE(testing::Message() << ThemeName(theme) << " " << scale);
            SetTheme(theme);
            Corvane::Qira::SearchTextWidget box(nullptr);
            const auto buttons = box.findChildren<Corvane::Qira::ImageCaptionButton*>();
            ASSERT_EQ(buttons.size(), 3);
            for (const Corvane::Qira::ImageCaptionButton* button : buttons) {
                SCOPED_TRACE(button->toolTip().toStdString());
                EXPECT_TRUE(button->text().isEmpty());
                const Corvane::Qira::PictureButton::Pictures& p = button->GetPictures();
                for (const QString* state : {&p.normalImage, &p.pressedImage, &p.hoverImage, &p.disabledImage})
                    EXPECT_TRUE(Draws(*state)) << state->toStdString();
                EXPECT_NE(p.pressedImage, p.normalImage);
            }
        }
    }
}

}  // namespace
}  // namespace Tavro::Test
