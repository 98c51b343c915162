// Combo boxes and list boxes on the page: the widgets' reports and the
// requests the items emit.
#include <QGraphicsProxyWidget>
#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QScrollBar>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <array>
#include <map>
#include <memory>

#include "Qira/AcroForms/choiceformfielditems.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "Wrappers/DocumentTestUtil.h"

using namespace Corvane::Qira;

namespace Tavro::Test {
namespace {

// Widgets: an editable combo "ce" (value a), a plain combo "cp", a single
// list "ls", a multiple list "lm" and a read-only list "lr".
std::string ChoicesPdf(int rotate = 0)
{
    std::map<std::uint64_t, std::string> objects;
    const std::string opt = "/Opt [(a) (b) (c)] /P 10 0 R";
    objects[30] = "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 393216 /T (ce) /V (a) /Rect [10 700 110 720] " + opt + " >>";
    objects[31] = "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (cp) /Rect [10 600 110 620] " + opt + " >>";
    objects[32] = "<< /Type /Annot /Subtype /Widget /FT /Ch /T (ls) /Rect [200 600 300 660] " + opt + " >>";
    objects[33] = "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 2097152 /T (lm) /Rect [200 500 300 560] " + opt + " >>";
    objects[34] = "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 1 /T (lr) /Rect [200 400 300 460] " + opt + " >>";
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " + std::to_string(rotate) +
                  " /Annots [30 0 R 31 0 R 32 0 R 33 0 R 34 0 R] /Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R 31 0 R 32 0 R 33 0 R 34 0 R] "
                 "/DA (/Helv 10 Tf 0 g) >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    return DalTest::BuildPdf(objects);
}

// The scene drawn onto white, and the colour it shows at a point of the
// forms layer (the items' own coordinates).
QColor SceneColourAt(QGraphicsScene& scene, BasicPageItem* pageItem, QPointF inLayer)
{
    const QRectF area = scene.sceneRect();
    QImage canvas(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        scene.render(&painter, QRectF(canvas.rect()), area);
    }
    const QPointF at = AcroFormFieldItem::FormsLayerOf(pageItem)->mapToScene(inLayer) - area.topLeft();
    return canvas.pixelColor(at.toPoint());
}

// Pictures of one flat colour, as large as the item's rectangle.
QVector<QImage> FlatPictures(QColor colour)
{
    QImage picture(QSize(100, 60), QImage::Format_RGBA8888);
    picture.fill(colour);
    return {picture, picture, picture};
}

class ChoiceItemsTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        InitScreenMetrics(ScreenValues{true, 96, 1, QSize(4000, 4000)});
        doc = std::make_unique<PdfDocument>(Put("choices.pdf", ChoicesPdf()), QString(), nullptr);
        page = doc->GetPdfPage(1);
        scene = std::make_unique<QGraphicsScene>();
        pageItem = new BasicPageItem(page, 1, QSizeF(612, 792), nullptr);
        scene->addItem(pageItem);
    }
    void TearDown() override
    {
        scene.reset();
        page.reset();
        doc.reset();
        DocumentFixture::TearDown();
    }
    QVector<QImage> Pictures(const AcroFormPtr& f)
    {
        QVector<QImage> p(3);
        f->RenderPictures(QSize(20, 20), p);
        return p;
    }

    std::unique_ptr<PdfDocument> doc;
    std::shared_ptr<PdfPage> page;
    std::unique_ptr<QGraphicsScene> scene;
    BasicPageItem* pageItem = nullptr;
};

TEST_F(ChoiceItemsTest, WidgetsReportKeysAndArrowFits)
{
    using ComboBoxItem::ComboBoxArrowButton;
    EXPECT_EQ(ComboBoxArrowButton::ArrowSide(1, 30), 0);
    EXPECT_EQ(ComboBoxArrowButton::ArrowSide(8, 30), 6);
    EXPECT_EQ(ComboBoxArrowButton::ArrowSide(100, 100), 10);
    for (bool readOnly : {false, true}) {
        ComboBoxItem::FrontComboBoxTextEditWidget edit;
        edit.setReadOnly(readOnly);
        QSignalSpy up(&edit, &ComboBoxItem::FrontComboBoxTextEditWidget::SelectionUp);
        QSignalSpy done(&edit, &ComboBoxItem::FrontComboBoxTextEditWidget::EditedCompleted);
        for (int key : {Qt::Key_Up, Qt::Key_Return, Qt::Key_Enter}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(&edit, &press);
        }
        EXPECT_EQ(up.count(), 1);
        EXPECT_EQ(done.count(), readOnly ? 0 : 2);
    }
    ComboBoxItem::ListWidget list;
    int confirmed = 0;
    QListWidgetItem sentinel;
    QListWidgetItem* confirmedItem = &sentinel;
    QObject::connect(&list, &ComboBoxItem::ListWidget::ConfirmSelection, [&](QListWidgetItem* item) {
        ++confirmed;
        confirmedItem = item;
    });
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&list, &press);
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(confirmedItem, nullptr);
}

