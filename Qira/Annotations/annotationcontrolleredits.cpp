// The annotation controller's tools, adding requests, edit requests and
// pop-up windows: every request becomes one undo command on the view's
// stack; nothing here changes the document outside a command.

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QSpinBox>
#include <QComboBox>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>

#include "Qira/Annotations/PopUp/popupannotationviewitem.h"
#include "Qira/Annotations/Shapes/drawnshapeitems.h"
#include "Qira/Annotations/Shapes/turnedshapeviewitems.h"
#include "Qira/Annotations/annotationcommands.h"
#include "Qira/Annotations/annotationcontenteditor.h"
#include "Qira/Annotations/annotationgroupitem.h"
#include "Qira/Annotations/annotationcontroller.h"
#include "Qira/Annotations/annotationlog.h"
#include "Qira/Annotations/annotationspanelstandin.h"
#include "Qira/Panels/AnnotationsPanel.h"
#include "Qira/Annotations/annotationtooltipdisplay.h"
#include "Qira/Annotations/markupannotationviewitem.h"
#include "Qira/Annotations/typedannotations.h"
#include "Qira/Annotations/watermarkcommands.h"
#include "Qira/Common/Common.h"
#include "Qira/Dialogs/AddLinkDialog.h"
#include "Qira/Dialogs/AddStampDialog.h"
#include "Qira/Dialogs/AddWatermarkDialog.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Options/CommonUIOptions.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/MainDocViewPageItem.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"

