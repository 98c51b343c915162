/*
 * Works on a PDF's form fields: writes a field's pictures, lists the fields as the main view
 * places them, and plays user input on a field, a reset button or a submit button. The pictures
 * need just a PdfDocument; the other commands run through RunProgram and share FieldViewSession,
 * which shows the document in a main view and lets it settle before the page's items are used.
 * Those that play input connect signal handlers first, then send clicks or keys to the item, and
 * report what the handlers saw. Exit codes are 0 for done, 1 for a failure and 2 for wrong
 * arguments.
 */
#include "tools/qt/FieldCommands.h"
#include "tools/qt/CommandText.h"

#include <QFileInfo>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <memory>

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/AcroForms/resetaction.h"
#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "bast/Init.h"
#include "varn/dal/Action.h"
#include "tools/qt/CommandLibraries.h"
#include "varn/dal/Library.h"

using namespace Corvane::Qira;
namespace Bast = Corvane::Bast;
namespace DAL = Corvane::Varn::DAL;

namespace TavroQt {

const char* const kFieldUsage =
    "       tavro-qt field-pictures FILE NAME -o PREFIX [--scale S]\n"
    "       tavro-qt fields FILE [--page N] [--zoom Z] [--rotate R]\n"
    "       tavro-qt field-request FILE NAME VALUE [--keys]\n"
    "       tavro-qt reset FILE OUT --button NAME\n"
    "       tavro-qt submit FILE --button NAME --confirm URL [--answer yes|no|cancel] [--timeout MS]\n";

namespace {

// The first field of that full name, in page and widget order.
AcroFormPtr FindFieldNamed(PdfDocument& doc, const QString& name)
{
    for (quint32 p = 1; p <= doc.GetPageCount(); ++p) {
        const auto page = doc.GetPdfPage(p);
        if (!page) continue;
        for (const AcroFormPtr& f : page->GetFormFields())
            if (f && f->GetName() == name) return f;
    }
    return nullptr;
}

// The arguments are checked before the libraries start, so a usage error returns 2 at once. The
// pictures are written one after another; if one cannot be written, those before it stay on disk.
int FieldPictures(const QStringList& args)
{
    QString file, name, prefix;
    double scale = 1;
    for (int i = 2; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("-o") && i + 1 < args.size()) {
            prefix = args[++i];
        } else if (a == QLatin1String("--scale") && i + 1 < args.size()) {
            bool ok = false;
            scale = args[++i].toDouble(&ok);
            // Writing !(scale > 0) refuses NaN as well as zero and negative values.
            if (!ok || !(scale > 0) || scale > 64) return 2;
        } else if (file.isEmpty()) {
            file = a;
        } else if (name.isEmpty()) {
            name = a;
        } else {
            return 2;
        }
    }
    if (file.isEmpty() || name.isEmpty() || prefix.isEmpty()) return 2;
    CommandLibraries libraries;
    if (!libraries.Ready()) return 1;
    try {
        PdfDocument doc(file, QString(), nullptr);
        const AcroFormPtr field = FindFieldNamed(doc, name);
        if (!field) {
            PrintError(QStringLiteral("no field named %1").arg(name));
            return 1;
        }
        const QRectF r = field->GetBoundingRect();
        // Rounded up so that a part of a pixel at the edge is not cut off: a width of 100.3 at
        // scale 2 gives 200.6 and so 201.
        const double w = std::ceil(r.width() * scale), h = std::ceil(r.height() * scale);
        // Checked in double, before the sizes become int for QSize. Both sides are at least 1 and
        // their product at most 1e8, so neither side can exceed 1e8 and both fit an int.
        if (!(w >= 1) || !(h >= 1) || w * h > 1e8) {
            PrintError(QStringLiteral("the field has no drawable size"));
            return 1;
        }
        // The order of the elements must match the suffixes below. An element that is still a null
        // image after rendering fails to save and is reported as not writable.
        QVector<QImage> pictures(3);
        field->RenderPictures(QSize(int(w), int(h)), pictures);
        static const char* const suffixes[] = {"-n.png", "-r.png", "-d.png"};
        for (int i = 0; i < 3; ++i) {
            const QString out = prefix + QLatin1String(suffixes[i]);
            if (!pictures[i].convertToFormat(QImage::Format_RGBA8888).save(out, "PNG")) {
                PrintError(out + QStringLiteral(": cannot write"));
                return 1;
            }
        }
    } catch (const Bast::Errors& e) {
        PrintError(ErrorsToQString(e));
        return 1;
    } catch (...) {
        // Takes exceptions of other types, so that they too end in a message and exit code 1.
        PrintError(file + QStringLiteral(": cannot open"));
        return 1;
    }
    return 0;
}

}  // namespace

