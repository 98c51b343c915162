#pragma once
// Shared pieces of the image codec tests (JPEG, JPEG 2000, JBIG2): a suite
// fixture that starts the file layer for its work buffer, fixtures and PNM
// references, an error matcher, and a tiny PDF writer with the outside
// renderers (pdftoppm, mutool) for checking what we encode.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "bast/Error.h"
#include "tests/TestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/Object.h"
#include "varn/cos/ObjectSource.h"
#include "varn/cos/Services.h"
#include "varn/cos/filters/Filter.h"

namespace ImageCodecTest {

namespace COS = Corvane::Varn::COS;
namespace Filter = Corvane::Varn::COS::Filter;
using Corvane::Bast::Errors;

class Codec : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        const Errors e = COS::Initialize({L"" TAVRO_TEST_DATA}, L"", nullptr);
        ASSERT_TRUE(e.empty());
    }
    static void TearDownTestSuite() { COS::UnInitialize(); }
};

using Tavro::Test::HaveTool;
using Tavro::Test::ReadFile;
using Tavro::Test::WriteFile;

inline std::string Fixture(const std::string& name)
{
    const std::string bytes = ReadFile(std::string(TAVRO_TEST_DATA) + "/filters/" + name);
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

// Samples of a binary PNM (P5 gray, P6 RGB, P7 with DEPTH), header dropped.
struct Pnm {
    int width = 0, height = 0, depth = 0;
    std::string samples;
};

inline Pnm ParsePnm(const std::string& bytes)
{
    Pnm p;
    std::istringstream s(bytes);
    std::string magic;
    s >> magic;
    if (magic == "P7") {
        std::string key;
        while (s >> key && key != "ENDHDR") {
            if (key == "WIDTH") s >> p.width;
            else if (key == "HEIGHT") s >> p.height;
            else if (key == "DEPTH") s >> p.depth;
            else s.ignore(1 << 20, '\n');
        }
    } else {
        int maxval = 0;
        s >> p.width >> p.height >> maxval;
        p.depth = magic == "P6" ? 3 : 1;
    }
    s.get();
    p.samples = bytes.substr(static_cast<std::size_t>(s.tellg()));
    return p;
}

// Every depth-th sample starting at offset: one channel of interleaved samples.
inline std::string Channel(const std::string& samples, int depth, int offset)
{
    std::string out;
    for (std::size_t i = static_cast<std::size_t>(offset); i < samples.size(); i += static_cast<std::size_t>(depth))
        out += samples[i];
    return out;
}

inline double Psnr(const std::string& a, const std::string& b)
{
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        sum += d * d;
    }
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(a.size())));
}

inline int MaxDifference(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        most = std::max(most, std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])));
    return most;
}

// Runs f and checks the first record: code and, when given, Data1 and Data2.
template <class F>
::testing::AssertionResult Raises(F&& f, unsigned code, const wchar_t* data1 = nullptr, const wchar_t* data2 = nullptr)
{
    try {
        f();
    } catch (const Errors& e) {
        if (e.empty()) return ::testing::AssertionFailure() << "empty error list";
        const auto& r = e.front();
        if (r.code != Corvane::Varn::GetErrorCodeName(code)) return ::testing::AssertionFailure() << "code " << r.code;
        if (data1 != nullptr && r.Data1 != data1) return ::testing::AssertionFailure() << "other Data1";
        if (data2 != nullptr && r.Data2 != data2) return ::testing::AssertionFailure() << "other Data2";
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "nothing raised";
}

// Indirect objects by id, for parameters given as references.
class MapSource : public COS::ObjectSource {
public:
    COS::ObjectPtr GetObject(const COS::ObjID& id) override
    {
        const auto it = objects.find(id);
        if (it == objects.end()) CORVANE_THROW(Corvane::Varn::ERR_OBJECT_NOT_FOUND, "ImageCodecTest::MapSource::GetObject");
        return it->second;
    }
    std::map<COS::ObjID, COS::ObjectPtr> objects;
};

inline COS::ObjectPtr Int(long long v) { return COS::NewObject(static_cast<std::int64_t>(v)); }

// An image stream object with these dictionary entries.
inline COS::ObjectPtr ImageStream(std::initializer_list<std::pair<const char*, COS::ObjectPtr>> entries)
{
    auto s = COS::NewObject();
    s->MakeStream({});
    for (const auto& [k, v] : entries) s->GetDictionary().Set(k, v);
    return s;
}

// A fresh private folder for tool input and output, removed with the object.
struct TempDir : Tavro::Test::TempDir {
    TempDir() : Tavro::Test::TempDir("tavro-img") {}
    const std::string path = Path().string();
};

// A one-page PDF showing one image XObject (imageDict: the dictionary's
// entries as PDF text, without Length) at one point per pixel.
inline std::string TinyPdf(int width, int height, const std::string& imageDict, const std::string& data)
{
    std::string pdf = "%PDF-1.7\n";
    std::string offsets[5];
    const std::string content = "q " + std::to_string(width) + " 0 0 " + std::to_string(height) + " 0 0 cm /Im0 Do Q";
    const std::string objects[5] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
            "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height) +
            " " + imageDict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream",
    };
    char buf[32];
    std::string xref = "xref\n0 6\n0000000000 65535 f \n";
    for (int i = 0; i < 5; ++i) {
        std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", pdf.size());
        xref += buf;
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t start = pdf.size();
    pdf += xref + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
    return pdf;
}

// Renders page 1 of a PDF at 72 dpi with poppler (pdftoppm) or MuPDF (mutool
// draw) into RGB samples; empty when the tool fails.
inline std::string Render(const std::string& tool, const std::string& pdf)
{
    TempDir dir;
    const std::string in = dir.path + "/in.pdf", out = dir.path + "/out.ppm";
    WriteFile(in, pdf);
    const std::string cmd = tool == "pdftoppm"
                                ? "pdftoppm -r 72 -singlefile " + in + " " + dir.path + "/out >/dev/null 2>&1"
                                : "mutool draw -q -r 72 -c rgb -o " + out + " " + in + " 1 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    return ParsePnm(ReadFile(out)).samples;
}

// Runs decode over deterministic damaged copies of good data (cut short, bytes
// changed): each either decodes or raises the library's error with the data
// untouched; anything else (a crash, a foreign exception) fails the test.
template <class F>
void SurvivesDamage(const std::string& good, int rounds, F&& decode)
{
    std::uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int i = 0; i < rounds; ++i) {
        std::string data = good;
        if (i % 3 == 0) {
            data.resize(next() % data.size());
        } else {
            for (int k = 1 + static_cast<int>(next() % 4); k > 0; --k) data[next() % data.size()] = static_cast<char>(next());
        }
        const std::string copy = data;
        try {
            decode(data);
        } catch (const Errors&) {
            EXPECT_EQ(data, copy) << "round " << i;
        }
    }
}

}  // namespace ImageCodecTest
