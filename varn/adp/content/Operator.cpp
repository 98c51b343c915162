/*
 * Turns parsed content records, each a keyword with its operands, into typed operators and writes
 * them back. A constructor that reads a record first has CheckRecord compare it with the
 * operator's row in kSpecs, then converts the operands with the helpers in Detail; the same row
 * supplies the keyword for writing and the function name for errors. Values set by a caller raise
 * ERR_WRONG_PARAM where the same fault in a record raises ERR_PDF_SYNTAX. Writing goes either to a
 * new record (SaveSerialize) or, for the families that override it, straight to text (SaveText),
 * and both use the same number formatting. The class templates are defined here and instantiated
 * explicitly, so a new operator needs a row in the table and, if it uses a template, an
 * instantiation as well.
 */
#include "varn/adp/content/Operator.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "bast/Error.h"
#include "varn/Errors.h"

namespace Corvane::Varn::ADP::Content {

namespace {

// Adjacent string literals are joined by the compiler, so name must be a literal: "q" gives
// "Corvane::Varn::ADP::Content::Operator_q::Operator_q".
#define CONTENT_CTOR(name) "Corvane::Varn::ADP::Content::Operator_" name "::Operator_" name

// One row per class: code, keyword, constructor name, version under strict,
// painting operator.
constexpr OperatorSpec kSpecs[] = {
    {Code::Null, "", "Corvane::Varn::ADP::Content::Operator_Null::Operator_Null", 0, false},
    {Code::Undocumented, "", CONTENT_CTOR("Undocumented"), 0, false},
    {Code::q, "q", CONTENT_CTOR("q"), 0, false},
    {Code::Q, "Q", CONTENT_CTOR("Q"), 0, false},
    {Code::cm, "cm", CONTENT_CTOR("cm"), 0, false},
    {Code::w, "w", CONTENT_CTOR("w"), 0, false},
    {Code::J, "J", CONTENT_CTOR("J"), 0, false},
    {Code::j, "j", CONTENT_CTOR("j"), 0, false},
    {Code::M, "M", CONTENT_CTOR("M"), 0, false},
    {Code::d, "d", CONTENT_CTOR("d"), 0, false},
    {Code::ri, "ri", CONTENT_CTOR("ri"), 0, false},
    {Code::i, "i", CONTENT_CTOR("i"), 0, false},
    {Code::gs, "gs", CONTENT_CTOR("gs"), 2, false},
    {Code::m, "m", CONTENT_CTOR("m"), 0, false},
    {Code::l, "l", CONTENT_CTOR("l"), 0, false},
    {Code::c, "c", CONTENT_CTOR("c"), 0, false},
    {Code::v, "v", CONTENT_CTOR("v"), 0, false},
    {Code::y, "y", CONTENT_CTOR("y"), 0, false},
    {Code::h, "h", CONTENT_CTOR("h"), 0, false},
    {Code::re, "re", CONTENT_CTOR("re"), 0, false},
    {Code::S, "S", CONTENT_CTOR("S"), 0, true},
    {Code::s, "s", CONTENT_CTOR("s"), 0, true},
    {Code::f, "f", CONTENT_CTOR("f"), 0, true},
    {Code::f_star, "f*", CONTENT_CTOR("f_star"), 0, true},
    {Code::B, "B", CONTENT_CTOR("B"), 0, true},
    {Code::B_star, "B*", CONTENT_CTOR("B_star"), 0, true},
    {Code::b, "b", CONTENT_CTOR("b"), 0, true},
    {Code::b_star, "b*", CONTENT_CTOR("b_star"), 0, true},
    {Code::n, "n", CONTENT_CTOR("n"), 0, true},
    {Code::W, "W", CONTENT_CTOR("W"), 0, false},
    {Code::W_star, "W*", CONTENT_CTOR("W_star"), 0, false},
    {Code::BT, "BT", CONTENT_CTOR("BT"), 0, false},
    {Code::ET, "ET", CONTENT_CTOR("ET"), 0, false},
    {Code::Tc, "Tc", CONTENT_CTOR("Tc"), 0, false},
    {Code::Tw, "Tw", CONTENT_CTOR("Tw"), 0, false},
    {Code::Tz, "Tz", CONTENT_CTOR("Tz"), 0, false},
    {Code::TL, "TL", CONTENT_CTOR("TL"), 0, false},
    {Code::Tf, "Tf", CONTENT_CTOR("Tf"), 0, false},
    {Code::Tr, "Tr", CONTENT_CTOR("Tr"), 0, false},
    {Code::Ts, "Ts", CONTENT_CTOR("Ts"), 0, false},
    {Code::Td, "Td", CONTENT_CTOR("Td"), 0, false},
    {Code::Tm, "Tm", CONTENT_CTOR("Tm"), 0, false},
    {Code::T_star, "T*", CONTENT_CTOR("T_star"), 0, false},
    {Code::TJ, "TJ", CONTENT_CTOR("TJ"), 0, true},
    {Code::d0, "d0", CONTENT_CTOR("d0"), 0, false},
    {Code::d1, "d1", CONTENT_CTOR("d1"), 0, false},
    {Code::CS, "CS", CONTENT_CTOR("CS"), 1, false},
    {Code::cs, "cs", CONTENT_CTOR("cs"), 1, false},
    {Code::SC, "SC", CONTENT_CTOR("SC"), 1, false},
    {Code::SCN, "SCN", CONTENT_CTOR("SCN"), 2, false},
    {Code::sc, "sc", CONTENT_CTOR("sc"), 1, false},
    {Code::scn, "scn", CONTENT_CTOR("scn"), 2, false},
    {Code::G, "G", CONTENT_CTOR("G"), 0, false},
    {Code::g, "g", CONTENT_CTOR("g"), 0, false},
    {Code::RG, "RG", CONTENT_CTOR("RG"), 0, false},
    {Code::rg, "rg", CONTENT_CTOR("rg"), 0, false},
    {Code::K, "K", CONTENT_CTOR("K"), 0, false},
    {Code::k, "k", CONTENT_CTOR("k"), 0, false},
    {Code::sh, "sh", CONTENT_CTOR("sh"), 0, false},
    {Code::BI_ID_EI, "BI ID EI", CONTENT_CTOR("BI_ID_EI"), 0, true},
    {Code::Do, "Do", CONTENT_CTOR("Do"), 0, true},
    {Code::MP, "MP", CONTENT_CTOR("MP"), 0, false},
    {Code::DP, "DP", CONTENT_CTOR("DP"), 2, false},
    {Code::BMC, "BMC", CONTENT_CTOR("BMC"), 0, false},
    {Code::BDC, "BDC", CONTENT_CTOR("BDC"), 2, false},
    {Code::EMC, "EMC", CONTENT_CTOR("EMC"), 0, false},
    {Code::BX, "BX", CONTENT_CTOR("BX"), 0, false},
    {Code::EX, "EX", CONTENT_CTOR("EX"), 0, false},
};

// The row of each code in kSpecs (kNoRow: none). Positions rather than
// copies of the rows: the rows hold pointers, which the loader would have to
// relocate at every start, a page and more of them.
constexpr std::uint8_t kNoRow = 0xFF;
// Row positions are stored in one byte and 0xFF is the mark for no row, so the table must stay
// below 255 rows or a real row could pass for a missing one.
static_assert(std::size(kSpecs) < kNoRow);
// Maps a code to its position in kSpecs, so a lookup needs no search and the order of the rows is
// free. If two rows had the same code, the later one would win.
struct SpecIndex {
    std::array<std::uint8_t, Code::kMax + 1> byCode{};
    constexpr SpecIndex()
    {
        // Must come before the loop: position 0 is a real row (Null), so entries left at zero
        // would make codes without a row look like Null.
        byCode.fill(kNoRow);
        for (std::size_t i = 0; i < std::size(kSpecs); ++i)
            byCode[static_cast<std::size_t>(kSpecs[i].code)] = static_cast<std::uint8_t>(i);
    }
};
// Being constexpr, the index is built during compilation, and a row whose code lies outside 0 to
// kMax stops the build instead of writing past the array.
constexpr SpecIndex kIndex;
constexpr OperatorSpec kNoSpec{};

}  // namespace

// Never fails: a code out of range or without a row gets the default row kNoSpec. The reference is
// to static storage, so callers may keep it.
const OperatorSpec& SpecOf(std::int32_t code) noexcept
{
    // The range test comes before the cast to size_t, which would turn a negative code into a huge
    // index.
    if (code < 0 || code > Code::kMax) return kNoSpec;
    const std::uint8_t row = kIndex.byCode[static_cast<std::size_t>(code)];
    return row == kNoRow ? kNoSpec : kSpecs[row];
}

bool IsDrawingCode(std::int32_t code) noexcept { return SpecOf(code).drawing; }

Operator::~Operator() = default;
// The default for operators that have no direct text form: it returns false and appends nothing,
// which tells the caller to go through SaveSerialize. The overrides in this file append the whole
// operator and return true.
bool Operator::SaveText(std::string&) const { return false; }
DrawingOperator::~DrawingOperator() = default;

// ---- helpers

namespace Detail {

// For values handed in by a caller. PDF has no notation for infinities or NaN, so they are stopped
// here, before they reach an operator that would have to write them.
void CheckFinite(double value, const char* function)
{
    if (!std::isfinite(value)) CORVANE_THROW(ERR_WRONG_PARAM, function, Bast::ToWStr(value));
}

// Whether the keyword is the text (a short one, compared in place).
bool ContentSameKeyword(const std::string& keyword, const char* text) noexcept
{
    std::size_t i = 0;
    // The size test comes first, so a keyword shorter than the text ends the comparison instead of
    // being read past its end.
    for (; text[i] != 0; ++i)
        if (i >= keyword.size() || keyword[i] != text[i]) return false;
    // The text is used up; the keyword must be too. "BDC" against "B" leaves the loop with i = 1,
    // and 1 is not 3, so it is no match.
    return i == keyword.size();
}

// The order of the checks decides which error is seen: a wrong keyword first, then the operand
// count (both bounds inclusive), then the version. A record that is both too long and too new is
// therefore a syntax error. Constructors rely on the count check when they index the operands
// afterwards.
void CheckRecord(const COS::Content::Operator& op, const OperatorSpec& spec, std::size_t minCount,
                 std::size_t maxCount, std::int32_t version, bool strict)
{
    // "F" is accepted as another spelling of "f". The operator does not remember which was read,
    // so it is written back as "f".
    if (!ContentSameKeyword(op.keyword, spec.keyword) && !(spec.code == Code::f && op.keyword == "F"))
        CORVANE_THROW(ERR_WRONG_PARAM, spec.ctorName);
    if (op.operands.size() < minCount || op.operands.size() > maxCount) CORVANE_THROW(ERR_PDF_SYNTAX, spec.ctorName);
    // A tolerant read ignores the version. With the row of gs (version 2), a record read as
    // version 1 raises under strict and is accepted otherwise.
    if (strict && version < spec.minVersion) CORVANE_THROW(ERR_PDF_UNSUPPORTED_FEATURE, spec.ctorName);
}

// Exact powers of ten as doubles (10^22 is the last one a double holds exactly).
constexpr double kContentPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A number read straight from its text, with the value the object's own
// conversion gives. With a point ("-12.5", ".5", "3."): correctly rounded,
// as a quotient of two exact doubles where the digits allow it, else through
// from_chars. Without one ("12", "-7"): the integer, as the object reads it
// ("-0" is 0). Anything else (a plus sign, stray characters, integers of 19
// digits or more, out of range) is left to the object.
bool ContentPlainReal(std::string_view text, double& out)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* p = begin;
    // Only a leading minus is taken here; one further on falls into the last branch of the loop
    // and is refused, as is a second point.
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    bool point = false, digit = false;
    std::uint64_t mantissa = 0;  // the digits without the point, while they fit
    int significant = 0;         // digits counted into mantissa from the first non-zero one
    int decimals = 0;
    bool fits = true;
    for (; p != end; ++p) {
        const char ch = *p;
        if (ch >= '0' && ch <= '9') {
            digit = true;
            if (point) ++decimals;
            // At most 18 significant digits are gathered, so mantissa stays below 10^18 and cannot
            // overflow 64 bits. Leading zeros do not use up the allowance: "0.0001" ends with
            // mantissa 1, significant 1 and decimals 4.
            if (significant < 18) {
                mantissa = mantissa * 10 + static_cast<std::uint64_t>(ch - '0');
                if (mantissa != 0) ++significant;
            } else {
                // From here on mantissa no longer stands for the text, so the results below may
                // use it only while fits is true. The loop still goes on, to check the remaining
                // characters.
                fits = false;
            }
        } else if (ch == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // Texts without a digit, such as "", "-" and ".", are no numbers.
    if (!digit) return false;
    if (!point) {
        if (!fits) return false;
        // The object converts the integer to a double: the same rounding.
        out = mantissa == 0 ? 0.0 : (negative ? -static_cast<double>(mantissa) : static_cast<double>(mantissa));
        return true;
    }
    // Up to 2^53 an integer converts to double without rounding. The bound on decimals also keeps
    // the index inside kContentPow10. "-12.5" gives mantissa 125 and decimals 1, so 125 / 10 =
    // 12.5, which is then negated.
    if (fits && mantissa <= (std::uint64_t(1) << 53) && decimals <= 22) {
        // Both operands are exact, so the one rounding of the division is
        // the correct rounding of the decimal value.
        const double v = static_cast<double>(mantissa) / kContentPow10[decimals];
        out = negative ? -v : v;
        return true;
    }
    // Reads the whole text again from its start, sign included. The fixed format takes no
    // exponent, and the test of res.ptr makes sure that nothing is left unread; a value out of
    // range reports an error and so goes to the object.
    const auto res = std::from_chars(begin, end, out, std::chars_format::fixed);
    return res.ec == std::errc() && res.ptr == end && std::isfinite(out);
}

// Reads a number in up to three ways, quickest first: ShortDecimal, then ContentPlainReal, then
// the object's own conversion for what those two decline. A null operand or one of another kind is
// a syntax error reported under the caller's name.
double NumberOperand(const COS::ObjectPtr& o, const char* function)
{
    if (!o || !o->IsNumber()) CORVANE_THROW(ERR_PDF_SYNTAX, function);
    double v = 0;
    if (ShortDecimal(o->Text(), v) || ContentPlainReal(o->Text(), v)) return v;
    try {
        v = o->ToDouble();
    } catch (const Bast::Errors&) {
        // The conversion's own error is replaced, so that callers see one error code for a bad
        // operand, with the name of the operator's constructor.
        CORVANE_THROW(ERR_PDF_SYNTAX, function);
    }
    if (!std::isfinite(v)) CORVANE_THROW(ERR_PDF_SYNTAX, function);
    return v;
}

// Gives the full 64-bit value and checks no range; a caller that stores it in a narrower type must
// test it first, as EnumOperator does.
std::int64_t IntegerOperand(const COS::ObjectPtr& o, const char* function)
{
    if (!o || !o->IsNumber()) CORVANE_THROW(ERR_PDF_SYNTAX, function);
    try {
        return o->ToInt();
    } catch (const Bast::Errors&) {
        CORVANE_THROW(ERR_PDF_SYNTAX, function);
    }
}

std::string NameOperand(const COS::ObjectPtr& o, const char* function)
{
    if (!o || !o->IsName()) CORVANE_THROW(ERR_PDF_SYNTAX, function);
    return o->Text();
}

// Every SaveSerialize that builds its record starts here. The caller may pass a record that was
// used before, so old operands are cleared before new ones are pushed.
void Begin(COS::Content::Operator& out, const char* keyword)
{
    out.keyword = keyword;
    out.operands.clear();
}

// The number's text as the object writes it (the exact value rounded to ten
// decimals, trailing zeros dropped), or false where the object must do it.
// Integers below 2^53 are their digits. Below 2^19 the value times 10^10 is
// an exact integer of at most 77 bits over a power of two, so the rounding is
// done exactly in 128 bits; exact halves and larger values are left alone.
// A value that is or rounds to zero is "0" whatever its sign, where the
// object writes "-0": "-0" reads back as the integer 0, so the text would not
// read back as the value written.
bool ContentShortReal(double value, char* buf, std::size_t& length)
{
    // Works on the bits of the double, because the rounding below has to be exact and
    // floating-point arithmetic would add errors of its own.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    bool negative = (bits >> 63) != 0;
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0x7FF) return false;  // not finite
    // Digits are collected from the last to the first and turned round by finish. The longest case
    // is a 19-digit integer; a fraction needs at most 6 digits, a point and 10 decimals, so 32
    // places are enough.
    char digits[32];
    std::size_t n = 0;
    auto finish = [&] {
        length = 0;
        if (negative) buf[length++] = '-';
        while (n != 0) buf[length++] = digits[--n];
        return true;
    };
    // Clears the sign before finishing. It expects that no digit has been stored yet, which holds
    // at both places that call it.
    auto zero = [&] {
        negative = false;
        digits[n++] = '0';
        return finish();
    };
    // The largest subnormal is just under 2^-1022, far below half of the tenth decimal.
    if (biased == 0) return zero();  // zero, or a subnormal that rounds to it
    // magnitude = mantissa * 2^exponent, mantissa of 53 bits.
    const std::uint64_t mantissa = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    // 1075 is the exponent bias 1023 plus the 52 fraction bits that mantissa holds as an integer.
    // For 1.0 the biased exponent is 1023, so exponent is -52 and mantissa 2^52.
    const int exponent = biased - 1075;
    if (exponent >= 0) {
        if (exponent > 10) return false;  // 2^63 and beyond
        // mantissa is below 2^53 and the shift is at most 10, so the product stays below 2^63 and
        // fits in 64 bits.
        std::uint64_t w = mantissa << exponent;
        do {
            digits[n++] = static_cast<char>('0' + w % 10);
            w /= 10;
        } while (w != 0);
        return finish();
    }
    // The value is an integer when the bits below the binary point are all zero. The bound of -52
    // keeps out magnitudes below 1 and keeps the shift within the 64-bit type. For 12.0 exponent
    // is -49, the low 49 bits are clear, and mantissa >> 49 is 12.
    if (exponent >= -52 && (mantissa & ((std::uint64_t(1) << -exponent) - 1)) == 0) {
        std::uint64_t w = mantissa >> -exponent;  // an integer value
        do {
            digits[n++] = static_cast<char>('0' + w % 10);
            w /= 10;
        } while (w != 0);
        return finish();
    }
    // A 53-bit mantissa puts the magnitude below 2^(exponent + 53), so this test alone bounds the
    // value.
    if (exponent + 53 > 19) return false;  // 2^19 and beyond
    // 10^10 is 5^10 times 2^10. The power of two only lessens the shift, which keeps the product
    // small. For 0.5 exponent is -53 and shift 43.
    const int shift = -exponent - 10;      // magnitude * 10^10 = mantissa * 5^10 / 2^shift
    if (shift <= 0 || shift > 100) return false;
    // 9765625 is 5^10. For 0.5 the mantissa is 2^52, and 2^52 x 9765625 >> 43 gives 5000000000
    // units of 10^-10.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * 9765625u;
    const unsigned __int128 one = 1;
    // The bits shifted out are the exact remainder, so comparing them with half decides the
    // rounding without any error.
    const unsigned __int128 rest = scaled & ((one << shift) - 1);
    const unsigned __int128 half = one << (shift - 1);
    auto units = static_cast<std::uint64_t>(scaled >> shift);
    if (rest == half) return false;
    // The carry may run into the whole part: 0.99999999999 is 9999999999.9 units, which becomes
    // 10000000000, so whole is 1, no decimals are left and the text is "1".
    if (rest > half) ++units;
    // Reached by small values such as 1e-11, which is a tenth of a unit and rounds down to none.
    if (units == 0) return zero();

    // units stays near 2^19 x 10^10 at most, about 5.2 x 10^15, so 64 bits hold it with room to
    // spare.
    const std::uint64_t whole = units / 10'000'000'000u;
    std::uint64_t decimals = units % 10'000'000'000u;
    // Counts the decimal places still to be written, leading zeros included. 0.05 is 500000000
    // units; dropping eight zeros leaves decimals 5 and places 2.
    std::size_t places = 10;
    while (decimals != 0 && decimals % 10 == 0) {
        decimals /= 10;
        --places;
    }
    // Runs by places and not until decimals is zero, or the zeros right after the point would be
    // lost: 0.05 stores '5' and then '0', and comes out as "0.05" instead of "0.5".
    if (decimals != 0)
        for (std::size_t k = 0; k < places; ++k, decimals /= 10) digits[n++] = static_cast<char>('0' + decimals % 10);
    // n is still 0 when there were no decimals, so a value rounded to an integer gets no point.
    if (n != 0) digits[n++] = '.';
    std::uint64_t w = whole;
    // A do loop, so that a whole part of zero still yields its one digit, as in "0.5".
    do {
        digits[n++] = static_cast<char>('0' + w % 10);
        w /= 10;
    } while (w != 0);
    return finish();
}

// Makes the operand for a written record. The short text is put directly into a Number object;
// values that ContentShortReal declines are formatted by the object itself.
COS::ObjectPtr Real(double value)
{
    char buf[64];
    std::size_t length = 0;
    if (!ContentShortReal(value, buf, length)) return COS::NewObject(value);
    auto o = std::make_shared<COS::Object>();
    o->SetKind(COS::Object::Kind::Number);
    o->Text().assign(buf, length);
    return o;
}

// The text counterpart of Real, with the same choice between the two formats, so the two ways of
// writing should be changed together. The space after the number separates it from the next token.
void AppendReal(std::string& out, double value)
{
    char buf[64];
    std::size_t length = 0;
    if (ContentShortReal(value, buf, length))
        out.append(buf, length);
    else
        out += COS::Object(value).Text();
    out += ' ';
}

// Ends an operator in text form; the trailing space lets the next one be appended directly.
void AppendKeyword(std::string& out, const char* keyword)
{
    out += keyword;
    out += ' ';
}

}  // namespace Detail

using namespace Detail;

// ---- families

template <std::int32_t C>
BareOperator<C>::BareOperator(const COS::Content::Operator& op, std::int32_t version, bool strict) : Operator(C)
{
    // Zero operands are demanded even in a tolerant read, so "1 q" is a syntax error here.
    CheckRecord(op, SpecOf(C), 0, 0, version, strict);
}
template <std::int32_t C>
void BareOperator<C>::SaveSerialize(COS::Content::Operator& out) const
{
    Begin(out, SpecOf(C).keyword);
}
template <std::int32_t C>
bool BareOperator<C>::SaveText(std::string& out) const
{
    AppendKeyword(out, SpecOf(C).keyword);
    return true;
}

// Reads and writes as BareOperator does. The codes instantiated below are the path-painting ones,
// n included, and their rows carry the drawing flag.
template <std::int32_t C>
PaintOperator<C>::PaintOperator(const COS::Content::Operator& op, std::int32_t version, bool strict) : Operator(C)
{
    CheckRecord(op, SpecOf(C), 0, 0, version, strict);
}
template <std::int32_t C>
void PaintOperator<C>::SaveSerialize(COS::Content::Operator& out) const
{
    Begin(out, SpecOf(C).keyword);
}
template <std::int32_t C>
bool PaintOperator<C>::SaveText(std::string& out) const
{
    AppendKeyword(out, SpecOf(C).keyword);
    return true;
}

// Takes the values as the operator keeps them, not as they stand in a content stream. This matters
// for Tz: a caller passes 0.5 for fifty percent, and it is written as 50.
template <std::int32_t C, std::size_t N>
NumbersOperator<C, N>::NumbersOperator(const std::array<double, N>& v) : Operator(C), values(v)
{
    for (double x : values) CheckFinite(x, SpecOf(C).ctorName);
}
template <std::int32_t C, std::size_t N>
NumbersOperator<C, N>::NumbersOperator(const COS::Content::Operator& op, std::int32_t version, bool strict)
    : Operator(C)
{
    const OperatorSpec& spec = SpecOf(C);
    CheckRecord(op, spec, N, N, version, strict);
    for (std::size_t k = 0; k < N; ++k) values[k] = NumberOperand(op.operands[k], spec.ctorName);
    // Tz is a percentage in the stream and a factor in memory: an operand of 50 is kept as 0.5.
    // Both writers multiply by 100 again, so a change here has to be made in three places.
    if constexpr (C == Code::Tz) values[0] /= 100;
}
// A value that is not finite raises ERR_WRONG_PARAM, while an index of N or more raises the
// standard library's std::out_of_range from at(). Either way the stored values stay as they were.
template <std::int32_t C, std::size_t N>
void NumbersOperator<C, N>::Set(std::size_t index, double value)
{
    CheckFinite(value, SpecOf(C).ctorName);
    values.at(index) = value;
}
template <std::int32_t C, std::size_t N>
void NumbersOperator<C, N>::SaveSerialize(COS::Content::Operator& out) const
{
    Begin(out, SpecOf(C).keyword);
    out.operands.reserve(N);
    for (double x : values) out.operands.push_back(Real(C == Code::Tz ? x * 100 : x));
}
template <std::int32_t C, std::size_t N>
bool NumbersOperator<C, N>::SaveText(std::string& out) const
{
    // Must scale Tz exactly as SaveSerialize does, or the two written forms of the operator would
    // differ.
    for (double x : values) AppendReal(out, C == Code::Tz ? x * 100 : x);
    AppendKeyword(out, SpecOf(C).keyword);
    return true;
}

template <std::int32_t C, std::int32_t Max>
EnumOperator<C, Max>::EnumOperator(std::int32_t v) : Operator(C)
{
    // Going through Set gives the constructor the same range check as later changes.
    Set(v);
}
template <std::int32_t C, std::int32_t Max>
EnumOperator<C, Max>::EnumOperator(const COS::Content::Operator& op, std::int32_t version, bool strict) : Operator(C)
{
    const OperatorSpec& spec = SpecOf(C);
    CheckRecord(op, spec, 1, 1, version, strict);
    const std::int64_t v = IntegerOperand(op.operands[0], spec.ctorName);
    // Compared while still 64 bits wide: narrowed first, 4294967296 would become 0 and pass as a
    // valid value. The range also binds a tolerant read.
    if (v < 0 || v > Max) CORVANE_THROW(ERR_PDF_SYNTAX, spec.ctorName);
    value = static_cast<std::int32_t>(v);
}
template <std::int32_t C, std::int32_t Max>
void EnumOperator<C, Max>::Set(std::int32_t v)
{
    // Together with the check on reading, this keeps value within 0 to Max, which SaveText needs
    // to write it as a single digit.
    if (v < 0 || v > Max) CORVANE_THROW(ERR_WRONG_PARAM, SpecOf(C).ctorName, Bast::ToWStr(v));
    value = v;
}
template <std::int32_t C, std::int32_t Max>
void EnumOperator<C, Max>::SaveSerialize(COS::Content::Operator& out) const
{
    Begin(out, SpecOf(C).keyword);
    out.operands.push_back(COS::NewObject(value));
}
template <std::int32_t C, std::int32_t Max>
bool EnumOperator<C, Max>::SaveText(std::string& out) const
{
    static_assert(Max <= 9, "one digit");
    out += static_cast<char>('0' + value);
    out += ' ';
    AppendKeyword(out, SpecOf(C).keyword);
    return true;
}

// Accepts any name; whether a resource of that name exists is not checked here.
template <std::int32_t C>
NameOperator<C>::NameOperator(const COS::Content::Operator& op, std::int32_t version, bool strict) : Operator(C)
{
    const OperatorSpec& spec = SpecOf(C);
    CheckRecord(op, spec, 1, 1, version, strict);
    name = NameOperand(op.operands[0], spec.ctorName);
}
template <std::int32_t C>
void NameOperator<C>::SaveSerialize(COS::Content::Operator& out) const
{
    Begin(out, SpecOf(C).keyword);
    out.operands.push_back(COS::NewName(name));
}

template <std::int32_t C>
ComponentsOperator<C>::ComponentsOperator(const std::vector<double>& values) : Operator(C)
{
    // All four slots are cleared, so those at or beyond count hold zero.
    components.fill(0);
    // Must precede the copy into the fixed array and the cast to a byte. An empty list is accepted
    // and gives count 0, whereas a record needs at least one operand.
    if (values.size() > 4) CORVANE_THROW(ERR_WRONG_PARAM, SpecOf(C).ctorName, Bast::ToWStr(values.size()));
    for (double x : values) CheckFinite(x, SpecOf(C).ctorName);
    count = static_cast<std::uint8_t>(values.size());
    for (std::size_t k = 0; k < values.size(); ++k) components[k] = values[k];
}
template <std::int32_t C>
ComponentsOperator<C>::ComponentsOperator(const COS::Content::Operator& op, std::int32_t version, bool strict)
    : Operator(C)
{
    components.fill(0);
    const OperatorSpec& spec = SpecOf(C);
    // Two operands are no device colour: read strictly, a count error,
    // reported before the version. A tolerant read keeps them for the space
    // in force to take (one of two colourants, or one of more that is given
    // fewer numbers than it has components).
    CheckRecord(op, spec, 1, 4, 0, false);
    // Because of the earlier call that ignores the version, a strict read of "0.1 0.2 sc" as
    // version 0 reports ERR_PDF_SYNTAX and not ERR_PDF_UNSUPPORTED_FEATURE.
    if (op.operands.size() == 2 && strict) CORVANE_THROW(ERR_PDF_SYNTAX, spec.ctorName);
    // Keyword and count have already passed; this repeated call adds the version check of a strict
    // read.
    CheckRecord(op, spec, 1, 4, version, strict);
    // The count check above limits k to 0 to 3, so the fixed array is not overrun.
    for (std::size_t k = 0; k < op.operands.size(); ++k) components[k] = NumberOperand(op.operands[k], spec.ctorName);
    count = static_cast<std::uint8_t>(op.operands.size());
}
template <std::int32_t C>
double ComponentsOperator<C>::Get(std::size_t index) const
{
    // The limit is count, not the four slots: with three components, index 3 raises although the
    // slot exists.
    if (index >= count) CORVANE_THROW(ERR_OUT_OF_RANGE, SpecOf(C).ctorName, Bast::ToWStr(index));
    return components[index];
}
template <std::int32_t C>
void ComponentsOperator<C>::Set(std::size_t index, double value)
{
    // Set changes a component that is present but cannot add one; count is fixed on construction.
    if (index >= count) CORVANE_THROW(ERR_OUT_OF_RANGE, SpecOf(C).ctorName, Bast::ToWStr(index));
    CheckFinite(value, SpecOf(C).ctorName);
    components[index] = value;
}
template <std::int32_t C>
void ComponentsOperator<C>::SaveSerialize(COS::Content::Operator& out) const
{
    Begin(out, SpecOf(C).keyword);
    for (std::size_t k = 0; k < count; ++k) out.operands.push_back(Real(components[k]));
}
template <std::int32_t C>
bool ComponentsOperator<C>::SaveText(std::string& out) const
{
    for (std::size_t k = 0; k < count; ++k) AppendReal(out, components[k]);
    AppendKeyword(out, SpecOf(C).keyword);
    return true;
}

template <std::int32_t C>
PatternColorOperator<C>::PatternColorOperator(std::vector<double> values, std::string name)
    : Operator(C), pattern(std::move(name))
{
    // SetComponents checks that the values are finite, so they are passed on to it and not stored
    // directly.
    SetComponents(std::move(values));
}
template <std::int32_t C>
PatternColorOperator<C>::PatternColorOperator(const COS::Content::Operator& op, std::int32_t version, bool strict)
    : Operator(C)
{
    const OperatorSpec& spec = SpecOf(C);
    // There is no upper limit, since the number of components depends on the colour space, which
    // is not known at this point.
    CheckRecord(op, spec, 1, SIZE_MAX, version, strict);
    components.reserve(op.operands.size());
    for (std::size_t k = 0; k < op.operands.size(); ++k) {
        const COS::ObjectPtr& o = op.operands[k];
        // Only the last operand may be a name. "0.2 /P1 scn" gives one component and the pattern
        // P1; in "/P1 0.2 scn" the name reaches NumberOperand and raises a syntax error.
        if (o && o->IsName() && k + 1 == op.operands.size()) {
            pattern = o->Text();
            named = true;
        } else
            components.push_back(NumberOperand(o, spec.ctorName));
    }
}
template <std::int32_t C>
void PatternColorOperator<C>::SetComponents(std::vector<double> values)
{
    // All values are checked before any is stored, so a failing call leaves the old components in
    // place.
    for (double x : values) CheckFinite(x, SpecOf(C).ctorName);
    components = std::move(values);
}
template <std::int32_t C>
void PatternColorOperator<C>::SaveSerialize(COS::Content::Operator& out) const
{
    Begin(out, SpecOf(C).keyword);
    out.operands.reserve(components.size() + 1);
    for (double x : components) out.operands.push_back(Real(x));
    // named remembers that a name was read, so an empty name is still written back and not
    // dropped. For an operator built from values, a non-empty pattern is enough.
    if (named || !pattern.empty()) out.operands.push_back(COS::NewName(pattern));
}

template <std::int32_t C>
PropertiesOperator<C>::PropertiesOperator(const COS::Content::Operator& op, std::int32_t version, bool strict)
    : Operator(C)
{
    const OperatorSpec& spec = SpecOf(C);
    CheckRecord(op, spec, 2, 2, version, strict);
    tag = NameOperand(op.operands[0], spec.ctorName);
    const COS::ObjectPtr& p = op.operands[1];
    // The second operand is either the name of a property list or the dictionary itself; anything
    // else, null included, is a syntax error even in a tolerant read.
    if (p && p->IsName()) {
        listName = p->Text();
        byName = true;
    } else if (p && p->IsDictionary()) {
        properties = p->GetDictionary();  // a deep copy
    } else {
        CORVANE_THROW(ERR_PDF_SYNTAX, spec.ctorName);
    }
}
// The members are copied one by one, so a field added to the class must be added here too, or
// clones made through this constructor would lose it.
template <std::int32_t C>
PropertiesOperator<C>::PropertiesOperator(const PropertiesOperator& other)
    : Operator(other), tag(other.tag), listName(other.listName), byName(other.byName), properties(other.properties)
{
}
template <std::int32_t C>
void PropertiesOperator<C>::SaveSerialize(COS::Content::Operator& out) const
{
    Begin(out, SpecOf(C).keyword);
    out.operands.push_back(COS::NewName(tag));
    // A name takes precedence: once listName is filled, the dictionary is not written, even if
    // properties has entries. byName covers an empty name that was read as such.
    if (byName || !listName.empty()) {
        out.operands.push_back(COS::NewName(listName));
    } else {
        COS::ObjectPtr dict = COS::NewDictionary();
        dict->GetDictionary() = properties;  // a deep copy
        out.operands.push_back(std::move(dict));
    }
}

// The template bodies exist only in this file, so other files can link only to the combinations
// listed here. The arguments must match those the header's types use.
template class BareOperator<Code::q>;
template class BareOperator<Code::Q>;
template class BareOperator<Code::h>;
template class BareOperator<Code::W>;
template class BareOperator<Code::W_star>;
template class BareOperator<Code::BT>;
template class BareOperator<Code::ET>;
template class BareOperator<Code::T_star>;
template class BareOperator<Code::EMC>;
template class BareOperator<Code::BX>;
template class BareOperator<Code::EX>;
template class PaintOperator<Code::S>;
template class PaintOperator<Code::s>;
template class PaintOperator<Code::f>;
template class PaintOperator<Code::f_star>;
template class PaintOperator<Code::B>;
template class PaintOperator<Code::B_star>;
template class PaintOperator<Code::b>;
template class PaintOperator<Code::b_star>;
template class PaintOperator<Code::n>;
// The second argument is the exact number of operands: a cm record with five or seven numbers is
// refused.
template class NumbersOperator<Code::cm, 6>;
template class NumbersOperator<Code::w, 1>;
template class NumbersOperator<Code::M, 1>;
template class NumbersOperator<Code::i, 1>;
template class NumbersOperator<Code::m, 2>;
template class NumbersOperator<Code::l, 2>;
template class NumbersOperator<Code::c, 6>;
template class NumbersOperator<Code::v, 4>;
template class NumbersOperator<Code::y, 4>;
template class NumbersOperator<Code::re, 4>;
template class NumbersOperator<Code::Tc, 1>;
template class NumbersOperator<Code::Tw, 1>;
template class NumbersOperator<Code::Tz, 1>;
template class NumbersOperator<Code::TL, 1>;
template class NumbersOperator<Code::Ts, 1>;
template class NumbersOperator<Code::Td, 2>;
template class NumbersOperator<Code::Tm, 6>;
template class NumbersOperator<Code::d0, 2>;
template class NumbersOperator<Code::d1, 6>;
template class NumbersOperator<Code::G, 1>;
template class NumbersOperator<Code::g, 1>;
template class NumbersOperator<Code::RG, 3>;
template class NumbersOperator<Code::rg, 3>;
template class NumbersOperator<Code::K, 4>;
template class NumbersOperator<Code::k, 4>;
// The second argument is the highest value allowed, so J and j take 0 to 2 and Tr takes 0 to 7.
template class EnumOperator<Code::J, 2>;
template class EnumOperator<Code::j, 2>;
template class EnumOperator<Code::Tr, 7>;
template class NameOperator<Code::gs>;
template class NameOperator<Code::CS>;
template class NameOperator<Code::cs>;
template class NameOperator<Code::sh>;
template class NameOperator<Code::MP>;
template class NameOperator<Code::BMC>;
template class ComponentsOperator<Code::SC>;
template class ComponentsOperator<Code::sc>;
template class PatternColorOperator<Code::SCN>;
template class PatternColorOperator<Code::scn>;
template class PropertiesOperator<Code::DP>;
template class PropertiesOperator<Code::BDC>;

// Converts two corners into the origin and size that re takes: (10, 20, 110, 70) becomes 10 20 100
// 50. The corners are not sorted, so x1 below x0 gives a negative width.
Operator::Ptr MakeRectangle(double x0, double y0, double x1, double y1)
{
    return std::make_unique<Operator_re>(std::array<double, 4>{x0, y0, x1 - x0, y1 - y0});
}

// ---- single classes

Operator_d::Operator_d(double p, std::vector<double> d) : Operator(Code::d) { Set(p, std::move(d)); }

// Expects the dash array and then the phase: "[3 2] 0 d" gives dashes 3 and 2 with phase 0. An
// empty array is accepted; an element that is no number is a syntax error.
Operator_d::Operator_d(const COS::Content::Operator& op, std::int32_t version, bool strict) : Operator(Code::d)
{
    const OperatorSpec& spec = SpecOf(Code::d);
    CheckRecord(op, spec, 2, 2, version, strict);
    const COS::ObjectPtr& a = op.operands[0];
    if (!a || !a->IsArray()) CORVANE_THROW(ERR_PDF_SYNTAX, spec.ctorName);
    dashes.reserve(a->GetArray().Count());
    for (const COS::ObjectPtr& e : a->GetArray()) dashes.push_back(NumberOperand(e, spec.ctorName));
    phase = NumberOperand(op.operands[1], spec.ctorName);
}

// Both arguments are checked before either is stored, so a failing call leaves phase and dashes
// unchanged.
void Operator_d::Set(double p, std::vector<double> d)
{
    CheckFinite(p, SpecOf(Code::d).ctorName);
    for (double x : d) CheckFinite(x, SpecOf(Code::d).ctorName);
    phase = p;
    dashes = std::move(d);
}

void Operator_d::SaveSerialize(COS::Content::Operator& out) const
{
    Begin(out, "d");
    COS::ObjectPtr a = COS::NewArray();
    a->GetArray().Reserve(dashes.size());
    for (double x : dashes) a->GetArray().PushBack(Real(x));
    out.operands.push_back(std::move(a));
    out.operands.push_back(Real(phase));
}

namespace {
// The position of a name is its intent number, shared by IntentName, the reading constructor and
// SaveSerialize. Reordering the list would silently change the meaning of stored numbers.
constexpr const char* kIntents[] = {"AbsoluteColorimetric", "RelativeColorimetric", "Saturation", "Perceptual"};
}

// An unknown number yields an empty string and never a null pointer.
const char* Operator_ri::IntentName(std::int32_t intent) noexcept
{
    return intent >= 0 && intent < 4 ? kIntents[intent] : "";
}

Operator_ri::Operator_ri(std::int32_t value) : Operator(Code::ri) { Set(value); }

Operator_ri::Operator_ri(const COS::Content::Operator& op, std::int32_t version, bool strict) : Operator(Code::ri)
{
    const OperatorSpec& spec = SpecOf(Code::ri);
    CheckRecord(op, spec, 1, 1, version, strict);
    const std::string name = NameOperand(op.operands[0], spec.ctorName);
    // The names are compared exactly, case included. A name outside the list raises after the
    // loop, also in a tolerant read.
    for (std::int32_t k = 0; k < 4; ++k)
        if (name == kIntents[k]) {
            intent = k;
            return;
        }
    CORVANE_THROW(ERR_PDF_SYNTAX, spec.ctorName);
}

void Operator_ri::Set(std::int32_t value)
{
    // Keeps intent within 0 to 3, since SaveSerialize indexes kIntents with it unchecked.
    if (value < 0 || value > 3) CORVANE_THROW(ERR_WRONG_PARAM, SpecOf(Code::ri).ctorName, Bast::ToWStr(value));
    intent = value;
}

void Operator_ri::SaveSerialize(COS::Content::Operator& out) const
{
    Begin(out, "ri");
    out.operands.push_back(COS::NewName(kIntents[intent]));
}

// The size is checked through SetSize, while the font name is taken as it is.
Operator_Tf::Operator_Tf(std::string f, double s) : Operator(Code::Tf), font(std::move(f)) { SetSize(s); }

Operator_Tf::Operator_Tf(const COS::Content::Operator& op, std::int32_t version, bool strict) : Operator(Code::Tf)
{
    const OperatorSpec& spec = SpecOf(Code::Tf);
    CheckRecord(op, spec, 2, 2, version, strict);
    font = NameOperand(op.operands[0], spec.ctorName);
    size = NumberOperand(op.operands[1], spec.ctorName);
}

// Only finiteness is required; zero and negative sizes pass.
void Operator_Tf::SetSize(double value)
{
    CheckFinite(value, SpecOf(Code::Tf).ctorName);
    size = value;
}

void Operator_Tf::SaveSerialize(COS::Content::Operator& out) const
{
    Begin(out, "Tf");
    out.operands.push_back(COS::NewName(font));
    out.operands.push_back(Real(size));
}

// An item is either an adjustment or a string, told apart by its flag. Asking for the wrong one
// raises, so callers test IsAdjustment first, as SaveSerialize does.
double Operator_TJ::Item::AsAdjTS() const
{
    if (!adjustment)
        CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, "Corvane::Varn::ADP::Content::Operator_TJ::Item::AsAdjTS");
    return value;
}

