// The drawn annotation types: lines and their endings, polygons and
// polylines, ink, squares and circles, carets and stamps.
#include <cmath>
#include <set>

#include "tests/varn/dal/DalTestUtil.h"
#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/adp/Form.h"
#include "varn/adp/GraphicsState.h"
#include "varn/adp/content/Content.h"
#include "varn/dal/AnnotTree.h"
#include "varn/dal/CaretAnnotation.h"
#include "varn/dal/Font.h"
#include "varn/dal/FreeTextAnnotation.h"
#include "varn/dal/Image.h"
#include "varn/dal/InkAnnotation.h"
#include "varn/dal/LineAnnotation.h"
#include "varn/dal/PolyAnnotation.h"
#include "varn/dal/ShapeAnnotation.h"
#include "varn/dal/StampAnnotation.h"
#include "varn/dal/TextAnnotation.h"
#include "varn/dal/WatermarkAnnotation.h"
#include "varn/dal/helpers/TextFallback.h"

namespace dal_annot_types_test {

using namespace DalTest;
namespace C = ADP::Content;
namespace COS = Corvane::Varn::COS;
using Tavro::Test::CodeOf;
using Form = DAL::Annotation::FormHandle;

const std::string kNotFound = "Varn::ERR_OBJECT_NOT_FOUND";
const std::string kInconsistency = "Varn::ERR_INCONSISTENCY";

std::string TypesFile(const std::map<std::uint64_t, std::string>& annots)
{
    std::map<std::uint64_t, std::string> objects{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
    };
    std::string list = "[";
    for (const auto& [n, body] : annots) list += std::to_string(n) + " 0 R ";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots " + list + "] >>";
    for (const auto& [n, body] : annots) objects[n] = body;
    return BuildPdf(objects);
}

// What a form draws: every point of its paths through the current matrix,
// and its painting operators in order.
struct Drawn {
    std::vector<std::array<double, 2>> points;
    std::vector<std::string> paints;
    std::vector<std::string> names;  // every operator, by kind
};

Drawn DrawnBy(const std::string& content)
{
    Drawn out;
    const C::Operators ops = C::ReadOperators(content, 7, false);
    std::vector<std::array<double, 6>> stack{{1, 0, 0, 1, 0, 0}};
    std::array<double, 2> current{0, 0};
    const auto add = [&](double x, double y) {
        const auto& m = stack.back();
        out.points.push_back({m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]});
    };
    for (const auto& op : ops) {
        namespace K = C::Code;
        const auto t = op->GetType();
        if (t == K::q) stack.push_back(stack.back());
        if (t == K::Q && stack.size() > 1) stack.pop_back();
        if (t == K::cm) {
            const auto& v = static_cast<const C::Operator_cm&>(*op).Values();
            const auto m = stack.back();
            stack.back() = {v[0] * m[0] + v[1] * m[2], v[0] * m[1] + v[1] * m[3], v[2] * m[0] + v[3] * m[2],
                            v[2] * m[1] + v[3] * m[3], v[4] * m[0] + v[5] * m[2] + m[4], v[4] * m[1] + v[5] * m[3] + m[5]};
        }
        if (t == K::m || t == K::l) {
            const auto& v = t == K::m ? static_cast<const C::Operator_m&>(*op).Values()
                                      : static_cast<const C::Operator_l&>(*op).Values();
            add(v[0], v[1]);
            current = {v[0], v[1]};
        }
        if (t == K::c) {
            // Points of the curve itself (its control points may lie further out).
            const auto& v = static_cast<const C::Operator_c&>(*op).Values();
            for (const double u : {0.25, 0.5, 0.75, 1.0}) {
                const double a = (1 - u) * (1 - u) * (1 - u), b = 3 * u * (1 - u) * (1 - u), c = 3 * u * u * (1 - u),
                             d = u * u * u;
                add(a * current[0] + b * v[0] + c * v[2] + d * v[4], a * current[1] + b * v[1] + c * v[3] + d * v[5]);
            }
            current = {v[4], v[5]};
        }
        if (t == K::re) {
            const auto& v = static_cast<const C::Operator_re&>(*op).Values();
            add(v[0], v[1]), add(v[0] + v[2], v[1] + v[3]);
        }
        if (t == K::S) out.paints.push_back("S");
        if (t == K::s) out.paints.push_back("s");
        if (t == K::f) out.paints.push_back("f");
        if (t == K::b) out.paints.push_back("b");
        out.names.push_back(std::to_string(static_cast<int>(t)));
    }
    return out;
}

class DalAnnotTypes : public DalFixture {
protected:
    void SetUp() override
    {
        // The icon documents live in the repository's data folder.
        const Bast::Errors e = DAL::Initialize(
            {Bast::StrToWStr(TAVRO_TEST_DATA), Bast::StrToWStr(TAVRO_SOURCE_DATA)}, L"", nullptr, 1, 3, 6, true);
        ASSERT_TRUE(e.empty()) << Bast::U16ToU8(e.ToString(true));
    }
    void TearDown() override
    {
        page.Reset();
        core.reset();
        DalFixture::TearDown();
    }
    DAL::Document& OpenTypes(const std::map<std::uint64_t, std::string>& annots = {})
    {
        DAL::Document& doc = Open(TypesFile(annots));
        core = doc.GetCore();
        page = doc.GetPage(1)->GetHandle();
        return doc;
    }
    DAL::AnnotHandle NewOnPage()
    {
        DAL::AnnotHandle h;
        h.New();
        h->page = page;
        core->GetStore().AddNewObject(h);
        DAL::PageAddAnnot(page, h);
        return h;
    }
    std::shared_ptr<DAL::Annotation> Wrap(std::uint64_t n)
    {
        return DAL::Annotation::Create(core, page, DAL::AnnotHandle(core->GetStore().GetObjectPtr({n, 0})));
    }
    static Form Normal(const DAL::Annotation& a) { return a.GetHandle()->appearance->normal.Get<ADP::Stream_XObject_Form>(); }
    // The written appearance's BBox is Rect and holds every point it draws.
    static void ExpectCovers(const DAL::Annotation& a, const std::string& what)
    {
        const Form f = Normal(a);
        ASSERT_TRUE(f) << what;
        const auto r = a.GetHandle()->NormalizedRect();
        ASSERT_EQ(f->bbox.size(), 4u) << what;
        for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(f->bbox[i], r[i]) << what;
        EXPECT_TRUE(f->matrix.empty() || f->matrix == std::vector<double>({1, 0, 0, 1, 0, 0})) << what;
        const Drawn d = DrawnBy(f->GetData());
        ASSERT_FALSE(d.points.empty()) << what;
        for (const auto& p : d.points) {
            EXPECT_GE(p[0], r[0]) << what;
            EXPECT_LE(p[0], r[2]) << what;
            EXPECT_GE(p[1], r[1]) << what;
            EXPECT_LE(p[1], r[3]) << what;
        }
    }

    std::shared_ptr<DAL::Core> core;
    ADP::Memory::SwapablePtr<ADP::Dictionary_Page> page;
};

// ---------------------------------------------------------------- lines

TEST_F(DalAnnotTypes, EveryEndingLiesInsideTheWrittenBox)
{
    OpenTypes();
    // Closed styles fill with the interior colour; open ones are stroked.
    const struct {
        ADP::LineEndingStyle style;
        const char* paint;
    } cases[] = {{ADP::LineEndSquare, "b"},     {ADP::LineEndCircle, "b"},     {ADP::LineEndDiamond, "b"},
                 {ADP::LineEndOpenArrow, "S"},  {ADP::LineEndClosedArrow, "b"}, {ADP::LineEndButt, "S"},
                 {ADP::LineEndROpenArrow, "S"}, {ADP::LineEndRClosedArrow, "b"}, {ADP::LineEndSlash, "S"}};
    for (const auto& c : cases) {
        for (const double width : {1.0, 3.0}) {
            DAL::Line line(core, NewOnPage(), page, {50, 50, 60, 60}, 50, 60, 200, 120, c.style, c.style, L"");
            line.SetInteriorColor({0, 255, 0});
            line.SetBorderLineWidth(width);
            const std::string what = std::string(DAL::LineEndingName(c.style)) + " w " + std::to_string(width);
            ExpectCovers(line, what);
            const Drawn d = DrawnBy(Normal(line)->GetData());
            // The line, then one ending at each end.
            EXPECT_EQ(d.paints, std::vector<std::string>({"S", c.paint, c.paint})) << what;
        }
    }
    // No endings: the box is the line's with its width.
    DAL::Line plain(core, NewOnPage(), page, {0, 0, 1, 1}, 100, 100, 200, 100, ADP::LineEndNone, ADP::LineEndNone, L"");
    ExpectCovers(plain, "None");
    EXPECT_EQ(DrawnBy(Normal(plain)->GetData()).paints, std::vector<std::string>({"S"}));
}

TEST_F(DalAnnotTypes, EndingOperatorsFollowTheLine)
{
    // An arrow at the top of a line drawn upwards: turned by 90 degrees,
    // its box of side 7w centred on the tip.
    C::Operators ops;
    DAL::AnnotBox box;
    DAL::Line::CreateLEOps(ADP::LineEndClosedArrow, {10, 0}, {10, 100}, {0, 0, 0}, true, 2, ops, &box);
    std::vector<const C::Operator*> v;
    for (const auto& op : ops) v.push_back(op.get());
    ASSERT_EQ(v.size(), 8u);  // q cm m l l l S Q
    const auto& cm = static_cast<const C::Operator_cm&>(*v[1]).Values();
    EXPECT_NEAR(cm[0], 0, 1e-12);
    EXPECT_NEAR(cm[1], 1, 1e-12);
    EXPECT_NEAR(cm[2], -1, 1e-12);
    // The point of the arrow is the tip.
    const auto& tip = static_cast<const C::Operator_l&>(*v[3]).Values();
    EXPECT_NEAR(cm[0] * tip[0] + cm[2] * tip[1] + cm[4], 10, 1e-9);
    EXPECT_NEAR(cm[1] * tip[0] + cm[3] * tip[1] + cm[5], 100, 1e-9);
    EXPECT_EQ(v[6]->GetType(), C::Code::S);  // no interior colour: stroked
    EXPECT_LE(box.y1, 100 + 7 + 2 * 1.2 + 1);
    // Nothing for None or coinciding points; a width of 0 is refused.
    C::Operators none;
    DAL::Line::CreateLEOps(ADP::LineEndNone, {0, 0}, {1, 1}, {0, 0, 0}, true, 1, none);
    DAL::Line::CreateLEOps(ADP::LineEndSquare, {1, 1}, {1, 1}, {0, 0, 0}, true, 1, none);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(CodeOf([&] { DAL::Line::CreateLEOps(ADP::LineEndSquare, {0, 0}, {1, 1}, {0, 0, 0}, true, 0, none); }),
              kWrongParam);
    // Without a colour every ending is filled.
    DAL::Line::CreateLEOps(ADP::LineEndOpenArrow, {0, 0}, {1, 1}, DAL::Annotation::ColorRGB::None(), false, 1, none);
    EXPECT_EQ((*std::next(none.rbegin()))->GetType(), C::Code::f);
}

