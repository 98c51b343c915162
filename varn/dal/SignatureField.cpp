/*
 * Signs a form field, reports the state of its signature, clears it, and draws its box. Sign makes
 * its checks and a trial drawing first, then stores a new signature dictionary as the value,
 * redraws the look, and last hands the file layer a request naming that dictionary's object ID.
 * Looks are built in two stages: BuildContent writes the operators and fills an AppStmLook, and
 * CreateAppStm puts the result with its box, matrix, fonts and picture into a form stream.
 * GetStatus and Reset walk the field chain from the field up to its ancestors, since the signature
 * may sit on either. The border and background setters redraw the frame only while the field holds
 * no signature.
 */
#include "varn/dal/SignatureField.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <set>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/Document.h"
#include "varn/adp/Form.h"
#include "varn/adp/FormField.h"
#include "varn/adp/Resource.h"
#include "varn/adp/Signature.h"
#include "varn/adp/content/Content.h"
#include "varn/cos/Document.h"
#include "varn/cos/sign/OpenSSLSign.h"
#include "varn/dal/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/FormFields.h"
#include "varn/dal/Image.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/Resources.h"
#include "varn/dal/helpers/TextFallback.h"
#include "varn/dal/helpers/Fonts.h"
#include "varn/dal/helpers/TypeSetter.h"

