#pragma once
// The undo commands of annotation edits: adding (one per tool, and replies),
// changing properties of the selection, the rectangle and the texts, moving,
// deleting (one annotation with its thread, a reply, a selection), the
// review and marked states and the pop-up windows' annotations.
//
// Every command follows the frame of AnnotationUndoCommand: the first run
// changes the document after its snapshot, undo and redo let the document
// restore its snapshots and only bring items, selection and panel in line.
// Commands record new values only and keep annotations, never items (an
// item given at construction serves the first run only).

#include <QColor>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>

#include "Qira/Annotations/annotationcontroller.h"

namespace Corvane::Qira {

class PdfPage;

// ---------------------------------------------------------------- adding

// The common part of the commands that put one new root annotation on a
// page: undo removes its item and panel entry, redo brings them back.
class AddAnnotationCommand : public AnnotationUndoCommand {
public:
    AnnotationPtr GetAnnotation() const { return annotation; }

protected:
    AddAnnotationCommand(MainDocView* view, quint32 pageNo, AnnotationController* controller);
    // The page's new annotation (stored before styling) and its styling.
    virtual AnnotationPtr Create() = 0;
    virtual void Style() {}
    // After the item was made (the attachments panel of a file attachment).
    virtual void Announced() {}

    void FirstTimeRedoAction() override;
    void RedoAction() override;
    void UndoAction() override;

    void Announce(bool scrollPage);

    quint32 pageNo;
    AnnotationController* controller;
    AnnotationPtr annotation;
    std::shared_ptr<PdfPage> page;
    // Where the annotation was last shown: undo shows that place, as the
    // restored document no longer holds the annotation.
    RectXUS shownRect{0, 0, 0, 0};
};

class AddStickyNoteAnnotationCommand : public AddAnnotationCommand {
public:
    AddStickyNoteAnnotationCommand(quint32 pageNo, PointXUS point, RectXUS rect, QString iconName, bool noColor,
                                   QColor color, double opacity, AnnotationController* controller, MainDocView* view);

protected:
    AnnotationPtr Create() override;
    void Style() override;

private:
    PointXUS point;
    RectXUS rect;
    QString iconName;
    bool noColor;
    QColor color;
    double opacity;
};

// Free text (kind 1) and caret (kind 8): a page annotation of the tool's
// kind, coloured and faded.
class AddToolAnnotationCommand : public AddAnnotationCommand {
public:
    AddToolAnnotationCommand(int kind, quint32 pageNo, PointXUS point, RectXUS rect, bool noColor, QColor color,
                             double opacity, AnnotationController* controller, MainDocView* view);

protected:
    AnnotationPtr Create() override;
    void Style() override;

private:
    int kind;
    PointXUS point;
    RectXUS rect;
    bool noColor;
    QColor color;
    double opacity;
};

class AddCaretAnnotationCommand : public AddToolAnnotationCommand {
public:
    AddCaretAnnotationCommand(quint32 pageNo, PointXUS point, RectXUS rect, bool noColor, QColor color,
                              double opacity, AnnotationController* controller, MainDocView* view)
        : AddToolAnnotationCommand(8, pageNo, point, rect, noColor, color, opacity, controller, view)
    {
    }
};

class AddFreeTextAnnotationCommand : public AddToolAnnotationCommand {
public:
    AddFreeTextAnnotationCommand(quint32 pageNo, RectXUS rect, PointXUS point, bool noColor, QColor color,
                                 double opacity, AnnotationController* controller, MainDocView* view)
        : AddToolAnnotationCommand(1, pageNo, point, rect, noColor, color, opacity, controller, view)
    {
    }
};

class AddFileAttachmentAnnotationCommand : public AddAnnotationCommand {
public:
    AddFileAttachmentAnnotationCommand(quint32 pageNo, PointXUS point, QString filePath, QString iconName,
                                       bool noColor, QColor color, double opacity, MainDocView* view,
                                       AnnotationController* controller);

protected:
    AnnotationPtr Create() override;
    void Style() override;

private:
    PointXUS point;
    RectXUS rect;
    QString filePath;
    QString iconName;
    bool noColor;
    QColor color;
    double opacity;
};

// The four text markups: kind is the type code (Highlight to StrikeOut).
class AddTextMarkupAnnotationCommand : public AddAnnotationCommand {
public:
    AddTextMarkupAnnotationCommand(int kind, quint32 pageNo, RectXUS rect, QColor color, double opacity,
                                   AnnotationController* controller, MainDocView* view);

protected:
    AnnotationPtr Create() override;
    void Style() override;

private:
    int kind;
    RectXUS rect;
    QColor color;
    double opacity;
};

#define QIRA_TEXT_MARKUP_COMMAND(Name, Code)                                                                  \
    class Name : public AddTextMarkupAnnotationCommand {                                                      \
    public:                                                                                                   \
        Name(quint32 pageNo, RectXUS rect, QColor color, double opacity, AnnotationController* controller,    \
             MainDocView* view)                                                                               \
            : AddTextMarkupAnnotationCommand(Code, pageNo, rect, color, opacity, controller, view)            \
        {                                                                                                     \
        }                                                                                                     \
    };
QIRA_TEXT_MARKUP_COMMAND(AddHighlightAnnotationCommand, AnnotationType::Highlight)
QIRA_TEXT_MARKUP_COMMAND(AddUnderlineAnnotationCommand, AnnotationType::Underline)
QIRA_TEXT_MARKUP_COMMAND(AddSquigglyAnnotationCommand, AnnotationType::Squiggly)
QIRA_TEXT_MARKUP_COMMAND(AddStrikeOutAnnotationCommand, AnnotationType::StrikeOut)
#undef QIRA_TEXT_MARKUP_COMMAND

class AddStampAnnotationCommand : public AddAnnotationCommand {
public:
    AddStampAnnotationCommand(quint32 pageNo, RectXUS rect, int stampKind, double opacity,
                              AnnotationController* controller, MainDocView* view);

protected:
    AnnotationPtr Create() override;
    void Style() override;

private:
    RectXUS rect;
    int stampKind;
    double opacity;
};

class AddLinkAnnotationCommand : public AddAnnotationCommand {
protected:
    AddLinkAnnotationCommand(quint32 pageNo, RectXUS rect, bool noColor, QColor color, double opacity,
                             MainDocView* view, AnnotationController* controller);
    void Style() override;

