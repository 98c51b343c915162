// Reading indirect objects from the file and from object streams, with the
// cache of decoded object streams.

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "varn/Errors.h"
#include "varn/cos/CharClass.h"
#include "varn/cos/Document.h"
#include "varn/cos/DocumentInternal.h"
#include "varn/cos/Reader.h"
#include "varn/io/Buffers.h"

namespace Corvane::Varn::COS {

namespace {

constexpr const char* kReadObject = "Corvane::Varn::COS::Document::ReadIndirectObjectInternal";

// Indirect objects read inside one another (a stream's Length, an object
// stream, a filter parameter); real files need two or three.
constexpr std::size_t kMaxReadDepth = 32;

}  // namespace


// Marks an object as being read for the guard's lifetime.
struct Document::ReadGuard {
    ReadGuard(Document& d, std::uint64_t number) : doc(d)
    {
        if (doc.readStack.size() >= kMaxReadDepth)
            CORVANE_THROW(ERR_PDF_STRUCTURE, kReadObject, L"nesting", Bast::ToWStr(static_cast<unsigned long long>(number)));
        if (std::find(doc.readStack.begin(), doc.readStack.end(), number) != doc.readStack.end())
            CORVANE_THROW(ERR_PDF_STRUCTURE, kReadObject, L"cycle", Bast::ToWStr(static_cast<unsigned long long>(number)));
        doc.readStack.push_back(number);
    }
    ~ReadGuard() { doc.readStack.pop_back(); }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;
    Document& doc;
};

ObjectPtr Document::ReadIndirectObjectInternal(const ObjID& id, bool allowStructural, bool skipData, bool decrypt)
{
    if (!id.IsValid()) CORVANE_THROW(ERR_WRONG_PARAM, kReadObject);
    if (!allowStructural && IsStructural(id.number))
        CORVANE_THROW(ERR_OBJECT_NOT_FOUND, kReadObject, Bast::ToWStr(static_cast<unsigned long long>(id.number)));
    ReadGuard guard(*this, id.number);
    // The Encrypt dictionary itself is never encrypted.
    if (decrypt && encryptObject && encryptObject->IsReference() && encryptObject->GetID() == id) decrypt = false;
    const ObjectTable::Entry entry = table.GetInUse(id);
    if (entry.container != 0) return ReadFromObjectStream(id, entry, skipData);
    if (ObjectPtr object = ReadFromFile(id, entry, skipData, decrypt)) return object;
    // The header at the table's offset is another object's: the offsets are
    // wrong, so the table is rebuilt once from the file itself.
    if (TryRepair()) {
        const ObjectTable::Entry repaired = table.GetInUse(id);
        if (repaired.container != 0) return ReadFromObjectStream(id, repaired, skipData);
        if (ObjectPtr object = ReadFromFile(id, repaired, skipData, decrypt)) return object;
    }
    CORVANE_THROW(ERR_PDF_STRUCTURE, kReadObject, Bast::ToWStr(static_cast<unsigned long long>(id.number)),
                  Bast::ToWStr(static_cast<unsigned>(id.generation)));
}

// Null when the bytes at the entry's offset are not this object's header.
ObjectPtr Document::ReadFromFile(const ObjID& id, const ObjectTable::Entry& entry, bool skipData, bool decrypt)
{
    // An entry made in this session that no save has written yet.
    if (entry.position == 0)
        CORVANE_THROW(ERR_OBJECT_NOT_FOUND, kReadObject, Bast::ToWStr(static_cast<unsigned long long>(id.number)));
    if (entry.position >= static_cast<std::uint64_t>(stream->GetSize())) return nullptr;
    auto reader = MakeReader(stream);
    reader->SetStreamPos(static_cast<std::int64_t>(entry.position));
    reader->SetCurrentObject(id);
    reader->SetLimit(RebuiltObjectEnd(entry.position));
    std::uint64_t number = 0, generation = 0;
    {
        auto n = reader->TryRead();
        auto g = n ? reader->TryRead() : nullptr;
        auto k = g ? reader->TryRead() : nullptr;
        if (!n || !g || !k || !Detail::ToUnsigned(*n, number) || number != id.number ||
            !Detail::ToUnsigned(*g, generation) || generation != id.generation || !k->IsKeyword("obj"))
            return nullptr;
    }
    ObjectPtr object = reader->Read(skipData, true);
    if (reader->DataCut()) damagedObjects.insert(id.number);
    if (object->IsKeyword()) {
        // "n g obj endobj" holds no value: the null object.
        if (strict && !object->IsKeyword("endobj")) CORVANE_THROW(ERR_PDF_SYNTAX, kReadObject, Bast::ToWStr(object->Text()));
        object = NewNull();
    } else if (strict) {
        auto end = reader->TryRead();
        if (!end || !end->IsKeyword("endobj"))
            CORVANE_THROW(ERR_PDF_STRUCTURE, kReadObject, Bast::ToWStr(static_cast<unsigned long long>(id.number)));
    }
    RemoveDanglingReferences(*object);
    if (decrypt) DecryptObjectData(*object, id);
    return object;
}

namespace {

// Steps over the bytes of an object header and a dictionary the way Reader
// would parse them, for the plainest syntax only: names without escapes,
// numbers, true, false, null, references, arrays and dictionaries. Every
// other byte or token makes it give up, so that where it answers, the
// reader's parse has the same entries with the same values. The values of
// the keys asked for are built on the way as the reader builds them (the
// same kinds, texts and identifiers; a null dropped from a dictionary and
// kept in an array); the others are only stepped over. The bytes are the
// start of the object's range; final when they are all of it (else running
// into their end gives up too, and says so).
class FlatPageScanner;
class EntryScanner {
    friend class FlatPageScanner;

public:
    struct Entry {
        std::string_view key;  // one of the keys asked for
        ObjectPtr value;       // never null
    };
    // What one thread's scans reuse from one object to the next: the bytes
    // read, the entries found, the elements of the arrays being built.
    struct Scratch {
        std::string bytes;
        std::vector<Entry> entries;
        std::vector<ObjectPtr> elements;
        // Lets go of the objects, and of storage a huge object left behind.
        void Release() noexcept
        {
            entries.clear();
            elements.clear();
            if (bytes.capacity() > kKeptBytes) std::string().swap(bytes);
            if (elements.capacity() > kKeptElements) std::vector<ObjectPtr>().swap(elements);
        }
        static constexpr std::size_t kKeptBytes = 1 << 16, kKeptElements = 1 << 12;
    };

