// The headers nearly every test file of the PDF library parses, compiled once
// for the whole test program.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "varn/Errors.h"
#include "varn/adp/Catalog.h"
#include "varn/adp/Document.h"
#include "varn/adp/Font.h"
#include "varn/adp/Form.h"
#include "varn/adp/FormField.h"
#include "varn/adp/content/Content.h"
#include "varn/cos/Object.h"
#include "varn/cos/Services.h"
#include "varn/dal/Core.h"
#include "varn/dal/Document.h"
#include "varn/dal/Page.h"
