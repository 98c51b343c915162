// Reading CMap text: one loop over the objects of the text for the four
// loads, the sections they read, the built-in maps and the predefined maps of
// the "CMaps" data folders.
//
// The loop is no PostScript interpreter: only the keywords of the CMap
// resource format act. Entries that cannot be built are skipped and counted;
// a text that yields no range, no entry and no parent is damaged.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <optional>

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

// A usecmap loop or a chain too deep, somewhere in the records.
bool CMapHasStructureError(const Bast::Errors& e)
{
    const std::string code = GetErrorCodeName(ERR_PDF_STRUCTURE);
    return std::any_of(e.begin(), e.end(), [&](const Bast::Error& r) { return r.code == code; });
}


// ---- plain text -------------------------------------------------------------

// The predefined CMap files, and most embedded ones, are written in a small
// part of the object syntax: comments, names, hexadecimal and plain literal
// strings, numbers, keywords and flat arrays. A text made only of that is
// read by this scanner straight from its bytes, token by token, giving the
// same kinds and texts the object reader gives; anything else (a dictionary,
// an escape, a nested array, a "#" in a name, a syntax error) sends the
// whole text to the object reader.

class CMapPlainToken {
public:
    enum class Kind : std::uint8_t { Keyword, Name, String, Number, Array };

    const std::string& Text() const noexcept { return text; }
    bool IsKeyword() const noexcept { return kind == Kind::Keyword; }
    bool IsName() const noexcept { return kind == Kind::Name; }
    bool IsString() const noexcept { return kind == Kind::String; }
    bool IsNumber() const noexcept { return kind == Kind::Number; }
    bool IsArray() const noexcept { return kind == Kind::Array; }
    const std::vector<CMapPlainToken>& GetArray() const noexcept { return items; }
    // As the object reader's number would give it.
    std::int64_t ToInt() const
    {
        if (kind == Kind::Number && !text.empty() && text.size() <= 18 &&
            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            std::int64_t v = 0;
            for (char c : text) v = v * 10 + (c - '0');
            return v;
        }
        COS::Object o;
        if (kind == Kind::Number) o.SetKind(COS::Object::Kind::Number);
        o.Text() = text;
        return o.ToInt();
    }

private:
    friend class CMapPlainScanner;
    Kind kind = Kind::Keyword;
    std::string text;
    std::vector<CMapPlainToken> items;
};

class CMapPlainScanner {
public:
    CMapPlainScanner(const char* begin, const char* end) : p(begin), last(end) {}

    // The next token into out: 1, 0 at the end of the text, -1 for text the
    // scanner leaves to the object reader.
    int Next(CMapPlainToken& out) { return Token(out, false, true); }

    // Whether the scanner reads the rest of the text, from where it stands.
    bool ReadsRest() const { return Reads(p, last); }

