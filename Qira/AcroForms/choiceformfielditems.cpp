/*
 * Lays live list box and combo box widgets over the pictures of a document's choice fields. Data
 * runs in a loop: the field fills the widgets while their signals are blocked, a user's choice
 * leaves as SelectionChanged without altering the field here, and the field's new value comes back
 * through UpdateState or UpdateProperties. Focus decides the look, with the widgets' content shown
 * while the field is in use and the background item's pictures otherwise. The activation handlers
 * also ask the view to stop scrolling, and the deactivation handlers give it back. Rows must be
 * loaded and fonts set before placing, since row heights and the drop-down's size are worked out
 * from them.
 */
#include "Qira/AcroForms/choiceformfielditems.h"

#include <QFontMetrics>
#include <QGraphicsScene>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/MainDocViewPageItem.h"

namespace Corvane::Qira {

namespace {

// Builds the rule by replacing the numbered marks in turn. For an opaque white field with black
// text and "QLineEdit" it gives a background of rgba(255, 255, 255, 255) and a color of rgb(0, 0,
// 0). The background keeps its alpha, so a field without a background stays see-through; the
// text's alpha is dropped.
QString ChoiceSheet(const AcroFormPtr& field, const char* widget)
{
    const QColor t = field->GetTextColor(), b = field->GetBackgroundColor();
    return QStringLiteral("%1{border: 0px solid transparent;background: rgba(%2, %3, %4, %5);color: rgb(%6, %7, %8);}")
        .arg(QLatin1String(widget))
        .arg(b.red())
        .arg(b.green())
        .arg(b.blue())
        .arg(b.alpha())
        .arg(t.red())
        .arg(t.green())
        .arg(t.blue());
}

// The size is half a point below the field's, then scaled: 12 becomes 11.5 at a scale of 1. Qt
// refuses point sizes of zero or less, so a field size of 0.5 or below leaves the font at its
// default size.
QFont ChoiceFont(const AcroFormPtr& field)
{
    QFont font(field->GetFontFamily());
    font.setFamilies(field->GetFontFamilies());
    font.setWeight(field->IsFontBold() ? QFont::Bold : QFont::Normal);
    font.setItalic(field->IsFontItalic());
    const double size = GetContentScaleFactor() * (field->GetFontSize() - 0.5);
    if (size > 0) font.setPointSizeF(size);
    return font;
}

// The rows in the field's colours. A field without a background colour
// gets white rows: a see-through drop-down list would show the page under
// it, and a list box's rows would lie over the rows its picture draws.
void ChoiceDelegateFor(QListWidget* list, const AcroFormPtr& field)
{
    QColor background = field->GetBackgroundColor();
    if (background.alpha() == 0) background = Qt::white;
    const QColor text = field->GetTextColor();
    // A view does not take ownership of its delegate, so setting a new one leaves the old one
    // alive. This runs again on colour changes, and the old delegates would pile up under the
    // list. One with another parent is left to its owner, and deleteLater lets calls still running
    // in the old delegate finish.
    QAbstractItemDelegate* before = list->itemDelegate();
    list->setItemDelegate(new ListWidgetItemDelegate(UIScaled(1), background, text, ChoiceHighlightColor(), text, list));
    if (before != nullptr && before->parent() == list) before->deleteLater();
}

}  // namespace

// ---------------------------------------------------------------- list box

void ListFormFieldMainViewItem::ListWidget::focusInEvent(QFocusEvent* event)
{
    // Gaining the focus uncovers the live rows; focusOutEvent hides them again. The viewport is
    // repainted by hand because changing the flag alone draws nothing.
    ComboBoxItem::ListWidget::focusInEvent(event);
    hideContent = false;
    viewport()->update();
}

void ListFormFieldMainViewItem::ListWidget::focusOutEvent(QFocusEvent* event)
{
    ComboBoxItem::ListWidget::focusOutEvent(event);
    hideContent = true;
    viewport()->update();
}

void ListFormFieldMainViewItem::ListWidget::paintEvent(QPaintEvent* event)
{
    // With nothing painted, the translucent widget lets the field's picture below show through, so
    // the drawn rows and the live ones are not seen on top of each other.
    if (hideContent) return;
    ComboBoxItem::ListWidget::paintEvent(event);
}

ListFormFieldMainViewItem::ListFormFieldMainViewItem(const QVector<QImage>& pictures, AcroFormPtr field_,
                                                     BasicPageItem* pageItem_, QObject* parent)
    : MainViewAcroFormFieldItem(pictures, std::move(field_), pageItem_, parent),
      backgroundItem(new AcroFormFieldBackgroundItem(field->GetFlag(AcroFormField::Required), pageItem_)),
      proxy(new FormsGraphicsProxyWidget(FormsLayerOf(pageItem_))),
      listWidget(new ListWidget())
{
    backgroundItem->SetPictures(pictures);
    backgroundItem->SetGeometry(position, rectangle);
    backgroundItem->setZValue(-1);
    listWidget->setAttribute(Qt::WA_TranslucentBackground, true);
    listWidget->setFrameShape(QFrame::NoFrame);
    PlaceTurned(listWidget, proxy);
    // The page adds its number and hands the request on to the controller.
    if (auto* page = dynamic_cast<MainDocViewPageItem*>(pageItem_))
        connect(this, &ListFormFieldMainViewItem::SelectionChanged, page,
                &MainDocViewPageItem::OnListBoxFormFieldSelectionChangeRequested);
    RunFormDrawing("Corvane::Qira::ListFormFieldMainViewItem::ListFormFieldMainViewItem", [&] {
        // The style sheet first, as for the combo box's edit: polished
        // inside its proxy, the list would take the proxy's font again.
        listWidget->setStyleSheet(ChoiceSheet(field, "QListWidget"));
        listWidget->setFont(ChoiceFont(field));
        ChoiceDelegateFor(listWidget, field);
        LoadRows();
    });
    connect(proxy, &FormsGraphicsProxyWidget::Clicked, this, &ListFormFieldMainViewItem::ActivateWidget);
    connect(proxy, &FormsGraphicsProxyWidget::Deactivated, this, &ListFormFieldMainViewItem::DeactivateWidget);
    // Connected after the first LoadRows, and later loads block the list's signals, so this slot
    // hears the user's changes and not the filling of the list.
    connect(listWidget, &QListWidget::itemSelectionChanged, this, &ListFormFieldMainViewItem::OnCurrentItemChanged);
}

ListFormFieldMainViewItem::~ListFormFieldMainViewItem()
{
    delete proxy;
    delete backgroundItem;
}

// Brings the rows, selection mode and selection in line with the field. The scroll position
// survives only when keepView is set and the option texts are unchanged; rebuilt rows are scrolled
// to the field's top row in any case.
void ListFormFieldMainViewItem::LoadRows(bool keepView)
{
    const auto list = std::dynamic_pointer_cast<ListBoxAcroForm>(field);
    if (!list) return;
    // Without the block, setting the selection would run OnCurrentItemChanged and send the
    // document's own value back to it as a request.
    const QSignalBlocker block(listWidget);
    // Rebuilt rows would lose the current row, and the arrow keys would
    // start again from the first.
    const QStringList texts = list->GetOptionTexts();
    // The counts are compared first, so the loop never asks for a row the list does not have, and
    // it stops at the first text that differs.
    bool same = listWidget->count() == texts.size();
    for (int i = 0; same && i < texts.size(); ++i) same = listWidget->item(i)->text() == texts[i];
    if (!same) {
        listWidget->clear();
        listWidget->addItems(texts);
    }
    listWidget->setSelectionMode(list->IsMultiSelect() ? QAbstractItemView::MultiSelection
                                                       : QAbstractItemView::SingleSelection);
    const QVector<int> chosen = list->GetSelection();
    for (int i = 0; i < listWidget->count(); ++i) {
        QListWidgetItem* row = listWidget->item(i);
        // Works in both directions: with rows 1 and 2 selected in the list and 1 and 3 in the
        // field, row 2 is cleared, row 3 is set and row 1 is left alone.
        const bool on = chosen.contains(i);
        if (row->isSelected() != on) row->setSelected(on);
    }
    PlaceRows(!(keepView && same));
}

// Gives the live rows the heights and top margin of the field's own row layout, scaled to the
// page, so that they lie over the rows in the picture and a click hits the row the user sees.
void ListFormFieldMainViewItem::PlaceRows(bool scroll)
{
    const auto list = std::dynamic_pointer_cast<ListBoxAcroForm>(field);
    if (!list) return;
    const QRectF box = field->GetBoundingRect();
    // Written as negated comparisons so that a NaN is turned away too; a plain "<= 0" would let it
    // through into the division.
    if (!(box.width() > 0) || !(rectangle.width() > 0)) return;
    // Pixels per point of the item.
    const double k = rectangle.width() / box.width();
    const ListBoxAcroForm::RowLayout rows = list->GetRowLayout();
    const double pitch = rows.pitch * k, top = rows.top * k;
    // A pitch or margin outside these limits, or a NaN, leaves the rows as they were. The upper
    // limit also keeps the values within what the rounding to whole pixels can hold.
    if (!(pitch >= 1) || !(pitch < 1e5) || !(top >= 0) || !(top < 1e5)) return;
    listWidget->SetTopMargin(qRound(top));
    // Whole pixels each, rounded from the exact edges so that the rows do
    // not drift away from the drawn ones down a long list.
    const int width = std::max(1, listWidget->width());
    // With a pitch of 13.4 the edges round to 0, 13, 27 and 40, so the heights are 13, 14 and 13.
    // A fixed height of 13 would be 4 pixels off after ten rows.
    for (int i = 0; i < listWidget->count(); ++i)
        listWidget->item(i)->setSizeHint(
            QSize(width, std::max(1, int(std::lround((i + 1) * pitch) - std::lround(i * pitch)))));
    // Scrolling comes after the size hints, since they decide where a row lies. An index with no
    // row gives a null item and no scrolling.
    if (QListWidgetItem* first = listWidget->item(rows.topIndex); first != nullptr && scroll)
        listWidget->scrollToItem(first, QAbstractItemView::PositionAtTop);
}

void ListFormFieldMainViewItem::UpdateGeometry()
{
    MainViewAcroFormFieldItem::UpdateGeometry();
    backgroundItem->SetGeometry(position, rectangle);
    PlaceTurned(listWidget, proxy);
    // The rows come last: they take their width from the list widget and their scale from the
    // rectangle.
    RunFormDrawing("Corvane::Qira::ListFormFieldMainViewItem::UpdateGeometry", [&] { PlaceRows(); });
}

void ListFormFieldMainViewItem::SetPictures(QVector<QImage> pictures)
{
    backgroundItem->SetPictures(pictures);
    backgroundItem->update();
}

// Runs with keepView, so the list does not jump back to the field's top row under a user who has
// scrolled down and picked something.
void ListFormFieldMainViewItem::UpdateState()
{
    RenderPictures();
    LoadRows(true);
}

void ListFormFieldMainViewItem::SetActive(bool active)
{
    SetActivated(active);
    backgroundItem->SetState(active ? Active : Normal);
    if (active) {
        emit SetScrollingEnabledRequest(false);
        // The Tab reason matters: it makes the proxy hand the focus on to the list inside it even
        // when the list has not had it before.
        proxy->setFocus(Qt::TabFocusReason);
    }
}

void ListFormFieldMainViewItem::SetEnabled(bool enabled)
{
    backgroundItem->setEnabled(enabled);
    proxy->setEnabled(enabled);
}

void ListFormFieldMainViewItem::UpdateProperties()
{
    RunFormDrawing("Corvane::Qira::ListFormFieldMainViewItem::UpdateProperties", [&] {
        LoadRows();
        RenderPictures();
    });
}

void ListFormFieldMainViewItem::ActivateWidget()
{
    RunFormSlot("Corvane::Qira::ListFormFieldMainViewItem::ActivateWidget", [&] {
        LoadRows();
        emit RequestForFocus();
        emit SetScrollingEnabledRequest(false);
        emit SetWheelEnabledRequest(true);
        backgroundItem->SetState(Active);
        emit FormFieldActivated(this);
    });
}

// Undoes the two view requests of ActivateWidget in reverse: scrolling on again, wheel off. A
// request added to one of these methods needs its opposite in the other, or the view stays in the
// wrong mode after the field is left.
void ListFormFieldMainViewItem::DeactivateWidget()
{
    emit SetScrollingEnabledRequest(true);
    emit SetWheelEnabledRequest(false);
    backgroundItem->SetState(Normal);
}

// Sends the whole selection as ascending row numbers, not the change: with the first and third
// rows selected the request carries 0 and 2. Clearing the last selected row sends an empty list.
void ListFormFieldMainViewItem::OnCurrentItemChanged()
{
    RunFormSlot("Corvane::Qira::ListFormFieldMainViewItem::OnCurrentItemChanged", [&] {
        const auto list = std::dynamic_pointer_cast<ListBoxAcroForm>(field);
        if (!list || list->IsReadOnly()) return;
        QVector<int> rows;
        for (int i = 0; i < listWidget->count(); ++i)
            if (listWidget->item(i)->isSelected()) rows.append(i);
        emit SelectionChanged(list, rows);
    });
}

void ListFormFieldMainViewItem::UpdateWidgetFont()
{
    listWidget->setFont(ChoiceFont(field));
    // The rows follow the drawn ones again.
    PlaceRows();
}

void ListFormFieldMainViewItem::UpdateWidgetTextColor()
{
    // One style sheet holds both colours; the font is given again after it.
    listWidget->setStyleSheet(ChoiceSheet(field, "QListWidget"));
    listWidget->setFont(ChoiceFont(field));
    // The delegate gets its colours when it is built, so a colour change needs a new one.
    ChoiceDelegateFor(listWidget, field);
}

void ListFormFieldMainViewItem::UpdateWidgetBackgroundColor() { UpdateWidgetTextColor(); }

// Both halves are renewed, the picture and the live widget, because the focus decides which of
// them is seen.
void ListFormFieldMainViewItem::UpdateTextColor()
{
    RenderPictures();
    RunFormDrawing("Corvane::Qira::ListFormFieldMainViewItem::UpdateTextColor", [&] { UpdateWidgetTextColor(); });
}

void ListFormFieldMainViewItem::UpdateBackgroundColor()
{
    RenderPictures();
    RunFormDrawing("Corvane::Qira::ListFormFieldMainViewItem::UpdateBackgroundColor",
                   [&] { UpdateWidgetBackgroundColor(); });
}

void ListFormFieldMainViewItem::UpdateFont()
{
    RenderPictures();
    RunFormDrawing("Corvane::Qira::ListFormFieldMainViewItem::UpdateFont", [&] { UpdateWidgetFont(); });
}

// ---------------------------------------------------------------- combo box

ComboBoxFormFieldMainViewItem::ComboBoxFormFieldMainViewItem(const QVector<QImage>& pictures, AcroFormPtr field_,
                                                             BasicPageItem* pageItem_, QObject* parent)
    : MainViewAcroFormFieldItem(pictures, std::move(field_), pageItem_, parent),
      backgroundItem(new AcroFormFieldMainViewComboBoxBackgroundItem(field->GetFlag(AcroFormField::Required), pageItem_)),
      frontProxy(new FormsGraphicsProxyWidget(FormsLayerOf(pageItem_))),
      arrowProxy(new FormsGraphicsProxyWidget(FormsLayerOf(pageItem_))),
      dropProxy(new FormsGraphicsProxyWidget(FormsLayerOf(pageItem_))),
      frontEdit(new ComboBoxItem::FrontComboBoxTextEditWidget()),
      arrow(new ComboBoxItem::ComboBoxArrowButton()),
      dropDown(new ComboBoxItem::ListWidget())
{
    backgroundItem->SetPictures(pictures);
    backgroundItem->SetGeometry(position, rectangle);
    backgroundItem->setZValue(-1);
    frontEdit->setAttribute(Qt::WA_TranslucentBackground, true);
    frontProxy->setWidget(frontEdit);
    arrowProxy->setWidget(arrow);
    dropDown->setFrameShape(QFrame::Box);
    dropProxy->setWidget(dropDown);
    // The drop-down list lies over the rest of the page.
    dropProxy->setZValue(10);
    dropProxy->setVisible(false);
    if (auto* page = dynamic_cast<MainDocViewPageItem*>(pageItem_))
        connect(this, &ComboBoxFormFieldMainViewItem::SelectionChanged, page,
                &MainDocViewPageItem::OnComboBoxFormFieldSelectionChangeRequested);
    RunFormDrawing("Corvane::Qira::ComboBoxFormFieldMainViewItem::ComboBoxFormFieldMainViewItem", [&] {
        // The style sheet first: polished inside its proxy, the edit would
        // take the proxy's font again over one set before.
        UpdateWidgetTextColor();
        UpdateWidgetFont();
        LoadValue();
    });
    // Comes after the font and the options are loaded, as the height of the drop-down list depends
    // on both.
    Place();
    connect(arrow, &ComboBoxItem::ComboBoxArrowButton::Pressed, this, &ComboBoxFormFieldMainViewItem::ExpandCollapseListView);
    connect(frontEdit, &ComboBoxItem::FrontComboBoxTextEditWidget::Activated, this,
            &ComboBoxFormFieldMainViewItem::ComboEditFieldPressed);
    connect(frontEdit, &ComboBoxItem::FrontComboBoxTextEditWidget::EditedCompleted, this,
            &ComboBoxFormFieldMainViewItem::OnEditingFinished);
    // Reports changes of the text as they happen. LoadValue blocks this signal and so calls
    // CheckPendingEdit itself.
    connect(frontEdit, &QLineEdit::textChanged, this, &ComboBoxFormFieldMainViewItem::CheckPendingEdit);
    connect(frontEdit, &ComboBoxItem::FrontComboBoxTextEditWidget::SelectionUp, this,
            &ComboBoxFormFieldMainViewItem::OnSelectionUp);
    connect(frontEdit, &ComboBoxItem::FrontComboBoxTextEditWidget::SelectionDown, this,
            &ComboBoxFormFieldMainViewItem::OnSelectionDown);
    connect(arrow, &ComboBoxItem::ComboBoxArrowButton::Released, this,
            &ComboBoxFormFieldMainViewItem::ComboButtonReleased);
    connect(frontEdit, &ComboBoxItem::FrontComboBoxTextEditWidget::Released, this,
            &ComboBoxFormFieldMainViewItem::ComboButtonReleased);
    // Queued, so that the slot runs once the focus has finished moving. Run at once, it could find
    // neither the edit focused nor the list open while the focus is on its way between them, and
    // would reset the look too early.
    connect(arrow, &ComboBoxItem::ComboBoxArrowButton::Deactivated, this,
            &ComboBoxFormFieldMainViewItem::ComboButtonDeactivated, Qt::QueuedConnection);
    connect(frontEdit, &ComboBoxItem::FrontComboBoxTextEditWidget::Deactivated, this,
            &ComboBoxFormFieldMainViewItem::ComboDeactivated, Qt::QueuedConnection);
    connect(dropDown, &ComboBoxItem::ListWidget::ConfirmSelection, this, &ComboBoxFormFieldMainViewItem::OnItemClicked);
    connect(dropDown, &QListWidget::itemClicked, this, &ComboBoxFormFieldMainViewItem::OnItemClicked);
    // When the list takes the focus the front edit has lost it, so the edit is told to go on
    // showing its text while the list is in use.
    connect(dropDown, &ComboBoxItem::ListWidget::Activated, frontEdit,
            &ComboBoxItem::FrontComboBoxTextEditWidget::ShowContent);
    // Called directly, unlike the two queued slots above, so it can run in the middle of
    // OnItemClicked; the interacting flag is there for that case.
    connect(dropDown, &ComboBoxItem::ListWidget::Deactivated, this, &ComboBoxFormFieldMainViewItem::ListDeactivated);
    connect(frontProxy, &FormsGraphicsProxyWidget::Clicked, this, [this] { emit FormFieldActivated(this); });
}

// The edit, the arrow and the list are not deleted here, because a graphics proxy owns the widget
// set on it and deletes it along with itself.
ComboBoxFormFieldMainViewItem::~ComboBoxFormFieldMainViewItem()
{
    delete dropProxy;
    delete arrowProxy;
    delete frontProxy;
    delete backgroundItem;
}

// Fills the list and the edit from the field. The rows are made anew and carry no size hints, so a
// caller about to show the list must run Place afterwards, as ExpandCollapseListView does.
void ComboBoxFormFieldMainViewItem::LoadValue()
{
    const auto combo = Combo();
    if (!combo) return;
    const QStringList options = combo->GetOptionTexts();
    const ComboBoxSelection s = combo->GetSelection();
    {
        const QSignalBlocker block(dropDown);
        dropDown->clear();
        dropDown->addItems(options);
        if (s.type == OptionSelected && s.index >= 0 && s.index < options.size()) dropDown->setCurrentRow(s.index);
    }
    {
        const QSignalBlocker block(frontEdit);
        // Three cases: a chosen option within range shows its text, a custom text shows itself,
        // and the rest, including an index past the options, shows an empty edit. ShownText must
        // follow the same rule, or a freshly loaded field would count as typed in.
        frontEdit->setText(s.type == OptionSelected && s.index >= 0 && s.index < options.size() ? options[s.index]
                           : s.type == CustomText                                                   ? s.text
                                                                                                    : QString());
        frontEdit->setReadOnly(!combo->IsEditable() || combo->IsReadOnly());
    }
    // The blocked edit sent no textChanged, so the check for pending typing is made by hand.
    CheckPendingEdit();
}

QString ComboBoxFormFieldMainViewItem::ShownText() const
{
    const auto combo = Combo();
    if (!combo) return QString();
    const ComboBoxSelection now = combo->GetSelection();
    const QStringList options = combo->GetOptionTexts();
    return now.type == OptionSelected && now.index >= 0 && now.index < options.size() ? options[now.index]
           : now.type == CustomText                                                       ? now.text
                                                                                          : QString();
}

// Compares the edit with what the document would show. If that is "Red", then "Reddish" counts as
// typing, and going back to "Red" ends it with nothing to send.
bool ComboBoxFormFieldMainViewItem::HasTyping() const
{
    const auto combo = Combo();
    return combo && combo->IsEditable() && !frontEdit->isReadOnly() && frontEdit->text() != ShownText();
}

void ComboBoxFormFieldMainViewItem::CommitEdit()
{
    if (!HasTyping()) return;
    OnEditingFinished(frontEdit->text());
    // If the field still shows another text once the request has been sent, the typing was not
    // taken over, and the edit returns to the field's value.
    if (HasTyping()) LoadValue();
}

void ComboBoxFormFieldMainViewItem::Place()
{
    // The widgets are laid out along the field's text direction, unturned
    // and centred on the field, then turned with the page about the field's
    // centre: the arrow ends the text direction (right on an upright page,
    // at the bottom for 90, on the left for 180, at the top for 270) and the
    // list opens below the text, as the background item leaves the strip.
    int rotation = 0;
    // In C++ the remainder keeps the sign of the left side, hence the added 360: -90 becomes 270,
    // and 450 becomes 90.
    if (field && field->GetPdfPage()) rotation = int(((field->GetPdfPage()->GetRotation() % 360) + 360) % 360);
    // An angle that is not a quarter turn is laid out as upright.
    if (rotation % 90 != 0) rotation = 0;
    QSize size = rectangle.size().toSize();
    // The rectangle is that of the turned field. On a page turned by 90 degrees a rectangle of 20
    // by 100 holds a field 100 long and 20 high along its text.
    if (rotation == 90 || rotation == 270) size.transpose();
    const int strip = std::max(0, int(UIScaledF(18) - 1));
    // A field narrower than the strip leaves no room for the edit: at a width of 10 and a strip of
    // 17 the edit is 0 wide and the arrow takes all 10.
    const int front = std::max(0, size.width() - strip);
    frontEdit->setFixedSize(QSize(front, size.height()));
    arrow->setFixedSize(QSize(std::min(strip, size.width()), size.height()));
    dropDown->setFixedSize(QSize(size.width(), FitDropDownRows(size.width())));
    const QPointF centre = position + rectangle.center();
    const QPointF corner = centre - QPointF(size.width() / 2.0, size.height() / 2.0);
    const auto place = [&](FormsGraphicsProxyWidget* proxy, QPointF at) {
        proxy->setPos(at);
        // The origin is given in the proxy's own coordinates, so all three proxies turn about the
        // field's centre and keep their places to each other. For a field 100 by 20 with a 17
        // pixel strip, the arrow's middle lies 41.5 to the right of the centre; turned by 90
        // degrees it lies 41.5 below it.
        proxy->setTransformOriginPoint(centre - at);
        proxy->setRotation(rotation);
    };
    place(frontProxy, corner);
    place(arrowProxy, corner + QPointF(front, 0));
    place(dropProxy, corner + QPointF(0, size.height()));
}

// Sets the row sizes and returns the list's height. With rows of 15 pixels and a frame of 1, three
// options give 47, and 25 options give 152, which is ten rows and the frame.
int ComboBoxFormFieldMainViewItem::FitDropDownRows(int width)
{
    // Every row as high as an "X" of the list's font and a margin, and the
    // list as high as its rows and its frame, so that a short list neither
    // scrolls nor covers the page below with empty space; one row when there
    // is none. A long list shows a few rows and scrolls.
    constexpr int kMostRowsShown = 10;
    const int rowHeight = QFontMetrics(dropDown->font()).boundingRect(QStringLiteral("X")).height() + UIScaled(5);
    const bool scrolls = dropDown->count() > kMostRowsShown;
    // The scroll bar's width is taken off the rows, or they would be wider than the space left
    // beside it.
    const int scrollBar = scrolls ? dropDown->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, dropDown) : 0;
    const QSize row(std::max(0, width - 2 * dropDown->frameWidth() - scrollBar), rowHeight);
    for (int i = 0; i < dropDown->count(); ++i) dropDown->item(i)->setSizeHint(row);
    return rowHeight * std::clamp(dropDown->count(), 1, kMostRowsShown) + 2 * dropDown->frameWidth();
}

