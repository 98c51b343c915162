/*
 * Reads the files embedded in a PDF through its EmbeddedFiles name tree and writes them to disk.
 * An attachment object holds a tree key and the core. Its getters go through Lookup, which finds
 * the file specification anew, and hand the result to static readers that also serve callers
 * already holding a handle. Export decodes the whole file into memory, writes it to a temporary
 * file in the target folder and renames that into place. The list export settles all file names
 * first, then exports one by one and turns each Bast error into a result, so that one failure does
 * not stop the rest.
 */
#include "varn/dal/Attachment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "bast/Error.h"
#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/Values.h"
#include "varn/dal/Core.h"
#include "varn/dal/FileSpecUrl.h"
#include "varn/dal/NameTree.h"
#include "varn/io/RandomBytes.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace Corvane::Varn::DAL {

namespace {

constexpr const char* kExportFn = "Corvane::Varn::DAL::Attachment::Export";

// The raw bytes of a string entry of the source dictionary, when the typed
// text still is what they decode to (so a change made in memory wins).
std::string RawTextOf(const ADP::Dictionary_FileSpecification& spec, const char* key, const std::wstring& typed)
{
    // An empty result means that the typed text has to be used: there is no source dictionary, the
    // entry is not a string, or its bytes no longer decode to the typed text. The comparison needs
    // the same lenient decoder the typed text is expected to come from; with another one,
    // unchanged entries would look edited.
    const COS::ObjectPtr& source = spec.GetSource();
    if (!source || !source->IsDictionary()) return {};
    const COS::ObjectPtr value = source->GetDictionary().Get(key);
    if (!value || !value->IsString()) return {};
    if (ADP::DecodeTextLeniently(value->Text()) != typed) return {};
    return value->Text();
}

void RaiseExport(const std::wstring& path, int err) { CORVANE_THROW(Bast::ErrorInfo::FromErrno(err), kExportFn, path); }

std::string ExportFolderOf(const std::string& path)
{
    // The slash stays on the folder, so a file name can be appended directly: "out/a.txt" gives
    // "out/", and "a.txt" gives "./".
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Puts from in place as to unless to exists; false with errno set.
bool RenameNoReplace(const std::string& from, const std::string& to)
{
#ifdef SYS_renameat2
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only these three codes mean that the flag or the call is not supported here. Any other
    // failure, EEXIST above all, is the real answer and goes back to the caller in errno.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
    // A file system without the flag: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// The bytes text takes in a file name (names are written as UTF-8).
std::size_t Utf8Bytes(const std::wstring& text)
{
    return Bast::U16ToU8(text).size();
}

// The short reason an export failed for: the file exists, the system does
// not permit the write, else the system's own text.
std::wstring ExportReasonOf(const Bast::Errors& e)
{
    // Export reports an existing target as ERR_WRONG_PARAM, so that code is tested before the
    // system records are looked at.
    if (CheckErrorCode(e, ERR_WRONG_PARAM)) return L"exists";
    for (const Bast::Error& record : e) {
        if (record.code.rfind("STD::", 0) != 0) continue;
        // The number follows the five characters of the prefix: on Linux "STD::13" is EACCES and
        // gives "not permitted". The first record with the prefix settles the reason, later ones
        // are not read.
        const int err = std::atoi(record.code.c_str() + 5);
        if (err == EEXIST) return L"exists";
        if (err == EACCES || err == EPERM || err == EROFS) return L"not permitted";
        return Bast::ErrorInfo::FromErrno(err).Data1;
    }
    return e.ToString(true);
}

}  // namespace

std::wstring GetNumberedFileName(const std::wstring& name, unsigned number)
{
    static constexpr std::size_t kMaxBytes = 255;
    if (number < 2) return name;
    const std::wstring tag = L" (" + std::to_wstring(number) + L")";
    const std::size_t tagBytes = Utf8Bytes(tag);
    std::size_t dot = name.rfind(L'.');
    // A dot in first place starts a hidden file's name, not an extension: ".profile" with number 2
    // becomes ".profile (2)".
    if (dot == 0 || dot == std::wstring::npos) dot = name.size();
    std::wstring stem = name.substr(0, dot), ext = name.substr(dot);
    std::size_t extBytes = Utf8Bytes(ext);
    // The test uses >= so that at least one byte is left for the stem whenever the extension is
    // kept.
    if (extBytes + tagBytes >= kMaxBytes) {
        stem = name;
        ext.clear();
        extBytes = 0;
    }
    std::size_t stemBytes = Utf8Bytes(stem);
    // The limit counts UTF-8 bytes while whole characters are removed, so no character is cut in
    // half. With 300 letters "a" before ".txt" and number 2, tag and extension take 4 bytes each
    // and the stem is cut to 247.
    while (!stem.empty() && stemBytes + tagBytes + extBytes > kMaxBytes) {
        stemBytes -= Utf8Bytes(std::wstring(1, stem.back()));
        stem.pop_back();
    }
    return stem + tag + ext;
}

std::vector<std::wstring> GetExportFileNames(const std::vector<std::wstring>& names)
{
    std::vector<std::wstring> out;
    out.reserve(names.size());
    std::set<std::wstring> taken;
    for (const std::wstring& name : names) {
        const std::wstring safe = GetSafeFileName(name);
        std::wstring chosen = safe;
        // Each try starts from the reduced name, not from the last try, so numbers do not pile up.
        // If the names pass GetSafeFileName unchanged, "a.txt", "a.txt", "a (2).txt" become
        // "a.txt", "a (2).txt", "a (2) (2).txt": the third finds its own name taken by the second.
        for (unsigned n = 2; taken.count(chosen) != 0; ++n) chosen = GetNumberedFileName(safe, n);
        taken.insert(chosen);
        out.push_back(std::move(chosen));
    }
    return out;
}

void GetAllAttachments(const std::shared_ptr<Core>& core, std::vector<std::shared_ptr<Attachment>>& out,
                       Bast::Errors* problems)
{
    std::vector<std::string> names;
    std::vector<FileSpecHandle> specs;
    NameTreeGetEmbeddedFilesADP(core, names, specs, problems);
    // The list is built apart and moved into out at the end, so an exception on the way leaves the
    // caller's list as it was.
    std::vector<std::shared_ptr<Attachment>> found;
    found.reserve(names.size());
    for (std::string& name : names) found.push_back(Attachment::FromTreeKey(std::move(name), core));
    out = std::move(found);
}

std::vector<FileSpecHandle> GetAttachmentFileSpecs(const std::shared_ptr<Core>& core,
                                                   const std::vector<std::shared_ptr<Attachment>>& list)
{
    if (!core) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::GetAttachmentFileSpecs");
    std::vector<std::string> keys;
    keys.reserve(list.size());
    // A null attachment still adds a key, which keeps keys, results and list on the same index.
    // The early returns below give list.size() empty handles for the same reason.
    for (const auto& a : list) keys.push_back(a ? a->GetKey() : std::string());
    const auto& catalog = core->GetCatalog();
    if (!catalog || !catalog->names) return std::vector<FileSpecHandle>(list.size());
    const ADP::Memory::AutoLockPtr pin(catalog->names);
    const ADP::Memory::SwapablePtr<EmbeddedFilesTreeNode> root = catalog->names->embeddedFiles;
    if (!root) return std::vector<FileSpecHandle>(list.size());
    std::vector<FileSpecHandle> out = TreeGetEach(root, keys);
    // The empty key standing in for a null attachment may be a real entry of the tree, so whatever
    // it found is dropped again.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!list[i]) out[i] = FileSpecHandle();
    return out;
}

std::vector<AttachmentExport> ExportAttachments(const std::vector<std::shared_ptr<Attachment>>& list,
                                                const std::wstring& dir)
{
    if (dir.empty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::ExportAttachments");
    std::wstring folder = dir;
    if (folder.back() != L'/') folder.push_back(L'/');
    // Only attachments with a file take a name, so that one without cannot
    // push the others' numbers on.
    std::vector<std::shared_ptr<Attachment>> withFile;
    std::vector<std::wstring> names;
    std::vector<AttachmentExport> out;
    for (const auto& a : list) {
        if (!a) continue;
        try {
            (void)a->GetStream();
        } catch (const Bast::Errors& e) {
            // ERR_OBJECT_NOT_FOUND also comes from a key that has left the tree, so such an
            // attachment is passed over without a result as well.
            if (CheckErrorCode(e, ERR_OBJECT_NOT_FOUND)) continue;
            // Present but unreadable: it fails on its own below, under the name it would take.
        }
        std::wstring name;
        try {
            name = a->GetExportName();
        } catch (const Bast::Errors&) {
            // GetExportName already falls back to the key when no name is set. This catch takes
            // its other errors, so that a name that cannot be read does not end the whole list.
            name = DecodeAttachmentText(a->GetKey());
        }
        // Both lists grow together: files[i] below is the name for withFile[i].
        names.push_back(std::move(name));
        withFile.push_back(a);
    }
    const std::vector<std::wstring> files = GetExportFileNames(names);
    for (std::size_t i = 0; i < withFile.size(); ++i) {
        AttachmentExport result;
        result.attachment = withFile[i];
        result.path = folder + files[i];
        try {
            withFile[i]->Export(result.path);
        } catch (const Bast::Errors& e) {
            result.error = e;
            result.reason = ExportReasonOf(e);
            if (result.reason.empty()) result.reason = L"failed";
        }
        out.push_back(std::move(result));
    }
    return out;
}

std::wstring DecodeAttachmentText(const std::string& bytes)
{
    // The marker is cut off before decoding. If the rest is not valid UTF-8, the full bytes,
    // marker included, go to the lenient decoder.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        try {
            return Bast::U8ToU16(bytes.substr(3));
        } catch (const Bast::Errors&) {
            // Not UTF-8 after all: read as the other forms are.
        }
    }
    return ADP::DecodeTextLeniently(bytes);
}

Attachment::Attachment(std::string key_, std::shared_ptr<Core> core_) : core(std::move(core_)), key(std::move(key_))
{
    // The members are tested, not the parameters, which have already been moved from.
    if (key.empty() || !core) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Attachment::Attachment");
}

Attachment::Attachment(std::string key_, std::shared_ptr<Core> core_, TreeKey)
    : core(std::move(core_)), key(std::move(key_))
{
    if (!core) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Attachment::FromTreeKey");
}

std::shared_ptr<Attachment> Attachment::FromTreeKey(std::string key, std::shared_ptr<Core> core)
{
    // The constructor used here is private, so std::make_shared could not reach it.
    return std::shared_ptr<Attachment>(new Attachment(std::move(key), std::move(core), TreeKey{}));
}

Attachment::~Attachment() = default;

// The caller passes its own public name so that the error names the call that was made. The key
// may hold arbitrary bytes and is therefore reported in hex. Core is not tested, since both
// constructors refuse a null one.
ADP::Memory::SwapablePtr<ADP::Dictionary_FileSpecification> Attachment::Lookup(const char* function) const
{
    // The tree is asked directly: an empty key is looked up like any other.
    FileSpecHandle spec;
    const auto& catalog = core->GetCatalog();
    if (catalog && catalog->names) {
        const ADP::Memory::AutoLockPtr pin(catalog->names);
        const ADP::Memory::SwapablePtr<EmbeddedFilesTreeNode> root = catalog->names->embeddedFiles;
        if (root) spec = TreeGetRecursive(root, key);
    }
    if (!spec) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, function, Bast::HexBytesText(key));
    return spec;
}

