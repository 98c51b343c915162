#include "varn/dal/AnnotTree.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/dal/Core.h"
#include "varn/dal/Page.h"

namespace Corvane::Varn::DAL {

namespace {

using ADP::Memory::AutoLockPtr;
using AnnotArray = ADP::Array2<ADP::Memory::SwapablePtr<ADP::Dictionary_InteractiveForm_Field>, AnnotHandle>;

constexpr std::uint32_t kPopupFlags = 28;  // Print, NoZoom, NoRotate

void AnnotRequire(const AnnotHandle& annot, const char* fn)
{
    if (!annot) CORVANE_THROW(ERR_WRONG_PARAM, fn);
}

bool AnnotIsStateShaped(const ADP::Dictionary_Annotation& a)
{
    return a.subtype == ADP::Text && !a.text.stateModel.empty();
}

// Marks what holds the Annots array: the array when it is an object of its
// own, else the page.
void MarkAnnotsHolder(const AnnotPageHandle& page)
{
    const auto annots = page->annots;
    if (annots.IsIndirect()) annots.SetModified();
    else page.SetModified();
}

}  // namespace

void PageAddAnnot(const AnnotPageHandle& page, const AnnotHandle& annot)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::PageAddAnnot";
    if (!page) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    AnnotRequire(annot, fn);
    if (!page->annots) {
        page.SetModified();
        page->annots.New();
    } else {
        MarkAnnotsHolder(page);
    }
    const auto annots = page->annots;
    annots->items.push_back({{}, annot});
}

void PageRemoveAnnot(const AnnotPageHandle& page, const AnnotHandle& annot)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::PageRemoveAnnot";
    if (!page) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const auto annots = page->annots;
    if (!annots) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    AnnotRequire(annot, fn);
    AutoLockPtr pin(annots.IsIndirect() ? static_cast<const ADP::Memory::RefPtr&>(annots) : page);
    auto& items = annots->items;
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (it->second && it->second == annot) {
            MarkAnnotsHolder(page);
            annots->items.erase(it);
            return;
        }
    }
    CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
}

AnnotHandle AnnotAddPopup(const std::shared_ptr<Core>& core, const AnnotPageHandle& page, const AnnotHandle& annot)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::AnnotAddPopup";
    if (!core || !page || !annot) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (!annot->IsMarkup()) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(static_cast<int>(annot->subtype)));
    if (annot->popup) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);

    const Page view(core, page);
    const PageRect box = view.GetMediaBox();
    const int rotation = (view.GetRotation().Get() % 360 + 360) % 360;
    const double cx = (box.x0 + box.x1) * 0.5, cy = (box.y0 + box.y1) * 0.5;
    // Beside the edge that is shown on the right.
    double left = box.x1, bottom = cy - 50;
    switch (rotation) {
    case 90: left = cx - 50, bottom = box.y1; break;
    case 180: left = box.x0 - 100, bottom = cy - 50; break;
    case 270: left = cx - 50, bottom = box.y0 - 100; break;
    default: break;
    }

    AnnotHandle popup;
    popup.New();
    {
        const auto p = popup.operator->();
        p->subtype = ADP::Popup;
        p->rect.New();
        p->rect->llx.SetReal(left);
        p->rect->lly.SetReal(bottom);
        p->rect->urx.SetReal(left + 100);
        p->rect->ury.SetReal(bottom + 100);
        p->flags = kPopupFlags;
        p->popupKeys.parent = annot;
        p->popupKeys.open = false;
    }
    core->GetStore().AddNewObject(popup);
    annot.SetModified();
    annot->popup = popup;
    PageAddAnnot(page, popup);
    return popup;
}

bool AnnotIsNameUnique(const AnnotPageHandle& page, const std::wstring& name)
{
    if (!page) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::AnnotIsNameUnique");
    const auto annots = page->annots;
    if (!annots || name.empty()) return true;
    AutoLockPtr pin(page);
    AutoLockPtr pinArray(annots);
    for (const auto& item : annots->items) {
        if (!item.second) continue;
        if (item.second->name == name) return false;
    }
    return true;
}

bool AnnotIsMarkup(const AnnotHandle& annot)
{
    AnnotRequire(annot, "Corvane::Varn::DAL::AnnotIsMarkup");
    return annot->IsMarkup();
}

bool AnnotIsTextMarkup(const AnnotHandle& annot)
{
    if (!annot) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, "Corvane::Varn::DAL::AnnotIsTextMarkup");
    const auto s = annot->subtype;
    return s == ADP::Highlight || s == ADP::Underline || s == ADP::Squiggly || s == ADP::StrikeOut;
}

