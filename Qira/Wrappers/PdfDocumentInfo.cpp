// A PDF document's information texts, page layout and mode, outline,
// destinations and where it opens.

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include <QDebug>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "varn/dal/Destination.h"
#include "varn/adp/Action.h"
#include "varn/adp/Outline.h"
#include "varn/dal/Outline.h"

namespace Corvane::Qira {

// Reads what the document's catalog and information dictionary say and turns it into plain Qt
// values, working on the native document under Lock(). The text, layout and mode getters funnel
// through ReadUnderLock, which logs and rethrows library errors, so their callers must be ready
// for an exception. The outline and destination methods log failures instead and answer with an
// empty list, null or false. Bookmarks are copied into records that hold no library objects, while
// destinations stay library objects: CreateDestination makes one from a view rectangle and
// GetDestinationPlace maps one back into Qira's page coordinates.
template <class F>
auto PdfDocument::ReadUnderLock(F&& getter, const char* function)
{
    // Starts value-initialised, because an exception that is not Bast::Errors is logged and then
    // swallowed below: the caller gets this empty string or zero.
    decltype(getter(*native)) value{};
    try {
        auto lock = Lock();
        value = getter(*native);
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(function), ErrorsToQString(e));
        throw;
    } catch (...) {
        LogMessage(LOG_AT(function), QStringLiteral("Some unknown exception is caught"));
    }
    return value;
}

// The conversion to QString runs after ReadUnderLock has returned, so the lock is not held for it.
// A library error passes through here unchanged.
template <class F>
QString PdfDocument::InfoText(F&& getter, const char* function)
{
    return WStringToQString(ReadUnderLock(std::forward<F>(getter), function));
}

// Maps the catalog's number straight onto the enumeration E, so the enumerators must keep the
// library's order from 0 to 5. A 5 is cast, while a 6 throws ERR_NOT_IMPLEMENTED with the number
// as its argument. After a swallowed unknown exception the number is 0, and the caller gets the
// enumerator of that value.
template <class E, class F>
E PdfDocument::CatalogChoice(F&& getter, const char* function)
{
    const std::uint32_t n = ReadUnderLock(std::forward<F>(getter), function);
    if (n > 5) CORVANE_THROW(ERR_NOT_IMPLEMENTED, function, Bast::ToWStr(n));
    return static_cast<E>(n);
}

QString PdfDocument::GetTitle()
{
    return InfoText([](const Varn::DAL::Document& d) { return d.GetTitle(); }, "Corvane::Qira::PdfDocument::GetTitle");
}

QString PdfDocument::GetAuthor()
{
    return InfoText([](const Varn::DAL::Document& d) { return d.GetAuthor(); }, "Corvane::Qira::PdfDocument::GetAuthor");
}

QString PdfDocument::GetSubject()
{
    return InfoText([](const Varn::DAL::Document& d) { return d.GetSubject(); },
                    "Corvane::Qira::PdfDocument::GetSubject");
}

QString PdfDocument::GetKeywords()
{
    return InfoText([](const Varn::DAL::Document& d) { return d.GetKeywords(); },
                    "Corvane::Qira::PdfDocument::GetKeywords");
}

PageLayout PdfDocument::GetPageLayout()
{
    return CatalogChoice<PageLayout>([](const Varn::DAL::Document& d) { return d.GetPageLayout(); },
                                     "Corvane::Qira::PdfDocument::GetPageLayout");
}

PageMode PdfDocument::GetPageMode()
{
    return CatalogChoice<PageMode>([](const Varn::DAL::Document& d) { return d.GetPageMode(); },
                                   "Corvane::Qira::PdfDocument::GetPageMode");
}

