// PdfDocument: the files a document carries, in its embedded-files tree and
// in file-attachment annotations; their properties and their export.
#include <QDate>
#include <QTime>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Qira/Wrappers/PdfDocument.h"
#include "Qira/Wrappers/WrapperFailures.h"
#include "bast/Strings.h"
#include "varn/adp/FileSpec.h"
#include "varn/dal/Attachment.h"
#include "varn/dal/Document.h"
#include "varn/dal/FileAttachmentAnnotation.h"
#include "varn/dal/FileSpecUrl.h"
#include "varn/dal/Page.h"
#include "varn/io/File.h"
#include "varn/io/SafeSave.h"

namespace Corvane::Qira {

// Keeps the file specification that GetAttachmentList looked up for a tree record, so that
// ReadAttachmentDetails can go straight to the file's stream. A record without one costs a fresh
// look-up by its attachment.
struct AttachmentFileRef {
    Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_FileSpecification> spec;
};

namespace {

// An unset date gives an invalid date-time.
QDateTime AttachmentsLocalTime(const Varn::DAL::Date& d)
{
    if (!d.IsSet()) return QDateTime(QDate(), QTime(), Qt::LocalTime);
    // The fields are taken as local wall-clock time and no offset is applied here; milliseconds
    // are 0. Fields that form no real date, such as 2024, 2, 30, give an invalid date-time rather
    // than a shifted one.
    return QDateTime(QDate(d.GetYear(), d.GetMonth(), d.GetDay()), QTime(d.GetHour(), d.GetMinute(), d.GetSecond(), 0),
                     Qt::LocalTime);
}

// The caller holds the document lock. The returned pointers may be kept after it is released, but
// reading a file through them needs the lock again, as GetAttachmentList and ReadAttachmentData
// do.
std::vector<std::shared_ptr<Varn::DAL::FileAttachment>> AttachmentsOfPage(const Varn::DAL::Page& page)
{
    std::vector<std::shared_ptr<Varn::DAL::FileAttachment>> out;
    // The cast gives null for every other annotation type, which drops it. Order is that of the
    // page's root annotations, and this decides which of two files of one name is found first.
    for (const auto& root : page.GetRootAnnotations())
        if (auto file = std::dynamic_pointer_cast<Varn::DAL::FileAttachment>(root)) out.push_back(std::move(file));
    return out;
}

// The caller holds the document lock. The bytes are handed back as a string of their own, so they
// can be written out after the lock is gone.
std::string AttachmentsAnnotationData(const Varn::DAL::FileAttachment& file)
{
    const auto stream = file.GetStream();
    // Must stay in scope until the read is done, as the next line works on the bare object behind
    // the stream handle.
    Varn::ADP::Memory::AutoLockPtr pin(stream);
    return Varn::ADP::ReadEmbeddedFile(*stream.Get());
}

// Writes data from offset 0 in pieces of at most 1 MiB, since PutChars is given a 32-bit length
// while data may be longer. With 2,621,440 bytes the pieces start at 0, 1048576 and 2097152, the
// last one 524288 long. Empty data writes nothing.
void AttachmentsWrite(Varn::IO::File& out, const std::string& data)
{
    constexpr std::size_t kChunk = 1u << 20;
    for (std::size_t at = 0; at < data.size(); at += kChunk)
        out.PutChars(std::int64_t(at), data.data() + at, std::uint32_t(std::min(kChunk, data.size() - at)));
}

// Creates path exclusively (never replacing a file) with data; a failure
// leaves no file behind. EEXIST when the path is taken.
int AttachmentsWriteNew(const std::string& path, const std::string& data)
{
    // O_EXCL makes the test for an existing name and the creation one step, and a symbolic link at
    // path counts as taken too. The mode is narrowed by the process's umask, as for an ordinary
    // file the user saves.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return errno;
    int err = 0;
    // One write may take only part of the data, so done moves on by what was accepted. EINTR
    // changes neither done nor err, so the same range is tried again.
    for (std::size_t done = 0; done < data.size() && err == 0;) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno != EINTR) err = errno;
        } else {
            done += std::size_t(n);
        }
    }
    // Some file systems report a failed write only on close, so its result counts. An earlier
    // write error is kept, being the first cause.
    if (::close(fd) != 0 && err == 0) err = errno;
    // Only reached when this call created the file; a file that was already there has returned
    // EEXIST above and is not removed.
    if (err != 0) ::unlink(path.c_str());
    return err;
}

}  // namespace

