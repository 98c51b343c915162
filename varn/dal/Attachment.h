#pragma once
// One file embedded in the document through the catalog's EmbeddedFiles
// name tree. The object keeps only the tree key: every call looks the file
// specification up again, so it never holds stale data.
//
// Names and descriptions come from the document: they are text to show.
// The only path built from a name is ExportToFolder's, through
// GetSafeFileName. Nothing here opens an attachment.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bast/Error.h"

#include "varn/adp/FileSpec.h"
#include "varn/dal/Date.h"

namespace Corvane::Varn::DAL {

class Core;

// PDF text bytes as text: UTF-16BE (with its byte-order mark), UTF-8 (with
// its marker EF BB BF), else PDFDocEncoding. Never fails.
std::wstring DecodeAttachmentText(const std::string& bytes);

// The file name the number-th file of one name gets when several files of
// a folder would share it (number from 2): " (number)" before the extension
// (the part from the last dot that is not the first character), else at the
// end; "a.txt" gives "a (2).txt", "archive" gives "archive (2)". The stem is
// shortened, never the number or the extension, so that the result keeps
// within 255 bytes of UTF-8 (an extension too long for that counts as part of
// the stem). Number 0 or 1 gives name itself.
std::wstring GetNumberedFileName(const std::wstring& name, unsigned number);
// The names a list of files is written under into one folder: every name is
// reduced by GetSafeFileName, and one that an earlier file of the list
// already took gets the lowest number from 2 on that gives a name not yet
// taken (GetNumberedFileName). Names compare exactly, as the file system does.
std::vector<std::wstring> GetExportFileNames(const std::vector<std::wstring>& names);

class Attachment;

// Every attachment of the EmbeddedFiles tree in stored order, an entry with
// an empty key included (it is a key like any other, only a caller cannot
// name it). Stepped-over entries are recorded in problems when given; a
// document without the tree gives an empty list.
void GetAllAttachments(const std::shared_ptr<Core>& core, std::vector<std::shared_ptr<Attachment>>& out,
                       Bast::Errors* problems = nullptr);

// The file specification each attachment's key names now, as GetFileSpec
// of each would give (empty for a key the tree no longer holds), looked up
// together so that a long list costs about one pass over the tree.
std::vector<ADP::Memory::SwapablePtr<ADP::Dictionary_FileSpecification>> GetAttachmentFileSpecs(
    const std::shared_ptr<Core>& core, const std::vector<std::shared_ptr<Attachment>>& list);

// What became of one attachment of ExportAttachments.
struct AttachmentExport {
    std::shared_ptr<Attachment> attachment;
    std::wstring path;    // the file it went to, or was meant to go to
    std::wstring reason;  // empty when written: "exists", "not permitted", else the system's text
    Bast::Errors error;   // the record behind reason
};

// Writes every attachment of the list that has an embedded file into the
// folder dir, under the names GetExportFileNames gives for their export
// names (two files never meet under one name). An existing file is never
// replaced: that attachment fails with "exists" and the others still go.
// One result per attachment with an embedded file, in list order; one
// without (a specification of an outside file) has nothing to write and no
// result. An empty dir raises ERR_WRONG_PARAM.
std::vector<AttachmentExport> ExportAttachments(const std::vector<std::shared_ptr<Attachment>>& list,
                                                const std::wstring& dir);

class Attachment {
public:
    using StreamHandle = ADP::Memory::SwapablePtr<ADP::Stream_File>;

    // An empty key or core raises ERR_WRONG_PARAM.
    Attachment(std::string key, std::shared_ptr<Core> core);
    // The attachment of a key read from the tree, which may be empty; a null
    // core raises ERR_WRONG_PARAM.
    static std::shared_ptr<Attachment> FromTreeKey(std::string key, std::shared_ptr<Core> core);
    virtual ~Attachment();

    const std::string& GetKey() const noexcept { return key; }

    // The file specification's UF, else F, else DOS name, decoded as PDF
    // text; ERR_OBJECT_NOT_FOUND when none is set. Every getter raises
    // ERR_OBJECT_NOT_FOUND once the key is no longer in the tree.
    std::wstring GetName() const;
    // Desc, empty when absent.
    std::wstring GetDescription() const;
    // The embedded stream of EF's UF, else F, else DOS entry (Mac and Unix
    // are not used); ERR_OBJECT_NOT_FOUND without one.
    StreamHandle GetStream() const;
    // The byte count of the decoded file (Params' Size is not trusted).
    std::uint64_t GetStreamSize() const;
    // Params' ModDate, the unset date when there is none or it cannot be read.
    Date GetModDate() const;
    // The decoded bytes of the file.
    std::string GetData() const;

    // The same readings from handles already looked up, so that a list
    // reads each file's specification and stream once: the name as GetName
    // (ERR_OBJECT_NOT_FOUND when none is set), the description as
    // GetDescription, the stream as GetStream, and that stream's decoded
    // size and ModDate as GetStreamSize and GetModDate.
    ADP::Memory::SwapablePtr<ADP::Dictionary_FileSpecification> GetFileSpec() const;
    static std::wstring NameOf(const ADP::Dictionary_FileSpecification& spec);
    static std::wstring DescriptionOf(const ADP::Dictionary_FileSpecification& spec);
    static StreamHandle StreamOf(const ADP::Dictionary_FileSpecification& spec);
    static std::uint64_t SizeOf(const StreamHandle& stream);
    static Date ModDateOf(const StreamHandle& stream);

    // Writes the decoded file to path, which must not exist (ERR_WRONG_PARAM,
    // the path). The bytes go to a fresh file beside it that is moved into
    // place by a rename that never replaces a file, so another file that
    // appears meanwhile is kept too; a failure leaves nothing behind.
    void Export(const std::wstring& path) const;
    // Export into the folder dir under GetSafeFileName of the name; returns
    // the path written.
    std::wstring ExportToFolder(const std::wstring& dir) const;
    // The name an export takes: GetName, else the key decoded as PDF text
    // when no name is set, before GetSafeFileName (which names an empty one
    // "attachment").
    std::wstring GetExportName() const;

private:
    struct TreeKey {};
    Attachment(std::string key, std::shared_ptr<Core> core, TreeKey);

    ADP::Memory::SwapablePtr<ADP::Dictionary_FileSpecification> Lookup(const char* function) const;

    std::shared_ptr<Core> core;
    std::string key;
};

}  // namespace Corvane::Varn::DAL
