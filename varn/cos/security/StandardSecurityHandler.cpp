#include "varn/cos/security/StandardSecurityHandler.h"

#include <openssl/crypto.h>

#include <optional>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/cos/Object.h"
#include "varn/cos/TextString.h"
#include "varn/cos/security/KeyAlgorithms.h"

namespace Corvane::Varn::COS {

SecurityHandler::~SecurityHandler() = default;

namespace {

constexpr std::size_t kMaxPassword = 32;

void Wipe(std::string& s) { OPENSSL_cleanse(s.data(), s.size()); }

// An integer entry (a number without a fraction); a reference or any other
// kind is the wrong type.
std::optional<std::int64_t> GetInteger(const Dictionary& dict, std::string_view key, const char* fn)
{
    const ObjectPtr value = dict.Get(key);
    if (!value) return std::nullopt;
    const std::wstring name = Bast::ToWStr(std::string(key));
    if (!value->IsNumber() || value->Text().find_first_of(".eE") != std::string::npos)
        CORVANE_THROW(ERR_PDF_SYNTAX, fn, name);
    try {
        return value->ToInt();
    } catch (const Bast::Errors&) {
        CORVANE_THROW(ERR_PDF_SYNTAX, fn, name);
    }
}

const Object* GetOfKind(const Dictionary& dict, std::string_view key, Object::Kind kind, const char* fn)
{
    const ObjectPtr value = dict.Get(key);
    if (!value) return nullptr;
    if (!value->Is(kind)) CORVANE_THROW(ERR_PDF_SYNTAX, fn, Bast::ToWStr(std::string(key)));
    return value.get();
}

// A key length in bits, from a Length counted in bits (40 to 128, whole
// bytes) or, as crypt filters of some writers have it, in bytes (5 to 16).
unsigned KeyBits(std::int64_t length, bool bytesAllowed, const char* fn)
{
    if (bytesAllowed && length >= 5 && length <= 16) return static_cast<unsigned>(length * 8);
    if (length >= 40 && length <= 128 && length % 8 == 0) return static_cast<unsigned>(length);
    CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"Length", Bast::ToWStr(static_cast<long long>(length)));
}

}  // namespace

std::string PasswordFromText(const std::wstring& text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size() && bytes.size() < kMaxPassword; ++i) {
        const auto c = static_cast<std::uint32_t>(text[i]);
        std::string code;
        // Surrogates and values beyond Unicode have no code anywhere; keep
        // them away from the encoder, whose error would name the character.
        if (c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF)) code = TextStringEncode(std::wstring(1, text[i]));
        if (code.size() == 1)
            bytes += code[0];
        else if (c <= 0xFF)
            bytes += static_cast<char>(c);
        else {
            Wipe(bytes);
            CORVANE_THROW(ERR_CANNOT_MAP_CHARACTER, "Corvane::Varn::COS::PasswordFromText");
        }
    }
    return bytes;
}

StandardSecurityHandler::StandardSecurityHandler(const std::wstring& openPassword)
{
    // The standard asks for PDFDocEncoding, but writers that take a password
    // in another script (and some that take any text) store its UTF-8 bytes:
    // both forms are tried, the standard one first.
    std::string utf8;
    try {
        Bast::U16ToU8(openPassword, utf8);
    } catch (const Bast::Errors&) {
        Wipe(utf8);
        utf8.clear();
    }
    if (utf8.size() > kMaxPassword) {
        OPENSSL_cleanse(utf8.data() + kMaxPassword, utf8.size() - kMaxPassword);
        utf8.resize(kMaxPassword);
    }
    try {
        password_ = PasswordFromText(openPassword);
        if (utf8 != password_) alternative_ = std::move(utf8);
        else Wipe(utf8);
    } catch (const Bast::Errors&) {
        // No PDFDocEncoding form: the UTF-8 bytes alone, unless the text has
        // none either (a lone surrogate).
        if (utf8.empty()) throw;
        password_ = std::move(utf8);
    }
}

