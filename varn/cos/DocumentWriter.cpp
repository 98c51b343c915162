// Writing indirect objects at the end of the container's stream, directly or
// packed into the object stream being filled; completing a save with the
// cross-reference section, the trailer and the file tail; and the rollback
// that makes a failed save leave no trace.

#include "varn/cos/DocumentWriter.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "bast/Progress.h"
#include "varn/Errors.h"
#include "varn/cos/Document.h"
#include "varn/cos/DocumentEncryption.h"
#include "varn/cos/ObjectTable.h"
#include "varn/cos/Writer.h"
#include "varn/io/Buffers.h"

namespace Corvane::Varn::COS {

namespace {

constexpr const char* kWriteObject = "Corvane::Varn::COS::Document::WriteIndirectObject";
constexpr const char* kWriteInternal = "Corvane::Varn::COS::Document::WriteIndirectObjectInternal";
constexpr const char* kWriteStructure = "Corvane::Varn::COS::Document::WriteCRTOrObjectStream";
constexpr const char* kCopyObject = "Corvane::Varn::COS::DocumentWriter::CopyObject";
// Completing a save raises its errors under the container's Finalize and
// CRTSave, whichever of its two halves (writer or container) does the work.
constexpr const char* kFinalizeHeld = "Corvane::Varn::COS::Document::Finalize";
constexpr const char* kWriteSection = "Corvane::Varn::COS::Document::CRTSave";

// Classic entries have ten digits for the offset.
constexpr std::uint64_t kWriterMaxClassicValue = 9'999'999'999ull;

bool WriterIsPdfSpace(std::uint8_t c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

std::wstring WriterNum(std::uint64_t n)
{
    return Bast::ToWStr(static_cast<unsigned long long>(n));
}

unsigned WriterBytesFor(std::uint64_t v)
{
    unsigned n = 1;
    while (v > 0xFF) {
        v >>= 8;
        ++n;
    }
    return n;
}

void WriterPutBigEndian(std::string& out, std::uint64_t v, unsigned width)
{
    for (unsigned i = width; i-- > 0;) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string WriterPadded(std::uint64_t v, int digits)
{
    std::string s = std::to_string(v);
    if (s.size() < static_cast<std::size_t>(digits)) s.insert(0, static_cast<std::size_t>(digits) - s.size(), '0');
    return s;
}

// Raises code when id names one of host's structure objects: the file's own
// structure is the save's to write, and a copy would still be replaced by
// what the save writes, or would hide the objects it holds. Writing one is
// writing an object the document does not have; copying one is a wrong
// argument.
void RefuseStructural(DocumentWriter::Host& host, const ObjID& id, const char* function, ErrorCode code)
{
    const ObjectTable& table = host.Table();
    if (!table.IsStructural(id.number)) return;
    if (!table.IsInUse(id)) return;
    const ObjectPtr& encrypt = host.EncryptEntry();
    const wchar_t* kind = L"cross-reference stream";
    if (encrypt && encrypt->IsReference() && encrypt->GetID() == id)
        kind = L"encryption dictionary";
    else if (table.IsObjectStream(id.number))
        kind = L"object stream";
    CORVANE_THROW(code, function, WriterNum(id.number), kind);
}

}  // namespace

// Everything a save changes, taken at its first write so that a failed save
// can be undone completely.
struct DocumentWriter::Backup {
    std::int64_t streamSize = 0;
    // The rows, the modified mark and the undo history.
    ObjectTable table;
    FileState state;
    bool rewriteRoot = false;
    DocumentSigner signer;
    // The bytes at the start of the file that a header rewrite replaced.
    std::string fileStart;
};

DocumentWriter::DocumentWriter(Host& host) : host_(host) {}

DocumentWriter::~DocumentWriter() = default;

DocumentWriter::FillingStream DocumentWriter::Filling() const noexcept
{
    FillingStream f;
    if (!openObjStm_) return f;
    f.number = openObjStmId_.number;
    f.index = &openObjStmHeader_;
    f.data = &openObjStm_->Text();
    return f;
}

// ---------------------------------------------------------------------------
// The backup

void DocumentWriter::BeginSave()
{
    if (backup_) return;
    auto b = std::make_unique<Backup>();
    b->streamSize = host_.Output()->GetSize();
    b->table = host_.Table();
    b->state = host_.State();
    b->rewriteRoot = rewriteRoot_;
    b->signer = signer_;
    backup_ = std::move(b);
}

void DocumentWriter::RestoreSave()
{
    if (!backup_) return;
    std::unique_ptr<Backup> b = std::move(backup_);
    const IO::StreamPtr& stream = host_.Output();
    try {
        if (stream->GetSize() > b->streamSize) stream->Resize(b->streamSize, 0);
    } catch (...) {
        // The table below no longer names the appended bytes: a reader of
        // the file still finds the previous section through startxref.
    }
    try {
        if (!b->fileStart.empty()) stream->PutChars(0, b->fileStart);
    } catch (...) {
        // The bytes before a displaced header only; its own header is untouched.
    }
    host_.Table() = std::move(b->table);
    host_.State() = b->state;
    rewriteRoot_ = b->rewriteRoot;
    signer_ = std::move(b->signer);
    rootWritten_ = false;
    openObjStm_.reset();
    openObjStmId_ = ObjID();
    openObjStmCount_ = 0;
    openObjStmHeader_.clear();
    host_.DropObjectStreamCache();
}

void DocumentWriter::AbortSave()
{
    RestoreSave();
}

void DocumentWriter::CommitSave(bool written) noexcept
{
    backup_.reset();
    if (!written) return;
    ObjectTable& table = host_.Table();
    table.SetModified(false);
    rewriteRoot_ = false;
    rootWritten_ = false;
    table.ClearHistory();
}

// ---------------------------------------------------------------------------
// Objects

std::int64_t DocumentWriter::WriteObjectHeader(const ObjID& id, const char* function)
{
    if (!id.IsValid()) CORVANE_THROW(ERR_WRONG_PARAM, function);
    // Readers take object numbers as signed 32-bit values: a larger number
    // would be read back as another object.
    if (id.number > Writer::kMaxObjectNumber) CORVANE_THROW(ERR_OUT_OF_RANGE, function, WriterNum(id.number));
    const IO::StreamPtr& stream = host_.Output();
    if (stream->IsReadOnly()) CORVANE_THROW(ERR_FILE_READ_ONLY, function);
    BeginSave();
    std::int64_t size = stream->GetSize();
    if (size > 0 && !WriterIsPdfSpace(stream->GetChar(size - 1))) {
        stream->PutChars(size, std::string("\r\n"));
        size += 2;
    }
    const std::string header = std::to_string(id.number) + " " + std::to_string(id.generation) + " obj\r\n";
    stream->PutChars(size, header);
    return size;
}

void DocumentWriter::WriteObject(const ObjID& id, const Object& object)
{
    RefuseStructural(host_, id, kWriteObject, ERR_OBJECT_NOT_FOUND);
    if (!host_.Exists(id)) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, kWriteObject, WriterNum(id.number));

    if (signer_.HasPending() && id == signer_.PendingID()) {
        // Held, not written: the write below would refuse a reference.
        if (object.IsReference()) CORVANE_THROW(ERR_WRONG_PARAM, kWriteObject);
        // Completed and written by the save, with its placeholders.
        BeginSave();
        signer_.SetDictionary(object);
        host_.Table().SetModified(true);
        return;
    }

    FileState& state = host_.State();
    const ObjID& rootId = host_.CatalogID();
    const ObjID& infoId = host_.InfoDictID();
    ObjectPtr copy;
    auto working = [&]() -> Object& {
        if (!copy) copy = std::make_shared<Object>(object);
        return *copy;
    };
    if (id == rootId && (object.IsDictionary() || object.IsStream())) {
        auto type = object.GetDictionary().Get("Type");
        if (!type || !type->IsName("Catalog")) working().GetDictionary().Set("Type", NewName("Catalog"));
        // The header names the version unless the file has moved past it;
        // a Version the catalog holds with the header's version stays as it is.
        if (state.versionCode != state.headerVersionCode) {
            const std::string version = Document::GetVersionStr(state.versionCode);
            auto v = object.GetDictionary().Get("Version");
            if (!v || !v->IsName(version)) working().GetDictionary().Set("Version", NewName(version));
        }
    } else if (id == infoId && object.IsDictionary()) {
        // Who made the file is the file's own record: only a file that names
        // no producer gets this library's name.
        if (!object.GetDictionary().Get("Producer"))
            working().GetDictionary().Set("Producer", NewString(Document::GetTitleText()));
    }
    WriteIndirectObjectInternal(id, copy ? *copy : object);
    if (id == rootId) {
        state.hasRoot = true;
        rootWritten_ = true;
    }
    if (id == infoId) state.hasInfo = true;
}

void DocumentWriter::WriteIndirectObjectInternal(const ObjID& id, const Object& object)
{
    if (!id.IsValid() || object.IsReference()) CORVANE_THROW(ERR_WRONG_PARAM, kWriteInternal);
    if (host_.Output()->IsReadOnly()) CORVANE_THROW(ERR_FILE_READ_ONLY, kWriteInternal);

    const FileState& state = host_.State();
    const bool packable = state.versionCode >= 5 && state.useXRefStreams && !object.IsStream() &&
                          id.generation == 0 && id != host_.CatalogID() && host_.ObjectsPerObjectStream() > 0;
    if (packable && !openObjStm_) OpenObjectStream();
    if (!packable || !openObjStm_) {
        WriteDirect(id, object, true);
        return;
    }

    BeginSave();
    std::string text;
    text.reserve(100'000);
    {
        Writer writer(state.versionCode, std::make_shared<IO::StringBuffer>(text));
        writer.Write(object);
    }
    std::string& data = openObjStm_->Text();
    openObjStmHeader_ += std::to_string(id.number) + " " + std::to_string(data.size()) + " ";
    data += text;
    host_.Table().SetContainer(id, openObjStmId_.number, openObjStmCount_);
    ++openObjStmCount_;
    if (openObjStmCount_ >= host_.ObjectsPerObjectStream()) CloseObjectStream();
}

void DocumentWriter::WriteDirect(const ObjID& id, const Object& object, bool encrypt)
{
    const std::int64_t start = WriteObjectHeader(id, kWriteInternal);
    const IO::StreamPtr& stream = host_.Output();
    Writer writer(host_.State().versionCode, stream);
    if (encrypt && host_.EncryptEntry()) {
        // Encrypt a copy: the caller's object stays plain.
        Object copy(object);
        host_.EncryptData(copy, id);
        writer.Write(copy);
    } else {
        writer.Write(object);
    }
    stream->PutChars(stream->GetSize(), std::string("\r\nendobj\r\n"));
    host_.Table().SetPosition(id, static_cast<std::uint64_t>(start));
}

void DocumentWriter::WriteCRTOrObjectStream(const ObjID& id, Object& object, bool encrypt)
{
    if (!id.IsValid() || object.IsReference()) CORVANE_THROW(ERR_WRONG_PARAM, kWriteStructure);
    const IO::StreamPtr& stream = host_.Output();
    if (stream->IsReadOnly()) CORVANE_THROW(ERR_FILE_READ_ONLY, kWriteStructure);
    const std::int64_t start = WriteObjectHeader(id, kWriteStructure);
    if (encrypt && host_.EncryptEntry()) host_.EncryptData(object, id);
    Writer writer(host_.State().versionCode, stream);
    writer.Write(object);
    stream->PutChars(stream->GetSize(), std::string("\r\nendobj\r\n"));
    host_.Table().SetPosition(id, static_cast<std::uint64_t>(start));
}

void DocumentWriter::OpenObjectStream()
{
    BeginSave();
    ObjectTable& table = host_.Table();
    openObjStmId_ = table.ClaimLowest(false);
    try {
        openObjStm_ = NewObject();
        openObjStm_->MakeStream(std::string());
        openObjStm_->GetDictionary().Set("Type", NewName("ObjStm"));
        openObjStmHeader_.clear();
        openObjStmCount_ = 0;
        table.AddStructural(openObjStmId_.number);
    } catch (...) {
        openObjStm_.reset();
        const ObjID id = openObjStmId_;
        openObjStmId_ = ObjID();
        table.Release(id);
        throw;
    }
}

void DocumentWriter::CloseObjectStream()
{
    if (!openObjStm_ || openObjStmHeader_.empty()) return;
    auto& d = openObjStm_->GetDictionary();
    d.Set("N", NewObject(static_cast<std::uint64_t>(openObjStmCount_)));
    d.Set("First", NewObject(static_cast<std::uint64_t>(openObjStmHeader_.size())));
    openObjStm_->Text().insert(0, openObjStmHeader_);
    openObjStmHeader_.clear();
    if (host_.State().compressXRefStreams) host_.Compress(*openObjStm_);
    WriteCRTOrObjectStream(openObjStmId_, *openObjStm_, true);
    openObjStmId_ = ObjID();
    openObjStm_.reset();
    openObjStmCount_ = 0;
}

void DocumentWriter::CopyObject(Host& source, const ObjID& id)
{
    RefuseStructural(source, id, kCopyObject, ERR_WRONG_PARAM);
    if (!source.Exists(id)) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, kCopyObject, WriterNum(id.number));
    const ObjectTable::Entry entry = source.Table().GetInUse(id);
    if (!host_.Exists(id)) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, kCopyObject, WriterNum(id.number));

