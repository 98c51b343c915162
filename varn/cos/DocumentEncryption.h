#pragma once
// The encryption state of one file container: the security handler, the
// method agreed with it (the file key for V 1 and 2, crypt filters for V 4)
// and the walk that decrypts or encrypts the strings and stream data of an
// object. The container holds one and asks it for nothing but these jobs.

#include <cstdint>
#include <memory>
#include <string>

#include "varn/cos/ObjID.h"
#include "varn/cos/Object.h"

namespace Corvane::Varn::COS {

class ObjectSource;
class SecurityHandler;

class DocumentEncryption {
public:
    DocumentEncryption(std::shared_ptr<SecurityHandler> handler, bool strict);

    bool HasHandler() const noexcept { return handler_ != nullptr; }
    const std::shared_ptr<SecurityHandler>& Handler() const noexcept { return handler_; }
    // The Encrypt dictionary's V: 1, 2 or 4 once set up, or 5 for a file
    // that encrypts only its embedded files; 0 before.
    std::uint8_t Version() const noexcept { return cryptVersion_; }
    // True when streams may name crypt filters (V 4 or 5 with a handler).
    bool UsesCryptFilters() const noexcept { return handler_ && cryptVersion_ >= 4; }

    // A new file: the handler fills the Encrypt dictionary, which is returned.
    // V beyond what versionCode allows raises ERR_PDF_UNSUPPORTED_FEATURE.
    ObjectPtr Create(std::int32_t versionCode, const std::string& fileId1, const std::string& fileId2);
    // An opened file: the Encrypt dictionary read from it; the handler
    // authenticates (and raises when it refuses). An AES-256 file whose
    // strings and streams are plain needs no authentication; its encrypted
    // streams (embedded files) raise ERR_PDF_UNSUPPORTED_FEATURE when read.
    void Open(const Object& dict, std::int32_t versionCode, const std::string& fileId1, const std::string& fileId2);

    // Decrypts (or encrypts) every string and stream data of object, which
    // is the indirect object id; signature Contents and cross-reference
    // streams stay plain. source resolves references in a stream's filter
    // keys.
    void Crypt(Object& object, const ObjID& id, bool decrypt, ObjectSource& source);

    // The same handler, method and keys: encrypted bytes of one are right
    // for the other.
    bool SameKeys(const DocumentEncryption& other) const noexcept;

private:
    void ReadCryptFilterNames(const Object& dict, const char* function);
    void CryptData(std::string& data, const ObjID& id, bool decrypt, const std::string& filterName, Object* object);
    std::string StreamCryptFilterForDecrypt(Object& stream);
    std::string StreamCryptFilterForEncrypt(Object& stream, ObjectSource& source);
    std::string DefaultStreamFilter(const Object& stream) const;

    std::shared_ptr<SecurityHandler> handler_;
    bool strict_ = false;
    std::uint8_t cryptVersion_ = 0;
    std::string encryptionKey_;
    ObjectPtr cryptFilters_;
    std::string stmF_ = "Identity";
    std::string strF_ = "Identity";
    std::string eff_ = "Identity";
    bool encryptMetadata_ = true;
};

}  // namespace Corvane::Varn::COS
