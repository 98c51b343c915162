/*
 * Checks how transparency groups and soft masks are read from PDF dictionaries, held in typed
 * objects and written back. The first two tests build a TextStore for each table row, construct
 * the typed object from object 1 and compare the error code or the members; an untouched object
 * must serialize to its source text. The third reads masks through the SMask entry of a graphics
 * state, where a name or another dictionary may stand instead. The last sends a small document
 * through a rewrite and compares keys, typed classes and the drawn page.
 */
#include <gtest/gtest.h>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "tests/varn/adp/RewriteTestUtil.h"
#include "varn/adp/Group.h"
#include "varn/adp/GraphicsState.h"

namespace group_test {

using namespace AdpTest;
using Tavro::Test::CodeOf;
using Tavro::Test::kNone;
using Group = ADP::Dictionary_GroupAttributes;
using Mask = ADP::Dictionary_SoftMask;

TEST(AdpGroup, GroupAttributesAreReadAndKeptAsRead)
{
    // Construction fails only over the kind: S must be the name Transparency, and Type must be
    // absent or Group. A bad optional entry does not fail it. The row with /CS 4 0 R reaches the
    // number 12, so cs stays unset while the code is still "none".
    const struct {
        const char* dict;
        const char* code;  // of the construction
        bool cs, isolated, knockout;
    } cases[] = {
        {"<< /S /Transparency >>", "none", false, false, false},
        {"<< /Type /Group /S /Transparency /CS /DeviceRGB /I true /K false /Private 7 >>", "none", true, true, false},
        {"<< /Type /Group /S /Transparency /CS [/ICCBased 3 0 R] /K true >>", "none", true, false, true},
        {"<< /S /Transparency /I 2 0 R >>", "none", false, true, false},
        {"<< /S /Transparency /CS 4 0 R >>", "none", false, false, false},  // a number: no colour space
        {"<< /S /Transparency /CS 5 0 R >>", "none", true, false, false},
        {"<< /S /Luminosity >>", "Varn::ERR_PDF_SYNTAX", false, false, false},
        {"<< /Type /Group >>", "Varn::ERR_PDF_SYNTAX", false, false, false},
        {"<< /S (Transparency) >>", "Varn::ERR_PDF_SYNTAX", false, false, false},
        {"<< /Type /Mask /S /Transparency >>", "Varn::ERR_PDF_SYNTAX", false, false, false},
    };
    for (const auto& c : cases) {
        // Objects 2 to 5 are the targets of the rows' references, so a flag or colour space can be
        // tested both in place and through a reference. For /I 2 0 R the store finds true, and
        // IsIsolated must follow it.
        TextStore doc({{1, c.dict},
                       {2, "true"},
                       {3, StreamText("/N 3", "profile")},
                       {4, "12"},
                       {5, "[/CalGray << /WhitePoint [1 1 1] >>]"}});
        const COS::ObjectPtr source = doc.Get(1);
        // Built once inside CodeOf just for its error code. Rows that raise end here, because
        // building g below would throw out of the test.
        EXPECT_EQ(CodeOf([&] { Group(doc, source); }), c.code) << c.dict;
        if (std::string(c.code) != kNone) continue;
        Group g(doc, source);
        EXPECT_EQ(g.s, Group::Transparency);
        EXPECT_EQ(g.cs.IsSet(), c.cs) << c.dict;
        EXPECT_EQ(g.IsIsolated(), c.isolated) << c.dict;
        EXPECT_EQ(g.IsKnockout(), c.knockout) << c.dict;
        // This also covers what the members do not hold: /Private 7 and the refused /CS 4 0 R must
        // both come back in the text.
        EXPECT_EQ(ToText(*g.Serialize()), ToText(*source)) << "unchanged: as read: " << c.dict;
    }
    // Flags given by reference stay that reference; an absent one stays absent.
    TextStore doc({{1, "<< /S /Transparency /I 2 0 R >>"}, {2, "true"}});
    Group g(doc, doc.Get(1));
    g.cs = ADP::GetSwapablePtr<ADP::ColorSpace>(doc, COS::NewName("DeviceCMYK"));
    const COS::ObjectPtr out = g.Serialize();
    EXPECT_EQ(Entry(out, "I"), "2 0 R");
    EXPECT_EQ(Entry(out, "K"), kNone);
    EXPECT_EQ(Entry(out, "CS"), "/DeviceCMYK");
    EXPECT_EQ(Entry(out, "Type"), kNone) << "a Type the file left out is not added";
    // A group built without a source has no read state to respect, so Type and S are both written.
    // A group read without Type, like g above, stays without it.
    const COS::ObjectPtr fresh = Group().Serialize();
    EXPECT_EQ(Entry(fresh, "Type"), "/Group");
    EXPECT_EQ(Entry(fresh, "S"), "/Transparency");
    Group made;
    made.i = ADP::GetSwapablePtr<ADP::Boolean>(doc, COS::NewObject(true));
    // The whole text is compared, not single entries, because this pins the order of the keys:
    // Type, S, then the flag. The blank after the closing brackets is part of what ToText gives.
    EXPECT_EQ(ToText(*made.Serialize()), "<< /Type /Group /S /Transparency /I true >> ") << "a new group names its kind first";
}

TEST(AdpGroup, SoftMasksHoldOneTransferForm)
{
    // The form carries a group of its own with a DeviceGray colour space, so the test can follow
    // the chain from mask to form to group to colour space.
    const char* form = "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency /CS /DeviceGray >>";
    // The tr column tells whether a function is held, and trName gives the name held instead. With
    // false and "" the member holds neither. In the row with /TR 4 0 R the reference leads to a
    // name, so trName is Identity although the entry itself is a reference.
    const struct {
        const char* dict;
        const char* code;
        bool g, bc, tr;
        const char* trName;
    } cases[] = {
        {"<< /S /Luminosity /G 2 0 R >>", "none", true, false, false, ""},
        {"<< /Type /Mask /S /Alpha /G 2 0 R /BC [0.5] /TR /Identity /Private 1 >>", "none", true, true, false,
         "Identity"},
        {"<< /S /Luminosity /G 2 0 R /TR 3 0 R >>", "none", true, false, true, ""},
        {"<< /S /Luminosity /G 2 0 R /TR 4 0 R >>", "none", true, false, false, "Identity"},
        {"<< /S /Luminosity /G 2 0 R /TR << /FunctionType 2 /Domain [0 1] /N 2 >> >>", "none", true, false, true, ""},
        {"<< /S /Alpha /G /Form >>", "none", false, false, false, ""},
        {"<< /S /Alpha /G 3 0 R >>", "none", false, false, false, ""},  // a function, not a form
        {"<< /S /Alpha >>", "Varn::ERR_PDF_SYNTAX", false, false, false, ""},
        {"<< /G 2 0 R >>", "Varn::ERR_PDF_SYNTAX", false, false, false, ""},
        {"<< /S /Transparency /G 2 0 R >>", "Varn::ERR_PDF_SYNTAX", false, false, false, ""},
        {"<< /Type /Group /S /Alpha /G 2 0 R >>", "Varn::ERR_PDF_SYNTAX", false, false, false, ""},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, c.dict},
                       {2, StreamText(form, "0 g")},
                       {3, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"},
                       {4, "/Identity"}});
        const COS::ObjectPtr source = doc.Get(1);
        // Only S and Type decide this code. A G that is no form, such as /G /Form or the function
        // in object 3, leaves g unset without an error, while a missing S raises.
        EXPECT_EQ(CodeOf([&] { Mask(doc, source); }), c.code) << c.dict;
        if (std::string(c.code) != kNone) continue;
        Mask m(doc, source);
        EXPECT_EQ(m.g.IsSet(), c.g) << c.dict;
        EXPECT_EQ(m.bc.IsSet(), c.bc) << c.dict;
        EXPECT_EQ(m.tr.Holds<ADP::Function>(), c.tr) << c.dict;
        // Get gives a null pointer when the member holds another form or nothing. Null is turned
        // into an empty string so that it can be compared with the table.
        const std::string* trName = m.tr.Get<ADP::NameForm>();
        EXPECT_EQ(trName ? *trName : std::string(), c.trName) << c.dict;
        // Two rows pass construction with g unset, so the form may be followed only under this
        // check.
        if (m.g) {
            // An ASSERT, because the next line goes through group and must not run when it is
            // null.
            ASSERT_TRUE(m.g->group) << "the form's own group";
            EXPECT_EQ(m.g->group->cs->family, ADP::ColorSpace::DeviceGray);
        }
        EXPECT_EQ(ToText(*m.Serialize()), ToText(*source)) << "unchanged: as read: " << c.dict;
    }
    // A mask made anew, and a changed subtype.
    TextStore doc({{1, "<< /S /Alpha /G 2 0 R /BC [0] >>"}, {2, StreamText(form, "")}});
    // The mask starts as /Alpha with a BC entry. Changing s must rewrite S, and resetting bc must
    // drop its key instead of writing the old value back, while the untouched G stays the
    // reference 2 0 R.
    Mask m(doc, doc.Get(1));
    EXPECT_EQ(m.s, Mask::Alpha);
    m.s = Mask::Luminosity;
    m.bc.Reset();
    const COS::ObjectPtr out = m.Serialize();
    EXPECT_EQ(Entry(out, "S"), "/Luminosity");
    EXPECT_EQ(Entry(out, "BC"), kNone);
    EXPECT_EQ(Entry(out, "G"), "2 0 R");
    Mask fresh;
    // The handle from m is given to a mask with no source. It still writes the reference 2 0 R,
    // not a copy of the form, and s was never set, so /Alpha in the expected text is the default.
    fresh.g = m.g;
    const COS::ObjectPtr made = fresh.Serialize();
    EXPECT_EQ(ToText(*made), "<< /Type /Mask /S /Alpha /G 2 0 R >> ") << "a new mask names its kind first";
}

