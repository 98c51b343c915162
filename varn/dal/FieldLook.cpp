// A form field's font, its drawing into a raster, and what the appearance
// builders of the field classes share: the look they read, the widget
// frame, storing a built appearance as the widget's N, R and D streams, and
// patching the text colour or font name of the streams in place.
#include <algorithm>
#include <cmath>
#include <set>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/Document.h"
#include "varn/adp/Font.h"
#include "varn/adp/FontRegistry.h"
#include "varn/adp/Form.h"
#include "varn/adp/FormField.h"
#include "varn/adp/Resource.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/Annotation.h"
#include "varn/dal/BlankPixels.h"
#include "varn/dal/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/DefaultAppearance.h"
#include "varn/dal/Font.h"
#include "varn/dal/FormField.h"
#include "varn/dal/LastError.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/Fonts.h"
#include "varn/dal/helpers/Resources.h"
#include "varn/dal/helpers/TextFallback.h"
#include "varn/dal/render/Renderer.h"

namespace Corvane::Varn::DAL {

namespace {

namespace C = ADP::Content;
using LookForm = FormField::FormHandle;
using LookStates = ADP::Dictionary_Appearance::StateForms;
using LookEntry = ADP::Dictionary_Appearance::Appearances;

constexpr const char* kLookFallbackFont = "Helv";

// The widget's stored border (or background) colour as the look draws it:
// an entry that is no colour (2 or more than 4 numbers, or out of range)
// is none, as other readers draw it, rather than a field that can be
// neither drawn nor filled.
std::vector<double> LookMKColor(const FieldHandle& widget, bool background)
{
    const auto w = widget.operator->();
    if (!w->characteristics) return {};
    const auto mk = w->characteristics;
    return ADP::Dictionary_AppearanceCharacteristics::UsableColor(background ? mk->backgroundColor : mk->borderColor);
}

// The streams of one appearance entry: the single one, or every state's in
// name order.
void LookStreamsOf(const LookEntry& entry, std::vector<LookForm>& out)
{
    if (const LookForm f = entry.Get<ADP::Stream_XObject_Form>()) {
        out.push_back(f);
        return;
    }
    if (const auto states = entry.Get<LookStates>())
        for (const auto& [name, f] : states->entries)
            if (f) out.push_back(f);
}

std::vector<LookForm> LookWidgetStreams(const FieldHandle& widget)
{
    std::vector<LookForm> out;
    const auto ap = widget->appearance;
    if (!ap) return out;
    const auto a = ap.operator->();
    LookStreamsOf(a->normal, out);
    LookStreamsOf(a->rollover, out);
    LookStreamsOf(a->down, out);
    // A stream that serves several entries is listed once.
    std::set<const void*> seen;
    std::vector<LookForm> once;
    for (const LookForm& f : out)
        if (seen.insert(f.GetRep()).second) once.push_back(f);
    return once;
}

std::uint16_t LookTurn(std::int32_t rotation)
{
    return static_cast<std::uint16_t>(((rotation % 360) + 360) % 360);
}

const Rendering::Renderer::RenderOptions& LookRenderOptions()
{
    return *static_cast<const Rendering::Renderer::RenderOptions*>(AnnotRenderOptions());
}

// The box of a form's BBox through its Matrix; false when it has no area.
bool LookFormBox(const ADP::Stream_XObject_Form& f, std::array<double, 6>& m, std::array<double, 4>& box)
{
    std::array<double, 4> bb{};
    if (!f.GetBBox(bb)) return false;
    if (!f.GetMatrix(m)) m = {1, 0, 0, 1, 0, 0};
    const auto map = [&](double x, double y) {
        return std::array<double, 2>{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
    };
    const std::array<double, 2> p[4] = {map(bb[0], bb[1]), map(bb[2], bb[1]), map(bb[2], bb[3]), map(bb[0], bb[3])};
    box = {p[0][0], p[0][1], p[0][0], p[0][1]};
    for (const auto& q : p) {
        box[0] = std::min(box[0], q[0]), box[1] = std::min(box[1], q[1]);
        box[2] = std::max(box[2], q[0]), box[3] = std::max(box[3], q[1]);
    }
    const double w = box[2] - box[0], h = box[3] - box[1];
    return w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h);
}

// The cm that puts a form drawn with matrix m, whose mapped box is box, onto
// the target (x and y scaled apart).
std::array<double, 6> LookFit(const std::array<double, 6>& m, const std::array<double, 4>& box,
                              const std::array<double, 4>& target)
{
    const double sx = (target[2] - target[0]) / (box[2] - box[0]);
    const double sy = (target[3] - target[1]) / (box[3] - box[1]);
    const double ex = target[0] - box[0] * sx, ey = target[1] - box[1] * sy;
    return {m[0] * sx, m[1] * sy, m[2] * sx, m[3] * sy, m[4] * sx + ex, m[5] * sy + ey};
}

// Marks the change of a resource dictionary reached from the form: on the
// dictionary when it is an object of its own, else on the form, else on the
// catalog.
void LookTouchDR(const std::shared_ptr<Core>& core, const ADP::Memory::SwapablePtr<ADP::Dictionary_InteractiveForm>& form,
                 const FormField::ResourcesHandle& dr)
{
    if (dr.IsIndirect()) dr.SetModified();
    else if (form.IsIndirect()) form.SetModified();
    else core->GetCatalog().SetModified();
}

// The form's DR, made when absent, marked changed with its Font map made.
FormField::ResourcesHandle LookOwnDRFonts(const std::shared_ptr<Core>& core)
{
    const auto form = core->GetCatalog()->acroForm;
    if (!form) CORVANE_THROW(ERR_MM_GENERAL_FAILURE, "Corvane::Varn::DAL::FormField::SetFont");
    if (!form->defaultResources) {
        if (form.IsIndirect()) form.SetModified();
        else core->GetCatalog().SetModified();
        form->defaultResources.New();
    }
    const FormField::ResourcesHandle dr = form->defaultResources;
    LookTouchDR(core, form, dr);
    if (!dr->font) dr->font.New();
    else if (dr->font.IsIndirect()) dr->font.SetModified();
    return dr;
}

// Adds name = font to a form's own resources (made when absent), keeping
// every entry it holds.
void LookAddFormFont(LookForm& form, const std::string& name, const FormField::FontHandle& font)
{
    const auto f = form.operator->();
    if (!f->resources) {
        form.SetModified();
        f->resources.New();
    }
    const FormField::ResourcesHandle res = f->resources;
    if (res.IsIndirect()) res.SetModified();
    else form.SetModified();
    if (!res->font) res->font.New();
    else if (res->font.IsIndirect()) res->font.SetModified();
    auto& slot = res->font->entries[name];
    if (!slot || slot.GetRep() != font.GetRep()) slot = font;
}

bool LookHasFormFont(const LookForm& form, const std::string& name)
{
    const auto res = form->resources;
    if (!res || !res->font) return false;
    const auto it = res->font->entries.find(name);
    return it != res->font->entries.end() && it->second;
}

// DR's font of that name; a standard name DR lacks is given a new
// standard-font dictionary there (DR made when absent). Neither raises
// ERR_OBJECT_NOT_FOUND.
FormField::FontHandle LookEnsureDRFont(const std::shared_ptr<Core>& core, const std::string& name)
{
    const auto form = core->GetCatalog()->acroForm;
    if (form) {
        const auto dr = form->defaultResources;
        if (dr && dr->font) {
            const auto it = dr->font->entries.find(name);
            if (it != dr->font->entries.end() && it->second) return it->second;
        }
    }
    const StdFontRecord row = GetStdFontRecordByResName(name);
    if (row.baseFont.empty())
        CORVANE_THROW(ERR_OBJECT_NOT_FOUND, "Corvane::Varn::DAL::FormField::GetFontADPStd", Bast::ToWStr(name));
    const FormField::FontHandle font = core->CreateStdFontADP(row.id, false);
    const FormField::ResourcesHandle dr = LookOwnDRFonts(core);
    dr->font->entries[name] = font;
    return font;
}

// The font a stream's Tf name stands for: the stream's own resource, else
// the form's DR entry; empty when neither holds it.
FormField::FontHandle LookFormFont(const std::shared_ptr<Core>& core, const LookForm& form, const std::string& name)
{
    if (const auto res = form->resources; res && res->font) {
        const auto it = res->font->entries.find(name);
        if (it != res->font->entries.end() && it->second) return it->second;
    }
    const auto acro = core->GetCatalog()->acroForm;
    if (const auto dr = acro ? acro->defaultResources : FormField::ResourcesHandle(); dr && dr->font) {
        const auto it = dr->font->entries.find(name);
        if (it != dr->font->entries.end() && it->second) return it->second;
    }
    return {};
}

// Whether two fonts read one-byte codes as the same characters: simple
// fonts with the same named encoding and no differences of their own (a
// font with its built-in encoding only matches the same face).
bool LookSameCodes(const FormField::FontHandle& a, const FormField::FontHandle& b)
{
    if (!a || !b) return false;
    if (a.GetRep() == b.GetRep()) return true;
    const auto simple = [](ADP::FontSubtype t) {
        return t == ADP::FontSubtype::Type1 || t == ADP::FontSubtype::MMType1 || t == ADP::FontSubtype::TrueType;
    };
    const auto x = a.operator->();
    const auto y = b.operator->();
    if (!simple(x->Subtype) || !simple(y->Subtype)) return false;
    if (x->EncodingDictionary || y->EncodingDictionary || x->EncodingCMapStream || y->EncodingCMapStream) return false;
    if (x->Encoding != y->Encoding) return false;
    return !x->Encoding.empty() || x->BaseFont == y->BaseFont;
}

}  // namespace

// ---------------------------------------------------------------- font

std::pair<FormField::FontHandle, std::int32_t> FormField::GetFontADPStd(const std::string& resName) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::GetFontADPStd";
    Validate();
    const auto form = core->GetCatalog()->acroForm;
    const ResourcesHandle dr = form->defaultResources;
    if (dr && dr->font) {
        const auto it = dr->font->entries.find(resName);
        if (it != dr->font->entries.end() && it->second) return {it->second, -1};
    }
    const StdFontRecord row = GetStdFontRecordByResName(resName);
    if (!row.baseFont.empty()) return {FontHandle(), row.id};
    CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn, Bast::ToWStr(resName));
}

