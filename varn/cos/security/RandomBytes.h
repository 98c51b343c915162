#pragma once
// The file layer's name for the system random source (IO::RandomBytes).

#include "varn/io/RandomBytes.h"

namespace Corvane::Varn::COS {

using IO::RandomBytes;
using IO::RandomSource;
using IO::SetRandomSource;

}  // namespace Corvane::Varn::COS
