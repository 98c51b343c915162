/*
 * Serves reads, searches and writes on memory for the four stream classes with one set of methods.
 * Address and size are looked up again when a call needs them, so a string changed between calls
 * is seen as it then stands. Range reads are checked by Holds, while the three put methods all end
 * in Write, which applies the kind of access. Refusals carry the operation names that the concrete
 * class handed to the base.
 */
#include "varn/io/Buffers.h"

#include <cstring>

#include "varn/Errors.h"
#include "varn/io/Search.h"

// The literal names of one wrapper's operations.
#define IO_NAMES(cls)                                                                              \
    const MemoryStream::Names cls::kNames = {                                                      \
        "Corvane::Varn::IO::" #cls "::GetChar",    "Corvane::Varn::IO::" #cls "::GetChars",         \
        "Corvane::Varn::IO::" #cls "::FindString", "Corvane::Varn::IO::" #cls "::PutChar",          \
        "Corvane::Varn::IO::" #cls "::PutChars",   "Corvane::Varn::IO::" #cls "::Resize",           \
    }

namespace Corvane::Varn::IO {

namespace {

// Where a source pointer lies inside the block [base, base + size), its offset.
bool OffsetInside(const void* source, const void* base, std::size_t size, std::size_t& offset)
{
    const auto s = reinterpret_cast<std::uintptr_t>(source);
    const auto b = reinterpret_cast<std::uintptr_t>(base);
    // The addresses are compared as integers, because ordering pointers into different objects has
    // no specified result in C++. A source at base + size already lies outside.
    if (s < b || s >= b + size) return false;
    offset = s - b;
    return true;
}

// Whether a read range is non-empty and lies wholly inside size bytes. Testing count against
// length first keeps length - count from going negative, and no sum is formed that could overflow.
// With size 10 and count 4, position 6 passes and 7 fails.
bool Holds(std::size_t size, std::int64_t position, std::uint32_t count)
{
    const auto length = static_cast<std::int64_t>(size);
    return count != 0 && position >= 0 && count <= length && position <= length - count;
}

}  // namespace

// These tables hold only literals, so they are filled before any dynamic initialisation runs; each
// stream keeps a reference to its class's table.
IO_NAMES(StringBuffer);
IO_NAMES(ConstStringBuffer);
IO_NAMES(MemBuffer);
IO_NAMES(ConstMemBuffer);

MemBuffer::MemBuffer(void* data, std::size_t length) : MemoryStream(kNames, data, length, Access::WriteInside)
{
    if (data == nullptr || length == 0) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::IO::MemBuffer::MemBuffer");
}

std::uint8_t MemoryStream::GetChar(std::int64_t position)
{
    if (position < 0 || position >= GetSize()) CORVANE_THROW(ERR_WRONG_PARAM, names_.getChar);
    return Bytes()[position];
}

std::uint32_t MemoryStream::GetChars(std::int64_t position, std::uint32_t count, void* buffer)
{
    if (buffer == nullptr || !Holds(Size(), position, count)) CORVANE_THROW(ERR_WRONG_PARAM, names_.getChars);
    std::memmove(buffer, Bytes() + position, count);
    return count;
}

void MemoryStream::GetChars(std::int64_t position, std::uint32_t count, std::string& out)
{
    const char* const fn = names_.getChars;
    // out may be the very string the stream reads; it is emptied first otherwise.
    if (&out != string_) out.clear();
    if (!Holds(Size(), position, count)) {
        out.clear();
        CORVANE_THROW(ERR_WRONG_PARAM, fn);
    }
    // When out is the stream's own string, assign copes with a source inside its target, and the
    // stream then holds just the extracted range.
    CORVANE_GUARD_BEGIN
    out.assign(reinterpret_cast<const char*>(Bytes()) + position, count);
    VARN_GUARD_END(fn)
}

std::int64_t MemoryStream::FindString(const std::string& needle, std::int64_t from, std::int64_t to, int direction)
{
    const std::uint8_t* bytes = Bytes();
    return Detail::SearchBytes(
        needle, from, to, direction, GetSize(), [bytes](std::int64_t p) { return bytes[p]; }, names_.findString);
}

void MemoryStream::PutChar(std::int64_t position, std::uint8_t byte) { Write(position, &byte, 1, names_.putChar); }

void MemoryStream::PutChars(std::int64_t position, const void* buffer, std::uint32_t count)
{
    Write(position, buffer, count, names_.putChars);
}

void MemoryStream::PutChars(std::int64_t position, const std::string& bytes)
{
    Write(position, bytes.data(), bytes.size(), names_.putChars);
}

void MemoryStream::Write(std::int64_t position, const void* buffer, std::size_t count, const char* fn)
{
    if (access_ == Access::Read) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    if (position < 0) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const auto p = static_cast<std::uint64_t>(position);
    if (access_ == Access::WriteInside) {
        // Subtracting only after p is known to fit avoids wrap-around: in a block of 10 bytes, 3
        // bytes at 8 are refused, since 3 > 2. An empty write must still have a position inside
        // the block or at its end.
        if (p > length_ || count > length_ - p) CORVANE_THROW(ERR_SMALL_BUFFER, fn);
        if (count == 0) return;
        if (buffer == nullptr) CORVANE_THROW(ERR_WRONG_PARAM, fn);
        std::memmove(const_cast<std::uint8_t*>(block_) + p, buffer, count);
        return;
    }
    if (count == 0) return;
    if (buffer == nullptr) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (position > kMaxStringLength || count > static_cast<std::uint64_t>(kMaxStringLength - position))
        CORVANE_THROW(ERR_SMALL_BUFFER, fn);
    std::string& bytes = Grown();
    CORVANE_GUARD_BEGIN
    // The source may be part of the string itself, which growing can move.
    std::size_t offset = 0;
    const bool inside = OffsetInside(buffer, bytes.data(), bytes.size(), offset);
    // A write starting past the end fills the gap with zeros: 2 bytes at position 5 of a 3-byte
    // string make it 7 long, with bytes 3 and 4 zero.
    if (p + count > bytes.size()) bytes.resize(p + count, '\0');
    const void* source = inside ? bytes.data() + offset : buffer;
    std::memmove(bytes.data() + p, source, count);
    VARN_GUARD_END(fn)
}

bool MemoryStream::Resize(std::int64_t length, std::uint8_t fill)
{
    const char* const fn = names_.resize;
    if (access_ != Access::Grow) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, fn);
    if (length < 0) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (length > kMaxStringLength) CORVANE_THROW(ERR_SMALL_BUFFER, fn);
    std::string& bytes = Grown();
    // False tells the caller that the length was already right and nothing changed.
    if (static_cast<std::size_t>(length) == bytes.size()) return false;
    CORVANE_GUARD_BEGIN
    bytes.resize(static_cast<std::size_t>(length), static_cast<char>(fill));
    VARN_GUARD_END(fn)
    return true;
}

}  // namespace Corvane::Varn::IO
