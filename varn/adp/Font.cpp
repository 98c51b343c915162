#include "varn/adp/Font.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Library.h"

namespace Corvane::Varn::ADP {

namespace {

// One entry of W (one value) or W2 (three).
struct Metric {
    std::uint32_t first = 0, last = 0;
    double v[3] = {};
};

COS::ObjectPtr ElementAt(const COS::Array& a, std::size_t i, Document& doc)
{
    return ResolveReference(false, a.Get(i), doc);
}

bool AsCID(const COS::ObjectPtr& e, std::uint32_t& out)
{
    if (!e || !e->IsNumber()) return false;
    try {
        const std::int64_t v = e->ToInt();
        if (v < 0 || v > std::numeric_limits<std::uint32_t>::max()) return false;
        out = static_cast<std::uint32_t>(v);
        return true;
    } catch (const Bast::Errors&) {
        return false;
    }
}

bool AsNumber(const COS::ObjectPtr& e, Document& doc, double& out)
{
    return e && e->IsNumber() && GetDouble(false, e, doc, out);
}

// Entries in file order, made into ranges that do not overlap, sorted by
// first CID: where entries overlap, the one given first holds. Each span
// of CIDs already taken is met once and merged into the entry that meets
// it, so the work grows with n log n however the entries lie.
std::vector<Metric> FirstEntryWins(std::vector<Metric> entries)
{
    std::vector<Metric> out;
    out.reserve(entries.size());
    std::map<std::uint32_t, std::uint32_t> taken;  // first -> last, apart
    for (const Metric& m : entries) {
        std::uint64_t next = m.first;  // the first CID not yet handled
        std::uint32_t spanFirst = m.first, spanLast = m.last;
        auto it = taken.upper_bound(m.first);
        if (it != taken.begin() && std::prev(it)->second >= m.first) --it;
        while (it != taken.end() && it->first <= m.last) {
            if (it->first > next) {
                Metric piece = m;
                piece.first = static_cast<std::uint32_t>(next);
                piece.last = it->first - 1;
                out.push_back(piece);
            }
            next = std::max<std::uint64_t>(next, std::uint64_t(it->second) + 1);
            spanFirst = std::min(spanFirst, it->first);
            spanLast = std::max(spanLast, it->second);
            it = taken.erase(it);
        }
        if (next <= m.last) {
            Metric piece = m;
            piece.first = static_cast<std::uint32_t>(next);
            out.push_back(piece);
        }
        taken.emplace(spanFirst, spanLast);
    }
    std::sort(out.begin(), out.end(), [](const Metric& x, const Metric& y) { return x.first < y.first; });
    return out;
}

// The entries of a W (n 1) or W2 (n 3) array in both forms, c [v ...] and
// c_first c_last v; an element of no use loses its own entry only (counted
// in skipped). Apart and sorted by first CID (see FirstEntryWins).
std::vector<Metric> ReadMetrics(Document& doc, const COS::ObjectPtr& value, std::size_t n, std::size_t& skipped)
{
    std::vector<Metric> out;
    const COS::ObjectPtr array = ResolveReference(false, value, doc);
    if (!array || !array->IsArray()) return out;
    const COS::Array& a = array->GetArray();
    std::size_t i = 0;
    while (i < a.Count()) {
        Metric m;
        if (!AsCID(ElementAt(a, i, doc), m.first)) {
            ++skipped, ++i;
            continue;
        }
        if (i + 1 >= a.Count()) {  // a lone CID at the end
            ++skipped;
            break;
        }
        const COS::ObjectPtr next = ElementAt(a, i + 1, doc);
        if (next && next->IsArray()) {
            const COS::Array& run = next->GetArray();
            std::uint64_t cid = m.first;
            for (std::size_t k = 0; k + n <= run.Count(); k += n, ++cid) {
                bool ok = cid <= std::numeric_limits<std::uint32_t>::max();
                for (std::size_t j = 0; j < n && ok; ++j) ok = AsNumber(ElementAt(run, k + j, doc), doc, m.v[j]);
                m.first = m.last = static_cast<std::uint32_t>(cid);
                if (ok) {
                    out.push_back(m);
                } else {
                    ++skipped;
                }
            }
            if (run.Count() % n != 0) ++skipped;
            i += 2;
            continue;
        }
        if (!AsCID(next, m.last)) {  // neither a run nor a range: both go
            ++skipped, i += 2;
            continue;
        }
        if (i + 2 + n > a.Count()) {  // an incomplete range at the end
            ++skipped;
            break;
        }
        bool ok = m.first <= m.last;
        for (std::size_t j = 0; j < n && ok; ++j) ok = AsNumber(ElementAt(a, i + 2 + j, doc), doc, m.v[j]);
        if (ok) {
            out.push_back(m);
        } else {
            ++skipped;
        }
        i += 2 + n;
    }
    return FirstEntryWins(std::move(out));
}

COS::ObjectPtr Real(double v)
{
    COS::ObjectPtr out;
    MakeDouble(out, v);
    return out;
}

// The shortest array of both forms: ranges as c_first c_last v, runs of
// consecutive single CIDs as c [v ...].
COS::ObjectPtr WriteMetrics(const std::vector<Metric>& list, std::size_t n)
{
    COS::ObjectPtr array = COS::NewArray();
    COS::Array& a = array->GetArray();
    for (std::size_t i = 0; i < list.size();) {
        const Metric& m = list[i];
        if (m.first != m.last) {
            a.PushBack(COS::NewObject(static_cast<std::int64_t>(m.first)));
            a.PushBack(COS::NewObject(static_cast<std::int64_t>(m.last)));
            for (std::size_t j = 0; j < n; ++j) a.PushBack(Real(m.v[j]));
            ++i;
            continue;
        }
        a.PushBack(COS::NewObject(static_cast<std::int64_t>(m.first)));
        COS::ObjectPtr run = COS::NewArray();
        std::size_t k = i;
        do {
            for (std::size_t j = 0; j < n; ++j) run->GetArray().PushBack(Real(list[k].v[j]));
            ++k;
        } while (k < list.size() && list[k].first == list[k].last &&
                 static_cast<std::uint64_t>(list[k].first) == static_cast<std::uint64_t>(list[k - 1].first) + 1);
        a.PushBack(std::move(run));
        i = k;
    }
    return array;
}

std::vector<Metric> ToMetrics(const std::vector<CIDWidthRange>& w)
{
    std::vector<Metric> out;
    out.reserve(w.size());
    for (const CIDWidthRange& r : w) out.push_back(Metric{r.First, r.Last, {r.Width, 0, 0}});
    return out;
}
std::vector<Metric> ToMetrics(const std::vector<CIDVerticalMetricsRange>& w)
{
    std::vector<Metric> out;
    out.reserve(w.size());
    for (const CIDVerticalMetricsRange& r : w) out.push_back(Metric{r.First, r.Last, {r.W1y, r.Vx, r.Vy}});
    return out;
}

bool DirectTypeIs(const COS::Object& o, std::string_view name)
{
    if (!o.IsDictionary()) return false;
    const COS::ObjectPtr& type = o.GetDictionary().Get("Type");
    return type && type->IsName() && type->Text() == name;
}

void Damaged(Bast::Errors& errors, const char* function, std::wstring what)
{
    errors.emplace_back(ToErrorInfo(ERR_PDF_OBJECT_DAMAGED), function, __LINE__, std::move(what));
}

}  // namespace

// ---------------------------------------------------------------- CID fonts

Dictionary_CID_Font::Dictionary_CID_Font(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
{
    static constexpr const char* fn = "Corvane::Varn::ADP::Dictionary_CID_Font::Dictionary_CID_Font";
    // A descendant font without Type is still the font its Type0 parent
    // names and is drawn as other readers draw it (ValidateKeys reports the
    // missing Type); a Type of another name is no font.
    CheckDictionaryType(doc, object, "Font", true, true);
    std::int32_t subtype = 0;
    if (!Detail::ReadChoice(ResolveReference(true, Value("Subtype"), doc), cidFontSubtypes, subtype))
        CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"Subtype");
    const COS::ObjectPtr base = ResolveReference(true, Value("BaseFont"), doc);
    if (!base || !base->IsName()) CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"BaseFont");
    ReadKeys(doc);

