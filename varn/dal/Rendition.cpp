/*
 * Wraps media clip, rendition and rendition action dictionaries in objects that copy a few values
 * and share the rest with the typed store. The two Create functions pick the class from the
 * dictionary's kind, and the constructors read what the getters return later. A RenditionAction
 * builds its Rendition at once, while a MediaRendition builds its clip object when GetMediaClip is
 * called. Clip data flow from the file specification through MediaEmbeddedStream to
 * GetEmbededFileStream, and from there through a temporary file to the caller's path.
 */
#include "varn/dal/Rendition.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "bast/Error.h"
#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/adp/FileSpec.h"
#include "varn/adp/Placeholders.h"
#include "varn/cos/TextString.h"
#include "varn/dal/Core.h"
#include "varn/dal/FileSpecUrl.h"
#include "varn/dal/MediaAnnotations.h"
#include "varn/io/RandomBytes.h"

#ifndef RENAME_NOREPLACE
// Kernel flag for renameat2, defined here for C libraries whose headers lack it.
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace Corvane::Varn::DAL {

namespace {

constexpr const char* kMediaExportFn = "Corvane::Varn::DAL::MediaClipData::ExportEmbededFileStream";

// Narrow text of a clip (CT, F, DOS): a text string with its byte-order
// mark, else UTF-8 when the bytes are, else one character per byte.
std::wstring MediaNarrowText(const std::string& bytes)
{
    // A failed decode falls through to the UTF-8 attempt instead of raising.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        std::wstring out;
        if (COS::TextStringDecode(out, bytes, false)) return out;
    }
    try {
        return Bast::U8ToU16(bytes);
    } catch (const Bast::Errors&) {
        std::wstring out;
        // The unsigned loop variable keeps high bytes positive: E9 becomes U+00E9 and not a
        // sign-extended value.
        for (unsigned char c : bytes) out.push_back(static_cast<wchar_t>(c));
        return out;
    }
}

[[noreturn]] void MediaRaiseErrno(const std::wstring& path, int err)
{
    CORVANE_THROW(Bast::ErrorInfo::FromErrno(err), kMediaExportFn, path);
}

// Puts from in place as to unless to exists; false with errno set.
bool MediaRenameNoReplace(const std::string& from, const std::string& to)
{
#ifdef SYS_renameat2
    // Called by number, so no C library wrapper is needed. The check and the move are one step in
    // the kernel, which leaves no gap in which another process could create the name.
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These three codes mean the kernel or file system lacks the call or flag, so the link below
    // is tried. Others, EEXIST among them, are the real answer and reach the caller in errno.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
    // A file system without the flag: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    // After link both names lead to the same file, so dropping the first completes the move.
    return true;
}

// The embedded stream of the file specification: UF, else F, else DOS.
ADP::Memory::SwapablePtr<ADP::Stream_File> MediaEmbeddedStream(const MediaClipData::FileSpecHandle& spec,
                                                               const char* fn)
{
    // A missing specification, a missing EF and an EF without the three streams raise the same
    // code, which GetDataSource relies on to tell "nothing embedded" from other failures.
    if (!spec) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    const ADP::Memory::AutoLockPtr pin(spec);
    const auto ef = spec->ef;
    if (!ef) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
    const ADP::Memory::AutoLockPtr pinEf(ef);
    if (ef->uf) return ef->uf;
    if (ef->f) return ef->f;
    if (ef->dos) return ef->dos;
    CORVANE_THROW(ERR_OBJECT_NOT_FOUND, fn);
}

}  // namespace

// ---------------------------------------------------------------- clips

MediaClip::MediaClip(MediaClipType t, const Handle& h, const std::shared_ptr<Core>& c) : core(c), clip(h), type(t)
{
    if (!clip || !core) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::MediaClip::MediaClip");
}

MediaClip::~MediaClip() = default;

std::shared_ptr<MediaClip> MediaClip::Create(const Handle& h, const std::shared_ptr<Core>& core)
{
    // Kept as a plain integer so that a kind outside the enumeration can be reported by number in
    // the error.
    std::int32_t kind = 0;
    {
        // An empty handle raises from the handle itself.
        kind = static_cast<std::int32_t>(h->kind);
    }
    switch (kind) {
    case ADP::Dictionary_MediaClip::Data: return std::make_shared<MediaClipData>(h, core);
    case ADP::Dictionary_MediaClip::Section: return std::make_shared<MediaClipSection>(h, core);
    default: break;
    }
    CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::DAL::MediaClip::Create", Bast::ToWStr(kind));
}

