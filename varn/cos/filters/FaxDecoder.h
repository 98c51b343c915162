#pragma once
// A CCITT fax decoder of our own (ITU-T T.4 one-dimensional, T.4 mixed one-
// and two-dimensional, T.6), the fallback of the CCITTFaxDecode filter when
// libtiff cannot read a stream.
//
// It reports no damage: an invalid run code counts as a run of one pixel, a
// row coded wider than Columns is cut, positions that leave the row are held
// inside it, and an invalid mode code, a row that needs more changing elements
// than a row can have, or the end of the input end the data (the row being
// decoded is dropped). The caller pads or cuts the result to the image size.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Corvane::Varn::COS::Filter {

struct FaxParams {
    std::int64_t k = 0;             // < 0 T.6, 0 T.4 1-D, > 0 T.4 mixed
    bool endOfLine = false;         // kept; end-of-line codes are found either way
    bool encodedByteAlign = false;
    std::int64_t columns = 1728;
    std::int64_t rows = 0;          // 0: not given
    bool endOfBlock = true;
    bool blackIs1 = false;
};

class FaxDecoder {
public:
    static constexpr std::int64_t kMaxColumns = 32767;

    // Columns outside 1..kMaxColumns or negative Rows: ERR_PDF_OBJECT_DAMAGED
    // under "Corvane::Varn::COS::Filter::FaxDecoder::FaxDecoder".
    explicit FaxDecoder(const FaxParams& params);

    // Decodes the input into rows of ceil(Columns / 8) bytes, most significant
    // bit first, 1 white unless BlackIs1; returns the bytes written. Never
    // writes beyond capacity: decoding stops when the output is full (the last
    // row cut to what fits). A leading end-of-line code is skipped.
    std::size_t Decode(const std::uint8_t* input, std::size_t inputLength, std::uint8_t* output,
                       std::size_t capacity);

    std::size_t RowBytes() const noexcept { return rowBytes_; }

    // Byte by byte: SetInput starts on new data (which must outlive the
    // decoding), ReadByte hands out the next decoded byte, row after row, or
    // -1 once the data have ended. Decode is the two over a buffer.
    void SetInput(const std::uint8_t* input, std::size_t inputLength);
    int ReadByte();

private:
    // One run-length code of the colour: its run (a terminating or make-up
    // length), kEndOfLineCode for an end-of-line code, or -1 when the data
    // end within it. A window that starts no code consumes one bit and
    // counts as a run of 1.
    static constexpr int kEndOfLineCode = -2;
    int GetWhiteCode() noexcept { return GetCode(false); }
    int GetBlackCode() noexcept { return GetCode(true); }
    int GetCode(bool black) noexcept;
    // Bit reader: -1 when no bit is left, else n bits (zero-filled past the end).
    int LookBits(int n) const noexcept;
    void SkipBits(std::uint64_t n) noexcept;
    bool AtEnd() const noexcept { return bitPos_ >= bitCount_; }

    // One run of the colour (white even, black odd): the sum of its make-up
    // codes and its terminating code. False at the end of the input; eol is set
    // when an end-of-line code stood where a code was expected.
    bool ReadRun(bool black, int& run, bool& eol);
    bool AddChange(int position);
    bool DecodeRow1D();
    bool DecodeRow2D();
    void FinishRow();
    void SkipLeadingEndOfLine();
    void PutRow(std::uint8_t* out, std::size_t bytes) const;

    FaxParams params_;
    int columns_ = 0;
    std::size_t rowBytes_ = 0;
    std::size_t maxChanges_ = 0;
    std::vector<int> refLine_;     // changes of the reference row, then three times columns
    std::vector<int> codingLine_;  // changes of the row being decoded
    std::int64_t row_ = 0;
    bool eof_ = false;
    bool nextLine2D_ = false;

    // The row being handed out by ReadByte.
    std::vector<std::uint8_t> rowOut_;
    std::size_t rowPos_ = 0;
    bool ended_ = true;
    const std::uint8_t* input_ = nullptr;
    std::uint64_t bitPos_ = 0;
    std::uint64_t bitCount_ = 0;
};

}  // namespace Corvane::Varn::COS::Filter
