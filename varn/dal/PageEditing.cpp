// The page's content editor and the quadrilaterals of the text under a
// rectangle, which text-markup and link annotations are built on.

#include <algorithm>
#include <cmath>

#include "varn/dal/ContentEditor.h"
#include "varn/dal/Core.h"
#include "varn/dal/ImageToken.h"
#include "varn/dal/Page.h"
#include "varn/dal/TextBlock.h"
#include "varn/dal/TextToken.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/Fonts.h"

namespace Corvane::Varn::DAL {

namespace AC = ADP::Content;

// Each call returns a new editor object; what is shared between calls is whatever GetContent hands
// out for this page.
std::shared_ptr<ContentEditor> Page::GetContentEditor() const
{
    return std::make_shared<ContentEditor>(core, core->GetContent(page));
}

namespace {

using Box = Bast::Rect<UserSpace>;

// One box on its way to becoming a quadrilateral. order is its place in reading sequence, and
// extent is the font box of its text, left at zero for images.
struct Piece {
    Box r;
    std::size_t order = 0;
    Page::QuadExtent extent{0, 0};
};

// Pieces sorted by text direction. One counter numbers all four lists, so no two collected pieces
// have the same order.
struct Directions {
    std::vector<Piece> lists[4];  // 0, 90, 180, 270 degrees
    std::size_t next = 0;
};

// The direction index (0..3) of a full matrix whose decomposition leaves no
// shear, else -1.
int DirectionOf(const AC::CTMCache::BaseMatrix& m)
{
    AC::CTMCache c;
    c.SetFromMatrix(m);
    // A rest other than identity means the matrix does more than the decomposition accounts for,
    // and an upright box would not fit the text.
    if (!c.base.IsIdentity()) return -1;
    // The cache's angle runs the opposite way, so 270 becomes 90 and index 1, and 0 becomes 360
    // and then 0. The comparisons are exact: text turned by 45 degrees has no index and is left
    // out.
    const double direction = InvertRotationAngle(c.rotation);
    if (direction == 0) return 0;
    if (direction == 90) return 1;
    if (direction == 180) return 2;
    if (direction == 270) return 3;
    return -1;
}

bool Overlaps(const Box& q, const PageRect& r)
{
    // Strict comparisons, so boxes that merely touch do not overlap: with q ending at x = 20 and r
    // starting at 20, the test 20 > 20 fails.
    return !q.IsEmpty() && q.x0 < r.x1 && q.y0 < r.y1 && q.x1 > r.x0 && q.y1 > r.y0;
}

// The font box of the font in force at a text object's first operator.
Page::QuadExtent ExtentOf(Core& core, const TextObject& text)
{
    Helpers::FontBox box;
    // The font at the first operator stands for the whole text object, even if a later operator
    // changes it. Without a font the box keeps its initial values.
    const auto font = text.GetTf(text.GetTokenFirstOpIt());
    if (font) core.GetFonts().CacheFont(font)->GetBoundingBox(box);
    return {box.bottom, box.top};
}

// Joins the pieces of one direction that share a line: sorted by their
// line (bottom and top, or left and right across) and then along it, each
// line is merged in one sweep. The result keeps the order of the first
// piece of each union.
void Join(std::vector<Piece>& list, bool across, double factor)
{
    if (list.size() < 2) return;
    // across is set for text running up or down the page. Its lines are then told apart by their x
    // range and followed along y; otherwise it is the other way round.
    auto lineLo = [across](const Box& b) { return across ? b.x0 : b.y0; };
    auto lineHi = [across](const Box& b) { return across ? b.x1 : b.y1; };
    auto alongLo = [across](const Box& b) { return across ? b.y0 : b.x0; };
    auto alongHi = [across](const Box& b) { return across ? b.y1 : b.x1; };
    // Pieces of one line end up next to each other and in sequence along it, so the sweep need
    // only compare a piece with the last union. The final test on order makes the result definite
    // for equal boxes.
    std::sort(list.begin(), list.end(), [&](const Piece& a, const Piece& b) {
        if (lineLo(a.r) != lineLo(b.r)) return lineLo(a.r) < lineLo(b.r);
        if (lineHi(a.r) != lineHi(b.r)) return lineHi(a.r) < lineHi(b.r);
        if (alongLo(a.r) != alongLo(b.r)) return alongLo(a.r) < alongLo(b.r);
        return a.order < b.order;
    });
    std::vector<Piece> joined;
    joined.reserve(list.size());
    for (Piece& p : list) {
        if (!joined.empty()) {
            Piece& cur = joined.back();
            // The edges must match exactly, so text of another height or on a shifted baseline
            // starts a union of its own.
            if (lineLo(cur.r) == lineLo(p.r) && lineHi(cur.r) == lineHi(p.r)) {
                // The allowed gap grows with the line height. With height 10 and factor 0.5 it is
                // 5: a union from 0 to 50 accepts a piece starting at 54, but not one from 56 to
                // 80.
                const double tol = (lineHi(cur.r) - lineLo(cur.r)) * factor;
                const double lo = std::min(alongLo(cur.r) - tol, alongHi(cur.r) + tol);
                const double hi = std::max(alongLo(cur.r) - tol, alongHi(cur.r) + tol);
                const double a = alongLo(p.r), b = alongHi(p.r);
                if ((lo <= a && a <= hi) || (lo <= b && b <= hi)) {
                    cur.r.x0 = std::min(cur.r.x0, p.r.x0);
                    cur.r.y0 = std::min(cur.r.y0, p.r.y0);
                    cur.r.x1 = std::max(cur.r.x1, p.r.x1);
                    cur.r.y1 = std::max(cur.r.y1, p.r.y1);
                    // The union takes the place and the font extent of its earliest piece: joining
                    // orders 7 and 3 gives order 3 with that piece's extent.
                    if (p.order < cur.order) {
                        cur.order = p.order;
                        cur.extent = p.extent;
                    }
                    continue;
                }
            }
        }
        joined.push_back(p);
    }
    std::sort(joined.begin(), joined.end(), [](const Piece& a, const Piece& b) { return a.order < b.order; });
    list.swap(joined);
}

void CollectText(const Page& page, Core& core, const PageRect& r, Directions& d)
{
    const std::shared_ptr<ContentEditor> editor = page.GetContentEditor();
    // Block mode collects a box per glyph, token mode a box per whole token. Both number the
    // pieces in the sequence the editor lists them.
    if (core.GetOptions().textBlockMode) {
        std::vector<std::shared_ptr<TextBlock>> blocks;
        editor->GetTextBlocks(blocks);
        std::list<TextBlock::Line> lines;
        for (const auto& block : blocks) {
            std::vector<std::pair<int, Box>> found;
            Page::QuadExtent extent;
            try {
                const AC::CTMCache::BaseMatrix m = block->GetTransMtxF();
                const int dir = DirectionOf(m);
                if (dir < 0) continue;
                block->GetLines(lines);
                for (const TextBlock::Line& line : lines) {
                    // Spaces at both ends of a line are trimmed so that they are not marked. Inner
                    // ones stay, which helps Join to bridge the words: \" ab c \" leaves four
                    // boxes.
                    auto from = line.chars.begin(), to = line.chars.end();
                    while (from != to && from->text == L" ") ++from;
                    while (to != from && std::prev(to)->text == L" ") --to;
                    for (auto c = from; c != to; ++c) {
                        // Glyph rectangles are in the block's own space, and the block's matrix
                        // brings them to page space, where r is given.
                        const Box q = m.TransformBoundingRect(
                            Bast::Rect<ContentSpace>(c->rect.x0, c->rect.y0, c->rect.x1, c->rect.y1));
                        if (Overlaps(q, r)) found.emplace_back(dir, q);
                    }
                }
                if (!found.empty()) extent = ExtentOf(core, *block);
            } catch (const Bast::Errors&) {
                // A block that cannot be measured is passed over.
                continue;
            }
            // Pieces are stored only after the whole block was measured, so a block that fails
            // halfway contributes nothing.
            for (const auto& [dir, q] : found) d.lists[dir].push_back({q, d.next++, extent});
        }
        return;
    }
    std::vector<std::shared_ptr<TextToken>> tokens;
    editor->GetTextTokens(tokens);
    for (const auto& token : tokens) {
        try {
            const int dir = DirectionOf(token->GetTransMtxF());
            if (dir < 0) continue;
            const Box q = token->GetBoundingRectF();
            if (!Overlaps(q, r)) continue;
            // If ExtentOf raises, the number is already used but no piece is stored. The gap is
            // harmless, since order is only ever compared.
            d.lists[dir].push_back({q, d.next++, ExtentOf(core, *token)});
        } catch (const Bast::Errors&) {
            continue;
        }
    }
}

void Quads(const Page& page, Core& core, const PageRect& r, bool useText, std::vector<Page::QuadPoint>& points,
           std::vector<Page::QuadExtent>* extents)
{
    // The results are emptied before the check, so a caller that gets the error holds no old
    // points.
    points.clear();
    if (extents) extents->clear();
    if (!(r.x0 < r.x1) || !(r.y0 < r.y1)) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Page::GetAnnotQuadPoints");
    Directions d;
    std::vector<bool> isText[4];
    if (useText) {
        CollectText(page, core, r, d);
        const double factor = core.GetOptions().mergeFactor;
        // The odd indexes, 90 and 270 degrees, are the vertical directions. Joining comes before
        // images are added, so these stay separate, and before isText is sized, because it shrinks
        // the lists.
        for (int i = 0; i < 4; ++i) Join(d.lists[i], i % 2 == 1, factor);
        for (int i = 0; i < 4; ++i) isText[i].assign(d.lists[i].size(), true);
        // Images are added only for callers that take no extents, since an image has no font box
        // to report.
        if (!extents) {
            std::vector<std::shared_ptr<ImageToken>> images;
            page.GetContentEditor()->GetImageTokens(images);
            for (const auto& image : images) {
                try {
                    const int dir = DirectionOf(image->GetTransMtxF());
                    if (dir < 0) continue;
                    const Box q = image->GetBoundingRectF();
                    if (!Overlaps(q, r)) continue;
                    d.lists[dir].push_back({q, d.next++, {}});
                    isText[dir].push_back(false);
                } catch (const Bast::Errors&) {
                    continue;
                }
            }
        }
    }
    const bool empty = d.lists[0].empty() && d.lists[1].empty() && d.lists[2].empty() && d.lists[3].empty();
    // Also reached when useText is false, because nothing was collected then. The rectangle is
    // treated as upright and not as text.
    if (empty) {
        d.lists[0].push_back({Box(r.x0, r.y0, r.x1, r.y1), 0, {}});
        isText[0].assign(1, false);
    }
    // A token box can reach far beyond r, so it is cut, but only along the text: a token from 0 to
    // 100 under r from 20 to 60 yields 20 to 60 at full height. Glyph boxes are kept whole.
    const bool clip = !core.GetOptions().textBlockMode;
    for (int i = 0; i < 4; ++i) {
        for (const Piece& p : d.lists[i]) {
            double l = p.r.x0, b = p.r.y0, rt = p.r.x1, t = p.r.y1;
            if (clip) {
                if (i % 2 == 0) l = std::max(l, r.x0), rt = std::min(rt, r.x1);
                else b = std::max(b, r.y0), t = std::min(t, r.y1);
            }
            // The corner list starts where the baseline starts. For upright text that is the lower
            // left; at 90 degrees the text runs up with its baseline on the right edge, so it
            // begins at the lower right.
            switch (i) {
            case 0: points.insert(points.end(), {{l, b}, {rt, b}, {rt, t}, {l, t}}); break;
            case 1: points.insert(points.end(), {{rt, b}, {rt, t}, {l, t}, {l, b}}); break;
            case 2: points.insert(points.end(), {{rt, t}, {l, t}, {l, b}, {rt, b}}); break;
            default: points.insert(points.end(), {{l, t}, {l, b}, {rt, b}, {rt, t}}); break;
            }
        }
        if (extents)
            for (std::size_t k = 0; k < d.lists[i].size(); ++k)
                if (isText[i][k]) extents->push_back(d.lists[i][k].extent);
    }
}

}  // namespace

void Page::GetAnnotQuadPoints(const PageRect& r, bool useText, std::vector<QuadPoint>& points,
                              std::vector<QuadExtent>& extents) const
{
    Quads(*this, *core, r, useText, points, &extents);
}

// The null extents pointer is what switches on the search for images in Quads.
void Page::GetAnnotQuadPoints(const PageRect& r, bool useText, std::vector<QuadPoint>& points) const
{
    Quads(*this, *core, r, useText, points, nullptr);
}

}  // namespace Corvane::Varn::DAL
