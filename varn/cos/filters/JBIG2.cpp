#include "varn/cos/filters/JBIG2.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <jbig2.h>
}

#include "varn/Errors.h"
#include "varn/cos/Document.h"
#include "varn/cos/ObjectSource.h"
#include "varn/cos/filters/FilterNames.h"
#include "varn/cos/filters/JBIG2Coder.h"
#include "varn/cos/filters/WorkBuffer.h"

namespace Corvane::Varn::COS::Filter {

namespace {

constexpr const char* kJbig2Decode = "Corvane::Varn::COS::Filter::JBIG2Decode";
constexpr const char* kJbig2Encode = "Corvane::Varn::COS::Filter::JBIG2Encode";
// The coder's own steps, named in the errors they raise.
constexpr const char* kCoderNew = "Corvane::Varn::COS::Filter::Jbig2Stream::Jbig2Stream";
constexpr const char* kCompressStart = "Corvane::Varn::COS::Filter::Jbig2Stream::CompressStart";
constexpr const char* kSetWidth = "Corvane::Varn::COS::Filter::Jbig2Stream::SetWidth";
constexpr const char* kSetHeight = "Corvane::Varn::COS::Filter::Jbig2Stream::SetHeight";
constexpr const char* kCompress = "Corvane::Varn::COS::Filter::Jbig2Stream::Compress";
constexpr const char* kCompressEnd = "Corvane::Varn::COS::Filter::Jbig2Stream::CompressEnd";
constexpr const char* kExport = "Corvane::Varn::COS::Filter::Jbig2Stream::Export";
constexpr const char* kDocumentStart = "Corvane::Varn::COS::Filter::Jbig2Stream::DocumentStart";
constexpr const char* kGetProperties = "Corvane::Varn::COS::Filter::Jbig2Stream::GetProperties";
constexpr const char* kDecompress = "Corvane::Varn::COS::Filter::Jbig2Stream::Decompress";
constexpr std::uint32_t kDotsPerMetre = 3800;

std::wstring WidenJbig2(std::string_view bytes) { return std::wstring(bytes.begin(), bytes.end()); }

// jbig2dec's allocations, counted against the decode limit so that a hostile
// stream (a huge page, many symbols) fails cleanly instead of exhausting memory.
struct Budget {
    Jbig2Allocator pub;
    std::size_t used = 0;
    std::size_t limit = 0;
    bool exceeded = false;
    std::string message;  // the last fatal error jbig2dec reported
};

constexpr std::size_t kHeader = alignof(std::max_align_t) > 16 ? alignof(std::max_align_t) : 16;

void* Allocate(Jbig2Allocator* a, std::size_t size)
{
    auto* b = reinterpret_cast<Budget*>(a);
    if (size > b->limit - b->used || size > SIZE_MAX - kHeader) {
        b->exceeded = true;
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof size);
    b->used += size;
    return block + kHeader;
}

void Release(Jbig2Allocator* a, void* p)
{
    if (p == nullptr) return;
    auto* b = reinterpret_cast<Budget*>(a);
    unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    b->used -= size;
    std::free(block);
}

void* Reallocate(Jbig2Allocator* a, void* p, std::size_t size)
{
    if (p == nullptr) return Allocate(a, size);
    auto* b = reinterpret_cast<Budget*>(a);
    unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
    std::size_t old;
    std::memcpy(&old, block, sizeof old);
    if ((size > old && size - old > b->limit - b->used) || size > SIZE_MAX - kHeader) {
        b->exceeded = true;
        return nullptr;
    }
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
    if (grown == nullptr) return nullptr;
    std::memcpy(grown, &size, sizeof size);
    b->used = b->used - old + size;
    return grown + kHeader;
}

void OnMessage(void* data, const char* msg, Jbig2Severity severity, uint32_t)
{
    if (severity == JBIG2_SEVERITY_FATAL && msg != nullptr) static_cast<Budget*>(data)->message = msg;
}

// Owners of jbig2dec's objects, released in reverse order of creation.
struct Context {
    Jbig2Ctx* ctx = nullptr;
    ~Context()
    {
        if (ctx != nullptr) jbig2_ctx_free(ctx);
    }
};

struct Globals {
    Jbig2GlobalCtx* ctx = nullptr;
    ~Globals()
    {
        if (ctx != nullptr) jbig2_global_ctx_free(ctx);
    }
};

struct Page {
    Jbig2Ctx* ctx = nullptr;
    Jbig2Image* image = nullptr;
    ~Page()
    {
        if (image != nullptr) jbig2_release_page(ctx, image);
    }
};

[[noreturn]] void RaiseDecoderError(const Budget& budget, const char* step, const char* function)
{
    if (budget.exceeded) CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, function, L"decode limit", Bast::ToWStr(budget.limit));
    CORVANE_THROW(ERR_UNKNOWN, function, WidenJbig2(budget.message.empty() ? step : budget.message), WidenJbig2(step));
}

Jbig2Ctx* NewContext(Budget& budget, Jbig2GlobalCtx* globals, const char* function)
{
    Jbig2Ctx* ctx = jbig2_ctx_new(&budget.pub, JBIG2_OPTIONS_EMBEDDED, globals, OnMessage, &budget);
    if (ctx == nullptr) RaiseDecoderError(budget, "jbig2_ctx_new", function);
    return ctx;
}

// The data of the JBIG2Globals stream with its own filters undone. The file
// container hands a stream out as the file holds it (producers commonly
// compress the globals with Flate), and its one decoding entry undoes the
// chain, within the document's decode budget; any other source hands its
// streams out decoded. An image filter cannot give segment data (and a
// JBIG2Decode there could name these globals again): it is refused before
// anything is decoded.
std::string DecodedGlobals(const Object& stream, DocPtr document)
{
    const ObjectPtr filter = document.Resolve(stream.GetDictionary().Get("Filter"));
    if (!filter || filter->IsNull()) return stream.Text();
    std::vector<ObjectPtr> names;
    if (filter->IsArray()) {
        const auto& list = filter->GetArray();
        for (std::size_t i = 0; i < list.Count(); ++i) names.push_back(document.Resolve(list.Get(i)));
    } else {
        names.push_back(filter);
    }
    for (const ObjectPtr& name : names) {
        if (!name || !name->IsName()) CORVANE_THROW(ERR_PDF_SYNTAX, kJbig2Decode, L"JBIG2Globals", L"Filter");
        const FilterName* row = FindFilterName(name->Text(), true);
        if (row != nullptr && row->imageOnly)
            CORVANE_THROW(ERR_PDF_UNSUPPORTED_FEATURE, kJbig2Decode, L"JBIG2Globals", WidenJbig2(name->Text()));
    }
    auto* file = dynamic_cast<Document*>(document.Get());
    if (file == nullptr) {
        if (names.empty()) return stream.Text();
        CORVANE_THROW(ERR_PDF_UNSUPPORTED_FEATURE, kJbig2Decode, L"JBIG2Globals", WidenJbig2(names.front()->Text()));
    }
    Object copy(stream);
    file->DecodeIndirectObject(copy);
    return std::move(copy.Text());
}

// The decoded global segments named by the parameters, or nothing.
std::string ReadGlobals(const ObjectPtr& decodeParms, DocPtr document)
{
    const ObjectPtr params = document.Resolve(decodeParms);
    if (!params || !params->IsDictionary()) return {};
    const ObjectPtr ref = params->GetDictionary().Get("JBIG2Globals");
    if (!ref) return {};
    if (!ref->IsReference()) CORVANE_THROW(ERR_PDF_STRUCTURE, kJbig2Decode, L"JBIG2Globals");
    const ObjectPtr globals = document->GetObject(ref->GetID());
    if (!globals || !globals->IsStream()) CORVANE_THROW(ERR_PDF_STRUCTURE, kJbig2Decode, L"JBIG2Globals");
    return DecodedGlobals(*globals, document);
}


// One page decoded by jbig2dec from the bytes: its rows as jbig2dec holds
// them (1 = black), or an error.
struct Decoded {
    std::uint32_t width = 0, height = 0;
    std::size_t stride = 0;
    std::vector<std::uint8_t> rows;
};

// The JBIG2 coder of one call. Encoding writes an embedded stream of our own:
// a page-information segment, one immediate lossless generic region of the
// rows and an end-of-page segment. Decoding runs jbig2dec over the global
// segments and the page's data within the decode limit. The rows on the
// program's side hold 0 for black, JBIG2's 1: they are inverted both ways.
class Jbig2Stream {
public:
    // Over inputSize bytes of rows or JBIG2 data: none raises ERR_WRONG_PARAM.
    explicit Jbig2Stream(std::size_t inputSize);
    Jbig2Stream(const Jbig2Stream&) = delete;
    Jbig2Stream& operator=(const Jbig2Stream&) = delete;

