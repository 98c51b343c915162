#pragma once
// PDF dates. Read through the PDF date form ("D:YYYYMMDDHHmmSS" and a
// time-zone suffix) or, for text other software wrote, a free-form parser of
// common English layouts. An unchanged date is written back as it was read;
// a changed or new one in the PDF date form.

#include <cstdint>
#include <string>
#include <vector>

#include "varn/adp/Values.h"
#include "varn/cos/TextString.h"

namespace Corvane::Varn::ADP {

// The fields are the file layer's (COS::Date): year, month, day, hour,
// minute, second and the offset from universal time in utOffsetHours and
// utOffsetMinutes.
class Date : public CommonProperties, public COS::Date {
public:
    Date() noexcept : CommonProperties(kindValue) {}
    // The object must be a string (else ERR_PDF_SYNTAX). Text that no parser
    // understands leaves the defaults, 1900-01-01 00:00:00 at offset 0.
    Date(Document& doc, const COS::ObjectPtr& object);
    // While the fields still hold what was read, the string as read; else a
    // string "D:YYYYMMDDHHmmSS" then "Z" or the offset as +HH'mm' / -HH'mm'
    // (offset minutes given without a sign of their own follow the hours).
    void SaveSerialize(COS::ObjectPtr& out) const override;

    // Fills the fields from the string's bytes (a string in UTF-16BE, or in
    // UTF-8 after its marker, by its characters); false (fields at their
    // defaults) when neither the PDF form nor a free-form layout fits.
    bool Parse(const std::string& text);
    // The free-form layouts alone; fields are set only on a match. Text
    // longer than kMaxFreeFormLength bytes never matches.
    bool ParseFreeForm(const std::string& text);
    static constexpr std::size_t kMaxFreeFormLength = 256;
    static std::vector<std::string> Tokenize(const std::string& text);
    // Whether day is a day of month in that year (Gregorian leap years).
    static bool IsValidDay(int year, int month, int day) noexcept;

    // A string is taken as a date only when it starts with "D:" or "d:" (in
    // any text-string encoding); an unchecked reference is bound unread and
    // parsed whatever its form.
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::CheckOnRequest;
    static bool Accepts(const COS::Object& o, bool direct);

private:
    void Reset() noexcept;
    COS::Date& Value() noexcept { return *this; }

    COS::ObjectPtr source;  // the string read, with the fields it gave
    COS::Date read;
};

}  // namespace Corvane::Varn::ADP