    // Whether the scanner reads the whole text.
    static bool Reads(const char* begin, const char* end)
    {
        CMapPlainScanner s(begin, end);
        CMapPlainToken t;
        for (;;) {
            const int r = s.Token(t, false, false);
            if (r <= 0) return r == 0;
        }
    }

private:
    // White space 1, delimiters 2, hexadecimal digits their value + 16 (the
    // classes of the object syntax).
    static constexpr std::array<std::uint8_t, 256> kClass = [] {
        std::array<std::uint8_t, 256> c{};
        for (const char w : {'\0', '\t', '\n', '\f', '\r', ' '}) c[static_cast<unsigned char>(w)] = 1;
        for (const char d : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) c[static_cast<unsigned char>(d)] = 2;
        for (unsigned b = 0; b < 10; ++b) c['0' + b] = static_cast<std::uint8_t>(16 + b);
        for (unsigned b = 0; b < 6; ++b) c['a' + b] = c['A' + b] = static_cast<std::uint8_t>(26 + b);
        return c;
    }();
    static std::uint8_t Class(char c) noexcept { return kClass[static_cast<unsigned char>(c)]; }
    static bool White(char c) noexcept { return Class(c) == 1; }
    static bool Ends(char c) noexcept { return Class(c) == 1 || Class(c) == 2; }
    static bool NumberChar(char c) noexcept { return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-'; }

    // keep: the token's text is wanted (not only whether it can be read).
    int Token(CMapPlainToken& out, bool inArray, bool keep)
    {
        out.text.clear();
        out.items.clear();
        for (;;) {
            while (p != last && White(*p)) ++p;
            if (p == last) return 0;
            const char c = *p++;
            switch (c) {
            case '%':
                while (p != last && *p != '\r' && *p != '\n') ++p;
                if (p != last) ++p;
                continue;
            case ')':
            case '{':
            case '}':
                continue;
            case '(':
                return String(out, keep);
            case '/': {
                out.kind = CMapPlainToken::Kind::Name;
                const char* from = p;
                while (p != last && !Ends(*p)) {
                    if (*p == '#') return -1;
                    ++p;
                }
                if (keep) out.text.assign(from, p);
                return 1;
            }
            case '<':
                return HexString(out, keep);
            case '>':
                return -1;
            case '[':
                return inArray ? -1 : Array(out, keep);
            case ']':
                out.kind = CMapPlainToken::Kind::Keyword;
                out.text = "]";
                return 1;
            default:
                break;
            }
            const char* from = p - 1;
            bool numberChars = NumberChar(c);
            while (p != last && !Ends(*p)) numberChars = NumberChar(*p++) && numberChars;
            const std::string_view t(from, static_cast<std::size_t>(p - from));
            if (t == "true" || t == "false" || t == "null") return -1;
            out.kind = numberChars ? CMapPlainToken::Kind::Number : CMapPlainToken::Kind::Keyword;
            // (the array scan needs to know an element from the closing word)
            if (keep || !numberChars) out.text.assign(t);
            return 1;
        }
    }

    int String(CMapPlainToken& out, bool keep)
    {
        out.kind = CMapPlainToken::Kind::String;
        const char* from = p;
        int nesting = 1;
        while (p != last) {
            const char c = *p++;
            if (c == '\\' || c == '\r') return -1;
            if (c == '(') ++nesting;
            if (c == ')' && --nesting == 0) {
                if (keep) out.text.assign(from, p - 1);
                return 1;
            }
        }
        return -1;
    }

    int HexString(CMapPlainToken& out, bool keep)
    {
        if (p != last && *p == '<') return -1;
        out.kind = CMapPlainToken::Kind::String;
        for (;;) {
            while (p != last && White(*p)) ++p;
            if (p == last) return -1;
            if (*p == '>') {
                ++p;
                return 1;
            }
            const std::uint8_t hi = Class(*p++);
            while (p != last && White(*p)) ++p;
            if (p == last || hi < 16) return -1;
            const bool odd = *p == '>';
            const std::uint8_t lo = odd ? 16 : Class(*p);
            ++p;
            if (lo < 16) return -1;
            if (keep) out.text.push_back(static_cast<char>((hi - 16) * 16 + (lo - 16)));
            if (odd) return 1;
        }
    }

    // Numbers, strings and names only: keywords inside an array (a
    // reference's R among them) are the object reader's.
    int Array(CMapPlainToken& out, bool keep)
    {
        out.kind = CMapPlainToken::Kind::Array;
        for (;;) {
            CMapPlainToken item;
            const int r = Token(item, true, keep);
            if (r <= 0) return -1;
            if (item.IsKeyword()) return item.text == "]" ? 1 : -1;
            if (keep) out.items.push_back(std::move(item));
        }
    }

    const char* p;
    const char* last;
};

// Raised by the plain source at text its scanner leaves to the object reader.
struct CMapPlainUnreadable {};

// The two sources of the reading loop: Token is null at no token, and the
// end of the text raises as the object reader does. BeforeParent comes
// before a parent map is loaded.
struct CMapObjectSource {
    using Token = COS::ObjectPtr;
    static constexpr bool kObjects = true;
    Token Read() { return reader->Read(); }
    void BeforeParent() const {}
    std::unique_ptr<COS::Reader> reader;
    Token pending;
};

struct CMapPlainSource {
    using Token = std::optional<CMapPlainToken>;
    static constexpr bool kObjects = false;
    Token Read()
    {
        Token t{std::in_place};
        const int r = scanner.Next(*t);
        if (r > 0) return t;
        if (r == 0)
            CORVANE_THROW(ERR_OBJECT_NOT_FOUND, "Corvane::Varn::DAL::Helpers::CMapPlainSource::Read");
        throw CMapPlainUnreadable();
    }
    // A parent is loaded only when the whole text is the scanner's, so that
    // a text given back to the object reader has loaded none yet.
    void BeforeParent() const
    {
        if (!scanner.ReadsRest()) throw CMapPlainUnreadable();
    }
    CMapPlainScanner scanner;
    Token pending;
};

const std::string& CMapTokenText(const COS::ObjectPtr& o)
{
    return o->Text();
}

const std::string& CMapTokenText(const CMapPlainToken& t)
{
    return t.Text();
}

template <class T>
bool CMapIsSectionWord(const T& o)
{
    if (!o.IsKeyword()) return false;
    const std::string& t = o.Text();
    return (t.size() > 5 && t.compare(0, 5, "begin") == 0) || t.compare(0, 3, "end") == 0 || t == "usecmap";
}

std::atomic<bool> cmapPlainScanning{true};

}  // namespace

