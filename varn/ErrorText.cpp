/*
 * Turns error records into sentences for people. ErrorSentence walks the list from the front, and
 * the first record that matches a specific case decides the wording; if none does, the kind of the
 * first record decides it. WarningSentence sorts a single record with the same helpers for damage
 * and memory. Records are told apart by code name, raising function and data texts, so those
 * strings must stay in step with the places that raise them.
 */
#include "varn/ErrorText.h"

#include <cstdio>
#include <cwctype>
#include <string_view>

#include "varn/Errors.h"

namespace Corvane::Varn {

namespace {

bool Is(const Bast::Error& e, ErrorCode code) { return e.code == GetErrorCodeName(code); }

// The whole qualified name must match, not a part of it. A record may carry no function, and the
// null test comes first because a string_view cannot be compared with a null pointer.
bool FromFunction(const Bast::Error& e, std::string_view function)
{
    return e.function != nullptr && function == e.function;
}

// The errno name of a record made from a system error ("STD::2:ENOENT"), else "".
std::string ErrnoName(const Bast::Error& e)
{
    if (e.code.rfind("STD::", 0) != 0) return {};
    // The prefix already guarantees a colon. "STD::2" without a name would give "2", which is not
    // empty, so it too counts as a system error.
    const std::size_t colon = e.code.rfind(':');
    return colon == std::string::npos ? std::string() : e.code.substr(colon + 1);
}

std::wstring Lowered(std::wstring text)
{
    if (!text.empty()) text[0] = wchar_t(std::towlower(wint_t(text[0])));
    return text;
}

// The file a save writes: its temporary file ".NAME.XXXX.tmp" beside it
// names it; any other path is itself.
std::wstring SavedFileOf(const std::wstring& path)
{
    const std::size_t slash = path.rfind(L'/');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    const std::wstring name = path.substr(folder.size());
    if (name.size() > 5 && name[0] == L'.' && name.compare(name.size() - 4, 4, L".tmp") == 0) {
        // ".out.pdf.Ab12.tmp" loses its leading dot and ".tmp" here, giving "out.pdf.Ab12";
        // cutting at the last dot then leaves "out.pdf". A dot at 0, as in "..Ab12.tmp", would
        // leave no name, so that path is returned unchanged.
        const std::wstring inner = name.substr(1, name.size() - 5);
        const std::size_t dot = inner.rfind(L'.');
        if (dot != std::wstring::npos && dot > 0) return folder + inner.substr(0, dot);
    }
    return path;
}

bool IsDecimal(const std::wstring& text)
{
    // At most 19 digits pass, and the largest such number is below 2^64, so std::stoull cannot
    // overflow on accepted text.
    return !text.empty() && text.size() < 20 && text.find_first_not_of(L"0123456789") == std::wstring::npos;
}

std::wstring SystemReason(const std::string& name, const std::wstring& text, bool writing)
{
    if (name == "ENOENT") return writing ? L"no such folder" : L"no such file";
    if (name == "EACCES" || name == "EPERM") return L"permission denied";
    if (name == "EISDIR") return L"it is a folder";
    if (name == "ENOTDIR") return L"a part of the path is not a folder";
    if (name == "ENOSPC") return L"the disk is full";
    if (name == "EROFS") return L"the file system is read-only";
    return text.empty() ? L"a system error" : Lowered(text);
}

}  // namespace

std::wstring PageCountText(std::uint64_t count)
{
    return L"the document has " + std::to_wstring(count) + (count == 1 ? L" page" : L" pages");
}

Bast::Errors PageMissing(const char* function, std::uint64_t page, std::uint64_t count)
{
    // ErrorSentence recognises this record by these three data texts in this order. The line
    // recorded is the one here, whatever function the caller names.
    return Bast::Errors(ToErrorInfo(ERR_OUT_OF_RANGE), function, __LINE__, L"page", std::to_wstring(page),
                        std::to_wstring(count));
}

namespace {

// " (CODE: data, data)": which record to look for in the log or a verbose run.
std::wstring CodeNote(const Bast::Error& e)
{
    std::wstring data;
    // Empty data texts are skipped, so positions are not kept: "V", "" and "5" print as ": V, 5".
    for (const std::wstring* d : {&e.Data1, &e.Data2, &e.Data3, &e.Data4})
        if (!d->empty()) data += (data.empty() ? L": " : L", ") + *d;
    return L" (" + Bast::ToWStr(e.code) + data + L")";
}

bool IsDamage(const Bast::Error& e)
{
    for (const ErrorCode damage : {ERR_PDF_STRUCTURE, ERR_PDF_SYNTAX, ERR_PDF_OBJECT_DAMAGED, ERR_PDF_RESOURCE_DAMAGED,
                                   ERR_PDF_STREAM_CORRUPTED, ERR_RESOURCE_DAMAGED})
        if (Is(e, damage)) return true;
    return false;
}

bool IsOutOfMemory(const Bast::Error& e)
{
    return Is(e, ERR_NOT_ENOUGH_MEMORY) || e.code == Bast::GetErrorCodeName(Bast::notEnoughMemory);
}

}  // namespace

std::wstring ErrorSentence(const Bast::Errors& errors, const std::wstring& fileName)
{
    // file fills sentences that need a subject, while about is a prefix that vanishes without a
    // name: "the file is empty, not a PDF", but plainly "the password is not correct".
    const std::wstring file = fileName.empty() ? std::wstring(L"the file") : fileName;
    const std::wstring about = fileName.empty() ? std::wstring() : fileName + L": ";
    for (const Bast::Error& e : errors) {
        if (const std::string name = ErrnoName(e); !name.empty()) {
            // The record names the path it failed on: the file read (as
            // given, or its bare name in a window), else one being written.
            const auto bare = [](const std::wstring& p) { return p.substr(p.rfind(L'/') + 1); };
            // When a file is saved over itself the path cannot tell reading from writing, so a
            // function name containing "Save" settles it first.
            const bool saving = e.function != nullptr && std::string_view(e.function).find("Save") != std::string_view::npos;
            // Outside a save, with fileName "a.pdf", a record for "/x/a.pdf" is a read, while one
            // for "/x/.b.pdf.Q1.tmp" is a write of "/x/b.pdf". In bare, npos + 1 wraps to 0, so a
            // path without a slash is compared whole.
            const bool reading = !saving && (e.Data2.empty() || fileName.empty() || e.Data2 == fileName ||
                                             bare(e.Data2) == bare(fileName));
            if (reading) return L"cannot open " + (fileName.empty() ? e.Data2.empty() ? file : e.Data2 : file) + L": " +
                                SystemReason(name, e.Data1, false);
            return L"cannot write " + SavedFileOf(e.Data2) + L": " + SystemReason(name, e.Data1, true);
        }
        if (Is(e, ERR_FILE_OPEN) || Is(e, ERR_FILE_NOT_OPEN)) return L"cannot open " + file;
        if (Is(e, ERR_FILE_READ_ONLY)) return L"cannot write " + file + L": it is read-only";
        if (Is(e, ERR_FILE_SAVE) || Is(e, ERR_FILE_CREATE) || Is(e, ERR_FILE_IO))
            return L"cannot write " + (e.Data1.empty() ? file : SavedFileOf(e.Data1));
        // The opening constructor refuses an empty stream; a program that
        // looks at the file first says so with the data text "empty".
        if ((Is(e, ERR_WRONG_PARAM) && FromFunction(e, "Corvane::Varn::COS::Document::Document") && e.Data1.empty()) ||
            (Is(e, ERR_PDF_STRUCTURE) && e.Data1 == L"empty"))
            return file + L" is empty, not a PDF";
        // Other ERR_PDF_STRUCTURE records match nothing in this loop; one that heads the list is
        // reported as damage below.
        if (Is(e, ERR_PDF_STRUCTURE) && e.Data1 == L"%PDF-") return file + L" is not a PDF (no %PDF- header)";
        if (Is(e, ERR_PDF_WRONG_PASSWORD)) return about + L"the password is not correct";
        // The standard handler up to AES-128 takes a password of one byte per
        // character (PDFDocEncoding): other scripts cannot be written in it.
        if (Is(e, ERR_CANNOT_MAP_CHARACTER) && FromFunction(e, "Corvane::Varn::COS::PasswordFromText"))
            return about + L"the password has a character that this file's encryption cannot hold (it takes Latin "
                           L"letters, digits and signs only)";
        if (Is(e, ERR_PDF_NO_SEC_HANDLER)) return file + L" is encrypted; it opens with its password";
        if (Is(e, ERR_PDF_INCOMPATIBLE_SEC_HANDLER))
            return file + L" is encrypted with the " + (e.Data1.empty() ? std::wstring(L"unknown") : e.Data1) +
                   L" security handler, which Tavro cannot open";
        // The encryption of version 5 (revisions 5 and 6): AES-256.
        const auto fiveOrMore = [](const std::wstring& v) { return IsDecimal(v) && std::stoull(v) >= 5; };
        // A file that opened without it, whose encrypted attachment was then read.
        if (Is(e, ERR_PDF_UNSUPPORTED_FEATURE) && FromFunction(e, "Corvane::Varn::COS::Document::DecryptObjectData") &&
            e.Data1 == L"V" && fiveOrMore(e.Data2))
            return about + L"the attachment is encrypted with AES-256, which Tavro cannot decrypt; the document "
                           L"itself is readable";
        // From OnDocumentOpen the code alone is enough; from the constructor the data must also
        // say V or R with a number of 5 or more. V with "4" does not match and is left to the
        // general sentence about unsupported features.
        if (Is(e, ERR_PDF_UNSUPPORTED_FEATURE) &&
            (FromFunction(e, "Corvane::Varn::COS::StandardSecurityHandler::OnDocumentOpen") ||
             (FromFunction(e, "Corvane::Varn::COS::Document::Document") &&
              (e.Data1 == L"V" || e.Data1 == L"R") && fiveOrMore(e.Data2))))
            return about + L"This file uses AES-256 encryption, which Tavro cannot open";
        const bool pageRecord = Is(e, ERR_OUT_OF_RANGE) && e.Data1 == L"page" && IsDecimal(e.Data2) && IsDecimal(e.Data3);
        // This record has no "page" marker, so the page number and the count stand one place
        // earlier. Both forms require decimal text, because std::stoull below throws on anything
        // that does not start as a number.
        const bool pageLookup =
            Is(e, ERR_WRONG_PARAM) && FromFunction(e, "Corvane::Varn::DAL::Document::GetPage") && IsDecimal(e.Data1) &&
            IsDecimal(e.Data2);
        if (pageRecord || pageLookup) {
            const std::wstring& page = pageRecord ? e.Data2 : e.Data1;
            const std::wstring& count = pageRecord ? e.Data3 : e.Data2;
            return L"page " + page + L" does not exist; " + PageCountText(std::stoull(count));
        }
        // The password case above carries the same code and has to be tested first, or it would be
        // reported as a missing glyph.
        if (Is(e, ERR_CANNOT_MAP_CHARACTER)) {
            std::wstring what = L"a character";
            if (IsDecimal(e.Data1)) {
                wchar_t hex[16];
                // The record holds the code point in decimal: "8364" becomes U+20AC, and "65" is
                // padded to U+0041.
                std::swprintf(hex, 16, L"U+%04llX", std::stoull(e.Data1));
                what = std::wstring(L"the character ") + hex;
            }
            return L"the font has no glyph for " + what;
        }
    }
    // The rest name their kind of failure; the code, in parentheses, says
    // which record to look for in the log or a verbose run.
    if (errors.empty()) return about + L"the operation failed";
    // The loop looked at every record, but the kind is taken from the first alone. A list that
    // begins with a cancel and also holds ERR_FILE_OPEN has already returned "cannot open".
    const Bast::Error& first = errors.front();
    const std::wstring code = CodeNote(first);
    if (IsDamage(first)) return file + L" is damaged and cannot be read" + code;
    if (Is(first, ERR_PDF_UNSUPPORTED_FEATURE)) return about + L"it uses a feature Tavro does not support" + code;
    if (IsOutOfMemory(first)) return L"there is not enough memory" + code;
    if (first.code == Bast::GetErrorCodeName(Bast::aborted)) return L"cancelled";
    return about + L"the operation failed" + code;
}

std::wstring WarningSentence(const Bast::Error& problem)
{
    const std::wstring code = CodeNote(problem);
    if (IsDamage(problem)) return L"a damaged part was left out" + code;
    if (Is(problem, ERR_PDF_UNSUPPORTED_FEATURE)) return L"a feature Tavro does not support was left out" + code;
    if (IsOutOfMemory(problem)) return L"there was not enough memory for a part" + code;
    return L"a part could not be used" + code;
}

}  // namespace Corvane::Varn
