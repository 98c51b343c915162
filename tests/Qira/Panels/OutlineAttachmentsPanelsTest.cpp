// The outline and attachments panels: the lazy outline (rows made when
// their parent opens, in batches from the event loop; a kid that names an
// ancestor ends its branch; a deep chain opens without recursion), clicks
// that go to a page or ask before opening an address, and the attachments
// table (sizes as numbers, records kept per row, exports that never lose a
// file, opened copies in a private folder that goes with the document).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "Qira/Annotations/annotationcommands.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Annotations/annotationcontroller.h"
#include "Qira/Annotations/desktopurlrecorder.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/FileDialogs.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Panels/AttachmentsPanel.h"
#include "Qira/Panels/BookmarksPanel.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/MainTabWidget.h"
#include "Qira/Widgets/ImageButtons.h"
#include "Qira/Widgets/MainWindow.h"
#include "Qira/Wrappers/ActionExecuter.h"
#include "Qira/Wrappers/DocumentActions.h"
#include "Qira/Wrappers/PdfPage.h"
#include "Wrappers/DocumentTestUtil.h"
#include "varn/dal/Library.h"

namespace {

using namespace Corvane::Qira;
using Tavro::Test::TestPage;
namespace fs = Tavro::Test::fs;

// Outline items from object 100 on: {title, parent, first kid, next, extra}.
struct Item {
    std::uint64_t number;
    std::string title;
    std::uint64_t parent, first, next;
    std::string extra;
};

std::map<std::uint64_t, std::string> OutlineObjects(const std::vector<Item>& items, std::uint64_t first)
{
    std::map<std::uint64_t, std::string> objects;
    objects[99] = "<< /Type /Outlines /First " + std::to_string(first) + " 0 R >>";
    for (const Item& i : items) {
        std::string d = "<< /Title (" + i.title + ") /Parent " + std::to_string(i.parent) + " 0 R";
        if (i.first) d += " /First " + std::to_string(i.first) + " 0 R";
        if (i.next) d += " /Next " + std::to_string(i.next) + " 0 R";
        objects[i.number] = d + " " + i.extra + " >>";
    }
    return objects;
}

class PanelsFixture : public Tavro::Test::DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        InitScreenMetrics();
        window = std::make_unique<MainWindow>();
        window->resize(1000, 700);
        window->show();
    }
    void TearDown() override
    {
        if (view) window->SetMainDocView(nullptr);
        view.reset();
        window.reset();
        SetActionConfirmFunction({});
        ErrorMessageDialog::SetDisplay({});
        QuestionMessageDialog::SetAsker({});
        SetSaveFileNameFunction({});
        SetAttachmentFolderFunction({});
        SetAttachmentReportFunction({});
        DocumentFixture::TearDown();
    }
    void Open(const std::string& bytes)
    {
        static int n = 0;
        const QString path = Put("doc" + std::to_string(++n) + ".pdf", bytes);
        if (view) {
            window->SetMainDocView(nullptr);
            window->GetMainTabWidget()->RemoveTab(view.get());
        }
        view.reset(MainDocView::Create(new PdfDocument(path, QString(), nullptr), nullptr, nullptr));
        window->GetMainTabWidget()->AddTab(QStringLiteral("doc"), view.get());
        window->SetMainDocView(view.get());
        window->UpdateInteractionMode(InteractionMode{2, 0, 0, 0});
        QCoreApplication::processEvents();
    }
    BookmarksPanel& Outline() { return *window->GetLeftSidePanels()->GetBookmarksPanel(); }
    AttachmentsPanel& Attachments() { return *window->GetLeftSidePanels()->GetAttachmentsPanel(); }
    PdfDocument* Document() { return qobject_cast<PdfDocument*>(view->GetDocument()); }

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainDocView> view;
};

using OutlinePanelTest = PanelsFixture;

std::string ThreePages(const std::string& catalog, const std::map<std::uint64_t, std::string>& extra)
{
    return Tavro::Test::MakePdf({TestPage{}, TestPage{}, TestPage{}}, catalog, "", extra);
}

