/*
 * Drives the outline, attachments, annotations and features panels and prints their contents and
 * reactions as text. The first three open the file in a main window through OpenInMainWindow; the
 * features panel is created on its own. The functions that act on a panel replace its dialogs with
 * hooks first, so that questions are answered from the arguments and the outcome is printed. Trees
 * are filled with FinishFilling before they are read, and they are walked with a work list instead
 * of recursion. Rows named on the command line count from 1.
 */
#include "tools/qt/SidePanelCommands.h"
#include "tools/qt/CommandText.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

#include "Qira/Main/MainController.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/FileDialogs.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Main/Application.h"
#include "Qira/Main/Startup.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Annotations/annotationcontroller.h"
#include "Qira/Panels/AnnotationsPanel.h"
#include "Qira/Panels/AttachmentsPanel.h"
#include "Qira/Panels/CommentThreads.h"
#include "Qira/Panels/FeaturesPanel.h"
#include "Qira/Dialogs/ResDownloader.h"
#include "Qira/Options/CommonUIOptions.h"
#include <QFocusEvent>
#include <QMenu>
#include "Qira/Panels/BookmarksPanel.h"
#include "Qira/Annotations/desktopurlrecorder.h"
#include <QSortFilterProxyModel>
#include <QTableView>
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/MainWindow.h"
#include "Qira/Wrappers/DocumentActions.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "tools/qt/PanelCommands.h"

using namespace Corvane::Qira;

namespace TavroQt {

namespace {

// "I.J.K": 1-based positions from the top level down.
QVector<int> ParseRowPath(const QString& text)
{
    // "2.1.3" gives {2, 1, 3}. One bad part spoils the whole path: "2.0", "2..1" and an empty text
    // all give an empty list, for which FindRow finds no row.
    QVector<int> out;
    for (const QString& part : text.split(QLatin1Char('.'))) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || n < 1) return {};
        out.append(n);
    }
    return out;
}

// The row at path, its ancestors expanded (and filled) on the way.
QTreeWidgetItem* FindRow(BookmarksPanel& panel, const QVector<int>& path)
{
    // A null at stands for the level above the top rows. For "2.1" the loop takes top row 1
    // (counted from 0), expands it, and then takes its child 0. The row found is not expanded
    // itself.
    QTreeWidget* tree = panel.GetTree();
    QTreeWidgetItem* at = nullptr;
    for (int i = 0; i < path.size(); ++i) {
        if (at != nullptr) {
            // The kids of a row are filled in on expansion, so the parent has to be opened and the
            // filling finished before its children are counted.
            at->setExpanded(true);
            panel.FinishFilling();
        }
        const int count = at != nullptr ? at->childCount() : tree->topLevelItemCount();
        // Positions count from 1, so a path value equal to the count is still the last row.
        if (path[i] > count) return nullptr;
        at = at != nullptr ? at->child(path[i] - 1) : tree->topLevelItem(path[i] - 1);
    }
    return at;
}

void ExpandAll(BookmarksPanel& panel)
{
    panel.FinishFilling();
    QTreeWidget* tree = panel.GetTree();
    // Depth first with a work list: every row with kids is expanded and its
    // kids filled in before they are visited.
    std::vector<QTreeWidgetItem*> work;
    // Pushed from last to first, because the list is emptied from its end and the first row should
    // come off first.
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i) work.push_back(tree->topLevelItem(i));
    while (!work.empty()) {
        QTreeWidgetItem* item = work.back();
        work.pop_back();
        // Asks the model, since the item may have no child items before it was expanded.
        if (static_cast<PdfBookmarkItemView*>(item)->GetModel()->HasKids()) {
            item->setExpanded(true);
            panel.FinishFilling();
        }
        for (int i = item->childCount() - 1; i >= 0; --i) work.push_back(item->child(i));
    }
}

