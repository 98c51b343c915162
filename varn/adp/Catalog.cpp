/*
 * Builds a document catalog from a dictionary, refusing one that cannot serve as a root, and puts
 * Type first when saving a new one.
 */
#include "varn/adp/Catalog.h"

#include "varn/Errors.h"
#include "varn/adp/LeadingEntries.h"
#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

Dictionary_Catalog::Dictionary_Catalog(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
{
    // Both checks precede ReadKeys, so a refused dictionary fills no members.
    CheckDictionaryType(doc, object, "Catalog", true, true);
    if (!Value("Pages")) CORVANE_THROW(ERR_PDF_STRUCTURE, "Corvane::Varn::ADP::Dictionary_Catalog::Dictionary_Catalog");
    ReadKeys(doc);
}

void Dictionary_Catalog::SaveRules(COS::Dictionary& dict) const
{
    if (!GetSource()) PutEntriesFirst(dict, {{"Type", COS::NewName("Catalog")}});
}

}  // namespace Corvane::Varn::ADP
