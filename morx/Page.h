#pragma once
// The abstract page of the conversion library: number and owner document,
// the page's own rotation and the rotation in force, its selected areas, the
// cache of the token information the application draws over the page, the
// search cache, and the right-angle matrices between the page's three
// spaces. A page adapter supplies the sizes, the drawers and the content
// summary.
//
// The page has no lock; its users hold the document's lock.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "morx/BandLayout.h"
#include "morx/ContentInfo.h"
#include "morx/Spaces.h"

namespace Corvane::Morx {

class Document;
class Draw;
class TrivialDrawer;
class TrivialDrawerReceiver;
class Options;
class ProgressMonitor;
class Token;

// What the application draws for one selectable token.
struct TokenInfo {
    enum Kind : int { text = 0, bitmap = 1, control = 2, vectorPicture = 3 };
    int kind = text;
    Bast::Rect<Space> tokenRect;
    Bast::Rect<Space> glyphRect;  // text: union of the glyph boxes; else the token rectangle
};

// The drawing settings of one page drawing.
struct DrawSettings {
    explicit DrawSettings(const Options& options);
    bool convertText = true;
    bool imagesToRaster = true;
    bool convertVectors = true;
    bool makeVectorPictures = false;
    int formFieldMode = 2;  // 0 none, 1 control tokens, 2 bitmaps
    bool wideRowMerge = false;
    bool keepChainOrder = false;
    bool dropLeaders = false;
    bool spreadsheetMode = false;
    bool splitAtRules = false;
    bool shapesInsteadOfRaster = false;  // the DrawerSwitchA option
    bool patternsToRaster = true;        // the DrawerSwitchB option
    bool keepGlyphGeometry = true;
    int drawingMode = 2;                 // the AnalysisMode option for token information
    // Placed images become bitmap tokens (the document writers' picture
    // items); drawings for text alone leave them out.
    bool bitmapTokens = false;
};

// The text search's per-page state.
struct SearchCache {
    static constexpr const wchar_t* kDefaultSeparators = L" ,.:;<>{}[]()-";
    std::vector<Bast::Rect<UnrotatedSpace>> hits;
    std::wstring text;
    bool matchCase = false;
    bool wholeWords = false;
    bool chainOrder = false;  // on: a rotation keeps the cache
    std::wstring separators = kDefaultSeparators;
    // Analysed ahead of the search's walk: the walk takes the hits when it
    // comes to the page as it would have found them then.
    bool ahead = false;
};

class Page {
public:
    // wrongParam for a null document or page number 0.
    Page(Document* document, int pageNo);
    virtual ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // The page's full drawer and its trivial drawer: operationNotAvailable
    // until a page adapter provides them.
    virtual std::shared_ptr<Draw> CreateDrawer();
    // The trivial drawer reports to receiver (wrongParam when null).
    virtual std::shared_ptr<TrivialDrawer> CreateTrivialDrawer(bool reportText, bool reportStrokes,
                                                               TrivialDrawerReceiver* receiver = nullptr);
    virtual Bast::Size<Space> GetSize() const = 0;
    virtual Bast::Size<UnrotatedSpace> GetUnrotatedSize() const = 0;
    virtual Bast::Size<OriginalSpace> GetOriginalSize() const = 0;
    // The stored summary; inconsistency while none is stored.
    virtual ContentInfo GetContentInfo();
    // Whether GetContentInfo can answer without failing for want of a
    // summary: a caller that has a fallback asks this first rather than
    // paying for an exception on every page that never gets one.
    virtual bool MayHaveContentInfo() const { return contentInfo.IsValid(); }

    int GetPageNo() const noexcept { return pageNo; }
    Document& GetDocument() const noexcept { return *document; }
    Bast::Rect<Space> GetPageRect() const;
    Bast::Rect<UnrotatedSpace> GetUnrotatedPageRect() const;
    double GetWidth() const { return GetSize().width; }
    double GetHeight() const { return GetSize().height; }

    // --- rotation
    Rotation GetRotation() const noexcept { return rotation; }
    Rotation GetOwnRotation() const noexcept { return ownRotation; }
    // Adds angle to the rotation in force. inconsistency (nothing changes)
    // when automatic rotation is off (AutoRotationPercent not above 0) or the
    // page is auto-rotated already.
    void Rotate(Rotation angle);
    // Back to the own rotation when detection had rotated the page.
    void ResetRotation();
    bool CanAutoRotate() const noexcept { return true; }
    bool IsAutoRotated() const noexcept { return autoRotated; }
    void SetAutoRotated(bool value) noexcept { autoRotated = value; }

