#include "varn/adp/Function.h"

#include <algorithm>
#include <set>
#include <utility>

#include "varn/Errors.h"
#include "varn/adp/Accessors.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

namespace {

constexpr const char* kFunction = "Corvane::Varn::ADP::Function::Function";

[[noreturn]] void Refuse(const char* key)
{
    CORVANE_THROW(ERR_PDF_SYNTAX, kFunction, Bast::ToWStr(std::string(key)));
}

bool EvenPairs(const std::vector<double>& v, std::size_t cap)
{
    return !v.empty() && v.size() % 2 == 0 && v.size() / 2 <= cap;
}

// The depth of direct functions being built on this thread: a sub-function
// given directly is built inside its parent's constructor.
thread_local int buildDepth = 0;

struct DepthGuard {
    DepthGuard()
    {
        if (++buildDepth > Function::kMaxDepth) {
            --buildDepth;
            CORVANE_THROW(ERR_PDF_STRUCTURE, kFunction, L"Functions");
        }
    }
    ~DepthGuard() { --buildDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

}  // namespace

Function::Function(Document& doc, const COS::ObjectPtr& object) : TypedDictionaryOrStream(doc, object, kFunction)
{
    const DepthGuard depth;
    // A sample count or depth beyond every integer is refused like any other
    // that cannot be evaluated.
    for (const char* key : {"Size", "BitsPerSample"}) RefuseHugeNumber(doc, Value(key), key, kFunction);
    ReadKeys(doc);
    // The keys a function cannot do without are read strictly: a value of
    // another kind is refused by its reader. An array behind a reference that
    // cannot be read counts as one without entries.
    auto strictNumbers = [&](const char* key) {
        std::vector<double> numbers;
        const COS::ObjectPtr v = ResolveReference(false, Value(key), doc);
        if (v && !v->IsNull()) GetArrayOfDoubleT1(true, v, doc, numbers);
    };
    if (Value("FunctionType")) {
        std::int64_t t = 0;
        GetInteger(true, Value("FunctionType"), doc, t);
    }
    if (type != 0 && type != 2 && type != 3 && type != 4) Refuse("FunctionType");
    strictNumbers("Domain");
    if (!EvenPairs(domain, kMaxDimensions)) Refuse("Domain");
    if (Value("Range")) strictNumbers("Range");
    if (Value("Range") && !EvenPairs(range, kMaxDimensions)) Refuse("Range");
    const bool needsStream = type == 0 || type == 4;
    if (needsStream != IsStream()) Refuse("FunctionType");
    if (needsStream && range.empty()) Refuse("Range");
    // The optional arrays are read leniently: one holding something other
    // than a number keeps the numbers before it, and its count checks apply
    // to those.
    const auto keepLeading = [&](const char* key, std::vector<double> Function::*member) {
        const COS::ObjectPtr v = Value(key);
        if (!v || !(this->*member).empty()) return;
        std::vector<double> numbers;
        GetArrayOfDoubleT1(false, v, doc, numbers);
        if (numbers.empty()) return;
        this->*member = numbers;
        leading.push_back({key, member, std::move(numbers)});
    };
    if (type == 0) {
        keepLeading("Encode", &Function::encode);
        keepLeading("Decode", &Function::decode);
    }
    if (type == 2) {
        keepLeading("C0", &Function::c0);
        keepLeading("C1", &Function::c1);
    }
    if (type == 0) {
        if (const COS::ObjectPtr v = ResolveReference(false, Value("Size"), doc); v && !v->IsNull()) {
            std::vector<std::int64_t> entries;
            GetArrayOfIntegerT1(true, v, doc, entries);
        }
        if (size.size() != Inputs()) Refuse("Size");
        if (const COS::ObjectPtr v = Value("BitsPerSample")) {
            // The samples are read at the low eight bits of the depth given;
            // the number itself is kept for the write-back (SaveRules).
            std::int64_t bits = 0;
            GetInteger(true, v, doc, bits);
            readDepth = bits;
            bitsPerSample = static_cast<std::int32_t>(bits & 0xFF);
        }
        static constexpr std::int32_t depths[] = {1, 2, 4, 8, 12, 16, 24, 32};
        if (std::find(std::begin(depths), std::end(depths), bitsPerSample) == std::end(depths))
            Refuse("BitsPerSample");
        // Samples x outputs x bits, in 64 bits, before anyone allocates them.
        std::uint64_t bits = Outputs() * static_cast<std::uint64_t>(bitsPerSample);
        for (const std::int32_t s : size)
            if (s < 1 || !MulSize(bits, static_cast<std::uint64_t>(s), bits) || bits / 8 > kMaxSampleBytes)
                Refuse("Size");
        sampleBytes = (bits + 7) / 8;
    }
    if (type == 2) {
        if (!Value("N")) Refuse("N");
        double exponent = 0;
        GetDouble(true, Value("N"), doc, exponent);
    }
    if (type == 3) {
        if (!functions || functions.IsIndirect()) {
            // An indirect array is read now: its count is checked against Bounds.
            if (functions) functions.Get();
        }
        if (!functions || functions->items.empty() || functions->items.size() > 256) Refuse("Functions");
        // A sub-function that could not be built makes the stitching unusable.
        if (functions->Skipped().Count() != 0) throw functions->Skipped().Errors();
        const std::size_t k = functions->items.size();
        strictNumbers("Bounds");
        strictNumbers("Encode");
        if (bounds.size() != k - 1 || !Value("Bounds")) Refuse("Bounds");
        if (encode.size() != 2 * k) Refuse("Encode");
    }
}

void Function::SaveRules(COS::Dictionary& dict) const
{
    // The depth read is written back as it stands while the depth in use is
    // still the one taken from it.
    const COS::ObjectPtr v = Value("BitsPerSample");
    if (v && readDepth >= 0 && bitsPerSample == (readDepth & 0xFF))
        dict.Set("BitsPerSample", COS::NewObject(*v));
    // So are arrays whose leading numbers are in use.
    for (const Leading& l : leading)
        if (this->*l.member == l.numbers) dict.Set(l.key, Value(l.key));
}

std::vector<double> Function::GetEncode() const
{
    if (type != 0 || encode.size() == 2 * Inputs()) return encode;
    std::vector<double> out;
    for (const std::int32_t s : size) {
        out.push_back(0);
        out.push_back(static_cast<double>(s) - 1);
    }
    return out;
}

std::vector<double> Function::GetDecode() const
{
    return decode.size() == 2 * Outputs() && !decode.empty() ? decode : range;
}

std::vector<double> Function::GetC0() const
{
    if (!Value("C0")) return {0.0};
    return Outputs() != 0 && c0.size() != Outputs() ? std::vector<double>() : c0;
}

std::vector<double> Function::GetC1() const
{
    if (!Value("C1")) return {1.0};
    const std::vector<double> first = GetC0();
    return !first.empty() && c1.size() != first.size() ? std::vector<double>() : c1;
}

std::string Function::GetSamples() const
{
    std::string data = GetData();
    data.resize(static_cast<std::size_t>(sampleBytes), '\0');
    return data;
}

void Function::CheckNesting() const
{
    static constexpr const char* fn = "Corvane::Varn::ADP::Function::CheckNesting";
    // Depth-first over the stitching tree, keeping the chain of functions
    // above (an empty handle stands for this one).
    struct Frame {
        Memory::SwapablePtr<Function> handle;
        std::size_t next;
    };
    std::vector<Frame> chain{{{}, 0}};
    while (!chain.empty()) {
        Frame& top = chain.back();
        const Function& f = top.handle ? *top.handle : *this;
        if (f.type != 3 || !f.functions || top.next >= f.functions->items.size()) {
            chain.pop_back();
            continue;
        }
        const Memory::SwapablePtr<Function> sub = f.functions->items[top.next++];
        if (!sub) continue;
        if (std::any_of(chain.begin(), chain.end(), [&](const Frame& e) { return e.handle.GetRep() == sub.GetRep(); }))
            CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"cycle");
        if (chain.size() >= static_cast<std::size_t>(kMaxDepth)) CORVANE_THROW(ERR_PDF_STRUCTURE, fn, L"depth");
        chain.push_back({sub, 0});
    }
}

}  // namespace Corvane::Varn::ADP
