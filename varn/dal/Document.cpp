#include "varn/dal/Document.h"

#include <set>
#include <utility>

#include "varn/Errors.h"
#include "varn/cos/TextString.h"
#include "varn/cos/sign/CertStore.h"
#include "varn/cos/sign/OpenSSLSign.h"
#include "varn/dal/Attachment.h"
#include "varn/dal/Date.h"
#include "varn/dal/Destination.h"
#include "varn/dal/Outline.h"
#include "varn/dal/Page.h"
#include "varn/dal/PageFormFields.h"
#include "varn/dal/SignatureField.h"
#include "varn/dal/NameTree.h"

namespace Corvane::Varn::DAL {

Document::Document(IO::StreamPtr file, std::shared_ptr<COS::SecurityHandler> handler, const DocumentOptions* options,
                   Bast::ProgressMonitor* monitor)
    : core(std::make_shared<Core>(std::move(file), std::move(handler), options, monitor))
{
}

Document::~Document() = default;

template <class Write>
void Document::SaveWith(const char* function, Bast::ProgressMonitor* monitor, Write&& write)
{
    Core& c = *core;
    // A changed form that asks readers to build the field looks gets ours
    // stored instead, so that every reader shows what this one shows; the
    // flag comes back when the save fails.
    const bool looksBuilt = c.IsModified() && BuildFieldLooksForSave(core);
    const auto restoreFlag = [&] {
        if (!looksBuilt) return;
        try {
            c.GetCatalog()->acroForm->needAppearances = true;
        } catch (...) {
            // The first error is the one to report.
        }
    };
    // The stamp comes first so that the save writes it; it is taken back
    // when the save fails.
    const auto& info = c.GetInfo();
    bool stamp = c.IsModified();
    if (stamp && !info) {
        restoreFlag();
        CORVANE_THROW(ERR_INCONSISTENCY, function);
    }
    if (stamp) {
        // An Info entry that names no readable dictionary (another kind of
        // object, an object the file lacks) is written back as the file has
        // it: the changes are saved without the stamp.
        try {
            (void)info->modDate;
        } catch (const Bast::Errors&) {
            stamp = false;
        }
    }
    std::string oldModDate;
    if (stamp) {
        const Date now = Date::Now();
        oldModDate = info->modDate;
        info.SetModified();
        info->modDate = COS::FormatDate(now.GetYear(), now.GetMonth(), now.GetDay(), now.GetHour(), now.GetMinute(),
                                        now.GetSecond(), now.GetOffsetHours(), now.GetOffsetMinutes());
    }
    try {
        c.Flush(monitor);
        c.ReleaseUnusedContent();
        write();
    } catch (...) {
        restoreFlag();
        if (stamp) {
            try {
                info->modDate = oldModDate;
            } catch (...) {
                // The first error is the one to report.
            }
        }
        throw;
    }
    c.ClearHistory();
    // Contents kept for their history before the write can go now.
    c.ReleaseUnusedContent();
}

void Document::Save(Bast::ProgressMonitor* monitor)
{
    SaveWith("Corvane::Varn::DAL::Document::Save", monitor, [&] { core->GetStore().Save(monitor); });
}

void Document::SaveTo(IO::StreamPtr target, Bast::ProgressMonitor* monitor)
{
    if (!target || target->IsReadOnly() || target->GetSize() != 0)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Document::SaveTo");
    SaveWith("Corvane::Varn::DAL::Document::SaveTo", monitor,
             [&] { core->GetStore().SaveTo(std::move(target), monitor); });
}

void Document::SaveCopyTo(IO::StreamPtr target, Bast::ProgressMonitor* monitor)
{
    if (!target || target->IsReadOnly() || target->GetSize() != 0)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Document::SaveCopyTo");
    core->Flush(monitor);
    core->GetStore().SaveCopyTo(std::move(target), monitor);
}

void Document::SaveAs(const std::wstring& path, Bast::ProgressMonitor* monitor)
{
    if (path.empty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Document::SaveAs");
    SaveWith("Corvane::Varn::DAL::Document::SaveAs", monitor, [&] { core->GetStore().SaveAs(path, monitor); });
}

std::shared_ptr<Page> Document::GetPage(std::uint32_t number) const
{
    const Core::PageHandle listed = core->GetListedPage(number);  // the list read on only as far as the page
    if (!listed)
        CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Document::GetPage", Bast::ToWStr(number),
                      Bast::ToWStr(static_cast<unsigned long long>(core->GetPages().size())));
    return std::make_shared<Page>(core, listed);
}

namespace {

// One text of the information dictionary. An Info entry that names no
// readable dictionary (a number, an array, an object the file lacks) has no
// texts, as a missing entry has none: the document's other services go on.
std::wstring DocInfoText(const Core& core, const char* function,
                         std::wstring ADP::Dictionary_DocumentInformation::*member)
{
    const auto& info = core.GetInfo();
    if (!info) CORVANE_THROW(ERR_INCONSISTENCY, function);
    const ADP::Dictionary_DocumentInformation* read = nullptr;
    try {
        read = &*info;
    } catch (const Bast::Errors& e) {
        if (CheckErrorCode(e, ERR_NOT_ENOUGH_MEMORY) || CheckErrorCode(e, ERR_NOT_INITIALIZED)) throw;
        return {};
    }
    return read->*member;
}

const ADP::Dictionary_Catalog& DocCatalogOf(const Core& core, const char* function)
{
    const auto& catalog = core.GetCatalog();
    if (!catalog) CORVANE_THROW(ERR_INCONSISTENCY, function);
    return *catalog;
}

}  // namespace

std::wstring Document::GetTitle() const
{
    return DocInfoText(*core, "Corvane::Varn::DAL::Document::GetTitle", &ADP::Dictionary_DocumentInformation::title);
}

std::wstring Document::GetAuthor() const
{
    return DocInfoText(*core, "Corvane::Varn::DAL::Document::GetAuthor", &ADP::Dictionary_DocumentInformation::author);
}

std::wstring Document::GetSubject() const
{
    return DocInfoText(*core, "Corvane::Varn::DAL::Document::GetSubject", &ADP::Dictionary_DocumentInformation::subject);
}

std::wstring Document::GetKeywords() const
{
    return DocInfoText(*core, "Corvane::Varn::DAL::Document::GetKeywords", &ADP::Dictionary_DocumentInformation::keywords);
}

std::uint32_t Document::GetPageLayout() const
{
    const std::int32_t n = DocCatalogOf(*core, "Corvane::Varn::DAL::Document::GetPageLayout").pageLayout;
    return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

std::uint32_t Document::GetPageMode() const
{
    const std::int32_t n = DocCatalogOf(*core, "Corvane::Varn::DAL::Document::GetPageMode").pageMode;
    return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

std::shared_ptr<Destination> Document::GetOpenDestination() const
{
    const ADP::Dictionary_Catalog& catalog = DocCatalogOf(*core, "Corvane::Varn::DAL::Document::GetOpenDestination");
    if (const auto d = catalog.openAction.Get<ADP::Destination>()) return std::make_shared<Destination>(false, d, core);
    const auto openAction = catalog.openAction.Get<ADP::Dictionary_Action>();
    if (!openAction) return {};
    const ADP::Dictionary_Action& action = *openAction;
    if (action.type != ADP::Dictionary_Action::GoTo) return {};
    if (const auto d = action.destination.Get<ADP::Destination>()) return std::make_shared<Destination>(false, d, core);
    if (const std::string* name = action.destination.Get<ADP::NameForm>(); name && !name->empty())
        return std::make_shared<Destination>(
            false, Destination::NameHandle::Make(std::make_unique<ADP::Name>(*name)), core);
    if (const std::string* string = action.destination.Get<ADP::StringForm>(); string && !string->empty()) {
        auto s = std::make_unique<ADP::ByteString>();
        s->value = *string;
        return std::make_shared<Destination>(false, Destination::StringHandle::Make(std::move(s)), core);
    }
    return {};
}

void Document::GetOutlines(std::vector<std::shared_ptr<Outline>>& out) const
{
    out.clear();
    out = GetOutlineItems(core);
}

void Document::GetAttachments(std::vector<std::shared_ptr<Attachment>>& out, Bast::Errors* problems) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Document::GetAttachments";
    CORVANE_GUARD_BEGIN
    const ADP::Dictionary_Catalog& catalog = DocCatalogOf(*core, fn);
    if (!catalog.names || !catalog.names->embeddedFiles) return;
    // The same list as GetAllAttachments, an entry with an empty key included.
    GetAllAttachments(core, out, problems);
    VARN_GUARD_END(fn)
}

std::vector<std::shared_ptr<Signature>> Document::GetSignatures(Bast::ProgressMonitor* monitor) const
{
    std::vector<std::shared_ptr<Signature>> out;
    // A field is listed at its first widget; its other widgets (on this page
    // or a later one) show the same signature.
    std::set<const void*> listed;
    const std::uint32_t pages = GetPageCount();
    Bast::ProgressReporter reporter(pages > 1 ? monitor : nullptr, 0, pages);
    for (std::uint32_t number = 1; number <= pages; ++number) {
        for (const std::shared_ptr<FormField>& field : EnumerateFormFields(*GetPage(number))) {
            if (!field || field->GetKind() != FormField::SignatureKind) continue;
            std::shared_ptr<Signature> signature = std::dynamic_pointer_cast<Signature>(field);
            if (!signature || !signature->HasValue()) continue;
            if (listed.insert(signature->GetFieldHandle().GetRep()).second) out.push_back(std::move(signature));
        }
        reporter.Step();
    }
    return out;
}

void Document::ListCertificates(std::vector<COS::CertInfo>& out)
{
    out.clear();
    COS::CryptoAPIListCertificates(out);
}

COS::CertInfo Document::UnlockCertificate(const COS::CertInfo& locked, const std::wstring& password)
{
    return COS::CryptoAPIUnlockCertificate(locked, password);
}

bool Document::CheckCertificate(const COS::SignParams& certificate)
{
    if (!certificate.UsesStore()) return COS::OpenSSLCheckCert(certificate.file);
    COS::StoreCertificatePtr found;
    return COS::CryptoAPIGetCertContextByID(certificate.certificate, found);
}

DocumentLock Document::Lock()
{
    Core& c = *core;
    const std::thread::id self = std::this_thread::get_id();
    if (c.lockOwner.load() == self) {
        ++c.lockDepth;
        return DocumentLock(*this);
    }
    c.lockMutex.lock();
    c.lockOwner.store(self);
    c.lockDepth = 1;
    return DocumentLock(*this);
}

bool Document::HoldsLock() const noexcept { return core->lockOwner.load() == std::this_thread::get_id(); }

void Document::Unlock()
{
    Core& c = *core;
    if (c.lockOwner.load() != std::this_thread::get_id() || c.lockDepth <= 0)
        CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::DAL::Document::Unlock");
    if (--c.lockDepth > 0) return;
    c.lockOwner.store(std::thread::id());
    c.lockMutex.unlock();
}

DocumentLock& DocumentLock::operator=(DocumentLock&& other) noexcept
{
    if (this != &other) {
        Release();
        doc = other.doc;
        other.doc = nullptr;
    }
    return *this;
}

void DocumentLock::Release() noexcept
{
    // noexcept: an unlock by a thread that does not hold the lock (a guard
    // moved to another thread) raises, and that ends the program.
    if (Document* d = std::exchange(doc, nullptr)) d->Unlock();
}

}  // namespace Corvane::Varn::DAL
