// The text-run builder's index of text tokens and its box grid.

#include "morx/layout/TokenIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "morx/layout/TextUtil.h"
#include "morx/layout/TextToken.h"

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

int NormalRotation(int rotation)
{
    if (rotation >= 0 && rotation < 360) return rotation;
    return ((rotation % 360) + 360) % 360;
}

// (360 - r) % 360 of a rotation r in 0..359.
int FrameOf(int r) { return r == 0 ? 0 : 360 - r; }

// Across and along coordinates of a point in the frame of a direction of
// `angle` degrees (counter-clockwise with y down); 0 degrees gives y and x.
void DirectedFrame(double angle, double x, double y, double& across, double& along)
{
    if (angle == 0) {
        across = y;
        along = x;
        return;
    }
    const double a = angle * 3.14159265358979323846 / 180.0;
    across = x * std::sin(a) + y * std::cos(a);
    along = x * std::cos(a) - y * std::sin(a);
}

// std::nextafter(v, -kFarEdge) of a finite v in [-kFarEdge, kFarEdge].
float StepTowardFar(float v)
{
    if (v == -kFarEdge) return v;
    if (v == 0) return -std::numeric_limits<float>::denorm_min();
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    return std::bit_cast<float>(v > 0 ? bits - 1 : bits + 1);
}

double SafeCoordinate(double v)
{
    if (std::isnan(v)) return -1e30;
    return std::clamp(v, -1e30, 1e30);
}

// ReachOf from the token's edges and its first and last character
// positions (NaN without characters: a NaN position counts for nothing).
double ReachFrom(float x1, float x2, float rightEdge, float finalRightEdge, float firstX, float lastX)
{
    double reach = 0;
    for (float e : {x2, rightEdge, finalRightEdge, firstX, lastX}) reach = std::max(reach, std::fabs(double(e) - x1));
    return std::isfinite(reach) ? std::min(reach, 1e30) : 1e30;
}

// How far a token's characters and edges reach from its start.
double ReachOf(const Token& t)
{
    double reach = 0;
    for (float e : {t.x2, t.rightEdge, t.finalRightEdge}) reach = std::max(reach, std::fabs(double(e) - t.x1));
    if (t.type == textToken && !t.AsText().GetXPoses().empty()) {
        const std::vector<float>& xs = t.AsText().GetXPoses();
        reach = std::max({reach, std::fabs(double(xs.front()) - t.x1), std::fabs(double(xs.back()) - t.x1)});
    }
    return std::isfinite(reach) ? std::min(reach, 1e30) : 1e30;
}

// std::floor(v) of a v that is not NaN, without the library call for the
// usual page coordinates (beyond 2^52 every double is whole).
double FloorOf(double v)
{
    if (!(std::fabs(v) < 4.5e15)) return std::floor(v);
    const double t = double(std::int64_t(v));
    return t > v ? t - 1.0 : t;
}

// Holes a band's sorted part keeps before it is compacted.
constexpr std::size_t kMinHoles = 32;

// The tail, sorted by (key, order), joins the sorted part; the holes left
// by erased entries go first when they make half of it.
template <class Entry, class Tail>
void MergeTail(std::vector<Entry>& sorted, Tail& tail, std::size_t& holes)
{
    const auto less = [](const Entry& a, const Entry& b) {
        return a.key < b.key || (!(b.key < a.key) && a.order < b.order);
    };
    std::sort(tail.begin(), tail.end(), less);
    if (holes > 0 && holes * 2 >= sorted.size()) {
        std::erase_if(sorted, [](const Entry& e) { return e.token == nullptr; });
        holes = 0;
    }
    const std::size_t middle = sorted.size();
    sorted.insert(sorted.end(), tail.begin(), tail.end());
    tail.clear();
    if (middle > 0 && less(sorted[middle], sorted[middle - 1]))
        std::inplace_merge(sorted.begin(), sorted.begin() + std::ptrdiff_t(middle), sorted.end(), less);
}

}  // namespace

namespace IndexStorage {

BlockPool::~BlockPool()
{
    for (const auto& chunk : chunks) ::operator delete(chunk.first, std::align_val_t(kAlign));
}

void BlockPool::NewChunk()
{
    if (nextChunk == chunks.size()) {
        // Chunks double up to a limit: a page of a few lines takes one
        // small chunk, a crowded one few calls.
        const std::size_t blocks = chunks.empty() ? 32 : std::min<std::size_t>(chunks.back().second * 2, 1024);
        chunks.reserve(chunks.size() + 1);
        chunks.emplace_back(static_cast<char*>(::operator new(blocks * blockSize, std::align_val_t(kAlign))), blocks);
    }
    const auto& [chunk, blocks] = chunks[nextChunk++];
    cursor = chunk;
    end = chunk + blocks * blockSize;
}

}  // namespace IndexStorage

