// Start and stop counting of the conversion library, its temporary names,
// error texts and small services.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "TestUtil.h"
#include "bast/Dirs.h"
#include "bast/Init.h"
#include "glyx/Init.h"
#include "morx/Errors.h"
#include "morx/Init.h"
#include "morx/Progress.h"
#include "varn/dal/Library.h"

namespace {

using namespace Corvane;
using Tavro::Test::TempDir;

// Drives the library's counted start and stop, then checks the free services around it. The
// fixture gives each of its tests a new temporary folder, and a test has to balance its own
// successful starts, because the count outlives the test object and a leftover start would reach
// the next test in the same process. Lists of errors are flattened to a string of codes, so an
// empty string stands for success and a failed comparison prints the codes. The tests outside the
// fixture call names, services and progress reporting without starting the library themselves.
std::string Codes(const Bast::Errors& e)
{
    std::string out;
    // A space is written only once something stands before it: codes A and B give "A B", and an
    // empty list gives "".
    for (const auto& r : e) out += (out.empty() ? "" : " ") + r.code;
    return out;
}

class MorxInit : public ::testing::Test {
protected:
    // As a member it lives until the fixture object goes, so the folder is still there for a stop
    // at the end of the test body.
    TempDir temp{"morx-init"};
    // The same folder is both the single data folder and the base for temporary names; no handler
    // is passed.
    Bast::Errors Start() { return Morx::Initialize({temp.WPath()}, temp.WPath(), nullptr); }
};

TEST_F(MorxInit, CountsStartsAndStops)
{
    ASSERT_EQ(Codes(Start()), "");
    // A start while running must succeed and just raise the count to 2, so the first stop below
    // leaves the library usable and the second ends it.
    ASSERT_EQ(Codes(Start()), "");
    EXPECT_TRUE(Morx::IsInitialized());
    EXPECT_EQ(Codes(Morx::UnInitialize()), "");
    EXPECT_TRUE(Morx::IsInitialized());
    const std::wstring path = Morx::GetTempFilePath(L"x", L"txt");
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path would be
    // taken as the name.
    const std::wstring name = path.substr(path.find_last_of(L'/') + 1);
    EXPECT_EQ(name.rfind(L"Morx_", 0), 0u) << Bast::U16ToU8(path);
    // The extension was passed as "txt", without a dot; the name must still end in ".txt".
    EXPECT_EQ(name.substr(name.size() - 4), L".txt");
    EXPECT_NE(Morx::GetTempFilePath(L"x", L".txt"), path);
    EXPECT_EQ(Codes(Morx::UnInitialize()), "");
    EXPECT_FALSE(Morx::IsInitialized());
    // Everything below was given back.
    EXPECT_FALSE(Varn::DAL::IsInitialized());
    EXPECT_FALSE(Glyx::IsInitialized());
    EXPECT_FALSE(Bast::IsInitialized());
}

TEST_F(MorxInit, StopWithoutStartReportsOnce)
{
    const Bast::Errors e = Morx::UnInitialize();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].code, "Morx::notInitialized");
    EXPECT_EQ(std::string(e[0].function), "Corvane::Morx::UnInitialize");
    EXPECT_FALSE(Morx::IsInitialized());
    // This call returns a path and no error list, so its failure is read through CodeOf.
    EXPECT_EQ(Tavro::Test::CodeOf([] { Morx::GetTempFilePath(L"", L""); }), "Morx::notInitialized");
}

// A library below refuses its stop (its start was taken away behind our
// back): this library still stops, reports that library's error, and a
// second stop is a plain "not running".
TEST_F(MorxInit, FailingSubLibraryStopStillStops)
{
    ASSERT_EQ(Codes(Start()), "");
    // Uses up the start that Start() made in Varn::DAL, so the stop below finds nothing left to
    // give back there.
    ASSERT_EQ(Codes(Varn::DAL::UnInitialize()), "");
    const Bast::Errors e = Morx::UnInitialize();
    ASSERT_FALSE(e.empty());
    // Just the prefix of the first code is fixed, so the test holds whichever Varn code is
    // reported.
    EXPECT_EQ(e[0].code.rfind("Varn::", 0), 0u) << Codes(e);
    EXPECT_FALSE(Morx::IsInitialized());
    EXPECT_FALSE(Glyx::IsInitialized());
    EXPECT_FALSE(Bast::IsInitialized());
    EXPECT_EQ(Codes(Morx::UnInitialize()), "Morx::notInitialized");
    EXPECT_EQ(Tavro::Test::CodeOf([] { Morx::GetTempFilePath(L"", L""); }), "Morx::notInitialized");
}

// A failing start leaves nothing started, and a later start works.
TEST_F(MorxInit, FailedStartGivesBackItsStarts)
{
    // The data folder exists and only the temporary base does not, which makes the base the cause
    // of the failure.
    const Bast::Errors e = Morx::Initialize({temp.WPath()}, temp.WPath("missing"), nullptr);
    EXPECT_FALSE(e.empty());
    EXPECT_FALSE(Morx::IsInitialized());
    EXPECT_FALSE(Varn::DAL::IsInitialized());
    EXPECT_FALSE(Glyx::IsInitialized());
    EXPECT_FALSE(Bast::IsInitialized());
    ASSERT_EQ(Codes(Start()), "");
    EXPECT_EQ(Codes(Morx::UnInitialize()), "");
}

