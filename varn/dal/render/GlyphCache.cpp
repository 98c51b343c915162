/*
 * Keeps glyph bitmaps in a recency list that owns the entries and a hash index of iterators into
 * it, both changed together with the byte total under one mutex. Lookups and inserts move their
 * entry to the front, so eviction works from the back. Callers get shared pointers, so a bitmap
 * still in use outlives its entry.
 */
#include "varn/dal/render/GlyphCache.h"

#include <iterator>
#include <utility>

namespace Corvane::Varn::DAL::Rendering {

GlyphCache& GlyphCache::Process()
{
    static GlyphCache cache;
    return cache;
}

std::shared_ptr<const GlyphBitmap> GlyphCache::Find(const GlyphKey& key)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto it = index.find(key);
    if (it == index.end()) return nullptr;
    // Splicing relinks the node without copying it, so the iterator held in the index stays valid.
    order.splice(order.begin(), order, it->second);
    return it->second->bitmap;
}

std::shared_ptr<const GlyphBitmap> GlyphCache::Insert(const GlyphKey& key, GlyphBitmap&& bitmap)
{
    const std::size_t cost = Cost(bitmap);
    auto made = std::make_shared<const GlyphBitmap>(std::move(bitmap));
    // Without this test the loop below would empty the cache for an entry that still could not
    // fit.
    if (cost > budget) return made;
    // Entries pushed out are freed after the lock is given back.
    Order dropped;
    std::shared_ptr<const GlyphBitmap> kept;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (const auto it = index.find(key); it != index.end()) {
            order.splice(order.begin(), order, it->second);
            return it->second->bitmap;
        }
        while (!order.empty() && bytes + cost > budget) {
            const auto last = std::prev(order.end());
            bytes -= Cost(*last->bitmap);
            index.erase(last->key);
            dropped.splice(dropped.begin(), order, last);
        }
        order.push_front(Entry{key, made});
        // A failed emplace must not leave a list entry the index lacks; bytes has not been raised
        // yet.
        try {
            index.emplace(key, order.begin());
        } catch (...) {
            order.pop_front();
            throw;
        }
        bytes += cost;
        kept = std::move(made);
    }
    return kept;
}

void GlyphCache::Clear()
{
    Order dropped;
    {
        std::lock_guard<std::mutex> guard(lock);
        index.clear();
        dropped.swap(order);
        bytes = 0;
    }
}

std::size_t GlyphCache::Bytes() const
{
    std::lock_guard<std::mutex> guard(lock);
    return bytes;
}

std::size_t GlyphCache::Count() const
{
    std::lock_guard<std::mutex> guard(lock);
    return index.size();
}

}  // namespace Corvane::Varn::DAL::Rendering
