/*
 * Loads a shading and checks it in stages, each relying on the one before: type and colour space
 * first, then functions and coordinates, then the mesh parameters. Types 1 to 3 finish early,
 * while mesh types go on to compute the size of one data record. Most malformed values throw, but
 * a bad Extend, Domain, Matrix or BBox is tolerated and dealt with by its default or its getter.
 * On save, Extend is the one entry handled here by hand.
 */
#include "varn/adp/Shading.h"

#include <algorithm>
#include <initializer_list>

#include "varn/Errors.h"
#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

namespace {

constexpr const char* kShading = "Corvane::Varn::ADP::Shading::Shading";

// Raises the syntax error with the offending key as its detail, and never returns, so the checks
// after a call may rely on the condition it guarded.
[[noreturn]] void RefuseShading(const char* key)
{
    CORVANE_THROW(ERR_PDF_SYNTAX, kShading, Bast::ToWStr(std::string(key)));
}

bool ShadingBitsOneOf(std::int32_t v, std::initializer_list<std::int32_t> set)
{
    return std::find(set.begin(), set.end(), v) != set.end();
}

}  // namespace

Shading::Shading(Document& doc, const COS::ObjectPtr& object) : TypedDictionaryOrStream(doc, object, kShading)
{
    ReadKeys(doc);
    // Comes first because IsMesh and each later branch depend on a type within 1 to 7.
    if (!Value("ShadingType") || shadingType < 1 || shadingType > 7) RefuseShading("ShadingType");
    if (!Value("ColorSpace")) RefuseShading("ColorSpace");
    if (IsMesh() != IsStream()) RefuseShading("ShadingType");

    // A reference is resolved once and kept only by the member of its kind.
    const auto resolved = [&](const char* key) {
        const COS::ObjectPtr value = Value(key);
        return value && value->IsReference() ? ResolveReference(false, value, doc) : COS::ObjectPtr();
    };
    // Value("ColorSpace") cannot be empty here, as its absence was refused above. A reference to
    // an object that is no colour space empties the member, and the component count then becomes
    // unknown instead of failing.
    if (const COS::ObjectPtr cs = resolved("ColorSpace"); Value("ColorSpace")->IsReference()) {
        if (!cs || !ColorSpace::Accepts(*cs, false)) ForgetMember(keys, this, &colorSpace);
    }
    if (!IsMesh() && !Value("Function")) RefuseShading("Function");

    // Extend: exactly two booleans, else both false.
    if (const COS::ObjectPtr e = ResolveReference(false, Value("Extend"), doc);
        e && e->IsArray() && e->GetArray().Count() == 2) {
        const COS::ObjectPtr a = e->GetArray().Get(0), b = e->GetArray().Get(1);
        if (a->IsBoolean() && b->IsBoolean()) {
            // Both copies are set together, so SaveRules sees a difference only after a later
            // change to extend.
            extend = extendRead = {a->ToBoolean(), b->ToBoolean()};
            MarkRead("Extend");
        }
    }

    if (shadingType == 2 && coords.size() != 4) RefuseShading("Coords");
    if (shadingType == 3 && coords.size() != 6) RefuseShading("Coords");

    // Zero stands for an unknown count and switches off the comparison with the number of
    // functions; the empty and kMaxFunctions limits still hold.
    std::uint32_t colours = 0;
    try {
        colours = colorSpace ? colorSpace->ComponentCount() : 0;
    } catch (const Bast::Errors&) {
        colours = 0;  // told when the space is used
    }
    if (const auto functionArray = function.Get<FunctionArray>()) {
        // An indirect array is read now: its count is checked.
        const std::size_t n = functionArray->items.size();
        if (n == 0 || n > kMaxFunctions || (colours != 0 && n != colours)) RefuseShading("Function");
    }

    // Types 1 to 3 leave with recordBits at 0.
    if (!IsMesh()) return;
    // The whole number read decides: 264 is no 8.
    if (!ShadingBitsOneOf(bitsPerCoordinate, {1, 2, 4, 8, 12, 16, 24, 32})) RefuseShading("BitsPerCoordinate");
    if (!ShadingBitsOneOf(bitsPerComponent, {1, 2, 4, 8, 12, 16})) RefuseShading("BitsPerComponent");
    if (shadingType != 5 && !ShadingBitsOneOf(bitsPerFlag, {2, 4, 8})) RefuseShading("BitsPerFlag");
    if (shadingType == 5 && (!Value("VerticesPerRow") || verticesPerRow < 2)) RefuseShading("VerticesPerRow");
    // x, y and a range per colour component; more numbers are of no use and
    // stay as read.
    const std::uint32_t n = DataComponents();
    // The first four numbers are the x and y ranges. Three components need at least 4 + 2 x 3 = 10
    // numbers, and a mesh with a Function needs 6. With an unknown count only presence and an even
    // length are checked.
    if (!Value("Decode") || decode.size() % 2 != 0 || (n != 0 && decode.size() < 4 + 2 * std::size_t{n}))
        RefuseShading("Decode");

    // One record's bits, and a lattice row's, in 64 bits before anyone
    // allocates them.
    const std::uint64_t coordinate = static_cast<std::uint64_t>(bitsPerCoordinate);
    // The casts to unsigned are sound because the checks above have already ruled out negative
    // values.
    const std::uint64_t colour = static_cast<std::uint64_t>(bitsPerComponent) * n;
    const std::uint64_t flag = shadingType == 5 ? 0 : static_cast<std::uint64_t>(bitsPerFlag);
    // With 16-bit coordinates, an 8-bit flag and three 8-bit components, a type 4 vertex takes 8 +
    // 32 + 24 = 64 bits, a type 6 patch 8 + 384 + 96 = 488 and a type 7 patch 8 + 512 + 96 = 616.
    switch (shadingType) {
    case 4:
    case 5: recordBits = flag + 2 * coordinate + colour; break;
    case 6: recordBits = flag + 12 * 2 * coordinate + 4 * colour; break;
    default: recordBits = flag + 16 * 2 * coordinate + 4 * colour; break;
    }
    std::uint64_t rowBits = recordBits;
    if (shadingType == 5 &&
        (!MulSize(recordBits, static_cast<std::uint64_t>(verticesPerRow), rowBits) || rowBits / 8 > kMaxRecordBytes))
        RefuseShading("VerticesPerRow");
    // The component count can make a record too large even when each bit size is valid.
    if (recordBits / 8 > kMaxRecordBytes) RefuseShading("Decode");
}

