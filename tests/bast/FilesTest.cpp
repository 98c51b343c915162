#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bast/Error.h"
#include "bast/Files.h"
#include "bast/Strings.h"
#include "tests/TestUtil.h"

using namespace Corvane;
using namespace Corvane::Bast;
namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
protected:
    Tavro::Test::TempDir tmp{"bast-files"};
    std::wstring dir = tmp.WPath() + L"/";
};

void Put(const std::wstring& path, const std::string& bytes) { Tavro::Test::WriteFile(U16ToU8(path), bytes); }

std::string Get(const std::wstring& path) { return Tavro::Test::ReadFile(U16ToU8(path)); }

std::size_t EntryCount(const std::wstring& dir)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(U16ToU8(dir))) ++n;
    return n;
}

}  // namespace

TEST_F(FilesTest, EmptyPathIsRefusedByEveryHelper)
{
    std::string content = "x";
    auto code = [](auto&& f) -> std::string {
        try {
            f();
        } catch (const Errors& e) {
            return e.LastCode() + " " + e.back().function + (e.back().Data1.empty() ? "" : " data");
        }
        return "none";
    };
    EXPECT_EQ(code([] { FileDirExists(L""); }), "Bast::wrongParam Corvane::Bast::FileDirExists");
    EXPECT_EQ(code([] { FileRemove(L""); }), "Bast::wrongParam Corvane::Bast::FileRemove");
    EXPECT_EQ(code([] { DirCreate(L""); }), "Bast::wrongParam Corvane::Bast::DirCreate");
    EXPECT_EQ(code([] { GetFileSize(L""); }), "Bast::wrongParam Corvane::Bast::GetFileSize");
    EXPECT_EQ(code([] { FileOpen(L"", L"rb"); }), "Bast::wrongParam Corvane::Bast::FileOpen");
    EXPECT_EQ(code([&] { FileReadContent(L"", content); }), "Bast::wrongParam Corvane::Bast::FileReadContent");
    EXPECT_EQ(code([] { FileWriteContent(L"", "a"); }), "Bast::wrongParam Corvane::Bast::FileWriteContent");
    EXPECT_TRUE(content.empty());
}

TEST_F(FilesTest, ExistsRemoveCreateSize)
{
    const std::wstring file = dir + L"f\u00e9.bin";
    EXPECT_FALSE(FileDirExists(file));
    Put(file, std::string("a\0b", 3));
    EXPECT_TRUE(FileDirExists(file));
    EXPECT_EQ(GetFileSize(file), 3u);

    const std::wstring nested = dir + L"a/b/c";
    DirCreate(nested);
    DirCreate(nested);  // existing folder: fine
    EXPECT_TRUE(FileDirExists(nested));

    try {
        GetFileSize(nested);
        FAIL();
    } catch (const Errors& e) {
        EXPECT_EQ(e.LastCode(), "std:: unknown");
        EXPECT_STREQ(e.back().function, "Corvane::Bast::GetFileSize");
        EXPECT_FALSE(e.back().Data2.empty());
    }
    EXPECT_THROW(GetFileSize(dir + L"missing"), Errors);
    EXPECT_THROW(FileRemove(dir + L"a"), Errors);  // not empty

    FileRemove(file);
    FileRemove(file);  // already gone: fine
    EXPECT_FALSE(FileDirExists(file));
}

TEST_F(FilesTest, ReadContent)
{
    const std::wstring file = dir + L"data";
    const std::string bytes("x\0y\xff", 4);
    Put(file, bytes);
    std::string content = "old";
    FileReadContent(file, content);
    EXPECT_EQ(content, bytes);

    Put(dir + L"empty", "");
    FileReadContent(dir + L"empty", content);
    EXPECT_TRUE(content.empty());

    content = "old";
    try {
        FileReadContent(dir + L"missing", content);
        FAIL();
    } catch (const Errors& e) {
        EXPECT_EQ(e.LastCode().rfind("STD::", 0), 0u);
        EXPECT_FALSE(e.back().Data1.empty());
        EXPECT_EQ(e.back().Data2, dir + L"missing");
    }
    EXPECT_TRUE(content.empty());
}

TEST_F(FilesTest, WriteContentNeverOverwritesAndLeavesNoTemporaries)
{
    const std::wstring file = dir + L"out.txt";
    FileWriteContent(file, std::string("p\0q", 3));
    EXPECT_EQ(Get(file), std::string("p\0q", 3));
    FileWriteContent(dir + L"zero", "");
    EXPECT_EQ(GetFileSize(dir + L"zero"), 0u);

    try {
        FileWriteContent(file, "new");
        FAIL();
    } catch (const Errors& e) {
        EXPECT_EQ(e.LastCode(), "Bast::wrongParam");
        EXPECT_TRUE(e.back().Data1.empty());
    }
    EXPECT_EQ(Get(file), std::string("p\0q", 3));
    EXPECT_THROW(FileWriteContent(dir + L"no/such/folder/f", "x"), Errors);
    EXPECT_EQ(EntryCount(dir), 2u);
}

TEST_F(FilesTest, ReplaceContentKeepsPermissions)
{
    const std::wstring file = dir + L"settings.xml";
    FileReplaceContent(file, "one");
    EXPECT_EQ(Get(file), "one");
    ::chmod(U16ToU8(file).c_str(), 0640);
    FileReplaceContent(file, "two");
    EXPECT_EQ(Get(file), "two");
    struct stat st {};
    ASSERT_EQ(::stat(U16ToU8(file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(EntryCount(dir), 1u);
}

TEST_F(FilesTest, OpenReturnsNullOnFailure)
{
    EXPECT_EQ(FileOpen(dir + L"missing", L"rb"), nullptr);
    std::FILE* f = FileOpen(dir + L"new", L"wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(FileDirExists(dir + L"new"));
}
