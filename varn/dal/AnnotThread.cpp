// The comment thread of an annotation: replies, group members, deletion,
// and the marked and review states kept as state replies.
#include <cmath>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/cos/TextString.h"
#include "varn/dal/AnnotTree.h"
#include "varn/dal/Annotation.h"
#include "varn/dal/Core.h"
#include "varn/dal/MarkupAnnotation.h"
#include "varn/dal/Page.h"
#include "varn/dal/TextAnnotation.h"

namespace Corvane::Varn::DAL {

namespace {

// The four bits 2 + 4 + 8 + 16 make 30.
constexpr std::uint32_t kStateReplyFlags = 30;  // Hidden, Print, NoZoom, NoRotate

// Both tables are indexed by the numeric value of the state enums, for writing and for reading
// back, so their order must match StateMarked and StateReview. Review index 0 is Accepted and
// index 4 is None.
const wchar_t* const kMarkedTexts[] = {L"Marked", L"Unmarked"};
const wchar_t* const kReviewTexts[] = {L"Accepted", L"Rejected", L"Cancelled", L"Completed", L"None"};

// Escapes in one pass over the input, so an ampersand written as part of an entity is not escaped
// again: "A&B <x>" gives "A&amp;B &lt;x&gt;". Quotes stay as they are, since the result is used
// only as element text, not inside an attribute.
std::wstring ThreadXmlText(const std::wstring& text)
{
    std::wstring out;
    for (const wchar_t c : text) {
        if (c == L'&') out += L"&amp;";
        else if (c == L'<') out += L"&lt;";
        else if (c == L'>') out += L"&gt;";
        else out.push_back(c);
    }
    return out;
}

// The rich-text body of a state sentence.
std::wstring ThreadRichText(const std::wstring& state, const std::wstring& author)
{
    // Only the author is escaped. The state goes in as it is, because callers pass a text from the
    // two tables above, which holds no markup characters.
    return L"<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\" "
           L"xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\" xfa:APIVersion=\"Acrobat:15.17.0\" "
           L"xfa:spec=\"2.0.2\" ><p>" +
           state + L" set by " + ThreadXmlText(author) + L"</p></body>";
}

// The date of a state reply's M: the date it holds, else its text read as
// a PDF date; unset when neither gives one.
Date ThreadDateOf(const AnnotHandle& h)
{
    // A date that raises an error here counts as unset, so one bad reply does not end the lookup
    // over the others.
    try {
        const auto d = h.operator->();
        if (const auto when = d->modified.Get<ADP::Date>()) return Date(when);
        if (const std::wstring* text = d->modified.Get<ADP::TextForm>()) {
            COS::Date f;
            if (!COS::ParseDate(Bast::U16ToU8(*text), f)) return Date();
            return Date(f.year, f.month, f.day, f.hour, f.minute, f.second, f.utOffsetHours, f.utOffsetMinutes);
        }
    } catch (const Bast::Errors&) {
    }
    return Date();
}

// Marked looks at direct state replies only. Review and Latest also follow replies to replies, and
// Latest accepts a state of any model.
enum class ThreadLookup { Marked, Review, Latest };

// The state lookups over one index of the page's Annots, each state reply
// resolved once.
class StateFinder {
public:
    StateFinder(const AnnotPageHandle& page, ThreadLookup kind) : index(page), kind(kind) {}

