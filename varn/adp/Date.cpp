#include "varn/adp/Date.h"

#include <cctype>
#include <initializer_list>
#include <string_view>

#include "bast/Numbers.h"
#include "varn/Errors.h"

namespace Corvane::Varn::ADP {

namespace {

bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 && static_cast<unsigned char>(c) < 128; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return IsAlnum(c) && !IsDigit(c); }

bool AllDigits(const std::string& t) 
{
    for (char c : t)
        if (!IsDigit(c)) return false;
    return !t.empty();
}

bool ToInt(const std::string& t, int& v) { return !t.empty() && Bast::Str2Int(t, 10, v); }

// A date is a text string: one written in UTF-16BE (or UTF-8 after its
// marker) is read from its characters, each one outside ASCII standing as a
// byte that no date layout takes. Other strings are read as their bytes.
std::string DateBytes(const std::string& bytes)
{
    const bool utf16 = bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF';
    const bool utf8 = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (!utf16 && !utf8) return bytes;
    std::string out;
    for (const wchar_t c : DecodeTextLeniently(bytes)) out += c > 0 && c < 0x80 ? static_cast<char>(c) : '\x7F';
    return out;
}

bool HasPrefix(const std::string& bytes)
{
    const std::string text = DateBytes(bytes.substr(0, 8));
    return text.size() >= 2 && (text[0] == 'D' || text[0] == 'd') && text[1] == ':';
}

int MonthOf(const std::string& t)
{
    static const char* const names[12][3] = {
        {"January", "JAN", "Jan"}, {"February", "FEB", "Feb"}, {"March", "MAR", "Mar"},
        {"April", "APR", "Apr"},   {"May", "MAY", "May"},      {"June", "JUN", "Jun"},
        {"July", "JUL", "Jul"},    {"August", "AUG", "Aug"},   {"September", "SEP", "Sep"},
        {"October", "OCT", "Oct"}, {"November", "NOV", "Nov"}, {"December", "DEC", "Dec"},
    };
    for (int m = 0; m < 12; ++m)
        for (const char* n : names[m])
            if (t == n) return m + 1;
    int v = 0;
    if (AllDigits(t) && ToInt(t, v) && v >= 1 && v <= 12) return v;
    return 0;
}

bool IsWeekday(const std::string& t)
{
    for (const char* n : {"Monday", "Mon", "Tuesday", "Tue", "Wednesday", "Wed", "Thursday", "Thu", "Friday", "Fri",
                          "Saturday", "Sat", "Sunday", "Sun"})
        if (t == n) return true;
    return false;
}

struct Fields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// One token against one rule: a letter names a field rule, "'" starts a
// literal with "|" between alternatives.
bool MatchToken(std::string_view rule, const std::string& t, Fields& f)
{
    int v = 0;
    if (rule[0] == '\'') {
        std::string_view alts = rule.substr(1);
        while (true) {
            const std::size_t bar = alts.find('|');
            if (alts.substr(0, bar) == t) return true;
            if (bar == std::string_view::npos) return false;
            alts.remove_prefix(bar + 1);
        }
    }
    switch (rule[0]) {
    case 'D':
        if (t.size() > 2 || !AllDigits(t) || !ToInt(t, v) || v < 1 || v > 31) return false;
        f.day = v;
        return true;
    case 'Y':
        if (t.size() != 4 || !ToInt(t, v) || v < 0) return false;
        f.year = v;
        return true;
    case 'M':
        f.month = MonthOf(t);
        return f.month != 0;
    case 'W':
        return IsWeekday(t);
    case 'h':
        if (t.size() > 2 || !AllDigits(t) || !ToInt(t, v) || v > 23) return false;
        f.hour = v;
        return true;
    case 'm':
    case 's':
        if (t.size() != 2 || !AllDigits(t) || !ToInt(t, v) || v > 59) return false;
        (rule[0] == 'm' ? f.minute : f.second) = v;
        return true;
    case 'F':
        return t.size() == 2 && ToInt(t, v);
    case 'P':
        if (t == "AM" || t == "am") {
            if (f.hour > 12) return false;
            if (f.hour == 12) f.hour = 0;
            return true;
        }
        if (t == "PM" || t == "pm") {
            if (f.hour > 12) return false;
            if (f.hour < 12) f.hour += 12;
            return true;
        }
        return false;
    default:
        return false;
    }
}

// The layouts in the order they are tried; each line one token count.
const std::initializer_list<std::initializer_list<const char*>> layouts = {
    // day-first with slashes or dashes
    {"D", "'/|-", "M", "'/|-", "Y", "' ", "h", "':", "m", "':", "s"},
    {"D", "'/|-", "M", "'/|-", "Y", "' ", "h", "':", "m", "':", "s", "'.", "F"},
    {"D", "'/|-", "M", "'/|-", "Y", "' ", "h", "':", "m", "':", "s", "' ", "P"},
    {"D", "'/|-", "M", "'/|-", "Y", "' ", "h", "':", "m", "':", "s", "'.", "F", "' ", "P"},
    // year-first
    {"Y", "'/|:", "M", "'/|:", "D", "' ", "h", "':", "m", "':", "s"},
    {"Y", "'/|:", "M", "'/|:", "D", "' ", "h", "':", "m", "':", "s", "'.", "F"},
    {"Y", "'/|:", "M", "'/|:", "D", "' ", "h", "':", "m", "':", "s", "' ", "P"},
    {"Y", "'/|:", "M", "'/|:", "D", "' ", "h", "':", "m", "':", "s", "'.", "F", "' ", "P"},
    // 15 January, 2001 10:20[:30][ PM]
    {"D", "' ", "M", "', ", "Y", "' ", "h", "':", "m"},
    {"D", "' ", "M", "', ", "Y", "' ", "h", "':", "m", "':", "s"},
    {"D", "' ", "M", "', ", "Y", "' ", "h", "':", "m", "':", "s", "' ", "P"},
    // Monday, January 15, 2001[ 10:20:30][ PM]
    {"W", "', ", "M", "' ", "D", "', ", "Y"},
    {"W", "', ", "M", "' ", "D", "', ", "Y", "' ", "h", "':", "m", "':", "s"},
    {"W", "', ", "M", "' ", "D", "', ", "Y", "' ", "h", "':", "m", "':", "s", "' ", "P"},
    // January 15, 2001 10:20:30[ PM]
    {"M", "' ", "D", "', ", "Y", "' ", "h", "':", "m", "':", "s"},
    {"M", "' ", "D", "', ", "Y", "' ", "h", "':", "m", "':", "s", "' ", "P"},
    // Mon Jan 15 10:20:30 2001
    {"W", "' ", "M", "' ", "D", "' ", "h", "':", "m", "':", "s", "' ", "Y"},
    // 10:20 Jan/15/2001
    {"h", "':", "m", "' ", "M", "'/", "D", "'/", "Y"},
    // Monday, January 15, 2001 at 10:20 PM
    {"W", "', ", "M", "' ", "D", "', ", "Y", "' ", "'at", "' ", "h", "':", "m", "' ", "P"},
    // Jan/15/2001 10:20:30
    {"M", "'/", "D", "'/", "Y", "' ", "h", "':", "m", "':", "s"},
    // 15 Jan 2001 10:20
    {"D", "' ", "M", "' ", "Y", "' ", "h", "':", "m"},
};

}  // namespace

