#pragma once
// The themed scroll bar (a flat groove, a handle with thick edges in the
// groove's colour that darkens under the mouse, arrows from the theme's own
// pictures) and a scroll area that installs two of them.

#include <QScrollArea>
#include <QScrollBar>

#include "Qira/Widgets/UIThemedWidget.h"

namespace Corvane::Qira {

class ScrollBar : public QScrollBar, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    explicit ScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);
    // Styles the orientation the bar has now; a later change of orientation
    // keeps the former style until the next call.
    void SetUITheme(UITheme theme) override;

    // The style sheet for an orientation and theme at the current scale.
    static QString StyleSheet(Qt::Orientation orientation, UITheme theme);
    // The arrow pictures the style sheet names ("Up", "Down", "Left",
    // "Right"), in the states Normal, Hover, Pressed and Disabled.
    static QString ArrowImagePath(const char* arrow, UIImageState state, UITheme theme);
};

class ScrollArea : public QScrollArea, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    explicit ScrollArea(QWidget* parent = nullptr);
    void SetUITheme(UITheme theme) override;
};

}  // namespace Corvane::Qira
