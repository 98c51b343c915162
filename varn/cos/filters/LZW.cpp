#include "varn/cos/filters/LZW.h"

#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/cos/filters/Predictor.h"
#include "varn/cos/filters/TiffStream.h"
#include "varn/cos/filters/WorkBuffer.h"

namespace Corvane::Varn::COS::Filter {

namespace {

const char* const kLzwDecode = "Corvane::Varn::COS::Filter::LZWDecode";
const char* const kLzwEncode = "Corvane::Varn::COS::Filter::LZWEncode";

constexpr int kClear = 256;
constexpr int kEnd = 257;
constexpr int kFirstFree = 258;
constexpr int kTableSize = 4096;  // 12-bit codes; a full table is frozen

// One decoding run. Large tables, so it lives on the heap; every Decode starts
// from a full reset and keeps no state between calls.
class LZWDecoder {
public:
    virtual ~LZWDecoder() = default;

    // Decodes the input into out, from a full reset: all of it, or up to
    // cap bytes of output.
    void Decode(const std::uint8_t* input, std::size_t inputLength, std::int64_t earlyChange, OutputBuffer& out,
                std::uint64_t cap)
    {
        input_ = input;
        inputLength_ = inputLength;
        inputPos_ = 0;
        bitBuffer_ = 0;
        bitCount_ = 0;
        earlyChange_ = earlyChange;
        eod_ = false;
        ResetTable();
        while (out.Size() < cap && ProcessNextCode())
            out.Put(seq_, static_cast<std::size_t>(std::min<std::uint64_t>(seqLength_, cap - out.Size())));
    }

private:
    // Reads codes until one yields a string, which is then in seq_ (its
    // length in seqLength_); false once the data have ended.
    bool ProcessNextCode()
    {
        int code = 0;
        for (;;) {
            if (eod_ || !ReadCode(code) || code == kEnd) {
                eod_ = true;
                return false;
            }
            if (code != kClear) break;
            ResetTable();
        }
        const std::size_t prevLength = seqLength_;
        if (code < kClear) {
            seq_[0] = static_cast<std::uint8_t>(code);
            seqLength_ = 1;
        } else if (code < nextCode_) {
            seqLength_ = static_cast<std::size_t>(table_[code].length);
            int c = code;
            for (std::size_t i = seqLength_ - 1; i > 0; --i) {
                seq_[i] = table_[c].tail;
                c = table_[c].head;
            }
            seq_[0] = static_cast<std::uint8_t>(c);
        } else if (code == nextCode_ && !first_) {
            // The string being defined: the previous one and its first byte.
            seq_[prevLength] = seq_[0];
            seqLength_ = prevLength + 1;
        } else {
            eod_ = true;  // not a code the encoder could have sent: the data end here
            return false;
        }

        if (!first_ && nextCode_ < kTableSize) {
            table_[nextCode_] = Entry{static_cast<std::int32_t>(prevLength + 1), prevCode_, seq_[0]};
            ++nextCode_;
            // nextCode + earlyChange reaching 512, 1024 or 2048, asked
            // without the sum, which a huge EarlyChange would overflow.
            if (earlyChange_ == 512 - nextCode_) codeWidth_ = 10;
            else if (earlyChange_ == 1024 - nextCode_) codeWidth_ = 11;
            else if (earlyChange_ == 2048 - nextCode_) codeWidth_ = 12;
        }
        first_ = false;
        prevCode_ = code;
        return true;
    }

    struct Entry {
        std::int32_t length;
        std::int32_t head;
        std::uint8_t tail;
    };

    void ResetTable()
    {
        nextCode_ = kFirstFree;
        codeWidth_ = 9;
        seqLength_ = 0;
        first_ = true;
    }

    // The next code, most significant bit first; false when the input ends
    // before a whole code (the incomplete bits are dropped).
    bool ReadCode(int& code)
    {
        while (bitCount_ < codeWidth_) {
            if (inputPos_ >= inputLength_) return false;
            bitBuffer_ = (bitBuffer_ << 8) | input_[inputPos_++];
            bitCount_ += 8;
        }
        bitCount_ -= codeWidth_;
        code = static_cast<int>((bitBuffer_ >> bitCount_) & ((1u << codeWidth_) - 1));
        return true;
    }

    const std::uint8_t* input_ = nullptr;
    std::size_t inputLength_ = 0;
    std::size_t inputPos_ = 0;
    std::int64_t earlyChange_ = 1;
    std::uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
    Entry table_[kTableSize] = {};
    int nextCode_ = kFirstFree;
    int codeWidth_ = 9;
    int prevCode_ = 0;
    std::uint8_t seq_[kTableSize + 1] = {};
    std::size_t seqLength_ = 0;  // bytes of seq_ in use: the latest code's string
    bool first_ = true;
    bool eod_ = false;
};

std::int64_t ReadEarlyChange(const ObjectPtr& decodeParms, DocPtr doc)
{
    // A number is taken as it is (only 0 and 1 are defined; another one
    // moves the code-width edges, or leaves the codes at 9 bits); a value of
    // another kind keeps the default.
    const ObjectPtr value = GetParam(decodeParms, "EarlyChange", doc);
    return value && value->IsNumber() ? value->ToInt() : 1;
}

// The codes 256 and 257: an empty stream, which libtiff cannot write (a TIFF
// image is at least one byte wide).
const char kEmptyStream[] = {'\x80', '\x40', '\x40'};

}  // namespace

void LZWDecode(const ObjectPtr& decodeParms, DocPtr doc, std::string& data, std::uint64_t outputCap)
{
    CORVANE_GUARD_BEGIN
    const std::int64_t earlyChange = ReadEarlyChange(decodeParms, doc);
    OutputBuffer out(kLzwDecode, 0, GetDecodeLimit());
    auto decoder = std::make_unique<LZWDecoder>();
    decoder->Decode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), earlyChange, out, outputCap);
    out.CopyTo(data);
    VARN_GUARD_END(kLzwDecode)
}

void LZWEncode(std::string& data)
{
    CORVANE_GUARD_BEGIN
    if (data.empty()) {
        data.assign(kEmptyStream, sizeof kEmptyStream);
        return;
    }
    if (data.size() > UINT32_MAX)
        CORVANE_THROW(ERR_NOT_INITIALIZED, kLzwEncode, L"too long", Bast::ToWStr(data.size()));
    // One row of bytes. LZW grows incompressible data by at most half (12-bit
    // codes for bytes).
    TiffStripLayout layout;
    layout.width = static_cast<std::uint32_t>(data.size());
    layout.height = 1;
    layout.bitsPerSample = 8;
    layout.compression = COMPRESSION_LZW;
    layout.photometric = PHOTOMETRIC_MINISWHITE;
    const std::size_t expected = data.size() + data.size() / 2 + 64;
    data = TiffEncodeStrip(data, data.size(), layout, expected, kLzwEncode);
    VARN_GUARD_END(kLzwEncode)
}

void LZWDecodeStep(std::string& data, DocPtr doc, const ObjectPtr& params, const DecodeOptions& options)
{
    const PredictorParams predictor = ReadPredictorParams(doc, params);
    std::string out = data;
    LZWDecode(params, doc, out, PredictedBytesFor(predictor, options.outputCap));
    if (predictor.Active()) ApplyPredictor(out, predictor);
    if (out.size() > options.outputCap) out.resize(static_cast<std::size_t>(options.outputCap));
    data.swap(out);
}

}  // namespace Corvane::Varn::COS::Filter