std::uint32_t Shading::DataComponents() const
{
    if (function) return 1;
    try {
        return colorSpace ? colorSpace->ComponentCount() : 0;
    } catch (const Bast::Errors&) {
        return 0;
    }
}

std::vector<double> Shading::GetDomain() const
{
    if (shadingType == 1) return domain.size() == 4 ? domain : std::vector<double>{0, 1, 0, 1};
    return domain.size() == 2 ? domain : std::vector<double>{0, 1};
}

bool Shading::GetMatrix(std::array<double, 6>& out) const
{
    // Presence is judged by the key, not by the vector, so an absent matrix gives the identity
    // while a malformed one gives false.
    const COS::ObjectPtr v = Value("Matrix");
    if (!v) {
        out = {1, 0, 0, 1, 0, 0};
        return true;
    }
    if (matrix.size() != 6) return false;
    std::copy(matrix.begin(), matrix.end(), out.begin());
    return true;
}

bool Shading::GetBBox(std::array<double, 4>& out) const
{
    if (bbox.size() != 4) return false;
    // Opposite corners may come in either order: {200, 300, 100, 50} becomes {100, 50, 200, 300}.
    out = {std::min(bbox[0], bbox[2]), std::min(bbox[1], bbox[3]), std::max(bbox[0], bbox[2]),
           std::max(bbox[1], bbox[3])};
    return true;
}

void Shading::SaveRules(COS::Dictionary& dict) const
{
    if (extend == extendRead) return;  // as read (or absent and still false)
    COS::ObjectPtr value;
    // When both flags have been turned off, the value handed to SaveValue stays empty, since
    // false, false is the default.
    if (extend[0] || extend[1]) {
        value = COS::NewArray();
        value->GetArray().PushBack(COS::NewObject(extend[0]));
        value->GetArray().PushBack(COS::NewObject(extend[1]));
    }
    SaveValue(dict, "Extend", std::move(value));
}

}  // namespace Corvane::Varn::ADP
