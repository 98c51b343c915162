#pragma once
// The password security handler of the PDF standard ("Filter /Standard"),
// revisions 2 to 4 (RC4 40 to 128 bits and AESV2). Revisions 5 and 6
// (AES-256) are refused as unsupported.
//
// The handler never creates new encryption: a file written from an opened
// document takes over that document's Encrypt dictionary and key, or is
// written unencrypted.

#include <cstdint>
#include <memory>
#include <string>

#include "varn/cos/security/SecurityHandler.h"

namespace Corvane::Varn::COS {

// The password bytes for typed text: each character in PDFDocEncoding, or in
// Latin-1 when PDFDocEncoding has no code for it, and only the first 32
// characters (the standard cuts longer passwords). A character with neither
// raises ERR_CANNOT_MAP_CHARACTER; the error carries no part of the password.
std::string PasswordFromText(const std::wstring& text);

class StandardSecurityHandler final : public SecurityHandler {
public:
    // The password as typed: tried in PDFDocEncoding (PasswordFromText) and,
    // when it differs or has no such form, as its UTF-8 bytes (cut after 32).
    explicit StandardSecurityHandler(const std::wstring& openPassword);
    // The password bytes as stored in the file's encoding; any byte value is
    // allowed, bytes after the 32nd are dropped.
    explicit StandardSecurityHandler(std::string openPassword);
    ~StandardSecurityHandler() override;

    // Copies the dictionary kept by the last successful OnDocumentOpen when
    // firstID is the opened one and versionCode gives the same key (it only
    // decides whether EncryptMetadata counts); ERR_OBJ_NOT_SUPPORTED_OPERATION
    // otherwise.
    void OnDocumentCreate(Object& encryptDict, int versionCode, const std::string& firstID,
                          const std::string& secondID) override;

    // Checks the dictionary, tries the password as user then as owner
    // password and keeps the file key. ERR_PDF_WRONG_PASSWORD when it is
    // neither; ERR_PDF_UNSUPPORTED_FEATURE for V 5 or R 5 and above;
    // ERR_PDF_INCOMPATIBLE_SEC_HANDLER for a filter other than Standard;
    // ERR_PDF_SYNTAX or ERR_PDF_STRUCTURE for a malformed dictionary.
    void OnDocumentOpen(const Object& encryptDict, int versionCode, const std::string& firstID,
                        const std::string& secondID, int v) override;

    // The file key, after checking the crypt filter's Length (5 to 16 bytes
    // or 40 to 128 bits) against it: ERR_NOT_IMPLEMENTED when they differ.
    void GetEncryptionKey(const Object& cryptFilter, std::string& key) override;
    void GetCreatedKey(std::string& key) override;
    // Always ERR_PDF_STRUCTURE: this handler does not process data itself.
    void Decrypt(const Object& cryptFilter, Object& object, const ObjID& id) override;

    // Key length in bits (40 until a file was opened).
    unsigned GetKeyLength() const noexcept { return keyLength_; }
    // P of the opened file; -4 (everything allowed) after the owner password.
    std::int32_t GetPermissions() const noexcept { return permissions_; }
    // True when the last OnDocumentOpen succeeded through the owner password.
    bool IsOwner() const noexcept { return owner_; }

private:
    std::string password_;
    // The UTF-8 form of a typed password when it differs from password_.
    std::string alternative_;
    unsigned keyLength_ = 40;
    std::string fileKey_;
    std::int32_t permissions_ = 0;
    bool opened_ = false;  // the last OnDocumentOpen succeeded
    bool owner_ = false;
    std::shared_ptr<Object> openedDict_;
    int openedVersion_ = -1;
    int openedRevision_ = 0;
    bool openedEncryptMetadata_ = true;
    std::string openedID_;
};

}  // namespace Corvane::Varn::COS
