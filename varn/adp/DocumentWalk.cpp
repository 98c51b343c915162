#include "varn/adp/DocumentWalk.h"

namespace Corvane::Varn::ADP {

Memory::SwapablePtr<Dictionary_Catalog> GetCatalog(Document& doc)
{
    return Memory::SwapablePtr<Dictionary_Catalog>(doc.GetCatalog());
}

Memory::SwapablePtr<Dictionary_DocumentInformation> GetDocInfo(Document& doc)
{
    return Memory::SwapablePtr<Dictionary_DocumentInformation>(doc.GetInfo());
}

std::unique_ptr<TypedWalk> WalkDocument(Document& doc, WalkOptions options)
{
    auto walk = std::make_unique<TypedWalk>(doc, options);
    walk->Reach(GetCatalog(doc));
    walk->Reach(GetDocInfo(doc));
    walk->Run();
    return walk;
}

COS::ObjectPtr GetPagesValue(Document& doc)
{
    const Memory::SwapablePtr<Dictionary_Catalog> catalog = GetCatalog(doc);
    if (!catalog) return {};
    COS::ObjectPtr dict;
    if (catalog.IsIndirect()) {
        COS::ObjectPtr found;
        if (doc.PeekCOSObject(COS::NewObject(catalog.GetObjID()), found).empty()) dict = found;
    } else {
        try {
            dict = catalog->GetSource();
        } catch (const Bast::Errors&) {
            // No catalog to read: no Pages either.
        }
    }
    return dict && dict->IsDictionary() ? dict->GetDictionary().Get("Pages") : COS::ObjectPtr();
}

std::vector<PageEntry> ListDocumentPages(Document& doc, PageListReport& report, const PageListOptions& options)
{
    return ListPageTree(doc, GetPagesValue(doc), report, options);
}

std::vector<PageEntry> ListDocumentPages(Document& doc, Bast::Errors* problems)
{
    PageListReport report;
    report.problems = problems;
    return ListDocumentPages(doc, report);
}

}  // namespace Corvane::Varn::ADP