    EntryScanner(std::string_view bytes, bool final, std::span<const std::string_view> keys, Scratch& scratch)
        : bytes(bytes), s(reinterpret_cast<const std::uint8_t*>(bytes.data())),
          end(static_cast<std::int64_t>(bytes.size())), final(final), keys(keys),
          entries(scratch.entries), elements(scratch.elements)
    {
        entries.clear();
        elements.clear();
        for (std::size_t i = 0; i < keys.size() && !slotsShared; ++i) {
            std::uint8_t& slot = slots[Slot(keys[i])];
            slotsShared = keys.size() >= 255 || slot != 0;
            slot = static_cast<std::uint8_t>(i + 1);
        }
    }
    // A scan that builds nothing: the asked keys' values go to flat, keys
    // being the page-tree keys in PageTreeEntries::Key order.
    EntryScanner(std::string_view bytes, bool final, std::span<const std::string_view> keys, Scratch& scratch,
                 PageTreeEntries& flat)
        : EntryScanner(bytes, final, keys, scratch)
    {
        this->flat = &flat;
        flat = PageTreeEntries();
    }

    // "id obj" and the dictionary after it.
    bool Run(const ObjID& id)
    {
        std::uint64_t number = 0, generation = 0;
        if (!SkipSpace() || !Unsigned(number) || number != id.number || !Space() || !Unsigned(generation) ||
            generation != id.generation || !Space())
            return false;
        if (!(Has(p + 3) && bytes.substr(static_cast<std::size_t>(p), 3) == "obj" && !Regular(Byte(p + 3))))
            return false;
        p += 3;
        if (!SkipSpace() || !(Has(p + 1) && Byte(p) == '<' && Byte(p + 1) == '<')) return false;
        p += 2;
        return Dictionary(1, nullptr);
    }
    std::vector<Entry>& Entries() noexcept { return entries; }
    // Whether the scan gave up at the end of bytes that are not all.
    bool RanOut() const noexcept { return ranOut && !final; }

private:
    static constexpr int kMaxDepth = 32;
    // The byte classes in one table, as bits: white space, delimiters, and
    // of the regular bytes the digits, the other bytes of numbers (. + -),
    // and the rest ('#' among them, also marked on its own).
    enum : std::uint8_t { kSpace = 1, kDelimiter = 2, kDigit = 4, kSign = 8, kOther = 16, kHash = 32 };
    static constexpr std::array<std::uint8_t, 256> kClasses = [] {
        std::array<std::uint8_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const auto c = static_cast<unsigned char>(b);
            t[b] = COS::IsWhiteSpace(c)       ? kSpace
                   : COS::IsDelimiter(c)      ? kDelimiter
                   : c >= '0' && c <= '9'     ? kDigit
                   : c == '.' || c == '+' || c == '-' ? kSign
                   : c == '#'                 ? kOther | kHash
                                              : kOther;
        }
        return t;
    }();
    static bool White(std::uint8_t b) noexcept { return kClasses[b] & kSpace; }
    // The end of the plain decimal digits at q in s (up to end), their value
    // into value.
    [[gnu::always_inline]] static std::int64_t DigitsEnd(const std::uint8_t* s, std::int64_t q, std::int64_t end,
                                                         std::uint64_t& value) noexcept
    {
        std::uint64_t v = 0;
        while (q < end && s[q] >= '0' && s[q] <= '9') v = v * 10 + (s[q++] - '0');
        value = v;
        return q;
    }
    // The end of the token at q in s (up to end): the next white space or
    // delimiter. classes gathers the classes of its bytes; number its value,
    // of use only when they are all digits.
    [[gnu::always_inline]] static std::int64_t TokenEnd(const std::uint8_t* s, std::int64_t q, std::int64_t end,
                                                        std::uint8_t& classes, std::uint64_t& number) noexcept
    {
        for (; q < end; ++q) {
            const std::uint8_t b = s[q];
            const std::uint8_t k = kClasses[b];
            if (k & (kSpace | kDelimiter)) break;
            classes |= k;
            number = number * 10 + static_cast<std::uint64_t>(b - '0');
        }
        return q;
    }
    static bool Regular(std::uint8_t b) noexcept { return !(kClasses[b] & (kSpace | kDelimiter)); }