    RectXUS rect;
    bool noColor;
    QColor color;
    double opacity;
};

class AddLinkGoToPageAnnotationCommand : public AddLinkAnnotationCommand {
public:
    AddLinkGoToPageAnnotationCommand(quint32 pageNo, RectXUS rect, bool noColor, QColor color, double opacity,
                                     MainDocView* view, AnnotationController* controller, int destinationPage,
                                     int destinationKind, double zoom);

protected:
    AnnotationPtr Create() override;

private:
    int destinationPage;
    int destinationKind;
    double zoom;
};

class AddLinkGoToUriAnnotationCommand : public AddLinkAnnotationCommand {
public:
    AddLinkGoToUriAnnotationCommand(quint32 pageNo, RectXUS rect, bool noColor, QColor color, double opacity,
                                    MainDocView* view, AnnotationController* controller, QString uri, bool uriFlag);

protected:
    AnnotationPtr Create() override;

private:
    QString uri;
    bool uriFlag;
};

class AddReplayToAnnotationCommand : public AnnotationUndoCommand {
public:
    AddReplayToAnnotationCommand(MainDocView* view, AnnotationPtr parent, AnnotationController* controller);
    AnnotationPtr GetReply() const { return reply; }

protected:
    void FirstTimeRedoAction() override;
    void RedoAction() override;
    void UndoAction() override;

private:
    AnnotationPtr parent;
    AnnotationPtr reply;
    AnnotationController* controller;
};

// ---------------------------------------------------------------- changing

// A property of the selected annotations; undo and redo refresh and
// re-select the items that still show them.
class ChangeAnnotationBaseCommand : public AnnotationUndoCommand {
public:
    ChangeAnnotationBaseCommand(QVector<AnnotationViewItem*> items, MainDocView* view,
                                AnnotationController* controller);

protected:
    // The change on one annotation.
    virtual void ChangeOne(const AnnotationPtr&) {}
    void FirstTimeRedoAction() override;
    void RedoAction() override { Refresh(); }
    void UndoAction() override { Refresh(); }
    void Refresh();
    void UpdateViewItems();

