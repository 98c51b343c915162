// tavro-tool cmap: loads a CMap (predefined by name, a file, or a stream of
// a PDF) and prints its header and the look-up of codes.

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

#include <boost/make_shared.hpp>

#include "bast/Strings.h"
#include "tools/Tool.h"
#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/cos/Document.h"
#include "varn/cos/Services.h"
#include "varn/dal/helpers/CMap.h"
#include "varn/io/Buffers.h"
#include "varn/io/File.h"

namespace {

using namespace Corvane;
using namespace Corvane::Varn::DAL::Helpers;
using Corvane::Bast::Errors;

// Loads a CMap from a predefined name, a file or a stream object of a PDF, then prints its header,
// its parent count and the look-up of codes. The CMap's text or name decides one of three kinds,
// and LoadedCMap carries that kind with the one matching map. CMapCommand picks the loader, reads
// the remaining arguments as codes and gathers the output in a string that is written at the end.
// The enumerator order matters, because CMapCommand uses the value as an index into its table of
// class names.
enum class CMapKind { Encoding, ToUnicode, CIDToUnicode };

std::string CMapHex(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        // The cast comes before the shift because char may be signed; byte E3 must give the
        // indexes 14 and 3.
        out.push_back(digits[static_cast<std::uint8_t>(c) >> 4]);
        out.push_back(digits[static_cast<std::uint8_t>(c) & 15]);
    }
    return out;
}

bool CMapParseHex(const std::string& text, std::string& out)
{
    // Takes an even count of 2 to 16 digits, that is codes of 1 to 8 bytes.
    if (text.empty() || text.size() % 2 != 0 || text.size() > 16) return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned v = 0;
        // sscanf alone would accept "4G" by reading just the 4, so both characters are also tested
        // as hex digits.
        if (std::sscanf(text.substr(i, 2).c_str(), "%2x", &v) != 1 || !std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
            return false;
        out.push_back(static_cast<char>(v));
    }
    return true;
}

// Prints UTF-16 units, not characters: U+1F600 comes out as " U+D83D U+DE00". The leading space
// separates the first unit from the length printed before it.
std::string CMapUnits(const std::u16string& text)
{
    std::string out;
    char buf[16];
    for (char16_t u : text) {
        std::snprintf(buf, sizeof buf, " U+%04X", static_cast<unsigned>(u));
        out += buf;
    }
    return out;
}

// The class a CMap text reads as: code-to-CID sections make an encoding map;
// text sections a text map (a collection's "-UCS2" map when named so).
CMapKind CMapKindOf(const std::string& text, const std::string& name)
{
    // Tested before the text sections, so a CMap that has both kinds is an encoding map.
    if (text.find("begincidrange") != std::string::npos || text.find("begincidchar") != std::string::npos ||
        text.find("beginnotdefrange") != std::string::npos)
        return CMapKind::Encoding;
    if (text.find("beginbfchar") != std::string::npos || text.find("beginbfrange") != std::string::npos) {
        // "Adobe-Japan1-UCS2" passes both tests; "Japan1-UCS2" lacks the prefix and gives a
        // ToUnicode map.
        const bool ucs2 = name.size() > 5 && name.compare(name.size() - 5, 5, "-UCS2") == 0 && name.rfind("Adobe-", 0) == 0;
        return ucs2 ? CMapKind::CIDToUnicode : CMapKind::ToUnicode;
    }
    // Text without any of these sections, empty text included, counts as an encoding map.
    return CMapKind::Encoding;
}

// The loaders set exactly one of the three pointers, the one that fits kind. CMapCommand uses the
// result of Base() without a null test, so a new loader must keep to this.
struct LoadedCMap {
    CMapKind kind = CMapKind::Encoding;
    EncodingCMap::Ptr encoding;
    ToUnicodeCMap::Ptr toUnicode;
    CIDToUnicodeCMap::Ptr cidToUnicode;
    const BasicCMap* Base() const
    {
        if (encoding) return encoding.get();
        if (toUnicode) return toUnicode.get();
        return cidToUnicode.get();
    }
};

LoadedCMap CMapLoadText(const std::string& text, const std::string& name)
{
    LoadedCMap m;
    m.kind = CMapKindOf(text, name);
    auto stream = std::make_shared<Varn::IO::ConstStringBuffer>(text);
    switch (m.kind) {
    case CMapKind::Encoding:
        m.encoding = boost::make_shared<EncodingCMap>();
        m.encoding->Load(stream);
        break;
    case CMapKind::ToUnicode:
        m.toUnicode = boost::make_shared<ToUnicodeCMap>();
        m.toUnicode->Load(stream);
        break;
    case CMapKind::CIDToUnicode:
        m.cidToUnicode = boost::make_shared<CIDToUnicodeCMap>();
        m.cidToUnicode->Load(stream);
        break;
    }
    return m;
}

