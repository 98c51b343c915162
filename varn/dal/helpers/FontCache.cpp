/*
 * Hands out one drawing helper per font dictionary and remembers both the helpers and the fonts
 * that failed. CacheFont looks among the kept helpers, then among the kept failures, and only then
 * makes room, builds the helper for the font's subtype and stores it. The helpers share one
 * FreeType library, one set of font maps and one use counter. The list of installed fonts is
 * passed on as a function, so that it is loaded only when something calls for it.
 */
#include "varn/Errors.h"
#include "varn/adp/Font.h"
#include "varn/adp/FontDescriptor.h"
#include "varn/dal/helpers/Font.h"
#include "varn/dal/helpers/FontCollector.h"
#include "varn/dal/helpers/Fonts.h"
#include "varn/dal/helpers/FreeType.h"

namespace Corvane::Varn::DAL::Helpers {

namespace {

// Whether the font's descriptor names an embedded program (whether or not
// it reads).
bool FontCacheHasProgram(const ADP::Dictionary_Font& dict)
{
    ADP::Memory::SwapablePtr<ADP::Dictionary_FontDescriptor> descriptor;
    if (dict.Subtype == ADP::FontSubtype::Type0) {
        const auto descendant = dict.DescendantFont();
        if (descendant) descriptor = descendant->FontDescriptor;
    } else {
        descriptor = dict.FontDescriptor;
    }
    // A font without a descriptor, or a Type0 font without a descendant, counts as having no
    // program.
    return descriptor && descriptor->HasFontFile();
}

}  // namespace

Fonts::Fonts(std::shared_ptr<FontCollector> fontCollector, std::shared_ptr<FontMaps> fontMaps)
    : library(std::make_shared<FreeType::Library>()), collector(std::move(fontCollector)), maps(std::move(fontMaps)),
      counter(std::make_shared<std::atomic<std::uint64_t>>(0))
{
    cached.reserve(keptHelpers);
    if (!maps) maps = std::make_shared<FontMaps>();
}

const Fonts::FontCollector& Fonts::Collector() const
{
    // The collector may be filled in here on first use, from a const method, so reading and
    // setting it share this lock. The reference returned points at the object the member holds
    // from then on.
    std::lock_guard<std::mutex> guard(collectorLock);
    if (!collector) collector = FontCollector::GetInstance();
    return *collector;
}

Fonts::~Fonts()
{
    failures.clear();
    cached.clear();
    collector.reset();
    library.reset();
}

std::shared_ptr<BasicFont> Fonts::CacheFont(const ADP::Memory::SwapablePtr<ADP::Dictionary_Font>& font)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Helpers::Fonts::CacheFont";
    if (!font) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    for (const auto& h : cached)
        if (h->FontDictionary() == font) return h;
    // A font that failed once fails again with the stored errors, without its program being parsed
    // a second time.
    for (const Failure& f : failures)
        if (f.font == font) throw f.errors;

    if (cached.size() >= keptHelpers) {
        // Only a helper held by nobody but the cache (use count 1) may go, and of those the one
        // with the smallest LastUse. When every helper is in use nothing is dropped, and the list
        // grows past keptHelpers.
        auto oldest = cached.end();
        for (auto it = cached.begin(); it != cached.end(); ++it)
            if (it->use_count() == 1 && (oldest == cached.end() || (*it)->LastUse() < (*oldest)->LastUse())) oldest = it;
        if (oldest != cached.end()) cached.erase(oldest);
    }

    try {
        ADP::Memory::AutoLockPtr pin(font);
        const ADP::Dictionary_Font& dict = *font;
        // The list of installed fonts is taken only when a helper needs it
        // (a font without a usable embedded program, or its mapping asked
        // for): loading it costs more than drawing a small page.
        std::shared_ptr<FontCollector> given;
        {
            std::lock_guard<std::mutex> guard(collectorLock);
            given = collector;
        }
        // Holds its own copy of the pointer, so a helper can call it later without this object's
        // lock.
        FontCollectorSource installed = [given]() -> std::shared_ptr<const FontCollector> {
            return given ? given : FontCollector::GetInstance();
        };
        // With the process-wide list, a font without an embedded program
        // whose name the distribution's fonts decide is mapped without it.
        FontMapping mapping;
        if (!given && dict.Subtype != ADP::FontSubtype::Type3) {
            try {
                if (!FontCacheHasProgram(dict))
                    if (auto known = FontCollector::KnownMapping(FontCollector::RequestOf(dict))) mapping = std::move(*known);
            } catch (const Bast::Errors&) {
                // A descriptor that cannot be read: the helper maps the font as before.
            }
        }
        std::shared_ptr<BasicFont> helper;
        switch (dict.Subtype) {
        case ADP::FontSubtype::Type0:
            helper = std::make_shared<FontType0>(*maps, mapping, counter, font, library, installed);
            break;
        case ADP::FontSubtype::Type1:
        case ADP::FontSubtype::MMType1:
            helper = std::make_shared<FontType1>(*maps, mapping, counter, font, library, installed);
            break;
        case ADP::FontSubtype::TrueType:
            helper = std::make_shared<FontTrueType>(*maps, mapping, counter, font, library, installed);
            break;
        case ADP::FontSubtype::Type3:
            helper = std::make_shared<FontType3>(*maps, mapping, counter, font, library, installed);
            break;
        default: CORVANE_THROW(ERR_INCONSISTENCY, fn);
        }
        cached.push_back(helper);
        return helper;
    } catch (const Bast::Errors& e) {
        if (KeepsFailure(e)) failures.push_back({font, e});
        throw;
    }
}

// Running out of memory or being stopped says nothing about the font, so one such record among the
// errors is enough to let the next call try again.
bool Fonts::KeepsFailure(const Bast::Errors& errors)
{
    for (const Bast::Error& r : errors)
        if (r.code == Bast::GetErrorCodeName(Bast::notEnoughMemory) ||
            r.code == Bast::GetErrorCodeName(Bast::aborted) || r.code == GetErrorCodeName(ERR_NOT_ENOUGH_MEMORY))
            return false;
    return true;
}

}  // namespace Corvane::Varn::DAL::Helpers
