#pragma once
// Pictures for a widget state and theme from the compiled-in resources, SVG
// rendering at the screen's pixel ratio, the colours of the UI colour roles
// in both themes, and style-sheet texts.

#include <QColor>
#include <QString>

#include <memory>

class QIcon;
class QPixmap;

namespace Corvane::Qira {

enum UIImageState : int {
    UIImageStatePlain = 0,
    UIImageStateEnabled = 1,
    UIImageStateDisabled = 2,
    UIImageStateHover = 3,
    UIImageStatePressed = 4,
    UIImageStateFocus = 5,
    UIImageStateNormal = 6,
};

// 0 to 38; see GetUIColor.
using UIColorRole = int;
inline constexpr UIColorRole kMainWindowBackgroundRole = 12;

QColor GetUIColor(int lightTheme, UIColorRole role);

QString GetStateImagePath(UIImageState state, const QString& path, bool fallback = true);
QString GetThemedImagePath(int lightTheme, UIImageState state, const QString& path);
// "svg" on a scaled screen, else "png".
QString GetUIImageSuffix();

std::unique_ptr<QIcon> MakeIcon(const QString& path);
std::unique_ptr<QIcon> MakeIconFromImageName(const QString& basePath);
// Adds pixmap to icon in mode Normal, state Off.
void AddIconPixmap(QIcon& icon, const QPixmap& pixmap);
std::unique_ptr<QPixmap> MakePixmap(const QString& path, int width, int height);
std::unique_ptr<QPixmap> RenderSvgPixmap(const QString& path, int width, int height);

QString ColorToStyleSheet(const QColor& color);
QString PixelsToStyleSheet(int pixels);
QString MarginsToStyleSheet(int a, int b, int c, int d);

// Opens the product's support page (with "#anchor" when given); does nothing
// while the page's address is not set.
void OpenSupportPage(const char* anchor);
bool HasSupportPage();
// Opens the maker's product page in the default browser; does nothing while
// its address is not set.
void OpenProductPage();
bool HasProductPage();
// Hands an address of the maker's pages to the default browser: https
// addresses only; false for any other.
bool OpenMakerPage(const QString& url);

}  // namespace Corvane::Qira
