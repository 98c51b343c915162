// The file container's construction for new files, its version table, the
// cross-reference table operations and the small object-level operations.

#include "varn/cos/Document.h"

#include <algorithm>

#include "bast/Progress.h"
#include "varn/Errors.h"
#include "varn/cos/DocumentInternal.h"
#include "varn/cos/Reader.h"
#include "varn/cos/Services.h"
#include "varn/io/RandomBytes.h"
#include "varn/cos/security/SecurityHandler.h"

namespace Corvane::Varn::COS {

namespace {

constexpr const char* kVersions[] = {"1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7"};

}  // namespace

Document::CRTEntry::CRTEntry(const ObjID& id, std::uint64_t container_, std::uint64_t positionOrIndex, bool inUse,
                             bool changed)
    : flags(static_cast<std::uint8_t>((inUse ? InUse : 0) | (changed ? Changed : 0))),
      number(id.number),
      generation(id.generation),
      container(container_),
      position(container_ == 0 ? positionOrIndex : (positionOrIndex & 0xFFFF'FFFFull))
{
}

std::string Document::GetVersionStr(std::int32_t code)
{
    if (code < 0 || code > 7) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Document::GetVersionStr", Bast::ToWStr(code));
    return kVersions[code];
}

std::int32_t Document::GetVersionInt(std::string_view text)
{
    for (std::int32_t i = 0; i < 8; ++i)
        if (text == kVersions[i]) return i;
    CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Document::GetVersionInt", Bast::ToWStr(std::string(text)));
}

const std::string& Document::GetTitleText()
{
    static const std::string title = "Tavro PDF Library";
    return title;
}

ObjectPtr Document::MakeDefaultCatalog()
{
    auto catalog = NewDictionary();
    catalog->GetDictionary().Set("Type", NewName("Catalog"));
    // A null value is kept only in memory: it marks the missing page tree.
    catalog->GetDictionary().Set("Pages", NewNull());
    return catalog;
}

ObjectPtr Document::MakeDefaultInfo()
{
    auto info = NewDictionary();
    info->GetDictionary().Set("Producer", NewString(GetTitleText()));
    return info;
}

Document::Document(IO::StreamPtr stream_, bool strict_, const VersionInfo& version,
                   std::shared_ptr<SecurityHandler> handler, std::int32_t maxUndoSteps_, const ObjID& catalogId,
                   const ObjID& infoId_, const std::string& fileId1, const std::string& fileId2,
                   const DocumentOptions& options_)
    : strict(strict_),
      stream(std::move(stream_)),
      modified(true),
      versionCode(version.versionCode),
      useXRefStreams(version.useXRefStreams),
      compressXRefStreams(version.compressXRefStreams),
      options(options_),
      encryption(std::move(handler), strict_),
      maxUndoSteps(maxUndoSteps_)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Document::Document";
    if (!stream || stream->IsReadOnly()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (stream->GetSize() != 0) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (versionCode < 0 || versionCode > 7) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(versionCode));
    entries.reserve(5000);
    documentId = GetDocumentID();
    try {
        CORVANE_GUARD_BEGIN
        std::string header = "%PDF-" + GetVersionStr(versionCode);
        header += "\r\n%\xE2\xE3\xCF\xD3\r\n";
        stream->PutChars(0, header);

        entries.emplace_back(ObjID(0, ObjID::lastGeneration), 0, 0, false, true);

        if (fileId1.empty() && fileId2.empty()) {
            // The identifier only has to be unique; the system's random source
            // makes two files created in the same second differ.
            fileId[0] = IO::RandomBytes(16);
            fileId[1] = IO::RandomBytes(16);
        } else {
            // Identifiers taken over from an opened file keep their length,
            // which need not be 16 bytes; one alone is no identifier.
            if (fileId1.empty() || fileId2.empty()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
            fileId[0] = fileId1;
            fileId[1] = fileId2;
        }

        if (encryption.HasHandler()) encryptObject = encryption.Create(versionCode, fileId[0], fileId[1]);

        if (catalogId.IsValid()) {
            CRTGetFreeEntry(catalogId);
            rootId = catalogId;
        } else {
            rootId = CRTGetFreeEntry(options.reuseFreeNumbers);
        }
        if (infoId_.IsValid()) {
            CRTGetFreeEntry(infoId_);
            infoId = infoId_;
        } else {
            infoId = CRTGetFreeEntry(options.reuseFreeNumbers);
        }
        VARN_GUARD_END(fn)
    } catch (...) {
        ReleaseDocumentID(documentId);
        throw;
    }
}

Document::~Document()
{
    ReleaseDocumentID(documentId);
}

ObjectPtr Document::GetObject(const ObjID& id)
{
    return ReadIndirectObjectOrDefault(id);
}

bool Document::IsStructural(std::uint64_t number) const noexcept
{
    if (loading) return std::find(structuralObjects.begin(), structuralObjects.end(), number) != structuralObjects.end();
    return std::binary_search(structuralObjects.begin(), structuralObjects.end(), number);
}

void Document::AddStructural(std::uint64_t number)
{
    if (loading) {
        structuralObjects.push_back(number);
        return;
    }
    auto it = std::lower_bound(structuralObjects.begin(), structuralObjects.end(), number);
    if (it == structuralObjects.end() || *it != number) structuralObjects.insert(it, number);
}

// ---------------------------------------------------------------------------
// Table

std::size_t Document::FindEntry(std::uint64_t number) const noexcept
{
    if (loading) {
        auto it = loadIndex.find(number);
        return it == loadIndex.end() ? entries.size() : it->second;
    }
    auto it = std::lower_bound(entries.begin(), entries.end(), number,
                               [](const CRTEntry& e, std::uint64_t n) { return e.number < n; });
    if (it == entries.end() || it->number != number) return entries.size();
    return static_cast<std::size_t>(it - entries.begin());
}

const Document::CRTEntry& Document::CRTGetEntry(std::uint64_t number) const
{
    const auto i = FindEntry(number);
    if (i == entries.size())
        CORVANE_THROW(ERR_OBJECT_NOT_FOUND, "Corvane::Varn::COS::Document::CRTGetEntry",
                      Bast::ToWStr(static_cast<unsigned long long>(number)));
    return entries[i];
}

const Document::CRTEntry& Document::CRTGetObjEntry(const ObjID& id) const
{
    const auto i = FindEntry(id.number);
    if (i == entries.size() || !entries[i].IsInUse() || entries[i].generation != id.generation)
        CORVANE_THROW(ERR_OBJECT_NOT_FOUND, "Corvane::Varn::COS::Document::CRTGetObjEntry",
                      Bast::ToWStr(static_cast<unsigned long long>(id.number)),
                      Bast::ToWStr(static_cast<unsigned>(id.generation)));
    return entries[i];
}

Document::CRTEntry& Document::InUseEntry(const ObjID& id, const char* function)
{
    const auto i = FindEntry(id.number);
    if (i == entries.size() || entries[i].generation != id.generation || !entries[i].IsInUse())
        CORVANE_THROW(ERR_OBJECT_NOT_FOUND, function, Bast::ToWStr(static_cast<unsigned long long>(id.number)),
                      Bast::ToWStr(static_cast<unsigned>(id.generation)));
    return entries[i];
}

void Document::CRTSetObjPos(const ObjID& id, std::uint64_t position)
{
    auto& e = InUseEntry(id, "Corvane::Varn::COS::Document::CRTSetObjPos");
    e.container = 0;
    e.position = position;
    e.flags |= CRTEntry::Changed;
    modified = true;
}

void Document::CRTSetObjContainer(const ObjID& id, std::uint64_t container, std::uint32_t index)
{
    auto& e = InUseEntry(id, "Corvane::Varn::COS::Document::CRTSetObjContainer");
    e.container = container;
    e.position = index;
    e.flags |= CRTEntry::Changed;
    modified = true;
}

void Document::CRTGetFreeEntry(const ObjID& id)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Document::CRTGetFreeEntry";
    if (!id.IsValid()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    auto it = std::lower_bound(entries.begin(), entries.end(), id.number,
                               [](const CRTEntry& e, std::uint64_t n) { return e.number < n; });
    if (it != entries.end() && it->number == id.number) {
        if (it->IsInUse() || it->generation > id.generation)
            CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<unsigned long long>(id.number)));
        BackupEntry(*it);
        *it = CRTEntry(id, 0, 0, true, true);
        return;
    }
    BackupEntry(CRTEntry(id, 0, 0, false, false));
    entries.insert(it, CRTEntry(id, 0, 0, true, true));
}

ObjID Document::CRTGetFreeEntry(bool reuse)
{
    // The table is sorted and holds object 0, so the first index whose entry
    // number exceeds the index marks the lowest missing number. Binary search
    // works because number - index never decreases along the table.
    auto it = std::partition_point(entries.begin(), entries.end(), [&](const CRTEntry& e) {
        return e.number <= static_cast<std::uint64_t>(&e - entries.data());
    });
    if (it != entries.end()) {
        const auto n = static_cast<std::uint64_t>(it - entries.begin());
        const ObjID id(n, 0);
        BackupEntry(CRTEntry(id, 0, 0, false, false));
        entries.insert(it, CRTEntry(id, 0, 0, true, true));
        return id;
    }
    const std::uint64_t next = entries.empty() ? 0 : entries.back().number + 1;
    if (next <= ObjID::maxNumber) {
        const ObjID id(next, 0);
        BackupEntry(CRTEntry(id, 0, 0, false, false));
        entries.emplace_back(id, 0, 0, true, true);
        return id;
    }
    if (reuse && options.reuseFreeNumbers) {
        for (auto& e : entries) {
            if (!e.IsInUse() && e.number != 0 && e.generation != ObjID::lastGeneration) {
                BackupEntry(e);
                e.flags = CRTEntry::InUse | CRTEntry::Changed;
                e.container = 0;
                e.position = 0;
                return e.GetID();
            }
        }
    }
    CORVANE_THROW(ERR_PDF_CRT_TABLE_FULL, "Corvane::Varn::COS::Document::CRTGetFreeEntry");
}

void Document::CRTFreeEntry(const ObjID& id)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Document::CRTFreeEntry";
    const auto i = FindEntry(id.number);
    if (i == entries.size() || entries[i].generation != id.generation)
        CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn, Bast::ToWStr(static_cast<unsigned long long>(id.number)));
    auto& e = entries[i];
    if (!e.IsInUse()) CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<unsigned long long>(id.number)));
    BackupEntry(e);
    e.flags = static_cast<std::uint8_t>((e.flags & ~CRTEntry::InUse) | CRTEntry::Changed);
    e.generation = static_cast<std::uint16_t>(e.generation + 1);
    e.container = 0;
    e.position = 0;
}

