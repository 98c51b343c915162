#pragma once
// The application's object for one form field of a page: a widget and the
// terminal field it shows. Everything above the PDF library sees a field
// through this wrapper: its rectangle in the page space, its colours, border,
// font and flags, and its three appearance pictures (normal, rollover, down).
// Every call into the library runs under the document lock.

#include <QColor>
#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <utility>

#include "Qira/Annotations/annotation.h"  // DashPattern
#include "Qira/Wrappers/QiraGeometry.h"
#include "Qira/Wrappers/SignatureAcroForm.h"
#include "varn/dal/Document.h"
#include "varn/dal/PageFormFields.h"

namespace Corvane::Varn::DAL {
class Action;
class FormField;
}

namespace Corvane::Qira {

class PdfDocument;
class PdfPage;
class PDFAction;
using PDFActionPtr = std::shared_ptr<PDFAction>;

// Holds the document's (recursive) lock for its scope.
class PdfDocumentLocker {
public:
    explicit PdfDocumentLocker(PdfDocument* document);
    PdfDocumentLocker(const PdfDocumentLocker&) = delete;
    PdfDocumentLocker& operator=(const PdfDocumentLocker&) = delete;

private:
    Varn::DAL::DocumentLock lock;
};

// The pictures of a page's fields, in the page's field order; each entry
// holds a field's normal, rollover and down pictures.
using ImageVector = QVector<QVector<QImage>>;

class AcroFormField : public QObject {
    Q_OBJECT
public:
    // The kinds GetType answers; the base wrapper itself is Unknown.
    enum FormFieldType : int { Text = 0, CheckBox = 1, RadioButton = 2, PushButton = 3, ComboBox = 4, ListBox = 5,
                               Signature = 6, Unknown = 7 };
    using Kind = FormFieldType;
    // The field flags GetFlag takes (Ff bits 1, 2 and 3).
    enum FormFieldFlag : int { ReadOnly = 0, Required = 1, NoExport = 2 };

    AcroFormField(Varn::DAL::FormFieldPair field, PdfDocument* document, std::shared_ptr<PdfPage> page,
                  QObject* parent = nullptr);
    ~AcroFormField() override;

    virtual QPointF GetPosition() const;
    // A colour with alpha below 1 removes the colour. These raise
    // Bast::Errors (logged first).
    virtual void SetBorderColor(const QColor& color);
    virtual void SetBorderWidth(double width);
    virtual void SetBorderDashPattern(const DashPattern& pattern);
    virtual void SetBackgroundColor(const QColor& color);
    virtual FormFieldType GetType() const { return Unknown; }
    // Whether the user may not change the field (the ReadOnly flag).
    virtual bool IsReadOnly() const;
    // Replaces the pictures with new ones of the size and draws the states
    // into the first three; sets the pixel size. Raises Bast::Errors.
    virtual void RenderPictures(const QSize& size, QVector<QImage>& pictures);
    // The same at the size the rectangle and the factors give.
    virtual void RenderPictures(double scaleX, double scaleY, double pixelsPerPointX, double pixelsPerPointY,
                                QVector<QImage>& pictures);

    // The widget's rectangle in the page space (origin top-left); the null
    // rectangle when it cannot be read (logged).
    QRectF GetBoundingRect() const;
    // The same, raising Bast::Errors.
    RectXUS GetPageRect() const;
    QColor GetBackgroundColor() const;
    QColor GetBorderColor() const;
    QColor GetTextColor() const;
    QString GetFontFamily() const;
    // The family, then the installed families the saved appearance takes
    // the characters the field's font lacks from, in the same order: an
    // editor given them shows what is saved.
    QStringList GetFontFamilies() const;
    double GetFontSize() const;
    bool IsFontBold() const;
    bool IsFontItalic() const;
    bool GetFlag(FormFieldFlag flag) const;
    // The widget's Hidden annotation flag: such a widget gets no item.
    bool IsHidden() const;
    // Whether the widget goes on paper: its Print annotation flag set and
    // its Hidden flag clear.
    bool IsPrinted() const;
    virtual quint32 GetPageNo() const;
    // Sets the pixel size from the rectangle and the factors and makes the
    // first three pictures transparent pictures of that size.
    void PreparePictures(double scaleX, double scaleY, double pixelsPerPointX, double pixelsPerPointY,
                         QVector<QImage>& pictures);
    QSize GetPixelSize() const { return QSize(pixelWidth, pixelHeight); }
    bool operator==(const AcroFormField& other) const;
    // The field's and the widget's records, which operator== compares: a
    // key that tells the fields of a document apart.
    using Identity = std::pair<const void*, const void*>;
    Identity GetIdentity() const;

    // The full name (partial names from the root joined with "."). Raises
    // Bast::Errors.
    QString GetName() const;
    const Varn::DAL::FormFieldPair& GetNative() const { return field; }
    const std::shared_ptr<PdfPage>& GetPdfPage() const { return page; }
    PdfDocument* GetPdfDocument() const { return document; }
    // The library's field object (made on first use, under the lock).
    // Raises Bast::Errors.
    std::shared_ptr<Varn::DAL::FormField> GetLibraryField() const;

