// The typed object store on real files, checked with qpdf and pdftoppm:
// incremental saves in place and under new names, undo and redo across a
// save, failed saves, read-only files, swapped-out changes of encrypted
// files, and the swap limits while many large streams are walked.
#include "tests/varn/adp/StoreFixtures.h"
#include "tests/TestCommand.h"
#include "tests/TestUtil.h"
#include "tests/varn/cos/DocumentTestUtil.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Bases.h"
#include "varn/adp/Document.h"
#include "varn/adp/Library.h"
#include "varn/adp/Values.h"
#include "varn/cos/Services.h"
#include "varn/cos/security/StandardSecurityHandler.h"
#include "varn/io/Buffers.h"
#include "varn/io/File.h"

namespace {

using namespace Corvane;
namespace fs = std::filesystem;
namespace ADP = Corvane::Varn::ADP;
namespace COS = Corvane::Varn::COS;
namespace IO = Corvane::Varn::IO;
using StubPtr = ADP::Memory::SwapablePtr<ADP::Stub>;

using Tavro::Test::Blob;
using Tavro::Test::BlobPtr;

using Tavro::Test::CodeOf;
using Tavro::Test::ReadFile;
using Tavro::Test::WriteFile;

bool HavePdftoppm() { return Tavro::Test::HaveTool("pdftoppm"); }

std::size_t CountOf(const std::string& haystack, const std::string& needle)
{
    std::size_t n = 0;
    for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

TestCommand::Output Qpdf(const std::string& args, const fs::path& file, const std::string& password = "")
{
    const std::string pw = password.empty() ? "" : " --password=" + password;
    return TestCommand::Run("qpdf" + pw + " " + args + " " + Quote(file), TestCommand::Errors::Drop);
}

// qpdf's check: exit 0 and no warnings.
void ExpectQpdfClean(const fs::path& file, const std::string& password = "")
{
    const auto out = TestCommand::Run("qpdf" + (password.empty() ? "" : " --password=" + password) + " --check " +
                                      Quote(file));
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_EQ(out.text.find("WARNING"), std::string::npos) << out.text;
}

std::string ShowObject(const fs::path& file, std::uint64_t number, const std::string& extra = "",
                       const std::string& password = "")
{
    const auto out = Qpdf("--show-object=" + std::to_string(number) + extra, file, password);
    EXPECT_EQ(out.status, 0);
    return out.text;
}

// The pages rendered by pdftoppm at 50 dpi, as portable pixmaps.
std::vector<std::string> Render(const fs::path& file, const fs::path& dir, const std::string& prefix)
{
    const fs::path root = dir / prefix;
    const auto out = TestCommand::Run("pdftoppm -r 50 " + Quote(file) + " " + Quote(root));
    EXPECT_EQ(out.status, 0) << out.text;
    std::vector<fs::path> pages;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(prefix + "-", 0) == 0) pages.push_back(e.path());
    std::sort(pages.begin(), pages.end());
    std::vector<std::string> images;
    for (const auto& p : pages) images.push_back(ReadFile(p));
    return images;
}

// A writable stream over bytes in memory whose writes fail once a number of
// bytes went through, the way a full disk fails. Shortening still works, so
// a rollback can cut the failed writes off again.
class FailingStream final : public Tavro::Test::ForwardingStream {
public:
    FailingStream(std::string& bytes, std::int64_t allowed) : ForwardingStream(bytes), left(allowed) {}
    std::int64_t left;

