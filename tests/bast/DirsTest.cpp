#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bast/Dirs.h"
#include "bast/Error.h"
#include "bast/Files.h"
#include "bast/Strings.h"
#include "tests/TestUtil.h"

using namespace Corvane;
using namespace Corvane::Bast;
namespace fs = std::filesystem;

namespace {

class DirsTest : public ::testing::Test {
protected:
    Tavro::Test::TempDir tmp{"bast-dirs"};
    std::wstring base = tmp.WPath() + L"/";

    static void Touch(const std::wstring& path) { Tavro::Test::WriteFile(U16ToU8(path), "x"); }
};

std::wstring Pid8()
{
    wchar_t buf[16];
    std::swprintf(buf, 16, L"%08x", static_cast<unsigned>(::getpid()));
    return buf;
}

using Tavro::Test::CodeOf;

class CountingHandler : public MissingResourceHandler {
public:
    bool GetMissingResource(const std::wstring& name) override
    {
        names.push_back(name);
        if (!provideIn.empty()) Touch(provideIn + name);
        return answer;
    }
    bool GetMissingResource(const std::string&) override { return false; }

    static void Touch(const std::wstring& path) { Tavro::Test::WriteFile(U16ToU8(path), "x"); }

    bool answer = true;
    std::wstring provideIn;
    std::vector<std::wstring> names;
};

}  // namespace

