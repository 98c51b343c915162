// The main view's page item as the go-between of its form field widgets
// and the view: the relayed requests, the widget items it makes itself, and
// page images put in place outside the rendering jobs.
#include <QApplication>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QGraphicsSceneMouseEvent>
#include <QSignalSpy>

#include <map>
#include <memory>

#include "Qira/AcroForms/acroformfielditem.h"
#include "Qira/AcroForms/checkformfielditems.h"
#include "Qira/AcroForms/choiceformfielditems.h"
#include "Qira/AcroForms/signatureformfielditems.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Views/MainDocViewPageItem.h"
#include "Qira/Wrappers/PdfPage.h"
#include "Views/MainDocViewTestUtil.h"

namespace Tavro::Test {
namespace {

// Page 1 blank; page 2 holds, in this order, an empty signature field, a
// signed one, a text field, a check box, a radio button, a push button, an
// editable combo box and a list box of several choices.
std::string FieldsPdf()
{
    // The keys are the object numbers that references such as 30 0 R use. /Annots and /Fields list
    // the widgets in the same order, and the tests count on it: index 0 is object 30, the empty
    // signature, and index 7 is object 37, the list box.
    std::map<std::uint64_t, std::string> objects;
    // Without a /V entry the field counts as unsigned. Its neighbour differs by a /V that points
    // to object 39.
    objects[30] = "<< /Type /Annot /Subtype /Widget /FT /Sig /T (empty) /Rect [10 10 110 40] /P 20 0 R >>";
    objects[31] = "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /V 39 0 R /Rect [150 10 190 30] /P 20 0 R >>";
    // Only enough of a signature for the field to count as signed. There is no real signature data
    // in it.
    objects[39] = "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <00> /ByteRange [0 0 0 0] >>";
    // Page 2's text field serves twice: as the target of a text change and as the type that
    // InsertParticularFormFieldOnPage refuses.
    objects[32] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /Rect [10 700 110 720] /P 20 0 R >>";
    objects[33] = "<< /Type /Annot /Subtype /Widget /FT /Btn /T (cb) /V /Off /AS /Off /Rect [20 650 40 670] "
                  "/P 20 0 R >>";
    // Check box, radio button and push button all have the type /Btn, and /Ff tells them apart:
    // 32768 makes a radio button, 65536 a push button, and no flag a check box.
    objects[34] = "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 32768 /T (rb) /V /Off /AS /Off "
                  "/Rect [60 650 80 670] /P 20 0 R >>";
    objects[35] = "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (pb) /Rect [100 650 160 670] /P 20 0 R >>";
    // 393216 is 131072 + 262144, the flags for a combo box and for one that can be edited. A /Ch
    // field without the first is a list box.
    objects[36] = "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 393216 /T (co) /Opt [(x) (y)] /V (x) "
                  "/Rect [10 600 110 620] /P 20 0 R >>";
    // 2097152 allows several choices at once, so the test may ask for {1, 0}.
    objects[37] = "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 2097152 /T (li) /Opt [(a) (b)] /Rect [10 500 110 560] "
                  "/P 20 0 R >>";
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 11 0 R >>";
    objects[20] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                  "/Annots [30 0 R 31 0 R 32 0 R 33 0 R 34 0 R 35 0 R 36 0 R 37 0 R] /Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R 31 0 R 32 0 R 33 0 R 34 0 R 35 0 R "
                 "36 0 R 37 0 R] /DA (/Helv 10 Tf 0 g) >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R 20 0 R] /Count 2 >>";
    return DalTest::BuildPdf(objects);
}

// One page with a list box of twelve single choices, more than it shows at
// once, the second chosen.
std::string ListPdf()
{
    std::map<std::uint64_t, std::string> objects;
    // No /Ff entry, so this is a list with a single choice. The value (b) is the second option,
    // which makes the first selection row 1. Twelve rows do not fit into a height of 80 points.
    objects[30] = "<< /Type /Annot /Subtype /Widget /FT /Ch /T (li) /Opt [(a) (b) (c) (d) (e) (f) (g) (h) (i) (j) (k) (l)] /V (b) "
                  "/Rect [10 500 110 580] /P 10 0 R >>";
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [30 0 R] /Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("");
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R] /DA (/Helv 10 Tf 0 g) >> >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    return DalTest::BuildPdf(objects);
}

// Opens a small form document in a real view, so requests given to a page item run on to the view
// and change the document's fields. The tests therefore check both the page item's signals and the
// fields afterwards.
class MainDocViewPageItemFormsTest : public MainDocViewFixture {
protected:
    // Replaces the view of an earlier call, so the reference it returns is good only until the
    // next Open. The view is sized and shown before Initialize, and Settle then waits for the work
    // this starts. A view that does not settle is reported, but the test goes on.
    MainDocView& Open(const std::string& pdf = FieldsPdf())
    {
        auto* doc = new PdfDocument(Put("fields.pdf", pdf), QString(), nullptr);
        doc->SetCurrentPageNo(1);
        view.reset(MainDocView::Create(doc, nullptr, nullptr));
        view->resize(QSize(800, 600));
        view->show();
        view->Initialize();
        EXPECT_TRUE(Settle());
        return *view;
    }
    // The index counts from 0 in the order of FieldsPdf. It looks only at page 2, so the test with
    // ListPdf, which has a single page, takes its field from the list item instead. The result is
    // null if the document is not a PdfDocument.
    AcroFormPtr Field(int index) const
    {
        auto* doc = dynamic_cast<PdfDocument*>(view->GetDocument());
        return doc != nullptr ? doc->GetPdfPage(2)->GetFormField(index) : nullptr;
    }
    // A log that does not exist yet counts as 0. The tests compare counts from before and after a
    // step, so lines written while the document was opened do no harm.
    int LogCount(const std::string& text) const
    {
        const fs::path logPath = env.UserData() / "Main.log";
        const std::string log = fs::exists(logPath) ? ReadFile(logPath) : std::string();
        int n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
    // Reads the colour from a grab of the viewport, not from the item's stored image, so it shows
    // what has really been painted. The item's centre has to lie inside the viewport.
    QRgb ShownAtCentre(MainDocViewPageItem* item) const
    {
        QGraphicsView* gv = view->GetGraphicsView();
        const QPoint at = gv->mapFromScene(item->mapToScene(item->boundingRect().center()));
        return gv->viewport()->grab().toImage().pixel(at);
    }
};

// Whether the relayed arguments are the given ones: the same field objects,
// the same values.
bool Same(const QList<QVariant>& got, const QList<QVariant>& want)
{
    // The loop runs over got and reads want at the same index, so the caller has to check first
    // that both have the same length.
    for (int i = 0; i < got.size(); ++i) {
        const QVariant& g = got[i];
        const QVariant& w = want[i];
        // Stays false if no branch knows the wanted type, so a new argument type is reported as
        // different until it gets a branch of its own. The form fields are compared as pointers:
        // an equal field in another object is not the same.
        bool same = false;
        if (w.userType() == qMetaTypeId<quint32>()) same = g.value<quint32>() == w.value<quint32>();
        else if (w.userType() == QMetaType::QString) same = g.toString() == w.toString();
        else if (w.canConvert<ComboBoxSelection>() && w.userType() == qMetaTypeId<ComboBoxSelection>())
            same = g.value<ComboBoxSelection>() == w.value<ComboBoxSelection>();
        else if (w.userType() == qMetaTypeId<QVector<int>>()) same = g.value<QVector<int>>() == w.value<QVector<int>>();
        else if (w.userType() == qMetaTypeId<CheckBoxAcroFormPtr>())
            same = g.value<CheckBoxAcroFormPtr>() == w.value<CheckBoxAcroFormPtr>();
        else if (w.userType() == qMetaTypeId<ComboBoxAcroFormPtr>())
            same = g.value<ComboBoxAcroFormPtr>() == w.value<ComboBoxAcroFormPtr>();
        else if (w.userType() == qMetaTypeId<ListBoxAcroFormPtr>())
            same = g.value<ListBoxAcroFormPtr>() == w.value<ListBoxAcroFormPtr>();
        else if (w.userType() == qMetaTypeId<RadioButtonAcroFormPtr>())
            same = g.value<RadioButtonAcroFormPtr>() == w.value<RadioButtonAcroFormPtr>();
        else if (w.userType() == qMetaTypeId<TextAcroFormPtr>())
            same = g.value<TextAcroFormPtr>() == w.value<TextAcroFormPtr>();
        else if (w.userType() == qMetaTypeId<PushButtonAcroFormPtr>())
            same = g.value<PushButtonAcroFormPtr>() == w.value<PushButtonAcroFormPtr>();
        else if (w.userType() == qMetaTypeId<SignatureAcroFormPtr>())
            same = g.value<SignatureAcroFormPtr>() == w.value<SignatureAcroFormPtr>();
        if (!same) {
            ADD_FAILURE() << "argument " << i << " (" << w.typeName() << ") differs";
            return false;
        }
    }
    return true;
}

// A Qt message handler is a plain function and cannot carry a list of its own, so the target is
// set here. While it is null, messages are dropped.
QStringList* g_pageItemDebug = nullptr;

// Takes only debug messages. While it is installed, warnings and other kinds are swallowed.
void CapturePageItemDebug(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg && g_pageItemDebug != nullptr) g_pageItemDebug->append(text);
}

TEST_F(MainDocViewPageItemFormsTest, RelaysEachWidgetRequestWithThePageNumberFirst)
{
    MainDocView& v = Open();
    MainDocViewPageItem* item = v.GetMainDocViewPageItem(2);
    ASSERT_NE(item, nullptr);
    // The indexes follow the order of the widgets in FieldsPdf. A cast to the wrong type gives
    // null and ends the test at the check below.
    const auto emptySig = std::dynamic_pointer_cast<SignatureAcroFormField>(Field(0));
    const auto signedSig = std::dynamic_pointer_cast<SignatureAcroFormField>(Field(1));
    const auto text = std::dynamic_pointer_cast<TextAcroForm>(Field(2));
    const auto check = std::dynamic_pointer_cast<CheckBoxAcroForm>(Field(3));
    const auto radio = std::dynamic_pointer_cast<RadioButtonAcroForm>(Field(4));
    const auto push = std::dynamic_pointer_cast<PushButtonAcroForm>(Field(5));
    const auto combo = std::dynamic_pointer_cast<ComboBoxAcroForm>(Field(6));
    const auto list = std::dynamic_pointer_cast<ListBoxAcroForm>(Field(7));
    ASSERT_TRUE(emptySig && signedSig && text && check && radio && push && combo && list);
    ASSERT_FALSE(emptySig->IsSigned());
    ASSERT_TRUE(signedSig->IsSigned());

    // A typed text is no option of the list, so the index is -1 and the text carries the value.
    const ComboBoxSelection typed{2, -1, QStringLiteral("typed")};
    // One row for each relay: the signal to watch, the call that should cause it, and its
    // arguments. The signal is kept as a QMetaMethod so that one loop can spy on signals with
    // different parameters.
    struct Case {
        const char* name;
        QMetaMethod signal;
        std::function<void()> call;
        // The expected arguments; an empty list: nothing is emitted.
        QList<QVariant> args;
    };
    const auto sig = [](auto method) { return QMetaMethod::fromSignal(method); };
    // Made as quint32 on purpose, since the loop compares the exact type of each argument.
    const QVariant page = QVariant::fromValue<quint32>(2);
    const std::vector<Case> cases = {
        {"check", sig(&MainDocViewPageItem::CheckBoxFormFieldStateChangeRequested),
         [&] { item->OnCheckBoxFormFieldStateChangeRequested(check); }, {page, QVariant::fromValue(check)}},
        {"combo", sig(&MainDocViewPageItem::ComboBoxFormFieldSelectionChangeRequested),
         [&] { item->OnComboBoxFormFieldSelectionChangeRequested(combo, typed); },
         {page, QVariant::fromValue(combo), QVariant::fromValue(typed)}},
        {"list", sig(&MainDocViewPageItem::ListBoxFormFieldSelectionChangeRequested),
         [&] { item->OnListBoxFormFieldSelectionChangeRequested(list, {1, 0}); },
         {page, QVariant::fromValue(list), QVariant::fromValue(QVector<int>{1, 0})}},
        {"radio", sig(&MainDocViewPageItem::RadioButtonFormFieldStateChangeRequested),
         [&] { item->OnRadioButtonFormFieldStateChangeRequested(radio); }, {page, QVariant::fromValue(radio)}},
        {"text", sig(&MainDocViewPageItem::TextBoxFormFieldTextChangeRequested),
         [&] { item->OnTextBoxFormFieldTextChangeRequested(text, QStringLiteral("new")); },
         {page, QVariant::fromValue(text), QVariant(QStringLiteral("new"))}},
        {"push", sig(&MainDocViewPageItem::PushButtonClickRequested), [&] { item->OnPushButtonClicked(push); },
         {QVariant::fromValue(push)}},
        {"empty signature", sig(&MainDocViewPageItem::OnEmptySignatureClicked),
         [&] { item->OnSignatureClicked(emptySig); }, {QVariant::fromValue<SignatureAcroFormPtr>(emptySig)}},
        {"signed signature", sig(&MainDocViewPageItem::OnEmptySignatureClicked),
         [&] { item->OnSignatureClicked(signedSig); }, {}},
    };
    // The view takes the relayed requests: the empty signature's click asks
    // whether to sign (answered No here), the changes go to the fields.
    int asked = 0;
    QuestionMessageDialog::SetAsker([&](const QString&, int, int, const QString&, QWidget*) {
        // Counting the questions shows how far the click got. The answer No ends the signing
        // there, so the field stays empty.
        ++asked;
        return int(QuestionMessageDialog::No);
    });
    // Collects error messages instead of showing them, as a dialog would hold up the test. The
    // list must be empty at the end.
    QStringList errors;
    const auto oldDisplay =
        ErrorMessageDialog::SetDisplay([&](const QString& text, QWidget*) { errors.append(text); });
    QStringList debug;
    // The target is set before the handler is installed, so no message is lost in between.
    g_pageItemDebug = &debug;
    const QtMessageHandler oldHandler = qInstallMessageHandler(CapturePageItemDebug);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new spy for each case counts only that case's signal. In the signed case it watches
        // the empty signature's signal, which must stay silent.
        QSignalSpy spy(item, c.signal);
        ASSERT_TRUE(spy.isValid());
        c.call();
        if (c.args.isEmpty()) {
            EXPECT_EQ(spy.count(), 0);
            continue;
        }
        ASSERT_EQ(spy.count(), 1);
        const QList<QVariant> got = spy.takeFirst();
        ASSERT_EQ(got.size(), c.args.size());
        EXPECT_EQ(got[0].userType(), c.args[0].userType());
        // The push button and the empty signature pass on just the field, without a page number,
        // so this check is for the longer lists.
        if (c.args.size() > 1) {
            EXPECT_EQ(got[0].value<quint32>(), 2u) << "the page number first";
        }
        // Types are compared on their own because value() in Same converts between related types
        // and would hide a difference.
        for (int i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].userType(), c.args[i].userType()) << i;
        EXPECT_TRUE(Same(got, c.args));
    }
    // The handler goes back first and the pointer is cleared after it, because debug is a local
    // list that ends with this test.
    qInstallMessageHandler(oldHandler);
    g_pageItemDebug = nullptr;
    QuestionMessageDialog::SetAsker({});
    ErrorMessageDialog::SetDisplay(oldDisplay);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QStringLiteral(" | ")).toStdString();
    // count() compares whole strings, so the trace line must be exactly this name with nothing
    // added.
    EXPECT_EQ(debug.count(QStringLiteral("OnRadioButtonFormFieldStateChangeRequested")), 1)
        << "the radio request's trace line";
    EXPECT_EQ(asked, 1) << "the empty signature's click reached the view's signing, the signed one's did not";
    // The signals alone do not show that anyone listened. The changed text, the ticked box and the
    // modified document show that the view carried the requests out.
    EXPECT_EQ(text->GetText(), QStringLiteral("new"));
    EXPECT_TRUE(check->IsChecked());
    EXPECT_TRUE(v.IsDocumentModified());
}