void ComboBoxFormFieldMainViewItem::UpdateGeometry()
{
    MainViewAcroFormFieldItem::UpdateGeometry();
    backgroundItem->SetGeometry(position, rectangle);
    Place();
}

void ComboBoxFormFieldMainViewItem::SetPictures(QVector<QImage> pictures)
{
    backgroundItem->SetPictures(pictures);
    backgroundItem->update();
}

void ComboBoxFormFieldMainViewItem::UpdateState()
{
    RenderPictures();
    LoadValue();
}

void ComboBoxFormFieldMainViewItem::SetActive(bool active)
{
    SetActivated(active);
    backgroundItem->SetState(active ? Active : Normal);
    if (active) {
        emit SetScrollingEnabledRequest(false);
        frontProxy->setFocus(Qt::TabFocusReason);
    } else {
        // Closing the list also turns page scrolling on and the wheel request off, so leaving the
        // field needs no further requests here.
        ShowDropDown(false);
    }
}

void ComboBoxFormFieldMainViewItem::SetEnabled(bool enabled)
{
    backgroundItem->setEnabled(enabled);
    frontProxy->setEnabled(enabled);
    arrowProxy->setEnabled(enabled);
    dropProxy->setEnabled(enabled);
    if (!enabled) ShowDropDown(false);
}