std::shared_ptr<Font> FormField::GetFont() const
{
    const auto [font, id] = GetFontADPStd(GetDAFontName());
    if (font) return std::make_shared<Font>(core, font);
    return std::make_shared<Font>(core, id);
}

std::shared_ptr<Helpers::BasicFont> FormField::GetCachedFont(const std::string& resName) const
{
    const auto [font, id] = GetFontADPStd(resName);
    if (font) return core->GetFonts().CacheFont(font);
    return core->GetFonts().CacheFont(core->GetTemporaryStdFont(id));
}

double FormField::GetFontSize() const
{
    Validate();
    // A negative size in a stored DA draws as its magnitude, as other readers
    // fill such fields; the DA itself stays as stored.
    const double size = std::fabs(GetDAFontSize());
    return size == 0 ? 10.0 : size;
}

bool FormField::SetFontSize(double size)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::SetFontSize";
    if (!(size > 0) || !std::isfinite(size)) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(size));
    Validate();
    DAParser parser(GetDA(), core);
    parser.Extract();
    if (parser.fontSize == size) return false;
    SetDA(parser.fontName, parser.color, size);
    return true;
}

bool FormField::SetFont(const std::shared_ptr<Font>& font)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::SetFont";
    Validate();
    if (!font) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    DAParser parser(GetDA(), core);
    parser.Extract();
    std::string chosen;
    if (font->IsStandard()) {
        const std::int32_t id = font->GetStandardId();
        const StdFontRecord row = id >= 0 && id <= 13 ? GetStdFontRecord(id) : StdFontRecord{};
        if (row.baseFont.empty()) CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(id));
        chosen = row.resName;
    } else if (const auto registry = core->GetCatalog()->corvStdFonts) {
        // One of the standard fonts this program added keeps its
        // conventional name while its encoding is the table's.
        const FontHandle& dict = font->GetFont();
        for (std::size_t i = 0; i < 14 && chosen.empty(); ++i) {
            if (registry->Slot(i).GetRep() != dict.GetRep()) continue;
            const std::string base = dict->BaseFont, encoding = dict->Encoding;
            for (int id = 0; id < 14; ++id) {
                const StdFontRecord row = GetStdFontRecord(id);
                if (row.baseFont == base && row.encoding == encoding) chosen = row.resName;
            }
        }
    }
    if (chosen.empty()) {
        const FontHandle& dict = font->GetFont();
        if (!dict.IsIndirect()) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
        std::set<std::string> used{parser.fontName};
        const auto form = core->GetCatalog()->acroForm;
        if (form && form->defaultResources && form->defaultResources->font)
            for (const auto& [name, f] : form->defaultResources->font->entries) used.insert(name);
        std::vector<LookForm> streams = LookWidgetStreams(widget);
        for (const LookForm& s : streams) {
            const auto res = s->resources;
            if (res && res->font)
                for (const auto& [name, f] : res->font->entries) used.insert(name);
        }
        for (std::uint64_t n = 1; chosen.empty(); ++n) {
            const std::string candidate = "F" + std::to_string(n);
            if (!used.count(candidate)) chosen = candidate;
        }
        // A stream without resources gets its own before DR changes, and
        // every stream keeps the fonts it holds: a resource dictionary
        // shared with other widgets must not lose theirs.
        for (LookForm& s : streams)
            if (!s->resources) {
                s.SetModified();
                s->resources.New();
            }
        const ResourcesHandle dr = LookOwnDRFonts(core);
        dr->font->entries[chosen] = dict;
        for (LookForm& s : streams) LookAddFormFont(s, chosen, dict);
    }
    SetDA(chosen, parser.color, parser.fontSize);
    return true;
}

