#include "Qira/Widgets/WidgetGallery.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>

#include "Qira/Widgets/BasicControls.h"
#include "Qira/Widgets/ImageButtons.h"
#include "Qira/Widgets/LinkLabels.h"
#include "Qira/Widgets/ProgressWidgets.h"
#include "Qira/Widgets/PropertyChoosers.h"
#include "Qira/Widgets/ScrollBar.h"

namespace Corvane::Qira {

WidgetGallery::WidgetGallery(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    const int m = UIScaled(10);
    grid->setContentsMargins(m, m, m, m);
    grid->setSpacing(UIScaled(10));
    constexpr int kColumns = 4;
    auto add = [&](const char* name, QWidget* w, int rowSpan = 1) {
        const int index = static_cast<int>(controls.size());
        controls.emplace_back(QLatin1String(name), w);
        grid->addWidget(w, index / kColumns * 2, index % kColumns, rowSpan, 1, Qt::AlignLeft | Qt::AlignTop);
    };
    add("Button", new Button(QStringLiteral("Button"), this, true));
    add("StandardButton", new StandardButton(QStringLiteral("OK"), this));
    add("Label", new Label(QStringLiteral("Label \u2588\u2588"), this));
    add("CheckBox", new CheckBox(QStringLiteral("Check box"), this));
    auto* radio = new RadioButton(QStringLiteral("Radio button"), this);
    radio->setChecked(true);
    add("RadioButton", radio);
    auto* edit = new LineEdit(this);
    edit->setText(QStringLiteral("Line edit"));
    edit->setFixedWidth(UIScaled(120));
    add("LineEdit", edit);
    auto* text = new TextEdit(this);
    text->setPlainText(QStringLiteral("Text edit"));
    text->setFixedSize(UIScaled(120), UIScaled(50));
    add("TextEdit", text);
    auto* combo = new ComboBox(this);
    combo->addItems({QStringLiteral("Combo box"), QStringLiteral("Second")});
    combo->setFixedWidth(UIScaled(120));
    add("ComboBox", combo);
    auto* spin = new SpinBox(this);
    spin->setValue(7);
    add("SpinBox", spin);
    auto* dspin = new DoubleSpinBox(this);
    dspin->setValue(1.5);
    add("DoubleSpinBox", dspin);
    auto* group = new GroupBox(QStringLiteral("Group box"), this);
    group->setFixedSize(UIScaled(120), UIScaled(50));
    add("GroupBox", group);
    auto* table = new TableWidget(this);
    table->setRowCount(2);
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({QStringLiteral("A"), QStringLiteral("B")});
    table->setFixedSize(UIScaled(140), UIScaled(80));
    add("TableWidget", table);
    auto* tree = new TreeWidget(this);
    tree->setHeaderLabel(QStringLiteral("Tree"));
    new QTreeWidgetItem(tree, {QStringLiteral("Item")});
    tree->setFixedSize(UIScaled(120), UIScaled(60));
    add("TreeWidget", tree);
    auto* hbar = new ScrollBar(Qt::Horizontal, this);
    hbar->setRange(0, 100);
    hbar->setPageStep(20);
    hbar->setFixedWidth(UIScaled(120));
    add("ScrollBarHorizontal", hbar);
    auto* vbar = new ScrollBar(Qt::Vertical, this);
    vbar->setRange(0, 100);
    vbar->setPageStep(20);
    vbar->setFixedHeight(UIScaled(80));
    add("ScrollBarVertical", vbar);
    auto* area = new ScrollArea(this);
    area->setFixedSize(UIScaled(120), UIScaled(60));
    add("ScrollArea", area);
    add("LinkLabel", new LinkLabel(QStringLiteral("A link"), this));
    auto* path = new FilePathLinkLabel(QStringLiteral("/home/user/Documents/a-rather-long-file-name.pdf"), this);
    path->setFixedWidth(UIScaled(120));
    add("FilePathLinkLabel", path);
    add("ImageLabel",
        new ImageLabel(QStringLiteral(":/Images/FooterToolBar/Separator.%1").arg(GetUIImageSuffix()), UIScaled(2),
                       UIScaled(24), this));
    auto* image = new ImageButton(QStringLiteral(":/Images/MainTabWidget/close.%1").arg(GetUIImageSuffix()), this);
    image->setFixedSize(UIScaled(14), UIScaled(14));
    add("ImageButton", image);
    auto* caption = new ImageCaptionButton(QStringLiteral(":/Images/MainTabWidget/close.%1").arg(GetUIImageSuffix()),
                                           UIScaled(14), UIScaled(14), this);
    caption->setText(QStringLiteral("Caption"));
    add("ImageCaptionButton", caption);
    add("PixmapButton", new PixmapButton(QStringLiteral(":/Images/Annotations/PopUp/accept.%1").arg(GetUIImageSuffix()),
                                         UIScaled(16), UIScaled(16), QStringLiteral("Accept"), this));
    auto* push = new PushButton(QStringLiteral(":/Images/PreviewPanel/ExportButton.%1").arg(GetUIImageSuffix()), true,
                                QString(), UIScaled(11), this);
    push->setFixedSize(UIScaled(24), UIScaled(24));
    add("PushButton", push);
    auto* menu = new Menu(this);
    menu->setWindowFlags(Qt::Widget);  // shown in place, not as a pop-up
    menu->addAction(QStringLiteral("Menu item"));
    menu->addAction(QStringLiteral("Another"));
    add("Menu", menu);
    auto* dots = new Progress::AnimatedDotsLabel(QStringLiteral("Please wait"), this);
    for (int i = 0; i < 3; ++i) dots->OnTimer();
    dots->setFixedWidth(UIScaled(120));
    add("AnimatedDotsLabel", dots);
    auto* percent = new Progress::ProgressLabel(this);
    percent->SetRange(0, 40000000);
    percent->SetValue(30000000);
    add("ProgressLabel", percent);
    auto* bar = new Progress::ProgressBar(this);
    bar->setRange(0, 100);
    bar->setValue(50);
    add("ProgressBar", bar);
    add("ProgressStandardButton", new Progress::StandardButton(QStringLiteral("Cancel"), this));
    add("CloseButton", new Progress::CloseButton(this));
    auto* color = new ColorPickerButton(this);
    color->setFixedSize(UIScaled(40), UIScaled(20));
    color->SetColor(QColor(200, 40, 40));
    add("ColorPickerButton", color);
    auto* fonts = new FontComboBox(FontComboBox::kStandardFonts, this);
    fonts->FillFontList();
    add("FontComboBox", fonts);
    auto* sizes = new FontSizeComboBox(this);
    sizes->FillSizes(false);
    // An editable box's width follows its font, which the style sheet sets.
    sizes->setFixedWidth(UIScaled(60));
    add("FontSizeComboBox", sizes);
    grid->setColumnStretch(kColumns, 1);
    grid->setRowStretch(static_cast<int>(controls.size() + kColumns - 1) / kColumns * 2, 1);
    SetUITheme(CurrentUITheme());
}

void WidgetGallery::SetUITheme(UITheme) { update(); }

void WidgetGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), GetUIColor(CurrentUITheme(), 7));
}

