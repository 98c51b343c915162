#pragma once
// The key algorithms of the standard security handler, revisions 2 to 4
// (ISO 32000-1 algorithms 2 to 7; numbered 3.2 to 3.7 in the PDF Reference).
//
// Common arguments: keyLength is the file key length in bits (a multiple of 8
// from 40 to 128), revision is R (2 to 4), O and U are the 32-byte entries of
// the Encrypt dictionary, P its permissions, and the first file identifier may
// have any length. Bad arguments raise ERR_WRONG_PARAM; no error text ever
// holds a password or key byte.

#include <cstdint>
#include <string>

namespace Corvane::Varn::COS {

// The 32-byte password padding of the standard.
extern const std::uint8_t kPasswordPadding[32];

// The first 32 bytes of password, completed with the padding.
std::string PadPassword(const std::string& password);

// A copy of bytes with each byte XOR-ed with value.
std::string XorBytes(const std::string& bytes, std::uint8_t value);

// The file key (keyLength / 8 bytes) for a user password.
std::string Encrypt_Algorithm_3_2(const std::string& password, const std::string& firstID, unsigned keyLength,
                                  int revision, const std::string& O, std::int32_t P, bool encryptMetadata);

// U of revision 2 (32 bytes).
std::string Encrypt_Algorithm_3_4(const std::string& userPassword, const std::string& firstID, unsigned keyLength,
                                  int revision, const std::string& O, std::int32_t P, bool encryptMetadata);

// U of revisions 3 and 4: 16 significant bytes, then 16 zero bytes.
std::string Encrypt_Algorithm_3_5(const std::string& userPassword, const std::string& firstID, unsigned keyLength,
                                  int revision, const std::string& O, std::int32_t P, bool encryptMetadata);

// True when password is the user password (3.6) or the owner password (3.7);
// key then receives the file key and is left alone otherwise.
bool Encrypt_Algorithm_3_6(const std::string& password, const std::string& firstID, unsigned keyLength,
                           int revision, const std::string& O, const std::string& U, std::int32_t P,
                           bool encryptMetadata, std::string& key);
bool Encrypt_Algorithm_3_7(const std::string& password, const std::string& firstID, unsigned keyLength,
                           int revision, const std::string& O, const std::string& U, std::int32_t P,
                           bool encryptMetadata, std::string& key);

}  // namespace Corvane::Varn::COS
