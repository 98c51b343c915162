#pragma once
// Serialises COS objects as PDF object syntax onto a byte stream, at a
// position the writer keeps and advances.
//
// The output is compact: every value is followed by one space, strings are
// always literal, numbers keep exactly the text they hold, and the only line
// ends are the stream framing ">> stream" LF ... LF "endstream". A stream's
// Length is always the true length of its data; the dictionary's own Length
// entry is ignored. Numbers are never formatted through the locale.
//
// A failure in the middle of an object leaves the bytes written so far and the
// position after them; the caller decides whether to discard the output. The
// writer overwrites in place and never shortens the stream.

#include <cstdint>
#include <string>

#include "varn/cos/Object.h"
#include "varn/io/Stream.h"

namespace Corvane::Varn::COS {

class Writer {
public:
    // Told where each value landed: start is its first byte, length its size
    // without the separator space that follows it. Nested values are
    // reported before the array or dictionary that holds them.
    class Tracker {
    public:
        virtual void Track(const Object& object, std::int64_t start, std::int64_t length) = 0;
        virtual ~Tracker() = default;
    };

    // Object numbers from here on cannot be written: they would not fit the
    // signed 32-bit form that readers of this syntax use.
    static constexpr std::uint64_t kMaxObjectNumber = 2'147'483'647;

    // versionCode is the PDF version as 0 to 7 for 1.0 to 1.7: names are
    // escaped from 2 on and refused below when they would need an escape. The
    // position starts at the stream's length, so a new writer appends. A null
    // stream raises ERR_WRONG_PARAM.
    Writer(std::int32_t versionCode, IO::StreamPtr stream);
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    virtual ~Writer();

    // Any position from 0 on (beyond the end extends the stream); negative:
    // ERR_OUT_OF_RANGE.
    void SetStreamPos(std::int64_t position);
    // The offset just past the last byte written.
    std::int64_t GetStreamPos() const noexcept { return position; }

    // Writes one object at the position; tracker may be null. Refusals:
    // ERR_PDF_SYNTAX for a name with a zero byte (or one that needs an escape
    // below version code 2) and for a number whose text is no PDF number (such
    // as "inf" or "nan"); ERR_OUT_OF_RANGE for a reference number above
    // kMaxObjectNumber; ERR_INCONSISTENCY for an empty dictionary value or a
    // kind outside the enumeration.
    void Write(const Object& object, Tracker* tracker = nullptr);

private:
    void WriteRecursively(const Object& object, Tracker* tracker);
    void Put(const std::string& bytes);
    void Put(const char* bytes, std::size_t count);
    // Writes what Put gathered (one write per object instead of one per token).
    void Flush();
    void WriteThrough(std::int64_t at, const char* bytes, std::size_t count);
    void PutName(const std::string& name);
    void PutString(const std::string& bytes);
    void PutHexString(const std::string& bytes);
    void PutScalar(const Object& object);

    IO::StreamPtr stream;
    std::int64_t position = 0;
    std::int32_t versionCode;
    std::string scratch;  // escapes are built here, reused across pieces
    // Bytes put since the last write to the stream, from pendingStart on.
    std::string pending;
    std::int64_t pendingStart = 0;
};

}  // namespace Corvane::Varn::COS
