// Links and form-field widgets of the page.

#include <algorithm>
#include <cmath>
#include <set>

#include "bast/Strings.h"
#include "morx/Errors.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/Draw.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/Image.h"
#include "morx/pdf/Page.h"
#include "varn/adp/Action.h"
#include "varn/adp/Annotation.h"
#include "varn/adp/Appearance.h"
#include "varn/adp/Form.h"
#include "varn/adp/FormField.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/Resource.h"
#include "varn/adp/Values.h"
#include "varn/adp/content/Content.h"
#include "varn/adp/content/Operator.h"
#include "varn/dal/ChoiceField.h"
#include "varn/dal/Core.h"
#include "varn/dal/FormField.h"
#include "varn/dal/PageFormFields.h"
#include "varn/dal/TextField.h"

namespace Corvane::Morx::PDF {

namespace {

using FieldHandle = Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_InteractiveForm_Field>;
using Field = Varn::ADP::Dictionary_InteractiveForm_Field;

constexpr const char* kFieldsFn = "Corvane::Morx::PDF::Draw::CollectFormFields";

// A rectangle of user space mapped into page space (corners in order);
// false when it is empty or not finite.
bool UserRectToPage(const agg::trans_affine& m, const std::array<double, 4>& r, TokenBox& out)
{
    // All four corners are mapped because a turn or skew can make any of them the extreme one.
    // With the quarter turn 0 1 -1 0 0 0, the rectangle 10 20 110 50 becomes x -50..-20 and y
    // 10..110.
    double xs[4] = {r[0], r[2], r[0], r[2]}, ys[4] = {r[1], r[1], r[3], r[3]};
    for (int i = 0; i < 4; ++i) m.transform(&xs[i], &ys[i]);
    const double x0 = std::min({xs[0], xs[1], xs[2], xs[3]}), x1 = std::max({xs[0], xs[1], xs[2], xs[3]});
    const double y0 = std::min({ys[0], ys[1], ys[2], ys[3]}), y1 = std::max({ys[0], ys[1], ys[2], ys[3]});
    // Tested before the clamp, which would turn an infinite edge into the coordinate limit and
    // make it look like a real one.
    if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1))) return false;
    const double lim = Draw::kMaxCoordinate;
    out = TokenBox(std::clamp(x0, -lim, lim), std::clamp(y0, -lim, lim), std::clamp(x1, -lim, lim),
                   std::clamp(y1, -lim, lim));
    // For an empty rectangle out has already been written, so callers must go by the return value
    // and not by the box.
    return x0 < x1 && y0 < y1;
}

// The six entries pass in the order agg expects: x' = a*x + c*y + e and y' = b*x + d*y + f.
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
    // Nodes are told apart by the address of their object. A chain A, B, A ends at the second A
    // with false instead of going round until the depth cap.
    std::set<const void*> visited;
    for (std::size_t depth = 0; node && depth < Draw::kMaxParentDepth; ++depth) {
        if (!visited.insert(node.GetRep()).second) return false;
        const Field& f = *node;
        // The nearest node wins: a value set on the widget itself hides one inherited from a field
        // above it, so pick must return true only when it really found a value.
        if (pick(f)) return true;
        // f lives in the object that node holds, so the parent handle is copied out before node is
        // overwritten.
        FieldHandle parent = f.parent;
        node = std::move(parent);
    }
    return false;
}

// An angle in degrees snapped to the nearest quarter turn, in 0..270.
int QuarterTurn(double degrees)
{
    // lround has no defined result for NaN or infinity, so such an angle counts as no turn.
    if (!std::isfinite(degrees)) return 0;
    // Halves round away from zero, and the double modulo brings negative turns into range: -90
    // gives -1, then 3, so 270; 350 gives 4, then 0.
    const long q = std::lround(degrees / 90.0);
    return int(((q % 4) + 4) % 4) * 90;
}

// Bits of a PDF annotation's flags. Either one being set keeps the annotation out of
// DrawAnnotationAppearances.
constexpr std::uint32_t kHiddenFlag = 2, kNoViewFlag = 32;

