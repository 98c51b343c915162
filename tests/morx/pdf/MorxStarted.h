#pragma once
// A test suite with the conversion library (and the layers below it)
// started once for its lifetime.

#include <gtest/gtest.h>

#include <string>

#include "TestUtil.h"
#include "morx/Init.h"

namespace Tavro::Test {

class MorxStarted : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static TempDir temp("morx-pdf");
        const Corvane::Bast::Errors e = Corvane::Morx::Initialize({temp.WPath()}, temp.WPath(), nullptr);
        ASSERT_TRUE(e.empty()) << Describe(e);
    }
    static void TearDownTestSuite() { Corvane::Morx::UnInitialize(); }
};

// A stream object's text: the dictionary's entries with the data's Length.
inline std::string StreamObject(const std::string& dict, const std::string& data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

}  // namespace Tavro::Test
