#include <cmath>
#include <functional>
#include <limits>

#include "tests/varn/dal/TokenTestUtil.h"
#include "varn/dal/Token.h"

namespace {

using namespace TokenTest;
using Tavro::Test::CodeOf;
using Matrix = DAL::Token::Matrix;
using DAL::GSParm;
namespace P = DAL::GSParms;

// The smallest token: one operator, the unit square as its box.
class PlainToken : public DAL::Token {
public:
    PlainToken(std::shared_ptr<DAL::Core> core, std::shared_ptr<DAL::Content> content, const Position& position,
               std::int32_t kind = kImageToken)
        : Token(kind, std::move(core), std::move(content), position)
    {
    }
    bool IsInside(const UserPoint&) const override { return false; }
    OwnRect GetBoundingRectO() const override { return {0, 0, 1, 1}; }
    void Render(void*, std::uint32_t, std::uint32_t, std::int32_t, const std::vector<double>&, bool, std::int64_t,
                const DAL::PageRect&, DAL::PageRotation) const override
    {
    }
    void Delete() override { GetContent()->DeleteOperator(GetTokenFirstOpIt()); }
};

class Tokens : public TokenFixture {
protected:
    std::shared_ptr<PlainToken> TokenAt(std::size_t n, std::int32_t kind = DAL::Token::kImageToken)
    {
        return std::make_shared<PlainToken>(core, content, At(n), kind);
    }
    // The token's full matrix agrees with what the written content draws.
    void ExpectWrittenAsCached(const DAL::Token& token)
    {
        std::size_t painting = 0;
        for (auto it = content->Begin(); it != token.GetTokenFirstOpIt(); ++it)
            if ((*it)->AsDrawing()) ++painting;
        EXPECT_TRUE(Near(CTMOfPainting(Text(), painting), token.GetTransMtxF())) << Text();
    }
};

TEST_F(Tokens, ImageTransformReadsTheDecomposedCache)
{
    Load("q 100 0 0 50 10 20 cm /Im0 Do Q");
    const auto token = TokenAt(2);
    EXPECT_TRUE(token->GetTransMtxN().IsIdentity());
    EXPECT_EQ(token->GetTransMtxF(), Matrix(100, 0, 0, 50, 10, 20));
    const auto d = token->GetTransMtxD();
    EXPECT_EQ(Matrix(d.a, d.b, d.c, d.d, d.e, d.f), Matrix(100, 0, 0, 50, 10, 20));
    double sx = 0, sy = 0;
    token->GetScale(sx, sy);
    EXPECT_EQ(sx, 100);
    EXPECT_EQ(sy, 50);
    EXPECT_EQ(token->GetTranslate().x, 10);
    EXPECT_EQ(token->GetTranslate().y, 20);
    EXPECT_EQ(token->GetBoundingRectF(), DAL::Token::UserRect(10, 20, 110, 70));
}

// Where the cm in force may be rewritten, and where a cm (with q and Q when
// later content draws with the CTM) is inserted instead.
TEST_F(Tokens, TranslateRewritesOrInsertsCm)
{
    struct Case {
        const char* content;
        std::size_t token;
        const char* expected;
    } cases[] = {
        // nothing between the cm and the image, nothing after it up to Q
        {"q 100 0 0 50 10 20 cm /Im0 Do Q", 2, "q 100 0 0 50 15 20 cm /Im0 Do Q"},
        // the following fill keeps its CTM
        {"100 0 0 50 10 20 cm /Im0 Do 0 0 1 1 re f", 1,
         "100 0 0 50 10 20 cm q 1 0 0 1 0.05 0 cm /Im0 Do Q 0 0 1 1 re f"},
        // a fill between the cm and the image
        {"q 100 0 0 50 10 20 cm 0 0 1 1 re f /Im0 Do Q", 4,
         "q 100 0 0 50 10 20 cm 0 0 1 1 re f 1 0 0 1 0.05 0 cm /Im0 Do Q"},
        // the cm sits outside the image's q: the fill after its Q draws with it
        {"100 0 0 50 10 20 cm q /Im0 Do Q 0 0 1 1 re f", 2,
         "100 0 0 50 10 20 cm q 1 0 0 1 0.05 0 cm /Im0 Do Q 0 0 1 1 re f"},
        // the same with nothing after: rewritten
        {"100 0 0 50 10 20 cm q /Im0 Do Q", 2, "100 0 0 50 15 20 cm q /Im0 Do Q"},
        // the rewritten cm undoes the cms before it
        {"2 0 0 2 0 0 cm q 50 0 0 25 5 10 cm /Im0 Do Q", 3, "2 0 0 2 0 0 cm q 50 0 0 25 7.5 10 cm /Im0 Do Q"},
        // a fill inside a closed block between still draws with the cm
        {"q 100 0 0 50 10 20 cm q 0 0 1 1 re f Q /Im0 Do Q", 6,
         "q 100 0 0 50 10 20 cm q 0 0 1 1 re f Q 1 0 0 1 0.05 0 cm /Im0 Do Q"},
        // no cm at all
        {"/Im0 Do", 0, "1 0 0 1 5 0 cm /Im0 Do"},
        {"/Im0 Do /Fm0 Do", 0, "q 1 0 0 1 5 0 cm /Im0 Do Q /Fm0 Do"},
    };
    for (const Case& c : cases) {
        Load(c.content);
        const auto token = TokenAt(c.token);
        const double tx = token->GetTranslate().x;
        token->Translate({5, 0});
        EXPECT_EQ(Text(), c.expected) << c.content;
        ExpectWrittenAsCached(*token);
        EXPECT_EQ(token->GetTranslate().x, tx + 5) << c.content;
    }
}

TEST_F(Tokens, RotatingAboutTheCentreFourTimesComesBack)
{
    Load("q 100 0 0 50 10 20 cm /Im0 Do Q 0 0 1 1 re f");
    const auto token = TokenAt(2);
    const Matrix start = token->GetTransMtxF();
    const DAL::Token::UserPoint centre{60, 45};
    for (int i = 1; i <= 4; ++i) {
        token->Rotate(centre, 90);
        EXPECT_EQ(token->GetRotate(), (90.0 * i == 360 ? 0 : 90.0 * i));
        const auto c = token->GetTransMtxF().Transform({0.5, 0.5});
        EXPECT_NEAR(c.x, 60, 1e-9);
        EXPECT_NEAR(c.y, 45, 1e-9);
        ExpectWrittenAsCached(*token);
        // the fill after the image stays at the identity
        EXPECT_TRUE(Near(CTMOfPainting(Text(), 1), Matrix()));
    }
    EXPECT_TRUE(Near(token->GetTransMtxF(), start));
    // angles wrap with fmod: no loop over a huge angle
    token->Rotate(centre, 10);
    token->Rotate(centre, -30);
    EXPECT_NEAR(token->GetRotate(), 340, 1e-9);
    token->Rotate(centre, 1e300);
    EXPECT_GE(token->GetRotate(), 0);
    EXPECT_LT(token->GetRotate(), 360);
    ExpectWrittenAsCached(*token);
}

TEST_F(Tokens, ScaleSkewShearKeepThePointAndWriteWhatTheyCache)
{
    Load("q 100 0 0 50 10 20 cm /Im0 Do Q");
    const auto token = TokenAt(2);
    const DAL::Token::UserPoint p{10, 20};
    token->Scale(p, 2, 0.5);
    double sx = 0, sy = 0;
    token->GetScale(sx, sy);
    EXPECT_EQ(sx, 200);
    EXPECT_EQ(sy, 25);
    EXPECT_EQ(Text(), "q 200 0 0 25 10 20 cm /Im0 Do Q");
    token->Shear(p, 1, 0);
    double alpha = 1, beta = 0;
    token->GetSkew(alpha, beta);
    EXPECT_EQ(alpha, 0);
    EXPECT_NEAR(beta, M_PI / 4, 1e-12);
    token->Skew(p, 0.1, 0);
    token->GetSkew(alpha, beta);
    EXPECT_NEAR(alpha, 0.1, 1e-12);
    const auto corner = token->GetTransMtxF().Transform({0, 0});
    EXPECT_NEAR(corner.x, 10, 1e-9);
    EXPECT_NEAR(corner.y, 20, 1e-9);
    ExpectWrittenAsCached(*token);
    // Flatten keeps the matrix and the content
    const std::string before = Text();
    const Matrix full = token->GetTransMtxF();
    token->FlattenTransMtx();
    EXPECT_EQ(Text(), before);
    EXPECT_TRUE(Near(token->GetTransMtxF(), full));
    EXPECT_EQ(token->GetRotate(), 0);
    // Back to the identity: the unit square at the origin
    token->ResetPropertiesToDefaults();
    EXPECT_TRUE(token->GetTransMtxF().IsIdentity());
    EXPECT_TRUE(Near(CTMOfPainting(Text(), 0), Matrix()));
}

// Bad arguments, a singular result and an edit that cannot be planned leave
// the content, the cache and the undo record as they were.
TEST_F(Tokens, FailedEditsChangeNothing)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Case {
        const char* name;
        const char* content;
        const char* resources;
        std::int32_t kind;
        std::function<void(DAL::Token&)> edit;
        const char* code;
    } cases[] = {
        {"zero scale", "q 100 0 0 50 10 20 cm /Im0 Do Q", kXObjects.c_str(), DAL::Token::kImageToken,
         [](DAL::Token& t) { t.Scale({0, 0}, 0, 1); }, "Varn::ERR_WRONG_PARAM"},
        {"nan move", "q 100 0 0 50 10 20 cm /Im0 Do Q", kXObjects.c_str(), DAL::Token::kImageToken,
         [&](DAL::Token& t) { t.Translate({nan, 0}); }, "Varn::ERR_WRONG_PARAM"},
        {"infinite angle", "q 100 0 0 50 10 20 cm /Im0 Do Q", kXObjects.c_str(), DAL::Token::kImageToken,
         [&](DAL::Token& t) { t.Rotate({0, 0}, inf); }, "Varn::ERR_WRONG_PARAM"},
        {"singular matrix", "q 100 0 0 50 10 20 cm /Im0 Do Q", kXObjects.c_str(), DAL::Token::kImageToken,
         [](DAL::Token& t) { t.SetTransMtxF(Matrix(1, 2, 2, 4, 0, 0)); }, "Varn::ERR_WRONG_PARAM"},
        {"overflowing scale", "q 100 0 0 50 10 20 cm /Im0 Do Q", kXObjects.c_str(), DAL::Token::kImageToken,
         [](DAL::Token& t) { t.Scale({0, 0}, 1e308, 1e308); }, "Varn::ERR_WRONG_PARAM"},
        {"text token", "q 100 0 0 50 10 20 cm /Im0 Do Q", kXObjects.c_str(), DAL::Token::kTextToken,
         [](DAL::Token& t) { t.Translate({5, 0}); }, "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION"},
        // the gs cannot be looked up without resources
        {"gs without resources", "q 100 0 0 50 10 20 cm /GS0 gs /Im0 Do Q", "", DAL::Token::kImageToken,
         [](DAL::Token& t) { t.Translate({5, 0}); }, "Varn::ERR_PDF_STRUCTURE"},
        {"singular cm before", "0 0 0 0 0 0 cm q 1 0 0 1 5 5 cm /Im0 Do Q", kXObjects.c_str(),
         DAL::Token::kImageToken, [](DAL::Token& t) { t.Translate({5, 0}); }, "Varn::ERR_PDF_SYNTAX"},
        {"singular now, rotated", "0 0 0 0 0 0 cm /Im0 Do", kXObjects.c_str(), DAL::Token::kImageToken,
         [](DAL::Token& t) { t.Rotate({1, 1}, 90); }, "Bast::operationNotAvailable"},
    };
    for (const Case& c : cases) {
        Load(c.content, c.resources);
        doc->TakeSnapshot();
        std::size_t at = 0;
        for (auto it = content->Begin(); (*it)->GetType() != AC::Code::Do; ++it) ++at;
        const auto token = TokenAt(at, c.kind);
        const std::string before = Text();
        const AC::CTMCache cache = token->GetCTMCacheRef();
        EXPECT_EQ(CodeOf([&] { c.edit(*token); }), c.code) << c.name;
        EXPECT_EQ(Text(), before) << c.name;
        EXPECT_TRUE(token->GetCTMCacheRef() == cache) << c.name;
        EXPECT_FALSE(content->HasRecordedChanges()) << c.name;
    }
}