// A destination page of the row itself comes first, with 0 meaning it has none. Only then is the
// row's action resolved, which may lead to a page, to another kind of action or to nothing.
QString RowTarget(PdfBookmarkItemView& row, PdfDocument& document)
{
    const quint32 page = row.GetDestinationPageNo();
    if (page != 0) return QStringLiteral("page %1").arg(page);
    const DocumentActionTarget target = ResolveDocumentAction(row.GetLibraryAction(), &document);
    if (target.kind == DocumentActionTarget::None) return QStringLiteral("none");
    if (target.kind == DocumentActionTarget::Page) return QStringLiteral("page %1").arg(target.pageNo);
    return QStringLiteral("action ") + (target.typeName.isEmpty() ? QStringLiteral("-") : target.typeName);
}

// Prints the tree as it stands, without expanding anything. Each work entry carries its path and
// depth, so no way back to the parent is needed.
void PrintRows(BookmarksPanel& panel, PdfDocument& document)
{
    QTreeWidget* tree = panel.GetTree();
    struct Entry {
        QTreeWidgetItem* item;
        QString path;
        int depth;
    };
    std::vector<Entry> work;
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i)
        work.push_back({tree->topLevelItem(i), QString::number(i + 1), 0});
    while (!work.empty()) {
        const Entry e = work.back();
        work.pop_back();
        // The cast is unchecked and holds as long as the tree contains nothing but
        // PdfBookmarkItemView rows.
        auto* row = static_cast<PdfBookmarkItemView*>(e.item);
        // Marks a row whose kids are not listed because it is closed. "+ " in front of the path
        // tells it from a row without kids.
        const bool closedWithKids = row->GetModel()->HasKids() && !e.item->isExpanded();
        // The second child of top row 3, titled Intro and leading to page 7, is printed as "  3.2
        // Intro -> page 7".
        PrintLine(QString(e.depth * 2, QLatin1Char(' ')) + (closedWithKids ? QStringLiteral("+ ") : QString()) + e.path +
              QLatin1Char(' ') + row->GetTitle() + QStringLiteral(" -> ") + RowTarget(*row, document));
        // Kids of a closed row are left out even if they were filled in earlier.
        if (!e.item->isExpanded()) continue;
        for (int i = e.item->childCount() - 1; i >= 0; --i)
            work.push_back({e.item->child(i), e.path + QLatin1Char('.') + QString::number(i + 1), e.depth + 1});
    }
}

}  // namespace

// Expansions come first, then the listing, then the clicks, whatever order the options had. A
// click may open further ancestors on its way to the row, but the listing has been printed by
// then.
int OutlinePanelCommand(MainController& controller, const QStringList& args)
{
    QStringList expand, click;
    QString file;
    for (int i = 2; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QLatin1String("--outline")) continue;
        if (args[i] == QLatin1String("--expand") && hasValue) expand << args[++i];
        else if (args[i] == QLatin1String("--click") && hasValue) click << args[++i];
        else if (!args[i].startsWith(QLatin1Char('-')) && file.isEmpty()) file = args[i];
        else return 2;
    }
    if (file.isEmpty()) return 2;
    if (!OpenInMainWindow(controller, file)) return 1;
    MainWindow* window = controller.GetMainWindow();
    MainDocView* view = controller.GetCurrentView();
    auto* document = qobject_cast<PdfDocument*>(view->GetDocument());
    BookmarksPanel* panel = window->GetLeftSidePanels()->GetBookmarksPanel();
    // The view's document is cast to PdfDocument, so a view over something else ends here.
    if (document == nullptr || panel == nullptr) return 1;
    panel->FinishFilling();
    for (const QString& e : expand) {
        if (e == QLatin1String("all")) {
            ExpandAll(*panel);
            continue;
        }
        // A malformed path and a row that does not exist both come back as null and give the usage
        // error.
        QTreeWidgetItem* row = FindRow(*panel, ParseRowPath(e));
        if (row == nullptr) return 2;
        row->setExpanded(true);
        panel->FinishFilling();
    }
    // Prints what would be confirmed and answers no, so the action is refused. It has to be in
    // place before the first click.
    SetActionConfirmFunction([](const DocumentActionTarget& target, QWidget*) {
        PrintLine(QStringLiteral("confirm %1 %2").arg(target.typeName, target.target));
        return false;
    });
    PrintRows(*panel, *document);
    for (const QString& c : click) {
        QTreeWidgetItem* row = FindRow(*panel, ParseRowPath(c));
        if (row == nullptr) return 2;
        bool moved = false;
        // Connected anew for each click, because the handler refers to a flag that lives for one
        // round only.
        QObject::connect(panel, &BookmarksPanel::BookmarkItemClicked, panel, [&moved](quint32) { moved = true; });
        panel->GoToPage(row);
        SettleEvents();
        // The null method drops each connection of this signal whose receiver is the panel, so no
        // handler keeps a reference to moved after this round.
        QObject::disconnect(panel, &BookmarksPanel::BookmarkItemClicked, panel, nullptr);
        // Read after the events have settled, so it is the page the view arrived at, not the one
        // the signal carried.
        if (moved) PrintLine(QStringLiteral("goto %1").arg(view->GetCurrentPageNo()));
    }
    SetActionConfirmFunction({});
    std::fflush(stdout);
    window->close();
    return 0;
}

