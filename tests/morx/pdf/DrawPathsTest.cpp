// Painted paths in the PDF content interpreter: the rules and boxes they
// leave in the page's tokenizer, clips set by W and W* whatever operator
// paints them, translucent fills, and large path counts within a budget.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MorxStarted.h"
#include "TestUtil.h"
#include "morx/Draw.h"
#include "morx/Progress.h"
#include "morx/Shapes.h"
#include "morx/layout/TextCollector.h"
#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokenizer.h"
#include "morx/layout/Tokens.h"
#include "morx/pdf/Document.h"
#include "morx/pdf/Draw.h"
#include "morx/pdf/FontTrackers.h"
#include "morx/pdf/Page.h"
#include "varn/cos/DocumentTestUtil.h"
#include "varn/dal/Document.h"
#include "varn/io/Buffers.h"

namespace {

using namespace Corvane;
using Tavro::Test::StreamObject;

// A letter page with the font F1 (A is 600 units wide) and the graphics
// states /Half (ca 0.3), /Mul (BM Multiply) and /Full (ca 1).
std::string PathsPage(const std::string& content)
{
    // Content coordinates run up from the bottom of the 792 point page, while the positions in the
    // tokenizer run down from its top. Expected values in the tests are therefore 792 - y: a line
    // drawn at y 300 is looked for at 492.
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
               ">> /ExtGState << /Half << /ca 0.3 >> /Mul << /BM /Multiply >> /Full << /ca 1 >> >> >> >>");
    // The page refers to its content as object 4 and to its font as object 5, so these numbers
    // must stay in step with the references in the page dictionary above.
    pdf.Add(4, StreamObject("", content));
    // The three widths belong to the codes 65 to 67, that is A, B and C, which is why the test
    // texts use no other letters.
    pdf.Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 67 /Widths [600 700 800] "
               ">>");
    return pdf.Build();
}

// What is left of a page once Draw has returned. The tokenizer is not part of it, so whatever a
// test wants to know about rules, boxes or tokens has to be read inside the look callback.
struct PaintedPage {
    std::wstring text;
    std::vector<std::string> warnings;
};

class MorxPdfDrawPaths : public Tavro::Test::MorxStarted {
protected:
    // Draws page 1 and hands its tokenizer to look.
    static PaintedPage Draw(const std::string& bytes, const std::function<void(const Morx::Tokenizer&)>& look = nullptr,
                            bool vectorPictures = false)
    {
        PaintedPage out;
        // Declared before the document, so these bytes outlive it whatever the buffer keeps of
        // them.
        std::string data = bytes;
        auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(data), nullptr,
                                                         nullptr, nullptr);
        // Held until the drawer and the Morx document below are gone, since locals are destroyed
        // in reverse order; the look callback therefore runs under the lock too.
        auto lock = pdf->Lock();
        Morx::Options options;
        options.AutoRotationPercent = 0;
        Morx::PDF::Document doc(options, pdf, nullptr);
        // The glyph sink and the warnings are used through the PDF drawer, hence the cast. Tests
        // that need only DrawPage and DrawShapesPass keep the pointer that CreateDrawer gives
        // them.
        auto drawer = std::dynamic_pointer_cast<Morx::PDF::Draw>(doc.GetPDFPage(1)->CreateDrawer());
        // ASSERT_TRUE would not compile here, because it returns without a value. The check is
        // followed by an early return instead, which hands back an empty result.
        EXPECT_TRUE(drawer);
        if (!drawer) return out;
        // Has to be in place before DrawPage runs. The sink appends, so several calls join into
        // one text, and it refers to out, which is declared first and so outlives the drawer.
        drawer->SetCollectedGlyphsSink([&](const Morx::TextCollector& c) {
            for (const Morx::CollectedGlyph& g : c.Glyphs()) out.text += g.character;
        });
        Morx::DrawSettings settings(options);
        settings.makeVectorPictures = vectorPictures;
        const auto tokenizer = drawer->DrawPage(options, std::make_shared<Morx::FontTrackers>(), settings, nullptr);
        // Read after drawing, when the interpreter has had its chance to warn, and turned into
        // UTF-8 so that a test can print them.
        for (const auto& w : drawer->Warnings()) out.warnings.push_back(Bast::U16ToU8(w.ToString(true)));
        EXPECT_TRUE(tokenizer);
        // The callback sees the tokenizer while the drawer and the document still exist. Callers
        // compare in place or copy plain values out; a pointer to a token must not be kept beyond
        // the callback.
        if (tokenizer && look) look(*tokenizer);
        return out;
    }
};

#if defined(__SANITIZE_ADDRESS__)
// Seconds of user CPU time. Instrumented builds run much slower and get six times the normal
// allowance.
constexpr double kPathsCpuBudget = 60.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Compilers that offer __has_feature are asked about the sanitizer this way. The question sits in
// an #if of its own because a preprocessor without __has_feature could not parse the call, even
// behind a defined() test on the same line.
constexpr double kPathsCpuBudget = 60.0;
#else
constexpr double kPathsCpuBudget = 10.0;
#endif
#else
constexpr double kPathsCpuBudget = 10.0;
#endif

