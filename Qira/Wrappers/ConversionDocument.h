#pragma once
// The format-independent document and page of the application: the file
// path and working copy, the current page, the page-renderer thread, the
// conversion library's view of the document (empty until that library is
// in place) and the lock every thread takes before it touches the document.
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

#include "Qira/Wrappers/QiraGeometry.h"
#include "bast/Error.h"
#include "varn/dal/Document.h"

namespace Corvane::Morx {
class Document;
class Page;
}  // namespace Corvane::Morx

namespace Corvane::Qira {

class ConversionPage;
class ConversionSelection;
class Renderer;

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
    MorxLock(MorxLock&&) noexcept = default;
    MorxLock& operator=(MorxLock&&) noexcept = default;
    MorxLock(const MorxLock&) = delete;
    MorxLock& operator=(const MorxLock&) = delete;
};

class ConversionDocument : public QObject {
    Q_OBJECT
public:
    ConversionDocument(const QString& filePathName, QObject* parent);
    ~ConversionDocument() override;

    virtual quint32 GetPageCount() = 0;
    // 1-based.
    virtual std::shared_ptr<ConversionPage> GetPage(quint32 pageNo) = 0;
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
    [[nodiscard]] virtual Varn::DAL::DocumentLock Lock() = 0;
    // The conversion library's recursive lock; a no-op while it is absent.
    [[nodiscard]] virtual MorxLock LockMorx();

    void SetMorxDocument(std::shared_ptr<Morx::Document> document);
    bool HasMorxDocument() const { return morxDocument != nullptr; }

    // The conversion library's operations; ERR_NOT_IMPLEMENTED until it is in place.
    void Convert();
    void Search();

    // True when the document works on a temporary copy of its file.
    bool IsWorkingOnCopy() const { return !filePathName.isEmpty() && !workingCopyPath.isEmpty(); }
    QString GetWorkingCopyPath() const { return workingCopyPath; }

    Renderer* GetRenderer() const { return renderer.get(); }

    // The user's copy selection, made for the document's pages on first use;
    // the relays below are its operations of the same names.
    ConversionSelection* GetConversionSelection();
    bool IsWholePageSelected(quint32 pageNo);
    const QList<QRectF>& GetSelectionRectsFromPage(quint32 pageNo);
    void DeselectAllFromPage(quint32 pageNo);
    void DeselectAll();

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
    // Stops the renderer and waits for its thread; a derived document calls
    // it first in its destructor, before its own members go.
    void StopThreads();

private:
    quint32 currentPageNo = 1;
    QString filePathName;
    QString workingCopyPath;
    std::unique_ptr<Renderer> renderer;
    std::shared_ptr<Morx::Document> morxDocument;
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
    virtual SizeXUS GetSize() const = 0;
    virtual RectXUS GetBox() const = 0;

    void SetConversionPage(std::shared_ptr<Morx::Page> page);

    // The page's tokens in the application's page space; empty while the
    // conversion library is absent. Never throws.
    void GetConversionTokens(QVector<ConversionToken>& tokens) const;
    // The tokens whose non-empty rectangle overlaps area strictly.
    void GetConversionTokensInRect(const RectAltXUS& area, QVector<ConversionToken>& tokens) const;
    RectAltXUS GetConversionTokensBoundingRect(const RectAltXUS& area) const;
    bool IsOcrPage() const;

    ConversionDocument* GetDocument() const { return document; }

private:
    ConversionDocument* document;
    std::shared_ptr<Morx::Page> morxPage;
};

}  // namespace Corvane::Qira
