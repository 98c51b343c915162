// Patterns: the tiling pattern (a stream whose data are the content stream
// of the pattern cell) and the shading pattern (a dictionary naming a
// shading). A resource's Pattern entry goes to the tiling pattern's factory
// first and, when that takes nothing, to the shading pattern's.
//
// The resource dictionary holds these classes in its key table and the
// graphics-state headers this one needs lead back to it, so the resource
// header goes first: included on its own, this header opens that one, which
// brings this one in where it is needed. Hence a guard of its own.
#if !defined(TAVRO_ADP_RESOURCE_H_OPENED)
#include "varn/adp/Resource.h"
#elif !defined(TAVRO_ADP_PATTERN_H)
#define TAVRO_ADP_PATTERN_H

#include <array>
#include <cstdint>
#include <vector>

#include "varn/adp/GraphicsBase.h"
#include "varn/adp/GraphicsState.h"
#include "varn/adp/Placeholders.h"
#include "varn/adp/Shading.h"

namespace Corvane::Varn::ADP {

// A pattern cell's resources; the resource dictionary holds patterns in turn.
class Dictionary_Resource;

class TypedWalk;

class Stream_Pattern_Type1 final : public TypedStream<Stream_Pattern_Type1> {
public:
    Stream_Pattern_Type1() { SetKeyDefaults(); }
    // A Type other than Pattern, a PatternType other than 1, a PaintType
    // other than 1 or 2, a TilingType other than 1, 2 or 3, or a missing
    // BBox, XStep, YStep or Resources raises ERR_PDF_SYNTAX (the key as
    // data). A step of 0 and a malformed BBox or Matrix are kept as read:
    // IsUsable tells.
    Stream_Pattern_Type1(Document& doc, const COS::ObjectPtr& object);

    std::int32_t paintType;   // 1 coloured, 2 uncoloured
    std::int32_t tilingType;  // 1, 2 or 3
    std::vector<double> bbox, matrix;
    double xStep, yStep;
    Memory::SwapablePtr<Dictionary_Resource> resources;

    static constexpr KeyDef keys[] = {
        Key<&Stream_Pattern_Type1::paintType>("PaintType", required),
        Key<&Stream_Pattern_Type1::tilingType>("TilingType", required),
        Key<&Stream_Pattern_Type1::bbox>("BBox", required),
        Key<&Stream_Pattern_Type1::xStep>("XStep", required),
        Key<&Stream_Pattern_Type1::yStep>("YStep", required),
        Key<&Stream_Pattern_Type1::resources>("Resources", required),
        Key<&Stream_Pattern_Type1::matrix>("Matrix"),
    };

    // The most patterns and forms one pattern cell may draw through, one
    // inside the other.
    static constexpr int kMaxDepth = 16;

    // The cell's bounding box normalised; false, leaving out alone, when
    // BBox is not four numbers.
    bool GetBBox(std::array<double, 4>& out) const;
    // The matrix; the identity when absent; false when not six numbers.
    bool GetMatrix(std::array<double, 6>& out) const;
    // Whether the pattern can be tiled: steps other than 0, a bounding box
    // of some area and a matrix of six numbers.
    bool IsUsable() const;
    // Follows the tiling patterns and forms the cell's resources name, and
    // theirs: a pattern that draws itself, or a chain deeper than
    // kMaxDepth, raises ERR_PDF_STRUCTURE. Objects that fail to load are
    // passed over (they fail when used).
    void CheckNesting() const;

    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    // A stream whose Type is Pattern or absent and whose PatternType is 1 or
    // absent.
    static bool Accepts(const COS::Object& o, bool) noexcept;
private:
    // A new pattern names its Type and PatternType first; one read keeps
    // its entries.
    void SaveRules(COS::Dictionary& dict) const override;
};

class Dictionary_Pattern_Type2 final : public TypedDictionary<Dictionary_Pattern_Type2> {
public:
    Dictionary_Pattern_Type2() { SetKeyDefaults(); }
    // A Type other than Pattern or a PatternType other than 2 raises
    // ERR_PDF_SYNTAX. A pattern without a Shading is accepted.
    Dictionary_Pattern_Type2(Document& doc, const COS::ObjectPtr& object);

    Memory::SwapablePtr<Shading> shading;
    std::vector<double> matrix;  // as read
    Memory::SwapablePtr<Dictionary_GraphicsStateParameter> extGState;

    static constexpr KeyDef keys[] = {
        Key<&Dictionary_Pattern_Type2::shading>("Shading"),
        Key<&Dictionary_Pattern_Type2::matrix>("Matrix"),
        Key<&Dictionary_Pattern_Type2::extGState>("ExtGState"),
    };

    // The matrix; the identity when absent; false when not six numbers.
    bool GetMatrix(std::array<double, 6>& out) const;

    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::AlwaysChecked;
    // A dictionary whose Type is Pattern or absent and whose PatternType is
    // 2 or absent.
    static bool Accepts(const COS::Object& o, bool) noexcept;
private:
    void SaveRules(COS::Dictionary& dict) const override;
};

}  // namespace Corvane::Varn::ADP

#endif