// Takes a reading of the process when it is constructed and compares against it in Check.
// Construct it after the test content has been put together, so that building the strings is not
// charged to the drawing.
struct Budget {
    rusage before{};
    Budget() { getrusage(RUSAGE_SELF, &before); }
    void Check() const
    {
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        // The microsecond part may come out negative and still adds up: from 3 s 900000 us to 5 s
        // 100000 us gives 2 - 0.8 = 1.2 seconds. System time is not counted.
        const double cpu = double(after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                           double(after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6;
        EXPECT_LT(cpu, kPathsCpuBudget);
        // ru_maxrss is the peak of the process so far, not its present size, so the difference
        // tells how far the peak has risen since construction. The limit is 500 MiB, in the
        // kilobytes Linux reports.
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 500L * 1024);  // kilobytes
    }
};

// In PDF, W and W* only mark the path as a clip; the painting operator that follows ends the path
// and puts the clip into force. Each case pairs a clip operator with a painting operator of the
// other rule, or with n, to show that the painting operator's rule does not leak into the clip.
TEST_F(MorxPdfDrawPaths, ClipsKeepTheRuleOfTheirClipOperator)
{
    struct Case {
        const char* clip;
        // Both rectangles turn the same way. Over the inner one, x 60 to 100 and y 690 to 730, the
        // winding number is 2: inside by the non-zero rule, a hole by even-odd. The character
        // covers x 72 to 78 and so shows only with W.
        std::wstring text;
    };
    // A frame (outer square, the inner one as its hole under even-odd)
    // around the character at 72 700.
    const Case cases[] = {
        {"50 650 200 100 re 60 690 40 40 re W* f", L""},
        {"50 650 200 100 re 60 690 40 40 re W* n", L""},
        {"50 650 200 100 re 60 690 40 40 re W f*", L"A"},
        {"50 650 200 100 re 60 690 40 40 re W b*", L"A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        // There is no q or Q around the clip, so it still applies when the text is shown.
        EXPECT_EQ(Draw(PathsPage(std::string(c.clip) + " BT /F1 10 Tf 72 700 Td (A) Tj ET")).text, c.text);
    }
}

TEST_F(MorxPdfDrawPaths, OnlyOpaqueNormalFillsAreBoxes)
{
    struct Case {
        const char* state;
        // Boxes expected for each of the two fills in the content, so the total compared below is
        // twice this number.
        std::size_t boxes;
        // Expected only for the alpha of 0.3. The Multiply state makes no box either, yet does not
        // raise this flag.
        bool translucent;
    };
    // A highlight over the text; the text stays in every case.
    for (const Case& c : {Case{"/Full gs", 1, false}, Case{"/Half gs", 0, true}, Case{"/Mul gs", 0, false}}) {
        SCOPED_TRACE(c.state);
        // The graphics state is set after the text and the stroked line, inside q and Q, so it
        // affects the two fills alone. The first fill lies over the text, the second, x 60 to 260
        // and y 295 to 305, covers the whole line from 100 to 200 at y 300.
        const PaintedPage p =
            Draw(PathsPage("BT /F1 10 Tf 72 700 Td (ABC) Tj ET 100 300 m 200 300 l S q " + std::string(c.state) +
                           " 1 1 0 rg 70 695 100 15 re f 60 295 200 10 re f Q"),
                 [&](const Morx::Tokenizer& t) {
                     EXPECT_EQ(t.filledBoxes.size(), c.boxes * 2);
                     EXPECT_EQ(t.translucentOrShaded, c.translucent);
                     // The opaque box over the rule at y 492 removes it.
                     EXPECT_EQ(t.horizontalRules.size(), c.boxes ? 0u : 1u);
                 });
        // Glyphs are collected even where an opaque box is painted over them later.
        EXPECT_EQ(p.text, L"ABC");
    }
}

// A page drawn again over its finished tokenizer, by a pass that neither
// converts vectors nor rasters images: its fills still reach the box search
// when that is on, and the box is found again; with the search off the
// fills are dropped.
TEST_F(MorxPdfDrawPaths, AFinishedPageDrawnAgainStillFindsBoxesWhenAsked)
{
    const std::string bytes = PathsPage("BT /F1 10 Tf 72 700 Td (ABC) Tj ET 0 0 0 rg 300 300 100 50 re f");
    for (const bool findBoxes : {true, false}) {
        SCOPED_TRACE(findBoxes);
        // Each round opens the document anew, so the boxes of one setting cannot be counted under
        // the other.
        std::string data = bytes;
        auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(data), nullptr,
                                                         nullptr, nullptr);
        auto lock = pdf->Lock();
        Morx::Options options;
        options.AutoRotationPercent = 0;
        options.FindBoxes = findBoxes;
        Morx::PDF::Document doc(options, pdf, nullptr);
        const auto drawer = doc.GetPDFPage(1)->CreateDrawer();
        ASSERT_TRUE(drawer);
        Morx::DrawSettings settings(options);
        // With both switches off, the box search is the one remaining reason for this pass to look
        // at fills, which is the situation under test.
        settings.imagesToRaster = false;
        settings.convertVectors = false;
        const auto first = drawer->DrawPage(options, std::make_shared<Morx::FontTrackers>(), settings, nullptr);
        ASSERT_TRUE(first);
        ASSERT_TRUE(first->IsTokenizationDone());
        // Copied now, because the second draw returns the same tokenizer and adds to the same
        // list; afterwards the first count could no longer be read from it.
        const std::size_t once = first->boxAreas.size();
        EXPECT_EQ(once, findBoxes ? 1u : 0u);
        const auto again = drawer->DrawPage(options, std::make_shared<Morx::FontTrackers>(), settings, nullptr);
        ASSERT_EQ(again, first);
        // The second pass appends its find without clearing the first, so one fill drawn twice
        // gives two entries.
        ASSERT_EQ(again->boxAreas.size(), findBoxes ? 2u : 0u);
        if (findBoxes) {
            // The last entry comes from the second pass and the first from the first pass; equal
            // edges show that both describe the same fill.
            EXPECT_EQ(again->boxAreas.back().minX, again->boxAreas.front().minX);
            EXPECT_EQ(again->boxAreas.back().maxY, again->boxAreas.front().maxY);
        }
        again->ReleaseTokens();
    }
}

// Sees the page's filled boxes at every operator of a pass.
class BoxWatcher final : public Morx::ProgressMonitor {
public:
    // Keeps a reference only, so the tokenizer has to outlive the watcher.
    explicit BoxWatcher(const Morx::Tokenizer& t) : tokenizer(t) {}
    // Accepts the pass and leaves both numbers as they are.
    bool Attach(std::int64_t&, std::int64_t&) override { return true; }
    void SetProgress(std::int64_t) override
    {
        ++reports;
        // The maximum is kept because a list that grew during the pass and was trimmed at its end
        // would look untouched afterwards. Areas and outlines are added up, so growth in either
        // one shows.
        most = std::max(most, tokenizer.boxAreas.size() + tokenizer.boxOutlines.size());
    }
    void Detach() override {}
    // Never asks to stop, so the pass runs through the whole content.
    bool IsAborted() override { return false; }
    void SetMessage(int) override {}

