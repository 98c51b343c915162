/*
 * Plays a scripted editing session on one PDF: it opens the document in a real view, carries out
 * the command line steps one after another with synthetic mouse events or direct controller calls,
 * and prints lines that tell what happened. Annotate runs Run inside the application; Run sorts
 * options from steps, waits for the view to come to rest, and feeds the steps to a Driver. The
 * Driver's handlers share an argument index, which each moves past the words it takes, and a copy
 * of the controller's selection. Dialogs are replaced by functions that answer from the arguments.
 * Unless a step was bad, the document ends up as a copy in OUT.
 */
#include "tools/qt/AnnotateCommand.h"
#include "tools/qt/CommandText.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSaveFile>
#include <QTextEdit>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <csignal>
#include <cmath>
#include <cstdio>
#include <memory>

#include "Qira/Annotations/PopUp/popupannotationviewitem.h"
#include "Qira/Annotations/Shapes/turnedshapeviewitems.h"
#include "Qira/Annotations/annotationgroupitem.h"
#include "Qira/Annotations/watermarkcommands.h"
#include "Qira/Annotations/annotationcommands.h"
#include "Qira/Annotations/annotationcontenteditor.h"
#include "Qira/Annotations/annotationcontroller.h"
#include "Qira/Annotations/annotationspanelstandin.h"
#include "Qira/Annotations/desktopurlrecorder.h"
#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Dialogs/SaveFileDialog.h"
#include "Qira/Main/Application.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Main/Startup.h"
#include "Qira/Main/UndoStack.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/MainDocViewPageItem.h"
#include "Qira/Widgets/ImageButtons.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "tools/qt/PageGrab.h"
#include "varn/dal/Annotation.h"
#include "varn/dal/Document.h"
#include "varn/io/Buffers.h"

using namespace Corvane::Qira;

namespace TavroQt {

namespace {

// A temporary file beside path, renamed over it once complete; the error
// text, or empty.
QString WriteAtomically(const QString& path, const std::string& bytes)
{
    // The temporary file has to be in the target's own directory, because rename cannot move a
    // file across file systems. For /tmp/out.pdf the pattern is /tmp/.out.pdf.XXXXXX. It is kept
    // in a mutable byte array since mkstemp writes the chosen name over the X's, and the later
    // rename and unlink read that name back.
    const QFileInfo info(path);
    QByteArray pattern = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                           QStringLiteral(".XXXXXX"));
    // mkstemp creates the file readable and writable by its owner only, and the rename carries
    // that mode over to the target, whatever mode a replaced file had.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    std::size_t done = 0;
    // One write may take fewer bytes than asked, so the loop goes on from where the last one
    // stopped. A result of zero or less ends it, and done then stays below bytes.size(), which is
    // how the next line knows of the failure.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += std::size_t(n);
    }
    // The error is stored before close, which may change errno. A full write still has to pass
    // fsync, so the data is on its way to the disk before the name points at it. EIO fills in when
    // a write stopped short and left no errno.
    const int err = done == bytes.size() ? (::fsync(fd) == 0 ? 0 : errno) : (errno != 0 ? errno : EIO);
    ::close(fd);
    // After a failed write the rename is not tried at all, so the target keeps its former content.
    // Both kinds of failure lead to the same clean-up of the temporary file.
    if (err != 0 || ::rename(pattern.constData(), QFile::encodeName(path).constData()) != 0) {
        // Read now, because the unlink below may overwrite the errno that rename left.
        const int e = err != 0 ? err : errno;
        ::unlink(pattern.constData());
        return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(e));
    }
    return QString();
}

// Holds references to the view, document and panel that Run owns, so it must not be used once Run
// has begun to take them down. Handlers return false just for malformed arguments, which ends the
// run with the usage text. A step that is well formed but finds nothing to act on prints a line
// and returns true, so the script goes on.
class Driver {
public:
    Driver(MainDocView& view_, PdfDocument& doc_, quint32 pageNo_, AnnotationsPanelStandIn& panel_)
        : view(view_), doc(doc_), pageNo(pageNo_), panel(panel_), controller(*view_.GetAnnotationController())
    {
    }

    // Waits until rendering and the view have come to rest. It has to be set before the first
    // Step: the handlers call it without a check, and an empty std::function throws when called.
    std::function<bool()> settle;
    // One shot: SaveCopy clears it when it makes a write fail, so the following save works again.
    bool failNextSave = false;

    // One step at args[i]; false on a bad step (usage).
    bool Step(const QStringList& args, int& i);

private:
    // Moves i onto the value it returns, so after a handler i rests on the last word taken and the
    // caller's loop increment lands on the next step. When no word is left, i stays where it was
    // and therefore always remains a valid index.
    bool Next(const QStringList& a, int& i, QString& v)
    {
        if (i + 1 >= a.size()) return false;
        v = a[++i];
        return true;
    }
    bool NextNum(const QStringList& a, int& i, double& v)
    {
        QString s;
        bool ok = false;
        if (Next(a, i, s)) v = s.toDouble(&ok);
        return ok && std::isfinite(v);
    }

