// The character maps of the font helpers over the document's CMap factory:
// small adaptors that turn the CMap classes' look-ups (which raise
// ERR_CANNOT_MAP_CHARACTER for a code they do not know) into the answers the
// helpers work with.

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "varn/Errors.h"
#include "varn/adp/Font.h"
#include "varn/dal/helpers/CMaps.h"
#include "varn/dal/helpers/Font.h"

namespace Corvane::Varn::DAL::Helpers {

namespace {

// Picks out the one error that the adaptors turn into an empty answer. Every other error is
// rethrown, so that a different failure does not pass for an unmapped code.
bool FontMapsUnmapped(const Bast::Errors& e) { return CheckErrorCode(e, ERR_CANNOT_MAP_CHARACTER); }

class FontMapsToUnicode final : public FontUnicodeMap {
public:
    explicit FontMapsToUnicode(ToUnicodeCMap::Ptr map) : map(std::move(map)) {}

    bool MapsNothing() const noexcept override
    {
        // An empty map still counts as mapping something when a parent has entries, so the whole
        // chain is asked. The walk ends after 64 maps, which keeps a chain that leads back to
        // itself from looping forever.
        int walk = 0;
        for (const ToUnicodeCMap* m = map.get(); m != nullptr && walk < 64; m = m->Parent().get(), ++walk)
            if (m->EntryCount() != 0) return false;
        return true;
    }

    std::size_t CharCode2Unicode(std::string_view code, std::u16string& text) const override
    {
        text.clear();
        // An empty code takes no bytes and has no text; the CMap is not asked.
        if (code.empty()) return 0;
        std::uint32_t length = 0;
        try {
            map->CharCode2Unicode(code, length, text);
        } catch (const Bast::Errors& e) {
            if (!FontMapsUnmapped(e)) throw;
            // The look-up may have written part of a text before it threw. Clearing it keeps the
            // rule that an answer of 0 comes with an empty text.
            text.clear();
            return 0;
        }
        // The map may report a longer code than the bytes it was given. With one byte in and a
        // reported length of 2 the answer is 1, so a caller that steps by it stays inside its
        // string.
        return std::min<std::size_t>(length, code.size());
    }

    std::size_t Unicode2CharCode(std::u16string_view text, std::string& code) const override
    {
        std::uint32_t count = 0;
        map->Unicode2CharCode(text, count, code);
        return count;
    }

private:
    ToUnicodeCMap::Ptr map;
};

class FontMapsEncoding final : public FontEncodingMap {
public:
    explicit FontMapsEncoding(EncodingCMap::Ptr map) : map(std::move(map)) {}

    std::size_t GetCharCodeSize(std::string_view bytes) const override { return map->GetCharCodeSize(bytes); }

    std::size_t CharCode2CID(std::string_view bytes, std::uint32_t& cid) const override
    {
        std::uint32_t length = 0;
        cid = 0;
        map->CharCode2CID(bytes, length, cid);
        return length;
    }

    std::string CID2CharCode(std::uint32_t cid) const override
    {
        std::string code;
        map->CID2CharCode(cid, code);
        return code;
    }

    bool IsHorizontal() const override { return map->IsHorizontal(); }

    // FontMaps needs the CMap itself, not the adaptor, when it asks the factory for the CID map
    // that belongs to this encoding.
    const EncodingCMap::Ptr& Map() const noexcept { return map; }

private:
    EncodingCMap::Ptr map;
};

class FontMapsCIDToUnicode final : public FontCIDUnicodeMap {
public:
    explicit FontMapsCIDToUnicode(CIDToUnicodeCMap::Ptr map) : map(std::move(map)) {}

    bool CID2Unicode(std::uint32_t cid, std::u16string& text) const override
    {
        try {
            map->CID2Unicode(cid, text);
        } catch (const Bast::Errors& e) {
            if (!FontMapsUnmapped(e)) throw;
            text.clear();
        }
        // A CID mapped to an empty text is answered like one the map does not know: false, with
        // text empty.
        return !text.empty();
    }

    std::size_t Unicode2CID(std::u16string_view text, std::uint32_t& cid) const override
    {
        std::uint32_t count = 0;
        cid = 0;
        try {
            map->Unicode2CID(text, count, cid);
        } catch (const Bast::Errors& e) {
            if (!FontMapsUnmapped(e)) throw;
            // The CID is set back to 0 along with the count, so a value written before the throw
            // does not reach the caller.
            cid = 0;
            return 0;
        }
        return count;
    }

private:
    CIDToUnicodeCMap::Ptr map;
};

// A collection's map read at its first use, from the first collection
// whose file loads.
class FontMapsDeferredCIDToUnicode final : public FontCIDUnicodeMap {
public:
    explicit FontMapsDeferredCIDToUnicode(std::vector<std::pair<std::string, std::string>> collections)
        : collections(std::move(collections))
    {
    }

