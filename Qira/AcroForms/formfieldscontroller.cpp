/*
 * Fills page items with form field items, keeps their pictures current, and in the main view turns
 * what the user does in them into undo commands, button actions and signature card selection. The
 * base class walks a page's fields and calls virtual hooks; the main view and thumbnail classes
 * supply the item classes and the page lookup. A page is filled once, and later calls only refresh
 * it, as told by a flag on the page item. Main view signals arrive through ConnectItem, and field
 * changes pass through Execute to the view's command stack. The active item, current page and next
 * index are shared by the selection methods, which must keep them in step.
 */
#include "Qira/AcroForms/formfieldscontroller.h"

#include "Qira/AcroForms/checkformfielditems.h"

#include <QDebug>
#include <cstdlib>
#include <map>
#include "Qira/AcroForms/choiceformfielditems.h"
#include "Qira/AcroForms/formfielditemfactory.h"
#include "Qira/AcroForms/formfieldcommands.h"
#include "Qira/AcroForms/resetaction.h"
#include "Qira/AcroForms/signatureformfielditems.h"
#include "Qira/AcroForms/submitaction.h"
#include "Qira/AcroForms/textformfielditem.h"
#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Panels/DigitalSignaturesPanel.h"
#include "Qira/Panels/SidePanels.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/MainDocViewPageItem.h"
#include "Qira/Widgets/MainWindow.h"
#include "Qira/Views/ThumbnailView.h"
#include "Qira/Wrappers/ActionExecuter.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "varn/dal/Action.h"

