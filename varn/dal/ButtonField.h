#pragma once
// Check boxes and radio buttons: button fields whose value is an appearance
// state. V (and DV) of the field chain name a state; each widget's AS shows
// one of its two states, "Off" or its own on state.
//
// A widget's on-state names are one or two byte strings: the first is the
// export value a submission reports, the last the appearance-state name V
// and AS hold. With "Opt" the export value is the option's text (kept as
// UTF-8) and the state is the widget's position; without it both are the
// one state name. Names are bytes and are compared as bytes; where a name
// stands for text (an export value, a DV compared with an option's text) its
// bytes read as UTF-8 when they are valid UTF-8, else as Latin-1.
//
// Every change of state works out the names of every widget before it
// writes anything, so a damaged field (an "Opt" that does not match the
// kids) fails with nothing changed. After a change V and every widget's AS
// agree: the widgets whose on state is the new value show on, all others
// Off. A widget whose N, R or D holds one stream instead of a dictionary of
// states gets a dictionary when its state changes: the old stream under the
// state it showed, the other state built beside it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "varn/dal/FormField.h"

namespace Corvane::Varn::DAL {

// What check boxes and radio buttons share.
class StateButton : public FormField {
public:
    using StateNames = std::vector<std::string>;

    ~StateButton() override;

    // The widgets of a field: its Kids in order, or the field itself when it
    // has none (a field merged with its widget).
    static std::vector<FieldHandle> GetAllWidgets(const FieldHandle& field);
    // Text of a name's bytes: UTF-8 when valid, else Latin-1.
    static std::wstring NameText(const std::string& bytes);

    // The on-state names of this object's widget.
    StateNames GetOwnStateNames() const;
    bool IsChecked() const;
    bool IsDefaultChecked() const;
    // The first on-state name, as text.
    std::wstring GetExportValue() const;
    // The last on-state name (the widget's on appearance state), as text.
    std::wstring GetOnStateValue() const;
    bool HasValue() const override;

    // Makes the state's N, R and D streams of a widget where they are
    // missing (all of them again with rebuild).
    void MakeStateAppStms(bool rebuild, const FieldHandle& widget, bool on, const std::string& stateName);
    // A new registered stream drawing the state for the kind (0 N, 1 R, 2 D).
    FormHandle NewAppStm(std::int32_t kind, bool on);
    void CreateAppStm(std::int32_t kind, bool on, FormHandle& stream);
    // The font size the mark follows: the DA size, or the size that makes
    // the mark fill the box when DA asks for automatic size.
    double GetFontSize() const override;
    // Patch a widget's streams in place; false at the first stream left
    // unchanged (the builders' own streams hold no text).
    bool UpdateAppStms(const FieldHandle& widget, double fontSize);
    bool UpdateAppStms(const FieldHandle& widget, const std::vector<double>& color);
    bool UpdateAppStmFontSize(FormHandle& stream, double fontSize);
    bool UpdateAppStm(const std::vector<double>& color, FormHandle& stream);

    void SetRect(const std::array<double, 4>& rect) override;
    bool SetFontSize(double size) override;
    bool SetFontColor(const ColorRGB& color) override;
    bool SetBorderStyle(std::int32_t style) override;
    bool SetBorderColor(const ColorRGBOrNone& color) override;
    bool SetBorderWidth(double width) override;
    bool SetBorderDashPattern(const DashPattern& pattern) override;
    bool SetBGColor(const ColorRGBOrNone& color) override;

    // The stream that shows the default state for the kind (0 N, 1 R, 2 D).
    FormHandle GetDefaultAppStm(std::int32_t kind) const;
    FormHandle GetDefaultAppStm() const override { return GetDefaultAppStm(0); }
    bool RenderMissing(Rendering::Renderer& renderer, std::int32_t mode, const std::array<double, 4>& target,
                       std::int32_t rotation) override;
    bool RenderMissingDefault(Rendering::Renderer& renderer, std::int32_t mode, const std::array<double, 4>& target,
                              std::int32_t rotation) override;

protected:
    StateButton(Kind kind, std::shared_ptr<Core> core, PageHandle page, FieldHandle field, FieldHandle widget);

