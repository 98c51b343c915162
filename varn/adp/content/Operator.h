#pragma once
// Content-stream operators as typed objects: one class per operator, its
// operands parsed into fields (numbers as doubles, enumerations as ints,
// resource names as bytes), and written back into an operator record.
//
// Every class is made by a parsing constructor from a record of the
// tokenizer (keyword and operands), the document's minor version and a
// strict flag, which checks in this order: the keyword (ERR_WRONG_PARAM),
// the operand count (ERR_PDF_SYNTAX), under strict the version the operator
// needs (ERR_PDF_UNSUPPORTED_FEATURE), the operand kinds and enumerations
// (ERR_PDF_SYNTAX). SaveSerialize empties a record and writes the
// operator's canonical keyword ("F" is written "f") and operands into it.
//
// Operators of one shape form a family: a class template over the type code,
// the keyword and its rules coming from one table (the code's entry), so each
// keyword is still a class of its own (Operator_cm, Operator_m, ...).
//
// Setters and value constructors refuse non-finite numbers (ERR_WRONG_PARAM):
// such a value has no PDF text and would make the whole content unwritable.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "varn/adp/content/CTMCache.h"
#include "varn/adp/content/OperatorMemory.h"
#include "varn/cos/Content.h"
#include "varn/cos/Object.h"

