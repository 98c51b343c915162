/*
 * Registers the Function target from fuzz/FunctionTarget.h through the harness macro.
 */
#include "fuzz/FunctionTarget.h"
#include "fuzz/Harness.h"

TAVRO_FUZZ_TARGET(Function)
