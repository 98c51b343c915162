#pragma once
// What each fuzz target does with one input. The libFuzzer programs in this
// folder and the regression test that replays stored inputs both call these,
// so a fixture runs through exactly the code that found it.
//
// Library errors (Bast::Errors) are the expected answer to bad input and are
// swallowed. Anything else escapes and counts as a finding: another
// exception type, a sanitizer report, or a broken promise of the library,
// which Check turns into an abort.
//
// Callers start the libraries first (Bast::Initialize, COS::Initialize, and
// ADP::Initialize for the store); the stream codecs and ciphers borrow the
// work buffer.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bast/Error.h"
#include "bast/Strings.h"
#include "bast/XML.h"
#include "varn/Errors.h"
#include "varn/adp/Bases.h"
#include "varn/adp/Document.h"
#include "varn/adp/Values.h"
#include "varn/cos/ContentReader.h"
#include "varn/cos/ContentWriter.h"
#include "varn/cos/Document.h"
#include "varn/cos/Object.h"
#include "varn/cos/ObjectSource.h"
#include "varn/cos/Reader.h"
#include "varn/cos/TextString.h"
#include "varn/cos/Writer.h"
#include "varn/io/Buffers.h"
#include "varn/cos/filters/CCITTFax.h"
#include "varn/cos/filters/DCT.h"
#include "varn/cos/filters/Filter.h"
#include "varn/cos/filters/JBIG2.h"
#include "varn/cos/filters/JPX.h"
#include "varn/cos/filters/LZW.h"
#include "varn/cos/security/ObjectEncryption.h"
#include "varn/cos/security/StandardSecurityHandler.h"
#include "varn/io/Buffers.h"

