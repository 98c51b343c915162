// The additional actions of annotations, pages, fields and the document.
#include <gtest/gtest.h>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "varn/adp/FormField.h"

using namespace AdpTest;

TEST(AdpAdditionalActions, EveryTriggerHasItsMemberAndOddValuesStay)
{
    TextStore doc({
        {1, "<< /E 2 0 R /Bl << /S /Named /N /Print >> /C 2 0 R /WC 2 0 R /DP 2 0 R /U 5 /D << /Type /Annot >>"
            " /Extra (kept) >>"},
        {2, "<< /S /JavaScript /JS (app.alert\\(1\\);) >>"},
    });
    const auto aa = ADP::GetSwapablePtr<ADP::Dictionary_AdditionalActions>(doc, COS::NewObject(COS::ObjID(1, 0)));
    EXPECT_TRUE(aa->enter);
    EXPECT_EQ(aa->blur->type, ADP::Dictionary_Action::Named);
    EXPECT_EQ(aa->close.GetObjID().number, 2u) << "a page's close and a field's calculate are one member";
    EXPECT_TRUE(aa->willClose);
    EXPECT_TRUE(aa->didPrint);
    EXPECT_FALSE(aa->up) << "a number is no action";
    EXPECT_FALSE(aa->down) << "an annotation is no action";
    EXPECT_FALSE(aa->exit);
    EXPECT_EQ(ToText(*aa->Serialize()), ToText(*doc.Get(1)));
    aa->blur.Reset();
    const std::string written = ToText(*aa->Serialize());
    EXPECT_EQ(written.find("/Bl"), std::string::npos) << written;
    EXPECT_NE(written.find("/U 5"), std::string::npos) << written;
}

// An action the factory takes but cannot build: held directly it leaves
// its trigger empty (the other triggers read as before) and is written back
// as it was; held by reference it fails only where it is used.
TEST(AdpAdditionalActions, ABrokenActionFailsOnlyItsOwnTrigger)
{
    TextStore doc({
        {1, "<< /K << /S /Bogus >> /F << /S /Named /N /Print >> >>"},
        {2, "<< /K 3 0 R /F << /S /Named /N /Print >> >>"},
        {3, "<< /S /Bogus >>"},
    });
    const ADP::Dictionary_AdditionalActions direct(doc, doc.Get(1));
    EXPECT_FALSE(direct.keystroke);
    EXPECT_EQ(direct.format->type, ADP::Dictionary_Action::Named);
    EXPECT_EQ(ToText(*direct.Serialize()), ToText(*doc.Get(1)));
    const ADP::Dictionary_AdditionalActions indirect(doc, doc.Get(2));
    EXPECT_EQ(indirect.format->type, ADP::Dictionary_Action::Named);
    EXPECT_EQ(indirect.keystroke.GetObjID().number, 3u);
    EXPECT_EQ(CodeOf([&] { (void)indirect.keystroke->type; }), "Varn::ERR_PDF_SYNTAX");
}

// Nothing read, nothing written; triggers set anew go out in the order
// annotation, page, field, document triggers, whatever order they were set in.
TEST(AdpAdditionalActions, EmptyStaysEmptyAndNewTriggersKeepTheTableOrder)
{
    TextStore doc({
        {1, "<< >>"},
        {2, "<< /S /Named /N /Print >>"},
    });
    ADP::Dictionary_AdditionalActions aa(doc, doc.Get(1));
    for (const auto* h : {&aa.enter, &aa.exit, &aa.down, &aa.up, &aa.focus, &aa.blur, &aa.pageOpened,
                          &aa.pageClosed, &aa.pageVisible, &aa.pageInvisible, &aa.open, &aa.close, &aa.keystroke,
                          &aa.format, &aa.validate, &aa.willClose, &aa.willSave, &aa.didSave, &aa.willPrint,
                          &aa.didPrint})
        EXPECT_FALSE(*h);
    EXPECT_EQ(ToText(*aa.Serialize()), "<< >> ");

    const auto action = ADP::GetSwapablePtr<ADP::Dictionary_Action>(doc, COS::NewObject(COS::ObjID(2, 0)));
    ASSERT_TRUE(action);
    aa.didPrint = action;
    aa.close = action;
    aa.blur = action;
    aa.enter = action;
    EXPECT_EQ(ToText(*aa.Serialize()), "<< /E 2 0 R /Bl 2 0 R /C 2 0 R /DP 2 0 R >> ");
}