std::vector<StoredObject> Document::ListStoredObjects() const
{
    std::vector<StoredObject> out;
    for (const auto& e : entries)
        if (e.IsInUse() && (e.container != 0 || e.position != 0))
            out.push_back(StoredObject{e.number, e.generation, e.container, e.position});
    return out;
}

std::uint16_t Document::GetGeneration(std::uint64_t number) const
{
    const auto i = FindEntry(number);
    if (i == entries.size())
        CORVANE_THROW(ERR_OBJECT_NOT_FOUND, "Corvane::Varn::COS::Document::GetGeneration",
                      Bast::ToWStr(static_cast<unsigned long long>(number)));
    return entries[i].generation;
}

ObjID Document::ReserveObjectNumber()
{
    return CRTGetFreeEntry(true);
}

void Document::ReleaseObjectNumber(const ObjID& id)
{
    CRTFreeEntry(id);
}

// ---------------------------------------------------------------------------
// Object-level operations

bool Document::CheckIfIndirectObjectExists(const Object& reference)
{
    if (!reference.IsReference())
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Document::CheckIfIndirectObjectExists",
                      Bast::ToWStr(GetKindName(reference.GetKind())));
    return CheckIfIndirectObjectExists(reference.GetID());
}

bool Document::CheckIfIndirectObjectExists(const ObjID& id)
{
    if (!id.IsValid()) return false;
    const auto i = FindEntry(id.number);
    if (i == entries.size() || !entries[i].IsInUse() || entries[i].generation != id.generation) return false;
    return !IsStructural(id.number);
}

