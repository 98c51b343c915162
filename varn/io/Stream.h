#pragma once
// The random-access byte-stream interface through which the PDF library reads
// and writes every byte. There is no cursor: each operation names its absolute
// position. Positions and lengths are signed 64-bit, counts unsigned 32-bit;
// a byte string is a std::string in which zero bytes are ordinary data.
//
// Streams are shared (StreamPtr) and take no locks: one thread uses a stream at
// a time. Every refusal raises Bast::Errors with a PDF library code.

#include <cstdint>
#include <memory>
#include <string>

namespace Corvane::Varn::IO {

class InputStream {
public:
    // FindString directions.
    static constexpr int kForward = 0;
    static constexpr int kBackward = 1;

    InputStream() = default;
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;
    virtual ~InputStream() = default;

    // The byte at position; ERR_WRONG_PARAM outside [0, GetSize()).
    virtual std::uint8_t GetChar(std::int64_t position) = 0;
    // Copies exactly count bytes into buffer and returns count. ERR_WRONG_PARAM
    // for count 0, a null buffer or a range not inside the stream.
    virtual std::uint32_t GetChars(std::int64_t position, std::uint32_t count, void* buffer) = 0;
    // The same into out, which then holds exactly the count bytes (empty when
    // the call is refused).
    virtual void GetChars(std::int64_t position, std::uint32_t count, std::string& out) = 0;
    virtual std::int64_t GetSize() const = 0;
    // The start of the first full match of needle, searching the start
    // positions from..to forwards (kForward) or to..from backwards (kBackward);
    // -1 when there is none. A negative from counts as 0, a negative to or one
    // past the last possible start as that last start.
    virtual std::int64_t FindString(const std::string& needle, std::int64_t from, std::int64_t to,
                                    int direction) = 0;
};

class Stream : public InputStream {
public:
    // Writes at position; writing at or past the end extends the stream where
    // the class allows it, the gap reading as zero bytes.
    virtual void PutChar(std::int64_t position, std::uint8_t byte) = 0;
    // A count of 0 writes nothing and succeeds.
    virtual void PutChars(std::int64_t position, const void* buffer, std::uint32_t count) = 0;
    virtual void PutChars(std::int64_t position, const std::string& bytes) = 0;
    virtual bool IsReadOnly() const = 0;
    // Sets the length, appending fill bytes or cutting the tail. False when the
    // length was already equal (nothing done).
    virtual bool Resize(std::int64_t length, std::uint8_t fill) = 0;
};

using InputStreamPtr = std::shared_ptr<InputStream>;
using StreamPtr = std::shared_ptr<Stream>;

}  // namespace Corvane::Varn::IO