// Each row state gives its own background and text colour; a selected row
// under the mouse is painted as selected.
TEST_F(ChoiceItemsTest, RowPainterFillsEachRowStateWithItsColour)
{
    const QColor background(250, 250, 200), text(0, 0, 255), highlight = ChoiceHighlightColor(),
                 highlightedText(255, 0, 0);
    QListWidget list;
    list.addItem(QString::fromUtf8("\xd0\x96\xd0\x96\xd0\x96\xd0\x96 \xce\xa9\xce\xa9\xce\xa9\xce\xa9"));
    auto* delegate = new ListWidgetItemDelegate(6, background, text, highlight, highlightedText, &list);
    struct Case {
        QStyle::State state;
        QColor fill, ink;
    };
    QColor hover = highlight;
    hover.setAlpha(100);
    const Case cases[] = {
        {QStyle::State_Enabled, background, text},
        {QStyle::State_Enabled | QStyle::State_MouseOver, hover, text},
        {QStyle::State_Enabled | QStyle::State_Selected, highlight, highlightedText},
        {QStyle::State_Enabled | QStyle::State_Selected | QStyle::State_MouseOver, highlight, highlightedText},
    };
    EXPECT_EQ(highlight, QColor(1, 180, 245));
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.state));
        QImage canvas(QSize(200, 24), QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QStyleOptionViewItem option;
        option.rect = canvas.rect();
        option.state = c.state;
        option.font.setPixelSize(18);
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        {
            QPainter painter(&canvas);
            delegate->paint(&painter, option, list.model()->index(0, 0));
        }
        // The indent stays the row's fill; the text draws in its own colour.
        QColor expected = c.fill;
        if (c.fill.alpha() < 255) {
            const double a = c.fill.alphaF();
            expected = QColor::fromRgbF(c.fill.redF() * a + (1 - a), c.fill.greenF() * a + (1 - a),
                                        c.fill.blueF() * a + (1 - a));
        }
        const QColor corner = canvas.pixelColor(2, 2);
        EXPECT_NEAR(corner.red(), expected.red(), 2);
        EXPECT_NEAR(corner.green(), expected.green(), 2);
        EXPECT_NEAR(corner.blue(), expected.blue(), 2);
        int inked = 0, left = canvas.width();
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                if (canvas.pixelColor(x, y) == c.ink) {
                    ++inked;
                    left = std::min(left, x);
                }
        EXPECT_GT(inked, 10);
        EXPECT_GE(left, 6);
    }
}

