// tavro-tool glyphs and fonts --map on the sample corpus, against mutool
// trace (glyphs per page) and pdftotext -raw (the text without white space).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "TestCommand.h"
#include "TestUtil.h"

namespace {

// Files whose text lies in the page content, its forms and (the form) the
// appearances of its widgets.
const char* const fontToolFiles[] = {"pdftex-basic.pdf", "pdftex-objstm.pdf", "reportlab-basic.pdf",
                                     "ghostscript-basic.pdf", "reportlab-form.pdf"};

std::string FontToolNoSpace(std::string s)
{
    s.erase(std::remove_if(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; }), s.end());
    return s;
}

std::size_t FontToolCount(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(FontToolCheck, GlyphsAgreeWithMutoolAndPdftotext)
{
    TAVRO_REQUIRE_CORPUS();
    TAVRO_REQUIRE_TOOL("mutool");
    TAVRO_REQUIRE_TOOL("pdftotext");
    const std::string tool = TAVRO_TOOL;
    for (const char* name : fontToolFiles) {
        const std::string file = Tavro::Test::CorpusPath(name).string();
        if (!Tavro::Test::fs::exists(file)) continue;
        const auto glyphs = TestCommand::Run("'" + tool + "' glyphs '" + file + "' 1", TestCommand::Errors::Drop);
        EXPECT_EQ(glyphs.status, 0) << name;
        const auto trace = TestCommand::Run("mutool trace '" + file + "' 1", TestCommand::Errors::Drop);
        const std::size_t lines = std::count(glyphs.text.begin(), glyphs.text.end(), '\n');
        EXPECT_EQ(lines, FontToolCount(trace.text, "<g ")) << name;
        const auto text = TestCommand::Run("'" + tool + "' glyphs '" + file + "' 1 --text", TestCommand::Errors::Drop);
        const auto raw = TestCommand::Run("pdftotext -raw -f 1 -l 1 '" + file + "' -", TestCommand::Errors::Drop);
        EXPECT_EQ(FontToolNoSpace(text.text), FontToolNoSpace(raw.text)) << name;
    }
}

TEST(FontToolCheck, EveryCorpusFontGetsAHelper)
{
    TAVRO_REQUIRE_CORPUS();
    const std::string tool = TAVRO_TOOL;
    for (const char* name : {"pdftex-basic.pdf", "pdftex-objstm.pdf", "reportlab-basic.pdf", "ghostscript-basic.pdf",
                             "reportlab-form.pdf", "reportlab-linearized.pdf", "encrypted-aes-128-empty-user.pdf"}) {
        const std::string file = Tavro::Test::CorpusPath(name).string();
        if (!Tavro::Test::fs::exists(file)) continue;
        const auto out = TestCommand::Run("'" + tool + "' fonts '" + file + "' --map", TestCommand::Errors::Drop);
        EXPECT_EQ(out.status, 0) << name << "\n" << out.text;
        EXPECT_EQ(FontToolCount(out.text, " helper=failed"), 0u) << name;
        EXPECT_EQ(FontToolCount(out.text, "\n"), FontToolCount(out.text, " file=/")) << name;  // every font maps to a file
    }
}

// A composite font whose descendant lacks Type still shows its text, in any
// script, as poppler shows it.
TEST(FontToolCheck, ADescendantFontWithoutTypeKeepsItsText)
{
    const std::string file = Tavro::Test::DataPath("fonts/cid-font-without-type.pdf").string();
    const auto glyphs = TestCommand::Run("'" + std::string(TAVRO_TOOL) + "' glyphs '" + file + "' 1 --text",
                                         TestCommand::Errors::Drop);
    EXPECT_EQ(FontToolNoSpace(glyphs.text), "\xE4\xB8\xAD\xD0\x96");  // the CJK "middle" and Cyrillic Zhe
    if (Tavro::Test::HaveTool("pdftotext")) {
        const auto raw = TestCommand::Run("pdftotext -raw '" + file + "' -", TestCommand::Errors::Drop);
        EXPECT_EQ(FontToolNoSpace(glyphs.text), FontToolNoSpace(raw.text));
    }
}
