#pragma once
// The output side of a codec run: the shared work buffer, held for the whole
// run, filled from the front and grown by doubling when a write needs more
// room. Writes check their room inline, so a codec pays one comparison per
// write and no call.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "varn/cos/Services.h"
#include "varn/cos/filters/Filter.h"

namespace Corvane::Varn::COS::Filter {

class OutputBuffer {
public:
    static constexpr std::size_t noLimit = std::numeric_limits<std::size_t>::max();

    // Takes the work buffer with at least minSize bytes. A decoder passes the
    // decode limit, beyond which a write raises ERR_PDF_STREAM_CORRUPTED under
    // the codec's function name.
    OutputBuffer(const char* function, std::size_t minSize = 0, std::size_t limit = noLimit);
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    std::uint8_t* Data() const noexcept { return holder_.Data(); }
    std::size_t Size() const noexcept { return size_; }
    // The room in use: the held buffer's size, but never beyond the limit.
    std::size_t Capacity() const noexcept { return capacity_; }
    std::size_t Limit() const noexcept { return limit_; }

    // The write position with room for n more bytes; Commit then counts what
    // was written there.
    std::uint8_t* Reserve(std::size_t n)
    {
        if (n > capacity_ - size_) Grow(n);
        return holder_.Data() + size_;
    }
    void Commit(std::size_t n) noexcept { size_ += n; }

    void Put(std::uint8_t b)
    {
        *Reserve(1) = b;
        ++size_;
    }
    void Put(const void* bytes, std::size_t n)
    {
        if (n == 0) return;
        std::memcpy(Reserve(n), bytes, n);
        size_ += n;
    }
    void Fill(std::uint8_t b, std::size_t n)
    {
        std::memset(Reserve(n), b, n);
        size_ += n;
    }

    // Replaces data with the output. The last step of a successful run; data
    // stay as they were when it fails.
    void CopyTo(std::string& data) const { data.assign(reinterpret_cast<const char*>(holder_.Data()), size_); }

    // Raises the decode-limit error of this run.
    [[noreturn]] void LimitExceeded() const;
    // True once LimitExceeded was raised: such a run never counts as damaged data.
    bool LimitHit() const noexcept { return limitHit_; }

private:
    void Grow(std::size_t n);

    BufferHolder holder_;
    const char* function_;
    std::size_t limit_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    mutable bool limitHit_ = false;
};

// For a decoder's catch block around its core: rethrows the error being
// handled unless the run is tolerant and the error is damaged data
// (ERR_PDF_STREAM_CORRUPTED, not the decode limit); then records the warning
// for filterName (see Filter.h) and returns, out keeping what was decoded.
void TolerateDamage(const DecodeOptions& options, const OutputBuffer& out, std::string_view filterName);

// Records the warning of damage that raises nothing in a strict run (data cut
// short, say); nothing happens in a strict run.
void RecordDamage(const DecodeOptions& options, const char* function, int line, std::string_view filterName,
                  const std::wstring& what, std::size_t kept);

}  // namespace Corvane::Varn::COS::Filter