void ComboBoxFormFieldMainViewItem::UpdateProperties()
{
    RunFormDrawing("Corvane::Qira::ComboBoxFormFieldMainViewItem::UpdateProperties", [&] {
        // A list opened over the old options closes.
        if (IsDropDownShown()) ShowDropDown(false);
        LoadValue();
        // LoadValue has replaced the rows, and their number may have changed, so the list is
        // measured again.
        Place();
        RenderPictures();
    });
}

void ComboBoxFormFieldMainViewItem::ShowDropDown(bool shown)
{
    if (dropProxy == nullptr) return;
    dropProxy->setVisible(shown);
    // The wheel request follows the list: on while it is open, so that it can be scrolled, and off
    // once it is closed.
    emit SetWheelEnabledRequest(shown);
    if (shown) {
        emit SetScrollingEnabledRequest(false);
        // The list itself takes the focus: a proxy given the focus for any
        // reason but Tab only passes it on to a widget that had it before,
        // so on a first opening the list would stay without it and the
        // front edit, having lost the focus, would show nothing.
        dropDown->setFocus(Qt::OtherFocusReason);
        dropProxy->setFocus(Qt::OtherFocusReason);
    } else {
        emit SetScrollingEnabledRequest(true);
    }
}

void ComboBoxFormFieldMainViewItem::ExpandCollapseListView()
{
    RunFormSlot("Corvane::Qira::ComboBoxFormFieldMainViewItem::ExpandCollapseListView", [&] {
        if (field->IsReadOnly()) return;
        emit FormFieldActivated(this);
        // A second press on the arrow closes the list without reloading the value.
        if (IsDropDownShown()) {
            ShowDropDown(false);
            return;
        }
        // Loaded just before opening so that the list offers the present options, then placed,
        // since the new rows still need their heights.
        LoadValue();
        Place();
        backgroundItem->SetState(Active);
        emit RequestForFocus();
        frontEdit->ShowContent();
        ShowDropDown(true);
    });
}

