#pragma once
// Documents with text for the search and conversion tests: the conversion
// library started over the document fixture, and PDF files whose pages
// draw lines of Helvetica text (12 pt, from x 72, the first baseline at
// y 700, 20 pt apart; each string of a line is its own text object at the
// x it names).

#include <string>
#include <utility>
#include <vector>

#include "Wrappers/DocumentTestUtil.h"
#include "morx/Init.h"

namespace Tavro::Test {

// One drawn string: its x on the line and its text (PDF string syntax).
using TextPiece = std::pair<double, std::string>;
using TextLine = std::vector<TextPiece>;

inline std::string MakeTextPdf(const std::vector<std::vector<TextLine>>& pages)
{
    std::map<std::uint64_t, std::string> objects;
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::uint64_t n = 10 + 2 * i;
        kids += std::to_string(n) + " 0 R ";
        std::string content;
        for (std::size_t k = 0; k < pages[i].size(); ++k)
            for (const TextPiece& piece : pages[i][k])
                content += "BT /F1 12 Tf " + std::to_string(piece.first) + " " + std::to_string(700 - 20 * int(k)) +
                           " Td (" + piece.second + ") Tj ET\n";
        objects[n] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
                     "/Contents " + std::to_string(n + 1) + " 0 R >>";
        objects[n + 1] = DalTest::StreamObject(content);
    }
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    return DalTest::BuildPdf(objects);
}

// Pages of one line each, a string per line at x 72.
inline std::string MakeTextPdf(const std::vector<std::string>& pageTexts)
{
    std::vector<std::vector<TextLine>> pages;
    for (const std::string& t : pageTexts) pages.push_back({TextLine{{72, t}}});
    return MakeTextPdf(pages);
}

class TextDocumentFixture : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        const Corvane::Bast::Errors e =
            Corvane::Morx::Initialize({Corvane::Bast::StrToWStr(TAVRO_TEST_DATA)}, std::wstring(), nullptr);
        ASSERT_TRUE(e.empty()) << Corvane::Bast::U16ToU8(e.ToString(true));
        morxStarted = true;
    }
    void TearDown() override
    {
        if (morxStarted) Corvane::Morx::UnInitialize();
        DocumentFixture::TearDown();
    }

    bool morxStarted = false;
};

}  // namespace Tavro::Test