// ---------------------------------------------------------------- drawing

bool FormField::GetNeedAppearances() const
{
    Validate();
    const auto form = core->GetCatalog()->acroForm;
    return form && form->needAppearances;
}

FormField::FormHandle FormField::FindActiveAppStm(std::int32_t mode) const
{
    Validate();
    const auto w = widget.operator->();
    const auto ap = w->appearance;
    if (!ap) return {};
    const std::string state = w->appearanceState;
    const auto a = ap.operator->();
    const auto pick = [&](const LookEntry& entry, bool& found) -> FormHandle {
        found = true;
        if (const FormHandle f = entry.Get<ADP::Stream_XObject_Form>()) return f;
        if (const auto states = entry.Get<LookStates>()) {
            if (!state.empty()) {
                const auto it = states->entries.find(state);
                if (it != states->entries.end() && it->second) return it->second;
            }
        }
        found = false;
        return {};
    };
    bool found = false;
    const FormHandle normal = pick(a->normal, found);
    if (mode == 1 || mode == 2) {
        const FormHandle other = pick(mode == 1 ? a->rollover : a->down, found);
        if (found) return other;
    }
    return normal;
}

void FormField::RenderExisting(Rendering::Renderer& renderer, const FormHandle& form,
                               const std::array<double, 4>& target, std::int32_t rotation)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::RenderExisting";
    if (!widget) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    if (!form) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    ADP::Memory::AutoLockPtr pin(form);
    const auto f = form.operator->();
    std::array<double, 6> m{};
    std::array<double, 4> box{};
    if (!LookFormBox(*form, m, box)) CORVANE_THROW(Bast::operationNotAvailable, "Corvane::Bast::SimpleMatrix::GetInverted");
    C::Operators ops = C::ReadOperators(f->GetData(), core->GetStore().GetFormat().versionCode, false);
    // The form's space is where its patterns start from, as for a form
    // painted from a content stream.
    struct Space {
        Rendering::Renderer& renderer;
        ~Space() { renderer.SetContentMatrix({1, 0, 0, 1, 0, 0}); }
    } space{renderer};
    renderer.SetContentMatrix(LookFit(m, box, target));
    renderer.Render(core, target, LookTurn(rotation), Rendering::Renderer::kAppearanceClipRounding, ops, f->resources, &LookRenderOptions(), nullptr, nullptr);
}

