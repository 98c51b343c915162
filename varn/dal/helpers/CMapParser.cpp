// Reading CMap text: one loop over the objects of the text for the four
// loads, the sections they read, the built-in maps and the predefined maps of
// the "CMaps" data folders.
//
// The loop is no PostScript interpreter: only the keywords of the CMap
// resource format act. Entries that cannot be built are skipped and counted;
// a text that yields no range, no entry and no parent is damaged.

#include <algorithm>
#include <cstring>

#include <boost/make_shared.hpp>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/cos/Reader.h"
#include "varn/cos/Services.h"
#include "varn/dal/helpers/CMap.h"
#include "varn/io/Buffers.h"
#include "varn/io/File.h"

namespace Corvane::Varn::DAL::Helpers {

namespace {

const char kCMapIdentityUCS2[] =
    "/CIDInit /ProcSet findresource begin\n"
    "12 dict begin\nbegincmap\n"
    "/CIDSystemInfo 3 dict dup begin\n"
    "  /Registry (Adobe) def\n  /Ordering (Adobe_Identity_0) def\n  /Supplement 0 def\nend def\n"
    "/CMapName /Adobe-Identity-UCS2 def\n/CMapType 2 def\n"
    "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
    "1 beginbfrange\n<0000> <FFFF> <0000>\nendbfrange\n"
    "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

const char kCMapIdentityH[] =
    "/CIDInit /ProcSet findresource begin\n"
    "12 dict begin\nbegincmap\n"
    "/CIDSystemInfo 3 dict dup begin\n"
    "  /Registry (Adobe) def\n  /Ordering (Identity) def\n  /Supplement 0 def\nend def\n"
    "/CMapName /Identity-H def\n/CMapType 1 def\n/WMode 0 def\n"
    "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
    "1 begincidrange\n<0000> <FFFF> 0\nendcidrange\n"
    "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

const char kCMapIdentityV[] =
    "/CIDInit /ProcSet findresource begin\n"
    "12 dict begin\nbegincmap\n"
    "/CIDSystemInfo 3 dict dup begin\n"
    "  /Registry (Adobe) def\n  /Ordering (Identity) def\n  /Supplement 0 def\nend def\n"
    "/CMapName /Identity-V def\n/CMapType 1 def\n/WMode 1 def\n"
    "/Identity-H usecmap\n"
    "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

IO::InputStreamPtr CMapBuiltInStream(const char* text)
{
    return std::make_shared<IO::ConstMemBuffer>(text, std::strlen(text));
}

bool CMapIsSectionWord(const COS::Object& o)
{
    if (!o.IsKeyword()) return false;
    const std::string& t = o.Text();
    return (t.size() > 5 && t.compare(0, 5, "begin") == 0) || t.compare(0, 3, "end") == 0 || t == "usecmap";
}

// A usecmap loop or a chain too deep, somewhere in the records.
bool CMapHasStructureError(const Bast::Errors& e)
{
    const std::string code = GetErrorCodeName(ERR_PDF_STRUCTURE);
    return std::any_of(e.begin(), e.end(), [&](const Bast::Error& r) { return r.code == code; });
}

}  // namespace

// The reading loop; a friend of the map classes.
class CMapParser {
public:
    enum class Mode { ToUnicode, ToUnicodeDamaged, CIDToUnicode, Encoding };

    CMapParser(BasicCMap& m, Mode md, CMapLoadContext& c) : map(m), mode(md), context(c) {}

    // Reads from start; true when endcmap ended the text. With tolerant set
    // the end of the text or a syntax error ends the loop without raising.
    bool Run(const IO::InputStreamPtr& stream, std::int64_t start, bool tolerant);

private:
    COS::ObjectPtr Next()
    {
        if (pending) return std::exchange(pending, nullptr);
        return reader->Read();
    }
    bool Room()
    {
        if (map.codeSpace.size() + map.EntryCount() < kMaxCMapEntries) return true;
        ++map.skipped;
        return false;
    }
    static bool UsableCode(const std::string& code) { return !code.empty() && code.size() <= kMaxCMapCodeLength; }
    // A ToUnicode's empty destination ("<>") says the code has no text.
    bool NoTextEntries() const { return mode == Mode::ToUnicode || mode == Mode::ToUnicodeDamaged; }

    void UseCMap(const std::string& name);
    void SystemInfo();
    void CodeSpace();
    void BFCharSection();
    void BFRangeSection();
    void CIDSection(const char* end, bool chars, std::vector<CIDRange>* ranges);
    // The next object of a section's first position; null at its end.
    COS::ObjectPtr First(const char* end);