// A name that cannot be read comes back as an empty string, not as an exception. The search in
// ReadAttachmentData relies on this to go on to the next file.
QString PdfDocument::GetAttachmentName(const std::shared_ptr<Varn::DAL::Attachment>& attachment, Bast::Errors* errors)
{
    return QIRA_OR_VALUE("Corvane::Qira::PdfDocument::GetAttachmentName", errors, QString(), [&] {
        auto lock = Lock();
        return QString::fromStdWString(attachment->GetName());
    });
}

QString PdfDocument::GetAttachmentDescription(const std::shared_ptr<Varn::DAL::Attachment>& attachment,
                                              Bast::Errors* errors)
{
    return QIRA_OR_VALUE("Corvane::Qira::PdfDocument::GetAttachmentDescription", errors, QString(), [&] {
        auto lock = Lock();
        return QString::fromStdWString(attachment->GetDescription());
    });
}

QDateTime PdfDocument::GetAttachmentModifyDate(const std::shared_ptr<Varn::DAL::Attachment>& attachment,
                                               Bast::Errors* errors)
{
    return QIRA_OR_VALUE("Corvane::Qira::PdfDocument::GetAttachmentModifyDate", errors, QDateTime(), [&] {
        Varn::DAL::Date date;
        {
            // The lock covers only the library call; the conversion to Qt's types works on the
            // local copy after it is released.
            auto lock = Lock();
            date = attachment->GetModDate();
        }
        return AttachmentsLocalTime(date);
    });
}

qint64 PdfDocument::GetAttachmentSize(const std::shared_ptr<Varn::DAL::Attachment>& attachment, Bast::Errors* errors)
{
    return QIRA_OR_VALUE("Corvane::Qira::PdfDocument::GetAttachmentSize", errors, qint64(0), [&] {
        auto lock = Lock();
        return qint64(attachment->GetStreamSize());
    });
}

// errors receives only what went wrong while listing. A date or size that cannot be read is
// logged, and its record stays in the list with the invalid date or 0.
QVector<std::shared_ptr<AttachmentInfo>> PdfDocument::GetAttachments(Bast::Errors* errors)
{
    QVector<std::shared_ptr<AttachmentInfo>> result = GetAttachmentList(errors);
    ReadAttachmentDetails(result);
    return result;
}

// Wraps the record in a list of one so that both forms share the same reading code. The list form
// keeps no pointer after it returns, so the record need only live for the call.
void PdfDocument::ReadAttachmentDetails(AttachmentInfo& record)
{
    if (record.detailsRead) return;
    // A record of its own, not owned: the list form reads it in place.
    std::shared_ptr<AttachmentInfo> alias(&record, [](AttachmentInfo*) {});
    ReadAttachmentDetails(QVector<std::shared_ptr<AttachmentInfo>>{alias});
}

