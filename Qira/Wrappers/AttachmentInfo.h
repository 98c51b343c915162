#pragma once
// One file a document carries, as the attachments panel lists it: a file of
// the document's embedded-files tree (no annotation) or the file of a
// file-attachment annotation.

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>

namespace Corvane::Varn::DAL {
class Attachment;
class FileAttachment;
}

namespace Corvane::Qira {

// The file specification a tree record was listed from (PdfDocumentAttachments.cpp).
struct AttachmentFileRef;

struct AttachmentInfo {
    QString name;
    QString description;
    QDateTime modified;
    qint64 size = 0;
    quint32 compressedSize = 0;
    std::shared_ptr<Varn::DAL::FileAttachment> annotation;
    // The entry of the embedded-files tree (null for an annotation's file).
    std::shared_ptr<Varn::DAL::Attachment> attachment;
    // False while modified and size are still to be read (a tree entry of
    // PdfDocument::GetAttachmentList; ReadAttachmentDetails reads them).
    bool detailsRead = true;
    // The specification the list read name and description from; details
    // come from the same one.
    std::shared_ptr<AttachmentFileRef> file;

    // Columns 0 name, 1 description, 2 modified, 3 size, 4 compressed size;
    // any other the integer 0.
    QVariant GetData(int column) const;
};

}  // namespace Corvane::Qira