    // A stream stored in the file under the same id and key: its bytes are
    // already right for this container, so they are copied as they are.
    // Everything else is read plain; stream data stay encoded either way.
    const bool bothEncrypted = host_.EncryptEntry() && source.EncryptEntry();
    const bool raw = entry.container == 0 && entry.position != 0 && bothEncrypted &&
                     host_.Encryption().SameKeys(source.Encryption());
    if (raw) {
        auto object = source.ReadStored(id, false);
        if (object->IsStream()) {
            WriteDirect(id, *object, false);
            return;
        }
    }
    auto object = source.ReadStored(id, true);
    WriteObject(id, *object);
}

void DocumentWriter::CopyAll(Host& source)
{
    std::vector<ObjID> ids;
    const ObjectTable& from = source.Table();
    for (const auto& e : from.Entries()) {
        // Numbers reserved in the source's session but never written hold nothing.
        if (!e.IsStored() || from.IsStructural(e.number)) continue;
        ids.push_back(e.GetID());
    }
    ObjectTable& table = host_.Table();
    for (const auto& id : ids) {
        if (table.IsInUse(id)) continue;
        table.Claim(id);
    }
    for (const auto& id : ids) CopyObject(source, id);
    // An Info the source never stored (one its trailer held directly, or
    // none) goes with the copy under the same number, as the source would
    // have written it.
    const ObjID& info = source.InfoDictID();
    if (!source.State().hasInfo && !host_.State().hasInfo && info.IsValid() && info == host_.InfoDictID() &&
        table.IsInUse(info))
        WriteObject(info, *source.DefaultInfo());
}

void DocumentWriter::SetXRefStreams(bool use, bool compress)
{
    FileState& state = host_.State();
    if (use && state.versionCode < 5) {
        BeginSave();
        state.versionCode = 5;
        rewriteRoot_ = true;
        host_.Table().SetModified(true);
    }
    state.useXRefStreams = use;
    state.compressXRefStreams = use && compress;
}

// ---------------------------------------------------------------------------
// Completing the file

void DocumentWriter::WritePendingSignature()
{
    Object dict = signer_.MakeDictionary();
    const ObjID id = signer_.PendingID();
    // Strings are encrypted as in any object; Contents is left plain (the
    // walk skips a signature's Contents).
    if (host_.EncryptEntry()) host_.EncryptData(dict, id);
    const std::int64_t start = WriteObjectHeader(id, kFinalizeHeld);
    const IO::StreamPtr& stream = host_.Output();
    Writer writer(host_.State().versionCode, stream);
    signer_.WriteDictionary(writer, dict);
    stream->PutChars(stream->GetSize(), std::string("\r\nendobj\r\n"));
    host_.Table().SetPosition(id, static_cast<std::uint64_t>(start));
}

bool DocumentWriter::FinalizeHeld(Bast::ProgressMonitor* progress)
{
    if (!host_.Table().IsModified()) return false;
    const IO::StreamPtr& stream = host_.Output();
    if (stream->IsReadOnly()) CORVANE_THROW(ERR_FILE_READ_ONLY, kFinalizeHeld);
    FileState& state = host_.State();
    if (!state.hasRoot && !rewriteRoot_) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, kFinalizeHeld);
    Bast::ProgressReporter reporter(progress, 0, 6);
    try {
        BeginSave();
        if (rewriteRoot_ && !rootWritten_) CopyObject(host_, host_.CatalogID());
        if (!state.hasRoot) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, kFinalizeHeld);
        reporter.Step();
        if (!state.hasInfo) {
            WriteIndirectObjectInternal(host_.InfoDictID(), *host_.DefaultInfo());
            state.hasInfo = true;
        }
        // A table that names no older section is written below (the file was
        // read through a displaced header or rebuilt); its offsets count from
        // the start of the file, so the file must begin with its header.
        const bool moveHeader = state.headerOffsetNonZero && state.startXRefOffset < 0 && state.headerOffset > 0;
        state.headerOffsetNonZero = false;
        CloseObjectStream();
        reporter.Step();
        const bool signing = signer_.HasPending();
        if (signing) WritePendingSignature();
        reporter.Step();
        CRTSave(nullptr);
        reporter.Step();
        stream->PutChars(stream->GetSize(),
                         "\r\nstartxref " + std::to_string(state.startXRefOffset) + "\r\n%%EOF\r\n");
        // Last before signing, so that the signed bytes include it.
        if (moveHeader) WriteHeaderAtStart();
        reporter.Step();
        if (signing) signer_.Sign(*stream);
        reporter.Step();
    } catch (...) {
        RestoreSave();
        throw;
    }
    return true;
}

