#include "varn/cos/ContentReader.h"

#include <limits>
#include <utility>

#include "varn/Errors.h"
#include "varn/cos/CharClass.h"
#include "varn/cos/Reader.h"

namespace Corvane::Varn::COS::Content {

namespace {

constexpr const char* kEnumerate = "Corvane::Varn::COS::Content::Reader::Enumerate";

// A reader needs bytes to read: a missing stream is the caller's error.
IO::InputStreamPtr NeedStream(IO::InputStreamPtr stream)
{
    if (!stream) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Content::Reader::Reader");
    return stream;
}

// White space around "EI" and in line ends; a zero byte does not count here.
bool IsSeparator(std::uint8_t c) noexcept { return c != 0 && IsWhiteSpace(c); }

// What the scanning loops ask of a byte, one table look-up for all of it.
constexpr std::uint8_t kSpace = 1;     // IsWhiteSpace
constexpr std::uint8_t kDelimiter = 2; // IsDelimiter
constexpr std::uint8_t kNumeric = 4;   // a digit, ".", "+" or "-"
constexpr std::uint8_t kLiteral = 8;   // a byte with a meaning inside a literal string: ( ) \ and CR

struct ByteClasses {
    std::uint8_t of[256] = {};
    constexpr ByteClasses()
    {
        for (int c = 0; c < 256; ++c) {
            const auto b = static_cast<unsigned char>(c);
            std::uint8_t k = 0;
            if (IsWhiteSpace(b)) k |= kSpace;
            if (IsDelimiter(b)) k |= kDelimiter;
            if ((b >= '0' && b <= '9') || b == '.' || b == '+' || b == '-') k |= kNumeric;
            if (b == '(' || b == ')' || b == '\\' || b == '\r') k |= kLiteral;
            of[c] = k;
        }
    }
};
constexpr ByteClasses kByteClasses;

inline std::uint8_t ClassOf(std::uint8_t b) noexcept { return kByteClasses.of[b]; }

}  // namespace

Reader::Reader(std::int32_t versionCode, bool strict, IO::InputStreamPtr stream)
    : stream(NeedStream(stream)),
      syntax(std::make_unique<COS::Reader>(nullptr, versionCode, strict, this->stream)),
      strict(strict),
      window(std::make_unique_for_overwrite<std::uint8_t[]>(kWindow))
{
}

Reader::~Reader() = default;

void Reader::Skip(const Bast::Errors& errors)
{
    if (skippedCount++ < kMaxSkippedErrors && !errors.empty()) skipped.push_back(errors.front());
}

void Reader::Skip(ErrorCode code, std::int64_t at)
{
    if (skippedCount++ < kMaxSkippedErrors)
        skipped.push_back(Bast::Error(ToErrorInfo(code), kEnumerate, __LINE__,
                                      Bast::ToWStr(static_cast<long long>(at))));
}

// A fault of the content: raised when strict, recorded and stepped over when not.
void Reader::Fail(ErrorCode code, std::int64_t at)
{
    if (strict)
        CORVANE_THROW(code, kEnumerate, Bast::ToWStr(static_cast<long long>(at)));
    Skip(code, at);
}

void Reader::Refill(std::int64_t at)
{
    const std::int64_t left = length - at;
    const auto count = static_cast<std::uint32_t>(left < kWindow ? left : kWindow);
    windowStart = at;
    windowLength = 0;
    windowLength = stream->GetChars(at, count, window.get());
    if (windowLength <= 0) CORVANE_THROW(ERR_INCONSISTENCY, kEnumerate, Bast::ToWStr(static_cast<long long>(at)));
}

// Moves at past white space and comments; false when the stream ends first.
bool Reader::SkipSpace(std::int64_t& at)
{
    while (at < length) {
        if (at < windowStart || at >= windowStart + windowLength) Refill(at);
        const std::uint8_t* const end = window.get() + windowLength;
        const std::uint8_t* q = window.get() + (at - windowStart);
        while (q != end && (ClassOf(*q) & kSpace)) ++q;
        at = windowStart + (q - window.get());
        if (q == end) continue;
        if (*q != '%') return true;
        while (at < length && Peek(at) != '\r' && Peek(at) != '\n') ++at;
    }
    return false;
}

// Keeps a plain token object that nobody else holds for a later token.
// Scalars of the regular kinds, names and strings come back to the spare
// objects (they own no parts and at most a short text); an array of numbers and
// strings whose elements nobody holds either comes back whole, for the
// next array of the fast path to overwrite element by element.
void Reader::Recycle(ObjectPtr& object) noexcept
{
    if (!object || object.use_count() != 1) return;
    const Object::Kind kind = object->GetKind();
    if (kind == Object::Kind::Array) {
        if (spareArrays.size() >= kMaxSpareArrays) return;
        const COS::Array& array = std::as_const(*object).GetArray();
        if (array.Count() > kMaxSpareElements) return;
        for (const ObjectPtr& e : array) {
            if (e.use_count() != 1 || e->Text().capacity() > kMaxSpareText) return;
            if (!e->IsNumber() && !e->IsString()) return;
        }
        spareArrays.push_back(std::move(object));
        return;
    }
    if (spare.size() >= kMaxSpare) return;
    if (kind != Object::Kind::Number && kind != Object::Kind::Keyword && kind != Object::Kind::Boolean &&
        kind != Object::Kind::String && kind != Object::Kind::Name)
        return;
    if (object->Text().capacity() > 64) return;
    object->Clear();
    spare.push_back(std::move(object));
}

// A token of regular bytes from at (a number, a boolean, null or a keyword),
// read here by the syntax reader's own rules; at moves past it.
ObjectPtr Reader::RegularToken(std::int64_t& at)
{
    ObjectPtr object = FreshObject();
    std::string& text = object->Text();
    bool numberChars = true;
    while (at < length) {
        if (at < windowStart || at >= windowStart + windowLength) Refill(at);
        const std::uint8_t* const begin = window.get() + (at - windowStart);
        const std::uint8_t* const end = window.get() + windowLength;
        const std::uint8_t* p = begin;
        std::uint8_t seen = kNumeric;
        for (; p != end; ++p) {
            const std::uint8_t k = ClassOf(*p);
            if (k & (kSpace | kDelimiter)) break;
            seen &= k;
        }
        if (!seen) numberChars = false;
        text.append(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(p - begin));
        at += p - begin;
        if (p != end) break;  // the token ends inside the window
    }
    const std::size_t size = text.size();
    if ((size == 4 && text == "true") || (size == 5 && text == "false")) {
        object->SetKind(Object::Kind::Boolean);
    } else if (numberChars) {
        object->SetKind(Object::Kind::Number);
    } else if (size == 4 && text == "null") {
        object->Clear();
        object->SetKind(Object::Kind::Null);
    }
    return object;
}

// The text of the literal string whose "(" is just before p, by the
// syntax reader's rules: nested parentheses, escapes, and CR or CR LF read
// as LF; p moves past its ")". False when the stream ends inside it (the
// syntax reader's to refuse).
bool Reader::LiteralText(std::int64_t& p, std::string& text)
{
    int nesting = 1;
    auto next = [&](std::uint8_t& b) {
        if (p >= length) return false;
        b = Peek(p++);
        return true;
    };
    for (;;) {
        // Bytes with no meaning of their own go over in one piece,
        // up to the next one that has or the window's end.
        if (p < length) {
            if (p < windowStart || p >= windowStart + windowLength) Refill(p);
            const std::uint8_t* const from = window.get() + (p - windowStart);
            const std::uint8_t* const end = window.get() + windowLength;
            const std::uint8_t* q = from;
            while (q != end && !(ClassOf(*q) & kLiteral)) ++q;
            text.append(reinterpret_cast<const char*>(from), static_cast<std::size_t>(q - from));
            p += q - from;
        }
        std::uint8_t b = 0;
        if (!next(b)) return false;
        if (b == '(') {
            ++nesting;
        } else if (b == ')') {
            if (--nesting == 0) return true;
        } else if (b == '\r') {
            if (p >= length) return false;
            if (Peek(p) == '\n') ++p;
            b = '\n';
        } else if (b == '\\') {
            std::uint8_t e = 0;
            if (!next(e)) return false;
            switch (e) {
            case 'n': b = '\n'; break;
            case 'r': b = '\r'; break;
            case 't': b = 0x09; break;
            case 'b': b = 0x08; break;
            case 'f': b = 0x0C; break;
            case '\r':
                if (p >= length) return false;
                if (Peek(p) == '\n') ++p;
                continue;  // a line continuation
            case '\n': continue;
            default:
                if (e >= '0' && e <= '7') {
                    unsigned value = e - '0';
                    for (int i = 0; i < 2; ++i) {
                        if (p >= length) return false;
                        const std::uint8_t d = Peek(p);
                        if (d < '0' || d > '7') break;
                        value = value * 8 + (d - '0');
                        ++p;
                    }
                    b = static_cast<std::uint8_t>(value & 0xFF);
                } else {
                    b = e;
                }
                break;
            }
        }
        text.push_back(static_cast<char>(b));
    }
}

ObjectPtr Reader::PlainName(std::int64_t& at)
{
    ObjectPtr object = FreshObject();
    object->SetKind(Object::Kind::Name);
    std::string& text = object->Text();
    for (std::int64_t p = at; p < length;) {
        if (p < windowStart || p >= windowStart + windowLength) Refill(p);
        const std::uint8_t* const from = window.get() + (p - windowStart);
        const std::uint8_t* const end = window.get() + windowLength;
        const std::uint8_t* q = from;
        while (q != end && *q != '#' && !(ClassOf(*q) & (kSpace | kDelimiter))) ++q;
        text.append(reinterpret_cast<const char*>(from), static_cast<std::size_t>(q - from));
        p += q - from;
        if (q == end) continue;  // the window ends inside the name
        if (*q == '#') break;
        at = p;
        return object;
    }
    Recycle(object);
    return nullptr;
}

// The text of a literal string whose "(" is just before p, when the
// window holds all of it up to its ")" and nothing in it has a meaning of
// its own (no parentheses, escapes or CR): LiteralText's answer in one
// piece; p moves past the ")". False for anything else (nothing changed).
inline bool Reader::PlainLiteral(std::int64_t& p, std::string& text)
{
    if (p < windowStart || p >= windowStart + windowLength) return false;
    const std::uint8_t* const from = window.get() + (p - windowStart);
    const std::uint8_t* const end = window.get() + windowLength;
    const std::uint8_t* q = from;
    while (q != end && !(ClassOf(*q) & kLiteral)) ++q;
    if (q == end || *q != ')') return false;
    text.append(reinterpret_cast<const char*>(from), static_cast<std::size_t>(q - from));
    p += (q - from) + 1;
    return true;
}

// A new last element of array, cleared: a loose spare element or a fresh
// object.
Object& Reader::GrowArray(COS::Array& array)
{
    if (spareElements.empty()) {
        array.PushBack(FreshObject());
    } else {
        array.PushBack(std::move(spareElements.back()));
        spareElements.pop_back();
        (*(array.end() - 1))->Clear();
    }
    return **(array.end() - 1);
}

ObjectPtr Reader::PlainArray(std::int64_t& at)
{
    auto hex = [](std::uint8_t c) { return static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10); };
    // A spare array's elements are overwritten in turn (each made a fresh
    // object first), further ones appended (loose spare elements first),
    // and those left over moved to the loose spare elements at the end. An
    // array given up on goes back to the spares as it is, if it passes what
    // Recycle asks of any array.
    ObjectPtr object;
    if (spareArrays.empty()) {
        object = NewArray();
    } else {
        object = std::move(spareArrays.back());
        spareArrays.pop_back();
    }
    COS::Array& array = object->GetArray();
    std::size_t used = 0;
    auto element = [&]() -> Object& {
        if (used < array.Count()) {
            Object& e = **(array.begin() + static_cast<std::ptrdiff_t>(used++));
            e.Clear();
            return e;
        }
        ++used;
        return GrowArray(array);
    };
    auto giveUp = [&]() -> ObjectPtr {
        Recycle(object);
        return nullptr;
    };
    std::int64_t p = at + 1;
    while (p < length) {
        const std::uint8_t c = Peek(p);
        if (IsWhiteSpace(c)) {
            ++p;
        } else if (c == ']') {
            while (array.Count() > used) {
                ObjectPtr last = array.PopBack();
                if (spareElements.size() < kMaxSpareLooseElements) spareElements.push_back(std::move(last));
            }
            at = p + 1;
            return object;
        } else if (c == '(') {
            Object& string = element();
            string.SetKind(Object::Kind::String);
            ++p;
            if (!PlainLiteral(p, string.Text()) && !LiteralText(p, string.Text())) return giveUp();
        } else if (c == '<') {
            Object& string = element();
            string.SetKind(Object::Kind::String);
            string.SetHexForm(true);
            std::string& text = string.Text();
            for (++p;; p += 2) {
                if (p >= length) return giveUp();
                const std::uint8_t hi = Peek(p);
                if (hi == '>') break;
                if (p + 1 >= length) return giveUp();
                const std::uint8_t lo = Peek(p + 1);
                if (!IsHexDigit(hi) || !IsHexDigit(lo)) return giveUp();
                text.push_back(static_cast<char>(hex(hi) * 16 + hex(lo)));
            }
            ++p;
        } else if (IsDelimiter(c)) {
            return giveUp();  // a name, a dictionary, a nested array, a comment or a stray byte
        } else {
            Object& number = element();
            std::string& text = number.Text();
            // Window by window; a number the stream ends in is the syntax
            // reader's.
            for (;;) {
                if (p >= length) return giveUp();
                if (p < windowStart || p >= windowStart + windowLength) Refill(p);
                const std::uint8_t* const from = window.get() + (p - windowStart);
                const std::uint8_t* const end = window.get() + windowLength;
                const std::uint8_t* q = from;
                for (; q != end; ++q) {
                    const std::uint8_t k = ClassOf(*q);
                    if (k & (kSpace | kDelimiter)) break;
                    // A letter: a keyword, a boolean, null, the R of an
                    // indirect reference or a stray byte.
                    if (!(k & kNumeric)) return giveUp();
                }
                text.append(reinterpret_cast<const char*>(from), static_cast<std::size_t>(q - from));
                p += q - from;
                if (q != end) break;
            }
            number.SetKind(Object::Kind::Number);
        }
    }
    return giveUp();
}

