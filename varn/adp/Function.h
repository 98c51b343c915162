#pragma once
// Functions: sampled (type 0, a stream), exponential (2), stitching (3) and
// PostScript calculator (4, a stream). The class reads, checks and writes
// back the parameters; evaluating them is the colour subsystem's.

#include <cstdint>
#include <string>
#include <vector>

#include "varn/adp/Containers.h"
#include "varn/adp/GraphicsBase.h"

namespace Corvane::Varn::ADP {

class TypedWalk;

class Function final : public TypedDictionaryOrStream<Function> {
public:
    using FunctionArray = Array<Memory::SwapablePtr<Function>>;

    Function() { SetKeyDefaults(); }
    // Raises ERR_PDF_SYNTAX for a function that cannot be evaluated: a type
    // other than 0, 2, 3 or 4; Domain or Range empty, odd or longer than the
    // caps; a missing key its type needs; a stream for types 2 and 3 or a
    // dictionary for 0 and 4; a Size with an entry below 1 or of another
    // count than the inputs; samples that would fill more than
    // kMaxSampleBytes; Bounds or Encode of a stitching function of the wrong
    // count. Direct sub-functions nested deeper than kMaxDepth raise
    // ERR_PDF_STRUCTURE.
    Function(Document& doc, const COS::ObjectPtr& object);

    std::int32_t type;
    std::vector<double> domain, range;
    std::vector<std::int32_t> size;  // type 0
    std::int32_t bitsPerSample, order;
    std::vector<double> encode, decode;  // Encode serves types 0 and 3
    std::vector<double> c0, c1;          // type 2
    double n;
    Memory::SwapablePtr<FunctionArray> functions;  // type 3
    std::vector<double> bounds;

    static constexpr KeyDef keys[] = {
        Key<&Function::type>("FunctionType", required, -1),
        Key<&Function::domain>("Domain", required),
        Key<&Function::range>("Range"),
        Key<&Function::size>("Size"),
        Key<&Function::bitsPerSample>("BitsPerSample"),
        Key<&Function::order>("Order", optional, 1),
        Key<&Function::encode>("Encode"),
        Key<&Function::decode>("Decode"),
        Key<&Function::c0>("C0"),
        Key<&Function::c1>("C1"),
        Key<&Function::n>("N"),
        Key<&Function::functions>("Functions"),
        Key<&Function::bounds>("Bounds"),
    };

    static constexpr std::size_t kMaxDimensions = 32;  // inputs and outputs
    static constexpr std::uint64_t kMaxSampleBytes = std::uint64_t{1} << 28;
    static constexpr int kMaxDepth = 16;

    std::size_t Inputs() const noexcept { return domain.size() / 2; }
    // 0 when Range is absent (allowed for types 2 and 3).
    std::size_t Outputs() const noexcept { return range.size() / 2; }
    // The parameters as the evaluator takes them, their defaults standing in
    // for absent or malformed entries: a sampled Encode of 0 and Size - 1 per
    // input, a Decode equal to Range, C0 [0] and C1 [1].
    std::vector<double> GetEncode() const;
    std::vector<double> GetDecode() const;
    std::vector<double> GetC0() const;
    std::vector<double> GetC1() const;
    // The interpolation order of a sampled function: 1 or 3, any other
    // value read as 1; the order is taken at the low eight bits of its
    // integer, as the sample depth is.
    std::int32_t GetOrder() const noexcept { return (order & 0xFF) == 3 ? 3 : 1; }
    // The bytes the samples of a type 0 function fill (checked at loading).
    std::uint64_t SampleBytes() const noexcept { return sampleBytes; }
    // The samples, exactly SampleBytes long: short data are padded with
    // zero bytes, never read past.
    std::string GetSamples() const;
    // Follows the stitching functions below this one: a cycle or a chain
    // deeper than kMaxDepth raises ERR_PDF_STRUCTURE; a sub-function that
    // fails to load raises its error.
    void CheckNesting() const;

protected:
    void SaveRules(COS::Dictionary& dict) const override;

private:
    std::uint64_t sampleBytes = 0;
    std::int64_t readDepth = -1;  // the BitsPerSample number read, -1 for none
    // The leading numbers of a C0, C1, sampled Encode or Decode that holds
    // something else after them: the member holds them while the file's
    // value is written back as it stands.
    struct Leading {
        const char* key;
        std::vector<double> Function::*member;
        std::vector<double> numbers;
    };
    std::vector<Leading> leading;
};

}  // namespace Corvane::Varn::ADP

namespace Corvane::Varn::ADP {

// The containers the classes above hold: instantiated once, in
// ContainerInstances.cpp.
extern template class Array<Memory::SwapablePtr<Function>>;

}  // namespace Corvane::Varn::ADP
