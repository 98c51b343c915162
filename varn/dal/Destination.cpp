#include "varn/dal/Destination.h"

#include <cmath>

#include "varn/Errors.h"
#include "varn/adp/Action.h"
#include "varn/dal/Core.h"
#include "varn/dal/NameTree.h"
#include "varn/dal/Page.h"

namespace Corvane::Varn::DAL {

namespace {

// The 1-based number an integer page element (counting from 0) stands
// for; 0 (none) for a negative one.
std::uint32_t DestinationNumberOf(std::int32_t fromZero) noexcept
{
    return fromZero < 0 ? 0u : static_cast<std::uint32_t>(fromZero) + 1u;
}

}  // namespace

Destination::Destination(const char* function, std::shared_ptr<Core> c, bool isRemote, std::uint32_t number)
    : core(isRemote ? nullptr : std::move(c)), remote(isRemote), pageNumber(number)
{
    if (number == 0) CORVANE_THROW(ERR_WRONG_PARAM, function);
    if (!remote && !core) CORVANE_THROW(ERR_WRONG_PARAM, function);
}

Destination::Destination(bool isRemote, const TypedHandle& dest, std::shared_ptr<Core> c)
    : core(isRemote ? nullptr : std::move(c)), remote(isRemote)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Destination::Destination";
    if (!dest || (!remote && !core)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const ADP::Memory::AutoLockPtr pin(dest);
    const ADP::Destination& d = *dest;
    switch (d.pageForm) {
    case ADP::Destination::PageForm::Object:
        if (!remote) page = d.page;
        break;
    case ADP::Destination::PageForm::Number:
        pageNumber = DestinationNumberOf(d.pageNumber);
        break;
    case ADP::Destination::PageForm::Null:
        break;
    }
    fitType = static_cast<std::int32_t>(d.fitType);
    left = d.left;
    right = d.right;
    top = d.top;
    bottom = d.bottom;
    zoom = d.zoom;
}

Destination::Destination(bool isRemote, const NameHandle& n, std::shared_ptr<Core> c)
    : core(isRemote ? nullptr : std::move(c)), kind(kindNamed), remote(isRemote)
{
    if (!n) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Destination::Destination");
    name = n->value;
}

Destination::Destination(bool isRemote, const StringHandle& s, std::shared_ptr<Core> c)
    : core(isRemote ? nullptr : std::move(c)), kind(kindNamed), remote(isRemote)
{
    if (!s) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Destination::Destination");
    stringName = s->value;
}

Destination::Destination(std::shared_ptr<Core> c, bool isRemote, std::uint32_t number, double l, double t, double z)
    : Destination("Corvane::Varn::DAL::Destination::Destination", std::move(c), isRemote, number)
{
    fitType = fitXYZ;
    left = l;
    top = t;
    zoom = z;
}

Destination::Destination(const std::shared_ptr<Page>& p, double l, double t, double z)
{
    if (!p) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Destination::Destination");
    core = p->GetCore();
    page = p->GetHandle();
    fitType = fitXYZ;
    left = l;
    top = t;
    zoom = z;
}

Destination::Destination(std::shared_ptr<Core> c, bool isRemote, std::uint32_t number, bool bounded)
    : Destination("Corvane::Varn::DAL::Destination::Destination", std::move(c), isRemote, number)
{
    fitType = bounded ? fitFitB : fitFit;
}

Destination::Destination(std::shared_ptr<Core> c, bool isRemote, std::uint32_t number, double coordinate,
                         bool horizontal, bool bounded)
    : Destination("Corvane::Varn::DAL::Destination::Destination", std::move(c), isRemote, number)
{
    if (horizontal) {
        fitType = bounded ? fitFitBH : fitFitH;
        top = coordinate;
    } else {
        fitType = bounded ? fitFitBV : fitFitV;
        left = coordinate;
    }
}

Destination::Destination(std::shared_ptr<Core> c, bool isRemote, std::uint32_t number, double l, double b, double r,
                         double t)
    : Destination("Corvane::Varn::DAL::Destination::Destination", std::move(c), isRemote, number)
{
    if (std::isnan(l) || std::isnan(b) || std::isnan(r) || std::isnan(t))
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Destination::Destination");
    fitType = fitFitR;
    left = l;
    bottom = b;
    right = r;
    top = t;
}

Destination::~Destination()
{
    page.Reset();
    core.reset();
}

std::shared_ptr<Page> Destination::GetPage() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Destination::GetPage";
    if (page) return std::make_shared<Page>(core, page);
    if (pageNumber == 0) {
        if (name.empty() && stringName.empty()) return {};
        if (remote) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
        return GetNamedDestination()->GetPage();
    }
    if (remote) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    const PageList& pages = core->GetPages();
    if (pageNumber > pages.size())
        CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn, Bast::ToWStr(pageNumber),
                      Bast::ToWStr(static_cast<unsigned long long>(pages.size())));
    return std::make_shared<Page>(core, pages[pageNumber - 1]);
}