std::string CMapReadFile(const std::wstring& path)
{
    Varn::IO::File file(path, false, true);
    const std::int64_t size = file.GetSize();
    // Checked before any text is read; a file of exactly kMaxCMapTextSize still passes.
    if (size > static_cast<std::int64_t>(kMaxCMapTextSize))
        CORVANE_THROW(Varn::ERR_PDF_RESOURCE_DAMAGED, "tavro-tool cmap", Bast::ToWStr(static_cast<long long>(size)));
    std::string text;
    if (size > 0) file.GetChars(0, static_cast<std::uint32_t>(size), text);
    return text;
}

// Settles the kind first, since each class has its own LoadStandard. The file text read here
// serves only that choice; the map itself is loaded by name.
LoadedCMap CMapLoadName(const std::string& name)
{
    LoadedCMap m;
    if (name == "Identity-H" || name == "Identity-V") {
        m.kind = CMapKind::Encoding;
    } else if (name == "Adobe-Identity-UCS2") {
        m.kind = CMapKind::CIDToUnicode;
    } else {
        std::string text;
        if (IsUsableCMapName(name)) {
            try {
                // A failed read is swallowed: text stays empty, the kind falls back to Encoding,
                // and LoadStandard still gets the name.
                text = CMapReadFile(Varn::COS::GetResourceFullPath(L"CMaps/" + Bast::StrToWStr(name, L'?'), false));
            } catch (const Errors&) {
            }
        }
        m.kind = CMapKindOf(text, name);
    }
    switch (m.kind) {
    case CMapKind::Encoding:
        m.encoding = boost::make_shared<EncodingCMap>();
        m.encoding->LoadStandard(name);
        break;
    case CMapKind::ToUnicode:
        m.toUnicode = boost::make_shared<ToUnicodeCMap>();
        m.toUnicode->LoadStandard(name);
        break;
    case CMapKind::CIDToUnicode:
        m.cidToUnicode = boost::make_shared<CIDToUnicodeCMap>();
        m.cidToUnicode->LoadStandard(name);
        break;
    }
    return m;
}

template <class Map>
std::vector<const Map*> CMapChain(const Map* m)
{
    std::vector<const Map*> chain;
    // The chain starts with the map itself and stops at 64 entries, so parents that form a loop
    // cannot hang it. The pointers own nothing; the starting map must outlive them.
    for (; m != nullptr && chain.size() < 64; m = m->Parent().get()) chain.push_back(m);
    return chain;
}

void CMapPrintCode(const LoadedCMap& m, const std::string& code, std::ostream& out)
{
    const std::string hex = CMapHex(code);
    if (m.encoding) {
        std::uint32_t len = 0, cid = 0;
        bool mapped = false;
        m.encoding->CharCode2CID(code, len, cid, mapped);
        if (mapped)
            out << hex << " " << len << " " << cid << "\n";
        else
            out << hex << " unmapped " << len << "\n";
        return;
    }
    std::u16string text;
    std::uint32_t len = 0;
    // Errors from a text look-up become an "unmapped" line, so the codes that follow are still
    // printed.
    try {
        if (m.toUnicode) {
            m.toUnicode->CharCode2Unicode(code, len, text);
        } else {
            std::uint32_t cid = 0;
            // Joins the bytes with the high one first: 01 02 gives 0x0102, CID 258.
            for (char c : code) cid = (cid << 8) | static_cast<std::uint8_t>(c);
            len = static_cast<std::uint32_t>(code.size());
            m.cidToUnicode->CID2Unicode(cid, text);
        }
        out << hex << " " << len << CMapUnits(text) << "\n";
    } catch (const Errors&) {
        // len is still 0 if the look-up threw before setting it; the size of the given code stands
        // in.
        out << hex << " unmapped " << (len != 0 ? len : code.size()) << "\n";
    }
}

