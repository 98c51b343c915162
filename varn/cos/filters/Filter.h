#pragma once
// Stream codecs of the standard PDF filters and the small framework they
// share.
//
// Every codec takes a stream's data by reference and replaces it with the
// result. Codecs build their output in the shared work buffer (COS::BufferHolder)
// and copy it back only when they succeed, so a codec that raises leaves the
// data exactly as it was. Each holds the work-buffer lock for its whole run and
// none calls another while holding it.
//
// Decoders refuse output beyond the decode limit (a cap on what one stream may
// expand to), so a small hostile stream cannot exhaust memory.
//
// A decoder runs strict or tolerant. Strict: damaged data raise and the data
// stay as they were. Tolerant (for readers that show content): the bytes
// decoded before the damage replace the data and one warning record goes to
// the caller's list: the damage's code, Data1 the filter's name (as in the
// Filter entry), Data2 the number of bytes kept, then what the strict error
// says of the damage. The decode limit and memory errors raise in both modes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bast/Error.h"
#include "varn/cos/Object.h"
#include "varn/cos/filters/FilterNames.h"

namespace Corvane::Varn::COS {

class ObjectSource;

enum class DecodeMode : std::uint8_t { Strict, Tolerant };

namespace Filter {

// The document through which a codec reads parameters given as indirect
// references. Empty for inline images, which have no document; using an empty
// handle raises ERR_PDF_SYNTAX. Does not own the source.
class DocPtr {
public:
    DocPtr() noexcept = default;
    // Implicit, so that a document (or any source) can be passed as it is.
    DocPtr(ObjectSource* source) noexcept : source_(source) {}

    explicit operator bool() const noexcept { return source_ != nullptr; }
    ObjectSource* Get() const noexcept { return source_; }
    ObjectSource* operator->() const;
    ObjectSource& operator*() const;

    // The value itself, or for a reference the object read through the
    // document (an empty pointer stays empty).
    ObjectPtr Resolve(const ObjectPtr& value) const;

private:
    ObjectSource* source_ = nullptr;
};

// How one decoder run treats damaged data. warnings may be null (a tolerant
// run then keeps the good part silently).
struct DecodeOptions {
    DecodeMode mode = DecodeMode::Strict;
    Bast::Errors* warnings = nullptr;
    // What the document's decode budget still allows (the container fills it
    // in); a decoder that knows its output size before it starts refuses a
    // larger one with ERR_PDF_STREAM_CORRUPTED, Data1 "document decode budget",
    // Data2 budget (the whole budget). budgetLeft UINT64_MAX: no budget.
    std::uint64_t budgetLeft = UINT64_MAX;
    std::uint64_t budget = 0;
    // DCTDecode and JPXDecode only: the samples decoded at 1/n of the
    // image's size in each axis (rows of ceil(Width / n) samples,
    // ceil(Height / n) rows) through the codec's own reduced decoding: for
    // DCTDecode n is 1, 2, 4 or 8 (the JPEG's reduced inverse transform), for
    // JPXDecode a power of two up to 32 that the codestream's resolution
    // levels allow (its lower resolutions). Any other value raises
    // ERR_WRONG_PARAM. Other filters ignore it.
    std::uint32_t reduction = 1;
    // The bytes the caller needs (an inline image its samples). FlateDecode,
    // LZWDecode and RunLengthDecode stop, without error, once they have
    // produced this many: the output is the first outputCap bytes of what
    // the whole data would give (counted after the predictor of the same
    // step), and the data beyond are not looked at, damage there included.
    // UINT64_MAX: no cap. The other filters ignore it.
    std::uint64_t outputCap = UINT64_MAX;

    bool Tolerant() const noexcept { return mode == DecodeMode::Tolerant; }
};

// The value of a parameter-dictionary key, references resolved through doc;
// empty when params is empty, not a dictionary, or lacks the key.
ObjectPtr GetParam(const ObjectPtr& params, std::string_view key, DocPtr doc);

// The most bytes one decoder run may produce (default kDefaultDecodeLimit).
// Past it the decoder raises ERR_PDF_STREAM_CORRUPTED with Data1 "decode limit"
// and Data2 the limit. Process-wide; meant for start-up and for tests.
inline constexpr std::size_t kDefaultDecodeLimit = std::size_t{512} << 20;
std::size_t GetDecodeLimit() noexcept;
void SetDecodeLimit(std::size_t bytes) noexcept;

// zlib format, default compression level.
void FlateEncode(std::string& data);
// zlib format. A stream cut off before its end block yields what it decoded,
// and so does one whose checksum does not match its data (in a tolerant run
// with a warning); damaged data (a bad code) raise ERR_PDF_STREAM_CORRUPTED.
void FlateDecode(std::string& data);
void FlateDecode(std::string& data, const DecodeOptions& options);

void RunLengthEncode(std::string& data);
void RunLengthDecode(std::string& data);
void RunLengthDecode(std::string& data, const DecodeOptions& options);

// Undoes the TIFF (2) or PNG (10 to 15) predictor named in a FlateDecode or
// LZWDecode parameter dictionary (params: empty, null or a dictionary).
// Parameters are read, through doc where they are references, and checked
// before the data are touched.
void PredictorDecode(std::string& data, DocPtr doc, const ObjectPtr& params);

// Lower-case digit pairs, no white space and no end marker.
void ASCIIHexEncode(std::string& data);
void ASCIIHexDecode(std::string& data);
void ASCIIHexDecode(std::string& data, const DecodeOptions& options);

// Base-85 groups with "z" for zero groups, ended by "~>"; no "<~", no line breaks.
void ASCII85Encode(std::string& data);
void ASCII85Decode(std::string& data);
void ASCII85Decode(std::string& data, const DecodeOptions& options);

// One strict decode step of a filter chain: the data, the document and the
// filter's parameter dictionary (empty or null for none).
using Decoder = void (*)(std::string& data, DocPtr doc, const ObjectPtr& params);

// The strict decoder for a filter name of this module (ASCIIHexDecode,
// ASCII85Decode, FlateDecode, RunLengthDecode; with abbreviations also AHx,
// A85, Fl, RL), or null for any other name. The FlateDecode step includes the
// predictor and, like every codec, leaves the data unchanged when it fails.
Decoder FindDecoder(std::string_view filterName, bool abbreviations) noexcept;

// The same steps in either mode, by kind; false (nothing done) for a kind
// that is not one of the four.
bool RunDecoder(Kind kind, std::string& data, DocPtr doc, const ObjectPtr& params, const DecodeOptions& options);

}  // namespace Filter
}  // namespace Corvane::Varn::COS
