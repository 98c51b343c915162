/*
 * Packs and unpacks byte strings as runs and literals, in which a length byte says how to read
 * what follows it. Both directions read data through a pointer, build the result in an
 * OutputBuffer and copy it over data as the last step, so the input stays intact while it is being
 * read. The decoder also honours the output cap and hands damaged input to TolerateDamage.
 */
#include <algorithm>

#include "varn/Errors.h"
#include "varn/cos/filters/Filter.h"
#include "varn/cos/filters/WorkBuffer.h"

namespace Corvane::Varn::COS::Filter {

namespace {

// Lies between the two meanings of a length byte: 0 to 127 opens a literal of 1 to 128 bytes, 129
// to 255 a run of 128 down to 2.
constexpr std::uint8_t endMarker = 128;
constexpr std::size_t maxRun = 128;

}  // namespace

// Runs of 2 to 128 equal bytes become a count byte 257 - r and the byte; other
// bytes go into literals of up to 128 that stop before a byte equal to its
// predecessor, where the next run may start.
void RunLengthEncode(std::string& data)
{
    static const char* const fn = "Corvane::Varn::COS::Filter::RunLengthEncode";
    CORVANE_GUARD_BEGIN
    OutputBuffer out(fn);
    const auto* in = reinterpret_cast<const std::uint8_t*>(data.data());
    const std::size_t n = data.size();
    std::size_t p = 0;
    while (p < n) {
        const std::size_t limit = std::min(n - p, maxRun);
        std::size_t r = 1;
        while (r < limit && in[p + r] == in[p]) ++r;
        if (r >= 2) {
            std::uint8_t* w = out.Reserve(2);
            w[0] = static_cast<std::uint8_t>(257 - r);
            w[1] = in[p];
            out.Commit(2);
            p += r;
            continue;
        }
        // Here the next byte differs or the input ends, so a literal of one byte is always
        // possible. For abbb it stops at the second b: 1, a, b goes out, then the run 255, b.
        std::size_t length = 1;
        while (length < limit && in[p + length] != in[p + length - 1]) ++length;
        std::uint8_t* w = out.Reserve(length + 1);
        w[0] = static_cast<std::uint8_t>(length - 1);
        std::memcpy(w + 1, in + p, length);
        out.Commit(length + 1);
        p += length;
    }
    // Empty input gives this marker alone.
    out.Put(endMarker);
    out.CopyTo(data);
    VARN_GUARD_END(fn)
}

void RunLengthDecode(std::string& data, const DecodeOptions& options)
{
    static const char* const fn = "Corvane::Varn::COS::Filter::RunLengthDecode";
    CORVANE_GUARD_BEGIN
    OutputBuffer out(fn, 0, GetDecodeLimit());
    const std::uint64_t cap = options.outputCap;
    try {
        const auto* in = reinterpret_cast<const std::uint8_t*>(data.data());
        const std::size_t n = data.size();
        std::size_t p = 0;
        // The runs and literals up to the cap: the last one is cut there.
        const auto upToCap = [&](std::size_t count) {
            // No underflow: the loop body runs only while out.Size() is below cap.
            return static_cast<std::size_t>(std::min<std::uint64_t>(count, cap - out.Size()));
        };
        while (p < n && out.Size() < cap) {
            const std::size_t at = p;
            const std::uint8_t length = in[p++];
            if (length == endMarker) break;
            if (length < endMarker) {
                const std::size_t count = std::size_t{length} + 1;
                // Checked for the full count, even where the cap would cut the copy.
                if (count > n - p) CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, fn, L"literal past the end", Bast::ToWStr(at));
                out.Put(in + p, upToCap(count));
                p += count;
            } else {
                if (p == n) CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, fn, L"run without its byte", Bast::ToWStr(at));
                out.Fill(in[p], upToCap(257 - std::size_t{length}));
                ++p;
            }
        }
    } catch (const Bast::Errors&) {
        TolerateDamage(options, out, "RunLengthDecode");
    }
    out.CopyTo(data);
    VARN_GUARD_END(fn)
}

void RunLengthDecode(std::string& data) { RunLengthDecode(data, DecodeOptions{}); }

}  // namespace Corvane::Varn::COS::Filter
