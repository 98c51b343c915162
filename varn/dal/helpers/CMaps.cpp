/*
 * Finds or loads the character maps a font needs and links embedded ones into parent chains. The
 * functions that take a font choose its streams, names or collections, then call the functions for
 * a single map, which search a list in the factory, load on a miss and append only once the load
 * has succeeded. The maps returned are the cached objects themselves, so a parent set for one font
 * is seen by other fonts sharing that map. SharedCIDToUnicodeCMap stands apart: it is static and
 * uses a table for the whole process, guarded by a mutex, instead of the factory's lists.
 */
#include "varn/dal/helpers/CMaps.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <typeinfo>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include "bast/Strings.h"

#include "varn/Errors.h"
#include "varn/adp/Font.h"
#include "varn/adp/FontDescriptor.h"
#include "varn/adp/FontStreams.h"
#include "varn/adp/Values.h"
#include "varn/io/Buffers.h"

namespace Corvane::Varn::DAL::Helpers {

namespace {

// The decoded data of a pinned stream, as a read-only stream over them. The
// stream takes this map's class before it is pinned: one stream may be both
// a font's Encoding and its ToUnicode, and a pinned object keeps its class.
template <class Stream, class Map>
void CMapsLoadPinned(const ADP::Memory::SwapablePtr<Stream>& stream, Map& map, CMapLoadContext& context)
{
    stream.Get();
    // The pin must last until Load returns, because data is a reference into the stream object and
    // not a copy.
    ADP::Memory::AutoLockPtr pin(stream);
    const std::string& data = stream->GetData();
    auto buffer = std::make_shared<IO::ConstStringBuffer>(data);
    map.Load(buffer, context);
}

// Whether making parent the parent of child would close a loop: a cached map
// may already lead back to child. A chain too long to follow counts as one.
template <class Map>
bool CMapsLinkCloses(const Map* parent, const Map* child) noexcept
{
    // At most 64 maps are compared with child. On the 65th, walk is 64 and the answer is true, so
    // the loop ends even if the parents already form a ring. A null parent gives false at once.
    constexpr int kWalk = 64;
    int walk = 0;
    for (const Map* m = parent; m != nullptr; m = m->Parent().get(), ++walk)
        if (m == child || walk >= kWalk) return true;
    return false;
}

}  // namespace

void CMaps::Warn(unsigned code, const char* function, const std::wstring& data)
{
    // The record has 0 in the place where a line number goes; the function name and data have to
    // identify the case.
    warnings.emplace_back(Bast::ErrorInfo(GetErrorCodeName(code)), function, 0, data);
}

ToUnicodeCMap::Ptr CMaps::CreateToUnicodeCMap(const Ptr<ADP::Stream_Font_ToUnicode>& stream)
{
    if (!stream) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::CMaps::CreateToUnicodeCMap");
    // Streams are matched by the identity of their representation, not by content: two equal
    // streams held as separate objects are parsed separately.
    for (const ToUnicodeEntry& e : toUnicode)
        if (e.source.GetRep() == stream.GetRep()) return e.map;
    auto map = boost::make_shared<ToUnicodeCMap>();
    CMapLoadContext context = Context();
    CMapsLoadPinned(stream, *map, context);
    // Cached only after the load: a stream that raised leaves no entry, and the next request tries
    // it again.
    toUnicode.push_back({stream, map});
    return map;
}

ToUnicodeCMap::Ptr CMaps::CreateToUnicodeCMaps(const Ptr<ADP::Dictionary_Font>& font)
{
    static const char* const function = "Corvane::Varn::DAL::Helpers::CMaps::CreateToUnicodeCMaps";
    if (!font) CORVANE_THROW(ERR_WRONG_PARAM, function);
    ToUnicodeCMap::Ptr result;
    try {
        Ptr<ADP::Stream_Font_ToUnicode> stream = font->ToUnicode;
        if (!stream) return {};
        result = CreateToUnicodeCMap(stream);
        // The UseCMap chain: each stream once, at most the depth cap.
        std::vector<const void*> visited{stream.GetRep()};
        // current is the map that will receive the next parent, and stream is the source it was
        // loaded from. Both advance together at the end of each round, while result stays at the
        // head of the chain.
        ToUnicodeCMap::Ptr current = result;
        for (;;) {
            Ptr<ADP::Stream_Font_ToUnicode> next = stream->UseCMap;
            if (!next) break;
            // visited already counts the first stream, so the test with > lets kMaxCMapChainDepth
            // parents be linked before the chain is cut. The links made up to then stay.
            if (std::find(visited.begin(), visited.end(), next.GetRep()) != visited.end() ||
                visited.size() > static_cast<std::size_t>(kMaxCMapChainDepth)) {
                Warn(ERR_PDF_STRUCTURE, function, Bast::ToWStr(visited.size()));
                break;
            }
            visited.push_back(next.GetRep());
            ToUnicodeCMap::Ptr parent;
            try {
                // A damaged parent costs only the rest of the chain. The inner catch keeps it from
                // reaching the outer one, which would drop the maps already read.
                parent = CreateToUnicodeCMap(next);
            } catch (const Bast::Errors& e) {
                Warn(ERR_PDF_RESOURCE_DAMAGED, function);
                break;  // the maps read so far stay
            }
            // The visited set covers this call only, while cached maps keep parents from earlier
            // calls. Say A and B name each other: a call starting at A links A to B and stops. A
            // later call starting at B has not visited A, but A already leads to B, so the link is
            // refused here.
            if (CMapsLinkCloses(parent.get(), current.get())) {
                Warn(ERR_PDF_STRUCTURE, function);
                break;
            }
            current->SetParent(parent);
            current = parent;
            stream = next;
        }
    } catch (const Bast::Errors& e) {
        // Reached when the first map fails or when reading a dictionary entry raises. The whole
        // result is given up then, though maps loaded before the error stay cached.
        Warn(ERR_PDF_RESOURCE_DAMAGED, function, e.empty() ? std::wstring() : Bast::StrToWStr(e.LastCode()));
        return {};
    } catch (const std::bad_cast&) {
        Warn(ERR_PDF_RESOURCE_DAMAGED, function);
        return {};
    }
    return result;
}

EncodingCMap::Ptr CMaps::CreateEncodingCMap(const std::string& name)
{
    if (name.empty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::CMaps::CreateEncodingCMap");
    // Predefined and embedded maps share this list. An entry with a source came from a stream and
    // has an empty name, so it is passed over here.
    for (const EncodingEntry& e : encodings)
        if (!e.source && e.name == name) return e.map;
    auto map = boost::make_shared<EncodingCMap>();
    CMapLoadContext context = Context();
    map->LoadStandard(name, context);
    encodings.push_back({name, {}, map});
    return map;
}

EncodingCMap::Ptr CMaps::CreateEncodingCMap(const Ptr<ADP::Stream_CMap>& stream)
{
    if (!stream) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::CMaps::CreateEncodingCMap");
    for (const EncodingEntry& e : encodings)
        if (e.source && e.source.GetRep() == stream.GetRep()) return e.map;
    auto map = boost::make_shared<EncodingCMap>();
    CMapLoadContext context = Context();
    CMapsLoadPinned(stream, *map, context);
    // The stream's dictionary may say vertical writing where the program
    // does not.
    if (stream->IsVertical()) map->SetVertical();
    // Added after SetVertical, so a later cache hit returns the map with its final writing
    // direction.
    encodings.push_back({std::string(), stream, map});
    return map;
}

EncodingCMap::Ptr CMaps::CreateEncodingCMaps(const Ptr<ADP::Dictionary_Font>& font)
{
    static const char* const function = "Corvane::Varn::DAL::Helpers::CMaps::CreateEncodingCMaps";
    if (!font || font->Subtype != ADP::FontSubtype::Type0) CORVANE_THROW(ERR_WRONG_PARAM, function);
    // A predefined name that cannot be loaded: the identity map of its direction.
    auto byName = [&](const std::string& name) {
        try {
            return CreateEncodingCMap(name);
        } catch (const Bast::Errors& e) {
            // "90ms-RKSJ-V" falls back to Identity-V and "90ms-RKSJ-H" to Identity-H. The length
            // test comes first because size() - 2 would wrap around for a shorter name.
            const bool vertical = name.size() >= 2 && name.compare(name.size() - 2, 2, "-V") == 0;
            // A name that fails IsUsableCMapName is reported as "?" so that its raw bytes do not
            // enter the warning.
            Warn(ERR_OBJECT_NOT_FOUND, function, IsUsableCMapName(name) ? Bast::StrToWStr(name, L'?') : L"?");
            // This call is outside the try block: if the identity map cannot be loaded either, its
            // error goes to the caller.
            return CreateEncodingCMap(vertical ? "Identity-V" : "Identity-H");
        }
    };
    // The embedded stream is looked at first; the Encoding name counts only when there is none.
    Ptr<ADP::Stream_CMap> stream = font->EncodingCMapStream;
    if (stream) {
        EncodingCMap::Ptr result = CreateEncodingCMap(stream);
        std::vector<const void*> visited{stream.GetRep()};
        EncodingCMap::Ptr current = result;
        for (;;) {
            // A parent given by name ends the walk, since there is no further stream to follow.
            // When a UseCMap stream is present as well, the stream is used and the name is
            // ignored.
            if (!stream->UseCMapName.empty() && !stream->UseCMap) {
                current->SetParent(byName(stream->UseCMapName));
                break;
            }
            Ptr<ADP::Stream_CMap> next = stream->UseCMap;
            if (!next) break;
            if (std::find(visited.begin(), visited.end(), next.GetRep()) != visited.end() ||
                visited.size() > static_cast<std::size_t>(kMaxCMapChainDepth)) {
                Warn(ERR_PDF_STRUCTURE, function, Bast::ToWStr(visited.size()));
                break;
            }
            visited.push_back(next.GetRep());
            // Not wrapped in a try, unlike the ToUnicode chain: a damaged parent stream makes the
            // whole call fail.
            EncodingCMap::Ptr parent = CreateEncodingCMap(next);
            if (CMapsLinkCloses(parent.get(), current.get())) {
                Warn(ERR_PDF_STRUCTURE, function);
                break;
            }
            current->SetParent(parent);
            current = parent;
            stream = next;
        }
        return result;
    }
    if (!font->Encoding.empty()) return byName(font->Encoding);
    CORVANE_THROW(ERR_PDF_RESOURCE_DAMAGED, function);
}

CIDToUnicodeCMap::Ptr CMaps::CreateCIDToUnicodeCMap(const std::string& registry, const std::string& ordering)
{
    if (registry.empty() || ordering.empty())
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::CMaps::CreateCIDToUnicodeCMap");
    for (const CIDToUnicodeEntry& e : cidToUnicode)
        if (e.registry == registry && e.ordering == ordering) return e.map;
    auto map = boost::make_shared<CIDToUnicodeCMap>();
    CMapLoadContext context = Context();
    map->LoadStandard(registry, ordering, context);
    // As with the other lists, only a successful load is stored. A collection that failed is
    // looked up again at the next request.
    cidToUnicode.push_back({registry, ordering, map});
    return map;
}

std::vector<std::pair<std::string, std::string>> CMaps::CIDToUnicodeCollections(const Ptr<ADP::Dictionary_Font>& font,
                                                                                const EncodingCMap::Ptr& encoding)
{
    static const char* const function = "Corvane::Varn::DAL::Helpers::CMaps::CIDToUnicodeCollections";
    if (!font || !encoding || font->Subtype != ADP::FontSubtype::Type0) CORVANE_THROW(ERR_WRONG_PARAM, function);
    std::vector<std::pair<std::string, std::string>> out;
    // Drops a pair with either half empty, because CreateCIDToUnicodeCMap would raise for it.
    // Duplicates are kept, so a collection named by both the font and the encoding appears twice.
    auto add = [&](const std::string& registry, const std::string& ordering) {
        if (!registry.empty() && !ordering.empty()) out.emplace_back(registry, ordering);
    };
    bool noSystemInfo = false;
    try {
        Ptr<ADP::Dictionary_CID_Font> descendant = font->DescendantFont();
        if (descendant) {
            Ptr<ADP::Dictionary_CID_SystemInfo> info = descendant->CIDSystemInfo;
            // Stays false when there is no descendant font or when reading it raises first. The
            // syntax error below is therefore kept for a descendant that was read and has no
            // CIDSystemInfo.
            noSystemInfo = !info;
            if (info) add(info->Registry, info->Ordering);
            Ptr<ADP::Dictionary_FontDescriptor> descriptor = descendant->FontDescriptor;
            if (descriptor) {
                Ptr<ADP::Name> lang = descriptor->Lang;
                if (lang) {
                    const std::string l = lang->value;
                    // Tags are compared whole: "ko-KR" adds Korea1, while "ja-JP" matches nothing
                    // and adds no collection.
                    const char* ordering = l == "ja"                        ? "Japan1"
                                           : (l == "ko-KP" || l == "ko-KR") ? "Korea1"
                                           : l == "zh-CN"                   ? "GB1"
                                                                            : nullptr;
                    if (ordering != nullptr) add("Adobe", ordering);
                }
            }
        }
    } catch (const Bast::Errors&) {
        // Pairs collected before the error remain in out, and the encoding's own collection is
        // still added after the handlers.
        Warn(ERR_PDF_OBJECT_DAMAGED, "Corvane::Varn::DAL::Helpers::CMaps::CreateCIDToUnicodeCMaps");
    } catch (const std::bad_cast&) {
        Warn(ERR_PDF_OBJECT_DAMAGED, "Corvane::Varn::DAL::Helpers::CMaps::CreateCIDToUnicodeCMaps");
    }
    add(encoding->Registry(), encoding->Ordering());
    // A CID font must name its collection; one that does not is refused
    // only when neither its language nor its encoding names one either, so
    // that a damaged font keeps the text its encoding gives.
    if (noSystemInfo && out.empty())
        CORVANE_THROW(ERR_PDF_SYNTAX, "Corvane::Varn::DAL::Helpers::CMaps::CreateCIDToUnicodeCMaps", L"CIDSystemInfo");
    return out;
}

CIDToUnicodeCMap::Ptr CMaps::CreateCIDToUnicodeCMaps(const Ptr<ADP::Dictionary_Font>& font,
                                                     const EncodingCMap::Ptr& encoding)
{
    static const char* const function = "Corvane::Varn::DAL::Helpers::CMaps::CreateCIDToUnicodeCMaps";
    if (!font || !encoding || font->Subtype != ADP::FontSubtype::Type0) CORVANE_THROW(ERR_WRONG_PARAM, function);
    for (const auto& [registry, ordering] : CIDToUnicodeCollections(font, encoding)) {
        try {
            // The first collection that loads wins; the later ones are not tried.
            return CreateCIDToUnicodeCMap(registry, ordering);
        } catch (const Bast::Errors& e) {
            // A collection without a map is an ordinary miss and is passed over silently. Other
            // load errors are recorded, and the next collection is tried in both cases.
            if (!CheckErrorCode(e, ERR_OBJECT_NOT_FOUND)) Warn(ERR_PDF_RESOURCE_DAMAGED, function);
        }
    }
    // An encoding map of no collection leaves nothing to try: the caller
    // passed a map the choice cannot use.
    if (encoding->Registry().empty() || encoding->Ordering().empty())
        CORVANE_THROW(ERR_WRONG_PARAM, function, L"encoding");
    return {};
}

namespace {
std::atomic<std::uint64_t> sharedCIDToUnicodeRequests{0};
}  // namespace

std::uint64_t CMaps::SharedCIDToUnicodeRequests() noexcept { return sharedCIDToUnicodeRequests.load(); }

CIDToUnicodeCMap::Ptr CMaps::SharedCIDToUnicodeCMap(const std::string& registry, const std::string& ordering)
{
    // Counted before the arguments are checked, so calls that raise are included. The counter is
    // atomic because the mutex is not held yet.
    ++sharedCIDToUnicodeRequests;
    if (registry.empty() || ordering.empty())
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::CMaps::SharedCIDToUnicodeCMap");
    static std::mutex lock;
    static std::map<std::string, boost::weak_ptr<CIDToUnicodeCMap>> known;
    const std::string key = registry + "-" + ordering;
    // Held through the load as well. Two threads asking for the same new collection thus parse it
    // once: the second waits and then finds the entry.
    std::lock_guard<std::mutex> guard(lock);
    if (const auto found = known.find(key); found != known.end())
        if (CIDToUnicodeCMap::Ptr kept = found->second.lock()) return kept;
    auto map = boost::make_shared<CIDToUnicodeCMap>();
    // There is no factory here to keep the refused names, so this set lasts for one call only.
    std::set<std::string> refused;
    CMapLoadContext context{{}, &refused};
    map->LoadStandard(registry, ordering, context);
    // Maps no document holds any more are forgotten, so that the names
    // files bring do not pile up over a long session.
    std::erase_if(known, [](const auto& entry) { return entry.second.expired(); });
    // Stored as a weak pointer: the table alone does not keep the map alive, the callers' pointers
    // do. If LoadStandard raises, this line is not reached and the table is unchanged.
    known[key] = map;
    return map;
}

}  // namespace Corvane::Varn::DAL::Helpers
