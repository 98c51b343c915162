#pragma once
// The format-independent document and page of the application: the file
// path and working copy, the current page, the page-renderer thread, the
// conversion library's view of the document (text tokens, text search and
// conversion of selected areas to text) and the locks every thread takes
// before it touches the document.
//
// Lock order: the conversion library's lock (LockMorx) comes before the PDF
// document lock (Lock, LockNative). The conversion library draws pages
// under the PDF lock while its own lock is held, so nothing may take
// LockMorx while it holds the PDF lock.
#include <QList>
#include <QObject>
#include <QPair>
#include <QRectF>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Qira/Wrappers/QiraGeometry.h"
#include "bast/Error.h"
#include "morx/Spaces.h"
#include "varn/dal/Document.h"

namespace Corvane::Morx {
class Document;
class Page;
}  // namespace Corvane::Morx

namespace Corvane::Qira {

class ConversionPage;
class AsyncDocumentConverter;
class ProgressMonitorMorx;
class ConversionSelection;
class Renderer;
enum class SelectionForcing;

// How a search matches, by name, so that the two switches cannot change
// places on the way to the conversion library.
struct SearchOptions {
    bool matchCase = false;
    bool wholeWords = false;
};

// One page's part of a conversion: the whole page, or areas of it in the
// application's page space.
struct ConversionArea {
    quint32 pageNo = 0;
    bool wholePage = false;
    QVector<RectXUS> rects;
};

// One token of a page: its bounding rectangle and, for text, the rectangle
// of its characters (the bounding rectangle for other tokens).
struct ConversionToken {
    RectAltXUS rect;
    RectAltXUS textRect;
};

// Holds the conversion library's document lock for a scope; holds nothing
// while the document has no conversion view.
class MorxLock {
public:
    MorxLock() = default;
    explicit MorxLock(Morx::Document& document);
    MorxLock(MorxLock&&) noexcept = default;
    MorxLock& operator=(MorxLock&&) noexcept = default;
    MorxLock(const MorxLock&) = delete;
    MorxLock& operator=(const MorxLock&) = delete;

private:
    std::shared_ptr<void> guard;
};

class ConversionDocument : public QObject {
    Q_OBJECT
public:
    ConversionDocument(const QString& filePathName, QObject* parent);
    ~ConversionDocument() override;

    virtual quint32 GetPageCount() = 0;
    // 1-based.
    virtual std::shared_ptr<ConversionPage> GetPage(quint32 pageNo) = 0;
    // The size that the page's GetSize gives (zero without a page), read
    // without keeping a page; a document may read it more cheaply than
    // through a page of its own. Throws Bast::Errors.
    virtual SizeXUS GetPageSize(quint32 pageNo);
    // GetPageSize of every page, in page order: a page whose size raises
    // gets a zero size and its errors at its place in errors (one entry a
    // page, empty for a size read). A document may read them together.
    virtual std::vector<SizeXUS> GetPageSizes(std::vector<Bast::Errors>& errors);
    // For a document that reads its page list in steps: after reading up to
    // more further pages (SIZE_MAX: the whole list), GetPageSizes' sizes of
    // the pages after the first `first` ones that the document has read and
    // keeps as they are; complete tells whether they reach the last page.
    // A document that reads its list at once gives all of them, complete.
    virtual std::vector<SizeXUS> GetPageSizesFrom(quint32 first, std::size_t more, bool& complete,
                                                  std::vector<Bast::Errors>& errors);
    virtual quint32 GetCurrentPageNo() const { return currentPageNo; }
    virtual void SetCurrentPageNo(quint32 pageNo) { currentPageNo = pageNo; }
    virtual unsigned GetKind() const = 0;
    virtual QString GetFilePathName() const { return filePathName; }
    virtual QString GetFileName() const;

