#include "varn/cos/Reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "bast/Error.h"
#include "bast/Numbers.h"
#include "varn/Errors.h"
#include "varn/cos/CharClass.h"
#include "varn/cos/ObjectSource.h"

namespace Corvane::Varn::COS {

namespace {

constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t LF = 0x0A;
constexpr std::uint8_t SP = 0x20;

// Literal strings are gathered here and appended to the object in chunks.
constexpr std::size_t kStringChunk = 32'768;

std::wstring At(std::int64_t offset) { return Bast::ToWStr(static_cast<long long>(offset)); }

bool IsOctal(std::uint8_t c) { return c >= '0' && c <= '7'; }

unsigned HexValue(std::uint8_t c)
{
    if (c <= '9') return c - '0';
    if (c >= 'a') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Counts nested arrays and dictionaries of one read.
class NestingGuard {
public:
    NestingGuard(int& depth, const char* function, std::int64_t offset) : depth_(depth)
    {
        if (depth_ >= Reader::kMaxNesting) CORVANE_THROW(ERR_PDF_SYNTAX, function, At(offset));
        ++depth_;
    }
    ~NestingGuard() { --depth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    int& depth_;
};

// The indirect Length resolutions in progress on this thread: resolving a
// Length reads another object through the document, which may read a stream
// whose Length is resolved in turn. Each level records the stream being read
// (when its reader knows it) and the Length object asked for; meeting either
// again means the chain has come back on itself.
struct LengthChain {
    ObjID ids[2 * Reader::kMaxLengthResolutions];
    int idCount = 0;
    int levels = 0;
};

thread_local LengthChain lengthChain;

// The last search of each kind on this thread, over a whole stream: a file
// with many streams that lack "endstream" (or whose Lengths are all wrong)
// would otherwise be searched to its end, or to one far match, once per
// stream. An answer holds for every later start up to its match while the
// stream keeps its size (files are only appended to).
struct LastSearch {
    std::weak_ptr<IO::InputStream> stream;
    std::int64_t size = -1;
    std::int64_t from = -1;
    std::int64_t found = -1;
};

thread_local LastSearch lastEndstream;
thread_local LastSearch lastBoundary;

template <class Find>
std::int64_t Cached(LastSearch& last, const IO::InputStreamPtr& stream, std::int64_t size, bool limited,
                    std::int64_t start, Find&& find)
{
    // The same stream: neither owns the other before it (a weak pointer
    // keeps its owner's identity even after the stream is gone).
    const bool same =
        !limited && last.size == size && !last.stream.owner_before(stream) && !stream.owner_before(last.stream);
    if (same && start >= last.from && (last.found < 0 || start <= last.found)) return last.found;
    const std::int64_t found = find();
    if (!limited) last = LastSearch{stream, size, start, found};
    return found;
}

class LengthResolution {
public:
    LengthResolution(const ObjID& reading, const ObjID& target, std::int64_t offset)
    {
        LengthChain& chain = lengthChain;
        bool cycle = reading.IsValid() && reading == target;
        for (int i = 0; i < chain.idCount && !cycle; ++i) cycle = chain.ids[i] == target;
        if (cycle || chain.levels >= Reader::kMaxLengthResolutions)
            CORVANE_THROW(ERR_PDF_SYNTAX, "Corvane::Varn::COS::Reader::StreamContext", At(offset));
        added_ = 0;
        if (reading.IsValid()) chain.ids[chain.idCount + added_++] = reading;
        chain.ids[chain.idCount + added_++] = target;
        chain.idCount += added_;
        ++chain.levels;
    }
    ~LengthResolution()
    {
        lengthChain.idCount -= added_;
        --lengthChain.levels;
    }
    LengthResolution(const LengthResolution&) = delete;
    LengthResolution& operator=(const LengthResolution&) = delete;

private:
    int added_ = 0;
};

// Keywords that cannot stand inside an array or a dictionary: one that was
// never closed ends before them (tolerant readers only), so that the rest of
// the object, or the cross-reference data after an unclosed trailer, is kept.
bool EndsUnclosed(const Object& token)
{
    return token.IsKeyword("endobj") || token.IsKeyword("trailer") || token.IsKeyword("xref") ||
           token.IsKeyword("startxref");
}

}  // namespace

Reader::Reader(ObjectSource* document_, std::int32_t versionCode_, bool strict_, IO::InputStreamPtr stream_)
    : stream(std::move(stream_)), document(document_), versionCode(versionCode_), strict(strict_)
{
    if (!stream) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Reader::Reader");
}

Reader::~Reader() = default;

void Reader::SetStreamPos(std::int64_t pos)
{
    if (pos < 0 || pos >= stream->GetSize())
        CORVANE_THROW(ERR_OUT_OF_RANGE, "Corvane::Varn::COS::Reader::SetStreamPos", At(pos));
    position = pos;
}

void Reader::BeginRead()
{
    runStart = -1;
    length = stream->GetSize();
    limited = limit >= 0 && limit < length;
    if (limited) length = limit;
    depth = 0;
    dataCut = false;
}

void Reader::PastLimit(std::int64_t at) const
{
    CORVANE_THROW(ERR_PDF_SYNTAX, "Corvane::Varn::COS::Reader::Byte", At(at));
}

ObjectPtr Reader::Read(bool skipData, bool allowReferences)
{
    CORVANE_GUARD_BEGIN
    BeginRead();
    ObjectPtr object = ReadRecursively(skipData, allowReferences);
    if (!object) CORVANE_THROW(ERR_OBJECT_NOT_FOUND, "Corvane::Varn::COS::Reader::Read", At(position));
    return object;
    VARN_GUARD_END("Corvane::Varn::COS::Reader::Read")
}

ObjectPtr Reader::TryRead(bool skipData, bool allowReferences)
{
    CORVANE_GUARD_BEGIN
    BeginRead();
    return ReadRecursively(skipData, allowReferences);
    VARN_GUARD_END("Corvane::Varn::COS::Reader::TryRead")
}

ObjectPtr Reader::ReadRecursively(bool skipData, bool allowReferences)
{
    std::uint8_t c = 0;
    for (;;) {
        if (position >= length) return nullptr;
        c = Byte(position++);
        if (IsWhiteSpace(c)) continue;
        switch (c) {
        case '%':
            while (position < length) {
                const std::uint8_t b = Byte(position++);
                if (b == CR || b == LF) break;
            }
            continue;
        case '(':
            return StringContext(skipData);
        case '/':
            return NameContext();
        case '<':
            if (Byte(position) == '<') {
                ++position;
                return DictonaryOrStreamContext(skipData);
            }
            return HexStringContext(skipData);
        case '>':
            if (Byte(position) != '>')
                CORVANE_THROW(ERR_PDF_SYNTAX, "Corvane::Varn::COS::Reader::ReadRecursively", At(position - 1));
            ++position;
            return NewKeyword(">>");
        case '[':
            return ArrayContext(skipData);
        case ']':
            return NewKeyword("]");
        case ')':
        case '{':
        case '}':
            continue;  // stray; nothing sensible to make of it
        default:
            break;
        }
        break;
    }

    // A token of regular bytes; the byte that ends it is not consumed.
    ObjectPtr object = std::make_shared<Object>();
    std::string& text = object->Text();
    text.push_back(static_cast<char>(c));
    bool digitsOnly = IsDigit(c);
    bool numberChars = digitsOnly || c == '.' || c == '+' || c == '-';
    while (position < length) {
        const std::uint8_t b = Byte(position);
        if (IsWhiteSpace(b) || IsDelimiter(b)) break;
        text.push_back(static_cast<char>(b));
        ++position;
        if (!IsDigit(b)) {
            digitsOnly = false;
            if (b != '.' && b != '+' && b != '-') numberChars = false;
        }
    }

    if (allowReferences && digitsOnly && position < length && IsWhiteSpace(Byte(position))) {
        const std::int64_t saved = position;
        std::string generation;
        if (GenerationContext(generation) && IsWhiteSpace(Byte(position))) {
            while (position < length && IsWhiteSpace(Byte(position))) ++position;
            if (position + 1 < length && Byte(position) == 'R') {
                const std::uint8_t after = Byte(position + 1);
                // Numbers too large to convert make no reference: the tokens
                // are read as they stand, so one damaged reference does not
                // cost the whole object.
                std::uint64_t number = 0, gen = 0;
                const char* t = text.data();
                const char* g = generation.data();
                const bool converted =
                    std::from_chars(t, t + text.size(), number).ec == std::errc() &&
                    number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) &&
                    std::from_chars(g, g + generation.size(), gen).ec == std::errc() &&
                    gen <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
                if (converted && (IsWhiteSpace(after) || IsDelimiter(after))) {
                    object->Clear();
                    object->SetKind(Object::Kind::Reference);
                    // The generation's low 16 bits, as a 32-bit conversion would keep them.
                    object->SetID(ObjID(number, static_cast<std::uint16_t>(gen)));
                    ++position;
                    return object;
                }
            }
        }
        position = saved;
    }

    if (text == "true" || text == "false")
        object->SetKind(Object::Kind::Boolean);
    else if (numberChars)
        object->SetKind(Object::Kind::Number);
    else if (text == "null") {
        object->Clear();
        object->SetKind(Object::Kind::Null);
    }
    // Anything else stays a keyword.
    return object;
}

bool Reader::GenerationContext(std::string& digits)
{
    while (position < length && IsWhiteSpace(Byte(position))) ++position;
    while (position < length) {
        const std::uint8_t b = Byte(position);
        if (!IsDigit(b)) break;
        digits.push_back(static_cast<char>(b));
        ++position;
    }
    if (digits.empty() || position >= length) return false;
    const std::uint8_t after = Byte(position);
    return IsWhiteSpace(after) || IsDelimiter(after);
}

namespace {
// The plain reference at q, its bytes read by byteAt up to n: 1 and its id
// and end, 0 for none, -1 where the bytes end before the answer (both the
// in-place and the byte-by-byte reading use it).
template <class ByteAt>
int ScanPlainReference(ByteAt byteAt, std::int64_t q, std::int64_t n, ObjID& id, std::int64_t& end);
}  // namespace

// The reference ReadRecursively would make of the bytes at the position,
// when they are a plain one; false (nothing consumed) for anything else,
// which the general reading then takes as it comes. Numbers of more than 18
// digits and generations of more than 5 are left to it too. Within the
// block of a long run the bytes are looked at in place, elsewhere (or where
// a reference runs past the block's end) one by one, by the same scan.
bool Reader::PlainReference(ObjectPtr& out)
{
    if (const int inRun = plainReferences ? PlainReferenceInRun(out) : 0; inRun >= 0) return inRun > 0;
    ObjID id;
    std::int64_t end = 0;
    const auto byteAt = [this](std::int64_t at) { return RunByte(at); };
    // (bytes that end before the answer are no plain reference either)
    if (ScanPlainReference(byteAt, position, length, id, end) <= 0) return false;
    // The general reading keeps the low 16 bits of the generation too.
    out = std::make_shared<Object>(id);
    position = end;
    return true;
}

void Reader::ReadRunBlock()
{
    // Long enough for about two thousand references; past its end the
    // bytes come from the stream's window again.
    constexpr std::int64_t kRunBlock = 16 << 10;
    runStart = -1;
    const std::int64_t n = std::min(kRunBlock, length - position);
    if (n <= 0) return;
    if (runBytes.size() != static_cast<std::size_t>(n)) runBytes.resize(static_cast<std::size_t>(n));
    stream->GetChars(position, static_cast<std::uint32_t>(n), runBytes.data());
    runStart = position;
}

ObjectPtr Reader::NameContext()
{
    ObjectPtr object = std::make_shared<Object>();
    object->SetKind(Object::Kind::Name);
    std::string& text = object->Text();
    while (position < length) {
        const std::uint8_t b = Byte(position);
        if (IsWhiteSpace(b) || IsDelimiter(b)) break;
        ++position;
        if (b != '#' || versionCode < 2) {
            text.push_back(static_cast<char>(b));
            continue;
        }
        // An escape is the "#" and two hexadecimal digits, also as the last
        // bytes of the input (the end of an object stream's data, say).
        if (length - position >= 2) {
            const std::uint8_t hi = Byte(position);
            const std::uint8_t lo = Byte(position + 1);
            if (IsHexDigit(hi) && IsHexDigit(lo) && !(hi == '0' && lo == '0')) {
                text.push_back(static_cast<char>(HexValue(hi) * 16 + HexValue(lo)));
                position += 2;
                continue;
            }
        }
        if (strict) CORVANE_THROW(ERR_PDF_SYNTAX, "Corvane::Varn::COS::Reader::NameContext", At(position - 1));
        // The "#" stays; the bytes after it are read again as ordinary ones.
        text.push_back('#');
    }
    return object;
}

ObjectPtr Reader::StringContext(bool skipData)
{
    ObjectPtr object = std::make_shared<Object>();
    object->SetKind(Object::Kind::String);
    char chunk[kStringChunk];
    std::size_t used = 0;
    auto put = [&](std::uint8_t b) {
        if (skipData) return;
        if (used == kStringChunk) {
            object->Text().append(chunk, used);
            used = 0;
        }
        chunk[used++] = static_cast<char>(b);
    };

    // Reading past the end of the input raises the stream's own error.
    int nesting = 1;
    for (;;) {
        const std::uint8_t c = Byte(position++);
        switch (c) {
        case '(':
            ++nesting;
            put(c);
            break;
        case ')':
            if (--nesting == 0) {
                if (used) object->Text().append(chunk, used);
                return object;
            }
            put(c);
            break;
        case CR:
            if (Byte(position) == LF) ++position;
            put(LF);
            break;
        case '\\': {
            const std::uint8_t e = Byte(position++);
            switch (e) {
            case 'n': put(LF); break;
            case 'r': put(CR); break;
            case 't': put(0x09); break;
            case 'b': put(0x08); break;
            case 'f': put(0x0C); break;
            case CR:
                if (Byte(position) == LF) ++position;
                break;  // a line continuation
            case LF:
                break;
            default:
                if (IsOctal(e)) {
                    unsigned value = e - '0';
                    for (int i = 0; i < 2 && IsOctal(Byte(position)); ++i) value = value * 8 + (Byte(position++) - '0');
                    put(static_cast<std::uint8_t>(value & 0xFF));  // above \377 wraps
                } else {
                    put(e);  // "(", ")", "\" and unknown escapes: the byte itself
                }
                break;
            }
            break;
        }
        default:
            put(c);
            break;
        }
    }
}

ObjectPtr Reader::HexStringContext(bool skipData)
{
    ObjectPtr object = std::make_shared<Object>();
    object->SetKind(Object::Kind::String);
    object->SetHexForm(true);
    std::string& text = object->Text();
    for (;;) {
        std::uint8_t hi = Byte(position++);
        while (IsWhiteSpace(hi)) hi = Byte(position++);
        if (hi == '>') break;
        const std::int64_t hiAt = position - 1;
        std::uint8_t lo = Byte(position++);
        while (IsWhiteSpace(lo)) lo = Byte(position++);
        const bool last = lo == '>';
        if (last) lo = '0';  // an odd number of digits
        if (!IsHexDigit(hi) || !IsHexDigit(lo))
            CORVANE_THROW(Bast::wrongFormat, "Corvane::Varn::COS::Reader::HexStringContext", At(hiAt));
        if (!skipData) text.push_back(static_cast<char>(HexValue(hi) * 16 + HexValue(lo)));
        if (last) break;
    }
    return object;
}

ObjectPtr Reader::ArrayContext(bool skipData)
{
    static constexpr const char* kFunction = "Corvane::Varn::COS::Reader::ArrayContext";
    NestingGuard nesting(depth, kFunction, position - 1);
    ObjectPtr object = NewArray();
    COS::Array& array = object->GetArray();
    // A long run of plain references (the Kids of a large page-tree node)
    // is read from blocks of the stream rather than byte by byte.
    constexpr std::size_t kLongRun = 16;
    constexpr std::int64_t kRunMargin = 64;
    std::size_t run = 0;
    struct DropRun {
        Reader& reader;
        const bool outermost;
        ~DropRun()
        {
            if (outermost) reader.runStart = -1;
        }
    } dropRun{*this, runStart < 0};
    for (;;) {
        ObjectPtr element;
        if (run >= kLongRun && length - position > kRunMargin &&
            (runStart < 0 || position + kRunMargin > runStart + static_cast<std::int64_t>(runBytes.size())))
            ReadRunBlock();
        if (PlainReference(element)) {
            array.PushBack(std::move(element));
            ++run;
            continue;
        }
        run = 0;
        element = ReadRecursively(skipData, true);
        if (!element) CORVANE_THROW(ERR_PDF_SYNTAX, kFunction, At(position));
        if (element->IsKeyword("]")) break;
        if (EndsUnclosed(*element)) {
            // The array was never closed. Stop before the keyword, so that
            // the caller still finds the end of the object and what follows.
            position -= static_cast<std::int64_t>(element->Text().size());
            if (strict) CORVANE_THROW(ERR_PDF_SYNTAX, kFunction, At(position));
            break;
        }
        array.PushBack(std::move(element));
    }
    return object;
}

ObjectPtr Reader::DictonaryOrStreamContext(bool skipData)
{
    static constexpr const char* kFunction = "Corvane::Varn::COS::Reader::DictonaryOrStreamContext";
    ObjectPtr object = NewDictionary();
    {
        NestingGuard nesting(depth, kFunction, position - 2);
        COS::Dictionary& dict = object->GetDictionary();
        // A tolerant reader ends an unclosed dictionary at "endobj" and the
        // other keywords of EndsUnclosed (left for the caller) and treats a ">>" that turns up where a value or a
        // dropped token was expected as the end: otherwise the rest of the
        // object and whatever follows it would be taken into this dictionary.
        auto unclosed = [&](std::int64_t at) {
            if (strict) CORVANE_THROW(ERR_PDF_SYNTAX, kFunction, At(at));
        };
        // A tolerant reader takes a single ">" where a key belongs (a damaged
        // key) as a key that is not a name: it is dropped with what follows,
        // and the rest of the dictionary is read.
        auto keyToken = [&]() -> ObjectPtr {
            if (!strict) {
                std::int64_t q = position;
                while (q < length && IsWhiteSpace(Byte(q))) ++q;
                if (q < length && Byte(q) == '>' && (q + 1 >= length || Byte(q + 1) != '>')) {
                    position = q + 1;
                    return NewKeyword(">");
                }
            }
            return ReadRecursively(skipData, false);
        };
        ObjectPtr token = keyToken();
        for (;;) {
            if (!token) CORVANE_THROW(ERR_PDF_SYNTAX, kFunction, At(position));
            if (token->IsKeyword(">>")) break;
            if (token->IsKeyword("def")) {
                token = keyToken();
                continue;
            }
            if (EndsUnclosed(*token)) {
                position -= static_cast<std::int64_t>(token->Text().size());
                unclosed(position);
                return object;
            }
            if (token->IsName()) {
                ObjectPtr value;
                if (!PlainReference(value)) value = ReadRecursively(skipData, true);
                if (!value) CORVANE_THROW(ERR_PDF_SYNTAX, kFunction, At(position));
                if (value->IsKeyword(">>")) {
                    unclosed(position - 2);
                    break;
                }
                if (EndsUnclosed(*value)) {
                    position -= static_cast<std::int64_t>(value->Text().size());
                    unclosed(position);
                    return object;
                }
                if (!value->IsNull()) dict.Set(token->Text(), std::move(value));
            } else {
                const ObjectPtr dropped = keyToken();
                if (dropped && dropped->IsKeyword(">>")) {
                    unclosed(position - 2);
                    break;
                }
                if (dropped && EndsUnclosed(*dropped)) {
                    position -= static_cast<std::int64_t>(dropped->Text().size());
                    unclosed(position);
                    return object;
                }
            }
            token = keyToken();
        }
    }

    // A stream follows when "stream" and a white-space byte come next.
    std::int64_t s = position;
    while (s < length && IsWhiteSpace(Byte(s))) ++s;
    // Byte by byte: the bytes come from the stream's window, where a read of
    // seven would go to the file after every dictionary.
    if (s + 7 < length && Byte(s) == 's') {
        char word[7];
        for (int i = 0; i < 7; ++i) word[i] = static_cast<char>(Byte(s + i));
        if (std::memcmp(word, "stream", 6) == 0 && IsWhiteSpace(static_cast<std::uint8_t>(word[6]))) {
            position = s + 6;
            StreamContext(*object, skipData);
        }
    }
    return object;
}

std::int64_t Reader::StreamLength(const Object& object)
{
    static constexpr const char* kFunction = "Corvane::Varn::COS::Reader::StreamContext";
    try {
        const ObjectPtr entry = object.GetDictionary().Get("Length");
        if (!entry) CORVANE_THROW(ERR_PDF_STRUCTURE, kFunction, At(position));
        ObjectPtr value = entry;
        if (entry->IsReference()) {
            if (!document) CORVANE_THROW(ERR_INCONSISTENCY, kFunction, At(position));
            LengthResolution resolution(currentObject, entry->GetID(), position);
            value = document->GetObject(entry->GetID());
        }
        if (!value || !value->IsNumber()) CORVANE_THROW(ERR_PDF_SYNTAX, kFunction, At(position));
        const std::int64_t n = value->ToInt();
        // Data lengths are 32-bit; a larger value is as wrong as a negative one.
        if (n < 0 || n > 0x7FFFFFFF) CORVANE_THROW(ERR_PDF_SYNTAX, kFunction, At(position));
        return n;
    } catch (const Bast::Errors&) {
        if (strict) throw;
        return 0;  // found by the search instead
    }
}

void Reader::StreamContext(Object& object, bool skipData)
{
    static constexpr const char* kFunction = "Corvane::Varn::COS::Reader::StreamContext";
    object.SetKind(Object::Kind::Stream);
    if (skipData) return;

    const std::int64_t dataLength = StreamLength(object);

    // The data starts after LF or CR LF; a tolerant reader takes other line ends too.
    const int b0 = Byte(position);
    const int b1 = position + 1 < length ? Byte(position + 1) : -1;
    const int b2 = position + 2 < length ? Byte(position + 2) : -1;
    std::int64_t start = position;
    if (b0 == LF)
        start = position + 1;
    else if (b0 == CR && b1 == LF)
        start = position + 2;
    else if (strict)
        CORVANE_THROW(ERR_PDF_SYNTAX, kFunction, At(position));
    else if (b0 == CR)
        start = position + 1;
    else if (b0 == SP && b1 == CR && b2 == LF)
        start = position + 3;
    else if (b0 == SP && b1 == LF)
        start = position + 2;

    if (dataLength > 0) {
        const std::int64_t end = start + dataLength;
        if (end + 9 <= length) {
            std::int64_t p = end;
            for (int i = 0; i < 2 && p < length; ++i) {
                const std::uint8_t b = Byte(p);
                if (b != CR && b != LF) break;
                ++p;
            }
            char word[9];
            if (p + 9 <= length) {
                for (int i = 0; i < 9; ++i) word[i] = static_cast<char>(Byte(p + i));
                if (std::memcmp(word, "endstream", 9) == 0) {
                    ReadData(start, dataLength, object.Text());
                    position = p + 9;
                    return;
                }
            }
        }
        if (strict) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kFunction, At(end));
    }
    position = SearchEndstream(object, start, dataLength);
}

std::int64_t Reader::NextObjectBoundary(std::int64_t from)
{
    for (std::int64_t at = from; at + 3 <= length;) {
        const std::int64_t hit = stream->FindString("obj", at, length - 3, IO::InputStream::kForward);
        if (hit < 0) return -1;
        at = hit + 1;
        if (hit + 3 < length && !IsWhiteSpace(Byte(hit + 3)) && !IsDelimiter(Byte(hit + 3))) continue;
        char end[3];
        if (hit - 3 >= from) {
            stream->GetChars(hit - 3, 3, end);
            if (std::memcmp(end, "end", 3) == 0) return hit - 3;
        }
        // "digits white-space digits white-space obj", all after from.
        std::int64_t q = hit - 1;
        int runs = 0;
        while (runs < 4 && q >= from) {
            const bool space = runs % 2 == 0;
            const std::int64_t before = q;
            while (q >= from && (space ? IsWhiteSpace(Byte(q)) : IsDigit(Byte(q))) && before - q < 32) --q;
            if (q == before) break;
            ++runs;
        }
        if (runs == 4 && (q < from || !IsDigit(Byte(q)))) return q + 1;
    }
    return -1;
}

void Reader::ReadData(std::int64_t start, std::int64_t count, std::string& out)
{
    out.clear();
    if (count <= 0) return;
    // Small data are read in place. Large data pass through a block that
    // stays in the cache and are appended, so that their memory is written
    // once rather than cleared first and then read into. Bytes the stream
    // cannot give read as 0 either way.
    constexpr std::int64_t kBlock = 1 << 20;
    if (count <= kBlock) {
        out.resize(static_cast<std::size_t>(count));
        stream->GetChars(start, static_cast<std::uint32_t>(count), out.data());
        return;
    }
    out.reserve(static_cast<std::size_t>(count));
    const std::unique_ptr<char[]> block(new char[kBlock]);
    for (std::int64_t done = 0; done < count;) {
        const auto n = static_cast<std::uint32_t>(std::min(kBlock, count - done));
        const std::uint32_t got = std::min(n, stream->GetChars(start + done, n, block.get()));
        std::memset(block.get() + got, 0, n - got);
        out.append(block.get(), n);
        done += n;
    }
}

std::int64_t Reader::SearchEndstream(Object& object, std::int64_t start, std::int64_t declared)
{
    const std::int64_t lastStart = length - 9;
    const std::int64_t found =
        lastStart < start ? -1 : Cached(lastEndstream, stream, length, limited, start, [&] {
            return stream->FindString("endstream", start, lastStart, IO::InputStream::kForward);
        });
    if (found < 0) {
        if (strict) CORVANE_THROW(ERR_PDF_STRUCTURE, "Corvane::Varn::COS::Reader::StreamContext", At(start));
        // The data were cut short (typically the file ends inside them):
        // what is there is kept, and the caller can tell. Without a Length
        // that fits, they end where the next object does or begins.
        std::int64_t end = length;
        if (declared > 0 && declared <= length - start) {
            end = start + declared;
        } else if (const std::int64_t next =
                       Cached(lastBoundary, stream, length, limited, start, [&] { return NextObjectBoundary(start); });
                   next >= 0) {
            end = next;
            for (int i = 0; i < 2 && end > start && (Byte(end - 1) == CR || Byte(end - 1) == LF); ++i) --end;
        }
        ReadData(start, end - start, object.Text());
        dataCut = true;
        return end;
    }
    // The line end before the keyword is framing, not data.
    std::int64_t e = found;
    for (int i = 0; i < 2 && e > start; ++i) {
        const std::uint8_t b = Byte(e - 1);
        if (b != CR && b != LF) break;
        --e;
    }
    ReadData(start, e - start, object.Text());
    return found + 9;
}

namespace {

template <class ByteAt>
int ScanPlainReference(ByteAt byteAt, std::int64_t q, std::int64_t n, ObjID& id, std::int64_t& end)
{
    while (q < n && IsWhiteSpace(byteAt(q))) ++q;
    const std::int64_t numberStart = q;
    std::uint64_t number = 0;
    for (std::uint8_t c = 0; q < n && IsDigit(c = byteAt(q)); ++q) number = number * 10 + (c - '0');
    if (q >= n) return -1;
    if (q == numberStart || q - numberStart > 18 || !IsWhiteSpace(byteAt(q))) return 0;
    while (q < n && IsWhiteSpace(byteAt(q))) ++q;
    const std::int64_t generationStart = q;
    std::uint32_t generation = 0;
    for (std::uint8_t c = 0; q < n && IsDigit(c = byteAt(q)); ++q) generation = generation * 10 + (c - '0');
    if (q >= n) return -1;
    if (q == generationStart || q - generationStart > 5 || !IsWhiteSpace(byteAt(q))) return 0;
    while (q < n && IsWhiteSpace(byteAt(q))) ++q;
    if (q + 1 >= n) return -1;
    const std::uint8_t after = byteAt(q + 1);
    if (byteAt(q) != 'R' || !(IsWhiteSpace(after) || IsDelimiter(after))) return 0;
    id = ObjID(number, static_cast<std::uint16_t>(generation));
    end = q + 1;
    return 1;
}

}  // namespace

// Within the block of a long run the bytes are looked at in place: 1 and
// the reference, 0 where the bytes are no plain reference, -1 where they are
// not in the block (or run past its end) and are read byte by byte.
int Reader::PlainReferenceInRun(ObjectPtr& out)
{
    const std::int64_t runEnd = runStart + static_cast<std::int64_t>(runBytes.size());
    if (runStart < 0 || position < runStart || position >= runEnd) return -1;
    ObjID id;
    std::int64_t used = 0;
    const auto* s = reinterpret_cast<const std::uint8_t*>(runBytes.data()) + (position - runStart);
    const auto byteAt = [s](std::int64_t at) { return s[at]; };
    const int found = ScanPlainReference(byteAt, 0, std::min(runEnd, length) - position, id, used);
    if (found > 0) {
        out = std::make_shared<Object>(id);
        position += used;
    }
    return found;
}

}  // namespace Corvane::Varn::COS
