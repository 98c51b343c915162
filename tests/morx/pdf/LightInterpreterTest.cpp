// The trivial drawer of PDF pages: its switches, the stroked segments it
// reports after clipping, text runs, fills on request, forms and the
// budgets that keep hostile content bounded.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "MorxStarted.h"
#include "TestUtil.h"
#include "morx/TrivialDrawer.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/LightInterpreter.h"
#include "morx/pdf/Page.h"
#include "morx/writers/DocumentConversion.h"
#include "varn/adp/ColorSpace.h"
#include "varn/cos/DocumentTestUtil.h"
#include "varn/dal/Document.h"
#include "varn/io/Buffers.h"

namespace {

using namespace Corvane;
using Tavro::Test::CodeOf;
using Tavro::Test::StreamObject;

struct Stroke {
    std::vector<Morx::StrokeSegment> segments;
    std::uint32_t color;
    double width;
};

struct Recorder final : Morx::TrivialDrawerReceiver {
    std::vector<Stroke> strokes;
    std::vector<std::wstring> texts;
    std::vector<Point> baselines;  // start, end per run
    std::size_t polygons = 0;
    void OnTextRun(const std::wstring& text, Point, Point, Point, Point, Point b0, Point b1) override
    {
        texts.push_back(text);
        baselines.push_back(b0);
        baselines.push_back(b1);
    }
    void OnStrokedSegments(const std::vector<Morx::StrokeSegment>& s, std::uint32_t c, double w) override
    {
        strokes.push_back({s, c, w});
    }
    void OnFilledPolygons(const std::vector<std::vector<Point>>& p, std::uint32_t) override { polygons += p.size(); }
};

// A letter page with the font F1 and the form Fm (a blue line, and itself
// drawn again when selfDrawing), with further page keys.
std::string LightPage(const std::string& content, const std::string& form = "0 0 1 RG 0 0 m 10 0 l S",
                      const std::string& pageKeys = "")
{
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
               ">> /XObject << /Fm 6 0 R >> >> " + pageKeys + " >>");
    pdf.Add(4, StreamObject("", content));
    pdf.Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 67 /Widths [600 700 800] "
               ">>");
    pdf.Add(6, StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /Fm 6 0 R >> >>",
                            form));
    return pdf.Build();
}

class MorxLightInterpreter : public Tavro::Test::MorxStarted {
protected:
    // Walks page 1 into rec; the drawer's warnings come back.
    static std::vector<std::wstring> Walk(const std::string& bytes, Recorder& rec, bool text = true,
                                          bool strokes = true, bool fills = false)
    {
        std::string data = bytes;
        auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(data), nullptr,
                                                         nullptr, nullptr);
        auto lock = pdf->Lock();
        Morx::Options options;
        Morx::PDF::Document doc(options, pdf, nullptr);
        auto drawer = doc.GetPDFPage(1)->CreateTrivialDrawer(text, strokes, &rec);
        drawer->SetReportFills(fills);
        drawer->Draw(nullptr);
        return drawer->Warnings();
    }
};

TEST_F(MorxLightInterpreter, ConstructionNeedsAReceiverAndASwitch)
{
    std::string data = LightPage("");
    auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(data), nullptr, nullptr,
                                                     nullptr);
    auto lock = pdf->Lock();
    Morx::Options options;
    Morx::PDF::Document doc(options, pdf, nullptr);
    Recorder rec;
    std::wstring what;
    EXPECT_EQ(CodeOf([&] { doc.GetPDFPage(1)->CreateTrivialDrawer(true, true, nullptr); }, &what), "Morx::wrongParam");
    EXPECT_EQ(what, L"receiver");
    EXPECT_EQ(CodeOf([&] { doc.GetPDFPage(1)->CreateTrivialDrawer(false, false, &rec); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { doc.GetPDFPage(1)->CreateTrivialDrawer(false, true, &rec); }), Tavro::Test::kNone);
}

