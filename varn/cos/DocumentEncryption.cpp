// The file container's encryption: setting up with the security handler,
// decrypting objects read from an encrypted file and encrypting them for
// writing: the walk over strings and stream data, and the choice of cipher
// (the file key for V 1 and 2, a crypt filter for V 4).

#include <vector>

#include "varn/Errors.h"
#include "varn/cos/DocumentEncryption.h"
#include "varn/cos/ObjectSource.h"
#include "varn/cos/security/ObjectEncryption.h"
#include "varn/cos/security/SecurityHandler.h"

namespace Corvane::Varn::COS {

namespace {

// Errors of the walk name the container operations callers see.
constexpr const char* kDecrypt = "Corvane::Varn::COS::Document::DecryptObjectData";
constexpr const char* kEncrypt = "Corvane::Varn::COS::Document::EncryptObjectData";

// Setting up is a step of the container's two constructors, whose name its
// errors carry.
constexpr const char* kConstructor = "Corvane::Varn::COS::Document::Document";

const char* Fn(bool decrypt) { return decrypt ? kDecrypt : kEncrypt; }

}  // namespace

DocumentEncryption::DocumentEncryption(std::shared_ptr<SecurityHandler> handler, bool strict)
    : handler_(std::move(handler)), strict_(strict)
{
}

ObjectPtr DocumentEncryption::Create(std::int32_t versionCode, const std::string& fileId1, const std::string& fileId2)
{
    auto dict = NewDictionary();
    handler_->OnDocumentCreate(*dict, versionCode, fileId1, fileId2);
    auto v = dict->GetDictionary().Get("V");
    if (!v || !v->IsNumber()) CORVANE_THROW(ERR_INCONSISTENCY, kConstructor);
    const auto vv = v->ToInt();
    if (vv < 1 || vv > 4) CORVANE_THROW(ERR_INCONSISTENCY, kConstructor, Bast::ToWStr(static_cast<long long>(vv)));
    if ((versionCode < 4 && vv > 2) || (versionCode < 5 && vv == 4)) CORVANE_THROW(ERR_PDF_UNSUPPORTED_FEATURE, kConstructor);
    cryptVersion_ = static_cast<std::uint8_t>(vv);
    // A new file takes the handler's dictionary as it is: metadata that it
    // leaves in the clear is written in the clear, as it is read.
    encryptMetadata_ = true;
    if (vv == 4) {
        ReadCryptFilterNames(*dict, kConstructor);
        if (auto em = dict->GetDictionary().Get("EncryptMetadata"); em && em->IsBoolean())
            encryptMetadata_ = em->ToBoolean();
    } else {
        handler_->GetCreatedKey(encryptionKey_);
    }
    return dict;
}

void DocumentEncryption::Open(const Object& dict, std::int32_t versionCode, const std::string& fileId1,
                              const std::string& fileId2)
{
    if (!dict.IsDictionary()) CORVANE_THROW(ERR_PDF_STRUCTURE, kConstructor, L"Encrypt");
    const auto& d = dict.GetDictionary();
    std::int64_t v = 0;
    if (auto value = d.Get("V")) {
        if (!value->IsNumber()) CORVANE_THROW(ERR_PDF_SYNTAX, kConstructor, L"V");
        v = value->ToInt();
        // V 5 (AES-256, revisions 5 and 6) is a known method this library
        // does not implement, not a malformed dictionary. A file that leaves
        // its strings and streams plain and encrypts only its embedded files
        // (they ask for the password when opened) is read without one, as
        // other readers read it; an attachment of it stays unreadable.
        if (v == 5) {
            ReadCryptFilterNames(dict, kConstructor);
            if (stmF_ != "Identity" || strF_ != "Identity")
                CORVANE_THROW(ERR_PDF_UNSUPPORTED_FEATURE, kConstructor, L"V", L"5");
            cryptVersion_ = 5;
            return;
        }
        if (v < 1 || v > 4) CORVANE_THROW(ERR_PDF_SYNTAX, kConstructor, L"V", Bast::ToWStr(static_cast<long long>(v)));
        if (strict_ && ((versionCode < 4 && v > 2) || (versionCode < 5 && v == 4)))
            CORVANE_THROW(ERR_PDF_UNSUPPORTED_FEATURE, kConstructor, L"V");
    }
    cryptVersion_ = static_cast<std::uint8_t>(v);
    if (v == 4) {
        ReadCryptFilterNames(dict, kConstructor);
        if (eff_ != stmF_) CORVANE_THROW(ERR_NOT_IMPLEMENTED, kConstructor, L"EFF");
        if (auto em = d.Get("EncryptMetadata"); em && em->IsBoolean()) encryptMetadata_ = em->ToBoolean();
    }
    handler_->OnDocumentOpen(dict, versionCode, fileId1, fileId2, static_cast<int>(v));
    if (v != 4) handler_->GetCreatedKey(encryptionKey_);
}

void DocumentEncryption::ReadCryptFilterNames(const Object& dict, const char* function)
{
    const auto& d = dict.GetDictionary();
    if (auto cf = d.Get("CF")) {
        if (!cf->IsDictionary()) CORVANE_THROW(ERR_PDF_SYNTAX, function, L"CF");
        cryptFilters_ = cf;
    } else if (!strict_) {
        // Without a CF dictionary, StdCF is read as other readers read it:
        // RC4 with the file key (the Encrypt dictionary's Length). The
        // dictionary itself is left as it is and written back so.
        auto stdCF = NewDictionary();
        stdCF->GetDictionary().Set("CFM", NewName("V2"));
        auto implied = NewDictionary();
        implied->GetDictionary().Set("StdCF", stdCF);
        cryptFilters_ = implied;
    }
    auto name = [&](const char* key, std::string& out) {
        auto v = d.Get(key);
        if (!v) return false;
        if (!v->IsName()) CORVANE_THROW(ERR_PDF_SYNTAX, function, Bast::ToWStr(key));
        out = v->Text();
        return true;
    };
    name("StmF", stmF_);
    name("StrF", strF_);
    if (!name("EFF", eff_)) eff_ = stmF_;
}

bool DocumentEncryption::SameKeys(const DocumentEncryption& other) const noexcept
{
    return encryptionKey_ == other.encryptionKey_ && cryptVersion_ == other.cryptVersion_ && stmF_ == other.stmF_ &&
           strF_ == other.strF_ && encryptMetadata_ == other.encryptMetadata_ && handler_ == other.handler_;
}

void DocumentEncryption::Crypt(Object& root, const ObjID& id, bool decrypt, ObjectSource& source)
{
    // Iterative: nesting depth comes from the file. Arrays go element by
    // element, dictionaries value by value, and a stream's dictionary before
    // its data, so a failing walk leaves a prefix processed. The list holds
    // owners: settling a stream's crypt filter removes Filter and DecodeParms
    // entries, and no value may go away while it waits here.
    struct Step {
        ObjectPtr owner;
        Object* object;
        bool streamData;  // the data of a stream whose dictionary is done
    };
    std::vector<Step> pending;
    std::vector<ObjectPtr> children;
    auto pushChildren = [&] {
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (*it) pending.push_back({*it, it->get(), false});
        children.clear();
    };
    auto cryptStreamData = [&](Object& o) {
        if (cryptVersion_ >= 4) {
            // Also for empty data: a Crypt filter left in the chain would
            // reach the decoders.
            const std::string filter = decrypt ? StreamCryptFilterForDecrypt(o) : StreamCryptFilterForEncrypt(o, source);
            if (!o.Text().empty()) CryptData(o.Text(), id, decrypt, filter, &o);
        } else if (!o.Text().empty()) {
            CryptData(o.Text(), id, decrypt, std::string(), &o);
        }
    };
    auto visit = [&](Object& o, const ObjectPtr& owner) {
        switch (o.GetKind()) {
        case Object::Kind::Array:
            for (const auto& e : o.GetArray()) children.push_back(e);
            pushChildren();
            break;
        case Object::Kind::Dictionary: {
            // A signature's Contents is stored plain in encrypted files: the
            // signed byte ranges are computed around its bytes as they stand.
            const auto& d = o.GetDictionary();
            const auto type = d.Get("Type");
            const bool signature = (type && (type->IsName("Sig") || type->IsName("DocTimeStamp"))) ||
                                   (!type && d.Get("ByteRange") && d.Get("Contents"));
            for (const auto& e : d)
                if (!signature || e.key != "Contents") children.push_back(e.value);
            pushChildren();
            break;
        }
        case Object::Kind::Stream: {
            // Cross-reference streams are never encrypted.
            auto type = o.GetDictionary().Get("Type");
            if (type && type->IsName("XRef")) break;
            pending.push_back({owner, &o, true});
            for (const auto& e : o.GetDictionary()) children.push_back(e.value);
            pushChildren();
            break;
        }
        case Object::Kind::String:
            if (!o.Text().empty()) CryptData(o.Text(), id, decrypt, strF_, &o);
            break;
        default:
            break;
        }
    };
    visit(root, nullptr);
    while (!pending.empty()) {
        const Step step = std::move(pending.back());
        pending.pop_back();
        if (step.streamData) cryptStreamData(*step.object);
        else visit(*step.object, step.owner);
    }
}

void DocumentEncryption::CryptData(std::string& data, const ObjID& id, bool decrypt, const std::string& filterName,
                                   Object* object)
{
    const char* fn = Fn(decrypt);
    if (cryptVersion_ == 0 || cryptVersion_ == 3) CORVANE_THROW(ERR_PDF_UNSUPPORTED_FEATURE, fn, L"V");
    if (cryptVersion_ > 5) CORVANE_THROW(ERR_INCONSISTENCY, fn, L"V");
    if (cryptVersion_ == 5) {
        // Only the plain filter is known here (see Open).
        if (filterName == "Identity") return;
        CORVANE_THROW(ERR_PDF_UNSUPPORTED_FEATURE, fn, L"V", L"5");
    }
    if (cryptVersion_ != 4) {
        Encrypt_Algorithm_3_1(data, encryptionKey_, id, false, decrypt);
        return;
    }
    if (filterName == "Identity") return;
    ObjectPtr cf = cryptFilters_ ? cryptFilters_->GetDictionary().Get(filterName) : nullptr;
    if (!cf || !cf->IsDictionary()) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, Bast::ToWStr(filterName));
    const auto& d = cf->GetDictionary();
    if (strict_) {
        auto type = d.Get("Type");
        if (type && !type->IsName("CryptFilter")) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"Type");
    }
    // An absent CFM is None; one that is no name is no method known here.
    auto cfm = d.Get("CFM");
    const std::string method = !cfm || cfm->IsNull() ? std::string("None") : cfm->IsName() ? cfm->Text() : std::string();
    if (method == "None") {
        // The hook takes the whole object; it is only reached for stream data
        // and strings of the object being walked.
        handler_->Decrypt(*cf, *object, id);
    } else if (method == "V2" || method == "AESV2") {
        std::string key;
        handler_->GetEncryptionKey(*cf, key);
        Encrypt_Algorithm_3_1(data, key, id, method == "AESV2", decrypt);
    } else {
        CORVANE_THROW(ERR_PDF_UNSUPPORTED_FEATURE, fn, method.empty() ? std::wstring(L"CFM") : Bast::ToWStr(method));
    }
}

