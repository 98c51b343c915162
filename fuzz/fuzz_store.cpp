/*
 * Applies the harness's fuzz target macro to Store and nothing else.
 */
#include "fuzz/Harness.h"

TAVRO_FUZZ_TARGET(Store)
