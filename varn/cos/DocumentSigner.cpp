// Signing for the file container: the pending signature applied at the next
// save and the validation of signatures the file holds.

#include <algorithm>
#include <cmath>
#include <ctime>
#include <unordered_set>

#include "varn/Errors.h"
#include "varn/cos/DocumentSigner.h"
#include "varn/cos/ObjectSource.h"
#include "varn/cos/TextString.h"
#include "varn/cos/Writer.h"
#include "varn/cos/crypto/SHA1.h"
#include "varn/cos/sign/CertStore.h"
#include "varn/cos/sign/OpenSSLSign.h"

namespace Corvane::Varn::COS {

namespace {

// The pending signature is written and signed as part of the container's
// Finalize, whose name its errors carry.
constexpr const char* kMake = "Corvane::Varn::COS::Document::Finalize";
constexpr const char* kWriteDict = kMake;
constexpr const char* kSign = kMake;
constexpr const char* kValidate = "Corvane::Varn::COS::Document::SigValidate";
constexpr const char* kHash = "Corvane::Varn::COS::Document::SigGetHashOrData";

// Ten characters per ByteRange number keep the patch in place.
constexpr std::uint64_t kMaxRangeValue = 9'999'999'999ull;
// Far above any real PKCS#7 signature; bounds the placeholder a back end's
// estimate can ask for.
constexpr std::uint64_t kMaxSignatureSize = 1u << 20;

// Local time with its distance from UTC, for the signing date.
Date Now()
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    Date d;
    d.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    d.month = static_cast<std::uint8_t>(local.tm_mon + 1);
    d.day = static_cast<std::uint8_t>(local.tm_mday);
    d.hour = static_cast<std::uint8_t>(local.tm_hour);
    d.minute = static_cast<std::uint8_t>(local.tm_min);
    // tm_sec can be 60 in a leap second, which is lowered to 59.
    d.second = static_cast<std::uint8_t>(std::min(local.tm_sec, 59));
    // tm_gmtoff counts seconds east of UTC. 19800 gives 330 minutes, thus 5 hours and 30 minutes;
    // -12600 gives -210, thus -3 and -30. Division truncates toward zero, so both parts carry the
    // same sign.
    const long offset = local.tm_gmtoff / 60;
    d.utOffsetHours = static_cast<std::int8_t>(offset / 60);
    d.utOffsetMinutes = static_cast<std::int8_t>(offset % 60);
    return d;
}

// Records where the watched values of the signature dictionary land.
class WatchTracker final : public Writer::Tracker {
public:
    // Members are initialised in the order of their declaration, so watch must stay declared
    // before starts and lengths: they take their size from it. A start of -1 means that the value
    // has not been written.
    explicit WatchTracker(std::vector<const Object*> watched) : watch(std::move(watched)), starts(watch.size(), -1),
                                                                lengths(watch.size(), 0) {}
    void Track(const Object& object, std::int64_t start, std::int64_t length) override
    {
        // Compares addresses, not values. The three ByteRange placeholders hold the same number
        // and could not be told apart otherwise.
        for (std::size_t i = 0; i < watch.size(); ++i) {
            if (watch[i] == &object) {
                starts[i] = start;
                lengths[i] = length;
            }
        }
    }
    std::vector<const Object*> watch;
    std::vector<std::int64_t> starts;
    std::vector<std::int64_t> lengths;
};

// The numeric kind of an object, as detail for an error.
std::wstring KindText(const Object& o)
{
    return Bast::ToWStr(static_cast<int>(o.GetKind()));
}

// Accepts both letter cases and returns -1 for anything else, including the white space a
// hexadecimal string may contain.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A range that could not be read: the reading error, then this record with
// the range's offset and length and the file size.
void AddRangeRecord(Bast::Errors& e, const ByteRange& range, std::int64_t fileSize)
{
    e.push_back(Bast::Error(ToErrorInfo(ERR_WRONG_FORMAT), kHash, __LINE__, Bast::ToWStr(range.offset),
                            Bast::ToWStr(range.length), Bast::ToWStr(fileSize)));
}

// The file as the validation back end reads the signed ranges from it: a
// read that fails gets the record of the range it lies in, as a range read
// of SigGetHashOrData would.
class RangeReadStream final : public IO::InputStream {
public:
    RangeReadStream(IO::InputStream& inner, const std::vector<ByteRange>& ranges) : inner_(inner), ranges_(ranges) {}

