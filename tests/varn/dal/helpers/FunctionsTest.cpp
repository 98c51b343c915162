#include <gtest/gtest.h>

#include <cmath>

#include "tests/varn/adp/GraphicsTestUtil.h"
#include "varn/adp/Function.h"
#include "varn/dal/helpers/Functions.h"

using namespace AdpTest;
namespace ADP = Corvane::Varn::ADP;
namespace DAL = Corvane::Varn::DAL;

namespace {

DAL::FunctionPtr FunctionAt(TextStore& store, std::uint64_t n)
{
    return DAL::FunctionPtr(store.doc->GetObjectPtr(COS::ObjID(n, 0)));
}

std::string Sampled(const std::string& entries, const std::string& data)
{
    return StreamText("/FunctionType 0 " + entries, data);
}

}  // namespace

TEST(DalFunctions, EvaluatesEveryType)
{
    TextStore store({
        {1, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"},
        {2, "<< /FunctionType 2 /Domain [-1 1] /C0 [0] /C1 [1] /N 0.5 >>"},
        {3, "<< /FunctionType 2 /Domain [0 1] /C0 [0.2] /C1 [1] /N 0.5 >>"},
        {4, "<< /FunctionType 3 /Domain [0 1] /Functions [5 0 R 6 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>"},
        {5, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] /N 1 >>"},
        {6, "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [2] /N 1 >>"},
        {7, Sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", std::string("\x00\xff", 2))},
        {8, Sampled("/Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8 /Encode [1 0 0 1]",
                    std::string("\x00\x40\x80\xff", 4))},
        {9, StreamText("/FunctionType 4 /Domain [0 1] /Range [0 10 0 10]", "{ 7 8 9 }")},
        {10, Sampled("/Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8", std::string("\x00\xff", 2))},
        {11, Sampled("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 12", std::string("\x00\x0f\xff", 3))},
        {12, StreamText("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 0 0 div }")},
        {13, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N -1 >>"},
    });
    Corvane::Varn::DAL::Functions f;
    auto one = [&](std::uint64_t n, std::vector<double> in) {
        std::vector<double> out;
        f.Execute(in, out, FunctionAt(store, n));
        return out;
    };
    EXPECT_DOUBLE_EQ(one(1, {0.25})[0], 0.25);
    EXPECT_DOUBLE_EQ(one(1, {-0.5})[0], 0.0);
    EXPECT_EQ(CodeOf([&] { one(2, {-1}); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_DOUBLE_EQ(one(3, {-1})[0], 0.2);
    EXPECT_DOUBLE_EQ(one(4, {0.5})[0], 1.0);  // the second subdomain
    EXPECT_DOUBLE_EQ(one(4, {1})[0], 2.0);
    EXPECT_DOUBLE_EQ(one(4, {0.25})[0], 0.0);
    EXPECT_NEAR(one(7, {0.25})[0], 0.25, 1e-12);
    // Encode [1 0] reverses the first input: (0, 0) reads sample (1, 0).
    EXPECT_NEAR(one(8, {0, 0})[0], 0x40 / 255.0, 1e-12);
    EXPECT_NEAR(one(8, {0.5, 0.5})[0], (0x00 + 0x40 + 0x80 + 0xff) / 4.0 / 255.0, 1e-12);
    EXPECT_EQ(one(9, {0}), (std::vector<double>{8, 9}));
    // A short sample stream reads as zeros beyond its end.
    EXPECT_DOUBLE_EQ(one(10, {1})[0], 0.0);
    EXPECT_NEAR(one(11, {1})[0], 0xfff / 4095.0, 1e-12);
    // Only finite results: NaN goes to the low end of Range.
    EXPECT_EQ(one(12, {0.5})[0], 0.0);
    EXPECT_TRUE(std::isfinite(one(13, {0.5})[0]));

    // The array form: tuples after each other, checks before any output.
    double in[5] = {0, 0, 1, 1, 0.5};
    double out[4] = {-1, -1, -1, -1};
    EXPECT_EQ(CodeOf([&] { f.Execute(FunctionAt(store, 8), in, 5, out, 4); }), "Varn::ERR_WRONG_PARAM");
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(CodeOf([&] { f.Execute(FunctionAt(store, 9), in, 2, out, 3); }), "Varn::ERR_SMALL_BUFFER");
    f.Execute(FunctionAt(store, 1), in + 2, 3, out, 3);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 0.5);
    EXPECT_EQ(DAL::GetFuncM(FunctionAt(store, 8)), 2u);
    EXPECT_EQ(DAL::GetFuncN(FunctionAt(store, 9)), 2u);
    EXPECT_EQ(DAL::GetFuncN(FunctionAt(store, 4)), 1u);
    EXPECT_EQ(CodeOf([&] { f.Execute(FunctionAt(store, 9), {0.5}); }), "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
}

TEST(DalFunctions, MalformedFunctionsAreRefusedBeforeReading)
{
    std::map<std::uint64_t, std::string> objects;
    // A chain of twelve stitching functions through indirect objects.
    for (std::uint64_t i = 1; i <= 12; ++i)
        objects[i] = "<< /FunctionType 3 /Domain [0 1] /Functions [" + std::to_string(i + 1) +
                     " 0 R] /Bounds [] /Encode [0 1] >>";
    objects[13] = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    objects[20] = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1] /N 1 >>";
    objects[21] = StreamText("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 1 { 2 } }");
    objects[22] = "<< /FunctionType 3 /Domain [0 1] /Functions [13 0 R 20 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>";
    TextStore store(objects);
    DAL::Functions f;
    std::vector<double> out;
    EXPECT_EQ(CodeOf([&] { f.Execute({0.5}, out, FunctionAt(store, 1)); }), "Varn::ERR_PDF_STRUCTURE");
    EXPECT_EQ(CodeOf([&] { f.Execute({0.5}, out, FunctionAt(store, 8)); }), "none");
    EXPECT_EQ(CodeOf([&] { f.Execute({0.5}, out, FunctionAt(store, 20)); }), "Varn::ERR_PDF_STRUCTURE");
    EXPECT_EQ(CodeOf([&] { f.Execute({0.5}, out, FunctionAt(store, 21)); }), "Varn::ERR_PS_STRUCTURE");
    // A sub-function whose output count differs from the first's.
    EXPECT_EQ(CodeOf([&] { f.Execute({0.9}, out, FunctionAt(store, 22)); }), "Varn::ERR_PDF_STRUCTURE");
    EXPECT_EQ(CodeOf([&] { f.Execute({0.5}, out, DAL::FunctionPtr()); }), "Varn::ERR_WRONG_PARAM");
}

// The frame's checks come first: an output count of 0 ends a call before
// the function's own kind is looked at, so even a function that cannot be
// evaluated gives no error; with room for outputs, the kind's checks speak.
TEST(DalFunctions, NoOutputsEndTheCallBeforeTheKindIsChecked)
{
    TextStore store({
        {1, "<< /FunctionType 2 /Domain [0 1 0 1] /C0 [0] /C1 [1] /N 1 >>"},
        {2, "<< /FunctionType 3 /Domain [0 1 0 1] /Functions [3 0 R] /Bounds [] /Encode [0 1] >>"},
        {3, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"},
        {4, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 /Range [0 1 0 1] >>"},
    });
    DAL::Functions f;
    const double in[2] = {0.5, 0.5};
    double out[2] = {-1, -1};
    for (const std::uint64_t n : {1, 2}) {
        EXPECT_EQ(CodeOf([&] { f.Execute(FunctionAt(store, n), in, 2, out, 0); }), "none") << n;
        EXPECT_EQ(out[0], -1) << n;
        // Two inputs are one tuple of a two-pair Domain: room for one output
        // is enough, and the one-input kinds refuse the pairs.
        for (const std::uint32_t room : {1u, 2u})
            EXPECT_EQ(CodeOf([&] { f.Execute(FunctionAt(store, n), in, 2, out, room); }), "Varn::ERR_WRONG_PARAM")
                << n << " " << room;
        EXPECT_EQ(out[0], -1) << n;
    }
    // A Range that is not one pair per output.
    EXPECT_EQ(CodeOf([&] { f.Execute(FunctionAt(store, 4), in, 1, out, 1); }), "Varn::ERR_PDF_STRUCTURE");
}