// Page space: points from the top-left corner.
TEST_F(MorxLightInterpreter, StrokesAreClippedSegmentsInPageSpace)
{
    struct Case {
        const char* content;
        std::vector<std::array<double, 4>> segments;  // of the last report
        std::size_t reports;
    };
    const Case cases[] = {
        // An open line is visible.
        {"0 10 m 100 10 l S", {{0, 782, 100, 782}}, 1},
        {"72 700 m 300 700 l 300 600 l S", {{72, 92, 300, 92}, {300, 92, 300, 192}}, 1},
        // A stroked rectangle: four edges, the closing one included.
        {"10 10 80 40 re S", {{10, 782, 90, 782}, {90, 782, 90, 742}, {90, 742, 10, 742}, {10, 742, 10, 782}}, 1},
        // Cut by the page's edge and by a clip rectangle.
        {"-50 100 m 50 100 l S", {{0, 692, 50, 692}}, 1},
        {"100 100 200 200 re W n 0 150 m 612 150 l S", {{100, 642, 300, 642}}, 1},
        // re, W, S clips and does not stroke; f and n only empty the path.
        {"100 100 200 200 re W S", {}, 0},
        {"0 0 m 10 0 l f 20 0 m 30 0 l n 40 10 m 50 10 l S", {{40, 782, 50, 782}}, 1},
        // Outside the clip, or no path at all: reported empty.
        {"0 0 10 10 re W n 100 100 m 200 100 l S", {}, 1},
        {"S 0 0 m s", {}, 2},
        // A clip keeps the rule of its W or W*, whatever fill applies it:
        // two nested squares clip to a ring with W*, to the whole with W.
        {"0 0 m 200 0 l 200 200 l 0 200 l h 50 50 m 150 50 l 150 150 l 50 150 l h W* f 0 100 m 200 100 l S",
         {{0, 692, 50, 692}, {150, 692, 200, 692}}, 1},
        {"0 0 m 200 0 l 200 200 l 0 200 l h 50 50 m 150 50 l 150 150 l 50 150 l h W f* 0 100 m 200 100 l S",
         {{0, 692, 200, 692}}, 1},
        // A form's line at its matrix.
        {"q 1 0 0 1 100 200 cm /Fm Do Q", {{100, 592, 110, 592}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        Recorder rec;
        Walk(LightPage(c.content), rec);
        ASSERT_EQ(rec.strokes.size(), c.reports);
        if (c.reports == 0) continue;
        const auto& got = rec.strokes.back().segments;
        ASSERT_EQ(got.size(), c.segments.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x1, c.segments[i][0], 0.02);
            EXPECT_NEAR(got[i].y1, c.segments[i][1], 0.02);
            EXPECT_NEAR(got[i].x2, c.segments[i][2], 0.02);
            EXPECT_NEAR(got[i].y2, c.segments[i][3], 0.02);
        }
    }
}

// A page turned by its /Rotate: the walk starts in the page as it shows it
// (the point near the top left of the upright page lies near the top right
// of the turned one), and a turn the user adds later does not move it.
TEST_F(MorxLightInterpreter, ANewStateStartsInThePagesOwnTurn)
{
    Recorder rec;
    Walk(LightPage("100 700 m 110 700 l S", "", "/Rotate 90"), rec);
    ASSERT_EQ(rec.strokes.size(), 1u);
    ASSERT_EQ(rec.strokes[0].segments.size(), 1u);
    const auto& s = rec.strokes[0].segments[0];
    EXPECT_NEAR(s.x1, 700, 0.02);
    EXPECT_NEAR(s.y1, 100, 0.02);
    EXPECT_NEAR(s.x2, 700, 0.02);
    EXPECT_NEAR(s.y2, 110, 0.02);

    std::string data = LightPage("", "", "/Rotate 90");
    auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(data), nullptr, nullptr,
                                                     nullptr);
    auto lock = pdf->Lock();
    Morx::Options options;
    Morx::PDF::Document doc(options, pdf, nullptr);
    const auto page = doc.GetPDFPage(1);
    page->Rotate(Morx::Rotation(90, true));
    ASSERT_EQ(page->GetRotation().Get(), 180);
    const Morx::PDF::TrivialGraphicsState state(pdf->GetCore(), page);
    double x = 100, y = 700;
    state.ctm.transform(&x, &y);
    EXPECT_NEAR(x, 700, 1e-9);
    EXPECT_NEAR(y, 100, 1e-9);
    EXPECT_EQ(state.colors.strokeColor, 0xFF000000u);
    EXPECT_EQ(state.colors.fillColor, 0xFF000000u);
    EXPECT_EQ(state.lineWidth, 1.0);
    EXPECT_EQ(state.horizontalScaling, 1.0);
}