// A click on a check box or a radio button reaches the controller through
// its page, which adds the page number: once, so the button turns on.
TEST_F(MainDocViewPageItemFormsTest, ButtonTogglesGoThroughThePageOnce)
{
    MainDocView& v = Open();
    MainDocViewPageItem* page = v.GetMainDocViewPageItem(2);
    ASSERT_NE(page, nullptr);
    StateButtonFormFieldMainViewItem* check = nullptr;
    StateButtonFormFieldMainViewItem* radio = nullptr;
    // The page has one check box and one radio button, so picking by class is enough to find them.
    for (AcroFormFieldItem* item : page->GetFormFieldItems()) {
        if (auto* c = qobject_cast<CheckBoxFormFieldMainViewItem*>(item)) check = c;
        if (auto* r = qobject_cast<RadioButtonFormFieldMainViewItem*>(item)) radio = r;
    }
    ASSERT_NE(check, nullptr);
    ASSERT_NE(radio, nullptr);
    QSignalSpy checks(page, &MainDocViewPageItem::CheckBoxFormFieldStateChangeRequested);
    QSignalSpy radios(page, &MainDocViewPageItem::RadioButtonFormFieldStateChangeRequested);
    // Both are called by name through the meta-object system. The result tells that a method of
    // that name was found and called, not what it did.
    ASSERT_TRUE(QMetaObject::invokeMethod(check, "ActivateWidget"));
    ASSERT_TRUE(QMetaObject::invokeMethod(radio, "OnChangeStateRequested"));
    Settle();
    // More than one signal here would mean that the request took a second path past the page, and
    // a second toggle could turn the check box off again.
    ASSERT_EQ(checks.count(), 1);
    EXPECT_EQ(checks[0][0].value<quint32>(), 2u);
    ASSERT_EQ(radios.count(), 1);
    EXPECT_EQ(radios[0][0].value<quint32>(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<CheckBoxAcroForm>(Field(3))->IsChecked());
    EXPECT_TRUE(std::dynamic_pointer_cast<RadioButtonAcroForm>(Field(4))->IsChecked());
}

// A choice made in a combo or list box reaches the controller through its
// page, which adds the page number, and is applied once.
TEST_F(MainDocViewPageItemFormsTest, ChoicesGoThroughThePageOnce)
{
    MainDocView& v = Open();
    MainDocViewPageItem* page = v.GetMainDocViewPageItem(2);
    ASSERT_NE(page, nullptr);
    ComboBoxFormFieldMainViewItem* combo = nullptr;
    ListFormFieldMainViewItem* list = nullptr;
    for (AcroFormFieldItem* item : page->GetFormFieldItems()) {
        if (auto* c = qobject_cast<ComboBoxFormFieldMainViewItem*>(item)) combo = c;
        if (auto* l = qobject_cast<ListFormFieldMainViewItem*>(item)) list = l;
    }
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(list, nullptr);
    // The fields are taken from the items, so the signals below carry the same objects that a real
    // choice would.
    const auto comboField = std::dynamic_pointer_cast<ComboBoxAcroForm>(combo->GetField());
    const auto listField = std::dynamic_pointer_cast<ListBoxAcroForm>(list->GetField());
    ASSERT_TRUE(comboField && listField);
    QSignalSpy combos(page, &MainDocViewPageItem::ComboBoxFormFieldSelectionChangeRequested);
    QSignalSpy lists(page, &MainDocViewPageItem::ListBoxFormFieldSelectionChangeRequested);
    // Kept as a starting point, since only the difference counts. Without an undo stack the last
    // check is left out.
    const int stepsBefore = v.GetUndoStack() != nullptr ? v.GetUndoStack()->GetCount() : 0;
    // Type 1 with index 1 names the second option, (y), while the document starts with (x), so the
    // choice is a real change.
    ComboBoxSelection second;
    second.type = 1;
    second.index = 1;
    // The items' own signals are given by hand, which tests the way from the item through the page
    // without opening a popup.
    emit combo->SelectionChanged(comboField, second);
    emit list->SelectionChanged(listField, QVector<int>{1});
    Settle();
    ASSERT_EQ(combos.count(), 1);
    EXPECT_EQ(combos[0][0].value<quint32>(), 2u);
    ASSERT_EQ(lists.count(), 1);
    EXPECT_EQ(lists[0][0].value<quint32>(), 2u);
    EXPECT_EQ(comboField->GetSelection(), second);
    EXPECT_EQ(listField->GetSelection(), QVector<int>{1});
    // One undo step for each choice. A choice applied twice would not fit the sum of two.
    if (v.GetUndoStack() != nullptr) EXPECT_EQ(v.GetUndoStack()->GetCount(), stepsBefore + 2);
}

// The arrow keys walk a single-choice list on from the row chosen last,
// also once each choice has come back from the document, and the list
// keeps the row walked to in view.
TEST_F(MainDocViewPageItemFormsTest, ArrowKeysWalkAListOnFromTheRowChosenLast)
{
    MainDocView& v = Open(ListPdf());
    MainDocViewPageItem* page = v.GetMainDocViewPageItem(1);
    ASSERT_NE(page, nullptr);
    ListFormFieldMainViewItem* list = nullptr;
    for (AcroFormFieldItem* item : page->GetFormFieldItems())
        if (auto* l = qobject_cast<ListFormFieldMainViewItem*>(item)) list = l;
    ASSERT_NE(list, nullptr);
    const auto field = std::dynamic_pointer_cast<ListBoxAcroForm>(list->GetField());
    ASSERT_TRUE(field);
    // Comes from the file's value (b) and makes sure that the click on the third row changes
    // something.
    ASSERT_EQ(field->GetSelection(), QVector<int>{1});
    // The list widget is fetched only after the item has been activated.
    ASSERT_TRUE(QMetaObject::invokeMethod(list, "ActivateWidget"));
    ListFormFieldMainViewItem::ListWidget* rows = list->GetListWidget();
    // A click on the third row.
    rows->setCurrentRow(2, QItemSelectionModel::ClearAndSelect);
    Settle();
    ASSERT_EQ(field->GetSelection(), QVector<int>{2});
    // Checks the test's own premise: if the last row already fitted, the checks for rows in view
    // would prove nothing.
    ASSERT_GT(rows->visualItemRect(rows->item(11)).bottom(), rows->viewport()->height())
        << "the list shows all its rows at once";
    // Keeps the expected row in step with the keys: from 2 to 3, 4, back to 3, then down one by
    // one to 11, the last row, and up to 10. No key runs past an end.
    int row = 2;
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down,
                              Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}) {
        row += key == Qt::Key_Down ? 1 : -1;
        SCOPED_TRACE(row);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // Sent straight to the list widget, so the test does not depend on which window has the
        // focus.
        QApplication::sendEvent(rows, &press);
        // Lets the choice go to the document and come back before the next key. If the current row
        // were lost on the way, the next arrow would start from a wrong row and the check below
        // would fail.
        Settle();
        EXPECT_EQ(field->GetSelection(), QVector<int>{row});
        EXPECT_EQ(rows->currentRow(), row);
        const QRect shown = rows->visualItemRect(rows->item(row));
        // The whole row has to be inside the viewport, top and bottom, not just a part of it.
        EXPECT_TRUE(shown.top() >= 0 && shown.bottom() <= rows->viewport()->height()) << "in view";
    }
    ASSERT_NE(v.GetUndoStack(), nullptr);
    // One step for the click and one for each of the twelve keys: 1 + 12 = 13.
    EXPECT_EQ(v.GetUndoStack()->GetCount(), 13);
}