TEST_F(Tokens, UndoRestoresPlacementAndOperators)
{
    Load("100 0 0 50 10 20 cm /Im0 Do 0 0 1 1 re f");
    const auto token = TokenAt(1);
    const std::string before = Text();
    doc->TakeSnapshot();
    // the same matrix again records nothing
    token->SetTransMtxF(token->GetTransMtxF());
    EXPECT_FALSE(content->HasRecordedChanges());
    token->Translate({3, 4});
    token->Rotate({0, 0}, 30);
    EXPECT_NE(Text(), before);
    doc->Undo(true);
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(token->GetTransMtxF(), Matrix(100, 0, 0, 50, 10, 20));
    EXPECT_EQ(token->GetRotate(), 0);
    doc->Redo();
    EXPECT_NEAR(token->GetRotate(), 30, 1e-12);
    ExpectWrittenAsCached(*token);
}

TEST_F(Tokens, ConstructionAndDeletedTokens)
{
    Load("2 w q 100 0 0 50 10 20 cm /Im0 Do Q");
    EXPECT_EQ(CodeOf([&] { std::make_shared<PlainToken>(nullptr, content, At(0)); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { std::make_shared<PlainToken>(core, nullptr, At(0)); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { std::make_shared<PlainToken>(core, content, content->End()); }), kWrongParam);
    // a token over an operator that paints nothing has no placement
    const auto width = TokenAt(0);
    EXPECT_EQ(CodeOf([&] { width->GetTransMtxF(); }), "Varn::ERR_INCONSISTENCY");
    const auto image = TokenAt(3);
    doc->TakeSnapshot();
    image->Delete();
    EXPECT_TRUE(image->IsNull());
    EXPECT_EQ(CodeOf([&] { image->Translate({1, 1}); }), "Varn::ERR_OBJECT_NOT_FOUND");
    EXPECT_EQ(CodeOf([&] { image->GetBoundingRectF(); }), "Varn::ERR_OBJECT_NOT_FOUND");
    // each placement getter refuses under its own name
    const struct {
        const char* name;
        std::function<void()> call;
    } getters[] = {
        {"GetTransMtxN", [&] { image->GetTransMtxN(); }},
        {"GetTransMtxD", [&] { image->GetTransMtxD(); }},
        {"GetTransMtxF", [&] { image->GetTransMtxF(); }},
        {"GetTranslate", [&] { image->GetTranslate(); }},
        {"GetRotate", [&] { image->GetRotate(); }},
        {"GetScale", [&] { double x, y; image->GetScale(x, y); }},
        {"GetSkew", [&] { double a, b; image->GetSkew(a, b); }},
    };
    for (const auto& g : getters) {
        Corvane::Bast::Errors raised;
        EXPECT_EQ(CodeOf(g.call, &raised), "Varn::ERR_OBJECT_NOT_FOUND") << g.name;
        ASSERT_FALSE(raised.empty()) << g.name;
        EXPECT_EQ(raised.back().function, std::string("Corvane::Varn::DAL::Token::") + g.name);
    }
    // the searches that start at a deleted token's operators refuse too
    EXPECT_EQ(CodeOf([&] { image->IsGSParmSafeToChange(P::LineWidth, At(4), content->End()); }),
              "Varn::ERR_OBJECT_NOT_FOUND");
    Position it = At(3);
    EXPECT_EQ(CodeOf([&] { image->FindLastOpSameContext(0, it); }), "Varn::ERR_OBJECT_NOT_FOUND");
    EXPECT_EQ(image->GetParamChangingOp(At(3), P::LineWidth), At(0));
    doc->Undo(false);
    EXPECT_FALSE(image->IsNull());
    image->Translate({1, 1});
    EXPECT_EQ(Text(), "2 w q 100 0 0 50 11 21 cm /Im0 Do Q");
}

constexpr std::ptrdiff_t kNone = -1;

TEST_F(Tokens, ParamChangingOperator)
{
    const std::string gs = kXObjects + " /ExtGState << /GS0 << /LW 3 /Font [7 0 R 12] >> /GS1 << /CA 0.5 >> >>";
    struct Case {
        const char* content;
        std::size_t from;
        GSParm param;
        std::ptrdiff_t expected;
    } cases[] = {
        {"q 2 w Q q 0 0 1 1 re S", 5, P::LineWidth, kNone},  // its block closed
        {"2 w q 0 0 1 1 re S", 3, P::LineWidth, 0},          // an enclosing level
        {"2 w q 3 w Q 0 0 1 1 re S", 5, P::LineWidth, 0},
        {"/GS0 gs 0 0 1 1 re S", 2, P::LineWidth, 0},
        {"/GS0 gs 0 0 1 1 re S", 2, P::TextFont, 0},
        {"/GS0 gs 0 0 1 1 re S", 2, P::LineCap, kNone},
        {"1 0 0 RG 0 0 1 1 re S", 2, P::StrokeColorSpace, 0},
        {"/CS0 CS 0.5 SC 0 0 1 1 re S", 3, P::StrokeColorSpace, 0},
        {"/CS0 CS 0.5 SC 0 0 1 1 re S", 3, P::StrokeColor, 1},
        {"0.5 g 0 0 1 1 re S", 2, P::StrokeColor, kNone},
        {"2 0 0 2 0 0 cm q /Im0 Do", 2, P::CTM, 0},
        {"BT /F1 12 Tf 3 Tc 5 Tz ET", 5, P::TextFont, 1},
        {"BT /F1 12 Tf 3 Tc 5 Tz ET", 5, P::HorizontalScaling, 3},
    };
    for (const Case& c : cases) {
        Load(c.content, gs);
        const auto token = TokenAt(0);
        const Position found = token->GetParamChangingOp(At(c.from), c.param);
        const std::ptrdiff_t index =
            found == content->End() ? kNone : std::distance(content->Begin(), found);
        EXPECT_EQ(index, c.expected) << c.content << " for " << c.param;
    }
    Load("2 w S", gs);
    const auto token = TokenAt(0);
    std::wstring data;
    for (const GSParm bad : {P::RenderingIntent, P::TextMatrix, P::LineWidth | P::LineCap, GSParm(0)})
        EXPECT_EQ(CodeOf([&] { token->GetParamChangingOp(At(1), bad); }, &data), kWrongParam) << bad;
    EXPECT_EQ(data, L"0");
    // the search from the list end starts at the last operator
    EXPECT_EQ(token->GetParamChangingOp(content->End(), P::LineWidth), At(0));
    // a gs the resources lack is an error while searching
    Load("/GSX gs S", gs);
    EXPECT_EQ(CodeOf([&] { TokenAt(1)->GetParamChangingOp(At(1), P::CTM); }), "Varn::ERR_PDF_STREAM_CORRUPTED");
    // the nearest gs at the token's level
    Load("/GS0 gs q /GS1 gs Q /Im0 Do", gs);
    Position it = At(4);
    EXPECT_TRUE(TokenAt(4)->FindLastOpSameContext(0, it));
    EXPECT_EQ(it, At(0));
    it = At(0);
    EXPECT_FALSE(TokenAt(0)->FindLastOpSameContext(0, it));
}

TEST_F(Tokens, SafeToChange)
{
    const std::string gs = kXObjects + " /ExtGState << /GS0 << /LW 3 >> >>";
    struct Case {
        const char* content;
        GSParm param;
        bool expected;
    } cases[] = {
        {"1 w S", P::LineWidth, true},  // set anew before the stroke
        {"S", P::LineWidth, false},
        {"Q S", P::LineWidth, true},  // the level ends first
        {"f", P::StrokeColor, true},
        {"f", P::FillColor, false},
        {"/GS0 gs S", P::LineWidth, true},
        {"/GSX gs S", P::LineWidth, false},  // a missing name sets nothing
        {"q 1 w Q S", P::LineWidth, false},
        // the skip over a level that sets everything anew ends at its own Q
        {"q 1 w q Q S Q", P::LineWidth, true},
        {"q 1 w q Q S Q S", P::LineWidth, false},
        // T* and Td move by the leading
        {"BT 0 -12 Td (a) Tj ET", P::Leading, false},
        {"BT (a) Tj ET", P::Leading, true},
        {"BT 2 Tc (a) Tj ET", P::CharSpacing, true},
        // an image draws with the CTM only, a form with everything it inherits
        {"/Im0 Do", P::StrokeColor, true},
        {"/Fm0 Do", P::StrokeColor, false},
        {"/Im0 Do", P::CTM, false},
        {"0 0 1 1 re n", P::CTM, false},
        {"2 0 0 2 0 0 cm S", P::CTM, false},  // cm never ends the dependence
        {"", P::CTM, true},
    };
    for (const Case& c : cases) {
        Load(std::string("0 0 1 1 re ") + c.content, gs);
        const auto token = TokenAt(0);
        EXPECT_EQ(token->IsGSParmSafeToChange(c.param, At(1), content->End()), c.expected) << c.content;
        EXPECT_TRUE(token->IsGSParmSafeToChange(0, At(1), content->End()));
    }
    Load("0 0 1 1 re /GS0 gs S", "");
    EXPECT_EQ(CodeOf([&] { TokenAt(0)->IsGSParmSafeToChange(P::LineWidth, At(1), content->End()); }),
              "Varn::ERR_PDF_STRUCTURE");
}

}  // namespace
