#include "Qira/AcroForms/acroformfield.h"

#include <set>

#include "Qira/Common/Common.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "varn/adp/FormField.h"
#include "varn/dal/Document.h"

namespace Corvane::Qira {

AcroFormField::AcroFormField(Varn::DAL::FormFieldPair field_, PdfDocument* document_, std::shared_ptr<PdfPage> page_)
    : field(std::move(field_)), document(document_), page(std::move(page_))
{
}

AcroFormField::~AcroFormField()
{
    // The handles belong to the document's store.
    auto lock = document->Lock();
    field = {};
}

QString AcroFormField::GetName() const
{
    static constexpr const char* fn = "Corvane::Qira::AcroFormField::GetName";
    auto lock = document->Lock();
    std::wstring name;
    std::set<const void*> seen;
    for (Varn::DAL::FieldHandle at = field.field; at;) {
        if (!seen.insert(at.GetRep()).second || seen.size() > Varn::ADP::kMaxFieldDepth)
            CORVANE_THROW(ERR_WRONG_FORMAT, fn, L"Parent");
        const std::wstring part = at->partialName;
        if (!part.empty()) name = name.empty() ? part : part + L"." + name;
        Varn::DAL::FieldHandle next = at->parent;
        at = next;
    }
    return QString::fromStdWString(name);
}

RectXUS AcroFormField::GetBoundingRect() const
{
    std::array<double, 4> r;
    {
        auto lock = document->Lock();
        r = field.widget->NormalizedRect();
    }
    return page->GetUserSpaceToQiraMatrix().TransformAlignedRect(Varn::DAL::PageRect(r[0], r[1], r[2], r[3]));
}

std::shared_ptr<AcroFormField> AcroFormField::Create(int kind, const Varn::DAL::FormFieldPair& field,
                                                     PdfDocument* document, const std::shared_ptr<PdfPage>& page)
{
    switch (kind) {
    case PushButton: return std::make_shared<PushButtonAcroForm>(field, document, page);
    case RadioButton: return std::make_shared<RadioButtonAcroForm>(field, document, page);
    case CheckBox: return std::make_shared<CheckBoxAcroForm>(field, document, page);
    case Text: return std::make_shared<TextAcroForm>(field, document, page);
    case ComboBox: return std::make_shared<ComboBoxAcroForm>(field, document, page);
    case ListBox: return std::make_shared<ListBoxAcroForm>(field, document, page);
    case Signature: return std::make_shared<SignatureAcroFormField>(field, document, page);
    default: return nullptr;
    }
}

quint32 SignatureAcroFormField::GetPageNo() const { return page->GetPageNo(); }

bool SignatureAcroFormField::IsSigned() const
{
    auto lock = document->Lock();
    Bast::Errors problems;
    const Varn::ADP::FieldEntry entry = Varn::ADP::ResolveField(field.field, &problems);
    return bool(entry.valueSignature);
}

void SignatureAcroFormField::Sign(const CertificateInfo&, const QImage&)
{
    CORVANE_THROW(ERR_NOT_IMPLEMENTED, "Corvane::Qira::SignatureAcroFormField::Sign");
}

}  // namespace Corvane::Qira