QWidget* WidgetGallery::Control(const QString& name) const
{
    for (const auto& [n, w] : controls)
        if (n == name) return w;
    return nullptr;
}

QString WidgetGallery::Geometry() const
{
    QString out;
    for (const auto& [name, w] : controls) {
        const QRect r(w->mapTo(this, QPoint(0, 0)), w->size());
        out += QStringLiteral("%1: %2 %3 %4 %5\n").arg(name).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    return out;
}

bool WidgetGallery::ParseState(const QString& text, State* state)
{
    const struct {
        const char* name;
        State state;
    } names[] = {{"normal", State::Normal}, {"hover", State::Hover}, {"pressed", State::Pressed},
                 {"disabled", State::Disabled}};
    for (const auto& n : names)
        if (text == QLatin1String(n.name)) {
            *state = n.state;
            return true;
        }
    return false;
}

void WidgetGallery::SetState(State state)
{
    for (const auto& [name, w] : controls) {
        switch (state) {
        case State::Normal: break;
        case State::Disabled: w->setEnabled(false); break;
        case State::Hover: {
            w->setAttribute(Qt::WA_UnderMouse, true);
            const QPointF at(w->width() / 2.0, w->height() / 2.0);
            QEnterEvent enter(at, w->mapTo(w->window(), at.toPoint()), w->mapToGlobal(at.toPoint()));
            QApplication::sendEvent(w, &enter);
            break;
        }
        case State::Pressed:
            if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                const QPointF at(w->width() / 2.0, w->height() / 2.0);
                QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at.toPoint()), Qt::LeftButton,
                                  Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(b, &press);
            }
            break;
        }
        w->update();
    }
}

}  // namespace Corvane::Qira
