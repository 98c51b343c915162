#pragma once
// The pop-up annotation of a markup annotation: the window its note opens
// in. Its contents, date and colour are its parent's.

#include "Qira/Annotations/annotation.h"

namespace Corvane::Varn::DAL {
class Popup;
}

namespace Corvane::Qira {

class PopUpAnnotation : public Annotation {
    Q_OBJECT
public:
    PopUpAnnotation(std::shared_ptr<Varn::DAL::Popup> annotation, PdfDocument* document, std::shared_ptr<PdfPage> page,
                    QObject* parent = nullptr);
    ~PopUpAnnotation() override;

    int GetType() const override { return PopUp; }
    void MoveOrThrow(OffsetXUS offset) override { MoveRectangleOrThrow(offset); }
    // The markup annotation the pop-up belongs to, in the wrapper of its
    // class; null without one or on failure (logged).
    AnnotationPtr GetParent() const;

private:
    std::shared_ptr<Varn::DAL::Popup> popup;
};

}  // namespace Corvane::Qira