bool FormField::RenderMissing(Rendering::Renderer&, std::int32_t, const std::array<double, 4>&, std::int32_t)
{
    Validate();
    return false;
}

bool FormField::RenderMissingDefault(Rendering::Renderer&, std::int32_t, const std::array<double, 4>&, std::int32_t)
{
    Validate();
    return false;
}

FormField::FormHandle FormField::GetDefaultAppStm() const
{
    Validate();
    return {};
}

void FormField::Render(std::int32_t mode, void* buffer, std::uint32_t width, std::uint32_t height,
                       std::int32_t pixelKind, const std::vector<double>& background, bool alpha, std::int32_t stride,
                       const std::array<double, 4>& target, std::int32_t rotation,
                       const std::array<double, 4>* shown)
{
    Validate();
    const std::array<double, 4>& view = shown ? *shown : target;
    const double area[4] = {view[0], view[1], view[2], view[3]};
    Rendering::Renderer renderer(static_cast<unsigned char*>(buffer), width, height, pixelKind, background, alpha,
                                 stride, area);
    // Highlighting none: pressing shows the normal look.
    const std::int32_t pick = mode == 2 && widget->highlight == 0 ? 0 : mode;
    FormHandle form = FindActiveAppStm(pick);
    // Streams of text and choice fields may be stale while NeedAppearances
    // asks readers to build them; a stream without area shows nothing.
    const bool variable = kind == TextKind || kind == ComboBoxKind || kind == ListBoxKind;
    if (form && variable && GetNeedAppearances()) form = FormHandle();
    if (form) {
        std::array<double, 6> m{};
        std::array<double, 4> box{};
        if (!LookFormBox(*form, m, box)) form = FormHandle();
    }
    if (form) {
        RenderExisting(renderer, form, target, rotation);
        return;
    }
    if (RenderMissing(renderer, mode, target, rotation)) return;
    FillBlankPixels(buffer, width, height, pixelKind, alpha, stride);
}