    MainDocViewPageItem* PageItem() const { return view.GetMainDocViewPageItem(pageNo); }
    // A point of the page's user space in the page item and in the viewport.
    QPointF ToItem(double x, double y) const
    {
        // The page's own matrix takes user space to the view's page space in points, and
        // PointsToPixels then gives page item coordinates. Going through the matrix means callers
        // can give PDF coordinates without knowing how the page is placed.
        const auto page = doc.GetPdfPage(pageNo);
        const auto q = page->GetUserSpaceToQiraMatrix().Transform(Corvane::Bast::Point<Corvane::Varn::UserSpace>(x, y));
        return BasicPageItem::PointsToPixels(QPointF(q.x, q.y));
    }
    QPoint ToViewport(double x, double y) const
    {
        // Goes from item to scene to viewport, so the current zoom, rotation and scroll position
        // count. The result is valid only until one of them changes, and is rounded to whole
        // pixels.
        const QPointF scene = PageItem()->mapToScene(ToItem(x, y));
        return view.GetGraphicsView()->mapFromScene(scene);
    }
    RectXUS ToQira(double x0, double y0, double x1, double y1) const
    {
        const auto page = doc.GetPdfPage(pageNo);
        return page->GetUserSpaceToQiraMatrix().TransformAlignedRect(
            Corvane::Bast::Rect<Corvane::Varn::UserSpace>(x0, y0, x1, y1));
    }
    // Sends the event straight to the viewport, where the graphics view gets its real mouse input.
    // By Qt's rules a move carries no causing button, while a release names the left button but no
    // longer lists it among those held, so callers pass NoButton for buttons on release.
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QWidget* target = view.GetGraphicsView()->viewport();
        QMouseEvent event(type, at, target->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, keys);
        QApplication::sendEvent(target, &event);
    }
    void Click(QPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        // The move comes first so that the view sees the pointer arrive at the point before the
        // button goes down.
        Mouse(QEvent::MouseMove, at, Qt::NoButton, keys);
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, keys);
        Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton, keys);
    }
    void Drag(QPoint from, QPoint to, int steps = 4)
    {
        Mouse(QEvent::MouseMove, from, Qt::NoButton);
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // Multiplying before dividing keeps rounding errors from adding up and makes the last move
        // land exactly on the end. From x 10 to x 20 in four steps the moves go to 13, 15, 18 and
        // 20.
        for (int k = 1; k <= steps; ++k) Mouse(QEvent::MouseMove, from + (to - from) * k / steps, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    QPoint SceneToViewport(QPointF scene) const { return view.GetGraphicsView()->mapFromScene(scene); }
    // The first selected annotation's Rect in the page's PDF space.
    void RectLine()
    {
        // Prints nothing when no annotation is selected, so callers refresh the selection first.
        // The rectangle is read from the native annotation under the document lock, not from the
        // item on the screen.
        if (selection.isEmpty() || !selection.first()->GetAnnotation()) return;
        const AnnotationPtr a = selection.first()->GetAnnotation();
        auto lock = doc.Lock();
        const auto r = a->GetNative()->GetRect().Normalized();
        PrintLine(QStringLiteral("rect %1 %2 %3 %4").arg(RoundedText(r.x0, 1000), RoundedText(r.y0, 1000), RoundedText(r.x1, 1000), RoundedText(r.y1, 1000)));
    }

    static QString Id(const AnnotationPtr& a)
    {
        auto lock = a->GetDocument()->Lock();
        const auto& h = a->GetNative()->GetHandle();
        // Only an indirect object has a number and generation. Two dashes take their place for a
        // direct one, so the printed line keeps the same number of fields.
        if (!h.IsIndirect()) return QStringLiteral("- -");
        return QStringLiteral("%1 %2").arg(h.GetObjID().number).arg(h.GetObjID().generation);
    }
    static QString Subtype(const AnnotationPtr& a)
    {
        auto lock = a->GetDocument()->Lock();
        return QString::fromStdString(Corvane::Varn::DAL::AnnotSubtypeName(a->GetNative()->GetType()));
    }
    // Copies the rectangle out in a scope of its own, so this lock is released before Id and
    // Subtype each take the document lock for themselves.
    void AddedLine(const AnnotationPtr& a)
    {
        double x0, y0, x1, y1;
        {
            auto lock = doc.Lock();
            const auto r = a->GetNative()->GetRect().Normalized();
            x0 = r.x0, y0 = r.y0, x1 = r.x1, y1 = r.y1;
        }
        // The page number is filled in first, then the seven texts in a single arg call. A single
        // call does not scan inserted text again, so an annotation name holding something like %3
        // is printed as it is.
        PrintLine(QStringLiteral("added %1 %2 %3 %4 %5 %6 %7 nm=%8")
                .arg(a->GetPageNo())
                .arg(Id(a), Subtype(a), RoundedText(x0, 1000), RoundedText(y0, 1000), RoundedText(x1, 1000), RoundedText(y1, 1000), a->GetName()));
    }
    void ItemLine(AnnotationViewItem* item)
    {
        // Null is accepted because callers pass the result of a lookup directly; nothing is
        // printed then.
        if (item == nullptr || item->GetPageItem() == nullptr) return;
        const QGraphicsItem* layer = item->parentItem();
        // The item's position is in its parent's coordinates, so the rectangle is built there,
        // mapped to the scene through the parent and then to the viewport. Using viewportTransform
        // instead of mapFromScene keeps the fractions of a pixel.
        const QRectF inPage(item->pos(), item->GetRect().size());
        const QRectF r = view.GetGraphicsView()->viewportTransform().mapRect(
            layer != nullptr ? layer->mapRectToScene(inPage) : inPage);
        PrintLine(QStringLiteral("item %1 %2 %3 %4 %5")
                .arg(item->GetPageItem()->GetPageNo())
                .arg(RoundedText(r.x(), 1000), RoundedText(r.y(), 1000), RoundedText(r.width(), 1000), RoundedText(r.height(), 1000)));
    }
    void AllItemLines()
    {
        for (AnnotationViewItem* item : controller.GetPageItems(pageNo)) ItemLine(item);
    }
    // Pop-ups are passed over so that a name does not lead to the note window instead of the
    // annotation. With duplicate names the first item in the controller's order wins; null means
    // that no item matched.
    AnnotationViewItem* ItemNamed(const QString& name) const
    {
        for (AnnotationViewItem* item : controller.GetViewItems())
            if (item->GetAnnotation() && item->GetAnnotation()->GetType() != AnnotationType::PopUp &&
                item->GetAnnotation()->GetName() == name)
                return item;
        return nullptr;
    }
    // "NUM GEN SUBTYPE" of every shown annotation, read before a step that
    // may delete them (a deleted one can no longer be read).
    QMap<const Annotation*, QString> Described() const
    {
        // Keyed by the annotation's address, which serves as an identity only and is never
        // followed. An entry reads like "12 0 Highlight".
        QMap<const Annotation*, QString> out;
        for (AnnotationViewItem* item : controller.GetViewItems())
            if (item->GetAnnotation())
                out.insert(item->GetAnnotation().get(), Id(item->GetAnnotation()) + QLatin1Char(' ') + Subtype(item->GetAnnotation()));
        return out;
    }
    // The map is copied into the lambda, so it lives as long as the connection. An annotation
    // missing from it prints three dashes in place of number, generation and subtype. The caller
    // disconnects the returned connection when its step is done, otherwise later deletions would
    // be printed twice.
    QMetaObject::Connection SayDeleted(const QMap<const Annotation*, QString>& known)
    {
        return QObject::connect(&controller, &AnnotationController::PDFRootAnnotationRemoved, [known](AnnotationPtr a) {
            PrintLine(QStringLiteral("deleted ") + known.value(a.get(), QStringLiteral("- - -")));
        });
    }
    bool Tool(const QStringList& args, int& i);
    bool Watermark(const QStringList& args, int& i);
    bool Select(const QStringList& args, int& i);
    bool SelectAdd(const QStringList& args, int& i);
    bool Hit(const QStringList& args, int& i);
    bool DragBody(const QStringList& args, int& i);
    bool Corner(const QStringList& args, int& i);
    bool Turn(const QStringList& args, int& i);
    bool AltClick(const QStringList& args, int& i);
    bool Hover(const QStringList& args, int& i);
    bool Edit(const QStringList& args, int& i);
    void SaveCopy(const QString& path);
    PopUpAnnotationViewItem* Window() const
    {
        // With several windows in the list the last one is taken, and all the pop-up steps act on
        // it. Null when there is none.
        const auto windows = controller.GetPopUpWindows();
        return windows.isEmpty() ? nullptr : windows.last();
    }

    MainDocView& view;
    PdfDocument& doc;
    quint32 pageNo;
    AnnotationsPanelStandIn& panel;
    AnnotationController& controller;
    // Plain pointers to items the controller manages. Steps can delete or replace items, so
    // handlers take this list anew from the controller after acting; an old copy could point to
    // items that are gone.
    QVector<AnnotationViewItem*> selection;
    // Values of the tool dialogs.
    QString file, uri;
    int destPage = 0, fit = 0, stamp = 4;
};

// Reads the tool's options, sets the dialog answers, starts the tool through the controller slot,
// then clicks or drags on the page and prints what was added or deleted. The click or drag must
// come last among the options, since it ends the reading; any unknown word before it makes the
// step bad.
bool Driver::Tool(const QStringList& args, int& i)
{
    QString kind;
    if (!Next(args, i, kind)) return false;
    if (kind == QLatin1String("watermark")) return Watermark(args, i);
    bool click = false, drag = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The tool's options up to its click or drag.
    while (i + 1 < args.size()) {
        const QString o = args[i + 1];
        QString v;
        if (o == QLatin1String("--click")) {
            ++i;
            if (!NextNum(args, i, x0) || !NextNum(args, i, y0)) return false;
            click = true;
            break;
        }
        if (o == QLatin1String("--drag")) {
            ++i;
            if (!NextNum(args, i, x0) || !NextNum(args, i, y0) || !NextNum(args, i, x1) || !NextNum(args, i, y1))
                return false;
            drag = true;
            break;
        }
        if (o == QLatin1String("--file")) {
            ++i;
            if (!Next(args, i, file)) return false;
        } else if (o == QLatin1String("--uri")) {
            ++i;
            if (!Next(args, i, uri)) return false;
            // A link goes either to a URI or to a page, so each of the two options clears the
            // other and the last one given counts. Both values are members and stay in force for
            // later tool steps.
            destPage = 0;
        } else if (o == QLatin1String("--dest-page")) {
            ++i;
            if (!Next(args, i, v)) return false;
            destPage = v.toInt();
            uri.clear();
        } else if (o == QLatin1String("--fit")) {
            ++i;
            if (!Next(args, i, v)) return false;
            fit = v.toInt();
        } else if (o == QLatin1String("--stamp")) {
            ++i;
            if (!Next(args, i, v)) return false;
            stamp = v.toInt();
        } else if (o == QLatin1String("--color") || o == QLatin1String("--opacity") || o == QLatin1String("--icon")) {
            // Edit reads the option's own word from args[i], hence the step onto it first. The
            // value is stored on the panel, and it is also applied to annotations that are still
            // selected from an earlier step.
            ++i;
            if (!Edit(args, i)) return false;
        } else {
            return false;
        }
    }
    if (!click && !drag) return false;
    // Answers for the link dialog when the tool asks. A URI wins over a page, and page 0 stands
    // for no page, so with neither option both flags are false. The function holds this Driver, so
    // Run clears it before the Driver goes.
    SetLinkDialogFunction([this](QWidget*, quint32, LinkChoice& c) {
        c.toUri = !uri.isEmpty();
        c.toPage = uri.isEmpty() && destPage > 0;
        c.uri = uri;
        c.page = destPage;
        c.fit = fit;
        c.zoom = 0;
        return true;
    });
    SetOpenFileFunction([this](QWidget*, const QString&) { return file.isEmpty() ? QString() : file; });
    SetStampDialogFunction([this](QWidget*, int& type) {
        type = stamp;
        return true;
    });
    // The connections are made before the tool starts, because a tool can add or delete at any
    // moment from then on. Described has to run now too, as it reads annotations that may be gone
    // afterwards.
    QVector<AnnotationPtr> added;
    const auto onAdd = QObject::connect(&controller, &AnnotationController::PDFRootAnnotationAdded,
                                        [&](AnnotationPtr a, int) { added.append(a); });
    const auto onRemove = SayDeleted(Described());
    // Adding a tool takes an entry here and a word in the usage text. A name that is not in the
    // map gives a null slot, which makes the step bad.
    static const QMap<QString, void (AnnotationController::*)()> toolSlots{
        {QStringLiteral("sticky"), &AnnotationController::OnStickyNoteToolActivated},
        {QStringLiteral("caret"), &AnnotationController::OnCaretToolActivated},
        {QStringLiteral("highlight"), &AnnotationController::OnHighlightToolActivated},
        {QStringLiteral("underline"), &AnnotationController::OnUnderlineToolActivated},
        {QStringLiteral("squiggly"), &AnnotationController::OnSquigglyToolActivated},
        {QStringLiteral("strikeout"), &AnnotationController::OnStrikeOutToolActivated},
        {QStringLiteral("link"), &AnnotationController::OnLinkToolSelected},
        {QStringLiteral("attach"), &AnnotationController::OnFileAttachmentToolSelected},
        {QStringLiteral("stamp"), &AnnotationController::OnStampToolSelected},
        {QStringLiteral("erase"), &AnnotationController::OnDeleteToolActivated},
    };
    const auto slot = toolSlots.value(kind, nullptr);
    if (slot == nullptr) return false;
    (controller.*slot)();
    // Printed here and again at the end of the step, so the output shows whether the tool stayed
    // active after its use or the view went back to another mode.
    const InteractionMode mode = view.GetInteractionMode();
    PrintLine(QStringLiteral("mode: %1 %2 %3").arg(mode.kind).arg(mode.selectionTool).arg(mode.annotationTool));
    if (click)
        Click(ToViewport(x0, y0));
    else
        Drag(ToViewport(x0, y0), ToViewport(x1, y1));
    // The signals stay connected through the wait, so annotations that are created or removed
    // while events are processed are reported as well.
    settle();
    QObject::disconnect(onAdd);
    QObject::disconnect(onRemove);
    for (const AnnotationPtr& a : added) {
        AddedLine(a);
        ItemLine(controller.FindViewItem(a));
    }
    selection = controller.GetSelectedItems();
    if (kind == QLatin1String("erase")) {
        // The erase tool stays until it is put away.
        if (i + 1 < args.size() && args[i + 1] == QLatin1String("--move")) {
            ++i;
            double dx = 0, dy = 0;
            if (!NextNum(args, i, dx) || !NextNum(args, i, dy)) return false;
        }
    }
    const InteractionMode after = view.GetInteractionMode();
    PrintLine(QStringLiteral("mode: %1 %2 %3").arg(after.kind).arg(after.selectionTool).arg(after.annotationTool));
    return true;
}

// Collects one WatermarkChoice from the options and hands it over as the answer of the watermark
// dialog. Without --pages the watermark goes on the session's page only, as first and last page
// both start with its number.
bool Driver::Watermark(const QStringList& args, int& i)
{
    WatermarkChoice c;
    QString family;
    c.firstPage = c.lastPage = int(pageNo);
    while (i + 1 < args.size()) {
        const QString o = args[i + 1];
        QString v;
        double x = 0;
        // Unlike the other tools, a watermark has no closing click or drag, so the first word that
        // is not one of its options ends the list and is left for the next step. A --color or
        // --opacity right after it therefore belongs to the watermark.
        if (!o.startsWith(QLatin1String("--wm-")) && o != QLatin1String("--font") && o != QLatin1String("--size") &&
            o != QLatin1String("--align") && o != QLatin1String("--spacing") && o != QLatin1String("--scale") &&
            o != QLatin1String("--angle") && o != QLatin1String("--anchor") && o != QLatin1String("--margin") &&
            o != QLatin1String("--pages") && o != QLatin1String("--color") && o != QLatin1String("--opacity"))
            break;
        ++i;
        // Handled ahead of the rest because it takes three numbers, where the other options take
        // one word or one number.
        if (o == QLatin1String("--color")) {
            double g = 0, b = 0;
            if (!NextNum(args, i, x) || !NextNum(args, i, g) || !NextNum(args, i, b)) return false;
            c.color = QColor(int(x), int(g), int(b));
            continue;
        }
        if (o == QLatin1String("--wm-text") || o == QLatin1String("--wm-image") || o == QLatin1String("--font") ||
            o == QLatin1String("--pages")) {
            if (!Next(args, i, v)) return false;
            // The two characters backslash and n in the argument become a line break, so a text of
            // several lines fits in one word of the command line.
            if (o == QLatin1String("--wm-text")) c.text = QString(v).replace(QLatin1String("\\n"), QLatin1String("\n"));
            if (o == QLatin1String("--wm-image")) c.image = true, c.imagePath = v;
            if (o == QLatin1String("--font")) family = v;
            if (o == QLatin1String("--pages")) {
                // Needs exactly two parts around one dash: 2-5 gives pages 2 to 5, and a single
                // page is written 3-3. A plain 3 has one part and makes the step bad.
                const QStringList range = v.split(QLatin1Char('-'));
                if (range.size() != 2) return false;
                c.firstPage = range[0].toInt();
                c.lastPage = range[1].toInt();
            }
            continue;
        }
        if (!NextNum(args, i, x)) return false;
        if (o == QLatin1String("--size")) c.fontSize = x;
        else if (o == QLatin1String("--align")) c.alignment = int(x);
        else if (o == QLatin1String("--spacing")) c.lineSpacing = x;
        else if (o == QLatin1String("--scale")) c.scale = x;
        else if (o == QLatin1String("--angle")) c.angle = x;
        else if (o == QLatin1String("--anchor")) c.anchor = int(x);
        else if (o == QLatin1String("--margin")) c.margin = x;
        else if (o == QLatin1String("--opacity")) c.opacity = x;
    }
    // A text watermark needs both a text and a font family. An image watermark skips all of this
    // and leaves the font unset.
    if (!c.image) {
        if (c.text.isEmpty() || family.isEmpty()) return false;
        QMap<QString, std::shared_ptr<PdfFont>> fonts;
        doc.GetSystemFonts(fonts);
        // Looks for the whole family name first and only then for a name that starts with the
        // given text, both without regard to case. QMap runs in key order, so with "DejaVu Sans"
        // and "DejaVu Serif" installed, "dejavu" picks "DejaVu Sans". The test of c.font in the
        // loop condition stops at the first match and skips the second loop when the first one
        // found a font.
        for (auto it = fonts.constBegin(); it != fonts.constEnd() && !c.font; ++it)
            if (it.key().compare(family, Qt::CaseInsensitive) == 0) c.font = it.value();
        for (auto it = fonts.constBegin(); it != fonts.constEnd() && !c.font; ++it)
            if (it.key().startsWith(family, Qt::CaseInsensitive)) c.font = it.value();
        // The installed fonts depend on the machine and not on the arguments, so this is told and
        // the script goes on instead of failing with the usage text.
        if (!c.font) {
            PrintLine(QStringLiteral("no installed font ") + family);
            return true;
        }
    }
    // The choice is captured by value and the function is cleared after the wait, so it does not
    // answer for later steps.
    SetWatermarkDialogFunction([c](QWidget*, PdfDocument*, WatermarkChoice& choice) {
        choice = c;
        return true;
    });
    QVector<AnnotationPtr> added;
    const auto onAdd = QObject::connect(&controller, &AnnotationController::PDFRootAnnotationAdded,
                                        [&](AnnotationPtr a, int) { added.append(a); });
    controller.OnWatermarkToolSelected();
    settle();
    QObject::disconnect(onAdd);
    SetWatermarkDialogFunction({});
    for (const AnnotationPtr& a : added) {
        // One added annotation can stand for a whole group, so each member gets its own lines,
        // followed by a group line with the count.
        const QVector<AnnotationPtr> members = AnnotationGroupOf(a);
        for (const AnnotationPtr& m : members) {
            AddedLine(m);
            ItemLine(controller.FindViewItem(m));
        }
        PrintLine(QStringLiteral("group %1 %2").arg(a->GetName()).arg(members.size()));
    }
    selection = controller.GetSelectedItems();
    return true;
}

bool Driver::Select(const QStringList& args, int& i)
{
    QString how;
    if (!Next(args, i, how)) return false;
    if (how == QLatin1String("--nm")) {
        QString names;
        if (!Next(args, i, names)) return false;
        QVector<AnnotationViewItem*> items;
        // All names are looked up before the controller is told, so one unknown name leaves the
        // selection as it was. The comma separates names, so a name that contains one cannot be
        // given here.
        for (const QString& name : names.split(QLatin1Char(','))) {
            AnnotationViewItem* item = ItemNamed(name);
            if (item == nullptr) {
                PrintLine(QStringLiteral("no annotation ") + name);
                return true;
            }
            items.append(item);
        }
        controller.SelectItems(items);
    } else if (how == QLatin1String("--at")) {
        double x = 0, y = 0;
        if (!NextNum(args, i, x) || !NextNum(args, i, y)) return false;
        // An earlier step can leave a tool active, as the erase tool does, and that tool would
        // take the click. Setting the mode first makes the click act the same whatever ran before.
        view.SetInteractionMode(InteractionMode{1, 0, 0, 0});
        Click(ToViewport(x, y));
        settle();
    } else {
        return false;
    }
    selection = controller.GetSelectedItems();
    PrintLine(QStringLiteral("selected %1").arg(selection.size()));
    return true;
}

// Ctrl+click: by name (the item's own click with Ctrl) or at a point.
bool Driver::SelectAdd(const QStringList& args, int& i)
{
    QString how;
    if (!Next(args, i, how)) return false;
    view.SetInteractionMode(InteractionMode{1, 0, 0, 0});
    if (how == QLatin1String("--nm")) {
        QString name;
        if (!Next(args, i, name)) return false;
        // Takes the whole word as one name; there is no comma list as in --select. This path calls
        // the controller and sends no mouse event.
        AnnotationViewItem* item = ItemNamed(name);
        if (item == nullptr) {
            PrintLine(QStringLiteral("no annotation ") + name);
            return true;
        }
        controller.ToggleItemInSelection(item);
    } else if (how == QLatin1String("--at")) {
        double x = 0, y = 0;
        if (!NextNum(args, i, x) || !NextNum(args, i, y)) return false;
        Click(ToViewport(x, y), Qt::ControlModifier);
    } else {
        return false;
    }
    settle();
    selection = controller.GetSelectedItems();
    // The group item may be absent, and its size is then printed as 0.
    AnnotationGroupItem* group = controller.GetGroupItem();
    PrintLine(QStringLiteral("selected %1 group %2")
            .arg(selection.size())
            .arg(group != nullptr ? group->GetItems().size() : 0));
    return true;
}

// What a click at a viewport point would reach: the topmost annotation
// whose hit area holds it (a selected one through its outline, a grouped
// one through its group), else the page.
bool Driver::Hit(const QStringList& args, int& i)
{
    double x = 0, y = 0;
    if (!NextNum(args, i, x) || !NextNum(args, i, y)) return false;
    GraphicsView* graphicsView = view.GetGraphicsView();
    // Unlike --select --at, this takes viewport pixels, the same space the item lines are printed
    // in, so numbers from those lines can be used here directly.
    const QPointF scene = graphicsView->mapToScene(QPoint(int(std::lround(x)), int(std::lround(y))));
    AnnotationPtr found;
    // Runs from the topmost graphics item down and tests real shapes, not bounding boxes. Items
    // that belong to no annotation are passed over, and if nothing is found the answer is the
    // page.
    for (QGraphicsItem* g : graphicsView->scene()->items(scene, Qt::IntersectsItemShape, Qt::DescendingOrder)) {
        if (!g->isVisible()) continue;
        // A group is asked which member lies at the point, in the group's own coordinates. If the
        // point falls between members, the search goes on with what lies below the group.
        if (auto* group = dynamic_cast<AnnotationGroupItem*>(g)) {
            if (auto* member = dynamic_cast<AnnotationViewItem*>(group->ItemAt(group->mapFromScene(scene).x(),
                                                                               group->mapFromScene(scene).y())))
                found = member->GetAnnotation();
            if (found) break;
            continue;
        }
        if (auto* item = dynamic_cast<AnnotationViewItem*>(g)) {
            found = item->GetAnnotation();
            break;
        }
        // An outline does not know its annotation here, so it is traced back to the item that has
        // it as its prediction.
        if (auto* outline = dynamic_cast<GeometricalShapeAnnotationPrediction*>(g)) {
            for (AnnotationViewItem* item : controller.GetViewItems())
                if (item->GetPrediction() == outline) found = item->GetAnnotation();
            if (found) break;
        }
    }
    PrintLine(found ? QStringLiteral("hit: ") + Id(found) : QStringLiteral("hit: page"));
    return true;
}

// A drag of the selection's body by DX DY viewport pixels: the group's when
// there is one, else the first selected item's outline.
bool Driver::DragBody(const QStringList& args, int& i)
{
    double dx = 0, dy = 0;
    if (!NextNum(args, i, dx) || !NextNum(args, i, dy)) return false;
    if (selection.isEmpty()) {
        PrintLine(QStringLiteral("nothing selected"));
        return true;
    }
    AnnotationViewItem* first = selection.first();
    // With a group, its first member gives the starting point of the drag; for an empty list value
    // falls back to the selected item.
    if (AnnotationGroupItem* group = controller.GetGroupItem()) first = group->GetItems().value(0, first);
    // The centre: the group's area, or the shown outline's body.
    const QPoint from = SceneToViewport(first->mapToScene(first->GetRect().center()));
    view.SetInteractionMode(InteractionMode{1, 0, 0, 0});
    Drag(from, from + QPoint(int(std::lround(dx)), int(std::lround(dy))), 8);
    settle();
    // Taken anew before RectLine, which reads the first selected annotation and must not meet an
    // item that the drag replaced.
    selection = controller.GetSelectedItems();
    RectLine();
    return true;
}

bool Driver::Corner(const QStringList& args, int& i)
{
    double k = 0, dx = 0, dy = 0;
    if (!NextNum(args, i, k) || !NextNum(args, i, dx) || !NextNum(args, i, dy)) return false;
    auto* item = selection.isEmpty() ? nullptr : qobject_cast<GeometricalShapeAnnotationViewItem*>(selection.first());
    GeometricalShapeAnnotationPrediction* outline = item != nullptr ? item->Outline() : nullptr;
    // Covers an empty selection, an annotation that is no geometrical shape, one without an
    // outline, and a corner number outside 0 to 3. The range is checked before the number is cut
    // to an integer index.
    if (outline == nullptr || k < 0 || k > 3) {
        PrintLine(QStringLiteral("no outline"));
        return true;
    }
    QRectF corners[4];
    // The last two arguments are swapped on purpose of the numbering used on the command line:
    // corner 2 is the fourth rectangle that HandleRects fills and corner 3 is the third.
    outline->HandleRects(corners[0], corners[1], corners[3], corners[2]);
    const QPoint from = SceneToViewport(outline->mapToScene(corners[int(k)].center()));
    view.SetInteractionMode(InteractionMode{1, 0, 0, 0});
    Drag(from, from + QPoint(int(std::lround(dx)), int(std::lround(dy))), 8);
    settle();
    selection = controller.GetSelectedItems();
    RectLine();
    return true;
}

bool Driver::Turn(const QStringList& args, int& i)
{
    double steps = 0;
    if (!NextNum(args, i, steps)) return false;
    auto* item = selection.isEmpty() ? nullptr : qobject_cast<TurnedShapeAnnotationViewItem*>(selection.first());
    TurnedShapeAnnotationPrediction* outline = item != nullptr ? item->TurnedOutline() : nullptr;
    // The handle exists together with the outline but need not be shown, and a hidden one could
    // not be grabbed by the mouse.
    if (outline == nullptr || !outline->GetHandle()->isVisible()) {
        PrintLine(QStringLiteral("no rotation handle"));
        return true;
    }
    AnnotationRotationPredictionToolItem* handle = outline->GetHandle();
    const QRectF knob = handle->shape().boundingRect();
    QPoint at = SceneToViewport(handle->mapToScene(knob.center()));
    view.SetInteractionMode(InteractionMode{1, 0, 0, 0});
    Mouse(QEvent::MouseMove, at, Qt::NoButton);
    Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    // Each step is a move of one pixel along the diagonal, down and right for positive counts, up
    // and left for negative ones. With -3 the pointer makes three moves and is released 3 pixels
    // left of and 3 above the knob's centre; 0 only presses and releases.
    const int n = int(std::lround(std::abs(steps)));
    const QPoint step = steps < 0 ? QPoint(-1, -1) : QPoint(1, 1);
    for (int k = 0; k < n; ++k) Mouse(QEvent::MouseMove, at += step, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    settle();
    selection = controller.GetSelectedItems();
    RectLine();
    return true;
}

bool Driver::Hover(const QStringList& args, int& i)
{
    double x = 0, y = 0;
    if (!NextNum(args, i, x) || !NextNum(args, i, y)) return false;
    // Events are sent synchronously and the connection ends right after the second move, so only a
    // tooltip raised during the moves is printed. Line breaks in it are written as \n to keep the
    // output at one line per tooltip.
    const auto onTip = QObject::connect(&controller, &AnnotationController::ShowAnnotationToolTip,
                                        [](AnnotationToolTipData data, AnnotationViewItem*) {
                                            PrintLine(QStringLiteral("hover: ") +
                                                data.content.replace(QLatin1Char('\n'), QLatin1String("\\n")));
                                        });
    // Away first, so that the item hears the pointer come in.
    Mouse(QEvent::MouseMove, QPoint(1, 1), Qt::NoButton);
    Mouse(QEvent::MouseMove, ToViewport(x, y), Qt::NoButton);
    QObject::disconnect(onTip);
    return true;
}

bool Driver::AltClick(const QStringList& args, int& i)
{
    double x = 0, y = 0;
    if (!NextNum(args, i, x) || !NextNum(args, i, y)) return false;
    Qt::KeyboardModifiers keys = Qt::AltModifier;
    QString saveAs;
    while (i + 1 < args.size()) {
        if (args[i + 1] == QLatin1String("--shift")) {
            ++i;
            keys |= Qt::ShiftModifier;
        } else if (args[i + 1] == QLatin1String("--save-as")) {
            ++i;
            if (!Next(args, i, saveAs)) return false;
        } else {
            break;
        }
    }
    // Answers the save dialog with the given path, or with an empty string when --save-as is
    // absent. The former function is put back only after the wait, so a dialog that opens while
    // events are processed still gets this answer.
    const auto old = SetSaveFileNameFunction([saveAs](QWidget*, const QString&, const QString&) { return saveAs; });
    view.SetInteractionMode(InteractionMode{1, 0, 0, 0});
    Click(ToViewport(x, y), keys);
    settle();
    SetSaveFileNameFunction(old);
    // The click may follow a link, so the page the view now shows is part of the result.
    PrintLine(QStringLiteral("current: %1").arg(view.GetCurrentPageNo()));
    return true;
}

// Handles the steps that change the selection, its replies or its pop-up window. Step sends it
// every word it does not know itself, so the final else is where unknown steps are refused.
// Colour, opacity and icon come first and return early, because they are valid without a selection
// and Tool uses them as options.
bool Driver::Edit(const QStringList& args, int& i)
{
    const QString op = args[i];
    AnnotationViewItem* first = selection.isEmpty() ? nullptr : selection.first();
    const AnnotationPtr a = first != nullptr ? first->GetAnnotation() : nullptr;
    QString v;
    if (op == QLatin1String("--color")) {
        if (!Next(args, i, v)) return false;
        QColor c;
        // The word none stands alone, while a colour takes three words: the first is already in v,
        // and the other two are read here.
        const bool none = v == QLatin1String("none");
        if (!none) {
            double g = 0, b = 0;
            const double r = v.toDouble();
            if (!NextNum(args, i, g) || !NextNum(args, i, b)) return false;
            c = QColor(int(r), int(g), int(b));
        }
        panel.noColor = none;
        if (!none) panel.color = c;
        // With none the controller still needs a colour argument, so it gets the panel's last one,
        // which none leaves untouched.
        if (!selection.isEmpty()) controller.OnColorChangedInView(none, none ? panel.color : c);
        return true;
    }
    if (op == QLatin1String("--opacity")) {
        double o = 0;
        if (!NextNum(args, i, o)) return false;
        panel.opacity = o;
        if (!selection.isEmpty()) controller.OnOpacityChangedInView(o);
        return true;
    }
    if (op == QLatin1String("--icon")) {
        if (!Next(args, i, v)) return false;
        panel.stickyNoteIcon = v;
        panel.fileAttachmentIcon = v;
        // The icon name is stored for both kinds of annotation, but only the handler that fits the
        // selected one is called; everything other than a file attachment goes to the sticky note
        // handler.
        if (a && a->GetType() == AnnotationType::FileAttachment)
            controller.OnFileAttachmentIconNameChangedInView(v);
        else if (a)
            controller.OnStickyNoteIconNameChangedInView(v);
        return true;
    }
    // From here on the branches use a and first without a check. Only --keys may pass without a
    // selection, since keys go to the view itself.
    if (!a && op != QLatin1String("--keys")) {
        PrintLine(QStringLiteral("nothing selected"));
        return true;
    }
    if (op == QLatin1String("--move")) {
        double dx = 0, dy = 0;
        if (!NextNum(args, i, dx) || !NextNum(args, i, dy)) return false;
        // A distance cannot go through the matrix as a point, because the matrix also shifts the
        // origin. Mapping the origin and the end and subtracting removes that shift. If the matrix
        // turns (x, y) into (x, 792 - y), a move by 10 20 gives (10, 772) less (0, 792), so an
        // offset of (10, -20).
        const RectXUS o = ToQira(0, 0, 0, 0), m = ToQira(dx, dy, dx, dy);
        const OffsetXUS offset{m.x0 - o.x0, m.y0 - o.y0};
        // A group moves as one command.
        if (AnnotationGroupItem* group = controller.GetGroupItem())
            emit group->GroupMoved(group, offset);
        else
            controller.ProcessItemMoveRequest(quint32(a->GetPageNo()), first, offset);
    } else if (op == QLatin1String("--resize")) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (!NextNum(args, i, x0) || !NextNum(args, i, y0) || !NextNum(args, i, x1) || !NextNum(args, i, y1)) return false;
        controller.ProcessBoundingRectSizeChangeRequest(quint32(a->GetPageNo()), first, ToQira(x0, y0, x1, y1));
    } else if (op == QLatin1String("--comment")) {
        if (!Next(args, i, v)) return false;
        controller.OnPDFAnnotationCommentChangeRequested(a, v);
    } else if (op == QLatin1String("--reply")) {
        if (!Next(args, i, v)) return false;
        AnnotationPtr reply;
        // The new reply is known only through this signal, so the connection is made before the
        // request. If no reply arrives, neither the line nor the text follows; an empty text adds
        // the reply and leaves its comment alone.
        const auto onReply = QObject::connect(&controller, &AnnotationController::PDFAnnotationReplyAdded,
                                              [&](AnnotationPtr, AnnotationPtr r, int) { reply = r; });
        controller.OnPDFAnnotationAddReplyRequested(a);
        QObject::disconnect(onReply);
        if (reply) {
            PrintLine(QStringLiteral("reply %1 nm=%2").arg(Id(reply), reply->GetName()));
            if (!v.isEmpty()) controller.OnPDFAnnotationCommentChangeRequested(reply, v);
        }
    } else if (op == QLatin1String("--delete-reply")) {
        if (!Next(args, i, v)) return false;
        const auto replies = a->GetMarkupReplies();
        const int n = v.toInt();
        // Replies count from 0. With two replies, 0 and 1 are accepted and 2 prints "no reply 2".
        if (n < 0 || n >= replies->size()) {
            PrintLine(QStringLiteral("no reply %1").arg(n));
            return true;
        }
        controller.OnPDFAnnotationDeleteReplyRequested(replies->at(n), a, n);
    } else if (op == QLatin1String("--review") || op == QLatin1String("--marked")) {
        if (!Next(args, i, v)) return false;
        // The position in each list is cast to the matching enum, so the order of the words must
        // stay the same as the order of the enum's values. "Completed", for example, becomes value
        // 3.
        static const QStringList review{"Accepted", "Rejected", "Cancelled", "Completed", "None"};
        static const QStringList marked{"Marked", "Unmarked"};
        if (op == QLatin1String("--review")) {
            if (!review.contains(v)) return false;
            controller.OnPDFAnnotationReviewSetStateRequested(a, AnnotationReviewState(review.indexOf(v)));
        } else {
            if (!marked.contains(v)) return false;
            controller.OnPDFAnnotationMarkSetStateRequested(a, AnnotationMarkedState(marked.indexOf(v)));
        }
    } else if (op == QLatin1String("--delete")) {
        // The descriptions are collected before the request, as the signal arrives when the
        // annotation may no longer be readable.
        const auto onRemove = SayDeleted(Described());
        if (selection.size() > 1)
            controller.DeleteSelectedAnnotations();
        else
            controller.OnPDFAnnotationDeleteRootRequested(first);
        QObject::disconnect(onRemove);
    } else if (op == QLatin1String("--keys")) {
        if (!Next(args, i, v)) return false;
        const auto onRemove = SayDeleted(Described());
        // Escape is the only word told apart; any other one is sent as the Delete key. "Delete
        // Escape" sends both, in that order.
        for (const QString& key : v.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            view.ProcessKeyPress(key == QLatin1String("Escape") ? Qt::Key_Escape : Qt::Key_Delete);
        QObject::disconnect(onRemove);
        const InteractionMode m = view.GetInteractionMode();
        PrintLine(QStringLiteral("mode: %1 %2 %3").arg(m.kind).arg(m.selectionTool).arg(m.annotationTool));
    } else if (op == QLatin1String("--popup-open")) {
        controller.ShowPopUp(first);
        // The wait comes before the lookup, so the printed place is the one the window has after
        // pending events and drawing are done.
        settle();
        if (PopUpAnnotationViewItem* w = Window()) ItemLine(w);
    } else if (op == QLatin1String("--popup-text")) {
        if (!Next(args, i, v)) return false;
        PopUpAnnotationViewItem* w = Window();
        if (w == nullptr || w->GetEditor() == nullptr) {
            PrintLine(QStringLiteral("no pop-up window"));
            return true;
        }
        w->GetEditor()->GetTextField()->setPlainText(v);
    } else if (op == QLatin1String("--popup-accept") || op == QLatin1String("--popup-cancel")) {
        PopUpAnnotationViewItem* w = Window();
        if (w == nullptr || w->GetEditor() == nullptr) {
            PrintLine(QStringLiteral("no pop-up window"));
            return true;
        }
        // The editor's own buttons are clicked, so the text set by --popup-text takes the same way
        // as text typed by a user.
        if (op == QLatin1String("--popup-accept"))
            w->GetEditor()->GetAcceptButton()->click();
        else
            w->GetEditor()->GetCancelButton()->click();
    } else if (op == QLatin1String("--popup-move")) {
        double dx = 0, dy = 0;
        if (!NextNum(args, i, dx) || !NextNum(args, i, dy)) return false;
        PopUpAnnotationViewItem* w = Window();
        if (w == nullptr) {
            PrintLine(QStringLiteral("no pop-up window"));
            return true;
        }
        // A drag of the window's body in eight steps, dx and dy in points.
        const QPointF start = w->mapToScene(w->GetRect().center());
        // Subtracting the mapped origin leaves a pure distance in the scene, free of the page's
        // position. The values do not pass through the user space matrix as those of --move do, so
        // they count along the page item's own axes.
        const QPointF shift = PageItem()->mapToScene(BasicPageItem::PointsToPixels(QPointF(dx, dy))) -
                              PageItem()->mapToScene(QPointF(0, 0));
        QGraphicsScene* scene = view.GetGraphicsView()->scene();
        // Sends the events to the window item itself and not through the viewport, so the drag
        // works even where the window is covered or scrolled out of sight.
        auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QGraphicsSceneMouseEvent e(type);
            e.setScenePos(at);
            e.setPos(w->mapFromScene(at));
            e.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
            e.setButtons(buttons);
            scene->sendEvent(w, &e);
        };
        send(QEvent::GraphicsSceneMousePress, start, Qt::LeftButton);
        for (int k = 1; k <= 8; ++k) send(QEvent::GraphicsSceneMouseMove, start + shift * k / 8.0, Qt::LeftButton);
        send(QEvent::GraphicsSceneMouseRelease, start + shift, Qt::NoButton);
        settle();
        if (PopUpAnnotationViewItem* moved = Window()) ItemLine(moved);
    } else {
        return false;
    }
    // Common end of the branches that changed something: wait first, then take the selection,
    // which the change may have altered.
    settle();
    selection = controller.GetSelectedItems();
    return true;
}

// Writes the document to memory first and to the disk second, so an error while the document is
// being written out never touches the file at path. Both outcomes end with the modified state and
// the place of each item on the page.
void Driver::SaveCopy(const QString& path)
{
    std::string bytes;
    QString failure;
    try {
        // Held only while the bytes are made; the lock is released at the end of the try block,
        // before the slower disk work.
        auto lock = doc.Lock();
        doc.GetNativeDocument()->SaveCopyTo(std::make_shared<Corvane::Varn::IO::StringBuffer>(bytes), nullptr);
    } catch (const Corvane::Bast::Errors& e) {
        failure = ErrorsToQString(e);
    }
    rlimit old{};
    // If the document itself could not be written out, the disk is never reached, so the flag is
    // kept for the next save that gets that far.
    const bool limit = failNextSave && failure.isEmpty();
    if (limit) {
        // Going over the file size limit normally kills the process with this signal. Once it is
        // ignored, write fails with EFBIG instead and the error comes back as text.
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old);
        // With a limit of one byte the first write stores a single byte and the next one fails, so
        // WriteAtomically runs its real failure path. The hard limit is kept as it was, because a
        // process without privileges could not raise it again afterwards.
        rlimit small{1, old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &small);
        failNextSave = false;
    }
    if (failure.isEmpty()) failure = WriteAtomically(path, bytes);
    // Has to come before anything is printed: the limit holds for the whole process, so output
    // redirected to a file would fail as well.
    if (limit) ::setrlimit(RLIMIT_FSIZE, &old);
    PrintLine(failure.isEmpty() ? QStringLiteral("saved ") + path : QStringLiteral("save failed: ") + failure);
    PrintLine(QStringLiteral("modified: ") + (view.IsDocumentModified() ? QStringLiteral("yes") : QStringLiteral("no")));
    AllItemLines();
}

