/*
 * Evaluates PDF functions of types 0 (sampled), 2 (exponential), 3 (stitching) and 4 (calculator)
 * for a batch of input tuples. Execute checks the arguments, works out the input count m and
 * output count n, and passes the batch to FnEvaluator::Run, which picks the evaluator by type and
 * then makes the results finite. Stitching goes back into Run for the sub-function it chooses, one
 * level deeper, up to kMaxFunctionDepth. Values are packed by tuple: the inputs of tuple t start
 * at in[t * m] and its outputs at out[t * n].
 */
#include "varn/dal/helpers/Functions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "bast/Error.h"
#include "varn/Errors.h"
#include "varn/adp/Function.h"
#include "varn/dal/helpers/PSCalculator.h"

namespace Corvane::Varn::DAL {

namespace {

constexpr const char* kExecName = "Corvane::Varn::DAL::Functions::Execute";

// NaN fails both comparisons and comes back unchanged, so callers that may meet one must deal with
// it themselves.
double FnClip(double x, double lo, double hi) noexcept { return x < lo ? lo : x > hi ? hi : x; }

// A finite value, inside the pair when there is one.
double FnFinite(double v, const double* pair) noexcept
{
    // The pair may be in either order, hence min and max: a value of 5 with the pair 1, 0 gives 1.
    // NaN has no nearest bound and takes the first entry.
    if (pair) {
        if (std::isnan(v)) return pair[0];
        return FnClip(v, std::min(pair[0], pair[1]), std::max(pair[0], pair[1]));
    }
    // Without a pair, NaN becomes 0 and an infinity becomes the largest finite double of its sign.
    if (std::isnan(v)) return 0;
    constexpr double big = std::numeric_limits<double>::max();
    return FnClip(v, -big, big);
}

// NaN turns into the start of the Domain pair, so evaluation goes on with a defined input. The
// Domain must hold pair i, which Run checks beforehand.
double FnClipInput(double x, const std::vector<double>& domain, std::size_t i) noexcept
{
    if (std::isnan(x)) return domain[2 * i];
    return FnClip(x, domain[2 * i], domain[2 * i + 1]);
}

// Maps x from [a, b] onto [c, d]; a zero-width source interval gives c.
double FnInterpolate(double x, double a, double b, double c, double d) noexcept
{
    // Avoids a division by zero. Otherwise 0.25 in [0, 1] mapped onto [0, 255] gives 63.75, and a
    // target pair in descending order works too.
    if (b == a) return c;
    return c + (x - a) * (d - c) / (b - a);
}

std::uint32_t FnOutputs(const ADP::Function& f, int depth);

std::uint32_t FnInputs(const ADP::Function& f)
{
    switch (f.type) {
        // A last Domain entry without a partner is dropped by the integer division.
        case 0: case 4: return static_cast<std::uint32_t>(f.domain.size() / 2);
        // One input whatever the Domain holds, so the length of the Domain needs a check of its
        // own in Run and Execute.
        case 2: case 3: return 1;
        default: CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::DAL::GetFuncM", Bast::ToWStr(f.type));
    }
}

// Refuses a missing or empty list, an index past its end and a null entry alike, so the reference
// returned has an object behind it.
const ADP::Function& FnSub(const ADP::Function& f, std::size_t i)
{
    if (!f.functions || f.functions->items.empty() || i >= f.functions->items.size() || !f.functions->items[i])
        CORVANE_THROW(ERR_PDF_STRUCTURE, kExecName, L"Functions");
    return *f.functions->items[i].Get();
}

std::uint32_t FnOutputs(const ADP::Function& f, int depth)
{
    switch (f.type) {
        case 0: case 4: return static_cast<std::uint32_t>(f.range.size() / 2);
        case 2: return static_cast<std::uint32_t>(f.GetC0().size());
        case 3: {
            // A stitching function can contain itself through its sub-functions; the limit ends
            // such a descent with an error instead of exhausting the stack.
            if (depth >= kMaxFunctionDepth) CORVANE_THROW(ERR_PDF_STRUCTURE, "Corvane::Varn::DAL::GetFuncN", Bast::ToWStr(depth));
            // The first sub-function speaks for all of them here. Stitching later compares the one
            // it chooses with this count.
            const ADP::Function& first = FnSub(f, 0);
            ADP::Memory::AutoLockPtr pin(f.functions->items[0]);
            return FnOutputs(first, depth + 1);
        }
        default: CORVANE_THROW(ERR_INCONSISTENCY, "Corvane::Varn::DAL::GetFuncN", Bast::ToWStr(f.type));
    }
}

// Reads bits [bit, bit + width) of a sample string, most significant bit
// first; bits past its end read as 0.
std::uint32_t FnReadBits(const std::string& data, std::uint64_t bit, unsigned width) noexcept
{
    std::uint64_t value = 0;
    for (unsigned done = 0; done < width;) {
        const std::uint64_t byte = bit / 8;
        const unsigned offset = static_cast<unsigned>(bit % 8);
        const unsigned take = std::min(8 - offset, width - done);
        const unsigned b = byte < data.size() ? static_cast<unsigned char>(data[byte]) : 0u;
        // Takes as many bits as the current byte still offers. Reading 12 bits at bit 12 of AB CD
        // EF takes D from the second byte, then EF from the third, giving DEF.
        value = (value << take) | ((b >> (8 - offset - take)) & ((1u << take) - 1));
        done += take;
        bit += take;
    }
    return static_cast<std::uint32_t>(value);
}

class FnEvaluator {
public:
    // Writes tuples * n values, so the caller must provide that room and pass the n that FnOutputs
    // gives for f. The evaluators index arrays by n without asking again.
    void Run(const ADP::Function& f, const double* in, std::size_t tuples, double* out, std::uint32_t n, int depth)
    {
        if (depth > kMaxFunctionDepth) CORVANE_THROW(ERR_PDF_STRUCTURE, kExecName, Bast::ToWStr(depth));
        const std::size_t m = FnInputs(f);
        if (m == 0) CORVANE_THROW(ERR_PDF_STRUCTURE, kExecName, L"Domain");
        // The test above catches types 0 and 4, whose m comes from the Domain. This one is for
        // types 2 and 3, where m is 1 even if the Domain is empty.
        if (f.domain.size() < 2 * m) CORVANE_THROW(ERR_PDF_STRUCTURE, kExecName, L"Domain");
        // Needs no default, because FnInputs has already thrown for other types.
        switch (f.type) {
            case 0: Sampled(f, in, tuples, out, m, n); break;
            case 2: Exponential(f, in, tuples, out, n); break;
            case 3: Stitching(f, in, tuples, out, n, depth); break;
            case 4: Calculator(f, in, tuples, out, m, n); break;
        }
        const bool ranged = f.range.size() >= 2 * std::size_t(n) && n > 0;
        // i % n is the output's place in its tuple: with n = 3, value 7 is output 1 of tuple 2 and
        // uses Range entries 2 and 3.
        for (std::size_t i = 0; i < tuples * n; ++i) out[i] = FnFinite(out[i], ranged ? &f.range[2 * (i % n)] : nullptr);
    }

private:
    static void CheckRange(const ADP::Function& f, std::uint32_t n)
    {
        // Range may be absent for the types that call this. If present it must have one pair per
        // output, since the clipping reads entry 2 * j + 1 for each j.
        if (!f.range.empty() && f.range.size() != 2 * std::size_t(n))
            CORVANE_THROW(ERR_PDF_STRUCTURE, kExecName, Bast::ToWStr(static_cast<unsigned long long>(f.range.size())));
    }

