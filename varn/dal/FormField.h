#pragma once
// A form-field object: one widget of one terminal field of the document's
// interactive form. It reads and writes the field's flags, names and
// rectangle; the field classes add their values and looks.
//
// The object caches nothing: every member reads the dictionaries at the
// time of the call, and every change goes straight into the document's
// object store. Inherited entries (FT, Ff, DA, V, DV) are looked up from the
// terminal field up its Parent chain (DA first on a widget of its own that
// has one); the chain is
// followed with a visited set and a depth cap, so a chain that leads back
// raises ERR_PDF_STRUCTURE instead of looping. Setters write only the
// field's own dictionary; ancestors keep their entries.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "varn/adp/content/Operator.h"
#include "varn/dal/FormFields.h"
#include "varn/dal/Page.h"

namespace Corvane::Varn::ADP {
class Dictionary_BorderStyle;
class Dictionary_Font;
class Dictionary_Resource;
class Stream_XObject_Form;
namespace Content {
class Operators;
}
}

namespace Corvane::Varn::DAL {

class Core;
class Font;
namespace Helpers {
class BasicFont;
class FallbackFonts;
}
namespace Rendering {
class Renderer;
}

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

    // An entry of a choice field's "Opt": an export value and, stored as a
    // pair, the text shown for it.
    struct Option {
        std::wstring exportValue;
        std::wstring displayText;  // empty when the entry has none
        bool pair = false;         // stored as [export display]
        bool operator==(const Option&) const = default;
        // What the widget shows for the option.
        const std::wstring& Shown() const { return pair ? displayText : exportValue; }
    };
    using TextListHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_InteractiveForm_Field::TextList>;

    // The texts of an array of text strings, in order (an entry that is no
    // text reads as empty text); none for an empty handle.
    static std::vector<std::wstring> ReadTextStrings(const TextListHandle& list);
    // Points list at a new direct array of new direct text strings.
    static void WriteTextStrings(TextListHandle& list, const std::vector<std::wstring>& texts);
    // The options of a choice field's own "Opt", in stored order: a text
    // string is an option without display text, a pair of text strings an
    // export value and a display text; other entries are skipped. With sort
    // set they are sorted as SortOptions sorts; stored gets each option's
    // position in "Opt".
    static std::vector<Option> ReadOptions(const FieldHandle& field, bool sort = false,
                                           std::vector<std::uint32_t>* stored = nullptr);
    // Ascending by export value, comparing UTF-16 code units (a proper
    // prefix first); equal values keep their order.
    static void SortOptions(std::vector<Option>& options);
    // Replaces the field's own "Opt" with one pair per option (an option
    // without display text repeats its export value); an empty list removes
    // it.
    static void WriteOptions(const FieldHandle& field, const std::vector<Option>& options);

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

    // The DA in force: the widget's own when it is a dictionary of its own
    // that has one, else the field's or the nearest ancestor's, else the
    // form's, else empty. Raw bytes.
    std::string GetDA() const;
    // The values the DA in force gives (see DAParser): the font resource
    // name, the size (0 for automatic) and the fill colour (1, 3 or 4
    // components).
    std::string GetDAFontName() const;
    double GetDAFontSize() const;
    std::vector<double> GetDAColor() const;
    // Gives the field its own DA (the widget, when it has one of its own):
    // a Tf and the fill colour, nothing else.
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

    // ---- font
    using FontHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_Font>;
    using FormHandle = ADP::Memory::SwapablePtr<ADP::Stream_XObject_Form>;
    using ResourcesHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_Resource>;

    // Makes font the field's DA font: a standard font by its conventional
    // name, any other font registered in the form's DR (and in the
    // resources of the widget's appearance streams, added beside the
    // entries they hold) under the first free name "F1", "F2", ... True
    // when it returns. A null font raises ERR_WRONG_PARAM, a standard
    // identifier outside the table ERR_INCONSISTENCY, a direct font
    // dictionary that needs a name ERR_OBJ_NOT_SUPPORTED_OPERATION, all
    // before anything changes.
    virtual bool SetFont(const std::shared_ptr<Font>& font);
    // The DA size, 10 when it is 0 (automatic).
    virtual double GetFontSize() const;
    // A size not above 0 raises ERR_WRONG_PARAM; false when it is the DA's.
    virtual bool SetFontSize(double size);
    // The DA font as a font of the document (a standard one without
    // dictionary when the name is a standard name not in DR).
    std::shared_ptr<Font> GetFont() const;
    // DR's font of that name, else the standard font's identifier with an
    // empty handle; ERR_OBJECT_NOT_FOUND for neither.
    std::pair<FontHandle, std::int32_t> GetFontADPStd(const std::string& resName) const;
    // The document's cached font for the name (as GetFontADPStd finds it).
    std::shared_ptr<Helpers::BasicFont> GetCachedFont(const std::string& resName) const;