namespace {

// Null means either that the file did not open or that there is no such panel; the callers treat
// both as exit 1.
AttachmentsPanel* ShownAttachments(MainController& controller, const QString& file)
{
    if (!OpenInMainWindow(controller, file)) return nullptr;
    return controller.GetMainWindow()->GetLeftSidePanels()->GetAttachmentsPanel();
}

// Line breaks in an error become blanks, so each result stays on one line.
void PrintReport(const QVector<AttachmentExportResult>& report)
{
    for (const AttachmentExportResult& r : report)
        PrintLine(r.error.isEmpty() ? QStringLiteral("written ") + r.path
                                : QStringLiteral("error %1 %2").arg(r.path, QString(r.error).replace(QLatin1Char('\n'), QLatin1Char(' '))));
}

// Each operation is matched by its word and its exact argument count, and whatever fits none of
// them falls through to 2. The three branches share the controller, which lives until the function
// returns.
int RunAttach(Application&, const QStringList& args)
{
    if (args.size() < 5) return 2;
    const QString file = args[2], op = args[3];
    // Turns the row counted from 1 into an index from 0. With --save-all this word is the folder
    // and row goes unused.
    const int row = args[4].toInt() - 1;
    MainController controller;
    if (op == QLatin1String("--export") && args.size() == 6) {
        AttachmentsPanel* panel = ShownAttachments(controller, file);
        if (panel == nullptr) return 1;
        const QString out = QFileInfo(args[5]).absoluteFilePath();
        // The chooser answers with OUT; its overwrite question counts as asked.
        SetSaveFileNameFunction([out](QWidget*, const QString&, const QString&) { return out; });
        // Has to come after ShownAttachments, because OpenInMainWindow installs a display of its
        // own and would replace this one. out is captured by value, so the hook does not depend on
        // the local that held it.
        ErrorMessageDialog::SetDisplay([out](const QString& text, QWidget*) {
            PrintLine(QStringLiteral("error %1 %2").arg(out, QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
        });
        const QString written = panel->ExportRow(row);
        if (!written.isEmpty()) PrintLine(QStringLiteral("written ") + written);
        SetSaveFileNameFunction({});
        // An empty name from ExportRow is the sign that nothing was written.
        return written.isEmpty() ? 1 : 0;
    }
    if (op == QLatin1String("--save-all") && args.size() == 5) {
        AttachmentsPanel* panel = ShownAttachments(controller, file);
        if (panel == nullptr) return 1;
        const QString dir = QFileInfo(args[4]).absoluteFilePath();
        // The folder question and the final report are both answered by hooks, so Save All runs
        // through without a dialog.
        SetAttachmentFolderFunction([dir](QWidget*) { return dir; });
        QVector<AttachmentExportResult> report;
        SetAttachmentReportFunction([&report](const QVector<AttachmentExportResult>& r, QWidget*) { report = r; });
        // report is printed right after this call, so it relies on the hook being called before
        // trigger() returns.
        panel->GetSaveAllAction()->trigger();
        PrintReport(report);
        SetAttachmentFolderFunction({});
        SetAttachmentReportFunction({});
        // One failed attachment makes the result 1, even if the others were written.
        for (const auto& r : report)
            if (!r.error.isEmpty()) return 1;
        return 0;
    }
    if (op == QLatin1String("--open") && args.size() == 7 && args[5] == QLatin1String("--answer")) {
        const bool yes = args[6] == QLatin1String("yes");
        // The answer is checked before the file is opened, so a wrong word costs nothing.
        if (!yes && args[6] != QLatin1String("no")) return 2;
        AttachmentsPanel* panel = ShownAttachments(controller, file);
        if (panel == nullptr) return 1;
        // Created before the row is opened, so that it is there when an address is handed to the
        // desktop.
        DesktopUrlRecorder recorder;
        // The question is answered the same way however often it is asked.
        QuestionMessageDialog::SetAsker([yes](const QString&, int, int, const QString&, QWidget*) {
            return yes ? int(QuestionMessageDialog::Yes) : int(QuestionMessageDialog::No);
        });
        panel->OpenRow(row);
        QuestionMessageDialog::SetAsker({});
        for (const QUrl& url : recorder.GetOpened()) PrintLine(QStringLiteral("opened ") + url.toString());
        // The copy's folder goes with the document: the tab is closed here.
        controller.GetMainWindow()->close();
        return 0;
    }
    return 2;
}

}  // namespace

int AttachmentsPanelCommand(MainController& controller, const QStringList& args)
{
    QString file;
    // -1 leaves the rows in the order the panel gave them.
    int column = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--attachments")) continue;
        // Sorting needs two words after it, the column and the direction. Without both it falls
        // through to the usage error.
        if (args[i] == QLatin1String("--sort") && i + 2 < args.size()) {
            bool ok = false;
            column = args[i + 1].toInt(&ok);
            // Columns run from 0 to 4, the same five that are printed below.
            if (!ok || column < 0 || column > 4) return 2;
            if (args[i + 2] == QLatin1String("desc")) order = Qt::DescendingOrder;
            else if (args[i + 2] != QLatin1String("asc")) return 2;
            // Steps over the two words just read; the loop's own ++i moves past the option.
            i += 2;
        } else if (!args[i].startsWith(QLatin1Char('-')) && file.isEmpty()) {
            file = args[i];
        } else {
            return 2;
        }
    }
    if (file.isEmpty()) return 2;
    AttachmentsPanel* panel = ShownAttachments(controller, file);
    if (panel == nullptr) return 1;
    if (column >= 0) panel->GetTable()->sortByColumn(column, order);
    // Rows are read through the proxy, not the model behind it, so they come out in the sorted
    // order.
    QSortFilterProxyModel* proxy = panel->GetProxy();
    for (int r = 0; r < proxy->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 5; ++c) cells << proxy->index(r, c).data(Qt::DisplayRole).toString();
        // The five cells are separated by tabs.
        PrintLine(cells.join(QLatin1Char('\t')));
    }
    std::fflush(stdout);
    controller.GetMainWindow()->close();
    return 0;
}

