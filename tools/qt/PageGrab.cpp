/*
 * Opens a PDF in an offscreen view, drives it as the options ask, and writes the viewport as a PNG
 * plus report lines on stdout. PageGrab hands Run to RunProgram, and a return code of 2 from it
 * prints the usage text. Run picks a plain ArrangedDocView or a MainDocView that takes over the
 * document, then applies arrangement, zoom, page, size, search and tool in that order, waiting for
 * the view to settle after each. The helpers append to line strings that Run joins, and
 * WriteViewportGrab prints them only once the picture is saved.
 */
#include "tools/qt/PageGrab.h"
#include "tools/qt/CommandText.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QPixmap>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include "Qira/AcroForms/formfielditemfactory.h"
#include "Qira/AcroForms/formfieldscontroller.h"
#include "Qira/Annotations/Shapes/drawnshapeitems.h"
#include "Qira/Annotations/annotationcontroller.h"
#include "Qira/Annotations/annotationviewitem.h"
#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Main/Application.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Main/SearchTextController.h"
#include "Qira/Main/Startup.h"
#include "Qira/Conversion/ConversionSelection.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Views/ArrangedDocView.h"
#include "Qira/Views/CoverItems.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Views/MainDocViewPageItem.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Widgets/BasicScrollArea.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/dal/Annotation.h"

using namespace Corvane::Qira;

namespace TavroQt {

namespace {

// The parsed command line. The defaults give page 1 at scale 1 in an 800x600 viewport. Points are
// in pixels of the view's viewport, the same frame the report lines use, so a printed rectangle
// can be fed back as a click, hover or drag position.
struct GrabOptions {
    QString file, out;
    quint32 page = 1;
    int mode = 1;
    int zoomKind = 3;  // 0 actual, 1 fit page, 2 fit width, 3 the scale below
    double scale = 1;
    quint16 rotation = 0;
    QSize viewport{800, 600};
    QString search;  // --search
    // The main view's tool (empty: the plain page view) and a drag with it.
    QString tool;
    bool drag = false;
    QPoint dragFrom, dragBy;
    QString clipboardOut;
    // Annotations: list the items, hover or click a point, press keys.
    bool annots = false;
    bool hover = false, click = false;
    QPoint hoverAt, clickAt;
    QStringList keys;
    // Form fields: their items shown, one of them active (its editor open).
    bool fields = false;
    QString focus;
    // True when an option needs the annotation, field or tool support of MainDocView. The drag,
    // the clipboard and --focus are not tested here because Parse ties them to others: the first
    // two are refused without a tool, and --focus sets fields. A search alone stays with the plain
    // view.
    bool NeedsMainView() const
    {
        return !tool.isEmpty() || annots || hover || click || !keys.isEmpty() || fields;
    }
};

// Reads "WxH": "800x600" gives 800 by 600, while "800x600x2" fails for having three parts. Both
// sides must lie in 16 to 8192, ends included. The size is written only on success, so a refused
// text leaves the caller's value as it was.
bool ParseSize(const QString& text, QSize& size)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() != 2) return false;
    bool okW = false, okH = false;
    const int w = parts[0].toInt(&okW), h = parts[1].toInt(&okH);
    if (!okW || !okH || w < 16 || h < 16 || w > 8192 || h > 8192) return false;
    size = QSize(w, h);
    return true;
}

