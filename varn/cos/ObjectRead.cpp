// Reading indirect objects from the file and from object streams, with the
// cache of decoded object streams.

#include <algorithm>

#include "varn/Errors.h"
#include "varn/cos/CharClass.h"
#include "varn/cos/Document.h"
#include "varn/cos/DocumentInternal.h"
#include "varn/cos/Reader.h"
#include "varn/io/Buffers.h"
#include "varn/io/File.h"

namespace Corvane::Varn::COS {

namespace {

constexpr const char* kRead = "Corvane::Varn::COS::Document::ReadIndirectObjectInternal";

// Indirect objects read inside one another (a stream's Length, an object
// stream, a filter parameter); real files need two or three.
constexpr std::size_t kMaxReadDepth = 32;

}  // namespace


// Marks an object as being read for the guard's lifetime.
struct Document::ReadGuard {
    ReadGuard(Document& d, std::uint64_t number) : doc(d)
    {
        if (doc.readStack.size() >= kMaxReadDepth)
            CORVANE_THROW(ERR_PDF_STRUCTURE, kRead, L"nesting", Bast::ToWStr(static_cast<unsigned long long>(number)));
        if (std::find(doc.readStack.begin(), doc.readStack.end(), number) != doc.readStack.end())
            CORVANE_THROW(ERR_PDF_STRUCTURE, kRead, L"cycle", Bast::ToWStr(static_cast<unsigned long long>(number)));
        doc.readStack.push_back(number);
    }
    ~ReadGuard() { doc.readStack.pop_back(); }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;
    Document& doc;
};

ObjectPtr Document::ReadIndirectObjectInternal(const ObjID& id, bool allowStructural, bool skipData, bool decrypt)
{
    if (!id.IsValid()) CORVANE_THROW(ERR_WRONG_PARAM, kRead);
    if (!allowStructural && IsStructural(id.number))
        CORVANE_THROW(ERR_OBJECT_NOT_FOUND, kRead, Bast::ToWStr(static_cast<unsigned long long>(id.number)));
    ReadGuard guard(*this, id.number);
    // The Encrypt dictionary itself is never encrypted.
    if (decrypt && encryptObject && encryptObject->IsReference() && encryptObject->GetID() == id) decrypt = false;
    const CRTEntry entry = CRTGetObjEntry(id);
    if (entry.container != 0) return ReadFromObjectStream(id, entry, skipData);
    if (ObjectPtr object = ReadFromFile(id, entry, skipData, decrypt)) return object;
    // The header at the table's offset is another object's: the offsets are
    // wrong, so the table is rebuilt once from the file itself.
    if (TryRepair()) {
        const CRTEntry repaired = CRTGetObjEntry(id);
        if (repaired.container != 0) return ReadFromObjectStream(id, repaired, skipData);
        if (ObjectPtr object = ReadFromFile(id, repaired, skipData, decrypt)) return object;
    }
    CORVANE_THROW(ERR_PDF_STRUCTURE, kRead, Bast::ToWStr(static_cast<unsigned long long>(id.number)),
                  Bast::ToWStr(static_cast<unsigned>(id.generation)));
}

// Null when the bytes at the entry's offset are not this object's header.
ObjectPtr Document::ReadFromFile(const ObjID& id, const CRTEntry& entry, bool skipData, bool decrypt)
{
    // An entry made in this session that no save has written yet.
    if (entry.position == 0)
        CORVANE_THROW(ERR_OBJECT_NOT_FOUND, kRead, Bast::ToWStr(static_cast<unsigned long long>(id.number)));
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
        if (strict && !object->IsKeyword("endobj")) CORVANE_THROW(ERR_PDF_SYNTAX, kRead, Bast::ToWStr(object->Text()));
        object = NewNull();
    } else if (strict) {
        auto end = reader->TryRead();
        if (!end || !end->IsKeyword("endobj"))
            CORVANE_THROW(ERR_PDF_STRUCTURE, kRead, Bast::ToWStr(static_cast<unsigned long long>(id.number)));
    }
    RemoveDanglingReferences(*object);
    if (decrypt) DecryptObjectData(*object, id);
    return object;
}

