// Lines of Arabic and Hebrew ending in a full stop, in paragraphs read left
// to right and in paragraphs read right to left (PDFs LibreOffice made,
// tests/data/scripts, their sources beside them): the plain text reads the
// stop last either way, whichever side of the line it is drawn on.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MorxStarted.h"
#include "TestUtil.h"
#include "bast/Strings.h"
#include "morx/TextConversion.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/Page.h"
#include "varn/dal/Document.h"
#include "varn/io/Buffers.h"

namespace {

using namespace Corvane;

class MorxRightToLeftStops : public Tavro::Test::MorxStarted {};

std::vector<std::string> TextLines(const std::string& file, Morx::PDF2Text::Layout layout)
{
    std::string data = Tavro::Test::ReadFile(Tavro::Test::DataPath("scripts/" + file));
    auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(data), nullptr,
                                                     nullptr, nullptr);
    auto lock = pdf->Lock();
    Morx::Options options;
    options.TextLineBreak = 1;
    Morx::PDF::Document doc(options, pdf, nullptr);
    const auto page = doc.GetPage(1);
    std::wstring text;
    Morx::PDF2Text({{page, {page->GetUnrotatedPageRect()}}}, doc.GetOptions(), text, nullptr, layout);
    std::vector<std::string> lines;
    std::wstring line;
    for (const wchar_t c : text + L'\n') {
        if (c != L'\n' && c != L'\f') {
            line += c;
            continue;
        }
        while (!line.empty() && line.back() == L' ') line.pop_back();
        if (!line.empty()) lines.push_back(Bast::U16ToU8(line));
        line.clear();
    }
    return lines;
}

TEST_F(MorxRightToLeftStops, FullStopReadsLastInBothParagraphDirections)
{
    // The stop stands at the right end of the lines of the left-to-right
    // paragraphs, at the left end in the right-to-left ones; the Arabic
    // question mark, a letter as far as direction goes, at the left end in
    // both.
    const std::vector<std::string> expected{"العربية: نص عربي قصير هنا.", "עברית: טקסט קצר בעברית.",
                                            "هل هذا سؤال؟"};
    const struct {
        const char* file;
        Morx::PDF2Text::Layout layout;
    } cases[] = {
        {"libreoffice-ltr-paragraph-stops.pdf", Morx::PDF2Text::columnGrid},
        {"libreoffice-ltr-paragraph-stops.pdf", Morx::PDF2Text::chainRows},
        {"libreoffice-rtl-paragraph-stops.pdf", Morx::PDF2Text::columnGrid},
        {"libreoffice-rtl-paragraph-stops.pdf", Morx::PDF2Text::chainRows},
    };
    for (const auto& c : cases) EXPECT_EQ(TextLines(c.file, c.layout), expected) << c.file << " " << int(c.layout);
}

}  // namespace
