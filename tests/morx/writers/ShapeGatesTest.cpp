// Where the shape walk stops for the page's text and pictures: shapes carry
// the drawing-order numbers of the page drawer's tokens, the drawing-order
// gate holds back what was painted at or after the text about to be
// written, and a polygon painted over the paragraph's picture waits for it.
// The entity form of the walk for drawing-exchange files.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../pdf/DrawnPdfPage.h"
#include "../pdf/MorxStarted.h"
#include "TestUtil.h"
#include "morx/Draw.h"
#include "morx/Options.h"
#include "morx/Shapes.h"
#include "morx/layout/Tokenizer.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/pdf/Page.h"
#include "morx/writers/DocumentConversion.h"
#include "morx/writers/DrawingExchange.h"
#include "varn/cos/DocumentTestUtil.h"
#include "varn/dal/Document.h"
#include "varn/io/Buffers.h"

namespace shape_gates_test {

using namespace Corvane;
using Morx::Shape;
using Morx::ShapeType;

std::string Page(const std::string& content, const std::string& form)
{
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
               ">> /XObject << /Fm 6 0 R >> >> >>");
    pdf.Add(4, Tavro::Test::StreamObject("", content));
    pdf.Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.Add(6, Tavro::Test::StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", form));
    return pdf.Build();
}

class MorxShapeOrder : public Tavro::Test::MorxStarted {};

// One numbering for both drawers: a stroke, text, a fill in a form and a
// stroke after it; the shapes' numbers fall between the text's as painted.
TEST_F(MorxShapeOrder, ShapesAndTokensShareTheDrawingOrder)
{
    // Operators: 1 RG, 2 m, 3 l, 4 S, 5 BT, 6 Tf, 7 Td, 8 Tj, 9 ET, 10 Do
    // (form: 11 rg, 12 re, 13 f), 14 m, 15 l, 16 S.
    Tavro::Test::DrawnPdfPage page(Page("1 0 0 RG 72 700 m 300 700 l S BT /F1 12 Tf 72 650 Td (Word) Tj ET /Fm Do "
                                        "72 400 m 300 400 l S",
                                        "0 0 1 rg 72 500 100 50 re f"));
    Morx::PDF::Document& doc = page.doc;
    int textOrder = -1;
    for (const Morx::Token* t = page.tokenizer->firstToken; t; t = t->next)
        if (t->type == Morx::textToken) textOrder = t->drawOrder;
    page.tokenizer->ReleaseTokens();
    ASSERT_EQ(textOrder, 8);

    Morx::ShapeRecords records;
    Morx::ShapeRecorder recorder(records);
    auto drawer = doc.GetPDFPage(1)->CreateTrivialDrawer(false, true, &recorder);
    drawer->SetReportFills(true);
    drawer->Draw(nullptr);
    std::vector<std::pair<ShapeType, int>> seen;
    for (Morx::ShapeIterator it = records.First(); !it.IsEnd(); it.MovePrev())
        if (it.Validate().type != ShapeType::PolygonPoint && it.Validate().type != ShapeType::PolygonEnd)
            seen.emplace_back(it.Validate().type, it.Validate().zord);
    const std::vector<std::pair<ShapeType, int>> expected{
        {ShapeType::Segment, 4}, {ShapeType::PolygonStart, 13}, {ShapeType::Segment, 16}};
    EXPECT_EQ(seen, expected);
}

struct Walk {
    explicit Walk(bool flow, bool interleave = true)
        : options(Make(flow, interleave)),
          writer(options, std::make_shared<Morx::FontTrackers>(), Morx::DocumentOutputKind::exactRtf)
    {
    }
    static Morx::Options Make(bool flow, bool interleave)
    {
        Morx::Options o;
        o.WriterFlagP = flow;
        o.WriterFlagI = interleave;
        return o;
    }
    void Add(const std::vector<Shape>& records)
    {
        for (const Shape& s : records) writer.pageShapes.Insert(s);
        it = writer.pageShapes.First();
    }
    std::size_t Shapes() const
    {
        std::size_t n = 0;
        const std::string& t = writer.rtfBody.text;
        for (std::size_t at = t.find("{\\shp "); at != std::string::npos; at = t.find("{\\shp ", at + 1)) ++n;
        return n;
    }
    Morx::Options options;
    Morx::PDF2Document writer;
    Morx::TextOut vml;
    Morx::ShapeIterator it;
};

Shape Seg(int x1, int y1, int x2, int y2, int zord) { return Shape(x1, y1, x2, y2, 1, ShapeType::Segment, 255, zord); }

std::vector<Shape> Square(int left, int top, int side, int zord)
{
    return {Shape(left, top, left + side, top + side, 0, ShapeType::PolygonStart, 3, zord),
            Shape(left, top, 0, 0, 0, ShapeType::PolygonPoint, 0x336699, zord),
            Shape(left + side, top, 0, 0, 0, ShapeType::PolygonPoint, 0x336699, zord),
            Shape(left + side, top + side, 0, 0, 0, ShapeType::PolygonEnd, 0x336699, zord)};
}

// The walk stops at the first record painted at or after the text, the
// option off (or the gate turned off by the caller) lets everything pass.
TEST(MorxShapeGates, DrawingOrderGate)
{
    struct Case {
        const char* name;
        bool interleave, ignore;
        int textZord;
        std::size_t written;
    } cases[] = {
        {"stops at the text's order", true, false, 8, 1},
        {"stops before a later text too", true, false, 5, 1},
        {"everything before the text", true, false, 20, 2},
        {"option off", false, false, 8, 2},
        {"gate turned off", true, true, 8, 2},
        {"no text", true, false, -1, 2},
    };
    for (const Case& c : cases) {
        Walk w(false, c.interleave);
        w.Add({Seg(100, 100, 900, 100, 4), Seg(100, 3000, 900, 3000, 16)});
        w.writer.WriteShapes(w.it, c.textZord, -1, false, w.vml, c.ignore, -1);
        EXPECT_EQ(w.Shapes(), c.written) << c.name;
        EXPECT_EQ(w.it.IsEnd(), c.written == 2) << c.name;
    }
}

// A polygon anchored to the paragraph waits for the paragraph's picture
// when it was painted after it and lies on it.
TEST(MorxShapeGates, PolygonOverAPictureWaitsForIt)
{
    struct Case {
        const char* name;
        int left, top, zord;
        bool waits;
    } cases[] = {
        {"painted after, on it", 2000, 2000, 30, true},
        {"touching its corner", 1000 - 400, 1000 - 400, 30, true},
        {"painted before it", 2000, 2000, 10, false},
        {"beside it", 9000, 2000, 30, false},
    };
    for (const Case& c : cases) {
        Walk w(true);
        // A picture from (50, 50) to (150, 150) points, painted as 20.
        Morx::BitmapToken picture(Morx::TokenBox(50, 50, 150, 150), 0, nullptr, 20, 0, nullptr, 0, -1, nullptr);
        picture.x1 = 50, picture.x2 = 150, picture.y1 = 50, picture.y2 = 150;
        picture.use = true;
        std::vector<Shape> records = Square(c.left, c.top, 400, c.zord);
        w.Add(records);
        w.writer.WriteShapes(w.it, -1, -1, false, w.vml, false, -1, &picture);
        EXPECT_EQ(w.Shapes(), c.waits ? 0u : 1u) << c.name;
        EXPECT_EQ(w.it.IsEnd(), !c.waits) << c.name;
        // Without the paragraph's tokens the polygon is written.
        if (c.waits) {
            w.writer.WriteShapes(w.it, -1, -1, false, w.vml, false, -1);
            EXPECT_EQ(w.Shapes(), 1u) << c.name;
        }
    }
}

// The picture is looked for among the paragraph's tokens and the token
// after them only.
TEST(MorxShapeGates, ThePictureIsTheParagraphs)
{
    for (const bool next : {true, false}) {
        Walk w(true);
        auto token = [](int group, bool used) {
            auto t = std::make_unique<Morx::BitmapToken>(Morx::TokenBox(50, 50, 150, 150), 0, nullptr, 20, 0, nullptr,
                                                         0, -1, nullptr);
            t->x1 = 50, t->x2 = 150, t->y1 = 50, t->y2 = 150;
            t->use = used;
            t->groupId = group;
            return t;
        };
        auto first = token(5, false), other = token(6, false), picture = token(0, true);
        first->next = next ? picture.get() : other.get();
        other->next = picture.get();
        w.Add(Square(2000, 2000, 400, 30));
        w.writer.WriteShapes(w.it, -1, -1, false, w.vml, false, -1, first.get());
        EXPECT_EQ(w.Shapes(), next ? 0u : 1u) << (next ? "the picture after the paragraph" : "a later paragraph's");
    }
}

// The entity form: a segment that runs back to the chain's end is turned
// round and joins; the order gate stops between paths unless the paths
// join; a polygon is one HATCH.
TEST(MorxShapeGates, EntityWalk)
{
    auto run = [](bool joinPaths, int textZord, bool* stopped = nullptr) {
        Morx::ShapeRecords records;
        // One path: (0,0)-(20,0), then (40,0)-(20,0) turned round; a
        // second path going on from (40,0); a triangle.
        for (const Shape& s : {Seg(0, 0, 400, 0, 1), Seg(800, 0, 400, 0, 1), Seg(800, 0, 800, 400, 2)})
            records.Insert(s);
        for (const Shape& s : Square(2000, 2000, 400, 3)) records.Insert(s);
        Morx::DrawingExchangeSettings settings;
        settings.joinPaths = joinPaths;
        Morx::DrawingExchangeEntities out(settings, 792, 0);
        Morx::ShapeIterator it = records.First();
        Morx::WriteShapeEntities(it, out, textZord, joinPaths);
        out.Flush();
        if (stopped) *stopped = !it.IsEnd();
        return out.Text();
    };
    auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    std::string text = run(false, -1);
    EXPECT_EQ(count(text, "LWPOLYLINE"), 2u) << text;
    EXPECT_NE(text.find(" 90\n     3\n"), std::string::npos) << text;
    EXPECT_EQ(count(text, "HATCH"), 1u) << text;
    EXPECT_NE(text.find(" 93\n3\n"), std::string::npos) << text;
    text = run(true, -1);
    EXPECT_EQ(count(text, "LWPOLYLINE"), 1u) << text;
    EXPECT_NE(text.find(" 90\n     4\n"), std::string::npos) << text;
    // The gate at the second path: the first one only; with joined paths
    // the join carries the walk past it up to the polygon.
    text = run(false, 2);
    EXPECT_EQ(count(text, "LWPOLYLINE"), 1u) << text;
    EXPECT_EQ(count(text, "HATCH"), 0u) << text;
    bool stopped = false;
    text = run(true, 2, &stopped);
    EXPECT_EQ(count(text, "LWPOLYLINE"), 1u) << text;
    EXPECT_NE(text.find(" 90\n     4\n"), std::string::npos) << text;
    EXPECT_TRUE(stopped);
}

}  // namespace shape_gates_test