// The next token, or empty at the end of the stream; *start receives its first
// byte. A tolerant reader steps over a token the syntax reader refuses by
// starting again one byte after its first byte. The bytes parsed in vain are
// bounded by a few times the stream's length, so hostile input cannot make
// this quadratic.
ObjectPtr Reader::NextToken(std::int64_t* start)
{
    for (;;) {
        std::int64_t at = pos;
        if (!SkipSpace(at)) return nullptr;
        if (start != nullptr) *start = at;
        const std::uint8_t first = Peek(at);
        if (first == '[') {
            std::int64_t end = at;
            if (ObjectPtr array = PlainArray(end)) {
                pos = end;
                return array;
            }
        } else if (first == '/') {
            std::int64_t end = at + 1;
            if (ObjectPtr name = PlainName(end)) {
                pos = end;
                return name;
            }
        } else if (first == '(') {
            // A literal string (what Tj, ' and " show), read here.
            ObjectPtr string = FreshObject();
            string->SetKind(Object::Kind::String);
            std::int64_t end = at + 1;
            if (PlainLiteral(end, string->Text()) || LiteralText(end, string->Text())) {
                pos = end;
                return string;
            }
            Recycle(string);
        }
        if (!IsDelimiter(Peek(at))) {
            // The last token of the stream is left to the syntax reader,
            // whose position may rest at the very end.
            std::int64_t end = at;
            ObjectPtr token = RegularToken(end);
            if (end < length) {
                pos = end;
                return token;
            }
            Recycle(token);
        }
        syntax->SetStreamPos(at);
        try {
            ObjectPtr token = syntax->TryRead(false, false);
            pos = syntax->GetStreamPos();
            return token;
        } catch (const Bast::Errors& e) {
            if (strict) throw;
            Skip(e);
            const std::int64_t reached = syntax->GetStreamPos();
            if (reached > at) rescanned += reached - at;
            if (rescanned > 4 * length + 65'536) {
                Skip(ERR_PDF_SYNTAX, at);  // too damaged to go on
                pos = reached;
                return nullptr;
            }
            if (at + 1 >= length) {
                pos = reached;
                return nullptr;
            }
            pos = at + 1;
        }
    }
}