std::string DocumentEncryption::DefaultStreamFilter(const Object& stream) const
{
    auto type = stream.GetDictionary().Get("Type");
    if (eff_ != stmF_ && type && type->IsName("EmbeddedFile")) return eff_;
    // Metadata streams stay plain when the Encrypt dictionary says so.
    if (!encryptMetadata_ && type && type->IsName("Metadata")) return "Identity";
    return stmF_;
}

std::string DocumentEncryption::StreamCryptFilterForDecrypt(Object& stream)
{
    auto& d = stream.GetDictionary();
    ObjectPtr filter = d.Get("Filter");
    ObjectPtr parms = d.Get("DecodeParms");
    if (!parms) parms = d.Get("DecodeParams");
    if (!filter) return DefaultStreamFilter(stream);
    if (filter->IsName()) {
        if (filter->Text() != "Crypt") return DefaultStreamFilter(stream);
        std::string name = "Identity";
        if (parms) {
            if (!parms->IsDictionary()) CORVANE_THROW(ERR_PDF_SYNTAX, kDecrypt, L"DecodeParms");
            if (auto n = parms->GetDictionary().Get("Name")) {
                if (!n->IsName()) CORVANE_THROW(ERR_PDF_SYNTAX, kDecrypt, L"Name");
                name = n->Text();
            }
        }
        d.Remove("Filter");
        d.Remove("DecodeParms");
        d.Remove("DecodeParams");
        return name;
    }
    if (filter->IsArray()) {
        auto& filters = filter->GetArray();
        if (filters.Empty()) return DefaultStreamFilter(stream);
        if (parms && (!parms->IsArray() || parms->GetArray().Count() != filters.Count()))
            CORVANE_THROW(ERR_PDF_SYNTAX, kDecrypt, L"DecodeParms");
        for (std::size_t i = 1; i < filters.Count(); ++i)
            if (filters.Get(i)->IsName("Crypt")) CORVANE_THROW(ERR_NOT_IMPLEMENTED, kDecrypt, L"Crypt");
        if (!filters.Get(0)->IsName()) CORVANE_THROW(ERR_PDF_SYNTAX, kDecrypt, L"Filter");
        ObjectPtr firstParms = parms ? parms->GetArray().Get(0) : nullptr;
        if (firstParms && !firstParms->IsDictionary() && !firstParms->IsNull())
            CORVANE_THROW(ERR_PDF_SYNTAX, kDecrypt, L"DecodeParms");
        if (!filters.Get(0)->IsName("Crypt")) return DefaultStreamFilter(stream);
        std::string name = "Identity";
        if (firstParms && firstParms->IsDictionary()) {
            if (auto n = firstParms->GetDictionary().Get("Name")) {
                if (!n->IsName()) CORVANE_THROW(ERR_PDF_SYNTAX, kDecrypt, L"Name");
                name = n->Text();
            }
        }
        filters.Erase(0);
        if (parms) parms->GetArray().Erase(0);
        if (filters.Empty()) {
            d.Remove("Filter");
            d.Remove("DecodeParms");
            d.Remove("DecodeParams");
        }
        return name;
    }
    CORVANE_THROW(ERR_PDF_SYNTAX, kDecrypt, L"Filter");
}

