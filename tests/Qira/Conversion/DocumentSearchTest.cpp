// Text search, tokens and plain-text conversion of a PDF document through
// the conversion library: find-next from page to page, the four matching
// settings, overlapping hits, text split between two tokens, failures and
// cancelling, and the image-only page test.
#include "Conversion/TextDocumentFixture.h"

#include "Qira/Common/MessagesLogger.h"
#include "Qira/Conversion/ProgressMonitorMorx.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "morx/Document.h"
#include "morx/Errors.h"
#include "varn/dal/Content.h"
#include "varn/dal/Core.h"
#include "varn/dal/Page.h"

#include <QFile>

#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {

using namespace Corvane::Qira;
using Tavro::Test::MakeTextPdf;
namespace Bast = Corvane::Bast;

class DocumentSearchTest : public Tavro::Test::TextDocumentFixture {
protected:
    std::unique_ptr<PdfDocument> Open(const std::string& bytes)
    {
        return std::make_unique<PdfDocument>(Put("doc.pdf", bytes), QString(), nullptr);
    }
    // Every hit of one pass from page 1: page and rectangle.
    static QVector<QPair<quint32, QRectF>> Pass(PdfDocument& doc, const QString& text, SearchOptions how = {})
    {
        doc.ResetSearch();
        QVector<QPair<quint32, QRectF>> hits;
        quint32 page = 1;
        QRectF hit;
        for (int guard = 0; guard < 100 && doc.Search(page, text, how, nullptr, &hit); ++guard) hits.append({page, hit});
        return hits;
    }
};

TEST_F(DocumentSearchTest, HitsComePageByPageThenOnePassEnds)
{
    auto doc = Open(MakeTextPdf({"nothing here", "nor here", "cat and cat"}));
    ASSERT_TRUE(doc->HasMorxDocument());
    quint32 page = 1;
    QRectF first, second, none(1, 1, 1, 1);
    Bast::Errors errors;
    ASSERT_TRUE(doc->Search(page, QStringLiteral("cat"), {}, nullptr, &first, &errors));
    EXPECT_EQ(page, 3u);
    EXPECT_TRUE(errors.empty());
    // The first "cat" starts the line at x 72, its baseline at y 792 - 700.
    EXPECT_NEAR(first.left(), 72, 1);
    EXPECT_NEAR(first.width(), 16.008, 0.01);  // c a t in Helvetica 12 pt: (500 + 556 + 278) x 12 / 1000
    EXPECT_LT(first.top(), 90);
    EXPECT_GT(first.bottom(), 91);
    // Helvetica's own font box, 931 above and 225 below the baseline, whichever installed font draws it.
    EXPECT_NEAR(first.top(), 92 - 0.931 * 12, 0.01);
    EXPECT_NEAR(first.height(), 1.156 * 12, 0.01);
    ASSERT_TRUE(doc->Search(page, QStringLiteral("cat"), {}, nullptr, &second));
    EXPECT_EQ(page, 3u);
    EXPECT_GT(second.left(), first.right());
    EXPECT_DOUBLE_EQ(second.top(), first.top());
    EXPECT_FALSE(doc->Search(page, QStringLiteral("cat"), {}, nullptr, &none));
    EXPECT_EQ(page, 3u);
    EXPECT_EQ(none, QRectF(0, 0, 0, 0));
    // A fresh session finds the first hit again.
    doc->ResetSearch();
    page = 1;
    QRectF again;
    ASSERT_TRUE(doc->Search(page, QStringLiteral("cat"), {}, nullptr, &again));
    EXPECT_EQ(again, first);
}

