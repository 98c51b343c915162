// The application's actions: each made disabled with its text and shortcut,
// enabled by the interaction mode and the current view's state, and bound by
// the manager to exactly one view at a time.

#include <QSignalSpy>

#include <set>

#include "Qira/Actions/ActionManager.h"
#include "Qira/Conversion/ConversionSelection.h"
#include "Qira/Main/RecentFiles.h"
#include "Qira/Main/UndoCommand.h"
#include "Qira/Main/UndoStack.h"
#include "Views/MainDocViewTestUtil.h"

namespace Tavro::Test {
namespace {

// A change that does nothing to the document but counts as one.
class NoChange : public UndoCommand {
public:
    explicit NoChange(MainDocView* view) : UndoCommand(view, nullptr) {}

protected:
    void Apply() override {}
    void Reapply() override {}
    void Revert() override {}
};

class ActionManagerTest : public MainDocViewFixture {
protected:
    void TearDown() override
    {
        ActionManager::DestroyInstance();
        other.reset();
        RecentFiles::DestroyInstance();
        MainDocViewFixture::TearDown();
    }
    static ActionManager& Manager() { return *ActionManager::GetInstance(); }
    static Action& Get(int id)
    {
        Action* a = Manager().GetAction(id);
        EXPECT_NE(a, nullptr) << id;
        return *a;
    }
    // The view and the manager in one mode, as the main controller keeps them.
    void Mode(MainDocView& v, InteractionMode mode)
    {
        v.SetInteractionMode(mode);
        Manager().SetInteractionMode(v.GetInteractionMode());
    }
    static std::set<int> Enabled()
    {
        std::set<int> ids;
        for (Action* a : Manager().GetActions())
            if (a->isEnabled()) ids.insert(a->GetId());
        return ids;
    }
    MainDocView& Bound(double zoom = 1)
    {
        MainDocView& v = Show(zoom);
        Manager().SetView(&v);
        Mode(v, InteractionMode{2, 0, 0, 0});
        return v;
    }
    std::unique_ptr<MainDocView> other;
};

TEST_F(ActionManagerTest, EveryActionStartsDisabledWithItsTextShortcutAndCheckMark)
{
    const struct {
        int id;
        const char* text;
        const char* keys;
        bool checkable;
    } rows[] = {
        {0, "&Open...", "Ctrl+O", false},          {1, "&Save", "Ctrl+S", false},
        {2, "Sa&ve As...", "Ctrl+Shift+S", false}, {3, "&Close", "Ctrl+W", false},
        {4, "&Document Information...", "", false}, {7, "Clear recent files", "", false},
        {8, "E&xit", "Ctrl+Q", false},             {9, "&Copy", "Ctrl+C", false},
        {10, "Take Snaps&hot", "Ctrl+Shift+C", false}, {12, "&Select All Pages", "Ctrl+A", false},
        {14, "&Deselect All", "Ctrl+Shift+A", false}, {16, "", "", true},
        {17, "", "", true},                        {18, "Search &Text...", "Ctrl+F", false},
        {19, "Search &Next", "F3", false},         {20, "&Undo", "Ctrl+Z", false},
        {21, "&Redo", "Ctrl+Y", false},            {22, "&First Page", "Ctrl+Shift+PgUp", false},
        {23, "&Previous Page", "", false},         {25, "&Last Page", "Ctrl+Shift+PgDown", false},
        {26, "&Go to Page...", "Ctrl+N", false},   {29, "Zoom &To...", "Ctrl+M", false},
        {30, "&Actual Size (100%)", "", true},     {32, "Fit &Width", "", true},
        {36, "", "", false},                       {39, "&Help Topics...", "F1", false},
        {41, "&About Tavro PDF Reader...", "", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        Action& a = Get(r.id);
        EXPECT_EQ(a.text(), QString::fromUtf8(r.text));
        EXPECT_EQ(a.shortcut().toString(QKeySequence::PortableText), QString::fromUtf8(r.keys));
        EXPECT_EQ(a.isCheckable(), r.checkable);
        EXPECT_FALSE(a.isEnabled());
    }
    EXPECT_EQ(Manager().GetAction(42), nullptr);
    EXPECT_EQ(Manager().GetActions().size(), 42);
    // Creation order: the file commands, undo and redo, the edit commands,
    // the rest ascending, the two search commands last.
    QVector<int> order;
    for (Action* a : Manager().GetActions()) order << a->GetId();
    EXPECT_EQ(order.mid(8, 4), (QVector<int>{8, 20, 21, 9}));
    EXPECT_EQ(order.mid(40), (QVector<int>{18, 19}));
    // No two actions share a shortcut: Qt would trigger neither.
    std::set<QString> keys;
    for (Action* a : Manager().GetActions())
        if (!a->shortcut().isEmpty()) {
            EXPECT_TRUE(keys.insert(a->shortcut().toString()).second) << a->GetId();
        }
    // An unknown id gives a bare action.
    std::unique_ptr<Action> bare(Action::Create(99, nullptr));
    EXPECT_TRUE(bare->text().isEmpty());
    EXPECT_FALSE(bare->isEnabled());
}

TEST_F(ActionManagerTest, WithoutAViewOnlyTheApplicationCommandsAreEnabled)
{
    Manager().SetView(nullptr);
    Manager().SetInteractionMode(InteractionMode{});
    const std::set<int> application{0, 8, 35, 36, 37, 38, 39, 40, 41};
    EXPECT_EQ(Enabled(), application);
    // Clear recent files follows the list when a mode reaches it, not before.
    RecentFiles::GetInstance()->AddFile(Put("one.pdf", MakePdf({TestPage{}})));
    EXPECT_FALSE(Get(kActionClearRecentFiles).isEnabled());
    Manager().SetInteractionMode(InteractionMode{});
    EXPECT_TRUE(Get(kActionClearRecentFiles).isEnabled());
    RecentFiles::GetInstance()->Clear();
    EXPECT_TRUE(Get(kActionClearRecentFiles).isEnabled());
    Manager().SetInteractionMode(InteractionMode{});
    EXPECT_FALSE(Get(kActionClearRecentFiles).isEnabled());
    // Actual Size shows checked without a view.
    EXPECT_TRUE(Get(kActionActualSize).isChecked());
}

TEST_F(ActionManagerTest, EachInteractionModeEnablesItsCommands)
{
    MainDocView& v = Bound();
    ASSERT_EQ(v.GetCurrentPageNo(), 1u);
    // The view-bound commands a view on its first page, unmodified, enables
    // in each mode (the application commands are always on).
    const std::set<int> always{0, 8, 35, 36, 37, 38, 39, 40, 41};
    const std::set<int> idle{3, 4, 5, 6, 16, 17, 24, 25, 26, 29, 30, 31, 32, 33, 34};
    auto with = [](std::set<int> a, std::initializer_list<int> more) {
        a.insert(more);
        return a;
    };
    const struct {
        InteractionMode mode;
        std::set<int> views;
    } cases[] = {
        {{2, 0, 0, 0}, with(idle, {18, 19})},              // hand: no selection commands
        {{3, 0, 1, 0}, with(idle, {18, 19})},              // annotation tool 1 over the hand tool
        {{1, 0, 0, 0}, with(idle, {10, 11, 12, 13, 18, 19})}, // area selection
        {{1, 1, 0, 0}, with(idle, {10, 11, 12, 13})},      // snapshot: no search
        {{3, 0, 5, 0}, with(idle, {18, 19})},              // an annotation tool
        {{3, 0, 1, 0}, with(idle, {10, 11, 12, 13, 18, 19})}, // ... over area selection
        {{1, 0, 0, 1}, {3, 16, 17}},                       // busy: Close and the tools stay
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode.kind << c.mode.selectionTool << c.mode.annotationTool << c.mode.busy);
        Mode(v, c.mode);
        std::set<int> expected = always;
        expected.insert(c.views.begin(), c.views.end());
        // Zoom in and out depend on the steps around the scale: 1 has both.
        if (c.mode.busy == 0) expected.insert({27, 28});
        EXPECT_EQ(Enabled(), expected);
    }
}

TEST_F(ActionManagerTest, PageSelectionUndoAndZoomStateFollowTheView)
{
    MainDocView& v = Bound();
    // Pages: the first page disables the way back.
    EXPECT_FALSE(Get(kActionFirstPage).isEnabled());
    EXPECT_TRUE(Get(kActionLastPage).isEnabled());
    Get(kActionLastPage).trigger();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(v.GetCurrentPageNo(), v.GetPageCount());
    EXPECT_TRUE(Get(kActionFirstPage).isEnabled());
    EXPECT_TRUE(Get(kActionPreviousPage).isEnabled());
    EXPECT_FALSE(Get(kActionNextPage).isEnabled());
    EXPECT_FALSE(Get(kActionLastPage).isEnabled());
    Get(kActionFirstPage).trigger();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(v.GetCurrentPageNo(), 1u);

    // Selection: Copy and the deselect commands need something selected.
    Mode(v, InteractionMode{1, 0, 0, 0});
    EXPECT_FALSE(Get(kActionCopy).isEnabled());
    Get(kActionSelectAllPages).trigger();
    EXPECT_TRUE(Get(kActionCopy).isEnabled());
    EXPECT_TRUE(Get(kActionDeselectLast).isEnabled());
    EXPECT_TRUE(Get(kActionDeselectAll).isEnabled());
    Mode(v, InteractionMode{1, 1, 0, 0});
    EXPECT_FALSE(Get(kActionCopy).isEnabled()) << "the snapshot tool copies no text";
    EXPECT_FALSE(Get(kActionDeselectLast).isEnabled());
    Mode(v, InteractionMode{1, 0, 0, 0});
    Get(kActionDeselectAll).trigger();
    EXPECT_FALSE(Get(kActionCopy).isEnabled());

    // Undo: a change enables Undo, Save and Save As; undoing it moves to Redo.
    EXPECT_FALSE(Get(kActionSave).isEnabled());
    ASSERT_TRUE(v.ExecuteCommand(new NoChange(&v)));
    EXPECT_TRUE(Get(kActionUndo).isEnabled());
    EXPECT_TRUE(Get(kActionSave).isEnabled());
    EXPECT_TRUE(Get(kActionSaveAs).isEnabled());
    Get(kActionUndo).trigger();
    EXPECT_FALSE(v.GetUndoStack()->CanUndo());
    EXPECT_FALSE(Get(kActionUndo).isEnabled());
    EXPECT_TRUE(Get(kActionRedo).isEnabled());
    Get(kActionRedo).trigger();
    EXPECT_TRUE(v.GetUndoStack()->CanUndo());
    // A save leaves nothing to save or undo.
    ASSERT_TRUE(v.Save());
    EXPECT_FALSE(Get(kActionSave).isEnabled());
    EXPECT_FALSE(Get(kActionSaveAs).isEnabled());
    EXPECT_FALSE(Get(kActionUndo).isEnabled());
    EXPECT_FALSE(Get(kActionRedo).isEnabled());

    // Zoom: the fitting commands check silently; the largest step stops Zoom In.
    QSignalSpy toggled30(&Get(kActionActualSize), &QAction::toggled);
    QSignalSpy toggled32(&Get(kActionFitWidth), &QAction::toggled);
    QSignalSpy triggered30(&Get(kActionActualSize), &QAction::triggered);
    Get(kActionFitWidth).trigger();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(v.GetZoom().mode, 2);
    EXPECT_TRUE(Get(kActionFitWidth).isChecked());
    EXPECT_FALSE(Get(kActionFitPage).isChecked());
    EXPECT_FALSE(Get(kActionActualSize).isChecked());
    EXPECT_EQ(toggled30.count(), 0);
    EXPECT_EQ(toggled32.count(), 1) << "only its own trigger";
    EXPECT_EQ(triggered30.count(), 0);
    const QVector<double> steps = v.GetZoomSteps();
    v.OnZoomToScale(*std::max_element(steps.begin(), steps.end()));
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(Get(kActionZoomIn).isEnabled());
    EXPECT_TRUE(Get(kActionZoomOut).isEnabled());
    Get(kActionZoomOut).trigger();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Get(kActionZoomIn).isEnabled());
}

TEST_F(ActionManagerTest, TheActionsDriveOnlyTheViewBoundLast)
{
    MainDocView& a = Bound();
    a.SetInteractionMode(InteractionMode{1, 0, 0, 0});
    other.reset(MainDocView::Create(new PdfDocument(Put("b.pdf", MakePdf(std::vector<TestPage>(3))), QString(), nullptr),
                                    nullptr, nullptr));
    other->resize(600, 400);
    other->show();
    other->Initialize();
    MainDocView& b = *other;
    Manager().SetView(&b);
    Mode(b, InteractionMode{2, 0, 0, 0});
    EXPECT_TRUE(Get(kActionHandTool).isChecked());
    EXPECT_FALSE(Get(kActionSelectionTool).isChecked());

    // A's undo stack no longer drives Undo; the fitting command reaches B.
    ASSERT_TRUE(a.ExecuteCommand(new NoChange(&a)));
    EXPECT_FALSE(Get(kActionUndo).isEnabled());
    EXPECT_FALSE(Get(kActionSave).isEnabled());
    const int aMode = a.GetZoom().mode;
    Get(kActionFitPage).trigger();
    EXPECT_EQ(b.GetZoom().mode, 1);
    EXPECT_EQ(a.GetZoom().mode, aMode);
    // Selecting all through the menu selects B's pages, not A's.
    Mode(b, InteractionMode{1, 0, 0, 0});
    EXPECT_TRUE(Get(kActionSelectionTool).isChecked());
    EXPECT_FALSE(Get(kActionHandTool).isChecked());
    Get(kActionSelectAllPages).trigger();
    EXPECT_EQ(b.GetDocument()->GetConversionSelection()->GetSelectedPages().size(), 3);
    EXPECT_TRUE(a.GetDocument()->GetConversionSelection()->GetSelectedPages().isEmpty());

    // The start page: nothing view-bound is enabled, and nothing reaches a view.
    Manager().SetView(nullptr);
    Manager().SetInteractionMode(InteractionMode{});
    for (int id : {1, 2, 3, 9, 12, 14, 16, 17, 20, 22, 25, 27, 31}) EXPECT_FALSE(Get(id).isEnabled()) << id;
    emit Get(kActionActualSize).triggered(false);
    emit Get(kActionDeselectAll).triggered(false);
    EXPECT_EQ(b.GetZoom().mode, 1);
    EXPECT_EQ(b.GetDocument()->GetConversionSelection()->GetSelectedPages().size(), 3);
    // A view going away leaves the actions without it.
    Manager().SetView(&b);
    other.reset();
    Manager().SetInteractionMode(InteractionMode{2, 0, 0, 0});
    EXPECT_FALSE(Get(kActionFirstPage).isEnabled());
}

// First and Last Page stay enabled while their page is the current one but
// scrolled away from its top (the view's pages moved since), and bring the
// top back; then they are disabled again.
TEST_F(ActionManagerTest, FirstAndLastPageStayEnabledWhileTheirPageIsScrolled)
{
    MainDocView& v = Bound();
    const auto value = [&v] { return v.GetScrollValue(Qt::Vertical); };
    for (const int id : {kActionFirstPage, kActionLastPage}) {
        SCOPED_TRACE(id);
        const quint32 page = id == kActionFirstPage ? 1 : v.GetPageCount();
        v.GoToPage(page);
        ASSERT_TRUE(Settle());
        ASSERT_EQ(v.GetCurrentPageNo(), page);
        EXPECT_FALSE(Get(id).isEnabled());
        const int top = value();
        v.MoveVerticalFromCurrentPosition(120);
        ASSERT_TRUE(Settle());
        ASSERT_EQ(value(), top + 120);
        ASSERT_EQ(v.GetCurrentPageNo(), page);
        EXPECT_TRUE(Get(id).isEnabled());
        Get(id).trigger();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(value(), top);
        EXPECT_EQ(v.GetCurrentPageNo(), page);
        EXPECT_FALSE(Get(id).isEnabled());
    }
}

TEST_F(ActionManagerTest, AOnePageDocumentHasNoPageCommands)
{
    other.reset(MainDocView::Create(new PdfDocument(Put("one.pdf", MakePdf({TestPage{}})), QString(), nullptr),
                                    nullptr, nullptr));
    other->resize(600, 400);
    other->show();
    other->Initialize();
    Manager().SetView(other.get());
    Mode(*other, InteractionMode{2, 0, 0, 0});
    for (int id : {kActionFirstPage, kActionPreviousPage, kActionNextPage, kActionLastPage, kActionGoToPage})
        EXPECT_FALSE(Get(id).isEnabled()) << id;
    EXPECT_TRUE(Get(kActionClose).isEnabled());
}

}  // namespace
}  // namespace Tavro::Test