TEST_F(ChoiceItemsTest, ComboRequestsChosenRowsAndTypedText)
{
    RegisterAcroFormMetaTypes();
    const AcroFormPtr editable = page->GetFormField(0);
    ComboBoxFormFieldMainViewItem item(Pictures(editable), editable, pageItem);
    EXPECT_EQ(item.GetFrontEdit()->text(), QStringLiteral("a"));
    EXPECT_EQ(item.GetDropDown()->count(), 3);
    QSignalSpy spy(&item, &ComboBoxFormFieldMainViewItem::SelectionChanged);
    item.ExpandCollapseListView();
    EXPECT_TRUE(item.IsDropDownShown());
    item.OnItemClicked(item.GetDropDown()->item(0));  // the value already
    EXPECT_FALSE(item.IsDropDownShown());
    item.OnItemClicked(item.GetDropDown()->item(1));
    item.OnEditingFinished(QStringLiteral("zz"));
    item.OnEditingFinished(QStringLiteral("c"));
    ASSERT_EQ(spy.count(), 3);
    const auto sel = [&](int i) { return spy.at(i).at(1).value<ComboBoxSelection>(); };
    EXPECT_TRUE((sel(0) == ComboBoxSelection{1, 1, QString()}));
    EXPECT_TRUE((sel(1) == ComboBoxSelection{2, -1, QStringLiteral("zz")}));
    EXPECT_TRUE((sel(2) == ComboBoxSelection{1, 2, QString()}));

    const AcroFormPtr plain = page->GetFormField(1);
    ComboBoxFormFieldMainViewItem fixed(Pictures(plain), plain, pageItem);
    QSignalSpy none(&fixed, &ComboBoxFormFieldMainViewItem::SelectionChanged);
    fixed.OnEditingFinished(QStringLiteral("zz"));
    EXPECT_EQ(none.count(), 0);
    EXPECT_TRUE(fixed.GetFrontEdit()->isReadOnly());

    // A press on the front edit: an editable combo box takes the typing
    // with the picture gone from under it, and the view stops scrolling
    // until the edit is left; a read-only one opens and closes its list.
    QSignalSpy scrolling(&item, &AcroFormFieldItem::SetScrollingEnabledRequest);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(item.GetFrontEdit(), &press);
    EXPECT_EQ(item.GetBackground()->GetState(), AcroFormFieldItem::Active);
    EXPECT_FALSE(item.IsDropDownShown());
    item.ComboDeactivated();
    EXPECT_EQ(item.GetBackground()->GetState(), AcroFormFieldItem::Normal);
    ASSERT_EQ(scrolling.count(), 2);
    EXPECT_FALSE(scrolling.at(0).at(0).toBool());
    EXPECT_TRUE(scrolling.at(1).at(0).toBool());
    QCoreApplication::sendEvent(fixed.GetFrontEdit(), &press);
    EXPECT_TRUE(fixed.IsDropDownShown());
    QCoreApplication::sendEvent(fixed.GetFrontEdit(), &press);
    EXPECT_FALSE(fixed.IsDropDownShown());
}

// The combo box wrapper: an option of index -1 clears the value, a value
// of no known type is refused as an inconsistency with its type; the combo
// box and list box flags read their own bits.
TEST_F(ChoiceItemsTest, ChoiceWrappersClearOnNoOptionRefuseUnknownTypesAndReadTheirFlags)
{
    const auto editable = std::dynamic_pointer_cast<ComboBoxAcroForm>(page->GetFormField(0));
    const auto plain = std::dynamic_pointer_cast<ComboBoxAcroForm>(page->GetFormField(1));
    ASSERT_TRUE(editable && plain);
    EXPECT_TRUE((editable->GetSelection() == ComboBoxSelection{1, 0, QString()}));
    editable->SetSelection(ComboBoxSelection{1, -1, QStringLiteral("ignored")});
    EXPECT_TRUE((editable->GetSelection() == ComboBoxSelection{0, -1, QString()}));
    for (int type : {3, -1}) {
        SCOPED_TRACE(type);
        try {
            editable->SetSelection(ComboBoxSelection{type, 1, QString()});
            ADD_FAILURE() << "no error";
        } catch (const Corvane::Bast::Errors& e) {
            ASSERT_FALSE(e.empty());
            EXPECT_EQ(e.front().code, "Qira::ERR_INCONSISTENCY");
            EXPECT_EQ(e.front().Data1, std::to_wstring(type));
        }
    }
    EXPECT_TRUE((editable->GetSelection() == ComboBoxSelection{0, -1, QString()}));
    const struct {
        int flag;
        bool editable, plain;
    } flags[] = {{ComboBoxAcroForm::Edit, true, false},
                 {ComboBoxAcroForm::Sort, false, false},
                 {ComboBoxAcroForm::CommitOnSelChange, false, false}};
    for (const auto& f : flags) {
        SCOPED_TRACE(f.flag);
        EXPECT_EQ(editable->GetFlag(f.flag), f.editable);
        EXPECT_EQ(plain->GetFlag(f.flag), f.plain);
    }
    // The list box flags, numbered their own way.
    const auto single = std::dynamic_pointer_cast<ListBoxAcroForm>(page->GetFormField(2));
    const auto multiple = std::dynamic_pointer_cast<ListBoxAcroForm>(page->GetFormField(3));
    ASSERT_TRUE(single && multiple);
    EXPECT_FALSE(single->GetFlag(ListBoxAcroForm::MultiSelect));
    EXPECT_TRUE(multiple->GetFlag(ListBoxAcroForm::MultiSelect));
    EXPECT_FALSE(multiple->GetFlag(ListBoxAcroForm::Sort));
    EXPECT_FALSE(multiple->GetFlag(ListBoxAcroForm::CommitOnSelChange));
}

