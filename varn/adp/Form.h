#pragma once
// Form XObjects and PostScript XObjects.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "varn/adp/GraphicsBase.h"
#include "varn/adp/Group.h"
#include "varn/adp/Image.h"
#include "varn/adp/Placeholders.h"
#include "varn/adp/Prepress.h"
#include "varn/adp/ViewerPreferences.h"

namespace Corvane::Varn::ADP {

// A form's resources; the resource dictionary holds forms in turn.
class Dictionary_Resource;
class Dictionary_Reference;
class Dictionary_OC_Group;
class Dictionary_OC_Membership;

class TypedWalk;

class Stream_XObject_Form final : public TypedStream<Stream_XObject_Form> {
public:
    Stream_XObject_Form() { SetKeyDefaults(); }
    // Type other than XObject or Subtype other than Form raises ERR_PDF_SYNTAX.
    Stream_XObject_Form(Document& doc, const COS::ObjectPtr& object);

    std::int32_t formType;
    // As read: a malformed BBox or Matrix stays in the file as it was (the
    // members keep what could be read, and the getters report it unusable).
    std::vector<double> bbox, matrix;
    Memory::SwapablePtr<Dictionary_Resource> resources;
    Memory::SwapablePtr<Dictionary_GroupAttributes> group;
    Memory::SwapablePtr<Stream_Metadata> metadata;
    std::int32_t structParent, structParents;
    std::string name;
    Memory::SwapablePtr<Dictionary_OPI_Version> opi;
    Memory::SwapablePtr<Dictionary_PagePiece> pieceInfo;
    // Ref: the page of another file the form stands for.
    Memory::SwapablePtr<Dictionary_Reference> ref;
    Memory::SwapablePtr<Date> lastModified;
    // OC: a group or a membership dictionary; anything else stays as read.
    OneOf<Dictionary_OC_Group, Dictionary_OC_Membership> oc;

    // Defined with the classes they name (the reference and optional-content
    // dictionaries stay out of this header).
    static const KeyDef keys[14];

    // The bounding box normalised (left <= right, bottom <= top); false,
    // leaving out alone, when BBox is not four numbers.
    bool GetBBox(std::array<double, 4>& out) const;
    // The matrix; the identity when absent; false when present and not six numbers.
    bool GetMatrix(std::array<double, 6>& out) const;
    // What drawing the form uses: a BBox the file gives that is not four
    // numbers is the empty box 0 0 0 0 (the form shows nothing), and a
    // Matrix that is not six numbers is the identity. False, leaving out
    // alone, only when the form has no BBox at all.
    bool GetDrawingBBox(std::array<double, 4>& out) const;
    std::array<double, 6> GetDrawingMatrix() const;

    static bool Accepts(const COS::Object& o, bool) noexcept { return IsXObjectOf(o, "Form", true); }

private:
    // A form made here names its type and subtype; one read keeps its own.
    void SaveRules(COS::Dictionary& dict) const override;
};

class Stream_XObject_PostScript final : public TypedStream<Stream_XObject_PostScript> {
public:
    Stream_XObject_PostScript() { SetKeyDefaults(); }
    Stream_XObject_PostScript(Document& doc, const COS::ObjectPtr& object);

    Memory::SwapablePtr<Stream> level1;
    static constexpr KeyDef keys[] = {Key<&Stream_XObject_PostScript::level1>("Level1")};

    // References are always read, so that only a PostScript XObject is taken.
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    static bool Accepts(const COS::Object& o, bool) noexcept { return IsXObjectOf(o, "PS", false); }

private:
    // A PostScript XObject made here names its type and subtype; one read
    // keeps its own.
    void SaveRules(COS::Dictionary& dict) const override;
};

}  // namespace Corvane::Varn::ADP

// The resource dictionary completes the form (the two refer to each other).
#include "varn/adp/Resource.h"