ADP::Memory::SwapablePtr<ADP::Dictionary_FileSpecification> Attachment::GetFileSpec() const
{
    return Lookup("Corvane::Varn::DAL::Attachment::GetFileSpec");
}

std::wstring Attachment::NameOf(const ADP::Dictionary_FileSpecification& spec)
{
    if (!spec.uf.empty()) {
        // The typed text was decoded without regard to the UTF-8 marker that DecodeAttachmentText
        // knows, so the raw bytes are decoded again where they still apply.
        const std::string raw = RawTextOf(spec, "UF", spec.uf);
        return raw.empty() ? spec.uf : DecodeAttachmentText(raw);
    }
    if (!spec.f.empty()) return DecodeAttachmentText(spec.f);
    if (!spec.dos.empty()) return DecodeAttachmentText(spec.dos);
    CORVANE_THROW(ERR_OBJECT_NOT_FOUND, "Corvane::Varn::DAL::Attachment::GetName");
}

std::wstring Attachment::DescriptionOf(const ADP::Dictionary_FileSpecification& spec)
{
    const std::string raw = spec.desc.empty() ? std::string() : RawTextOf(spec, "Desc", spec.desc);
    return raw.empty() ? spec.desc : DecodeAttachmentText(raw);
}

Attachment::StreamHandle Attachment::StreamOf(const ADP::Dictionary_FileSpecification& spec)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Attachment::GetStream";
    if (!spec.ef) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn, L"EF");
    const ADP::Dictionary_EmbeddedFileStreams& ef = *spec.ef;
    for (const StreamHandle* h : {&ef.uf, &ef.f, &ef.dos})
        if (*h) return *h;
    CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn, L"EF");
}

