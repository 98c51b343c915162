#pragma once
// The PDF file container: one object per open or newly created PDF file.
//
// It owns the byte stream that holds the file and the in-memory
// cross-reference table, keeps the trailer values (catalog, Info, Encrypt, file
// ID) and the encryption state agreed with the security handler, and hands out
// indirect objects in plain form: strings decrypted, streams decrypted (and,
// on request, decoded). Files with classic tables, cross-reference streams,
// hybrid sections and object streams are read; a file whose cross-reference
// data cannot be used is rebuilt by scanning it.
//
// The container takes no lock: one thread uses it at a time.

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "varn/cos/DocumentEncryption.h"
#include "varn/cos/DocumentSigner.h"
#include "varn/cos/DocumentWriter.h"
#include "varn/cos/ObjID.h"
#include "varn/cos/Object.h"
#include "varn/cos/ObjectSource.h"
#include "varn/cos/ObjectTable.h"
#include "varn/cos/filters/Filter.h"
#include "varn/cos/sign/SignTypes.h"
#include "varn/cos/sign/SignedContent.h"
#include "varn/io/Stream.h"

namespace Corvane::Bast {
class ProgressMonitor;
}

namespace Corvane::Varn::COS {

class SecurityHandler;
class Reader;

struct DocumentOptions {
    // Keep decoded object streams for reuse, up to objectStreamCacheBytes of
    // decoded data and index (the least recently used go first; the one just
    // decoded is kept even when it alone passes the budget).
    bool cacheObjectStreams = true;
    std::size_t objectStreamCacheBytes = std::size_t{64} << 20;
    // Let allocation reuse free numbers once the number space is exhausted.
    bool reuseFreeNumbers = true;
    // How many objects a save packs into one object stream.
    std::uint16_t maxObjectsPerObjectStream = 200;
    // The most bytes that decoding may produce for this document in all
    // (streams, object streams, cross-reference streams and images together,
    // beside the limit on one stream); 0 for no limit.
    std::uint64_t decodeBudget = std::uint64_t{4} << 30;
    // Objects read keep references to missing objects; a user resolving one
    // gets null then. Off: such references are read as null.
    bool keepDanglingReferences = false;
};

// The entries of a page-tree dictionary that the page-tree walk and a page's
// size read (Type, Kids, Contents, Parent, MediaBox, CropBox, Rotate,
// UserUnit), held flat: no object is built for them. Each entry is what the
// whole read's dictionary holds under its key, told by kind; what a kind
// carries is filled only for that kind.
struct PageTreeEntries {
    enum class Kind : std::uint8_t {
        Absent,     // no entry: none written, null, or a reference to no object
                    // (unless the document's options keep those)
        Name,       // a direct name
        Reference,  // a reference (id)
        Number,     // a direct number
        Array,      // a direct array (of any elements)
        Other,      // a dictionary or a boolean
    };
    enum class TypeName : std::uint8_t { Page, Pages, Other };
    enum Key : std::uint8_t { kType, kKids, kContents, kParent, kMediaBox, kCropBox, kRotate, kUserUnit, kKeys };

    std::array<Kind, kKeys> kinds{};
    // Array and Reference entries.
    std::array<ObjID, kKeys> ids{};
    std::array<bool, kKeys> emptyArray{};
    TypeName typeName = TypeName::Other;  // a Name Type's name
    // A MediaBox or CropBox array of four direct numbers, each as Object::
    // ToDouble reads it: box[0] and box[1] (false when one of them is no such
    // array, or ToDouble refuses a number).
    std::array<bool, 2> boxPlain{};
    std::array<std::array<double, 4>, 2> box{};
    // A Number Rotate as Object::ToInt reads it (false when ToInt refuses it).
    bool rotatePlain = false;
    std::int64_t rotate = 0;