TEST_F(MorxLightInterpreter, ColoursWidthsAndSwitches)
{
    Recorder rec;
    Walk(LightPage("0 10 m 9 10 l S 2 w 1 0 0 RG 0 0 m 10 10 l S q 0.5 G 0.25 w 0 0 m 5 5 l S Q 0 0 m 1 1 l S"), rec);
    ASSERT_EQ(rec.strokes.size(), 4u);
    // A new state draws opaque black at width 1.
    EXPECT_EQ(rec.strokes[0].color, 0xFF000000u);
    EXPECT_EQ(rec.strokes[0].width, 1.0);
    EXPECT_EQ(rec.strokes[1].color, 0xFFFF0000u);
    EXPECT_EQ(rec.strokes[1].width, 2.0);
    EXPECT_EQ(rec.strokes[2].color, 0xFF7F7F7Fu);
    EXPECT_EQ(rec.strokes[2].width, 0.25);
    EXPECT_EQ(rec.strokes[3].color, 0xFFFF0000u);

    Recorder textOnly;
    Walk(LightPage("0 0 m 10 10 l S BT /F1 10 Tf 72 700 Td (AB) Tj ET"), textOnly, true, false);
    EXPECT_TRUE(textOnly.strokes.empty());
    ASSERT_EQ(textOnly.texts.size(), 1u);
    EXPECT_EQ(textOnly.texts[0], L"AB");

    Recorder strokesOnly;
    Walk(LightPage("0 0 m 10 10 l S BT /F1 10 Tf 72 700 Td (AB) Tj ET"), strokesOnly, false, true);
    EXPECT_TRUE(strokesOnly.texts.empty());
    EXPECT_EQ(strokesOnly.strokes.size(), 1u);
}

// The drawer's own colour-space resolution follows the resources in force:
// none before a walk, the page's, then the form's while the form is
// walked; its colours are the converter's components packed as bytes.
TEST_F(MorxLightInterpreter, ColourSpacesResolveAgainstTheResourcesInForce)
{
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /ColorSpace << "
               "/CS0 /DeviceRGB /G /DeviceCMYK >> /XObject << /Fm 5 0 R >> >> >>");
    pdf.Add(4, StreamObject("", "0 0 m 1 1 l S /Fm Do 0 0 m 2 2 l S"));
    pdf.Add(5, StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /ColorSpace << /CS0 "
                            "[/Indexed /DeviceRGB 0 <00FF00>] >> >>",
                            "0 0 m 3 3 l S"));
    std::string data = pdf.Build();
    auto doc = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(data), nullptr, nullptr,
                                                     nullptr);
    auto lock = doc->Lock();
    Morx::Options options;
    Morx::PDF::Document pdfDoc(options, doc, nullptr);
    using F = Varn::ADP::ColorSpaceParams;
    struct Asking final : Morx::TrivialDrawerReceiver {
        Morx::PDF::TrivialDrawer* drawer = nullptr;
        std::vector<std::uint32_t> families;
        std::vector<std::uint32_t> defaults;
        void OnTextRun(const std::wstring&, Point, Point, Point, Point, Point, Point) override {}
        void OnStrokedSegments(const std::vector<Morx::StrokeSegment>&, std::uint32_t, double) override
        {
            const auto space = drawer->GetColorSpace("CS0");
            families.push_back(space->family);
            defaults.push_back(drawer->DefaultColorToARGB(space));
            // The abbreviations never look at the resources.
            EXPECT_EQ(drawer->GetColorSpace("G")->family, F::DeviceGray);
        }
    } asking;
    const auto made = pdfDoc.GetPDFPage(1)->CreateTrivialDrawer(false, true, &asking);
    auto* drawer = dynamic_cast<Morx::PDF::TrivialDrawer*>(made.get());
    ASSERT_NE(drawer, nullptr);
    asking.drawer = drawer;
    // Before a walk a resource name falls back to DeviceGray.
    EXPECT_EQ(drawer->GetColorSpace("CS0")->family, F::DeviceGray);
    drawer->Draw(nullptr);
    const std::vector<std::uint32_t> families{F::DeviceRGB, F::Indexed, F::DeviceRGB};
    EXPECT_EQ(asking.families, families);
    const std::vector<std::uint32_t> defaults{0xFF000000u, 0xFF00FF00u, 0xFF000000u};
    EXPECT_EQ(asking.defaults, defaults);
    const auto rgb = drawer->GetColorSpace("RGB");
    EXPECT_EQ(rgb->family, F::DeviceRGB);
    // 0.5 packs as 127 (truncated), 1 as 255.
    EXPECT_EQ(drawer->ColorValuesToARGB({1.0, 0.5, 0.0}, rgb), 0xFFFF7F00u);
}