// ---------------------------------------------------------------- building

std::int32_t FormField::GetQuadding() const
{
    for (const FieldHandle& at : GetFieldChain("Corvane::Varn::DAL::FormField::GetQuadding"))
        if (const auto q = at->quadding) return q->value >= 0 && q->value <= 2 ? static_cast<std::int32_t>(q->value) : 0;
    const auto form = core->GetCatalog()->acroForm;
    const std::int32_t q = form ? form->quadding : 0;
    return q >= 0 && q <= 2 ? q : 0;
}

FormField::AppStmLook FormField::ReadAppStmLook() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::ReadAppStmLook";
    Validate();
    AppStmLook look;
    look.rect = GetRect();
    look.rotation = GetRotation();
    look.fontName = GetDAFontName();
    std::pair<FontHandle, std::int32_t> found;
    try {
        found = GetFontADPStd(look.fontName);
    } catch (const Bast::Errors& e) {
        if (LastErrorIsNot(e, ERR_OBJECT_NOT_FOUND)) throw;
        // A name nothing resolves would leave the field unfillable: the
        // text is set in Helvetica, and the core is told once.
        const COS::ObjID id = field.GetObjID();
        core->AddFieldWarning(id, Bast::Error(ToErrorInfo(ERR_OBJECT_NOT_FOUND), fn, __LINE__,
                                              Bast::ToWStr(look.fontName), Bast::ToWStr(kLookFallbackFont)));
        look.fontName = kLookFallbackFont;
        found = GetFontADPStd(look.fontName);
    }
    look.drFont = found.first;
    look.standardId = found.first ? -1 : found.second;
    look.font = found.first ? core->GetFonts().CacheFont(found.first)
                            : core->GetFonts().CacheFont(core->GetTemporaryStdFont(found.second));
    look.fallback = std::make_shared<Helpers::FallbackFonts>(look.font->BaseFontName());
    look.fontSize = GetFontSize();
    look.color = GetDAColor();
    look.borderStyle = GetBorderStyle();
    look.borderColor = LookMKColor(GetWidgetHandle(), false);
    look.bgColor = LookMKColor(GetWidgetHandle(), true);
    look.borderWidth = GetBorderWidth();
    if (!std::isfinite(look.borderWidth) || look.borderWidth < 0) look.borderWidth = 0;
    look.dash = GetBorderDashPattern().dashes;
    look.w = look.rect[2] - look.rect[0];
    look.h = look.rect[3] - look.rect[1];
    // The form's own space is the upright working box; Matrix turns it
    // counter-clockwise onto the widget (MK R), so the box mapped by the
    // matrix is the widget's own size.
    double W = look.w, H = look.h;
    switch (look.rotation) {
    case 90: look.matrix = {0, 1, -1, 0, look.w, 0}; std::swap(W, H); break;
    case 180: look.matrix = {-1, 0, 0, -1, look.w, look.h}; break;
    case 270: look.matrix = {0, -1, 1, 0, 0, look.h}; std::swap(W, H); break;
    default: break;
    }
    look.rotated = look.rotation == 90 || look.rotation == 180 || look.rotation == 270;
    look.x0 = 0, look.y0 = 0, look.x1 = W, look.y1 = H;
    look.b = std::min(look.borderWidth, std::min(W, H) / 2);
    if (!(look.b >= 0)) look.b = 0;
    return look;
}

FormField::AppStmLook FormField::ReadFrameLook() const
{
    Validate();
    AppStmLook look;
    look.rect = GetRect();
    look.rotation = GetRotation();
    look.color = GetDAColor();
    look.borderStyle = GetBorderStyle();
    look.borderColor = LookMKColor(GetWidgetHandle(), false);
    look.bgColor = LookMKColor(GetWidgetHandle(), true);
    look.borderWidth = GetBorderWidth();
    if (!std::isfinite(look.borderWidth) || look.borderWidth < 0) look.borderWidth = 0;
    look.dash = GetBorderDashPattern().dashes;
    look.w = look.rect[2] - look.rect[0];
    look.h = look.rect[3] - look.rect[1];
    double W = look.w, H = look.h;
    switch (look.rotation) {
    case 90: look.matrix = {0, 1, -1, 0, look.w, 0}; std::swap(W, H); break;
    case 180: look.matrix = {-1, 0, 0, -1, look.w, look.h}; break;
    case 270: look.matrix = {0, -1, 1, 0, 0, look.h}; std::swap(W, H); break;
    default: break;
    }
    look.rotated = look.rotation == 90 || look.rotation == 180 || look.rotation == 270;
    look.x0 = 0, look.y0 = 0, look.x1 = W, look.y1 = H;
    look.b = std::clamp(look.borderWidth, 0.0, std::max(0.0, std::min(W, H) / 2));
    return look;
}

