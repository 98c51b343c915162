// Closing the reader's tab while an annotation is selected and its tooltip
// window is shown: the window keeps no trace of the closed tab (run under
// the sanitizers by scripts/sanitize-qt.sh).
#include "Annotations/AnnotationTestUtil.h"
#include "ReaderTabTestUtil.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include "Qira/Annotations/annotationcontroller.h"
#include "Qira/Annotations/annotationtooltipdisplay.h"
#include "Qira/Views/GraphicsView.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

class AnnotationTabCloseTest : public ReaderTabFixture {
protected:
    static void Mouse(QWidget* target, QEvent::Type type, QPoint at)
    {
        QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
};

TEST_F(AnnotationTabCloseTest, ClosingTheTabWithASelectionAndAShownTooltipLeavesNothingBehind)
{
    const QString path = Put("annotated.pdf", MakeAnnotatedPdf({{"/MediaBox [0 0 400 400]",
        {"/Subtype /Highlight /Rect [100 300 200 340] /QuadPoints [100 340 200 340 100 300 200 300] /C [1 1 0] "
         "/T (Alice) /Contents (Mind this) /NM (h1)",
         "/Subtype /Text /Rect [250 300 270 320] /T (Bob) /Contents (A note) /NM (n1)"}}}));
    MainDocView* view = OpenTab(path);
    ASSERT_NE(view, nullptr);
    AnnotationController* annotations = view->GetAnnotationController();
    ASSERT_TRUE(WaitFor([&] { return annotations->GetPageItems(1).size() >= 2; }));
    AnnotationViewItem* highlight = nullptr;
    for (AnnotationViewItem* item : annotations->GetPageItems(1))
        if (item->GetAnnotation()->GetName() == QStringLiteral("h1")) highlight = item;
    ASSERT_NE(highlight, nullptr);
    QWidget* viewport = view->GetGraphicsView()->viewport();
    const QPoint at = view->GetGraphicsView()->mapFromScene(highlight->mapToScene(highlight->boundingRect().center()));

    // Hovered: the window's tooltip shows the annotation's text.
    Mouse(viewport, QEvent::MouseMove, at + QPoint(1, 0));
    Mouse(viewport, QEvent::MouseMove, at);
    AnnotationTooltipDisplay* tooltip = Window().GetAnnotationTooltipDisplay();
    ASSERT_FALSE(tooltip->isHidden());
    EXPECT_EQ(tooltip->GetContentLabel()->text(), QStringLiteral("Mind this"));
    // Clicked: selected and current.
    Mouse(viewport, QEvent::MouseButtonPress, at);
    Mouse(viewport, QEvent::MouseButtonRelease, at);
    ASSERT_TRUE(annotations->HasSelection());
    ASSERT_FALSE(tooltip->isHidden());

    ASSERT_TRUE(CloseTab(view));
    EXPECT_EQ(Window().GetMainTabWidget()->CurrentMainDocView(), nullptr);
    EXPECT_TRUE(Window().GetAnnotationTooltipDisplay()->isHidden()) << "the closed tab's tooltip stays up";
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();

    // The window goes on: the file opens again into a working tab.
    MainDocView* again = OpenTab(path);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(WaitFor([&] { return again->GetAnnotationController()->GetPageItems(1).size() >= 2; }));
}

}  // namespace
}  // namespace Tavro::Test
