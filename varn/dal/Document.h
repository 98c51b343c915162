#pragma once
// One open PDF document, the application's way in: it creates the core,
// adds the recursive document lock, the saving entry points (which stamp
// the modification date first), page access by number and the snapshot,
// undo and redo calls.
//
// No operation takes the document lock itself: callers hold it through the
// guard Lock returns (`auto lock = doc.Lock();`) around every call into the
// document and the objects it hands out, and release those objects (pages,
// contents) under it too.
//
// A save never loses anything: the contents are written back and the store
// writes the file; only once it reports success are the undo and redo
// histories of the core and of every content emptied. A failed save leaves
// the file, the histories and the ModDate as they were.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "varn/cos/sign/SignTypes.h"
#include "varn/dal/Core.h"
#include "varn/dal/Page.h"

namespace Corvane::Varn::DAL {

class Attachment;
class Destination;
class Document;
class Font;
class Image;
class Outline;
class Signature;
struct SystemFont;

// The document lock held by the thread that took it, released when the guard
// goes out of scope, also by an exception. It can be moved (out of a
// function, into a member), never copied; a moved-from or default-made guard
// holds nothing. It must be released on the thread that took it, before the
// document goes: a guard released on another thread ends the program, since
// the lock would otherwise be left held for good.
class DocumentLock {
public:
    DocumentLock() noexcept = default;
    DocumentLock(DocumentLock&& other) noexcept : doc(other.doc) { other.doc = nullptr; }
    DocumentLock& operator=(DocumentLock&& other) noexcept;
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;
    ~DocumentLock() { Release(); }

    bool OwnsLock() const noexcept { return doc != nullptr; }

private:
    friend class Document;
    explicit DocumentLock(Document& d) noexcept : doc(&d) {}
    void Release() noexcept;

    Document* doc = nullptr;
};

class Document {
public:
    using Ptr = std::shared_ptr<Document>;

    // Opens file (the handler may be empty; options null for the defaults).
    Document(IO::StreamPtr file, std::shared_ptr<COS::SecurityHandler> handler, const DocumentOptions* options,
             Bast::ProgressMonitor* monitor);
    virtual ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    std::shared_ptr<Core> GetCore() const { return core; }
    bool IsModified() const { return core->IsModified(); }

    // Into the document's own file.
    void Save(Bast::ProgressMonitor* monitor);
    // Into target, which must be empty and writable (ERR_WRONG_PARAM first).
    void SaveTo(IO::StreamPtr target, Bast::ProgressMonitor* monitor);
    // Under a path: the new file is complete before it replaces the file the
    // path names (in place when that is the document's own file).
    void SaveAs(const std::wstring& path, Bast::ProgressMonitor* monitor);
    // The bytes a save would write, into target (empty, writable), leaving
    // the document as it was: on its file, modified, with its undo history.
    // The modification date is not stamped.
    void SaveCopyTo(IO::StreamPtr target, Bast::ProgressMonitor* monitor);

    std::uint32_t GetPageCount() const { return static_cast<std::uint32_t>(core->GetPages().size()); }
    // 1-based; 0 or above the count raises ERR_WRONG_PARAM (number, count).
    std::shared_ptr<Page> GetPage(std::uint32_t number) const;
    // Page::GetGeometry of every page, in page order, without a Page made
    // for each (DAL::ReadPageGeometries).
    std::vector<PageGeometryRead> ReadPageGeometries() const { return DAL::ReadPageGeometries(core->GetPages()); }

    // Waits for the document lock and hands it over in a guard; recursive per
    // thread (each guard releases one level).
    [[nodiscard]] DocumentLock Lock();
    // Whether the calling thread holds the lock.
    bool HoldsLock() const noexcept;

    // The texts of the document information dictionary, empty when absent.
    std::wstring GetTitle() const;
    std::wstring GetAuthor() const;
    std::wstring GetSubject() const;
    std::wstring GetKeywords() const;
    // The catalog's PageLayout (0 SinglePage, also when absent, 1 OneColumn,
    // 2 TwoColumnLeft, 3 TwoColumnRight, 4 TwoPageLeft, 5 TwoPageRight) and
    // PageMode (0 UseNone, also when absent, 1 UseOutlines, 2 UseThumbs,
    // 3 FullScreen, 4 UseOC, 5 UseAttachments).
    std::uint32_t GetPageLayout() const;
    std::uint32_t GetPageMode() const;

    // Where the document opens: the catalog's OpenAction when it is a
    // destination or a go-to action (its D read from the action); empty for
    // none and for every other action.
    std::shared_ptr<Destination> GetOpenDestination() const;
    // The top-level bookmarks (out is cleared first; empty without an outline).
    void GetOutlines(std::vector<std::shared_ptr<Outline>>& out) const;