TEST_F(OutlinePanelTest, KidsAreReadWhenTheirRowOpensAndAnAncestorNamedAsKidEndsTheBranch)
{
    // A -> page 2; B (closed) with kids B1 and B2, B2's kid names B again; C a URI.
    auto objects = OutlineObjects({{100, "A", 99, 0, 101, "/Dest [12 0 R /Fit]"},
                                   {101, "B", 99, 110, 102, "/Count -2"},
                                   {110, "B1", 101, 0, 111, "/Dest [14 0 R /Fit]"},
                                   {111, "B2", 101, 101, 0, ""},
                                   {102, "C", 99, 0, 0, "/A << /S /URI /URI (https://example.org/x) >>"}},
                                  100);
    Open(ThreePages("/Outlines 99 0 R", objects));
    BookmarksPanel& panel = Outline();
    panel.FinishFilling();
    QTreeWidget* tree = panel.GetTree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    QTreeWidgetItem* b = tree->topLevelItem(1);
    EXPECT_EQ(b->text(0), QStringLiteral("B"));
    EXPECT_EQ(b->childCount(), 0) << "a closed row's kids are not read";
    EXPECT_EQ(b->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    b->setExpanded(true);
    panel.FinishFilling();
    ASSERT_EQ(b->childCount(), 2);
    QTreeWidgetItem* b2 = b->child(1);
    b2->setExpanded(true);
    panel.FinishFilling();
    EXPECT_EQ(b2->childCount(), 0) << "B named as its own grandchild ends the branch";
    EXPECT_EQ(b2->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);

    QList<quint32> pages;
    QObject::connect(&panel, &BookmarksPanel::BookmarkItemClicked, &panel, [&](quint32 p) { pages << p; });
    panel.GoToPage(tree->topLevelItem(0));
    panel.GoToPage(b->child(0));
    EXPECT_EQ(pages, (QList<quint32>{2, 3}));
    EXPECT_TRUE(WaitFor([&] { return view->GetCurrentPageNo() == 3; })) << "the click reaches the view";

    QStringList asked;
    SetActionConfirmFunction([&](const DocumentActionTarget& t, QWidget*) {
        asked << t.typeName + QLatin1Char(' ') + t.target;
        return false;
    });
    DesktopUrlRecorder recorder;
    panel.GoToPage(tree->topLevelItem(2));
    EXPECT_EQ(asked, QStringList{QStringLiteral("URI https://example.org/x")});
    EXPECT_TRUE(recorder.GetOpened().isEmpty()) << "answered no";
}

// Opening or closing a row by hand writes the item's open state into the
// document's outline, except for a top-level row that is opened; the
// top-level action's text follows.
TEST_F(OutlinePanelTest, ARowOpenedOrClosedByHandWritesItsOpenState)
{
    // A (closed) with kid A1 (closed) with kid A2.
    auto objects = OutlineObjects({{100, "A", 99, 110, 0, "/Count -1"},
                                   {110, "A1", 100, 120, 0, "/Count -1"},
                                   {120, "A2", 110, 0, 0, ""}},
                                  100);
    Open(ThreePages("/Outlines 99 0 R", objects));
    BookmarksPanel& panel = Outline();
    panel.FinishFilling();
    QTreeWidget* tree = panel.GetTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    // The open states as the document has them now: A, A1.
    auto stored = [&] {
        std::unique_ptr<BookmarkItemModel> root(BookmarkItemModel::CreateRoot(Document()));
        if (!root || root->ReadMoreKids(10) != 1) return std::string("?");
        BookmarkItemModel* a = root->GetKids()[0];
        if (a->ReadMoreKids(10) != 1) return std::string("?");
        return std::string(a->IsOpen() ? "1" : "0") + (a->GetKids()[0]->IsOpen() ? "1" : "0");
    };
    QTreeWidgetItem* a = tree->topLevelItem(0);
    a->setExpanded(true);
    panel.FinishFilling();
    EXPECT_EQ(stored(), "00") << "a top-level row opened by hand writes nothing";
    ASSERT_EQ(a->childCount(), 1);
    QTreeWidgetItem* a1 = a->child(0);
    a1->setExpanded(true);
    EXPECT_EQ(stored(), "01");
    a1->setExpanded(false);
    EXPECT_EQ(stored(), "00");
    a1->setExpanded(true);
    a->setExpanded(false);
    EXPECT_EQ(stored(), "01");
    a->setExpanded(true);
    EXPECT_EQ(stored(), "01");
    // The menu's actions write a top-level row's new state too.
    a->setExpanded(false);
    EXPECT_EQ(stored(), "01");
    QAction* topLevel = panel.GetTopLevelAction();
    QAction* current = panel.GetExpandCurrentAction();
    topLevel->setEnabled(true);
    current->setEnabled(true);
    topLevel->trigger();
    EXPECT_TRUE(a->isExpanded());
    EXPECT_EQ(stored(), "11");
    topLevel->trigger();
    EXPECT_FALSE(a->isExpanded());
    EXPECT_EQ(stored(), "01");
    tree->setCurrentItem(a);
    current->setEnabled(true);
    current->trigger();
    EXPECT_TRUE(a->isExpanded());
    EXPECT_EQ(stored(), "11");
    current->trigger();
    EXPECT_EQ(stored(), "01");

    // One toggle is one change of the row's state, whichever way it came.
    QSignalSpy aChanges(static_cast<PdfBookmarkItemView*>(a)->GetModel(), &BookmarkItemModel::OpenChanged);
    QSignalSpy a1Changes(static_cast<PdfBookmarkItemView*>(a1)->GetModel(), &BookmarkItemModel::OpenChanged);
    topLevel->trigger();
    EXPECT_EQ(aChanges.count(), 1);
    tree->setCurrentItem(a1);
    current->trigger();
    EXPECT_FALSE(a1->isExpanded());
    EXPECT_EQ(a1Changes.count(), 1);
    EXPECT_EQ(stored(), "10");
    topLevel->trigger();
    EXPECT_EQ(aChanges.count(), 2);
    EXPECT_EQ(stored(), "00");
}

// What the models write (titles, destinations, new kids, open states) is
// in the outline; a tab that comes back reads it afresh, unless its view is
// busy, which shows the rows read before without reading the document.
TEST_F(OutlinePanelTest, WritesReachTheOutlineAndATabThatComesBackReadsItAfresh)
{
    // A (closed) with kid A1; B going to page 1.
    auto objects = OutlineObjects({{100, "A", 99, 110, 101, "/Count -1"},
                                   {110, "A1", 100, 0, 0, "/Dest [10 0 R /Fit]"},
                                   {101, "B", 99, 0, 0, "/Dest [10 0 R /Fit]"}},
                                  100);
    Open(ThreePages("/Outlines 99 0 R", objects));
    BookmarksPanel& panel = Outline();
    panel.FinishFilling();
    QTreeWidget* tree = panel.GetTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    auto* a = static_cast<PdfBookmarkItemView*>(tree->topLevelItem(0));
    auto* b = static_cast<PdfBookmarkItemView*>(tree->topLevelItem(1));
    EXPECT_FALSE(a->isExpanded());

    BookmarkItemModel* bModel = b->GetModel();
    QSignalSpy titles(bModel, &BookmarkItemModel::TitleChanged);
    QSignalSpy pages(bModel, &BookmarkItemModel::DestinationPageNoChanged);
    b->SetTitle(QStringLiteral("B\u00e9"));
    EXPECT_EQ(b->text(0), QStringLiteral("B")) << "the row's text is the caller's";
    EXPECT_EQ(b->GetTitle(), QStringLiteral("B")) << "the model answers what it read";
    EXPECT_EQ(b->GetDestinationPageNo(), 1u);
    b->SetDestinationPageNo(3);
    EXPECT_EQ(b->GetDestinationPageNo(), 3u);
    EXPECT_EQ(titles.count(), 1);
    ASSERT_EQ(pages.count(), 1);
    EXPECT_EQ(pages.at(0).at(0).toUInt(), 3u);
    // A page the document lacks makes no destination: the target stays.
    Corvane::Bast::Errors noPage;
    bModel->SetDestinationPageNo(99, &noPage);
    EXPECT_FALSE(noPage.empty());
    EXPECT_EQ(bModel->GetDestinationPageNo(), 3u);
    EXPECT_EQ(pages.count(), 1);
    PdfBookmarkItemView* added = b->InsertKid(QStringLiteral("new"), 2);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(b->child(0), added);
    EXPECT_EQ(added->GetTitle(), QStringLiteral("new"));
    EXPECT_EQ(added->GetDestinationPageNo(), 2u);
    EXPECT_TRUE(bModel->GetKids().isEmpty()) << "the kids read stay as read";
    a->SetOpen(true);
    EXPECT_TRUE(a->isExpanded());
    panel.FinishFilling();
    ASSERT_EQ(a->childCount(), 1);
    const QIcon mark = QIcon(QPixmap(4, 4));
    a->SetIconRecursive(mark);
    EXPECT_EQ(a->child(0)->icon(0).cacheKey(), mark.cacheKey());
    EXPECT_NE(a->icon(0).cacheKey(), mark.cacheKey()) << "descendants only";
    Corvane::Bast::Errors errors;
    EXPECT_EQ(bModel->InsertKid(99, QStringLiteral("x"), &errors), nullptr) << "no such page";
    EXPECT_FALSE(errors.empty());

    // Away while busy and back: the rows read before, the document unread.
    view->SetInteractionMode(InteractionMode{2, 0, 0, 1});
    panel.SetMainDocView(nullptr);
    panel.SetMainDocView(view.get());
    panel.FinishFilling();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("B"));
    // Away and back while not busy: the outline as the document has it now.
    view->SetInteractionMode(InteractionMode{2, 0, 0, 0});
    panel.SetMainDocView(nullptr);
    panel.SetMainDocView(view.get());
    panel.FinishFilling();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    QTreeWidgetItem* b2 = tree->topLevelItem(1);
    EXPECT_EQ(b2->text(0), QStringLiteral("B\u00e9"));
    EXPECT_EQ(static_cast<PdfBookmarkItemView*>(b2)->GetDestinationPageNo(), 3u);
    b2->setExpanded(true);
    panel.FinishFilling();
    ASSERT_EQ(b2->childCount(), 1);
    EXPECT_EQ(b2->child(0)->text(0), QStringLiteral("new"));
    EXPECT_EQ(panel.GetCachedCount(), 1);
}

