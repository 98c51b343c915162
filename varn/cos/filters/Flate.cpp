#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/cos/filters/Filter.h"
#include "varn/cos/filters/Flate.h"
#include "varn/cos/filters/WorkBuffer.h"

namespace Corvane::Varn::COS::Filter {

namespace {

const char* const kFlateEncode = "Corvane::Varn::COS::Filter::FlateEncode";
const char* const kFlateDecode = "Corvane::Varn::COS::Filter::FlateDecode";

// zlib counts in 32 bits; larger buffers are handed over in pieces.
constexpr std::size_t maxChunk = UINT_MAX;

std::wstring ZlibText(const z_stream& z, int result)
{
    return Bast::StrToWStr(z.msg != nullptr ? z.msg : zError(result));
}

// Ends the inflate stream on every way out.
class Inflater {
public:
    explicit Inflater(const std::string& in)
    {
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z_.avail_in = 0;
        const int result = inflateInit(&z_);
        if (result != Z_OK) CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, kFlateDecode, ZlibText(z_, result));
    }
    ~Inflater() { inflateEnd(&z_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    z_stream& operator*() noexcept { return z_; }

private:
    z_stream z_{};
};

// How an inflation ended: at the end block, at the end of input before it,
// with a checksum that does not match, or with the output the caller needs.
enum class Inflated { whole, cutShort, badChecksum, enough };

// Inflates the whole input into the work buffer. Output is produced until the
// end-of-stream block: a full buffer only means the buffer grows. Input that
// ends before that block yields what it decoded, as readers expect of the
// truncated streams that damaged files carry; so does a stream whose data
// all came out but whose Adler-32 checksum does not match them (zlib checks
// it after the last byte is given out). It stops once cap bytes are out.
Inflated Inflate(const std::string& in, OutputBuffer& out, std::size_t cap)
{
    Inflater inflater(in);
    z_stream& z = *inflater;
    std::size_t inLeft = in.size();
    std::uint8_t probe = 0;
    for (;;) {
        if (out.Size() >= cap) return Inflated::enough;
        if (z.avail_in == 0 && inLeft > 0) {
            z.avail_in = static_cast<uInt>(std::min(inLeft, maxChunk));
            inLeft -= z.avail_in;
        }
        // Room first from the buffer, growing it when it is full; at the decode
        // limit one probe byte tells whether the stream has more to give.
        if (out.Capacity() == out.Size() && out.Size() < out.Limit()) out.Reserve(1);
        const std::size_t room = std::min({out.Capacity() - out.Size(), maxChunk, cap - out.Size()});
        const bool probing = room == 0;
        z.next_out = probing ? &probe : out.Data() + out.Size();
        z.avail_out = probing ? 1 : static_cast<uInt>(room);
        const uInt before = z.avail_out;

        const int result = inflate(&z, Z_SYNC_FLUSH);
        const std::size_t produced = before - z.avail_out;
        if (probing && produced != 0) out.LimitExceeded();
        if (!probing) out.Commit(produced);

        switch (result) {
        case Z_STREAM_END:
            return Inflated::whole;
        case Z_OK:
            break;  // progress was made
        case Z_BUF_ERROR:
            // No progress: either the output was full (grow and go on) or the
            // input ran out before the end block.
            if (z.avail_out != 0) {
                if (z.avail_in != 0) CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, kFlateDecode, ZlibText(z, result));
                if (inLeft == 0) return Inflated::cutShort;
            }
            break;
        case Z_DATA_ERROR:
            if (z.msg != nullptr && std::strcmp(z.msg, "incorrect data check") == 0) return Inflated::badChecksum;
            CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, kFlateDecode, ZlibText(z, result));
        default:  // Z_NEED_DICT, Z_STREAM_ERROR, Z_MEM_ERROR
            CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, kFlateDecode, ZlibText(z, result));
        }
    }
}

// The whole stream at once through libdeflate, two to three times as fast as
// zlib's inflate, for a stream that ends with its end block and a matching
// checksum within the room given (the output is guessed from the input and
// grown). Anything else (a stream cut short, a checksum that does not match,
// more output than the decode limit or cap lets through, damage) is left to
// Inflate, which decides what comes out of it: false, with nothing committed.
bool InflateWhole(const std::string& in, OutputBuffer& out, std::size_t cap)
{
    struct Free {
        void operator()(libdeflate_decompressor* d) const noexcept { libdeflate_free_decompressor(d); }
    };
    thread_local std::unique_ptr<libdeflate_decompressor, Free> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor || in.size() < 2) return false;
    const std::size_t limit = std::min(out.Limit(), cap) - out.Size();
    std::size_t room = std::min(limit, std::max<std::size_t>(std::size_t(64) << 10, in.size() * 4));
    // The room the work buffer holds already costs nothing.
    room = std::max(room, std::min(limit, out.Capacity() - out.Size()));
    for (;;) {
        std::uint8_t* at = out.Reserve(room);
        std::size_t made = 0;
        const libdeflate_result r =
            libdeflate_zlib_decompress(decompressor.get(), in.data(), in.size(), at, room, &made);
        if (r == LIBDEFLATE_SUCCESS) {
            out.Commit(made);
            return true;
        }
        // Past 64 MiB the stream goes to zlib, which grows its output as it
        // goes, instead of being decoded whole once more (a stream beyond the
        // decode limit would otherwise be decoded up to the limit twice).
        if (r != LIBDEFLATE_INSUFFICIENT_SPACE || room >= limit || room >= (std::size_t(64) << 20)) return false;
        room = room > limit / 4 ? limit : room * 4;
    }
}

}  // namespace