// A line of a file: leader lines, caption flag, position and offset, its
// endings and interior colour as stored; what is absent is reported as
// not found, an offset of other than two numbers as inconsistent.
TEST_F(DalAnnotTypes, LineEntriesOfAFile)
{
    const std::string line = "<< /Type /Annot /Subtype /Line /Rect [0 0 100 100] /L [10 10 90 90]";
    DAL::Document& doc = OpenTypes({{10, line + " /LL 5 /LLE 2.5 /LLO 1 /Cap true /CP /Top /CO [3 -4] /LE [/OpenArrow /Circle]"
                          " /IC [1 0 0] /IT /LineDimension >>"},
               {11, line + " /CO [1 2 3] /LE [/Square /Square /Square] /IC [0.5 0.5] >>"},
               {12, line + " /LE [/Square /Bogus] /IC [0.25] >>"}});
    const auto full = std::dynamic_pointer_cast<DAL::Line>(Wrap(10));
    const auto odd = std::dynamic_pointer_cast<DAL::Line>(Wrap(11));
    const auto half = std::dynamic_pointer_cast<DAL::Line>(Wrap(12));
    ASSERT_TRUE(full && odd && half);
    EXPECT_EQ(full->GetLeaderLineLength(), 5);
    EXPECT_EQ(full->GetLeaderLineExtensionLength(), 2.5);
    EXPECT_EQ(full->GetLeaderLineOffsetLength(), 1);
    EXPECT_TRUE(full->GetDisplayCaption());
    EXPECT_EQ(full->GetCaptionPositioning(), 1);
    EXPECT_EQ(full->GetCaptionOffset(true), 3);
    EXPECT_EQ(full->GetCaptionOffset(false), -4);
    EXPECT_EQ(full->GetInteriorColor(), DAL::Annotation::ColorRGB(255, 0, 0));
    EXPECT_EQ(full->GetIntent(), "LineDimension");
    const struct {
        const char* what;
        std::function<void()> call;
        std::string code;
    } absent[] = {
        {"LL", [&] { odd->GetLeaderLineLength(); }, kNotFound},
        {"LLE", [&] { odd->GetLeaderLineExtensionLength(); }, kNotFound},
        {"LLO", [&] { odd->GetLeaderLineOffsetLength(); }, kNotFound},
        {"Cap", [&] { odd->GetDisplayCaption(); }, kNotFound},
        {"CO of three", [&] { odd->GetCaptionOffset(true); }, kInconsistency},
        {"CO absent", [&] { half->GetCaptionOffset(false); }, kInconsistency},
        {"intent", [&] { full->SetIntent("LineArrows"); }, kWrongParam},
    };
    for (const auto& c : absent) EXPECT_EQ(CodeOf(c.call), c.code) << c.what;
    EXPECT_EQ(full->GetIntent(), "LineDimension");
    EXPECT_EQ(odd->GetCaptionPositioning(), 0);
    const struct {
        const DAL::Line* line;
        ADP::LineEndingStyle start, end;
        bool interior;
    } endings[] = {{full.get(), ADP::LineEndOpenArrow, ADP::LineEndCircle, true},
                   {odd.get(), ADP::LineEndNone, ADP::LineEndNone, false},
                   {half.get(), ADP::LineEndSquare, ADP::LineEndNone, true}};
    for (const auto& e : endings) {
        ADP::LineEndingStyle s, t;
        e.line->GetLineEnding(s, t);
        EXPECT_EQ(s, e.start);
        EXPECT_EQ(t, e.end);
        EXPECT_EQ(!e.line->GetInteriorColor().noColor, e.interior);
    }
    // The same coordinates again change nothing.
    double x1, y1, x2, y2;
    odd->GetCoordinates(x1, y1, x2, y2);
    EXPECT_EQ((std::array<double, 4>{x1, y1, x2, y2}), (std::array<double, 4>{10, 10, 90, 90}));
    odd->SetCoordinates(10, 10, 90, 90);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(DalAnnotTypes, GeometryAndStyleChangesRebuildTheAppearance)
{
    OpenTypes();
    DAL::Line line(core, NewOnPage(), page, {0, 0, 1, 1}, 10, 10, 50, 10, ADP::LineEndNone, ADP::LineEndOpenArrow, L"");
    const Form first = Normal(line);
    line.GetHandle()->appearance->rollover.Set<ADP::Stream_XObject_Form>(first);
    line.SetCoordinates(300, 300, 400, 350);
    ExpectCovers(line, "moved");
    EXPECT_FALSE(Normal(line) == first);
    EXPECT_GE(line.GetRect().x0, 290);  // Rect followed the line
    EXPECT_FALSE(line.GetHandle()->appearance->rollover);  // the old drawing is not kept
    // Equal coordinates change nothing.
    const Form moved = Normal(line);
    line.SetCoordinates(300, 300, 400, 350);
    EXPECT_TRUE(Normal(line) == moved);
    // Colour, width and dash each give a new appearance showing them.
    line.SetColor({0, 0, 255});
    EXPECT_NE(Normal(line)->GetData().find("0 0 1 RG"), std::string::npos);
    line.SetBorderLineWidth(4);
    EXPECT_NE(Normal(line)->GetData().find("4 w"), std::string::npos);
    line.SetBorderDashPattern({{3, 2}, 0});
    EXPECT_NE(Normal(line)->GetData().find("[ 3 2 ] 0 d"), std::string::npos) << Normal(line)->GetData();
    ExpectCovers(line, "styled");
    // A rectangle given later is grown to hold the drawing, never cut.
    line.SetRect({350, 320, 360, 330});
    ExpectCovers(line, "set rect");
    EXPECT_LE(line.GetRect().x0, 300);
}

// A line's caption (Cap true, the Contents or else the rich text): inline
// it breaks the line around itself at the middle, moved along by CO; on
// top (CP Top, or text too long for the line) it stands above the whole
// line. The appearance names Helvetica as Helv and Rect holds the text.
TEST_F(DalAnnotTypes, LineCaptionsBreakTheLineOrStandOnIt)
{
    struct Case {
        const char* name;
        std::string keys;
        std::size_t segments;  // pieces of the line
        std::string text;      // shown, empty for none
        double gapMiddle;      // for two pieces
    };
    const std::string longText(60, 'W');
    const Case cases[] = {
        {"inline", "/Cap true /Contents (Caption)", 2, "Caption", 200},
        {"inline, offset", "/Cap true /CO [30 10] /Contents (Caption)", 2, "Caption", 230},
        {"top", "/Cap true /CP /Top /Contents (Caption)", 1, "Caption", 0},
        {"too long for inline", "/Cap true /Contents (" + longText + ")", 1, longText, 0},
        {"rich text", "/Cap true /RC (<?xml version=\"1.0\"?><body><p>Rich &amp; text</p></body>)", 2,
         "Rich & text", 200},
        {"no Cap", "/Contents (Caption)", 1, "", 0},
        {"Cap false", "/Cap false /Contents (Caption)", 1, "", 0},
    };
    for (const Case& c : cases) {
        OpenTypes({{4, "<< /Type /Annot /Subtype /Line /Rect [50 410 350 430] /L [60 420 340 420] /C [1 0 0] " +
                           c.keys + " >>"}});
        auto line = std::dynamic_pointer_cast<DAL::Line>(Wrap(4));
        ASSERT_TRUE(line) << c.name;
        line->RebuildAppearance();
        const Form f = Normal(*line);
        ASSERT_TRUE(f) << c.name;
        const std::string content = f->GetData();
        const Drawn d = DrawnBy(content);
        ASSERT_EQ(d.points.size(), 2 * c.segments) << c.name << "\n" << content;
        EXPECT_EQ(d.paints, std::vector<std::string>{"S"}) << c.name;
        const auto r = line->GetHandle()->NormalizedRect();
        const bool helv = f->resources && f->resources->font && f->resources->font->entries.count("Helv") == 1;
        if (c.text.empty()) {
            EXPECT_EQ(content.find(" Tf"), std::string::npos) << c.name;
            EXPECT_LE(r[3], 422) << c.name;
            continue;
        }
        EXPECT_TRUE(helv) << c.name;
        EXPECT_NE(content.find("/Helv 9 Tf"), std::string::npos) << c.name << "\n" << content;
        EXPECT_NE(content.find("(" + c.text + ")"), std::string::npos) << c.name << "\n" << content;
        if (c.segments == 2) {
            // "Caption" is 3.446 em wide in Helvetica: 31.014 points at 9,
            // and a margin of 2 on each side.
            const double from = d.points[1][0], to = d.points[2][0];
            EXPECT_NEAR((from + to) / 2, c.gapMiddle, 1e-6) << c.name;
            if (c.text == "Caption") {
                EXPECT_NEAR(to - from, 31.014 + 4, 0.01) << c.name;
            }
            EXPECT_GE(r[3], 420 + 4.5) << c.name << ": Rect holds the text";
        } else {
            EXPECT_GE(r[3], 420 + 0.5 + 2 + 9) << c.name << ": the text stands on the line";
        }
    }
}

// A caption in letters Helvetica lacks: set in an installed font that has
// them, embedded beside Helv as a Type 0 font; the drawing without an
// appearance takes the same fonts, nothing added to the document.
TEST_F(DalAnnotTypes, LineCaptionsInOtherScriptsComeFromAnInstalledFont)
{
    if (DAL::Helpers::FallbackFonts("Helvetica").FaceFor(U'\u041f') < 0) GTEST_SKIP() << "no font has Cyrillic";
    OpenTypes({{4, "<< /Type /Annot /Subtype /Line /Rect [50 410 350 430] /L [60 420 340 420] /C [1 0 0] "
                   "/Cap true /Contents <FEFF041F04400438043204350442> >>"}});
    auto line = std::dynamic_pointer_cast<DAL::Line>(Wrap(4));
    ASSERT_TRUE(line);
    line->RebuildAppearance();
    const Form f = Normal(*line);
    ASSERT_TRUE(f && f->resources && f->resources->font);
    const std::string content = f->GetData();
    EXPECT_NE(content.find("/FbF0 9 Tf"), std::string::npos) << content;
    const auto& fonts = f->resources->font->entries;
    ASSERT_EQ(fonts.count("FbF0"), 1u);
    EXPECT_EQ(fonts.count("Helv"), 1u);
    const auto font = fonts.at("FbF0");
    EXPECT_EQ(font->Subtype, ADP::FontSubtype::Type0);
    EXPECT_TRUE(font.IsIndirect());
    EXPECT_TRUE(font->ToUnicode.IsIndirect());
}

// The caption shows the contents: a change of them draws the new caption,
// in an installed font for letters Helvetica lacks, also on a line of the
// file that came without an appearance; without Cap nothing is drawn anew.
TEST_F(DalAnnotTypes, LineCaptionsFollowTheContents)
{
    if (DAL::Helpers::FallbackFonts("Helvetica").FaceFor(U'\u03b1') < 0) GTEST_SKIP() << "no font has Greek";
    struct Case {
        const char* name;
        std::string keys;
        bool drawn;  // the new text is drawn
    };
    const Case cases[] = {
        {"caption, no appearance", "/Cap true /Contents (Old)", true},
        {"caption, rich text as well", "/Cap true /Contents (Old) /RC (<body><p>Old</p></body>)", true},
        {"no caption", "/Contents (Old)", false},
    };
    for (const Case& c : cases) {
        OpenTypes({{4, "<< /Type /Annot /Subtype /Line /Rect [50 410 350 430] /L [60 420 340 420] /C [1 0 0] " +
                           c.keys + " >>"}});
        auto line = std::dynamic_pointer_cast<DAL::Line>(Wrap(4));
        ASSERT_TRUE(line) << c.name;
        line->SetContents(L"Plain");
        line->SetContents(L"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1 Plain");
        EXPECT_EQ(line->GetContents(), L"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1 Plain") << c.name;
        const bool hasLook = line->GetHandle()->appearance && Normal(*line);
        ASSERT_EQ(hasLook, c.drawn) << c.name;
        if (!c.drawn) continue;
        const Form f = Normal(*line);
        const std::string content = f->GetData();
        EXPECT_NE(content.find("/FbF0 9 Tf"), std::string::npos) << c.name << "\n" << content;
        EXPECT_NE(content.find("Plain)"), std::string::npos) << c.name << "\n" << content;
        EXPECT_EQ(content.find("Old"), std::string::npos) << c.name << "\n" << content;
    }
}

TEST_F(DalAnnotTypes, NumbersThatAreNotFiniteAreRefused)
{
    OpenTypes();
    const double nan = std::nan(""), inf = HUGE_VAL;
    DAL::Line line(core, NewOnPage(), page, {0, 0, 1, 1}, 10, 10, 50, 10, ADP::LineEndNone, ADP::LineEndNone, L"");
    DAL::PolyLine poly(core, NewOnPage(), page, {0, 0, 1, 1}, {{0, 0}, {10, 10}}, ADP::LineEndNone, ADP::LineEndNone, L"");
    DAL::Ink ink(core, NewOnPage(), page, {0, 0, 1, 1}, {{{0, 0}, {5, 5}}}, L"");
    DAL::Square square(core, NewOnPage(), page, {0, 0, 20, 20}, L"");
    const std::string lineData = Normal(line)->GetData();
    const std::function<void()> calls[] = {
        [&] { line.SetCoordinates(nan, 0, 1, 1); },
        [&] { line.SetCoordinates(0, 0, inf, 1); },
        [&] { poly.SetPoints({{0, 0}, {inf, 1}}); },
        [&] { ink.SetLines({{{0, 0}, {nan, 1}}}); },
        [&] { line.SetBorderLineWidth(nan); },
        [&] { line.SetBorderLineWidth(-1); },
        [&] { line.SetBorderLineWidth(1e300); },
        [&] { ink.SetColor(DAL::Annotation::ColorRGB::None()); },
        [&] { line.SetBorderDashPattern({{nan}, 0}); },
        [&] { line.SetBorderDashPattern({{0, 0}, 0}); },
        [&] { square.SetRect({0, 0, inf, 10}); },
        [&] { DAL::Line(core, NewOnPage(), page, {0, 0, 1, 1}, 0, 0, nan, 0, ADP::LineEndNone, ADP::LineEndNone, L""); },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(CodeOf(calls[i]), kWrongParam) << i;
    EXPECT_EQ(line.GetHandle()->line.line, std::vector<double>({10, 10, 50, 10}));
    EXPECT_EQ(line.GetBorderLineWidth(), 1);
    EXPECT_EQ(ink.GetHandle()->color, std::vector<double>({1, 0, 0}));
    EXPECT_EQ(Normal(line)->GetData(), lineData);
}

TEST_F(DalAnnotTypes, EntriesOfTheFileThatCannotBeDrawnAreSkipped)
{
    OpenTypes({
        {10, "<< /Type /Annot /Subtype /Ink /Rect [0 0 100 100] /C [1 0 0] /InkList [[0 0 10 10 20] [5 5]] >>"},
        {11, "<< /Type /Annot /Subtype /Polygon /Rect [0 0 100 100] /C [0 0 1] /Vertices [0 0 10 0 10 10] >>"},
        {12, "<< /Type /Annot /Subtype /Line /Rect [0 0 100 100] /L [0 0 10] >>"},
        {13, "<< /Type /Annot /Subtype /Ink /Rect [0 0 100 100] /InkList [[0 0 10 10]] >>"},
    });
    // An odd last number is dropped, not an out-of-range failure.
    auto ink = std::dynamic_pointer_cast<DAL::Ink>(Wrap(10));
    ASSERT_TRUE(ink);
    const DAL::Ink::Strokes strokes = ink->GetLines();
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes[0].size(), 2u);
    EXPECT_EQ(strokes[1].size(), 1u);
    C::Operators ops;
    DAL::AnnotBox box;
    ink->BuildOps(ops, box);
    // RG, J, j, m, l, S: the one-point stroke draws nothing.
    EXPECT_EQ(ops.size(), 6u);
    // A polygon closes its outline; an unusable L draws no path.
    auto polygon = std::dynamic_pointer_cast<DAL::Polygon>(Wrap(11));
    ASSERT_TRUE(polygon);
    C::Operators pops;
    polygon->BuildOps(pops, box);
    EXPECT_EQ(pops.back()->GetType(), C::Code::s);
    auto line = std::dynamic_pointer_cast<DAL::Line>(Wrap(12));
    ASSERT_TRUE(line);
    double x1 = 1, y1 = 1, x2 = 1, y2 = 1;
    line->GetCoordinates(x1, y1, x2, y2);
    EXPECT_EQ(x1 + y1 + x2 + y2, 0);
    // Ink without a colour cannot be drawn.
    C::Operators none;
    EXPECT_EQ(CodeOf([&] { std::dynamic_pointer_cast<DAL::Ink>(Wrap(13))->BuildOps(none, box); }), kInconsistency);
}

// A negative border width of a file draws the outline at the default width,
// and the endings at the size of that width instead of the whole drawing
// failing (the annotation vanished from the page).
TEST_F(DalAnnotTypes, NegativeWidthsOfTheFileDrawEndingsAtTheDefaultSize)
{
    OpenTypes({
        {10, "<< /Type /Annot /Subtype /Line /Rect [0 0 100 100] /C [0 0 0] /L [10 10 90 10] "
             "/LE [/Square /Square] /Border [0 0 -2] >>"},
        {11, "<< /Type /Annot /Subtype /PolyLine /Rect [0 0 100 100] /C [0 0 0] /Vertices [10 10 90 10] "
             "/LE [/Square /Square] /BS << /W -2 >> >>"},
        {12, "<< /Type /Annot /Subtype /Polygon /Rect [0 0 100 100] /C [0 0 0] /Vertices [10 10 90 10 50 50] "
             "/LE [/Square /Square] /BS << /W -3 >> >>"},
    });
    for (const std::uint64_t n : {10u, 11u, 12u}) {
        SCOPED_TRACE(n);
        auto annot = std::dynamic_pointer_cast<DAL::DrawnMarkup>(Wrap(n));
        ASSERT_TRUE(annot);
        C::Operators ops;
        DAL::AnnotBox box;
        ASSERT_EQ(CodeOf([&] { annot->BuildOps(ops, box); }), Tavro::Test::kNone);
        std::vector<std::array<double, 4>> squares;
        for (const auto& op : ops) {
            ASSERT_NE(op->GetType(), C::Code::w);
            if (op->GetType() == C::Code::re) squares.push_back(static_cast<const C::Operator_re&>(*op).Values());
        }
        // Both endings, 7 wide as for a width of 1.
        ASSERT_EQ(squares.size(), 2u);
        for (const auto& sq : squares) EXPECT_EQ(sq, (std::array<double, 4>{0, 0, 7, 7}));
    }
}

// Strokes written anew (a resize or move in the window) are drawn with round
// caps and joins, as a file's ink is, and Rect holds them by half the width:
// a wide pen's Rect no longer grows five widths past its points on every side
// (the frame and handles stood far off the strokes, past the page's edge).
TEST_F(DalAnnotTypes, RewrittenInkStrokesAreRoundAndRectHugsThem)
{
    OpenTypes({{10, "<< /Type /Annot /Subtype /Ink /Rect [30 30 130 130] /C [0 0 1] /BS << /W 12 >> "
                    "/InkList [[40 40 80 120 120 40]] >>"},
               {11, "<< /Type /Annot /Subtype /Ink /Rect [30 30 130 130] /C [0 0 1] /BS << /W 1 >> "
                    "/InkList [[40 40 80 120 120 40]] >>"}});
    for (const std::uint64_t n : {10, 11}) {
        const std::string what = "object " + std::to_string(n);
        auto ink = std::dynamic_pointer_cast<DAL::Ink>(Wrap(n));
        ASSERT_TRUE(ink) << what;
        const double half = ink->GetBorderLineWidth() / 2;
        // A sharp V, moved and stretched as a resize writes it.
        ink->SetLines({{{50, 50}, {110, 170}, {170, 50}}});
        const auto r = ink->GetHandle()->NormalizedRect();
        EXPECT_LE(r[0], 50 - half) << what;
        EXPECT_LE(r[1], 50 - half) << what;
        EXPECT_GE(r[2], 170 + half) << what;
        EXPECT_GE(r[3], 170 + half) << what;
        EXPECT_GE(r[0], 50 - half - 2) << what;
        EXPECT_GE(r[1], 50 - half - 2) << what;
        EXPECT_LE(r[2], 170 + half + 2) << what;
        EXPECT_LE(r[3], 170 + half + 2) << what;
        C::Operators ops;
        DAL::AnnotBox box;
        ink->BuildOps(ops, box);
        int cap = -1, join = -1;
        for (const auto& op : ops) {
            if (const auto* c = dynamic_cast<const C::Operator_J*>(op.get())) cap = c->Get();
            if (const auto* j = dynamic_cast<const C::Operator_j*>(op.get())) join = j->Get();
        }
        EXPECT_EQ(cap, 1) << what;
        EXPECT_EQ(join, 1) << what;
    }
}

// A polygon's or polyline's Rect holds its stroke as drawn, miter joins and
// all, and no more: a square's reaches half the width past its corners, a
// sharp apex its miter's tip; it no longer grows five widths on every side
// (the frame stood far off the shape after a resize or move).
TEST_F(DalAnnotTypes, PolyRectsHoldTheirMitersAndNoMore)
{
    OpenTypes({{10, "<< /Type /Annot /Subtype /Polygon /Rect [0 0 10 10] /C [0 0 1] /BS << /W 5 >> "
                    "/Vertices [0 0 1 0 1 1] >>"},
               {11, "<< /Type /Annot /Subtype /PolyLine /Rect [0 0 10 10] /C [0 0 1] /BS << /W 5 >> "
                    "/Vertices [0 0 1 0 1 1] >>"}});
    const double half = 2.5;
    const double apexReach = half / std::sin(std::atan(0.2));  // the tip of a 22.6 degree corner
    const struct {
        std::uint64_t obj;
        DAL::PolyAnnotation::Points points;
        std::array<double, 4> reach;  // past the vertices' box: left, bottom, right, top
    } cases[] = {
        {10, {{100, 100}, {200, 100}, {200, 200}, {100, 200}}, {half, half, half, half}},
        {11, {{100, 100}, {200, 100}, {200, 200}, {100, 200}}, {half, half, half, half}},
        {10, {{100, 100}, {140, 100}, {120, 200}}, {-1, -1, -1, apexReach}},
        {11, {{100, 100}, {120, 200}, {140, 100}}, {half, half, half, apexReach}},
    };
    for (const auto& c : cases) {
        const std::string what = "object " + std::to_string(c.obj) + ", " + std::to_string(c.points.size()) + " points";
        auto poly = std::dynamic_pointer_cast<DAL::PolyAnnotation>(Wrap(c.obj));
        ASSERT_TRUE(poly) << what;
        poly->SetPoints(c.points);
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const auto& p : c.points) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        const auto r = poly->GetHandle()->NormalizedRect();
        const double past[4] = {x0 - r[0], y0 - r[1], r[2] - x1, r[3] - y1};
        for (int side = 0; side < 4; ++side) {
            EXPECT_GE(past[side], half - 1e-9) << what << ", side " << side;
            // -1: a base corner's miter, more than half the width, less than two.
            const double most = c.reach[side] < 0 ? 2 * half : c.reach[side];
            if (c.reach[side] >= 0) EXPECT_GE(past[side], c.reach[side] - 1e-6) << what << ", side " << side;
            EXPECT_LE(past[side], most + 1 + 1e-6) << what << ", side " << side;
        }
    }
}