    BasicCMap& map;
    Mode mode;
    CMapLoadContext& context;
    std::unique_ptr<COS::Reader> reader;
    COS::ObjectPtr pending;
};

COS::ObjectPtr CMapParser::First(const char* end)
{
    COS::ObjectPtr o = Next();
    if (o->Text() == end) return nullptr;
    if (CMapIsSectionWord(*o)) {  // a section left open: the loop takes the word
        pending = o;
        return nullptr;
    }
    return o;
}

bool CMapParser::Run(const IO::InputStreamPtr& stream, std::int64_t start, bool tolerant)
{
    // The indexes of an earlier load go with its entries, so that a load
    // that fails part way leaves no index over lists it cleared.
    map.ClearEntries();
    map.BuildIndex();
    if (stream->GetSize() > static_cast<std::int64_t>(kMaxCMapTextSize))
        CORVANE_THROW(ERR_PDF_RESOURCE_DAMAGED, "Corvane::Varn::DAL::Helpers::CMapParser::Run",
                      Bast::ToWStr(static_cast<long long>(stream->GetSize())));
    reader = std::make_unique<COS::Reader>(nullptr, 7, false, stream);
    if (start > 0) reader->SetStreamPos(start);
    COS::ObjectPtr previous;
    bool ended = false;
    try {
        for (;;) {
            COS::ObjectPtr o = Next();
            const std::string& t = o->Text();
            if (t == "usecmap") {
                if (mode != Mode::ToUnicodeDamaged && previous && previous->IsName()) UseCMap(previous->Text());
            } else if (t == "CIDSystemInfo" && mode == Mode::Encoding && o->IsName()) {
                SystemInfo();
            } else if (t == "endcmap") {
                ended = true;
                break;
            } else if (t == "WMode" && mode == Mode::Encoding) {
                COS::ObjectPtr v = Next();
                if (v->IsNumber()) {
                    try {
                        static_cast<EncodingCMap&>(map).horizontal = v->ToInt() == 0;
                    } catch (const Bast::Errors&) {
                        static_cast<EncodingCMap&>(map).horizontal = false;  // a number too large for 64 bits
                    }
                }
            } else if (t == "begincodespacerange") {
                CodeSpace();
            } else if (mode != Mode::Encoding && t == "beginbfchar") {
                BFCharSection();
            } else if (mode != Mode::Encoding && t == "beginbfrange") {
                BFRangeSection();
            } else if (mode == Mode::Encoding && t == "begincidchar") {
                CIDSection("endcidchar", true, nullptr);
            } else if (mode == Mode::Encoding && t == "begincidrange") {
                CIDSection("endcidrange", false, &static_cast<EncodingCMap&>(map).cidRanges);
            } else if (mode == Mode::Encoding && t == "beginnotdefrange") {
                CIDSection("endnotdefrange", false, &static_cast<EncodingCMap&>(map).notdefRanges);
            }
            previous = std::move(o);
        }
    } catch (const Bast::Errors& e) {
        // A structure error (usecmap loop or depth) is never tolerated.
        if (!tolerant || CMapHasStructureError(e)) throw;
    }
    return ended;
}

void CMapParser::UseCMap(const std::string& name)
{
    switch (mode) {
    case Mode::ToUnicode: {
        auto parent = boost::make_shared<ToUnicodeCMap>();
        parent->LoadStandard(name, context);
        static_cast<ToUnicodeCMap&>(map).parent = std::move(parent);
        break;
    }
    case Mode::CIDToUnicode: {
        auto parent = boost::make_shared<CIDToUnicodeCMap>();
        parent->LoadStandard(name, context);
        static_cast<CIDToUnicodeCMap&>(map).parent = std::move(parent);
        break;
    }
    case Mode::Encoding: {
        auto parent = boost::make_shared<EncodingCMap>();
        parent->LoadStandard(name, context);
        static_cast<EncodingCMap&>(map).parent = std::move(parent);
        break;
    }
    case Mode::ToUnicodeDamaged:
        break;
    }
}

void CMapParser::SystemInfo()
{
    auto take = [this](const std::string& key, const COS::Object& value) {
        if (key == "Registry" && value.IsString()) map.registry = value.Text();
        if (key == "Ordering" && value.IsString()) map.ordering = value.Text();
        if (key == "Supplement" && value.IsNumber()) {
            try {
                map.supplement = static_cast<std::int32_t>(value.ToInt());
            } catch (const Bast::Errors&) {
            }
        }
    };
    COS::ObjectPtr o = Next();
    if (o->IsDictionary()) {  // written as a dictionary: take its entries and go on
        const COS::Dictionary& d = o->GetDictionary();
        for (const char* key : {"Registry", "Ordering", "Supplement"})
            if (COS::ObjectPtr v = d.Get(key)) take(key, *v);
        return;
    }
    // The dict / begin / def / end form: up to "end", but never past the
    // start of a section.
    for (;; o = Next()) {
        if (o->Text() == "end") return;
        if (CMapIsSectionWord(*o) && o->Text() != "end") {
            pending = o;
            return;
        }
        if (o->IsName() && (o->Text() == "Registry" || o->Text() == "Ordering" || o->Text() == "Supplement")) {
            const std::string key = o->Text();
            COS::ObjectPtr v = Next();
            take(key, *v);
            if (CMapIsSectionWord(*v)) {
                pending = v;
                return;
            }
        }
    }
}

void CMapParser::CodeSpace()
{
    while (COS::ObjectPtr low = First("endcodespacerange")) {
        COS::ObjectPtr high = Next();
        if (CMapIsSectionWord(*high)) {
            pending = high;
            return;
        }
        if (!Room()) continue;
        if (!UsableCode(low->Text()) || high->Text().size() != low->Text().size()) {
            ++map.skipped;
            continue;
        }
        try {
            map.codeSpace.emplace_back(low->Text(), high->Text());
        } catch (const Bast::Errors&) {
            ++map.skipped;
        }
    }
}

void CMapParser::BFCharSection()
{
    auto& m = static_cast<BFCMap&>(map);
    while (COS::ObjectPtr code = First("endbfchar")) {
        COS::ObjectPtr dest = Next();
        if (CMapIsSectionWord(*dest)) {
            pending = dest;
            return;
        }
        if (!Room()) continue;
        if (UsableCode(code->Text()) && dest->Text().empty() && NoTextEntries()) {
            m.bfChars.emplace_back(code->Text());
            continue;
        }
        if (!UsableCode(code->Text()) || dest->Text().empty() || dest->Text().size() > kMaxCMapDestinationLength) {
            ++map.skipped;
            continue;
        }
        m.bfChars.emplace_back(code->Text(), dest->Text());
    }
}

void CMapParser::BFRangeSection()
{
    auto& m = static_cast<BFCMap&>(map);
    while (COS::ObjectPtr low = First("endbfrange")) {
        COS::ObjectPtr high = Next();
        if (CMapIsSectionWord(*high)) {
            pending = high;
            return;
        }
        COS::ObjectPtr dest = Next();
        if (CMapIsSectionWord(*dest)) {
            pending = dest;
            return;
        }
        if (!UsableCode(low->Text()) || high->Text().size() != low->Text().size()) {
            ++map.skipped;
            continue;
        }
        if (dest->IsArray()) {
            std::string code = low->Text();
            for (const COS::ObjectPtr& element : dest->GetArray()) {
                if (!Room()) break;
                const std::string& text = element->Text();
                if (text.empty() && NoTextEntries())
                    m.bfChars.emplace_back(code);
                else if (text.empty() || text.size() > kMaxCMapDestinationLength)
                    ++map.skipped;
                else
                    m.bfChars.emplace_back(code, text);
                if (code == high->Text()) break;
                code = AdjustCharCode(code, 1);
            }
            continue;
        }
        if (!Room()) continue;
        if (dest->Text().empty() || dest->Text().size() > kMaxCMapDestinationLength) {
            ++map.skipped;
            continue;
        }
        try {
            m.bfRanges.emplace_back(low->Text(), high->Text(), dest->Text());
        } catch (const Bast::Errors&) {
            ++map.skipped;
        }
    }
}

void CMapParser::CIDSection(const char* end, bool chars, std::vector<CIDRange>* ranges)
{
    auto& m = static_cast<EncodingCMap&>(map);
    while (COS::ObjectPtr low = First(end)) {
        COS::ObjectPtr high = low;
        if (!chars) {
            high = Next();
            if (CMapIsSectionWord(*high)) {
                pending = high;
                return;
            }
        }
        COS::ObjectPtr cid = Next();
        if (CMapIsSectionWord(*cid)) {
            pending = cid;
            return;
        }
        if (!Room()) continue;
        if (!UsableCode(low->Text()) || high->Text().size() != low->Text().size() || !cid->IsNumber()) {
            ++map.skipped;
            continue;
        }
        try {
            const auto value = static_cast<std::uint32_t>(cid->ToInt());
            if (chars)
                m.cidChars.emplace_back(low->Text(), value);
            else
                ranges->emplace_back(low->Text(), high->Text(), value);
        } catch (const Bast::Errors&) {
            ++map.skipped;
        }
    }
}

// ---- loads -----------------------------------------------------------------

namespace {

// A text with no range, no entry and no parent is damaged.
bool CMapYieldedNothing(const BasicCMap& map, bool hasParent)
{
    return map.CodeSpaceRanges().empty() && map.EntryCount() == 0 && !hasParent;
}

template <class Map>
void CMapLoadStrict(Map& map, CMapParser::Mode mode, const IO::InputStreamPtr& stream, CMapLoadContext& context,
                    const char* function)
{
    try {
        if (!stream) CORVANE_THROW(ERR_WRONG_PARAM, function);
        CMapParser parser(map, mode, context);
        parser.Run(stream, 0, false);
        if (CMapYieldedNothing(map, map.Parent() != nullptr)) CORVANE_THROW(ERR_PDF_RESOURCE_DAMAGED, function);
    } catch (Bast::Errors& e) {
        e.emplace_back(ToErrorInfo(ERR_PDF_RESOURCE_DAMAGED), function, __LINE__);
        throw;
    }
}

// The file "CMaps/<name>" of the data folders, opened when some folder has it.
IO::InputStreamPtr CMapOpenResource(const std::string& name, bool useHandler)
{
    const std::wstring path = COS::GetResourceFullPath(L"CMaps/" + Bast::StrToWStr(name, L'?'), useHandler);
    return std::make_shared<IO::File>(path, false, true);
}

// The two passes over the data folders (the second with the application's
// handler, when requests are allowed and the handler has not refused the
// name before); load reads the opened file.
template <class LoadFn>
bool CMapLoadFromFolders(const std::string& name, CMapLoadContext& context, LoadFn&& load)
{
    if (!IsUsableCMapName(name)) return false;
    auto attempt = [&](bool useHandler) {
        IO::InputStreamPtr stream;
        try {
            stream = CMapOpenResource(name, useHandler);
        } catch (const Bast::Errors&) {
            return false;
        }
        load(stream);  // a file that was found but cannot be read raises
        return true;
    };
    if (attempt(false)) return true;
    if (!GetCMapResourceRequests()) return false;
    if (context.refused != nullptr && context.refused->count(name) != 0) return false;
    if (attempt(true)) return true;
    if (context.refused != nullptr) context.refused->insert(name);
    return false;
}

template <class Map>
void CMapLoadStandard(Map& map, const std::string& name, CMapLoadContext& context, const char* function,
                      std::initializer_list<std::pair<const char*, const char*>> builtIns)
{
    if (name.empty()) CORVANE_THROW(ERR_WRONG_PARAM, function);
    if (std::find(context.chain.begin(), context.chain.end(), name) != context.chain.end())
        CORVANE_THROW(ERR_PDF_STRUCTURE, function, Bast::StrToWStr(name, L'?'));
    if (context.chain.size() >= static_cast<std::size_t>(kMaxCMapChainDepth))
        CORVANE_THROW(ERR_PDF_STRUCTURE, function, Bast::ToWStr(kMaxCMapChainDepth));
    context.chain.push_back(name);
    struct Pop {
        std::vector<std::string>& chain;
        ~Pop() { chain.pop_back(); }
    } pop{context.chain};
    for (const auto& [builtInName, text] : builtIns) {
        if (name == builtInName) {
            map.Load(CMapBuiltInStream(text), context);
            return;
        }
    }
    bool loaded = false;
    try {
        loaded = CMapLoadFromFolders(name, context, [&](const IO::InputStreamPtr& s) { map.Load(s, context); });
    } catch (const Bast::Errors& e) {
        if (CMapHasStructureError(e)) throw;  // a usecmap loop or a chain too deep stays a structure error
        loaded = false;
    }
    if (!loaded) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, function, Bast::StrToWStr(name, L'?'));
}

}  // namespace

