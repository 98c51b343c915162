// The items of form fields over a page: geometry, the render records, and
// the requests the text, check box and radio button items emit.
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <climits>
#include <map>

#include "Qira/AcroForms/acroformfielditem.h"
#include "Qira/AcroForms/checkformfielditems.h"
#include "Qira/AcroForms/formfielditemfactory.h"
#include "Qira/AcroForms/textformfielditem.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "Wrappers/DocumentTestUtil.h"

using namespace Corvane::Qira;

namespace Tavro::Test {
namespace {

// One page of 612 x 792 points: widgets in this order: a text field "t"
// (value "old"), a multi-line "m" (value "<b>x</b>"), a password "p", a
// check box "cb", a read-only text "ro", a radio "r", a 72 x 18 text "g"
// at (36, 72) from the top-left, a required push button "go" and a
// multi-line "ml" whose value ends its lines with \r and \r\n.
std::string ItemsPdf()
{
    // Keys are PDF object numbers. Objects 30 to 38 are the widgets, and the page's /Annots lists
    // them in that order, so the tests' field index is the object number minus 30: the check box
    // 33 is Field(3). A new widget belongs at the end of the list, or the indexes used in the
    // tests shift.
    std::map<std::uint64_t, std::string> objects;
    // Two looks shared by the check box and the radio button: a blue square when on and an empty
    // picture when off. Blue counts as neither dark nor red in DarkAndRedAround, so the picture
    // can't pass for a frame.
    const std::string on = "/AP << /N << /On 60 0 R /Off 61 0 R >> >>";
    objects[30] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /V (old) /Rect [10 700 110 720] /P 10 0 R >>";
    // Field flags are single bits of /Ff: 4096 is 1 << 12, multi-line, and 8192 is 1 << 13,
    // password. The value holds markup characters on purpose, so that an editor reading it as rich
    // text would change it.
    objects[31] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (m) /Ff 4096 /V (<b>x</b>) /Rect [10 600 110 660] "
                  "/P 10 0 R >>";
    objects[32] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (p) /Ff 8192 /Rect [10 560 110 580] /P 10 0 R >>";
    objects[33] = "<< /Type /Annot /Subtype /Widget /FT /Btn /T (cb) /V /Off /AS /Off /Rect [200 700 220 720] /P 10 0 R " +
                  on + " >>";
    objects[34] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (ro) /Ff 1 /V (fixed) /Rect [200 600 300 620] /P 10 0 R >>";
    // 49152 is 32768 + 16384, the radio bit and the NoToggleToOff bit.
    objects[35] = "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 49152 /T (r) /V /Off /AS /Off /Rect [200 500 220 520] "
                  "/P 10 0 R " + on + " >>";
    // PDF y runs upward from the bottom edge, so the upper edge at 720 lies 792 - 720 = 72 points
    // below the top of the page; the size is 108 - 36 = 72 by 720 - 702 = 18.
    objects[36] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (g) /Rect [36 702 108 720] /P 10 0 R >>";
    // 65538 is 65536 + 2, the push button bit and the required bit. Being required matters: it is
    // what makes the missing red frame worth testing.
    objects[37] = "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65538 /T (go) /Rect [300 700 330 720] /P 10 0 R "
                  "/AP << /N 62 0 R >> >>";
    // The doubled backslashes put the two characters \r into the PDF string, and the PDF reader
    // turns them into a carriage return.
    objects[38] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (ml) /Ff 4096 /V (one\\rtwo\\r\\nthree) "
                  "/Rect [400 600 500 660] /P 10 0 R >>";
    // The button is plain white, so dark or red pixels found on it come from a frame. /Length must
    // match the stream text: "1 1 1 rg 0 0 30 20 re f" is 23 characters, without the line break
    // before endstream.
    objects[62] = "<< /Type /XObject /Subtype /Form /BBox [0 0 30 20] /Length 23 >>\nstream\n1 1 1 rg 0 0 30 20 re f\n"
                  "endstream";
    objects[60] = "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 23 >>\nstream\n0 0 1 rg 0 0 20 20 re f\n"
                  "endstream";
    objects[61] = "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 0 >>\nstream\n\nendstream";
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                  "/Annots [30 0 R 31 0 R 32 0 R 33 0 R 34 0 R 35 0 R 36 0 R 37 0 R 38 0 R] /Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    // The form's /Fields must name the same objects as the page's /Annots, since each widget here
    // is also its own field. /DA gives the text fields, which have none of their own, their font
    // and size.
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R 31 0 R 32 0 R 33 0 R 34 0 R 35 0 R "
                 "36 0 R 37 0 R 38 0 R] /DA (/Helv 10 Tf 0 g) >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    return DalTest::BuildPdf(objects);
}

// The scene drawn onto white.
QImage DrawnScene(QGraphicsScene& scene)
{
    // One pixel for each scene unit, so item rectangles can be used as pixel rectangles after a
    // shift.
    QImage canvas(scene.sceneRect().size().toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    scene.render(&painter, QRectF(canvas.rect()), scene.sceneRect());
    return canvas;
}

// How many dark and how many red pixels the scene shows in and around an
// item (3 pixels beyond its edges).
std::pair<int, int> DarkAndRedAround(QGraphicsScene& scene, const QGraphicsItem& item)
{
    const QImage canvas = DrawnScene(scene);
    // The scene's top-left corner need not be (0, 0), while the canvas starts there, hence the
    // shift. Fractional edges are rounded outward before the margin is added, so a frame drawn on
    // or just outside the edge is still counted.
    const QRect area = item.sceneBoundingRect().translated(-scene.sceneRect().topLeft()).toAlignedRect().adjusted(-3, -3, 3, 3);
    int dark = 0, red = 0;
    // QRect::bottom() and right() are the last row and column inside the rectangle, so the loops
    // include them. Clamping keeps pixelColor within the image when the item lies at the edge of
    // the scene.
    for (int y = std::max(0, area.top()); y <= std::min(canvas.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(canvas.width() - 1, area.right()); ++x) {
            const QColor c = canvas.pixelColor(x, y);
            // The two counts exclude each other: dark needs red below 100, red needs it above 150.
            // Half-blended edge pixels, such as a grey of 127, fall into neither.
            if (c.red() < 100 && c.green() < 100 && c.blue() < 100) ++dark;
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100) ++red;
        }
    return {dark, red};
}

// Fields of 200 x 20 points (the last 200 x 40): justified left, centred
// and right, a comb of 4 cells, and a multi-line field justified left.
std::string JustifiedPdf()
{
    std::map<std::uint64_t, std::string> objects;
    // The lambda takes the upper edge in PDF coordinates and works downward: top 780 and height 20
    // give /Rect [10 760 210 780].
    const auto widget = [](const char* name, int q, int flags, int top, int height, const char* more) {
        return "<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + std::string(name) + ") /Q " + std::to_string(q) +
               " /Ff " + std::to_string(flags) + " /Rect [10 " + std::to_string(top - height) + " 210 " +
               std::to_string(top) + "] /P 10 0 R " + more + ">>";
    };
    objects[30] = widget("left", 0, 0, 780, 20, "");
    objects[31] = widget("centre", 1, 0, 750, 20, "");
    objects[32] = widget("right", 2, 0, 720, 20, "");
    // 1 << 24 is the comb flag. A comb divides its width by /MaxLen, so this field has 4 cells of
    // 50 points.
    objects[33] = widget("comb", 0, 1 << 24, 690, 20, "/MaxLen 4 ");
    objects[34] = widget("lines", 0, 1 << 12, 660, 40, "");
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [30 0 R 31 0 R 32 0 R 33 0 R 34 0 R] "
                  "/Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R 31 0 R 32 0 R 33 0 R 34 0 R] "
                 "/DA (/Helv 10 Tf 0 g) >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    return DalTest::BuildPdf(objects);
}

// The columns [first, last] of the dark pixels the focused editor paints
// over white within columns [from, to) (-1, -1 without any).
std::pair<int, int> InkColumns(QWidget* editor, int from = 0, int to = INT_MAX)
{
    // The event is sent straight to the editor because it paints nothing without the focus, and a
    // real focus change would depend on an active window.
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(editor, &in);
    QImage canvas(editor->size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        // The inner block ends the painter before the canvas is read below.
        QPainter painter(&canvas);
        editor->render(&painter);
    }
    int first = -1, last = -1;
    // The range is cut to the canvas, so the default arguments scan the whole width.
    for (int x = std::max(0, from); x < std::min(canvas.width(), to); ++x)
        for (int y = 0; y < canvas.height(); ++y)
            if (qGray(canvas.pixel(x, y)) < 128) {
                if (first < 0) first = x;
                last = x;
                // One dark pixel is enough to count the column.
                break;
            }
    return {first, last};
}

// Gives each test its own document, page and scene, so a field changed by one test does not reach
// the next.
class FormFieldItemsTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // Sets 96 dots per inch, from which the geometry test expects 96 / 72 pixels per point. It
        // comes before the page item is built, so that the item is made with these metrics in
        // place.
        InitScreenMetrics(ScreenValues{true, 96, 1, QSize(4000, 4000)});
        doc = std::make_unique<PdfDocument>(Put("items.pdf", ItemsPdf()), QString(), nullptr);
        page = doc->GetPdfPage(1);
        scene = std::make_unique<QGraphicsScene>();
        pageItem = new BasicPageItem(page, 1, QSizeF(612, 792), nullptr);
        // The scene owns the page item from here on, and with it the child items that the tests
        // leave behind.
        scene->addItem(pageItem);
    }
    void TearDown() override
    {
        // The order matters: the scene deletes the page item, which was built on the page, and the
        // page came from the document. Users go before what they use.
        scene.reset();
        page.reset();
        doc.reset();
        DocumentFixture::TearDown();
    }
    // Zero-based, in the order of the page's /Annots, unlike the page number above, which starts
    // at 1.
    AcroFormPtr Field(quint32 i) { return page->GetFormField(i); }
    // Three pictures of one field at a fixed 20 x 20 pixels, whatever the size of the widget; the
    // tests compare scenes or count frame pixels, so the scaling does no harm.
    QVector<QImage> Pictures(const AcroFormPtr& f)
    {
        QVector<QImage> p(3);
        f->RenderPictures(QSize(20, 20), p);
        return p;
    }