namespace {

// The page a bookmark goes to: its destination's, or its go-to action's.
std::uint32_t TargetPage(const std::shared_ptr<Varn::DAL::Destination>& dest)
{
    // 0 stands for no page, as page numbers start at 1. A remote destination counts pages in
    // another file, so its number would lead to the wrong place here.
    return dest && !dest->IsRemote() ? dest->GetPageNo() : 0;
}

// Reads the tree under the lock into plain records. Each item is read once:
// a chain of kids that comes back to an item met before ends there, and
// the depth is capped.
struct OutlineReader {
    // Dictionaries met so far, across the whole tree and not just one branch. GetBookmarks puts
    // the root in first, so a kid that points back to the root ends its chain too.
    std::set<const void*> visited;
    // Shared by every level of the recursion: once the limit is reached, the callers further up
    // stop at their next kid as well.
    std::size_t count = 0;
    // Errors of single items, gathered here so that GetBookmarks can log them together after the
    // walk.
    Bast::Errors problems;

    void ReadKids(const Varn::DAL::Outline& parent, QVector<BookmarkEntry>& out, std::size_t depth)
    {
        if (depth >= Varn::ADP::kMaxOutlineDepth) return;
        std::vector<std::shared_ptr<Varn::DAL::Outline>> kids;
        parent.GetKids(kids);
        for (const auto& kid : kids) {
            if (!kid || count >= Varn::ADP::kMaxOutlineItems) return;
            if (!visited.insert(kid->GetHandle().GetRep()).second) break;
            ++count;
            out.append(BookmarkEntry());
            // The reference stays good through the recursion below, because that call appends to
            // entry.kids and leaves out alone until the next turn of the loop.
            BookmarkEntry& entry = out.back();
            try {
                entry.open = kid->IsOpen();
                entry.title = WStringToQString(kid->GetTitle());
            } catch (const Bast::Errors& e) {
                // An item without a title still leads somewhere.
                problems.insert(problems.end(), e.begin(), e.end());
            }
            // The target has its own try, so a title that failed above does not cost the item its
            // page. An explicit destination is taken before an action; a URI fills uri, a go-to
            // action fills pageNo, and another kind of action leaves just its type name.
            try {
                if (!kid->HasTarget()) {
                    // A heading of its kids: it goes nowhere.
                } else if (const auto dest = kid->GetDestination()) {
                    entry.pageNo = TargetPage(dest);
                } else if (const auto& action = kid->GetHandle()->action) {
                    const Varn::ADP::Dictionary_Action& a = *action;
                    if (a.type == Varn::ADP::Dictionary_Action::URI) {
                        entry.uri = QString::fromStdString(a.uri);
                    } else if (a.type == Varn::ADP::Dictionary_Action::GoTo) {
                        entry.pageNo = TargetPage(Varn::DAL::GetActionDestination(a, kid->GetCore()));
                    } else {
                        entry.action = QString::fromLatin1(a.TypeName());
                    }
                }
            } catch (const Bast::Errors& e) {
                // One bad bookmark does not lose the outline.
                problems.insert(problems.end(), e.begin(), e.end());
            }
            ReadKids(*kid, entry.kids, depth + 1);
        }
    }
};

}  // namespace

// An outline that is absent gives an empty list and is no error. Faults of single bookmarks are
// logged but not handed to the caller; errors is written only when the walk as a whole fails, and
// then the half-built tree is dropped. On success errors keeps what it held before.
QVector<BookmarkEntry> PdfDocument::GetBookmarks(Bast::Errors* errors)
{
    static constexpr const char* fn = "Corvane::Qira::PdfDocument::GetBookmarks";
    QVector<BookmarkEntry> result;
    try {
        auto lock = Lock();
        if (const auto root = Varn::DAL::GetOutlineRoot(native->GetCore())) {
            OutlineReader reader;
            reader.visited.insert(root->GetHandle().GetRep());
            reader.ReadKids(*root, result, 0);
            if (!reader.problems.empty()) LogMessage(LOG_AT(fn), ErrorsToQString(reader.problems));
        }
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
        if (errors) *errors = e;
        result.clear();
    } catch (...) {
        LogMessage(LOG_AT(fn), QStringLiteral("Some unknown exception is caught"));
        if (errors) *errors = Bast::Errors(ToErrorInfo(ERR_UNKNOWN), fn, __LINE__);
        result.clear();
    }
    return result;
}

