#include "bast/Error.h"

#include <cstdio>
#include <cstring>
#include <future>
#include <functional>
#include <iomanip>
#include <ios>
#include <locale>
#include <memory>
#include <new>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <typeinfo>

#include "bast/Strings.h"

namespace Corvane::Bast {

const char* GetErrorCodeName(unsigned code)
{
    static const char* const names[] = {
        "Bast::wrongParam",        "Bast::system",        "Bast::notEnoughResources",
        "Bast::fileSystem",        "Bast::notEnoughMemory", "Bast::wrongFormat",
        "Bast::itemNotFound",      "Bast::itemAlreadyExists", "Bast::externalResourceNotFound",
        "Bast::inconsistency",     "Bast::unknown",       "Bast::notInitialized",
        "Bast::operationNotAvailable", "Bast::aborted",   "Bast::javaScriptEngineFailure",
    };
    return code < std::size(names) ? names[code] : "";
}

namespace {

// A message from the runtime in wide form; unconvertible bytes give the hex form.
std::wstring WidenMessage(const char* text)
{
    if (text == nullptr || *text == '\0') return {};
    try {
        return StrToWStr(std::string(text), 0);
    } catch (const Errors&) {
        return HexBytesText(text);
    }
}

std::wostringstream CStream()
{
    std::wostringstream s;
    s.imbue(std::locale::classic());
    return s;
}

void FillSlot(Error& e, const std::wstring& text)
{
    if (text.empty()) return;
    for (std::wstring* slot : {&e.Data1, &e.Data2, &e.Data3, &e.Data4}) {
        if (slot->empty()) {
            *slot = text;
            return;
        }
    }
}

}  // namespace

ErrorInfo::ErrorInfo(const std::string& c) : code(c) {}

ErrorInfo ErrorInfo::FromErrno(int errnum)
{
    // The number is this platform's errno value, so its symbolic name comes
    // from the platform too.
    // The code texts of 11 and 129 carry the number only.
    std::string code = "STD::" + std::to_string(errnum);
    if (errnum != 11 && errnum != 129)
        if (const char* name = strerrorname_np(errnum)) code += std::string(":") + name;
    ErrorInfo info(code);
    char buf[256];
    const char* msg = strerror_r(errnum, buf, sizeof buf);
    info.Data1 = WidenMessage(msg);
    return info;
}

ErrorInfo ErrorInfo::FromSystemError(unsigned long errorCode)
{
    char hex[32];
    std::snprintf(hex, sizeof hex, "%08lx", errorCode & 0xFFFFFFFFul);
    ErrorInfo info(std::string("W::") + hex);
    // The platform's message table is its errno texts; codes it does not know have no text.
    if (errorCode <= 0x7FFFFFFFul && strerrorname_np(static_cast<int>(errorCode)) != nullptr) {
        char buf[256];
        std::string msg = strerror_r(static_cast<int>(errorCode), buf, sizeof buf);
        while (!msg.empty() && (msg.back() == ' ' || msg.back() == '\n' || msg.back() == '\r')) msg.pop_back();
        info.Data1 = WidenMessage(msg.c_str());
    }
    return info;
}

ErrorInfo ErrorInfo::FromStdException(const std::exception& e)
{
    struct Known {
        const std::type_info& type;
        const char* name;
    };
    static const Known known[] = {
        {typeid(std::exception), "std::exception"},
        {typeid(std::logic_error), "std::logic_error"},
        {typeid(std::invalid_argument), "std::invalid_argument"},
        {typeid(std::domain_error), "std::domain_error"},
        {typeid(std::length_error), "std::length_error"},
        {typeid(std::out_of_range), "std::out_of_range"},
        {typeid(std::runtime_error), "std::runtime_error"},
        {typeid(std::range_error), "std::range_error"},
        {typeid(std::overflow_error), "std::overflow_error"},
        {typeid(std::underflow_error), "std::underflow_error"},
        {typeid(std::regex_error), "std::regex_error"},
        {typeid(std::system_error), "std::system_error"},
        {typeid(std::ios_base::failure), "std::ios_base::failure"},
        {typeid(std::bad_typeid), "std::bad_typeid"},
        {typeid(std::bad_cast), "std::bad_cast"},
        {typeid(std::bad_weak_ptr), "std::bad_weak_ptr"},
        {typeid(std::bad_function_call), "std::bad_function_call"},
        {typeid(std::bad_alloc), "std::bad_alloc"},
        {typeid(std::bad_array_new_length), "std::bad_array_new_length"},
        {typeid(std::bad_exception), "std::bad_exception"},
    };
    const std::type_info& type = typeid(e);
    const char* name = "std:: unknown";
    for (const Known& k : known) {
        if (k.type == type) {
            name = k.name;
            break;
        }
    }
    // libstdc++ raises stream failures as an internal subclass of
    // std::ios_base::failure; they are reported as the public type.
    const bool iosFailure = type == typeid(std::ios_base::failure) ||
                            (dynamic_cast<const std::ios_base::failure*>(&e) != nullptr &&
                             std::strstr(type.name(), "__ios_failure") != nullptr);
    if (iosFailure) name = "std::ios_base::failure";
    ErrorInfo info(name);
    if (type == typeid(std::regex_error)) {
        static const char* const regexNames[] = {
            "error_collate", "error_ctype",     "error_escape",     "error_backref", "error_brack",
            "error_paren",   "error_brace",     "error_badbrace",   "error_range",   "error_space",
            "error_badrepeat", "error_complexity", "error_stack",   "error_parse",   "error_syntax",
        };
        const int code = static_cast<int>(static_cast<const std::regex_error&>(e).code());
        info.Data1 = ToWStr(code);
        if (code >= 0 && code < 15) info.Data1 += L":" + ToWStr(regexNames[code]);
    } else if (const auto* se = dynamic_cast<const std::system_error*>(&e); se != nullptr && (type == typeid(std::system_error) || iosFailure)) {
        info.Data1 = ToWStr(se->code().value()) + L": " + WidenMessage(se->code().message().c_str());
    }
    info.Data2 = WidenMessage(e.what());
    return info;
}

Error::Error(const ErrorInfo& info, const char* fn, int ln, const std::wstring& d1, const std::wstring& d2,
             const std::wstring& d3, const std::wstring& d4)
    : code(info.code), function(fn), line(ln), Data1(info.Data1), Data2(info.Data2), Data3(info.Data3),
      Data4(info.Data4)
{
    for (const std::wstring* d : {&d1, &d2, &d3, &d4}) FillSlot(*this, *d);
}

std::wstring Error::ToString(bool oneLine) const
{
    auto s = CStream();
    const std::wstring* data[] = {&Data1, &Data2, &Data3, &Data4};
    if (oneLine) {
        s << L"Code: " << StrToWStr(code);
        if (function != nullptr) s << L", Function: " << StrToWStr(function);
        if (line != 0) s << L", Line: " << line;
        for (int i = 0; i < 4; ++i)
            if (!data[i]->empty()) s << L", Data" << (i + 1) << L": " << *data[i];
    } else {
        s << L"Code:     " << StrToWStr(code) << L"\n";
        if (function != nullptr) s << L"Function: " << StrToWStr(function) << L"\n";
        if (line != 0) s << L"Line:     " << line << L"\n";
        for (int i = 0; i < 4; ++i)
            if (!data[i]->empty()) s << L"Data" << (i + 1) << L":    " << *data[i] << L"\n";
    }
    return s.str();
}

Errors::Errors(const ErrorInfo& info, const char* function, int line, const std::wstring& d1,
               const std::wstring& d2, const std::wstring& d3, const std::wstring& d4)
{
    emplace_back(info, function, line, d1, d2, d3, d4);
}

std::wstring Errors::ToString(bool oneLine) const
{
    auto s = CStream();
    for (std::size_t i = 0; i < size(); ++i) {
        if (oneLine) {
            if (i > 0) s << L"; ";
            s << L"#" << i << L": " << (*this)[i].ToString(true);
        } else {
            s << L"#" << i << L":\n" << (*this)[i].ToString(false);
        }
    }
    return s.str();
}

const char* Errors::what() const noexcept
{
    if (whatText.empty() || whatCount != size()) {
        try {
            std::string text = empty() ? std::string("no error records") : U16ToU8(ToString(true));
            whatText = std::move(text);
            whatCount = size();
        } catch (...) {
            return "Corvane::Bast::Errors (the record text could not be built)";
        }
    }
    return whatText.c_str();
}

namespace {
template <class T>
std::wstring Format(T value)
{
    auto s = CStream();
    s << value;
    return s.str();
}
}  // namespace

std::wstring ToWStr(bool value) { return value ? L"1" : L"0"; }
std::wstring ToWStr(signed char value) { return Format(static_cast<int>(value)); }
std::wstring ToWStr(unsigned char value) { return Format(static_cast<unsigned>(value)); }
std::wstring ToWStr(char value) { return Format(static_cast<int>(static_cast<signed char>(value))); }
std::wstring ToWStr(short value) { return Format(value); }
std::wstring ToWStr(unsigned short value) { return Format(value); }
std::wstring ToWStr(int value) { return Format(value); }
std::wstring ToWStr(unsigned int value) { return Format(value); }
std::wstring ToWStr(long value) { return Format(value); }
std::wstring ToWStr(unsigned long value) { return Format(value); }
std::wstring ToWStr(long long value) { return Format(value); }
std::wstring ToWStr(unsigned long long value) { return Format(value); }
std::wstring ToWStr(double value)
{
    auto s = CStream();
    s << std::setprecision(15) << value;
    return s.str();
}
std::wstring ToWStr(float value) { return ToWStr(static_cast<double>(value)); }
std::wstring ToWStr(const char* value) { return value == nullptr ? std::wstring() : WidenMessage(value); }
std::wstring ToWStr(const std::string& value)
{
    try {
        return StrToWStr(value, 0);
    } catch (const Errors&) {
        return HexBytesText(value);
    }
}
std::wstring ToWStr(const wchar_t* value) { return value == nullptr ? std::wstring() : std::wstring(value); }
std::wstring ToWStr(const std::wstring& value) { return value; }

std::wstring HexBytesText(const std::string& bytes)
{
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring out = L"S8(";
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    out.push_back(L')');
    return out;
}

}  // namespace Corvane::Bast
