// The value operations of the typed field wrappers.
#include <algorithm>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/AcroForms/resetaction.h"
#include "Qira/AcroForms/submitaction.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Wrappers/ActionExecuter.h"
#include "Qira/Common/Common.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "varn/dal/Action.h"
#include "varn/dal/ButtonField.h"
#include "varn/dal/ChoiceField.h"
#include "varn/dal/Core.h"
#include "varn/dal/PushButton.h"
#include "varn/dal/TextField.h"
#include "varn/dal/helpers/TypeSetter.h"

namespace Corvane::Qira {

namespace {

// Gives the library's field as the wanted type and throws ERR_INCONSISTENCY under the caller's
// name if it is of another kind. The result is therefore never null, and callers use it without a
// check.
template <class T>
std::shared_ptr<T> TypedLibraryField(const AcroFormField& wrapper, const char* fn)
{
    auto typed = std::dynamic_pointer_cast<T>(wrapper.GetLibraryField());
    if (!typed) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    return typed;
}

// Wrappers of the same kind over the library's group, then the button.
template <class Wrapper, class Lib>
void TypedGroupOf(const Wrapper& self, PdfDocument* document, const char* fn,
                  QVector<std::shared_ptr<Wrapper>>& group)
{
    // Works in two steps: handles and page numbers are collected while the document is locked, and
    // the pages and wrappers are made from them after the lock has ended.
    std::vector<std::pair<Varn::DAL::FormFieldPair, quint32>> found;
    {
        PdfDocumentLocker lock(document);
        const auto lib = TypedLibraryField<Lib>(self, fn);
        std::vector<std::shared_ptr<Lib>> list;
        lib->GetFieldsSameGroup(list);
        list.push_back(lib);
        for (const auto& f : list) {
            if (!f) continue;
            // A field without a page is noted with page number 0, which is then looked up like any
            // other number.
            const auto page = f->GetPage();
            found.push_back({Varn::DAL::FormFieldPair{f->GetFieldHandle(), f->GetWidgetHandle()},
                             page ? quint32(page->GetPageNo()) : 0u});
        }
    }
    for (const auto& [pair, pageNo] : found) {
        const auto page = document->GetPdfPage(pageNo);
        // Wrappers are appended one by one to what the caller's list already holds, so when this
        // throws, those made before it remain in the list.
        if (!page) CORVANE_THROW(ERR_OUT_OF_RANGE, fn, Bast::ToWStr(pageNo));
        group.append(std::make_shared<Wrapper>(pair, document, page));
    }
}

}  // namespace

// The library works with wide strings. Where wchar_t has 32 bits, a character outside the basic
// plane is one wide character but two QString units, so lengths on the two sides can differ.
QString TextAcroForm::GetText() const
{
    const auto f = TypedLibraryField<Varn::DAL::Text>(*this, "Corvane::Qira::TextAcroForm::GetText");
    PdfDocumentLocker lock(document);
    return QString::fromStdWString(f->GetText());
}

void TextAcroForm::SetText(const QString& text)
{
    const auto f = TypedLibraryField<Varn::DAL::Text>(*this, "Corvane::Qira::TextAcroForm::SetText");
    PdfDocumentLocker lock(document);
    f->SetText(text.toStdWString());
}

// Keeps the value in the library's core under the field's object number instead of writing it
// through SetText. An empty text erases the entry, and for a field without the Password flag the
// call does nothing.
void TextAcroForm::SetPasswordMemoryValue(const QString& text)
{
    const auto f = TypedLibraryField<Varn::DAL::Text>(*this, "Corvane::Qira::TextAcroForm::SetPasswordMemoryValue");
    // GetFlag takes the document lock for itself, so the test comes before the lock of this
    // method.
    if (!GetFlag(Password)) return;
    PdfDocumentLocker lock(document);
    const auto core = document->GetNativeDocument()->GetCore();
    if (text.isEmpty()) core->ErasePasswordValue(f->GetFieldHandle().GetObjID());
    else core->SetPasswordValue(f->GetFieldHandle().GetObjID(), text.toStdWString());
}

qint64 TextAcroForm::GetMaxLen() const
{
    const auto f = TypedLibraryField<Varn::DAL::Text>(*this, "Corvane::Qira::TextAcroForm::GetMaxLen");
    PdfDocumentLocker lock(document);
    return qint64(f->GetMaxLen());
}

// The number of cells a comb is drawn with, or 0 when the field is no comb. Multiline and Password
// each switch the comb off even if the Comb flag is set, and so does a maximum length of 0 or
// less.
qint64 TextAcroForm::GetCombCells() const
{
    using F = Varn::DAL::FormField;
    const auto f = TypedLibraryField<Varn::DAL::Text>(*this, "Corvane::Qira::TextAcroForm::GetCombCells");
    PdfDocumentLocker lock(document);
    if (!f->GetFlag(F::Comb) || f->GetFlag(F::Multiline) || f->GetFlag(F::Password)) return 0;
    // The upper bound keeps the value well within the int the editor casts it to: a maximum length
    // of 250000 gives 100000 cells, and -5 gives 0.
    return std::max<qint64>(0, qint64(std::min<std::int64_t>(f->GetMaxLen(), 100000)));
}

// Out-of-range values are moved to the nearest valid one, so 7 becomes 2 and -1 becomes 0. The
// type of the library field is not checked here, so a field of another kind does not throw.
int TextAcroForm::GetQuadding() const
{
    const auto f = GetLibraryField();
    PdfDocumentLocker lock(document);
    return std::clamp(int(f->GetQuadding()), 0, 2);
}

namespace {

// A field kind's own flag (its enumeration counts from 0 in the order of
// own) as the library's flag; any other number is taken as a library flag.
Varn::DAL::FormField::Flag KindFlag(int flag, std::initializer_list<Varn::DAL::FormField::Flag> own)
{
    // The kind's own numbers win: with five entries, 1 gives the second entry and 5 is passed on
    // as a library flag. A library flag whose own number is below the list's size can't be reached
    // this way.
    if (flag >= 0 && std::size_t(flag) < own.size()) return own.begin()[flag];
    return static_cast<Varn::DAL::FormField::Flag>(flag);
}

}  // namespace

bool TextAcroForm::GetFlag(int flag) const
{
    using F = Varn::DAL::FormField;
    const auto f = GetLibraryField();
    PdfDocumentLocker lock(document);
    // The order of this list has to follow TextAcroForm's enumeration: 1 is looked up as Password,
    // so an entry moved or put in between would make callers read another flag. The same holds for
    // the lists of the combo box and the list box.
    return f->GetFlag(KindFlag(flag, {F::Multiline, F::Password, F::FileSelect, F::DoNotSpellCheck, F::DoNotScroll}));
}

bool CheckBoxAcroForm::IsChecked() const
{
    const auto f = TypedLibraryField<Varn::DAL::CheckBox>(*this, "Corvane::Qira::CheckBoxAcroForm::IsChecked");
    PdfDocumentLocker lock(document);
    return f->IsChecked();
}

void CheckBoxAcroForm::SetChecked(bool on)
{
    const auto f = TypedLibraryField<Varn::DAL::CheckBox>(*this, "Corvane::Qira::CheckBoxAcroForm::SetChecked");
    PdfDocumentLocker lock(document);
    f->SetChecked(on);
}

// The list also gets this check box itself, as its last entry and as a new wrapper, so comparing
// pointers with this object will not find it.
void CheckBoxAcroForm::GetFieldsSameGroup(QVector<std::shared_ptr<CheckBoxAcroForm>>& group) const
{
    TypedGroupOf<CheckBoxAcroForm, Varn::DAL::CheckBox>(
        *this, document, "Corvane::Qira::CheckBoxAcroForm::GetFieldsSameGroup", group);
}

bool RadioButtonAcroForm::IsChecked() const
{
    const auto f = TypedLibraryField<Varn::DAL::RadioButton>(*this, "Corvane::Qira::RadioButtonAcroForm::IsChecked");
    PdfDocumentLocker lock(document);
    return f->IsChecked();
}

QString RadioButtonAcroForm::GetExportValue() const
{
    const auto f = TypedLibraryField<Varn::DAL::RadioButton>(*this, "Corvane::Qira::RadioButtonAcroForm::GetExportValue");
    PdfDocumentLocker lock(document);
    return QString::fromStdWString(f->GetExportValue());
}

void RadioButtonAcroForm::SetChecked(bool on)
{
    const auto f = TypedLibraryField<Varn::DAL::RadioButton>(*this, "Corvane::Qira::RadioButtonAcroForm::SetChecked");
    PdfDocumentLocker lock(document);
    f->SetChecked(on);
}

// As with check boxes, the button itself comes last as a new wrapper. A caller that wants only the
// others has to leave it out.
void RadioButtonAcroForm::GetFieldsSameGroup(QVector<std::shared_ptr<RadioButtonAcroForm>>& group) const
{
    TypedGroupOf<RadioButtonAcroForm, Varn::DAL::RadioButton>(
        *this, document, "Corvane::Qira::RadioButtonAcroForm::GetFieldsSameGroup", group);
}

// The two flags are matched by name, not by position as in KindFlag, so their values in the
// enumeration don't matter here. Any other number is taken as a library flag unchanged.
bool RadioButtonAcroForm::GetFlag(int flag) const
{
    using F = Varn::DAL::FormField;
    F::Flag lib = static_cast<F::Flag>(flag);
    if (flag == NoToggleToOff) lib = F::NoToggleToOff;
    else if (flag == RadiosInUnison) lib = F::RadiosInUnison;
    const auto f = GetLibraryField();
    PdfDocumentLocker lock(document);
    return f->GetFlag(lib);
}

namespace {
void AppendChoiceOptions(const std::vector<Varn::DAL::ComboBox::Option>& from, ChoiceOptions& options)
{
    // Options are added behind those already in the list, which is not cleared. Each pair holds
    // the export value first and the shown text second.
    options.reserve(options.size() + int(from.size()));
    for (const auto& o : from)
        options.append({QString::fromStdWString(o.exportValue), QString::fromStdWString(o.Shown())});
}

// Takes the shown text of each pair and keeps the order, so the text at position i belongs to
// option i. Equal texts are kept, as dropping one would shift the positions after it.
QStringList ChoiceOptionTexts(const ChoiceOptions& options)
{
    QStringList texts;
    texts.reserve(options.size());
    for (const auto& o : options) texts << o.second;
    return texts;
}
}  // namespace

void ComboBoxAcroForm::GetOptions(ChoiceOptions& options) const
{
    const auto f = TypedLibraryField<Varn::DAL::ComboBox>(*this, "Corvane::Qira::ComboBoxAcroForm::GetOptions");
    PdfDocumentLocker lock(document);
    AppendChoiceOptions(f->GetOptions(), options);
}

QStringList ComboBoxAcroForm::GetOptionTexts() const
{
    ChoiceOptions options;
    GetOptions(options);
    return ChoiceOptionTexts(options);
}

// Turns the library's numbered kinds into the wrapper's: 0 is no selection, 1 an option by index,
// 2 a text typed by the user. The index is -1 except for an option, and the text is empty except
// for a typed one.
ComboBoxSelection ComboBoxAcroForm::GetSelection() const
{
    const auto f = TypedLibraryField<Varn::DAL::ComboBox>(*this, "Corvane::Qira::ComboBoxAcroForm::GetSelection");
    // The selection is copied out under the lock, so the conversion and a possible throw happen
    // after the lock has ended.
    Varn::DAL::ComboBox::Selection s;
    {
        PdfDocumentLocker lock(document);
        s = f->GetSelection();
    }
    switch (s.kind) {
    case 0: return ComboBoxSelection{NoSelection, -1, QString()};
    case 1: return ComboBoxSelection{OptionSelected, s.index, QString()};
    case 2: return ComboBoxSelection{CustomText, -1, QString::fromStdWString(s.text)};
    default:
        CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Qira::ComboBoxAcroForm::GetSelection",
                      std::to_wstring(int(s.kind)));
    }
}