    std::uint8_t GetChar(std::int64_t position) override
    {
        try {
            return inner_.GetChar(position);
        } catch (Bast::Errors& e) {
            // The exception is caught by reference and rethrown as the same object, so the added
            // record travels on with the original errors.
            Tag(e, position);
            throw;
        }
    }
    std::uint32_t GetChars(std::int64_t position, std::uint32_t count, void* buffer) override
    {
        try {
            return inner_.GetChars(position, count, buffer);
        } catch (Bast::Errors& e) {
            Tag(e, position);
            throw;
        }
    }
    void GetChars(std::int64_t position, std::uint32_t count, std::string& out) override
    {
        try {
            inner_.GetChars(position, count, out);
        } catch (Bast::Errors& e) {
            Tag(e, position);
            throw;
        }
    }
    std::int64_t GetSize() const override { return inner_.GetSize(); }
    std::int64_t FindString(const std::string& needle, std::int64_t from, std::int64_t to, int direction) override
    {
        return inner_.FindString(needle, from, to, direction);
    }

private:
    // Adds a record for the first range that contains the start of the failed read; a position
    // outside the ranges adds none. The difference is compared with the length, as offset plus
    // length could overflow for values taken from a file.
    void Tag(Bast::Errors& e, std::int64_t position) const
    {
        for (const ByteRange& r : ranges_) {
            if (position >= r.offset && position - r.offset < r.length) {
                AddRangeRecord(e, r, inner_.GetSize());
                return;
            }
        }
    }
    IO::InputStream& inner_;
    // Held by reference, so the vector has to outlive this stream and must not change while it is
    // in use.
    const std::vector<ByteRange>& ranges_;
};

}  // namespace

// Begins with a fresh Pending, which also drops an earlier dictionary. SetDictionary therefore has
// to be called after this method.
void DocumentSigner::SetPending(const ObjID& id, const SignParams& params)
{
    pending_ = Pending();
    pending_.params = params;
    pending_.id = id;
}

void DocumentSigner::SetDictionary(const Object& dictionary)
{
    pending_.dictionary = std::make_shared<Object>(dictionary);
}

// Builds the dictionary with room for values not yet known. The calls that belong together are
// MakeDictionary, WriteDictionary and Sign, in this order: the first fixes the estimate and the
// placeholders, the second finds out where they landed, the third fills them in.
Object DocumentSigner::MakeDictionary()
{
    if (!pending_.dictionary || !pending_.dictionary->IsDictionary()) CORVANE_THROW(ERR_INCONSISTENCY, kMake);
    const SignParams& params = pending_.params;
    const std::uint64_t n = params.UsesStore() ? CryptoAPIEstimate(params.certificate) : OpenSSLEstimate(params.file);
    // The estimate decides the size of the gap in the file, so zero or an excessive value is
    // refused before anything is allocated or written.
    if (n == 0 || n > kMaxSignatureSize) CORVANE_THROW(ERR_INCONSISTENCY, kMake, Bast::ToWStr(static_cast<unsigned long long>(n)));
    pending_.estimate = n;
    const std::wstring signer = params.UsesStore() ? params.certificate.issuedTo : OpenSSLGetCertIssuedTo(params.file);

    Object dict(*pending_.dictionary);
    auto& d = dict.GetDictionary();
    d.Set("Filter", NewName("Adobe.PPKLite"));
    d.Set("SubFilter", NewName("adbe.pkcs7.detached"));
    auto byteRange = NewArray();
    // The first range starts at offset 0, so this number is final and gets no placeholder.
    byteRange->GetArray().PushBack(NewObject(0));
    // These are plain pointers to values owned by the returned dictionary. They are valid only
    // while it lives and keeps these objects. Positions 0 to 2 are the range numbers, position 3
    // is Contents; WriteDictionary relies on that order.
    placeholders_.clear();
    for (int i = 0; i < 3; ++i) {
        // Written as ten nines, the widest number Sign may put there, so that every allowed value
        // fits over it.
        auto placeholder = NewObject(static_cast<std::uint64_t>(kMaxRangeValue));
        placeholders_.push_back(placeholder.get());
        byteRange->GetArray().PushBack(placeholder);
    }
    d.Set("ByteRange", byteRange);
    d.Set("Name", NewString(TextStringEncode(signer)));
    d.Set("M", NewString(FormatDate(Now())));
    // Two characters for each byte of the estimate, as the signature is later written in
    // hexadecimal. An estimate of 4096 reserves 8192 characters, 8194 with the delimiters.
    auto contents = NewString(std::string(static_cast<std::size_t>(2 * n), '\0'));
    placeholders_.push_back(contents.get());
    d.Set("Contents", contents);
    d.Set("Type", NewName("Sig"));
    return dict;
}