    // The class's on-state rule.
    virtual StateNames NamesOf(const FieldHandle& field, const FieldHandle& widget) const = 0;
    // The class's drawing of one stream, after the widget frame's box path.
    virtual void AppendMark(ADP::Content::Operators& ops, const AppStmLook& look, std::int32_t kind, bool on,
                            double fontSize) const = 0;
    // The qualified name errors of the class carry, for a member.
    virtual const char* FnName(const char* member) const = 0;
    // An object of the class for another widget of the field (drawn in its
    // own size and colours).
    virtual std::shared_ptr<StateButton> ForWidget(const FieldHandle& widget) const = 0;

    // One widget's new AS.
    struct StateChange {
        FieldHandle widget;
        std::string state;      // the AS to write
        std::string onState;    // the widget's on-state name
    };
    // Writes V on the field's own dictionary (empty: no change of V), then
    // every widget's AS and missing streams.
    void ApplyStates(const std::string* value, const std::vector<StateChange>& changes);
    // Hands every other widget of the field with its page to take, in
    // widget order, for the group listing; ERR_INCONSISTENCY (under fn) at
    // the first widget no page lists, after the ones before it were taken.
    void OtherWidgetPages(const char* fn, const std::function<void(const PageHandle&, const FieldHandle&)>& take) const;
    // Clears V up the chain (copying it into the other kids first when
    // resetShared is false); whether any V was removed.
    bool ClearValues(bool resetShared, const char* fn);
    // Back to the default: V becomes DV's state (or goes when there is no
    // DV) and every widget of the field shows on exactly when its export
    // value is the default; of radio buttons without RadiosInUnison only
    // the first such widget.
    void ResetToDefault(bool resetShared, const char* fn);
    // Rebuilds both states of every widget of the field.
    void RebuildAll();
    void RebuildWidget(const FieldHandle& widget);

    // The look of one stream, read without the DA font.
    AppStmLook ReadButtonLook() const;
    std::string BuildContent(std::int32_t kind, bool on, AppStmLook& look) const;
    void BuildStream(std::int32_t kind, bool on, FormHandle& stream) const;
};

class CheckBox final : public StateButton {
public:
    CheckBox(std::shared_ptr<Core> core, PageHandle page, FieldHandle field, FieldHandle widget);
    ~CheckBox() override;

    static StateNames GetOnStateName(const FieldHandle& field, const FieldHandle& widget);
    // Checks or clears the box: every widget whose on state is the own
    // widget's shows on (or all Off), the others Off. A read-only field
    // raises ERR_OBJ_NOT_SUPPORTED_OPERATION.
    void SetChecked(bool checked);
    void Reset(bool resetShared) override;
    void GetFieldsSameGroup(std::vector<std::shared_ptr<CheckBox>>& list) const;

protected:
    StateNames NamesOf(const FieldHandle& field, const FieldHandle& widget) const override
    {
        return GetOnStateName(field, widget);
    }
    void AppendMark(ADP::Content::Operators& ops, const AppStmLook& look, std::int32_t kind, bool on,
                    double fontSize) const override;
    const char* FnName(const char* member) const override;
    std::shared_ptr<StateButton> ForWidget(const FieldHandle& widget) const override;

private:
    std::vector<StateChange> PlanStates(bool on) const;
};

class RadioButton final : public StateButton {
public:
    RadioButton(std::shared_ptr<Core> core, PageHandle page, FieldHandle field, FieldHandle widget);
    ~RadioButton() override;

    static StateNames GetOnStateName(const FieldHandle& field, const FieldHandle& widget);
    // Selects the own widget (with its unison partners; every other widget
    // Off) or switches it off. Read-only, and switching off with
    // NoToggleToOff, raise ERR_OBJ_NOT_SUPPORTED_OPERATION.
    void SetChecked(bool checked);
    void Reset(bool resetShared) override;
    void GetFieldsSameGroup(std::vector<std::shared_ptr<RadioButton>>& list) const;
    bool GetFlag(Flag flag) const override;
    void SetFlag(Flag flag, bool value) override;

protected:
    StateNames NamesOf(const FieldHandle& field, const FieldHandle& widget) const override
    {
        return GetOnStateName(field, widget);
    }
    void AppendMark(ADP::Content::Operators& ops, const AppStmLook& look, std::int32_t kind, bool on,
                    double fontSize) const override;
    const char* FnName(const char* member) const override;
    std::shared_ptr<StateButton> ForWidget(const FieldHandle& widget) const override;

private:
    std::vector<StateChange> PlanStates(bool on) const;
};

}  // namespace Corvane::Varn::DAL