// Picks the handler by the word at args[i]. On success i rests on the last word the step used; on
// failure it rests on the word where reading stopped, which Run then prints.
bool Driver::Step(const QStringList& args, int& i)
{
    const QString s = args[i];
    if (s == QLatin1String("--tool")) return Tool(args, i);
    if (s == QLatin1String("--select")) return Select(args, i);
    if (s == QLatin1String("--select-add")) return SelectAdd(args, i);
    if (s == QLatin1String("--hit")) return Hit(args, i);
    if (s == QLatin1String("--drag")) return DragBody(args, i);
    if (s == QLatin1String("--corner")) return Corner(args, i);
    if (s == QLatin1String("--turn")) return Turn(args, i);
    if (s == QLatin1String("--alt-click")) return AltClick(args, i);
    if (s == QLatin1String("--hover")) return Hover(args, i);
    if (s == QLatin1String("--undo") || s == QLatin1String("--redo")) {
        UndoStack* stack = view.GetUndoStack();
        // Checked first so that an empty history is told and the script goes on. Taking off the
        // two dashes turns --undo into "nothing to undo".
        if (s == QLatin1String("--undo") ? !stack->CanUndo() : !stack->CanRedo()) {
            PrintLine(QStringLiteral("nothing to ") + s.mid(2));
            return true;
        }
        if (s == QLatin1String("--undo"))
            stack->Undo();
        else
            stack->Redo();
        settle();
        // Undo and redo can remove or bring back items, so the pointers kept from the step before
        // may no longer hold.
        selection = controller.GetSelectedItems();
        PrintLine(s == QLatin1String("--undo") ? QStringLiteral("undone") : QStringLiteral("redone"));
        return true;
    }
    if (s == QLatin1String("--save-to")) {
        QString path;
        if (!Next(args, i, path)) return false;
        SaveCopy(path);
        return true;
    }
    return Edit(args, i);
}