    Kind Of(Key key) const noexcept { return kinds[key]; }
    bool Has(Key key) const noexcept { return kinds[key] != Kind::Absent; }
};

namespace Detail {
// The scan of Document::ReadPageTreeEntries over an object's first bytes
// (final when they are all of its range), before the references in out are
// checked: 1 where it answers with out, 0 where it gives the read up, -1
// where it ran into the end of bytes that are not all. shortcut: the scan
// of the plainest dictionaries alone, which answers 0 wherever it gives
// way to the general scan (the read tries it first); else the general scan.
int ScanPageTreeBytes(std::string_view bytes, bool final, const ObjID& id, PageTreeEntries& out, bool shortcut);
}  // namespace Detail

// The version of a new file: 0..7 for "1.0".."1.7", and its cross-reference form.
struct VersionInfo {
    std::int32_t versionCode = 7;
    bool useXRefStreams = false;
    bool compressXRefStreams = false;
};

class Document final : public ObjectSource, private DocumentWriter::Host {
public:
    // The filters the container applies when writing.
    enum FilterType : std::int32_t {
        ASCIIHex = 0,
        ASCII85 = 1,
        LZW = 2,
        Flate = 3,
        RunLength = 4,
        CCITTFax = 5,
        JBIG2 = 6,
        DCT = 7,
        JPX = 8,
        Crypt = 9,
    };

    // A new, empty file on an empty writable stream. Invalid catalog or Info
    // ids get fresh numbers; two empty file ID strings get a generated ID.
    Document(IO::StreamPtr stream, bool strict, const VersionInfo& version, std::shared_ptr<SecurityHandler> handler,
             std::int32_t maxUndoSteps, const ObjID& catalogId, const ObjID& infoId, const std::string& fileId1,
             const std::string& fileId2, const DocumentOptions& options);
    // Opens an existing file. handler may be empty (an encrypted file then
    // fails with ERR_PDF_NO_SEC_HANDLER); progress may be null.
    Document(IO::StreamPtr stream, bool strict, std::shared_ptr<SecurityHandler> handler, std::int32_t maxUndoSteps,
             const DocumentOptions& options, Bast::ProgressMonitor* progress);
    ~Document() override;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // ReadIndirectObjectOrDefault.
    ObjectPtr GetObject(const ObjID& id) override;

    // "1.0".."1.7" for 0..7; ERR_WRONG_PARAM otherwise.
    static std::string GetVersionStr(std::int32_t code);
    // The code of "1.0".."1.7" exactly; ERR_WRONG_PARAM otherwise.
    static std::int32_t GetVersionInt(std::string_view text);

    // --- state ---
    std::int32_t GetVersionCode() const noexcept { return state.versionCode; }
    bool IsModified() const noexcept { return table.IsModified(); }
    bool IsEncrypted() const noexcept { return encryptObject != nullptr; }
    // True when the cross-reference data was rebuilt by scanning the file.
    bool WasRebuilt() const noexcept { return rebuilt; }
    bool UsesXRefStreams() const noexcept { return state.useXRefStreams; }
    bool CompressesXRefStreams() const noexcept { return state.compressXRefStreams; }
    bool HeaderOffsetNonZero() const noexcept { return state.headerOffsetNonZero; }
    std::int64_t GetStartXRefOffset() const noexcept { return state.startXRefOffset; }
    const ObjID& GetRootID() const noexcept { return rootId; }
    const ObjID& GetInfoID() const noexcept { return infoId; }
    bool HasRoot() const noexcept { return state.hasRoot; }
    bool HasInfo() const noexcept { return state.hasInfo; }
    const std::string& GetFileID(int which) const noexcept { return which == 0 ? fileId[0] : fileId[1]; }
    std::uint8_t GetCryptVersion() const noexcept { return encryption.Version(); }
    const IO::StreamPtr& GetStream() const noexcept { return stream; }
    const std::shared_ptr<SecurityHandler>& GetSecurityHandler() const noexcept { return encryption.Handler(); }
    const DocumentOptions& GetOptions() const noexcept { return options; }
    // Cross-reference streams, object streams and an indirect Encrypt dictionary.
    bool IsStructural(std::uint64_t number) const noexcept { return table.IsStructural(number); }
    // True for an object a tolerant read took as damaged: stream data that no
    // "endstream" follows (a file cut off inside them) read as the bytes
    // that are there.
    bool IsObjectDamaged(std::uint64_t number) const noexcept { return damagedObjects.count(number) != 0; }

