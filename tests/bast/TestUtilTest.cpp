// The shared test helpers whose failures would hide faults elsewhere: the
// error capture and the limited child runs of the hostile-input tests.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "bast/Error.h"
#include "tests/TestUtil.h"

using namespace Corvane;
namespace TU = Tavro::Test;

TEST(TestUtil, ErrorCaptureTellsNothingFromSomething)
{
    EXPECT_EQ(TU::CodeOf([] {}), TU::kNone);
    EXPECT_FALSE(TU::ErrorOf([] {}).has_value());
    EXPECT_TRUE(TU::Catch([] {}).empty());

    const auto raise = [] {
        Bast::Errors e(Bast::ToErrorInfo(Bast::wrongParam), "first", 1);
        e.emplace_back(Bast::ToErrorInfo(Bast::wrongFormat), "second", 2, L"bad value");
        throw e;
    };
    Bast::Errors raised;
    std::wstring data1;
    EXPECT_EQ(TU::CodeOf(raise, &raised), "Bast::wrongFormat");
    EXPECT_EQ(raised.size(), 2u);
    EXPECT_EQ(TU::CodeOf(raise, &data1), "Bast::wrongFormat");
    EXPECT_EQ(data1, L"bad value");
    ASSERT_TRUE(TU::ErrorOf(raise).has_value());
    EXPECT_EQ(TU::ErrorOf(raise)->front().code, "Bast::wrongParam");
}

TEST(TestUtil, LimitedChildReportsHowItEnded)
{
    const auto fine = TU::RunLimited([] { return 7; });
    EXPECT_TRUE(fine.exited);
    EXPECT_EQ(fine.exitCode, 7);
    EXPECT_GT(fine.maxRssKiB, 0);

    const auto raised =
        TU::RunLimited([]() -> int { throw Bast::Errors(Bast::ToErrorInfo(Bast::wrongParam), "f", 1); });
    EXPECT_EQ(raised.exitCode, TU::kChildRaised) << raised.Describe();

    // Spinning past the CPU limit ends the child by a signal after about that much CPU time (the
    // kernel checks the limit against its own clock, which the usage figures sample: on a loaded
    // machine they have been seen a tenth and more short of it, so half the limit is the bound).
    const auto spin = TU::RunLimited(
        [] {
            volatile unsigned long n = 0;
            for (;;) n = n + 1;
            return 0;
        },
        {0, 1});
    EXPECT_FALSE(spin.exited) << spin.Describe();
    EXPECT_TRUE(spin.signal == SIGXCPU || spin.signal == SIGKILL) << spin.Describe();
    EXPECT_GE(spin.cpuSeconds, 0.5) << spin.Describe();
}

TEST(TestUtil, LimitedChildCannotTakeMoreMemoryThanAllowed)
{
    if (TU::kAddressSanitizer) GTEST_SKIP() << "the address-space limit is off under AddressSanitizer";
    // 1 GiB touched page by page under a 256 MiB limit: the allocation fails in the child.
    const auto big = TU::RunLimited(
        [] {
            std::vector<char> block(std::size_t{1} << 30);
            std::memset(block.data(), 1, block.size());
            return block[12345] == 1 ? 0 : 1;
        },
        {256ull << 20, 5});
    EXPECT_EQ(big.exitCode, TU::kChildOutOfMemory) << big.Describe();
    EXPECT_LT(big.maxRssKiB, 256 * 1024) << big.Describe();
}
