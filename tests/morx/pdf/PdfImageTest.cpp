// The conversion image over raw samples and image XObjects: regions,
// masks, short data and the bitmap holder's turns.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MorxStarted.h"
#include "TestUtil.h"
#include "morx/pdf/Image.h"
#include "varn/adp/Image.h"
#include "varn/adp/Resource.h"
#include "varn/cos/DocumentTestUtil.h"
#include "varn/dal/Document.h"
#include "varn/dal/Page.h"
#include "varn/dal/helpers/Resources.h"
#include "varn/io/Buffers.h"

namespace {

using namespace Corvane;
using Tavro::Test::CodeOf;
using Tavro::Test::StreamObject;

TEST(MorxImageConverter, TurnsAndFlips)
{
    // 3 x 2 gray: 1 2 3 / 4 5 6.
    const std::uint8_t px[] = {1, 2, 3, 0, 4, 5, 6, 0};
    struct Case {
        std::int16_t turn;
        bool flip;
        std::uint32_t w, h;
        std::vector<std::uint8_t> out;
    };
    const Case cases[] = {
        {0, false, 3, 2, {1, 2, 3, 4, 5, 6}},   {0, true, 3, 2, {4, 5, 6, 1, 2, 3}},
        {90, false, 2, 3, {4, 1, 5, 2, 6, 3}},  {180, false, 3, 2, {6, 5, 4, 3, 2, 1}},
        {270, false, 2, 3, {3, 6, 2, 5, 1, 4}},
        // Flipped, the rows are bottom up (4 5 6 / 1 2 3), then turned.
        {-90, true, 2, 3, {6, 3, 5, 2, 4, 1}},  {90, true, 2, 3, {1, 4, 2, 5, 3, 6}},
        {180, true, 3, 2, {3, 2, 1, 6, 5, 4}},
    };
    for (const Case& c : cases) {
        Morx::ImageConverter b(px, 3, 2, 8, 4, c.flip, &c.turn);
        EXPECT_EQ(b.Width(), c.w) << c.turn;
        EXPECT_EQ(b.Height(), c.h) << c.turn;
        EXPECT_EQ(b.Pixels(), c.out) << c.turn << c.flip;
    }
    EXPECT_EQ(Morx::ImageConverter(px, 3, 2, 8, 4, false, nullptr).Palette()[200], 0xFFC8C8C8u);
    const std::int16_t odd = 45;
    // Refusals, with the offending pixel size, row length or turn as data.
    struct Refusal {
        const std::uint8_t* data;
        std::uint32_t w, h, bits, stride;
        const std::int16_t* turn;
        std::wstring data1;
    };
    const Refusal refusals[] = {
        {nullptr, 3, 2, 8, 4, nullptr, L""}, {px, 0, 2, 8, 4, nullptr, L""},  {px, 3, 0, 8, 4, nullptr, L""},
        {px, 3, 2, 16, 6, nullptr, L"16"},   {px, 3, 2, 24, 8, nullptr, L"8"}, {px, 3, 2, 8, 4, &odd, L"45"},
    };
    for (const Refusal& r : refusals) {
        std::wstring data;
        EXPECT_EQ(CodeOf([&] { Morx::ImageConverter(r.data, r.w, r.h, r.bits, r.stride, false, r.turn); }, &data),
                  "Morx::wrongParam")
            << r.bits << " " << r.stride;
        EXPECT_EQ(data, r.data1) << r.bits << " " << r.stride;
    }
}

TEST(MorxPdfImage, RawRegions)
{
    // 100 x 50 gray, each sample its column.
    std::vector<std::uint8_t> samples(100 * 50);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::uint8_t(i % 100);
    struct Case {
        double region[4];
        std::uint32_t w, h;
        std::uint8_t first, last;  // first and last pixel of the top row
        bool warned;
    };
    const Case cases[] = {
        {{0, 0, 1, 1}, 100, 50, 0, 99, false},
        {{0.5, 0.5, 0.5, 0.5}, 50, 25, 50, 99, false},
        {{0.9, 0, 0.5, 1}, 50, 50, 90, 255, true},  // past the right edge: white
        {{-1, 0, 1e9, 1}, 100, 50, 0, 99, false},
    };
    Morx::PDF::Image raw(samples.data(), samples.size(), 100, 50);
    for (const Case& c : cases) {
        const auto b = raw.ProduceImage(0, c.region, false, 0, 0);
        ASSERT_TRUE(b) << c.region[0];
        EXPECT_EQ(b->Width(), c.w) << c.region[0];
        EXPECT_EQ(b->Height(), c.h) << c.region[0];
        EXPECT_EQ(b->Pixels().front(), c.first) << c.region[0];
        EXPECT_EQ(b->Pixels()[c.w - 1], c.last) << c.region[0];
        EXPECT_EQ(!raw.Warnings().empty(), c.warned) << c.region[0];
    }
    const double none[4] = {0, 0, 0, 1};
    EXPECT_FALSE(raw.ProduceImage(0, none, false, 0, 0));
    // Raw samples one row short of the model's rows: the last row white.
    Morx::PDF::Image shortRaw(samples.data(), 100 * 49, 100, 50);
    const double all[4] = {0, 0, 1, 1};
    const auto b = shortRaw.ProduceImage(0, all, false, 0, 0);
    EXPECT_EQ(b->Pixels()[49 * 100 + 3], 255);
    EXPECT_EQ(b->Pixels()[48 * 100 + 3], 3);
    EXPECT_FALSE(shortRaw.Warnings().empty());
    EXPECT_EQ(CodeOf([&] { Morx::PDF::Image(nullptr, 1, 1, 1); }), "Morx::wrongParam");
    EXPECT_EQ(CodeOf([&] { raw.ProduceImage(0, all, false, 0, 5); }), "Morx::inconsistency");
}

// Image XObjects of one page, by resource name.
class MorxPdfImageXObjects : public Tavro::Test::MorxStarted {
protected:
    void Open(const std::vector<std::pair<std::string, std::string>>& images)
    {
        DocumentTest::PdfBuilder pdf;
        pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        std::string names;
        int n = 10;
        for (const auto& [name, body] : images) {
            names += "/" + name + " " + std::to_string(n) + " 0 R ";
            pdf.Add(n++, body);
        }
        pdf.Add(3, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << " + names + ">> >> >>");
        bytes = pdf.Build();
        doc = std::make_unique<Varn::DAL::Document>(std::make_shared<Varn::IO::StringBuffer>(bytes), nullptr,
                                                    nullptr, nullptr);
    }
    std::shared_ptr<Morx::ImageConverter> Bitmap(const std::string& name, std::uint32_t fill, int model,
                                                 const double region[4], Bast::Errors* warnings = nullptr)
    {
        auto lock = doc->Lock();
        const auto resources = Varn::DAL::PageGetResourcesADP(doc->GetPage(1)->GetHandle());
        Morx::PDF::Image image(doc->GetCore(), resources->xObject->entries1.at(name));
        auto b = image.ProduceImage(fill, region, false, 0, model);
        if (warnings) *warnings = image.Warnings();
        return b;
    }
    std::string bytes;
    std::unique_ptr<Varn::DAL::Document> doc;
};

TEST_F(MorxPdfImageXObjects, MasksAndShortData)
{
    const std::string mask = "/Type /XObject /Subtype /Image /Width 8 /Height 2 /ImageMask true";
    Open({{"Plain", StreamObject(mask, "\xF0\x0F")},
          {"Inverted", StreamObject(mask + " /Decode [1 0]", "\xF0\x0F")},
          {"Short", StreamObject(mask, "\xF0")},
          {"Rgb", StreamObject("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                         "/BitsPerComponent 8",
                         std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 9))},
          {"Tall", StreamObject("/Type /XObject /Subtype /Image /Width 1 /Height 4 /ColorSpace /DeviceRGB "
                                "/BitsPerComponent 8",
                                std::string("\x00\x00\xFF\x00\x00", 5))}});
    const double all[4] = {0, 0, 1, 1};
    // Sample 0 paints unless Decode is [1 0]; a one-component target gets
    // gray from the fill colour's luminance.
    auto b = Bitmap("Plain", 0x2040FF, 2, all);
    ASSERT_EQ(b->Pixels().size(), 8u * 2 * 3);
    EXPECT_EQ(b->Pixels()[0], 255);
    EXPECT_EQ(b->Pixels()[4 * 3], 0x20);
    EXPECT_EQ(b->Pixels()[4 * 3 + 2], 0xFF);
    b = Bitmap("Inverted", 0x2040FF, 2, all);
    EXPECT_EQ(b->Pixels()[0], 0x20);
    EXPECT_EQ(b->Pixels()[4 * 3], 255);
    b = Bitmap("Plain", 0x000000, 0, all);
    ASSERT_EQ(b->Pixels().size(), 16u);
    EXPECT_EQ(b->Pixels()[4], 0);
    EXPECT_EQ(b->Pixels()[0], 255);
    EXPECT_EQ(Bitmap("Plain", 0xFFFFF0, 0, all)->Pixels()[4], 255);
    // A mask one row short: that row white, with a warning.
    Bast::Errors warnings;
    b = Bitmap("Short", 0, 0, all, &warnings);
    EXPECT_EQ(b->Pixels()[4], 0);
    EXPECT_EQ(b->Pixels()[8 + 0], 255);
    EXPECT_FALSE(warnings.empty());
    // Colour samples into RGB; the second row lacks a pixel, so the first
    // (the last complete one) is shown again in its place.
    b = Bitmap("Rgb", 0, 2, all, &warnings);
    EXPECT_EQ(b->Pixels(), (std::vector<std::uint8_t>{255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0}));
    EXPECT_FALSE(warnings.empty());
    // A region wholly below the data repeats the data's last complete row;
    // every missing row of a taller image does the same.
    const double lower[4] = {0, 0.5, 1, 0.5};
    b = Bitmap("Rgb", 0, 2, lower);
    EXPECT_EQ(b->Pixels(), (std::vector<std::uint8_t>{255, 0, 0, 0, 255, 0}));
    b = Bitmap("Tall", 0, 2, all);
    EXPECT_EQ(b->Pixels(), (std::vector<std::uint8_t>{0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255}));
    b = Bitmap("Rgb", 0, 0, all);
    EXPECT_EQ(b->Pixels().size(), 4u);
    EXPECT_LT(b->Pixels()[0], 128);  // red as gray
    const double corner[4] = {0.5, 0.5, 1, 1};
    b = Bitmap("Rgb", 0, 2, corner, &warnings);
    EXPECT_EQ(b->Width(), 2u);
    // The one pixel inside the image lies in the missing row: it repeats the
    // first row's pixel above it; what lies past the edge is white padding.
    EXPECT_EQ(b->Pixels(), (std::vector<std::uint8_t>{0, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255}));
    EXPECT_FALSE(warnings.empty());
}

}  // namespace