int AttachCommand(int argc, char** argv)
{
    MessagesLogger::SetRedirectStdout(false);
    const int rc = RunProgram(argc, argv, ProgramParts{DefaultLibrarySteps(), RunAttach});
    // Flushed here for all of RunAttach's ways out, which do not flush themselves.
    std::fflush(stdout);
    if (rc == 2)
        std::fprintf(stderr, "usage: tavro-qt attach FILE (--export ROW OUT | --save-all DIR | --open ROW --answer yes|no)\n");
    return rc;
}

namespace {

// Gives the name of the annotation's PDF subtype. Most match the constant, but StickyNote becomes
// "Text" and PopUp becomes "Popup". A type that is not listed gives "-".
QString SubtypeName(int type)
{
    switch (type) {
    case StickyNote: return QStringLiteral("Text");
    case Link: return QStringLiteral("Link");
    case FreeText: return QStringLiteral("FreeText");
    case Line: return QStringLiteral("Line");
    case Square: return QStringLiteral("Square");
    case Circle: return QStringLiteral("Circle");
    case Polygon: return QStringLiteral("Polygon");
    case PolyLine: return QStringLiteral("PolyLine");
    case Highlight: return QStringLiteral("Highlight");
    case Underline: return QStringLiteral("Underline");
    case Squiggly: return QStringLiteral("Squiggly");
    case StrikeOut: return QStringLiteral("StrikeOut");
    case Stamp: return QStringLiteral("Stamp");
    case Caret: return QStringLiteral("Caret");
    case Ink: return QStringLiteral("Ink");
    case PopUp: return QStringLiteral("Popup");
    case FileAttachment: return QStringLiteral("FileAttachment");
    case Sound: return QStringLiteral("Sound");
    case Movie: return QStringLiteral("Movie");
    case Screen: return QStringLiteral("Screen");
    case Watermark: return QStringLiteral("Watermark");
    default: return QStringLiteral("-");
    }
}

// Indexed by the review state and, for --request review, by the position of the button's action,
// so the order here has to follow both.
const char* const kReviewNames[] = {"Accepted", "Rejected", "Cancelled", "Completed", "None"};

// Keeps a place for an empty value, so that a printed line does not lose one of its parts.
QString OrDash(const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; }

// Works on its own copy of the text. A comment of two lines, "a" and "b", comes out as a\nb on a
// single line.
QString Escaped(QString text)
{
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
}

// Tells three cases apart: a name, "-" for an annotation without one, and "null" for no annotation
// at all.
QString NameOf(const AnnotationPtr& a) { return a ? OrDash(a->GetName()) : QStringLiteral("null"); }

// The comments in reading order with their depth.
std::vector<std::pair<CommentWidget*, int>> Comments(const CommentsTreeWidget& tree)
{
    // Walks the threads with a work list, pushing in reverse so that the first comes off first.
    // With a thread A that has a reply A1, followed by a thread B, the result is A at depth 0, A1
    // at depth 1 and B at depth 0.
    std::vector<std::pair<CommentWidget*, int>> out;
    std::vector<std::pair<CommentsBranchWidget*, int>> work;
    for (auto it = tree.GetThreads().rbegin(); it != tree.GetThreads().rend(); ++it) work.push_back({*it, 0});
    while (!work.empty()) {
        // A copy, not a reference, since pop_back ends the element that was read.
        const auto [b, depth] = work.back();
        work.pop_back();
        out.push_back({b->GetComment(), depth});
        for (auto it = b->GetReplies().rbegin(); it != b->GetReplies().rend(); ++it) work.push_back({*it, depth + 1});
    }
    return out;
}

}  // namespace

