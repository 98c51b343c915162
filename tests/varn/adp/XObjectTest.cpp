#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "tests/varn/adp/RewriteTestUtil.h"
#include "varn/adp/Form.h"
#include "varn/adp/Image.h"
#include "varn/adp/OptionalContent.h"
#include "varn/adp/Structure.h"
#include "varn/cos/filters/Flate.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;
using Tavro::Test::kNone;

TEST(AdpXObject, ImagesLoadFromTheirDictionaryAndKeepWhatTheyDoNotModel)
{
    TextStore doc({{1, StreamText("/Type /Xobject /Subtype /Image /Width 0 /Height 2 /ColorSpace /DeviceRGB "
                                  "/BitsPerComponent 8 /Mask [0 10 0 10 0 10] /Filter /FlateDecode /Private 1",
                                  "not flate data")},
                   {2, StreamText("/Subtype /Image /Width 3 /Height 2 /ColorSpace 3 0 R /BitsPerComponent 4", "")},
                   {3, "[/Indexed /DeviceRGB 1 <000000ffffff>]"}});
    ADP::Stream_XObject_Image broken(doc, doc.Get(1));
    EXPECT_EQ(broken.width, 0);
    EXPECT_EQ(broken.ColorKeyMask(), (std::vector<std::int64_t>{0, 10, 0, 10, 0, 10}));
    EXPECT_FALSE(broken.mask);
    broken.interpolate = true;
    const COS::ObjectPtr out = broken.Serialize();  // a size of 0 is no reason to refuse a save
    EXPECT_EQ(ToText(*out->GetDictionary().Get("Mask")), "[ 0 10 0 10 0 10 ] ");
    EXPECT_EQ(out->GetDictionary().Get("Type")->Text(), "Xobject");
    EXPECT_TRUE(out->GetDictionary().Get("Private"));
    EXPECT_EQ(out->Text(), "not flate data") << "undecodable data are kept as they are";
    ADP::Stream_XObject_Image indexed(doc, doc.Get(2));
    EXPECT_EQ(indexed.Components(), 1u);
    EXPECT_EQ(indexed.SampleBytes(), 4u) << "rows padded to whole bytes";
}

// A Mask given by reference is taken only when it leads to an image: a form
// or a stream without Subtype, a number or a missing object leaves the image
// unmasked (the entry written back as read); a stencil image is its mask.
TEST(AdpXObject, AMaskByReferenceIsTakenOnlyWhenItIsAnImage)
{
    const struct {
        const char* mask;
        bool taken;
    } cases[] = {{"1 0 R", true}, {"2 0 R", false}, {"3 0 R", false}, {"4 0 R", false}, {"9 0 R", false}};
    std::map<std::uint64_t, std::string> objects{{1, StreamText("/Subtype /Image /Width 1 /Height 1 /ImageMask true", "x")},
                                                 {2, StreamText("/Subtype /Form /BBox [0 0 1 1]", "")},
                                                 {3, StreamText("/Width 1 /Height 1", "x")},
                                                 {4, "7"}};
    for (std::size_t i = 0; i < std::size(cases); ++i)
        objects[10 + i] = StreamText(std::string("/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                                 "/BitsPerComponent 8 /Mask ") + cases[i].mask, "x");
    TextStore doc(objects);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].mask);
        ADP::Stream_XObject_Image read(doc, doc.Get(10 + i));
        EXPECT_EQ(read.mask.IsSet(), cases[i].taken);
        EXPECT_TRUE(read.colorSpace);
        read.interpolate = true;
        EXPECT_EQ(ToText(*read.Serialize()->GetDictionary().Get("Mask")), std::string(cases[i].mask) + " ");
    }
}

// A ColorSpace given by reference is taken only when it leads to a name or
// an array; a number or a missing object leaves the member empty.
TEST(AdpXObject, AColourSpaceByReferenceIsTakenOnlyWhenItIsOne)
{
    TextStore doc({{1, "[/Indexed /DeviceRGB 1 <000000ffffff>]"},
                   {2, "7"},
                   {3, "/DeviceGray"},
                   {11, StreamText("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace 1 0 R", "x")},
                   {12, StreamText("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace 2 0 R", "x")},
                   {13, StreamText("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace 3 0 R", "x")},
                   {14, StreamText("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace 9 0 R", "x")}});
    const bool taken[] = {true, false, true, false};
    for (std::uint64_t n = 11; n <= 14; ++n) {
        ADP::Stream_XObject_Image image(doc, doc.Get(n));
        EXPECT_EQ(image.colorSpace.IsSet(), taken[n - 11]) << n;
        image.interpolate = true;
        EXPECT_EQ(ToText(*image.Serialize()->GetDictionary().Get("ColorSpace")), ToText(*doc.Get(n)->GetDictionary().Get("ColorSpace")));
    }
}

