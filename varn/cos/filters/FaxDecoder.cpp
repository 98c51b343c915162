#include "varn/cos/filters/FaxDecoder.h"

#include <algorithm>
#include <cstring>

#include "bast/Error.h"
#include "varn/Errors.h"

namespace Corvane::Varn::COS::Filter {

namespace {

// The run-length codes of ITU-T T.4 as bit texts: terminating codes for runs
// 0 to 63, make-up codes for 64 to 1728 in steps of 64, and the extended
// make-up codes 1792 to 2560 that both colours share.
const char* const whiteTerminating[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
};
const char* const whiteMakeUp[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011",
};
const char* const blackTerminating[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111",
};
const char* const blackMakeUp[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",  "000000110100",
    "000000110101",  "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100",
    "0000001001101", "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110",
    "0000001110111", "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010",
    "0000001011011", "0000001100100", "0000001100101",
};
const char* const extendedMakeUp[13] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111",
};
const char* const endOfLineCode = "000000000001";
constexpr int kEndOfLine = 0x001;  // the 12-bit code

enum Mode : std::int8_t { modeNone, modePass, modeHorizontal, modeV0, modeVR1, modeVR2, modeVR3, modeVL1, modeVL2, modeVL3 };

struct ModeCode {
    const char* bits;
    Mode mode;
};
const ModeCode modeCodes[] = {
    {"0001", modePass},  {"001", modeHorizontal}, {"1", modeV0},        {"011", modeVR1},     {"000011", modeVR2},
    {"0000011", modeVR3}, {"010", modeVL1},       {"000010", modeVL2},  {"0000010", modeVL3},
};

constexpr int kRunEndOfLine = -2;

struct Code {
    std::int8_t bits = 0;  // 0: no code starts with this window
    std::int16_t value = 0;
};

// A window-indexed table: every window that starts with a code holds it.
template <int Width>
struct Table {
    Code codes[1 << Width];

    void Add(const char* text, int value)
    {
        const int length = static_cast<int>(std::strlen(text));
        int code = 0;
        for (int i = 0; i < length; ++i) code = (code << 1) | (text[i] == '1' ? 1 : 0);
        const int first = code << (Width - length);
        const int count = 1 << (Width - length);
        for (int i = 0; i < count; ++i) codes[first + i] = Code{static_cast<std::int8_t>(length), static_cast<std::int16_t>(value)};
    }
};

struct Tables {
    Table<12> white;
    Table<13> black;
    Table<7> mode;

    Tables()
    {
        for (int i = 0; i < 64; ++i) {
            white.Add(whiteTerminating[i], i);
            black.Add(blackTerminating[i], i);
        }
        for (int i = 0; i < 27; ++i) {
            white.Add(whiteMakeUp[i], 64 * (i + 1));
            black.Add(blackMakeUp[i], 64 * (i + 1));
        }
        for (int i = 0; i < 13; ++i) {
            white.Add(extendedMakeUp[i], 1792 + 64 * i);
            black.Add(extendedMakeUp[i], 1792 + 64 * i);
        }
        white.Add(endOfLineCode, kRunEndOfLine);
        black.Add(endOfLineCode, kRunEndOfLine);
        for (const ModeCode& m : modeCodes) mode.Add(m.bits, m.mode);
    }
};

const Tables& GetTables()
{
    static const Tables tables;
    return tables;
}

}  // namespace

FaxDecoder::FaxDecoder(const FaxParams& params) : params_(params)
{
    static const char* const fn = "Corvane::Varn::COS::Filter::FaxDecoder::FaxDecoder";
    if (params.columns <= 0 || params.columns > kMaxColumns)
        CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, fn, L"Columns", Bast::ToWStr(params.columns));
    if (params.rows < 0) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, fn, L"Rows", Bast::ToWStr(params.rows));
    columns_ = static_cast<int>(params.columns);
    rowBytes_ = static_cast<std::size_t>(columns_ + 7) / 8;
    // A row has at most one change per pixel plus its end; runs of length 0
    // could add more, and such a row counts as damaged.
    maxChanges_ = 2 * static_cast<std::size_t>(columns_) + 4;
    codingLine_.reserve(maxChanges_);
    refLine_.reserve(maxChanges_ + 3);
    GetTables();
}

int FaxDecoder::LookBits(int n) const noexcept
{
    if (bitPos_ >= bitCount_) return -1;
    int value = 0;
    std::uint64_t pos = bitPos_;
    for (int i = 0; i < n; ++i, ++pos) {
        int bit = 0;
        if (pos < bitCount_) bit = (input_[pos >> 3] >> (7 - (pos & 7))) & 1;
        value = (value << 1) | bit;
    }
    return value;
}

void FaxDecoder::SkipBits(std::uint64_t n) noexcept { bitPos_ = std::min(bitPos_ + n, bitCount_); }