// New strokes for a file's ink without a colour: no appearance can be built,
// so the old one is dropped and the strokes are stored all the same, instead of
// a failure after InkList was already replaced.
TEST_F(DalAnnotTypes, InkWithoutColourTakesNewStrokesAndDropsItsAppearance)
{
    OpenTypes({{10, "<< /Type /Annot /Subtype /Ink /Rect [0 0 100 100] /InkList [[0 0 10 10]] "
                    "/AP << /N << /Length 0 >> >> >>"},
               {11, "<< /Type /Annot /Subtype /Ink /Rect [0 0 100 100] /InkList [[0 0 10 10]] >>"}});
    for (const std::uint64_t n : {10u, 11u}) {
        auto ink = std::dynamic_pointer_cast<DAL::Ink>(Wrap(n));
        ASSERT_TRUE(ink) << n;
        const Bast::Errors e = Tavro::Test::Catch([&] { ink->SetLines({{{1, 2}, {3, 4}}, {}}); });
        EXPECT_TRUE(e.empty()) << n << " " << e.LastCode();
        EXPECT_EQ(ink->GetHandle()->inkList, std::vector<std::vector<double>>({{1, 2, 3, 4}, {}})) << n;
        EXPECT_FALSE(ink->GetHandle()->appearance) << n;
        EXPECT_TRUE(ink->GetHandle()->modified) << n;
        const DAL::AnnotRect r = ink->DAL::Annotation::GetRect();
        EXPECT_EQ(r.x1 - r.x0, 100) << n;
    }
}

// The twins' errors name the operation under the annotation's own class.
TEST_F(DalAnnotTypes, PolygonAndPolyLineErrorsNameTheirClass)
{
    OpenTypes({
        {10, "<< /Type /Annot /Subtype /Polygon /Rect [0 0 100 100] /Vertices [0 0 10] >>"},
        {11, "<< /Type /Annot /Subtype /PolyLine /Rect [0 0 100 100] /Vertices [0 0 10] >>"},
    });
    const struct {
        std::uint64_t object;
        const char* prefix;
    } cases[] = {{10, "Corvane::Varn::DAL::Polygon::"}, {11, "Corvane::Varn::DAL::PolyLine::"}};
    for (const auto& c : cases) {
        auto poly = std::dynamic_pointer_cast<DAL::PolyAnnotation>(Wrap(c.object));
        ASSERT_TRUE(poly) << c.object;
        const struct {
            const char* op;
            std::string code;
            std::function<void()> call;
        } calls[] = {
            {"GetPoints", kInconsistency, [&] { poly->GetPoints(); }},
            {"GetBorderEffectIntensity", "Varn::ERR_MM_GENERAL_FAILURE", [&] { poly->GetBorderEffectIntensity(); }},
            {"SetPoints", kWrongParam, [&] { poly->SetPoints({{std::nan(""), 0}}); }},
            {"SetBorderEffect", kWrongParam, [&] { poly->SetBorderEffect(3, 0); }},
            {"SetLineEnding", kWrongParam,
             [&] { poly->SetLineEnding(static_cast<ADP::LineEndingStyle>(12), ADP::LineEndNone); }},
        };
        for (const auto& k : calls) {
            const Bast::Errors e = Tavro::Test::Catch(k.call);
            ASSERT_FALSE(e.empty()) << k.op;
            EXPECT_EQ(e.LastCode(), k.code) << k.op;
            EXPECT_EQ(std::string(e.back().function), std::string(c.prefix) + k.op) << c.object;
        }
    }
}

// A file's line, polygon, polyline or ink without an appearance reports a
// rectangle that holds its drawing (endings, clouds, stroke), so that where
// it is shown nothing is cut off; with an appearance, Rect as it is.
TEST_F(DalAnnotTypes, DrawingsOfTheFileWithoutAppearanceFitTheirRect)
{
    OpenTypes({{10, "<< /Type /Annot /Subtype /Line /Rect [20 20 180 22] /C [1 0 0] /L [20 21 180 21] "
                    "/LE [/Circle /ClosedArrow] /BS << /W 2 >> >>"},
               {11, "<< /Type /Annot /Subtype /Polygon /Rect [40 60 160 160] /C [0 0 1] "
                    "/Vertices [40 60 160 60 100 160] /BE << /S /C /I 1 >> /BS << /W 2 >> >>"},
               {12, "<< /Type /Annot /Subtype /Ink /Rect [0 0 10 10] /C [0] /InkList [[0 0 10 10]] /BS << /W 4 >> >>"},
               {13, "<< /Type /Annot /Subtype /Ink /Rect [0 0 10 10] /InkList [[0 0 10 10]] >>"},
               {14, "<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] /C [0] /BS << /W 4 >> >>"}});
    const struct {
        std::uint64_t obj;
        bool grows;
    } cases[] = {{10, true}, {11, true}, {12, true}, {13, false}, {14, false}};
    for (const auto& c : cases) {
        const std::string what = "object " + std::to_string(c.obj);
        const auto a = std::dynamic_pointer_cast<DAL::DrawnMarkup>(Wrap(c.obj));
        ASSERT_TRUE(a) << what;
        const auto stored = a->GetHandle()->NormalizedRect();
        const DAL::AnnotRect r = a->GetRect();
        EXPECT_LE(r.x0, stored[0]) << what;
        EXPECT_LE(r.y0, stored[1]) << what;
        EXPECT_GE(r.x1, stored[2]) << what;
        EXPECT_GE(r.y1, stored[3]) << what;
        if (!c.grows) {
            EXPECT_EQ((std::array<double, 4>{r.x0, r.y0, r.x1, r.y1}), stored) << what;
            continue;
        }
        C::Operators ops;
        DAL::AnnotBox box;
        a->BuildOps(ops, box);
        EXPECT_LT(r.y0, stored[1] - 1) << what;
        EXPECT_LE(r.x0, box.x0) << what;
        EXPECT_LE(r.y0, box.y0) << what;
        EXPECT_GE(r.x1, box.x1) << what;
        EXPECT_GE(r.y1, box.y1) << what;
        // Given an appearance, Rect holds it and is reported as it is.
        a->SetColor({0, 128, 0});
        const auto rebuilt = a->GetHandle()->NormalizedRect();
        const DAL::AnnotRect after = a->GetRect();
        EXPECT_EQ((std::array<double, 4>{after.x0, after.y0, after.x1, after.y1}), rebuilt) << what;
        EXPECT_LE(rebuilt[1], r.y0 + 1e-6) << what;
    }
}

// ---------------------------------------------------------------- squares and circles