    std::unique_ptr<PdfDocument> doc;
    std::shared_ptr<PdfPage> page;
    std::unique_ptr<QGraphicsScene> scene;
    // Not an owner: the scene deletes the item, and the pointer is invalid after TearDown.
    BasicPageItem* pageItem = nullptr;
};

TEST(FormFieldItemRules, RenderRecordsAskForNewPicturesOnChange)
{
    AcroFormsMainViewRenderJobInfo main;
    AcroFormsThumbnailViewRenderJobInfo thumb;
    const InteractionMode mode;
    // A record that was never updated has to ask for pictures, or the first drawing would have
    // none.
    EXPECT_TRUE(main.NeedsRendering(1.0, QSize(300, 400), mode));
    EXPECT_TRUE(thumb.NeedsRendering(1.0, QSize(300, 400), mode));
    main.Update(1.0, QSize(300, 400), mode);
    thumb.Update(1.0, QSize(300, 400), mode);
    EXPECT_FALSE(main.NeedsRendering(1.0, QSize(300, 400), mode));
    EXPECT_TRUE(main.NeedsRendering(1.25, QSize(300, 400), mode));
    // Comparisons with NaN are false, so a check of the form "differs by more than a little" would
    // wrongly keep the old pictures. The record must ask for new ones here.
    EXPECT_TRUE(main.NeedsRendering(std::nan(""), QSize(300, 400), mode));
    // The thumbnail's record ignores the scale and goes by the size: 1.25 changes nothing, while
    // one more pixel of width does.
    EXPECT_FALSE(thumb.NeedsRendering(1.25, QSize(300, 400), mode));
    EXPECT_TRUE(thumb.NeedsRendering(1.0, QSize(301, 400), mode));
}

