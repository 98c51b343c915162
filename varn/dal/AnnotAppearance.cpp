// Drawing an annotation: its appearance stream mapped onto the target, its
// own drawing when it has none, and the icon documents of the data folders.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/adp/Form.h"
#include "varn/adp/FormField.h"
#include "varn/adp/content/Content.h"
#include "varn/cos/Services.h"
#include "varn/dal/Annotation.h"
#include "varn/dal/BlankPixels.h"
#include "varn/dal/Core.h"
#include "varn/dal/Document.h"
#include "varn/dal/OptionalContentView.h"
#include "varn/dal/render/Renderer.h"
#include "varn/io/File.h"

namespace Corvane::Varn::DAL {

namespace {

namespace C = ADP::Content;
using AnnotForm = ADP::Memory::SwapablePtr<ADP::Stream_XObject_Form>;
using AnnotStates = ADP::Dictionary_Appearance::StateForms;

// Whether a state dictionary holds a value under state s: one that is not
// null, a reference resolved through the store (a reference to an object the
// file lacks names null; one that cannot be read is a value all the same).
bool AnnotStateHeld(const AnnotStates& states, const std::string& s, ADP::Document& store)
{
    const COS::ObjectPtr& source = states.GetSource();
    if (!source || !source->IsDictionary()) return false;
    COS::ObjectPtr value = source->GetDictionary().Get(s);
    if (value && value->IsReference()) {
        // A look at the object only: its stream is decoded when it is drawn.
        COS::ObjectPtr found;
        if (!store.PeekCOSObject(value, found).empty()) return true;
        value = found;
    }
    return value && !value->IsNull();
}

// The stream an appearance entry gives for state s; empty when the entry is
// absent or, for a sub-dictionary, the state's value is no stream. A
// sub-dictionary consulted without s, or without a value for s, is a
// structure fault. present tells whether the entry is there at all.
AnnotForm AnnotPickForm(const ADP::Dictionary_Appearance::Appearances& entry, const std::string& s, bool& present,
                        ADP::Document& store, const char* fn)
{
    present = static_cast<bool>(entry);
    if (entry.Holds<ADP::Stream_XObject_Form>()) return entry.Get<ADP::Stream_XObject_Form>();
    if (entry.Holds<AnnotStates>()) {
        if (s.empty()) CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
        const auto states = entry.Get<AnnotStates>();
        const auto it = states->entries.find(s);
        if (it == states->entries.end()) {
            if (!AnnotStateHeld(*states, s, store)) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, Bast::ToWStr(s));
            return {};
        }
        // A reference not yet followed: what it names decides (an object
        // the file lacks is no value, one of another kind no stream).
        const AnnotForm& form = it->second;
        if (!form || form.IsLoaded() || !form.IsIndirect()) return form;
        COS::ObjectPtr state;
        if (!store.PeekCOSObject(COS::NewObject(form.GetObjID()), state).empty())
            return form;  // drawing it reports the fault
        if (!state || state->IsNull()) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, Bast::ToWStr(s));
        return state->IsStream() ? form : AnnotForm();
    }
    return {};
}

std::uint16_t AnnotTurnOf(const AnnotRotation* rotation)
{
    const std::int16_t angle = rotation ? rotation->Get() : 0;
    return static_cast<std::uint16_t>(angle < 0 ? angle + 360 : angle);
}

const Rendering::Renderer::RenderOptions& AnnotOptions()
{
    return *static_cast<const Rendering::Renderer::RenderOptions*>(AnnotRenderOptions());
}

// A renderer over the picture's pixels showing view of the page.
Rendering::Renderer PictureRenderer(void* buffer, std::uint32_t width, std::uint32_t height, std::int32_t pixelKind,
                                    const std::vector<double>& background, bool alpha, std::int32_t stride,
                                    const AnnotRect& view)
{
    const double box[4] = {view.x0, view.y0, view.x1, view.y1};
    return Rendering::Renderer(static_cast<unsigned char*>(buffer), width, height, pixelKind, background, alpha, stride,
                               box);
}

// The inks of a pixel kind as the renderer counts them: one grey value for
// 1 and 2, three colour values for 3 to 5, four inks for the rest.
unsigned AnnotInksOf(std::int32_t pixelKind)
{
    if (pixelKind == 1 || pixelKind == 2) return 1;
    return pixelKind >= 3 && pixelKind <= 5 ? 3 : 4;
}