const std::string& Operator_TJ::Item::AsStr() const
{
    if (adjustment)
        CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, "Corvane::Varn::ADP::Content::Operator_TJ::Item::AsStr");
    return text;
}

static_assert(sizeof(Operator_TJ) <= OperatorMemory::kMaxSmall, "text operators come from the content memory's blocks");

Operator_TJ::Operator_TJ(std::vector<Item> list) : Operator(Code::TJ), items(std::move(list)) {}

Operator_TJ::Operator_TJ(const COS::Content::Operator& op, std::int32_t version, bool strict) : Operator(Code::TJ)
{
    const OperatorSpec& spec = SpecOf(Code::TJ);
    CheckRecord(op, spec, 1, 1, version, strict);
    const COS::ObjectPtr& a = op.operands[0];
    if (!a || !a->IsArray()) CORVANE_THROW(ERR_PDF_SYNTAX, spec.ctorName);
    items.reserve(a->GetArray().Count());
    for (const COS::ObjectPtr& e : a->GetArray()) {
        if (e->IsNumber()) {  // items made in place; a finite operand has a finite thousandth
            // A number in the array is in thousandths and moves against the writing direction, so
            // it is kept scaled and with its sign turned: -250 becomes 0.25. SaveSerialize
            // multiplies by -1000 to get -250 back, and FromTextArray has to use the same factor.
            items.emplace_back().SetAdjustment(NumberOperand(e, spec.ctorName) * -0.001);
        } else if (e->IsString()) {
            items.emplace_back(e->Text());
        } else if (!e->IsKeyword()) {
            // Keywords inside the array are skipped without an error and so are missing when the
            // operator is written again; elements of other kinds are refused.
            CORVANE_THROW(ERR_PDF_SYNTAX, spec.ctorName);
        }
    }
}