int FaxDecoder::GetCode(bool black) noexcept
{
    const Tables& tables = GetTables();
    const int window = LookBits(black ? 13 : 12);
    if (window < 0) return -1;
    const Code code = black ? tables.black.codes[window] : tables.white.codes[window];
    if (code.bits == 0) {
        // Not a code: one bit is dropped and counts as one pixel.
        SkipBits(1);
        return 1;
    }
    if (bitPos_ + static_cast<std::uint64_t>(code.bits) > bitCount_) return -1;  // cut off
    SkipBits(static_cast<std::uint64_t>(code.bits));
    return code.value == kRunEndOfLine ? kEndOfLineCode : code.value;
}

bool FaxDecoder::ReadRun(bool black, int& run, bool& eol)
{
    long total = 0;
    eol = false;
    for (;;) {
        const int code = black ? GetBlackCode() : GetWhiteCode();
        if (code == -1) return false;
        if (code == kEndOfLineCode) {
            eol = true;
            break;
        }
        // Make-up codes add up; far beyond the row they no longer matter.
        total = std::min<long>(total + code, 4L * columns_ + 2560);
        if (code < 64) break;
    }
    run = static_cast<int>(total);
    return true;
}

bool FaxDecoder::AddChange(int position)
{
    if (codingLine_.size() >= maxChanges_) return false;
    codingLine_.push_back(position);
    return true;
}

bool FaxDecoder::DecodeRow1D()
{
    codingLine_.clear();
    int a0 = 0;
    bool black = false;
    while (a0 < columns_) {
        int run = 0;
        bool eol = false;
        if (!ReadRun(black, run, eol)) return false;
        if (eol) {
            // An end-of-line code before the row's first pixel: the data end
            // (the return to control, or damage). Later in the row it ends the
            // row early; it is given back so that the row's end finds it.
            if (codingLine_.empty()) return false;
            bitPos_ -= 12;
            break;
        }
        a0 = std::min(a0 + run, columns_);
        if (!AddChange(a0)) return false;
        black = !black;
    }
    return true;
}

bool FaxDecoder::DecodeRow2D()
{
    const Tables& tables = GetTables();
    // The previous row becomes the reference, ended by three times Columns so
    // that b1 and b2 always exist.
    refLine_.clear();
    for (int c : codingLine_) {
        if (c >= columns_) break;
        refLine_.push_back(c);
    }
    refLine_.insert(refLine_.end(), 3, columns_);
    codingLine_.clear();

    int a0 = 0;
    bool start = true;  // a0 stands before the first pixel
    std::size_t b1 = 0;
    while (a0 < columns_) {
        // b1: the first change on the reference row right of a0 whose colour
        // is the opposite of a0's (even entries turn black, odd ones white).
        const std::size_t parity = codingLine_.size() & 1;
        if (b1 > 0) --b1;  // after a left shift b1 may lie one entry back
        while (b1 + 2 < refLine_.size() &&
               ((b1 & 1) != parity || (!start && refLine_[b1] <= a0) || (start && refLine_[b1] < a0)))
            ++b1;
        const int b1Pos = refLine_[b1];
        const int b2Pos = refLine_[b1 + 1];

        const int window = LookBits(7);
        if (window < 0) return false;
        const Code code = tables.mode.codes[window];
        if (code.bits == 0) return false;  // no mode code (an end-of-line code included)
        SkipBits(static_cast<std::uint64_t>(code.bits));

        int a1 = 0;
        switch (static_cast<Mode>(code.value)) {
        case modePass:
            a0 = std::max(a0, std::min(b2Pos, columns_));
            start = false;
            continue;
        case modeHorizontal: {
            const bool black = parity == 1;
            int run1 = 0, run2 = 0;
            bool eol = false;
            if (!ReadRun(black, run1, eol) || eol) return false;
            if (!ReadRun(!black, run2, eol) || eol) return false;
            const int a1h = std::min(a0 + run1, columns_);
            const int a2h = std::min(a1h + run2, columns_);
            if (!AddChange(a1h) || !AddChange(a2h)) return false;
            a0 = a2h;
            start = false;
            continue;
        }
        case modeV0: a1 = b1Pos; break;
        case modeVR1: a1 = b1Pos + 1; break;
        case modeVR2: a1 = b1Pos + 2; break;
        case modeVR3: a1 = b1Pos + 3; break;
        case modeVL1: a1 = b1Pos - 1; break;
        case modeVL2: a1 = b1Pos - 2; break;
        case modeVL3: a1 = b1Pos - 3; break;
        default: return false;
        }
        // A change left of a0 or right of the row is damage: keep it inside.
        a1 = std::clamp(a1, a0, columns_);
        if (!AddChange(a1)) return false;
        a0 = a1;
        start = false;
    }
    return true;
}

