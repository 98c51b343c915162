// Replacing a file through IO::SafeSave: what the replaced file had (mode,
// group, other hard links) is kept or told, and a file the user may not
// write is refused and left as it was.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/TestCommand.h"
#include "tests/TestUtil.h"
#include "tests/varn/cos/DocumentTestUtil.h"
#include "varn/Errors.h"
#include "varn/io/SafeSave.h"

namespace {

namespace fs = std::filesystem;
namespace IO = Corvane::Varn::IO;
namespace Bast = Corvane::Bast;
using Tavro::Test::CodeOf;
using Tavro::Test::ReadFile;
using Tavro::Test::WriteFile;

// The ids the unprivileged child runs under (Debian's nobody and nogroup).
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

std::wstring W(const fs::path& p) { return Bast::U8ToU16(p.string()); }

// Replaces target with bytes; the save's warnings.
Bast::Errors Replace(const fs::path& target, const std::string& bytes)
{
    IO::SafeSave save(W(target));
    save.GetStream()->PutChars(0, bytes);
    save.Commit();
    return save.GetWarnings();
}

struct stat StatOf(const fs::path& p)
{
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) ADD_FAILURE() << "cannot stat " << p;
    return st;
}

std::vector<std::string> NamesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SafeSave, ReplacedFileKeepsItsMode)
{
    Tavro::Test::TempDir dir;
    for (const mode_t mode : {0600, 0640, 0604, 0755, 0700}) {
        const fs::path target = dir / ("m" + std::to_string(mode));
        ASSERT_TRUE(WriteFile(target, "old"));
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        const Bast::Errors warnings = Replace(target, "new");
        EXPECT_TRUE(warnings.empty()) << Tavro::Test::Describe(warnings);
        EXPECT_EQ(StatOf(target).st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(ReadFile(target), "new");
    }
}

TEST(SafeSave, ReplacedFileKeepsItsGroup)
{
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file another group needs root here";
    Tavro::Test::TempDir dir;
    const fs::path target = dir / "grouped";
    ASSERT_TRUE(WriteFile(target, "old"));
    ASSERT_EQ(::chown(target.c_str(), static_cast<uid_t>(-1), kNoGroup), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0660), 0);
    const Bast::Errors warnings = Replace(target, "new");
    EXPECT_TRUE(warnings.empty()) << Tavro::Test::Describe(warnings);
    EXPECT_EQ(StatOf(target).st_gid, kNoGroup);
    EXPECT_EQ(StatOf(target).st_mode & 07777, 0660u);
}

TEST(SafeSave, HardLinkedTargetWarnsAndTheOtherNameKeepsTheOldBytes)
{
    Tavro::Test::TempDir dir;
    const fs::path target = dir / "target", other = dir / "other";
    ASSERT_TRUE(WriteFile(target, "old"));
    fs::create_hard_link(target, other);

    const Bast::Errors warnings = Replace(target, "new");
    ASSERT_EQ(warnings.size(), 1u) << Tavro::Test::Describe(warnings);
    EXPECT_EQ(warnings[0].code, "Varn::ERR_FILE_SAVE");
    EXPECT_EQ(warnings[0].Data1, W(target));
    EXPECT_NE(warnings[0].Data2.find(L"had 2 hard links"), std::wstring::npos) << Tavro::Test::Describe(warnings);
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(ReadFile(other), "old");
    // Now a file of one name: nothing more to tell.
    EXPECT_TRUE(Replace(target, "newer").empty());

    // The tool's save tells it on standard error and still succeeds.
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>").Add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    const fs::path in = dir / "in.pdf", out = dir / "out.pdf", outLink = dir / "out-link.pdf";
    ASSERT_TRUE(WriteFile(in, pdf.Build()));
    ASSERT_TRUE(WriteFile(out, "old"));
    fs::create_hard_link(out, outLink);
    for (const char* full : {"", " --full"}) {
        const auto run = TestCommand::Run(std::string("'") + TAVRO_TOOL + "' save '" + in.string() + "' '" +
                                          out.string() + "'" + full);
        EXPECT_EQ(run.status, 0) << run.text;
        const std::string line = "warning: " + out.string() + ": had 2 hard links";
        EXPECT_EQ(run.text.rfind(line, 0), 0u) << full << ": " << run.text;
        EXPECT_EQ(ReadFile(out).rfind("%PDF-", 0), 0u);
        EXPECT_EQ(ReadFile(outLink), "old");
        // The next save replaces a file of one name again.
        fs::remove(out);
        fs::create_hard_link(outLink, out);
    }
}

