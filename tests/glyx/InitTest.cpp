#include <gtest/gtest.h>

#include "bast/Init.h"
#include "bast/Product.h"
#include "glyx/Errors.h"
#include "glyx/Init.h"

using namespace Corvane;

TEST(GlyxInit, HoldsOneReferenceOnTheCommonLibrary)
{
    ASSERT_FALSE(Bast::IsInitialized());
    EXPECT_EQ(Glyx::UnInitialize().LastCode(), "Glyx::notInitialized");

    EXPECT_TRUE(Glyx::Initialize().empty());
    EXPECT_TRUE(Glyx::Initialize().empty());
    EXPECT_TRUE(Bast::IsInitialized());
    EXPECT_TRUE(Bast::Initialize().empty());  // count 2
    EXPECT_TRUE(Glyx::UnInitialize().empty());
    EXPECT_TRUE(Glyx::UnInitialize().empty());  // releases its reference: count 1
    EXPECT_FALSE(Glyx::IsInitialized());
    EXPECT_TRUE(Bast::IsInitialized());
    EXPECT_TRUE(Bast::UnInitialize().empty());
    EXPECT_FALSE(Bast::IsInitialized());

    const Bast::Errors e = Glyx::UnInitialize();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_STREQ(e.back().function, "Corvane::Glyx::UnInitialize");
}

TEST(GlyxInit, ErrorCodeNamesAndVersion)
{
    const char* expected[] = {"Glyx::unknown",        "Glyx::notEnoughMemory", "Glyx::inconsistency",
                              "Glyx::wrongParam",     "Glyx::operationNotAvailable",
                              "Glyx::cannotMapCharacter", "Glyx::notInitialized",
                              "Glyx::notEnoughResources", "Glyx::wrongFormat", "Glyx::fileIO"};
    for (unsigned i = 0; i < 10; ++i) EXPECT_STREQ(Glyx::GetErrorCodeName(i), expected[i]);
    EXPECT_STREQ(Glyx::GetErrorCodeName(10), "");
    EXPECT_EQ(Glyx::GetVersion(), std::string(Bast::kOrganisationLegalName) + " Glyx Text Library 3.0.3");
}
