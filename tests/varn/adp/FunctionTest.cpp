/*
 * Builds PDF function objects from text, constructs ADP::Function from them and checks what is
 * refused, what is held and what is written back. A TextStore maps object numbers to PDF text,
 * doc.Get hands over one object, the constructor parses it, and CodeOf turns an error raised on
 * the way into a string to compare. Accepted functions go on to getters such as GetEncode and
 * GetC0, which fill in defaults, and to Serialize, which keeps entries in the form they were read.
 * Construction does not follow a chain of referenced sub-functions, so cycles are found by a
 * separate call to CheckNesting.
 */
#include <gtest/gtest.h>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "varn/adp/Function.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;
using Tavro::Test::kNone;

TEST(AdpFunction, ValidationRefusesWhatCannotBeEvaluated)
{
    // The counts have to agree with each other. A stitching function with k sub-functions needs
    // k-1 bounds and 2k encode numbers: two functions with one bound and four numbers pass, while
    // two functions with no bound, or one function with three numbers, are refused. A sampled
    // function needs one Size entry per Domain pair, so two inputs with Size [2] are refused.
    // Types 0 and 4 must also be streams with a Range, and type 2 must not be a stream.
    const struct {
        std::string body;
        const char* code;
    } cases[] = {
        {"<< /FunctionType 2 /Domain [0 1] /N 1 >>", "none"},
        {"<< /FunctionType 2.0 /Domain [0 1] /N 1 >>", "none"},
        {"<< /FunctionType 1 /Domain [0 1] /N 1 >>", "Varn::ERR_PDF_SYNTAX"},
        {"<< /FunctionType 5 /Domain [0 1] /N 1 >>", "Varn::ERR_PDF_SYNTAX"},
        {"<< /FunctionType 2 /Domain [0 1 2] /N 1 >>", "Varn::ERR_PDF_SYNTAX"},
        {"<< /FunctionType 2 /Domain [] /N 1 >>", "Varn::ERR_PDF_SYNTAX"},
        {"<< /FunctionType 2 /Domain [0 1] >>", "Varn::ERR_PDF_SYNTAX"},
        {"<< /FunctionType 2 /Domain [0 1] /Range [0] /N 1 >>", "Varn::ERR_PDF_SYNTAX"},
        {StreamText("/FunctionType 2 /Domain [0 1] /N 1", ""), "Varn::ERR_PDF_SYNTAX"},
        {"<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "Varn::ERR_PDF_SYNTAX"},
        {StreamText("/FunctionType 4 /Domain [0 1]", "{}"), "Varn::ERR_PDF_SYNTAX"},
        {StreamText("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", "ab"), "none"},
        {StreamText("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 3", "ab"),
         "Varn::ERR_PDF_SYNTAX"},
        {StreamText("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8", ""),
         "Varn::ERR_PDF_SYNTAX"},
        {StreamText("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2] /BitsPerSample 8", ""),
         "Varn::ERR_PDF_SYNTAX"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R 2 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>", "none"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R] /Bounds [] /Encode [0 1] >>", "none"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R 2 0 R] /Bounds [] /Encode [0 1 0 1] >>",
         "Varn::ERR_PDF_SYNTAX"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R] /Bounds [] /Encode [0 1 0] >>", "Varn::ERR_PDF_SYNTAX"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions 3 0 R /Bounds [] /Encode [0 1] >>", "none"},
    };
    for (const auto& c : cases) {
        // Object 1 is the one under test. Object 2 is a valid sub-function for the stitching rows,
        // and object 3 lets the last row give its Functions array by reference.
        TextStore doc({{1, c.body}, {2, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}, {3, "[2 0 R]"}});
        EXPECT_EQ(CodeOf([&] { ADP::Function(doc, doc.Get(1)); }), c.code) << c.body;
    }
}