void ToUnicodeCMap::Load(const IO::InputStreamPtr& stream)
{
    CMapLoadContext context;
    Load(stream, context);
}

void ToUnicodeCMap::Load(const IO::InputStreamPtr& stream, CMapLoadContext& context)
{
    if (!stream) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Helpers::ToUnicodeCMap::Load");
    try {
        CMapParser parser(*this, CMapParser::Mode::ToUnicode, context);
        parser.Run(stream, 0, false);
        if (CMapYieldedNothing(*this, parent != nullptr))
            CORVANE_THROW(ERR_PDF_RESOURCE_DAMAGED, "Corvane::Varn::DAL::Helpers::ToUnicodeCMap::Load");
        BuildIndex();
        return;
    } catch (const Bast::Errors&) {
    }
    parent.reset();
    LoadDamaged(stream);
}

void ToUnicodeCMap::LoadDamaged(const IO::InputStreamPtr& stream)
{
    static const char* const function = "Corvane::Varn::DAL::Helpers::ToUnicodeCMap::LoadDamaged";
    try {
        if (!stream) CORVANE_THROW(ERR_WRONG_PARAM, function);
        std::int64_t start = -1;
        for (const char* word : {"begincodespacerange", "beginbfchar", "beginbfrange"}) {
            const std::int64_t at = stream->GetSize() > 0 ? stream->FindString(word, 0, stream->GetSize(), IO::InputStream::kForward) : -1;
            if (at >= 0 && (start < 0 || at < start)) start = at;
        }
        if (start < 0) CORVANE_THROW(ERR_PDF_RESOURCE_DAMAGED, function);
        CMapLoadContext context;
        CMapParser parser(*this, CMapParser::Mode::ToUnicodeDamaged, context);
        const bool ended = parser.Run(stream, start, true);
        // Cut short: what was read before the fault stays, if anything was.
        if (ended ? CMapYieldedNothing(*this, false) : EntryCount() == 0) CORVANE_THROW(ERR_PDF_RESOURCE_DAMAGED, function);
        BuildIndex();
    } catch (Bast::Errors& e) {
        ClearEntries();
        BuildIndex();
        if (e.LastCode() != GetErrorCodeName(ERR_PDF_RESOURCE_DAMAGED) || e.back().function != std::string_view(function))
            e.emplace_back(ToErrorInfo(ERR_PDF_RESOURCE_DAMAGED), function, __LINE__);
        throw;
    }
}

