// Completing a save: the cross-reference section (a classic table or a
// cross-reference stream), the trailer and the file tail, and the rollback
// that makes a failed save leave no trace.

#include <algorithm>

#include "bast/Progress.h"
#include "varn/Errors.h"
#include "varn/cos/Document.h"
#include "varn/cos/DocumentInternal.h"
#include "varn/cos/Writer.h"

namespace Corvane::Varn::COS {

namespace {

// Finishes a save by appending to the container's stream: a root or info object still due, a
// pending signature, the cross-reference section and the startxref tail, after which the signature
// bytes are patched into their placeholder. Finalize runs these steps through FinalizeHeld and
// closes with CommitSave, while an exception during them goes through RestoreSave. The three
// methods BeginSave, RestoreSave and CommitSave share saveBackup, whose presence means that a save
// is open. CRTSave turns the object table into the section and moves startXRefOffset to it, so the
// tail has to follow it.
constexpr const char* kFinalize = "Corvane::Varn::COS::Document::Finalize";
constexpr const char* kCRTSave = "Corvane::Varn::COS::Document::CRTSave";

// Classic entries have ten digits for the offset.
constexpr std::uint64_t kMaxClassicValue = 9'999'999'999ull;

// Smallest number of bytes that holds v, and at least one even for zero: 255 gives 1, 256 gives 2,
// 70000 gives 3. CRTSave takes the column widths of a cross-reference stream from it.
unsigned BytesFor(std::uint64_t v)
{
    unsigned n = 1;
    while (v > 0xFF) {
        v >>= 8;
        ++n;
    }
    return n;
}

// Appends the low width bytes of v, highest first: 300 with width 3 becomes 00 01 2C. Higher bytes
// would be dropped silently, so width must come from a maximum that covers v.
void PutBigEndian(std::string& out, std::uint64_t v, unsigned width)
{
    for (unsigned i = width; i-- > 0;) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Pads with leading zeros but does not cut: a value with more digits than asked for comes back
// longer and would break a fixed-width row, so callers bound the value first.
std::string Padded(std::uint64_t v, int digits)
{
    std::string s = std::to_string(v);
    if (s.size() < static_cast<std::size_t>(digits)) s.insert(0, static_cast<std::size_t>(digits) - s.size(), '0');
    return s;
}

}  // namespace

void Document::BeginSave()
{
    // A save may already be open; the first snapshot is kept, since a second one would record a
    // half-written state as the one to return to.
    if (saveBackup) return;
    // Filled completely before it is stored in saveBackup. If copying the table throws, no partial
    // backup is left for RestoreSave to apply.
    auto b = std::make_unique<SaveBackup>();
    b->streamSize = stream->GetSize();
    b->table = table;
    b->startXRefOffset = startXRefOffset;
    b->hybridXRefStm = hybridXRefStm;
    b->headerOffsetNonZero = headerOffsetNonZero;
    b->hasRoot = hasRoot;
    b->hasInfo = hasInfo;
    b->rewriteRoot = rewriteRoot;
    b->versionCode = versionCode;
    b->useXRefStreams = useXRefStreams;
    b->compressXRefStreams = compressXRefStreams;
    b->signer = signer;
    saveBackup = std::move(b);
}

void Document::RestoreSave()
{
    if (!saveBackup) return;
    // Taking the backup out first closes the save, so a second call finds nothing and returns.
    std::unique_ptr<SaveBackup> b = std::move(saveBackup);
    try {
        if (stream->GetSize() > b->streamSize) stream->Resize(b->streamSize, 0);
    } catch (...) {
        // The table below no longer names the appended bytes: a reader of
        // the file still finds the previous section through startxref.
    }
    table = std::move(b->table);
    startXRefOffset = b->startXRefOffset;
    hybridXRefStm = b->hybridXRefStm;
    headerOffsetNonZero = b->headerOffsetNonZero;
    hasRoot = b->hasRoot;
    hasInfo = b->hasInfo;
    rewriteRoot = b->rewriteRoot;
    versionCode = b->versionCode;
    useXRefStreams = b->useXRefStreams;
    compressXRefStreams = b->compressXRefStreams;
    signer = std::move(b->signer);
    rootWritten = false;
    openObjStm.reset();
    openObjStmId = ObjID();
    openObjStmCount = 0;
    openObjStmHeader.clear();
    // Cached object streams may carry numbers the rollback gave back.
    objStmCache.clear();
}

void Document::WritePendingSignature()
{
    // The order matters: the dictionary is made with its placeholders, then encrypted, then
    // written. WriteDictionary finds the placeholders by address, so dict must stay alive and keep
    // the same value objects until it returns.
    Object dict = signer.MakeDictionary();
    const ObjID id = signer.PendingID();
    // Strings are encrypted as in any object; Contents is left plain (the
    // walk skips a signature's Contents).
    if (encryptObject) EncryptObjectData(dict, id);
    const std::int64_t start = WriteObjectHeader(id, kFinalize);
    Writer writer(versionCode, stream);
    signer.WriteDictionary(writer, dict);
    stream->PutChars(stream->GetSize(), std::string("\r\nendobj\r\n"));
    // Must happen before CRTSave, which copies the recorded offset into the cross-reference
    // section.
    table.SetPosition(id, static_cast<std::uint64_t>(start));
}

void Document::AbortSave()
{
    RestoreSave();
}

bool Document::Finalize(Bast::ProgressMonitor* progress)
{
    const bool written = FinalizeHeld(progress);
    // Reached only when FinalizeHeld returns normally. With nothing to save it gets false and
    // merely drops the backup; after an exception RestoreSave has already used the backup up.
    CommitSave(written);
    return written;
}

bool Document::FinalizeHeld(Bast::ProgressMonitor* progress)
{
    if (!IsModified()) return false;
    if (stream->IsReadOnly()) CORVANE_THROW(ERR_FILE_READ_ONLY, kFinalize);
    // A root that is merely due to be rewritten passes here; the second check, after the copy,
    // insists that it really exists by then.
    if (!hasRoot && !rewriteRoot) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, kFinalize);
    Bast::ProgressReporter reporter(progress, 0, 6);
    try {
        BeginSave();
        if (rewriteRoot && !rootWritten) CopyIndirectObject(*this, rootId);
        if (!hasRoot) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, kFinalize);
        reporter.Step();
        if (!hasInfo) {
            WriteIndirectObjectInternal(infoId, *MakeDefaultInfo());
            hasInfo = true;
        }
        // The bytes before a displaced header belong to the original file; an
        // update never rewrites them (readers accept the header where it is).
        headerOffsetNonZero = false;
        // Done before the section is built, because the table must have its final entries for
        // compressed objects by then.
        CloseObjectStream();
        reporter.Step();
        const bool signing = HasPendingSignature();
        if (signing) WritePendingSignature();
        reporter.Step();
        CRTSave(nullptr);
        reporter.Step();
        // Reads startXRefOffset after CRTSave has moved it to the new section; earlier it would
        // still point to the previous one.
        stream->PutChars(stream->GetSize(),
                         "\r\nstartxref " + std::to_string(startXRefOffset) + "\r\n%%EOF\r\n");
        reporter.Step();
        // Last of all writes, as the second signed range runs to the end of the file: bytes
        // appended later would lie outside it. Sign overwrites placeholders in place and leaves
        // the file size as it is.
        if (signing) signer.Sign(*stream);
        reporter.Step();
    } catch (...) {
        RestoreSave();
        throw;
    }
    return true;
}

