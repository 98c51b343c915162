#include <cmath>
#include <functional>
#include <map>
#include <sstream>

#include "tests/varn/dal/TokenTestUtil.h"
#include "varn/dal/PathToken.h"

namespace {

using namespace TokenTest;
using Tavro::Test::CodeOf;

// A path token over one painting operator, with fixed modes.
class PlainPath : public DAL::PathToken {
public:
    PlainPath(std::shared_ptr<DAL::Core> core, std::shared_ptr<DAL::Content> content, const Position& position)
        : PathToken(kImageToken, std::move(core), std::move(content), position)
    {
    }
    bool GetStrokeMode() const override { return true; }
    void SetStrokeMode(bool) override {}
    std::int32_t GetFillMode() const override { return 1; }
    void SetFillMode(std::int32_t) override {}
    std::int32_t GetClipMode() const override { return 0; }
    void SetClipMode(std::int32_t) override {}
    bool IsInside(const UserPoint&) const override { return false; }
    OwnRect GetBoundingRectO() const override { return {0, 0, 1, 1}; }
    void Render(void*, std::uint32_t, std::uint32_t, std::int32_t, const std::vector<double>&, bool, std::int64_t,
                const DAL::PageRect&, DAL::PageRotation) const override
    {
    }
    void Delete() override { GetContent()->DeleteOperator(GetTokenFirstOpIt()); }
};

constexpr std::int32_t kGray = 1, kGray22 = 2, kRGB = 3, kCMYK = 6;

class PathTokens : public TokenFixture {
protected:
    std::shared_ptr<PlainPath> PathAt(std::size_t n) { return std::make_shared<PlainPath>(core, content, At(n)); }
};

// Where the new colour goes and what later content gets back.
TEST_F(PathTokens, SetColorWritesOperators)
{
    struct Case {
        const char* content;
        std::size_t token;
        bool stroke;
        std::int32_t kind;
        std::vector<double> color;
        const char* expected;
    } cases[] = {
        // no colour operators: RG before, the initial gray back for the later stroke
        {"0 0 1 1 re S 0 0 1 1 re S", 1, true, kRGB, {1, 0, 0}, "0 0 1 1 re 1 0 0 RG S 0 G 0 0 1 1 re S"},
        {"0 0 1 1 re S", 1, true, kRGB, {1, 0, 0}, "0 0 1 1 re 1 0 0 RG S"},
        {"0 0 1 1 re f 0 0 1 1 re f", 1, false, kCMYK, {0, 1, 0, 0}, "0 0 1 1 re 0 1 0 0 k f 0 g 0 0 1 1 re f"},
        // the operator in force rewritten: nothing between draws with it
        {"0.5 g 0 0 1 1 re f", 2, false, kGray, {0.25}, "0.25 g 0 0 1 1 re f"},
        {"/DeviceRGB CS 0 0 1 SC 0 0 1 1 re S", 3, true, kRGB, {1, 0, 0}, "1 0 0 RG 0 0 1 1 re S"},
        // a stroke between: new components of the space in force, and the
        // old colour back after
        {"0 0 1 RG 0 0 1 1 re S 0 0 1 1 re S 0 0 1 1 re S", 4, true, kRGB, {1, 0, 0},
         "0 0 1 RG 0 0 1 1 re S 0 0 1 1 re 1 0 0 SC S 0 0 1 RG 0 0 1 1 re S"},
        // the colour space changes: the old space and colour come back in order
        {"/DeviceRGB CS 0 0 1 SC 0 0 1 1 re S 0 0 1 1 re S 0 0 1 1 re S", 5, true, kGray, {0.5},
         "/DeviceRGB CS 0 0 1 SC 0 0 1 1 re S 0 0 1 1 re 0.5 G S /DeviceRGB CS 0 0 1 SC 0 0 1 1 re S"},
        // a kind without a device family of its own: a calibrated space of the resources
        {"0 0 1 1 re S", 1, true, kGray22, {0.5}, nullptr},
    };
    for (const Case& c : cases) {
        Load(c.content);
        const auto token = PathAt(c.token);
        if (c.stroke) token->SetStrokeColor(c.kind, c.color);
        else token->SetFillColor(c.kind, c.color);
        if (c.expected) {
            EXPECT_EQ(Text(), c.expected) << c.content;
        }
        // what the token reads back is what was set
        const std::vector<double> got = c.stroke ? token->GetStrokeColor(c.kind) : token->GetFillColor(c.kind);
        ASSERT_EQ(got.size(), c.color.size()) << c.content;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.color[i], 1e-3) << c.content;
        // setting it again changes nothing
        const std::string after = Text();
        if (c.stroke) token->SetStrokeColor(c.kind, c.color);
        else token->SetFillColor(c.kind, c.color);
        EXPECT_EQ(Text(), after) << c.content;
    }
    // the calibrated space went into the page's resources under a new name
    EXPECT_EQ(Text(), "0 0 1 1 re /CS0 CS 0.5 SC S");
    const auto resources = content->GetResources();
    ASSERT_TRUE(resources && resources->colorSpace);
    EXPECT_EQ(resources->colorSpace->entries.count("CS0"), 1u);
    // new components of a space set by CS alone go after the CS, which stays
    content->DeleteOperator(At(2));
    PathAt(3)->SetStrokeColor(kGray22, {0.25});
    EXPECT_EQ(Text(), "0 0 1 1 re /CS0 CS 0.25 SC S");
}