    static void Sampled(const ADP::Function& f, const double* in, std::size_t tuples, double* out, std::size_t m,
                        std::uint32_t n)
    {
        static constexpr int allowed[] = {1, 2, 4, 8, 12, 16, 24, 32};
        const int bps = f.bitsPerSample;
        if (std::find(std::begin(allowed), std::end(allowed), bps) == std::end(allowed))
            CORVANE_THROW(ERR_PDF_STRUCTURE, kExecName, Bast::ToWStr(bps));
        // Up to 2 to the power m corners are summed per output, so the number of inputs has to be
        // bounded.
        if (m > kMaxSampledInputs) CORVANE_THROW(ERR_PDF_STRUCTURE, kExecName, Bast::ToWStr(static_cast<unsigned>(m)));
        if (n == 0 || f.size.size() != m) CORVANE_THROW(ERR_PDF_STRUCTURE, kExecName, L"Size");
        std::vector<std::uint64_t> stride(m);
        std::uint64_t total = n;
        for (std::size_t i = 0; i < m; ++i) {
            if (f.size[i] < 1) CORVANE_THROW(ERR_PDF_STRUCTURE, kExecName, Bast::ToWStr(f.size[i]));
            // The outputs of one sample point lie side by side, and the first input varies
            // fastest. Sizes 4 and 3 with n = 3 give strides 3 and 12 and a total of 36.
            stride[i] = total;
            // The cap of 2^40 samples also keeps the later bit position, index times at most 32,
            // well within 64 bits.
            if (!ADP::MulSize(total, std::uint64_t(f.size[i]), total) || total > (std::uint64_t{1} << 40))
                CORVANE_THROW(ERR_PDF_STRUCTURE, kExecName, L"Size");
        }
        std::vector<double> encode = f.GetEncode(), decode = f.GetDecode();
        // An Encode of the wrong length is replaced by the default, which spreads each input over
        // its sample points, 0 to size - 1.
        if (encode.size() != 2 * m) {
            encode.assign(2 * m, 0);
            for (std::size_t i = 0; i < m; ++i) encode[2 * i + 1] = f.size[i] - 1;
        }
        // Decode falls back to Range, which has 2 * n entries because n was derived from it.
        if (decode.size() != 2 * std::size_t(n)) decode.assign(f.range.begin(), f.range.begin() + 2 * n);
        const std::string samples = f.GetSamples();
        // The largest sample value, 255 for 8 bits. Working in double avoids a shift by the full
        // width at 32 bits.
        const double maxSample = std::ldexp(1.0, bps) - 1;

        std::vector<std::uint64_t> e0(m), e1(m);
        std::vector<double> frac(m);
        std::vector<std::size_t> moving;
        for (std::size_t t = 0; t < tuples; ++t) {
            moving.clear();
            for (std::size_t i = 0; i < m; ++i) {
                const double x = FnClipInput(in[t * m + i], f.domain, i);
                double e = FnInterpolate(x, f.domain[2 * i], f.domain[2 * i + 1], encode[2 * i], encode[2 * i + 1]);
                // Converting NaN to an integer is undefined, so it must go before the casts. The
                // clip that follows keeps both neighbouring points inside the table.
                if (std::isnan(e)) e = 0;
                e = FnClip(e, 0, double(f.size[i] - 1));
                // At e = 2.25 the points are 2 and 3 with fraction 0.25. At exactly 3 both points
                // are 3, and the input does not count as moving.
                const double lo = std::floor(e);
                e0[i] = static_cast<std::uint64_t>(lo);
                e1[i] = static_cast<std::uint64_t>(std::ceil(e));
                frac[i] = e - lo;
                if (e1[i] != e0[i]) moving.push_back(i);
            }
            const Corners corners{e0, e1, frac, moving, stride};
            for (std::uint32_t j = 0; j < n; ++j) {
                const double value = InterpolateSample(corners, j, samples, bps, decode, maxSample);
                out[t * n + j] = FnClip(value, f.range[2 * j], f.range[2 * j + 1]);
            }
        }
    }