    // ---- encoding, in this order: CompressStart, the size and resolution,
    // Compress, CompressEnd, Export.
    void CompressStart();
    // Not 0, else ERR_WRONG_PARAM.
    void SetWidth(std::uint32_t width);
    // Not 0, nor 0xFFFFFFFF (which would announce a page of unknown height).
    void SetHeight(std::uint32_t height);
    // The resolution written in the page information, in dots per metre.
    void SetDpmX(std::uint32_t dpm) { dpmX_ = dpm; }
    void SetDpmY(std::uint32_t dpm) { dpmY_ = dpm; }
    // Codes the rows of data (fewer than the page needs: ERR_PDF_OBJECT_DAMAGED).
    void Compress(const std::string& data);
    // Ends the coding of the rows.
    void CompressEnd();
    // Replaces data with the JBIG2 stream.
    void Export(std::string& data);

    // ---- decoding, in this order: DocumentStart, Decompress, DocumentEnd.
    // Reads the global segments (may be empty) under the decode limit.
    void DocumentStart(const std::string& globalSegments);
    // Decodes the page of data; a stream cut short as far as it goes.
    void Decompress(const std::string& data);
    // Replaces data with the decoded rows.
    void DocumentEnd(std::string& data);

    // The one page jbig2dec finished in context: any other count of pages
    // raises ERR_PDF_UNSUPPORTED_FEATURE, a page beyond the decode limit
    // ERR_PDF_STREAM_CORRUPTED.
    static Decoded GetProperties(const Budget& budget, Jbig2Ctx* context);

private:
    // encoding
    bool started_ = false, ended_ = false;
    std::uint32_t width_ = 0, height_ = 0, dpmX_ = kDotsPerMetre, dpmY_ = kDotsPerMetre;
    std::string region_;
    // decoding
    Budget budget_;
    Globals globals_;
    Decoded page_;
};

Decoded DecodePage(Budget& budget, Jbig2GlobalCtx* globals, const std::string& data)
{
    Context context;
    context.ctx = NewContext(budget, globals, kDecompress);
    if (jbig2_data_in(context.ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size()) < 0)
        RaiseDecoderError(budget, "jbig2_data_in", kDecompress);
    // Completing fails when there is no page at all, which counts as 0 pages
    // below, unless decoding had already failed.
    const bool failed = budget.exceeded || !budget.message.empty();
    if (jbig2_complete_page(context.ctx) < 0 && failed) RaiseDecoderError(budget, "jbig2_complete_page", kDecompress);
    return Jbig2Stream::GetProperties(budget, context.ctx);
}

Decoded Jbig2Stream::GetProperties(const Budget& budget, Jbig2Ctx* ctx)
{
    Page page{ctx};
    std::uint32_t pages = 0;
    while (Jbig2Image* image = jbig2_page_out(ctx)) {
        ++pages;
        if (page.image == nullptr) {
            page.image = image;
        } else {
            jbig2_release_page(ctx, image);
        }
    }
    if (pages != 1) CORVANE_THROW(ERR_PDF_UNSUPPORTED_FEATURE, kGetProperties, L"0 or more than one page", Bast::ToWStr(pages));

    const Jbig2Image& image = *page.image;
    Decoded d;
    d.width = image.width, d.height = image.height;
    d.stride = (static_cast<std::size_t>(image.width) + 7) / 8;
    if (image.height != 0 && d.stride > budget.limit / image.height)
        CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, kGetProperties, L"decode limit", Bast::ToWStr(budget.limit));
    d.rows.resize(d.stride * image.height);
    for (std::uint32_t y = 0; y < image.height; ++y)
        std::memcpy(d.rows.data() + y * d.stride, image.data + static_cast<std::size_t>(y) * image.stride, d.stride);
    return d;
}