template <class Key>
void TextTokenIndex::EntryList<Key>::Insert(Key key, std::uint64_t order, Token* token)
{
    tail.push_back({key, order, token});
    ++live;
    if (tail.size() >= kTailEntries) Merge();
}

template <class Key>
void TextTokenIndex::EntryList<Key>::Merge()
{
    MergeTail(sorted, tail, holes);
}

template <class Key>
void TextTokenIndex::EntryList<Key>::Erase(Key key, std::uint64_t order)
{
    const auto same = [&](const Entry& e) { return e.order == order && !(e.key < key) && !(key < e.key); };
    for (std::size_t k = tail.size(); k-- > 0;)
        if (same(tail[k])) {
            tail[k] = tail.back();
            tail.pop_back();
            --live;
            return;
        }
    auto it = std::lower_bound(sorted.begin(), sorted.end(), key,
                               [order](const Entry& e, Key k) { return Before(e, k, order); });
    for (; it != sorted.end() && same(*it); ++it) {
        if (!it->token) continue;
        it->token = nullptr;
        --live;
        ++holes;
        if (holes >= kMinHoles && holes * 2 >= sorted.size()) {
            std::erase_if(sorted, [](const Entry& e) { return e.token == nullptr; });
            holes = 0;
        }
        return;
    }
}

template <class Key>
template <class F>
void TextTokenIndex::EntryList<Key>::Scan(Key from, double to, F&& f) const
{
    auto it = std::lower_bound(sorted.begin(), sorted.end(), from,
                               [](const Entry& e, Key k) { return Before(e, k, 0); });
    for (; it != sorted.end() && double(it->key) <= to; ++it)
        if (it->token) f(*it);
    for (const Entry& e : tail)
        if (!Before(e, from, 0) && double(e.key) <= to) f(e);
}

void TextTokenIndex::Slot::Extent(float& least, float& greatest) const
{
    least = greatest = x1;
    for (float e : {edges.x2, edges.rightEdge, edges.finalRightEdge}) {
        const float k = IndexKey(e);
        least = std::min(least, k);
        greatest = std::max(greatest, k);
    }
}

// Out of line: the usual update finds its slot the hot one.
[[gnu::noinline]] void TextTokenIndex::TakeEdges(Slot& slot, Token* token)
{
    if (&slot == hot) return;
    if (hot) {
        float low = 0, high = 0;
        hot->Extent(low, high);
        hot->inBand->entries.SetEdges(*hot, low, high);
    }
    hot = &slot;
    hotToken = token;
}

inline void TextTokenIndex::BandEntries::SetEdges(Slot& slot, float low, float high)
{
    if (slot.posGeneration != generation) [[unlikely]]
        Locate(slot);
    if (slot.pos & kTailBit) {
        Entry& e = tail[slot.pos & ~kTailBit];
        e.low = low;
        e.high = high;
        return;
    }
    Entry& e = sorted[slot.pos];
    leftReaching -= e.low < e.key;
    leftReaching += low < e.key;
    e.low = low;
    e.high = high;
    Bounds& b = blocks[slot.pos / kBlock];
    b.low = std::min(b.low, low);
    b.high = std::max(b.high, high);
}

void TextTokenIndex::BandEntries::Locate(Slot& slot)
{
    slot.posGeneration = generation;
    auto it = std::lower_bound(sorted.begin(), sorted.end(), slot.x1,
                               [&slot](const Entry& e, float k) { return Before(e, k, slot.order); });
    for (; it != sorted.end() && it->key == slot.x1 && it->order == slot.order; ++it)
        if (it->token) {
            slot.pos = std::uint32_t(it - sorted.begin());
            return;
        }
    for (std::size_t k = 0; k < tail.size(); ++k)
        if (tail[k].slot == &slot) {
            slot.pos = std::uint32_t(k) | kTailBit;
            return;
        }
}

void TextTokenIndex::BandEntries::Insert(const Entry& entry)
{
    // A full tail goes in before the new entry joins it: the newest token
    // is mostly the one being built, whose edges are yet to come.
    if (tail.size() >= kTailEntries) Merge();
    entry.slot->pos = std::uint32_t(tail.size()) | BandEntries::kTailBit;
    entry.slot->posGeneration = generation;
    tail.push_back(entry);
    ++live;
}

void TextTokenIndex::BandEntries::Merge()
{
    MergeTail(sorted, tail, holes);
    Rebuild();
}

