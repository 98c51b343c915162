#pragma once
// The typed walk of a whole document, from the trailer: Root through the
// catalog, Info through the document information dictionary; and the
// document's pages in order with their inherited values.

#include <memory>
#include <vector>

#include "varn/adp/Catalog.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

// Runs the walk to its end and returns it; it never raises for what it
// reaches (see TypedWalk::Failed).
std::unique_ptr<TypedWalk> WalkDocument(Document& doc, WalkOptions options = {});

// The trailer's roots as typed handles (empty when the file has none).
Memory::SwapablePtr<Dictionary_Catalog> GetCatalog(Document& doc);
Memory::SwapablePtr<Dictionary_DocumentInformation> GetDocInfo(Document& doc);

// The catalog's Pages value as it stands (a reference or a dictionary);
// empty without a catalog or a Pages entry.
COS::ObjectPtr GetPagesValue(Document& doc);

// The pages of the catalog's page tree (ListPageTree, tolerant unless asked
// otherwise): without a usable tree, the file's Page objects.
std::vector<PageEntry> ListDocumentPages(Document& doc, PageListReport& report, const PageListOptions& options = {});
std::vector<PageEntry> ListDocumentPages(Document& doc, Bast::Errors* problems = nullptr);

}  // namespace Corvane::Varn::ADP