void ToUnicodeCMap::LoadStandard(const std::string& name)
{
    CMapLoadContext context;
    LoadStandard(name, context);
}

void ToUnicodeCMap::LoadStandard(const std::string& name, CMapLoadContext& context)
{
    CMapLoadStandard(*this, name, context, "Corvane::Varn::DAL::Helpers::ToUnicodeCMap::LoadStandard",
                     {{"Adobe-Identity-UCS2", kCMapIdentityUCS2}});
}

void CIDToUnicodeCMap::Load(const IO::InputStreamPtr& stream)
{
    CMapLoadContext context;
    Load(stream, context);
}

void CIDToUnicodeCMap::Load(const IO::InputStreamPtr& stream, CMapLoadContext& context)
{
    CMapLoadStrict(*this, CMapParser::Mode::CIDToUnicode, stream, context,
                   "Corvane::Varn::DAL::Helpers::CIDToUnicodeCMap::Load");
    BuildIndex();
}

void CIDToUnicodeCMap::LoadStandard(const std::string& name)
{
    CMapLoadContext context;
    LoadStandard(name, context);
}

void CIDToUnicodeCMap::LoadStandard(const std::string& name, CMapLoadContext& context)
{
    CMapLoadStandard(*this, name, context, "Corvane::Varn::DAL::Helpers::CIDToUnicodeCMap::LoadStandard",
                     {{"Adobe-Identity-UCS2", kCMapIdentityUCS2}});
}