// An open list closes when the field's properties are read again, and the
// view scrolls again; a disabled item disables its list with the rest.
TEST_F(ChoiceItemsTest, ComboListClosesOnNewPropertiesAndIsDisabledWithTheItem)
{
    RegisterAcroFormMetaTypes();
    const AcroFormPtr plain = page->GetFormField(1);
    ComboBoxFormFieldMainViewItem item(Pictures(plain), plain, pageItem);
    QSignalSpy scrolling(&item, &AcroFormFieldItem::SetScrollingEnabledRequest);
    item.ExpandCollapseListView();
    ASSERT_TRUE(item.IsDropDownShown());
    item.UpdateProperties();
    EXPECT_FALSE(item.IsDropDownShown());
    ASSERT_FALSE(scrolling.isEmpty());
    EXPECT_TRUE(scrolling.last().at(0).toBool());
    for (const bool enabled : {false, true}) {
        item.SetEnabled(enabled);
        EXPECT_EQ(item.GetDropDown()->isEnabled(), enabled);
        EXPECT_EQ(item.GetDropDown()->graphicsProxyWidget()->isEnabled(), enabled);
        EXPECT_EQ(item.GetFrontEdit()->isEnabled(), enabled);
    }
}

// The front edit's arrow keys: Up asks for the next option, Down for the
// previous one; from no chosen option Up takes the first; nothing past
// either end.
TEST_F(ChoiceItemsTest, ComboArrowKeysStepThroughTheOptions)
{
    RegisterAcroFormMetaTypes();
    const struct {
        int field;
        int chosen;  // -1: leave the value as the file has it
        int key;
        int asked;   // -1: nothing asked
    } cases[] = {{0, -1, Qt::Key_Up, 1},  {0, -1, Qt::Key_Down, -1}, {1, -1, Qt::Key_Up, 0},
                 {1, -1, Qt::Key_Down, -1}, {0, 2, Qt::Key_Up, -1},   {0, 2, Qt::Key_Down, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " " << c.chosen << " " << c.key);
        const AcroFormPtr field = page->GetFormField(c.field);
        const auto combo = std::dynamic_pointer_cast<ComboBoxAcroForm>(field);
        ASSERT_TRUE(combo);
        if (c.chosen >= 0) combo->SetSelection(ComboBoxSelection{1, c.chosen, QString()});
        ComboBoxFormFieldMainViewItem item(Pictures(field), field, pageItem);
        QSignalSpy spy(&item, &ComboBoxFormFieldMainViewItem::SelectionChanged);
        QTest::keyClick(item.GetFrontEdit(), static_cast<Qt::Key>(c.key));
        if (c.asked < 0) {
            EXPECT_EQ(spy.count(), 0);
        } else {
            ASSERT_EQ(spy.count(), 1);
            EXPECT_TRUE((spy.at(0).at(1).value<ComboBoxSelection>() == ComboBoxSelection{1, c.asked, QString()}));
        }
    }
}

// A new background colour of the field reaches the front edit, which keeps
// the field's font under its new style sheet.
TEST_F(ChoiceItemsTest, ComboWidgetsTakeANewBackgroundColour)
{
    RegisterAcroFormMetaTypes();
    const AcroFormPtr field = page->GetFormField(0);
    ComboBoxFormFieldMainViewItem item(Pictures(field), field, pageItem);
    const QFont font = item.GetFrontEdit()->font();
    field->SetBackgroundColor(QColor(10, 20, 30));
    item.UpdateBackgroundColor();
    EXPECT_TRUE(item.GetFrontEdit()->styleSheet().contains(QStringLiteral("rgba(10, 20, 30, 255)")))
        << item.GetFrontEdit()->styleSheet().toStdString();
    EXPECT_EQ(item.GetFrontEdit()->font().pointSizeF(), font.pointSizeF());
    EXPECT_EQ(item.GetFrontEdit()->font().family(), font.family());
}