StandardSecurityHandler::StandardSecurityHandler(std::string openPassword) : password_(std::move(openPassword))
{
    if (password_.size() > kMaxPassword) {
        OPENSSL_cleanse(password_.data() + kMaxPassword, password_.size() - kMaxPassword);
        password_.resize(kMaxPassword);
    }
}

StandardSecurityHandler::~StandardSecurityHandler()
{
    Wipe(password_);
    Wipe(alternative_);
    Wipe(fileKey_);
}

void StandardSecurityHandler::OnDocumentOpen(const Object& encryptDict, int versionCode, const std::string& firstID,
                                             const std::string& /*secondID*/, int v)
{
    static const char* const fn = "Corvane::Varn::COS::StandardSecurityHandler::OnDocumentOpen";
    CORVANE_GUARD_BEGIN
    openedDict_ = std::make_shared<Object>(encryptDict);
    openedVersion_ = versionCode;
    openedID_ = firstID;
    opened_ = false;
    owner_ = false;
    if (!encryptDict.IsDictionary()) CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"Encrypt");
    const Dictionary& dict = encryptDict.GetDictionary();

    if (!dict.Get("Filter")) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"Filter");
    const Object* filter = GetOfKind(dict, "Filter", Object::Kind::Name, fn);
    if (filter->Text().empty()) CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"Filter");
    if (versionCode >= 3) GetOfKind(dict, "SubFilter", Object::Kind::Name, fn);
    if (filter->Text() != "Standard")
        CORVANE_THROW(ERR_PDF_INCOMPATIBLE_SEC_HANDLER, fn, Bast::ToWStr(filter->Text()));

    // Revision and version first: AES-256 files (V 5, R 5 or 6) have a
    // Length of 256, which is no error of theirs.
    // A dictionary without R (which the standard requires) gets the revision
    // that its V implies, and its password is checked as for that revision:
    // accepting any password would decrypt into noise.
    std::optional<std::int64_t> r = GetInteger(dict, "R", fn);
    if (!r && v >= 0 && v <= 4) r = v <= 1 ? 2 : v <= 3 ? 3 : 4;
    if (!r) CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"R");
    if (*r >= 5 || v >= 5)
        CORVANE_THROW(ERR_PDF_UNSUPPORTED_FEATURE, fn, L"R", Bast::ToWStr(static_cast<long long>(*r)), L"V",
                      Bast::ToWStr(v));
    if (*r < 2) CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"R", Bast::ToWStr(static_cast<long long>(*r)));
    const int revision = static_cast<int>(*r);

    unsigned keyLength = keyLength_;
    if (const std::optional<std::int64_t> length = GetInteger(dict, "Length", fn)) {
        keyLength = KeyBits(*length, false, fn);
    } else if (v == 4) {
        // Length is only defined for V 2 and 3; with crypt filters the key
        // length is the filters' (128 bits unless they say otherwise).
        keyLength = 128;
        const Object* cf = GetOfKind(dict, "CF", Object::Kind::Dictionary, fn);
        const Object* stmF = GetOfKind(dict, "StmF", Object::Kind::Name, fn);
        if (cf != nullptr && stmF != nullptr) {
            const ObjectPtr filterDict = cf->GetDictionary().Get(stmF->Text());
            if (filterDict && filterDict->IsDictionary())
                if (const auto l = GetInteger(filterDict->GetDictionary(), "Length", fn)) keyLength = KeyBits(*l, true, fn);
        }
    }

    const Object* o = GetOfKind(dict, "O", Object::Kind::String, fn);
    const Object* u = GetOfKind(dict, "U", Object::Kind::String, fn);
    if (o == nullptr || o->Text().size() != 32) CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"O");
    if (u == nullptr || u->Text().size() != 32) CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"U");

    std::int32_t permissions = 0;
    if (const std::optional<std::int64_t> p = GetInteger(dict, "P", fn))
        permissions = static_cast<std::int32_t>(static_cast<std::uint32_t>(*p & 0xFFFFFFFF));

    // EncryptMetadata came with PDF 1.5 and revision 4; a revision-4 file
    // whose header says less still means what it says.
    bool encryptMetadata = true;
    if (versionCode >= 5 || revision >= 4)
        if (const Object* em = GetOfKind(dict, "EncryptMetadata", Object::Kind::Boolean, fn))
            encryptMetadata = em->ToBoolean();
    openedRevision_ = revision;
    openedEncryptMetadata_ = encryptMetadata;

    const bool agree = (revision == 2 && (v == 0 || v == 1)) || (revision == 3 && v >= 1 && v <= 3) ||
                       (revision == 4 && v == 4);
    if (!agree) CORVANE_THROW(ERR_PDF_SYNTAX, fn, Bast::ToWStr(revision), Bast::ToWStr(v));

    // Every form of the password as the user password first, then as the
    // owner password.
    std::string key;
    bool owner = false;
    bool found = false;
    for (const std::string* password : {&password_, &alternative_}) {
        if (password == &alternative_ && alternative_.empty()) continue;
        found = Encrypt_Algorithm_3_6(*password, firstID, keyLength, revision, o->Text(), u->Text(), permissions,
                                      encryptMetadata, key);
        if (found) break;
    }
    for (const std::string* password : {&password_, &alternative_}) {
        if (found) break;
        if (password == &alternative_ && alternative_.empty()) continue;
        found = owner = Encrypt_Algorithm_3_7(*password, firstID, keyLength, revision, o->Text(), u->Text(),
                                              permissions, encryptMetadata, key);
    }
    if (!found) CORVANE_THROW(ERR_PDF_WRONG_PASSWORD, fn);
    Wipe(fileKey_);
    fileKey_ = std::move(key);
    keyLength_ = keyLength;
    permissions_ = owner ? -4 : permissions;
    owner_ = owner;
    opened_ = true;
    VARN_GUARD_END(fn)
}

