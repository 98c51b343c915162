/*
 * Lists a PDF document's attached files in a sortable table and opens or exports them. Records go
 * from a per-document cache into the model and through a sorting proxy to the table, so the
 * panel's row arguments are shown rows, which RecordAt maps back to the model. Sizes and dates are
 * read late, for one row or in one pass for a sort. SetMainDocView does not fetch the list of a
 * busy document: it shows the cached one, and a list still lacking is fetched when the busy state
 * ends. Opening works on a copy in a temporary folder that lives as long as the document.
 */
#include "Qira/Panels/AttachmentsPanel.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdlib>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Common/ProgramFiles.h"
#include "Qira/Common/UIHelpers.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Dialogs/FileDialogs.h"
#include "Qira/Dialogs/MessageDialogs.h"
#include "Qira/Views/MainDocView.h"
#include "Qira/Widgets/ImageButtons.h"
#include "Qira/Widgets/ProgressWidgets.h"
#include "Qira/Widgets/ScrollBar.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "varn/Errors.h"
#include "varn/dal/Attachment.h"
#include "varn/dal/FileSpecUrl.h"

namespace Corvane::Qira {

namespace {

// Holds a replacement for the folder dialog, empty until one is set. The reference lets the setter
// exchange it in place.
AttachmentFolderFunction& FolderFunction()
{
    static AttachmentFolderFunction function;
    return function;
}

AttachmentReportFunction& ReportFunction()
{
    static AttachmentReportFunction function;
    return function;
}

// An empty result means that the user cancelled, and ExportRowsToFolder then writes nothing.
QString ChooseFolder(QWidget* parent)
{
    if (const auto& f = FolderFunction()) return f(parent);
    return QFileDialog::getExistingDirectory(parent, QObject::tr("Export Files"));
}

// An empty error marks a file that was written, so a failure has to come with some text.
void ShowReport(const QVector<AttachmentExportResult>& report, QWidget* parent)
{
    if (const auto& f = ReportFunction()) {
        f(report, parent);
        return;
    }
    QStringList lines;
    for (const AttachmentExportResult& r : report)
        lines << (r.error.isEmpty() ? QObject::tr("Written: %1").arg(r.path)
                                    : QObject::tr("Not written: %1: %2").arg(r.path, r.error));
    InfoMessageDialog::ShowInfo(lines.join(QLatin1Char('\n')), parent);
}

// The private folder of a document's opened copies (mode 0700), made on
// first use inside the application's temporary folder and removed with the
// document; copies are found again by their record's identity.
class AttachmentCopies : public QObject {
public:
    explicit AttachmentCopies(PdfDocument* document)
        : QObject(document), folder(GetTempDirPath() + QStringLiteral("/attachments-XXXXXX"))
    {
        setObjectName(QStringLiteral("attachmentCopies"));
    }
    // The class has no Q_OBJECT and shares QObject's meta object, so the lookup goes by object
    // name. The name must equal the one set in the constructor and stay unique among the
    // document's direct children.
    static AttachmentCopies* Of(PdfDocument* document)
    {
        auto* copies = document->findChild<AttachmentCopies*>(QStringLiteral("attachmentCopies"),
                                                              Qt::FindDirectChildrenOnly);
        return copies != nullptr ? copies : new AttachmentCopies(document);
    }
    // The directory is created with this object, which can fail, so isValid has to be asked before
    // use.
    QTemporaryDir folder;
    // Maps a record's identity to the path of its copy. An entry can outlive its file, so OpenRow
    // checks that the file exists.
    QMap<QString, QString> paths;
};

// Who a record is across reloads: its tree key, else its annotation's file.
QString RecordIdentity(const AttachmentInfo& record)
{
    // The prefixes keep the two kinds of identity apart. A 12-byte a.txt without a tree entry
    // gives a:a.txt:12: followed by the annotation's address, which distinguishes two annotations
    // with equal files.
    if (record.attachment) return QStringLiteral("t:") + QString::fromStdString(record.attachment->GetKey());
    return QStringLiteral("a:%1:%2:%3").arg(record.name).arg(record.size).arg(quintptr(record.annotation.get()));
}

// Sorts by date or size read every record's details first, in one pass.
class AttachmentsSortProxy : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // Reading ahead keeps the comparisons from fetching details one record at a time. Column -1,
    // meaning unsorted, and the name and description columns need none.
    void sort(int column, Qt::SortOrder order) override
    {
        if (column >= 2)
            if (auto* m = dynamic_cast<AttachmentsTableModel*>(sourceModel())) m->ReadAllDetails();
        QSortFilterProxyModel::sort(column, order);
    }
};

// Whether an export failed because a file at target exists and may not be
// replaced (write-protected, a folder, a read-only file system).
bool IsUnreplaceableTarget(const QString& target, const Bast::Errors& errors)
{
    const QFileInfo info(target);
    // exists follows links and is false for a link whose target is missing, so isSymLink is asked
    // as well.
    if (!info.exists() && !info.isSymLink()) return false;
    for (const Bast::Error& record : errors) {
        if (record.code == Varn::GetErrorCodeName(Varn::ERR_FILE_READ_ONLY)) return true;
        // A code starting with STD:: is read as a system error number after those five characters.
        // On Linux STD::13 yields 13, which is EACCES, so the answer is true. Text that is no
        // number gives 0 from atoi and matches none of the values.
        if (record.code.rfind("STD::", 0) != 0) continue;
        const int err = std::atoi(record.code.c_str() + 5);
        if (err == EACCES || err == EPERM || err == EROFS || err == EISDIR || err == ENOTEMPTY || err == EBUSY ||
            err == ETXTBSY)
            return true;
    }
    return false;
}

// The fixed sentence for an empty list keeps the text from being empty, which the export report
// would read as success.
QString ErrorText(const Bast::Errors& errors)
{
    return errors.empty() ? QObject::tr("The file could not be written.") : ErrorsToQString(errors);
}

}  // namespace

