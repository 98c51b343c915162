/*
 * Checks how files embedded in a PDF are listed, read and written to disk, using small PDFs built
 * in memory. Each fixture test opens such a document, takes the attachments in tree order and
 * compares names, data, dates and error codes with literal values, so the indexes into a list
 * depend on the order of keys in the PDF text. The export tests work in a temporary folder and
 * also check which entries are left in it afterwards. The two DalAttachmentNames tests need no
 * document: they pin the numbering rules that ExportAttachments is later seen to follow on disk.
 */
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/filters/Filter.h"
#include "varn/dal/Attachment.h"

namespace {

using namespace DalTest;
using Tavro::Test::CodeOf;
namespace fs = std::filesystem;

// A catalog whose EmbeddedFiles tree holds the given leaf entries
// ("(key) N 0 R" each), plus the extra objects.
std::string AttachmentPdf(const std::string& names, std::map<std::uint64_t, std::string> objects)
{
    // Objects 1 and 2 are set here and replace whatever the caller put under those numbers, so
    // test objects start at 10. The catalog refers to object 2 as its page tree, which is empty
    // because no test here needs a page.
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [" + names + "] >> >> >>";
    objects[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
    return BuildPdf(objects);
}

std::string AttachmentDeflated(std::string data)
{
    // FlateEncode rewrites its argument in place. The parameter is a copy, so the caller keeps the
    // plain bytes to compare with the decoded stream.
    Varn::COS::Filter::FlateEncode(data);
    return data;
}

class DalAttachment : public DalFixture {
protected:
    // Starts from an empty vector, so sizes and indexes in the tests count the document's own
    // entries only.
    std::vector<std::shared_ptr<DAL::Attachment>> List(DAL::Document& doc)
    {
        std::vector<std::shared_ptr<DAL::Attachment>> out;
        doc.GetAttachments(out);
        return out;
    }
};

// One entry per encoding, each with an expected wide string. The keys a to e stay separate from
// the names: list[0] has the key "a" but takes its name from UF.
TEST_F(DalAttachment, NamesInEveryTextEncoding)
{
    DAL::Document& doc = Open(AttachmentPdf(
        "(a) 10 0 R (b) 11 0 R (c) 12 0 R (d) 13 0 R (e) 14 0 R",
        {
            // UTF-16 UF wins over F.
            {10, "<< /Type /Filespec /F (other.txt) /UF <FEFF00E9D83DDE00002E007400780074> >>"},
            // UTF-8 with its marker, in F.
            {11, "<< /Type /Filespec /F <EFBBBFC3A97465> >>"},
            // PDFDocEncoding in DOS: e-acute and the bullet (0x80).
            {12, "<< /Type /Filespec /DOS <E980> >>"},
            // Bytes after the UTF-8 marker that are no UTF-8 are read as PDFDocEncoding.
            {13, "<< /Type /Filespec /F <EFBBBFFF> >>"},
            {14, "<< /Type /Filespec /Mac (m) /Unix (u) >>"},
        }));
    const auto list = List(doc);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0]->GetKey(), "a");
    EXPECT_EQ(list[0]->GetName(), L"\u00e9\U0001F600.txt");
    EXPECT_EQ(list[1]->GetName(), L"\u00e9te");
    EXPECT_EQ(list[2]->GetName(), L"\u00e9\u2022");
    // The bytes EF BB BF FF give four characters, one per byte: after the fall-back the marker is
    // kept as text and not stripped.
    EXPECT_EQ(list[3]->GetName().size(), 4u);
    // Mac and Unix do not count as names, so the entry is listed but asking for its name fails.
    EXPECT_EQ(CodeOf([&] { list[4]->GetName(); }), "Varn::ERR_OBJECT_NOT_FOUND");
    // The length 4 is passed because the text holds a zero byte, at which a plain C string would
    // end.
    EXPECT_EQ(DAL::DecodeAttachmentText(std::string("\xFE\xFF\x00\x41", 4)), L"A");
}

