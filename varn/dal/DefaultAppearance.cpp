#include "varn/dal/DefaultAppearance.h"

#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/dal/Core.h"

namespace Corvane::Varn::DAL {

namespace C = ADP::Content;

DAParser::DAParser(const std::string& da, std::shared_ptr<Core> c) : core(std::move(c))
{
    static constexpr const char* fn = "Corvane::Varn::DAL::DAParser::DAParser";
    if (!core) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    ops = C::ReadOperators(da, core->GetStore().GetFormat().versionCode, false);
    for (const auto& op : ops)
        if (!op) CORVANE_THROW(ERR_WRONG_PARAM, fn);
}

void DAParser::Extract()
{
    // The two searches are independent: a colour before the last Tf counts
    // when none follows it.
    for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
        if ((*it)->GetType() != C::Code::Tf) continue;
        const auto& tf = static_cast<const C::Operator_Tf&>(**it);
        fontName = tf.font;
        fontSize = tf.GetSize();
        break;
    }
    for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
        const std::int32_t type = (*it)->GetType();
        if (type == C::Code::g) {
            const auto& v = static_cast<const C::Operator_g&>(**it).Values();
            color.assign(v.begin(), v.end());
        } else if (type == C::Code::rg) {
            const auto& v = static_cast<const C::Operator_rg&>(**it).Values();
            color.assign(v.begin(), v.end());
        } else if (type == C::Code::k) {
            const auto& v = static_cast<const C::Operator_k&>(**it).Values();
            color.assign(v.begin(), v.end());
        } else {
            continue;
        }
        break;
    }
}

}  // namespace Corvane::Varn::DAL
