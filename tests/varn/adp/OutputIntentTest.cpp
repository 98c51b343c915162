/*
 * Checks how output intents and separation dictionaries are read, changed and written back. Most
 * checks build small objects as text in a TextStore, construct the typed object from one of them,
 * and compare its serialized form with the source, so unknown entries and unusable values must
 * survive. The profile is judged apart from construction, by a separate check call. The last test
 * sends a complete document through a rewrite and inspects the resulting objects with qpdf.
 */
#include <gtest/gtest.h>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "tests/varn/adp/RewriteTestUtil.h"
#include "varn/adp/OutputIntent.h"

namespace output_intent_test {

using namespace AdpTest;
using Tavro::Test::CodeOf;
using Tavro::Test::kNone;
using Intent = ADP::Dictionary_PDF_X_OutputIntent;
using Separation = ADP::Dictionary_Separation;

// A profile header of size bytes naming the data colour space.
std::string Profile(const char* space, std::uint32_t size = 132)
{
    // The size goes in big-endian, so the default 132 becomes the bytes 0, 0, 0, 132. It must be
    // at least 36, or the last replace below throws.
    std::string p(size, '\0');
    p[0] = static_cast<char>(size >> 24), p[1] = static_cast<char>(size >> 16);
    p[2] = static_cast<char>(size >> 8), p[3] = static_cast<char>(size);
    p.replace(12, 4, "mntr");
    // The name must have exactly four characters, which is why RGB is passed with a trailing
    // space: a shorter one would shrink the string and move the signature away from offset 36.
    p.replace(16, 4, space);
    p.replace(36, 4, "acsp");
    return p;
}

TEST(AdpOutputIntent, AnyConditionIsKeptAndTheProfileIsChecked)
{
    const struct {
        const char* dict;
        // Which alternative destOutputProfile holds after reading: a stream with N is taken as an
        // ICC profile, one without N as a plain stream, and a value that is no stream as neither.
        bool profile, untyped;
        const char* check;  // CheckDestOutputProfile
    } cases[] = {
        {"<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (FOGRA39) /DestOutputProfile 2 0 R >>",
         true, false, "none"},
        {"<< /S /GTS_PDFA1 /OutputCondition (sRGB) /Info <FEFF00730052004700420020> /DestOutputProfile 3 0 R "
         "/Private [1 2] >>",
         true, false, "Varn::ERR_PDF_SYNTAX"},  // N 4 over an RGB profile
        {"<< /S /ISO_PDFE1 /RegistryName (http://www.color.org) /DestOutputProfile 4 0 R >>", false, true,
         "Varn::ERR_PDF_SYNTAX"},  // no N
        {"<< /S /SomethingElse /DestOutputProfile 5 0 R >>", false, false, "none"},  // not a stream
        {"<< /S /GTS_PDFX /DestOutputProfile 6 0 R >>", true, false, "Varn::ERR_PDF_SYNTAX"},  // short header
        {"<< /S 12 >>", false, false, "none"},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, c.dict},
                       {2, StreamText("/N 3", Profile("RGB "))},
                       {3, StreamText("/N 4", Profile("RGB "))},
                       {4, StreamText("/Private 1", Profile("CMYK"))},
                       {5, "(not a stream)"},
                       {6, StreamText("/N 1", "short")}});
        const COS::ObjectPtr source = doc.Get(1);
        // Construction stands outside CodeOf because even a mismatched or truncated profile, or an
        // S that is a number, must be read without an error.
        Intent intent(doc, source);
        EXPECT_EQ(intent.destOutputProfile.Holds<ADP::Stream_ICC_Profile>(), c.profile) << c.dict;
        EXPECT_EQ(intent.destOutputProfile.Holds<ADP::Stream>(), c.untyped) << c.dict;
        // With nothing held the check passes, as for the string in object 5. A profile whose N
        // disagrees with its header fails: N 4 needs four components, while RGB has three.
        EXPECT_EQ(CodeOf([&] { intent.CheckDestOutputProfile(); }), c.check) << c.dict;
        EXPECT_EQ(ToText(*intent.Serialize()), ToText(*source)) << "unchanged: as read: " << c.dict;
    }
    TextStore doc({{1, "<< /S /GTS_PDFA1 /OutputCondition (sRGB) /Info <FEFF00730052004700420020> >>"}});
    Intent intent(doc, doc.Get(1));
    EXPECT_EQ(intent.s, "GTS_PDFA1");
    EXPECT_EQ(intent.outputCondition, "sRGB");
    EXPECT_EQ(intent.info, L"sRGB ");
    // Only S and Info are assigned, so OutputCondition must come out as it was read.
    intent.s = "GTS_PDFX";
    intent.info = L"changed";
    const COS::ObjectPtr out = intent.Serialize();
    EXPECT_EQ(Entry(out, "S"), "/GTS_PDFX");
    EXPECT_EQ(out->GetDictionary().Get("Info")->Text(), "changed");
    EXPECT_EQ(Entry(out, "OutputCondition"), "(sRGB)");
}