void FormField::AppendWidgetFrame(C::Operators& ops, const AppStmLook& k)
{
    const double W = k.x1 - k.x0, H = k.y1 - k.y0;
    ops.push_back(std::make_unique<C::Operator_re>(std::array<double, 4>{k.x0, k.y0, W, H}));
    ops.push_back(std::make_unique<C::Operator_n>());
    if (!k.bgColor.empty()) {
        ops.push_back(CreateColorOp(k.bgColor, false, 1.0));
        ops.push_back(std::make_unique<C::Operator_re>(std::array<double, 4>{k.x0, k.y0, W, H}));
        ops.push_back(std::make_unique<C::Operator_f>());
    }
    if (k.borderColor.empty()) return;
    const double b = k.b;
    ops.push_back(std::make_unique<C::Operator_w>(std::array<double, 1>{b}));
    const auto borderRect = [&] {
        const double ax = k.x0 + b / 2, bx = k.x1 - b / 2, ay = k.y0 + b / 2, by = k.y1 - b / 2;
        ops.push_back(std::make_unique<C::Operator_re>(
            std::array<double, 4>{std::min(ax, bx), std::min(ay, by), std::fabs(bx - ax), std::fabs(by - ay)}));
    };
    const auto bevel = [&](double outer, double inner) {
        ops.push_back(CreateColorOp(k.borderColor, true, outer));
        borderRect();
        ops.push_back(std::make_unique<C::Operator_S>());
        ops.push_back(std::make_unique<C::Operator_q>());
        ops.push_back(CreateColorOp(k.borderColor, true, inner));
        ops.push_back(std::make_unique<C::Operator_m>(std::array<double, 2>{k.x0, k.y0}));
        for (const auto& p : {std::array<double, 2>{k.x0 + b, k.y0 + b}, std::array<double, 2>{k.x1 - b, k.y0 + b},
                              std::array<double, 2>{k.x1 - b, k.y1 - b}, std::array<double, 2>{k.x1, k.y1},
                              std::array<double, 2>{k.x1, k.y0}})
            ops.push_back(std::make_unique<C::Operator_l>(p));
        ops.push_back(std::make_unique<C::Operator_h>());
        ops.push_back(std::make_unique<C::Operator_W>());
        ops.push_back(std::make_unique<C::Operator_n>());
        borderRect();
        ops.push_back(std::make_unique<C::Operator_S>());
        ops.push_back(std::make_unique<C::Operator_Q>());
    };
    switch (k.borderStyle) {
    case ADP::Dictionary_BorderStyle::Dashed: {
        ops.push_back(CreateColorOp(k.borderColor, true, 1.0));
        // A dash no reader can draw is drawn solid.
        bool usable = !k.dash.empty(), allZero = true;
        for (const double v : k.dash) {
            if (!(v >= 0) || !std::isfinite(v)) usable = false;
            if (v != 0) allZero = false;
        }
        if (usable && !allZero) ops.push_back(std::make_unique<C::Operator_d>(0.0, k.dash));
        borderRect();
        ops.push_back(std::make_unique<C::Operator_S>());
        break;
    }
    case ADP::Dictionary_BorderStyle::Beveled: bevel(1.25, 0.8); break;
    case ADP::Dictionary_BorderStyle::Inset: bevel(0.8, 1.25); break;
    case ADP::Dictionary_BorderStyle::Underline:
        ops.push_back(CreateColorOp(k.borderColor, true, 1.0));
        ops.push_back(std::make_unique<C::Operator_J>(0));
        ops.push_back(std::make_unique<C::Operator_m>(std::array<double, 2>{k.x0, k.y0 + b / 2}));
        ops.push_back(std::make_unique<C::Operator_l>(std::array<double, 2>{k.x1, k.y0 + b / 2}));
        ops.push_back(std::make_unique<C::Operator_S>());
        break;
    default:
        ops.push_back(CreateColorOp(k.borderColor, true, 1.0));
        borderRect();
        ops.push_back(std::make_unique<C::Operator_S>());
        break;
    }
    const double ix = k.x0 + b, jx = k.x1 - b, iy = k.y0 + b, jy = k.y1 - b;
    ops.push_back(std::make_unique<C::Operator_re>(
        std::array<double, 4>{std::min(ix, jx), std::min(iy, jy), std::fabs(jx - ix), std::fabs(jy - iy)}));
    ops.push_back(std::make_unique<C::Operator_W>());
    ops.push_back(std::make_unique<C::Operator_n>());
}