// A small image whose Flate data inflate far past its samples decodes no
// further than the samples (the rest is of no use to any reader), so memory
// stays far below the data's decoded size; an image whose components are not
// known gets all of its data. Measured in a child, whose peak resident size
// starts from what it holds when forked.
TEST(AdpXObject, ImageBombsDecodeNoFurtherThanTheirSamples)
{
    constexpr std::size_t kDecoded = std::size_t{128} << 20;
    std::string bomb, small;
    {
        COS::Filter::FlateEncoder encoder(9);
        const std::string zeros(std::size_t{1} << 20, '\0');
        for (std::size_t i = 0; i < kDecoded / zeros.size(); ++i) encoder.Add(zeros.data(), zeros.size());
        bomb = encoder.Finish();
        COS::Filter::FlateEncoder few(9);
        few.Add(zeros.data(), 1000);
        small = few.Finish();
    }
    const struct {
        const char* entries;
        const std::string* data;
        std::size_t size;
    } cases[] = {
        {"/Width 16 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceRGB", &bomb, 768},
        {"/Width 16 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
         "/DecodeParms << /Predictor 12 /Columns 16 /Colors 3 >>",
         &bomb, 768},
        {"/Width 10 /Height 3 /BitsPerComponent 1 /ImageMask true", &bomb, 6},
        {"/Width 5 /Height 5 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 1 <000000ffffff>]", &bomb, 25},
        {"/Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /NoSuchSpace", &small, 1000},
    };
    std::map<std::uint64_t, std::string> objects;
    std::uint64_t n = 1;
    for (const auto& c : cases)
        objects[n++] = StreamText(std::string("/Type /XObject /Subtype /Image /Filter /FlateDecode ") + c.entries, *c.data);
    TextStore doc(objects);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        int status = 0;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            try {
                const ADP::Stream_XObject_Image image(doc, doc.Get(i + 1));
                const std::string& samples = image.GetData();
                if (samples.size() != cases[i].size || samples.find_first_not_of('\0') != std::string::npos)
                    status |= 1;
            } catch (const Bast::Errors&) {
                status |= 1;
            }
        }
        getrusage(RUSAGE_SELF, &after);
        if (after.ru_maxrss - before.ru_maxrss > 32 * 1024) status |= 2;  // KiB
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "samples wrong";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "more than 32 MiB of memory taken";
}

TEST(AdpXObject, NewImageSavesOnlyOnceItHasASize)
{
    const struct {
        std::int64_t width, height;
        const char* code;
    } cases[] = {{0, 0, "Varn::ERR_INCONSISTENCY"}, {4, 0, "Varn::ERR_INCONSISTENCY"},
                 {0, 3, "Varn::ERR_INCONSISTENCY"}, {4, 3, "none"}};
    TextStore doc({{1, "<< >>"}});  // the library started
    for (const auto& c : cases) {
        ADP::Stream_XObject_Image image;
        image.width = c.width;
        image.height = c.height;
        image.SetData("abcdefghijkl");
        COS::ObjectPtr out;
        EXPECT_EQ(CodeOf([&] { out = image.Serialize(); }), c.code) << c.width << "x" << c.height;
        if (!out) continue;
        const COS::Dictionary& d = out->GetDictionary();
        EXPECT_EQ(d.Get("Type")->Text(), "XObject");
        EXPECT_EQ(d.Get("Subtype")->Text(), "Image");
        EXPECT_EQ(ToText(*d.Get("BitsPerComponent")), "1 ") << "written also where it is the default";
        EXPECT_FALSE(d.Get("ImageMask")) << "false is not written";
    }
}

