// The main window: its title, the theme's colour, a remembered size from a
// hostile file, and a saved state that names its bars and docks.

#include <QDockWidget>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>
#include <QPalette>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "Qira/Common/UIHelpers.h"
#include "Qira/Dialogs/OptionsDialogs.h"
#include "Qira/Main/RecentFiles.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Widgets/MainWindow.h"
#include "QiraTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

class MainWindowTest : public QiraTest {
protected:
    void TearDown() override
    {
        MainUIOptions::ReleaseInstance();
        RecentFiles::DestroyInstance();
        CommonUIOptions::GetInstance().SetUITheme(UITheme::Dark);
        QiraTest::TearDown();
    }
};

TEST_F(MainWindowTest, TitleAndThemeColour)
{
    App();
    for (UITheme theme : {UITheme::Dark, UITheme::Light}) {
        CommonUIOptions::GetInstance().SetUITheme(theme);
        MainWindow w;
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavro PDF Reader"));
        EXPECT_EQ(w.palette().color(QPalette::Window), GetUIColor(static_cast<int>(theme), kMainWindowBackgroundRole));
    }
}

// Exactly Ctrl+Alt+A opens the advanced options, modally over the window.
TEST_F(MainWindowTest, OnlyCtrlAltAOpensTheAdvancedOptions)
{
    App();
    MainWindow w;
    w.show();
    const struct {
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        bool opens;
    } cases[] = {
        {Qt::ControlModifier | Qt::AltModifier, Qt::Key_A, true},
        {Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, Qt::Key_A, false},
        {Qt::ControlModifier, Qt::Key_A, false},
        {Qt::ControlModifier | Qt::AltModifier, Qt::Key_B, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.modifiers));
        bool opened = false;
        QWidget* parent = nullptr;
        // Runs inside the dialog's own loop when it opens, else right after.
        QTimer::singleShot(0, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<AdvancedUIOptionsDialog*>(top); d != nullptr && d->isVisible()) {
                    opened = true;
                    parent = d->parentWidget();
                    d->reject();
                }
        });
        QTest::keyClick(&w, c.key, c.modifiers);
        QCoreApplication::processEvents();
        EXPECT_EQ(opened, c.opens);
        if (c.opens) EXPECT_EQ(parent, &w);
    }
}

// The side docks reach down to the footer: the bottom corners are theirs.
TEST_F(MainWindowTest, TheSideDocksHoldTheBottomCorners)
{
    App();
    MainWindow w;
    EXPECT_EQ(w.corner(Qt::BottomLeftCorner), Qt::LeftDockWidgetArea);
    EXPECT_EQ(w.corner(Qt::BottomRightCorner), Qt::RightDockWidgetArea);
}

TEST_F(MainWindowTest, RememberedSizeIsBoundedByTheScreen)
{
    App();
    InitScreenMetrics();
    MainUIOptions::GetInstance()->SetMainWindowSize(QSize(2000000000, 2000000000));
    MainWindow w;
    w.show();
    EXPECT_LE(w.width(), MainWindow::kMaxWindowSide);
    EXPECT_LE(w.height(), MainWindow::kMaxWindowSide);
    w.close();
    // Closing stores the window's state for the next start; the remembered
    // size is only the maximized one, so a normal window leaves it alone.
    EXPECT_EQ(MainUIOptions::GetInstance()->GetMainWindowSize(), QSize(2000000000, 2000000000));
    EXPECT_FALSE(MainUIOptions::GetInstance()->GetMainWindowGeometry().isEmpty());
}

TEST_F(MainWindowTest, ClosingMaximizedRemembersTheMaximizedSize)
{
    App();
    InitScreenMetrics();
    const QSize stored(1100, 700);
    MainUIOptions::GetInstance()->SetMainWindowSize(stored);
    MainWindow w;
    w.showMaximized();
    ASSERT_TRUE(w.isMaximized());
    const QSize maximized = w.size();
    w.close();
    EXPECT_EQ(MainUIOptions::GetInstance()->GetMainWindowSize(), maximized);
    EXPECT_FALSE(MainUIOptions::GetInstance()->GetMainWindowState().isEmpty());
    EXPECT_TRUE(w.isHidden());
}

// A drop hands every URL over in order, each with an empty password; one
// that is not a local file gives an empty path; a drop without URLs opens
// nothing. The drop is accepted either way.
TEST_F(MainWindowTest, DroppedUrlsBecomeOneOpenRequestInOrder)
{
    App();
    InitScreenMetrics();
    qRegisterMetaType<FilePathsAndSourceNames>("Corvane::Qira::FilePathsAndSourceNames");
    MainWindow w;
    QSignalSpy opened(&w, &MainWindow::OpenFilesRequested);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/d/b.pdf")), QUrl(QStringLiteral("https://example.com/x.pdf")),
                  QUrl::fromLocalFile(QStringLiteral("/d/a.txt"))});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    static_cast<QObject&>(w).event(&drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_EQ(opened.size(), 1);
    const auto files = opened.first().at(0).value<FilePathsAndSourceNames>();
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].first, QStringLiteral("/d/b.pdf"));
    EXPECT_TRUE(files[1].first.isEmpty());
    EXPECT_EQ(files[2].first, QStringLiteral("/d/a.txt"));
    for (const auto& f : files) EXPECT_TRUE(f.second.isEmpty());

    QMimeData text;
    text.setText(QStringLiteral("/d/c.pdf"));
    QDropEvent textDrop(QPointF(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    textDrop.ignore();
    static_cast<QObject&>(w).event(&textDrop);
    EXPECT_TRUE(textDrop.isAccepted());
    EXPECT_EQ(opened.size(), 1);
}

QStringList gMessages;

void KeepMessage(QtMsgType, const QMessageLogContext&, const QString& text) { gMessages << text; }

// The saved state holds each tool bar and dock by its object name; one
// without a name is left out of it, with a warning on every start.
TEST_F(MainWindowTest, TheSavedStateNamesEveryBarAndDockAndRestoresThem)
{
    App();
    InitScreenMetrics();
    QByteArray state;
    {
        MainWindow w;
        QSet<QString> names;
        for (QWidget* bar : w.findChildren<QToolBar*>()) names << bar->objectName();
        for (QWidget* dock : w.findChildren<QDockWidget*>()) names << dock->objectName();
        const int count = w.findChildren<QToolBar*>().size() + w.findChildren<QDockWidget*>().size();
        EXPECT_GE(count, 3);
        EXPECT_EQ(names.size(), count) << "the names are unique";
        EXPECT_FALSE(names.contains(QString()));
        w.show();
        gMessages.clear();
        const QtMessageHandler old = qInstallMessageHandler(&KeepMessage);
        state = w.saveState(0);
        w.close();
        qInstallMessageHandler(old);
        for (const QString& m : gMessages) EXPECT_FALSE(m.contains(QStringLiteral("objectName"))) << m.toStdString();
    }
    EXPECT_EQ(MainUIOptions::GetInstance()->GetMainWindowState(), state);
    MainWindow again;
    ASSERT_FALSE(again.findChildren<QToolBar*>().isEmpty());
    QToolBar* bar = again.findChildren<QToolBar*>().first();
    again.removeToolBar(bar);
    again.addToolBar(Qt::BottomToolBarArea, bar);
    EXPECT_TRUE(again.restoreState(state, 0));
    EXPECT_EQ(again.toolBarArea(bar), Qt::TopToolBarArea) << "the state put the bar back";
}

}  // namespace
}  // namespace Tavro::Test
