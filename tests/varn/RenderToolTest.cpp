// tavro-tool render: the image files it writes hold the pixels drawn, in
// every format, and a file it cannot write is named with the reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestCommand.h"
#include "tests/TestUtil.h"
#include "tests/varn/dal/DalTestUtil.h"

namespace RenderToolTest {

namespace fs = std::filesystem;

std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

TestCommand::Output Tool(const std::string& args) { return TestCommand::Run(std::string("'") + TAVRO_TOOL + "' " + args); }

struct Pnm {
    std::string magic;
    unsigned width = 0, height = 0;
    std::string pixels;
};

// A binary PGM or PPM of maxval 255 (as ImageMagick and the tool write it:
// no comments).
bool ParsePnm(const std::string& bytes, Pnm& out)
{
    std::istringstream in(bytes);
    unsigned maxval = 0;
    if (!(in >> out.magic >> out.width >> out.height >> maxval) || maxval != 255 || in.get() == EOF) return false;
    out.pixels = bytes.substr(std::size_t(in.tellg()));
    const std::size_t channels = out.magic == "P5" ? 1 : out.magic == "P6" ? 3 : 0;
    return channels && out.pixels.size() == std::size_t(out.width) * out.height * channels;
}

// Three pages of different sizes (the second smaller than the first, the
// third turned), each of rectangles in many colours, a stroked diagonal (edge
// pixels between colours) and a line of text, over parts left unpainted.
std::string PagesPdf()
{
    std::string paint;
    for (int i = 0; i < 40; ++i) {
        char rect[96];
        std::snprintf(rect, sizeof rect, "%.3f %.3f %.3f rg %d %d %.1f 7 re f\n", (i * 37 % 100) / 100.0,
                      (i * 53 % 100) / 100.0, (i * 71 % 100) / 100.0, 3 + (i % 8) * 23, 4 + (i / 8) * 11,
                      9.5 + i % 5);
        paint += rect;
    }
    paint += "0.2 0 0.6 RG 1.3 w 0 0 m 190 70 l S\nBT /F1 9 Tf 0 0 0.4 rg 5 62 Td (Pixels: odd widths) Tj ET\n";
    const std::string page = DalTest::StreamObject(paint);
    return DalTest::BuildPdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 "
            "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 201 83] /Contents 6 0 R >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 97 61] /Contents 6 0 R >>"},
        {5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 151 75] /Rotate 90 /Contents 6 0 R >>"},
        {6, page},
    });
}

// The PNG of a page decodes (by ImageMagick, not by our own reader) to the
// very pixels of its PPM or PGM, in gray and RGB, at odd widths, across a
// run of pages whose buffer is reused.
TEST(RenderTool, PngHoldsThePixelsOfThePnm)
{
    TAVRO_REQUIRE_TOOL("convert");
    Tavro::Test::TempDir dir;
    const fs::path pdf = dir / "pages.pdf";
    ASSERT_TRUE(Tavro::Test::WriteFile(pdf, PagesPdf()));
    struct Case {
        const char* model;
        const char* pnm;
        const char* sizing;
        char pngColourType;  // IHDR: 0 gray, 2 RGB
        int pages = 3;
    };
    // The last: more than 32 MiB of pixels, which are written row by row
    // rather than compressed at once.
    for (const Case& c : {Case{"rgb", "ppm", "--dpi 72", 2}, Case{"gray", "pgm", "--dpi 72", 0},
                          Case{"rgb", "ppm", "--dpi 103", 2}, Case{"gray", "pgm", "--size 1x1", 0},
                          Case{"gray", "pgm", "--size 1001x3", 0}, Case{"rgb", "ppm", "--size 333x77", 2},
                          Case{"rgb", "ppm", "--size 3501x3301", 2, 1}}) {
        SCOPED_TRACE(std::string(c.model) + " " + c.sizing);
        const std::string args =
            Q(pdf) + " --model " + c.model + " " + c.sizing + " --pages 1-" + std::to_string(c.pages);
        const std::string png = (dir / "p-%d.png").string(), pnm = (dir / ("p-%d." + std::string(c.pnm))).string();
        const auto a = Tool("render " + args + " -o " + Q(png)), b = Tool("render " + args + " -o " + Q(pnm));
        ASSERT_EQ(a.status, 0) << a.text;
        ASSERT_EQ(b.status, 0) << b.text;
        EXPECT_EQ(a.text, b.text) << "the same pages and sizes are reported";
        for (int n = 1; n <= c.pages; ++n) {
            SCOPED_TRACE("page " + std::to_string(n));
            const std::string name = "p-" + std::to_string(n);
            const std::string written = Tavro::Test::ReadFile(dir / (name + ".png"));
            ASSERT_GT(written.size(), 26u);
            EXPECT_EQ(written[25], c.pngColourType);
            const auto decoded = TestCommand::Run(
                "convert " + Q(dir / (name + ".png")) + " -depth 8 " + c.pnm + ":-", TestCommand::Errors::Drop);
            ASSERT_EQ(decoded.status, 0);
            Pnm fromPng, fromPnm;
            ASSERT_TRUE(ParsePnm(decoded.text, fromPng));
            ASSERT_TRUE(ParsePnm(Tavro::Test::ReadFile(dir / (name + "." + c.pnm)), fromPnm));
            EXPECT_EQ(fromPng.magic, fromPnm.magic);
            EXPECT_EQ(fromPng.width, fromPnm.width);
            EXPECT_EQ(fromPng.height, fromPnm.height);
            EXPECT_TRUE(fromPng.pixels == fromPnm.pixels) << "the PNG's pixels differ from the PNM's";
        }
    }
}