TEST(AdpXObject, ImageIdentifierOptionalContentAndDecodeAreModelled)
{
    TextStore doc({{1, StreamText("/Subtype /Image /Width 1 /Height 1 /ID (pic) /OC 2 0 R /Decode [1 (x) 0]", "x")},
                   {2, "<< /Type /OCMD /OCGs 3 0 R >>"},
                   {3, "<< /Type /OCG /Name (Layer) >>"},
                   {4, StreamText("/Subtype /Image /Width 1 /Height 1 /ID 7 /OC 3 0 R /Decode [1 0]", "x")},
                   {5, StreamText("/Subtype /Image /Width 1 /Height 1 /OC /Layer /Decode 1", "x")}});
    const struct {
        std::uint64_t n;
        const char* id;  // nullptr: no identifier
        bool group, membership;
        std::vector<double> decode;
    } cases[] = {{1, "pic", false, true, {1}}, {4, nullptr, true, false, {1, 0}}, {5, nullptr, false, false, {}}};
    for (const auto& c : cases) {
        ADP::Stream_XObject_Image image(doc, doc.Get(c.n));
        ASSERT_EQ(image.id.IsSet(), c.id != nullptr) << c.n;
        if (c.id) {
            EXPECT_EQ(image.id->value, c.id);
        }
        EXPECT_EQ(image.oc.Holds<ADP::Dictionary_OC_Group>(), c.group) << c.n;
        EXPECT_EQ(image.oc.Holds<ADP::Dictionary_OC_Membership>(), c.membership) << c.n;
        EXPECT_EQ(image.decode, c.decode) << c.n;
    }
}

TEST(AdpXObject, NewImageWritesItsEntriesInTheirOrder)
{
    TextStore doc({{1, StreamText("/Subtype /Image /Width 1 /Height 1 /ID (pic)", "x")},
                   {2, "<< /Type /OCG /Name (Layer) >>"},
                   {3, StreamText("/Subtype /Image /Width 1 /Height 1 /OC 2 0 R", "x")}});
    ADP::Stream_XObject_Image image;
    image.width = 2;
    image.height = 1;
    image.decode = {1, 0};
    image.interpolate = true;
    image.name = "Im1";
    image.matte = {0.5};
    image.id = ADP::Stream_XObject_Image(doc, doc.Get(1)).id;
    image.oc = ADP::Stream_XObject_Image(doc, doc.Get(3)).oc;
    image.SetData("ab");
    const COS::ObjectPtr out = image.Serialize();
    std::string keys;
    for (const auto& e : out->GetDictionary())
        if (e.key != "Filter" && e.key != "DecodeParms") keys += e.key + " ";  // the stream's coding
    const std::string expected = "Type Subtype Width Height BitsPerComponent Decode Interpolate Name ID OC Matte ";
    EXPECT_NE(keys.find(expected), std::string::npos) << keys;
    EXPECT_EQ(ToText(*out->GetDictionary().Get("ID")), "(pic) ");
    EXPECT_EQ(ToText(*out->GetDictionary().Get("OC")), "2 0 R ");
}

TEST(AdpXObject, ImageChecksRefuseHostileValuesWithoutAllocating)
{
    const struct {
        const char* entries;
        const char* code;
    } cases[] = {
        {"/Subtype /Image /Width 10 /Height 10 /BitsPerComponent 8 /ColorSpace /DeviceCMYK", "none"},
        {"/Subtype /Image /Width 10 /Height 10 /BitsPerComponent 3", "Varn::ERR_PDF_SYNTAX"},
        {"/Subtype /Image /Width 10 /Height 10 /BitsPerComponent 32", "Varn::ERR_PDF_SYNTAX"},
        {"/Subtype /Image /Width 2147483647 /Height 2147483647 /BitsPerComponent 16 /ColorSpace /DeviceCMYK",
         "Varn::ERR_PDF_SYNTAX"},
        {"/Subtype /Image /Width -5 /Height 10", "Varn::ERR_PDF_SYNTAX"},
        {"/Subtype /Image /Height 10", "Varn::ERR_PDF_RESOURCE_DAMAGED"},
        {"/Width 1 /Height 1", "Varn::ERR_PDF_OBJECT_DAMAGED"},
        {"/Type /Image /Subtype /Image /Width 1 /Height 1", "Varn::ERR_PDF_SYNTAX"},
    };
    for (const auto& c : cases) {
        const Tavro::Test::ChildResult r = Tavro::Test::RunLimited(
            [&] {
                TextStore doc({{1, StreamText(c.entries, "x")}});
                return CodeOf([&] { ADP::Stream_XObject_Image(doc, doc.Get(1)); }) == c.code ? 0 : 1;
            },
            {64ull << 20, 5});
        EXPECT_TRUE(r.WithinLimits({64ull << 20, 5})) << c.entries << ": " << r.Describe();
    }
}

