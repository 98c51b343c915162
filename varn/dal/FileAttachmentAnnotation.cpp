#include "varn/dal/FileAttachmentAnnotation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "bast/Files.h"
#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Document.h"
#include "varn/dal/Attachment.h"
#include "varn/dal/Core.h"
#include "varn/io/SafeSave.h"

namespace Corvane::Varn::DAL {

namespace {

const IconAnnotation::Names kFileAttachmentNames{
    "Corvane::Varn::DAL::FileAttachment::GetIcon",       "Corvane::Varn::DAL::FileAttachment::SetIcon",
    "Corvane::Varn::DAL::FileAttachment::SetColor",      "Corvane::Varn::DAL::FileAttachment::SetOpacity",
    "Corvane::Varn::DAL::FileAttachment::RenderMissing", "Corvane::Varn::DAL::FileAttachment::CreateAppStm",
    "Corvane::Varn::DAL::FileAttachment::UpdateAppStm"};

constexpr const char* kAttachCtor = "Corvane::Varn::DAL::FileAttachment::FileAttachment";

void AttachRequirePath(const std::wstring& path)
{
    if (path.empty()) CORVANE_THROW(ERR_WRONG_PARAM, kAttachCtor);
}

}  // namespace

std::wstring AttachmentFileNameOf(const std::wstring& path)
{
    const std::size_t cut = path.find_last_of(L":/\\");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

FileAttachment::FileAttachment(AnnotHandle a, PageHandle p, std::shared_ptr<Core> c)
    : IconAnnotation(std::move(a), std::move(p), std::move(c), ADP::FileAttachment, kFileAttachmentNames, kAttachCtor)
{
}

FileAttachment::FileAttachment(std::shared_ptr<Core> c, AnnotHandle a, PageHandle p, const AnnotRect& rect,
                               const std::wstring& path, const std::wstring& description, const std::wstring& name)
    : IconAnnotation(std::move(c), std::move(a), std::move(p), ADP::FileAttachment, rect, name, kFileAttachmentNames)
{
    AttachRequirePath(path);
    RequirePdfText(description, kAttachCtor);
    const std::wstring fileName = AttachmentFileNameOf(path);
    RequirePdfText(fileName, kAttachCtor);
    // Everything that can fail (the file, the icon) before the document
    // gains an object.
    std::string content;
    Bast::FileReadContent(path, content);
    const FormHandle form = CreateAppStm(GetIcon(), Annotation::GetColor(), GetOpacity());

    ADP::Document& store = core->GetStore();
    FileHandle stream;
    stream.New();
    stream->SetData(content);
    ADP::Memory::SwapablePtr<ADP::Dictionary_FileSpecification> spec;
    spec.New();
    {
        const auto s = spec.operator->();
        std::string narrow;
        for (const wchar_t ch : fileName) narrow.push_back(static_cast<std::uint32_t>(ch) <= 0xFF ? static_cast<char>(ch) : '_');
        s->f = narrow;
        s->uf = fileName;
        s->desc = description;
        s->ef.New();
    }
    store.AddNewObject(stream);
    spec->ef->f = stream;
    spec->ef->uf = stream;
    store.AddNewObject(spec);
    const auto d = annot.operator->();
    d->fileAttachment.file.Set<ADP::Dictionary_FileSpecification>(spec);
    d->appearance.New();
    d->appearance->normal.Set<ADP::Stream_XObject_Form>(form);
}

FileAttachment::~FileAttachment() = default;

std::wstring FileAttachment::GetFileName() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FileAttachment::GetFileName";
    RequireOwn(fn);
    const auto d = annot.operator->();
    if (const std::string* s = d->fileAttachment.file.Get<ADP::StringForm>()) {
        if (s->empty()) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
        return DecodeAttachmentText(*s);
    }
    const auto spec = d->fileAttachment.file.Get<ADP::Dictionary_FileSpecification>();
    if (!spec) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    if (!spec->uf.empty()) return spec->uf;
    if (!spec->f.empty()) return DecodeAttachmentText(spec->f);
    if (!spec->dos.empty()) return DecodeAttachmentText(spec->dos);
    CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
}

std::wstring FileAttachment::GetFileDescription() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FileAttachment::GetFileDescription";
    RequireOwn(fn);
    const auto spec = annot->fileAttachment.file.Get<ADP::Dictionary_FileSpecification>();
    if (!spec) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    return spec->desc;
}

FileAttachment::FileHandle FileAttachment::GetStream() const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FileAttachment::GetStream";
    RequireAnnot(fn);
    const auto spec = annot->fileAttachment.file.Get<ADP::Dictionary_FileSpecification>();
    if (!spec) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    const auto ef = spec->ef;
    if (!ef) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    if (ef->uf) return ef->uf;
    if (ef->f) return ef->f;
    if (ef->dos) return ef->dos;
    CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
}

std::uint64_t FileAttachment::GetFileStreamSize() const
{
    RequireOwn("Corvane::Varn::DAL::FileAttachment::GetFileStreamSize");
    const FileHandle stream = GetStream();
    ADP::Memory::AutoLockPtr pin(stream);
    return ADP::ReadEmbeddedFile(*stream.Get()).size();
}

void FileAttachment::ExportFile(const std::wstring& path) const
{
    static constexpr const char* fn = "Corvane::Varn::DAL::FileAttachment::ExportFile";
    RequireOwn(fn);
    if (path.empty()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const std::string target = Bast::U16ToU8(path);
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) CORVANE_THROW(ERR_WRONG_PARAM, fn, path);
    std::string data;
    {
        const FileHandle stream = GetStream();
        ADP::Memory::AutoLockPtr pin(stream);
        data = ADP::ReadEmbeddedFile(*stream.Get());
    }
    // The bytes go to a private file beside the target, which gets the
    // target's name only when complete, and only while no file has it: a
    // hard link never replaces one. The private name goes when the save does.
    IO::SafeSave save(path);
    save.GetStream()->PutChars(0, data);
    save.GetStream()->Sync();
    if (::link(Bast::U16ToU8(save.GetTempPath()).c_str(), target.c_str()) != 0) {
        const int err = errno;
        if (err == EEXIST) CORVANE_THROW(ERR_WRONG_PARAM, fn, path);
        CORVANE_THROW(Bast::ErrorInfo::FromErrno(err), fn, path);
    }
}

}  // namespace Corvane::Varn::DAL