// The base constructor has already refused an empty handle, so clip can be used here. CT is
// normalised to UTF-8 whatever its source bytes: a lone E9 is no UTF-8, is read as U+00E9 and
// stored as C3 A9.
MediaClipData::MediaClipData(const Handle& h, const std::shared_ptr<Core>& c) : MediaClip(MediaClipType::Data, h, c)
{
    const ADP::Memory::AutoLockPtr pin(clip);
    spec = clip->GetFileSpecification();
    const std::string ct = clip->GetContentType();
    if (!ct.empty()) contentType = Bast::U16ToU8(MediaNarrowText(ct));
}

MediaClipData::~MediaClipData() = default;

// The name is returned as the document spells it, folder separators included. Code that builds a
// path must pass it through GetSafeFileName, as ExportToFolder does.
std::wstring MediaClipData::GetFileName() const
{
    if (!spec) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, "Corvane::Varn::DAL::MediaClipData::GetFileName");
    const ADP::Memory::AutoLockPtr pin(spec);
    const ADP::Dictionary_FileSpecification& fs = *spec;
    if (!fs.uf.empty()) return fs.uf;
    if (!fs.f.empty()) return MediaNarrowText(fs.f);
    if (!fs.dos.empty()) return MediaNarrowText(fs.dos);
    return {};
}

// Only looks for the stream and does not decode it, so Embedded does not promise that the bytes
// can be read. An embedded stream wins even when the file system is URL.
MediaClipData::DataSource MediaClipData::GetDataSource() const
{
    if (!spec) return DataSource::None;
    try {
        (void)MediaEmbeddedStream(spec, "Corvane::Varn::DAL::MediaClipData::GetDataSource");
        return DataSource::Embedded;
    } catch (const Bast::Errors& e) {
        // Only "not found" means that there is no stream; other errors go on to the caller.
        if (!CheckErrorCode(e, ERR_OBJECT_NOT_FOUND)) throw;
    }
    const ADP::Memory::AutoLockPtr pin(spec);
    return spec->fs == "URL" ? DataSource::URL : DataSource::None;
}

std::string MediaClipData::GetEmbededFileStream(std::uint64_t maxBytes) const
{
    const auto stream = MediaEmbeddedStream(spec, "Corvane::Varn::DAL::MediaClipData::GetEmbededFileStream");
    const ADP::Memory::AutoLockPtr pin(stream);
    return ADP::ReadEmbeddedFile(*stream, maxBytes);
}