bool Date::IsValidDay(int y, int m, int d) noexcept
{
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    if (m == 2) {
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        return d <= (leap ? 29 : 28);
    }
    if (m == 4 || m == 6 || m == 9 || m == 11) return d <= 30;
    return true;
}

std::vector<std::string> Date::Tokenize(const std::string& text)
{
    std::vector<std::string> tokens;
    std::size_t first = 0, last = text.size();
    while (first < last && !IsAlnum(text[first])) ++first;
    while (last > first && !IsAlnum(text[last - 1])) --last;
    const auto classOf = [](char c) { return IsDigit(c) ? 1 : IsAlpha(c) ? 2 : 0; };
    std::size_t i = first;
    while (i < last) {
        const int cls = classOf(text[i]);
        std::size_t j = i;
        while (j < last && classOf(text[j]) == cls) ++j;
        std::string run;
        if (cls == 0) {
            // White space becomes one space; other separators stay as they are.
            for (std::size_t k = i; k < j; ++k) {
                const char c = text[k] == '\t' || text[k] == '\n' || text[k] == '\r' ? ' ' : text[k];
                if (c != ' ' || run.empty() || run.back() != ' ') run += c;
            }
        } else {
            run = text.substr(i, j - i);
        }
        tokens.push_back(std::move(run));
        // A word running straight into a number (or back) gets a space between.
        if (cls != 0 && j < last && classOf(text[j]) != 0) tokens.emplace_back(" ");
        i = j;
    }
    return tokens;
}

bool Date::ParseFreeForm(const std::string& text)
{
    // No layout is anywhere near this long; longer text is not split at all.
    if (text.size() > kMaxFreeFormLength) return false;
    const std::vector<std::string> tokens = Tokenize(text);
    for (const auto& layout : layouts) {
        if (layout.size() != tokens.size()) continue;
        Fields f;
        bool ok = true;
        std::size_t k = 0;
        for (const char* rule : layout) {
            if (!MatchToken(rule, tokens[k++], f)) {
                ok = false;
                break;
            }
        }
        if (!ok || !IsValidDay(f.year, f.month, f.day)) continue;
        const auto u8 = [](int v) { return static_cast<std::uint8_t>(v); };
        Value() = COS::Date{static_cast<std::uint16_t>(f.year), u8(f.month), u8(f.day), u8(f.hour), u8(f.minute),
                             u8(f.second)};
        return true;
    }
    return false;
}

void Date::Reset() noexcept { Value() = COS::Date(); }

bool Date::Parse(const std::string& bytes)
{
    const std::string text = DateBytes(bytes);
    Reset();
    // Without the prefix, free-form layouts go first: the PDF form would
    // otherwise take any text that opens with four digits ("2001:01:15 ...").
    if (!HasPrefix(text) && ParseFreeForm(text)) return true;
    if (COS::ParseDate(text, Value())) return true;
    Reset();
    return false;
}

Date::Date(Document&, const COS::ObjectPtr& object) : CommonProperties(kindValue, object)
{
    if (!object->IsString())
        CORVANE_THROW(ERR_PDF_SYNTAX, "Corvane::Varn::ADP::Date::Date",
                      Bast::ToWStr(COS::GetKindName(object->GetKind())));
    Parse(object->Text());
    source = object;
    read = *this;
}

void Date::SaveSerialize(COS::ObjectPtr& out) const
{
    if (source && static_cast<const COS::Date&>(*this) == read) {
        out = COS::NewObject(*source);
        return;
    }
    COS::Date d = *this;
    // Minutes given without a sign of their own follow the hours.
    if (d.utOffsetHours < 0 && d.utOffsetMinutes > 0) d.utOffsetMinutes = static_cast<std::int8_t>(-d.utOffsetMinutes);
    out = COS::NewString(COS::FormatDate(d));
}

bool Date::Accepts(const COS::Object& o, bool)
{
    // Text without the prefix is left to the entries that also take any
    // text (M): "2023-06-15" stays that text instead of a 2023-01-01.
    return o.IsString() && HasPrefix(o.Text());
}

}  // namespace Corvane::Varn::ADP