    // Returns the newest matching state reply below annot, or an empty handle. For Review with R1
    // replying to A and R2 to R1, Find(R2) has no candidates and returns empty, so R2 stands for
    // itself, replaces R1, and becomes the result for A.
    AnnotHandle Find(const AnnotHandle& annot, std::size_t depth = 0)
    {
        // The identity of the shared object is the key, so different handles to one annotation
        // meet the same entry.
        const void* key = annot.GetRep();
        if (const auto it = done.find(key); it != done.end()) return it->second;
        // A state reply met again on the way down, or a chain deeper than
        // the cap, adds nothing.
        if (depth >= ADP::kMaxAnnotationChain || !onPath.insert(key).second) return {};
        // The depth is tested before the insert, so a call refused for depth leaves nothing in
        // onPath, and one refused as a repeat leaves the entry to the outer call that made it.
        AnnotList candidates = index.Get(annot, AnnotChildIndex::StateReply);
        if (kind != ThreadLookup::Marked) {
            // A candidate gives way to the result from below it only when there is one; otherwise
            // it stays and is judged itself.
            for (AnnotHandle& c : candidates)
                if (AnnotHandle deeper = Find(c, depth + 1)) c = deeper;
        }
        // The filter runs after the descent, so a Marked reply that carries a Review reply below
        // it still leads to that review.
        if (kind != ThreadLookup::Latest) {
            const std::wstring model = kind == ThreadLookup::Marked ? L"Marked" : L"Review";
            AnnotList kept;
            for (const AnnotHandle& c : candidates)
                if (c->text.stateModel == model) kept.push_back(c);
            candidates = std::move(kept);
        }
        AnnotHandle result;
        if (!candidates.empty()) {
            std::size_t best = 0;
            Date bestDate = ThreadDateOf(candidates[0]);
            for (std::size_t i = 1; i < candidates.size(); ++i) {
                const Date d = ThreadDateOf(candidates[i]);
                // Among equal dates the last in candidate order is kept: with 10:00, 12:00 and
                // 12:00 the third one is chosen.
                if (bestDate <= d) best = i, bestDate = d;  // a later or equal date wins
            }
            result = candidates[best];
        }
        // The path entry is removed once the branch is finished, while the result, even an empty
        // one, stays in done for later calls.
        onPath.erase(key);
        done.emplace(key, result);
        return result;
    }

private:
    AnnotChildIndex index;
    ThreadLookup kind;
    std::unordered_set<const void*> onPath;
    std::unordered_map<const void*, AnnotHandle> done;
};

}  // namespace

// Lets through roots and replies. An annotation that is neither is refused, which is why
// GetGroupSubordinates checks with RequireAnnot instead.
void Annotation::RequireThreadMember(const char* fn) const
{
    RequireAnnot(fn);
    if (!AnnotIsRoot(annot) && !AnnotIsReply(annot)) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
}

std::vector<std::shared_ptr<Annotation>> Annotation::GetReplies() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::GetReplies";
    RequireThreadMember(fn);
    // A page without an Annots list is an error here, not an empty result.
    if (!page || !page->annots) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    AnnotList replies;
    AnnotGetReplies(page, annot, replies);
    std::vector<std::shared_ptr<Annotation>> out;
    out.reserve(replies.size());
    for (const AnnotHandle& r : replies) out.push_back(Create(core, page, r));
    return out;
}

std::vector<std::shared_ptr<Annotation>> Annotation::GetGroupSubordinates() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::GetGroupSubordinates";
    RequireAnnot(fn);
    if (!page || !page->annots) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    AnnotList members;
    AnnotGetGroupSubordinates(page, annot, members);
    std::vector<std::shared_ptr<Annotation>> out;
    out.reserve(members.size());
    for (const AnnotHandle& m : members) out.push_back(Create(core, page, m));
    return out;
}

// Only links the reply to this annotation, replacing any earlier target. Putting it on the page is
// up to the caller.
void Annotation::AddReply(const AnnotHandle& reply)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::AddReply";
    RequireAnnot(fn);
    if (!reply) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    reply.SetModified();
    const auto d = reply.operator->();
    d->inReplyTo = annot;
    d->replyType = 0;
}

std::shared_ptr<Annotation> Annotation::AddReplyStickyNote(const AnnotRect& rect, const std::wstring& name)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::AddReplyStickyNote";
    RequireThreadMember(fn);
    // The finite checks are needed besides the ordering, because comparisons with NaN are false
    // and would let it pass. A box of no width or height, such as x from 10 to 10, is refused too.
    if (!std::isfinite(rect.x0) || !std::isfinite(rect.y0) || !std::isfinite(rect.x1) || !std::isfinite(rect.y1) ||
        rect.x0 >= rect.x1 || rect.y0 >= rect.y1)
        CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!AnnotIsNameUnique(page, name)) CORVANE_THROW(ERR_WRONG_PARAM, fn, name);
    RequirePdfText(name, fn);
    // The note is made as a root and then turned into a reply. All arguments are checked before
    // this, so a refused one leaves the page unchanged.
    std::shared_ptr<Annotation> made =
        Page(core, page).AddRootStickyNote(PageRect(rect.x0, rect.y0, rect.x1, rect.y1), name);
    AddReply(made->GetHandle());
    return made;
}

void Annotation::Delete()
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::Delete";
    RequireAnnot(fn);
    if (!page) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    AnnotDelete(core, page, annot);
}

// Each call builds its own finder, so its index and cached results never outlive a change to the
// page's annotations.
Annotation::AnnotHandle Annotation::GetMarkedStateAnnotADP(const AnnotHandle& a) const
{
    if (!a) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Annotation::GetMarkedStateAnnotADP");
    return StateFinder(page, ThreadLookup::Marked).Find(a);
}

Annotation::AnnotHandle Annotation::GetReviewStateAnnotADP(const AnnotHandle& a) const
{
    if (!a) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Annotation::GetReviewStateAnnotADP");
    return StateFinder(page, ThreadLookup::Review).Find(a);
}