void FlateEncode(std::string& data)
{
    CORVANE_GUARD_BEGIN
    OutputBuffer out(kFlateEncode);
    // compressBound is zlib's own worst case, so one pass always fits.
    out.Reserve(compressBound(static_cast<uLong>(data.size())));
    for (;;) {
        uLongf length = static_cast<uLongf>(out.Capacity());
        const int result = compress(out.Data(), &length, reinterpret_cast<const Bytef*>(data.data()),
                                    static_cast<uLong>(data.size()));
        if (result == Z_OK) {
            out.Commit(length);
            break;
        }
        if (result == Z_BUF_ERROR) {
            out.Reserve(out.Capacity() + 1);
            continue;
        }
        if (result == Z_MEM_ERROR) CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, kFlateEncode);
        CORVANE_THROW(ERR_UNKNOWN, kFlateEncode, Bast::StrToWStr(zError(result)));
    }
    out.CopyTo(data);
    VARN_GUARD_END(kFlateEncode)
}

struct FlateEncoder::State {
    z_stream z{};
    std::string out;
    std::size_t used = 0;
    bool open = false;
};

FlateEncoder::FlateEncoder(int level) : state(std::make_unique<State>())
{
    static constexpr const char* fn = "Corvane::Varn::COS::Filter::FlateEncoder::FlateEncoder";
    if (level < 1 || level > 9) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(level));
    const int result = deflateInit(&state->z, level);
    if (result == Z_MEM_ERROR) CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, fn);
    if (result != Z_OK) CORVANE_THROW(ERR_UNKNOWN, fn, ZlibText(state->z, result));
    state->open = true;
}

FlateEncoder::~FlateEncoder()
{
    if (state->open) deflateEnd(&state->z);
}

void FlateEncoder::Run(int flush)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Filter::FlateEncoder::Add";
    z_stream& z = state->z;
    std::string& out = state->out;
    for (;;) {
        // The output grows by half its size, at least 64 KiB at a time.
        if (out.size() - state->used < 65536) out.resize(std::max<std::size_t>(out.size() + out.size() / 2, state->used + 65536));
        const std::size_t room = std::min(out.size() - state->used, maxChunk);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + state->used);
        z.avail_out = static_cast<uInt>(room);
        const int result = deflate(&z, flush);
        state->used += room - z.avail_out;
        if (result == Z_STREAM_END) return;
        if (result != Z_OK && result != Z_BUF_ERROR) CORVANE_THROW(ERR_UNKNOWN, fn, ZlibText(z, result));
        // Done with this input once zlib left output room unused.
        if (flush == Z_NO_FLUSH && z.avail_in == 0 && z.avail_out != 0) return;
    }
}

void FlateEncoder::Add(const void* data, std::size_t count)
{
    if (!state->open) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::COS::Filter::FlateEncoder::Add");
    const auto* bytes = static_cast<const Bytef*>(data);
    while (count > 0) {
        const std::size_t n = std::min(count, maxChunk);
        state->z.next_in = const_cast<Bytef*>(bytes);
        state->z.avail_in = static_cast<uInt>(n);
        Run(Z_NO_FLUSH);
        bytes += n;
        count -= n;
    }
}

std::string FlateEncoder::Finish()
{
    if (!state->open) CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::COS::Filter::FlateEncoder::Finish");
    state->z.next_in = nullptr;
    state->z.avail_in = 0;
    Run(Z_FINISH);
    deflateEnd(&state->z);
    state->open = false;
    state->out.resize(state->used);
    std::string out = std::move(state->out);
    state->out.clear();
    return out;
}

void FlateDecodeInto(const std::string& in, std::string& out, const DecodeOptions& options)
{
    CORVANE_GUARD_BEGIN
    OutputBuffer buffer(kFlateDecode, 0, GetDecodeLimit());
    const std::size_t cap = options.outputCap < SIZE_MAX ? static_cast<std::size_t>(options.outputCap) : SIZE_MAX;
    try {
        if (InflateWhole(in, buffer, cap)) {
            buffer.CopyTo(out);
            return;
        }
        const Inflated end = Inflate(in, buffer, cap);
        if (end == Inflated::cutShort && !in.empty())
            RecordDamage(options, kFlateDecode, __LINE__, "FlateDecode", L"data end before the end block", buffer.Size());
        else if (end == Inflated::badChecksum)
            RecordDamage(options, kFlateDecode, __LINE__, "FlateDecode", L"checksum does not match the data",
                         buffer.Size());
    } catch (const Bast::Errors&) {
        TolerateDamage(options, buffer, "FlateDecode");
    }
    buffer.CopyTo(out);
    VARN_GUARD_END(kFlateDecode)
}

void FlateDecode(std::string& data, const DecodeOptions& options)
{
    std::string out;
    FlateDecodeInto(data, out, options);
    data.swap(out);
}

void FlateDecode(std::string& data) { FlateDecode(data, DecodeOptions{}); }

}  // namespace Corvane::Varn::COS::Filter
