// Output files and zip packages, each written beside its target and moved
// into place when complete.

#include "morx/writers/OutputFiles.h"

#include <fcntl.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bast/Files.h"
#include "bast/Strings.h"
#include "morx/Errors.h"
#include "morx/layout/TextUtil.h"
#include "varn/io/SafeSave.h"

namespace Corvane::Morx {

namespace {

// Gives each temporary file of the process its own number, also when several threads create files
// at once.
std::atomic<unsigned> partCounter{0};

// Creates "<folder>/.<name>.<pid>.<n>.part" exclusively with mode 0600 and
// returns its descriptor; tempPath receives its name.
int CreateBeside(const char* function, const std::wstring& path, std::string& tempPath)
{
    // The temporary file goes into the target's own folder because rename and link work only
    // within one file system. For "/out/a.odt", process 41 and counter 7 the name is
    // "/out/.a.odt.41.7.part"; a path without a slash uses the current folder.
    const std::string target = Bast::U16ToU8(path);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // Refuses paths that name no file, such as "out/", where nothing follows the last slash.
    if (name.empty() || name == "." || name == "..") CORVANE_THROW(wrongParam, function, path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[48];
        std::snprintf(tag, sizeof tag, ".%u.%u.part", unsigned(::getpid()), partCounter.fetch_add(1));
        tempPath = folder + "." + name + tag;
        // O_EXCL makes the call fail if the name exists, even as a symbolic link, so no other file
        // is opened or overwritten.
        const int fd = ::open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        // A taken name, perhaps left by an earlier process with the same number, is answered with
        // the next counter value. Other errors would come back on each attempt and are thrown at
        // once.
        if (errno != EEXIST) CORVANE_THROW(Bast::ErrorInfo::FromErrno(errno), function, path);
    }
    CORVANE_THROW(notEnoughResources, function, path);
}

// Moves the finished temporary file to the target: over it with replace,
// else only when nothing is there (a hard link cannot replace a name). The
// private temporary file takes the permissions the output would have got
// had it been created where it stands (a file it replaces keeps its own).
void MoveIntoPlace(const char* function, const std::string& tempPath, const std::wstring& path, bool replace)
{
    const std::string target = Bast::U16ToU8(path);
    // The mask keeps the permission bits and drops the file type. If the target is missing or is
    // not a regular file, the mode for new files applies.
    struct stat old {};
    const mode_t mode = replace && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? old.st_mode & 07777
                                                                                             : Varn::IO::NewFileMode();
    // Done before the move, so the output does not appear under its final name with the temporary
    // file's 0600.
    if (::chmod(tempPath.c_str(), mode) != 0) {
        // Saved because unlink may change errno.
        const int err = errno;
        ::unlink(tempPath.c_str());
        CORVANE_THROW(Bast::ErrorInfo::FromErrno(err), function, path);
    }
    if (replace) {
        // rename swaps the name in one step: a reader opening the target finds the old file or the
        // complete new one.
        if (::rename(tempPath.c_str(), target.c_str()) == 0) return;
    } else if (::link(tempPath.c_str(), target.c_str()) == 0) {
        ::unlink(tempPath.c_str());
        return;
    }
    const int err = errno;
    ::unlink(tempPath.c_str());
    // Something took the name since the constructor of File looked; the caller gets the same error
    // as there.
    if (err == EEXIST) CORVANE_THROW(fileCreate, function, path);
    CORVANE_THROW(Bast::ErrorInfo::FromErrno(err), function, path);
}

}  // namespace

// --- File

File::File(const std::wstring& path_, bool readWrite, bool binary, bool replaceExisting)
    : path(path_), text(!binary), replace(replaceExisting)
{
    static const char* const fn = "Corvane::Morx::File::File";
    if (path.empty()) CORVANE_THROW(wrongParam, fn);
    // An early refusal, before work goes into the output. The link in MoveIntoPlace decides again
    // at the end.
    if (!replace && Bast::FileDirExists(path)) CORVANE_THROW(fileCreate, fn);
    const int fd = CreateBeside(fn, path, tempPath);
    stream = ::fdopen(fd, readWrite ? "w+" : "w");
    // The destructor does not run when a constructor throws, so the descriptor and the temporary
    // file are cleaned up here.
    if (!stream) {
        const int err = errno;
        ::close(fd);
        ::unlink(tempPath.c_str());
        CORVANE_THROW(Bast::ErrorInfo::FromErrno(err), fn, path);
    }
}

// A file that was not closed is given up: its temporary file is removed and the target stays as it
// was. Output that should be kept therefore needs an explicit Close.
File::~File()
{
    if (!stream) return;
    std::fclose(stream);
    stream = nullptr;
    ::unlink(tempPath.c_str());
}

void File::Write(const void* data, std::size_t length)
{
    static const char* const fn = "Corvane::Morx::File::Write";
    if (!stream) CORVANE_THROW(operationNotAvailable, fn);
    // Tested before the pointer, so a null pointer with length 0 is accepted.
    if (length == 0) return;
    if (!data) CORVANE_THROW(wrongParam, fn);
    const char* p = static_cast<const char*>(data);
    auto put = [&](const char* from, std::size_t n) {
        // fwrite need not set errno, so it is cleared first and EIO stands in when no cause was
        // given.
        errno = 0;
        if (std::fwrite(from, 1, n, stream) != n) CORVANE_THROW(Bast::ErrorInfo::FromErrno(errno ? errno : EIO), fn);
    };
    if (!text) {
        put(p, length);
        return;
    }
    const char* const end = p + length;
    // Text mode writes each line feed as CR LF: "a\nb" goes out as "a", CR LF, "b". A line feed at
    // the start of a piece gives an empty write, which put accepts.
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!lf) {
            put(p, std::size_t(end - p));
            break;
        }
        put(p, std::size_t(lf - p));
        put("\r\n", 2);
        p = lf + 1;
    }
}