namespace Corvane::Varn::ADP::Content {

// The type code of every class; the class for a keyword K is Operator_K,
// with "*" spelt "_star".
namespace Code {
inline constexpr std::int32_t Null = 0, Undocumented = 1;
inline constexpr std::int32_t q = 10, Q = 11, cm = 12, w = 13, J = 14, j = 15, M = 16, d = 17, ri = 18, i = 19,
                              gs = 20;
inline constexpr std::int32_t m = 30, l = 31, c = 32, v = 33, y = 34, h = 35, re = 36;
inline constexpr std::int32_t S = 40, s = 41, f = 42, f_star = 44, B = 45, B_star = 46, b = 47, b_star = 48, n = 49;
inline constexpr std::int32_t W = 50, W_star = 51, BT = 60, ET = 61;
inline constexpr std::int32_t Tc = 70, Tw = 71, Tz = 72, TL = 73, Tf = 74, Tr = 75, Ts = 76, Td = 80, Tm = 82,
                              T_star = 83, TJ = 93, d0 = 100, d1 = 101;
inline constexpr std::int32_t CS = 110, cs = 111, SC = 112, SCN = 113, sc = 114, scn = 115, G = 116, g = 117,
                              RG = 118, rg = 119, K = 120, k = 121, sh = 130, BI_ID_EI = 140, Do = 150;
inline constexpr std::int32_t MP = 160, DP = 161, BMC = 162, BDC = 163, EMC = 164, BX = 170, EX = 171;
inline constexpr std::int32_t kMax = 171;
}  // namespace Code

// What the table says of one code.
struct OperatorSpec {
    std::int32_t code = -1;     // -1: no class has this code
    const char* keyword = "";   // canonical keyword
    const char* ctorName = "";  // "Corvane::Varn::ADP::Content::Operator_cm::Operator_cm"
    std::int32_t minVersion = 0;  // checked under strict only
    bool drawing = false;
};
// The entry of a code; codes outside the table give an entry with code -1.
const OperatorSpec& SpecOf(std::int32_t code) noexcept;
// Whether the code is one of the painting operators (they carry a CTM cache).
bool IsDrawingCode(std::int32_t code) noexcept;

class DrawingOperator;

class Operator {
public:
    using Ptr = std::unique_ptr<Operator>;
    virtual ~Operator();
    // Operators come from the content memory, made and released in bulk.
    static void* operator new(std::size_t size) { return OperatorMemory::Allocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { OperatorMemory::Release(p, size); }
    Operator(const Operator&) = default;
    Operator& operator=(const Operator&) = delete;

    // Empties out and writes the operator into it.
    virtual void SaveSerialize(COS::Content::Operator& out) const = 0;
    // Appends the bytes the content writer makes of SaveSerialize's record,
    // where the operands are numbers only (each token followed by one
    // space), and returns true; false, with nothing appended, where the
    // record must be written.
    virtual bool SaveText(std::string& out) const;

    std::int32_t GetType() const noexcept { return type; }
    // The CTM cache of a painting operator, null for the others.
    virtual DrawingOperator* AsDrawing() noexcept { return nullptr; }
    const DrawingOperator* AsDrawing() const noexcept { return const_cast<Operator*>(this)->AsDrawing(); }

    // The typed operators for one record (usually one; the shorthand "TD",
    // "'" and '"' give two to four, "Tj" gives a TJ, "F" an f), appended to
    // out, which must be empty (else ERR_WRONG_PARAM, Data1 its size).
    static void Create(const COS::Content::Operator& op, std::int32_t version, bool strict, std::vector<Ptr>& out);
    // A new object of the same class with the same values.
    static Ptr Clone(const Operator& op);

protected:
    explicit Operator(std::int32_t code) noexcept : type(code) {}
    virtual Ptr DoClone() const = 0;

private:
    const std::int32_t type;
};

// The second base of the painting operators: where they paint.
class DrawingOperator {
public:
    virtual ~DrawingOperator();
    CTMCache ctm;
};

// The second base of TJ: the text matrix's placement record beside the CTM.
class TextDrawingOperator : public DrawingOperator {
public:
    CTMCache textCache;
    bool textInitialized = false;
};

namespace Detail {
// Raises ERR_WRONG_PARAM under function when value is not finite.
void CheckFinite(double value, const char* function);
// The frame of every parsing constructor: keyword, count, version.
void CheckRecord(const COS::Content::Operator& op, const OperatorSpec& spec, std::size_t minCount,
                 std::size_t maxCount, std::int32_t version, bool strict);
// An operand as a finite double; another kind or a value that does not
// convert raises ERR_PDF_SYNTAX under function.
double NumberOperand(const COS::ObjectPtr& o, const char* function);
std::int64_t IntegerOperand(const COS::ObjectPtr& o, const char* function);
// An integer of at most nine digits, with or without "-", as a double: the
// value NumberOperand gives it, in one pass; false for any other text.
inline bool ShortInteger(std::string_view text, double& out) noexcept
{
    const std::size_t n = text.size();
    const std::size_t from = n != 0 && text[0] == '-' ? 1 : 0;
    if (n == from || n - from > 9) return false;
    std::uint32_t m = 0;
    for (std::size_t k = from; k < n; ++k) {
        const auto d = static_cast<std::uint32_t>(static_cast<unsigned char>(text[k])) - '0';
        if (d > 9) return false;
        m = m * 10 + d;
    }
    out = m == 0 ? 0.0 : (from != 0 ? -static_cast<double>(m) : static_cast<double>(m));
    return true;
}
// The same for at most fifteen digits, with or without "-" and one point,
// in one pass: the digits then fit a double exactly, as does the power of
// ten they are divided by, so the one division rounds as the general
// reading does. False for any other text.
inline bool ShortDecimal(std::string_view text, double& out) noexcept
{
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    const std::ptrdiff_t n = end - p;
    if (n == 0 || n > 16) return false;
    std::uint64_t m = 0;
    auto digits = [&](const char* q) {
        for (; q != end; ++q) {
            const auto d = static_cast<std::uint32_t>(static_cast<unsigned char>(*q)) - '0';
            if (d > 9) break;
            m = m * 10 + d;
        }
        return q;
    };
    const char* q = digits(p);
    if (q == end) {
        if (n > 15) return false;
        out = m == 0 ? 0.0 : (negative ? -static_cast<double>(m) : static_cast<double>(m));
        return true;
    }
    if (*q != '.' || n == 1) return false;  // a stray byte, or the point alone
    const char* const decimals = q + 1;
    if (digits(decimals) != end) return false;
    const double v = static_cast<double>(m) / kPow10[end - decimals];
    out = negative ? -v : v;
    return true;
}
std::string NameOperand(const COS::ObjectPtr& o, const char* function);
void Begin(COS::Content::Operator& out, const char* keyword);
COS::ObjectPtr Real(double value);
// The text of Real(value) and of keyword, each with one space after it.
void AppendReal(std::string& out, double value);
void AppendKeyword(std::string& out, const char* keyword);
}  // namespace Detail

// ---- families

// Operators without operands (q, Q, h, W, W*, BT, ET, T*, EMC, BX, EX).
template <std::int32_t C>
class BareOperator final : public Operator {
public:
    BareOperator() noexcept : Operator(C) {}
    BareOperator(const COS::Content::Operator& op, std::int32_t version, bool strict);
    void SaveSerialize(COS::Content::Operator& out) const override;
    bool SaveText(std::string& out) const override;

protected:
    Ptr DoClone() const override { return std::make_unique<BareOperator>(*this); }
};

// The painting operators without operands (S, s, f, f*, B, B*, b, b*, n).
template <std::int32_t C>
class PaintOperator final : public Operator, public DrawingOperator {
public:
    PaintOperator() noexcept : Operator(C) {}
    PaintOperator(const COS::Content::Operator& op, std::int32_t version, bool strict);
    void SaveSerialize(COS::Content::Operator& out) const override;
    bool SaveText(std::string& out) const override;
    DrawingOperator* AsDrawing() noexcept override { return this; }

protected:
    Ptr DoClone() const override { return std::make_unique<PaintOperator>(*this); }
};

// A fixed number of number operands. Tz keeps its operand divided by 100
// (a fraction) and writes it times 100.
template <std::int32_t C, std::size_t N>
class NumbersOperator final : public Operator {
public:
    static constexpr std::size_t count = N;
    // Zeros, and for the two matrices (cm, Tm) the identity.
    NumbersOperator() noexcept : Operator(C)
    {
        values.fill(0);
        if constexpr (C == Code::cm || C == Code::Tm) values[0] = values[3] = 1;
    }
    // The stored values in operand order (Tz: the fraction).
    explicit NumbersOperator(const std::array<double, N>& v);
    NumbersOperator(const COS::Content::Operator& op, std::int32_t version, bool strict);
    void SaveSerialize(COS::Content::Operator& out) const override;
    bool SaveText(std::string& out) const override;