void Document::RemoveDanglingReferences(Object& object)
{
    if (options.keepDanglingReferences) return;
    // Iterative walk: a deeply nested object must not exhaust the stack.
    std::vector<Object*> pending{&object};
    while (!pending.empty()) {
        Object* o = pending.back();
        pending.pop_back();
        if (o->IsArray()) {
            auto& array = o->GetArray();
            for (std::size_t i = 0; i < array.Count(); ++i) {
                const auto& element = array.Get(i);
                if (element->IsReference()) {
                    if (!CheckIfIndirectObjectExists(element->GetID())) {
                        array.Erase(i);
                        array.Insert(i, NewNull());
                    }
                } else if (element->IsArray() || element->IsDictionary()) {
                    pending.push_back(element.get());
                }
            }
        } else if (o->IsDictionary() || o->IsStream()) {
            auto& dict = o->GetDictionary();
            std::vector<std::string> dangling;
            for (const auto& entry : dict) {
                if (entry.value->IsReference()) {
                    if (!CheckIfIndirectObjectExists(entry.value->GetID())) dangling.push_back(entry.key);
                } else if (entry.value->IsArray() || entry.value->IsDictionary()) {
                    pending.push_back(entry.value.get());
                }
            }
            for (const auto& key : dangling) dict.Remove(key);
        }
    }
}

