// The main tool bar: its buttons in order with the actions they front and
// their pictures, the enabled state that follows the action, one click
// target for icon and caption, releases outside, tools that stay chosen, the
// Snapshot look in snapshot selection, the spacing under the icon at each
// scale, two-line captions, and the painted background in both themes.

#include <QAction>
#include <QFile>
#include <QLayout>
#include <QPainter>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>

#include "Qira/Actions/ActionManager.h"
#include "Qira/Views/PageRenderingJob.h"
#include "Qira/Widgets/MainToolBar.h"
#include "WidgetTestUtil.h"

#include <vector>

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;
using ToolButton = MainToolBar::ToolButton;

// Puts a MainToolBar, or a single ToolButton, on top of QActions and checks that the two stay in
// step. Input comes as synthetic mouse events, as changes made directly to the action, or through
// UpdateInteractionMode. Results are read from the action's state and its triggered signal, from
// picture paths and caption colours, and from pixels of the grabbed bar. The bar's actions belong
// to the shared ActionManager, so SetUp sets the interaction mode before a test builds its bar.
// Colours are compared with the dark theme except where a test sets the theme itself.
class MainToolBarTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        ActionManager* manager = ActionManager::GetInstance();
        // Kind 0: Open, Options, Help and About enabled.
        manager->SetInteractionMode(InteractionMode{});
    }
    // The bars are locals of the test bodies, so they are already gone when the actions they point
    // to are destroyed here.
    void TearDown() override
    {
        // The actions go with the bar, as they go with a window: the next
        // test starts with new ones.
        ActionManager::DestroyInstance();
        WidgetTest::TearDown();
    }

    static QAction* ActionOf(int id) { return ActionManager::GetInstance()->GetAction(id); }

    // Wide enough that every button shows and the stretch has room.
    static void Fit(MainToolBar& bar) { bar.resize(bar.sizeHint().width() + UIScaled(200), bar.sizeHint().height()); }

    // The widgets of the button row, left to right.
    static std::vector<QWidget*> Row(const MainToolBar& bar)
    {
        std::vector<QWidget*> widgets;
        // The row is reached through the Open button's parent, so the helper relies on Open lying
        // directly in that layout. Items without a widget, such as the stretch, are skipped, so
        // positions in the result count buttons and separators only.
        QLayout* row = bar.GetOpenButton()->parentWidget()->layout();
        for (int i = 0; i < row->count(); ++i)
            if (QWidget* w = row->itemAt(i)->widget()) widgets.push_back(w);
        return widgets;
    }
    // Compares the whole caption, line break included: "Page\nSetup" is found, "Page Setup" is
    // not. Separators fail the cast and are passed over; without a match the result is null.
    static ToolButton* Find(const MainToolBar& bar, const char* caption)
    {
        for (QWidget* w : Row(bar)) {
            auto* b = qobject_cast<ToolButton*>(w);
            if (b != nullptr && b->GetLabel()->text() == QLatin1String(caption)) return b;
        }
        return nullptr;
    }

    // The bar's picture near the top of a button's icon area, where no icon
    // draws: the button background shows there, or the bar's own.
    static QColor IconBackground(MainToolBar& bar, const ToolButton* b)
    {
        const QImage image = Grab(bar);
        const ToolButton::Button* icon = b->GetButton();
        // The point is given in the icon's coordinates and has to be mapped to the bar's, because
        // the picture is of the whole bar.
        return image.pixelColor(icon->mapTo(&bar, QPoint(icon->width() / 2, 2)));
    }
    // The same spot of a background picture drawn on the bar's colour.
    static QColor BackgroundPicture(UITheme theme, const char* state)
    {
        QImage image(32, 32, QImage::Format_ARGB32);
        // The bar's colour goes underneath first, so any transparent part of the background
        // picture blends as it does on the bar.
        image.fill(GetUIColor(theme, 18));
        QPainter painter(&image);
        QSvgRenderer(QStringLiteral(":/Images/%1/MainToolBar/ToolButton-%2.svg")
                         .arg(QLatin1String(theme == UITheme::Dark ? "D" : "L"), QLatin1String(state)))
            .render(&painter, QRectF(0, 0, 32, 32));
        painter.end();
        // The same spot that IconBackground reads: the middle of a 32 pixel wide icon, two pixels
        // down.
        return image.pixelColor(16, 2);
    }
    static QColor Caption(const ToolButton* b)
    {
        // Read from the palette rather than from pixels, since smoothed text edges mix the
        // caption's colour with the background.
        return b->GetLabel()->palette().color(b->GetLabel()->foregroundRole());
    }
    static void Click(QWidget* target) { QTest::mouseClick(target, Qt::LeftButton); }
};

