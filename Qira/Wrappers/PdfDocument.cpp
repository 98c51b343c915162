#include "Qira/Wrappers/PdfDocument.h"

#include <bit>
#include <cstdint>
#include <limits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "Qira/Conversion/ProgressMonitorMorx.h"
#include "Qira/Main/Renderer.h"
#include "Qira/Wrappers/PdfPage.h"
#include "morx/Init.h"
#include "morx/pdf/Document.h"
#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/cos/Document.h"
#include "varn/cos/security/StandardSecurityHandler.h"
#include "varn/io/File.h"
#include "varn/dal/Core.h"
#include "varn/dal/Page.h"

namespace Corvane::Qira {

namespace {

// The reader's text of a page is all it holds for reading: the invisible text
// that OCR lays over a scan is selected and copied, as search finds it and
// as other readers copy it (a converter's default leaves it out).
Morx::Options ReaderTextOptions()
{
    Morx::Options options;
    options.ConvertInvisibleText = true;
    return options;
}

}  // namespace

namespace {

constexpr const char* kConstructor = "Corvane::Qira::PdfDocument::PdfDocument";

// Copies source into a new private file (mode 0600, made exclusively).
void CopyToWorkingFile(QFile& source, const QString& target)
{
    QFile copy(target);
    auto fail = [&](const QFileDevice& device) {
        CORVANE_THROW(ERR_FILE_COPY, kConstructor, Bast::ToWStr(static_cast<int>(device.error())),
                      device.errorString().toStdWString());
    };
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly)) fail(copy);
    copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    char buffer[1 << 16];
    while (true) {
        const qint64 n = source.read(buffer, sizeof buffer);
        if (n < 0) {
            copy.remove();
            fail(source);
        }
        if (n == 0) break;
        if (copy.write(buffer, n) != n) {
            copy.remove();
            fail(copy);
        }
    }
    if (!copy.flush()) {
        copy.remove();
        fail(copy);
    }
}

template <class F>
void ReportSaveFailure(const char* function, Bast::Errors* errors, F&& save)
{
    try {
        save();
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT(function), ErrorsToQString(e));
        if (errors) *errors = e;
    } catch (const std::exception& e) {
        const Bast::Errors list(Bast::ErrorInfo::FromStdException(e), function, __LINE__);
        LogMessage(LOG_AT(function), ErrorsToQString(list));
        if (errors) *errors = list;
    } catch (...) {
        const Bast::Errors list(ToErrorInfo(ERR_UNKNOWN), function, __LINE__);
        LogMessage(LOG_AT(function), ErrorsToQString(list));
        if (errors) *errors = list;
    }
}

QString CanonicalOrClean(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
}

}  // namespace