namespace Corvane::Varn::DAL {

namespace {

namespace C = ADP::Content;
using SigH = ADP::Memory::SwapablePtr<ADP::Dictionary_Signature>;

// Bits of the form's sigFlags. Sign needs both, so it tests and sets them together as 3.
constexpr std::uint32_t kSigSignaturesExist = 1, kSigAppendOnly = 2;
// BuildContent draws the picture under this name and CreateAppStm stores it under the same one;
// the two must agree or the stream draws nothing for it.
const char* const kSigPicture = "Im0";
const char* const kSigCaptionFont = "Helv";

// Gives an empty handle when the node's own value is no signature; the chain loops below rely on
// that test. Ancestors are not looked at here.
SigH SigOf(const FieldHandle& node) { return node->value.Get<ADP::Dictionary_Signature>(); }

// A copy of a signature dictionary held directly: every entry it holds,
// modelled or not, as it would be written.
SigH SigCopy(ADP::Document& store, const SigH& from)
{
    // The round trip through a written object gives a dictionary of its own, so the kids that get
    // copies in Reset do not share one.
    COS::ObjectPtr written = COS::NewObject();
    from->SaveSerialize(written);
    const COS::ObjectPtr copy = std::make_shared<COS::Object>(*written);
    return SigH::Make(std::make_unique<ADP::Dictionary_Signature>(store, copy));
}

}  // namespace

Signature::Signature(std::shared_ptr<Core> c, PageHandle p, FieldHandle f, FieldHandle w)
    : FormField(SignatureKind, std::move(c), std::move(p), std::move(f), std::move(w))
{
}

Signature::~Signature() = default;

bool Signature::HasValue() const
{
    Validate();
    for (const FieldHandle& at : GetFieldChain("Corvane::Varn::DAL::Signature::HasValue"))
        if (SigOf(at)) return true;
    return false;
}

void Signature::Sign(const Picture& picture, const COS::SignParams& params)
{
    // Order matters here. What can be refused is tested first, then the document changes, and the
    // signing request comes last, so an exception on the way leaves no request pending for a
    // half-prepared field.
    static constexpr const char* fn = "Corvane::Varn::DAL::Signature::Sign";
    Validate();
    if (HasValue()) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    if (picture && !picture->GetImage()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    ADP::Document& store = GetCore()->GetStore();
    COS::Document& file = store.GetFileDocument();
    // One request per document: refused before anything changes.
    if (file.HasPendingSignature()) CORVANE_THROW(ERR_OBJECT_ALREADY_EXISTS, "Corvane::Varn::COS::Document::SetSignParams");
    // The signer as the certificate names it, read before anything changes.
    const std::wstring signer = params.UsesStore() ? params.certificate.issuedTo
                                                   : COS::OpenSSLGetCertCommonName(params.file);
    // The caption is made once and used for both the trial and the real drawing, so both show the
    // same time.
    const std::wstring caption = SigningCaption(signer, Date::Now());
    AppStmLook look;
    (void)BuildContent(picture, look, caption);  // a look that cannot be built changes nothing
    const FieldHandle& field = GetFieldHandle();
    SigH sig;
    // The dictionary is added to the store as an object of its own because the signing request
    // below refers to it by object ID.
    sig.New();
    store.AddNewObject(sig);
    field.SetModified();
    field->value.Set<ADP::Dictionary_Signature>(sig);
    RecreateAppStms(picture, caption);
    // SignaturesExist and AppendOnly, the other bits as they are.
    const auto catalog = GetCore()->GetCatalog();
    const auto form = catalog->acroForm;
    // Skipped when both bits are there already, so the form is not marked as changed for nothing.
    // With sigFlags 1 the test gives 1, not 3, and the value becomes 3; with 5 it becomes 7.
    if (form && (form->sigFlags & (kSigSignaturesExist | kSigAppendOnly)) != (kSigSignaturesExist | kSigAppendOnly)) {
        // A form held directly in the catalog is written with the catalog, so the catalog is the
        // object to mark.
        if (form.IsIndirect()) form.SetModified();
        else catalog.SetModified();
        form->sigFlags |= kSigSignaturesExist | kSigAppendOnly;
    }
    file.SetSignParams(sig.GetObjID(), params);
}

COS::SignatureStatus Signature::GetStatus(void*) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Signature::GetStatus";
    if (!HasValue()) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    // The chain starts at the field itself, so a signature of its own wins over one inherited from
    // an ancestor.
    for (const FieldHandle& at : GetFieldChain(fn)) {
        const SigH sig = SigOf(at);
        if (!sig) continue;
        COS::SignatureStatus status = GetCore()->GetStore().ValidateSignature(sig);
        status.fieldName = GetName();
        // Unsaved changes are not part of the bytes that were checked, so the signature cannot be
        // said to cover the document as it now stands.
        if (GetCore()->IsModified()) status.coversWholeFile = false;
        return status;
    }
    // HasValue has found a signature on the same chain, so this is reached only if the two walks
    // disagree.
    CORVANE_THROW(ERR_INCONSISTENCY, fn);
}

void Signature::Reset(bool resetShared)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Signature::Reset";
    Validate();
    // Index 0 is the field itself and chain[i - 1] is the kid of chain[i] on the way down to it.
    // Both loops use this to tell the field's own branch from its siblings.
    const std::vector<FieldHandle> chain = GetFieldChain(fn);
    bool any = false;
    // Every sibling is checked before anything changes.
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (!SigOf(chain[i])) continue;
        any = true;
        // Siblings matter only when an ancestor's signature is removed for this field alone. A
        // signature on the field itself, or a shared reset, needs no copies.
        if (resetShared || i == 0) continue;
        for (const FieldHandle& kid : GetFormFieldKids(chain[i]))
            if (kid && kid.GetRep() != chain[i - 1].GetRep() && GetFormFieldNodeKind(kid) == 2)
                CORVANE_THROW(ERR_PDF_SYNTAX, fn);
    }
    // Without a signature on the chain nothing is marked as changed and the look stays as it is.
    if (!any) return;
    ADP::Document& store = GetCore()->GetStore();
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const SigH sig = SigOf(chain[i]);
        if (!sig) continue;
        // The siblings inherited this signature, and clearing the ancestor would take it from them
        // too. They get copies first; the kid on this field's own branch is passed over, since it
        // is the one to lose it.
        if (!resetShared && i > 0)
            for (const FieldHandle& kid : GetFormFieldKids(chain[i])) {
                if (!kid || kid.GetRep() == chain[i - 1].GetRep()) continue;
                kid.SetModified();
                kid->value.Set<ADP::Dictionary_Signature>(SigCopy(store, sig));
            }
        chain[i].SetModified();
        chain[i]->value.Reset();
    }
    // Draws the bare frame, without picture or caption, on this field's widget. The look of other
    // widgets is not redrawn.
    RecreateAppStms(nullptr);
}

// ---------------------------------------------------------------- look