TEST_F(MorxLightInterpreter, TextRunsMoveByWidthsAndSpacing)
{
    // A is 600 units, B 700: at 10 points "AB" is 13 points long; a word
    // space of 5 is added to the single-byte space only.
    Recorder rec;
    Walk(LightPage("BT (A) Tj /F1 10 Tf 72 700 Td (AB) Tj [(A) -1000 (B)] TJ ET"), rec);
    ASSERT_EQ(rec.texts.size(), 2u);  // nothing before Tf
    EXPECT_NEAR(rec.baselines[0].first, 72, 1e-6);
    EXPECT_NEAR(rec.baselines[0].second, 92, 1e-6);
    EXPECT_NEAR(rec.baselines[1].first, 85, 1e-6);
    // The adjustment moves the text matrix (10 points) between A and B.
    EXPECT_NEAR(rec.baselines[2].first, 85, 1e-6);
    EXPECT_NEAR(rec.baselines[3].first, 85 + 6 + 10 + 7, 1e-6);
}

// Texts of other scripts come through the font's ToUnicode map whole
// (a code past the BMP included); the word spacing goes to a single-byte
// code 32 only, not to a two-byte code whose first byte is 32.
TEST_F(MorxLightInterpreter, TextRunsOfOtherScriptsAndTwoByteSpaces)
{
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        "4 beginbfchar <0020> <05D0> <0041> <0416> <0042> <D835DC00> <0043> <0928093F> endbfchar\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    auto page = [&](const std::string& content) {
        DocumentTest::PdfBuilder pdf;
        pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 "
                   "5 0 R /F2 6 0 R >> >> >>");
        pdf.Add(4, StreamObject("", content));
        pdf.Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 65 /Widths [250 "
                   "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 600] >>");
        pdf.Add(6, "<< /Type /Font /Subtype /Type0 /BaseFont /Some /Encoding /Identity-H /ToUnicode 7 0 R "
                   "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Some /CIDSystemInfo << "
                   "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 >>] >>");
        pdf.Add(7, StreamObject("", cmap));
        return pdf.Build();
    };
    struct Case {
        const char* content;
        std::wstring text;
        double endX;  // of the run's baseline
    };
    const Case cases[] = {
        // Hebrew, Cyrillic, a mathematical letter (a surrogate pair in the
        // map) and a Devanagari cluster of two code points: 4 x 500 units
        // at 10 points; the first code's byte 32 takes no word spacing.
        {"BT /F2 10 Tf 5 Tw 72 700 Td <0020004100420043> Tj ET", L"\u05D0\u0416\U0001D400\u0928\u093F", 92},
        // A, space, A: 600 + 250 + 600 units and the word spacing once.
        {"BT /F1 10 Tf 5 Tw 72 700 Td (A A) Tj ET", L"A A", 72 + 14.5 + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        Recorder rec;
        Walk(page(c.content), rec);
        ASSERT_EQ(rec.texts.size(), 1u);
        EXPECT_EQ(rec.texts[0], c.text);
        EXPECT_NEAR(rec.baselines[0].first, 72, 1e-6);
        EXPECT_NEAR(rec.baselines[1].first, c.endX, 1e-6);
    }
}