// The single way out for a choice, whether clicked, typed or stepped to. A read-only field sends
// nothing, and neither does a selection equal to the present one, so picking the same option again
// does not touch the document.
void ComboBoxFormFieldMainViewItem::Request(const ComboBoxSelection& selection)
{
    const auto combo = Combo();
    if (!combo || combo->IsReadOnly()) return;
    if (selection == combo->GetSelection()) return;
    emit SelectionChanged(combo, selection);
}

void ComboBoxFormFieldMainViewItem::OnItemClicked(QListWidgetItem* item)
{
    RunFormSlot("Corvane::Qira::ComboBoxFormFieldMainViewItem::OnItemClicked", [&] {
        // The row number is taken first, while the item surely exists: a later reload of the list
        // would delete it. A null item gives -1, which closes the list without choosing.
        const int row = item != nullptr ? dropDown->row(item) : -1;
        // The front edit takes the focus and shows the choice until it is
        // left; without the focus the field shows its picture again.
        interacting = true;
        // Hiding the list takes its focus away. With the interacting flag set, ListDeactivated
        // ignores that and does not hide the edit's content while the focus is being moved there.
        ShowDropDown(false);
        frontProxy->setFocus(Qt::OtherFocusReason);
        frontEdit->setFocus(Qt::OtherFocusReason);
        interacting = false;
        if (!frontEdit->hasFocus()) {
            frontEdit->HideContent();
            backgroundItem->SetState(Normal);
        }
        // Sent last, when the focus and the look are settled, because a listener may change the
        // document and so have the widgets reloaded.
        if (row >= 0) Request(ComboBoxSelection{OptionSelected, row, QString()});
    });
}