TEST_F(MainToolBarTest, ButtonsFrontTheirActionsInOrderWithSeparators)
{
    const struct {
        const char* caption;
        int action;
        const char* image;
        bool selectable;
        bool separatorAfter;
    } expected[] = {
        {"Open", kActionOpen, "Open", false, false},
        {"Save", kActionSave, "Save", false, false},
        {"Save As", kActionSaveAs, "SaveAs", false, true},
        {"Undo", kActionUndo, "Undo", false, false},
        {"Redo", kActionRedo, "Redo", false, true},
        {"Hand", kActionHandTool, "Hand", true, false},
        {"Selection", kActionSelectionTool, "Selection", true, true},
        {"Copy", kActionCopy, "Copy", false, false},
        {"Snapshot", kActionTakeSnapshot, "Snapshot", true, true},
        {"Print", kActionPrint, "Print", false, false},
        {"Page\nSetup", kActionPageSetup, "PageSetup", false, true},
        {"Document\nInformation", kActionDocumentInformation, "DocumentInfo", false, true},
        {"Options", kActionOptions, "Options", false, true},
        {"Help", kActionHelpTopics, "Help", false, false},
        {"About", kActionAbout, "About", false, false},
    };
    MainToolBar bar;
    const std::vector<QWidget*> row = Row(bar);
    // Walks the row once: a table entry takes one widget, or two when a separator follows. The
    // order, and any widget too many or missing, is thereby checked along with the contents.
    size_t at = 0;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.caption);
        ASSERT_LT(at, row.size());
        auto* b = qobject_cast<ToolButton*>(row[at++]);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetLabel()->text(), QLatin1String(e.caption));
        ASSERT_NE(ActionOf(e.action), nullptr);
        EXPECT_EQ(b->GetAction(), ActionOf(e.action));
        // The cast succeeds only for the subclass whose buttons stay chosen: Hand, Selection and
        // Snapshot.
        EXPECT_EQ(qobject_cast<MainToolBar::SelectableToolButton*>(b) != nullptr, e.selectable);
        const ImageLabel* icon = b->GetButton()->GetImage();
        ASSERT_NE(icon, nullptr);
        const QString base = QStringLiteral(":/Images/MainToolBar/") + QLatin1String(e.image);
        EXPECT_EQ(icon->EnabledImage(), base + QStringLiteral("-Enabled.png"));
        EXPECT_EQ(icon->DisabledImage(), base + QStringLiteral("-Disabled.png"));
        if (e.separatorAfter) {
            ASSERT_LT(at, row.size());
            auto* separator = qobject_cast<MainToolBar::Separator*>(row[at++]);
            ASSERT_NE(separator, nullptr);
            // The separator has a copy per theme, hence the D folder, while the icons share one
            // set for both themes.
            EXPECT_EQ(separator->CurrentImage(), QStringLiteral(":/Images/D/MainToolBar/Separator.png"));
            EXPECT_EQ(separator->size(), QSize(3, 60));
        }
    }
    // Nothing may be left over after 15 buttons and 7 separators, so at ends at 22.
    EXPECT_EQ(at, row.size());
    EXPECT_EQ(bar.GetOpenButton()->GetAction(), ActionOf(kActionOpen));
    EXPECT_EQ(bar.GetSaveButton()->GetAction(), ActionOf(kActionSave));
    EXPECT_EQ(bar.GetSnapshotButton()->GetAction(), ActionOf(kActionTakeSnapshot));
}