std::wstring Signature::SigningCaption(const std::wstring& signer, const Date& when)
{
    wchar_t date[64];
    const int hours = when.GetOffsetHours(), minutes = when.GetOffsetMinutes();
    // Either part of the offset may carry the minus sign: hours 0 and minutes -30 must give
    // -00'30', which a test of the hours alone would miss. The parts are then printed without
    // sign. With a four-digit year the text takes 27 characters of the 64.
    std::swprintf(date, std::size(date), L"%04u.%02u.%02u %02u:%02u:%02u %lc%02d'%02d'", unsigned(when.GetYear()),
                  unsigned(when.GetMonth()), unsigned(when.GetDay()), unsigned(when.GetHour()),
                  unsigned(when.GetMinute()), unsigned(when.GetSecond()), hours < 0 || minutes < 0 ? L'-' : L'+',
                  std::abs(hours), std::abs(minutes));
    std::wstring out;
    // An unknown signer leaves the date line alone. The line break is what AppendCaption counts to
    // find the height it needs.
    if (!signer.empty()) out = L"Digitally signed by " + signer + L"\n";
    return out + L"Date: " + date;
}

std::string Signature::BuildContent(const Picture& picture, AppStmLook& look, const std::wstring& caption) const
{
    if (picture && !picture->GetImage()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Signature::CreateAppStm");
    // look is output as well: the box, border width and matrix read here are what CreateAppStm
    // later writes to the stream. The frame goes first so that picture and caption lie over it.
    look = ReadFrameLook();
    C::Operators ops;
    AppendWidgetFrame(ops, look);
    if (picture) {
        const double b = look.b, W = look.x1 - look.x0, H = look.y1 - look.y0;
        using P = std::array<double, 2>;
        // Clips to the box less the border width, so that the picture leaves the border visible.
        // For a box of 200 by 50 and b = 2 the clip runs from (2, 2) to (198, 48).
        ops.push_back(std::make_unique<C::Operator_m>(P{look.x0 + b, look.y0 + b}));
        ops.push_back(std::make_unique<C::Operator_l>(P{look.x1 - b, look.y0 + b}));
        ops.push_back(std::make_unique<C::Operator_l>(P{look.x1 - b, look.y1 - b}));
        ops.push_back(std::make_unique<C::Operator_l>(P{look.x0 + b, look.y1 - b}));
        ops.push_back(std::make_unique<C::Operator_h>());
        // W only marks the path as a clip; n ends the path unpainted and puts the clip into force.
        // Both stand before q, so the clip outlasts Q and bounds the caption too.
        ops.push_back(std::make_unique<C::Operator_W>());
        ops.push_back(std::make_unique<C::Operator_n>());
        ops.push_back(std::make_unique<C::Operator_q>());
        // An image is drawn in the unit square, so this matrix stretches it over the whole box.
        // Its proportions are not kept.
        ops.push_back(std::make_unique<C::Operator_cm>(std::array<double, 6>{W, 0, 0, H, look.x0, look.y0}));
        ops.push_back(std::make_unique<C::Operator_Do>(kSigPicture));
        ops.push_back(std::make_unique<C::Operator_Q>());
    }
    if (!caption.empty()) AppendCaption(ops, look, caption);
    return C::WriteOperators(ops, GetCore()->GetStore().GetFormat().versionCode);
}

void Signature::AppendCaption(C::Operators& ops, AppStmLook& look, const std::wstring& caption) const
{
    // Set in Helvetica, black, as large as fits (at most 10 points) inside
    // the border, left aligned and centred upright.
    look.fontName = kSigCaptionFont;
    look.standardId = GetStdFontRecordByResName(kSigCaptionFont).id;
    look.font = GetCore()->GetFonts().CacheFont(GetCore()->GetTemporaryStdFont(look.standardId));
    // A signer's name in a script Helvetica lacks is set in an installed font
    // that has it (embedded with the stream), never as question marks.
    look.fallback = std::make_shared<Helpers::FallbackFonts>(look.font->BaseFontName());
    // Two units of space inside the border on each side: with b = 1, a box of 150 by 40 leaves 144
    // by 34 for the text.
    const double pad = look.b + 2, W = look.x1 - look.x0 - 2 * pad, H = look.y1 - look.y0 - 2 * pad;
    // Written as negations so that a NaN size ends here too. The frame and picture already in ops
    // remain.
    if (!(W > 1) || !(H > 1)) return;
    std::size_t lines = 1;
    for (const wchar_t c : caption) lines += c == L'\n' ? 1 : 0;
    // Measures at size 1 in a box so large that no line should wrap. Width grows in proportion to
    // the size, so widest is the width per point.
    Helpers::TypeSetter::Options probe;
    probe.SetBox({0, 0, 1e6, 1e6}).SetFont(look.font).SetFallback(look.fallback).SetFontName(look.fontName)
        .SetFontSize(1).SetText(caption).SetMultiline(true);
    double widest = 0;
    const Helpers::TypeSetter measured(probe);
    for (const auto& column : measured.Columns())
        for (const auto& line : column.lines) widest = std::max(widest, line.width);
    double size = std::min(10.0, H / (Helpers::TypeSetter::linePitch * static_cast<double>(lines)));
    // Takes the smaller of the height and width limits. With W = 144 and widest = 20 the width
    // allows 7.2 points, even if the height would allow 9. A caption without width must not divide
    // by zero.
    if (widest > 0) size = std::min(size, W / widest);
    if (!(size >= 2)) return;  // too small to read: the frame alone
    look.fontSize = size;
    Helpers::TypeSetter::Options o;
    // The insets are offsets to the box edges, so those of the right and top edges are negative to
    // move them inwards.
    o.SetBox({look.x0, look.y0, look.x1, look.y1})
        .SetInsets({pad, pad, -pad, -pad})
        .SetFont(look.font)
        .SetFallback(look.fallback)
        .SetFontName(look.fontName)
        .SetFontSize(size)
        .SetColor({0})
        .SetText(caption)
        .SetMultiline(true)
        .SetHorizontalAlignment(Helpers::TypeSetter::alignLeft)
        .SetVerticalAlignment(Helpers::TypeSetter::alignMiddle);
    Helpers::TypeSetter(o).GenerateOps(ops);
}

void Signature::CreateAppStm(FormHandle& stream, const Picture& picture, const std::wstring& caption)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Signature::CreateAppStm";
    if (!stream) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    AppStmPlan plan;
    // The content is finished before the stream is touched: a picture without an image throws here
    // and leaves an existing stream unchanged.
    plan.content = BuildContent(picture, plan.look, caption);
    // Fonts are made only now because the layout in BuildContent has to settle first what the
    // fallback is used for. The helper is then let go.
    if (plan.look.fallback) plan.fonts = plan.look.fallback->MakeFonts();
    plan.look.fallback.reset();
    const AppStmLook& look = plan.look;
    // The caption's font goes into DR first, so that the stream's copy of
    // DR holds it.
    if (!caption.empty()) EnsureAppStmFont(plan);
    for (const auto& entry : plan.fonts) Helpers::FallbackFonts::Register(GetCore()->GetStore(), entry.second);
    stream.SetModified();
    ADP::Memory::AutoLockPtr pin(stream);
    const auto f = stream.operator->();
    // The box is the upright area the look is drawn in; the matrix turns
    // it onto the widget, so a turned widget that is not square keeps its
    // whole look at its own size.
    f->bbox = {look.x0, look.y0, look.x1, look.y1};
    // An existing stream may carry the matrix of an earlier, turned look, so it must be cleared
    // when the widget is upright.
    if (look.rotated) f->matrix.assign(look.matrix.begin(), look.matrix.end());
    else f->matrix.clear();
    const auto form = GetCore()->GetCatalog()->acroForm;
    // A copy, so that the picture and fonts added below do not end up in the form's shared default
    // resources. It replaces the stream's earlier resources and therefore has to come before those
    // additions.
    if (form && form->defaultResources) f->resources = CopyResources(form->defaultResources);
    if (picture) {
        // The picture needs resources of the stream's own.
        if (!f->resources) f->resources.New();
        const auto res = f->resources;
        if (!res->xObject) res->xObject.New();
        // Removes the name from the other two maps, so that a redrawn stream has one object under
        // it.
        res->xObject->entries2.erase(kSigPicture);
        res->xObject->entries3.erase(kSigPicture);
        res->xObject->entries1[kSigPicture] = picture->GetImage();
    }
    if (!plan.fonts.empty()) {
        if (!f->resources) f->resources.New();
        if (!f->resources->font) f->resources->font.New();
        // Overwrites a font of the same name that came with the copied resources: the content was
        // set with the fonts of this plan.
        for (const auto& [name, font] : plan.fonts) f->resources->font->entries[name] = font;
    }
    f->SetData(plan.content);
}