// The stream still belongs to File and must not be closed by the caller. What is written to it
// directly skips the line end conversion of Write.
std::FILE* File::GetHandle() const
{
    if (!stream) CORVANE_THROW(operationNotAvailable, "Corvane::Morx::File::GetHandle");
    return stream;
}

// Finishes the file and gives it its final name. A second call does nothing.
void File::Close()
{
    static const char* const fn = "Corvane::Morx::File::Close";
    if (!stream) return;
    std::FILE* f = stream;
    // Cleared first, so that the destructor does not close the stream again if something below
    // throws.
    stream = nullptr;
    // The data must reach the disk before the move; otherwise a crash could leave the final name
    // on an incomplete file. ferror also catches a write that failed earlier.
    const bool flushed = std::fflush(f) == 0 && !std::ferror(f) && ::fsync(::fileno(f)) == 0;
    const bool closed = std::fclose(f) == 0;
    if (!flushed || !closed) {
        ::unlink(tempPath.c_str());
        CORVANE_THROW(fileIO, fn, path);
    }
    MoveIntoPlace(fn, tempPath, path, replace);
}

// --- FileAutoRemove

FileAutoRemove::~FileAutoRemove()
{
    if (path.empty()) return;
    // An exception leaving a destructor would end the program, so a failed removal is passed over.
    try {
        Bast::FileRemove(path);
    } catch (...) {
    }
}

void FileAutoRemove::Attach(const std::wstring& newPath)
{
    // The file held so far is removed before the new path is taken. If that throws, the old path
    // stays attached.
    if (!path.empty()) Bast::FileRemove(path);
    path = newPath;
    if (path.empty() || !Bast::FileDirExists(path)) CORVANE_THROW(wrongParam, "Corvane::Morx::FileAutoRemove::Attach");
}

// --- ArchiveZip

// The archive's file: the temporary file's stream, handed to minizip by our
// file functions, which ignore the name minizip passes.
struct ArchiveZip::Sink {
    // Null once ZipClose has closed it, which tells Open and Discard not to close it a second
    // time.
    std::FILE* stream{nullptr};
    std::string tempPath;
    // Set by ZipClose and read by ArchiveZip::Close, since a failed flush or sync does not show in
    // what fclose returns.
    bool syncFailed{false};
};