// Each page of a run comes out as it does drawn alone, though the run draws
// every page into one buffer; what the page leaves unpainted is white.
TEST(RenderTool, EachPageOfARunAsDrawnAlone)
{
    Tavro::Test::TempDir dir;
    const fs::path pdf = dir / "pages.pdf";
    ASSERT_TRUE(Tavro::Test::WriteFile(pdf, PagesPdf()));
    for (const char* model : {"rgb", "gray"}) {
        SCOPED_TRACE(model);
        const std::string ext = std::string(model) == "rgb" ? ".ppm" : ".pgm";
        const auto run = Tool("render " + Q(pdf) + " --dpi 90 --model " + model + " -o " + Q(dir / ("run-%d" + ext)));
        ASSERT_EQ(run.status, 0) << run.text;
        for (int n = 1; n <= 3; ++n) {
            SCOPED_TRACE("page " + std::to_string(n));
            const std::string page = std::to_string(n);
            const auto alone = Tool("render " + Q(pdf) + " --dpi 90 --model " + model + " --pages " + page + " -o " +
                                    Q(dir / ("alone-" + page + ext)));
            ASSERT_EQ(alone.status, 0) << alone.text;
            Pnm inRun, byItself;
            ASSERT_TRUE(ParsePnm(Tavro::Test::ReadFile(dir / ("run-" + page + ext)), inRun));
            ASSERT_TRUE(ParsePnm(Tavro::Test::ReadFile(dir / ("alone-" + page + ext)), byItself));
            EXPECT_EQ(inRun.width, byItself.width);
            EXPECT_EQ(inRun.height, byItself.height);
            EXPECT_TRUE(inRun.pixels == byItself.pixels);
            // The top right corner as shown holds no paint on any page.
            const std::size_t channels = ext == ".ppm" ? 3 : 1;
            const std::size_t corner = (std::size_t(inRun.width) - 1) * channels;
            for (std::size_t i = corner; i < corner + channels; ++i) EXPECT_EQ(inRun.pixels.at(i), '\xff');
        }
    }
}

TEST(RenderTool, AnOutputThereIsReplacedByANewFileAndALinkWrittenThrough)
{
    Tavro::Test::TempDir dir;
    const fs::path pdf = dir / "pages.pdf";
    ASSERT_TRUE(Tavro::Test::WriteFile(pdf, PagesPdf()));
    const fs::path out = dir / "page.ppm", other = dir / "other.ppm", target = dir / "target.ppm",
                   link = dir / "link.ppm";
    ASSERT_TRUE(Tavro::Test::WriteFile(out, std::string(100000, 'x')));
    fs::create_hard_link(out, other);
    ASSERT_TRUE(Tavro::Test::WriteFile(target, "old"));
    fs::create_symlink(target, link);
    for (const fs::path& p : {out, link}) {
        const auto run = Tool("render " + Q(pdf) + " --pages 1 --dpi 90 -o " + Q(p));
        ASSERT_EQ(run.status, 0) << run.text;
    }
    Pnm written, through;
    EXPECT_TRUE(ParsePnm(Tavro::Test::ReadFile(out), written));
    EXPECT_EQ(Tavro::Test::ReadFile(other), std::string(100000, 'x'));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(ParsePnm(Tavro::Test::ReadFile(target), through));
}

// A file that cannot be made or written whole is an error naming the file
// and the reason (exit 1), and no part of it is left behind.
TEST(RenderTool, UnwritableOutputIsNamedWithItsReason)
{
    Tavro::Test::TempDir dir;
    const fs::path pdf = dir / "pages.pdf";
    ASSERT_TRUE(Tavro::Test::WriteFile(pdf, PagesPdf()));
    ASSERT_TRUE(Tavro::Test::WriteFile(dir / "file.txt", "x"));
    struct Case {
        std::string shell;  // before the command
        fs::path out;
        std::string reason;
        std::string size = "600x400";
    };
    // The file size limit (with its signal ignored) lets a write fail half way.
    const std::string limit = "trap '' XFSZ; ulimit -f 4; ";
    const std::vector<Case> cases = {
        {"", dir / "missing" / "p.png", "no such folder"},
        {"", dir / "missing" / "p.ppm", "no such folder"},
        {"", dir / "file.txt" / "p.png", "not a directory"},
        {"", dir / "file.txt" / "p.pgm", "not a directory"},
        {limit, dir / "big.png", "file too large"},
        {limit, dir / "big.ppm", "file too large"},
        {limit, dir / "huge.png", "file too large", "3501x3301"},  // written row by row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shell + c.out.string());
        const std::string model = c.out.extension() == ".pgm" ? "gray" : "rgb";
        const auto r = TestCommand::Run(c.shell + "'" + TAVRO_TOOL + "' render " + Q(pdf) + " --pages 1 --size " + c.size +
                                        " --model " + model + " -o " + Q(c.out));
        EXPECT_EQ(r.status, 1) << r.text;
        EXPECT_NE(r.text.find("tavro-tool: cannot write " + c.out.string() + ": " + c.reason + "\n"), std::string::npos)
            << r.text;
        EXPECT_TRUE(r.text.rfind("page 1: ", 0) != 0 && r.text.find("\npage 1: ") == std::string::npos)
            << "the page is reported as written";
        EXPECT_FALSE(fs::exists(c.out));
    }
}

}  // namespace RenderToolTest