// The normal appearance of an appearance dictionary in a state: the form
// itself, or the state's entry of a dictionary of forms.
Varn::ADP::Memory::SwapablePtr<Varn::ADP::Stream_XObject_Form> NormalAppearance(
    const Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_Appearance>& appearance, const std::string& state)
{
    using Form = Varn::ADP::Memory::SwapablePtr<Varn::ADP::Stream_XObject_Form>;
    if (!appearance) return {};
    Form form = appearance->normal.Get<Varn::ADP::Stream_XObject_Form>();
    // When there is a dictionary of states, a state with no entry gives a null form, which
    // DrawAppearance skips. A check box in state "Off" whose dictionary holds just "Yes" thus
    // draws nothing.
    if (const auto states = appearance->normal.Get<Varn::ADP::Dictionary_Appearance::StateForms>()) {
        const auto it = states->entries.find(state);
        form = it != states->entries.end() ? it->second : Form();
    }
    return form;
}

// The map that fits a form's box, turned by its matrix, onto a rectangle;
// false when either is empty.
bool FitBoxToRect(const std::array<double, 4>& box, const std::array<double, 6>& fm, const std::array<double, 4>& rect,
                  agg::trans_affine& fit)
{
    const agg::trans_affine matrix(fm[0], fm[1], fm[2], fm[3], fm[4], fm[5]);
    double xs[4] = {box[0], box[2], box[0], box[2]}, ys[4] = {box[1], box[1], box[3], box[3]};
    for (int i = 0; i < 4; ++i) matrix.transform(&xs[i], &ys[i]);
    const double x0 = std::min({xs[0], xs[1], xs[2], xs[3]}), x1 = std::max({xs[0], xs[1], xs[2], xs[3]});
    const double y0 = std::min({ys[0], ys[1], ys[2], ys[3]}), y1 = std::max({ys[0], ys[1], ys[2], ys[3]});
    // The comparisons are negated so that NaN is refused along with empty sizes, and the small
    // threshold keeps the divisions below from giving enormous scales.
    if (!(x1 - x0 > 1e-9) || !(y1 - y0 > 1e-9) || !(rect[2] > rect[0]) || !(rect[3] > rect[1])) return false;
    // Box 0 0 100 50 under the matrix 0 1 -1 0 0 0 spans x -50..0 and y 0..100. Onto the rectangle
    // 200 300 250 400 both scales are 1 and the shift is 250, 300. The form's own matrix is not
    // part of fit and still has to be applied before it.
    const double sx = (rect[2] - rect[0]) / (x1 - x0), sy = (rect[3] - rect[1]) / (y1 - y0);
    fit = agg::trans_affine(sx, 0, 0, sy, rect[0] - x0 * sx, rect[1] - y0 * sy);
    return true;
}

// The look built from a text or choice field's value, nothing stored.
bool BuildValueLook(const Varn::DAL::FormField& field, Varn::DAL::FormField::AppStmPlan& plan)
{
    if (const auto* text = dynamic_cast<const Varn::DAL::Text*>(&field)) {
        plan = text->BuildAppStm(text->GetText());
    } else if (const auto* combo = dynamic_cast<const Varn::DAL::ComboBox*>(&field)) {
        plan = combo->BuildAppStm(combo->GetSelection());
    } else if (const auto* list = dynamic_cast<const Varn::DAL::ListBox*>(&field)) {
        plan = list->BuildAppStm(list->GetSelection());
    } else {
        // plan stays untouched for any other class of field, and DrawBuiltFieldLook then leaves
        // the widget to its stored look.
        return false;
    }
    return true;
}

// An appearance state's name as text; a byte that is no UTF-8 becomes '?'.
std::wstring StateNameText(const std::string& name)
{
    return Bast::U8ToU16Lenient(name, [](unsigned char, std::wstring& out) { out.push_back(L'?'); });
}

// A URI as text: UTF-8 read as its characters, any other byte
// percent-encoded, so that the link still leads where the file says.
std::wstring UriText(const std::string& uri)
{
    // The callback writes the high half of the byte first: a lone 0xE9 becomes %E9.
    return Bast::U8ToU16Lenient(uri, [](unsigned char byte, std::wstring& out) {
        static const wchar_t digits[] = L"0123456789ABCDEF";
        out.push_back(L'%');
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0xF]);
    });
}

}  // namespace

