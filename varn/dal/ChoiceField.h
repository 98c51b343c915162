#pragma once
// Choice fields ("Ch"): combo boxes (Combo set) and list boxes.
//
// Both read their options from the field's own "Opt": a text string gives
// an option whose export value is the text, a pair of text strings an
// export value and a display text; other entries are skipped. With Sort set
// the options are listed by export value, and option indices count in that
// order; "I" of a list box always holds positions in "Opt" as stored, so
// that readers which follow "I" select the same options.
//
// Values are PDF text strings (V and DV), found up the Parent chain. A
// combo box takes the nearest dictionary that holds one, as a text or an
// array, so the value it writes on the field itself is the one it reads
// back; a list box, which writes arrays only, takes an array anywhere on
// the chain before a text. Setting a value writes the field's own V and
// rebuilds the look of every widget of the field; the looks are built
// before anything changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "varn/dal/FormField.h"

namespace Corvane::Varn::DAL {

// What combo and list boxes share: the looks of a selection, and the
// setters that rebuild them. Derived gives BuildAppStm, GetSelection,
// LookDefault (the selection the default look shows) and the names of its
// functions for errors.
template <class Derived, class Sel>
class ChoiceFieldBase : public FormField {
public:
    using FormField::FormField;

    FormHandle GetDefaultAppStm(std::int32_t kind) const;
    FormHandle GetDefaultAppStm() const override { return GetDefaultAppStm(0); }
    void CreateAppStm(FormHandle& stream, const Sel& selection);
    FormHandle NewAppStm(const Sel& selection);
    void RecreateAppStms(const Sel& selection);
    bool UpdateAppStms(const std::vector<double>& color);
    bool UpdateAppStms(const std::string& fontName);
    bool UpdateAppStm(const std::vector<double>& color, FormHandle& stream);
    bool RenderMissing(Rendering::Renderer& renderer, std::int32_t mode, const std::array<double, 4>& target,
                       std::int32_t rotation) override;
    bool RenderMissingDefault(Rendering::Renderer& renderer, std::int32_t mode, const std::array<double, 4>& target,
                              std::int32_t rotation) override;

    void SetRect(const std::array<double, 4>& rect) override;
    bool SetFont(const std::shared_ptr<Font>& font) override;
    bool SetFontSize(double size) override;
    bool SetFontColor(const ColorRGB& color) override;
    bool SetBorderStyle(std::int32_t style) override;
    bool SetBorderColor(const ColorRGBOrNone& color) override;
    bool SetBorderWidth(double width) override;
    bool SetBorderDashPattern(const DashPattern& pattern) override;
    bool SetBGColor(const ColorRGBOrNone& color) override;

protected:
    void Rebuild() { RecreateAppStms(Self().GetSelection()); }

private:
    const Derived& Self() const { return static_cast<const Derived&>(*this); }
    // Runs FormField's setter and rebuilds the looks when it changed something.
    template <class Setter>
    bool RebuildAfter(Setter set)
    {
        const bool changed = set();
        if (changed) Rebuild();
        return changed;
    }
};

// A combo box's value: nothing, one of its options or (with Edit) a text.
struct ComboBoxSelection {
    std::int32_t kind = 0;   // 0 none, 1 an option, 2 free text (Edit)
    std::int32_t index = -1; // kind 1: the option's index
    std::wstring text;       // kind 2: the text
    // Kinds other than 0 to 2 on both sides raise ERR_INCONSISTENCY.
    bool operator==(const ComboBoxSelection& other) const;
};

class ComboBox final : public ChoiceFieldBase<ComboBox, ComboBoxSelection> {
public:
    using Selection = ComboBoxSelection;
    using Option = FormField::Option;

    ComboBox(std::shared_ptr<Core> core, PageHandle page, FieldHandle field, FieldHandle widget);
    ~ComboBox() override;

    std::vector<Option> GetOptions() const;
    void SetOptions(std::vector<Option> options);
    Selection GetSelection() const;
    // Read-only, and free text without Edit, raise
    // ERR_OBJ_NOT_SUPPORTED_OPERATION; a kind outside 0 to 2 or an index
    // past the options ERR_WRONG_PARAM; all before anything changes.
    void SetSelection(const Selection& selection);
    std::int32_t GetDefaultSelection() const;
    void SetDefaultSelection(std::uint32_t index);
    Selection GetDefaultAsSelection() const;
    Selection LookDefault() const { return GetDefaultAsSelection(); }
    static constexpr const char* kCreateAppStmFn = "Corvane::Varn::DAL::ComboBox::CreateAppStm";
    static constexpr const char* kUpdateAppStmFn = "Corvane::Varn::DAL::ComboBox::UpdateAppStm";

    bool GetFlag(Flag flag) const override;
    void SetFlag(Flag flag, bool value) override;
    bool HasValue() const override;
    void Reset(bool resetShared) override;

    AppStmPlan BuildAppStm(const Selection& selection) const;

private:
    // Builds the looks of every widget, runs change, stores them.
    void ChangeAndShow(const Selection& selection, const std::function<void()>& change);
};

class ListBox final : public ChoiceFieldBase<ListBox, std::vector<std::uint32_t>> {
public:
    using Selection = std::vector<std::uint32_t>;  // option indices, ascending

    ListBox(std::shared_ptr<Core> core, PageHandle page, FieldHandle field, FieldHandle widget);
    ~ListBox() override;

    std::vector<ComboBox::Option> GetOptions() const;
    void SetOptions(std::vector<ComboBox::Option> options);
    // A value that resolves to several options without MultiSelect (a
    // damaged file, or export values shared by options) reads as its lowest
    // option, with a warning kept in the core.
    Selection GetSelection() const;
    // Read-only, and several indices without MultiSelect, raise
    // ERR_OBJ_NOT_SUPPORTED_OPERATION; an index past the options or given
    // twice ERR_WRONG_PARAM; all before anything changes. TI moves to the
    // first selected option when the look would not show it.
    void SetSelection(Selection selection);
    Selection GetDefaultSelection() const;
    void SetDefaultSelection(Selection selection);
    Selection LookDefault() const { return GetDefaultSelection(); }
    static constexpr const char* kCreateAppStmFn = "Corvane::Varn::DAL::ListBox::CreateAppStm";
    static constexpr const char* kUpdateAppStmFn = "Corvane::Varn::DAL::ListBox::UpdateAppStm";
    // The first option the look shows, and how many rows fit.
    std::uint32_t GetTopIndex() const;
    std::uint32_t GetVisibleRows() const;

    bool GetFlag(Flag flag) const override;
    void SetFlag(Flag flag, bool value) override;
    bool HasValue() const override;
    void Reset(bool resetShared) override;

    AppStmPlan BuildAppStm(const Selection& selection) const;

private:
    Selection Resolve(bool dv, const char* fn) const;
    void CheckSelection(Selection& selection, const char* fn) const;
    // Writes V and I (and TI) on the field's own dictionary, no checks.
    void WriteSelection(const Selection& selection);
    void ChangeAndShow(const Selection& selection, const std::function<void()>& change);
};

// Both are made once, in ChoiceField.cpp.
extern template class ChoiceFieldBase<ComboBox, ComboBoxSelection>;
extern template class ChoiceFieldBase<ListBox, std::vector<std::uint32_t>>;

}  // namespace Corvane::Varn::DAL