// Lays over (a picture of the same size, kind and background, with alpha)
// onto buffer in multiply mode: the colours of both multiply where both
// paint, each shows alone where only it paints. Both hold colour drawn over
// their background with coverage in alpha (buffer's coverage is whole
// without alpha). For inks (the CMYK kind) multiplying the colours adds
// the inks: c1 + c2 - c1 c2.
void AnnotMultiplyOver(unsigned char* buffer, const unsigned char* over, std::uint32_t width, std::uint32_t height,
                       std::int32_t pixelKind, const std::vector<double>& background, bool alpha,
                       std::size_t bufferStep, std::size_t overStep)
{
    const unsigned inks = AnnotInksOf(pixelKind);
    const bool subtractive = inks == 4;
    double bg[4];
    for (unsigned c = 0; c < inks; ++c)
        bg[c] = c < background.size() ? std::lround(background[c] * 255.0) / 255.0 : (subtractive ? 0.0 : 1.0);
    const unsigned step = inks + (alpha ? 1 : 0), overPixel = inks + 1;
    for (std::uint32_t y = 0; y < height; ++y) {
        unsigned char* d = buffer + std::size_t(y) * bufferStep;
        const unsigned char* s = over + std::size_t(y) * overStep;
        for (std::uint32_t x = 0; x < width; ++x, d += step, s += overPixel) {
            const double as = s[inks] / 255.0;
            if (as == 0) continue;
            const double ab = alpha ? d[inks] / 255.0 : 1.0;
            const double ao = as + ab - as * ab;
            for (unsigned c = 0; c < inks; ++c) {
                // Premultiplied values: what was drawn, less the background
                // showing through.
                const double cs = s[c] / 255.0 - bg[c] * (1 - as);
                const double cb = d[c] / 255.0 - bg[c] * (1 - ab);
                const double co = subtractive ? cs + cb - cs * cb : cs * (1 - ab) + cb * (1 - as) + cs * cb;
                d[c] = static_cast<unsigned char>(std::clamp(std::lround((co + bg[c] * (1 - ao)) * 255.0), 0L, 255L));
            }
            if (alpha) d[inks] = static_cast<unsigned char>(std::clamp(std::lround(ao * 255.0), 0L, 255L));
        }
    }
}

}  // namespace

const void* AnnotRenderOptions()
{
    static const Rendering::Renderer::RenderOptions options = [] {
        Rendering::Renderer::RenderOptions o;
        o.drawText = o.drawImages = o.drawForms = o.drawPaths = o.applyClipping = true;
        o.pageRendering = false;
        o.curveScale = 2.0;
        o.firstFlag = o.smoothImages = o.minimumLineWidth = o.glyphBitmaps = o.prepareImages = true;
        o.standardFontFallback = false;
        return o;
    }();
    return &options;
}

Annotation::FormHandle Annotation::GetAppStmADP(std::int32_t kind) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::GetAppStmADP";
    RequireAnnot(fn);
    const auto ap = annot->appearance;
    if (!ap) return {};
    const std::string s = annot->appearanceState;
    const auto a = ap.operator->();
    bool present = false;
    const AnnotForm n = AnnotPickForm(a->normal, s, present, core->GetStore(), fn);
    if (!n && !a->normal.Holds<AnnotStates>()) CORVANE_THROW(ERR_PDF_STRUCTURE, fn);
    if (kind == 1 || kind == 2) {
        const AnnotForm other = AnnotPickForm(kind == 1 ? a->rollover : a->down, s, present, core->GetStore(), fn);
        if (other) return other;
    }
    return n;
}

bool Annotation::SharesNormalAppearance(std::int32_t kind) const
{
    if (kind == 0) return true;
    const FormHandle normal = GetAppStmADP(0);
    return normal && GetAppStmADP(kind).GetRep() == normal.GetRep();
}