    // The sample points around one input: per input the points below and
    // above it, its fraction between them, the inputs that fall between two
    // points, and the sample stride of each input.
    struct Corners {
        // These refer to vectors local to Sampled and hold the values of the current tuple only.
        // The others are indexed by input number, whereas moving contains input numbers.
        const std::vector<std::uint64_t>& e0;
        const std::vector<std::uint64_t>& e1;
        const std::vector<double>& frac;
        const std::vector<std::size_t>& moving;
        const std::vector<std::uint64_t>& stride;
    };

    // Output j, interpolated multilinearly between the decoded samples at
    // the corners. Only the inputs that fall between two sample points add
    // corners.
    static double InterpolateSample(const Corners& at, std::uint32_t j, const std::string& samples, int bps,
                                    const std::vector<double>& decode, double maxSample)
    {
        double value = 0;
        // Bit k of c selects the upper point of input moving[k]. Fractions 0.25 and 0.5 give the
        // weights 0.375, 0.125, 0.375 and 0.125, which add up to 1. With no moving input, a single
        // corner of weight 1 remains.
        const std::size_t corners = std::size_t{1} << at.moving.size();
        for (std::size_t c = 0; c < corners; ++c) {
            double weight = 1;
            std::uint64_t index = j;
            for (std::size_t i = 0; i < at.e0.size(); ++i) index += at.e0[i] * at.stride[i];
            for (std::size_t k = 0; k < at.moving.size(); ++k) {
                const std::size_t i = at.moving[k];
                if (c & (std::size_t{1} << k)) {
                    index += (at.e1[i] - at.e0[i]) * at.stride[i];
                    weight *= at.frac[i];
                } else {
                    weight *= 1 - at.frac[i];
                }
            }
            if (weight == 0) continue;
            // Samples are packed without padding, so the bit position is simply index times width.
            // An 8-bit sample of 51 with Decode 0 to 1 becomes 51 / 255 = 0.2.
            const double s = FnReadBits(samples, index * std::uint64_t(bps), unsigned(bps));
            value += weight * (decode[2 * j] + s * (decode[2 * j + 1] - decode[2 * j]) / maxSample);
        }
        return value;
    }

