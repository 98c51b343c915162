// Writing indirect objects at the end of the container's stream, directly or
// packed into the object stream being filled, and copying objects between
// containers with their stream data as stored.

#include <algorithm>

#include "varn/Errors.h"
#include "varn/cos/CharClass.h"
#include "varn/cos/Document.h"
#include "varn/cos/DocumentInternal.h"
#include "varn/cos/Services.h"
#include "varn/cos/Writer.h"
#include "varn/io/Buffers.h"

namespace Corvane::Varn::COS {

namespace {

constexpr const char* kWrite = "Corvane::Varn::COS::Document::WriteIndirectObject";
constexpr const char* kWriteInternal = "Corvane::Varn::COS::Document::WriteIndirectObjectInternal";
constexpr const char* kWriteCRT = "Corvane::Varn::COS::Document::WriteCRTOrObjectStream";
constexpr const char* kCopy = "Corvane::Varn::COS::Document::CopyIndirectObject";

bool IsPdfSpace(std::uint8_t c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

std::wstring Num(std::uint64_t n)
{
    return Bast::ToWStr(static_cast<unsigned long long>(n));
}

// What a structural object of a file is, for the error that refuses to write it.
const wchar_t* StructuralKind(const ObjectTable& table, std::uint64_t number, bool isEncrypt)
{
    if (isEncrypt) return L"encryption dictionary";
    if (table.IsObjectStream(number)) return L"object stream";
    return L"cross-reference stream";
}

}  // namespace

std::int64_t Document::WriteObjectHeader(const ObjID& id, const char* function)
{
    if (!id.IsValid()) CORVANE_THROW(ERR_WRONG_PARAM, function);
    // Readers take object numbers as signed 32-bit values: a larger number
    // would be read back as another object.
    if (id.number > Writer::kMaxObjectNumber) CORVANE_THROW(ERR_OUT_OF_RANGE, function, Num(id.number));
    if (stream->IsReadOnly()) CORVANE_THROW(ERR_FILE_READ_ONLY, function);
    BeginSave();
    std::int64_t size = stream->GetSize();
    if (size > 0 && !IsPdfSpace(stream->GetChar(size - 1))) {
        stream->PutChars(size, std::string("\r\n"));
        size += 2;
    }
    const std::string header = std::to_string(id.number) + " " + std::to_string(id.generation) + " obj\r\n";
    stream->PutChars(size, header);
    return size;
}

void Document::RefuseStructural(const ObjID& id, const char* function) const
{
    if (!IsStructural(id.number)) return;
    if (!table.IsInUse(id)) return;
    // The file's own structure is the save's to write: a copy would still be
    // replaced by what the save writes, or would hide the objects it holds.
    const bool isEncrypt = encryptObject && encryptObject->IsReference() && encryptObject->GetID() == id;
    CORVANE_THROW(ERR_WRONG_PARAM, function, Num(id.number), StructuralKind(table, id.number, isEncrypt));
}

void Document::WriteIndirectObject(const ObjID& id, const Object& object)
{
    RefuseStructural(id, kWrite);
    if (!CheckIfIndirectObjectExists(id)) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, kWrite, Num(id.number));
    if (object.IsReference()) CORVANE_THROW(ERR_WRONG_PARAM, kWrite);

    if (HasPendingSignature() && id == signer.PendingID()) {
        // Completed and written by Finalize, with its placeholders.
        BeginSave();
        signer.SetDictionary(object);
        table.SetModified(true);
        return;
    }