TEST(FormFieldItemRules, ComboStripFollowsRotationAndIndicatorFitsHeight)
{
    using Combo = AcroFormFieldItem::AcroFormFieldMainViewComboBoxBackgroundItem;
    struct Case {
        int rotation;
        QRect source;
        bool drawn;
    };
    // The strip of 17 is taken off the side where the arrow lies on the turned page. At 0 degrees
    // the right side goes, leaving 100 - 17 = 83 columns from x = 0; at 180 the left side goes, so
    // the rest starts at x = 17. An angle that is no quarter turn is refused.
    for (const Case& c : {Case{0, QRect(0, 0, 83, 100), true}, Case{90, QRect(0, 0, 100, 83), true},
                          Case{180, QRect(17, 0, 83, 100), true}, Case{270, QRect(0, 17, 100, 83), true},
                          Case{45, QRect(0, 0, 100, 100), false}}) {
        // CutArrowStrip changes the rectangle in place, so each case needs a fresh one.
        QRect source(0, 0, 100, 100);
        QRectF target(0, 0, 100, 100);
        EXPECT_EQ(Combo::CutArrowStrip(c.rotation, 17.0, source, target), c.drawn) << c.rotation;
        if (c.drawn) {
            EXPECT_EQ(source, c.source) << c.rotation;
        }
    }
}