bool AnnotIsRoot(const AnnotHandle& annot)
{
    AnnotRequire(annot, "Corvane::Varn::DAL::AnnotIsRoot");
    const auto a = annot.operator->();
    if (a->IsMarkup() && a->inReplyTo && a->replyType == 0) return false;
    return !(a->subtype == ADP::Popup && a->popupKeys.parent);
}

bool AnnotIsReply(const AnnotHandle& annot)
{
    AnnotRequire(annot, "Corvane::Varn::DAL::AnnotIsReply");
    const auto a = annot.operator->();
    return a->IsMarkup() && !AnnotIsStateShaped(*a.operator->()) && a->inReplyTo && a->replyType == 0;
}

bool AnnotIsStateReply(const AnnotHandle& annot)
{
    AnnotRequire(annot, "Corvane::Varn::DAL::AnnotIsStateReply");
    const auto a = annot.operator->();
    return AnnotIsStateShaped(*a.operator->()) && a->inReplyTo && a->replyType == 0;
}

bool AnnotIsMarkupPopup(const AnnotHandle& annot)
{
    AnnotRequire(annot, "Corvane::Varn::DAL::AnnotIsMarkupPopup");
    const auto a = annot.operator->();
    return a->subtype == ADP::Popup && a->popupKeys.parent;
}

bool AnnotIsGroupSubordinate(const AnnotHandle& annot)
{
    AnnotRequire(annot, "Corvane::Varn::DAL::AnnotIsGroupSubordinate");
    const auto a = annot.operator->();
    return a->IsMarkup() && !AnnotIsStateShaped(*a.operator->()) && a->inReplyTo && a->replyType == 1;
}

AnnotChildIndex::Key AnnotChildIndex::KeyOf(const ADP::Memory::SwapablePtrBase& handle)
{
    if (!handle) return {};
    if (handle.IsIndirect()) {
        const COS::ObjID id = handle.GetObjID();
        return {id.number, std::uint64_t(id.generation) + 1};
    }
    return {reinterpret_cast<std::uintptr_t>(handle.GetRep()), 0};
}

namespace {

AnnotChildIndex::Key KeyOfReference(const COS::Object& value)
{
    const COS::ObjID id = value.GetID();
    return {id.number, std::uint64_t(id.generation) + 1};
}

// The links of an annotation read from its COS form; false when a key takes
// a form that only the typed reading answers for sure.
bool ReadLinksFromFile(ADP::Document& store, const AnnotHandle& h, AnnotChildIndex::Links& out, bool& reply)
{
    COS::ObjectPtr found;
    if (!store.PeekCOSObject(COS::NewObject(h.GetObjID()), found).empty() || !found || !found->IsDictionary())
        return false;
    const COS::Dictionary& d = found->GetDictionary();
    const COS::ObjectPtr subtype = d.Get("Subtype");
    if (!subtype || !subtype->IsName()) return false;
    std::int32_t kind = ADP::Other;
    ADP::Detail::ReadChoice(subtype, ADP::Names::annotationSubtype, kind);
    const auto type = static_cast<ADP::AnnotationSubtype>(kind);
    // A state model makes a Text annotation a state reply: left to the typed reading.
    if (type == ADP::Text && d.Get("StateModel")) return false;
    // Reference or absent, nothing else.
    const auto link = [&](std::string_view key, AnnotChildIndex::Key& k) {
        const COS::ObjectPtr v = d.Get(key);
        if (!v || v->IsNull()) return true;
        if (!v->IsReference() || !v->GetID().IsValid()) return false;
        k = KeyOfReference(*v);
        return true;
    };
    if (!link("IRT", out.irt) || !link("Popup", out.popup)) return false;
    if (type == ADP::Popup && !link("Parent", out.parent)) return false;
    std::int32_t replyType = 0;
    if (const COS::ObjectPtr rt = d.Get("RT"); rt && !ADP::Detail::ReadChoice(rt, ADP::Names::replyType, replyType)) return false;
    const bool markup = ADP::IsMarkupSubtype(type);
    out.markup = markup;
    reply = markup && out.irt && replyType == 0;
    out.groupSubordinate = markup && out.irt && replyType == 1;
    out.subtype = type == ADP::Other ? subtype->Text() : std::string(ADP::Names::annotationSubtype[kind].name);
    return true;
}

}  // namespace

