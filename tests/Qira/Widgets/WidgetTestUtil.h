#pragma once
// What the widget kit's tests share: an application object, a UI scale set
// as the options would leave it (on a screen large enough for it), the
// theme put back to Dark afterwards, and grabs of widgets as images.

#include <QColor>
#include <QImage>
#include <QWidget>

#include "Qira/Common/UIHelpers.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Widgets/UIThemedWidget.h"
#include "QiraTestUtil.h"

namespace Tavro::Test {

class WidgetTest : public QiraTest {
protected:
    void SetUp() override
    {
        App();
        SetScale(1);
    }
    void TearDown() override
    {
        Corvane::Qira::CommonUIOptions::GetInstance().SetUITheme(Corvane::Qira::UITheme::Dark);
        Corvane::Qira::ClearImageFileCache();
        QiraTest::TearDown();
    }
    // The running scale, as start-up settles it from the option.
    static void SetScale(double scale)
    {
        Tavro::Test::UseLargeTestScreen(scale);
    }
    static void SetTheme(Corvane::Qira::UITheme theme)
    {
        Corvane::Qira::CommonUIOptions::GetInstance().SetUITheme(theme);
    }
    static QImage Grab(QWidget& w)
    {
        if (!w.isVisible()) w.show();
        QCoreApplication::processEvents();
        return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
    static QColor At(const QImage& image, int x, int y) { return image.pixelColor(x, y); }
};

// The scales the kit is checked at.
inline constexpr double kScales[] = {1, 1.25, 1.5, 2};
inline constexpr Corvane::Qira::UITheme kThemes[] = {Corvane::Qira::UITheme::Dark, Corvane::Qira::UITheme::Light};

inline const char* ThemeName(Corvane::Qira::UITheme theme)
{
    return theme == Corvane::Qira::UITheme::Dark ? "Dark" : "Light";
}

}  // namespace Tavro::Test