// The reverse of GetSelection. The library's value is built completely before the lock is taken,
// and an unknown type throws before the field is touched.
void ComboBoxAcroForm::SetSelection(const ComboBoxSelection& selection)
{
    const auto f = TypedLibraryField<Varn::DAL::ComboBox>(*this, "Corvane::Qira::ComboBoxAcroForm::SetSelection");
    Varn::DAL::ComboBox::Selection s;
    switch (selection.type) {
    case NoSelection: break;
    case OptionSelected:
        // An option with index -1 is sent as no selection, because s then stays as it was made.
        // With index 3 both assignments run, as the comma joins them under the one condition.
        if (selection.index != -1) s.kind = 1, s.index = selection.index;
        break;
    case CustomText:
        s.kind = 2;
        s.text = selection.text.toStdWString();
        break;
    default:
        CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Qira::ComboBoxAcroForm::SetSelection",
                      std::to_wstring(selection.type));
    }
    PdfDocumentLocker lock(document);
    f->SetSelection(s);
}

// Asks for the library's Edit flag directly, without the detour through the wrapper's own
// numbering that GetFlag makes.
bool ComboBoxAcroForm::IsEditable() const
{
    const auto f = GetLibraryField();
    PdfDocumentLocker lock(document);
    return f->GetFlag(Varn::DAL::FormField::Edit);
}

