// Turned text in the spreadsheet conversion of a PDF page: with the rotated
// text option the sheet takes it in, also where it lies outside the
// selected areas; without the option only the upright text is converted.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../pdf/MorxStarted.h"
#include "TestUtil.h"
#include "morx/Options.h"
#include "morx/pdf/Document.h"
#include "morx/writers/Spreadsheet.h"
#include "varn/cos/DocumentTestUtil.h"
#include "varn/dal/Document.h"
#include "varn/io/Buffers.h"

namespace spreadsheet_turned_text_test {

namespace Morx = Corvane::Morx;
namespace Varn = Corvane::Varn;
using URect = Corvane::Bast::Rect<Morx::UnrotatedSpace>;

// Two upright lines and, between them on the right, a word turned a
// quarter so that it runs upwards.
std::string TurnedWordPage()
{
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
               "/Resources << /Font << /F1 5 0 R >> >> >>");
    pdf.Add(4, Tavro::Test::StreamObject("", "BT /F1 12 Tf 72 700 Td (Upright one) Tj ET\n"
                                             "BT /F1 12 Tf 0 1 -1 0 300 500 Tm (Turned) Tj ET\n"
                                             "BT /F1 12 Tf 72 600 Td (Upright two) Tj ET\n"));
    pdf.Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    return pdf.Build();
}

class SpreadsheetTurnedText : public Tavro::Test::MorxStarted {};

TEST_F(SpreadsheetTurnedText, TheOptionTakesTurnedTextIntoTheSheet)
{
    std::string data = TurnedWordPage();
    const struct {
        bool option;
        bool topLineOnly;  // the selection holds the first line alone
        std::vector<std::string> present, absent;
    } cases[] = {
        {true, false, {"Upright one", "Upright two", "Turned"}, {}},
        {true, true, {"Upright one", "Turned"}, {"Upright two"}},
        {false, true, {"Upright one"}, {"Upright two", "Turned"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.option) + std::to_string(c.topLineOnly));
        auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(data), nullptr,
                                                         nullptr, nullptr);
        Morx::Options options;
        options.AutoRotationPercent = 0;
        options.ConvertRotatedText = c.option;
        Morx::PDF::Document doc(options, pdf, nullptr);
        const auto page = doc.GetPage(1);
        const URect area = c.topLineOnly ? URect(60, 70, 250, 100) : page->GetUnrotatedPageRect();
        std::string out;
        Morx::SheetRowList rows;
        Morx::PDF2Spreadsheet(Morx::DocumentInformation(), {{page, {area}}}, options, false, std::wstring(), out, rows,
                              nullptr);
        for (const std::string& p : c.present) EXPECT_NE(out.find(p), std::string::npos) << p << " in " << out;
        for (const std::string& a : c.absent) EXPECT_EQ(out.find(a), std::string::npos) << a << " in " << out;
    }
}

}  // namespace spreadsheet_turned_text_test
