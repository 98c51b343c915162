#pragma once
// The interactive form: its field tree, fields and their widgets, and the
// additional actions of annotations, pages, fields and the document.
//
// One class serves a field, a field that only groups its kids, a widget and
// the common merged dictionary that is both a terminal field and its one
// widget. The merged dictionary is reached from a page's Annots and from the
// form's field tree: both hold the same record, so a change through either
// view is seen by the other and the object is saved once (Memory.h).
// Keys no member models (a widget's Border, a field's own extensions) and
// values the class does not accept are written back as read.
//
// Field values are data like any other: nothing here logs or keeps a copy
// of one, a password field's value included.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "varn/adp/Action.h"
#include "varn/adp/AnnotsBase.h"
#include "varn/adp/Containers.h"
#include "varn/adp/Date.h"
#include "varn/adp/Rect.h"
#include "varn/adp/Signature.h"
#include "varn/adp/Values.h"

namespace Corvane::Varn::ADP {

class Dictionary_Appearance;
class Dictionary_AppearanceCharacteristics;
class Dictionary_BorderStyle;
class Dictionary_OC_Group;
class Dictionary_OC_Membership;
class Dictionary_Page;
class Dictionary_Resource;
class Stream;
class TypedWalk;

// Twenty triggers, one member per key; C is a page's close trigger and a
// field's calculate trigger alike.
class Dictionary_AdditionalActions final : public TypedDictionary<Dictionary_AdditionalActions> {
public:
    using H = Memory::SwapablePtr<Dictionary_Action>;

    Dictionary_AdditionalActions() { SetKeyDefaults(); }
    Dictionary_AdditionalActions(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    H enter, exit, down, up, focus, blur, pageOpened, pageClosed, pageVisible, pageInvisible;  // annotations
    H open, close;                                   // pages (close also a field's calculate)
    H keystroke, format, validate;                   // fields
    H willClose, willSave, didSave, willPrint, didPrint;  // the document

    using A = Dictionary_AdditionalActions;
    static const KeyDef keys[20];
};

namespace Names {
inline constexpr NameChoice fieldType[] = {{"Btn", 1}, {"Tx", 2}, {"Ch", 3}, {"Sig", 4}};
inline constexpr NameChoice widgetHighlight[] = {{"N", 0}, {"I", 1}, {"O", 2}, {"P", 3}, {"T", 4}};
inline constexpr NameChoice apTemplate[] = {{"Gray", 1}, {"LightGray", 2}, {"DarkGray", 3}};
}  // namespace Names

// Field flags (Ff) tested here and by the form actions.
inline constexpr std::int64_t kFieldFlagRequired = 1 << 1;
inline constexpr std::int64_t kFieldFlagPassword = 1 << 13;

class Dictionary_InteractiveForm_Field final : public AnnotsDictionary<Dictionary_InteractiveForm_Field> {
public:
    template <class T>
    using H = Memory::SwapablePtr<T>;
    using Field = H<Dictionary_InteractiveForm_Field>;
    enum FieldType : std::int32_t { None, Button, TextField, Choice, SignatureField };
    enum APTemplate : std::int32_t { NoTemplate, Gray, LightGray, DarkGray };
    // H: how a widget shows that it is pressed (N, I, O, P, T).
    enum HighlightingMode : std::int32_t {
        HighlightNone,
        HighlightInvert,
        HighlightOutline,
        HighlightPush,
        HighlightToggle
    };

    Dictionary_InteractiveForm_Field() { SetKeyDefaults(); }
    // A Subtype other than Widget raises ERR_PDF_SYNTAX. Nothing else is
    // refused, since a refused node is a field lost from the form: Kids
    // given by reference (valid PDF) or empty, a kid given directly, an FT
    // name outside the four and a widget's Type other than Annot are taken
    // as they are and written back as read. A negative F is its 32-bit
    // pattern; a CorvAPTemplate of a value outside the three is Gray.
    Dictionary_InteractiveForm_Field(Document& doc, const COS::ObjectPtr& object);

