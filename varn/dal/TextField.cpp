/*
 * Reads, changes and draws the value of a text form field. A value is looked up from the field
 * upwards through its ancestors, V before DV, while a password is looked for first in a table the
 * Core keeps in memory. SetText and Reset go through ChangeAndShow, which plans the appearances of
 * all the field's widgets for the new text, then changes the value and stores the plans.
 * BuildAppStm is the one place where text and look become content operators, for stored forms as
 * well as for direct rendering. The setters of font and colour try to patch the existing
 * appearances and rebuild them when that fails; size, border and background changes rebuild at
 * once.
 */
#include "varn/dal/TextField.h"

#include <algorithm>
#include <cmath>

#include "varn/Errors.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/Document.h"
#include "varn/adp/Form.h"
#include "varn/adp/FormField.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/FormFields.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/TextFallback.h"
#include "varn/dal/helpers/TypeSetter.h"

namespace Corvane::Varn::DAL {

namespace {

namespace C = ADP::Content;

// Bits 13, 14 and 25 of the field flags Ff, counted from 1 as PDF does.
constexpr std::uint32_t kTextMultiline = 0x1000, kTextPassword = 0x2000, kTextComb = 0x1000000;
constexpr std::uint32_t kTextReadOnly = 0x1;

// The field's own or inherited text-string value of V (dv false) or DV.
ADP::Memory::SwapablePtr<ADP::TextString> TextValueOf(const FieldHandle& node, bool dv)
{
    const auto d = node.operator->();
    return (dv ? d->defaultValue : d->value).Get<ADP::TextString>();
}

// Code points only: a surrogate or a value past U+10FFFF is no text.
bool TextIsUnicode(const std::wstring& text)
{
    for (const wchar_t c : text) {
        const auto u = static_cast<std::uint32_t>(c);
        if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return false;
    }
    return true;
}

// Line breaks as line feeds: CR LF and a lone CR become one LF.
std::wstring TextLines(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r') {
            out += L'\n';
            // Steps over the line feed of a pair, so CR LF CR gives two breaks and not three.
            if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A bullet the font can show: U+2022 through its encoding, else "*".
wchar_t TextBullet(Helpers::BasicFont& font)
{
    std::string code;
    const std::u16string bullet(1, u'\u2022');
    // Having a code is not enough: it is mapped back and must give U+2022 again, or the font could
    // show another character in its place.
    if (font.GetCharCode(bullet, code) > 0 && !code.empty()) {
        std::u16string back;
        font.GetU16Code(code, back);
        if (back == bullet) return L'\u2022';
    }
    return L'*';
}

}  // namespace

Text::Text(std::shared_ptr<Core> c, PageHandle p, FieldHandle f, FieldHandle w)
    : FormField(TextKind, std::move(c), std::move(p), std::move(f), std::move(w))
{
}

Text::~Text() = default;

bool Text::IsPasswordField() const { return (GetInheritedFlags(GetFieldHandle()) & kTextPassword) != 0; }

// ---------------------------------------------------------------- value

std::wstring Text::GetText() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Text::GetText";
    Validate();
    // The table comes before V because SetText and SetFlag keep a password there and take V out of
    // the field. When the table holds nothing for this field, the search goes on through V and DV
    // like that of any other text field.
    if (IsPasswordField()) {
        std::wstring kept;
        if (GetCore()->GetPasswordValue(GetFieldHandle().GetObjID(), kept)) return kept;
    }
    // A V that is present but empty ends the search, so a field cleared on purpose does not show
    // its default again.
    for (const FieldHandle& at : GetFieldChain(fn))
        if (const auto v = TextValueOf(at, false)) return v->text;
    return GetDefaultText();
}

std::wstring Text::GetDefaultText() const
{
    for (const FieldHandle& at : GetFieldChain("Corvane::Varn::DAL::Text::GetDefaultText"))
        if (const auto v = TextValueOf(at, true)) return v->text;
    return {};
}

// The nearest MaxLen counts. 0 means no limit, and as the callers test for a value above 0, a
// negative one limits nothing either.
std::int64_t Text::GetMaxLen() const
{
    for (const FieldHandle& at : GetFieldChain("Corvane::Varn::DAL::Text::GetMaxLen"))
        if (const auto m = at->maxLength) return m->value;
    return 0;
}

// Asks whether an entry exists, not whether there is text: an empty V counts, and so does a
// default without a V.
bool Text::HasValue() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Text::HasValue";
    Validate();
    std::wstring kept;
    if (IsPasswordField() && GetCore()->GetPasswordValue(GetFieldHandle().GetObjID(), kept)) return true;
    const std::vector<FieldHandle> chain = GetFieldChain(fn);
    for (const FieldHandle& at : chain)
        if (TextValueOf(at, false)) return true;
    for (const FieldHandle& at : chain)
        if (TextValueOf(at, true)) return true;
    return false;
}

