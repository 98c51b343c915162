// The copy selection of a document: rectangles refused when the page's
// rectangles already cover them, the history of additions with its cap, page
// ranges and whole pages, the page-range text, and the outline item.

#include <QPainter>
#include <QSignalSpy>

#include <memory>

#include "Qira/Conversion/ConversionSelection.h"
#include "Qira/Conversion/ConversionSelectionController.h"
#include "Wrappers/DocumentTestUtil.h"
#include "Qira/Wrappers/PdfDocument.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

class ConversionSelectionTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        doc = std::make_unique<PdfDocument>(Put("ten.pdf", MakePdf(std::vector<TestPage>(10))), QString(), nullptr);
        selection = doc->GetConversionSelection();
    }
    void TearDown() override
    {
        doc.reset();
        DocumentFixture::TearDown();
    }
    QVector<quint32> Selected() const { return selection->GetSelectedPages(); }

    std::unique_ptr<PdfDocument> doc;
    ConversionSelection* selection = nullptr;
};

TEST_F(ConversionSelectionTest, RectanglesCoveredByThePageAreRefused)
{
    struct Case {
        const char* name;
        QList<QRectF> existing;
        QRectF added;
        bool accepted;
    };
    const Case cases[] = {
        {"inside one", {{10, 10, 50, 50}}, {20, 20, 10, 10}, false},
        {"covered by two", {{0, 0, 10, 10}, {0, 10, 10, 10}}, {0, 5, 10, 10}, false},
        // Zero-width pieces at the sides lie whole in none of the three.
        {"edge pieces left", {{0, 5, 10, 5}, {0, 0, 10, 3}, {0, 3, 10, 2}}, {0, 0, 10, 10}, true},
        {"sticking out", {{0, 0, 10, 10}}, {5, 5, 10, 10}, true},
        {"empty", {}, {5, 5, 0, 10}, false},
        {"negative", {}, {5, 5, 10, -1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selection->DeselectAll();
        for (const QRectF& r : c.existing) selection->AddSelectionOnPage({{1, r}});
        const std::size_t history = selection->GetHistorySize();
        QSignalSpy changed(selection, &ConversionSelection::SelectionOnPageChangedSignal);
        selection->AddSelectionOnPage({{1, c.added}});
        EXPECT_EQ(changed.count(), c.accepted ? 1 : 0);
        EXPECT_EQ(selection->GetHistorySize(), history + (c.accepted ? 1 : 0));
        EXPECT_EQ(selection->GetSelectionRectsFromPage(1).size(), c.existing.size() + (c.accepted ? 1 : 0));
    }
}

TEST_F(ConversionSelectionTest, DeselectLastTakesBackOneAdditionAndTellsWhenNoneIsLeft)
{
    QSignalSpy can(doc.get(), &ConversionDocument::CanDeselectLastChanged);
    // A page that does not exist is skipped, the rest is one entry.
    selection->AddSelectionOnPage({{2, {0, 0, 10, 10}}, {99, {0, 0, 10, 10}}});
    ASSERT_EQ(can.count(), 1);
    EXPECT_TRUE(can.takeFirst().at(0).toBool());
    EXPECT_EQ(Selected(), QVector<quint32>({2}));
    // Page 3 twice in one entry: taking it back removes both rectangles.
    selection->AddSelectionOnPage({{3, {0, 0, 5, 5}}, {3, {10, 10, 5, 5}}, {4, {0, 0, 5, 5}}});
    EXPECT_EQ(can.count(), 0);
    // A whole page taken says so even when the history holds entries.
    selection->SelectPage(5);
    ASSERT_EQ(can.count(), 1);
    EXPECT_TRUE(can.takeFirst().at(0).toBool());
    EXPECT_EQ(Selected(), QVector<quint32>({2, 3, 4, 5}));

    EXPECT_EQ(selection->DeselectLast(), QVector<quint32>({5}));
    EXPECT_EQ(selection->DeselectLast(), QVector<quint32>({3, 3, 4}));
    EXPECT_EQ(Selected(), QVector<quint32>({2}));
    EXPECT_EQ(can.count(), 0);
    EXPECT_EQ(selection->DeselectLast(), QVector<quint32>({2}));
    EXPECT_TRUE(Selected().isEmpty());
    ASSERT_EQ(can.count(), 1);
    EXPECT_FALSE(can.takeFirst().at(0).toBool());
    // An empty history answers nothing and still says so.
    EXPECT_TRUE(selection->DeselectLast().isEmpty());
    ASSERT_EQ(can.count(), 1);
    EXPECT_FALSE(can.takeFirst().at(0).toBool());
    // Unknown pages answer neutrally.
    EXPECT_FALSE(selection->SelectWholePage(11));
    EXPECT_FALSE(selection->IsWholePageSelected(0));
    EXPECT_TRUE(selection->GetSelectionRectsFromPage(11).isEmpty());
}

TEST_F(ConversionSelectionTest, PageRangesAndSelectAllAreOneEntryEach)
{
    struct Case {
        quint32 first, last;
        QVector<quint32> pages;
    };
    const Case cases[] = {
        {3, 20, {3, 4, 5, 6, 7, 8, 9, 10}}, {0, 20, {}}, {0, 5, {1, 2, 3, 4, 5}}, {5, 3, {}}, {7, 7, {7}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "-" << c.last);
        selection->DeselectAll();
        selection->SelectPageRange(c.first, c.last);
        EXPECT_EQ(Selected(), c.pages);
        EXPECT_EQ(selection->GetHistorySize(), c.pages.isEmpty() ? 0u : 1u);
    }
    // Select all over a whole page and an area; taking it back leaves
    // nothing, not even what was there before.
    selection->DeselectAll();
    selection->SelectPage(2);
    selection->AddSelectionOnPage({{4, {0, 0, 10, 10}}});
    selection->SelectAll();
    for (quint32 p = 1; p <= 10; ++p) EXPECT_TRUE(selection->IsWholePageSelected(p));
    EXPECT_EQ(selection->DeselectLast().size(), 10);
    EXPECT_TRUE(Selected().isEmpty());
    // Areas never go onto a wholly selected page.
    selection->SelectPage(1);
    selection->AddSelectionOnPage({{1, {0, 0, 10, 10}}});
    EXPECT_TRUE(selection->GetSelectionRectsFromPage(1).isEmpty());
}

// The document answers for its selection: the pages that hold one, whether
// any does, and the selection's own operations under the same names.
TEST_F(ConversionSelectionTest, TheDocumentRelaysItsSelection)
{
    EXPECT_FALSE(doc->HasConversionSelection());
    EXPECT_TRUE(doc->GetSelectedPages().empty());
    EXPECT_FALSE(doc->CanDeselectLast());
    doc->AddSelectionOnPage({{4, {0, 0, 10, 10}}, {9, {5, 5, 10, 10}}});
    doc->SelectPage(2);
    EXPECT_TRUE(doc->HasConversionSelection());
    EXPECT_EQ(doc->GetSelectedPages(), (std::vector<quint32>{2, 4, 9}));
    EXPECT_TRUE(doc->CanDeselectLast());
    EXPECT_EQ(doc->DeselectLast(), QVector<quint32>({2}));
    EXPECT_EQ(doc->GetSelectedPages(), (std::vector<quint32>{4, 9}));
    doc->SelectPageRange(6, 7);
    EXPECT_TRUE(doc->SelectWholePage(10));
    EXPECT_EQ(doc->GetSelectedPages(), (std::vector<quint32>{4, 6, 7, 9, 10}));
    const QVector<quint32> own = Selected();
    EXPECT_EQ(doc->GetSelectedPages(), std::vector<quint32>(own.begin(), own.end()));
    doc->SetSelectionForcing(SelectionForcing::Text);
    EXPECT_EQ(selection->GetSelectionForcing(), SelectionForcing::Text);
    doc->InitConversionSelection();
    EXPECT_EQ(doc->GetConversionSelection(), selection) << "made once";
    doc->DeselectAll();
    EXPECT_FALSE(doc->HasConversionSelection());
    EXPECT_TRUE(doc->GetSelectedPages().empty());
}

TEST_F(ConversionSelectionTest, HistoryKeepsTheLatestThousandAdditions)
{
    const int extra = 5;
    const int total = static_cast<int>(ConversionSelection::kMaxHistory) + extra;
    for (int i = 0; i < total; ++i) selection->AddSelectionOnPage({{1, QRectF(i * 2, 0, 1, 1)}});
    EXPECT_EQ(selection->GetHistorySize(), ConversionSelection::kMaxHistory);
    while (selection->CanDeselectLast()) selection->DeselectLast();
    // The oldest additions can no longer be taken back one by one.
    const QList<QRectF>& left = selection->GetSelectionRectsFromPage(1);
    ASSERT_EQ(left.size(), extra);
    EXPECT_EQ(left.last(), QRectF((extra - 1) * 2, 0, 1, 1));
}

TEST(ConversionSelectionControllerTest, PageRangeTexts)
{
    using Ranges = ConversionSelectionController::PageRanges;
    const struct {
        const char* text;
        Ranges ranges;
    } cases[] = {
        {"2-4,7", {{2, 4}, {7, 7}}},
        {"4-9, 11, 14-19", {}},  // 19 is past the last page
        {"4-9, 10", {{4, 9}, {10, 10}}},
        {"4-2", {{2, 4}}},
        {"1-3,", {}},
        {"0-2", {}},
        {"1-2-3", {}},
        {"5-", {}},
        {"-5", {}},
        {"11", {}},
        {"", {}},
        {"x", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Ranges ranges{{1, 1}};
        ConversionSelectionController::ParsePageRanges(ranges, QString::fromLatin1(c.text), 1, 10);
        EXPECT_EQ(ranges, c.ranges);
    }
    Ranges ranges;
    ConversionSelectionController::ParsePageRanges(ranges, QStringLiteral("4-9, 11, 14-19"), 1, 20);
    EXPECT_EQ(ranges, Ranges({{4, 9}, {11, 11}, {14, 19}}));
}

TEST(CustomGraphicsPathItemTest, SwitchedOffItPaintsNothingButKeepsItsPath)
{
    CustomGraphicsPathItem item;
    QPainterPath path;
    path.addRect(0, 0, 4, 4);
    path.addRect(2, 2, 4, 4);
    SetPathWindingFill(&item, path);
    EXPECT_EQ(item.path().fillRule(), Qt::WindingFill);
    EXPECT_EQ(item.acceptedMouseButtons(), Qt::NoButton);
    for (bool visible : {true, false}) {
        item.SetFillVisible(visible);
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        item.paint(&painter, nullptr, nullptr);
        painter.end();
        EXPECT_EQ(qAlpha(image.pixel(3, 3)), visible ? 102 : 0);
        EXPECT_EQ(qAlpha(image.pixel(7, 0)), 0);
        EXPECT_FALSE(item.path().isEmpty());
    }
}

}  // namespace
}  // namespace Tavro::Test