    for (const auto& [key, n] : {std::pair<const char*, std::size_t>{"W", 1}, {"W2", 3}}) {
        const COS::ObjectPtr value = Value(key);
        if (!value) continue;
        MarkRead(key);
        for (const Metric& m : ReadMetrics(doc, value, n, skipped)) {
            if (n == 1) {
                W.push_back(CIDWidthRange{m.first, m.last, m.v[0]});
            } else {
                W2.push_back(CIDVerticalMetricsRange{m.first, m.last, m.v[0], m.v[1], m.v[2]});
            }
        }
    }
    readW = W;
    readW2 = W2;

    const COS::ObjectPtr map = Value("CIDToGIDMap");
    if (!map) return;
    if (map->IsName()) {
        CIDToGIDMapName = map->Text();
    } else {
        CIDToGIDMap = GetSwapablePtr<Stream>(doc, map, true);
        if (!CIDToGIDMap && map->IsReference()) GetName(false, map, doc, CIDToGIDMapName);
    }
    readMapName = CIDToGIDMapName;
    if (CIDToGIDMap || !CIDToGIDMapName.empty()) MarkRead("CIDToGIDMap");
}

bool Dictionary_CID_Font::Accepts(const COS::Object& o, bool direct) noexcept
{
    if (!o.IsDictionary()) return false;
    return !direct || !o.GetDictionary().Get("Type") || DirectTypeIs(o, "Font");
}