PdfDocument::PdfDocument(const QString& filePathName, const QString& password, Bast::ProgressMonitor* monitor)
    : ConversionDocument(filePathName, nullptr)
{
    QString openPath = filePathName;
    {
        QFile file(filePathName);
        // ExistingOnly: a missing file is not created by the test.
        if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
            file.close();
        } else if (file.open(QIODevice::ReadOnly)) {
            const QString copy = GetTempFilePath(QStringLiteral("tmp"), QStringLiteral("pdf"));
            CopyToWorkingFile(file, copy);
            file.close();
            SetWorkingCopyPath(copy);
            openPath = copy;
        } else {
            LogMessage(LogMessage(LOG_AT(kConstructor), QStringLiteral("Not readable:")), filePathName);
        }
    }
    try {
        // An empty file holds no document: the file layer would start a new,
        // empty one on it and the file would show as a tab without pages.
        if (QFileInfo(openPath).exists() && QFileInfo(openPath).size() == 0)
            CORVANE_THROW(ERR_WRONG_FORMAT, kConstructor, filePathName.toStdWString());
        auto stream = std::make_shared<Varn::IO::File>(openPath.toStdWString(), false, false);
        // The document is opened to be shown: its colour profiles are made
        // while its pages are read.
        const Varn::DAL::DocumentOptions options{kUndoDepth, true, 0.2, true};
        if (!password.isEmpty()) {
            auto handler = std::make_shared<Varn::COS::StandardSecurityHandler>(password.toStdWString());
            native = std::make_shared<Varn::DAL::Document>(stream, handler, &options, monitor);
        } else {
            try {
                native = std::make_shared<Varn::DAL::Document>(stream, nullptr, &options, monitor);
            } catch (const Bast::Errors& e) {
                if (!Varn::CheckErrorCode(e, Varn::ERR_PDF_NO_SEC_HANDLER)) throw;
                auto handler = std::make_shared<Varn::COS::StandardSecurityHandler>(std::wstring());
                native = std::make_shared<Varn::DAL::Document>(stream, handler, &options, monitor);
            }
        }
        auto lock = native->Lock();
        RebuildSignatureStatuses(monitor);
        // A file the library repaired while reading it counts as changed.
        repairedUnsaved = native->GetCore()->GetStore().GetFileDocument().WasRebuilt();
        saved = !native->IsModified() && !repairedUnsaved;
        // The conversion library's view comes last; without that library
        // started, text search and copying find nothing.
        // It reads the whole page list: while the open has read only the
        // first pages, it is made on its first request, or right before the
        // document's first change so that it lists the pages the file gave.
        if (Morx::IsInitialized()) {
            const std::shared_ptr<Varn::DAL::Core> core = native->GetCore();
            const std::weak_ptr<Varn::DAL::Document> weakNative = native;
            SetMorxMaker([weakNative] {
                const std::shared_ptr<Varn::DAL::Document> pdf = weakNative.lock();
                return pdf ? std::shared_ptr<Morx::Document>(
                                 std::make_shared<Morx::PDF::Document>(ReaderTextOptions(), pdf, nullptr))
                           : std::shared_ptr<Morx::Document>();
            });
            if (core->ArePagesComplete() || !core->CallBeforeFirstChange(MorxNotice())) {
                auto* morxMonitor = dynamic_cast<ProgressMonitorMorx*>(monitor);
                SetMorxDocument(std::make_shared<Morx::PDF::Document>(
                    ReaderTextOptions(), native, morxMonitor ? morxMonitor->GetMorxMonitor() : nullptr));
            }
        }
    } catch (...) {
        // The working copy is ours alone; nobody else will remove it.
        if (!GetWorkingCopyPath().isEmpty()) QFile::remove(GetWorkingCopyPath());
        StopThreads();
        if (native) {
            auto lock = native->Lock();
            ReleaseMorxDocument();
        }
        throw;
    }
}

PdfDocument::~PdfDocument()
{
    LOG_AT("Corvane::Qira::PdfDocument::~PdfDocument");
    // The renderer goes before the native document it may be drawing from.
    StopThreads();
    // The grouped wrappers hold pages, which release their handles under
    // the native document's lock.
    annotationGroups.clear();
    while (!temporaryFiles.isEmpty()) QFile::remove(temporaryFiles.takeFirst());
    if (native) {
        auto lock = native->Lock();
        signatureStatuses.clear();
        ReleaseMorxDocument();
    }
    native.reset();
    // A working copy holds nothing the user can reach after closing.
    if (!GetWorkingCopyPath().isEmpty()) QFile::remove(GetWorkingCopyPath());
}

Varn::DAL::DocumentLock PdfDocument::LockNative() { return native->Lock(); }

void PdfDocument::UnlockNative(Varn::DAL::DocumentLock& lock) { lock = Varn::DAL::DocumentLock(); }

Varn::DAL::DocumentLock PdfDocument::Lock()
{
    Renderer* r = GetRenderer();
    if (r != nullptr) r->CancelCurrentBackgroundJob();
    Varn::DAL::DocumentLock lock = native->Lock();
    if (r != nullptr) r->ForeignLockTaken();
    return lock;
}