// ---- intermediate regions
//
// jbig2dec decodes no intermediate generic region (type 36), so a refinement
// of one draws nothing. Such a pair is resolved here before the stream goes
// to it: the intermediate region is decoded alone, on a page of its own
// size; the refinement is decoded on a page that holds that bitmap (a
// refinement without a referred segment refines the page); and the refined
// bitmap replaces the refinement in the stream as an immediate lossless
// generic region at the refinement's place, with its combination operator.

struct SegmentAt {
    std::uint32_t number = 0;
    std::uint8_t type = 0;
    std::vector<std::uint32_t> referred;
    std::uint32_t page = 0;
    std::size_t start = 0, data = 0, length = 0;  // header start, data start, data length
};

std::uint32_t ReadBE(const std::string& s, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<std::uint8_t>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// The header of the segment at p: its fields, p moved to its data (the
// data length as the header gives it, 0xFFFFFFFF for unknown); false where
// the stream ends inside the header or the header cannot be one.
bool ReadHeader(const std::string& s, std::size_t& p, SegmentAt& seg)
{
    seg.start = p;
    if (s.size() - p < 6) return false;
    seg.number = ReadBE(s, p, 4);
    const std::uint8_t flags = static_cast<std::uint8_t>(s[p + 4]);
    seg.type = flags & 0x3F;
    p += 5;
    std::uint32_t count = static_cast<std::uint8_t>(s[p]) >> 5;
    if (count == 7) {
        if (s.size() - p < 4) return false;
        count = ReadBE(s, p, 4) & 0x1FFFFFFF;
        if (count > s.size()) return false;
        p += 4 + (count + 8) / 8;
    } else if (count > 4) {
        return false;
    } else {
        p += 1;
    }
    const int size = seg.number <= 256 ? 1 : seg.number <= 65536 ? 2 : 4;
    const int pageSize = (flags & 0x40) != 0 ? 4 : 1;
    if (p > s.size() || (s.size() - p) / static_cast<std::size_t>(size) < count) return false;
    for (std::uint32_t i = 0; i < count; ++i, p += static_cast<std::size_t>(size)) seg.referred.push_back(ReadBE(s, p, size));
    if (s.size() - p < static_cast<std::size_t>(pageSize) + 4) return false;
    seg.page = ReadBE(s, p, pageSize);
    p += static_cast<std::size_t>(pageSize);
    seg.length = ReadBE(s, p, 4);
    p += 4;
    seg.data = p;
    return true;
}

// The segments of an embedded stream; false where a header cannot be read
// or a data length is unknown.
bool ReadSegments(const std::string& s, std::vector<SegmentAt>& out)
{
    std::size_t p = 0;
    while (p < s.size()) {
        SegmentAt seg;
        if (!ReadHeader(s, p, seg)) return false;
        if (seg.length == 0xFFFFFFFF || seg.length > s.size() - p) return false;
        p += seg.length;
        out.push_back(std::move(seg));
    }
    return true;
}

// The stream as the decoder reads it past its end: the bytes of end-of-file
// segments (7F FF FF FF 33 and six zeros, over and over). A segment whose
// data the stream cuts short is completed with them, so that its data up to
// the cut are decoded (the rows of a cut region come out, the rest as those
// bytes decode); without that the cut segment is never decoded at all. A
// completion past the decode limit is not made. The bytes the stream's last
// segment lacks, 0 when none (or too many to complete).
std::size_t MissingAtEnd(const std::string& s, std::size_t limit)
{
    std::size_t p = 0;
    while (p < s.size()) {
        SegmentAt seg;
        if (!ReadHeader(s, p, seg) || seg.length == 0xFFFFFFFF) return 0;
        if (seg.length <= s.size() - p) {
            p += seg.length;
            continue;
        }
        const std::size_t missing = seg.length - (s.size() - p);
        // The decoder copies its whole input into a buffer of the next power
        // of two, which the same budget pays for.
        if (missing > limit / 4 || s.size() > limit / 4 - missing) return 0;
        return missing;
    }
    return 0;
}

std::string CompletedAtEnd(const std::string& s, std::size_t missing)
{
    static constexpr unsigned char kEndOfFile[11] = {0x7F, 0xFF, 0xFF, 0xFF, 0x33, 0, 0, 0, 0, 0, 0};
    std::string out;
    out.reserve(s.size() + missing);
    out = s;
    for (std::size_t i = 0; i < missing; ++i) out += static_cast<char>(kEndOfFile[i % sizeof kEndOfFile]);
    return out;
}

// The region data of a segment placed at (0, 0) with the REPLACE operator.
std::string AtOrigin(const std::string& s, const SegmentAt& seg)
{
    std::string data = s.substr(seg.data, seg.length);
    for (std::size_t i = 8; i < 16; ++i) data[i] = '\0';
    data[16] = static_cast<char>((data[16] & ~7) | 4);
    return data;
}

std::string OnePage(std::uint32_t width, std::uint32_t height, const std::string& segment)
{
    const std::string info = Jbig2::PageInformation(width, height, kDotsPerMetre);
    return Jbig2::SegmentHeader(0, 48, {}, 1, static_cast<std::uint32_t>(info.size())) + info + segment +
           Jbig2::SegmentHeader(3, 49, {}, 1, 0);
}

std::string ResolveIntermediateRegions(const std::string& s, Budget& budget, Jbig2GlobalCtx* globals)
{
    std::vector<SegmentAt> segments;
    if (!ReadSegments(s, segments)) return s;
    bool any = false;
    for (const SegmentAt& seg : segments)
        if (seg.type == 36) any = true;
    if (!any) return s;

    constexpr std::size_t kRegionInfo = 17;
    // Only the intermediate bitmaps a later segment refers to are kept, and
    // together they count against the decode limit.
    std::map<std::uint32_t, Decoded> held;  // by segment number
    std::set<std::uint32_t> referred;
    for (const SegmentAt& seg : segments) referred.insert(seg.referred.begin(), seg.referred.end());
    std::size_t heldBytes = 0;
    const auto hold = [&](std::uint32_t number, Decoded d) {
        if (d.rows.size() > budget.limit - std::min(budget.limit, heldBytes + budget.used)) {
            budget.exceeded = true;
            CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, kDecompress, L"decode limit", Bast::ToWStr(budget.limit));
        }
        heldBytes += d.rows.size();
        held[number] = std::move(d);
    };
    std::string out;
    for (const SegmentAt& seg : segments) {
        const bool region = seg.length >= kRegionInfo;
        const std::uint32_t w = region ? ReadBE(s, seg.data, 4) : 0, h = region ? ReadBE(s, seg.data + 4, 4) : 0;
        if (seg.type == 36 && region) {
            if (referred.count(seg.number) == 0) continue;  // drawn nowhere
            const std::string data = AtOrigin(s, seg);
            hold(seg.number, DecodePage(budget, globals, OnePage(w, h, Jbig2::SegmentHeader(1, 38, {}, 1, static_cast<std::uint32_t>(data.size())) + data)));
            continue;
        }
        const auto reference = seg.referred.size() == 1 ? held.find(seg.referred[0]) : held.end();
        if ((seg.type == 40 || seg.type == 42 || seg.type == 43) && region && reference != held.end()) {
            const Decoded& r = reference->second;
            const Jbig2::Bitmap ref{r.width, r.height, r.stride, r.rows.data(), false};
            const std::string base = Jbig2::GenericRegion(ref), data = AtOrigin(s, seg);
            Decoded refined = DecodePage(budget, globals,
                OnePage(w, h, Jbig2::SegmentHeader(1, 38, {}, 1, static_cast<std::uint32_t>(base.size())) + base +
                              Jbig2::SegmentHeader(2, 42, {}, 1, static_cast<std::uint32_t>(data.size())) + data));
            if (seg.type == 40) {
                if (referred.count(seg.number) != 0) hold(seg.number, std::move(refined));
                continue;
            }
            const Jbig2::Bitmap bm{refined.width, refined.height, refined.stride, refined.rows.data(), false};
            std::string generic = Jbig2::GenericRegion(bm);
            generic.replace(0, kRegionInfo, s, seg.data, kRegionInfo);  // the refinement's place and operator
            out += Jbig2::SegmentHeader(seg.number, 38, {}, seg.page, static_cast<std::uint32_t>(generic.size())) + generic;
            continue;
        }
        out.append(s, seg.start, seg.data + seg.length - seg.start);
    }
    return out;
}

