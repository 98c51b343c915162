#pragma once
// Streams over memory the caller owns and keeps alive as long as the stream:
// a byte string (StringBuffer grows it, ConstStringBuffer only reads it) or a
// fixed block (MemBuffer writes only inside it, ConstMemBuffer only reads it).
// Nothing is copied on construction.

#include <cstddef>
#include <cstdint>
#include <string>

#include "varn/io/Stream.h"

namespace Corvane::Varn::IO {

class StringBuffer final : public Stream {
public:
    // Writes may grow the string up to this many bytes (ERR_SMALL_BUFFER beyond).
    static constexpr std::int64_t kMaxLength = 2'147'483'647;

    explicit StringBuffer(std::string& bytes) : bytes_(&bytes) {}

    std::uint8_t GetChar(std::int64_t position) override;
    std::uint32_t GetChars(std::int64_t position, std::uint32_t count, void* buffer) override;
    void GetChars(std::int64_t position, std::uint32_t count, std::string& out) override;
    std::int64_t GetSize() const override { return static_cast<std::int64_t>(bytes_->size()); }
    std::int64_t FindString(const std::string& needle, std::int64_t from, std::int64_t to, int direction) override;
    void PutChar(std::int64_t position, std::uint8_t byte) override;
    void PutChars(std::int64_t position, const void* buffer, std::uint32_t count) override;
    void PutChars(std::int64_t position, const std::string& bytes) override;
    bool IsReadOnly() const override { return false; }
    bool Resize(std::int64_t length, std::uint8_t fill) override;

private:
    void Write(std::int64_t position, const void* buffer, std::size_t count);

    std::string* bytes_;
};

class ConstStringBuffer final : public Stream {
public:
    explicit ConstStringBuffer(const std::string& bytes) : bytes_(&bytes) {}

    std::uint8_t GetChar(std::int64_t position) override;
    std::uint32_t GetChars(std::int64_t position, std::uint32_t count, void* buffer) override;
    void GetChars(std::int64_t position, std::uint32_t count, std::string& out) override;
    std::int64_t GetSize() const override { return static_cast<std::int64_t>(bytes_->size()); }
    std::int64_t FindString(const std::string& needle, std::int64_t from, std::int64_t to, int direction) override;
    // Writes and Resize: ERR_OBJ_NOT_SUPPORTED_OPERATION.
    void PutChar(std::int64_t position, std::uint8_t byte) override;
    void PutChars(std::int64_t position, const void* buffer, std::uint32_t count) override;
    void PutChars(std::int64_t position, const std::string& bytes) override;
    bool IsReadOnly() const override { return true; }
    bool Resize(std::int64_t length, std::uint8_t fill) override;

private:
    const std::string* bytes_;
};

class MemBuffer final : public Stream {
public:
    // A null block or a length of 0: ERR_WRONG_PARAM.
    MemBuffer(void* data, std::size_t length);

    std::uint8_t GetChar(std::int64_t position) override;
    std::uint32_t GetChars(std::int64_t position, std::uint32_t count, void* buffer) override;
    void GetChars(std::int64_t position, std::uint32_t count, std::string& out) override;
    std::int64_t GetSize() const override { return static_cast<std::int64_t>(length_); }
    std::int64_t FindString(const std::string& needle, std::int64_t from, std::int64_t to, int direction) override;
    // A write that would end beyond the block: ERR_SMALL_BUFFER, nothing written.
    void PutChar(std::int64_t position, std::uint8_t byte) override;
    void PutChars(std::int64_t position, const void* buffer, std::uint32_t count) override;
    void PutChars(std::int64_t position, const std::string& bytes) override;
    bool IsReadOnly() const override { return false; }
    // ERR_OBJ_NOT_SUPPORTED_OPERATION: the block's length is fixed.
    bool Resize(std::int64_t length, std::uint8_t fill) override;

private:
    void Write(std::int64_t position, const void* buffer, std::size_t count);

    std::uint8_t* data_;
    std::size_t length_;
};

class ConstMemBuffer final : public Stream {
public:
    // Not checked: the caller guarantees a valid block (built-in resources).
    ConstMemBuffer(const void* data, std::size_t length)
        : data_(static_cast<const std::uint8_t*>(data)), length_(length)
    {
    }

    std::uint8_t GetChar(std::int64_t position) override;
    std::uint32_t GetChars(std::int64_t position, std::uint32_t count, void* buffer) override;
    void GetChars(std::int64_t position, std::uint32_t count, std::string& out) override;
    std::int64_t GetSize() const override { return static_cast<std::int64_t>(length_); }
    std::int64_t FindString(const std::string& needle, std::int64_t from, std::int64_t to, int direction) override;
    // Writes and Resize: ERR_OBJ_NOT_SUPPORTED_OPERATION.
    void PutChar(std::int64_t position, std::uint8_t byte) override;
    void PutChars(std::int64_t position, const void* buffer, std::uint32_t count) override;
    void PutChars(std::int64_t position, const std::string& bytes) override;
    bool IsReadOnly() const override { return true; }
    bool Resize(std::int64_t length, std::uint8_t fill) override;

private:
    const std::uint8_t* data_;
    std::size_t length_;
};

}  // namespace Corvane::Varn::IO