// Divides by 1024 until the value is below that or TB is reached: 1023 stays 1023 B, 1536 becomes
// 1.5 KB, and 1024 TB or more still counts in TB. A negative size is shown as 0 B.
QString AttachmentSizeText(qint64 size)
{
    static const char* const units[] = {" B", " KB", " MB", " GB", " TB"};
    double v = double(size < 0 ? 0 : size);
    int unit = 0;
    while (v >= 1024 && unit < 4) {
        v /= 1024;
        ++unit;
    }
    // The shortest form that reads back, then cut two digits after the point.
    QString text = QVariant(v).toString();
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    // This cuts and does not round: 2047 bytes are 1.9990234375 KB and show as 1.99 KB. A shorter
    // text such as 1.5 is left whole.
    if (dot >= 0) text.truncate(dot + 3);
    return text + QLatin1String(units[unit]);
}

// Returns the function set before, so a caller can put it back. An empty function brings the
// dialog back.
AttachmentFolderFunction SetAttachmentFolderFunction(AttachmentFolderFunction function)
{
    return std::exchange(FolderFunction(), std::move(function));
}

AttachmentReportFunction SetAttachmentReportFunction(AttachmentReportFunction function)
{
    return std::exchange(ReportFunction(), std::move(function));
}

// ---------------------------------------------------------------- model

void AttachmentsTableModel::SetRecords(QVector<std::shared_ptr<AttachmentInfo>> list, PdfDocument* doc)
{
    // The reset brackets the whole change, so the proxy and the table ask for rows again only when
    // records and sizeTexts fit each other. doc is kept because details are read from it later, on
    // demand.
    beginResetModel();
    records.clear();
    sizeTexts.clear();
    document = doc;
    records.reserve(list.size());
    // Null entries are left out, which lets Details dereference a row's record without a test.
    for (auto& r : list)
        if (r) records.append(std::move(r));
    // Two texts per row, the size at 2 * row and the compressed size right after it; row 3 uses 6
    // and 7. They start null, which Details takes as not yet made.
    sizeTexts.resize(records.size() * 2);
    endResetModel();
}