namespace {

// The form mapped onto area: its BBox through its Matrix fitted to it.
void AnnotRenderForm(Rendering::Renderer& renderer, const std::shared_ptr<Core>& core, const AnnotForm& form,
                     const AnnotRect* area, const AnnotRotation* rotation)
{
    ADP::Memory::AutoLockPtr pin(form);
    const auto f = form.operator->();
    std::array<double, 4> box{0, 0, 0, 0};
    if (f->bbox.size() == 4)
        box = {std::min(f->bbox[0], f->bbox[2]), std::min(f->bbox[1], f->bbox[3]), std::max(f->bbox[0], f->bbox[2]),
               std::max(f->bbox[1], f->bbox[3])};
    std::array<double, 6> m{1, 0, 0, 1, 0, 0};
    if (f->matrix.size() == 6) std::copy(f->matrix.begin(), f->matrix.end(), m.begin());
    // T: the box of the BBox's corners through the matrix.
    const auto map = [&](double x, double y) { return std::array<double, 2>{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]}; };
    const auto p1 = map(box[0], box[1]), p2 = map(box[2], box[1]), p3 = map(box[2], box[3]);
    const std::array<double, 2> p4{p1[0] + p3[0] - p2[0], p1[1] + p3[1] - p2[1]};
    const double tx0 = std::min({p1[0], p2[0], p3[0], p4[0]}), tx1 = std::max({p1[0], p2[0], p3[0], p4[0]});
    const double ty0 = std::min({p1[1], p2[1], p3[1], p4[1]}), ty1 = std::max({p1[1], p2[1], p3[1], p4[1]});
    const double tw = tx1 - tx0, th = ty1 - ty0;
    if (!(tw != 0 && th != 0) || !std::isfinite(tw) || !std::isfinite(th))
        CORVANE_THROW(Bast::operationNotAvailable, "Corvane::Bast::SimpleMatrix::GetInverted");
    const double aa = area->Width() / tw, ad = area->Height() / th;
    const double ae = area->x0 - tx0 * aa, af = area->y0 - ty0 * ad;
    const std::array<double, 6> cm{m[0] * aa, m[1] * ad, m[2] * aa, m[3] * ad, m[4] * aa + ae, m[5] * ad + af};

    C::Operators ops = C::ReadOperators(f->GetData(), core->GetStore().GetFormat().versionCode, false);
    // The form's space is where its patterns start from, as for a form
    // painted from a content stream.
    struct Space {
        Rendering::Renderer& renderer;
        ~Space() { renderer.SetContentMatrix({1, 0, 0, 1, 0, 0}); }
    } space{renderer};
    renderer.SetContentMatrix(cm);
    renderer.Render(core, {area->x0, area->y0, area->x1, area->y1}, AnnotTurnOf(rotation), Rendering::Renderer::kAppearanceClipRounding, ops, f->resources, &AnnotOptions(),
                    nullptr, nullptr);
}

}  // namespace

void Annotation::RenderExisting(Rendering::Renderer& renderer, const FormHandle& form, const AnnotRect* area,
                                const AnnotRotation* rotation)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::RenderExisting";
    RequireAnnot(fn);
    if (!form) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!area) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    AnnotRenderForm(renderer, core, form, area, rotation);
}

namespace {

// The normal stream (by AS) of a dictionary with AP and AS entries drawn
// onto area, blank pixels without one.
template <class Handle>
void AnnotRenderStored(const std::shared_ptr<Core>& core, const Handle& dict, void* buffer, std::uint32_t width,
                       std::uint32_t height, std::int32_t pixelKind, const std::vector<double>& background, bool alpha,
                       std::int32_t stride, const AnnotRect* area, const AnnotRotation* rotation,
                       const AnnotRect* shown)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::RenderStoredAppearance";
    if (!core || !dict || !area) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    Core::AutoContentRelease guard(core);
    Rendering::Renderer renderer = PictureRenderer(buffer, width, height, pixelKind, background, alpha, stride,
                                                   shown ? *shown : *area);
    AnnotForm form;
    if (const auto ap = dict->appearance) {
        bool present = false;
        form = AnnotPickForm(ap->normal, dict->appearanceState, present, core->GetStore(), fn);
    }
    if (form) AnnotRenderForm(renderer, core, form, area, rotation);
    else FillBlankPixels(buffer, width, height, pixelKind, alpha, stride);
}

}  // namespace

void Annotation::RenderStoredAppearance(const std::shared_ptr<Core>& core, const AnnotHandle& annot, void* buffer,
                                        std::uint32_t width, std::uint32_t height, std::int32_t pixelKind,
                                        const std::vector<double>& background, bool alpha, std::int32_t stride,
                                        const AnnotRect* area, const AnnotRotation* rotation, const AnnotRect* shown)
{
    AnnotRenderStored(core, annot, buffer, width, height, pixelKind, background, alpha, stride, area, rotation, shown);
}