namespace Corvane::Fuzz {

namespace COS = Varn::COS;

// A broken promise: report and abort, so that libFuzzer keeps the input.
#define TAVRO_FUZZ_CHECK(cond)                                                                   \
    do {                                                                                       \
        if (!(cond)) {                                                                         \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);      \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

// The most objects one reader pass takes from an input; every successful read
// consumes at least one byte, so this only bounds the error-recovery loop.
inline constexpr std::size_t kMaxObjectsPerPass = 100'000;

// The tests and the fuzz programs cap decoding at this, so that a run spends
// its time on parsing rather than on filling memory.
inline constexpr std::size_t kFuzzDecodeLimit = std::size_t{16} << 20;

// Hands out the object that starts at the byte offset given by the object
// number, read from the same input: indirect stream Lengths then lead back
// into the data, including into cycles and chains, as in a damaged file.
class InputSource final : public COS::ObjectSource {
public:
    InputSource(const std::string& bytes, bool strict) : bytes_(bytes), strict_(strict) {}

    COS::ObjectPtr GetObject(const COS::ObjID& id) override
    {
        if (id.number >= bytes_.size())
            CORVANE_THROW(Varn::ERR_OBJECT_NOT_FOUND, "Corvane::Fuzz::InputSource::GetObject");
        COS::Reader reader(this, 7, strict_, std::make_shared<Varn::IO::ConstStringBuffer>(bytes_));
        reader.SetCurrentObject(id);
        reader.SetStreamPos(static_cast<std::int64_t>(id.number));
        return reader.Read();
    }

private:
    const std::string& bytes_;
    bool strict_;
};

// The object as the writer means to express it: a dictionary entry whose
// value is null is the same as a missing one, and a stream's Length is the
// true length of its data. False when the object holds a keyword: the
// tolerant reader keeps stray tokens inside containers, and those have no
// faithful written form (a kept "R" after two numbers reads back as a
// reference).
inline bool Normalize(COS::Object& object, int depth = 0)
{
    TAVRO_FUZZ_CHECK(depth <= COS::Reader::kMaxNesting + 1);
    if (object.IsKeyword()) return false;
    if (object.IsArray()) {
        for (const COS::ObjectPtr& e : object.GetArray())
            if (!Normalize(*e, depth + 1)) return false;
    } else if (object.IsDictionary() || object.IsStream()) {
        COS::Dictionary& dict = object.GetDictionary();
        for (std::uint32_t i = 0; i < dict.Count();) {
            if (dict[i].value->IsNull()) {
                const std::string key = dict[i].key;  // Remove moves the entries
                dict.Remove(key);
            } else {
                if (!Normalize(*dict[i].value, depth + 1)) return false;
                ++i;
            }
        }
        if (object.IsStream()) dict.Set("Length", COS::NewObject(static_cast<std::int64_t>(object.Text().size())));
    }
    return true;
}

// Writes an object and reads it back: what the reader produced, the writer
// must express, and the reader must then see the same object again.
inline void CheckRoundTrip(const COS::Object& read)
{
    COS::Object object(read);
    if (!Normalize(object)) return;
    std::string out;
    try {
        COS::Writer writer(7, std::make_shared<Varn::IO::StringBuffer>(out));
        writer.Write(object);
    } catch (const Bast::Errors&) {
        return;  // the writer refuses some values the tolerant reader lets through
    }
    // A name escape is only read with more bytes after it, as in any file
    // where an object is followed by "endobj".
    out += "\n\n";
    COS::Reader reader(nullptr, 7, true, std::make_shared<Varn::IO::ConstStringBuffer>(out));
    COS::ObjectPtr again;
    try {
        again = reader.Read(false, true);
    } catch (const Bast::Errors&) {
        TAVRO_FUZZ_CHECK(!"the reader refuses what the writer wrote");
    }
    if (!again || !(*again == object)) {
        std::string second;
        if (again) {
            COS::Writer writer(7, std::make_shared<Varn::IO::StringBuffer>(second));
            writer.Write(*again);
        }
        std::fprintf(stderr, "written:   %s\nread back: %s\n", out.c_str(), second.c_str());
        TAVRO_FUZZ_CHECK(!"the object read back differs");
    }
}

// One pass over the whole input, going on after errors one byte further on.
inline void ReadAll(const std::string& bytes, std::int32_t versionCode, bool strict, bool skipData,
                    bool allowReferences, bool roundTrip)
{
    InputSource source(bytes, strict);
    COS::Reader reader(&source, versionCode, strict, std::make_shared<Varn::IO::ConstStringBuffer>(bytes));
    const auto size = static_cast<std::int64_t>(bytes.size());
    std::int64_t pos = 0;
    for (std::size_t n = 0; n < kMaxObjectsPerPass && pos < size; ++n) {
        try {
            reader.SetStreamPos(pos);
            const COS::ObjectPtr object = reader.TryRead(skipData, allowReferences);
            if (!object) return;
            TAVRO_FUZZ_CHECK(reader.GetStreamPos() > pos && reader.GetStreamPos() <= size);
            pos = reader.GetStreamPos();
            if (roundTrip) CheckRoundTrip(*object);
        } catch (const Bast::Errors&) {
            pos = std::max(pos + 1, std::min(reader.GetStreamPos(), size));
        }
    }
}

inline void Reader(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::int32_t versionCode = size > 0 ? data[0] & 7 : 7;
    ReadAll(bytes, versionCode, false, false, true, true);
    ReadAll(bytes, versionCode, true, false, false, true);
    ReadAll(bytes, versionCode, false, true, false, false);
}

namespace detail {

// Numbers for parameters given as references; an odd object number is missing.
class NumberSource final : public COS::ObjectSource {
public:
    COS::ObjectPtr GetObject(const COS::ObjID& id) override
    {
        if (id.number % 2 != 0)
            CORVANE_THROW(Varn::ERR_OBJECT_NOT_FOUND, "Corvane::Fuzz::NumberSource::GetObject");
        return COS::NewObject(static_cast<std::int64_t>(id.number / 2) - 8);
    }
};

// Reads parameters off the front of the input.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::string Rest() const
    {
        return pos_ < size_ ? std::string(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_) : std::string();
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// An integer parameter: mostly from a list of meaningful values, sometimes a
// raw or extreme one, sometimes a reference or the wrong type.
inline COS::ObjectPtr IntParam(ByteReader& in, const std::vector<std::int64_t>& usual)
{
    const std::uint8_t how = in.Next();
    const std::uint8_t value = in.Next();
    switch (how % 8) {
    case 0: return nullptr;  // absent
    case 1: {
        // Any 16-bit value, high byte first: seeds give exact parameters so.
        const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(value << 8 | in.Next()));
        return COS::NewObject(static_cast<std::int64_t>(v));
    }
    case 2: {
        static const std::int64_t extremes[] = {0, -1, 0x7FFFFFFF, 0x80000000LL, 0xFFFFFFFFLL, INT64_MAX, INT64_MIN,
                                                1 << 20};
        return COS::NewObject(extremes[value % 8]);
    }
    case 3: return COS::NewObject(COS::ObjID(value, 0));
    case 4: return COS::NewObject(std::string(value % 2 ? "1.5" : "8.0"), true);  // a name: wrong type
    case 5: {
        auto n = COS::NewObject(static_cast<std::int64_t>(0));
        n->Text() = value % 2 ? "3.0" : "1e3";
        return n;
    }
    default: return COS::NewObject(usual[value % usual.size()]);
    }
}

inline COS::ObjectPtr PredictorParams(ByteReader& in)
{
    const std::uint8_t form = in.Next();
    if (form % 8 == 0) return nullptr;
    if (form % 8 == 1) return COS::NewNull();
    if (form % 8 == 2) return COS::NewObject(static_cast<std::int64_t>(12));  // not a dictionary
    auto params = COS::NewDictionary();
    auto& dict = params->GetDictionary();
    if (auto p = IntParam(in, {1, 2, 10, 11, 12, 13, 14, 15})) dict.Set("Predictor", p);
    if (auto p = IntParam(in, {1, 2, 3, 4})) dict.Set("Colors", p);
    if (auto p = IntParam(in, {1, 2, 4, 8, 16})) dict.Set("BitsPerComponent", p);
    if (auto p = IntParam(in, {1, 2, 3, 5, 7, 16, 100})) dict.Set("Columns", p);
    return params;
}

// Runs one decoder and holds it to its contract: a failure leaves the data
// exactly as they were.
inline void Decode(COS::Filter::Decoder decoder, std::string& data, COS::Filter::DocPtr doc,
                   const COS::ObjectPtr& params)
{
    TAVRO_FUZZ_CHECK(decoder != nullptr);
    const std::string before = data;
    try {
        decoder(data, doc, params);
        TAVRO_FUZZ_CHECK(data.size() <= COS::Filter::GetDecodeLimit());
    } catch (const Bast::Errors&) {
        TAVRO_FUZZ_CHECK(data == before);
        throw;
    }
}

}  // namespace detail

// The first byte picks the filter, the next ones its parameters; the rest is
// the stream's data.
inline void Filters(const std::uint8_t* data, std::size_t size)
{
    namespace F = COS::Filter;
    detail::ByteReader in(data, size);
    detail::NumberSource numbers;
    const std::uint8_t selector = in.Next();
    const bool abbreviations = (selector & 0x80) != 0;
    const F::DocPtr doc = (selector & 0x40) != 0 ? F::DocPtr(&numbers) : F::DocPtr();
    try {
        switch (selector % 8) {
        case 0: {
            const COS::ObjectPtr params = detail::PredictorParams(in);
            std::string s = in.Rest();
            detail::Decode(F::FindDecoder(abbreviations ? "Fl" : "FlateDecode", abbreviations), s, doc, params);
            break;
        }
        case 1: {
            std::string s = in.Rest();
            detail::Decode(F::FindDecoder(abbreviations ? "RL" : "RunLengthDecode", abbreviations), s, doc, nullptr);
            break;
        }
        case 2: {
            std::string s = in.Rest();
            detail::Decode(F::FindDecoder(abbreviations ? "AHx" : "ASCIIHexDecode", abbreviations), s, doc, nullptr);
            break;
        }
        case 3: {
            std::string s = in.Rest();
            detail::Decode(F::FindDecoder(abbreviations ? "A85" : "ASCII85Decode", abbreviations), s, doc, nullptr);
            break;
        }
        case 4: {
            const COS::ObjectPtr params = detail::PredictorParams(in);
            std::string s = in.Rest();
            const std::string before = s;
            try {
                F::PredictorDecode(s, doc, params);
            } catch (const Bast::Errors&) {
                TAVRO_FUZZ_CHECK(s == before);
                throw;
            }
            break;
        }
        case 5: {
            // Every encoder's output decodes back to its input.
            static const struct {
                void (*encode)(std::string&);
                const char* name;
            } codecs[] = {{F::FlateEncode, "FlateDecode"},
                          {F::RunLengthEncode, "RunLengthDecode"},
                          {F::ASCIIHexEncode, "ASCIIHexDecode"},
                          {F::ASCII85Encode, "ASCII85Decode"}};
            const auto& codec = codecs[in.Next() % 4];
            const std::string original = in.Rest();
            std::string s = original;
            codec.encode(s);
            detail::Decode(F::FindDecoder(codec.name, false), s, doc, nullptr);
            TAVRO_FUZZ_CHECK(s == original);
            break;
        }
        case 6: {
            // A chain as files have them: ASCII armour around Flate data.
            const bool hex = (in.Next() & 1) != 0;
            const COS::ObjectPtr params = detail::PredictorParams(in);
            std::string s = in.Rest();
            detail::Decode(F::FindDecoder(hex ? "ASCIIHexDecode" : "ASCII85Decode", false), s, doc, nullptr);
            detail::Decode(F::FindDecoder("FlateDecode", false), s, doc, params);
            break;
        }
        default: {
            // Any other name finds no decoder of these four, or the same one.
            const std::string name = in.Rest();
            const F::Decoder d = F::FindDecoder(name, abbreviations);
            static const char* const known[] = {"ASCIIHexDecode", "ASCII85Decode", "FlateDecode", "RunLengthDecode"};
            bool isKnown = false;
            for (const char* k : known) isKnown = isKnown || (d != nullptr && d == F::FindDecoder(k, false));
            TAVRO_FUZZ_CHECK(d == nullptr || isKnown);
            break;
        }
        }
    } catch (const Bast::Errors&) {
    }
}

namespace detail {

inline COS::ObjectPtr NextObject(COS::Reader& reader)
{
    try {
        return reader.TryRead(false, false);
    } catch (const Bast::Errors&) {
        return nullptr;
    }
}

// Decrypts a copy of data; a failed AES decryption leaves it as it was.
inline void Decrypt(const std::string& data, const std::string& key, const COS::ObjID& id, bool aes)
{
    std::string s = data;
    try {
        COS::Encrypt_Algorithm_3_1(s, key, id, aes, true);
        if (!aes) TAVRO_FUZZ_CHECK(s.size() == data.size());
    } catch (const Bast::Errors&) {
        TAVRO_FUZZ_CHECK(s == data);
        return;
    }
    if (aes) return;
    // RC4 is its own inverse.
    COS::Encrypt_Algorithm_3_1(s, key, id, aes, false);
    TAVRO_FUZZ_CHECK(s == data);
}

}  // namespace detail

// The first byte's low three bits are the version code; then objects for the
// reader: the Encrypt dictionary, the ID (an array or a string), the password
// (a string), optionally the object number of what follows (an integer), a
// string and a stream to decrypt. Missing ones are empty.
inline void Security(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return;
    const int versionCode = data[0] & 7;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    COS::Reader reader(nullptr, 7, false, std::make_shared<Varn::IO::ConstStringBuffer>(bytes));

    const COS::ObjectPtr encrypt = detail::NextObject(reader);
    if (!encrypt) return;
    std::string firstID;
    if (const COS::ObjectPtr id = detail::NextObject(reader)) {
        if (id->IsString()) firstID = id->Text();
        if (id->IsArray() && !id->GetArray().Empty() && id->GetArray().Get(0)->IsString())
            firstID = id->GetArray().Get(0)->Text();
    }
    std::string password;
    if (const COS::ObjectPtr p = detail::NextObject(reader); p && p->IsString()) password = p->Text();
    COS::ObjID id(1, 0);
    COS::ObjectPtr string = detail::NextObject(reader);
    if (string && string->IsNumber()) {
        try {
            id.number = static_cast<std::uint64_t>(string->ToInt());
        } catch (const Bast::Errors&) {
        }
        string = detail::NextObject(reader);
    }
    const COS::ObjectPtr stream = detail::NextObject(reader);

    int v = 0;
    if (encrypt->IsDictionary())
        if (const COS::ObjectPtr value = encrypt->GetDictionary().Get("V"); value && value->IsNumber()) {
            try {
                const std::int64_t n = value->ToInt();
                v = n < -1000 || n > 1000 ? 1000 : static_cast<int>(n);
            } catch (const Bast::Errors&) {
            }
        }

    COS::StandardSecurityHandler handler(password);
    std::string key;
    bool aes = false;
    try {
        handler.OnDocumentOpen(*encrypt, versionCode, firstID, "", v);
        handler.GetCreatedKey(key);
        TAVRO_FUZZ_CHECK(key.size() >= 5 && key.size() <= 16);
        TAVRO_FUZZ_CHECK(key.size() * 8 == handler.GetKeyLength());
        if (v == 4) {
            // The stream crypt filter's key and method, as a container would take them.
            const COS::Dictionary& dict = encrypt->GetDictionary();
            const COS::ObjectPtr cf = dict.Get("CF");
            const COS::ObjectPtr stmF = dict.Get("StmF");
            if (cf && cf->IsDictionary() && stmF && stmF->IsName())
                if (const COS::ObjectPtr filter = cf->GetDictionary().Get(stmF->Text())) {
                    handler.GetEncryptionKey(*filter, key);
                    if (filter->IsDictionary())
                        if (const COS::ObjectPtr cfm = filter->GetDictionary().Get("CFM")) aes = cfm->IsName("AESV2");
                }
        }
        // The dictionary that opened is the one a new file takes over.
        COS::Object created;
        handler.OnDocumentCreate(created, versionCode, firstID, "");
        TAVRO_FUZZ_CHECK(created == *encrypt);
    } catch (const Bast::Errors&) {
        return;
    }
    if (string && string->IsString()) detail::Decrypt(string->Text(), key, id, aes);
    if (stream && stream->IsStream()) detail::Decrypt(stream->Text(), key, id, aes);
}

// Text strings both ways, and the same bytes as a date.
inline void Text(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::wstring lenient;
    TAVRO_FUZZ_CHECK(COS::TextStringDecode(lenient, bytes, false) || lenient.empty());
    std::wstring strict;
    bool strictOk = false;
    try {
        strictOk = COS::TextStringDecode(strict, bytes, true);
        TAVRO_FUZZ_CHECK(strictOk);
    } catch (const Bast::Errors&) {
    }
    if (strictOk) TAVRO_FUZZ_CHECK(strict == lenient);

    // Decoded text is valid Unicode, so it encodes, and it reads back as itself.
    const std::string encoded = COS::TextStringEncode(lenient);
    std::wstring again;
    TAVRO_FUZZ_CHECK(COS::TextStringDecode(again, encoded, true));
    TAVRO_FUZZ_CHECK(again == lenient);

    COS::Date date;
    if (COS::ParseDate(bytes, date)) {
        TAVRO_FUZZ_CHECK(date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= 31);
        TAVRO_FUZZ_CHECK(date.hour <= 23 && date.minute <= 59 && date.second <= 59);
        // A written date reads back as the same date.
        COS::Date reread;
        TAVRO_FUZZ_CHECK(COS::ParseDate(COS::FormatDate(date), reread));
        TAVRO_FUZZ_CHECK(reread == date);
    }
}

namespace detail {

// Visits every element and its value, as a client reading settings would.
inline void Walk(const Bast::XML::Node& node, int depth, std::size_t& budget)
{
    if (depth > 64 || budget == 0) return;
    --budget;
    (void)node.GetName();
    (void)node.GetValue();
    std::vector<Bast::XML::Node> children;
    node.Enumerate(children, L"");
    for (const Bast::XML::Node& child : children) {
        TAVRO_FUZZ_CHECK(node.Has(child.GetName()));
        Walk(child, depth + 1, budget);
    }
}

}  // namespace detail

inline void Xml(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        Bast::XML::Doc doc(text);
        std::size_t budget = 10'000;
        detail::Walk(doc.GetRootNode(), 0, budget);
    } catch (const Bast::Errors&) {
    }
}

// The most objects one document input reads; a rebuilt table of a short input
// holds few, this only bounds the time one input takes.
inline constexpr std::size_t kMaxDocumentObjects = 20'000;

namespace detail {

inline std::shared_ptr<COS::Document> OpenDocument(const std::string& bytes)
{
    auto open = [&](std::shared_ptr<COS::SecurityHandler> handler) {
        return std::make_shared<COS::Document>(std::make_shared<Varn::IO::ConstStringBuffer>(bytes), false,
                                               std::move(handler), 0, COS::DocumentOptions{}, nullptr);
    };
    try {
        return open(nullptr);
    } catch (const Bast::Errors& e) {
        // As the application does: an encrypted file is tried with the empty
        // user password.
        if (!Varn::CheckErrorCode(e, Varn::ERR_PDF_NO_SEC_HANDLER)) throw;
        return open(std::make_shared<COS::StandardSecurityHandler>(std::wstring()));
    }
}

// True for the refusals both decode modes keep: the decode limit of one
// stream and the document's decode budget.
inline bool IsDamage(const Bast::Errors& e)
{
    return !e.empty() && e.front().code == Varn::GetErrorCodeName(Varn::ERR_PDF_STREAM_CORRUPTED);
}

inline bool IsDecodeLimit(const Bast::Errors& e)
{
    if (!IsDamage(e)) return false;
    const std::wstring& what = e.front().Data1;
    return what == L"decode limit" || what == L"document decode budget";
}

// Two kinds of damage pass the strict decode as they are, and the tolerant
// one says so in a warning: Flate data that stop before the end block (the
// same bytes), and DCT data cut short (the rows past the cut zeroed instead
// of filled by the codec: the same size). Any other warning means data the
// strict decode should have refused. Sets *cutRows for DCT data cut short.
inline bool OnlyStrictlyAccepted(const Bast::Errors& warnings, bool* cutRows)
{
    *cutRows = false;
    for (const Bast::Error& w : warnings) {
        if (w.Data1 == L"DCTDecode" && w.Data3 == L"data cut short") {
            *cutRows = true;
        } else if (w.Data1 != L"FlateDecode" || w.Data3 != L"data end before the end block") {
            return false;
        }
    }
    return true;
}

// True when every filter of the stream keeps its good part on damage and
// none has parameters (predictor and codec parameters may still raise): a
// tolerant decode of such a chain raises only for the limits above.
inline bool AllFiltersTolerant(const COS::Object& stream)
{
    const auto& dict = stream.GetDictionary();
    for (const char* key : {"DecodeParms", "DecodeParams"}) {
        const COS::ObjectPtr p = dict.Get(key);
        if (p && !p->IsNull()) return false;
    }
    const COS::ObjectPtr filter = dict.Get("Filter");
    if (!filter) return false;
    std::vector<COS::ObjectPtr> names;
    if (filter->IsName()) {
        names.push_back(filter);
    } else if (filter->IsArray()) {
        for (const auto& f : filter->GetArray()) names.push_back(f);
    } else {
        return false;
    }
    for (const COS::ObjectPtr& name : names) {
        if (!name || !name->IsName()) return false;
        const COS::Filter::FilterName* row = COS::Filter::FindFilterName(name->Text(), true);
        if (row == nullptr) return false;
        switch (row->kind) {
        case COS::Filter::Kind::ASCIIHex:
        case COS::Filter::Kind::ASCII85:
        case COS::Filter::Kind::Flate:
        case COS::Filter::Kind::RunLength: break;
        default: return false;
        }
    }
    return true;
}

// Decodes a copy of the stream tolerantly, checking what the modes promise:
// where the strict decode succeeded (strict holds its result) the tolerant
// one gives the same object and no warning but for the damage the strict
// one accepts (see above); a failing tolerant decode
// leaves the stream as it was, and raises for data damage only through the
// limits.
inline void CheckTolerantDecode(COS::Document& doc, const COS::Object& before, const COS::Object* strict)
{
    COS::Object stream(before);
    Bast::Errors warnings;
    try {
        doc.DecodeIndirectObject(stream, COS::DecodeMode::Tolerant, &warnings);
    } catch (const Bast::Errors& e) {
        TAVRO_FUZZ_CHECK(stream == before);
        // The budget may run out on this second decode of the same stream.
        if (IsDecodeLimit(e)) return;
        TAVRO_FUZZ_CHECK(strict == nullptr);
        TAVRO_FUZZ_CHECK(!AllFiltersTolerant(before) || !IsDamage(e));
        return;
    }
    TAVRO_FUZZ_CHECK(stream.Text().size() <= COS::Filter::GetDecodeLimit());
    if (strict != nullptr) {
        bool cutRows = false;
        if (!OnlyStrictlyAccepted(warnings, &cutRows)) {
            std::fprintf(stderr, "warnings: %s\n", Bast::U16ToU8(warnings.ToString(true)).c_str());
            TAVRO_FUZZ_CHECK(!"a tolerant decode warned where the strict one succeeded");
        }
        if (cutRows) {
            TAVRO_FUZZ_CHECK(stream.Text().size() == strict->Text().size());
        } else {
            TAVRO_FUZZ_CHECK(stream == *strict);
        }
    }
}

}  // namespace detail

// A whole file, opened tolerantly as the reader opens files: every object in
// use is read and every stream decoded strictly and tolerantly, as "tavro-tool
// check" and the renderer do.
inline void Document(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<COS::Document> doc;
    try {
        doc = detail::OpenDocument(bytes);
    } catch (const Bast::Errors&) {
        return;
    }
    // The objects come sorted by number; a copy, since reading may add entries.
    const std::vector<COS::StoredObject> stored = doc->ListStoredObjects();
    for (std::size_t i = 1; i < stored.size(); ++i)
        TAVRO_FUZZ_CHECK(stored[i - 1].number < stored[i].number);
    std::size_t n = 0;
    for (const COS::StoredObject& e : stored) {
        if (++n > kMaxDocumentObjects) break;
        try {
            const COS::ObjectPtr object = doc->ReadIndirectObjectInternal(e.GetID(), true, false, true);
            TAVRO_FUZZ_CHECK(object != nullptr);
            if (!object->IsStream()) continue;
            // A chain that fails leaves the stream as it was.
            const COS::Object before(*object);
            bool decoded = false;
            try {
                doc->DecodeIndirectObject(*object);
                TAVRO_FUZZ_CHECK(object->Text().size() <= COS::Filter::GetDecodeLimit());
                decoded = true;
            } catch (const Bast::Errors&) {
                TAVRO_FUZZ_CHECK(*object == before);
            }
            detail::CheckTolerantDecode(*doc, before, decoded ? object.get() : nullptr);
        } catch (const Bast::Errors&) {
        }
    }
    // The catalog and Info are always there, if only as defaults.
    try {
        if (doc->HasRoot()) TAVRO_FUZZ_CHECK(doc->ReadIndirectObjectOrDefault(doc->GetRootID()) != nullptr);
        if (doc->HasInfo()) TAVRO_FUZZ_CHECK(doc->ReadIndirectObjectOrDefault(doc->GetInfoID()) != nullptr);
    } catch (const Bast::Errors&) {
    }
}

namespace detail {

// Keeps every operator, and stops after a bound so that one input stays quick.
// With textArrays, TJ arrays come as their elements and are made records of.
class OperatorList final : public COS::Content::Consumer {
public:
    explicit OperatorList(bool textArrays = false) : textArrays(textArrays) {}
    bool Consume(const COS::Content::Operator& op) override
    {
        ops.push_back(op);
        return ops.size() < 100'000;
    }
    bool TakesTextArrays() const noexcept override { return textArrays; }
    std::vector<COS::Content::Operator> ops;
    const bool textArrays;
};

inline std::vector<COS::Content::Operator> Tokenize(const std::string& bytes, bool strict, bool textArrays = false)
{
    COS::Content::Reader reader(7, strict, std::make_shared<Varn::IO::ConstStringBuffer>(bytes));
    OperatorList list(textArrays);
    reader.Enumerate(list);
    TAVRO_FUZZ_CHECK(reader.GetSkippedErrors().size() <= COS::Content::Reader::kMaxSkippedErrors);
    TAVRO_FUZZ_CHECK(reader.GetSkippedErrors().size() <= reader.GetSkippedCount());
    if (strict) TAVRO_FUZZ_CHECK(reader.GetSkippedCount() == 0);
    return std::move(list.ops);
}

inline std::string WriteOperators(const std::vector<COS::Content::Operator>& ops)
{
    std::string out;
    COS::Content::Writer writer(7, std::make_shared<Varn::IO::StringBuffer>(out));
    for (const COS::Content::Operator& op : ops) TAVRO_FUZZ_CHECK(writer.Consume(op));
    TAVRO_FUZZ_CHECK(writer.GetStreamPos() == static_cast<std::int64_t>(out.size()));
    return out;
}

inline bool SameOperators(const std::vector<COS::Content::Operator>& a, const std::vector<COS::Content::Operator>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].keyword != b[i].keyword || a[i].operands.size() != b[i].operands.size()) return false;
        for (std::size_t k = 0; k < a[i].operands.size(); ++k)
            if (!(*a[i].operands[k] == *b[i].operands[k])) return false;
    }
    return true;
}

}  // namespace detail

