/*
 * Gives Operator its deep copies and turns a TextArray into an ordinary TJ record for consumers
 * that do not take text arrays themselves.
 */
#include "varn/cos/Content.h"

namespace Corvane::Varn::COS::Content {

namespace {

std::vector<ObjectPtr> DeepCopy(const std::vector<ObjectPtr>& from)
{
    std::vector<ObjectPtr> to;
    to.reserve(from.size());
    // A null operand stays null in its place, so count and positions match the source.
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

bool Consumer::ConsumeTextArray(const TextArray& array)
{
    ObjectPtr operand = NewArray();
    Array& items = operand->GetArray();
    items.Reserve(array.elements.size());
    std::uint32_t start = 0;
    for (const TextArray::Element& e : array.elements) {
        ObjectPtr item = std::make_shared<Object>();
        item->SetKind(e.number ? Object::Kind::Number : Object::Kind::String);
        item->SetHexForm(e.hex);
        // Ends must not decrease, as each is the next start: bytes "AB-120C" with ends 2, 6 and 7
        // give "AB", "-120" and "C".
        item->Text().assign(array.bytes, start, e.end - start);
        start = e.end;
        items.PushBack(std::move(item));
    }
    Operator record("TJ");
    record.operands.push_back(std::move(operand));
    return Consume(record);
}

}  // namespace Corvane::Varn::COS::Content
