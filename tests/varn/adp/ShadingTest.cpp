/*
 * Checks how a PDF shading dictionary or stream is read, validated and written back through
 * ADP::Shading. Each test builds a small document from a map of object number to body, loads a
 * shading from it and compares members, error codes or serialized text with what is expected.
 * Comparing the text of Serialize with the source object is the recurring check: a value that
 * could not be used must still come out as it was read. Other steps then change a member and look
 * at the single key it controls. One test also runs a TypedWalk from the shading, to see that the
 * functions it names are reached.
 */
#include <gtest/gtest.h>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "varn/adp/Shading.h"
#include "varn/adp/Walk.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;

namespace shading_test {

// The code a refused shading must carry. The tables below use the word none for a body that has to
// load without an error.
constexpr const char* kSyntax = "Varn::ERR_PDF_SYNTAX";

// Builds a shading that is a stream rather than a plain dictionary, so the entries are passed
// without the enclosing brackets. With the default empty data, the verdict on a mesh rests on its
// dictionary and on its being a stream, not on any vertices.
std::string Mesh(const std::string& entries, const std::string& data = "")
{
    return StreamText(entries, data);
}

// Objects every case may refer to: a function of one output, an array of
// three of them, an array of one, a number.
const std::map<std::uint64_t, std::string> kShared = {
    {2, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"},
    {3, "[2 0 R 2 0 R 2 0 R]"},
    {4, "[2 0 R]"},
    {5, "12"},
    {6, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>"},
};

}  // namespace shading_test

using namespace shading_test;

// Validation happens in the Shading constructor, so constructing the object is the whole test.
// Accepted neighbours stand beside refused bodies, which ties a refusal to one entry: type 2 with
// four Coords loads, while the same body with six, or written as a stream, does not.
TEST(AdpShading, ValidationRefusesWhatCannotBePainted)
{
    // Leaves out the type, BitsPerFlag and Decode, which the cases vary. The trailing space
    // matters, because further entries are appended directly. For a type 5 mesh these counts give
    // 2 * 16 + 3 * 8 = 56 bits per vertex; for type 4, 8 flag bits come on top.
    const std::string rgbMesh = "/ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 ";
    const struct {
        std::string body;
        const char* code;
    } cases[] = {
        {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 6 0 R >>", "none"},
        {"<< /ShadingType 0 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 6 0 R >>", kSyntax},
        {"<< /ShadingType 8 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 6 0 R >>", kSyntax},
        {"<< /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 6 0 R >>", kSyntax},
        {"<< /ShadingType 2 /Coords [0 0 1 0] /Function 6 0 R >>", kSyntax},
        {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0 0 1] /Function 6 0 R >>", kSyntax},
        {"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 6 0 R >>", kSyntax},
        {"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 1 0 1] /Function 6 0 R >>", "none"},
        {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] >>", kSyntax},
        {Mesh("/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 6 0 R"), kSyntax},
        {"<< /ShadingType 4 " + rgbMesh + "/BitsPerFlag 8 /Decode [0 1 0 1 0 1 0 1 0 1] >>", kSyntax},
        // A Function given directly, by reference, as an array or by
        // reference to an array: an array must hold one function per colour
        // component.
        {"<< /ShadingType 1 /ColorSpace /DeviceRGB /Function 6 0 R >>", "none"},
        {"<< /ShadingType 1 /ColorSpace /DeviceRGB /Function 3 0 R >>", "none"},
        {"<< /ShadingType 1 /ColorSpace /DeviceRGB /Function [2 0 R 2 0 R 2 0 R] >>", "none"},
        {"<< /ShadingType 1 /ColorSpace /DeviceRGB /Function [2 0 R 2 0 R] >>", kSyntax},
        {"<< /ShadingType 1 /ColorSpace /DeviceRGB /Function 4 0 R >>", kSyntax},
        {"<< /ShadingType 1 /ColorSpace /DeviceRGB /Function [] >>", kSyntax},
        {"<< /ShadingType 1 /ColorSpace /DeviceGray /Function 4 0 R >>", "none"},
        {"<< /ShadingType 1 /ColorSpace /DeviceRGB /Function 5 0 R >>", "none"},
        {"<< /ShadingType 1 /ColorSpace /DeviceRGB >>", kSyntax},
        // Mesh bit counts, the whole number read deciding.
        {Mesh("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 32 /BitsPerComponent 8 /BitsPerFlag 8 "
              "/Decode [0 1 0 1 0 1 0 1 0 1]"),
         "none"},
        {Mesh("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 264 /BitsPerComponent 8 /BitsPerFlag 8 "
              "/Decode [0 1 0 1 0 1 0 1 0 1]"),
         kSyntax},
        {Mesh("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 32 /BitsPerFlag 8 "
              "/Decode [0 1 0 1 0 1 0 1 0 1]"),
         kSyntax},
        {Mesh("/ShadingType 6 " + rgbMesh + "/BitsPerFlag 1 /Decode [0 1 0 1 0 1 0 1 0 1]"), kSyntax},
        {Mesh("/ShadingType 7 " + rgbMesh + "/Decode [0 1 0 1 0 1 0 1 0 1]"), kSyntax},
        {Mesh("/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerComponent 8 /BitsPerFlag 2 "
              "/Decode [0 1 0 1 0 1 0 1 0 1]"),
         kSyntax},
        {Mesh("/ShadingType 5 " + rgbMesh + "/VerticesPerRow 2 /Decode [0 1 0 1 0 1 0 1 0 1]"), "none"},
        {Mesh("/ShadingType 5 " + rgbMesh + "/VerticesPerRow 1 /Decode [0 1 0 1 0 1 0 1 0 1]"), kSyntax},
        {Mesh("/ShadingType 5 " + rgbMesh + "/VerticesPerRow -3 /Decode [0 1 0 1 0 1 0 1 0 1]"), kSyntax},
        {Mesh("/ShadingType 5 " + rgbMesh + "/Decode [0 1 0 1 0 1 0 1 0 1]"), kSyntax},
        // A row the renderer could not hold (2e9 vertices of 56 bits).
        {Mesh("/ShadingType 5 " + rgbMesh + "/VerticesPerRow 2000000000 /Decode [0 1 0 1 0 1 0 1 0 1]"), kSyntax},
        // Decode: an even count of at least two per coordinate and per
        // colour component (one, a parameter, with a Function).
        {Mesh("/ShadingType 4 " + rgbMesh + "/BitsPerFlag 8 /Decode [0 1 0 1 0 1 0 1 0]"), kSyntax},
        {Mesh("/ShadingType 4 " + rgbMesh + "/BitsPerFlag 8 /Decode [0 1 0 1 0 1 0 1]"), kSyntax},
        {Mesh("/ShadingType 4 " + rgbMesh + "/BitsPerFlag 8 /Decode []"), kSyntax},
        {Mesh("/ShadingType 4 " + rgbMesh + "/BitsPerFlag 8"), kSyntax},
        {Mesh("/ShadingType 4 " + rgbMesh + "/BitsPerFlag 8 /Decode [0 1 0 1 0 1] /Function 6 0 R"), "none"},
        {Mesh("/ShadingType 4 " + rgbMesh + "/BitsPerFlag 8 /Decode [0 1 0 1 0 1] /Function 3 0 R"), "none"},
        {Mesh("/ShadingType 4 /ColorSpace /DeviceCMYK /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
              "/Decode [0 1 0 1 0 1 0 1 0 1]"),
         kSyntax},
        {Mesh("/ShadingType 4 /ColorSpace /DeviceCMYK /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
              "/Decode [0 1 0 1 0 1 0 1 0 1 0 1]"),
         "none"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, because object 1 is the shading under test while objects 2
        // to 6 stay the same for every body.
        std::map<std::uint64_t, std::string> objects = kShared;
        objects[1] = c.body;
        TextStore doc(objects);
        EXPECT_EQ(CodeOf([&] { ADP::Shading(doc, doc.Get(1)); }), c.code) << c.body;
    }
}

// Covers the forms a Function entry can take and follows each through loading, writing and
// walking. A value that is no function leaves the member empty but does not stop the shading from
// loading.
TEST(AdpShading, FunctionLandsInTheMemberOfItsKind)
{
    // The last two rows are the unusable ones: object 5 is a number and object 9 is not in the
    // document. For both, neither kind may be held, and items is not looked at.
    const struct {
        const char* function;
        bool single, array;
        std::size_t items;
    } cases[] = {
        {"2 0 R", true, false, 0},
        {"3 0 R", false, true, 3},
        {"[2 0 R 2 0 R 2 0 R]", false, true, 3},
        {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>", true, false, 0},
        {"5 0 R", false, false, 0},
        {"9 0 R", false, false, 0},
    };
    for (const auto& c : cases) {
        std::map<std::uint64_t, std::string> objects = kShared;
        // Private stands for an entry outside those a shading defines; it must survive the round
        // trip along with the Function.
        objects[1] = std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function ") +
                     c.function + " /Private (kept) >>";
        TextStore doc(objects);
        const COS::ObjectPtr source = doc.Get(1);
        // Loaded through a pointer by object number rather than constructed directly, because the
        // walk below starts from this pointer and files its result under object 1.
        auto sh = ADP::GetSwapablePtr<ADP::Shading>(doc, COS::NewObject(COS::ObjID(1, 0)), true);
        ASSERT_TRUE(sh) << c.function;
        EXPECT_EQ(sh->function.Holds<ADP::Function>(), c.single) << c.function;
        EXPECT_EQ(sh->function.Holds<ADP::Shading::FunctionArray>(), c.array) << c.function;
        if (c.array) {
            const auto array = sh->function.Get<ADP::Shading::FunctionArray>();
            EXPECT_EQ(array->items.size(), c.items);
            EXPECT_EQ(array->items[2]->type, 2) << "the functions behind the array load";
        }
        if (c.single) {
            EXPECT_EQ(sh->function.Get<ADP::Function>()->type, 2);
        }
        // With a function, a mesh point carries one parameter instead of a colour, hence 1.
        // Without a usable one the count falls back to the colour space, 3 for DeviceRGB.
        EXPECT_EQ(sh->DataComponents(), c.single || c.array ? 1u : 3u);
        // Compared after the functions were loaded, so looking at them must not alter what is
        // written: a reference stays a reference, a direct dictionary or array stays direct, and
        // the dangling 9 0 R is kept.
        EXPECT_EQ(ToText(*sh->Serialize()), ToText(*source)) << "unchanged: as read: " << c.function;

        // The walk reaches the functions through the member that holds them.
        ADP::TypedWalk walk(doc);
        // The start has to be handed in before Run, and the results are read after it. The
        // unusable references 5 0 R and 9 0 R must not count as failures either.
        walk.Reach(sh);
        walk.Run();
        EXPECT_FALSE(walk.Failed()) << c.function;
        EXPECT_EQ(walk.Reached().at(COS::ObjID(1, 0)).className, "Shading");
        // Holding a single function is not enough to expect object 2: the direct dictionary is
        // also single but names no object. Both array forms lead there, 3 0 R by way of object 3,
        // and three mentions still give one entry.
        const bool reachesTwo = c.single ? std::string(c.function) == "2 0 R" : c.array;
        EXPECT_EQ(walk.Reached().count(COS::ObjID(2, 0)), reachesTwo ? 1u : 0u) << c.function;
        if (reachesTwo) {
            EXPECT_EQ(walk.Reached().at(COS::ObjID(2, 0)).className, "Function");
        }
    }
}

// One member holds the one Function key: a form put in its place is what the
// write-back writes, whichever form was read; emptied, the key goes.
TEST(AdpShading, AnotherFormOfTheFunctionReplacesTheOneRead)
{
    // Crosses the form that was read with a different one put in its place. The replacements are
    // objects 2 and 3 of the shared set, so the number found after writing tells which form won.
    const struct {
        const char* read;
        const char* replacement;  // "single", "array" or "none"
        std::uint64_t written;    // the object Function names when written back; 0: no Function
    } cases[] = {
        {"3 0 R", "single", 2},
        {"[2 0 R 2 0 R 2 0 R]", "single", 2},
        {"2 0 R", "array", 3},
        {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>", "array", 3},
        {"3 0 R", "none", 0},
        {"2 0 R", "none", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.read) + " -> " + c.replacement);
        std::map<std::uint64_t, std::string> objects = kShared;
        objects[1] = std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function ") + c.read + " >>";
        TextStore doc(objects);
        auto sh = ADP::GetSwapablePtr<ADP::Shading>(doc, COS::NewObject(COS::ObjID(1, 0)), true);
        ASSERT_TRUE(sh);
        const std::string replacement = c.replacement;
        if (replacement == "single") {
            sh->function = ADP::GetSwapablePtr<ADP::Function>(doc, COS::NewObject(COS::ObjID(2, 0)));
        } else if (replacement == "array") {
            sh->function = ADP::GetSwapablePtr<ADP::Shading::FunctionArray>(doc, COS::NewObject(COS::ObjID(3, 0)), true);
        } else {
            // An empty member alone does not remove the key: in the test above, 5 0 R also leaves
            // it empty and is still written back. Here a function had been read, so emptying the
            // member is a change and the key must go.
            sh->function.Reset();
        }
        const COS::ObjectPtr written = sh->Serialize()->GetDictionary().Get("Function");
        if (c.written == 0) {
            EXPECT_FALSE(written);
        } else {
            // The replacement is an object with its own number, so it has to be written as a
            // reference and not copied into the shading. Stopping here also keeps GetID from being
            // called on a missing value.
            ASSERT_TRUE(written && written->IsReference());
            EXPECT_EQ(written->GetID().number, c.written);
        }
    }
}

// Separates what the getters report from what is saved: a malformed optional entry reads as absent
// or as its default, yet its original text stays in the file until the member is changed.
TEST(AdpShading, MalformedValuesStayAsReadAndDefaultsStandIn)
{
    // Object 1 combines a five-number Matrix, a three-number Domain and a BBox with its corners
    // swapped. Object 3 has an Extend of one element, object 5 a name as Matrix, and object 6 a
    // colour space that leads to a number. Object 4 has a well-formed Extend for contrast.
    TextStore doc({{1, "<< /ShadingType 1 /ColorSpace /DeviceGray /Function 2 0 R /Matrix [1 0 0 1 0] "
                       "/Domain [0 1 0] /BBox [10 10 0 0] /Background [0.5] /Private 3 >>"},
                   {2, "<< /FunctionType 2 /Domain [0 1 0 1] /C0 [0] /C1 [1] /N 1 >>"},
                   {3, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function 2 0 R "
                       "/Extend [true] /Domain [0 1] >>"},
                   {4, "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 0 1 0 1] /Function 2 0 R "
                       "/Extend [true false] >>"},
                   {5, "<< /ShadingType 1 /ColorSpace /DeviceGray /Function 2 0 R /Matrix /Identity >>"},
                   {6, "<< /ShadingType 2 /ColorSpace 7 0 R /Coords [0 0 1 0] /Function 2 0 R >>"},
                   {7, "12"}});
    const COS::ObjectPtr source = doc.Get(1);
    ADP::Shading fb(doc, source);
    std::array<double, 6> m{};
    EXPECT_FALSE(fb.GetMatrix(m)) << "five numbers are no matrix";
    // Three numbers are no Domain for a type 1 shading, which needs a pair for each of two
    // directions, so the default of 0 to 1 in both is returned.
    EXPECT_EQ(fb.GetDomain(), (std::vector<double>{0, 1, 0, 1}));
    std::array<double, 4> box{};
    // The corners come back in ascending order, [10 10 0 0] as 0 0 10 10. The text comparison
    // below shows that this ordering is not written into the saved entry.
    ASSERT_TRUE(fb.GetBBox(box));
    EXPECT_EQ(box, (std::array<double, 4>{0, 0, 10, 10}));
    EXPECT_EQ(fb.background, std::vector<double>{0.5});
    EXPECT_EQ(ToText(*fb.Serialize()), ToText(*source)) << "no zeros written for the matrix, no AntiAlias added";
    ADP::Shading named(doc, doc.Get(5));
    EXPECT_FALSE(named.GetMatrix(m));
    EXPECT_EQ(ToText(*named.Serialize()), ToText(*doc.Get(5)));

    // Construction must succeed here, unlike for a body with no ColorSpace at all, which the
    // validation test expects to be refused. The reference 7 0 R is written back although nothing
    // usable was found behind it.
    ADP::Shading noSpace(doc, doc.Get(6));
    EXPECT_FALSE(noSpace.colorSpace) << "a reference to a number is no colour space";
    EXPECT_EQ(ToText(*noSpace.Serialize()), ToText(*doc.Get(6)));

    ADP::Shading axial(doc, doc.Get(3));
    EXPECT_EQ(axial.extend, (std::array<bool, 2>{false, false})) << "one element is no Extend";
    EXPECT_EQ(axial.GetDomain(), (std::vector<double>{0, 1}));
    EXPECT_EQ(ToText(*axial.Serialize()), ToText(*doc.Get(3)));
    // Once changed, the member replaces the odd one-element array as a whole: both values are
    // written, the leading false included.
    axial.extend = {false, true};
    const COS::ObjectPtr extended = axial.Serialize();
    const COS::ObjectPtr written = extended->GetDictionary().Get("Extend");
    ASSERT_TRUE(written && written->IsArray() && written->GetArray().Count() == 2);
    EXPECT_FALSE(written->GetArray().Get(0)->ToBoolean());
    EXPECT_TRUE(written->GetArray().Get(1)->ToBoolean());

    ADP::Shading radial(doc, doc.Get(4));
    EXPECT_EQ(radial.extend, (std::array<bool, 2>{true, false}));
    EXPECT_EQ(ToText(*radial.Serialize()), ToText(*doc.Get(4)));
    // Both false is the default, so a change to it drops the key. Object 3 read as the same pair
    // but kept its [true], because there the member had not been changed.
    radial.extend = {false, false};
    EXPECT_FALSE(radial.Serialize()->GetDictionary().Get("Extend")) << "cleared: the key goes";
    radial.antiAlias = true;
    EXPECT_TRUE(radial.Serialize()->GetDictionary().Get("AntiAlias")->ToBoolean());
}

// Follows stream data through three stages: written untouched, decoded on request, and replaced.
// The first Serialize comes before GetData, so the unchanged write is checked without a decode
// having been asked for.
TEST(AdpShading, MeshDataStayEncodedUntilAskedFor)
{
    TextStore doc({{1, StreamText("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                                  "/BitsPerFlag 8 /Decode [0 1 0 1 0 1] /Filter /ASCIIHexDecode /Private (x)",
                                  "00 10 20 30 00 40 50 60 00 70 80 90>")}});
    const COS::ObjectPtr source = doc.Get(1);
    ADP::Shading mesh(doc, source);
    // One vertex takes 8 flag bits, two coordinates of 8 and one gray component of 8, together 32
    // bits or 4 bytes. The 12 decoded bytes are therefore three vertices, the first being 00 10 20
    // 30.
    EXPECT_EQ(mesh.RecordBits(), 32u);
    const COS::ObjectPtr saved = mesh.Serialize();
    EXPECT_EQ(saved->Text(), source->Text()) << "encoded bytes written while unchanged";
    EXPECT_EQ(ToText(*saved), ToText(*source));
    // The explicit length is needed because the data start with a zero byte; built from the
    // literal alone, the string would end there and be empty.
    EXPECT_EQ(mesh.GetData(), std::string("\x00\x10\x20\x30\x00\x40\x50\x60\x00\x70\x80\x90", 12));
    mesh.SetData(std::string(4, '\x01'));
    const COS::ObjectPtr changed = mesh.Serialize();
    EXPECT_EQ(changed->Text(), std::string(4, '\x01'));
    // The new bytes are stored plain, so Filter has to go with the old data; left in place, it
    // would make a reader decode them as hexadecimal text. Entries unrelated to the encoding, such
    // as Private, remain.
    EXPECT_FALSE(changed->GetDictionary().Get("Filter"));
    EXPECT_EQ(changed->GetDictionary().Get("Private")->Text(), "x");
}