// Lists the comments first and then, if asked, presses one of a comment's controls and prints the
// signals the panel sends in return. ROW is the position in that listing, counted from 1 with
// replies included.
int AnnotationsPanelCommand(MainController& controller, const QStringList& args)
{
    QString file, request, requestArg;
    int requestRow = 0;
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--annotations")) continue;
        if (args[i] == QLatin1String("--request") && i + 2 < args.size()) {
            request = args[++i];
            // A word that is not a number becomes 0 and is refused by the check for rows below 1.
            requestRow = args[++i].toInt();
            // These two requests need one more word, the new text or the name of the state; the
            // others take none.
            if (request == QLatin1String("text") || request == QLatin1String("review")) {
                if (i + 1 >= args.size()) return 2;
                requestArg = args[++i];
            }
        } else if (!args[i].startsWith(QLatin1Char('-')) && file.isEmpty()) {
            file = args[i];
        } else {
            return 2;
        }
    }
    static const QStringList requests = {QStringLiteral("reply"), QStringLiteral("delete"), QStringLiteral("text"),
                                         QStringLiteral("review"), QStringLiteral("mark")};
    if (file.isEmpty() || (!request.isEmpty() && (!requests.contains(request) || requestRow < 1))) return 2;
    if (!OpenInMainWindow(controller, file)) return 1;
    MainWindow* window = controller.GetMainWindow();
    PDFAnnotationsPanel* panel = window->GetRightSidePanels()->GetPDFAnnotationsPanel();
    CommentsTreeWidget* tree = panel->GetCommentTree();
    if (tree == nullptr) return 1;
    // The tree has to be complete before it is walked, as the row numbers depend on it.
    tree->FinishFilling();
    const auto comments = Comments(*tree);
    for (const auto& [comment, depth] : comments) {
        const AnnotationPtr a = comment->GetAnnotation();
        const QString indent(depth * 2, QLatin1Char(' '));
        PrintLine(indent + QStringLiteral("%1 %2 author: %3 date: %4 review: %5 marked: %6")
                           .arg(SubtypeName(a->GetType()), NameOf(a), OrDash(comment->GetAuthorText()),
                                OrDash(comment->GetDateText()),
                                QLatin1String(kReviewNames[comment->GetReviewStateButton()->GetState()]),
                                comment->GetMarkedStateButton()->GetState() == StateMarked ? QStringLiteral("Marked")
                                                                                           : QStringLiteral("Unmarked")));
        const QString text = comment->GetText()->toPlainText();
        if (!text.isEmpty()) PrintLine(indent + QStringLiteral("> ") + Escaped(text));
    }
    if (!request.isEmpty()) {
        // Can be checked only now, when the number of comments is known. With three comments, row
        // 4 gives the usage error after the listing was printed.
        if (requestRow > int(comments.size())) return 2;
        CommentWidget* comment = comments[requestRow - 1].first;
        // The panel talks to a recorder here, not to the controller.
        if (AnnotationController* c = controller.GetCurrentView()->GetAnnotationController()) c->DisconnectAnnotationsPanel();
        // From here on the panel's request signals are printed. The handlers are connected before
        // the control is pressed, so that its signals are caught.
        QObject::connect(panel, &PDFAnnotationsPanel::AddReplyRequested, panel,
                         [](AnnotationPtr a) { PrintLine(QStringLiteral("AddReplyRequested ") + NameOf(a)); });
        QObject::connect(panel, &PDFAnnotationsPanel::DeleteRootAnnotationRequest, panel, [](AnnotationPtr a, int index) {
            PrintLine(QStringLiteral("DeleteRootAnnotationRequest %1 %2").arg(NameOf(a)).arg(index));
        });
        QObject::connect(panel, &PDFAnnotationsPanel::DeleteReplyRequested, panel,
                         [](AnnotationPtr a, AnnotationPtr parent, int index) {
                             PrintLine(QStringLiteral("DeleteReplyRequested %1 %2 %3").arg(NameOf(a), NameOf(parent)).arg(index));
                         });
        QObject::connect(panel, &PDFAnnotationsPanel::AnnotationCommentChangeRequested, panel,
                         [](AnnotationPtr a, const QString& text) {
                             PrintLine(QStringLiteral("AnnotationCommentChangeRequested %1 %2").arg(NameOf(a), Escaped(text)));
                         });
        QObject::connect(panel, &PDFAnnotationsPanel::ReviewStateSetRequest, panel, [](AnnotationPtr a, AnnotationReviewState s) {
            PrintLine(QStringLiteral("ReviewStateSetRequest %1 %2").arg(NameOf(a), QLatin1String(kReviewNames[s])));
        });
        QObject::connect(panel, &PDFAnnotationsPanel::MarkStateSetRequest, panel, [](AnnotationPtr a, AnnotationMarkedState s) {
            PrintLine(QStringLiteral("MarkStateSetRequest %1 %2")
                      .arg(NameOf(a), s == StateMarked ? QStringLiteral("Marked") : QStringLiteral("Unmarked")));
        });
        if (request == QLatin1String("reply")) {
            comment->GetReplyButton()->click();
        } else if (request == QLatin1String("delete")) {
            comment->GetDeleteButton()->click();
        } else if (request == QLatin1String("mark")) {
            comment->GetMarkedStateButton()->click();
        } else if (request == QLatin1String("review")) {
            // Upper and lower case do not matter: "accepted" finds position 0 and triggers action
            // 0. A name that is not in the list leaves -1 and gives the usage error.
            int state = -1;
            for (int i = 0; i < 5; ++i)
                if (requestArg.compare(QLatin1String(kReviewNames[i]), Qt::CaseInsensitive) == 0) state = i;
            if (state < 0) return 2;
            comment->GetReviewStateButton()->GetAction(state)->trigger();
        } else {
            // Typed, then the text loses its focus.
            comment->GetText()->setPlainText(requestArg);
            // The loss of focus is sent by hand, so it does not depend on the editor having had
            // the focus. sendEvent delivers at once and does not take the event over, which is why
            // it can live on the stack.
            QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(comment->GetText(), &out);
        }
        // Lets queued work run, so that signals sent late are still printed before the window
        // closes.
        SettleEvents();
    }
    std::fflush(stdout);
    window->close();
    return 0;
}