    bool Has(std::int64_t at) noexcept
    {
        if (at < end) [[likely]]
            return true;
        ranOut = true;
        return false;
    }
    std::uint8_t Byte(std::int64_t at) const noexcept { return s[at]; }
    std::string_view Bytes(std::int64_t from, std::int64_t to) const noexcept
    {
        return bytes.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    }
    // The first position from at on that is not white space (end at the end, which counts as running into it).
    std::int64_t SpaceEnd(std::int64_t at) noexcept
    {
        const std::uint8_t* const data = s;
        const std::int64_t last = end;
        while (at < last && White(data[at])) ++at;
        if (at >= last) ranOut = true;
        return at;
    }
    // A fresh object of a kind with the given text, as the reader makes its tokens.
    static ObjectPtr Token(Object::Kind kind, std::string_view text)
    {
        ObjectPtr object = std::make_shared<Object>();
        object->SetKind(kind);
        object->Text().assign(text.data(), text.size());
        return object;
    }
    // White space; false at a comment.
    bool SkipSpace() noexcept
    {
        p = SpaceEnd(p);
        return p >= end || s[p] != '%';
    }
    // At least one byte of white space, and the rest of it.
    bool Space() noexcept
    {
        if (!(Has(p) && White(Byte(p)))) return false;
        return SkipSpace();
    }
    // Plain decimal digits that end at white space (the reader's ToUnsigned).
    bool Unsigned(std::uint64_t& out) noexcept
    {
        const std::int64_t start = p;
        std::uint64_t v = 0;
        const std::int64_t q = DigitsEnd(s, p, end, v);
        p = q;
        if (!Has(q) || q == start || q - start > 19 || Regular(s[q])) return false;
        out = v;
        return true;
    }
    // A name without escapes after its "/", into name.
    bool Name() noexcept
    {
        const std::int64_t start = ++p;
        const std::uint8_t* const data = s;
        const std::int64_t last = end;
        std::int64_t q = start;
        // Four plain bytes at a time, then the last ones one by one.
        constexpr std::uint8_t kStop = kSpace | kDelimiter | kHash;
        while (last - q >= 4 &&
               !((kClasses[data[q]] | kClasses[data[q + 1]] | kClasses[data[q + 2]] | kClasses[data[q + 3]]) & kStop))
            q += 4;
        for (; q < last; ++q) {
            const std::uint8_t c = kClasses[data[q]];
            if (c & (kSpace | kDelimiter)) break;
            if (c & kHash) {
                p = q;
                return false;
            }
        }
        p = q;
        name = Bytes(start, q);
        return Has(q) && !name.empty();
    }
    // Whether "N G R" follows the digits just read (the reader's test), and
    // if so the position past the R and the generation's value.
    bool Reference(std::size_t digits, std::uint64_t& generation) noexcept
    {
        std::int64_t q = p;
        if (!(Has(q) && White(s[q]))) return false;
        q = SpaceEnd(q + 1);
        const std::int64_t genStart = q;
        std::uint64_t g = 0;
        q = DigitsEnd(s, q, end, g);
        if (!Has(q) || q == genStart || !White(s[q])) return false;
        q = SpaceEnd(q + 1);
        if (!(Has(q + 1) && s[q] == 'R' && !Regular(s[q + 1]))) return false;
        // Numbers the reader's conversion might refuse are left to it.
        if (digits > 18 || q - genStart > 5) {
            refused = true;
            return false;
        }
        generation = g;
        p = q + 1;
        return true;
    }
    // One value; built into out when out is given.
    bool Value(int depth, ObjectPtr* out)
    {
        if (!SkipSpace() || !Has(p)) return false;
        const std::uint8_t c = s[p];
        scalar = Object::Kind::Keyword;  // a container, unless a scalar says otherwise
        if (c == '/') {
            if (!Name()) return false;
            if (out) *out = Token(Object::Kind::Name, name);
            scalar = Object::Kind::Name;
            return true;
        }
        if (c == '[') {
            ++p;
            const bool ok = Array(depth + 1, out);
            scalar = Object::Kind::Keyword;
            return ok;
        }
        if (c == '<') {
            if (!(Has(p + 1) && s[p + 1] == '<')) return false;
            p += 2;
            const bool ok = Dictionary(depth + 1, out);
            scalar = Object::Kind::Keyword;
            return ok;
        }
        if (!Regular(c)) return false;
        // The token's bytes up to the next white space or delimiter, with the classes of all of them gathered.
        const std::int64_t start = p;
        std::uint8_t classes = 0;
        std::uint64_t number = 0;
        std::int64_t q = TokenEnd(s, p, end, classes, number);
        p = q;
        if (!Has(q)) return false;
        if (!(classes & (kSign | kOther))) {
            std::uint64_t generation = 0;
            if (Reference(static_cast<std::size_t>(p - start), generation)) {
                // The reader keeps the low 16 bits of the generation.
                reference = ObjID(number, static_cast<std::uint16_t>(generation));
                if (out) *out = std::make_shared<Object>(reference);
                scalar = Object::Kind::Reference;
                return true;
            }
            if (refused) return false;
            if (out) *out = Token(Object::Kind::Number, Bytes(start, p));
            scalar = Object::Kind::Number;
            return true;
        }
        const std::string_view word = Bytes(start, p);
        if (!(classes & kOther)) {
            if (out) *out = Token(Object::Kind::Number, word);
            scalar = Object::Kind::Number;
            return true;
        }
        if (word == "true" || word == "false") {
            if (out) *out = Token(Object::Kind::Boolean, word);
            scalar = Object::Kind::Boolean;
            return true;
        }
        if (word != "null") return false;
        if (out) *out = NewNull();
        scalar = Object::Kind::Null;
        return true;
    }
    // The elements of an array after its "["; built into out when out is
    // given, its elements gathered first so that the array is sized once.
    bool Array(int depth, ObjectPtr* out)
    {
        if (depth > kMaxDepth) return false;
        const std::size_t first = elements.size();
        for (;;) {
            if (!SkipSpace() || !Has(p)) return false;
            if (s[p] == ']') {
                ++p;
                break;
            }
            ObjectPtr element;
            const std::int64_t from = p;
            if (!Value(depth, out ? &element : nullptr)) return false;
            if (out) elements.push_back(std::move(element));
            // The elements of a box being held flat: numbers kept by text.
            if (collecting && depth == 2) {
                if (scalar == Object::Kind::Number && collected < 4)
                    numbers[collected] = Bytes(from, p);
                else
                    plainNumbers = false;
                ++collected;
            }
        }
        if (!out) return true;
        *out = NewArray();
        COS::Array& array = (*out)->GetArray();
        array.Reserve(elements.size() - first);
        for (std::size_t i = first; i < elements.size(); ++i) array.PushBack(std::move(elements[i]));
        elements.resize(first);
        return true;
    }
    // The slot of a name (never empty) among the asked keys'.
    static std::size_t Slot(std::string_view k) noexcept
    {
        return (k.size() + static_cast<std::uint8_t>(k.front()) * 3u + static_cast<std::uint8_t>(k.back())) &
               (kSlots - 1);
    }
    static bool Same(std::string_view a, std::string_view b) noexcept
    {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    // Which asked key the last name is, or null: the one key in its slot,
    // or where keys share slots the last of them that it is.
    const std::string_view* Wanted() const noexcept
    {
        if (!slotsShared) {
            const std::uint8_t slot = slots[Slot(name)];
            return slot != 0 && Same(keys[slot - 1u], name) ? &keys[slot - 1u] : nullptr;
        }
        const std::string_view* found = nullptr;
        for (const std::string_view& k : keys)
            if (Same(k, name)) found = &k;
        return found;
    }
    // The entries of a dictionary after its "<<". At depth 1 (the object's own dictionary) the asked keys' values go
    // to entries; below it the dictionary is built into out when out is given.
    bool Dictionary(int depth, ObjectPtr* out)
    {
        if (depth > kMaxDepth) return false;
        COS::Dictionary* dict = nullptr;
        if (out) {
            *out = NewDictionary();
            dict = &(*out)->GetDictionary();
        }
        for (;;) {
            if (!SkipSpace() || !Has(p)) return false;
            const std::uint8_t c = s[p];
            if (c == '>') {
                if (!(Has(p + 1) && s[p + 1] == '>')) return false;
                p += 2;
                // A dictionary that "stream" may follow is left to the reader.
                const std::int64_t q = SpaceEnd(p);
                if (q >= end) return final;
                return s[q] != 's';
            }
            if (c != '/' || !Name()) return false;
            const std::string_view* wanted = depth == 1 ? Wanted() : nullptr;
            const std::string_view key = name;
            if (!SkipSpace()) return false;
            if (flat && wanted) {
                if (!FlatEntry(static_cast<std::size_t>(wanted - keys.data()), depth)) return false;
                continue;
            }
            ObjectPtr value;
            if (!Value(depth, wanted || dict ? &value : nullptr)) return false;
            if (wanted) entries.push_back(Entry{*wanted, std::move(value)});
            else if (dict && !value->IsNull()) dict->Set(key, std::move(value));
        }
    }
    // Up to 18 decimal digits and nothing else: a whole number that ToInt
    // (and ToDouble, through it) reads exactly, without a sign or a point.
    static bool PlainDigits(std::string_view text, std::uint64_t& out) noexcept
    {
        if (text.empty() || text.size() > 18) return false;
        std::uint64_t v = 0;
        for (const char c : text) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + static_cast<std::uint64_t>(c - '0');
        }
        out = v;
        return true;
    }
    // A number's value as Object::ToDouble (or ToInt) reads its text; false where that raises.
    static bool NumberValue(std::string_view text, double& out)
    {
        if (std::uint64_t v = 0; PlainDigits(text, v)) {
            out = static_cast<double>(v);
            return true;
        }
        try {
            Object n;
            n.SetKind(Object::Kind::Number);
            n.Text().assign(text.data(), text.size());
            out = n.ToDouble();
            return true;
        } catch (const Bast::Errors&) {
            return false;
        }
    }
    static bool IntegerValue(std::string_view text, std::int64_t& out)
    {
        if (std::uint64_t v = 0; PlainDigits(text, v)) {
            out = static_cast<std::int64_t>(v);
            return true;
        }
        try {
            Object n;
            n.SetKind(Object::Kind::Number);
            n.Text().assign(text.data(), text.size());
            out = n.ToInt();
            return true;
        } catch (const Bast::Errors&) {
            return false;
        }
    }
    // One asked key's value, stepped over and held flat under its index k. False for a key given twice and a Type
    // that is neither absent nor a name: the flat form does not vouch for those.
    bool FlatEntry(std::size_t k, int depth)
    {
        using E = PageTreeEntries;
        if (k >= E::kKeys || (seen & (1u << k))) return false;
        seen |= 1u << k;
        collecting = k == E::kMediaBox || k == E::kCropBox;
        collected = 0;
        plainNumbers = true;
        const std::int64_t from = p;
        const bool ok = Value(depth, nullptr);
        collecting = false;
        if (!ok) return false;
        E::Kind kind = E::Kind::Other;
        const std::uint8_t c = Byte(from);
        if (c == '[') {
            kind = E::Kind::Array;
            std::int64_t q = from + 1;
            while (q < p && White(Byte(q))) ++q;
            flat->emptyArray[k] = q < p && Byte(q) == ']';
            if ((k == E::kMediaBox || k == E::kCropBox) && plainNumbers && collected == 4) {
                const std::size_t b = k == E::kMediaBox ? 0 : 1;
                bool plain = true;
                for (std::size_t i = 0; i < 4 && plain; ++i) plain = NumberValue(numbers[i], flat->box[b][i]);
                flat->boxPlain[b] = plain;
            }
        } else if (c == '<') {
            kind = E::Kind::Other;
        } else {
            switch (scalar) {
            case Object::Kind::Name: {
                kind = E::Kind::Name;
                if (k == E::kType) {
                    const std::string_view text = Bytes(from + 1, p);
                    flat->typeName = text == "Page"    ? E::TypeName::Page
                                     : text == "Pages" ? E::TypeName::Pages
                                                       : E::TypeName::Other;
                }
                break;
            }
            case Object::Kind::Reference:
                kind = E::Kind::Reference;
                flat->ids[k] = reference;
                break;
            case Object::Kind::Number:
                kind = E::Kind::Number;
                if (k == E::kRotate) flat->rotatePlain = IntegerValue(Bytes(from, p), flat->rotate);
                break;
            case Object::Kind::Null:
                kind = E::Kind::Absent;
                break;
            default:
                kind = E::Kind::Other;
                break;
            }
        }
        if (k == E::kType && kind != E::Kind::Absent && kind != E::Kind::Name) return false;
        flat->kinds[k] = kind;
        return true;
    }

