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

#include "varn/adp/FileSpec.h"
#include "varn/dal/Date.h"

namespace Corvane::Varn::DAL {

class Core;

// PDF text bytes as text: UTF-16BE (with its byte-order mark), UTF-8 (with
// its marker EF BB BF), else PDFDocEncoding. Never fails.
std::wstring DecodeAttachmentText(const std::string& bytes);

class Attachment {
public:
    using StreamHandle = ADP::Memory::SwapablePtr<ADP::Stream_File>;

    // An empty key or core raises ERR_WRONG_PARAM.
    Attachment(std::string key, std::shared_ptr<Core> core);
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

    // Writes the decoded file to path, which must not exist (ERR_WRONG_PARAM,
    // the path). The bytes go to a fresh file beside it that is moved into
    // place by a rename that never replaces a file, so another file that
    // appears meanwhile is kept too; a failure leaves nothing behind.
    void Export(const std::wstring& path) const;
    // Export into the folder dir under GetSafeFileName of the name; returns
    // the path written.
    std::wstring ExportToFolder(const std::wstring& dir) const;

private:
    ADP::Memory::SwapablePtr<ADP::Dictionary_FileSpecification> Lookup(const char* function) const;

    std::shared_ptr<Core> core;
    std::string key;
};

}  // namespace Corvane::Varn::DAL