void Document::CommitSave(bool written) noexcept
{
    saveBackup.reset();
    // Without a written section the modified flag and the root flags stay as they are, so a later
    // save still sees the pending work.
    if (!written) return;
    table.SetModified(false);
    rewriteRoot = false;
    rootWritten = false;
    table.ClearHistory();
}

// Writes one section in either form. Both forms need the same preparation in this order: free what
// was not written, close gaps, link the free list, then form the runs. The previous
// startXRefOffset is needed for Prev and is replaced only after the trailer keys are built.
void Document::CRTSave(Bast::ProgressMonitor* progress)
{
    Bast::ProgressReporter reporter(progress, 0, 6);
    const bool streamMode = versionCode >= 5 && useXRefStreams;
    // A container without a previous section writes a complete table.
    const bool complete = startXRefOffset < 0;

    ObjID xrefId;
    std::int64_t xrefPos = 0;
    if (streamMode) {
        // The stream is itself an object listed in its own section. Its number and offset
        // therefore enter the table before the entries are counted and the column widths are
        // measured.
        xrefId = table.ClaimLowest(false);
        if (xrefId.number > Writer::kMaxObjectNumber)
            CORVANE_THROW(ERR_OUT_OF_RANGE, kCRTSave, Bast::ToWStr(static_cast<unsigned long long>(xrefId.number)));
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
    table.CloseGaps(Writer::kMaxObjectNumber, kCRTSave);
    const std::vector<ObjectTable::Entry>& entries = table.Entries();
    // Entry 0 heads the free list, and the number of entries is written as Size, so the rows must
    // start at object 0.
    if (entries.empty() || entries[0].number != 0) CORVANE_THROW(ERR_INCONSISTENCY, kCRTSave);
    if (entries.size() - 1 > Writer::kMaxObjectNumber) CORVANE_THROW(ERR_OUT_OF_RANGE, kCRTSave);
    reporter.Step();

    table.LinkFreeList();
    reporter.Step();

    // Subsections: runs of listed entries.
    const std::vector<std::pair<std::size_t, std::size_t>> runs = table.Runs(complete);

    // Keys common to the classic trailer and the stream's dictionary. Prev is taken from
    // startXRefOffset, so this must run before that field is given the new offset, or the section
    // would point to itself.
    auto trailerKeys = [&](Dictionary& d) {
        if (startXRefOffset >= 0) d.Set("Prev", NewObject(startXRefOffset));
        d.Set("Size", NewObject(static_cast<std::uint64_t>(entries.size())));
        d.Set("Root", NewObject(rootId));
        if (encryptObject) d.Set("Encrypt", encryptObject);
        d.Set("Info", NewObject(infoId));
        if (!fileId[0].empty()) {
            auto id = NewArray();
            id->GetArray().PushBack(NewString(fileId[0]));
            id->GetArray().PushBack(NewString(fileId[1]));
            d.Set("ID", id);
        }
    };

    if (streamMode) {
        std::uint64_t max2 = 0, max3 = 0;
        // Maps an entry to the three columns. Type 0 is a free entry with the next free number,
        // type 1 an object at a byte offset with its generation, type 2 an object inside a
        // container with its index there; for type 2 position therefore holds an index, not an
        // offset.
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
        // The maxima run over all entries, not just the listed runs, so a column can be wider than
        // needed but not too narrow.
        for (const auto& e : entries) {
            std::uint8_t t;
            std::uint64_t f2, f3;
            fields(e, t, f2, f3);
            max2 = std::max(max2, f2);
            max3 = std::max(max3, f3);
        }
        const unsigned w2 = BytesFor(max2), w3 = BytesFor(max3);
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
                // One row per object. With widths 1, 3 and 1, an object at offset 70000 with
                // generation 0 gives 01 01 11 70 00.
                data.push_back(static_cast<char>(t));
                PutBigEndian(data, f2, w2);
                PutBigEndian(data, f3, w3);
            }
        }
        d.Set("Index", index);
        auto w = NewArray();
        w->GetArray().PushBack(NewObject(1));
        w->GetArray().PushBack(NewObject(w2));
        w->GetArray().PushBack(NewObject(w3));
        d.Set("W", w);
        if (compressXRefStreams) EncodeIndirectObjectInternal(xref, Flate, false, 0, 0, 0, std::string());
        reporter.Step();
        startXRefOffset = xrefPos;
        WriteCRTOrObjectStream(xrefId, xref, false);
        // Rows were built from the offset recorded beforehand. If writing the object moved it, the
        // stream would describe itself wrongly, so the save fails and is rolled back.
        if (entries[xrefId.number].position != static_cast<std::uint64_t>(xrefPos))
            CORVANE_THROW(ERR_INCONSISTENCY, kCRTSave);
    } else {
        std::string text = "xref\r\n";
        for (const auto& [first, count] : runs) {
            text += std::to_string(first) + " " + std::to_string(count) + "\r\n";
            for (std::size_t i = first; i < first + count; ++i) {
                const auto& e = entries[i];
                // A classic table cannot say that an object lies in an object stream.
                if (e.IsInUse() && e.container != 0)
                    CORVANE_THROW(ERR_INCONSISTENCY, kCRTSave, Bast::ToWStr(static_cast<unsigned long long>(e.number)));
                if (e.position > kMaxClassicValue) CORVANE_THROW(ERR_OUT_OF_RANGE, kCRTSave);
                // Each row is 20 bytes, as readers compute row positions from that size. The
                // offset is padded in two halves: 1234567 splits into 12 and 34567 and becomes
                // 0001234567. The limit checked above makes both halves fit five digits.
                text += Padded(e.position / 100000, 5) + Padded(e.position % 100000, 5) + " " +
                        Padded(e.generation, 5) + (e.IsInUse() ? " n\r\n" : " f\r\n");
            }
        }
        text += "trailer\r\n";
        Object trailer;
        trailer.MakeDictionary();
        trailerKeys(trailer.GetDictionary());
        reporter.Step();
        const std::int64_t pos = stream->GetSize();
        if (static_cast<std::uint64_t>(pos) > kMaxClassicValue) CORVANE_THROW(ERR_OUT_OF_RANGE, kCRTSave);
        stream->PutChars(pos, text);
        Writer writer(versionCode, stream);
        writer.Write(trailer);
        startXRefOffset = pos;
    }
    // The next update starts with no changed entries, having this section as its Prev.
    table.ClearChanged();
    hybridXRefStm = false;
    reporter.Step();
}

}  // namespace Corvane::Varn::COS
