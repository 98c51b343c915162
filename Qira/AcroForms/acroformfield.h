#pragma once
// The application's object for one form field of a page: a widget and the
// terminal field it shows, read under the document lock. These are the
// thin forms the lookups and the document's field queries need (kind, name,
// rectangle in the page space, whether a signature field is signed); the
// form user interface adds values and looks.

#include <QString>

#include <memory>

#include "Qira/Wrappers/QiraGeometry.h"
#include "Qira/Wrappers/SignatureAcroForm.h"
#include "varn/dal/PageFormFields.h"

namespace Corvane::Qira {

class PdfDocument;
class PdfPage;

class AcroFormField {
public:
    enum Kind : int { PushButton = 0, RadioButton = 1, CheckBox = 2, Text = 3, ComboBox = 4, ListBox = 5, Signature = 6 };

    AcroFormField(Varn::DAL::FormFieldPair field, PdfDocument* document, std::shared_ptr<PdfPage> page);
    virtual ~AcroFormField();

    virtual int GetType() const = 0;
    // The full name (partial names from the root joined with "."). Raises
    // Bast::Errors.
    QString GetName() const;
    // The widget's rectangle in the page space. Raises Bast::Errors.
    RectXUS GetBoundingRect() const;
    const Varn::DAL::FormFieldPair& GetNative() const { return field; }
    const std::shared_ptr<PdfPage>& GetPdfPage() const { return page; }

    // The wrapper of the field's kind; null for a kind without one.
    static std::shared_ptr<AcroFormField> Create(int kind, const Varn::DAL::FormFieldPair& field, PdfDocument* document,
                                                 const std::shared_ptr<PdfPage>& page);

protected:
    Varn::DAL::FormFieldPair field;
    PdfDocument* document;
    std::shared_ptr<PdfPage> page;
};

#define QIRA_PLAIN_ACROFORM_WRAPPER(Name, Code)                                                    \
    class Name : public AcroFormField {                                                            \
    public:                                                                                        \
        using AcroFormField::AcroFormField;                                                        \
        int GetType() const override { return Code; }                                              \
    };

QIRA_PLAIN_ACROFORM_WRAPPER(PushButtonAcroForm, PushButton)
QIRA_PLAIN_ACROFORM_WRAPPER(RadioButtonAcroForm, RadioButton)
QIRA_PLAIN_ACROFORM_WRAPPER(CheckBoxAcroForm, CheckBox)
QIRA_PLAIN_ACROFORM_WRAPPER(TextAcroForm, Text)
QIRA_PLAIN_ACROFORM_WRAPPER(ComboBoxAcroForm, ComboBox)
QIRA_PLAIN_ACROFORM_WRAPPER(ListBoxAcroForm, ListBox)

#undef QIRA_PLAIN_ACROFORM_WRAPPER

// A signature field; reached from a field through a cast to the view's
// SignatureAcroForm. Signing itself belongs to the form user interface: Sign
// raises ERR_NOT_IMPLEMENTED here.
class SignatureAcroFormField : public AcroFormField, public SignatureAcroForm {
public:
    using AcroFormField::AcroFormField;
    int GetType() const override { return Signature; }
    quint32 GetPageNo() const override;
    // Whether the field or a parent holds a signature value. Raises
    // Bast::Errors.
    bool IsSigned() const override;
    void Sign(const CertificateInfo& certificate, const QImage& image) override;
    void CancelSigning() noexcept override {}
};

}  // namespace Corvane::Qira
