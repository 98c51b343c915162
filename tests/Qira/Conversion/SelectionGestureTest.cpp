// Selecting content with the area tool over pages that hold text: a click
// selects the token under the pointer and a click beside the text nothing,
// Ctrl keeps what was selected, and a drag over two pages of a continuous
// view is one entry that "Deselect Last" takes back whole.
#include "Conversion/TextDocumentFixture.h"
#include "Views/MainDocViewTestUtil.h"

#include "Qira/Conversion/ConversionSelection.h"
#include "Qira/Conversion/ConversionSelectionController.h"
#include "Qira/Views/MainDocViewPageItem.h"
#include "Qira/Wrappers/PdfPage.h"

namespace Tavro::Test {
namespace {

class SelectionGestureTest : public MainDocViewFixture {
protected:
    void SetUp() override
    {
        MainDocViewFixture::SetUp();
        const Corvane::Bast::Errors e =
            Corvane::Morx::Initialize({Corvane::Bast::StrToWStr(TAVRO_TEST_DATA)}, std::wstring(), nullptr);
        ASSERT_TRUE(e.empty()) << Corvane::Bast::U16ToU8(e.ToString(true));
        morxStarted = true;
    }
    void TearDown() override
    {
        view.reset();
        if (morxStarted) Corvane::Morx::UnInitialize();
        MainDocViewFixture::TearDown();
    }
    // Page 1: "Alpha" at x 72 and "Beta" at x 300 on the line at y 700;
    // page 2: "Gamma" at x 72. Continuous pages at a quarter of their size.
    MainDocView& ShowText()
    {
        const std::string pdf = MakeTextPdf({{TextLine{{72, "Alpha"}, {300, "Beta"}}}, {TextLine{{72, "Gamma"}}}});
        auto* doc = new PdfDocument(Put("text.pdf", pdf), QString(), nullptr);
        doc->SetCurrentPageNo(1);
        view.reset(MainDocView::Create(doc, nullptr, nullptr));
        view->resize(QSize(800, 600));
        view->show();
        view->Initialize();
        EXPECT_TRUE(Settle());
        view->OnActionViewViewModeSinglePageContinuousTriggered();
        view->OnZoomToScale(0.25);
        EXPECT_TRUE(Settle());
        view->OnInteractionToolSelected();
        return *view;
    }
    // A point of the page (PDF user space) in the graphics view.
    QPoint At(double x, double y, quint32 pageNo) const
    {
        auto* pdf = qobject_cast<PdfDocument*>(view->GetDocument());
        const auto q = pdf->GetPdfPage(pageNo)->GetUserSpaceToQiraMatrix().Transform(
            Corvane::Bast::Point<Corvane::Varn::UserSpace>(x, y));
        const QPointF scene = view->GetPageItem(pageNo)->mapToScene(BasicPageItem::PointsToPixels(QPointF(q.x, q.y)));
        return view->GetGraphicsView()->mapFromScene(scene);
    }
    void Click(QPoint at, Qt::KeyboardModifiers modifiers = {}) { Drag(at, at, modifiers); }
    ConversionSelection& Selection() const { return *view->GetDocument()->GetConversionSelection(); }
    // The page's rectangles as (left, right) in page points.
    std::vector<std::pair<double, double>> Spans(quint32 pageNo) const
    {
        std::vector<std::pair<double, double>> out;
        for (const QRectF& r : Selection().GetSelectionRectsFromPage(pageNo)) out.emplace_back(r.left(), r.right());
        return out;
    }

    bool morxStarted = false;
};

// Helvetica 12 pt: "Alpha" is 30.684 wide, "Beta" 24.684, "Gamma" 42.672.
constexpr double kAlpha = 30.684, kBeta = 24.684, kGamma = 42.672;

void ExpectSpans(const std::vector<std::pair<double, double>>& got, const std::vector<std::pair<double, double>>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 0.5) << i;
        EXPECT_NEAR(got[i].second, want[i].second, 0.5) << i;
    }
}