TEST(AdpFunction, DefaultsStandInForAbsentOrMalformedEntries)
{
    // Object 1 has two inputs and two outputs but three bytes of data. Object 2 has an Encode of
    // odd length, object 3 has a C0 too short for the two outputs its Range declares, and object 4
    // leaves out both C0 and C1.
    TextStore doc({{1, StreamText("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 2] /Size [3 5] /BitsPerSample 8 "
                                  "/Order 2 /Private (kept)",
                                  "abc")},
                   {2, StreamText("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 "
                                  "/Encode [0 1 2] /Decode [1 0]",
                                  "ab")},
                   {3, "<< /FunctionType 2 /Domain [0 1] /Range [0 1 0 1] /C0 [0] /N 1 >>"},
                   {4, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}});
    ADP::Function sampled(doc, doc.Get(1));
    // The default maps each input onto its sample indices, 0 to size-1, so sizes 3 and 5 give 0 2
    // 0 4.
    EXPECT_EQ(sampled.GetEncode(), (std::vector<double>{0, 2, 0, 4}));
    EXPECT_EQ(sampled.GetDecode(), sampled.range);
    // 3 * 5 grid points times 2 outputs at 8 bits make 240 bits, or 30 bytes.
    EXPECT_EQ(sampled.SampleBytes(), 30u);
    EXPECT_EQ(sampled.GetSamples(), std::string("abc") + std::string(27, '\0')) << "short data padded";
    const COS::ObjectPtr out = sampled.Serialize();
    EXPECT_FALSE(out->GetDictionary().Get("Encode")) << "a default is not written";
    EXPECT_EQ(out->GetDictionary().Get("Private")->Text(), "kept");
    // The padding exists in what GetSamples returns; the stream is saved with its three original
    // bytes.
    EXPECT_EQ(out->Text(), "abc");
    EXPECT_EQ(sampled.GetOrder(), 1) << "an Order other than 1 or 3";
    EXPECT_EQ(out->GetDictionary().Get("Order")->ToDouble(), 2) << "written back as read";
    ADP::Function wrongEncode(doc, doc.Get(2));
    // Three numbers do not fit one input, which needs two, so the default for Size [2] applies.
    // Decode has the right count and is kept, although it runs from high to low.
    EXPECT_EQ(wrongEncode.GetEncode(), (std::vector<double>{0, 1}));
    EXPECT_EQ(wrongEncode.GetDecode(), (std::vector<double>{1, 0}));
    ADP::Function exponential(doc, doc.Get(3));
    EXPECT_TRUE(exponential.GetC0().empty()) << "C0 of another count than the outputs";
    ADP::Function plain(doc, doc.Get(4));
    // With neither a Range nor a C0 or C1, the function has one output running from 0 to 1. The
    // round trip below shows that these defaults are not added to the dictionary.
    EXPECT_EQ(plain.GetC0(), std::vector<double>{0});
    EXPECT_EQ(plain.GetC1(), std::vector<double>{1});
    EXPECT_EQ(ToText(*plain.Serialize()), ToText(*doc.Get(4)));
}

// The sizes come from the file, so their product has to be checked before any buffer is made from
// it. [65536 65536 65536] asks for 2^48 grid points, times 2 outputs of 4 bytes each: 2^51 bytes.
// That product is a multiple of 2^32, so 32-bit arithmetic would wrap it to zero.
TEST(AdpFunction, HostileSampleSizesAreRefusedWithoutAllocating)
{
    // Each list has three entries to match the three Domain pairs; otherwise the count check would
    // refuse it and the size check would go untested. The last two cover a negative and a zero
    // size.
    const char* sizes[] = {"[65536 65536 65536]", "[2147483647 2147483647 2147483647]", "[-1 2 2]", "[4 0 4]"};
    for (const char* size : sizes) {
        // The constructor runs under a memory limit of 64 MiB. The lambda reports through its
        // return value, 0 for the expected code and 1 for any other, and the expectation is made
        // outside on the result.
        const Tavro::Test::ChildResult r = Tavro::Test::RunLimited(
            [&] {
                TextStore doc({{1, StreamText(std::string("/FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1 0 1] "
                                                          "/BitsPerSample 32 /Size ") +
                                                  size,
                                              "x")}});
                return CodeOf([&] { ADP::Function(doc, doc.Get(1)); }) == "Varn::ERR_PDF_SYNTAX" ? 0 : 1;
            },
            {64ull << 20, 5});
        // These limits repeat the ones given to RunLimited above; change both together.
        EXPECT_TRUE(r.WithinLimits({64ull << 20, 5})) << size << ": " << r.Describe();
    }
}

