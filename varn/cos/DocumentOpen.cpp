// Opening an existing file: header, cross-reference data, version and the
// security handler's authentication.

#include <algorithm>

#include "bast/Progress.h"
#include "varn/Errors.h"
#include "varn/cos/Document.h"
#include "varn/cos/DocumentInternal.h"
#include "varn/cos/Reader.h"
#include "varn/cos/Services.h"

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

// A header this close to the start may have offsets that count from it
// (bytes put before the file by a mail or web gateway).
constexpr std::int64_t kHeaderWindow = 1024;

// The file seen from its header on: lets a file whose offsets count from a
// displaced header be loaded as it was written. Read-only.
class FromHeader final : public IO::Stream {
public:
    FromHeader(IO::StreamPtr whole, std::int64_t offset) : whole_(std::move(whole)), offset_(offset) {}

    std::uint8_t GetChar(std::int64_t position) override { return whole_->GetChar(Map(position)); }
    std::uint32_t GetChars(std::int64_t position, std::uint32_t count, void* buffer) override
    {
        return whole_->GetChars(Map(position), count, buffer);
    }
    void GetChars(std::int64_t position, std::uint32_t count, std::string& out) override
    {
        whole_->GetChars(Map(position), count, out);
    }
    std::int64_t GetSize() const override { return whole_->GetSize() - offset_; }
    std::int64_t FindString(const std::string& needle, std::int64_t from, std::int64_t to, int direction) override
    {
        const std::int64_t found =
            whole_->FindString(needle, std::max<std::int64_t>(from, 0) + offset_, to < 0 ? -1 : to + offset_, direction);
        return found < offset_ ? -1 : found - offset_;
    }
    void PutChar(std::int64_t, std::uint8_t) override { Refuse(); }
    void PutChars(std::int64_t, const void*, std::uint32_t) override { Refuse(); }
    void PutChars(std::int64_t, const std::string&) override { Refuse(); }
    bool IsReadOnly() const override { return true; }
    bool Resize(std::int64_t, std::uint8_t) override { Refuse(); }

private:
    // A negative position stays negative, so that the whole stream refuses it.
    std::int64_t Map(std::int64_t position) const { return position < 0 ? position : position + offset_; }
    [[noreturn]] static void Refuse()
    {
        CORVANE_THROW(ERR_FILE_READ_ONLY, "Corvane::Varn::COS::Document::FromHeader");
    }

    IO::StreamPtr whole_;
    std::int64_t offset_;
};

}  // namespace

Document::Document(IO::StreamPtr stream_, bool strict_, std::shared_ptr<SecurityHandler> handler,
                   std::int32_t maxUndoSteps_, const DocumentOptions& options_, Bast::ProgressMonitor* progress)
    : strict(strict_),
      table(options_.reuseFreeNumbers, maxUndoSteps_),
      stream(std::move(stream_)),
      options(options_),
      encryption(std::move(handler), strict_)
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
    // A tolerant open goes on without a header when a catalog turns up: the
    // version then comes from the catalog, else it is 1.4.
    const bool headerless = headerPos < 0;
    if (headerless && strict) CORVANE_THROW(ERR_PDF_STRUCTURE, kCtor, L"%PDF-");
    state.headerOffsetNonZero = headerPos > 0;
    state.headerOffset = headerPos > 0 ? headerPos : 0;
    std::int32_t headerVersion = 4;
    if (!headerless) {
        if (headerPos + 8 > stream->GetSize()) CORVANE_THROW(ERR_PDF_SYNTAX, kCtor);
        std::string versionText;
        stream->GetChars(headerPos + 5, 3, versionText);
        // A tolerant open reads 2.x files too; a strict one takes "1." only.
        if (versionText[1] != '.' || (versionText[0] != '1' && (strict || versionText[0] != '2')))
            CORVANE_THROW(ERR_PDF_SYNTAX, kCtor, Bast::ToWStr(versionText));
        headerVersion = strict ? GetVersionInt(versionText) : LenientVersion(versionText);
        if (headerVersion < 0) CORVANE_THROW(ERR_WRONG_PARAM, kCtor, Bast::ToWStr(versionText));
    }

    try {
        LoadTable(headerPos, progress);
    } catch (const Bast::Errors&) {
        if (headerless) CORVANE_THROW(ERR_PDF_STRUCTURE, kCtor, L"%PDF-");
        throw;
    }

    // The provisional version, for the security handler when the catalog can
    // only be read after decryption (a compressed catalog of an encrypted file).
    state.versionCode = headerVersion;
    state.headerVersionCode = headerless ? -1 : headerVersion;
    if (state.useXRefStreams && state.versionCode < 5) state.versionCode = 5;
    bool versionSettled = false;
    if (rootId.IsValid()) {
        const ObjectTable::Entry* root = table.Find(rootId.number);
        const bool compressed = root && root->container != 0;
        if (!encryptObject || !compressed) {
            SettleVersion(headerVersion, false);
            versionSettled = true;
        }
    }

    SetUpDecryption();
    decryptionReady = true;
    AddEntriesOfFoundObjectStreams();

    if (!rootId.IsValid()) CORVANE_THROW(ERR_PDF_STRUCTURE, kCtor, headerless ? L"%PDF-" : L"Root");
    state.hasRoot = true;
    if (!versionSettled) SettleVersion(headerVersion, true);
    if (headerless) {
        // Without a header only a catalog that is really there makes the file a PDF.
        ObjectPtr catalog;
        try {
            catalog = ReadIndirectObjectInternal(rootId, false, true, true);
        } catch (const Bast::Errors& e) {
            if (!CheckErrorCode(e, ERR_OBJECT_NOT_FOUND)) throw;
        }
        if (!catalog || !catalog->IsDictionary()) CORVANE_THROW(ERR_PDF_STRUCTURE, kCtor, L"%PDF-");
    }

    KeepCatalogNumber();
    if (infoId.IsValid()) {
        state.hasInfo = true;
    } else {
        infoId = table.ClaimLowest(true);
    }
    // Reserving a number for a future Info dictionary is no change of the file.
    table.SetModified(false);
}