    // --- the objects in the table ---
    // The objects in use that the file holds (numbers reserved in this
    // session and not written yet are left out), structure objects
    // included, by number.
    std::vector<StoredObject> ListStoredObjects() const;
    // The generation the table holds for this number, in use or free;
    // ERR_OBJECT_NOT_FOUND when the table has no such number.
    std::uint16_t GetGeneration(std::uint64_t number) const;
    // A number for an object yet to be written: the lowest one missing from
    // the table, or a free one once the number space is exhausted.
    ObjID ReserveObjectNumber();
    // Gives a number back: the entry becomes free with generation + 1.
    void ReleaseObjectNumber(const ObjID& id);

    // --- single rows of the cross-reference table ---
    // Rows are sorted by number; a number made or freed here is recorded for
    // undo and marks the document modified. "Not found" is ERR_OBJECT_NOT_FOUND.
    using CRTEntry = ObjectTable::Entry;
    // Adds a row of the table being loaded (the loaders' operation): a number
    // the table lacks is appended (the load sorts the rows when it ends); for
    // one it holds, replace takes entry's generation and position or index
    // into the row (its flags and container stay), otherwise nothing changes.
    // ERR_INCONSISTENCY outside a load; ERR_PDF_STRUCTURE once the table
    // passes what the file could hold.
    void CRTAddEntry(const CRTEntry& entry, bool replace);
    // The row of this number, in use or free.
    const CRTEntry& CRTGetEntry(std::uint64_t number) const;
    // The in-use row of this number and generation.
    const CRTEntry& CRTGetObjEntry(const ObjID& id) const;
    // Where a save wrote an object: at an offset of the file, or at an index
    // of an object stream. The row must be in use with id's generation; the
    // change marks the row changed but is not recorded for undo.
    void CRTSetObjPos(const ObjID& id, std::uint64_t position);
    void CRTSetObjContainer(const ObjID& id, std::uint64_t container, std::uint32_t index);
    // Claims exactly this id for a new object: a number the table lacks, or a
    // free row whose generation is not above id's. ERR_WRONG_PARAM for an
    // invalid id, one in use or one older than its free row.
    void CRTGetFreeEntry(const ObjID& id);
    // A new id: the lowest number the table lacks (generation 0); once the
    // number space is exhausted, a free row when reuse is asked for and the
    // options allow it. ERR_PDF_CRT_TABLE_FULL otherwise.
    ObjID CRTGetFreeEntry(bool reuse);
    // Frees an in-use row: generation + 1 (65535 wraps to 0), no place.
    // Not found for another generation, ERR_INCONSISTENCY for a free row.
    void CRTFreeEntry(const ObjID& id);

    // --- objects ---
    // Reads one indirect object. allowStructural permits the file's own
    // structure objects; skipData returns strings empty and streams without
    // data; decrypt applies DecryptObjectData to objects read from the file.
    ObjectPtr ReadIndirectObjectInternal(const ObjID& id, bool allowStructural, bool skipData, bool decrypt);
    // The entries of keys in a dictionary object, as ReadIndirectObjectInternal
    // (id, false, true, true) gives them, in a new dictionary without the
    // other entries, whose values are only stepped over. Null, with nothing
    // raised, wherever that read could give anything else or do more than
    // parse the object at its table offset: an object stream, an encrypted
    // or strict document, a header that is not the object's, a stream, a
    // comment, a string, an escape in a name, a keyword, any fault. The
    // caller then reads the object in full.
    ObjectPtr ReadDictionaryEntries(const ObjID& id, std::span<const std::string_view> keys);
    // ReadDictionaryEntries of the page-tree keys (PageTreeEntries), held
    // flat. False, with out undefined, wherever that read answers null, and
    // also where the flat form does not vouch for its answer: a key given
    // twice, a Type that is neither absent nor a direct name. The caller
    // then reads the entries.
    bool ReadPageTreeEntries(const ObjID& id, PageTreeEntries& out);
    // While one lives, ReadDictionaryEntries reads objects that follow
    // closely on the one before from blocks of the file (a walk over many
    // small objects makes a few reads instead of one each); the block goes
    // with the last guard. Nothing may write the stream meanwhile.
    class BlockReads {
    public:
        explicit BlockReads(Document& doc) noexcept : doc(doc) { ++doc.blockReaders; }
        ~BlockReads();
        BlockReads(const BlockReads&) = delete;
        BlockReads& operator=(const BlockReads&) = delete;

