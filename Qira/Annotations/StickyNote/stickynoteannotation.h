#pragma once
// A sticky note (the PDF text annotation): a markup annotation shown as an
// icon, whose icon name can be read and changed.

#include "Qira/Annotations/markupannotation.h"

namespace Corvane::Varn::DAL {
class StickyNote;
}

namespace Corvane::Qira {

class StickyNoteAnnotation : public MarkupAnnotation {
    Q_OBJECT
public:
    StickyNoteAnnotation(std::shared_ptr<Varn::DAL::StickyNote> annotation, PdfDocument* document,
                         std::shared_ptr<PdfPage> page, QObject* parent = nullptr);
    ~StickyNoteAnnotation() override;

    int GetType() const override { return StickyNote; }
    void MoveOrThrow(OffsetXUS offset) override { MoveRectangleOrThrow(offset); }

    // The icon name; "Note" on failure.
    QString GetIconType() const;
    // Nothing for the current name; a failure is logged.
    void SetIconType(const QString& name);
    void SetIconTypeOrThrow(const QString& name);

private:
    std::shared_ptr<Varn::DAL::StickyNote> note;
};

}  // namespace Corvane::Qira
