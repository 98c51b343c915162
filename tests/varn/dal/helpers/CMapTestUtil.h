#pragma once
// What the CMap tests share: CMap text as a stream, a private data folder
// (its "CMaps" folder takes the test's own files) searched before the build's
// data folder with the predefined CMaps, and a missing-resource handler that
// counts what it is asked for.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "bast/Dirs.h"
#include "bast/Init.h"
#include "bast/Strings.h"
#include "tests/TestUtil.h"
#include "tests/varn/dal/helpers/ResourceTestUtil.h"
#include "varn/Errors.h"
#include "varn/adp/Library.h"
#include "varn/cos/Services.h"
#include "varn/dal/helpers/CMap.h"
#include "varn/io/Buffers.h"

namespace CMapTest {

using namespace Corvane;
using namespace Corvane::Varn::DAL::Helpers;
namespace fs = std::filesystem;

// A read-only stream that owns its text.
inline Varn::IO::InputStreamPtr TextStream(std::string text)
{
    struct Owned {
        explicit Owned(std::string t) : text(std::move(t)), buffer(text) {}
        std::string text;
        Varn::IO::ConstStringBuffer buffer;
    };
    auto owned = std::make_shared<Owned>(std::move(text));
    return Varn::IO::InputStreamPtr(owned, &owned->buffer);
}

template <class Map>
boost::shared_ptr<Map> Loaded(const std::string& text)
{
    auto map = boost::make_shared<Map>();
    map->Load(TextStream(text));
    return map;
}

// A CMap text around the given body.
inline std::string Wrap(const std::string& body)
{
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n" + body +
           "\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

using Tavro::Test::CountingHandler;

// Everything a load leaves in a map, its parents' too, as text for
// comparing two loads.
inline std::string Hex(const std::string& b)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : b) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

inline std::string Units(const std::u16string& u)
{
    std::string out;
    for (char16_t c : u) out += std::to_string(static_cast<unsigned>(c)) + ",";
    return out;
}

template <class Map>
std::string DumpCommon(const Map& m)
{
    std::string out = m.Registry() + "|" + m.Ordering() + "|" + std::to_string(m.Supplement()) + "|" +
                      std::to_string(m.SkippedEntries()) + "|space:";
    for (const CSRange& r : m.CodeSpaceRanges()) out += Hex(r.Low()) + "-" + Hex(r.High()) + " ";
    return out;
}

inline std::string Dump(const EncodingCMap& m)
{
    std::string out = DumpCommon(m) + (m.IsHorizontal() ? "|H" : "|V") + "|chars:";
    for (const CIDChar& c : m.CIDChars()) out += Hex(c.Code()) + "=" + std::to_string(c.CID()) + " ";
    out += "|ranges:";
    for (const CIDRange& r : m.CIDRanges()) out += Hex(r.Low()) + "-" + Hex(r.High()) + "=" + std::to_string(r.FirstCID()) + " ";
    out += "|notdef:";
    for (const CIDRange& r : m.NotdefRanges()) out += Hex(r.Low()) + "-" + Hex(r.High()) + "=" + std::to_string(r.FirstCID()) + " ";
    if (m.Parent()) out += "|parent{" + Dump(*m.Parent()) + "}";
    return out;
}

template <class Map>
std::string DumpText(const Map& m)
{
    std::string out = DumpCommon(m) + "|chars:";
    for (const BFChar& c : m.BFChars()) out += Hex(c.Code()) + "=" + Units(c.Unicode()) + " ";
    out += "|ranges:";
    for (const BFRange& r : m.BFRanges()) out += Hex(r.Low()) + "-" + Hex(r.High()) + "=" + Units(r.Unicode()) + " ";
    if (m.Parent()) out += "|parent{" + DumpText(*m.Parent()) + "}";
    return out;
}

inline std::string Dump(const ToUnicodeCMap& m) { return DumpText(m); }
inline std::string Dump(const CIDToUnicodeCMap& m) { return DumpText(m); }

// Reading by the dedicated scanner switched off for a scope.
struct ObjectReaderOnly {
    ObjectReaderOnly() { SetCMapPlainScanning(false); }
    ~ObjectReaderOnly() { SetCMapPlainScanning(true); }
    ObjectReaderOnly(const ObjectReaderOnly&) = delete;
    ObjectReaderOnly& operator=(const ObjectReaderOnly&) = delete;
};

// The libraries started for the suite with the private folder first.
class CMapEnvironment : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/tavro-cmaps-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Folder() = pattern;
        fs::create_directories(Folder() / "CMaps");
        ASSERT_TRUE(Tavro::Test::WriteFile(Folder() / "CMaps" / "Probe-Folder", "probe"));
        ASSERT_TRUE(Bast::Initialize().empty());
        const std::vector<std::wstring> dirs = {Bast::StrToWStr(Folder().string()), Bast::StrToWStr(TAVRO_DATA_DIR)};
        ASSERT_TRUE(Varn::COS::Initialize(dirs, L"", &Handler()).empty());
        ASSERT_TRUE(Varn::ADP::Initialize(dirs, L"", &Handler()).empty());
    }
    static void TearDownTestSuite()
    {
        Varn::ADP::UnInitialize();
        Varn::COS::UnInitialize();
        Bast::UnInitialize();
        std::error_code ec;
        fs::remove_all(Folder(), ec);
    }
    void SetUp() override
    {
        if (!Tavro::Test::ResourceFoundBelow(L"CMaps/Probe-Folder", Folder()))
            GTEST_SKIP() << "the libraries were started with other data folders";
        Handler().asked.clear();
        SetCMapResourceRequests(false);
    }
    void TearDown() override { SetCMapResourceRequests(false); }

    static fs::path& Folder()
    {
        static fs::path folder;
        return folder;
    }
    static CountingHandler& Handler()
    {
        static CountingHandler handler;
        return handler;
    }
    // A file of the private "CMaps" folder.
    static void PutCMap(const std::string& name, const std::string& text)
    {
        ASSERT_TRUE(Tavro::Test::WriteFile(Folder() / "CMaps" / name, text));
    }
    // The predefined files of the build, or empty when poppler-data is missing.
    static fs::path PredefinedFolder()
    {
        const fs::path p = fs::path(TAVRO_DATA_DIR) / "CMaps";
        std::error_code ec;
        return fs::exists(p / "Identity-H", ec) ? p : fs::path();
    }
};

}  // namespace CMapTest
