#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

namespace Detail {

std::string ShortTypeName(std::string qualified)
{
    static constexpr std::string_view prefixes[] = {"class ", "struct ", "Corvane::Varn::ADP::Memory::",
                                                    "Corvane::Varn::ADP::"};
    for (const std::string_view prefix : prefixes) {
        for (std::size_t at = qualified.find(prefix); at != std::string::npos; at = qualified.find(prefix, at))
            qualified.erase(at, prefix.size());
    }
    return qualified;
}

}  // namespace Detail

bool TypedWalk::Enter(const COS::ObjID& id, std::string name)
{
    if (!id.IsValid()) return false;
    return reached.try_emplace(id, Entry{std::move(name), {}}).second;
}

void TypedWalk::Run()
{
    while (!pending.empty()) {
        std::function<void()> next = std::move(pending.front());
        pending.pop_front();
        next();
    }
}

void TypedWalk::Fail(const COS::ObjID& id, const Bast::Errors& errors)
{
    ++failures;
    if (!id.IsValid()) return;
    Bast::Errors& kept = reached[id].errors;
    kept.insert(kept.end(), errors.begin(), errors.end());
}

}  // namespace Corvane::Varn::ADP
