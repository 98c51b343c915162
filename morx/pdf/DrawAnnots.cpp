// Links and form-field widgets of the page.

#include <algorithm>
#include <cmath>
#include <set>

#include "bast/Strings.h"
#include "morx/Errors.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/Draw.h"
#include "morx/pdf/Page.h"
#include "varn/adp/Action.h"
#include "varn/adp/Annotation.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/Form.h"
#include "varn/adp/FormField.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/Values.h"

namespace Corvane::Morx::PDF {

namespace {

using FieldHandle = Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_InteractiveForm_Field>;
using Field = Varn::ADP::Dictionary_InteractiveForm_Field;

constexpr const char* kFieldsFn = "Corvane::Morx::PDF::Draw::CollectFormFields";

// A rectangle of user space mapped into page space (corners in order);
// false when it is empty or not finite.
bool UserRectToPage(const agg::trans_affine& m, const std::array<double, 4>& r, TokenBox& out)
{
    double xs[4] = {r[0], r[2], r[0], r[2]}, ys[4] = {r[1], r[1], r[3], r[3]};
    for (int i = 0; i < 4; ++i) m.transform(&xs[i], &ys[i]);
    const double x0 = std::min({xs[0], xs[1], xs[2], xs[3]}), x1 = std::max({xs[0], xs[1], xs[2], xs[3]});
    const double y0 = std::min({ys[0], ys[1], ys[2], ys[3]}), y1 = std::max({ys[0], ys[1], ys[2], ys[3]});
    if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1))) return false;
    const double lim = Draw::kMaxCoordinate;
    out = TokenBox(std::clamp(x0, -lim, lim), std::clamp(y0, -lim, lim), std::clamp(x1, -lim, lim),
                   std::clamp(y1, -lim, lim));
    return x0 < x1 && y0 < y1;
}

agg::trans_affine UserToPage(const Page& page)
{
    const auto m = page.GetUserToMorxMatrix();
    return agg::trans_affine(m.a, m.b, m.c, m.d, m.e, m.f);
}

// The first node from the widget up its Parent chain for which pick gives
// a value; the walk keeps a visited set and stops at a depth cap.
template <class Pick>
bool FindInFieldChain(FieldHandle node, Pick pick)
{
    std::set<const void*> visited;
    for (std::size_t depth = 0; node && depth < Draw::kMaxParentDepth; ++depth) {
        if (!visited.insert(node.GetRep()).second) return false;
        const Field& f = *node;
        if (pick(f)) return true;
        FieldHandle parent = f.parent;
        node = std::move(parent);
    }
    return false;
}

// An angle in degrees snapped to the nearest quarter turn, in 0..270.
int QuarterTurn(double degrees)
{
    if (!std::isfinite(degrees)) return 0;
    const long q = std::lround(degrees / 90.0);
    return int(((q % 4) + 4) % 4) * 90;
}

constexpr std::uint32_t kHiddenFlag = 2, kNoViewFlag = 32;

// The normal appearance of an appearance dictionary in a state: the form
// itself, or the state's entry of a dictionary of forms.
Varn::ADP::Memory::SwapablePtr<Varn::ADP::Stream_XObject_Form> NormalAppearance(
    const Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_Appearance>& appearance, const std::string& state)
{
    using Form = Varn::ADP::Memory::SwapablePtr<Varn::ADP::Stream_XObject_Form>;
    if (!appearance) return {};
    Form form = appearance->normal.Get<Varn::ADP::Stream_XObject_Form>();
    if (const auto states = appearance->normal.Get<Varn::ADP::Dictionary_Appearance::StateForms>()) {
        const auto it = states->entries.find(state);
        form = it != states->entries.end() ? it->second : Form();
    }
    return form;
}

}  // namespace