void Text::SetText(const std::wstring& text)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Text::SetText";
    Validate();
    const FieldHandle& field = GetFieldHandle();
    const std::uint32_t flags = GetInheritedFlags(field);
    if (flags & kTextReadOnly) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    // No data: the text may be a password.
    if (!TextIsUnicode(text)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // GetText may have found this text in an ancestor or in DV; setting the same text then gives
    // the field no V of its own.
    if (GetText() == text) return;
    const std::int64_t maxLen = GetMaxLen();
    // A text that is too long is cut rather than refused: with MaxLen 3, abcdef is stored as abc.
    const std::wstring value =
        maxLen > 0 && static_cast<std::uint64_t>(maxLen) < text.size() ? text.substr(0, static_cast<std::size_t>(maxLen))
                                                                        : text;
    ChangeAndShow(value, [&] {
        if (flags & kTextPassword) {
            GetCore()->SetPasswordValue(field.GetObjID(), value);
            // The password now stands in the table, so a V left in the field would keep an older
            // text in the document.
            if (field->value) {
                field.SetModified();
                field->value.Reset();
            }
        } else {
            ADP::Memory::SwapablePtr<ADP::TextString> v;
            v.New();
            v->text = value;
            field.SetModified();
            field->value.Set<ADP::TextString>(v);
        }
    });
}

// Makes a Text for each further widget of the field, sharing the field but with its own widget, so
// that each builds its appearance from its own box and look. A field merged with its one widget
// has no others.
std::vector<std::shared_ptr<Text>> Text::OtherWidgets() const
{
    std::vector<std::shared_ptr<Text>> out;
    const FieldHandle& field = GetFieldHandle();
    const FieldHandle& widget = GetWidgetHandle();
    if (field.GetRep() == widget.GetRep()) return out;
    for (const FieldHandle& kid : GetFormFieldKids(field)) {
        if (!kid || kid.GetRep() == widget.GetRep() || !kid.IsIndirect() || !kid->IsWidget()) continue;
        // A kid that names no page is taken to be on this widget's page.
        const PageHandle page = kid->page ? PageHandle(kid->page) : GetPageHandle();
        out.push_back(std::make_shared<Text>(GetCore(), page, field, kid));
    }
    return out;
}

void Text::ChangeAndShow(const std::wstring& text, const std::function<void()>& change)
{
    // The looks first: a build that fails changes nothing.
    const std::vector<std::shared_ptr<Text>> others = OtherWidgets();
    // plans[0] belongs to this widget and plans[i + 1] to others[i]; the storing loop below relies
    // on that offset.
    std::vector<AppStmPlan> plans{BuildAppStm(text)};
    for (const auto& w : others) plans.push_back(w->BuildAppStm(text));
    for (const AppStmPlan& plan : plans) EnsureAppStmFont(plan);
    change();
    StoreAppStms(plans[0]);
    for (std::size_t i = 0; i < others.size(); ++i) others[i]->StoreAppStms(plans[i + 1]);
}

void Text::Reset(bool resetShared)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Text::Reset";
    Validate();
    const FieldHandle& field = GetFieldHandle();
    const std::vector<FieldHandle> chain = GetFieldChain(fn);
    // Whether anything is to be reset, before the looks are built.
    bool any = false;
    std::wstring probe;
    if (GetCore()->GetPasswordValue(field.GetObjID(), probe)) any = true;
    // The probe served to learn whether a password is kept; its characters are set to zero once
    // that is known.
    std::fill(probe.begin(), probe.end(), L'\0');
    for (const FieldHandle& node : chain) any = any || static_cast<bool>(TextValueOf(node, false));
    // A default is written as the value (unless it would be a password's).
    bool hasDefault = false;
    for (const FieldHandle& node : chain) hasDefault = hasDefault || static_cast<bool>(TextValueOf(node, true));
    // Without a value to remove there is still work when a default has to be written as V. A
    // password field that has nothing but a default is left as it is.
    if (!any && !(hasDefault && !IsPasswordField())) return;
    // The default text is read before ResetValues runs, so the looks are planned while the chain
    // is still unchanged.
    ChangeAndShow(GetDefaultText(), [&] { ResetValues(chain, resetShared); });
}