// Runs when the list loses the focus by itself, not through a choice. If the front edit has the
// focus, editing goes on; otherwise the picture returns and pending typing is sent.
void ComboBoxFormFieldMainViewItem::ListDeactivated()
{
    if (interacting) return;
    RunFormSlot("Corvane::Qira::ComboBoxFormFieldMainViewItem::ListDeactivated", [&] {
        ShowDropDown(false);
        if (frontEdit->hasFocus()) return;
        frontEdit->HideContent();
        backgroundItem->SetState(Normal);
        CommitEdit();
    });
}

void ComboBoxFormFieldMainViewItem::OnEditingFinished(const QString& text)
{
    RunFormSlot("Corvane::Qira::ComboBoxFormFieldMainViewItem::OnEditingFinished", [&] {
        const auto combo = Combo();
        if (!combo || !combo->IsEditable()) return;
        // A typed text that is an option's shown text picks that option.
        const int index = combo->GetOptionTexts().indexOf(text);
        // The match is exact and case-sensitive, and takes the first of equal texts. With the
        // options "Red" and "Blue", typing "Blue" picks option 1, while "blue" is sent as custom
        // text with index -1.
        Request(index >= 0 ? ComboBoxSelection{OptionSelected, index, QString()}
                           : ComboBoxSelection{CustomText, -1, text});
    });
}

