// The glyph bitmap cache on its own: its budget, least-recently-used
// order, one entry per key, and use from several threads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "varn/dal/render/GlyphCache.h"

namespace {

namespace Rendering = Corvane::Varn::DAL::Rendering;
using Rendering::GlyphBitmap;
using Rendering::GlyphCache;
using Rendering::GlyphKey;

GlyphBitmap CacheBitmap(std::size_t pixels, unsigned char value = 1)
{
    GlyphBitmap b;
    b.width = std::int32_t(pixels);
    b.rows = pixels ? 1 : 0;
    b.coverage.assign(pixels, value);
    return b;
}

GlyphKey CacheKey(std::uint32_t glyph, std::uint64_t face = 1) { return GlyphKey{face, 0, 640, glyph, 0}; }

TEST(GlyphBitmapCache, KeepsItsBudgetDroppingTheLeastRecentlyUsed)
{
    // Room for four entries of 100 pixels.
    const std::size_t entry = 100 + GlyphCache::kEntryOverhead;
    GlyphCache cache(4 * entry + entry / 2);
    for (std::uint32_t g = 1; g <= 4; ++g) cache.Insert(CacheKey(g), CacheBitmap(100));
    EXPECT_EQ(cache.Count(), 4u);
    ASSERT_NE(cache.Find(CacheKey(1)), nullptr);  // 1 is now the most recent, 2 the least
    cache.Insert(CacheKey(5), CacheBitmap(100));
    EXPECT_EQ(cache.Find(CacheKey(2)), nullptr);
    for (std::uint32_t g : {1u, 3u, 4u, 5u}) EXPECT_NE(cache.Find(CacheKey(g)), nullptr) << g;
    EXPECT_EQ(cache.Bytes(), 4 * entry);

    // The key tells faces, indices, sizes and phases apart.
    EXPECT_EQ(cache.Find(CacheKey(1, 2)), nullptr);
    EXPECT_EQ(cache.Find(GlyphKey{1, 1, 640, 1, 0}), nullptr);
    EXPECT_EQ(cache.Find(GlyphKey{1, 0, 641, 1, 0}), nullptr);
    EXPECT_EQ(cache.Find(GlyphKey{1, 0, 640, 1, 5}), nullptr);

    // A second insertion of a key gives back the first entry.
    const auto first = cache.Find(CacheKey(3));
    EXPECT_EQ(cache.Insert(CacheKey(3), CacheBitmap(100, 9)), first);
    EXPECT_EQ(cache.Count(), 4u);

    // An entry larger than the budget is handed out but not kept; one that
    // fills the budget pushes everything else out; a failed glyph (no
    // pixels) costs its overhead.
    const auto huge = cache.Insert(CacheKey(10), CacheBitmap(8 * entry));
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->coverage.size(), 8 * entry);
    EXPECT_EQ(cache.Find(CacheKey(10)), nullptr);
    cache.Insert(CacheKey(11), CacheBitmap(4 * entry + entry / 2 - GlyphCache::kEntryOverhead));
    EXPECT_EQ(cache.Count(), 1u);
    EXPECT_EQ(cache.Bytes(), cache.Budget());
    cache.Clear();
    cache.Insert(CacheKey(12), CacheBitmap(0));
    EXPECT_EQ(cache.Bytes(), GlyphCache::kEntryOverhead);
    // An entry handed out outlives its eviction.
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(first->coverage.size(), 100u);
}

TEST(GlyphBitmapCache, ThreadsFindInsertAndEvictTogether)
{
    // Eight threads over 64 keys in a cache that holds about 20: every
    // entry found carries the pixels of its own key, and the budget holds.
    const std::size_t entry = 64 + GlyphCache::kEntryOverhead;
    GlyphCache cache(20 * entry);
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (std::uint32_t i = 0; i < 4000; ++i) {
                const std::uint32_t g = (i * 7 + std::uint32_t(t) * 13) % 64;
                auto found = cache.Find(CacheKey(g));
                if (!found) found = cache.Insert(CacheKey(g), CacheBitmap(64, static_cast<unsigned char>(g)));
                if (found->coverage.size() != 64 || found->coverage[63] != g) ++wrong[std::size_t(t)];
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[std::size_t(t)], 0) << t;
    EXPECT_LE(cache.Bytes(), cache.Budget());
    EXPECT_LE(cache.Count(), 20u);
}

}  // namespace
