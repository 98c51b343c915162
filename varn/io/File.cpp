/*
 * Gives byte access to regular files through a descriptor, with permanent and temporary files
 * sharing one base. Single-byte reads, and the searches built on them, go through a few cached
 * windows, while range reads go straight to the file. Writes also go straight to the file, and
 * must then patch or drop the windows they affect so that later reads don't see old bytes. The
 * length is measured on opening and kept up to date by the stream's own writes and resizes, so
 * range checks need no system call.
 */
#include "varn/io/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "bast/Files.h"
#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/io/Services.h"
#include "varn/io/Search.h"

namespace Corvane::Varn::IO {

namespace {

// Reads up to count bytes, stopping early only at the end of the file.
// Returns the number read, or -1 with errno set.
std::int64_t ReadUpTo(int fd, std::int64_t position, std::uint8_t* buffer, std::size_t count)
{
    // pread may deliver less than asked or be interrupted by a signal, so the loop goes on from
    // done. It takes an explicit position and leaves the descriptor's own offset alone.
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, buffer + done, count - done, static_cast<off_t>(position + static_cast<std::int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

// A file stream's range [position, position + count) touches the window.
bool Touches(std::int64_t start, std::int64_t end, std::int64_t position, std::int64_t count)
{
    // An end equal to position counts as touching, so a short window that stopped at the old end
    // of the file goes too when data is appended there. With a window from 0 to 100, a write at
    // 100 touches it and one at 101 doesn't. Emptied windows have start -1 and are passed over.
    return start >= 0 && end >= position && position + count > start;
}

const FileStreamBase::Names& FileNames()
{
    // Built on the first call, so the table is ready even for a stream constructed during static
    // initialisation, and the returned reference stays valid.
    static const FileStreamBase::Names names{
        "Corvane::Varn::IO::File::GetChar",    "Corvane::Varn::IO::File::GetChars",
        "Corvane::Varn::IO::File::FindString", "Corvane::Varn::IO::File::PutChar",
        "Corvane::Varn::IO::File::PutChars",   "Corvane::Varn::IO::File::Resize",
    };
    return names;
}

const FileStreamBase::Names& TempFileNames()
{
    static const FileStreamBase::Names names{
        "Corvane::Varn::IO::TempFile::GetChar",    "Corvane::Varn::IO::TempFile::GetChars",
        "Corvane::Varn::IO::TempFile::FindString", "Corvane::Varn::IO::TempFile::PutChar",
        "Corvane::Varn::IO::TempFile::PutChars",   "Corvane::Varn::IO::TempFile::Resize",
    };
    return names;
}

}  // namespace

FileStreamBase::~FileStreamBase() { CloseHandle(); }

bool FileStreamBase::IsSameFile(const FileStreamBase& other) const noexcept
{
    // A stream without an open handle matches nothing, not even itself.
    if (fd_ < 0 || other.fd_ < 0) return false;
    struct stat a {}, b {};
    if (::fstat(fd_, &a) != 0 || ::fstat(other.fd_, &b) != 0) return false;
    // Device and inode together identify a file, so two paths that reach it through links still
    // compare equal.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void FileStreamBase::Sync()
{
    // Without an open handle there is nothing to flush; a failure is raised under the PutChars
    // name.
    if (fd_ >= 0 && ::fsync(fd_) != 0) SystemFailure(names_.putChars, errno);
}

void FileStreamBase::CloseHandle() noexcept
{
    if (fd_ >= 0) ::close(fd_);
    // Resetting the handle makes a second call harmless. TempFile's destructor closes first and
    // the base destructor calls this again; by then the old number might belong to another open
    // file.
    fd_ = -1;
}

// Ends in a throw on both paths, and callers rely on that: they go on without a return, as if the
// failed result could not reach the next line. err is passed by value, so later calls that change
// errno don't matter.
void FileStreamBase::SystemFailure(const char* function, int err) const
{
    if (errnoErrors_) CORVANE_THROW(Bast::ErrorInfo::FromErrno(err), function);
    CORVANE_THROW(ERR_FILE_IO, function);
}

void FileStreamBase::Open(const char* function, const std::wstring& path, int flags, unsigned mode)
{
    path_ = path;
    const std::string native = Bast::U16ToU8(path);
    const bool creating = (flags & O_CREAT) != 0;
    // O_NONBLOCK keeps an open of a FIFO from hanging; it is dropped again
    // once the path has proved to be a regular file.
    const int fd = ::open(native.c_str(), flags | O_CLOEXEC | (creating ? 0 : O_NONBLOCK), mode);
    if (fd < 0) CORVANE_THROW(Bast::ErrorInfo::FromErrno(errno), function, path);
    // Holds the first failure found. Every check runs on the open descriptor rather than the path,
    // so it concerns the very file that will be used.
    int err = 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (S_ISDIR(st.st_mode))
        err = EISDIR;
    else if (!S_ISREG(st.st_mode))
        err = ESPIPE;
    else if (!creating && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        err = errno;
    // A newly created file keeps length 0. For an existing one the seek moves the descriptor's
    // offset, which has no effect here because reads and writes name their positions.
    off_t end = 0;
    if (err == 0 && !creating) {
        end = ::lseek(fd, 0, SEEK_END);
        if (end < 0) err = errno;
    }
    if (err != 0) {
        ::close(fd);
        CORVANE_THROW(Bast::ErrorInfo::FromErrno(err), function, path);
    }
    // Set only after all checks have passed, so a failed open leaves the stream without a handle
    // to close.
    fd_ = fd;
    length_ = static_cast<std::int64_t>(end);
}

void FileStreamBase::CheckWritable(const char* function) const
{
    if (readOnly_) CORVANE_THROW(ERR_FILE_READ_ONLY, function);
}

std::uint8_t FileStreamBase::GetChar(std::int64_t position)
{
    if (position < 0 || position >= length_) CORVANE_THROW(ERR_WRONG_PARAM, names_.getChar);
    // The fast path: bytes in the current window need no search and no system call. With no
    // current window both bounds are -1, which no valid position matches.
    if (position >= windowStart_ && position < windowEnd_)
        return window_[static_cast<std::size_t>(position - windowStart_)];
    return LoadWindow(position);
}

std::uint8_t FileStreamBase::LoadWindow(std::int64_t position)
{
    // Windows start at multiples of kWindowSize, so they never overlap and a byte has only one
    // window that can hold it.
    const std::int64_t start = position - position % kWindowSize;
    // A kept window (read again when the file grew past it), else an
    // emptied one, else a new one while fewer than the most are kept, else
    // the least recently used one read over.
    Window* w = nullptr;
    for (Window& k : windows_)
        if (k.start == start) w = &k;
    if (w == nullptr || position >= w->end) {
        for (Window& k : windows_)
            if (w == nullptr && k.start < 0) w = &k;
        if (w == nullptr && windows_.size() < kKeptWindows) {
            Window fresh;
            fresh.bytes.reset(new (std::nothrow) std::uint8_t[kWindowSize]);
            if (!fresh.bytes) CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, names_.getChar);
            windows_.push_back(std::move(fresh));
            w = &windows_.back();
        }
        // Hits on the fast path don't update lastUse, but the current window already has the
        // highest stamp, having been the last one loaded.
        if (w == nullptr) {
            w = &windows_.front();
            for (Window& k : windows_)
                if (k.lastUse < w->lastUse) w = &k;
        }
        // The buffer about to be overwritten may be the current window's. Forgetting both first
        // means that a failed read leaves an empty window instead of one with mixed contents.
        window_ = nullptr;
        windowStart_ = windowEnd_ = -1;
        w->start = w->end = -1;
        const std::int64_t n = ReadUpTo(fd_, start, w->bytes.get(), static_cast<std::size_t>(kWindowSize));
        if (n < 0) SystemFailure(names_.getChar, errno);
        w->start = start;
        // At the end of the file the window is shorter than kWindowSize, and end marks how much of
        // it is real.
        w->end = start + n;
        // The file was shortened behind the stream's back.
        if (position >= w->end) CORVANE_THROW(ERR_FILE_IO, names_.getChar);
    }
    w->lastUse = ++uses_;
    window_ = w->bytes.get();
    windowStart_ = w->start;
    windowEnd_ = w->end;
    return window_[static_cast<std::size_t>(position - windowStart_)];
}

void FileStreamBase::InvalidateWindow() noexcept
{
    window_ = nullptr;
    windowStart_ = windowEnd_ = -1;
    for (Window& k : windows_) k.start = k.end = -1;
}

void FileStreamBase::DropWindows(std::int64_t position, std::int64_t count) noexcept
{
    // The current window is a second view of one of the kept ones, with its own copy of the
    // bounds, so it must be forgotten separately.
    if (Touches(windowStart_, windowEnd_, position, count)) {
        window_ = nullptr;
        windowStart_ = windowEnd_ = -1;
    }
    for (Window& k : windows_)
        if (Touches(k.start, k.end, position, count)) k.start = k.end = -1;
}

std::uint32_t FileStreamBase::GetChars(std::int64_t position, std::uint32_t count, void* buffer)
{
    // count is tested against length_ before the subtraction, so the difference is not negative
    // when position is compared with it.
    if (count == 0 || position < 0 || buffer == nullptr || count > length_ || position > length_ - count)
        CORVANE_THROW(ERR_WRONG_PARAM, names_.getChars);
    const std::int64_t n = ReadUpTo(fd_, position, static_cast<std::uint8_t*>(buffer), count);
    if (n < 0) SystemFailure(names_.getChars, errno);
    // Fewer bytes than length_ promised means that the file has become shorter since it was
    // measured.
    if (n != count) CORVANE_THROW(ERR_FILE_IO, names_.getChars);
    return count;
}

void FileStreamBase::GetChars(std::int64_t position, std::uint32_t count, std::string& out)
{
    // The range is checked before the string grows, so a bogus count read
    // from a file cannot make a large allocation.
    out.clear();
    if (count == 0 || position < 0 || count > length_ || position > length_ - count)
        CORVANE_THROW(ERR_WRONG_PARAM, names_.getChars);
    CORVANE_GUARD_BEGIN
    out.resize(count);
    VARN_GUARD_END(names_.getChars)
    try {
        // The other overload repeats the range check and does the reading; if it throws, out is
        // left empty rather than half filled.
        GetChars(position, count, out.data());
    } catch (...) {
        out.clear();
        throw;
    }
}

std::int64_t FileStreamBase::FindString(const std::string& needle, std::int64_t from, std::int64_t to,
                                        int direction)
{
    if (length_ == -1) CORVANE_THROW(ERR_FILE_NOT_OPEN, names_.findString);
    // Each byte comes through GetChar and so from the windows; a read error during a search
    // therefore carries the GetChar name.
    return Detail::SearchBytes(
        needle, from, to, direction, length_, [this](std::int64_t p) { return GetChar(p); }, names_.findString);
}

void FileStreamBase::WriteAll(const char* function, std::int64_t position, const std::uint8_t* data,
                              std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pwrite(fd_, data + done, count - done, static_cast<off_t>(position + static_cast<std::int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            SystemFailure(function, errno);
        }
        // Taking a zero result as an error keeps the loop from spinning without progress.
        if (n == 0) SystemFailure(function, EIO);
        done += static_cast<std::size_t>(n);
    }
}

void FileStreamBase::PutChar(std::int64_t position, std::uint8_t byte)
{
    CheckWritable(names_.putChar);
    if (position < 0) CORVANE_THROW(ERR_WRONG_PARAM, names_.putChar);
    WriteAll(names_.putChar, position, &byte, 1);
    // The windows are patched rather than dropped, so alternating single-byte writes and reads
    // stay cheap. The current window shares its bytes with a kept one and is updated along with
    // it. A byte appended at a window's end is left out, and LoadWindow rereads that window when
    // the byte is asked for.
    for (Window& k : windows_)
        if (position >= k.start && position < k.end) k.bytes[static_cast<std::size_t>(position - k.start)] = byte;
    length_ = std::max(length_, position + 1);
}

void FileStreamBase::PutChars(std::int64_t position, const void* buffer, std::uint32_t count)
{
    CheckWritable(names_.putChars);
    if (count == 0) return;
    // The last test keeps position + count within 64 bits, for the window check as well as for the
    // new length.
    if (position < 0 || buffer == nullptr || position > std::numeric_limits<std::int64_t>::max() - count)
        CORVANE_THROW(ERR_WRONG_PARAM, names_.putChars);
    // A failed write may still have changed part of the range, so the
    // windows the range touches are dropped.
    DropWindows(position, count);
    WriteAll(names_.putChars, position, static_cast<const std::uint8_t*>(buffer), count);
    length_ = std::max(length_, position + static_cast<std::int64_t>(count));
}

void FileStreamBase::PutChars(std::int64_t position, const std::string& bytes)
{
    CheckWritable(names_.putChars);
    // Longer strings than one count can say go in pieces.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    std::size_t done = 0;
    // The body runs at least once, so an empty string still gets the read-only check. Otherwise
    // 2.5 GiB goes as pieces of 1, 1 and 0.5 GiB, and pieces already written stay if a later one
    // fails.
    do {
        const std::size_t piece = std::min(kPiece, bytes.size() - done);
        PutChars(position + static_cast<std::int64_t>(done), bytes.data() + done, static_cast<std::uint32_t>(piece));
        done += piece;
    } while (done < bytes.size());
}

bool FileStreamBase::Resize(std::int64_t length, std::uint8_t fill)
{
    CheckWritable(names_.resize);
    if (length < 0) CORVANE_THROW(ERR_WRONG_PARAM, names_.resize);
    if (length == length_) return false;
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) SystemFailure(names_.resize, errno);
    // Bytes cut off and grown back must not come from a stale window.
    InvalidateWindow();  // every one
    // ftruncate makes added bytes read as zero, so only another fill value has to be written out.
    if (length > length_ && fill != 0) {
        std::uint8_t chunk[65536];
        std::memset(chunk, fill, sizeof chunk);
        try {
            // Growing from 100 to 70000 bytes writes 65536 and then 4364. If a write fails, the
            // file is cut back to length_, which still holds the old value.
            for (std::int64_t p = length_; p < length;) {
                const auto n = static_cast<std::size_t>(std::min<std::int64_t>(sizeof chunk, length - p));
                WriteAll(names_.resize, p, chunk, n);
                p += static_cast<std::int64_t>(n);
            }
        } catch (...) {
            (void)::ftruncate(fd_, static_cast<off_t>(length_));
            throw;
        }
    }
    length_ = length;
    return true;
}

File::File(const std::wstring& path, bool create, bool readOnly) : FileStreamBase(FileNames(), true)
{
    static const char* const fn = "Corvane::Varn::IO::File::File";
    // A new file that can't be written would be of no use, so the combination is refused before
    // the disk is touched. O_EXCL below makes creation fail if the path already exists.
    if (create && readOnly) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    readOnly_ = readOnly;
    if (create)
        Open(fn, path, O_RDWR | O_CREAT | O_EXCL, 0666);
    else
        Open(fn, path, readOnly ? O_RDONLY : O_RDWR, 0);
}

TempFile::TempFile(const std::wstring& prefix, const std::wstring& extension) : FileStreamBase(TempFileNames(), false)
{
    // If this throws, the TempFile destructor doesn't run, so a file that already had the chosen
    // name is not removed. Mode 0600 limits access to the owner.
    Open("Corvane::Varn::IO::TempFile::TempFile", GetTempFilePath(prefix, extension), O_RDWR | O_CREAT | O_EXCL,
         0600);
}

TempFile::~TempFile()
{
    // The handle is closed before the removal, and an error from the removal is swallowed because
    // a destructor must not let it escape.
    CloseHandle();
    try {
        Bast::FileRemove(path_);
    } catch (...) {
    }
}

}  // namespace Corvane::Varn::IO
