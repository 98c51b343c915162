// Saving under a path as one transaction: a save that cannot be put in
// place leaves the document, its flags and its undo steps as they were; a
// replaced file keeps its mode, owner and group; a symbolic link stays a
// link; the document's own file is saved in place; a save into a caller's
// stream leaves it alone until the new file is complete.
#include "tests/varn/adp/StoreFixtures.h"
#include "tests/TestCommand.h"
#include "tests/TestUtil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "bast/Error.h"
#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/adp/Library.h"
#include "varn/adp/Values.h"
#include "varn/io/Buffers.h"
#include "varn/io/File.h"

namespace {

using namespace Corvane;
namespace fs = std::filesystem;
namespace ADP = Corvane::Varn::ADP;
namespace COS = Corvane::Varn::COS;
namespace IO = Corvane::Varn::IO;
using StubPtr = ADP::Memory::SwapablePtr<ADP::Stub>;

using Tavro::Test::ReadFile;
using Tavro::Test::WriteFile;

bool IsPrefix(const std::string& prefix, const std::string& whole)
{
    return whole.size() > prefix.size() && whole.compare(0, prefix.size(), prefix) == 0;
}

std::string LastCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Bast::Errors& e) {
        return e.LastCode();
    }
    return "(none)";
}

std::string Title(const COS::ObjectPtr& info)
{
    const COS::ObjectPtr t = info->GetDictionary().Get("Title");
    return t ? t->Text() : std::string("(none)");
}

void ExpectQpdfShowsTitle(const fs::path& file, std::uint64_t info, const std::string& title)
{
    if (!TestCommand::HaveQpdf()) return;
    const auto check = TestCommand::Run("qpdf --check '" + file.string() + "'");
    EXPECT_EQ(check.status, 0) << check.text;
    const auto shown = TestCommand::Run("qpdf --show-object=" + std::to_string(info) + " '" + file.string() + "'");
    EXPECT_NE(shown.text.find("(" + title + ")"), std::string::npos) << shown.text;
}

// A caller's stream whose writes fail, recording how short it was ever made.
class RefusingStream final : public Tavro::Test::ForwardingStream {
public:
    explicit RefusingStream(std::string& bytes)
        : ForwardingStream(bytes), shortest(static_cast<std::int64_t>(bytes.size()))
    {
    }
    std::int64_t shortest;

    void PutChar(std::int64_t, std::uint8_t) override { Refuse(); }
    void PutChars(std::int64_t, const void*, std::uint32_t) override { Refuse(); }
    void PutChars(std::int64_t, const std::string&) override { Refuse(); }
    bool Resize(std::int64_t length, std::uint8_t fill) override
    {
        shortest = std::min(shortest, length);
        return inner.Resize(length, fill);
    }

private:
    [[noreturn]] static void Refuse()
    {
        CORVANE_THROW(Varn::ERR_FILE_IO, "SaveAsTest::RefusingStream::PutChars", L"disk full");
    }
};

class SaveAs : public Tavro::Test::StoreLibraryTest {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tavro-saveas-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        StartLibrary();
        original = dir / "original.pdf";
        fs::copy_file(fs::path(TAVRO_TEST_DATA) / "qdf-reportlab-basic.pdf", original);
        originalBytes = ReadFile(original);
    }
    void TearDown() override
    {
        store.reset();
        StopLibrary();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Opens the original and changes its title inside one undo step.
    void OpenAndChange(const std::string& title)
    {
        store = std::make_unique<ADP::Document>(
            std::make_shared<IO::File>(Bast::U8ToU16(original.string()), false, false), nullptr, 10, nullptr);
        info = StubPtr(store->GetInfo());
        ASSERT_EQ(store->TakeSnapshot(), 1);
        Change(title);
    }
    void Change(const std::string& title)
    {
        info.SetModified();
        info->object->GetDictionary().Set("Title", COS::NewString(title));
    }
    void SaveAsPath(const fs::path& p) { store->SaveAs(Bast::U8ToU16(p.string()), nullptr); }
    std::wstring FilePath() const
    {
        const auto* f = dynamic_cast<const IO::FileStreamBase*>(store->GetFile().get());
        return f ? f->GetPath() : std::wstring();
    }
    // Files in the test folder other than the library's.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename() != "lib") names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path original;
    std::string originalBytes;
    std::unique_ptr<ADP::Document> store;
    StubPtr info;
};

// The final rename fails (a file cannot replace a folder) after the whole
// new file was written: the document stays as it was.
TEST_F(SaveAs, FailedRenameOntoAFolderLeavesTheDocumentAsItWas)
{
    OpenAndChange("Not lost");
    const fs::path folder = dir / "folder.pdf";
    fs::create_directory(folder);
    const IO::StreamPtr own = store->GetFile();

    EXPECT_EQ(LastCode([&] { SaveAsPath(folder); }), Bast::ErrorInfo::FromErrno(EISDIR).code);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(store->IsModified());
    EXPECT_EQ(store->GetUndoSteps(), 1);
    EXPECT_EQ(store->GetFile(), own);
    EXPECT_EQ(Title(info->object), "Not lost");
    EXPECT_EQ(ReadFile(original), originalBytes);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"folder.pdf", "original.pdf"})) << "a temporary file was left";

    // The change is still there to be undone, and to be saved elsewhere.
    EXPECT_EQ(store->Undo(true), 0);
    EXPECT_NE(Title(info->object), "Not lost");
    store->Redo();
    const fs::path copy = dir / "copy.pdf";
    SaveAsPath(copy);
    EXPECT_FALSE(store->IsModified());
    ExpectQpdfShowsTitle(copy, info.GetObjID().number, "Not lost");
}