    ObjectPtr copy;
    auto working = [&]() -> Object& {
        if (!copy) copy = std::make_shared<Object>(object);
        return *copy;
    };
    if (id == rootId && (object.IsDictionary() || object.IsStream())) {
        auto type = object.GetDictionary().Get("Type");
        if (!type || !type->IsName("Catalog")) working().GetDictionary().Set("Type", NewName("Catalog"));
        const std::string version = GetVersionStr(versionCode);
        auto v = object.GetDictionary().Get("Version");
        if (!v || !v->IsName(version)) working().GetDictionary().Set("Version", NewName(version));
    } else if (id == infoId && object.IsDictionary()) {
        // Who made the file is the file's own record: only a file that names
        // no producer gets this library's name.
        if (!object.GetDictionary().Get("Producer"))
            working().GetDictionary().Set("Producer", NewString(GetTitleText()));
    }
    WriteIndirectObjectInternal(id, copy ? *copy : object);
    if (id == rootId) {
        hasRoot = true;
        rootWritten = true;
    }
    if (id == infoId) hasInfo = true;
}

void Document::WriteIndirectObjectInternal(const ObjID& id, const Object& object)
{
    if (!id.IsValid() || object.IsReference()) CORVANE_THROW(ERR_WRONG_PARAM, kWriteInternal);
    if (stream->IsReadOnly()) CORVANE_THROW(ERR_FILE_READ_ONLY, kWriteInternal);

    const bool packable = versionCode >= 5 && useXRefStreams && !object.IsStream() && id.generation == 0 &&
                          id != rootId && options.maxObjectsPerObjectStream > 0;
    if (packable && !openObjStm) OpenObjectStream();
    if (!packable || !openObjStm) {
        WriteDirect(id, object, true);
        return;
    }

    BeginSave();
    std::string text;
    text.reserve(100'000);
    {
        Writer writer(versionCode, std::make_shared<IO::StringBuffer>(text));
        writer.Write(object);
    }
    std::string& data = openObjStm->Text();
    openObjStmHeader += std::to_string(id.number) + " " + std::to_string(data.size()) + " ";
    data += text;
    table.SetContainer(id, openObjStmId.number, openObjStmCount);
    ++openObjStmCount;
    if (openObjStmCount >= options.maxObjectsPerObjectStream) CloseObjectStream();
}

void Document::WriteDirect(const ObjID& id, const Object& object, bool encrypt)
{
    const std::int64_t start = WriteObjectHeader(id, kWriteInternal);
    Writer writer(versionCode, stream);
    if (encrypt && encryptObject) {
        // Encrypt a copy: the caller's object stays plain.
        Object copy(object);
        EncryptObjectData(copy, id);
        writer.Write(copy);
    } else {
        writer.Write(object);
    }
    stream->PutChars(stream->GetSize(), std::string("\r\nendobj\r\n"));
    table.SetPosition(id, static_cast<std::uint64_t>(start));
}

void Document::WriteCRTOrObjectStream(const ObjID& id, Object& object, bool encrypt)
{
    if (!id.IsValid() || object.IsReference()) CORVANE_THROW(ERR_WRONG_PARAM, kWriteCRT);
    if (stream->IsReadOnly()) CORVANE_THROW(ERR_FILE_READ_ONLY, kWriteCRT);
    const std::int64_t start = WriteObjectHeader(id, kWriteCRT);
    if (encrypt && encryptObject) EncryptObjectData(object, id);
    Writer writer(versionCode, stream);
    writer.Write(object);
    stream->PutChars(stream->GetSize(), std::string("\r\nendobj\r\n"));
    table.SetPosition(id, static_cast<std::uint64_t>(start));
}

void Document::OpenObjectStream()
{
    BeginSave();
    openObjStmId = table.ClaimLowest(false);
    try {
        openObjStm = NewObject();
        openObjStm->MakeStream(std::string());
        openObjStm->GetDictionary().Set("Type", NewName("ObjStm"));
        openObjStmHeader.clear();
        openObjStmCount = 0;
        table.AddStructural(openObjStmId.number);
    } catch (...) {
        openObjStm.reset();
        const ObjID id = openObjStmId;
        openObjStmId = ObjID();
        table.Release(id);
        throw;
    }
}

void Document::CloseObjectStream()
{
    if (!openObjStm || openObjStmHeader.empty()) return;
    auto& d = openObjStm->GetDictionary();
    d.Set("N", NewObject(static_cast<std::uint64_t>(openObjStmCount)));
    d.Set("First", NewObject(static_cast<std::uint64_t>(openObjStmHeader.size())));
    openObjStm->Text().insert(0, openObjStmHeader);
    openObjStmHeader.clear();
    if (compressXRefStreams) EncodeIndirectObjectInternal(*openObjStm, Flate, false, 0, 0, 0, std::string());
    WriteCRTOrObjectStream(openObjStmId, *openObjStm, true);
    openObjStmId = ObjID();
    openObjStm.reset();
    openObjStmCount = 0;
}

bool Document::SameEncryption(const Document& other) const noexcept
{
    if (!encryptObject || !other.encryptObject) return !encryptObject && !other.encryptObject;
    return encryption.SameKeys(other.encryption);
}

void Document::CopyIndirectObject(Document& source, const ObjID& id)
{
    source.RefuseStructural(id, kCopy);
    if (!source.CheckIfIndirectObjectExists(id)) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, kCopy, Num(id.number));
    const ObjectTable::Entry entry = source.table.GetInUse(id);
    if (!CheckIfIndirectObjectExists(id)) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, kCopy, Num(id.number));

    // A stream stored in the file under the same id and key: its bytes are
    // already right for this container, so they are copied as they are.
    // Everything else is read plain; stream data stay encoded either way.
    const bool raw = entry.container == 0 && entry.position != 0 && source.encryptObject && SameEncryption(source);
    if (raw) {
        auto object = source.ReadIndirectObjectInternal(id, false, false, false);
        if (object->IsStream()) {
            WriteDirect(id, *object, false);
            return;
        }
    }
    auto object = source.ReadIndirectObjectInternal(id, false, false, true);
    WriteIndirectObject(id, *object);
}

void Document::CopyAllObjects(Document& source)
{
    std::vector<ObjID> ids;
    for (const auto& e : source.table.Entries()) {
        // Numbers reserved in the source's session but never written hold nothing.
        if (!e.IsStored() || source.IsStructural(e.number)) continue;
        ids.push_back(e.GetID());
    }
    for (const auto& id : ids) {
        if (table.IsInUse(id)) continue;
        table.Claim(id);
    }
    for (const auto& id : ids) CopyIndirectObject(source, id);
}

void Document::SetXRefStreams(bool use, bool compress)
{
    if (use && versionCode < 5) {
        BeginSave();
        versionCode = 5;
        rewriteRoot = true;
        table.SetModified(true);
    }
    useXRefStreams = use;
    compressXRefStreams = use && compress;
}

}  // namespace Corvane::Varn::COS