// Moves the choice by one option without opening the list. Up adds one to the index and Down takes
// one away; there is no wrapping at either end.
void ComboBoxFormFieldMainViewItem::SelectionStep(int step)
{
    RunFormSlot("Corvane::Qira::ComboBoxFormFieldMainViewItem::SelectionStep", [&] {
        const auto combo = Combo();
        if (!combo) return;
        ChoiceOptions options;
        combo->GetOptions(options);
        const int count = int(options.size());
        if (count == 0) return;
        // From no chosen option (none, or a typed text) Up takes the first.
        const ComboBoxSelection now = combo->GetSelection();
        // With three options, Up from index 1 gives 2, and Up again gives 3, which is out of range
        // and ignored. With none chosen the start is -1, so Up gives 0 and Down gives -2, which
        // does nothing.
        const int to = (now.type == OptionSelected ? now.index : -1) + step;
        if (to < 0 || to >= count) return;
        Request(ComboBoxSelection{OptionSelected, to, QString()});
    });
}

void ComboBoxFormFieldMainViewItem::OnSelectionUp() { SelectionStep(1); }

void ComboBoxFormFieldMainViewItem::OnSelectionDown() { SelectionStep(-1); }

void ComboBoxFormFieldMainViewItem::ComboButtonReleased()
{
    // Still being edited unless the press closed the list and the edit has
    // no focus: then the field shows its picture again.
    if (IsDropDownShown() || frontEdit->hasFocus()) backgroundItem->SetState(Active);
    interacting = false;
}

