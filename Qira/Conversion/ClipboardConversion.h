#pragma once
// Copying the selection as text: the view's conversion controller checks
// the selection (a scanned page refuses the whole copy and leaves the
// clipboard alone), snapshots it, and runs the conversion on a thread of
// its own behind a cancellable progress dialog in the tab; the text reaches
// the clipboard as UTF-8 "text/plain" on the GUI thread. The thread never
// outlives the view: closing the tab cancels the copy and waits for it.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QThread>
#include <QVector>

#include <functional>
#include <memory>

#include "bast/Error.h"

class QDialog;
class QWidget;

namespace Corvane::Qira {

class ConversionDocument;
class MainDocView;
class ProgressMonitorMorx;

// One selected page as the copy found it: the whole page or its areas (points).
struct SelectedArea {
    quint32 pageNo = 0;
    bool wholePage = false;
    QList<QRectF> rects;
};

class ConversionOperation {
public:
    virtual ~ConversionOperation() = default;
    QVector<QString> texts;
    // 0: to the clipboard, the only target.
    int kind = 0;
};

class ClipboardConversionOperation : public ConversionOperation {
public:
    ClipboardConversionOperation(bool plainText, bool richText, bool delimitedText);

    bool wantsPlainText;
    bool wantsRichText;
    bool wantsDelimitedText;
    QByteArray plainText;
    QByteArray richText;
    QByteArray delimitedText;
    // The selection at the start, read by the thread instead of the live one.
    QVector<SelectedArea> areas;
};

// The selection's text; throws Bast::Errors (aborted when the monitor is
// cancelled). Tests replace it.
using SelectionTextConverter =
    std::function<QString(ConversionDocument& document, const QVector<SelectedArea>& areas, ProgressMonitorMorx& monitor)>;

class AsyncDocumentConverter : public QThread {
    Q_OBJECT
public:
    // One per document, made by the document with itself as parent. The
    // converter keeps the operation of its current run, and of its last one
    // when that succeeded (a failed run lets go of it).
    AsyncDocumentConverter(ConversionDocument* document, QObject* parent);
    ~AsyncDocumentConverter() override;

    void Start(std::unique_ptr<ConversionOperation> operation);
    ProgressMonitorMorx* GetMonitor() const { return monitor; }

    static SelectionTextConverter SetTextConverter(SelectionTextConverter converter);

signals:
    void ConversionCancelled(Corvane::Qira::ConversionOperation* operation);
    void ConversionFinished(Corvane::Qira::ConversionOperation* operation);
    void ConversionError(const Corvane::Bast::Errors& errors);
    void ConversionEnded();

public slots:
    // Aborts a running conversion and waits for the thread.
    void Cancel();

protected:
    void run() override;

private:
    ProgressMonitorMorx* monitor;
    ConversionDocument* document;
    std::unique_ptr<ConversionOperation> operation;
};

class ConversionController : public QObject {
    Q_OBJECT
public:
    // Shown when a selected page is only a scan; tests and tools replace it.
    using ScannedPageNotice = std::function<void(QWidget* parent, quint32 pageNo)>;

    explicit ConversionController(MainDocView* view);
    ~ConversionController() override;

    // Checks the selection and starts the conversion; false when nothing
    // was started (an empty selection, a scanned page, a copy running).
    bool StartConversion(std::unique_ptr<ClipboardConversionOperation> operation);
    bool IsConverting() const;
    // Cancels a running copy and waits for its thread.
    void CancelConversion();
    // The document's converter (null without a document).
    AsyncDocumentConverter* GetConverter() const { return converter; }
    QDialog* GetProgressDialog() const;

    static ScannedPageNotice SetScannedPageNotice(ScannedPageNotice notice);

public slots:
    void ConvertToClipboard();

private slots:
    void OnConversionCancelled(Corvane::Qira::ConversionOperation* operation);
    void OnConversionError(const Corvane::Bast::Errors& errors);
    void OnConversionFinished(Corvane::Qira::ConversionOperation* operation);

private:
    void EndRun();

    MainDocView* view;
    // Owned by the document, which may go first.
    QPointer<AsyncDocumentConverter> converter;
    // The dialog (a QObject here, so that this header needs no widgets).
    QPointer<QObject> progressDialog;
    // From the start until the slot that ends the run.
    bool running = false;
};

}  // namespace Corvane::Qira
