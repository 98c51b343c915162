// Output files and zip packages: nothing half-written stays on disk, an
// existing target survives any failure, line ends in text mode, entry names
// that would unpack outside their folder, and minizip's results.

#include "morx/writers/OutputFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <sstream>

#include "TestUtil.h"
#include "morx/writers/ZipEntries.h"

namespace {

namespace Morx = Corvane::Morx;
namespace fs = std::filesystem;
using Tavro::Test::CodeOf;
using Tavro::Test::ReadFile;
using Tavro::Test::TempDir;
using Tavro::Test::WriteFile;
using Entry = Tavro::Test::ZipEntry;

// The names in the folder, so a left-over temporary file shows.
std::vector<std::string> Listing(const TempDir& dir)
{
    // Directory iteration has no defined order, so the names are sorted to compare with the
    // literal lists in the tests.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(MorxOutputFile, ExistingTargetsAndAbandonedFiles)
{
    TempDir dir("morx-files");
    const fs::path old = dir / "old.rtf";
    ASSERT_TRUE(WriteFile(old, "old bytes"));
    std::wstring data1;
    // Without the fourth argument an existing target is refused in the constructor already, before
    // a byte is written, and its content stays.
    EXPECT_EQ(CodeOf([&] { Morx::File f(dir.WPath("old.rtf"), false, false); }), "Morx::fileCreate");
    EXPECT_EQ(ReadFile(old), "old bytes");
    {
        // The scope ends without Close(), so the destructor has to discard what was written. The
        // listing below shows neither lost.rtf nor a temporary file under another name.
        Morx::File f(dir.WPath("lost.rtf"), false, true);
        f.Write("partial", 7);
    }
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"old.rtf"});
    {
        // Replacing keeps the old content until the new one is complete.
        Morx::File f(dir.WPath("old.rtf"), false, true, true);
        f.Write("new", 3);
        EXPECT_EQ(ReadFile(old), "old bytes");
        // Close() is the step that puts the new content at the target's name. After it the object
        // is spent: both Write and GetHandle are refused.
        f.Close();
        EXPECT_EQ(CodeOf([&] { f.Write("x", 1); }), "Morx::operationNotAvailable");
        EXPECT_EQ(CodeOf([&] { f.GetHandle(); }), "Morx::operationNotAvailable");
    }
    EXPECT_EQ(ReadFile(old), "new");
    {
        // A file that appears while another is written is not overwritten.
        Morx::File f(dir.WPath("late.rtf"), false, true);
        // The name was free when f was constructed, so the check there passed. Close() must find
        // the newcomer by itself, and its refusal must also remove the temporary file, which the
        // last listing confirms.
        ASSERT_TRUE(WriteFile(dir / "late.rtf", "first"));
        EXPECT_EQ(CodeOf([&] { f.Close(); }), "Morx::fileCreate");
    }
    EXPECT_EQ(ReadFile(dir / "late.rtf"), "first");
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"late.rtf", "old.rtf"}));
}

TEST(MorxOutputFile, TextModeStoresCarriageReturnLineFeed)
{
    TempDir dir("morx-files");
    for (const bool binary : {false, true}) {
        const std::string name = binary ? "b.txt" : "t.txt";
        Morx::File f(dir.WPath(name), false, binary);
        // Six characters with three line feeds: text mode stores a carriage return before each,
        // which makes nine bytes, while binary mode keeps the six. The empty line between b and c
        // shows that adjacent line feeds are each converted.
        f.Write("a\nb\n\nc", 6);
        f.Close();
        EXPECT_EQ(ReadFile(dir / name), binary ? "a\nb\n\nc" : "a\r\nb\r\n\r\nc");
    }
}

