#pragma once
// The conversion library's model of one open document: its pages, the
// conversion options every page analysis follows, the text-search cursor
// and a lock that is re-entrant for its owning thread. A document adapter
// derives from it, sizes the page list once (filling its slots then, or
// leaving some empty for MakePage to fill on first request) and answers the
// information getters.
//
// Every user holds the lock through the scoped guard: auto lock = doc.Lock();

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bast/Error.h"
#include "morx/Errors.h"
#include "morx/Options.h"
#include "morx/Spaces.h"

namespace Corvane::Morx {

class Page;
class ProgressMonitor;

struct DocumentDate {
    bool present = false;
    std::uint16_t year = 1900;
    std::uint8_t month = 1, day = 1, hour = 0, minute = 0, second = 0, utOffsetHours = 0, utOffsetMinutes = 0;
};

// What the document writers are told of the document.
struct DocumentInformation {
    std::wstring title, author, subject, keywords, creator, producer;
    DocumentDate created, modified;
};

// Page number to that page's selected areas, in increasing page order.
using PageSelectionMap = std::map<std::uint32_t, std::vector<Bast::Rect<UnrotatedSpace>>>;

class Document {
public:
    explicit Document(const Options& options);
    virtual ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    virtual std::wstring GetTitle() const { return {}; }
    virtual std::wstring GetAuthor() const { return {}; }
    virtual std::wstring GetSubject() const { return {}; }
    virtual std::wstring GetKeywords() const { return {}; }
    virtual std::wstring GetCreator() const { return {}; }
    virtual std::wstring GetProducer() const { return {}; }
    // Fills date (its parts 0 when absent) and returns whether there is one.
    virtual bool GetCreationDate(DocumentDate& date) const;
    virtual bool GetModificationDate(DocumentDate& date) const;

    std::uint32_t GetPageCount() const noexcept { return static_cast<std::uint32_t>(pages.size()); }
    // outOfRange for 0 or past the last page. An empty slot is filled by
    // MakePage first.
    std::shared_ptr<Page> GetPage(std::uint32_t number) const;

    void GetSelections(PageSelectionMap& out) const;
    void ClearSelections();
    bool IsAnythingSelected() const;
    void GetDocumentInformation(DocumentInformation& out) const;

    const Options& GetOptions() const noexcept { return options; }
    // Replaces the options; pages drop what the change makes stale and the
    // selections follow a new scale. wrongParam (nothing changed) for a
    // scale that is not a positive finite number.
    void SetOptions(const Options& newOptions);

    bool IsStructureMode() const noexcept { return structureMode; }
    // The picture-page switch of word-processing output (never on here).
    bool IsPicturePageMode() const noexcept { return picturePageMode; }

    // --- operations of structure mode
    void GetPageRange(std::uint32_t page) const;  // operationNotAvailable
    void CSToDocSelections(PageSelectionMap& out) const;  // empties out, inconsistency
    void CalcHLs(const std::vector<std::uint32_t>& pageNumbers);  // wrongParam when empty, else operationNotAvailable

    // Whether a worker thread may draw pages now: false while the calling
    // thread holds a lock the drawing of a page takes.
    virtual bool CanDrawOnWorker() const { return true; }

    // --- plain text, RTF and delimited values of the selected areas
    // Appends the text; operationNotAvailable (output untouched) when
    // nothing is selected.
    void ConvertToTXT(std::wstring& output, ProgressMonitor* monitor);
    // Exact-layout RTF of the selected areas. The output is emptied first;
    // operationNotAvailable when nothing is selected.
    void ConvertToRTF(std::string& output, ProgressMonitor* monitor);
    // Delimited text of the selected areas' cells (the options' delimiter,
    // line feeds, no byte-order mark). The output is emptied first;
    // operationNotAvailable when nothing is selected.
    void ConvertToDSV(std::string& output, ProgressMonitor* monitor);

