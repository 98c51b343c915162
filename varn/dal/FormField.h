#pragma once
// A form-field object: one widget of one terminal field of the document's
// interactive form. It reads and writes the field's flags, names and
// rectangle; the field classes add their values and looks.
//
// The object caches nothing: every member reads the dictionaries at the
// time of the call, and every change goes straight into the document's
// object store. Inherited entries (FT, Ff, DA, V, DV) are looked up from the
// terminal field up its Parent chain, never from the widget; the chain is
// followed with a visited set and a depth cap, so a chain that leads back
// raises ERR_PDF_STRUCTURE instead of looping. Setters write only the
// field's own dictionary; ancestors keep their entries.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varn/adp/content/Operator.h"
#include "varn/dal/FormFields.h"
#include "varn/dal/Page.h"

namespace Corvane::Varn::ADP {
class Dictionary_BorderStyle;
}

namespace Corvane::Varn::DAL {

class Core;

class FormField {
public:
    enum Kind : std::int32_t {
        PushButtonKind = 0,
        RadioButtonKind = 1,
        CheckBoxKind = 2,
        TextKind = 3,
        ComboBoxKind = 4,
        ListBoxKind = 5,
        SignatureKind = 6,
    };
    // The flags GetFlag and SetFlag accept; each stands for one Ff bit.
    enum Flag : std::int32_t {
        ReadOnly = 0,
        Required = 1,
        NoExport = 2,
        NoToggleToOff = 3,
        RadiosInUnison = 4,
        Multiline = 5,
        Password = 6,
        FileSelect = 7,
        DoNotSpellCheck = 8,
        DoNotScroll = 9,
        Comb = 10,
        RichText = 11,
        Edit = 12,
        Sort = 13,
        MultiSelect = 14,
        CommitOnSelChange = 15,
    };
    // The Ff bit of each flag, by flag.
    static const std::uint32_t kFlagMasks[16];
    // The bits that decide a button's or choice's kind (no flag of their own).
    static constexpr std::uint32_t kRadioBit = 0x8000, kPushbuttonBit = 0x10000, kComboBit = 0x20000;

    using FieldType = ADP::Dictionary_InteractiveForm_Field::FieldType;
    using PageHandle = Page::PageHandle;

    virtual ~FormField();
    FormField(const FormField&) = delete;
    FormField& operator=(const FormField&) = delete;

    // The object of the class the field's inherited FT and Ff call for. A
    // null core or handle raises ERR_WRONG_PARAM; a kind whose class is not
    // there yet ERR_NOT_IMPLEMENTED (the kind as data).
    static std::shared_ptr<FormField> Create(const std::shared_ptr<Core>& core, const PageHandle& page,
                                             const FieldHandle& field, const FieldHandle& widget);

    // The kind the field's inherited FT and Ff give.
    static Kind GetType(const FieldHandle& field);
    // FT of the nearest dictionary of the chain that has one.
    static FieldType GetInheritedType(const FieldHandle& field);
    // The nearest dictionary of the chain with FT; ERR_PDF_STRUCTURE when
    // none has one.
    static FieldHandle GetContainerForType(const FieldHandle& field);
    // The nearest dictionary of the chain with Ff, or an empty handle.
    static FieldHandle GetContainerForFlags(const FieldHandle& field);
    // The low 32 bits of the Ff in force, 0 without one.
    static std::uint32_t GetInheritedFlags(const FieldHandle& field);

    Kind GetKind() const;
    // Checks the handles and that field and widget fit together.
    void Validate() const;

    // By Ff mask: only the masks of kFlagMasks, else ERR_WRONG_PARAM.
    bool GetFieldFlag(std::uint32_t mask) const;
    void SetFieldFlag(std::uint32_t mask, bool value);
    // By flag: the base answers ReadOnly, Required and NoExport.
    virtual bool GetFlag(Flag flag) const;
    virtual void SetFlag(Flag flag, bool value);

    // The widget's Rect, corners ordered (x0 <= x1, y0 <= y1).
    std::array<double, 4> GetRect() const;
    // x0 < x1 and y0 < y1, all finite, else ERR_WRONG_PARAM.
    virtual void SetRect(const std::array<double, 4>& rect);
    // MK R as 0, 90, 180 or 270; 0 without MK.
    std::int32_t GetRotation() const;