void TextTokenIndex::BandEntries::Compact()
{
    std::erase_if(sorted, [](const Entry& e) { return e.token == nullptr; });
    holes = 0;
    Rebuild();
}

void TextTokenIndex::BandEntries::Rebuild()
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    ++generation;
    leftReaching = 0;
    blocks.assign((sorted.size() + kBlock - 1) / kBlock, Bounds{inf, -inf});
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const Entry& e = sorted[i];
        if (!e.token) continue;
        leftReaching += e.low < e.key;
        Bounds& b = blocks[i / kBlock];
        b.low = std::min(b.low, e.low);
        b.high = std::max(b.high, e.high);
    }
}

void TextTokenIndex::BandEntries::Erase(float key, std::uint64_t order)
{
    const auto same = [&](const Entry& e) { return e.order == order && !(e.key < key) && !(key < e.key); };
    for (std::size_t k = tail.size(); k-- > 0;)
        if (same(tail[k])) {
            tail[k] = tail.back();
            tail.pop_back();
            if (k < tail.size()) {
                tail[k].slot->pos = std::uint32_t(k) | kTailBit;
                tail[k].slot->posGeneration = generation;
            }
            --live;
            return;
        }
    auto it = std::lower_bound(sorted.begin(), sorted.end(), key,
                               [order](const Entry& e, float k) { return Before(e, k, order); });
    for (; it != sorted.end() && same(*it); ++it) {
        if (!it->token) continue;
        leftReaching -= it->low < it->key;
        it->token = nullptr;
        it->slot = nullptr;
        --live;
        ++holes;
        if (holes >= kMinHoles && holes * 2 >= sorted.size()) Compact();
        return;
    }
}

template <class F>
void TextTokenIndex::BandEntries::Scan(float from, double to, F&& f) const
{
    auto it = std::lower_bound(sorted.begin(), sorted.end(), from,
                               [](const Entry& e, float k) { return Before(e, k, 0); });
    for (; it != sorted.end() && double(it->key) <= to; ++it)
        if (it->token) f(*it);
    for (const Entry& e : tail)
        if (!Before(e, from, 0) && double(e.key) <= to) f(e);
}

template <class F>
void TextTokenIndex::BandEntries::ScanReaching(float from, double to, float low, double high, const Slot* skip,
                                               F&& f)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const std::size_t n = sorted.size();
    std::size_t i = std::size_t(std::lower_bound(sorted.begin(), sorted.end(), from,
                                                 [](const Entry& e, float k) { return Before(e, k, 0); }) -
                                sorted.begin());
    // An entry starting right of the window reaches it only by an edge
    // left of its start.
    const double last = leftReaching == 0 ? std::min(to, high) : to;
    while (i < n && double(sorted[i].key) <= last) {
        const std::size_t block = i / kBlock;
        const std::size_t end = std::min(n, (block + 1) * kBlock);
        Bounds& bounds = blocks[block];
        if (bounds.high < low || double(bounds.low) > high) {
            i = end;
            continue;
        }
        // Read whole, the block's bounds come down to its tokens' edges.
        Bounds exact{inf, -inf};
        for (std::size_t k = block * kBlock; k < end; ++k) {
            const Entry& e = sorted[k];
            if (!e.token) continue;
            exact.low = std::min(exact.low, e.low);
            exact.high = std::max(exact.high, e.high);
            if (k >= i && double(e.key) <= to && e.high >= low && double(e.low) <= high && e.slot != skip) f(e);
        }
        bounds = exact;
        i = end;
    }
    for (const Entry& e : tail) {
        if (double(e.low) <= high && e.high >= low && !Before(e, from, 0) && double(e.key) <= to && e.slot != skip)
            f(e);
    }
}

TextTokenIndex::Slot::Edges TextTokenIndex::EdgesOf(const Token& t)
{
    Slot::Edges e{t.x1, t.y1, t.y2, t.x2, t.rightEdge, t.finalRightEdge, 0, 0, t.rotation};
    if (t.type == textToken && !t.AsText().GetXPoses().empty()) {
        e.firstX = t.AsText().GetXPoses().front();
        e.lastX = t.AsText().GetXPoses().back();
    } else {
        // No character: no position is not the position 0.
        e.firstX = e.lastX = std::numeric_limits<float>::quiet_NaN();
    }
    return e;
}

void TextTokenIndex::Clear()
{
    pendingSlot = nullptr;
    pendingToken = nullptr;
    ForgetAll();
    hot = nullptr;
    hotToken = nullptr;
    bands.clear();
    ++bandsRevision;
    ++entriesRevision;
    directedBands.clear();
    rotationReach.clear();
    nextOrder = 0;
    maxHeight = 0;
    foundToken = nullptr;
    foundSlot = nullptr;
}