    double Get(std::size_t index) const { return values.at(index); }
    void Set(std::size_t index, double value);
    const std::array<double, N>& Values() const noexcept { return values; }

protected:
    Ptr DoClone() const override { return std::make_unique<NumbersOperator>(*this); }

private:
    std::array<double, N> values;
};

// One number operand taken as an integer 0 to Max (J, j: 0..2; Tr: 0..7).
template <std::int32_t C, std::int32_t Max>
class EnumOperator final : public Operator {
public:
    explicit EnumOperator(std::int32_t v = 0);
    EnumOperator(const COS::Content::Operator& op, std::int32_t version, bool strict);
    void SaveSerialize(COS::Content::Operator& out) const override;
    bool SaveText(std::string& out) const override;
    std::int32_t Get() const noexcept { return value; }
    // A value outside 0 to Max raises ERR_WRONG_PARAM.
    void Set(std::int32_t v);

protected:
    Ptr DoClone() const override { return std::make_unique<EnumOperator>(*this); }

private:
    std::int32_t value = 0;
};

// One name operand: a resource name or a tag (gs, CS, cs, sh, MP, BMC).
template <std::int32_t C>
class NameOperator final : public Operator {
public:
    explicit NameOperator(std::string n = {}) : Operator(C), name(std::move(n)) {}
    NameOperator(const COS::Content::Operator& op, std::int32_t version, bool strict);
    void SaveSerialize(COS::Content::Operator& out) const override;
    std::string name;  // without the slash

protected:
    Ptr DoClone() const override { return std::make_unique<NameOperator>(*this); }
};

// 1, 3 or 4 colour components (SC, sc).
template <std::int32_t C>
class ComponentsOperator final : public Operator {
public:
    ComponentsOperator() noexcept : Operator(C) { components.fill(0); }
    // More than four components raise ERR_WRONG_PARAM, Data1 the count.
    explicit ComponentsOperator(const std::vector<double>& values);
    ComponentsOperator(const COS::Content::Operator& op, std::int32_t version, bool strict);
    void SaveSerialize(COS::Content::Operator& out) const override;
    bool SaveText(std::string& out) const override;
    std::uint8_t Count() const noexcept { return count; }
    double Get(std::size_t index) const;
    void Set(std::size_t index, double value);

protected:
    Ptr DoClone() const override { return std::make_unique<ComponentsOperator>(*this); }

private:
    std::uint8_t count = 0;
    std::array<double, 4> components;
};

// Components and an optional final pattern name (SCN, scn).
template <std::int32_t C>
class PatternColorOperator final : public Operator {
public:
    PatternColorOperator() noexcept : Operator(C) {}
    PatternColorOperator(std::vector<double> values, std::string pattern);
    PatternColorOperator(const COS::Content::Operator& op, std::int32_t version, bool strict);
    void SaveSerialize(COS::Content::Operator& out) const override;
    const std::vector<double>& Components() const noexcept { return components; }
    void SetComponents(std::vector<double> values);
    std::string pattern;  // empty: none, unless named is set
    // Whether the operator names a pattern, for the empty name "/" too; one
    // made from values names one when pattern is not empty.
    bool named = false;

protected:
    Ptr DoClone() const override { return std::make_unique<PatternColorOperator>(*this); }

private:
    std::vector<double> components;
};

// A tag with a property list given by name or inline (DP, BDC). The inline
// dictionary is kept as read, entry order included.
template <std::int32_t C>
class PropertiesOperator final : public Operator {
public:
    PropertiesOperator() noexcept : Operator(C) {}
    PropertiesOperator(const COS::Content::Operator& op, std::int32_t version, bool strict);
    PropertiesOperator(const PropertiesOperator& other);
    void SaveSerialize(COS::Content::Operator& out) const override;
    std::string tag;
    std::string listName;        // the Properties resource; empty when inline, unless byName is set
    bool byName = false;         // the list is a resource name, the empty name "/" too
    COS::Dictionary properties;  // the inline entries (own copies)

protected:
    Ptr DoClone() const override { return std::make_unique<PropertiesOperator>(*this); }
};

// ---- the classes

using Operator_q = BareOperator<Code::q>;
using Operator_Q = BareOperator<Code::Q>;
using Operator_h = BareOperator<Code::h>;
using Operator_W = BareOperator<Code::W>;
using Operator_W_star = BareOperator<Code::W_star>;
using Operator_BT = BareOperator<Code::BT>;
using Operator_ET = BareOperator<Code::ET>;
using Operator_T_star = BareOperator<Code::T_star>;
using Operator_EMC = BareOperator<Code::EMC>;
using Operator_BX = BareOperator<Code::BX>;
using Operator_EX = BareOperator<Code::EX>;

using Operator_S = PaintOperator<Code::S>;
using Operator_s = PaintOperator<Code::s>;
using Operator_f = PaintOperator<Code::f>;
using Operator_f_star = PaintOperator<Code::f_star>;
using Operator_B = PaintOperator<Code::B>;
using Operator_B_star = PaintOperator<Code::B_star>;
using Operator_b = PaintOperator<Code::b>;
using Operator_b_star = PaintOperator<Code::b_star>;
using Operator_n = PaintOperator<Code::n>;

using Operator_cm = NumbersOperator<Code::cm, 6>;  // a b c d e f
using Operator_w = NumbersOperator<Code::w, 1>;
using Operator_M = NumbersOperator<Code::M, 1>;
using Operator_i = NumbersOperator<Code::i, 1>;
using Operator_m = NumbersOperator<Code::m, 2>;    // x y
using Operator_l = NumbersOperator<Code::l, 2>;
using Operator_c = NumbersOperator<Code::c, 6>;    // x1 y1 x2 y2 x3 y3
using Operator_v = NumbersOperator<Code::v, 4>;    // x2 y2 x3 y3
using Operator_y = NumbersOperator<Code::y, 4>;    // x1 y1 x3 y3
using Operator_re = NumbersOperator<Code::re, 4>;  // x y width height
using Operator_Tc = NumbersOperator<Code::Tc, 1>;
using Operator_Tw = NumbersOperator<Code::Tw, 1>;
using Operator_Tz = NumbersOperator<Code::Tz, 1>;  // stored as a fraction
using Operator_TL = NumbersOperator<Code::TL, 1>;
using Operator_Ts = NumbersOperator<Code::Ts, 1>;
using Operator_Td = NumbersOperator<Code::Td, 2>;  // tx ty
using Operator_Tm = NumbersOperator<Code::Tm, 6>;  // a b c d e f
using Operator_d0 = NumbersOperator<Code::d0, 2>;  // wx wy
using Operator_d1 = NumbersOperator<Code::d1, 6>;  // wx wy llx lly urx ury
using Operator_G = NumbersOperator<Code::G, 1>;
using Operator_g = NumbersOperator<Code::g, 1>;
using Operator_RG = NumbersOperator<Code::RG, 3>;
using Operator_rg = NumbersOperator<Code::rg, 3>;
using Operator_K = NumbersOperator<Code::K, 4>;
using Operator_k = NumbersOperator<Code::k, 4>;

using Operator_J = EnumOperator<Code::J, 2>;  // 0 butt, 1 round, 2 projecting square
using Operator_j = EnumOperator<Code::j, 2>;  // 0 miter, 1 round, 2 bevel
using Operator_Tr = EnumOperator<Code::Tr, 7>;

using Operator_gs = NameOperator<Code::gs>;
using Operator_CS = NameOperator<Code::CS>;
using Operator_cs = NameOperator<Code::cs>;
using Operator_sh = NameOperator<Code::sh>;
using Operator_MP = NameOperator<Code::MP>;
using Operator_BMC = NameOperator<Code::BMC>;

using Operator_SC = ComponentsOperator<Code::SC>;
using Operator_sc = ComponentsOperator<Code::sc>;
using Operator_SCN = PatternColorOperator<Code::SCN>;
using Operator_scn = PatternColorOperator<Code::scn>;
using Operator_DP = PropertiesOperator<Code::DP>;
using Operator_BDC = PropertiesOperator<Code::BDC>;

// A rectangle from its corners, as the editing layer gives it.
Operator::Ptr MakeRectangle(double x0, double y0, double x1, double y1);

// d: the dash array and phase.
class Operator_d final : public Operator {
public:
    Operator_d() noexcept : Operator(Code::d) {}
    Operator_d(double phase, std::vector<double> dashes);
    Operator_d(const COS::Content::Operator& op, std::int32_t version, bool strict);
    void SaveSerialize(COS::Content::Operator& out) const override;
    double GetPhase() const noexcept { return phase; }
    const std::vector<double>& GetDashes() const noexcept { return dashes; }
    void Set(double phase, std::vector<double> dashes);

protected:
    Ptr DoClone() const override { return std::make_unique<Operator_d>(*this); }

private:
    std::vector<double> dashes;
    double phase = 0;
};

// ri: 0 AbsoluteColorimetric, 1 RelativeColorimetric, 2 Saturation, 3 Perceptual.
class Operator_ri final : public Operator {
public:
    explicit Operator_ri(std::int32_t intent = 0);
    Operator_ri(const COS::Content::Operator& op, std::int32_t version, bool strict);
    void SaveSerialize(COS::Content::Operator& out) const override;
    std::int32_t Get() const noexcept { return intent; }
    void Set(std::int32_t value);
    static const char* IntentName(std::int32_t intent) noexcept;  // "" outside 0 to 3

protected:
    Ptr DoClone() const override { return std::make_unique<Operator_ri>(*this); }

private:
    std::int32_t intent = 0;
};

// Tf: the font resource and the size.
class Operator_Tf final : public Operator {
public:
    Operator_Tf(std::string font = {}, double size = 0);
    Operator_Tf(const COS::Content::Operator& op, std::int32_t version, bool strict);
    void SaveSerialize(COS::Content::Operator& out) const override;
    double GetSize() const noexcept { return size; }
    void SetSize(double value);
    std::string font;

protected:
    Ptr DoClone() const override { return std::make_unique<Operator_Tf>(*this); }

private:
    double size = 0;
};

// TJ, the one text-showing class: strings of character codes and position
// adjustments (the TJ number times -0.001, in text-space units).
class Operator_TJ final : public Operator, public TextDrawingOperator {
public:
    class Item {
    public:
        Item() = default;
        // A string item, its bytes copied straight in (as Text does).
        explicit Item(const std::string& bytes) : text(bytes) {}
        static Item Adjustment(double textSpaceUnits)
        {
            Detail::CheckFinite(textSpaceUnits, "Corvane::Varn::ADP::Content::Operator_TJ::Item::Adjustment");
            Item it;
            it.SetAdjustment(textSpaceUnits);
            return it;
        }
        static Item Text(std::string bytes)
        {
            Item it;
            it.text = std::move(bytes);
            return it;
        }
        bool IsAdjustment() const noexcept { return adjustment; }
        // The adjustment; on a string item ERR_OBJ_NOT_SUPPORTED_OPERATION.
        double AsAdjTS() const;
        // The bytes; on an adjustment ERR_OBJ_NOT_SUPPORTED_OPERATION.
        const std::string& AsStr() const;
        bool operator==(const Item&) const = default;

