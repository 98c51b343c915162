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
Memory::SwapablePtr<Dictionary_DocInfo> GetDocInfo(Document& doc);

// The pages of the catalog's page tree (ListPages); a catalog that cannot be
// loaded gives none and its errors in problems.
std::vector<PageEntry> ListDocumentPages(Document& doc, Bast::Errors* problems = nullptr);

}  // namespace Corvane::Varn::ADP