// Covers leaving the field from the arrow. An open list or a focused edit means the field is still
// in use, so its active look stays.
void ComboBoxFormFieldMainViewItem::ComboButtonDeactivated()
{
    if (!IsDropDownShown() && !frontEdit->hasFocus()) backgroundItem->SetState(Normal);
}

void ComboBoxFormFieldMainViewItem::UpdateWidgetFont()
{
    const QFont font = ChoiceFont(field);
    frontEdit->setFont(font);
    dropDown->setFont(font);
    arrow->setFont(font);
    // The rows are as high as the new font's.
    const int width = dropDown->width();
    // Only the height is fitted anew; the width set by Place is kept.
    dropDown->setFixedSize(QSize(width, FitDropDownRows(width)));
}

void ComboBoxFormFieldMainViewItem::UpdateWidgetTextColor()
{
    // One style sheet holds both colours; the font is given again after it.
    frontEdit->setStyleSheet(ChoiceSheet(field, "QLineEdit"));
    frontEdit->setFont(ChoiceFont(field));
    ChoiceDelegateFor(dropDown, field);
}

void ComboBoxFormFieldMainViewItem::UpdateWidgetBackgroundColor() { UpdateWidgetTextColor(); }

void ComboBoxFormFieldMainViewItem::UpdateTextColor()
{
    RenderPictures();
    UpdateWidgetTextColor();
}