void Draw::DrawAnnotationAppearances()
{
    if (TokenizationDone()) return;
    const auto& pageDict = pdfPage->GetHandle();
    if (!pageDict || !pageDict->annots) return;
    const bool widgetsToo = tokenizer->drawSettings.formFieldMode != 1;
    ResourcesHandle formResources;
    Guarded([&] { formResources = pdfDocument->GetAcroFormResources(); });
    for (const auto& item : pageDict->annots->items) {
        Guarded([&] {
            if (item.first && widgetsToo) {
                const Field& w = *item.first;
                if ((w.annotationFlags & (kHiddenFlag | kNoViewFlag)) != 0) return;
                DrawAppearance(NormalAppearance(w.appearance, w.appearanceState), w.NormalizedRect(),
                               formResources ? formResources : resources);
            } else if (item.second) {
                const Varn::ADP::Dictionary_Annotation& a = *item.second;
                if ((a.flags & (kHiddenFlag | kNoViewFlag)) != 0) return;
                DrawAppearance(NormalAppearance(a.appearance, a.appearanceState), a.NormalizedRect(), resources);
            }
        });
    }
}

// The form's box, turned by its matrix, is fitted to the annotation's
// rectangle.
void Draw::DrawAppearance(const FormHandle& form, const std::array<double, 4>& rect, const ResourcesHandle& fallback)
{
    if (!form) return;
    std::array<double, 4> box;
    std::array<double, 6> fm{1, 0, 0, 1, 0, 0};
    if (!form->GetBBox(box) || !form->GetMatrix(fm)) return;
    const agg::trans_affine matrix(fm[0], fm[1], fm[2], fm[3], fm[4], fm[5]);
    double xs[4] = {box[0], box[2], box[0], box[2]}, ys[4] = {box[1], box[1], box[3], box[3]};
    for (int i = 0; i < 4; ++i) matrix.transform(&xs[i], &ys[i]);
    const double x0 = std::min({xs[0], xs[1], xs[2], xs[3]}), x1 = std::max({xs[0], xs[1], xs[2], xs[3]});
    const double y0 = std::min({ys[0], ys[1], ys[2], ys[3]}), y1 = std::max({ys[0], ys[1], ys[2], ys[3]});
    if (!(x1 - x0 > 1e-9) || !(y1 - y0 > 1e-9) || !(rect[2] > rect[0]) || !(rect[3] > rect[1])) return;
    const double sx = (rect[2] - rect[0]) / (x1 - x0), sy = (rect[3] - rect[1]) / (y1 - y0);
    const agg::trans_affine fit(sx, 0, 0, sy, rect[0] - x0 * sx, rect[1] - y0 * sy);
    if (!Save()) return;
    const ResourcesHandle pageResources = resources;
    textMatrix.reset();
    lineMatrix.reset();
    state->ctm.premultiply(fit);
    resources = fallback;
    try {
        DrawForm(form);
    } catch (...) {
        resources = pageResources;
        Restore();
        throw;
    }
    resources = pageResources;
    Restore();
}

void Draw::CollectLinks()
{
    const auto& pageDict = pdfPage->GetHandle();
    if (!pageDict || !pageDict->annots) return;
    const agg::trans_affine m = UserToPage(*pdfPage);
    for (const auto& item : pageDict->annots->items) {
        Guarded([&] {
            if (!item.second) return;
            const Varn::ADP::Dictionary_Annotation& a = *item.second;
            if (a.subtype != Varn::ADP::AnnotationSubtype::Link) return;
            std::string uri;
            for (const auto* action : {&a.link.action, &a.link.uriAction}) {
                if (!*action) continue;
                const Varn::ADP::Dictionary_Action& act = **action;
                if (act.type == Varn::ADP::Dictionary_Action::URI && !act.uri.empty()) {
                    uri = act.uri;
                    break;
                }
            }
            if (uri.empty()) return;
            std::array<double, 4> r = a.NormalizedRect();
            const auto& q = a.link.quadPoints;
            if (q.size() == 8) {
                const double x0 = std::min({q[0], q[2], q[4], q[6]}), x1 = std::max({q[0], q[2], q[4], q[6]});
                const double y0 = std::min({q[1], q[3], q[5], q[7]}), y1 = std::max({q[1], q[3], q[5], q[7]});
                if (x0 < x1 && y0 < y1) r = {x0, y0, x1, y1};
            }
            TokenBox box;
            if (!UserRectToPage(m, r, box)) return;
            LinkArea area;
            area.x1 = box.x0, area.y1 = box.y0, area.x2 = box.x1, area.y2 = box.y1;
            area.uri = Bast::StrToWStr(uri);
            tokenizer->linkAreas.push_back(std::move(area));
        });
    }
}

