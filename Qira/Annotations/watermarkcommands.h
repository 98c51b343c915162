#pragma once
// The commands of turned annotations and watermark groups: a stamp's new
// angle; moving, resizing, fading and turning every member of a watermark
// group through one of them; and adding a text or an image watermark to a
// range of pages as one group under a new random name.
//
// A group is the document's registry entry of the member's name; a member
// without a name, or whose name is not registered, is a group of one.
// Every command follows the frame of AnnotationUndoCommand: one command per
// group, undone by the document's snapshot.

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QVector>

#include "Qira/Annotations/annotationcontroller.h"

namespace Corvane::Qira {

class PdfDocument;
class PdfFont;
class PdfImage;
class PdfPage;

// Where a watermark of size (turned by angle radians about its corner
// (0, 0), y down) puts that corner so that its bounding box sits at anchor
// 0 to 8 (rows top, middle, bottom; columns left, centre, right) inside
// margin on a page of pageSize. Any other anchor is logged and gives (0, 0).
struct WatermarkPlacement {
    static QPointF GetWatermarkPosition(int anchor, const QSize& pageSize, double margin, double angle,
                                        const QSize& size);
};

// A new group name: a random UUID of version 4 in its 36-character text
// form (lower-case hexadecimal digits).
QString NewAnnotationGroupName();

// The members of annotation's group in the document's registry, or the
// annotation alone.
QVector<AnnotationPtr> AnnotationGroupOf(const AnnotationPtr& annotation);

// One change applied to every member of the annotation's group; undo and
// redo lay the members' items out again and select the annotation.
class AnnotationGroupCommand : public AnnotationUndoCommand {
protected:
    AnnotationGroupCommand(MainDocView* view, quint32 pageNo, AnnotationPtr annotation,
                           AnnotationController* controller);
    virtual void ChangeOne(const AnnotationPtr& member) = 0;
    void FirstTimeRedoAction() override;
    void RedoAction() override { Resync(true); }
    void UndoAction() override { Resync(true); }
    bool CheckSignedDocEditingAllowance() override;
    void Resync(bool navigate);

    quint32 pageNo;
    AnnotationPtr annotation;
    AnnotationController* controller;
};

// A stamp's (or any turned annotation's) new clockwise angle.
class RotateAnnotationCommand : public AnnotationGroupCommand {
public:
    RotateAnnotationCommand(quint32 pageNo, double rotation, AnnotationPtr annotation, MainDocView* view,
                            AnnotationController* controller);

protected:
    void FirstTimeRedoAction() override;
    void ChangeOne(const AnnotationPtr& member) override;

private:
    double rotation;
};

class MoveAnnotationGroupCommand : public AnnotationGroupCommand {
public:
    MoveAnnotationGroupCommand(quint32 pageNo, OffsetXUS offset, AnnotationPtr annotation, MainDocView* view,
                               AnnotationController* controller);

protected:
    void ChangeOne(const AnnotationPtr& member) override { member->MoveOrThrow(offset); }

private:
    OffsetXUS offset;
};

class ChangeAnnotationGroupBoundingRectSizeCommand : public AnnotationGroupCommand {
public:
    ChangeAnnotationGroupBoundingRectSizeCommand(quint32 pageNo, RectXUS rect, AnnotationPtr annotation,
                                                 MainDocView* view, AnnotationController* controller);

protected:
    void ChangeOne(const AnnotationPtr& member) override { member->SetBoundingRectOrThrow(rect); }

private:
    RectXUS rect;
};

class ChangeAnnotationGroupOpacityCommand : public AnnotationGroupCommand {
public:
    ChangeAnnotationGroupOpacityCommand(quint32 pageNo, double opacity, AnnotationPtr annotation, MainDocView* view,
                                        AnnotationController* controller);

protected:
    void ChangeOne(const AnnotationPtr& member) override { member->SetOpacityOrThrow(opacity); }
    // Declined: every member's item shows its stored look again and the
    // members are the selection.
    bool CheckSignedDocEditingAllowance() override;

private:
    double opacity;
};

// Every member turned by the same change (degrees, clockwise positive).
class ChangeAnnotationGroupRotationCommand : public AnnotationGroupCommand {
public:
    ChangeAnnotationGroupRotationCommand(quint32 pageNo, double change, AnnotationPtr annotation, MainDocView* view,
                                         AnnotationController* controller);

protected:
    void ChangeOne(const AnnotationPtr& member) override;

private:
    double change;
};

// Deletes every member of a watermark's group (an unnamed or unregistered
// watermark alone). The group leaves the document's registry with its
// members and comes back under the same name on undo; the comments list,
// which shows a group once, hears of its first member only.
class DeleteAnnotationGroupCommand : public AnnotationUndoCommand {
public:
    DeleteAnnotationGroupCommand(AnnotationPtr watermark, MainDocView* view, AnnotationController* controller);