    using ForwardingStream::PutChars;
    void PutChars(std::int64_t position, const void* buffer, std::uint32_t count) override
    {
        if (count == 0) return;
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        if (left < static_cast<std::int64_t>(count)) {
            // Part of the block lands before the failure.
            if (left > 0) inner.PutChars(position, bytes, static_cast<std::uint32_t>(left));
            left = 0;
            CORVANE_THROW(Varn::ERR_FILE_IO, "StoreFileTest::FailingStream::PutChars", L"disk full");
        }
        left -= count;
        inner.PutChars(position, bytes, count);
    }
    bool Resize(std::int64_t length, std::uint8_t fill) override
    {
        if (length > inner.GetSize() && left < length - inner.GetSize())
            CORVANE_THROW(Varn::ERR_FILE_IO, "StoreFileTest::FailingStream::Resize", L"disk full");
        return inner.Resize(length, fill);
    }
};

class StoreFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(dir / "lib");
        const Bast::Errors e =
            ADP::Initialize({Bast::StrToWStr(TAVRO_TEST_DATA)}, Bast::U8ToU16((dir / "lib").string()), nullptr);
        ASSERT_TRUE(e.empty()) << Bast::U16ToU8(e.ToString(true));
        started = true;
    }
    void TearDown() override
    {
        if (started) {
            EXPECT_TRUE(ADP::UnInitialize().empty());
        }
    }

    // A copy of a sample in the test's folder (the samples are never written).
    fs::path Copy(const fs::path& source, const std::string& name = "")
    {
        const fs::path target = dir / (name.empty() ? source.filename().string() : name);
        fs::copy_file(source, target, fs::copy_options::overwrite_existing);
        return target;
    }

    static std::shared_ptr<IO::File> OpenFile(const fs::path& p, bool readOnly = false)
    {
        return std::make_shared<IO::File>(Bast::U8ToU16(p.string()), false, readOnly);
    }

    static std::unique_ptr<ADP::Document> OpenStore(IO::StreamPtr file, const std::string& password = "",
                                                    const ADP::StoreOptions& options = {})
    {
        std::shared_ptr<COS::SecurityHandler> handler;
        if (!password.empty()) handler = std::make_shared<COS::StandardSecurityHandler>(Bast::U8ToU16(password));
        return std::make_unique<ADP::Document>(std::move(file), handler, 100, nullptr, options);
    }

    // The library's private temporary folder and the files in it.
    static fs::path LibraryTempFolder()
    {
        return fs::path(Bast::U16ToU8(Varn::GetTempFilePath(L"probe", L""))).parent_path();
    }
    static std::vector<fs::path> LibraryTempFiles()
    {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(LibraryTempFolder())) files.push_back(e.path());
        return files;
    }

    // The sample for the tests that need one ordinary file: from the corpus
    // when it is there, else the in-tree copy of the same document.
    static fs::path Sample()
    {
        const fs::path corpus = fs::path(TAVRO_CORPUS) / "reportlab-basic.pdf";
        if (fs::exists(corpus)) return corpus;
        return fs::path(TAVRO_TEST_DATA) / "qdf-reportlab-basic.pdf";
    }

    static void SetTitle(const StubPtr& info, const std::string& title)
    {
        info.SetModified();
        info->object->GetDictionary().Set("Title", COS::NewString(title));
    }
    static std::string Title(const COS::ObjectPtr& info)
    {
        const COS::ObjectPtr t = info->GetDictionary().Get("Title");
        return t ? t->Text() : std::string("(none)");
    }

    Tavro::Test::TempDir tmp{"tavro-storefile"};
    fs::path dir = tmp.Path();
    bool started = false;
};

// ---------------------------------------------------------------- saving