// The size and the mask flag are read strictly: a value of another kind is
// refused by its reader; an Interpolate of another kind costs no picture. The
// depth keeps its low eight bits.
TEST(AdpXObject, ImageSizeAndFlagsOfTheWrongKindAreRefusedByTheirReader)
{
    const struct {
        const char* entries;
        const char* code;
        const char* function;
        std::int32_t bits;
    } cases[] = {
        {"/Width (a) /Height 1", "Varn::ERR_PDF_SYNTAX", "Corvane::Varn::ADP::GetInteger", 0},
        {"/Width 1 /Height /H", "Varn::ERR_PDF_SYNTAX", "Corvane::Varn::ADP::GetInteger", 0},
        {"/Width 1 /Height 2 0 R", "Varn::ERR_PDF_SYNTAX", "Corvane::Varn::ADP::GetInteger", 0},
        {"/Width 1 /Height 1 /ImageMask 1", "Varn::ERR_PDF_SYNTAX", "Corvane::Varn::ADP::GetBoolean", 0},
        {"/Width 1 /Height 1 /BitsPerComponent 8 /Interpolate /x", "none", "", 8},
        {"/Width 1 /Height 3 0 R /ImageMask true /Interpolate false", "none", "", 1},
        {"/Width 1 /Height 1 /BitsPerComponent 264", "none", "", 8},
        {"/Width 1 /Height 1 /BitsPerComponent 259", "Varn::ERR_PDF_SYNTAX",
         "Corvane::Varn::ADP::Stream_XObject_Image::Stream_XObject_Image", 0},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, StreamText(std::string("/Subtype /Image ") + c.entries, "x")}, {2, "(two)"}, {3, "1"}});
        Corvane::Bast::Errors raised;
        std::int32_t bits = 0;
        EXPECT_EQ(CodeOf([&] { bits = ADP::Stream_XObject_Image(doc, doc.Get(1)).bitsPerComponent; }, &raised),
                  c.code)
            << c.entries;
        EXPECT_EQ(bits, c.bits) << c.entries;
        if (!raised.empty()) {
            ASSERT_NE(raised.back().function, nullptr);
            EXPECT_EQ(std::string(raised.back().function), c.function) << c.entries;
        }
    }
}

// Sizes beyond every integer are refused by the image like any other size
// it cannot use.
TEST(AdpXObject, ImageSizesBeyondEveryIntegerAreRefusedAsSyntax)
{
    const std::string huge = "99999999999999999999999";
    const struct {
        std::string entries;
        const char* code;
    } cases[] = {
        {"/Width " + huge + " /Height 1", "Varn::ERR_PDF_SYNTAX"},
        {"/Width 1 /Height -" + huge, "Varn::ERR_PDF_SYNTAX"},
        {"/Width 1 /Height 2 0 R", "Varn::ERR_PDF_SYNTAX"},
        {"/Width 4294967297 /Height 1", "Varn::ERR_PDF_SYNTAX"},
        {"/Width 3 /Height 2 /BitsPerComponent 4294967304", "none"},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, StreamText("/Subtype /Image " + c.entries, "x")}, {2, huge}});
        EXPECT_EQ(CodeOf([&] { ADP::Stream_XObject_Image(doc, doc.Get(1)); }), c.code) << c.entries;
    }
}

// The samples are read at the low eight bits of the depth; the number read
// is what an unchanged image writes back, a changed depth is written as set.
TEST(AdpXObject, ImageDepthIsWrittenBackAsRead)
{
    const struct {
        const char* given;
        std::int32_t inUse;
        std::int32_t set;  // 0: left alone
        const char* written;
    } cases[] = {
        {"264", 8, 0, "264 "},
        {"4294967304", 8, 0, "4294967304 "},
        {"8", 8, 0, "8 "},
        {"264", 8, 4, "4 "},
        {"2 0 R", 8, 0, "2 0 R "},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, StreamText(std::string("/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                                                  "/BitsPerComponent ") +
                                          c.given,
                                      "abcd")},
                       {2, "264"}});
        ADP::Stream_XObject_Image image(doc, doc.Get(1));
        EXPECT_EQ(image.bitsPerComponent, c.inUse) << c.given;
        if (c.set) image.bitsPerComponent = c.set;
        const COS::ObjectPtr out = image.Serialize();
        EXPECT_EQ(ToText(*out->GetDictionary().Get("BitsPerComponent")), c.written) << c.given;
    }
}

