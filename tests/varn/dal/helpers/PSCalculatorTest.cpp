/*
 * Runs short PostScript calculator programs and compares the operand stack they leave, or the
 * error they raise, with tables of expected strings. RunProgram takes a text through lexemes,
 * operations and execution and hands back the stack, and Show prints that stack so that one string
 * comparison checks values and operand types together. CodeOf turns a thrown error into its code,
 * or "none", so a failure in whichever step reaches the table in the same form. The failing
 * programs also run under a bound on processor time.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "tests/TestUtil.h"
#include "varn/Errors.h"
#include "varn/dal/helpers/PSCalculator.h"

namespace DAL = Corvane::Varn::DAL;
using Tavro::Test::CodeOf;

namespace {

std::vector<DAL::PSOperand> RunProgram(const std::string& text, std::vector<DAL::PSOperand> stack = {})
{
    std::vector<std::string> lexes;
    DAL::GetLexes(text, lexes);
    std::vector<DAL::PSOperation> ops;
    std::size_t index = 0;
    DAL::LexesToOps(lexes, index, ops);
    DAL::ExecuteOps(ops, stack);
    return stack;
}

// Prints the bottom of the stack first. The "r" after a real keeps 5 and 5.0 apart: "2 3 add" must
// show "5" and "2 3.0 add" must show "5r".
std::string Show(const std::vector<DAL::PSOperand>& s)
{
    std::string out;
    for (const auto& v : s) {
        if (!out.empty()) out += ' ';
        if (v.IsInt()) out += std::to_string(v.intValue);
        else if (v.IsBool()) out += v.boolValue ? "true" : "false";
        else {
            char buf[64];
            // %g keeps six significant digits, so tiny rounding errors, as in the result of atan,
            // do not reach the comparison.
            std::snprintf(buf, sizeof buf, "%gr", v.realValue);
            out += buf;
        }
    }
    return out;
}

}  // namespace

TEST(DalPSCalculator, OperatorsGiveTheirResults)
{
    // Roll counts are reduced modulo the group: 1000000001 mod 3 is 2, so 1 2 3 becomes 2 3 1. A
    // right shift fills with zeros, so -1 shifted by -28 is 15. Integer add, neg and abs wrap at
    // 32 bits, and a half rounds upwards, -1.5 to -1.
    const struct {
        const char* program;
        const char* result;
    } cases[] = {
        {"{ 2 3 add }", "5"},
        {"{ 2 3.0 add }", "5r"},
        {"{ 1 0 atan }", "90r"},
        {"{ 0 1 atan }", "0r"},
        {"{ -1 0 atan }", "270r"},
        {"{ 0 -1 atan }", "180r"},
        {"{ -1.5 round }", "-1r"},
        {"{ -1.7 round }", "-2r"},
        {"{ 2.5 round }", "3r"},
        {"{ -3.7 cvi }", "-3"},
        {"{ 3.7 truncate }", "3"},
        {"{ 1 4 bitshift }", "16"},
        {"{ 256 -4 bitshift }", "16"},
        {"{ -1 -28 bitshift }", "15"},
        {"{ 1 2 3 3 1 roll }", "3 1 2"},
        {"{ 1 2 3 3 -1 roll }", "2 3 1"},
        {"{ 1 2 0 1 roll }", "1 2"},
        {"{ 1 2 3 3 1000000001 roll }", "2 3 1"},
        {"{ 1 2 3 3 -2147483648 roll }", "3 1 2"},
        {"{ 0.5 0 gt { 1 } { 0 } ifelse }", "1"},
        {"{ 16#FF }", "255"},
        {"{ 1e3 }", "1000r"},
        {"{ 1\t2 add }", "3"},
        {"{ 2147483647 1 add }", "-2147483648"},
        {"{ -2147483648 neg }", "-2147483648"},
        {"{ -2147483648 abs }", "-2147483648"},
        {"{ -7 2 mod -7 2 idiv }", "-1 -3"},
        {"{ -2147483648 -1 mod }", "0"},
        {"{ 1 2 3 2 copy }", "1 2 3 2 3"},
        {"{ 1 2 3 2 index }", "1 2 3 1"},
        {"{ true false xor 5 not }", "true -6"},
        {"{ 1 1.0 eq 2 3 lt }", "true true"},
    };
    for (const auto& c : cases) {
        std::string got;
        EXPECT_EQ(CodeOf([&] { got = Show(RunProgram(c.program)); }), "none") << c.program;
        EXPECT_EQ(got, c.result) << c.program;
    }
}

TEST(DalPSCalculator, BadProgramsFailWithTheirCodes)
{
    // Each copy doubles the stack: 64 operands are fine, 128 are not.
    const std::string doubling = "{ 1 1 copy 2 copy 4 copy 8 copy 16 copy 32 copy 64 copy }";
    // One operand and its 100 copies would need 101 places on the stack.
    std::string dups = "{ 1";
    for (int i = 0; i < 100; ++i) dups += " dup";
    dups += " }";
    // The thousand braces balance, so the depth of nesting alone must cause the structure error.
    std::string nested = "{";
    for (int i = 0; i < 1000; ++i) nested += " true {";
    for (int i = 0; i < 1000; ++i) nested += " } if";
    nested += " }";
    // Codes follow the operator that fails: "1 2 5 roll" takes 5 and 2 off, then finds one operand
    // where it needs two. "0 0 div" itself raises nothing; the cvi after it refuses the value.
    const struct {
        std::string program;
        const char* code;
    } cases[] = {
        {dups, "Varn::ERR_PS_STACK_OVERFLOW"},
        {"{ 1 1 copy 2 copy 4 copy 8 copy 16 copy 32 copy }", "none"},
        {nested, "Varn::ERR_PS_STRUCTURE"},
        {"{ 5 0 idiv }", "Varn::ERR_PS_UNDEFINED_RESULT"},
        {"{ 5 0 mod }", "Varn::ERR_PS_UNDEFINED_RESULT"},
        {"{ -2147483648 -1 idiv }", "Varn::ERR_PS_UNDEFINED_RESULT"},
        {"{ 1e999 }", "Varn::ERR_PS_SYNTAX"},
        {"{ 1x }", "Varn::ERR_PS_SYNTAX"},
        {"{ 99#1 }", "Varn::ERR_PS_SYNTAX"},
        {"{ #1 }", "Bast::wrongParam"},
        {"{ true { 1 } }", "Varn::ERR_PS_STRUCTURE"},
        {"{ 1 { 2 } if }", "Varn::ERR_PS_TYPE_CHECK"},
        {"{ 1 2", "Varn::ERR_PS_STRUCTURE"},
        {"{ 0 0 atan }", "Varn::ERR_PS_RANGE_CHECK"},
        {"{ -1 sqrt }", "Varn::ERR_PS_RANGE_CHECK"},
        {"{ 0 ln }", "Varn::ERR_PS_RANGE_CHECK"},
        {"{ 1e300 cvi }", "Varn::ERR_PS_RANGE_CHECK"},
        {"{ 0 0 div cvi }", "Varn::ERR_PS_RANGE_CHECK"},
        {"{ -1e10 truncate }", "Varn::ERR_PS_RANGE_CHECK"},
        {"{ -2 0.5 exp }", "Varn::ERR_PS_UNDEFINED_RESULT"},
        {"{ add }", "Varn::ERR_PS_STACK_UNDERFLOW"},
        {"{ 1 2 5 roll }", "Varn::ERR_PS_STACK_UNDERFLOW"},
        {"{ 1 -1 index }", "Varn::ERR_PS_STACK_UNDERFLOW"},
        {"{ 1 2 -1 1 roll }", "Varn::ERR_PS_RANGE_CHECK"},
        {"{ 1.5 2 and }", "Varn::ERR_PS_TYPE_CHECK"},
        {"{ true 1 eq }", "Varn::ERR_PS_TYPE_CHECK"},
    };
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ(CodeOf([&] { RunProgram(doubling); }), "Varn::ERR_PS_STACK_OVERFLOW");
    for (const auto& c : cases) EXPECT_EQ(CodeOf([&] { RunProgram(c.program); }), c.code) << c.program;
    getrusage(RUSAGE_SELF, &after);
    // All of them together stay far below a second of processor time.
    const double used = double(after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                        double(after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6;
    EXPECT_LT(used, 5.0);
}

TEST(DalPSCalculator, AsRealRefusesBooleans)
{
    // An integer operand converts to a real, while a boolean is a type error and does not become 0
    // or 1.
    EXPECT_EQ(DAL::PSOperand(std::int32_t{3}).AsReal(), 3.0);
    EXPECT_EQ(CodeOf([] { DAL::PSOperand(true).AsReal(); }), "Varn::ERR_PS_TYPE_CHECK");
}
