#pragma once
// The per-document font cache: one helper per font dictionary, made on
// first request and kept while documents use few fonts at a time (about ten
// helpers that nobody else holds; the one used longest ago goes first). It
// owns what the document's helpers share: a FreeType library, the use
// counter, the character-map source, and a share of the process-wide system
// font collector (nested here, see FontCollector.h), taken at the first font
// or collector request, so that opening a document does not wait for the
// installed fonts to be listed.
//
// A font whose helper cannot be built is remembered with its errors, so a
// page that shows many strings in it does not build it again for each.
// Used under the document's lock; no lock of its own.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "bast/Error.h"
#include "varn/adp/Memory.h"

namespace Corvane::Varn::ADP {
class Dictionary_Font;
}
namespace Corvane::Varn::FreeType {
class Library;
}

namespace Corvane::Varn::DAL::Helpers {

class BasicFont;
class FontMaps;

class Fonts {
public:
    class FontCollector;
    // Helpers nobody else holds that the cache keeps before it evicts.
    static constexpr std::size_t keptHelpers = 10;

    // Without a collector the process-wide one (taken when first needed);
    // without maps a CMap factory of the cache's own.
    explicit Fonts(std::shared_ptr<FontCollector> collector = nullptr, std::shared_ptr<FontMaps> maps = nullptr);
    virtual ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // The helper of a font dictionary (the same object for the same
    // dictionary while cached). A font that failed before raises its
    // remembered errors again.
    std::shared_ptr<BasicFont> CacheFont(const ADP::Memory::SwapablePtr<ADP::Dictionary_Font>& font);

    const std::vector<std::shared_ptr<BasicFont>>& Cached() const noexcept { return cached; }
    std::size_t FailedCount() const noexcept { return failures.size(); }
    // Whether a font that failed so is not tried again: a failure for want
    // of memory, or a cancelled one, says nothing of the font itself.
    static bool KeepsFailure(const Bast::Errors& errors);
    // The collector given, or the process-wide one (its errors when it
    // cannot be made, asked again at the next call).
    const FontCollector& Collector() const;
    FontMaps& Maps() noexcept { return *maps; }

private:
    struct Failure {
        ADP::Memory::SwapablePtr<ADP::Dictionary_Font> font;
        Bast::Errors errors;
    };

    std::shared_ptr<FreeType::Library> library;
    std::vector<std::shared_ptr<BasicFont>> cached;
    mutable std::shared_ptr<FontCollector> collector;
    mutable std::mutex collectorLock;
    std::shared_ptr<FontMaps> maps;
    std::shared_ptr<std::atomic<std::uint64_t>> counter;
    std::vector<Failure> failures;
};

}  // namespace Corvane::Varn::DAL::Helpers