// A sample count or depth beyond every integer cannot be evaluated either.
TEST(AdpFunction, SampleCountsAndDepthsBeyondEveryIntegerAreRefusedAsSyntax)
{
    // About 10^23, while the largest unsigned 64-bit integer is about 1.8 * 10^19.
    const std::string huge = "99999999999999999999999";
    // Sizes and depths treat large numbers differently. 4294967298 is 2^32 + 2 and is refused as a
    // size, though its low 32 bits would give a plausible 2. 4294967304 is 2^32 + 8 and is
    // accepted as a depth, because the depth is taken from the low eight bits. A depth that fits
    // no integer is refused with either sign.
    const struct {
        std::string entries;
        const char* code;
    } cases[] = {
        {"/Size [" + huge + "] /BitsPerSample 8", "Varn::ERR_PDF_SYNTAX"},
        {"/Size [2 0 R] /BitsPerSample 8", "Varn::ERR_PDF_SYNTAX"},
        {"/Size 3 0 R /BitsPerSample 8", "Varn::ERR_PDF_SYNTAX"},
        {"/Size [4294967298] /BitsPerSample 8", "Varn::ERR_PDF_SYNTAX"},
        {"/Size [2] /BitsPerSample " + huge, "Varn::ERR_PDF_SYNTAX"},
        {"/Size [2] /BitsPerSample -" + huge, "Varn::ERR_PDF_SYNTAX"},
        {"/Size [2] /BitsPerSample 4294967304", "none"},
    };
    for (const auto& c : cases) {
        // Objects 2 and 3 bring in the huge number by reference, once as an element of Size and
        // once as the whole array, so resolving a reference must not get around the check.
        TextStore doc({{1, StreamText("/FunctionType 0 /Domain [0 1] /Range [0 1] " + c.entries, "ab")},
                       {2, huge},
                       {3, "[" + huge + "]"}});
        EXPECT_EQ(CodeOf([&] { ADP::Function(doc, doc.Get(1)); }), c.code) << c.entries;
    }
}

// The samples are read at the low eight bits of the depth; the number read
// is written back.
TEST(AdpFunction, SampleDepthIsWrittenBackAsRead)
{
    // 264 is 256 + 8, so its low eight bits are 8. In the last row the depth is a reference to
    // object 2, and the reference itself has to be written back, not the number it leads to. The
    // trailing space is part of what ToText produces.
    const struct {
        const char* given;
        const char* written;
    } cases[] = {{"264", "264 "}, {"4294967304", "4294967304 "}, {"8", "8 "}, {"2 0 R", "2 0 R "}};
    for (const auto& c : cases) {
        TextStore doc({{1, StreamText(std::string("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] "
                                                  "/BitsPerSample ") +
                                          c.given,
                                      "ab")},
                       {2, "264"}});
        ADP::Function f(doc, doc.Get(1));
        EXPECT_EQ(f.bitsPerSample, 8) << c.given;
        // Two samples of one output at the effective 8 bits take two bytes; computing with the
        // number as given, 264, would ask for 66.
        EXPECT_EQ(f.SampleBytes(), 2u) << c.given;
        EXPECT_EQ(ToText(*f.Serialize()->GetDictionary().Get("BitsPerSample")), c.written) << c.given;
    }
}