    // --- matrices between the spaces
    Bast::SimpleMatrix<UnrotatedSpace, Space> GetUnrotatedToSpaceMatrix() const;
    Bast::SimpleMatrix<Space, UnrotatedSpace> GetSpaceToUnrotatedMatrix() const;
    Bast::SimpleMatrix<Space, OriginalSpace> GetSpaceToOriginalMatrix() const;

    // --- selections (UnrotatedSpace)
    const std::vector<Bast::Rect<UnrotatedSpace>>& GetSelections() const noexcept { return selections; }
    void SetSelections(const std::vector<Bast::Rect<UnrotatedSpace>>& rects);
    // The whole page.
    void Select();
    void ClearSelections();
    // Every selected rectangle times factor (the document's scale changes).
    void ScaleSelections(double factor);

    // --- token information
    // The cached list, else drawn (operationNotAvailable until the drawers
    // land); errors leave the cache not valid.
    void GetTokenInfos(std::vector<TokenInfo>& out, ProgressMonitor* monitor);
    bool AreTokenInfosValid() const noexcept { return tokenInfosValid; }
    void DropTokenInfos() noexcept;

    // --- search
    SearchCache& GetSearchCache() noexcept { return searchCache; }
    void ResetSearchCache();

    // False unless the document's picture-page switch is on (it never is here).
    bool IsPictureOnlyPage(int mode, bool skip);

    // --- the band layout of spreadsheet output
    // The layout the page's table layout follows; null (the default) leaves
    // the page without one.
    void SetBandLayout(std::shared_ptr<const PageBandLayout> layout);
    const PageBandLayout* GetBandLayout() const noexcept { return bandLayout.get(); }
    // The band of a selected text token (by its row value or its lower
    // edge); -1 for other tokens and for a page without bands.
    static int GetTokenHorLineIndex(const Page* page, const Token& token, bool byRowValue);
    // The column lines of a band; null without one.
    const std::vector<ColumnLine>* BandColumnLines(int band) const;
    // The table structure of a band; null without one.
    const TableStructure* GetTableStructurePtr(int band) const;
    // The x shift of the column lines on this page: the layout's even-page
    // shift on an even page, else 0.
    double ColumnLineShift() const;

    // --- the band layout's queries: operationNotAvailable for a page
    // without a band layout; the row-line computation is not available
    int GetVertLinesMaxNum() const;
    void CalcHLsAuto();
    void ClearHorLinesAutoPage();
    Bast::Rect<Space> GetTableRect(int table) const;
    bool IsCustHorLinesEnabled() const;
    int GetHLsNum() const;
    double GetHorLinePos(int index) const;
    bool GetUseHeader() const;
    bool GetUseFooter() const;
    bool GetKeepFirstHeader() const;
    bool GetKeepLastFooter() const;
    int GetHeaderPos() const;
    int GetFooterPos() const;
    double GetEvenPagesShift() const;
    void CSToSelections();

    // Keeps the page's automatic row lines across a spreadsheet conversion's
    // work on it and writes them back at the end of the scope.
    class PageHLsGuard {
    public:
        explicit PageHLsGuard(std::shared_ptr<Page> page);
        ~PageHLsGuard();
        PageHLsGuard(const PageHLsGuard&) = delete;
        PageHLsGuard& operator=(const PageHLsGuard&) = delete;
        std::vector<double> rowLines;
        bool computed = false;

    private:
        std::shared_ptr<Page> page;
    };

protected:
    // Draws the page into token information (the drawers' part).
    virtual void ProduceTokenInfos(const DrawSettings& settings, ProgressMonitor* monitor,
                                   std::vector<TokenInfo>& out);
    void SetOwnRotation(Rotation r) noexcept { ownRotation = rotation = r; }
    void SetContentInfo(ContentInfo info) noexcept { contentInfo = info; }
    ContentInfo StoredContentInfo() const noexcept { return contentInfo; }

private:
    void CheckSelectionMode(const char* fn) const;

    int pageNo;
    Rotation ownRotation;
    Rotation rotation;
    bool autoRotated = false;
    Document* document;
    ContentInfo contentInfo;
    std::vector<Bast::Rect<UnrotatedSpace>> selections;
    std::vector<TokenInfo> tokenInfos;
    bool tokenInfosValid = false;
    SearchCache searchCache;
    std::shared_ptr<void> pageRangeProperties;  // structure mode only
    std::vector<double> autoRowLines;
    bool rowLinesComputed = false;
    std::vector<double> customRowLines;
    std::shared_ptr<const PageBandLayout> bandLayout;

    const PageBandLayout& BandLayoutFor(const char* fn) const;
};

}  // namespace Corvane::Morx