namespace {

// Hands minizip the stream that is already open. minizip keeps the opaque pointer, so the Sink has
// to outlive the zip handle.
voidpf ZipOpen(voidpf opaque, const void*, int) { return static_cast<ArchiveZip::Sink*>(opaque)->stream; }

uLong ZipRead(voidpf, voidpf stream, void* buf, uLong size)
{
    return uLong(std::fread(buf, 1, size, static_cast<std::FILE*>(stream)));
}

// Whole blocks of zeros are skipped over instead of written, so a large
// empty part leaves a hole in the file rather than taking disk space; the
// data that follow (at least the central directory) fill the file up.
constexpr uLong kHoleBlock = 4096;

bool IsAllZero(const void* buf, uLong size)
{
    // Compares the block with itself moved by one byte: if the first byte is 0 and each byte
    // equals the next, all are 0. For 0 0 5 the pairs are 0-0 and 0-5, so it fails. The size test
    // comes first because both p[0] and size - 1 need a byte.
    const auto* p = static_cast<const unsigned char*>(buf);
    return size > 0 && p[0] == 0 && std::memcmp(p, p + 1, std::size_t(size - 1)) == 0;
}

uLong ZipWrite(voidpf, voidpf stream, const void* buf, uLong size)
{
    std::FILE* f = static_cast<std::FILE*>(stream);
    // A block of 65536 zeros is skipped and reported as written, while 5000 zeros are written
    // because they are not a multiple of 4096. If the seek fails, the block is written normally.
    if (size >= kHoleBlock && size % kHoleBlock == 0 && IsAllZero(buf, size) &&
        ::fseeko(f, off_t(size), SEEK_CUR) == 0)
        return size;
    return uLong(std::fwrite(buf, 1, size, f));
}

ZPOS64_T ZipTell(voidpf, voidpf stream)
{
    const off_t at = ::ftello(static_cast<std::FILE*>(stream));
    return at < 0 ? ZPOS64_T(-1) : ZPOS64_T(at);
}

long ZipSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    int whence = SEEK_SET;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) whence = SEEK_CUR;
    else if (origin == ZLIB_FILEFUNC_SEEK_END) whence = SEEK_END;
    // The offset is unsigned here but signed in off_t; a larger value would turn negative.
    if (offset > ZPOS64_T(INT64_MAX)) return -1;
    return ::fseeko(static_cast<std::FILE*>(stream), off_t(offset), whence) == 0 ? 0 : -1;
}

// minizip closes the file in zipClose: the data are synced first.
int ZipClose(voidpf opaque, voidpf stream)
{
    auto* sink = static_cast<ArchiveZip::Sink*>(opaque);
    std::FILE* f = static_cast<std::FILE*>(stream);
    // Flushed and synced while the stream is still open, since fclose takes the descriptor away.
    sink->syncFailed = std::fflush(f) != 0 || std::ferror(f) || ::fsync(::fileno(f)) != 0;
    sink->stream = nullptr;
    const int rc = std::fclose(f);
    if (rc != 0) sink->syncFailed = true;
    return rc;
}

int ZipError(voidpf, voidpf stream) { return std::ferror(static_cast<std::FILE*>(stream)); }

void ThrowZipResult(const char* function, int result)
{
    CORVANE_THROW(fileIO, function, Bast::ToWStr(result));
}