TEST_F(DalAttachment, StreamSizeDateAndDescription)
{
    std::string data(10000, '\0');
    // The pattern repeats every 251 bytes and not at a power of two, so a block lost or repeated
    // at such a boundary while decoding would change the data.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7) % 251);
    const std::string packed = AttachmentDeflated(data);
    DAL::Document& doc = Open(AttachmentPdf(
        "(big) 10 0 R (mac) 20 0 R (nodate) 30 0 R (noef) 40 0 R",
        {
            {10, "<< /Type /Filespec /F (big.bin) /Desc (Big one) /EF << /F 11 0 R >> >>"},
            {11, StreamObject(packed, " /Type /EmbeddedFile /Filter /FlateDecode"
                                      " /Params << /Size 5 /ModDate (D:20240229123456+05'30') >>")},
            {20, "<< /Type /Filespec /F (mac) /EF << /Mac 21 0 R >> >>"},
            {21, StreamObject("mac")},
            {30, "<< /Type /Filespec /F (n) /EF << /DOS 31 0 R /UF 32 0 R >> >>"},
            {31, StreamObject("dos")},
            {32, StreamObject("uf", " /Params << >>")},
            {40, "<< /Type /Filespec /F (noef) >>"},
        }));
    // By index: 0 has a compressed stream with parameters, 1 has its stream under Mac only, 2 has
    // both DOS and UF, 3 has no EF at all.
    const auto list = List(doc);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]->GetStreamSize(), 10000u);  // the decoded size, not Params' Size
    EXPECT_EQ(list[0]->GetData(), data);
    EXPECT_EQ(list[0]->GetDescription(), L"Big one");
    // 29 February exists in 2024, a leap year. The offset +05'30' must come back as separate hours
    // and minutes, not be folded into the time.
    const DAL::Date date = list[0]->GetModDate();
    EXPECT_EQ(date.GetYear(), 2024);
    EXPECT_EQ(date.GetMonth(), 2);
    EXPECT_EQ(date.GetDay(), 29);
    EXPECT_EQ(date.GetOffsetHours(), 5);
    EXPECT_EQ(date.GetOffsetMinutes(), 30);

    Tavro::Test::TempDir dir;
    // A stream under Mac is treated like a missing one, so both entries fail the same way in every
    // call that needs the stream.
    for (const auto& a : {list[1], list[3]}) {
        EXPECT_EQ(CodeOf([&] { a->GetStream(); }), "Varn::ERR_OBJECT_NOT_FOUND");
        EXPECT_EQ(CodeOf([&] { a->GetStreamSize(); }), "Varn::ERR_OBJECT_NOT_FOUND");
        EXPECT_EQ(CodeOf([&] { a->GetModDate(); }), "Varn::ERR_OBJECT_NOT_FOUND");
        EXPECT_EQ(CodeOf([&] { a->Export(dir.WPath("out")); }), "Varn::ERR_OBJECT_NOT_FOUND");
    }
    // The failed exports must find out that there is no stream before they create "out".
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    // UF before DOS; Params without ModDate give the unset date.
    EXPECT_EQ(list[2]->GetData(), "uf");
    EXPECT_EQ(list[2]->GetDescription(), L"");
    // The error comes from GetYear, not GetModDate: the loop below calls GetModDate on this same
    // entry and only asks IsSet.
    EXPECT_EQ(CodeOf([&] { list[2]->GetModDate().GetYear(); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");

    // One look-up read by the handle helpers gives what the getters give.
    for (const auto& a : list) {
        const auto spec = a->GetFileSpec();
        EXPECT_EQ(DAL::Attachment::NameOf(*spec), a->GetName());
        EXPECT_EQ(DAL::Attachment::DescriptionOf(*spec), a->GetDescription());
        // These are the two entries without a usable stream. Name and description were compared
        // first because they need only the file specification.
        if (a == list[1] || a == list[3]) {
            EXPECT_EQ(CodeOf([&] { DAL::Attachment::StreamOf(*spec); }), "Varn::ERR_OBJECT_NOT_FOUND");
            continue;
        }
        const auto stream = DAL::Attachment::StreamOf(*spec);
        EXPECT_EQ(DAL::Attachment::SizeOf(stream), a->GetStreamSize());
        EXPECT_EQ(DAL::Attachment::ModDateOf(stream).IsSet(), a->GetModDate().IsSet());
    }
    EXPECT_EQ(DAL::Attachment::ModDateOf(DAL::Attachment::StreamOf(*list[0]->GetFileSpec())).GetDay(), 29);

    // A key the tree no longer holds.
    DAL::Attachment gone("gone", doc.GetCore());
    // Building a handle does not look the key up, so a stale key shows only when a getter runs.
    EXPECT_EQ(CodeOf([&] { gone.GetFileSpec(); }), "Varn::ERR_OBJECT_NOT_FOUND");
    EXPECT_EQ(CodeOf([&] { gone.GetName(); }), "Varn::ERR_OBJECT_NOT_FOUND");
    EXPECT_EQ(CodeOf([&] { gone.GetDescription(); }), "Varn::ERR_OBJECT_NOT_FOUND");
    // The public constructor refuses an empty key, although a tree may hold one; attachments
    // listed from a tree can have the key "", as later tests show.
    EXPECT_EQ(CodeOf([&] { DAL::Attachment("", doc.GetCore()); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { DAL::Attachment("k", nullptr); }), "Varn::ERR_WRONG_PARAM");
}

TEST_F(DalAttachment, ExportNeverReplacesAndLeavesNothingBehind)
{
    DAL::Document& doc = Open(AttachmentPdf(
        "(a) 10 0 R (b) 20 0 R",
        {
            {10, "<< /Type /Filespec /F (../x) /EF << /F 11 0 R >> >>"},
            {11, StreamObject("payload")},
            {20, "<< /Type /Filespec /UF <FEFF002E002E002F002E0068> /EF << /F 11 0 R >> >>"},
        }));
    const auto list = List(doc);
    ASSERT_EQ(list.size(), 2u);
    Tavro::Test::TempDir dir;

    // A document's name becomes a bare name inside the folder, and nothing
    // lands beside it.
    fs::create_directory(dir / "in");
    EXPECT_EQ(list[0]->ExportToFolder(dir.WPath("in")), dir.WPath("in/x"));
    // UF decodes to "../.h". Both the folder part and the leading dot go, which leaves "h".
    EXPECT_EQ(list[1]->ExportToFolder(dir.WPath("in")), dir.WPath("in/h"));
    EXPECT_EQ(Tavro::Test::ReadFile(dir / "in/x"), "payload");
    // The one entry is "in" itself. Had "../x" been followed, "x" would stand next to it and the
    // count would be 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
    // Both files move up so that "x" is in the way of the later ExportToFolder call. It also
    // empties "in", since fs::remove fails on a folder that still has entries.
    fs::rename(dir / "in/x", dir / "x");
    fs::rename(dir / "in/h", dir / "h");
    fs::remove(dir / "in");

    // An existing file or folder stays as it is.
    ASSERT_TRUE(Tavro::Test::WriteFile(dir / "keep", "old"));
    std::wstring data1;
    EXPECT_EQ(CodeOf([&] { list[0]->Export(dir.WPath("keep")); }, &data1), "Varn::ERR_WRONG_PARAM");
    // The error carries the refused path as its first data item.
    EXPECT_EQ(data1, dir.WPath("keep"));
    EXPECT_EQ(Tavro::Test::ReadFile(dir / "keep"), "old");
    EXPECT_EQ(CodeOf([&] { list[0]->ExportToFolder(dir.WPath()); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(Tavro::Test::ReadFile(dir / "x"), "payload");
    fs::create_directory(dir / "sub");
    EXPECT_EQ(CodeOf([&] { list[0]->Export(dir.WPath("sub")); }), "Varn::ERR_WRONG_PARAM");
    // A dangling link counts as existing too: nothing is written through it.
    fs::create_symlink(dir / "target", dir / "link");
    EXPECT_EQ(CodeOf([&] { list[0]->Export(dir.WPath("link")); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_FALSE(fs::exists(dir / "target"));
    // A folder that does not exist: the system's error, no file left.
    EXPECT_NE(CodeOf([&] { list[0]->Export(dir.WPath("none/y")); }), Tavro::Test::kNone);
    EXPECT_EQ(CodeOf([&] { list[0]->Export(L""); }), "Varn::ERR_WRONG_PARAM");

    // The full listing also catches leftovers such as a partly written file under another name. It
    // is sorted because directory iteration has no fixed order.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"h", "keep", "link", "sub", "x"}));
}

TEST_F(DalAttachment, ListLeavesTheVectorAloneWithoutEmbeddedFiles)
{
    DAL::Document& doc = Open(BuildPdf({{1, "<< /Type /Catalog /Pages 2 0 R /Names << >> >>"},
                                        {2, "<< /Type /Pages /Kids [] /Count 0 >>"}}));
    // The vector starts with one element, so a call that cleared it would be noticed. The key "k"
    // is not in the document, which is fine as nothing looks it up.
    std::vector<std::shared_ptr<DAL::Attachment>> out{std::make_shared<DAL::Attachment>("k", doc.GetCore())};
    doc.GetAttachments(out);
    EXPECT_EQ(out.size(), 1u);

    // A damaged entry costs that entry only.
    DAL::Document& damaged = Open(AttachmentPdf("(a) 10 0 R (b) 99 0 R (c) 11 0 R",
                                                {{10, "<< /Type /Filespec /F (a) >>"}, {11, "<< /Type /Filespec /F (c) >>"}}));
    const auto list = List(damaged);
    // Object 99 does not exist, so "b" is dropped and "c" moves up to index 1.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]->GetName(), L"c");
}

TEST_F(DalAttachment, DocumentListAndFullListAgreeOnAnEmptyKey)
{
    // An empty key is a key like any other; a damaged entry is left out of both.
    DAL::Document& doc = Open(AttachmentPdf("() 10 0 R (b) 99 0 R (c) 11 0 R",
                                            {{10, "<< /Type /Filespec /F (empty.txt) >>"},
                                             {11, "<< /Type /Filespec /F (c.txt) >>"}}));
    // Two ways to list the same tree, each with its own error list, so that keys and number of
    // reported problems can be compared.
    Bast::Errors problems, allProblems;
    std::vector<std::shared_ptr<DAL::Attachment>> listed, all;
    doc.GetAttachments(listed, &problems);
    DAL::GetAllAttachments(doc.GetCore(), all, &allProblems);
    auto keys = [](const std::vector<std::shared_ptr<DAL::Attachment>>& list) {
        std::vector<std::string> out;
        for (const auto& a : list) out.push_back(a->GetKey());
        return out;
    };
    EXPECT_EQ(keys(listed), (std::vector<std::string>{"", "c"}));
    EXPECT_EQ(keys(listed), keys(all));
    // Stops the test here if the list is empty, as the next line reads its first element.
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed[0]->GetName(), L"empty.txt");
    EXPECT_EQ(problems.size(), allProblems.size()) << Tavro::Test::Describe(problems);
}

TEST(DalAttachmentNames, NumberGoesBeforeTheExtension)
{
    const std::wstring longStem(300, L'x');
    // The number goes before the last dot, but a leading dot starts no extension (".profile").
    // Numbers 0 and 1 leave the name as it is. The limit counts UTF-8 bytes: 247 + 4 for " (2)" +
    // 4 for ".pdf" is 255. A euro sign takes 3 bytes, so 82 of them give 246 + 8 = 254, and one
    // more would make 257; a character is not split.
    const struct {
        std::wstring name;
        unsigned number;
        std::wstring out;
    } cases[] = {
        {L"a.txt", 2, L"a (2).txt"},
        {L"a.txt", 13, L"a (13).txt"},
        {L"archive", 3, L"archive (3)"},
        {L"archive.tar.gz", 2, L"archive.tar (2).gz"},
        {L".profile", 2, L".profile (2)"},
        {L"a.", 2, L"a (2)."},
        {L"a.txt", 1, L"a.txt"},
        {L"a.txt", 0, L"a.txt"},
        // Cut to 255 bytes in the stem, keeping the number and the extension.
        {longStem + L".pdf", 2, std::wstring(247, L'x') + L" (2).pdf"},
        {std::wstring(100, L'\u20ac') + L".pdf", 2, std::wstring(82, L'\u20ac') + L" (2).pdf"},
        // An extension that leaves no room counts as part of the stem.
        {L"a." + longStem, 2, L"a." + std::wstring(249, L'x') + L" (2)"},
    };
    for (const auto& c : cases) {
        const std::wstring got = DAL::GetNumberedFileName(c.name, c.number);
        EXPECT_EQ(got, c.out) << Bast::U16ToU8(c.name) << " " << c.number;
        EXPECT_LE(Bast::U16ToU8(got).size(), 255u);
    }
}

TEST(DalAttachmentNames, NamesThatMeetAreNumberedInListOrder)
{
    // Names are settled from first to last without looking ahead. In the third case the second
    // "a.txt" takes "a (2).txt", so the later entry really called that is numbered in turn and
    // becomes "a (2) (2).txt". Folder parts are dropped before names are compared, so "../a.txt"
    // meets "a.txt".
    const struct {
        std::vector<std::wstring> in, out;
    } cases[] = {
        {{L"a.txt", L"../a.txt", L"a.txt", L"b"}, {L"a.txt", L"a (2).txt", L"a (3).txt", L"b"}},
        // A name the numbering would give, taken already, moves on to the next number.
        {{L"a (2).txt", L"a.txt", L"a.txt"}, {L"a (2).txt", L"a.txt", L"a (3).txt"}},
        {{L"a.txt", L"a.txt", L"a (2).txt"}, {L"a.txt", L"a (2).txt", L"a (2) (2).txt"}},
        // Names without anything usable, and names that differ in case only (distinct files here).
        {{L"", L"..", L"A.txt", L"a.txt"}, {L"attachment", L"attachment (2)", L"A.txt", L"a.txt"}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(DAL::GetExportFileNames(c.in), c.out);
}

TEST_F(DalAttachment, ExportAllNumbersCollisionsAndKeepsExistingFiles)
{
    // Tree order: the empty key first. Its file has no name, so it goes
    // under the key; "x" and "y" meet under "r.txt"; "none" has no file.
    DAL::Document& doc = Open(AttachmentPdf(
        "() 10 0 R (none) 20 0 R (w) 30 0 R (x) 40 0 R (y) 50 0 R (z) 60 0 R",
        {
            {10, "<< /Type /Filespec /EF << /F 11 0 R >> >>"},
            {11, StreamObject("empty key")},
            {20, "<< /Type /Filespec /F (none.txt) >>"},
            {30, "<< /Type /Filespec /F (keep.txt) /EF << /F 31 0 R >> >>"},
            {31, StreamObject("new keep")},
            {40, "<< /Type /Filespec /F (dir/r.txt) /EF << /F 41 0 R >> >>"},
            {41, StreamObject("first r")},
            {50, "<< /Type /Filespec /UF (r.txt) /EF << /F 51 0 R >> >>"},
            {51, StreamObject("second r")},
            {60, "<< /Type /Filespec /F (r.txt) /EF << /F 61 0 R >> >>"},
            {61, StreamObject("third r")},
        }));
    std::vector<std::shared_ptr<DAL::Attachment>> list;
    DAL::GetAllAttachments(doc.GetCore(), list);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0]->GetKey(), "");
    EXPECT_EQ(list[0]->GetData(), "empty key");
    // A missing name gives an empty string here, where GetName reports an error for an entry
    // without a usable name.
    EXPECT_EQ(list[0]->GetExportName(), L"");
    // A tree key still needs a document.
    EXPECT_EQ(CodeOf([&] { DAL::Attachment::FromTreeKey("", nullptr); }), "Varn::ERR_WRONG_PARAM");

    Tavro::Test::TempDir dir;
    ASSERT_TRUE(Tavro::Test::WriteFile(dir / "keep.txt", "old"));
    const auto results = DAL::ExportAttachments(list, dir.WPath());
    // Six attachments give five results: "none" has no stream and is left out, not reported as
    // failed.
    ASSERT_EQ(results.size(), 5u);
    // With both name and key empty, the first file falls back to "attachment". "w" is not
    // renumbered to avoid the file on disk; it is reported as "exists" and the old bytes stay.
    const struct {
        std::string key, file, reason, bytes;
    } expected[] = {
        {"", "attachment", "", "empty key"},        {"w", "keep.txt", "exists", "old"},
        {"x", "r.txt", "", "first r"},              {"y", "r (2).txt", "", "second r"},
        {"z", "r (3).txt", "", "third r"},
    };
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].attachment->GetKey(), expected[i].key);
        EXPECT_EQ(results[i].path, dir.WPath(expected[i].file));
        EXPECT_EQ(Bast::U16ToU8(results[i].reason), expected[i].reason);
        // A result has an error exactly when it has a reason.
        EXPECT_EQ(results[i].error.empty(), expected[i].reason.empty()) << Tavro::Test::Describe(results[i].error);
        EXPECT_EQ(Tavro::Test::ReadFile(dir / expected[i].file), expected[i].bytes) << expected[i].file;
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"attachment", "keep.txt", "r (2).txt", "r (3).txt", "r.txt"}));

    // A second export into the same folder replaces nothing: every file exists.
    for (const auto& r : DAL::ExportAttachments(list, dir.WPath())) EXPECT_EQ(r.reason, L"exists");
    EXPECT_EQ(Tavro::Test::ReadFile(dir / "r.txt"), "first r");
    // An empty folder path fails the whole call instead of giving one result per attachment.
    EXPECT_EQ(CodeOf([&] { DAL::ExportAttachments(list, L""); }), "Varn::ERR_WRONG_PARAM");
}

TEST_F(DalAttachment, ExportIntoAFolderTheUserMayNotWriteSaysNotPermitted)
{
    // Both files are called "a.txt", which shows that numbering takes place even when no file can
    // be written.
    DAL::Document& doc = Open(AttachmentPdf("(a) 10 0 R (b) 20 0 R",
                                            {
                                                {10, "<< /Type /Filespec /F (a.txt) /EF << /F 11 0 R >> >>"},
                                                {11, StreamObject("a")},
                                                {20, "<< /Type /Filespec /F (a.txt) /EF << /F 21 0 R >> >>"},
                                                {21, StreamObject("b")},
                                            }));
    std::vector<std::shared_ptr<DAL::Attachment>> list;
    DAL::GetAllAttachments(doc.GetCore(), list);
    Tavro::Test::TempDir dir;
    const bool root = ::geteuid() == 0;
    // Root may write any folder: the export runs as an unprivileged user then.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const auto child = Tavro::Test::RunLimitedText([&]() -> std::string {
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. Mode 0755 lets the new user enter the folder but not write to it.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            return "skip: cannot drop to an unprivileged user";
        // Without root the user owns the folder, so its own write permission has to be taken away.
        if (!root && ::chmod(dir.Path().c_str(), 0555) != 0) return "chmod failed";
        // The permission bits may not bind this process, for example when it holds extra
        // capabilities. The export would then succeed, so the test is skipped.
        if (::access(dir.Path().c_str(), W_OK) == 0) return "skip: the folder stays writable";
        std::string out;
        for (const auto& r : DAL::ExportAttachments(list, dir.WPath()))
            out += fs::path(Bast::U16ToU8(r.path)).filename().string() + ": " + Bast::U16ToU8(r.reason) + "\n";
        return out;
    });
    ::chmod(dir.Path().c_str(), 0700);
    // Write permission was restored just before this, because a failed assertion or a skip leaves
    // the test at once and the folder must still be removable.
    ASSERT_TRUE(child.Succeeded()) << child.Describe();
    // rfind with position 0 tests for a prefix; "skip: " is 6 characters long, so substr(6) is the
    // bare reason.
    if (child.output.rfind("skip: ", 0) == 0) GTEST_SKIP() << child.output.substr(6);
    EXPECT_EQ(child.output, "a.txt: not permitted\na (2).txt: not permitted\n");
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

}  // namespace
