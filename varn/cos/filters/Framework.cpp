/*
 * Turns filter names and kinds into decoding steps and runs them over a stream's data. A name is
 * looked up in kFilters, and the row's kind picks the step; FindDecoder hands out steps bound to
 * default options, while RunDecoder passes the caller's own. The decode limit is shared by the
 * whole process. OutputBuffer enforces the limit it is given, and TolerateDamage decides whether a
 * decoding error ends the work or becomes a warning.
 */
#include <algorithm>
#include <atomic>
#include <iterator>

#include "varn/Errors.h"
#include "varn/cos/ObjectSource.h"
#include "varn/cos/filters/Filter.h"
#include "varn/cos/filters/Flate.h"
#include "varn/cos/filters/Predictor.h"
#include "varn/cos/filters/WorkBuffer.h"

namespace Corvane::Varn::COS::Filter {

namespace {

// Relaxed order is enough, as no other data are published through this value. FlateDecodeInto
// reads it once, when it makes its buffer, so a change affects later calls only.
std::atomic<std::size_t> decodeLimit{kDefaultDecodeLimit};

constexpr FilterName kFilters[] = {
    {Kind::ASCIIHex, "ASCIIHexDecode", "AHx", 0, false},
    {Kind::ASCII85, "ASCII85Decode", "A85", 0, false},
    {Kind::LZW, "LZWDecode", "LZW", 0, false},
    {Kind::Flate, "FlateDecode", "Fl", 2, false},
    {Kind::RunLength, "RunLengthDecode", "RL", 0, false},
    {Kind::CCITTFax, "CCITTFaxDecode", "CCF", 0, true},
    {Kind::JBIG2, "JBIG2Decode", "", 4, true},
    {Kind::DCT, "DCTDecode", "DCT", 0, true},
    {Kind::JPX, "JPXDecode", "", 5, true},
    {Kind::Crypt, "Crypt", "", 5, false},
};

// GetFilterName indexes the table by kind, so Flate, number 3, must be row 3. The loop walks only
// the rows: a new Kind needs its row added here too.
constexpr bool RowsInKindOrder()
{
    for (std::size_t i = 0; i < std::size(kFilters); ++i)
        if (static_cast<std::size_t>(kFilters[i].kind) != i) return false;
    return true;
}
static_assert(RowsInKindOrder());

using Step = void (*)(std::string& data, DocPtr doc, const ObjectPtr& params, const DecodeOptions& options);

void ASCIIHexStep(std::string& data, DocPtr, const ObjectPtr&, const DecodeOptions& o) { ASCIIHexDecode(data, o); }
void ASCII85Step(std::string& data, DocPtr, const ObjectPtr&, const DecodeOptions& o) { ASCII85Decode(data, o); }
void RunLengthStep(std::string& data, DocPtr, const ObjectPtr&, const DecodeOptions& o) { RunLengthDecode(data, o); }

// Inflates into a string of its own and applies the predictor there, so that a
// failure of either step leaves the stream's data as they were.
void FlateStep(std::string& data, DocPtr doc, const ObjectPtr& params, const DecodeOptions& options)
{
    const PredictorParams predictor = ReadPredictorParams(doc, params);
    DecodeOptions inflate = options;
    // The caller's cap counts bytes after the predictor, while inflation produces the bytes before
    // it, so the cap is converted first.
    inflate.outputCap = PredictedBytesFor(predictor, options.outputCap);
    std::string out;
    FlateDecodeInto(data, out, inflate);
    if (predictor.Active()) ApplyPredictor(out, predictor);
    // The comparison comes before the cast, so the cap is known to be below a size_t value and
    // cannot be truncated.
    if (out.size() > options.outputCap) out.resize(static_cast<std::size_t>(options.outputCap));
    data.swap(out);
}

Step FindStep(Kind kind) noexcept
{
    switch (kind) {
    case Kind::ASCIIHex: return ASCIIHexStep;
    case Kind::ASCII85: return ASCII85Step;
    case Kind::Flate: return FlateStep;
    case Kind::RunLength: return RunLengthStep;
    default: return nullptr;
    }
}

// Binds a step at compile time, giving a plain function without the options parameter.
template <Step S>
void StrictStep(std::string& data, DocPtr doc, const ObjectPtr& params)
{
    S(data, doc, params, DecodeOptions{});
}

}  // namespace

ObjectSource* DocPtr::operator->() const
{
    if (source_ == nullptr) CORVANE_THROW(ERR_PDF_SYNTAX, "Corvane::Varn::COS::Filter::DocPtr::operator ->");
    return source_;
}

ObjectSource& DocPtr::operator*() const { return *operator->(); }

// Null and direct values come back without touching the source, so a DocPtr with no source raises
// only when a reference has to be followed.
ObjectPtr DocPtr::Resolve(const ObjectPtr& value) const
{
    if (!value || !value->IsReference()) return value;
    return (*this)->GetObject(value->GetID());
}

// Only the value found is resolved; params itself must already be the dictionary, otherwise the
// result is null.
ObjectPtr GetParam(const ObjectPtr& params, std::string_view key, DocPtr doc)
{
    if (!params || !params->IsDictionary()) return {};
    return doc.Resolve(params->GetDictionary().Get(key));
}

std::size_t GetDecodeLimit() noexcept { return decodeLimit.load(std::memory_order_relaxed); }
void SetDecodeLimit(std::size_t bytes) noexcept { decodeLimit.store(bytes, std::memory_order_relaxed); }

const FilterName* FindFilterName(std::string_view name, bool abbreviations) noexcept
{
    // The empty() test keeps an empty name from matching a row that has no short form.
    for (const FilterName& row : kFilters)
        if (name == row.name || (abbreviations && !row.abbreviation.empty() && name == row.abbreviation)) return &row;
    return nullptr;
}

const FilterName& GetFilterName(Kind kind) noexcept { return kFilters[static_cast<std::size_t>(kind)]; }

bool IsFilterName(std::string_view name, Kind kind, bool abbreviations) noexcept
{
    const FilterName* row = FindFilterName(name, abbreviations);
    return row != nullptr && row->kind == kind;
}

Decoder FindDecoder(std::string_view name, bool abbreviations) noexcept
{
    const FilterName* row = FindFilterName(name, abbreviations);
    // An unknown name is treated as Crypt, which has no step here, so both end in the null
    // default.
    switch (row != nullptr ? row->kind : Kind::Crypt) {
    case Kind::ASCIIHex: return StrictStep<ASCIIHexStep>;
    case Kind::ASCII85: return StrictStep<ASCII85Step>;
    case Kind::Flate: return StrictStep<FlateStep>;
    case Kind::RunLength: return StrictStep<RunLengthStep>;
    default: return nullptr;
    }
}

bool RunDecoder(Kind kind, std::string& data, DocPtr doc, const ObjectPtr& params, const DecodeOptions& options)
{
    const Step step = FindStep(kind);
    // False means that no step exists for the kind; data are then unchanged.
    if (step == nullptr) return false;
    step(data, doc, params, options);
    return true;
}

// ---------------------------------------------------------------- damaged data

void TolerateDamage(const DecodeOptions& options, const OutputBuffer& out, std::string_view filterName)
{
    // Rethrows the exception being handled to inspect it, so this must be called from inside a
    // catch block.
    try {
        throw;
    } catch (const Bast::Errors& e) {
        // Limit errors carry the same code as damaged data; only LimitHit tells them apart, and
        // they are never tolerated.
        if (!options.Tolerant() || out.LimitHit() || e.empty() ||
            e.front().code != ToErrorInfo(ERR_PDF_STREAM_CORRUPTED).code)
            throw;
        if (options.warnings == nullptr) return;
        const Bast::Error& cause = e.front();
        // The warning keeps the cause's code, function and line, but puts the filter name and the
        // bytes kept ahead of its first two data.
        options.warnings->push_back(Bast::Error(Bast::ErrorInfo(cause.code), cause.function, cause.line,
                                                Bast::ToWStr(std::string(filterName)), Bast::ToWStr(out.Size()),
                                                cause.Data1, cause.Data2));
    }
}

void RecordDamage(const DecodeOptions& options, const char* function, int line, std::string_view filterName,
                  const std::wstring& what, std::size_t kept)
{
    if (!options.Tolerant() || options.warnings == nullptr) return;
    options.warnings->push_back(Bast::Error(ToErrorInfo(ERR_PDF_STREAM_CORRUPTED), function, line,
                                            Bast::ToWStr(std::string(filterName)), Bast::ToWStr(kept), what));
}

// ---------------------------------------------------------------- output buffer

OutputBuffer::OutputBuffer(const char* function, std::size_t minSize, std::size_t limit)
    : holder_(minSize), function_(function), limit_(limit)
{
    capacity_ = std::min(GetBufferSize(holder_.Data()), limit_);
}

void OutputBuffer::LimitExceeded() const
{
    // Set before the throw, so that TolerateDamage sees it while handling the error.
    limitHit_ = true;
    CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, function_, L"decode limit", Bast::ToWStr(limit_));
}

void OutputBuffer::Grow(std::size_t n)
{
    // Testing n first keeps limit_ - n from wrapping. With limit 100 and size 90, n = 10 passes
    // (90 > 90 is false) and n = 11 raises (90 > 89).
    if (n > limit_ || size_ > limit_ - n) LimitExceeded();
    const std::size_t need = size_ + n;
    std::size_t size = GetBufferSize(holder_.Data());
    while (size < need) {
        ExtendBuffer(holder_.Address());
        size = GetBufferSize(holder_.Data());
    }
    // The block may be larger than the limit; clipping the capacity keeps writers within it.
    capacity_ = std::min(size, limit_);
}

}  // namespace Corvane::Varn::COS::Filter