// A finished output gets the permissions a file created at its name would
// get (the umask's), not those of the private file it was written in; a
// file it replaces keeps its own.
TEST(MorxOutputFile, FinishedOutputsHaveTheUsualPermissions)
{
    TempDir dir("morx-files");
    ASSERT_TRUE(WriteFile(dir / "kept.rtf", "old"));
    // 0604 differs from the 0640 that the umask below gives a new file, so a replaced file that
    // took the default permissions would show.
    fs::permissions(dir / "kept.rtf", fs::perms(0604));
    // The umask belongs to the whole process, so the old value is kept here and set again before
    // the checks.
    const mode_t saved = ::umask(027);
    {
        Morx::File f(dir.WPath("new.rtf"), false, true);
        f.Write("x", 1);
        f.Close();
        Morx::File g(dir.WPath("kept.rtf"), false, true, true);
        g.Write("y", 1);
        g.Close();
        Morx::ArchiveZip zip;
        zip.Open(dir.WPath("new.docx"));
        zip.OpenFile("a.xml");
        zip.WriteToFile(std::string("<a/>"));
        zip.CloseFile();
        zip.Close();
    }
    ::umask(saved);
    // A new file asks for 0666, and the umask 027 takes away group write and all rights of others:
    // 0640. The package is held to the same rule as the plain file.
    const struct {
        const char* name;
        unsigned mode;
    } cases[] = {{"new.rtf", 0640}, {"kept.rtf", 0604}, {"new.docx", 0640}};
    for (const auto& c : cases)
        EXPECT_EQ(unsigned(fs::status(dir / c.name).permissions()) & 0777u, c.mode) << c.name;
}

TEST(MorxOutputFile, AutoRemoveDeletesWhatItHolds)
{
    TempDir dir("morx-files");
    ASSERT_TRUE(WriteFile(dir / "a", "1"));
    ASSERT_TRUE(WriteFile(dir / "b", "2"));
    {
        Morx::FileAutoRemove guard;
        guard.Attach(dir.WPath("a"));
        guard.Attach(dir.WPath("b"));
        // "a" is already gone here, while the guard still lives and after "b" was attached. "b"
        // has to be gone by the end of the scope, even though a failed Attach comes in between.
        EXPECT_FALSE(fs::exists(dir / "a"));
        EXPECT_EQ(CodeOf([&] { guard.Attach(dir.WPath("missing")); }), "Morx::wrongParam");
    }
    EXPECT_TRUE(Listing(dir).empty());
}

TEST(MorxArchiveZip, EntryNamesThatReadersRefuse)
{
    TempDir dir("morx-zip");
    Morx::ArchiveZip zip;
    zip.Open(dir.WPath("p.zip"));
    // The backslash is stored as a slash, as the entry read back shows. That is why "..\\x" is
    // refused below like "../x", and why "word/document.xml" is refused as a name already in the
    // package.
    zip.OpenFile("word\\document.xml");
    zip.CloseFile();
    struct Case {
        // Whether the error carries a data string; only the empty name has none to report.
        std::string name;
        bool withData;
    };
    const Case refused[] = {{"", false},        {"caf\xc3\xa9", true}, {"a\tb", true},  {"/x", true},
                            {"../x", true},     {"a/../b", true},      {"./a", true},   {"a//b", true},
                            {"a/", true},       {"..\\x", true},       {"word/document.xml", true}};
    for (const Case& c : refused) {
        std::wstring data1;
        EXPECT_EQ(CodeOf([&] { zip.OpenFile(c.name); }, &data1), "Morx::wrongParam") << c.name;
        EXPECT_EQ(data1.empty(), !c.withData) << c.name;
    }
    // The refusals leave the archive usable: it closes normally and holds just the one accepted
    // entry.
    zip.Close();
    const std::vector<Entry> entries = Tavro::Test::ReadZipEntries(dir / "p.zip");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "word/document.xml");
}