    // Font-name rules of the default appearance, by name.
    static QString FontFamilyOf(const QString& fontName);
    static bool FontNameIsBold(const QString& fontName) { return fontName.contains(QLatin1String("Bold")); }
    static bool FontNameIsItalic(const QString& fontName) { return fontName.contains(QLatin1String("Italic")); }

    // The wrapper of the library's field kind (Varn::DAL::FormField::Kind);
    // null for a kind without one.
    static std::shared_ptr<AcroFormField> Create(int libraryKind, const Varn::DAL::FormFieldPair& field, PdfDocument* document,
                                                 const std::shared_ptr<PdfPage>& page);

protected:
    // Draws the states into the first three pictures (already sized), the
    // document locked.
    void DrawStates(QVector<QImage>& pictures);

    QVector<QImage> pictures;
    int pixelWidth = 0;
    int pixelHeight = 0;
    Varn::DAL::FormFieldPair field;
    PdfDocument* document;
    std::shared_ptr<PdfPage> page;
    mutable std::shared_ptr<Varn::DAL::FormField> library;
};

using AcroFormPtr = std::shared_ptr<AcroFormField>;

#define QIRA_PLAIN_ACROFORM_WRAPPER(Name, Code)                                                    \
    class Name : public AcroFormField {                                                            \
    public:                                                                                        \
        using AcroFormField::AcroFormField;                                                        \
        FormFieldType GetType() const override { return Code; }                                              \
    };


#undef QIRA_PLAIN_ACROFORM_WRAPPER

// What the type of a ComboBoxSelection holds.
enum ComboBoxSelectionType : int { NoSelection = 0, OptionSelected = 1, CustomText = 2 };

// The value of a combo box as the user interface passes it: no selection,
// the option of the index, or a typed text.
struct ComboBoxSelection {
    int type = NoSelection;
    int index = -1;
    QString text;
    bool operator==(const ComboBoxSelection& other) const
    {
        return type == other.type && (type != OptionSelected || index == other.index) &&
               (type != CustomText || text == other.text);
    }
};

// A choice field's options: (export value, display text) each, the display
// text being the export value where the entry has none of its own.
using ChoiceOptions = QVector<QPair<QString, QString>>;

// A combo box: its options, its value and whether it takes text.
class ComboBoxAcroForm : public AcroFormField {
public:
    using AcroFormField::AcroFormField;
    FormFieldType GetType() const override { return ComboBox; }
    // These raise Bast::Errors.
    // Appends the field's options in its own order (sorted by export value
    // when it has the Sort flag).
    void GetOptions(ChoiceOptions& options) const;
    // The options' display texts, the rows the widget shows.
    QStringList GetOptionTexts() const;
    // A value of a kind other than none, an option or a typed text raises
    // ERR_INCONSISTENCY with the kind.
    ComboBoxSelection GetSelection() const;
    // An option of index -1 clears the value; a type other than 0, 1 or 2
    // raises ERR_INCONSISTENCY with the type.
    void SetSelection(const ComboBoxSelection& selection);
    bool IsEditable() const;
    enum ComboBoxFlag : int { Edit = 0, Sort = 1, DoNotSpellCheck = 2, CommitOnSelChange = 3 };
    // A ComboBoxFlag, or any other value as the library numbers flags; the
    // common field flags (FormFieldFlag) are the base's.
    using AcroFormField::GetFlag;
    bool GetFlag(int flag) const;
};

// A list box: its options and the selected indices, ascending.
class ListBoxAcroForm : public AcroFormField {
public:
    using AcroFormField::AcroFormField;
    FormFieldType GetType() const override { return ListBox; }
    // As the combo box's.
    void GetOptions(ChoiceOptions& options) const;
    QStringList GetOptionTexts() const;
    QVector<int> GetSelection() const;
    void SetSelection(const QVector<int>& selection);
    bool IsMultiSelect() const;
    enum ListBoxFlag : int { Sort = 0, MultiSelect = 1, DoNotSpellCheck = 2, CommitOnSelChange = 3 };
    // A ListBoxFlag, or any other value as the library numbers flags; the
    // common field flags (FormFieldFlag) are the base's.
    using AcroFormField::GetFlag;
    bool GetFlag(int flag) const;
    // Where the field's look draws its rows, in points along the text
    // direction: the first row's top below the widget's top edge (inside
    // the border), the height of each row, and the option shown in the first
    // row. Raises Bast::Errors.
    struct RowLayout {
        double top = 0;
        double pitch = 0;
        int topIndex = 0;
    };
    RowLayout GetRowLayout() const;
};

// A push button: the user presses it whatever its ReadOnly flag says.
class PushButtonAcroForm : public AcroFormField {
public:
    using AcroFormField::AcroFormField;
    FormFieldType GetType() const override { return PushButton; }
    bool IsReadOnly() const override { return false; }
    // The widget's action, or null without one. Raises Bast::Errors.
    std::shared_ptr<Varn::DAL::Action> GetLibraryAction() const;
    // The application's wrapper of the widget's action (go-to, remote
    // go-to, launch, URI, submit-form, reset-form, rendition), owned by the
    // pointer alone (no Qt parent); null without an action or for another
    // kind, which is logged. Raises Bast::Errors.
    PDFActionPtr GetAction() const;
};

// A text field: its value and its text flags.
class TextAcroForm : public AcroFormField {
public:
    enum TextFieldFlag : int { Multiline = 0, Password = 1, FileSelect = 2, DoNotSpellCheck = 3, DoNotScroll = 4 };
    using AcroFormField::AcroFormField;
    FormFieldType GetType() const override { return Text; }
    // These raise Bast::Errors.
    QString GetText() const;
    void SetText(const QString& text);
    // A Password field's value in the in-memory table alone (its look and
    // the file stay as they are), for undo.
    void SetPasswordMemoryValue(const QString& text);
    // The inherited MaxLen, 0 without one.
    qint64 GetMaxLen() const;
    // The number of equal cells the saved look puts one character each in
    // (a Comb field that is not multi-line or a password, with a MaxLen),
    // else 0.
    qint64 GetCombCells() const;
    // The justification in force (Q): 0 left, 1 centred, 2 right.
    int GetQuadding() const;
    // A TextFieldFlag, or any other value as the library numbers flags;
    // the common field flags (FormFieldFlag) are the base's.
    using AcroFormField::GetFlag;
    bool GetFlag(int flag) const;
};

class CheckBoxAcroForm;
class RadioButtonAcroForm;

// A check box: on or off, and the fields of its group.
class CheckBoxAcroForm : public AcroFormField {
public:
    using AcroFormField::AcroFormField;
    FormFieldType GetType() const override { return CheckBox; }
    // These raise Bast::Errors.
    bool IsChecked() const;
    void SetChecked(bool on);
    // Appends the group as the library lists it, then the button itself.
    void GetFieldsSameGroup(QVector<std::shared_ptr<CheckBoxAcroForm>>& group) const;
};

// A radio button; switching one on switches the rest of its group off.
class RadioButtonAcroForm : public AcroFormField {
public:
    enum RadioFlag : int { NoToggleToOff = 0, RadiosInUnison = 1 };
    using AcroFormField::AcroFormField;
    FormFieldType GetType() const override { return RadioButton; }
    bool IsChecked() const;
    void SetChecked(bool on);
    void GetFieldsSameGroup(QVector<std::shared_ptr<RadioButtonAcroForm>>& group) const;
    // The name of this button's on state, the value it gives its field.
    QString GetExportValue() const;
    // A RadioFlag, or any other value as the library numbers flags.
    using AcroFormField::GetFlag;
    bool GetFlag(int flag) const;
};

using CheckBoxAcroFormPtr = std::shared_ptr<CheckBoxAcroForm>;
using ComboBoxAcroFormPtr = std::shared_ptr<ComboBoxAcroForm>;
using ListBoxAcroFormPtr = std::shared_ptr<ListBoxAcroForm>;
using PushButtonAcroFormPtr = std::shared_ptr<PushButtonAcroForm>;
using RadioButtonAcroFormPtr = std::shared_ptr<RadioButtonAcroForm>;
using TextAcroFormPtr = std::shared_ptr<TextAcroForm>;

// A signature field; reached from a field through a cast to the view's
// SignatureAcroForm. Sign gives the field its signature dictionary and look
// (the picture, when not null) and registers the signing for the next save,
// after a snapshot of the document: CancelSigning undoes both when that
// save does not happen.
class SignatureAcroFormField : public AcroFormField, public SignatureAcroForm {
public:
    using AcroFormField::AcroFormField;
    FormFieldType GetType() const override { return Signature; }
    quint32 GetPageNo() const override;
    // Whether the field or a parent holds a signature value.
    bool IsSigned() const override;
    // Raises Bast::Errors (a signed field, a pending signing, a picture the
    // document cannot take) with the document as it was.
    void Sign(const CertificateInfo& certificate, const QImage& image) override;
    void CancelSigning() noexcept override;
    // Sign was called and neither saved nor cancelled yet.
    bool IsSigningPending() const { return signing; }

private:
    bool signing = false;
};

// Registers the wrapper pointers, ImageVector and DashPattern as meta-types
// (once; any thread).
void RegisterAcroFormMetaTypes();

}  // namespace Corvane::Qira

Q_DECLARE_METATYPE(Corvane::Qira::AcroFormPtr)
Q_DECLARE_METATYPE(Corvane::Qira::CheckBoxAcroFormPtr)
Q_DECLARE_METATYPE(Corvane::Qira::ComboBoxAcroFormPtr)
Q_DECLARE_METATYPE(Corvane::Qira::ListBoxAcroFormPtr)
Q_DECLARE_METATYPE(Corvane::Qira::PushButtonAcroFormPtr)
Q_DECLARE_METATYPE(Corvane::Qira::RadioButtonAcroFormPtr)
Q_DECLARE_METATYPE(Corvane::Qira::TextAcroFormPtr)
Q_DECLARE_METATYPE(Corvane::Qira::ImageVector)
Q_DECLARE_METATYPE(Corvane::Qira::ComboBoxSelection)