// Fills o from the arguments and returns false at the first bad one, which leaves o partly filled,
// so the caller must not use it then. Options may come in any order, and a repeated value option
// keeps the last value, but a second file name is refused.
bool Parse(const QStringList& args, GrabOptions& o)
{
    // Options start at index 2, after the program name and the command word.
    for (int i = 2; i < args.size(); ++i) {
        const QString& name = args[i];
        if (!name.startsWith(QLatin1Char('-'))) {
            if (!o.file.isEmpty()) return false;
            o.file = name;
            continue;
        }
        if (name == QLatin1String("--annots")) {
            o.annots = true;
            continue;
        }
        if (name == QLatin1String("--fields")) {
            o.fields = true;
            continue;
        }
        if (i + 1 >= args.size()) return false;
        // The next argument is taken as the value without looking at its first character, so
        // negative coordinates work: in "--hover -5 10" the -5 is read here and never reaches the
        // test for a leading dash.
        const QString& value = args[++i];
        bool ok = true;
        if (name == QLatin1String("-o")) {
            o.out = value;
        } else if (name == QLatin1String("--page")) {
            o.page = value.toUInt(&ok);
            // Only the lower bound can be checked here; Run compares with the page count once the
            // document is open.
            ok = ok && o.page >= 1;
        } else if (name == QLatin1String("--mode")) {
            o.mode = value.toInt(&ok);
            ok = ok && o.mode >= 0 && o.mode <= 3;
        } else if (name == QLatin1String("--zoom")) {
            if (value == QLatin1String("actual")) o.zoomKind = 0;
            else if (value == QLatin1String("fit-page")) o.zoomKind = 1;
            else if (value == QLatin1String("fit-width")) o.zoomKind = 2;
            else {
                o.zoomKind = 3;
                // A number that converts can still be unusable as a scale, so infinity, NaN, zero
                // and negative values are refused too.
                o.scale = value.toDouble(&ok);
                ok = ok && std::isfinite(o.scale) && o.scale > 0;
            }
        } else if (name == QLatin1String("--rotate")) {
            const int r = value.toInt(&ok);
            // Leaves 0, 90, 180 and 270. Run relies on this when it divides by 90 to count quarter
            // turns: 270 gives three.
            ok = ok && r >= 0 && r < 360 && r % 90 == 0;
            o.rotation = static_cast<quint16>(r);
        } else if (name == QLatin1String("--viewport")) {
            ok = ParseSize(value, o.viewport);
        } else if (name == QLatin1String("--search")) {
            o.search = value;
            ok = !value.isEmpty();
        } else if (name == QLatin1String("--tool")) {
            o.tool = value;
            ok = value == QLatin1String("hand") || value == QLatin1String("select") ||
                 value == QLatin1String("snapshot");
        } else if (name == QLatin1String("--drag")) {
            // X Y DX DY: three more values follow the first.
            if (i + 3 >= args.size()) return false;
            int v[4] = {};
            // i already stands on X, so k runs over X, Y, DX and DY. The loop must stop at the
            // first failure, because each toInt overwrites ok and a good later number would hide a
            // bad earlier one.
            for (int k = 0; k < 4 && ok; ++k) v[k] = args[i + k].toInt(&ok);
            i += 3;
            o.drag = true;
            o.dragFrom = QPoint(v[0], v[1]);
            o.dragBy = QPoint(v[2], v[3]);
        } else if (name == QLatin1String("--focus")) {
            o.focus = value;
            o.fields = true;
            ok = !value.isEmpty();
        } else if (name == QLatin1String("--clipboard")) {
            o.clipboardOut = value;
        } else if (name == QLatin1String("--hover") || name == QLatin1String("--click")) {
            // X Y: one more value follows the first.
            if (i + 1 >= args.size()) return false;
            // The second number needs its own flag: toInt sets the flag on success as well, so
            // sharing ok would let a valid Y cover up an invalid X.
            bool okY = false;
            const QPoint at(value.toInt(&ok), args[++i].toInt(&okY));
            ok = ok && okY;
            if (name == QLatin1String("--hover")) o.hover = true, o.hoverAt = at;
            else o.click = true, o.clickAt = at;
        } else if (name == QLatin1String("--keys")) {
            // Repeated spaces yield no empty entries, so "Tab  Delete" gives two keys. An empty
            // text gives no keys and is accepted, which then counts as if the option were not
            // there.
            o.keys = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString& key : o.keys)
                ok = ok && (key == QLatin1String("Tab") || key == QLatin1String("Shift+Tab") ||
                            key == QLatin1String("Escape") || key == QLatin1String("Delete"));
        } else {
            return false;
        }
        if (!ok) return false;
    }
    // A drag and the clipboard need a tool.
    if (o.tool.isEmpty() && (o.drag || !o.clipboardOut.isEmpty())) return false;
    return !o.file.isEmpty() && !o.out.isEmpty();
}