AnnotChildIndex::AnnotChildIndex(const AnnotPageHandle& page, ADP::Document* store)
{
    if (!page) return;
    const auto annots = page->annots;
    if (!annots) return;
    AutoLockPtr pin(page);
    AutoLockPtr pinArray(annots);
    const auto& items = annots->items;
    all.reserve(items.size());
    links.reserve(items.size());
    for (const auto& item : items) {
        if (!item.second) continue;
        const AnnotHandle& h = item.second;
        all.push_back(h);
        Links l;
        l.self = KeyOf(h);
        bool reply = false;
        if (store && !h.IsLoaded() && h.IsIndirect() && ReadLinksFromFile(*store, h, l, reply)) {
            if (reply) children.push_back({l.irt, Child{h, Reply}});
            else if (l.groupSubordinate) children.push_back({l.irt, Child{h, GroupSubordinate}});
            links.push_back(std::move(l));
            continue;
        }
        l = Links{};
        l.self = KeyOf(h);
        const auto a = h.operator->();
        l.irt = KeyOf(a->inReplyTo);
        l.popup = KeyOf(a->popup);
        if (a->subtype == ADP::Popup) l.parent = KeyOf(a->popupKeys.parent);
        l.subtype = a->SubtypeName();
        l.markup = a->IsMarkup();
        if (a->inReplyTo) {
            if (AnnotIsStateReply(h)) children.push_back({l.irt, Child{h, StateReply}});
            else if (AnnotIsReply(h)) children.push_back({l.irt, Child{h, Reply}});
            else if (AnnotIsGroupSubordinate(h)) {
                children.push_back({l.irt, Child{h, GroupSubordinate}});
                l.groupSubordinate = true;
            }
        }
        links.push_back(std::move(l));
    }
    const auto less = [](const Key& x, const Key& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; };
    std::stable_sort(children.begin(), children.end(), [&](const auto& x, const auto& y) { return less(x.first, y.first); });
}

AnnotList AnnotChildIndex::Get(const AnnotHandle& annot, Kind kind) const
{
    AnnotList out;
    const Key key = KeyOf(annot);
    if (!key) return out;
    auto it = std::lower_bound(children.begin(), children.end(), key, [](const auto& entry, const Key& k) {
        return entry.first.a != k.a ? entry.first.a < k.a : entry.first.b < k.b;
    });
    for (; it != children.end() && it->first == key; ++it)
        if (it->second.kind == kind) out.push_back(it->second.handle);
    return out;
}

namespace {

void AnnotCollectChildren(const char* fn, const AnnotPageHandle& page, const AnnotHandle& annot, AnnotList& out,
                     bool (*filter)(const AnnotHandle&))
{
    out.clear();
    if (!page) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    const auto annots = page->annots;
    if (!annots) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    if (!annot) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    AutoLockPtr pin(page);
    AutoLockPtr pinArray(annots);
    AnnotList found;
    found.reserve(annots->items.size());
    for (const auto& item : annots->items) {
        if (!item.second || !filter(item.second)) continue;
        if (item.second->inReplyTo == annot) found.push_back(item.second);
    }
    out = std::move(found);
}

}  // namespace

void AnnotGetReplies(const AnnotPageHandle& page, const AnnotHandle& annot, AnnotList& out)
{
    AnnotCollectChildren("Corvane::Varn::DAL::AnnotGetReplies", page, annot, out, &AnnotIsReply);
}

void AnnotGetStateReplies(const AnnotPageHandle& page, const AnnotHandle& annot, AnnotList& out)
{
    AnnotCollectChildren("Corvane::Varn::DAL::AnnotGetStateReplies", page, annot, out, &AnnotIsStateReply);
}

void AnnotGetGroupSubordinates(const AnnotPageHandle& page, const AnnotHandle& annot, AnnotList& out)
{
    AnnotCollectChildren("Corvane::Varn::DAL::AnnotGetGroupSubordinates", page, annot, out, &AnnotIsGroupSubordinate);
}