    private:
        Document& doc;
    };
    // ReadIndirectObjectInternal(id, false, false, true); an Info object that
    // does not exist or cannot be read, and a catalog that does not exist,
    // come back as their default dictionaries.
    ObjectPtr ReadIndirectObjectOrDefault(const ObjID& id);
    // The object a reference names; ERR_WRONG_PARAM for a non-reference.
    ObjectPtr ReadIndirectObject(const Object& reference);
    bool CheckIfIndirectObjectExists(const Object& reference);
    bool CheckIfIndirectObjectExists(const ObjID& id);
    // References to objects that do not exist become null in arrays and are
    // dropped from dictionaries, at any depth.
    void RemoveDanglingReferences(Object& object);
    // Every in-use, non-structural id, in table order.
    void ListIndirectObjects(std::vector<ObjID>& ids) const;
    void DeleteIndirectObject(const ObjID& id);
    // Copies the file onto an empty writable stream and continues there.
    void SwitchStream(IO::StreamPtr newStream, Bast::ProgressMonitor* progress);
    // Goes back to the stream a SwitchStream left, after the save that
    // followed it failed (the new stream then holds the same bytes).
    // ERR_OBJECT_BUSY while a save is under way.
    void RevertStream(IO::StreamPtr previous);

    // --- filters ---
    // Undoes the whole filter chain; true when one was removed. A chain that
    // fails leaves the stream as it was. Strict: damaged data raise. Tolerant
    // (for display): each filter keeps what it decoded before damage and adds
    // a warning to warnings (see Filter.h), which gets them only when the
    // whole chain succeeds. Past the document's decode budget both raise
    // ERR_PDF_STREAM_CORRUPTED, Data1 "document decode budget", Data2 the budget.
    bool DecodeIndirectObject(Object& stream);
    bool DecodeIndirectObject(Object& stream, DecodeMode mode, Bast::Errors* warnings);
    // The same with the last filter, a DCTDecode or a JPXDecode, decoding at
    // 1/reduction of the image's size (see DCT.h and JPX.h); ERR_WRONG_PARAM
    // when the reduction is not 1 and the chain ends in neither. The last
    // filter stops once it has produced outputCap bytes (an image's samples:
    // see DecodeOptions::outputCap); the filters before it are not capped.
    bool DecodeIndirectObject(Object& stream, DecodeMode mode, Bast::Errors* warnings, std::uint32_t reduction,
                              std::uint64_t outputCap = UINT64_MAX);
    std::uint64_t GetDecodedBytes() const noexcept { return decodedBytes; }
    // Compresses an unfiltered stream before it is written, by its kind.
    // source resolves references in image keys (null: this document).
    bool EncodeIndirectObject(Object& stream, ObjectSource* source);

    // --- encryption ---
    void DecryptObjectData(Object& object, const ObjID& id);