// Needs no document: the panel is built without a parent or a main window, from the content folder
// and the theme.
int FeaturesPanelCommand(const QStringList& args)
{
    QString content;
    UITheme theme = UITheme::Dark;
    for (int i = 2; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QLatin1String("--features")) continue;
        if (args[i] == QLatin1String("--content") && hasValue) content = args[++i];
        else if (args[i] == QLatin1String("--theme") && hasValue && args[i + 1] == QLatin1String("light")) theme = UITheme::Light, ++i;
        else if (args[i] == QLatin1String("--theme") && hasValue && args[i + 1] == QLatin1String("dark")) ++i;
        else return 2;
    }
    if (content.isEmpty()) return 2;
    // Theme and content folder are set before the panel is constructed, so that it finds both
    // while it builds its cells.
    CommonUIOptions::GetInstance().SetUITheme(theme);
    ResDownloader::SetContentFolder(QFileInfo(content).absoluteFilePath());
    // Has to exist before the first button is clicked, since it collects the addresses those
    // clicks open.
    DesktopUrlRecorder recorder;
    ProFeaturesDescriptionPanel panel(nullptr);
    // Gives the panel time to finish queued work before its cells are read.
    SettleEvents();
    for (ProFeaturesDescriptionPanel::ProCellWidget* cell : panel.GetCells()) {
        const auto& e = cell->GetEntry();
        PrintLine(QStringLiteral("%1 | %2 | %3").arg(e.title, OrDash(e.picture), OrDash(e.link)));
        // Each button is pressed right after its cell's line, but the addresses are printed
        // together after the last cell, in the order the recorder returns them.
        cell->GetLearnMoreButton()->click();
    }
    for (const QUrl& url : recorder.GetOpened()) PrintLine(QStringLiteral("opened ") + url.toString());
    std::fflush(stdout);
    return 0;
}

}  // namespace TavroQt