TEST(AdpFunction, StitchingNestingIsCapped)
{
    // A cycle through references loads lazily and is found by CheckNesting;
    // direct nesting beyond the cap is refused while it is built.
    TextStore doc({{1, "<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R] /Bounds [] /Encode [0 1] >>"},
                   {2, "<< /FunctionType 3 /Domain [0 1] /Functions [1 0 R] /Bounds [] /Encode [0 1] >>"},
                   {3, "<< /FunctionType 3 /Domain [0 1] /Functions [4 0 R 4 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>"},
                   {4, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}});
    // Objects 1 and 2 name each other as sub-function. Constructing the first one still ends,
    // because a reference is not followed at that point.
    ADP::Function cyclic(doc, doc.Get(1));
    EXPECT_EQ(CodeOf([&] { cyclic.CheckNesting(); }), "Varn::ERR_PDF_STRUCTURE");
    // Object 3 reaches object 4 along two branches. A check that remembered each object visited,
    // instead of those on the current path, would mistake this for a cycle.
    ADP::Function shared(doc, doc.Get(3));
    EXPECT_EQ(CodeOf([&] { shared.CheckNesting(); }), kNone) << "one function used twice is no cycle";
    std::string nested = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";
    // Wraps the exponential function in 20 stitching functions written in place. The number must
    // stay above the nesting cap, or the text below becomes a legal function and the test fails.
    for (int i = 0; i < 20; ++i)
        nested = "<< /FunctionType 3 /Domain [0 1] /Functions [" + nested + "] /Bounds [] /Encode [0 1] >>";
    TextStore deep({{1, nested}});
    // The innermost parent refuses the sub-function the cap cut off.
    EXPECT_NE(CodeOf([&] { ADP::Function(deep, deep.Get(1)); }), kNone);
}

// The keys a function needs are read strictly: a value of another kind is
// refused by the reader of its kind, before the function's own checks.
TEST(AdpFunction, StrictKeysOfTheWrongKindAreRefusedByTheirReader)
{
    const std::string sampled = "/FunctionType 0 /Domain [0 1] /Range [0 1] ";
    const std::string stitching = "<< /FunctionType 3 /Domain [0 1] /Functions [2 0 R] ";
    // The second column names the function that raised the error, which shows the order of the
    // checks. FunctionType 1 with Domain /D is wrong twice, yet the constructor reports it, so the
    // type is judged before Domain is read. Range 9 0 R points to an object the store does not
    // have, and that too is refused by the constructor.
    const struct {
        std::string body;
        const char* function;
    } cases[] = {
        {"<< /FunctionType (x) /Domain [0 1] /N 1 >>", "Corvane::Varn::ADP::GetInteger"},
        {"<< /FunctionType 2 /Domain /D /N 1 >>", "Corvane::Varn::ADP::GetArrayOfDoubleT1"},
        {"<< /FunctionType 2 /Domain [0 (1)] /N 1 >>", "Corvane::Varn::ADP::GetDouble"},
        {"<< /FunctionType 2 /Domain [0 1] /Range [0 /one] /N 1 >>", "Corvane::Varn::ADP::GetDouble"},
        {"<< /FunctionType 2 /Domain [0 1] /N (x) >>", "Corvane::Varn::ADP::GetDouble"},
        {"<< /FunctionType 2 /Domain [0 1] /N 4 0 R >>", "Corvane::Varn::ADP::GetDouble"},
        {StreamText(sampled + "/Size (2) /BitsPerSample 8", "ab"), "Corvane::Varn::ADP::GetArrayOfIntegerT1"},
        {StreamText(sampled + "/Size [/two] /BitsPerSample 8", "ab"), "Corvane::Varn::ADP::GetInteger"},
        {StreamText(sampled + "/Size [2] /BitsPerSample /B", "ab"), "Corvane::Varn::ADP::GetInteger"},
        {stitching + "/Bounds (b) /Encode [0 1] >>", "Corvane::Varn::ADP::GetArrayOfDoubleT1"},
        {stitching + "/Bounds [] /Encode [0 /e] >>", "Corvane::Varn::ADP::GetDouble"},
        // The function's own refusals stay its own.
        {"<< /FunctionType 1 /Domain /D /N 1 >>", "Corvane::Varn::ADP::Function::Function"},
        {"<< /FunctionType 2 /Domain [0 1] /Range 9 0 R /N 1 >>", "Corvane::Varn::ADP::Function::Function"},
    };
    for (const auto& c : cases) {
        // Object 4 is a name, so the row with /N 4 0 R shows that the kind is checked after the
        // reference is resolved.
        TextStore doc({{1, c.body}, {2, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}, {4, "/N"}});
        Corvane::Bast::Errors raised;
        EXPECT_EQ(CodeOf([&] { ADP::Function(doc, doc.Get(1)); }, &raised), "Varn::ERR_PDF_SYNTAX") << c.body;
        // The last error is read below, and calling back() on an empty container is undefined, so
        // the test stops here if nothing was recorded.
        ASSERT_FALSE(raised.empty()) << c.body;
        ASSERT_NE(raised.back().function, nullptr);
        // Going through std::string compares the text; two plain character pointers would be
        // compared by address.
        EXPECT_EQ(std::string(raised.back().function), c.function) << c.body;
    }
    // The sample depth keeps the low eight bits of its integer: 264 is 8.
    TextStore doc({{1, StreamText(sampled + "/Size [2] /BitsPerSample 264", "ab")},
                   {2, StreamText(sampled + "/Size [2] /BitsPerSample 259", "ab")}});
    EXPECT_EQ(ADP::Function(doc, doc.Get(1)).bitsPerSample, 8);
    // 259 is 256 + 3, and a depth of 3 is not one that samples may have.
    EXPECT_EQ(CodeOf([&] { ADP::Function(doc, doc.Get(2)); }), "Varn::ERR_PDF_SYNTAX");
}