void SetCMapPlainScanning(bool on) noexcept
{
    cmapPlainScanning = on;
}

// The reading loop; a friend of the map classes.
class CMapParser {
public:
    enum class Mode { ToUnicode, ToUnicodeDamaged, CIDToUnicode, Encoding };

    CMapParser(BasicCMap& m, Mode md, CMapLoadContext& c) : map(m), mode(md), context(c) {}

    // Reads from start; true when endcmap ended the text. With tolerant set
    // the end of the text or a syntax error ends the loop without raising.
    bool Run(const IO::InputStreamPtr& stream, std::int64_t start, bool tolerant);

private:
    template <class S>
    static typename S::Token Next(S& s)
    {
        if (s.pending) {
            typename S::Token t = std::move(s.pending);
            s.pending = typename S::Token();
            return t;
        }
        return s.Read();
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

    template <class S>
    bool Loop(S& s, bool tolerant);
    void UseCMap(const std::string& name);
    template <class S>
    void SystemInfo(S& s);
    template <class S>
    void CodeSpace(S& s);
    template <class S>
    void BFCharSection(S& s);
    template <class S>
    void BFRangeSection(S& s);
    template <class S>
    void CIDSection(S& s, const char* end, bool chars, std::vector<CIDRange>* ranges);
    // The next object of a section's first position; null at its end.
    template <class S>
    typename S::Token First(S& s, const char* end);

    BasicCMap& map;
    Mode mode;
    CMapLoadContext& context;
};

template <class S>
typename S::Token CMapParser::First(S& s, const char* end)
{
    typename S::Token o = Next(s);
    if (o->Text() == end) return typename S::Token();
    if (CMapIsSectionWord(*o)) {  // a section left open: the loop takes the word
        s.pending = std::move(o);
        return typename S::Token();
    }
    return o;
}

bool CMapParser::Run(const IO::InputStreamPtr& stream, std::int64_t start, bool tolerant)
{
    // The indexes of an earlier load go with its entries, so that a load
    // that fails part way leaves no index over lists it cleared.
    map.ClearEntries();
    map.BuildIndex();
    const std::int64_t size = stream->GetSize();
    if (size > static_cast<std::int64_t>(kMaxCMapTextSize))
        CORVANE_THROW(ERR_PDF_RESOURCE_DAMAGED, "Corvane::Varn::DAL::Helpers::CMapParser::Run",
                      Bast::ToWStr(static_cast<long long>(size)));
    if (cmapPlainScanning && start >= 0 && start < size) {
        std::string text;
        stream->GetChars(start, static_cast<std::uint32_t>(size - start), text);
        const char* begin = text.data();
        const char* end = begin + text.size();
        if (static_cast<std::int64_t>(text.size()) == size - start) {
            // One pass: at text the scanner cannot read, the map goes back to
            // where it stood and the object reader starts over.
            const std::string registry = map.registry, ordering = map.ordering;
            const std::int32_t supplement = map.supplement;
            const bool horizontal = mode == Mode::Encoding && static_cast<EncodingCMap&>(map).horizontal;
            CMapPlainSource s{CMapPlainScanner(begin, end), {}};
            try {
                return Loop(s, tolerant);
            } catch (const CMapPlainUnreadable&) {
                map.ClearEntries();
                map.BuildIndex();
                map.registry = registry;
                map.ordering = ordering;
                map.supplement = supplement;
                if (mode == Mode::Encoding) static_cast<EncodingCMap&>(map).horizontal = horizontal;
            }
        }
    }
    CMapObjectSource s{std::make_unique<COS::Reader>(nullptr, 7, false, stream), nullptr};
    if (start > 0) s.reader->SetStreamPos(start);
    return Loop(s, tolerant);
}

template <class S>
bool CMapParser::Loop(S& s, bool tolerant)
{
    typename S::Token previous;
    bool ended = false;
    try {
        for (;;) {
            typename S::Token o = Next(s);
            const std::string& t = o->Text();
            if (t == "usecmap") {
                if (mode != Mode::ToUnicodeDamaged && previous && previous->IsName()) {
                    s.BeforeParent();
                    UseCMap(previous->Text());
                }
            } else if (t == "CIDSystemInfo" && mode == Mode::Encoding && o->IsName()) {
                SystemInfo(s);
            } else if (t == "endcmap") {
                ended = true;
                break;
            } else if (t == "WMode" && mode == Mode::Encoding) {
                typename S::Token v = Next(s);
                if (v->IsNumber()) {
                    try {
                        static_cast<EncodingCMap&>(map).horizontal = v->ToInt() == 0;
                    } catch (const Bast::Errors&) {
                        static_cast<EncodingCMap&>(map).horizontal = false;  // a number too large for 64 bits
                    }
                }
            } else if (t == "begincodespacerange") {
                CodeSpace(s);
            } else if (mode != Mode::Encoding && t == "beginbfchar") {
                BFCharSection(s);
            } else if (mode != Mode::Encoding && t == "beginbfrange") {
                BFRangeSection(s);
            } else if (mode == Mode::Encoding && t == "begincidchar") {
                CIDSection(s, "endcidchar", true, nullptr);
            } else if (mode == Mode::Encoding && t == "begincidrange") {
                CIDSection(s, "endcidrange", false, &static_cast<EncodingCMap&>(map).cidRanges);
            } else if (mode == Mode::Encoding && t == "beginnotdefrange") {
                CIDSection(s, "endnotdefrange", false, &static_cast<EncodingCMap&>(map).notdefRanges);
            }
            previous = std::move(o);
        }
    } catch (const Bast::Errors& e) {
        // A structure error (usecmap loop or depth) is never tolerated.
        if (!tolerant || CMapHasStructureError(e)) throw;
    }
    return ended;
}

namespace {

// Whether a predefined map may be read at its first use instead of now: a
// data folder has its file (no request to the application), and loading
// it now would not stop at a loop or at the chain's depth.
bool CMapReadableLater(const std::string& name, const CMapLoadContext& context)
{
    if (!IsUsableCMapName(name) || name == "Adobe-Identity-UCS2") return false;
    if (std::find(context.chain.begin(), context.chain.end(), name) != context.chain.end() ||
        context.chain.size() >= static_cast<std::size_t>(kMaxCMapChainDepth))
        return false;
    try {
        COS::GetResourceFullPath(L"CMaps/" + Bast::StrToWStr(name, L'?'), false);
        return true;
    } catch (const Bast::Errors&) {
        return false;
    }
}

}  // namespace

void CMapParser::UseCMap(const std::string& name)
{
    switch (mode) {
    case Mode::ToUnicode: {
        auto& own = static_cast<ToUnicodeCMap&>(map);
        own.parent.reset();
        own.pending.reset();
        if (CMapReadableLater(name, context)) {
            own.pending = std::make_unique<ToUnicodeCMap::PendingParent>();
            own.pending->name = name;
            own.pending->chain = context.chain;
            break;
        }
        auto parent = boost::make_shared<ToUnicodeCMap>();
        parent->LoadStandard(name, context);
        own.parent = std::move(parent);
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

template <class S>
void CMapParser::SystemInfo(S& s)
{
    auto take = [this](const std::string& key, const auto& value) {
        if (key == "Registry" && value.IsString()) map.registry = value.Text();
        if (key == "Ordering" && value.IsString()) map.ordering = value.Text();
        if (key == "Supplement" && value.IsNumber()) {
            try {
                map.supplement = static_cast<std::int32_t>(value.ToInt());
            } catch (const Bast::Errors&) {
            }
        }
    };
    typename S::Token o = Next(s);
    if constexpr (S::kObjects) {
        if (o->IsDictionary()) {  // written as a dictionary: take its entries and go on
            const COS::Dictionary& d = o->GetDictionary();
            for (const char* key : {"Registry", "Ordering", "Supplement"})
                if (COS::ObjectPtr v = d.Get(key)) take(key, *v);
            return;
        }
    }
    // The dict / begin / def / end form: up to "end", but never past the
    // start of a section.
    for (;; o = Next(s)) {
        if (o->Text() == "end") return;
        if (CMapIsSectionWord(*o) && o->Text() != "end") {
            s.pending = std::move(o);
            return;
        }
        if (o->IsName() && (o->Text() == "Registry" || o->Text() == "Ordering" || o->Text() == "Supplement")) {
            const std::string key = o->Text();
            typename S::Token v = Next(s);
            take(key, *v);
            if (CMapIsSectionWord(*v)) {
                s.pending = std::move(v);
                return;
            }
        }
    }
}

template <class S>
void CMapParser::CodeSpace(S& s)
{
    while (typename S::Token low = First(s, "endcodespacerange")) {
        typename S::Token high = Next(s);
        if (CMapIsSectionWord(*high)) {
            s.pending = std::move(high);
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

template <class S>
void CMapParser::BFCharSection(S& s)
{
    auto& m = static_cast<BFCMap&>(map);
    while (typename S::Token code = First(s, "endbfchar")) {
        typename S::Token dest = Next(s);
        if (CMapIsSectionWord(*dest)) {
            s.pending = std::move(dest);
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

template <class S>
void CMapParser::BFRangeSection(S& s)
{
    auto& m = static_cast<BFCMap&>(map);
    while (typename S::Token low = First(s, "endbfrange")) {
        typename S::Token high = Next(s);
        if (CMapIsSectionWord(*high)) {
            s.pending = std::move(high);
            return;
        }
        typename S::Token dest = Next(s);
        if (CMapIsSectionWord(*dest)) {
            s.pending = std::move(dest);
            return;
        }
        if (!UsableCode(low->Text()) || high->Text().size() != low->Text().size()) {
            ++map.skipped;
            continue;
        }
        if (dest->IsArray()) {
            std::string code = low->Text();
            for (const auto& element : dest->GetArray()) {
                if (!Room()) break;
                const std::string& text = CMapTokenText(element);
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

template <class S>
void CMapParser::CIDSection(S& s, const char* end, bool chars, std::vector<CIDRange>* ranges)
{
    auto& m = static_cast<EncodingCMap&>(map);
    while (typename S::Token low = First(s, end)) {
        typename S::Token high = low;
        if (!chars) {
            high = Next(s);
            if (CMapIsSectionWord(*high)) {
                s.pending = std::move(high);
                return;
            }
        }
        typename S::Token cid = Next(s);
        if (CMapIsSectionWord(*cid)) {
            s.pending = std::move(cid);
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
        if (CMapYieldedNothing(*this, HasParent()))
            CORVANE_THROW(ERR_PDF_RESOURCE_DAMAGED, "Corvane::Varn::DAL::Helpers::ToUnicodeCMap::Load");
        BuildIndex();
        return;
    } catch (const Bast::Errors&) {
    }
    parent.reset();
    pending.reset();
    LoadDamaged(stream);
}

const ToUnicodeCMap::Ptr& ToUnicodeCMap::Parent() const
{
    if (pending) {
        std::call_once(pending->read, [this] {
            auto p = boost::make_shared<ToUnicodeCMap>();
            CMapLoadContext context;
            context.chain = pending->chain;
            try {
                p->LoadStandard(pending->name, context);
                parent = std::move(p);
            } catch (const Bast::Errors&) {
                // Removed or damaged since it was named: the codes it would
                // have mapped stay unmapped.
            }
        });
    }
    return parent;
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