    QVector<AnnotationPtr> annotations;
    QList<AnnotationViewItem*> items;
    AnnotationController* controller;
};

class ChangeAnnotationColorCommand : public ChangeAnnotationBaseCommand {
public:
    ChangeAnnotationColorCommand(QVector<AnnotationViewItem*> items, MainDocView* view,
                                 AnnotationController* controller, bool noColor, QColor color);

protected:
    void ChangeOne(const AnnotationPtr& a) override;

private:
    bool noColor;
    QColor color;
};

class ChangeAnnotationOpacityCommand : public ChangeAnnotationBaseCommand {
public:
    ChangeAnnotationOpacityCommand(QVector<AnnotationViewItem*> items, MainDocView* view,
                                   AnnotationController* controller, double opacity);

protected:
    void ChangeOne(const AnnotationPtr& a) override;
    bool CheckSignedDocEditingAllowance() override;

private:
    double opacity;
};

class ChangeAnnotationLineWidthCommand : public ChangeAnnotationBaseCommand {
public:
    ChangeAnnotationLineWidthCommand(QVector<AnnotationViewItem*> items, MainDocView* view,
                                     AnnotationController* controller, double width);

protected:
    void ChangeOne(const AnnotationPtr& a) override;

private:
    double width;
};

class ChangeAnnotationDashPatternCommand : public ChangeAnnotationBaseCommand {
public:
    ChangeAnnotationDashPatternCommand(QVector<AnnotationViewItem*> items, MainDocView* view,
                                       AnnotationController* controller, QVector<qreal> dashArray, qreal phase);

protected:
    void ChangeOne(const AnnotationPtr& a) override;

private:
    DashPattern pattern;
};

class ChangeAnnotationStickyNoteIconCommand : public ChangeAnnotationBaseCommand {
public:
    ChangeAnnotationStickyNoteIconCommand(QVector<AnnotationViewItem*> items, MainDocView* view,
                                          AnnotationController* controller, QString iconName);

protected:
    void ChangeOne(const AnnotationPtr& a) override;

private:
    QString iconName;
};

class ChangeAnnotationFileAttachmentIconCommand : public ChangeAnnotationBaseCommand {
public:
    ChangeAnnotationFileAttachmentIconCommand(QVector<AnnotationViewItem*> items, MainDocView* view,
                                              AnnotationController* controller, QString iconName);

protected:
    void ChangeOne(const AnnotationPtr& a) override;

private:
    QString iconName;
};

class ChangeAnnotationBoundingRectSizeCommand : public AnnotationUndoCommand {
public:
    ChangeAnnotationBoundingRectSizeCommand(MainDocView* view, quint32 pageNo, RectXUS newRect,
                                            AnnotationPtr annotation, std::shared_ptr<PdfPage> page);
    // The factor that maps the old rectangle's sizes on the new one's: the
    // width ratio, the height ratio for a zero width, 1 for a point (then
    // only the offset applies); never infinite or NaN.
    static double ScaleFactor(const RectXUS& from, const RectXUS& to);
    static PointXUS ScalePoint(const PointXUS& p, const RectXUS& from, const RectXUS& to);
    // ScalePoint on every point of a list (a stroke or a vertex list).
    static void ScalePoints(QVector<PointXUS>& points, const RectXUS& from, const RectXUS& to);

protected:
    void FirstTimeRedoAction() override;
    void RedoAction() override { Resync(true); }
    void UndoAction() override { Resync(true); }
    bool CheckSignedDocEditingAllowance() override;

private:
    void Resync(bool navigate);