    // Bound i of a stitching function of k sub-functions: bound -1 is the
    // domain's start, bound k - 1 its end, the others come from Bounds.
    static double GetStitchingBound(const ADP::Function& f, std::size_t k, std::ptrdiff_t i)
    {
        // With Domain 0 to 1 and Bounds 0.25 and 0.75, k is 3 and bounds -1 to 2 are 0, 0.25, 0.75
        // and 1. Bounds must have k - 1 entries, which Stitching checks first.
        if (i < 0) return f.domain[0];
        if (std::size_t(i) >= k - 1) return f.domain[1];
        return f.bounds[std::size_t(i)];
    }

    static void Exponential(const ADP::Function& f, const double* in, std::size_t tuples, double* out, std::uint32_t n)
    {
        const std::vector<double> c0 = f.GetC0(), c1 = f.GetC1();
        if (c0.size() != n || c1.size() != c0.size()) CORVANE_THROW(ERR_PDF_STRUCTURE, kExecName, L"C1");
        CheckRange(f, n);
        const double N = f.n;
        for (std::size_t t = 0; t < tuples; ++t) {
            const double x = FnClipInput(in[t], f.domain, 0);
            // A negative base with a fractional exponent has no real result, and 0 with a negative
            // exponent would divide by zero. Both are errors of the input, not of the function;
            // outputs of earlier tuples are already written by then.
            if ((N != std::trunc(N) && x < 0) || (N < 0 && x == 0)) CORVANE_THROW(ERR_WRONG_PARAM, kExecName);
            const double p = std::pow(x, N);
            for (std::uint32_t j = 0; j < n; ++j) {
                // With C0 = 0, C1 = 1 and N = 2, an input of 0.5 gives 0.25.
                double y = c0[j] + p * (c1[j] - c0[j]);
                if (!f.range.empty()) y = FnClip(y, f.range[2 * j], f.range[2 * j + 1]);
                out[t * n + j] = y;
            }
        }
    }

