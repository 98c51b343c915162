#pragma once
// Error records and the library exception shared by every in-house library.
//
// A throw site names its library's code and its own qualified function name:
//     CORVANE_THROW(Bast::wrongParam, "Corvane::Bast::FileOpen", path);
// The code may be any library's enumerator (found through ToErrorInfo by
// argument-dependent lookup) or a ready ErrorInfo from one of the builders.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace Corvane::Bast {

enum ErrorCode : unsigned {
    wrongParam = 0,
    system = 1,
    notEnoughResources = 2,
    fileSystem = 3,
    notEnoughMemory = 4,
    wrongFormat = 5,
    itemNotFound = 6,
    itemAlreadyExists = 7,
    externalResourceNotFound = 8,
    inconsistency = 9,
    unknown = 10,
    notInitialized = 11,
    operationNotAvailable = 12,
    aborted = 13,
    javaScriptEngineFailure = 14,
};

// "Bast::" plus the enumerator's name; the empty text for any other value.
const char* GetErrorCodeName(unsigned code);

// What the throw site chooses before the function and line are attached.
struct ErrorInfo {
    explicit ErrorInfo(const std::string& code);

    std::string code;
    std::wstring Data1, Data2, Data3, Data4;

    static ErrorInfo FromErrno(int errnum);
    static ErrorInfo FromSystemError(unsigned long errorCode);
    static ErrorInfo FromStdException(const std::exception& e);
};

inline ErrorInfo ToErrorInfo(ErrorCode code) { return ErrorInfo(GetErrorCodeName(code)); }
inline const ErrorInfo& ToErrorInfo(const ErrorInfo& info) { return info; }

class Error {
public:
    Error(const ErrorInfo& info, const char* function, int line,
          const std::wstring& d1 = {}, const std::wstring& d2 = {},
          const std::wstring& d3 = {}, const std::wstring& d4 = {});

    std::string GetCode() const { return code; }
    std::wstring ToString(bool oneLine) const;

    std::string code;
    const char* function = nullptr;  // static text, not owned
    int line = 0;                    // 0: none
    std::wstring Data1, Data2, Data3, Data4;
};

// The exception: the list of records itself, the first from the throw site.
// what() gives the records on one line (UTF-8), built on first call and
// built again once records were added; a record edited in place after a
// what() call is not seen by the next one.
class Errors : public std::exception, public std::vector<Error> {
public:
    Errors() = default;
    Errors(const ErrorInfo& info, const char* function, int line,
           const std::wstring& d1 = {}, const std::wstring& d2 = {},
           const std::wstring& d3 = {}, const std::wstring& d4 = {});

    std::wstring ToString(bool oneLine) const;

    // The code text of the last record, empty for an empty list.
    std::string LastCode() const { return empty() ? std::string() : back().code; }

    const char* what() const noexcept override;

private:
    mutable std::string whatText;
    mutable std::size_t whatCount = 0;  // the records whatText describes
};

// Formats a value for a detail text in the "C" locale.
std::wstring ToWStr(bool value);
std::wstring ToWStr(signed char value);
std::wstring ToWStr(unsigned char value);
std::wstring ToWStr(char value);
std::wstring ToWStr(short value);
std::wstring ToWStr(unsigned short value);
std::wstring ToWStr(int value);
std::wstring ToWStr(unsigned int value);
std::wstring ToWStr(long value);
std::wstring ToWStr(unsigned long value);
std::wstring ToWStr(long long value);
std::wstring ToWStr(unsigned long long value);
std::wstring ToWStr(double value);
std::wstring ToWStr(float value);
std::wstring ToWStr(const char* value);
std::wstring ToWStr(const std::string& value);
std::wstring ToWStr(const wchar_t* value);
std::wstring ToWStr(const std::wstring& value);

// "S8(" plus two hexadecimal digits per byte plus ")".
std::wstring HexBytesText(const std::string& bytes);

}  // namespace Corvane::Bast

#define CORVANE_THROW(code, function, ...) \
    throw ::Corvane::Bast::Errors(ToErrorInfo(code), function, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// Lets Bast::Errors pass and turns any foreign exception into the library's
// not-enough-memory or unknown code under the guarding function's name.
#define CORVANE_GUARD_BEGIN try {
#define CORVANE_GUARD_END(memCode, unknownCode, function)                       \
    }                                                                          \
    catch (const ::Corvane::Bast::Errors&) { throw; }                           \
    catch (const std::bad_alloc&) { CORVANE_THROW(memCode, function); }         \
    catch (const std::exception& e_) {                                          \
        CORVANE_THROW(unknownCode, function, ::Corvane::Bast::ToWStr(e_.what())); \
    }                                                                          \
    catch (...) { CORVANE_THROW(unknownCode, function); }