// Goes from the field up to its topmost ancestor and removes each V on the way. Take a parent with
// V "x" and the kids A and B, neither with a V: resetting A with resetShared false first copies
// "x" to B, then clears the parent. With resetShared true B gets no copy and loses the value too.
void Text::ResetValues(const std::vector<FieldHandle>& chain, bool resetShared)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Text::Reset";
    const FieldHandle& field = GetFieldHandle();
    GetCore()->ErasePasswordValue(field.GetObjID());
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const FieldHandle& node = chain[i];
        const auto v = TextValueOf(node, false);
        if (!v) continue;
        if (!resetShared && i > 0) {
            // The other fields that share the value keep it.
            for (const FieldHandle& kid : GetFormFieldKids(node)) {
                // chain[i - 1] is the kid through which this field inherits; a copy there would
                // bring back the value being reset.
                if (!kid || kid.GetRep() == chain[i - 1].GetRep()) continue;
                const int kind = GetFormFieldNodeKind(kid);
                if (kind == 2) CORVANE_THROW(ERR_PDF_SYNTAX, fn);
                if (TextValueOf(kid, false)) continue;  // a value of its own stays
                ADP::Memory::SwapablePtr<ADP::TextString> copy;
                copy.New();
                copy->text = v->text;
                kid.SetModified();
                kid->value.Set<ADP::TextString>(copy);
            }
        }
        node.SetModified();
        node->value.Reset();
    }
    // The field takes its default as its value: a copy of the nearest DV.
    if (IsPasswordField()) return;
    for (const FieldHandle& node : chain)
        if (const auto dv = TextValueOf(node, true)) {
            ADP::Memory::SwapablePtr<ADP::TextString> v;
            v.New();
            v->text = dv->text;
            field.SetModified();
            field->value.Set<ADP::TextString>(v);
            break;
        }
}

// ---------------------------------------------------------------- appearance

namespace {

// The widest a line of text at font size 1 lays out (a layout with room for
// everything on one line).
double WidthAtUnitSize(const FormField::AppStmLook& look, const std::wstring& text)
{
    if (text.empty()) return 0;
    Helpers::TypeSetter::Options o;
    o.SetBox({0, 0, 1e6, 1e6})
        .SetFont(look.font)
        .SetFallback(look.fallback)
        .SetFontName(look.fontName)
        .SetFontSize(1)
        .SetText(text)
        .SetMultiline(false);
    const Helpers::TypeSetter setter(o);
    double widest = 0;
    for (const auto& column : setter.Columns())
        for (const auto& line : column.lines) widest = std::max(widest, line.width);
    return widest;
}

}  // namespace