TEST_F(MainDocViewPageItemFormsTest, MakesASignatureItemAndRelaysItsRequests)
{
    MainDocView& v = Open();
    MainDocViewPageItem* item = v.GetMainDocViewPageItem(2);
    ASSERT_NE(item, nullptr);
    // Both counts are taken before the first call, so what opening the page did is left out.
    const int itemsBefore = item->GetFormFieldItems().size();
    const int logsBefore = LogCount("Unsupported form field type");

    // A null field is refused with a null result and makes no item.
    EXPECT_EQ(item->InsertParticularFormFieldOnPage(nullptr), nullptr);
    // A text field is not made here.
    EXPECT_EQ(item->InsertParticularFormFieldOnPage(Field(2)), nullptr);
    // Two calls were refused but only one log line was added. The item count has not moved either.
    EXPECT_EQ(LogCount("Unsupported form field type"), logsBefore + 1);
    EXPECT_EQ(item->GetFormFieldItems().size(), itemsBefore);

    const AcroFormPtr signature = Field(0);
    // Types are matched by their written names, so the macros below spell out the full namespaces.
    // The call must be direct, since a queued one cannot bring back a return value.
    AcroFormFieldItem* made = nullptr;
    // Reached through the meta-object system too.
    ASSERT_TRUE(QMetaObject::invokeMethod(item, "InsertParticularFormFieldOnPage", Qt::DirectConnection,
                                          Q_RETURN_ARG(Corvane::Qira::AcroFormFieldItem*, made),
                                          Q_ARG(Corvane::Qira::AcroFormPtr, signature)));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(qobject_cast<SignatureFormFieldMainViewItem*>(made), nullptr);
    EXPECT_EQ(made->GetField(), signature);
    // The new item is added at the end of the page's list, and exactly once.
    ASSERT_EQ(item->GetFormFieldItems().size(), itemsBefore + 1);
    EXPECT_EQ(item->GetFormFieldItems().last(), made);

    QSignalSpy focus(item, &MainDocViewPageItem::RequestForFocus);
    QSignalSpy scrolling(item, &MainDocViewPageItem::SetScrollingEnabledRequest);
    QSignalSpy wheel(item, &MainDocViewPageItem::SetWheelEnabledRequest);
    emit made->RequestForFocus();
    // The two switches get different values, false here and true below, so a relay that always
    // passes on the same value is caught.
    emit made->SetScrollingEnabledRequest(false);
    emit made->SetWheelEnabledRequest(true);
    EXPECT_EQ(focus.count(), 1);
    ASSERT_EQ(scrolling.count(), 1);
    EXPECT_FALSE(scrolling.first().first().toBool());
    ASSERT_EQ(wheel.count(), 1);
    EXPECT_TRUE(wheel.first().first().toBool());
    // Still just the one line from the text field: making a signature item logs nothing of the
    // kind.
    EXPECT_EQ(LogCount("Unsupported form field type"), logsBefore + 1);
}