TEST_F(SelectionGestureTest, ClicksAndDragsSelectTheTokensTheyTouch)
{
    ShowText();
    ASSERT_TRUE(view->GetDocument()->HasMorxDocument());
    ASSERT_EQ(view->GetViewMode() % 2, 1) << "continuous";
    const struct {
        const char* name;
        QPoint from, to;
        Qt::KeyboardModifiers modifiers;
        std::vector<std::pair<double, double>> page1, page2;
        std::size_t history;
    } cases[] = {
        // A click on a word selects that word's box alone.
        {"click on Alpha", At(80, 704, 1), At(80, 704, 1), {}, {{72, 72 + kAlpha}}, {}, 1},
        // Without Ctrl the press drops what was selected; beside the text
        // nothing is selected and nothing is recorded.
        {"click beside the text", At(200, 400, 1), At(200, 400, 1), {}, {}, {}, 0},
        {"click on Beta", At(310, 704, 1), At(310, 704, 1), {}, {{300, 300 + kBeta}}, {}, 1},
        {"Ctrl+click on Alpha", At(80, 704, 1), At(80, 704, 1), Qt::ControlModifier,
         {{300, 300 + kBeta}, {72, 72 + kAlpha}}, {}, 2},
        // From above Alpha on page 1 down to Gamma on page 2: one entry,
        // one box on each page; Beta lies outside the drag.
        {"drag over two pages", At(60, 730, 1), At(120, 695, 2), {}, {{72, 72 + kAlpha}}, {{72, 72 + kGamma}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Drag(c.from, c.to, c.modifiers);
        ExpectSpans(Spans(1), c.page1);
        ExpectSpans(Spans(2), c.page2);
        EXPECT_EQ(Selection().GetHistorySize(), c.history);
        // The live highlight is gone once the drag is committed.
        EXPECT_TRUE(view->GetMainDocViewPageItem(1)->GetInteractiveSelectionPath().isEmpty());
        EXPECT_TRUE(view->GetMainDocViewPageItem(2)->GetInteractiveSelectionPath().isEmpty());
    }
    // "Deselect Last" takes the two-page entry back from both pages.
    view->GetConversionSelectionController()->DeselectLast();
    EXPECT_TRUE(Selection().GetSelectionRectsFromPage(1).isEmpty());
    EXPECT_TRUE(Selection().GetSelectionRectsFromPage(2).isEmpty());
    EXPECT_EQ(Selection().GetHistorySize(), 0u);
}

// A whole selected page is outlined by its words' boxes, not by the page:
// the outline spans Alpha to Beta on page 1 and leaves the margins out.
TEST_F(SelectionGestureTest, AWholeSelectedPageIsOutlinedByItsWords)
{
    ShowText();
    ASSERT_TRUE(view->GetDocument()->HasMorxDocument());
    MainDocViewPageItem* item = view->GetMainDocViewPageItem(1);
    ASSERT_NE(item, nullptr);
    Selection().SelectPage(1);
    ASSERT_TRUE(Selection().IsWholePageSelected(1));
    const QRectF outline = item->GetSelectionOutline().boundingRect();
    ASSERT_FALSE(outline.isEmpty());
    const double left = BasicPageItem::PointsToPixels(QPointF(72, 0)).x();
    const double right = BasicPageItem::PointsToPixels(QPointF(300 + kBeta, 0)).x();
    EXPECT_NEAR(outline.left(), left, 1.0);
    EXPECT_NEAR(outline.right(), right, 1.0);
    // One line of text, far from the page's height.
    EXPECT_LT(outline.height(), item->boundingRect().height() / 10);
    EXPECT_TRUE(item->GetInteractiveSelectionPath().isEmpty());
    // Letting the page go empties the outline.
    Selection().DeselectAllFromPage(1);
    EXPECT_TRUE(item->GetSelectionOutline().isEmpty());
}

}  // namespace
}  // namespace Tavro::Test