bool ComboBoxAcroForm::GetFlag(int flag) const
{
    using F = Varn::DAL::FormField;
    const auto f = GetLibraryField();
    PdfDocumentLocker lock(document);
    return f->GetFlag(KindFlag(flag, {F::Edit, F::Sort, F::DoNotSpellCheck, F::CommitOnSelChange}));
}

void ListBoxAcroForm::GetOptions(ChoiceOptions& options) const
{
    const auto f = TypedLibraryField<Varn::DAL::ListBox>(*this, "Corvane::Qira::ListBoxAcroForm::GetOptions");
    PdfDocumentLocker lock(document);
    AppendChoiceOptions(f->GetOptions(), options);
}

QStringList ListBoxAcroForm::GetOptionTexts() const
{
    ChoiceOptions options;
    GetOptions(options);
    return ChoiceOptionTexts(options);
}

QVector<int> ListBoxAcroForm::GetSelection() const
{
    const auto f = TypedLibraryField<Varn::DAL::ListBox>(*this, "Corvane::Qira::ListBoxAcroForm::GetSelection");
    PdfDocumentLocker lock(document);
    QVector<int> out;
    // Indices come in the library's order, and an empty list means that nothing is selected.
    for (const auto i : f->GetSelection()) out.append(int(i));
    return out;
}

