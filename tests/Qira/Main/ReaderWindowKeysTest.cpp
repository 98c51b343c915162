// The form fields' keys in a shown main window on a real X server: the
// keys go in through the window system, as a user's do, and take the
// window's own way (the controller's key filter, the focused widget). Run
// under xvfb-run with TAVRO_TEST_X11=1 (the QiraWindowKeys test does);
// elsewhere the tests skip.
#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <cstdlib>

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/AcroForms/formfieldscontroller.h"
#include "Qira/AcroForms/textformfielditem.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "ReaderTabTestUtil.h"

namespace {

using namespace Corvane::Qira;

class ReaderWindowKeys : public Tavro::Test::ReaderTabFixture {
protected:
    void SetUp() override
    {
        const char* wanted = std::getenv("TAVRO_TEST_X11");
        const char* display = std::getenv("DISPLAY");
        if (wanted == nullptr || std::string(wanted) != "1" || display == nullptr || *display == '\0') {
            skipped = true;
            GTEST_SKIP() << "needs an X server: run under xvfb-run with TAVRO_TEST_X11=1";
        }
        // Before the application object is made.
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ReaderTabFixture::SetUp();
    }
    void TearDown() override
    {
        if (skipped) return;
        ReaderTabFixture::TearDown();
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    // Two text fields with a check box between them on one page.
    QString FormFile()
    {
        const std::string w = " /Type /Annot /Subtype /Widget /F 4 /P 10 0 R";
        return Put("keys.pdf",
                   Tavro::Test::MakePdf(
                       {Tavro::Test::TestPage{"/MediaBox [0 0 300 300] /Annots [100 0 R 101 0 R 102 0 R]"}},
                       "/AcroForm << /Fields [100 0 R 101 0 R 102 0 R] /DA (/Helv 10 Tf 0 g) "
                       "/DR << /Font << /Helv 103 0 R >> >> >>",
                       "",
                       {{100, "<< /FT /Tx /T (first) /Rect [20 240 160 262]" + w + " >>"},
                        {101, "<< /FT /Btn /T (cb) /V /Off /AS /Off /Rect [20 200 40 220] "
                              "/AP << /N << /Yes 104 0 R /Off 104 0 R >> >>" + w + " >>"},
                        {102, "<< /FT /Tx /T (second) /Rect [20 160 160 182]" + w + " >>"},
                        {103, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
                        {104, DalTest::StreamObject("0 g 0 0 20 20 re S", " /Type /XObject /Subtype /Form /BBox [0 0 20 20]")}}));
    }

    // The window active, the selection tool on, a click on the page's
    // empty part as a user makes it.
    bool Prepare(MainDocView& view)
    {
        QWidget& window = Window();
        // As the program installs it: the keys the views take.
        QApplication::instance()->installEventFilter(controller.get());
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window, 10000)) return false;
        view.SetInteractionMode(InteractionMode{1, 0, 0, 0});
        QWidget* target = view.GetGraphicsView()->viewport();
        const QPoint at = target->mapTo(&window, QPoint(target->width() / 2, target->height() - 5));
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::processEvents();
        return true;
    }
    // One key in through the window system, then the events it caused.
    void Key(Qt::Key key)
    {
        QTest::keyClick(Window().windowHandle(), key, Qt::NoModifier);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    static std::string Active(MainDocView& view)
    {
        AcroFormFieldItem* item = view.GetFormFieldsController()->GetActiveItem();
        return item == nullptr ? "-" : item->GetField()->GetName().toStdString();
    }
    static std::string FocusName()
    {
        QWidget* w = QApplication::focusWidget();
        return w == nullptr ? "none" : w->metaObject()->className();
    }

    bool skipped = false;
};

// Tab from the page enters the first field, types into it, leaves it for
// the next; Return toggles the focused check box (Space does not: Return
// and Backspace are a button's keys); each change is one undo step.
TEST_F(ReaderWindowKeys, TabWalksTheFieldsAndReturnTogglesTheCheckBox)
{
    MainDocView* view = OpenTab(FormFile());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Prepare(*view));
    Key(Qt::Key_Tab);
    ASSERT_EQ(Active(*view), "first") << "focus: " << FocusName();
    for (const char c : {'H', 'i'}) QTest::keyClick(Window().windowHandle(), c);
    QCoreApplication::processEvents();
    Key(Qt::Key_Tab);
    EXPECT_EQ(Active(*view), "cb") << "focus: " << FocusName();
    auto* pdf = dynamic_cast<PdfDocument*>(view->GetDocument());
    ASSERT_NE(pdf, nullptr);
    const auto first = std::dynamic_pointer_cast<TextAcroForm>(pdf->GetPdfPage(1)->GetFormField(0));
    const auto box = std::dynamic_pointer_cast<CheckBoxAcroForm>(pdf->GetPdfPage(1)->GetFormField(1));
    ASSERT_TRUE(first && box);
    EXPECT_EQ(first->GetText(), QStringLiteral("Hi"));
    Key(Qt::Key_Space);
    EXPECT_FALSE(box->IsChecked());
    Key(Qt::Key_Return);
    EXPECT_TRUE(box->IsChecked());
    Key(Qt::Key_Tab);
    EXPECT_EQ(Active(*view), "second");
    // Past the last field the walk starts again at the first.
    Key(Qt::Key_Tab);
    EXPECT_EQ(Active(*view), "first");
    EXPECT_EQ(view->GetUndoStack()->GetCount(), 2);
}

}  // namespace