TEST_F(DocumentSearchTest, CaseAndWholeWordsGoByName)
{
    auto doc = Open(MakeTextPdf({"Cat concat (cat) cat, cats"}));
    struct Case {
        bool matchCase, wholeWords;
        int hits;
    };
    // Cat, con[cat], (cat), cat, and [cat]s; upper case only matches without case.
    const Case cases[] = {{false, false, 5}, {true, false, 4}, {false, true, 3}, {true, true, 2}};
    for (const Case& c : cases) {
        SearchOptions how;
        how.matchCase = c.matchCase;
        how.wholeWords = c.wholeWords;
        EXPECT_EQ(Pass(*doc, QStringLiteral("cat"), how).size(), c.hits)
            << "match case " << c.matchCase << ", whole words " << c.wholeWords;
    }
}

TEST_F(DocumentSearchTest, OverlappingHitsCountAndTwoTokensDoNotJoin)
{
    using Tavro::Test::TextLine;
    // "ab" and "cd" are drawn far apart: two tokens.
    auto doc = Open(MakeTextPdf({{TextLine{{72, "aaa"}}, TextLine{{72, "ab"}, {300, "cd"}}}}));
    const auto overlapping = Pass(*doc, QStringLiteral("aa"));
    ASSERT_EQ(overlapping.size(), 2);
    EXPECT_LT(overlapping[0].second.left(), overlapping[1].second.left());
    EXPECT_LT(overlapping[1].second.left(), overlapping[0].second.right());
    EXPECT_EQ(Pass(*doc, QStringLiteral("ab")).size(), 1);
    EXPECT_EQ(Pass(*doc, QStringLiteral("cd")).size(), 1);
    EXPECT_TRUE(Pass(*doc, QStringLiteral("bc")).isEmpty());
    EXPECT_TRUE(Pass(*doc, QStringLiteral("abcd")).isEmpty());
}