// Without a temporary base the names come from the system's temporary folder.
TEST_F(MorxInit, StartWithoutTempBase)
{
    ASSERT_EQ(Codes(Morx::Initialize({temp.WPath()}, L"", nullptr)), "");
    EXPECT_FALSE(Morx::GetTempFilePath(L"", L"").empty());
    EXPECT_EQ(Codes(Morx::UnInitialize()), "");
}

TEST_F(MorxInit, DataFoldersWithAndWithoutHandler)
{
    // Declared before the start and alive past the stop, since the library is given just its
    // address.
    Bast::NoMissingResourceHandler handler;
    ASSERT_EQ(Codes(Morx::Initialize({temp.WPath()}, temp.WPath(), &handler)), "");
    ASSERT_NE(Morx::GetDataDirs(), nullptr);
    std::vector<std::wstring> dirs;
    Morx::GetDataDirs()->GetDirs(dirs);
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(Codes(Morx::UnInitialize()), "");
    // The folders are handed out while the library runs, so a pointer from GetDataDirs must not be
    // kept across the stop.
    EXPECT_EQ(Morx::GetDataDirs(), nullptr);
}

TEST(MorxErrors, CodeNames)
{
    struct Case {
        Morx::ErrorCode code;
        const char* text;
    };
    const Case cases[] = {
        {Morx::unknown, "Morx::unknown"},
        {Morx::outOfRange, "Morx::outOfRange"},
        {Morx::notInitialized, "Morx::notInitialized"},
        {Morx::operationNotAvailable, "Morx::operationNotAvailable"},
        {Morx::externalResourceNotFound, "Morx::externalResourceNotFound"},
        {Morx::aborted, "Morx::aborted"},
        {Morx::pdfSyntax, "Morx::pdfSyntax"},
        {Morx::javaScriptEngineFailure, "Morx::javaScriptEngineFailure"},
    };
    for (const Case& c : cases) EXPECT_STREQ(Morx::GetErrorCodeName(c.code), c.text);
    // One past the last code in the table: giving a name to a new code there makes this line fail
    // and asks for a new row.
    EXPECT_STREQ(Morx::GetErrorCodeName(Morx::javaScriptEngineFailure + 1), "");
    EXPECT_STREQ(Morx::GetErrorCodeName(~0u), "");
}

TEST(MorxServices, VersionAndTwips)
{
    const std::string v = Morx::GetVersionString();
    EXPECT_NE(v.find(" 10.0.12"), std::string::npos) << v;
    // A twip is a twentieth of a point: 240 / 20 = 12, and -20 / 20 = -1 keeps its sign.
    EXPECT_DOUBLE_EQ(Morx::TwipsToPoints(240), 12.0);
    EXPECT_DOUBLE_EQ(Morx::TwipsToPoints(-20), -1.0);
    // Nothing is compared for these two calls; they pass by returning without an exception.
    Morx::TeighaDo(L"a", L"b", true);
    Morx::TeighaUnInit();
}

TEST(MorxServices, FileOpenU8TakesUtf8Names)
{
    TempDir temp("morx-open");
    // The name holds a two-byte and a three-byte UTF-8 sequence, so a byte-wise reading in another
    // encoding would create a different file.
    const std::string path = (temp.Path() / "na\xc3\xafve \xe6\x97\xa5.txt").string();
    std::FILE* f = Morx::FileOpenU8(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    EXPECT_EQ(Tavro::Test::ReadFile(path), "x");
    f = Morx::FileOpenU8(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(Morx::FileOpenU8((temp.Path() / "missing").string().c_str(), "rb"), nullptr);
    EXPECT_EQ(Morx::FileOpenU8(nullptr, "rb"), nullptr);
}

// Writes each call into one string, so a single comparison checks both which calls came and their
// order.
class RecordingMonitor final : public Morx::ProgressMonitor {
public:
    bool attach = true;
    std::string log;
    bool Attach(std::int64_t&, std::int64_t&) override
    {
        log += "attach ";
        return attach;
    }
    void SetProgress(std::int64_t v) override { log += "set" + std::to_string(v) + " "; }
    void Detach() override { log += "detach "; }
    bool IsAborted() override { return false; }
    void SetMessage(int id) override { log += "message" + std::to_string(id) + " "; }
};

TEST(MorxProgress, NamesItsStageOnlyWhenAttached)
{
    struct Case {
        bool attach;
        std::uint64_t end;
        const char* log;
    };
    // A refused attach is followed by no further call, not even a detach. With an end of 0 the
    // monitor is not asked to attach at all.
    const Case cases[] = {
        {true, 10, "attach message5 set3 detach "},
        {false, 10, "attach "},
        {true, 0, ""},
    };
    for (const Case& c : cases) {
        RecordingMonitor m;
        m.attach = c.attach;
        {
            // The inner block ends the reporter's life before the log is read, because "detach" is
            // written when the reporter is destroyed.
            Morx::ProgressReporter r(&m, c.end, 5);
            r.SetProgress(3);
        }
        EXPECT_EQ(m.log, c.log) << c.attach << " " << c.end;
    }
    // A null monitor is allowed: progress calls do nothing and the reporter calls itself silent.
    Morx::ProgressReporter silent(nullptr, 10, 0);
    silent.SetProgress(5);
    EXPECT_TRUE(silent.IsSilent());
}

}  // namespace
