#pragma once
// One of each control of the widget kit in a fixed grid, for checks from
// outside (tavro-qt gallery) and for the kit's tests: colours, sizes and
// pictures of every control in one grab.

#include <QWidget>

#include <utility>
#include <vector>

#include "Qira/Widgets/UIThemedWidget.h"

namespace Corvane::Qira {

class WidgetGallery : public QWidget, public virtual UIThemedWidget {
    Q_OBJECT
    Q_INTERFACES(Corvane::Qira::UIThemedWidget)

public:
    enum class State { Normal, Hover, Pressed, Disabled };

    explicit WidgetGallery(QWidget* parent = nullptr);
    void SetUITheme(UITheme theme) override;

    // Puts every control into a state: hovered (an enter event and the
    // under-mouse flag), pressed (a mouse press on the buttons) or disabled.
    void SetState(State state);

    // The controls by name, in grid order.
    const std::vector<std::pair<QString, QWidget*>>& Controls() const { return controls; }
    QWidget* Control(const QString& name) const;
    // "NAME: X Y W H" a line, the rectangle in the gallery's coordinates.
    QString Geometry() const;

    static bool ParseState(const QString& text, State* state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::pair<QString, QWidget*>> controls;
};

}  // namespace Corvane::Qira
