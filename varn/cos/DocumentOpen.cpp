// Opening an existing file: header, cross-reference data, version and the
// security handler's authentication.

#include <algorithm>

#include "bast/Progress.h"
#include "varn/Errors.h"
#include "varn/cos/Document.h"
#include "varn/cos/DocumentInternal.h"
#include "varn/cos/Reader.h"
#include "varn/cos/Services.h"
#include "varn/cos/security/SecurityHandler.h"

namespace Corvane::Varn::COS {

namespace {

constexpr const char* kCtor = "Corvane::Varn::COS::Document::Document";

// The code of a version text; versions after 1.7 (1.8, 1.9 and 2.x) are read
// as 1.7, whose syntax they share. -1 for anything else.
std::int32_t LenientVersion(std::string_view text)
{
    if (text.size() != 3 || text[1] != '.' || text[2] < '0' || text[2] > '9') return -1;
    if (text[0] == '1') return std::min(text[2] - '0', 7);
    if (text[0] == '2') return 7;
    return -1;
}

}  // namespace

Document::Document(IO::StreamPtr stream_, bool strict_, std::shared_ptr<SecurityHandler> handler,
                   std::int32_t maxUndoSteps_, const DocumentOptions& options_, Bast::ProgressMonitor* progress)
    : strict(strict_),
      stream(std::move(stream_)),
      versionCode(7),
      options(options_),
      securityHandler(std::move(handler)),
      maxUndoSteps(maxUndoSteps_)
{
    if (!stream || stream->GetSize() <= 0) CORVANE_THROW(ERR_WRONG_PARAM, kCtor);
    documentId = GetDocumentID();
    try {
        CORVANE_GUARD_BEGIN
        Open(progress);
        VARN_GUARD_END(kCtor)
    } catch (...) {
        ReleaseDocumentID(documentId);
        throw;
    }
}

void Document::Open(Bast::ProgressMonitor* progress)
{
    const std::int64_t headerPos = stream->FindString("%PDF-", 0, -1, IO::InputStream::kForward);
    if (headerPos < 0) CORVANE_THROW(ERR_PDF_STRUCTURE, kCtor, L"%PDF-");
    headerOffsetNonZero = headerPos > 0;
    if (headerPos + 8 > stream->GetSize()) CORVANE_THROW(ERR_PDF_SYNTAX, kCtor);
    std::string versionText;
    stream->GetChars(headerPos + 5, 3, versionText);
    if (versionText[1] != '.' || (versionText[0] != '1' && versionText[0] != '2'))
        CORVANE_THROW(ERR_PDF_SYNTAX, kCtor, Bast::ToWStr(versionText));
    std::int32_t headerVersion = strict ? -1 : LenientVersion(versionText);
    if (strict) headerVersion = GetVersionInt(versionText);
    if (headerVersion < 0) CORVANE_THROW(ERR_WRONG_PARAM, kCtor, Bast::ToWStr(versionText));

    CRTLoad(progress);

    // The provisional version, for the security handler when the catalog can
    // only be read after decryption (a compressed catalog of an encrypted file).
    versionCode = headerVersion;
    if (useXRefStreams && versionCode < 5) versionCode = 5;
    bool versionSettled = false;
    if (rootId.IsValid()) {
        const auto i = FindEntry(rootId.number);
        const bool compressed = i != entries.size() && entries[i].container != 0;
        if (!encryptObject || !compressed) {
            SettleVersion(headerVersion, false);
            versionSettled = true;
        }
    }

    SetUpDecryption();
    decryptionReady = true;
    AddEntriesOfFoundObjectStreams();

    if (!rootId.IsValid()) CORVANE_THROW(ERR_PDF_STRUCTURE, kCtor, L"Root");
    hasRoot = true;
    if (!versionSettled) SettleVersion(headerVersion, true);

    if (infoId.IsValid()) {
        hasInfo = true;
    } else {
        infoId = CRTGetFreeEntry(options.reuseFreeNumbers);
    }
    // Reserving a number for a future Info dictionary is no change of the file.
    modified = false;
}

void Document::SettleVersion(std::int32_t headerVersion, bool decryptionSetUp)
{
    // The catalog is read also below 1.4, where it cannot change the version:
    // an unreadable catalog must fail the opening rather than show an empty
    // document. Only a catalog that is missing altogether is tolerated here
    // (reading it later yields the default catalog).
    ObjectPtr catalog;
    try {
        catalog = ReadIndirectObjectInternal(rootId, true, true, false);
    } catch (const Bast::Errors& e) {
        if (!strict && !repairTried && !rebuilt && TryRepair()) {
            SettleVersion(headerVersion, decryptionSetUp);
            return;
        }
        if (!CheckErrorCode(e, ERR_OBJECT_NOT_FOUND)) throw;
    }
    std::int32_t v = headerVersion;
    if (catalog && headerVersion >= 4 && catalog->IsDictionary()) {
        auto value = catalog->GetDictionary().Get("Version");
        if (value && value->IsReference()) value = ReadIndirectObjectInternal(value->GetID(), false, true, false);
        if (!value || value->IsNull()) {
            // the header decides
        } else if (value->IsName()) {
            const std::int32_t named = strict ? GetVersionInt(value->Text()) : LenientVersion(value->Text());
            // An unknown version name is ignored: the header still holds.
            if (named >= 0) v = std::max(named, headerVersion);
        } else if (strict) {
            CORVANE_THROW(ERR_PDF_SYNTAX, kCtor, L"Version");
        } else {
            v = 7;
        }
    }
    if (useXRefStreams && v < 5) v = 5;
    versionCode = v;
}

void Document::ReadCryptFilterNames(const Object& dict, const char* function)
{
    const auto& d = dict.GetDictionary();
    if (auto cf = d.Get("CF")) {
        if (!cf->IsDictionary()) CORVANE_THROW(ERR_PDF_SYNTAX, function, L"CF");
        cryptFilters = cf;
    }
    auto name = [&](const char* key, std::string& out) {
        auto v = d.Get(key);
        if (!v) return false;
        if (!v->IsName()) CORVANE_THROW(ERR_PDF_SYNTAX, function, Bast::ToWStr(key));
        out = v->Text();
        return true;
    };
    name("StmF", stmF);
    name("StrF", strF);
    if (!name("EFF", eff)) eff = stmF;
}

void Document::SetUpDecryption()
{
    if (!encryptObject) return;
    if (!securityHandler) CORVANE_THROW(ERR_PDF_NO_SEC_HANDLER, kCtor);
    ObjectPtr dict = encryptObject;
    if (dict->IsReference()) dict = ReadIndirectObjectInternal(dict->GetID(), true, false, false);
    if (!dict->IsDictionary()) CORVANE_THROW(ERR_PDF_STRUCTURE, kCtor, L"Encrypt");
    const auto& d = dict->GetDictionary();

    std::int64_t v = 0;
    if (auto value = d.Get("V")) {
        if (!value->IsNumber()) CORVANE_THROW(ERR_PDF_SYNTAX, kCtor, L"V");
        v = value->ToInt();
        // V 5 (AES-256, revisions 5 and 6) is a known method this library
        // does not implement, not a malformed dictionary.
        if (v == 5) CORVANE_THROW(ERR_PDF_UNSUPPORTED_FEATURE, kCtor, L"V", L"5");
        if (v < 1 || v > 4) CORVANE_THROW(ERR_PDF_SYNTAX, kCtor, L"V", Bast::ToWStr(static_cast<long long>(v)));
        if (strict && ((versionCode < 4 && v > 2) || (versionCode < 5 && v == 4)))
            CORVANE_THROW(ERR_PDF_UNSUPPORTED_FEATURE, kCtor, L"V");
    }
    cryptVersion = static_cast<std::uint8_t>(v);
    if (v == 4) {
        ReadCryptFilterNames(*dict, kCtor);
        if (eff != stmF) CORVANE_THROW(ERR_NOT_IMPLEMENTED, kCtor, L"EFF");
        if (auto em = d.Get("EncryptMetadata"); em && em->IsBoolean()) encryptMetadata = em->ToBoolean();
    }
    securityHandler->OnDocumentOpen(*dict, versionCode, fileId[0], fileId[1], static_cast<int>(v));
    if (v != 4) securityHandler->GetCreatedKey(encryptionKey);
}

}  // namespace Corvane::Varn::COS
