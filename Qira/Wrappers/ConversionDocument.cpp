/*
 * Gives a document a second, convertible form, made at first need, and runs text search,
 * selections and export to plain text, RTF and tab-separated cells on it. Work on that form
 * happens under its own lock, and results are mapped through page matrices into user space. The
 * mutex guards the pointer and its maker; when the form has to be made, the PDF lock is taken
 * before that mutex. Pages keep their own cached counterpart in the same lazy way. The conversion
 * and renderer threads must end before the document is taken apart.
 */
#include "Qira/Wrappers/ConversionDocument.h"

#include <QFileInfo>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Conversion/ClipboardConversion.h"
#include "Qira/Conversion/ProgressMonitorMorx.h"
#include "Qira/Conversion/ConversionSelection.h"
#include "Qira/Main/Renderer.h"
#include "morx/Document.h"
#include "morx/Errors.h"
#include "morx/Page.h"

namespace Corvane::Qira {

ConversionDocument::ConversionDocument(const QString& filePathName_, QObject* parent)
    : QObject(parent), filePathName(filePathName_)
{
    renderer = std::make_unique<Renderer>(*this);
    converter = new AsyncDocumentConverter(this, this);
}

ConversionDocument::~ConversionDocument()
{
    // The threads work on this object, so they have to end before its members are destroyed.
    StopThreads();
    morxDocument.reset();
}

void ConversionDocument::CancelConversion()
{
    if (converter != nullptr && converter->isRunning()) converter->Cancel();
}

void ConversionDocument::StopThreads()
{
    // A running conversion reads the document: it ends first.
    CancelConversion();
    // A second call finds no renderer and returns, so the destructor can follow an earlier
    // explicit call.
    if (!renderer) return;
    renderer->Stop();
    // The renderer is destroyed after wait returns, so no rendering is under way when its object
    // goes.
    renderer->wait();
    renderer.reset();
}

QString ConversionDocument::GetFileName() const { return QFileInfo(filePathName).fileName(); }

SizeXUS ConversionDocument::GetPageSize(quint32 pageNo)
{
    const std::shared_ptr<ConversionPage> page = GetPage(pageNo);
    // A page that can't be had gives a default size, not an error.
    return page ? page->GetSize() : SizeXUS();
}

// Sizes and errors run in parallel, with page N at index N - 1. If page 2 of 3 throws, sizes[1]
// stays default, errors[1] holds the error and page 3 is still read. Exceptions other than
// Bast::Errors pass through to the caller.
std::vector<SizeXUS> ConversionDocument::GetPageSizes(std::vector<Bast::Errors>& errors)
{
    const quint32 n = GetPageCount();
    std::vector<SizeXUS> sizes(n);
    errors.assign(n, Bast::Errors());
    for (quint32 pageNo = 1; pageNo <= n; ++pageNo) {
        try {
            sizes[pageNo - 1] = GetPageSize(pageNo);
        } catch (const Bast::Errors& e) {
            errors[pageNo - 1] = e;
        }
    }
    return sizes;
}

// Here first is the number of pages to skip: 2 of 5 pages leaves the sizes of pages 3 to 5, and 9
// of 5 leaves none. The limit is ignored and complete is true at once, because this version reads
// the whole document in one go.
std::vector<SizeXUS> ConversionDocument::GetPageSizesFrom(quint32 first, std::size_t, bool& complete,
                                                          std::vector<Bast::Errors>& errors)
{
    complete = true;
    std::vector<SizeXUS> sizes = GetPageSizes(errors);
    const std::size_t skipped = std::min<std::size_t>(first, sizes.size());
    sizes.erase(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(skipped));
    // Cut by the same amount as sizes, so an index still means the same page in both lists.
    errors.erase(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(std::min(skipped, errors.size())));
    return sizes;
}

// The guard sits behind a shared pointer, so copies of a MorxLock share one lock and it is
// released when the last copy goes.
MorxLock::MorxLock(Morx::Document& document) : guard(std::make_shared<Morx::Document::LockGuard>(document)) {}

// The first call may make the conversion document, which takes the PDF lock. Without one the
// returned lock is empty and holds nothing.
MorxLock ConversionDocument::LockMorx()
{
    const std::shared_ptr<Morx::Document> morx = GetMorxDocument();
    return morx ? MorxLock(*morx) : MorxLock();
}

// Assigning an empty lock drops this holder's share before its scope ends; a copy elsewhere would
// keep the lock held.
void ConversionDocument::UnlockMorx(MorxLock& lock) { lock = MorxLock(); }

void ConversionDocument::SetMorxDocument(std::shared_ptr<Morx::Document> document)
{
    const std::lock_guard<std::mutex> guard(morxMutex);
    morxDocument = std::move(document);
    // Dropping the maker makes the given document final: after setting null, GetMorxDocument
    // returns null and makes nothing.
    morxMaker = nullptr;
}

void ConversionDocument::SetMorxMaker(std::function<std::shared_ptr<Morx::Document>()> maker)
{
    const std::lock_guard<std::mutex> guard(morxMutex);
    morxMaker = std::move(maker);
}

// True also while a maker is merely waiting, so it does not promise that GetMorxDocument will
// succeed.
bool ConversionDocument::HasMorxDocument() const
{
    const std::lock_guard<std::mutex> guard(morxMutex);
    return morxDocument != nullptr || morxMaker != nullptr;
}

// Returns the document, making it on the first call. A caller must not hold morxMutex, which is
// not recursive, and must expect null when there is no maker or the maker failed.
std::shared_ptr<Morx::Document> ConversionDocument::GetMorxDocument()
{
    {
        const std::lock_guard<std::mutex> guard(morxMutex);
        if (morxDocument || !morxMaker) return morxDocument;
    }
    // The maker reads the document: the PDF lock first, then the mutex,
    // and the question asked again (another thread may have made it).
    auto lock = LockNative();
    const std::lock_guard<std::mutex> guard(morxMutex);
    // If two threads both passed the first test, the second waits for the locks and finds the
    // first one's document here, so the maker runs once.
    if (morxDocument || !morxMaker) return morxDocument;
    // Taken out before the call, so a maker that throws is not tried again and later calls return
    // null. It runs with morxMutex held and must not call methods that take it.
    const std::function<std::shared_ptr<Morx::Document>()> maker = std::move(morxMaker);
    morxMaker = nullptr;
    static constexpr const char* fn = "Corvane::Qira::ConversionDocument::GetMorxDocument";
    try {
        morxDocument = maker();
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
    } catch (...) {
        LogMessage(LOG_AT(fn), QStringLiteral("Some unknown exception is caught"));
    }
    return morxDocument;
}

// Unlike GetMorxDocument this makes nothing and takes no PDF lock, so it gives null until the
// document has been made or set.
std::shared_ptr<Morx::Document> ConversionDocument::GetMadeMorxDocument() const
{
    const std::lock_guard<std::mutex> guard(morxMutex);
    return morxDocument;
}

void ConversionDocument::ReleaseMorxDocument()
{
    // The view goes after the mutex is released: its destructor may take other locks.
    std::shared_ptr<Morx::Document> gone;
    {
        const std::lock_guard<std::mutex> guard(morxMutex);
        gone = std::move(morxDocument);
        morxMaker = nullptr;
        // Notices handed out by MorxNotice hold a weak reference to this token and do nothing once
        // it is gone.
        morxAlive.reset();
    }
}

std::function<void()> ConversionDocument::MorxNotice()
{
    std::weak_ptr<char> alive;
    {
        const std::lock_guard<std::mutex> guard(morxMutex);
        alive = morxAlive;
    }
    // The raw this is used only after the token is found alive. The token goes with
    // ReleaseMorxDocument or with the document, so a notice that is run later returns without
    // touching either.
    return [this, alive] {
        if (alive.lock()) GetMorxDocument();
    };
}

namespace {

// The words of a search end at these.
constexpr const wchar_t* kSearchSeparators = L" ,.:;<>{}[]()-";

// The bounding box of a rectangle turned by an odd angle would be larger than the rectangle
// itself, so such a matrix is an error and not a rough answer.
template <class From>
RectAltXUS MapAligned(const Bast::SimpleMatrix<From, QiraUserSpace>& m, const Bast::Rect<From>& r, const char* fn)
{
    if (!m.IsAxisAligned()) CORVANE_THROW(Bast::inconsistency, fn);
    const Bast::Rect<QiraUserSpace> q = m.TransformBoundingRect(r);
    return RectAltXUS(q.x0, q.y0, q.x1, q.y1);
}

// Logs what body throws under fn and copies it into errors.
template <class F>
void Reported(const char* fn, Bast::Errors* errors, F&& body)
{
    // Nothing is rethrown. Callers notice a failure through errors or because the variable that
    // body sets last kept its starting value.
    try {
        body();
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
        if (errors) *errors = e;
    } catch (...) {
        LogMessage(LOG_AT(fn), QStringLiteral("Some unknown exception is caught"));
        if (errors) *errors = Bast::Errors(ToErrorInfo(ERR_UNKNOWN), fn, __LINE__);
    }
}

}  // namespace

// Takes the start page in pageNo and puts the page of the hit there; without a hit pageNo is
// unchanged and hit is an empty rectangle. False means not found, cancelled or failed, and errors
// tells these apart.
bool ConversionDocument::Search(quint32& pageNo, const QString& text, const SearchOptions& options,
                                ProgressMonitorMorx* monitor, QRectF* hit, Bast::Errors* errors)
{
    static constexpr const char* fn = "Corvane::Qira::ConversionDocument::Search";
    if (errors) errors->clear();
    if (hit) *hit = QRectF(0, 0, 0, 0);
    const std::shared_ptr<Morx::Document> morx = GetMorxDocument();
    if (!morx) return false;
    bool found = false;
    Reported(fn, errors, [&] {
        // A local copy, so a search that fails or finds nothing leaves the caller's page alone.
        std::uint32_t page = pageNo;
        auto lock = LockMorx();
        // Hits in reading order (a page set in columns column by column),
        // not in the order the content draws its text.
        Bast::Rect<Morx::Space> r;
        try {
            r = morx->Search(page, text.toStdWString(), options.matchCase, options.wholeWords, false,
                             kSearchSeparators, monitor ? monitor->GetMorxMonitor() : nullptr);
        } catch (Bast::Errors& e) {
            // A cancel is reported with the common library's code, whichever
            // library's code the analysis raised it with.
            if (Morx::LastErrorIs(e, Morx::aborted)) e.back().code = Bast::GetErrorCodeName(Bast::aborted);
            throw;
        }
        UnlockMorx(lock);
        // An empty rectangle means no hit. The negated comparisons also reject coordinates that
        // are not numbers.
        if (!(r.x0 < r.x1) || !(r.y0 < r.y1)) return;
        // Mapped with the conversion lock released: the page's matrix takes
        // the PDF lock.
        const RectAltXUS q = MapAligned(GetPage(page)->GetMorx2UserMatrix(), r, fn);
        // Corners become origin and size: (10, 20) to (60, 32) is stored as x 10, y 20, width 50,
        // height 12.
        if (hit) *hit = QRectF(q.x0, q.y0, q.x1 - q.x0, q.y1 - q.y0);
        pageNo = page;
        // Set last, so an exception while mapping still makes the method return false.
        found = true;
    });
    return found;
}

void ConversionDocument::ResetSearch(Bast::Errors* errors)
{
    if (errors) errors->clear();
    const std::shared_ptr<Morx::Document> morx = GetMorxDocument();
    if (!morx) return;
    Reported("Corvane::Qira::ConversionDocument::ResetSearch", errors, [&] {
        auto lock = LockMorx();
        morx->ResetSearch();
        UnlockMorx(lock);
    });
}

// Replaces the conversion document's selections with areas. It throws where Search would log, so
// callers have to deal with the exception.
void ConversionDocument::SetMorxSelections(const QVector<ConversionArea>& areas)
{
    static constexpr const char* fn = "Corvane::Qira::ConversionDocument::SetMorxSelections";
    const std::shared_ptr<Morx::Document> morx = GetMorxDocument();
    if (!morx) CORVANE_THROW(ERR_NOT_INITIALIZED, fn);
    auto lock = LockMorx();
    // Selections outlive a conversion; without this, pages of an earlier call that are not in
    // areas would be converted too.
    morx->ClearSelections();
    for (const ConversionArea& area : areas) {
        const std::shared_ptr<Morx::Page> page = morx->GetPage(area.pageNo);
        // A whole page wins over rectangles given in the same area, which are not looked at.
        if (area.wholePage) {
            page->Select();
            continue;
        }
        // An area with neither the flag nor rectangles selects nothing on its page.
        if (area.rects.isEmpty()) continue;
        const Bast::Matrix<Morx::UnrotatedSpace, QiraUserSpace> toUser(GetPage(area.pageNo)->GetUnrotated2UserMatrix());
        // The page offers the matrix towards user space, while the selections go the other way.
        const Bast::Matrix<QiraUserSpace, Morx::UnrotatedSpace> toMorx = toUser.GetInverted();
        if (!toMorx.IsAxisAligned()) CORVANE_THROW(Bast::wrongParam, fn);
        std::vector<Bast::Rect<Morx::UnrotatedSpace>> rects;
        rects.reserve(std::size_t(area.rects.size()));
        // Corners are put in order first, so a rectangle given from its far corner selects the
        // same text.
        for (const RectXUS& r : area.rects) rects.push_back(toMorx.TransformBoundingRect(r.Normalized()));
        page->SetSelections(rects);
    }
}

QString ConversionDocument::Convert(const QVector<ConversionArea>& areas, ProgressMonitorMorx* monitor)
{
    const std::shared_ptr<Morx::Document> morx = GetMorxDocument();
    if (!morx) CORVANE_THROW(ERR_NOT_INITIALIZED, "Corvane::Qira::ConversionDocument::Convert");
    // Held from setting the selections to the end of the conversion, so another thread can't put
    // its own selections in between. SetMorxSelections takes the lock again on this thread, so
    // this relies on the lock being re-entrant.
    auto lock = LockMorx();
    SetMorxSelections(areas);
    std::wstring text;
    morx->ConvertToTXT(text, monitor ? monitor->GetMorxMonitor() : nullptr);
    return QString::fromStdWString(text);
}

QByteArray ConversionDocument::ConvertToRTF(const QVector<ConversionArea>& areas, ProgressMonitorMorx* monitor)
{
    const std::shared_ptr<Morx::Document> morx = GetMorxDocument();
    if (!morx) CORVANE_THROW(ERR_NOT_INITIALIZED, "Corvane::Qira::ConversionDocument::ConvertToRTF");
    auto lock = LockMorx();
    SetMorxSelections(areas);
    std::string rtf;
    morx->ConvertToRTF(rtf, monitor ? monitor->GetMorxMonitor() : nullptr);
    // RTF is handed over as raw bytes with its length, not decoded into a QString as Convert does
    // with its text.
    return QByteArray(rtf.data(), int(rtf.size()));
}

QByteArray ConversionDocument::ConvertToDSV(const QVector<ConversionArea>& areas, ProgressMonitorMorx* monitor)
{
    const std::shared_ptr<Morx::Document> morx = GetMorxDocument();
    if (!morx) CORVANE_THROW(ERR_NOT_INITIALIZED, "Corvane::Qira::ConversionDocument::ConvertToDSV");
    auto lock = LockMorx();
    SetMorxSelections(areas);
    // The clipboard's cells are split by tabs whatever the document's own
    // delimiter is; that delimiter comes back after the call, also when it
    // fails.
    const Morx::Options saved = morx->GetOptions();
    // A copy of the current options, so everything but the delimiter stays as the document has it.
    Morx::Options tabs = saved;
    tabs.SetDSVDelimiter(L"\t");
    // The options belong to the shared conversion document. They are changed and restored under
    // the one lock, so a thread that waits for it does not see the tab setting.
    morx->SetOptions(tabs);
    std::string dsv;
    try {
        morx->ConvertToDSV(dsv, monitor ? monitor->GetMorxMonitor() : nullptr);
    } catch (...) {
        morx->SetOptions(saved);
        throw;
    }
    morx->SetOptions(saved);
    return QByteArray(dsv.data(), int(dsv.size()));
}

ConversionSelection* ConversionDocument::GetConversionSelection()
{
    if (conversionSelection == nullptr) {
        conversionSelection = new ConversionSelection(this);
        // Connected before the page selections are set up, so changes signalled during the set-up
        // are passed on. The member is already set by then, so a call back into this method gets
        // the same object and not a second one.
        connect(conversionSelection, &ConversionSelection::SelectionOnPageChangedSignal, this,
                &ConversionDocument::SelectionOnPageChangedSlot);
        conversionSelection->InitPageSelections();
    }
    return conversionSelection;
}

bool ConversionDocument::IsWholePageSelected(quint32 pageNo)
{
    return GetConversionSelection()->IsWholePageSelected(pageNo);
}

const QList<QRectF>& ConversionDocument::GetSelectionRectsFromPage(quint32 pageNo)
{
    // The reference is passed on without a copy, so a caller that needs the rectangles after the
    // selection changes has to copy them.
    return GetConversionSelection()->GetSelectionRectsFromPage(pageNo);
}

void ConversionDocument::DeselectAllFromPage(quint32 pageNo) { GetConversionSelection()->DeselectAllFromPage(pageNo); }

void ConversionDocument::DeselectAll() { GetConversionSelection()->DeselectAll(); }

// Called for its side effect alone: the selection object exists afterwards.
void ConversionDocument::InitConversionSelection() { (void)GetConversionSelection(); }

void ConversionDocument::AddSelectionOnPage(const QList<QPair<quint32, QRectF>>& entries)
{
    GetConversionSelection()->AddSelectionOnPage(entries);
}

bool ConversionDocument::CanDeselectLast() { return GetConversionSelection()->CanDeselectLast(); }

QVector<quint32> ConversionDocument::DeselectLast() { return GetConversionSelection()->DeselectLast(); }

void ConversionDocument::SelectPage(quint32 pageNo) { GetConversionSelection()->SelectPage(pageNo); }

void ConversionDocument::SelectPageRange(quint32 first, quint32 last)
{
    GetConversionSelection()->SelectPageRange(first, last);
}

bool ConversionDocument::SelectWholePage(quint32 pageNo) { return GetConversionSelection()->SelectWholePage(pageNo); }

void ConversionDocument::SetSelectionForcing(SelectionForcing forcing)
{
    GetConversionSelection()->SetSelectionForcing(forcing);
}

std::vector<quint32> ConversionDocument::GetSelectedPages()
{
    // Kept in a local so that begin and end below come from the same container.
    const QVector<quint32> pages = GetConversionSelection()->GetSelectedPages();
    return {pages.begin(), pages.end()};
}

// Even this question creates the selection object if there is none yet.
bool ConversionDocument::HasConversionSelection() { return !GetConversionSelection()->GetSelectedPages().isEmpty(); }

void ConversionDocument::EmitConversionSelection() { emit ConversionSelectionChanged(this); }

// Relays the selection's signal as the document's own, so listeners can connect before the
// selection object exists.
void ConversionDocument::SelectionOnPageChangedSlot(int pageNo) { emit SelectionOnPageChangedSignal(pageNo); }

ConversionPage::ConversionPage(ConversionDocument* document_, QObject* parent) : QObject(parent), document(document_) {}

ConversionPage::~ConversionPage() = default;

void ConversionPage::SetConversionPage(std::shared_ptr<Morx::Page> page)
{
    const std::lock_guard<std::mutex> guard(morxPageMutex);
    morxPage = std::move(page);
    // Set for a null page too, which stops GetMorxPage from looking one up.
    morxPageLooked = true;
}

// Returns the conversion counterpart of this page, looked up once and then cached. A null result
// is remembered as well and stays until SetConversionPage gives another.
std::shared_ptr<Morx::Page> ConversionPage::GetMorxPage() const
{
    {
        const std::lock_guard<std::mutex> guard(morxPageMutex);
        if (morxPageLooked) return morxPage;
    }
    // Looked up with the mutex released: the view is made and its page read
    // under the PDF lock, which comes first.
    std::shared_ptr<Morx::Page> found;
    if (const std::shared_ptr<Morx::Document> morx = document->GetMorxDocument()) {
        const quint32 pageNo = GetPageNo();
        // The conversion page list is fixed once made: no conversion lock needed.
        auto lock = document->LockNative();
        // Page numbers start at 1; one outside the conversion document's range leaves found null.
        if (pageNo >= 1 && pageNo <= morx->GetPageCount()) found = morx->GetPage(pageNo);
    }
    const std::lock_guard<std::mutex> guard(morxPageMutex);
    // Another thread or SetConversionPage may have filled the cache meanwhile. Its page is kept
    // and found dropped, so callers share one page.
    if (!morxPageLooked) {
        morxPage = std::move(found);
        morxPageLooked = true;
    }
    return morxPage;
}

Bast::SimpleMatrix<Morx::UnrotatedSpace, QiraUserSpace> ConversionPage::GetUnrotated2UserMatrix() const
{
    const std::shared_ptr<Morx::Page> morx = GetMorxPage();
    if (!morx) CORVANE_THROW(ERR_NOT_INITIALIZED, "Corvane::Qira::ConversionPage::GetUnrotated2UserMatrix");
    Bast::Matrix<Morx::UnrotatedSpace, Morx::Space> toSpace;
    {
        // Covers just the reading of the page's own matrix and is released before the second
        // factor is fetched.
        auto lock = document->LockMorx();
        toSpace = morx->GetUnrotatedToSpaceMatrix();
    }
    // Applied from left to right: unrotated to conversion space, then conversion space to user
    // space.
    return toSpace * GetMorx2UserMatrix();
}

// Fills tokens with the page's token and glyph rectangles in user space. Failures are logged and
// not reported, so an empty list can mean a page without text, no conversion page or an error.
void ConversionPage::GetConversionTokens(QVector<ConversionToken>& tokens) const
{
    static constexpr const char* fn = "Corvane::Qira::ConversionPage::GetConversionTokens";
    tokens.resize(0);
    LogMessage(LOG_AT(fn), QStringLiteral("Start"));
    try {
        if (const std::shared_ptr<Morx::Page> morx = GetMorxPage()) {
            std::vector<Morx::TokenInfo> infos;
            {
                // The page is read from the PDF: its lock is taken the way
                // that makes the renderer give way between pages, or a column
                // of thumbnails rendering would keep this thread waiting.
                auto lock = document->LockMorx();
                auto pdfLock = document->Lock();
                LogMessage(LOG_AT(fn), QStringLiteral("Getting tokens from Morx..."));
                morx->GetTokenInfos(infos, nullptr);
                LogMessage(LOG_AT(fn), QStringLiteral("Got tokens from Morx"));
            }
            // The infos are plain copies by now, so the mapping runs after both locks are
            // released. If it throws part of the way, the tokens appended before stay in the list.
            const Bast::SimpleMatrix<Morx::Space, QiraUserSpace> toUser = GetMorx2UserMatrix();
            tokens.reserve(int(infos.size()));
            for (const Morx::TokenInfo& info : infos)
                tokens.append({MapAligned(toUser, info.tokenRect, fn), MapAligned(toUser, info.glyphRect, fn)});
        }
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
    } catch (...) {
        // Logged as the error list it stands for.
        LogMessage(LOG_AT(fn), ErrorsToQString(Bast::Errors(ToErrorInfo(ERR_UNKNOWN), fn, __LINE__)));
    }
    LogMessage(LOG_AT(fn), QStringLiteral("Finish"));
}

namespace {

// The rectangle must have an area of its own, and touching edges do not count: a token from x 10
// to 20 does not overlap an area that starts at x 20.
bool Overlaps(const RectAltXUS& r, const RectAltXUS& area)
{
    return r.x0 < r.x1 && r.y0 < r.y1 && r.x0 < area.x1 && r.y0 < area.y1 && r.x1 > area.x0 && r.y1 > area.y0;
}

}  // namespace

// Reads the tokens of the whole page on each call and then filters them. A token partly inside the
// area is returned whole, not clipped.
void ConversionPage::GetConversionTokensInRect(const RectAltXUS& area, QVector<ConversionToken>& tokens) const
{
    tokens.resize(0);
    if (area.IsEmpty()) return;
    QVector<ConversionToken> all;
    GetConversionTokens(all);
    for (const ConversionToken& t : all)
        if (Overlaps(t.rect, area)) tokens.append(t);
}

// Joins the tokens that overlap the area, so the result can reach beyond it; it is empty when none
// does. Tokens (10, 10) to (20, 15) and (30, 12) to (50, 18) give (10, 10) to (50, 18).
RectAltXUS ConversionPage::GetConversionTokensBoundingRect(const RectAltXUS& area) const
{
    RectAltXUS result;
    QVector<ConversionToken> all;
    GetConversionTokens(all);
    for (const ConversionToken& t : all) {
        if (!Overlaps(t.rect, area)) continue;
        // The first match is taken as it is, since joining it with the default rectangle could
        // pull in a corner that belongs to no token. Overlaps lets no empty rectangle through, so
        // this branch runs once.
        if (result.IsEmpty()) {
            result = t.rect;
        } else {
            result = RectAltXUS(std::fmin(result.x0, t.rect.x0), std::fmin(result.y0, t.rect.y0),
                                std::fmax(result.x1, t.rect.x1), std::fmax(result.y1, t.rect.y1));
        }
    }
    return result;
}

// False also when there is no conversion page or reading the content info fails, so it means "not
// known to be a picture", not "has text".
bool ConversionPage::IsOcrPage() const
{
    const std::shared_ptr<Morx::Page> morx = GetMorxPage();
    if (!morx) return false;
    bool ocr = false;
    Reported("Corvane::Qira::ConversionPage::IsOcrPage", nullptr, [&] {
        auto lock = document->LockMorx();
        // No text or form fields, and bitmaps or vector graphics without
        // patterns: a picture of a page.
        ocr = morx->GetContentInfo().IsPictureOnly();
        document->UnlockMorx(lock);
    });
    return ocr;
}

}  // namespace Corvane::Qira
