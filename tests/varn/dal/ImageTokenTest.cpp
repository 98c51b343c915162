#include <cmath>
#include <functional>

#include "tests/TestCommand.h"
#include "tests/varn/dal/TokenTestUtil.h"
#include "varn/dal/ImageToken.h"

namespace {

using namespace TokenTest;
using Tavro::Test::CodeOf;
using UserPoint = DAL::Token::UserPoint;

class ImageTokens : public TokenFixture {};

TEST_F(ImageTokens, HitTestAndBox)
{
    Load("q 200 0 0 100 50 50 cm /Im0 Do Q");
    const auto image = Make<DAL::ImageToken>(2);
    EXPECT_EQ(image->GetKind(), DAL::Token::kImageToken);
    struct {
        UserPoint p;
        bool inside;
    } points[] = {{{150, 100}, true}, {{250, 100}, true}, {{50, 50}, true}, {{251, 100}, false}, {{150, 49}, false}};
    for (const auto& c : points) EXPECT_EQ(image->IsInside(c.p), c.inside) << c.p.x << " " << c.p.y;
    EXPECT_EQ(image->GetBoundingRectO(), DAL::Token::OwnRect(0, 0, 1, 1));
    EXPECT_EQ(image->GetBoundingRectF(), DAL::Token::UserRect(50, 50, 250, 150));
    // turned by 30 degrees: a larger box, whose corners are off the image
    image->Rotate({150, 100}, 30);
    const DAL::Token::UserRect box = image->GetBoundingRectF();
    EXPECT_LT(box.x0, 50);
    EXPECT_GT(box.x1, 250);
    EXPECT_LT(box.y0, 50);
    EXPECT_GT(box.y1, 150);
    EXPECT_TRUE(image->IsInside({150, 100}));
    for (const UserPoint corner : {UserPoint{box.x0, box.y0}, UserPoint{box.x1, box.y0}, UserPoint{box.x1, box.y1},
                                   UserPoint{box.x0, box.y1}})
        EXPECT_FALSE(image->IsInside(corner));
}

TEST_F(ImageTokens, OnlyImageOperators)
{
    Load("2 w q 10 0 0 10 0 0 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI Q");
    std::wstring data;
    EXPECT_EQ(CodeOf([&] { Make<DAL::ImageToken>(0); }, &data), kWrongParam);
    EXPECT_EQ(data, L"13");
    // an inline image is one too, resources or not
    const auto inlineImage = Make<DAL::ImageToken>(3);
    EXPECT_TRUE(inlineImage->IsInside({5, 5}));
    inlineImage->Translate({1, 0});
    EXPECT_EQ(inlineImage->GetBoundingRectF(), DAL::Token::UserRect(1, 0, 11, 10));
}

TEST_F(ImageTokens, DeleteAndUndo)
{
    Load("q 200 0 0 100 50 50 cm /Im0 Do Q 0 0 1 1 re f");
    const auto image = Make<DAL::ImageToken>(2);
    doc->TakeSnapshot();
    image->Delete();
    EXPECT_TRUE(image->IsNull());
    EXPECT_EQ(Text(), "q 200 0 0 100 50 50 cm Q 0 0 1 1 re f");
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { image->IsInside({100, 100}); }, [&] { image->GetBoundingRectO(); }, [&] { image->Delete(); },
             [&] { image->Render(nullptr, 1, 1, 3, {}, false, 3, {0, 0, 1, 1}, {}); }})
        EXPECT_EQ(CodeOf(call), "Varn::ERR_OBJECT_NOT_FOUND");
    doc->Undo(false);
    EXPECT_FALSE(image->IsNull());
    EXPECT_TRUE(image->IsInside({100, 100}));
    EXPECT_EQ(Text(), "q 200 0 0 100 50 50 cm /Im0 Do Q 0 0 1 1 re f");
}

