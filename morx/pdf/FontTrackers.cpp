#include "morx/pdf/FontTrackers.h"

namespace Corvane::Morx {

int FontTrackers::Add(std::wstring name, unsigned colour, double size)
{
    std::lock_guard<std::mutex> guard(lock);
    records.push_back(std::make_shared<FontTracker>(std::move(name), colour, size < 1 ? 8.0 : size));
    return int(records.size()) + 1;
}

std::shared_ptr<FontTracker> FontTrackers::Get(int id) const
{
    std::lock_guard<std::mutex> guard(lock);
    if (id < 2 || std::size_t(id - 2) >= records.size()) return {};
    return records[std::size_t(id - 2)];
}

}  // namespace Corvane::Morx
