/*
 * Checks how starts and stops of the library are counted, what its calls answer while it is
 * stopped, and how version texts are built. The count belongs to the whole process, so the first
 * test needs the library stopped on entry and pairs its two starts with two stops. The last test
 * drives the counting class directly, with small steps that count their runs or fail.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include "bast/Error.h"
#include "bast/Init.h"
#include "bast/Product.h"
#include "bast/RefCountedInit.h"

using namespace Corvane;

TEST(BastInit, CountsAndLocale)
{
    ASSERT_FALSE(Bast::IsInitialized());
    // Stopping a stopped library hands the error back, while asking for the locale raises it.
    EXPECT_EQ(Bast::UnInitialize().LastCode(), "Bast::notInitialized");
    EXPECT_THROW(Bast::GetStdLocale(), Bast::Errors);

    // The count goes to 1 and 2 here and back to 1 and 0 below, so the first stop leaves the
    // library initialized.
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
    // A null name still leaves both separating spaces, so two stand before the number.
    EXPECT_EQ(Bast::MakeVersionString(nullptr, 10, 12), legal + "  10.0.12");
    EXPECT_EQ(Bast::MakeVersionString("T", 3, 8), legal + " T 3.0.8");
    EXPECT_EQ(Bast::GetVersion().substr(Bast::GetVersion().size() - 6), " 2.0.2");
}

// The count behind every library's start and stop: only the first start and
// the last stop run their step, a failed first step leaves the library
// stopped (so a retry runs it again), a refused last step leaves it started.
TEST(BastInit, RefCountedStartAndStop)
{
    Bast::RefCountedInit count;
    const Bast::ErrorInfo tooMany = Bast::ToErrorInfo(Bast::notEnoughResources);
    const Bast::ErrorInfo notStarted = Bast::ToErrorInfo(Bast::notInitialized);
    // Serves as a failing start step and a failing stop step; its code in a result also proves
    // that the step ran.
    const auto fail = [] { return Bast::Errors(Bast::ToErrorInfo(Bast::wrongParam), "step", 1); };
    int starts = 0, stops = 0;
    const auto start = [&] { ++starts; return Bast::Errors(); };
    const auto stop = [&] { ++stops; return Bast::Errors(); };

    EXPECT_EQ(count.Stop("f", notStarted, stop).LastCode(), "Bast::notInitialized");
    EXPECT_EQ(count.Start("f", tooMany, fail).LastCode(), "Bast::wrongParam");
    EXPECT_FALSE(count.IsStarted());
    EXPECT_TRUE(count.Start("f", tooMany, start).empty());
    EXPECT_TRUE(count.Start("f", tooMany, fail).empty());  // counted only: the step does not run
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(count.Stop("f", notStarted, fail).empty());  // not the last
    EXPECT_EQ(count.Stop("f", notStarted, fail).LastCode(), "Bast::wrongParam");  // refused
    EXPECT_TRUE(count.IsStarted());
    EXPECT_TRUE(count.Stop("f", notStarted, stop).empty());
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(count.IsStarted());
    EXPECT_EQ(count.Stop("f", notStarted, stop).size(), 1u);
    EXPECT_EQ(stops, 1);
}