    // Whether the dictionary is a widget annotation (Subtype Widget).
    bool IsWidget() const noexcept { return subtype == "Widget"; }
    // FT told by its name; None when absent or another name (kept as read).
    FieldType Type() const noexcept;
    std::array<double, 4> NormalizedRect() const;

    // The entries of the source that tell a field from a widget, one bit per
    // key of kSourceKeys (set when the key is there with a value) and
    // kSourceKidsFilled for a Kids that is an array with elements; read with
    // the keys (the source is never changed), 0 for a new dictionary.
    std::uint32_t sourceKeys = 0;
    std::string fieldType;  // FT as a name, empty when absent
    Field parent;
    H<Array<Field>> kids;
    std::wstring partialName, alternateName, mappingName;  // T, TU, TM
    H<Integer> flags;                                       // Ff
    // V and DV: a name, a text, a list of texts or a signature.
    using TextList = Array<H<TextString>>;
    using Value = OneOf<Name, TextString, TextList, Dictionary_Signature>;
    Value value, defaultValue;
    H<Dictionary_AdditionalActions> additionalActions;
    std::string defaultAppearance;  // DA, bytes as stored
    H<Integer> quadding;            // Q
    std::wstring defaultStyle;      // DS
    OneOf<TextForm, TextStream> richValue;  // RV: a string or a stream
    H<Array2<H<TextString>, H<Array<H<TextString>>>>> options;  // Opt
    H<Integer> maxLength;
    std::int32_t topIndex;
    std::vector<std::int32_t> selected;  // I
    H<Dictionary_SignatureFieldLock> lock;
    H<Dictionary_SignatureFieldSeedValue> seedValue;
    // The widget.
    std::string subtype;  // Widget, empty for a field alone
    H<Rectangle> rect;
    std::wstring contents;
    H<Dictionary_Page> page;
    std::wstring name;  // NM
    OneOf<Date, TextForm> modified;  // M: a date, or any other text
    std::uint32_t annotationFlags;  // F
    H<Dictionary_Appearance> appearance;
    std::string appearanceState;  // AS
    std::int32_t structParent;
    OneOf<Dictionary_OC_Group, Dictionary_OC_Membership> oc;  // OC: a group or a membership
    HighlightingMode highlight;
    H<Dictionary_AppearanceCharacteristics> characteristics;  // MK
    H<Dictionary_Action> action;
    H<Dictionary_BorderStyle> borderStyle;
    std::vector<double> color;  // C
    APTemplate apTemplate;      // the program's own gray appearance templates

    static constexpr std::string_view kSourceKeys[] = {"Subtype", "FT", "Parent", "Kids", "T",      "TU", "TM",
                                                       "Ff",      "V",  "DV",     "DA",   "Q",      "DS", "RV",
                                                       "Opt",     "MaxLen", "TI", "I",  "Lock", "SV"};
    static constexpr std::uint32_t kSourceSubtype = 1u << 0, kSourceFT = 1u << 1, kSourceParent = 1u << 2,
                                   kSourceKids = 1u << 3, kSourceKidsFilled = 1u << 20;
    static constexpr std::uint32_t kSourceFieldKeys = ((1u << 20) - 1) & ~0xFu;  // T to SV
    // The sourceKeys bits of a dictionary's entries.
    static std::uint32_t SourceKeyBits(const COS::Dictionary& dict) noexcept;