TEST_F(DocumentSearchTest, EmptyTextAndCancellingFailWithTheirErrors)
{
    auto doc = Open(MakeTextPdf({"one", "two", "three"}));
    quint32 page = 2;
    QRectF hit(1, 1, 1, 1);
    Bast::Errors errors;
    EXPECT_FALSE(doc->Search(page, QString(), {}, nullptr, &hit, &errors));
    EXPECT_EQ(errors.LastCode(), "Morx::wrongParam");
    EXPECT_EQ(page, 2u);
    EXPECT_EQ(hit, QRectF(0, 0, 0, 0));

    ProgressMonitorMorx monitor(2);
    monitor.OnProcessAbort();
    EXPECT_FALSE(doc->Search(page, QStringLiteral("three"), {}, &monitor, &hit, &errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.LastCode(), "Bast::aborted");
    EXPECT_EQ(page, 2u);
    // The same search goes on normally afterwards.
    monitor.Reset();
    EXPECT_TRUE(doc->Search(page, QStringLiteral("three"), {}, &monitor, &hit, &errors));
    EXPECT_EQ(page, 3u);
}

// A monitor that cancels with the conversion library's own code from inside
// the analysis, as a stage of it may.
class CancelsWithMorxCode : public ProgressMonitorMorx {
public:
    CancelsWithMorxCode() : ProgressMonitorMorx(2) {}
    void SetProgress(std::int64_t) override
    {
        throw Bast::Errors(Corvane::Morx::ToErrorInfo(Corvane::Morx::aborted), "stage", 7, L"d1", L"d2");
    }
};

TEST_F(DocumentSearchTest, CancellingWithTheConversionCodeReportsTheCommonOne)
{
    auto doc = Open(MakeTextPdf({"one", "two", "three"}));
    quint32 page = 2;
    QRectF hit;
    Bast::Errors errors;
    CancelsWithMorxCode monitor;
    EXPECT_FALSE(doc->Search(page, QStringLiteral("three"), {}, &monitor, &hit, &errors));
    EXPECT_EQ(page, 2u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.back().code, "Bast::aborted");
    EXPECT_STREQ(errors.back().function, "stage");
    EXPECT_EQ(errors.back().line, 7);
    EXPECT_EQ(errors.back().Data1, L"d1");
    EXPECT_EQ(errors.back().Data2, L"d2");
}

TEST_F(DocumentSearchTest, TokensTextAndScannedPages)
{
    using Tavro::Test::TextLine;
    auto doc = Open(MakeTextPdf({{TextLine{{72, "hello"}, {300, "world"}}}}));
    auto page = doc->GetPdfPage(1);
    QVector<ConversionToken> tokens;
    page->GetConversionTokens(tokens);
    ASSERT_FALSE(tokens.isEmpty());
    for (const ConversionToken& t : tokens) {
        EXPECT_GE(t.rect.x0, 71);
        EXPECT_LT(t.rect.y0, 92);
        EXPECT_GT(t.rect.y1, 88);
    }
    EXPECT_FALSE(page->IsOcrPage());
    ConversionArea whole;
    whole.pageNo = 1;
    whole.wholePage = true;
    EXPECT_EQ(doc->Convert({whole}, nullptr).simplified(), QStringLiteral("hello world"));  // one row
    // An area around the first word only.
    ConversionArea left;
    left.pageNo = 1;
    left.rects = {RectXUS(60, 70, 100, 100)};
    EXPECT_EQ(doc->Convert({left}, nullptr).trimmed(), QStringLiteral("hello"));
    // The delimited output splits the row's cells by a tab, whatever the
    // document's own delimiter, which is kept, also when the conversion fails.
    {
        Corvane::Morx::Options own = doc->GetMorxDocument()->GetOptions();
        own.SetDSVDelimiter(L";");
        doc->GetMorxDocument()->SetOptions(own);
    }
    const std::wstring delimiter = doc->GetMorxDocument()->GetOptions().GetDSVDelimiter();
    ASSERT_EQ(delimiter, L";");
    EXPECT_EQ(doc->ConvertToDSV({whole}, nullptr).trimmed(), QByteArray("hello\tworld"));
    EXPECT_EQ(doc->GetMorxDocument()->GetOptions().GetDSVDelimiter(), delimiter);
    EXPECT_THROW(doc->ConvertToDSV({}, nullptr), Bast::Errors);  // nothing selected
    EXPECT_EQ(doc->GetMorxDocument()->GetOptions().GetDSVDelimiter(), delimiter);

    // Pages of filled rectangles only: a picture, as a scan is.
    auto vector = std::make_unique<PdfDocument>(Put("vector.pdf", Tavro::Test::MakePdf({{}})), QString(), nullptr);
    EXPECT_TRUE(vector->GetPdfPage(1)->IsOcrPage());
}

// The tokens an area takes overlap it with some area of their own: a token
// that only touches the area's edge is left out, and an area that meets no
// token bounds nothing. An empty area takes no tokens, yet bounds the token
// it lies inside.
TEST_F(DocumentSearchTest, AnAreaTakesTheTokensItOverlapsStrictly)
{
    using Tavro::Test::TextLine;
    auto doc = Open(MakeTextPdf({{TextLine{{72, "hello"}, {300, "world"}}}}));
    auto page = doc->GetPdfPage(1);
    QVector<ConversionToken> all;
    page->GetConversionTokens(all);
    ASSERT_EQ(all.size(), 2);
    const RectAltXUS hello = all[0].rect, world = all[1].rect;
    ASSERT_LT(hello.x1, world.x0);
    const double midY = (hello.y0 + hello.y1) / 2;
    const struct {
        const char* name;
        RectAltXUS area;
        int tokens;   // 0 none, 1 hello, 2 world, 3 both
        int bounded;  // the same for the bounding rectangle
    } cases[] = {
        {"right edge of hello", RectAltXUS(hello.x1, hello.y0, hello.x1 + 5, hello.y1), 0, 0},
        {"left edge of world", RectAltXUS(world.x0 - 5, world.y0, world.x0, world.y1), 0, 0},
        {"above hello", RectAltXUS(hello.x0, hello.y0 - 5, hello.x1, hello.y0), 0, 0},
        {"between the two", RectAltXUS(hello.x1 + 1, hello.y0, world.x0 - 1, hello.y1), 0, 0},
        {"empty area inside hello", RectAltXUS(hello.x0 + 1, midY, hello.x0 + 1, midY), 0, 1},
        {"into hello", RectAltXUS(hello.x1 - 1, hello.y0, hello.x1 + 5, hello.y1), 1, 1},
        {"into world", RectAltXUS(world.x0 - 5, midY, world.x0 + 1, midY + 1), 2, 2},
        {"over both", RectAltXUS(0, 0, 612, 792), 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QVector<ConversionToken> tokens{ConversionToken{}};
        page->GetConversionTokensInRect(c.area, tokens);
        QVector<double> lefts;
        for (const ConversionToken& t : tokens) lefts.append(t.rect.x0);
        QVector<double> expected;
        if (c.tokens & 1) expected.append(hello.x0);
        if (c.tokens & 2) expected.append(world.x0);
        EXPECT_EQ(lefts, expected);
        const RectAltXUS bound = page->GetConversionTokensBoundingRect(c.area);
        const RectAltXUS want = c.bounded == 0 ? RectAltXUS(0, 0, 0, 0)
                                : c.bounded == 1 ? hello
                                : c.bounded == 2 ? world
                                                : RectAltXUS(hello.x0, std::min(hello.y0, world.y0), world.x1,
                                                             std::max(hello.y1, world.y1));
        EXPECT_EQ(bound.x0, want.x0);
        EXPECT_EQ(bound.y0, want.y0);
        EXPECT_EQ(bound.x1, want.x1);
        EXPECT_EQ(bound.y1, want.y1);
    }
}

// A page of a document whose conversion matrix fails with something that is
// no error list.
class FailingMatrixPage : public ConversionPage {
public:
    explicit FailingMatrixPage(ConversionDocument* document) : ConversionPage(document, nullptr) {}
    bool operator==(const ConversionPage& other) const override { return &other == this; }
    bool operator!=(const ConversionPage& other) const override { return &other != this; }
    unsigned GetKind() const override { return 0; }
    quint32 GetPageNo() const override { return 1; }
    quint32 GetRotation() const override { return 0; }
    quint32 GetNative2MorxRotation(Bast::Errors*) const override { return 0; }
    SizeXUS GetSize() const override { return SizeXUS(); }
    RectXUS GetBox() const override { return RectXUS(); }
    Bast::SimpleMatrix<Corvane::Morx::Space, QiraUserSpace> GetMorx2UserMatrix() const override
    {
        throw std::runtime_error("no matrix");
    }
};

// The tokens never raise: a failure that is no error list is logged as the
// ERR_UNKNOWN error list of the token reading, and no tokens are given.
TEST_F(DocumentSearchTest, ATokenFailureIsLoggedAsAnErrorList)
{
    using Tavro::Test::TextLine;
    auto doc = Open(MakeTextPdf({{TextLine{{72, "hello"}}}}));
    ASSERT_TRUE(doc->GetMorxDocument());
    FailingMatrixPage page(doc.get());
    page.SetConversionPage(doc->GetPdfPage(1)->GetMorxPage());
    const QString unknown = QStringLiteral("Qira::ERR_UNKNOWN");
    const QString some = QStringLiteral("Some unknown exception is caught");
    const int unknownBefore = LogLines(unknown), someBefore = LogLines(some);
    QVector<ConversionToken> tokens{ConversionToken{}};
    EXPECT_NO_THROW(page.GetConversionTokens(tokens));
    EXPECT_TRUE(tokens.isEmpty());
    EXPECT_GT(LogLines(unknown), unknownBefore);
    EXPECT_EQ(LogLines(some), someBefore);
}

}  // namespace

namespace {

// A document longer than the pages its open reads has its conversion view
// made on the first request that needs it (a search, a page's tokens, a
// page's conversion matrix) or right before its first change; a short one
// has it from the open. Either way the requests answer as with a view made
// at the open.
TEST_F(DocumentSearchTest, ALongDocumentsConversionViewComesWhenFirstNeeded)
{
    std::vector<std::string> texts;
    for (int i = 1; i <= 80; ++i) texts.push_back(i == 70 ? "the needle" : "page " + std::to_string(i));
    const std::string bytes = MakeTextPdf(texts);
    // The same page in a short document, whose view is made at the open.
    auto reference = Open(MakeTextPdf(std::vector<std::string>{"the needle"}));
    ASSERT_NE(reference->GetMadeMorxDocument(), nullptr);
    QVector<ConversionToken> expected;
    reference->GetPdfPage(1)->GetConversionTokens(expected);
    ASSERT_FALSE(expected.isEmpty());
    const struct {
        const char* name;
        std::function<void(PdfDocument&)> request;
    } cases[] = {
        {"search",
         [](PdfDocument& doc) {
             quint32 page = 1;
             QRectF hit;
             ASSERT_TRUE(doc.Search(page, QStringLiteral("needle"), {}, nullptr, &hit));
             EXPECT_EQ(page, 70u);
             EXPECT_NEAR(hit.left(), 92, 1.5);  // after "the " in Helvetica 12 pt (20 pt)
         }},
        {"tokens of a page made before the view",
         [&expected](PdfDocument& doc) {
             const std::shared_ptr<PdfPage> page = doc.GetPdfPage(70);
             QVector<ConversionToken> tokens;
             page->GetConversionTokens(tokens);
             ASSERT_EQ(tokens.size(), expected.size());
             for (int i = 0; i < tokens.size(); ++i) {
                 EXPECT_EQ(tokens[i].rect.x0, expected[i].rect.x0) << i;
                 EXPECT_EQ(tokens[i].rect.y1, expected[i].rect.y1) << i;
                 EXPECT_EQ(tokens[i].textRect.x1, expected[i].textRect.x1) << i;
             }
             EXPECT_FALSE(page->IsOcrPage());
         }},
        {"a change",
         [](PdfDocument& doc) {
             doc.TakeSnapshot();
             auto lock = doc.Lock();
             auto native = doc.GetNativeDocument();
             const auto content = native->GetCore()->GetContent(native->GetPage(2)->GetHandle());
             content->DeleteOperator(std::next(content->Begin()));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Open(bytes);
        EXPECT_TRUE(doc->HasMorxDocument());
        EXPECT_EQ(doc->GetMadeMorxDocument(), nullptr);
        c.request(*doc);
        const std::shared_ptr<Corvane::Morx::Document> made = doc->GetMadeMorxDocument();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetPageCount(), 80u);
        EXPECT_EQ(doc->GetMorxDocument(), made);
    }
    auto shortDoc = Open(MakeTextPdf(std::vector<std::string>{"one", "two"}));
    EXPECT_NE(shortDoc->GetMadeMorxDocument(), nullptr);
}

// Text drawn invisibly (rendering mode 3), as OCR lays it over a scan, is
// the page's text for selecting and copying as for searching: the page is not
// a scan without text, so copying is not refused.
TEST_F(DocumentSearchTest, InvisibleTextIsCopiedAsItIsFound)
{
    std::map<std::uint64_t, std::string> objects;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
    objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
                  "/Contents 11 0 R >>";
    objects[11] = DalTest::StreamObject("BT /F1 12 Tf 3 Tr 72 700 Td (hidden words) Tj ET");
    auto doc = Open(DalTest::BuildPdf(objects));
    QVector<ConversionToken> tokens;
    doc->GetPdfPage(1)->GetConversionTokens(tokens);
    EXPECT_FALSE(tokens.isEmpty());
    EXPECT_FALSE(doc->GetPdfPage(1)->IsOcrPage());
    ConversionArea whole;
    whole.pageNo = 1;
    whole.wholePage = true;
    EXPECT_EQ(doc->Convert({whole}, nullptr).simplified(), QStringLiteral("hidden words"));
    quint32 page = 1;
    QRectF hit;
    EXPECT_TRUE(doc->Search(page, QStringLiteral("hidden"), {}, nullptr, &hit));
}

}  // namespace