FormField::AppStmPlan FormField::MakeAppStmPlan(const AppStmLook& look, const C::Operators& ops) const
{
    AppStmPlan plan;
    plan.look = look;
    plan.content = C::WriteOperators(ops, core->GetStore().GetFormat().versionCode);
    if (look.fallback) plan.fonts = look.fallback->MakeFonts();
    plan.look.fallback.reset();
    return plan;
}

namespace {

void LookApplyPlan(LookForm& form, const FormField::AppStmPlan& plan, const FormField::ResourcesHandle& dr)
{
    const FormField::AppStmLook& k = plan.look;
    form.SetModified();
    ADP::Memory::AutoLockPtr pin(form);
    const auto f = form.operator->();
    f->bbox = {0, 0, k.x1, k.y1};
    if (k.rotated) f->matrix.assign(k.matrix.begin(), k.matrix.end());
    else f->matrix.clear();
    f->resources = CopyResources(dr);
    if (!plan.fonts.empty()) {
        if (!f->resources->font) f->resources->font.New();
        for (const auto& [name, font] : plan.fonts) f->resources->font->entries[name] = font;
    }
    f->SetData(plan.content);
}

}  // namespace

void FormField::EnsureAppStmFont(const AppStmPlan& plan)
{
    Validate();
    LookEnsureDRFont(core, plan.look.fontName);
}

void FormField::WriteAppStm(FormHandle& form, const AppStmPlan& plan)
{
    EnsureAppStmFont(plan);
    for (const auto& entry : plan.fonts) Helpers::FallbackFonts::Register(core->GetStore(), entry.second);
    LookApplyPlan(form, plan, core->GetCatalog()->acroForm->defaultResources);
}

void FormField::StoreAppStms(const AppStmPlan& plan)
{
    Validate();
    // The font the content names goes into DR first (the only step that
    // may fail), so that every stream holds it.
    LookEnsureDRFont(core, plan.look.fontName);
    const ResourcesHandle dr = core->GetCatalog()->acroForm->defaultResources;
    ADP::Document& store = core->GetStore();
    for (const auto& entry : plan.fonts) Helpers::FallbackFonts::Register(store, entry.second);
    const auto make = [&]() {
        LookForm f;
        f.New();
        LookApplyPlan(f, plan, dr);
        store.AddNewObject(f);
        return f;
    };
    const auto w = widget.operator->();
    if (!w->appearance) {
        TouchWidget();
        w->appearance.New();
    }
    const auto ap = w->appearance;
    const auto touchOwner = [&] {
        if (ap.IsIndirect()) ap.SetModified();
        else TouchWidget();
    };
    ADP::Memory::AutoLockPtr pinAP(ap);
    ADP::Dictionary_Appearance& a = *ap;
    std::set<const void*> rebuilt;
    for (LookEntry* entry : {&a.normal, &a.rollover, &a.down}) {
        if (entry->Holds<LookStates>()) {
            touchOwner();
            entry->Reset();
        }
        if (LookForm f = entry->Get<ADP::Stream_XObject_Form>()) {
            // A stream that serves several looks is built once.
            if (rebuilt.insert(f.GetRep()).second) LookApplyPlan(f, plan, dr);
        } else {
            // A look without a stream gets one of its own, so that a later
            // change of one look leaves the others as they are.
            touchOwner();
            entry->Set<ADP::Stream_XObject_Form>(make());
        }
    }
}

