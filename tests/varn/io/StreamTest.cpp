/*
 * Runs one set of read, search and write checks against seven stream kinds, then tests what is
 * particular to file windows, safe saving, temporary files and the memory buffers. The shared
 * checks are parameterised: a factory builds the stream for the current kind over given content,
 * so the kinds are held to the same results and error codes except where a test branches on the
 * kind. File-based tests run inside a fixture that starts the file layer over a scratch folder and
 * shuts it down afterwards. Failures are compared by error code text, and in places by the
 * function name recorded in the last error entry.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bast/Error.h"
#include "bast/Files.h"
#include "bast/Strings.h"
#include "tests/TestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/Services.h"
#include "varn/io/Buffers.h"
#include "varn/io/File.h"
#include "varn/io/SafeSave.h"

using namespace Corvane;
using namespace Corvane::Varn;
namespace fs = std::filesystem;

namespace {

using Tavro::Test::CodeOf;

std::string Slurp(const std::wstring& path) { return Tavro::Test::ReadFile(Bast::U16ToU8(path)); }

// A started file layer (TempFile needs its temporary folder) and a scratch folder.
class StreamFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The trailing slash lets tests form a path as dir + name.
        dir = tmp.WPath() + L"/";
        // A fatal failure here makes gtest skip the test body, but TearDown still runs.
        ASSERT_TRUE(COS::Initialize({dir}, dir, nullptr).empty());
    }
    void TearDown() override
    {
        // Expects the layer to be up at this point, so a test that shuts it down itself has to
        // start it again before it ends.
        EXPECT_TRUE(COS::UnInitialize().empty());
    }

    // Returns the full path, so the call can stand directly as a constructor argument.
    std::wstring Write(const std::wstring& name, const std::string& bytes)
    {
        Tavro::Test::WriteFile(Bast::U16ToU8(dir + name), bytes);
        return dir + name;
    }

    // Destroyed after TearDown has run, so the folder still exists while the file layer shuts
    // down.
    Tavro::Test::TempDir tmp{"varn-io"};
    std::wstring dir;
};

// ---- Behaviour every class shares, over the same content.

enum class Kind { File, ReadOnlyFile, TempFile, StringBuffer, ConstStringBuffer, MemBuffer, ConstMemBuffer };

// Indexed by the enumerator's value, so the table must keep the order of Kind. The names serve
// both as test name suffixes and as the class names expected in error entries.
const char* KindName(Kind k)
{
    static const char* const names[] = {"File", "ReadOnlyFile", "TempFile", "StringBuffer", "ConstStringBuffer",
                                        "MemBuffer", "ConstMemBuffer"};
    return names[static_cast<int>(k)];
}

class EveryStream : public StreamFixture, public ::testing::WithParamInterface<Kind> {
protected:
    IO::StreamPtr Make(const std::string& content)
    {
        // The buffer kinds are built over this member and not over the argument, which may be a
        // temporary. A second Make in the same test would change the bytes under the first stream.
        bytes = content;
        switch (GetParam()) {
        case Kind::File: return std::make_shared<IO::File>(Write(L"f", content), false, false);
        case Kind::ReadOnlyFile: return std::make_shared<IO::File>(Write(L"f", content), false, true);
        case Kind::TempFile: {
            // A temporary file starts empty, so its content is written through the stream itself.
            auto s = std::make_shared<IO::TempFile>(L"t", L"tmp");
            s->PutChars(0, content);
            return s;
        }
        case Kind::StringBuffer: return std::make_shared<IO::StringBuffer>(bytes);
        case Kind::ConstStringBuffer: return std::make_shared<IO::ConstStringBuffer>(bytes);
        case Kind::MemBuffer: return std::make_shared<IO::MemBuffer>(bytes.data(), bytes.size());
        case Kind::ConstMemBuffer: return std::make_shared<IO::ConstMemBuffer>(bytes.data(), bytes.size());
        }
        // Reached only by a value outside the enumerators above.
        return nullptr;
    }

    // Backing store of the buffer kinds; it has to outlive the stream that Make returns.
    std::string bytes;
};

TEST_P(EveryStream, Reads)
{
    // The explicit length keeps the embedded zero: 4 + 1 + 4 = 9 bytes. Built from the bare
    // literal, the string would end after "head".
    const std::string content("head\0tail", 9);
    IO::StreamPtr s = Make(content);
    EXPECT_EQ(s->GetSize(), 9);
    EXPECT_EQ(s->GetChar(0), 'h');
    EXPECT_EQ(s->GetChar(4), 0);
    EXPECT_EQ(s->GetChar(8), 'l');

    char buf[9] = {};
    EXPECT_EQ(s->GetChars(0, 9, buf), 9u);
    EXPECT_EQ(std::string(buf, 9), content);
    // Old content in the output shows whether a read replaces the string or appends to it.
    std::string out = "stale";
    // Offsets 3, 4 and 5 hold 'd', the zero byte and 't', so the read has to carry on past the
    // zero.
    s->GetChars(3, 3, out);
    EXPECT_EQ(out, std::string("d\0t", 3));

    // For 9 bytes these are a negative start, a zero count, an end at 8 + 2 = 10, a start at the
    // very end, and a count one too large. A read is refused whole, not shortened to what is
    // there.
    for (auto [pos, count] : std::vector<std::pair<std::int64_t, std::uint32_t>>{{-1, 1}, {0, 0}, {8, 2}, {9, 1}, {0, 10}}) {
        // The init-captures copy the structured bindings, which a C++17 lambda cannot capture
        // directly.
        EXPECT_EQ(CodeOf([&, pos = pos, count = count] { s->GetChars(pos, count, buf); }), "Varn::ERR_WRONG_PARAM") << pos << "," << count;
        out = "stale";
        EXPECT_EQ(CodeOf([&, pos = pos, count = count] { s->GetChars(pos, count, out); }), "Varn::ERR_WRONG_PARAM");
        // A refused read also clears the output string, so a caller cannot mistake old text for
        // data.
        EXPECT_TRUE(out.empty());
    }
    // The cast selects the raw buffer overload; the range 0, 1 is valid, so the null pointer alone
    // causes the refusal.
    EXPECT_EQ(CodeOf([&] { s->GetChars(0, 1, static_cast<void*>(nullptr)); }), "Varn::ERR_WRONG_PARAM");
    Bast::Errors e;
    // Position 9 equals the size and is already out of range. The errors collected here are looked
    // at again below.
    EXPECT_EQ(CodeOf([&] { s->GetChar(9); }, &e), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { s->GetChar(-1); }), "Varn::ERR_WRONG_PARAM");
    // The read-only kind is the File class opened with another flag, so its errors carry the name
    // File.
    const std::string cls = GetParam() == Kind::ReadOnlyFile ? "File" : KindName(GetParam());
    EXPECT_EQ(std::string(e.back().function), "Corvane::Varn::IO::" + cls + "::GetChar");
}

TEST_P(EveryStream, FindString)
{
    // In this text "abc" starts at 0 and 3, "ab" at 0, 3 and 6, and "cab" at 2 and 5.
    IO::StreamPtr s = Make("abcabcab");
    struct Case {
        const char* needle;
        std::int64_t from, to;
        int direction;
        std::int64_t expected;
    };
    // Direction 0 expects the first match and 1 the last. A negative from counts as the start and
    // a to of -1 as the end; a to of 100 is cut to the size. With to = 2 the match at 3 is out of
    // reach, so the backward search yields 0. The row with from 3 and to 1 still finds 3.
    const Case cases[] = {
        {"abc", 0, -1, 0, 0},   {"abc", 1, -1, 0, 3},   {"abc", -5, -1, 1, 3},  {"abc", 0, 2, 1, 0},
        {"abc", 4, -1, 0, -1},  {"abc", 6, -1, 0, -1},  {"abc", 3, 1, 0, 3},    {"ab", 0, 100, 1, 6},
        {"cab", 0, -1, 1, 5},   {"abcabcabc", 0, -1, 0, -1}, {"x", 0, -1, 0, -1}, {"b", 8, -1, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s->FindString(c.needle, c.from, c.to, c.direction), c.expected)
            << c.needle << " " << c.from << " " << c.to << " " << c.direction;
    // An empty needle and an unknown direction are errors, not a "not found" result of -1.
    EXPECT_EQ(CodeOf([&] { s->FindString("", 0, -1, 0); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { s->FindString("a", 0, -1, 2); }), "Varn::ERR_WRONG_PARAM");
    // A needle of one zero byte has length 1, so it is searched for and not taken for an empty
    // one.
    EXPECT_EQ(s->FindString(std::string("\0", 1), 0, -1, 0), -1);
}

TEST_P(EveryStream, WritesWhereAllowed)
{
    IO::StreamPtr s = Make("0123456789");
    const Kind k = GetParam();
    // Constant buffers refuse writing as an unsupported operation, a read-only file with an error
    // of its own.
    const bool constant = k == Kind::ConstStringBuffer || k == Kind::ConstMemBuffer;
    EXPECT_EQ(s->IsReadOnly(), constant || k == Kind::ReadOnlyFile);
    if (constant || k == Kind::ReadOnlyFile) {
        const std::string code = constant ? "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION" : "Varn::ERR_FILE_READ_ONLY";
        // Refused whatever the arguments.
        EXPECT_EQ(CodeOf([&] { s->PutChar(-1, 'x'); }), code);
        EXPECT_EQ(CodeOf([&] { s->PutChars(0, "x", 0); }), code);
        EXPECT_EQ(CodeOf([&] { s->PutChars(0, std::string("xy")); }), code);
        EXPECT_EQ(CodeOf([&] { s->Resize(-1, 0); }), code);
        // None of the refused calls may have touched the stream.
        EXPECT_EQ(s->GetSize(), 10);
        return;
    }
    s->PutChar(0, 'A');
    s->PutChars(8, "YZ", 2);
    // Overwrites '3' and '4' with zero bytes; writing inside the content leaves the size at 10.
    s->PutChars(3, std::string("\0\0", 2));
    std::string out;
    s->GetChars(0, 10, out);
    // The literal is split because "\0" followed by 567 would be read as the octal escape \056 and
    // a 7.
    EXPECT_EQ(out, std::string("A12\0\0" "567YZ", 10));
    // MemBuffer is left out because it checks the position even for a count of 0. Position 10, the
    // end, is accepted by all the writable kinds.
    if (k != Kind::MemBuffer) s->PutChars(1000, nullptr, 0);  // a count of 0 writes nothing
    s->PutChars(10, nullptr, 0);
    EXPECT_EQ(s->GetSize(), 10);
    EXPECT_EQ(CodeOf([&] { s->PutChar(-1, 'x'); }), "Varn::ERR_WRONG_PARAM");

    if (k == Kind::MemBuffer) {
        EXPECT_EQ(CodeOf([&] { s->PutChar(10, 'x'); }), "Varn::ERR_SMALL_BUFFER");
        // The fixed block refuses Resize even to the size it already has.
        EXPECT_EQ(CodeOf([&] { s->Resize(10, 0); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
        return;
    }
    // Growing streams: the gap reads as zero bytes.
    s->PutChar(12, 'e');
    // 14 + 3 = 17 is the new size. Bytes 10, 11 and 13 were never written and read as zero.
    s->PutChars(14, "end", 3);
    EXPECT_EQ(s->GetSize(), 17);
    s->GetChars(10, 7, out);
    EXPECT_EQ(out, std::string("\0\0e\0end", 7));

    // Resize reports whether the size changed: 17 to 17 is false, 17 to 20 is true.
    EXPECT_FALSE(s->Resize(17, 'x'));
    EXPECT_TRUE(s->Resize(20, 0x20));
    // Starts one byte before the old end, so the last 'd' is seen next to the three fill bytes.
    s->GetChars(16, 4, out);
    EXPECT_EQ(out, "d   ");
    EXPECT_TRUE(s->Resize(2, 0));
    EXPECT_EQ(CodeOf([&] { s->GetChar(2); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_TRUE(s->Resize(4, 0));  // bytes cut off come back as the fill
    s->GetChars(0, 4, out);
    EXPECT_EQ(out, std::string("A1\0\0", 4));
    EXPECT_EQ(CodeOf([&] { s->Resize(-1, 0); }), "Varn::ERR_WRONG_PARAM");
}

INSTANTIATE_TEST_SUITE_P(All, EveryStream,
                         ::testing::Values(Kind::File, Kind::ReadOnlyFile, Kind::TempFile, Kind::StringBuffer,
                                           Kind::ConstStringBuffer, Kind::MemBuffer, Kind::ConstMemBuffer),
                         [](const auto& info) { return std::string(KindName(info.param)); });

// ---- File streams

using FileStreamTest = StreamFixture;

// Changes the file behind the stream's back, to see what the window serves.
void PokeFile(const std::wstring& path, off_t pos, char c)
{
    // Opens a second descriptor, so the stream under test is not told of the change. The function
    // returns void because gtest's ASSERT macros need that, and a failure leaves this helper
    // without ending the test that called it.
    const int fd = ::open(Bast::U16ToU8(path).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, &c, 1, pos), 1);
    ::close(fd);
}

TEST_F(FileStreamTest, ByteReadsComeFromAlignedWindows)
{
    std::string content(300'000, 'a');
    content[262'144] = 'b';
    const std::wstring path = Write(L"big.bin", content);
    IO::File f(path, false, false);
    // The content is longer than one window of 262,144 bytes and shorter than two.
    ASSERT_EQ(f.GetSize(), 300'000);

    EXPECT_EQ(f.GetChar(10), 'a');  // loads [0, 262144)
    PokeFile(path, 262'143, 'X');
    EXPECT_EQ(f.GetChar(262'143), 'a');  // served from the window
    EXPECT_EQ(f.GetChar(262'144), 'b');  // second window: the remaining 37,856 bytes
    EXPECT_EQ(f.GetChar(299'999), 'a');
    EXPECT_EQ(f.GetChar(262'143), 'a');  // the first window is kept: not read again

    // Bulk reads bypass the window.
    PokeFile(path, 5, 'Y');
    std::string out;
    f.GetChars(4, 3, out);
    EXPECT_EQ(out, "aYa");
    // The bulk read saw 'Y' but did not refresh the window, which still holds the old byte.
    EXPECT_EQ(f.GetChar(5), 'a');

    // PutChar keeps the window coherent; PutChars touching it drops it.
    f.PutChar(6, 'P');
    EXPECT_EQ(f.GetChar(6), 'P');
    // Bytes 262,140 and 262,141 lie in the first window, so it is dropped. The next read loads it
    // again and now shows the 'Y' poked in at 5.
    f.PutChars(262'140, "QQ", 2);
    EXPECT_EQ(f.GetChar(5), 'Y');
    EXPECT_EQ(f.GetChar(262'141), 'Q');
    EXPECT_EQ(Slurp(path).substr(262'140, 5), "QQaXb");
    // The needle covers 262,140 to 262,144 and so crosses from the first window into the second.
    EXPECT_EQ(f.FindString("QQaXb", 0, -1, IO::InputStream::kForward), 262'140);
}

// Windows are kept up to a bound, the least recently used one read over;
// a shortened or grown file and writes keep what they serve right.
TEST_F(FileStreamTest, KeptWindowsServeEachBlockOnce)
{
    constexpr std::int64_t kWin = IO::FileStreamBase::kWindowSize;
    // Two blocks more than are kept, so that one pass over the file pushes out the first two.
    const std::int64_t windows = std::int64_t(IO::FileStreamBase::kKeptWindows) + 2;
    std::string content(static_cast<std::size_t>(windows * kWin), '\0');
    // Fills each block with one letter, repeating after 26 blocks, so a byte from the wrong
    // neighbouring block shows up.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + (i / kWin) % 26);
    const std::wstring path = Write(L"many.bin", content);
    IO::File f(path, false, false);
    auto at = [&](std::int64_t w, std::int64_t o) { return f.GetChar(w * kWin + o); };
    auto expected = [&](std::int64_t w) { return static_cast<std::uint8_t>('a' + w % 26); };

    // Back and forth over two blocks: each is read once.
    EXPECT_EQ(at(0, 1), expected(0));
    EXPECT_EQ(at(1, 1), expected(1));
    // Both blocks are loaded by now, so an 'X' or 'Y' in the loop below would mean a second read
    // from the file.
    PokeFile(path, 5, 'X');
    PokeFile(path, kWin + 5, 'Y');
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(at(0, 5), expected(0));
        EXPECT_EQ(at(1, 5), expected(1));
    }
    // Every block once more than are kept: the first two, least recently
    // used, are read over and read again when asked for.
    for (std::int64_t w = 2; w < windows; ++w) EXPECT_EQ(at(w, kWin - 1), expected(w)) << w;
    EXPECT_EQ(at(windows - 1, 5), expected(windows - 1));
    // The poked bytes appear only now, which shows that the first two blocks were pushed out and
    // loaded again.
    EXPECT_EQ(at(0, 5), 'X');
    EXPECT_EQ(at(1, 5), 'Y');
    EXPECT_EQ(at(2, 0), expected(2));  // read again (it was the least recent)

    // Writes reach every window that holds their bytes.
    f.PutChar(3 * kWin + 7, 'P');
    // The two bytes straddle a boundary: 'Q' is the last byte of block 3 and 'R' the first of
    // block 4.
    f.PutChars(4 * kWin - 1, "QR", 2);
    EXPECT_EQ(at(3, 7), 'P');
    EXPECT_EQ(at(3, kWin - 1), 'Q');
    EXPECT_EQ(at(4, 0), 'R');
    EXPECT_EQ(at(4, 1), expected(4));
    // Cut and grown back: nothing of the old bytes comes from a window.
    ASSERT_TRUE(f.Resize(10, 0));
    // Offset 5 of block 0 lies below the cut at 10 and keeps its 'X'. Offset 5 of block 1 held
    // 'Y', was cut off, and must come back as the fill byte 0.
    ASSERT_TRUE(f.Resize(kWin + 10, 0));
    EXPECT_EQ(at(0, 5), 'X');
    EXPECT_EQ(at(1, 5), 0);
    // A short last window that the file grew past is read again.
    EXPECT_EQ(at(1, 9), 0);
    // The last block held 10 bytes, offsets 0 to 9. This write adds offset 10, which a window
    // loaded before it does not contain.
    f.PutChar(kWin + 10, 'S');
    EXPECT_EQ(at(1, 10), 'S');
    EXPECT_EQ(at(1, 9), 0);
}

// Saving over the file a document was read from replaces it by a new file:
// the open stream goes on serving the old bytes, whole and unmixed.
TEST_F(FileStreamTest, SaveOverTheOpenFileLeavesItsWindowsWhole)
{
    constexpr std::int64_t kWin = IO::FileStreamBase::kWindowSize;
    const std::string before(static_cast<std::size_t>(3 * kWin), 'o');
    const std::wstring path = Write(L"doc.pdf", before);
    IO::File f(path, false, true);
    // Loads the middle block before the save; the other two have not been asked for yet.
    EXPECT_EQ(f.GetChar(kWin + 3), 'o');
    {
        IO::SafeSave save(path);
        save.GetStream()->PutChars(0, std::string(static_cast<std::size_t>(2 * kWin), 'n'));
        // The new content replaces the path on Commit; the scope then ends the save object before
        // the checks.
        save.Commit();
    }
    EXPECT_EQ(Slurp(path), std::string(static_cast<std::size_t>(2 * kWin), 'n'));
    // Position 0 was not loaded before the save, kWin + 3 was, and 3 * kWin - 1 lies beyond the
    // end of the new, shorter file.
    for (std::int64_t p : {std::int64_t(0), kWin + 3, 3 * kWin - 1}) EXPECT_EQ(f.GetChar(p), 'o') << p;
    std::string out;
    // Reads two bytes on either side of the new file's length, past the windows and straight from
    // the open file.
    f.GetChars(2 * kWin - 2, 4, out);
    EXPECT_EQ(out, "oooo");
    EXPECT_EQ(f.GetSize(), 3 * kWin);
}

TEST_F(FileStreamTest, OpenAndCreate)
{
    const std::wstring existing = Write(L"old.pdf", "keep me");
    Bast::Errors e;
    // The second argument asks for a new file. An existing one is refused and keeps its content.
    EXPECT_EQ(CodeOf([&] { IO::File(existing, true, false); }, &e), "STD::17:EEXIST");
    EXPECT_STREQ(e.back().function, "Corvane::Varn::IO::File::File");
    EXPECT_FALSE(e.back().Data1.empty());
    EXPECT_EQ(e.back().Data2, existing);
    EXPECT_EQ(Slurp(existing), "keep me");

    // Creating and read-only exclude each other; the refusal comes before a file appears on disk.
    EXPECT_EQ(CodeOf([&] { IO::File(dir + L"new.pdf", true, true); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_FALSE(Bast::FileDirExists(dir + L"new.pdf"));
    EXPECT_EQ(CodeOf([&] { IO::File(dir + L"missing.pdf", false, true); }, &e), "STD::2:ENOENT");
    EXPECT_EQ(e.back().Data2, dir + L"missing.pdf");
    EXPECT_EQ(CodeOf([&] { IO::File(dir, false, true); }), "STD::21:EISDIR");
    // Opening a FIFO for reading in the usual blocking way waits for a writer, so this must come
    // back with an error at once.
    ASSERT_EQ(::mkfifo(Bast::U16ToU8(dir + L"fifo").c_str(), 0600), 0);
    EXPECT_EQ(CodeOf([&] { IO::File(dir + L"fifo", false, true); }), "STD::29:ESPIPE");  // no hang

    {
        // The non-ASCII letter takes the path through its conversion to UTF-8 and back.
        IO::File created(dir + L"n\u00e9w.pdf", true, false);
        EXPECT_EQ(created.GetSize(), 0);
        EXPECT_FALSE(created.IsReadOnly());
        created.PutChars(0, std::string("%PDF-1.7\n"));
        EXPECT_EQ(created.GetPath(), dir + L"n\u00e9w.pdf");
    }
    EXPECT_EQ(Slurp(dir + L"n\u00e9w.pdf"), "%PDF-1.7\n");
    IO::File reopened(dir + L"n\u00e9w.pdf", false, false);
    EXPECT_EQ(reopened.GetSize(), 9);
}

TEST_F(FileStreamTest, TempFileLivesWithItsLastReference)
{
    std::wstring path;
    {
        // The first argument turns up inside the file name between underscores, the second as its
        // extension.
        IO::StreamPtr s = std::make_shared<IO::TempFile>(L"swp", L"cos");
        path = std::static_pointer_cast<IO::TempFile>(s)->GetPath();
        IO::StreamPtr other = s;
        EXPECT_TRUE(Bast::FileDirExists(path));
        EXPECT_EQ(path.substr(path.size() - 4), L".cos");
        EXPECT_NE(path.find(L"_swp_"), std::wstring::npos);
        // The second pointer still refers to the stream, so the file has to stay.
        s.reset();
        EXPECT_TRUE(Bast::FileDirExists(path));
    }
    EXPECT_FALSE(Bast::FileDirExists(path));

    // Already removed by someone else: destruction still completes.
    auto gone = std::make_unique<IO::TempFile>(L"", L"");
    // Removes the file first, so the destructor finds nothing left to delete.
    Bast::FileRemove(gone->GetPath());
    gone.reset();

    // Shuts the layer down to show that a temporary file needs it. The start at the end is for
    // TearDown, which expects a running layer.
    ASSERT_TRUE(COS::UnInitialize().empty());
    Bast::Errors e;
    EXPECT_EQ(CodeOf([] { IO::TempFile t(L"x", L"y"); }, &e), "Varn::ERR_NOT_INITIALIZED");
    ASSERT_TRUE(COS::Initialize({dir}, dir, nullptr).empty());
}

// ---- Buffer classes

TEST(StringBufferTest, GrowthAndLimit)
{
    std::string s;
    IO::StringBuffer b(s);
    // Position 10 in an empty string gives ten zero bytes and the 'x', 11 bytes together.
    b.PutChar(10, 'x');
    EXPECT_EQ(s, std::string(10, '\0') + "x");
    EXPECT_EQ(CodeOf([&] { b.PutChar(IO::StringBuffer::kMaxLength, 'x'); }), "Varn::ERR_SMALL_BUFFER");
    // One byte would still fit at this position; two would end one past the limit, so neither is
    // written.
    EXPECT_EQ(CodeOf([&] { b.PutChars(IO::StringBuffer::kMaxLength - 1, "ab", 2); }), "Varn::ERR_SMALL_BUFFER");
    EXPECT_EQ(CodeOf([&] { b.Resize(IO::StringBuffer::kMaxLength + 1, 0); }), "Varn::ERR_SMALL_BUFFER");
    b.PutChars(5'000'000'000LL, nullptr, 0);  // a count of 0 at any position: nothing changes
    EXPECT_EQ(s.size(), 11u);

    // Writing the string's own bytes onto its end, which moves it while growing.
    s = "abcdef";
    // Position 4 plus 6 bytes needs 10. The source is the string's own storage, so the bytes must
    // survive the reallocation that the growth may cause.
    b.PutChars(4, s.data(), static_cast<std::uint32_t>(s.size()));
    EXPECT_EQ(s, "abcdabcdef");
    b.PutChars(0, s);
    EXPECT_EQ(s, "abcdabcdef");
    // Bytes 2 to 4 of "abcdabcdef" are "cda". Output and source are the same string, so clearing
    // the output first would lose them.
    b.GetChars(2, 3, s);  // into the viewed string itself
    EXPECT_EQ(s, "cda");
}

TEST(MemBufferTest, FixedBlock)
{
    EXPECT_EQ(CodeOf([] { IO::MemBuffer(nullptr, 16); }), "Varn::ERR_WRONG_PARAM");
    char block[16] = {};
    // A block needs both an address and a size above 0, unlike the constant buffer at the end of
    // this test.
    EXPECT_EQ(CodeOf([&] { IO::MemBuffer(block, 0); }), "Varn::ERR_WRONG_PARAM");
    IO::MemBuffer b(block, sizeof block);
    // 12 + 4 = 16 fills the block exactly to its end.
    b.PutChars(12, "wxyz", 4);
    EXPECT_EQ(std::string(block + 12, 4), "wxyz");
    Bast::Errors e;
    // 13 + 4 = 17 is one byte too many. Nothing is written, not even the three bytes that would
    // fit.
    EXPECT_EQ(CodeOf([&] { b.PutChars(13, "1234", 4); }, &e), "Varn::ERR_SMALL_BUFFER");
    EXPECT_STREQ(e.back().function, "Corvane::Varn::IO::MemBuffer::PutChars");
    EXPECT_EQ(std::string(block + 12, 4), "wxyz");
    // A count of 0 is accepted up to and including the end at 16; position 17 is refused.
    b.PutChars(16, "", 0);
    EXPECT_EQ(CodeOf([&] { b.PutChars(17, "", 0); }), "Varn::ERR_SMALL_BUFFER");
    EXPECT_EQ(CodeOf([&] { b.PutChar(16, 'x'); }), "Varn::ERR_SMALL_BUFFER");

    // A null address with size 0 is a valid empty stream for the constant buffer.
    const IO::ConstMemBuffer empty(nullptr, 0);
    EXPECT_EQ(empty.GetSize(), 0);
}

}  // namespace