// The steps run in a fixed order: read the bytes, check the target, fill a temporary file, then
// move it into place. The target name therefore holds either its former content or the complete
// new one, not a half-written file.
void MediaClipData::ExportEmbededFileStream(const std::wstring& path, bool replace, std::uint64_t maxBytes) const
{
    CORVANE_GUARD_BEGIN
    if (path.empty() || path.back() == L'/') CORVANE_THROW(ERR_WRONG_PARAM, kMediaExportFn, path);
    // The whole clip is held in memory here, up to maxBytes. Reading it before any file is made
    // means that a decode error needs no cleanup.
    const std::string data = GetEmbededFileStream(maxBytes);
    const std::string target = Bast::U16ToU8(path);
    struct stat st {};
    // lstat looks at the link itself, so a dangling link counts as existing, and a link to a
    // folder is not taken for a folder. The answer can be outdated by the time of the move, which
    // is why the move checks again when replace is off.
    if (::lstat(target.c_str(), &st) == 0) {
        if (!replace || S_ISDIR(st.st_mode)) CORVANE_THROW(ERR_WRONG_PARAM, kMediaExportFn, path);
    } else if (errno != ENOENT) {
        MediaRaiseErrno(path, errno);
    }
    // The temporary file must share the target's folder, since neither rename nor link crosses
    // file systems. "a/b.mp4" gives "a/", "b.mp4" gives "./".
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string("./") : target.substr(0, slash + 1);
    static constexpr char hex[] = "0123456789abcdef";
    std::string temp;
    int fd = -1;
    // Up to five names are tried, attempts 0 to 4, and only a name already taken leads to another
    // try.
    for (int attempt = 0; fd < 0; ++attempt) {
        std::string suffix;
        // Six random bytes become twelve hex digits; the byte A3 becomes "a3".
        for (unsigned char c : IO::RandomBytes(6)) {
            suffix.push_back(hex[c >> 4]);
            suffix.push_back(hex[c & 15]);
        }
        temp = folder + ".media." + suffix + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && (errno != EEXIST || attempt >= 4)) MediaRaiseErrno(Bast::U8ToU16(temp), errno);
    }
    // The process umask can clear bits of the mode given to open; fchmod sets exactly 0600. From
    // here on errors are collected in err instead of raised, so that the descriptor is closed and
    // the temporary file removed first.
    int err = ::fchmod(fd, 0600) == 0 ? 0 : errno;
    // write may take fewer bytes than asked: if 4096 of 5000 are taken, the next turn offers the
    // remaining 904. An interrupted call is repeated. Empty data skip the loop and give an empty
    // file.
    for (std::size_t done = 0; done < data.size() && err == 0;) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno != EINTR) err = errno;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    // Flushed before the move, so that a crash does not leave the final name on data that never
    // reached the disk.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    // Closes after a failure too, but keeps the first error.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0) {
        // rename replaces a link at the target, never what it points to.
        const bool moved = replace ? ::rename(temp.c_str(), target.c_str()) == 0 : MediaRenameNoReplace(temp, target);
        // Saved before the unlink below can overwrite errno.
        if (!moved) err = errno;
    }
    if (err != 0) {
        ::unlink(temp.c_str());
        // The name appeared after the lstat check; the caller gets the same error as for one found
        // there.
        if (err == EEXIST) CORVANE_THROW(ERR_WRONG_PARAM, kMediaExportFn, path);
        MediaRaiseErrno(path, err);
    }
    CORVANE_GUARD_END(ERR_NOT_ENOUGH_MEMORY, ERR_UNKNOWN, kMediaExportFn)
}

std::wstring MediaClipData::ExportToFolder(const std::wstring& dir, bool replace, std::uint64_t maxBytes) const
{
    if (dir.empty()) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::MediaClipData::ExportToFolder");
    std::wstring path = dir;
    // The separator is added only when missing, so "/" does not become "//". The export needs it
    // to treat dir as a folder.
    if (path.back() != L'/') path.push_back(L'/');
    path += GetSafeFileName(GetFileName());
    ExportEmbededFileStream(path, replace, maxBytes);
    return path;
}

MediaClipSection::MediaClipSection(const Handle& h, const std::shared_ptr<Core>& c)
    : MediaClip(MediaClipType::Section, h, c)
{
}

MediaClipSection::~MediaClipSection() = default;

// ---------------------------------------------------------------- renditions

Rendition::Rendition(RenditionType k, const Handle& h, const std::shared_ptr<Core>& c) : core(c), rendition(h), kind(k)
{
    if (!rendition || !core) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::Rendition::Rendition");
}

Rendition::~Rendition() = default;

std::shared_ptr<Rendition> Rendition::Create(const Handle& h, const std::shared_ptr<Core>& core)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::Rendition::Create";
    // Tested before the handle is used, so an empty one gives ERR_WRONG_PARAM here, unlike in
    // MediaClip::Create.
    if (!h) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const std::int32_t k = static_cast<std::int32_t>(h->kind);
    switch (k) {
    case ADP::Dictionary_Rendition::Media: return std::make_shared<MediaRendition>(h, core);
    case ADP::Dictionary_Rendition::Selector: return std::make_shared<SelectorRendition>(h, core);
    default: break;
    }
    CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(k));
}

// A plain cast without a table: the enumerators must keep the numbers of the dictionary's kind.
RenditionType Rendition::GetRenditionType() const { return static_cast<RenditionType>(rendition->kind); }