    // --- writing (an incremental save appends to this container's stream; a
    // save under a new name writes into the empty stream of a new container) ---
    // Writes one object of the document at the end of the file, or into the
    // object stream being filled. The catalog gets its Type, and a Version
    // when the file's version is not the one its header names; a written
    // Info gets the library as Producer only when it names none. The object
    // itself is not changed.
    void WriteIndirectObject(const ObjID& id, const Object& object);
    // Copies one object of source (which may be this container) under the same
    // id. Stream data pass through as stored, still encoded; encrypted data
    // are re-encrypted only when the two containers' keys differ. The file's
    // structure objects (object streams, cross-reference streams, an indirect
    // Encrypt dictionary) are refused here and by WriteIndirectObject with
    // ERR_WRONG_PARAM, Data1 the number and Data2 what the object is.
    void CopyIndirectObject(Document& source, const ObjID& id);
    // A full save into this new container: claims the number of every object
    // source holds (catalog and Info ids were given to the constructor) and
    // copies it with CopyIndirectObject.
    void CopyAllObjects(Document& source);
    // Switches the form of the next cross-reference sections. Cross-reference
    // streams need version 1.5; a lower version is raised, and the catalog is
    // rewritten at the next save to say so.
    void SetXRefStreams(bool use, bool compress);
    // Completes the file: Info when never written, the open object stream, a
    // pending signature, the cross-reference section and trailer, startxref
    // and %%EOF. False when nothing was modified. A failure truncates the
    // stream to its size before the save's first write and restores the
    // container's table, flags and undo history.
    bool Finalize(Bast::ProgressMonitor* progress);
    // Finalize in two steps, for a save that is confirmed only later (a
    // rename over the target): FinalizeHeld completes the file and keeps the
    // container's state of before the save; CommitSave(its result) then makes
    // the save final, or AbortSave drops it as a failed Finalize does.
    bool FinalizeHeld(Bast::ProgressMonitor* progress);
    void CommitSave(bool written) noexcept;
    // Drops the writes of an unfinished save the same way a failed Finalize
    // does; nothing happens when no save is under way.
    void AbortSave();
    // True between a save's first write and its Finalize or AbortSave.
    bool IsSaving() const noexcept { return writer.IsSaving(); }

    // --- undo of table changes ---
    // Opens a snapshot for an undoable edit; false when maxUndoSteps is 0.
    bool TakeSnapshot();
    // Restores the newest snapshot; keepRedo keeps its undone state for Redo.
    // Returns the snapshots left; ERR_OBJECT_NOT_FOUND when there is none.
    std::int32_t Undo(bool keepRedo);
    std::int32_t Redo();
    std::size_t GetUndoCount() const noexcept { return table.GetUndoCount(); }
    std::size_t GetRedoCount() const noexcept { return table.GetRedoCount(); }
    void ClearRedo() noexcept { table.ClearRedo(); }
    // Ends the undo and redo history, as a save does.
    void ClearHistory() noexcept { table.ClearHistory(); }

    // --- signatures ---
    // Registers the signature applied at the next save: id names the signature
    // dictionary the caller allocated and writes with WriteIndirectObject.
    // ERR_OBJECT_ALREADY_EXISTS while one is pending.
    void SetSignParams(const ObjID& id, const SignParams& params);
    bool HasPendingSignature() const noexcept { return writer.HasPendingSignature(); }
    ObjID GetPendingSignatureID() const noexcept { return writer.PendingSignatureID(); }
    // Takes back SetSignParams: the next save signs nothing. The signature
    // dictionary written by the caller stays until the caller removes it.
    void ClearSignParams() noexcept { writer.ClearPendingSignature(); }
    // Checks a signature dictionary against the file.
    SignatureStatus SigValidate(const Object& signature);
    // The signed data of byte ranges: mode 0 the bytes of each range, mode 1
    // one SHA-1 digest of them all (another mode: ERR_INCONSISTENCY). With
    // no range the object digest of the catalog stands in for the bytes.
    std::vector<std::string> SigGetHashOrData(const std::vector<ByteRange>& ranges, unsigned mode);
    // Appends the object digest of object to out (DocumentSigner::ObjectDigest),
    // references read through this document.
    void SigObjectDigest(const ObjectPtr& object, std::vector<ObjID>& visited, std::string& out);

    // The default catalog returned for a missing one.
    static ObjectPtr MakeDefaultCatalog();
    // The library's title text, the Producer of written information dictionaries.
    static const std::string& GetTitleText();

private:
    // Tests reach the table through this (see the tests' DocumentTestUtil.h).
    friend struct DocumentTestAccess;

