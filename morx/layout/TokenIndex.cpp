// The text-run builder's index of text tokens and its box grid.

#include "morx/layout/TokenIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "morx/layout/TextUtil.h"
#include "morx/layout/Tokens.h"

namespace Corvane::Morx {

namespace {

constexpr std::uint64_t kOrderStep = std::uint64_t(1) << 20;
constexpr float kFarEdge = 1e30f;

// A position made safe as a sort key.
float IndexKey(float v)
{
    if (std::isnan(v)) return -kFarEdge;
    return std::clamp(v, -kFarEdge, kFarEdge);
}

int BandOf(float y1) { return SaturatedInt(double(IndexKey(y1))); }

}  // namespace

void TextTokenIndex::Clear()
{
    slots.clear();
    bands.clear();
    byOrder.clear();
    nextOrder = 0;
    maxHeight = 0;
}

void TextTokenIndex::Place(Token* token, std::uint64_t order)
{
    Slot slot{BandOf(token->y1), IndexKey(token->x1), order};
    Band& band = bands[slot.band];
    band.entries.emplace(std::make_pair(slot.x1, order), token);
    for (float edge : {token->x2, token->rightEdge, token->finalRightEdge}) {
        const float e = IndexKey(edge);
        band.reachRight = std::max(band.reachRight, std::min(kFarEdge, e - slot.x1));
        band.reachLeft = std::max(band.reachLeft, std::min(kFarEdge, slot.x1 - e));
    }
    const double height = double(token->y1) - double(token->y2);
    if (std::isfinite(height)) maxHeight = std::max(maxHeight, std::min(height, 1e30));
    else maxHeight = 1e30;
    slots[token] = slot;
    byOrder[order] = token;
}

void TextTokenIndex::Unplace(const Token* token, const Slot& slot)
{
    const auto band = bands.find(slot.band);
    if (band != bands.end()) {
        band->second.entries.erase(std::make_pair(slot.x1, slot.order));
        if (band->second.entries.empty()) bands.erase(band);
    }
    byOrder.erase(slot.order);
    (void)token;
}

void TextTokenIndex::Append(Token* token)
{
    if (!token) return;
    if (const auto it = slots.find(token); it != slots.end()) {
        const Slot old = it->second;
        Unplace(token, old);
        slots.erase(it);
    }
    nextOrder += kOrderStep;
    Place(token, nextOrder);
}

void TextTokenIndex::InsertAfter(Token* token, const Token* anchor)
{
    if (!token) return;
    const auto a = slots.find(anchor);
    if (a == slots.end() || token == anchor) {
        Append(token);
        return;
    }
    if (const auto it = slots.find(token); it != slots.end()) {
        const Slot old = it->second;
        Unplace(token, old);
        slots.erase(it);
    }
    std::uint64_t low = slots.at(anchor).order;
    auto after = byOrder.upper_bound(low);
    if (after == byOrder.end()) {
        nextOrder += kOrderStep;
        Place(token, nextOrder);
        return;
    }
    if (after->first - low < 2) {
        Renumber();
        low = slots.at(anchor).order;
        after = byOrder.upper_bound(low);
    }
    Place(token, low + (after->first - low) / 2);
}

void TextTokenIndex::Renumber()
{
    std::vector<Token*> order;
    order.reserve(byOrder.size());
    for (const auto& entry : byOrder) order.push_back(entry.second);
    const double keepHeight = maxHeight;
    std::map<int, Band> oldBands;
    oldBands.swap(bands);
    slots.clear();
    byOrder.clear();
    nextOrder = 0;
    for (Token* t : order) {
        nextOrder += kOrderStep;
        Place(t, nextOrder);
    }
    // The reach of the bands never shrinks.
    for (const auto& [key, band] : oldBands) {
        const auto it = bands.find(key);
        if (it == bands.end()) continue;
        it->second.reachRight = std::max(it->second.reachRight, band.reachRight);
        it->second.reachLeft = std::max(it->second.reachLeft, band.reachLeft);
    }
    maxHeight = std::max(maxHeight, keepHeight);
}

void TextTokenIndex::Update(Token* token)
{
    const auto it = slots.find(token);
    if (it == slots.end()) return;
    const Slot old = it->second;
    if (old.band == BandOf(token->y1) && old.x1 == IndexKey(token->x1)) {
        // Same place: only the reach and the height can grow.
        Band& band = bands[old.band];
        for (float edge : {token->x2, token->rightEdge, token->finalRightEdge}) {
            const float e = IndexKey(edge);
            band.reachRight = std::max(band.reachRight, std::min(kFarEdge, e - old.x1));
            band.reachLeft = std::max(band.reachLeft, std::min(kFarEdge, old.x1 - e));
        }
        const double height = double(token->y1) - double(token->y2);
        maxHeight = std::isfinite(height) ? std::max(maxHeight, std::min(height, 1e30)) : 1e30;
        return;
    }
    Unplace(token, old);
    slots.erase(it);
    Place(token, old.order);
}

void TextTokenIndex::Remove(const Token* token)
{
    const auto it = slots.find(token);
    if (it == slots.end()) return;
    const Slot old = it->second;
    Unplace(token, old);
    slots.erase(it);
}

void TextTokenIndex::Query(double y1Low, double y1High, double xLow, double xHigh, bool startsOnly,
                           std::vector<Token*>& out)
{
    out.clear();
    if (std::isnan(y1Low) || std::isnan(y1High) || std::isnan(xLow) || std::isnan(xHigh)) return;
    const int firstBand = SaturatedInt(std::floor(std::max(y1Low, -2e9))) - 1;
    const int lastBand = SaturatedInt(std::min(y1High, 2e9)) + 1;
    for (auto b = bands.lower_bound(firstBand); b != bands.end() && b->first <= lastBand; ++b) {
        const Band& band = b->second;
        const double from = startsOnly ? xLow : xLow - double(band.reachRight);
        const double to = startsOnly ? xHigh : xHigh + double(band.reachLeft);
        const float fromKey = from < -kFarEdge ? -kFarEdge : float(std::min(from, double(kFarEdge)));
        for (auto e = band.entries.lower_bound(std::make_pair(std::nextafter(fromKey, -kFarEdge), std::uint64_t(0)));
             e != band.entries.end() && double(e->first.first) <= to; ++e) {
            ++steps;
            out.push_back(e->second);
        }
    }
    std::sort(out.begin(), out.end(),
              [this](const Token* a, const Token* b) { return slots.at(a).order > slots.at(b).order; });
}

// --- the box grid

namespace {

constexpr double kFineCell = 16.0;
constexpr double kCoarseCell = 256.0;
constexpr std::int64_t kMaxCellsPerBox = 64;

std::int64_t CellOf(double v, double size)
{
    return std::int64_t(std::clamp(std::floor(v / size), -1073741824.0, 1073741823.0));
}

}  // namespace

std::uint64_t BoxGrid::Key(std::int64_t cx, std::int64_t cy)
{
    return (std::uint64_t(std::uint32_t(std::int32_t(cx))) << 32) | std::uint32_t(std::int32_t(cy));
}

void BoxGrid::Clear()
{
    fine.clear();
    coarse.clear();
    large.clear();
    count = 0;
}

void BoxGrid::Add(std::uint32_t id, double minX, double minY, double maxX, double maxY)
{
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY) ||
        minX > maxX || minY > maxY)
        return;
    ++count;
    for (auto [size, map] : {std::make_pair(kFineCell, &fine), std::make_pair(kCoarseCell, &coarse)}) {
        const std::int64_t x0 = CellOf(minX, size), x1 = CellOf(maxX, size);
        const std::int64_t y0 = CellOf(minY, size), y1 = CellOf(maxY, size);
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCellsPerBox) continue;
        for (std::int64_t cx = x0; cx <= x1; ++cx)
            for (std::int64_t cy = y0; cy <= y1; ++cy) (*map)[Key(cx, cy)].push_back(id);
        return;
    }
    large.push_back(id);
}

void BoxGrid::Query(double x, double y, std::vector<std::uint32_t>& out) const
{
    out.clear();
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    for (auto [size, map] : {std::make_pair(kFineCell, &fine), std::make_pair(kCoarseCell, &coarse)}) {
        const auto it = map->find(Key(CellOf(x, size), CellOf(y, size)));
        if (it != map->end()) out.insert(out.end(), it->second.begin(), it->second.end());
    }
    out.insert(out.end(), large.begin(), large.end());
    std::sort(out.begin(), out.end());
}

}  // namespace Corvane::Morx