    std::string_view bytes;
    const std::uint8_t* const s;  // bytes' data
    std::int64_t p = 0;
    const std::int64_t end;
    const bool final;
    std::span<const std::string_view> keys;
    // The asked keys by Slot: each one's index + 1, 0 for none; shared when
    // two keys have the same slot (or there are too many to number).
    static constexpr std::size_t kSlots = 64;
    std::array<std::uint8_t, kSlots> slots{};
    bool slotsShared = false;
    std::vector<Entry>& entries;
    std::vector<ObjectPtr>& elements;  // of the arrays being built, innermost last
    std::string_view name;  // the last name stepped over, in bytes
    bool refused = false;
    bool ranOut = false;
    // The flat scan's state: what the last value was when a scalar (Keyword for a container), the last reference, the
    // asked keys seen, and the numbers of a box array being stepped over.
    PageTreeEntries* flat = nullptr;
    Object::Kind scalar = Object::Kind::Keyword;
    ObjID reference;
    std::uint32_t seen = 0;
    bool collecting = false, plainNumbers = true;
    std::size_t collected = 0;
    std::array<std::string_view, 4> numbers{};
};

// The flat scan of the plainest page-tree dictionaries, in one pass over their bytes: names without escapes, whole
// numbers, numbers of digits, signs and points, true, false, null, references, arrays and dictionaries, with nothing
// built. It answers only where EntryScanner's flat scan answers the same entries; at any other byte or token, at a
// key given twice, a Type that is no name, or the end of the bytes, it gives way to that scan.
class FlatPageScanner {
public:
    FlatPageScanner(std::string_view bytes, PageTreeEntries& flat) noexcept
        : s(reinterpret_cast<const std::uint8_t*>(bytes.data())), end(static_cast<std::int64_t>(bytes.size())),
          flat(flat)
    {
    }

    // "id obj" and the dictionary after it, held flat; false to give way.
    bool Run(const ObjID& id)
    {
        flat = PageTreeEntries();
        std::uint64_t number = 0, generation = 0;
        if (!White() || !Whole(number) || number != id.number || !(p < end && Space(s[p])) || !White() ||
            !Whole(generation) || generation != id.generation || !(p < end && Space(s[p])) || !White())
            return false;
        if (!(end - p > 3 && s[p] == 'o' && s[p + 1] == 'b' && s[p + 2] == 'j' && !Regular(s[p + 3]))) return false;
        p += 3;
        if (!White() || !(end - p > 1 && s[p] == '<' && s[p + 1] == '<')) return false;
        p += 2;
        for (;;) {
            if (!White()) return false;
            const std::uint8_t c = s[p];
            if (c == '>') {
                if (!(end - p > 1 && s[p + 1] == '>')) return false;
                p += 2;
                // A dictionary that "stream" may follow is left to the reader.
                if (!White()) return false;
                return s[p] != 's';
            }
            if (c != '/') return false;
            int k = Known();
            if (k < 0) {
                const std::int64_t start = p + 1;
                if (!Name()) return false;
                k = Asked(start, p);
            }
            if (!White()) return false;
            if (k < 0) {
                if (!Skip(1)) return false;
            } else if (!Entry(static_cast<std::size_t>(k))) {
                return false;
            }
        }
    }

private:
    static constexpr int kMaxDepth = 32;
    static constexpr auto& kClasses = EntryScanner::kClasses;
    static constexpr std::uint8_t kSpace = EntryScanner::kSpace, kDelimiter = EntryScanner::kDelimiter,
                                  kSign = EntryScanner::kSign, kOther = EntryScanner::kOther,
                                  kHash = EntryScanner::kHash;
    static bool Space(std::uint8_t b) noexcept { return kClasses[b] & kSpace; }
    static bool Regular(std::uint8_t b) noexcept { return !(kClasses[b] & (kSpace | kDelimiter)); }

