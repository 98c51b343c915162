#include "varn/cos/Content.h"

namespace Corvane::Varn::COS::Content {

namespace {

std::vector<ObjectPtr> DeepCopy(const std::vector<ObjectPtr>& from)
{
    std::vector<ObjectPtr> to;
    to.reserve(from.size());
    for (const auto& o : from) to.push_back(o ? std::make_shared<Object>(*o) : nullptr);
    return to;
}

}  // namespace

Operator::Operator(const Operator& other) : keyword(other.keyword), operands(DeepCopy(other.operands)) {}

Operator& Operator::operator=(const Operator& other)
{
    if (this != &other) {
        auto copy = DeepCopy(other.operands);  // before touching this, so a failure changes nothing
        keyword = other.keyword;
        operands = std::move(copy);
    }
    return *this;
}

Operator::~Operator() = default;

}  // namespace Corvane::Varn::COS::Content
