#include <algorithm>
#include <atomic>

#include "varn/Errors.h"
#include "varn/cos/CharClass.h"
#include "varn/cos/ObjectSource.h"
#include "varn/cos/filters/Filter.h"
#include "varn/cos/filters/Flate.h"
#include "varn/cos/filters/Predictor.h"
#include "varn/cos/filters/WorkBuffer.h"

namespace Corvane::Varn::COS::Filter {

namespace {

std::atomic<std::size_t> decodeLimit{kDefaultDecodeLimit};

void ASCIIHexStep(std::string& data, DocPtr, const ObjectPtr&) { ASCIIHexDecode(data); }
void ASCII85Step(std::string& data, DocPtr, const ObjectPtr&) { ASCII85Decode(data); }
void RunLengthStep(std::string& data, DocPtr, const ObjectPtr&) { RunLengthDecode(data); }

// Inflates into a string of its own and applies the predictor there, so that a
// failure of either step leaves the stream's data as they were.
void FlateStep(std::string& data, DocPtr doc, const ObjectPtr& params)
{
    const PredictorParams predictor = ReadPredictorParams(doc, params);
    std::string out;
    FlateDecodeInto(data, out);
    if (predictor.Active()) ApplyPredictor(out, predictor);
    data.swap(out);
}

}  // namespace

ObjectSource* DocPtr::operator->() const
{
    if (source_ == nullptr) CORVANE_THROW(ERR_PDF_SYNTAX, "Corvane::Varn::COS::Filter::DocPtr::operator ->");
    return source_;
}

ObjectSource& DocPtr::operator*() const { return *operator->(); }

ObjectPtr DocPtr::Resolve(const ObjectPtr& value) const
{
    if (!value || !value->IsReference()) return value;
    return (*this)->GetObject(value->GetID());
}

ObjectPtr GetParam(const ObjectPtr& params, std::string_view key, DocPtr doc)
{
    if (!params || !params->IsDictionary()) return {};
    return doc.Resolve(params->GetDictionary().Get(key));
}

std::size_t GetDecodeLimit() noexcept { return decodeLimit.load(std::memory_order_relaxed); }
void SetDecodeLimit(std::size_t bytes) noexcept { decodeLimit.store(bytes, std::memory_order_relaxed); }

Decoder FindDecoder(std::string_view name, bool abbreviations) noexcept
{
    if (IsFlateDecodeName(name, abbreviations)) return FlateStep;
    if (IsASCII85DecodeName(name, abbreviations)) return ASCII85Step;
    if (IsASCIIHexDecodeName(name, abbreviations)) return ASCIIHexStep;
    if (IsRunLengthDecodeName(name, abbreviations)) return RunLengthStep;
    return nullptr;
}

// ---------------------------------------------------------------- output buffer

OutputBuffer::OutputBuffer(const char* function, std::size_t minSize, std::size_t limit)
    : holder_(minSize), function_(function), limit_(limit)
{
    capacity_ = std::min(GetBufferSize(holder_.Data()), limit_);
}

void OutputBuffer::LimitExceeded() const
{
    CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, function_, L"decode limit", Bast::ToWStr(limit_));
}

void OutputBuffer::Grow(std::size_t n)
{
    if (n > limit_ || size_ > limit_ - n) LimitExceeded();
    const std::size_t need = size_ + n;
    std::size_t size = GetBufferSize(holder_.Data());
    while (size < need) {
        ExtendBuffer(holder_.Address());
        size = GetBufferSize(holder_.Data());
    }
    capacity_ = std::min(size, limit_);
}

}  // namespace Corvane::Varn::COS::Filter