// Whole numbers print as such, others with at most six decimals.
void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    // Qt tells the button that caused the event from the buttons held after it. A move has no
    // causing button, a press has the left one in both places, and a release names the left button
    // while the caller passes none as held.
    QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    // sendEvent delivers synchronously, so the event can live on the stack and its direct effects
    // are there when this returns.
    QApplication::sendEvent(target, &event);
}

// Selects the tool and makes the drag (in viewport coordinates, in eight
// steps); "tool: KIND VARIANT" after it, the messages shown, and the pages'
// selected rectangles in points.
bool UseTool(MainDocView& view, const GrabOptions& o, QString& lines)
{
    // Parse admits three tool names only, so the last branch is the snapshot tool.
    if (o.tool == QLatin1String("hand")) view.OnHandToolSelected();
    else if (o.tool == QLatin1String("select")) view.OnInteractionToolSelected();
    else view.SetInteractionMode(InteractionMode{1, 1, 0, 0});
    // The replacement writes messages into lines, which it holds by reference, and SetDisplay
    // hands back the previous display. That one must be put back before returning, so that no
    // later message reaches a string that may be gone.
    const auto oldDisplay = InfoMessageDialog::SetDisplay(
        [&lines](const QString& text, QWidget*) { lines += QStringLiteral("message: %1\n").arg(text); });
    if (o.drag) {
        QWidget* target = view.GetGraphicsView()->viewport();
        // The drag start is given in the view's viewport, but the events go to the graphics view's
        // own viewport, which may sit at an offset inside it.
        const QPoint from = target->mapFrom(view.GetViewport(), o.dragFrom);
        SendMouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
        // Multiplying before dividing makes the last step land exactly on the release point. With
        // DX 100, step 2 moves 25 and step 8 moves 100; dividing first would round 12.5 to 13 and
        // end at 104.
        for (int i = 1; i <= 8; ++i) SendMouse(target, QEvent::MouseMove, from + o.dragBy * i / 8, Qt::LeftButton);
        SendMouse(target, QEvent::MouseButtonRelease, from + o.dragBy, Qt::NoButton);
    }
    InfoMessageDialog::SetDisplay(oldDisplay);
    const InteractionMode mode = view.GetInteractionMode();
    lines += QStringLiteral("tool: %1 %2\n").arg(mode.kind).arg(mode.selectionTool);
    ConversionSelection* selection = view.GetDocument()->GetConversionSelection();
    // A page selected as a whole gets one "whole" line in place of its rectangles. These
    // "selected:" lines begin with a page number, unlike those of SelectedLine, which share the
    // prefix but carry an annotation's id.
    for (quint32 page : selection->GetSelectedPages()) {
        if (selection->IsWholePageSelected(page)) {
            lines += QStringLiteral("selected: %1 whole\n").arg(page);
            continue;
        }
        for (const QRectF& r : selection->GetSelectionRectsFromPage(page))
            lines += QStringLiteral("selected: %1 %2 %3 %4 %5\n")
                         .arg(page)
                         .arg(RoundedText(r.x(), 1e6), RoundedText(r.y(), 1e6), RoundedText(r.width(), 1e6), RoundedText(r.height(), 1e6));
    }
    return true;
}

// --- text search: the first hit from the shown page on, marked and
// scrolled to as the search box does; found is its page (0: none).
struct SearchMark {
    // Stays 0 when nothing was found. Pages count from 1, so 0 can't be mistaken for a hit, and
    // FoundLine tests for it.
    quint32 pageNo = 0;
    QRectF hit;
};

// Searches and, on a hit, highlights it in the view. The caller must let the view settle before it
// reads positions, since showing the hit can scroll.
SearchMark MarkFirstHit(PdfDocument& document, BasicDocView& view, const QString& text, quint32 fromPage)
{
    SearchMark mark;
    quint32 page = fromPage;
    if (document.Search(page, text, SearchOptions(), nullptr, &mark.hit)) {
        mark.pageNo = page;
        SearchTextController::HighlightHit(view, page, mark.hit);
    }
    return mark;
}