// Works in two passes: the first picks the records still to be read and completes their
// specifications, the second reads date and size. wanted, specs and targets run in parallel, so
// index i means the same record in all three, and they must grow together.
void PdfDocument::ReadAttachmentDetails(const QVector<std::shared_ptr<AttachmentInfo>>& records)
{
    static constexpr const char* fn = "Corvane::Qira::PdfDocument::ReadAttachmentDetails";
    // Records listed with their specification use it; others look theirs up, together.
    std::vector<std::shared_ptr<Varn::DAL::Attachment>> wanted;
    std::vector<Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_FileSpecification>> specs;
    QVector<AttachmentInfo*> targets;
    std::vector<std::size_t> unknown;
    for (const auto& r : records) {
        if (!r || r->detailsRead) continue;
        // Set before anything is read, so each record is tried once: a failure is not repeated on
        // the next call, and a record that appears twice in the list is taken only the first time.
        r->detailsRead = true;
        if (!r->attachment) continue;
        // Takes the index the record is about to get, so it must come before the push_back below.
        // For records A with a specification and B and C without, unknown becomes 1, 2.
        if (!r->file) unknown.push_back(wanted.size());
        wanted.push_back(r->attachment);
        specs.push_back(r->file ? r->file->spec : decltype(specs)::value_type());
        targets.append(r.get());
    }
    if (wanted.empty()) return;
    if (!unknown.empty()) {
        std::vector<std::shared_ptr<Varn::DAL::Attachment>> lookUp;
        for (std::size_t i : unknown) lookUp.push_back(wanted[i]);
        // On failure the specs of these records stay empty, and they end up undated with size 0;
        // records that brought their own specification are still read.
        QIRA_OR_VALUE(fn, nullptr, false, [&] {
            auto lock = Lock();
            const auto found = Varn::DAL::GetAttachmentFileSpecs(native->GetCore(), lookUp);
            // found follows the order of lookUp, not of wanted, hence the step through unknown:
            // with unknown 1, 2, found[0] goes to specs[1] and found[1] to specs[2].
            for (std::size_t k = 0; k < unknown.size(); ++k) specs[unknown[k]] = found[k];
            return true;
        });
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        AttachmentInfo& record = *targets[int(i)];
        // As GetAttachmentModifyDate and GetAttachmentSize: a file without a
        // stream has neither, a date that cannot be read leaves the size.
        record.modified = QDateTime();
        record.size = 0;
        Varn::DAL::Attachment::StreamHandle stream;
        // Stream, date and size each have their own guard and their own lock, so one failure costs
        // only its own value and the document is free for others in between.
        QIRA_OR_VALUE(fn, nullptr, false, [&] {
            if (!specs[i]) return false;
            auto lock = Lock();
            stream = Varn::DAL::Attachment::StreamOf(*specs[i]);
            return true;
        });
        // Covers a missing specification, a failed read and a file without a stream alike; the
        // values reset above then stand.
        if (!stream) continue;
        record.modified = QIRA_OR_VALUE(fn, nullptr, QDateTime(), [&] {
            Varn::DAL::Date date;
            {
                auto lock = Lock();
                date = Varn::DAL::Attachment::ModDateOf(stream);
            }
            return AttachmentsLocalTime(date);
        });
        record.size = QIRA_OR_VALUE(fn, nullptr, qint64(0), [&] {
            auto lock = Lock();
            return qint64(Varn::DAL::Attachment::SizeOf(stream));
        });
    }
}