    void Stitching(const ADP::Function& f, const double* in, std::size_t tuples, double* out, std::uint32_t n, int depth)
    {
        if (!f.functions || f.functions->items.empty()) CORVANE_THROW(ERR_PDF_STRUCTURE, kExecName, L"Functions");
        const std::size_t k = f.functions->items.size();
        if (f.bounds.size() != k - 1) CORVANE_THROW(ERR_PDF_STRUCTURE, kExecName, L"Bounds");
        if (f.encode.size() != 2 * k) CORVANE_THROW(ERR_PDF_STRUCTURE, kExecName, L"Encode");
        CheckRange(f, n);
        if (depth >= kMaxFunctionDepth) CORVANE_THROW(ERR_PDF_STRUCTURE, kExecName, Bast::ToWStr(depth));
        for (std::size_t t = 0; t < tuples; ++t) {
            const double x = FnClipInput(in[t], f.domain, 0);
            std::size_t chosen = k;
            for (std::size_t i = 0; i < k; ++i) {
                const double lo = GetStitchingBound(f, k, std::ptrdiff_t(i) - 1);
                const double hi = GetStitchingBound(f, k, std::ptrdiff_t(i));
                // Intervals are half open, so an input equal to a bound goes to the interval that
                // starts there. The last one is closed, or the end of the Domain would belong to
                // none.
                if ((i + 1 < k && lo <= x && x < hi) || (i + 1 == k && lo <= x && x <= hi)) {
                    chosen = i;
                    break;
                }
            }
            // With an ascending Domain some interval takes the clipped input. A Domain that runs
            // backwards, such as 1 to 0 with a single sub-function, can leave none.
            if (chosen == k) CORVANE_THROW(ERR_WRONG_PARAM, kExecName);
            const double lo = GetStitchingBound(f, k, std::ptrdiff_t(chosen) - 1);
            const double hi = GetStitchingBound(f, k, std::ptrdiff_t(chosen));
            // For x = 0.375 between bounds 0.25 and 0.75, an Encode pair of 1, 0 gives 0.75. An
            // interval of no width yields the start of its Encode pair.
            const double xe = FnInterpolate(x, lo, hi, f.encode[2 * chosen], f.encode[2 * chosen + 1]);
            const FunctionPtr& sub = f.functions->items[chosen];
            if (!sub) CORVANE_THROW(ERR_PDF_STRUCTURE, kExecName, L"Functions");
            ADP::Memory::AutoLockPtr pin(sub);
            const ADP::Function& s = *sub.Get();
            // Run will write n values into the slot of this tuple, so a sub-function with another
            // output count would spill into the next tuple or past the buffer.
            if (FnInputs(s) != 1 || FnOutputs(s, depth + 1) != n)
                CORVANE_THROW(ERR_PDF_STRUCTURE, kExecName, L"Functions");
            Run(s, &xe, 1, out + t * n, n, depth + 1);
            // Run has applied the Range of the sub-function; this applies that of the stitching
            // function itself.
            if (!f.range.empty())
                for (std::uint32_t j = 0; j < n; ++j) out[t * n + j] = FnClip(out[t * n + j], f.range[2 * j], f.range[2 * j + 1]);
        }
    }