TEST(AdpXObject, SavedImageAndSampledFunctionKeepTheirDepths)
{
    TAVRO_REQUIRE_TOOL("qpdf");
    const Tavro::Test::TempDir dir("tavro-depth");
    const Rewritten r = RewriteThroughWalk(
        dir, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
              {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
              {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R "
                  "/Resources << /XObject << /Im0 5 0 R >> /Shading << /Sh0 6 0 R >> >> >>"},
              {4, StreamText("", "q 10 0 0 10 0 0 cm /Im0 Do Q /Sh0 sh")},
              {5, StreamText("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                             "/BitsPerComponent 264",
                             "\x10\x40\x80\xff")},
              {6, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 10 0] /Function 7 0 R >>"},
              {7, StreamText("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 264",
                             "\x10\xff")}});
    EXPECT_EQ(r.walkErrors, "");
    EXPECT_EQ(r.classes.at(5), "Stream_XObject_Image");
    EXPECT_EQ(r.classes.at(7), "Function");
    EXPECT_EQ(r.checkStatus, 0) << r.checkText;
    EXPECT_EQ(r.checkText.find("WARNING"), std::string::npos) << r.checkText;
    EXPECT_NE(ShowObject(r, 5).find("/BitsPerComponent 264"), std::string::npos) << ShowObject(r, 5);
    EXPECT_NE(ShowObject(r, 7).find("/BitsPerSample 264"), std::string::npos) << ShowObject(r, 7);
}

TEST(AdpXObject, DispatchBySubtype)
{
    TextStore doc({{1, StreamText("/Subtype /Image /Width 1 /Height 1", "x")},
                   {2, StreamText("/BBox [0 0 1 1]", "")},
                   {3, StreamText("/Type /XObject /Subtype /PS", "")},
                   {4, "<< /Subtype /Form >>"}});
    const struct {
        std::uint64_t n;
        bool image, form, ps;
    } cases[] = {{1, true, false, false}, {2, false, true, false}, {3, false, false, true}, {4, false, false, false}};
    // The second round is answered from the checks the first one passed:
    // each class's own, never another's.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            const COS::ObjectPtr ref = Ref(c.n);
            EXPECT_EQ(ADP::GetSwapablePtr<ADP::Stream_XObject_Image>(doc, ref, true).IsSet(), c.image) << c.n;
            EXPECT_EQ(ADP::GetSwapablePtr<ADP::Stream_XObject_Form>(doc, ref, true).IsSet(), c.form) << c.n;
            EXPECT_EQ(ADP::GetSwapablePtr<ADP::Stream_XObject_PostScript>(doc, ref, true).IsSet(), c.ps) << c.n;
        }
    }
    // Changed and in memory, each is tested on what it now holds: the same
    // answers, and the file's objects stay as read.
    ADP::GetSwapablePtr<ADP::Stream_XObject_Image>(doc, Ref(1), true).SetModified();
    ADP::GetSwapablePtr<ADP::Stream_XObject_Form>(doc, Ref(2), true).SetModified();
    ADP::GetSwapablePtr<ADP::Stream_XObject_PostScript>(doc, Ref(3), true).SetModified();
    for (const auto& c : cases) {
        const COS::ObjectPtr ref = Ref(c.n);
        EXPECT_EQ(ADP::GetSwapablePtr<ADP::Stream_XObject_Image>(doc, ref, true).IsSet(), c.image) << c.n;
        EXPECT_EQ(ADP::GetSwapablePtr<ADP::Stream_XObject_Form>(doc, ref, true).IsSet(), c.form) << c.n;
        EXPECT_EQ(ADP::GetSwapablePtr<ADP::Stream_XObject_PostScript>(doc, ref, true).IsSet(), c.ps) << c.n;
    }
    EXPECT_EQ(doc.Get(1)->Text(), "x");
    EXPECT_EQ(CodeOf([&] { ADP::Stream_XObject_Form(doc, doc.Get(1)); }), "Varn::ERR_PDF_SYNTAX");
    // A deleted object passes no check, whatever it passed before.
    const auto image = ADP::GetSwapablePtr<ADP::Stream_XObject_Image>(doc, Ref(1), true);
    doc.doc->DeleteObject(image);
    EXPECT_FALSE(ADP::GetSwapablePtr<ADP::Stream_XObject_Image>(doc, Ref(1), true).IsSet());
}