TEST_F(MainToolBarTest, EveryPictureIsInTheBundle)
{
    // 16 icons in 2 states and 3 pictures in 2 themes make 38 names, and each must exist both as
    // SVG and as PNG.
    QStringList files;
    for (const char* icon : {"Open", "Save", "SaveAs", "Undo", "Redo", "Hand", "Selection", "Copy", "Snapshot",
                             "Print", "PageSetup", "DocumentInfo", "Options", "Help", "About", "Search"})
        for (const char* state : {"Enabled", "Disabled"})
            files << QStringLiteral(":/Images/MainToolBar/%1-%2").arg(QLatin1String(icon), QLatin1String(state));
    for (const char* theme : {"D", "L"})
        for (const char* name : {"ToolButton-Hover", "ToolButton-Pressed", "Separator"})
            files << QStringLiteral(":/Images/%1/MainToolBar/%2").arg(QLatin1String(theme), QLatin1String(name));
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // Loading a missing resource throws nothing: it leaves an invalid renderer or a null
        // image, which would only show up as an empty button.
        EXPECT_TRUE(QSvgRenderer(file + QStringLiteral(".svg")).isValid());
        EXPECT_FALSE(QImage(file + QStringLiteral(".png")).isNull());
    }
}

TEST_F(MainToolBarTest, DisabledActionGivesDisabledButtonThatFollowsTheAction)
{
    MainToolBar bar;
    Fit(bar);
    ToolButton* save = bar.GetSaveButton();
    // The spy lives through all the steps, so its count is a running total: 0, then 1, then still
    // 1.
    QSignalSpy triggered(save->GetAction(), &QAction::triggered);
    const struct {
        const char* name;
        bool enabled;
        const char* picture;
        UIColorRole caption;
    } steps[] = {
        {"disabled by the manager", false, "-Disabled.png", 16},
        {"enabled", true, "-Enabled.png", 15},
        {"disabled again", false, "-Disabled.png", 16},
    };
    int clicks = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // Only the action is changed; the button, its icon and its caption have to follow by
        // themselves.
        save->GetAction()->setEnabled(s.enabled);
        EXPECT_EQ(save->isEnabled(), s.enabled);
        EXPECT_TRUE(save->GetButton()->GetImage()->CurrentImage().endsWith(QLatin1String(s.picture)));
        EXPECT_EQ(Caption(save), GetUIColor(UITheme::Dark, s.caption));
        Click(save);
        if (s.enabled) ++clicks;
        EXPECT_EQ(triggered.count(), clicks);
        // No background: a press does not reach it, and the pressed look
        // is not drawn either.
        QTest::mousePress(save, Qt::LeftButton);
        // Compares two truths: the spot shows the bar's plain colour exactly when the button is
        // disabled.
        EXPECT_EQ(IconBackground(bar, save) == GetUIColor(UITheme::Dark, 18), !s.enabled);
        // Released outside the button, so this press does not become a click and upset the total
        // in the next step.
        QTest::mouseRelease(save, Qt::LeftButton, Qt::NoModifier, QPoint(-5, -5));
    }
}

