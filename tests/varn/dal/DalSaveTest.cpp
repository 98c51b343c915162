// Saving a document under a path: the warnings of a save that replaced a
// file with other hard links, and files the user may not write (the
// document's own one included) refused and left as they were.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/Errors.h"
#include "varn/adp/content/Operator.h"
#include "varn/dal/Core.h"
#include "varn/dal/Page.h"

namespace {

using namespace DalTest;
using Tavro::Test::CodeOf;
using Tavro::Test::ReadFile;
using Tavro::Test::WriteFile;
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

std::string OnePagePdf()
{
    return BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 10 10] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
        {4, StreamObject("0 0 1 1 re f")},
    });
}

// A change to save: page 1 loses its second operator.
void Change(DAL::Document& doc)
{
    doc.TakeSnapshot();
    const auto content = doc.GetCore()->GetContent(doc.GetPage(1)->GetHandle());
    content->DeleteOperator(std::next(content->Begin()));
}

class DalSave : public DalFixture {};

TEST_F(DalSave, SaveAsOntoAHardLinkedFileSaysSoAndTheOtherNameKeepsItsBytes)
{
    Tavro::Test::TempDir dir;
    const fs::path in = dir / "in.pdf", out = dir / "out.pdf", other = dir / "other.pdf";
    ASSERT_TRUE(WriteFile(in, OnePagePdf()));
    ASSERT_TRUE(WriteFile(out, "old"));
    fs::create_hard_link(out, other);
    DAL::Document& doc = OpenFile(in.string());
    Change(doc);
    doc.SaveAs(Bast::U8ToU16(out.string()), nullptr);
    const Bast::Errors& warnings = doc.GetCore()->GetStore().GetSaveWarnings();
    ASSERT_EQ(warnings.size(), 1u) << Tavro::Test::Describe(warnings);
    EXPECT_EQ(warnings[0].code, "Varn::ERR_FILE_SAVE");
    EXPECT_EQ(warnings[0].Data1, Bast::U8ToU16(out.string()));
    EXPECT_EQ(ReadFile(other), "old");
    EXPECT_EQ(ReadFile(out).rfind("%PDF-", 0), 0u);

    // The next save replaces nothing with links: no warning left over.
    doc.SaveAs(Bast::U8ToU16((dir / "again.pdf").string()), nullptr);
    EXPECT_TRUE(doc.GetCore()->GetStore().GetSaveWarnings().empty());
}

TEST_F(DalSave, FilesTheUserMayNotWriteAreRefusedTheOwnOneToo)
{
    Tavro::Test::TempDir dir;
    const bool root = ::geteuid() == 0;
    const fs::path own = dir / "own.pdf", ro = dir / "ro.pdf";
    const std::string bytes = OnePagePdf();
    ASSERT_TRUE(WriteFile(own, bytes));
    ASSERT_TRUE(WriteFile(ro, "old"));
    if (root) {
        // The folder and the document's file are the unprivileged user's;
        // ro stays root's, readable to all.
        ASSERT_EQ(::chown(dir.Path().c_str(), kNobody, kNoGroup), 0);
        ASSERT_EQ(::chown(own.c_str(), kNobody, kNoGroup), 0);
        ASSERT_EQ(::chmod(ro.c_str(), 0644), 0);
    } else {
        ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
    }
    const auto child = Tavro::Test::RunLimitedText([&]() -> std::string {
        if (root) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0)
                return "skip: cannot drop to an unprivileged user";
            if (::geteuid() == 0) return "skip: still root after setuid";
        }
        if (::access(dir.Path().c_str(), W_OK | X_OK) != 0) return "skip: the unprivileged user cannot reach the folder";
        // The library's private temporary folder is the parent's: the child
        // starts the library again with one of its own.
        DAL::UnInitialize();
        const Bast::Errors started = DAL::Initialize({Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr, 1, 3, 6, true);
        if (!started.empty()) return "skip: the library cannot start as the unprivileged user";
        struct Stop {
            ~Stop() { DAL::UnInitialize(); }
        } stop;
        try {
            // Opened for writing, then made read-only: the open stream could
            // still write it, the save must not.
            DAL::Document doc(std::make_shared<IO::File>(Bast::U8ToU16(own.string()), false, false), nullptr,
                              nullptr, nullptr);
            Change(doc);
            if (::chmod(own.c_str(), 0444) != 0) return "chmod failed";
            std::string found;
            for (const fs::path& target : {own, ro}) {
                const std::string code = CodeOf([&] { doc.SaveAs(Bast::U8ToU16(target.string()), nullptr); });
                if (code != "Varn::ERR_FILE_READ_ONLY") found += target.filename().string() + ": " + code + "; ";
            }
            return found;
        } catch (const Bast::Errors& e) {
            return "raised: " + Tavro::Test::Describe(e);
        }
    });
    ASSERT_TRUE(child.Succeeded()) << child.Describe();
    if (child.output.rfind("skip: ", 0) == 0) GTEST_SKIP() << child.output.substr(6);
    EXPECT_EQ(child.output, "");
    EXPECT_EQ(ReadFile(own), bytes);
    EXPECT_EQ(ReadFile(ro), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

}  // namespace