// A destination that names a position on its page (XYZ with a top, FitH,
// FitR, also through a go-to action) brings that position to the view's
// top; one that names none shows the top of the page.
TEST_F(OutlinePanelTest, ADestinationsPositionOnThePageIsShown)
{
    struct Case {
        const char* title;
        std::string entry;
        quint32 page;
        double fromTop;  // points below the page's top edge; < 0: the page's top
    } cases[] = {
        {"xyz", "/Dest [12 0 R /XYZ 100 400 null]", 2, 392},
        {"fith", "/Dest [14 0 R /FitH 300]", 3, 492},
        {"fitr", "/Dest [12 0 R /FitR 100 200 300 500]", 2, 292},
        {"goto", "/A << /S /GoTo /D [14 0 R /XYZ 0 200 0] >>", 3, 592},
        {"xyz-null", "/Dest [14 0 R /XYZ null null null]", 3, -1},
        {"fit", "/Dest [12 0 R /Fit]", 2, -1},
    };
    std::vector<Item> items;
    const std::uint64_t n = std::size(cases);
    for (std::uint64_t i = 0; i < n; ++i)
        items.push_back({100 + i, cases[i].title, 99, 0, i + 1 < n ? 101 + i : 0, cases[i].entry});
    const QString path = Put("places.pdf", Tavro::Test::MakePdf(std::vector<TestPage>(6), "/Outlines 99 0 R", "",
                                                                OutlineObjects(items, 100)));
    // A view of its own, shown at a known size, that the panel follows.
    std::unique_ptr<MainDocView> own(MainDocView::Create(new PdfDocument(path, QString(), nullptr), nullptr, nullptr));
    own->resize(800, 600);
    own->show();
    own->Initialize();
    const auto settled = [&] {
        return WaitFor([&] { return own->GetDocument()->GetRenderer()->IsIdle() && !own->IsJumpPending(); });
    };
    ASSERT_TRUE(settled());
    BookmarksPanel& panel = Outline();
    panel.SetMainDocView(own.get());
    panel.FinishFilling();
    QTreeWidget* tree = panel.GetTree();
    ASSERT_EQ(tree->topLevelItemCount(), int(n));
    const double ppp = BasicPageItem::PixelsPerPoint();
    for (std::size_t i = 0; i < n; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.title);
        own->GoToPage(1, true);
        ASSERT_TRUE(settled());
        panel.GoToPage(tree->topLevelItem(int(i)));
        for (int k = 0; k < 3; ++k) QCoreApplication::processEvents();
        ASSERT_TRUE(settled());
        BasicPageItem* item = own->GetPageItem(c.page);
        ASSERT_NE(item, nullptr);
        const double top = item->mapToScene(QPointF(0, 0)).y();
        if (c.fromTop < 0) {
            EXPECT_GE(top, 0.0);
            EXPECT_LE(top, 20 * ppp) << "the page's top with its gap";
        } else {
            EXPECT_NEAR(item->mapToScene(BasicPageItem::PointsToPixels(QPointF(0, c.fromTop))).y(), 0.0, 1.5)
                << "the position at the view's top";
        }
    }
    panel.SetMainDocView(nullptr);
}

TEST_F(OutlinePanelTest, RefusedTargetsOpenNothingAndSayNotSupported)
{
    auto objects = OutlineObjects({{100, "F", 99, 0, 101, "/A << /S /URI /URI (file:///etc/passwd) >>"},
                                   {101, "J", 99, 0, 0, "/A << /S /JavaScript /JS (app.alert(1)) >>"}},
                                  100);
    Open(ThreePages("/Outlines 99 0 R", objects));
    QStringList messages;
    ErrorMessageDialog::SetDisplay([&](const QString& text, QWidget*) { messages << text; });
    bool asked = false;
    SetActionConfirmFunction([&](const DocumentActionTarget&, QWidget*) { return asked = true; });
    DesktopUrlRecorder recorder;
    Outline().FinishFilling();
    for (int i = 0; i < 2; ++i) Outline().GoToPage(Outline().GetTree()->topLevelItem(i));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(recorder.GetOpened().isEmpty());
    EXPECT_EQ(messages, (QStringList{QStringLiteral("The action is not supported."), QStringLiteral("The action is not supported.")}));
}

