// The temporary object store: placement, replacement, deletion, transfer and
// read-back, and where its files live.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bast/Error.h"
#include "bast/Strings.h"
#include "tests/TestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/Object.h"
#include "varn/cos/Services.h"
#include "varn/cos/TempStore.h"

using namespace Corvane;
using namespace Corvane::Varn;
using namespace Corvane::Varn::COS;
namespace fs = std::filesystem;

namespace {

using Tavro::Test::CodeOf;

// A string object whose stored text ("(" bytes ") ") is exactly n bytes long.
Object Text(std::size_t n, char fill = 'x') { return Object(std::string(n - 3, fill), false); }

class TempStoreTest : public ::testing::Test {
protected:
    Tavro::Test::TempDir tmp{"varn-ts"};
    fs::path dir = tmp.Path();

    void SetUp() override
    {
        ASSERT_TRUE(COS::Initialize({tmp.WPath() + L"/"}, tmp.WPath() + L"/", nullptr).empty());
    }
    void TearDown() override
    {
        EXPECT_TRUE(COS::UnInitialize().empty());
    }

    struct Where {
        std::uint32_t file = 0;
        std::int64_t position = -1;
        std::uint64_t length = 0;
    };
    static Where At(const TempStore& s, ObjID id)
    {
        Where w;
        EXPECT_TRUE(s.GetLocation(id, w.file, w.position, w.length));
        return w;
    }

    // Every ".cos" file below the temporary base folder.
    std::vector<fs::path> StoreFiles() const
    {
        std::vector<fs::path> out;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.path().extension() == ".cos") out.push_back(e.path());
        return out;
    }

};

const ObjID A{1, 0}, B{2, 0}, C{3, 0}, D{4, 0};

}  // namespace

TEST_F(TempStoreTest, ReadBackEveryKind)
{
    TempStore store;
    // No file until the first object is stored.
    EXPECT_EQ(store.GetFileCount(), 0u);
    EXPECT_TRUE(StoreFiles().empty());

    auto dict = NewDictionary();
    dict->GetDictionary().Set("Type", NewName("Page"));
    auto kids = NewArray();
    kids->GetArray().PushBack(NewObject(ObjID(7, 2)));
    kids->GetArray().PushBack(NewString(std::string("a(\r\n)\\\0\xff", 8)));
    dict->GetDictionary().Set("Kids", kids);
    Object stream;
    stream.MakeStream(std::string("bin\0\nendstream\r\n", 17));
    stream.GetDictionary().Set("Filter", NewName("Fl"));
    Object number(std::int64_t{0});
    number.Text() = "+.50";  // kept as written

    const std::vector<Object> stored = {
        *dict, stream, Object(ObjID(12, 0)), Object(true), number, Object(nullptr),
        Object(std::string("A B#"), true), Object(std::string(), false),
    };
    for (std::size_t i = 0; i < stored.size(); ++i) store.WriteIndirectObject(ObjID(100 + i, 1), stored[i]);
    EXPECT_EQ(store.GetFileCount(), 1u);
    EXPECT_EQ(StoreFiles().size(), 1u);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        Object back = *store.ReadIndirectObject(ObjID(100 + i, 1), false);
        if (back.IsStream()) {  // the text carries the true Length
            EXPECT_EQ(back.GetDictionary().Get("Length")->Text(), "17");
            back.GetDictionary().Remove("Length");
        }
        EXPECT_TRUE(back == stored[i]) << i;
    }
    EXPECT_EQ(At(store, ObjID(100, 1)).position, 0);  // the first object goes to file 0, position 0
    EXPECT_EQ(At(store, ObjID(100, 1)).file, 0u);
}