TEST_F(DirsTest, TempHandleNamesFilesInAPrivateFolder)
{
    HandlePtr<TempDirHandle> h(TempDirHandle::Create(base, L"Varn", 3, 0));
    const std::wstring folder = h->GetPath();
    ASSERT_EQ(folder.back(), L'/');
    EXPECT_EQ(folder.rfind(base + L"Varn-3.0-", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(U16ToU8(folder).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::wstring head = folder + L"Varn_" + Pid8() + L"_";
    EXPECT_EQ(h->GetFilePath(L"img", L"tmp"), head + L"img_00000000.tmp");
    EXPECT_EQ(h->GetFilePath(L"img", L".tmp"), head + L"img_00000001.tmp");
    EXPECT_EQ(h->GetFilePath(L"", L""), head + L"00000002");

    // An existing entry is skipped and left alone.
    Touch(head + L"00000003.cos");
    EXPECT_EQ(h->GetFilePath(L"", L"cos"), head + L"00000004.cos");
    EXPECT_TRUE(FileDirExists(head + L"00000003.cos"));
}

TEST_F(DirsTest, TempHandleWithoutBaseUsesTmpdirAndHasNoNamePart)
{
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("TMPDIR", U16ToU8(base).c_str(), 1);
    HandlePtr<TempDirHandle> h(TempDirHandle::Create(L"", L"QXV", 2, 0));
    if (old != nullptr) ::setenv("TMPDIR", saved.c_str(), 1); else ::unsetenv("TMPDIR");

    EXPECT_EQ(h->GetPath().rfind(base + L"Corvane-QXV-2.0-", 0), 0u);
    EXPECT_EQ(h->GetFilePath(L"", L"pdf"), h->GetPath() + Pid8() + L"_00000000.pdf");
}

TEST_F(DirsTest, TempHandleRefusals)
{
    std::wstring data;
    EXPECT_EQ(CodeOf([&] { TempDirHandle::Create(base + L"missing", L"Varn", 3, 0); }, &data),
              "Bast::wrongParam");
    EXPECT_EQ(data, L"Temporary directoy does not exist");

    HandlePtr<TempDirHandle> h(TempDirHandle::Create(base, L"Varn", 3, 0));
    EXPECT_EQ(CodeOf([&] { h->GetFilePath(L"a/b", L"tmp"); }, &data), "Bast::wrongParam");
    EXPECT_EQ(data, L"a/b");
    EXPECT_EQ(CodeOf([&] { h->GetFilePath(L"a", L"t\\mp"); }, &data), "Bast::wrongParam");
    EXPECT_EQ(data, L"t\\mp");
}

// Names in other scripts go through the handles and the file helpers as
// they are: the folder, the handle's name, the prefix and the extension.
TEST_F(DirsTest, NamesInOtherScriptsPassThrough)
{
    const struct {
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* prefix;
        const wchar_t* extension;
    } cases[] = {
        {L"\u0414\u0430\u043d\u043d\u044b\u0435", L"\u0412\u0430\u0440\u043d", L"\u0441\u0432\u043e\u043f", L"\u0442\u043c\u043f"},
        {L"\u0394\u03b5\u03b4\u03bf\u03bc\u03ad\u03bd\u03b1", L"\u03a0", L"\u03b5\u03b9\u03ba\u03cc\u03bd\u03b1", L".\u03b1"},
        {L"\u05e7\u05d1\u05e6\u05d9\u05dd", L"\u05d0", L"\u0635\u0648\u0631\u0629", L"\u0645\u0644\u0641"},
        {L"\u6570\u636e", L"\u30c7\u30fc\u30bf", L"\u0915\u093e\u0930\u094d\u092f", L"\U0001F4C4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U16ToU8(c.folder));
        const std::wstring folder = base + c.folder;
        DirCreate(folder);
        HandlePtr<TempDirHandle> h(TempDirHandle::Create(folder, c.name, 1, 0));
        const std::wstring ext = c.extension[0] == L'.' ? std::wstring(c.extension) : L"." + std::wstring(c.extension);
        const std::wstring path = h->GetFilePath(c.prefix, c.extension);
        EXPECT_EQ(path, h->GetPath() + c.name + L"_" + Pid8() + L"_" + c.prefix + L"_00000000" + ext);
        const std::string bytes = U16ToU8(c.prefix);
        FileWriteContent(path, bytes);
        EXPECT_TRUE(FileDirExists(path));
        EXPECT_EQ(GetFileSize(path), bytes.size());
        std::string read;
        FileReadContent(path, read);
        EXPECT_EQ(read, bytes);
        EXPECT_TRUE(fs::exists(fs::path(U16ToU8(path)))) << "the name on disk is the name's UTF-8";

        HandlePtr<DataDirsHandle> dirs(DataDirsHandle::Create(nullptr, {base + L"none", folder}));
        const std::wstring relative = h->GetPath().substr(folder.size() + 1) + path.substr(h->GetPath().size());
        EXPECT_EQ(dirs->GetResourceFullPath(relative), folder + L"/" + relative);
    }
}

TEST_F(DirsTest, ReleasingTheHandleRemovesItsFolderOnly)
{
    Touch(base + L"keep.txt");
    TempDirHandle* h = TempDirHandle::Create(base, L"Varn", 3, 0);
    const std::wstring folder = h->GetPath();
    Touch(h->GetFilePath(L"swp", L"cos"));
    Touch(h->GetFilePath(L"swp", L"cos"));
    h->Release();
    EXPECT_FALSE(FileDirExists(folder));
    EXPECT_TRUE(FileDirExists(base + L"keep.txt"));
}

TEST_F(DirsTest, TempHandleMakesItsFolderAtTheFirstNameAskedFor)
{
    const auto entries = [&] {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(U16ToU8(base))) n += e.is_directory();
        return n;
    };
    {
        // Never asked: no folder, and nothing left behind.
        HandlePtr<TempDirHandle> unused(TempDirHandle::Create(base, L"Varn", 3, 0));
        EXPECT_EQ(entries(), 0u);
    }
    EXPECT_EQ(entries(), 0u);
    HandlePtr<TempDirHandle> a(TempDirHandle::Create(base, L"Varn", 3, 0));
    HandlePtr<TempDirHandle> b(TempDirHandle::Create(base, L"Varn", 3, 0));
    EXPECT_EQ(entries(), 0u);
    const std::wstring fa = a->GetFilePath(L"swp", L"cos");
    EXPECT_EQ(entries(), 1u);
    const std::wstring fb = b->GetFilePath(L"swp", L"cos");
    // Two handles of the same pattern still get folders of their own.
    EXPECT_EQ(entries(), 2u);
    EXPECT_NE(a->GetPath(), b->GetPath());
    EXPECT_EQ(fa.rfind(a->GetPath(), 0), 0u);
    EXPECT_EQ(fb.rfind(b->GetPath(), 0), 0u);
}

TEST_F(DirsTest, TempHandleRecreatesAVanishedFolderAndServesThreads)
{
    HandlePtr<TempDirHandle> h(TempDirHandle::Create(base, L"", 1, 0));
    fs::remove_all(U16ToU8(h->GetPath()));
    const std::wstring first = h->GetFilePath(L"p", L"x");
    EXPECT_TRUE(FileDirExists(h->GetPath()));
    EXPECT_EQ(first, h->GetPath() + Pid8() + L"_p_00000000.x");

    std::vector<std::vector<std::wstring>> got(4);
    std::vector<std::thread> threads;
    for (auto& g : got)
        threads.emplace_back([&h, &g] {
            for (int i = 0; i < 200; ++i) g.push_back(h->GetFilePath(L"t", L""));
        });
    for (auto& t : threads) t.join();
    std::set<std::wstring> all;
    for (auto& g : got) all.insert(g.begin(), g.end());
    EXPECT_EQ(all.size(), 800u);
}

TEST_F(DirsTest, DataDirsCreate)
{
    EXPECT_EQ(CodeOf([] { DataDirsHandle::Create(nullptr, {L"", L""}); }), "Bast::wrongParam");
    HandlePtr<DataDirsHandle> h(DataDirsHandle::Create(nullptr, {L"", L"/opt/data", L"/usr/x/"}));
    std::vector<std::wstring> dirs{L"stale"};
    h->GetDirs(dirs);
    EXPECT_EQ(dirs, (std::vector<std::wstring>{L"/opt/data/", L"/usr/x/"}));
}

TEST_F(DirsTest, ResourceLookupOrderAndHandler)
{
    const std::wstring d1 = base + L"one", d2 = base + L"two";
    DirCreate(d1 + L"/CMaps");
    DirCreate(d2 + L"/CMaps");
    Touch(d2 + L"/CMaps/X");
    Touch(d1 + L"/both");
    Touch(d2 + L"/both");

    CountingHandler handler;
    HandlePtr<DataDirsHandle> h(DataDirsHandle::Create(&handler, {d1, d2}));
    EXPECT_EQ(h->GetResourceFullPath(L"CMaps/X"), d2 + L"/CMaps/X");
    EXPECT_EQ(h->GetResourceFullPath(L"CMaps\\X"), d2 + L"/CMaps/X");
    EXPECT_EQ(h->GetResourceFullPath(L"both"), d1 + L"/both");
    EXPECT_TRUE(handler.names.empty());

    // The handler claims success without providing the file.
    std::wstring data;
    EXPECT_EQ(CodeOf([&] { h->GetResourceFullPath(L"CMaps/Y"); }, &data), "Bast::externalResourceNotFound");
    EXPECT_EQ(data, L"CMaps/Y");
    // The handler fetches it into the second folder.
    handler.provideIn = d2 + L"/";
    EXPECT_EQ(h->GetResourceFullPath(L"CMaps\\Z"), d2 + L"/CMaps/Z");
    EXPECT_EQ(handler.names, (std::vector<std::wstring>{L"CMaps/Y", L"CMaps/Z"}));

    HandlePtr<DataDirsHandle> plain(DataDirsHandle::Create(nullptr, {d1}));
    EXPECT_EQ(CodeOf([&] { plain->GetResourceFullPath(L"CMaps/X"); }), "Bast::externalResourceNotFound");
}

TEST_F(DirsTest, ResourceNamesThatCouldLeaveTheFoldersAreRefused)
{
    const std::wstring d = base + L"data/";
    DirCreate(d + L"sub");
    Touch(base + L"secret");
    CountingHandler handler;
    HandlePtr<DataDirsHandle> h(DataDirsHandle::Create(&handler, {d}));
    for (const wchar_t* bad : {L"", L"/CMaps/X", L"CMaps/X/", L"\\X", L"X\\", L"../secret", L"sub/../../secret",
                               L"sub\\..\\..\\secret", L"..", L"C:secret", L"c:/secret"}) {
        std::wstring data;
        EXPECT_EQ(CodeOf([&] { h->GetResourceFullPath(bad); }, &data), "Bast::wrongParam") << U16ToU8(bad);
        EXPECT_EQ(data, bad);
    }
    EXPECT_TRUE(handler.names.empty());
    // Dots inside a name are ordinary characters.
    Touch(d + L"sub/a..b");
    EXPECT_EQ(h->GetResourceFullPath(L"sub/a..b"), d + L"sub/a..b");
}

TEST(KnownFolders, FollowTheEnvironment)
{
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("XDG_DATA_HOME", "/x/data", 1);
    EXPECT_EQ(GetUserDataDir(), L"/x/data/Corvane/QXV/2.0/");
    ::setenv("XDG_DATA_HOME", "relative", 1);  // ignored, as the XDG rules say
    EXPECT_EQ(GetUserDataDir().rfind(L"/"), GetUserDataDir().size() - 1);
    EXPECT_NE(GetUserDataDir().find(L"/.local/share/Corvane/QXV/2.0/"), std::wstring::npos);
    if (old != nullptr) ::setenv("XDG_DATA_HOME", saved.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
    const char* oldCache = std::getenv("XDG_CACHE_HOME");
    const std::string savedCache = oldCache != nullptr ? oldCache : "";
    ::setenv("XDG_CACHE_HOME", "/x/cache", 1);
    EXPECT_EQ(GetUserCacheDir(), L"/x/cache/Corvane/QXV/2.0/");
    ::setenv("XDG_CACHE_HOME", "relative", 1);
    EXPECT_NE(GetUserCacheDir().find(L"/.cache/Corvane/QXV/2.0/"), std::wstring::npos);
    if (oldCache != nullptr) ::setenv("XDG_CACHE_HOME", savedCache.c_str(), 1); else ::unsetenv("XDG_CACHE_HOME");

    const std::wstring exeDir = GetExecutableDir();
    EXPECT_TRUE(FileDirExists(exeDir));
    EXPECT_EQ(exeDir.back(), L'/');
    EXPECT_EQ(GetInstalledDataDir().substr(GetInstalledDataDir().size() - 13), L"/share/tavro/");
}
