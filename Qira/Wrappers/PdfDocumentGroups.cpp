// PdfDocument: named annotation groups, changed pages, whole-document form
// field queries and the certificates one may sign with.
#include <algorithm>
#include <mutex>

#include "Qira/AcroForms/acroformfield.h"
#include "Qira/Annotations/annotation.h"
#include "Qira/Dialogs/ErrorMessageDialog.h"
#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/PdfPage.h"
#include "Qira/Wrappers/WrapperFailures.h"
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
    quint32 count = GetPageCount();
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
            const QVector<AnnotationPtr>& members = annotationGroups[name];
            if (std::none_of(members.begin(), members.end(), [&](const AnnotationPtr& m) { return m && *m == *a; }))
                AddToAnnotationGroup(name, a);
        }
    }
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
        for (const std::shared_ptr<AcroFormField>& field : page->GetFormFields()) {
            if (!field) continue;
            const RectXUS r = field->GetPageRect();
            if (r.Width() > 0 && r.Height() > 0) return true;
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