TEST(MorxArchiveZip, MinizipResultsAndStreamChunks)
{
    TempDir dir("morx-zip");
    Morx::ArchiveZip zip;
    EXPECT_EQ(CodeOf([&] { zip.WriteToFile("x", 1); }), "Morx::operationNotAvailable");
    // With no archive open even an empty write is refused, so the state is checked before the
    // length. The same empty write is accepted further down, once an entry is open.
    EXPECT_EQ(CodeOf([&] { zip.WriteToFile(std::string()); }), "Morx::operationNotAvailable");
    EXPECT_EQ(CodeOf([&] { zip.CloseFile(); }), "Morx::operationNotAvailable");
    // An archive that cannot be created, whatever the reason, is one code.
    for (const std::wstring& bad : {std::wstring(), dir.WPath("missing") + L"/p.zip", dir.WPath("") + L"/.."}) {
        std::wstring data;
        EXPECT_EQ(CodeOf([&] { zip.Open(bad); }, &data), "Morx::fileCreate");
        EXPECT_TRUE(data.empty());
        EXPECT_FALSE(zip.IsOpen());
    }
    zip.Open(dir.WPath("p.zip"));
    // The refused second Open leaves the first archive in use; the entries that follow go into
    // p.zip.
    EXPECT_EQ(CodeOf([&] { zip.Open(dir.WPath("q.zip")); }), "Morx::operationNotAvailable");
    std::wstring data1;
    // The archive is open but no entry is, so the call gets as far as minizip. Its parameter
    // error, -102, comes back as the error's data.
    EXPECT_EQ(CodeOf([&] { zip.WriteToFile("x", 1); }, &data1), "Morx::fileIO");
    EXPECT_EQ(data1, L"-102");
    zip.OpenFile("big.bin");
    zip.WriteToFile("x", 0);
    zip.WriteToFile(std::string());
    EXPECT_EQ(CodeOf([&] { zip.WriteToFile(nullptr, 1); }), "Morx::wrongParam");
    std::string content(200000, '\0');
    // The running alphabet makes pieces copied in the wrong order visible in the comparison at the
    // end.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = char('a' + i % 26);
    std::istringstream in(content);
    zip.WriteToFile(in, content.size());
    std::istringstream shorter(content.substr(0, 1000));
    // One byte more is asked for than the stream holds. The entry read back has nothing of these
    // 1000 bytes, so the length is checked before any are written.
    EXPECT_EQ(CodeOf([&] { zip.WriteToFile(shorter, 1001); }), "Morx::unknown");
    // A stream read to its end is copied from its start again; one that
    // failed before is refused at the seek, and its state is cleared.
    std::istringstream readOnce("read once");
    std::string word;
    // No line feed ends the text, so getline stops at the end and sets eofbit, but not failbit
    // because it did extract characters.
    std::getline(readOnce, word);
    ASSERT_TRUE(readOnce.eof() && !readOnce.fail());
    zip.WriteToFile(readOnce, 9);
    std::istringstream failed("lost");
    failed.setstate(std::ios::badbit);
    std::wstring seekData;
    EXPECT_EQ(CodeOf([&] { zip.WriteToFile(failed, 4); }, &seekData), "Morx::unknown");
    EXPECT_EQ(seekData, L"0");
    EXPECT_TRUE(failed.good());
    zip.CloseFile();
    zip.OpenFile("stored.txt", Morx::ArchiveZip::stored);
    zip.WriteToFile(std::string("plain"));
    zip.CloseFile();
    zip.Close();
    EXPECT_EQ(CodeOf([&] { zip.Close(); }), "Morx::operationNotAvailable");
    const std::vector<Entry> entries = Tavro::Test::ReadZipEntries(dir / "p.zip");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].method, 8);
    // Only the two complete copies are in the entry: the short stream, the failed one and the
    // empty writes added nothing.
    EXPECT_EQ(entries[0].data, content + "read once");
    EXPECT_EQ(entries[1].method, 0);
    EXPECT_EQ(entries[1].data, "plain");
    // A closed archive opens again on another path.
    zip.Open(dir.WPath("q.zip"));
    zip.OpenFile("a");
    zip.CloseFile();
    zip.Close();
    EXPECT_EQ(Tavro::Test::ReadZipEntries(dir / "q.zip").size(), 1u);
    // No temporary file is left, nor anything from the refused calls to Open.
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"p.zip", "q.zip"}));
}

TEST(MorxArchiveZip, StoredFirstEntryHasNoExtraField)
{
    TempDir dir("morx-zip");
    Morx::ArchiveZip zip;
    zip.Open(dir.WPath("p.odt"));
    zip.OpenFile("mimetype", Morx::ArchiveZip::stored);
    zip.WriteToFile(std::string("application/vnd.oasis.opendocument.text"));
    zip.CloseFile();
    zip.Close();
    const std::string bytes = ReadFile(dir / "p.odt");
    // Header and name take 30 + 8 = 38 bytes; the check keeps the fixed offsets read below inside
    // the string.
    ASSERT_GT(bytes.size(), 38u + 30u);
    // Zip numbers are little-endian. The cast to an unsigned byte comes first, since a plain char
    // of 0x80 or more may be negative and would spoil the sum.
    auto le16 = [&](std::size_t at) { return unsigned(std::uint8_t(bytes[at])) | unsigned(std::uint8_t(bytes[at + 1])) << 8; };
    EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
    EXPECT_EQ(le16(8), 0u);    // method
    EXPECT_EQ(le16(26), 8u);   // name length
    EXPECT_EQ(le16(28), 0u);   // extra field length
    EXPECT_EQ(bytes.substr(30, 8), "mimetype");
    // With no extra field the content starts at byte 38, straight after the name, and is readable
    // there without unpacking.
    EXPECT_EQ(bytes.substr(38, 39), "application/vnd.oasis.opendocument.text");
}

