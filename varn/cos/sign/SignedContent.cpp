/*
 * Feeds the bytes under a signature to a sink in order, in pieces of at most kChunkSize. A
 * constructor sets either the stream with its ranges or the list of strings, and the other
 * pointers stay null; PieceCount and Read choose their source by that.
 */
#include "varn/cos/sign/SignedContent.h"

#include <algorithm>

#include "varn/Errors.h"
#include "varn/io/Stream.h"

namespace Corvane::Varn::COS {

SignedContent::SignedContent(IO::InputStream& stream, const std::vector<ByteRange>& ranges)
    : stream_(&stream), ranges_(&ranges)
{
}

SignedContent::SignedContent(const std::vector<std::string>& pieces) : pieces_(&pieces) {}

std::size_t SignedContent::PieceCount() const { return ranges_ != nullptr ? ranges_->size() : pieces_->size(); }

void SignedContent::Read(const Sink& sink) const
{
    if (pieces_ != nullptr) {
        for (const std::string& piece : *pieces_) {
            const auto* data = reinterpret_cast<const std::uint8_t*>(piece.data());
            // Strings are already in memory, so the sink gets pointers into them; an empty one
            // makes no call.
            for (std::size_t done = 0; done < piece.size(); done += kChunkSize)
                sink(data + done, std::min(kChunkSize, piece.size() - done));
        }
        return;
    }
    const std::int64_t size = stream_->GetSize();
    std::vector<std::uint8_t> chunk;
    for (const ByteRange& range : *ranges_) {
        // offset + length is formed only once both are known to be in range.
        if (range.offset < 0 || range.length < 0 || range.offset > size || range.length > size - range.offset)
            CORVANE_THROW(ERR_WRONG_FORMAT, "Corvane::Varn::COS::SignedContent::Read", Bast::ToWStr(range.offset),
                          Bast::ToWStr(range.length), Bast::ToWStr(size));
        // One buffer serves all ranges, so a sink must use or copy the bytes before it returns.
        if (chunk.empty() && range.length > 0) chunk.resize(kChunkSize);
        for (std::int64_t done = 0; done < range.length;) {
            const auto count = static_cast<std::uint32_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(kChunkSize), range.length - done));
            stream_->GetChars(range.offset + done, count, chunk.data());
            sink(chunk.data(), count);
            done += count;
        }
    }
}

}  // namespace Corvane::Varn::COS
