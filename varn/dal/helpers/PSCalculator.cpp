/*
 * Turns the text of a PostScript calculator function into nested steps and runs them on a bounded
 * operand stack. GetLexes cuts the text into tokens, LexesToOps parses these into steps that carry
 * their conditional blocks inside them, and ExecuteOps lets a PSMachine walk the steps on operands
 * the caller has put on the stack. Parsing and running are separate, so one parsed program can
 * serve many inputs. Errors in the program and failing operators are thrown.
 */
#include "varn/dal/helpers/PSCalculator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bast/Error.h"
#include "bast/Numbers.h"
#include "varn/Errors.h"

namespace Corvane::Varn::DAL {

namespace {

constexpr const char* kParseName = "Corvane::Varn::DAL::LexesToOps";
constexpr const char* kRunName = "Corvane::Varn::DAL::ExecuteOps";
constexpr double kPi = 3.14159265358979323846;

struct PSOpName {
    const char* name;
    PSOpCode code;
};
// The words if, ifelse, true and false are absent because ParsePSLevel handles them itself: two
// need the blocks before them and two are literals. Any other token that is not listed goes to
// ParsePSNumber.
constexpr PSOpName kPSOpNames[] = {
    {"abs", PSabs}, {"add", PSadd}, {"atan", PSatan}, {"ceiling", PSceiling}, {"cos", PScos}, {"cvi", PScvi},
    {"cvr", PScvr}, {"div", PSdiv}, {"exp", PSexp}, {"floor", PSfloor}, {"idiv", PSidiv}, {"ln", PSln},
    {"log", PSlog}, {"mod", PSmod}, {"mul", PSmul}, {"neg", PSneg}, {"round", PSround}, {"sin", PSsin},
    {"sqrt", PSsqrt}, {"sub", PSsub}, {"truncate", PStruncate}, {"and", PSand}, {"bitshift", PSbitshift},
    {"eq", PSeq}, {"ge", PSge}, {"gt", PSgt}, {"le", PSle}, {"lt", PSlt}, {"ne", PSne}, {"not", PSnot},
    {"or", PSor}, {"xor", PSxor}, {"copy", PScopy}, {"dup", PSdup}, {"exch", PSexch}, {"index", PSindex},
    {"pop", PSpop}, {"roll", PSroll},
};

bool IsPSSpace(char c) noexcept { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// A token with # is a radix and digits: 16#1E is read in base 16 and gives the integer 30. This
// form has to be tested first, or the E would pass for an exponent. Otherwise a point or an
// exponent makes a real, so 2.0 is a real and 2 an integer, which matters to operators such as
// idiv that take integers only.
PSOperand ParsePSNumber(const std::string& token)
{
    const std::size_t hash = token.find('#');
    if (hash != std::string::npos) {
        // Empty parts raise the integer parser's own error.
        int base = 0;
        if (!Bast::Str2Int(token.substr(0, hash), 10, base) || base < 2 || base > 36)
            CORVANE_THROW(ERR_PS_SYNTAX, kParseName, Bast::ToWStr(token));
        int value = 0;
        if (!Bast::Str2Int(token.substr(hash + 1), base, value))
            CORVANE_THROW(ERR_PS_SYNTAX, kParseName, Bast::ToWStr(token));
        return PSOperand(std::int32_t{value});
    }
    if (token.find_first_of(".eE") != std::string::npos) {
        double value = 0;
        if (!Bast::Str2Double(token, value) || !std::isfinite(value))
            CORVANE_THROW(ERR_PS_SYNTAX, kParseName, Bast::ToWStr(token));
        return PSOperand(value);
    }
    int value = 0;
    if (!Bast::Str2Int(token, 10, value)) CORVANE_THROW(ERR_PS_SYNTAX, kParseName, Bast::ToWStr(token));
    return PSOperand(std::int32_t{value});
}

// Here state counts the blocks that wait for their operator: for two blocks and an ifelse it goes
// 0, 1, 2 and back to 0. Each block is read by a recursive call that returns with index on the
// closing brace, which the caller's loop then steps over. Running out of tokens before a closing
// brace is an error.
void ParsePSLevel(const std::vector<std::string>& lexes, std::size_t& index, std::vector<PSOperation>& ops, int depth)
{
    if (depth > kMaxBlockDepth) CORVANE_THROW(ERR_PS_STRUCTURE, kParseName, Bast::ToWStr(depth));
    int state = 0;
    for (; index < lexes.size(); ++index) {
        const std::string& t = lexes[index];
        if (t == "{") {
            // The opening brace of the whole program adds no level when parsing starts at token 0.
            if (index == 0) continue;
            if (state == 2) CORVANE_THROW(ERR_PS_STRUCTURE, kParseName);
            if (state == 0) {
                PSOperation block;
                // The step goes in before its operator is known and counts as an if until an
                // ifelse token changes the opcode.
                block.opcode = PSif;
                ops.push_back(std::move(block));
            }
            // Nothing is added to ops while the blocks are read, so ops.back() remains the step
            // they belong to and this reference stays valid through the recursion.
            std::vector<PSOperation>& target = state == 0 ? ops.back().thenSteps : ops.back().elseSteps;
            ++index;
            ParsePSLevel(lexes, index, target, depth + 1);
            if (index >= lexes.size()) CORVANE_THROW(ERR_PS_STRUCTURE, kParseName);
            ++state;
            continue;
        }
        if (t == "if") {
            if (state != 1) CORVANE_THROW(ERR_PS_STRUCTURE, kParseName);
            state = 0;
            continue;
        }
        if (t == "ifelse") {
            if (state != 2) CORVANE_THROW(ERR_PS_STRUCTURE, kParseName);
            ops.back().opcode = PSifelse;
            state = 0;
            continue;
        }
        // Blocks must be followed directly by their operator, so even a closing brace is refused
        // while one is waiting.
        if (state != 0) CORVANE_THROW(ERR_PS_STRUCTURE, kParseName);
        if (t == "}") return;
        PSOperation op;
        const auto named = std::find_if(std::begin(kPSOpNames), std::end(kPSOpNames),
                                        [&](const PSOpName& n) { return t == n.name; });
        if (named != std::end(kPSOpNames)) {
            op.opcode = named->code;
        } else if (t == "true" || t == "false") {
            op.literal = PSOperand(t == "true");
        } else {
            op.literal = ParsePSNumber(t);
        }
        ops.push_back(std::move(op));
    }
    CORVANE_THROW(ERR_PS_STRUCTURE, kParseName);
}

// Integer arithmetic wraps around in 32 bits.
std::int32_t WrapInt(std::uint32_t v) noexcept { return static_cast<std::int32_t>(v); }
// Unsigned arithmetic wraps by definition while signed overflow is undefined in C++, so integer
// operators compute on these values and convert back with WrapInt.
std::uint32_t UInt(std::int32_t v) noexcept { return static_cast<std::uint32_t>(v); }

// Runs steps on an array that belongs to the caller; n is the stack height, and places from n on
// hold leftovers. An operator that fails after taking its operands leaves them off, and the vector
// form of ExecuteOps hands that stack back.
class PSMachine {
public:
    // s holds kMaxOperands places, of which the first n are the stack.
    PSMachine(PSOperand* places, std::size_t count) : s(places), n(count) {}

    void Run(const std::vector<PSOperation>& ops, int depth)
    {
        if (depth > kMaxBlockDepth) CORVANE_THROW(ERR_PS_STRUCTURE, kRunName, Bast::ToWStr(depth));
        for (const PSOperation& op : ops) Step(op, depth);
    }

    std::size_t Size() const noexcept { return n; }

private:
    PSOperand* s;
    std::size_t n;

    // Operators work on the stack in place: an operator of k operands
    // leaves its result where its first operand was.
    void Need(std::size_t k) const
    {
        if (n < k) CORVANE_THROW(ERR_PS_STACK_UNDERFLOW, kRunName);
    }
    void Push(const PSOperand& v)
    {
        if (n >= kMaxOperands) CORVANE_THROW(ERR_PS_STACK_OVERFLOW, kRunName);
        s[n++] = v;
    }
    PSOperand& Top() noexcept { return s[n - 1]; }
    static void TypeError() { CORVANE_THROW(ERR_PS_TYPE_CHECK, kRunName); }
    static void RangeError() { CORVANE_THROW(ERR_PS_RANGE_CHECK, kRunName); }
    static double Num(const PSOperand& v)
    {
        if (v.IsBool()) TypeError();
        return v.IsInt() ? double(v.intValue) : v.realValue;
    }
    static std::int32_t Int(const PSOperand& v)
    {
        if (!v.IsInt()) TypeError();
        return v.intValue;
    }
    // Truncation comes before the range test, so 2147483647.9 still gives 2147483647. The test is
    // a negated conjunction because a NaN fails its comparisons and so raises the range error;
    // converting a NaN or a value out of range would be undefined in C++.
    static std::int32_t ToInt(double x)
    {
        const double t = std::trunc(x);
        if (!(t >= -2147483648.0 && t <= 2147483647.0)) RangeError();
        return static_cast<std::int32_t>(t);
    }

    // Takes the two top operands off; the result goes into the place of a.
    void Binary(PSOperand& a, PSOperand& b)
    {
        Need(2);
        a = s[n - 2];
        b = s[n - 1];
        n -= 2;
    }
    // No overflow test is needed, because each caller has taken at least one operand off first.
    void Result(const PSOperand& v) noexcept { s[n++] = v; }

    // Two integers give an integer that wraps, so 2147483647 1 add leaves -2147483648; a single
    // real operand makes the result a real.
    void Arith(std::int32_t code)
    {
        PSOperand a, b;
        Binary(a, b);
        if (a.IsBool() || b.IsBool()) TypeError();
        if (a.IsInt() && b.IsInt()) {
            const std::uint32_t x = UInt(a.intValue), y = UInt(b.intValue);
            Result(PSOperand(WrapInt(code == PSadd ? x + y : code == PSsub ? x - y : x * y)));
            return;
        }
        const double x = Num(a), y = Num(b);
        Result(PSOperand(code == PSadd ? x + y : code == PSsub ? x - y : x * y));
    }

    // eq and ne also take two booleans, but a boolean against a number is a type error. An integer
    // and a real are compared as doubles, so 1 1.0 eq is true. A NaN makes ne true and the other
    // comparisons false.
    void Compare(std::int32_t code)
    {
        PSOperand a, b;
        Binary(a, b);
        if (code == PSeq || code == PSne) {
            bool equal;
            if (a.IsBool() != b.IsBool()) TypeError();
            if (a.IsBool()) equal = a.boolValue == b.boolValue;
            else if (a.IsInt() && b.IsInt()) equal = a.intValue == b.intValue;
            else equal = Num(a) == Num(b);
            Result(PSOperand(code == PSeq ? equal : !equal));
            return;
        }
        if (a.IsBool() || b.IsBool()) TypeError();
        int order;  // -1, 0, 1; 2 for unordered reals
        if (a.IsInt() && b.IsInt()) {
            order = a.intValue < b.intValue ? -1 : a.intValue > b.intValue ? 1 : 0;
        } else {
            const double x = Num(a), y = Num(b);
            order = x < y ? -1 : x > y ? 1 : x == y ? 0 : 2;
        }
        bool r = false;
        switch (code) {
            case PSge: r = order == 0 || order == 1; break;
            case PSgt: r = order == 1; break;
            case PSle: r = order == 0 || order == -1; break;
            default: r = order == -1; break;
        }
        Result(PSOperand(r));
    }

    void Logic(std::int32_t code)
    {
        PSOperand a, b;
        Binary(a, b);
        if (a.IsInt() && b.IsInt()) {
            const std::uint32_t x = UInt(a.intValue), y = UInt(b.intValue);
            Result(PSOperand(WrapInt(code == PSand ? x & y : code == PSor ? x | y : x ^ y)));
        } else if (a.IsBool() && b.IsBool()) {
            const bool x = a.boolValue != 0, y = b.boolValue != 0;
            Result(PSOperand(code == PSand ? x && y : code == PSor ? x || y : x != y));
        } else {
            TypeError();
        }
    }

    // Operators pop from the top, so the last operand in program order is read first. Where one
    // declaration pops two operands, its initialisers run from left to right, so their order must
    // not be swapped.
    void Step(const PSOperation& op, int depth)
    {
        switch (op.opcode) {
            case PushOperand: Push(op.literal); return;
            case PSadd: case PSsub: case PSmul: Arith(op.opcode); return;
            case PSeq: case PSne: case PSge: case PSgt: case PSle: case PSlt: Compare(op.opcode); return;
            case PSand: case PSor: case PSxor: Logic(op.opcode); return;
            case PSabs: case PSneg: {
                Need(1);
                PSOperand& a = Top();
                if (a.IsBool()) { --n; TypeError(); }
                if (a.IsInt()) {
                    const std::uint32_t x = UInt(a.intValue);
                    const bool negate = op.opcode == PSneg || a.intValue < 0;
                    // Negating the unsigned value avoids signed overflow; the smallest integer,
                    // -2147483648, comes out unchanged.
                    a = PSOperand(WrapInt(negate ? 0u - x : x));
                } else {
                    a = PSOperand(op.opcode == PSneg ? -a.realValue : std::fabs(a.realValue));
                }
                return;
            }
            case PSceiling: case PSfloor: case PSround: case PScvr: {
                Need(1);
                PSOperand& a = Top();
                if (a.IsBool()) { --n; TypeError(); }
                if (op.opcode == PScvr) {
                    a = PSOperand(Num(a));
                } else if (a.IsInt()) {
                    // an integer stays as it is
                } else if (op.opcode == PSceiling) {
                    a = PSOperand(std::ceil(a.realValue));
                } else if (op.opcode == PSfloor) {
                    a = PSOperand(std::floor(a.realValue));
                } else {
                    // Halves go up: 2.5 gives 3, and -2.5 gives -2 because it lies exactly 0.5
                    // above its floor of -3. Measuring the distance avoids adding 0.5, which would
                    // turn the double just below 0.5 into 1.
                    const double f = std::floor(a.realValue);
                    a = PSOperand(a.realValue - f < 0.5 ? f : std::ceil(a.realValue));
                }
                return;
            }
            case PScvi: case PStruncate: {
                Need(1);
                PSOperand& a = Top();
                if (a.IsBool()) { --n; TypeError(); }
                if (!a.IsInt()) {
                    const double x = a.realValue;
                    --n;
                    Result(PSOperand(ToInt(x)));
                }
                return;
            }
            case PScos: case PSsin: case PSsqrt: case PSln: case PSlog: {
                Need(1);
                const double x = Num(s[--n]);
                double r;
                switch (op.opcode) {
                    case PScos: r = std::cos(x * kPi / 180.0); break;
                    case PSsin: r = std::sin(x * kPi / 180.0); break;
                    case PSsqrt:
                        if (x < 0) RangeError();
                        r = std::sqrt(x);
                        break;
                    case PSln:
                        if (x <= 0) RangeError();
                        r = std::log(x);
                        break;
                    default:
                        if (x <= 0) RangeError();
                        r = std::log10(x);
                        break;
                }
                Result(PSOperand(r));
                return;
            }
            // The numerator lies below the denominator, and the result is in degrees from 0 up to
            // but not including 360: for -1 0 atan, atan2 gives -90, which becomes 270.
            case PSatan: {
                Need(2);
                const double den = Num(s[--n]), num = Num(s[--n]);
                if (num == 0 && den == 0) RangeError();
                double angle = std::atan2(num, den) * 180.0 / kPi;
                if (angle < 0) angle += 360.0;
                // Adding 360 to a tiny negative angle such as -1e-20 rounds to exactly 360, which
                // has to become 0.
                if (angle >= 360.0) angle = 0;
                Result(PSOperand(angle));
                return;
            }
            case PSdiv: {
                Need(2);
                const double b = Num(s[--n]), a = Num(s[--n]);
                Result(PSOperand(a / b));
                return;
            }
            case PSexp: {
                Need(2);
                const double e = Num(s[--n]), b = Num(s[--n]);
                // A negative base has a real power only for whole exponents: -2 3 exp gives -8,
                // while -2 0.5 exp is refused instead of giving a NaN.
                if (b < 0 && e != std::trunc(e)) CORVANE_THROW(ERR_PS_UNDEFINED_RESULT, kRunName);
                Result(PSOperand(std::pow(b, e)));
                return;
            }
            case PSidiv: case PSmod: {
                Need(2);
                const std::int32_t b = Int(s[--n]), a = Int(s[--n]);
                if (b == 0) CORVANE_THROW(ERR_PS_UNDEFINED_RESULT, kRunName, L"0");
                // The quotient 2147483648 does not fit into 32 bits, and C++ leaves both / and %
                // undefined for this pair; the remainder is known to be 0.
                if (a == std::numeric_limits<std::int32_t>::min() && b == -1) {
                    if (op.opcode == PSidiv) CORVANE_THROW(ERR_PS_UNDEFINED_RESULT, kRunName, Bast::ToWStr(a));
                    Result(PSOperand(std::int32_t{0}));
                    return;
                }
                Result(PSOperand(std::int32_t(op.opcode == PSidiv ? a / b : a % b)));
                return;
            }
            case PSbitshift: {
                Need(2);
                const std::int32_t shift = Int(s[--n]), value = Int(s[--n]);
                const std::uint32_t x = UInt(value);
                // The count is widened so that negating -2147483648 cannot overflow, and taken
                // modulo 32 because C++ leaves a shift by the full width undefined. A negative
                // count shifts right and fills with zeros: -1 -28 bitshift gives 15.
                const std::int64_t k = shift;
                Result(PSOperand(WrapInt(k > 0 ? x << (k % 32) : x >> ((-k) % 32))));
                return;
            }
            case PSnot: {
                Need(1);
                PSOperand& a = Top();
                if (a.IsInt()) a = PSOperand(WrapInt(~UInt(a.intValue)));
                else if (a.IsBool()) a = PSOperand(a.boolValue == 0);
                else { --n; TypeError(); }
                return;
            }
            case PSif: case PSifelse: {
                Need(1);
                const PSOperand c = s[--n];
                if (!c.IsBool()) TypeError();
                if (c.boolValue) Run(op.thenSteps, depth + 1);
                else if (op.opcode == PSifelse) Run(op.elseSteps, depth + 1);
                return;
            }
            case PScopy: {
                Need(1);
                const std::int32_t k = Int(s[--n]);
                if (k < 0) RangeError();
                // The count itself is already off the stack, so this tests the operands below it:
                // 1 2 2 copy finds two and leaves 1 2 1 2.
                Need(std::size_t(k));
                if (n + std::size_t(k) > kMaxOperands) CORVANE_THROW(ERR_PS_STACK_OVERFLOW, kRunName);
                std::copy(s + n - std::size_t(k), s + n, s + n);
                n += std::size_t(k);
                return;
            }
            case PSdup: {
                Need(1);
                Push(PSOperand(Top()));
                return;
            }
            case PSexch: {
                Need(2);
                std::swap(s[n - 1], s[n - 2]);
                return;
            }
            case PSindex: {
                Need(1);
                const std::int32_t k = Int(s[--n]);
                // As an unsigned number a negative count is huge, so one test catches both ends.
                // With 5 6 7 on the stack, 0 index adds 7 and 1 index adds 6.
                if (UInt(k) >= n) CORVANE_THROW(ERR_PS_STACK_UNDERFLOW, kRunName);
                Push(PSOperand(s[n - 1 - UInt(k)]));
                return;
            }
            case PSpop: {
                Need(1);
                --n;
                return;
            }
            case PSroll: {
                Need(2);
                const std::int32_t j = Int(s[--n]), k = Int(s[--n]);
                if (k < 0) RangeError();
                Need(std::size_t(k));
                // Leaving here also keeps the modulo below from dividing by zero.
                if (k == 0) return;
                // j times one place is j modulo k places.
                const std::int64_t shift = ((std::int64_t{j} % k) + k) % k;
                // The top shift operands move below the rest of the k: 1 2 3 3 1 roll gives 3 1 2.
                // With -1 in place of 1 the shift becomes 2 and the result 2 3 1.
                std::rotate(s + n - std::size_t(k), s + n - std::size_t(shift), s + n);
                return;
            }
            default: CORVANE_THROW(ERR_PS_STRUCTURE, kRunName, Bast::ToWStr(op.opcode));
        }
    }
};

}  // namespace

double PSOperand::AsReal() const
{
    if (type == PSInteger) return double(intValue);
    if (type == PSReal) return realValue;
    CORVANE_THROW(ERR_PS_TYPE_CHECK, "Corvane::Varn::DAL::PSOperand::AsReal", Bast::ToWStr(type));
}

// A brace is a token even without white space around it, so {2 mul} gives four tokens. Blank text
// gives none.
void GetLexes(const std::string& program, std::vector<std::string>& lexes)
{
    lexes.clear();
    std::size_t i = 0;
    while (true) {
        while (i < program.size() && IsPSSpace(program[i])) ++i;
        if (i >= program.size()) return;
        if (program[i] == '{' || program[i] == '}') {
            lexes.emplace_back(1, program[i++]);
            continue;
        }
        const std::size_t start = i;
        while (i < program.size() && !IsPSSpace(program[i]) && program[i] != '{' && program[i] != '}') ++i;
        lexes.push_back(program.substr(start, i - start));
    }
}

// Steps are added to ops, which is not cleared first. On return index is left on the closing
// brace, and tokens after it are not read.
void LexesToOps(const std::vector<std::string>& lexes, std::size_t& index, std::vector<PSOperation>& ops)
{
    ParsePSLevel(lexes, index, ops, 0);
}

// Works in place, so the array needs all kMaxOperands places even when count is small. After an
// exception the caller does not learn the height of the stack.
std::size_t ExecuteOps(const std::vector<PSOperation>& ops, PSOperand* stack, std::size_t count)
{
    if (count > kMaxOperands) CORVANE_THROW(ERR_PS_STACK_OVERFLOW, kRunName);
    PSMachine machine(stack, count);
    machine.Run(ops, 0);
    return machine.Size();
}

void ExecuteOps(const std::vector<PSOperation>& ops, std::vector<PSOperand>& stack)
{
    if (stack.size() > kMaxOperands) CORVANE_THROW(ERR_PS_STACK_OVERFLOW, kRunName);
    PSOperand places[kMaxOperands];
    std::copy(stack.begin(), stack.end(), places);
    PSMachine machine(places, stack.size());
    // The stack as it stood at the failure is copied back before the exception goes on, so the
    // caller can see which operands were left.
    try {
        machine.Run(ops, 0);
    } catch (...) {
        stack.assign(places, places + machine.Size());
        throw;
    }
    stack.assign(places, places + machine.Size());
}

}  // namespace Corvane::Varn::DAL
