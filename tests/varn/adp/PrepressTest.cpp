/*
 * Checks the objects that serve print production and private application data: OPI dictionaries,
 * box styles, alternate images, page-piece data and PostScript XObjects. The tests read objects
 * from a TextStore, look at the typed members and compare Serialize with the source, which shows
 * that an empty member neither loses its entry nor gains a default. Where a test sets a member,
 * the output must show the new value. The last test sends a whole file through a walk and a
 * rewrite, then has qpdf check it and looks for the unknown keys in the result.
 */
#include <gtest/gtest.h>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "tests/varn/adp/RewriteTestUtil.h"
#include "varn/adp/Form.h"
#include "varn/adp/Prepress.h"

namespace prepress_test {

using namespace AdpTest;
using Tavro::Test::CodeOf;
using Tavro::Test::kNone;

TEST(AdpPrepress, OpiDictionariesKeepEveryKey)
{
    // Object 1 holds one version by reference and the other in place. Both must give a typed
    // member, and on writing the reference must stay a reference.
    TextStore doc({{1, "<< /1.3 2 0 R /2.0 << /Type /OPI /Version 2 /F (image.tif) /MainImage (main) /Inks "
                       "/full_color /IncludedImageQuality 2 /Tags [1 (x)] /Size [10 10] >> >>"},
                   {2, "<< /Type /OPI /Version 1.3 /F (proxy.tif) /ID <00ff> /CropRect [0 0 10 10] /ColorType "
                       "/Process /Tint 0.5 /Overprint true /Size [10 10] /Resolution [72 72] /Tags [] >>"},
                   {3, "<< /Type /OPI /Version 2.0 /F << /Type /Filespec /F (x.tif) >> /Inks [/monochrome /Cyan 0.5] "
                       ">>"}});
    const COS::ObjectPtr source = doc.Get(1);
    ADP::Dictionary_OPI_Version v(doc, source);
    ASSERT_TRUE(v.v1_3);
    ASSERT_TRUE(v.v2_0);
    EXPECT_EQ(v.v1_3->f.ValueOr<ADP::StringForm>(""), "proxy.tif");
    // The length is given because the first byte is zero. A string made from the bare literal
    // would end there and be empty, and the comparison would no longer test the identifier.
    EXPECT_EQ(v.v1_3->id, std::string("\x00\xff", 2));
    EXPECT_EQ(v.v1_3->colorType, "Process");
    EXPECT_EQ(v.v1_3->tint->GetValue(), 0.5);
    EXPECT_TRUE(v.v1_3->overprint->value);
    EXPECT_FALSE(v.v1_3->transparency);
    EXPECT_EQ(v.v1_3->cropRect->urx.GetValue(), 10);
    EXPECT_EQ(v.v2_0->inks, "full_color");
    EXPECT_EQ(v.v2_0->mainImage, "main");
    EXPECT_EQ(ToText(*v.Serialize()), ToText(*source));
    EXPECT_EQ(ToText(*v.v1_3->Serialize()), ToText(*doc.Get(2))) << "Size, Resolution and Tags kept";

    const COS::ObjectPtr other = doc.Get(3);
    ADP::Dictionary_OPI_2_0 arrayInks(doc, other);
    // Inks may be a name or an array, but the member holds only the name. It is empty for the
    // array, and the check of Inks below makes sure that this emptiness does not erase or replace
    // the array on writing.
    EXPECT_EQ(arrayInks.inks, "") << "the array form is no name";
    ASSERT_TRUE(arrayInks.f.Holds<ADP::Dictionary_FileSpecification>()) << "a file specification dictionary";
    EXPECT_EQ(arrayInks.f.Get<ADP::Dictionary_FileSpecification>()->f, "x.tif");
    // Setting a member on a dictionary that was read must add its entry without disturbing Inks
    // and F.
    arrayInks.includedImageQuality = ADP::GetSwapablePtr<ADP::Number>(doc, COS::NewObject(std::int64_t{3}));
    const COS::ObjectPtr out = arrayInks.Serialize();
    EXPECT_EQ(Entry(out, "Inks"), Entry(other, "Inks"));
    EXPECT_EQ(Entry(out, "F"), Entry(other, "F"));
    EXPECT_EQ(Entry(out, "IncludedImageQuality"), "3");
}

TEST(AdpPrepress, BoxStylesAddNoDefaults)
{
    // The word none stands for an absent key. A style without W or S must be written without them,
    // even though a reader may assume a value for either: writing that value would change the
    // object.
    const struct {
        const char* style;
        const char* w;  // after setting nothing
        const char* s;
    } cases[] = {
        {"<< /W 2 /S /D >>", "2", "/D"},
        {"<< /S /S >>", "none", "/S"},
        {"<< /C [1 0 0] /D [3 2] >>", "none", "none"},
        {"<< >>", "none", "none"},
    };
    for (const auto& c : cases) {
        // CropBox is given in place and TrimBox by reference, so both ways of reaching a style are
        // covered. The reference must come out as 2 0 R and not as a copy of the style.
        TextStore doc({{1, std::string("<< /CropBox ") + c.style + " /TrimBox 2 0 R /Private 1 >>"},
                       {2, "<< /W 0.5 /Private (x) >>"}});
        const COS::ObjectPtr source = doc.Get(1);
        ADP::Dictionary_BoxColorInformation info(doc, source);
        ASSERT_TRUE(info.cropBox) << c.style;
        ASSERT_TRUE(info.trimBox) << c.style;
        EXPECT_FALSE(info.bleedBox);
        EXPECT_EQ(info.trimBox->w->GetValue(), 0.5);
        const COS::ObjectPtr out = info.Serialize();
        EXPECT_EQ(ToText(*out), ToText(*source)) << c.style;
        const COS::ObjectPtr style = out->GetDictionary().Get("CropBox");
        EXPECT_EQ(Entry(style, "W"), c.w) << c.style;
        EXPECT_EQ(Entry(style, "S"), c.s) << c.style;
        EXPECT_EQ(Entry(out, "TrimBox"), "2 0 R");
    }
    // A style made here starts with no entries at all. After two members are set, exactly those
    // two are written.
    ADP::Dictionary_BoxStyle fresh;
    EXPECT_EQ(ToText(*fresh.Serialize()), "<< >> ");
    fresh.s = "D";
    fresh.d = {3, 2};
    EXPECT_EQ(ToText(*fresh.Serialize()), "<< /S /D /D [ 3 2 ] >> ");
}

TEST(AdpPrepress, AlternateImagesTellGroupsFromMemberships)
{
    const char* image = "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8";
    // The Type of the OC entry decides which class the member holds, whether the dictionary is
    // direct or referred to. With another Type it holds neither, and the entry must still be
    // written as read.
    const struct {
        const char* oc;
        bool group, membership;
    } cases[] = {
        {"4 0 R", true, false},
        {"5 0 R", false, true},
        {"6 0 R", false, false},
        {"<< /Type /OCMD /OCGs [4 0 R] >>", false, true},
        {"<< /Type /OCG /Name (direct) >>", true, false},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, StreamText(std::string(image) + " /Alternates [2 0 R 7]", "x")},
                       {2, std::string("<< /Image 3 0 R /DefaultForPrinting true /OC ") + c.oc + " >>"},
                       {3, StreamText(image, "y")},
                       {4, "<< /Type /OCG /Name (print) >>"},
                       {5, "<< /Type /OCMD /OCGs [4 0 R] /P /AllOn >>"},
                       {6, "<< /Type /Other >>"}});
        ADP::Stream_XObject_Image base(doc, doc.Get(1));
        ASSERT_TRUE(base.alternates);
        // The 7 in Alternates is no dictionary, but it keeps its place as an empty item. Positions
        // in items therefore match those in the array, and code that goes through items has to
        // expect empty handles.
        ASSERT_EQ(base.alternates->items.size(), 2u);
        EXPECT_FALSE(base.alternates->items[1]);
        const auto& alt = base.alternates->items[0];
        ASSERT_TRUE(alt) << c.oc;
        EXPECT_TRUE(alt->image);
        EXPECT_EQ(alt->image->width, 1);
        EXPECT_TRUE(alt->defaultForPrinting->value);
        EXPECT_EQ(alt->oc.Holds<ADP::Dictionary_OC_Group>(), c.group) << c.oc;
        EXPECT_EQ(alt->oc.Holds<ADP::Dictionary_OC_Membership>(), c.membership) << c.oc;
        EXPECT_EQ(ToText(*alt->Serialize()), ToText(*doc.Get(2))) << c.oc;
        EXPECT_EQ(Entry(base.Serialize(), "Alternates"), "[ 2 0 R 7 ]");
    }
}