// Writes the dictionary and remembers where the placeholders start, for Sign to patch them in the
// stream.
void DocumentSigner::WriteDictionary(Writer& writer, const Object& dictionary)
{
    if (placeholders_.size() != 4) CORVANE_THROW(ERR_INCONSISTENCY, kWriteDict);
    WatchTracker tracker(placeholders_);
    writer.Write(dictionary, &tracker);
    // A value still at -1 was replaced or skipped on the way to the writer; Sign would then have
    // no place to patch.
    for (std::size_t i = 0; i < 4; ++i)
        if (tracker.starts[i] < 0) CORVANE_THROW(ERR_INCONSISTENCY, kWriteDict);
    contentsStart_ = tracker.starts[3];
    contentsLength_ = tracker.lengths[3];
    // The zero characters must have been written one to one between two delimiters. An escaped or
    // encrypted string would have another length, and the hexadecimal form would no longer fill
    // the gap exactly.
    if (static_cast<std::uint64_t>(contentsLength_) != 2 * pending_.estimate + 2)
        CORVANE_THROW(ERR_INCONSISTENCY, kWriteDict);
    rangeStarts_.assign(tracker.starts.begin(), tracker.starts.begin() + 3);
}

// Patches the ranges, signs the file around Contents and fills the gap. It needs the finished
// file, tail included. On success the pending state is cleared at the end; on failure it is left
// to the caller's rollback.
void DocumentSigner::Sign(IO::Stream& stream)
{
    const std::int64_t size = stream.GetSize();
    const std::int64_t contentsStart = contentsStart_;
    const std::int64_t after = contentsStart + contentsLength_;
    if (contentsStart <= 0 || after > size || rangeStarts_.size() != 3) CORVANE_THROW(ERR_INCONSISTENCY, kSign);
    // The gap covers Contents with its delimiters. If Contents starts at 1000 with an estimate of
    // 4096, the gap ends at 9194; in a file of 12000 bytes the ranges are 0 to 1000 and 2806 bytes
    // from 9194.
    const std::vector<ByteRange> ranges{{0, contentsStart}, {after, size - after}};
    const std::int64_t values[3] = {contentsStart, after, size - after};
    // Must come before signing: the ByteRange numbers lie outside the gap, so their bytes are
    // themselves signed.
    for (int i = 0; i < 3; ++i) {
        if (values[i] < 0 || static_cast<std::uint64_t>(values[i]) > kMaxRangeValue)
            CORVANE_THROW(ERR_OUT_OF_RANGE, kSign, Bast::ToWStr(static_cast<long long>(values[i])));
        std::string text = std::to_string(values[i]);
        // Trailing spaces keep the ten-character width, so 1000 replaces the ten nines without
        // moving a byte; white space between array elements has no meaning.
        text.resize(10, ' ');
        stream.PutChars(rangeStarts_[i], text);
    }

    // The content is read from the stream after the patch, and filling the gap afterwards does not
    // touch the signed bytes.
    const SignedContent content(stream, ranges);
    const std::uint64_t n = pending_.estimate;
    const std::string signature = pending_.params.UsesStore()
                                      ? CryptoAPISign(content, pending_.params.certificate, n)
                                      : OpenSSLSign(content, pending_.params.file, n);
    // A signature larger than the estimate would overwrite the bytes behind the gap, so both sizes
    // are reported instead.
    if (signature.empty() || signature.size() > n)
        CORVANE_THROW(ERR_SMALL_BUFFER, kSign, Bast::ToWStr(static_cast<unsigned long long>(signature.size())),
                      Bast::ToWStr(static_cast<unsigned long long>(n)));
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(static_cast<std::size_t>(2 * n + 2));
    text.push_back('<');
    // High digit first: the byte A7 becomes the characters a7.
    for (unsigned char c : signature) {
        text.push_back(hex[c >> 4]);
        text.push_back(hex[c & 15]);
    }
    // A signature shorter than the estimate is padded with zero bytes.
    text.resize(static_cast<std::size_t>(2 * n + 1), '0');
    text.push_back('>');
    // The text has 2n + 2 characters, exactly the length WriteDictionary checked, and replaces the
    // placeholder including its delimiters.
    stream.PutChars(contentsStart, text);
    *this = DocumentSigner();
}

