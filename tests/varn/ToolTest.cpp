// The command-line driver: its commands, exit codes and error texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/TestCommand.h"
#include "tests/TestUtil.h"
#include "tests/varn/cos/DocumentTestUtil.h"

namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

std::string Fixture(const std::string& name) { return Tavro::Test::DataPath("document/" + name).string(); }

Result Tool(const std::string& args)
{
    Result r;
    // ctest runs tests in parallel processes: each needs its own file.
    static int calls = 0;
    const std::string errFile =
        ::testing::TempDir() + "tavro-tool-stderr-" + std::to_string(getpid()) + "-" + std::to_string(++calls) + ".txt";
    FILE* p = popen((std::string("'") + TAVRO_TOOL + "' " + args + " 2>'" + errFile + "'").c_str(), "r");
    if (!p) return r;
    char buf[65536];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int rc = pclose(p);
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.err = Tavro::Test::ReadFile(errFile);
    std::remove(errFile.c_str());
    return r;
}

std::size_t Lines(const std::string& s)
{
    std::size_t n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

TEST(Tool, UsageErrorsExitWithTwo)
{
    for (const char* args : {"", "frobnicate x.pdf", "info", "object x.pdf", "info a.pdf b.pdf", "info --password"}) {
        SCOPED_TRACE(args);
        const auto r = Tool(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage"), std::string::npos);
    }
}

TEST(Tool, InfoObjectsAndObject)
{
    const auto info = Tool("info '" + Fixture("classic.pdf") + "'");
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("version: 1.4\n"), std::string::npos);
    EXPECT_NE(info.out.find("objects: 14\n"), std::string::npos);
    EXPECT_NE(info.out.find("encrypted: no\n"), std::string::npos);
    EXPECT_NE(info.out.find("repaired: no\n"), std::string::npos);
    EXPECT_NE(Tool("info '" + Fixture("damaged-shifted.pdf") + "'").out.find("repaired: yes\n"), std::string::npos);

    const auto objects = Tool("objects '" + Fixture("objstm.pdf") + "'");
    ASSERT_EQ(objects.status, 0) << objects.err;
    EXPECT_EQ(Lines(objects.out), 16u);
    EXPECT_EQ(objects.out.rfind("1 0 stream\n", 0), 0u) << objects.out;  // object 1 is the object stream
    EXPECT_NE(objects.out.find(" 0 dictionary\n"), std::string::npos);

    const auto object = Tool("object '" + Fixture("classic.pdf") + "' 1");
    ASSERT_EQ(object.status, 0) << object.err;
    EXPECT_EQ(object.out.rfind("<< ", 0), 0u);
    const auto missing = Tool("object '" + Fixture("classic.pdf") + "' 999");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Varn::ERR_OBJECT_NOT_FOUND"), std::string::npos);
}

TEST(Tool, StreamBytesAndCheck)
{
    // Object 1 of the object-stream fixture is its object stream: decoded,
    // it starts with the index of number and offset pairs.
    const auto stream = Tool("stream '" + Fixture("objstm.pdf") + "' 1");
    ASSERT_EQ(stream.status, 0) << stream.err;
    ASSERT_FALSE(stream.out.empty());
    EXPECT_TRUE(stream.out[0] >= '0' && stream.out[0] <= '9');

    const auto check = Tool("check '" + Fixture("classic.pdf") + "'");
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(Lines(check.out), 1u);
    EXPECT_NE(check.out.find("problems: 0"), std::string::npos);
    const auto damaged = Tool("check '" + Fixture("damaged-objstm-truncated.pdf") + "'");
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.out.find("problems: 0"), std::string::npos);

    const auto unreadable = Tool("check '" + Fixture("no-such-file.pdf") + "'");
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_NE(unreadable.err.find("tavro-tool: "), std::string::npos);
}