TextTokenIndex::Slot* TextTokenIndex::FindInTable(const Token* token)
{
    Slot* slot = slotTable.Find(token);
    if (!slot) return nullptr;
    foundToken = token;
    foundSlot = slot;
    return foundSlot;
}

void TextTokenIndex::ForgetAll()
{
    slotTable.Clear();
    slotPool.Reset();
    oldestSlot = newestSlot = nullptr;
}

void TextTokenIndex::Forget(const Token* token)
{
    if (token == foundToken) {
        foundToken = nullptr;
        foundSlot = nullptr;
    }
    Slot* slot = slotTable.Find(token);
    if (!slot) return;
    slotTable.Erase(token);
    slotPool.Put(slot);
}

void TextTokenIndex::Place(Token* token, std::uint64_t order, Slot* older)
{
    ++entriesRevision;
    // The entry points at the slot: it takes its place in the table first.
    static_assert(std::is_trivially_destructible_v<Slot>);
    slotPool.Serves(sizeof(Slot));
    Slot& slot = *new (slotPool.Get()) Slot{BandOf(token->y1), IndexKey(token->x1), order};
    slotTable.Add(token, &slot);
    slot.token = token;
    slot.older = older;
    slot.newer = older ? older->newer : oldestSlot;
    (older ? older->newer : oldestSlot) = &slot;
    (slot.newer ? slot.newer->older : newestSlot) = &slot;
    const auto [placed, added] = bands.try_emplace(slot.band);
    if (added) ++bandsRevision;
    Band& band = placed->second;
    slot.edges = EdgesOf(*token);
    BandEntries::Entry entry{slot.x1, 0, 0, order, token, &slot};
    slot.Extent(entry.low, entry.high);
    band.entries.Insert(entry);
    for (float edge : {token->x2, token->rightEdge, token->finalRightEdge}) {
        const float e = IndexKey(edge);
        band.reachRight = std::max(band.reachRight, std::min(kFarEdge, e - slot.x1));
        band.reachLeft = std::max(band.reachLeft, std::min(kFarEdge, slot.x1 - e));
    }
    const double height = double(token->y1) - double(token->y2);
    if (std::isfinite(height)) maxHeight = std::max(maxHeight, std::min(height, 1e30));
    else maxHeight = 1e30;
    slot.rotation = NormalRotation(token->rotation);
    double across = 0, along = 0;
    DirectedFrame(double(FrameOf(slot.rotation)), token->x1, token->y1, across, along);
    slot.across = SaturatedInt(SafeCoordinate(across));
    slot.along = SafeCoordinate(along);
    DirectedBand& directed = directedBands[{slot.rotation, slot.across}];
    directed.entries.Insert(slot.along, order, token);
    directed.reach = std::max(directed.reach, ReachOf(*token));
    double& widest = rotationReach[slot.rotation];
    widest = std::max(widest, directed.reach);
    slot.inBand = &band;
    slot.inDirected = &directed;
    slot.widest = &widest;
    foundToken = token;
    foundSlot = &slot;
}

void TextTokenIndex::Unplace(const Token* token, const Slot& slot)
{
    ++entriesRevision;
    if (token == hotToken) {
        hot = nullptr;
        hotToken = nullptr;
    }
    const auto band = bands.find(slot.band);
    if (band != bands.end()) {
        band->second.entries.Erase(slot.x1, slot.order);
        if (band->second.entries.Empty()) {
            bands.erase(band);
            ++bandsRevision;
        }
    }
    const auto directed = directedBands.find({slot.rotation, slot.across});
    if (directed != directedBands.end()) {
        directed->second.entries.Erase(slot.along, slot.order);
        if (directed->second.entries.Empty()) directedBands.erase(directed);
    }
    (slot.older ? slot.older->newer : oldestSlot) = slot.newer;
    (slot.newer ? slot.newer->older : newestSlot) = slot.older;
}

void TextTokenIndex::Append(Token* token)
{
    Flush();
    if (!token) return;
    if (const Slot* found = Find(token)) {
        const Slot old = *found;
        Unplace(token, old);
        Forget(token);
    }
    nextOrder += kOrderStep;
    Place(token, nextOrder, newestSlot);
}