// The whole stream is decoded just to count its bytes, which costs as much as reading the data.
// The handle must not be null.
std::uint64_t Attachment::SizeOf(const StreamHandle& stream) { return ADP::ReadEmbeddedFile(*stream).size(); }

Date Attachment::ModDateOf(const StreamHandle& stream)
{
    const auto& params = stream->params;
    if (!params || params->modDate.empty()) return Date();
    auto date = std::make_unique<ADP::Date>();
    if (!date->Parse(params->modDate)) return Date();
    return Date(ADP::Memory::SwapablePtr<ADP::Date>::Make(std::move(date)));
}

std::wstring Attachment::GetName() const { return NameOf(*Lookup("Corvane::Varn::DAL::Attachment::GetName")); }

std::wstring Attachment::GetDescription() const
{
    return DescriptionOf(*Lookup("Corvane::Varn::DAL::Attachment::GetDescription"));
}

Attachment::StreamHandle Attachment::GetStream() const
{
    return StreamOf(*Lookup("Corvane::Varn::DAL::Attachment::GetStream"));
}

std::string Attachment::GetData() const
{
    const StreamHandle stream = GetStream();
    return ADP::ReadEmbeddedFile(*stream);
}

std::uint64_t Attachment::GetStreamSize() const { return SizeOf(GetStream()); }