void Dictionary_CID_Font::SaveRules(COS::Dictionary& dict) const
{
    if (W != readW) SaveValue(dict, "W", W.empty() ? COS::ObjectPtr() : WriteMetrics(ToMetrics(W), 1));
    if (W2 != readW2) SaveValue(dict, "W2", W2.empty() ? COS::ObjectPtr() : WriteMetrics(ToMetrics(W2), 3));
    COS::ObjectPtr map;
    if (!CIDToGIDMapName.empty()) {
        if (CIDToGIDMapName == readMapName) return;  // as read
        MakeName(map, CIDToGIDMapName);
    } else if (CIDToGIDMap) {
        map = Detail::WriteHandle(CIDToGIDMap);
    }
    SaveValue(dict, "CIDToGIDMap", std::move(map));
}

Bast::Errors Dictionary_CID_Font::CheckCIDToGIDMap() const
{
    static constexpr const char* fn = "Corvane::Varn::ADP::Dictionary_CID_Font::CheckCIDToGIDMap";
    static constexpr std::uint64_t kMostCIDs = 65536;
    Bast::Errors errors;
    if (!CIDToGIDMap) return errors;
    const std::uint64_t size = CIDToGIDMap->GetData().size();
    std::uint64_t highest = 0;
    bool any = false;
    for (const CIDWidthRange& r : W) highest = std::max<std::uint64_t>(highest, r.Last), any = true;
    for (const CIDVerticalMetricsRange& r : W2) highest = std::max<std::uint64_t>(highest, r.Last), any = true;
    const std::wstring sizeText = Bast::ToWStr(size);
    if (size % 2 != 0) Damaged(errors, fn, L"CIDToGIDMap odd length " + sizeText);
    if (size > 2 * kMostCIDs) Damaged(errors, fn, L"CIDToGIDMap length " + sizeText);
    if (any && highest < kMostCIDs && size < 2 * (highest + 1))
        Damaged(errors, fn, L"CIDToGIDMap length " + sizeText + L" below CID " + Bast::ToWStr(highest));
    return errors;
}

void Dictionary_CID_Font::Walk(TypedWalk& walk) const
{
    walk.Reach(CIDToGIDMap);
    Detail::EnterValueReferences(walk, GetSource(), {"Type", "Subtype", "BaseFont", "DW", "W", "DW2", "W2", "CIDToGIDMap"},
                                 "Dictionary_CID_Font");
}

// ---------------------------------------------------------------- fonts

Dictionary_Font::Dictionary_Font(Document& doc, const COS::ObjectPtr& object) : TypedDictionary(doc, object)
{
    const COS::ObjectPtr subtype = ResolveReference(true, Value("Subtype"), doc);
    std::int32_t v = 0;
    const bool known = subtype && subtype->IsName() && Detail::ReadChoice(subtype, fontSubtypes, v);
    ReadKeys(doc);
    if (!known) {
        // Such fonts are still drawn: a composite font tells itself by its
        // descendants, any other is taken for Type 1.
        Subtype = DescendantFonts ? FontSubtype::Type0 : FontSubtype::Type1;
        inferredSubtype = Subtype;
    }

    // Encoding, in one of its three forms: a name is told at once; a CMap
    // stream and an encoding dictionary by their factories, which look at a
    // referenced object without decoding it.
    const COS::ObjectPtr encoding = Value("Encoding");
    if (!encoding) return;
    if (encoding->IsName()) {
        Encoding = encoding->Text();
    } else {
        try {
            EncodingCMapStream = GetSwapablePtr<Stream_CMap>(doc, encoding);
            if (!EncodingCMapStream) EncodingDictionary = GetSwapablePtr<Dictionary_Encoding>(doc, encoding);
        } catch (const Bast::Errors&) {
            // A direct form that cannot be built stays in the source as it is.
        }
        if (!EncodingCMapStream && !EncodingDictionary && encoding->IsReference())
            GetName(false, encoding, doc, Encoding);
    }
    readEncoding = Encoding;
    if (EncodingCMapStream || EncodingDictionary || !Encoding.empty()) MarkRead("Encoding");
}