TEST_F(TempStoreTest, FirstFitReuse)
{
    TempStore store;
    store.WriteIndirectObject(A, Text(10));
    store.WriteIndirectObject(B, Text(20));
    store.WriteIndirectObject(C, Text(10));
    EXPECT_EQ(At(store, B).position, 10);
    EXPECT_EQ(At(store, C).position, 30);

    // B's gap takes an object no longer than B; a longer one goes behind C.
    store.DeleteIndirectObject(B);
    store.WriteIndirectObject(D, Text(21));
    EXPECT_EQ(At(store, D).position, 40);
    store.WriteIndirectObject(B, Text(15));
    EXPECT_EQ(At(store, B).position, 10);
    store.WriteIndirectObject(ObjID(5, 0), Text(5));  // the rest of the gap
    EXPECT_EQ(At(store, ObjID(5, 0)).position, 25);

    // Space before a file's first entry is not reused.
    store.DeleteIndirectObject(A);
    store.WriteIndirectObject(A, Text(4));
    EXPECT_EQ(At(store, A).position, 61);
    EXPECT_TRUE(*store.ReadIndirectObject(D, false) == Text(21));
    EXPECT_TRUE(*store.ReadIndirectObject(B, false) == Text(15));
    EXPECT_EQ(store.GetFileCount(), 1u);
}

// Files fill up to the limit (50 bytes here); a text that fits no file goes to
// a new one, and a file that lost its entries is used again from 0.
TEST_F(TempStoreTest, FilesFillToTheLimit)
{
    TempStore store(50);
    const ObjID E{5, 0}, F{6, 0}, G{7, 0}, H{8, 0};
    struct Step {
        ObjID id;
        std::size_t size;
        std::uint32_t file;
        std::int64_t position;
    } steps[] = {
        {A, 30, 0, 0}, {B, 30, 1, 0},  // no room behind A
        {C, 15, 0, 30},                // behind A, before file 1
        {D, 60, 2, 0},                 // longer than a file may be: a file of its own
        {E, 5, 0, 45},                 // ends exactly at the limit
        {F, 10, 1, 30},
    };
    for (const auto& s : steps) {
        store.WriteIndirectObject(s.id, Text(s.size));
        EXPECT_EQ(At(store, s.id).file, s.file) << s.id.number;
        EXPECT_EQ(At(store, s.id).position, s.position) << s.id.number;
    }
    EXPECT_EQ(store.GetFileCount(), 3u);
    EXPECT_TRUE(*store.ReadIndirectObject(D, false) == Text(60));

    store.DeleteIndirectObject(B);
    store.DeleteIndirectObject(F);
    store.WriteIndirectObject(G, Text(40));
    EXPECT_EQ(At(store, G).file, 1u);
    EXPECT_EQ(At(store, G).position, 0);
    store.DeleteIndirectObject(D);
    store.WriteIndirectObject(H, Text(45));  // file 2 holds nothing now
    EXPECT_EQ(At(store, H).file, 2u);
    EXPECT_EQ(store.GetFileCount(), 3u);
    EXPECT_TRUE(*store.ReadIndirectObject(E, false) == Text(5));
    EXPECT_EQ(StoreFiles().size(), 3u);
}

// Replacing an object writes the new text before the old entry goes: the old
// bytes are not reused for it, and a failed replacement keeps the old object.
TEST_F(TempStoreTest, ReplaceAndMove)
{
    TempStore store;
    store.WriteIndirectObject(A, Text(10, 'a'));
    store.WriteIndirectObject(B, Text(10, 'b'));
    store.WriteIndirectObject(C, Text(10, 'c'));
    store.WriteIndirectObject(B, Text(10, 'B'));
    EXPECT_EQ(At(store, B).position, 30);
    EXPECT_TRUE(*store.ReadIndirectObject(B, false) == Text(10, 'B'));
    store.WriteIndirectObject(D, Text(10, 'd'));  // B's old place is free now
    EXPECT_EQ(At(store, D).position, 10);

    Object bad(std::int64_t{1});
    bad.Text() = "nan";  // no PDF number: the writer refuses it
    EXPECT_NE(CodeOf([&] { store.WriteIndirectObject(B, bad); }), "none");
    EXPECT_TRUE(*store.ReadIndirectObject(B, false) == Text(10, 'B'));

    // Read with remove drops the entry, without keeps it.
    EXPECT_TRUE(*store.ReadIndirectObject(A, false) == Text(10, 'a'));
    EXPECT_TRUE(store.HasIndirectObject(A));
    EXPECT_TRUE(*store.ReadIndirectObject(A, true) == Text(10, 'a'));
    EXPECT_FALSE(store.HasIndirectObject(A));
}