std::uint32_t Destination::GetPageNo() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Destination::GetPageNo";
    if (pageNumber != 0) return pageNumber;
    if (page) {
        const std::uint32_t n = core->GetPageNumber(page.GetRep());
        if (n == 0) {
            const COS::ObjID id = page.IsIndirect() ? page.GetObjID() : COS::ObjID();
            CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<unsigned long long>(id.number)),
                          Bast::ToWStr(static_cast<unsigned>(id.generation)));
        }
        return n;
    }
    if (name.empty() && stringName.empty()) return 0;
    if (remote) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    return GetNamedDestination()->GetPageNo();
}

std::int32_t Destination::GetExplicitType() const
{
    if (kind != kindExplicit)
        CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, "Corvane::Varn::DAL::Destination::GetExplicitType");
    return fitType;
}

double Destination::GetZoom() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Destination::GetZoom";
    if (kind == kindExplicit) {
        if (fitType != fitXYZ) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
        return zoom;
    }
    if (remote) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    return GetNamedDestination()->GetZoom();
}

std::string Destination::GetName() const
{
    if (kind != kindNamed) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, "Corvane::Varn::DAL::Destination::GetName");
    return name;
}

std::shared_ptr<Destination> Destination::GetNamedDestination() const
{
    if (kind != kindNamed) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Destination::GetNamedDestination");
    const TypedHandle found =
        !name.empty() ? NameTreeGetDestADPName(core, name) : NameTreeGetDestADPStr(core, stringName);
    return std::make_shared<Destination>(false, found, core);
}

Destination::TypedHandle Destination::MakeADPObjectD() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Destination::MakeADPObjectD";
    if (kind != kindExplicit) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    auto d = std::make_unique<ADP::Destination>();
    if (page) {
        d->pageForm = ADP::Destination::PageForm::Object;
        d->page = page;
    } else if (pageNumber == 0) {
        d->pageForm = ADP::Destination::PageForm::Null;
    } else if (remote) {
        if (pageNumber - 1u > static_cast<std::uint32_t>(INT32_MAX)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
        d->pageForm = ADP::Destination::PageForm::Number;
        d->pageNumber = static_cast<std::int32_t>(pageNumber - 1u);
    } else {
        // A page of this document is named by its object.
        const PageList& pages = core->GetPages();
        if (pageNumber > pages.size())
            CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn, Bast::ToWStr(pageNumber),
                          Bast::ToWStr(static_cast<unsigned long long>(pages.size())));
        d->pageForm = ADP::Destination::PageForm::Object;
        d->page = pages[pageNumber - 1];
    }
    d->fitType = static_cast<ADP::Destination::FitType>(fitType);
    d->left = left;
    d->right = right;
    d->top = top;
    d->bottom = bottom;
    d->zoom = zoom;
    return TypedHandle::Make(std::move(d));
}

Destination::NameHandle Destination::MakeADPObjectN() const
{
    if (kind != kindNamed || name.empty())
        CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, "Corvane::Varn::DAL::Destination::MakeADPObjectN");
    return NameHandle::Make(std::make_unique<ADP::Name>(name));
}

Destination::StringHandle Destination::MakeADPObjectS() const
{
    if (kind != kindNamed || stringName.empty())
        CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, "Corvane::Varn::DAL::Destination::MakeADPObjectS");
    auto s = std::make_unique<ADP::ByteString>();
    s->value = stringName;
    return StringHandle::Make(std::move(s));
}

DestinationForms WriteDestination(const std::shared_ptr<Destination>& dest)
{
    if (!dest) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::WriteDestination");
    DestinationForms out;
    if (dest->GetKind() == Destination::kindExplicit) out.dest = dest->MakeADPObjectD();
    else if (!dest->GetName().empty()) out.name = dest->MakeADPObjectN()->value;
    else out.stringName = dest->MakeADPObjectS()->value;
    return out;
}

std::shared_ptr<Destination> GetActionDestination(const ADP::Dictionary_Action& action,
                                                  const std::shared_ptr<Core>& core)
{
    if (const auto d = action.destination.Get<ADP::Destination>()) return std::make_shared<Destination>(false, d, core);
    if (const std::string* name = action.destination.Get<ADP::NameForm>(); name && !name->empty())
        return std::make_shared<Destination>(false, Destination::NameHandle::Make(std::make_unique<ADP::Name>(*name)),
                                             core);
    if (const std::string* string = action.destination.Get<ADP::StringForm>(); string && !string->empty()) {
        auto s = std::make_unique<ADP::ByteString>();
        s->value = *string;
        return std::make_shared<Destination>(false, Destination::StringHandle::Make(std::move(s)), core);
    }
    return {};
}

}  // namespace Corvane::Varn::DAL
