#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "bast/Error.h"
#include "tests/bast/ErrorPrinter.h"

using namespace Corvane;
using namespace Corvane::Bast;

TEST(Error, ExtraTextsFillFreeSlotsInOrder)
{
    ErrorInfo info("X::y");
    info.Data1 = L"builder";
    Error e(info, "F", 7, L"A", L"", L"B", L"C");
    EXPECT_EQ(e.Data1, L"builder");
    EXPECT_EQ(e.Data2, L"A");
    EXPECT_EQ(e.Data3, L"B");
    EXPECT_EQ(e.Data4, L"C");

    Error full(info, "F", 7, L"A", L"B", L"C", L"D");
    EXPECT_EQ(full.Data4, L"C");  // the fourth extra text has no slot left
}

TEST(Error, TextForms)
{
    Error bare(ErrorInfo("Bast::wrongParam"), nullptr, 0);
    EXPECT_EQ(bare.ToString(true), L"Code: Bast::wrongParam");
    EXPECT_EQ(bare.ToString(false), L"Code:     Bast::wrongParam\n");

    Error full(ErrorInfo("Bast::system"), "Corvane::Bast::FileOpen", 42, L"p", L"", L"q");
    EXPECT_EQ(full.ToString(true),
              L"Code: Bast::system, Function: Corvane::Bast::FileOpen, Line: 42, Data1: p, Data2: q");
    EXPECT_EQ(full.ToString(false),
              L"Code:     Bast::system\nFunction: Corvane::Bast::FileOpen\nLine:     42\nData1:    p\nData2:    q\n");

    Errors list(ErrorInfo("A::a"), nullptr, 0);
    list.emplace_back(ErrorInfo("B::b"), nullptr, 0);
    EXPECT_EQ(list.ToString(true), L"#0: Code: A::a; #1: Code: B::b");
    EXPECT_EQ(list.ToString(false), L"#0:\nCode:     A::a\n#1:\nCode:     B::b\n");
    EXPECT_EQ(Errors().ToString(true), L"");
}

TEST(Error, ThrowMacroRecordsCodeFunctionAndLine)
{
    try {
        CORVANE_THROW(wrongFormat, "Corvane::Bast::Test", L"detail");
        FAIL();
    } catch (const Errors& e) {
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].GetCode(), "Bast::wrongFormat");
        EXPECT_STREQ(e[0].function, "Corvane::Bast::Test");
        EXPECT_GT(e[0].line, 0);
        EXPECT_EQ(e[0].Data1, L"detail");
        EXPECT_EQ(e.LastCode(), "Bast::wrongFormat");
    }
}

TEST(Error, ErrorsAreStandardExceptionsWhoseTextIsTheRecordList)
{
    try {
        CORVANE_THROW(Bast::wrongParam, "Corvane::Bast::Test", L"p\u00e9");
    } catch (const std::exception& e) {
        auto* errors = dynamic_cast<const Errors*>(&e);
        ASSERT_NE(errors, nullptr);
        const std::string first = e.what();
        EXPECT_EQ(first.rfind("#0: Code: Bast::wrongParam, Function: Corvane::Bast::Test, Line: ", 0), 0u) << first;
        EXPECT_NE(first.find(", Data1: p\xC3\xA9"), std::string::npos) << "UTF-8 text";
        EXPECT_EQ(e.what(), e.what()) << "the text is built once";

        // A record added on the way up is part of the next text.
        Errors copy = *errors;
        copy.emplace_back(ErrorInfo("Bast::unknown"), "Outer", 0);
        EXPECT_EQ(std::string(copy.what()), first + "; #1: Code: Bast::unknown, Function: Outer");
        EXPECT_EQ(std::string(errors->what()), first);

        std::ostringstream printed;
        PrintTo(copy, &printed);
        EXPECT_EQ(printed.str(), copy.what());
        return;
    }
    FAIL() << "nothing was raised";
}

TEST(Error, CodeNames)
{
    EXPECT_STREQ(GetErrorCodeName(0), "Bast::wrongParam");
    EXPECT_STREQ(GetErrorCodeName(14), "Bast::javaScriptEngineFailure");
    EXPECT_STREQ(GetErrorCodeName(15), "");
}

TEST(Error, Builders)
{
    ErrorInfo enoent = ErrorInfo::FromErrno(ENOENT);
    EXPECT_EQ(enoent.code, "STD::2:ENOENT");
    EXPECT_FALSE(enoent.Data1.empty());
    EXPECT_EQ(ErrorInfo::FromErrno(100000).code, "STD::100000");
    EXPECT_EQ(ErrorInfo::FromErrno(11).code, "STD::11");
    EXPECT_EQ(ErrorInfo::FromErrno(129).code, "STD::129");
    EXPECT_FALSE(ErrorInfo::FromErrno(11).Data1.empty());

    EXPECT_EQ(ErrorInfo::FromSystemError(5).code, "W::00000005");
    EXPECT_EQ(ErrorInfo::FromSystemError(0x80070005ul).code, "W::80070005");
    EXPECT_TRUE(ErrorInfo::FromSystemError(0x80070005ul).Data1.empty());

    struct Custom : std::runtime_error {
        Custom() : std::runtime_error("mine") {}
    };
    ErrorInfo custom = ErrorInfo::FromStdException(Custom());
    EXPECT_EQ(custom.code, "std:: unknown");
    EXPECT_EQ(custom.Data2, L"mine");
    EXPECT_EQ(ErrorInfo::FromStdException(std::out_of_range("r")).code, "std::out_of_range");

    ErrorInfo regex = ErrorInfo::FromStdException(std::regex_error(std::regex_constants::error_escape));
    EXPECT_EQ(regex.code, "std::regex_error");
    EXPECT_EQ(regex.Data1, L"2:error_escape");

    ErrorInfo sys = ErrorInfo::FromStdException(std::system_error(std::make_error_code(std::errc::permission_denied)));
    EXPECT_EQ(sys.code, "std::system_error");
    EXPECT_EQ(sys.Data1.substr(0, 4), L"13: ");

    try {
        std::ifstream missing("/nonexistent/file");
        missing.exceptions(std::ios::failbit);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_EQ(ErrorInfo::FromStdException(e).code, "std::ios_base::failure");
    }
}

TEST(Error, ToWStrFormatsInCLocale)
{
    struct Case {
        std::wstring got, want;
    };
    const Case cases[] = {
        {ToWStr(1000000000000000001ull), L"1000000000000000001"},
        {ToWStr(-2000000001ll), L"-2000000001"},
        {ToWStr(100.0), L"100"},
        {ToWStr(0.1), L"0.1"},
        {ToWStr(1.0 / 3), L"0.333333333333333"},
        {ToWStr(1e15), L"1e+15"},
        {ToWStr(true), L"1"},
        {ToWStr(static_cast<signed char>(-5)), L"-5"},
        {ToWStr(static_cast<unsigned char>(200)), L"200"},
        {ToWStr(static_cast<const char*>(nullptr)), L""},
        {ToWStr(std::string("a\xE9")), L"a\u00E9"},
        {ToWStr(L"wide"), L"wide"},
        {ToWStr(1234567), L"1234567"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}