// "found: PAGE X Y W H": the highlight in viewport pixels; "found: none".
QString FoundLine(const SearchMark& mark, const BasicDocView& view, QPoint origin)
{
    // The rectangle comes from the highlight the page item holds now, not from mark.hit, so the
    // line reports what the picture shows. A page without an item in the view also reads "none".
    const BasicPageItem* item = mark.pageNo != 0 ? view.GetPageItem(mark.pageNo) : nullptr;
    if (item == nullptr) return QStringLiteral("found: none\n");
    const QRectF r = view.GetGraphicsView()->viewportTransform()
                         .mapRect(item->mapRectToScene(item->GetSearchHighlight()))
                         .translated(origin);
    return QStringLiteral("found: %1 %2 %3 %4 %5\n")
        .arg(mark.pageNo)
        .arg(RoundedText(r.x(), 1e6), RoundedText(r.y(), 1e6), RoundedText(r.width(), 1e6), RoundedText(r.height(), 1e6));
}

// The clipboard's image to path ("clipboard: W H"), or "clipboard: none".
bool WriteClipboard(const QString& path, QString& lines)
{
    // An empty clipboard is not a failure: it gives the line "clipboard: none" and returns true,
    // with no file written. False means only that the picture could not be saved.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QImage image = clipboard != nullptr ? clipboard->image() : QImage();
    if (image.isNull()) {
        lines += QStringLiteral("clipboard: none\n");
        return true;
    }
    lines += QStringLiteral("clipboard: %1 %2\n").arg(image.width()).arg(image.height());
    if (image.save(path, "PNG")) return true;
    std::fprintf(stderr, "tavro-qt: %s: cannot write the picture\n", path.toUtf8().constData());
    return false;
}

// "NUM GEN" of an annotation's dictionary ("- -" for a direct one).
QString AnnotId(const AnnotationPtr& annotation)
{
    if (!annotation) return QStringLiteral("none");
    // The document's lock is held until the function returns, covering both the test of the handle
    // and the reading of its id. Callers should not rely on holding it themselves.
    auto lock = annotation->GetDocument()->Lock();
    const auto& handle = annotation->GetNative()->GetHandle();
    if (!handle.IsIndirect()) return QStringLiteral("- -");
    const auto id = handle.GetObjID();
    return QStringLiteral("%1 %2").arg(id.number).arg(id.generation);
}

QString SelectedLine(const AnnotationController& controller)
{
    return QStringLiteral("selected: %1\n").arg(AnnotId(controller.GetCurrentAnnotation()));
}

// A value outside the table takes the last name, so the last entry has to be the neutral one: 7 in
// a table of five review states reads "None". The count must be at least 1.
QString StateName(int value, const char* const* names, int count)
{
    return QLatin1String(value >= 0 && value < count ? names[value] : names[count - 1]);
}

// Without --fields the form items are hidden (the pages alone); with it
// "field PAGE INDEX KIND NAME X Y W H" per item of the shown pages
// (viewport pixels; INDEX counts the page's items), and with --focus the
// item named is made the active one (its editor open): "focus: NAME" or
// "focus: none".
QString FieldLines(MainDocView& view, const GrabOptions& o, QPoint origin, const std::function<bool()>& settle)
{
    // Works in two passes over the data: the loop lists the fields and remembers the one to focus,
    // and the focus is set only after it. The printed rectangles therefore show the layout before
    // the editor opened, while the picture shows it after.
    QString lines;
    AcroFormFieldItem* focused = nullptr;
    const GraphicsView* graphicsView = view.GetGraphicsView();
    for (quint32 pageNo = 1; pageNo <= view.GetPageCount(); ++pageNo) {
        MainDocViewPageItem* pageItem = view.GetMainDocViewPageItem(pageNo);
        if (pageItem == nullptr) continue;
        // Set before the visibility test, so it reaches each page that has an item, shown or not.
        // Without --fields this hides the form layers, which is why Run calls this function for a
        // main view even when no fields were asked for.
        pageItem->GetFormFieldLayer()->setVisible(o.fields);
        if (!o.fields || !view.GetVisiblePages().contains(pageNo)) continue;
        const QGraphicsItem* layer = AcroFormFieldItem::FormsLayerOf(pageItem);
        const QVector<AcroFormFieldItem*>& items = pageItem->GetFormFieldItems();
        for (int i = 0; i < items.size(); ++i) {
            AcroFormFieldItem* item = items[i];
            // The item's rectangle is relative to its own position, so it is moved into the forms
            // layer first, then mapped to the scene, to the graphics viewport, and by origin to
            // the view's viewport.
            const QRectF inLayer = item->GetItemRect().translated(item->GetItemPosition());
            const QRectF r = graphicsView->viewportTransform().mapRect(layer->mapRectToScene(inLayer)).translated(origin);
            const QString name = item->GetField()->GetName();
            // Several items can carry the same field name, for instance on different pages; the
            // first one listed wins.
            if (!o.focus.isEmpty() && name == o.focus && focused == nullptr) focused = item;
            lines += QStringLiteral("field %1 %2 %3 %4 %5 %6 %7 %8\n")
                         .arg(pageNo)
                         .arg(i)
                         .arg(FormFieldKindName(item->GetField()->GetType()), name)
                         .arg(RoundedText(r.x(), 1e6), RoundedText(r.y(), 1e6), RoundedText(r.width(), 1e6), RoundedText(r.height(), 1e6));
        }
    }
    if (!o.focus.isEmpty()) {
        if (focused != nullptr) {
            view.GetFormFieldsController()->SelectNextFormFieldItem(focused);
            settle();
            QCoreApplication::processEvents();
        }
        lines += QStringLiteral("focus: %1\n").arg(focused != nullptr ? o.focus : QStringLiteral("none"));
    }
    return lines;
}

