#include "morx/Options.h"

#include <cmath>

#include "morx/Errors.h"

namespace Corvane::Morx {

namespace {

bool IsBandSize(double points) { return std::isfinite(points) && points >= 0; }

}  // namespace

void Options::SetHeaderSize(double points)
{
    if (!IsBandSize(points)) CORVANE_THROW(outOfRange, "Corvane::Morx::Options::SetHeaderSize", Bast::ToWStr(points));
    HeaderSize = points;
}

void Options::SetFooterSize(double points)
{
    if (!IsBandSize(points)) CORVANE_THROW(outOfRange, "Corvane::Morx::Options::SetFooterSize", Bast::ToWStr(points));
    FooterSize = points;
}

void Options::SetDSVDelimiter(const std::wstring& delimiter)
{
    if (delimiter.empty() || delimiter.find(L'"') != std::wstring::npos)
        CORVANE_THROW(wrongParam, "Corvane::Morx::Options::SetDSVDelimiter", delimiter);
    DSVDelimiter = delimiter;
}

}  // namespace Corvane::Morx