TEST(AdpGroup, OnlySoftMasksAreTakenForSMask)
{
    const char* form = "/Type /XObject /Subtype /Form /BBox [0 0 1 1]";
    // SMask takes a soft mask or a name. The mask and name columns are never both filled, and rows
    // with false and "" are values that neither form takes.
    const struct {
        const char* smask;
        bool mask;
        const char* name;
    } cases[] = {
        {"/None", false, "None"},
        {"2 0 R", true, ""},
        {"4 0 R", false, ""},  // a group
        {"5 0 R", false, "None"},  // a name
        {"<< /S /Luminosity /G 3 0 R >>", true, ""},
        {"<< /Type /Group /S /Transparency >>", false, ""},
        {"<< /S /Bogus /G 3 0 R >>", false, ""},  // refused: stays as read
    };
    for (const auto& c : cases) {
        TextStore doc({{1, std::string("<< /Type /ExtGState /SMask ") + c.smask + " >>"},
                       {2, "<< /Type /Mask /S /Alpha /G 3 0 R >>"},
                       {3, StreamText(form, "")},
                       {4, "<< /Type /Group /S /Transparency >>"},
                       {5, "/None"}});
        const COS::ObjectPtr source = doc.Get(1);
        // Built outside CodeOf on purpose: a bad SMask, such as the one with /S /Bogus, must not
        // make the graphics state itself fail, so an exception here fails the test.
        ADP::Dictionary_GraphicsStateParameter gs(doc, source);
        const auto mask = gs.sMask.Get<ADP::Dictionary_SoftMask>();
        EXPECT_EQ(mask.IsSet(), c.mask) << c.smask;
        const std::string* name = gs.sMask.Get<ADP::NameForm>();
        EXPECT_EQ(name ? *name : std::string(), c.name) << c.smask;
        if (mask) {
            EXPECT_TRUE(mask->g) << c.smask;
        }
        // Holds for the refused rows too: a value that sMask could not take must still be written
        // as it was read.
        EXPECT_EQ(ToText(*gs.Serialize()), ToText(*source)) << c.smask;
    }
}

