#pragma once
// Strings of file specifications: the URL file system's escaped form and the
// URI it stands for, the file-name part of a path, and the reduction of a
// document-given name to one that is safe to create inside a folder.
//
// A URI read here is data: callers that send or open one accept only the
// http, https and mailto schemes.

#include <string>

namespace Corvane::Varn::DAL {

// Decodes the escapes of a URL file specification string and reads the
// bytes as UTF-8. An escape is a percent sign and exactly two hexadecimal
// digits. A percent sign with fewer than two characters after it raises
// ERR_PDF_SYNTAX (the argument, the sign's position); one followed by
// anything but two hexadecimal digits raises ERR_PDF_SYNTAX (the two
// characters), after the number reader's wrongFormat where that reader
// refuses them too; a control byte (below 0x20, or 0x7F), escaped or not, raises
// ERR_PDF_SYNTAX (the argument, its position in the decoded bytes); bytes
// that are no UTF-8 raise the conversion's error followed by ERR_PDF_SYNTAX.
std::wstring FileSpecificationStringURL2URI(const std::string& spec);

// Escapes every byte outside the URL-safe set as "%" and two lower-case
// hexadecimal digits.
std::string URI2FileSpecificationStringURL(const std::string& uri);

// What follows the last colon, slash or backslash (the path itself when it
// has none). For display: the result keeps the document's text as it is.
std::wstring GetPathFileName(const std::wstring& path);

// Whether c cannot be shown as itself in a name or address: a control
// character (Unicode Cc), a format character (Cf: the bidi overrides,
// embeddings and isolates, zero-width characters, tags), a line or
// paragraph separator, a surrogate, a noncharacter or a value past Unicode.
bool IsHiddenCodePoint(wchar_t c) noexcept;

// A bare file name made from a document-given name, the only way such a
// name becomes part of a path: the last non-empty part after a colon, slash
// or backslash, with the hidden code points (IsHiddenCodePoint) and leading
// and trailing dots and spaces removed, cut to at most 255 UTF-8 bytes on a
// character boundary. Never empty: "attachment" when nothing is left.
std::wstring GetSafeFileName(const std::wstring& name);

}  // namespace Corvane::Varn::DAL