void Reader::Enumerate(Consumer& consumer)
{
    skipped.clear();
    skippedCount = 0;
    rescanned = 0;
    length = stream->GetSize();
    windowStart = windowLength = 0;
    pos = 0;
    if (length <= 0) return;
    syntax->SetStreamPos(0);
    const bool textArrays = consumer.TakesTextArrays();

    Operator op;
    for (;;) {
        // White space is skipped here, once. A TJ of a plain array goes as its elements to a consumer
        // that takes them; a number or keyword the window holds is read here (a keyword into op).
        if (!TokenStart()) return;
        const std::uint8_t first = Peek(pos);
        if (first == '[' && textArrays && op.operands.empty() && TextArrayTJ()) {
            if (!consumer.ConsumeTextArray(textArray)) return;
            continue;
        }
        std::int64_t at = pos;
        ObjectPtr token;
        if ((ClassOf(first) & kDelimiter) || !WindowRegular(token, op.keyword))
            if (!(token = NextToken(&at))) return;
        if (token && !token->IsKeyword()) {
            if (op.operands.size() >= kMaxOperands) {
                Fail(ERR_PDF_SYNTAX, at);
                op.operands.clear();
            }
            op.operands.push_back(std::move(token));
            continue;
        }
        ImageEnd end = ImageEnd::Continue;
        if (token && token->Text() == "BI") {
            end = ReadInlineImage(op);
            if (end == ImageEnd::Abandon) return;
        } else if (token) {
            op.keyword.assign(token->Text());
            Recycle(token);
        }
        const bool more = consumer.Consume(op);
        op.keyword.clear();
        for (ObjectPtr& operand : op.operands) Recycle(operand);
        op.operands.clear();
        if (!more || end == ImageEnd::Last) return;
    }
}