// Builds a destination for this document. The left and top edges come from the page's shown box;
// zoom matters for XYZ alone and rect for FitR alone. An unknown fit type or a failure is logged
// and gives null.
std::shared_ptr<Varn::DAL::Destination> PdfDocument::CreateDestination(quint32 pageNo, DestinationFitType type,
                                                                       RectXUS rect, double zoom, Bast::Errors* errors)
{
    static constexpr const char* fn = "Corvane::Qira::PdfDocument::CreateDestination";
    using Varn::DAL::Destination;
    try {
        auto lock = Lock();
        const std::shared_ptr<Varn::DAL::Page> page = native->GetPage(pageNo);
        const Varn::DAL::PageRect crop = page->GetShownBox();
        const double left = crop.x0, top = crop.y1;
        const auto core = native->GetCore();
        switch (type) {
        case XYZ: return std::make_shared<Destination>(core, false, pageNo, left, top, zoom);
        case Fit: return std::make_shared<Destination>(core, false, pageNo, false);
        case FitB: return std::make_shared<Destination>(core, false, pageNo, true);
        // In this and the three cases below, the first flag tells a horizontal fit, which takes
        // the top, from a vertical one, which takes the left; the second flag chooses the bounding
        // box variant.
        case FitH: return std::make_shared<Destination>(core, false, pageNo, top, true, false);
        case FitV: return std::make_shared<Destination>(core, false, pageNo, left, false, false);
        case FitBH: return std::make_shared<Destination>(core, false, pageNo, top, true, true);
        case FitBV: return std::make_shared<Destination>(core, false, pageNo, left, false, true);
        case FitR: {
            // The caller's rectangle is in Qira's space, so the page's matrix is inverted to get
            // back to user space. The bounding rectangle is taken because on a turned page the
            // transformed corners change places.
            const UserToQiraMatrix m = PdfPage::MakeUserSpaceToQiraMatrix(PdfPage::UsableCropBox(page->GetShownBox()),
                                                                          PdfPage::UsableUserUnit(page->GetUserUnit()),
                                                                          page->GetRotation().Get());
            const Bast::Rect<Varn::UserSpace> r =
                Bast::Matrix<Varn::UserSpace, QiraUserSpace>(m).GetInverted().TransformBoundingRect(
                    Bast::Rect<QiraUserSpace>(rect.x0, rect.y0, rect.x1, rect.y1));
            return std::make_shared<Destination>(core, false, pageNo, r.x0, r.y0, r.x1, r.y1);
        }
        }
        LogMessage(LogMessage(LOG_AT(fn), QStringLiteral("Unknow destination fitting type:")),
                   IntToQString(static_cast<int>(type)));
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
        if (errors) *errors = e;
    } catch (...) {
        LogMessage(LOG_AT(fn), QStringLiteral("Some unknown exception is caught"));
        if (errors) *errors = Bast::Errors(ToErrorInfo(ERR_UNKNOWN), fn, __LINE__);
    }
    return nullptr;
}

// Returns false when the document names no opening destination or reading fails, and zoom is then
// untouched. A remote destination, a name that resolves to nothing or another fit type still
// returns true, with the record's default values.
bool PdfDocument::GetOpenDestination(Zoom& zoom)
{
    static constexpr const char* fn = "Corvane::Qira::PdfDocument::GetOpenDestination";
    try {
        // The renderer may be loading objects: the catalog is read under the lock.
        auto lock = Lock();
        Zoom record;
        std::shared_ptr<Varn::DAL::Destination> dest = native->GetOpenDestination();
        if (!dest) return false;
        if (!dest->IsRemote()) {
            if (dest->GetKind() == Varn::DAL::Destination::kindNamed) {
                auto target = dest->GetNamedDestination();
                dest = std::move(target);
            }
            if (dest) {
                switch (dest->GetExplicitType()) {
                case Varn::DAL::Destination::fitXYZ: {
                    const double z = dest->GetZoom();
                    qDebug("Zoom is: %f", z);
                    record.pageNo = static_cast<int>(dest->GetPageNo());
                    record.mode = 0;
                    // Zero, negative and non-finite zooms become 1.0, and larger ones are capped:
                    // 0 gives 1.0, 0.5 stays 0.5 and 6 gives 4.0. The finite test is needed for
                    // NaN, which passes both comparisons and would come out of std::min unchanged.
                    record.scale = z <= 0 || !std::isfinite(z) ? 1.0 : std::min(z, 4.0);
                    break;
                }
                case Varn::DAL::Destination::fitFit:
                    record.pageNo = static_cast<int>(dest->GetPageNo());
                    record.mode = 1;
                    break;
                case Varn::DAL::Destination::fitFitH:
                    record.pageNo = static_cast<int>(dest->GetPageNo());
                    record.mode = 2;
                    break;
                default: break;
                }
            }
        }
        dest.reset();
        zoom = record;
        return true;
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
    } catch (...) {
        LogMessage(LOG_AT(fn), QStringLiteral("Some unknown exception is caught"));
    }
    return false;
}