TEST_F(StoreFile, SaveInPlaceAppendsOneUpdate)
{
    if (!TestCommand::HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    // A classic table, object streams with a cross-reference stream, and a
    // file in qpdf's own layout.
    std::vector<fs::path> sources{fs::path(TAVRO_TEST_DATA) / "qdf-reportlab-basic.pdf"};
    for (const char* name : {"reportlab-basic.pdf", "pdftex-objstm.pdf"})
        if (fs::exists(fs::path(TAVRO_CORPUS) / name)) sources.push_back(fs::path(TAVRO_CORPUS) / name);

    for (const fs::path& source : sources) {
        SCOPED_TRACE(source.string());
        const fs::path path = Copy(source);
        const std::string before = ReadFile(path);
        std::uint64_t infoNumber = 0;
        {
            auto store = OpenStore(OpenFile(path));
            StubPtr info(store->GetInfo());
            ASSERT_TRUE(info.IsSet());
            infoNumber = info.GetObjID().number;
            SetTitle(info, "Saved in place");
            EXPECT_TRUE(store->IsModified());
            store->Save(nullptr);
            EXPECT_FALSE(store->IsModified());
            // The store goes on reading the file it just extended.
            EXPECT_EQ(Title(store->GetCOSObject(info.GetObjID())), "Saved in place");
        }
        const std::string after = ReadFile(path);
        ASSERT_GT(after.size(), before.size());
        EXPECT_EQ(after.compare(0, before.size(), before), 0) << "the original bytes were rewritten";
        EXPECT_EQ(CountOf(after, "startxref"), CountOf(before, "startxref") + 1);
        EXPECT_EQ(CountOf(after, "%%EOF"), CountOf(before, "%%EOF") + 1);
        ExpectQpdfClean(path);
        EXPECT_EQ(Qpdf("--show-xref", path).status, 0);
        EXPECT_NE(ShowObject(path, infoNumber).find("/Title (Saved in place)"), std::string::npos);

        // A fresh store over the saved file reads the change.
        auto reopened = OpenStore(OpenFile(path, true));
        EXPECT_EQ(Title(StubPtr(reopened->GetInfo())->object), "Saved in place");
    }
}

TEST_F(StoreFile, SaveAsNewFileRendersTheSameAndLeavesTheOriginal)
{
    if (!TestCommand::HaveQpdf() || !HavePdftoppm()) GTEST_SKIP() << "qpdf or pdftoppm is not installed";
    const fs::path path = Copy(Sample());
    const fs::path copy = dir / "saved as.pdf";
    const std::string before = ReadFile(path);

    auto store = OpenStore(OpenFile(path));
    StubPtr info(store->GetInfo());
    const std::uint64_t infoNumber = info.GetObjID().number;
    SetTitle(info, "Saved under a new name");
    store->SaveAs(Bast::U8ToU16(copy.string()), nullptr);
    EXPECT_FALSE(store->IsModified());

    EXPECT_EQ(ReadFile(path), before);
    const std::string saved = ReadFile(copy);
    EXPECT_EQ(saved.compare(0, before.size(), before), 0);
    ExpectQpdfClean(copy);
    EXPECT_NE(ShowObject(copy, infoNumber).find("(Saved under a new name)"), std::string::npos);
    // No temporary file is left beside the target.
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir)) entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 2u);

    const auto original = Render(path, dir, "original");
    const auto rendered = Render(copy, dir, "copy");
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(rendered, original);

    // The document now lives in the new file: the next save goes there.
    SetTitle(info, "Second save");
    store->Save(nullptr);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(ReadFile(copy).compare(0, saved.size(), saved), 0);
    EXPECT_NE(ShowObject(copy, infoNumber).find("(Second save)"), std::string::npos);
    ExpectQpdfClean(copy);
}

