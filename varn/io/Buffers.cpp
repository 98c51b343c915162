#include "varn/io/Buffers.h"

#include <cstring>

#include "varn/Errors.h"
#include "varn/io/Search.h"

#define IO_FN(cls, op) "Corvane::Varn::IO::" #cls "::" #op

namespace Corvane::Varn::IO {

namespace {

// The read side that all four views share.
struct View {
    const std::uint8_t* data;
    std::size_t size;

    std::int64_t Length() const { return static_cast<std::int64_t>(size); }
    bool Holds(std::int64_t position, std::uint32_t count) const
    {
        return count != 0 && position >= 0 && count <= Length() && position <= Length() - count;
    }
};

View Of(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

std::uint8_t ReadChar(View v, std::int64_t position, const char* fn)
{
    if (position < 0 || position >= v.Length()) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    return v.data[position];
}

std::uint32_t ReadChars(View v, std::int64_t position, std::uint32_t count, void* buffer, const char* fn)
{
    if (buffer == nullptr || !v.Holds(position, count)) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    std::memmove(buffer, v.data + position, count);
    return count;
}

// out may be the very string the view reads; it is emptied first otherwise.
void ReadChars(View v, const std::string* source, std::int64_t position, std::uint32_t count, std::string& out,
               const char* fn)
{
    if (&out != source) out.clear();
    if (!v.Holds(position, count)) {
        out.clear();
        CORVANE_THROW(ERR_WRONG_PARAM, fn);
    }
    CORVANE_GUARD_BEGIN
    out.assign(reinterpret_cast<const char*>(v.data) + position, count);
    VARN_GUARD_END(fn)
}

std::int64_t Find(View v, const std::string& needle, std::int64_t from, std::int64_t to, int direction,
                  const char* fn)
{
    return Detail::SearchBytes(
        needle, from, to, direction, v.Length(), [v](std::int64_t p) { return v.data[p]; }, fn);
}

// Where a source pointer lies inside the block [base, base + size), its offset.
bool OffsetInside(const void* source, const void* base, std::size_t size, std::size_t& offset)
{
    const auto s = reinterpret_cast<std::uintptr_t>(source);
    const auto b = reinterpret_cast<std::uintptr_t>(base);
    if (s < b || s >= b + size) return false;
    offset = s - b;
    return true;
}

}  // namespace

// ---- StringBuffer

std::uint8_t StringBuffer::GetChar(std::int64_t position) { return ReadChar(Of(*bytes_), position, IO_FN(StringBuffer, GetChar)); }

std::uint32_t StringBuffer::GetChars(std::int64_t position, std::uint32_t count, void* buffer)
{
    return ReadChars(Of(*bytes_), position, count, buffer, IO_FN(StringBuffer, GetChars));
}

void StringBuffer::GetChars(std::int64_t position, std::uint32_t count, std::string& out)
{
    ReadChars(Of(*bytes_), bytes_, position, count, out, IO_FN(StringBuffer, GetChars));
}

std::int64_t StringBuffer::FindString(const std::string& needle, std::int64_t from, std::int64_t to, int direction)
{
    return Find(Of(*bytes_), needle, from, to, direction, IO_FN(StringBuffer, FindString));
}

void StringBuffer::PutChar(std::int64_t position, std::uint8_t byte)
{
    static const char* const fn = IO_FN(StringBuffer, PutChar);
    if (position < 0) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (position >= kMaxLength) CORVANE_THROW(ERR_SMALL_BUFFER, fn);
    const auto p = static_cast<std::size_t>(position);
    CORVANE_GUARD_BEGIN
    if (p >= bytes_->size()) bytes_->resize(p + 1, '\0');
    (*bytes_)[p] = static_cast<char>(byte);
    VARN_GUARD_END(fn)
}

void StringBuffer::Write(std::int64_t position, const void* buffer, std::size_t count)
{
    static const char* const fn = IO_FN(StringBuffer, PutChars);
    if (position < 0) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (count == 0) return;
    if (buffer == nullptr) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (position > kMaxLength || count > static_cast<std::uint64_t>(kMaxLength - position))
        CORVANE_THROW(ERR_SMALL_BUFFER, fn);
    const auto p = static_cast<std::size_t>(position);
    CORVANE_GUARD_BEGIN
    // The source may be part of the string itself, which growing can move.
    std::size_t offset = 0;
    const bool inside = OffsetInside(buffer, bytes_->data(), bytes_->size(), offset);
    if (p + count > bytes_->size()) bytes_->resize(p + count, '\0');
    const void* source = inside ? bytes_->data() + offset : buffer;
    std::memmove(bytes_->data() + p, source, count);
    VARN_GUARD_END(fn)
}

void StringBuffer::PutChars(std::int64_t position, const void* buffer, std::uint32_t count) { Write(position, buffer, count); }

void StringBuffer::PutChars(std::int64_t position, const std::string& bytes) { Write(position, bytes.data(), bytes.size()); }

bool StringBuffer::Resize(std::int64_t length, std::uint8_t fill)
{
    static const char* const fn = IO_FN(StringBuffer, Resize);
    if (length < 0) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (length > kMaxLength) CORVANE_THROW(ERR_SMALL_BUFFER, fn);
    if (static_cast<std::size_t>(length) == bytes_->size()) return false;
    CORVANE_GUARD_BEGIN
    bytes_->resize(static_cast<std::size_t>(length), static_cast<char>(fill));
    VARN_GUARD_END(fn)
    return true;
}

// ---- ConstStringBuffer

std::uint8_t ConstStringBuffer::GetChar(std::int64_t position)
{
    return ReadChar(Of(*bytes_), position, IO_FN(ConstStringBuffer, GetChar));
}

std::uint32_t ConstStringBuffer::GetChars(std::int64_t position, std::uint32_t count, void* buffer)
{
    return ReadChars(Of(*bytes_), position, count, buffer, IO_FN(ConstStringBuffer, GetChars));
}

void ConstStringBuffer::GetChars(std::int64_t position, std::uint32_t count, std::string& out)
{
    ReadChars(Of(*bytes_), bytes_, position, count, out, IO_FN(ConstStringBuffer, GetChars));
}

std::int64_t ConstStringBuffer::FindString(const std::string& needle, std::int64_t from, std::int64_t to,
                                           int direction)
{
    return Find(Of(*bytes_), needle, from, to, direction, IO_FN(ConstStringBuffer, FindString));
}

void ConstStringBuffer::PutChar(std::int64_t, std::uint8_t)
{
    CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, IO_FN(ConstStringBuffer, PutChar));
}

void ConstStringBuffer::PutChars(std::int64_t, const void*, std::uint32_t)
{
    CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, IO_FN(ConstStringBuffer, PutChars));
}

