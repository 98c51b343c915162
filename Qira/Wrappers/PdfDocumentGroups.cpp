// PdfDocument: named annotation groups, changed pages, whole-document form
// field queries and the certificates one may sign with.
#include <algorithm>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include <QHash>
#include <QVector>

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/Annotations/annotation.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "Qira/Wrappers/WrapperFailures.h"
#include "varn/dal/Annotation.h"
#include "varn/dal/Document.h"

namespace Corvane::Qira {

namespace {

PdfDocument::ErrorPresenter& GroupsCertificatePresenter()
{
    static PdfDocument::ErrorPresenter presenter;
    return presenter;
}

}  // namespace

QVariant AttachmentInfo::GetData(int column) const
{
    switch (column) {
    case 0: return name;
    case 1: return description;
    case 2: return modified;
    case 3: return size;
    case 4: return compressedSize;
    default: return 0;
    }
}

void PdfDocument::SetAnnotationGroup(const QString& name, const QVector<AnnotationPtr>& members)
{
    annotationGroups.insert(name, members);
}

QVector<AnnotationPtr> PdfDocument::GetAnnotationGroup(const QString& name) const
{
    return annotationGroups.value(name);
}

void PdfDocument::AddToAnnotationGroup(const QString& name, const AnnotationPtr& annotation)
{
    annotationGroups[name].append(annotation);
}

void PdfDocument::RemoveAnnotationGroup(const QString& name) { annotationGroups.remove(name); }

quint32 PdfDocument::BuildAnnotationGroups()
{
    const auto repOf = [this](const AnnotationPtr& a) -> const void* {
        if (!a || !a->GetNative()) return nullptr;
        auto lock = Lock();
        return a->GetNative()->GetHandle().GetRep();
    };
    // The named watermarks of every page in page order, then one sort by
    // dictionary finds those a group holds already (from before or met
    // twice), however many pages a group spans.
    QHash<QString, int> nameIds;
    QVector<QString> names;
    std::vector<std::pair<int, AnnotationPtr>> found;
    struct Key {
        const void* rep;
        int name;
        std::ptrdiff_t order;  // -1: a member from before
        bool operator<(const Key& o) const
        {
            return std::tie(rep, name, order) < std::tie(o.rep, o.name, o.order);
        }
    };
    std::vector<Key> keys;
    // Adds the watermarks met so far that are not listed yet.
    const auto add = [&] {
        std::sort(keys.begin(), keys.end());
        std::vector<bool> listed(found.size(), false);
        for (std::size_t k = 1; k < keys.size(); ++k)
            if (keys[k].order >= 0 && keys[k].rep == keys[k - 1].rep && keys[k].name == keys[k - 1].name)
                listed[std::size_t(keys[k].order)] = true;
        for (std::size_t i = 0; i < found.size(); ++i)
            if (!listed[i]) AddToAnnotationGroup(names[found[i].first], found[i].second);
    };
    quint32 count = GetPageCount();
    try {
        for (quint32 pageNo = 1; pageNo <= count; count = GetPageCount(), ++pageNo) {
            const std::shared_ptr<PdfPage> page = GetPdfPage(pageNo);
            if (!page) continue;
            const auto annotations = page->GetAnnotations();
            for (const AnnotationPtr& a : *annotations) {
                if (a->GetType() != AnnotationType::Watermark) continue;
                // An unnamed watermark is a group of its own, and a member
                // listed already stays listed once.
                const QString name = a->GetName();
                if (name.isEmpty()) continue;
                auto id = nameIds.find(name);
                if (id == nameIds.end()) {
                    id = nameIds.insert(name, names.size());
                    names.append(name);
                    for (const AnnotationPtr& m : annotationGroups.value(name))
                        if (const void* rep = repOf(m)) keys.push_back({rep, *id, -1});
                }
                if (const void* rep = repOf(a)) keys.push_back({rep, *id, std::ptrdiff_t(found.size())});
                found.emplace_back(*id, a);
            }
        }
    } catch (...) {
        add();  // the pages read before a failure are grouped, as they were read
        throw;
    }
    add();
    return count;
}

void PdfDocument::AddChangedPage(int pageNo)
{
    if (!changedPages.contains(pageNo)) changedPages.append(pageNo);
}

quint32 PdfDocument::GetSignatureFields(QVector<SignatureAcroFormPtr>& fields)
{
    fields.resize(0);
    const quint32 count = GetPageCount();
    for (quint32 pageNo = 1; pageNo <= count; ++pageNo) {
        const std::shared_ptr<PdfPage> page = GetPdfPage(pageNo);
        if (!page) continue;
        for (const std::shared_ptr<AcroFormField>& field : page->GetFormFields()) {
            auto signature = std::dynamic_pointer_cast<SignatureAcroForm>(field);
            if (signature && signature->IsSigned()) fields.append(signature);
        }
    }
    return count;
}

bool PdfDocument::HasVisibleFormFields()
{
    const quint32 count = GetPageCount();
    for (quint32 pageNo = 1; pageNo <= count; ++pageNo) {
        const std::shared_ptr<PdfPage> page = GetPdfPage(pageNo);
        if (!page) continue;
        // A field whose rectangle cannot be read has the null rectangle (the
        // failure is logged): it is not shown, and the fields after it count.
        for (const std::shared_ptr<AcroFormField>& field : page->GetFormFields()) {
            if (!field) continue;
            const QRectF r = field->GetBoundingRect();
            if (r.width() > 0 && r.height() > 0) return true;
        }
    }
    return false;
}

QVector<CertificateInfo> PdfDocument::GetCertificates()
{
    std::vector<Varn::COS::CertInfo> list;
    {
        auto lock = LockNative();
        Varn::DAL::Document::ListCertificates(list);
    }
    return QVector<CertificateInfo>(list.begin(), list.end());
}

PdfDocument::ErrorPresenter PdfDocument::SetCheckCertificateErrorPresenter(ErrorPresenter presenter)
{
    ErrorPresenter before = std::move(GroupsCertificatePresenter());
    GroupsCertificatePresenter() = std::move(presenter);
    return before;
}

bool PdfDocument::CheckCertificate(const CertificateInfo& certificate)
{
    Bast::Errors failure;
    try {
        Varn::COS::SignParams params;
        params.certificate = certificate;
        auto lock = LockNative();
        return Varn::DAL::Document::CheckCertificate(params);
    } catch (const Bast::Errors& e) {
        failure = e;
    } catch (...) {
        return false;
    }
    // The lock is free again: the dialog may wait on the user as long as it
    // likes while other threads use the document.
    LogMessage(LOG_AT("Corvane::Qira::PdfDocument::CheckCertificate"), ErrorsToQString(failure));
    if (const ErrorPresenter& presenter = GroupsCertificatePresenter())
        presenter(failure);
    else
        ErrorMessageDialog::ShowError(failure, nullptr);
    return false;
}

}  // namespace Corvane::Qira