// cell is the width of one comb cell, or 0 when the text has the whole width. The result is at
// least kMinAutoFontSize, even if the text does not fit at that size.
double Text::AutoFontSize(const AppStmLook& look, const std::wstring& shown, bool multiline, double cell) const
{
    // A box of 100 by 20 with a border of 1 gives an innerW of 96 and an innerH of 16; with comb
    // cells of 10, innerW is 8.
    const double W = look.x1 - look.x0, H = look.y1 - look.y0, b = look.b;
    // What the frame leaves inside the border, less a point of air each side.
    const double innerH = H - 2 * b - 2, innerW = (cell > 0 ? cell : W - 2 * b) - 2;
    if (!(innerH > 0) || !(innerW > 0)) return kMinAutoFontSize;
    if (multiline) {
        // The largest size from 12 down whose wrapped lines all fit.
        for (double size = kMaxWrappedAutoFontSize; size > kMinAutoFontSize; size -= 0.5) {
            Helpers::TypeSetter::Options o;
            // The box is 1e6 high so that the width alone decides how the text wraps; the height
            // is tested afterwards against innerH. The insets match the border and the point of
            // air that innerW leaves out.
            o.SetBox({0, 0, W, 1e6})
                .SetInsets({b + 1, 0, -(b + 1), 0})
                .SetFont(look.font)
                .SetFallback(look.fallback)
                .SetFontName(look.fontName)
                .SetFontSize(size)
                .SetText(shown)
                .SetMultiline(true);
            const Helpers::TypeSetter setter(o);
            std::size_t lines = 0;
            for (const auto& column : setter.Columns()) lines += column.lines.size();
            // Three lines at size 12 need 36 times linePitch. If that is more than innerH, the
            // text is laid out again at 11.5, where it may wrap into fewer lines.
            if (static_cast<double>(lines) * size * Helpers::TypeSetter::linePitch <= innerH) return size;
        }
        return kMinAutoFontSize;
    }
    // One line: as high as the box allows, narrowed until the text fits.
    Helpers::FontBox box;
    look.font->GetBoundingBox(box);
    // The box is measured at font size 1, so a span of 1.25 in an innerH of 16 allows size 12.8. A
    // font with an unusable box counts as 1 high, which also avoids a division by zero.
    double span = std::fabs(box.top - box.bottom);
    if (!(span > 0) || !std::isfinite(span)) span = 1;
    double size = innerH / span;
    double width = 0;
    if (cell > 0) {
        // Each character has a cell to itself, so the widest single one limits the size, not the
        // length of the text.
        for (const wchar_t c : shown)
            if (c != L'\n') width = std::max(width, WidthAtUnitSize(look, std::wstring(1, c)));
    } else {
        width = WidthAtUnitSize(look, shown);
    }
    // Width grows in proportion to the size: a text 10 wide at size 1 fits an innerW of 96 up to
    // size 9.6, which then wins over a 12.8 from the height. Empty text has width 0 and leaves the
    // height to decide.
    if (width > 0) size = std::min(size, innerW / width);
    if (!std::isfinite(size)) return kMinAutoFontSize;
    return std::max(kMinAutoFontSize, size);
}

namespace {

// A comb with a border shows its cells: a line between each two, in the
// border's colour and width (and dash, which the frame left in force),
// clipped by the frame to the inside of the border. An underline border
// has no box to divide, and cells narrower than the line would fill it.
void AppendCombDividers(C::Operators& ops, const FormField::AppStmLook& look, double cell, std::int64_t cells)
{
    // The negated tests also stop NaN in the border width or the cell width.
    if (look.borderColor.empty() || !(look.b > 0) || !(cell >= look.b) || cells < 2) return;
    if (look.borderStyle == ADP::Dictionary_BorderStyle::Underline) return;
    ops.push_back(FormField::CreateColorOp(look.borderColor, true, 1.0));
    // Starts at 1 and ends before cells, as the outer edges belong to the frame: 4 cells in a box
    // from 0 to 100 give lines at 25, 50 and 75. They form one path, which the single S after the
    // loop strokes.
    for (std::int64_t i = 1; i < cells; ++i) {
        const double x = look.x0 + cell * static_cast<double>(i);
        ops.push_back(std::make_unique<C::Operator_m>(std::array<double, 2>{x, look.y0}));
        ops.push_back(std::make_unique<C::Operator_l>(std::array<double, 2>{x, look.y1}));
    }
    ops.push_back(std::make_unique<C::Operator_S>());
}

}  // namespace