TEST_F(MainToolBarTest, PressAndReleaseOnAnyPartTriggersOnce)
{
    MainToolBar bar;
    Fit(bar);
    ToolButton* open = bar.GetOpenButton();
    // Open is enabled by the mode that SetUp chose; on a disabled button the presses below would
    // do nothing.
    ASSERT_TRUE(open->isEnabled());
    const struct {
        const char* name;
        QWidget* target;
    } parts[] = {{"tool button", open}, {"icon", open->GetButton()}, {"caption", open->GetLabel()}};
    for (const auto& part : parts) {
        SCOPED_TRACE(part.name);
        QSignalSpy triggered(open->GetAction(), &QAction::triggered);
        QTest::mousePress(part.target, Qt::LeftButton);
        EXPECT_EQ(IconBackground(bar, open), BackgroundPicture(UITheme::Dark, "Pressed"));
        EXPECT_EQ(Caption(open), GetUIColor(UITheme::Dark, 0));
        QTest::mouseRelease(part.target, Qt::LeftButton);
        // Exactly one: none would mean that the icon or caption swallowed the click, two that both
        // the part and the whole button acted on it.
        ASSERT_EQ(triggered.count(), 1);
        EXPECT_FALSE(triggered.front().front().toBool());
        EXPECT_FALSE(open->GetAction()->isChecked());
        EXPECT_EQ(IconBackground(bar, open), GetUIColor(UITheme::Dark, 18));
        EXPECT_EQ(Caption(open), GetUIColor(UITheme::Dark, 15));
    }
}

TEST_F(MainToolBarTest, ReleaseOutsideTriggersNothingAndClearsThePressedLook)
{
    MainToolBar bar;
    Fit(bar);
    ToolButton* open = bar.GetOpenButton();
    QSignalSpy triggered(open->GetAction(), &QAction::triggered);
    // Points 3 pixels beyond each side, in the tool button's coordinates. They depend on its size,
    // so they are worked out after Fit. The release below subtracts the icon's position, because
    // the icon receives the event.
    const QPoint outside[] = {{-3, open->height() / 2},
                              {open->width() + 3, open->height() / 2},
                              {open->width() / 2, open->height() + 3},
                              {open->width() / 2, -3}};
    for (const QPoint& at : outside) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        QTest::mousePress(open->GetButton(), Qt::LeftButton);
        // The pressed look has to be there first, or its absence after the release would prove
        // nothing.
        ASSERT_EQ(IconBackground(bar, open), BackgroundPicture(UITheme::Dark, "Pressed"));
        // A release goes to the widget that had the press, in its coordinates.
        QTest::mouseRelease(open->GetButton(), Qt::LeftButton, Qt::NoModifier, at - open->GetButton()->pos());
        EXPECT_EQ(triggered.count(), 0);
        EXPECT_EQ(IconBackground(bar, open), GetUIColor(UITheme::Dark, 18));
        EXPECT_EQ(Caption(open), GetUIColor(UITheme::Dark, 15));
    }
}

TEST_F(MainToolBarTest, ChosenToolStaysChosenAndFollowsItsAction)
{
    MainToolBar bar;
    Fit(bar);
    ToolButton* hand = Find(bar, "Hand");
    ASSERT_NE(hand, nullptr);
    QAction* action = hand->GetAction();
    ASSERT_TRUE(action->isCheckable());
    // Sets a known start before the spy is attached: enabled and not chosen, whatever the manager
    // had set.
    action->setEnabled(true);
    action->setChecked(false);
    QSignalSpy triggered(action, &QAction::triggered);
    const QColor pressed = BackgroundPicture(UITheme::Dark, "Pressed");
    // The second click is the point here: an ordinary checkable button would turn itself off,
    // while this one stays chosen and still triggers its action again.
    for (int click = 1; click <= 2; ++click) {
        SCOPED_TRACE(click);
        Click(hand->GetButton());
        EXPECT_TRUE(action->isChecked());
        EXPECT_EQ(triggered.count(), click);
        EXPECT_EQ(IconBackground(bar, hand), pressed);
        EXPECT_EQ(Caption(hand), GetUIColor(UITheme::Dark, 0));
    }
    // Another tool unchecks it: the look follows, and the next click
    // chooses it again.
    action->setChecked(false);
    EXPECT_EQ(IconBackground(bar, hand), GetUIColor(UITheme::Dark, 18));
    EXPECT_EQ(Caption(hand), GetUIColor(UITheme::Dark, 15));
    Click(hand->GetLabel());
    EXPECT_TRUE(action->isChecked());
    EXPECT_EQ(triggered.count(), 3);
    // The signal's argument is false although the action is checked after these clicks, so a slot
    // that wants the state has to ask the action.
    for (const QList<QVariant>& args : triggered) EXPECT_FALSE(args.front().toBool());
}