TEST_F(MainDocViewPageItemFormsTest, FieldItemsAreFoundRedrawnAndRemovedThroughTheirPage)
{
    MainDocView& v = Open();
    MainDocViewPageItem* item = v.GetMainDocViewPageItem(2);
    ASSERT_NE(item, nullptr);
    const AcroFormPtr signature = Field(0);
    // An item may already be there from opening the page, and a second one for the same field
    // would spoil the counts below.
    if (item->GetFormFieldItem(signature) == nullptr) {
        ASSERT_NE(item->InsertParticularFormFieldOnPage(signature), nullptr);
    }
    // The field is fetched anew instead of using signature again, so the search must not depend on
    // the caller's copy.
    AcroFormFieldItem* made = item->GetFormFieldItem(Field(0));
    ASSERT_NE(made, nullptr) << "found by the field, whichever wrapper asks";
    ASSERT_NE(item->GetFormFieldLayer(), nullptr);
    EXPECT_EQ(AcroFormFieldItem::FormsLayerOf(item), item->GetFormFieldLayer());

    // Drawn for one scale and image size: again only when either changes.
    item->SetFormsRenderJobInfo(std::make_unique<AcroFormsMainViewRenderJobInfo>());
    const InteractionMode mode;
    EXPECT_TRUE(item->NeedsFormFieldsRendering(mode)) << "never drawn";
    item->MarkFormFieldsRendered();
    EXPECT_FALSE(item->NeedsFormFieldsRendering(mode));
    // The scale is doubled and then put back. Needing no drawing at the old scale shows that the
    // drawn state is compared with the present one, and that a change of scale does not simply set
    // a flag.
    const double scale = item->scale();
    item->setScale(scale * 2);
    EXPECT_TRUE(item->NeedsFormFieldsRendering(mode));
    item->setScale(scale);
    EXPECT_FALSE(item->NeedsFormFieldsRendering(mode));

    // The text field has an item only when the page made its items itself.
    const int expected = item->GetFormFieldItems().size() - 1 - (item->GetFormFieldItem(Field(2)) ? 1 : 0);
    // A field without an item in the list must do no harm to the removal of the others.
    item->RemoveFormFieldItems({Field(2), signature});
    EXPECT_EQ(item->GetFormFieldItems().size(), expected);
    EXPECT_EQ(item->GetFormFieldItem(signature), nullptr);

    // The 90 degrees are only there to be overwritten: ApplyViewRotation must put the view's
    // rotation in place of the item's own.
    item->SetRotation(90);
    item->ApplyViewRotation();
    EXPECT_EQ(item->GetRotation(), v.GetRotation());
}