void Annotation::RenderStoredAppearance(const std::shared_ptr<Core>& core,
                                        const ADP::Memory::SwapablePtr<ADP::Dictionary_InteractiveForm_Field>& widget,
                                        void* buffer, std::uint32_t width, std::uint32_t height,
                                        std::int32_t pixelKind, const std::vector<double>& background, bool alpha,
                                        std::int32_t stride, const AnnotRect* area, const AnnotRotation* rotation,
                                        const AnnotRect* shown)
{
    AnnotRenderStored(core, widget, buffer, width, height, pixelKind, background, alpha, stride, area, rotation, shown);
}

bool Annotation::RenderMissing(Rendering::Renderer&, std::int32_t, const AnnotRect*, const AnnotRotation*)
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::RenderMissing");
    return false;
}

bool Annotation::DrawsPageContentOver() const
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::DrawsPageContentOver");
    const ADP::AnnotationSubtype type = annot->subtype;
    return type == ADP::Highlight || type == ADP::Underline || type == ADP::Squiggly;
}

void Annotation::Render(std::int32_t kind, void* buffer, std::uint32_t width, std::uint32_t height,
                        std::int32_t pixelKind, const std::vector<double>& background, bool alpha, std::int32_t stride,
                        const AnnotRect* area, const AnnotRotation* rotation, const AnnotRect* shown)
{
    RenderPicture(kind, buffer, width, height, pixelKind, background, alpha, stride, area, rotation, shown, true);
}

void Annotation::RenderWithoutPageContent(std::int32_t kind, void* buffer, std::uint32_t width, std::uint32_t height,
                                          std::int32_t pixelKind, const std::vector<double>& background, bool alpha,
                                          std::int32_t stride, const AnnotRect* area, const AnnotRotation* rotation,
                                          const AnnotRect* shown)
{
    RenderPicture(kind, buffer, width, height, pixelKind, background, alpha, stride, area, rotation, shown, false);
}

void Annotation::RenderPicture(std::int32_t kind, void* buffer, std::uint32_t width, std::uint32_t height,
                               std::int32_t pixelKind, const std::vector<double>& background, bool alpha,
                               std::int32_t stride, const AnnotRect* area, const AnnotRotation* rotation,
                               const AnnotRect* shown, bool pageContent)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::Render";
    RequireAnnot(fn);
    if (!area) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    Core::AutoContentRelease guard(core);
    // An annotation of hidden optional content shows nothing.
    if (const COS::ObjectPtr& src = annot->GetSource(); src && src->IsDictionary()) {
        if (const COS::ObjectPtr oc = src->GetDictionary().Get("OC"); oc && !OptionalContentView(core).IsVisible(oc)) {
            FillBlankPixels(buffer, width, height, pixelKind, alpha, stride);
            return;
        }
    }
    Rendering::Renderer renderer = PictureRenderer(buffer, width, height, pixelKind, background, alpha, stride,
                                                   shown ? *shown : *area);
    const FormHandle form = GetAppStmADP(kind);
    if (form) {
        RenderExisting(renderer, form, area, rotation);
    } else if (!RenderMissing(renderer, kind, area, rotation)) {
        FillBlankPixels(buffer, width, height, pixelKind, alpha, stride);
    }
    if (pageContent && DrawsPageContentOver()) {
        // The content is laid over the mark in multiply mode: text stays
        // dark over it, and a page that paints its own ground (a filled
        // page, a scan) tints it rather than hiding it.
        const unsigned pixel = AnnotInksOf(pixelKind) + 1;
        const std::size_t row = std::size_t(width) * pixel;
        std::vector<unsigned char> content(row * height);
        if (!content.empty()) {
            // A stride of 0 is the renderer's: rows of the pixels alone, bottom-up.
            const std::size_t step = stride != 0 ? std::size_t(std::labs(long(stride)))
                                                 : std::size_t(width) * (pixel - (alpha ? 0 : 1));
            const std::int32_t contentStride = stride > 0 ? std::int32_t(row) : -std::int32_t(row);
            RenderPageContent(content.data(), width, height, pixelKind, background, true, contentStride, area,
                              rotation, shown);
            AnnotMultiplyOver(static_cast<unsigned char*>(buffer), content.data(), width, height, pixelKind,
                              background, alpha, step, row);
        }
    }
}