// Handles field-pictures and returns -1 for other names, so that the caller can tell a command
// that does not belong here from one that failed. The commands that need a view have entry points
// of their own at the end of the file.
int RunFieldCommand(const QStringList& args)
{
    if (args.size() < 2) return -1;
    if (args[1] == QLatin1String("field-pictures")) return FieldPictures(args);
    return -1;
}

}  // namespace TavroQt

// ---------------------------------------------------------------- field items over the main view

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTextEdit>
#include <QTimer>

#include "Qira/AcroForms/checkformfielditems.h"
#include "Qira/AcroForms/choiceformfielditems.h"
#include "Qira/AcroForms/formfielditemfactory.h"
#include "Qira/AcroForms/formfieldscontroller.h"
#include "Qira/AcroForms/submitaction.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/AcroForms/textformfielditem.h"
#include "Qira/Main/Application.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Main/Startup.h"
#include "Qira/Views/BasicPageItem.h"
#include "Qira/Views/GraphicsView.h"
#include "Qira/Views/MainDocView.h"

namespace TavroQt {

namespace {

// What FieldViewSession::Open needs, with the defaults that hold when an option is absent.
// RunResetFields and RunSubmit fill in just the file and the page, the latter through
// FindPushButtonPage.
struct FieldViewOptions {
    QString file;
    quint32 page = 1;
    double zoom = 1;
    // Degrees clockwise, in quarter turns.
    int rotation = 0;
    // field-request
    QString name, value;
    bool keys = false;
};

// Runs the event loop in slices of about 10 ms until done() is true, so that timers, painting and
// results from other threads go on meanwhile. done() is asked before the clock, so a condition
// that already holds succeeds even with a limit of 0.
bool FieldWaitUntil(const std::function<bool()>& done, int limitMs)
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

// A left click (press and release) at the viewport point.
void FieldClick(QWidget* viewport, const QPoint& at)
{
    const QPointF global = viewport->mapToGlobal(at);
    // sendEvent runs the handlers before it returns, so the press has taken effect when the
    // release is made. Both go straight to the viewport, whatever lies over it on the screen.
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    // The last button argument is the set still held down, which is empty once the left button is
    // released.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}

// With request set, exactly three free arguments are taken (FILE NAME VALUE) and --keys is
// permitted; otherwise exactly one. An argument that starts with "--" is not taken as a free one,
// so a VALUE of that form is refused.
bool ParseFieldViewOptions(const QStringList& args, bool request, FieldViewOptions& o)
{
    QStringList free;
    for (int i = 2; i < args.size(); ++i) {
        const QString& a = args[i];
        bool ok = true;
        if (a == QLatin1String("--page") && i + 1 < args.size()) {
            o.page = args[++i].toUInt(&ok);
            ok = ok && o.page >= 1;
        } else if (a == QLatin1String("--zoom") && i + 1 < args.size()) {
            o.zoom = args[++i].toDouble(&ok);
            // The lower bound is exclusive and the upper one inclusive: 0.05 is refused and 16 is
            // accepted.
            ok = ok && o.zoom > 0.05 && o.zoom <= 16;
        } else if (a == QLatin1String("--rotate") && i + 1 < args.size()) {
            o.rotation = args[++i].toInt(&ok);
            // Leaves 0, 90, 180 and 270; 45, -90 and 360 are refused.
            ok = ok && o.rotation % 90 == 0 && o.rotation >= 0 && o.rotation < 360;
        } else if (request && a == QLatin1String("--keys")) {
            o.keys = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            return false;
        } else {
            free << a;
        }
        if (!ok) return false;
    }
    if (free.size() != (request ? 3 : 1)) return false;
    o.file = free[0];
    if (request) {
        o.name = free[1];
        o.value = free[2];
    }
    return true;
}

// A main view of the document, settled at the options' zoom and rotation,
// with the page's field items made over its page item.
class FieldViewSession {
public:
    // Brings the view to the wanted rotation, zoom and page in that order, waiting after each
    // change so that the next one starts from a view at rest. The members below are ready for use
    // only after it has returned true.
    bool Open(const FieldViewOptions& o)
    {
        try {
            auto document = std::make_unique<PdfDocument>(o.file, QString(), nullptr);
            if (o.page > document->GetPageCount()) {
                PrintError(QStringLiteral("the document has %1 pages").arg(document->GetPageCount()));
                return false;
            }
            document->SetCurrentPageNo(1);
            // This pointer and the renderer's are read before release() gives the document up to
            // Create. From then on this class does not own the document and deletes only the view.
            pdf = document.get();
            renderer = document->GetRenderer();
            view.reset(MainDocView::Create(document.release(), nullptr, nullptr));
        } catch (const Bast::Errors& e) {
            PrintError(o.file + QStringLiteral(": ") + ErrorsToQString(e));
            return false;
        }
        view->resize(QSize(1000, 1000));
        view->show();
        view->Initialize();
        bool ok = Settle();
        // One call for each quarter turn, so 270 makes three. Once a wait has failed, ok skips the
        // remaining steps down to the message.
        for (int turn = 0; ok && turn < o.rotation / 90; ++turn) view->RotateCW();
        ok = ok && Settle();
        if (ok) view->SetZoom(o.zoom, false);
        ok = ok && Settle();
        // No jump is started when the view is already on the page.
        if (ok && o.page != view->GetCurrentPageNo()) {
            view->GoToPage(o.page);
            ok = Settle();
        }
        if (!ok) {
            PrintError(QStringLiteral("the view did not settle"));
            return false;
        }
        // Looked up last, after the view has stopped changing.
        pageItem = view->GetPageItem(o.page);
        if (pageItem == nullptr) return false;
        try {
            MakeItems(o);
        } catch (const Bast::Errors& e) {
            PrintError(ErrorsToQString(e));
            return false;
        }
        QCoreApplication::processEvents();
        return true;
    }
    // The items the view's controller made for the page, each with its
    // field's index in the page's field list.
    void MakeItems(const FieldViewOptions& o)
    {
        const auto page = pdf->GetPdfPage(o.page);
        const QVector<AcroFormPtr> fields = page->GetFormFields();
        for (AcroFormFieldItem* item : pageItem->GetFormFieldItems()) {
            int index = -1;
            // Fields are compared by value and not by pointer, as the list was read separately
            // from the items. The first equal field gives the index, and -1 stays when none is
            // equal.
            for (int i = 0; i < fields.size() && index < 0; ++i)
                if (fields[i] && *fields[i] == *item->GetField()) index = i;
            items.emplace_back(index, item);
        }
    }
    ~FieldViewSession() { view.reset(); }
    // The view counts as settled when the renderer is idle, the visible and the predicted pages
    // are drawn and no jump is waiting. This is tested twice with the queued events handled in
    // between, because those events can start new work. Each of the two waits may last 120
    // seconds.
    bool Settle()
    {
        const auto settled = [&] {
            return renderer->IsIdle() && view->AreVisiblePagesCurrent() && view->AllPredictionRendered() &&
                   !view->IsJumpPending();
        };
        if (!FieldWaitUntil(settled, 120000)) return false;
        QCoreApplication::processEvents();
        return FieldWaitUntil(settled, 120000);
    }
    // The item's rectangle in the view's viewport pixels.
    QRect ViewRect(const AcroFormFieldItem& item) const
    {
        // The item's rectangle, moved by its position, lies in the coordinates of the forms layer;
        // the layer maps it to the scene, and the graphics view maps that to viewport pixels.
        // Mapping yields polygons because the page may be turned, and boundingRect makes an
        // upright rectangle of the result.
        const QGraphicsItem* layer = AcroFormFieldItem::FormsLayerOf(pageItem);
        const QRectF inLayer = item.GetItemRect().translated(item.GetItemPosition());
        const QPolygonF scene = layer->mapToScene(inLayer);
        return view->GetGraphicsView()->mapFromScene(scene).boundingRect();
    }

    PdfDocument* pdf = nullptr;
    Renderer* renderer = nullptr;
    // The owning member. The raw pointers around it lead into what it shows, so they must not be
    // used once it is reset.
    std::unique_ptr<MainDocView> view;
    BasicPageItem* pageItem = nullptr;
    // Owned by the page item.
    std::vector<std::pair<int, AcroFormFieldItem*>> items;
};

// Prints one line per item: page, index, kind, name, x, y, width, height and state. The rectangle
// is in viewport pixels at the chosen zoom and rotation, and the index is -1 for an item whose
// field was not found in the page's list.
int RunFieldItems(Application&, const QStringList& args)
{
    FieldViewOptions o;
    if (!ParseFieldViewOptions(args, false, o)) return 2;
    FieldViewSession session;
    if (!session.Open(o)) return 1;
    for (const auto& [i, item] : session.items) {
        const QRect r = session.ViewRect(*item);
        const AcroFormPtr& f = item->GetField();
        std::printf("%u %d %s %s %d %d %d %d %s\n", o.page, i, FormFieldKindName(f->GetType()).toUtf8().constData(),
                    f->GetName().toUtf8().constData(), r.x(), r.y(), r.width(), r.height(),
                    f->IsReadOnly() ? "readonly" : "enabled");
    }
    return 0;
}

// Masks the value of a text field that has the Password flag, so that it does not land in the
// output. Fields of other kinds keep their value.
QString RequestValueText(const AcroFormPtr& f, const QString& value)
{
    if (const auto text = std::dynamic_pointer_cast<TextAcroForm>(f))
        if (text->GetFlag(TextAcroForm::Password)) return QStringLiteral("***");
    return value;
}

// Plays one user action on the named field's item and prints the requests the item makes in
// answer. The handlers connected here just print; they do not apply the request to the document.
// An action that leads to no request prints nothing and still returns 0.
int RunFieldRequest(Application&, const QStringList& args)
{
    FieldViewOptions o;
    if (!ParseFieldViewOptions(args, true, o)) return 2;
    FieldViewSession session;
    if (!session.Open(o)) return 1;
    AcroFormFieldItem* target = nullptr;
    // There is no break: if several items on the page carry the name, the last one becomes the
    // target.
    for (const auto& [index, item] : session.items)
        if (item->GetField()->GetName() == o.name) target = item;
    if (target == nullptr) {
        PrintError(QStringLiteral("no field item named %1 on page %2").arg(o.name).arg(o.page));
        return 1;
    }
    const AcroFormPtr field = target->GetField();
    const auto print = [&](const char* kind, const QString& value) {
        std::printf("request %s %s %s\n", kind, field->GetName().toUtf8().constData(),
                    RequestValueText(field, value).toUtf8().constData());
        std::fflush(stdout);
    };
    // The casts choose the signal by the item's class. The handlers have to be in place before the
    // input below, because sendEvent delivers it at once and a request made then would be missed.
    if (auto* text = qobject_cast<TextEditFormFieldMainViewItem*>(target))
        QObject::connect(text, &TextEditFormFieldMainViewItem::TextChanged,
                         [&](const TextAcroFormPtr&, const QString& v) { print("text", v); });
    // The signal brings the field but no new state, so VALUE from the command line is printed
    // back. The same holds for radio buttons.
    if (auto* check = qobject_cast<CheckBoxFormFieldMainViewItem*>(target))
        QObject::connect(check, &CheckBoxFormFieldMainViewItem::ChangeStateRequested,
                         [&](const CheckBoxAcroFormPtr&) { print("toggle", o.value); });
    if (auto* radio = qobject_cast<RadioButtonFormFieldMainViewItem*>(target))
        QObject::connect(radio, &RadioButtonFormFieldMainViewItem::ChangeStateRequested,
                         [&](const RadioButtonAcroFormPtr&) { print("toggle", o.value); });

    if (auto* combo = qobject_cast<ComboBoxFormFieldMainViewItem*>(target))
        QObject::connect(combo, &ComboBoxFormFieldMainViewItem::SelectionChanged,
                         [&](const ComboBoxAcroFormPtr& f, const ComboBoxSelection& s) {
                             const QStringList options = f->GetOptionTexts();
                             // With type 1 and an index inside the list, the option's text is
                             // shown: index 2 of five options gives the third. In the other cases
                             // it is the text that the selection itself carries.
                             print("choice", s.type == 1 && s.index >= 0 && s.index < options.size() ? options[s.index]
                                                                                                  : s.text);
                         });
    if (auto* list = qobject_cast<ListFormFieldMainViewItem*>(target))
        QObject::connect(list, &ListFormFieldMainViewItem::SelectionChanged,
                         [&](const ListBoxAcroFormPtr& f, const QVector<int>& rows) {
                             const QStringList options = f->GetOptionTexts();
                             QStringList shown;
                             // A row outside the options becomes an empty string and keeps its
                             // place: rows 0 and 9 of the options A, B and C print "A|".
                             for (const int r : rows) shown << (r >= 0 && r < options.size() ? options[r] : QString());
                             print("choice", shown.join(QLatin1Char('|')));
                         });

    QWidget* viewport = session.view->GetGraphicsView()->viewport();
    const QPoint centre = session.ViewRect(*target).center();
    if (auto* text = qobject_cast<TextEditFormFieldMainViewItem*>(target)) {
        // With --keys the item is activated directly and no mouse event is sent.
        if (o.keys) {
            target->SetActive(true);
        } else {
            FieldClick(viewport, centre);
        }
        QCoreApplication::processEvents();
        QWidget* editor = text->GetEditor();
        // With everything selected, the first typed character replaces the old text. An empty
        // VALUE types nothing, so the old text is not replaced.
        if (auto* line = text->GetLineEdit()) line->selectAll();
        if (auto* many = text->GetTextEdit()) many->selectAll();
        if (editor != nullptr && !o.value.isEmpty()) {
            // Key events straight to the editor: the typed characters, as
            // the proxy hands them on.
            for (const QChar c : o.value) {
                // The key code is 0 because the edits insert the event's text; no key has to be
                // found for a character.
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(editor, &press);
            }
        }
        // Leaving the field: the focus goes back to the view.
        session.view->GetGraphicsView()->scene()->setFocusItem(nullptr);
        text->GetProxy()->clearFocus();
        QCoreApplication::processEvents();
        // The condition is never true, so this is a plain delay of 50 ms, in which timers started
        // by leaving the field can still fire.
        FieldWaitUntil([] { return false; }, 50);
    } else if (auto* button = dynamic_cast<StateButtonFormFieldMainViewItem*>(target)) {
        if (o.keys) {
            target->SetActive(true);
            QCoreApplication::processEvents();
            // The three keys are sent one after another, so a "request toggle" line appears for
            // each one that the item answers.
            for (int key : {Qt::Key_Space, Qt::Key_Enter, Qt::Key_Return}) {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                session.view->GetGraphicsView()->scene()->sendEvent(button->GetWidgetItem(), &press);
            }
        } else {
            FieldClick(viewport, centre);
        }
        QCoreApplication::processEvents();
    } else if (auto* combo = qobject_cast<ComboBoxFormFieldMainViewItem*>(target)) {
        ComboBoxItem::FrontComboBoxTextEditWidget* front = combo->GetFrontEdit();
        // --keys applies only when the combo's own edit accepts typing. A read-only edit takes the
        // other branch and is answered through the drop-down list, as without --keys.
        if (o.keys && !front->isReadOnly()) {
            front->setFocus();
            front->selectAll();
            for (const QChar c : o.value) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(front, &press);
            }
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(front, &enter);
        } else {
            combo->ExpandCollapseListView();
            QCoreApplication::processEvents();
            QListWidget* list = combo->GetDropDown();
            // VALUE must equal the whole text of a row; without such a row nothing is clicked.
            const auto found = list->findItems(o.value, Qt::MatchExactly);
            if (!found.isEmpty()) {
                // Scrolled first, because visualItemRect gives a place in the list's viewport, and
                // a row outside that could not be hit.
                list->scrollToItem(found.front());
                FieldClick(list->viewport(), list->visualItemRect(found.front()).center());
            }
        }
        QCoreApplication::processEvents();
    } else if (auto* listItem = qobject_cast<ListFormFieldMainViewItem*>(target)) {
        QListWidget* list = listItem->GetListWidget();
        // VALUE may name several rows: "A|C" clicks A and then C, and names that are not in the
        // list are passed over. The clicks carry no modifier keys, so the list's selection mode
        // decides whether A stays selected when C is clicked.
        for (const QString& v : o.value.split(QLatin1Char('|'))) {
            const auto found = list->findItems(v, Qt::MatchExactly);
            if (found.isEmpty()) continue;
            list->scrollToItem(found.front());
            FieldClick(list->viewport(), list->visualItemRect(found.front()).center());
        }
        QCoreApplication::processEvents();
    } else {
        FieldClick(viewport, centre);
        QCoreApplication::processEvents();
    }
    return 0;
}

// The push button named, on the page it lies on: the page for the options.
bool FindPushButtonPage(FieldViewOptions& o, const QString& button)
{
    // This document serves the search alone and is closed when the block ends, before the session
    // opens the file again.
    try {
        PdfDocument probe(o.file, QString(), nullptr);
        const AcroFormPtr f = FindFieldNamed(probe, button);
        // The cast gives null both for a missing field and for one of another kind, so one message
        // covers the two.
        if (!std::dynamic_pointer_cast<PushButtonAcroForm>(f)) {
            PrintError(QStringLiteral("no push button named %1").arg(button));
            return false;
        }
        o.page = f->GetPageNo();
    } catch (const Bast::Errors& e) {
        PrintError(o.file + QStringLiteral(": ") + ErrorsToQString(e));
        return false;
    }
    return true;
}

// Returns a pointer that the session's page item still owns, or null after printing the reason, so
// that callers just return 1.
PushButtonFormFieldMainViewItem* FindPushItem(const FieldViewSession& session, const QString& button)
{
    for (const auto& [index, item] : session.items)
        if (auto* p = qobject_cast<PushButtonFormFieldMainViewItem*>(item))
            if (p->GetField()->GetName() == button) return p;
    PrintError(QStringLiteral("the button %1 has no item").arg(button));
    return nullptr;
}

// A press and a release at the centre of the button's widget.
void ClickPushItem(PushButtonFormFieldMainViewItem* push)
{
    PushButtonWidgetItem* w = push->GetWidgetItem();
    QGraphicsScene* scene = w->scene();
    // The scene sends both events straight to the widget item, so the click does not depend on the
    // button lying in the visible part of the view.
    for (const QEvent::Type type : {QEvent::GraphicsSceneMousePress, QEvent::GraphicsSceneMouseRelease}) {
        QGraphicsSceneMouseEvent e(type);
        e.setButton(Qt::LeftButton);
        // In the item's own coordinates, which boundingRect uses too.
        e.setPos(w->boundingRect().center());
        scene->sendEvent(w, &e);
    }
}

// Clicks a reset button's item; its reset-form action runs on the document,
// which is then saved to OUT.
int RunResetFields(Application&, const QStringList& args)
{
    QString out, button;
    FieldViewOptions o;
    for (int i = 2; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--button") && i + 1 < args.size()) button = args[++i];
        else if (o.file.isEmpty()) o.file = a;
        else if (out.isEmpty()) out = a;
        else return 2;
    }
    if (o.file.isEmpty() || out.isEmpty() || button.isEmpty()) return 2;
    if (!FindPushButtonPage(o, button)) return 1;
    FieldViewSession session;
    if (!session.Open(o)) return 1;
    PushButtonFormFieldMainViewItem* push = FindPushItem(session, button);
    if (push == nullptr) return 1;
    bool ran = false;
    // Connected before the click, so that an action that ends while the click is still being
    // handled is noticed as well.
    QObject::connect(session.view->GetFormFieldsController(), &MainViewFormFieldsController::PushButtonActionEnded,
                     [&](const PushButtonAcroFormPtr&) { ran = true; });
    // The reset is what was asked for, on a signed document too.
    const auto oldAsker = QuestionMessageDialog::SetAsker(
        [](const QString&, int, int, const QString&, QWidget*) { return int(QuestionMessageDialog::Yes); });
    ClickPushItem(push);
    QCoreApplication::processEvents();
    // The asker is set through a static function and would stay in force after this command, so
    // the earlier one is put back before the returns below.
    QuestionMessageDialog::SetAsker(oldAsker);
    // Looked at after one round of events, without a timed wait. OUT is written only if the action
    // has ended by then.
    if (!ran) {
        PrintError(QStringLiteral("%1 reset nothing").arg(button));
        return 1;
    }
    Bast::Errors errors;
    session.pdf->SaveTo(out, &errors);
    if (!errors.empty()) {
        PrintError(out + QStringLiteral(": ") + ErrorsToQString(errors));
        return 1;
    }
    return 0;
}

// Clicks a submit button's item. The question is answered as --answer says
// (yes by default), and only when --confirm names the exact target; every
// message shown goes to standard error as "message: TEXT".
int RunSubmit(Application&, const QStringList& args)
{
    QString button, confirm, answer = QStringLiteral("yes");
    int timeoutMs = 0;
    FieldViewOptions o;
    for (int i = 2; i < args.size(); ++i) {
        const QString& a = args[i];
        bool ok = true;
        if (a == QLatin1String("--button") && i + 1 < args.size()) button = args[++i];
        else if (a == QLatin1String("--confirm") && i + 1 < args.size()) confirm = args[++i];
        else if (a == QLatin1String("--answer") && i + 1 < args.size()) answer = args[++i];
        else if (a == QLatin1String("--timeout") && i + 1 < args.size()) {
            timeoutMs = args[++i].toInt(&ok);
            // Milliseconds from 1 to 600000; timeoutMs stays 0 when the option is absent.
            ok = ok && timeoutMs > 0 && timeoutMs <= 600000;
        } else if (o.file.isEmpty() && !a.startsWith(QLatin1String("--"))) o.file = a;
        else return 2;
        if (!ok) return 2;
    }
    static const QStringList answers{QStringLiteral("yes"), QStringLiteral("no"), QStringLiteral("cancel")};
    if (o.file.isEmpty() || button.isEmpty() || confirm.isEmpty() || !answers.contains(answer)) return 2;
    if (!FindPushButtonPage(o, button)) return 1;
    FieldViewSession session;
    if (!session.Open(o)) return 1;
    PushButtonFormFieldMainViewItem* push = FindPushItem(session, button);
    if (push == nullptr) return 1;

    const auto say = [](const QString& text) {
        // Line breaks become " | ", so that one message is one line of output. A copy is made
        // because replace changes the string it works on.
        std::fprintf(stderr, "message: %s\n", QString(text).replace(QLatin1Char('\n'), QLatin1String(" | ")).toUtf8().constData());
    };
    ErrorMessageDialog::SetDisplay([say](const QString& text, QWidget*) { say(text); });
    InfoMessageDialog::SetDisplay([say](const QString& text, QWidget*) { say(text); });
    Model::PDF::SetSubmitConfirmFunction([&](const QString& target, const QString&, QWidget*) {
        // The comparison is exact, so even a missing final slash is a mismatch. Such a target is
        // answered No, whatever --answer says.
        if (target != confirm) {
            PrintError(QStringLiteral("the target is %1, not the URL confirmed").arg(target));
            return int(QuestionMessageDialog::No);
        }
        if (answer == QLatin1String("yes")) return int(QuestionMessageDialog::Yes);
        return int(answer == QLatin1String("no") ? QuestionMessageDialog::No : QuestionMessageDialog::Cancel);
    });
    Model::PDF::SubmitAction::SetTransferTimeout(timeoutMs);

    bool ended = false, submission = false;
    QString line;
    MainViewFormFieldsController* controller = session.view->GetFormFieldsController();
    // Keeps the result as one line to print later. It does not end the wait below;
    // PushButtonActionEnded does that through ended.
    QObject::connect(controller, &MainViewFormFieldsController::SubmissionEnded,
                     [&](const PushButtonAcroFormPtr&, int outcome, int status, const QString& text) {
                         submission = true;
                         if (outcome == Model::PDF::SubmitAction::Sent) line = QStringLiteral("sent %1").arg(status);
                         else if (outcome == Model::PDF::SubmitAction::Refused) line = QStringLiteral("refused ") + text;
                         else line = QStringLiteral("failed ") + QString(text).replace(QLatin1Char('\n'), QLatin1String(" | "));
                     });
    QObject::connect(controller, &MainViewFormFieldsController::PushButtonActionEnded,
                     [&](const PushButtonAcroFormPtr&) { ended = true; });
    ClickPushItem(push);
    // The wait has to outlast the transfer's own timeout: --timeout 5000 gives 20000 ms, and no
    // --timeout gives 45000 ms.
    const int limit = (timeoutMs > 0 ? timeoutMs : 30000) + 15000;
    const bool done = FieldWaitUntil([&] { return ended; }, limit);
    // Becomes 1 when the submission does not end or the view is left busy. A refused or failed
    // submission is told by the printed line alone.
    int rc = 0;
    if (!done) {
        PrintError(QStringLiteral("the submission did not end"));
        rc = 1;
    } else if (!submission) {
        line = QStringLiteral("refused not a submit-form action");
    }
    if (!line.isEmpty()) std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
    if (session.view->GetInteractionMode().busy != 0) {
        PrintError(QStringLiteral("the view is still busy"));
        rc = 1;
    }
    // The confirm function refers to confirm and answer, locals of this function, so it has to be
    // removed before they are gone. The two display functions are cleared along with it.
    Model::PDF::SetSubmitConfirmFunction({});
    InfoMessageDialog::SetDisplay({});
    ErrorMessageDialog::SetDisplay({});
    return rc;
}

}  // namespace

// Stdout carries the result line, so the logger's redirect is switched off before RunProgram
// starts anything. A 2 comes from RunSubmit when the arguments do not fit; the usage text is then
// printed and the code passed on. The three functions below follow the same pattern, each with its
// own command.
int FieldSubmitCommand(int argc, char** argv)
{
    MessagesLogger::SetRedirectStdout(false);
    const int rc = RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), RunSubmit});
    if (rc == 2)
        std::fprintf(stderr, "usage: tavro-qt submit FILE --button NAME --confirm URL [--answer yes|no|cancel] "
                             "[--timeout MS]\n");
    return rc;
}

int FieldResetCommand(int argc, char** argv)
{
    MessagesLogger::SetRedirectStdout(false);
    const int rc = RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), RunResetFields});
    if (rc == 2) std::fprintf(stderr, "usage: tavro-qt reset FILE OUT --button NAME\n");
    return rc;
}

int FieldItemsCommand(int argc, char** argv)
{
    MessagesLogger::SetRedirectStdout(false);
    const int rc = RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), RunFieldItems});
    // Goes to stderr, so that a script reading the field list from stdout does not get usage text
    // in it.
    if (rc == 2) std::fprintf(stderr, "usage: tavro-qt fields FILE [--page N] [--zoom Z] [--rotate R]\n");
    return rc;
}

int FieldRequestCommand(int argc, char** argv)
{
    MessagesLogger::SetRedirectStdout(false);
    const int rc = RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), RunFieldRequest});
    if (rc == 2) std::fprintf(stderr, "usage: tavro-qt field-request FILE NAME VALUE [--keys]\n");
    return rc;
}

}  // namespace TavroQt