// Through the row interface: an action comes as the application's wrapper
// of its kind (none for a plain destination), and the rows of kids read so
// far are added once each.
TEST_F(OutlinePanelTest, RowsGiveTheirActionAsAWrapperAndAddTheKidsRead)
{
    auto objects = OutlineObjects({{100, "A", 99, 110, 101, "/Count -2 /Dest [10 0 R /Fit]"},
                                   {110, "A1", 100, 0, 111, "/Dest [10 0 R /Fit]"},
                                   {111, "A2", 100, 0, 0, "/Dest [10 0 R /Fit]"},
                                   {101, "U", 99, 0, 0, "/A << /S /URI /URI (https://example.test/) >>"}},
                                  100);
    Open(ThreePages("/Outlines 99 0 R", objects));
    Outline().FinishFilling();
    QTreeWidget* tree = Outline().GetTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    BookmarkItem* a = dynamic_cast<BookmarkItem*>(tree->topLevelItem(0));
    BookmarkItem* u = dynamic_cast<BookmarkItem*>(tree->topLevelItem(1));
    ASSERT_TRUE(a && u);
    EXPECT_EQ(a->GetAction(), nullptr);
    std::unique_ptr<PDFAction> action(u->GetAction());
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetKind(), PDFAction::KindURI);
    EXPECT_EQ(action->parent(), Document());
    // The model itself gives the same: a new wrapper, or none.
    BookmarkItemModel* uri = static_cast<PdfBookmarkItemView*>(u)->GetModel();
    std::unique_ptr<PDFAction> fromModel(uri->GetAction());
    ASSERT_NE(fromModel, nullptr);
    EXPECT_NE(fromModel, action);
    EXPECT_EQ(fromModel->GetKind(), PDFAction::KindURI);
    EXPECT_EQ(fromModel->parent(), Document());
    EXPECT_EQ(static_cast<PdfBookmarkItemView*>(a)->GetModel()->GetAction(), nullptr);

    ASSERT_EQ(a->childCount(), 0) << "a closed row's kids are not read yet";
    BookmarkItemModel* model = static_cast<PdfBookmarkItemView*>(a)->GetModel();
    EXPECT_EQ(model->ReadMoreKids(1), 1);
    for (int run = 0; run < 2; ++run) {
        a->AddKids();
        ASSERT_EQ(a->childCount(), 1) << run;
        EXPECT_EQ(a->child(0)->text(0), QStringLiteral("A1"));
        EXPECT_TRUE(a->isExpanded());
    }
    Outline().FinishFilling();
    ASSERT_EQ(a->childCount(), 2);
    EXPECT_EQ(a->child(1)->text(0), QStringLiteral("A2"));
}

TEST_F(OutlinePanelTest, HugeAndDeepOutlinesFillInBatchesWithoutRecursion)
{
    constexpr int kTop = 100000;
    std::map<std::uint64_t, std::string> objects;
    objects[99] = "<< /Type /Outlines /First 1000 0 R >>";
    for (int i = 0; i < kTop; ++i)
        objects[1000 + i] = "<< /Title (t" + std::to_string(i) + ") /Parent 99 0 R" +
                            (i + 1 < kTop ? " /Next " + std::to_string(1001 + i) + " 0 R" : std::string()) + " >>";
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    Open(ThreePages("/Outlines 99 0 R", objects));
    QTreeWidget* tree = Outline().GetTree();
    EXPECT_LT(tree->topLevelItemCount(), kTop) << "a few batches at once, the rest from the event loop";
    EXPECT_TRUE(Outline().IsFilling());
    ASSERT_TRUE(WaitFor([&] { return !Outline().IsFilling(); }));
    // A long list of siblings is read as far as it is shown: the rest waits
    // until the tree is scrolled to its end.
    EXPECT_EQ(tree->topLevelItemCount(), BookmarksPanel::kEagerRows);
    EXPECT_TRUE(Outline().HasParkedRows());
    EXPECT_FALSE(Outline().GetTopLevelAction()->isEnabled()) << "no top-level item has kids";
    rusage shown{};
    getrusage(RUSAGE_SELF, &shown);
    EXPECT_LT(shown.ru_maxrss - before.ru_maxrss, 200L * 1024) << "kilobytes for the rows shown";
    int turns = 0;
    while (Outline().HasParkedRows() && turns++ < kTop / BookmarksPanel::kEagerRows + 2) {
        const int had = tree->topLevelItemCount();
        // The scroll bar at its end (the panel is not laid out here, so its
        // signal is given by hand).
        QScrollBar* bar = tree->verticalScrollBar();
        emit bar->valueChanged(bar->maximum());
        ASSERT_TRUE(WaitFor([&] { return !Outline().IsFilling(); }));
        EXPECT_EQ(tree->topLevelItemCount(), std::min(kTop, had + BookmarksPanel::kEagerRows));
    }
    EXPECT_EQ(tree->topLevelItemCount(), kTop);
    EXPECT_FALSE(Outline().HasParkedRows());

    // 1,000 levels, all open: each level is filled from the event loop.
    constexpr int kDeep = 1000;
    std::map<std::uint64_t, std::string> deep;
    deep[99] = "<< /Type /Outlines /First 1000 0 R >>";
    for (int i = 0; i < kDeep; ++i)
        deep[1000 + i] = "<< /Title (d" + std::to_string(i) + ") /Parent " + std::to_string(i ? 999 + i : 99) + " 0 R" +
                         (i + 1 < kDeep ? " /First " + std::to_string(1001 + i) + " 0 R /Count 1" : std::string()) + " >>";
    Open(ThreePages("/Outlines 99 0 R", deep));
    ASSERT_TRUE(WaitFor([&] { return !Outline().IsFilling(); }));
    int depth = 0;
    for (QTreeWidgetItem* at = Outline().GetTree()->topLevelItem(0); at != nullptr;
         at = at->childCount() ? at->child(0) : nullptr)
        ++depth;
    EXPECT_EQ(depth, kDeep);
}

// ---------------------------------------------------------------- attachments

