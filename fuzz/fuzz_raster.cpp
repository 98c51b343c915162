// The raster back end under a byte script (fuzz/RasterTarget.h).
#include "fuzz/Harness.h"
#include "fuzz/RasterTarget.h"

TAVRO_FUZZ_TARGET(Raster)
