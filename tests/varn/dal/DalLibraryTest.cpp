// Starting and stopping the document access layer: starts are counted, the
// first start's colour-kind preferences stay, and a stop the object model
// refuses leaves the layer started.

#include <gtest/gtest.h>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Library.h"
#include "varn/dal/Library.h"

namespace {

namespace Bast = Corvane::Bast;
namespace DAL = Corvane::Varn::DAL;
namespace ADP = Corvane::Varn::ADP;

Bast::Errors StartLayer(std::int32_t gray, std::int32_t rgb, std::int32_t cmyk, bool use)
{
    return DAL::Initialize({Bast::StrToWStr(TAVRO_TEST_DATA)}, L"", nullptr, gray, rgb, cmyk, use);
}

struct Preferences {
    std::int32_t gray, rgb, cmyk;
    bool use;
    bool operator==(const Preferences&) const = default;
};

Preferences Stored()
{
    return {DAL::GetPreferredGrayCSKind(), DAL::GetPreferredRGBCSKind(), DAL::GetPreferredCMYKCSKind(),
            DAL::GetUseCSKindPreferences()};
}

}  // namespace

TEST(DalLibrary, StartsAreCountedAndTheFirstKeepsItsPreferences)
{
    ASSERT_FALSE(DAL::IsInitialized()) << "an earlier test left the layer started";
    // Before any start the readers give the usual kinds.
    EXPECT_EQ(Stored(), (Preferences{1, 3, 6, true}));
    const Bast::Errors early = DAL::UnInitialize();
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early.front().code, "Varn::ERR_NOT_INITIALIZED");
    EXPECT_STREQ(early.front().function, "Corvane::Varn::DAL::UnInitialize");
    EXPECT_FALSE(DAL::IsInitialized());

    ASSERT_TRUE(StartLayer(2, 4, 6, false).empty());
    ASSERT_TRUE(StartLayer(1, 3, 6, true).empty());  // counted only
    EXPECT_EQ(Stored(), (Preferences{2, 4, 6, false}));
    EXPECT_TRUE(DAL::UnInitialize().empty());
    EXPECT_TRUE(DAL::IsInitialized()) << "one start is still open";
    EXPECT_TRUE(ADP::IsInitialized());

    // While a document of the object model lives, the last stop is refused
    // and the layer stays started; once it is gone the stop goes through.
    ADP::RegisterDocument();
    const Bast::Errors busy = DAL::UnInitialize();
    EXPECT_FALSE(busy.empty());
    EXPECT_TRUE(DAL::IsInitialized());
    ADP::UnregisterDocument();
    EXPECT_TRUE(DAL::UnInitialize().empty());
    EXPECT_FALSE(DAL::IsInitialized());
    EXPECT_FALSE(ADP::IsInitialized());
    // The preferences outlive the stop.
    EXPECT_EQ(Stored(), (Preferences{2, 4, 6, false}));

    // The usual preferences again, for the tests after.
    ASSERT_TRUE(StartLayer(1, 3, 6, true).empty());
    EXPECT_TRUE(DAL::UnInitialize().empty());
    EXPECT_EQ(Stored(), (Preferences{1, 3, 6, true}));
}