// The image alone, placed as on the page: the page's blue fill is not drawn.
TEST_F(ImageTokens, RenderDrawsTheImageAlone)
{
    struct Case {
        const char* content;
        std::size_t token;
        // the image's lower-left pixel on a 4 x 4 raster of the box 0 0 4 4
        // (a positive stride: rows from the bottom up)
        int x0, y0;
        int scale;
    } cases[] = {
        {"0 0 1 rg 0 0 4 4 re f q 2 0 0 2 0 0 cm /Im0 Do Q", 5, 0, 0, 1},
        {"0 0 1 rg 0 0 4 4 re f q 2 0 0 2 2 1 cm /Im0 Do Q", 5, 2, 1, 1},
        // the identity CTM: the unit square, drawn without a cm
        {"0 0 1 rg 0 0 4 4 re f /Im0 Do", 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Load(c.content);
        const std::string before = Text();
        const auto image = Make<DAL::ImageToken>(c.token);
        std::vector<unsigned char> pixels(4 * 4 * 3, 0);
        image->Render(pixels.data(), 4, 4, 3, {}, false, 12, {0, 0, 4, 4}, {});
        EXPECT_EQ(Text(), before);
        auto at = [&](int x, int y) {
            const unsigned char* p = &pixels[(y * 4 + x) * 3];
            return std::vector<int>{p[0], p[1], p[2]};
        };
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                std::vector<int> want = kWhite;
                if (c.scale == 1 && x >= c.x0 && x < c.x0 + 2 && y >= c.y0 && y < c.y0 + 2) {
                    const int u = x - c.x0, v = y - c.y0;
                    want = v == 1 ? (u == 0 ? kRed : kGreen) : (u == 0 ? kBlue : kWhite);
                }
                if (c.scale == 0 && x == c.x0 && y == c.y0) continue;  // the whole image in one pixel
                EXPECT_EQ(at(x, y), want) << c.content << " at " << x << "," << y;
            }
        }
    }
}

// pdftoppm's pixels (-r 72: one per unit) of a file's first page, top row first.
struct Pixmap {
    int width = 0, height = 0;
    std::string rgb;
    std::string At(int x, int y) const { return rgb.substr((static_cast<std::size_t>(y) * width + x) * 3, 3); }
};

Pixmap Rasterize(const std::filesystem::path& pdf, const std::filesystem::path& root)
{
    const auto out = TestCommand::Run("pdftoppm -r 72 -singlefile '" + pdf.string() + "' '" + root.string() + "'");
    EXPECT_EQ(out.status, 0) << out.text;
    const std::string ppm = Tavro::Test::ReadFile(root.string() + ".ppm");
    Pixmap p;
    int maxValue = 0, used = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &p.width, &p.height, &maxValue, &used) != 3) {
        ADD_FAILURE() << "no pixmap from " << pdf;
        return p;
    }
    p.rgb = ppm.substr(static_cast<std::size_t>(used) + 1);
    EXPECT_EQ(p.rgb.size(), static_cast<std::size_t>(p.width) * p.height * 3);
    return p;
}

