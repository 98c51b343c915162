#include "varn/dal/DefaultAppearance.h"

#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/cos/ContentReader.h"
#include "varn/dal/Core.h"
#include "varn/io/Buffers.h"

namespace Corvane::Varn::DAL {

namespace C = ADP::Content;

DAParser::DAParser(const std::string& da, std::shared_ptr<Core> c) : core(std::move(c))
{
    static constexpr const char* fn = "Corvane::Varn::DAL::DAParser::DAParser";
    if (!core) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    version = core->GetStore().GetFormat().versionCode;
    COS::Content::Reader reader(version, false, std::make_shared<IO::ConstStringBuffer>(da));
    reader.Enumerate(*this);
}

bool DAParser::Consume(const COS::Content::Operator& record)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::DAParser::Consume";
    std::vector<C::Operator::Ptr> made;
    try {
        C::Operator::Create(record, version, false, made);
    } catch (const Bast::Errors&) {
        // A refused record (a Tf without its size, say) does not cost the
        // field its font and colour: it is kept as read, and ignored.
        made.clear();
        made.push_back(C::Operator_Undocumented::Malformed(record));
    }
    if (made.empty()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    for (const C::Operator::Ptr& op : made)
        if (!op) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    for (C::Operator::Ptr& op : made) ops.push_back(std::move(op));
    return true;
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
