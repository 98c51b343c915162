#pragma once
// Streams over memory the caller owns and keeps alive as long as the stream:
// a byte string (StringBuffer grows it, ConstStringBuffer only reads it) or a
// fixed block (MemBuffer writes only inside it, ConstMemBuffer only reads it).
// Nothing is copied on construction. The four are one implementation,
// MemoryStream, over the memory's two forms and three kinds of access.

#include <cstddef>
#include <cstdint>
#include <string>

#include "varn/io/Stream.h"

namespace Corvane::Varn::IO {

class MemoryStream : public Stream {
public:
    std::uint8_t GetChar(std::int64_t position) final;
    std::uint32_t GetChars(std::int64_t position, std::uint32_t count, void* buffer) final;
    void GetChars(std::int64_t position, std::uint32_t count, std::string& out) final;
    std::int64_t GetSize() const final { return static_cast<std::int64_t>(Size()); }
    std::int64_t FindString(const std::string& needle, std::int64_t from, std::int64_t to, int direction) final;
    // Read-only: ERR_OBJ_NOT_SUPPORTED_OPERATION. A block: a write that would
    // end beyond it is ERR_SMALL_BUFFER, nothing written. A string: grows up
    // to kMaxStringLength bytes (ERR_SMALL_BUFFER beyond).
    void PutChar(std::int64_t position, std::uint8_t byte) final;
    void PutChars(std::int64_t position, const void* buffer, std::uint32_t count) final;
    void PutChars(std::int64_t position, const std::string& bytes) final;
    bool IsReadOnly() const final { return access_ == Access::Read; }
    // A string only; elsewhere ERR_OBJ_NOT_SUPPORTED_OPERATION.
    bool Resize(std::int64_t length, std::uint8_t fill) final;

    static constexpr std::int64_t kMaxStringLength = 2'147'483'647;

protected:
    enum class Access { Read, WriteInside, Grow };
    // The qualified names under which the class's refusals are raised.
    struct Names {
        const char *getChar, *getChars, *findString, *putChar, *putChars, *resize;
    };
    MemoryStream(const Names& names, const std::string& bytes, Access access)
        : names_(names), string_(&bytes), access_(access)
    {
    }
    MemoryStream(const Names& names, const void* data, std::size_t length, Access access)
        : names_(names), block_(static_cast<const std::uint8_t*>(data)), length_(length), access_(access)
    {
    }

private:
    const std::uint8_t* Bytes() const noexcept
    {
        return string_ != nullptr ? reinterpret_cast<const std::uint8_t*>(string_->data()) : block_;
    }
    std::size_t Size() const noexcept { return string_ != nullptr ? string_->size() : length_; }
    void Write(std::int64_t position, const void* buffer, std::size_t count, const char* fn);
    // The writable string: constructed from a non-const one by Access::Grow.
    std::string& Grown() const noexcept { return const_cast<std::string&>(*string_); }

    const Names& names_;
    const std::string* string_ = nullptr;
    const std::uint8_t* block_ = nullptr;
    std::size_t length_ = 0;
    Access access_;
};

class StringBuffer final : public MemoryStream {
    static const Names kNames;

public:
    // Writes may grow the string up to this many bytes (ERR_SMALL_BUFFER beyond).
    static constexpr std::int64_t kMaxLength = kMaxStringLength;
    explicit StringBuffer(std::string& bytes) : MemoryStream(kNames, bytes, Access::Grow) {}
};

class ConstStringBuffer final : public MemoryStream {
    static const Names kNames;

public:
    explicit ConstStringBuffer(const std::string& bytes) : MemoryStream(kNames, bytes, Access::Read) {}
};

class MemBuffer final : public MemoryStream {
    static const Names kNames;

public:
    // A null block or a length of 0: ERR_WRONG_PARAM.
    MemBuffer(void* data, std::size_t length);
};

class ConstMemBuffer final : public MemoryStream {
    static const Names kNames;

public:
    // Not checked: the caller guarantees a valid block (built-in resources).
    ConstMemBuffer(const void* data, std::size_t length) : MemoryStream(kNames, data, length, Access::Read) {}
};

}  // namespace Corvane::Varn::IO