TEST_F(FormFieldItemsTest, MainViewGeometryFollowsPointsToPixels)
{
    EXPECT_EQ(AcroFormFieldItem::AcroFormFieldMainViewTextBoxBackgroundItem::IndicatorSide(20), 16);
    const AcroFormPtr g = Field(6);
    TextEditFormFieldMainViewItem item(Pictures(g), g, pageItem);
    // With f = 96 / 72, the field of 72 x 18 points becomes 96 x 24 pixels at (48, 96).
    const double f = BasicPageItem::PixelsPerPoint();
    EXPECT_DOUBLE_EQ(f, 96.0 / 72);
    EXPECT_NEAR(item.GetItemRect().width(), 72 * f, 1e-9);
    EXPECT_NEAR(item.GetItemRect().height(), 18 * f, 1e-9);
    EXPECT_NEAR(item.GetItemPosition().x(), 36 * f, 1e-9);
    EXPECT_NEAR(item.GetItemPosition().y(), 72 * f, 1e-9);
    pageItem->setScale(2);
    // Pictures follow the zoom while the item's own rectangle does not: at scale 2 they are 192 x
    // 48 pixels, enough to stay sharp.
    EXPECT_EQ(item.GetPictureSize(), (QSizeF(72 * f, 18 * f) * 2).toSize());

    ThumbnailAcroFormFieldItem* thumb = new TextEditFormFieldThumbnailViewItem(Pictures(g), g, pageItem);
    // The thumbnail is measured by the width of the page item over the page's 612 points, not by
    // the screen's resolution. boundingRect() is in the item's own coordinates, so the scale of 2
    // set above does not enter.
    const double sx = pageItem->boundingRect().width() / 612;
    EXPECT_NEAR(thumb->GetItemRect().width(), 72 * sx, 1e-9);
    EXPECT_FALSE(thumb->GetBackground()->acceptHoverEvents());
    // With no hover and no buttons accepted, the mouse passes through to whatever lies beneath the
    // field.
    EXPECT_EQ(thumb->GetBackground()->acceptedMouseButtons(), Qt::NoButton);
    EXPECT_EQ(thumb->GetBackground()->GetPictures().size(), 3);
    delete thumb;
}