// A name a reader unpacks inside its folder: relative, no empty, "." or
// ".." segment.
bool IsSafeEntryName(const std::string& name)
{
    if (name.empty() || name.front() == '/') return false;
    std::size_t start = 0;
    // Checks the segments between slashes one by one. "Pictures/1.png" passes; "a//b" and "a/"
    // fail on an empty segment, so folder entries cannot be made either.
    for (;;) {
        const std::size_t slash = name.find('/', start);
        const std::string segment = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

}  // namespace

ArchiveZip::ArchiveZip() = default;

ArchiveZip::~ArchiveZip() { Discard(); }

void ArchiveZip::Discard() noexcept
{
    // zipClose still calls our file functions, so it has to run while the sink exists. It normally
    // closes the stream through ZipClose; the test below covers a stream that is still open.
    if (handle) zipClose(static_cast<zipFile>(handle), nullptr);
    handle = nullptr;
    if (sink) {
        if (sink->stream) std::fclose(sink->stream);
        ::unlink(sink->tempPath.c_str());
        sink.reset();
    }
    names.clear();
}

void ArchiveZip::Open(const std::wstring& path_)
{
    static const char* const fn = "Corvane::Morx::ArchiveZip::Open";
    // One archive at a time: the open one has to be closed or discarded first.
    if (handle) CORVANE_THROW(operationNotAvailable, fn);
    Discard();
    auto next = std::make_unique<Sink>();
    // Whatever keeps the archive from being created (no name, a missing
    // folder, no permission) is one failure to the caller.
    int fd = -1;
    try {
        fd = CreateBeside(fn, path_, next->tempPath);
    } catch (const Bast::Errors&) {
        CORVANE_THROW(fileCreate, fn);
    }
    next->stream = ::fdopen(fd, "w+b");
    if (!next->stream) {
        ::close(fd);
        ::unlink(next->tempPath.c_str());
        CORVANE_THROW(fileCreate, fn);
    }
    zlib_filefunc64_def functions{};
    functions.zopen64_file = &ZipOpen;
    functions.zread_file = &ZipRead;
    functions.zwrite_file = &ZipWrite;
    functions.ztell64_file = &ZipTell;
    functions.zseek64_file = &ZipSeek;
    functions.zclose_file = &ZipClose;
    functions.zerror_file = &ZipError;
    // The address stays valid when the pointer is moved into the member below, as the Sink itself
    // does not move.
    functions.opaque = next.get();
    zipFile zf = zipOpen2_64(next->tempPath.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
    if (!zf) {
        if (next->stream) std::fclose(next->stream);
        ::unlink(next->tempPath.c_str());
        CORVANE_THROW(fileCreate, fn);
    }
    // The members change after everything has succeeded, so a failed Open leaves no archive open.
    sink = std::move(next);
    handle = zf;
    path = path_;
    entryCount = 0;
}

// Starts a part; its data follow through WriteToFile and CloseFile ends it. The name must be
// printable ASCII, and mayExceed4GiB has to be decided here, before the size is known.
void ArchiveZip::OpenFile(const std::string& name, Method method, bool mayExceed4GiB, int deflateLevel)
{
    static const char* const fn = "Corvane::Morx::ArchiveZip::OpenFile";
    if (!handle) CORVANE_THROW(operationNotAvailable, fn);
    if (name.empty()) CORVANE_THROW(wrongParam, fn);
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
            CORVANE_THROW(wrongParam, fn, Bast::StrToWStr(name));
    std::string entryName = name;
    // Done before the checks, so "..\x" is refused like "../x", and "a\b.xml" counts as a
    // duplicate of "a/b.xml".
    std::replace(entryName.begin(), entryName.end(), '\\', '/');
    if (!IsSafeEntryName(entryName) || names.count(entryName)) CORVANE_THROW(wrongParam, fn, Bast::StrToWStr(name));
    const std::tm now = TimeLocal();
    zip_fileinfo info{};
    info.tmz_date.tm_sec = uInt(now.tm_sec);
    info.tmz_date.tm_min = uInt(now.tm_min);
    info.tmz_date.tm_hour = uInt(now.tm_hour);
    info.tmz_date.tm_mday = uInt(now.tm_mday);
    info.tmz_date.tm_mon = uInt(now.tm_mon);
    info.tmz_date.tm_year = uInt(now.tm_year);
    // With 0 here minizip builds the entry's date from the fields above.
    info.dosDate = 0;
    info.internal_fa = 0;
    info.external_fa = 0x80;
    // A deflated part gets at least level 1: 0 becomes 1 and 12 becomes 9.
    const int level = method == stored ? 0 : std::clamp(deflateLevel, 1, 9);
    const int rc = zipOpenNewFileInZip64(static_cast<zipFile>(handle), entryName.c_str(), &info, nullptr, 0, nullptr, 0,
                                         nullptr, int(method), level, mayExceed4GiB ? 1 : 0);
    if (rc != ZIP_OK) ThrowZipResult(fn, rc);
    // Recorded after success, so a name whose entry could not be started is not taken.
    names.insert(entryName);
    ++entryCount;
}

void ArchiveZip::WriteToFile(const void* data, unsigned length)
{
    static const char* const fn = "Corvane::Morx::ArchiveZip::WriteToFile";
    if (!handle) CORVANE_THROW(operationNotAvailable, fn);
    if (!data) CORVANE_THROW(wrongParam, fn);
    if (length == 0) return;
    const int rc = zipWriteInFileInZip(static_cast<zipFile>(handle), data, length);
    if (rc != ZIP_OK) ThrowZipResult(fn, rc);
}

void ArchiveZip::WriteToFile(const std::string& text)
{
    if (!handle) CORVANE_THROW(operationNotAvailable, "Corvane::Morx::ArchiveZip::WriteToFile");
    // The call below takes a 32-bit length, so longer text goes in pieces of 1 GiB: 2.5 GiB makes
    // three calls. Empty text makes none.
    constexpr std::size_t kPiece = 1u << 30;
    for (std::size_t at = 0; at < text.size(); at += kPiece)
        WriteToFile(text.data() + at, unsigned(std::min(kPiece, text.size() - at)));
}

// Copies exactly size bytes from the start of the stream. A size of 150000 is read as 65536, 65536
// and 18928 bytes. Bytes beyond size are left out, and a stream that ends early throws.
void ArchiveZip::WriteToFile(std::istream& stream, std::uint64_t size)
{
    static const char* const fn = "Corvane::Morx::ArchiveZip::WriteToFile";
    if (!handle) CORVANE_THROW(operationNotAvailable, fn);
    if (size == 0) return;
    const std::size_t chunk = size < 65536 ? std::size_t(size) : 65536;
    std::vector<char> buffer(chunk);
    // A stream that failed before (a write it could not take) is refused
    // rather than copied in part; the end of a stream read before is not
    // a failure (the seek clears it).
    stream.seekg(0, std::ios::beg);
    if (stream.fail() || stream.bad()) {
        stream.clear();
        CORVANE_THROW(unknown, fn, L"0");
    }
    std::uint64_t copied = 0;
    while (copied < size) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(chunk, size - copied));
        stream.read(buffer.data(), std::streamsize(want));
        const std::streamsize got = stream.gcount();
        // A short read sets the stream's fail state even though some bytes arrived. The state is
        // cleared before throwing, so the caller can go on using the stream.
        if (got <= 0 || !stream.good()) {
            stream.clear();
            CORVANE_THROW(unknown, fn);
        }
        WriteToFile(buffer.data(), unsigned(got));
        copied += std::uint64_t(got);
    }
}