// On a turned page the combo box's widgets turn with it: the arrow button
// ends the field's text direction inside the field, and the drop-down list
// opens on the side below the text.
TEST_F(ChoiceItemsTest, ComboWidgetsTurnWithThePage)
{
    RegisterAcroFormMetaTypes();
    struct Case {
        int rotate;
        // The field's edge the arrow button lies on, and the field's edge the
        // list starts from: 0 right, 1 bottom, 2 left, 3 top.
        int arrowEdge, listEdge;
    };
    const auto edge = [](const QRectF& r, int which) {
        return std::array<double, 4>{r.right(), r.bottom(), r.left(), r.top()}[which];
    };
    for (const Case c : {Case{0, 0, 1}, Case{90, 1, 2}, Case{180, 2, 3}, Case{270, 3, 0}}) {
        SCOPED_TRACE(c.rotate);
        PdfDocument turned(Put("turned.pdf", ChoicesPdf(c.rotate)), QString(), nullptr);
        const auto turnedPage = turned.GetPdfPage(1);
        QGraphicsScene turnedScene;
        auto* turnedItem = new BasicPageItem(turnedPage, 1, c.rotate % 180 ? QSizeF(792, 612) : QSizeF(612, 792), nullptr);
        turnedScene.addItem(turnedItem);
        const AcroFormPtr field = turnedPage->GetFormField(0);
        ComboBoxFormFieldMainViewItem item(Pictures(field), field, turnedItem);
        const QRectF area = item.GetItemRect().translated(item.GetItemPosition());
        const auto placed = [](QWidget* w) {
            QGraphicsProxyWidget* proxy = w->graphicsProxyWidget();
            return proxy->mapToParent(proxy->boundingRect()).boundingRect();
        };
        const QRectF arrow = placed(item.GetArrowButton()), front = placed(item.GetFrontEdit());
        const QRectF list = placed(item.GetDropDown());
        EXPECT_TRUE(area.adjusted(-1, -1, 1, 1).contains(arrow)) << "arrow outside the field";
        EXPECT_TRUE(area.adjusted(-1, -1, 1, 1).contains(front)) << "edit outside the field";
        EXPECT_NEAR(edge(arrow, c.arrowEdge), edge(area, c.arrowEdge), 1);
        EXPECT_LT(arrow.width() * arrow.height(), area.width() * area.height() / 2);
        EXPECT_NEAR(edge(list, (c.listEdge + 2) % 4), edge(area, c.listEdge), 1) << "the list opens elsewhere";
    }
}

// Until they have the focus, the list and the combo box's edit paint
// nothing: the page shows the field's pictures through them.
TEST_F(ChoiceItemsTest, UnfocusedWidgetsLetThePicturesShow)
{
    RegisterAcroFormMetaTypes();
    const QColor green(0, 200, 0);
    {
        const AcroFormPtr f = page->GetFormField(2);
        ListFormFieldMainViewItem list(FlatPictures(green), f, pageItem);
        const QRectF r = list.GetItemRect().translated(list.GetItemPosition());
        // Over the first row, where a painting list would draw it.
        EXPECT_EQ(SceneColourAt(*scene, pageItem, QPointF(r.center().x(), r.top() + 4)), green) << "list";
    }
    {
        const AcroFormPtr f = page->GetFormField(0);
        ComboBoxFormFieldMainViewItem combo(FlatPictures(green), f, pageItem);
        const QRectF r = combo.GetItemRect().translated(combo.GetItemPosition());
        EXPECT_EQ(SceneColourAt(*scene, pageItem, QPointF(r.left() + r.width() / 4, r.center().y())), green) << "combo";
    }
}

TEST_F(ChoiceItemsTest, ListsRequestEverySelection)
{
    struct Case {
        quint32 index;
        QVector<int> rows;      // selected by the user, in this order
        QVector<int> last;      // the last request's rows
        int requests;
    };
    for (const Case& c : {Case{2, {0, 2}, {2}, 2}, Case{3, {0, 2}, {0, 2}, 2}, Case{4, {1}, {}, 0}}) {
        const AcroFormPtr f = page->GetFormField(c.index);
        ListFormFieldMainViewItem item(Pictures(f), f, pageItem);
        QSignalSpy spy(&item, &ListFormFieldMainViewItem::SelectionChanged);
        // What a click does: a single list replaces its row, a multiple one adds.
        const auto how = c.index == 2 ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select;
        for (int row : c.rows) item.GetListWidget()->setCurrentRow(row, how);
        ASSERT_EQ(spy.count(), c.requests) << c.index;
        if (c.requests > 0) {
            EXPECT_EQ(spy.back().at(1).value<QVector<int>>(), c.last) << c.index;
        }
    }
}