// Typing then leaving gives one request with exactly the text; leaving
// unchanged gives none; a read-only field gives none.
TEST_F(FormFieldItemsTest, TextItemsRequestExactlyTheTypedText)
{
    struct Case {
        quint32 index;
        QString typed;  // empty: only focus and leave
        int requests;
    };
    // Field 8 covers line ends: its stored value uses \r and \r\n, the editor gives back \n, and
    // the same three lines must not count as a change. Joining two of them, "one\ntwothree", must.
    for (const Case& c : {Case{0, QStringLiteral("<b>x</b>"), 1}, Case{0, QStringLiteral("€ 中文"), 1},
                          Case{0, QString(), 0}, Case{1, QString(), 0}, Case{1, QStringLiteral("a\nb"), 1},
                          Case{4, QStringLiteral("new"), 0}, Case{8, QString(), 0},
                          Case{8, QStringLiteral("one\ntwo\nthree"), 0}, Case{8, QStringLiteral("one\ntwothree"), 1}}) {
        const AcroFormPtr f = Field(c.index);
        TextEditFormFieldMainViewItem item(Pictures(f), f, pageItem);
        // The item is told by its caller whether it may be edited. For field 4 the text is still
        // set by code below, so it is the item that has to hold back the request.
        item.SetEnabled(!f->IsReadOnly());
        // Connected before the editor is activated, so a request sent merely on gaining the focus
        // would be counted too.
        QSignalSpy spy(&item, &TextEditFormFieldMainViewItem::TextChanged);
        item.ActivateWidget();
        QWidget* editor = item.GetEditor();
        ASSERT_NE(editor, nullptr);
        if (!c.typed.isEmpty()) {
            // A single-line field has a line edit; a multi-line one returns null here and has a
            // text edit instead. setPlainText keeps "<b>x</b>" as typed characters.
            if (item.GetLineEdit() != nullptr) item.GetLineEdit()->setText(c.typed);
            else item.GetTextEdit()->setPlainText(c.typed);
        }
        item.DeactivateWidget();
        ASSERT_EQ(spy.count(), c.requests) << c.index << " " << c.typed.toStdString();
        if (c.requests == 1) {
            // The second argument of TextChanged carries the new text.
            EXPECT_EQ(spy.at(0).at(1).toString(), c.typed);
        }
    }
    const AcroFormPtr p = Field(2);
    TextEditFormFieldMainViewItem password(Pictures(p), p, pageItem);
    ASSERT_NE(password.GetLineEdit(), nullptr);
    EXPECT_EQ(password.GetLineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_NE(Field(1)->GetType(), AcroFormField::Unknown);
    // One flag query answers the text flags and the common field flags.
    const auto text = [&](quint32 i) { return std::dynamic_pointer_cast<TextAcroForm>(Field(i)); };
    // The cast yields null for a field of another kind, which must stop the test before the flags
    // are read.
    ASSERT_TRUE(text(1) && text(2) && text(4));
    EXPECT_TRUE(text(1)->GetFlag(TextAcroForm::Multiline));
    EXPECT_FALSE(text(2)->GetFlag(TextAcroForm::Multiline));
    EXPECT_TRUE(text(2)->GetFlag(TextAcroForm::Password));
    EXPECT_FALSE(text(4)->GetFlag(TextAcroForm::Password));
    EXPECT_TRUE(text(4)->GetFlag(AcroFormField::ReadOnly));
    EXPECT_FALSE(text(1)->GetFlag(AcroFormField::ReadOnly));
}

// An editor without the focus paints nothing: the page looks the same with
// and without it (single and multi-line, before and after an edit).
TEST_F(FormFieldItemsTest, UnfocusedEditorsLetThePicturesShow)
{
    for (const quint32 index : {0u, 1u}) {
        const AcroFormPtr f = Field(index);
        TextEditFormFieldMainViewItem item(Pictures(f), f, pageItem);
        QGraphicsProxyWidget* proxy = item.GetEditor()->graphicsProxyWidget();
        ASSERT_NE(proxy, nullptr);
        // Hiding the proxy gives the reference drawing: page and field pictures with no editor
        // over them.
        proxy->setVisible(false);
        const QImage without = DrawnScene(*scene);
        proxy->setVisible(true);
        EXPECT_TRUE(DrawnScene(*scene) == without) << index;
        item.ActivateWidget();
        item.DeactivateWidget();
        // Nothing was typed, so the drawing must match the first one to the pixel; a cursor or
        // selection left behind would show up here.
        EXPECT_TRUE(DrawnScene(*scene) == without) << index << " after an edit";
    }
}

TEST_F(FormFieldItemsTest, ButtonsToggleByReturnAndBackspaceOnly)
{
    for (quint32 index : {3u, 5u}) {
        const AcroFormPtr f = Field(index);
        std::unique_ptr<StateButtonFormFieldMainViewItem> item;
        std::unique_ptr<QSignalSpy> spy;
        // The signal is named through the concrete class, so each spy is made before the pointer
        // is stored as the common base.
        if (index == 3) {
            auto* check = new CheckBoxFormFieldMainViewItem(Pictures(f), f, pageItem);
            spy = std::make_unique<QSignalSpy>(check, &CheckBoxFormFieldMainViewItem::ChangeStateRequested);
            item.reset(check);
        } else {
            auto* radio = new RadioButtonFormFieldMainViewItem(Pictures(f), f, pageItem);
            spy = std::make_unique<QSignalSpy>(radio, &RadioButtonFormFieldMainViewItem::ChangeStateRequested);
            item.reset(radio);
        }
        StateButtonWidgetItem* w = item->GetWidgetItem();
        for (int key : {Qt::Key_Space, Qt::Key_Enter, Qt::Key_Return, Qt::Key_Backspace}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            scene->sendEvent(w, &press);
        }
        // Four key presses, two requests: Space and the keypad's Enter are ignored.
        EXPECT_EQ(spy->count(), 2) << index;
        item->SetActive(true);
        // 3 is the focused state and 0 the state at rest, the same numbers for both kinds of
        // button.
        EXPECT_EQ(w->GetState(), 3);
        item->SetActive(false);
        EXPECT_EQ(w->GetState(), 0);
    }
    auto check = std::dynamic_pointer_cast<CheckBoxAcroForm>(Field(3));
    ASSERT_TRUE(check);
    EXPECT_FALSE(check->IsChecked());
    check->SetChecked(true);
    EXPECT_TRUE(check->IsChecked());
    QVector<CheckBoxAcroFormPtr> group;
    check->GetFieldsSameGroup(group);
    ASSERT_FALSE(group.isEmpty());
    // The group includes the field itself. The pointers are dereferenced so that the fields are
    // compared, not the addresses of their wrappers.
    EXPECT_TRUE(*group.back() == *check);
    auto radio = std::dynamic_pointer_cast<RadioButtonAcroForm>(Field(5));
    ASSERT_TRUE(radio);
    EXPECT_TRUE(radio->GetFlag(RadioButtonAcroForm::NoToggleToOff));
    EXPECT_FALSE(radio->GetFlag(RadioButtonAcroForm::RadiosInUnison));
}

// A check box asks for its toggle once, on the press; the release only
// makes it look focused. A required one shows its red frame alone at rest
// and the black frame over it when hovered, pressed or focused.
TEST_F(FormFieldItemsTest, CheckBoxesAskOnPressAndFrameRequiredFieldsInRed)
{
    const AcroFormPtr f = Field(3);
    ASSERT_TRUE(f);
    CheckBoxFormFieldMainViewItem item(Pictures(f), f, pageItem);
    QSignalSpy asked(&item, &CheckBoxFormFieldMainViewItem::ChangeStateRequested);
    StateButtonWidgetItem* w = item.GetWidgetItem();
    // Each step pairs an event with the state it must lead to: 2 is pressed, 3 is focused. The
    // request count is checked after both, so a second request on release would fail.
    const std::pair<QEvent::Type, int> steps[] = {{QEvent::GraphicsSceneMousePress, 2},
                                                  {QEvent::GraphicsSceneMouseRelease, 3}};
    for (const auto& [type, state] : steps) {
        QGraphicsSceneMouseEvent e(type);
        e.setButton(Qt::LeftButton);
        e.setPos(w->boundingRect().center());
        scene->sendEvent(w, &e);
        EXPECT_EQ(asked.count(), 1) << type;
        EXPECT_EQ(w->GetState(), state) << type;
    }

    // The first widget lies at the same place and would add its own pixels to the counts.
    w->hide();
    // Lives on the stack although its parent is the page item: it is destroyed at the end of the
    // test, before the scene goes, and takes itself off its parent.
    CheckBoxWidgetItem required(true, Pictures(f), w->boundingRect(), pageItem);
    required.setPos(w->pos());
    for (const int state : {0, 1, 2, 3}) {
        required.SetState(state);
        const auto [dark, red] = DarkAndRedAround(*scene, required);
        EXPECT_GT(red, 0) << state;
        EXPECT_EQ(dark > 0, state != 0) << state;
    }
}

// The kinds as GetType numbers them, whatever the library's numbering.
TEST_F(FormFieldItemsTest, KindsAreNumberedTextCheckBoxRadioPushButton)
{
    // Pairs of field index and expected kind. The numbers are spelled out rather than taken from
    // the enum, so that renumbering it is noticed.
    const std::pair<quint32, int> kinds[] = {{0, 0}, {3, 1}, {5, 2}, {7, 3}};
    for (const auto& [index, kind] : kinds) {
        ASSERT_TRUE(Field(index)) << index;
        EXPECT_EQ(int(Field(index)->GetType()), kind) << index;
    }
    EXPECT_EQ(int(AcroFormField::Unknown), 7);
}

// A push button clicks only by a press and a release inside it, never by a
// key; the click tells the controller first which field is active; it never
// stops the view's scrolling; at rest it shows no frame and, required or
// not, never the red required-field frame.
TEST_F(FormFieldItemsTest, PushButtonsClickByMouseOnlyAndRestWithoutFrame)
{
    const AcroFormPtr f = Field(7);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->GetFlag(AcroFormField::Required));
    EXPECT_FALSE(f->IsReadOnly());
    PushButtonFormFieldMainViewItem item(Pictures(f), f, pageItem);
    PushButtonWidgetItem* w = item.GetWidgetItem();
    EXPECT_EQ(w->cursor().shape(), Qt::PointingHandCursor);
    // One list for both signals records their order, which two separate spies would not show.
    QStringList order;
    QObject::connect(&item, &AcroFormFieldItem::FormFieldActivated, [&] { order << QStringLiteral("activated"); });
    QObject::connect(&item, &PushButtonFormFieldMainViewItem::Clicked, [&] { order << QStringLiteral("clicked"); });
    QSignalSpy scrolling(&item, &AcroFormFieldItem::SetScrollingEnabledRequest);
    QSignalSpy focus(&item, &AcroFormFieldItem::RequestForFocus);

    item.SetActive(true);
    EXPECT_EQ(w->GetState(), 3);
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Backspace}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        scene->sendEvent(w, &press);
    }
    // Checked before the mouse is used, since the click fills the same list.
    EXPECT_TRUE(order.isEmpty()) << "a key clicked the button";
    for (const QEvent::Type type : {QEvent::GraphicsSceneMousePress, QEvent::GraphicsSceneMouseRelease}) {
        QGraphicsSceneMouseEvent e(type);
        e.setButton(Qt::LeftButton);
        e.setPos(w->boundingRect().center());
        scene->sendEvent(w, &e);
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("activated"), QStringLiteral("clicked")}));
    EXPECT_EQ(scrolling.count(), 0);
    EXPECT_EQ(focus.count(), 0);

    const auto [darkFocused, redFocused] = DarkAndRedAround(*scene, *w);
    EXPECT_GT(darkFocused, 0) << "the focused button shows its dashed frame";
    EXPECT_EQ(redFocused, 0);
    item.SetActive(false);
    EXPECT_EQ(w->GetState(), 0);
    const auto [darkAtRest, redAtRest] = DarkAndRedAround(*scene, *w);
    EXPECT_EQ(darkAtRest, 0);
    EXPECT_EQ(redAtRest, 0);

    // On a thumbnail the button is the push-button kind's item.
    std::unique_ptr<AcroFormFieldItem> thumb(MakeFormFieldItem(AcroFormFieldItem::Thumbnail, Pictures(f), f, pageItem));
    // qobject_cast gives null for any other item class, so this also shows that the factory chose
    // by the field's kind.
    EXPECT_NE(qobject_cast<PushButtonFormFieldThumbnailViewItem*>(thumb.get()), nullptr);
}