void ArchiveZip::WriteToFile(const std::wstring& file)
{
    static const char* const fn = "Corvane::Morx::ArchiveZip::WriteToFile";
    if (!handle) CORVANE_THROW(operationNotAvailable, fn);
    if (file.empty()) CORVANE_THROW(wrongParam, fn);
    std::FILE* in = Bast::FileOpen(file, L"rb");
    if (!in) CORVANE_THROW(Bast::ErrorInfo::FromErrno(errno), fn, file);
    char block[1024];
    try {
        for (;;) {
            const std::size_t n = std::fread(block, 1, sizeof block, in);
            if (n == 0) break;
            WriteToFile(block, unsigned(n));
        }
    } catch (...) {
        std::fclose(in);
        throw;
    }
    // fread returns 0 at the end and on an error alike; ferror tells them apart and must be asked
    // before fclose.
    const bool failed = std::ferror(in);
    std::fclose(in);
    if (failed) CORVANE_THROW(fileIO, fn, file);
}

void ArchiveZip::CloseFile()
{
    static const char* const fn = "Corvane::Morx::ArchiveZip::CloseFile";
    if (!handle) CORVANE_THROW(operationNotAvailable, fn);
    const int rc = zipCloseFileInZip(static_cast<zipFile>(handle));
    if (rc != ZIP_OK) ThrowZipResult(fn, rc);
}

// Writes the central directory, then moves the archive to its path, replacing a file already
// there. Without this call the destructor discards the archive.
void ArchiveZip::Close()
{
    static const char* const fn = "Corvane::Morx::ArchiveZip::Close";
    if (!handle) CORVANE_THROW(operationNotAvailable, fn);
    const int rc = zipClose(static_cast<zipFile>(handle), nullptr);
    // zipClose frees the handle even when it fails, so it is cleared before Discard could close it
    // again.
    handle = nullptr;
    if (rc != ZIP_OK || sink->syncFailed) {
        Discard();
        if (rc != ZIP_OK) ThrowZipResult(fn, rc);
        CORVANE_THROW(fileIO, fn, path);
    }
    // Copied because the name goes away with the sink. From here MoveIntoPlace removes the
    // temporary file if the move fails.
    const std::string temp = sink->tempPath;
    sink.reset();
    names.clear();
    MoveIntoPlace(fn, temp, path, true);
    path.clear();
}

// Encodes text as bytes: 0 ASCII, 2 UTF-8, 3 and 4 UTF-16 in little and big endian, the last three
// with a byte order mark. UTF-16 results belong in a binary File, as text mode would put a byte
// before each 0x0A.
std::string EncodeTextFile(const std::wstring& text, int encoding)
{
    std::string out;
    switch (encoding) {
    case 0:
        out.reserve(text.size());
        // The cast makes a negative wchar_t a large number, so it becomes "?" too.
        for (wchar_t c : text) out.push_back(std::uint32_t(c) <= 0x7Fu ? char(c) : '?');
        return out;
    case 1:
        return Bast::WStrToStr(text, '?');
    case 2:
        return "\xEF\xBB\xBF" + Bast::U16ToU8(text);
    case 3:
    case 4: {
        const std::u16string units = Bast::WStrToUtf16(text);
        // Two bytes for each unit and two for the mark: three units take 8 bytes. A character
        // beyond U+FFFF counts as two units.
        out.reserve(2 * units.size() + 2);
        const bool little = encoding == 3;
        auto unit = [&](char16_t u) {
            const char high = char(u >> 8), low = char(u & 0xFF);
            out.push_back(little ? low : high);
            out.push_back(little ? high : low);
        };
        // The mark goes through the same function as the text, so its bytes show the order: FF FE
        // for 3, FE FF for 4.
        unit(0xFEFF);
        for (char16_t u : units) unit(u);
        return out;
    }
    default:
        CORVANE_THROW(wrongParam, "Corvane::Morx::EncodeTextFile", Bast::ToWStr(encoding));
    }
}

}  // namespace Corvane::Morx