void Annotation::DrawPageContent(Rendering::Renderer& renderer, const AnnotRect& area, const AnnotRotation* rotation) const
{
    const std::shared_ptr<Content> content = core->GetContent(page);
    renderer.Render(core, {area.x0, area.y0, area.x1, area.y1}, AnnotTurnOf(rotation), Rendering::Renderer::kAppearanceClipRounding, content->GetOperators(),
                    content->GetResources(), &AnnotOptions(), nullptr, nullptr);
}

void Annotation::RenderPageContent(void* buffer, std::uint32_t width, std::uint32_t height, std::int32_t pixelKind,
                                   const std::vector<double>& background, bool alpha, std::int32_t stride,
                                   const AnnotRect* area, const AnnotRotation* rotation, const AnnotRect* shown) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::RenderPageContent";
    RequireAnnot(fn);
    if (!area) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    Core::AutoContentRelease guard(core);
    Rendering::Renderer renderer = PictureRenderer(buffer, width, height, pixelKind, background, alpha, stride,
                                                   shown ? *shown : *area);
    DrawPageContent(renderer, *area, rotation);
}

Annotation::FormHandle Annotation::FindActiveAppearanceStream() const
{
    RequireAnnot("Corvane::Varn::DAL::Annotation::FindActiveAppearanceStream");
    const auto ap = annot->appearance;
    if (!ap) return {};
    AnnotForm f = ap->normal.Get<ADP::Stream_XObject_Form>();
    if (!f) return {};
    // A form that names itself, or a chain back to an earlier form, ends
    // the descent at the last new form.
    std::unordered_set<const void*> seen{f.GetRep()};
    for (;;) {
        const auto resources = f->resources;
        if (!resources) return f;
        const auto xobjects = resources->xObject;
        if (!xobjects || xobjects->entries3.empty()) return f;
        const AnnotForm next = xobjects->entries3.begin()->second;
        if (!next || !seen.insert(next.GetRep()).second) return f;
        f = next;
    }
}

std::shared_ptr<Document> Annotation::GetExtPDFResDoc(ADP::AnnotationSubtype type, const std::string& icon,
                                                      std::int32_t kind)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::GetExtPDFResDoc";
    if (icon.empty()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (type < ADP::Text || type > ADP::ThreeD) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<int>(type)));
    if (kind < 0 || kind > 2) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(kind));
    // An icon name is one file name: no folder steps.
    if (icon.find('/') != std::string::npos || icon.find('\\') != std::string::npos || icon == "." || icon == "..")
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(icon));
    static constexpr const char* variants[] = {"N.pdf", "R.pdf", "D.pdf"};
    const std::wstring name = L"Annots/" + Bast::ToWStr(AnnotSubtypeName(type)) + L"-" + Bast::ToWStr(icon) + L"-" +
                              Bast::ToWStr(variants[kind]);
    try {
        const std::wstring path = COS::GetResourceFullPath(name, true);
        DocumentOptions options;
        options.undoDepth = 0;
        options.textBlockMode = false;
        options.mergeFactor = 0.2;
        return std::make_shared<Document>(std::make_shared<IO::File>(path, false, true), nullptr, &options, nullptr);
    } catch (const Bast::Errors&) {
        if (kind == 0) throw;
        return GetExtPDFResDoc(type, icon, 0);
    }
}

void Annotation::GetExtPDFResContent(ADP::AnnotationSubtype type, const std::string& icon, std::int32_t kind,
                                     C::Operators& out, AnnotRect& mediaBox)
{
    out.clear();
    mediaBox = AnnotRect(0, 0, 0, 0);
    const std::shared_ptr<Document> doc = GetExtPDFResDoc(type, icon, kind);
    auto lock = doc->Lock();
    const std::shared_ptr<Page> first = doc->GetPage(1);
    const std::shared_ptr<Content> content = doc->GetCore()->GetContent(first->GetHandle());
    std::swap(out, content->GetOperators());
    const PageRect box = first->GetMediaBox();
    mediaBox = AnnotRect(box.x0, box.y0, box.x1, box.y1);
}

}  // namespace Corvane::Varn::DAL