Date Attachment::GetModDate() const { return ModDateOf(GetStream()); }

void Attachment::Export(const std::wstring& path) const
{
    if (path.empty() || path.back() == L'/') CORVANE_THROW(ERR_WRONG_PARAM, kExportFn);
    const std::string target = Bast::U16ToU8(path);
    struct stat st {};
    // lstat does not follow links, so a symbolic link counts as existing even if it points
    // nowhere. This check only saves work early; the rename at the end is what keeps a file that
    // appears later.
    if (::lstat(target.c_str(), &st) == 0) CORVANE_THROW(ERR_WRONG_PARAM, kExportFn, path);
    // Decoding comes before the temporary file is created, so an unreadable stream fails without
    // touching the folder.
    const std::string data = GetData();

    static constexpr char hex[] = "0123456789abcdef";
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        std::string suffix;
        for (unsigned char c : IO::RandomBytes(6)) {
            suffix.push_back(hex[c >> 4]);
            suffix.push_back(hex[c & 15]);
        }
        // The temporary file lies in the target's own folder because neither a rename nor a hard
        // link works across file systems.
        temp = ExportFolderOf(target) + ".export." + suffix + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        // Only a name collision is tried again, with new random digits, and the fifth failure in a
        // row is reported too.
        if (fd < 0 && (errno != EEXIST || attempt >= 4)) RaiseExport(Bast::U8ToU16(temp), errno);
    }
    int err = 0;
    for (std::size_t done = 0; done < data.size() && err == 0;) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno != EINTR) err = errno;
        } else {
            // write may take only part of the data, so the next round goes on from the bytes
            // already done. An interrupted call is simply repeated.
            done += static_cast<std::size_t>(n);
        }
    }
    // The content is flushed before the rename, so the final name does not appear ahead of its
    // data. The file is closed even after an error, and the first error is the one reported.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && !RenameNoReplace(temp, target)) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        // A file that appeared after the first check gives the same error as one found by it, so
        // callers have one case to handle.
        if (err == EEXIST) CORVANE_THROW(ERR_WRONG_PARAM, kExportFn, path);
        RaiseExport(path, err);
    }
}

std::wstring Attachment::GetExportName() const
{
    try {
        return GetName();
    } catch (const Bast::Errors& e) {
        // A key that is gone from the tree raises the same code as a missing name, so it also ends
        // in the decoded key.
        if (!CheckErrorCode(e, ERR_OBJECT_NOT_FOUND)) throw;
    }
    return DecodeAttachmentText(key);
}

std::wstring Attachment::ExportToFolder(const std::wstring& dir) const
{
    if (dir.empty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Attachment::ExportToFolder");
    std::wstring path = dir;
    if (path.back() != L'/') path.push_back(L'/');
    // GetName is used here, without the fallback to the key, so an attachment with no name raises
    // ERR_OBJECT_NOT_FOUND. No number is added either: an existing file makes Export fail.
    path += GetSafeFileName(GetName());
    Export(path);
    return path;
}

}  // namespace Corvane::Varn::DAL