TEST(Tool, Passwords)
{
    const auto right = Tool("info --password dev '" + Fixture("rc4-128.pdf") + "'");
    ASSERT_EQ(right.status, 0) << right.err;
    EXPECT_NE(right.out.find("encrypted: yes\n"), std::string::npos);
    const auto wrong = Tool("info --password hunter2 '" + Fixture("rc4-128.pdf") + "'");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("rc4-128.pdf: the password is not correct\n"), std::string::npos) << wrong.err;
    EXPECT_EQ(wrong.err.find("hunter2"), std::string::npos);
    // Without a password the empty one is tried: it opens a file whose user
    // password is empty, and is wrong for the others.
    EXPECT_EQ(Tool("info '" + Fixture("aes-128-empty-user.pdf") + "'").status, 0);
    EXPECT_NE(Tool("info '" + Fixture("aes-128.pdf") + "'").err.find("aes-128.pdf is protected by a password"),
              std::string::npos);
    EXPECT_NE(Tool("info --password dev '" + Fixture("aes-256.pdf") + "'")
                  .err.find("aes-256.pdf: This file uses AES-256 encryption, which Tavro cannot open"),
              std::string::npos);
    // The records only with --verbose.
    EXPECT_EQ(wrong.err.find("Code:"), std::string::npos) << wrong.err;
    EXPECT_NE(Tool("info --verbose --password hunter2 '" + Fixture("rc4-128.pdf") + "'")
                  .err.find("details: Code: Varn::ERR_PDF_WRONG_PASSWORD"),
              std::string::npos);
}

// The objects nums as qpdf --json gives them (from the first of them on).
std::string QpdfObjects(const std::string& file, const std::vector<int>& nums)
{
    std::string args;
    for (const int n : nums) args += " --json-object=" + std::to_string(n);
    const auto out = TestCommand::Run("qpdf --json --json-key=qpdf" + args + " '" + file + "'", TestCommand::Errors::Drop);
    const auto first = out.text.find("\"obj:");
    return first == std::string::npos ? std::string() : out.text.substr(first);
}

// The fixture's references to missing objects, as the file writes them:
// qpdf --json shows the array elements, the dictionary entries (which it
// takes for null, so leaves out) are looked for in the object's text.
const char* const kMissingInArrays[] = {"\"10 0 R\"", "\"96 0 R\""};
const char* const kMissingInDictionaries[] = {"/Outlines 7 0 R", "/Extra 99 0 R", "/F1 8 0 R", "/X1 9 0 R",
                                              "/ExtGState 98 0 R", "/Thumb 97 0 R", "/Popup 95 0 R"};

