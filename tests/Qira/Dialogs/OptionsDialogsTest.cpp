// The viewer options and the UI scale options: what the dialogs show of the
// stored options, what OK stores, and that Cancel stores nothing (the UI
// options file stays byte for byte as it was).

#include <QLabel>
#include <QTest>

#include "DialogTestUtil.h"
#include "Qira/Dialogs/OptionsDialogs.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Options/MainUIOptions.h"
#include "Qira/Widgets/BasicControls.h"
#include "Wrappers/DocumentTestUtil.h"

namespace Tavro::Test {
namespace {

using namespace Corvane::Qira;

// WidgetTest's scale helper, for a fixture with the libraries up.
struct WidgetTestScale : WidgetTest {
    using WidgetTest::SetScale;
};

// Runs the options dialogs against the shared option objects. These outlive a single test, so
// TearDown puts them back before the base fixture goes down.
class OptionsDialogsTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        WidgetTestScale::SetScale(1);
    }
    void TearDown() override
    {
        MainUIOptions::ReleaseInstance();
        // Back to 0, the system default, for both factors, so that no scale stored by one test is
        // shown by a dialog of the next.
        CommonUIOptions::GetInstance().SetUIScaleFactor(0);
        CommonUIOptions::GetInstance().SetContentScaleFactor(0);
        DocumentFixture::TearDown();
    }
    // The two flags and two texts the viewer dialog edits, used both to set the options before a
    // case and to check them after it.
    struct Stored {
        bool read, all;
        QString layout, zoom;
    };
    // Sets the options in the shared object, where the dialog finds them when it is built.
    static void Store(const Stored& s)
    {
        MainUIOptions* o = MainUIOptions::GetInstance();
        o->SetReadApplyDocViewerPreferences(s.read);
        o->SetUseViewerPreferencesForAllDocs(s.all);
        o->SetViewerPreferencesPageLayout(s.layout);
        o->SetViewerPreferencesZoom(s.zoom);
    }
    // Reads the same shared object back, so it checks what OK put into the options and not the
    // contents of a file.
    static void ExpectStored(const Stored& s)
    {
        const MainUIOptions* o = MainUIOptions::GetInstance();
        EXPECT_EQ(o->GetReadApplyDocViewerPreferences(), s.read);
        EXPECT_EQ(o->GetUseViewerPreferencesForAllDocs(), s.all);
        EXPECT_EQ(o->GetViewerPreferencesPageLayout(), s.layout);
        EXPECT_EQ(o->GetViewerPreferencesZoom(), s.zoom);
    }
};

