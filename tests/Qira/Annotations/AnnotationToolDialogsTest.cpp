// The tools' own dialogs: without an installed answer the link, stamp and
// watermark tools ask with the add link, add stamp and add watermark
// dialogs, and what those give arms the tool or adds the watermarks.
#include "Annotations/AnnotationTestUtil.h"

#include <QTest>

#include "Dialogs/DialogTestUtil.h"
#include "Qira/Dialogs/AddLinkDialog.h"
#include "Qira/Dialogs/AddStampDialog.h"
#include "Qira/Annotations/watermarkcommands.h"
#include "Qira/Dialogs/AddWatermarkDialog.h"
#include "Qira/Options/WatermarkOptions.h"
#include "Qira/Widgets/BasicControls.h"

namespace {

using namespace Corvane::Qira;
using Tavro::Test::AnnotatedPage;

// The base fixture supplies the view, Show, Settle and Controller; this class adds only the
// cleanup of the watermark options.
class AnnotationToolDialogsTest : public Tavro::Test::AnnotationViewFixture {
protected:
    void TearDown() override
    {
        // The options are one shared instance, and the watermark test leaves "Draft" in it, which
        // would otherwise carry over into later tests of the same process.
        WatermarkOptions::GetInstance().Reset();
        AnnotationViewFixture::TearDown();
    }
};

TEST_F(AnnotationToolDialogsTest, LinkAndStampDialogsArmTheirTools)
{
    Show({{"/MediaBox [0 0 400 400]", {}}, {"/MediaBox [0 0 400 400]", {}}});
    // The second callable opens the dialog and the first answers it. A failed ASSERT in the first
    // leaves only that lambda, so the test body still goes on to its own checks.
    Tavro::Test::WhileModal(
        [](QDialog* shown) {
            auto* d = qobject_cast<AddLinkDialog*>(shown);
            ASSERT_NE(d, nullptr);
            // Page 2 is the last of the two pages shown above.
            d->PageBox()->setValue(2);
            QTest::keyClick(d, Qt::Key_Return);
        },
        [&] { Controller().OnLinkToolSelected(); return 0; });
    EXPECT_EQ(view->GetInteractionMode().annotationTool, 3);

    // Drops the link tool, so the stamp dialog starts from the default mode.
    view->RestoreDefaultInteractionMode();
    Tavro::Test::WhileModal(
        [](QDialog* shown) {
            auto* d = qobject_cast<AddStampDialog*>(shown);
            ASSERT_NE(d, nullptr);
            d->StampBox()->setCurrentIndex(30);
            d->OkButton()->click();
        },
        [&] { Controller().OnStampToolSelected(); return 0; });
    EXPECT_EQ(view->GetInteractionMode().annotationTool, 4);
}

TEST_F(AnnotationToolDialogsTest, TheWatermarkDialogAddsOneWatermarkPerPageOfItsRange)
{
    Show({{"/MediaBox [0 0 400 400]", {}}, {"/MediaBox [0 0 400 400]", {}}, {"/MediaBox [0 0 400 400]", {}}});
    QVector<AnnotationPtr> added;
    // Connected before the tool runs, or additions made during its call would be missed.
    QObject::connect(&Controller(), &AnnotationController::PDFRootAnnotationAdded,
                     [&](AnnotationPtr a, int) { added.append(a); });
    Tavro::Test::WhileModal(
        [](QDialog* shown) {
            auto* d = qobject_cast<AddWatermarkDialog*>(shown);
            ASSERT_NE(d, nullptr);
            d->TextChoice()->setChecked(true);
            d->TextField()->setPlainText(QStringLiteral("Draft"));
            // Only the first page is set. With three pages the range is then 2 to 3, hence the
            // group of two expected below.
            d->FirstPageBox()->setValue(2);
            d->OkButton()->click();
        },
        [&] { Controller().OnWatermarkToolSelected(); return 0; });
    ASSERT_TRUE(Settle());
    // Guards the added[0] that follows.
    ASSERT_FALSE(added.isEmpty());
    EXPECT_EQ(AnnotationGroupOf(added[0]).size(), 2);
    EXPECT_EQ(WatermarkOptions::GetInstance().GetText(), "Draft");
    // Annotation mode without an adding tool, the watermark kind recorded.
    EXPECT_EQ(view->GetInteractionMode(), (InteractionMode{3, 0, 0, 0}));
    EXPECT_EQ(Controller().GetAddingKind(), 10);

    // Cancel adds nothing, and leaves the same mode.
    added.clear();
    // Without this the mode left by the accepted dialog would satisfy the last check, whatever
    // cancelling does.
    view->RestoreDefaultInteractionMode();
    Tavro::Test::WhileModal([](QDialog* shown) { shown->reject(); },
                            [&] { Controller().OnWatermarkToolSelected(); return 0; });
    // Gives a late addition time to arrive before the list is checked for being empty.
    Settle();
    EXPECT_TRUE(added.isEmpty());
    EXPECT_EQ(view->GetInteractionMode(), (InteractionMode{3, 0, 0, 0}));
}

}  // namespace
