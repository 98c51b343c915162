#pragma once
// Small file helpers over the filesystem that raise Bast::Errors instead of
// returning codes. Paths are wide text (code points), handed to the system
// as UTF-8. Every helper refuses an empty path with wrongParam.

#include <cstdint>
#include <cstdio>
#include <string>

namespace Corvane::Bast {

// True when the path names an existing file, folder or other object
// (symbolic links are followed); a missing path gives false, any other
// failure to query it raises.
bool FileDirExists(const std::wstring& path);

// Removes a file or an empty folder. A missing path is not an error; a folder
// that is not empty raises.
void FileRemove(const std::wstring& path);

// Creates the folder and every missing parent. An existing folder is fine.
void DirCreate(const std::wstring& path);

// The size in bytes; a missing path or a folder raises.
std::uint64_t GetFileSize(const std::wstring& path);

// fopen by wide path with the given mode (the descriptor is not inherited by
// child processes). Null on failure, never raises for a failed open.
std::FILE* FileOpen(const std::wstring& path, const std::wstring& mode);

// Replaces content with the whole file.
void FileReadContent(const std::wstring& path, std::string& content);

// Writes a new file. An existing file or folder at the path is refused with
// wrongParam and left alone. The bytes go to a temporary file in the same
// folder first, which then takes the target's name only when complete, so a
// failure never leaves a partial file behind.
void FileWriteContent(const std::wstring& path, const std::string& content);

// Like FileWriteContent but replaces an existing file: the temporary file is
// renamed over the target, which thus holds either its old or its new content.
// For option and settings files.
void FileReplaceContent(const std::wstring& path, const std::string& content);

}  // namespace Corvane::Bast
