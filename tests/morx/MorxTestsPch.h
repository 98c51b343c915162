// The headers most test files of the conversion library parse, compiled once
// for the whole test program.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bast/Error.h"
#include "morx/Document.h"
#include "morx/Options.h"
#include "morx/Page.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/Font.h"
#include "morx/pdf/FontTrackers.h"
#include "varn/dal/Document.h"
#include "varn/dal/Page.h"
