#pragma once
// The document's viewer preferences (the catalog's ViewerPreferences) and
// metadata streams (the Metadata entry of catalogs, pages, XObjects, font
// programs and colour profiles). The metadata's XML packet is kept as bytes
// and never parsed: a packet that is not XML comes back byte for byte.

#include <cstdint>
#include <string_view>
#include <vector>

#include "varn/adp/Bases.h"

namespace Corvane::Varn::ADP {

namespace Names {
// The name sets of the preferences' codes.
inline constexpr NameChoice nonFullScreenPageMode[] = {{"UseNone", 0}, {"UseOutlines", 1}, {"UseThumbs", 2},
    {"UseOC", 3}};
inline constexpr NameChoice direction[] = {{"L2R", 0}, {"R2L", 1}};
inline constexpr NameChoice pageBox[] = {{"MediaBox", 0}, {"CropBox", 1}, {"BleedBox", 2}, {"TrimBox", 3},
    {"ArtBox", 4}};
inline constexpr NameChoice printScaling[] = {{"None", 0}, {"AppDefault", 1}};
inline constexpr NameChoice duplex[] = {{"Simplex", 1}, {"DuplexFlipShortEdge", 2}, {"DuplexFlipLongEdge", 3}};
}  // namespace Names

class Dictionary_ViewerPreferences final : public TypedDictionary<Dictionary_ViewerPreferences> {
public:
    enum PageBox : std::int32_t { MediaBox, CropBox, BleedBox, TrimBox, ArtBox };

    Dictionary_ViewerPreferences() { SetKeyDefaults(); }
    // Never refuses an entry: values of no use keep the defaults.
    Dictionary_ViewerPreferences(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
    {
        ReadKeys(doc);
    }

    bool hideToolbar, hideMenubar, hideWindowUI, fitWindow, centerWindow, displayDocTitle;
    std::int32_t nonFullScreenPageMode;  // an index of Names::nonFullScreenPageMode
    std::int32_t direction, viewArea, viewClip, printArea, printClip, printScaling, duplex;
    bool pickTrayByPDFSize;
    std::vector<std::int32_t> printPageRange;  // as read; see GetPrintPageRanges
    std::int32_t numCopies;                    // as read; see GetNumCopies

    // The page ranges to print: pairs of page numbers (a last odd number
    // dropped; of an array holding something else, the numbers before it);
    // none when a number is negative.
    std::vector<std::uint32_t> GetPrintPageRanges() const;
    // The copies to print: 2 to 5 as given, anything else 1.
    std::int32_t GetNumCopies() const noexcept { return numCopies >= 2 && numCopies <= 5 ? numCopies : 1; }

    using V = Dictionary_ViewerPreferences;
    static constexpr KeyDef keys[] = {
        Key<&V::hideToolbar>("HideToolbar"),
        Key<&V::hideMenubar>("HideMenubar"),
        Key<&V::hideWindowUI>("HideWindowUI"),
        Key<&V::fitWindow>("FitWindow"),
        Key<&V::centerWindow>("CenterWindow"),
        Key<&V::displayDocTitle>("DisplayDocTitle"),
        ChoiceKey<&V::nonFullScreenPageMode, Names::nonFullScreenPageMode>("NonFullScreenPageMode"),
        ChoiceKey<&V::direction, Names::direction>("Direction"),
        ChoiceKey<&V::viewArea, Names::pageBox>("ViewArea", optional, CropBox),
        ChoiceKey<&V::viewClip, Names::pageBox>("ViewClip", optional, CropBox),
        ChoiceKey<&V::printArea, Names::pageBox>("PrintArea", optional, CropBox),
        ChoiceKey<&V::printClip, Names::pageBox>("PrintClip", optional, CropBox),
        ChoiceKey<&V::printScaling, Names::printScaling>("PrintScaling", optional, 1),
        ChoiceKey<&V::duplex, Names::duplex>("Duplex"),
        Key<&V::pickTrayByPDFSize>("PickTrayByPDFSize"),
        Key<&V::printPageRange>("PrintPageRange"),
        Key<&V::numCopies>("NumCopies", optional, 1),
    };
};

class Stream_Metadata final : public StreamBase {
public:
    // A new packet: Type Metadata, Subtype XML.
    Stream_Metadata() { SetKeyDefaults(this, keys); }
    // A Type or Subtype of another name raises ERR_PDF_SYNTAX; missing ones
    // are tolerated (and stay missing): files leave both out (one of the
    // render set has 25 such packets), and refusing them would only turn a
    // packet kept as bytes anyway into an object the walk cannot read.
    Stream_Metadata(Document& doc, const COS::ObjectPtr& object);
    void SaveSerialize(COS::ObjectPtr& out) const override;

    std::string type, subtype;

    static constexpr KeyDef keys[] = {
        NameKey<&Stream_Metadata::type>("Type", required, "Metadata"),
        NameKey<&Stream_Metadata::subtype>("Subtype", required, "XML"),
    };
    // References are bound unread; a direct stream must say Metadata and XML.
    static constexpr ReferencePolicy referencePolicy = ReferencePolicy::NeverChecked;
    static bool Accepts(const COS::Object& o, bool direct) noexcept;
};

}  // namespace Corvane::Varn::ADP
