#pragma once
// The marked-content sections that conversion gives a meaning: BMC
// "Morx::DoNotConvert" leaves its section out, BMC "Morx::ConvertInvisibleText"
// makes invisible text (rendering mode 3) count, and BDC "Span" with an inline
// /ActualText gives the text that stands for what the section shows. The
// stack follows the nesting while content is scanned; every section adds one
// entry that remembers what it replaced, and EMC puts that back.
//
// Save and Restore bracket a form XObject: an EMC inside the form can never
// close a section opened outside it (it clears the state instead), and
// Restore brings back the state from before the form.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace Corvane::Varn::COS {
class Dictionary;
namespace Content {
class Operator;
}
}  // namespace Corvane::Varn::COS

namespace Corvane::Varn::ADP::Content {
template <std::int32_t C>
class NameOperator;
template <std::int32_t C>
class PropertiesOperator;
}  // namespace Corvane::Varn::ADP::Content

namespace Corvane::Morx::PDF {

// An entry; the tag names its kind. wrongParam for an empty tag.
class MCStackData {
public:
    explicit MCStackData(std::string tag);
    virtual ~MCStackData();
    const std::string& GetTag() const noexcept { return tag; }

private:
    std::string tag;
};

class StubMCStackData final : public MCStackData {
public:
    StubMCStackData() : MCStackData("Stub") {}
};

class ActualTextMCStackData final : public MCStackData {
public:
    explicit ActualTextMCStackData(std::wstring before) : MCStackData("ActualText"), previous(std::move(before)) {}
    std::wstring previous;
};

class DoNotConvertMCStackData final : public MCStackData {
public:
    explicit DoNotConvertMCStackData(bool before) : MCStackData("Morx::DoNotConvert"), previous(before) {}
    bool previous;
};

class ConvertInvisibleTextMCStackData final : public MCStackData {
public:
    explicit ConvertInvisibleTextMCStackData(bool before)
        : MCStackData("Morx::ConvertInvisibleText"), previous(before)
    {
    }
    bool previous;
};

class MCStack {
public:
    MCStack() = default;

    // BMC with its tag.
    void Push(const std::string& tag);
    // BDC: only an inline "Span" list with a usable ActualText changes the
    // state; listName is the property resource's name, empty when inline.
    void PushWithProperties(const std::string& tag, const std::string& listName,
                            const Varn::COS::Dictionary& properties);
    // The parsed operators of the content layer (BMC, BDC).
    template <std::int32_t C>
    void Push(const Varn::ADP::Content::NameOperator<C>& op);
    template <std::int32_t C>
    void PushWithProperties(const Varn::ADP::Content::PropertiesOperator<C>& op);
    // A raw item of the content reader: BMC as Push (a malformed one is a
    // plain section), BDC always a plain section, others nothing.
    void PushItem(const Varn::COS::Content::Operator& item);
    // EMC.
    void Pop();
    void Clear();
    void Save();
    // inconsistency without a matching Save (the stack is then unchanged).
    void Restore();

    const std::wstring& GetActualText() const noexcept { return actualText; }
    bool GetDoNotConvert() const noexcept { return doNotConvert; }
    bool GetConvertInvisibleText() const noexcept { return convertInvisibleText; }
    std::size_t Depth() const noexcept { return entries.size(); }

private:
    std::deque<std::shared_ptr<MCStackData>> entries;
    std::wstring actualText;
    bool doNotConvert = false;
    bool convertInvisibleText = false;
    std::deque<std::size_t> savedDepths;
};

}  // namespace Corvane::Morx::PDF