MediaRendition::MediaRendition(const Handle& h, const std::shared_ptr<Core>& c) : Rendition(RenditionType::Media, h, c)
{
    const ADP::Memory::AutoLockPtr pin(rendition);
    // Taken before the early returns below, each of which leaves windowType at 0. An empty clip is
    // accepted here and raises only in GetMediaClip.
    clip = rendition->media.clip;
    const auto sp = rendition->media.screen;
    if (!sp) return;
    const ADP::Memory::AutoLockPtr pinSp(sp);
    const auto mh = sp->mustHonour;
    if (!mh) return;
    const ADP::Memory::AutoLockPtr pinMh(mh);
    const auto w = mh->window;
    if (!w) return;
    const std::int64_t value = w->value;
    // The range is tested on 64 bits before narrowing; 4294967297 would otherwise turn into 1.
    if (value >= 0 && value <= 3) windowType = static_cast<std::int32_t>(value);
}

MediaRendition::~MediaRendition() = default;

std::shared_ptr<MediaClip> MediaRendition::GetMediaClip() const { return MediaClip::Create(MediaClip::Handle(clip), core); }

SelectorRendition::SelectorRendition(const Handle& h, const std::shared_ptr<Core>& c)
    : Rendition(RenditionType::Selector, h, c)
{
}

SelectorRendition::~SelectorRendition() = default;

// ---------------------------------------------------------------- rendition action

namespace {

// The page whose Annots array holds annot, or none.
Annotation::PageHandle RenditionPageListing(const Core& core, const Annotation::AnnotHandle& annot)
{
    for (const Annotation::PageHandle& page : core.GetPages()) {
        if (!page) continue;
        const ADP::Memory::AutoLockPtr pinPage(page);
        const auto annots = page->annots;
        if (!annots) continue;
        // A direct array is part of the page and has no object of its own to pin, so the page is
        // pinned in its place.
        const ADP::Memory::AutoLockPtr pinAnnots(annots.IsIndirect() ? static_cast<const ADP::Memory::RefPtr&>(annots)
                                                                      : static_cast<const ADP::Memory::RefPtr&>(page));
        for (const auto& item : annots->items)
            if (item.second && item.second == annot) return page;
    }
    return {};
}

}  // namespace

RenditionAction::RenditionAction(const Handle& action, const std::shared_ptr<Core>& c)
    : Action(ActionType::Rendition, action, c)
{
    static constexpr const char* fn = "Corvane::Varn::DAL::RenditionAction::RenditionAction";
    const ADP::Memory::AutoLockPtr pin(action);
    const ADP::Dictionary_Action& a = CheckSource(ADP::Dictionary_Action::Rendition, fn);
    // A rendition of unknown kind raises here and fails the whole action; a missing one leaves the
    // member null.
    if (a.rendition) rendition = Rendition::Create(a.rendition, c);
    if (const auto annot = a.screen) {
        Annotation::PageHandle page;
        bool isScreen = false;
        {
            const ADP::Memory::AutoLockPtr pinAnnot(annot);
            page = annot->page;
            isScreen = annot->subtype == ADP::Screen;
        }
        // A screen annotation without its page entry is still on the page
        // that lists it; one no page lists leaves the action without its
        // screen rather than unplayable.
        if (!page) page = RenditionPageListing(*c, annot);
        // With a page the Screen is built. Without one, a real screen annotation is left out,
        // while any other annotation still goes to the Screen constructor, which raises for the
        // wrong subtype.
        if (page || !isScreen) screen = std::make_shared<Screen>(annot, page, c);
    }
    if (const auto op = a.operation) {
        const std::int64_t value = op->value;
        // A value such as 5 is refused, not replaced by the default, unlike an out-of-range window
        // type.
        if (value < 0 || value > 4) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, Bast::ToWStr(static_cast<long long>(value)));
        operation = static_cast<std::int32_t>(value);
    }
    // The script entry holds a string or a stream; with neither, script stays empty.
    if (const std::wstring* text = a.script.Get<ADP::TextForm>()) {
        script = *text;
    } else if (const auto stream = a.script.Get<ADP::TextStream>()) {
        const ADP::Memory::AutoLockPtr pinStream(stream);
        script = stream->text;
    }
}

RenditionAction::~RenditionAction() = default;

}  // namespace Corvane::Varn::DAL