    // The partial names from the root down, joined with ".".
    std::wstring GetName() const;
    std::wstring GetPartialName() const;
    // TM when the field has one, else the full name.
    std::wstring GetMappingName() const;

    // The DA in force: the field's or the nearest ancestor's, else the
    // form's, else empty. Raw bytes.
    std::string GetDA() const;
    // The values the DA in force gives (see DAParser): the font resource
    // name, the size (0 for automatic) and the fill colour (1, 3 or 4
    // components).
    std::string GetDAFontName() const;
    double GetDAFontSize() const;
    std::vector<double> GetDAColor() const;
    // Gives the field its own DA: a Tf and the fill colour, nothing else.
    // A colour of another length raises ERR_WRONG_PARAM, nothing changed.
    void SetDA(const std::string& fontName, const std::vector<double>& color, double fontSize);

    // The colour operator for 1, 3 or 4 components (G/g, RG/rg, K/k) with
    // the components made darker by a factor below 1 and lighter above it.
    // Another count, or a negative factor, raises ERR_WRONG_PARAM.
    static ADP::Content::Operator::Ptr CreateColorOp(std::vector<double> components, bool stroking, double factor);

    // Colours as the user interface takes them: components clamped to 0..1
    // (a value that is no number becomes 0).
    struct ColorRGB {
        ColorRGB(double r = 0, double g = 0, double b = 0);
        double red, green, blue;
    };
    // With none set (an absent or empty entry) nothing is drawn and the
    // components are 0.
    struct ColorRGBOrNone : ColorRGB {
        ColorRGBOrNone(double r = 0, double g = 0, double b = 0, bool none = true);
        bool none;
    };
    struct DashPattern {
        std::vector<double> dashes;
        double phase = 0;
    };

    // The DA fill colour as RGB (a DA without one reads as black).
    ColorRGB GetFontColor() const;
    // MK BC and BG as stored (empty when absent); more than four
    // components raise ERR_PDF_STRUCTURE.
    std::vector<double> GetBorderColorRaw() const;
    std::vector<double> GetBGColorRaw() const;
    // The same as RGB; two components raise ERR_PDF_STRUCTURE.
    ColorRGBOrNone GetBorderColor() const;
    ColorRGBOrNone GetBGColor() const;
    // BS S (0 solid, 1 dashed, 2 beveled, 3 inset, 4 underline), W and D;
    // solid, 1 and [3] without BS.
    std::int32_t GetBorderStyle() const;
    double GetBorderWidth() const;
    DashPattern GetBorderDashPattern() const;

    // Each returns whether it changed the dictionaries.
    virtual bool SetFontColor(const ColorRGB& color);
    virtual bool SetBorderStyle(std::int32_t style);
    virtual bool SetBorderColor(const ColorRGBOrNone& color);
    virtual bool SetBorderWidth(double width);
    // A non-zero phase raises ERR_OBJ_NOT_SUPPORTED_OPERATION.
    virtual bool SetBorderDashPattern(const DashPattern& pattern);
    virtual bool SetBGColor(const ColorRGBOrNone& color);

    std::shared_ptr<Page> GetPage() const;
    const FieldHandle& GetFieldHandle() const;
    const FieldHandle& GetWidgetHandle() const;

    // Same widget, page and field. Objects of different documents raise
    // ERR_OBJ_NOT_SUPPORTED_OPERATION; the same widget with another page or
    // field ERR_INCONSISTENCY.
    bool operator==(const FormField& other) const;

    // Whether the field holds a value of its kind.
    virtual bool HasValue() const = 0;
    // Back to the field's default value.
    virtual void Reset(bool dropInherited) = 0;

protected:
    FormField(Kind kind, std::shared_ptr<Core> core, PageHandle page, FieldHandle field, FieldHandle widget);

    const std::shared_ptr<Core>& GetCore() const noexcept { return core; }
    // The widget's dictionary marked changed (the field's for a merged one).
    void TouchWidget() const;

private:
    ColorRGBOrNone ReadMKColor(bool background, const char* fn) const;
    bool WriteMKColor(bool background, const ColorRGBOrNone& color, const char* fn);
    // The widget's BS, made with the defaults when absent, marked changed.
    ADP::Dictionary_BorderStyle& OwnBorderStyle();

private:
    Kind kind;
    std::shared_ptr<Core> core;
    PageHandle page;
    FieldHandle field;
    mutable FieldHandle widget;  // Validate moves it to a field's first kid
};

}  // namespace Corvane::Varn::DAL
