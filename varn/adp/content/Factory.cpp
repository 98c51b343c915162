// The operator factory: one record of the tokenizer to its typed operators,
// the shorthand keywords folded into the classes they stand for.
#include <string_view>
#include <unordered_map>

#include "bast/Error.h"
#include "varn/Errors.h"
#include "varn/adp/content/InlineImage.h"
#include "varn/adp/content/Operator.h"

namespace Corvane::Varn::ADP::Content {

namespace {

constexpr const char* kCreate = "Corvane::Varn::ADP::Content::Operator::Create";

using MakeFn = Operator::Ptr (*)(const COS::Content::Operator&, std::int32_t, bool);

template <class T>
Operator::Ptr Make(const COS::Content::Operator& op, std::int32_t version, bool strict)
{
    return std::make_unique<T>(op, version, strict);
}

const std::unordered_map<std::string_view, MakeFn>& Makers()
{
    static const std::unordered_map<std::string_view, MakeFn> makers = {
        {"q", &Make<Operator_q>},       {"Q", &Make<Operator_Q>},       {"cm", &Make<Operator_cm>},
        {"w", &Make<Operator_w>},       {"J", &Make<Operator_J>},       {"j", &Make<Operator_j>},
        {"M", &Make<Operator_M>},       {"d", &Make<Operator_d>},       {"ri", &Make<Operator_ri>},
        {"i", &Make<Operator_i>},       {"gs", &Make<Operator_gs>},     {"m", &Make<Operator_m>},
        {"l", &Make<Operator_l>},       {"c", &Make<Operator_c>},       {"v", &Make<Operator_v>},
        {"y", &Make<Operator_y>},       {"h", &Make<Operator_h>},       {"re", &Make<Operator_re>},
        {"S", &Make<Operator_S>},       {"s", &Make<Operator_s>},       {"f", &Make<Operator_f>},
        {"F", &Make<Operator_f>},       {"f*", &Make<Operator_f_star>}, {"B", &Make<Operator_B>},
        {"B*", &Make<Operator_B_star>}, {"b", &Make<Operator_b>},       {"b*", &Make<Operator_b_star>},
        {"n", &Make<Operator_n>},       {"W", &Make<Operator_W>},       {"W*", &Make<Operator_W_star>},
        {"BT", &Make<Operator_BT>},     {"ET", &Make<Operator_ET>},     {"Tc", &Make<Operator_Tc>},
        {"Tw", &Make<Operator_Tw>},     {"Tz", &Make<Operator_Tz>},     {"TL", &Make<Operator_TL>},
        {"Tf", &Make<Operator_Tf>},     {"Tr", &Make<Operator_Tr>},     {"Ts", &Make<Operator_Ts>},
        {"Td", &Make<Operator_Td>},     {"Tm", &Make<Operator_Tm>},     {"T*", &Make<Operator_T_star>},
        {"TJ", &Make<Operator_TJ>},     {"d0", &Make<Operator_d0>},     {"d1", &Make<Operator_d1>},
        {"CS", &Make<Operator_CS>},     {"cs", &Make<Operator_cs>},     {"SC", &Make<Operator_SC>},
        {"SCN", &Make<Operator_SCN>},   {"sc", &Make<Operator_sc>},     {"scn", &Make<Operator_scn>},
        {"G", &Make<Operator_G>},       {"g", &Make<Operator_g>},       {"RG", &Make<Operator_RG>},
        {"rg", &Make<Operator_rg>},     {"K", &Make<Operator_K>},       {"k", &Make<Operator_k>},
        {"sh", &Make<Operator_sh>},     {"BI ID EI", &Make<Operator_BI_ID_EI>},
        {"Do", &Make<Operator_Do>},     {"MP", &Make<Operator_MP>},     {"DP", &Make<Operator_DP>},
        {"BMC", &Make<Operator_BMC>},   {"BDC", &Make<Operator_BDC>},   {"EMC", &Make<Operator_EMC>},
        {"BX", &Make<Operator_BX>},     {"EX", &Make<Operator_EX>},
    };
    return makers;
}

// The operand of a shorthand that must be a string.
std::string StringOperand(const COS::ObjectPtr& o)
{
    if (!o || !o->IsString()) CORVANE_THROW(ERR_PDF_SYNTAX, kCreate);
    return o->Text();
}

Operator::Ptr ShowText(const COS::ObjectPtr& o)
{
    return std::make_unique<Operator_TJ>(std::vector<Operator_TJ::Item>{Operator_TJ::Item::Text(StringOperand(o))});
}

}  // namespace

void Operator::Create(const COS::Content::Operator& op, std::int32_t version, bool strict, std::vector<Ptr>& out)
{
    if (!out.empty()) CORVANE_THROW(ERR_WRONG_PARAM, kCreate, Bast::ToWStr(out.size()));
    const std::string& k = op.keyword;
    const auto& ops = op.operands;
    auto number = [&](std::size_t index) { return Detail::NumberOperand(ops[index], kCreate); };
    if (k == "TD") {
        if (ops.size() != 2) CORVANE_THROW(ERR_PDF_SYNTAX, kCreate);
        const double tx = number(0), ty = number(1);
        // A ty of 0 gives a leading of 0, not -0: "-0" reads back as 0 and
        // a second write would differ from the first.
        out.push_back(std::make_unique<Operator_TL>(std::array<double, 1>{ty == 0 ? 0.0 : -ty}));
        out.push_back(std::make_unique<Operator_Td>(std::array<double, 2>{tx, ty}));
        return;
    }
    if (k == "Tj") {
        if (ops.size() != 1) CORVANE_THROW(ERR_PDF_SYNTAX, kCreate);
        out.push_back(ShowText(ops[0]));
        return;
    }
    if (k == "'") {
        if (ops.size() != 1) CORVANE_THROW(ERR_PDF_SYNTAX, kCreate);
        Ptr text = ShowText(ops[0]);
        out.push_back(std::make_unique<Operator_T_star>());
        out.push_back(std::move(text));
        return;
    }
    if (k == "\"") {
        if (ops.size() != 3) CORVANE_THROW(ERR_PDF_SYNTAX, kCreate);
        const double aw = number(0), ac = number(1);
        Ptr text = ShowText(ops[2]);
        out.push_back(std::make_unique<Operator_Tw>(std::array<double, 1>{aw}));
        out.push_back(std::make_unique<Operator_Tc>(std::array<double, 1>{ac}));
        out.push_back(std::make_unique<Operator_T_star>());
        out.push_back(std::move(text));
        return;
    }
    const auto& makers = Makers();
    const auto found = makers.find(k);
    if (found == makers.end()) {
        out.push_back(std::make_unique<Operator_Undocumented>(op, version, strict));
        return;
    }
    out.push_back(found->second(op, version, strict));
}

Operator::Ptr Operator::Clone(const Operator& op) { return op.DoClone(); }

}  // namespace Corvane::Varn::ADP::Content