// With the kind preferences off a kind is its calibrated space, never a
// device one: the space changes to a resource made for the kind (CS and
// SC, replacing an operator that set both), and once that space is in
// force a new colour of the kind only replaces its SC.
class PathTokensWithoutPreferences : public PathTokens {
protected:
    void SetUp() override
    {
        // The first start stores the preferences; the fixture's own only counts.
        const Bast::Errors e = DAL::Initialize({Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr, 1, 3, 6, false);
        ASSERT_TRUE(e.empty());
        PathTokens::SetUp();
    }
    void TearDown() override
    {
        PathTokens::TearDown();
        EXPECT_TRUE(DAL::UnInitialize().empty());
    }
    // The content without its numbers (conversions round).
    std::string Shape() const
    {
        std::istringstream words(Text());
        std::string out, word;
        while (words >> word)
            if (word.find_first_not_of("-.0123456789") != std::string::npos) out += (out.empty() ? "" : " ") + word;
        return out;
    }
    void ExpectColor(const DAL::PathToken& t, const std::vector<double>& color)
    {
        const std::vector<double> got = t.GetStrokeColor(kRGB);
        ASSERT_EQ(got.size(), color.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], color[i], 1e-3);
    }
};

TEST_F(PathTokensWithoutPreferences, ColorsOfAKindGoInItsOwnSpace)
{
    ASSERT_FALSE(DAL::GetUseCSKindPreferences());
    Load("0 0 1 1 re S");
    const auto token = PathAt(1);
    token->SetStrokeColor(kRGB, {1, 0, 0});
    EXPECT_EQ(Shape(), "re /CS0 CS SC S");
    ExpectColor(*token, {1, 0, 0});
    token->SetStrokeColor(kRGB, {0, 1, 0});
    EXPECT_EQ(Shape(), "re /CS0 CS SC S");
    ExpectColor(*token, {0, 1, 0});
    EXPECT_EQ(content->GetResources()->colorSpace->entries.size(), 1u);

    // RG set the space and the colour: both go for the kind's space.
    Load("0 0 1 RG 0 0 1 1 re S");
    const auto after = PathAt(2);
    after->SetStrokeColor(kRGB, {1, 0, 0});
    EXPECT_EQ(Shape(), "/CS0 CS SC re S");
    ExpectColor(*after, {1, 0, 0});
}