std::string EmbeddedFile(const std::string& data) { return DalTest::StreamObject(data, " /Type /EmbeddedFile"); }

std::string FileSpec(const std::string& name, std::uint64_t stream)
{
    return "<< /Type /Filespec /F (" + name + ") /UF (" + name + ") /EF << /F " + std::to_string(stream) + " 0 R >> >>";
}

class AttachmentsPanelTest : public PanelsFixture {
protected:
    // One file in the embedded-files tree, one in a file attachment
    // annotation on page 1.
    void OpenTreeAndAnnotationFiles()
    {
        std::map<std::uint64_t, std::string> objects{
            {99, "<< /Names [(k1) 100 0 R] >>"},
            {100, FileSpec("tree.txt", 101)},
            {101, EmbeddedFile("tree file")},
            {102, "<< /Type /Annot /Subtype /FileAttachment /Rect [90 90 110 110] /FS 103 0 R >>"},
            {103, FileSpec("note.txt", 104)},
            {104, EmbeddedFile("annotation file")},
        };
        Open(Tavro::Test::MakePdf({TestPage{"/MediaBox [0 0 612 792] /Annots [102 0 R]"}},
                                  "/Names << /EmbeddedFiles 99 0 R >>", "", objects));
    }
};

// Tree entries (key, file name, bytes) from object 100 on.
std::string WithAttachments(const std::vector<std::array<std::string, 3>>& files)
{
    std::map<std::uint64_t, std::string> objects;
    std::string names;
    std::uint64_t n = 100;
    for (const auto& f : files) {
        objects[n] = FileSpec(f[1], n + 1);
        objects[n + 1] = EmbeddedFile(f[2]);
        names += "(" + f[0] + ") " + std::to_string(n) + " 0 R ";
        n += 2;
    }
    objects[99] = "<< /Names [" + names + "] >>";
    return ThreePages("/Names << /EmbeddedFiles 99 0 R >>", objects);
}

TEST_F(AttachmentsPanelTest, SizeTextsAreCutNotRounded)
{
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 B"},         {512, "512 B"},         {1024, "1 KB"},          {1536, "1.5 KB"},
        {102400, "100 KB"}, {1048575, "1023.99 KB"}, {1234567, "1.17 MB"}, {4294967295LL, "3.99 GB"},
        {5LL << 40, "5 TB"},
    };
    for (const auto& [size, text] : cases) EXPECT_EQ(AttachmentSizeText(size), QString::fromLatin1(text)) << size;
}

TEST_F(AttachmentsPanelTest, RowsSortByNumberAndKeepTheirOwnRecord)
{
    Open(WithAttachments({{"k1", "a.txt", std::string(1536, 'x')},
                          {"k2", "a.txt", std::string(900, 'y')},
                          {"k3", "b.txt", std::string(1024, 'z')}}));
    AttachmentsPanel& panel = Attachments();
    QSortFilterProxyModel* proxy = panel.GetProxy();
    ASSERT_EQ(proxy->rowCount(), 3);
    panel.GetTable()->sortByColumn(3, Qt::AscendingOrder);
    QStringList sizes;
    for (int r = 0; r < 3; ++r) sizes << proxy->index(r, 3).data().toString();
    EXPECT_EQ(sizes, (QStringList{QStringLiteral("900 B"), QStringLiteral("1 KB"), QStringLiteral("1.5 KB")}));

    // The second "a.txt" (900 bytes, first after sorting) is exported, not the first one of that name.
    const QString out = Q(Files() / "out.txt");
    SetSaveFileNameFunction([&](QWidget*, const QString&, const QString&) { return out; });
    EXPECT_EQ(panel.ExportRow(0), out);
    EXPECT_EQ(Bytes(out), std::string(900, 'y'));
}

// Names and descriptions sort by their text as written, by character code:
// capitals before small letters.
TEST_F(AttachmentsPanelTest, NamesSortByTheirTextAsWritten)
{
    Open(WithAttachments({{"k1", "a.txt", "1"}, {"k2", "B.txt", "2"}, {"k3", "_x", "3"}}));
    QSortFilterProxyModel* proxy = Attachments().GetProxy();
    ASSERT_EQ(proxy->rowCount(), 3);
    const std::pair<Qt::SortOrder, QStringList> cases[] = {
        {Qt::AscendingOrder, {QStringLiteral("B.txt"), QStringLiteral("_x"), QStringLiteral("a.txt")}},
        {Qt::DescendingOrder, {QStringLiteral("a.txt"), QStringLiteral("_x"), QStringLiteral("B.txt")}},
    };
    for (const auto& [order, names] : cases) {
        Attachments().GetTable()->sortByColumn(0, order);
        QStringList shown;
        for (int r = 0; r < proxy->rowCount(); ++r) shown << proxy->index(r, 0).data().toString();
        EXPECT_EQ(shown, names) << int(order);
    }
}

