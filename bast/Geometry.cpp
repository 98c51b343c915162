#include "bast/Geometry.h"

#include <mutex>
#include <set>

namespace Corvane::Bast::GeometryDetail {

const char* MemberName(const char* cls, const char* from, const char* to, const char* member)
{
    static std::mutex lock;
    static std::set<std::string> names;  // node-based: the texts never move
    std::string name = std::string(cls) + "<class " + from + ",class " + to + ">::" + member;
    const std::lock_guard<std::mutex> guard(lock);
    return names.insert(std::move(name)).first->c_str();
}

const char* MemberName(const char* cls, const char* space, const char* member)
{
    static std::mutex lock;
    static std::set<std::string> names;
    std::string name = std::string(cls) + "<class " + space + ">::" + member;
    const std::lock_guard<std::mutex> guard(lock);
    return names.insert(std::move(name)).first->c_str();
}

void RequireFinite(const char* function, double a, double b, double c, double d, double e, double f)
{
    if (std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
        std::isfinite(f))
        return;
    CORVANE_THROW(wrongParam, function, ToWStr(a), ToWStr(b), ToWStr(c), ToWStr(d));
}

}  // namespace Corvane::Bast::GeometryDetail