// result lives outside the guarded block, so a failure part way still returns the records gathered
// so far. Tree records come first, then the annotations by page.
QVector<std::shared_ptr<AttachmentInfo>> PdfDocument::GetAttachmentList(Bast::Errors* errors)
{
    static constexpr const char* fn = "Corvane::Qira::PdfDocument::GetAttachments";
    QVector<std::shared_ptr<AttachmentInfo>> result;
    QIRA_OR_VALUE(fn, errors, false, [&] {
        std::vector<std::shared_ptr<Varn::DAL::Attachment>> tree;
        std::vector<Varn::ADP::Memory::SwapablePtr<Varn::ADP::Dictionary_FileSpecification>> specs;
        {
            auto lock = Lock();
            // The keys and their specifications are read under one lock, so that specs[i] belongs
            // to tree[i].
            native->GetAttachments(tree);
            // The specifications the keys name, looked up together.
            specs = Varn::DAL::GetAttachmentFileSpecs(native->GetCore(), tree);
        }
        result.reserve(int(tree.size()));
        for (std::size_t i = 0; i < tree.size(); ++i) {
            const auto& a = tree[i];
            auto info = std::make_shared<AttachmentInfo>();
            // Name and description as GetAttachmentName and GetAttachmentDescription give them.
            QIRA_OR_VALUE("Corvane::Qira::PdfDocument::GetAttachmentName", nullptr, false, [&] {
                auto lock = Lock();
                const auto& spec = specs[i];
                if (!spec) return false;  // the key is no longer in the tree: no name, no description
                try {
                    info->name = QString::fromStdWString(Varn::DAL::Attachment::NameOf(*spec));
                } catch (const Bast::Errors& e) {
                    // Unnamed: listed with an empty name, as GetAttachmentName gives.
                    if (e.LastCode() != "Varn::ERR_OBJECT_NOT_FOUND") throw;
                }
                info->description = QString::fromStdWString(Varn::DAL::Attachment::DescriptionOf(*spec));
                return true;
            });
            // Set whether or not the name could be read, so a file with a failed name is still
            // listed and can be exported through its record.
            info->attachment = a;
            info->detailsRead = false;
            // Left null when the look-up found nothing; ReadAttachmentDetails then looks the file
            // up again.
            if (specs[i]) info->file = std::make_shared<AttachmentFileRef>(AttachmentFileRef{specs[i]});
            result.append(std::move(info));
        }
        // Pages count from 1, so the last one is GetPageCount() itself. The lock is taken per page
        // and per file, not held over the whole walk.
        for (quint32 pageNo = 1; pageNo <= GetPageCount(); ++pageNo) {
            std::vector<std::shared_ptr<Varn::DAL::FileAttachment>> files;
            {
                auto lock = Lock();
                files = AttachmentsOfPage(*native->GetPage(pageNo));
            }
            for (const auto& file : files) {
                auto info = std::make_shared<AttachmentInfo>();
                // No guard of its own here: apart from a missing date, a failure in one annotation
                // ends the listing and reaches errors, unlike a failed name in the tree.
                auto lock = Lock();
                info->name = QString::fromStdWString(file->GetFileName());
                info->description = QString::fromStdWString(file->GetFileDescription());
                Varn::DAL::Date date;
                std::wstring raw;
                try {
                    file->GetModificationDate(date, raw);
                } catch (const Bast::Errors& e) {
                    // The date is optional: an annotation without one is listed undated.
                    if (e.LastCode() != "Varn::ERR_OBJECT_NOT_FOUND") throw;
                }
                // The parsed date wins. Without one the raw text is tried in Qt's text form, such
                // as "Wed May 1 10:00:00 2024"; any other text, or none, gives an invalid
                // date-time.
                info->modified = !date.IsSet() ? QDateTime::fromString(QString::fromStdWString(raw), Qt::TextDate)
                                                       : AttachmentsLocalTime(date);
                info->size = qint64(file->GetFileStreamSize());
                info->compressedSize = quint32(info->size);
                // With annotation set instead of attachment, GetAttachmentData reads the bytes
                // from the annotation's stream.
                info->annotation = file;
                result.append(info);
            }
        }
        return true;
    });
    return result;
}