    const Morx::Tokenizer& tokenizer;
    int reports = 0;
    std::size_t most = 0;
};

// The shapes pass keeps the first pass's filled boxes and does not look for
// boxes of its own, not even for the time of the pass.
TEST_F(MorxPdfDrawPaths, TheShapesPassDoesNotSearchForBoxes)
{
    // The two g operators at the end paint nothing. They leave operators after the last fill, so
    // that reports can still follow it and would show a box it had added.
    std::string data = PathsPage("0 0 0 rg 300 300 100 50 re f 1 0 0 rg 100 100 60 40 re f 0 g 0 g");
    auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(data), nullptr,
                                                     nullptr, nullptr);
    auto lock = pdf->Lock();
    Morx::Options options;
    options.AutoRotationPercent = 0;
    // If the search were off by default, the test would pass without proving anything about the
    // shapes pass.
    ASSERT_TRUE(options.FindBoxes);
    Morx::PDF::Document doc(options, pdf, nullptr);
    const auto drawer = doc.GetPDFPage(1)->CreateDrawer();
    ASSERT_TRUE(drawer);
    const auto tokenizer =
        drawer->DrawPage(options, std::make_shared<Morx::FontTrackers>(), Morx::DrawSettings(options), nullptr);
    ASSERT_TRUE(tokenizer);
    ASSERT_EQ(tokenizer->boxAreas.size(), 2u);
    // Taken before the shapes pass, which works on this same tokenizer.
    const int first = tokenizer->firstBoxDrawOrder, last = tokenizer->lastBoxDrawOrder;
    BoxWatcher watcher(*tokenizer);
    drawer->DrawShapesPass(&watcher);
    // Shows that the pass did report while running, so that the maximum below is a reading from
    // within it. The content has eight operators; the bound is lower so as not to depend on
    // exactly how reports are spaced.
    EXPECT_GE(watcher.reports, 6);
    // Two areas and two outlines from the first pass. A single box added for a moment would
    // already make it more.
    EXPECT_EQ(watcher.most, 4u);
    EXPECT_EQ(tokenizer->boxAreas.size(), 2u);
    EXPECT_EQ(tokenizer->boxOutlines.size(), 2u);
    EXPECT_EQ(tokenizer->firstBoxDrawOrder, first);
    EXPECT_EQ(tokenizer->lastBoxDrawOrder, last);
    // The fills became shapes all the same.
    std::size_t polygons = 0;
    // A filled rectangle counts through the PolygonStart entry that opens it; the entries for its
    // points are passed over.
    for (const Morx::Shape& s : *tokenizer->shapes) polygons += s.type == Morx::ShapeType::PolygonStart ? 1 : 0;
    EXPECT_EQ(polygons, 2u);
}

