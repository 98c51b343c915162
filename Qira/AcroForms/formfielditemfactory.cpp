/*
 * Picks the item class that shows a form field, by view kind and by the field's type number, and
 * gives the types as short words. It also implements the main view item used when no case of the
 * main view switch matches. That item keeps a background item and passes its pictures, geometry,
 * state and enabled flag on to it. The creating function hands back a new item and leaves adding
 * it to the page's list and connecting its signals to the caller.
 */
#include "Qira/AcroForms/formfielditemfactory.h"

#include "Qira/AcroForms/checkformfielditems.h"
#include "Qira/AcroForms/choiceformfielditems.h"
#include "Qira/AcroForms/signatureformfielditems.h"
#include "Qira/AcroForms/textformfielditem.h"

namespace Corvane::Qira {

// The Required flag is read through the inherited field member, because field_ has already been
// moved into the base when the background is initialised. A null field counts as not required.
PicturesOnlyMainViewItem::PicturesOnlyMainViewItem(const QVector<QImage>& pictures, AcroFormPtr field_,
                                                   BasicPageItem* pageItem_, QObject* parent)
    : MainViewAcroFormFieldItem(pictures, std::move(field_), pageItem_, parent),
      background(new AcroFormFieldBackgroundItem(field && field->GetFlag(AcroFormField::Required), pageItem_))
{
    background->SetPictures(pictures);
    background->SetGeometry(position, rectangle);
}

PicturesOnlyMainViewItem::~PicturesOnlyMainViewItem() { delete background; }

void PicturesOnlyMainViewItem::UpdateGeometry()
{
    // The base goes first: the background takes the inherited position and rectangle, and would be
    // handed the old values if the order were turned round.
    MainViewAcroFormFieldItem::UpdateGeometry();
    background->SetGeometry(position, rectangle);
}

void PicturesOnlyMainViewItem::SetPictures(QVector<QImage> pictures)
{
    background->SetPictures(pictures);
    background->update();
}

void PicturesOnlyMainViewItem::UpdateState()
{
    // RenderPictures is inherited and comes before update, so the repaint is asked for only after
    // the pictures were drawn.
    RenderPictures();
    background->update();
}

void PicturesOnlyMainViewItem::SetActive(bool active)
{
    SetActivated(active);
    background->SetState(active ? Active : Normal);
}

void PicturesOnlyMainViewItem::SetEnabled(bool enabled) { background->setEnabled(enabled); }

// A thumbnail returns straight from its switch and never reaches the read-only step at the end. A
// type outside the listed cases still gets an item in both views, which shows pictures.
AcroFormFieldItem* MakeFormFieldItem(AcroFormFieldItem::ViewKind view, const QVector<QImage>& pictures,
                                     const AcroFormPtr& field, BasicPageItem* pageItem)
{
    if (!field) return nullptr;
    const int kind = field->GetType();
    if (view == AcroFormFieldItem::Thumbnail) {
        switch (kind) {
        case AcroFormField::Text: return new TextEditFormFieldThumbnailViewItem(pictures, field, pageItem);
        case AcroFormField::CheckBox: return new CheckBoxFormFieldThumbnailViewItem(pictures, field, pageItem);
        case AcroFormField::RadioButton: return new RadioButtonFormFieldThumbnailViewItem(pictures, field, pageItem);
        case AcroFormField::PushButton: return new PushButtonFormFieldThumbnailViewItem(pictures, field, pageItem);
        case AcroFormField::ComboBox: return new ComboBoxFormFieldThumbnailViewItem(pictures, field, pageItem);
        case AcroFormField::ListBox: return new ListFormFieldThumbnailViewItem(pictures, field, pageItem);
        case AcroFormField::Signature: return new SignatureFormFieldThumbnailViewItem(pictures, field, pageItem);
        default: return new ThumbnailAcroFormFieldItem(pictures, field, pageItem);
        }
    }
    AcroFormFieldItem* item = nullptr;
    switch (kind) {
    case AcroFormField::Text: item = new TextEditFormFieldMainViewItem(pictures, field, pageItem); break;
    case AcroFormField::CheckBox: item = new CheckBoxFormFieldMainViewItem(pictures, field, pageItem); break;
    case AcroFormField::RadioButton: item = new RadioButtonFormFieldMainViewItem(pictures, field, pageItem); break;
    case AcroFormField::PushButton: item = new PushButtonFormFieldMainViewItem(pictures, field, pageItem); break;
    case AcroFormField::ComboBox: item = new ComboBoxFormFieldMainViewItem(pictures, field, pageItem); break;
    case AcroFormField::ListBox: item = new ListFormFieldMainViewItem(pictures, field, pageItem); break;
    case AcroFormField::Signature: item = new SignatureFormFieldMainViewItem(pictures, field, pageItem); break;
    default: item = new PicturesOnlyMainViewItem(pictures, field, pageItem); break;
    }
    // A read-only text field gets SetEnabled(false) here. A signature item keeps the state it was
    // built with, whatever its field's read-only flag says.
    if (kind != AcroFormField::Signature) item->SetEnabled(!field->IsReadOnly());
    return item;
}

// Any number is accepted; one that matches no case gives "unknown" and not an empty string.
QString FormFieldKindName(int kind)
{
    switch (kind) {
    case AcroFormField::PushButton: return QStringLiteral("pushbutton");
    case AcroFormField::RadioButton: return QStringLiteral("radio");
    case AcroFormField::CheckBox: return QStringLiteral("checkbox");
    case AcroFormField::Text: return QStringLiteral("text");
    case AcroFormField::ComboBox: return QStringLiteral("combo");
    case AcroFormField::ListBox: return QStringLiteral("list");
    case AcroFormField::Signature: return QStringLiteral("signature");
    default: return QStringLiteral("unknown");
    }
}

}  // namespace Corvane::Qira
