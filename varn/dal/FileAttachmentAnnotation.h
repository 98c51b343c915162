#pragma once
// File attachments (subtype FileAttachment): an icon on the page carrying a
// file embedded in the document. The file's name and description are the
// document's text: ExportFile writes to the path it is given, never to one
// built from them (see Attachment::ExportToFolder for that).

#include <cstdint>
#include <memory>
#include <string>

#include "varn/adp/FileSpec.h"
#include "varn/dal/IconAnnotation.h"

namespace Corvane::Varn::DAL {

class FileAttachment final : public IconAnnotation {
public:
    using FileHandle = ADP::Memory::SwapablePtr<ADP::Stream_File>;

    // ERR_WRONG_PARAM (subtype as data) over a dictionary of another subtype.
    FileAttachment(AnnotHandle annot, PageHandle page, std::shared_ptr<Core> core);
    // A new attachment embedding the file at path: FS, an indirect file
    // specification with F (the name, characters beyond Latin-1 as "_"), UF,
    // Desc and EF (F and UF naming one indirect embedded file stream), and an
    // appearance of the icon "PushPin". The file is read and the appearance
    // built before anything is added to the document; ERR_WRONG_PARAM for an
    // empty path.
    FileAttachment(std::shared_ptr<Core> core, AnnotHandle annot, PageHandle page, const AnnotRect& rect,
                   const std::wstring& path, const std::wstring& description, const std::wstring& name);
    ~FileAttachment() override;

    // UF, else F, else DOS (bytes read as PDF text); a string form of FS is
    // the name itself. ERR_OBJECT_NOT_FOUND without a file specification or
    // a name.
    std::wstring GetFileName() const;
    std::wstring GetFileDescription() const;
    // EF's UF, else F, else DOS; ERR_OBJECT_NOT_FOUND without one.
    FileHandle GetStream() const;
    // The length of the decoded data (not the Params Size).
    std::uint64_t GetFileStreamSize() const;
    // Writes the decoded data to a new file at path: complete before it
    // appears there, never over an existing file or folder (ERR_WRONG_PARAM,
    // the path as data), nothing left behind on failure.
    void ExportFile(const std::wstring& path) const;
};

// The file-name part of a path: after the last ':', '/' or '\'.
std::wstring AttachmentFileNameOf(const std::wstring& path);

}  // namespace Corvane::Varn::DAL