// Works through the annotations in the order of the page's array. Each item runs in its own
// Guarded call, so a return inside the lambda ends that item alone and the loop goes on.
void Draw::DrawAnnotationAppearances()
{
    if (TokenizationDone()) return;
    const auto& pageDict = pdfPage->GetHandle();
    if (!pageDict || !pageDict->annots) return;
    // In mode 1 widgets are not painted into the page, since CollectFormFields makes control
    // tokens of them in that mode.
    const bool widgetsToo = tokenizer->drawSettings.formFieldMode != 1;
    ResourcesHandle formResources;
    Guarded([&] { formResources = pdfDocument->GetAcroFormResources(); });
    // Stays false unless the catalog is read and its form asks for new looks, so stored looks are
    // preferred by default.
    bool needAppearances = false;
    Guarded([&] {
        const auto& catalog = core->GetCatalog();
        needAppearances = catalog && catalog->acroForm && catalog->acroForm->needAppearances;
    });
    for (const auto& item : pageDict->annots->items) {
        Guarded([&] {
            if (item.first && widgetsToo) {
                const Field& w = *item.first;
                if ((w.annotationFlags & (kHiddenFlag | kNoViewFlag)) != 0) return;
                const FormHandle normal = NormalAppearance(w.appearance, w.appearanceState);
                // True means the widget is dealt with, even if nothing was painted. Drawing the
                // stored look as well would put two looks on top of each other.
                if (DrawBuiltFieldLook(item.first, normal, needAppearances)) return;
                DrawAppearance(normal, w.NormalizedRect(), formResources ? formResources : resources);
            } else if (item.second) {
                // An annotation without an appearance (most links) draws
                // nothing: its dictionary is looked at first, so that a
                // document of many thousand links does not make (and keep)
                // a typed annotation for each.
                if (!item.second.IsLoaded() && item.second.IsIndirect()) {
                    // The shortcut is taken only when the peek reports no error and finds a
                    // dictionary without AP. In every other case the typed annotation below
                    // decides.
                    Varn::COS::ObjectPtr found;
                    if (core->GetStore().PeekCOSObject(Varn::COS::NewObject(item.second.GetObjID()), found).empty() &&
                        found && found->IsDictionary() && !found->GetDictionary().Get("AP"))
                        return;
                }
                const Varn::ADP::Dictionary_Annotation& a = *item.second;
                if ((a.flags & (kHiddenFlag | kNoViewFlag)) != 0) return;
                DrawAppearance(NormalAppearance(a.appearance, a.appearanceState), a.NormalizedRect(), resources);
            }
        });
    }
}

// Gives a pointer into fieldPairs, or null when the page enumeration did not pair this widget with
// a field. The pointer must not be kept across a change to that list.
const Draw::FieldHandle* Draw::TerminalFieldOf(const FieldHandle& widget)
{
    // The page's widgets paired with their fields, once per page.
    if (!fieldPairsRead) {
        // Set before the enumeration, so that one that throws is not repeated for every further
        // widget; lookups then find no pair and return null.
        fieldPairsRead = true;
        Varn::DAL::FormFieldPairs pairs;
        Varn::DAL::EnumTerminalFormFields(Varn::DAL::Page(core, pdfPage->GetHandle()), pairs);
        for (const auto& pair : pairs) fieldPairs.emplace_back(pair.widget.GetRep(), pair.field);
    }
    const void* key = widget.GetRep();
    const auto it = std::find_if(fieldPairs.begin(), fieldPairs.end(), [&](const auto& p) { return p.first == key; });
    return it == fieldPairs.end() ? nullptr : &it->second;
}