// Takes the first match, tree before pages. The two halves fail differently: an error reading the
// matching tree file leaves this method as an exception, while one in an annotation is recorded
// and skipped. A true result therefore does not mean that errors was left untouched.
bool PdfDocument::ReadAttachmentData(const QString& name, std::string& data, const char* function,
                                     Bast::Errors* errors)
{
    std::vector<std::shared_ptr<Varn::DAL::Attachment>> tree;
    {
        auto lock = Lock();
        native->GetAttachments(tree);
    }
    for (const auto& a : tree) {
        // Called without errors, so an unreadable name is only logged and the comparison moves on.
        if (GetAttachmentName(a) != name) continue;
        auto lock = Lock();
        data = a->GetData();
        return true;
    }
    for (quint32 pageNo = 1; pageNo <= GetPageCount(); ++pageNo) {
        std::vector<std::shared_ptr<Varn::DAL::FileAttachment>> files;
        {
            auto lock = Lock();
            files = AttachmentsOfPage(*native->GetPage(pageNo));
        }
        for (const auto& file : files) {
            // A file that cannot be read is reported and the search goes on.
            const bool found = QIRA_OR_VALUE(function, errors, false, [&] {
                auto lock = Lock();
                if (QString::fromStdWString(file->GetFileName()) != name) return false;
                data = AttachmentsAnnotationData(*file);
                return true;
            });
            if (found) return true;
        }
    }
    // A name without a match is logged but not raised, so errors gets no entry for it and the
    // caller sees only false.
    LogMessage(LogMessage(LogMessage(LOG_AT(function), QStringLiteral("Attachment:")), name),
               QStringLiteral("not found!"));
    return false;
}

bool PdfDocument::ExportAttachment(const QString& name, const QString& target, bool registerTemporary,
                                   Bast::Errors* errors)
{
    static constexpr const char* fn = "Corvane::Qira::PdfDocument::ExportAttachment";
    return QIRA_OR_VALUE(fn, errors, false, [&] {
        std::string data;
        // The whole file is read before target is touched, so a missing name or a failed read
        // creates nothing on disk.
        if (!ReadAttachmentData(name, data, fn, errors)) return false;
        if (registerTemporary) AddTemporaryFile(target);
        // A fresh file beside the target, renamed over it once complete.
        Varn::IO::SafeSave save(QStringToWString(target));
        AttachmentsWrite(*save.GetStream(), data);
        // Target changes only here. An exception while writing skips this line and leaves the old
        // file in place.
        save.Commit();
        return true;
    });
}

QString PdfDocument::ExportAttachmentCopy(const QString& name, Bast::Errors* errors)
{
    static constexpr const char* fn = "Corvane::Qira::PdfDocument::ExportAttachmentCopy";
    return QIRA_OR_VALUE(fn, errors, QString(), [&] {
        std::string data;
        if (!ReadAttachmentData(name, data, fn, errors)) return QString();
        // The name comes from the document and may hold path separators, so only the reduced bare
        // name is joined to the folder.
        const std::wstring bare = Varn::DAL::GetSafeFileName(QStringToWString(name));
        const std::string folder = QStringToU8(GetTempDirPath());
        std::string path;
        int fd = -1;
        // Tries names until one can be created: with report.pdf taken, the next is "report
        // (2).pdf". The file is created by the attempt itself, so no other process can take the
        // name between test and use.
        for (unsigned number = 1; fd < 0; ++number) {
            if (number > 1000) CORVANE_THROW(ERR_FILE_CREATE, fn, Bast::U8ToU16(folder));
            // Adds the slash only where it is missing, so a folder given with or without one leads
            // to the same path.
            path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") +
                   Bast::U16ToU8(Varn::DAL::GetNumberedFileName(bare, number));
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            // Only a taken name is worth another number; a missing folder or a denied access would
            // fail for each of them, so it ends the loop at once.
            if (fd < 0 && errno != EEXIST) CORVANE_THROW(ERR_FILE_CREATE, fn, Bast::U8ToU16(path), Bast::ToWStr(errno));
        }
        const QString written = QString::fromStdString(path);
        // Registered as soon as the file exists, before its content is written, so the copy is
        // already down for removal whatever follows.
        AddTemporaryFile(written);
        int err = 0;
        for (std::size_t done = 0; done < data.size() && err == 0;) {
            const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
            if (n < 0) {
                if (errno != EINTR) err = errno;
            } else {
                done += std::size_t(n);
            }
        }
        if (::close(fd) != 0 && err == 0) err = errno;
        if (err != 0) {
            ::unlink(path.c_str());
            CORVANE_THROW(ERR_FILE_IO, fn, Bast::U8ToU16(path), Bast::ToWStr(err));
        }
        return written;
    });
}