    // --- text search
    // What one search asks for.
    struct SearchRequest {
        std::wstring text;
        bool matchCase = false;
        bool wholeWords = false;
        bool chainOrder = false;
        std::wstring separators;
    };
    // The next hit of text from page on (Space of the page page holds on
    // return), wrapping after the last page; all 0 once the search has come
    // back to the page it started on. wrongParam for a page number outside
    // the document or an empty text.
    Bast::Rect<Space> Search(std::uint32_t& page, const std::wstring& text, bool matchCase, bool wholeWords,
                             bool chainOrder, const std::wstring& separators, ProgressMonitor* monitor);
    // Back to page 1, hit 0, every page's cache dropped.
    void ResetSearch();
    // Fills the page's hit list for the request unless its cache holds it.
    void LoadPagePOIs(std::uint32_t page, const std::wstring& text, bool matchCase, bool wholeWords, bool chainOrder,
                      const std::wstring& separators, ProgressMonitor* monitor);
    // How many threads analyse the pages a search walks: 1 (the default)
    // analyses each page on the calling thread when the walk comes to it;
    // more read the pages' content on the calling thread, pages ahead of
    // the walk, and analyse them on one worker thread fewer, the calling
    // thread lending a hand while it waits; the first hit in page order
    // ends the work. Values outside 1..kMaxSearchThreads are clamped.
    static constexpr unsigned kMaxSearchThreads = 5;
    void SetSearchThreads(unsigned threads) noexcept;
    unsigned GetSearchThreads() const noexcept { return searchThreads; }

    // --- the lock
    class [[nodiscard]] LockGuard {
    public:
        explicit LockGuard(Document& d) : doc(&d) { doc->LockRaw(); }
        ~LockGuard()
        {
            if (doc != nullptr) doc->UnlockRaw();
        }
        LockGuard(LockGuard&& other) noexcept : doc(other.doc) { other.doc = nullptr; }
        LockGuard(const LockGuard&) = delete;
        LockGuard& operator=(const LockGuard&) = delete;
        LockGuard& operator=(LockGuard&&) = delete;

    private:
        Document* doc;
    };
    // Blocks until the calling thread owns the lock; an owner only counts.
    LockGuard Lock() { return LockGuard(*this); }
    bool IsLockedByCurrentThread() const noexcept { return lockOwner.load() == std::this_thread::get_id(); }

    // The text search's cursor.
    std::uint32_t searchStartPage = 1;
    std::uint32_t searchHitCursor = 0;

protected:
    // Sized once by the adapter's constructor. A slot it leaves empty is a
    // page not made yet, which MakePage makes on its first request; every
    // read or write of a slot after the constructor holds pagesMutex.
    mutable std::vector<std::shared_ptr<Page>> pages;
    mutable std::mutex pagesMutex;
    // The page of an empty slot, put in the slot (under pagesMutex) and
    // returned; called without pagesMutex held. Without an override the slot
    // stays empty and the page is null.
    virtual std::shared_ptr<Page> MakePage(std::uint32_t number) const;
    // Every empty slot filled, for the walks over all pages whose effect on
    // each page is more than a fresh page would show.
    void MakeAllPages() const;
    // The page of a slot, made first when it is empty.
    std::shared_ptr<Page> MadePage(std::uint32_t number) const;
    // f(index, page) for each page made, in order, under pagesMutex: the
    // walks whose effect on a page not made yet is none (it has no
    // selections, token infos or search cache) pass its empty slot over.
    template <class F>
    void ForMadePages(F&& f) const
    {
        const std::lock_guard<std::mutex> guard(pagesMutex);
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i]) f(i, *pages[i]);
    }

private:
    void LockRaw();
    void UnlockRaw();
    // Analyses the pages from first on, as the walk will come to them, on
    // the search threads: first's hits go into its cache, the later pages'
    // into theirs as analysed ahead; taken is told each page whose hits were
    // taken, in page order.
    void LoadPagesAhead(std::uint32_t first, const SearchRequest& request, ProgressMonitor* monitor,
                        const std::function<void(std::uint32_t)>& taken);

    Options options;
    bool structureMode = false;
    bool picturePageMode = false;
    unsigned searchThreads = 1;
    std::int32_t lockDepth = 0;
    std::atomic<std::thread::id> lockOwner{};
    std::mutex lockMutex;
};

// Whether the newest record of errors carries code. A cancellation raised by
// the common library ("Bast::aborted") counts as Morx::aborted.
bool LastErrorIs(const Bast::Errors& errors, ErrorCode code);

}  // namespace Corvane::Morx
