#pragma once
// Evaluation of PDF functions: sampled (type 0), exponential (2), stitching
// (3) and PostScript calculator (4) functions, for tint transforms, transfer
// functions and shadings.
//
// Every result is a finite number: a NaN becomes the low end of the
// output's Range (0 without one) and an infinity is clamped to the Range
// (to the largest finite double without one). Stitching functions nest at
// most kMaxFunctionDepth deep.

#include <cstdint>
#include <vector>

#include "varn/adp/Memory.h"

namespace Corvane::Varn::ADP {
class Function;
}

namespace Corvane::Varn::DAL {

using FunctionPtr = ADP::Memory::SwapablePtr<ADP::Function>;

inline constexpr int kMaxFunctionDepth = 8;
// Inputs of a sampled function; more would make the 2^m interpolation corners explode.
inline constexpr std::size_t kMaxSampledInputs = 16;

// The number of inputs (m) and outputs (n) of a function. An empty handle
// raises ERR_WRONG_PARAM, another FunctionType ERR_INCONSISTENCY.
std::uint32_t GetFuncM(FunctionPtr function);
std::uint32_t GetFuncN(FunctionPtr function);

// The evaluator of one document; it keeps no state between calls.
class Functions {
public:
    Functions() = default;
    virtual ~Functions() = default;
    Functions(const Functions&) = delete;
    Functions& operator=(const Functions&) = delete;

    // Evaluates inCount / m tuples that follow each other in in, writing n
    // outputs per tuple. A calculator program is parsed once per call.
    void Execute(FunctionPtr function, const double* in, std::uint32_t inCount, double* out,
                 std::uint32_t outCount) const;
    // One tuple; out is resized to n.
    void Execute(const std::vector<double>& in, std::vector<double>& out, FunctionPtr function) const;
    // One tuple of a function with a single output.
    double Execute(FunctionPtr function, const std::vector<double>& in) const;
};

}  // namespace Corvane::Varn::DAL
