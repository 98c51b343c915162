#pragma once
// Small documents built in memory or in a temporary folder for the tests of
// the document access layer, with the layer started around each test.

#include <algorithm>
#include <utility>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bast/Strings.h"
#include "tests/TestUtil.h"
#include "varn/cos/DocumentTestUtil.h"
#include "varn/dal/Document.h"
#include "varn/dal/Library.h"
#include "varn/io/Buffers.h"
#include "varn/io/File.h"

namespace DalTest {

namespace DAL = Corvane::Varn::DAL;
namespace ADP = Corvane::Varn::ADP;
namespace IO = Corvane::Varn::IO;
namespace Varn = Corvane::Varn;
namespace Bast = Corvane::Bast;

// The box a form's BBox covers once its Matrix places it: x0, y0, x1, y1.
inline std::vector<double> PlacedBox(const std::vector<double>& b, const std::vector<double>& m)
{
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const auto& [x, y] : {std::pair{b[0], b[1]}, std::pair{b[2], b[1]}, std::pair{b[0], b[3]}, std::pair{b[2], b[3]}}) {
        const double u = m[0] * x + m[2] * y + m[4], v = m[1] * x + m[3] * y + m[5];
        x0 = std::min(x0, u), y0 = std::min(y0, v), x1 = std::max(x1, u), y1 = std::max(y1, v);
    }
    return {x0, y0, x1, y1};
}

inline std::string StreamObject(const std::string& data, const std::string& extra = "")
{
    return "<< /Length " + std::to_string(data.size()) + extra + " >>\nstream\n" + data + "\nendstream";
}

// Objects by number; object 1 must be the catalog.
inline std::string BuildPdf(const std::map<std::uint64_t, std::string>& objects, const std::string& trailer = "/Root 1 0 R")
{
    DocumentTest::PdfBuilder pdf;
    for (const auto& [n, body] : objects) pdf.Add(n, body);
    pdf.trailer = trailer;
    return pdf.Build();
}

class DalFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Bast::Errors e = DAL::Initialize({Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr, 1, 3, 6, true);
        ASSERT_TRUE(e.empty()) << Bast::U16ToU8(e.ToString(true));
    }
    // A fixture that keeps a core or handles releases them before this runs:
    // a document still open keeps the library started, and the next test
    // would then run with this one's data folders.
    void TearDown() override
    {
        docs.clear();
        const Bast::Errors e = DAL::UnInitialize();
        EXPECT_TRUE(e.empty()) << "the library stays started: " << Bast::U16ToU8(e.ToString(true));
    }

    // A document over bytes held by the fixture (saving in place grows them).
    DAL::Document& Open(const std::string& bytes, std::int32_t undoDepth = 100)
    {
        buffers.push_back(std::make_unique<std::string>(bytes));
        DAL::DocumentOptions options;
        options.undoDepth = undoDepth;
        docs.push_back(std::make_unique<DAL::Document>(std::make_shared<IO::StringBuffer>(*buffers.back()), nullptr,
                                                       &options, nullptr));
        return *docs.back();
    }
    DAL::Document& OpenFile(const std::string& path)
    {
        docs.push_back(std::make_unique<DAL::Document>(
            std::make_shared<IO::File>(Bast::U8ToU16(path), false, true), nullptr, nullptr, nullptr));
        return *docs.back();
    }

    std::vector<std::unique_ptr<std::string>> buffers;
    std::vector<std::unique_ptr<DAL::Document>> docs;
};

// Pixel colours of the rendering tests, as RGB triples.
inline const std::vector<int> kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255},
    kBlack{0, 0, 0};

// The error code text of a wrong argument, as the errors print it.
inline const std::string kWrongParam = "Varn::ERR_WRONG_PARAM";

}  // namespace DalTest