    bool CID2Unicode(std::uint32_t cid, std::u16string& text) const override
    {
        text.clear();
        const FontCIDUnicodeMap* m = Map();
        return m != nullptr && m->CID2Unicode(cid, text);
    }

    std::size_t Unicode2CID(std::u16string_view text, std::uint32_t& cid) const override
    {
        cid = 0;
        const FontCIDUnicodeMap* m = Map();
        return m != nullptr ? m->Unicode2CID(text, cid) : 0;
    }

    // Asking this reads the map if no look-up has done so yet, so the question can cost as much as
    // the first look-up.
    bool Available() const override { return Map() != nullptr; }

private:
    // Look-ups are const and may come from several threads, hence the mutable flag and map: one
    // thread loads while the others wait. The map is not changed after that, so the returned
    // pointer holds as long as this object does.
    const FontCIDUnicodeMap* Map() const
    {
        // When no collection loads, the function still returns normally and the flag counts as
        // used: the failure is remembered and the files are not tried again. An exception other
        // than Bast::Errors would leave the flag unused, and the next call would start over.
        std::call_once(loaded, [this] {
            for (const auto& [registry, ordering] : collections) {
                try {
                    map.emplace(CMaps::SharedCIDToUnicodeCMap(registry, ordering));
                    return;
                } catch (const Bast::Errors&) {
                    // Not installed or unreadable: the next collection.
                }
            }
        });
        return map ? &*map : nullptr;
    }

    std::vector<std::pair<std::string, std::string>> collections;
    mutable std::once_flag loaded;
    // Empty both before the first use and after a load in which every collection failed; the once
    // flag tells the two apart.
    mutable std::optional<FontMapsCIDToUnicode> map;
};

}  // namespace

FontMaps::FontMaps() : factory(std::make_unique<CMaps>()) {}

FontMaps::~FontMaps() = default;

std::shared_ptr<const FontUnicodeMap> FontMaps::ToUnicodeOf(const FontPtr& font)
{
    ToUnicodeCMap::Ptr map = factory->CreateToUnicodeCMaps(font);
    // A font without a ToUnicode map is an ordinary case and gives null, whereas a missing
    // encoding is an error in EncodingOf.
    if (!map) return nullptr;
    return std::make_shared<FontMapsToUnicode>(std::move(map));
}

std::shared_ptr<const FontEncodingMap> FontMaps::EncodingOf(const FontPtr& font)
{
    EncodingCMap::Ptr map = factory->CreateEncodingCMaps(font);
    if (!map) CORVANE_THROW(ERR_PDF_RESOURCE_DAMAGED, "Corvane::Varn::DAL::Helpers::FontMaps::EncodingOf", L"Encoding");
    return std::make_shared<FontMapsEncoding>(std::move(map));
}

std::shared_ptr<const FontCIDUnicodeMap> FontMaps::CIDToUnicodeOf(const FontPtr& font, const FontEncodingMap& encoding)
{
    // Only an encoding made by EncodingOf carries the CMap the factory needs. Any other
    // FontEncodingMap gets null, which callers must expect anyway.
    const auto* own = dynamic_cast<const FontMapsEncoding*>(&encoding);
    if (own == nullptr) return nullptr;
    CIDToUnicodeCMap::Ptr map;
    try {
        map = factory->CreateCIDToUnicodeCMaps(font, own->Map());
    } catch (const Bast::Errors&) {
        // A descendant without CIDSystemInfo, an encoding of no collection:
        // the font still draws, its text falls back on the CIDs.
        return nullptr;
    }
    if (!map) return nullptr;
    return std::make_shared<FontMapsCIDToUnicode>(std::move(map));
}

std::shared_ptr<const FontCIDUnicodeMap> FontMaps::DeferredCIDToUnicodeOf(const FontPtr& font,
                                                                         const FontEncodingMap& encoding)
{
    const auto* own = dynamic_cast<const FontMapsEncoding*>(&encoding);
    if (own == nullptr) return nullptr;
    std::vector<std::pair<std::string, std::string>> collections;
    try {
        // Only the names of the collections are worked out here; their files are read at the first
        // look-up. A non-null result may therefore still turn out to have no map, which Available
        // tells.
        collections = factory->CIDToUnicodeCollections(font, own->Map());
    } catch (const Bast::Errors&) {
        return nullptr;
    }
    if (collections.empty()) return nullptr;
    return std::make_shared<FontMapsDeferredCIDToUnicode>(std::move(collections));
}

}  // namespace Corvane::Varn::DAL::Helpers