// The items of the shown pages ("annot PAGE NUM GEN TYPE X Y W H", in
// viewport pixels; after a drawn shape's line "shape NUM GEN TYPE N" with
// the number of points its item holds), then the hover, the click and the
// keys asked for.
QString AnnotationLines(MainDocView& view, const GrabOptions& o, QPoint origin, const std::function<bool()>& settle)
{
    QString lines;
    AnnotationController* controller = view.GetAnnotationController();
    if (controller == nullptr) return lines;
    const GraphicsView* graphicsView = view.GetGraphicsView();
    if (o.annots) {
        for (quint32 pageNo = 1; pageNo <= view.GetPageCount(); ++pageNo) {
            if (!view.GetVisiblePages().contains(pageNo)) continue;
            // Loading comes before GetPageItems, so the list is read after the page's annotations
            // were asked for.
            controller->LoadPageAnnotations(pageNo);
            for (AnnotationViewItem* item : controller->GetPageItems(pageNo)) {
                // The annotation's place on its page, whatever turn the item's
                // own picture takes.
                const QGraphicsItem* layer = item->parentItem();
                const QRectF inPage(item->pos(), item->GetRect().size());
                const QRectF r = graphicsView->viewportTransform()
                                     .mapRect(layer != nullptr ? layer->mapRectToScene(inPage) : inPage)
                                     .translated(origin);
                std::string subtype;
                {
                    // The lock covers just the reading of the type and ends with this block,
                    // before AnnotId below takes the document's lock for itself.
                    auto lock = item->GetAnnotation()->GetDocument()->Lock();
                    subtype = Corvane::Varn::DAL::AnnotSubtypeName(item->GetAnnotation()->GetNative()->GetType());
                }
                lines += QStringLiteral("annot %1 %2 %3 %4 %5 %6 %7\n")
                             .arg(pageNo)
                             .arg(AnnotId(item->GetAnnotation()), QString::fromStdString(subtype))
                             .arg(RoundedText(r.x(), 1e6), RoundedText(r.y(), 1e6), RoundedText(r.width(), 1e6), RoundedText(r.height(), 1e6));
                if (const auto* drawn = dynamic_cast<const DrawnShapeAnnotationViewItem*>(item))
                    lines += QStringLiteral("shape %1 %2 %3\n")
                                 .arg(AnnotId(item->GetAnnotation()), QString::fromStdString(subtype))
                                 .arg(drawn->GetPointCount());
            }
        }
    }
    QWidget* target = const_cast<GraphicsView*>(graphicsView)->viewport();
    // The reverse of origin: it turns viewport coordinates into those of the graphics view's
    // viewport. If that one sits at (10, 5), shift is (-10, -5), and a click at (100, 50) is sent
    // to (90, 45).
    const QPoint shift = target->mapFrom(view.GetViewport(), QPoint(0, 0));
    if (o.hover) {
        bool shown = false;
        AnnotationToolTipData data;
        // Both handlers write to locals by reference, so they are disconnected before those go out
        // of scope. Hiding clears shown, so a tooltip that appeared and went away again during the
        // moves is reported as "none".
        const auto onShow = QObject::connect(controller, &AnnotationController::ShowAnnotationToolTip,
                                             [&](const AnnotationToolTipData& d, AnnotationViewItem*) {
                                                 data = d;
                                                 shown = true;
                                             });
        const auto onHide =
            QObject::connect(controller, &AnnotationController::HideAnnotationToolTip, [&] { shown = false; });
        // In from outside, then onto the point.
        SendMouse(target, QEvent::MouseMove, QPoint(-50, -50) + shift, Qt::NoButton);
        SendMouse(target, QEvent::MouseMove, o.hoverAt + shift, Qt::NoButton);
        QCoreApplication::processEvents();
        QObject::disconnect(onShow);
        QObject::disconnect(onHide);
        static const char* const review[] = {"Accepted", "Rejected", "Cancelled", "Completed", "None"};
        static const char* const marked[] = {"Marked", "Unmarked"};
        if (shown)
            lines += QStringLiteral("tooltip: %1 | %2 | %3 | %4 | %5\n")
                         .arg(data.title, data.modificationDate, data.content, StateName(data.reviewState, review, 5),
                              StateName(data.markedState, marked, 2));
        else
            lines += QStringLiteral("tooltip: none\n");
    }
    if (o.click) {
        // Moves onto the point first, as a real pointer would, so hover handling runs before the
        // press.
        SendMouse(target, QEvent::MouseMove, o.clickAt + shift, Qt::NoButton);
        SendMouse(target, QEvent::MouseButtonPress, o.clickAt + shift, Qt::LeftButton);
        SendMouse(target, QEvent::MouseButtonRelease, o.clickAt + shift, Qt::NoButton);
        settle();
        lines += SelectedLine(*controller);
    }
    if (!o.keys.isEmpty()) {
        // The handler writes its "delete:" line when the signal arrives, so a request raised while
        // a key is handled appears before that key's "selected:" line. It holds lines by reference
        // and is disconnected after the last key.
        const auto onDelete = QObject::connect(controller, &AnnotationController::DeleteRootAnnotationRequested,
                                               [&](AnnotationPtr a) { lines += QStringLiteral("delete: %1\n").arg(AnnotId(a)); });
        for (const QString& name : o.keys) {
            const bool back = name == QLatin1String("Shift+Tab");
            // Qt reports Shift+Tab as its own key, Backtab, so the direction survives in
            // ProcessKeyPress below, which gets no modifiers. Delete can be the fallback because
            // Parse lets through four names only.
            const int key = back ? Qt::Key_Backtab
                            : name == QLatin1String("Tab")    ? Qt::Key_Tab
                            : name == QLatin1String("Escape") ? Qt::Key_Escape
                                                              : Qt::Key_Delete;
            // A focused annotation takes the key itself; else the view does.
            QGraphicsScene* scene = graphicsView->scene();
            // Looked up again for each key, because the key before it may have moved or dropped
            // the focus.
            QGraphicsItem* focus = scene != nullptr ? scene->focusItem() : nullptr;
            if (focus != nullptr) {
                QKeyEvent press(QEvent::KeyPress, key, back ? Qt::ShiftModifier : Qt::NoModifier);
                scene->sendEvent(focus, &press);
            } else {
                view.ProcessKeyPress(key);
            }
            settle();
            lines += SelectedLine(*controller);
        }
        QObject::disconnect(onDelete);
    }
    return lines;
}