// What the child found, "" when all was as expected; "skip: ..." when the
// case cannot be shown here.
std::string RefusalInChild(const fs::path& dir, bool dropped)
{
    if (dropped) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0)
            return "skip: cannot drop to an unprivileged user";
        if (::geteuid() == 0) return "skip: still root after setuid";
    }
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return "skip: the unprivileged user cannot reach " + dir.string();
    std::string found;
    // Refused before anything is made.
    const std::string ro = CodeOf([&] { IO::SafeSave save(W(dir / "ro")); });
    if (ro != "Varn::ERR_FILE_READ_ONLY") found += "ro: " + ro + "; ";
    // Made read-only while the save was written: refused at the rename.
    {
        IO::SafeSave save(W(dir / "late"));
        save.GetStream()->PutChars(0, std::string("new"));
        if (::chmod((dir / "late").c_str(), 0444) != 0) return "chmod failed";
        const std::string late = CodeOf([&] { save.Commit(); });
        if (late != "Varn::ERR_FILE_READ_ONLY") found += "late: " + late + "; ";
    }
    if (dropped) {
        // Root's file that everyone may write: replaced, and the owner and
        // group it cannot give are told.
        Bast::Errors warnings;
        const std::string theirs = CodeOf([&] { warnings = Replace(dir / "theirs", "new"); });
        if (theirs != Tavro::Test::kNone) found += "theirs: " + theirs + "; ";
        std::string codes;
        for (const auto& w : warnings) codes += w.code + " " + Bast::U16ToU8(IO::SaveWarningText(w)) + "\n";
        const std::string eperm = Bast::ErrorInfo::FromErrno(EPERM).code;
        if (warnings.size() != 2 || warnings[0].code != eperm || warnings[1].code != eperm ||
            warnings[0].Data2.find(L"owner") == std::wstring::npos ||
            warnings[1].Data2.find(L"group") == std::wstring::npos || warnings[0].Data1 != W(dir / "theirs"))
            found += "theirs warnings: " + codes;
    }
    return found;
}

TEST(SafeSave, FileTheUserMayNotWriteIsRefusedAndKept)
{
    Tavro::Test::TempDir dir;
    const bool root = ::geteuid() == 0;
    for (const char* name : {"ro", "late", "theirs"}) ASSERT_TRUE(WriteFile(dir / name, "old"));
    if (root) {
        // A folder the unprivileged user may write, so that only the file's
        // own permission stands in the way (a rename there would succeed).
        ASSERT_EQ(::chown(dir.Path().c_str(), kNobody, kNoGroup), 0);
        ASSERT_EQ(::chmod((dir / "ro").c_str(), 0644), 0);
        ASSERT_EQ(::chown((dir / "late").c_str(), kNobody, kNoGroup), 0);
        ASSERT_EQ(::chmod((dir / "theirs").c_str(), 0666), 0);
    } else {
        ASSERT_EQ(::chmod((dir / "ro").c_str(), 0444), 0);
    }
    const auto child = Tavro::Test::RunLimitedText([&] { return RefusalInChild(dir.Path(), root); });
    ASSERT_TRUE(child.Succeeded()) << child.Describe();
    if (child.output.rfind("skip: ", 0) == 0) GTEST_SKIP() << child.output.substr(6);
    EXPECT_EQ(child.output, "");
    EXPECT_EQ(ReadFile(dir / "ro"), "old");
    EXPECT_EQ(ReadFile(dir / "late"), "old");
    if (root) {
        EXPECT_EQ(ReadFile(dir / "theirs"), "new");
        EXPECT_EQ(StatOf(dir / "theirs").st_uid, kNobody);
        EXPECT_EQ(StatOf(dir / "theirs").st_mode & 07777, 0666u);
    }
    // Nothing was left beside them.
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"late", "ro", "theirs"}));
}

}  // namespace