// What a form XObject accepts: the code and the function that refuses
// (a wrong Type is the form's own refusal, a wrong Subtype the name check's).
TEST(AdpXObject, FormRefusalsNameTheirFunction)
{
    const struct {
        const char* entries;
        const char* code;
        const char* function;
    } cases[] = {
        {"/Type /XObject /Subtype /Form", "none", ""},
        {"/Type /Xobject /Subtype /Form", "none", ""},
        {"", "none", ""},
        {"/Type /Image /Subtype /Form", "Varn::ERR_PDF_SYNTAX",
         "Corvane::Varn::ADP::Stream_XObject_Form::Stream_XObject_Form"},
        {"/Type (XObject)", "Varn::ERR_PDF_SYNTAX", "Corvane::Varn::ADP::Stream_XObject_Form::Stream_XObject_Form"},
        {"/Type /XObject /Subtype /Image", "Varn::ERR_PDF_SYNTAX", "Corvane::Varn::ADP::CheckDictionaryNameValue"},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, StreamText(c.entries, "0 0 m")}});
        Corvane::Bast::Errors raised;
        EXPECT_EQ(CodeOf([&] { ADP::Stream_XObject_Form(doc, doc.Get(1)); }, &raised), c.code) << c.entries;
        if (!raised.empty()) {
            ASSERT_NE(raised.back().function, nullptr);
            EXPECT_EQ(std::string(raised.back().function), c.function) << c.entries;
        }
    }
}

// A form made in memory, or changed since it was read, is drawn with the box
// and matrix it holds now, before anything is written.
TEST(AdpXObject, BoxAndMatrixSetSinceReadingAreTheOnesUsed)
{
    std::array<double, 4> box{};
    std::array<double, 6> m{};
    ADP::Stream_XObject_Form made;
    EXPECT_FALSE(made.GetBBox(box)) << "no box yet";
    made.bbox = {0, 0, 220, 60};
    made.matrix = {0, 1, -1, 0, 60, 0};
    ASSERT_TRUE(made.GetBBox(box));
    EXPECT_EQ(box, (std::array<double, 4>{0, 0, 220, 60}));
    ASSERT_TRUE(made.GetMatrix(m));
    EXPECT_EQ(m, (std::array<double, 6>{0, 1, -1, 0, 60, 0}));

    TextStore doc({{1, StreamText("/BBox [0 0 10 10] /Matrix [2 0 0 2 0 0]", "q Q")}});
    ADP::Stream_XObject_Form read(doc, doc.Get(1));
    read.bbox = {0, 0, 30, 20};
    read.matrix.clear();
    ASSERT_TRUE(read.GetBBox(box));
    EXPECT_EQ(box, (std::array<double, 4>{0, 0, 30, 20}));
    ASSERT_TRUE(read.GetMatrix(m)) << "a matrix cleared since is the identity";
    EXPECT_EQ(m, (std::array<double, 6>{1, 0, 0, 1, 0, 0}));

    // A box and matrix set on a form whose own could not be read are the
    // ones used, although the file still holds the malformed ones.
    for (const char* entries : {"/BBox [1 2 3 4 (x)] /Matrix [1 0 0 1 0 0 7]", "/BBox [0 0 612] /Matrix [1 0]",
                                "/BBox 5 /Matrix /Identity"}) {
        TextStore bad({{1, StreamText(entries, "q Q")}});
        ADP::Stream_XObject_Form form(bad, bad.Get(1));
        EXPECT_FALSE(form.GetBBox(box)) << entries;
        EXPECT_FALSE(form.GetMatrix(m)) << entries;
        form.bbox = {0, 0, 30, 20};
        form.matrix = {2, 0, 0, 2, 5, 5};
        ASSERT_TRUE(form.GetBBox(box)) << entries;
        EXPECT_EQ(box, (std::array<double, 4>{0, 0, 30, 20}));
        ASSERT_TRUE(form.GetMatrix(m)) << entries;
        EXPECT_EQ(m, (std::array<double, 6>{2, 0, 0, 2, 5, 5}));
    }
}