// The optional arrays are read leniently: one holding something other than a
// number keeps the numbers before it (its count checks apply to those), and
// the file's value is written back as it stands.
TEST(AdpFunction, OptionalArraysKeepTheirLeadingNumbers)
{
    const std::string sampled = "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 ";
    // Which columns count depends on the type: type 0 rows are compared on encode, decode and
    // order, the others on c0 and c1. Cutting comes before counting: Encode [0 /x 3] becomes [0],
    // one number where two are needed, so the default {0, 1} applies. Order 259 is 256 + 3 and
    // gives 3, while 258 gives 2, which is no valid order and falls back to 1.
    const struct {
        std::string body;
        std::vector<double> encode, decode, c0, c1;
        std::int32_t order;
    } cases[] = {
        {"<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0.2 (x) 1] /C1 [0.8 /y] >>", {}, {}, {0.2}, {0.8}, 1},
        {"<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0 (x)] /C1 [1 1] >>", {}, {}, {0, 0}, {1, 1}, 1},
        // Counted after the cut: two numbers for one output, then a C1 of
        // another count than the C0 in force.
        {"<< /FunctionType 2 /Domain [0 1] /Range [0 1] /N 1 /C0 [0.5 0.5 /z] >>", {}, {}, {}, {1}, 1},
        {"<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0.5 /z] /C1 [1 1 /z] >>", {}, {}, {0.5}, {}, 1},
        {StreamText(sampled + "/Encode [0 3 /x] /Decode [1 0 null]", "ab"), {0, 3}, {1, 0}, {0}, {1}, 1},
        {StreamText(sampled + "/Encode [0 /x 3] /Decode [(d)]", "ab"), {0, 1}, {0, 1}, {0}, {1}, 1},
        // The order at the low eight bits of its integer, as the depth.
        {StreamText(sampled + "/Order 259", "ab"), {0, 1}, {0, 1}, {0}, {1}, 3},
        {StreamText(sampled + "/Order 258", "ab"), {0, 1}, {0, 1}, {0}, {1}, 1},
    };
    for (const auto& c : cases) {
        TextStore doc({{1, c.body}});
        ADP::Function f(doc, doc.Get(1));
        if (f.type == 0) {
            EXPECT_EQ(f.GetEncode(), c.encode) << c.body;
            EXPECT_EQ(f.GetDecode(), c.decode) << c.body;
            EXPECT_EQ(f.GetOrder(), c.order) << c.body;
        } else {
            EXPECT_EQ(f.GetC0(), c.c0) << c.body;
            EXPECT_EQ(f.GetC1(), c.c1) << c.body;
        }
        // Holds for the cut and rejected arrays too: what the getters return does not affect the
        // saved text until a member is changed.
        EXPECT_EQ(ToText(*f.Serialize()), ToText(*doc.Get(1))) << "as read: " << c.body;
    }
    // A changed array is written anew.
    TextStore doc({{1, "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0.2 (x)] >>"}});
    ADP::Function f(doc, doc.Get(1));
    // Assigning the member replaces the whole entry, so the string that followed 0.2 in the source
    // is gone from the output.
    f.c0 = {0.25};
    EXPECT_EQ(ToText(*f.Serialize()->GetDictionary().Get("C0")), "[ 0.25 ] ");
}
