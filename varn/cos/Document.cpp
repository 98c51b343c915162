// The file container's construction for new files, its version table, the
// cross-reference table operations and the small object-level operations.

#include "varn/cos/Document.h"

#include <algorithm>

#include "bast/Progress.h"
#include "varn/Errors.h"
#include "varn/cos/DocumentInternal.h"
#include "varn/cos/Reader.h"
#include "varn/cos/Services.h"
#include "varn/cos/crypto/SHA1.h"
#include "varn/io/RandomBytes.h"
#include "varn/cos/security/SecurityHandler.h"

namespace Corvane::Varn::COS {

namespace {

// The index is the version code, so "1.4" has to stay at index 4. The two lookups below and the
// Document constructor write the bounds 7 and 8 out as numbers, so a change in the length of this
// table has to be carried to all three.
constexpr const char* kVersions[] = {"1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7"};

}  // namespace

std::string Document::GetVersionStr(std::int32_t code)
{
    if (code < 0 || code > 7) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Document::GetVersionStr", Bast::ToWStr(code));
    return kVersions[code];
}

std::int32_t Document::GetVersionInt(std::string_view text)
{
    // The match is exact: "1.7" returns 7, while "1.70", " 1.7" or an empty text runs through the
    // loop and raises.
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

ObjectPtr Document::InfoInPlaceOfMissing() const
{
    // Only while the Info number is still unwritten: once a save has written
    // the object, reading it gives what was written.
    if (!trailerInfo || state.hasInfo) return MakeDefaultInfo();
    // The caller gets a separate Object built from trailerInfo, not the pointer held here.
    auto info = std::make_shared<Object>(*trailerInfo);
    // As for a written Info: one that names no producer gets this library's name.
    if (!info->GetDictionary().Get("Producer")) info->GetDictionary().Set("Producer", NewString(GetTitleText()));
    return info;
}

// Sets up an empty file: the header bytes, the table's entry for object 0, the two file
// identifiers, encryption if there is a handler, then the numbers of the catalog and the Info
// object. Only the numbers are claimed here; neither object is written.
Document::Document(IO::StreamPtr stream_, bool strict_, const VersionInfo& version,
                   std::shared_ptr<SecurityHandler> handler, std::int32_t maxUndoSteps_, const ObjID& catalogId,
                   const ObjID& infoId_, const std::string& fileId1, const std::string& fileId2,
                   const DocumentOptions& options_)
    : strict(strict_),
      table(options_.reuseFreeNumbers, maxUndoSteps_),
      stream(std::move(stream_)),
      options(options_),
      encryption(std::move(handler), strict_)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Document::Document";
    state.versionCode = version.versionCode;
    state.useXRefStreams = version.useXRefStreams;
    state.compressXRefStreams = version.compressXRefStreams;
    const std::int32_t versionCode = state.versionCode;
    // Tests the member, because the parameter stream_ has already been moved from. The null test
    // comes first so that IsReadOnly and GetSize have a stream to work on.
    if (!stream || stream->IsReadOnly()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (stream->GetSize() != 0) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (versionCode < 0 || versionCode > 7) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(versionCode));
    table.ReserveMore(5000);
    table.SetModified(true);
    // Taken after the argument checks, so those can throw with nothing to give back. From here on
    // a failure has to pass through the catch below.
    documentId = GetDocumentID();
    try {
        CORVANE_GUARD_BEGIN
        std::string header = "%PDF-" + GetVersionStr(versionCode);
        // The second line is a PDF comment of bytes above 127, by which tools recognise the file
        // as binary. Each version text has three characters, so the header is 17 bytes for every
        // version code: 8 for "%PDF-1.x", 2 for the line end, 5 for "%" and its four bytes, 2 for
        // the last line end.
        header += "\r\n%\xE2\xE3\xCF\xD3\r\n";
        stream->PutChars(0, header);
        state.headerVersionCode = versionCode;

        // Object 0 is the head of the free list in a PDF cross-reference table and never a usable
        // object. Its entry goes in before the catalog and Info numbers are claimed.
        table.Put(ObjectTable::Entry(ObjID(0, ObjID::lastGeneration), 0, 0, false, true));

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

        // Has to follow the choice of identifiers, since both are passed to Create.
        if (encryption.HasHandler()) encryptObject = encryption.Create(versionCode, fileId[0], fileId[1]);

        // A valid ID from the caller keeps its number; otherwise the table picks one. The same
        // holds for the Info object below.
        if (catalogId.IsValid()) {
            table.Claim(catalogId);
            rootId = catalogId;
        } else {
            rootId = table.ClaimLowest(true);
        }
        if (infoId_.IsValid()) {
            table.Claim(infoId_);
            infoId = infoId_;
        } else {
            infoId = table.ClaimLowest(true);
        }
        VARN_GUARD_END(fn)
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the document ID
        // has to be released here before the error goes on.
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

// ---------------------------------------------------------------------------
// Table

std::vector<StoredObject> Document::ListStoredObjects() const
{
    return table.ListStored();
}

std::uint16_t Document::GetGeneration(std::uint64_t number) const
{
    return table.GetGeneration(number);
}

ObjID Document::ReserveObjectNumber()
{
    return table.ClaimLowest(true);
}

void Document::ReleaseObjectNumber(const ObjID& id)
{
    table.Release(id);
}

const Document::CRTEntry& Document::CRTGetEntry(std::uint64_t number) const
{
    return table.Get(number);
}

const Document::CRTEntry& Document::CRTGetObjEntry(const ObjID& id) const
{
    return table.GetInUse(id);
}

void Document::CRTSetObjPos(const ObjID& id, std::uint64_t position)
{
    table.SetPosition(id, position);
}

void Document::CRTSetObjContainer(const ObjID& id, std::uint64_t container, std::uint32_t index)
{
    table.SetContainer(id, container, index);
}

void Document::CRTGetFreeEntry(const ObjID& id)
{
    table.Claim(id);
}

// Here the table chooses the number, whereas the overload taking an ObjID claims that particular
// one. ReserveObjectNumber is the same call with reuse always true.
ObjID Document::CRTGetFreeEntry(bool reuse)
{
    return table.ClaimLowest(reuse);
}

void Document::CRTFreeEntry(const ObjID& id)
{
    table.Release(id);
}

bool Document::TakeSnapshot()
{
    return table.TakeSnapshot();
}

// With nothing to undo the error is ERR_OBJECT_NOT_FOUND even while a save is running, because the
// count is tested first. Redo tests in the same order.
std::int32_t Document::Undo(bool keepRedo)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Document::Undo";
    if (table.GetUndoCount() == 0) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    // A save under way owns the table until it ends.
    if (writer.IsSaving()) CORVANE_THROW(ERR_OBJECT_BUSY, fn);
    return table.Undo(keepRedo);
}

std::int32_t Document::Redo()
{
    static constexpr const char* fn = "Corvane::Varn::COS::Document::Redo";
    if (table.GetRedoCount() == 0) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    if (writer.IsSaving()) CORVANE_THROW(ERR_OBJECT_BUSY, fn);
    return table.Redo();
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
    // Numbers for which IsStructural holds count as absent even when the table has them in use. As
    // a result SetSignParams refuses them and RemoveDanglingReferences treats references to them
    // as dangling.
    return table.IsInUse(id) && !IsStructural(id.number);
}

void Document::RemoveDanglingReferences(Object& object)
{
    if (options.keepDanglingReferences) return;
    // The predicate answers true for a reference whose target is missing. A reference with an
    // invalid ID counts as missing too.
    DropDanglingReferences(object, [this](const Object& reference) {
        return !CheckIfIndirectObjectExists(reference.GetID());
    });
}

void Document::ListIndirectObjects(std::vector<ObjID>& ids) const
{
    table.ListInUse(ids);
}

void Document::DeleteIndirectObject(const ObjID& id)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Document::DeleteIndirectObject";
    // Deleting either of these would leave rootId or infoId naming a released number.
    if (!id.IsValid() || id == rootId || id == infoId) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (IsStructural(id.number))
        CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn, Bast::ToWStr(static_cast<unsigned long long>(id.number)));
    // Whether the ID is in use at all is not tested here; that is left to the table.
    table.Release(id);
}