    // The default Info dictionary returned for a missing one.
    static ObjectPtr MakeDefaultInfo();
    // What the reserved Info number reads as before a save writes it: the
    // dictionary the trailer held directly, else the default one.
    ObjectPtr InfoInPlaceOfMissing() const;
    // Counts bytes that decoding produced for this document against its
    // budget (see DecodeIndirectObject), raising once they go past it.
    // function names the caller in the error.
    void CountDecodedBytes(std::uint64_t bytes, const char* function);

    // opening and loading
    void Open(Bast::ProgressMonitor* progress);
    // The table (or the repair), read with offsets counted from the header
    // when the file's own offsets say so.
    void LoadTable(std::int64_t headerPos, Bast::ProgressMonitor* progress);
    std::int64_t HeaderShift(std::int64_t headerPos);
    // CRTLoad, and the scan when the table gives no way to the objects.
    void LoadOrScan(Bast::ProgressMonitor* progress);
    void SettleVersion(std::int32_t headerVersion, bool decryptionSetUp);
    void SetUpDecryption();
    void CRTLoad(Bast::ProgressMonitor* progress);
    std::int64_t CRTLoadNormal(std::int64_t offset, Bast::ProgressMonitor* progress);
    // replaceFreeFrom: entries from this index on (a hybrid section's own
    // table) give way when they are free; SIZE_MAX for none.
    std::int64_t CRTLoadCRTStream(std::int64_t offset, Bast::ProgressMonitor* progress, std::size_t replaceFreeFrom);
    std::int64_t CRTReadTrailerDic(const Object& trailer, std::int64_t& xrefStm);
    void CRTLoadDamaged(Bast::ProgressMonitor* progress);
    void AddEntriesOfFoundObjectStreams();
    // After a rebuild, where the object whose header is at position ends at
    // the latest: the next header the scan took. -1 when unknown.
    std::int64_t RebuiltObjectEnd(std::uint64_t position) const noexcept;
    bool TryRepair();

    // Adds a row of a section being loaded, within the table size the file can hold.
    void CRTAddLoadedEntry(const ObjectTable::Entry& entry, std::size_t replaceFreeFrom, const char* function,
                           bool replace = false);
    // A catalog the file lacks keeps its number: the number is taken for it
    // (unwritten, so it reads as missing), so that no Info or new object is
    // given it and written where the trailer's Root points.
    void KeepCatalogNumber();

    // reading internals
    std::unique_ptr<Reader> MakeReader(IO::InputStreamPtr source);
    ObjectPtr ReadFromFile(const ObjID& id, const ObjectTable::Entry& entry, bool skipData, bool decrypt);
    ObjectPtr ReadFromObjectStream(const ObjID& id, const ObjectTable::Entry& entry, bool skipData);
    // The scan of ReadDictionaryEntries and ReadPageTreeEntries over the
    // object's bytes (ObjectRead.cpp).
    template <class Scan>
    bool ScanEntries(const ObjID& id, Scan&& scan);
    void ParseObjectStreamIndex(const Object& objectStream,
                                std::vector<std::pair<std::uint64_t, std::uint64_t>>& index,
                                std::uint64_t& first) const;

    struct ReadGuard;

    // Applies one filter and records it in front of Filter and DecodeParms.
    bool EncodeIndirectObjectInternal(Object& stream, FilterType filter, bool isImage, std::int32_t width,
                                      std::int32_t height, std::int32_t bitsPerComponent,
                                      const std::string& colorSpace);
    void EncryptObjectData(Object& object, const ObjID& id);

    // What the writer reaches of the container (DocumentWrite.cpp).
    const IO::StreamPtr& Output() const override { return stream; }
    ObjectTable& Table() override { return table; }
    FileState& State() override { return state; }
    const ObjID& CatalogID() const override { return rootId; }
    const ObjID& InfoDictID() const override { return infoId; }
    const std::string& FileIdentifier(int which) const override { return GetFileID(which); }
    const ObjectPtr& EncryptEntry() const override { return encryptObject; }
    const DocumentEncryption& Encryption() const override { return encryption; }
    void EncryptData(Object& object, const ObjID& id) override;
    void Compress(Object& object) override;
    ObjectPtr ReadStored(const ObjID& id, bool decrypt) override;
    bool Exists(const ObjID& id) override { return CheckIfIndirectObjectExists(id); }
    ObjectPtr DefaultInfo() const override { return InfoInPlaceOfMissing(); }
    std::uint16_t ObjectsPerObjectStream() const override { return options.maxObjectsPerObjectStream; }
    void DropObjectStreamCache() noexcept override { objStmCache.clear(); }