// The stream with its intermediate regions resolved; where that fails (short
// of the decode limit) the stream as it is, which jbig2dec then decodes as
// far as it can.
std::string WithIntermediateRegions(const std::string& s, Budget& budget, Jbig2GlobalCtx* globals)
{
    try {
        return ResolveIntermediateRegions(s, budget, globals);
    } catch (const Bast::Errors&) {
        if (budget.exceeded) throw;
        budget.message.clear();
        return s;
    }
}

void Jbig2Stream::DocumentStart(const std::string& globalSegments)
{
    budget_.pub = {Allocate, Release, Reallocate};
    budget_.limit = GetDecodeLimit();
    // Global segments get a context of their own, which the page's context
    // then consults for the segments it refers to.
    if (!globalSegments.empty()) {
        Jbig2Ctx* g = NewContext(budget_, nullptr, kDocumentStart);
        if (jbig2_data_in(g, reinterpret_cast<const unsigned char*>(globalSegments.data()), globalSegments.size()) < 0) {
            jbig2_ctx_free(g);
            RaiseDecoderError(budget_, "JBIG2Globals", kDocumentStart);
        }
        globals_.ctx = jbig2_make_global_ctx(g);
    }
}

void Jbig2Stream::Decompress(const std::string& data)
{
    // A stream cut short is decoded as far as it goes; where the completed
    // stream cannot be decoded at all (a cut inside a segment's fixed
    // fields), the stream as it is.
    const std::size_t missing = MissingAtEnd(data, budget_.limit);
    if (missing == 0) {
        page_ = DecodePage(budget_, globals_.ctx, WithIntermediateRegions(data, budget_, globals_.ctx));
    } else {
        try {
            page_ = DecodePage(budget_, globals_.ctx,
                               WithIntermediateRegions(CompletedAtEnd(data, missing), budget_, globals_.ctx));
        } catch (const Bast::Errors&) {
            // The completion is to blame, not the page: a page truly past the
            // limit is refused again below.
            budget_.exceeded = false;
            budget_.message.clear();
            page_ = DecodePage(budget_, globals_.ctx, WithIntermediateRegions(data, budget_, globals_.ctx));
        }
    }
}