void Document::SetSignParams(const ObjID& id, const SignParams& params)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Document::SetSignParams";
    // One signature can be pending at a time, and a second call raises rather than replacing the
    // first.
    if (HasPendingSignature()) CORVANE_THROW(ERR_OBJECT_ALREADY_EXISTS, fn);
    if (!CheckIfIndirectObjectExists(id))
        CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn, Bast::ToWStr(static_cast<unsigned long long>(id.number)));
    writer.SetSignature(id, params);
}

SignatureStatus Document::SigValidate(const Object& signature)
{
    SignatureStatus status = DocumentSigner::Validate(signature, *stream, *this);
    // Changes not saved yet are no part of what was signed.
    if (IsModified()) status.coversWholeFile = false;
    return status;
}

// With ranges, the signer works on the stream's bytes. Without them, the object graph is walked
// from the catalog and the result has one element: the gathered text itself for mode 0, its SHA-1
// for mode 1.
std::vector<std::string> Document::SigGetHashOrData(const std::vector<ByteRange>& ranges, unsigned mode)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Document::SigGetHashOrData";
    if (mode > 1) CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(mode));
    if (!ranges.empty()) return DocumentSigner::GetHashOrData(*stream, ranges, mode);
    std::string digest;
    // One list serves the whole walk. PDF objects can refer back to each other, as a page does to
    // its parent node.
    std::vector<ObjID> visited;
    SigObjectDigest(GetObject(rootId), visited, digest);
    if (mode == 0) return {std::move(digest)};
    SHA1 sha;
    sha.Update(digest);
    return {sha.Digest()};
}

void Document::SigObjectDigest(const ObjectPtr& object, std::vector<ObjID>& visited, std::string& out)
{
    DocumentSigner::ObjectDigest(object, *this, visited, out, "Corvane::Varn::COS::Document::SigObjectDigest");
}

void Document::SwitchStream(IO::StreamPtr newStream, Bast::ProgressMonitor* progress)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Document::SwitchStream";
    // Has to come before the emptiness test, which would refuse the current stream for the header
    // it already holds.
    if (newStream == stream) return;
    if (!newStream || newStream->GetSize() != 0 || newStream->IsReadOnly()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const std::int64_t size = stream->GetSize();
    Bast::ProgressReporter reporter(progress, 0, size);
    std::string block;
    for (std::int64_t pos = 0; pos < size;) {
        // Copies in blocks of at most 1 MiB, which also keeps the count within 32 bits. A stream
        // of 2,500,000 bytes goes over as 1,048,576, 1,048,576 and 402,848.
        const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(1 << 20, size - pos));
        stream->GetChars(pos, n, block);
        newStream->PutChars(pos, block);
        pos += n;
        reporter.SetProgress(pos);
    }
    // The switch comes last, so if a read or write throws during the copy, the document still uses
    // its old stream.
    stream = std::move(newStream);
}

// Only the pointer changes: no bytes are copied and the table is left alone. The positions the
// table holds must therefore be right for the stream passed in.
void Document::RevertStream(IO::StreamPtr previous)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Document::RevertStream";
    if (!previous) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (writer.IsSaving()) CORVANE_THROW(ERR_OBJECT_BUSY, fn);
    stream = std::move(previous);
}

}  // namespace Corvane::Varn::COS