    bool strict = false;
    bool newestTrailerRead = false;
    // What a load of the sections has seen: the cross-reference streams read
    // (hybrid sections may name one again), and whether rows that cannot name
    // an object (an offset beyond the file, say) were dropped.
    std::unordered_set<std::int64_t> xrefStreamsRead;
    bool droppedRows = false;
    // The cross-reference rows, the number allocation, the modified mark
    // and the undo history of row changes.
    ObjectTable table;
    ObjID rootId;
    ObjectPtr encryptObject;
    ObjID infoId;
    // An Info dictionary the newest trailer held directly instead of by
    // reference; its entries become those of the Info object a save writes.
    ObjectPtr trailerInfo;
    std::string fileId[2];
    IO::StreamPtr stream;
    // The version and cross-reference state: opening sets it, a save changes it.
    FileState state;
    std::uint32_t documentId = 0;
    bool rebuilt = false;
    bool repairTried = false;
    bool decryptionReady = false;
    // Object streams and the newest cross-reference stream a rebuild found.
    std::vector<std::uint64_t> foundObjectStreams;
    // The headers a rebuild took, in file order (RebuiltObjectEnd).
    std::vector<std::int64_t> rebuiltHeaders;
    // Objects IsObjectDamaged names.
    std::unordered_set<std::uint64_t> damagedObjects;

    // A decoded object stream kept for reuse.
    struct ObjectStream {
        std::uint64_t number = 0;
        std::shared_ptr<const std::string> data;  // the decoded data
        std::uint64_t first = 0;
        // (object number, offset from first) for each index, parsed once.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> index;
        std::size_t Bytes() const noexcept;
    };
    // Decoded object streams by number, most recently used first, within a
    // byte budget.
    class ObjectStreamCache {
    public:
        // The record of this stream, now the most recently used; null when absent.
        const ObjectStream* Find(std::uint64_t number);
        // Adds a record (replacing one of the same number) and drops the least
        // recently used others while the total passes budget.
        const ObjectStream* Insert(ObjectStream record, std::size_t budget);
        void clear() noexcept;
        std::size_t Bytes() const noexcept { return bytes; }

    private:
        std::list<ObjectStream> records;
        std::unordered_map<std::uint64_t, std::list<ObjectStream>::iterator> byNumber;
        std::size_t bytes = 0;
    };
    ObjectStreamCache objStmCache;
    // Bytes decoding produced so far, against options.decodeBudget.
    std::uint64_t decodedBytes = 0;
    DocumentOptions options;

    // Save settings; both constructors fix them.
    std::int32_t imageCompression = 1;
    std::int32_t imageQuality = 100;
    std::int32_t bilevelCompression = 0;
    std::int32_t streamCompression = 0;
    bool asciiArmour = false;

    // The security handler and the method agreed with it; the file is
    // encrypted when encryptObject is set.
    DocumentEncryption encryption;

    // Writes objects and completes saves; holds the pending signature and
    // the backup of a save under way.
    DocumentWriter writer{*this};

    // Objects being read, innermost last: guards against references that
    // lead back into an object still being read (a Length inside its own
    // object stream, say) and against unbounded nesting.
    std::vector<std::uint64_t> readStack;

    // The block of BlockReads: count bytes at start from the block, read
    // anew when start lies close after the last start asked; empty when
    // the bytes are to be read on their own.
    std::string_view BlockBytes(std::int64_t start, std::int64_t count);
    int blockReaders = 0;
    struct ReadBlock {
        std::int64_t start = -1;  // of bytes; -1 for none
        std::int64_t last = -1;   // the last start asked
        std::string bytes;
    } readBlock;
};

using DocumentPtr = std::shared_ptr<Document>;

}  // namespace Corvane::Varn::COS