// The number of data bytes the dictionary implies, or -1 when it does not say
// (any filter, an unknown colour space) or says something unusable.
std::int64_t Reader::ExpectedLength(const Dictionary& dict)
{
    const std::int64_t at = pos;
    auto number = [&](const ObjectPtr& o, std::uint64_t& out) {
        if (!o || !o->IsNumber()) {
            Fail(ERR_PDF_SYNTAX, at);
            return false;
        }
        try {
            out = static_cast<std::uint32_t>(o->ToInt());  // the low 32 bits, as other readers take them
        } catch (const Bast::Errors& e) {
            if (strict) throw;
            Skip(e);
            return false;
        }
        return true;
    };

    std::uint64_t width = 0, height = 0;
    if (!number(dict.GetAny("W", "Width"), width) || !number(dict.GetAny("H", "Height"), height)) return -1;

    std::uint64_t bitsPerRow = 0;
    const ObjectPtr mask = dict.GetAny("IM", "ImageMask");
    if (mask && !mask->IsBoolean()) {
        Fail(ERR_PDF_SYNTAX, at);
        return -1;
    }
    if (mask && mask->ToBoolean()) {
        bitsPerRow = width;
    } else {
        std::uint64_t bpc = 0;
        if (!number(dict.GetAny("BPC", "BitsPerComponent"), bpc)) return -1;
        const ObjectPtr cs = dict.GetAny("CS", "ColorSpace");
        if (!cs || (!cs->IsName() && !cs->IsArray())) {
            Fail(ERR_PDF_SYNTAX, at);
            return -1;
        }
        std::uint64_t components = 0;
        if (cs->IsName()) {
            const std::string& n = cs->Text();
            if (IsDeviceGrayName(n, true))
                components = 1;
            else if (IsDeviceRGBName(n, true))
                components = 3;
            else if (IsDeviceCMYKName(n, true))
                components = 4;
        } else if (cs->GetArray().Count() >= 2 && IsIndexedName(cs->GetArray().Get(0)->Text())) {
            components = 1;
        }
        if (components == 0) return -1;
        // Both factors are below 2^32, so the products fit 64 bits.
        bitsPerRow = components * bpc;
        if (bitsPerRow != 0 && width > std::numeric_limits<std::uint64_t>::max() / bitsPerRow) return -1;
        bitsPerRow *= width;
    }
    const std::uint64_t bytesPerRow = bitsPerRow / 8 + (bitsPerRow % 8 != 0 ? 1 : 0);
    if (bytesPerRow != 0 && height > static_cast<std::uint64_t>(length) / bytesPerRow) return -1;  // cannot fit
    return static_cast<std::int64_t>(bytesPerRow * height);
}

