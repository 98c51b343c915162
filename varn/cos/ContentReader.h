#pragma once
// Turns decoded content-stream bytes into operators: operands are read with
// the syntax reader until a keyword, which becomes the operator; "BI" starts an
// inline image, whose binary data runs from after "ID" to its "EI".
//
// The end of an inline image: when the dictionary gives the data's length
// (no filter; Width, Height and either ImageMask or BitsPerComponent with a
// known colour space), the first "EI" at or after that length ends it, so
// image bytes that happen to spell "EI" do not cut it short. Otherwise "EI"
// must have white space (or the stream's end) after it, and for binary data
// white space before it; ASCII85 data must end in "~>" first. One line end
// before "EI" is framing, not data, and one white-space byte after "ID" is
// skipped, so what the content writer writes reads back byte for byte.
//
// A tolerant reader (strict false, the normal case) never gives up a page for
// one bad token: a token the syntax reader refuses is skipped from its first
// byte on, operands before "BI" are dropped, and an image dictionary that
// does not give the length just makes the "EI" search rely on white space.
// What was skipped is kept in GetSkippedErrors. Only an image without a usable
// "EI", or a stream ending inside an image dictionary, ends the enumeration
// early. A strict reader raises at each of these points instead.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "bast/Error.h"
#include "varn/Errors.h"
#include "varn/cos/Content.h"
#include "varn/io/Stream.h"

namespace Corvane::Varn::COS {
class Reader;
}

namespace Corvane::Varn::COS::Content {

class Reader : public Container {
public:
    // Operands pending before one operator; beyond this a tolerant reader drops
    // them (no operator takes that many), a strict one raises ERR_PDF_SYNTAX.
    static constexpr std::size_t kMaxOperands = 4096;
    // At most this many skipped errors are kept (all are counted).
    static constexpr std::size_t kMaxSkippedErrors = 64;

    // versionCode (0 to 7 for PDF 1.0 to 1.7) and strict go to the embedded
    // syntax reader. A null stream raises ERR_WRONG_PARAM.
    Reader(std::int32_t versionCode, bool strict, IO::InputStreamPtr stream);
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() override;

    // Tokenizes the whole stream from offset 0, calling the consumer once per
    // operator in stream order, until the stream ends or Consume returns
    // false. Operands after the last operator are dropped. The consumer's
    // errors propagate; so do the tokenizer's when strict.
    void Enumerate(Consumer& consumer) override;

    // The faults a tolerant reader stepped over in the last Enumerate, one
    // record each (the first kMaxSkippedErrors), and how many there were.
    const Bast::Errors& GetSkippedErrors() const noexcept { return skipped; }
    std::size_t GetSkippedCount() const noexcept { return skippedCount; }

private:
    enum class ImageEnd { Continue, Last, Abandon };

    ObjectPtr NextToken(std::int64_t* start);
    // The byte at (below length), through a window of the stream's bytes.
    std::uint8_t Peek(std::int64_t at)
    {
        if (at < windowStart || at >= windowStart + windowLength) Refill(at);
        return window[static_cast<std::size_t>(at - windowStart)];
    }
    void Refill(std::int64_t at);
    ObjectPtr RegularToken(std::int64_t& at);
    bool WindowRegular(ObjectPtr& number, std::string& keyword);
    // The array whose "[" is at, when it holds only numbers, literal
    // strings and hex strings of whole digit pairs without white space
    // (what text arrays hold): the objects the syntax reader
    // makes of it, read here without its per-byte calls; at moves past
    // the "]". Null for anything else (nothing moved), which the syntax
    // reader then reads (indirect references among them).
    ObjectPtr PlainArray(std::int64_t& at);
    // The "[ ... ] TJ" at pos, when the array is one PlainArray reads, lies
    // in the read window (WindowTextArray) and holds at most kMaxTextElements elements (their texts at most about
    // kMaxTextBytes), and "TJ" has white space or a delimiter after it:
    // the elements into textArray, and pos moves past the "TJ". False for
    // anything else (pos left), which the general path then reads.
    bool TextArrayTJ();
    bool WindowTextArray(std::int64_t& p);
    bool LiteralText(std::int64_t& p, std::string& text);
    bool PlainLiteral(std::int64_t& p, std::string& text);
    Object& GrowArray(COS::Array& array);
    // The name whose "/" is just before at, when it holds no "#" and does
    // not end the stream: the object the syntax reader makes of it; at
    // moves past it. Null for anything else (nothing moved).
    ObjectPtr PlainName(std::int64_t& at);
    ObjectPtr FreshObject();
    void Recycle(ObjectPtr& object) noexcept;
    ImageEnd ReadInlineImage(Operator& op);
    std::int64_t ExpectedLength(const Dictionary& dict);
    bool SkipSpace(std::int64_t& at);
    bool TokenStart();
    void Skip(const Bast::Errors& errors);
    void Skip(ErrorCode code, std::int64_t at);
    void Fail(ErrorCode code, std::int64_t at);

    IO::InputStreamPtr stream;
    std::unique_ptr<COS::Reader> syntax;
    bool strict;
    std::int64_t length = 0;      // the stream's length, taken per Enumerate
    std::int64_t pos = 0;         // where the next token is looked for
    std::int64_t rescanned = 0;   // bytes parsed again after errors, bounded
    Bast::Errors skipped;
    std::size_t skippedCount = 0;
    static constexpr std::uint32_t kWindow = 16'384;
    std::unique_ptr<std::uint8_t[]> window;
    std::int64_t windowStart = 0;
    std::int64_t windowLength = 0;
    // Token objects the consumer gave back unshared, reused for later tokens.
    static constexpr std::size_t kMaxSpare = 64;
    std::vector<ObjectPtr> spare;
    // Arrays of numbers and strings the consumer gave back unshared, with
    // their elements, reused by the fast path; bounded in count and size.
    static constexpr std::size_t kMaxSpareArrays = 8;
    static constexpr std::size_t kMaxSpareElements = 1024;
    static constexpr std::size_t kMaxSpareText = 256;
    std::vector<ObjectPtr> spareArrays;
    // Elements a reused array had beyond the length of the array read into
    // it, kept for the next arrays that grow (they passed what Recycle asks
    // of an array's elements); bounded in count.
    static constexpr std::size_t kMaxSpareLooseElements = 1024;
    std::vector<ObjectPtr> spareElements;
    // The text array of the last TJ the consumer took that way, reused.
    static constexpr std::size_t kMaxTextElements = 4096;
    static constexpr std::size_t kMaxTextBytes = 65'536;
    TextArray textArray;
};

}  // namespace Corvane::Varn::COS::Content