void Document::ListIndirectObjects(std::vector<ObjID>& ids) const
{
    ids.clear();
    ids.reserve(entries.size());
    for (const auto& e : entries)
        if (e.IsInUse() && !IsStructural(e.number)) ids.push_back(e.GetID());
}

void Document::DeleteIndirectObject(const ObjID& id)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Document::DeleteIndirectObject";
    if (!id.IsValid() || id == rootId || id == infoId) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (IsStructural(id.number))
        CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn, Bast::ToWStr(static_cast<unsigned long long>(id.number)));
    CRTFreeEntry(id);
    modified = true;
}

void Document::SetSignParams(const ObjID& id, const SignParams& params)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Document::SetSignParams";
    if (HasPendingSignature()) CORVANE_THROW(ERR_OBJECT_ALREADY_EXISTS, fn);
    if (!CheckIfIndirectObjectExists(id))
        CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn, Bast::ToWStr(static_cast<unsigned long long>(id.number)));
    signer.SetPending(id, params);
}

SignatureStatus Document::SigValidate(const Object& signature)
{
    SignatureStatus status = DocumentSigner::Validate(signature, *stream, *this);
    // Changes not saved yet are no part of what was signed.
    if (modified) status.coversWholeFile = false;
    return status;
}

void Document::SwitchStream(IO::StreamPtr newStream, Bast::ProgressMonitor* progress)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Document::SwitchStream";
    if (newStream == stream) return;
    if (!newStream || newStream->GetSize() != 0 || newStream->IsReadOnly()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const std::int64_t size = stream->GetSize();
    Bast::ProgressReporter reporter(progress, 0, size);
    std::string block;
    for (std::int64_t pos = 0; pos < size;) {
        const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(1 << 20, size - pos));
        stream->GetChars(pos, n, block);
        newStream->PutChars(pos, block);
        pos += n;
        reporter.SetProgress(pos);
    }
    stream = std::move(newStream);
}

void Document::RevertStream(IO::StreamPtr previous)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Document::RevertStream";
    if (!previous) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (saveBackup) CORVANE_THROW(ERR_OBJECT_BUSY, fn);
    stream = std::move(previous);
}

}  // namespace Corvane::Varn::COS
