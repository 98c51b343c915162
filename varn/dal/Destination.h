#pragma once
// A place in a document: explicit (a target page, one of the eight fit
// types and their coordinates) or named (a PDF name or string that the
// document's Dests dictionary or Dests name tree maps to an explicit one).
//
// Page numbers count from 1 here, for this document's pages and for a
// remote document's alike. The file counts a page given by number from 0:
// an integer read from a destination array is taken as that number + 1,
// and a remote destination is written with number - 1. A local
// destination made from a number is written with the page's reference.
//
// A remote destination (in another file) holds no core. Destinations are
// immutable; the writers turn them back into typed objects with
// MakeADPObjectD, MakeADPObjectN or MakeADPObjectS, and WriteDestination
// picks the one matching the form the destination was read in.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "varn/adp/Destination.h"
#include "varn/adp/Values.h"

namespace Corvane::Varn::ADP {
class Dictionary_Action;
}

namespace Corvane::Varn::DAL {

class Core;
class Page;

class Destination {
public:
    enum Kind : std::int32_t { kindExplicit = 0, kindNamed = 1 };
    // The fit types, as ADP::Destination::FitType numbers them.
    enum Fit : std::int32_t { fitXYZ = 0, fitFit, fitFitH, fitFitV, fitFitR, fitFitB, fitFitBH, fitFitBV };
    static constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

    using TypedHandle = ADP::Memory::SwapablePtr<ADP::Destination>;
    using NameHandle = ADP::Memory::SwapablePtr<ADP::Name>;
    using StringHandle = ADP::Memory::SwapablePtr<ADP::ByteString>;
    using PageHandle = ADP::Memory::SwapablePtr<ADP::Dictionary_Page>;

    // From a typed destination array: an empty one, or an empty core for a
    // local one, raise ERR_WRONG_PARAM. The page object is kept only when
    // local; an integer page becomes number + 1, a null page none.
    Destination(bool remote, const TypedHandle& dest, std::shared_ptr<Core> core);
    // Named by a name object or a string object (empty: ERR_WRONG_PARAM).
    Destination(bool remote, const NameHandle& name, std::shared_ptr<Core> core);
    Destination(bool remote, const StringHandle& name, std::shared_ptr<Core> core);
    // XYZ on page number (from 1; 0 raises ERR_WRONG_PARAM).
    Destination(std::shared_ptr<Core> core, bool remote, std::uint32_t pageNumber, double left, double top,
                double zoom);
    // XYZ on page (empty: ERR_WRONG_PARAM).
    Destination(const std::shared_ptr<Page>& page, double left, double top, double zoom);
    // Fit, or FitB when bounded.
    Destination(std::shared_ptr<Core> core, bool remote, std::uint32_t pageNumber, bool bounded);
    // FitH (coordinate in top) when horizontal, else FitV (in left); FitBH
    // and FitBV when bounded.
    Destination(std::shared_ptr<Core> core, bool remote, std::uint32_t pageNumber, double coordinate,
                bool horizontal, bool bounded);
    // FitR; a NaN coordinate raises ERR_WRONG_PARAM.
    Destination(std::shared_ptr<Core> core, bool remote, std::uint32_t pageNumber, double left, double bottom,
                double right, double top);
    virtual ~Destination();
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;

    bool IsRemote() const noexcept { return remote; }
    Kind GetKind() const noexcept { return kind; }
    // The target page; empty when none is named. A remote destination
    // raises ERR_OBJ_NOT_SUPPORTED_OPERATION; a number beyond the page list
    // ERR_OBJECT_NOT_FOUND (number, count). A name is resolved.
    std::shared_ptr<Page> GetPage() const;
    // From 1, 0 when none. A page object not in the page list raises
    // ERR_INCONSISTENCY (object and generation numbers); a remote named
    // destination ERR_OBJ_NOT_SUPPORTED_OPERATION.
    std::uint32_t GetPageNo() const;
    // The fit type; a named destination raises ERR_OBJ_NOT_SUPPORTED_OPERATION.
    std::int32_t GetExplicitType() const;
    // XYZ's zoom (0: unchanged); other fit types and remote named
    // destinations raise ERR_OBJ_NOT_SUPPORTED_OPERATION.
    double GetZoom() const;
    // The name of a destination named by a name object (empty when named by
    // a string); an explicit one raises ERR_OBJ_NOT_SUPPORTED_OPERATION.
    std::string GetName() const;
    // The string of a destination named by a string (empty otherwise).
    const std::string& GetStringName() const noexcept { return stringName; }
    // The explicit destination a name stands for (ERR_WRONG_PARAM for an
    // explicit one; the lookup's errors pass on).
    std::shared_ptr<Destination> GetNamedDestination() const;

    double GetLeft() const noexcept { return left; }
    double GetRight() const noexcept { return right; }
    double GetTop() const noexcept { return top; }
    double GetBottom() const noexcept { return bottom; }
    const std::shared_ptr<Core>& GetCore() const noexcept { return core; }

    // A new direct typed destination array (named: ERR_OBJ_NOT_SUPPORTED_OPERATION;
    // a local page number beyond the page list: ERR_OBJECT_NOT_FOUND).
    virtual TypedHandle MakeADPObjectD() const;
    // A new name, or string, object (ERR_OBJ_NOT_SUPPORTED_OPERATION for an
    // explicit destination or an empty name of that kind).
    virtual NameHandle MakeADPObjectN() const;
    virtual StringHandle MakeADPObjectS() const;

private:
    Destination(const char* function, std::shared_ptr<Core> core, bool remote, std::uint32_t pageNumber);

    std::shared_ptr<Core> core;
    Kind kind = kindExplicit;
    bool remote = false;
    PageHandle page;
    std::uint32_t pageNumber = 0;
    std::int32_t fitType = fitXYZ;
    double left = kUnset, right = 0, top = kUnset, bottom = 0, zoom = 0;
    std::string name;
    std::string stringName;
};

// The three forms a writer stores a destination in, at most one set.
struct DestinationForms {
    Destination::TypedHandle dest;
    std::string name;        // a name
    std::string stringName;  // a string
};
// The form a destination is written in: explicit as an array, named by a
// name as a name, else as a string. An empty destination raises ERR_WRONG_PARAM.
DestinationForms WriteDestination(const std::shared_ptr<Destination>& dest);

// A go-to action's destination in whichever form the action holds it
// (explicit, a name, a string); null when it holds none.
std::shared_ptr<Destination> GetActionDestination(const ADP::Dictionary_Action& action,
                                                  const std::shared_ptr<Core>& core);

}  // namespace Corvane::Varn::DAL