// Mode 0 returns the bytes of each range as a separate string, in the order given. Mode 1 returns
// a single string, the SHA-1 digest over the ranges joined together.
std::vector<std::string> DocumentSigner::GetHashOrData(IO::Stream& stream, const std::vector<ByteRange>& ranges,
                                                      unsigned mode)
{
    if (mode > 1) CORVANE_THROW(ERR_INCONSISTENCY, kHash, Bast::ToWStr(mode));
    // Without ranges the document's object digest stands in
    // (Document::SigGetHashOrData); data read from the file need ranges.
    if (ranges.empty()) CORVANE_THROW(ERR_NOT_IMPLEMENTED, kHash);
    std::vector<std::string> out;
    SHA1 sha;
    // One range at a time, so that a failed read names its own range.
    for (const ByteRange& r : ranges) {
        std::string piece;
        try {
            const std::vector<ByteRange> single{r};
            SignedContent(stream, single).Read([&](const std::uint8_t* data, std::size_t count) {
                // Data arrive in pieces. In mode 1 they go straight into the hash, which runs on
                // across the ranges, and piece stays empty.
                if (mode == 1) sha.Update(data, count);
                else piece.append(reinterpret_cast<const char*>(data), count);
            });
        } catch (Bast::Errors& e) {
            AddRangeRecord(e, r, stream.GetSize());
            throw;
        }
        if (mode == 0) out.push_back(std::move(piece));
    }
    if (mode == 1) out.push_back(sha.Digest());
    return out;
}