// Fills a row's record and size texts on first use, although const; row must be in range. The flag
// is set even if there is no document or the read brought nothing, so repaints do not repeat the
// attempt.
const AttachmentInfo& AttachmentsTableModel::Details(int row) const
{
    AttachmentInfo& r = *records[row];
    if (!r.detailsRead) {
        if (document) document->ReadAttachmentDetails(r);
        r.detailsRead = true;
    }
    // Tested apart from detailsRead, since a read in one pass for a sort makes no size texts.
    if (sizeTexts[row * 2].isNull()) {
        sizeTexts[row * 2] = AttachmentSizeText(r.size);
        sizeTexts[row * 2 + 1] = AttachmentSizeText(r.compressedSize);
    }
    return r;
}

void AttachmentsTableModel::ReadAllDetails()
{
    if (document) document->ReadAttachmentDetails(records);
}

// Reads the details first, because callers such as OpenRow use the record's size.
const std::shared_ptr<AttachmentInfo>& AttachmentsTableModel::Record(int row) const
{
    Details(row);
    return records[row];
}

int AttachmentsTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : records.size(); }

int AttachmentsTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 5; }

// The table shows the text roles, while the proxy sorts by UserRole, which gives raw values. As
// texts, 900 B would come after 1 KB; as numbers, 900 comes before 1024.
QVariant AttachmentsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= records.size()) return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::UserRole) return {};
    // Name and description are at hand; the other columns read the file's stream.
    const AttachmentInfo& r = index.column() < 2 ? *records[index.row()] : Details(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case 0: return r.name;
        case 1: return r.description;
        case 2: return r.modified.isValid() ? r.modified.toString(Qt::TextDate) : QString();
        case 3: return sizeTexts[index.row() * 2];
        case 4: return sizeTexts[index.row() * 2 + 1];
        default: return {};
        }
    }
    if (role == Qt::UserRole) {
        switch (index.column()) {
        case 0: return r.name;
        case 1: return r.description;
        case 2: return r.modified;
        case 3: return r.size;
        case 4: return qint64(r.compressedSize);
        default: return {};
        }
    }
    return {};
}

QVariant AttachmentsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const labels[] = {"Name", "Description", "Modified", "Size", "Compressed size"};
    return section >= 0 && section < 5 ? tr(labels[section]) : QVariant();
}

// ---------------------------------------------------------------- panel

AttachmentsPanel::AttachmentsPanel(LeftSidePanels* parent)
    : LeftSidePanel(tr("Attachments"), QStringLiteral(":/Images/SidePanels/TabBar-LeftSidePanels-Attachments.%1"), parent)
{
    // The header menu, the table's context menu and the export button share these actions, so
    // UpdateActions covers them in one place.
    openAction = new QAction(tr("&Open File"), this);
    exportAction = new QAction(tr("&Export File"), this);
    saveAllAction = new QAction(tr("&Save All Files"), this);
    for (QAction* a : {openAction, exportAction, saveAllAction}) a->setEnabled(false);
    connect(openAction, &QAction::triggered, this, &AttachmentsPanel::OnOpenAttachmentActionTriggered);
    connect(exportAction, &QAction::triggered, this, &AttachmentsPanel::OnExportAttachmentActionTriggered);
    connect(saveAllAction, &QAction::triggered, this, &AttachmentsPanel::OnSaveAllActionTriggered);
    auto* menu = new Menu(this);
    for (QAction* a : {openAction, exportAction, saveAllAction}) menu->addAction(a);
    // The bundle names the button's state pictures with dashes
    // (ExportButton-Normal, -Hover, ...).
    auto* button = new PushButton(QStringLiteral(":/Images/PreviewPanel/ExportButton.%1").arg(GetUIImageSuffix()), true,
                                  QString(), UIScaled(11), this);
    button->setEnabled(false);
    button->setFixedSize(UIScaled(22), UIScaled(22));
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tr("Export File"));
    connect(button, &QPushButton::clicked, exportAction, &QAction::trigger);
    exportButton = button;
    CreateHeader(menu, button);

    model = new AttachmentsTableModel(this);
    proxy = new AttachmentsSortProxy(this);
    proxy->setSourceModel(model);
    proxy->setSortRole(Qt::UserRole);
    table = new QTableView(this);
    table->setHorizontalHeader(new HeaderView(Qt::Horizontal, table));
    table->setVerticalHeader(new HeaderView(Qt::Vertical, table));
    table->setVerticalScrollBar(new ScrollBar(Qt::Vertical, table));
    table->setHorizontalScrollBar(new ScrollBar(Qt::Horizontal, table));
    table->setModel(proxy);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setHighlightSections(false);
    table->verticalHeader()->setHighlightSections(false);
    table->verticalHeader()->setEnabled(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(UIScaled(22));
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setWordWrap(false);
    table->setShowGrid(false);
    table->setCornerButtonEnabled(false);
    // The document's order until a column is chosen.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's indicator, so the indicator has to be cleared
    // before this call.
    table->setSortingEnabled(true);
    // A press on a column's header sorts by it and selects nothing.
    disconnect(table->horizontalHeader(), &QHeaderView::sectionPressed, nullptr, nullptr);
    connect(table, &QTableView::clicked, this, &AttachmentsPanel::EnableExportAndDelete);
    connect(table, &QTableView::doubleClicked, this, &AttachmentsPanel::OnOpenAttachmentActionTriggered);
    // setModel gives the table a new selection model, so this connection has to come after it.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &AttachmentsPanel::UpdateActions);
    for (QAction* a : {openAction, exportAction, saveAllAction}) table->addAction(a);
    // With this policy the context menu is made of the actions added to the table just above.
    table->setContextMenuPolicy(Qt::ActionsContextMenu);
    mainLayout->addWidget(table);
}

