// The conversion options: defaults, checked setters and copies.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "TestUtil.h"
#include "morx/Options.h"

namespace {

using Corvane::Morx::Options;
using Tavro::Test::CodeOf;

// Pins the default conversion options and the rules for changing them. A checked setter reports a
// refused value as an error and keeps the old one, which the tables show by giving each case a new
// object and looking for the default afterwards. The last test treats the options as a plain
// value: copies do not follow each other, and SetDefaults also takes back fields that were written
// directly.
TEST(MorxOptions, Defaults)
{
    const Options o;
    EXPECT_EQ(o.GetHeaderSize(), 36.0);
    EXPECT_EQ(o.GetFooterSize(), 36.0);
    EXPECT_EQ(o.DSVDelimiter, L",");
    EXPECT_EQ(o.FilesSuffix, L"_files");
    EXPECT_EQ(o.Separator, L"-");
    EXPECT_EQ(o.MiscText, L"");
    EXPECT_EQ(o.GetAnalysisMode(), 2);
    EXPECT_EQ(o.GetMaxCharScale(), 150);
    EXPECT_EQ(o.Scale, 1.0);
    EXPECT_EQ(o.GetAutoRotationPercent(), 10.0);
    EXPECT_EQ(o.TextLineBreak, 0);
    EXPECT_EQ(o.TextFileEncoding, 2);
    // One sum covers four margins: a single margin other than zero makes it fail.
    EXPECT_EQ(o.MarginLeft + o.MarginRight + o.MarginTop + o.MarginBottom, 0.0);
    EXPECT_EQ(o.GetImageResolution(), 150);
    EXPECT_EQ(o.GetJPEGQuality(), 90);
    EXPECT_EQ(o.GetHeaderFooterTolerance(), 12.0);
    EXPECT_EQ(o.MaxHeaderFooterFontSize, 20.0);
    EXPECT_EQ(o.MaxHeaderSize, 108.0);
    EXPECT_EQ(o.MaxFooterSize, 108.0);
    EXPECT_EQ(o.HeaderFooterSamplePages, 6);
    EXPECT_EQ(o.GetRowsBetweenPages(), 1);
    EXPECT_EQ(o.DateOrder, 0);
    EXPECT_EQ(o.GetAnalysisPercent(), 125.0);
    EXPECT_EQ(o.GetAnalysisValueA(), 3.5);
    // An exact comparison works, since the stored default and the literal are the same double.
    EXPECT_EQ(o.GetPathTolerance(), 0.01);
    EXPECT_FALSE(o.ConvertInvisibleText);
    EXPECT_TRUE(o.DrawerSwitchB);
    EXPECT_FALSE(o.GetDrawerSwitchA());
    EXPECT_EQ(o.GetLayoutSettings().layoutPassMode, 0);
    EXPECT_EQ(o.GetLayoutSettings().valueB, 300);
    EXPECT_EQ(o.GetLayoutSettings().factor, 1.0);
    EXPECT_EQ(o.SecondarySettings.valueC, 300);
}

TEST(MorxOptions, BandSizes)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        bool accepted;
    };
    // Zero belongs to the range and the largest finite double is accepted, so the limits are "not
    // negative" and "finite". NaN needs its own row because each ordered comparison with it is
    // false, and a plain "value < 0" would let it pass.
    const Case cases[] = {
        {0.0, true},
        {72.5, true},
        {std::numeric_limits<double>::max(), true},
        {-0.5, false},
        {inf, false},
        {-inf, false},
        {std::nan(""), false},
    };
    for (const Case& c : cases) {
        Options o;
        const std::string header = CodeOf([&] { o.SetHeaderSize(c.value); });
        const std::string footer = CodeOf([&] { o.SetFooterSize(c.value); });
        if (c.accepted) {
            EXPECT_EQ(header, Tavro::Test::kNone) << c.value;
            EXPECT_EQ(footer, Tavro::Test::kNone) << c.value;
            EXPECT_EQ(o.GetHeaderSize(), c.value);
            EXPECT_EQ(o.GetFooterSize(), c.value);
        } else {
            EXPECT_EQ(header, "Morx::outOfRange") << c.value;
            EXPECT_EQ(footer, "Morx::outOfRange") << c.value;
            // The check comes before the assignment, so a refused value leaves the default of 36.
            EXPECT_EQ(o.GetHeaderSize(), 36.0);
            EXPECT_EQ(o.GetFooterSize(), 36.0);
        }
    }
}

TEST(MorxOptions, Delimiter)
{
    struct Case {
        const wchar_t* text;
        bool accepted;
    };
    // A delimiter may have several characters but must not be empty or contain a double quote. The
    // last row shows that the whole text is searched, not just its first character.
    const Case cases[] = {{L"\t", true}, {L";", true}, {L" | ", true}, {L"", false}, {L"\"", false}, {L"a\"b", false}};
    for (const Case& c : cases) {
        Options o;
        std::wstring data;
        // The second argument receives the data carried by the error, which for a refused
        // delimiter is the refused text itself.
        const std::string code = CodeOf([&] { o.SetDSVDelimiter(c.text); }, &data);
        if (c.accepted) {
            EXPECT_EQ(code, Tavro::Test::kNone);
            EXPECT_EQ(o.DSVDelimiter, c.text);
        } else {
            EXPECT_EQ(code, "Morx::wrongParam");
            EXPECT_EQ(data, c.text);
            EXPECT_EQ(o.DSVDelimiter, L",");
        }
    }
}

TEST(MorxOptions, CopiesAreIndependentAndDefaultsReturn)
{
    Options a;
    Options b = a;
    b.SetDSVDelimiter(L"\t");
    b.FilesSuffix = L"_x";
    b.Scale = 2;
    EXPECT_EQ(a.DSVDelimiter, L",");
    EXPECT_EQ(a.FilesSuffix, L"_files");
    a = b;
    EXPECT_EQ(a.DSVDelimiter, L"\t");
    // Assigning an object to itself must keep its strings; the reference makes the self-assignment
    // look like any other.
    const Options& self = a;
    a = self;
    EXPECT_EQ(a.FilesSuffix, L"_x");
    // Both kinds of change have to go: the delimiter set through its setter, and the scale and
    // suffix written straight to the fields.
    a.SetDefaults();
    EXPECT_EQ(a.DSVDelimiter, L",");
    EXPECT_EQ(a.Scale, 1.0);
    EXPECT_EQ(a.FilesSuffix, L"_files");
    a.SetWriterFlagB(true);
    EXPECT_TRUE(a.GetWriterFlagB());
}

}  // namespace