// Collects the operators in painting order, the frame first and the text over it, and returns them
// as a plan. It works on its own copy of the look and stores nothing, which lets ChangeAndShow
// build all plans before it changes the value.
FormField::AppStmPlan Text::BuildAppStm(const std::wstring& text) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Text::CreateAppStm";
    AppStmLook look = ReadAppStmLook();
    C::Operators ops;
    AppendWidgetFrame(ops, look);
    const std::uint32_t flags = GetInheritedFlags(GetFieldHandle());
    const bool multiline = (flags & kTextMultiline) != 0;
    std::wstring shown = TextLines(text);
    if (flags & kTextPassword) {
        // Done before the size is computed, so that the width measured is that of the bullets and
        // not of the hidden text. Line feeds are kept as breaks.
        const wchar_t bullet = TextBullet(*look.font);
        for (wchar_t& c : shown)
            if (c != L'\n') c = bullet;
    }
    const std::int64_t maxLen = GetMaxLen();
    // The Comb flag has no effect together with Multiline or Password or without a positive
    // MaxLen; the text is then set as an ordinary line or block.
    const bool comb = (flags & kTextComb) != 0 && !multiline && (flags & kTextPassword) == 0 && maxLen > 0;
    const double W = look.x1 - look.x0, H = look.y1 - look.y0;
    // A damaged MaxLen cannot ask for more cells than the box can show.
    const std::int64_t combCells = comb ? std::min<std::int64_t>(maxLen, 100000) : 0;
    // A MaxLen of 4 in a box 100 wide gives cells of 25. Without a comb the 0 tells AutoFontSize
    // to use the whole width.
    const double combCell = comb ? W / static_cast<double>(combCells) : 0;
    // A DA size of 0 sizes the text to the widget.
    if (GetDAFontSize() == 0) look.fontSize = AutoFontSize(look, shown, multiline, combCell);
    const double s = look.fontSize, b = look.b;
    // Multiline text keeps the border width as its inset above and below; a single line gets the
    // value computed below.
    double g = b;
    if (!multiline) {
        // Written as a negation so that a NaN size is refused along with a negative one.
        if (!(s >= 0)) CORVANE_THROW(Bast::wrongParam, "Corvane::Bast::RectAlt<class Corvane::Varn::TextSpace>::Scale",
                          Bast::ToWStr(s), Bast::ToWStr(s));
        // Centred on the box of the glyphs drawn: for a standard font the
        // installed design's, which puts the baseline where other readers
        // put it (the standard box is shallower and sets the line lower).
        Helpers::FontBox box;
        look.font->GetDrawnBoundingBox(box);
        double span = std::fabs(box.top - box.bottom);
        if (!(span > 0) || !std::isfinite(span)) span = 1;
        // With H 20, size 12, span 1.25 and a border of 1, g is (20 - 15 + 1) / 2 = 3. Glyphs
        // higher than the box make g negative, and the layout box then reaches beyond the widget
        // instead of squeezing the line.
        g = (H - s * span + b) / 2;
    }
    // inset is the margin left and right: the border width for text over the whole box, 0 inside a
    // comb cell, which is already narrow.
    const auto options = [&](double width, const std::wstring& piece, double inset) {
        Helpers::TypeSetter::Options o;
        o.SetBox({0, 0, width, H})
            .SetInsets({inset, g, -inset, -g})
            .SetFont(look.font)
            .SetFallback(look.fallback)
            .SetFontName(look.fontName)
            .SetFontSize(s)
            .SetColor(look.color)
            .SetText(piece)
            .SetMultiline(multiline);
        return o;
    };
    // The setter lays its text out from the origin, and the cm moves it to its box or cell.
    // Without q and Q around it the moves of successive comb cells would add up.
    const auto place = [&](double x, const Helpers::TypeSetter& setter) {
        const bool moved = x != 0 || look.x0 != 0 || look.y0 != 0;
        if (moved) {
            ops.push_back(std::make_unique<C::Operator_q>());
            ops.push_back(
                std::make_unique<C::Operator_cm>(std::array<double, 6>{1, 0, 0, 1, look.x0 + x, look.y0}));
        }
        setter.GenerateOps(ops);
        if (moved) ops.push_back(std::make_unique<C::Operator_Q>());
    };
    if (comb) {
        // MaxLen equal cells over the whole width, one character in each,
        // in the order they are read (right-to-left runs from the right).
        const double cell = combCell;
        AppendCombDividers(ops, look, cell, combCells);
        if (cell > 0 && H > 0) {
            // Cut while still in logical order: after the reordering, the end of the string may be
            // the beginning of a right-to-left text.
            if (shown.size() > static_cast<std::uint64_t>(maxLen)) shown.resize(static_cast<std::size_t>(maxLen));
            std::u32string line;
            // One char32_t for each wchar_t, so an index from VisualOrder fits both line and
            // shown.
            for (const wchar_t c : shown) line += static_cast<char32_t>(static_cast<std::uint32_t>(c));
            std::wstring visual;
            for (const std::size_t k : Helpers::FallbackFonts::VisualOrder(line)) visual += shown[k];
            shown = visual;
            std::size_t i = 0;
            for (const wchar_t c : shown) {
                if (i >= static_cast<std::uint64_t>(maxLen)) break;
                // A line feed draws nothing but uses up its cell: ab, a break and cd leave the
                // third of five cells empty.
                if (c != L'\n') {
                    Helpers::TypeSetter::Options o = options(cell, std::wstring(1, c), 0);
                    o.SetHorizontalAlignment(Helpers::TypeSetter::alignCenter);
                    place(cell * static_cast<double>(i), Helpers::TypeSetter(o));
                }
                ++i;
            }
        }
    } else if (W - 2 * b > 0 && H > 0) {
        Helpers::TypeSetter::Options o = options(W, shown, b);
        o.SetHorizontalAlignment(GetQuadding());
        place(0, Helpers::TypeSetter(o));
    }
    (void)fn;
    // When the box has no room for text, the plan still carries the frame.
    return MakeAppStmPlan(look, ops);
}

