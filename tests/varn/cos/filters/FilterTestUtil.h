#pragma once
// Shared pieces of the codec tests: a suite fixture that starts the file layer
// (the codecs need its work buffer), byte helpers and an error matcher.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "bast/Strings.h"
#include "tests/TestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/ObjectSource.h"
#include "varn/cos/Services.h"
#include "varn/cos/filters/Filter.h"

namespace FilterTest {

namespace COS = Corvane::Varn::COS;
namespace Filter = Corvane::Varn::COS::Filter;
using Corvane::Bast::Errors;

using Tavro::Test::Describe;

class Codec : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        const Errors e = COS::Initialize({Corvane::Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr);
        ASSERT_TRUE(e.empty()) << Describe(e);
    }
    static void TearDownTestSuite() { COS::UnInitialize(); }
};

// Bytes from hexadecimal pairs; spaces group them.
inline std::string Bytes(const std::string& hex)
{
    std::string out;
    int high = -1;
    for (char c : hex) {
        const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out += static_cast<char>(high << 4 | v);
            high = -1;
        }
    }
    return out;
}

inline std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : bytes) {
        if (!s.empty()) s += ' ';
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

using Tavro::Test::ReadFile;

inline std::string Fixture(const std::string& name)
{
    const auto path = Tavro::Test::DataPath("filters/" + name);
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    return ReadFile(path);
}

// Runs f and checks the raised record: code, function name and (when given) Data1.
template <class F>
::testing::AssertionResult Raises(F&& f, unsigned code, const char* function, const wchar_t* data1 = nullptr)
{
    try {
        f();
    } catch (const Errors& e) {
        if (e.empty()) return ::testing::AssertionFailure() << "empty error list";
        const auto& r = e.front();
        if (r.code != Corvane::Varn::GetErrorCodeName(code))
            return ::testing::AssertionFailure() << Describe(e);
        if (r.function == nullptr || std::strcmp(r.function, function) != 0)
            return ::testing::AssertionFailure() << Describe(e);
        if (data1 != nullptr && r.Data1 != data1)
            return ::testing::AssertionFailure() << Describe(e);
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "nothing raised";
}

// Sets the decode limit for one test.
class DecodeLimit {
public:
    explicit DecodeLimit(std::size_t bytes) : old_(Filter::GetDecodeLimit()) { Filter::SetDecodeLimit(bytes); }
    ~DecodeLimit() { Filter::SetDecodeLimit(old_); }

private:
    std::size_t old_;
};

// Indirect objects by id, for parameters given as references.
class MapSource : public COS::ObjectSource {
public:
    COS::ObjectPtr GetObject(const COS::ObjID& id) override
    {
        ++reads;
        const auto it = objects.find(id);
        if (it == objects.end()) CORVANE_THROW(Corvane::Varn::ERR_OBJECT_NOT_FOUND, "FilterTest::MapSource::GetObject");
        return it->second;
    }
    std::map<COS::ObjID, COS::ObjectPtr> objects;
    int reads = 0;
};

}  // namespace FilterTest