void AnnotDelete(const std::shared_ptr<Core>& core, const AnnotPageHandle& page, const AnnotHandle& annot,
                 AnnotDeleteResult* result)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::AnnotDelete";
    if (!core || !page || !annot) CORVANE_THROW(ERR_WRONG_PARAM, fn);

    // 1. The set: the annotation, then (breadth first) every popup, reply
    // and state reply hanging on a member. Everything is read before
    // anything changes, so a damaged member fails the call with the
    // document as it was. Members of the page are known by the index's
    // links, so none is loaded only to be deleted.
    using Key = AnnotChildIndex::Key;
    const AnnotChildIndex index(page, &core->GetStore());
    const AnnotList& listed = index.All();
    const std::vector<AnnotChildIndex::Links>& links = index.AllLinks();
    std::unordered_map<Key, std::size_t, AnnotChildIndex::KeyHash> position;
    position.reserve(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) position.emplace(links[i].self, i);
    const auto linksOf = [&](const AnnotHandle& h) -> const AnnotChildIndex::Links* {
        const auto it = position.find(AnnotChildIndex::KeyOf(h));
        return it != position.end() ? &links[it->second] : nullptr;
    };

    AnnotList doomed{annot};
    std::unordered_set<Key, AnnotChildIndex::KeyHash> inSet;
    inSet.reserve(listed.size() + 1);
    inSet.insert(AnnotChildIndex::KeyOf(annot));
    const auto add = [&](const AnnotHandle& h) {
        if (h && inSet.insert(AnnotChildIndex::KeyOf(h)).second) doomed.push_back(h);
    };
    for (std::size_t i = 0; i < doomed.size(); ++i) {
        const AnnotHandle member = doomed[i];
        const AnnotChildIndex::Links* known = linksOf(member);
        if (known == nullptr) {
            if (member->IsMarkup()) add(member->popup);
        } else if (known->markup && known->popup) {
            // The popup: the page's own entry when it lists it, else the
            // member's typed link (a popup listed nowhere goes too).
            const auto listedPopup = position.find(known->popup);
            if (listedPopup != position.end()) add(listed[listedPopup->second]);
            else add(member->popup);
        }
        for (const AnnotHandle& h : index.Get(member, AnnotChildIndex::Reply)) add(h);
        for (const AnnotHandle& h : index.Get(member, AnnotChildIndex::StateReply)) add(h);
    }

    // 2. Whatever stays on the page and names a member loses that link.
    struct Unlink {
        AnnotHandle handle;
        bool popup, parent, irt, detached;
    };
    std::vector<Unlink> unlinks;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const AnnotChildIndex::Links& l = links[i];
        if (inSet.count(l.self)) continue;
        Unlink u{listed[i], false, false, false, false};
        u.popup = l.popup && inSet.count(l.popup);
        u.parent = l.parent && inSet.count(l.parent);
        u.irt = l.irt && inSet.count(l.irt);
        u.detached = u.irt && l.groupSubordinate;
        if (u.popup || u.parent || u.irt) unlinks.push_back(std::move(u));
    }

    // The Subtype names of the set, read before it goes.
    std::vector<std::string> subtypes;
    if (result) {
        subtypes.reserve(doomed.size());
        for (const AnnotHandle& h : doomed) {
            const AnnotChildIndex::Links* known = linksOf(h);
            subtypes.push_back(known != nullptr ? known->subtype : h->SubtypeName());
        }
    }

    // 3. The changes.
    for (const Unlink& u : unlinks) {
        u.handle.SetModified();
        const auto a = u.handle.operator->();
        if (u.popup) a->popup.Reset();
        if (u.parent) a->popupKeys.parent.Reset();
        if (u.irt) {
            a->inReplyTo.Reset();
            a->replyType = 0;
        }
    }
    if (const auto annots = page->annots) {
        AutoLockPtr pin(annots.IsIndirect() ? static_cast<const ADP::Memory::RefPtr&>(annots) : page);
        auto& items = annots->items;
        const auto doomedItem = [&](const auto& item) {
            return item.second && inSet.count(AnnotChildIndex::KeyOf(item.second)) != 0;
        };
        // The holder is marked (and its state kept for undo) before the list
        // changes: marked after, undo would give back the list half-moved.
        if (std::any_of(items.begin(), items.end(), doomedItem)) {
            MarkAnnotsHolder(page);
            annots->items.erase(std::remove_if(annots->items.begin(), annots->items.end(), doomedItem),
                                annots->items.end());
        }
    }
    if (result) {
        result->deleted.clear();
        result->deleted.reserve(doomed.size());
        for (std::size_t i = 0; i < doomed.size(); ++i) {
            const AnnotHandle& h = doomed[i];
            result->deleted.push_back({h.IsIndirect() ? h.GetObjID() : COS::ObjID(), std::move(subtypes[i])});
        }
        result->detached.clear();
        for (const Unlink& u : unlinks)
            if (u.detached) result->detached.push_back(u.handle);
    }
    ADP::Document& store = core->GetStore();
    for (const AnnotHandle& h : doomed) {
        if (h.IsIndirect()) store.DeleteObject(h);
    }
}

}  // namespace Corvane::Varn::DAL