// Stores new appearances for this widget alone and leaves the value untouched; ChangeAndShow is
// the way that also reaches the field's other widgets.
void Text::RecreateAppStms(const std::wstring& text)
{
    Validate();
    const AppStmPlan plan = BuildAppStm(text);
    StoreAppStms(plan);
}

FormField::FormHandle Text::NewAppStm(const std::wstring& text)
{
    // Built before the form is made, so a failing build adds no object to the store. The form
    // returned is not yet linked to the widget.
    const AppStmPlan plan = BuildAppStm(text);
    FormHandle form;
    form.New();
    WriteAppStm(form, plan);
    GetCore()->GetStore().AddNewObject(form);
    return form;
}

void Text::CreateAppStm(FormHandle& form, const std::wstring& text)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Text::CreateAppStm";
    if (!form) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // The plan is complete before the form is written to, so a build that throws leaves the
    // caller's form as it was.
    WriteAppStm(form, BuildAppStm(text));
}

// Patches the colour in the existing appearances. SetFontColor takes false as the sign that it has
// to rebuild them instead.
bool Text::UpdateAppStms(const std::vector<double>& color)
{
    return UpdateAppStmsWith([&](FormHandle& f) { return UpdateAppStmColor(color, f); });
}

bool Text::UpdateAppStms(const std::string& fontName)
{
    return UpdateAppStmsWith([&](FormHandle& f) { return UpdateAppStmFont(fontName, f); });
}

bool Text::UpdateAppStm(const std::vector<double>& color, FormHandle& form)
{
    // One component is gray, three are RGB and four are CMYK, the forms a PDF colour array can
    // take.
    if (color.size() != 1 && color.size() != 3 && color.size() != 4)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Text::UpdateAppStm",
                      Bast::ToWStr(static_cast<unsigned long>(color.size())));
    return UpdateAppStmColor(color, form);
}

FormField::FormHandle Text::GetDefaultAppStm() const
{
    Validate();
    // The active appearance shows the current text, so it can stand for the default only while
    // both texts are equal. Otherwise the handle is empty, and RenderMissingDefault can draw the
    // default text directly.
    return GetText() == GetDefaultText() ? FindActiveAppStm(0) : FormHandle();
}

bool Text::RenderMissing(Rendering::Renderer& renderer, std::int32_t, const std::array<double, 4>& target,
                         std::int32_t rotation)
{
    // The plan goes straight to the renderer without passing through StoreAppStms, and is built
    // again on each call from the value of that moment.
    RenderAppStmPlan(renderer, BuildAppStm(GetText()), target, rotation);
    return true;
}

bool Text::RenderMissingDefault(Rendering::Renderer& renderer, std::int32_t, const std::array<double, 4>& target,
                                std::int32_t rotation)
{
    RenderAppStmPlan(renderer, BuildAppStm(GetDefaultText()), target, rotation);
    return true;
}

// ---------------------------------------------------------------- flags and look

bool Text::GetFlag(Flag flag) const
{
    switch (flag) {
    case Multiline:
    case Password:
    case FileSelect:
    case DoNotSpellCheck:
    case DoNotScroll:
    case Comb:
    case RichText: return GetFieldFlag(kFlagMasks[flag]);
    default: return FormField::GetFlag(flag);
    }
}

