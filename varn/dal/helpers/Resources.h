#pragma once
// Questions about resources and inherited page attributes that the
// renderer, the colour code, the editing layer and the page object share:
// which colour space stands in for a device space, which device kind best
// renders a space, which graphics state or font a resource name stands for,
// which boxes and rotation a page inherits from the page tree, and the
// table of the fourteen standard fonts.
//
// Every walk up a Parent chain keeps a visited set and stops after
// ADP::kMaxPageTreeDepth steps: a chain that loops ends where it meets
// itself. A node that is no page-tree node raises ERR_PDF_STRUCTURE.

#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "varn/adp/PageTree.h"
#include "varn/adp/Resource.h"

namespace Corvane::Varn::DAL {

class Core;

namespace Detail {
// The node a handle names, loaded; a node of another class raises
// ERR_PDF_STRUCTURE (the object number as data) under function.
ADP::Dictionary_PageTreeNode& LoadTreeNode(const ADP::Memory::SwapablePtr<ADP::Dictionary_PageTreeNode>& node,
                                           const char* function);
ADP::Dictionary_Page& LoadPage(const ADP::Memory::SwapablePtr<ADP::Dictionary_Page>& page, const char* function);

// The entries that size a page, each read as the typed page reads it. A page
// of the file that has not been loaded yet is not built for them: they are
// read from its dictionary alone, and the typed page is made on its first
// real use. Otherwise (and whenever the page would fail its class test) the
// page is loaded as LoadPage does, with its errors. which: the entries
// wanted (the others stay empty when read from the dictionary).
struct PageSizeEntries {
    enum : unsigned { kParent = 1, kMediaBox = 2, kCropBox = 4, kRotate = 8, kUserUnit = 16, kAll = 31 };
    ADP::Memory::SwapablePtr<ADP::Dictionary_PageTreeNode> parent;
    ADP::Memory::SwapablePtr<ADP::Rectangle> mediaBox, cropBox;
    ADP::Memory::SwapablePtr<ADP::Integer> rotate;
    double userUnit = 1;
};
// The Parent entry of a page's dictionary (dict) read into parent as the
// typed page reads it (and as ReadPageSizeEntries does).
void ReadPageParentEntry(ADP::Document& doc, const COS::Dictionary& dict,
                         ADP::Memory::SwapablePtr<ADP::Dictionary_PageTreeNode>& parent);
PageSizeEntries ReadPageSizeEntries(const ADP::Memory::SwapablePtr<ADP::Dictionary_Page>& page, const char* function,
                                    unsigned which = PageSizeEntries::kAll);

// ReadPageSizeEntries for one page asked several times in a row (the crop
// box, then the media box, the rotation, the user unit): whether the page
// is read from its dictionary or loaded is settled on the first read that
// succeeds, and each entry is read once; the values and errors are those of
// the separate calls. The page must not change while the reader is used.
class PageSizeReader {
public:
    explicit PageSizeReader(const ADP::Memory::SwapablePtr<ADP::Dictionary_Page>& page) : page(page) {}
    const PageSizeEntries& Read(const char* function, unsigned which);

private:
    const ADP::Memory::SwapablePtr<ADP::Dictionary_Page>& page;
    PageSizeEntries entries;
    unsigned done = 0;  // the entries read
    bool settled = false;
    ADP::Document* doc = nullptr;
    COS::ObjectPtr found;  // the dictionary, when the entries come from it
};
}  // namespace Detail

// The first value pick gives that is set, from node up through Parent;
// empty when none is.
template <class Pick>
auto InheritedFromNode(ADP::Memory::SwapablePtr<ADP::Dictionary_PageTreeNode> node, Pick pick, const char* function)
    -> decltype(pick(std::declval<ADP::Dictionary_PageTreeNode&>()))
{
    // The nodes passed: the first few in place (a real tree is shallow),
    // the others in a set.
    std::array<const void*, 8> near{};
    std::size_t nearCount = 0;
    std::set<const void*> far;
    const auto firstVisit = [&](const void* rep) {
        for (std::size_t i = 0; i < nearCount; ++i)
            if (near[i] == rep) return false;
        if (nearCount < near.size()) {
            near[nearCount++] = rep;
            return true;
        }
        return far.insert(rep).second;
    };
    for (std::size_t depth = 0; node && depth < ADP::kMaxPageTreeDepth; ++depth) {
        if (!firstVisit(node.GetRep())) break;
        // A Parent that is no page-tree node ends the chain: the page keeps
        // what it has of its own, and the defaults for the rest.
        ADP::Dictionary_PageTreeNode* loaded = nullptr;
        try {
            loaded = &Detail::LoadTreeNode(node, function);
        } catch (const Bast::Errors&) {
            break;
        }
        ADP::Dictionary_PageTreeNode& n = *loaded;
        auto value = pick(n);
        if (value) return value;
        ADP::Memory::SwapablePtr<ADP::Dictionary_PageTreeNode> parent = n.parent;
        node = std::move(parent);
    }
    return {};
}

// ---- inherited page attributes
// The media box in force: the page's own, else the nearest node's up the
// Parent chain, each used only when the typed model would use it (four
// numbers with an area, ADP::ReadPageBox), else a new direct [0 0 612 792].
// An empty page handle raises ERR_MM_GENERAL_FAILURE.
ADP::Memory::SwapablePtr<ADP::Rectangle> PageGetMediaBoxADP(const ADP::Memory::SwapablePtr<ADP::Dictionary_Page>& page);
ADP::Memory::SwapablePtr<ADP::Rectangle> PageTreeNodeGetMediaBoxADP(
    const ADP::Memory::SwapablePtr<ADP::Dictionary_PageTreeNode>& node);
// The crop box in force, found the same way (four numbers, any area); empty
// when none can be used (the media box stands for it then).
ADP::Memory::SwapablePtr<ADP::Rectangle> PageGetCropBoxADP(const ADP::Memory::SwapablePtr<ADP::Dictionary_Page>& page);
ADP::Memory::SwapablePtr<ADP::Rectangle> PageTreeNodeGetCropBoxADP(
    const ADP::Memory::SwapablePtr<ADP::Dictionary_PageTreeNode>& node);
// The Rotate entry in force; empty when none is given.
ADP::Memory::SwapablePtr<ADP::Integer> PageGetRotateADP(const ADP::Memory::SwapablePtr<ADP::Dictionary_Page>& page);
// The same three through a reader shared by several questions on one page.
ADP::Memory::SwapablePtr<ADP::Rectangle> PageGetMediaBoxADP(Detail::PageSizeReader& page);
ADP::Memory::SwapablePtr<ADP::Rectangle> PageGetCropBoxADP(Detail::PageSizeReader& page);
ADP::Memory::SwapablePtr<ADP::Integer> PageGetRotateADP(Detail::PageSizeReader& page);
// The Resources in force; empty when none is given.
ADP::Memory::SwapablePtr<ADP::Dictionary_Resource> PageGetResourcesADP(
    const ADP::Memory::SwapablePtr<ADP::Dictionary_Page>& page);

// ---- colour spaces
// The colour space to use in place of DeviceGray, DeviceRGB or DeviceCMYK:
// the resources' DefaultGray (DefaultRGB, DefaultCMYK) entry, else the
// catalog's, each accepted when it is not Lab, Indexed or Pattern and has
// 1 (3, 4) components (an ICCBased candidate without a readable profile is
// passed over); else a new direct device space. Never empty.
ADP::Memory::SwapablePtr<ADP::ColorSpace> FindDefaultGrayCS(ADP::Memory::SwapablePtr<ADP::Dictionary_Resource> resources,
                                                            const Core& core);
ADP::Memory::SwapablePtr<ADP::ColorSpace> FindDefaultRGBCS(ADP::Memory::SwapablePtr<ADP::Dictionary_Resource> resources,
                                                           const Core& core);
ADP::Memory::SwapablePtr<ADP::ColorSpace> FindDefaultCMYKCS(ADP::Memory::SwapablePtr<ADP::Dictionary_Resource> resources,
                                                            const Core& core);

// The components of a colour of the space (0 for Pattern and for an
// ICCBased space whose profile cannot be read).
std::uint32_t GetCompNum(const ADP::Memory::SwapablePtr<ADP::ColorSpace>& space);

// The colour-space kind to render the space in; true when it is the
// preferred kind of the space's own device family. An Indexed space answers
// for its base (a chain of at most ADP::ColorSpace::kMaxDepth bases, else
// ERR_PDF_STRUCTURE). Empty handle or base: ERR_WRONG_PARAM; Pattern:
// ERR_OBJ_NOT_SUPPORTED_OPERATION.
bool GetBestCSMatch(const ADP::Memory::SwapablePtr<ADP::ColorSpace>& space, int& kind);
// 20 gray for kinds 1 and 2, 30 RGB for 3 to 5, 40 CMYK for 6; else
// ERR_INCONSISTENCY (the kind as data).
int GetColorModel(int kind);

// ---- resource names
// The ExtGState (Font) entry of the name. Empty resources: ERR_WRONG_PARAM;
// no such entry: ERR_PDF_STREAM_CORRUPTED; an entry of no readable kind:
// ERR_PDF_SYNTAX.
ADP::Memory::SwapablePtr<ADP::Dictionary_GraphicsStateParameter> MapGSNameToGS(
    ADP::Memory::SwapablePtr<ADP::Dictionary_Resource> resources, const std::string& name);
ADP::Memory::SwapablePtr<ADP::Dictionary_Font> MapFontNameToFont(
    ADP::Memory::SwapablePtr<ADP::Dictionary_Resource> resources, const std::string& name);

// ---- the standard fonts
struct StdFontRecord {
    int id = 0;
    std::string baseFont;
    std::string resName;
    std::string encoding;
};
// The row of the identifier 0..13, or the resource name ("Helv"); identifier
// 0 and empty names when there is none.
StdFontRecord GetStdFontRecord(int id);
StdFontRecord GetStdFontRecordByResName(const std::string& resName);

}  // namespace Corvane::Varn::DAL