void ConstStringBuffer::PutChars(std::int64_t, const std::string&)
{
    CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, IO_FN(ConstStringBuffer, PutChars));
}

bool ConstStringBuffer::Resize(std::int64_t, std::uint8_t)
{
    CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, IO_FN(ConstStringBuffer, Resize));
}

// ---- MemBuffer

MemBuffer::MemBuffer(void* data, std::size_t length) : data_(static_cast<std::uint8_t*>(data)), length_(length)
{
    if (data == nullptr || length == 0) CORVANE_THROW(ERR_WRONG_PARAM, IO_FN(MemBuffer, MemBuffer));
}

std::uint8_t MemBuffer::GetChar(std::int64_t position) { return ReadChar({data_, length_}, position, IO_FN(MemBuffer, GetChar)); }

std::uint32_t MemBuffer::GetChars(std::int64_t position, std::uint32_t count, void* buffer)
{
    return ReadChars({data_, length_}, position, count, buffer, IO_FN(MemBuffer, GetChars));
}

void MemBuffer::GetChars(std::int64_t position, std::uint32_t count, std::string& out)
{
    ReadChars({data_, length_}, nullptr, position, count, out, IO_FN(MemBuffer, GetChars));
}

std::int64_t MemBuffer::FindString(const std::string& needle, std::int64_t from, std::int64_t to, int direction)
{
    return Find({data_, length_}, needle, from, to, direction, IO_FN(MemBuffer, FindString));
}

void MemBuffer::PutChar(std::int64_t position, std::uint8_t byte)
{
    static const char* const fn = IO_FN(MemBuffer, PutChar);
    if (position < 0) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    if (static_cast<std::uint64_t>(position) >= length_) CORVANE_THROW(ERR_SMALL_BUFFER, fn);
    data_[position] = byte;
}

void MemBuffer::Write(std::int64_t position, const void* buffer, std::size_t count)
{
    static const char* const fn = IO_FN(MemBuffer, PutChars);
    if (position < 0) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    const auto p = static_cast<std::uint64_t>(position);
    if (p > length_ || count > length_ - p) CORVANE_THROW(ERR_SMALL_BUFFER, fn);
    if (count == 0) return;
    if (buffer == nullptr) CORVANE_THROW(ERR_WRONG_PARAM, fn);
    std::memmove(data_ + p, buffer, count);
}

void MemBuffer::PutChars(std::int64_t position, const void* buffer, std::uint32_t count) { Write(position, buffer, count); }

void MemBuffer::PutChars(std::int64_t position, const std::string& bytes) { Write(position, bytes.data(), bytes.size()); }

bool MemBuffer::Resize(std::int64_t, std::uint8_t)
{
    CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, IO_FN(MemBuffer, Resize));
}

// ---- ConstMemBuffer

std::uint8_t ConstMemBuffer::GetChar(std::int64_t position)
{
    return ReadChar({data_, length_}, position, IO_FN(ConstMemBuffer, GetChar));
}

std::uint32_t ConstMemBuffer::GetChars(std::int64_t position, std::uint32_t count, void* buffer)
{
    return ReadChars({data_, length_}, position, count, buffer, IO_FN(ConstMemBuffer, GetChars));
}

void ConstMemBuffer::GetChars(std::int64_t position, std::uint32_t count, std::string& out)
{
    ReadChars({data_, length_}, nullptr, position, count, out, IO_FN(ConstMemBuffer, GetChars));
}

std::int64_t ConstMemBuffer::FindString(const std::string& needle, std::int64_t from, std::int64_t to,
                                        int direction)
{
    return Find({data_, length_}, needle, from, to, direction, IO_FN(ConstMemBuffer, FindString));
}

void ConstMemBuffer::PutChar(std::int64_t, std::uint8_t)
{
    CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, IO_FN(ConstMemBuffer, PutChar));
}

void ConstMemBuffer::PutChars(std::int64_t, const void*, std::uint32_t)
{
    CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, IO_FN(ConstMemBuffer, PutChars));
}

void ConstMemBuffer::PutChars(std::int64_t, const std::string&)
{
    CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, IO_FN(ConstMemBuffer, PutChars));
}

bool ConstMemBuffer::Resize(std::int64_t, std::uint8_t)
{
    CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, IO_FN(ConstMemBuffer, Resize));
}

}  // namespace Corvane::Varn::IO