    // The document lock of the PDF library, recursive per thread, held by
    // the returned guard (`auto lock = doc.Lock();`). Lock also cancels the
    // renderer's current job when it is an interruptible one and the caller
    // is not the renderer thread; LockNative only waits for the lock.
    [[nodiscard]] virtual Varn::DAL::DocumentLock LockNative() = 0;
    // Gives back the level a LockNative or Lock guard holds before the
    // guard leaves its scope; the guard holds nothing afterwards. The guard's
    // destruction does the same.
    virtual void UnlockNative(Varn::DAL::DocumentLock& lock) = 0;
    [[nodiscard]] virtual Varn::DAL::DocumentLock Lock() = 0;
    // The conversion library's recursive lock; a no-op while it is absent.
    [[nodiscard]] virtual MorxLock LockMorx();
    // Gives back the level a LockMorx guard holds, as UnlockNative does.
    virtual void UnlockMorx(MorxLock& lock);

    void SetMorxDocument(std::shared_ptr<Morx::Document> document);
    // The conversion view may be made on its first request instead (it reads
    // the whole page list): maker makes it then, under the PDF lock. A maker
    // that raises leaves the document without the view (logged).
    void SetMorxMaker(std::function<std::shared_ptr<Morx::Document>()> maker);
    // True when the view is there or can be made.
    bool HasMorxDocument() const;
    // The view, made first when it is still to be made; the caller holds no
    // conversion lock (making it takes the PDF lock).
    std::shared_ptr<Morx::Document> GetMorxDocument();
    // The view when it is made, else empty (nothing made).
    std::shared_ptr<Morx::Document> GetMadeMorxDocument() const;

    // The next hit of text from pageNo on, wrapping after the last page,
    // once round the document (then false, until ResetSearch or another
    // text). hit gets the hit in the application's page space ((0, 0, 0, 0)
    // when none) and pageNo its page. Never throws: failures (an empty text,
    // a cancellation through monitor) are logged and go into errors, which
    // is emptied first.
    virtual bool Search(quint32& pageNo, const QString& text, const SearchOptions& options,
                        ProgressMonitorMorx* monitor, QRectF* hit, Bast::Errors* errors = nullptr);
    // The next search starts a new session.
    virtual void ResetSearch(Bast::Errors* errors = nullptr);

    // The plain text of the areas, in page order, as copying lays it out.
    // Throws Bast::Errors (aborted when monitor is cancelled).
    QString Convert(const QVector<ConversionArea>& areas, ProgressMonitorMorx* monitor);
    // The areas as exact-layout RTF, the clipboard's rich text; throws as
    // Convert does.
    QByteArray ConvertToRTF(const QVector<ConversionArea>& areas, ProgressMonitorMorx* monitor);
    // The areas' cells as tab-delimited text (UTF-8, line feeds), the
    // clipboard's delimited output; throws as Convert does.
    QByteArray ConvertToDSV(const QVector<ConversionArea>& areas, ProgressMonitorMorx* monitor);
    // Makes the areas the conversion library's selection; throws.
    void SetMorxSelections(const QVector<ConversionArea>& areas);

    // True when the document works on a temporary copy of its file.
    bool IsWorkingOnCopy() const { return !filePathName.isEmpty() && !workingCopyPath.isEmpty(); }
    QString GetWorkingCopyPath() const { return workingCopyPath; }

    Renderer* GetRenderer() const { return renderer.get(); }

    // The thread that converts the copy selection, one run at a time (a
    // child of the document).
    AsyncDocumentConverter* GetConverter() const { return converter; }
    // Cancels a running selection conversion and waits for its thread;
    // does nothing while none runs.
    void CancelConversion();