    using F = Dictionary_InteractiveForm_Field;
    static const KeyDef keys[37];
    static bool Accepts(const COS::Object& o, bool) noexcept
    {
        return o.IsDictionary() && Detail::KeyAbsentOrNamed(o, "Subtype", {"Widget"});
    }

protected:
    // Kids whose last element was removed are no longer written (an empty
    // Kids read as such stays). A new widget also says it is an annotation
    // (Type Annot before its Subtype) and writes its Rect and H, the defaults
    // included.
    void SaveRules(COS::Dictionary& dict) const override;
};

class Dictionary_InteractiveForm final : public AnnotsDictionary<Dictionary_InteractiveForm> {
public:
    template <class T>
    using H = Memory::SwapablePtr<T>;
    using Field = H<Dictionary_InteractiveForm_Field>;

    Dictionary_InteractiveForm() { SetKeyDefaults(); }
    Dictionary_InteractiveForm(Document& doc, const COS::ObjectPtr& object);

    // A Fields that is no array stands for no fields rather than refusing
    // the form: its DR and DA still serve the widgets the pages list.
    H<Array<Field>> fields;
    bool needAppearances;
    std::uint32_t sigFlags;
    H<Array<Field>> calculationOrder;  // CO
    H<Dictionary_Resource> defaultResources;
    std::string defaultAppearance;  // DA, bytes as stored
    std::int32_t quadding;
    // XFA: one stream, or packet name and stream pairs.
    using XFAPackets = FixedArray2<H<TextString>, H<Stream>>;
    OneOf<Stream, XFAPackets> xfa;

    using A = Dictionary_InteractiveForm;
    static const KeyDef keys[8];

protected:
    // Fields is required: a form written without one gets an empty array.
    // NeedAppearances cleared is not written.
    void SaveRules(COS::Dictionary& dict) const override;
};

// ---------------------------------------------------------------- the field tree

// The most levels of the field tree followed, and the most Parent steps.
inline constexpr std::size_t kMaxFieldDepth = 64;
// The most nodes one listing visits.
inline constexpr std::size_t kMaxFieldNodes = 1000000;

// What a terminal field holds, its inheritable entries resolved up the tree.
struct FieldEntry {
    Memory::SwapablePtr<Dictionary_InteractiveForm_Field> field;
    COS::ObjID id;            // invalid for a field given directly
    std::wstring fullName;    // the partial names from the root, joined with "."
    Dictionary_InteractiveForm_Field::FieldType type = Dictionary_InteractiveForm_Field::None;
    std::int64_t flags = 0;   // Ff
    // V: at most one set, from the nearest node that has one.
    Memory::SwapablePtr<Name> valueName;
    Memory::SwapablePtr<TextString> valueText;
    Memory::SwapablePtr<Array<Memory::SwapablePtr<TextString>>> valueList;
    Memory::SwapablePtr<Dictionary_Signature> valueSignature;
    std::string defaultAppearance;  // DA, the form's when no node has one
    bool hasValue = false;
    // The widgets: the field itself when it is merged with its widget, else
    // its kids that are widgets.
    std::vector<Memory::SwapablePtr<Dictionary_InteractiveForm_Field>> widgets;
};

// The terminal fields below the form's Fields in tree order (a node whose
// kids have no T, or no kids, is terminal). A node met again (a cycle, or a
// node listed twice), a tree deeper than the cap and a node that cannot be
// loaded are skipped, their errors (ERR_PDF_STRUCTURE for the first two)
// added to problems; the rest of the tree is listed.
std::vector<FieldEntry> ListTerminalFields(const Memory::SwapablePtr<Dictionary_InteractiveForm>& form,
                                           Bast::Errors* problems = nullptr);

// The entries a field inherits, found up its Parent chain: FT, Ff, V and DA
// of the field itself or the nearest ancestor with the key. The chain has a
// visited set and a depth cap; a cycle ends it with ERR_PDF_STRUCTURE in
// problems. fullName and widgets are left empty here.
FieldEntry ResolveField(const Memory::SwapablePtr<Dictionary_InteractiveForm_Field>& field,
                        Bast::Errors* problems = nullptr);

}  // namespace Corvane::Varn::ADP

// The classes the members above hold.
#include "varn/adp/Placeholders.h"