TEST(Tool, ReferencesToMissingObjectsStayAsTheyAreOnEveryPath)
{
    if (!TestCommand::HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    const std::string in = Fixture("missing-references.pdf");
    const std::vector<int> nums{1, 3, 11};
    const std::string before = QpdfObjects(in, nums);
    ASSERT_FALSE(before.empty());
    for (const char* element : kMissingInArrays) ASSERT_NE(before.find(element), std::string::npos) << element;

    // The objects as the tool shows them: one line each.
    auto shown = [](const std::string& file) {
        std::string text;
        for (const char* n : {" 1", " 3", " 11"}) {
            const auto r = Tool("object '" + file + "'" + n);
            EXPECT_EQ(r.status, 0) << r.err;
            text += r.out;
        }
        return text;
    };
    const std::string original = shown(in);
    for (const char* entry : kMissingInDictionaries) EXPECT_NE(original.find(entry), std::string::npos) << entry;
    // The listings read them as null too: a font and an image that are not
    // there; the typed walk fails on none of them.
    const auto types = Tool("types '" + in + "'");
    EXPECT_EQ(types.status, 0) << types.err;
    EXPECT_EQ(types.err, "");
    for (const char* listing : {"fonts", "images"}) {
        const auto r = Tool(std::string(listing) + " '" + in + "'");
        EXPECT_EQ(r.status, 0) << listing << ": " << r.err;
        EXPECT_EQ(r.out + r.err, "") << listing;
    }

    Tavro::Test::TempDir dir;
    const std::string out = (dir / "out.pdf").string();
    const struct {
        const char* name;
        std::string args;
    } paths[] = {
        {"save --touch", "save '" + in + "' '" + out + "' --touch 1 --touch 3 --touch 11"},
        {"save --touch --xref-stream", "save '" + in + "' '" + out + "' --xref-stream --touch 3"},
        {"save --full", "save '" + in + "' '" + out + "' --full"},
        {"rewrite", "rewrite '" + in + "' '" + out + "'"},
        {"rewrite --full", "rewrite '" + in + "' '" + out + "' --full"},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        std::filesystem::remove(out);
        // A missing object reads as null: nothing fails, nothing is kept back.
        const auto r = Tool(path.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const auto check = TestCommand::Run("qpdf --check '" + out + "'");
        EXPECT_EQ(check.status, 0) << check.text;
        EXPECT_EQ(QpdfObjects(out, nums), before);
        // The newest revision's objects, as the tool reads them back.
        EXPECT_EQ(shown(out), original);
        if (Tavro::Test::HaveTool("mutool")) {
            std::string theirs;
            for (const char* n : {" 1", " 3", " 11"})
                theirs += TestCommand::Run("mutool show '" + out + "'" + n, TestCommand::Errors::Drop).text;
            // Its lines put together as the tool writes them, one space apart.
            std::string joined;
            for (const char c : theirs)
                if (!((c == ' ' || c == '\n') && (joined.empty() || joined.back() == ' '))) joined += c == '\n' ? ' ' : c;
            theirs = joined;
            for (const char* entry : kMissingInDictionaries)
                EXPECT_NE(theirs.find(entry), std::string::npos) << entry << " in " << theirs;
        }
    }
}

TEST(Tool, RewriteNamesWhatItKeptAndSaysWhetherItWrote)
{
    Tavro::Test::TempDir dir;
    // The catalog's Outlines and a font entry name objects of no use to
    // their classes: they are written as the file has them.
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>")
        .Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] /Resources << /Font << /F1 6 0 R >> >> >>")
        .Add(5, "42")
        .Add(6, "(not a font)");
    const auto in = dir / "in.pdf";
    ASSERT_TRUE(Tavro::Test::WriteFile(in, pdf.Build()));
    const std::string out = (dir / "out.pdf").string();
    for (const char* full : {"", " --full"}) {
        SCOPED_TRACE(full);
        std::filesystem::remove(out);
        const auto r = Tool("rewrite '" + in.string() + "' '" + out + "'" + full);
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find("rewrite: object 5 0, class Dictionary_Outline, key 1 0 /Outlines: kept as read: "),
                  std::string::npos) << r.err;
        EXPECT_NE(r.err.find("rewrite: object 6 0, class Dictionary_Font, key 3 0 /Resources/Font/F1: kept as read: "),
                  std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Varn::ERR_PDF_SYNTAX"), std::string::npos) << r.err;
        ASSERT_TRUE(std::filesystem::exists(out));
        EXPECT_EQ(Tool("object '" + out + "' 5").out.rfind("42 ", 0), 0u);
        EXPECT_NE(Tool("object '" + out + "' 1").out.find("/Outlines 5 0 R"), std::string::npos);
    }
    // Nothing written: the status says so.
    const std::string nowhere = (dir / "no-such-folder" / "out.pdf").string();
    const auto r = Tool("rewrite '" + in.string() + "' '" + nowhere + "'");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

// A full copy takes the file's identifier over when it has two halves and
// makes a fresh one when a half is empty.
TEST(Tool, FullSaveKeepsOrRenewsTheIdentifier)
{
    if (!TestCommand::HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    Tavro::Test::TempDir dir;
    const std::string half = "00112233445566778899aabbccddeeff";
    const struct {
        const char* id;
        bool kept;
    } cases[] = {{"[<>  <00112233445566778899aabbccddeeff>]", false},
                 {"[<00112233445566778899aabbccddeeff> <>]", false},
                 {"[<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        DocumentTest::PdfBuilder pdf;
        pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>").Add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        pdf.trailer = std::string("/Root 1 0 R /ID ") + c.id;
        const auto in = dir / "in.pdf";
        ASSERT_TRUE(Tavro::Test::WriteFile(in, pdf.Build()));
        const std::string out = (dir / "out.pdf").string();
        std::filesystem::remove(out);
        const auto r = Tool("save '" + in.string() + "' '" + out + "' --full");
        ASSERT_EQ(r.status, 0) << r.err;
        const auto trailer = TestCommand::Run("qpdf --show-object=trailer '" + out + "'");
        ASSERT_EQ(trailer.status, 0) << trailer.text;
        const auto at = trailer.text.find("/ID [ <");
        ASSERT_NE(at, std::string::npos) << trailer.text;
        // Two halves of 16 bytes each.
        EXPECT_EQ(trailer.text.substr(at + 39, 3), "> <") << trailer.text;
        EXPECT_EQ(trailer.text.find(half) != std::string::npos, c.kept) << trailer.text;
    }
}

TEST(Tool, EverySavingCommandWarnsOfTheHardLinksItBroke)
{
    Tavro::Test::TempDir dir;
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] /Contents 4 0 R >>")
        .Add(4, "<< /Length 12 >>\nstream\n0 0 5 5 re f\nendstream");
    const std::string in = (dir / "in.pdf").string();
    ASSERT_TRUE(Tavro::Test::WriteFile(in, pdf.Build()));
    const std::filesystem::path out = dir / "out.pdf", link = dir / "link.pdf";
    const std::string p12 = Tavro::Test::DataPath("sign/rsa.p12").string();
    const std::string to = "'" + in + "' '" + out.string() + "'";
    const std::string commands[] = {
        "save " + to,
        "save " + to + " --full",
        "sign " + to + " --p12 '" + p12 + "' --p12-password rsa-pass",
        "rewrite " + to,
        "rewrite " + to + " --full",
        "rewrite-content " + to,
        "edit-ops " + to + " --page 1 --delete 1",
        "outline-add " + to + " --parent root --pos 0 --title T --page 1",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        std::filesystem::remove(out);
        std::filesystem::remove(link);
        ASSERT_TRUE(Tavro::Test::WriteFile(out, "old"));
        std::filesystem::create_hard_link(out, link);
        const auto r = Tool(command);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("warning: " + out.string() + ": had 2 hard links"), std::string::npos) << r.err;
        EXPECT_EQ(Tavro::Test::ReadFile(out).rfind("%PDF-", 0), 0u);
        EXPECT_EQ(Tavro::Test::ReadFile(link), "old");
    }
}

// One stream that is both a page's Contents and a Form XObject of the page's
// Resources: the walk visits it through both classes, so the font only the
// form's Resources name (5 0 obj) is listed by types and written through its
// class by rewrite (an incremental update holds the objects rewritten).
TEST(Tool, TypesAndRewriteWalkAContentStreamAsAFormToo)
{
    const std::string in = Tavro::Test::DataPath("adp/contents-as-form.pdf").string();
    const auto types = Tool("types '" + in + "'");
    ASSERT_EQ(types.status, 0) << types.err;
    EXPECT_NE(types.out.find("4 0 Stream\n"), std::string::npos) << types.out;
    EXPECT_NE(types.out.find("5 0 Dictionary_Font\n"), std::string::npos) << types.out;

    const Tavro::Test::TempDir dir;
    const std::string out = (dir / "out.pdf").string();
    const auto rewrite = Tool("rewrite '" + in + "' '" + out + "'");
    ASSERT_EQ(rewrite.status, 0) << rewrite.err;
    const std::string before = Tavro::Test::ReadFile(in), after = Tavro::Test::ReadFile(out);
    ASSERT_EQ(after.compare(0, before.size(), before), 0) << "the update is appended to the file as it was";
    const std::string update = after.substr(before.size());
    for (const char* object : {"4 0 obj", "5 0 obj"}) EXPECT_NE(update.find(object), std::string::npos) << object;
}

}  // namespace