TEST(AdpPrepress, PagePieceDatesAreKeptAsRead)
{
    // A date read in a short form or with an unusual offset stays the text
    // it was.
    const struct {
        const char* text;
        int year, month, hour;
    } cases[] = {
        {"D:20200102", 2020, 1, 0},
        {"D:20200102030405+01'00'", 2020, 1, 3},
        {"D:199912312359Z", 1999, 12, 23},
        {"D:20200102030405+01'00", 2020, 1, 3},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, std::string("<< /Tavro << /LastModified (") + c.text +
                               ") /Private << /Anything 1 >> >> /Other 5 /Next 2 0 R >>"},
                       {2, "<< /LastModified (D:2021) /Private 3 0 R >>"},
                       {3, "<< /Deep [1 2 3] >>"}});
        const COS::ObjectPtr source = doc.Get(1);
        ADP::Dictionary_PagePiece piece(doc, source);
        // Tavro and Next become entries, the latter through its reference. Other is a number and
        // has no place in the map, so it can survive only if Serialize keeps what the map does not
        // hold.
        ASSERT_EQ(piece.entries.size(), 2u) << c.text;
        const auto& data = piece.entries.at("Tavro");
        EXPECT_EQ(data->lastModified, c.text);
        ADP::Date when;
        ASSERT_TRUE(data->GetLastModified(when)) << c.text;
        EXPECT_EQ(when.year, c.year) << c.text;
        EXPECT_EQ(when.month, c.month) << c.text;
        EXPECT_EQ(when.hour, c.hour) << c.text;
        ASSERT_TRUE(data->privateData);
        EXPECT_EQ(ToText(*data->Serialize()), ToText(*source->GetDictionary().Get("Tavro"))) << c.text;
        const COS::ObjectPtr out = piece.Serialize();
        EXPECT_EQ(Entry(out, "Other"), "5") << "an entry that is no dictionary stays";
        EXPECT_EQ(Entry(out, "Next"), "2 0 R");
        EXPECT_EQ(Entry(out->GetDictionary().Get("Tavro"), "LastModified"), std::string("(") + c.text + ")");
    }
    // Text that is no date does not stop the dictionary from being read. The failure shows only in
    // GetLastModified, which returns false, so its result has to be tested before the date is
    // used.
    TextStore doc({{1, "<< /LastModified (no date at all) >>"}});
    ADP::Date shortForm(doc, COS::NewString("D:20200102"));
    EXPECT_EQ(shortForm.Serialize()->Text(), "D:20200102") << "an unchanged date is written as read";
    ADP::Dictionary_ApplicationData data(doc, doc.Get(1));
    ADP::Date when;
    EXPECT_FALSE(data.GetLastModified(when));
    when.year = 2024, when.month = 5, when.day = 6;
    data.SetLastModified(when);
    // Only the ten characters up to the day are compared, since the test sets no time or offset.
    // The next check ties the written entry to the whole member, whatever follows the day.
    EXPECT_EQ(data.lastModified.substr(0, 10), "D:20240506");
    EXPECT_EQ(Entry(data.Serialize(), "LastModified"), "(" + data.lastModified + ")");
}