TEST_F(MainToolBarTest, PlainButtonOfACheckableActionTogglesIt)
{
    // The order of declaration matters: the button is destroyed first and so leaves its parent
    // before the window, which deletes the children it still has, goes away.
    QWidget window;
    QAction action;
    action.setCheckable(true);
    action.setChecked(true);
    ToolButton button(QStringLiteral("Tool"), &action, QString(), &window);
    QSignalSpy triggered(&action, &QAction::triggered);
    Click(&button);
    // A plain ToolButton toggles, unlike the Hand button, so the first click turns the checked
    // action off.
    EXPECT_FALSE(action.isChecked());
    Click(&button);
    EXPECT_TRUE(action.isChecked());
    // Unchecked from outside: the next click checks it.
    action.setChecked(false);
    // The inner button has to take over a change made on the action; with a stale state the next
    // click would toggle from the wrong side.
    EXPECT_FALSE(button.GetButton()->isChecked());
    Click(&button);
    EXPECT_TRUE(action.isChecked());
    // Three clicks. The setChecked call above is not counted, since it changes the state without
    // emitting triggered.
    EXPECT_EQ(triggered.count(), 3);
}

TEST_F(MainToolBarTest, SnapshotDrawnPressedOnlyInSnapshotSelection)
{
    MainToolBar bar;
    Fit(bar);
    ToolButton* snapshot = bar.GetSnapshotButton();
    // As the action has no check state, the pressed look can come only from the mode passed to
    // UpdateInteractionMode.
    ASSERT_FALSE(snapshot->GetAction()->isCheckable());
    const QColor pressed = BackgroundPicture(UITheme::Dark, "Pressed");
    // Only kind 1 together with selection tool 1 is drawn pressed; {2, 1} and {1, 2} each match in
    // one field and stay plain. The matching mode comes up twice with others in between, so the
    // look must go away as well as appear. The last row shows that a disabled button is not drawn
    // pressed even in the matching mode.
    const struct {
        InteractionMode mode;
        bool enabled;
        bool drawnPressed;
    } steps[] = {
        {{0, 0, 0, 0}, true, false}, {{1, 1, 0, 0}, true, true},  {{1, 0, 0, 0}, true, false},
        {{1, 1, 0, 0}, true, true},  {{2, 1, 0, 0}, true, false}, {{1, 2, 0, 0}, true, false},
        {{1, 1, 0, 0}, false, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "mode " << s.mode.kind << "," << s.mode.selectionTool << " enabled "
                                        << s.enabled);
        snapshot->GetAction()->setEnabled(s.enabled);
        bar.UpdateInteractionMode(s.mode);
        EXPECT_EQ(IconBackground(bar, snapshot),
                  s.drawnPressed ? pressed : GetUIColor(UITheme::Dark, 18));
        // The pressed look takes precedence over the enabled state when the caption's colour role
        // is chosen.
        EXPECT_EQ(Caption(snapshot), GetUIColor(UITheme::Dark, s.drawnPressed ? 0 : s.enabled ? 15 : 16));
    }
}

