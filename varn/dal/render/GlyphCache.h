// Glyph coverages kept across renders: every page, scroll, zoom and area
// drawn again finds the glyphs FreeType made for an earlier one. Entries
// are shared, immutable once made, and dropped least recently used first
// when the cache passes its byte budget. Safe to use from several threads
// at once; FreeType itself is never called under the cache's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Corvane::Varn::DAL::Rendering {

// One glyph's coverage: width x rows bytes, rows top down; left and top
// place its top-left corner in pixels from the glyph origin (y up). No
// pixels records a glyph that FreeType could not render.
struct GlyphBitmap {
    std::int32_t width = 0, rows = 0, left = 0, top = 0;
    std::vector<unsigned char> coverage;
};

// A glyph as drawn: the face by its serial (never reused in the process,
// so a face freed and another made at its address never share glyphs),
// its face index, the size in 26.6 pixels per em, the glyph index and the
// quarter-pixel phase of the origin (x times 4 plus y, each 0 to 3).
struct GlyphKey {
    std::uint64_t face = 0;
    std::int64_t faceIndex = 0;
    std::int32_t size26 = 0;
    std::uint32_t glyph = 0;
    std::int32_t phase = 0;
    bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& k) const noexcept
    {
        std::uint64_t h = k.face * 0x9E3779B97F4A7C15ull;
        h ^= (std::uint64_t(k.faceIndex) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2));
        h ^= (std::uint64_t(std::uint32_t(k.size26)) << 32 | k.glyph) * 0xC2B2AE3D27D4EB4Full;
        h ^= std::uint64_t(std::uint32_t(k.phase)) * 0x165667B19E3779F9ull;
        return std::size_t(h ^ (h >> 29));
    }
};

class GlyphCache {
public:
    // What one entry costs beside its pixels (key, record, list and table
    // nodes), counted against the budget.
    static constexpr std::size_t kEntryOverhead = 128;
    // The budget of the process's cache.
    static constexpr std::size_t kDefaultBudget = std::size_t(16) << 20;

    explicit GlyphCache(std::size_t budgetBytes = kDefaultBudget) noexcept : budget(budgetBytes) {}
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // The cache every render uses unless its options name another.
    static GlyphCache& Process();

    // The entry of key, now the most recently used; null when there is none.
    std::shared_ptr<const GlyphBitmap> Find(const GlyphKey& key);
    // Keeps bitmap under key and returns the kept entry: the one already
    // there when another thread made it first. An entry larger than the
    // whole budget is returned without being kept. Older entries go until
    // the new one fits.
    std::shared_ptr<const GlyphBitmap> Insert(const GlyphKey& key, GlyphBitmap&& bitmap);
    void Clear();

    // Bytes counted against the budget (pixels plus kEntryOverhead each).
    std::size_t Bytes() const;
    std::size_t Count() const;
    std::size_t Budget() const noexcept { return budget; }
    // Bytes an entry of this bitmap counts.
    static std::size_t Cost(const GlyphBitmap& bitmap) noexcept { return bitmap.coverage.size() + kEntryOverhead; }

private:
    struct Entry {
        GlyphKey key;
        std::shared_ptr<const GlyphBitmap> bitmap;
    };
    using Order = std::list<Entry>;  // most recently used first

    const std::size_t budget;
    mutable std::mutex lock;
    Order order;
    std::unordered_map<GlyphKey, Order::iterator, GlyphKeyHash> index;
    std::size_t bytes = 0;
};

}  // namespace Corvane::Varn::DAL::Rendering