// All indices are checked before the lock and the call, so one bad index leaves the field's
// selection as it was. An empty list is passed on as an empty selection, and order and duplicates
// are passed on unchanged.
void ListBoxAcroForm::SetSelection(const QVector<int>& selection)
{
    static constexpr const char* fn = "Corvane::Qira::ListBoxAcroForm::SetSelection";
    const auto f = TypedLibraryField<Varn::DAL::ListBox>(*this, fn);
    Varn::DAL::ListBox::Selection s;
    for (const int i : selection) {
        // Without this check the cast would turn -1 into 4294967295.
        if (i < 0) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(i));
        s.push_back(std::uint32_t(i));
    }
    PdfDocumentLocker lock(document);
    f->SetSelection(s);
}

ListBoxAcroForm::RowLayout ListBoxAcroForm::GetRowLayout() const
{
    const auto f = TypedLibraryField<Varn::DAL::ListBox>(*this, "Corvane::Qira::ListBoxAcroForm::GetRowLayout");
    PdfDocumentLocker lock(document);
    // As the library lays the rows out when it builds the look: set from the
    // top inside the border, one line pitch of the font size each.
    const std::array<double, 4> r = f->GetRect();
    const std::int32_t rotation = f->GetRotation();
    const bool across = rotation == 90 || rotation == 270;
    // The absolute values allow for a rectangle whose corners are stored in either order.
    const double w = std::fabs(across ? r[3] - r[1] : r[2] - r[0]), h = std::fabs(across ? r[2] - r[0] : r[3] - r[1]);
    double border = f->GetBorderWidth();
    // A border that is negative or not a number counts as no border. This comes before std::min,
    // whose result could not be relied on with such a value.
    if (!std::isfinite(border) || border < 0) border = 0;
    RowLayout rows;
    // The border can take up at most half of the shorter side: a width of 30 in a field of 100 by
    // 40 gives a top of 20.
    rows.top = std::min(border, std::min(w, h) / 2);
    if (!std::isfinite(rows.top)) rows.top = 0;
    const double pitch = f->GetFontSize() * Varn::DAL::Helpers::TypeSetter::linePitch;
    // 0 stands for an unknown pitch, for example with a font size of 0. Callers must check for it
    // before dividing by the pitch.
    rows.pitch = std::isfinite(pitch) && pitch > 0 ? pitch : 0;
    // Limited before the cast, since a large unsigned value would otherwise turn negative:
    // 4294967295 becomes 2147483647.
    rows.topIndex = int(std::min<std::uint32_t>(f->GetTopIndex(), std::uint32_t(INT_MAX)));
    return rows;
}