// A list box is laid out along the field's text direction and turned with
// the page: on every rotation it covers the field, and on a quarter turn its
// rows run across the page item.
TEST_F(ChoiceItemsTest, ListsTurnWithThePage)
{
    RegisterAcroFormMetaTypes();
    for (const int rotate : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotate);
        PdfDocument turned(Put("turned-list.pdf", ChoicesPdf(rotate)), QString(), nullptr);
        const auto turnedPage = turned.GetPdfPage(1);
        QGraphicsScene turnedScene;
        auto* turnedItem = new BasicPageItem(turnedPage, 1, rotate % 180 ? QSizeF(792, 612) : QSizeF(612, 792), nullptr);
        turnedScene.addItem(turnedItem);
        const AcroFormPtr field = turnedPage->GetFormField(2);
        ListFormFieldMainViewItem item(Pictures(field), field, turnedItem);
        const QRectF area = item.GetItemRect().translated(item.GetItemPosition());
        QGraphicsProxyWidget* proxy = item.GetListWidget()->graphicsProxyWidget();
        ASSERT_NE(proxy, nullptr);
        const QRectF placed = proxy->mapToParent(proxy->boundingRect()).boundingRect();
        EXPECT_NEAR(placed.left(), area.left(), 1);
        EXPECT_NEAR(placed.top(), area.top(), 1);
        EXPECT_NEAR(placed.width(), area.width(), 1);
        EXPECT_NEAR(placed.height(), area.height(), 1);
        // The field is 100 points along its text and 60 across.
        EXPECT_GT(item.GetListWidget()->width(), item.GetListWidget()->height());
        EXPECT_NEAR(proxy->rotation(), rotate, 1e-9);
    }
}

// Once the drop-down list has closed and the focus is elsewhere, the field
// shows its picture again (its item is no longer active), whether a row was
// chosen or the list was just left.
TEST_F(ChoiceItemsTest, ComboShowsItsPictureAgainWhenTheListCloses)
{
    RegisterAcroFormMetaTypes();
    QGraphicsView view(scene.get());
    view.resize(800, 900);
    view.show();
    QCoreApplication::processEvents();
    for (const bool choose : {true, false}) {
        for (const quint32 index : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << index << (choose ? " chosen" : " left"));
            const AcroFormPtr f = page->GetFormField(index);
            ComboBoxFormFieldMainViewItem item(Pictures(f), f, pageItem);
            QSignalSpy requests(&item, &ComboBoxFormFieldMainViewItem::SelectionChanged);
            item.ExpandCollapseListView();
            ASSERT_TRUE(item.IsDropDownShown());
            EXPECT_EQ(item.GetBackground()->GetState(), AcroFormFieldItem::Active);
            if (choose) item.OnItemClicked(item.GetDropDown()->item(2));
            else emit item.GetDropDown()->Deactivated();
            scene->setFocusItem(nullptr);
            QCoreApplication::processEvents();
            EXPECT_FALSE(item.IsDropDownShown());
            EXPECT_EQ(item.GetBackground()->GetState(), AcroFormFieldItem::Normal);
            EXPECT_TRUE(item.GetFrontEdit()->IsContentHidden());
            EXPECT_EQ(requests.count(), choose ? 1 : 0);
        }
    }
}

// In an active window the open list holds the focus, so the front edit
// shows the value's text over the list's field, though the edit itself
// lost the focus to the list, in the field's font; and the list is as high
// as its rows, without empty space over the page below.
TEST_F(ChoiceItemsTest, OpenListTakesTheFocusAndTheFrontEditShowsItsText)
{
    RegisterAcroFormMetaTypes();
    // As in the reader: a style sheet for the whole application (taken
    // away again however the test ends).
    qApp->setStyleSheet(QStringLiteral("QMainWindow::separator{width: 1px;}"));
    const std::unique_ptr<void, void (*)(void*)> sheet(qApp, [](void*) { qApp->setStyleSheet(QString()); });
    QGraphicsView view(scene.get());
    view.resize(800, 900);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    ASSERT_TRUE(scene->isActive());
    for (const quint32 index : {0u, 1u}) {
        SCOPED_TRACE(index);
        const AcroFormPtr f = page->GetFormField(index);
        ComboBoxFormFieldMainViewItem item(Pictures(f), f, pageItem);
        // First the controller's activation, which focuses the front edit,
        // then the press on the arrow.
        item.SetActive(true);
        QCoreApplication::processEvents();
        ASSERT_TRUE(item.GetFrontEdit()->hasFocus());
        item.ExpandCollapseListView();
        QCoreApplication::processEvents();
        ASSERT_TRUE(item.IsDropDownShown());
        EXPECT_TRUE(item.GetDropDown()->hasFocus());
        EXPECT_FALSE(item.GetFrontEdit()->hasFocus());
        EXPECT_FALSE(item.GetFrontEdit()->IsContentHidden());
        if (index == 0) {
            EXPECT_EQ(item.GetFrontEdit()->text(), QStringLiteral("a"));
        }
        // Both in the field's font, not the proxy's.
        EXPECT_EQ(item.GetFrontEdit()->font().pointSizeF(), item.GetDropDown()->font().pointSizeF());
        EXPECT_NE(item.GetFrontEdit()->font().pointSizeF(), QFont().pointSizeF());
        ComboBoxItem::ListWidget* list = item.GetDropDown();
        ASSERT_EQ(list->count(), 3);
        int rows = 0;
        for (int i = 0; i < list->count(); ++i) rows += list->visualItemRect(list->item(i)).height();
        EXPECT_EQ(list->height(), rows + 2 * list->frameWidth());
        EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
        // Leaving the window closes the list, and the edit shows the
        // picture again.
        scene->setFocusItem(nullptr);
        QCoreApplication::processEvents();
        EXPECT_FALSE(item.IsDropDownShown());
        EXPECT_TRUE(item.GetFrontEdit()->IsContentHidden());
    }
}

