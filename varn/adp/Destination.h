#pragma once
// Destinations: the explicit destination array (a page and how to show it)
// and the dictionary form a named destination may take.
//
// A destination in this document names its page by the page object; one in
// another document (remote and embedded go-to actions) by a page number that
// counts from 0. A destination remembers which form it was read in and
// writes its page back in that form; one whose members were left alone is
// written back exactly as read.

#include <cstdint>
#include <limits>

#include "varn/adp/Bases.h"

namespace Corvane::Varn::ADP {

class Dictionary_Page;
class TypedWalk;

class Destination final : public CommonProperties {
public:
    enum class FitType : std::int32_t { XYZ, Fit, FitH, FitV, FitR, FitB, FitBH, FitBV };
    // How element 0 names the page.
    enum class PageForm : std::int32_t {
        Object,  // a page object (a reference, or a page dictionary given directly)
        Number,  // a page number counting from 0 (another document's page)
        Null,    // null: no page given
    };
    static constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

    Destination() noexcept : CommonProperties(kindValue) {}
    // An array of a page and a fit name with the parameters the fit type
    // takes (a null parameter: unset); anything else raises ERR_PDF_SYNTAX.
    Destination(Document& doc, const COS::ObjectPtr& object);
    void SaveSerialize(COS::ObjectPtr& out) const override;
    void Walk(TypedWalk& walk) const;

    PageForm pageForm = PageForm::Object;
    Memory::SwapablePtr<Dictionary_Page> page;  // PageForm::Object
    std::int32_t pageNumber = 0;                // PageForm::Number: from 0
    FitType fitType = FitType::XYZ;
    // Coordinates; kUnset (NaN) stands for null: the current value is kept.
    double left = kUnset, top = kUnset, right = 0, bottom = 0;
    double zoom = 0;  // 0: unchanged

    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept { return o.IsArray(); }
    static constexpr const char* walkName = "Destination";

private:
    struct State {
        PageForm pageForm;
        const void* page;
        std::int32_t pageNumber;
        FitType fitType;
        double left, top, right, bottom, zoom;
        bool operator==(const State&) const;
    };
    State Current() const noexcept;

    COS::ObjectPtr source;  // as read; written back while nothing changed
    State read{};
};

// The name of a fit type, and the fit type of a name (false for none).
const char* FitTypeName(Destination::FitType type) noexcept;
bool FitTypeOf(std::string_view name, Destination::FitType& out) noexcept;

// A named destination's dictionary form: its D holds the destination.
class Dictionary_Destination final : public TypedDictionary<Dictionary_Destination> {
public:
    Dictionary_Destination() { SetKeyDefaults(); }
    Dictionary_Destination(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    Memory::SwapablePtr<Destination> d;
    static constexpr KeyDef keys[] = {Key<&Dictionary_Destination::d>("D")};
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
};

}  // namespace Corvane::Varn::ADP