// A whole-pixel move as other readers see it: the image shifted inside its
// new box, the rest of the page as it was (outside a 2-pixel band around
// the old and new boxes), and a file qpdf finds clean.
TEST_F(ImageTokens, WholePixelMoveAsPopplerDrawsIt)
{
    TAVRO_REQUIRE_TOOL("pdftoppm");
    TAVRO_REQUIRE_TOOL("qpdf");
    Tavro::Test::TempDir dir;
    const std::string ops = "0 1 0 rg 60 60 20 20 re f q 20 0 0 20 10 10 cm /Im0 Do Q 0 0 1 rg 40 5 10 10 re f";
    Load(ops);
    ASSERT_TRUE(Tavro::Test::WriteFile(dir / "in.pdf", *buffers.back()));
    Make<DAL::ImageToken>(5)->Translate({5, 7});
    doc->SaveAs(dir.WPath("out.pdf"), nullptr);
    const auto check = TestCommand::Run("qpdf --check '" + (dir / "out.pdf").string() + "'");
    EXPECT_EQ(check.status, 0) << check.text;
    EXPECT_EQ(check.text.find("WARNING"), std::string::npos) << check.text;
    const Pixmap before = Rasterize(dir / "in.pdf", dir / "in"), after = Rasterize(dir / "out.pdf", dir / "out");
    ASSERT_EQ(before.width, 300);
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    const int h = before.height;
    // boxes in pixel rows from the top: old x 10..30, y 10..30; new x 15..35, y 17..37
    auto inBox = [&](int x, int y, int x0, int y0, int x1, int y1, int band) {
        return x >= x0 - band && x < x1 + band && y >= h - y1 - band && y < h - y0 + band;
    };
    int shifted = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < before.width; ++x) {
            if (inBox(x, y, 15, 17, 35, 37, -2)) {
                ++shifted;
                ASSERT_EQ(after.At(x, y), before.At(x - 5, y + 7)) << x << "," << y;
            } else if (!inBox(x, y, 10, 10, 30, 30, 2) && !inBox(x, y, 15, 17, 35, 37, 2)) {
                ASSERT_EQ(after.At(x, y), before.At(x, y)) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(shifted, 16 * 16);
}

// Raw inline images in content saved through the editing layer: coded
// without loss (Flate, CCITT), an image with a filter kept as read, a file
// qpdf finds clean and a page poppler draws as before.
TEST_F(ImageTokens, RawInlineImagesSurviveASaveCodedLosslessly)
{
    TAVRO_REQUIRE_TOOL("pdftoppm");
    TAVRO_REQUIRE_TOOL("qpdf");
    Tavro::Test::TempDir dir;
    const std::string rgb("\xff\x00\x00\x00\xff\x00\x00\x00\xff\x20\x40\x60", 12);
    const std::string bits("\xf0\x0f\x3c\xc3\x0f\xf0\xaa\x55", 8);
    const std::string ops = "q 40 0 0 40 10 10 cm BI /W 2 /H 2 /CS /RGB /BPC 8 ID " + rgb +
                            "\r\nEI Q q 64 0 0 16 60 10 cm BI /W 16 /H 4 /CS /G /BPC 1 ID " + bits +
                            "\r\nEI Q q 40 0 0 20 10 60 cm BI /W 2 /H 1 /CS /G /BPC 8 /F /AHx ID 30c0> EI Q";
    Load(ops);
    ASSERT_TRUE(Tavro::Test::WriteFile(dir / "in.pdf", *buffers.back()));
    // A move there and back: the content is saved, the page draws the same.
    const auto image = Make<DAL::ImageToken>(2);
    image->Translate({5, 0});
    image->Translate({-5, 0});
    doc->SaveAs(dir.WPath("out.pdf"), nullptr);
    const auto check = TestCommand::Run("qpdf --check '" + (dir / "out.pdf").string() + "'");
    EXPECT_EQ(check.status, 0) << check.text;
    EXPECT_EQ(check.text.find("WARNING"), std::string::npos) << check.text;
    const auto qdf = TestCommand::Run("qpdf --qdf --object-streams=disable '" + (dir / "out.pdf").string() + "' -",
                                      TestCommand::Errors::Drop);
    for (const char* coded : {"/F /Fl ID ", "/F /CCF /DP << ", "/F /AHx ID 30c0>\r\nEI"})
        EXPECT_NE(qdf.text.find(coded), std::string::npos) << coded;
    EXPECT_EQ(qdf.text.find(rgb), std::string::npos) << "the RGB samples are written raw";
    const Pixmap before = Rasterize(dir / "in.pdf", dir / "in"), after = Rasterize(dir / "out.pdf", dir / "out");
    ASSERT_EQ(before.width, 300);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_TRUE(after.rgb == before.rgb) << "the page draws differently after the save";
    // Not blank: the images are there to compare.
    EXPECT_NE(before.At(20, 300 - 20), before.At(200, 200));
}

}  // namespace