// What the PostScript XObject accepts: its factory answers with an empty
// handle where its constructor refuses, with the code and the function
// that refuses.
TEST(AdpPrepress, PostScriptXObjectsAreTheOnlyOnesTaken)
{
    // Type may be absent, XObject or the spelling Xobject; another name, or a string in place of a
    // name, is refused by the constructor itself. Subtype must be present and be PS, and a failure
    // there comes from CheckDictionaryNameValue: a missing key gives ERR_PDF_OBJECT_DAMAGED, a
    // wrong value ERR_PDF_SYNTAX.
    const struct {
        const char* entries;
        bool taken;
        const char* code;
        const char* function;
    } cases[] = {
        {"/Type /XObject /Subtype /PS", true, "none", ""},
        {"/Type /Xobject /Subtype /PS", true, "none", ""},
        {"/Subtype /PS", true, "none", ""},
        {"/Type /Foo /Subtype /PS", false, "Varn::ERR_PDF_SYNTAX",
         "Corvane::Varn::ADP::Stream_XObject_PostScript::Stream_XObject_PostScript"},
        {"/Type (XObject) /Subtype /PS", false, "Varn::ERR_PDF_SYNTAX",
         "Corvane::Varn::ADP::Stream_XObject_PostScript::Stream_XObject_PostScript"},
        {"/Type /XObject", false, "Varn::ERR_PDF_OBJECT_DAMAGED", "Corvane::Varn::ADP::CheckDictionaryNameValue"},
        {"/Type /XObject /Subtype /Form /BBox [0 0 1 1]", false, "Varn::ERR_PDF_SYNTAX",
         "Corvane::Varn::ADP::CheckDictionaryNameValue"},
        {"/Type /XObject /Subtype /Image /Width 1 /Height 1", false, "Varn::ERR_PDF_SYNTAX",
         "Corvane::Varn::ADP::CheckDictionaryNameValue"},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, StreamText(c.entries, "0 0 moveto")}});
        // The factory gets the object once as a reference and once directly, and has to answer
        // alike. It reports a refusal by an empty handle, not by an error that gets out.
        EXPECT_EQ(ADP::GetSwapablePtr<ADP::Stream_XObject_PostScript>(doc, Ref(1), true).IsSet(), c.taken)
            << c.entries;
        EXPECT_EQ(ADP::GetSwapablePtr<ADP::Stream_XObject_PostScript>(doc, doc.Get(1), true).IsSet(), c.taken)
            << c.entries;
        Corvane::Bast::Errors raised;
        EXPECT_EQ(CodeOf([&] { ADP::Stream_XObject_PostScript(doc, doc.Get(1)); }, &raised), c.code) << c.entries;
        // The list of errors is empty in the cases that are taken. The null check has to come
        // before the comparison, because a std::string must not be made from a null pointer.
        if (!raised.empty()) {
            ASSERT_NE(raised.back().function, nullptr);
            EXPECT_EQ(std::string(raised.back().function), c.function) << c.entries;
        }
    }
    // Not a stream at all: no handle.
    TextStore doc({{1, "<< /Type /XObject /Subtype /PS >>"}});
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Stream_XObject_PostScript>(doc, Ref(1), true).IsSet());
    // One made here names its type and subtype, so that it is read back as
    // a PostScript XObject.
    ADP::Stream_XObject_PostScript fresh;
    fresh.SetData("0 0 moveto");
    const COS::ObjectPtr made = fresh.Serialize();
    EXPECT_EQ(Entry(made, "Type"), "/XObject");
    EXPECT_EQ(Entry(made, "Subtype"), "/PS");
    EXPECT_TRUE(ADP::GetSwapablePtr<ADP::Stream_XObject_PostScript>(doc, made, true).IsSet());
}