TEST_F(MainToolBarTest, SpacingUnderTheIconIsTheScaledHalfScaledAgain)
{
    const struct {
        double scale;
        // The spacing grows with the square of the scale: 5 at scale 1, but 5 x 2 x 2 = 20 at
        // scale 2, where scaling once would give 10.
        int spacing;
    } cases[] = {{1, 5}, {1.25, 8}, {1.5, 11}, {2, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        SetScale(c.scale);
        QAction action;
        ToolButton button(QStringLiteral("Document\nInformation"), &action, QString(), nullptr);
        button.resize(button.sizeHint());
        // The button is never shown, so its layout has to be run by hand before the geometries
        // below mean anything.
        button.layout()->activate();
        const QRect icon = button.GetButton()->geometry();
        EXPECT_EQ(icon.size(), QSize(UIScaled(32), UIScaled(32)));
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1. An icon at 0
        // with height 32 has its bottom at 31; with the label at 37 the gap is 37 - 31 - 1 = 5.
        EXPECT_EQ(button.GetLabel()->geometry().top() - icon.bottom() - 1, c.spacing);
    }
}

TEST_F(MainToolBarTest, CaptionsWithALineBreakShowTwoLines)
{
    MainToolBar bar;
    const int oneLine = Find(bar, "Open")->GetLabel()->sizeHint().height();
    for (const char* caption : {"Page\nSetup", "Document\nInformation"}) {
        SCOPED_TRACE(caption);
        ToolButton* b = Find(bar, caption);
        ASSERT_NE(b, nullptr);
        // Half as much again as one line is a loose bound that two lines pass and one line does
        // not, without depending on the font's exact line spacing.
        EXPECT_GT(b->GetLabel()->sizeHint().height(), oneLine * 3 / 2);
        // The label must also be narrower than the same words set on one line, which shows that
        // the break really splits the caption.
        EXPECT_LT(b->GetLabel()->sizeHint().width(),
                  b->GetLabel()->fontMetrics().horizontalAdvance(QString::fromLatin1(caption).replace('\n', ' ')));
    }
}

TEST_F(MainToolBarTest, NoContextMenuAndNotMovable)
{
    MainToolBar bar;
    EXPECT_FALSE(bar.isMovable());
    // With this policy a right click is neither handled by the bar nor passed to its parent, so a
    // main window does not offer its menu for hiding tool bars.
    EXPECT_EQ(bar.contextMenuPolicy(), Qt::PreventContextMenu);
}

TEST_F(MainToolBarTest, PaintFillsTheBackgroundBetweenTwoLinesInBothThemes)
{
    for (UITheme theme : kThemes) {
        SCOPED_TRACE(ThemeName(theme));
        // Set before the bar is built, so the bar starts in the theme under test and needs no
        // later theme change.
        SetTheme(theme);
        MainToolBar bar;
        Fit(bar);
        bar.GetSnapshotButton()->GetAction()->setEnabled(true);
        // Gives the Snapshot button its pressed look without a mouse press, for the comparison at
        // the end of the loop.
        bar.UpdateInteractionMode(InteractionMode{1, 1, 0, 0});
        const QImage image = Grab(bar);
        // 50 scaled pixels from the right edge lies in the spare 200 that Fit adds, past the last
        // button, so only the bar's own painting is seen there.
        const int x = image.width() - UIScaled(50);
        EXPECT_EQ(At(image, x, 0), GetUIColor(theme, 19));
        EXPECT_EQ(At(image, x, image.height() - 1), GetUIColor(theme, 19));
        // Rows 1 and height - 2 already show the fill, so the lines at the top and bottom are
        // exactly one pixel thick.
        EXPECT_EQ(At(image, x, 1), GetUIColor(theme, 18));
        EXPECT_EQ(At(image, x, image.height() / 2), GetUIColor(theme, 18));
        EXPECT_EQ(At(image, x, image.height() - 2), GetUIColor(theme, 18));
        // The button backgrounds are the theme's own.
        EXPECT_EQ(IconBackground(bar, bar.GetSnapshotButton()), BackgroundPicture(theme, "Pressed"));
    }
}

}  // namespace
}  // namespace Tavro::Test