// A pattern fill left to the page picture makes no shape; without that
// switch it is a shape like any other fill.
TEST_F(MorxPdfDrawPaths, PatternFillsLeftToThePictureMakeNoShape)
{
    for (const bool patternsToRaster : {true, false}) {
        SCOPED_TRACE(patternsToRaster);
        // The first rectangle has a plain colour and makes a shape under both settings. The second
        // is filled after choosing the Pattern colour space, with no pattern named, so the colour
        // space alone decides its fate.
        std::string data = PathsPage("1 0 0 rg 300 300 100 50 re f /Pattern cs 100 100 60 40 re f");
        auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(data), nullptr,
                                                         nullptr, nullptr);
        auto lock = pdf->Lock();
        Morx::Options options;
        options.AutoRotationPercent = 0;
        Morx::PDF::Document doc(options, pdf, nullptr);
        const auto drawer = doc.GetPDFPage(1)->CreateDrawer();
        ASSERT_TRUE(drawer);
        Morx::DrawSettings settings(options);
        settings.patternsToRaster = patternsToRaster;
        const auto tokenizer = drawer->DrawPage(options, std::make_shared<Morx::FontTrackers>(), settings, nullptr);
        ASSERT_TRUE(tokenizer);
        // Takes no settings of its own: the switch given to DrawPage above is what it goes by, so
        // DrawPage has to come first.
        drawer->DrawShapesPass(nullptr);
        std::size_t polygons = 0;
        for (const Morx::Shape& s : *tokenizer->shapes) polygons += s.type == Morx::ShapeType::PolygonStart ? 1 : 0;
        EXPECT_EQ(polygons, patternsToRaster ? 1u : 2u);
    }
}