void FaxDecoder::FinishRow()
{
    if (!params_.endOfBlock && params_.rows > 0 && row_ >= params_.rows) {
        eof_ = true;
        return;
    }
    // Byte-aligned rows without end-of-line codes start on a byte; with
    // those codes the fill stands before each code, so that it ends on one.
    const std::uint64_t rowEnd = bitPos_;
    const bool align = params_.encodedByteAlign;
    if (align && !params_.endOfLine) bitPos_ = std::min((rowEnd + 7) & ~std::uint64_t{7}, bitCount_);
    bool eolSeen = false;
    while (LookBits(12) == 0) SkipBits(1);
    const int next = LookBits(12);
    if (next == kEndOfLine && bitPos_ + 12 <= bitCount_) {
        SkipBits(12);
        eolSeen = true;
    } else if (align) {
        bitPos_ = std::min((rowEnd + 7) & ~std::uint64_t{7}, bitCount_);
    }
    if (next < 0 || AtEnd()) {
        eof_ = true;
        return;
    }
    if (params_.k > 0) {
        const int tag = LookBits(1);
        if (tag < 0) {
            eof_ = true;
            return;
        }
        nextLine2D_ = tag == 0;
        SkipBits(1);
    }
    if (params_.endOfBlock && eolSeen && LookBits(12) == kEndOfLine) {
        // End of block: a second end-of-line code (T.6), or the return to
        // control of T.4 (six in all), whose remaining codes are not checked.
        SkipBits(12);
        if (params_.k > 0) SkipBits(1);
        if (params_.k >= 0)
            for (int i = 0; i < 4; ++i) SkipBits(params_.k > 0 ? 13 : 12);
        eof_ = true;
    }
}

void FaxDecoder::SkipLeadingEndOfLine()
{
    // T.4 lets data start with an end-of-line code; no row starts with
    // eleven 0 bits, so one standing here cannot be row data.
    std::uint64_t pos = bitPos_;
    while (LookBits(12) == 0) SkipBits(1);
    if (LookBits(12) == kEndOfLine && bitPos_ + 12 <= bitCount_) SkipBits(12);
    else bitPos_ = pos;
    // Under K > 0 every row, the first one too, carries its tag bit.
    if (params_.k > 0) {
        const int tag = LookBits(1);
        if (tag < 0) return;
        nextLine2D_ = tag == 0;
        SkipBits(1);
    }
}

void FaxDecoder::PutRow(std::uint8_t* out, std::size_t bytes) const
{
    // White runs are 1 bits, black runs 0 bits; BlackIs1 inverts at the end.
    // The bits after the last column are white, as libtiff leaves them.
    std::memset(out, 0, bytes);
    // Sets bits [begin, end): the partial bytes at the ends by masks, the
    // whole bytes between them at once.
    auto ones = [out](int begin, int end) {
        if (begin >= end) return;
        const int first = begin >> 3, last = (end - 1) >> 3;
        const unsigned head = 0xFFu >> (begin & 7), tail = (0xFF00u >> (((end - 1) & 7) + 1)) & 0xFFu;
        if (first == last) {
            out[first] |= static_cast<std::uint8_t>(head & tail);
            return;
        }
        out[first] |= static_cast<std::uint8_t>(head);
        if (last > first + 1) std::memset(out + first + 1, 0xFF, static_cast<std::size_t>(last - first - 1));
        out[last] |= static_cast<std::uint8_t>(tail);
    };
    ones(columns_, static_cast<int>(bytes * 8));
    int from = 0;
    bool white = true;
    const int limit = std::min<int>(columns_, static_cast<int>(bytes * 8));
    auto paint = [&](int begin, int end) { ones(begin, std::min(end, limit)); };
    for (int change : codingLine_) {
        if (white) paint(from, change);
        from = change;
        white = !white;
        if (from >= columns_) break;
    }
    if (white && from < columns_) paint(from, columns_);
    if (params_.blackIs1)
        for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(~out[i]);
}

void FaxDecoder::SetInput(const std::uint8_t* input, std::size_t inputLength)
{
    input_ = input;
    bitPos_ = 0;
    bitCount_ = static_cast<std::uint64_t>(inputLength) * 8;
    row_ = 0;
    eof_ = false;
    nextLine2D_ = params_.k < 0;
    codingLine_.clear();  // the row above the first one is white
    rowOut_.assign(rowBytes_, 0);
    rowPos_ = rowBytes_;
    ended_ = false;
    SkipLeadingEndOfLine();
}

int FaxDecoder::ReadByte()
{
    if (rowPos_ < rowOut_.size()) return rowOut_[rowPos_++];
    if (ended_ || eof_ || AtEnd()) {
        ended_ = true;
        return -1;
    }
    // Damaged or cut off: the row is dropped and the data end.
    if (!(nextLine2D_ ? DecodeRow2D() : DecodeRow1D())) {
        ended_ = true;
        return -1;
    }
    PutRow(rowOut_.data(), rowOut_.size());
    rowPos_ = 0;
    ++row_;
    FinishRow();
    return rowOut_[rowPos_++];
}

std::size_t FaxDecoder::Decode(const std::uint8_t* input, std::size_t inputLength, std::uint8_t* output,
                               std::size_t capacity)
{
    SetInput(input, inputLength);
    std::size_t written = 0;
    while (written < capacity) {
        const int b = ReadByte();
        if (b < 0) break;
        output[written++] = static_cast<std::uint8_t>(b);
    }
    return written;
}

}  // namespace Corvane::Varn::COS::Filter