void CIDToUnicodeCMap::LoadStandard(const std::string& registry, const std::string& ordering)
{
    CMapLoadContext context;
    LoadStandard(registry, ordering, context);
}

void CIDToUnicodeCMap::LoadStandard(const std::string& registry, const std::string& ordering,
                                    CMapLoadContext& context)
{
    LoadStandard(registry + "-" + ordering + "-UCS2", context);
}

void EncodingCMap::Load(const IO::InputStreamPtr& stream)
{
    CMapLoadContext context;
    Load(stream, context);
}

void EncodingCMap::Load(const IO::InputStreamPtr& stream, CMapLoadContext& context)
{
    CMapLoadStrict(*this, CMapParser::Mode::Encoding, stream, context, "Corvane::Varn::DAL::Helpers::EncodingCMap::Load");
    BuildIndex();
}

void EncodingCMap::LoadStandard(const std::string& name)
{
    CMapLoadContext context;
    LoadStandard(name, context);
}

void EncodingCMap::LoadStandard(const std::string& name, CMapLoadContext& context)
{
    CMapLoadStandard(*this, name, context, "Corvane::Varn::DAL::Helpers::EncodingCMap::LoadStandard",
                     {{"Identity-H", kCMapIdentityH}, {"Identity-V", kCMapIdentityV}});
}

}  // namespace Corvane::Varn::DAL::Helpers