// The widget's picture as the viewer shows it (its stored look, or the
// one built from its value where the form asks for that), rendered at the
// drawing resolution over the widget's area, as a bitmap token.
void Draw::AddWidgetPicture(const FieldHandle& widget, const TokenBox& area, int widgetRotation)
{
    const FieldHandle* terminal = TerminalFieldOf(widget);
    if (!terminal) return;
    const auto field = Varn::DAL::FormField::Create(core, pdfPage->GetHandle(), *terminal, widget);
    if (!field) return;
    // At a resolution of 144 the scale is 2, so an area of 100 by 20 becomes 200 by 40 pixels. The
    // lower bound of 1 keeps a zero or negative setting from giving an empty or negative size.
    const double scale = std::max(1, options->ImageResolution) / 72.0;
    const double w = std::round((area.x1 - area.x0) * scale), h = std::round((area.y1 - area.y0) * scale);
    if (!(w >= 1) || !(h >= 1)) return;
    // The sizes are still doubles here, so the product cannot wrap. Both limits must be tested
    // before the casts to 32 bits below.
    if (w * h > double(kMaxWidgetPixels)) {
        Warn(kFieldsFn, L"form-field widget too large to picture");
        return;
    }
    // The first picture that would pass the budget gives the warning and moves the counter to one
    // above the limit. From then on each further widget, however small, fails this test and is
    // skipped silently.
    if (widgetPicturePixels + w * h > kMaxPageWidgetPixels) {
        if (widgetPicturePixels <= kMaxPageWidgetPixels)
            Warn(kFieldsFn, L"form-field widget pictures of the page beyond their budget");
        widgetPicturePixels = kMaxPageWidgetPixels + 1;
        return;
    }
    widgetPicturePixels += w * h;
    const int format = options->ImageColorFormat;
    // Formats 0 and 1 take one byte a pixel, the others three. Rows are packed without padding, so
    // 200 pixels in three components make a row of 600 bytes.
    const std::uint32_t components = format <= 1 ? 1 : 3;
    const auto width = std::uint32_t(w), height = std::uint32_t(h);
    const std::uint32_t rowLength = width * components;
    // Starting at 255 leaves what Render does not paint at the full value of each component.
    std::vector<std::uint8_t> pixels(std::size_t(rowLength) * height, 255);
    // The turn still missing between widget and page, brought into 0..359: page 90 and widget 90
    // give 0, page 0 and widget 90 give 270.
    const std::int32_t turn = ((pdfPage->GetRotation().Get() - widgetRotation) % 360 + 360) % 360;
    // The row length is made signed before it is negated; negating the unsigned value would wrap
    // to a large positive number.
    field->Render(0, pixels.data(), width, height, Document::GetColorSpaceVarn(format), {}, false,
                  -std::int32_t(rowLength), widget->NormalizedRect(), turn);
    if (noBitmapsYet) ++tokenizer->bitmapCounter;
    auto image = std::make_shared<Image>(pixels.data(), pixels.size(), width, height);
    const std::uint16_t noTurn = 0;
    const Bast::Rect<UnitImageSpace> whole(0, 0, 1, 1);
    // Not marked as the drawer's own picture (extra 0): the text the widget
    // shows stays in the page's text over it.
    tokenizer->AddBitmapToken(std::make_unique<BitmapToken>(area, std::uint8_t(0), &noTurn, drawOrder, 0xFFFFFF,
                                                            &whole, std::uint8_t(0), 0, std::move(image)));
    ++drawOrder;
}

