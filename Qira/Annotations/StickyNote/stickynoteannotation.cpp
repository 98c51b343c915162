/*
 * Reads and changes a sticky note's icon name, holding the document's lock for each access to the
 * library object.
 */
#include "Qira/Annotations/StickyNote/stickynoteannotation.h"

#include "Qira/Annotations/annotationlog.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "varn/dal/TextAnnotation.h"

namespace Corvane::Qira {

// The base class is initialised first and gets a copy of the pointer; only then is it moved into
// note. Both refer to the same library object.
StickyNoteAnnotation::StickyNoteAnnotation(std::shared_ptr<Varn::DAL::StickyNote> annotation_, PdfDocument* document_,
                                           std::shared_ptr<PdfPage> page_, QObject* parent)
    : MarkupAnnotation(annotation_, document_, std::move(page_), parent), note(std::move(annotation_))
{
}

StickyNoteAnnotation::~StickyNoteAnnotation() = default;

QString StickyNoteAnnotation::GetIconType() const
{
    try {
        auto lock = document->Lock();
        return U8ToQString(note->GetIcon());
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::StickyNoteAnnotation::GetIconType")
    return QStringLiteral("Note");
}

void StickyNoteAnnotation::SetIconType(const QString& name)
{
    try {
        SetIconTypeOrThrow(name);
    }
    QIRA_ANNOT_CATCH_LOG("Corvane::Qira::StickyNoteAnnotation::SetIconType")
}

void StickyNoteAnnotation::SetIconTypeOrThrow(const QString& name)
{
    // GetIconType takes the lock itself and has released it before the write takes it again.
    if (GetIconType() == name) return;
    auto lock = document->Lock();
    note->SetIcon(QStringToU8(name));
}

}  // namespace Corvane::Qira