// A required field's background shows the red frame alone at rest and a
// black frame over it under the mouse; while the Delete Annotation tool is
// active, hovering changes nothing and a click on an editor only tells the
// user what the tool is waiting for.
TEST_F(FormFieldItemsTest, BackgroundFramesAndTheDeleteAnnotationTool)
{
    auto* background = new AcroFormFieldItem::AcroFormFieldBackgroundItem(true, pageItem);
    background->SetGeometry(QPointF(100, 100), QRectF(0, 0, 60, 20));
    // Three null images: the background has nothing to draw but its frames, so the pixel counts
    // measure those alone.
    background->SetPictures(QVector<QImage>(3));
    const auto hover = [&](QEvent::Type type) {
        QGraphicsSceneHoverEvent e(type);
        scene->sendEvent(background, &e);
    };
    const auto [darkAtRest, redAtRest] = DarkAndRedAround(*scene, *background);
    EXPECT_EQ(darkAtRest, 0);
    EXPECT_GT(redAtRest, 0);
    hover(QEvent::GraphicsSceneHoverEnter);
    EXPECT_EQ(background->GetState(), AcroFormFieldItem::Hovered);
    const auto [darkHovered, redHovered] = DarkAndRedAround(*scene, *background);
    EXPECT_GT(darkHovered, 0);
    EXPECT_GT(redHovered, 0);
    hover(QEvent::GraphicsSceneHoverLeave);
    EXPECT_EQ(background->GetState(), AcroFormFieldItem::Normal);
    background->SetState(AcroFormFieldItem::Active);
    hover(QEvent::GraphicsSceneHoverEnter);
    EXPECT_EQ(background->GetState(), AcroFormFieldItem::Active) << "hovering never leaves the active state";
    // Back to rest, or the hover checks in the loop below would start from the active state, which
    // hovering does not change.
    background->SetState(AcroFormFieldItem::Normal);

    QStringList notices;
    // SetDisplay returns the display it replaces. The new one writes to a local list by reference,
    // so the old one must be put back before this test ends. The checks in between are EXPECTs,
    // which do not leave the function when they fail.
    const auto previous = InfoMessageDialog::SetDisplay([&](const QString& text, QWidget*) { notices << text; });
    auto* proxy = new FormsGraphicsProxyWidget(pageItem);
    // The proxy takes ownership of the line edit, and the page item owns the proxy.
    proxy->setWidget(new QLineEdit);
    QSignalSpy clicked(proxy, &FormsGraphicsProxyWidget::Clicked);
    const auto press = [&] {
        QGraphicsSceneMouseEvent e(QEvent::GraphicsSceneMousePress);
        e.setButton(Qt::LeftButton);
        e.setButtons(Qt::LeftButton);
        e.setPos(proxy->boundingRect().center());
        scene->sendEvent(proxy, &e);
    };
    struct Case {
        InteractionMode mode;
        int clicks;
        bool told;
    };
    // The first two modes differ only in their third value: with 11 the click is swallowed and
    // explained, with 10 it gets through, as it does in the default mode.
    for (const Case& c : {Case{InteractionMode{3, 0, 11, 0}, 0, true}, Case{InteractionMode{3, 0, 10, 0}, 1, false},
                          Case{InteractionMode{}, 1, false}}) {
        SCOPED_TRACE(c.mode.annotationTool);
        SetInteractionMode(c.mode);
        notices.clear();
        // The spy and the list live across the cases, so both are emptied to count each case by
        // itself.
        clicked.clear();
        hover(QEvent::GraphicsSceneHoverEnter);
        EXPECT_EQ(background->GetState(), c.told ? AcroFormFieldItem::Normal : AcroFormFieldItem::Hovered);
        hover(QEvent::GraphicsSceneHoverLeave);
        press();
        EXPECT_EQ(clicked.count(), c.clicks);
        EXPECT_EQ(notices, c.told ? QStringList{DeleteAnnotationToolMessage()} : QStringList{});
    }
    // The mode outlives this test, so it is set back to the default for the tests that follow.
    SetInteractionMode(InteractionMode{});
    InfoMessageDialog::SetDisplay(previous);
}