    // Past white space; false at the end of the bytes.
    bool White() noexcept
    {
        std::int64_t q = p;
        while (q < end && Space(s[q])) ++q;
        p = q;
        return q < end;
    }
    // Up to 18 plain decimal digits that white space or a delimiter ends.
    bool Whole(std::uint64_t& out) noexcept
    {
        const std::int64_t start = p;
        std::uint64_t v = 0;
        const std::int64_t q = EntryScanner::DigitsEnd(s, p, end, v);
        p = q;
        if (q >= end || q == start || q - start > 18 || Regular(s[q])) return false;
        out = v;
        return true;
    }
    // A name without escapes after its "/", that does not run to the end.
    [[gnu::always_inline]] bool Name() noexcept
    {
        const std::int64_t start = ++p;
        std::int64_t q = start;
        std::uint8_t c = 0;
        while (q < end && !((c = kClasses[s[q]]) & (kSpace | kDelimiter | kHash))) ++q;
        p = q;
        return q < end && q > start && !(c & kHash);
    }
    // The index of the asked key with the bytes from..to, or -1: by length and first byte, then the rest.
    int Asked(std::int64_t from, std::int64_t to) const noexcept
    {
        const auto is = [&](std::string_view key) {
            return std::memcmp(s + from + 1, key.data() + 1, key.size() - 1) == 0;
        };
        using E = PageTreeEntries;
        const std::uint8_t c = s[from];
        switch (to - from) {
        case 4:
            if (c == 'T') return is("Type") ? E::kType : -1;
            if (c == 'K') return is("Kids") ? E::kKids : -1;
            return -1;
        case 6:
            if (c == 'P') return is("Parent") ? E::kParent : -1;
            if (c == 'R') return is("Rotate") ? E::kRotate : -1;
            return -1;
        case 7:
            return c == 'C' && is("CropBox") ? E::kCropBox : -1;
        case 8:
            if (c == 'C') return is("Contents") ? E::kContents : -1;
            if (c == 'M') return is("MediaBox") ? E::kMediaBox : -1;
            if (c == 'U') return is("UserUnit") ? E::kUserUnit : -1;
            return -1;
        default:
            return -1;
        }
    }
    // At a "/": the index of the asked key whose bytes follow it up to white
    // space or a delimiter, now stepped over; else -1, with nothing read.
    int Known() noexcept
    {
        using E = PageTreeEntries;
        const std::int64_t at = p + 1;
        if (end - at < 9) return -1;
        const auto is = [&](std::string_view key) __attribute__((always_inline)) {  // keys of 4 to 8 bytes
            const auto n = static_cast<std::int64_t>(key.size());
            return std::memcmp(s + at, key.data(), 4) == 0 && std::memcmp(s + at + n - 4, key.data() + n - 4, 4) == 0 &&
                   !Regular(s[at + n]);
        };
        int k = -1;
        std::size_t size = 0;
        switch (s[at]) {
        case 'T': k = is("Type") ? (size = 4, E::kType) : -1; break;
        case 'K': k = is("Kids") ? (size = 4, E::kKids) : -1; break;
        case 'P': k = is("Parent") ? (size = 6, E::kParent) : -1; break;
        case 'R': k = is("Rotate") ? (size = 6, E::kRotate) : -1; break;
        case 'M': k = is("MediaBox") ? (size = 8, E::kMediaBox) : -1; break;
        case 'U': k = is("UserUnit") ? (size = 8, E::kUserUnit) : -1; break;
        case 'C':
            k = is("Contents") ? (size = 8, E::kContents) : is("CropBox") ? (size = 7, E::kCropBox) : -1;
            break;
        default: break;
        }
        if (k >= 0) p = at + static_cast<std::int64_t>(size);
        return k;
    }
    // A scalar other than a name at p: its kind (Keyword where it gives way)
    // and its bytes; a reference's id into reference.
    [[gnu::always_inline]] Object::Kind Scalar(std::int64_t& from) noexcept
    {
        from = p;
        std::uint8_t classes = 0;
        wholeValue = 0;
        std::int64_t q = EntryScanner::TokenEnd(s, p, end, classes, wholeValue);
        p = q;
        if (q >= end || q == from) return Object::Kind::Keyword;
        whole = !(classes & (kSign | kOther)) && q - from <= 18;
        if (!(classes & (kSign | kOther))) {
            // "N G R", probed as EntryScanner probes it.
            if (!Space(s[q])) return Object::Kind::Number;
            ++q;
            while (q < end && Space(s[q])) ++q;
            const std::int64_t genStart = q;
            std::uint64_t g = 0;
            q = EntryScanner::DigitsEnd(s, q, end, g);
            if (q >= end) return Object::Kind::Keyword;
            if (q == genStart || !Space(s[q])) return Object::Kind::Number;
            ++q;
            while (q < end && Space(s[q])) ++q;
            if (end - q < 2) return Object::Kind::Keyword;
            if (!(s[q] == 'R' && !Regular(s[q + 1]))) return Object::Kind::Number;
            if (p - from > 18 || q - genStart > 5) return Object::Kind::Keyword;
            reference = ObjID(wholeValue, static_cast<std::uint16_t>(g));
            p = q + 1;
            return Object::Kind::Reference;
        }
        if (!(classes & kOther)) return Object::Kind::Number;
        const std::string_view word(reinterpret_cast<const char*>(s + from), static_cast<std::size_t>(q - from));
        if (word == "true" || word == "false") return Object::Kind::Boolean;
        if (word == "null") return Object::Kind::Null;
        return Object::Kind::Keyword;
    }
    // Steps over one value at p, held by a container at depth.
    bool Skip(int depth)
    {
        const std::uint8_t c = s[p];
        if (c == '/') return Name();
        if (c == '[') {
            if (depth + 1 > kMaxDepth) return false;
            ++p;
            for (;;) {
                if (!White()) return false;
                if (s[p] == ']') {
                    ++p;
                    return true;
                }
                if (!Skip(depth + 1)) return false;
            }
        }
        if (c == '<') {
            if (!(end - p > 1 && s[p + 1] == '<') || depth + 1 > kMaxDepth) return false;
            p += 2;
            for (;;) {
                if (!White()) return false;
                if (s[p] == '>') {
                    if (!(end - p > 1 && s[p + 1] == '>')) return false;
                    p += 2;
                    return true;
                }
                if (s[p] != '/' || !Name() || !White() || !Skip(depth + 1)) return false;
            }
        }
        if (!Regular(c)) return false;
        std::int64_t from = 0;
        return Scalar(from) != Object::Kind::Keyword;
    }
    // The value of asked key k at p, held flat.
    bool Entry(std::size_t k)
    {
        using E = PageTreeEntries;
        if (seen & (1u << k)) return false;
        seen |= 1u << k;
        const std::uint8_t c = s[p];
        E::Kind kind = E::Kind::Other;
        if (c == '/') {
            const std::int64_t start = p + 1;
            if (!Name()) return false;
            kind = E::Kind::Name;
            if (k == E::kType) {
                const bool page = p - start >= 4 && p - start <= 5 && std::memcmp(s + start, "Page", 4) == 0;
                flat.typeName = !page ? E::TypeName::Other : p - start == 4 ? E::TypeName::Page
                                : s[start + 4] == 's' ? E::TypeName::Pages : E::TypeName::Other;
            }
        } else if (c == '[') {
            kind = E::Kind::Array;
            ++p;
            const bool box = k == E::kMediaBox || k == E::kCropBox;
            std::array<std::string_view, 4> numbers{};
            // Those of plain digits by value (as NumberValue reads them), bit i for numbers[i].
            std::array<double, 4> values{};
            unsigned wholes = 0;
            std::size_t count = 0;
            bool plain = true;
            for (;; ++count) {
                if (!White()) return false;
                if (s[p] == ']') {
                    ++p;
                    break;
                }
                if (box && plain && Regular(s[p])) {
                    std::int64_t from = 0;
                    const Object::Kind scalar = Scalar(from);
                    if (scalar == Object::Kind::Keyword) return false;
                    if (scalar != Object::Kind::Number || count >= 4)
                        plain = false;
                    else if (whole)
                        values[count] = static_cast<double>(static_cast<std::int64_t>(wholeValue)), wholes |= 1u << count;
                    else
                        numbers[count] = std::string_view(reinterpret_cast<const char*>(s + from),
                                                          static_cast<std::size_t>(p - from));
                } else {
                    plain = false;
                    if (!Skip(2)) return false;
                }
            }
            flat.emptyArray[k] = count == 0;
            if (box && plain && count == 4) {
                const std::size_t b = k == E::kMediaBox ? 0 : 1;
                bool all = true;
                for (std::size_t i = 0; i < 4 && all; ++i)
                    all = wholes & (1u << i) ? (flat.box[b][i] = values[i], true)
                                             : EntryScanner::NumberValue(numbers[i], flat.box[b][i]);
                flat.boxPlain[b] = all;
            }
        } else if (c == '<') {
            if (!Skip(1)) return false;
        } else {
            if (!Regular(c)) return false;
            std::int64_t from = 0;
            switch (Scalar(from)) {
            case Object::Kind::Reference:
                kind = E::Kind::Reference;
                flat.ids[k] = reference;
                break;
            case Object::Kind::Number:
                kind = E::Kind::Number;
                if (k == E::kRotate)
                    flat.rotatePlain = EntryScanner::IntegerValue(
                        std::string_view(reinterpret_cast<const char*>(s + from), static_cast<std::size_t>(p - from)),
                        flat.rotate);
                break;
            case Object::Kind::Null:
                kind = E::Kind::Absent;
                break;
            case Object::Kind::Boolean:
                break;
            default:
                return false;
            }
        }
        if (k == E::kType && kind != E::Kind::Absent && kind != E::Kind::Name) return false;
        flat.kinds[k] = kind;
        return true;
    }

