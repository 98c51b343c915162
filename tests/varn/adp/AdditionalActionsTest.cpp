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
