#pragma once
// Inflating into a separate string, for the Flate step of a filter chain that
// must still apply the predictor before it replaces the stream's data; and
// deflating in pieces at a chosen level, for data that do not lie in one
// block (image rows with padding between them) or must be encoded faster
// than at zlib's default level.

#include <cstddef>
#include <memory>
#include <string>

#include "varn/cos/filters/Filter.h"

namespace Corvane::Varn::COS::Filter {

// FlateDecode of in, with the result in out (in is not changed).
void FlateDecodeInto(const std::string& in, std::string& out, const DecodeOptions& options = {});

// zlib format at a given level. One encoder per stream; one thread uses it
// at a time.
class FlateEncoder {
public:
    // level: 1 (fastest) to 9 (smallest); anything else raises ERR_WRONG_PARAM.
    explicit FlateEncoder(int level);
    ~FlateEncoder();
    FlateEncoder(const FlateEncoder&) = delete;
    FlateEncoder& operator=(const FlateEncoder&) = delete;

    // Encodes the next count bytes (none for count 0).
    void Add(const void* data, std::size_t count);
    // Ends the stream and hands over everything encoded. The encoder is then
    // spent: Add and Finish raise ERR_INCONSISTENCY.
    std::string Finish();

private:
    struct State;
    void Run(int flush);
    std::unique_ptr<State> state;
};

}  // namespace Corvane::Varn::COS::Filter
