/*
 * Guards typed access to screen, movie and sound annotations, which share one annotation handle.
 * Each constructor refuses a dictionary of another subtype, and each getter tests the handle and
 * subtype again before reading. Most of the work lies in a screen's line colour, which is found by
 * parsing the drawing operators of its normal appearance and then converted by the core's colour
 * helper.
 */
#include "varn/dal/MediaAnnotations.h"

#include "varn/Errors.h"
#include "varn/dal/Action.h"
#include "varn/adp/ColorSpace.h"
#include "varn/adp/Document.h"
#include "varn/adp/Form.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/helpers/Colors.h"

namespace Corvane::Varn::DAL {

namespace {

// The empty-handle test must come first, because the subtype test reads through the handle. The
// two failures raise different errors, and a mismatch carries the subtype found as its data.
void MediaRequire(const Annotation::AnnotHandle& annot, ADP::AnnotationSubtype own, const char* fn)
{
    if (!annot) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    if (annot->subtype != own) CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<int>(annot->subtype)));
}

void MediaCheckSubtype(const Annotation::AnnotHandle& annot, ADP::AnnotationSubtype own, const char* fn)
{
    if (annot->subtype != own) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<int>(annot->subtype)));
}

}  // namespace

Screen::Screen(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c) : Annotation(std::move(a), std::move(p), std::move(c))
{
    // Reads the base class's annot, since the parameter was moved from in the initialiser list.
    MediaCheckSubtype(annot, ADP::Screen, "Corvane::Varn::DAL::Screen::Screen");
}

Screen::~Screen() = default;

std::wstring Screen::GetTitle() const
{
    MediaRequire(annot, ADP::Screen, "Corvane::Varn::DAL::Screen::GetTitle");
    return annot->title;
}

std::shared_ptr<Action> Screen::GetAction() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Screen::GetAction";
    MediaRequire(annot, ADP::Screen, fn);
    if (!annot->screen.action) return {};
    return Action::Create(annot->screen.action, core);
}

std::vector<double> Screen::GetLineColor(std::int32_t kind) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Screen::GetLineColor";
    MediaRequire(annot, ADP::Screen, fn);
    // Checked before the appearance is looked at, so a bad kind fails even where the fallback
    // below would ignore it.
    if (kind < 1 || kind > 6) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(kind));
    const auto ap = annot->appearance;
    const FormHandle form = ap ? ap->normal.Get<ADP::Stream_XObject_Form>() : FormHandle();
    // The fallback returns the annotation's own colour without applying kind, so the number of
    // components may differ from what kind asks for.
    if (!form) return GetColor().GetComponents();
    namespace C = ADP::Content;
    ADP::Memory::AutoLockPtr pin(form);
    const C::Operators ops = C::ReadOperators(form->GetData(), core->GetStore().GetFormat().versionCode, false);
    std::vector<double> rgb;
    for (const auto& op : ops) {
        // The parsed list can hold null entries.
        if (!op) continue;
        if (op->GetType() == C::Code::RG) {
            const auto& rg = static_cast<const C::Operator_RG&>(*op);
            rgb = {rg.Get(0), rg.Get(1), rg.Get(2)};
            break;
        }
        if (op->GetType() == C::Code::G) {
            const double g = static_cast<const C::Operator_G&>(*op).Get(0);
            // A gray g becomes the RGB triple (g, g, g), so 0.5 gives 0.5, 0.5, 0.5 and both
            // operators share the DeviceRGB conversion below.
            rgb = {g, g, g};
            break;
        }
    }
    if (rgb.empty()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    ColorSpacePtr space;
    space.New();
    space->family = ADP::ColorSpaceParams::DeviceRGB;
    std::vector<double> out;
    core->GetColors().ConvertColor(space, rgb, kind, out);
    return out;
}

Movie::Movie(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c) : Annotation(std::move(a), std::move(p), std::move(c))
{
    MediaCheckSubtype(annot, ADP::Movie, "Corvane::Varn::DAL::Movie::Movie");
}

Movie::~Movie() = default;

Sound::Sound(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c)
    : MarkupAnnotation(std::move(a), std::move(p), std::move(c))
{
    MediaCheckSubtype(annot, ADP::Sound, "Corvane::Varn::DAL::Sound::Sound");
}

Sound::~Sound() = default;

std::string Sound::GetIcon() const
{
    MediaRequire(annot, ADP::Sound, "Corvane::Varn::DAL::Sound::GetIcon");
    return annot->sound.icon;
}

}  // namespace Corvane::Varn::DAL