// The parse sees only the entry's own bytes: leftovers of a dropped entry
// right behind a number must not complete it into a reference.
TEST_F(TempStoreTest, ReadStopsAtTheEntry)
{
    TempStore store;
    store.WriteIndirectObject(A, Object(ObjID(1234, 0)));  // "1234 0 R "
    store.DeleteIndirectObject(A);
    store.WriteIndirectObject(B, Object(std::int64_t{1234}));  // "1234 " over its start
    EXPECT_EQ(At(store, B).position, 0);
    EXPECT_TRUE(store.ReadIndirectObject(B, false)->IsNumber());
}

TEST_F(TempStoreTest, Transfer)
{
    TempStore source, target;
    source.WriteIndirectObject(A, Text(12, 's'));
    target.WriteIndirectObject(B, Text(7));
    target.WriteIndirectObject(A, Text(9, 't'));
    target.TransferObject(source, A);
    EXPECT_TRUE(*source.ReadIndirectObject(A, false) == Text(12, 's'));
    EXPECT_TRUE(*target.ReadIndirectObject(A, false) == Text(12, 's'));
    EXPECT_EQ(At(target, A).length, 12u);
    target.TransferObject(target, A);  // onto itself: nothing changes
    EXPECT_TRUE(*target.ReadIndirectObject(A, false) == Text(12, 's'));
    EXPECT_EQ(CodeOf([&] { target.TransferObject(source, C); }), "Varn::ERR_OBJECT_NOT_FOUND");
}

TEST_F(TempStoreTest, Refusals)
{
    TempStore store, other;
    store.WriteIndirectObject(A, Object(true));
    const ObjID invalid[] = {{0, 0}, {10'000'000'000ull, 0}, {1, 65535}};
    for (const ObjID& id : invalid) {
        EXPECT_EQ(CodeOf([&] { store.ReadIndirectObject(id, false); }), "Varn::ERR_WRONG_PARAM");
        EXPECT_EQ(CodeOf([&] { store.WriteIndirectObject(id, Object(true)); }), "Varn::ERR_WRONG_PARAM");
        EXPECT_EQ(CodeOf([&] { store.DeleteIndirectObject(id); }), "Varn::ERR_WRONG_PARAM");
        EXPECT_EQ(CodeOf([&] { other.TransferObject(store, id); }), "Varn::ERR_WRONG_PARAM");
        EXPECT_FALSE(store.HasIndirectObject(id));
    }
    EXPECT_EQ(CodeOf([&] { store.WriteIndirectObject(B, Object()); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { store.ReadIndirectObject(B, false); }), "Varn::ERR_OBJECT_NOT_FOUND");
    EXPECT_EQ(CodeOf([&] { store.DeleteIndirectObject(B); }), "Varn::ERR_OBJECT_NOT_FOUND");
    EXPECT_EQ(CodeOf([&] { store.ReadIndirectObject({1, 1}, false); }), "Varn::ERR_OBJECT_NOT_FOUND");
    EXPECT_TRUE(store.HasIndirectObject(A));
}

TEST_F(TempStoreTest, FilesArePrivateAndGoWithTheStore)
{
    {
        TempStore store;
        store.WriteIndirectObject(A, Text(10));
        const auto files = StoreFiles();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(fs::file_size(files[0]), 10u);
        struct stat st {};
        ASSERT_EQ(::stat(files[0].c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_TRUE(StoreFiles().empty());
}