void Operator_TJ::SaveSerialize(COS::Content::Operator& out) const
{
    Begin(out, "TJ");
    COS::ObjectPtr a = COS::NewArray();
    a->GetArray().Reserve(items.size());
    // Real rounds to ten decimals, so a tiny binary error from scaling there and back does not
    // show for ordinary sizes: 120 is written as "120" again.
    for (const Item& it : items) a->GetArray().PushBack(it.IsAdjustment() ? Real(it.AsAdjTS() * -1000) : COS::NewString(it.AsStr()));
    out.operands.push_back(std::move(a));
}

Operator_Do::Operator_Do(const COS::Content::Operator& op, std::int32_t version, bool strict) : Operator(Code::Do)
{
    const OperatorSpec& spec = SpecOf(Code::Do);
    CheckRecord(op, spec, 1, 1, version, strict);
    name = NameOperand(op.operands[0], spec.ctorName);
}

void Operator_Do::SaveSerialize(COS::Content::Operator& out) const
{
    Begin(out, "Do");
    out.operands.push_back(COS::NewName(name));
}

// Keeps a copy of the whole record without any check, so an unknown keyword survives with its
// operands. Version and strict have no effect here.
Operator_Undocumented::Operator_Undocumented(const COS::Content::Operator& op, std::int32_t, bool)
    : Operator(Code::Undocumented), record(op)
{
}