TEST_F(MorxPdfDrawPaths, PatternSpacesRaiseTheSecondMark)
{
    // Choosing the Pattern space raises mark B for fills (cs) and for strokes (CS) alike. The
    // first two cases show that neither a plain colour nor a cs with another space is enough.
    const struct {
        const char* content;
        bool mark;
    } cases[] = {
        {"0 0 1 rg 70 695 100 15 re f", false},
        {"/DeviceRGB cs 70 695 100 15 re f", false},
        {"/Pattern cs 70 695 100 15 re f", true},
        {"/Pattern CS 100 300 m 200 300 l S", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        Draw(PathsPage(c.content), [&](const Morx::Tokenizer& t) {
            EXPECT_EQ(t.GetInterpreterMarkB(), c.mark);
            EXPECT_FALSE(t.GetInterpreterMarkA()) << "no form field here";
        });
    }
}

TEST_F(MorxPdfDrawPaths, TableRulesBecomeHorizontalAndVerticalSegments)
{
    // The same table stroked and drawn as thin filled bars.
    for (const bool bars : {false, true}) {
        // Both forms must give the same rules. A bar is a rectangle half a point thick, so its
        // middle lies a quarter point off the stroked line, which the tolerances of 0.5 allow for.
        SCOPED_TRACE(bars);
        std::string content = "0.5 w ";
        // Rows at y 700, 680, 660 and 640, each from x 100 to 300; in the tokenizer they stand at
        // 92, 112, 132 and 152.
        for (int row = 0; row < 4; ++row) {
            const std::string y = std::to_string(700 - row * 20);
            content += bars ? "100 " + y + " 200 0.5 re f " : "100 " + y + " m 300 " + y + " l S ";
        }
        // Columns at x 100, 200 and 300, running between the outer rows, hence from 92 to 152
        // below.
        for (int col = 0; col < 3; ++col) {
            const std::string x = std::to_string(100 + col * 100);
            content += bars ? x + " 640 0.5 60 re f " : x + " 640 m " + x + " 700 l S ";
        }
        Draw(PathsPage(content), [](const Morx::Tokenizer& t) {
            ASSERT_EQ(t.horizontalRules.size(), 4u);
            std::vector<double> ys;
            for (const Morx::RuleSegment& s : t.horizontalRules) {
                EXPECT_NEAR(s.from, 100, 0.01);
                EXPECT_NEAR(s.to, 300, 0.01);
                ys.push_back(s.position);
            }
            // Sorted first, so that the check does not depend on the order in which the rules are
            // kept.
            std::sort(ys.begin(), ys.end());
            for (int row = 0; row < 4; ++row) EXPECT_NEAR(ys[std::size_t(row)], 92 + row * 20, 0.5);
            ASSERT_EQ(t.verticalRules.size(), 3u);
            for (const Morx::RuleSegment& s : t.verticalRules) {
                EXPECT_NEAR(s.from, 92, 0.5);
                EXPECT_NEAR(s.to, 152, 0.5);
            }
            // Thin bars count as rules and must not turn up as boxes as well.
            EXPECT_TRUE(t.filledBoxes.empty());
        });
    }
}

TEST_F(MorxPdfDrawPaths, LargePathCountsStayWithinTheirBudget)
{
    {
        // Graph paper: 20,100 cell borders merge into 101 horizontal and 100
        // vertical rules.
        std::string content = "0.2 w ";
        // There are 101 rows of 100 horizontal pieces, 10,100 in all, and 100 x 100 vertical ones.
        // Each piece is 6 points long and a path of its own with its own S, so the long rules
        // exist only if touching pieces are merged.
        for (int row = 0; row <= 100; ++row)
            for (int col = 0; col < 100; ++col) {
                const std::string x = std::to_string(6 + col * 6), x2 = std::to_string(12 + col * 6);
                const std::string y = std::to_string(100 + row * 6), y2 = std::to_string(106 + col * 6);
                content += x + " " + y + " m " + x2 + " " + y + " l S ";
                // The vertical borders: x from the row, y from the column.
                const std::string vx = std::to_string(6 + row * 6), vy = std::to_string(100 + col * 6);
                // Here row serves as the column number. Leaving out the last value drops the line
                // at x 606, hence 100 vertical rules against 101 horizontal ones.
                if (row < 100) content += vx + " " + vy + " m " + vx + " " + y2 + " l S ";
            }
        // Started after the content string is complete, so the budget covers building the PDF and
        // drawing it.
        Budget budget;
        const PaintedPage p = Draw(PathsPage(content), [](const Morx::Tokenizer& t) {
            EXPECT_EQ(t.horizontalRules.size(), 101u);
            EXPECT_EQ(t.verticalRules.size(), 100u);
        });
        for (const std::string& w : p.warnings) ADD_FAILURE() << w;
        budget.Check();
    }
    {
        // 10,000 fills after the text and a path of 10^6 points.
        std::string content = "BT /F1 10 Tf 72 700 Td (A) Tj ET ";
        // The squares form a grid of 100 by 100 with a step of 5 points. They reach up to y 599
        // and so stay clear of the text at y 700.
        for (int i = 0; i < 10000; ++i)
            content += std::to_string(50 + i % 100 * 5) + " " + std::to_string(100 + i / 100 * 5) + " 4 4 re f ";
        content += "0 0 m ";
        // One single path: the points wander within x 0 to 499 and y 0 to 6 and are filled
        // together by the one f at the end. This puts weight on the handling of a long path rather
        // than of many paths.
        for (int i = 0; i < 1000000; ++i) content += std::to_string(i % 500) + " " + std::to_string(i % 7) + " l ";
        content += "f";
        Budget budget;
        const PaintedPage p = Draw(PathsPage(content),
                            [](const Morx::Tokenizer& t) { EXPECT_EQ(t.filledBoxes.size(), 0u); });
        EXPECT_EQ(p.text, L"A");
        budget.Check();
    }
}

// A circle of radius r around (x, y) as four curves.
std::string Circle(double x, double y, double r)
{
    // The usual distance of the control points for drawing a quarter circle as one cubic curve;
    // for a radius of 50 it is about 27.6.
    const double k = 0.5523 * r;
    // std::to_string writes a double with six decimals and no exponent, which matters because PDF
    // numbers have none. The space separates the operands.
    auto n = [](double v) { return std::to_string(v) + " "; };
    // Starts at the right and goes counter-clockwise through top, left and bottom. The direction
    // matters where a circle is combined with another contour under the non-zero rule. No h is
    // needed, as the last curve ends on the starting point.
    return n(x + r) + n(y) + "m " + n(x + r) + n(y + k) + n(x + k) + n(y + r) + n(x) + n(y + r) + "c " + n(x - k) +
           n(y + r) + n(x - r) + n(y + k) + n(x - r) + n(y) + "c " + n(x - r) + n(y - k) + n(x - k) + n(y - r) + n(x) +
           n(y - r) + "c " + n(x + k) + n(y - r) + n(x + r) + n(y - k) + n(x + r) + n(y) + "c ";
}

TEST_F(MorxPdfDrawPaths, FillsCutToRectangularAndCurvedClips)
{
    struct Case {
        const char* name;
        // Every entry ends in W n, so the clip is in force before the bar is drawn. Some open a q
        // of their own that is left unclosed when the page ends.
        std::string clip;
        // The x range of the bar that the clip leaves over. For the nested rectangles, 80 to 230
        // and 100 to 300 share 100 to 230; the circle around 150 is met at its widest, from 100 to
        // 200.
        double from, to;
    };
    // A thin bar at y 550 (242 from the top) from x 50 to 250.
    const Case cases[] = {
        {"a rectangle", "100 500 100 100 re W n ", 100, 200},
        {"nested rectangles", "q 80 500 150 100 re W n q 100 400 200 300 re W n ", 100, 230},
        {"a circle", Circle(150, 550, 50) + "W n ", 100, 200},
        {"a rectangle in a circle", Circle(150, 550, 50) + "W n 120 500 200 100 re W n ", 120, 200},
        {"two circles far apart and one on the bar", Circle(150, 550, 50) + Circle(500, 100, 20) + "W n ", 100, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Draw(PathsPage("q " + c.clip + "50 550 200 0.5 re f Q"), [&](const Morx::Tokenizer& t) {
            // The cut bar has to remain one rule. In the last case the far circle belongs to the
            // same clip path but must add no second piece.
            ASSERT_EQ(t.horizontalRules.size(), 1u);
            EXPECT_NEAR(t.horizontalRules[0].from, c.from, 0.5);
            EXPECT_NEAR(t.horizontalRules[0].to, c.to, 0.5);
            EXPECT_NEAR(t.horizontalRules[0].position, 242, 0.5);
        });
    }
    // Outside the clip nothing is left.
    Draw(PathsPage("q " + Circle(150, 150, 50) + "W n 50 550 200 0.5 re f Q"),
         [](const Morx::Tokenizer& t) { EXPECT_TRUE(t.horizontalRules.empty()); });
}

// A form of thousands of nested rectangular clips inside a clip of
// thousands of curved contours, each clip holding a small fill that
// crosses its edge: every fill meets the clip, which is read once and cut
// to the few contours near the fill.
TEST_F(MorxPdfDrawPaths, AFormOfThousandsOfNestedClipsWithinLimits)
{
    std::string form = "q ";
    // All the circles go into one path and become one clip: 60 to a row, 10 points apart, in 50
    // rows 15 points apart. With a radius of 4 they do not touch each other.
    for (int i = 0; i < 3000; ++i) form += Circle(20 + i % 60 * 10, 20 + i / 60 * 15, 4);
    form += "W n ";
    for (int group = 0; group < 100; ++group) {
        for (int depth = 0; depth < 50; ++depth) {
            const int x = 20 + (group * 50 + depth) % 60 * 10, y = 20 + (group * 50 + depth) / 60 * 15;
            // Each level saves the state and adds a rectangle reaching from x - 6 to x + 3. The
            // circle filled next reaches from x - 1 to x + 5, so it crosses the right edge: at x
            // 20 the edge is at 23 and the fill runs from 19 to 25.
            form += "q " + std::to_string(x - 6) + " " + std::to_string(y - 6) + " 9 12 re W n ";
            form += Circle(x + 2, y, 3) + "f ";
        }
        // Closes the 50 levels of the group, so nesting does not grow from one group to the next.
        for (int depth = 0; depth < 50; ++depth) form += "Q ";
    }
    // The first Q matches the q at the start of the form and drops the curved clip; otherwise the
    // text would be subject to it too.
    form += "Q BT /F1 10 Tf 72 700 Td (A) Tj ET";
    Tavro::Test::Limits limits;
    limits.cpuSeconds = 10;
    limits.memoryBytes = 512ull << 20;
    // The outcome comes back as one string, the page text and the number of warnings, so the
    // comparison after the run covers both: "A 0" means the letter was read and nothing was warned
    // about.
    const auto result = Tavro::Test::RunLimitedText(
        [&] {
            DocumentTest::PdfBuilder pdf;
            pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
            pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
            pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject "
                       "<< /Fm 6 0 R >> >> >>");
            // The page only calls the form. The font is listed in the form's own resources, so the
            // text depends on those being used.
            pdf.Add(4, StreamObject("", "q /Fm Do Q"));
            pdf.Add(6, StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 5 0 R "
                                    ">> >>",
                                    form));
            pdf.Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 67 /Widths [600 "
                       "700 800] >>");
            const PaintedPage p = Draw(pdf.Build());
            return Bast::U16ToU8(p.text) + " " + std::to_string(p.warnings.size());
        },
        limits);
    ASSERT_TRUE(result.WithinLimits(limits)) << result.Describe();
    EXPECT_EQ(result.output, "A 0");
}

