#pragma once
// The mix-in of every themed widget, the walk that pushes a theme change to a
// window's themed descendants, and the helpers the widget kit paints with.
//
// A themed class inherits UIThemedWidget virtually beside its Qt base, calls
// its own SetUITheme with the current theme as the last step of its
// constructor, and rebuilds its whole style sheet (or its resolved pictures)
// on every call, so calling it twice with one theme changes nothing.

#include <QObject>
#include <QString>

#include "Qira/Common/UIHelpers.h"
#include "Qira/Options/CommonUIOptions.h"

class QColor;
class QEnterEvent;
class QEvent;
class QPainter;
class QRectF;
class QWidget;

namespace Corvane::Qira {

// The argument of QWidget::enterEvent (QEnterEvent from Qt 6 on).
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
using WidgetEnterEvent = QEnterEvent;
#else
using WidgetEnterEvent = QEvent;
#endif

class UIThemedWidget {
public:
    virtual ~UIThemedWidget() = default;
    // Rebuilds everything about the widget that depends on the theme.
    virtual void SetUITheme(UITheme theme) = 0;
};

// The theme the options hold now.
inline UITheme CurrentUITheme() { return CommonUIOptions::GetInstance().GetUITheme(); }

inline QString GetThemedImagePath(UITheme theme, UIImageState state, const QString& path)
{
    return GetThemedImagePath(static_cast<int>(theme), state, path);
}
// The widget kit's names for a picture's state variant (GetStateImagePath):
// allowFallback lets a missing variant take its related state's once.
using ImageState = UIImageState;
inline QString GetStatedImagePath(ImageState state, const QString& path, bool allowFallback)
{
    return GetStateImagePath(state, path, allowFallback);
}
inline QColor GetUIColor(UITheme theme, UIColorRole role) { return GetUIColor(static_cast<int>(theme), role); }
// ColorToStyleSheet of a palette role.
inline QString RoleToStyleSheet(UITheme theme, UIColorRole role) { return ColorToStyleSheet(GetUIColor(theme, role)); }
// "%1px" of a length before scaling.
inline QString ScaledPx(double length) { return PixelsToStyleSheet(UIScaled(length)); }

// Calls SetUITheme on every themed descendant of root (depth first); root
// itself is not visited. Widgets outside root keep their theme.
void ApplyUIThemeToDescendants(QWidget* root, UITheme theme);

// Fills the widget's rectangle and draws the chosen edges in a line of
// UIScaled(width) pixels; for paint events.
void PaintWidgetFrame(QWidget* widget, const QColor& fill, const QColor& line, bool left, bool top, bool right,
                      bool bottom, int width);

// Draws a picture file into rect: an SVG file (isSvg) rendered at the
// painter's device pixel ratio, any other file as a pixmap scaled into it.
// Parsed SVGs and rendered pixmaps are kept per path, size and ratio, so a
// repaint reads no file. An empty or missing file paints nothing.
void PaintImageFile(QPainter& painter, const QRectF& rect, const QString& path, bool isSvg);
// Drops the kept pictures (tests, and a changed resource set).
void ClearImageFileCache();
int ImageFileCacheSize();

bool IsSvgPath(const QString& path);

}  // namespace Corvane::Qira

Q_DECLARE_INTERFACE(Corvane::Qira::UIThemedWidget, "Qira::UIThemedWidget")