    // One attachment per entry of the catalog's EmbeddedFiles name tree, in
    // tree order, an entry with an empty key included (as GetAllAttachments
    // lists them); out is left as it is when the document has no such tree.
    // An entry that cannot be read is left out (problems, when given, get
    // its errors); nothing is opened or written.
    void GetAttachments(std::vector<std::shared_ptr<Attachment>>& out, Bast::Errors* problems = nullptr) const;

    // The signed signature fields, page by page and on each page in Annots
    // order, each field once (at its first widget). With more than one page the monitor (may be null) sees one step
    // per page; a cancellation raises its aborted error.
    std::vector<std::shared_ptr<Signature>> GetSignatures(Bast::ProgressMonitor* monitor) const;

    // The certificates of the user's store one may sign with (out is cleared
    // first). No document data are touched.
    static void ListCertificates(std::vector<COS::CertInfo>& out);
    // Opens a locked entry of that list (a password-protected file) with its
    // password: the certificate inside, signable from then on in this
    // process; ERR_PDF_WRONG_PASSWORD for a wrong password. The password is
    // not kept.
    static COS::CertInfo UnlockCertificate(const COS::CertInfo& locked, const std::wstring& password);
    // Whether the certificate opens: the store entry when its id is set,
    // else the certificate file with its password.
    static bool CheckCertificate(const COS::SignParams& certificate);

    // ---- fonts and images (Font.h, Image.h)
    // The installed fonts of the font helper, in its order (out is cleared first).
    void GetSystemFonts(std::vector<SystemFont>& out) const;
    // The font of the installed font file at path: the registered one when
    // the catalog's CorvSysFonts has an entry of that path and embedding
    // whose font is the font the file makes, else a new one
    // (Core::AddSysFontResADP). Only a path of the installed-font list is
    // ever opened: another raises ERR_OBJECT_NOT_FOUND (the path as data),
    // whatever the document's registry holds.
    std::shared_ptr<Font> AddSystemFont(const std::wstring& path, bool embed);
    // The fonts the pages use (their Resources in force, inherited ones
    // included, and the forms drawn from them), then those of the catalog's
    // CorvStdFonts slots and CorvSysFonts entries: indirect fonts only, each
    // once (out is cleared first). What cannot be read is left out and, when
    // problems is given, recorded there; an empty page handle in the page
    // list raises ERR_INCONSISTENCY.
    void GetDocumentFonts(std::vector<std::shared_ptr<Font>>& out, Bast::Errors* problems = nullptr) const;
    // A new image XObject of width x height samples of the colour kind
    // (1 to 6) at bitsPerComponent (1, 2, 4, 8 or 16), rows stride bytes
    // apart in samples; with mask samples, a soft mask of its own size and
    // depth (one gray component) as its SMask. Rows are stored without the
    // bytes beyond each row's samples. ERR_WRONG_PARAM, before anything
    // changes, for a size of 0 or no samples (Data: width, stride, height),
    // a stride shorter than a row or samples shorter than the rows (Data:
    // width, stride, height and the sample bytes), more bytes than an image
    // may hold, another depth (Data: the depth); the same for the mask.
    // ERR_INCONSISTENCY for another kind.
    std::shared_ptr<Image> AddImage(std::uint32_t width, std::uint32_t stride, std::uint32_t height, std::int32_t kind,
                                    std::uint32_t bitsPerComponent, std::span<const std::uint8_t> samples,
                                    std::uint32_t maskWidth = 0, std::uint32_t maskStride = 0,
                                    std::uint32_t maskHeight = 0, std::uint32_t maskBitsPerComponent = 0,
                                    std::span<const std::uint8_t> maskSamples = {});

    std::uint32_t TakeSnapshot() { return core->TakeSnapshot(); }
    std::uint32_t Undo(bool keepForRedo) { return core->Undo(keepForRedo); }
    std::uint32_t Redo() { return core->Redo(); }
    // The snapshots that Undo can restore.
    std::size_t GetUndoSteps() const noexcept { return core->GetUndoSteps(); }

private:
    friend class DocumentLock;
    // One level of the lock; by a thread that does not hold it ERR_INCONSISTENCY.
    void Unlock();

    // Stamps ModDate when the document changed (an empty Info handle raises
    // ERR_INCONSISTENCY naming function), then flushes and writes.
    template <class Write>
    void SaveWith(const char* function, Bast::ProgressMonitor* monitor, Write&& write);

    std::shared_ptr<Core> core;
};

}  // namespace Corvane::Varn::DAL
