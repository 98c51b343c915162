/*
 * Draws scroll bars and scroll areas through Qt style sheets put together from theme colours,
 * scaled sizes and arrow pictures. StyleSheet only builds the text, SetUITheme installs it, and
 * both constructors call SetUITheme once, so a new widget starts in the current theme.
 * ScrollArea::SetUITheme styles the area's own frame and background; its two bars take a theme
 * through their own SetUITheme.
 */
#include "Qira/Widgets/ScrollBar.h"

namespace Corvane::Qira {

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent)
{
    SetUITheme(CurrentUITheme());
}

QString ScrollBar::ArrowImagePath(const char* arrow, UIImageState state, UITheme theme)
{
    return GetThemedImagePath(
        theme, state, QStringLiteral(":/Images/ScrollBar/%1.%2").arg(QLatin1String(arrow), GetUIImageSuffix()));
}

QString ScrollBar::StyleSheet(Qt::Orientation orientation, UITheme theme)
{
    const bool horizontal = orientation == Qt::Horizontal;
    const QString o = horizontal ? QStringLiteral(":horizontal") : QStringLiteral(":vertical");
    const QString bar = RoleToStyleSheet(theme, 27);
    const QString handle = RoleToStyleSheet(theme, 28);
    const QString handleHover = RoleToStyleSheet(theme, 29);
    const QString edge = RoleToStyleSheet(theme, 30);
    const QString thick = ScaledPx(16);
    // At scale 1 the two edges take 4 each from a thickness of 16, so 8 of the handle shows
    // between them.
    const QString edgeWidth = ScaledPx(4);
    // The same 16 as thick, as a number for the margins: the space kept at each end must equal the
    // arrow button's length.
    const int t = UIScaled(16);
    // The handle's thick edges run along the bar; its ends have none.
    const QString edges = horizontal
        ? QStringLiteral("border-top: %1 solid %2;border-bottom: %1 solid %2;border-left: none;border-right: none;")
              .arg(edgeWidth, edge)
        : QStringLiteral("border-left: %1 solid %2;border-right: %1 solid %2;border-top: none;border-bottom: none;")
              .arg(edgeWidth, edge);
    QString s;
    s += QStringLiteral("QScrollBar%1{border: none;background: %2;%3: %4;margin: %5;}")
             .arg(o, bar, horizontal ? QStringLiteral("height") : QStringLiteral("width"), thick,
                  horizontal ? MarginsToStyleSheet(0, t, 0, t) : MarginsToStyleSheet(t, 0, t, 0));
    s += QStringLiteral("QScrollBar::handle%1{background: %2;%3%4: %5;}")
             .arg(o, handle, edges, horizontal ? QStringLiteral("min-width") : QStringLiteral("min-height"),
                  ScaledPx(20));
    s += QStringLiteral("QScrollBar::handle%1:hover{background: %2;%3}").arg(o, handleHover, edges);
    const QString length = horizontal ? QStringLiteral("width") : QStringLiteral("height");
    // The margin origin places the button in the space the bar's margin keeps free, outside the
    // stretch where the handle moves.
    s += QStringLiteral("QScrollBar::add-line%1{border: none;background: %2;%3: %4;"
                        "subcontrol-position: %5;subcontrol-origin: margin;}")
             .arg(o, bar, length, thick, horizontal ? QStringLiteral("right") : QStringLiteral("bottom"));
    s += QStringLiteral("QScrollBar::sub-line%1{border: none;background: %2;%3: %4;"
                        "subcontrol-position: %5;subcontrol-origin: margin;}")
             .arg(o, bar, length, thick, horizontal ? QStringLiteral("left") : QStringLiteral("top"));
    // Each pair holds the style sheet's sub-control and the picture's name for ArrowImagePath.
    const char* arrows[2][2] = {{"up-arrow", "Up"}, {"down-arrow", "Down"}};
    const char* harrows[2][2] = {{"left-arrow", "Left"}, {"right-arrow", "Right"}};
    // Order matters: among equally specific rules the last match wins, so a pressed arrow, which
    // is also hovered, shows its pressed picture.
    const struct {
        const char* pseudo;
        UIImageState state;
    } states[] = {{"", UIImageStateNormal},
                  {":hover", UIImageStateHover},
                  {":pressed", UIImageStatePressed},
                  {":disabled", UIImageStateDisabled}};
    // Two arrows in four states give eight rules, such as QScrollBar::up-arrow:vertical:hover.
    for (const auto& a : horizontal ? harrows : arrows)
        for (const auto& st : states)
            s += QStringLiteral("QScrollBar::%1%2%3{image: url(%4);}")
                     .arg(QLatin1String(a[0]), o, QLatin1String(st.pseudo), ArrowImagePath(a[1], st.state, theme));
    // Without a background of their own, the stretches beside the handle show the groove's colour.
    s += QStringLiteral("QScrollBar::add-page%1, QScrollBar::sub-page%1{background: none;}").arg(o);
    return s;
}

void ScrollBar::SetUITheme(UITheme theme)
{
    setStyleSheet(StyleSheet(orientation(), theme));
    update();
}

ScrollArea::ScrollArea(QWidget* parent) : QScrollArea(parent)
{
    // The area takes ownership of each bar and deletes the one it replaces.
    setHorizontalScrollBar(new ScrollBar(Qt::Horizontal, this));
    setVerticalScrollBar(new ScrollBar(Qt::Vertical, this));
    SetUITheme(CurrentUITheme());
}

void ScrollArea::SetUITheme(UITheme theme)
{
    // The QScrollArea selector keeps the border off other child widgets, which inherit this sheet;
    // a nested scroll area would match it too.
    setStyleSheet(QStringLiteral("QScrollArea{background: %1;border: %2 solid %3;}")
                      .arg(RoleToStyleSheet(theme, 7), ScaledPx(1), RoleToStyleSheet(theme, 12)));
    update();
}

}  // namespace Corvane::Qira