    const std::uint8_t* const s;
    std::int64_t p = 0;
    const std::int64_t end;
    PageTreeEntries& flat;
    ObjID reference;
    // The last scalar of plain digits, when up to 18 of them: its value.
    bool whole = false;
    std::uint64_t wholeValue = 0;
    std::uint32_t seen = 0;
};

}  // namespace

// The object's first bytes in one read (a page's dictionary fits the first), more only when the dictionary runs on;
// scan(bytes, final, scratch) answers whether it vouches for them, or ran out of them. Null where the entries cannot
// be read so: see ReadDictionaryEntries.
template <class Scan>
bool Document::ScanEntries(const ObjID& id, Scan&& scan)
{
    if (!id.IsValid() || strict || encryptObject || IsStructural(id.number)) return false;
    // The row taken once: in use with this generation, its place.
    const ObjectTable::Entry* row = table.Find(id.number);
    if (!row || !row->IsInUse() || row->generation != id.generation) return false;
    if (!readStack.empty() && (readStack.size() >= kMaxReadDepth ||
                               std::find(readStack.begin(), readStack.end(), id.number) != readStack.end()))
        return false;
    const ObjectTable::Entry entry = *row;
    const std::int64_t size = stream->GetSize();
    if (entry.container != 0 || entry.position == 0 || entry.position >= static_cast<std::uint64_t>(size))
        return false;
    const std::int64_t start = static_cast<std::int64_t>(entry.position);
    const std::int64_t limit = RebuiltObjectEnd(entry.position);
    const std::int64_t range = (limit >= 0 && limit < size ? limit : size) - start;
    if (range <= 0) return false;
    // A walk reads one object after the other: the storage of the scan is the thread's.
    thread_local EntryScanner::Scratch scratch;
    struct Release {
        EntryScanner::Scratch& scratch;
        ~Release() { scratch.Release(); }
    } release{scratch};
    for (std::int64_t want = 512;; want *= 16) {
        const std::int64_t count = std::min(want, range);
        std::string_view bytes = blockReaders > 0 ? BlockBytes(start, count) : std::string_view();
        if (bytes.empty()) {
            stream->GetChars(start, static_cast<std::uint32_t>(count), scratch.bytes);
            bytes = scratch.bytes;
        }
        bool ranOut = false;
        if (scan(bytes, count == range, scratch, ranOut)) return true;
        if (!ranOut || want >= (1 << 20)) return false;
    }
}

ObjectPtr Document::ReadDictionaryEntries(const ObjID& id, std::span<const std::string_view> keys)
{
    try {
        ObjectPtr result;
        const auto scan = [&](std::string_view bytes, bool final, EntryScanner::Scratch& scratch, bool& ranOut) {
            EntryScanner scanner(bytes, final, keys, scratch);
            if (!scanner.Run(id) || scanner.RanOut()) {
                ranOut = scanner.RanOut();
                return false;
            }
            std::vector<EntryScanner::Entry>& entries = scanner.Entries();
            result = NewDictionary();
            Dictionary& dict = result->GetDictionary();
            if (!entries.empty()) dict.Reserve(static_cast<std::uint32_t>(entries.size()));
            for (EntryScanner::Entry& e : entries)
                if (!e.value->IsNull()) dict.Set(e.key, std::move(e.value));
            return true;
        };
        if (!ScanEntries(id, scan)) return nullptr;
        RemoveDanglingReferences(*result);
        return result;
    } catch (const Bast::Errors&) {
        return nullptr;
    }
}