// The filled polygons of the page's shapes (twips), in drawing order.
std::vector<std::vector<Morx::LayoutPoint>> ShapePolygons(const std::string& bytes)
{
    std::string data = bytes;
    auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(data), nullptr, nullptr,
                                                     nullptr);
    auto lock = pdf->Lock();
    Morx::Options options;
    options.AutoRotationPercent = 0;
    Morx::PDF::Document doc(options, pdf, nullptr);
    std::size_t leftOut = 0;
    // The count passed by reference is required by the call and not looked at here.
    const auto shapes = Morx::DrawPageShapes(*doc.GetPDFPage(1), nullptr, leftOut);
    std::vector<std::vector<Morx::LayoutPoint>> out;
    // The list holds the latest shape first, so it is walked backwards to get drawing order.
    for (auto it = shapes->rbegin(); it != shapes->rend(); ++it) {
        // A start entry opens a new polygon and adds no point itself. Entries that are neither a
        // start nor a segment add their first point to the polygon opened last; those before any
        // start are skipped.
        if (it->type == Morx::ShapeType::PolygonStart) out.emplace_back();
        else if (it->type != Morx::ShapeType::Segment && !out.empty())
            out.back().push_back({double(it->x1), double(it->y1)});
    }
    return out;
}

TEST_F(MorxPdfDrawPaths, FillsBecomeShapesPaintedAsTheirFillRulePaintsThem)
{
    // Each case's points (page points, y down from the top) and whether the
    // fill paints them: a ring's hole at 300 350, its band at 210 350.
    const std::string outer = "200 250 m 400 250 l 400 450 l 200 450 l h ";
    // Turns the same way as the outer square, giving a winding number of 2 inside, which non-zero
    // paints and even-odd does not. The next string runs the other way round, so the two cancel to
    // 0 and both rules leave a hole.
    const std::string same = "250 300 m 350 300 l 350 400 l 250 400 l h ";
    const std::string against = "250 300 m 250 400 l 350 400 l 350 300 l h ";
    struct Case {
        const char* name;
        std::string content;
        bool hole;
    };
    const Case cases[] = {
        {"even-odd, both squares turning one way", outer + same + "f*", true},
        {"non-zero, both squares turning one way", outer + same + "f", false},
        {"non-zero, the inner square turning the other way", outer + against + "f", true},
        {"even-odd under a clip", "50 50 500 600 re W n " + outer + same + "f*", true},
        {"non-zero under a clip", "50 50 500 600 re W n " + outer + same + "f", false},
        {"a letter O of curves", Circle(300, 350, 100) + "300 300 m 250 300 250 400 300 400 c 350 400 350 300 300 300 c h f",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto polygons = ShapePolygons(PathsPage("0 0 0 rg " + c.content));
        ASSERT_FALSE(polygons.empty());
        // A point counts as painted as soon as one polygon contains it. A hole handed over as a
        // separate polygon would therefore fail the test: the shapes themselves have to leave the
        // area uncovered.
        auto painted = [&](double x, double y) {
            // Page points become twips at 20 to the point, with y turned to run downwards: 300 350
            // becomes 6000 8840.
            const Morx::LayoutPoint q{x * 20, (792 - y) * 20};
            for (const auto& polygon : polygons)
                if (Morx::HitTestPolyline(int(polygon.size()), true, 0.5, q, polygon.data()) == 1) return true;
            return false;
        };
        EXPECT_EQ(painted(300, 350), !c.hole);
        EXPECT_TRUE(painted(210, 350));
        // Left of the outer square but within the clip of the clipped cases, so this also catches
        // a clip area being painted in place of the fill.
        EXPECT_FALSE(painted(100, 350));
    }
}

TEST_F(MorxPdfDrawPaths, StrokeShapesLeaveOutWhatAWriterShowsOtherwise)
{
    // A stroke of three segments through (100, 692), (200, 692), (200, 592)
    // and (300, 592) in page space.
    std::string data = PathsPage("100 100 m 200 100 l 200 200 l 300 200 l S");
    auto pdf = std::make_shared<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(data), nullptr, nullptr,
                                                     nullptr);
    auto lock = pdf->Lock();
    Morx::Options options;
    options.AutoRotationPercent = 0;
    Morx::PDF::Document doc(options, pdf, nullptr);
    const std::shared_ptr<Morx::Draw> drawer = doc.GetPDFPage(1)->CreateDrawer();
    const auto tokenizer = drawer->DrawPage(options, std::make_shared<Morx::FontTrackers>(), Morx::DrawSettings(options),
                                            nullptr);
    ASSERT_TRUE(tokenizer);
    // Looks up the key of the stroked path through its horizontal run at y 692. The records below
    // name a path by this number, so the test takes it from the tokenizer and does not assume its
    // value.
    int order = -1;
    for (const Morx::RuleSegment& r : tokenizer->horizontalRuns)
        if (std::fabs(r.position - 692) < 1) order = int(r.key);
    ASSERT_GE(order, 0);
    struct Case {
        const char* name;
        // Each record holds a path's key, an x and a y in points, with -1 for a coordinate that is
        // not given. In these cases a segment is left out when either of its ends lies on the
        // recorded x or y, and a record with neither removes the whole path.
        std::vector<Morx::DecorationRuleUse> uses;
        std::vector<std::array<int, 4>> segments;  // twips
    };
    // Points times 20: 692 gives 13840 and 592 gives 11840. With x 200 and y 692 recorded, all
    // three go, since each has an end at x 200.
    const std::array<int, 4> first{2000, 13840, 4000, 13840}, second{4000, 13840, 4000, 11840},
        third{4000, 11840, 6000, 11840};
    const Case cases[] = {
        {"nothing recorded", {}, {first, second, third}},
        {"another path's record", {{order + 1, 100, -1}}, {first, second, third}},
        {"the start's x", {{order, 100, -1}}, {second, third}},
        {"the last row's y", {{order, -1, 592}}, {first}},
        {"the end's x", {{order, 300, -1}}, {first, second}},
        {"both, by x or by y", {{order, 200, 692}}, {}},
        {"a decoration", {{order, -1, -1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the records of the previous case on the same tokenizer. The exact comparison
        // below also requires each shapes pass to start from an empty list, or segments of earlier
        // cases would still be there.
        tokenizer->usedDecorationRules = c.uses;
        drawer->DrawShapesPass(nullptr);
        std::vector<std::array<int, 4>> got;
        for (auto it = tokenizer->shapes->rbegin(); it != tokenizer->shapes->rend(); ++it)
            if (it->type == Morx::ShapeType::Segment) got.push_back({it->x1, it->y1, it->x2, it->y2});
        EXPECT_EQ(got, c.segments);
    }
}

TEST_F(MorxPdfDrawPaths, VectorPicturesStandForPaintedPaths)
{
    struct Case {
        const char* content;
        std::size_t pictures;
        // Colours are compared as alpha, red, green, blue. A picture that is filled but not
        // stroked has 0xFFFFFF as its stroke, white with an alpha of zero. The casts are needed
        // because values with a full alpha do not fit a positive int.
        int fill, stroke;
        // Zero where a picture takes the path over: a fill is then not recorded as a box as well.
        std::size_t boxes;
    };
    const Case cases[] = {
        {"0 0 1 rg 50 50 100 100 re f", 1, int(0xFF0000FF), 0xFFFFFF, 0},
        {"1 0 0 RG 0 0 1 rg 50 50 100 100 re B", 1, int(0xFF0000FF), int(0xFFFF0000), 0},
        // Nothing to show, and a path that sets a clip, which goes to the
        // rules and boxes as without pictures.
        {"50 50 m S", 0, 0, 0, 0},
        {"50 50 100 100 re W f", 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        Draw(
            PathsPage(c.content),
            [&](const Morx::Tokenizer& t) {
                std::vector<const Morx::VGPictureToken*> pictures;
                for (const Morx::Token* k = t.firstToken; k != nullptr; k = k->next)
                    if (k->type == Morx::vgPictureToken) pictures.push_back(&k->AsVGPicture());
                // Must stop the callback on a mismatch, because the lines below read the first
                // picture.
                ASSERT_EQ(pictures.size(), c.pictures);
                EXPECT_EQ(t.filledBoxes.size(), c.boxes);
                if (c.pictures == 0) return;
                // The square from y 50 to 150 counted from the bottom lies between 792 - 150 = 642
                // and 742 from the top.
                const Morx::TokenBox box = pictures[0]->GetBoundingRect();
                EXPECT_NEAR(box.x0, 50, 0.01);
                EXPECT_NEAR(box.y0, 642, 0.01);
                EXPECT_NEAR(box.x1, 150, 0.01);
                EXPECT_NEAR(box.y1, 742, 0.01);
                EXPECT_EQ(pictures[0]->fillColour, c.fill);
                EXPECT_EQ(pictures[0]->strokeColour, c.stroke);
                EXPECT_TRUE(t.horizontalRules.empty());
            },
            true);
    }
}

// The graphics state as the painted paths show it: saved and restored
// states, the states of a form, and the fill alpha of a graphics state
// parameter dictionary.
TEST_F(MorxPdfDrawPaths, SavedStatesAndTheirLevels)
{
    struct Case {
        const char* name;
        // In the first case three Qs meet two saved states; the last one must change nothing, so
        // red remains. The form inherits the green set before Do, and would paint red if its own
        // Qs could undo the page's q.
        std::string content;
        // Alpha, red, green, blue. The two alpha cases set the colour before and after gs, showing
        // that neither operator overwrites the other's part.
        std::uint32_t fill;
    };
    const std::string square = " 10 10 50 50 re f";
    const Case cases[] = {
        {"a Q with nothing saved", "1 0 0 rg q q 0 1 0 rg Q Q Q" + square, 0xFFFF0000},
        {"Q inside a form", "1 0 0 rg q 0 1 0 rg /Fm Do Q", 0xFF00FF00},
        {"fill alpha", "1 0 0 rg /Half gs" + square, 0x4CFF0000},  // (int)(0.3 x 255) = 76
        {"alpha before the colour", "/Half gs 0 0 1 rg" + square, 0x4C0000FF},
        {"a missing parameter dictionary", "1 0 0 rg /Missing gs" + square, 0xFFFF0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentTest::PdfBuilder pdf;
        pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /ExtGState << "
                   "/Half << /ca 0.3 >> >> /XObject << /Fm 5 0 R >> >> >>");
        pdf.Add(4, StreamObject("", c.content));
        // The form's extra Qs cannot reach the states saved outside it.
        pdf.Add(5, StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", "Q Q" + square));
        // Filled inside the callback with plain values, since the tokens are not to be used after
        // Draw returns.
        std::vector<std::uint32_t> fills;
        Draw(
            pdf.Build(),
            [&](const Morx::Tokenizer& t) {
                for (const Morx::Token* k = t.firstToken; k != nullptr; k = k->next)
                    if (k->type == Morx::vgPictureToken) fills.push_back(std::uint32_t(k->AsVGPicture().fillColour));
            },
            true);
        // Comparing whole lists also checks that exactly one square was painted, by the page or by
        // the form but not by both.
        EXPECT_EQ(fills, std::vector<std::uint32_t>{c.fill});
    }
}

TEST_F(MorxPdfDrawPaths, HugeCoordinatesAreClampedAndTheTextStays)
{
    // Numbers of 10^20 (PDF has no exponents).
    const std::string big = "100000000000000000000.0";
    // The page-sized fill comes first: it would remove the rules under it.
    const PaintedPage p = Draw(PathsPage("0 0 " + big + " " + big + " re f " + big + " 700 m -" + big + " 700 l S 5 -" +
                                         big + " m 5 " + big + " l S " + big + " " + big + " " + big + " " + big +
                                         " re W n 0 0 m " + big + " " + big + " " + big + " -" + big +
                                         " 5 5 c f BT /F1 10 Tf 72 700 Td (A) Tj ET"),
                               [](const Morx::Tokenizer& t) {
                                   // A wide bound on everything kept: coordinates of 10^20 must
                                   // not come through, neither as ends nor as positions.
                                   for (const auto* rules : {&t.horizontalRules, &t.verticalRules})
                                       for (const Morx::RuleSegment& s : *rules) {
                                           EXPECT_LE(std::fabs(s.from), 1e7);
                                           EXPECT_LE(std::fabs(s.to), 1e7);
                                           EXPECT_LE(std::fabs(s.position), 1e7);
                                       }
                                   // Of the stroke running from one extreme to the other, only the
                                   // part across the page is kept, as wide as its 612 points.
                                   ASSERT_EQ(t.horizontalRules.size(), 1u);
                                   EXPECT_NEAR(t.horizontalRules[0].to - t.horizontalRules[0].from, 612, 0.1);
                                   EXPECT_EQ(t.verticalRules.size(), 1u);
                               });
    // The clip rectangle starts at 10^20 in both directions, far off the page, and is still in
    // force when the text is shown.
    EXPECT_EQ(p.text, L"");  // the clip left nothing visible
}

}  // namespace