TEST(AdpPrepress, RewriteReachesPrepressObjectsAndKeepsUnknownKeys)
{
    if (!TestCommand::HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
    Tavro::Test::TempDir dir("tavro-prepress");
    const std::string image = "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8";
    // Several objects are reached by one route only: image 7 through the direct dictionary in the
    // Alternates of 6, object 10 through 9, style 14 through 4, and the private data 15 through
    // 12. Objects 5, 9 and 12 are shared, for instance 9 by an image and a form. If a class does
    // not pass its members on to the walk, the objects behind it are missing from the result.
    const Rewritten r = RewriteThroughWalk(
        dir, {{1, "<< /Type /Catalog /Pages 2 0 R /PieceInfo << /App 12 0 R >> >>"},
              {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
              {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /BoxColorInfo 4 0 R /PieceInfo 5 0 R "
                  "/Contents 13 0 R /Resources << /XObject << /Im0 6 0 R /Fm0 8 0 R /Ps0 11 0 R >> >> >>"},
              {4, "<< /CropBox 14 0 R /ArtBox << /W 1 /C [0 0 1] >> /PrivateBoxes 1 >>"},
              {5, "<< /App 12 0 R >>"},
              {6, StreamText(image + " /OPI 9 0 R /Alternates [<< /Image 7 0 R /DefaultForPrinting true >>]", "x")},
              {7, StreamText(image, "y")},
              {8, StreamText("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /OPI 9 0 R /PieceInfo 5 0 R", "")},
              {9, "<< /1.3 10 0 R >>"},
              {10, "<< /Type /OPI /Version 1.3 /F (hi.tif) /Size [1 1] /Tags [] /PrivateOpi (kept) >>"},
              {11, StreamText("/Type /Xobject /Subtype /PS", "0 0 moveto")},
              {12, "<< /LastModified (D:20200102) /Private 15 0 R >>"},
              {13, StreamText("", "/Im0 Do /Fm0 Do /Ps0 Do")},
              {14, "<< /W 2 /S /D /D [3 2] /PrivateStyle 9 >>"},
              {15, "<< /AnythingPrivate [1 2] >>"}});
    EXPECT_EQ(r.walkErrors, "");
    // Class names by object number. Object 15 is left out and checked below for presence alone,
    // since its content is private and belongs to no particular class.
    const std::map<std::uint64_t, std::string> expected = {{4, "Dictionary_BoxColorInformation"},
                                                           {5, "Dictionary_PagePiece"},
                                                           {6, "Stream_XObject_Image"},
                                                           {7, "Stream_XObject_Image"},
                                                           {8, "Stream_XObject_Form"},
                                                           {9, "Dictionary_OPI_Version"},
                                                           {10, "Dictionary_OPI_1_3"},
                                                           {11, "Stream_XObject_PostScript"},
                                                           {12, "Dictionary_ApplicationData"},
                                                           {14, "Dictionary_BoxStyle"}};
    for (const auto& [n, name] : expected) {
        // This has to stop the test for an object that was not reached, because at() throws for a
        // missing key.
        ASSERT_TRUE(r.classes.count(n)) << n;
        EXPECT_EQ(r.classes.at(n), name) << n;
    }
    EXPECT_TRUE(r.classes.count(15)) << "the private data are reached";
    EXPECT_EQ(r.checkStatus, 0) << r.checkText;
    EXPECT_EQ(r.checkText.find("WARNING"), std::string::npos) << r.checkText;
    EXPECT_NE(ShowObject(r, 10).find("/PrivateOpi (kept)"), std::string::npos) << ShowObject(r, 10);
    EXPECT_NE(ShowObject(r, 10).find("/Size [ 1 1 ]"), std::string::npos) << ShowObject(r, 10);
    EXPECT_NE(ShowObject(r, 4).find("/PrivateBoxes 1"), std::string::npos) << ShowObject(r, 4);
    EXPECT_NE(ShowObject(r, 14).find("/PrivateStyle 9"), std::string::npos) << ShowObject(r, 14);
    EXPECT_NE(ShowObject(r, 12).find("(D:20200102)"), std::string::npos) << ShowObject(r, 12);
    // The spelling that was read is kept. An XObject made from nothing writes /XObject, so finding
    // /Xobject here shows that the rewrite did not put the default in its place.
    EXPECT_NE(ShowObject(r, 11).find("/Type /Xobject"), std::string::npos) << ShowObject(r, 11);
}

}  // namespace prepress_test