TEST_F(PathTokens, ReadColorsAndRefusals)
{
    Load("0 0 1 1 re S /Pattern CS 0 0 1 1 re S");
    const auto plain = PathAt(1);
    EXPECT_EQ(plain->GetStrokeColor(kRGB), (std::vector<double>{0, 0, 0}));
    DAL::PathToken::ColorSpaceHandle space;
    Position spaceAt, colorAt;
    std::vector<double> components;
    plain->GetFillColor(space, spaceAt, colorAt, components);
    EXPECT_EQ(space->family, ADP::ColorSpace::DeviceGray);
    EXPECT_EQ(spaceAt, content->End());
    EXPECT_EQ(components, std::vector<double>{0});
    EXPECT_EQ(CodeOf([&] { plain->SetStrokeColor(kRGB, {1, 0}); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { plain->SetStrokeColor(9, {1}); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { PathAt(4)->GetStrokeColor(kRGB); }), "Varn::ERR_PDF_UNSUPPORTED_FEATURE");
    // a named space the resources lack
    Load("/CS9 cs 0 0 1 1 re f");
    EXPECT_EQ(CodeOf([&] { PathAt(2)->GetFillColor(kRGB); }), "Varn::ERR_PDF_STREAM_CORRUPTED");
    EXPECT_EQ(Text(), "/CS9 cs 0 0 1 1 re f");
}

// A colour of fewer numbers than its space has components, and of no device
// count, reads as the page draws it (the missing ones 0), so that the
// path's colour can be read and changed (it was refused: ERR_WRONG_PARAM).
TEST_F(PathTokens, ColoursOfFewerNumbersReadAsDrawn)
{
    const std::string space = "/ColorSpace << /N3 [/DeviceN [/Cyan /Magenta /Yellow] /DeviceCMYK 7 0 R] >>";
    const std::map<std::uint64_t, std::string> function{
        {7, StreamObject("{ 0 }", " /FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]")}};
    for (const char* colour : {"1 0.5 sc", "1 0.5 scn"}) {
        Load(std::string("/N3 cs ") + colour + " 0 0 1 1 re f", space, function);
        const auto path = PathAt(2);
        EXPECT_EQ(path->GetFillColor(kCMYK), (std::vector<double>{1, 0.5, 0, 0})) << colour;
        path->SetFillColor(kCMYK, {0, 1, 0, 0});
        EXPECT_EQ(path->GetFillColor(kCMYK), (std::vector<double>{0, 1, 0, 0})) << colour;
    }
}

// Refusals name their code alone: no data strings, but for the graphics
// state of a UCR2 or BG2 of a name other than Default, which is named.
TEST_F(PathTokens, RefusalsCarryNoDataStrings)
{
    const std::string states =
        "/ColorSpace << >> /ExtGState << /A << /LC /Round >> /B << /D [[3]] >> /C << >> /X << /UCR2 /Other >> >>";
    struct Case {
        const char* content;
        std::size_t token;
        std::function<void(DAL::PathToken&)> call;
        std::string code;
        const wchar_t* data1;
    } cases[] = {
        {"0 0 1 1 re S", 1, [](DAL::PathToken& t) { t.SetLineWidth(-1); }, "Varn::ERR_OUT_OF_RANGE", L""},
        {"0 0 1 1 re S", 1, [](DAL::PathToken& t) { t.SetMiterLimit(-0.5); }, "Varn::ERR_OUT_OF_RANGE", L""},
        {"0 0 1 1 re S", 1, [](DAL::PathToken& t) { t.SetLineCap(3); }, kWrongParam, L""},
        {"0 0 1 1 re S", 1, [](DAL::PathToken& t) { t.SetLineDashPattern({{3, 0}, 0}); }, kWrongParam, L""},
        {"0 0 1 1 re S", 1, [](DAL::PathToken& t) { t.SetStrokeColor(kRGB, {1, 0}); }, kWrongParam, L""},
        {"/Pattern CS 0 0 1 1 re S", 2, [](DAL::PathToken& t) { t.GetStrokeColor(kRGB); },
         "Varn::ERR_PDF_UNSUPPORTED_FEATURE", L""},
        {"/CS9 CS 0 0 1 1 re S", 2, [](DAL::PathToken& t) { t.GetStrokeColor(kRGB); },
         "Varn::ERR_PDF_STREAM_CORRUPTED", L""},
        {"/A gs 0 0 1 1 re S", 2, [](DAL::PathToken& t) { Position at; t.GetLineCap(at); }, "Varn::ERR_PDF_SYNTAX",
         L""},
        {"/B gs 0 0 1 1 re S", 2, [](DAL::PathToken& t) { Position at; t.GetLineDashPattern(at); },
         "Varn::ERR_PDF_SYNTAX", L""},
        {"/X gs 0 0 1 1 re S", 2, [](DAL::PathToken& t) { Position at; t.GetUCR(at); }, "Varn::ERR_PDF_SYNTAX",
         L"Other"},
    };
    for (const Case& c : cases) {
        Load(c.content, states);
        std::wstring data1 = L"unset";
        EXPECT_EQ(CodeOf([&] { c.call(*PathAt(c.token)); }, &data1), c.code) << c.content;
        EXPECT_EQ(data1, c.data1) << c.content;
    }
}

// Line style read from operators and graphics states.
TEST_F(PathTokens, LineStyleInForce)
{
    const std::string states =
        "/ExtGState << /A << /LW 2 /LC 5 /LJ 2 /ML 4.5 /D [[3 1] 2] >> /B << /LC 1 /D [[3]] >> /C << /D 7 0 R >> >>";
    Load("/A gs 0 0 1 1 re S /B gs 0 0 1 1 re S /C gs 0 0 1 1 re S", states, {{7, "[[4 2] 1]"}});
    Position at;
    const auto first = PathAt(2);
    EXPECT_EQ(first->GetLineWidth(at), 2.0);
    EXPECT_EQ(at, At(0));
    EXPECT_EQ(first->GetLineCap(at), 0);  // 5 is no cap
    EXPECT_EQ(first->GetLineJoin(at), 2);
    EXPECT_EQ(first->GetMiterLimit(at), 4.5);
    EXPECT_EQ(first->GetLineDashPattern(at), (DAL::DashPattern{{3, 1}, 2}));
    const auto second = PathAt(5);
    EXPECT_EQ(second->GetLineCap(at), 1);
    EXPECT_EQ(at, At(3));
    EXPECT_EQ(second->GetLineWidth(at), 2.0);  // from the first gs
    EXPECT_EQ(CodeOf([&] { second->GetLineDashPattern(at); }), "Varn::ERR_PDF_SYNTAX");
    EXPECT_EQ(PathAt(8)->GetLineDashPattern(at), (DAL::DashPattern{{4, 2}, 1}));
    // nothing sets them: the defaults
    Load("0 0 1 1 re S");
    const auto plain = PathAt(1);
    EXPECT_EQ(plain->GetLineWidth(at), 1.0);
    EXPECT_EQ(at, content->End());
    EXPECT_EQ(plain->GetMiterLimit(at), 10.0);
    EXPECT_EQ(plain->GetLineDashPattern(at), DAL::DashPattern{});
}

// A graphics state's LC and LJ are read as integers (the digits before the
// point); only 1 and 2 are caps and joins of their own, anything else is 0.
TEST_F(PathTokens, CapAndJoinOfAGraphicsStateReadAsIntegers)
{
    const struct {
        const char* value;
        std::int32_t read;
    } cases[] = {{"1", 1}, {"2", 2}, {"1.5", 1}, {"2.9", 2}, {"0.9", 0}, {"3", 0}, {"-1", 0}, {"5", 0}};
    for (const auto& c : cases) {
        Load("/A gs 0 0 1 1 re S",
             std::string("/ExtGState << /A << /LC ") + c.value + " /LJ " + c.value + " >> >>");
        Position at;
        EXPECT_EQ(PathAt(2)->GetLineCap(at), c.read) << c.value;
        EXPECT_EQ(at, At(0)) << c.value;
        EXPECT_EQ(PathAt(2)->GetLineJoin(at), c.read) << c.value;
    }
}

TEST_F(PathTokens, SetLineStyle)
{
    const std::string states = "/ExtGState << /A << /LW 2 >> >>";
    struct Case {
        const char* content;
        std::size_t token;
        std::function<void(DAL::PathToken&)> edit;
        const char* expected;
    } cases[] = {
        {"2 w 0 0 1 1 re S", 2, [](DAL::PathToken& t) { t.SetLineWidth(5); }, "5 w 0 0 1 1 re S"},
        // a stroke between keeps its width
        {"2 w 0 0 1 1 re S 0 0 1 1 re S", 4, [](DAL::PathToken& t) { t.SetLineWidth(5); },
         "2 w 0 0 1 1 re S 0 0 1 1 re 5 w S"},
        // a gs is never rewritten; the later stroke gets the old width back
        {"/A gs 0 0 1 1 re S 0 0 1 1 re S", 2, [](DAL::PathToken& t) { t.SetLineWidth(3); },
         "/A gs 0 0 1 1 re 3 w S 2 w 0 0 1 1 re S"},
        {"0 0 1 1 re S 0 0 1 1 re S", 1, [](DAL::PathToken& t) { t.SetLineDashPattern({{3, 1}, 0.5}); },
         "0 0 1 1 re [ 3 1 ] 0.5 d S [ ] 0 d 0 0 1 1 re S"},
        {"1 J 2 j 0 0 1 1 re S", 3, [](DAL::PathToken& t) {
             t.SetLineCap(0);
             t.SetLineJoin(1);
             t.SetMiterLimit(4);
         },
         "0 J 1 j 0 0 1 1 re 4 M S"},
        // the values in force change nothing
        {"2 w 0 0 1 1 re S", 2, [](DAL::PathToken& t) {
             t.SetLineWidth(2);
             t.SetLineCap(0);
             t.SetMiterLimit(10);
             t.SetLineDashPattern({});
         },
         "2 w 0 0 1 1 re S"},
    };
    for (const Case& c : cases) {
        Load(c.content, states);
        c.edit(*PathAt(c.token));
        EXPECT_EQ(Text(), c.expected) << c.content;
    }
    Load("2 w 0 0 1 1 re S");
    const auto token = PathAt(2);
    EXPECT_EQ(CodeOf([&] { token->SetLineWidth(-1); }), "Varn::ERR_OUT_OF_RANGE");
    EXPECT_EQ(CodeOf([&] { token->SetMiterLimit(-0.5); }), "Varn::ERR_OUT_OF_RANGE");
    EXPECT_EQ(CodeOf([&] { token->SetLineWidth(std::nan("")); }), "Varn::ERR_OUT_OF_RANGE");
    EXPECT_EQ(CodeOf([&] { token->SetLineDashPattern({{3, 0}, 0}); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { token->SetLineCap(3); }), kWrongParam);
    EXPECT_EQ(Text(), "2 w 0 0 1 1 re S");
    // a deleted token
    token->Delete();
    EXPECT_EQ(CodeOf([&] { token->SetLineWidth(1); }), "Varn::ERR_OBJECT_NOT_FOUND");
    EXPECT_EQ(CodeOf([&] { token->GetStrokeColor(kRGB); }), "Varn::ERR_OBJECT_NOT_FOUND");
}

TEST_F(PathTokens, UndercolorRemovalAndBlackGeneration)
{
    const std::string states =
        "/ExtGState << /U << /UCR 7 0 R /BG 7 0 R >> /D << /UCR2 /Default >> /X << /UCR2 /Other >> >>";
    const std::map<std::uint64_t, std::string> function{{7, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"}};
    Position at;
    Load("/U gs 0 0 1 1 re S", states, function);
    EXPECT_TRUE(PathAt(2)->GetUCR(at));
    EXPECT_EQ(at, At(0));
    EXPECT_TRUE(PathAt(2)->GetBG(at));
    // Default in a later gs: none, though an older one sets UCR
    Load("/U gs /D gs 0 0 1 1 re S", states, function);
    EXPECT_FALSE(PathAt(3)->GetUCR(at));
    EXPECT_TRUE(PathAt(3)->GetBG(at));
    EXPECT_EQ(at, At(0));
    // a gs inside a closed block, and a missing name, are passed over
    Load("/U gs q /D gs Q /Missing gs 0 0 1 1 re S", states, function);
    EXPECT_TRUE(PathAt(6)->GetUCR(at));
    EXPECT_EQ(at, At(0));
    Load("/X gs 0 0 1 1 re S", states, function);
    EXPECT_EQ(CodeOf([&] { PathAt(2)->GetUCR(at); }), "Varn::ERR_PDF_SYNTAX");
    Load("0 0 1 1 re S", "");
    EXPECT_FALSE(PathAt(1)->GetUCR(at));
    EXPECT_EQ(at, content->End());
}

TEST_F(PathTokens, ResetPropertiesToDefaults)
{
    Load("q 100 0 0 50 10 20 cm 3 w 1 J 0 0 1 RG 0 1 0 rg [2] 0 d 0 0 1 1 re B Q");
    const auto token = PathAt(8);
    token->ResetPropertiesToDefaults();
    Position at;
    EXPECT_TRUE(token->GetTransMtxF().IsIdentity());
    EXPECT_EQ(token->GetStrokeColor(kRGB), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(token->GetFillColor(kRGB), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(token->GetLineWidth(at), 1.0);
    EXPECT_EQ(token->GetLineCap(at), 0);
    EXPECT_EQ(token->GetLineDashPattern(at), DAL::DashPattern{});
    EXPECT_EQ(Text(), "q 1 0 0 1 0 0 cm 1 w 0 J 0 0 0 RG 0 0 0 rg [ ] 0 d 0 0 1 1 re B Q");
}

}  // namespace
