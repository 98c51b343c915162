#pragma once
// The calculator behind PostScript functions (FunctionType 4): a tokeniser,
// a parser into nested step lists and a small stack machine.
//
// Hostile programs are bounded: the operand stack holds at most
// kMaxOperands (ERR_PS_STACK_OVERFLOW past it) and blocks nest at most
// kMaxBlockDepth deep (ERR_PS_STRUCTURE), so neither memory nor recursion
// grows with the input; a program runs each of its steps at most once.

#include <cstdint>
#include <string>
#include <vector>

namespace Corvane::Varn::DAL {

enum PSOperandType : std::int32_t { PSInteger = 0, PSReal = 1, PSBoolean = 2 };

class PSOperand {
public:
    PSOperand() noexcept : PSOperand(false) {}
    explicit PSOperand(std::int32_t value) noexcept : type(PSInteger), intValue(value) {}
    explicit PSOperand(double value) noexcept : type(PSReal), realValue(value) {}
    explicit PSOperand(bool value) noexcept : type(PSBoolean), boolValue(value ? 1 : 0) {}

    bool IsInt() const noexcept { return type == PSInteger; }
    bool IsReal() const noexcept { return type == PSReal; }
    bool IsBool() const noexcept { return type == PSBoolean; }
    // The number as a double; a boolean raises ERR_PS_TYPE_CHECK.
    double AsReal() const;

    std::int32_t type;
    std::int32_t intValue = 0;
    double realValue = 0;
    std::uint8_t boolValue = 0;
};

enum PSOpCode : std::int32_t {
    PSabs, PSadd, PSatan, PSceiling, PScos, PScvi, PScvr, PSdiv, PSexp, PSfloor, PSidiv, PSln, PSlog, PSmod,
    PSmul, PSneg, PSround, PSsin, PSsqrt, PSsub, PStruncate, PSand, PSbitshift, PSeq, PSge, PSgt, PSle, PSlt,
    PSne, PSnot, PSor, PSxor, PSif, PSifelse, PScopy, PSdup, PSexch, PSindex, PSpop, PSroll, PushOperand
};

struct PSOperation {
    std::int32_t opcode = PushOperand;
    PSOperand literal;
    std::vector<PSOperation> thenSteps, elseSteps;
};

inline constexpr std::size_t kMaxOperands = 100;
inline constexpr int kMaxBlockDepth = 100;

// Splits a program into tokens: "{", "}" and runs of other characters
// separated by white space (space, line feed, carriage return, tab).
void GetLexes(const std::string& program, std::vector<std::string>& lexes);
// Parses tokens from index (moved on as they are read) into steps, up to the
// "}" that ends the current level. ERR_PS_STRUCTURE for misplaced blocks,
// blocks nested deeper than kMaxBlockDepth or a missing "}"; ERR_PS_SYNTAX
// for a number that does not parse or is not finite.
void LexesToOps(const std::vector<std::string>& lexes, std::size_t& index, std::vector<PSOperation>& ops);
// Runs steps on the stack (its last element is the top).
void ExecuteOps(const std::vector<PSOperation>& ops, std::vector<PSOperand>& stack);
// The same on count operands at the start of stack, an array of kMaxOperands
// places; gives the count left.
std::size_t ExecuteOps(const std::vector<PSOperation>& ops, PSOperand* stack, std::size_t count);

}  // namespace Corvane::Varn::DAL