// While typing, the editor places the text where the saved look does: by
// the field's justification (a right-to-left line is not mirrored), and in
// a comb one character centred in each cell, in drawn order, a press
// putting the cursor at the nearest cell edge.
TEST_F(FormFieldItemsTest, EditorsPlaceTheTextAsTheSavedLook)
{
    PdfDocument justified(Put("justified.pdf", JustifiedPdf()), QString(), nullptr);
    const std::shared_ptr<PdfPage> jpage = justified.GetPdfPage(1);
    // Gone from the scene before its document.
    const auto jitemOwner = std::make_unique<BasicPageItem>(jpage, 1, QSizeF(612, 792), nullptr);
    // The scene would also delete this item, but an item destroyed earlier removes itself from its
    // scene, so it is deleted once.
    BasicPageItem* jitem = jitemOwner.get();
    scene->addItem(jitem);
    const QString hebrew = QStringLiteral(u"\u05E9\u05DC\u05D5\u05DD");
    enum Place { Left, Centre, Right };
    struct Case {
        quint32 index;
        QString typed;
        Place place;
    };
    // Each justification is tried with Latin and Hebrew text. A layout that mirrors right-to-left
    // lines would move the Hebrew of a left-justified field to the right edge; it has to stay in
    // the left half.
    for (const Case& c : {Case{0, QStringLiteral("abc"), Left}, Case{0, hebrew, Left}, Case{1, QStringLiteral("abc"), Centre},
                          Case{1, hebrew, Centre}, Case{2, QStringLiteral("abc"), Right}, Case{2, hebrew, Right},
                          Case{4, hebrew + QStringLiteral("\nabc"), Left}}) {
        const AcroFormPtr f = jpage->GetFormField(c.index);
        ASSERT_TRUE(f) << c.index;
        TextEditFormFieldMainViewItem item(Pictures(f), f, jitem);
        item.ActivateWidget();
        if (item.GetLineEdit() != nullptr) item.GetLineEdit()->setText(c.typed);
        else item.GetTextEdit()->setPlainText(c.typed);
        QWidget* editor = item.GetEditor();
        const auto [first, last] = InkColumns(editor);
        const int w = editor->width();
        const std::string what = std::to_string(c.index) + " " + c.typed.toStdString();
        // Without any ink both columns are -1, and -1 would pass the test for the left half, so
        // this must stop the test first.
        ASSERT_GE(first, 0) << what;
        if (c.place == Left) {
            EXPECT_LT(last, w / 2) << what;
        } else if (c.place == Right) {
            EXPECT_GT(first, w / 2) << what;
        } else {
            // The middle of the ink may be off by a tenth of the width: with an editor 260 wide,
            // it must lie within 26 of column 130.
            EXPECT_NEAR((first + last) / 2.0, w / 2.0, w / 10.0) << what;
        }
    }

    const AcroFormPtr comb = jpage->GetFormField(3);
    TextEditFormFieldMainViewItem item(Pictures(comb), comb, jitem);
    item.ActivateWidget();
    TextEditFormField::LineEdit* edit = item.GetLineEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetCombCells(), 4);
    // A narrow Latin letter and a wide ideograph: with ordinary spacing the second would not land
    // in the middle of its cell.
    edit->setText(QStringLiteral(u"a\u65E5"));
    const int cell = edit->width() / 4;
    // With an edit 200 wide a cell is 50, and for k = 1 columns 62 to 86 are scanned. Leaving out
    // the outer quarters keeps the cursor, which stands at a cell edge, out of the result.
    for (int k = 0; k < 4; ++k) {
        // The inner half of each cell: the two typed characters in the first
        // two, nothing in the others.
        const auto [first, last] = InkColumns(edit, k * cell + cell / 4, k * cell + 3 * cell / 4);
        EXPECT_EQ(first >= 0, k < 2) << "cell " << k;
    }
    struct Press {
        QString text;
        double cellsFromLeft;
        int position;
    };
    // The press goes to the nearest edge, then to a text position. For "ab", 1.7 is nearest edge
    // 2; 3.5 lies past the text and stops at its end, 2. The Hebrew pair is drawn from right to
    // left, so edge 2 is its start, 0, and edge 0 its end, 2. In the last case U+1D400 fills one
    // cell but two QChars, so edge 3 is position 1 + 2 + 1 = 4.
    for (const Press& p : {Press{QStringLiteral("ab"), 0.2, 0}, Press{QStringLiteral("ab"), 0.7, 1},
                           Press{QStringLiteral("ab"), 1.7, 2}, Press{QStringLiteral("ab"), 3.5, 2},
                           Press{QStringLiteral(u"\u05D0\u05D1"), 1.7, 0}, Press{QStringLiteral(u"\u05D0\u05D1"), 1.2, 1},
                           Press{QStringLiteral(u"\u05D0\u05D1"), 0.2, 2}, Press{QStringLiteral(u"a\U0001D400b"), 2.7, 4}}) {
        edit->setText(p.text);
        EXPECT_EQ(edit->CombPositionAt(p.cellsFromLeft * edit->width() / 4.0), p.position)
            << p.text.toStdString() << " " << p.cellsFromLeft;
    }
}

}  // namespace
}  // namespace Tavro::Test
