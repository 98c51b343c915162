// The operator factory: one record of the tokenizer to its typed operators,
// the shorthand keywords folded into the classes they stand for.
#include <string_view>

#include "bast/Error.h"
#include "varn/Errors.h"
#include "varn/adp/content/InlineImage.h"
#include "varn/adp/content/Operator.h"

namespace Corvane::Varn::ADP::Content {

namespace {

constexpr const char* kCreate = "Corvane::Varn::ADP::Content::Operator::Create";

using MakeFn = Operator::Ptr (*)(const COS::Content::Operator&, std::int32_t, bool);

// The operator classes named in MakerOf share one constructor signature, so each instance of this
// template has the same function type and fits MakeFn.
template <class T>
Operator::Ptr Make(const COS::Content::Operator& op, std::int32_t version, bool strict)
{
    return std::make_unique<T>(op, version, strict);
}

// A keyword of one to three bytes as one number (its length in the top
// byte), so that the factory picks a class with one switch; longer keywords
// give 0.
constexpr std::uint32_t FactoryKey(std::string_view k) noexcept
{
    if (k.empty() || k.size() > 3) return 0;
    // "q" gives 0x01710000, "cm" 0x02636D00 and "SCN" 0x0353434E. The length byte keeps "q" apart
    // from a two-byte keyword of q and a zero byte, which would otherwise have the same key.
    std::uint32_t key = static_cast<std::uint32_t>(k.size()) << 24;
    // The first character goes to bits 16 to 23, the next ones 8 bits lower each. The cast to
    // unsigned char stops a byte of 0x80 or more from being sign-extended over the length.
    for (std::size_t i = 0; i < k.size(); ++i)
        key |= static_cast<std::uint32_t>(static_cast<unsigned char>(k[i])) << (16 - 8 * i);
    return key;
}

// The maker of a keyword's class, null for a keyword that has none (the
// shorthands and unknown keywords).
MakeFn MakerOf(std::string_view k) noexcept
{
    // Compared as a whole string and ahead of the switch, which cannot tell keywords of more than
    // three bytes apart: they all have the key 0.
    if (k == COS::Content::Operator::kInlineImage) return &Make<Operator_BI_ID_EI>;
    // The case labels are computed at compile time by the same function, so two labels with one
    // key would not compile. Key 0 matches no label, as each label has at least one character and
    // so a length byte that is not 0.
    switch (FactoryKey(k)) {
    case FactoryKey("q"): return &Make<Operator_q>;
    case FactoryKey("Q"): return &Make<Operator_Q>;
    case FactoryKey("cm"): return &Make<Operator_cm>;
    case FactoryKey("w"): return &Make<Operator_w>;
    case FactoryKey("J"): return &Make<Operator_J>;
    case FactoryKey("j"): return &Make<Operator_j>;
    case FactoryKey("M"): return &Make<Operator_M>;
    case FactoryKey("d"): return &Make<Operator_d>;
    case FactoryKey("ri"): return &Make<Operator_ri>;
    case FactoryKey("i"): return &Make<Operator_i>;
    case FactoryKey("gs"): return &Make<Operator_gs>;
    case FactoryKey("m"): return &Make<Operator_m>;
    case FactoryKey("l"): return &Make<Operator_l>;
    case FactoryKey("c"): return &Make<Operator_c>;
    case FactoryKey("v"): return &Make<Operator_v>;
    case FactoryKey("y"): return &Make<Operator_y>;
    case FactoryKey("h"): return &Make<Operator_h>;
    case FactoryKey("re"): return &Make<Operator_re>;
    case FactoryKey("S"): return &Make<Operator_S>;
    case FactoryKey("s"): return &Make<Operator_s>;
    case FactoryKey("f"): return &Make<Operator_f>;
    // PDF defines F as a synonym of f, so both keywords give the same class.
    case FactoryKey("F"): return &Make<Operator_f>;
    case FactoryKey("f*"): return &Make<Operator_f_star>;
    case FactoryKey("B"): return &Make<Operator_B>;
    case FactoryKey("B*"): return &Make<Operator_B_star>;
    case FactoryKey("b"): return &Make<Operator_b>;
    case FactoryKey("b*"): return &Make<Operator_b_star>;
    case FactoryKey("n"): return &Make<Operator_n>;
    case FactoryKey("W"): return &Make<Operator_W>;
    case FactoryKey("W*"): return &Make<Operator_W_star>;
    case FactoryKey("BT"): return &Make<Operator_BT>;
    case FactoryKey("ET"): return &Make<Operator_ET>;
    case FactoryKey("Tc"): return &Make<Operator_Tc>;
    case FactoryKey("Tw"): return &Make<Operator_Tw>;
    case FactoryKey("Tz"): return &Make<Operator_Tz>;
    case FactoryKey("TL"): return &Make<Operator_TL>;
    case FactoryKey("Tf"): return &Make<Operator_Tf>;
    case FactoryKey("Tr"): return &Make<Operator_Tr>;
    case FactoryKey("Ts"): return &Make<Operator_Ts>;
    case FactoryKey("Td"): return &Make<Operator_Td>;
    case FactoryKey("Tm"): return &Make<Operator_Tm>;
    case FactoryKey("T*"): return &Make<Operator_T_star>;
    case FactoryKey("TJ"): return &Make<Operator_TJ>;
    case FactoryKey("d0"): return &Make<Operator_d0>;
    case FactoryKey("d1"): return &Make<Operator_d1>;
    case FactoryKey("CS"): return &Make<Operator_CS>;
    case FactoryKey("cs"): return &Make<Operator_cs>;
    case FactoryKey("SC"): return &Make<Operator_SC>;
    case FactoryKey("SCN"): return &Make<Operator_SCN>;
    case FactoryKey("sc"): return &Make<Operator_sc>;
    case FactoryKey("scn"): return &Make<Operator_scn>;
    case FactoryKey("G"): return &Make<Operator_G>;
    case FactoryKey("g"): return &Make<Operator_g>;
    case FactoryKey("RG"): return &Make<Operator_RG>;
    case FactoryKey("rg"): return &Make<Operator_rg>;
    case FactoryKey("K"): return &Make<Operator_K>;
    case FactoryKey("k"): return &Make<Operator_k>;
    case FactoryKey("sh"): return &Make<Operator_sh>;
    case FactoryKey("Do"): return &Make<Operator_Do>;
    case FactoryKey("MP"): return &Make<Operator_MP>;
    case FactoryKey("DP"): return &Make<Operator_DP>;
    case FactoryKey("BMC"): return &Make<Operator_BMC>;
    case FactoryKey("BDC"): return &Make<Operator_BDC>;
    case FactoryKey("EMC"): return &Make<Operator_EMC>;
    case FactoryKey("BX"): return &Make<Operator_BX>;
    case FactoryKey("EX"): return &Make<Operator_EX>;
    // TD, Tj, ' and \" end up here too. Create takes them apart itself, because what they stand
    // for is other operators.
    default: return nullptr;
    }
}

// The operand of a shorthand that must be a string.
std::string StringOperand(const COS::ObjectPtr& o)
{
    if (!o || !o->IsString()) CORVANE_THROW(ERR_PDF_SYNTAX, kCreate);
    return o->Text();
}

// Tj, ' and \" all show one string, which becomes a TJ with a single text item. Code that handles
// shown text therefore meets one class for all of them.
Operator::Ptr ShowText(const COS::ObjectPtr& o)
{
    // Moved in, not copied out of an initializer list.
    std::vector<Operator_TJ::Item> items;
    items.reserve(1);
    items.push_back(Operator_TJ::Item::Text(StringOperand(o)));
    return std::make_unique<Operator_TJ>(std::move(items));
}

}  // namespace

void Operator::Create(const COS::Content::Operator& op, std::int32_t version, bool strict, std::vector<Ptr>& out)
{
    // The result is built by position, starting at out[0], so operators left from an earlier
    // record would be mixed up with the new ones.
    if (!out.empty()) CORVANE_THROW(ERR_WRONG_PARAM, kCreate, Bast::ToWStr(out.size()));
    // One slot for the first operator; a failure below leaves it empty (and
    // out of size 1), which tells the caller that nothing was made.
    out.resize(1);
    const std::string& k = op.keyword;
    const auto& ops = op.operands;
    if (const MakeFn make = MakerOf(k)) {
        // A keyword with a class of its own gives exactly one operator. If the constructor throws,
        // the assignment does not happen and the slot stays null.
        out[0] = make(op, version, strict);
        return;
    }
    // The index is not checked here, so each branch must test the operand count before it calls
    // this.
    auto number = [&](std::size_t index) { return Detail::NumberOperand(ops[index], kCreate); };
    if (k == "TD") {
        if (ops.size() != 2) CORVANE_THROW(ERR_PDF_SYNTAX, kCreate);
        // Both numbers are converted before out[0] is filled, so a bad second operand cannot leave
        // half a result. As an example, 0 -14 TD becomes 14 TL followed by 0 -14 Td.
        const double tx = number(0), ty = number(1);
        // A ty of 0 gives a leading of 0, not -0: "-0" reads back as 0 and
        // a second write would differ from the first.
        out[0] = std::make_unique<Operator_TL>(std::array<double, 1>{ty == 0 ? 0.0 : -ty});
        out.push_back(std::make_unique<Operator_Td>(std::array<double, 2>{tx, ty}));
        return;
    }
    if (k == "Tj") {
        if (ops.size() != 1) CORVANE_THROW(ERR_PDF_SYNTAX, kCreate);
        out[0] = ShowText(ops[0]);
        return;
    }
    if (k == "'") {
        if (ops.size() != 1) CORVANE_THROW(ERR_PDF_SYNTAX, kCreate);
        // The string is checked before the line move is stored, so a wrong operand leaves the slot
        // empty. The order in out is the order of effect: first the new line, then the text on it.
        Ptr text = ShowText(ops[0]);
        out[0] = std::make_unique<Operator_T_star>();
        out.push_back(std::move(text));
        return;
    }
    if (k == "\"") {
        if (ops.size() != 3) CORVANE_THROW(ERR_PDF_SYNTAX, kCreate);
        const double aw = number(0), ac = number(1);
        // The operands are word spacing, character spacing and string: 3 0.5 (abc) \" becomes 3
        // Tw, 0.5 Tc, T* and a TJ of abc. The spacings must come before the text they apply to,
        // and all three operands are converted before anything is stored.
        Ptr text = ShowText(ops[2]);
        out[0] = std::make_unique<Operator_Tw>(std::array<double, 1>{aw});
        out.push_back(std::make_unique<Operator_Tc>(std::array<double, 1>{ac}));
        out.push_back(std::make_unique<Operator_T_star>());
        out.push_back(std::move(text));
        return;
    }
    // An unknown keyword is not refused here. Whether it is an error depends on the open BX
    // sections, which Reader counts.
    out[0] = std::make_unique<Operator_Undocumented>(op, version, strict);
}

Operator::Ptr Operator::Clone(const Operator& op) { return op.DoClone(); }

}  // namespace Corvane::Varn::ADP::Content