TEST(MorxArchiveZip, AbandonedOrKilledPackagesLeaveTheOldTarget)
{
    TempDir dir("morx-zip");
    const fs::path target = dir / "out.odt";
    ASSERT_TRUE(WriteFile(target, "the old package"));
    {
        Morx::ArchiveZip zip;
        zip.Open(dir.WPath("out.odt"));
        zip.OpenFile("a");
        // Both the entry and the archive are still open when the scope ends, so cleaning up is
        // left to the destructor.
        zip.WriteToFile(std::string("data"));
    }
    EXPECT_EQ(ReadFile(target), "the old package");
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"out.odt"});
    // Killed after two entries: the old file stays byte for byte.
    const auto killed = Tavro::Test::RunLimited([&] {
        Morx::ArchiveZip zip;
        zip.Open(dir.WPath("out.odt"));
        for (const char* name : {"a", "b"}) {
            zip.OpenFile(name);
            zip.WriteToFile(std::string(100000, 'x'));
            zip.CloseFile();
        }
        // SIGKILL cannot be caught, so no destructor runs and the old target survives only if it
        // was never touched while writing. The return below merely gives the lambda its result
        // type.
        std::raise(SIGKILL);
        return 0;
    });
    EXPECT_EQ(killed.signal, SIGKILL) << killed.Describe();
    EXPECT_EQ(ReadFile(target), "the old package");
    // A finished package takes the target's place.
    Morx::ArchiveZip zip;
    zip.Open(dir.WPath("out.odt"));
    zip.OpenFile("a");
    zip.CloseFile();
    zip.Close();
    EXPECT_EQ(Tavro::Test::ReadZipEntries(target).size(), 1u);
}

}  // namespace

namespace {

TEST(MorxArchiveZip, EntryBeyondFourGibibytesReadsBack)
{
    TAVRO_REQUIRE_TOOL("python3");
    TempDir dir("morx-zip");
    {
        // Zeros: the file keeps them as a hole, so the test costs no disk.
        Morx::ArchiveZip zip;
        zip.Open(dir.WPath("big.zip"));
        zip.OpenFile("first.txt");
        zip.WriteToFile(std::string("before"));
        zip.CloseFile();
        // Stored, because deflated zeros would shrink far below the limit and the packed size
        // would not pass it.
        zip.OpenFile("zeros.bin", Morx::ArchiveZip::stored, true);
        const std::string block(1u << 20, '\0');
        // 4097 blocks of 1 MiB are 4296015872 bytes, one block more than 32 bits can count.
        for (int k = 0; k < 4097; ++k) zip.WriteToFile(block.data(), unsigned(block.size()));
        zip.CloseFile();
        // This entry starts beyond 4 GiB, so its position, and not just a size, has to be recorded
        // in more than 32 bits.
        zip.OpenFile("after.txt");
        zip.WriteToFile(std::string("after"));
        zip.CloseFile();
        zip.Close();
    }
    // The ull suffix matters: 4097 << 20 does not fit a 32-bit int.
    EXPECT_GT(fs::file_size(dir / "big.zip"), 4097ull << 20);
    const std::string command = "python3 -m zipfile -t '" + (dir / "big.zip").string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    // Python's zipfile serves as an independent reader: the exit status is 0 only if the big entry
    // has its exact size and the entry behind it is found and reads back.
    const std::string list = "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                             "sys.exit(0 if z.getinfo('zeros.bin').file_size == 4097 << 20 and "
                             "z.read('after.txt') == b'after' else 1)\" '" + (dir / "big.zip").string() + "'";
    EXPECT_EQ(std::system(list.c_str()), 0);
}

}  // namespace