TEST_F(SaveAs, ReplacedFileKeepsItsModeOwnerAndGroup)
{
    OpenAndChange("Private");
    const fs::path target = dir / "private.pdf";
    WriteFile(target, "old bytes");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    // Only a privileged process can give a file to someone else.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);

    SaveAsPath(target);
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced by a rename, not rewritten";
    EXPECT_TRUE(IsPrefix(originalBytes, ReadFile(target)));
    ExpectQpdfShowsTitle(target, info.GetObjID().number, "Private");

    // A new file gets the mode the umask gives, like any file the user makes.
    const mode_t old = ::umask(027);
    const fs::path fresh = dir / "fresh.pdf";
    Change("Fresh");
    SaveAsPath(fresh);
    ::umask(old);
    struct stat made {};
    ASSERT_EQ(::stat(fresh.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0640u);
}

TEST_F(SaveAs, SymbolicLinkStaysAndItsFileIsReplaced)
{
    OpenAndChange("Through a link");
    fs::create_directory(dir / "real");
    const fs::path real = dir / "real" / "target.pdf";
    WriteFile(real, "old bytes");
    const fs::path link = dir / "link.pdf";
    fs::create_symlink(fs::path("real") / "target.pdf", link);

    SaveAsPath(link);
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), fs::path("real") / "target.pdf");
    const std::string saved = ReadFile(real);
    EXPECT_TRUE(IsPrefix(originalBytes, saved));
    EXPECT_EQ(ReadFile(original), originalBytes);
    ExpectQpdfShowsTitle(real, info.GetObjID().number, "Through a link");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"link.pdf", "original.pdf", "real"}));
    EXPECT_EQ(fs::directory_iterator(dir / "real")->path().filename(), "target.pdf");

    // The document lives in the linked file now: saving to the link again is in place.
    Change("Second");
    SaveAsPath(link);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(IsPrefix(saved, ReadFile(real)));
}

TEST_F(SaveAs, OntoTheOwnFileAndAgainOntoTheNewPathSavesInPlace)
{
    OpenAndChange("In place");
    fs::create_symlink("original.pdf", dir / "alias.pdf");
    // The own file under its name and through a link to it.
    for (const char* name : {"original.pdf", "alias.pdf"}) {
        SCOPED_TRACE(name);
        const std::string before = ReadFile(original);
        Change(std::string("In place via ") + name);
        SaveAsPath(dir / name);
        EXPECT_FALSE(store->IsModified());
        EXPECT_TRUE(IsPrefix(before, ReadFile(original)));
        EXPECT_TRUE(fs::is_symlink(dir / "alias.pdf"));
    }

    // After a save under a new name, that name is the document's file.
    const fs::path copy = dir / "copy.pdf";
    Change("Copy");
    SaveAsPath(copy);
    EXPECT_EQ(FilePath(), Bast::U8ToU16(copy.string()));
    const std::string first = ReadFile(copy);
    Change("Copy again");
    SaveAsPath(copy);
    EXPECT_TRUE(IsPrefix(first, ReadFile(copy))) << "the second save did not append";
    ExpectQpdfShowsTitle(copy, info.GetObjID().number, "Copy again");
}

TEST_F(SaveAs, CallersStreamIsNotCutBeforeTheCopySucceeded)
{
    OpenAndChange("Kept");
    std::string bytes = "the caller's earlier content";
    const std::string earlier = bytes;
    auto target = std::make_shared<RefusingStream>(bytes);
    const IO::StreamPtr own = store->GetFile();

    EXPECT_EQ(LastCode([&] { store->SaveTo(target, nullptr); }), "Varn::ERR_FILE_IO");
    EXPECT_EQ(bytes, earlier);
    EXPECT_EQ(target->shortest, static_cast<std::int64_t>(earlier.size()));
    EXPECT_TRUE(store->IsModified());
    EXPECT_EQ(store->GetUndoSteps(), 1);
    EXPECT_EQ(store->GetFile(), own);

    // Into a stream that takes it, the copy is complete and cut to length.
    std::string longer(originalBytes.size() * 3, 'x');
    store->SaveTo(std::make_shared<IO::StringBuffer>(longer), nullptr);
    EXPECT_FALSE(store->IsModified());
    EXPECT_TRUE(IsPrefix(originalBytes, longer));
    EXPECT_EQ(longer.find("xxxx"), std::string::npos);
    EXPECT_EQ(Title(store->GetCOSObject(info.GetObjID())), "Kept");
}

}  // namespace