void TextTokenIndex::InsertAfter(Token* token, const Token* anchor)
{
    Flush();
    if (!token) return;
    if (!Find(anchor) || token == anchor) {
        Append(token);
        return;
    }
    if (const Slot* found = Find(token)) {
        const Slot old = *found;
        Unplace(token, old);
        Forget(token);
    }
    Slot* before = Find(anchor);
    if (!before->newer) {
        nextOrder += kOrderStep;
        Place(token, nextOrder, newestSlot);
        return;
    }
    if (before->newer->order - before->order < 2) {
        Renumber();
        before = Find(anchor);
    }
    Place(token, before->order + (before->newer->order - before->order) / 2, before);
}

void TextTokenIndex::Renumber()
{
    std::vector<Token*> order;
    order.reserve(slotTable.Size());
    for (const Slot* s = oldestSlot; s; s = s->newer) order.push_back(s->token);
    const double keepHeight = maxHeight;
    BandMap oldBands(bands.get_allocator());
    oldBands.swap(bands);
    ++bandsRevision;
    ++entriesRevision;
    DirectedMap oldDirected(directedBands.get_allocator());
    oldDirected.swap(directedBands);
    // The old bands' entries still point at the slots, but only their
    // reaches are read below.
    ForgetAll();
    hot = nullptr;
    hotToken = nullptr;
    foundToken = nullptr;
    foundSlot = nullptr;
    nextOrder = 0;
    for (Token* t : order) {
        nextOrder += kOrderStep;
        Place(t, nextOrder, newestSlot);
    }
    // The reach of the bands never shrinks.
    for (const auto& [key, band] : oldBands) {
        const auto it = bands.find(key);
        if (it == bands.end()) continue;
        it->second.reachRight = std::max(it->second.reachRight, band.reachRight);
        it->second.reachLeft = std::max(it->second.reachLeft, band.reachLeft);
    }
    for (const auto& [key, band] : oldDirected) {
        const auto it = directedBands.find(key);
        if (it != directedBands.end()) it->second.reach = std::max(it->second.reach, band.reach);
    }
    maxHeight = std::max(maxHeight, keepHeight);
}

void TextTokenIndex::Answer(std::vector<Token*>& out)
{
    // Orders are unique: a token's entries carry the same order, and
    // different tokens different ones.
    if (gathered.size() > 1) {
        std::sort(gathered.begin(), gathered.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        gathered.erase(std::unique(gathered.begin(), gathered.end()), gathered.end());
    }
    out.clear();
    for (const auto& entry : gathered) out.push_back(entry.second);
    gathered.clear();
}

void TextTokenIndex::QueryAlong(const std::vector<int>& rotations, double angle, double x, double y,
                                double tolerance, std::vector<Token*>& out)
{
    Flush();
    out.clear();
    gathered.clear();
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(angle) || !std::isfinite(tolerance)) return;
    for (int r : rotations) {
        const int rotation = NormalRotation(r);
        const double frame = double(FrameOf(rotation));
        double across = 0, along = 0;
        DirectedFrame(frame, x, y, across, along);
        // Characters are placed along `angle`, the bands lie along their
        // own direction: a start point drifts by the reach times the sine
        // of the difference.
        double diff = std::fabs(std::remainder(angle - frame, 360.0)) * 3.14159265358979323846 / 180.0;
        diff = std::min(diff, 3.14159265358979323846 / 2);
        const auto widest = rotationReach.find(rotation);
        if (widest == rotationReach.end()) continue;
        const double outer = tolerance * 1.5 + widest->second * std::sin(diff) + 2.0;
        const int low = SaturatedInt(std::floor(SafeCoordinate(across - outer)));
        const int high = SaturatedInt(SafeCoordinate(across + outer));
        for (auto b = directedBands.lower_bound({rotation, low});
             b != directedBands.end() && b->first.first == rotation && b->first.second <= high; ++b) {
            const DirectedBand& band = b->second;
            const double margin = tolerance * 1.5 + band.reach * std::sin(diff) + 1.0;
            if (b->first.second < across - margin - 1.0 || b->first.second > across + margin + 1.0) continue;
            const double from = along - band.reach - margin, to = along + band.reach + margin;
            band.entries.Scan(from, to, [this](const auto& e) {
                ++steps;
                gathered.emplace_back(e.order, e.token);
            });
        }
    }
    Answer(out);
}