Reader::ImageEnd Reader::ReadInlineImage(Operator& op)
{
    const std::int64_t biEnd = pos;
    if (!op.operands.empty()) {
        Fail(ERR_PDF_SYNTAX, biEnd);
        op.operands.clear();  // they belonged to no operator
    }
    op.keyword = Operator::kInlineImage;
    ObjectPtr dictObject = NewDictionary();
    Dictionary& dict = dictObject->GetDictionary();

    // The entries, up to a token "ID" in key position, of whatever kind, or
    // (a repair) the keyword ID where a value should be: a key without a value
    // must not send the binary data through the tokenizer.
    std::int64_t idStart = -1, idEnd = -1;
    auto next = [&](ObjectPtr& token, bool keyPosition) {
        std::int64_t at = 0;
        token = NextToken(&at);
        if (!token) {
            if (strict) {
                // Where the last token ended (the syntax reader rests there
                // already when it read that token itself).
                if (syntax->GetStreamPos() != pos) syntax->SetStreamPos(pos);
                syntax->Read(false, false);  // raises ERR_OBJECT_NOT_FOUND
            }
            Skip(ERR_OBJECT_NOT_FOUND, length);
            return false;
        }
        if (token->Text() == "ID" && (keyPosition || token->IsKeyword())) {
            idStart = at;
            idEnd = pos;
            return false;
        }
        return true;
    };
    for (;;) {
        ObjectPtr key, value;
        if (!next(key, true) || !next(value, false)) break;
        if (!key->IsName() || value->IsNull()) continue;  // a stray token goes with the one after it
        if (value->IsStream() && !strict) {
            Skip(ERR_PDF_SYNTAX, pos);
            continue;
        }
        dict.Set(key->Text(), value);
    }
    if (idStart < 0) return ImageEnd::Abandon;  // the stream ended inside the dictionary

    // Text filters: their data starts right after "ID" and may hold no
    // binary framing; ASCII85 data ends with its "~>" mark.
    bool text = false, ascii85 = false;
    const ObjectPtr filter = dict.GetAny("F", "Filter");
    if (filter) {
        std::string first;
        if (filter->IsName()) {
            first = filter->Text();
        } else if (filter->IsArray()) {
            if (!filter->GetArray().Empty()) first = filter->GetArray().Get(0)->Text();
        } else {
            Fail(ERR_PDF_SYNTAX, idStart);
        }
        if (IsASCIIHexDecodeName(first, true)) text = true;
        if (IsASCII85DecodeName(first, true)) text = ascii85 = true;
    }
    const std::int64_t expected = filter ? -1 : ExpectedLength(dict);

    // The data starts after the "D" of the token (a token spelled otherwise,
    // such as <4944>, ends where the token does).
    std::int64_t start = idEnd;
    for (std::int64_t i = idStart; i + 1 < idEnd; ++i)
        if (stream->GetChar(i) == 'I') {
            start = i + 2;
            break;
        }
    // Binary data has one separator byte after "ID"; text data may have one.
    if (!text || (start < length && IsSeparator(stream->GetChar(start)))) ++start;

    auto find = [&](std::int64_t from) {
        return from + 2 <= length ? stream->FindString("EI", from, -1, IO::InputStream::kForward) : -1;
    };
    std::int64_t f = -1;
    bool byLength = false;
    if (expected >= 0 && expected <= length - start) {
        f = find(start + expected);
        byLength = f >= 0;
    }
    // Binary data end with white space of their own before "EI": the byte
    // after "ID" separates, it is no framing (our writer puts a line end
    // before "EI" even after empty data).
    auto acceptable = [&](std::int64_t m) {
        const std::int64_t d = m - start;
        if (!text && (d == 0 || !IsSeparator(stream->GetChar(m - 1)))) return false;
        if (m + 2 < length && !IsSeparator(stream->GetChar(m + 2))) return false;
        if (!ascii85) return true;
        auto at = [&](std::int64_t k) { return stream->GetChar(m - k); };
        return (d >= 2 && at(2) == '~' && at(1) == '>') ||
               (d >= 3 && at(3) == '~' && at(2) == '>' && IsSeparator(at(1))) ||
               (d >= 4 && at(4) == '~' && at(3) == '>' && IsSeparator(at(2)) && IsSeparator(at(1)));
    };
    if (!byLength)
        for (std::int64_t m = find(start); m >= 0; m = find(m + 2))
            if (acceptable(m)) {
                f = m;
                break;
            }
    if (f < 0) {
        Fail(ERR_PDF_STREAM_CORRUPTED, start);
        return ImageEnd::Abandon;
    }

    // Framing before "EI" is not data: white space past the known length, or
    // else one line end (CR LF, LF, CR or one white-space byte).
    std::int64_t n = f - start;
    if (n < 0) n = 0;
    if (byLength) {
        while (n > expected && IsSeparator(stream->GetChar(start + n - 1))) --n;
    } else if (n > 0 && IsSeparator(stream->GetChar(start + n - 1))) {
        const bool lf = stream->GetChar(start + n - 1) == '\n';
        --n;
        if (lf && n > 0 && stream->GetChar(start + n - 1) == '\r') --n;
    }
    if (n > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
        CORVANE_THROW(ERR_OUT_OF_RANGE, kEnumerate, Bast::ToWStr(static_cast<long long>(start)));
    ObjectPtr data = NewString({});
    if (n > 0 || strict) stream->GetChars(start, static_cast<std::uint32_t>(n), data->Text());

    op.operands.push_back(std::move(dictObject));
    op.operands.push_back(std::move(data));
    if (f + 2 >= length) return ImageEnd::Last;
    pos = f + 2;
    return ImageEnd::Continue;
}

// An operand object for the next token: one that came back from the
// consumer unshared, or a new one.
ObjectPtr Reader::FreshObject()
{
    if (spare.empty()) return std::make_shared<Object>();
    ObjectPtr object = std::move(spare.back());
    spare.pop_back();
    return object;
}

// The elements of the array whose "[" is just before p, when the window
// holds it up to its "]" (a literal string with escapes may move the
// window) and it holds only numbers, literal strings and hex strings, read
// with no per-byte window checks: p left on the "]". False for anything
// else (what was filled here is cleared by the next array's reading), which
// the general path then reads, an array across the window's end among them.
bool Reader::WindowTextArray(std::int64_t& p)
{
    if (p < windowStart || p >= windowStart + windowLength) return false;
    auto hex = [](std::uint8_t c) { return static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10); };
    std::vector<TextArray::Element>& elements = textArray.elements;
    std::string& bytes = textArray.bytes;
    const std::uint8_t* q = window.get() + (p - windowStart);
    const std::uint8_t* end = window.get() + windowLength;
    // The texts' length so far: bytes runs ahead of it, to be copied into
    // in short fixed steps, and is cut to it at the end.
    std::size_t n = 0;
    bytes.resize(std::min<std::size_t>(bytes.capacity(), 256));
    auto room = [&](std::size_t more) {
        if (bytes.size() - n < more) bytes.resize(std::max(2 * bytes.size(), n + more + 64));
        return bytes.data() + n;
    };
    auto put = [&](const std::uint8_t* t, std::size_t count) {
        char* const to = room(count < 16 ? 16 : count);
        if (count <= 16 && end - t >= 16) std::memcpy(to, t, 16);
        else std::memcpy(to, t, count);
        n += count;
    };
    for (;;) {
        while (q != end && (ClassOf(*q) & kSpace)) ++q;
        if (q == end) return false;
        const std::uint8_t c = *q;
        if (c == ']') break;
        if (elements.size() >= kMaxTextElements) return false;
        TextArray::Element e;
        if (c == '(') {
            const std::uint8_t* const t = ++q;
            while (q != end && !(ClassOf(*q) & kLiteral)) ++q;
            if (q != end && *q == ')') {
                put(t, static_cast<std::size_t>(q - t));
                ++q;
            } else {
                // Escapes, parentheses or CR: the general reading, which
                // may move the window.
                std::int64_t at = windowStart + (t - window.get());
                bytes.resize(n);
                if (!LiteralText(at, bytes) || at < windowStart || at >= windowStart + windowLength) return false;
                n = bytes.size();
                q = window.get() + (at - windowStart);
                end = window.get() + windowLength;
            }
        } else if (c == '<') {
            e.hex = true;
            for (++q;; q += 2) {
                if (q == end) return false;
                if (*q == '>') break;
                if (end - q < 2 || !IsHexDigit(q[0]) || !IsHexDigit(q[1])) return false;
                *room(1) = static_cast<char>(hex(q[0]) * 16 + hex(q[1]));
                ++n;
            }
            ++q;
        } else {
            // Its value on the way when it is a short integer.
            e.number = true;
            const std::uint8_t* const t = q;
            const bool minus = c == '-';
            q += minus ? 1 : 0;
            const std::uint8_t* const digits = q;
            std::uint32_t m = 0;
            bool other = false;
            for (; q != end; ++q) {
                const std::uint8_t k = ClassOf(*q);
                if (k & (kSpace | kDelimiter)) break;
                if (!(k & kNumeric)) return false;
                const std::uint32_t d = static_cast<std::uint32_t>(*q) - '0';
                other |= d > 9;
                m = m * 10 + d;
            }
            if (q == end || q == t) return false;
            if (!other && q != digits && q - digits <= 9) {
                e.integral = true;
                e.integer = minus ? -static_cast<std::int32_t>(m) : static_cast<std::int32_t>(m);
            }
            put(t, static_cast<std::size_t>(q - t));
        }
        if (n > kMaxTextBytes) return false;
        e.end = static_cast<std::uint32_t>(n);
        elements.push_back(e);
    }
    bytes.resize(n);
    p = windowStart + (q - window.get());
    return true;
}