// Returns 0 when the picture was written, 1 when opening, settling or writing failed, and 2 for
// bad arguments, which PageGrab answers with the usage text.
int Run(Application&, const QStringList& args)
{
    GrabOptions o;
    if (!Parse(args, o)) return 2;
    std::unique_ptr<PdfDocument> document;
    // Needed because document is empty after the release below, while the search still has to
    // reach the PdfDocument. It is valid only as long as its owner, either document or the main
    // view.
    PdfDocument* pdf = nullptr;  // the document, also once a main view owns it
    try {
        document = std::make_unique<PdfDocument>(o.file, QString(), nullptr);
        pdf = document.get();
    } catch (const Corvane::Bast::Errors& e) {
        std::fprintf(stderr, "tavro-qt: %s: %s\n", o.file.toUtf8().constData(), ErrorsToQString(e).toUtf8().constData());
        return 1;
    }
    // A document without pages skips this test, whatever --page says, and its current page is set
    // to 0 below.
    if (document->GetPageCount() > 0 && o.page > document->GetPageCount()) {
        std::fprintf(stderr, "tavro-qt: the document has %u pages\n", document->GetPageCount());
        return 1;
    }
    document->SetCurrentPageNo(document->GetPageCount() > 0 ? 1 : 0);
    // Fetched before the main view may take the document, since document can't be used after the
    // release.
    Renderer* renderer = document->GetRenderer();
    // Declared after document so that on an early return the view is destroyed first, while the
    // document it points to still exists.
    std::unique_ptr<ArrangedDocView> view;
    MainDocView* mainView = nullptr;
    if (!o.NeedsMainView()) {
        view = std::make_unique<ArrangedDocView>(document.get(), o.mode, nullptr, o.rotation);
    } else {
        // The main view owns its document.
        mainView = MainDocView::Create(document.release(), nullptr, nullptr);
        view.reset(mainView);
    }
    // Settled means four things at once: the renderer is idle, the visible pages are current, the
    // predicted ones are rendered, and no jump is waiting. Dropping one could let the grab catch a
    // half-drawn page or an old scroll position.
    const auto settled = [&] {
        return renderer->IsIdle() && view->AreVisiblePagesCurrent() && view->AllPredictionRendered() &&
               !view->IsJumpPending();
    };
    // Settles twice: what the first round posted is handled too.
    const auto settle = [&] {
        // The limit is two minutes per round, so a call can take up to four before it gives up.
        if (!WaitUntil(settled, 120000)) return false;
        QCoreApplication::processEvents();
        return WaitUntil(settled, 120000);
    };
    view->resize(o.viewport);
    view->show();
    view->Initialize();
    bool ok = settle();
    // The plain view got its mode and rotation through the constructor; the main view has to be
    // told afterwards. Mode 1 without rotation needs no call and skips the extra wait.
    if (ok && mainView != nullptr && (o.mode != 1 || o.rotation != 0)) {
        mainView->SetArrangement(o.mode);
        for (int turn = 0; turn < o.rotation / 90; ++turn) mainView->RotateCW();
        ok = settle();
    }
    if (ok && o.zoomKind == 3) view->SetZoom(o.scale, false);
    else if (ok) view->SetZoomKind(o.zoomKind);
    ok = ok && settle();
    if (ok && o.page != view->GetCurrentPageNo()) {
        view->GoToPage(o.page);
        ok = settle();
    }
    // The scroll bars come and go with the layout: size the view until its
    // viewport has the asked size.
    for (int round = 0; ok && round < 6 && view->GetViewportSize() != o.viewport; ++round) {
        // Adds what is missing to the outer size: if an 800x600 view has a 785x585 viewport, it
        // grows to 815x615. A scroll bar that comes or goes changes the difference, hence the
        // repeats. After six rounds the run goes on with the size reached, and the "viewport:"
        // line tells the real one.
        view->resize(view->size() + o.viewport - view->GetViewportSize());
        ok = settle();
    }
    SearchMark mark;
    if (ok && !o.search.isEmpty()) {
        mark = MarkFirstHit(*pdf, *view, o.search, view->GetCurrentPageNo());
        ok = settle();
    }
    QString toolLines;
    if (ok && mainView != nullptr && !o.tool.isEmpty()) {
        ok = UseTool(*mainView, o, toolLines) && settle();
        if (ok && !o.clipboardOut.isEmpty()) ok = WriteClipboard(o.clipboardOut, toolLines);
    }
    if (!ok) {
        std::fprintf(stderr, "tavro-qt: the pages did not settle\n");
        return 1;
    }
    const QWidget* viewport = view->GetViewport();
    const GraphicsView* graphicsView = view->GetGraphicsView();
    // Offset of the graphics view's viewport inside the view's viewport, added to each mapped
    // rectangle so that the printed positions match the pixels of the picture.
    const QPoint origin = graphicsView->viewport()->mapTo(viewport, QPoint(0, 0));
    QString lines;
    // These rectangles are taken before the hover, click, keys and focus below, so they don't
    // include any scrolling those cause.
    for (quint32 pageNo = 1; pageNo <= view->GetPageCount(); ++pageNo) {
        if (!view->GetVisiblePages().contains(pageNo)) continue;
        const QRectF r = graphicsView->viewportTransform()
                             .mapRect(view->GetPageItem(pageNo)->sceneBoundingRect())
                             .translated(origin);
        lines += QStringLiteral("page %1: %2 %3 %4 %5\n")
                     .arg(pageNo)
                     .arg(RoundedText(r.x(), 1e6), RoundedText(r.y(), 1e6), RoundedText(r.width(), 1e6), RoundedText(r.height(), 1e6));
    }
    const Zoom zoom = view->GetZoom();
    const QSize size = view->GetViewportSize();
    // The scroll line gives the vertical value first. Seventeen significant digits are enough for
    // a reader to get back the exact double of pixels-per-point.
    lines += QStringLiteral("current: %1\nzoom: %2 %3\nviewport: %4 %5\nscroll: %6 %7\npixels-per-point: %8\n")
                 .arg(view->GetCurrentPageNo())
                 .arg(zoom.mode)
                 .arg(RoundedText(zoom.scale, 1e6))
                 .arg(size.width())
                 .arg(size.height())
                 .arg(view->GetScrollValue(Qt::Vertical))
                 .arg(view->GetScrollValue(Qt::Horizontal))
                 .arg(QString::number(BasicPageItem::PixelsPerPoint(), 'g', 17));
    if (!o.search.isEmpty()) lines += FoundLine(mark, *view, origin);
    lines += toolLines;
    if (mainView != nullptr) lines += AnnotationLines(*mainView, o, origin, settle);
    if (mainView != nullptr) lines += FieldLines(*mainView, o, origin, settle);
    const int rc = WriteViewportGrab(*view, *viewport, o.out, lines);
    // With a main view this also ends the document, so pdf, renderer and mainView must not be used
    // past this point.
    view.reset();
    return rc;
}

}  // namespace

