#pragma once
// Inflating into a separate string, for the Flate step of a filter chain that
// must still apply the predictor before it replaces the stream's data.

#include <string>

#include "varn/cos/filters/Filter.h"

namespace Corvane::Varn::COS::Filter {

// FlateDecode of in, with the result in out (in is not changed).
void FlateDecodeInto(const std::string& in, std::string& out, const DecodeOptions& options = {});

}  // namespace Corvane::Varn::COS::Filter
