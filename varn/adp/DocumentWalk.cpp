#include "varn/adp/DocumentWalk.h"

namespace Corvane::Varn::ADP {

Memory::SwapablePtr<Dictionary_Catalog> GetCatalog(Document& doc)
{
    return Memory::SwapablePtr<Dictionary_Catalog>(doc.GetCatalog());
}

Memory::SwapablePtr<Dictionary_DocInfo> GetDocInfo(Document& doc)
{
    return Memory::SwapablePtr<Dictionary_DocInfo>(doc.GetInfo());
}

std::unique_ptr<TypedWalk> WalkDocument(Document& doc, WalkOptions options)
{
    auto walk = std::make_unique<TypedWalk>(doc, options);
    walk->Reach(GetCatalog(doc));
    walk->Reach(GetDocInfo(doc));
    walk->Run();
    return walk;
}

std::vector<PageEntry> ListDocumentPages(Document& doc, Bast::Errors* problems)
{
    const Memory::SwapablePtr<Dictionary_Catalog> catalog = GetCatalog(doc);
    if (!catalog) return {};
    Memory::SwapablePtr<Dictionary_PageTreeNode> root;
    try {
        root = catalog->pages;
    } catch (const Bast::Errors& e) {
        if (problems) problems->insert(problems->end(), e.begin(), e.end());
        return {};
    }
    return ListPages(doc, root, problems);
}

}  // namespace Corvane::Varn::ADP