// BBox is required of a form: a new form given no box is written with the
// empty one after its type names; one given a box keeps it.
TEST(AdpXObject, NewFormAlwaysWritesABox)
{
    ADP::Stream_XObject_Form made;
    const COS::ObjectPtr out = made.Serialize();
    const COS::Dictionary& d = out->GetDictionary();
    EXPECT_EQ(Entry(out, "BBox"), "[ 0 0 0 0 ]");
    std::vector<std::string> keys;
    for (const auto& e : d) keys.push_back(e.key);
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[0], "Type");
    EXPECT_EQ(keys[1], "Subtype");
    EXPECT_EQ(keys[2], "BBox");

    made.bbox = {0, 50, 100, 200};
    made.formType = 1;
    EXPECT_EQ(Entry(made.Serialize(), "BBox"), "[ 0 50 100 200 ]");

    // One read without a box is written back as read.
    TextStore doc({{1, StreamText("", "q Q")}});
    ADP::Stream_XObject_Form read(doc, doc.Get(1));
    EXPECT_EQ(Entry(read.Serialize(), "BBox"), "none");
}

TEST(AdpXObject, MalformedBBoxAndMatrixKeepTheirValueAndAreReportedUnusable)
{
    const struct {
        const char* entries;
        bool bboxOk, matrixOk;
        std::array<double, 4> bbox;
    } cases[] = {
        {"/BBox [100 200 0 50]", true, true, {0, 50, 100, 200}},
        {"/BBox [0 0 612] /Matrix [1 0 0 1 0]", false, false, {}},
        {"/BBox [0 0 (x) 1] /Matrix /Identity", false, false, {}},
        {"/BBox [0 0 1 1] /Matrix [2 0 0 2 0 0]", true, true, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, StreamText(c.entries, "q Q")}});
        ADP::Stream_XObject_Form form(doc, doc.Get(1));
        std::array<double, 4> box{};
        std::array<double, 6> m{};
        EXPECT_EQ(form.GetBBox(box), c.bboxOk) << c.entries;
        if (c.bboxOk) {
            EXPECT_EQ(box, c.bbox) << c.entries;
        }
        EXPECT_EQ(form.GetMatrix(m), c.matrixOk) << c.entries;
        form.name = "Fm1";  // a change elsewhere writes the rest as read
        const COS::ObjectPtr out = form.Serialize();
        for (const char* key : {"BBox", "Matrix"}) {
            const COS::ObjectPtr before = doc.Get(1)->GetDictionary().Get(key);
            const COS::ObjectPtr after = out->GetDictionary().Get(key);
            ASSERT_EQ(!before, !after) << c.entries;
            if (before) {
                EXPECT_EQ(ToText(*after), ToText(*before)) << c.entries;
            }
        }
        EXPECT_EQ(out->Text(), "q Q");
    }
}