[[gnu::always_inline]] inline void TextTokenIndex::UpdateSlot(Slot& slot, Token* token, float firstX, float lastX)
{
    Slot::Edges& e = slot.edges;
    // The place follows from the start point and the rotation alone.
    const bool samePlace = e.x1 == token->x1 && e.y1 == token->y1 && e.rotation == token->rotation;
    if (samePlace && foldMovedEdgesOnly) {
        GrowMoved(slot, *token, firstX, lastX);
        return;
    }
    if (samePlace && e.y2 == token->y2 && e.x2 == token->x2 && e.rightEdge == token->rightEdge &&
        e.finalRightEdge == token->finalRightEdge && e.firstX == firstX && e.lastX == lastX)
        return;
    e.x1 = token->x1;
    e.y1 = token->y1;
    e.y2 = token->y2;
    e.x2 = token->x2;
    e.rightEdge = token->rightEdge;
    e.finalRightEdge = token->finalRightEdge;
    e.firstX = firstX;
    e.lastX = lastX;
    e.rotation = token->rotation;
    if (samePlace) Grow(slot, *token);
    else Relocate(token, slot);
}

void TextTokenIndex::Update(Token* token)
{
    Flush();
    Slot* found = Find(token);
    if (!found) return;
    // Field by field, without a whole record to copy: this runs for every
    // character the builder takes.
    float firstX = std::numeric_limits<float>::quiet_NaN(), lastX = firstX;
    if (token->type == textToken) {
        const std::vector<float>& xs = token->AsText().GetXPoses();
        if (!xs.empty()) {
            firstX = xs.front();
            lastX = xs.back();
        }
    }
    UpdateSlot(*found, token, firstX, lastX);
}

void TextTokenIndex::UpdateInStep(TextToken& token)
{
    Flush();
    Slot* found = Find(&token);
    if (!found) return;
    float firstX = std::numeric_limits<float>::quiet_NaN(), lastX = firstX;
    const std::vector<float>& xs = token.XPosesInStep();
    if (!xs.empty()) {
        firstX = xs.front();
        lastX = xs.back();
    }
    UpdateSlot(*found, &token, firstX, lastX);
}

bool TextTokenIndex::StartPending(TextToken& token)
{
    if (!foldMovedEdgesOnly) return false;
    Slot* slot = Find(&token);
    // Only the hot slot's entry may keep older edges than its slot.
    if (!slot || slot != hot) return false;
    const Slot::Edges& e = slot->edges;
    // The least and greatest of the kept right edges begin the pending
    // ones: a NaN among them would count for something else in the band's
    // reaches, and a start that is not finite would measure nothing. The
    // kept edges the growth leaves alone are compared bit for bit, which
    // holds for the number's equality only without a NaN.
    if (!std::isfinite(e.x1) || std::isnan(e.rightEdge) || std::isnan(e.finalRightEdge) || std::isnan(e.y1) ||
        std::isnan(e.y2) || std::isnan(e.x2) || std::isnan(e.firstX))
        return false;
    pendingSlot = slot;
    pendingToken = &token;
    pendingRightLow = pendingReachLow = std::min(e.rightEdge, e.finalRightEdge);
    pendingRightHigh = pendingReachHigh = std::max(e.rightEdge, e.finalRightEdge);
    pendingRightEdge = e.rightEdge;
    pendingFinalRightEdge = e.finalRightEdge;
    pendingLastX = e.lastX;
    return true;
}

void TextTokenIndex::GrowInStreakAnew(TextToken& token)
{
    if (&token == pendingToken) {
        // The place moved: the growth so far goes in, then this update as
        // it comes.
        FlushPending();
        UpdateInStep(token);
        return;
    }
    Flush();
    if (StartPending(token) && KeepsPendingPlace(token)) {
        TakePendingGrowth(token);
        return;
    }
    Flush();
    UpdateInStep(token);
}

void TextTokenIndex::FlushPending()
{
    // GrowMoved over the updates put off, in one: the reaches only grow,
    // each by the farthest of the values it was grown by, which are the
    // least or the greatest ones; the height and the place stayed.
    Slot& slot = *pendingSlot;
    pendingSlot = nullptr;
    pendingToken = nullptr;
    Slot::Edges& e = slot.edges;
    e.rightEdge = pendingRightEdge;
    e.finalRightEdge = pendingFinalRightEdge;
    e.lastX = pendingLastX;
    Band& band = *slot.inBand;
    const float high = IndexKey(pendingRightHigh), low = IndexKey(pendingRightLow);
    if (high > slot.x1) band.reachRight = std::max(band.reachRight, std::min(kFarEdge, high - slot.x1));
    if (low <= slot.x1) band.reachLeft = std::max(band.reachLeft, std::min(kFarEdge, slot.x1 - low));
    const double x1 = e.x1;
    const double reach = std::max(std::fabs(double(pendingReachLow) - x1), std::fabs(double(pendingReachHigh) - x1));
    DirectedBand& directed = *slot.inDirected;
    const double grown = std::isfinite(reach) ? std::min(reach, 1e30) : 1e30;
    if (grown > directed.reach) {
        directed.reach = grown;
        if (grown > *slot.widest) *slot.widest = grown;
    }
}