// Saves the picture first and prints the lines only if that worked, so a failed run leaves none of
// them on stdout. The viewport must be the view itself or lie inside it, as mapTo requires.
int WriteViewportGrab(QWidget& view, const QWidget& viewport, const QString& out, const QString& lines)
{
    // The viewport's area of the view: the view paints the background.
    const QRect area(viewport.mapTo(&view, QPoint(0, 0)), viewport.size());
    if (!view.grab(area).save(out, "PNG")) {
        std::fprintf(stderr, "tavro-qt: %s: cannot write the picture\n", out.toUtf8().constData());
        return 1;
    }
    std::fputs(lines.toUtf8().constData(), stdout);
    std::fflush(stdout);
    return 0;
}

// Polls done about every 10 ms and runs an event loop in between, so rendering and posted events
// can progress; a plain sleep would stall them. The condition is tested before the clock, so one
// that already holds returns true even with a limit of 0. Handlers may run during the wait, so
// callers must expect state to change.
bool WaitUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

int PageGrab(int argc, char** argv)
{
    MessagesLogger::SetRedirectStdout(false);
    const int rc = RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), Run});
    if (rc == 2)
        std::fprintf(stderr,
                     "usage: tavro-qt grab FILE -o OUT.png [--page N] [--mode 0-3] "
                     "[--zoom S|actual|fit-page|fit-width] [--rotate R] [--viewport WxH] [--search TEXT]\n"
                     "       [--tool hand|select|snapshot [--drag X Y DX DY] [--clipboard OUT2.png]]\n"
                     "       [--annots] [--hover X Y] [--click X Y] [--keys \"Tab Shift+Tab Escape Delete\"]\n"
                     "       [--fields] [--focus NAME]\n");
    return rc;
}

}  // namespace TavroQt