TEST(AdpGroup, RewriteReachesGroupsAndMasksAndKeepsUnknownKeys)
{
    if (!TestCommand::HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    Tavro::Test::TempDir dir("tavro-group");
    // Object 6 is used twice, drawn by the page as F0 and named by the mask as its G. Its group is
    // object 7, which is reached only through the form.
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group 7 0 R /Resources << >>";
    const Rewritten r = RewriteThroughWalk(
        dir, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
              {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
              {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Group 4 0 R /Contents 8 0 R "
                  "/Resources << /ExtGState << /G0 5 0 R >> /XObject << /F0 6 0 R >> >> >>"},
              {4, "<< /Type /Group /S /Transparency /CS /DeviceRGB /I true /PrivateGroupKey (kept) >>"},
              {5, "<< /Type /ExtGState /SMask 9 0 R /ca 0.5 >>"},
              {6, StreamText(form, "0 0 10 10 re f")},
              {7, "<< /S /Transparency /K true >>"},
              {8, StreamText("", "/G0 gs /F0 Do")},
              {9, "<< /Type /Mask /S /Luminosity /G 6 0 R /PrivateMaskKey 3 >>"}});
    EXPECT_EQ(r.walkErrors, "");
    // The classes are looked up by object number. They show that the walk bound the page's group,
    // the form's group and the mask to their typed classes, without which the key checks below
    // would say little about those classes.
    EXPECT_EQ(r.classes.at(4), "Dictionary_GroupAttributes");
    EXPECT_EQ(r.classes.at(7), "Dictionary_GroupAttributes");
    EXPECT_EQ(r.classes.at(9), "Dictionary_SoftMask");
    EXPECT_EQ(r.checkStatus, 0) << r.checkText;
    EXPECT_EQ(r.checkText.find("WARNING"), std::string::npos) << r.checkText;
    EXPECT_NE(ShowObject(r, 4).find("/PrivateGroupKey (kept)"), std::string::npos) << ShowObject(r, 4);
    EXPECT_NE(ShowObject(r, 9).find("/PrivateMaskKey 3"), std::string::npos) << ShowObject(r, 9);
    EXPECT_NE(ShowObject(r, 7).find("/K true"), std::string::npos) << ShowObject(r, 7);
    // Skipping only here keeps the checks above in force on a machine that has qpdf but no
    // pdftoppm.
    if (!Tavro::Test::HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
    // At 20 dots per inch the page of 10 by 10 points is about 3 pixels wide, since 10 / 72 * 20
    // is 2.8. pdftoppm adds the page number to the name, hence in-1.ppm.
    for (const char* name : {"in", "out"}) {
        const auto shown = TestCommand::Run("pdftoppm -r 20 '" + (dir / name).string() + ".pdf' '" +
                                            (dir / name).string() + "'");
        EXPECT_EQ(shown.status, 0) << shown.text;
    }
    const std::string before = Tavro::Test::ReadFile(dir / "in-1.ppm");
    // Two empty results would compare equal, so the input's picture must hold data before the
    // comparison means anything.
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before, Tavro::Test::ReadFile(dir / "out-1.ppm")) << "the rewrite draws the same";
}

}  // namespace group_test