namespace {

// The type byte of an object in the object digest; ERR_OBJ_NOT_SUPPORTED_OPERATION
// for a keyword, ERR_INCONSISTENCY for an unknown kind.
std::uint8_t DigestTypeOf(const Object& o, std::int64_t& integer, const char* fn)
{
    switch (o.GetKind()) {
    case Object::Kind::Boolean: return 0x03;
    case Object::Kind::Number: {
        integer = o.ToInt();
        // A number with an integral value counts as an integer however it was stored: 3.0 gives
        // 0x01, 2.5 gives 0x02.
        return static_cast<double>(integer) == o.ToDouble() ? 0x01 : 0x02;
    }
    case Object::Kind::String: return 0x05;
    case Object::Kind::Name: return 0x04;
    case Object::Kind::Array: return 0x07;
    case Object::Kind::Dictionary: return 0x06;
    case Object::Kind::Stream: return 0x08;
    case Object::Kind::Null: return 0x01;
    case Object::Kind::Keyword: CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    case Object::Kind::Reference: CORVANE_THROW(ERR_INCONSISTENCY, fn);
    }
    CORVANE_THROW(ERR_INCONSISTENCY, fn, Bast::ToWStr(static_cast<unsigned>(o.GetKind())));
}

// Writes the low 32 bits, highest byte first: 300 becomes 00 00 01 2C, and -1 becomes FF FF FF FF.
void DigestField(std::string& out, std::uint64_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// A dictionary's entries in ascending byte order of their keys.
std::vector<const DictionaryEntry*> DigestEntries(const Dictionary& d)
{
    // The pointers refer into d, which must not change while the result is in use.
    std::vector<const DictionaryEntry*> entries;
    entries.reserve(d.Count());
    for (const DictionaryEntry& e : d) entries.push_back(&e);
    // Sorting makes the digest independent of the order in which the dictionary stores its
    // entries.
    std::sort(entries.begin(), entries.end(),
              [](const DictionaryEntry* a, const DictionaryEntry* b) { return a->key < b->key; });
    return entries;
}

}  // namespace

// Appends the byte form of an object and everything it reaches to out. The visited list lasts
// beyond the call: the caller can pass it on, and objects covered earlier are then written as a
// short marker. New ids are added in the order of their first visit.
void DocumentSigner::ObjectDigest(const ObjectPtr& object, ObjectSource& source, std::vector<ObjID>& visited,
                                  std::string& out, const char* fn)
{
    if (!object) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    // Holds the same ids as visited for quick lookup; both are extended together below.
    std::unordered_set<ObjID> seen(visited.begin(), visited.end());
    // Work in order, without recursion: a long chain of references or a
    // deep nesting of a hostile file cannot exhaust the stack.
    struct Step {
        ObjectPtr object;   // null: bytes, written after their length
        std::string bytes;  // a key, written as a name
        ObjectPtr data;     // or the stream whose data these are (not copied)
        bool key = false;
    };
    // A stack: the last step pushed is taken first, so children are pushed in reverse of their
    // output order.
    std::vector<Step> work;
    work.push_back({object, {}, nullptr, false});
    while (!work.empty()) {
        Step step = std::move(work.back());
        work.pop_back();
        // A step without an object writes raw bytes behind their length, with the name type byte
        // first if they are a key. Stream data get no type byte.
        if (!step.object) {
            if (step.key) out.push_back(0x04);
            const std::string& bytes = step.data ? step.data->Text() : step.bytes;
            DigestField(out, bytes.size());
            out += bytes;
            continue;
        }
        ObjectPtr o = std::move(step.object);
        if (o->IsReference()) {
            const ObjID id = o->GetID();
            ObjectPtr target = source.GetObject(id);
            if (!target) CORVANE_THROW(ERR_INCONSISTENCY, fn);
            std::int64_t unused = 0;
            const std::uint8_t type = DigestTypeOf(*target, unused, fn);
            // An indirect object met again is written as its type byte and FF FF FF FF instead of
            // its content. This ends cycles, such as a page and its parent naming each other, and
            // avoids repeating shared objects.
            if (seen.count(id)) {
                out.push_back(static_cast<char>(type));
                DigestField(out, 0xFFFFFFFFu);
                continue;
            }
            // Marked before its children are processed, so that a reference from inside the object
            // back to itself is already recognised.
            seen.insert(id);
            visited.push_back(id);
            o = std::move(target);
        }
        std::int64_t integer = 0;
        const std::uint8_t type = DigestTypeOf(*o, integer, fn);
        if (o->IsNull()) {
            out.push_back(0x01);
            continue;
        }
        out.push_back(static_cast<char>(type));
        switch (o->GetKind()) {
        case Object::Kind::Boolean: out.push_back(o->ToBoolean() ? 0x01 : 0x00); break;
        case Object::Kind::Number:
            // A real number contributes its floor: 2.7 gives 2 and -2.5 gives -3, so the fraction
            // shows only in the type byte.
            DigestField(out, static_cast<std::uint64_t>(type == 0x01 ? integer
                                                                      : static_cast<std::int64_t>(std::floor(o->ToDouble()))));
            break;
        case Object::Kind::String:
        case Object::Kind::Name:
            // The length comes before the text: the name AB gives 04 00 00 00 02 41 42.
            DigestField(out, o->Text().size());
            out += o->Text();
            break;
        case Object::Kind::Array: {
            const Array& a = o->GetArray();
            DigestField(out, a.Count());
            // Pushed from the last element to the first, so that element 0 is processed next.
            for (std::size_t i = a.Count(); i-- > 0;) work.push_back({a.Get(i), {}, nullptr, false});
            break;
        }
        case Object::Kind::Dictionary:
        case Object::Kind::Stream: {
            const Dictionary& d = o->GetDictionary();
            DigestField(out, d.Count());
            const std::vector<const DictionaryEntry*> entries = DigestEntries(d);
            // A stream's data come after its dictionary: pushed first, taken last.
            if (o->IsStream()) work.push_back({nullptr, {}, o, false});
            // Each value is pushed before its key, from the last entry to the first. For the keys
            // A and B the stack then yields key A, value A, key B, value B.
            for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
                work.push_back({(*e)->value, {}, nullptr, false});
                work.push_back({nullptr, (*e)->key, nullptr, true});
            }
            break;
        }
        default: break;
        }
    }
}