namespace {

// EntryScanner's flat scan of an object's first bytes: 1 where it answers, 0 where not, -1 where it ran into the end
// of bytes that are not all of the object.
int ScanPageTree(std::string_view bytes, bool final, const ObjID& id, PageTreeEntries& out,
                 EntryScanner::Scratch& scratch)
{
    static constexpr std::string_view kKeys[PageTreeEntries::kKeys] = {
        "Type", "Kids", "Contents", "Parent", "MediaBox", "CropBox", "Rotate", "UserUnit"};
    EntryScanner scanner(bytes, final, kKeys, scratch, out);
    if (!scanner.Run(id)) return scanner.RanOut() ? -1 : 0;
    return scanner.RanOut() ? -1 : 1;
}

}  // namespace

int Detail::ScanPageTreeBytes(std::string_view bytes, bool final, const ObjID& id, PageTreeEntries& out, bool shortcut)
{
    if (shortcut) return FlatPageScanner(bytes, out).Run(id) ? 1 : 0;
    EntryScanner::Scratch scratch;
    try {
        return ScanPageTree(bytes, final, id, out, scratch);
    } catch (const Bast::Errors&) {
        return 0;
    }
}

bool Document::ReadPageTreeEntries(const ObjID& id, PageTreeEntries& out)
{
    try {
        const auto scan = [&](std::string_view bytes, bool final, EntryScanner::Scratch& scratch, bool& ranOut) {
            // The shortcut answers for the plainest dictionaries; the general scan for the others.
            if (FlatPageScanner(bytes, out).Run(id)) return true;
            const int answer = ScanPageTree(bytes, final, id, out, scratch);
            ranOut = answer < 0;
            return answer > 0;
        };
        if (!ScanEntries(id, scan)) return false;
        // References to no object are dropped, as from the whole read, unless the options keep them.
        for (std::size_t k = 0; k < PageTreeEntries::kKeys && !options.keepDanglingReferences; ++k)
            if (out.kinds[k] == PageTreeEntries::Kind::Reference && !CheckIfIndirectObjectExists(out.ids[k]))
                out.kinds[k] = PageTreeEntries::Kind::Absent;
        return true;
    } catch (const Bast::Errors&) {
        return false;
    }
}

Document::BlockReads::~BlockReads()
{
    if (--doc.blockReaders == 0) doc.readBlock = ReadBlock();
}

std::string_view Document::BlockBytes(std::int64_t start, std::int64_t count)
{
    ReadBlock& b = readBlock;
    const std::int64_t last = std::exchange(b.last, start);
    if (b.start >= 0 && start >= b.start && count <= static_cast<std::int64_t>(b.bytes.size()) - (start - b.start))
        return std::string_view(b.bytes).substr(static_cast<std::size_t>(start - b.start), static_cast<std::size_t>(count));
    // A block only for an object close after the last one, sized for about
    // sixteen more at that spacing: objects far apart are read alone.
    constexpr std::int64_t kCloseGap = 8 << 10, kLeast = 4 << 10, kMost = 64 << 10;
    const std::int64_t gap = start - last;
    if (last < 0 || gap <= 0 || gap > kCloseGap) return {};
    const std::int64_t size = stream->GetSize();
    const std::int64_t n = std::min(std::max(std::clamp(gap * 16, kLeast, kMost), count), size - start);
    if (n < count || n <= 0) return {};
    b.start = -1;
    // Sized without clearing first: a block of the size of the last one is
    // read over it, with no zeroing of bytes the read then replaces.
    if (b.bytes.size() != static_cast<std::size_t>(n)) b.bytes.resize(static_cast<std::size_t>(n));
    stream->GetChars(start, static_cast<std::uint32_t>(n), b.bytes.data());
    b.start = start;
    return std::string_view(b.bytes).substr(0, static_cast<std::size_t>(count));
}

void Document::ParseObjectStreamIndex(const Object& os, std::vector<std::pair<std::uint64_t, std::uint64_t>>& index,
                                      std::uint64_t& first) const
{
    const auto& d = os.GetDictionary();
    auto firstObj = d.Get("First");
    std::int64_t f = -1;
    if (!firstObj || !firstObj->IsNumber()) CORVANE_THROW(ERR_PDF_STRUCTURE, kReadObject, L"First");
    f = firstObj->ToInt();
    const std::string& data = os.Text();
    if (f < 0 || static_cast<std::uint64_t>(f) > data.size()) CORVANE_THROW(ERR_PDF_STRUCTURE, kReadObject, L"First");
    first = static_cast<std::uint64_t>(f);
    // N bounds the pairs; each pair takes at least four bytes of the index.
    std::uint64_t limit = first / 4 + 1;
    if (auto nObj = d.Get("N"); nObj && nObj->IsNumber()) {
        const std::int64_t n = nObj->ToInt();
        if (n >= 0) limit = std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(n));
    }
    index.clear();
    index.reserve(static_cast<std::size_t>(limit));
    std::size_t p = 0;
    auto skipSpace = [&]() {
        while (p < first) {
            const auto c = static_cast<unsigned char>(data[p]);
            if (IsWhiteSpace(c)) {
                ++p;
            } else if (c == '%') {
                while (p < first && data[p] != '\r' && data[p] != '\n') ++p;
            } else {
                break;
            }
        }
    };
    auto number = [&](std::uint64_t& out) {
        skipSpace();
        std::size_t digits = 0;
        std::uint64_t v = 0;
        while (p < first && data[p] >= '0' && data[p] <= '9') {
            if (++digits > 19) return false;
            v = v * 10 + static_cast<std::uint64_t>(data[p++] - '0');
        }
        out = v;
        return digits > 0;
    };
    while (index.size() < limit) {
        std::uint64_t n = 0, off = 0;
        if (!number(n) || !number(off)) break;
        index.emplace_back(n, off);
    }
}

std::size_t Document::ObjectStream::Bytes() const noexcept
{
    return sizeof(ObjectStream) + (data ? data->size() : 0) + index.capacity() * sizeof(index[0]);
}

const Document::ObjectStream* Document::ObjectStreamCache::Find(std::uint64_t number)
{
    auto it = byNumber.find(number);
    if (it == byNumber.end()) return nullptr;
    records.splice(records.begin(), records, it->second);
    return &records.front();
}

