// The command-line driver: its commands, exit codes and error texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "tests/TestUtil.h"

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
    EXPECT_NE(wrong.err.find("Varn::ERR_PDF_WRONG_PASSWORD"), std::string::npos);
    EXPECT_EQ(wrong.err.find("hunter2"), std::string::npos);
    // Without a password the empty one is tried: it opens a file whose user
    // password is empty, and is wrong for the others.
    EXPECT_EQ(Tool("info '" + Fixture("aes-128-empty-user.pdf") + "'").status, 0);
    EXPECT_NE(Tool("info '" + Fixture("aes-128.pdf") + "'").err.find("Varn::ERR_PDF_WRONG_PASSWORD"),
              std::string::npos);
    EXPECT_NE(Tool("info --password dev '" + Fixture("aes-256.pdf") + "'").err.find("Varn::ERR_PDF_UNSUPPORTED_FEATURE"),
              std::string::npos);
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
