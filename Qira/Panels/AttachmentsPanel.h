#pragma once
// The third panel of the left dock: the files the current tab's document
// carries (its embedded-files tree, then its file-attachment annotations) in
// a sortable table of name, description, modified time, size and
// compressed size. One model is filled once per document and sorted through
// a proxy; sizes are 64-bit and sort as numbers, times as times. Each row
// keeps its own record, so two files of one name stay apart.
//
// Nothing is written or opened without the user's say:
// - open asks first (name, size and a warning), then writes a copy into a
//   private folder of the document (mode 0700, the copy 0600, under the
//   file's safe bare name) and hands it to the desktop's default
//   application; the same row opens its existing copy again, and the folder
//   goes with the document;
// - export of one row asks for the target (the chooser's overwrite question
//   is the consent) and replaces an existing file only once the new one is
//   complete, so a failure keeps the old file and is shown;
// - export of several rows, and "save all", ask for a folder and write each
//   file under its safe bare name, numbered " (2)", " (3)" past the files
//   there; no file is replaced, and a report lists every path or error.

#include <QAbstractTableModel>
#include <QMap>
#include <QPointer>
#include <QVector>

#include <functional>
#include <memory>

#include "Qira/Panels/SidePanels.h"
#include "Qira/Views/PageRenderingJob.h"

class QAction;
class QSortFilterProxyModel;
class QTableView;

namespace Corvane::Qira {

class PdfDocument;
struct AttachmentInfo;

// The text of a size: bytes, then KB, MB, GB, TB by 1024, cut (not rounded)
// two digits after the point ("1.17 MB", "100 KB", "0 B").
QString AttachmentSizeText(qint64 size);

// The rows of one document. Display role: the texts shown; Qt::UserRole:
// what a column sorts by (text, date-time, 64-bit size). A record's date
// and size are read from document when first asked for (a row shown, a
// sort by those columns), so that a long list fills at once.
class AttachmentsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit AttachmentsTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void SetRecords(QVector<std::shared_ptr<AttachmentInfo>> records, PdfDocument* document = nullptr);
    // The record of a row, its details read.
    const std::shared_ptr<AttachmentInfo>& Record(int row) const;
    // Reads the details of every record still unread at once (before a sort
    // by date or size).
    void ReadAllDetails();
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const AttachmentInfo& Details(int row) const;

    QVector<std::shared_ptr<AttachmentInfo>> records;
    QPointer<PdfDocument> document;
    // The size texts, made once per row when first shown.
    mutable QVector<QString> sizeTexts;
};

// One line of an export's report: the path written, or the path meant
// and why it failed.
struct AttachmentExportResult {
    QString path;
    QString error;
};

// The folder chooser of the export of several files (null: cancelled).
using AttachmentFolderFunction = std::function<QString(QWidget* parent)>;
AttachmentFolderFunction SetAttachmentFolderFunction(AttachmentFolderFunction function);
// How a report is shown (an information dialog by default).
using AttachmentReportFunction = std::function<void(const QVector<AttachmentExportResult>& report, QWidget* parent)>;
AttachmentReportFunction SetAttachmentReportFunction(AttachmentReportFunction function);

class AttachmentsPanel : public LeftSidePanel {
    Q_OBJECT
public:
    explicit AttachmentsPanel(LeftSidePanels* parent);
    ~AttachmentsPanel() override;

    void SetMainDocView(MainDocView* view) override;
    void OnInteractionModeChanged(const InteractionMode& mode) override;
    void OnDocumentClosing(ConversionDocument* document) override { RemoveCachedDocument(document); }
    void RemoveCachedDocument(ConversionDocument* document);
    void ReloadAttachments();
    // The documents whose list is kept.
    int GetCachedCount() const { return cache.size(); }

    QTableView* GetTable() const { return table; }
    QSortFilterProxyModel* GetProxy() const { return proxy; }
    AttachmentsTableModel* GetModel() const { return model; }
    QAction* GetOpenAction() const { return openAction; }
    QAction* GetExportAction() const { return exportAction; }
    QAction* GetSaveAllAction() const { return saveAllAction; }
    // The record of a row as shown (after sorting); null when out of range.
    std::shared_ptr<AttachmentInfo> RecordAt(int shownRow) const;

    // The user's operations on the rows shown at those positions. Open and
    // export of one row return the path written (empty when nothing was);
    // the export of several, the report.
    QString OpenRow(int shownRow);
    QString ExportRow(int shownRow);
    QVector<AttachmentExportResult> ExportRowsToFolder(const QList<int>& shownRows);

private slots:
    // Empties the table (the records stay in the cache).
    void ClearAttachments();
    void OnOpenAttachmentActionTriggered();
    void OnExportAttachmentActionTriggered();
    void OnSaveAllActionTriggered();
    // A click in the table: nothing to act on outside a row.
    void EnableExportAndDelete(const QModelIndex& index);
    void UpdateActions();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void FillTable();
    QList<int> SelectedRows() const;

    InteractionMode mode;
    QAction* openAction;
    QAction* exportAction;
    QAction* saveAllAction;
    QWidget* exportButton;
    QTableView* table;
    AttachmentsTableModel* model;
    QSortFilterProxyModel* proxy;
    QPointer<MainDocView> view;
    PdfDocument* document = nullptr;
    // Records read per document, kept while the document lives so that a
    // busy tab shows its list without reading.
    QMap<ConversionDocument*, QVector<std::shared_ptr<AttachmentInfo>>> cache;
};

}  // namespace Corvane::Qira