const Document::ObjectStream* Document::ObjectStreamCache::Insert(ObjectStream record, std::size_t budget)
{
    if (auto it = byNumber.find(record.number); it != byNumber.end()) {
        bytes -= it->second->Bytes();
        records.erase(it->second);
        byNumber.erase(it);
    }
    records.push_front(std::move(record));
    try {
        byNumber.emplace(records.front().number, records.begin());
    } catch (...) {
        records.pop_front();
        throw;
    }
    bytes += records.front().Bytes();
    while (bytes > budget && records.size() > 1) {
        bytes -= records.back().Bytes();
        byNumber.erase(records.back().number);
        records.pop_back();
    }
    return &records.front();
}

void Document::ObjectStreamCache::clear() noexcept
{
    byNumber.clear();
    records.clear();
    bytes = 0;
}

ObjectPtr Document::ReadFromObjectStream(const ObjID& id, const ObjectTable::Entry& entry, bool skipData)
{
    if (strict && state.versionCode < 5) CORVANE_THROW(ERR_PDF_STRUCTURE, kReadObject, L"object stream");
    const std::uint64_t container = entry.container;

    // The decoded data stay alive through this read even when a nested read
    // (a Length, say) drops the record from the cache.
    std::shared_ptr<const std::string> decoded;
    IO::InputStreamPtr data;
    std::uint64_t first = 0;
    std::uint64_t number = 0, offset = 0;
    const std::uint32_t k = entry.GetIndex();
    auto pick = [&](const std::vector<std::pair<std::uint64_t, std::uint64_t>>& index) {
        if (k >= index.size()) CORVANE_THROW(ERR_PDF_SYNTAX, kReadObject, L"index", Bast::ToWStr(k));
        number = index[k].first;
        offset = index[k].second;
    };

    const DocumentWriter::FillingStream filling = writer.Filling();
    if (filling.number != 0 && filling.number == container) {
        // Packed by the save under way and not written yet.
        Object header;
        header.MakeStream(*filling.index);
        header.GetDictionary().Set("First", NewObject(static_cast<std::uint64_t>(filling.index->size())));
        std::vector<std::pair<std::uint64_t, std::uint64_t>> index;
        ParseObjectStreamIndex(header, index, first);
        first = 0;
        pick(index);
        data = std::make_shared<IO::ConstStringBuffer>(*filling.data);
    } else if (const ObjectStream* cached = objStmCache.Find(container)) {
        decoded = cached->data;
        first = cached->first;
        pick(cached->index);
    } else {
        // Object streams lie in the file itself: one inside another, or one
        // that holds itself, is refused rather than followed.
        const ObjectTable::Entry* holder = table.Find(container);
        if (container == id.number || (holder && holder->container != 0))
            CORVANE_THROW(ERR_PDF_STRUCTURE, kReadObject, L"object stream", Bast::ToWStr(static_cast<unsigned long long>(container)));
        ObjectPtr os = ReadIndirectObjectInternal(ObjID(container, 0), true, false, true);
        if (!os->IsStream()) CORVANE_THROW(ERR_PDF_STRUCTURE, kReadObject, L"object stream");
        if (strict) {
            auto type = os->GetDictionary().Get("Type");
            if (type && type->IsReference()) type = ReadIndirectObjectInternal(type->GetID(), true, true, false);
            if (!type || !type->IsName("ObjStm")) CORVANE_THROW(ERR_PDF_SYNTAX, kReadObject, L"Type");
        }
        DecodeIndirectObject(*os);
        ObjectStream record;
        record.number = container;
        ParseObjectStreamIndex(*os, record.index, record.first);
        record.index.shrink_to_fit();
        record.data = std::make_shared<const std::string>(std::move(os->Text()));
        first = record.first;
        decoded = record.data;
        pick(record.index);
        if (options.cacheObjectStreams) objStmCache.Insert(std::move(record), options.objectStreamCacheBytes);
    }

    if (decoded) data = std::make_shared<IO::ConstStringBuffer>(*decoded);
    if (number != id.number) CORVANE_THROW(ERR_PDF_SYNTAX, kReadObject, L"index", Bast::ToWStr(static_cast<unsigned long long>(number)));
    if (offset > UINT64_MAX - first || first + offset >= static_cast<std::uint64_t>(data->GetSize()))
        CORVANE_THROW(ERR_PDF_STRUCTURE, kReadObject, L"offset");

    auto reader = MakeReader(data);
    reader->SetStreamPos(static_cast<std::int64_t>(first + offset));
    reader->SetCurrentObject(id);
    ObjectPtr object = reader->Read(skipData, false);
    if (object->IsStream()) CORVANE_THROW(ERR_PDF_STRUCTURE, kReadObject, L"stream in object stream");
    if (object->IsKeyword()) {
        if (strict) CORVANE_THROW(ERR_PDF_SYNTAX, kReadObject, Bast::ToWStr(object->Text()));
        object = NewNull();
    }
    RemoveDanglingReferences(*object);
    return object;
}

void Document::DecryptObjectData(Object& object, const ObjID& id)
{
    if (!id.IsValid()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Document::DecryptObjectData");
    if (encryptObject) encryption.Crypt(object, id, true, *this);
}

void Document::EncryptObjectData(Object& object, const ObjID& id)
{
    if (!id.IsValid()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Document::EncryptObjectData");
    if (encryptObject) encryption.Crypt(object, id, false, *this);
}

ObjectPtr Document::ReadIndirectObjectOrDefault(const ObjID& id)
{
    try {
        return ReadIndirectObjectInternal(id, false, false, true);
    } catch (const Bast::Errors& e) {
        // A catalog is replaced only when it does not exist. One that exists
        // but cannot be read is an error the caller must see: a document
        // shown without its pages, and saved in full, would lose them all.
        if (id == rootId) {
            if (CheckErrorCode(e, ERR_OBJECT_NOT_FOUND)) return MakeDefaultCatalog();
            throw;
        }
        // An Info that is missing or cannot be read is replaced: it holds
        // nothing the document needs, and the next save writes a sound one.
        // A read that ran out of memory or was cancelled says nothing of the
        // Info itself, and must not have it overwritten.
        const bool transient = CheckErrorCode(e, ERR_NOT_ENOUGH_MEMORY) ||
                               e.LastCode() == Bast::GetErrorCodeName(Bast::notEnoughMemory) ||
                               e.LastCode() == Bast::GetErrorCodeName(Bast::aborted);
        if (id == infoId && !transient) return InfoInPlaceOfMissing();
        throw;
    }
}

ObjectPtr Document::ReadIndirectObject(const Object& reference)
{
    if (!reference.IsReference())
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Document::ReadIndirectObject",
                      Bast::ToWStr(GetKindName(reference.GetKind())));
    return ReadIndirectObjectOrDefault(reference.GetID());
}

}  // namespace Corvane::Varn::COS
