// The headers the libFuzzer programs over the document library parse,
// compiled once for all of them: the shared start-up and the document,
// page and renderer classes the larger programs drive.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/Harness.h"
#include "varn/dal/Document.h"
#include "varn/dal/Page.h"
#include "varn/dal/render/Renderer.h"
#include "varn/io/Buffers.h"
