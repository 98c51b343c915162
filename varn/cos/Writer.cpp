#include "varn/cos/Writer.h"

#include <charconv>
#include <utility>
#include <vector>

#include "bast/Error.h"
#include "varn/Errors.h"
#include "varn/cos/CharClass.h"

namespace Corvane::Varn::COS {

namespace {

constexpr const char* kWriteRecursively = "Corvane::Varn::COS::Writer::WriteRecursively";

// The reader's number class: digits, ".", "+" and "-". Anything else ("inf",
// "nan", an exponent, a locale's decimal comma) would not read back as a number.
bool IsNumberText(const std::string& text) noexcept
{
    if (text.empty()) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-')) return false;
    }
    return true;
}

// Decimal text through to_chars, which ignores the locale.
template <class T>
std::string Decimal(T value)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

}  // namespace

Writer::Writer(std::int32_t versionCode_, IO::StreamPtr stream_) : stream(std::move(stream_)), versionCode(versionCode_)
{
    if (!stream) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Writer::Writer");
    position = stream->GetSize();
}

Writer::~Writer() = default;

void Writer::SetStreamPos(std::int64_t pos)
{
    if (pos < 0) CORVANE_THROW(ERR_OUT_OF_RANGE, "Corvane::Varn::COS::Writer::SetStreamPos");
    Flush();
    position = pos;
}

void Writer::Write(const Object& object, Tracker* tracker)
{
    CORVANE_GUARD_BEGIN
    try {
        WriteRecursively(object, tracker);
    } catch (...) {
        // What was put before the failure reaches the stream all the same.
        try {
            Flush();
        } catch (...) {
        }
        throw;
    }
    Flush();
    VARN_GUARD_END("Corvane::Varn::COS::Writer::Write")
}

namespace {

// Pieces up to this size are gathered; larger ones (stream data) go to the
// stream at once, after what was gathered before them.
constexpr std::size_t kGather = 64 * 1024;

}  // namespace

void Writer::Put(const char* bytes, std::size_t count)
{
    if (count == 0) return;
    if (pending.empty()) pendingStart = position;
    if (count >= kGather) {
        Flush();
        WriteThrough(position, bytes, count);
    } else {
        pending.append(bytes, count);
        if (pending.size() >= kGather) Flush();
    }
    position += static_cast<std::int64_t>(count);
}

void Writer::Flush()
{
    if (pending.empty()) return;
    // Cleared first: a failed write is not repeated by a later flush.
    std::string bytes;
    bytes.swap(pending);
    WriteThrough(pendingStart, bytes.data(), bytes.size());
    bytes.clear();
    if (pending.capacity() < bytes.capacity()) pending.swap(bytes);  // the room is kept for the next object
}

void Writer::WriteThrough(std::int64_t at, const char* bytes, std::size_t count)
{
    // Stream counts are 32-bit; very large data goes in several calls.
    constexpr std::size_t kPiece = 0x40000000;
    while (count > 0) {
        const std::size_t n = count < kPiece ? count : kPiece;
        stream->PutChars(at, bytes, static_cast<std::uint32_t>(n));
        at += static_cast<std::int64_t>(n);
        bytes += n;
        count -= n;
    }
}

void Writer::Put(const std::string& bytes) { Put(bytes.data(), bytes.size()); }

void Writer::PutName(const std::string& name)
{
    static const char hex[] = "0123456789abcdef";
    scratch.clear();
    scratch.reserve(name.size() + 2);
    scratch.push_back('/');
    for (const char ch : name) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (c == 0) CORVANE_THROW(ERR_PDF_SYNTAX, kWriteRecursively);
        const bool special = IsWhiteSpace(c) || IsDelimiter(c);
        if (versionCode < 2) {
            if (special) CORVANE_THROW(ERR_PDF_SYNTAX, kWriteRecursively);
            scratch.push_back(ch);
        } else if (special || c == '#' || c < 0x21 || c == 0x7F) {
            // Control bytes are escaped too: raw, they split a name for some
            // readers (0x0B is white space to qpdf), and the escape reads
            // back as the same byte. Bytes from 128 on are written as they
            // are, as every reader takes them.
            scratch.push_back('#');
            scratch.push_back(hex[c >> 4]);
            scratch.push_back(hex[c & 15]);
        } else {
            scratch.push_back(ch);
        }
    }
    scratch.push_back(' ');
    Put(scratch);
}

void Writer::PutString(const std::string& bytes)
{
    scratch.clear();
    scratch.reserve(bytes.size() + 8);
    scratch.push_back('(');
    for (const char c : bytes) {
        switch (c) {
        case '\n': scratch += "\\n"; break;
        case '\r': scratch += "\\r"; break;
        case '(':
        case ')':
        case '\\':
            scratch.push_back('\\');
            scratch.push_back(c);
            break;
        default:
            scratch.push_back(c);
            break;
        }
    }
    scratch += ") ";
    Put(scratch);
}

