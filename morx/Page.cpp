/*
 * Keeps a page's rotation, selections and cached token rectangles consistent, and supplies the
 * matrices between its rotated, unrotated and original spaces. A token request is answered from
 * the cache, or goes with the document's options to a drawer, whose token list is reduced to
 * rectangles and stored. A change of rotation drops those rectangles because they lie in rotated
 * coordinates, while selections stay, being held unrotated. The drawer factory here throws, so a
 * derived page must override it or the token production before token requests can succeed.
 */
#include "morx/Page.h"

#include <algorithm>

#include "morx/Draw.h"
#include "morx/layout/Tokenizer.h"

#include "morx/Document.h"
#include "morx/Errors.h"
#include "morx/Options.h"

namespace Corvane::Morx {

namespace {

// The turn by n degrees within a page of size (w, h).
template <class From, class To>
Bast::SimpleMatrix<From, To> Turn(int n, double w, double h)
{
    // w and h belong to the space turned from, not the one turned into. At 90 a point (x, y) goes
    // to (h - y, x), so with 600 by 800 the corner (0, 0) lands at (800, 0) and (600, 800) at (0,
    // 600).
    switch (n) {
    case 90: return {0, 1, -1, 0, h, 0};
    case 180: return {-1, 0, 0, -1, w, h};
    case 270: return {0, -1, 1, 0, 0, w};
    default: return {};
    }
}

int Difference(Rotation a, Rotation b)
{
    // Adding 360 first keeps the result from going negative for angles of 0 to 359: 0 against 90
    // gives 270, and 90 against 0 gives 450, which the loop brings down to 90.
    int d = a.Get() - b.Get() + 360;
    while (d >= 360) d -= 360;
    return d;
}

// Being noreturn lets functions with a return type end in this call without a return statement.
[[noreturn]] void NotAvailable(const char* fn) { CORVANE_THROW(operationNotAvailable, fn); }

}  // namespace

// drawingMode is not read from the options here; it stays at 2 until the caller sets it, as
// GetTokenInfos does.
DrawSettings::DrawSettings(const Options& options)
    : shapesInsteadOfRaster(options.DrawerSwitchA), patternsToRaster(options.DrawerSwitchB)
{
}

// The document is held as a plain pointer and not owned, so it must outlive the page.
Page::Page(Document* doc, int number) : pageNo(number), document(doc)
{
    if (doc == nullptr || number <= 0) CORVANE_THROW(wrongParam, "Corvane::Morx::Page::Page", Bast::ToWStr(number));
}

Page::~Page() = default;

std::shared_ptr<Draw> Page::CreateDrawer() { NotAvailable("Corvane::Morx::Page::CreateDrawer"); }

std::shared_ptr<TrivialDrawer> Page::CreateTrivialDrawer(bool, bool, TrivialDrawerReceiver*)
{
    NotAvailable("Corvane::Morx::Page::CreateTrivialDrawer");
}

ContentInfo Page::GetContentInfo()
{
    if (!contentInfo.IsValid()) CORVANE_THROW(inconsistency, "Corvane::Morx::Page::GetContentInfo");
    return contentInfo;
}

Bast::Rect<Space> Page::GetPageRect() const
{
    const auto s = GetSize();
    return {0, 0, s.width, s.height};
}

Bast::Rect<UnrotatedSpace> Page::GetUnrotatedPageRect() const
{
    const auto s = GetUnrotatedSize();
    return {0, 0, s.width, s.height};
}

void Page::Rotate(Rotation angle)
{
    static const char* const fn = "Corvane::Morx::Page::Rotate";
    if (!(document->GetOptions().AutoRotationPercent > 0)) CORVANE_THROW(inconsistency, fn, L"automatic rotation is off");
    if (autoRotated) CORVANE_THROW(inconsistency, fn, L"the page is rotated automatically");
    if (angle.Get() == 0) return;
    DropTokenInfos();
    if (!searchCache.chainOrder) ResetSearchCache();
    // The sum wraps at a full turn: 270 plus 180 gives 90. autoRotated is not set here, and
    // ResetRotation does nothing until the caller has set it through SetAutoRotated.
    rotation = Rotation(static_cast<std::int16_t>((rotation.Get() + angle.Get()) % 360), true);
}

void Page::ResetRotation()
{
    CheckSelectionMode("Corvane::Morx::Page::ResetRotation");
    if (!autoRotated || rotation == ownRotation) return;
    DropTokenInfos();
    if (!searchCache.chainOrder) ResetSearchCache();
    rotation = ownRotation;
    autoRotated = false;
}

Bast::SimpleMatrix<UnrotatedSpace, Space> Page::GetUnrotatedToSpaceMatrix() const
{
    const auto s = GetUnrotatedSize();
    return Turn<UnrotatedSpace, Space>(rotation.Get(), s.width, s.height);
}

Bast::SimpleMatrix<Space, UnrotatedSpace> Page::GetSpaceToUnrotatedMatrix() const
{
    // The way back starts from the rotated size. For a 600 by 800 page turned by 90 this is a turn
    // of 270 with w = 800, taking (X, Y) to (Y, 800 - X), which undoes (800 - y, x).
    const auto s = GetSize();
    return Turn<Space, UnrotatedSpace>((360 - rotation.Get()) % 360, s.width, s.height);
}

Bast::SimpleMatrix<Space, OriginalSpace> Page::GetSpaceToOriginalMatrix() const
{
    const auto s = GetSize();
    return Turn<Space, OriginalSpace>(Difference(ownRotation, rotation), s.width, s.height);
}

void Page::CheckSelectionMode(const char* fn) const
{
    if (document->IsStructureMode()) NotAvailable(fn);
}

void Page::SetSelections(const std::vector<Bast::Rect<UnrotatedSpace>>& rects)
{
    CheckSelectionMode("Corvane::Morx::Page::SetSelections");
    selections = rects;
}

void Page::Select()
{
    CheckSelectionMode("Corvane::Morx::Page::Select");
    selections.assign(1, GetSpaceToUnrotatedMatrix().TransformAlignedRect(GetPageRect()));
}

void Page::ClearSelections()
{
    CheckSelectionMode("Corvane::Morx::Page::ClearSelections");
    selections.clear();
}

void Page::ScaleSelections(double factor)
{
    // Built aside, so an exception midway leaves the selections as they were.
    std::vector<Bast::Rect<UnrotatedSpace>> scaled;
    scaled.reserve(selections.size());
    for (const auto& r : selections) scaled.push_back(Bast::RectAlt<UnrotatedSpace>(r).Scale(factor));
    selections = std::move(scaled);
}

void Page::GetTokenInfos(std::vector<TokenInfo>& out, ProgressMonitor* monitor)
{
    out.clear();
    if (tokenInfosValid) {
        out = tokenInfos;
        return;
    }
    const Options& options = document->GetOptions();
    DrawSettings settings(options);
    settings.convertVectors = false;
    settings.drawingMode = options.AnalysisMode;
    std::vector<TokenInfo> drawn;
    ProduceTokenInfos(settings, monitor, drawn);
    // Kinds are checked before anything is cached, so a bad one leaves the cache not valid and out
    // empty.
    for (const TokenInfo& t : drawn)
        if (t.kind < TokenInfo::text || t.kind > TokenInfo::vectorPicture)
            CORVANE_THROW(inconsistency, "Corvane::Morx::Page::GetTokenInfos", Bast::ToWStr(t.kind));
    tokenInfos = drawn;
    // Set after the copy, so a failed copy cannot mark the cache valid.
    tokenInfosValid = true;
    out = std::move(drawn);
}

void Page::ProduceTokenInfos(const DrawSettings& settings, ProgressMonitor* monitor, std::vector<TokenInfo>& out)
{
    const std::shared_ptr<Draw> drawer = CreateDrawer();
    if (!drawer) NotAvailable("Corvane::Morx::Page::GetTokenInfos");
    const std::shared_ptr<Tokenizer> tokenizer = drawer->DrawPage(document->GetOptions(), settings, monitor);
    if (!tokenizer) CORVANE_THROW(inconsistency, "Corvane::Morx::Page::GetTokenInfos");
    for (const Token* t = tokenizer->firstToken; t; t = t->next) {
        // Capacity grows to the next multiple of 100: a full list of 100 reserves 200.
        if (out.size() == out.capacity()) out.reserve((out.size() / 100 + 1) * 100);
        if (t->excluded) continue;
        TokenInfo info;
        info.kind = t->type;
        info.tokenRect = Bast::Rect<Space>(std::min(t->x1, t->x2), std::min(t->y1, t->y2), std::max(t->x1, t->x2),
                                           std::max(t->y1, t->y2));
        info.glyphRect = info.tokenRect;
        if (t->type == textToken) {
            const auto& geometry = t->AsText().GetGlyphGeometries();
            if (!geometry.empty()) info.glyphRect = GetGlyphsBoundingRect(geometry.begin(), geometry.end());
        }
        out.push_back(info);
    }
    tokenizer->ReleaseTokens();
}

void Page::DropTokenInfos() noexcept
{
    tokenInfos.clear();
    // A separate flag is needed because an empty list is a valid cached result for a page without
    // tokens.
    tokenInfosValid = false;
}

void Page::ResetSearchCache() { searchCache = SearchCache(); }

bool Page::IsPictureOnlyPage(int mode, bool skip)
{
    // These tests come first because GetContentInfo throws when no summary is stored.
    if (mode == 2 || !document->IsPicturePageMode() || skip) return false;
    return GetContentInfo().IsPictureOnly();
}

void Page::CalcHLsAuto() { NotAvailable("Corvane::Morx::Page::CalcHLsAuto"); }
void Page::ClearHorLinesAutoPage() { NotAvailable("Corvane::Morx::Page::ClearHorLinesAutoPage"); }
void Page::CSToSelections() { NotAvailable("Corvane::Morx::Page::CSToSelections"); }

Page::PageHLsGuard::PageHLsGuard(std::shared_ptr<Page> p) : page(std::move(p))
{
    if (page) {
        rowLines = page->autoRowLines;
        computed = page->rowLinesComputed;
    }
}

Page::PageHLsGuard::~PageHLsGuard()
{
    if (page) {
        // rowLines is public, so changes made to it during the scope are written back too.
        page->autoRowLines = std::move(rowLines);
        page->rowLinesComputed = computed;
    }
}

}  // namespace Corvane::Morx
