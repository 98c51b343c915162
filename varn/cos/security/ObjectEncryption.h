#pragma once
// Encryption of one string or stream of an encrypted PDF file with the key of
// its indirect object (ISO 32000-1 algorithm 1; 3.1 and 3.1a in the PDF
// Reference): RC4, or AES-128 in CBC mode with a 16-byte vector in front and
// the padding of the AESV2 crypt filter method.

#include <string>

#include "varn/cos/ObjID.h"

namespace Corvane::Varn::COS {

// The object key: MD5 of the file key, the low three bytes of the object
// number and the low two of the generation (lowest first), and for AES the
// salt "sAlT". RC4 keeps min(n + 5, 16) bytes; AES always the whole 16-byte
// digest, since AESV2 is AES-128 whatever the file key's length.
std::string ComputeObjectKey(const std::string& fileKey, const ObjID& id, bool aes);

// Replaces data by its encryption or decryption. fileKey has 5 to 16 bytes
// (ERR_WRONG_PARAM otherwise). RC4 is its own inverse, so decrypt only matters
// with aes. AES encryption puts a random vector in front; AES decryption of
// data whose length is not a multiple of 16, or that hold the vector only, or
// whose padding is wrong, raises ERR_PDF_OBJECT_DAMAGED and leaves data
// unchanged (a last byte of 0 is tolerated and cuts nothing). Empty data stay
// empty when decrypted. The AES paths borrow the library's work buffer
// (ERR_NOT_INITIALIZED before the library is started).
void Encrypt_Algorithm_3_1(std::string& data, const std::string& fileKey, const ObjID& id, bool aes, bool decrypt);

}  // namespace Corvane::Varn::COS
