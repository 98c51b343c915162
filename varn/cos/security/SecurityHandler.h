#pragma once
// The interface through which a file container authenticates an encrypted
// file and obtains the keys for its strings and streams.

#include <memory>
#include <string>

namespace Corvane::Varn::COS {

class Object;
struct ObjID;

class SecurityHandler {
public:
    SecurityHandler() = default;
    SecurityHandler(const SecurityHandler&) = delete;
    SecurityHandler& operator=(const SecurityHandler&) = delete;
    virtual ~SecurityHandler();

    // Fills encryptDict (an empty object) with the Encrypt dictionary of a new
    // file of the given version code (0 to 7 for "1.0" to "1.7") and first
    // file identifier.
    virtual void OnDocumentCreate(Object& encryptDict, int versionCode, const std::string& firstID,
                                  const std::string& secondID) = 0;

    // Authenticates against the Encrypt dictionary of an opened file and
    // computes its file key; v is the dictionary's V as the container read it.
    virtual void OnDocumentOpen(const Object& encryptDict, int versionCode, const std::string& firstID,
                                const std::string& secondID, int v) = 0;

    // The key for data of one crypt filter (V 4).
    virtual void GetEncryptionKey(const Object& cryptFilter, std::string& key) = 0;

    // The file key (V below 4, and for files being created).
    virtual void GetCreatedKey(std::string& key) = 0;

    // Takes over the data of a crypt filter whose method is "None", when
    // encrypting as well as when decrypting.
    virtual void Decrypt(const Object& cryptFilter, Object& object, const ObjID& id) = 0;
};

using SecurityHandlerPtr = std::shared_ptr<SecurityHandler>;

}  // namespace Corvane::Varn::COS
