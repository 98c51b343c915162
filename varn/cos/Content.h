#pragma once
// Content streams at the token level: operators with their operands, and the
// two interfaces through which they travel. Nothing here knows what an
// operator means; consumers get raw keywords and operand objects.

#include <cstdint>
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

// The one operand of a "TJ" whose array holds numbers and strings only, as
// the reader found them: each element's text (a number as written, a
// string's bytes) back to back in bytes, in array order.
struct TextArray {
    struct Element {
        std::uint32_t end = 0;  // where its text ends in bytes; it starts where the one before ends
        bool number = false;
        bool hex = false;  // a string written in hex digits
        // Set where the reader took the number for an integer of at most
        // nine digits (with or without "-"); integer is then its value.
        bool integral = false;
        std::int32_t integer = 0;
    };
    std::vector<Element> elements;
    std::string bytes;
};

// Receives operators one by one. The operator passed is reused by the sender
// after the call returns; a consumer that keeps it copies it. An operand
// object the consumer keeps a share of is left alone; the sender may reuse
// the others for later tokens.
class Consumer {
public:
    // True asks for the next operator, false ends the enumeration.
    virtual bool Consume(const Operator& op) = 0;
    // Whether such a TJ comes to ConsumeTextArray rather than to Consume.
    virtual bool TakesTextArrays() const noexcept { return false; }
    // A TJ with that one operand; by default Consume gets the record with
    // the array those elements make.
    virtual bool ConsumeTextArray(const TextArray& array);
    virtual ~Consumer() = default;
};

// Anything that can hand its operators to a consumer, in order.
class Container {
public:
    virtual void Enumerate(Consumer& consumer) = 0;
    virtual ~Container() = default;
};

}  // namespace Corvane::Varn::COS::Content
