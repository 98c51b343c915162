// The page's band layout: the queries of the spreadsheet conversion's table
// layout answer from the record attached to the page; a page without one
// has no band layout and refuses them.

#include <algorithm>
#include <cmath>

#include "morx/Errors.h"
#include "morx/Page.h"
#include "morx/layout/TableStructure.h"
#include "morx/layout/Tokens.h"

namespace Corvane::Morx {

namespace {

[[noreturn]] void NoBandLayout(const char* fn) { CORVANE_THROW(operationNotAvailable, fn); }

}  // namespace

// Replaces the whole record. A null pointer leaves the page without a band layout, and a reference
// got earlier from BandLayoutFor stays good only while some other owner keeps the old record
// alive.
void Page::SetBandLayout(std::shared_ptr<const PageBandLayout> layout) { bandLayout = std::move(layout); }

// The shared gate of the throwing queries: fn is the caller's full name and ends up in the error.
// ColumnLineShift, BandColumnLines and GetTableStructurePtr test bandLayout themselves and answer
// 0 or null instead.
const PageBandLayout& Page::BandLayoutFor(const char* fn) const
{
    if (!bandLayout) NoBandLayout(fn);
    return *bandLayout;
}

// The largest line count of a single band, not a sum: bands with 3, no list and 5 lines give 5.
// Without bands the answer is 0.
int Page::GetVertLinesMaxNum() const
{
    const PageBandLayout& layout = BandLayoutFor("Corvane::Morx::Page::GetVertLinesMaxNum");
    std::size_t most = 0;
    for (const PageBand& band : layout.bands)
        if (band.columnLines) most = std::max(most, band.columnLines->size());
    // The cap at 2^30 keeps the conversion to int in range.
    return int(std::min<std::size_t>(most, 1u << 30));
}

bool Page::GetUseHeader() const { return BandLayoutFor("Corvane::Morx::Page::GetUseHeader").useHeader; }
bool Page::GetUseFooter() const { return BandLayoutFor("Corvane::Morx::Page::GetUseFooter").useFooter; }
int Page::GetHeaderPos() const { return BandLayoutFor("Corvane::Morx::Page::GetHeaderPos").headerPos; }
int Page::GetFooterPos() const { return BandLayoutFor("Corvane::Morx::Page::GetFooterPos").footerPos; }
double Page::GetEvenPagesShift() const
{
    return BandLayoutFor("Corvane::Morx::Page::GetEvenPagesShift").evenPagesShift;
}
bool Page::IsCustHorLinesEnabled() const
{
    return BandLayoutFor("Corvane::Morx::Page::IsCustHorLinesEnabled").customRowLines;
}
int Page::GetHLsNum() const
{
    return int(std::min<std::size_t>(BandLayoutFor("Corvane::Morx::Page::GetHLsNum").bands.size(), 1u << 30));
}

double Page::GetHorLinePos(int index) const
{
    static const char* const fn = "Corvane::Morx::Page::GetHorLinePos";
    const PageBandLayout& layout = BandLayoutFor(fn);
    if (index < 0 || std::size_t(index) >= layout.bands.size()) CORVANE_THROW(outOfRange, fn, Bast::ToWStr(index));
    return layout.bands[std::size_t(index)].position;
}

bool Page::GetKeepFirstHeader() const
{
    // Called only for its refusal; with a record attached the answer is a constant.
    BandLayoutFor("Corvane::Morx::Page::GetKeepFirstHeader");
    return false;
}

bool Page::GetKeepLastFooter() const
{
    BandLayoutFor("Corvane::Morx::Page::GetKeepLastFooter");
    return false;
}

Bast::Rect<Space> Page::GetTableRect(int table) const
{
    static const char* const fn = "Corvane::Morx::Page::GetTableRect";
    const PageBandLayout& layout = BandLayoutFor(fn);
    // The tables are those of the bands, in band order.
    int seen = -1;
    for (std::size_t b = 0; b < layout.bands.size(); ++b) {
        const PageBand& band = layout.bands[b];
        // The test order matters: seen advances only on bands that have a table. With tables in
        // bands 1 and 3, table 1 passes band 1 at seen 0 and matches band 3 at seen 1. A negative
        // number matches nothing and reaches the throw.
        if (!band.table || ++seen != table) continue;
        const std::vector<VerticalLine>& lines = band.table->verticalLines;
        const int left = band.table->GetTableLeftVLNo(), right = band.table->GetTableRightVLNo();
        const double shift = ColumnLineShift();
        const double x0 = lines[std::size_t(left)].x + shift;
        // A right line number past the list means the table runs to the page's edge, which takes
        // no even-page shift.
        const double x1 = std::size_t(right) >= lines.size() ? GetWidth() : lines[std::size_t(right)].x + shift;
        // The table ends where the next band starts, whether or not that band has a table; the
        // last band runs to the page's bottom.
        const double y1 = b + 1 < layout.bands.size() ? layout.bands[b + 1].position : GetHeight();
        return {x0, band.position, x1, y1};
    }
    CORVANE_THROW(outOfRange, fn, Bast::ToWStr(table));
}

double Page::ColumnLineShift() const
{
    // Page 2 is shifted, page 3 is not.
    if (!bandLayout || (pageNo & 1) != 0) return 0;
    return std::isfinite(bandLayout->evenPagesShift) ? bandLayout->evenPagesShift : 0;
}

int Page::GetTokenHorLineIndex(const Page* page, const Token& token, bool byRowValue)
{
    if (!page || !page->bandLayout || token.type != textToken || !token.use) return -1;
    const std::vector<PageBand>& bands = page->bandLayout->bands;
    const std::size_t n = bands.size();
    // Also guards the search below, which starts at the second band.
    if (n == 0) return -1;
    const double y = byRowValue ? double(token.rowValue) : std::trunc(double(token.y1));
    // The bands lie in y order: the walk from the first band that stops at
    // the first band whose successor does not lie above y is a bisection
    // for the count of later bands above y.
    const auto above = std::partition_point(bands.begin() + 1, bands.end(), [&](const PageBand& b) {
        // Both sides are cut to whole points and the comparison is strict. With bands at 0, 100.7
        // and 200, y 100 stays in band 0 and y 101 falls in band 1.
        return std::trunc(b.position) < y;
    });
    return int(std::min<std::size_t>(std::size_t(above - bands.begin()) - 1, n - 1));
}

const std::vector<ColumnLine>* Page::BandColumnLines(int band) const
{
    // An index of -1 from GetTokenHorLineIndex lands here and gives null, as does a band without
    // lines. The pointer is borrowed from the record.
    if (!bandLayout || band < 0 || std::size_t(band) >= bandLayout->bands.size()) return nullptr;
    return bandLayout->bands[std::size_t(band)].columnLines.get();
}

const TableStructure* Page::GetTableStructurePtr(int band) const
{
    if (!bandLayout || band < 0 || std::size_t(band) >= bandLayout->bands.size()) return nullptr;
    return bandLayout->bands[std::size_t(band)].table.get();
}

}  // namespace Corvane::Morx
