#pragma once
// Writing and saving for the file container: indirect objects written at the
// end of the file or packed into the object stream being filled, the
// cross-reference section (a classic table or a cross-reference stream), the
// trailer, startxref and %%EOF, the pending signature, and the backup that
// lets a failed save leave no trace (with the held, commit and abort steps
// of a save confirmed only later).
//
// The writer reaches its container only through DocumentWriter::Host. The
// version and section state it changes is the container's FileState.

#include <cstdint>
#include <memory>
#include <string>

#include "varn/cos/DocumentSigner.h"
#include "varn/cos/ObjID.h"
#include "varn/cos/Object.h"
#include "varn/io/Stream.h"

namespace Corvane::Bast {
class ProgressMonitor;
}

namespace Corvane::Varn::COS {

class DocumentEncryption;
class ObjectTable;

// The version and cross-reference state of one file: opening sets it, a save
// changes it, and a save's backup copies it in one piece.
struct FileState {
    // 0..7 for "1.0".."1.7".
    std::int32_t versionCode = 7;
    // The version the file's header names (the same codes); -1 for a file
    // without a header. The catalog names a version only where it differs.
    std::int32_t headerVersionCode = -1;
    bool useXRefStreams = false;
    bool compressXRefStreams = false;
    // The header does not open the file (bytes before it belong to the file).
    bool headerOffsetNonZero = false;
    // Where the header stands in the file as opened (0 when it opens it).
    std::int64_t headerOffset = 0;
    // The newest cross-reference section; -1 for a file that has none yet.
    std::int64_t startXRefOffset = -1;
    // The newest section is a classic table that names a cross-reference stream.
    bool hybridXRefStm = false;
    bool hasRoot = false;
    bool hasInfo = false;
};

class DocumentWriter {
public:
    // What the writer needs of its container (and of the source of a copy).
    class Host {
    public:
        virtual const IO::StreamPtr& Output() const = 0;
        virtual ObjectTable& Table() = 0;
        virtual FileState& State() = 0;
        virtual const ObjID& CatalogID() const = 0;
        virtual const ObjID& InfoDictID() const = 0;
        virtual const std::string& FileIdentifier(int which) const = 0;
        // The trailer's Encrypt value; null for a plain file.
        virtual const ObjectPtr& EncryptEntry() const = 0;
        virtual const DocumentEncryption& Encryption() const = 0;
        // Encrypts the strings and stream data of the indirect object id.
        virtual void EncryptData(Object& object, const ObjID& id) = 0;
        // Flate-compresses a stream written by the save itself.
        virtual void Compress(Object& stream) = 0;
        // An object as stored: stream data still encoded, decrypted on request.
        virtual ObjectPtr ReadStored(const ObjID& id, bool decrypt) = 0;
        // In use and none of the file's structure objects.
        virtual bool Exists(const ObjID& id) = 0;
        virtual ObjectPtr DefaultInfo() const = 0;
        virtual std::uint16_t ObjectsPerObjectStream() const = 0;
        // Decoded object streams kept for reading may carry numbers a rollback gave back.
        virtual void DropObjectStreamCache() noexcept = 0;

    protected:
        ~Host() = default;
    };

    explicit DocumentWriter(Host& host);
    ~DocumentWriter();
    DocumentWriter(const DocumentWriter&) = delete;
    DocumentWriter& operator=(const DocumentWriter&) = delete;

    // One object of the document at the end of the file, or into the object
    // stream being filled. The catalog gets its Type and Version; a written
    // Info gets the library as Producer only when it names none. The object
    // itself is not changed. The file's structure objects are refused with
    // ERR_WRONG_PARAM, Data1 the number and Data2 what the object is.
    void WriteObject(const ObjID& id, const Object& object);
    // Copies one object of source (which may be this writer's host) under the
    // same id. Stream data pass through as stored, still encoded; encrypted
    // data are re-encrypted only when the two keys differ.
    void CopyObject(Host& source, const ObjID& id);
    // Claims the number of every object source holds and copies it.
    void CopyAll(Host& source);
    // Cross-reference streams from the next section on; they need 1.5, so a
    // lower version is raised and the catalog is rewritten at the next save.
    void SetXRefStreams(bool use, bool compress);

    // Completes the file (see Document::FinalizeHeld) and keeps the backup
    // until CommitSave or AbortSave.
    bool FinalizeHeld(Bast::ProgressMonitor* progress);
    void CommitSave(bool written) noexcept;
    // Truncates the stream to its size before the save's first write and
    // restores the table, the file state and the pending signature.
    void AbortSave();
    bool IsSaving() const noexcept { return backup_ != nullptr; }

    // --- the signature applied at the next save ---
    void SetSignature(const ObjID& id, const SignParams& params) { signer_.SetPending(id, params); }
    bool HasPendingSignature() const noexcept { return signer_.HasPending(); }
    ObjID PendingSignatureID() const noexcept { return signer_.PendingID(); }
    void ClearPendingSignature() noexcept { signer_.ClearPending(); }

    // The object stream being filled, for reading objects already packed
    // into it: its number (0 when none), index text and object data.
    struct FillingStream {
        std::uint64_t number = 0;
        const std::string* index = nullptr;
        const std::string* data = nullptr;
    };
    FillingStream Filling() const noexcept;

private:
    struct Backup;

    void BeginSave();
    void RestoreSave();
    void WriteIndirectObjectInternal(const ObjID& id, const Object& object);
    void WriteDirect(const ObjID& id, const Object& object, bool encrypt);
    void WriteCRTOrObjectStream(const ObjID& id, Object& object, bool encrypt);
    std::int64_t WriteObjectHeader(const ObjID& id, const char* function);
    void OpenObjectStream();
    void CloseObjectStream();
    void WritePendingSignature();
    // Puts a header at offset 0 over the bytes before a displaced one.
    void WriteHeaderAtStart();
    // Writes the cross-reference section and trailer at the end of the file.
    void CRTSave(Bast::ProgressMonitor* progress);

    Host& host_;
    DocumentSigner signer_;
    // The catalog is rewritten at the next save (its Version must change).
    bool rewriteRoot_ = false;
    bool rootWritten_ = false;

    // The object stream a save is filling.
    ObjID openObjStmId_;
    ObjectPtr openObjStm_;
    std::uint16_t openObjStmCount_ = 0;
    std::string openObjStmHeader_;

    std::unique_ptr<Backup> backup_;
};

}  // namespace Corvane::Varn::COS