TEST_F(OptionsDialogsTest, ViewerOptions)
{
    struct Case {
        const char* what;
        Stored before;
        // Runs in the open dialog just before OK is pressed; null means OK is pressed on the
        // dialog as it opened.
        std::function<void(OptionsDialog&)> act;  // then OK
        bool readChecked, defaultChecked, boxesEnabled;  // as the dialog opens
        Stored after;
    };
    // The flags map to two buttons. With neither set, no button is checked and OK leaves both
    // false. With both set, the dialog opens on the default, and OK writes back {false, true}, so
    // the double setting does not survive. In each case where a button is checked at OK, exactly
    // one flag is stored.
    const Case cases[] = {
        {"neither flag", {false, false, "Two Page", "150%"}, nullptr, false, false, false,
         {false, false, "Two Page", "150%"}},
        {"both flags: the default wins", {true, true, "Automatic", "Fit Page"}, nullptr, false, true, true,
         {false, true, "Automatic", "Fit Page"}},
        {"read chosen keeps the texts", {false, true, "Two Page", "150%"},
         [](OptionsDialog& d) {
             d.ReadButton()->click();
             EXPECT_FALSE(d.ZoomBox()->isEnabled());
             EXPECT_FALSE(d.PageLayoutBox()->isEnabled());
             // A disabled box still takes a text set from code, so the 77% really is in the box.
             // OK must store the old 150% all the same, because the reading of the document's own
             // settings is chosen.
             d.ZoomBox()->setEditText("77%");
         },
         false, true, true, {true, false, "Two Page", "150%"}},
        {"typed texts stored as typed", {true, false, "Single Page", "Automatic"},
         [](OptionsDialog& d) {
             d.DefaultButton()->click();
             EXPECT_TRUE(d.ZoomBox()->isEnabled());
             d.ZoomBox()->setEditText("123%");
             // Index 4 is the last of the five layouts, "Two Page Continuous".
             d.PageLayoutBox()->setCurrentIndex(4);
         },
         true, false, false, {false, true, "Two Page Continuous", "123%"}},
        {"stored texts outside the lists", {false, true, "Three Page", "66%"}, nullptr, false, true, true,
         {false, true, "Three Page", "66%"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store(c.before);
        // Built after Store, because the checks that follow read the widgets before exec and so
        // see what the constructor took from the options.
        OptionsDialog d(nullptr);
        EXPECT_EQ(d.windowTitle(), "Options");
        EXPECT_FALSE(d.windowFlags() & Qt::WindowContextHelpButtonHint);
        EXPECT_EQ(d.ReadButton()->isChecked(), c.readChecked);
        EXPECT_EQ(d.DefaultButton()->isChecked(), c.defaultChecked);
        EXPECT_EQ(d.ZoomBox()->isEnabled(), c.boxesEnabled);
        EXPECT_EQ(d.PageLayoutBox()->isEnabled(), c.boxesEnabled);
        EXPECT_EQ(d.ZoomBox()->currentText(), c.before.zoom);
        EXPECT_EQ(d.PageLayoutBox()->currentText(), c.before.layout);
        // The counts hold for every case, including the stored "66%" and "Three Page": a text
        // outside the list is shown in the box without being added as an entry.
        EXPECT_EQ(d.ZoomBox()->count(), 15);
        EXPECT_EQ(d.PageLayoutBox()->count(), 5);
        const int result = WhileModal(
            [&](QDialog*) {
                // An empty std::function throws when called, hence the test before the call.
                if (c.act) c.act(d);
                d.OkButton()->click();
            },
            [&] { return d.exec(); });
        EXPECT_EQ(result, QDialog::Accepted);
        ExpectStored(c.after);
    }
    // Cancel and the frame's close change nothing.
    for (bool viaClose : {false, true}) {
        // Stored anew for each way of leaving, so the second round does not depend on the first.
        Store({false, true, "Two Page", "150%"});
        OptionsDialog d(nullptr);
        WhileModal(
            [&](QDialog*) {
                // The choice and the zoom are both changed first, so a dialog that stored anything
                // on the way out would fail the comparison below.
                d.ReadButton()->click();
                d.ZoomBox()->setEditText("5%");
                if (viaClose) d.close();
                else d.CancelButton()->click();
            },
            [&] { return d.exec(); });
        ExpectStored({false, true, "Two Page", "150%"});
    }
}

TEST_F(OptionsDialogsTest, UIScaleOptions)
{
    // The test and the dialog work on the same object, so what OK stores can be read here without
    // loading the file.
    CommonUIOptions& ui = CommonUIOptions::GetInstance();
    const QString path = CommonUIOptions::GetDefaultPath();
    struct Case {
        double uiBefore, contentBefore;
        double uiTyped, contentTyped;
        // Differs from contentTyped where the box limits the value: 12 typed becomes
        // kMaxContentScale.
        double contentShown;  // what the box holds once typed: what is kept
        bool ok;
        // The UI factor as the file must spell it; for the cancelled case it is the old value and
        // serves as a label.
        const char* uiText;  // in the file after
    };
    // 1.23456 uses all five decimals of the box and must reach the file unrounded. 0 is a legal
    // value for both factors. The third case types 3 and cancels, so 1.75 has to stay.
    const Case cases[] = {
        {2, 1.5, 1.23456, 0.5, 0.5, true, "1.23456"},
        {2, 1.5, 0, 0, 0, true, "0"},
        {1.75, 0, 3, 3, 3, false, "1.75"},
        // More than the option keeps is not offered.
        {1, 1, 1, 12, kMaxContentScale, true, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uiText);
        ui.SetUIScaleFactor(c.uiBefore);
        ui.SetContentScaleFactor(c.contentBefore);
        // Saved before the dialog opens, so the file holds the starting values and its bytes can
        // be compared after Cancel.
        ASSERT_TRUE(ui.Save());
        const std::string before = Bytes(path);
        AdvancedUIOptionsDialog d(nullptr);
        EXPECT_EQ(d.windowTitle(), "Advanced UI Options");
        EXPECT_FALSE(d.windowFlags() & Qt::WindowContextHelpButtonHint);
        EXPECT_DOUBLE_EQ(d.UIScaleBox()->value(), c.uiBefore);
        EXPECT_DOUBLE_EQ(d.ContentScaleBox()->value(), c.contentBefore);
        EXPECT_EQ(d.UIScaleBox()->decimals(), 5);
        WhileModal(
            [&](QDialog*) {
                d.UIScaleBox()->setValue(c.uiTyped);
                d.ContentScaleBox()->setValue(c.contentTyped);
                EXPECT_DOUBLE_EQ(d.ContentScaleBox()->value(), c.contentShown);
                (c.ok ? d.OkButton() : d.CancelButton())->click();
            },
            [&] { return d.exec(); });
        if (c.ok) {
            EXPECT_DOUBLE_EQ(ui.GetUIScaleFactorOption(), c.uiTyped);
            EXPECT_DOUBLE_EQ(ui.GetContentScaleFactorOption(), c.contentShown);
            // The value is searched for with the brackets around it, so it must be the whole
            // content of an element: ">1<" does not match ">1.75<".
            EXPECT_NE(Bytes(path).find(std::string(">") + c.uiText + "<"), std::string::npos) << Bytes(path);
        } else {
            // Equal bytes show that Cancel left the file's contents alone; the next check covers
            // the option in memory.
            EXPECT_EQ(Bytes(path), before);
            EXPECT_DOUBLE_EQ(ui.GetUIScaleFactorOption(), c.uiBefore);
        }
    }
}

TEST_F(OptionsDialogsTest, UIScaleShowsTheFactorsInEffect)
{
    // Stored 0 (the system default) while the program runs at 1.5.
    CommonUIOptions::GetInstance().SetUIScaleFactor(0);
    // Sets the scale the program runs at, apart from the stored option, so the two differ when the
    // dialog is built.
    WidgetTestScale::SetScale(1.5);
    AdvancedUIOptionsDialog d(nullptr);
    // The box shows the stored 0, while the label checked below shows the 1.5 in effect.
    EXPECT_DOUBLE_EQ(d.UIScaleBox()->value(), 0);
    QStringList labels;
    // The labels are found by type and compared by text, as the dialog is not asked for them by an
    // accessor.
    for (QLabel* l : d.findChildren<QLabel*>()) labels << l->text();
    EXPECT_TRUE(labels.contains("(current: 1.5)")) << labels.join('|').toStdString();
    EXPECT_TRUE(labels.contains("Notice: You Must Restart Application to Apply Changes"));
    // Building the dialog must not apply the stored factor to the running program.
    EXPECT_EQ(GetUIScaleFactor(), 1.5);
}

}  // namespace
}  // namespace Tavro::Test