namespace Corvane::Qira {

namespace AnnotationEditsDetail {

// The throw and the log calls of ProcessAddAnnotationRequest share this name, so that one failed
// request is reported under one function.
constexpr const char* kProcessAdd = "Corvane::Qira::AnnotationController::ProcessAddAnnotationRequest";

// Runs body and hands whatever it throws to the macro's catch clauses, together with the function
// name. A return inside the body ends just the lambda: the code after the EditGuarded call still
// runs, so a result has to be carried out through a captured variable, as OpenPopUpWindow does
// with its window.
template <class F>
void EditGuarded(const char* function, F&& body)
{
    try {
        body();
    }
    QIRA_ANNOT_CATCH_LOG(function)
}

// The link tool's dialog: a web address, or a page with fitting and zoom.
bool RunLinkDialog(QWidget* parent, quint32 pageCount, LinkChoice& choice)
{
    // The dialog takes an int, so the unsigned page count is capped at INT_MAX first; a count of
    // 3,000,000,000 cast directly would arrive as a negative number.
    AddLinkDialog dialog(static_cast<int>(std::min<quint32>(pageCount, INT_MAX)), parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The choice is written after the accept, so a cancelled dialog leaves the caller's values as
    // they were. The address is kept when the web target was picked and is otherwise blanked,
    // while page, fitting and zoom are copied whichever target was picked.
    choice.toUri = dialog.IsGoToUrl();
    choice.toPage = dialog.IsGoToPage();
    choice.uri = choice.toUri ? dialog.GetDestUrl() : QString();
    choice.page = dialog.GetPageNumber();
    choice.fit = dialog.GetFitting();
    choice.zoom = dialog.GetZoom();
    return true;
}

// Returns false on cancel and leaves stampType untouched; it is an output, and the dialog does not
// start from its value.
bool RunStampDialog(QWidget* parent, int& stampType)
{
    AddStampDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    stampType = dialog.GetStampType();
    return true;
}

// The watermark tool's dialog; it starts from (and OK stores) the program's
// watermark options.
bool RunWatermarkDialog(QWidget* parent, PdfDocument* document, WatermarkChoice& choice)
{
    AddWatermarkDialog dialog(document, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    choice.image = dialog.IsImageWatermark();
    choice.text = dialog.GetText();
    const int alignment = dialog.GetTextAlignment();
    // Qt's alignment flags become 0 for left, 2 for right and 1 for anything else.
    // OnWatermarkToolSelected turns these numbers back into flags by indexing a three-entry table,
    // so both places must keep the same order.
    choice.alignment = alignment == Qt::AlignLeft ? 0 : alignment == Qt::AlignRight ? 2 : 1;
    choice.lineSpacing = dialog.GetLineSpacing();
    choice.font = dialog.GetFont();
    choice.fontSize = dialog.GetFontSize();
    choice.color = dialog.GetTextColor();
    choice.imagePath = dialog.GetImagePath();
    choice.scale = dialog.GetImageScale();
    choice.opacity = dialog.GetOpacity();
    choice.angle = dialog.GetRotation();
    choice.anchor = dialog.GetAnchor();
    choice.margin = dialog.GetMargin();
    choice.firstPage = dialog.GetFirstPage();
    choice.lastPage = dialog.GetLastPage();
    return true;
}

// The folder of the last picked file is kept in a static for the life of the process, so the next
// call opens there; a cancel keeps the previous folder. A null string is the sign of a cancel,
// which callers test with isNull. The path comes back with the platform's own separators.
QString SelectFileToOpen(QWidget* parent, const QString& filter)
{
    static QString lastFolder;
    const QString path = QFileDialog::getOpenFileName(parent, QString(), lastFolder, filter);
    if (!path.isNull()) lastFolder = QFileInfo(path).absolutePath();
    return path.isNull() ? QString() : QDir::toNativeSeparators(path);
}

// Holds the replacement for the built-in link dialog, as the three accessors below do for theirs.
// It starts out empty, and an empty one makes the tool run the built-in dialog. The reference is
// returned so that the setter can exchange the stored function in place.
LinkDialogFunction& LinkDialog()
{
    static LinkDialogFunction f;
    return f;
}
StampDialogFunction& StampDialog()
{
    static StampDialogFunction f;
    return f;
}
OpenFileFunction& OpenFile()
{
    static OpenFileFunction f;
    return f;
}
WatermarkDialogFunction& WatermarkDialog()
{
    static WatermarkDialogFunction f;
    return f;
}

// Accepts a null item and an item without an annotation; both count as no watermark.
bool IsWatermark(const AnnotationViewItem* item)
{
    return item != nullptr && item->GetAnnotation() && item->GetAnnotation()->GetType() == AnnotationType::Watermark;
}

// A 20 x 20 square around p, moved inside the page.
PointXUS KeepSquareOnPage(PointXUS p, const RectXUS& page)
{
    // Keeps p at least 10 from each edge: on a page from 0 to 600, x = 3 becomes 10 and the square
    // then spans 0 to 20. A side shorter than 20 has no such place, and std::clamp must not get a
    // lower bound above its upper one, so p goes to the middle: a width of 12 gives x = 6.
    const double w = page.Width(), h = page.Height();
    p.x = w >= 20 ? std::clamp(p.x, page.x0 + 10, page.x0 + w - 10) : page.x0 + w / 2;
    p.y = h >= 20 ? std::clamp(p.y, page.y0 + 10, page.y0 + h - 10) : page.y0 + h / 2;
    return p;
}

// The half side of 10 must stay equal to the margin in KeepSquareOnPage, or a square built around
// a corrected point could cross the page's edge.
RectXUS SquareAround(const PointXUS& p) { return RectXUS(p.x - 10, p.y - 10, p.x + 10, p.y + 10); }

}  // namespace AnnotationEditsDetail

using AnnotationEditsDetail::EditGuarded;

// Returns the function that was set before, so a caller can put it back later. Passing an empty
// function brings the built-in dialog back. The next three setters follow the same pattern.
LinkDialogFunction SetLinkDialogFunction(LinkDialogFunction function)
{
    return std::exchange(AnnotationEditsDetail::LinkDialog(), std::move(function));
}
StampDialogFunction SetStampDialogFunction(StampDialogFunction function)
{
    return std::exchange(AnnotationEditsDetail::StampDialog(), std::move(function));
}
OpenFileFunction SetOpenFileFunction(OpenFileFunction function)
{
    return std::exchange(AnnotationEditsDetail::OpenFile(), std::move(function));
}
WatermarkDialogFunction SetWatermarkDialogFunction(WatermarkDialogFunction function)
{
    return std::exchange(AnnotationEditsDetail::WatermarkDialog(), std::move(function));
}

// ---------------------------------------------------------------- helpers

bool AnnotationController::Push(UndoCommand* command)
{
    // Callers hand over a newly made command and do not touch the pointer afterwards. With no view
    // there is no stack to take it, so it is deleted here and false tells that nothing was
    // executed.
    if (view == nullptr) {
        delete command;
        return false;
    }
    return view->ExecuteCommand(command);
}

// Matches the mode that OnDeleteToolActivated sets: kind 3 with tool 11. The move requests and the
// watermark group's resize test it, so a drag does not push a command while the erase tool is on.
// Without a view the answer is false.
bool AnnotationController::EraseToolActive() const
{
    if (view == nullptr) return false;
    const InteractionMode mode = view->GetInteractionMode();
    return mode.kind == 3 && mode.annotationTool == 11;
}

// Fills in defaults first and then overwrites them from whichever of the two panel classes is
// attached. With no panel, or one of another class, the defaults stay: yellow, a visible colour,
// full opacity, and the two icon names.
void AnnotationController::PanelStyle(QColor& color, bool& noColor, double& opacity, QString& noteIcon,
                                      QString& attachmentIcon) const
{
    color = Qt::yellow;
    noColor = false;
    opacity = 1.0;
    noteIcon = QStringLiteral("Note");
    attachmentIcon = QStringLiteral("PushPin");
    if (auto* real = qobject_cast<PDFAnnotationsPanel*>(annotationsPanel.data())) {
        color = real->GetColor(&noColor);
        opacity = real->GetOpacity();
        noteIcon = real->GetStickyNoteIconName();
        attachmentIcon = real->GetFileAttachmentIconName();
    } else if (auto* panel = qobject_cast<AnnotationsPanelStandIn*>(annotationsPanel.data())) {
        color = panel->GetColor(noColor);
        opacity = panel->GetOpacity();
        noteIcon = panel->GetStickyNoteIconName();
        attachmentIcon = panel->GetFileAttachmentIconName();
    }
}

// Counts the view items while leaving out links and pop-ups, so the result differs from an index
// into viewItems. With a link, a note, a pop-up and a highlight in that order, the highlight is at
// 1 rather than 3. Annotations are compared by value, so the argument must not be null; one that
// is not found, as well as a link or a pop-up, gives -1.
int AnnotationController::GetPanelIndex(const AnnotationPtr& annotation) const
{
    int r = -1;
    for (AnnotationViewItem* item : viewItems) {
        const AnnotationPtr a = item->GetAnnotation();
        if (!a || a->GetType() == AnnotationType::Link || a->GetType() == AnnotationType::PopUp) continue;
        ++r;
        if (*a == *annotation) return r;
    }
    return -1;
}

void AnnotationController::MoveAnnotation(AnnotationInfo info, OffsetXUS offset)
{
    // Works on a copy of the list, so that items added or removed while an annotation moves cannot
    // upset the loop. The move is applied to the annotation directly and pushes no command, and it
    // reaches every item whose annotation has the same info.
    const QVector<AnnotationViewItem*> items = viewItems;
    for (AnnotationViewItem* item : items)
        if (item->GetAnnotation() && item->GetAnnotation()->GetAnnotationInfo() == info)
            item->GetAnnotation()->Move(offset);
}

void AnnotationController::MoveAnnotations(QVector<AnnotationInfo> infos, OffsetXUS offset)
{
    for (const AnnotationInfo& info : infos) MoveAnnotation(info, offset);
}

// ---------------------------------------------------------------- tools and cursors

QCursor AnnotationController::ImageCursor(const char* name) const
{
    // The picture's name ends in the suffix of the current user interface image set, and the side
    // of 32 is scaled the same way as the interface. A hot spot of -1, -1 makes Qt use the middle
    // of the pixmap.
    const QString path = QStringLiteral(":/Images/Cursors/%1.%2").arg(QLatin1String(name), GetUIImageSuffix());
    const int side = UIScaled(32);
    const QPixmap pixmap = QIcon(path).pixmap(side, side);
    return QCursor(pixmap, -1, -1);
}

void AnnotationController::ShowAddingLayer(const QCursor& cursor)
{
    if (addingLayer == nullptr) return;
    addingLayer->setCursor(cursor);
    addingLayer->show();
}

void AnnotationController::HideAddingLayer()
{
    if (addingLayer == nullptr) return;
    if (addingLayer->hasCursor()) addingLayer->unsetCursor();
    addingLayer->hide();
}

// Two values describe the running tool. The kind is what ProcessAddAnnotationRequest switches on
// when the user clicks or drags; the tool number goes into the view's interaction mode, where 2 to
// 10 are the numbers for which ApplyInteractionMode leaves the adding layer up. A new tool needs a
// matching pair of both.
void AnnotationController::StartAddingTool(int kind, int tool, const QCursor& cursor)
{
    ClearSelection(true);
    ShowAddingLayer(cursor);
    addingKind = kind;
    if (view != nullptr) view->SetInteractionMode(InteractionMode{3, 0, tool, 0});
}

void AnnotationController::OnStickyNoteToolActivated()
{
    StartAddingTool(AddingStickyNote, 2, ImageCursor("Add-Sticky-Note-Cursor"));
}
void AnnotationController::OnCaretToolActivated() { StartAddingTool(AddingCaret, 9, ImageCursor("Add-Caret-Cursor")); }
void AnnotationController::OnHighlightToolActivated() { StartAddingTool(AddingHighlight, 5, Qt::CrossCursor); }
void AnnotationController::OnUnderlineToolActivated() { StartAddingTool(AddingUnderline, 6, Qt::CrossCursor); }
void AnnotationController::OnSquigglyToolActivated() { StartAddingTool(AddingSquiggly, 7, Qt::CrossCursor); }
void AnnotationController::OnStrikeOutToolActivated() { StartAddingTool(AddingStrikeOut, 8, Qt::CrossCursor); }

void AnnotationController::OnLinkToolSelected()
{
    EditGuarded("Corvane::Qira::AnnotationController::OnLinkToolSelected", [&] {
        ClearSelection(true);
        // Starts from the current link settings and works on a local copy, so a cancel changes
        // none of the link fields. Without a document the page count given to the dialog is 1.
        LinkChoice choice = GetLinkChoice();
        const quint32 pages = view != nullptr && view->GetDocument() != nullptr ? view->GetDocument()->GetPageCount() : 1;
        const auto& dialog = AnnotationEditsDetail::LinkDialog();
        const bool accepted = dialog ? dialog(window, pages, choice)
                                     : AnnotationEditsDetail::RunLinkDialog(window, pages, choice);
        if (!accepted) return;
        // These fields outlive the dialog: ProcessAddAnnotationRequest reads them later, when the
        // user has marked the link's area. A page link gets an empty address, so the one from an
        // earlier web link does not linger.
        linkToUri = choice.toUri;
        linkToPage = choice.toPage;
        linkUri = choice.toUri ? choice.uri : QString();
        linkUriFlag = false;
        linkPage = choice.page;
        linkDestinationKind = choice.fit;
        linkZoom = choice.zoom;
        StartAddingTool(AddingLink, 3, Qt::CrossCursor);
    });
}

void AnnotationController::OnStampToolSelected()
{
    EditGuarded("Corvane::Qira::AnnotationController::OnStampToolSelected", [&] {
        ClearSelection(true);
        // A copy goes to the dialog, so stampType changes after an accept and not before.
        int chosen = stampType;
        const auto& dialog = AnnotationEditsDetail::StampDialog();
        if (!(dialog ? dialog(window, chosen) : AnnotationEditsDetail::RunStampDialog(window, chosen))) return;
        stampType = chosen;
        // The usual stamp size under the cross until the stamp's picture is
        // drawn (a failure keeps them).
        stampRect = QRectF(0, 0, 150, 50);
        StartAddingTool(AddingStamp, 4, Qt::CrossCursor);
        // The tool is already running here, so a picture that cannot be drawn costs just the
        // cursor. The catch clauses of its own also let the user see the library's errors in a
        // dialog, while other exceptions go to the log.
        try {
            AdjustAddingStampCursor();
        } catch (const Bast::Errors& errors) {
            ErrorMessageDialog::ShowError(errors, window);
        } catch (...) {
            LogMessage(LOG_AT("Corvane::Qira::AnnotationController::OnStampToolSelected"),
                       QStringLiteral("Some error is caught"));
        }
    });
}

void AnnotationController::AdjustAddingStampCursor()
{
    // The first page's scale stands for the view's zoom. A missing page or a scale that is not
    // positive falls back to 1.0.
    MainDocViewPageItem* first = view != nullptr ? view->GetMainDocViewPageItem(1) : nullptr;
    const double zoom = first != nullptr && first->scale() > 0 ? first->scale() : 1.0;
    const double ratio = GetDevicePixelRatio();
    // The stamp's size at zoom 1 (in page pixels), from a picture that the
    // cursor's size cap does not shrink.
    QImage unit;
    StampAnnotation::GetCursorImage(stampType, unit, 1.0);
    // The image is measured in device pixels, so its size is divided by the device pixel ratio: a
    // picture of 300 x 100 at a ratio of 2 gives a rectangle of 150 x 50.
    // ProcessAddAnnotationRequest later centres this rectangle on the click.
    stampRect = QRectF(QPointF(0, 0), QSizeF(unit.size()) / ratio);
    QImage image;
    StampAnnotation::GetCursorImage(stampType, image, zoom);
    SetImageAlpha(image, 0.7, QColor(255, 255, 255, 0));
    if (addingLayer != nullptr) {
        addingLayer->show();
        addingLayer->SetCursorImage(image, 0);
    }
    // Shifts the pointer by one pixel each way, so that a mouse move follows the new cursor
    // without waiting for the user's hand.
    QCursor::setPos(QCursor::pos() + QPoint(1, 1));
}

void AnnotationController::OnFileAttachmentToolSelected()
{
    EditGuarded("Corvane::Qira::AnnotationController::OnFileAttachmentToolSelected", [&] {
        ClearSelection(true);
        // Set before the chooser opens: annotation mode with tool 0. After a cancel the view
        // simply stays in this mode, with the earlier attachment path and adding kind unchanged.
        if (view != nullptr) view->SetInteractionMode(InteractionMode{3, 0, 0, 0});
        const auto& chooser = AnnotationEditsDetail::OpenFile();
        const QString filter = tr("All Files (*.*)");
        const QString path = chooser ? chooser(window, filter) : AnnotationEditsDetail::SelectFileToOpen(window, filter);
        if (path.isNull()) return;
        // The path is kept until the click on a page, where the AddingFileAttachment case passes
        // it to the command. The tool number 10 is set last, once the layer is up and the kind is
        // known.
        attachmentPath = path;
        ShowAddingLayer(ImageCursor("Add-Attachment-Cursor"));
        addingKind = AddingFileAttachment;
        if (view != nullptr) view->SetInteractionMode(InteractionMode{3, 0, 10, 0});
    });
}

void AnnotationController::OnWatermarkToolSelected()
{
    static constexpr const char* fn = "Corvane::Qira::AnnotationController::OnWatermarkToolSelected";
    ClearSelection(true);
    // Annotation mode without an adding tool: the watermarks need no click on
    // a page, and the mode stays so whatever the dialog answers.
    if (view != nullptr) view->SetInteractionMode(InteractionMode{3, 0, 0, 0});
    // The page count and the commands need a PdfDocument, so a view with no document, or with a
    // document of another class, ends the tool here with a log entry and before any dialog.
    auto* document = view != nullptr ? dynamic_cast<PdfDocument*>(view->GetDocument()) : nullptr;
    const auto& dialog = AnnotationEditsDetail::WatermarkDialog();
    if (document == nullptr) {
        LogMessage(LOG_AT(fn), QStringLiteral("There is no document for a watermark"));
        return;
    }
    // The last accepted settings are the starting values for a replacement dialog, with the last
    // page raised to at least the first: a range of 3 to 0 is passed as 3 to 3. The built-in
    // dialog does not read them and overwrites them on OK.
    WatermarkChoice choice = watermark;
    choice.lastPage = std::max(choice.lastPage, choice.firstPage);
    const bool accepted = dialog ? dialog(window, document, choice)
                                 : AnnotationEditsDetail::RunWatermarkDialog(window, document, choice);
    if (!accepted) return;
    // Stored before the range is checked, so settings with a refused range are still remembered
    // for the next use of the tool.
    watermark = choice;
    const qint64 count = document->GetPageCount();
    // The range must satisfy 1 <= first <= last <= count. In a document of 10 pages, 3 to 12 is
    // refused as a whole rather than cut down to 3 to 10. The count is held as a signed 64-bit
    // number, which keeps the comparison with the page numbers free of unsigned conversion.
    if (choice.firstPage < 1 || choice.lastPage < choice.firstPage || choice.lastPage > count) {
        // Nothing to add: no command, and the user is told.
        ErrorMessageDialog::ShowMessage(
            tr("The page range %1-%2 is not within the document's pages 1-%3.")
                .arg(choice.firstPage)
                .arg(choice.lastPage)
                .arg(count),
            window);
        return;
    }
    WatermarkPlace place;
    place.opacity = choice.opacity;
    place.angle = choice.angle;
    place.anchor = choice.anchor;
    place.marginRatio = choice.margin;
    place.firstPage = choice.firstPage;
    place.lastPage = choice.lastPage;
    // Turns the numbers 0, 1 and 2 from the choice back into Qt flags. A replacement dialog may
    // return another number, so the index is clamped before the table is read: 5 counts as right,
    // -1 as left.
    static const int alignments[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    addingKind = AddingWatermark;
    UndoCommand* command = nullptr;
    if (choice.image)
        command = new AddImageWatermarkAnnotationCommand(choice.imagePath, choice.scale, place, view, this);
    else
        command = new AddTextWatermarkAnnotationCommand(choice.text, alignments[std::clamp(choice.alignment, 0, 2)],
                                                        choice.lineSpacing, choice.font, choice.fontSize,
                                                        choice.color, place, view, this);
    Push(command);
    // Selecting the new watermarks brought the default tool back: the view
    // stays in annotation mode.
    if (view != nullptr) view->SetInteractionMode(InteractionMode{3, 0, 0, 0});
}

void AnnotationController::OnDeleteToolActivated()
{
    // No adding kind goes with the erase tool, so it is reset. Tool 11 is the number for which
    // ApplyInteractionMode shows the removing layer and for which EraseToolActive answers true.
    ClearSelection(true);
    addingKind = AddingNothing;
    if (view != nullptr) view->SetInteractionMode(InteractionMode{3, 0, 11, 0});
}

void AnnotationController::OnToolDeactivated()
{
    addingKind = AddingNothing;
    if (view != nullptr) view->RestoreDefaultInteractionMode();
}

void AnnotationController::ApplyInteractionMode(InteractionMode mode)
{
    if (mode.kind == 1 && mode.selectionTool == 1) ClearSelection(false);
    // The removing layer is visible just while the erase tool is on. The reset branch runs if the
    // layer is still showing, so other mode changes neither touch its cursor nor move the pointer.
    if (removingLayer != nullptr) {
        if (mode.kind == 3 && mode.annotationTool == 11) {
            removingLayer->setCursor(ImageCursor("Erase-annotations-cursor"));
            removingLayer->show();
        } else if (removingLayer->isVisible()) {
            removingLayer->setCursor(Qt::ArrowCursor);
            // The pointer is shifted while the layer still lies under it with the arrow set;
            // hiding the layer comes after.
            QCursor::setPos(QCursor::pos() + QPoint(1, 1));
            removingLayer->hide();
        }
    }
    // Tools 2 to 10 are the adding tools and need the adding layer to stay. All other modes hide
    // it, including tool 1, which ProcessAddAnnotationRequest sets at its end, and the erase tool
    // 11.
    if (mode.kind == 3 && mode.annotationTool >= 2 && mode.annotationTool <= 10) return;
    if (addingLayer != nullptr && addingLayer->isVisible()) HideAddingLayer();
}

// ---------------------------------------------------------------- adding

void AnnotationController::ProcessAddAnnotationRequest(uint pageNo, QPointF topLeftPoint, QPointF bottomRightPoint)
{
    using namespace AnnotationEditsDetail;
    try {
        // An unknown page is thrown as an error and caught by this same function, so the user sees
        // a message and the lines after the catch clauses still end the tool.
        MainDocViewPageItem* pageItem = view != nullptr ? view->GetMainDocViewPageItem(pageNo) : nullptr;
        if (pageItem == nullptr) CORVANE_THROW(ERR_WRONG_PARAM, kProcessAdd, Bast::ToWStr(pageNo));
        QColor color;
        bool noColor = false;
        double opacity = 1.0;
        QString noteIcon, attachmentIcon;
        // The panel is read at the moment of adding, so a change of colour, opacity or icon made
        // after the tool was chosen still counts.
        PanelStyle(color, noColor, opacity, noteIcon, attachmentIcon);
        const RectXUS pageRect = BasicPageItem::PixelsToPointsRect(pageItem->boundingRect());
        const QPointF q = BasicPageItem::PixelsToPoints(topLeftPoint);
        const PointXUS clicked(q.x(), q.y());
        // Normalizing lets the user drag in any direction: a drag from (100, 100) to (40, 60)
        // gives the area from 40 to 100 by 60 to 100. The conversion from page pixels to points
        // comes after that.
        const RectXUS dragged = BasicPageItem::PixelsToPointsRect(QRectF(topLeftPoint, bottomRightPoint).normalized());
        UndoCommand* command = nullptr;
        switch (addingKind) {
        case AddingStickyNote: {
            // The point is corrected before the square is built from it, so a click near an edge
            // shifts the note inwards instead of letting its square hang over the page.
            const PointXUS p = KeepSquareOnPage(clicked, pageRect);
            command = new AddStickyNoteAnnotationCommand(pageNo, p, SquareAround(p), noteIcon, noColor, color, opacity,
                                                         this, view);
            break;
        }
        case AddingFreeText:
            // The first box is 20 x 20 points with the click at one corner: a click at (100, 200)
            // gives x from 100 to 120 and y from 180 to 200.
            command = new AddFreeTextAnnotationCommand(pageNo, RectXUS(clicked.x, clicked.y - 20, clicked.x + 20, clicked.y),
                                                       clicked, noColor, color, opacity, this, view);
            break;
        case AddingLink: {
            // A plain click has no area, so a side of zero length is widened by 20 pixels, each
            // axis for itself. A click at (50, 50) gives 20 x 20, and a straight line from (50,
            // 50) to (50, 80) gives 20 x 30. This is done in pixels, before the conversion to
            // points.
            QPointF br = bottomRightPoint;
            if (topLeftPoint.x() == br.x()) br.rx() += 20;
            if (topLeftPoint.y() == br.y()) br.ry() += 20;
            const RectXUS r = BasicPageItem::PixelsToPointsRect(QRectF(topLeftPoint, br).normalized());
            // The web address wins if both flags are set. With neither set, the command stays
            // null: the case is logged and nothing reaches the undo stack.
            if (linkToUri)
                command = new AddLinkGoToUriAnnotationCommand(pageNo, r, noColor, color, opacity, view, this, linkUri,
                                                              linkUriFlag);
            else if (linkToPage)
                command = new AddLinkGoToPageAnnotationCommand(pageNo, r, noColor, color, opacity, view, this, linkPage,
                                                               linkDestinationKind, linkZoom);
            else
                LogMessage(LOG_AT(kProcessAdd), QStringLiteral("Specified Link Destination - not supported [yet]!"));
            break;
        }
        case AddingStamp: {
            // The stamp's rectangle is centred on the click and then turned about its own centre
            // by the page's rotation. mapRect returns the box around the turned shape, so 150 x 50
            // on a page turned by 90 becomes 50 x 150 around the same point. QTransform applies
            // the last call first: to the origin, turn, and back.
            QRectF r = stampRect;
            r.moveCenter(topLeftPoint);
            auto* page = dynamic_cast<PdfPage*>(pageItem->GetPage().get());
            const int turn = page != nullptr ? int(page->GetRotation()) : 0;
            QTransform t;
            t.translate(r.center().x(), r.center().y()).rotate(turn).translate(-r.center().x(), -r.center().y());
            command = new AddStampAnnotationCommand(pageNo, BasicPageItem::PixelsToPointsRect(t.mapRect(r)), stampType,
                                                    opacity, this, view);
            break;
        }
        case AddingHighlight:
            command = new AddHighlightAnnotationCommand(pageNo, dragged, color, opacity, this, view);
            break;
        case AddingUnderline:
            command = new AddUnderlineAnnotationCommand(pageNo, dragged, color, opacity, this, view);
            break;
        case AddingSquiggly:
            command = new AddSquigglyAnnotationCommand(pageNo, dragged, color, opacity, this, view);
            break;
        case AddingStrikeOut:
            command = new AddStrikeOutAnnotationCommand(pageNo, dragged, color, opacity, this, view);
            break;
        case AddingCaret: {
            const PointXUS p = KeepSquareOnPage(clicked, pageRect);
            command = new AddCaretAnnotationCommand(pageNo, p, SquareAround(p), noColor, color, opacity, this, view);
            break;
        }
        case AddingFileAttachment: {
            const PointXUS p = KeepSquareOnPage(clicked, pageRect);
            command = new AddFileAttachmentAnnotationCommand(pageNo, p, attachmentPath, attachmentIcon, noColor, color,
                                                             opacity, view, this);
            break;
        }
        default: break;
        }
        // The pointer is null after an unsupported link target and for kinds without a case, such
        // as AddingWatermark, whose tool pushes its command itself.
        if (command != nullptr) Push(command);
    } catch (const Bast::Errors& errors) {
        LogMessage(LOG_AT(kProcessAdd), ErrorsToQString(errors));
        ErrorMessageDialog::ShowError(errors, view);
    } catch (...) {
        LogMessage(LOG_AT(kProcessAdd), QStringLiteral("Some unknown exception is caught"));
    }
    // Every tool adds one annotation; the tool ends whatever happened.
    HideAddingLayer();
    if (view != nullptr) view->SetInteractionMode(InteractionMode{3, 0, 1, 0});
}

// ---------------------------------------------------------------- property changes

void AnnotationController::OnColorChangedInView(bool newTransparency, QColor newColor)
{
    if (selectedItems.isEmpty()) return;
    Push(new ChangeAnnotationColorCommand(selectedItems, view, this, newTransparency, newColor));
    // Executing the command can change the selection, so it is tested again before first() is
    // called on it.
    if (selectedItems.isEmpty()) return;
    bool none = false;
    // The colour is read back from the annotation instead of reusing the argument, so the panel
    // shows what the annotation now holds.
    const QColor c = selectedItems.first()->GetAnnotation()->GetColor(none);
    if (auto* panel = qobject_cast<PDFAnnotationsPanel*>(annotationsPanel.data())) panel->SetColor(none, c);
    else if (auto* standIn = qobject_cast<AnnotationsPanelStandIn*>(annotationsPanel.data())) standIn->SetColorControls(none, c);
}

void AnnotationController::OnOpacityChangedInView(double newOpacity)
{
    if (selectedItems.isEmpty()) return;
    // The first selected item decides which command is used. The group command gets that item's
    // annotation and page instead of the list of selected items.
    if (AnnotationEditsDetail::IsWatermark(selectedItems.first())) {
        // A watermark fades with its whole group.
        const AnnotationPtr a = selectedItems.first()->GetAnnotation();
        Push(new ChangeAnnotationGroupOpacityCommand(quint32(a->GetPageNo()), newOpacity, a, view, this));
        return;
    }
    Push(new ChangeAnnotationOpacityCommand(selectedItems, view, this, newOpacity));
}

void AnnotationController::OnLineWidthChangedInView(double newLineWidth)
{
    if (selectedItems.isEmpty()) return;
    // The whole selection goes into one command, so a single undo takes the change back for all of
    // it. The dash pattern and icon requests below work the same way.
    Push(new ChangeAnnotationLineWidthCommand(selectedItems, view, this, newLineWidth));
}

void AnnotationController::OnDashPatternChangedInView(DashPattern pattern)
{
    if (selectedItems.isEmpty()) return;
    Push(new ChangeAnnotationDashPatternCommand(selectedItems, view, this, pattern.dashArray, pattern.phase));
}

void AnnotationController::OnStickyNoteIconNameChangedInView(QString name)
{
    if (selectedItems.isEmpty()) return;
    Push(new ChangeAnnotationStickyNoteIconCommand(selectedItems, view, this, name));
}

void AnnotationController::OnFileAttachmentIconNameChangedInView(QString name)
{
    if (selectedItems.isEmpty()) return;
    Push(new ChangeAnnotationFileAttachmentIconCommand(selectedItems, view, this, name));
}

// ---------------------------------------------------------------- geometry

void AnnotationController::ProcessItemMoveRequest(quint32 pageNo, AnnotationViewItem* invoker, OffsetXUS offset)
{
    // An item can be gone from viewItems by the time its request arrives. The search compares
    // pointers without following them, so it has to come before the cast or any other use of the
    // invoker.
    if (invoker == nullptr || EraseToolActive() || !viewItems.contains(invoker)) return;
    if (auto* watermark = qobject_cast<WatermarkAnnotationViewItem*>(invoker)) {
        ProccesGroupWatermarkMoveRequest(pageNo, watermark, offset);
        return;
    }
    // Ordinary items are moved one at a time. Watermarks were sent off above, because moving one
    // has to move its whole group.
    Push(new MoveAnnotationCommand(pageNo, offset, invoker, view));
}

void AnnotationController::ProccesGroupWatermarkMoveRequest(quint32 pageNo, WatermarkAnnotationViewItem* invoker,
                                                            OffsetXUS offset)
{
    // The checks of ProcessItemMoveRequest are repeated because this method can also be called
    // directly, and the annotation is tested as well since the command is built from it rather
    // than from the item.
    if (invoker == nullptr || EraseToolActive() || !viewItems.contains(invoker) || !invoker->GetAnnotation()) return;
    Push(new MoveAnnotationGroupCommand(pageNo, offset, invoker->GetAnnotation(), view, this));
}

void AnnotationController::ProcessGroupWatermarkBoundingRectSizeChangeRequest(quint32 pageNo,
                                                                              WatermarkAnnotationViewItem* invoker,
                                                                              RectXUS newRectangle)
{
    if (invoker == nullptr || EraseToolActive() || !viewItems.contains(invoker) || !invoker->GetAnnotation()) return;
    Push(new ChangeAnnotationGroupBoundingRectSizeCommand(pageNo, newRectangle, invoker->GetAnnotation(), view, this));
}

void AnnotationController::ProcessWatermarkAnnotationRotationChangeRequest(quint32 pageNo, double rotation,
                                                                           WatermarkAnnotationViewItem* watermarkItem)
{
    if (watermarkItem == nullptr || !viewItems.contains(watermarkItem) || !watermarkItem->GetAnnotation()) return;
    Push(new ChangeAnnotationGroupRotationCommand(pageNo, rotation, watermarkItem->GetAnnotation(), view, this));
}

void AnnotationController::ProcessStampAnnotationRotationChangeRequest(quint32 pageNo, double rotation,
                                                                       StampAnnotationViewItem* stampItem)
{
    if (stampItem == nullptr || !viewItems.contains(stampItem) || !stampItem->GetAnnotation()) return;
    Push(new RotateAnnotationCommand(pageNo, rotation, stampItem->GetAnnotation(), view, this));
}

void AnnotationController::ProcessGroupMoveRequest(AnnotationGroupItem* group, OffsetXUS offset)
{
    // A request from a group other than the current one is dropped, so a group that has since been
    // replaced cannot move anything.
    if (group == nullptr || group != groupItem || EraseToolActive()) return;
    // The command receives the members' annotations rather than their view items. Items without an
    // annotation are left out, and if none remains no command is pushed and the group stays as it
    // is.
    QVector<AnnotationPtr> members;
    for (AnnotationViewItem* item : group->GetItems())
        if (item->GetAnnotation()) members.append(item->GetAnnotation());
    if (members.isEmpty()) return;
    Push(new MoveMultipleAnnotationsCommand(view, members, offset, this));
    // Gathered again over the members' new places.
    DissolveGroup();
    SyncGroup();
}

void AnnotationController::ProcessBoundingRectSizeChangeRequest(quint32 pageNo, AnnotationViewItem* invoker,
                                                                RectXUS newRectangle)
{
    if (invoker == nullptr || !viewItems.contains(invoker)) return;
    auto* document = view != nullptr ? dynamic_cast<PdfDocument*>(view->GetDocument()) : nullptr;
    // The command needs the PDF page as well as the annotation, so without a PdfDocument the
    // request is dropped.
    if (document == nullptr) return;
    // Watermarks leave before the rectangle is converted below, so the group request gets the box
    // exactly as the user drew it.
    if (auto* watermark = qobject_cast<WatermarkAnnotationViewItem*>(invoker)) {
        ProcessGroupWatermarkBoundingRectSizeChangeRequest(pageNo, watermark, newRectangle);
        return;
    }
    // The box the user gave is where the annotation shows; one kept upright
    // on its turned page shows elsewhere than its Rect lies.
    const AnnotationPtr annotation = invoker->GetAnnotation();
    if (annotation) newRectangle = annotation->BoundingRectOf(newRectangle);
    Push(new ChangeAnnotationBoundingRectSizeCommand(view, pageNo, newRectangle, annotation,
                                                     document->GetPdfPage(pageNo)));
}

void AnnotationController::ProcessPolygonPointsChangeRequest(PolygonAnnotationViewItem* invoker, RectXUS,
                                                             QVector<PointXUS>, RectXUS, QVector<PointXUS> newPoints)
{
    // The old and new rectangles and the old points are accepted but not used. The command gets
    // just the new points, and the page number comes from the annotation itself.
    if (invoker == nullptr || !viewItems.contains(invoker) || !invoker->GetAnnotation()) return;
    Push(new ChangePolygonPointsCommand(view, quint32(invoker->GetAnnotation()->GetPageNo()), std::move(newPoints),
                                        invoker->GetAnnotation()));
}

void AnnotationController::ProcessShapesCoordinatesChangeRequest(uint pageNo, QVector<PointXUS> points,
                                                                 AnnotationPtr annotation)
{
    // This request carries the annotation instead of a view item, so there is no test against
    // viewItems.
    if (!annotation) return;
    Push(new ShapesCoordinatesChangeCommand(pageNo, std::move(points), std::move(annotation), view));
}

void AnnotationController::ProcessRotationRequest(quint32 pageNo, qreal rotation, AnnotationViewItem* item)
{
    // Sorts a rotation by the item's class. Watermarks turn as a group through a command of their
    // own; stamps and all other items end up in the same RotateAnnotationCommand.
    if (item == nullptr || !viewItems.contains(item) || !item->GetAnnotation()) return;
    if (auto* watermark = qobject_cast<WatermarkAnnotationViewItem*>(item)) {
        ProcessWatermarkAnnotationRotationChangeRequest(pageNo, rotation, watermark);
        return;
    }
    if (auto* stamp = qobject_cast<StampAnnotationViewItem*>(item)) {
        ProcessStampAnnotationRotationChangeRequest(pageNo, rotation, stamp);
        return;
    }
    Push(new RotateAnnotationCommand(pageNo, rotation, item->GetAnnotation(), view, this));
}

// ---------------------------------------------------------------- states, comments, replies

void AnnotationController::ProcessSetReviewStateRequest(AnnotationViewItem* invoker, AnnotationReviewState state)
{
    // The item is used just to reach its annotation. The panel's requests further down bring the
    // annotation directly and push the same commands.
    if (invoker == nullptr || !invoker->GetAnnotation()) return;
    Push(new SetStateAnnotationCommand(view, state, invoker->GetAnnotation(), this));
}

void AnnotationController::ProcessSetMarkedStateRequest(AnnotationViewItem* invoker, AnnotationMarkedState state)
{
    if (invoker == nullptr || !invoker->GetAnnotation()) return;
    Push(new SetMarkedStateAnnotationCommand(view, state, invoker->GetAnnotation(), this));
}

void AnnotationController::OnPDFAnnotationReviewSetStateRequested(AnnotationPtr annotation, AnnotationReviewState state)
{
    if (!annotation) return;
    Push(new SetStateAnnotationCommand(view, state, annotation, this));
}

void AnnotationController::OnPDFAnnotationMarkSetStateRequested(AnnotationPtr annotation, AnnotationMarkedState state)
{
    if (!annotation) return;
    Push(new SetMarkedStateAnnotationCommand(view, state, annotation, this));
}

void AnnotationController::OnPDFAnnotationCommentChangeRequested(AnnotationPtr annotation, QString text)
{
    if (!annotation) return;
    Push(new ChangeAnnotationContentCommand(view, text, annotation, this));
}

void AnnotationController::ProcessContentChangeRequest(AnnotationViewItem* invoker,
                                                       QMap<AnnotationInfo, QPair<QString, QString>>)
{
    // The map that comes with the request is ignored. The changes are read from the window itself,
    // so an invoker of another class, or a window with nothing saved, pushes no command.
    auto* window = qobject_cast<PopUpAnnotationViewItem*>(invoker);
    if (window == nullptr || window->GetSavedChanges().isEmpty()) return;
    // One command over every text the window changed.
    Push(new ChangeAnnotationContentCommand(view, window->GetSavedChanges(), this));
}

void AnnotationController::OnPDFAnnotationAddReplyRequested(AnnotationPtr annotation)
{
    if (!annotation) return;
    Push(new AddReplayToAnnotationCommand(view, annotation, this));
}

void AnnotationController::OnPDFAnnotationDeleteReplyRequested(AnnotationPtr reply, AnnotationPtr parent, int index)
{
    if (!reply) return;
    // The index is the reply's position among its siblings. The callers below take it from
    // indexOf, so it can be -1 when the reply's widget is not in the list.
    Push(new DeleteAnnotationReplayCommand(view, index, reply, parent, this));
}

void AnnotationController::ProcessAddReplayRequest(MarkupAnnotationViewItem* invoker)
{
    // Asking for a reply on the annotation itself just brings up its window. The overload below,
    // connected to the window, is the one that adds the reply.
    ShowPopUp(invoker);
}

void AnnotationController::ProcessAddReplayRequest(PopUpAnnotationViewItem*, AnnotationPtr invoker)
{
    OnPDFAnnotationAddReplyRequested(invoker);
}

void AnnotationController::ProcessDeleteReplayRequest(AnnotationViewItem* parentPopUp, AnnotationReplayWidget* replay)
{
    auto* window = qobject_cast<PopUpAnnotationViewItem*>(parentPopUp);
    if (window == nullptr || replay == nullptr) return;
    const AnnotationPtr parent = window->GetParentAnnotation();
    // A window without an editor gives an empty list, so the search below yields -1 and the delete
    // request still goes ahead with that index.
    const QVector<AnnotationReplayWidget*> widgets = window->GetEditor() != nullptr ? window->GetEditor()->GetReplayWidgets()
                                                                                      : QVector<AnnotationReplayWidget*>();
    OnPDFAnnotationDeleteReplyRequested(replay->GetAnnotation(), parent, int(widgets.indexOf(replay)));
}

void AnnotationController::ProcessDeleteReplayRequest(AnnotationViewItem*, AnnotationReplayWidget* parentReplay,
                                                      AnnotationReplayWidget* replay)
{
    if (parentReplay == nullptr || replay == nullptr) return;
    // Here the parent is itself a reply, so both the parent annotation and the position come from
    // the parent reply's widget instead of from the window.
    OnPDFAnnotationDeleteReplyRequested(replay->GetAnnotation(), parentReplay->GetAnnotation(),
                                        int(parentReplay->GetReplyWidgets().indexOf(replay)));
}

// ---------------------------------------------------------------- deleting

void AnnotationController::OnPDFAnnotationDeleteRootRequested(AnnotationPtr annotation, int index)
{
    if (!annotation) return;
    const quint32 p = quint32(annotation->GetPageNo());
    // If page p is not loaded yet, the pages from 1 up to it are loaded in order: for p = 4 the
    // calls run for 1, 2, 3 and 4. Page number 0 skips the step.
    if (p != 0 && !IsPageLoaded(p))
        for (quint32 q = 1; q <= p; ++q) LoadPageAnnotations(q);
    if (annotation->GetType() == AnnotationType::Watermark) {
        // A watermark goes with its whole group (an unnamed or unregistered
        // one alone), found on every member's page.
        const auto members = AnnotationGroupOf(annotation);
        for (const AnnotationPtr& m : members)
            if (!IsPageLoaded(quint32(m->GetPageNo()))) LoadPageAnnotations(quint32(m->GetPageNo()));
        Push(new DeleteAnnotationGroupCommand(annotation, view, this));
        return;
    }
    // The caller gives a single index, which serves both as the position in the view and as the
    // position in the panel. The overload below works out the two separately.
    Push(new DeleteAnnotationCommand(index, index, annotation, view, this));
}

void AnnotationController::OnPDFAnnotationDeleteRootRequested(AnnotationViewItem* item)
{
    if (item == nullptr || !viewItems.contains(item)) return;
    const AnnotationPtr annotation = item->GetAnnotation();
    // The signal goes out before the tests that follow, so listeners also hear about a pop-up, for
    // which no delete command is pushed.
    emit DeleteRootAnnotationRequested(annotation);
    if (!annotation || annotation->GetType() == AnnotationType::PopUp) return;
    if (annotation->GetType() == AnnotationType::Watermark) {
        // The index -1 has no effect, since the watermark branch of that overload pushes its group
        // command without reading it.
        OnPDFAnnotationDeleteRootRequested(annotation, -1);
        return;
    }
    // The two positions differ once links or pop-ups are present: i counts every view item,
    // GetPanelIndex leaves those two out. For a note that follows a link, i is 1 and the panel
    // index 0.
    const int i = int(viewItems.indexOf(item));
    Push(new DeleteAnnotationCommand(i, GetPanelIndex(annotation), annotation, view, this));
}

void AnnotationController::DeleteSelectedAnnotations()
{
    QVector<AnnotationInfo> infos;
    QList<AnnotationViewItem*> items;
    for (AnnotationViewItem* item : selectedItems) {
        if (!item->GetAnnotation() || item->GetAnnotation()->GetType() == AnnotationType::PopUp) continue;
        infos.append(item->GetAnnotation()->GetAnnotationInfo());
        items.append(item);
    }
    if (items.isEmpty()) return;
    // A single annotation takes the ordinary route, which emits the signal itself. Emitting it
    // here as well would announce the same deletion twice, so the loop below is for two or more.
    if (items.size() == 1) {
        OnPDFAnnotationDeleteRootRequested(items.first());
        return;
    }
    for (AnnotationViewItem* item : items) emit DeleteRootAnnotationRequested(item->GetAnnotation());
    // A watermark goes with its whole group, on whatever pages it lies.
    for (int k = 0, selected = int(items.size()); k < selected; ++k) {
        // The loop's bound was taken before any append, so it visits just the items the user
        // selected and not the group members added on the way. Items are reached by index because
        // the appends can move the list's storage.
        const AnnotationPtr a = items[k]->GetAnnotation();
        if (a->GetType() != AnnotationType::Watermark) continue;
        for (const AnnotationPtr& m : AnnotationGroupOf(a)) {
            // Skips members that are already listed. When two watermarks of one group are
            // selected, each member is still entered once.
            if (infos.contains(m->GetAnnotationInfo())) continue;
            const quint32 p = quint32(m->GetPageNo());
            // The page must be loaded before FindViewItem looks for the member's item. The info is
            // recorded even if no item is found, so infos can be longer than items.
            if (!IsPageLoaded(p)) LoadPageAnnotations(p);
            infos.append(m->GetAnnotationInfo());
            if (AnnotationViewItem* item = FindViewItem(m)) items.append(item);
        }
    }
    Push(new DeleteMultipleAnnotationsCommand(view, infos, items, this));
}

// ---------------------------------------------------------------- pop-up windows

RectXUS AnnotationController::CalculatePopUpRect(MainDocViewPageItem* pageItem, RectXUS r, double w, double h) const
{
    if (pageItem == nullptr) return RectXUS(0, 0, 0, 0);
    const QRectF page = pageItem->boundingRect();
    const QPointF c0 = page.center();
    const QRectF R = BasicPageItem::PointsToPixelsRect(r);
    const QPointF c1 = R.center();
    // QLineF::angle counts counter-clockwise from the right, so 0 to 90 means an annotation up and
    // to the right of the page's centre. The window is put on the side facing the centre with a
    // gap of 20. On an 800 x 1000 page with the annotation at 600 to 640 by 100 to 140 and a
    // window of 250 x 250, the angle is about 60 and the window starts at (330, 160).
    const double alpha = QLineF(c0, c1).angle();
    double x = 0, y = 0;
    if (alpha >= 0 && alpha < 90)
        x = R.left() - 20 - w, y = R.bottom() + 20;
    else if (alpha >= 90 && alpha < 180)
        x = R.right() + 20, y = R.bottom() + 20;
    else if (alpha >= 180 && alpha < 270)
        x = R.right() + 20, y = R.top() - 20 - h;
    else if (alpha >= 270 && alpha <= 360)
        x = R.left() - 20 - w, y = R.top() - 20 - h;
    else
        return RectXUS(0, 0, 0, 0);
    // A window that would start off the page is moved onto it.
    x = std::clamp(x, page.left(), std::max(page.left(), page.right() - w));
    // The inner max keeps the clamp's bounds in order when the window is larger than the page:
    // with a height of 250 on a page of 200, y becomes the page's top and the window runs over the
    // bottom.
    y = std::clamp(y, page.top(), std::max(page.top(), page.bottom() - h));
    return BasicPageItem::PixelsToPointsRect(QRectF(x, y, w, h));
}

RectXUS AnnotationController::NewPopUpRect(const AnnotationPtr& parent) const
{
    // Without a parent or a view there is no page to lay the window out on, so a plain 250 x 250
    // rectangle at the origin is returned. With both present but no page item, the result is the
    // empty rectangle from CalculatePopUpRect.
    if (!parent || view == nullptr) return RectXUS(0, 0, 250, 250);
    MainDocViewPageItem* pageItem = view->GetMainDocViewPageItem(quint32(parent->GetPageNo()));
    // Beside where the parent shows (upright on a turned page for one that
    // never turns with it).
    return CalculatePopUpRect(pageItem, parent->ShownRectOf(parent->GetBoundingRect()), 250, 250);
}

// Pop-up windows are kept in viewItems too, so a search can return one. Such a hit becomes null,
// which keeps a window from being treated as the parent of another window.
AnnotationViewItem* AnnotationController::ItemOfParent(const AnnotationPtr& parent) const
{
    AnnotationViewItem* item = FindViewItem(parent);
    return qobject_cast<PopUpAnnotationViewItem*>(item) != nullptr ? nullptr : item;
}

PopUpAnnotationViewItem* AnnotationController::OpenPopUpWindow(const AnnotationPtr& parent)
{
    // Declared outside the guarded lambda, whose returns end just the lambda. It stays null when
    // the parent has no item, no pop-up annotation or no page item, so callers must expect null.
    PopUpAnnotationViewItem* window = nullptr;
    EditGuarded("Corvane::Qira::AnnotationController::OpenPopUpWindow", [&] {
        AnnotationViewItem* parentItem = ItemOfParent(parent);
        if (parentItem == nullptr || view == nullptr) return;
        // One window per parent item: an existing one, perhaps hidden, is shown again instead of a
        // second being made.
        if (popUpItems.contains(parentItem)) {
            window = qobject_cast<PopUpAnnotationViewItem*>(popUpItems.value(parentItem));
            if (window != nullptr) window->Show();
            return;
        }
        // A missing pop-up annotation is not created here, since that changes the document.
        // ShowPopUp and ProcessOpenAllPopup push a command for it.
        const std::shared_ptr<PopUpAnnotation> popup = parentItem->GetAnnotation()->GetPopUpAnnotation();
        if (!popup) return;
        auto* pageItem = qobject_cast<MainDocViewPageItem*>(parentItem->GetPageItem());
        if (pageItem == nullptr) return;
        window = new PopUpAnnotationViewItem(popup, pageItem, pageItem->GetLayer(MainDocViewPageItem::AnnotationLayer),
                                             parentItem->GetAnnotation());
        // The window joins viewItems like any other item. The request methods reject an invoker
        // that is not in this list, so moving or resizing the window depends on this entry.
        viewItems.append(window);
        ConnectViewItem(window);
        connect(window, &PopUpAnnotationViewItem::ClosePopUp, this, &AnnotationController::ClosePopUp);
        connect(window, &PopUpAnnotationViewItem::RequestAddReplay, this,
                qOverload<PopUpAnnotationViewItem*, AnnotationPtr>(&AnnotationController::ProcessAddReplayRequest));
        // RemoveReply has two forms, told apart by their arguments: this one for a direct reply to
        // the annotation, the next for a reply to another reply, which also passes the parent
        // reply's widget.
        connect(window, qOverload<AnnotationViewItem*, AnnotationReplayWidget*>(&PopUpAnnotationViewItem::RemoveReply),
                this, qOverload<AnnotationViewItem*, AnnotationReplayWidget*>(&AnnotationController::ProcessDeleteReplayRequest));
        connect(window,
                qOverload<AnnotationViewItem*, AnnotationReplayWidget*, AnnotationReplayWidget*>(
                    &PopUpAnnotationViewItem::RemoveReply),
                this,
                qOverload<AnnotationViewItem*, AnnotationReplayWidget*, AnnotationReplayWidget*>(
                    &AnnotationController::ProcessDeleteReplayRequest));
        // The map leads from the parent's item to its window. The lookups, the closing methods and
        // the open-all pass work through it.
        popUpItems.insert(parentItem, window);
    });
    return window;
}

void AnnotationController::ClosePopUpWindow(const AnnotationPtr& parent)
{
    AnnotationViewItem* parentItem = ItemOfParent(parent);
    if (parentItem == nullptr || !popUpItems.contains(parentItem)) return;
    AnnotationViewItem* window = popUpItems.value(parentItem);
    // The entry goes before the window is destroyed, so a lookup made during the destruction
    // cannot find a window that is on its way out.
    popUpItems.remove(parentItem);
    DestroyPopUpItem(window);
}

QList<PopUpAnnotationViewItem*> AnnotationController::GetPopUpWindows() const
{
    QList<PopUpAnnotationViewItem*> windows;
    for (AnnotationViewItem* item : popUpItems)
        if (auto* w = qobject_cast<PopUpAnnotationViewItem*>(item)) windows.append(w);
    return windows;
}

void AnnotationController::ShowPopUp(AnnotationViewItem* parentViewItem)
{
    EditGuarded("Corvane::Qira::AnnotationController::ShowPopUp", [&] {
        if (parentViewItem == nullptr || !viewItems.contains(parentViewItem)) return;
        const AnnotationPtr a = parentViewItem->GetAnnotation();
        // A window that was hidden by an accept shows again.
        if (popUpItems.contains(parentViewItem)) {
            OpenPopUpWindow(a);
        } else {
            // Just markup annotations get a pop-up; for the others the method ends without a
            // command.
            if (!a || !std::dynamic_pointer_cast<MarkupAnnotation>(a)) return;
            if (a->GetPopUpAnnotation())
                OpenPopUpWindow(a);
            else
                // A new pop-up is a change of the document: one command.
                Push(new CreatePopUpAnnotationsCommand(view, {a}, this));
        }
        // Runs for a reused window as well as for a new one. If the steps above left no visible
        // window for this item, the call returns without scrolling.
        RevealPopUpWindow(parentViewItem);
    });
}

void AnnotationController::RevealPopUpWindow(AnnotationViewItem* parentItem)
{
    if (view == nullptr || parentItem == nullptr) return;
    // value() gives null for an item without a window, and the cast keeps it null, so the test
    // below covers that case too.
    auto* window = qobject_cast<PopUpAnnotationViewItem*>(popUpItems.value(parentItem));
    BasicPageItem* page = parentItem->GetPageItem();
    GraphicsView* graphics = view->GetGraphicsView();
    if (window == nullptr || page == nullptr || graphics == nullptr || !window->isVisible()) return;
    const QRect shown = graphics->mapFromScene(window->sceneBoundingRect()).boundingRect();
    // The view is left alone when the whole window is already in sight; a window cut off at any
    // edge is brought into view by its centre.
    if (graphics->viewport()->rect().contains(shown)) return;
    view->GoToPagePosition(page->GetPageNo(), page->mapFromItem(window, window->boundingRect().center()));
    // The selection's frames are laid out again where the items now stand.
    const QVector<AnnotationViewItem*> selected = selectedItems;
    const AnnotationPtr current = GetCurrentAnnotation();
    ClearSelection(false);
    for (AnnotationViewItem* item : selected)
        if (viewItems.contains(item)) AddItemToSelection(item);
    // Announces the annotation that was current before the selection was rebuilt, provided some
    // item could be selected again.
    if (current && HasSelection()) emit CurrentAnnotationChanged(current);
}

void AnnotationController::ClosePopUp(AnnotationViewItem* popUpViewItem)
{
    if (popUpViewItem == nullptr) return;
    // The request names the window while the map is keyed by the parent's item, so the values are
    // searched. Erasing ends the use of the iterator, and the method returns right after
    // destroying the window.
    for (auto it = popUpItems.begin(); it != popUpItems.end(); ++it) {
        if (it.value() != popUpViewItem) continue;
        popUpItems.erase(it);
        DestroyPopUpItem(popUpViewItem);
        return;
    }
}

void AnnotationController::ProcessOpenAllPopup()
{
    EditGuarded("Corvane::Qira::AnnotationController::ProcessOpenAllPopup", [&] {
        QVector<AnnotationPtr> without;
        // OpenPopUpWindow appends each new window to viewItems, so the loop runs over a copy taken
        // beforehand.
        const QVector<AnnotationViewItem*> items = viewItems;
        for (AnnotationViewItem* item : items) {
            // Windows themselves are passed over, and so are items that already have an entry in
            // popUpItems; a hidden window is therefore not shown again here.
            if (qobject_cast<PopUpAnnotationViewItem*>(item) != nullptr || popUpItems.contains(item)) continue;
            const AnnotationPtr a = item->GetAnnotation();
            if (!a || !std::dynamic_pointer_cast<MarkupAnnotation>(a)) continue;
            if (a->GetPopUpAnnotation())
                OpenPopUpWindow(a);
            else
                without.append(a);
        }
        // Every new pop-up in one command.
        if (!without.isEmpty()) Push(new CreatePopUpAnnotationsCommand(view, without, this));
    });
}

void AnnotationController::ProcessMinimizeAllPopup()
{
    // The windows are copied out and the map is emptied before the first one is destroyed, so no
    // entry points to a destroyed window at any moment of the loop. The pop-up annotations are not
    // deleted by a command, and the windows can be opened again.
    const auto windows = popUpItems.values();
    popUpItems.clear();
    for (AnnotationViewItem* window : windows) DestroyPopUpItem(window);
}

void AnnotationController::RefreshPopUpEditors()
{
    // Goes through the separate list from GetPopUpWindows instead of the map, so a change to the
    // map during a rebuild does not disturb the loop.
    for (PopUpAnnotationViewItem* window : GetPopUpWindows()) window->RebuildEditor();
}

}  // namespace Corvane::Qira