// Returns false when the caller should draw the stored look, and true when the widget is finished
// with. A stored look counts only if its box has width and height; it is kept unless the form asks
// for new looks.
bool Draw::DrawBuiltFieldLook(const FieldHandle& widget, const FormHandle& normal, bool needAppearances)
{
    std::array<double, 4> box{};
    const bool stored = normal && normal->GetBBox(box) && box[0] != box[2] && box[1] != box[3];
    if (stored && !needAppearances) return false;
    const void* key = widget.GetRep();
    const FieldHandle* terminal = TerminalFieldOf(widget);
    if (!terminal) return false;
    // A field the look cannot be built for keeps its stored look.
    Varn::DAL::FormField::AppStmPlan plan;
    try {
        using Kind = Varn::DAL::FormField::Kind;
        const Kind kind = Varn::DAL::FormField::GetType(*terminal);
        // Buttons, signatures and other kinds leave here, before a field object is created for
        // them.
        if (kind != Kind::TextKind && kind != Kind::ComboBoxKind && kind != Kind::ListBoxKind) return false;
        const auto field = Varn::DAL::FormField::Create(core, pdfPage->GetHandle(), *terminal, widget);
        if (!field || !BuildValueLook(*field, plan)) return false;
    } catch (const Bast::Errors& e) {
        Warn(e);
        return false;
    }
    const Varn::DAL::FormField::AppStmLook& k = plan.look;
    // A built look without area still counts as handled: nothing is drawn, the stored look
    // included.
    if (!(k.w > 0) || !(k.h > 0)) return true;
    // Resources of the drawing alone: the form's fonts and the one the text
    // names, nothing put in the document.
    ResourcesHandle res;
    res.New();
    res->font.New();
    const auto& acroForm = core->GetCatalog()->acroForm;
    // The entries are copied into the fresh dictionary, so the slot added below never reaches the
    // form's own font list.
    if (acroForm && acroForm->defaultResources && acroForm->defaultResources->font)
        for (const auto& [name, font] : acroForm->defaultResources->font->entries) res->font->entries[name] = font;
    // The lookup adds an empty slot when the name is missing. A font of the form under that name
    // wins, then the one the plan brings, then a temporary standard font.
    auto& slot = res->font->entries[k.fontName];
    if (!slot) slot = k.drFont ? k.drFont : core->GetTemporaryStdFont(k.standardId);
    const std::array<double, 6> m = k.rotated ? k.matrix : std::array<double, 6>{1, 0, 0, 1, 0, 0};
    agg::trans_affine fit;
    if (!FitBoxToRect({0, 0, k.w, k.h}, m, widget->NormalizedRect(), fit)) return true;
    // Parsed before Save, so that content which throws here leaves no saved state behind.
    const Varn::ADP::Content::Operators ops =
        Varn::ADP::Content::ReadOperators(plan.content, core->GetStore().GetFormat().versionCode, false);
    if (!Save()) return true;
    textMatrix.reset();
    lineMatrix.reset();
    // Premultiplied, so that fit acts first and the page's matrix after it: from the look's box to
    // the widget's rectangle, then to the page.
    state->ctm.premultiply(fit);
    try {
        WalkForm(key, m, res, [&] { RunOperators(ops); });
    } catch (...) {
        // Every successful Save needs its Restore, on the error path too, or the following
        // annotations would be drawn under this widget's matrix.
        Restore();
        throw;
    }
    Restore();
    return true;
}

// The form's box, turned by its matrix, is fitted to the annotation's
// rectangle.
void Draw::DrawAppearance(const FormHandle& form, const std::array<double, 4>& rect, const ResourcesHandle& fallback)
{
    if (!form) return;
    std::array<double, 4> box;
    std::array<double, 6> fm{1, 0, 0, 1, 0, 0};
    if (!form->GetBBox(box) || !form->GetMatrix(fm)) return;
    agg::trans_affine fit;
    if (!FitBoxToRect(box, fm, rect, fit)) return;
    if (!Save()) return;
    // The page's resources are swapped for fallback while DrawForm runs and put back on both ways
    // out; otherwise later drawing would look names up in the wrong dictionary.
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
            // The first of the two that is a URI action with a non-empty address wins. A link with
            // neither, such as a jump within the document, gives no area.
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
            // Exactly one quadrilateral replaces the annotation's rectangle, by its bounds,
            // whatever the order of its points: 10 30 90 30 10 20 90 20 gives 10 20 90 30. Several
            // quadrilaterals, or one without area, keep the rectangle.
            if (q.size() == 8) {
                const double x0 = std::min({q[0], q[2], q[4], q[6]}), x1 = std::max({q[0], q[2], q[4], q[6]});
                const double y0 = std::min({q[1], q[3], q[5], q[7]}), y1 = std::max({q[1], q[3], q[5], q[7]});
                if (x0 < x1 && y0 < y1) r = {x0, y0, x1, y1};
            }
            TokenBox box;
            if (!UserRectToPage(m, r, box)) return;
            LinkArea area;
            area.x1 = box.x0, area.y1 = box.y0, area.x2 = box.x1, area.y2 = box.y1;
            area.uri = UriText(uri);
            tokenizer->linkAreas.push_back(std::move(area));
        });
    }
}

