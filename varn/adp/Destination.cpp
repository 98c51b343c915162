/*
 * Turns a destination array into typed fields and back. The constructor checks the page element
 * first, then the fit name, then the parameter count and values that this fit type allows, and
 * throws ERR_PDF_SYNTAX at the first mismatch. It ends by keeping the source object and a snapshot
 * of the fields; SaveSerialize compares the current fields with that snapshot to choose between
 * copying the source and building a new array. Walk passes the page on to a document walk, after
 * checking that an indirect one really is a page.
 */
#include "varn/adp/Destination.h"

#include <cmath>
#include <string>

#include "varn/Errors.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

namespace {

constexpr const char* kReadName = "Corvane::Varn::ADP::Destination::Destination";
// A first element that is neither a page nor null is read as a page number.
constexpr const char* kPageNumberName = "Corvane::Varn::ADP::GetInteger";
// Indexed by the numeric value of FitType, so the order here must match the enum's; both lookups
// below cast between index and enumerator.
constexpr const char* fitNames[] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};

// NaN never equals itself, so with plain == a destination holding an unset coordinate would always
// look changed and never be written back from its source.
bool SameNumber(double a, double b) noexcept { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

const char* FitTypeName(Destination::FitType type) noexcept
{
    const auto i = static_cast<std::size_t>(type);
    // A value outside the enum falls back to "Fit" instead of reading past the table.
    return i < std::size(fitNames) ? fitNames[i] : "Fit";
}

// Matching is exact and case-sensitive; on false, out keeps its previous value.
bool FitTypeOf(std::string_view name, Destination::FitType& out) noexcept
{
    for (std::size_t i = 0; i < std::size(fitNames); ++i)
        if (name == fitNames[i]) {
            out = static_cast<Destination::FitType>(i);
            return true;
        }
    return false;
}

bool Destination::State::operator==(const State& o) const
{
    return pageForm == o.pageForm && page == o.page && pageNumber == o.pageNumber && fitType == o.fitType &&
           SameNumber(left, o.left) && SameNumber(top, o.top) && SameNumber(right, o.right) &&
           SameNumber(bottom, o.bottom) && SameNumber(zoom, o.zoom);
}

Destination::State Destination::Current() const noexcept
{
    // The page is captured as its GetRep() pointer, so the comparison is by identity: pointing the
    // destination at another page counts as a change, editing the page's own content does not.
    return State{pageForm, page.GetRep(), pageNumber, fitType, left, top, right, bottom, zoom};
}

Destination::Destination(Document& doc, const COS::ObjectPtr& object) : CommonProperties(kindValue, object)
{
    if (!object->IsArray()) CORVANE_THROW(ERR_PDF_SYNTAX, kReadName);
    const COS::Array& a = object->GetArray();
    if (a.Count() < 2) CORVANE_THROW(ERR_PDF_SYNTAX, kReadName);
    const COS::ObjectPtr first = a.Get(0);
    if (first->IsReference() || first->IsDictionary()) {
        page = GetSwapablePtr<Dictionary_Page>(doc, first, false);
        // What is no page has to be a page number, and is not one.
        if (!page) CORVANE_THROW(ERR_PDF_SYNTAX, kPageNumberName, L"page");
        pageForm = PageForm::Object;
    } else if (first->IsNull()) {
        pageForm = PageForm::Null;
    } else if (first->IsNumber()) {
        const double n = first->ToDouble();
        // Written as a negated range test so that NaN is rejected too. The upper bound keeps the
        // cast below within int32; a fraction is cut off, so 3.7 gives page 3.
        if (!(n >= 0 && n < 2147483647.0)) CORVANE_THROW(ERR_PDF_SYNTAX, kReadName, L"page number");
        pageForm = PageForm::Number;
        pageNumber = static_cast<std::int32_t>(n);
    } else {
        CORVANE_THROW(ERR_PDF_SYNTAX, kPageNumberName, L"page");
    }
    const COS::ObjectPtr fit = a.Get(1);
    if (!fit->IsName() || !FitTypeOf(fit->Text(), fitType)) CORVANE_THROW(ERR_PDF_SYNTAX, kReadName, L"fit type");
    const std::size_t n = a.Count();
    // Reads element i if the array has it. A missing element leaves the member's default, while an
    // explicit null stores nullValue, so [page /XYZ] and [page /XYZ null null null] give the same
    // fields.
    auto param = [&](std::size_t i, double& out, double nullValue) {
        if (i >= n) return;
        const COS::ObjectPtr v = a.Get(i);
        if (v->IsNull()) {
            out = nullValue;
        } else if (v->IsNumber()) {
            out = v->ToDouble();
            if (!std::isfinite(out)) CORVANE_THROW(ERR_PDF_SYNTAX, kReadName, L"parameter");
        } else {
            CORVANE_THROW(ERR_PDF_SYNTAX, kReadName, L"parameter");
        }
    };
    switch (fitType) {
    case FitType::XYZ:
        // Trailing parameters may be left out here, but surplus ones are an error. FitR below
        // instead needs all four.
        if (n > 5) CORVANE_THROW(ERR_PDF_SYNTAX, kReadName, L"count");
        param(2, left, kUnset);
        param(3, top, kUnset);
        param(4, zoom, 0);
        break;
    case FitType::Fit:
    case FitType::FitB:
        if (n != 2) CORVANE_THROW(ERR_PDF_SYNTAX, kReadName, L"count");
        break;
    case FitType::FitH:
    case FitType::FitBH:
        if (n > 3) CORVANE_THROW(ERR_PDF_SYNTAX, kReadName, L"count");
        param(2, top, kUnset);
        break;
    case FitType::FitV:
    case FitType::FitBV:
        if (n > 3) CORVANE_THROW(ERR_PDF_SYNTAX, kReadName, L"count");
        param(2, left, kUnset);
        break;
    case FitType::FitR:
        if (n != 6) CORVANE_THROW(ERR_PDF_SYNTAX, kReadName, L"count");
        // The array order is left, bottom, right, top, which differs from the member order;
        // SaveSerialize must write the same sequence.
        param(2, left, 0);
        param(3, bottom, 0);
        param(4, right, 0);
        param(5, top, 0);
        break;
    }
    source = object;
    // Must come after every field is set, since any later assignment would count as a change when
    // saving.
    read = Current();
}

void Destination::SaveSerialize(COS::ObjectPtr& out) const
{
    // A destination built in code has no source and is always written out in full.
    if (source && Current() == read) {
        out = COS::NewObject(*source);
        return;
    }
    COS::ObjectPtr array = COS::NewArray();
    COS::Array& a = array->GetArray();
    COS::ObjectPtr v;
    switch (pageForm) {
    case PageForm::Object:
        // A default-constructed destination has PageForm::Object and no page, so it cannot be
        // saved until a page is set or another form is chosen.
        if (!page) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::ADP::Destination::SaveSerialize", L"page");
        SaveSerializeToObject(v, page);
        break;
    case PageForm::Number: MakeInteger(v, pageNumber); break;
    case PageForm::Null: MakeNull(v); break;
    }
    a.PushBack(std::move(v));
    MakeName(v, FitTypeName(fitType));
    a.PushBack(std::move(v));
    // Appends one parameter. With nullWhenUnset, a value equal to unset becomes null, so a zoom of
    // 0 is written as null; otherwise NaN is written as 0, because FitR takes four real numbers.
    auto number = [&](double d, bool nullWhenUnset, double unset) {
        COS::ObjectPtr e;
        if (nullWhenUnset && SameNumber(d, unset)) {
            MakeNull(e);
        } else {
            MakeDouble(e, std::isnan(d) ? 0 : d);
        }
        a.PushBack(std::move(e));
    };
    switch (fitType) {
    case FitType::XYZ:
        number(left, true, kUnset);
        number(top, true, kUnset);
        number(zoom, true, 0);
        break;
    case FitType::Fit:
    case FitType::FitB: break;
    case FitType::FitH:
    case FitType::FitBH: number(top, true, kUnset); break;
    case FitType::FitV:
    case FitType::FitBV: number(left, true, kUnset); break;
    case FitType::FitR:
        number(left, false, 0);
        number(bottom, false, 0);
        number(right, false, 0);
        number(top, false, 0);
        break;
    }
    out = std::move(array);
}

void Destination::Walk(TypedWalk& walk) const
{
    // A destination naming an object that is no page (a damaged link) leads
    // nowhere: the walk does not try to load it as a page.
    if (page && page.IsIndirect()) {
        COS::ObjectPtr found;
        const Bast::Errors errors = walk.GetDocument().PeekClassState(COS::NewObject(page.GetObjID()), found);
        if (!errors.empty() || !found || !Dictionary_Page::Accepts(*found, false)) return;
    }
    // A direct page skips the check above and is passed on as it is.
    walk.Reach(page);
}

}  // namespace Corvane::Varn::ADP