Signature::FormHandle Signature::NewAppStm(const Picture& picture, const std::wstring& caption)
{
    FormHandle form;
    form.New();
    // Filled before it is added to the store, so a failure to draw leaves no stray object there.
    CreateAppStm(form, picture, caption);
    GetCore()->GetStore().AddNewObject(form);
    return form;
}

void Signature::RecreateAppStms(const Picture& picture, const std::wstring& caption)
{
    Validate();
    const FieldHandle& widget = GetWidgetHandle();
    const auto w = widget.operator->();
    if (!w->appearance) {
        // The new appearance dictionary is held directly by the widget, so the widget is what has
        // to be saved.
        widget.SetModified();
        w->appearance.New();
        w->appearance->normal.Set<ADP::Stream_XObject_Form>(NewAppStm(picture, caption));
        return;
    }
    const auto ap = w->appearance;
    // Marks whichever object the appearance dictionary is written with: itself, or the widget that
    // holds it directly.
    const auto touch = [&] {
        if (ap.IsIndirect()) ap.SetModified();
        else widget.SetModified();
    };
    // A set of named states is dropped, since this field has a single normal look. Control then
    // falls through to the last lines, which set a new stream.
    if (ap->normal.Holds<ADP::Dictionary_Appearance::StateForms>()) {
        touch();
        ap->normal.Reset();
    }
    // Redrawn in place: the reference stays the same, so only the stream is marked, by
    // CreateAppStm.
    if (FormHandle f = ap->normal.Get<ADP::Stream_XObject_Form>()) {
        CreateAppStm(f, picture, caption);
        return;
    }
    touch();
    ap->normal.Set<ADP::Stream_XObject_Form>(NewAppStm(picture, caption));
}