bool ListBoxAcroForm::GetFlag(int flag) const
{
    using F = Varn::DAL::FormField;
    const auto f = GetLibraryField();
    PdfDocumentLocker lock(document);
    return f->GetFlag(KindFlag(flag, {F::Sort, F::MultiSelect, F::DoNotSpellCheck, F::CommitOnSelChange}));
}

bool ListBoxAcroForm::IsMultiSelect() const
{
    const auto f = GetLibraryField();
    PdfDocumentLocker lock(document);
    return f->GetFlag(Varn::DAL::FormField::MultiSelect);
}

// The result may be null, for a button without an action. The shared pointer outlives the lock
// taken here, so what a caller later reads through it is not covered by this lock.
std::shared_ptr<Varn::DAL::Action> PushButtonAcroForm::GetLibraryAction() const
{
    const auto f =
        TypedLibraryField<Varn::DAL::PushButton>(*this, "Corvane::Qira::PushButtonAcroForm::GetLibraryAction");
    PdfDocumentLocker lock(document);
    return f->GetAction();
}

// Chooses the wrapper by the action's type. The result is null in three cases: the button has no
// action, the type is not handled, or the action is not of the class its type names. Callers have
// to check it.
PDFActionPtr PushButtonAcroForm::GetAction() const
{
    using namespace Varn::DAL;
    const auto f = TypedLibraryField<Varn::DAL::PushButton>(*this, "Corvane::Qira::PushButtonAcroForm::GetAction");
    PdfDocumentLocker lock(document);
    const std::shared_ptr<Action> action = f->GetAction();
    if (!action) return {};
    // The wrapper of the kind, over the action the field gives again.
    PDFActionPtr made;
    switch (action->GetType()) {
    case ActionType::GoTo:
        // The cast confirms that the object really is of the class its type announces. If not,
        // made stays null and nothing is logged; the other cases work the same way.
        if (auto a = std::dynamic_pointer_cast<GoToAction>(f->GetAction()))
            made = std::make_shared<PDFGoToAction>(std::move(a), document, nullptr);
        break;
    case ActionType::RemoteGoTo:
        if (auto a = std::dynamic_pointer_cast<RemoteGoToAction>(f->GetAction()))
            made = std::make_shared<PDFRemoteGoToAction>(std::move(a), document, nullptr);
        break;
    case ActionType::Launch:
        if (auto a = std::dynamic_pointer_cast<LaunchAction>(f->GetAction()))
            made = std::make_shared<PDFLaunchAction>(std::move(a), document, nullptr);
        break;
    case ActionType::URI:
        if (auto a = std::dynamic_pointer_cast<URIAction>(f->GetAction()))
            made = std::make_shared<PDFURIAction>(std::move(a), document, nullptr);
        break;
    case ActionType::SubmitForm:
        if (auto a = std::dynamic_pointer_cast<SubmitFormAction>(f->GetAction()))
            made = std::make_shared<Model::PDF::SubmitAction>(std::move(a), document, nullptr);
        break;
    case ActionType::ResetForm:
        if (auto a = std::dynamic_pointer_cast<ResetFormAction>(f->GetAction()))
            made = std::make_shared<Model::PDF::ResetAction>(std::move(a), document, nullptr);
        break;
    case ActionType::Rendition:
        if (auto a = std::dynamic_pointer_cast<RenditionAction>(f->GetAction()))
            made = std::make_shared<PDFRenditionAction>(std::move(a), document, nullptr);
        break;
    default:
        // An unhandled type is no error: its number is logged and the caller gets null, the same
        // result as for a button without an action.
        LogMessage(LogMessage(LOG_AT("Corvane::Qira::PushButtonAcroForm::GetAction"),
                              QStringLiteral("Not supported Action type: ")),
                   QString::number(int(action->GetType())));
        break;
    }
    return made;
}

}  // namespace Corvane::Qira