void Jbig2Stream::DocumentEnd(std::string& data)
{
    OutputBuffer out(kJbig2Decode, 0, budget_.limit);
    for (std::uint32_t y = 0; y < page_.height; ++y) {
        const std::uint8_t* src = page_.rows.data() + static_cast<std::size_t>(y) * page_.stride;
        std::uint8_t* dst = out.Reserve(page_.stride);
        for (std::size_t i = 0; i < page_.stride; ++i) dst[i] = static_cast<std::uint8_t>(~src[i]);
        out.Commit(page_.stride);
    }
    out.CopyTo(data);
}

Jbig2Stream::Jbig2Stream(std::size_t inputSize)
{
    if (inputSize == 0) CORVANE_THROW(ERR_WRONG_PARAM, kCoderNew, Bast::ToWStr(inputSize));
}

void Jbig2Stream::CompressStart()
{
    if (started_) CORVANE_THROW(ERR_INCONSISTENCY, kCompressStart);
    started_ = true;
}

void Jbig2Stream::SetWidth(std::uint32_t width)
{
    if (width == 0) CORVANE_THROW(ERR_WRONG_PARAM, kSetWidth, Bast::ToWStr(width));
    width_ = width;
}

void Jbig2Stream::SetHeight(std::uint32_t height)
{
    if (height == 0 || height == 0xFFFFFFFF) CORVANE_THROW(ERR_WRONG_PARAM, kSetHeight, Bast::ToWStr(height));
    height_ = height;
}