    quint32 pageNo;
    RectXUS newRect;
    AnnotationPtr annotation;
    std::shared_ptr<PdfPage> page;
};

// New vertices of a polygon (the application's page space): the library
// fits Vertices, Rect and the appearance to them; undo and redo refit the
// item and select it again.
class ChangePolygonPointsCommand : public AnnotationUndoCommand {
public:
    ChangePolygonPointsCommand(MainDocView* view, quint32 pageNo, QVector<PointXUS> points, AnnotationPtr annotation);

protected:
    void FirstTimeRedoAction() override;
    void RedoAction() override { Resync(); }
    void UndoAction() override { Resync(); }
    bool CheckSignedDocEditingAllowance() override;

private:
    void Resync();

    quint32 pageNo;
    QVector<PointXUS> points;
    AnnotationPtr annotation;
};

// New points of a line (the first two of the list; fewer than two change
// nothing), a polyline (as given) or a polygon (stored closed); any other
// kind changes nothing. Undo and redo lay the item out from the restored
// annotation.
class ShapesCoordinatesChangeCommand : public AnnotationUndoCommand {
public:
    ShapesCoordinatesChangeCommand(quint32 pageNo, QVector<PointXUS> points, AnnotationPtr annotation,
                                   MainDocView* view);

protected:
    void FirstTimeRedoAction() override;
    void RedoAction() override { Resync(); }
    void UndoAction() override { Resync(); }

private:
    void Resync();

    quint32 pageNo;
    QVector<PointXUS> points;
    AnnotationPtr annotation;
};

// The texts of several annotations at once (a note and its replies, as a
// pop-up window saves them), or of one.
class ChangeAnnotationContentCommand : public AnnotationUndoCommand {
public:
    ChangeAnnotationContentCommand(MainDocView* view, QString text, AnnotationPtr annotation,
                                   AnnotationController* controller);
    ChangeAnnotationContentCommand(MainDocView* view, QVector<QPair<AnnotationPtr, QString>> changes,
                                   AnnotationController* controller);

protected:
    void FirstTimeRedoAction() override;
    void RedoAction() override { Announce(); }
    void UndoAction() override { Announce(); }
    bool CheckSignedDocEditingAllowance() override;

private:
    void Announce();

    QVector<QPair<AnnotationPtr, QString>> changes;
    AnnotationController* controller;
};

// ---------------------------------------------------------------- moving, deleting, states

class MoveAnnotationCommand : public AnnotationUndoCommand {
public:
    MoveAnnotationCommand(quint32 pageNo, OffsetXUS offset, AnnotationViewItem* item, MainDocView* view);

protected:
    void FirstTimeRedoAction() override;
    void RedoAction() override { Resync(); }
    void UndoAction() override { Resync(); }
    bool CheckSignedDocEditingAllowance() override;

private:
    void Resync();

    quint32 pageNo;
    OffsetXUS offset;
    AnnotationViewItem* movedItem;
    AnnotationPtr annotation;
    AnnotationController* controller;
};

class MoveMultipleAnnotationsCommand : public AnnotationUndoCommand {
public:
    MoveMultipleAnnotationsCommand(MainDocView* view, QVector<AnnotationInfo> identities, OffsetXUS offset,
                                   AnnotationController* controller);
    // The annotations themselves (a group's members): nothing to look up.
    MoveMultipleAnnotationsCommand(MainDocView* view, QVector<AnnotationPtr> annotations, OffsetXUS offset,
                                   AnnotationController* controller);

protected:
    void FirstTimeRedoAction() override;
    void RedoAction() override { Resync(); }
    void UndoAction() override { Resync(); }

private:
    void Resync();