std::string DocumentEncryption::StreamCryptFilterForEncrypt(Object& stream, ObjectSource& source)
{
    auto& d = stream.GetDictionary();
    auto resolve = [&](ObjectPtr v) {
        if (v && v->IsReference()) v = source.GetObject(v->GetID());
        return v;
    };
    ObjectPtr filter = resolve(d.Get("Filter"));
    ObjectPtr parms = resolve(d.Get("DecodeParms"));
    if (!parms) parms = resolve(d.Get("DecodeParams"));
    ObjectPtr firstFilter, firstParms;
    if (!filter || filter->IsNull()) return DefaultStreamFilter(stream);
    if (filter->IsName()) {
        firstFilter = filter;
        firstParms = parms;
    } else if (filter->IsArray()) {
        if (filter->GetArray().Empty()) return DefaultStreamFilter(stream);
        firstFilter = resolve(filter->GetArray().Get(0));
        if (!firstFilter || firstFilter->IsNull()) return DefaultStreamFilter(stream);
        if (parms && !parms->IsNull()) {
            if (!parms->IsArray()) CORVANE_THROW(ERR_PDF_SYNTAX, kEncrypt, L"DecodeParms");
            if (!parms->GetArray().Empty()) firstParms = resolve(parms->GetArray().Get(0));
            if (firstParms && !firstParms->IsNull() && !firstParms->IsDictionary())
                CORVANE_THROW(ERR_PDF_SYNTAX, kEncrypt, L"DecodeParms");
        }
    } else {
        CORVANE_THROW(ERR_PDF_SYNTAX, kEncrypt, L"Filter");
    }
    if (!firstFilter->IsName()) CORVANE_THROW(ERR_PDF_SYNTAX, kEncrypt, L"Filter");
    if (firstFilter->Text() != "Crypt") return DefaultStreamFilter(stream);
    if (!firstParms || firstParms->IsNull() || !firstParms->IsDictionary()) return "Identity";
    auto n = firstParms->GetDictionary().Get("Name");
    if (!n || n->IsNull() || n->IsName("Identity")) return "Identity";
    if (!n->IsName()) CORVANE_THROW(ERR_PDF_SYNTAX, kEncrypt, L"Name");
    return DefaultStreamFilter(stream);
}

}  // namespace Corvane::Varn::COS
