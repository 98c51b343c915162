/*
 * Pins the numbers and names of the Varn error codes, how a code is looked up in an error list,
 * and what the guard macros turn exceptions into. Expected values are mostly literal, so
 * renumbering or renaming a code checked here fails.
 */
#include <gtest/gtest.h>

#include "varn/Errors.h"

using namespace Corvane;

TEST(VarnErrors, Names)
{
    EXPECT_STREQ(Varn::GetErrorCodeName(1), "Varn::ERR_UNKNOWN");
    EXPECT_STREQ(Varn::GetErrorCodeName(26), "Varn::ERR_PDF_WRONG_PASSWORD");
    EXPECT_STREQ(Varn::GetErrorCodeName(45), "Varn::ERR_FORM_NO_DATA");
    EXPECT_STREQ(Varn::GetErrorCodeName(Varn::ERR_WRONG_PARAM), "Varn::ERR_WRONG_PARAM");
    // Names exist from 1 to 45; just outside that range the result is an empty string, which
    // EXPECT_STREQ tells apart from null.
    EXPECT_STREQ(Varn::GetErrorCodeName(0), "");
    EXPECT_STREQ(Varn::GetErrorCodeName(46), "");
}

TEST(VarnErrors, CheckLooksAtTheLastRecord)
{
    Bast::Errors e(Varn::ToErrorInfo(Varn::ERR_PDF_SYNTAX), "f", 1);
    e.emplace_back(Varn::ToErrorInfo(Varn::ERR_PDF_NO_SEC_HANDLER), "g", 2);
    EXPECT_TRUE(Varn::CheckErrorCode(e, 27));
    EXPECT_FALSE(Varn::CheckErrorCode(e, 26));
    EXPECT_FALSE(Varn::CheckErrorCode(e, Varn::ERR_PDF_SYNTAX));
    EXPECT_FALSE(Varn::CheckErrorCode(Bast::Errors(), 27));
    Bast::Errors bast(Bast::ToErrorInfo(Bast::wrongFormat), "h", 3);
    // A Bast record must match no Varn number, so the lookup cannot go by a bare number shared
    // between modules.
    for (unsigned c = 1; c <= 45; ++c) EXPECT_FALSE(Varn::CheckErrorCode(bast, c));
}

TEST(VarnErrors, GuardTranslatesForeignExceptions)
{
    auto run = [](auto body) -> std::string {
        try {
            CORVANE_GUARD_BEGIN
            body();
            VARN_GUARD_END("Corvane::Varn::Test")
        } catch (const Bast::Errors& e) {
            return e.back().code;
        }
        return "";
    };
    EXPECT_EQ(run([] { throw std::bad_alloc(); }), "Varn::ERR_NOT_ENOUGH_MEMORY");
    EXPECT_EQ(run([] { throw std::runtime_error("x"); }), "Varn::ERR_UNKNOWN");
    EXPECT_EQ(run([] { throw 5; }), "Varn::ERR_UNKNOWN");
    // An exception that is already a Bast::Errors keeps its own code instead of becoming
    // ERR_UNKNOWN.
    EXPECT_EQ(run([] { CORVANE_THROW(Varn::ERR_PDF_SYNTAX, "Corvane::Varn::Inner"); }), "Varn::ERR_PDF_SYNTAX");
}