TEST_F(DalAnnotTypes, CloudyShapesKeepTheirMarginInRD)
{
    OpenTypes();
    for (const bool square : {true, false}) {
        std::unique_ptr<DAL::ShapeAnnotation> shape;
        if (square) shape = std::make_unique<DAL::Square>(core, NewOnPage(), page, DAL::AnnotRect(100, 100, 300, 200), L"");
        else shape = std::make_unique<DAL::Circle>(core, NewOnPage(), page, DAL::AnnotRect(100, 100, 300, 200), L"");
        const std::string what = square ? "square" : "circle";
        EXPECT_EQ(shape->GetInnerIndent(), (std::array<double, 4>{-1, -1, -1, -1})) << what;
        ExpectCovers(*shape, what);
        shape->SetBorderLineWidth(2);
        shape->SetBorderEffect(1, 1);
        // d = 7 × I × w: in RD on every side, Rect unchanged.
        EXPECT_EQ(shape->GetCloudMargin(), 14) << what;
        EXPECT_EQ(shape->GetInnerIndent(), (std::array<double, 4>{14, 14, 14, 14})) << what;
        EXPECT_EQ(shape->GetRect().x0, 100) << what;
        EXPECT_EQ(shape->GetRect().x1, 300) << what;
        ExpectCovers(*shape, what + " cloudy");
        // The bumps reach out of the inner box into the margin.
        double lowest = 1e9;
        for (const auto& p : DrawnBy(Normal(*shape)->GetData()).points) lowest = std::min(lowest, p[1]);
        EXPECT_LT(lowest, 100 + 14 + 1 - 5) << what;
        shape->SetInteriorColor({255, 255, 0});
        EXPECT_EQ(DrawnBy(Normal(*shape)->GetData()).paints, std::vector<std::string>({"b"})) << what;
    }
    // RD that does not fit the rectangle.
    OpenTypes({{10, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /RD [6 0 5 0] >>"},
               {11, "<< /Type /Annot /Subtype /Circle /Rect [0 0 10 10] /RD [1 2 3 4] >>"}});
    Bast::Errors raised;
    EXPECT_EQ(CodeOf([&] { std::dynamic_pointer_cast<DAL::Square>(Wrap(10))->GetInnerIndent(); }, &raised),
              kInconsistency);
    // Each error names the operation under its own class.
    ASSERT_FALSE(raised.empty());
    EXPECT_STREQ(raised.back().function, "Corvane::Varn::DAL::Square::GetInnerIndent");
    EXPECT_EQ(std::dynamic_pointer_cast<DAL::Circle>(Wrap(11))->GetInnerIndent(), (std::array<double, 4>{4, 2, 1, 3}));
    EXPECT_EQ(CodeOf([&] { std::dynamic_pointer_cast<DAL::Circle>(Wrap(11))->GetBorderEffectIntensity(); }, &raised),
              "Varn::ERR_MM_GENERAL_FAILURE");
    ASSERT_FALSE(raised.empty());
    EXPECT_STREQ(raised.back().function, "Corvane::Varn::DAL::Circle::GetBorderEffectIntensity");

    // A file's cloudy shape without RD (or with less RD than the cloud's
    // margin) draws its bumps inside Rect, reaching its edges; a cloud too
    // large for Rect leaves the plain shape.
    const std::string cloud = " /C [0] /BE << /S /C /I 1 >> /BS << /W 2 >>";
    OpenTypes({{10, "<< /Type /Annot /Subtype /Square /Rect [0 0 100 100]" + cloud + " >>"},
               {11, "<< /Type /Annot /Subtype /Circle /Rect [0 0 100 100]" + cloud + " >>"},
               {12, "<< /Type /Annot /Subtype /Square /Rect [0 0 100 100] /RD [2 2 2 2]" + cloud + " >>"},
               {13, "<< /Type /Annot /Subtype /Circle /Rect [0 0 100 100] /RD [30 2 2 2]" + cloud + " >>"},
               {14, "<< /Type /Annot /Subtype /Square /Rect [0 0 30 30]" + cloud + " >>"},
               {15, "<< /Type /Annot /Subtype /Circle /Rect [0 0 30 30]" + cloud + " >>"}});
    const struct {
        std::uint64_t obj;
        double left;  // where the bumps reach on the left, less the stroke
        bool cloudy;
    } files[] = {{10, 0, true}, {11, 0, true}, {12, 0, true}, {13, 16, true}, {14, 0, false}, {15, 0, false}};
    for (const auto& f : files) {
        const std::string what = "object " + std::to_string(f.obj);
        const auto shape = std::dynamic_pointer_cast<DAL::ShapeAnnotation>(Wrap(f.obj));
        ASSERT_TRUE(shape) << what;
        C::Operators ops;
        DAL::AnnotBox box;
        shape->BuildOps(ops, box);
        std::size_t curves = 0;
        for (const auto& op : ops) curves += op->GetType() == C::Code::c;
        const auto rect = Wrap(f.obj)->GetRect();
        EXPECT_GE(box.x0, rect.x0 - 1e-6) << what;
        EXPECT_GE(box.y0, rect.y0 - 1e-6) << what;
        EXPECT_LE(box.x1, rect.x1 + 1e-6) << what;
        EXPECT_LE(box.y1, rect.y1 + 1e-6) << what;
        if (f.cloudy) {
            EXPECT_GT(curves, 8u) << what;
            // Near the edge: the stroke's half width, and on a circle the
            // bumps' spacing around the ring.
            EXPECT_LT(box.x0, f.left + 5) << what;
            EXPECT_LT(box.y0, rect.y0 + 5) << what;
        } else {
            EXPECT_LE(curves, 4u) << what;
        }
    }
}

// A cloudy polygon and a cloudy free text draw their outline as bumps that
// stay outside the outline (whichever way round the vertices run), in the
// appearance our edits build and in the drawing of a file's annotation
// without one; a cloud too low to show leaves the plain outline.
TEST_F(DalAnnotTypes, CloudyPolygonsAndFreeTextsDrawTheirBumpsOutside)
{
    OpenTypes({{10, "<< /Type /Annot /Subtype /Polygon /Rect [80 80 220 220] /Vertices [100 100 150 200 200 120] "
                    "/C [1 0 0] /BE << /S /C /I 1 >> >>"},
               {11, "<< /Type /Annot /Subtype /Polygon /Rect [80 80 220 220] /Vertices [100 100 150 200 200 120] "
                    "/C [1 0 0] /BE << /S /C /I 0.01 >> >>"}});
    // Strictly inside the triangle a b c (either orientation).
    const auto inside = [](const std::array<double, 2>& p, const std::vector<DAL::AnnotPoint>& t) {
        int sign = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const auto& a = t[i];
            const auto& b = t[(i + 1) % t.size()];
            const double cross = ((b.x - a.x) * (p[1] - a.y) - (b.y - a.y) * (p[0] - a.x)) / std::hypot(b.x - a.x, b.y - a.y);
            const int s = cross > 1e-6 ? 1 : cross < -1e-6 ? -1 : 0;
            if (s == 0 || (sign != 0 && s != sign)) return false;
            sign = s;
        }
        return true;
    };
    const auto expectCloud = [&](const C::Operators& ops, const std::vector<DAL::AnnotPoint>& outline, double height,
                                 const std::string& what) {
        std::size_t curves = 0, lines = 0;
        for (const auto& op : ops) curves += op->GetType() == C::Code::c, lines += op->GetType() == C::Code::l;
        EXPECT_GT(curves, 10u) << what;
        EXPECT_EQ(lines, 0u) << what;
        const std::string content = C::WriteOperators(ops, 7);
        double farthest = 0;
        for (const auto& p : DrawnBy(content).points) {
            EXPECT_FALSE(inside(p, outline)) << what << " " << p[0] << " " << p[1];
            farthest = std::max(farthest, outline[0].y - p[1]);
        }
        // The bumps below the lowest vertex reach about their height.
        EXPECT_GT(farthest, height * 0.5) << what;
    };
    const std::vector<DAL::AnnotPoint> ccw{{100, 100}, {200, 120}, {150, 200}}, cw{{100, 100}, {150, 200}, {200, 120}};
    for (const auto& points : {ccw, cw}) {
        const std::string what = &points == &ccw ? "ccw" : "cw";
        DAL::Polygon polygon(core, NewOnPage(), page, {100, 100, 200, 200}, points, ADP::LineEndNone,
                             ADP::LineEndNone, L"");
        polygon.SetColor({0, 0, 255});
        polygon.SetBorderEffect(1, 1);
        ExpectCovers(polygon, what);
        // Rect follows the bumps: 7 × I × w out, less half the stroke.
        EXPECT_LT(polygon.GetRect().y0, 100 - 5) << what;
        expectCloud(C::ReadOperators(Normal(polygon)->GetData(), 7, false), points, 6.5, what);
        polygon.SetInteriorColor({255, 255, 0});
        ExpectCovers(polygon, what + " filled");
        EXPECT_EQ(CodeOf([&] { polygon.SetBorderEffect(1, 2.5); }), kWrongParam) << what;
        polygon.SetBorderEffect(0, 0);
        EXPECT_EQ(polygon.GetBorderEffect(), 0) << what;
        EXPECT_EQ(Normal(polygon)->GetData().find(" c"), std::string::npos) << what;
    }
    // The file's annotation without an appearance draws the same cloud.
    C::Operators ops;
    DAL::AnnotBox box;
    std::dynamic_pointer_cast<DAL::Polygon>(Wrap(10))->BuildOps(ops, box);
    expectCloud(ops, cw, 6.5, "file");
    EXPECT_LT(box.y0, 100 - 5);
    // A polyline never draws a cloud.
    DAL::PolyLine chain(core, NewOnPage(), page, {100, 100, 200, 200}, ccw, ADP::LineEndNone, ADP::LineEndNone, L"");
    chain.SetBorderEffect(1, 1);
    EXPECT_EQ(DrawnBy(Normal(chain)->GetData()).paints, std::vector<std::string>({"S"}));
    // Too low a cloud: the straight outline.
    C::Operators low;
    std::dynamic_pointer_cast<DAL::Polygon>(Wrap(11))->BuildOps(low, box);
    std::size_t lines = 0;
    for (const auto& op : low) lines += op->GetType() == C::Code::l;
    EXPECT_EQ(lines, 2u);

    // The free text: bumps outside its text box, which RD keeps in place.
    const DAL::AnnotRect textBox(200, 300, 350, 360);
    DAL::FreeText ft(core, NewOnPage(), page, textBox, L"");
    ft.SetContents(L"Cloud");
    ft.SetBorderLineWidth(2);
    ft.SetBorderEffect(1, 1);
    ExpectCovers(ft, "free text");
    EXPECT_NEAR(ft.GetTextBox().x0, textBox.x0, 1e-6);
    EXPECT_NEAR(ft.GetRect().x0, textBox.x0 - 14, 1e-6);
    EXPECT_NEAR(ft.GetRect().y1, textBox.y1 + 14, 1e-6);
    const C::Operators fops = C::ReadOperators(Normal(ft)->GetData(), 7, false);
    std::size_t curves = 0;
    for (const auto& op : fops) curves += op->GetType() == C::Code::c;
    EXPECT_GT(curves, 10u);
    const std::vector<DAL::AnnotPoint> inner{{201, 301}, {349, 301}, {349, 359}, {201, 359}};
    const Drawn fd = DrawnBy(Normal(ft)->GetData());
    std::size_t out = 0;
    for (const auto& p : fd.points) out += !inside(p, inner) && (p[0] < 201 || p[0] > 349 || p[1] < 301 || p[1] > 359);
    EXPECT_GT(out, curves);
    ft.SetBorderEffect(0, 0);
    EXPECT_NEAR(ft.GetRect().x0, textBox.x0, 1e-6);
    EXPECT_EQ(CodeOf([&] { ft.SetBorderEffect(2, 1); }), kWrongParam);
}

// ---------------------------------------------------------------- opacity