    const QVector<AnnotationPtr>& GetMembers() const { return members; }

protected:
    void FirstTimeRedoAction() override;
    void RedoAction() override;
    void UndoAction() override;

private:
    void RemoveUserInterface();

    QString groupName;
    quint32 pageNo;
    RectXUS rect;
    AnnotationPtr watermark;
    AnnotationController* controller;
    // Read by the first run.
    QVector<AnnotationPtr> members;
    bool registered = false;
};

// What both watermark kinds are placed by.
struct WatermarkPlace {
    double opacity = 1;
    // Counter-clockwise degrees, as the user turns the watermark.
    double angle = 0;
    int anchor = 4;
    // A fraction of the page's smaller side.
    double marginRatio = 0;
    int firstPage = 1;
    int lastPage = 1;
};

// One watermark on every page of the range, all in one new group.
class AddWatermarkAnnotationCommand : public AnnotationUndoCommand {
public:
    const QString& GetGroupName() const { return groupName; }
    const QVector<AnnotationPtr>& GetAnnotations() const { return annotations; }
    // ERR_WRONG_PARAM (first and last as data) for a range that is empty
    // or not within the document's pages.
    static void CheckRange(PdfDocument* document, int firstPage, int lastPage, const char* function);

protected:
    AddWatermarkAnnotationCommand(MainDocView* view, const WatermarkPlace& place, AnnotationController* controller);
    // The document resources and the watermark's size (points) before any
    // page changes.
    virtual void Prepare(PdfDocument& document, QSizeF& size) = 0;
    // One watermark over box (the page space) turned by angle (counter-
    // clockwise degrees on the page's PDF space).
    virtual AnnotationPtr AddOne(PdfPage& page, const RectXUS& box, double angle) = 0;

    void FirstTimeRedoAction() override;
    void RedoAction() override;
    void UndoAction() override;

    WatermarkPlace place;
    QString groupName;
    QVector<AnnotationPtr> annotations;
    AnnotationController* controller;
};

class AddTextWatermarkAnnotationCommand : public AddWatermarkAnnotationCommand {
public:
    // alignment: Qt::AlignLeft, Qt::AlignHCenter or Qt::AlignRight.
    AddTextWatermarkAnnotationCommand(QString text, int alignment, double lineSpacing,
                                      std::shared_ptr<const PdfFont> font, double fontSize, QColor color,
                                      const WatermarkPlace& place, MainDocView* view, AnnotationController* controller);
    // The measuring font of a face name: bold for "Bold", italic for
    // "Italic" in the name.
    static QFont MeasuringFont(const QString& faceName, double fontSize);
    // The text's lines (empty ones too) measured in that font: the widest
    // line by the sum of the line heights, in points times the content
    // scale factor.
    static QSizeF MeasureText(const QString& text, const QString& faceName, double fontSize);

protected:
    void Prepare(PdfDocument& document, QSizeF& size) override;
    AnnotationPtr AddOne(PdfPage& page, const RectXUS& box, double angle) override;

private:
    QString text;
    int alignment;
    double lineSpacing;
    std::shared_ptr<const PdfFont> font;
    std::shared_ptr<const PdfFont> documentFont;
    double fontSize;
    QColor color;
};

class AddImageWatermarkAnnotationCommand : public AddWatermarkAnnotationCommand {
public:
    AddImageWatermarkAnnotationCommand(QString imagePath, double scale, const WatermarkPlace& place,
                                       MainDocView* view, AnnotationController* controller);

protected:
    void Prepare(PdfDocument& document, QSizeF& size) override;
    AnnotationPtr AddOne(PdfPage& page, const RectXUS& box, double angle) override;

private:
    QString imagePath;
    double scale;
    std::shared_ptr<PdfImage> image;
    QSizeF size;
};

}  // namespace Corvane::Qira