namespace Corvane::Qira {

FormFieldsController::FormFieldsController(AcroFormFieldItem::ViewKind kind_, QObject* parent)
    : QObject(parent), kind(kind_)
{
}

// The kind is fixed at construction, so one controller always gives its pages the same class of
// job info. InsertAndRepaint asks for it only when the page item has none yet.
std::unique_ptr<AcroFormsRenderJobInfo> FormFieldsController::NewRenderJobInfo() const
{
    if (kind == AcroFormFieldItem::Thumbnail) return std::make_unique<AcroFormsThumbnailViewRenderJobInfo>();
    return std::make_unique<AcroFormsMainViewRenderJobInfo>();
}

// Adds one field to a page: checks it, has the subclass create the item, hands the item to the
// page, sets its enabled state and connects it. Null comes back for a null field or page, a type
// out of range, a signature without area, or a hook that created nothing, and in these cases
// nothing is added to the page.
AcroFormFieldItem* FormFieldsController::InsertParticularAcroFormViewItem(const QVector<QImage>& pictures,
                                                                         const AcroFormPtr& field,
                                                                         BasicPageItem* pageItem)
{
    if (!field || pageItem == nullptr) return nullptr;
    const int type = field->GetType();
    // The range test relies on Text being the lowest and Signature the highest of the handled type
    // numbers. It also lets the switch below treat its default case as the signature, so a new
    // type inside the range needs a case of its own or it would become a signature item.
    if (type < AcroFormField::Text || type > AcroFormField::Signature) {
        LogMessage(LogCodeLocation("formfieldscontroler",
                                   "Corvane::Qira::FormFieldsController::InsertParticularAcroFormViewItem", __LINE__),
                   QStringLiteral("Unsupported form field type"));
        return nullptr;
    }
    // A signature without area is an invisible one: it has no place on the
    // page. The other kinds are filtered by the caller that lists a page.
    if (type == AcroFormField::Signature) {
        // The test is written as a negated "greater than" so that a width or height that is not a
        // number also counts as no area. A box of 120 by 0 is refused as well, since both sides
        // must be above zero.
        const QRectF r = field->GetBoundingRect();
        if (!(r.width() > 0 && r.height() > 0)) return nullptr;
    }
    AcroFormFieldItem* item = nullptr;
    switch (type) {
    case AcroFormField::Text: item = CreateTextItem(pictures, field, pageItem); break;
    case AcroFormField::CheckBox: item = CreateCheckBoxItem(pictures, field, pageItem); break;
    case AcroFormField::RadioButton: item = CreateRadioButtonItem(pictures, field, pageItem); break;
    case AcroFormField::PushButton: item = CreatePushButtonItem(pictures, field, pageItem); break;
    case AcroFormField::ComboBox: item = CreateComboBoxItem(pictures, field, pageItem); break;
    case AcroFormField::ListBox: item = CreateListBoxItem(pictures, field, pageItem); break;
    default: item = CreateSignatureItem(pictures, field, pageItem); break;
    }
    if (item == nullptr) return nullptr;
    pageItem->AddFormItem(item);
    // Read-only fields are disabled here for both views. Signature items are left out, so their
    // enabled state stays as their own class set it.
    if (type != AcroFormField::Signature) item->SetEnabled(!field->IsReadOnly());
    ConnectItem(item, pageItem);
    return item;
}

void FormFieldsController::InsertAndRepaintFormFields(quint32 pageNo, const ImageVector& images)
{
    // A page number without a page item gives null, which InsertAndRepaint takes as nothing to do.
    InsertAndRepaint(PageItemOf(pageNo), images);
}

// The first rendering of a page creates its items. Later renderings refresh them only when the
// page item reports that they are due for the present interaction mode, which spares a redraw for
// each picture of the page. The empty image list makes the items draw their own pictures.
void FormFieldsController::OnPageRendered(BasicPageItem* pageItem)
{
    if (pageItem == nullptr) return;
    if (!pageItem->AreFormItemsInserted()) {
        InsertAndRepaint(pageItem, {});
        return;
    }
    if (!pageItem->NeedsFormFieldsRendering(GetInteractionMode())) return;
    InsertAndRepaint(pageItem, {});
}

namespace {

// Pictures the renderer drew for a field serve its item when they have the
// size the item shows (a pixel of rounding either way); the item draws its
// own otherwise, e.g. when the pictures answer an older zoom.
bool PicturesFit(const QVector<QImage>& pictures, const AcroFormFieldItem& item)
{
    // An empty list stands for "no pictures given" in InsertAndRepaint, and this test makes it
    // never fit, so the item renders itself. Code that reads the first three entries can rely on
    // them after a true result.
    if (pictures.size() < 3) return false;
    // For a wanted size of 100 by 20, a picture of 101 by 19 fits and one of 102 by 20 does not. A
    // single null or misfitting picture rejects the whole set, so an item never mixes given
    // pictures with its own.
    const QSize want = item.GetPictureSize();
    for (const QImage& p : pictures)
        if (p.isNull() || std::abs(p.width() - want.width()) > 1 || std::abs(p.height() - want.height()) > 1)
            return false;
    return true;
}

}  // namespace

// Has two paths, chosen by the page item's inserted flag: refresh the items that exist, or create
// them from the page's field list. Entries of images belong to the entries of GetFormFields by
// index, and the list may be shorter than the fields or empty.
void FormFieldsController::InsertAndRepaint(BasicPageItem* pageItem, const ImageVector& images)
{
    if (pageItem == nullptr) return;
    RunFormDrawing("Corvane::Qira::FormFieldsController::InsertAndRepaintFormFields", [&] {
        if (pageItem->GetFormsRenderJobInfo() == nullptr) pageItem->SetFormsRenderJobInfo(NewRenderJobInfo());
        const InteractionMode mode = GetInteractionMode();
        if (pageItem->AreFormItemsInserted()) {
            pageItem->MarkFormFieldsRendered(mode);
            // Thumbnails only have their geometry updated on a refresh; the images passed in are
            // not used on this path.
            if (kind == AcroFormFieldItem::Thumbnail) {
                pageItem->UpdateFormFieldItemsGeometry();
                return;
            }
            // The page pointer stays null when no images came or when the page is not a PdfPage.
            // Both cases end in the same way, with every item repainting itself.
            auto* page = images.isEmpty() ? nullptr : dynamic_cast<PdfPage*>(pageItem->GetPage().get());
            if (page == nullptr) {
                pageItem->RepaintFormFieldItems();
                return;
            }
            // The renderer's pictures go to the items of their fields (a
            // field listed twice takes its first entry's).
            const QVector<AcroFormPtr> fields = page->GetFormFields();
            // Items cannot be matched to images by index, because hidden fields and fields without
            // area got no item. With a hidden field A and a visible field B, the page's first item
            // is B but its pictures are images[1]; the map leads from B's identity to 1. The loop
            // stops at the shorter list, so each stored index is valid in images.
            std::map<AcroFormField::Identity, int> entryOf;
            for (int i = 0; i < fields.size() && i < images.size(); ++i)
                if (fields[i]) entryOf.emplace(fields[i]->GetIdentity(), i);
            for (AcroFormFieldItem* item : pageItem->GetFormFieldItems()) {
                // Points into images and copies nothing. It stays null for an item without a field
                // or with a field that has no entry, and such an item renders its own pictures.
                const QVector<QImage>* given = nullptr;
                if (item->GetField())
                    if (const auto entry = entryOf.find(item->GetField()->GetIdentity()); entry != entryOf.end())
                        given = &images[entry->second];
                if (given != nullptr && PicturesFit(*given, *item)) item->SetPictures(*given);
                else item->RenderPictures();
            }
            return;
        }
        auto* page = dynamic_cast<PdfPage*>(pageItem->GetPage().get());
        // The flag first: a failure below leaves the items made so far and
        // is not retried with every picture.
        pageItem->SetFormItemsInserted(true);
        pageItem->MarkFormFieldsRendered(mode);
        // For a page that is not a PdfPage the flag is already set, so later calls take the
        // refresh path and do not come back here.
        if (page == nullptr) return;
        const QVector<AcroFormPtr> fields = page->GetFormFields();
        for (int i = 0; i < fields.size(); ++i) {
            const AcroFormPtr& field = fields[i];
            // A field of a type the reader does not know gets no item.
            if (!field) {
                LogMessage(LogCodeLocation("formfieldscontroler",
                                           "Corvane::Qira::FormFieldsController::InsertParticularAcroFormViewItem",
                                           __LINE__),
                           QStringLiteral("Unsupported form field type"));
                continue;
            }
            // Skipped fields still advance i, which keeps images[i] on the right field for those
            // that follow.
            if (field->IsHidden()) continue;
            if (const QRectF r = field->GetBoundingRect(); !(r.width() > 0 && r.height() > 0)) continue;
            // A field beyond the end of images gets an empty list, so its item is created first
            // and then draws itself at the size it reports.
            const QVector<QImage> given = i < images.size() ? images[i] : QVector<QImage>();
            AcroFormFieldItem* item = InsertParticularAcroFormViewItem(given, field, pageItem);
            // The fit can only be tested once the item exists, since the item knows the size it
            // shows. Null means that InsertParticularAcroFormViewItem refused the field.
            if (item != nullptr && !PicturesFit(given, *item)) item->RenderPictures();
        }
    });
}

// ---------------------------------------------------------------- main view

MainViewFormFieldsController::MainViewFormFieldsController(MainWindow* mainWindow_, MainDocView* view_)
    : FormFieldsController(AcroFormFieldItem::MainView, view_), view(view_), mainWindow(mainWindow_)
{
    // Registering the names lets Qt carry these pointer types as arguments of queued signals,
    // where they have to be copied by type name.
    qRegisterMetaType<AcroFormPtr>("Corvane::Qira::AcroFormPtr");
    qRegisterMetaType<PushButtonAcroFormPtr>("Corvane::Qira::PushButtonAcroFormPtr");
    connect(view_, &MainDocView::SignatureFieldSigned, this, &MainViewFormFieldsController::OnSignatureFieldSigned);
    // The panel can be absent, as SignaturesPanel returns null without a main window or its right
    // side panels. No card signal is connected in that case.
    if (PDFDigitalSignaturesPanel* panel = SignaturesPanel())
        connect(panel, &PDFDigitalSignaturesPanel::CardPressed, this, &MainViewFormFieldsController::OnCardPressed);
}

// A submission still running is told to stop and is let go before the members are destroyed.
MainViewFormFieldsController::~MainViewFormFieldsController() { AbortPendingAction(); }

// This and the six methods after it only choose the main view class for a type. Adding the item to
// the page, enabling it and connecting it are done by the base class, which calls them from its
// type switch.
AcroFormFieldItem* MainViewFormFieldsController::CreateListBoxItem(const QVector<QImage>& pictures,
                                                                  const AcroFormPtr& field, BasicPageItem* pageItem)
{
    return new ListFormFieldMainViewItem(pictures, field, pageItem);
}

AcroFormFieldItem* MainViewFormFieldsController::CreateComboBoxItem(const QVector<QImage>& pictures,
                                                                   const AcroFormPtr& field, BasicPageItem* pageItem)
{
    return new ComboBoxFormFieldMainViewItem(pictures, field, pageItem);
}

AcroFormFieldItem* MainViewFormFieldsController::CreateTextItem(const QVector<QImage>& pictures,
                                                               const AcroFormPtr& field, BasicPageItem* pageItem)
{
    return new TextEditFormFieldMainViewItem(pictures, field, pageItem);
}

AcroFormFieldItem* MainViewFormFieldsController::CreateRadioButtonItem(const QVector<QImage>& pictures,
                                                                      const AcroFormPtr& field,
                                                                      BasicPageItem* pageItem)
{
    return new RadioButtonFormFieldMainViewItem(pictures, field, pageItem);
}

AcroFormFieldItem* MainViewFormFieldsController::CreateCheckBoxItem(const QVector<QImage>& pictures,
                                                                   const AcroFormPtr& field, BasicPageItem* pageItem)
{
    return new CheckBoxFormFieldMainViewItem(pictures, field, pageItem);
}

AcroFormFieldItem* MainViewFormFieldsController::CreatePushButtonItem(const QVector<QImage>& pictures,
                                                                     const AcroFormPtr& field,
                                                                     BasicPageItem* pageItem)
{
    return new PushButtonFormFieldMainViewItem(pictures, field, pageItem);
}

AcroFormFieldItem* MainViewFormFieldsController::CreateSignatureItem(const QVector<QImage>& pictures,
                                                                    const AcroFormPtr& field, BasicPageItem* pageItem)
{
    return new SignatureFormFieldMainViewItem(pictures, field, pageItem);
}

// Null without a view. Pages are counted from 1, as the loops over GetPageCount in this class
// show.
BasicPageItem* MainViewFormFieldsController::PageItemOf(quint32 pageNo) const
{
    return view ? view->GetPageItem(pageNo) : nullptr;
}

// Called once for each new item, after the page has it. Requests about focus, scrolling and the
// wheel go to the view, an activation goes to the selection, and edits go to the handlers that
// build commands. The lambdas test view each time they run, because an item's signal may arrive
// when there is no view any more.
void MainViewFormFieldsController::ConnectItem(AcroFormFieldItem* item, BasicPageItem* pageItem)
{
    connect(item, &AcroFormFieldItem::RequestForFocus, this, [this] {
        if (view) view->FocusRequested();
    });
    connect(item, &AcroFormFieldItem::SetScrollingEnabledRequest, this, [this](bool enable) {
        if (view) view->SetScrollingEnabled(enable);
    });
    connect(item, &AcroFormFieldItem::SetWheelEnabledRequest, this, [this](bool enable) {
        if (view) view->SetWheelEnabled(enable);
    });
    // The overload has to be named: SelectNextFormFieldItem without an argument steps to the next
    // field, while the one wanted here selects the item that sent the signal.
    connect(item, &AcroFormFieldItem::FormFieldActivated, this,
            qOverload<AcroFormFieldItem*>(&MainViewFormFieldsController::SelectNextFormFieldItem));
    // Typing counts as a change at once (Save, the tab's mark, the close
    // question), not only once the editor is left.
    if (auto* main = qobject_cast<MainViewAcroFormFieldItem*>(item)) {
        connect(main, &MainViewAcroFormFieldItem::EditPendingChanged, this,
                [this, main](bool pending) { SetEditPending(main, pending); });
        // An item destroyed in the middle of an edit would otherwise leave its entry in the set,
        // and the stack would report a pending edit for good. The pointer serves only as a key
        // there and is not followed.
        connect(main, &QObject::destroyed, this, [this, main] { SetEditPending(main, false); });
        // Catches an edit that was already pending before the signal was connected, since no
        // change would be signalled for it.
        if (main->IsEditPending()) SetEditPending(main, true);
    }
    // Copied by value into the lambdas below, so a handler gets the number the page had when the
    // item was connected.
    const quint32 pageNo = pageItem->GetPageNo();
    // Each branch tests for one item class and connects its change signal only when the page item
    // is not a MainDocViewPageItem; connecting there too would run a request twice. The signature
    // branch at the end has no such test and connects on every kind of page item.
    if (auto* text = qobject_cast<TextEditFormFieldMainViewItem*>(item)) {
        // A main view's page relays the item's request itself (its own
        // signal reaches this controller); another page item cannot.
        if (dynamic_cast<MainDocViewPageItem*>(pageItem) == nullptr)
            connect(text, &TextEditFormFieldMainViewItem::TextChanged, this,
                [this, pageNo](const TextAcroFormPtr& f, const QString& v) {
                    OnTextBoxFormFieldTextChangeRequested(pageNo, f, v);
                });
    } else if (auto* check = qobject_cast<CheckBoxFormFieldMainViewItem*>(item)) {
        if (dynamic_cast<MainDocViewPageItem*>(pageItem) == nullptr)
            connect(check, &CheckBoxFormFieldMainViewItem::ChangeStateRequested, this,
                    [this, pageNo](const CheckBoxAcroFormPtr& f) { OnCheckBoxFormFieldStateChangeRequested(pageNo, f); });
    } else if (auto* radio = qobject_cast<RadioButtonFormFieldMainViewItem*>(item)) {
        if (dynamic_cast<MainDocViewPageItem*>(pageItem) == nullptr)
            connect(radio, &RadioButtonFormFieldMainViewItem::ChangeStateRequested, this,
                    [this, pageNo](const RadioButtonAcroFormPtr& f) { OnRadioButtonFormFieldChangeRequested(pageNo, f); });
    } else if (auto* combo = qobject_cast<ComboBoxFormFieldMainViewItem*>(item)) {
        if (dynamic_cast<MainDocViewPageItem*>(pageItem) == nullptr)
            connect(combo, &ComboBoxFormFieldMainViewItem::SelectionChanged, this,
                    [this, pageNo](const ComboBoxAcroFormPtr& f, const ComboBoxSelection& s) {
                        OnComboBoxFormFieldSelectionChangeRequested(pageNo, f, s);
                    });
    } else if (auto* list = qobject_cast<ListFormFieldMainViewItem*>(item)) {
        if (dynamic_cast<MainDocViewPageItem*>(pageItem) == nullptr)
            connect(list, &ListFormFieldMainViewItem::SelectionChanged, this,
                    [this, pageNo](const ListBoxAcroFormPtr& f, const QVector<int>& s) {
                        OnListBoxFormFieldTextChangeRequested(pageNo, f, s);
                    });
    } else if (auto* push = qobject_cast<PushButtonFormFieldMainViewItem*>(item)) {
        if (dynamic_cast<MainDocViewPageItem*>(pageItem) == nullptr)
            connect(push, &PushButtonFormFieldMainViewItem::Clicked, this,
                    &MainViewFormFieldsController::OnPushButtonClickRequested);
    } else if (auto* signature = qobject_cast<SignatureFormFieldMainViewItem*>(item))
        connect(signature, &SignatureFormFieldMainViewItem::Clicked, this,
                &MainViewFormFieldsController::OnSignatureClicked);
}

// The busy test comes before the signed test, so while the view is busy a click does not select a
// card either. An unsigned field is passed to the view, and OnSignatureFieldSigned takes up the
// result when the view signals it.
void MainViewFormFieldsController::OnSignatureClicked(const SignatureAcroFormPtr& signature)
{
    RunFormSlot("Corvane::Qira::MainViewFormFieldsController::OnSignatureClicked", [&] {
        // A signed field only shows its card; a busy view signs nothing.
        if (!view || !signature || view->GetInteractionMode().busy != 0) return;
        if (signature->IsSigned()) {
            if (PDFDigitalSignaturesPanel* panel = SignaturesPanel()) panel->SelectSignatureCard(signature);
            return;
        }
        view->OnEmptySignatureClicked(signature);
    });
}

// The panel is looked up anew on each call and not stored. Callers must expect null, which they
// treat as "no card to show".
PDFDigitalSignaturesPanel* MainViewFormFieldsController::SignaturesPanel() const
{
    if (mainWindow == nullptr || mainWindow->GetRightSidePanels() == nullptr) return nullptr;
    return mainWindow->GetRightSidePanels()->GetPDFDigitalSignaturesPanel();
}

// Updates the two places that show a signature: the item on the page and the list of cards. The
// card is added even when the page has no matching item, as with an invisible signature.
void MainViewFormFieldsController::OnSignatureFieldSigned(const SignatureAcroFormPtr& signature)
{
    RunFormSlot("Corvane::Qira::MainViewFormFieldsController::OnSignatureFieldSigned", [&] {
        if (!view || !signature) return;
        // The field's item takes the look of the signed file.
        const auto* wanted = dynamic_cast<const AcroFormField*>(signature.get());
        // Fields are compared by value and not by address, since the signature passed in may be
        // another wrapper object than the one the item holds. The page comes from the signature
        // itself, so only that page's items are searched.
        if (BasicPageItem* pageItem = view->GetPageItem(signature->GetPageNo()); pageItem != nullptr && wanted != nullptr)
            for (AcroFormFieldItem* item : pageItem->GetFormFieldItems())
                if (auto* typed = qobject_cast<SignatureFormFieldMainViewItem*>(item))
                    if (*typed->GetField() == *wanted) {
                        // The field fills a list of three pictures at the item's present size, and
                        // the first is shown. Reading it with value(0) yields a null image, not an
                        // invalid access, should the list come back empty.
                        QVector<QImage> pictures(3);
                        typed->GetField()->RenderPictures(typed->GetPictureSize(), pictures);
                        qDebug().noquote() << QStringLiteral("SIG IMAGE SIZE IS: ") << pictures.value(0).size();
                        typed->ShowSignedPicture(pictures.value(0));
                    }
        if (PDFDigitalSignaturesPanel* panel = SignaturesPanel()) panel->AddSignatureCard(signature);
    });
}

// Brings the signatures panel in line with the given item. Any item that is not a signature, or
// null, clears the card selection, so a card never stays selected while a text field is active.
// toggleDetails is true only when the user activated the signature on the page.
void MainViewFormFieldsController::ShowCardOf(AcroFormFieldItem* item, bool toggleDetails)
{
    PDFDigitalSignaturesPanel* panel = SignaturesPanel();
    if (panel == nullptr) return;
    auto* signatureItem = qobject_cast<SignatureFormFieldMainViewItem*>(item);
    const auto signature =
        signatureItem != nullptr ? std::dynamic_pointer_cast<SignatureAcroFormField>(signatureItem->GetField()) : nullptr;
    if (!signature) {
        panel->SelectSignatureCard(nullptr);
        return;
    }
    // mainWindow needs no test here, since a panel was found through it above. The panel is
    // brought up before its card is selected.
    if (RightSidePanels* right = mainWindow->GetRightSidePanels()) right->ActivatePDFDigitalSignaturesPanel();
    panel->SelectSignatureCard(signature);
    if (toggleDetails) panel->ToggleSignatureDetails(signature);
}

// A card tells only its field's name, so the signature is looked up again in the document. The
// first field with that name is taken, and a name that is not found changes nothing.
void MainViewFormFieldsController::OnCardPressed(const QString& fieldName)
{
    RunFormSlot("Corvane::Qira::MainViewFormFieldsController::OnCardPressed", [&] {
        // The panel belongs to the window and not to one view. A controller whose view is not the
        // one the window shows now must ignore the press, or it would move a document the user
        // does not see.
        if (!view || mainWindow == nullptr || mainWindow->GetMainDocView() != view) return;
        auto* pdf = dynamic_cast<PdfDocument*>(view->GetDocument());
        if (pdf == nullptr) return;
        QVector<SignatureAcroFormPtr> fields;
        pdf->GetSignatureFields(fields);
        for (const SignatureAcroFormPtr& signature : fields) {
            const auto* field = dynamic_cast<const AcroFormField*>(signature.get());
            if (field != nullptr && field->GetName() == fieldName) {
                // An invisible signature has no place on the page: its card
                // selects no field, and the field last selected is let go.
                const QRectF box = field->GetBoundingRect();
                OnDigitalSignatureFormFieldCardClicked(box.width() > 0 && box.height() > 0 ? signature
                                                                                          : SignatureAcroFormPtr());
                return;
            }
        }
    });
}

void MainViewFormFieldsController::OnDigitalSignatureFormFieldCardClicked(const SignatureAcroFormPtr& signature)
{
    if (!view) return;
    // Tells SelectNextFormFieldItem that the selection came from a card, so it calls ShowCardOf
    // without toggling the details. The reset stands after RunFormSlot and not inside it, so the
    // early returns of the lambda, which leave only the lambda, still reach it.
    cardClick = true;
    RunFormSlot("Corvane::Qira::MainViewFormFieldsController::OnDigitalSignatureFormFieldCardClicked", [&] {
        // A null signature only drops the active item. The current page and next index stay, so a
        // later walk goes on from where it was.
        if (!signature) {
            if (activeItem) activeItem->SetActive(false);
            activeItem = nullptr;
            return;
        }
        const auto* wanted = dynamic_cast<const AcroFormField*>(signature.get());
        if (wanted == nullptr) return;
        // The signature may be on any page of the document.
        view->TakeAllPages();
        for (quint32 p = 1; p <= view->GetPageCount(); ++p) {
            BasicPageItem* pageItem = view->GetPageItem(p);
            if (pageItem == nullptr) continue;
            // A page that was not rendered yet has no items to compare with, so they are created
            // first.
            if (!pageItem->AreFormItemsInserted()) InsertAndRepaint(pageItem, {});
            for (AcroFormFieldItem* item : pageItem->GetFormFieldItems())
                if (qobject_cast<SignatureFormFieldMainViewItem*>(item) != nullptr && *item->GetField() == *wanted) {
                    SelectNextFormFieldItem(item);
                    return;
                }
        }
    });
    cardClick = false;
}

// Steps to the next field in page order and wraps round at the end of the document. currentPage,
// counted from 1, and nextIndex, counted from 0, name the item to take next and not the one that
// is active now.
void MainViewFormFieldsController::SelectNextFormFieldItem()
{
    RunFormSlot("Corvane::Qira::MainViewFormFieldsController::SelectNextFormFieldItem", [&] {
        if (!view) return;
        const InteractionMode mode = view->GetInteractionMode();
        auto* pdf = dynamic_cast<PdfDocument*>(view->GetDocument());
        if (mode.kind != 1 || mode.selectionTool != 0 || pdf == nullptr || !pdf->HasVisibleFormFields()) return;
        // The walk goes over every page of the document.
        view->TakeAllPages();
        const quint32 pages = view->GetPageCount();
        if (pages == 0) return;
        view->FocusRequested();
        // Covers the first call as well as a page number left over from a document that had more
        // pages. The index must be reset with the page, as it has a meaning only on that page.
        if (currentPage < 1 || currentPage > pages) currentPage = 1, nextIndex = 0;
        AcroFormFieldItem* target = nullptr;
        // Every page once, and the first page again from its start: a round
        // without a target ends the walk (fields of no supported kind).
        for (quint32 visited = 0; visited <= pages && target == nullptr; ++visited) {
            BasicPageItem* pageItem = view->GetPageItem(currentPage);
            if (pageItem != nullptr) {
                if (!pageItem->AreFormItemsInserted()) InsertAndRepaint(pageItem, {});
                const QVector<AcroFormFieldItem*>& items = pageItem->GetFormFieldItems();
                // Tested anew on every visit, because nextIndex may lie past the end if the page
                // has fewer items than before, or none.
                if (nextIndex < quint32(items.size())) {
                    target = items[int(nextIndex)];
                    break;
                }
            }
            currentPage = currentPage >= pages ? 1 : currentPage + 1;
            nextIndex = 0;
        }
        if (target == nullptr) return;
        if (activeItem && activeItem != target) activeItem->SetActive(false);
        // Set before SetActive(true) below. If the item reports its activation at once, the other
        // overload then finds it already active and leaves the page and index alone.
        activeItem = target;
        ++nextIndex;
        // Field boxes are in points and the view scrolls in pixels, hence the conversion of the
        // centre.
        view->GoToPagePosition(currentPage, BasicPageItem::PointsToPixels(target->GetField()->GetBoundingRect().center()));
        target->SetActive(true);
        ShowCardOf(target, false);
        if (BasicPageItem* pageItem = view->GetPageItem(currentPage))
            if (nextIndex >= quint32(pageItem->GetFormFieldItems().size())) {
                // Moves on as soon as the last item of a page was taken. On page 3 of 3 with 2
                // items, nextIndex has become 2, so the next call starts at page 1, index 0.
                currentPage = currentPage >= pages ? 1 : currentPage + 1;
                nextIndex = 0;
            }
    });
}

// Makes the given item the active one and lets the stepping walk continue after it. It is reached
// from an item's own signal, from a card and from StepFocus. An item that is not in its page's
// list is ignored.
void MainViewFormFieldsController::SelectNextFormFieldItem(AcroFormFieldItem* item)
{
    RunFormSlot("Corvane::Qira::MainViewFormFieldsController::SelectNextFormFieldItem", [&] {
        if (!view) return;
        if (item == nullptr) {
            // Null does not deactivate anything: it only clears the card selection, and only if
            // the active item is a signature.
            if (qobject_cast<SignatureFormFieldMainViewItem*>(activeItem.data()) != nullptr)
                if (PDFDigitalSignaturesPanel* panel = SignaturesPanel()) panel->SelectSignatureCard(nullptr);
            return;
        }
        const quint32 pageNo = item->GetPageNo();
        // The view may not have taken the item's page yet. All pages are taken once, and the count
        // is read again in the next line before the number is trusted.
        if (pageNo > view->GetPageCount()) view->TakeAllPages();
        if (pageNo == 0 || pageNo > view->GetPageCount()) return;
        BasicPageItem* pageItem = view->GetPageItem(pageNo);
        if (pageItem == nullptr) return;
        const int index = pageItem->GetFormFieldItems().indexOf(item);
        if (index < 0) return;
        // Skipped when the item is already active, so repeated signals from it do not disturb the
        // walk.
        if (activeItem != item) {
            if (activeItem) activeItem->SetActive(false);
            activeItem = item;
            currentPage = pageNo;
            // Clicking the item at index 2 makes index 3 the next one. If that is past the end,
            // the walk moves to the following page by itself.
            nextIndex = quint32(index) + 1;
            item->SetActive(true);
        }
        // Stands outside the test above on purpose of its effect: a signature that is already
        // active is scrolled to again, and a second click on it toggles the card's details again.
        if (qobject_cast<SignatureFormFieldMainViewItem*>(item) != nullptr) {
            view->GoToPagePosition(pageNo, BasicPageItem::PointsToPixels(item->GetField()->GetBoundingRect().center()));
            item->SetActive(true);
            ShowCardOf(item, !cardClick);
        }
    });
}

// Moves from the active item to its neighbour and returns true if there was one to go to. It
// returns false without a view or an active item, while the view is busy, or when the active item
// is not found on its page. Unlike the stepping walk, it takes its start from activeItem and not
// from nextIndex.
bool MainViewFormFieldsController::StepFocus(bool forward)
{
    bool moved = false;
    RunFormSlot("Corvane::Qira::MainViewFormFieldsController::StepFocus", [&] {
        if (!view || !activeItem || view->GetInteractionMode().busy != 0) return;
        const quint32 pages = view->GetPageCount();
        quint32 page = activeItem->GetPageNo();
        if (page < 1 || page > pages) return;
        BasicPageItem* pageItem = view->GetPageItem(page);
        if (pageItem == nullptr) return;
        int index = pageItem->GetFormFieldItems().indexOf(activeItem.data());
        if (index < 0) return;
        // The neighbour on the same page, else the first (last) item of the
        // next (previous) page that has one; a round of the document ends
        // on the active item itself.
        AcroFormFieldItem* target = nullptr;
        // One visit more than there are pages, so the starting page is looked at again from its
        // other end. With a single field on a single page, the first visit finds no neighbour and
        // the second one finds the field itself.
        for (quint32 visited = 0; visited <= pages && target == nullptr; ++visited) {
            if (pageItem != nullptr) {
                if (!pageItem->AreFormItemsInserted()) InsertAndRepaint(pageItem, {});
                const QVector<AcroFormFieldItem*>& items = pageItem->GetFormFieldItems();
                const int next = index + (forward ? 1 : -1);
                if (next >= 0 && next < items.size()) {
                    target = items[next];
                    break;
                }
            }
            page = forward ? (page >= pages ? 1 : page + 1) : (page <= 1 ? pages : page - 1);
            pageItem = view->GetPageItem(page);
            if (pageItem != nullptr && !pageItem->AreFormItemsInserted()) InsertAndRepaint(pageItem, {});
            // The index is placed just outside the list so that the same step of one lands on the
            // right end. Going forward, -1 leads to item 0. Going back to a page with 4 items, 4
            // leads to item 3. On a missing page the value is not used for a lookup.
            index = forward ? -1 : (pageItem != nullptr ? int(pageItem->GetFormFieldItems().size()) : 0);
        }
        if (target == nullptr) return;
        // Set before the comparison, so arriving back at the active item still counts as handled,
        // though nothing is selected anew.
        moved = true;
        if (target == activeItem) return;
        // The view moves only for a field that is not wholly in sight.
        const QRectF box = target->GetField()->GetBoundingRect();
        // The two corners are converted one by one, as the conversion takes points. Normalizing
        // puts them in order, since a rectangle of negative width or height would spoil the test
        // for containment.
        const QRectF pixels = QRectF(BasicPageItem::PointsToPixels(box.topLeft()),
                                     BasicPageItem::PointsToPixels(box.bottomRight()))
                                  .normalized();
        // Stays false when there is no graphics view or page item to measure with, and the view
        // then moves to the field.
        bool inSight = false;
        if (BasicPageItem* targetPage = view->GetPageItem(page); targetPage != nullptr && view->GetGraphicsView()) {
            const QGraphicsView* g = view->GetGraphicsView();
            // Both rectangles are brought into scene coordinates, the only system that the
            // viewport and the page item have in common. A field that is cut off at an edge is not
            // contained and is scrolled to.
            inSight = g->mapToScene(g->viewport()->rect()).boundingRect().contains(targetPage->mapRectToScene(pixels));
        }
        if (!inSight) view->GoToPagePosition(page, BasicPageItem::PointsToPixels(box.center()));
        SelectNextFormFieldItem(target);
        // SelectNextFormFieldItem has already dealt with the card of a signature. For other kinds
        // it leaves the panel alone, so the old card selection is cleared here.
        if (qobject_cast<SignatureFormFieldMainViewItem*>(target) == nullptr) ShowCardOf(target, false);
    });
    return moved;
}

// Each request becomes one undo step on the view's stack.
void MainViewFormFieldsController::Execute(quint32 pageNo, const AcroFormPtr& f,
                                           const std::function<UndoCommand*()>& make)
{
    if (!view || !f) return;
    RunFormSlot("Corvane::Qira::MainViewFormFieldsController::Execute", [&] {
        // The command is built only after the null checks above. FieldChangeRequested goes out
        // only if the view reports that it executed the command, so listeners hear nothing of a
        // refused change.
        if (view->ExecuteCommand(make())) emit FieldChangeRequested(pageNo, f);
    });
}

void MainViewFormFieldsController::OnTextBoxFormFieldTextChangeRequested(quint32 pageNo, TextAcroFormPtr f,
                                                                         QString text)
{
    // The lambda captures the parameters by reference, here and in the handlers below, so Execute
    // must call it before returning and must not store it.
    Execute(pageNo, f, [&] { return new TextBoxTextChangeCommand(pageNo, f, text, view, mainWindow); });
}

void MainViewFormFieldsController::OnListBoxFormFieldTextChangeRequested(quint32 pageNo, ListBoxAcroFormPtr f,
                                                                         QVector<int> selection)
{
    Execute(pageNo, f, [&] { return new ListBoxSelectionChangeCommand(pageNo, f, selection, view, mainWindow); });
}

void MainViewFormFieldsController::OnRadioButtonFormFieldChangeRequested(quint32 pageNo, RadioButtonAcroFormPtr f)
{
    if (!f) return;
    // Starts as false, so the request goes on to Execute unless the field was read and found to
    // stay as it is.
    bool stays = false;
    RunFormSlot("Corvane::Qira::MainViewFormFieldsController::OnRadioButtonFormFieldChangeRequested", [&] {
        // A checked button with NoToggleToOff set cannot be switched off by a click, so no command
        // is made and no empty undo step appears. If the flag is clear, or the button is not
        // checked, the command runs.
        stays = f->GetFlag(RadioButtonAcroForm::NoToggleToOff) && f->IsChecked();
    });
    if (stays) return;
    Execute(pageNo, f, [&] { return new RadioButtonChangeStateCommand(pageNo, f, view, mainWindow); });
}

void MainViewFormFieldsController::OnCheckBoxFormFieldStateChangeRequested(quint32 pageNo, CheckBoxAcroFormPtr f)
{
    Execute(pageNo, f, [&] { return new CheckBoxChangeStateCommand(pageNo, f, view, mainWindow); });
}

void MainViewFormFieldsController::OnComboBoxFormFieldSelectionChangeRequested(quint32 pageNo, ComboBoxAcroFormPtr f,
                                                                               ComboBoxSelection selection)
{
    Execute(pageNo, f, [&] { return new ComboBoxSelectionChangeCommand(pageNo, f, selection, view, mainWindow); });
}

// Tries the button's action in turn as a form reset, a submission and an action that runs through
// the view's executer, and leaves the rest to RunPushButtonAction. Each path signals
// PushButtonActionEnded from here, except the submission, whose end is signalled by
// OnSubmissionEnded.
void MainViewFormFieldsController::OnPushButtonClickRequested(PushButtonAcroFormPtr button)
{
    if (!button || !view) return;
    // While a submission runs the view is busy: a click runs nothing.
    if (view->GetInteractionMode().busy != 0 || pendingSubmit) return;
    RunFormSlot("Corvane::Qira::MainViewFormFieldsController::OnPushButtonClickRequested", [&] {
        // May be null for a button without an action. The casts then give null too, and the call
        // falls through to RunPushButtonAction at the end.
        const std::shared_ptr<Varn::DAL::Action> action = button->GetLibraryAction();
        if (auto reset = std::dynamic_pointer_cast<Varn::DAL::ResetFormAction>(action)) {
            auto run = std::make_shared<Model::PDF::ResetAction>(std::move(reset), button->GetPdfDocument());
            // The reset changes field values, so it goes to the view as a command like the edits
            // do, and does not run directly.
            view->ExecuteCommand(new ResetFormFieldsCommand(button, std::move(run), view, mainWindow));
            emit PushButtonActionEnded(button);
            return;
        }
        if (auto submit = std::dynamic_pointer_cast<Varn::DAL::SubmitFormAction>(action)) {
            auto run = std::make_shared<Model::PDF::SubmitAction>(std::move(submit), button->GetPdfDocument());
            // Stored before the run starts, for two reasons: further clicks are turned away while
            // it is set, and OnSubmissionEnded ignores an end for which it finds nothing stored.
            pendingSubmit = run;
            // Connected before ExecuteAction, so an end reported during that call is not missed.
            // The button is captured by value and so stays alive until then.
            connect(run.get(), &Model::PDF::SubmitAction::ActionExecutionTerminated, this,
                    [this, button] { OnSubmissionEnded(button); });
            run->ExecuteAction(view);
            return;
        }
        // What leaves the document (an address, a file, another PDF, a
        // clip) runs through the view's executer, as a link's does: nothing
        // opens before the user confirmed the resolved target.
        if (action && !std::dynamic_pointer_cast<Varn::DAL::GoToAction>(action)) {
            // Create may return null; the action then takes the same way as a jump inside the
            // document.
            if (const PDFActionPtr run{PDFAction::Create(action, button->GetPdfDocument())}) {
                // Held here alone: the document must not delete it too.
                run->setParent(nullptr);
                // Kept until it reports its end (an earlier one is let go:
                // a run in progress holds its own reference).
                pendingAction = run;
                // Also connected before the run, as the action may end while ExecuteAction is
                // still on the stack. The local pointer run keeps it alive in that case, even
                // though the handler resets pendingAction.
                connect(run.get(), &PDFAction::ActionExecutionTerminated, this,
                        &MainViewFormFieldsController::OnActionExecutionTerminated);
                view->GetActionExecuter()->ExecuteAction(run.get());
                // Signalled once the executer call has returned, without waiting for the action's
                // own report of its end.
                emit PushButtonActionEnded(button);
                return;
            }
        }
        // Reached by jumps within the document, by buttons without an action and by actions for
        // which no PDFAction could be made. The callback tests view again, as it may be called
        // when the view has gone.
        RunPushButtonAction(button, [this](quint32 pageNo) {
            if (view) view->GoToPage(pageNo);
        });
        emit PushButtonActionEnded(button);
    });
}

void MainViewFormFieldsController::OnActionExecutionTerminated(PDFActionPtr)
{
    // The emitter holds the action while its signal runs.
    pendingAction.reset();
}

void MainViewFormFieldsController::OnSubmissionEnded(const PushButtonAcroFormPtr& button)
{
    // The action is released from the event loop: this runs inside its
    // own signal.
    if (!pendingSubmit || pendingSubmit->GetOutcome() == Model::PDF::SubmitAction::Running) return;
    // Moving empties pendingSubmit before any signal goes out, so a receiver that starts another
    // action from the signal is not turned away by the old one. The local pointer keeps the object
    // alive for the getters below.
    std::shared_ptr<Model::PDF::SubmitAction> ended = std::move(pendingSubmit);
    // Released once its thread has finished (never waited for here): the
    // connection keeps it until the thread object goes.
    if (QThread* thread = ended->GetWorkerThread(); thread != nullptr && ended->IsWorkerRunning())
        connect(thread, &QThread::finished, this, [ended] {});
    else
        QMetaObject::invokeMethod(this, [ended] {}, Qt::QueuedConnection);
    emit SubmissionEnded(button, ended->GetOutcome(), ended->GetStatus(), ended->GetOutcomeText());
    emit PushButtonActionEnded(button);
}

// Stops a submission only; pendingAction is left alone. Once the pointer is reset, a late report
// of the end finds nothing stored, and OnSubmissionEnded returns without signalling.
void MainViewFormFieldsController::AbortPendingAction()
{
    if (pendingSubmit) pendingSubmit->Abort();
    pendingSubmit.reset();
}

// Keeps the set of items with an unfinished edit and tells the undo stack whether it is empty.
// With two items pending, finishing one leaves the flag on, and finishing the second clears it.
// Adding an item twice or removing an absent one does no harm.
void MainViewFormFieldsController::SetEditPending(const QObject* item, bool pending)
{
    if (pending)
        pendingEdits.insert(item);
    else
        pendingEdits.remove(item);
    if (view != nullptr)
        if (UndoStack* stack = view->GetUndoStack()) stack->SetPendingEdit(!pendingEdits.isEmpty());
}

// Ends every pending edit in the view, not only that of the editor with the focus. GetMadePageItem
// is asked so that the walk does not have page items created just to find them without an editor.
void MainViewFormFieldsController::CommitFocusedEditor()
{
    if (!view) return;
    // An editor lives on an item that was made.
    for (quint32 p = 1; p <= view->GetPageCount(); ++p) {
        BasicPageItem* pageItem = view->GetMadePageItem(p);
        if (pageItem == nullptr) continue;
        // A copy: the requests redraw the items of the page.
        const QVector<AcroFormFieldItem*> items = pageItem->GetFormFieldItems();
        for (AcroFormFieldItem* item : items)
            if (auto* main = qobject_cast<MainViewAcroFormFieldItem*>(item); main != nullptr && main->IsEditPending())
                main->CommitEdit();
    }
}

void MainViewFormFieldsController::UpdateAllItems()
{
    if (!view) return;
    // Runs in the drawing wrapper, like InsertAndRepaint, and not in the one used for the slots.
    RunFormDrawing("Corvane::Qira::MainViewFormFieldsController::UpdateAllItems",
                [&] { RefreshAllFormItems(view, mainWindow, false); });
}

// ---------------------------------------------------------------- thumbnails

ThumbnailFormFieldsController::ThumbnailFormFieldsController(ThumbnailViewArea* view_)
    : FormFieldsController(AcroFormFieldItem::Thumbnail, view_), view(view_)
{
}

// This and the six methods after it mirror the main view's set with the thumbnail classes. A field
// type added to the base's switch needs a hook in both subclasses.
AcroFormFieldItem* ThumbnailFormFieldsController::CreateListBoxItem(const QVector<QImage>& pictures,
                                                                  const AcroFormPtr& field, BasicPageItem* pageItem)
{
    return new ListFormFieldThumbnailViewItem(pictures, field, pageItem);
}

AcroFormFieldItem* ThumbnailFormFieldsController::CreateComboBoxItem(const QVector<QImage>& pictures,
                                                                   const AcroFormPtr& field, BasicPageItem* pageItem)
{
    return new ComboBoxFormFieldThumbnailViewItem(pictures, field, pageItem);
}

AcroFormFieldItem* ThumbnailFormFieldsController::CreateTextItem(const QVector<QImage>& pictures,
                                                               const AcroFormPtr& field, BasicPageItem* pageItem)
{
    return new TextEditFormFieldThumbnailViewItem(pictures, field, pageItem);
}

AcroFormFieldItem* ThumbnailFormFieldsController::CreateRadioButtonItem(const QVector<QImage>& pictures,
                                                                      const AcroFormPtr& field,
                                                                      BasicPageItem* pageItem)
{
    return new RadioButtonFormFieldThumbnailViewItem(pictures, field, pageItem);
}

AcroFormFieldItem* ThumbnailFormFieldsController::CreateCheckBoxItem(const QVector<QImage>& pictures,
                                                                   const AcroFormPtr& field, BasicPageItem* pageItem)
{
    return new CheckBoxFormFieldThumbnailViewItem(pictures, field, pageItem);
}

AcroFormFieldItem* ThumbnailFormFieldsController::CreatePushButtonItem(const QVector<QImage>& pictures,
                                                                     const AcroFormPtr& field,
                                                                     BasicPageItem* pageItem)
{
    return new PushButtonFormFieldThumbnailViewItem(pictures, field, pageItem);
}

AcroFormFieldItem* ThumbnailFormFieldsController::CreateSignatureItem(const QVector<QImage>& pictures,
                                                                    const AcroFormPtr& field, BasicPageItem* pageItem)
{
    return new SignatureFormFieldThumbnailViewItem(pictures, field, pageItem);
}

BasicPageItem* ThumbnailFormFieldsController::PageItemOf(quint32 pageNo) const
{
    // Without a view the result is null, and InsertAndRepaint then returns before it touches
    // anything.
    return view != nullptr ? view->GetPageItem(pageNo) : nullptr;
}

}  // namespace Corvane::Qira