AttachmentsPanel::~AttachmentsPanel() = default;

void AttachmentsPanel::paintEvent(QPaintEvent* event)
{
    LeftSidePanel::paintEvent(event);
    QPainter painter(this);
    // The table is a child and paints after the panel, so this white lies beneath it.
    painter.fillRect(table->geometry(), Qt::white);
}

// document becomes null without a view or when the view's document is no PDF, and FillTable then
// empties the table.
void AttachmentsPanel::SetMainDocView(MainDocView* newView)
{
    // A busy tab that is left keeps the list it showed; only a PDF document has one.
    if (view && view != newView && view->GetInteractionMode().busy &&
        qobject_cast<PdfDocument*>(view->GetDocument()) == nullptr)
        LogMessage(LOG_AT("Corvane::Qira::AttachmentsPanel::SetMainDocView"), QStringLiteral("SOME ERROR HAS OCCURRED"));
    view = newView;
    document = view ? qobject_cast<PdfDocument*>(view->GetDocument()) : nullptr;
    mode = view ? view->GetInteractionMode() : InteractionMode{};
    // A document that is not busy is read afresh; a busy one shows the list
    // read when it was last free.
    if (document != nullptr && !mode.busy) {
        // The connection is made when the document is not cached yet, so returning to its tab adds
        // no second one. When destroyed is emitted just the QObject part is left, so the pointer
        // is converted beforehand and used as a key without being dereferenced.
        if (!cache.contains(document))
            connect(document, &QObject::destroyed, this,
                    [this, d = static_cast<ConversionDocument*>(document)] { cache.remove(d); });
        cache.insert(document, document->GetAttachmentList());
    } else if (document != nullptr && !cache.contains(document)) {
        // Busy before its list was ever read: empty until the work ends.
        LogMessage(LOG_AT("Corvane::Qira::AttachmentsPanel::SetMainDocView"), QStringLiteral("SOME ERROR HAS OCCURED!"));
    }
    FillTable();
}

void AttachmentsPanel::ReloadAttachments()
{
    if (document == nullptr) return;
    cache.insert(document, document->GetAttachmentList());
    FillTable();
}

// document is cleared before FillTable, which then empties the model and drops the model's pointer
// as well. Removing another document leaves the shown list alone.
void AttachmentsPanel::RemoveCachedDocument(ConversionDocument* doc)
{
    cache.remove(doc);
    if (doc == document) {
        document = nullptr;
        FillTable();
    }
}

void AttachmentsPanel::ClearAttachments()
{
    model->SetRecords({}, nullptr);
    UpdateActions();
}