void Writer::PutHexString(const std::string& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    scratch.clear();
    scratch.reserve(bytes.size() * 2 + 3);
    scratch.push_back('<');
    for (const char ch : bytes) {
        const auto c = static_cast<std::uint8_t>(ch);
        scratch.push_back(hex[c >> 4]);
        scratch.push_back(hex[c & 15]);
    }
    scratch += "> ";
    Put(scratch);
}

void Writer::PutScalar(const Object& object)
{
    switch (object.GetKind()) {
    case Object::Kind::Keyword:
    case Object::Kind::Boolean:
        scratch.assign(object.Text());
        scratch.push_back(' ');
        Put(scratch);
        break;
    case Object::Kind::Number:
        if (!IsNumberText(object.Text())) CORVANE_THROW(ERR_PDF_SYNTAX, kWriteRecursively);
        scratch.assign(object.Text());
        scratch.push_back(' ');
        Put(scratch);
        break;
    case Object::Kind::Reference: {
        const ObjID id = object.GetID();
        if (id.number > kMaxObjectNumber)
            CORVANE_THROW(ERR_OUT_OF_RANGE, kWriteRecursively, Bast::ToWStr(static_cast<unsigned long long>(id.number)));
        scratch = Decimal(id.number);
        scratch.push_back(' ');
        scratch += Decimal(id.generation);
        scratch += " R ";
        Put(scratch);
        break;
    }
    case Object::Kind::String:
        if (object.IsHexForm())
            PutHexString(object.Text());
        else
            PutString(object.Text());
        break;
    case Object::Kind::Name:
        PutName(object.Text());
        break;
    case Object::Kind::Null:
        Put("null ", 5);
        break;
    default:
        CORVANE_THROW(ERR_INCONSISTENCY, kWriteRecursively,
                      Bast::ToWStr(static_cast<unsigned>(object.GetKind())));
    }
}

void Writer::WriteRecursively(const Object& top, Tracker* tracker)
{
    // An explicit stack instead of recursion, so that no nesting depth can
    // exhaust the call stack. A frame is an open array, dictionary or stream;
    // next is the element or entry to write after the current child.
    struct Frame {
        const Object* object;
        std::int64_t start;
        std::size_t next;
    };
    std::vector<Frame> frames;

    auto finish = [&](const Object& object, std::int64_t start) {
        if (tracker) tracker->Track(object, start, position - start - 1);
    };
    // Writes a scalar at once or opens a container; true when a frame was pushed.
    auto begin = [&](const Object& object) {
        const std::int64_t start = position;
        switch (object.GetKind()) {
        case Object::Kind::Array:
            Put("[ ", 2);
            break;
        case Object::Kind::Dictionary:
            Put("<< ", 3);
            break;
        case Object::Kind::Stream:
            scratch = "<< /Length ";
            scratch += Decimal(static_cast<std::int64_t>(object.Text().size()));
            scratch.push_back(' ');
            Put(scratch);
            break;
        default:
            PutScalar(object);
            finish(object, start);
            return;
        }
        frames.push_back({&object, start, 0});
    };

    begin(top);
    while (!frames.empty()) {
        const Frame frame = frames.back();
        const Object& object = *frame.object;
        const Object* child = nullptr;
        std::size_t next = frame.next;
        if (object.IsArray()) {
            const COS::Array& array = object.GetArray();
            if (next < array.Count()) {
                const ObjectPtr& element = *(array.begin() + static_cast<std::ptrdiff_t>(next++));
                if (element)
                    child = element.get();
                else
                    Put("null ", 5);  // not reported: there is no object to report
                frames.back().next = next;
                if (child) begin(*child);
                continue;
            }
            Put("] ", 2);
        } else {
            const COS::Dictionary& dict = object.GetDictionary();
            const bool isStream = object.IsStream();
            while (next < dict.Count()) {
                const Dictionary::Entry& entry = dict[next++];
                if (!entry.value) CORVANE_THROW(ERR_INCONSISTENCY, kWriteRecursively);
                if (entry.value->IsNull() || (isStream && entry.key == "Length")) continue;
                PutName(entry.key);
                child = entry.value.get();
                break;
            }
            frames.back().next = next;
            if (child) {
                begin(*child);
                continue;
            }
            if (isStream) {
                Put(">> stream\n", 10);
                Put(object.Text());
                Put("\nendstream ", 11);
            } else {
                Put(">> ", 3);
            }
        }
        frames.pop_back();
        finish(object, frame.start);
    }
}

}  // namespace Corvane::Varn::COS