void TextTokenIndex::Grow(Slot& slot, Token& token)
{
    // Same place: only the reach and the height can grow.
    const Slot::Edges& e = slot.edges;
    DirectedBand& directed = *slot.inDirected;
    directed.reach = std::max(directed.reach, ReachFrom(e.x1, e.x2, e.rightEdge, e.finalRightEdge, e.firstX, e.lastX));
    *slot.widest = std::max(*slot.widest, directed.reach);
    Band& band = *slot.inBand;
    for (float edge : {token.x2, token.rightEdge, token.finalRightEdge}) {
        const float k = IndexKey(edge);
        band.reachRight = std::max(band.reachRight, std::min(kFarEdge, k - slot.x1));
        band.reachLeft = std::max(band.reachLeft, std::min(kFarEdge, slot.x1 - k));
    }
    TakeEdges(slot, &token);
    const double height = double(token.y1) - double(token.y2);
    maxHeight = std::isfinite(height) ? std::max(maxHeight, std::min(height, 1e30)) : 1e30;
}

void TextTokenIndex::GrowMoved(Slot& slot, Token& token, float firstX, float lastX)
{
    // The reaches and the height only grow, and every edge kept in the slot
    // has gone into them when it was taken, measured from the same start:
    // the edges that did not move would add nothing.
    // Its entry's edges are left behind while it stays the hot slot.
    if (&slot != hot) [[unlikely]]
        TakeEdges(slot, &token);
    Slot::Edges& e = slot.edges;
    const double x1 = e.x1;
    double reach = 0;
    bool reachMoved = false;
    Band& band = *slot.inBand;
    // The banded edges of a character just taken mostly move to one value:
    // taken once, it adds nothing the second time.
    bool anyBanded = false;
    float lastBanded = 0;
    const auto moved = [&](float& kept, float now, bool banded) {
        if (kept == now) return;
        kept = now;
        reachMoved = true;
        if (banded && anyBanded && now == lastBanded) return;
        reach = std::max(reach, std::fabs(double(now) - x1));
        if (!banded) return;
        anyBanded = true;
        lastBanded = now;
        // The band's reaches are never below 0: an edge right of the start
        // cannot reach farther left, one left of it no farther right.
        const float k = IndexKey(now);
        if (k > slot.x1) band.reachRight = std::max(band.reachRight, std::min(kFarEdge, k - slot.x1));
        else band.reachLeft = std::max(band.reachLeft, std::min(kFarEdge, slot.x1 - k));
    };
    moved(e.x2, token.x2, true);
    moved(e.rightEdge, token.rightEdge, true);
    moved(e.finalRightEdge, token.finalRightEdge, true);
    moved(e.firstX, firstX, false);
    moved(e.lastX, lastX, false);
    if (reachMoved) {
        // The rotation's widest reach is never below this band's (placing
        // keeps it so): it can grow only when the band's does.
        DirectedBand& directed = *slot.inDirected;
        const double grown = std::isfinite(reach) ? std::min(reach, 1e30) : 1e30;
        if (grown > directed.reach) {
            directed.reach = grown;
            if (grown > *slot.widest) *slot.widest = grown;
        }
    }
    if (e.y2 != token.y2) {
        e.y2 = token.y2;
        const double height = double(token.y1) - double(token.y2);
        maxHeight = std::isfinite(height) ? std::max(maxHeight, std::min(height, 1e30)) : 1e30;
    }
}

// Out of line: the usual update keeps its place, and this part's calls
// would otherwise cost it their register saves.
[[gnu::noinline]] void TextTokenIndex::Relocate(Token* token, Slot& slot)
{
    const int rotation = NormalRotation(token->rotation);
    double across = 0, along = 0;
    DirectedFrame(double(FrameOf(rotation)), token->x1, token->y1, across, along);
    if (slot.band == BandOf(token->y1) && slot.x1 == IndexKey(token->x1) && slot.rotation == rotation &&
        slot.across == SaturatedInt(SafeCoordinate(across)) && slot.along == SafeCoordinate(along)) {
        Grow(slot, *token);
        return;
    }
    // Its place in the look-back order stays: after the slot before it,
    // which stays placed.
    const Slot moved = slot;
    Unplace(token, moved);
    Forget(token);
    Place(token, moved.order, moved.older);
}