// Content-stream bytes: a tolerant reader never fails on them, and what it
// delivers, written and read back, settles after one extra pass (a damaged
// image may take its written framing, or the operator after it, as data
// once): from then on the operators, their count and the written bytes stay
// the same. The strict reader raises
// library errors only.
inline void Content(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<COS::Content::Operator> first;
    try {
        first = detail::Tokenize(bytes, false);
    } catch (const Bast::Errors&) {
        TAVRO_FUZZ_CHECK(!"the tolerant content reader failed");
    }
    // TJ arrays taken as their elements give the same records, strict or not.
    try {
        TAVRO_FUZZ_CHECK(detail::SameOperators(detail::Tokenize(bytes, false, true), first));
    } catch (const Bast::Errors&) {
        TAVRO_FUZZ_CHECK(!"the tolerant content reader failed on text arrays");
    }
    std::vector<COS::Content::Operator> strict, strictText;
    bool strictFailed = false, strictTextFailed = false;
    try {
        strict = detail::Tokenize(bytes, true);
    } catch (const Bast::Errors&) {
        strictFailed = true;
    }
    try {
        strictText = detail::Tokenize(bytes, true, true);
    } catch (const Bast::Errors&) {
        strictTextFailed = true;
    }
    TAVRO_FUZZ_CHECK(strictFailed == strictTextFailed && detail::SameOperators(strict, strictText));
    if (first.size() >= 100'000) return;  // cut short: the rest is not compared
    std::string written;
    try {
        written = detail::WriteOperators(first);
    } catch (const Bast::Errors&) {
        return;  // the writer refuses some values the tolerant reader lets through
    }
    std::vector<COS::Content::Operator> once;
    try {
        once = detail::Tokenize(written, false);
    } catch (const Bast::Errors&) {
        TAVRO_FUZZ_CHECK(!"the content reader failed on written operators");
    }
    // The first pass may change the count: an image whose data are shorter
    // than its dictionary says ("BI /IM true /W 36 /H 1 ID EI\nEI") ends at
    // the first "EI" followed by white space, but once written, the length
    // rule finds the next "EI" at the right distance and the operator after
    // the image becomes image data. Nothing in the bytes tells the two apart.
    const std::string rewritten = detail::WriteOperators(once);
    const std::vector<COS::Content::Operator> twice = detail::Tokenize(rewritten, false);
    if (!detail::SameOperators(twice, once)) {
        std::fprintf(stderr, "written:   %s\nrewritten: %s\n", written.c_str(), rewritten.c_str());
        TAVRO_FUZZ_CHECK(!"the operators read back differ");
    }
    TAVRO_FUZZ_CHECK(detail::WriteOperators(twice) == rewritten);
}

namespace detail {

// The global segments of a JBIG2 image: object 1 is a stream with them,
// other numbers are missing.
class GlobalsSource final : public COS::ObjectSource {
public:
    explicit GlobalsSource(std::string globals) : globals_(std::move(globals)) {}
    COS::ObjectPtr GetObject(const COS::ObjID& id) override
    {
        if (id.number != 1) CORVANE_THROW(Varn::ERR_OBJECT_NOT_FOUND, "Corvane::Fuzz::GlobalsSource::GetObject");
        auto stream = COS::NewDictionary();
        stream->MakeStream(globals_);
        return stream;
    }

private:
    std::string globals_;
};

}  // namespace detail

// The image decoders. The first byte picks the codec (0, 1 LZW, 2 and 6
// CCITT fax, 3 and 7 DCT, 4 JBIG2, 5 JPX), the next ones the
// image's dictionary and decode parameters (small sizes, usual values, now
// and then a wrong one); the rest is the encoded data. A decoder that fails
// leaves data and dictionary as they were.
inline void Images(const std::uint8_t* data, std::size_t size)
{
    namespace F = COS::Filter;
    detail::ByteReader in(data, size);
    const std::uint8_t selector = in.Next();
    detail::NumberSource numbers;

    // The image: Width, Height, BitsPerComponent, ImageMask, ColorSpace.
    auto image = COS::NewDictionary();
    image->MakeStream(std::string());  // empty stream dictionary; the data come below
    {
        auto& dict = image->GetDictionary();
        const bool abbreviated = (selector & 0x80) != 0;
        if (auto p = detail::IntParam(in, {1, 2, 8, 17, 64, 100, 320})) dict.Set(abbreviated ? "W" : "Width", p);
        if (auto p = detail::IntParam(in, {1, 2, 8, 17, 64, 100, 240})) dict.Set(abbreviated ? "H" : "Height", p);
        if (auto p = detail::IntParam(in, {1, 8, 8, 16, 2, 4})) dict.Set(abbreviated ? "BPC" : "BitsPerComponent", p);
        const std::uint8_t extra = in.Next();
        if (extra & 1) dict.Set(abbreviated ? "IM" : "ImageMask", COS::NewObject((extra & 2) != 0));
        static const char* const spaces[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "Indexed", "G", "RGB", "Lab"};
        if (extra & 4) dict.Set(abbreviated ? "CS" : "ColorSpace", COS::NewName(spaces[(extra >> 3) % 7]));
        if (extra & 0x80) dict.Set("SMaskInData", COS::NewObject(static_cast<std::int64_t>((extra >> 5) & 3)));
    }

    // The decode parameters: the fax ones, or LZW's EarlyChange.
    COS::ObjectPtr params;
    const std::uint8_t form = in.Next();
    if (form % 8 == 1) {
        params = COS::NewNull();
    } else if (form % 8 == 2) {
        params = COS::NewObject(static_cast<std::int64_t>(4));  // not a dictionary
    } else if (form % 8 >= 3) {
        params = COS::NewDictionary();
        auto& dict = params->GetDictionary();
        if (auto p = detail::IntParam(in, {-1, 0, 1, 2})) dict.Set("K", p);
        if (auto p = detail::IntParam(in, {1, 8, 17, 64, 100, 320, 1728})) dict.Set("Columns", p);
        if (auto p = detail::IntParam(in, {0, 1, 8, 17, 64, 100, 240})) dict.Set("Rows", p);
        if (auto p = detail::IntParam(in, {0, 1})) dict.Set("EarlyChange", p);
        const std::uint8_t flags = in.Next();
        if (flags & 1) dict.Set("EncodedByteAlign", COS::NewObject((flags & 2) != 0));
        if (flags & 4) dict.Set("BlackIs1", COS::NewObject((flags & 8) != 0));
        if (flags & 16) dict.Set("EndOfLine", COS::NewObject((flags & 32) != 0));
        if (flags & 64) dict.Set("EndOfBlock", COS::NewObject((flags & 128) != 0));
        // JBIG2 globals: a reference to object 1 (the front of the data), or to a missing one.
        if (form & 8) dict.Set("JBIG2Globals", COS::NewObject(COS::ObjID((form & 16) ? 1 : 3, 0)));
    }

    std::string rest = in.Rest();
    // With globals, the first byte after the parameters gives their length
    // in 16-byte units.
    std::string globals;
    if ((selector % 8) == 4 && params && params->IsDictionary() && params->GetDictionary().Get("JBIG2Globals") &&
        !rest.empty()) {
        const std::size_t n = std::min<std::size_t>(std::size_t{static_cast<std::uint8_t>(rest[0])} * 16,
                                                     rest.size() - 1);
        globals = rest.substr(1, n);
        rest.erase(0, n + 1);
    }
    detail::GlobalsSource globalsSource(globals);
    const F::DocPtr doc = (selector & 0x40) != 0 ? F::DocPtr(&numbers) : F::DocPtr();

    image->Text() = rest;
    std::string s = rest;
    const COS::Object imageBefore(*image);
    try {
        switch (selector % 8) {
        case 0: F::LZWDecode(params, doc, s); break;
        case 1: F::LZWDecodeStep(s, doc, params); break;
        case 2: F::CCITTFaxDecode(*image, s, params, doc); break;
        case 3: F::DCTDecode(params, s, *image, doc); break;
        case 4: F::JBIG2Decode(params, s, F::DocPtr(&globalsSource)); break;
        case 5: {
            F::JPXDecodeExtras extras;
            F::JPXDecode(s, *image, doc, (selector & 0x20) != 0 ? &extras : nullptr);
            break;
        }
        case 6: F::CCITTFaxDecode(*image, s, params, doc); break;
        default: F::DCTDecode(params, s, *image, doc); break;
        }
        TAVRO_FUZZ_CHECK(s.size() <= F::GetDecodeLimit());
    } catch (const Bast::Errors&) {
        TAVRO_FUZZ_CHECK(s == rest);
        TAVRO_FUZZ_CHECK(*image == imageBefore);
    }
}

// A plain typed stream for the store target.
class FuzzStream : public Varn::ADP::StreamBase {
public:
    FuzzStream() = default;
    FuzzStream(Varn::ADP::Document& doc, const COS::ObjectPtr& object) : StreamBase(doc, object) {}
    static constexpr Varn::ADP::ReferencePolicy referencePolicy = Varn::ADP::ReferencePolicy::NeverChecked;
    static bool Accepts(const COS::Object& o, bool) { return o.IsStream(); }
};

// A whole file through the typed object store, as the reader edits one:
// every object loaded through a typed handle with a tiny swap limit (streams
// as typed streams, some decoded), every third one changed inside an undo
// step (half of those streams with new data), the step undone and redone,
// and the result saved as an update into a new stream. Whatever the input,
// the save never touches the original bytes; read back, a stream whose data
// were left alone has its encoded bytes as they were and a stream with new
// data decodes to them.
inline void Store(const std::uint8_t* data, std::size_t size)
{
    namespace ADP = Varn::ADP;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ADP::StoreOptions options;
    options.maxLoadedLarge = 3;
    options.byteBudget = 1 << 20;
    bool encrypted = false;
    auto open = [&](const std::string& file) {
        std::shared_ptr<COS::SecurityHandler> handler;
        if (encrypted) handler = std::make_shared<COS::StandardSecurityHandler>(std::wstring());
        return std::make_unique<ADP::Document>(std::make_shared<Varn::IO::ConstStringBuffer>(file), handler, 10,
                                               nullptr, options);
    };
    std::unique_ptr<ADP::Document> doc;
    try {
        try {
            doc = open(bytes);
        } catch (const Bast::Errors& e) {
            if (!Varn::CheckErrorCode(e, Varn::ERR_PDF_NO_SEC_HANDLER)) return;
            encrypted = true;
            doc = open(bytes);
        }
    } catch (const Bast::Errors&) {
        return;
    }
    try {
        doc->TakeSnapshot();
    } catch (const Bast::Errors&) {
    }
    // What the saved file must hold: raw bytes, or for new data the decoded ones.
    struct Expected {
        COS::ObjID id;
        bool newData;
        std::string bytes;
    };
    std::vector<Expected> expected;
    const std::vector<ADP::Memory::ObjRepPtr> records = doc->GetTable();
    std::size_t n = 0;
    for (const ADP::Memory::ObjRepPtr& record : records) {
        if (++n > 2000) break;
        const bool wasLoaded = record.IsLoaded();
        ADP::Memory::SwapablePtr<FuzzStream> stream(record);
        try {
            const COS::ObjectPtr source = stream->GetSource();
            TAVRO_FUZZ_CHECK(source && source->IsStream());
            // A load runs the swap rule and decodes nothing.
            if (!wasLoaded) TAVRO_FUZZ_CHECK(doc->GetLoadedLargeCount() <= options.maxLoadedLarge + 1);
            if (!wasLoaded) TAVRO_FUZZ_CHECK(!stream->IsDecoded());
            if (n % 3 == 0) {
                stream.SetModified();
                if (n % 2 == 0) {
                    std::string replaced = "new data " + std::to_string(n) + " " + source->Text().substr(0, 64);
                    stream->SetData(replaced);
                    expected.push_back({record.GetRep()->id, true, std::move(replaced)});
                } else {
                    expected.push_back({record.GetRep()->id, false, source->Text()});
                }
            } else if (n % 3 == 1) {
                (void)stream->GetData();
            }
            continue;
        } catch (const Bast::Errors&) {
            // Not a stream, or its data do not decode.
        }
        if (record.IsLoaded()) continue;
        ADP::Memory::SwapablePtr<ADP::Stub> h(record);
        try {
            if (n % 3 == 0) h.SetModified();
            TAVRO_FUZZ_CHECK(h->object != nullptr);
        } catch (const Bast::Errors&) {
        }
    }
    bool asChanged = true;
    try {
        doc->Undo(true);
        try {
            doc->Redo();
        } catch (const Bast::Errors&) {
            asChanged = false;
        }
    } catch (const Bast::Errors&) {
    }
    std::string out;
    try {
        doc->SaveTo(std::make_shared<Varn::IO::StringBuffer>(out), nullptr);
    } catch (const Bast::Errors&) {
        return;
    }
    TAVRO_FUZZ_CHECK(out.size() >= bytes.size() && out.compare(0, bytes.size(), bytes) == 0);
    if (!asChanged || expected.empty()) return;
    doc.reset();
    std::unique_ptr<ADP::Document> saved;
    try {
        saved = open(out);
    } catch (const Bast::Errors&) {
        return;
    }
    for (const Expected& e : expected) {
        COS::ObjectPtr object;
        try {
            object = saved->LoadCOSObject(e.id, false);
            if (e.newData) object = saved->DecodeStream(*object);
        } catch (const Bast::Errors&) {
            continue;
        }
        TAVRO_FUZZ_CHECK(object->IsStream());
        TAVRO_FUZZ_CHECK(object->Text() == e.bytes);
    }
}

}  // namespace Corvane::Fuzz
