// Text turned on an upright page reaches the plain text, each line of it in
// its own reading direction, and the search, with its place on the page.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MorxStarted.h"
#include "TestUtil.h"
#include "bast/Strings.h"
#include "morx/TextConversion.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/Page.h"
#include "varn/cos/DocumentTestUtil.h"
#include "varn/dal/Document.h"
#include "varn/io/Buffers.h"

namespace {

using namespace Corvane;

// A page with an upright line at the top and the bottom and `word` shown at
// (x, y) turned counter-clockwise by `angle` degrees, in Helvetica 14.
std::string TurnedPage(int angle, double x, double y, const std::string& word)
{
    const double a = angle * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
    std::ostringstream content;
    content.setf(std::ios::fixed);
    content.precision(4);
    content << "BT /F1 12 Tf 72 720 Td (Upright words on top) Tj ET "
            << "BT /F1 14 Tf " << c << ' ' << s << ' ' << -s << ' ' << c << ' ' << x << ' ' << y << " Tm (" << word
            << ") Tj ET BT /F1 12 Tf 72 100 Td (Closing words below) Tj ET";
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
               ">> >> >>");
    pdf.Add(4, Tavro::Test::StreamObject("", content.str()));
    pdf.Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    return pdf.Build();
}

struct TurnedCase {
    int angle;
    double x, y;
    const char* word;
};

class MorxTurnedText : public Tavro::Test::MorxStarted, public ::testing::WithParamInterface<TurnedCase> {};

std::vector<std::wstring> Lines(const std::wstring& text)
{
    std::vector<std::wstring> out;
    std::wstring line;
    for (const wchar_t c : text) {
        if (c == L'\n' || c == L'\f') {
            if (!line.empty()) out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) out.push_back(line);
    return out;
}

TEST_P(MorxTurnedText, ReadsAsOneLineInPlaceAndIsFoundWhereItIsDrawn)
{
    const TurnedCase& c = GetParam();
    std::string file = TurnedPage(c.angle, c.x, c.y, c.word);
    auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(file), nullptr,
                                                     nullptr, nullptr);
    auto lock = pdf->Lock();
    Morx::Options options;
    options.AutoRotationPercent = 0;
    options.TextLineBreak = 1;
    Morx::PDF::Document doc(options, pdf, nullptr);
    const auto page = doc.GetPage(1);
    std::wstring text;
    Morx::PDF2Text({{page, {page->GetUnrotatedPageRect()}}}, doc.GetOptions(), text, nullptr,
                   Morx::PDF2Text::chainRows);
    // Between the upright lines: the turned word lies below the top line
    // and above the bottom one.
    EXPECT_EQ(Lines(text), (std::vector<std::wstring>{L"Upright words on top", Bast::U8ToU16(c.word),
                                                      L"Closing words below"}))
        << Bast::U16ToU8(text);

    const std::wstring first = Bast::U8ToU16(std::string(c.word).substr(0, std::string(c.word).find(' ')));
    std::uint32_t number = 1;
    const auto hit = doc.Search(number, first, false, false, false, L" ,.:;<>{}[]()-", nullptr);
    ASSERT_LT(hit.x0, hit.x1);
    ASSERT_LT(hit.y0, hit.y1);
    // The hit holds the point the word starts at (y from the top).
    EXPECT_LE(hit.x0, c.x + 0.5);
    EXPECT_GE(hit.x1, c.x - 0.5);
    EXPECT_LE(hit.y0, 792 - c.y + 0.5);
    EXPECT_GE(hit.y1, 792 - c.y - 0.5);
    const auto end = doc.Search(number, first, false, false, false, L" ,.:;<>{}[]()-", nullptr);
    EXPECT_EQ(end.x0, 0);
    EXPECT_EQ(end.x1, 0);
}

// "Upsidedown" repeats its d two letters on: the second is no copy of the
// first drawn over it.
INSTANTIATE_TEST_SUITE_P(Angles, MorxTurnedText,
                         ::testing::Values(TurnedCase{30, 100, 400, "Upsidedown"}, TurnedCase{90, 500, 300, "Upsidedown"},
                                           TurnedCase{180, 400, 400, "Upsidedown"},
                                           TurnedCase{270, 560, 600, "Upsidedown"},
                                           TurnedCase{90, 40, 250, "Two turned words"}));

}  // namespace