// PlainArray's reading into the flat elements, where the array lies in the
// window and ends in "TJ". The elements' texts are bounded, so that one huge
// array does not stay in memory; the buffers keep their room between arrays
// otherwise.
bool Reader::TextArrayTJ()
{
    std::vector<TextArray::Element>& elements = textArray.elements;
    std::string& bytes = textArray.bytes;
    elements.clear();
    if (bytes.capacity() > 2 * kMaxTextBytes) std::string().swap(bytes);
    bytes.clear();
    std::int64_t p = pos + 1;
    if (!WindowTextArray(p)) return false;
    // The keyword, as NextToken would read it: "TJ" with a byte after it
    // that ends a token.
    std::int64_t q = p + 1;
    if (!SkipSpace(q) || q + 2 >= length) return false;
    if (Peek(q) != 'T' || Peek(q + 1) != 'J' || !(ClassOf(Peek(q + 2)) & (kSpace | kDelimiter))) return false;
    pos = q + 2;
    return true;
}

// The regular token (a number or a keyword) at pos, when it ends inside the
// read window and is no word the syntax reader makes something else of
// (true, false, null, or BI, which starts an inline image): a number into
// number as its object, a keyword into keyword as its text; pos moves past
// it. False for anything else (nothing changed), which NextToken then reads.
inline bool Reader::WindowRegular(ObjectPtr& number, std::string& keyword)
{
    if (pos < windowStart || pos >= windowStart + windowLength) return false;
    const std::uint8_t* const begin = window.get() + (pos - windowStart);
    const std::uint8_t* const end = window.get() + windowLength;
    const std::uint8_t* p = begin;
    std::uint8_t seen = kNumeric;
    for (; p != end; ++p) {
        const std::uint8_t k = ClassOf(*p);
        if (k & (kSpace | kDelimiter)) break;
        seen &= k;
    }
    // A token that reaches the window's end may go on past it, and the last
    // token of the stream is the syntax reader's.
    if (p == end) return false;
    const std::string_view text(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(p - begin));
    if (seen) {
        number = FreshObject();
        number->SetKind(Object::Kind::Number);
        number->Text().append(text);  // empty, as fresh objects are
    } else if (text == "true" || text == "false" || text == "null" || text == "BI") {
        return false;
    } else {
        keyword.append(text);  // cleared after every operator
    }
    pos += p - begin;
    return true;
}

// SkipSpace from pos, with the usual case done in place: at most one
// white-space byte before a token, all in the window.
inline bool Reader::TokenStart()
{
    if (pos >= windowStart && pos + 1 < windowStart + windowLength) {
        const std::uint8_t* q = window.get() + (pos - windowStart);
        if (ClassOf(*q) & kSpace) ++q;
        if (!(ClassOf(*q) & kSpace) && *q != '%') {
            pos = windowStart + (q - window.get());
            return true;
        }
    }
    return SkipSpace(pos);
}

}  // namespace Corvane::Varn::COS::Content