    private:
        friend class Operator_TJ;
        // The adjustment set, its value known finite (Adjustment checks it;
        // the reading constructor has a finite operand at hand).
        void SetAdjustment(double textSpaceUnits) noexcept
        {
            adjustment = true;
            value = textSpaceUnits;
        }
        bool adjustment = false;
        double value = 0;
        std::string text;
    };

    Operator_TJ() noexcept : Operator(Code::TJ) {}
    explicit Operator_TJ(std::vector<Item> items);
    Operator_TJ(const COS::Content::Operator& op, std::int32_t version, bool strict);
    // What the reading constructor makes of the record with the array of
    // these elements; null where a number is not one it reads straight from
    // its text (the constructor then reads the record).
    static std::unique_ptr<Operator_TJ> FromTextArray(const COS::Content::TextArray& array);
    void SaveSerialize(COS::Content::Operator& out) const override;
    DrawingOperator* AsDrawing() noexcept override { return this; }
    const std::vector<Item>& Items() const noexcept { return items; }
    void SetItems(std::vector<Item> value) { items = std::move(value); }

protected:
    Ptr DoClone() const override { return std::make_unique<Operator_TJ>(*this); }

private:
    std::vector<Item> items;
};

// Do: paints a named XObject.
class Operator_Do final : public Operator, public DrawingOperator {
public:
    explicit Operator_Do(std::string n = {}) : Operator(Code::Do), name(std::move(n)) {}
    Operator_Do(const COS::Content::Operator& op, std::int32_t version, bool strict);
    void SaveSerialize(COS::Content::Operator& out) const override;
    DrawingOperator* AsDrawing() noexcept override { return this; }
    std::string name;

protected:
    Ptr DoClone() const override { return std::make_unique<Operator_Do>(*this); }
};

// Any keyword the table does not know, and in a tolerant read a record that
// its class refused: the keyword and operands as read, written back as they
// are. malformed tells the second kind.
class Operator_Undocumented final : public Operator {
public:
    Operator_Undocumented(const COS::Content::Operator& op, std::int32_t version, bool strict);
    static std::unique_ptr<Operator_Undocumented> Malformed(const COS::Content::Operator& op);
    void SaveSerialize(COS::Content::Operator& out) const override;
    const COS::Content::Operator& Record() const noexcept { return record; }
    bool IsMalformed() const noexcept { return malformed; }

protected:
    Ptr DoClone() const override { return std::make_unique<Operator_Undocumented>(*this); }

private:
    COS::Content::Operator record;  // own deep copies
    bool malformed = false;
};

// What a deleted operator leaves behind: writes an empty record.
class Operator_Null final : public Operator {
public:
    Operator_Null() noexcept : Operator(Code::Null) {}
    void SaveSerialize(COS::Content::Operator& out) const override;

protected:
    Ptr DoClone() const override { return std::make_unique<Operator_Null>(); }
};

}  // namespace Corvane::Varn::ADP::Content