void AttachmentsPanel::FillTable()
{
    if (document == nullptr) {
        ClearAttachments();
        return;
    }
    // A document without a cached list yields an empty one, and so an empty table.
    const QVector<std::shared_ptr<AttachmentInfo>> records = cache.value(document);
    // The proxy sorts again as the model is reset: by date or size it needs
    // every record's details, read here in one pass.
    if (proxy->sortColumn() >= 2) document->ReadAttachmentDetails(records);
    model->SetRecords(records, document);
    // A sole attachment is selected at once and can be opened or exported without a click on it
    // first.
    if (model->rowCount() == 1) table->selectRow(0);
    // Called here as well because a model reset clears the selection without sending
    // selectionChanged.
    UpdateActions();
}

void AttachmentsPanel::OnInteractionModeChanged(const InteractionMode& newMode)
{
    // Taken before mode is overwritten, as the reload depends on the step from busy to free.
    const bool wasBusy = mode.busy;
    mode = newMode;
    setEnabled(!mode.busy);
    // A document that was busy when its tab came is read now.
    if (wasBusy && !mode.busy && document != nullptr && !cache.contains(document)) ReloadAttachments();
    UpdateActions();
}

// An invalid index switches off what works on a selection. Save All needs none and stays as it
// was.
void AttachmentsPanel::EnableExportAndDelete(const QModelIndex& index)
{
    if (index.isValid()) {
        UpdateActions();
        return;
    }
    openAction->setEnabled(false);
    exportAction->setEnabled(false);
    exportButton->setEnabled(false);
}

// Opening takes exactly one selected row, exporting one or more, and saving all just a table that
// is not empty. With three rows selected, export is on and open is off. The button copies the
// export action's state, so that is set first.
void AttachmentsPanel::UpdateActions()
{
    const bool selected = table->selectionModel() != nullptr && table->selectionModel()->hasSelection();
    const bool usable = document != nullptr && !mode.busy;
    openAction->setEnabled(usable && SelectedRows().size() == 1);
    exportAction->setEnabled(usable && selected);
    saveAllAction->setEnabled(usable && model->rowCount() > 0);
    exportButton->setEnabled(exportAction->isEnabled());
}

