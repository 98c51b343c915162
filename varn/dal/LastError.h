#pragma once
// The test of a catch site that tolerates one failure: catch Bast::Errors;
// when LastErrorIsNot holds for the tolerated code, throw the list on, else
// carry on.

#include "bast/Error.h"

namespace Corvane::Varn {

// True when errors holds no record, or when its newest record's code text
// differs from the "Varn::ERR_..." name of code (the empty text for a
// number that names no code).
bool LastErrorIsNot(const Bast::Errors& errors, unsigned code);

}  // namespace Corvane::Varn