    // The user's copy selection, made for the document's pages on first use;
    // the relays below are its operations of the same names.
    ConversionSelection* GetConversionSelection();
    // Makes the per-page selections (only the first call does work).
    void InitConversionSelection();
    bool IsWholePageSelected(quint32 pageNo);
    const QList<QRectF>& GetSelectionRectsFromPage(quint32 pageNo);
    void DeselectAllFromPage(quint32 pageNo);
    void DeselectAll();
    void AddSelectionOnPage(const QList<QPair<quint32, QRectF>>& entries);
    bool CanDeselectLast();
    QVector<quint32> DeselectLast();
    void SelectPage(quint32 pageNo);
    void SelectPageRange(quint32 first, quint32 last);
    bool SelectWholePage(quint32 pageNo);
    void SetSelectionForcing(SelectionForcing forcing);
    // The pages from 1 to GetPageCount, ascending, that are wholly selected
    // or hold a selected rectangle.
    std::vector<quint32> GetSelectedPages();
    // Whether some page is wholly selected or holds a selected rectangle;
    // false for a document without pages.
    bool HasConversionSelection();

signals:
    void SelectionOnPageChangedSignal(int pageNo);
    void ConversionSelectionChanged(Corvane::Qira::ConversionDocument* document);
    void CanDeselectLastChanged(bool canDeselect);

public slots:
    void EmitConversionSelection();
    void SelectionOnPageChangedSlot(int pageNo);

protected:
    void SetFilePathName(const QString& path) { filePathName = path; }
    void SetWorkingCopyPath(const QString& path) { workingCopyPath = path; }
    // Stops the selection conversion and the renderer and waits for their
    // threads; a derived document calls it first in its destructor, before
    // its own members go.
    void StopThreads();
    // A derived document releases the conversion view under its PDF lock.
    void ReleaseMorxDocument();
    // A notice that makes the view when it is still to be made, for the PDF
    // library to send under the PDF lock; it does nothing once the view is
    // released (so it may outlive this document).
    std::function<void()> MorxNotice();

private:
    quint32 currentPageNo = 1;
    QString filePathName;
    QString workingCopyPath;
    std::unique_ptr<Renderer> renderer;
    AsyncDocumentConverter* converter = nullptr;
    // The view and its maker, guarded by morxMutex; the mutex comes after
    // the PDF lock and nothing else is taken while it is held.
    mutable std::mutex morxMutex;
    std::shared_ptr<Morx::Document> morxDocument;
    std::function<std::shared_ptr<Morx::Document>()> morxMaker;
    // Held until the view is released: what MorxNotice watches.
    std::shared_ptr<char> morxAlive = std::make_shared<char>(0);
    ConversionSelection* conversionSelection = nullptr;
};

class ConversionPage : public QObject {
    Q_OBJECT
public:
    ConversionPage(ConversionDocument* document, QObject* parent);
    ~ConversionPage() override;

    virtual bool operator==(const ConversionPage& other) const = 0;
    virtual bool operator!=(const ConversionPage& other) const = 0;
    virtual unsigned GetKind() const = 0;
    virtual quint32 GetPageNo() const = 0;
    virtual quint32 GetRotation() const = 0;
    // The turn the conversion page carries beyond the page's own rotation,
    // (conversion rotation - own rotation + 360) mod 360: 0, 90, 180 or 270.
    // A failure answers 0 and is copied into errors when given.
    virtual quint32 GetNative2MorxRotation(Bast::Errors* errors = nullptr) const = 0;
    virtual SizeXUS GetSize() const = 0;
    virtual RectXUS GetBox() const = 0;

    void SetConversionPage(std::shared_ptr<Morx::Page> page);
    // The conversion page; without one set, the conversion view's page of
    // this number, looked up once (the view made then when it is still to
    // be made). Empty without the conversion library.
    std::shared_ptr<Morx::Page> GetMorxPage() const;
    // From the conversion library's page space (the rotation in force) and
    // its unrotated space to the application's page space: right-angle
    // matrices. The caller must not hold the PDF lock. Throw Bast::Errors.
    virtual Bast::SimpleMatrix<Morx::Space, QiraUserSpace> GetMorx2UserMatrix() const = 0;
    Bast::SimpleMatrix<Morx::UnrotatedSpace, QiraUserSpace> GetUnrotated2UserMatrix() const;

    // The page's tokens in the application's page space; empty while the
    // conversion library is absent. Never throws.
    void GetConversionTokens(QVector<ConversionToken>& tokens) const;
    // The tokens whose non-empty rectangle overlaps area strictly.
    void GetConversionTokensInRect(const RectAltXUS& area, QVector<ConversionToken>& tokens) const;
    RectAltXUS GetConversionTokensBoundingRect(const RectAltXUS& area) const;
    // Whether the page is only a picture of text (a scan): no text and no
    // form fields, but bitmaps or vector graphics without patterns. False
    // without the conversion library. Never throws.
    bool IsOcrPage() const;

    ConversionDocument* GetDocument() const { return document; }

private:
    ConversionDocument* document;
    mutable std::mutex morxPageMutex;
    mutable std::shared_ptr<Morx::Page> morxPage;
    mutable bool morxPageLooked = false;
};

}  // namespace Corvane::Qira
