// Replays every input the fuzzers once failed on (tests/data/fuzz/<target>/)
// through the same code the fuzz program runs, so that a fixed fault stays
// fixed in the normal and the sanitizer builds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bast/Init.h"
#include "bast/Strings.h"
#include "fuzz/RasterTarget.h"
#include "fuzz/Targets.h"
#include "tests/TestUtil.h"
#include "varn/adp/Library.h"
#include "varn/cos/Services.h"
#include "varn/cos/filters/Filter.h"

using namespace Corvane;
namespace fs = std::filesystem;

namespace {

// The libraries are started once for the whole suite, not per test, so all replays share their
// state and the lowered or raised decode limit set here.
class FuzzReplay : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Each Initialize returns a list of errors, empty on success. Bast comes first, then COS,
        // then ADP; a failed ASSERT returns at once, leaving the later steps undone.
        ASSERT_TRUE(Bast::Initialize().empty());
        ASSERT_TRUE(Varn::COS::Initialize({Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr).empty());
        ASSERT_TRUE(Varn::ADP::Initialize({Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr).empty());
        // The limit is process-wide, so the old value is kept before the fuzzing one replaces it,
        // and TearDownTestSuite puts it back for suites that run later.
        savedLimit = Varn::COS::Filter::GetDecodeLimit();
        Varn::COS::Filter::SetDecodeLimit(Fuzz::kFuzzDecodeLimit);
    }
    static void TearDownTestSuite()
    {
        Varn::COS::Filter::SetDecodeLimit(savedLimit);
        // Shut down in the reverse order of the start.
        Varn::ADP::UnInitialize();
        Varn::COS::UnInitialize();
        Bast::UnInitialize();
    }

    // Runs every file of the target's folder; a missing folder has none.
    static void Replay(const std::string& target, void (*entry)(const std::uint8_t*, std::size_t))
    {
        const fs::path folder = fs::path(TAVRO_TEST_DATA) / "fuzz" / target;
        std::vector<fs::path> files;
        if (fs::is_directory(folder))
            for (const auto& e : fs::directory_iterator(folder))
                if (e.is_regular_file()) files.push_back(e.path());
        // directory_iterator gives no fixed order; sorting makes runs repeatable and failures
        // comparable.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            // Names the input file in any failure reported while it is replayed.
            SCOPED_TRACE(file.string());
            const std::string bytes = Tavro::Test::ReadFile(file);
            // EXPECT rather than ASSERT, so one throwing input does not keep the rest from
            // running. The pointer is into bytes, which lives until the entry returns.
            EXPECT_NO_THROW(entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        }
    }

    static inline std::size_t savedLimit = 0;
};

}  // namespace

// In each test the string picks the data folder and the function the code that reads it; the two
// must belong together.
TEST_F(FuzzReplay, Reader) { Replay("reader", Fuzz::Reader); }
TEST_F(FuzzReplay, Filters) { Replay("filters", Fuzz::Filters); }
TEST_F(FuzzReplay, Security) { Replay("security", Fuzz::Security); }
TEST_F(FuzzReplay, Text) { Replay("text", Fuzz::Text); }
TEST_F(FuzzReplay, Xml) { Replay("xml", Fuzz::Xml); }
TEST_F(FuzzReplay, Document) { Replay("document", Fuzz::Document); }
TEST_F(FuzzReplay, Content) { Replay("content", Fuzz::Content); }
TEST_F(FuzzReplay, Images) { Replay("images", Fuzz::Images); }
TEST_F(FuzzReplay, Store) { Replay("store", Fuzz::Store); }
TEST_F(FuzzReplay, Raster) { Replay("raster", Fuzz::Raster); }