    static void Calculator(const ADP::Function& f, const double* in, std::size_t tuples, double* out, std::size_t m,
                           std::uint32_t n)
    {
        if (n == 0) CORVANE_THROW(ERR_PDF_STRUCTURE, kExecName, L"Range");
        // The inputs are put straight into the fixed operand array below, so they must fit before
        // the first one is stored.
        if (m > kMaxOperands) CORVANE_THROW(ERR_PS_STACK_OVERFLOW, kExecName);
        std::vector<std::string> lexes;
        // The program is parsed once, and its operations are reused for each tuple.
        GetLexes(f.GetData(), lexes);
        std::vector<PSOperation> ops;
        std::size_t index = 0;
        LexesToOps(lexes, index, ops);
        PSOperand stack[kMaxOperands];
        for (std::size_t t = 0; t < tuples; ++t) {
            // Each tuple refills the array from the bottom and starts with a depth of m, so
            // operands left by the tuple before are not taken as inputs.
            for (std::size_t i = 0; i < m; ++i) stack[i] = PSOperand(FnClipInput(in[t * m + i], f.domain, i));
            const std::size_t left = ExecuteOps(ops, stack, m);
            // With fewer operands than outputs, left - n would wrap around and index far outside
            // the array.
            if (left < n) CORVANE_THROW(ERR_PS_STRUCTURE, kExecName);
            for (std::uint32_t j = 0; j < n; ++j) {
                // The results are the top n operands in the order they were pushed, and deeper
                // ones are ignored: with 5 left and n = 3, entries 2 to 4 are read.
                const double v = stack[left - n + j].AsReal();
                out[t * n + j] = FnClip(v, f.range[2 * j], f.range[2 * j + 1]);
            }
        }
    }
};

}  // namespace

std::uint32_t GetFuncM(FunctionPtr function)
{
    if (!function) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::GetFuncM");
    ADP::Memory::AutoLockPtr pin(function);
    return FnInputs(*function.Get());
}

std::uint32_t GetFuncN(FunctionPtr function)
{
    if (!function) CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::DAL::GetFuncN");
    ADP::Memory::AutoLockPtr pin(function);
    return FnOutputs(*function.Get(), 0);
}

void Functions::Execute(FunctionPtr function, const double* in, std::uint32_t inCount, double* out,
                        std::uint32_t outCount) const
{
    if (!function || !in || !out) CORVANE_THROW(ERR_WRONG_PARAM, kExecName);
    ADP::Memory::AutoLockPtr pin(function);
    const ADP::Function& f = *function.Get();
    // The tuples are counted by the Domain's pairs, whatever the type: an
    // exponential or stitching function given two pairs is refused as such
    // below, not for want of room for twice its outputs.
    (void)FnInputs(f);  // another FunctionType is refused first
    const auto m = static_cast<std::uint32_t>(f.domain.size() / 2);
    if (m == 0) CORVANE_THROW(ERR_PDF_STRUCTURE, kExecName, L"Domain");
    // Incomplete tuples are refused: 7 values for a function of 2 inputs is an error, while 0
    // values pass as an empty batch.
    if (inCount % m != 0) CORVANE_THROW(ERR_WRONG_PARAM, kExecName, Bast::ToWStr(inCount));
    const std::uint32_t tuples = inCount / m;
    const std::uint32_t n = FnOutputs(f, 0);
    // A caller with no room for output gets the checks above without an evaluation.
    if (outCount == 0) return;
    // Multiplied in 64 bits, because the product of two 32-bit counts could wrap and pass as
    // small.
    if (std::uint64_t(n) * tuples > outCount) CORVANE_THROW(ERR_SMALL_BUFFER, kExecName, Bast::ToWStr(outCount));
    // With n = 0 the room test above cannot fail, so a missing Range has to be caught here.
    if (n == 0) CORVANE_THROW(ERR_PDF_STRUCTURE, kExecName, L"Range");
    // One input is all an exponential or stitching function takes.
    if ((f.type == 2 || f.type == 3) && f.domain.size() != 2) CORVANE_THROW(ERR_WRONG_PARAM, kExecName);
    FnEvaluator().Run(f, in, tuples, out, n, 0);
}

void Functions::Execute(const std::vector<double>& in, std::vector<double>& out, FunctionPtr function) const
{
    // Emptied first, so that no old results remain if GetFuncN throws.
    out.clear();
    const std::uint32_t n = GetFuncN(function);
    // Room for one tuple only. Two inputs to a function with m = 1 and n = 3 would need 6 values
    // and end in ERR_SMALL_BUFFER.
    out.resize(n);
    Execute(function, in.data(), static_cast<std::uint32_t>(in.size()), out.data(), n);
}

double Functions::Execute(FunctionPtr function, const std::vector<double>& in) const
{
    const std::uint32_t n = GetFuncN(function);
    // The result goes into a single double, so a function with any other output count is refused
    // before evaluation.
    if (n != 1) CORVANE_THROW(ERR_OBJ_NOT_SUPPORTED_OPERATION, kExecName, Bast::ToWStr(n));
    double out = 0;
    Execute(function, in.data(), static_cast<std::uint32_t>(in.size()), &out, 1);
    return out;
}

}  // namespace Corvane::Varn::DAL