TEST_F(AttachmentsPanelTest, TheListFollowsADeletedFileAttachmentAnnotationThroughUndoAndRedo)
{
    OpenTreeAndAnnotationFiles();
    // The annotation has no date (optional): it is listed all the same.
    ASSERT_EQ(Attachments().GetProxy()->rowCount(), 2);
    auto annotations = Document()->GetPdfPage(1)->GetAnnotations();
    ASSERT_TRUE(annotations && annotations->size() == 1);
    QStringList errors;
    ErrorMessageDialog::SetDisplay([&](const QString& text, QWidget*) { errors << text; });
    UndoStack* stack = view->GetUndoStack();
    ASSERT_TRUE(stack->Push(
        new DeleteAnnotationCommand(-1, -1, annotations->first(), view.get(), view->GetAnnotationController())))
        << errors.join(QLatin1Char('\n')).toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(Attachments().GetProxy()->rowCount(), 1);
    stack->Undo();
    QCoreApplication::processEvents();
    EXPECT_EQ(Attachments().GetProxy()->rowCount(), 2);
    stack->Redo();
    QCoreApplication::processEvents();
    EXPECT_EQ(Attachments().GetProxy()->rowCount(), 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

// A file attachment added with its command lies on the 20 by 20 square
// around the click, and the list follows it through undo and redo.
TEST_F(AttachmentsPanelTest, TheListFollowsAnAddedFileAttachmentAnnotationThroughUndoAndRedo)
{
    // The attachment's icon comes from the program's own data folder.
    Corvane::Varn::DAL::UnInitialize();
    ASSERT_TRUE(Corvane::Varn::DAL::Initialize({Corvane::Bast::StrToWStr(TAVRO_TEST_DATA),
                                                Corvane::Bast::StrToWStr(TAVRO_TEST_DATA "/../../data")},
                                               L"", nullptr, 1, 3, 6, true)
                    .empty());
    OpenTreeAndAnnotationFiles();
    ASSERT_EQ(Attachments().GetProxy()->rowCount(), 2);
    const QString file = Q(Files() / "added.txt");
    ASSERT_TRUE(Tavro::Test::WriteFile(fs::path(file.toStdString()), "added"));
    QStringList errors;
    ErrorMessageDialog::SetDisplay([&](const QString& text, QWidget*) { errors << text; });
    UndoStack* stack = view->GetUndoStack();
    auto* command = new AddFileAttachmentAnnotationCommand(1, PointXUS(100, 200), file, QStringLiteral("PushPin"),
                                                           true, QColor(), 1.0, view.get(),
                                                           view->GetAnnotationController());
    ASSERT_TRUE(stack->Push(command)) << errors.join(QLatin1Char('\n')).toStdString();
    QCoreApplication::processEvents();
    ASSERT_TRUE(command->GetAnnotation());
    const RectXUS r = command->GetAnnotation()->GetBoundingRect();
    EXPECT_NEAR(r.x0, 90, 1e-6);
    EXPECT_NEAR(r.y0, 190, 1e-6);
    EXPECT_NEAR(r.Width(), 20, 1e-6);
    EXPECT_NEAR(r.Height(), 20, 1e-6);
    EXPECT_EQ(Attachments().GetProxy()->rowCount(), 3);
    stack->Undo();
    QCoreApplication::processEvents();
    EXPECT_EQ(Attachments().GetProxy()->rowCount(), 2);
    stack->Redo();
    QCoreApplication::processEvents();
    EXPECT_EQ(Attachments().GetProxy()->rowCount(), 3);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

// A tab that comes back reads its list afresh, unless its document is busy:
// then the list read when it was last free is shown.
TEST_F(AttachmentsPanelTest, ATabThatComesBackReadsItsListAfreshUnlessBusy)
{
    OpenTreeAndAnnotationFiles();
    AttachmentsPanel& panel = Attachments();
    ASSERT_EQ(panel.GetProxy()->rowCount(), 2);
    // The annotation goes while another tab is shown.
    panel.SetMainDocView(nullptr);
    auto annotations = Document()->GetPdfPage(1)->GetAnnotations();
    ASSERT_TRUE(annotations && annotations->size() == 1);
    ASSERT_TRUE(view->GetUndoStack()->Push(
        new DeleteAnnotationCommand(-1, -1, annotations->first(), view.get(), view->GetAnnotationController())));
    QCoreApplication::processEvents();
    const std::pair<int, int> cases[] = {{1, 2}, {0, 1}};  // busy flag, rows shown
    for (const auto& [busy, rows] : cases) {
        panel.SetMainDocView(nullptr);
        view->SetInteractionMode(InteractionMode{2, 0, 0, busy});
        panel.SetMainDocView(view.get());
        EXPECT_EQ(panel.GetProxy()->rowCount(), rows) << busy;
    }
}

TEST_F(AttachmentsPanelTest, AFailedExportKeepsTheOldFileAndSaysSo)
{
    Open(WithAttachments({{"k1", "big.bin", std::string(200000, 'n')}}));
    const QString out = Q(Files() / "keep.bin");
    ASSERT_TRUE(Tavro::Test::WriteFile(fs::path(out.toStdString()), "old bytes"));
    SetSaveFileNameFunction([&](QWidget*, const QString&, const QString&) { return out; });
    QStringList messages;
    ErrorMessageDialog::SetDisplay([&](const QString& text, QWidget*) { messages << text; });
    // Writes past 64 KiB fail (EFBIG instead of the signal).
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit low = old;
    low.rlim_cur = 65536;
    setrlimit(RLIMIT_FSIZE, &low);
    const QString written = Attachments().ExportRow(0);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(written.isEmpty());
    EXPECT_EQ(Bytes(out), "old bytes");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(out)) << messages[0].toStdString();
}

// A chosen target that may not be replaced (here a folder, which no user may
// write a file over) is named and the chooser asked again, starting at it.
TEST_F(AttachmentsPanelTest, AnUnreplaceableTargetIsNamedAndTheChooserAskedAgain)
{
    Open(WithAttachments({{"k1", "a.txt", "attached"}}));
    const fs::path folder = Files() / "taken";
    fs::create_directories(folder / "inside");
    const QString other = Q(Files() / "other.txt");
    QStringList starts;
    SetSaveFileNameFunction([&](QWidget*, const QString& start, const QString&) {
        starts << start;
        return starts.size() == 1 ? Q(folder) : other;
    });
    QStringList messages;
    ErrorMessageDialog::SetDisplay([&](const QString& text, QWidget*) { messages << text; });
    EXPECT_EQ(Attachments().ExportRow(0), other);
    ASSERT_EQ(starts.size(), 2);
    EXPECT_EQ(QFileInfo(starts[1]).absoluteFilePath(), QFileInfo(Q(folder)).absoluteFilePath());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Cannot access file: ") + Q(folder)});
    EXPECT_EQ(Bytes(other), "attached");
    EXPECT_TRUE(fs::is_directory(folder / "inside"));

    // Cancelling the second question ends the export without another message.
    messages.clear();
    starts.clear();
    SetSaveFileNameFunction([&](QWidget*, const QString& start, const QString&) {
        starts << start;
        return starts.size() == 1 ? Q(folder) : QString();
    });
    EXPECT_TRUE(Attachments().ExportRow(0).isEmpty());
    EXPECT_EQ(starts.size(), 2);
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(AttachmentsPanelTest, SaveAllNumbersCollidingNamesAndReplacesNothing)
{
    Open(WithAttachments({{"k1", "a.txt", "first"}, {"k2", "a.txt", "second"}, {"k3", "../../x", "escape"}}));
    const fs::path dir = Files() / "out";
    fs::create_directories(dir);
    ASSERT_TRUE(Tavro::Test::WriteFile(dir / "a.txt", "mine"));
    SetAttachmentFolderFunction([&](QWidget*) { return Q(dir); });
    QVector<AttachmentExportResult> shown;
    SetAttachmentReportFunction([&](const QVector<AttachmentExportResult>& r, QWidget*) { shown = r; });
    Attachments().GetSaveAllAction()->trigger();
    ASSERT_EQ(shown.size(), 3);
    for (const auto& r : shown) EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(Tavro::Test::ReadFile(dir / "a.txt"), "mine");
    EXPECT_EQ(Tavro::Test::ReadFile(dir / "a (2).txt"), "first");
    EXPECT_EQ(Tavro::Test::ReadFile(dir / "a (3).txt"), "second");
    EXPECT_EQ(Tavro::Test::ReadFile(dir / "x"), "escape");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4);
    EXPECT_FALSE(fs::exists(Files() / "x"));
}

// Names in other scripts (UTF-16 in the file) are shown and exported as written.
TEST_F(AttachmentsPanelTest, NamesInOtherScriptsAreShownAndWrittenAsTheyAre)
{
    const std::pair<const char*, QString> names[] = {
        {"FEFF041E0442044704510442002E007400780074", QString::fromUtf8("Отчёт.txt")},
        {"FEFF039103BD03B103C603BF03C103AC002E007400780074", QString::fromUtf8("Αναφορά.txt")},
        {"FEFF62A5544A002E007400780074", QString::fromUtf8("报告.txt")},
        {"FEFF05D305D505D7002E007400780074", QString::fromUtf8("דוח.txt")},
        {"FEFF0930093F092A094B0930094D091F", QString::fromUtf8("रिपोर्ट")},
        {"FEFF062A06420631064A0631002E007400780074", QString::fromUtf8("تقرير.txt")},
    };
    std::map<std::uint64_t, std::string> objects;
    std::string tree;
    std::uint64_t n = 100;
    for (const auto& [hex, name] : names) {
        objects[n] = "<< /Type /Filespec /F (x) /UF <" + std::string(hex) + "> /EF << /F " + std::to_string(n + 1) +
                     " 0 R >> >>";
        objects[n + 1] = EmbeddedFile(name.toStdString());
        tree += "(k" + std::to_string(n) + ") " + std::to_string(n) + " 0 R ";
        n += 2;
    }
    objects[99] = "<< /Names [" + tree + "] >>";
    Open(ThreePages("/Names << /EmbeddedFiles 99 0 R >>", objects));
    QSortFilterProxyModel* proxy = Attachments().GetProxy();
    ASSERT_EQ(proxy->rowCount(), 6);
    const fs::path dir = Files() / "scripts";
    fs::create_directories(dir);
    SetAttachmentFolderFunction([&](QWidget*) { return Q(dir); });
    SetAttachmentReportFunction([](const QVector<AttachmentExportResult>&, QWidget*) {});
    Attachments().GetSaveAllAction()->trigger();
    int row = 0;
    for (const auto& [hex, name] : names) {
        EXPECT_EQ(proxy->index(row++, 0).data().toString(), name);
        EXPECT_EQ(Tavro::Test::ReadFile(dir / name.toStdString()), name.toStdString()) << name.toStdString();
    }
}

// The header's export button shows its picture in every state it can be
// in, and is enabled with the export action once a row is current.
TEST_F(AttachmentsPanelTest, TheExportButtonShowsItsPicture)
{
    Open(WithAttachments({{"k1", "a.txt", "1"}}));
    AttachmentsPanel& panel = Attachments();
    PictureButton* button = nullptr;
    for (PictureButton* b : panel.findChildren<PictureButton*>())
        if (b->toolTip() == QStringLiteral("Export File")) button = b;
    ASSERT_NE(button, nullptr);
    const PictureButton::Pictures& p = button->GetPictures();
    for (const QString* picture : {&p.normalImage, &p.pressedImage, &p.hoverImage, &p.disabledImage, &p.focusImage})
        EXPECT_TRUE(!picture->isEmpty() && QFileInfo::exists(*picture)) << picture->toStdString();
    EXPECT_EQ(button->isEnabled(), panel.GetExportAction()->isEnabled());
    EXPECT_TRUE(button->isEnabled());
}

// A click outside the rows leaves nothing to open or export; a click on a
// row offers them again.
TEST_F(AttachmentsPanelTest, AClickOnNoRowOffersNothing)
{
    Open(WithAttachments({{"k1", "a.txt", "1"}, {"k2", "b.txt", "2"}}));
    AttachmentsPanel& panel = Attachments();
    panel.GetTable()->selectRow(1);
    ASSERT_TRUE(panel.GetOpenAction()->isEnabled());
    const QModelIndex cases[] = {QModelIndex(), panel.GetProxy()->index(1, 0)};
    for (const QModelIndex& index : cases) {
        ASSERT_TRUE(QMetaObject::invokeMethod(&panel, "EnableExportAndDelete", Q_ARG(QModelIndex, index)));
        EXPECT_EQ(panel.GetOpenAction()->isEnabled(), index.isValid());
        EXPECT_EQ(panel.GetExportAction()->isEnabled(), index.isValid());
    }
}

// A tab that is busy before its list was ever read shows an empty table
// and says so in the log; its list is read once the work ends.
TEST_F(AttachmentsPanelTest, ABusyTabNeverReadIsEmptyUntilItsWorkEnds)
{
    OpenTreeAndAnnotationFiles();
    AttachmentsPanel& panel = Attachments();
    panel.SetMainDocView(nullptr);
    panel.RemoveCachedDocument(Document());
    MessagesLogger::GetInstance()->Open();
    const auto logText = [] {
        if (FILE* f = MessagesLogger::GetInstance()->GetFile()) std::fflush(f);
        QFile log(MessagesLogger::GetPath());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    };
    const int before = logText().size();
    view->SetInteractionMode(InteractionMode{2, 0, 0, 1});
    panel.SetMainDocView(view.get());
    EXPECT_EQ(panel.GetProxy()->rowCount(), 0);
    EXPECT_EQ(logText().mid(before).count(QStringLiteral("SOME ERROR HAS OCCURED!")), 1);
    panel.OnInteractionModeChanged(InteractionMode{2, 0, 0, 0});
    EXPECT_EQ(panel.GetProxy()->rowCount(), 2);
}

TEST_F(AttachmentsPanelTest, OpeningAsksFirstAndUsesAPrivateFolderThatGoesWithTheDocument)
{
    Open(WithAttachments({{"k1", "../note.txt", "hello"}}));
    DesktopUrlRecorder recorder;
    QStringList questions;
    bool yes = false;
    QuestionMessageDialog::SetAsker([&](const QString& text, int, int, const QString&, QWidget*) {
        questions << text;
        return yes ? int(QuestionMessageDialog::Yes) : int(QuestionMessageDialog::No);
    });
    EXPECT_TRUE(Attachments().OpenRow(0).isEmpty());
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("\"note.txt\"")) && questions[0].contains(QStringLiteral("5 B")))
        << "the question shows the name the copy gets";
    EXPECT_TRUE(recorder.GetOpened().isEmpty());

    yes = true;
    const QString path = Attachments().OpenRow(0);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("note.txt"));
    EXPECT_EQ(Bytes(path), "hello");
    struct stat file {}, folder {};
    ASSERT_EQ(::stat(path.toUtf8().constData(), &file), 0);
    ASSERT_EQ(::stat(QFileInfo(path).absolutePath().toUtf8().constData(), &folder), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    ASSERT_EQ(recorder.GetOpened().size(), 1);
    EXPECT_EQ(recorder.GetOpened()[0], QUrl::fromLocalFile(path));
    EXPECT_EQ(Attachments().OpenRow(0), path) << "the copy is opened again";

    const QString folderPath = QFileInfo(path).absolutePath();
    window->SetMainDocView(nullptr);
    view.reset();
    EXPECT_FALSE(QFileInfo::exists(folderPath));
}