TEST_F(StoreFile, SavingOntoTheOwnFileSavesInPlace)
{
    if (!TestCommand::HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    enum class How { SaveAsSamePath, SaveAsOtherSpelling, SaveToOwnFileOpenedAgain };
    for (How how : {How::SaveAsSamePath, How::SaveAsOtherSpelling, How::SaveToOwnFileOpenedAgain}) {
        SCOPED_TRACE(static_cast<int>(how));
        const fs::path path = Copy(Sample(), "own.pdf");
        const std::string before = ReadFile(path);
        {
            auto store = OpenStore(OpenFile(path));
            SetTitle(StubPtr(store->GetInfo()), "Onto itself");
            switch (how) {
            case How::SaveAsSamePath:
                store->SaveAs(Bast::U8ToU16(path.string()), nullptr);
                break;
            case How::SaveAsOtherSpelling:
                store->SaveAs(Bast::U8ToU16((dir / "." / "own.pdf").string()), nullptr);
                break;
            case How::SaveToOwnFileOpenedAgain:
                store->SaveTo(OpenFile(path), nullptr);
                break;
            }
            EXPECT_FALSE(store->IsModified());
        }
        const std::string after = ReadFile(path);
        ASSERT_GT(after.size(), before.size());
        EXPECT_EQ(after.compare(0, before.size(), before), 0);
        EXPECT_EQ(CountOf(after, "startxref"), CountOf(before, "startxref") + 1);
        ExpectQpdfClean(path);
    }
}

// ---------------------------------------------------------------- undo and redo

TEST_F(StoreFile, UndoAndRedoDecideWhatTheSaveWrites)
{
    if (!TestCommand::HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    const fs::path path = Copy(Sample());
    auto store = OpenStore(OpenFile(path));
    StubPtr info(store->GetInfo());
    StubPtr catalog(store->GetCatalog());
    const std::uint64_t infoNumber = info.GetObjID().number, catalogNumber = catalog.GetObjID().number;
    const std::string original = Title(info->object);

    // A change outside any undo step, so the save below has something to write.
    catalog.SetModified();
    catalog->object->GetDictionary().Set("PieceInfoMark", COS::NewString("kept"));

    ASSERT_EQ(store->TakeSnapshot(), 1);
    SetTitle(info, "Undone");
    EXPECT_EQ(store->Undo(true), 0);
    EXPECT_EQ(store->GetRedoSteps(), 1);
    EXPECT_EQ(Title(info->object), original);
    EXPECT_EQ(store->Redo(), 0);
    EXPECT_EQ(Title(info->object), "Undone");
    EXPECT_EQ(Title(store->GetCOSObject(info.GetObjID())), "Undone");
    EXPECT_EQ(store->Undo(true), 0);
    EXPECT_EQ(Title(store->GetCOSObject(info.GetObjID())), original);

    store->Save(nullptr);
    EXPECT_FALSE(store->IsModified());
    EXPECT_EQ(store->GetRedoSteps(), 0);
    ExpectQpdfClean(path);
    EXPECT_NE(ShowObject(path, infoNumber).find("/Title (" + original + ")"), std::string::npos);
    EXPECT_EQ(ShowObject(path, infoNumber).find("Undone"), std::string::npos);
    EXPECT_NE(ShowObject(path, catalogNumber).find("/PieceInfoMark (kept)"), std::string::npos);

    // Redo brings an undone change back into the next save.
    const std::string once = ReadFile(path);
    ASSERT_EQ(store->TakeSnapshot(), 1);
    SetTitle(info, "Redone");
    store->Undo(true);
    store->Redo();
    EXPECT_TRUE(store->IsModified());
    store->Save(nullptr);
    EXPECT_EQ(ReadFile(path).compare(0, once.size(), once), 0);
    ExpectQpdfClean(path);
    EXPECT_NE(ShowObject(path, infoNumber).find("/Title (Redone)"), std::string::npos);
}

// A save with nothing to write still ends every open step, in the store and in
// the file layer alike: the two histories stay one, and the file is unchanged.
TEST_F(StoreFile, SaveWithNothingToWriteEndsTheStepsOfBothLayers)
{
    const fs::path path = Copy(Sample());
    const std::string before = ReadFile(path);
    for (const bool saveAs : {false, true}) {
        SCOPED_TRACE(saveAs ? "save as" : "save");
        auto store = OpenStore(OpenFile(path));
        ASSERT_EQ(store->TakeSnapshot(), 1);
        ASSERT_EQ(store->TakeSnapshot(), 2);
        EXPECT_FALSE(store->IsModified());
        if (saveAs)
            store->SaveAs(Bast::U8ToU16((dir / "same.pdf").string()), nullptr);
        else
            store->Save(nullptr);
        EXPECT_EQ(CodeOf([&] { EXPECT_EQ(store->GetUndoSteps(), 0); }), Tavro::Test::kNone);
        EXPECT_EQ(store->GetRedoSteps(), 0);
        // The next edit is recorded as usual.
        ASSERT_EQ(store->TakeSnapshot(), 1);
        StubPtr info(store->GetInfo());
        SetTitle(info, "After");
        EXPECT_EQ(store->GetUndoSteps(), 1);
        EXPECT_EQ(store->Undo(true), 0);
        EXPECT_EQ(store->GetUndoSteps(), 0);
    }
    EXPECT_EQ(ReadFile(path), before);
}

// A class check remembers what it read for the check or load that follows;
// what it remembers never outlives a change, a save or an undo.
TEST_F(StoreFile, ClassChecksSeeChangesSavesAndUndo)
{
    const fs::path path = Copy(Sample());
    auto store = OpenStore(OpenFile(path));
    COS::ObjID page;
    std::vector<COS::ObjID> ids;
    store->GetFileDocument().ListIndirectObjects(ids);
    for (const COS::ObjID& id : ids) {
        COS::ObjectPtr found;
        if (!store->PeekCOSObject(COS::NewObject(id), found).empty() || !found->IsDictionary()) continue;
        const COS::ObjectPtr type = found->GetDictionary().Get("Type");
        if (type && type->IsName("Page")) {
            page = id;
            break;
        }
    }
    ASSERT_TRUE(page.IsValid());
    auto mark = [&] {
        COS::ObjectPtr found;
        EXPECT_TRUE(store->PeekCOSObject(COS::NewObject(page), found).empty());
        const COS::ObjectPtr m = found ? found->GetDictionary().Get("Mark") : nullptr;
        return m ? m->Text() : std::string("-");
    };
    EXPECT_EQ(mark(), "-");

    // The checked object a caller still holds is not the one the load edits.
    COS::ObjectPtr held;
    ASSERT_TRUE(store->PeekCOSObject(COS::NewObject(page), held).empty());
    StubPtr stub(store->GetObjectPtr(page));
    stub.SetModified();
    stub->object->GetDictionary().Set("Mark", COS::NewName("One"));
    EXPECT_FALSE(held->GetDictionary().Get("Mark"));
    EXPECT_EQ(mark(), "One");

    // Checked before a change and a save: the saved state afterwards.
    store->Save(nullptr);
    EXPECT_EQ(mark(), "One");
    stub.SetModified();
    stub->object->GetDictionary().Set("Mark", COS::NewName("Two"));
    store->Save(nullptr);
    EXPECT_EQ(mark(), "Two");

    // Undone: the state before the step.
    ASSERT_EQ(store->TakeSnapshot(), 1);
    stub.SetModified();
    stub->object->GetDictionary().Set("Mark", COS::NewName("Three"));
    EXPECT_EQ(mark(), "Three");
    EXPECT_EQ(store->Undo(true), 0);
    EXPECT_EQ(mark(), "Two");
    EXPECT_EQ(stub->object->GetDictionary().Get("Mark")->Text(), "Two");
}

// ---------------------------------------------------------------- failures

TEST_F(StoreFile, FailedSaveLeavesEverythingAsItWas)
{
    if (!TestCommand::HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    struct Case {
        const char* name;
        bool inPlace;          // the document's own stream fails, else a SaveTo target
        std::int64_t allowed;  // bytes written before the failure (negative: from the end of the file)
    };
    const Case cases[] = {
        {"target fails while the file is copied", false, 1000},
        {"target fails in the update", false, -200},
        {"own file fails in the update", true, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = Copy(Sample(), "failing.pdf");
        const std::string before = ReadFile(path);
        const std::int64_t allowed =
            c.allowed >= 0 ? c.allowed : static_cast<std::int64_t>(before.size()) + 400 + c.allowed;

        std::string memory = before;  // the own file of the in-place case
        IO::StreamPtr own = c.inPlace ? IO::StreamPtr(std::make_shared<FailingStream>(memory, allowed))
                                      : IO::StreamPtr(OpenFile(path));
        // No large object stays in memory beside the one loaded, so the
        // change below is swapped out to the temporary store.
        auto store = OpenStore(own, "", ADP::StoreOptions{.maxLoadedLarge = 0});
        StubPtr info(store->GetInfo());
        ASSERT_EQ(store->TakeSnapshot(), 1);
        SetTitle(info, "Not lost");
        std::uint64_t streamNumber = 0;
        for (const auto& record : store->GetTable()) {
            const COS::ObjID id = record.GetRep()->id;
            if (id != info.GetObjID() && store->GetCOSObject(id)->IsStream()) {
                streamNumber = id.number;
                StubPtr s(record);
                EXPECT_TRUE(s->object->IsStream());
                break;
            }
        }
        ASSERT_NE(streamNumber, 0u);
        EXPECT_FALSE(info.IsLoaded()) << "the change was not swapped out";

        std::string targetBytes;
        auto target = std::make_shared<FailingStream>(targetBytes, allowed);
        const std::string code = CodeOf([&] {
            if (c.inPlace)
                store->Save(nullptr);
            else
                store->SaveTo(target, nullptr);
        });
        EXPECT_EQ(code, "Varn::ERR_FILE_IO");
        // The failure came where the case wants it.
        if (!c.inPlace && c.allowed < 0) {
            EXPECT_GE(targetBytes.size(), before.size());
        } else if (!c.inPlace) {
            EXPECT_LT(targetBytes.size(), before.size());
        }

        EXPECT_TRUE(store->IsModified());
        EXPECT_EQ(store->GetUndoSteps(), 1);
        EXPECT_EQ(store->GetFile(), own);
        EXPECT_EQ(Title(store->GetCOSObject(info.GetObjID())), "Not lost");
        EXPECT_EQ(Title(info->object), "Not lost");
        EXPECT_EQ(ReadFile(path), before);
        if (c.inPlace) {
            EXPECT_EQ(memory, before) << "the failed update was not cut off";
        }

        // A save under a path that cannot be made changes nothing either.
        EXPECT_NE(CodeOf([&] { store->SaveAs(Bast::U8ToU16((dir / "missing" / "x.pdf").string()), nullptr); }),
                  Tavro::Test::kNone);
        EXPECT_TRUE(store->IsModified());
        EXPECT_EQ(store->GetUndoSteps(), 1);
        EXPECT_EQ(store->GetFile(), own);

        // The same document saves once the disk has room again.
        if (c.inPlace) {
            static_cast<FailingStream&>(*own).left = std::int64_t{1} << 40;
            store->Save(nullptr);
            WriteFile(path, memory);
        } else {
            store->Save(nullptr);
        }
        EXPECT_FALSE(store->IsModified());
        EXPECT_EQ(ReadFile(path).compare(0, before.size(), before), 0);
        ExpectQpdfClean(path);
        EXPECT_NE(ShowObject(path, info.GetObjID().number).find("/Title (Not lost)"), std::string::npos);
    }
}

TEST_F(StoreFile, SaveOfReadOnlyFileFailsAndClearsNothing)
{
    if (!TestCommand::HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    const fs::path path = Copy(Sample());
    const std::string before = ReadFile(path);
    auto store = OpenStore(OpenFile(path, true));
    StubPtr info(store->GetInfo());
    ASSERT_EQ(store->TakeSnapshot(), 1);
    SetTitle(info, "Kept");

    EXPECT_EQ(CodeOf([&] { store->Save(nullptr); }), "Varn::ERR_FILE_READ_ONLY");
    EXPECT_EQ(CodeOf([&] { store->SaveAs(Bast::U8ToU16(path.string()), nullptr); }), "Varn::ERR_FILE_READ_ONLY");
    EXPECT_TRUE(store->IsModified());
    EXPECT_EQ(store->GetUndoSteps(), 1);
    EXPECT_EQ(Title(info->object), "Kept");
    EXPECT_EQ(ReadFile(path), before);

    // A copy elsewhere is still possible and carries the change.
    const fs::path copy = dir / "copy.pdf";
    store->SaveAs(Bast::U8ToU16(copy.string()), nullptr);
    EXPECT_FALSE(store->IsModified());
    EXPECT_EQ(ReadFile(path), before);
    ExpectQpdfClean(copy);
    EXPECT_NE(ShowObject(copy, info.GetObjID().number).find("/Title (Kept)"), std::string::npos);
}

// ---------------------------------------------------------------- encrypted files

TEST_F(StoreFile, SwappedOutChangeOfEncryptedFileStaysPrivate)
{
    if (!TestCommand::HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    const std::string marker = "\n% changed while swapped out\n";
    // Object 11 is the page's content stream in all of these.
    std::vector<fs::path> sources{fs::path(TAVRO_TEST_DATA) / "security" / "encrypted-rc4-40-pw-dev.pdf"};
    for (const char* name : {"encrypted-rc4-128-pw-dev.pdf", "encrypted-aes-128-pw-dev.pdf"})
        if (fs::exists(fs::path(TAVRO_CORPUS) / name)) sources.push_back(fs::path(TAVRO_CORPUS) / name);
    for (const fs::path& source : sources) {
        SCOPED_TRACE(source.string());
        const fs::path path = Copy(source);
        const std::string plain = ReadFile(fs::path(TAVRO_TEST_DATA) / "security" / "obj11.plain");
        ASSERT_FALSE(plain.empty());
        const COS::ObjID contents(11, 0);
        {
            auto store = OpenStore(OpenFile(path), "dev", ADP::StoreOptions{.maxLoadedLarge = 0});
            BlobPtr page(store->GetObjectPtr(contents));
            ASSERT_EQ(page->GetData(), plain);
            page.SetModified();
            page->SetData(plain + marker);

            // Loading another stream pushes the changed one out to the temporary store.
            for (const auto& record : store->GetTable()) {
                const COS::ObjID id = record.GetRep()->id;
                if (id == contents || !store->GetCOSObject(id)->IsStream()) continue;
                StubPtr other(record);
                EXPECT_TRUE(other->object->IsStream());
                break;
            }
            ASSERT_FALSE(page.IsLoaded());

            const fs::path folder = LibraryTempFolder();
            EXPECT_EQ(folder.parent_path(), dir / "lib");
            struct stat st {};
            ASSERT_EQ(::stat(folder.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            const auto files = LibraryTempFiles();
            ASSERT_FALSE(files.empty());
            for (const fs::path& f : files) {
                ASSERT_EQ(::stat(f.c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
            }

            // Read back from the temporary store with the change.
            EXPECT_EQ(page->GetData(), plain + marker);
            EXPECT_EQ(store->GetCOSObject(contents)->Text(), plain + marker);
            store->Save(nullptr);
        }
        EXPECT_TRUE(LibraryTempFiles().empty()) << "temporary files outlived the store";
        ExpectQpdfClean(path, "dev");
        const std::string shown = ShowObject(path, 11, " --filtered-stream-data", "dev");
        EXPECT_EQ(shown, plain + marker);

        auto reopened = OpenStore(OpenFile(path, true), "dev");
        EXPECT_EQ(BlobPtr(reopened->GetObjectPtr(contents))->GetData(), plain + marker);
    }
}

// ---------------------------------------------------------------- swap limits

// A file of count streams of size bytes each (objects 3 on), every stream's
// data beginning with its number.
std::string LargeStreams(std::size_t count, std::size_t size)
{
    DocumentTest::PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>").Add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t n = 3 + i;
        std::string data = "stream " + std::to_string(n) + " ";
        data.resize(size, static_cast<char>('a' + n % 26));
        b.Add(n, "<< /Length " + std::to_string(size) + " >>\nstream\n" + data + "\nendstream");
    }
    return b.Build();
}

struct Walk {
    std::size_t streams = 0;
    std::size_t maxCount = 0;
    std::uint64_t maxBytes = 0;
};

// Reaches every object of the store through a typed handle, forwards and
// then backwards, and checks the swap limits after every load of a stream.
// Stubs count as large objects even over a dictionary, but loading a
// dictionary (or reaching an object already loaded) never swaps anything
// out, so the file's two dictionaries may stand beyond the limits until the
// next stream is loaded.
Walk WalkAll(ADP::Document& store, std::size_t size)
{
    constexpr std::size_t kDictionaries = 2;
    const ADP::StoreOptions& o = store.GetOptions();
    const std::uint64_t bytesLimit = o.byteBudget + size + ADP::StoreOptions::kObjectOverhead;
    Walk w;
    std::vector<StubPtr> handles(store.GetTable().begin(), store.GetTable().end());
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) std::reverse(handles.begin(), handles.end());
        for (const StubPtr& h : handles) {
            const bool load = !h.IsLoaded();
            const COS::ObjectPtr object = h->object;
            const std::size_t count = store.GetLoadedLargeCount();
            const std::uint64_t bytes = store.GetLoadedLargeBytes();
            EXPECT_LE(count, o.maxLoadedLarge + 1 + kDictionaries);
            EXPECT_LE(bytes, bytesLimit + kDictionaries * 1024);
            if (!object->IsStream()) continue;
            ++w.streams;
            const std::string head = "stream " + std::to_string(h.GetObjID().number) + " ";
            EXPECT_EQ(object->Text().size(), size);
            EXPECT_EQ(object->Text().compare(0, head.size(), head), 0);
            if (!load) continue;
            EXPECT_LE(count, o.maxLoadedLarge + 1);
            EXPECT_LE(bytes, bytesLimit);
            w.maxCount = std::max(w.maxCount, count);
            w.maxBytes = std::max(w.maxBytes, bytes);
        }
    }
    return w;
}

TEST_F(StoreFile, WalkingManyLargeStreamsKeepsTheLimits)
{
    const std::size_t kSize = 64 << 10;
    const fs::path path = dir / "streams.pdf";
    WriteFile(path, LargeStreams(500, kSize));
    auto store = OpenStore(OpenFile(path, true), "", ADP::StoreOptions{.maxLoadedLarge = 50, .byteBudget = 8 << 20});
    const Walk w = WalkAll(*store, kSize);
    EXPECT_EQ(w.streams, 1000u);
    // The count is what binds here: 51 streams of 64 KiB are well within 8 MiB.
    EXPECT_EQ(w.maxCount, 51u);
    EXPECT_LE(w.maxBytes, 51 * (kSize + ADP::StoreOptions::kObjectOverhead) + 2 * 1024);
}

TEST_F(StoreFile, ByteBudgetBindsBeforeTheCount)
{
    const std::size_t kSize = 2 << 20;
    const fs::path path = dir / "big-streams.pdf";
    WriteFile(path, LargeStreams(12, kSize));
    ADP::StoreOptions options;
    options.byteBudget = 8 << 20;
    auto store = OpenStore(OpenFile(path, true), "", options);
    const Walk w = WalkAll(*store, kSize);
    EXPECT_EQ(w.streams, 24u);
    // Three streams of 2 MiB and their overhead fit the budget, a fourth does not.
    EXPECT_LT(w.maxCount, 51u);
    EXPECT_LE(w.maxCount, 5u);
    EXPECT_LE(w.maxBytes, options.byteBudget);
}

}  // namespace
