// Signatures in the file container: the pending signature applied at the
// next save and the validation of signatures the file holds.

#include "varn/Errors.h"
#include "varn/cos/Document.h"
#include "varn/cos/DocumentInternal.h"

namespace Corvane::Varn::COS {

void Document::WritePendingSignature(std::int64_t&, std::int64_t&, std::vector<std::int64_t>&) {}
void Document::SignPending(std::int64_t, std::int64_t, const std::vector<std::int64_t>&) {}

}  // namespace Corvane::Varn::COS