// Opening from the panel goes through the one program check, on the bare
// name before the question and on the written copy's content after it;
// the question and the refusal show the safe name, never the raw one.
TEST_F(AttachmentsPanelTest, ProgramsAreNeverHandedToTheDesktop)
{
    const struct {
        const char* name;  // as written in the PDF's literal strings
        std::string data;
        bool asked;   // the name passed: the question came
        bool opened;  // handed to the desktop
        const char* shown;  // the safe name the texts show
    } cases[] = {
        {"notes.txt", "hello", true, true, "notes.txt"},
        {"start.desktop", "[Desktop Entry]\nExec=id\n", false, false, "start.desktop"},
        {"invoice", "[Desktop Entry]\nExec=id\n", true, false, "invoice"},
        {"run.txt", "#!/bin/sh\nid\n", true, false, "run.txt"},
        {"prog.dat", std::string("\x7f" "ELF\x02\x01", 6), true, false, "prog.dat"},
        {"setup.txt", std::string("MZ\x90\0", 4), true, false, "setup.txt"},
        {"game.jar", "PK", false, false, "game.jar"},
        {"tool.py", "print(1)", false, false, "tool.py"},
        {"page.html", "<p>", false, false, "page.html"},
        {"page.txt", "<!DOCTYPE html><script>x()</script>", true, false, "page.txt"},
        // UTF-16 with a right-to-left override: shown and refused as what it is.
        {"\\376\\377\\000i\\000n\\000v\\000o\\000i\\000c\\000e\\040\\056"
         "\\000f\\000d\\000p\\000.\\000d\\000e\\000s\\000k\\000t\\000o\\000p",
         "[Desktop Entry]\n", false, false, "invoicefdp.desktop"},
        // Line breaks cannot write their own lines into the question.
        {"a\\nb\\r.txt", "x", true, true, "ab.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        Open(WithAttachments({{"k1", c.name, c.data}}));
        DesktopUrlRecorder recorder;
        QStringList questions, messages;
        QuestionMessageDialog::SetAsker([&](const QString& text, int, int, const QString&, QWidget*) {
            questions << text;
            return int(QuestionMessageDialog::Yes);
        });
        ErrorMessageDialog::SetDisplay([&](const QString& text, QWidget*) { messages << text; });
        const QString path = Attachments().OpenRow(0);
        EXPECT_EQ(questions.size(), c.asked ? 1 : 0);
        EXPECT_EQ(recorder.GetOpened().size(), c.opened ? 1 : 0);
        EXPECT_EQ(path.isEmpty(), !c.opened);
        const QString shown = QString::fromUtf8(c.shown);
        for (const QString& text : questions + messages) {
            EXPECT_TRUE(text.contains(QLatin1Char('"') + shown + QLatin1Char('"')) || text.endsWith(shown))
                << text.toStdString();
            EXPECT_FALSE(text.contains(QChar(0x202E)));
        }
        if (!c.opened) {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].contains(QStringLiteral("is a program"))) << messages[0].toStdString();
        }
        ErrorMessageDialog::SetDisplay({});
        QuestionMessageDialog::SetAsker({});
    }
}

// A loop in the EmbeddedFiles tree is cut: what it reaches is listed.
TEST_F(AttachmentsPanelTest, ALoopInTheTreeKeepsWhatIsReachable)
{
    std::map<std::uint64_t, std::string> objects{
        {99, "<< /Kids [97 0 R 98 0 R] >>"},
        {97, "<< /Names [(a) 100 0 R] /Limits [(a) (a)] >>"},
        {98, "<< /Kids [96 0 R 99 0 R] /Limits [(b) (b)] >>"},
        {96, "<< /Names [(b) 102 0 R] /Limits [(b) (b)] >>"},
        {100, FileSpec("a.txt", 101)},
        {101, EmbeddedFile("first")},
        {102, FileSpec("b.txt", 103)},
        {103, EmbeddedFile("second")},
    };
    Open(ThreePages("/Names << /EmbeddedFiles 99 0 R >>", objects));
    QSortFilterProxyModel* proxy = Attachments().GetProxy();
    ASSERT_EQ(proxy->rowCount(), 2);
    QStringList names;
    for (int r = 0; r < 2; ++r) names << proxy->index(r, 0).data().toString();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
}

}  // namespace