    // ---- drawing
    // The stream of appearance mode 0 (N), 1 (R) or 2 (D): a single stream,
    // or the AS entry of a state dictionary; R and D fall back to N. Empty
    // when there is none.
    FormHandle FindActiveAppStm(std::int32_t mode) const;
    // Draws the widget for the mode into the caller's raster (the
    // renderer's pixel kinds, background and stride), the target rectangle
    // showing the whole raster: the stored stream fitted onto the target,
    // else the look built from the value (RenderMissing), else blank
    // pixels. With the form's NeedAppearances set, text and choice fields
    // draw the built look, since their stored streams may be stale; so does
    // a stream whose box has no width or height. Given shown, the raster
    // shows that rectangle instead and the widget is fitted onto the target
    // within it (a widget laid over a page between pixels).
    void Render(std::int32_t mode, void* buffer, std::uint32_t width, std::uint32_t height, std::int32_t pixelKind,
                const std::vector<double>& background, bool alpha, std::int32_t stride,
                const std::array<double, 4>& target, std::int32_t rotation,
                const std::array<double, 4>* shown = nullptr);
    // A stream fitted onto the target rectangle (x and y scaled apart).
    void RenderExisting(Rendering::Renderer& renderer, const FormHandle& form, const std::array<double, 4>& target,
                        std::int32_t rotation);
    // Draws the look built from the current or the default value without
    // storing it; false when the class has none (the base).
    virtual bool RenderMissing(Rendering::Renderer& renderer, std::int32_t mode, const std::array<double, 4>& target,
                               std::int32_t rotation);
    virtual bool RenderMissingDefault(Rendering::Renderer& renderer, std::int32_t mode,
                                      const std::array<double, 4>& target, std::int32_t rotation);
    // The stream that shows the default value, or an empty handle.
    virtual FormHandle GetDefaultAppStm() const;

    // Whether the form's NeedAppearances is set (read, never changed here).
    bool GetNeedAppearances() const;

protected:
    FormField(Kind kind, std::shared_ptr<Core> core, PageHandle page, FieldHandle field, FieldHandle widget);

    const std::shared_ptr<Core>& GetCore() const noexcept { return core; }
    const PageHandle& GetPageHandle() const noexcept { return page; }
    // The widget's dictionary marked changed (the field's for a merged one).
    void TouchWidget() const;
    // The field and its ancestors, nearest first, through the guarded
    // Parent walk (ERR_PDF_STRUCTURE for a cycle or a chain too deep).
    std::vector<FieldHandle> GetFieldChain(const char* fn) const;

public:
    // ---- what the appearance builders share
    // The look a build reads, and the working box it draws in.
    struct AppStmLook {
        std::array<double, 4> rect{};    // the widget's Rect
        std::int32_t rotation = 0;       // MK R
        std::string fontName;            // the resource the text's Tf names
        std::int32_t standardId = -1;    // a standard font not in DR, else -1
        FontHandle drFont;               // DR's entry of that name, if any
        std::shared_ptr<Helpers::BasicFont> font;
        // Installed fonts for the characters font lacks (every type setter
        // of the appearance sets with them).
        std::shared_ptr<Helpers::FallbackFonts> fallback;
        double fontSize = 10;
        std::vector<double> color;       // DA colour
        std::int32_t borderStyle = 0;
        std::vector<double> borderColor, bgColor;  // empty: none
        double borderWidth = 1;
        std::vector<double> dash;
        double w = 0, h = 0;             // BBox [0 0 w h]
        bool rotated = false;
        std::array<double, 6> matrix{1, 0, 0, 1, 0, 0};
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the working box
        double b = 0;                    // border width clamped to the box
    };
    // Reads the look (the builder prologue). A DA font name neither in DR
    // nor a standard name is drawn in Helvetica ("Helv"), with one warning
    // kept in the core.
    AppStmLook ReadAppStmLook() const;
    // The same without the font (fontName empty, font null): for looks that
    // draw no text.
    AppStmLook ReadFrameLook() const;
    // The empty path, background, border and inner clip.
    static void AppendWidgetFrame(ADP::Content::Operators& ops, const AppStmLook& look);
    // One built appearance, ready to be stored: nothing of the document is
    // changed while it is made.
    struct AppStmPlan {
        AppStmLook look;
        std::string content;
        // The fallback fonts the content names (resource name, font not yet
        // in the document).
        std::vector<std::pair<std::string, FontHandle>> fonts;
    };
    // The form's Q in force (field chain, then the form), 0 to 2.
    std::int32_t GetQuadding() const;

protected:
    AppStmPlan MakeAppStmPlan(const AppStmLook& look, const ADP::Content::Operators& ops) const;
    // Stores a plan as N, R and D (streams rebuilt in place keep their
    // numbers; state dictionaries give way to one stream; the entries that
    // lack one share one new stream, the same drawing). The font the
    // content names is put in DR first when DR lacks it.
    void StoreAppStms(const AppStmPlan& plan);
    // The first step of StoreAppStms alone: the font the plan's content
    // names put in DR (made when absent) when DR lacks it. A caller that
    // changes the value first calls it before that change.
    void EnsureAppStmFont(const AppStmPlan& plan);
    // One stream given the plan's box, matrix, resources and content.
    void WriteAppStm(FormHandle& form, const AppStmPlan& plan);
    // Draws a plan without storing anything.
    void RenderAppStmPlan(Rendering::Renderer& renderer, const AppStmPlan& plan, const std::array<double, 4>& target,
                          std::int32_t rotation);
    // Runs patch over every existing stream of N, R and D (state streams in
    // name order), each once; false at the first stream it leaves unchanged, true also
    // without AP.
    bool UpdateAppStmsWith(const std::function<bool(FormHandle&)>& patch);
    // The text colour before each text run, or the font name of every Tf.
    bool UpdateAppStmColor(const std::vector<double>& color, FormHandle& form);
    bool UpdateAppStmFont(const std::string& fontName, FormHandle& form);

private:
    ColorRGBOrNone ReadMKColor(bool background, const char* fn) const;
    bool WriteMKColor(bool background, const ColorRGBOrNone& color, const char* fn);
    // The widget's BS, made with the defaults when absent, marked changed.
    ADP::Dictionary_BorderStyle& OwnBorderStyle();

private:
    static bool HasOwnDA(const FieldHandle& node);
    bool WidgetHasOwnDA() const;

    Kind kind;
    std::shared_ptr<Core> core;
    PageHandle page;
    FieldHandle field;
    mutable FieldHandle widget;  // Validate moves it to a field's first kid
};

}  // namespace Corvane::Varn::DAL