// Mode 1 turns widgets into control tokens and mode 2 into bitmap tokens by way of
// AddWidgetPicture; in other modes no token is added here.
void Draw::CollectFormFields()
{
    // Widgets join the page once: a later pass finds them in the tokens.
    if (TokenizationDone()) return;
    const auto& pageDict = pdfPage->GetHandle();
    if (!pageDict || !pageDict->annots) return;
    const int mode = tokenizer->drawSettings.formFieldMode;
    const agg::trans_affine m = UserToPage(*pdfPage);
    // The distinct parents of check and radio buttons met so far on this page; a parent's place in
    // the list gives its group number.
    std::vector<const void*> parents;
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
                // The direction of the turned x axis gives the angle: the matrix 0 1 -1 0 0 0 has
                // atan2(1, 0), so 90. The stored look goes before the widget's characteristics,
                // which are read only when there is no look.
                if (normal->GetMatrix(fm)) rotation = QuarterTurn(std::atan2(fm[1], fm[0]) * 180.0 / 3.14159265358979);
            } else if (w.characteristics) {
                rotation = w.characteristics->Rotation();
            }
            tokenizer->SetInterpreterMarkA();
            // The control token is given no angle, so only a widget whose turn equals the page's
            // becomes one.
            if (mode == 1 && rotation == pdfPage->GetRotation().Get()) {
                std::string type;
                FindInFieldChain(widget, [&](const Field& f) {
                    if (f.fieldType.empty()) return false;
                    type = f.fieldType;
                    return true;
                });
                std::int64_t flags = 0;
                FindInFieldChain(widget, [&](const Field& f) {
                    // Flags that are present but zero end the search too: they override what a
                    // parent sets, unlike flags that are absent.
                    if (!f.flags) return false;
                    flags = f.flags->value;
                    return true;
                });
                int kind = 0, group = 0;
                std::uint8_t controlFlags = 0;
                std::vector<std::wstring> texts;
                if (type == "Btn") {
                    // Bit 0x10000 marks a push button. Its token has exactly two texts, the
                    // caption and the one for the pressed state, left empty where not given.
                    if (flags & 0x10000) {
                        controlFlags = 1;
                        texts.resize(2);
                        if (w.characteristics) {
                            texts[0] = w.characteristics->caption;
                            texts[1] = w.characteristics->downCaption.value_or(std::wstring());
                        }
                    } else {
                        // Both bits of 0xC000 are needed for the value 4; either one alone gives
                        // 2, the same as neither.
                        controlFlags = (flags & 0xC000) == 0xC000 ? 4 : 2;
                        texts.push_back(StateNameText(w.appearanceState));
                        const void* parent = w.parent ? w.parent.GetRep() : nullptr;
                        const auto it = std::find(parents.begin(), parents.end(), parent);
                        // Groups count from 1 in order of first appearance: buttons with the
                        // parents P, Q, P get 1, 2, 1.
                        if (it != parents.end()) {
                            group = int(it - parents.begin()) + 1;
                        } else {
                            parents.push_back(parent);
                            group = int(parents.size());
                        }
                    }
                } else if (type == "Tx") {
                    kind = 1;
                    // Bit 0x1000 marks a multi-line text field.
                    controlFlags = (flags & 0x1000) ? 2 : 0;
                } else if (type == "Ch") {
                    kind = 2;
                    // The combo, editable and sorted bits move down to 1, 2 and 4: flags of
                    // 0x60000, an editable combo box, give 3.
                    controlFlags = std::uint8_t(((flags & 0x20000) ? 1 : 0) | ((flags & 0x40000) ? 2 : 0) |
                                                ((flags & 0x80000) ? 4 : 0));
                    FindInFieldChain(widget, [&](const Field& f) {
                        if (!f.options) return false;
                        for (const auto& option : f.options->items) {
                            if (option.first) {
                                texts.push_back(option.first->text);
                            } else if (option.second) {
                                const auto& pair = option.second->items;
                                // A pair holds the export value and then the text shown, so the
                                // second is preferred: "DE", "Germany" gives "Germany". An
                                // unusable pair still adds an empty text, which keeps the later
                                // options at their positions.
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
            } else if (mode == 2 && normal) {
                std::array<double, 4> box{};
                // A stored look whose box has no width or no height has nothing to picture.
                if (!normal->GetBBox(box) || box[0] == box[2] || box[1] == box[3]) return;
                AddWidgetPicture(widget, area, rotation);
            }
        });
    }
}

}  // namespace Corvane::Morx::PDF
