#include "morx/pdf/MCStack.h"

#include <algorithm>

#include "morx/Errors.h"
#include "varn/adp/content/Operator.h"
#include "varn/cos/Content.h"
#include "varn/cos/Object.h"
#include "varn/cos/TextString.h"

namespace Corvane::Morx::PDF {

MCStackData::MCStackData(std::string t) : tag(std::move(t))
{
    if (tag.empty()) CORVANE_THROW(wrongParam, "Corvane::Morx::PDF::MCStackData::MCStackData");
}

MCStackData::~MCStackData() = default;

void MCStack::Push(const std::string& tag)
{
    if (tag == "Morx::DoNotConvert") {
        entries.push_back(std::make_shared<DoNotConvertMCStackData>(doNotConvert));
        doNotConvert = true;
    } else if (tag == "Morx::ConvertInvisibleText") {
        entries.push_back(std::make_shared<ConvertInvisibleTextMCStackData>(convertInvisibleText));
        convertInvisibleText = true;
    } else {
        entries.push_back(std::make_shared<StubMCStackData>());
    }
}

void MCStack::PushWithProperties(const std::string& tag, const std::string& listName,
                                 const Varn::COS::Dictionary& properties)
{
    if (tag == "Span" && listName.empty()) {
        const Varn::COS::ObjectPtr value = properties.Get("ActualText");
        if (value && value->IsString() && !value->Text().empty()) {
            std::wstring text;
            Varn::COS::TextStringDecode(text, value->Text(), false);
            const bool usable =
                std::none_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x20 && c != L'\t'; });
            if (usable) {
                auto entry = std::make_shared<ActualTextMCStackData>(actualText);
                entries.push_back(entry);
                actualText = std::move(text);
                return;
            }
        }
    }
    entries.push_back(std::make_shared<StubMCStackData>());
}

template <std::int32_t C>
void MCStack::Push(const Varn::ADP::Content::NameOperator<C>& op)
{
    Push(op.name);
}

template <std::int32_t C>
void MCStack::PushWithProperties(const Varn::ADP::Content::PropertiesOperator<C>& op)
{
    PushWithProperties(op.tag, op.listName, op.properties);
}

template void MCStack::Push(const Varn::ADP::Content::Operator_BMC&);
template void MCStack::PushWithProperties(const Varn::ADP::Content::Operator_BDC&);

void MCStack::PushItem(const Varn::COS::Content::Operator& item)
{
    if (item.keyword == "BMC") {
        if (item.operands.size() == 1 && item.operands[0] && item.operands[0]->IsName()) Push(item.operands[0]->Text());
        else entries.push_back(std::make_shared<StubMCStackData>());
    } else if (item.keyword == "BDC") {
        entries.push_back(std::make_shared<StubMCStackData>());
    }
}

void MCStack::Pop()
{
    if (entries.empty() || (!savedDepths.empty() && entries.size() == savedDepths.back())) {
        actualText.clear();
        doNotConvert = convertInvisibleText = false;
        return;
    }
    const MCStackData* top = entries.back().get();
    if (auto a = dynamic_cast<const ActualTextMCStackData*>(top)) actualText = a->previous;
    else if (auto d = dynamic_cast<const DoNotConvertMCStackData*>(top)) doNotConvert = d->previous;
    else if (auto i = dynamic_cast<const ConvertInvisibleTextMCStackData*>(top)) convertInvisibleText = i->previous;
    entries.pop_back();
}

void MCStack::Clear()
{
    entries.clear();
    savedDepths.clear();
    actualText.clear();
    doNotConvert = convertInvisibleText = false;
}

void MCStack::Save()
{
    entries.push_back(std::make_shared<ActualTextMCStackData>(actualText));
    entries.push_back(std::make_shared<DoNotConvertMCStackData>(doNotConvert));
    entries.push_back(std::make_shared<ConvertInvisibleTextMCStackData>(convertInvisibleText));
    savedDepths.push_back(entries.size());
}

void MCStack::Restore()
{
    if (savedDepths.empty() || savedDepths.back() < 3 || entries.size() < savedDepths.back())
        CORVANE_THROW(inconsistency, "Corvane::Morx::PDF::MCStack::Restore");
    entries.resize(savedDepths.back());
    savedDepths.pop_back();
    if (auto i = std::dynamic_pointer_cast<ConvertInvisibleTextMCStackData>(entries.back()))
        convertInvisibleText = i->previous;
    entries.pop_back();
    if (auto d = std::dynamic_pointer_cast<DoNotConvertMCStackData>(entries.back())) doNotConvert = d->previous;
    entries.pop_back();
    if (auto a = std::dynamic_pointer_cast<ActualTextMCStackData>(entries.back())) actualText = a->previous;
    entries.pop_back();
}

}  // namespace Corvane::Morx::PDF