// Under an application style sheet a list box, polished inside its proxy,
// keeps the field's font, as the combo box's edit and list do.
TEST_F(ChoiceItemsTest, ListBoxKeepsTheFieldsFontUnderAStyleSheet)
{
    RegisterAcroFormMetaTypes();
    qApp->setStyleSheet(QStringLiteral("QMainWindow::separator{width: 1px;}"));
    const std::unique_ptr<void, void (*)(void*)> sheet(qApp, [](void*) { qApp->setStyleSheet(QString()); });
    QGraphicsView view(scene.get());
    view.resize(800, 900);
    view.show();
    const AcroFormPtr comboField = page->GetFormField(0);
    ComboBoxFormFieldMainViewItem combo(Pictures(comboField), comboField, pageItem);
    const AcroFormPtr listField = page->GetFormField(2);
    ListFormFieldMainViewItem list(Pictures(listField), listField, pageItem);
    QCoreApplication::processEvents();
    EXPECT_NE(combo.GetDropDown()->font().pointSizeF(), QFont().pointSizeF());
    EXPECT_EQ(list.GetListWidget()->font().pointSizeF(), combo.GetDropDown()->font().pointSizeF());
}

// A colour change of the field reaches the list's rows, not only its
// pictures.
TEST_F(ChoiceItemsTest, ListBoxRowsTakeTheFieldsNewBackgroundColour)
{
    RegisterAcroFormMetaTypes();
    const AcroFormPtr field = page->GetFormField(2);
    ListFormFieldMainViewItem list(Pictures(field), field, pageItem);
    // The colour at the end of a row the delegate paints.
    const auto rowEnd = [&] {
        QImage image(60, 12, QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 60, 12);
        option.state = QStyle::State_Enabled;
        list.GetListWidget()->itemDelegate()->paint(&painter, option, list.GetListWidget()->model()->index(0, 0));
        painter.end();
        return image.pixelColor(58, 6);
    };
    const QColor colour(200, 30, 40);
    ASSERT_NE(rowEnd(), colour);
    field->SetBackgroundColor(colour);
    list.UpdateBackgroundColor();
    EXPECT_EQ(rowEnd(), colour);
}

// A combo box with very many options opens a list of a few rows that
// scrolls, never one taller than the screen.
TEST_F(ChoiceItemsTest, LongComboListIsCappedAndScrolls)
{
    RegisterAcroFormMetaTypes();
    std::string options;
    for (int i = 0; i < 10000; ++i) options += "(o" + std::to_string(i) + ") ";
    std::map<std::uint64_t, std::string> objects;
    objects[30] = "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (many) /Rect [10 700 110 720] /Opt [" +
                  options + "] /P 10 0 R >>";
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [30 0 R] /Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R] /DA (/Helv 10 Tf 0 g) >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    PdfDocument many(Put("many.pdf", DalTest::BuildPdf(objects)), QString(), nullptr);
    const auto manyPage = many.GetPdfPage(1);
    QGraphicsScene manyScene;
    auto* manyItem = new BasicPageItem(manyPage, 1, QSizeF(612, 792), nullptr);
    manyScene.addItem(manyItem);
    QGraphicsView view(&manyScene);
    view.resize(800, 900);
    view.show();
    const AcroFormPtr f = manyPage->GetFormField(0);
    ComboBoxFormFieldMainViewItem item(Pictures(f), f, manyItem);
    item.ExpandCollapseListView();
    QCoreApplication::processEvents();
    ASSERT_TRUE(item.IsDropDownShown());
    ComboBoxItem::ListWidget* list = item.GetDropDown();
    ASSERT_EQ(list->count(), 10000);
    const int row = list->visualItemRect(list->item(0)).height();
    ASSERT_GT(row, 0);
    EXPECT_LE(list->height(), 20 * row + 2 * list->frameWidth());
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    list->scrollToItem(list->item(9999));
    EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
}

