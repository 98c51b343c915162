/*
 * Exercises the library's process-wide services: counted start and stop, document numbers,
 * resource lookup, temporary file names and work buffers. The fixture builds a temporary tree with
 * a data folder holding one resource and an empty temp folder, and Start hands both to Initialize.
 * The started state belongs to the process and not to a test object, so TearDown stops the library
 * again before the next test. Initialize and UnInitialize return their errors as a list, while the
 * other calls throw; CodeOf turns a throw into its code string, or "none" when nothing was thrown.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bast/Dirs.h"
#include "bast/Error.h"
#include "bast/Files.h"
#include "bast/Init.h"
#include "bast/Strings.h"
#include "tests/TestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/Services.h"
#include "varn/cos/filters/Filter.h"

using namespace Corvane;
using namespace Corvane::Varn;
namespace fs = std::filesystem;

namespace {

using Tavro::Test::CodeOf;

// Records the wide names it is asked for and supplies nothing, so a lookup still fails but the
// test can see whether the handler was consulted.
class Handler : public Bast::MissingResourceHandler {
public:
    bool GetMissingResource(const std::wstring& name) override
    {
        asked.push_back(name);
        return false;
    }
    bool GetMissingResource(const std::string&) override { return false; }
    std::vector<std::wstring> asked;
};

class ServicesTest : public ::testing::Test {
protected:
    Tavro::Test::TempDir tmp{"varn-services"};

    // The temp folder has to exist before Start, because Initialize refuses a missing one. The
    // resource's content does not matter, as the tests compare its path only.
    void SetUp() override
    {
        root = tmp.WPath() + L"/";
        data = root + L"data";
        temp = root + L"temp";
        Bast::DirCreate(data + L"/CMaps");
        Bast::DirCreate(temp);
        Tavro::Test::WriteFile(Bast::U16ToU8(data + L"/CMaps/Identity-H"), "x");
    }
    // The loop ends when the start count is used up or at the first stop that reports an error, so
    // a refused stop cannot make it spin.
    void TearDown() override
    {
        // Leave the library stopped whatever the test did.
        while (COS::IsInitialized() && COS::UnInitialize().empty()) {
        }
    }

    // The empty entry in front of the data folder is deliberate input: a list with one usable
    // folder is accepted, whereas a list of empty names is refused.
    Bast::Errors Start(Bast::MissingResourceHandler* handler = nullptr)
    {
        return COS::Initialize({L"", data}, temp, handler);
    }

    // Folders are not counted, so a result of 0 means that no regular file is left at any depth.
    std::size_t TempEntries() const
    {
        std::size_t n = 0;
        for (const auto& e : fs::recursive_directory_iterator(Bast::U16ToU8(temp))) n += e.is_regular_file();
        return n;
    }

    // root ends in a slash but data and temp do not, which is why expected paths are formed as
    // data + "/CMaps/...".
    std::wstring root, data, temp;
};

}  // namespace

TEST_F(ServicesTest, StartAndStopAreCounted)
{
    // Stopping a library that was not started is reported in the returned list and does not throw.
    const Bast::Errors none = COS::UnInitialize();
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none.LastCode(), "Varn::ERR_NOT_INITIALIZED");
    EXPECT_STREQ(none.back().function, "Corvane::Varn::COS::UnInitialize");

    // Two starts need two stops: after the first stop the count is still 1 and everything keeps
    // running, and only the second brings down this layer and Bast.
    ASSERT_TRUE(Start().empty());
    ASSERT_TRUE(Start().empty());
    EXPECT_TRUE(Bast::IsInitialized());
    const std::wstring path = GetTempFilePath(L"swp", L"cos");
    // The unnamed stream closes at the end of the statement, so the file is on disk before the
    // last stop, which has to delete it.
    std::ofstream(Bast::U16ToU8(path)) << "left behind";
    EXPECT_TRUE(COS::UnInitialize().empty());
    EXPECT_TRUE(COS::IsInitialized());
    EXPECT_TRUE(COS::UnInitialize().empty());
    EXPECT_FALSE(COS::IsInitialized());
    EXPECT_FALSE(Bast::IsInitialized());
    EXPECT_FALSE(Bast::FileDirExists(path));
    EXPECT_EQ(TempEntries(), 0u);
}

TEST_F(ServicesTest, FailedStartUndoesItsStepsSoARetryWorks)
{
    // A snapshot makes the later comparison valid whatever data folders the list already held.
    const std::vector<std::wstring> dirsBefore = COS::GetDataDirs();
    const Bast::Errors noDirs = COS::Initialize({L"", L""}, temp, nullptr);
    ASSERT_EQ(noDirs.size(), 1u);
    EXPECT_EQ(noDirs.LastCode(), "Varn::ERR_WRONG_PARAM");
    EXPECT_STREQ(noDirs.back().function, "Corvane::Varn::COS::Initialize");
    EXPECT_FALSE(COS::IsInitialized());
    EXPECT_FALSE(Bast::IsInitialized());

    // The data folder is good here, so the failure comes from the temp folder check in Bast. The
    // data folder list must be back to its former state and Bast must be down.
    const Bast::Errors noBase = COS::Initialize({data}, root + L"missing", nullptr);
    EXPECT_EQ(noBase.LastCode(), "Bast::wrongParam");
    EXPECT_EQ(noBase.back().Data1, L"Temporary directoy does not exist");
    EXPECT_FALSE(Bast::IsInitialized());
    EXPECT_EQ(COS::GetDataDirs(), dirsBefore);

    ASSERT_TRUE(Start().empty());
    EXPECT_EQ(COS::GetDataDirs().back(), data);
    EXPECT_TRUE(COS::UnInitialize().empty());
}

TEST_F(ServicesTest, DocumentNumbers)
{
    EXPECT_EQ(CodeOf([] { COS::GetDocumentID(); }), "Varn::ERR_NOT_INITIALIZED");
    ASSERT_TRUE(Start().empty());
    EXPECT_EQ(COS::GetDocumentID(), 1u);
    EXPECT_EQ(COS::GetDocumentID(), 2u);
    EXPECT_EQ(COS::GetDocumentID(), 3u);
    // Numbers 1 to 3 are out, so after releasing 2 the next request must get 2, the lowest free
    // one, and the one after that 4. Releasing a number that is not out is silently ignored.
    COS::ReleaseDocumentID(2);
    COS::ReleaseDocumentID(77);  // never handed out
    COS::ReleaseDocumentID(0);
    EXPECT_EQ(COS::GetDocumentID(), 2u);
    for (std::uint32_t n = 4; n <= COS::kMaxDocuments; ++n) EXPECT_EQ(COS::GetDocumentID(), n);
    Bast::Errors e;
    EXPECT_EQ(CodeOf([] { COS::GetDocumentID(); }, &e), "Varn::ERR_NOT_ENOUGH_RESOURCES");
    EXPECT_STREQ(e.back().function, "Corvane::Varn::COS::GetDocumentID");

    // Busy: refused, and nothing is released.
    const Bast::Errors busy = COS::UnInitialize();
    // Document numbers still in use block the stop. The lookups and the holder that follow show
    // that the refused stop took nothing down.
    ASSERT_EQ(busy.size(), 1u);
    EXPECT_EQ(busy.LastCode(), "Varn::ERR_OBJECT_BUSY");
    EXPECT_TRUE(COS::IsInitialized());
    EXPECT_EQ(COS::GetResourceFullPath(L"CMaps/Identity-H", false), data + L"/CMaps/Identity-H");
    EXPECT_FALSE(GetTempFilePath(L"", L"").empty());
    { COS::BufferHolder holder; }

    // With all numbers returned, the same stop call succeeds.
    for (std::uint32_t n = 1; n <= COS::kMaxDocuments; ++n) COS::ReleaseDocumentID(n);
    EXPECT_TRUE(COS::UnInitialize().empty());
    EXPECT_FALSE(COS::IsInitialized());
}

TEST_F(ServicesTest, ResourceLookup)
{
    EXPECT_EQ(CodeOf([] { COS::GetResourceFullPath(L"CMaps/Identity-H", false); }), "Varn::ERR_NOT_INITIALIZED");

    ASSERT_TRUE(Start().empty());
    EXPECT_EQ(COS::GetResourceFullPath(L"CMaps/Identity-H", true), data + L"/CMaps/Identity-H");
    EXPECT_EQ(COS::GetResourceFullPath(L"CMaps/Identity-H", false), data + L"/CMaps/Identity-H");
    // A path that climbs out of the data folder is refused as a bad parameter, not reported as a
    // missing resource.
    EXPECT_EQ(CodeOf([] { COS::GetResourceFullPath(L"../x", true); }), "Bast::wrongParam");
    ASSERT_TRUE(COS::UnInitialize().empty());

    // The handler is handed over at start, hence the stop just before. The second argument of the
    // lookup decides whether it is asked: with false its list stays empty, with true it gets the
    // name as requested. Its refusal leads to the same error code.
    Handler handler;
    ASSERT_TRUE(Start(&handler).empty());
    EXPECT_EQ(CodeOf([] { COS::GetResourceFullPath(L"CMaps/Nope", false); }), "Bast::externalResourceNotFound");
    EXPECT_TRUE(handler.asked.empty());
    EXPECT_EQ(CodeOf([] { COS::GetResourceFullPath(L"CMaps/Nope", true); }), "Bast::externalResourceNotFound");
    EXPECT_EQ(handler.asked, std::vector<std::wstring>{L"CMaps/Nope"});
}

TEST_F(ServicesTest, TemporaryFileNames)
{
    Bast::Errors e;
    EXPECT_EQ(CodeOf([] { GetTempFilePath(L"osm", L"cos"); }, &e), "Varn::ERR_NOT_INITIALIZED");
    EXPECT_STREQ(e.back().function, "Corvane::Varn::GetTempFilePath");

    ASSERT_TRUE(Start().empty());
    const std::wstring a = GetTempFilePath(L"osm", L"cos");
    const std::wstring b = GetTempFilePath(L"osm", L"cos");
    EXPECT_NE(a, b);
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(a.rfind(temp + L"/Varn-3.0-", 0), 0u);
    EXPECT_NE(a.find(L"/Varn_"), std::wstring::npos);
    EXPECT_EQ(a.substr(a.size() - 4), L".cos");
    // Start has already set up the file system part, and a second setup while it runs is refused.
    EXPECT_EQ(CodeOf([&] { InitFileSystem(temp); }), "Varn::ERR_INCONSISTENCY");
}

TEST_F(ServicesTest, WorkBufferGrowsForOneRunAndShrinksAfter)
{
    EXPECT_EQ(CodeOf([] { COS::BufferHolder h; }), "Varn::ERR_NOT_INITIALIZED");
    ASSERT_TRUE(Start().empty());
    {
        COS::BufferHolder h;
        EXPECT_EQ(h.Size(), COS::kWorkBufferSize);
        // Marks at the first bytes and at the last byte of the initial size show that growing
        // carries over the old content to its end.
        std::memcpy(h.Data(), "marker", 6);
        h.Data()[COS::kWorkBufferSize - 1] = 0x5A;
        h.Reserve(60'000'000);
        EXPECT_EQ(h.Size(), 60'000'000u);
        EXPECT_EQ(std::memcmp(h.Data(), "marker", 6), 0);
        EXPECT_EQ(h.Data()[COS::kWorkBufferSize - 1], 0x5A);
        h.Reserve(100);  // at or below the size: nothing changes
        EXPECT_EQ(h.Size(), 60'000'000u);
        // Extend doubles the size, here from 60,000,000 to 120,000,000, and keeps the content too.
        h.Extend();
        EXPECT_EQ(h.Size(), 120'000'000u);
        EXPECT_EQ(COS::GetBufferSize(h.Data()), 120'000'000u);
        EXPECT_EQ(std::memcmp(h.Data(), "marker", 6), 0);

        Bast::Errors e;
        // One byte above the maximum is refused, and the buffer keeps the size it had.
        EXPECT_EQ(CodeOf([&] { h.Reserve(COS::kWorkBufferMaxSize + 1); }, &e), "Varn::ERR_NOT_ENOUGH_MEMORY");
        EXPECT_EQ(e.back().Data1, L"work buffer limit");
        EXPECT_EQ(e.back().Data2, L"1073741824");
        EXPECT_EQ(h.Size(), 120'000'000u);

        std::uint8_t other = 0;
        EXPECT_EQ(CodeOf([&] { COS::ReleaseBuffer(&other); }), "Varn::ERR_WRONG_PARAM");
        EXPECT_EQ(CodeOf([&] { COS::GetBufferSize(&other); }), "Varn::ERR_WRONG_PARAM");
        EXPECT_EQ(h.Size(), 120'000'000u);  // still held
    }
    {
        COS::BufferHolder h(60'000'000);
        EXPECT_EQ(h.Size(), 60'000'000u);
    }
    {
        // The larger sizes of the earlier holds do not carry over: a new holder without a size
        // starts at the standard one.
        COS::BufferHolder h;
        EXPECT_EQ(h.Size(), COS::kWorkBufferSize);
        COS::ReleaseBuffer(h.Data());  // early release; the destructor then does nothing
    }
    COS::BufferHolder again;
    EXPECT_EQ(again.Size(), COS::kWorkBufferSize);
}

// Two threads hold their buffers at the same time (each waits at the barrier
// while holding its own, so a shared buffer would never get there), and each
// decodes inside its hold, which takes a second buffer on the same thread.
TEST_F(ServicesTest, EachThreadHasItsOwnWorkBuffer)
{
    ASSERT_TRUE(Start().empty());
    std::string plain;
    for (int i = 0; plain.size() < 3'000'000; ++i) plain += "BT /F1 12 Tf (" + std::to_string(i) + ") Tj ET\n";
    std::string packed = plain;
    COS::Filter::FlateEncode(packed);

    std::barrier sync(2);
    std::uint8_t* address[2] = {};
    // Each thread writes its own element and the main thread reads after both joins, so no lock is
    // needed.
    bool intact[2] = {}, decoded[2] = {};
    std::string codes[2];
    const auto work = [&](int i) {
        try {
            COS::BufferHolder held;
            address[i] = held.Data();
            // Thread 0 fills with 'a' and thread 1 with 'b', so a write into the wrong buffer
            // would show.
            std::memset(held.Data(), 'a' + i, 4096);
            sync.arrive_and_wait();  // both hold a buffer now
            std::string data = packed;
            COS::Filter::FlateDecode(data);
            decoded[i] = data == plain;
            // Without this second wait a thread could check its bytes before the other had
            // finished decoding, and miss damage done later.
            sync.arrive_and_wait();  // both have written and decoded
            intact[i] = std::all_of(held.Data(), held.Data() + 4096, [&](std::uint8_t b) { return b == 'a' + i; });
        } catch (const Bast::Errors& e) {
            codes[i] = e.LastCode();
            // Dropping out counts as an arrival and lowers the number expected from then on, so
            // the other thread does not wait forever for one that failed.
            sync.arrive_and_drop();
        }
    };
    std::thread first(work, 0), second(work, 1);
    first.join();
    second.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(codes[i], "") << i;
        EXPECT_TRUE(decoded[i]) << i;
        EXPECT_TRUE(intact[i]) << i;
    }
    EXPECT_NE(address[0], address[1]);
}

// Holders nest on one thread, each with a buffer of its own, up to a limit;
// the free functions accept only the calling thread's held buffers; a stop
// leaves a held buffer usable until its holder lets it go.
TEST_F(ServicesTest, NestedHoldersAndStopWhileHeld)
{
    ASSERT_TRUE(Start().empty());
    {
        COS::BufferHolder outer;
        std::memcpy(outer.Data(), "outer", 5);
        std::vector<std::unique_ptr<COS::BufferHolder>> inner;
        // Counting starts at 1 because outer already takes one place; after the loop the thread
        // holds exactly the maximum.
        for (std::size_t n = 1; n < IO::kMaxHeldBuffers; ++n) {
            inner.push_back(std::make_unique<COS::BufferHolder>());
            EXPECT_EQ(inner.back()->Size(), COS::kWorkBufferSize);
            EXPECT_NE(inner.back()->Data(), outer.Data());
            // Zeroing these five bytes would wipe out "outer" if the two holders shared memory.
            std::memset(inner.back()->Data(), 0, 5);
        }
        Bast::Errors busy;
        EXPECT_EQ(CodeOf([] { COS::BufferHolder oneTooMany; }, &busy), "Varn::ERR_OBJECT_BUSY");
        EXPECT_EQ(std::memcmp(outer.Data(), "outer", 5), 0);
        EXPECT_EQ(COS::GetBufferSize(outer.Data()), COS::kWorkBufferSize);

        // Another thread neither sees this one's buffers nor waits for them.
        std::string foreign, own;
        std::thread([&] {
            foreign = CodeOf([&] { COS::GetBufferSize(outer.Data()); });
            // The main thread is at its limit at this moment, yet this holder succeeds, so the
            // limit is counted per thread.
            own = CodeOf([] { COS::BufferHolder h(COS::kWorkBufferSize + 1); });
        }).join();
        EXPECT_EQ(foreign, "Varn::ERR_WRONG_PARAM");
        EXPECT_EQ(own, "none");

        // The holder destroyed by the erase has already lost its buffer, and its destructor must
        // not release anything a second time.
        COS::ReleaseBuffer(inner.front()->Data());  // out of order, early
        inner.erase(inner.begin());
        { COS::BufferHolder again; }  // the freed place serves again
        inner.clear();

        // Unlike a document number, a held buffer does not block the stop.
        ASSERT_TRUE(COS::UnInitialize().empty());
        std::memcpy(outer.Data() + COS::kWorkBufferSize - 5, "still", 5);
        // Growing must still work after the stop and keep both ends of the old content, "outer" at
        // the front and "still" in the last five bytes.
        outer.Reserve(COS::kWorkBufferSize + 10);
        EXPECT_EQ(std::memcmp(outer.Data(), "outer", 5), 0);
        EXPECT_EQ(std::memcmp(outer.Data() + COS::kWorkBufferSize - 5, "still", 5), 0);
    }
    // The last buffer went with outer, and a stopped library gives out no new one.
    EXPECT_EQ(CodeOf([] { COS::BufferHolder h; }), "Varn::ERR_NOT_INITIALIZED");
}
