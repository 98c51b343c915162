#pragma once
// File streams: IO::File over a file named by path and IO::TempFile over a
// fresh file in the library's temporary folder that is deleted with the
// stream. Byte reads (GetChar) are served from aligned 262,144-byte windows,
// of which the stream keeps up to kKeptWindows (a reader going back and forth
// over a file, as the syntax reader does between objects and streams, reads
// each block once); bulk reads and all writes go straight to the file
// (pread/pwrite). The stream's own length record is authoritative for every
// bounds check.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varn/io/Stream.h"

namespace Corvane::Varn::IO {

// The machinery both file streams share; not used on its own.
class FileStreamBase : public Stream {
public:
    static constexpr std::int64_t kWindowSize = 262'144;
    // The windows kept at most (the least recently used one is read over).
    static constexpr std::size_t kKeptWindows = 32;

    ~FileStreamBase() override;

    std::uint8_t GetChar(std::int64_t position) override;
    std::uint32_t GetChars(std::int64_t position, std::uint32_t count, void* buffer) override;
    void GetChars(std::int64_t position, std::uint32_t count, std::string& out) override;
    std::int64_t GetSize() const override { return length_; }
    std::int64_t FindString(const std::string& needle, std::int64_t from, std::int64_t to, int direction) override;
    void PutChar(std::int64_t position, std::uint8_t byte) override;
    void PutChars(std::int64_t position, const void* buffer, std::uint32_t count) override;
    void PutChars(std::int64_t position, const std::string& bytes) override;
    bool IsReadOnly() const override { return readOnly_; }
    bool Resize(std::int64_t length, std::uint8_t fill) override;

    // The path as given (IO::File) or as made (IO::TempFile).
    const std::wstring& GetPath() const { return path_; }
    // Whether both streams are open on one file (device and inode).
    bool IsSameFile(const FileStreamBase& other) const noexcept;
    // Flushes the file's data to disk (fsync); failures raise as writes do.
    void Sync();
    // Records the file's new name after it was renamed; the stream stays open.
    void Renamed(const std::wstring& path) { path_ = path; }

    // The qualified function names under which a class reports its errors.
    struct Names {
        const char* getChar;
        const char* getChars;
        const char* findString;
        const char* putChar;
        const char* putChars;
        const char* resize;
    };

protected:

    // errnoErrors: operating-system failures carry the C runtime's error
    // (IO::File) rather than ERR_FILE_IO (IO::TempFile).
    FileStreamBase(const Names& names, bool errnoErrors) : names_(names), errnoErrors_(errnoErrors) {}

    // Opens path with open(2) flags; mode applies when a file is created.
    void Open(const char* function, const std::wstring& path, int flags, unsigned mode);
    void CloseHandle() noexcept;

    std::wstring path_;
    bool readOnly_ = false;

private:
    [[noreturn]] void SystemFailure(const char* function, int err) const;
    void CheckWritable(const char* function) const;
    void WriteAll(const char* function, std::int64_t position, const std::uint8_t* data, std::size_t count);
    void InvalidateWindow() noexcept;
    // Drops the kept windows that hold any byte of [position, position + count).
    void DropWindows(std::int64_t position, std::int64_t count) noexcept;
    std::uint8_t LoadWindow(std::int64_t position);

    struct Window {
        std::int64_t start = -1, end = -1;
        std::uint64_t lastUse = 0;
        std::unique_ptr<std::uint8_t[]> bytes;
    };

    const Names& names_;
    const bool errnoErrors_;
    int fd_ = -1;
    std::int64_t length_ = 0;
    // The window last read from (its bytes in window_), then all kept ones.
    std::uint8_t* window_ = nullptr;
    std::int64_t windowStart_ = -1;
    std::int64_t windowEnd_ = -1;
    std::vector<Window> windows_;  // allocated as byte reads need them
    std::uint64_t uses_ = 0;
};

class File final : public FileStreamBase {
public:
    // Neither flag: open an existing file for editing; readOnly: open it for
    // reading; create: make a new file (an existing one makes it fail and is
    // left untouched). create with readOnly is ERR_WRONG_PARAM. Failures of the
    // system carry its error (ErrorInfo::FromErrno) and the path in Data2.
    File(const std::wstring& path, bool create, bool readOnly);
};

class TempFile final : public FileStreamBase {
public:
    // A new file (mode 0600, created exclusively) named by
    // Varn::GetTempFilePath(prefix, extension); removed when the stream goes.
    TempFile(const std::wstring& prefix, const std::wstring& extension);
    ~TempFile() override;
};

}  // namespace Corvane::Varn::IO
