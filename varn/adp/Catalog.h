#pragma once
// The document catalog: the root the trailer's Root names, from which the
// page tree, outline, name trees, form, viewer settings and the program's
// font registries are reached.

#include <cstdint>
#include <string_view>

#include "varn/adp/Collection.h"
#include "varn/adp/Containers.h"
#include "varn/adp/FontRegistry.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/GraphicsBase.h"
#include "varn/adp/OutputIntent.h"
#include "varn/adp/Placeholders.h"
#include "varn/adp/Placeholders.h"
#include "varn/adp/Prepress.h"
#include "varn/adp/Requirement.h"
#include "varn/adp/Structure.h"
#include "varn/adp/Values.h"
#include "varn/adp/ViewerPreferences.h"

namespace Corvane::Varn::ADP {

class TypedWalk;

namespace Names {
inline constexpr NameChoice pageLayout[] = {{"SinglePage", 0}, {"OneColumn", 1}, {"TwoColumnLeft", 2},
    {"TwoColumnRight", 3}, {"TwoPageLeft", 4}, {"TwoPageRight", 5}};
inline constexpr NameChoice pageMode[] = {{"UseNone", 0}, {"UseOutlines", 1}, {"UseThumbs", 2}, {"FullScreen", 3},
    {"UseOC", 4}, {"UseAttachments", 5}};
}  // namespace Names

class Dictionary_Catalog final : public TypedDictionary<Dictionary_Catalog> {
public:
    template <class T>
    using H = Memory::SwapablePtr<T>;

    Dictionary_Catalog() { SetKeyDefaults(); }
    // A Type other than Catalog raises ERR_PDF_SYNTAX (a missing one is
    // tolerated); a missing Pages raises ERR_PDF_STRUCTURE. Values of no use
    // leave their members empty and stay as they are.
    Dictionary_Catalog(Document& doc, const COS::ObjectPtr& object);

    H<Name> version;
    H<Dictionary_PageTreeNode> pages;
    H<Dictionary_NumberTreeNode<H<Dictionary_PageLabel>>> pageLabels;
    H<Dictionary_Name> names;
    H<Dictionary2<H<Destination>, H<Dictionary_Destination>>> dests;
    H<Dictionary_ViewerPreferences> viewerPreferences;
    std::int32_t pageLayout, pageMode;  // indexes of Names::pageLayout, Names::pageMode
    H<Dictionary_Outline> outlines;
    H<Array<H<Dictionary_Thread>>> threads;
    OneOf<Destination, Dictionary_Action> openAction;  // OpenAction: a destination or an action
    H<Dictionary_AdditionalActions> aa;
    H<Dictionary_URI> uri;
    H<Dictionary_InteractiveForm> acroForm;
    H<Stream_Metadata> metadata;
    H<Dictionary_StructureTreeRoot> structTreeRoot;
    H<Dictionary_MarkInformation> markInfo;
    H<TextString> lang;
    H<Dictionary_WebCapture_Information> spiderInfo;
    H<Array<H<Dictionary_PDF_X_OutputIntent>>> outputIntents;
    H<Dictionary_PagePiece> pieceInfo;
    H<Dictionary_OC_Properties> ocProperties;
    H<Dictionary_Permissions> perms;
    H<Dictionary_LegalAttestation> legal;
    H<Array<H<Dictionary_Requirement>>> requirements;
    H<Dictionary_Collection> collection;
    H<Boolean> needsRendering;
    H<Dictionary_CorvStdFonts> corvStdFonts;
    H<Array_CorvSysFonts> corvSysFonts;
    H<ColorSpace> defaultGray, defaultRGB, defaultCMYK;


    using C = Dictionary_Catalog;
    static constexpr KeyDef keys[] = {
        Key<&C::version>("Version"),
        Key<&C::pages>("Pages", required),
        Key<&C::pageLabels>("PageLabels"),
        Key<&C::names>("Names"),
        Key<&C::dests>("Dests"),
        Key<&C::viewerPreferences>("ViewerPreferences"),
        ChoiceKey<&C::pageLayout, Names::pageLayout>("PageLayout"),
        ChoiceKey<&C::pageMode, Names::pageMode>("PageMode"),
        Key<&C::outlines>("Outlines"),
        Key<&C::threads>("Threads"),
        Key<&C::openAction>("OpenAction"),
        Key<&C::aa>("AA"),
        Key<&C::uri>("URI"),
        Key<&C::acroForm>("AcroForm"),
        Key<&C::metadata>("Metadata"),
        Key<&C::structTreeRoot>("StructTreeRoot"),
        Key<&C::markInfo>("MarkInfo"),
        Key<&C::lang>("Lang"),
        Key<&C::spiderInfo>("SpiderInfo"),
        Key<&C::outputIntents>("OutputIntents"),
        Key<&C::pieceInfo>("PieceInfo"),
        Key<&C::ocProperties>("OCProperties"),
        Key<&C::perms>("Perms"),
        Key<&C::legal>("Legal"),
        Key<&C::requirements>("Requirements"),
        Key<&C::collection>("Collection"),
        Key<&C::needsRendering>("NeedsRendering"),
        Key<&C::corvStdFonts>("CorvStdFonts"),
        Key<&C::corvSysFonts>("CorvSysFonts"),
        Key<&C::defaultGray>("DefaultGray"),
        Key<&C::defaultRGB>("DefaultRGB"),
        Key<&C::defaultCMYK>("DefaultCMYK"),
    };

private:
    // A new catalog names its Type first; one read keeps its entries.
    void SaveRules(COS::Dictionary& dict) const override;
};

}  // namespace Corvane::Varn::ADP

namespace Corvane::Varn::ADP {

// The containers the classes above hold: instantiated once, in
// ContainerInstances.cpp.
extern template class TreeNode<Dictionary_NumberTreeNode<Memory::SwapablePtr<Dictionary_PageLabel>>,
    Detail::NumberKeyTraits, Detail::TreeSlot<Memory::SwapablePtr<Dictionary_PageLabel>>>;
extern template class Array<Memory::SwapablePtr<Dictionary_PDF_X_OutputIntent>>;
extern template class Array<Memory::SwapablePtr<Dictionary_Requirement>>;
extern template class Array<Memory::SwapablePtr<Dictionary_Thread>>;
extern template class Dictionary2<Memory::SwapablePtr<Destination>, Memory::SwapablePtr<Dictionary_Destination>>;

}  // namespace Corvane::Varn::ADP