void TextTokenIndex::Remove(const Token* token)
{
    Flush();
    const Slot* found = Find(token);
    if (!found) return;
    const Slot old = *found;
    Unplace(token, old);
    Forget(token);
}

const std::vector<TextTokenIndex::Band*>& TextTokenIndex::BandsOf(double y1Low, double y1High)
{
    const int firstBand = SaturatedInt(FloorOf(std::max(y1Low, -2e9))) - 1;
    const int lastBand = SaturatedInt(std::min(y1High, 2e9)) + 1;
    for (BandRange& r : queryRanges)
        if (r.revision == bandsRevision && r.first == firstBand && r.last == lastBand) return r.bands;
    BandRange& range = queryRanges[nextQueryRange];
    nextQueryRange ^= 1;
    range.revision = bandsRevision;
    range.first = firstBand;
    range.last = lastBand;
    range.bands.clear();
    for (auto b = bands.lower_bound(firstBand); b != bands.end() && b->first <= lastBand; ++b)
        range.bands.push_back(&b->second);
    return range.bands;
}

bool TextTokenIndex::OnlyTokenInBandsKept(double y1Low, double y1High, const Token* token)
{
    // A query with a NaN bound answers nothing.
    if (std::isnan(y1Low) || std::isnan(y1High)) return true;
    // The band range as BandsOf takes it: the answer follows from the
    // entries of those bands and the token's slot alone.
    const int firstBand = SaturatedInt(FloorOf(std::max(y1Low, -2e9))) - 1;
    const int lastBand = SaturatedInt(std::min(y1High, 2e9)) + 1;
    for (const OnlyAnswer& a : onlyAnswers)
        if (a.revision == entriesRevision && a.first == firstBand && a.last == lastBand && a.token == token)
            return a.answer;
    OnlyAnswer& kept = onlyAnswers[nextOnlyAnswer];
    nextOnlyAnswer ^= 1;
    kept = {entriesRevision, firstBand, lastBand, y1Low, y1High, token, OnlyTokenInBandsOf(y1Low, y1High, token)};
    return kept.answer;
}

bool TextTokenIndex::OnlyTokenInBandsOf(double y1Low, double y1High, const Token* token)
{
    const std::vector<Band*>& range = BandsOf(y1Low, y1High);
    if (range.empty()) return true;
    // A token has one entry, in the band of its slot.
    const Slot* slot = token ? Find(token) : nullptr;
    for (const Band* band : range)
        if (band->entries.Live() != 0 && (!slot || band != slot->inBand || band->entries.Live() != 1)) return false;
    return true;
}

void TextTokenIndex::Query(double y1Low, double y1High, double xLow, double xHigh, bool startsOnly,
                           std::vector<Token*>& out)
{
    Flush();
    out.clear();
    gathered.clear();
    if (std::isnan(y1Low) || std::isnan(y1High) || std::isnan(xLow) || std::isnan(xHigh)) return;
    // Without startsOnly, the bounds of the edges that reach the window,
    // widened for the caller's tests of the tokens' own edges.
    const double margin = 1.0 + 1e-5 * std::max(std::fabs(xLow), std::fabs(xHigh));
    const double lowEdge = xLow - margin;
    double highEdge = xHigh + margin;
    const float lowKey = !(lowEdge >= -kFarEdge) ? -kFarEdge : StepTowardFar(float(std::min(lowEdge, double(kFarEdge))));
    if (std::isnan(highEdge)) highEdge = std::numeric_limits<double>::infinity();
    const auto gather = [this](const auto& e) {
        ++steps;
        gathered.emplace_back(e.order, e.token);
    };
    float hotLow = 0, hotHigh = 0;
    if (hot && !startsOnly) hot->Extent(hotLow, hotHigh);
    for (Band* b : BandsOf(y1Low, y1High)) {
        Band& band = *b;
        const double from = startsOnly ? xLow : xLow - double(band.reachRight);
        const double to = startsOnly ? xHigh : xHigh + double(band.reachLeft);
        const float fromKey = from < -kFarEdge ? -kFarEdge : float(std::min(from, double(kFarEdge)));
        if (startsOnly) {
            band.entries.Scan(StepTowardFar(fromKey), to, gather);
            continue;
        }
        band.entries.ScanReaching(StepTowardFar(fromKey), to, lowKey, highEdge, hot, gather);
        // The hot slot by its own edges.
        if (hot && hot->inBand == &band && !(hot->x1 < StepTowardFar(fromKey)) && double(hot->x1) <= to &&
            hotHigh >= lowKey && double(hotLow) <= highEdge) {
            ++steps;
            gathered.emplace_back(hot->order, hotToken);
        }
    }
    Answer(out);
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
