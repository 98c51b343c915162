#include "varn/adp/Catalog.h"

#include "varn/Errors.h"
#include "varn/adp/Library.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

Dictionary_Catalog::Dictionary_Catalog(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
{
    CheckDictionaryType(doc, object, "Catalog", true, true);
    if (!Value("Pages")) CORVANE_THROW(ERR_PDF_STRUCTURE, "Corvane::Varn::ADP::Dictionary_Catalog::Dictionary_Catalog");
    // OpenAction goes to whichever of its two members takes it: an array
    // is a destination, a dictionary an action.
    ReadKeys(doc);
}

void Dictionary_Catalog::Walk(TypedWalk& walk) const
{
    walk.Reach(version);
    walk.Reach(pages);
    walk.Reach(pageLabels);
    walk.Reach(names);
    walk.Reach(dests);
    walk.Reach(viewerPreferences);
    walk.Reach(outlines);
    walk.Reach(threads);
    walk.Reach(openActionDestination);
    walk.Reach(openAction);
    walk.Reach(aa);
    walk.Reach(uri);
    walk.Reach(acroForm);
    walk.Reach(metadata);
    walk.Reach(structTreeRoot);
    walk.Reach(markInfo);
    walk.Reach(lang);
    walk.Reach(spiderInfo);
    walk.Reach(outputIntents);
    walk.Reach(pieceInfo);
    walk.Reach(ocProperties);
    walk.Reach(perms);
    walk.Reach(legal);
    walk.Reach(requirements);
    walk.Reach(collection);
    walk.Reach(needsRendering);
    walk.Reach(corvStdFonts);
    walk.Reach(corvSysFonts);
    walk.Reach(defaultGray);
    walk.Reach(defaultRGB);
    walk.Reach(defaultCMYK);
}

}  // namespace Corvane::Varn::ADP