TEST_F(MainDocViewPageItemFormsTest, PageImagesPutInPlaceAreShownAtOnce)
{
    MainDocView& v = Open();
    MainDocViewPageItem* item = v.GetMainDocViewPageItem(1);
    ASSERT_NE(item, nullptr);
    ASSERT_FALSE(item->GetImage().isNull());
    // Taken before any change, as SetPageImage and RepaintAreaOnPage must both leave the image at
    // this size.
    const QSize size = item->GetImageSize();
    ASSERT_EQ(qRed(ShownAtCentre(item)), 255) << "a blank page shows white";
    // Green is what tells white from the red used below, since both have full red.
    ASSERT_EQ(qGreen(ShownAtCentre(item)), 255);

    QSignalSpy cached(item, &MainDocViewPageItem::RenderAndCacheImages);
    QImage red(size, QImage::Format_RGB888);
    red.fill(Qt::red);
    // There is no Settle after this call, so the item and the viewport must show the new image
    // without waiting for a rendering job.
    item->SetPageImage(red);
    EXPECT_EQ(cached.count(), 1);
    EXPECT_EQ(item->GetImage().size(), size);
    EXPECT_EQ(item->GetImage().pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_EQ(ShownAtCentre(item), qRgb(255, 0, 0));

    // Drawn again from the document: white again, at the item's image size,
    // for a part of the page and for the whole of it.
    for (const QRectF& area : {QRectF(10, 10, 20, 20), QRectF()}) {
        // Red is put back in each pass, so the white afterwards can come only from that pass's
        // repaint.
        item->SetPageImage(red);
        item->RepaintAreaOnPage(area);
        EXPECT_EQ(item->GetImage().size(), size);
        EXPECT_EQ(item->GetImage().pixel(3, 3), qRgb(255, 255, 255));
        // The page's centre is far from the small area of the first pass and still has to turn
        // white, so asking for a part must renew the whole image.
        EXPECT_EQ(ShownAtCentre(item), qRgb(255, 255, 255));
    }
}

// The annotation tools on the page: the drawn ones ask for a drag of at
// least a pixel each way, the placed ones take any click, the eraser tells
// how it works; every release leaves its trace line.
TEST_F(MainDocViewPageItemFormsTest, AnnotationToolsPlaceByDragOrClickAndTheEraserExplains)
{
    MainDocView& v = Open();
    MainDocViewPageItem* item = v.GetMainDocViewPageItem(1);
    ASSERT_NE(item, nullptr);
    // Events are delivered through the scene, which the item must already belong to.
    QGraphicsScene* scene = item->scene();
    ASSERT_NE(scene, nullptr);
    // The requests are looked at here, not carried out.
    QObject::disconnect(item, &MainDocViewPageItem::AddAnnotationRequest, nullptr, nullptr);
    // Connected after the disconnect above, which removes every receiver of this signal and would
    // silence an earlier spy as well.
    QSignalSpy added(item, &MainDocViewPageItem::AddAnnotationRequest);
    QStringList told;
    // Collects the hints instead of opening a dialog that waits for an answer. The former display
    // is kept and put back at the end.
    const auto oldInfo = InfoMessageDialog::SetDisplay([&](const QString& text, QWidget*) { told << text; });
    QStringList debug;
    g_pageItemDebug = &debug;
    const QtMessageHandler oldHandler = qInstallMessageHandler(CapturePageItemDebug);

    const QString dragHint = QStringLiteral("To complete this operation, please click on the page and drag the "
                                            "selection rectangle.");
    const QString eraserHint = DeleteAnnotationToolMessage();
    // Each row is one press, move and release in the item's coordinates with the expected outcome.
    // topLeft and bottomRight count only where adds is true, and an empty hint means that nothing
    // may be told. The first row is 40 high but only 0.5 wide and fails, while the second is
    // exactly 1 by 1 and passes. Drawn from (50, 60) to (20, 10), the corners come back sorted as
    // (20, 10) and (50, 60).
    const struct Case {
        const char* what;
        int kind, tool;
        QPointF press, release;
        bool adds;
        QPointF topLeft, bottomRight;
        QString hint;
    } cases[] = {
        {"highlight, half a pixel wide", 3, 7, {10, 20}, {10.5, 60}, false, {}, {}, dragHint},
        {"highlight, one pixel each way", 3, 7, {10, 20}, {11, 21}, true, {10, 20}, {11, 21}, {}},
        {"drawn up and left", 3, 3, {50, 60}, {20, 10}, true, {20, 10}, {50, 60}, {}},
        {"sticky note, a click", 3, 2, {30, 40}, {30, 40}, true, {30, 40}, {30, 40}, {}},
        {"placed, a small drag", 3, 9, {30, 40}, {30.2, 40}, true, {30, 40}, {30.2, 40}, {}},
        {"eraser", 3, 11, {5, 5}, {5, 5}, false, {}, {}, eraserHint},
        {"eraser again", 3, 11, {5, 5}, {5, 5}, false, {}, {}, eraserHint},
        {"no annotation tool", 3, 1, {10, 20}, {40, 60}, false, {}, {}, {}},
        {"selection", 1, 7, {10, 20}, {40, 60}, false, {}, {}, {}},
    };
    // Unlike a cover, a page item need not sit at the scene's origin, so the scene position is
    // worked out from the item's own.
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QGraphicsSceneMouseEvent event(type);
        event.setPos(at);
        event.setScenePos(item->mapToScene(at));
        event.setButton(Qt::LeftButton);
        event.setButtons(buttons);
        scene->sendEvent(item, &event);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the counts below belong to one gesture only.
        added.clear();
        told.clear();
        debug.clear();
        // Only the kind and the tool change between the cases. The last row has the highlight's
        // tool under another kind and must do nothing, so the tool alone does not decide.
        item->SetInteractionMode(InteractionMode{c.kind, 0, c.tool, 0});
        send(QEvent::GraphicsSceneMousePress, c.press, Qt::LeftButton);
        // The move already goes to the release point, as in a real drag, where the release brings
        // no new position.
        send(QEvent::GraphicsSceneMouseMove, c.release, Qt::LeftButton);
        send(QEvent::GraphicsSceneMouseRelease, c.release, Qt::NoButton);
        if (c.adds) {
            ASSERT_EQ(added.count(), 1);
            const QList<QVariant> got = added.takeFirst();
            // Page numbers start at 1, so the first page is not 0.
            EXPECT_EQ(got[0].value<quint32>(), 1u);
            EXPECT_EQ(got[1].toPointF(), c.topLeft);
            EXPECT_EQ(got[2].toPointF(), c.bottomRight);
        } else {
            EXPECT_EQ(added.count(), 0);
        }
        // Compared as a whole list: each hint is told exactly once per gesture, and the eraser
        // tells it again the second time.
        EXPECT_EQ(told, c.hint.isEmpty() ? QStringList() : QStringList{c.hint});
        // Expected in every case, also where nothing is added or told.
        EXPECT_EQ(debug.count(QStringLiteral("MainDocViewPageItem::mouseReleaseEvent")), 1);
        EXPECT_EQ(v.GetPlacementRectPage(), nullptr) << "the placement rectangle goes with the release";
    }
    // Put back before the pointer is cleared, as debug is about to go out of scope.
    qInstallMessageHandler(oldHandler);
    g_pageItemDebug = nullptr;
    InfoMessageDialog::SetDisplay(oldInfo);
    // The signals the item declares for other tools, reachable by name.
    for (const char* signal : {"AddNewContentAndRedactRequest(quint32,QRectF)",
                               "DrawingTokenPlacementRectStarted(quint32)", "PageIsPressed()", "MouseMoved(QPoint)"})
        EXPECT_GE(item->metaObject()->indexOfSignal(signal), 0) << signal;
    // The lookup gives -1 for an unknown signature, so 0 and above means found. The argument type
    // must be written with its full namespace, just as the method is declared to the meta-object
    // system.
    EXPECT_GE(item->metaObject()->indexOfMethod("InsertParticularFormFieldOnPage(Corvane::Qira::AcroFormPtr)"), 0);
}

}  // namespace
}  // namespace Tavro::Test
