#pragma once
// Smooth shadings: dictionaries for the function-based, axial and radial
// types (1 to 3), streams for the mesh types (4 to 7). The class reads,
// checks and writes back the parameters; the renderer parses the mesh data
// itself, from GetData, within the sizes checked here. A mesh's data stay
// encoded until they are asked for, and come back as read while unchanged.

#include <array>
#include <cstdint>
#include <vector>

#include "varn/adp/ColorSpace.h"
#include "varn/adp/Containers.h"
#include "varn/adp/Function.h"
#include "varn/adp/GraphicsBase.h"

namespace Corvane::Varn::ADP {

class TypedWalk;

class Shading final : public TypedDictionaryOrStream<Shading> {
public:
    using FunctionArray = Array<Memory::SwapablePtr<Function>>;

    Shading() { SetKeyDefaults(); }
    // Raises ERR_PDF_SYNTAX for a shading that cannot be painted: a
    // ShadingType other than 1 to 7; no ColorSpace; a stream for types 1 to
    // 3 or a dictionary for 4 to 7; no Function for types 1 to 3; Coords of
    // another count than 4 (type 2) or 6 (type 3); a BitsPerCoordinate other
    // than 1, 2, 4, 8, 12, 16, 24, 32, a BitsPerComponent other than 1, 2,
    // 4, 8, 12, 16, a BitsPerFlag other than 2, 4, 8 (types 4, 6, 7) or a
    // VerticesPerRow below 2 (type 5), each taken as the whole number read;
    // a Decode that is not 2 x (2 + colour components) numbers (2 x 3 with a
    // Function), where the colour space tells its components; an array of
    // functions empty, longer than kMaxFunctions or (without a single
    // function) not one per colour component; a mesh record or row beyond
    // kMaxRecordBytes.
    Shading(Document& doc, const COS::ObjectPtr& object);

    std::int32_t shadingType;
    Memory::SwapablePtr<ColorSpace> colorSpace;
    std::vector<double> background;
    // As read: a malformed BBox, Matrix or Domain stays in the file as it was
    // (the getters report it unusable or give the default).
    std::vector<double> bbox;
    bool antiAlias;
    std::vector<double> domain;  // 4 numbers (type 1), 2 (types 2, 3)
    std::vector<double> matrix;  // type 1
    // Function: one function (a dictionary or stream) or an array of them,
    // a reference told by the kind of the object it names. A value of
    // another kind stays as read.
    OneOf<Function, FunctionArray> function;
    std::vector<double> coords;        // types 2 (4 numbers) and 3 (6)
    std::array<bool, 2> extend{};      // types 2, 3: exactly two booleans, else false, false
    std::int32_t bitsPerCoordinate;    // types 4 to 7
    std::int32_t bitsPerComponent;
    std::int32_t bitsPerFlag;          // types 4, 6, 7
    std::vector<double> decode;
    std::int32_t verticesPerRow;       // type 5

    static constexpr KeyDef keys[] = {
        Key<&Shading::shadingType>("ShadingType", required),
        Key<&Shading::colorSpace>("ColorSpace", required),
        Key<&Shading::background>("Background"),
        Key<&Shading::bbox>("BBox"),
        Key<&Shading::antiAlias>("AntiAlias"),
        Key<&Shading::domain>("Domain"),
        Key<&Shading::matrix>("Matrix"),
        Key<&Shading::function>("Function"),
        Key<&Shading::coords>("Coords"),
        Key<&Shading::bitsPerCoordinate>("BitsPerCoordinate"),
        Key<&Shading::bitsPerComponent>("BitsPerComponent"),
        Key<&Shading::bitsPerFlag>("BitsPerFlag"),
        Key<&Shading::decode>("Decode"),
        Key<&Shading::verticesPerRow>("VerticesPerRow", optional, 2),
    };

    static constexpr std::size_t kMaxFunctions = ColorSpace::kMaxColorants;
    // The most bytes one mesh record (a vertex, a patch) or one lattice row
    // may fill.
    static constexpr std::uint64_t kMaxRecordBytes = std::uint64_t{1} << 24;

    bool IsMesh() const noexcept { return shadingType >= 4; }
    // The colour components of a vertex or patch corner as the data hold
    // them: 1 with a Function, else the colour space's (0 when unknown).
    std::uint32_t DataComponents() const;
    // The bits of one record of the mesh data: a vertex with its flag
    // (types 4, 5), a patch with its flag and 12 (type 6) or 16 (type 7)
    // points and 4 colours; 0 for types 1 to 3. Checked at loading.
    std::uint64_t RecordBits() const noexcept { return recordBits; }
    // The domain, its default standing in for an absent or malformed one.
    std::vector<double> GetDomain() const;
    // The matrix; the identity when absent; false when not six numbers.
    bool GetMatrix(std::array<double, 6>& out) const;
    // The bounding box normalised; false, leaving out alone, when absent or
    // not four numbers.
    bool GetBBox(std::array<double, 4>& out) const;

    static bool Accepts(const COS::Object& o, bool) noexcept
    {
        return (o.IsDictionary() || o.IsStream()) && o.GetDictionary().Get("ShadingType") != nullptr;
    }

protected:
    void SaveRules(COS::Dictionary& dict) const override;

private:
    std::uint64_t recordBits = 0;
    std::array<bool, 2> extendRead{};  // Extend as read
};

}  // namespace Corvane::Varn::ADP
