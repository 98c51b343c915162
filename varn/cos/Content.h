#pragma once
// Content streams at the token level: operators with their operands, and the
// two interfaces through which they travel. Nothing here knows what an
// operator means; consumers get raw keywords and operand objects.

#include <string>
#include <vector>

#include "varn/cos/Object.h"

namespace Corvane::Varn::COS::Content {

// One operator: its keyword as written ("cm", "Tj", ...) and the operands that
// stood before it, in order. An inline image is the keyword kInlineImage with
// exactly two operands: a dictionary of the entries between "BI" and "ID"
// (keys as written, abbreviated or not) and a string of the data bytes
// between "ID" and "EI", still encoded by the image's filters.
class Operator {
public:
    static constexpr const char* kInlineImage = "BI ID EI";

    Operator() = default;
    explicit Operator(std::string keyword, std::vector<ObjectPtr> operands = {})
        : keyword(std::move(keyword)), operands(std::move(operands))
    {
    }
    // Copies share no operand with their source: every operand is copied deeply.
    Operator(const Operator& other);
    Operator& operator=(const Operator& other);
    Operator(Operator&&) noexcept = default;
    Operator& operator=(Operator&&) noexcept = default;
    virtual ~Operator();

    bool IsInlineImage() const noexcept { return keyword == kInlineImage; }

    std::string keyword;
    std::vector<ObjectPtr> operands;
};

// Receives operators one by one. The operator passed is reused by the sender
// after the call returns; a consumer that keeps it copies it. An operand
// object the consumer keeps a share of is left alone; the sender may reuse
// the others for later tokens.
class Consumer {
public:
    // True asks for the next operator, false ends the enumeration.
    virtual bool Consume(const Operator& op) = 0;
    virtual ~Consumer() = default;
};

// Anything that can hand its operators to a consumer, in order.
class Container {
public:
    virtual void Enumerate(Consumer& consumer) = 0;
    virtual ~Container() = default;
};

}  // namespace Corvane::Varn::COS::Content