// A signed field (or one waiting to be signed at the next save) keeps the
// look it was signed with, its picture and signer text: drawn anew it would
// show an empty frame. Only an unsigned field is drawn with its new frame.
#define SIG_REBUILDING_SETTER(Name, Type)                     \
    bool Signature::Name(Type value)                          \
    {                                                         \
        const bool changed = FormField::Name(value);          \
        if (changed && !HasValue()) RecreateAppStms(nullptr); \
        return changed;                                       \
    }

// The base setter runs first because the frame is read back from the stored values. A value that
// changes nothing redraws nothing.
SIG_REBUILDING_SETTER(SetBorderStyle, std::int32_t)
SIG_REBUILDING_SETTER(SetBorderColor, const ColorRGBOrNone&)
SIG_REBUILDING_SETTER(SetBorderWidth, double)
SIG_REBUILDING_SETTER(SetBorderDashPattern, const DashPattern&)
SIG_REBUILDING_SETTER(SetBGColor, const ColorRGBOrNone&)

#undef SIG_REBUILDING_SETTER

bool Signature::RenderMissing(Rendering::Renderer& renderer, std::int32_t, const std::array<double, 4>& target,
                              std::int32_t rotation)
{
    // Draws from a temporary plan and stores nothing in the document. Without a picture or caption
    // only the frame appears, whatever the mode.
    AppStmPlan plan;
    plan.content = BuildContent(nullptr, plan.look);
    // AppendCaption sets the font fields, but it does not run for an empty caption, so they are
    // filled in here.
    plan.look.fontName = "Helv";
    plan.look.standardId = GetStdFontRecordByResName("Helv").id;
    RenderAppStmPlan(renderer, plan, target, rotation);
    return true;
}

bool Signature::RenderMissingDefault(Rendering::Renderer& renderer, std::int32_t mode,
                                     const std::array<double, 4>& target, std::int32_t rotation)
{
    return RenderMissing(renderer, mode, target, rotation);
}

}  // namespace Corvane::Varn::DAL