void Text::SetFlag(Flag flag, bool value)
{
    Validate();
    // Setting a flag to what it already is must not rebuild an appearance or move a password
    // about.
    if (GetFlag(flag) == value) return;
    const FieldHandle& field = GetFieldHandle();
    switch (flag) {
    case Multiline: {
        SetFieldFlag(kFlagMasks[flag], value);
        const std::wstring text = GetText();
        if (text.find_first_of(L"\r\n") != std::wstring::npos) RecreateAppStms(text);
        return;
    }
    case Password: {
        // The value moves with the flag: into the in-memory table (the
        // field's own V leaves the file), or back into V.
        const std::wstring text = GetText();
        // The text was read above under the old flag, since GetText asks the table only while the
        // field is a password field.
        const COS::ObjID id = field.GetObjID();
        if (value) {
            // Just the field's own V moves. One inherited from an ancestor stays there, where
            // other fields may share it, and GetText still finds it as long as the table holds
            // nothing.
            const auto own = TextValueOf(field, false);
            SetFieldFlag(kFlagMasks[flag], true);
            if (own) {
                GetCore()->SetPasswordValue(id, own->text);
                field.SetModified();
                field->value.Reset();
            }
        } else {
            std::wstring kept;
            const bool had = GetCore()->GetPasswordValue(id, kept);
            SetFieldFlag(kFlagMasks[flag], false);
            if (had) {
                ADP::Memory::SwapablePtr<ADP::TextString> v;
                v.New();
                v->text = kept;
                field.SetModified();
                field->value.Set<ADP::TextString>(v);
                // Erased last, once V holds the text, so an exception before this point does not
                // lose the value.
                GetCore()->ErasePasswordValue(id);
            }
        }
        if (!text.empty()) RecreateAppStms(text);
        return;
    }
    case FileSelect:
    case DoNotSpellCheck:
    case DoNotScroll: SetFieldFlag(kFlagMasks[flag], value); return;
    case Comb:
    case RichText:
        // Rebuilt rather than dropped: a widget without appearance shows
        // nothing in readers that do not build one.
        SetFieldFlag(kFlagMasks[flag], value);
        Rebuild();
        return;
    default: FormField::SetFlag(flag, value); return;
    }
}

void Text::SetRect(const std::array<double, 4>& rect)
{
    Validate();
    const std::array<double, 4> before = GetRect();
    FormField::SetRect(rect);
    // A move keeps the appearance, since a viewer fits the form into the widget's rectangle: from
    // 0 0 100 20 to 50 0 150 20 nothing is rebuilt. A new width or height changes the centring,
    // the wrapping and any automatic font size.
    if (before[2] - before[0] != rect[2] - rect[0] || before[3] - before[1] != rect[3] - rect[1]) Rebuild();
}

bool Text::SetFont(const std::shared_ptr<Font>& font)
{
    const bool done = FormField::SetFont(font);
    // The base has set the new font by now, so GetDAFontName gives its name for the patch. A
    // rebuild follows if the patch reports false.
    if (done && !UpdateAppStms(GetDAFontName())) Rebuild();
    return done;
}

bool Text::SetFontSize(double size)
{
    const bool changed = FormField::SetFontSize(size);
    // A new size shifts the baseline and may change the wrapping, so the text has to be laid out
    // again.
    if (changed) Rebuild();
    return changed;
}

bool Text::SetFontColor(const ColorRGB& color)
{
    const bool changed = FormField::SetFontColor(color);
    // The base has stored the colour already; the patch gets it as three RGB components.
    if (changed && !UpdateAppStms(std::vector<double>{color.red, color.green, color.blue})) Rebuild();
    return changed;
}

bool Text::SetBorderStyle(std::int32_t style)
{
    const bool changed = FormField::SetBorderStyle(style);
    if (changed) Rebuild();
    return changed;
}

bool Text::SetBorderColor(const ColorRGBOrNone& color)
{
    const bool changed = FormField::SetBorderColor(color);
    // The dividers of a comb are drawn in this colour as well, and are left out when there is
    // none.
    if (changed) Rebuild();
    return changed;
}

bool Text::SetBorderWidth(double width)
{
    const bool changed = FormField::SetBorderWidth(width);
    // The border width is also the text's inset and enters the automatic font size, so the text
    // may move or shrink with it.
    if (changed) Rebuild();
    return changed;
}

bool Text::SetBorderDashPattern(const DashPattern& pattern)
{
    const bool changed = FormField::SetBorderDashPattern(pattern);
    // The dash applies to the comb's dividers too, which are stroked with the pattern the frame
    // leaves set.
    if (changed) Rebuild();
    return changed;
}

bool Text::SetBGColor(const ColorRGBOrNone& color)
{
    const bool changed = FormField::SetBGColor(color);
    // The background is painted by the frame, in the same list of operators as the text over it,
    // so both are made anew.
    if (changed) Rebuild();
    return changed;
}

}  // namespace Corvane::Varn::DAL
