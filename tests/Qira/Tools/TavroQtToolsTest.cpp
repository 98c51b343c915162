// tavro-qt grab with the main view's tools: a hand drag of (-100, -250)
// moves the scroll values by (100, 250) and the picture alike, and the
// snapshot's clipboard image is that area of the grab, clipped to the page.
// tavro-qt copy: the pages' text is tavro-tool text's, an area's text is
// part of its page's, and a scanned page copies nothing.
#include "Views/MainDocViewTestUtil.h"

#include <QImage>

#include <regex>
#include <sstream>

#include "TestCommand.h"

namespace {

namespace fs = std::filesystem;
using Tavro::Test::MaxDifference;

class TavroQtToolsTest : public Tavro::Test::DocumentFixture {
protected:
    TestCommand::Output Grab(const std::string& args, const fs::path& out)
    {
        const std::string file = std::string(TAVRO_TEST_DATA) + "/qdf-pdftex-basic.pdf";
        return TestCommand::Run(std::string(TAVRO_QT_TOOL) + " grab '" + file + "' -o '" + out.string() + "' " + args,
                                TestCommand::Errors::Drop);
    }
    // The numbers of the line that starts with key.
    static std::vector<double> Numbers(const std::string& text, const std::string& key)
    {
        std::smatch m;
        std::vector<double> out;
        if (!std::regex_search(text, m, std::regex("(^|\n)" + key + ": ([^\n]*)"))) return out;
        std::istringstream in(m[2].str());
        for (double v; in >> v;) out.push_back(v);
        return out;
    }
    // The text with line ends, runs of blanks and form feeds made plain: the
    // copy lays its text out in padded columns with CR LF line ends.
    static std::string Plain(const std::string& text)
    {
        std::string out;
        for (char c : text) {
            if (c == '\r' || c == '\f') continue;
            if (c == '\t') c = ' ';
            if (c == ' ' && (out.empty() || out.back() == ' ' || out.back() == '\n')) continue;
            if (c == '\n' && !out.empty() && out.back() == ' ') out.pop_back();
            out += c;
        }
        return out;
    }
    // Runs tavro-qt copy (standard output only); false (the test skips)
    // while documents have no conversion view.
    bool RunCopy(const std::string& args, TestCommand::Output& out)
    {
        const fs::path errors = Files() / "copy-errors.txt";
        out = TestCommand::Run("(" + std::string(TAVRO_QT_TOOL) + " copy " + args + " 2>'" + errors.string() + "')",
                               TestCommand::Errors::Drop);
        return Tavro::Test::ReadFile(errors).find("ERR_NOT_IMPLEMENTED") == std::string::npos;
    }
};

TEST_F(TavroQtToolsTest, HandDragMovesScrollValuesAndPicture)
{
    const fs::path before = Files() / "before.png", after = Files() / "after.png";
    const auto still = Grab("--zoom 2 --tool hand", before);
    ASSERT_EQ(still.status, 0) << still.text;
    const auto moved = Grab("--zoom 2 --tool hand --drag 400 400 -100 -250", after);
    ASSERT_EQ(moved.status, 0) << moved.text;
    const auto s0 = Numbers(still.text, "scroll"), s1 = Numbers(moved.text, "scroll");
    ASSERT_EQ(s0.size(), 2u);
    ASSERT_EQ(s1.size(), 2u);
    EXPECT_NEAR(s1[0] - s0[0], 250, 1);
    EXPECT_NEAR(s1[1] - s0[1], 100, 1);
    EXPECT_EQ(Numbers(moved.text, "tool"), std::vector<double>({2, 0}));
    const QImage a(QString::fromStdString(before.string())), b(QString::fromStdString(after.string()));
    ASSERT_FALSE(a.isNull());
    ASSERT_EQ(a.size(), b.size());
    const QRect common(0, 0, a.width() - 101, a.height() - 251);
    EXPECT_LE(MaxDifference(b.copy(common), a.copy(common.translated(100, 250))), 8);
}

TEST_F(TavroQtToolsTest, SnapshotImageIsThatAreaOfTheGrab)
{
    const fs::path shot = Files() / "shot.png", clip = Files() / "clip.png";
    const auto out = Grab("--zoom 0.5 --tool snapshot --drag 100 100 300 300 --clipboard '" + clip.string() + "'", shot);
    ASSERT_EQ(out.status, 0) << out.text;
    EXPECT_NE(out.text.find("message: The selected area has been copied to the clipboard."), std::string::npos);
    EXPECT_EQ(Numbers(out.text, "tool"), std::vector<double>({1, 0}));
    // The drag starts left of the page: the image begins at the page's edge.
    const auto page = Numbers(out.text, "page 1");
    ASSERT_EQ(page.size(), 4u);
    ASSERT_GT(page[0], 100);
    const QRect expected = QRectF(QPointF(page[0], 100), QPointF(400, 400)).toRect();
    EXPECT_EQ(Numbers(out.text, "clipboard"), std::vector<double>({double(expected.width()), double(expected.height())}));
    const QImage grab(QString::fromStdString(shot.string())), image(QString::fromStdString(clip.string()));
    ASSERT_EQ(image.size(), expected.size());
    EXPECT_LE(MaxDifference(image.convertToFormat(QImage::Format_ARGB32),
                            grab.copy(expected).convertToFormat(QImage::Format_ARGB32)), 2);
    // A drag of no width copies nothing.
    const auto none = Grab("--zoom 0.5 --tool snapshot --drag 300 100 0 300 --clipboard '" + clip.string() + "'", shot);
    ASSERT_EQ(none.status, 0) << none.text;
    EXPECT_NE(none.text.find("message: No selection was made."), std::string::npos);
    EXPECT_NE(none.text.find("clipboard: none"), std::string::npos);
}

TEST_F(TavroQtToolsTest, CopyGivesTheTextOfThePagesAndAreas)
{
    const std::string file = std::string(TAVRO_TEST_DATA) + "/qdf-pdftex-basic.pdf";
    TestCommand::Output pages;
    if (!RunCopy("'" + file + "' --pages 1-1", pages)) GTEST_SKIP() << "documents have no conversion view in this build";
    ASSERT_EQ(pages.status, 0) << pages.text;
    const auto text = TestCommand::Run(std::string(TAVRO_TOOL) + " text '" + file + "' --pages 1-1",
                                       TestCommand::Errors::Drop);
    ASSERT_EQ(text.status, 0);
    EXPECT_EQ(Plain(pages.text), Plain(text.text));
    // Lines end in LF on this platform's clipboard, never in CR LF.
    EXPECT_EQ(pages.text.find('\r'), std::string::npos);
    EXPECT_NE(pages.text.find('\n'), std::string::npos);
    TestCommand::Output area;
    ASSERT_TRUE(RunCopy("'" + file + "' --rect 1 0 0 612 300", area));
    ASSERT_EQ(area.status, 0) << area.text;
    ASSERT_FALSE(area.text.empty());
    std::istringstream words(area.text);
    for (std::string word; words >> word;) EXPECT_NE(text.text.find(word), std::string::npos) << word;
}

// An area drag over text selects the bounds of the tokens it touches, not
// the dragged rectangle.
TEST_F(TavroQtToolsTest, AreaDragSnapsToTheTokensItTouches)
{
    const fs::path out = Files() / "select.png";
    const auto grab = Grab("--tool select --drag 150 200 200 30", out);
    ASSERT_EQ(grab.status, 0) << grab.text;
    const auto selected = Numbers(grab.text, "selected");
    if (selected.empty()) GTEST_SKIP() << "documents have no conversion view in this build";
    ASSERT_EQ(selected.size(), 5u);
    const auto page = Numbers(grab.text, "page 1");
    const double f = Numbers(grab.text, "pixels-per-point").at(0);
    ASSERT_EQ(page.size(), 4u);
    // The drag in the page's points.
    const QRectF dragged((150 - page[0]) / f, (200 - page[1]) / f, 200 / f, 30 / f);
    const QRectF tokens(selected[1], selected[2], selected[3], selected[4]);
    EXPECT_TRUE(tokens.intersects(dragged));
    EXPECT_GT(std::abs(tokens.width() - dragged.width()) + std::abs(tokens.height() - dragged.height()), 1.0);
}

TEST_F(TavroQtToolsTest, ScannedPageCopiesNothing)
{
    const fs::path file = fs::path(TAVRO_CORPUS) / "image-jpeg.pdf";
    if (!fs::exists(file)) GTEST_SKIP() << file << " is missing";
    TestCommand::Output out;
    if (!RunCopy("'" + file.string() + "' --pages 1-1", out)) GTEST_SKIP() << "documents have no conversion view in this build";
    ASSERT_EQ(out.status, 0) << out.text;
    EXPECT_EQ(out.text, "scanned page 1\n");
}

}  // namespace