TEST_F(DalAnnotTypes, OpacityEditsEveryAppearance)
{
    OpenTypes();
    DAL::Square square(core, NewOnPage(), page, {10, 10, 50, 50}, L"");
    DAL::Stamp stamp(core, NewOnPage(), page, {100, 100, 200, 150}, "Approved", L"");
    DAL::Caret caret(core, NewOnPage(), page, {300, 300, 310, 320}, false, L"");
    std::vector<DAL::MarkupAnnotation*> all{&square, &stamp, &caret};
    for (DAL::MarkupAnnotation* a : all) {
        // Opacity 1 where nothing carries one: nothing to remove, no failure.
        a->SetOpacity(0.5);
        a->SetOpacity(1);
        a->SetOpacity(0.4);
        EXPECT_DOUBLE_EQ(a->GetOpacity(), 0.4);
        const Form f = Normal(*a);
        const auto gs = f->resources->extGState->entries.at("GS0");
        EXPECT_DOUBLE_EQ(gs->strokeAlpha, 0.4);
        EXPECT_DOUBLE_EQ(gs->fillAlpha, 0.4);
        // One gs, first, however often the opacity changed.
        const std::string data = f->GetData();
        EXPECT_EQ(data.find("/GS0 gs"), 0u) << data;
        EXPECT_EQ(data.find("/GS0 gs", 1), std::string::npos) << data;
    }
    // An icon faded, shown at full opacity and faded again keeps one state
    // and one gs.
    DAL::StickyNote note(core, NewOnPage(), page, {400, 400, 420, 420}, L"");
    for (const double o : {0.5, 1.0, 0.4, 1.0, 0.3}) note.SetOpacity(o);
    EXPECT_DOUBLE_EQ(note.GetOpacity(), 0.3);
    const Form icon = Normal(note);
    EXPECT_EQ(icon->resources->extGState->entries.size(), 1u);
    const std::string iconData = icon->GetData();
    EXPECT_EQ(iconData.find(" gs"), iconData.rfind(" gs")) << iconData;
    EXPECT_EQ(CodeOf([&] { stamp.SetOpacity(1.5); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { square.SetOpacity(-0.1); }), kWrongParam);
    // A form another annotation draws too is copied before it changes.
    DAL::AnnotHandle other = NewOnPage();
    other->subtype = ADP::Square;
    other->appearance.New();
    other->appearance->normal.Set<ADP::Stream_XObject_Form>(Normal(square));
    square.SetOpacity(0.7);
    EXPECT_DOUBLE_EQ(other->appearance->normal.Get<ADP::Stream_XObject_Form>()
                         ->resources->extGState->entries.at("GS0")->strokeAlpha,
                     0.4);
}

// ---------------------------------------------------------------- stamps and carets

TEST_F(DalAnnotTypes, StampsTurnAboutTheirCentreAndBack)
{
    OpenTypes();
    // The icon shown at one scale both ways: turned by 90 degrees, width and
    // height trade places.
    DAL::Stamp probe(core, NewOnPage(), page, {0, 0, 1, 1}, "SBApproved", L"");
    const DAL::AnnotRect icon = probe.GetRectC();
    const double iw = icon.x1 - icon.x0, ih = icon.y1 - icon.y0;
    const DAL::AnnotRect start(200 - iw / 2, 130 - ih / 2, 200 + iw / 2, 130 + ih / 2);
    DAL::Stamp stamp(core, NewOnPage(), page, start, "SBApproved", L"");
    EXPECT_EQ(stamp.GetIcon(), "SBApproved");
    const Form n = Normal(stamp);
    EXPECT_TRUE(n->matrix.empty());
    const auto centre = [](const DAL::AnnotRect& r) { return std::array<double, 2>{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; };
    for (const double angle : {30.0, 90.0, 0.0}) {
        stamp.SetRotation(DAL::RotationAngle(angle, true));
        const DAL::AnnotRect r = stamp.GetRect();
        EXPECT_NEAR(centre(r)[0], 200, 1e-9) << angle;
        EXPECT_NEAR(centre(r)[1], 130, 1e-9) << angle;
        EXPECT_NEAR(stamp.GetRotation().Get(), angle, 1e-9);
        EXPECT_NEAR(stamp.GetHandle()->stamp.rotate, angle == 0 ? 0 : 360 - angle, 1e-9);
        if (angle == 90) {
            EXPECT_NEAR(r.x1 - r.x0, ih, 1e-9);
            EXPECT_NEAR(r.y1 - r.y0, iw, 1e-9);
        }
    }
    // Back at 0: the identity and the first rectangle again.
    const Form back = Normal(stamp);
    EXPECT_TRUE(back == n);
    const std::vector<double> identity{1, 0, 0, 1, 0, 0};
    ASSERT_EQ(back->matrix.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(back->matrix[i], identity[i], 1e-9);
    EXPECT_NEAR(stamp.GetRect().x0, start.x0, 1e-9);
    EXPECT_NEAR(stamp.GetRect().y1, start.y1, 1e-9);
    const auto m = stamp.GetTransMtxF();
    EXPECT_NEAR(m[0], 1, 1e-9);
    EXPECT_NEAR(m[4], start.x0, 1e-9);

    // The inner size undoes the turn of a box.
    const double c = std::cos(30 * 3.14159265358979 / 180), s = std::sin(30 * 3.14159265358979 / 180);
    const DAL::AnnotSize inner =
        DAL::GetInnerRectSize({20 * c + 10 * s, 20 * s + 10 * c}, DAL::RotationAngle(30, true), {0, 0, 2, 1});
    EXPECT_NEAR(inner.width, 20, 1e-9);
    EXPECT_NEAR(inner.height, 10, 1e-9);
    EXPECT_EQ(DAL::GetInnerRectSize({0, 10}, DAL::RotationAngle(), {0, 0, 1, 1}).width, 0);
    EXPECT_EQ(CodeOf([] { DAL::GetInnerRectSize({10, 10}, DAL::RotationAngle(), {0, 0, 0, 1}); }), kWrongParam);
}

// A stamp whose Rect has other proportions than its icon turns as it is
// shown: its box stays a rectangle of the shown size, at the angle asked
// for, and turning back gives the first Rect again.
TEST_F(DalAnnotTypes, StampsStretchedByTheirRectTurnWithoutShear)
{
    OpenTypes();
    const DAL::AnnotRect start(100, 100, 300, 180);  // 200 x 80; the icon is far wider than high
    DAL::Stamp stamp(core, NewOnPage(), page, start, "Approved", L"");
    const DAL::AnnotRect icon = stamp.GetRectC();
    ASSERT_GT(std::fabs((icon.x1 - icon.x0) / (icon.y1 - icon.y0) - 2.5), 0.1);
    const auto shown = [&](double& width, double& height, double& degrees, double& skew) {
        const DAL::AnnotMatrix m = stamp.GetTransMtxF();
        const DAL::AnnotRect b = stamp.GetRectC();
        const auto at = [&](double x, double y) {
            return std::array<double, 2>{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
        };
        const auto p = at(b.x0, b.y0), q = at(b.x1, b.y0), s = at(b.x0, b.y1);
        const double ux = q[0] - p[0], uy = q[1] - p[1], vx = s[0] - p[0], vy = s[1] - p[1];
        width = std::hypot(ux, uy);
        height = std::hypot(vx, vy);
        degrees = std::atan2(uy, ux) * 180 / 3.14159265358979;
        skew = (ux * vx + uy * vy) / (width * height);
    };
    const double c = std::cos(30 * 3.14159265358979 / 180), s = std::sin(30 * 3.14159265358979 / 180);
    for (const double ccw : {30.0, 90.0}) {
        stamp.SetRotation(DAL::RotationAngle(ccw, false));
        double w = 0, h = 0, a = 0, k = 0;
        shown(w, h, a, k);
        EXPECT_NEAR(w, 200, 1e-6) << ccw;
        EXPECT_NEAR(h, 80, 1e-6) << ccw;
        EXPECT_NEAR(a, ccw, 1e-6) << ccw;
        EXPECT_NEAR(k, 0, 1e-9) << ccw;
        const DAL::AnnotRect r = stamp.GetRect();
        EXPECT_NEAR((r.x0 + r.x1) / 2, 200, 1e-6) << ccw;
        EXPECT_NEAR((r.y0 + r.y1) / 2, 140, 1e-6) << ccw;
        EXPECT_NEAR(r.x1 - r.x0, ccw == 30 ? 200 * c + 80 * s : 80, 1e-6) << ccw;
        EXPECT_NEAR(r.y1 - r.y0, ccw == 30 ? 200 * s + 80 * c : 200, 1e-6) << ccw;
    }
    stamp.SetRotation(DAL::RotationAngle());
    const DAL::AnnotRect back = stamp.GetRect();
    EXPECT_NEAR(back.x0, start.x0, 1e-6);
    EXPECT_NEAR(back.y0, start.y0, 1e-6);
    EXPECT_NEAR(back.x1, start.x1, 1e-6);
    EXPECT_NEAR(back.y1, start.y1, 1e-6);
    EXPECT_EQ(stamp.GetHandle()->stamp.rotate, 0);
}

TEST_F(DalAnnotTypes, DrawingsWithoutAreaTurnByTheirIcon)
{
    // A BBox of zero width: no matrix can map it onto Rect, so the matrix is
    // the identity, and a turn takes its frame from the icon (Draft here).
    const std::string form = StreamObject("0 0 m 0 10 l S", " /Type /XObject /Subtype /Form /BBox [0 0 0 10]");
    OpenTypes({{10, "<< /Type /Annot /Subtype /Stamp /Rect [0 0 100 50] /AP << /N 11 0 R >> >>"}, {11, form}});
    auto stamp = std::dynamic_pointer_cast<DAL::Stamp>(Wrap(10));
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->GetTransMtxF(), (DAL::AnnotMatrix{1, 0, 0, 1, 0, 0}));
    stamp->SetRotation(DAL::RotationAngle(90, true));
    EXPECT_NEAR(stamp->GetHandle()->stamp.rotate, 270, 1e-9);
    for (const double v : stamp->GetHandle()->NormalizedRect()) EXPECT_TRUE(std::isfinite(v));
    // The icon fitted to the 100 x 50 Rect, turned about its centre.
    const DAL::AnnotRect r = stamp->GetRect();
    EXPECT_NEAR(r.x0, 25, 1e-9);
    EXPECT_NEAR(r.y0, -25, 1e-9);
    EXPECT_NEAR(r.x1, 75, 1e-9);
    EXPECT_NEAR(r.y1, 75, 1e-9);
    // The stored form is turned with the rest: a quarter turn counter-clockwise.
    const Form n = Normal(*stamp);
    ASSERT_EQ(n->matrix.size(), 6u);
    EXPECT_NEAR(n->matrix[0], 0, 1e-9);
    EXPECT_NEAR(n->matrix[1], -1, 1e-9);
    EXPECT_NEAR(n->matrix[2], 1, 1e-9);
    EXPECT_NEAR(n->matrix[3], 0, 1e-9);
}

// A stamp without a normal appearance (or without its On state) is given one
// on a turn; its other forms turn with it, and one that another annotation
// draws too is copied first, so that the other stays as it was.
TEST_F(DalAnnotTypes, TurningAStampWithoutItsNormalFormLeavesSharedFormsAlone)
{
    const std::string form = StreamObject("0 0 m 10 10 l S", " /Type /XObject /Subtype /Form /BBox [0 0 10 10]");
    for (const std::string ap : {"/D 20 0 R", "/R 20 0 R", "/N << /Off 20 0 R >>"}) {
        SCOPED_TRACE(ap);
        OpenTypes({{10, "<< /Type /Annot /Subtype /Stamp /Rect [0 0 100 50] /AP << " + ap + " >> >>"},
                   {12, "<< /Type /Annot /Subtype /Stamp /Rect [200 0 300 50] /AP << /N 20 0 R >> >>"},
                   {20, form}});
        auto stamp = std::dynamic_pointer_cast<DAL::Stamp>(Wrap(10));
        ASSERT_TRUE(stamp);
        stamp->SetRotation(DAL::RotationAngle(90, true));
        const Form shared(core->GetStore().GetObjectPtr({20, 0}));
        EXPECT_TRUE(shared->matrix.empty()) << "the other stamp's form is not turned";
        // The stamp's own copy is turned.
        const auto appearance = stamp->GetHandle()->appearance;
        ASSERT_TRUE(appearance);
        Form own = ap[1] == 'D'   ? appearance->down.Get<ADP::Stream_XObject_Form>()
                   : ap[1] == 'R' ? appearance->rollover.Get<ADP::Stream_XObject_Form>()
                                  : Form();
        if (const auto states = appearance->normal.Get<ADP::Dictionary_Appearance::StateForms>())
            own = states->entries.at("Off");
        ASSERT_TRUE(own);
        EXPECT_FALSE(own == shared);
        ASSERT_EQ(own->matrix.size(), 6u);
        EXPECT_NEAR(own->matrix[1], -1, 1e-9);
    }
}

TEST_F(DalAnnotTypes, CaretsKeepTheirSymbolAndShowWithoutIt)
{
    DAL::Document& doc = OpenTypes();
    DAL::Caret with(core, NewOnPage(), page, {10, 10, 22, 28}, true, L"with");
    DAL::Caret without(core, NewOnPage(), page, {50, 10, 60, 30}, false, L"without");
    EXPECT_TRUE(with.GetHasParagraphSymbol());
    EXPECT_FALSE(without.GetHasParagraphSymbol());
    // The icon's media box; the wedge over the rectangle's size, filled.
    EXPECT_EQ(Normal(with)->bbox, std::vector<double>({0, 0, 12, 18}));
    EXPECT_EQ(Normal(without)->bbox, std::vector<double>({0, 0, 10, 20}));
    EXPECT_EQ(DrawnBy(Normal(without)->GetData()).paints, std::vector<std::string>({"f"}));
    // Sy survives a save.
    std::string saved;
    doc.SaveTo(std::make_shared<IO::StringBuffer>(saved), nullptr);
    EXPECT_NE(saved.find("/Sy /P"), std::string::npos);
}

// The symbol is Sy /P exactly; an opacity below 1 is a GS0 state drawn
// first, 1 adds none, and one outside 0..1 makes nothing.
TEST_F(DalAnnotTypes, CaretSymbolNameAndAppearanceOpacity)
{
    OpenTypes({{10, "<< /Type /Annot /Subtype /Caret /Rect [0 0 10 10] /Sy /P >>"},
               {11, "<< /Type /Annot /Subtype /Caret /Rect [0 0 10 10] /Sy /p >>"},
               {12, "<< /Type /Annot /Subtype /Caret /Rect [0 0 10 10] /Sy /None >>"}});
    const struct {
        std::uint64_t object;
        bool symbol;
    } symbols[] = {{10, true}, {11, false}, {12, false}};
    for (const auto& c : symbols)
        EXPECT_EQ(std::dynamic_pointer_cast<DAL::Caret>(Wrap(c.object))->GetHasParagraphSymbol(), c.symbol)
            << c.object;

    DAL::Caret caret(core, NewOnPage(), page, {50, 10, 60, 30}, false, L"caret");
    for (const bool symbol : {false, true}) {
        const Form opaque = caret.CreateAppStm(symbol, 1.0);
        EXPECT_FALSE(opaque->resources) << symbol;
        const Drawn drawn = DrawnBy(opaque->GetData());
        ASSERT_FALSE(drawn.names.empty()) << symbol;
        EXPECT_NE(drawn.names.front(), std::to_string(C::Code::gs)) << symbol;
        const Form half = caret.CreateAppStm(symbol, 0.5);
        ASSERT_TRUE(half->resources && half->resources->extGState) << symbol;
        const auto state = half->resources->extGState->entries.at("GS0");
        ASSERT_TRUE(state) << symbol;
        EXPECT_EQ(state->strokeAlpha, 0.5);
        EXPECT_EQ(state->fillAlpha, 0.5);
        EXPECT_EQ(DrawnBy(half->GetData()).names.front(), std::to_string(C::Code::gs)) << symbol;
    }
    const std::size_t objects = core->GetStore().GetObjectCount();
    for (const double bad : {1.5, -0.1, std::nan("")})
        EXPECT_EQ(CodeOf([&] { caret.CreateAppStm(true, bad); }), kWrongParam) << bad;
    EXPECT_EQ(core->GetStore().GetObjectCount(), objects);
}

// A caret is drawn in its colour C, the paragraph icon as the wedge: without
// an appearance, and after a change of C (which gave the icon no new look,
// so the new colour never showed); a new caret's icon (made with its
// appearance) takes the new colour as well.
TEST_F(DalAnnotTypes, CaretsShowTheirColour)
{
    OpenTypes({{10, "<< /Type /Annot /Subtype /Caret /Rect [0 0 12 18] /C [1 0 0] /Sy /P >>"},
               {11, "<< /Type /Annot /Subtype /Caret /Rect [0 0 12 18] /C [0 0 0] /Sy /P >>"},
               {12, "<< /Type /Annot /Subtype /Caret /Rect [0 0 12 18] /C [0 0 0] >>"}});
    // The colours of the opaque pixels of the caret drawn over its Rect
    // (premultiplied from transparent black, four pixels a point).
    const auto inks = [](DAL::Annotation& a) {
        constexpr int w = 48, h = 72;
        std::vector<unsigned char> px(std::size_t(w) * h * 4);
        const DAL::AnnotRect area(0, 0, 12, 18);
        a.Render(0, px.data(), w, h, 3, {0, 0, 0}, true, -w * 4, &area, nullptr);
        std::set<std::array<int, 3>> found;
        for (std::size_t i = 0; i < px.size(); i += 4)
            if (px[i + 3] == 255) found.insert({px[i], px[i + 1], px[i + 2]});
        return found;
    };
    const std::set<std::array<int, 3>> red{{255, 0, 0}}, green{{0, 255, 0}};
    const auto fileIcon = Wrap(10), changedIcon = Wrap(11), changedWedge = Wrap(12);
    EXPECT_EQ(inks(*fileIcon), red);
    DAL::Caret made(core, NewOnPage(), page, {0, 0, 12, 18}, true, L"made");
    for (DAL::MarkupAnnotation* a : {static_cast<DAL::MarkupAnnotation*>(changedIcon.get()),
                                     static_cast<DAL::MarkupAnnotation*>(changedWedge.get()),
                                     static_cast<DAL::MarkupAnnotation*>(&made)}) {
        a->SetColor(DAL::Annotation::ColorRGB(0, 255, 0));
        EXPECT_EQ(inks(*a), green) << Bast::U16ToU8(a->GetName());
    }
}

TEST_F(DalAnnotTypes, TheFactoryWrapsEachType)
{
    const std::string rect = " /Rect [0 0 10 10]";
    OpenTypes({{10, "<< /Subtype /Line" + rect + " >>"}, {11, "<< /Subtype /Polygon" + rect + " >>"},
               {12, "<< /Subtype /PolyLine" + rect + " >>"}, {13, "<< /Subtype /Ink" + rect + " >>"},
               {14, "<< /Subtype /Square" + rect + " >>"}, {15, "<< /Subtype /Circle" + rect + " >>"},
               {16, "<< /Subtype /Caret" + rect + " >>"}, {17, "<< /Subtype /Stamp" + rect + " >>"}});
    EXPECT_TRUE(std::dynamic_pointer_cast<DAL::Line>(Wrap(10)));
    EXPECT_TRUE(std::dynamic_pointer_cast<DAL::Polygon>(Wrap(11)));
    EXPECT_TRUE(std::dynamic_pointer_cast<DAL::PolyLine>(Wrap(12)));
    EXPECT_TRUE(std::dynamic_pointer_cast<DAL::Ink>(Wrap(13)));
    EXPECT_TRUE(std::dynamic_pointer_cast<DAL::Square>(Wrap(14)));
    EXPECT_TRUE(std::dynamic_pointer_cast<DAL::Circle>(Wrap(15)));
    EXPECT_TRUE(std::dynamic_pointer_cast<DAL::Caret>(Wrap(16)));
    EXPECT_TRUE(std::dynamic_pointer_cast<DAL::Stamp>(Wrap(17)));
    // The wrapping constructors refuse another subtype.
    const DAL::AnnotHandle line(core->GetStore().GetObjectPtr({10, 0}));
    EXPECT_EQ(CodeOf([&] { DAL::Ink(line, page, core); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { DAL::Stamp(line, page, core); }), kWrongParam);
    // A stamp without Name shows Draft.
    EXPECT_EQ(std::dynamic_pointer_cast<DAL::Stamp>(Wrap(17))->GetIcon(), "Draft");
}

// ---------------------------------------------------------------- free text

TEST_F(DalAnnotTypes, FreeTextCalloutsGrowRectAndKeepTheTextBoxInRD)
{
    OpenTypes();
    const DAL::AnnotRect textBox(200, 300, 350, 360);
    DAL::FreeText ft(core, NewOnPage(), page, textBox, L"");
    EXPECT_EQ(ft.GetDefaultAppearance(), "1 0 0 rg /Helv 7.92 Tf");
    ft.SetDefaultAppearance("0 0 1 rg /Helv 12 Tf");
    ft.SetContents(L"Hello callout");
    // The text, in the DA's colour, in a form that names the DA's font.
    const Form f = Normal(ft);
    EXPECT_TRUE(f->resources && f->resources->font && f->resources->font->entries.count("Helv"));
    EXPECT_EQ(ft.GetTextColor(), std::vector<double>({0, 0, 1}));
    EXPECT_EQ(ft.GetLineColor(), std::vector<double>({1, 0, 0}));
    // In another colour kind: as many components as the kind has, and a
    // kind outside 1 to 6 is refused.
    struct KindCase {
        std::int32_t kind;
        std::size_t components;
    };
    for (const KindCase& k : {KindCase{1, 1}, KindCase{3, 3}, KindCase{6, 4}}) {
        EXPECT_EQ(ft.GetTextColor(k.kind).size(), k.components) << k.kind;
        EXPECT_EQ(ft.GetLineColor(k.kind).size(), k.components) << k.kind;
    }
    EXPECT_EQ(ft.GetTextColor(3), std::vector<double>({0, 0, 1}));
    EXPECT_EQ(ft.GetLineColor(3), std::vector<double>({1, 0, 0}));
    EXPECT_GT(ft.GetTextColor(1)[0], 0.0);  // blue is a dark grey, not black
    EXPECT_LT(ft.GetTextColor(1)[0], 0.5);
    EXPECT_GT(ft.GetLineColor(6)[1], 0.5);  // red is magenta and yellow
    EXPECT_GT(ft.GetLineColor(6)[2], 0.5);
    EXPECT_LT(ft.GetLineColor(6)[0], 0.5);
    EXPECT_EQ(CodeOf([&] { ft.GetTextColor(0); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { ft.GetLineColor(7); }), kWrongParam);
    EXPECT_EQ(ft.GetInnerIndent(), (std::array<double, 4>{-1, -1, -1, -1}));
    for (const auto style : {ADP::LineEndOpenArrow, ADP::LineEndCircle, ADP::LineEndSquare, ADP::LineEndDiamond,
                             ADP::LineEndSlash}) {
        ft.SetLineEndingStyle(style);
        ft.SetCalloutCoordinates({100, 200, 150, 250, 200, 330});
        const std::string what = DAL::LineEndingName(style);
        ExpectCovers(ft, what);
        // Rect grew to the callout; RD keeps the text box where it was.
        EXPECT_LT(ft.GetRect().x0, 100 - 3) << what;
        const DAL::AnnotRect tb = ft.GetTextBox();
        EXPECT_NEAR(tb.x0, textBox.x0, 1e-6) << what;
        EXPECT_NEAR(tb.y1, textBox.y1, 1e-6) << what;
        // The ending reads back from the appearance, with its first point
        // near the callout's start.
        const DAL::PathOutline outline = ft.GetLineEnding();
        ASSERT_FALSE(outline.empty()) << what;
        EXPECT_EQ(outline.front().kind, 1) << what;
        EXPECT_NEAR(outline.front().points[2].x, 100, 7 * 1.5) << what;
    }
    // No callout: Rect is the text box again, no RD.
    ft.SetCalloutCoordinates({-1, -1, -1, -1, -1, -1});
    EXPECT_NEAR(ft.GetRect().x0, textBox.x0, 1e-6);
    EXPECT_EQ(ft.GetInnerIndent(), (std::array<double, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(CodeOf([&] { ft.SetCalloutCoordinates({0, 0, std::nan(""), 0, -1, -1}); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { ft.SetIntent("FreeTextCloud"); }), kWrongParam);

    // Reading an ending back: the shape's operators must follow the s.
    C::Operators ops = C::ReadOperators("0 0 m 10 10 l s 5 5 10 10 re b", 7, false);
    DAL::PathOutline out;
    DAL::FreeText::LoadLineEnding(ops, ADP::LineEndSquare, out);
    EXPECT_EQ(out.size(), 5u);
    EXPECT_EQ(out.back().kind, 0);
    EXPECT_EQ(CodeOf([&] { DAL::FreeText::LoadLineEnding(ops, ADP::LineEndCircle, out); }), "Varn::ERR_PDF_SYNTAX");
}

// Letters Helvetica lacks are set in an installed font the appearance names
// beside the DA's font, as a composite font that maps its codes back to the
// text; the Latin letters stay in the DA's font.
TEST_F(DalAnnotTypes, FreeTextsInOtherScriptsComeFromAnInstalledFont)
{
    DAL::Helpers::FallbackFonts probe("Helvetica");
    for (const char32_t c : {U'\u041f', U'\u0645', U'\u05e9', U'\u4e2d'})
        if (probe.FaceFor(c) < 0) GTEST_SKIP() << "no installed font has U+" << std::hex << std::uint32_t(c);
    OpenTypes();
    DAL::FreeText ft(core, NewOnPage(), page, {50, 500, 450, 560}, L"");
    const std::wstring text = L"Hello \u041f\u0440\u0438\u0432\u0435\u0442 \u0645\u0631\u062d\u0628\u0627 "
                              L"\u05e9\u05dc\u05d5\u05dd \u4e2d\u6587";
    ft.SetContents(text);
    EXPECT_EQ(ft.GetContents(), text);
    const Form f = Normal(ft);
    ASSERT_TRUE(f && f->resources && f->resources->font);
    const auto& fonts = f->resources->font->entries;
    EXPECT_EQ(fonts.count("Helv"), 1u);
    const std::string content = f->GetData();
    EXPECT_NE(content.find("/Helv 7.92 Tf"), std::string::npos) << content;
    std::size_t composite = 0;
    for (const auto& [name, font] : fonts) {
        if (name == "Helv") continue;
        EXPECT_NE(content.find("/" + name + " 7.92 Tf"), std::string::npos) << name << "\n" << content;
        ASSERT_TRUE(font) << name;
        EXPECT_EQ(font->Subtype, ADP::FontSubtype::Type0) << name;
        EXPECT_TRUE(font->ToUnicode) << name;
        ++composite;
    }
    EXPECT_GE(composite, 1u);
}

// A moved free text keeps its size and RD: Rect, the text box and the
// callout shift by the offset and the appearance is drawn at the new place.
TEST_F(DalAnnotTypes, AMovedFreeTextKeepsRDAndItsSize)
{
    // RD wider on the left than the callout needs.
    OpenTypes({{10, "<< /Type /Annot /Subtype /FreeText /Rect [300 600 380 650] /DA (/Helv 9 Tf 0 g) /Contents (Hi)"
                    " /RD [40 5 5 5] /CL [310 612 320 620 330 625] >>"}});
    const auto ft = std::dynamic_pointer_cast<DAL::FreeText>(Wrap(10));
    ASSERT_TRUE(ft);
    const DAL::AnnotRect box = ft->GetTextBox();
    const std::array<double, 4> rd = ft->GetInnerIndent();
    const std::array<double, 6> cl = ft->GetCalloutCoordinates();
    ft->Move(12.5, -7.25);
    const DAL::AnnotRect after = ft->GetRect(), moved = ft->GetTextBox();
    EXPECT_EQ(ft->GetInnerIndent(), rd);
    EXPECT_EQ(ft->GetHandle()->NormalizedRect(), (std::array<double, 4>{312.5, 592.75, 392.5, 642.75}));
    EXPECT_DOUBLE_EQ(after.x0, 312.5);
    EXPECT_NEAR(moved.x0, box.x0 + 12.5, 1e-9);
    EXPECT_NEAR(moved.y1, box.y1 - 7.25, 1e-9);
    const std::array<double, 6> now = ft->GetCalloutCoordinates();
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(now[i], cl[i] + (i % 2 ? -7.25 : 12.5)) << i;
    ExpectCovers(*ft, "moved");
    // An offset that is not finite is refused and changes nothing.
    EXPECT_EQ(CodeOf([&] { ft->Move(std::nan(""), 0); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { ft->Move(0, HUGE_VAL); }), kWrongParam);
    EXPECT_DOUBLE_EQ(ft->GetRect().x0, 312.5);
}

// Moving an annotation whose look another program wrote (a fill and a
// border in its own stream, no C or IC to draw them from) keeps that look:
// Rect and the points move, the stream stays as it was, in the document and
// in the saved file. A look drawn here from the entries is drawn again at
// the new place.
TEST_F(DalAnnotTypes, AMoveKeepsALookAnotherProgramWrote)
{
    const std::string form = " /Type /XObject /Subtype /Form";
    const std::string yellowBox = "1 1 0 rg 1 0 0 RG 3 w 1.5 1.5 97 37 re B";
    const std::string helv = " /Resources << /Font << /Helv 30 0 R >> >>";
    DAL::Document& doc = OpenTypes(
        {{10, "<< /Type /Annot /Subtype /FreeText /Rect [20 700 120 740] /DA (/Helv 10 Tf 0 g) /Contents (Note)"
              " /CL [5 650 10 690 20 720] /AP << /N 20 0 R >> >>"},
         {11, "<< /Type /Annot /Subtype /Square /Rect [200 700 300 760] /AP << /N 21 0 R >> >>"},
         {12, "<< /Type /Annot /Subtype /Ink /Rect [20 500 120 560] /C [0 0 1] /InkList [[30 510 110 550]]"
              " /AP << /N 22 0 R >> >>"},
         {13, "<< /Type /Annot /Subtype /Line /Rect [200 500 300 560] /L [205 505 295 555] /C [0 0 1]"
              " /AP << /N 23 0 R >> >>"},
         {14, "<< /Type /Annot /Subtype /Polygon /Rect [20 300 120 360] /Vertices [25 305 115 305 70 355]"
              " /AP << /N 24 0 R >> >>"},
         {20, StreamObject(yellowBox + " BT /Helv 10 Tf 0 g 6 15 Td (Note) Tj ET", form + " /BBox [0 0 100 40]" + helv)},
         {21, StreamObject("0 0.8 0 rg 0 0 100 60 re f", form + " /BBox [0 0 100 60]")},
         // In page space, as some programs write it, in a colour of its own.
         {22, StreamObject("1 0 1 RG 6 w 30 510 m 110 550 l S", form + " /BBox [20 500 120 560]")},
         {23, StreamObject("0 0.5 0 RG 4 w 5 5 m 95 55 l S", form + " /BBox [0 0 100 60] /Matrix [1 0 0 1 0 0]")},
         {24, StreamObject("1 0.5 0 rg 5 5 m 95 5 l 50 55 l h f", form + " /BBox [0 0 100 60]")},
         {30, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
    const double dx = 40.5, dy = -120.25;
    const struct {
        std::uint64_t n;
        std::vector<double> pointsAfter;  // the points of the drawing after the move
    } cases[] = {
        {10, {5 + dx, 650 + dy, 10 + dx, 690 + dy, 20 + dx, 720 + dy}},
        {11, {}},
        {12, {30 + dx, 510 + dy, 110 + dx, 550 + dy}},
        {13, {205 + dx, 505 + dy, 295 + dx, 555 + dy}},
        {14, {25 + dx, 305 + dy, 115 + dx, 305 + dy, 70 + dx, 355 + dy}},
    };
    const auto pointsOf = [](const DAL::Annotation& a) {
        std::vector<double> out;
        if (const auto* ft = dynamic_cast<const DAL::FreeText*>(&a)) {
            const auto cl = ft->GetCalloutCoordinates();
            out.assign(cl.begin(), cl.end());
        } else if (const auto* ink = dynamic_cast<const DAL::Ink*>(&a)) {
            for (const auto& s : ink->GetLines())
                for (const auto& p : s) out.push_back(p.x), out.push_back(p.y);
        } else if (const auto* line = dynamic_cast<const DAL::Line*>(&a)) {
            out.resize(4);
            line->GetCoordinates(out[0], out[1], out[2], out[3]);
        } else if (const auto* poly = dynamic_cast<const DAL::PolyAnnotation*>(&a)) {
            for (const auto& p : poly->GetPoints()) out.push_back(p.x), out.push_back(p.y);
        }
        return out;
    };
    std::map<std::uint64_t, std::string> looks;
    for (const auto& c : cases) {
        const auto drawn = std::dynamic_pointer_cast<DAL::DrawnMarkup>(Wrap(c.n));
        ASSERT_TRUE(drawn) << c.n;
        const Form before = Normal(*drawn);
        ASSERT_TRUE(before) << c.n;
        looks[c.n] = before->GetData();
        const auto r = drawn->GetHandle()->NormalizedRect();
        drawn->Move(dx, dy);
        const Form after = Normal(*drawn);
        ASSERT_TRUE(after) << c.n;
        EXPECT_EQ(after->GetData(), looks[c.n]) << c.n;
        EXPECT_EQ(after->bbox, before->bbox) << c.n;
        EXPECT_EQ(drawn->GetHandle()->NormalizedRect(),
                  (std::array<double, 4>{r[0] + dx, r[1] + dy, r[2] + dx, r[3] + dy}))
            << c.n;
        if (!c.pointsAfter.empty()) EXPECT_EQ(pointsOf(*drawn), c.pointsAfter) << c.n;
    }
    // The saved file holds the same looks at the moved rectangles.
    Tavro::Test::TempDir dir;
    const std::string saved = (dir / "moved.pdf").string();
    doc.SaveAs(Bast::U8ToU16(saved), nullptr);
    DAL::Document& again = OpenFile(saved);
    core = again.GetCore();
    page = again.GetPage(1)->GetHandle();
    for (const auto& c : cases) {
        const auto a = Wrap(c.n);
        ASSERT_TRUE(a) << c.n;
        const Form f = Normal(*a);
        ASSERT_TRUE(f) << c.n;
        EXPECT_EQ(f->GetData(), looks[c.n]) << c.n;
        EXPECT_DOUBLE_EQ(a->GetHandle()->NormalizedRect()[0], (c.n == 10 || c.n == 12 || c.n == 14 ? 20 : 200) + dx)
            << c.n;
    }
    // A square drawn here follows its entries: moved, it is drawn again
    // at the new place.
    DAL::Square own(core, NewOnPage(), page, {100, 100, 160, 140}, L"");
    own.Move(10, 20);
    ExpectCovers(own, "own square");
    EXPECT_EQ(own.GetHandle()->NormalizedRect(), (std::array<double, 4>{110, 120, 170, 160}));
}

// Free texts read from a file: the callout (4 or 6 numbers, any other count
// none), the inner indent (RD reordered, or refused when it exceeds Rect),
// the text colour of the last text object, and the intent.
TEST_F(DalAnnotTypes, FreeTextEntriesOfAFile)
{
    const std::string ft = "<< /Type /Annot /Subtype /FreeText /Rect [0 0 100 100] /DA (/Helv 9 Tf 0 g)";
    const std::string form = " /Type /XObject /Subtype /Form /BBox [0 0 100 100]";
    OpenTypes({{10, ft + " /CL [1 2 3 4] /RD [1 2 3 4] /IT /FreeTextTypewriter /AP << /N 20 0 R >> >>"},
               {11, ft + " /CL [1 2 3 4 5] /RD [60 0 50 0] /AP << /N 21 0 R >> >>"},
               {12, ft + " /CL [1 2 3 4 5 6] >>"},
               {20, StreamObject("1 0 0 RG 0 1 0 RG BT 0 0 1 rg ET BT 1 1 0 rg 0 1 1 rg ET 0.5 0.5 0.5 rg", form)},
               {21, StreamObject("0 0 1 rg 0 0 10 10 re f", form)}});
    const auto a = std::dynamic_pointer_cast<DAL::FreeText>(Wrap(10));
    const auto b = std::dynamic_pointer_cast<DAL::FreeText>(Wrap(11));
    const auto c = std::dynamic_pointer_cast<DAL::FreeText>(Wrap(12));
    ASSERT_TRUE(a && b && c);
    const struct {
        const DAL::FreeText* ft;
        std::array<double, 6> callout;
    } callouts[] = {{a.get(), {1, 2, 3, 4, -1, -1}}, {b.get(), {-1, -1, -1, -1, -1, -1}}, {c.get(), {1, 2, 3, 4, 5, 6}}};
    for (const auto& k : callouts) EXPECT_EQ(k.ft->GetCalloutCoordinates(), k.callout);
    EXPECT_EQ(a->GetInnerIndent(), (std::array<double, 4>{4, 2, 1, 3}));
    EXPECT_EQ(CodeOf([&] { b->GetInnerIndent(); }), kInconsistency);
    EXPECT_EQ(a->GetLineColor(), std::vector<double>({1, 0, 0}));
    EXPECT_EQ(a->GetTextColor(), std::vector<double>({1, 1, 0}));
    EXPECT_EQ(CodeOf([&] { b->GetTextColor(); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(CodeOf([&] { b->GetLineColor(); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(a->GetIntent(), "FreeTextTypeWriter");
    EXPECT_EQ(a->GetDefaultAppearance(), "/Helv 9 Tf 0 g");
    EXPECT_EQ(c->GetBorderEffect(), 0);
    EXPECT_EQ(CodeOf([&] { c->GetBorderEffectIntensity(); }), "Varn::ERR_MM_GENERAL_FAILURE");
    EXPECT_TRUE(a->GetLineEnding().empty());  // LE None
    // Setting the callout: a negative x3 writes four numbers, a negative x1 none.
    a->SetCalloutCoordinates({10, 20, 30, 40, -1, 7});
    EXPECT_EQ(a->GetHandle()->freeText.callout, (std::vector<double>{10, 20, 30, 40}));
    a->SetCalloutCoordinates({-1, 20, 30, 40, 50, 60});
    EXPECT_TRUE(a->GetHandle()->freeText.callout.empty());
}

// Stamps read from a file: the icon name defaults to Draft, the angle is
// clockwise from Rotate, and the inner size undoes a 45 degree turn.
TEST_F(DalAnnotTypes, StampEntriesOfAFile)
{
    const std::string st = "<< /Type /Annot /Subtype /Stamp /Rect [0 0 100 50]";
    OpenTypes({{10, st + " >>"}, {11, st + " /Rotate 90 /Name /Approved >>"}, {12, st + " /Rotate -90 >>"},
               {13, st + " /Name /NoSuchIcon >>"}});
    const struct {
        std::uint64_t object;
        const char* icon;
        double angle;
    } cases[] = {{10, "Draft", 0}, {11, "Approved", 270}, {12, "Draft", 90}};
    for (const auto& c : cases) {
        const auto s = std::dynamic_pointer_cast<DAL::Stamp>(Wrap(c.object));
        ASSERT_TRUE(s) << c.object;
        EXPECT_EQ(s->GetIcon(), c.icon) << c.object;
        EXPECT_NEAR(s->GetRotation().Get(), c.angle, 1e-9) << c.object;
    }
    const DAL::AnnotSize inner =
        DAL::GetInnerRectSize({std::sqrt(2.0) * 10, std::sqrt(2.0) * 10}, DAL::RotationAngle(45, true), {0, 0, 4, 4});
    EXPECT_NEAR(inner.width, 10, 1e-9);
    EXPECT_NEAR(inner.height, 10, 1e-9);
    // No icon document: the content box is Rect, the matrix the identity.
    const auto missing = std::dynamic_pointer_cast<DAL::Stamp>(Wrap(13));
    EXPECT_EQ(missing->GetRectC(), DAL::AnnotRect(0, 0, 100, 50));
    EXPECT_EQ(missing->GetTransMtxF(), (DAL::AnnotMatrix{1, 0, 0, 1, 0, 0}));
}

// ---------------------------------------------------------------- watermarks

TEST_F(DalAnnotTypes, WatermarksTurnFadeAndRefuseWhatTheyCannotShow)
{
    DAL::Document& doc = OpenTypes();
    const auto helvetica = std::make_shared<DAL::Font>(core, 4);
    const DAL::AnnotRect rect(100, 100, 300, 150);
    const std::function<void()> refused[] = {
        [&] { DAL::Watermark(core, NewOnPage(), page, rect, L"", helvetica, 36, {0, 0, 0}, 0, 1, {}, L""); },
        [&] { DAL::Watermark(core, NewOnPage(), page, rect, L"\n\n", helvetica, 36, {0, 0, 0}, 0, 1, {}, L""); },
        [&] { DAL::Watermark(core, NewOnPage(), page, rect, L"A", nullptr, 36, {0, 0, 0}, 0, 1, {}, L""); },
        [&] { DAL::Watermark(core, NewOnPage(), page, rect, L"A", helvetica, 0, {0, 0, 0}, 0, 1, {}, L""); },
        [&] { DAL::Watermark(core, NewOnPage(), page, rect, L"A", helvetica, 36, {0, 0, 0}, 3, 1, {}, L""); },
        [&] {
            DAL::Watermark(core, NewOnPage(), page, rect, L"A", helvetica, 36, DAL::Annotation::ColorRGB::None(), 0, 1,
                           {}, L"");
        },
        [&] { DAL::Watermark(core, NewOnPage(), page, rect, nullptr, 10, 10, {}, L""); },
    };
    for (std::size_t i = 0; i < std::size(refused); ++i) EXPECT_EQ(CodeOf(refused[i]), kWrongParam) << i;
    // A character neither the font nor an installed font has fails before
    // the font is registered.
    EXPECT_EQ(CodeOf([&] {
                  DAL::Watermark(core, NewOnPage(), page, rect, L"A\U0010FFFD", helvetica, 36, {0, 0, 0}, 0, 1, {}, L"");
              }),
              "Varn::ERR_CANNOT_MAP_CHARACTER");
    std::string saved;
    doc.SaveTo(std::make_shared<IO::StringBuffer>(saved), nullptr);
    EXPECT_EQ(saved.find("CorvStdFonts"), std::string::npos);

    DAL::Watermark text(core, NewOnPage(), page, rect, L"AB\nA", helvetica, 36, {0, 0, 0}, 1, 1, {}, L"");
    const Form n = Normal(text);
    saved.clear();
    doc.SaveTo(std::make_shared<IO::StringBuffer>(saved), nullptr);
    EXPECT_NE(saved.find("CorvStdFonts"), std::string::npos);  // registered once encoded
    EXPECT_TRUE(n->matrix.empty());
    EXPECT_EQ(n->resources->font->entries.count("F0"), 1u);
    EXPECT_EQ(text.GetRotation().Get(), 0);
    EXPECT_DOUBLE_EQ(text.GetOpacity(), 1);
    // Centred: the second line's TJ starts with its offset.
    EXPECT_NE(n->GetData().find("TJ"), std::string::npos);
    // One the font lacks comes from an installed font, embedded beside F0.
    if (DAL::Helpers::FallbackFonts("Helvetica").FaceFor(U'\u4e2d') >= 0) {
        DAL::Watermark wide(core, NewOnPage(), page, rect, L"A\u4e2d", helvetica, 36, {0, 0, 0}, 0, 1, {}, L"");
        const auto fonts = Normal(wide)->resources->font->entries;
        ASSERT_EQ(fonts.size(), 2u);
        for (const auto& [name, font] : fonts) {
            if (name == "F0") continue;
            EXPECT_EQ(font->Subtype, ADP::FontSubtype::Type0);
            EXPECT_TRUE(font.IsIndirect());
            EXPECT_NE(Normal(wide)->GetData().find("/" + name + " 36 Tf"), std::string::npos);
        }
    }
    const auto centre = [](const DAL::AnnotRect& r) { return std::array<double, 2>{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; };
    for (const double angle : {30.0, 90.0, 0.0}) {
        text.SetRotation(DAL::RotationAngle(angle, true));
        EXPECT_NEAR(text.GetRotation().Get(), angle, 1e-9);
        EXPECT_NEAR(centre(text.GetRect())[0], 200, 1e-9) << angle;
        EXPECT_NEAR(centre(text.GetRect())[1], 125, 1e-9) << angle;
    }
    // Upright again: the matrix turns nothing (the stretch Rect gave the
    // text before the first turn stays in it, and draws as before).
    ASSERT_EQ(n->matrix.size(), 6u);
    EXPECT_NEAR(n->matrix[1], 0, 1e-9);
    EXPECT_NEAR(n->matrix[2], 0, 1e-9);
    EXPECT_GT(n->matrix[0], 0);
    EXPECT_GT(n->matrix[3], 0);
    text.SetOpacity(0.4);
    EXPECT_DOUBLE_EQ(text.GetOpacity(), 0.4);
    text.SetOpacity(1);
    EXPECT_DOUBLE_EQ(text.GetOpacity(), 1);
    EXPECT_EQ(CodeOf([&] { text.SetOpacity(-0.1); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { text.SetOpacity(1.5); }), kWrongParam);
    EXPECT_DOUBLE_EQ(text.GetOpacity(), 1);
    // Above 1 is the stream editor's refusal, with the opacity as data.
    {
        const Bast::Errors e = Tavro::Test::Catch([&] { text.SetOpacity(1.5); });
        ASSERT_FALSE(e.empty());
        EXPECT_STREQ(e.back().function, "Corvane::Varn::DAL::Watermark::UpdateAppStm");
        EXPECT_EQ(e.back().Data1, L"1.5");
    }
    // Refused before any look is touched: one another annotation draws too
    // is not copied for it.
    DAL::AnnotHandle sharing = NewOnPage();
    sharing->subtype = ADP::Square;
    sharing->appearance.New();
    sharing->appearance->normal.Set<ADP::Stream_XObject_Form>(Normal(text));
    EXPECT_EQ(CodeOf([&] { text.SetOpacity(1.5); }), kWrongParam);
    EXPECT_TRUE(Normal(text) == sharing->appearance->normal.Get<ADP::Stream_XObject_Form>());

    // An image watermark: the unit square scaled by the size and turned.
    const std::vector<std::uint8_t> samples(2 * 2 * 3, 0x80);
    const auto image = doc.AddImage(2, 6, 2, 3, 8, samples);
    DAL::Watermark picture(core, NewOnPage(), page, rect, image, 200, 100, DAL::RotationAngle(90, true), L"");
    const Form p = Normal(picture);
    EXPECT_EQ(p->bbox, std::vector<double>({0, 0, 1, 1}));
    ASSERT_EQ(p->matrix.size(), 6u);
    EXPECT_NEAR(p->matrix[0], 0, 1e-9);
    EXPECT_NEAR(p->matrix[1], -200, 1e-9);
    EXPECT_NEAR(p->matrix[2], 100, 1e-9);
    EXPECT_NEAR(picture.GetRotation().Get(), 90, 1e-9);
    // The angle lives in the form; Rotate is written only when it is turned.
    EXPECT_EQ(picture.GetHandle()->watermark.rotate, 0);

    // FixedPrint follows a new size, but not from a Rect without area.
    OpenTypes({{10, "<< /Type /Annot /Subtype /Watermark /Rect [0 0 0 10] /FixedPrint << /Type /FixedPrint /Matrix [1 0 0 1 5 5] /H 3 >> >>"},
               {11, "<< /Type /Annot /Subtype /Watermark /Rect [0 0 10 10] /FixedPrint << /Type /FixedPrint /Matrix [1 0 0 1 5 5] /H 3 >> >>"}});
    auto flat = std::dynamic_pointer_cast<DAL::Watermark>(Wrap(10));
    ASSERT_TRUE(flat);
    flat->SetRect({0, 0, 20, 10});
    EXPECT_EQ(flat->GetHandle()->watermark.fixedPrint->Matrix()[4], 5);
    auto wide = std::dynamic_pointer_cast<DAL::Watermark>(Wrap(11));
    wide->SetRect({0, 0, 20, 10});
    EXPECT_EQ(wide->GetHandle()->watermark.fixedPrint->Matrix()[4], 10);
    EXPECT_EQ(wide->GetHandle()->watermark.fixedPrint->Matrix()[5], 5);
    EXPECT_EQ(wide->GetHandle()->watermark.fixedPrint->horizontal, 6);
    EXPECT_EQ(CodeOf([&] { wide->GetOpacity(); }), "Varn::ERR_PDF_STRUCTURE");
    EXPECT_EQ(CodeOf([&] { wide->SetOpacity(1.5); }), "Varn::ERR_PDF_STRUCTURE");
    EXPECT_EQ(wide->GetTransMtxF(), (DAL::AnnotMatrix{1, 0, 0, 1, 0, 0}));
}

// The opacity editor of a watermark's form: graphics states carry the
// opacity, full opacity takes CA and ca away again, and says whether it
// changed anything.
// A text watermark stretched by its Rect turns as it is shown: the
// drawing keeps its right angles, its size and the angle asked for.
TEST_F(DalAnnotTypes, WatermarksStretchedByTheirRectTurnWithoutShear)
{
    OpenTypes();
    const auto helvetica = std::make_shared<DAL::Font>(core, 4);
    const DAL::AnnotRect start(100, 300, 500, 340);  // 400 x 40, far wider than the text's own box
    DAL::Watermark mark(core, NewOnPage(), page, start, L"WATERMARK", helvetica, 36, {0, 0, 0}, 0, 1, {}, L"");
    const auto shown = [&](double& width, double& height, double& degrees, double& skew) {
        const DAL::AnnotMatrix m = mark.GetTransMtxF();
        const DAL::AnnotRect b = mark.GetRectC();
        const auto at = [&](double x, double y) {
            return std::array<double, 2>{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
        };
        const auto p = at(b.x0, b.y0), q = at(b.x1, b.y0), s = at(b.x0, b.y1);
        const double ux = q[0] - p[0], uy = q[1] - p[1], vx = s[0] - p[0], vy = s[1] - p[1];
        width = std::hypot(ux, uy);
        height = std::hypot(vx, vy);
        degrees = std::atan2(uy, ux) * 180 / 3.14159265358979;
        skew = (ux * vx + uy * vy) / (width * height);
    };
    for (const double ccw : {30.0, 90.0}) {
        mark.SetRotation(DAL::RotationAngle(ccw, false));
        double w = 0, h = 0, a = 0, k = 0;
        shown(w, h, a, k);
        EXPECT_NEAR(w, 400, 1e-6) << ccw;
        EXPECT_NEAR(h, 40, 1e-6) << ccw;
        EXPECT_NEAR(a, ccw, 1e-6) << ccw;
        EXPECT_NEAR(k, 0, 1e-9) << ccw;
        EXPECT_NEAR(mark.GetRotation().CounterClockwise(), ccw, 1e-6) << ccw;
        const DAL::AnnotRect r = mark.GetRect();
        EXPECT_NEAR((r.x0 + r.x1) / 2, 300, 1e-6) << ccw;
        EXPECT_NEAR((r.y0 + r.y1) / 2, 320, 1e-6) << ccw;
    }
    mark.SetRotation(DAL::RotationAngle());
    const DAL::AnnotRect back = mark.GetRect();
    EXPECT_NEAR(back.x0, start.x0, 1e-6);
    EXPECT_NEAR(back.y0, start.y0, 1e-6);
    EXPECT_NEAR(back.x1, start.x1, 1e-6);
    EXPECT_NEAR(back.y1, start.y1, 1e-6);
}

TEST_F(DalAnnotTypes, WatermarkFormOpacity)
{
    OpenTypes();
    const auto helvetica = std::make_shared<DAL::Font>(core, 4);
    DAL::Watermark w(core, NewOnPage(), page, {100, 100, 300, 150}, L"A", helvetica, 36, {0, 0, 0}, 0, 1, {}, L"");
    Form n = Normal(w);
    const std::string drawn = n->GetData();
    EXPECT_EQ(CodeOf([&] { w.UpdateAppStm(n, 1.0); }), "Varn::ERR_INCONSISTENCY");
    EXPECT_EQ(n->GetData(), drawn);
    Form none;
    EXPECT_EQ(CodeOf([&] { w.UpdateAppStm(none, 0.5); }), kWrongParam);
    EXPECT_EQ(CodeOf([&] { w.UpdateAppStm(n, 1.5); }), kWrongParam);

    const auto entries = [&] {
        COS::ObjectPtr out;
        n->resources->extGState->entries.at("GS0")->SaveSerialize(out);
        return out;
    };
    EXPECT_TRUE(w.UpdateAppStm(n, 0.5));
    const std::string faded = n->GetData();
    EXPECT_EQ(faded.find("/GS0 gs"), 0u) << faded;
    const COS::ObjectPtr gs = entries();
    ASSERT_EQ(gs->GetDictionary().Count(), 5u);
    EXPECT_EQ(gs->GetDictionary().Get("Type")->Text(), "ExtGState");
    EXPECT_EQ(gs->GetDictionary().Get("AIS")->Text(), "false");
    EXPECT_EQ(gs->GetDictionary().Get("BM")->Text(), "Normal");
    EXPECT_DOUBLE_EQ(gs->GetDictionary().Get("CA")->ToDouble(), 0.5);
    EXPECT_DOUBLE_EQ(gs->GetDictionary().Get("ca")->ToDouble(), 0.5);
    EXPECT_TRUE(w.UpdateAppStm(n, 0.3));
    EXPECT_EQ(n->GetData(), faded);  // only the graphics state changed
    EXPECT_DOUBLE_EQ(entries()->GetDictionary().Get("CA")->ToDouble(), 0.3);
    EXPECT_TRUE(w.UpdateAppStm(n, 1.0));
    EXPECT_FALSE(entries()->GetDictionary().Get("CA"));
    EXPECT_FALSE(entries()->GetDictionary().Get("ca"));
    EXPECT_EQ(n->GetData(), faded);  // the gs stays, and changes nothing
    EXPECT_FALSE(w.UpdateAppStm(n, 1.0));
    EXPECT_DOUBLE_EQ(w.GetOpacity(), 1);

    // SetOpacity goes through every appearance, also one without graphics
    // states, which stays as it is at full opacity.
    w.SetOpacity(0.4);
    w.GetHandle()->appearance->rollover.Set<ADP::Stream_XObject_Form>(w.CreateAppStm(
        L"A", helvetica, 36, {0, 0, 0}, 0, 1, {}, 1));
    w.SetOpacity(1);
    EXPECT_DOUBLE_EQ(w.GetOpacity(), 1);
    EXPECT_FALSE(entries()->GetDictionary().Get("CA"));
    EXPECT_FALSE(w.GetHandle()->appearance->rollover.Get<ADP::Stream_XObject_Form>()->resources->extGState);
}

// Fading a form whose own graphics state is named GS0 (one the content sets
// later, for its line width) adds a state of another name ahead of the
// content; the form's own state keeps what it sets.
TEST_F(DalAnnotTypes, WatermarkFadeKeepsTheFormsOwnGraphicsState)
{
    OpenTypes();
    const auto helvetica = std::make_shared<DAL::Font>(core, 4);
    DAL::Watermark w(core, NewOnPage(), page, {100, 100, 300, 150}, L"A", helvetica, 36, {0, 0, 0}, 0, 1, {}, L"");
    Form n = Normal(w);
    const COS::ObjectPtr own = COS::NewDictionary();
    own->GetDictionary().Set("LW", COS::NewObject(5.0));
    n->resources->extGState.New();
    n->resources->extGState->entries["GS0"] = ADP::Memory::SwapablePtr<ADP::Dictionary_GraphicsStateParameter>::Make(
        std::make_unique<ADP::Dictionary_GraphicsStateParameter>(core->GetStore(), own));
    n->SetData("1 0 0 RG /GS0 gs 0 0 m 10 10 l S");
    ASSERT_TRUE(w.UpdateAppStm(n, 0.5));
    const auto& states = n->resources->extGState->entries;
    ASSERT_EQ(states.size(), 2u);
    EXPECT_DOUBLE_EQ(states.at("GS0")->lineWidth, 5);
    EXPECT_DOUBLE_EQ(states.at("GS0")->fillAlpha, 1);
    EXPECT_DOUBLE_EQ(states.at("GS1")->fillAlpha, 0.5);
    EXPECT_DOUBLE_EQ(states.at("GS1")->strokeAlpha, 0.5);
    EXPECT_EQ(n->GetData().find("/GS1 gs"), 0u) << n->GetData();
    EXPECT_NE(n->GetData().find("/GS0 gs"), std::string::npos) << n->GetData();
}

// Full opacity takes out the looks it leaves as they were (graphics states,
// none of them fading), but never N's own stream or its On state; a look
// emptied of states goes with them, one without graphics states stays.
TEST_F(DalAnnotTypes, WatermarkAtFullOpacityDropsTheLooksItLeft)
{
    OpenTypes();
    const auto helvetica = std::make_shared<DAL::Font>(core, 4);
    using States = ADP::Dictionary_Appearance::StateForms;
    using Entry = ADP::Dictionary_Appearance::Appearances;
    enum Look { Bare, Faded, Kept };  // no graphics state; CA and ca 0.5; a graphics state without them
    const struct {
        std::vector<std::pair<std::string, Look>> n, r, d;  // no name: a single stream
        std::string expected;                               // N, R and D afterwards
    } cases[] = {
        {{{"On", Faded}, {"Off", Kept}}, {{"", Kept}}, {{"On", Kept}}, "On | none | none"},
        {{{"", Faded}}, {{"On", Faded}, {"Off", Kept}}, {{"", Bare}}, "stream | On | stream"},
        {{{"On", Faded}}, {{"Off", Bare}}, {{"On", Kept}, {"Off", Faded}}, "On | Off | Off"},
    };
    for (const auto& c : cases) {
        DAL::Watermark w(core, NewOnPage(), page, {100, 100, 300, 150}, L"A", helvetica, 36, {0, 0, 0}, 0, 1, {}, L"");
        const auto make = [&](Look look) {
            Form f = w.CreateAppStm(L"A", helvetica, 36, {0, 0, 0}, 0, 1, {}, 1);
            if (look != Bare) w.UpdateAppStm(f, 0.5);
            if (look == Kept) w.UpdateAppStm(f, 1.0);
            return f;
        };
        const auto set = [&](Entry& entry, const std::vector<std::pair<std::string, Look>>& looks) {
            if (looks.size() == 1 && looks[0].first.empty()) {
                entry.Set<ADP::Stream_XObject_Form>(make(looks[0].second));
                return;
            }
            ADP::Memory::SwapablePtr<States> states;
            states.New();
            for (const auto& [name, look] : looks) states->entries[name] = make(look);
            entry.Set<States>(states);
        };
        const auto ap = w.GetHandle()->appearance;
        set(ap->normal, c.n);
        set(ap->rollover, c.r);
        set(ap->down, c.d);
        const auto shown = [](const Entry& entry) {
            if (entry.Holds<ADP::Stream_XObject_Form>()) return std::string("stream");
            const auto states = entry.Get<States>();
            if (!states) return std::string("none");
            std::string out;
            for (const auto& [name, f] : states->entries) out += (out.empty() ? "" : " ") + name;
            return out;
        };
        ASSERT_DOUBLE_EQ(w.GetOpacity(), 0.5);
        w.SetOpacity(1);
        EXPECT_DOUBLE_EQ(w.GetOpacity(), 1);
        EXPECT_EQ(shown(ap->normal) + " | " + shown(ap->rollover) + " | " + shown(ap->down), c.expected);
    }
}

// Each line's offset opens its TJ as an adjustment; the only moves are the
// one to the first baseline and one line down between lines. Helvetica's A
// and B are both 0.667 wide, so AB is one A wider than A.
TEST_F(DalAnnotTypes, WatermarkLinesStartAtTheirOffsets)
{
    OpenTypes();
    const auto helvetica = std::make_shared<DAL::Font>(core, 4);
    const double a = 0.667;  // the width of A in text space
    struct Case {
        const wchar_t* text;
        std::int32_t alignment;
        std::vector<double> offsets;  // per line, in text space; 0: no adjustment
    } cases[] = {
        {L"AB\nA", 0, {0, 0}},
        {L"AB\nA", 1, {0, a / 2}},
        {L"AB\nA", 2, {0, a}},
        {L"A\nAB", 2, {a, 0}},
        {L"AB\n", 1, {0, a}},  // the empty last line sits at the middle too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alignment << " " << std::wstring(c.text).size());
        DAL::Watermark w(core, NewOnPage(), page, {100, 100, 300, 150}, c.text, helvetica, 36, {0, 0, 0}, c.alignment,
                         1, {}, L"");
        const C::Operators ops = C::ReadOperators(Normal(w)->GetData(), 7, false);
        std::vector<const C::Operator_TJ*> lines;
        std::size_t moves = 0;
        for (const auto& op : ops) {
            if (op->GetType() == C::Code::TJ) lines.push_back(static_cast<const C::Operator_TJ*>(op.get()));
            if (op->GetType() != C::Code::Td) continue;
            const auto& td = static_cast<const C::Operator_Td&>(*op);
            EXPECT_EQ(td.Get(0), 0);
            ++moves;
        }
        ASSERT_EQ(lines.size(), c.offsets.size());
        EXPECT_EQ(moves, c.offsets.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto& items = lines[i]->Items();
            ASSERT_FALSE(items.empty()) << i;
            EXPECT_EQ(items.front().IsAdjustment(), c.offsets[i] != 0) << i;
            if (c.offsets[i] != 0) {
                EXPECT_NEAR(items.front().AsAdjTS(), c.offsets[i], 1e-9) << i;
                ASSERT_EQ(items.size(), 2u) << i;
                EXPECT_FALSE(items[1].IsAdjustment()) << i;
            }
        }
    }
}

}  // namespace dal_annot_types_test