bool Dictionary_Font::Accepts(const COS::Object& o, bool direct) noexcept
{
    if (DirectTypeIs(o, "Font")) return true;
    // A direct font dictionary that leaves out its Type (some writers do) is
    // told by its Subtype, as an unchecked reference to one is taken; one
    // whose Type names anything else is no font. Checked references keep
    // to the Type.
    if (!direct || !o.IsDictionary()) return false;
    const COS::Dictionary& d = o.GetDictionary();
    if (d.Get("Type")) return false;
    const COS::ObjectPtr& subtype = d.Get("Subtype");
    return subtype && subtype->IsName();
}

void Dictionary_Font::SaveRules(COS::Dictionary& dict) const
{
    // A Subtype only inferred is no repair of the file.
    if (inferredSubtype && Subtype == *inferredSubtype) {
        if (COS::ObjectPtr value = Value("Subtype")) dict.Set("Subtype", std::move(value));
        else dict.Remove("Subtype");
    }
    // A new font's Widths come with both codes, also where they are the
    // keys' defaults.
    if (!GetSource() && !Widths.empty()) {
        dict.Set("FirstChar", COS::NewObject(FirstChar));
        dict.Set("LastChar", COS::NewObject(LastChar));
    }
    COS::ObjectPtr value;
    if (EncodingCMapStream) {
        value = Detail::WriteHandle(EncodingCMapStream);
    } else if (EncodingDictionary) {
        value = Detail::WriteHandle(EncodingDictionary);
    } else if (!Encoding.empty()) {
        if (Encoding == readEncoding) return;  // as read
        MakeName(value, Encoding);
    }
    SaveValue(dict, "Encoding", std::move(value));
}

Memory::SwapablePtr<Dictionary_CID_Font> Dictionary_Font::DescendantFont() const
{
    if (!DescendantFonts) return {};
    try {
        const auto& items = DescendantFonts->items;
        return items.size() == 1 ? items.front() : Memory::SwapablePtr<Dictionary_CID_Font>();
    } catch (const Bast::Errors&) {
        // A reference to something that is no array, or to an object that
        // cannot be read: the font has no descendant (written back as read).
        return {};
    }
}

bool Dictionary_Font::IsEmbedded() const
{
    if (Subtype == FontSubtype::Type3) return true;
    Memory::SwapablePtr<Dictionary_FontDescriptor> descriptor = FontDescriptor;
    if (Subtype == FontSubtype::Type0) {
        const Memory::SwapablePtr<Dictionary_CID_Font> descendant = DescendantFont();
        descriptor = descendant ? descendant->FontDescriptor : Memory::SwapablePtr<Dictionary_FontDescriptor>();
    }
    return descriptor && descriptor->HasFontFile();
}

Bast::Errors Dictionary_Font::CheckWidths() const
{
    static constexpr const char* fn = "Corvane::Varn::ADP::Dictionary_Font::CheckWidths";
    Bast::Errors errors;
    if (Widths.empty()) return errors;
    const bool firstOk = FirstChar >= 0 && FirstChar <= 255, lastOk = LastChar >= 0 && LastChar <= 255;
    if (!firstOk) Damaged(errors, fn, L"FirstChar " + Bast::ToWStr(FirstChar));
    if (!lastOk) Damaged(errors, fn, L"LastChar " + Bast::ToWStr(LastChar));
    if (firstOk && lastOk) {
        if (FirstChar > LastChar) {
            Damaged(errors, fn, L"LastChar " + Bast::ToWStr(LastChar) + L" below FirstChar " + Bast::ToWStr(FirstChar));
        } else if (static_cast<std::int64_t>(Widths.size()) != LastChar - FirstChar + 1) {
            Damaged(errors, fn, L"Widths " + Bast::ToWStr(Widths.size()) + L" for " +
                                    Bast::ToWStr(LastChar - FirstChar + 1) + L" codes");
        }
    }
    return errors;
}

std::optional<double> Dictionary_Font::WidthOf(std::int64_t code) const
{
    if (FirstChar < 0 || FirstChar > 255 || code < FirstChar || code > LastChar || code > 255) return std::nullopt;
    const auto index = static_cast<std::size_t>(code - FirstChar);
    if (index >= Widths.size()) return std::nullopt;
    return Widths[index];
}

void Dictionary_Font::Walk(TypedWalk& walk) const
{
    walk.Reach(EncodingDictionary);
    walk.Reach(EncodingCMapStream);
    // Values read into members of the font's own (Reach came first: a handle's
    // class names the object where there is one).
    Detail::EnterValueReferences(walk, GetSource(),
                                 {"Type", "Subtype", "BaseFont", "Encoding", "Name", "FirstChar", "LastChar", "Widths",
                                  "FontMatrix"},
                                 "Dictionary_Font");
}

}  // namespace Corvane::Varn::ADP