void ComboBoxFormFieldMainViewItem::UpdateBackgroundColor()
{
    RenderPictures();
    UpdateWidgetBackgroundColor();
}

void ComboBoxFormFieldMainViewItem::UpdateFont()
{
    RenderPictures();
    UpdateWidgetFont();
}

// In a combo box that cannot be typed in, a press on the text acts like one on the arrow. In an
// editable one it starts editing, and the list stays as it is.
void ComboBoxFormFieldMainViewItem::ComboEditFieldPressed(bool editable)
{
    if (!editable) {
        ExpandCollapseListView();
        return;
    }
    emit RequestForFocus();
    emit SetScrollingEnabledRequest(false);
    backgroundItem->SetState(Active);
}

void ComboBoxFormFieldMainViewItem::ComboDeactivated()
{
    RunFormSlot("Corvane::Qira::ComboBoxFormFieldMainViewItem::ComboDeactivated", [&] {
        // An open list means that the focus went from the edit to the list, so the field is still
        // in use; ListDeactivated finishes the work when the list is left.
        if (IsDropDownShown()) return;
        backgroundItem->SetState(Normal);
        // Typed text of an editable combo box is sent when the edit is left.
        CommitEdit();
        emit SetScrollingEnabledRequest(true);
    });
}

}  // namespace Corvane::Qira
