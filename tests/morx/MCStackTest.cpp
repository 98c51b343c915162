// The marked-content stack over parsed content: nesting, ActualText spans,
// the program's own tags, and form brackets.

#include <gtest/gtest.h>

#include <string>

#include "TestUtil.h"
#include "morx/Init.h"
#include "morx/pdf/MCStack.h"
#include "varn/adp/content/Content.h"
#include "varn/adp/content/Operator.h"
#include "varn/cos/Content.h"
#include "varn/cos/Object.h"

namespace {

using namespace Corvane;
namespace Content = Varn::ADP::Content;
using Morx::PDF::MCStack;

// Feeds short pieces of page content to the marked-content stack and compares the state left at
// the end. Run parses the text into typed operators and forwards them to the matching stack calls,
// so parser and stack are tested together, while RawItems hands untyped items straight to
// PushItem. The library is started once before the first test and stopped after the last; the
// tests share that start but build their own stacks.
class MorxMCStack : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static, because the library goes on using this folder after the function returns, until
        // the suite is torn down.
        static Tavro::Test::TempDir temp("morx-mc");
        const Bast::Errors e = Morx::Initialize({temp.WPath()}, temp.WPath(), nullptr);
        ASSERT_TRUE(e.empty()) << Tavro::Test::Describe(e);
    }
    static void TearDownTestSuite() { Morx::UnInitialize(); }

    // Feeds the content's marked-content operators to the stack; in these
    // scripts q and Q stand for entering and leaving a form.
    static void Run(MCStack& stack, const std::string& content)
    {
        const auto ops = Content::ReadOperators(content, 7);
        for (const auto& op : ops) {
            switch (op->GetType()) {
            // The casts rely on the case label: GetType() has to name the operator before it is
            // treated as that class.
            case Content::Code::BMC: stack.Push(static_cast<const Content::Operator_BMC&>(*op)); break;
            case Content::Code::BDC: stack.PushWithProperties(static_cast<const Content::Operator_BDC&>(*op)); break;
            case Content::Code::EMC: stack.Pop(); break;
            case Content::Code::q: stack.Save(); break;
            case Content::Code::Q: stack.Restore(); break;
            // Other operators in a script are skipped and leave the stack as it is.
            default: break;
            }
        }
    }
};

TEST_F(MorxMCStack, StateAfterContent)
{
    struct Case {
        const char* content;
        const wchar_t* actualText;
        bool doNotConvert;
        bool invisible;
        std::size_t depth;
    };
    // DoNotConvert nests: after two BMC and one EMC it still holds, and the second EMC clears it.
    // ActualText counts just for a Span whose property list is written in place and whose value is
    // a string; text with a line break is dropped, while a tab is kept. An inner section without
    // its own text keeps the outer one, and closing an inner Span brings "x" back after "y". Q
    // returns to the depth before q, so two sections left open inside a form still end at depth 1.
    const Case cases[] = {
        {"EMC", L"", false, false, 0},
        {"/Morx::DoNotConvert BMC /Morx::DoNotConvert BMC EMC", L"", true, false, 1},
        {"/Morx::DoNotConvert BMC /Morx::DoNotConvert BMC EMC EMC", L"", false, false, 0},
        {"/Morx::ConvertInvisibleText BMC", L"", false, true, 1},
        {"/Span <</ActualText (abc)>> BDC", L"abc", false, false, 1},
        {"/Span <</ActualText (abc)>> BDC /X BMC", L"abc", false, false, 2},
        {"/Span <</ActualText (abc)>> BDC /X BMC EMC EMC", L"", false, false, 0},
        {"/Span <</ActualText <FEFF00410042>>> BDC", L"AB", false, false, 1},
        {"/Span <</ActualText (a\\nb)>> BDC", L"", false, false, 1},
        {"/Span <</ActualText (a\\tb)>> BDC", L"a\tb", false, false, 1},
        {"/Span <</ActualText ()>> BDC", L"", false, false, 1},
        {"/Span <</ActualText /abc>> BDC", L"", false, false, 1},
        {"/Span /P0 BDC", L"", false, false, 1},
        {"/P <</ActualText (abc)>> BDC", L"", false, false, 1},
        {"/Morx::DoNotConvert <<>> BDC", L"", false, false, 1},
        {"/Span <</ActualText (x)>> BDC /Span <</ActualText (y)>> BDC EMC", L"x", false, false, 1},
        // An extra EMC inside a form clears the state but cannot reach
        // the sections outside; leaving the form brings them back.
        {"/Morx::DoNotConvert BMC /Span <</ActualText (t)>> BDC q EMC", L"", false, false, 5},
        {"/Morx::DoNotConvert BMC /Span <</ActualText (t)>> BDC q EMC EMC Q", L"t", true, false, 2},
        {"/Morx::DoNotConvert BMC q /Morx::ConvertInvisibleText BMC /A BMC Q", L"", true, false, 1},
    };
    for (const Case& c : cases) {
        MCStack stack;
        Run(stack, c.content);
        EXPECT_EQ(stack.GetActualText(), c.actualText) << c.content;
        EXPECT_EQ(stack.GetDoNotConvert(), c.doNotConvert) << c.content;
        EXPECT_EQ(stack.GetConvertInvisibleText(), c.invisible) << c.content;
        EXPECT_EQ(stack.Depth(), c.depth) << c.content;
    }
}

TEST_F(MorxMCStack, RestoreWithoutSave)
{
    MCStack stack;
    // Restore needs a matching Save; without one it throws instead of popping a section.
    EXPECT_EQ(Tavro::Test::CodeOf([&] { stack.Restore(); }), "Morx::inconsistency");
    Run(stack, "/Morx::DoNotConvert BMC q");
    stack.Restore();
    EXPECT_TRUE(stack.GetDoNotConvert());
    EXPECT_EQ(Tavro::Test::CodeOf([&] { stack.Restore(); }), "Morx::inconsistency");
    // The refused Restore took nothing away: the section opened before q is still there.
    EXPECT_EQ(stack.Depth(), 1u);
    // Clear drops sections that were never closed, together with the flag they had set.
    stack.Clear();
    EXPECT_EQ(stack.Depth(), 0u);
    EXPECT_FALSE(stack.GetDoNotConvert());
}

TEST_F(MorxMCStack, RawItems)
{
    using Varn::COS::Content::Operator;
    struct Case {
        Operator item;
        bool doNotConvert;
        std::size_t depth;
    };
    // BMC adds a level even when its operand is a string, missing or followed by another, so the
    // EMC that comes later closes its own section and not an outer one. The flag needs the tag as
    // a name: the same letters as a string do not set it, nor does BDC without its properties. Tj
    // opens no section, so the depth stays 0.
    const Case cases[] = {
        {Operator("BMC", {Varn::COS::NewName("Morx::DoNotConvert")}), true, 1},
        {Operator("BMC", {Varn::COS::NewString("Morx::DoNotConvert")}), false, 1},
        {Operator("BMC", {}), false, 1},
        {Operator("BMC", {Varn::COS::NewName("A"), Varn::COS::NewObject(std::int64_t(1))}),
         false, 1},
        {Operator("BDC", {Varn::COS::NewName("Morx::DoNotConvert")}), false, 1},
        {Operator("Tj", {}), false, 0},
    };
    for (const Case& c : cases) {
        MCStack stack;
        stack.PushItem(c.item);
        EXPECT_EQ(stack.GetDoNotConvert(), c.doNotConvert) << c.item.keyword;
        EXPECT_EQ(stack.Depth(), c.depth) << c.item.keyword;
    }
}

}  // namespace