void Draw::CollectFormFields()
{
    // Widgets join the page once: a later pass finds them in the tokens.
    if (TokenizationDone()) return;
    const auto& pageDict = pdfPage->GetHandle();
    if (!pageDict || !pageDict->annots) return;
    const int mode = tokenizer->drawSettings.formFieldMode;
    const agg::trans_affine m = UserToPage(*pdfPage);
    std::vector<const void*> parents;
    bool warnedPictures = false;
    for (const auto& item : pageDict->annots->items) {
        Guarded([&] {
            const FieldHandle& widget = item.first;
            if (!widget) return;
            const Field& w = *widget;
            if (!w.IsWidget()) return;
            TokenBox area;
            if (!UserRectToPage(m, w.NormalizedRect(), area)) return;
            const auto normal = NormalAppearance(w.appearance, w.appearanceState);
            // The widget's turn, snapped to a quarter turn.
            int rotation = 0;
            if (normal) {
                std::array<double, 6> fm{1, 0, 0, 1, 0, 0};
                if (normal->GetMatrix(fm)) rotation = QuarterTurn(std::atan2(fm[1], fm[0]) * 180.0 / 3.14159265358979);
            } else if (w.characteristics) {
                rotation = w.characteristics->Rotation();
            }
            tokenizer->SetInterpreterMarkA(true);
            if (mode == 1 && rotation == pdfPage->GetRotation().Get()) {
                std::string type;
                FindInFieldChain(widget, [&](const Field& f) {
                    if (f.fieldType.empty()) return false;
                    type = f.fieldType;
                    return true;
                });
                std::int64_t flags = 0;
                FindInFieldChain(widget, [&](const Field& f) {
                    if (!f.flags) return false;
                    flags = f.flags->value;
                    return true;
                });
                int kind = 0, group = 0;
                std::uint8_t controlFlags = 0;
                std::vector<std::wstring> texts;
                if (type == "Btn") {
                    if (flags & 0x10000) {
                        controlFlags = 1;
                        texts.resize(2);
                        if (w.characteristics) {
                            texts[0] = w.characteristics->caption;
                            texts[1] = w.characteristics->downCaption;
                        }
                    } else {
                        controlFlags = (flags & 0xC000) == 0xC000 ? 4 : 2;
                        texts.push_back(Bast::StrToWStr(w.appearanceState));
                        const void* parent = w.parent ? w.parent.GetRep() : nullptr;
                        const auto it = std::find(parents.begin(), parents.end(), parent);
                        if (it != parents.end()) {
                            group = int(it - parents.begin()) + 1;
                        } else {
                            parents.push_back(parent);
                            group = int(parents.size());
                        }
                    }
                } else if (type == "Tx") {
                    kind = 1;
                    controlFlags = (flags & 0x1000) ? 2 : 0;
                } else if (type == "Ch") {
                    kind = 2;
                    controlFlags = std::uint8_t(((flags & 0x20000) ? 1 : 0) | ((flags & 0x40000) ? 2 : 0) |
                                                ((flags & 0x80000) ? 4 : 0));
                    FindInFieldChain(widget, [&](const Field& f) {
                        if (!f.options) return false;
                        for (const auto& option : f.options->items) {
                            if (option.first) {
                                texts.push_back(option.first->text);
                            } else if (option.second) {
                                const auto& pair = option.second->items;
                                texts.push_back(pair.size() >= 2 && pair[1] ? pair[1]->text
                                                : !pair.empty() && pair[0] ? pair[0]->text
                                                                           : std::wstring());
                            }
                        }
                        return true;
                    });
                } else {
                    return;  // signatures and fields without a type
                }
                tokenizer->AddControlToken(
                    std::make_unique<ControlToken>(area, drawOrder, kind, controlFlags, group, std::move(texts)));
                ++drawOrder;
            } else if (mode == 2 && normal && !warnedPictures) {
                // Widget pictures are the renderer's; until it draws them
                // for the conversion the widget is left out.
                warnedPictures = true;
                Warn(Bast::Errors(Morx::ToErrorInfo(Morx::featureNotAvailable), kFieldsFn, __LINE__,
                                  L"pictures of form-field widgets"));
            }
        });
    }
}

}  // namespace Corvane::Morx::PDF
