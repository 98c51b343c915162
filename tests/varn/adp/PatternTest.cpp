/*
 * Builds small PDF objects from text and checks how tiling patterns (streams) and shading patterns
 * (dictionaries) are read, told apart, walked and written back. A constructor shows a refusal as
 * an error code, while GetSwapablePtr gives a handle to test. Serialize is compared with the
 * source text, so entries that a class cannot interpret must still come out. Three tests work on
 * an in-memory TextStore; the last one starts the library, saves a whole file and has qpdf check
 * it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "tests/TestCommand.h"
#include "tests/TestUtil.h"
#include "tests/varn/adp/GraphicsTestUtil.h"
#include "varn/adp/Pattern.h"
#include "varn/adp/Walk.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;

namespace pattern_test {

constexpr const char* kPatternSyntax = "Varn::ERR_PDF_SYNTAX";

// Makes the text of a tiling pattern stream. The entries come without << and >>, and the default
// cell fills a 10 by 10 square, the size of the box in kTilingKeys.
std::string Tiling(const std::string& entries, const std::string& cell = "0 0 10 10 re f")
{
    return StreamText(entries, cell);
}

// Complete but for Resources, which a tiling pattern must have: the case that uses these keys
// alone is refused. The trailing space lets a test append further entries directly.
const std::string kTilingKeys = "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 ";

}  // namespace pattern_test

using namespace pattern_test;

TEST(AdpPattern, TilingPatternsAreCheckedAndKeptAsRead)
{
    // The code none means that the constructor accepts the object; usable is looked at only then.
    // An absent key and a bad value can differ: without XStep the object is refused, with XStep 0
    // it is accepted and IsUsable answers false. Type may be absent, but another type is refused.
    const struct {
        std::string body;
        const char* code;
        bool usable;
    } cases[] = {
        {Tiling("/Type /Pattern " + kTilingKeys + "/Resources << >>"), "none", true},
        {Tiling(kTilingKeys + "/Resources 2 0 R /Matrix [2 0 0 2 5 5]"), "none", true},
        {Tiling("/Type /XObject " + kTilingKeys + "/Resources << >>"), kPatternSyntax, false},
        {Tiling("/PatternType 2 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>"),
         kPatternSyntax, false},
        {Tiling("/PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>"), kPatternSyntax,
         false},
        {Tiling("/PatternType 1 /PaintType 3 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>"),
         kPatternSyntax, false},
        {Tiling("/PatternType 1 /PaintType 2 /TilingType 0 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>"),
         kPatternSyntax, false},
        {Tiling("/PatternType 1 /PaintType 2 /TilingType 3 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>"),
         "none", true},
        {Tiling("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /YStep 10 /Resources << >>"),
         kPatternSyntax, false},
        {Tiling(kTilingKeys), kPatternSyntax, false},
        {"<< " + kTilingKeys + "/Resources << >> >>", kPatternSyntax, false},
        // Kept as read and reported unusable: a step of 0, a malformed box
        // or matrix; a name for Resources leaves the member empty.
        {Tiling("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 0 /YStep 10 /Resources << >>"),
         "none", false},
        {Tiling("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 0 /Resources << >>"),
         "none", false},
        {Tiling("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10 1] /XStep 10 /YStep 10 /Resources << >>"),
         "none", false},
        {Tiling("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 0 10] /XStep 10 /YStep 10 /Resources << >>"),
         "none", false},
        {Tiling(kTilingKeys + "/Resources << >> /Matrix [1 0 0 1 0]"), "none", false},
        {Tiling(kTilingKeys + "/Resources /None"), "none", true},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, c.body + ""}, {2, "<< /ProcSet [/PDF] >>"}});
        const COS::ObjectPtr source = doc.Get(1);
        EXPECT_EQ(CodeOf([&] { ADP::Stream_Pattern_Type1(doc, source); }), c.code) << c.body;
        if (std::string(c.code) != "none") continue;
        ADP::Stream_Pattern_Type1 p(doc, source);
        EXPECT_EQ(p.IsUsable(), c.usable) << c.body;
        // Only the last case contains /None, so resources must be empty there and set in the other
        // accepted cases, the one with a reference included.
        EXPECT_EQ(p.resources.IsSet(), c.body.find("/None") == std::string::npos) << c.body;
        EXPECT_EQ(ToText(*p.Serialize()), ToText(*source)) << "as read: " << c.body;
    }

    TextStore doc({{1, Tiling(kTilingKeys + "/Resources << >> /Matrix [1 0 0 1 0 0] /Private 7")}});
    ADP::Stream_Pattern_Type1 p(doc, doc.Get(1));
    EXPECT_EQ(p.GetData(), "0 0 10 10 re f");
    // Changed members replace their old entries, TilingType 1 by 3 and XStep 10 by 12.5, while the
    // unknown key Private and the cell data come through untouched.
    p.tilingType = 3;
    p.xStep = 12.5;
    const COS::ObjectPtr out = p.Serialize();
    EXPECT_EQ(out->GetDictionary().Get("TilingType")->Text(), "3");
    EXPECT_EQ(out->GetDictionary().Get("XStep")->Text(), "12.5");
    EXPECT_EQ(out->GetDictionary().Get("Private")->Text(), "7");
    EXPECT_EQ(out->Text(), "0 0 10 10 re f");
}

TEST(AdpPattern, ShadingPatternsAndDispatch)
{
    // Object 1 is a complete shading pattern. Objects 4, 5 and 11 lack a shading in three ways: a
    // reference to the absent object 9, a function in its place, and no entry. Object 6 is a
    // dictionary with the PatternType of a tiling pattern, and 10 mixes kinds for the dispatch.
    TextStore doc({{1, "<< /Type /Pattern /PatternType 2 /Shading 2 0 R /ExtGState << /CA 0.5 >> /Private 1 >>"},
                   {2, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function 3 0 R >>"},
                   {3, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"},
                   {4, "<< /PatternType 2 /Shading 9 0 R /Matrix [1 0 0 1 0 0] >>"},
                   {5, "<< /PatternType 2 /Shading 3 0 R >>"},
                   {6, "<< /PatternType 1 /Shading 2 0 R >>"},
                   {7, Tiling(kTilingKeys + "/Resources << >>")},
                   {8, StreamText("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "")},
                   {10, "<< /Pattern << /Sh 1 0 R /Ti 7 0 R /Xo 8 0 R /Bad 4 0 R /Odd 6 0 R /Direct << /PatternType "
                        "2 >> >> >>"},
                   {11, "<< /PatternType 2 >>"}});
    ADP::Dictionary_Pattern_Type2 sp(doc, doc.Get(1));
    ASSERT_TRUE(sp.shading);
    EXPECT_EQ(sp.shading->shadingType, 2);
    ASSERT_TRUE(sp.extGState);
    EXPECT_EQ(sp.extGState->strokeAlpha, 0.5);
    EXPECT_EQ(ToText(*sp.Serialize()), ToText(*doc.Get(1)));

    // A shading that cannot be made does not make the constructor fail. The member stays empty, so
    // code that uses it has to test it first.
    ADP::Dictionary_Pattern_Type2 missing(doc, doc.Get(4));
    EXPECT_FALSE(missing.shading) << "a reference to no object";
    std::array<double, 6> m{};
    EXPECT_TRUE(missing.GetMatrix(m));
    EXPECT_EQ(ToText(*missing.Serialize()), ToText(*doc.Get(4))) << "the identity and the reference stay as read";
    EXPECT_FALSE(ADP::Dictionary_Pattern_Type2(doc, doc.Get(5)).shading) << "a function is no shading";
    EXPECT_FALSE(ADP::Dictionary_Pattern_Type2(doc, doc.Get(11)).shading);
    EXPECT_EQ(CodeOf([&] { ADP::Dictionary_Pattern_Type2(doc, doc.Get(6)); }), kPatternSyntax);
    EXPECT_EQ(CodeOf([&] { ADP::Dictionary_Pattern_Type2(doc, doc.Get(7)); }), kPatternSyntax);

    // A resource entry goes to the tiling pattern's factory first, then to
    // the shading pattern's; what neither takes stays as read.
    auto r = ADP::GetSwapablePtr<ADP::Dictionary_Resource>(doc, COS::NewObject(COS::ObjID(10, 0)));
    ASSERT_TRUE(r && r->pattern);
    const auto& map = *r->pattern;
    // entries1 holds what the tiling factory took, entries2 what the shading factory took. Bad and
    // Direct count as shading patterns although their shading is empty, since the constructor
    // accepts that.
    EXPECT_EQ(map.entries1.count("Ti"), 1u);
    EXPECT_EQ(map.entries2.count("Sh"), 1u);
    EXPECT_EQ(map.entries2.count("Bad"), 1u);
    EXPECT_EQ(map.entries2.count("Direct"), 1u);
    EXPECT_EQ(map.entries1.count("Xo") + map.entries2.count("Xo"), 0u) << "a form is no pattern";
    EXPECT_EQ(map.entries1.count("Odd") + map.entries2.count("Odd"), 0u) << "PatternType 1 on a dictionary";
    EXPECT_EQ(r->Serialize()->GetDictionary().Get("Pattern")->GetDictionary().Count(), 6u) << "every entry kept";

    // Starting from the resource dictionary alone, the walk has to find shading 2 through pattern
    // 1 and function 3 through that shading. The dangling reference in object 4 must not count as
    // a failure.
    ADP::TypedWalk walk(doc);
    walk.Reach(r);
    walk.Run();
    EXPECT_FALSE(walk.Failed());
    EXPECT_EQ(walk.Reached().at(COS::ObjID(1, 0)).className, "Dictionary_Pattern_Type2");
    EXPECT_EQ(walk.Reached().at(COS::ObjID(2, 0)).className, "Shading");
    EXPECT_EQ(walk.Reached().at(COS::ObjID(3, 0)).className, "Function");
    EXPECT_EQ(walk.Reached().at(COS::ObjID(7, 0)).className, "Stream_Pattern_Type1");
}

// Pattern cells that draw each other: the walk ends, and the nesting check
// tells a cycle (through patterns or forms) and a chain too deep, but not a
// pattern reached twice without a cycle.
TEST(AdpPattern, NestingEndsAndCyclesAreTold)
{
    const auto cell = [](const std::string& resources) { return Tiling(kTilingKeys + "/Resources " + resources); };
    // Object 1 draws itself, and 2 comes back to itself by way of form 3 and pattern 4. Object 5
    // reaches 7 twice, as A and B, and 8 both as C and through 7, but with no way back, so it must
    // pass. Object 9 names an absent object and one that the constructor refuses.
    std::map<std::uint64_t, std::string> objects = {
        {1, cell("<< /Pattern << /P 1 0 R >> >>")},
        {2, cell("<< /XObject << /F 3 0 R >> >>")},
        {3, StreamText("/Subtype /Form /BBox [0 0 1 1] /Resources << /Pattern << /Q 4 0 R >> >>", "")},
        {4, cell("<< /Pattern << /Back 2 0 R >> >>")},
        {5, cell("6 0 R")},
        {6, "<< /Pattern << /A 7 0 R /B 7 0 R /C 8 0 R >> >>"},
        {7, cell("<< /Pattern << /D 8 0 R >> >>")},
        {8, cell("<< >>")},
        {9, cell("<< /Pattern << /Gone 99 0 R /Bad 98 0 R >> >>")},
        {98, Tiling("/PatternType 1 /PaintType 9", "")},
    };
    // A chain without a cycle that ends at 40. From 20 it is 21 patterns long and is refused; from
    // 30 it is 11 long and passes, so the limit of CheckNesting lies between the two.
    for (std::uint64_t n = 20; n < 40; ++n)
        objects[n] = cell("<< /Pattern << /Next " + std::to_string(n + 1) + " 0 R >> >>");
    objects[40] = cell("<< >>");
    TextStore doc(objects);
    const auto pattern = [&](std::uint64_t n) {
        return ADP::GetSwapablePtr<ADP::Stream_Pattern_Type1>(doc, COS::NewObject(COS::ObjID(n, 0)));
    };
    const struct {
        std::uint64_t n;
        const char* code;
    } cases[] = {{1, "Varn::ERR_PDF_STRUCTURE"}, {2, "Varn::ERR_PDF_STRUCTURE"}, {5, "none"},
                 {9, "none"},                    {20, "Varn::ERR_PDF_STRUCTURE"}, {30, "none"}};
    for (const auto& c : cases) {
        const auto p = pattern(c.n);
        ASSERT_TRUE(p) << c.n;
        EXPECT_EQ(CodeOf([&] { p->CheckNesting(); }), c.code) << c.n;
    }
    ADP::TypedWalk walk(doc);
    // The walk must end in spite of the cycles, and a depth that CheckNesting refuses does not
    // stop it: from 20 it still gets to 40.
    for (const std::uint64_t n : {1, 2, 5, 20}) walk.Reach(pattern(n));
    walk.Run();
    EXPECT_EQ(walk.Reached().at(COS::ObjID(4, 0)).className, "Stream_Pattern_Type1");
    EXPECT_EQ(walk.Reached().at(COS::ObjID(3, 0)).className, "Stream_XObject_Form");
    EXPECT_EQ(walk.Reached().count(COS::ObjID(40, 0)), 1u);
}

// A saved file keeps every key the classes do not know, the data as they
// were, and passes qpdf --check.
TEST(AdpPattern, SaveRoundTripKeepsUnknownKeys)
{
    if (!TestCommand::HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    const Bast::Errors e = ADP::Initialize({Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr);
    ASSERT_TRUE(e.empty()) << e;
    DocumentTest::PdfBuilder pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources 5 0 R >>");
    pdf.Add(4, StreamText("", "/Pattern cs /T scn 0 0 50 50 re f /S scn 50 50 50 50 re f /M sh"));
    pdf.Add(5, "<< /Pattern << /T 6 0 R /S 7 0 R >> /Shading << /M 9 0 R >> /Private (r) >>");
    pdf.Add(6, StreamText("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 2 /BBox [0 0 10 10] /XStep 0 "
                          "/YStep 10 /Resources << >> /Private (t)",
                          "1 0 0 rg 0 0 5 5 re f"));
    pdf.Add(7, "<< /Type /Pattern /PatternType 2 /Shading 8 0 R /Private (s) >>");
    pdf.Add(8, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function 10 0 R /Extend [true true] "
               "/Private (a) >>");
    // One vertex takes four bytes here: flag, x, y and one gray component, at 8 bits each. The
    // twelve bytes are thus three vertices, a single triangle. The hex filter makes it visible
    // later whether the data were encoded anew.
    pdf.Add(9, StreamText("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                          "/BitsPerFlag 8 /Decode [0 100 0 100 0 1] /Filter /ASCIIHexDecode /Private (m)",
                          "00 00 00 00 00 ff 00 80 00 00 ff ff>"));
    pdf.Add(10, "[11 0 R 11 0 R 11 0 R]");
    pdf.Add(11, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 /Private (f) >>");
    const std::string bytes = pdf.Build();
    std::string saved;
    {
        // The block ends the life of the document and the walk before UnInitialize is called. The
        // string saved is declared outside it because it receives the output and is read
        // afterwards.
        ADP::Document doc(std::make_shared<IO::ConstStringBuffer>(bytes), nullptr, 0, nullptr);
        ADP::TypedWalk walk(doc, {true});
        walk.Reach(ADP::GetSwapablePtr<ADP::Dictionary_Resource>(doc, COS::NewObject(COS::ObjID(5, 0))));
        walk.Run();
        EXPECT_FALSE(walk.Failed());
        // Objects 5 to 11, with the function array 10 counted as one of them and function 11
        // counted once although the array lists it three times.
        EXPECT_EQ(walk.Reached().size(), 7u);
        auto tiling = ADP::GetSwapablePtr<ADP::Stream_Pattern_Type1>(doc, COS::NewObject(COS::ObjID(6, 0)));
        ASSERT_TRUE(tiling);
        EXPECT_FALSE(tiling->IsUsable()) << "XStep 0";
        // One real change in the same object: the new YStep must be saved next to the XStep of 0,
        // which is not corrected.
        tiling->yStep = 20;
        doc.SaveTo(std::make_shared<IO::StringBuffer>(saved), nullptr);
    }
    ADP::UnInitialize();

    // A writable array and not a pointer to a literal, because mkdtemp replaces the X characters
    // in place.
    char dir[] = "/tmp/tavro-pattern-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/saved.pdf";
    Tavro::Test::WriteFile(path, saved);
    const auto check = TestCommand::Run("qpdf --check '" + path + "'");
    EXPECT_EQ(check.status, 0) << check.text;
    // Looking objects up by their old numbers also requires that saving does not renumber them.
    // The spaces inside the brackets are how qpdf prints an array.
    for (const auto& [n, wanted] : std::initializer_list<std::pair<int, const char*>>{
             {5, "/Private (r)"}, {6, "/Private (t)"}, {6, "/YStep 20"}, {6, "/XStep 0"}, {7, "/Private (s)"},
             {8, "/Private (a)"}, {8, "/Extend [ true true ]"}, {9, "/Private (m)"}, {9, "/ASCIIHexDecode"},
             {11, "/Private (f)"}}) {
        const auto shown = TestCommand::Run("qpdf --show-object=" + std::to_string(n) + " '" + path + "'");
        EXPECT_NE(shown.text.find(wanted), std::string::npos) << n << ": " << shown.text;
    }
    // Raw stream data are shown before the filter is undone, so the hex text itself is compared,
    // not the bytes it stands for.
    const auto mesh = TestCommand::Run("qpdf --show-object=9 --raw-stream-data '" + path + "'");
    EXPECT_EQ(mesh.text, "00 00 00 00 00 ff 00 80 00 00 ff ff>") << "the mesh data as they were encoded";
    std::filesystem::remove_all(dir);
}