TEST_F(MorxLightInterpreter, FillsOnRequestAndTheirClips)
{
    Recorder rec;
    Walk(LightPage("0 0 1 rg 350 500 m 450 500 l 400 600 l h f 0 1 0 rg 72 300 100 50 re f 0 0 m 1 0 l f"), rec, false,
         true, true);
    EXPECT_EQ(rec.polygons, 2u);  // the line without area is no polygon
    EXPECT_TRUE(rec.strokes.empty());
    Recorder off;
    Walk(LightPage("72 300 100 50 re f"), off, false, true, false);
    EXPECT_EQ(off.polygons, 0u);
}

TEST_F(MorxLightInterpreter, UnbalancedStatesAndFormsStayInTheirLevel)
{
    Recorder rec;
    // The form pushes a state it never pops and pops more than it pushed;
    // the page's red colour is back after it.
    Walk(LightPage("1 0 0 RG /Fm Do 0 0 m 5 0 l S Q Q 0 0 m 6 0 l S", "q q 0 1 0 RG Q Q Q 0 0 m 3 0 l S"), rec);
    ASSERT_EQ(rec.strokes.size(), 3u);
    EXPECT_EQ(rec.strokes[0].color, 0xFFFF0000u);
    EXPECT_EQ(rec.strokes[1].color, 0xFFFF0000u);
    EXPECT_EQ(rec.strokes[2].color, 0xFFFF0000u);
}

// A q refused at the cap restores nothing at its Q: the colour set
// before the states filled up is still the colour after them.
TEST_F(MorxLightInterpreter, AQRefusedAtTheCapRestoresNothing)
{
    const std::size_t n = Morx::PDF::TrivialDrawer::kMaxSavedStates;
    std::string content = "q 1 0 0 RG ";
    for (std::size_t i = 0; i < n; ++i) content += "q ";
    for (std::size_t i = 0; i < n; ++i) content += "Q ";
    content += "0 0 m 5 0 l S Q 0 0 m 6 0 l S";
    Recorder rec;
    Walk(LightPage(content), rec);
    ASSERT_EQ(rec.strokes.size(), 2u);
    EXPECT_EQ(rec.strokes[0].color, 0xFFFF0000u);
    EXPECT_EQ(rec.strokes[1].color, 0xFF000000u);
}

TEST_F(MorxLightInterpreter, HostileContentEndsWithWarnings)
{
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    // A form drawing itself stops at the nesting cap.
    {
        Recorder rec;
        const auto warnings = Walk(LightPage("/Fm Do", "0 0 m 1 0 l S /Fm Do"), rec);
        EXPECT_FALSE(warnings.empty());
        EXPECT_EQ(rec.strokes.size(), 1u);
    }
    // Forms drawing the next one twice, 24 deep: 2^24 walks, cut off by the
    // form budget.
    {
        DocumentTest::PdfBuilder pdf;
        pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << "
                   "/X 10 0 R >> >> >>");
        pdf.Add(4, StreamObject("", "/X Do"));
        for (int i = 0; i < 24; ++i)
            pdf.Add(10 + i, StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /X " +
                                             std::to_string(11 + i) + " 0 R >> >>",
                                         "0 10 m 5 10 l S /X Do /X Do"));
        pdf.Add(34, StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 9 9]", "0 10 m 5 10 l S"));
        Recorder rec;
        const auto warnings = Walk(pdf.Build(), rec);
        EXPECT_FALSE(warnings.empty());
        EXPECT_LE(rec.strokes.size(), Morx::PDF::TrivialDrawer::kMaxFormWalks);
        EXPECT_GE(rec.strokes.size(), 24u);
    }
    // 10^5 path segments in one stroke; a damaged operator between.
    {
        std::string content = "0 0 m ";
        for (int i = 1; i <= 100000; ++i) content += std::to_string(i % 600) + " " + std::to_string(i % 700) + " l ";
        content += "S /NoSuchSpace cs 0 0 m 10 0 l S";
        Recorder rec;
        Walk(LightPage(content), rec);
        ASSERT_EQ(rec.strokes.size(), 2u);
        EXPECT_EQ(rec.strokes[0].segments.size(), 100000u);
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const double cpu = double(after.ru_utime.tv_sec - before.ru_utime.tv_sec);
    EXPECT_LT(cpu, 20.0 * Tavro::Test::kSanitizerCpuScale);
    EXPECT_LT(after.ru_maxrss, 1024L * 1024 * Tavro::Test::kSanitizerMemoryScale);  // kilobytes
}