// Returns 0 when all went well, 1 when the document, the view or a file failed, and 2 for bad
// arguments, which makes Annotate print the usage text.
int Run(Application&, const QStringList& args)
{
    if (args.size() < 4) return 2;
    const QString file = args[2], out = args[3];
    quint32 pageNo = 1;
    double zoom = 1;
    int rotate = 0;
    QString grab, answer;
    bool failFirst = false;
    QStringList steps;
    // The session options may stand anywhere after OUT, even between steps; they are picked out
    // and the rest keeps its order. They apply to the whole session, so the last value given wins.
    // An option that is the final word and lacks its value falls through to the steps, where it is
    // refused.
    for (int i = 4; i < args.size(); ++i) {
        const QString& s = args[i];
        if (s == QLatin1String("--page") && i + 1 < args.size()) pageNo = args[++i].toUInt();
        else if (s == QLatin1String("--zoom") && i + 1 < args.size()) zoom = args[++i].toDouble();
        else if (s == QLatin1String("--rotate") && i + 1 < args.size()) rotate = args[++i].toInt();
        else if (s == QLatin1String("--grab") && i + 1 < args.size()) grab = args[++i];
        else if (s == QLatin1String("--answer") && i + 1 < args.size()) answer = args[++i];
        else if (s == QLatin1String("--fail-first-save")) failFirst = true;
        else steps << s;
    }
    // A page that is no number becomes 0 and is refused here. Writing the zoom test as a negation
    // also refuses NaN, for which every comparison is false.
    if (pageNo < 1 || !(zoom > 0) || rotate % 90 != 0) return 2;
    PdfDocument* document = nullptr;
    try {
        document = new PdfDocument(file, QString(), nullptr);
    } catch (const Corvane::Bast::Errors& e) {
        std::fprintf(stderr, "tavro-qt: %s: %s\n", file.toUtf8().constData(), ErrorsToQString(e).toUtf8().constData());
        return 1;
    }
    if (pageNo > document->GetPageCount()) {
        std::fprintf(stderr, "tavro-qt: the document has %u pages\n", document->GetPageCount());
        delete document;
        return 1;
    }
    // Messages are printed instead of shown, so no dialog waits for a user. Line breaks become
    // blanks to keep each message on one line.
    ErrorMessageDialog::SetDisplay([](const QString& text, QWidget*) {
        PrintLine(QStringLiteral("message: ") + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    });
    InfoMessageDialog::SetDisplay([](const QString& text, QWidget*) { PrintLine(QStringLiteral("message: ") + text); });
    // Every question gets the same answer for the whole session: yes only if --answer said exactly
    // that, otherwise no.
    QuestionMessageDialog::SetAsker([answer](const QString& text, int, int, const QString&, QWidget*) {
        PrintLine(QStringLiteral("question: ") + text);
        return answer == QLatin1String("yes") ? int(QuestionMessageDialog::Yes) : int(QuestionMessageDialog::No);
    });
    // Nothing is handed to the desktop: what would open is told.
    DesktopUrlRecorder urls;
    QObject::connect(&urls, &DesktopUrlRecorder::Opened, [](const QUrl& url) {
        PrintLine(QStringLiteral("opened ") + url.toString());
        if (!url.isLocalFile()) return;
        struct stat st {};
        const QByteArray path = QFile::encodeName(url.toLocalFile());
        // lstat describes a symbolic link itself and does not follow it. The mask drops the file
        // type bits, and the mode is printed as four octal digits, such as 0600.
        if (::lstat(path.constData(), &st) == 0)
            PrintLine(QStringLiteral("exported %1 %2")
                    .arg(url.toLocalFile())
                    .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
    });
    document->SetCurrentPageNo(1);
    Renderer* renderer = document->GetRenderer();
    std::unique_ptr<MainDocView> view(MainDocView::Create(document, nullptr, nullptr));
    AnnotationsPanelStandIn panel;
    AnnotationController* controller = view->GetAnnotationController();
    controller->SetAnnotationsPanel(&panel);
    controller->ConnectAnnotationsPanel();
    const auto settled = [&] {
        return renderer->IsIdle() && view->AreVisiblePagesCurrent() && view->AllPredictionRendered() &&
               !view->IsJumpPending();
    };
    // Handling the pending events can start new rendering or another jump, so being at rest once
    // is not enough: the events are processed and the same conditions are awaited again. False
    // means that one of the waits ran out of time.
    const auto settle = [&] {
        if (!WaitUntil(settled, 120000)) return false;
        QCoreApplication::processEvents();
        return WaitUntil(settled, 120000);
    };
    // A fixed size keeps the viewport coordinates in the output comparable from run to run.
    view->resize(QSize(900, 1000));
    view->show();
    view->Initialize();
    bool ok = settle();
    // Brings any multiple of 90 into the range 0 to 270 and turns it into quarter turns: -90 gives
    // 270 and so three turns, 450 gives 90 and so one.
    for (int turn = 0; ok && turn < ((rotate % 360) + 360) % 360 / 90; ++turn) view->RotateCW();
    if (ok) view->SetZoom(zoom, false);
    ok = ok && settle();
    if (ok && pageNo != view->GetCurrentPageNo()) {
        view->GoToPage(pageNo);
        ok = settle();
    }
    if (!ok) {
        std::fprintf(stderr, "tavro-qt: the pages did not settle\n");
        return 1;
    }
    controller->LoadPageAnnotations(pageNo);
    {
        // The page's place in the viewport, as the item lines give theirs.
        const QRectF r = view->GetGraphicsView()->viewportTransform().mapRect(
            view->GetPageItem(pageNo)->sceneBoundingRect());
        // Together with the item lines this lets a reader turn viewport pixels back into places on
        // the page. Seventeen significant digits are enough to restore a double exactly.
        PrintLine(QStringLiteral("page %1 %2 %3 %4 %5 ppp=%6")
                .arg(pageNo)
                .arg(RoundedText(r.x(), 1000), RoundedText(r.y(), 1000), RoundedText(r.width(), 1000), RoundedText(r.height(), 1000))
                .arg(QString::number(BasicPageItem::PixelsPerPoint(), 'g', 17)));
    }
    Driver driver(*view, *document, pageNo, panel);
    driver.settle = settle;
    driver.failNextSave = failFirst;
    int rc = 0;
    for (int i = 0; i < steps.size(); ++i) {
        if (!driver.Step(steps, i)) {
            // Shows the word at which reading stopped, which need not be the step's name: with a
            // selection, "--move 5 x" reports x. The index is valid because Next never moves past
            // the last word.
            std::fprintf(stderr, "tavro-qt: bad step %s\n", steps[i].toUtf8().constData());
            rc = 2;
            break;
        }
    }
    // After a bad step OUT is not written, so an earlier file of that name stays as it was.
    if (rc == 0) {
        // OUT: the document as it ends, written as a copy.
        std::string bytes;
        try {
            auto lock = document->Lock();
            document->GetNativeDocument()->SaveCopyTo(std::make_shared<Corvane::Varn::IO::StringBuffer>(bytes), nullptr);
            const QString failure = WriteAtomically(out, bytes);
            if (!failure.isEmpty()) {
                std::fprintf(stderr, "tavro-qt: %s\n", failure.toUtf8().constData());
                rc = 1;
            }
        } catch (const Corvane::Bast::Errors& e) {
            std::fprintf(stderr, "tavro-qt: %s\n", ErrorsToQString(e).toUtf8().constData());
            rc = 1;
        }
        PrintLine(QStringLiteral("modified: ") + (view->IsDocumentModified() ? QStringLiteral("yes") : QStringLiteral("no")));
    }
    // Taken only when OUT was written. The wait lets the last step's drawing finish before the
    // picture is taken.
    if (rc == 0 && !grab.isEmpty()) {
        settle();
        if (!view->GetViewport()->grab().save(grab, "PNG")) rc = 1;
    }
    // The panel is a local object, so the controller has to let go of it while both still exist.
    controller->DisconnectAnnotationsPanel();
    controller->SetAnnotationsPanel(nullptr);
    // The panel lets go of its annotation before the document goes.
    panel.OnCurrentAnnotationChanged(nullptr);
    // From here on the Driver's references and its selection point to objects that are gone, so no
    // step may run any more.
    view.reset();
    // Items and editors let go with deleteLater: they go before the libraries.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // These functions outlive this call, and the ones set by Tool hold a pointer to the local
    // Driver. Clearing them before the return keeps anything later from calling into it.
    SetLinkDialogFunction({});
    SetOpenFileFunction({});
    SetStampDialogFunction({});
    QuestionMessageDialog::SetAsker({});
    InfoMessageDialog::SetDisplay({});
    ErrorMessageDialog::SetDisplay({});
    return rc;
}

}  // namespace

int Annotate(int argc, char** argv)
{
    MessagesLogger::SetRedirectStdout(false);
    // Run is called by RunProgram with the application set up, so nothing that needs the library
    // may be done before this line beyond the logger setting. The result is handed on as the exit
    // code, and 2 adds the usage text on stderr.
    const int rc = RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), Run});
    if (rc == 2)
        std::fprintf(
            stderr,
            "usage: tavro-qt annotate FILE OUT [--page N] [--zoom Z] [--rotate R] [--grab SHOT.png]\n"
            "         [--fail-first-save] [--answer yes|no] STEPS...\n"
            "  --tool sticky|caret|highlight|underline|squiggly|strikeout|link|attach|stamp|erase\n"
            "         [--color R G B|none] [--opacity A] [--icon NAME] [--file PATH] [--stamp CODE]\n"
            "         [--uri URI | --dest-page P [--fit 0|1|2]] (--click X Y | --drag X0 Y0 X1 Y1)\n"
            "  --tool watermark (--wm-text TEXT --font FAMILY --size S [--align 0|1|2] [--spacing L] |\n"
            "         --wm-image FILE --scale S) [--angle DEG] [--anchor 0-8] [--margin M] [--pages A-B]\n"
            "         [--color R G B] [--opacity A]\n"
            "  --select (--nm NAME[,NAME...] | --at X Y) | --select-add (--nm NAME | --at X Y) |\n"
            "  --hit VX VY | --drag DX DY | --corner 0-3 DX DY | --turn STEPS |\n"
            "  --alt-click X Y [--shift] [--save-as PATH] | --hover X Y\n"
            "  --move DX DY | --resize X0 Y0 X1 Y1 | --color R G B|none | --opacity A | --icon NAME |\n"
            "  --comment TEXT | --reply TEXT | --delete-reply N | --review STATE | --marked STATE |\n"
            "  --delete | --keys \"Delete Escape\" | --popup-open | --popup-text TEXT |\n"
            "  --popup-accept | --popup-cancel | --popup-move DX DY | --undo | --redo | --save-to PATH\n");
    return rc;
}

}  // namespace TavroQt
