// Glyph 0 of an embedded CID-keyed program: drawn for CID 0, as other
// readers draw it (producers put real glyphs, ligatures even, there).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/varn/dal/DalTestUtil.h"
#include "tests/varn/dal/render/PageDraw.h"
#include "varn/dal/Page.h"

namespace {

using namespace DalTest;
using Corvane::Varn::DAL::Rendering::Test::DrawPage;

// Builds a minimal CFF font in memory, embeds it in a one-page PDF and checks which glyph code
// draws ink. The helpers pack the font's tables and fixed-width offsets, TwoGlyphCff joins them,
// and the test wraps the result as FontFile3 of a Type0 font. Each of two codes is shown in its
// own document, so the empty glyph 1 serves as the control for glyph 0.
std::string Index(const std::vector<std::string>& items)
{
    if (items.empty()) return std::string(2, '\0');
    // Count and offsets each get one significant byte, so the items may hold at most 254 bytes in
    // total: offsets start at 1 and the last must fit in 255.
    std::string out{'\0', char(items.size()), '\1'};
    unsigned offset = 1;
    out += char(offset);
    for (const std::string& item : items) out += char(offset += unsigned(item.size()));
    for (const std::string& item : items) out += item;
    return out;
}

// Always five bytes, whatever the value, so a Top DICT keeps its size when its offsets change.
std::string Int5(std::int32_t v)
{
    const auto u = std::uint32_t(v);
    return {'\x1d', char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
}

// A bare CFF program of two glyphs: glyph 0 a 500-unit square at (100, 100),
// glyph 1 empty.
std::string TwoGlyphCff()
{
    const std::string square("\xef\xef\x15\xf8\x88\x06\xf8\x88\x07\xfc\x88\x06\x0e", 13);
    const std::string charStrings = Index({square, "\x0e"});
    const std::string privateDict("\x8b\x15", 2);  // nominalWidthX 0
    const std::string header("\x01\x00\x04\x01", 4), name = Index({"T0"});
    const auto top = [&](std::int32_t at) {
        // One-byte operands are biased by 139: the Private size 2 is stored as 141. Size precedes
        // offset.
        return Index({Int5(at) + "\x11" + char(139 + privateDict.size()) + Int5(at + std::int32_t(charStrings.size())) + "\x12"});
    };
    // top(0) only measures the length: 4 + 7 + 18 + 4 puts the CharStrings at 33.
    const std::int32_t at = std::int32_t(header.size() + name.size() + top(0).size() + 4);
    // The four zero bytes are the empty String and Global Subr INDEXes.
    return header + name + top(at) + std::string(4, '\0') + charStrings + privateDict;
}

class GlyphZero : public DalFixture {};

TEST_F(GlyphZero, CidZeroOfAnEmbeddedCffProgramIsDrawn)
{
    const std::string cff = TwoGlyphCff();
    // 80 units at 100 px over 200 pt: the square covers 20 x 20 px from (9, 14).
    for (const char* shown : {"<0000>", "<0001>"}) {
        SCOPED_TRACE(shown);
        DAL::Document& doc = Open(BuildPdf({
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> >>"},
            {4, StreamObject(std::string("BT /F1 80 Tf 10 20 Td ") + shown + " Tj ET")},
            {5, "<< /Type /Font /Subtype /Type0 /BaseFont /T0 /Encoding /Identity-H /DescendantFonts [6 0 R] >>"},
            {6, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /T0 /CIDSystemInfo << /Registry (Adobe) "
                "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 600 >>"},
            {7, "<< /Type /FontDescriptor /FontName /T0 /Flags 4 /FontBBox [0 0 600 600] /ItalicAngle 0 "
                "/Ascent 600 /Descent 0 /CapHeight 600 /StemV 80 /FontFile3 8 0 R >>"},
            {8, StreamObject(cff, " /Subtype /CIDFontType0C")},
        }));
        const auto d = DrawPage(doc);
        const bool zero = std::string(shown) == "<0000>";
        // Black here for <0000> only; (40, 40) lies outside the square and stays white for both
        // codes.
        EXPECT_EQ(d.At(14, 19)[0], zero ? 0 : 255);
        EXPECT_EQ(d.At(40, 40)[0], 255);
    }
}

}  // namespace