void Document::ParseObjectStreamIndex(const Object& os, std::vector<std::pair<std::uint64_t, std::uint64_t>>& index,
                                      std::uint64_t& first) const
{
    const auto& d = os.GetDictionary();
    auto firstObj = d.Get("First");
    std::int64_t f = -1;
    if (!firstObj || !firstObj->IsNumber()) CORVANE_THROW(ERR_PDF_STRUCTURE, kRead, L"First");
    f = firstObj->ToInt();
    const std::string& data = os.Text();
    if (f < 0 || static_cast<std::uint64_t>(f) > data.size()) CORVANE_THROW(ERR_PDF_STRUCTURE, kRead, L"First");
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

Document::ObjectStream* Document::CacheObjectStream(std::uint64_t number, const std::string& data,
                                                    std::uint64_t first,
                                                    std::vector<std::pair<std::uint64_t, std::uint64_t>> index)
{
    if (objStmCache.size() >= 10) {
        auto oldest = std::min_element(objStmCache.begin(), objStmCache.end(),
                                       [](const auto& a, const auto& b) { return a->lastUse < b->lastUse; });
        objStmCache.erase(oldest);
    }
    auto record = std::make_unique<ObjectStream>();
    record->number = number;
    record->data = std::make_shared<IO::TempFile>(L"osm", L"cos");
    if (!data.empty()) record->data->PutChars(0, data);
    record->first = first;
    record->lastUse = ++useCounter;
    record->index = std::move(index);
    objStmCache.push_back(std::move(record));
    return objStmCache.back().get();
}

ObjectPtr Document::ReadFromObjectStream(const ObjID& id, const CRTEntry& entry, bool skipData)
{
    if (strict && versionCode < 5) CORVANE_THROW(ERR_PDF_STRUCTURE, kRead, L"object stream");
    const std::uint64_t container = entry.container;

    IO::InputStreamPtr data;
    std::string decoded;  // kept alive while a reader looks at it
    std::uint64_t first = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> localIndex;
    const std::vector<std::pair<std::uint64_t, std::uint64_t>>* index = &localIndex;

    auto cached = std::find_if(objStmCache.begin(), objStmCache.end(),
                               [&](const auto& r) { return r->number == container; });
    if (openObjStm && openObjStmId.number == container) {
        Object header;
        header.MakeStream(openObjStmHeader);
        header.GetDictionary().Set("First", NewObject(static_cast<std::uint64_t>(openObjStmHeader.size())));
        ParseObjectStreamIndex(header, localIndex, first);
        first = 0;
        data = std::make_shared<IO::ConstStringBuffer>(openObjStm->Text());
    } else if (cached != objStmCache.end()) {
        (*cached)->lastUse = ++useCounter;
        data = (*cached)->data;
        first = (*cached)->first;
        index = &(*cached)->index;
    } else {
        // Object streams lie in the file itself: one inside another, or one
        // that holds itself, is refused rather than followed.
        const auto i = FindEntry(container);
        if (container == id.number || (i != entries.size() && entries[i].container != 0))
            CORVANE_THROW(ERR_PDF_STRUCTURE, kRead, L"object stream", Bast::ToWStr(static_cast<unsigned long long>(container)));
        ObjectPtr os = ReadIndirectObjectInternal(ObjID(container, 0), true, false, true);
        if (!os->IsStream()) CORVANE_THROW(ERR_PDF_STRUCTURE, kRead, L"object stream");
        if (strict) {
            auto type = os->GetDictionary().Get("Type");
            if (type && type->IsReference()) type = ReadIndirectObjectInternal(type->GetID(), true, true, false);
            if (!type || !type->IsName("ObjStm")) CORVANE_THROW(ERR_PDF_SYNTAX, kRead, L"Type");
        }
        DecodeIndirectObject(*os);
        ParseObjectStreamIndex(*os, localIndex, first);
        ObjectStream* record = nullptr;
        if (options.cacheObjectStreams) {
            try {
                record = CacheObjectStream(container, os->Text(), first, localIndex);
            } catch (const Bast::Errors&) {
                record = nullptr;
            }
        }
        if (record) {
            data = record->data;
            index = &record->index;
        } else {
            decoded.swap(os->Text());
            data = std::make_shared<IO::ConstStringBuffer>(decoded);
        }
    }

    const std::uint32_t k = entry.GetIndex();
    if (k >= index->size()) CORVANE_THROW(ERR_PDF_SYNTAX, kRead, L"index", Bast::ToWStr(k));
    const auto [number, offset] = (*index)[k];
    if (number != id.number) CORVANE_THROW(ERR_PDF_SYNTAX, kRead, L"index", Bast::ToWStr(static_cast<unsigned long long>(number)));
    if (offset > UINT64_MAX - first || first + offset >= static_cast<std::uint64_t>(data->GetSize()))
        CORVANE_THROW(ERR_PDF_STRUCTURE, kRead, L"offset");

    auto reader = MakeReader(data);
    reader->SetStreamPos(static_cast<std::int64_t>(first + offset));
    reader->SetCurrentObject(id);
    ObjectPtr object = reader->Read(skipData, false);
    if (object->IsStream()) CORVANE_THROW(ERR_PDF_STRUCTURE, kRead, L"stream in object stream");
    if (object->IsKeyword()) {
        if (strict) CORVANE_THROW(ERR_PDF_SYNTAX, kRead, Bast::ToWStr(object->Text()));
        object = NewNull();
    }
    RemoveDanglingReferences(*object);
    return object;
}

ObjectPtr Document::ReadIndirectObjectOrDefault(const ObjID& id)
{
    try {
        return ReadIndirectObjectInternal(id, false, false, true);
    } catch (const Bast::Errors& e) {
        // Only a catalog or Info that does not exist is replaced; one that
        // exists but cannot be read is an error the caller must see.
        if (CheckErrorCode(e, ERR_OBJECT_NOT_FOUND)) {
            if (id == rootId) return MakeDefaultCatalog();
            if (id == infoId) return MakeDefaultInfo();
        }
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