int CMapCommand(const std::vector<std::string>& args, const std::optional<std::string>& password)
{
    if (args.empty()) return Tavro::Tool::Usage();
    std::size_t i = 0;
    LoadedCMap m;
    std::unique_ptr<Tavro::Tool::TypedSession> session;
    if (args[0] == "--file") {
        if (args.size() < 2) return Tavro::Tool::Usage();
        const std::string path = args[1];
        // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
        // the name.
        m = CMapLoadText(CMapReadFile(Bast::U8ToU16(path)), path.substr(path.find_last_of('/') + 1));
        i = 2;
    } else if (args[0] == "--object") {
        if (args.size() < 3) return Tavro::Tool::Usage();
        const std::string& num = args[2];
        // With at most 10 characters, all digits, std::stoull below can neither throw nor
        // overflow.
        if (num.empty() || num.size() > 10 || num.find_first_not_of("0123456789") != std::string::npos)
            return Tavro::Tool::Usage();
        session = std::make_unique<Tavro::Tool::TypedSession>(args[1], password);
        const std::uint64_t n = std::stoull(num);
        auto& doc = session->Doc();
        // The user gives only the object number, so its generation is looked up in the file
        // document.
        Varn::COS::ObjectPtr object = doc.GetCOSObject(Varn::COS::ObjID(n, doc.GetFileDocument().GetGeneration(n)));
        if (!object || !object->IsStream()) {
            std::cerr << "tavro-tool: object " << num << " is not a stream\n";
            return 1;
        }
        // With an empty name, text sections give a ToUnicode map, never a CIDToUnicode one.
        m = CMapLoadText(object->Text(), std::string());
        i = 3;
    } else {
        m = CMapLoadName(args[0]);
        i = 1;
    }
    bool dump = false;
    std::vector<std::string> codes;
    for (; i < args.size(); ++i) {
        // --dump may stand before, between or after the codes.
        if (args[i] == "--dump") {
            dump = true;
            continue;
        }
        std::string code;
        if (!CMapParseHex(args[i], code)) return Tavro::Tool::Usage();
        codes.push_back(code);
    }

    std::ostringstream out;
    const BasicCMap* base = m.Base();
    static const char* const classes[] = {"EncodingCMap", "ToUnicodeCMap", "CIDToUnicodeCMap"};
    out << "class " << classes[static_cast<int>(m.kind)] << "\n";
    // Only an encoding map can print 1; both text kinds print 0.
    out << "wmode " << (m.encoding && !m.encoding->IsHorizontal() ? 1 : 0) << "\n";
    out << "registry " << base->Registry() << "\n";
    out << "ordering " << base->Ordering() << "\n";
    out << "supplement " << base->Supplement() << "\n";
    // Look-ups walk the whole chain, so a dump compares maps that are
    // written differently; the counts differ between such forms.
    std::vector<const BasicCMap*> chain;
    // One of these three blocks fills the chain, as only one pointer is set. The map itself comes
    // first, hence the 1 taken off for the parent count.
    if (m.encoding)
        for (auto* p : CMapChain(m.encoding.get())) chain.push_back(p);
    if (m.toUnicode)
        for (auto* p : CMapChain(m.toUnicode.get())) chain.push_back(p);
    if (m.cidToUnicode)
        for (auto* p : CMapChain(m.cidToUnicode.get())) chain.push_back(p);
    if (!dump) {
        out << "codespace " << base->CodeSpaceRanges().size() << "\n";
        out << "entries " << base->EntryCount() << "\n";
    }
    out << "parents " << chain.size() - 1 << "\n";
    for (const std::string& code : codes) CMapPrintCode(m, code, out);
    if (dump) {
        // Walks 00 to FF, then 0000 to FFFF. Length is part of a code, so 41 and 0041 are tried
        // separately; in the second pass v = 0x8140 becomes the bytes 81 40.
        for (std::size_t n = 1; n <= 2; ++n) {
            const std::uint32_t count = n == 1 ? 256 : 65536;
            for (std::uint32_t v = 0; v < count; ++v) {
                std::string code;
                if (n == 2) code.push_back(static_cast<char>(v >> 8));
                code.push_back(static_cast<char>(v & 0xFF));
                // One matching range of the code's length, in any map of the chain, is enough, and
                // the code is printed once however many match. A covered code without a mapping
                // still gets its "unmapped" line.
                bool covered = false;
                for (const BasicCMap* c : chain)
                    for (const CSRange& r : c->CodeSpaceRanges())
                        if (r.Length() == n && r.Matches(code)) covered = true;
                if (covered) CMapPrintCode(m, code, out);
            }
        }
    }
    std::cout << out.str();
    return 0;
}

Tavro::Tool::CommandRegistration cmapReg(
    "cmap", &CMapCommand,
    "  cmap NAME | --file PATH | --object FILE NUM [--dump] [HEXCODE ...]\n"
    "                 a CMap's class, writing mode, collection, counts and parents, then per\n"
    "                 code HEX LEN CID, HEX LEN U+XXXX ... or HEX unmapped LEN; --dump walks\n"
    "                 every code of its code-space ranges of up to 2 bytes\n");

}  // namespace
