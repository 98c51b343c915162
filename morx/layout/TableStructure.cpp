/*
 * Finds the ends of the table body by passing lines of kind 2 from either side: kinds 2, 0, 0, 2
 * give 1 and 3. Throws when no other kind is present.
 */
#include "morx/layout/TableStructure.h"

#include "morx/Errors.h"

namespace Corvane::Morx {

int TableStructure::GetTableLeftVLNo() const
{
    for (std::size_t k = 0; k < verticalLines.size(); ++k)
        if (verticalLines[k].kind != 2) return int(k);
    CORVANE_THROW(inconsistency, "Corvane::Morx::TableStructure::GetTableLeftVLNo");
}

int TableStructure::GetTableRightVLNo() const
{
    for (std::size_t k = verticalLines.size(); k > 0; --k)
        if (verticalLines[k - 1].kind != 2) return int(k);
    CORVANE_THROW(inconsistency, "Corvane::Morx::TableStructure::GetTableRightVLNo");
}

}  // namespace Corvane::Morx