// The document driver hands drawing-exchange output to its writer: the
// page's fills become hatches, its strokes polylines.
TEST_F(MorxLightInterpreter, DrawingExchangeThroughTheDriver)
{
    std::string data = LightPage("0 0 1 rg 350 500 m 450 500 l 400 600 l h f 0 1 0 rg 72 300 100 50 re f "
                                 "1 0 0 RG 72 500 m 250 560 l 300 500 l S");
    auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(data), nullptr, nullptr,
                                                     nullptr);
    auto lock = pdf->Lock();
    Morx::Options options;
    Morx::PDF::Document doc(options, pdf, nullptr);
    Tavro::Test::TempDir dir("dxf");
    const std::wstring out = dir.WPath("page.dxf");
    std::vector<Morx::PageSelection> pages{{doc.GetPage(1), {doc.GetPage(1)->GetUnrotatedPageRect()}}};
    std::string text;
    std::vector<std::wstring> temp;
    Morx::DocumentInformation info;
    Morx::PDF2Document(info, pages, doc.GetOptions(), out, text, temp, nullptr, Morx::DocumentOutputKind::drawingExchange);
    const std::string file = Tavro::Test::ReadFile(dir.Path() / "page.dxf");
    auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = file.find(what); at != std::string::npos; at = file.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("\nHATCH\n"), 2u);
    EXPECT_EQ(count("\nLWPOLYLINE\n"), 1u);
    EXPECT_NE(file.find(" 90\n     3\n"), std::string::npos);
    EXPECT_EQ(file.substr(file.size() - 8), "  0\nEOF\n");
}

TEST(MorxClipSegment, PiecesInsideTheRegionByItsRule)
{
    // Two nested squares: even-odd leaves a ring, non-zero the whole.
    agg::path_storage clip;
    for (double s : {0.0, 25.0}) {
        clip.move_to(s, s);
        clip.line_to(100 - s, s);
        clip.line_to(100 - s, 100 - s);
        clip.line_to(s, 100 - s);
        clip.close_polygon();
    }
    std::vector<Morx::StrokeSegment> evenOdd, nonZero;
    Morx::PDF::ClipSegment({-10, 50, 110, 50}, clip, 0, evenOdd);
    Morx::PDF::ClipSegment({-10, 50, 110, 50}, clip, 1, nonZero);
    ASSERT_EQ(evenOdd.size(), 2u);
    EXPECT_DOUBLE_EQ(evenOdd[0].x1, 0);
    EXPECT_DOUBLE_EQ(evenOdd[0].x2, 25);
    EXPECT_DOUBLE_EQ(evenOdd[1].x1, 75);
    EXPECT_DOUBLE_EQ(evenOdd[1].x2, 100);
    ASSERT_EQ(nonZero.size(), 1u);
    EXPECT_DOUBLE_EQ(nonZero[0].x1, 0);
    EXPECT_DOUBLE_EQ(nonZero[0].x2, 100);
    std::vector<Morx::StrokeSegment> none;
    Morx::PDF::ClipSegment({0, 0, std::nan(""), 5}, clip, 1, none);
    EXPECT_TRUE(none.empty());
}

}  // namespace