// Unlike the export methods, this one raises a failure again after logging it. Both exports depend
// on that: they stop instead of writing an empty file.
QByteArray PdfDocument::GetAttachmentData(const AttachmentInfo& record, Bast::Errors* errors)
{
    return QIRA_RETHROW("Corvane::Qira::PdfDocument::GetAttachmentData", errors, [&] {
        auto lock = Lock();
        // The tree entry goes before the annotation. A record with neither gives empty bytes, not
        // an error.
        const std::string data = record.attachment ? record.attachment->GetData()
                                 : record.annotation ? AttachmentsAnnotationData(*record.annotation)
                                                     : std::string();
        return QByteArray(data.data(), int(data.size()));
    });
}

bool PdfDocument::ExportAttachment(const AttachmentInfo& record, const QString& target, Bast::Errors* errors)
{
    return QIRA_OR_VALUE("Corvane::Qira::PdfDocument::ExportAttachment", errors, false, [&] {
        // Called without errors: its exception reaches the guard around this block, which copies
        // it into errors once.
        const QByteArray data = GetAttachmentData(record);
        // A fresh file beside the target, renamed over it once complete.
        Varn::IO::SafeSave save(QStringToWString(target));
        AttachmentsWrite(*save.GetStream(), std::string(data.constData(), std::size_t(data.size())));
        save.Commit();
        return true;
    });
}

QString PdfDocument::ExportAttachmentToFolder(const AttachmentInfo& record, const QString& folder,
                                              Bast::Errors* errors)
{
    static constexpr const char* fn = "Corvane::Qira::PdfDocument::ExportAttachmentToFolder";
    return QIRA_OR_VALUE(fn, errors, QString(), [&] {
        // Besides refusing the parameter, this keeps dir.back() below from being called on an
        // empty string.
        if (folder.isEmpty()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
        const std::wstring bare = Varn::DAL::GetSafeFileName(QStringToWString(record.name));
        const std::string dir = QStringToU8(folder);
        const std::string base = dir + (dir.back() == '/' ? "" : "/");
        std::string data;
        // An annotation's bytes are read once, before the loop, so trying further numbers does not
        // read them again. A tree file is written by its own Export and needs no copy here.
        if (!record.attachment) {
            const QByteArray bytes = GetAttachmentData(record);
            data.assign(bytes.constData(), std::size_t(bytes.size()));
        }
        for (unsigned number = 1; number <= 1000; ++number) {
            const std::string path = base + Bast::U16ToU8(Varn::DAL::GetNumberedFileName(bare, number));
            struct stat st {};
            // lstat does not follow links, so a symbolic link whose target is gone still counts as
            // taken.
            if (::lstat(path.c_str(), &st) == 0) continue;
            if (record.attachment) {
                try {
                    auto lock = Lock();
                    record.attachment->Export(Bast::U8ToU16(path));
                } catch (const Bast::Errors& e) {
                    // Taken meanwhile: the next number.
                    if (::lstat(path.c_str(), &st) == 0) continue;
                    // Nothing lies at path, so the name was not the cause and another number would
                    // not help; the error goes to the guard and the result is empty.
                    throw;
                }
                return QString::fromStdString(path);
            }
            const int err = AttachmentsWriteNew(path, data);
            // The name was taken after the lstat above; the exclusive creation notices it, and the
            // next number is tried.
            if (err == EEXIST) continue;
            if (err != 0) CORVANE_THROW(ERR_FILE_IO, fn, Bast::U8ToU16(path), Bast::ToWStr(err));
            return QString::fromStdString(path);
        }
        // Reached only when all 1000 numbers were taken.
        CORVANE_THROW(ERR_FILE_CREATE, fn, Bast::U8ToU16(dir));
        return QString();
    });
}

}  // namespace Corvane::Qira
