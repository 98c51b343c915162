#include <gtest/gtest.h>

#include <stdlib.h>

#include "bast/Error.h"
#include "bast/Init.h"
#include "bast/Product.h"

using namespace Corvane;

TEST(BastInit, CountsAndLocale)
{
    ASSERT_FALSE(Bast::IsInitialized());
    EXPECT_EQ(Bast::UnInitialize().LastCode(), "Bast::notInitialized");
    EXPECT_THROW(Bast::GetStdLocale(), Bast::Errors);

    EXPECT_TRUE(Bast::Initialize().empty());
    EXPECT_TRUE(Bast::Initialize().empty());
    const locale_t loc = Bast::GetStdLocale();
    EXPECT_EQ(Bast::GetStdLocale(), loc);
    EXPECT_DOUBLE_EQ(::strtod_l("1.5", nullptr, loc), 1.5);

    EXPECT_TRUE(Bast::UnInitialize().empty());
    EXPECT_TRUE(Bast::IsInitialized());
    EXPECT_TRUE(Bast::UnInitialize().empty());
    EXPECT_FALSE(Bast::IsInitialized());
    const Bast::Errors third = Bast::UnInitialize();
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third.LastCode(), "Bast::notInitialized");
    EXPECT_STREQ(third.back().function, "Corvane::Bast::UnInitialize");
    try {
        Bast::GetStdLocale();
        FAIL();
    } catch (const Bast::Errors& e) {
        EXPECT_EQ(e.LastCode(), "Bast::notInitialized");
    }
}

TEST(BastInit, VersionTexts)
{
    const std::string legal = Bast::kOrganisationLegalName;
    EXPECT_EQ(Bast::MakeVersionString(nullptr, 10, 12), legal + "  10.0.12");
    EXPECT_EQ(Bast::MakeVersionString("T", 3, 8), legal + " T 3.0.8");
    EXPECT_EQ(Bast::GetVersion().substr(Bast::GetVersion().size() - 6), " 2.0.2");
}