// Gives shown row numbers, sorted because the selection model promises no order; an export of
// several files thus follows the table from top to bottom.
QList<int> AttachmentsPanel::SelectedRows() const
{
    QList<int> rows;
    if (table->selectionModel() == nullptr) return rows;
    for (const QModelIndex& i : table->selectionModel()->selectedRows()) rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// With the table sorted, shown row 0 can be model row 4. A row out of range gives null, which the
// callers test for.
std::shared_ptr<AttachmentInfo> AttachmentsPanel::RecordAt(int shownRow) const
{
    if (shownRow < 0 || shownRow >= proxy->rowCount()) return nullptr;
    return model->Record(proxy->mapToSource(proxy->index(shownRow, 0)).row());
}

// Returns the path handed to the desktop, or an empty string if a check, the user or a failed copy
// stopped it. The name is checked before the question and before a copy is written; the content
// check has to wait until the copy exists.
QString AttachmentsPanel::OpenRow(int shownRow)
{
    const std::shared_ptr<AttachmentInfo> record = RecordAt(shownRow);
    if (document == nullptr || !record) return QString();
    // The name as it will be written: no invisible or control characters
    // can disguise it in the question.
    const QString bare = WStringToQString(Varn::DAL::GetSafeFileName(QStringToWString(record->name)));
    if (!ProgramNameRefusal(bare).isEmpty()) {
        ErrorMessageDialog::ShowMessage(tr("The attached file is a program and is not opened: %1").arg(bare), this);
        return QString();
    }
    const QString question =
        tr("Open the attachment \"%1\" (%2) with its default application?\n\nAttached files can harm your computer: "
           "open only files from a source you trust.")
            .arg(bare, AttachmentSizeText(record->size));
    if (QuestionMessageDialog::Ask(question, QuestionMessageDialog::Yes | QuestionMessageDialog::No,
                                   QuestionMessageDialog::No, QString(), this) != QuestionMessageDialog::Yes)
        return QString();
    AttachmentCopies* copies = AttachmentCopies::Of(document);
    if (!copies->folder.isValid()) {
        ErrorMessageDialog::ShowMessage(tr("Cannot access file: ") + copies->folder.path(), this);
        return QString();
    }
    const QString identity = RecordIdentity(*record);
    QString path = copies->paths.value(identity);
    // A copy made earlier is used again while its file is there, so changes saved to it are not
    // overwritten. If the file is gone, it is written afresh.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        Bast::Errors errors;
        path = document->ExportAttachmentToFolder(*record, copies->folder.path(), &errors);
        if (path.isEmpty()) {
            ErrorMessageDialog::ShowError(errors, this);
            return QString();
        }
        // Leaves the owner read and write access and sets no execute bit.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        copies->paths.insert(identity, path);
    }
    // What the content says, on the name the copy was written under too.
    if (!ProgramFileRefusal(path, bare).isEmpty()) {
        // The refused copy is forgotten and deleted, so a later try exports it again. Reused
        // copies pass through this check too, as their content may have changed.
        copies->paths.remove(identity);
        QFile::remove(path);
        ErrorMessageDialog::ShowMessage(tr("The attached file is a program and is not opened: %1").arg(bare), this);
        return QString();
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return path;
}

// Asks for a target until the export succeeds, the user cancels, or it fails for a reason other
// than a file that cannot be replaced. The result is the written path, or empty.
QString AttachmentsPanel::ExportRow(int shownRow)
{
    const std::shared_ptr<AttachmentInfo> record = RecordAt(shownRow);
    if (document == nullptr || !record) return QString();
    QString proposal = WStringToQString(Varn::DAL::GetSafeFileName(QStringToWString(record->name)));
    for (;;) {
        const QString target = GetSaveFileName(this, proposal, tr("All Files (*.*)"));
        if (target.isEmpty()) return QString();
        Bast::Errors errors;
        if (document->ExportAttachment(*record, target, &errors)) return target;
        // A file there that may not be replaced: the user picks again, starting at it.
        if (IsUnreplaceableTarget(target, errors)) {
            ErrorMessageDialog::ShowMessage(tr("Cannot access file: ") + target, nullptr);
            proposal = target;
            continue;
        }
        ErrorMessageDialog::ShowMessage(tr("The file %1 was not written: %2").arg(target, ErrorText(errors)), this);
        return QString();
    }
}

// One failure does not stop the rest: each row with a record gets an entry, in the order of
// shownRows. Cancelling the folder dialog returns an empty report and shows none.
QVector<AttachmentExportResult> AttachmentsPanel::ExportRowsToFolder(const QList<int>& shownRows)
{
    QVector<AttachmentExportResult> report;
    if (document == nullptr || shownRows.isEmpty()) return report;
    const QString folder = ChooseFolder(this);
    if (folder.isEmpty()) return report;
    for (int row : shownRows) {
        const std::shared_ptr<AttachmentInfo> record = RecordAt(row);
        if (!record) continue;
        Bast::Errors errors;
        const QString path = document->ExportAttachmentToFolder(*record, folder, &errors);
        // An empty path means failure, so the entry names the place in the folder where the file
        // was meant to go.
        if (path.isEmpty())
            report.append(AttachmentExportResult{
                QDir(folder).filePath(WStringToQString(Varn::DAL::GetSafeFileName(QStringToWString(record->name)))),
                ErrorText(errors)});
        else
            report.append(AttachmentExportResult{path, QString()});
    }
    ShowReport(report, this);
    return report;
}

void AttachmentsPanel::OnOpenAttachmentActionTriggered()
{
    const QList<int> rows = SelectedRows();
    if (rows.size() == 1) OpenRow(rows.front());
}

// One row goes through the file dialog, where its name can be changed; several go to a folder
// without a question for each name.
void AttachmentsPanel::OnExportAttachmentActionTriggered()
{
    const QList<int> rows = SelectedRows();
    if (rows.size() == 1) ExportRow(rows.front());
    else if (rows.size() > 1) ExportRowsToFolder(rows);
}

// Takes the rows in the order shown. Even a single attachment goes through the folder dialog here.
void AttachmentsPanel::OnSaveAllActionTriggered()
{
    QList<int> rows;
    for (int i = 0; i < proxy->rowCount(); ++i) rows << i;
    ExportRowsToFolder(rows);
}

}  // namespace Corvane::Qira