TEST(AdpOutputIntent, SeparationInformationKeepsPagesInPlace)
{
    TextStore doc({{1, "<< /Pages [2 0 R 7 3 0 R] /DeviceColorant (Cyan) /ColorSpace [/Separation /Cyan "
                       "/DeviceCMYK 4 0 R] /Private 1 >>"},
                   {2, "<< /Type /Page /MediaBox [0 0 1 1] >>"},
                   {3, "<< /Type /Page /MediaBox [0 0 2 2] >>"},
                   {4, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>"},
                   {5, "<< /DeviceColorant /Magenta /Pages 6 0 R >>"},
                   {6, "[3 0 R]"},
                   {7, "<< /DeviceColorant 12 >>"}});
    const COS::ObjectPtr source = doc.Get(1);
    Separation s(doc, source);
    ASSERT_TRUE(s.pages);
    ASSERT_EQ(s.pages->items.size(), 3u);
    EXPECT_TRUE(s.pages->items[0]);
    // The 7 between the two references becomes an empty item instead of being dropped, so object 3
    // stays at index 2.
    EXPECT_FALSE(s.pages->items[1]) << "a number keeps its place";
    EXPECT_TRUE(s.pages->items[2]);
    EXPECT_EQ(s.deviceColorant.ValueOr<ADP::StringForm>(""), "Cyan");
    EXPECT_FALSE(s.deviceColorant.Holds<ADP::NameForm>());
    ASSERT_TRUE(s.colorSpace);
    EXPECT_EQ(s.colorSpace->family, ADP::ColorSpace::Separation);
    // Equality here also covers the 7 inside Pages and the Private entry, neither of which has a
    // typed value.
    EXPECT_EQ(ToText(*s.Serialize()), ToText(*source));

    Separation named(doc, doc.Get(5));
    EXPECT_EQ(named.deviceColorant.ValueOr<ADP::NameForm>(""), "Magenta");
    EXPECT_FALSE(named.deviceColorant.Holds<ADP::StringForm>());
    ASSERT_TRUE(named.pages);
    EXPECT_EQ(named.pages->items.size(), 1u);
    // Assigning the name replaces DeviceColorant alone; Pages was given by reference and must
    // still be written as 6 0 R, not as the array it leads to.
    named.deviceColorant.SetValue<ADP::NameForm>("Yellow");
    EXPECT_EQ(Entry(named.Serialize(), "DeviceColorant"), "/Yellow");
    EXPECT_EQ(Entry(named.Serialize(), "Pages"), "6 0 R");

    const COS::ObjectPtr bad = doc.Get(7);
    Separation odd(doc, bad);
    // A number is neither a name nor a string, so no form is held, yet serializing still writes
    // the 12.
    EXPECT_FALSE(odd.deviceColorant);
    EXPECT_EQ(ToText(*odd.Serialize()), ToText(*bad)) << "a value of no use stays as read";
}

TEST(AdpOutputIntent, RewriteReachesIntentsProfilesAndSeparations)
{
    if (!TestCommand::HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    Tavro::Test::TempDir dir("tavro-intent");
    // Both intents share profile 5, one as object 4 and one direct in the catalog. Separation 6
    // points back to page 3, which names it, so the walk has to cope with a cycle.
    const Rewritten r = RewriteThroughWalk(
        dir, {{1, "<< /Type /Catalog /Pages 2 0 R /OutputIntents [4 0 R << /S /GTS_PDFA1 /DestOutputProfile 5 0 R "
                  "/PrivateIntent 2 >>] >>"},
              {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
              {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /SeparationInfo 6 0 R >>"},
              {4, "<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (CGATS TR 001) "
                  "/DestOutputProfile 5 0 R /PrivateIntent 1 >>"},
              {5, StreamText("/N 4", Profile("CMYK"))},
              {6, "<< /Pages [3 0 R] /DeviceColorant /Black /PrivateSeparation (kept) >>"}});
    EXPECT_EQ(r.walkErrors, "");
    EXPECT_EQ(r.classes.at(4), "Dictionary_PDF_X_OutputIntent");
    EXPECT_EQ(r.classes.at(5), "Stream_ICC_Profile");
    EXPECT_EQ(r.classes.at(6), "Dictionary_Separation");
    EXPECT_EQ(r.checkStatus, 0) << r.checkText;
    EXPECT_EQ(r.checkText.find("WARNING"), std::string::npos) << r.checkText;
    EXPECT_NE(ShowObject(r, 4).find("/PrivateIntent 1"), std::string::npos) << ShowObject(r, 4);
    // The direct intent has no object number of its own, so its private entry is looked for in the
    // catalog's text.
    EXPECT_NE(ShowObject(r, 1).find("/PrivateIntent 2"), std::string::npos) << ShowObject(r, 1);
    EXPECT_NE(ShowObject(r, 6).find("/PrivateSeparation (kept)"), std::string::npos) << ShowObject(r, 6);
}

}  // namespace output_intent_test