// Options stored as [export display] pairs: the wrappers give both strings
// (an entry of one string is its own display text), appended, in the
// field's order, sorted by export value with the Sort flag; the widgets show
// the display texts and the value's.
TEST_F(ChoiceItemsTest, OptionsComeAsExportAndDisplayPairsAndTheWidgetsShowTheDisplayTexts)
{
    RegisterAcroFormMetaTypes();
    std::map<std::uint64_t, std::string> objects;
    const std::string opt = "/Opt [[(z1) (Zeta)] (plain) [(a2) (Alpha)] [(e) ()]] /P 10 0 R";
    objects[30] = "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 393216 /T (combo) /V (a2) /Rect [10 700 110 720] " +
                  opt + " >>";
    objects[31] = "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 655360 /T (sorted) /Rect [10 600 110 620] " + opt +
                  " >>";
    objects[32] = "<< /Type /Annot /Subtype /Widget /FT /Ch /T (list) /V (z1) /Rect [200 600 300 660] " + opt + " >>";
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [30 0 R 31 0 R 32 0 R] "
                  "/Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R 31 0 R 32 0 R] "
                 "/DA (/Helv 10 Tf 0 g) >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    PdfDocument pairs(Put("pairs.pdf", DalTest::BuildPdf(objects)), QString(), nullptr);
    const std::shared_ptr<PdfPage> pairsPage = pairs.GetPdfPage(1);
    // Gone (and out of the scene) before its document.
    const auto pairsItem = std::make_unique<BasicPageItem>(pairsPage, 1, QSizeF(612, 792), nullptr);
    scene->addItem(pairsItem.get());

    using Pair = QPair<QString, QString>;
    const ChoiceOptions stored = {Pair("z1", "Zeta"), Pair("plain", "plain"), Pair("a2", "Alpha"), Pair("e", "")};
    const ChoiceOptions sorted = {Pair("a2", "Alpha"), Pair("e", ""), Pair("plain", "plain"), Pair("z1", "Zeta")};
    const auto combo = std::dynamic_pointer_cast<ComboBoxAcroForm>(pairsPage->GetFormField(0));
    const auto sortedCombo = std::dynamic_pointer_cast<ComboBoxAcroForm>(pairsPage->GetFormField(1));
    const auto list = std::dynamic_pointer_cast<ListBoxAcroForm>(pairsPage->GetFormField(2));
    ASSERT_TRUE(combo && sortedCombo && list);
    ChoiceOptions got = {Pair("kept", "kept")};
    combo->GetOptions(got);
    EXPECT_EQ(got, ChoiceOptions{Pair("kept", "kept")} + stored);
    got.clear();
    sortedCombo->GetOptions(got);
    EXPECT_EQ(got, sorted);
    got.clear();
    list->GetOptions(got);
    EXPECT_EQ(got, stored);

    const QStringList shown = {"Zeta", "plain", "Alpha", ""};
    ComboBoxFormFieldMainViewItem comboItem(Pictures(combo), combo, pairsItem.get());
    EXPECT_EQ(comboItem.GetFrontEdit()->text(), QStringLiteral("Alpha"));
    ASSERT_EQ(comboItem.GetDropDown()->count(), 4);
    for (int row = 0; row < 4; ++row) EXPECT_EQ(comboItem.GetDropDown()->item(row)->text(), shown[row]) << row;
    // Typing an option's display text picks that option.
    QSignalSpy spy(&comboItem, &ComboBoxFormFieldMainViewItem::SelectionChanged);
    comboItem.OnEditingFinished(QStringLiteral("Zeta"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE((spy.at(0).at(1).value<ComboBoxSelection>() == ComboBoxSelection{1, 0, QString()}));

    ListFormFieldMainViewItem listItem(Pictures(list), list, pairsItem.get());
    ASSERT_EQ(listItem.GetListWidget()->count(), 4);
    for (int row = 0; row < 4; ++row) EXPECT_EQ(listItem.GetListWidget()->item(row)->text(), shown[row]) << row;
    ASSERT_EQ(listItem.GetListWidget()->selectedItems().size(), 1);
    EXPECT_EQ(listItem.GetListWidget()->selectedItems().front()->text(), QStringLiteral("Zeta"));
}

}  // namespace
}  // namespace Tavro::Test