void Jbig2Stream::Compress(const std::string& data)
{
    if (!started_ || width_ == 0 || height_ == 0) CORVANE_THROW(ERR_INCONSISTENCY, kCompress);
    const std::size_t rowBytes = (static_cast<std::size_t>(width_) + 7) / 8;
    if (rowBytes > data.size() / height_) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kJbig2Encode, Bast::ToWStr(data.size()));
    Jbig2::Bitmap bitmap;
    bitmap.width = width_;
    bitmap.height = height_;
    bitmap.stride = rowBytes;
    bitmap.rows = reinterpret_cast<const std::uint8_t*>(data.data());
    bitmap.invert = true;
    region_ = Jbig2::GenericRegion(bitmap);
    if (region_.size() > 0xFFFFFFFFu) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kJbig2Encode, Bast::ToWStr(region_.size()));
}

void Jbig2Stream::CompressEnd()
{
    if (!started_ || region_.empty()) CORVANE_THROW(ERR_INCONSISTENCY, kCompressEnd);
    started_ = false;
    ended_ = true;
}

void Jbig2Stream::Export(std::string& data)
{
    if (!ended_) CORVANE_THROW(ERR_INCONSISTENCY, kExport);
    const std::string info = Jbig2::PageInformation(width_, height_, dpmX_, dpmY_);
    OutputBuffer out(kJbig2Encode);
    auto put = [&out](const std::string& s) { out.Put(s.data(), s.size()); };
    put(Jbig2::SegmentHeader(0, 48, {}, 1, static_cast<std::uint32_t>(info.size())));
    put(info);
    put(Jbig2::SegmentHeader(1, 39, {}, 1, static_cast<std::uint32_t>(region_.size())));
    put(region_);
    put(Jbig2::SegmentHeader(2, 49, {}, 1, 0));
    out.CopyTo(data);
}

}  // namespace