// Returns true once the page is known to exist, even if no point could be worked out: place then
// holds the page number with the rest at its defaults. Callers must look at hasX and hasY before
// they use a coordinate of the point as a position asked for.
bool PdfDocument::GetDestinationPlace(const std::shared_ptr<Varn::DAL::Destination>& destination, DestinationPlace& place)
{
    static constexpr const char* fn = "Corvane::Qira::PdfDocument::GetDestinationPlace";
    using Varn::DAL::Destination;
    place = DestinationPlace{};
    if (!destination) return false;
    try {
        auto lock = Lock();
        std::shared_ptr<Destination> dest = destination;
        if (!dest->IsRemote() && dest->GetKind() == Destination::kindNamed) dest = dest->GetNamedDestination();
        if (!dest || dest->IsRemote()) return false;
        const quint32 pageNo = dest->GetPageNo();
        if (pageNo == 0 || pageNo > GetPageCount()) return false;
        // The coordinates the fit type gives, in the page's user space; a
        // FitR rectangle's top left corner.
        double x = Destination::kUnset, y = Destination::kUnset;
        switch (dest->GetExplicitType()) {
        case Destination::fitXYZ:
            x = dest->GetLeft();
            y = dest->GetTop();
            break;
        case Destination::fitFitH:
        case Destination::fitFitBH: y = dest->GetTop(); break;
        case Destination::fitFitV:
        case Destination::fitFitBV: x = dest->GetLeft(); break;
        case Destination::fitFitR:
            // The corners may be stored in either order: left 300 and right 100 give x = 100,
            // bottom 700 and top 200 give y = 700.
            x = std::min(dest->GetLeft(), dest->GetRight());
            y = std::max(dest->GetTop(), dest->GetBottom());
            break;
        default: break;
        }
        place.pageNo = pageNo;
        const bool givenX = std::isfinite(x), givenY = std::isfinite(y);
        if (!givenX && !givenY) return true;
        const std::shared_ptr<PdfPage> page = GetPdfPage(pageNo);
        if (!page) return true;
        const UserToQiraMatrix m = page->GetUserSpaceToQiraMatrix();
        // A coordinate left open takes the crop box's left or top, which the
        // turned page may show on either axis.
        const Varn::DAL::PageRect crop = PdfPage::UsableCropBox(native->GetPage(pageNo)->GetCropBox());
        const Bast::Point<QiraUserSpace> q =
            m.Transform(Bast::Point<Varn::UserSpace>{givenX ? x : crop.x0, givenY ? y : crop.y1});
        // On a page turned by a quarter, Qira's x comes from the user space y, so the flags change
        // places. A FitH destination gives y alone: upright that sets hasY, on a quarter-turned
        // page it sets hasX.
        const bool straight = std::abs(m.a) >= std::abs(m.c);
        place.point = QPointF(q.x, q.y);
        place.hasX = straight ? givenX : givenY;
        place.hasY = straight ? givenY : givenX;
        return true;
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(fn), ErrorsToQString(e));
    } catch (...) {
        LogMessage(LOG_AT(fn), QStringLiteral("Some unknown exception is caught"));
    }
    // The failure may have come after the page number was stored, so the record is emptied again
    // to match the false result.
    place = DestinationPlace{};
    return false;
}

}  // namespace Corvane::Qira