quint32 PdfDocument::GetPageCount()
{
    try {
        auto lock = Lock();
        return native->GetPageCount();
    } catch (const Bast::Errors& e) {
        LogMessage(LOG_AT("Corvane::Qira::PdfDocument::GetPageCount"), ErrorsToQString(e));
    } catch (...) {
        LogMessage(LOG_AT("Corvane::Qira::PdfDocument::GetPageCount"), QStringLiteral("Some unknown exception is caught"));
    }
    return 0;
}

std::shared_ptr<ConversionPage> PdfDocument::GetPage(quint32 pageNo) { return GetPdfPage(pageNo); }

std::shared_ptr<PdfPage> PdfDocument::GetPdfPage(quint32 pageNo)
{
    auto lock = Lock();
    auto page = std::make_shared<PdfPage>(this, native->GetPage(pageNo), pageNo, nullptr);
    // The conversion page list is fixed once made: no conversion lock needed.
    // A view still to be made gives its page on the page's first request.
    const std::shared_ptr<Morx::Document> morx = GetMadeMorxDocument();
    if (morx && pageNo >= 1 && pageNo <= morx->GetPageCount()) page->SetConversionPage(morx->GetPage(pageNo));
    return page;
}

SizeXUS PdfDocument::GetPageSize(quint32 pageNo)
{
    auto lock = Lock();
    const RectXUS box = PdfPage::BoxOf(*native->GetPage(pageNo));
    return SizeXUS{box.Width(), box.Height()};
}

namespace {

bool SameGeometryBits(const Varn::DAL::Page::Geometry& a, const Varn::DAL::Page::Geometry& b) noexcept
{
    const auto same = [](double x, double y) {
        return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
    };
    return same(a.cropBox.x0, b.cropBox.x0) && same(a.cropBox.y0, b.cropBox.y0) && same(a.cropBox.x1, b.cropBox.x1) &&
           same(a.cropBox.y1, b.cropBox.y1) && same(a.userUnit, b.userUnit) && a.rotation == b.rotation;
}

// The sizes of the geometries read, errors at their pages' places.
std::vector<SizeXUS> SizesOfGeometries(const std::vector<Varn::DAL::PageGeometryRead>& read,
                                       std::vector<Bast::Errors>& errors)
{
    std::vector<SizeXUS> sizes(read.size());
    errors = std::vector<Bast::Errors>(read.size());
    // Pages mostly come in runs of one geometry: a size is worked out again
    // only when the geometry differs, bit for bit, from the last one sized.
    std::size_t sized = read.size();
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (!read[i].errors.empty()) {
            errors[i] = read[i].errors;
            continue;
        }
        const Varn::DAL::Page::Geometry& g = read[i].geometry;
        if (sized < read.size() && SameGeometryBits(read[sized].geometry, g)) {
            sizes[i] = sizes[sized];
            continue;
        }
        try {
            const RectXUS box = PdfPage::BoxOf(g);
            sizes[i] = SizeXUS{box.Width(), box.Height()};
            sized = i;
        } catch (const Bast::Errors& e) {
            errors[i] = e;
        }
    }
    return sizes;
}

}  // namespace

std::vector<SizeXUS> PdfDocument::GetPageSizes(std::vector<Bast::Errors>& errors)
{
    auto lock = Lock();
    return SizesOfGeometries(native->ReadPageGeometries(), errors);
}

