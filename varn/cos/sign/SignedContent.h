#pragma once
// The bytes a signature covers, read piece by piece so that a large file is
// never held in memory: either byte ranges of a stream (the usual case, the
// ranges of a signature's "ByteRange") or byte strings the caller holds.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Corvane::Varn::IO {
class InputStream;
}

namespace Corvane::Varn::COS {

struct ByteRange {
    std::int64_t offset = 0;
    std::int64_t length = 0;
};

class SignedContent {
public:
    // The largest piece handed to a sink at once.
    static constexpr std::size_t kChunkSize = 64 * 1024;

    using Sink = std::function<void(const std::uint8_t* data, std::size_t size)>;

    // Ranges of the stream, in list order. Both the stream and the ranges are
    // referenced, not copied: they must outlive the object.
    SignedContent(IO::InputStream& stream, const std::vector<ByteRange>& ranges);
    // Byte strings in list order (referenced, not copied).
    explicit SignedContent(const std::vector<std::string>& pieces);

    // The number of ranges or byte strings.
    std::size_t PieceCount() const;
    // Feeds every byte in order to the sink, at most kChunkSize at a time.
    // A range outside the stream raises ERR_WRONG_FORMAT with its offset,
    // length and the stream size, before any byte of it is read.
    void Read(const Sink& sink) const;

private:
    IO::InputStream* stream_ = nullptr;
    const std::vector<ByteRange>* ranges_ = nullptr;
    const std::vector<std::string>* pieces_ = nullptr;
};

}  // namespace Corvane::Varn::COS