void FormField::RenderAppStmPlan(Rendering::Renderer& renderer, const AppStmPlan& plan,
                                 const std::array<double, 4>& target, std::int32_t rotation)
{
    const AppStmLook& k = plan.look;
    // Resources of the drawing alone: DR's entries and the font the text
    // names, nothing put in the document.
    const auto form = core->GetCatalog()->acroForm;
    ResourcesHandle res;
    if (form && form->defaultResources) res = CopyResources(form->defaultResources);
    else res.New();
    if (!res->font) res->font.New();
    auto& slot = res->font->entries[k.fontName];
    if (!slot) slot = k.drFont ? k.drFont : core->GetTemporaryStdFont(k.standardId);
    for (const auto& [name, font] : plan.fonts) res->font->entries[name] = font;
    const std::array<double, 6> m = k.rotated ? k.matrix : std::array<double, 6>{1, 0, 0, 1, 0, 0};
    const std::array<double, 4> box{0, 0, k.w, k.h};
    if (!(k.w > 0) || !(k.h > 0)) return;
    C::Operators ops = C::ReadOperators(plan.content, core->GetStore().GetFormat().versionCode, false);
    ops.push_front(std::make_unique<C::Operator_cm>(LookFit(m, box, target)));
    renderer.Render(core, target, LookTurn(rotation), Rendering::Renderer::kAppearanceClipRounding, ops, res, &LookRenderOptions(), nullptr, nullptr);
}

// ---------------------------------------------------------------- patching

bool FormField::UpdateAppStmsWith(const std::function<bool(FormHandle&)>& patch)
{
    Validate();
    for (FormHandle& f : LookWidgetStreams(widget))
        if (!patch(f)) return false;
    return true;
}

bool FormField::UpdateAppStmColor(const std::vector<double>& color, FormHandle& form)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FormField::UpdateAppStm";
    if (color.size() != 1 && color.size() != 3 && color.size() != 4)
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<unsigned long>(color.size())));
    ADP::Memory::AutoLockPtr pin(form);
    const std::int32_t version = core->GetStore().GetFormat().versionCode;
    C::Operators ops = C::ReadOperators(form->GetData(), version, false);
    const C::Operator::Ptr next = CreateColorOp(color, false, 1.0);
    bool changed = false;
    for (auto it = ops.begin(); it != ops.end(); ++it) {
        if ((*it)->GetType() != C::Code::TJ) continue;
        if (it == ops.begin()) {
            ops.insert(it, C::Operator::Clone(*next));
            changed = true;
            continue;
        }
        auto back = it;
        while (back != ops.begin()) {
            --back;
            const std::int32_t t = (*back)->GetType();
            if (t == C::Code::cs || t == C::Code::sc || t == C::Code::scn || t == C::Code::g || t == C::Code::rg ||
                t == C::Code::k) {
                *back = C::Operator::Clone(*next);
                changed = true;
                break;
            }
            if (t == C::Code::Q || t == C::Code::gs || t == C::Code::re || t == C::Code::S || t == C::Code::s ||
                t == C::Code::f || t == C::Code::f_star || t == C::Code::B || t == C::Code::B_star ||
                t == C::Code::b || t == C::Code::b_star || t == C::Code::BI_ID_EI || t == C::Code::Do) {
                ops.insert(std::next(back), C::Operator::Clone(*next));
                changed = true;
                break;
            }
            if (t == C::Code::TJ) break;
        }
    }
    if (!changed) return false;
    form.SetModified();
    form->SetData(C::WriteOperators(ops, version));
    return true;
}

bool FormField::UpdateAppStmFont(const std::string& fontName, FormHandle& form)
{
    ADP::Memory::AutoLockPtr pin(form);
    const std::int32_t version = core->GetStore().GetFormat().versionCode;
    C::Operators ops = C::ReadOperators(form->GetData(), version, false);
    bool found = false;
    std::string shownIn;
    for (const auto& op : ops) {
        if (!op || op->GetType() != C::Code::Tf) continue;
        const std::string& name = static_cast<const C::Operator_Tf&>(*op).font;
        // Text set in several fonts (runs of other scripts in fonts of their
        // own): one name for all of them would show their codes in the wrong
        // font. The caller builds the look again.
        if (found && name != shownIn) return false;
        shownIn = name;
        found = true;
    }
    if (!found) return false;
    // The codes the stream shows stay as they are: a font that reads them
    // otherwise (another encoding, a composite font) needs a new build.
    if (shownIn != fontName && !LookSameCodes(LookFormFont(core, form, shownIn), LookEnsureDRFont(core, fontName)))
        return false;
    for (auto& op : ops)
        if (op && op->GetType() == C::Code::Tf) static_cast<C::Operator_Tf&>(*op).font = fontName;
    // The stream must hold the font its Tf now names.
    if (!LookHasFormFont(form, fontName)) LookAddFormFont(form, fontName, LookEnsureDRFont(core, fontName));
    form.SetModified();
    form->SetData(C::WriteOperators(ops, version));
    return true;
}

}  // namespace Corvane::Varn::DAL
