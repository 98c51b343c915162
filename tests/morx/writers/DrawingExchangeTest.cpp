// Drawing-exchange entities: handles, units, colours, polygons as hatches,
// joined strokes as polylines, entities with points that are not finite,
// and the sections of a whole file.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "morx/writers/DrawingExchange.h"

namespace {

using namespace Corvane;

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(MorxDrawingExchange, NearestColourNumbers)
{
    struct Case {
        std::uint8_t r, g, b;
        int index;
    };
    const Case cases[] = {{255, 0, 0, 1},   {255, 255, 0, 2}, {0, 0, 255, 5},    {255, 255, 255, 7},
                          {128, 128, 128, 8}, {250, 2, 1, 1},   {51, 51, 51, 250}, {255, 127, 127, 11}};
    for (const Case& c : cases) EXPECT_EQ(Morx::GetNearestColorIndex(c.r, c.g, c.b), c.index) << int(c.r);
}

TEST(MorxDrawingExchange, EntitiesInDrawingUnits)
{
    Morx::DrawingExchangeSettings s;
    s.metric = false;
    Morx::DrawingExchangeEntities e(s, 792, 0);
    // A point 72 points in and 72 down on a 792-point page: (1, 10) inches.
    e.AddStroke({{72, 72, 144, 72}}, 0xFFFF0000, 2);
    e.AddPolygon({{0, 0}, {72, 0}, {72, 72}, {0, 72}}, 0xFF0000FF);
    e.Flush();
    const std::string& t = e.Text();
    EXPECT_EQ(e.NextHandle(), 2u);
    EXPECT_NE(t.find("  0\nLWPOLYLINE\n  5\n0\n 100\nAcDbEntity\n  8\nP\n 100\nAcDbPolyline\n 90\n     2\n 43\n0.028\n"
                     " 10\n1.000\n 20\n10.000\n 10\n2.000\n 20\n10.000\n 62\n1\n 420\n16711680\n"),
              std::string::npos)
        << t;
    // A fill's true colour stands right-aligned in eleven characters, after
    // its nearest colour number.
    EXPECT_NE(t.find("  0\nHATCH\n  5\n1\n  8\nH\n  6\nCONTINUOUS\n 100\nAcDbEntity\n 62\n5\n 420\n        255\n"
                     " 100\nAcDbHatch\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find(" 93\n4\n"), std::string::npos);
    EXPECT_EQ(Count(t, " 72\n1\n"), 4u);
    // The last edge goes back to the first corner.
    EXPECT_NE(t.find(" 72\n1\n 10\n0.000\n 20\n10.000\n 11\n0.000\n 21\n11.000\n 97\n0\n"), std::string::npos) << t;
    // Every colour group holds a number.
    EXPECT_EQ(t.find(" 420\n           \n"), std::string::npos);
}

// A fill names the colour number nearest to its colour, as a line does: a
// reader without true colours would paint a fill of colour number 0 black.
TEST(MorxDrawingExchange, FillsNameTheirNearestColourNumber)
{
    struct Case {
        std::uint32_t argb;
        const char* groups;
    };
    const Case cases[] = {
        {0xFFFF0000, " 62\n1\n 420\n   16711680\n"},
        {0xFFFFFFFF, " 62\n7\n 420\n   16777215\n"},
        {0xFFE5E533, " 62\n52\n 420\n   15066419\n"},
        {0xFF808080, " 62\n8\n 420\n    8421504\n"},
    };
    for (const Case& c : cases) {
        Morx::DrawingExchangeSettings s;
        Morx::DrawingExchangeEntities e(s, 792, 0);
        e.AddPolygon({{0, 0}, {72, 0}, {72, 72}}, c.argb);
        const std::string& t = e.Text();
        EXPECT_NE(t.find(std::string(" 100\nAcDbEntity\n") + c.groups + " 100\nAcDbHatch\n"), std::string::npos)
            << std::hex << c.argb << "\n" << t;
    }
}

TEST(MorxDrawingExchange, StrokesJoinAndBadPointsDrop)
{
    Morx::DrawingExchangeSettings s;
    s.metric = true;
    s.zeroWidth = true;
    Morx::DrawingExchangeEntities e(s, 100, 7);
    // Continuing segments make one polyline, a jump starts another.
    e.AddStroke({{0, 0, 10, 0}, {10, 0, 10, 10}, {50, 50, 60, 60}}, 0xFF000000, 3);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    e.AddStroke({{0, 0, nan, 1}}, 0xFF000000, 1);
    e.AddPolygon({{0, 0}, {1, std::numeric_limits<double>::infinity()}, {2, 2}}, 0xFF000000);
    e.Flush();
    const std::string& t = e.Text();
    EXPECT_EQ(Count(t, "LWPOLYLINE"), 2u);
    EXPECT_EQ(Count(t, "HATCH"), 0u);
    EXPECT_EQ(e.DroppedCount(), 2u);
    EXPECT_NE(t.find("  5\n7\n"), std::string::npos);
    EXPECT_NE(t.find("  5\n8\n"), std::string::npos);
    EXPECT_NE(t.find(" 90\n     3\n 43\n0.000\n"), std::string::npos);
    // Millimetres: 10 points are 3.528 mm.
    EXPECT_NE(t.find(" 10\n3.528\n"), std::string::npos);
    EXPECT_EQ(t.find("nan"), std::string::npos);

    // A chain longer than a polyline holds goes on in a new one.
    Morx::DrawingExchangeEntities longChain(s, 100, 0);
    std::vector<Morx::StrokeSegment> chain;
    for (int i = 0; i < 1500; ++i) chain.push_back({double(i), 0, double(i + 1), 0});
    longChain.AddStroke(chain, 0xFF000000, 1);
    longChain.Flush();
    EXPECT_EQ(longChain.EntityCount(), 2u);
}

TEST(MorxDrawingExchange, WholeFileSections)
{
    Morx::DrawingExchangeSettings s;
    Morx::DrawingExchangeEntities e(s, 792, Morx::kFirstEntityHandle);
    e.AddStroke({{0, 0, 1, 1}}, 0xFF000000, 1);
    e.AddStroke({{5, 0, 1, 1}}, 0xFF000000, 1);
    e.Flush();
    const std::string f = Morx::DrawingExchangeFile(e);
    std::size_t at = 0;
    for (const char* part : {"  2\nHEADER\n", "$ACADVER\n  1\nAC1015\n", "  2\nTABLES\n", "  2\nLTYPE\n",
                             "CONTINUOUS", "  2\nLAYER\n", "  2\nBLOCKS\n", "*Model_Space", "*Paper_Space",
                             "  2\nENTITIES\n", "  2\nOBJECTS\n", "DICTIONARY", "  0\nEOF\n"}) {
        const std::size_t next = f.find(part, at);
        ASSERT_NE(next, std::string::npos) << part;
        at = next;
    }
    // The seed lies above the last entity's handle (1001, read as hexadecimal).
    EXPECT_NE(f.find("$HANDSEED\n  5\n1002\n"), std::string::npos);
    // The extents readers size the drawing by (LibreOffice loads no file
    // without them): the entities' box, here in millimetres from y = 792 pt
    // down, as the file's own coordinates.
    EXPECT_NE(f.find("$EXTMIN\n 10\n0.000\n 20\n279.047\n 30\n0.000\n"), std::string::npos) << f.substr(0, 400);
    EXPECT_NE(f.find("$EXTMAX\n 10\n1.764\n 20\n279.400\n 30\n0.000\n"), std::string::npos);
    // With the page's size, the extents and limits hold the whole page.
    const std::string page = Morx::DrawingExchangeFile(e, 612, 792);
    EXPECT_NE(page.find("$EXTMIN\n 10\n0.000\n 20\n0.000\n"), std::string::npos);
    EXPECT_NE(page.find("$EXTMAX\n 10\n215.900\n 20\n279.400\n"), std::string::npos);
    EXPECT_NE(page.find("$LIMMAX\n 10\n215.900\n 20\n279.400\n"), std::string::npos);
    EXPECT_EQ(f.substr(f.size() - 8), "  0\nEOF\n");
}

TEST(MorxDrawingExchange, OneFilePerPage)
{
    struct Case {
        const wchar_t* out;
        int page;
        bool several;
        const wchar_t* expected;
    };
    const Case cases[] = {{L"/t/a.dxf", 3, false, L"/t/a.dxf"},
                          {L"/t/a.dxf", 3, true, L"/t/a-3.dxf"},
                          {L"/t.d/a", 12, true, L"/t.d/a-12"},
                          {L"a.b.dxf", 1, true, L"a.b-1.dxf"}};
    for (const Case& c : cases) EXPECT_EQ(Morx::DrawingExchangePagePath(c.out, c.page, c.several), c.expected);
}

}  // namespace