Annotation::AnnotHandle Annotation::GetLatestStateAnnotADP(const AnnotHandle& a) const
{
    if (!a) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Annotation::GetLatestStateAnnotADP");
    return StateFinder(page, ThreadLookup::Latest).Find(a);
}

Annotation::StateMarked Annotation::GetStateMarked() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::GetStateMarked";
    RequireThreadMember(fn);
    const AnnotHandle s = GetMarkedStateAnnotADP(annot);
    // No state reply, or one with an empty state, reads as Unmarked; a text outside the table
    // raises ERR_PDF_SYNTAX.
    if (!s || s->text.state.empty()) return Unmarked;
    const std::wstring state = s->text.state;
    for (std::int32_t i = 0; i < 2; ++i)
        if (state == kMarkedTexts[i]) return static_cast<StateMarked>(i);
    CORVANE_THROW(ERR_PDF_SYNTAX, fn, state);
}

Annotation::StateReview Annotation::GetStateReview() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::GetStateReview";
    RequireThreadMember(fn);
    const AnnotHandle s = GetReviewStateAnnotADP(annot);
    // No review reply and an explicit None reply both read as None.
    if (!s || s->text.state.empty()) return None;
    const std::wstring state = s->text.state;
    for (std::int32_t i = 0; i < 5; ++i)
        if (state == kReviewTexts[i]) return static_cast<StateReview>(i);
    CORVANE_THROW(ERR_PDF_SYNTAX, fn, state);
}

// Builds a new text annotation replying to irt, which for a review may itself be a state reply;
// the colour therefore comes from this annotation, not from irt.
void Annotation::AddStateReply(const std::wstring& model, const std::wstring& state, const std::wstring& author,
                               const AnnotHandle& irt)
{
    AnnotHandle reply;
    reply.New();
    {
        const auto d = reply.operator->();
        d->subtype = ADP::Text;
        d->rect.New();
        d->rect->llx.SetInteger(100);
        d->rect->lly.SetInteger(82);
        d->rect->urx.SetInteger(118);
        d->rect->ury.SetInteger(100);
        // The same sentence is stored twice, plain here and escaped in richText: author "A&B"
        // gives "Accepted set by A&B" here.
        d->contents = state + L" set by " + author;
        d->page = page;
        d->name = NewAnnotName();
        // The lookups compare this date to find the newest state.
        d->modified.Set<ADP::Date>(Date::Now().ToADP());
        d->flags = kStateReplyFlags;
        d->color = annot->color;
        d->title = author;
        d->richText.SetValue<ADP::TextForm>(ThreadRichText(state, author));
        d->creationDate = Date::Now().ToADP();
        d->inReplyTo = irt;
        d->subject = L"Sticky Note";
        d->replyType = 0;
        d->text.icon = "Comment";
        d->text.state = state;
        d->text.stateModel = model;
    }
    // The reply enters the store before the page's list and its popup refer to it.
    core->GetStore().AddNewObject(reply);
    PageAddAnnot(page, reply);
    AnnotAddPopup(core, page, reply);
}

void Annotation::SetStateMarked(StateMarked state, const std::wstring& author)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::SetStateMarked";
    RequireThreadMember(fn);
    if (state != Marked && state != Unmarked) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<int>(state)));
    RequirePdfText(author, fn);
    // Setting the present state again writes nothing, not even the new author or date. The read
    // also raises its error for an unknown stored state before anything is changed.
    if (state == GetStateMarked()) return;
    const std::wstring text = kMarkedTexts[state];
    const AnnotHandle s = GetMarkedStateAnnotADP(annot);
    // An existing Marked reply is rewritten in place, so sentence, date, author, rich text and
    // state must change together.
    if (s) {
        s.SetModified();
        const auto d = s.operator->();
        d->contents = text + L" set by " + author;
        d->modified.Set<ADP::Date>(Date::Now().ToADP());
        d->title = author;
        d->richText.SetValue<ADP::TextForm>(ThreadRichText(text, author));
        d->text.state = text;
        return;
    }
    if (state == Unmarked) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    // The reply hangs directly on the annotation, since the Marked lookup does not descend.
    AddStateReply(L"Marked", text, author, annot);
}

void Annotation::SetStateReview(StateReview state, const std::wstring& author)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Annotation::SetStateReview";
    RequireThreadMember(fn);
    if (state < Accepted || state > None) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<int>(state)));
    RequirePdfText(author, fn);
    if (state == GetStateReview()) return;
    // Reviews form a chain: each new one replies to the newest state of any model, and earlier
    // ones are kept. If that is a Marked reply M, the review goes below M and is still found,
    // because the Review lookup descends through it.
    AnnotHandle target = GetLatestStateAnnotADP(annot);
    if (!target) target = annot;
    AddStateReply(L"Review", kReviewTexts[state], author, target);
}

}  // namespace Corvane::Varn::DAL