void Document::KeepCatalogNumber()
{
    if (rootId.IsValid() && table.Find(rootId.number) == nullptr) table.Claim(rootId);
}

void Document::LoadTable(std::int64_t headerPos, Bast::ProgressMonitor* progress)
{
    const std::int64_t shift = strict || headerPos <= 0 || headerPos >= kHeaderWindow ? 0 : HeaderShift(headerPos);
    if (shift > 0) {
        // The table is read through a view that starts at the header, then
        // its offsets are made file offsets. The next save writes a complete
        // table, which names no section with the old offsets.
        IO::StreamPtr whole = stream;
        stream = std::make_shared<FromHeader>(whole, shift);
        try {
            LoadOrScan(progress);
        } catch (...) {
            stream = std::move(whole);
            throw;
        }
        stream = std::move(whole);
        table.ShiftPositions(static_cast<std::uint64_t>(shift));
        for (auto& h : rebuiltHeaders) h += shift;
        state.startXRefOffset = -1;
        return;
    }
    LoadOrScan(progress);
}

void Document::LoadOrScan(Bast::ProgressMonitor* progress)
{
    bool scan = false;
    try {
        CRTLoad(progress);
        // A table whose trailer was lost in a damaged row names no catalog.
        scan = !strict && !rebuilt && !rootId.IsValid();
    } catch (const Bast::Errors&) {
        // What follows "startxref" is no number: the cross-reference data
        // cannot be found.
        if (strict || rebuilt) throw;
        scan = true;
    }
    if (scan) {
        // The file is scanned; a trailer found there may still give the values.
        state.startXRefOffset = -1;
        newestTrailerRead = false;
        table.BeginLoad();
        CRTLoadDamaged(progress);
        table.FinishLoad();
    }
}

std::int64_t Document::HeaderShift(std::int64_t headerPos)
{
    // startxref names a section at a file offset or, counted from the
    // header, at that offset plus the header's position.
    auto sectionAt = [&](std::int64_t offset) {
        if (offset < 0 || offset >= stream->GetSize()) return false;
        try {
            auto reader = MakeReader(stream);
            reader->SetStreamPos(offset);
            auto first = reader->TryRead();
            if (first && first->IsKeyword("xref")) return true;
            std::uint64_t number = 0, generation = 0;
            if (!first || !Detail::ToUnsigned(*first, number)) return false;
            auto second = reader->TryRead();
            if (!second || !Detail::ToUnsigned(*second, generation)) return false;
            auto keyword = reader->TryRead();
            return keyword && keyword->IsKeyword("obj");
        } catch (const Bast::Errors&) {
            return false;
        }
    };
    const std::int64_t pos = stream->FindString("startxref", 0, -1, IO::InputStream::kBackward);
    if (pos < 0) return 0;
    std::int64_t offset = -1;
    try {
        if (pos + 9 >= stream->GetSize()) return 0;
        auto reader = MakeReader(stream);
        reader->SetStreamPos(pos + 9);
        auto number = reader->TryRead();
        if (!number || !Detail::ToSigned(*number, offset)) return 0;
    } catch (const Bast::Errors&) {
        return 0;
    }
    if (offset > INT64_MAX - headerPos) return 0;
    // Writers point startxref at the section's first byte. The reader skips
    // white space, so with a short prefix both readings may find a section:
    // the one that lands on its first byte is the file's own.
    auto startsAt = [&](std::int64_t at) {
        if (at < 0 || at >= stream->GetSize()) return false;
        const std::uint8_t c = stream->GetChar(at);
        return (c == 'x' || (c >= '0' && c <= '9')) && sectionAt(at);
    };
    if (startsAt(offset)) return 0;
    if (startsAt(offset + headerPos)) return headerPos;
    if (sectionAt(offset) || !sectionAt(offset + headerPos)) return 0;
    return headerPos;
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
    if (state.useXRefStreams && v < 5) v = 5;
    state.versionCode = v;
}

void Document::SetUpDecryption()
{
    if (!encryptObject) return;
    ObjectPtr dict = encryptObject;
    if (!strict) {
        // An Encrypt entry that is no dictionary (or names none that reads)
        // encrypts nothing: the file is read as it is, as other readers do.
        try {
            if (dict->IsReference()) dict = ReadIndirectObjectInternal(dict->GetID(), true, false, false);
        } catch (const Bast::Errors&) {
            dict.reset();
        }
        if (!dict || !dict->IsDictionary()) {
            encryptObject.reset();
            return;
        }
    }
    if (!encryption.HasHandler()) CORVANE_THROW(ERR_PDF_NO_SEC_HANDLER, kCtor);
    if (dict->IsReference()) dict = ReadIndirectObjectInternal(dict->GetID(), true, false, false);
    encryption.Open(*dict, state.versionCode, fileId[0], fileId[1]);
}

}  // namespace Corvane::Varn::COS