void DocumentWriter::WriteHeaderAtStart()
{
    FileState& state = host_.State();
    const IO::StreamPtr& stream = host_.Output();
    const std::int64_t at = state.headerOffset;
    // The header keeps the version it names while the file has not moved past it.
    std::string version = Document::GetVersionStr(state.versionCode);
    if (state.versionCode == state.headerVersionCode) stream->GetChars(at + 5, 3, version);
    std::string header = "%PDF-" + version;
    // With room before the old header the full header goes in; with less, a
    // bare header line that overwrites nothing beyond the old header's text.
    if (at >= 17)
        header += "\r\n%\xE2\xE3\xCF\xD3\r\n";
    else
        header += std::string("\r\n", static_cast<std::size_t>(std::min<std::int64_t>(at, 2)));
    std::string original;
    stream->GetChars(0, static_cast<std::uint32_t>(header.size()), original);
    if (backup_ && backup_->fileStart.empty()) backup_->fileStart = original;
    stream->PutChars(0, header);
    state.headerOffset = 0;
    state.headerVersionCode = state.versionCode;
}

void DocumentWriter::CRTSave(Bast::ProgressMonitor* progress)
{
    Bast::ProgressReporter reporter(progress, 0, 6);
    FileState& state = host_.State();
    ObjectTable& table = host_.Table();
    const IO::StreamPtr& stream = host_.Output();
    const bool streamMode = state.versionCode >= 5 && state.useXRefStreams;
    // The first save of a hybrid file (a classic table naming a cross-reference
    // stream) lists every entry and names no older section, so that no reader
    // has to find the stream's entries through the classic trailer.
    const bool hybridComplete = state.hybridXRefStm && streamMode;
    // A container without a previous section writes a complete table.
    const bool complete = state.startXRefOffset < 0 || hybridComplete;

    ObjID xrefId;
    std::int64_t xrefPos = 0;
    if (streamMode) {
        xrefId = table.ClaimLowest(false);
        if (xrefId.number > Writer::kMaxObjectNumber)
            CORVANE_THROW(ERR_OUT_OF_RANGE, kWriteSection, WriterNum(xrefId.number));
        // The separator goes first, so that the recorded offset is final.
        const std::int64_t size = stream->GetSize();
        if (size > 0) {
            const std::uint8_t c = stream->GetChar(size - 1);
            if (c != '\n' && c != '\r' && c != ' ' && c != '\t' && c != '\f' && c != 0)
                stream->PutChars(size, std::string("\r\n"));
        }
        xrefPos = stream->GetSize();
        table.SetPosition(xrefId, static_cast<std::uint64_t>(xrefPos));
        table.AddStructural(xrefId.number);
    }
    reporter.Step();

    table.FreeUnwritten();
    // No gaps: row i must hold object number i.
    table.CloseGaps(Writer::kMaxObjectNumber, kWriteSection);
    const std::vector<ObjectTable::Entry>& entries = table.Entries();
    if (entries.empty() || entries[0].number != 0) CORVANE_THROW(ERR_INCONSISTENCY, kWriteSection);
    if (entries.size() - 1 > Writer::kMaxObjectNumber) CORVANE_THROW(ERR_OUT_OF_RANGE, kWriteSection);
    reporter.Step();

    table.LinkFreeList();
    reporter.Step();

    // Subsections: runs of listed entries.
    const std::vector<std::pair<std::size_t, std::size_t>> runs = table.Runs(complete);

    auto trailerKeys = [&](Dictionary& d) {
        if (state.startXRefOffset >= 0 && !hybridComplete) d.Set("Prev", NewObject(state.startXRefOffset));
        d.Set("Size", NewObject(static_cast<std::uint64_t>(entries.size())));
        d.Set("Root", NewObject(host_.CatalogID()));
        if (const ObjectPtr& encrypt = host_.EncryptEntry()) d.Set("Encrypt", encrypt);
        d.Set("Info", NewObject(host_.InfoDictID()));
        if (!host_.FileIdentifier(0).empty()) {
            auto id = NewArray();
            id->GetArray().PushBack(NewString(host_.FileIdentifier(0)));
            id->GetArray().PushBack(NewString(host_.FileIdentifier(1)));
            d.Set("ID", id);
        }
    };

    if (streamMode) {
        std::uint64_t max2 = 0, max3 = 0;
        auto fields = [](const ObjectTable::Entry& e, std::uint8_t& type, std::uint64_t& f2, std::uint64_t& f3) {
            if (!e.IsInUse()) {
                type = 0;
                f2 = e.position;
                f3 = e.generation;
            } else if (e.container == 0) {
                type = 1;
                f2 = e.position;
                f3 = e.generation;
            } else {
                type = 2;
                f2 = e.container;
                f3 = e.position;
            }
        };
        for (const auto& e : entries) {
            std::uint8_t t;
            std::uint64_t f2, f3;
            fields(e, t, f2, f3);
            max2 = std::max(max2, f2);
            max3 = std::max(max3, f3);
        }
        const unsigned w2 = WriterBytesFor(max2), w3 = WriterBytesFor(max3);
        Object xref;
        xref.MakeStream(std::string());
        auto& d = xref.GetDictionary();
        d.Set("Type", NewName("XRef"));
        trailerKeys(d);
        auto index = NewArray();
        std::string& data = xref.Text();
        for (const auto& [first, count] : runs) {
            index->GetArray().PushBack(NewObject(static_cast<std::uint64_t>(first)));
            index->GetArray().PushBack(NewObject(static_cast<std::uint64_t>(count)));
            for (std::size_t i = first; i < first + count; ++i) {
                std::uint8_t t;
                std::uint64_t f2, f3;
                fields(entries[i], t, f2, f3);
                data.push_back(static_cast<char>(t));
                WriterPutBigEndian(data, f2, w2);
                WriterPutBigEndian(data, f3, w3);
            }
        }
        d.Set("Index", index);
        auto w = NewArray();
        w->GetArray().PushBack(NewObject(1));
        w->GetArray().PushBack(NewObject(w2));
        w->GetArray().PushBack(NewObject(w3));
        d.Set("W", w);
        if (state.compressXRefStreams) host_.Compress(xref);
        reporter.Step();
        state.startXRefOffset = xrefPos;
        WriteCRTOrObjectStream(xrefId, xref, false);
        if (entries[xrefId.number].position != static_cast<std::uint64_t>(xrefPos))
            CORVANE_THROW(ERR_INCONSISTENCY, kWriteSection);
    } else {
        std::string text = "xref\r\n";
        for (const auto& [first, count] : runs) {
            text += std::to_string(first) + " " + std::to_string(count) + "\r\n";
            for (std::size_t i = first; i < first + count; ++i) {
                const auto& e = entries[i];
                // A classic table cannot say that an object lies in an object stream.
                if (e.IsInUse() && e.container != 0)
                    CORVANE_THROW(ERR_INCONSISTENCY, kWriteSection, WriterNum(e.number));
                if (e.position > kWriterMaxClassicValue) CORVANE_THROW(ERR_OUT_OF_RANGE, kWriteSection);
                text += WriterPadded(e.position / 100000, 5) + WriterPadded(e.position % 100000, 5) + " " +
                        WriterPadded(e.generation, 5) + (e.IsInUse() ? " n\r\n" : " f\r\n");
            }
        }
        text += "trailer\r\n";
        Object trailer;
        trailer.MakeDictionary();
        trailerKeys(trailer.GetDictionary());
        reporter.Step();
        const std::int64_t pos = stream->GetSize();
        if (static_cast<std::uint64_t>(pos) > kWriterMaxClassicValue) CORVANE_THROW(ERR_OUT_OF_RANGE, kWriteSection);
        stream->PutChars(pos, text);
        Writer writer(state.versionCode, stream);
        writer.Write(trailer);
        state.startXRefOffset = pos;
    }
    table.ClearChanged();
    state.hybridXRefStm = false;
    reporter.Step();
}

}  // namespace Corvane::Varn::COS