std::vector<SizeXUS> PdfDocument::GetPageSizesFrom(quint32 first, std::size_t more, bool& complete,
                                                   std::vector<Bast::Errors>& errors)
{
    auto lock = Lock();
    const std::shared_ptr<Varn::DAL::Core> core = native->GetCore();
    if (more == std::numeric_limits<std::size_t>::max()) core->CompletePages();
    else if (more > 0) core->ReadMorePages(more);
    complete = core->ArePagesComplete();
    Varn::DAL::PageList pages;
    if (complete) {
        const Varn::DAL::PageList& list = core->GetPages();
        if (first < list.size()) pages.assign(list.begin() + first, list.end());
    } else {
        const std::size_t known = core->GetKnownPageCount();
        for (std::size_t n = std::size_t(first) + 1; n <= known; ++n)
            pages.push_back(core->GetListedPage(static_cast<std::uint32_t>(n)));
    }
    return SizesOfGeometries(Varn::DAL::ReadPageGeometries(pages), errors);
}

bool PdfDocument::IsSaved() const
{
    QMutexLocker state(&stateMutex);
    return saved;
}

void PdfDocument::Save(Bast::Errors* errors)
{
    static constexpr const char* fn = "Corvane::Qira::PdfDocument::Save";
    if (errors) errors->clear();
    ReportSaveFailure(fn, errors, [&] {
        // The working copy is not the user's file: writing it would report
        // a save whose data go when the document closes.
        if (IsWorkingOnCopy()) CORVANE_THROW(ERR_FILE_ACCESS_DENIED, fn, GetFilePathName().toStdWString());
        auto lock = Lock();
        native->Save(nullptr);
        QMutexLocker state(&stateMutex);
        RebuildSignatureStatuses(nullptr);
        saved = true;
        repairedUnsaved = false;
    });
}

void PdfDocument::SaveTo(const QString& path, Bast::Errors* errors)
{
    static constexpr const char* fn = "Corvane::Qira::PdfDocument::SaveTo";
    if (errors) errors->clear();
    bool done = false;
    ReportSaveFailure(fn, errors, [&] {
        if (path.isEmpty()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
        auto lock = Lock();
        native->SaveAs(QDir::toNativeSeparators(path).toStdWString(), nullptr);
        QMutexLocker state(&stateMutex);
        RebuildSignatureStatuses(nullptr);
        saved = true;
        repairedUnsaved = false;
        done = true;
    });
    if (!done) return;
    if (CanonicalOrClean(path) != CanonicalOrClean(GetFilePathName())) {
        SetFilePathName(path);
        emit FilePathNameChanged(path);
    }
    if (!GetWorkingCopyPath().isEmpty()) {
        QFile::remove(GetWorkingCopyPath());
        SetWorkingCopyPath(QString());
    }
}

QVector<Varn::COS::CertInfo> PdfDocument::GetSigningCertificates()
{
    std::vector<Varn::COS::CertInfo> list;
    Varn::DAL::Document::ListCertificates(list);
    return QVector<Varn::COS::CertInfo>(list.begin(), list.end());
}

Bast::Errors PdfDocument::GetSaveWarnings()
{
    auto lock = Lock();
    return native->GetCore()->GetStore().GetSaveWarnings();
}

void PdfDocument::TakeSnapshot()
{
    auto lock = Lock();
    native->TakeSnapshot();
    QMutexLocker state(&stateMutex);
    saved = false;
}

void PdfDocument::Undo(bool keepForRedo)
{
    auto lock = Lock();
    native->Undo(keepForRedo);
    QMutexLocker state(&stateMutex);
    saved = !native->IsModified() && !repairedUnsaved;
}

void PdfDocument::Redo()
{
    auto lock = Lock();
    native->Redo();
    QMutexLocker state(&stateMutex);
    saved = !native->IsModified() && !repairedUnsaved;
}

std::size_t PdfDocument::GetUndoStepCount()
{
    auto lock = LockNative();
    return native->GetUndoSteps();
}

void PdfDocument::RefreshSignatureStatuses(Bast::ProgressMonitor* monitor)
{
    auto lock = Lock();
    QMutexLocker state(&stateMutex);
    RebuildSignatureStatuses(monitor);
}

}  // namespace Corvane::Qira
