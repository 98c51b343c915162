#pragma once
// The files a conversion writes. Output that was not finished properly never
// stays on disk, and an existing file at the target is never damaged: both
// File and ArchiveZip write a private temporary file (created exclusively,
// mode 0600) in the target's folder and give it the target's name only in a
// successful Close. A failed or abandoned object removes its temporary file
// and leaves the target as it was.

#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
#include <string>
#include <unordered_set>

namespace Corvane::Morx {

class File {
public:
    // Creates the file. An existing file or folder at the path is refused
    // with fileCreate, unless replaceExisting is set, which puts the new
    // file in its place at Close. Text mode stores each line feed as CR LF.
    File(const std::wstring& path, bool readWrite, bool binary, bool replaceExisting = false);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // operationNotAvailable when closed; a short write raises the errno
    // error.
    void Write(const void* data, std::size_t length);
    // The stream of the temporary file, for writers that take a FILE*.
    std::FILE* GetHandle() const;
    // Flushes, syncs and moves the file into place: fileIO (with the path)
    // when the data cannot be flushed, fileCreate when a file appeared at
    // the target meanwhile (without replaceExisting). A second call does
    // nothing.
    void Close();
    bool IsOpen() const { return stream != nullptr; }

private:
    std::wstring path;
    std::string tempPath;
    std::FILE* stream{nullptr};
    bool text;
    bool replace;
};

// Plain text as the bytes of a text file in one of the encodings the
// TextFileEncoding option names: 0 ASCII with every other character as
// "?", 1 the narrow system text (U+0000 to U+00FF, others as "?"), 2 UTF-8
// with its byte-order mark, 3 UTF-16 little-endian and 4 UTF-16 big-endian,
// each with its mark. wrongParam (the value as data) for any other value.
std::string EncodeTextFile(const std::wstring& text, int encoding);

// Deletes the file it holds when it lets go of it.
class FileAutoRemove {
public:
    FileAutoRemove() = default;
    ~FileAutoRemove();
    FileAutoRemove(const FileAutoRemove&) = delete;
    FileAutoRemove& operator=(const FileAutoRemove&) = delete;
    // Removes the file held so far, then holds path, which must exist
    // (wrongParam otherwise; the path is held all the same).
    void Attach(const std::wstring& path);
    const std::wstring& GetPath() const { return path; }

private:
    std::wstring path;
};

// A zip package over minizip, written through our own file functions into
// a temporary file that Close renames over the target.
class ArchiveZip {
public:
    enum Method : int { stored = 0, deflated = 8 };

    ArchiveZip();
    virtual ~ArchiveZip();
    ArchiveZip(const ArchiveZip&) = delete;
    ArchiveZip& operator=(const ArchiveZip&) = delete;

    void Open(const std::wstring& path);
    // Starts an entry; backslashes become slashes. wrongParam (with the
    // name) for an empty name, a byte outside printable ASCII, a leading
    // slash, an empty, "." or ".." segment, or a name already written.
    // An entry that may pass 4 GiB must say so (Zip64 local header);
    // otherwise such an entry fails at CloseFile. level is the deflate
    // level (1 to 9) of a deflated entry.
    void OpenFile(const std::string& name, Method method = deflated, bool mayExceed4GiB = false, int level = 9);
    void WriteToFile(const void* data, unsigned length);
    void WriteToFile(const std::string& text);
    void WriteToFile(std::istream& stream, std::uint64_t size);
    void WriteToFile(const std::wstring& path);
    void CloseFile();
    void Close();
    bool IsOpen() const { return handle != nullptr; }
    // The entries written so far, in order.
    std::size_t GetEntryCount() const { return entryCount; }

    struct Sink;

private:
    void Discard() noexcept;

    std::wstring path;
    void* handle{nullptr};
    std::unique_ptr<Sink> sink;
    std::unordered_set<std::string> names;
    std::size_t entryCount{0};
};

}  // namespace Corvane::Morx
