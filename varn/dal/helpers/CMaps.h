#pragma once
// The CMap factory of one document: the ToUnicode, encoding and
// CID-to-Unicode maps of its fonts, each embedded stream and each predefined
// name parsed once and kept for the life of the factory.
//
// A font helper asks, in this order:
//   CreateToUnicodeCMaps(font)            any font; empty when it has none or
//                                         its ToUnicode cannot be read
//   CreateEncodingCMaps(type0Font)        a Type 0 font's Encoding
//   CreateCIDToUnicodeCMaps(type0Font, encoding)
//                                         the collection's "-UCS2" map; empty
//                                         when none can be chosen
// UseCMap chains of embedded streams are followed with a visited set and a
// depth cap; a link that would close a loop is never made (a warning).
// Warnings() lists what was tolerated. One thread uses a factory at a time.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bast/Error.h"
#include "varn/adp/Memory.h"
#include "varn/dal/helpers/CMap.h"

namespace Corvane::Varn::ADP {
class Dictionary_Font;
class Stream_CMap;
class Stream_Font_ToUnicode;
}  // namespace Corvane::Varn::ADP

namespace Corvane::Varn::DAL::Helpers {

class CMaps {
public:
    template <class T>
    using Ptr = ADP::Memory::SwapablePtr<T>;

    CMaps() = default;
    CMaps(const CMaps&) = delete;
    CMaps& operator=(const CMaps&) = delete;

    // Empty font: ERR_WRONG_PARAM. Never fails otherwise: a ToUnicode that
    // cannot be read gives an empty result and a warning.
    ToUnicodeCMap::Ptr CreateToUnicodeCMaps(const Ptr<ADP::Dictionary_Font>& font);
    // Empty font or not Type0: ERR_WRONG_PARAM; no Encoding, or one of
    // another form: ERR_PDF_RESOURCE_DAMAGED. A predefined name that cannot
    // be loaded falls back to Identity-H (Identity-V for a "-V" name) with a
    // warning; a damaged embedded CMap raises its load error.
    EncodingCMap::Ptr CreateEncodingCMaps(const Ptr<ADP::Dictionary_Font>& font);
    // Empty font, not Type0 or empty encoding: ERR_WRONG_PARAM; a descendant
    // without CIDSystemInfo: ERR_PDF_SYNTAX. Tries the descendant's
    // CIDSystemInfo, its descriptor's Lang (Adobe collections), then the
    // encoding map's collection; empty when none loads, ERR_WRONG_PARAM when
    // none loads and the encoding map names no collection.
    CIDToUnicodeCMap::Ptr CreateCIDToUnicodeCMaps(const Ptr<ADP::Dictionary_Font>& font,
                                                  const EncodingCMap::Ptr& encoding);

    // The collections, registry and ordering, whose "-UCS2" map
    // CreateCIDToUnicodeCMaps tries, in its order (the same conditions).
    std::vector<std::pair<std::string, std::string>> CIDToUnicodeCollections(const Ptr<ADP::Dictionary_Font>& font,
                                                                           const EncodingCMap::Ptr& encoding);
    // A collection's "-UCS2" map shared by every document of the process:
    // its file is parsed once while some holder keeps the map. Failures
    // raise as CreateCIDToUnicodeCMap's do. Any thread may call it.
    static CIDToUnicodeCMap::Ptr SharedCIDToUnicodeCMap(const std::string& registry, const std::string& ordering);
    // How many times SharedCIDToUnicodeCMap has been called.
    static std::uint64_t SharedCIDToUnicodeRequests() noexcept;

    // One map each, from the cache or loaded now; failures raise.
    ToUnicodeCMap::Ptr CreateToUnicodeCMap(const Ptr<ADP::Stream_Font_ToUnicode>& stream);
    CIDToUnicodeCMap::Ptr CreateCIDToUnicodeCMap(const std::string& registry, const std::string& ordering);
    EncodingCMap::Ptr CreateEncodingCMap(const std::string& name);
    EncodingCMap::Ptr CreateEncodingCMap(const Ptr<ADP::Stream_CMap>& stream);

    // What was tolerated, one record each, oldest first.
    const Bast::Errors& Warnings() const noexcept { return warnings; }

private:
    struct ToUnicodeEntry {
        Ptr<ADP::Stream_Font_ToUnicode> source;
        ToUnicodeCMap::Ptr map;
    };
    struct CIDToUnicodeEntry {
        std::string registry, ordering;
        CIDToUnicodeCMap::Ptr map;
    };
    struct EncodingEntry {
        std::string name;
        Ptr<ADP::Stream_CMap> source;
        EncodingCMap::Ptr map;
    };

    void Warn(unsigned code, const char* function, const std::wstring& data = {});
    CMapLoadContext Context() { return CMapLoadContext{{}, &refused}; }

    std::vector<ToUnicodeEntry> toUnicode;
    std::vector<CIDToUnicodeEntry> cidToUnicode;
    std::vector<EncodingEntry> encodings;
    std::set<std::string> refused;  // names the missing-resource handler could not fetch
    Bast::Errors warnings;
};

}  // namespace Corvane::Varn::DAL::Helpers