// Wraps a record in the same class but marks it malformed, so it can be told from one that is
// merely unknown. It too is written back as it was read.
std::unique_ptr<Operator_Undocumented> Operator_Undocumented::Malformed(const COS::Content::Operator& op)
{
    auto u = std::make_unique<Operator_Undocumented>(op, 0, false);
    u->malformed = true;
    return u;
}

void Operator_Undocumented::SaveSerialize(COS::Content::Operator& out) const { out = record; }

// Writes a record with an empty keyword and no operands.
void Operator_Null::SaveSerialize(COS::Content::Operator& out) const { Begin(out, ""); }

// Builds the operator from the compact array form, without creating an object per element. A null
// result means that a number was in a form the quick readers decline, not that the array is bad;
// the caller then has to take another way.
std::unique_ptr<Operator_TJ> Operator_TJ::FromTextArray(const COS::Content::TextArray& array)
{
    auto op = std::make_unique<Operator_TJ>();
    op->items.reserve(array.elements.size());
    const char* const bytes = array.bytes.data();
    std::uint32_t start = 0;
    for (const COS::Content::TextArray::Element& e : array.elements) {
        // All elements share one byte buffer and store only where they end. With ends 5 and 8, the
        // first covers bytes 0 to 4 and the second 5 to 7, so the ends must never decrease.
        const std::string_view text(bytes + start, e.end - start);
        start = e.end;
        if (e.number) {
            double v = 0;
            // Integers arrive already converted; only the other numbers are read from their text.
            if (e.integral) v = static_cast<double>(e.integer);
            else if (!ShortDecimal(text, v) && !ContentPlainReal(text, v)) return nullptr;
            op->items.emplace_back().SetAdjustment(v * -0.001);
        } else {
            // The bytes are copied into the item, so the operator does not depend on the array
            // afterwards.
            op->items.emplace_back().text.append(text);
        }
    }
    return op;
}

}  // namespace Corvane::Varn::ADP::Content
