#include "varn/dal/AnnotTree.h"

#include <algorithm>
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

AnnotChildIndex::AnnotChildIndex(const AnnotPageHandle& page)
{
    if (!page) return;
    const auto annots = page->annots;
    if (!annots) return;
    AutoLockPtr pin(page);
    AutoLockPtr pinArray(annots);
    const auto& items = annots->items;
    all.reserve(items.size());
    for (const auto& item : items) {
        if (!item.second) continue;
        all.push_back(item.second);
        const auto a = item.second.operator->();
        if (!a->inReplyTo) continue;
        Kind kind;
        if (AnnotIsStateReply(item.second)) kind = StateReply;
        else if (AnnotIsReply(item.second)) kind = Reply;
        else if (AnnotIsGroupSubordinate(item.second)) kind = GroupSubordinate;
        else continue;
        children.push_back({a->inReplyTo.GetRep(), Child{item.second, kind}});
    }
    std::stable_sort(children.begin(), children.end(),
                     [](const auto& x, const auto& y) { return std::less<const void*>()(x.first, y.first); });
}

AnnotList AnnotChildIndex::Get(const AnnotHandle& annot, Kind kind) const
{
    AnnotList out;
    const void* key = annot.GetRep();
    auto it = std::lower_bound(children.begin(), children.end(), key, [](const auto& entry, const void* k) {
        return std::less<const void*>()(entry.first, k);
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
    // document as it was.
    const AnnotChildIndex index(page);
    AnnotList doomed{annot};
    std::unordered_set<const void*> inSet{annot.GetRep()};
    const auto add = [&](const AnnotHandle& h) {
        if (h && inSet.insert(h.GetRep()).second) doomed.push_back(h);
    };
    for (std::size_t i = 0; i < doomed.size(); ++i) {
        const AnnotHandle member = doomed[i];
        if (member->IsMarkup()) add(member->popup);
        for (const AnnotHandle& h : index.Get(member, AnnotChildIndex::Reply)) add(h);
        for (const AnnotHandle& h : index.Get(member, AnnotChildIndex::StateReply)) add(h);
    }

    // 2. Whatever stays on the page and names a member loses that link.
    struct Unlink {
        AnnotHandle handle;
        bool popup, parent, irt, detached;
    };
    std::vector<Unlink> unlinks;
    for (const AnnotHandle& h : index.All()) {
        if (inSet.count(h.GetRep())) continue;
        const auto a = h.operator->();
        Unlink u{h, false, false, false, false};
        u.popup = a->popup && inSet.count(a->popup.GetRep());
        u.parent = a->subtype == ADP::Popup && a->popupKeys.parent && inSet.count(a->popupKeys.parent.GetRep());
        u.irt = a->inReplyTo && inSet.count(a->inReplyTo.GetRep());
        u.detached = u.irt && AnnotIsGroupSubordinate(h);
        if (u.popup || u.parent || u.irt) unlinks.push_back(std::move(u));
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
        const auto kept = std::remove_if(items.begin(), items.end(), [&](const auto& item) {
            return item.second && inSet.count(item.second.GetRep()) != 0;
        });
        if (kept != items.end()) {
            MarkAnnotsHolder(page);
            annots->items.erase(kept, annots->items.end());
        }
    }
    if (result) {
        result->deleted.clear();
        for (const AnnotHandle& h : doomed)
            result->deleted.push_back({h.IsIndirect() ? h.GetObjID() : COS::ObjID(), h->SubtypeName()});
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