    QVector<AnnotationInfo> identities;
    OffsetXUS offset;
    AnnotationController* controller;
    QVector<AnnotationPtr> annotations;
};

// A root annotation with everything that belongs to it (its pop-up, its
// replies and their replies, its states).
class DeleteAnnotationCommand : public AnnotationUndoCommand {
public:
    DeleteAnnotationCommand(int itemIndex, int panelIndex, AnnotationPtr annotation, MainDocView* view,
                            AnnotationController* controller);

protected:
    void FirstTimeRedoAction() override;
    void RedoAction() override;
    void UndoAction() override;

private:
    void RemoveUserInterface();

    int itemIndex;
    int panelIndex;
    quint32 pageNo;
    RectXUS rect;
    AnnotationPtr annotation;
    AnnotationController* controller;
};

class DeleteAnnotationReplayCommand : public AnnotationUndoCommand {
public:
    DeleteAnnotationReplayCommand(MainDocView* view, int index, AnnotationPtr reply, AnnotationPtr parent,
                                  AnnotationController* controller);

protected:
    void FirstTimeRedoAction() override;
    void RedoAction() override;
    void UndoAction() override;

private:
    int index;
    AnnotationPtr reply;
    AnnotationPtr parent;
    AnnotationController* controller;
};

// Several root annotations at once: each is deleted, its item and its panel
// entry go; undo brings the items back on the loaded pages and the entries
// at their places.
class DeleteMultipleAnnotationsCommand : public AnnotationUndoCommand {
public:
    DeleteMultipleAnnotationsCommand(MainDocView* view, QVector<AnnotationInfo> identities,
                                     QList<AnnotationViewItem*> items, AnnotationController* controller);

protected:
    void FirstTimeRedoAction() override;
    void RedoAction() override;
    void UndoAction() override;

private:
    void RemoveUserInterface();
    // Whether the comments list shows the annotation (a watermark of a
    // group deleted whole is shown by the group's first member).
    bool ListedInPanel(const AnnotationPtr& annotation) const;

    QVector<AnnotationInfo> identities;
    QList<AnnotationViewItem*> items;
    AnnotationController* controller;
    // Kept by the first run, in identity order, with their places.
    QVector<AnnotationPtr> annotations;
    QVector<int> itemIndices;
    QVector<int> panelIndices;
    // The watermark groups deleted whole, by name, in registry order.
    QMap<QString, QVector<AnnotationPtr>> groups;
};

class SetStateAnnotationCommand : public AnnotationUndoCommand {
public:
    SetStateAnnotationCommand(MainDocView* view, AnnotationReviewState state, AnnotationPtr annotation,
                              AnnotationController* controller);

protected:
    void FirstTimeRedoAction() override;
    void RedoAction() override { Resync(); }
    void UndoAction() override { Resync(); }

private:
    void Resync();

    AnnotationReviewState state;
    AnnotationPtr annotation;
    AnnotationController* controller;
};

class SetMarkedStateAnnotationCommand : public AnnotationUndoCommand {
public:
    SetMarkedStateAnnotationCommand(MainDocView* view, AnnotationMarkedState state, AnnotationPtr annotation,
                                    AnnotationController* controller);

protected:
    void FirstTimeRedoAction() override;
    void RedoAction() override { Resync(); }
    void UndoAction() override { Resync(); }

private:
    void Resync();

    AnnotationMarkedState state;
    AnnotationPtr annotation;
    AnnotationController* controller;
};

// New pop-up annotations for markup annotations that have none, placed
// beside them; their windows open with the first run and redo and close
// with undo.
class CreatePopUpAnnotationsCommand : public AnnotationUndoCommand {
public:
    CreatePopUpAnnotationsCommand(MainDocView* view, QVector<AnnotationPtr> parents, AnnotationController* controller);

protected:
    void FirstTimeRedoAction() override;
    void RedoAction() override;
    void UndoAction() override;

private:
    QVector<AnnotationPtr> parents;
    AnnotationController* controller;
};

}  // namespace Corvane::Qira