void JBIG2Decode(const ObjectPtr& decodeParms, std::string& data, DocPtr document)
{
    const std::string globalSegments = ReadGlobals(decodeParms, document);
    Jbig2Stream coder(data.size());
    coder.DocumentStart(globalSegments);
    coder.Decompress(data);
    coder.DocumentEnd(data);
}

void JBIG2Encode(std::string& data, std::uint32_t width, std::uint32_t height, int bitsPerComponent)
{
    // Fewer bits than the page's samples: nothing to code.
    const unsigned __int128 samples = static_cast<unsigned __int128>(width) * static_cast<std::uint8_t>(bitsPerComponent) * height;
    if (static_cast<unsigned __int128>(data.size()) * 8 < samples)
        CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kJbig2Encode, Bast::ToWStr(data.size()));
    Jbig2Stream coder(data.size());
    coder.CompressStart();
    coder.SetWidth(width);
    coder.SetHeight(height);
    if (bitsPerComponent != 1) CORVANE_THROW(ERR_WRONG_PARAM, kJbig2Encode, L"BitsPerComponent", Bast::ToWStr(bitsPerComponent));
    coder.SetDpmX(kDotsPerMetre);
    coder.SetDpmY(kDotsPerMetre);
    coder.Compress(data);
    coder.CompressEnd();
    coder.Export(data);
}

}  // namespace Corvane::Varn::COS::Filter