// A form's reference to another file's page, its date and its optional
// content are members of their own: OC takes a group or a membership
// dictionary, nothing else, and each key is written back as read.
TEST(AdpXObject, FormRefDateAndOptionalContent)
{
    TextStore doc({{1, StreamText("/BBox [0 0 1 1] /Ref << /F (other.pdf) /Page 0 >> "
                                  "/LastModified (D:20200102030405Z) /OC 2 0 R",
                                  "q Q")},
                   {2, "<< /Type /OCMD /OCGs 3 0 R >>"},
                   {3, "<< /Type /OCG /Name (Layer) >>"},
                   {4, StreamText("/BBox [0 0 1 1] /OC 3 0 R /Ref 5 0 R", "q Q")},
                   {5, "<< /F (other.pdf) /Page 2 >>"},
                   {6, StreamText("/BBox [0 0 1 1] /OC /Layer /Ref 7", "q Q")}});
    const struct {
        std::uint64_t n;
        bool ref, date, group, membership;
    } cases[] = {{1, true, true, false, true}, {4, true, false, true, false}, {6, false, false, false, false}};
    for (const auto& c : cases) {
        ADP::Stream_XObject_Form form(doc, doc.Get(c.n));
        EXPECT_EQ(form.ref.IsSet(), c.ref) << c.n;
        EXPECT_EQ(form.lastModified.IsSet(), c.date) << c.n;
        EXPECT_EQ(form.oc.Holds<ADP::Dictionary_OC_Group>(), c.group) << c.n;
        EXPECT_EQ(form.oc.Holds<ADP::Dictionary_OC_Membership>(), c.membership) << c.n;
        form.name = "Fm1";
        const COS::ObjectPtr out = form.Serialize();
        for (const char* key : {"Ref", "LastModified", "OC"}) {
            const COS::ObjectPtr before = doc.Get(c.n)->GetDictionary().Get(key);
            const COS::ObjectPtr after = out->GetDictionary().Get(key);
            ASSERT_EQ(!before, !after) << c.n << " " << key;
            if (before) {
                EXPECT_EQ(ToText(*after), ToText(*before)) << c.n << " " << key;
            }
        }
    }
    EXPECT_EQ(ADP::Stream_XObject_Form(doc, doc.Get(1)).lastModified->year, 2020);
}

// Forms whose resources name every form and image of the file, all marked
// changed by the walk, as a rewrite does: the class tests of those changed
// objects must cost neither a read back from the temporary store (objects
// out of memory) nor a write-back of the object with its resources (objects
// in memory) for every form that names them.
TEST(AdpXObject, RewriteOfManyFormsSharingChangedResourcesStaysWithinBudgets)
{
    TAVRO_REQUIRE_TOOL("qpdf");
    constexpr int kForms = 200, kImages = 200;
    constexpr std::uint64_t kFirstForm = 10, kFirstImage = kFirstForm + kForms;
    std::string xobjects;
    for (int i = 0; i < kForms; ++i) xobjects += "/Fm" + std::to_string(i) + " " + std::to_string(kFirstForm + i) + " 0 R ";
    for (int i = 0; i < kImages; ++i)
        xobjects += "/Im" + std::to_string(i) + " " + std::to_string(kFirstImage + i) + " 0 R ";
    const std::string resources = "/Resources << /XObject << " + xobjects + ">> >>";
    std::map<std::uint64_t, std::string> objects{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R " + resources + " >>"},
        {4, StreamText("", "/Fm0 Do")}};
    for (int i = 0; i < kForms; ++i)
        objects[kFirstForm + i] =
            StreamText("/Type /XObject /Subtype /Form /BBox [0 0 10 10] " + resources, "/Im0 Do");
    for (int i = 0; i < kImages; ++i)
        objects[kFirstImage + i] = StreamText(
            "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8",
            std::string(64, static_cast<char>(i)));
    // Few objects in memory, so that nearly every check meets a changed
    // object in the temporary store; or all of them, so that every check
    // meets a changed form in memory.
    const struct {
        const char* name;
        std::size_t maxLoadedLarge;
    } cases[] = {{"out of memory", 2}, {"in memory", 1000}};
    for (const auto& c : cases) {
        const Tavro::Test::TempDir dir;
        const Tavro::Test::Limits limits{512ull << 20, 5};
        const Tavro::Test::ChildResult r = Tavro::Test::RunLimited(
            [&] {
                ADP::StoreOptions store;
                store.maxLoadedLarge = c.maxLoadedLarge;
                const Rewritten out = RewriteThroughWalk(dir, objects, store);
                if (!out.walkErrors.empty() || out.checkStatus != 0) return 1;
                // Every form still names every resource, each image kept its class.
                const std::string form = ShowObject(out, kFirstForm + kForms - 1);
                const std::string image = ShowObject(out, kFirstImage + kImages - 1);
                return form.find("/Im" + std::to_string(kImages - 1)) != std::string::npos &&
                               form.find("/Fm0 ") != std::string::npos && image.find("/Image") != std::string::npos &&
                               out.classes.at(kFirstImage) == "Stream_XObject_Image" &&
                               out.classes.at(kFirstForm + kForms - 1) == "Stream_XObject_Form"
                           ? 0
                           : 2;
            },
            limits);
        EXPECT_TRUE(r.WithinLimits(limits)) << c.name << ": " << r.Describe();
    }
}