// Checks the form of the dictionary, reads the signed ranges and lets the back end verify the
// message against them. Malformed input throws, while a signature that does not verify is reported
// in the returned status.
SignatureStatus DocumentSigner::Validate(const Object& signature, IO::Stream& stream, ObjectSource& source)
{
    // Follows one reference and passes direct or absent values through, so each caller decides
    // whether absence is allowed.
    auto resolve = [&](ObjectPtr o) {
        if (o && o->IsReference()) o = source.GetObject(o->GetID());
        return o;
    };
    if (!signature.IsDictionary()) CORVANE_THROW(ERR_WRONG_PARAM, kValidate, KindText(signature));
    const auto& d = signature.GetDictionary();
    SignatureStatus status;
    if (auto type = resolve(d.Get("Type"))) {
        if (!type->IsName()) CORVANE_THROW(ERR_WRONG_PARAM, kValidate, KindText(*type));
        if (type->Text() != "Sig") CORVANE_THROW(ERR_WRONG_PARAM, kValidate, Bast::ToWStr(type->Text()));
    }
    if (auto filter = resolve(d.Get("Filter")); filter && !filter->IsName())
        CORVANE_THROW(ERR_WRONG_PARAM, kValidate, KindText(*filter));
    std::string subFilter;
    if (auto sf = resolve(d.Get("SubFilter"))) {
        if (!sf->IsName()) CORVANE_THROW(ERR_WRONG_PARAM, kValidate, KindText(*sf));
        subFilter = sf->Text();
    }
    // Stays empty if Contents is absent.
    std::string message;
    if (auto contents = resolve(d.Get("Contents"))) {
        if (!contents->IsString()) CORVANE_THROW(ERR_PDF_SYNTAX, kValidate, KindText(*contents));
        message = contents->Text();
    }
    // Only the form is checked here; the value is not handed to the back end.
    if (auto cert = resolve(d.Get("Cert"))) {
        if (cert->IsArray()) {
            for (const auto& c : cert->GetArray())
                if (!resolve(c)->IsString()) CORVANE_THROW(ERR_PDF_SYNTAX, kValidate);
        } else if (!cert->IsString()) {
            CORVANE_THROW(ERR_PDF_SYNTAX, kValidate, KindText(*cert));
        }
    }

    std::vector<ByteRange> ranges;
    std::vector<std::string> pieces;
    // With a detached signature the back end gets the file data themselves, otherwise their SHA-1
    // digest.
    bool detached = subFilter == "adbe.pkcs7.detached" || subFilter == "ETSI.CAdES.detached";
    if (auto br = resolve(d.Get("ByteRange"))) {
        if (!br->IsArray()) CORVANE_THROW(ERR_PDF_SYNTAX, kValidate, KindText(*br));
        const auto& a = br->GetArray();
        // Entries come in pairs of offset and length, so an empty or odd-sized array cannot be
        // split into ranges.
        if (a.Empty() || a.Count() % 2 != 0)
            CORVANE_THROW(ERR_PDF_SYNTAX, kValidate, Bast::ToWStr(static_cast<unsigned long long>(a.Count())));
        for (std::size_t i = 0; i < a.Count(); i += 2) {
            auto offset = resolve(a.Get(i)), length = resolve(a.Get(i + 1));
            if (!offset || !length) CORVANE_THROW(ERR_PDF_SYNTAX, kValidate);
            ranges.push_back({offset->ToInt(), length->ToInt()});
        }
        const std::int64_t size = stream.GetSize();
        // Whole-file coverage: exactly [0 a b c], the gap holding this very
        // Contents value in hexadecimal form, and the second range reaching the
        // end of the file.
        if (ranges.size() == 2 && ranges[0].offset == 0 && ranges[0].length > 0 && ranges[1].length >= 0 &&
            ranges[1].offset > ranges[0].length && ranges[1].offset <= size &&
            ranges[1].length == size - ranges[1].offset) {
            const std::int64_t gap = ranges[1].offset - ranges[0].length;
            // The gap must hold two digits for each message byte and the two delimiters: 4096
            // bytes need exactly 8194. This also guarantees at least two characters for the
            // comparison below, and the upper bound limits the read and keeps the count within 32
            // bits.
            if (static_cast<std::uint64_t>(gap) == 2 * static_cast<std::uint64_t>(message.size()) + 2 &&
                gap <= static_cast<std::int64_t>(2 * kMaxSignatureSize + 2)) {
                std::string text;
                stream.GetChars(ranges[0].length, static_cast<std::uint32_t>(gap), text);
                bool same = text.front() == '<' && text.back() == '>';
                for (std::size_t i = 0; same && i < message.size(); ++i) {
                    // Index 0 is the opening delimiter, so byte i has its digits at 1 + 2i and 2 +
                    // 2i. White space in the string counts as a mismatch.
                    const int hi = HexDigitValue(text[1 + 2 * i]), lo = HexDigitValue(text[2 + 2 * i]);
                    same = hi >= 0 && lo >= 0 && static_cast<char>(hi * 16 + lo) == message[i];
                }
                // A mismatch is no error: validation goes on and the result just does not claim
                // whole-file coverage.
                status.coversWholeFile = same;
            }
        }
        if (subFilter == "adbe.x509.rsa_sha1") CORVANE_THROW(ERR_NOT_IMPLEMENTED, kValidate);
        if (!detached && subFilter != "adbe.pkcs7.sha1")
            CORVANE_THROW(ERR_NOT_IMPLEMENTED, kValidate, Bast::ToWStr(subFilter));
        if (!detached) {
            // Yields a single piece, the digest over all ranges, which then serves as the content
            // for the back end.
            pieces = GetHashOrData(stream, ranges, 1);
        } else {
            // The detached data are streamed to the back end later; a range
            // the file does not hold fails here, in the order of the steps,
            // as its read would (nothing of it is read).
            const std::int64_t size = stream.GetSize();
            // The length is compared with what remains after the offset, so huge values cannot
            // overflow a sum. In a file of 1000 bytes a range at 900 may have 100 bytes; 101 goes
            // to GetHashOrData to raise the reading error.
            for (const ByteRange& r : ranges)
                if (r.offset < 0 || r.length < 0 || r.offset > size || r.length > size - r.offset)
                    GetHashOrData(stream, {r}, 0);
        }
    }
    if (auto name = resolve(d.Get("Name"))) {
        if (!name->IsString()) CORVANE_THROW(ERR_PDF_SYNTAX, kValidate, KindText(*name));
        TextStringDecode(status.name, name->Text(), false);
    }
    if (auto m = resolve(d.Get("M"))) {
        if (!m->IsString()) CORVANE_THROW(ERR_PDF_SYNTAX, kValidate, KindText(*m));
        Date date;
        // A date that cannot be parsed is left out of the status instead of failing the
        // validation.
        if (ParseDate(m->Text(), date)) status.signingDate = date;
    }

    ValidationResult result;
    if (detached && !ranges.empty()) {
        // Streamed from the file: the ranges are never held in memory.
        RangeReadStream file(stream, ranges);
        // Refers to the wrapper and the ranges declared before it, which therefore live until the
        // back end is done.
        const SignedContent content(file, ranges);
        CryptoAPIValidate(result, content, message, true);
    } else {
        // For a detached signature without ranges pieces is empty, so the back end gets no data to
        // compare.
        const SignedContent content(pieces);
        CryptoAPIValidate(result, content, message, detached);
    }
    // Zero needs both a zero result from the back end and at least one signer; everything else
    // becomes 1. The signers are tested here before the next line moves them away.
    status.status = result.status == 0 && !result.signers.empty() ? 0 : 1;
    status.signers = std::move(result.signers);
    return status;
}

}  // namespace Corvane::Varn::COS