void StandardSecurityHandler::OnDocumentCreate(Object& encryptDict, int versionCode, const std::string& firstID,
                                               const std::string& /*secondID*/)
{
    static const char* const fn = "Corvane::Varn::COS::StandardSecurityHandler::OnDocumentCreate";
    // Only a successful open gives a key to go with the kept dictionary. A
    // new file may have another version (a save that switches to
    // cross-reference streams needs 1.5) as long as the key comes out the
    // same: the version only decides whether EncryptMetadata is read.
    if (!opened_ || !openedDict_ || firstID != openedID_) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    if (versionCode != openedVersion_) {
        bool encryptMetadata = true;
        if (versionCode >= 5 || openedRevision_ >= 4)
            if (auto em = openedDict_->GetDictionary().Get("EncryptMetadata"); em && em->IsBoolean())
                encryptMetadata = em->ToBoolean();
        if (encryptMetadata != openedEncryptMetadata_) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    }
    encryptDict = *openedDict_;
}

void StandardSecurityHandler::GetEncryptionKey(const Object& cryptFilter, std::string& key)
{
    static const char* const fn = "Corvane::Varn::COS::StandardSecurityHandler::GetEncryptionKey";
    if (!cryptFilter.IsDictionary()) CORVANE_THROW(ERR_PDF_SYNTAX, fn, L"crypt filter");
    unsigned bits = keyLength_;
    if (const std::optional<std::int64_t> length = GetInteger(cryptFilter.GetDictionary(), "Length", fn))
        bits = KeyBits(*length, true, fn);
    if (bits != keyLength_) CORVANE_THROW(ERR_NOT_IMPLEMENTED, fn, Bast::ToWStr(bits), Bast::ToWStr(keyLength_));
    key = fileKey_;
    // A revision-4 key shorter than 128 bits is completed with zero bytes to
    // 16 before the object keys are made from it, as Acrobat reads such files
    // (InDesign writes them); taken as it is, every stream reads as noise.
    if (openedRevision_ == 4 && key.size() < 16) key.resize(16, '\0');
}

void StandardSecurityHandler::GetCreatedKey(std::string& key) { key = fileKey_; }

void StandardSecurityHandler::Decrypt(const Object& /*cryptFilter*/, Object& /*object*/, const ObjID& /*id*/)
{
    CORVANE_THROW(ERR_PDF_STRUCTURE, "Corvane::Varn::COS::StandardSecurityHandler::Decrypt");
}

}  // namespace Corvane::Varn::COS
